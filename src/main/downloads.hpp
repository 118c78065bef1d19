// Where saved files go: the user's download folder, under a name that does not overwrite
// anything already there.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/types.hpp"

namespace mewlin::app {

// A bare file name: not empty, not "." or "..", no path separator or control character.
bool is_plain_file_name(std::string_view name);

// The download folder given the desktop's setting and the home folder: the setting unless it
// is unset or the home folder itself, else <home>/Downloads.
std::filesystem::path choose_download_folder(const char* configured, const char* home);

// The user's download folder, created when missing.
Result<std::filesystem::path> user_download_folder();

// folder/name, or "stem (1).ext", "stem (2).ext" … when taken.
std::filesystem::path unique_path(const std::filesystem::path& folder, std::string_view name,
                                  const std::function<bool(const std::filesystem::path&)>& taken);

// A new file in the user's download folder for a plain file name.
Result<std::filesystem::path> download_destination(std::string_view name);

}  // namespace mewlin::app
