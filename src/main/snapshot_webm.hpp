// Encodes the stage's snapshot frames (PNG data URLs) into a VP8 WebM file, for web views
// whose media recorder cannot write WebM.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/types.hpp"

namespace mewlin::app {

inline constexpr std::uint32_t kMaxSnapshotFps = 120;
inline constexpr std::size_t kMaxSnapshotFrames = 3600;
inline constexpr int kMaxSnapshotSide = 4096;

// Writes the file at path (replacing nothing: path must be new); on failure no file is left.
Status encode_webm(const std::filesystem::path& path, std::uint32_t fps,
                   const std::vector<std::string>& frames);

}  // namespace mewlin::app
