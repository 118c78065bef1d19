#include "system/storage.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <string>

namespace mewlin::system {

namespace {

std::filesystem::path existing_folder(std::filesystem::path dir) {
    std::error_code ec;
    while (!std::filesystem::is_directory(dir, ec) && dir.has_parent_path() &&
           dir.parent_path() != dir)
        dir = dir.parent_path();
    return dir;
}

// A write the local storage database would make: a few pages, synced, then removed.
constexpr std::size_t kProbeBytes = 16 * 1024;

}  // namespace

SpaceVerdict judge_space(const FolderSpace& space) {
    if (!space.known) return SpaceVerdict::unsure;
    if (space.read_only || !space.may_write) return SpaceVerdict::unwritable;
    // Some file systems (FUSE, network) report no sizes at all: only a write can tell.
    if (space.blocks == 0) return SpaceVerdict::unsure;
    if (space.free_bytes < kFullBelowBytes) return SpaceVerdict::unwritable;
    if (space.free_bytes < kRoomyBytes) return SpaceVerdict::unsure;
    // No inodes left: existing files still grow, a new one (a journal) cannot be made.
    if (space.files > 0 && space.free_files == 0) return SpaceVerdict::unsure;
    return SpaceVerdict::writable;
}

FolderSpace folder_space(const std::filesystem::path& dir) {
    const std::filesystem::path folder = existing_folder(dir);
    FolderSpace space;
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return space;
    space.known = true;
    space.read_only = (st.f_flag & ST_RDONLY) != 0;
    space.may_write = ::access(folder.c_str(), W_OK) == 0;
    space.blocks = st.f_blocks;
    space.free_bytes = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    space.files = st.f_files;
    space.free_files = st.f_favail;
    return space;
}

bool probe_write(const std::filesystem::path& dir) {
    std::string name = (existing_folder(dir) / ".mewlin-probe-XXXXXX").string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    static constexpr std::array<char, kProbeBytes> kZeros{};
    std::size_t done = 0;
    while (done < kZeros.size()) {
        const ssize_t n = ::write(fd, kZeros.data() + done, kZeros.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Delayed allocation can accept the write and fail only when the data goes to disk.
    const bool ok = done == kZeros.size() && ::fdatasync(fd) == 0;
    ::close(fd);
    ::unlink(name.c_str());
    return ok;
}

bool storage_writable(const std::filesystem::path& dir) {
    switch (judge_space(folder_space(dir))) {
        case SpaceVerdict::writable:
            return true;
        case SpaceVerdict::unwritable:
            return false;
        case SpaceVerdict::unsure:
            break;
    }
    return probe_write(dir);
}

StorageWatch::StorageWatch(std::filesystem::path dir, std::chrono::seconds first,
                           std::chrono::seconds every, Report report)
    : dir_(std::move(dir)), every_(every), report_(std::move(report)) {
    source_ = g_timeout_add_seconds(static_cast<guint>(first.count()), on_first, this);
}

StorageWatch::~StorageWatch() {
    if (source_) g_source_remove(source_);
}

gboolean StorageWatch::on_first(gpointer data) {
    auto* self = static_cast<StorageWatch*>(data);
    self->check();
    self->source_ = g_timeout_add_seconds(static_cast<guint>(self->every_.count()), on_every, self);
    return G_SOURCE_REMOVE;
}

gboolean StorageWatch::on_every(gpointer data) {
    static_cast<StorageWatch*>(data)->check();
    return G_SOURCE_CONTINUE;
}

void StorageWatch::check() {
    if (auto told = state_.update(storage_writable(dir_)); told && report_) report_(*told);
}

}  // namespace mewlin::system
