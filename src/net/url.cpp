#include "net/url.hpp"

#include <glib.h>

#include <memory>

#include "net/net_texts.hpp"

namespace mewlin::net {

namespace {

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

std::string_view text_or_empty(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

std::string parse_error_text(const GError* error) {
    if (error->domain == G_URI_ERROR && error->code == G_URI_ERROR_BAD_PORT)
        return std::string(texts::kBadPort);
    return std::string(texts::kBadAddress);
}

// The host as an address writes it: IPv6 (and its zone) back in brackets and encoded.
std::string address_host(std::string_view host) {
    if (host.find(':') == std::string_view::npos) return std::string(host);
    std::string out = "[";
    for (char c : host) out += c == '%' ? std::string_view("%25") : std::string_view(&c, 1);
    out += ']';
    return out;
}

// Path and query exactly as written (GLib would rewrite "%41" as "A" and drop dot segments):
// an authority holds none of "/?#", so they start at the first of them.
std::string path_and_query(std::string_view after_scheme) {
    std::string_view rest;
    if (const std::size_t at = after_scheme.find_first_of("/?#"); at != std::string_view::npos)
        rest = after_scheme.substr(at);
    rest = rest.substr(0, rest.find('#'));
    return rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);
}

}  // namespace

Result<HttpTarget> split_url(std::string_view url) {
    HttpTarget target;
    // GLib would take any scheme in any case; the allow-list is exact.
    if (url.starts_with("https://"))
        target.secure = true;
    else if (!url.starts_with("http://"))
        return fail(std::string(texts::kBadScheme));
    if (url.find('\0') != std::string_view::npos) return fail(std::string(texts::kBadAddress));

    GError* error = nullptr;
    const std::string text(url);
    UriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error));
    if (!uri) {
        std::string message = parse_error_text(error);
        g_error_free(error);
        return fail(std::move(message));
    }
    const std::string_view host = text_or_empty(g_uri_get_host(uri.get()));
    if (host.empty()) return fail(std::string(texts::kNoHost));
    if (g_uri_get_userinfo(uri.get())) return fail(std::string(texts::kUserInfo));

    target.host = address_host(host);
    const int port = g_uri_get_port(uri.get());
    target.port = port >= 0 ? static_cast<std::uint16_t>(port) : target.secure ? 443 : 80;
    target.path = path_and_query(url.substr(target.secure ? 8 : 7));
    return target;
}

}  // namespace mewlin::net
