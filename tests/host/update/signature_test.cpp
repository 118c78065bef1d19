#include "update/signature.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mewlin::update {
namespace {

// The signed bytes are a format shared with every release ever signed: it never changes.
TEST(SignedMessage, IsThePrefixTheVersionAndTheDigest) {
    EXPECT_EQ(signed_message("1.9.0", std::string(64, 'f')),
              "mewlin-update-v1\n1.9.0\n" + std::string(64, 'f'));
}

TEST(Base64, RoundTripsAndRefusesAnythingNotCanonical) {
    for (const std::string& bytes : std::vector<std::string>{
             "", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\xfe", 3)}) {
        EXPECT_EQ(decode_base64(encode_base64(bytes)), bytes) << encode_base64(bytes);
    }
    EXPECT_EQ(encode_base64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(encode_base64("fo"), "Zm8=");
    EXPECT_EQ(encode_base64(std::string("\xfb\xff", 2)), "+/8=");
    for (const char* bad : {"Zm8", "Zm8==", "Zm9=", "Zg==Zg==", "Z===", "Zm-_", "Zm8 ", " Zm8=",
                            "Zm\n8=", "=Zm8", "Zh=="})
        EXPECT_FALSE(decode_base64(bad)) << bad;
}

}  // namespace
}  // namespace mewlin::update
