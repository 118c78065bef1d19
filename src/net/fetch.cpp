#include "net/fetch.hpp"

#include <curl/curl.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "net/net_texts.hpp"
#include "net/url.hpp"

namespace mewlin::net {

namespace {

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlDeleter>;

bool global_init() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

// RFC 9110 token characters.
bool valid_method(std::string_view method) {
    if (method.empty()) return false;
    return std::ranges::all_of(method, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                   std::string_view::npos;
    });
}

// Bytes that may not appear raw in a request line (controls, space, non-ASCII) are escaped,
// so a path can never add a header or a second request; everything else goes out unchanged.
std::string escape_request_target(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7f) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The system's proxy for this address (desktop settings, PAC, proxy variables). Empty: none
// found or the lookup failed; libcurl's own static configuration then applies.
std::optional<std::string> system_proxy(const HttpTarget& target) {
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    if (!resolver || !g_proxy_resolver_is_supported(resolver)) return std::nullopt;
    const std::string uri = std::string(target.secure ? "https://" : "http://") + target.host +
                            ":" + std::to_string(target.port) + "/";
    GError* error = nullptr;
    gchar** proxies = g_proxy_resolver_lookup(resolver, uri.c_str(), nullptr, &error);
    if (!proxies) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::optional<std::string> chosen;
    if (proxies[0]) chosen = std::string(proxies[0]) == "direct://" ? "" : proxies[0];
    g_strfreev(proxies);
    return chosen;
}

struct Exchange {
    std::uint64_t limit = 0;
    CURL* curl = nullptr;
    std::string body;
    bool over_limit = false;
    bool headers_done = false;
    bool connected = false;
    bool sent = false;
    bool send_timed_out = false;
    Clock::time_point connected_at{};
    curl_off_t seen_down = 0;
    curl_off_t seen_up = 0;
    Clock::time_point last_activity = Clock::now();
    const FetchProgress* progress = nullptr;
    Clock::time_point deadline = Clock::time_point::max();
    bool overran = false;
    Clock::time_point progress_at{};
    std::uint64_t progress_sent = 0;

    void touch() { last_activity = Clock::now(); }
    std::int64_t expected_size() const {
        curl_off_t expected = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        return expected >= 0 ? static_cast<std::int64_t>(expected) : -1;
    }
    // Throttled; the last call of an exchange always goes out.
    void report(bool last) {
        if (!progress || !*progress || !headers_done) return;
        const auto now = Clock::now();
        if (!last && now - progress_at < std::chrono::milliseconds(kProgressEveryMs)) return;
        if (last && progress_sent == body.size() && progress_at != Clock::time_point{}) return;
        progress_at = now;
        progress_sent = body.size();
        (*progress)(body.size(), expected_size());
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    x.touch();
    x.sent = true;
    // The blank line ends a header block; informational (1xx) blocks are followed by another.
    if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
        long code = 0;
        curl_easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200) x.headers_done = true;
    }
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    x.touch();
    if (x.body.empty()) {
        curl_off_t expected = -1;
        curl_easy_getinfo(x.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        if (expected > 0 && static_cast<std::uint64_t>(expected) <= x.limit)
            x.body.reserve(static_cast<std::size_t>(expected));
    }
    // The limit is tested after every chunk of at most kReadChunk bytes.
    for (std::size_t at = 0; at < n; at += kReadChunk) {
        x.body.append(data + at, std::min(kReadChunk, n - at));
        if (x.body.size() > x.limit) {
            x.over_limit = true;
            return 0;  // stops the transfer
        }
    }
    x.report(false);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& x = *static_cast<Exchange*>(user);
    // A trickle is never silent for long: only the whole request's bound ends it.
    if (Clock::now() >= x.deadline) {
        x.overran = true;
        return 1;
    }
    if (!x.connected) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(x.curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer <= 0) return 0;  // still resolving or connecting: the connect time-out
        x.connected = true;
        x.connected_at = Clock::now();
        x.touch();
    }
    if (!x.sent) {
        long request_size = 0;
        curl_easy_getinfo(x.curl, CURLINFO_REQUEST_SIZE, &request_size);
        x.sent = request_size > 0;
        if (x.sent) x.touch();  // the wait for the answer starts now
    }
    if (!x.sent) {
        const auto sending = Clock::now() - x.connected_at;
        x.send_timed_out = sending > std::chrono::milliseconds(kSendTimeoutMs);
        return x.send_timed_out ? 1 : 0;
    }
    if (down != x.seen_down || up != x.seen_up) {
        x.seen_down = down;
        x.seen_up = up;
        x.touch();
    }
    const auto silent = Clock::now() - x.last_activity;
    return silent > std::chrono::milliseconds(kSilenceTimeoutMs) ? 1 : 0;
}

bool tls_failure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SEND_ERROR:
            return true;
        default:
            return false;
    }
}

struct Hop {
    HttpResponse response;
    std::string redirect;  // absolute address of a redirect answer, else empty
};

Result<Hop> exchange(const HttpTarget& target, std::string_view method, std::uint64_t limit,
                     const HttpOptions& options, const FetchProgress& progress,
                     Clock::time_point deadline) {
    CurlHandle curl(curl_easy_init());
    if (!curl) return fail(std::string(texts::kNoSession));

    CurlUrl url(curl_url());
    if (!url) return fail(std::string(texts::kNoSession));
    const std::string escaped = escape_request_target(target.path);
    const std::size_t question = escaped.find('?');
    const std::string path = escaped.substr(0, question);
    const std::string port = std::to_string(target.port);
    if (curl_url_set(url.get(), CURLUPART_SCHEME, target.secure ? "https" : "http", 0) ||
        curl_url_set(url.get(), CURLUPART_HOST, target.host.c_str(), 0) ||
        curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0))
        return fail(texts::cannot_connect(target.host, target.port));
    if (!valid_method(method) || curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) ||
        (question != std::string::npos &&
         curl_url_set(url.get(), CURLUPART_QUERY, escaped.c_str() + question + 1, 0)))
        return fail(std::string(texts::kNoRequest));

    Exchange x;
    x.limit = limit;
    x.curl = curl.get();
    x.progress = &progress;
    x.deadline = deadline;
    CURL* c = curl.get();
    const std::string method_text(method);
    bool set_ok = curl_easy_setopt(c, CURLOPT_CURLU, url.get()) == CURLE_OK;
    if (method_text == "HEAD")
        set_ok = set_ok && curl_easy_setopt(c, CURLOPT_NOBODY, 1L) == CURLE_OK;
    else if (method_text != "GET")
        set_ok = set_ok &&
                 curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_text.c_str()) == CURLE_OK;
    if (!set_ok) return fail(std::string(texts::kNoRequest));

    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeoutMs));
    // libcurl's own bound as well, for the waits in which it calls no callback.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<std::int64_t>(1, left.count())));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kReadChunk));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
    if (!options.trusted_ca_file.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, options.trusted_ca_file.c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    if (auto proxy = system_proxy(target)) curl_easy_setopt(c, CURLOPT_PROXY, proxy->c_str());

    const CURLcode code = curl_easy_perform(c);
    if (x.over_limit) return fail(texts::body_too_large(limit));
    // Out of time: what arrived so far is no answer.
    if (x.overran || Clock::now() >= deadline) return fail(std::string(texts::kNoResponse));

    long status = 0;
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 0 ||
        status > 65535)
        status = 0;
    if (code != CURLE_OK && !x.headers_done) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer <= 0 || x.send_timed_out || tls_failure(code))
            return fail(std::string(texts::kSendFailed));
        return fail(std::string(texts::kNoResponse));
    }
    // From here a failing read only ends the body: what arrived is the body.
    Hop hop;
    hop.response.status = static_cast<std::uint16_t>(status);
    hop.response.expected_size = x.expected_size();
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect) x.report(true);
    hop.response.body = std::move(x.body);
    if (redirect) {
        char* location = nullptr;
        if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            hop.redirect = location;
    }
    return hop;
}

}  // namespace

Result<HttpResponse> fetch(std::string_view url, std::string_view method,
                           std::uint64_t body_limit, const HttpOptions& options,
                           const FetchProgress& progress) {
    auto target = split_url(url);
    if (!target) return fail(target.error());
    if (!global_init()) return fail(std::string(texts::kNoSession));
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.total_timeout_ms);

    for (int hop = 0;; ++hop) {
        auto answer = exchange(*target, method, body_limit, options, progress, deadline);
        if (!answer) return fail(answer.error());
        if (answer->redirect.empty()) return std::move(answer->response);
        auto next = split_url(answer->redirect);
        // An address we cannot follow: the redirect answer itself is the result, for the
        // caller to judge by its status.
        if (!next) return std::move(answer->response);
        // Whatever is fetched comes from the site asked: another host, port or scheme (a step
        // down to http included) is refused, not followed.
        if (next->secure != target->secure || next->host != target->host ||
            next->port != target->port)
            return fail(texts::redirect_elsewhere(next->host, next->port));
        if (hop == kMaxRedirects) return fail(std::string(texts::kNoResponse));
        target = std::move(next);
    }
}

}  // namespace mewlin::net
