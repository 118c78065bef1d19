// What the installer hand-off needs from the system: where installers may be saved, what an
// executable looks like, and how one is started on its own.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/types.hpp"

namespace mewlin::update {

// Appended to "Mewlin-<version>-setup": Linux executables carry no suffix.
inline constexpr std::string_view kInstallerSuffix = "";
inline constexpr std::size_t kMinInstallerSize = 1024;

// At least kMinInstallerSize bytes with the ELF signature 7F 45 4C 46.
bool looks_like_installer(std::string_view bytes);

// The per-user temporary directory: "mewlin" under the user's cache directory, private to the
// user (0700), never a shared world-writable one. The error is the system's text.
Result<std::filesystem::path> private_temp_dir();

// Writes the bytes to `file` with mode 0700, replacing an existing file in one step; nothing
// half-written is left under the final name. The error is the system's text.
Status save_executable(const std::filesystem::path& file, std::string_view bytes);

// Starts the program without arguments as a process of its own session, without waiting.
Status launch_detached(const std::filesystem::path& file);

}  // namespace mewlin::update
