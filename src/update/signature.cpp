#include "update/signature.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace mewlin::update {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> kValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}();

}  // namespace

std::string signed_message(std::string_view version, std::string_view sha256_hex) {
    std::string out(kSignedPrefix);
    out += version;
    out += '\n';
    out += sha256_hex;
    return out;
}

std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.ends_with("==")) padding = 2;
    else if (text.ends_with('=')) padding = 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto c = static_cast<unsigned char>(text[at + i]);
            const bool pad = last && i >= 4 - padding;
            if (pad) {
                if (c != '=') return std::nullopt;
                group <<= 6;
                continue;
            }
            if (kValues[c] < 0) return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(kValues[c]);
        }
        const std::size_t keep = last ? 3 - padding : 3;
        // The bits below the last whole byte must be zero: one text per byte string.
        if (keep < 3 && (group & ((1u << (8 * (3 - keep))) - 1)) != 0) return std::nullopt;
        for (std::size_t i = 0; i < keep; ++i)
            out += static_cast<char>((group >> (16 - 8 * i)) & 0xFF);
    }
    return out;
}

std::string encode_base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i)
            group = (group << 8) | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        for (std::size_t i = 0; i < 4; ++i)
            out += i <= n ? kAlphabet[(group >> (18 - 6 * i)) & 63] : '=';
    }
    return out;
}

}  // namespace mewlin::update
