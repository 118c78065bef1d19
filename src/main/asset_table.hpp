// The page files built into the executable: a table sorted by path over one blob of
// Brotli-compressed files, generated at build time by tools/pack_assets.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/types.hpp"

namespace mewlin::app {

struct AssetEntry {
    std::string_view path;  // absolute, "/assets/stage.js"
    std::uint64_t offset;   // into the blob
    std::uint64_t packed_size;
    std::uint64_t size;  // after decompression
};

class AssetTable {
  public:
    // entries must be sorted by path (byte order) and lie inside blob.
    AssetTable(std::span<const AssetEntry> entries, std::span<const std::uint8_t> blob)
        : entries_(entries), blob_(blob) {}

    // The table linked into this program.
    static const AssetTable& embedded();

    std::span<const AssetEntry> entries() const { return entries_; }
    // Exact, case-sensitive match; nullptr when there is no such file.
    const AssetEntry* find(std::string_view path) const;
    // The decompressed bytes of the file at path.
    Result<std::vector<std::uint8_t>> read(std::string_view path) const;
    Result<std::vector<std::uint8_t>> read(const AssetEntry& entry) const;

  private:
    std::span<const AssetEntry> entries_;
    std::span<const std::uint8_t> blob_;
};

// The content type a served file gets, chosen by its extension.
std::string_view content_type(std::string_view path);

}  // namespace mewlin::app
