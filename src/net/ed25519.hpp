// Ed25519 signatures over OpenSSL's libcrypto. Only the fetch helper (which holds libcrypto
// already, through libcurl's TLS) and the release tools link this; the program asks the helper
// (verify.hpp), so libcrypto never loads into the long-running program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/types.hpp"

namespace mewlin::net {

inline constexpr std::size_t kEd25519PublicKeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

// True only for a 32-byte key, a 64-byte signature and a signature that holds.
bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature);

struct Ed25519KeyPair {
    std::string private_pem;  // PKCS#8 PEM, as `openssl genpkey -algorithm ed25519` writes it
    std::string public_key;   // the 32 raw bytes
};

Result<Ed25519KeyPair> ed25519_generate();

// The raw public key of a PKCS#8 PEM private key; the error says why it is not one.
Result<std::string> ed25519_public_key(std::string_view private_pem);

// The 64-byte signature of `message` by a PKCS#8 PEM private key.
Result<std::string> ed25519_sign(std::string_view private_pem, std::string_view message);

}  // namespace mewlin::net
