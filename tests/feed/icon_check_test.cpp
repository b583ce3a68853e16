/*
 * Checks an icon's bytes against its feed record and pins which failure is reported when several
 * apply. The order is the size limit (4), the recorded size (10), the digest (11) and last the PNG
 * signature (7). Each row starts from a record that fits its bytes, spoils the size or digest as
 * its fields say, and compares the single answer.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "feed/digest.h"
#include "feed/icon_check.h"
#include "support/named_rows.h"

namespace vakro::feed {
namespace {

using rows::PrintTo;
using rows::row_name;

// These eight bytes are required only when the address ends in ".png", whatever its letter case.
// "i.png?x=.svg" ends in ".svg", so SVG bytes pass there.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
constexpr std::string_view kSvgText = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";

std::string upper_hex(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// An icon record that matches `bytes` unless a row says otherwise.
struct IconRow {
  std::string_view name;
  std::string bytes;
  std::string_view url;
  int code;                     // the one-byte answer: a feed error code, 255 for good
  std::int64_t size_delta = 0;  // added to the true length in the record
  bool wrong_digest = false;
  bool upper_case_digest = false;
};

class VerifyIconBytesTest : public testing::TestWithParam<IconRow> {};

TEST_P(VerifyIconBytesTest, AnswersWithTheFirstFailingTest) {
  const IconRow& row = GetParam();
  std::string digest = sha256_hex(row.bytes);
  if (row.wrong_digest) digest = sha256_hex(std::string_view("other bytes"));
  // Upper-case hex must be accepted too, so the digest comparison has to ignore letter case.
  if (row.upper_case_digest) digest = upper_hex(digest);
  // The length passes through a signed type so that a delta of -1 records one byte less.
  const RepositoryIcon icon{
      .url = std::string(row.url),
      .sha256 = digest,
      .size = static_cast<std::uint64_t>(static_cast<std::int64_t>(row.bytes.size()) + row.size_delta),
  };
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(row.bytes.data()),
                                            row.bytes.size());
  const auto verdict = verify_icon_bytes(icon, bytes);
  EXPECT_EQ(verdict ? 255 : static_cast<int>(verdict.error()), row.code);
}

// These strings must stay above the rows: such objects are initialised in the order they are
// defined in the file, and the rows copy them.
const std::string kLargest(kMaxIconBytes, 'a');
const std::string kOneTooMany(kMaxIconBytes + 1, 'a');
const std::string kSvg(kSvgText);
const std::string kPng = std::string(kPngSignature) + "IHDR";

// In the order of the tests: each row fails the tests after its own as well.
const IconRow kIconRows[] = {
    {"TooLargeEvenWhenTheRecordSaysSo", kOneTooMany, "https://x.example/i.png", 4, 0, true},
    {"SizeDiffers", kSvg, "https://x.example/i.png", 10, 1, true},
    {"SizeSmaller", kSvg, "https://x.example/i.svg", 10, -1},
    {"DigestDiffers", kSvg, "https://x.example/i.png", 11, 0, true},
    {"PngAddressWithoutSignature", kSvg, "https://x.example/i.PnG", 7},
    {"PngShorterThanSignature", std::string(kPngSignature.substr(0, 7)), "https://x.example/i.png", 7},
    {"Good", kSvg, "https://x.example/i.svg", 255},
    {"LargestChecked", kLargest, "https://x.example/i.svg", 255},
    {"UpperCaseDigest", kSvg, "https://x.example/i.svg", 255, 0, false, true},
    {"PngWithSignature", kPng, "https://x.example/i.PNG", 255},
    {"EmptyAddressSkipsSignature", kSvg, "", 255},
    {"PngOnlyAtTheEnd", kSvg, "https://x.example/i.png?x=.svg", 255},
};

INSTANTIATE_TEST_SUITE_P(Rows, VerifyIconBytesTest, testing::ValuesIn(kIconRows), row_name<IconRow>);

}  // namespace
}  // namespace vakro::feed
