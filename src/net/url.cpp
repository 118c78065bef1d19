#include "net/url.hpp"

#include "net/net_texts.hpp"

namespace mewlin::net {

namespace {

// Decimal with an optional leading "+", at most 65535; anything else is refused.
bool read_port(std::string_view text, std::uint16_t& port) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return false;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

Result<HttpTarget> split_url(std::string_view url) {
    HttpTarget target;
    std::string_view rest;
    if (url.starts_with("https://")) {
        target.secure = true;
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return fail(std::string(texts::kBadScheme));
    }

    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    target.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));

    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
        if (!read_port(authority.substr(colon + 1), target.port))
            return fail(std::string(texts::kBadPort));
        authority = authority.substr(0, colon);
    } else {
        target.port = target.secure ? 443 : 80;
    }
    if (authority.empty()) return fail(std::string(texts::kNoHost));
    target.host = std::string(authority);
    return target;
}

}  // namespace mewlin::net
