#include "update/installer_platform.hpp"

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "system/launch.hpp"
#include "system/paths.hpp"

namespace mewlin::update {

namespace {

std::string system_text(int error) {
    return std::generic_category().message(error);
}

}  // namespace

bool looks_like_installer(std::string_view bytes) {
    return bytes.size() >= kMinInstallerSize && bytes.starts_with("\x7F" "ELF");
}

Result<std::filesystem::path> private_temp_dir() {
    return system::user_temp_dir();
}

Status save_executable(const std::filesystem::path& file, std::string_view bytes) {
    // Written aside and renamed: a running older copy of the same name stays intact, and no
    // other thread's child process can inherit the open file.
    std::string name = file.filename().string();
    name.insert(0, 1, '.');
    name.append(".XXXXXX");
    std::string temp = (file.parent_path() / name).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(system_text(errno));
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(system_text(error));
    };
    if (::fchmod(fd, 0700) != 0) return abandon(errno);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail(system_text(error));
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail(system_text(error));
    }
    return {};
}

Status launch_detached(const std::filesystem::path& file) {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    if (int e = posix_spawnattr_init(&attr); e != 0) return fail(system_text(e));
    if (int e = posix_spawn_file_actions_init(&actions); e != 0) {
        posix_spawnattr_destroy(&attr);
        return fail(system_text(e));
    }
    // Its own session, so it outlives us; only the standard streams are handed on.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    const std::string path = file.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const std::vector<std::string> environment = system::outside_environment();
    std::vector<char*> envp = system::c_strings(environment);
    pid_t pid = 0;
    const int e = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (e != 0) return fail(system_text(e));
    return {};
}

}  // namespace mewlin::update
