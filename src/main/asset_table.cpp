#include "main/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "main/texts.hpp"

extern "C" {
extern const std::uint8_t mewlin_asset_blob[];
}

namespace mewlin::app {

namespace generated {
extern const AssetEntry kAssetEntries[];
extern const std::size_t kAssetCount;
extern const std::size_t kAssetBlobSize;
}  // namespace generated

const AssetTable& AssetTable::embedded() {
    static const AssetTable table(
        std::span<const AssetEntry>(generated::kAssetEntries, generated::kAssetCount),
        std::span<const std::uint8_t>(mewlin_asset_blob, generated::kAssetBlobSize));
    return table;
}

const AssetEntry* AssetTable::find(std::string_view path) const {
    auto it = std::ranges::lower_bound(entries_, path, {}, &AssetEntry::path);
    if (it == entries_.end() || it->path != path) return nullptr;
    return &*it;
}

Result<std::vector<std::uint8_t>> AssetTable::read(std::string_view path) const {
    const AssetEntry* entry = find(path);
    if (!entry) return fail(texts::asset_missing(path));
    return read(*entry);
}

Result<std::vector<std::uint8_t>> AssetTable::read(const AssetEntry& entry) const {
    if (entry.offset > blob_.size() || entry.packed_size > blob_.size() - entry.offset)
        return fail(texts::asset_damaged(entry.path));
    std::vector<std::uint8_t> out(entry.size);
    std::size_t out_size = out.size();
    const auto result = BrotliDecoderDecompress(entry.packed_size, blob_.data() + entry.offset,
                                                &out_size, out.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size)
        return fail(texts::asset_damaged(entry.path));
    return out;
}

std::string_view content_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".webm", "video/webm"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string ext(path.substr(dot));
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [known, type] : kTypes)
        if (known == ext) return type;
    return "application/octet-stream";
}

}  // namespace mewlin::app
