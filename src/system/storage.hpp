// Whether the folder the records live in can take writes: the pages' storage fails silently
// on a full or read-only disk, so the host watches the folder and tells the stage.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace mewlin::system {

// What statvfs and access say about a folder, before any write.
struct FolderSpace {
    bool known = false;      // statvfs answered
    bool read_only = false;  // mounted read-only
    bool may_write = true;   // access(W_OK)
    std::uint64_t blocks = 0;
    std::uint64_t free_bytes = 0;  // for this user
    std::uint64_t files = 0;
    std::uint64_t free_files = 0;
};

enum class SpaceVerdict { writable, unwritable, unsure };

// Below this the records cannot be saved; between it and kRoomyBytes a write is tried to tell.
inline constexpr std::uint64_t kFullBelowBytes = 1u << 20;
inline constexpr std::uint64_t kRoomyBytes = 16u << 20;

// Judges the folder from its numbers alone; `unsure` asks for a probe write.
SpaceVerdict judge_space(const FolderSpace& space);

// Reads the numbers of `dir`, or of its nearest existing parent while it does not exist yet.
FolderSpace folder_space(const std::filesystem::path& dir);

// Whether a small file can be written to `dir` (or its nearest existing parent) and synced.
bool probe_write(const std::filesystem::path& dir);

// statvfs and access first; a probe write only when they leave it open.
bool storage_writable(const std::filesystem::path& dir);

// Turns a series of checks into what is told: each change, and an unwritable folder again at
// every check, since a page that was still loading misses an event (the stage shows the
// message once, until the folder has recovered).
class StorageState {
  public:
    // What to tell after a check, or nothing while the folder stays writable.
    std::optional<bool> update(bool writable) {
        const bool changed = writable != writable_;
        writable_ = writable;
        if (changed || !writable) return writable;
        return std::nullopt;
    }

  private:
    bool writable_ = true;
};

// Checks a folder now and then on the main loop and reports what StorageState tells: `first`
// after it is made, then every `every`.
class StorageWatch {
  public:
    using Report = std::function<void(bool writable)>;
    StorageWatch(std::filesystem::path dir, std::chrono::seconds first, std::chrono::seconds every,
                 Report report);
    ~StorageWatch();
    StorageWatch(const StorageWatch&) = delete;
    StorageWatch& operator=(const StorageWatch&) = delete;

    void check();

  private:
    static gboolean on_first(gpointer data);
    static gboolean on_every(gpointer data);

    std::filesystem::path dir_;
    std::chrono::seconds every_;
    Report report_;
    StorageState state_;
    guint source_ = 0;
};

}  // namespace mewlin::system
