// What a release's signature covers, and the base64 it travels in. The publisher signs, with
// Ed25519, the bytes
//
//     "mewlin-update-v1\n" + version + "\n" + SHA-256 of the installer (64 lower-case hex digits)
//
// so a signature vouches for one installer as one version: an older signed installer cannot
// be offered as a newer version, and the prefix keeps these signatures from meaning anything
// elsewhere. The version is the one the worker installs (sanitized), which the release tool
// makes sure is the manifest's `latest` unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mewlin::update {

inline constexpr std::string_view kSignedPrefix = "mewlin-update-v1\n";
inline constexpr std::size_t kPublicKeySize = 32;  // Ed25519
inline constexpr std::size_t kSignatureSize = 64;

std::string signed_message(std::string_view version, std::string_view sha256_hex);

// Standard base64 with "=" padding, every bit canonical; nullopt for anything else (white
// space, the URL-safe alphabet, missing padding, stray bits).
std::optional<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

// This build's publisher key: base64 of the 32-byte Ed25519 key, empty when the build has none
// (its updates are checked by SHA-256 only).
std::string_view update_public_key();

}  // namespace mewlin::update
