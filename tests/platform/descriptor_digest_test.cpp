#include "platform/descriptor_digest.h"

#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#include "feed/digest.h"
#include "platform/file_handle.h"
#include "support/temporary_folder.h"

namespace vakro::platform {
namespace {

using feed::sha256_hex;
using test_support::TemporaryFolder;

const std::string kMultiBlock(3 * kFileBlockBytes + 17, 'x');

// A file that keeps growing is given up as soon as it passes the bound,
// not read to an end that may never come.
TEST(Sha256OfDescriptor, StopsAtTheBound) {
  TemporaryFolder folder;
  const auto path = folder.write("download.msi", kMultiBlock);
  auto file = open_read_only(path);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(sha256_of_descriptor(file->get(), kFileBlockBytes - 1),
            std::unexpected(std::make_error_code(std::errc::file_too_large)));
  const auto whole = sha256_of_descriptor(file->get(), kMultiBlock.size());
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->bytes, kMultiBlock.size());
  EXPECT_EQ(whole->sha256, sha256_hex(kMultiBlock));
}

TEST(FileSha256, MatchesTheDigestOfTheBytes) {
  TemporaryFolder folder;
  EXPECT_EQ(file_sha256(folder.write("big", kMultiBlock)), sha256_hex(kMultiBlock));
  EXPECT_EQ(file_sha256(folder.write("empty", "")), sha256_hex(std::string_view()));
  EXPECT_FALSE(file_sha256(folder.path()).has_value());
  EXPECT_FALSE(file_sha256(folder.path() / "missing").has_value());
}

}  // namespace
}  // namespace vakro::platform
