/*
 * Checks that base64 encoding and decoding undo each other, and that decoding accepts only the
 * exact form the encoder writes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base64.h"

namespace vakro {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64, RoundTripsEveryPaddingLength) {
  for (std::string_view text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const std::string encoded = base64_encode(bytes(text));
    EXPECT_EQ(base64_decode(encoded), bytes(text)) << text;
  }
  EXPECT_EQ(base64_encode(bytes("foobar")), "Zm9vYmFy");
  EXPECT_EQ(base64_encode(bytes("fo")), "Zm8=");
  // These bytes split into the six-bit groups 62, 63 and 60, so both symbols of the alphabet
  // appear.
  const std::uint8_t high[] = {0xFB, 0xFF};
  EXPECT_EQ(base64_encode(high), "+/8=");
}

TEST(Base64, RefusesWhatTheEncoderWouldNotWrite) {
  struct Row {
    std::string_view name;
    std::string_view text;
  };
  // In "Zm9=" the 9 stands for 61, binary 111101, whose last two bits belong to no byte; the
  // encoder writes 8, which is 60.
  const Row rows[] = {
      {"missing padding", "Zm8"},
      {"short padding", "Zg="},
      {"line break", "Zm9v\nYmFy"},
      {"trailing line feed", "Zm9vYmFy\n"},
      {"space", "Zm9v YmFy"},
      {"set bits under one pad", "Zm9="},
      {"set bits under two pads", "Zh=="},
      {"padding in the middle", "Zg==Zg=="},
      {"three pads", "Z==="},
      {"all padding", "===="},
      {"URL-safe alphabet", "-_8="},
  };
  for (const Row& row : rows) EXPECT_FALSE(base64_decode(row.text).has_value()) << row.name;
}

}  // namespace
}  // namespace vakro
