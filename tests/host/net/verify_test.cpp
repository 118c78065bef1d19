// Signatures checked by the fetch helper, as the installer hand-off asks for them.
#include "net/verify.hpp"

#include <gtest/gtest.h>

#include "net/ed25519.hpp"
#include "net/fetch.hpp"
#include "net/http.hpp"

namespace mewlin::net {
namespace {

std::string from_hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// RFC 8032, 7.1, test 2: plain Ed25519, not a pre-hashed or context variant.
const std::string kRfcKey =
    from_hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
const std::string kRfcMessage = from_hex("72");
const std::string kRfcSignature = from_hex(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");

TEST(VerifySignature, TheHelperAcceptsOnlyTheSignersOwnBytes) {
    const auto signer = ed25519_generate().value();
    const auto stranger = ed25519_generate().value();
    // Any byte travels: a NUL and line breaks in the message.
    const std::string message("mewlin-update-v1\n2.0\n\0ab", 24);
    const std::string signature = ed25519_sign(signer.private_pem, message).value();
    std::string flipped = signature;
    flipped[10] ^= 0x01;
    std::string other_message = message;
    other_message.back() = 'c';
    const struct {
        const char* name;
        std::string key, message, signature;
        bool valid;
    } cases[] = {
        {"the signer's", signer.public_key, message, signature, true},
        {"standard Ed25519", kRfcKey, kRfcMessage, kRfcSignature, true},
        {"another message", signer.public_key, other_message, signature, false},
        {"a changed signature", signer.public_key, message, flipped, false},
        {"another key", stranger.public_key, message, signature, false},
        {"signed by another key", signer.public_key, message,
         ed25519_sign(stranger.private_pem, message).value(), false},
        {"a short key", signer.public_key.substr(1), message, signature, false},
        {"a short signature", signer.public_key, message, signature.substr(1), false},
        {"nothing", "", "", "", false},
    };
    for (const auto& c : cases) {
        auto got = verify_signature(c.key, c.message, c.signature);
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        EXPECT_EQ(*got, c.valid) << c.name;
    }
}

TEST(VerifySignature, NoHelperIsAFailureNotAnAnswer) {
    set_fetch_helper("/nonexistent/mewlin-fetch");
    auto got = verify_signature(kRfcKey, kRfcMessage, kRfcSignature);
    set_fetch_helper(MEWLIN_FETCH_HELPER);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "无法初始化 WinHTTP 会话");
}

TEST(VerifySignature, KeysMadeHereReadBack) {
    const auto pair = ed25519_generate().value();
    EXPECT_EQ(ed25519_public_key(pair.private_pem).value(), pair.public_key);
    EXPECT_TRUE(pair.private_pem.starts_with("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_FALSE(ed25519_public_key("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
    EXPECT_FALSE(ed25519_sign("not a key", "x"));
}

TEST(FetchWire, VerifyRequestsCarryEveryByte) {
    const VerifyRequest request{std::string("k\0:", 3), "1:x\n", std::string(64, '\xff')};
    auto back = decode_verify_request(encode_verify_request(request));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->public_key, request.public_key);
    EXPECT_EQ(back->message, request.message);
    EXPECT_EQ(back->signature, request.signature);
    for (const std::string bad : {"", "verify\n", "verify\n1:a1:b", "verify\n1:a1:b1:cd",
                                  "1:a1:b1:c", "verify 1:a1:b1:c"})
        EXPECT_FALSE(decode_verify_request(bad)) << bad;
}

}  // namespace
}  // namespace mewlin::net
