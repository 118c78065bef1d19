// A small tmpfs mounted for one test and unmounted when it ends, also on failure. Needs root
// (the tests run as root); a test without it skips.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace mewlin::testing {

class Tmpfs {
  public:
    // `options` as for mount -o, e.g. "size=256k".
    explicit Tmpfs(const std::string& options) : mounted_(false) {
        path_ = dir_.path / "mnt";
        std::filesystem::create_directory(path_);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~Tmpfs() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

    // Remounts read-only or writable, keeping the contents.
    bool set_read_only(bool read_only) {
        const unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
        return ::mount("tmpfs", path_.c_str(), "tmpfs", flags, nullptr) == 0;
    }

    // Writes a file until the file system takes no more.
    void fill() const {
        std::ofstream out(path_ / "filler", std::ios::binary);
        const std::vector<char> block(4096, 1);
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }

  private:
    TempDir dir_;
    std::filesystem::path path_;
    bool mounted_;
    std::string error_;
};

}  // namespace mewlin::testing

// Skips the test when the file system could not be mounted here.
#define MEWLIN_REQUIRE_MOUNT(fs) \
    if (!(fs).mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << (fs).error()
