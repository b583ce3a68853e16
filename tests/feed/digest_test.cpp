/*
 * Checks SHA-256 and lower-case hex output against known digests and a byte row in which 0x0f must
 * keep its leading zero, giving "0f".
 */
#include <gtest/gtest.h>

#include "feed/digest.h"

namespace vakro::feed {
namespace {

TEST(Digest, Sha256AndHex) {
  EXPECT_EQ(sha256_hex(std::string_view("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(std::string_view("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_lower({}), "");
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(hex_lower(bytes), "000fa0ff");
}

}  // namespace
}  // namespace vakro::feed
