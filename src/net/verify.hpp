// Checking an Ed25519 signature without loading libcrypto into this program: the fetch helper
// does it, as a request of its own kind.
#pragma once

#include <string_view>

#include "platform/types.hpp"

namespace mewlin::net {

// True when `signature` (64 raw bytes) is `public_key`'s (32 raw bytes) over `message`; false
// when it is not. The error: the helper could not answer (the HTTP client's texts).
Result<bool> verify_signature(std::string_view public_key, std::string_view message,
                              std::string_view signature);

}  // namespace mewlin::net
