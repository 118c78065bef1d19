#include "main/downloads.hpp"

#include <glib.h>

#include <string>

#include "main/texts.hpp"

namespace mewlin::app {

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

namespace {
// "/home/u/" and "/home/u/./" are "/home/u".
std::filesystem::path normal(const std::filesystem::path& path) {
    std::filesystem::path p = path.lexically_normal();
    if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
    return p;
}
}  // namespace

std::filesystem::path choose_download_folder(const char* configured, const char* home) {
    const std::filesystem::path home_path = home ? home : "";
    if (configured && *configured) {
        const std::filesystem::path path = configured;
        std::error_code error;
        const bool is_home = normal(path) == normal(home_path) ||
                             std::filesystem::equivalent(path, home_path, error);
        if (!is_home) return path;
    }
    return home_path / "Downloads";
}

Result<std::filesystem::path> user_download_folder() {
    const auto folder =
        choose_download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(texts::no_download_folder(error.message()));
    return folder;
}

std::filesystem::path unique_path(const std::filesystem::path& folder, std::string_view name,
                                  const std::function<bool(const std::filesystem::path&)>& taken) {
    std::filesystem::path path = folder / std::string(name);
    if (!taken(path)) return path;
    // The extension starts at the last dot that is not the first character.
    const auto dot = name.rfind('.');
    const bool has_ext = dot != std::string_view::npos && dot > 0;
    const std::string stem(has_ext ? name.substr(0, dot) : name);
    const std::string ext(has_ext ? name.substr(dot) : std::string_view());
    for (unsigned n = 1;; ++n) {
        path = folder / (stem + " (" + std::to_string(n) + ")" + ext);
        if (!taken(path)) return path;
    }
}

Result<std::filesystem::path> download_destination(std::string_view name) {
    if (!is_plain_file_name(name)) return fail(std::string(texts::kBadFileName));
    auto folder = user_download_folder();
    if (!folder) return folder;
    return unique_path(*folder, name, [](const std::filesystem::path& p) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(p, error));
    });
}

}  // namespace mewlin::app
