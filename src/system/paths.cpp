#include "system/paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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

namespace {

constexpr mode_t kShared = S_IRWXG | S_IRWXO;
// Deeper than any profile the web view writes; a deeper tree (a loop of bind mounts) stops here.
constexpr int kMaxDepth = 32;

// Narrows the entries of an open folder, and those of its folders, by their names relative to
// it: nothing is reached through a link, and a link swapped in meanwhile is not followed.
// Answers the first error's text, or empty.
std::string narrow_entries(int dir_fd, int depth) {
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
        ::close(dir_fd);
        return std::strerror(errno);
    }
    std::string problem;
    const uid_t self = ::getuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (st.st_uid != self || S_ISLNK(st.st_mode)) continue;
        if ((st.st_mode & kShared) != 0 &&
            ::fchmodat(dir_fd, entry->d_name, st.st_mode & 07777 & ~kShared, AT_SYMLINK_NOFOLLOW) !=
                0 &&
            problem.empty())
            problem = std::strerror(errno);
        if (!S_ISDIR(st.st_mode) || depth >= kMaxDepth) continue;
        const int child =
            ::openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        if (std::string deeper = narrow_entries(child, depth + 1); problem.empty())
            problem = std::move(deeper);
    }
    ::closedir(dir);
    return problem;
}

}  // namespace

Status make_private_tree(const std::filesystem::path& dir) {
    const auto failed = [&dir](std::string_view detail) {
        return fail(texts::not_private(dir.string(), detail));
    };
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return failed(std::strerror(errno));
    // A link in its place is the user's own arrangement: it is not followed.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failed(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
        ::close(fd);
        return failed(texts::kNotOwnDir);
    }
    if ((st.st_mode & kShared) != 0 && ::fchmod(fd, st.st_mode & 07777 & ~kShared) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(std::strerror(error));
    }
    if (std::string problem = narrow_entries(fd, 0); !problem.empty()) return failed(problem);
    return {};
}

Result<std::filesystem::path> user_temp_dir() {
    return private_directory(std::filesystem::path(g_get_user_cache_dir()) / "mewlin");
}

Result<std::filesystem::path> user_runtime_dir() {
    return private_directory(std::filesystem::path(g_get_user_runtime_dir()) / "mewlin");
}

}  // namespace mewlin::system
