// Serving the app origin from the configured callback.
#include "shell/shell_impl.hpp"

#include <utility>
#include <vector>

namespace mewlin::shell {

namespace {

void finish_with(WebKitURISchemeRequest* request, std::vector<std::uint8_t> bytes,
                 const std::string& content_type, int status, const char* reason) {
    auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
    GBytes* data = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
    const auto size = static_cast<gint64>(g_bytes_get_size(data));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // The header too, so fetch() sees the type (Response.headers, Blob.type), not only loads.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    const std::string prefix = impl->config.scheme + "://app/";
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<ServedFile> file;
    if (uri && g_str_has_prefix(uri, prefix.c_str())) {
        const char* raw_path = webkit_uri_scheme_request_get_path(request);
        // Decoding refuses an escaped "/" (and NUL), so a path is always one table key.
        char* path = raw_path ? g_uri_unescape_string(raw_path, "/") : nullptr;
        if (path) {
            std::string_view key = path;
            file = impl->config.serve(key == "/" || key.empty() ? "/index.html" : key);
            g_free(path);
        }
    }
    if (file) {
        finish_with(request, std::move(file->bytes), file->content_type, 200, "OK");
    } else {
        static constexpr std::string_view kBody = "Not Found";
        finish_with(request, std::vector<std::uint8_t>(kBody.begin(), kBody.end()),
                    "text/plain; charset=utf-8", 404, "Not Found");
    }
}

}  // namespace mewlin::shell
