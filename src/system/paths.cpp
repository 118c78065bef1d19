#include "system/paths.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/system_texts.hpp"

namespace mewlin::system {

Result<std::filesystem::path> running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail(texts::no_executable(error.message()));
    return path;
}

Result<std::filesystem::path> private_directory(const std::filesystem::path& dir) {
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
        return fail(texts::no_private_dir(dir.string(), std::strerror(errno)));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return fail(texts::no_private_dir(dir.string(), std::strerror(errno)));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return fail(texts::no_private_dir(dir.string(), std::string(texts::kNotOwnDir)));
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        return fail(texts::no_private_dir(dir.string(), std::strerror(errno)));
    return dir;
}

Result<std::filesystem::path> user_temp_dir() {
    return private_directory(std::filesystem::path(g_get_user_cache_dir()) / "mewlin");
}

Result<std::filesystem::path> user_runtime_dir() {
    return private_directory(std::filesystem::path(g_get_user_runtime_dir()) / "mewlin");
}

}  // namespace mewlin::system
