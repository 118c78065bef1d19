// Where the program finds itself and keeps its per-user files, kept to the user.
#pragma once

#include <filesystem>

#include "platform/types.hpp"

namespace mewlin::system {

// The full path of the running executable.
Result<std::filesystem::path> running_executable();

// `dir` as a private directory of this user: created (with its parents) when missing, mode
// 0700, owned by this user, not a symbolic link; a wider mode is narrowed.
Result<std::filesystem::path> private_directory(const std::filesystem::path& dir);

// `dir` and everything below it kept to this user: the folder is made private (as above) and
// every folder and file in it loses the group's and others' permissions. Symbolic links are
// neither followed nor changed; what belongs to another user is left alone. For records kept by
// earlier versions readable by everyone.
Status make_private_tree(const std::filesystem::path& dir);

// The per-user temporary directory: a private "mewlin" directory in the user's cache directory
// (never a shared, world-writable place).
Result<std::filesystem::path> user_temp_dir();

// A private "mewlin" directory in the user's runtime directory (a memory file system on most
// desktops): room for small files when the cache directory is full or read-only.
Result<std::filesystem::path> user_runtime_dir();

}  // namespace mewlin::system
