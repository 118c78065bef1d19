#include "update/signature.hpp"

#include <glib.h>

#include <memory>

namespace mewlin::update {

std::string signed_message(std::string_view version, std::string_view sha256_hex) {
    std::string out(kSignedPrefix);
    out += version;
    out += '\n';
    out += sha256_hex;
    return out;
}

std::optional<std::string> decode_base64(std::string_view text) {
    // GLib skips what is not base64; only a text that is exactly the encoding of what it
    // decodes to counts, so one key or signature has one spelling.
    if (text.size() % 4 != 0 || text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string nul_ended(text);
    gsize size = 0;
    std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(nul_ended.c_str(), &size),
                                                     g_free);
    std::string out;
    if (bytes) out.assign(reinterpret_cast<const char*>(bytes.get()), size);
    if (encode_base64(out) != text) return std::nullopt;
    return out;
}

std::string encode_base64(std::string_view bytes) {
    std::unique_ptr<gchar, decltype(&g_free)> text(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), g_free);
    return text.get();
}

}  // namespace mewlin::update
