/*
 * Checks hashing a file through its descriptor or path, and copying a file while hashing it.
 * Contents made here go into a temporary folder, and the results are compared with sha256_hex over
 * the same bytes in memory. Both descriptor functions take an upper bound on the size and answer
 * file_too_large once the file exceeds it. The copying tests also read the target back by path, so
 * that a right digest cannot hide a wrong copy.
 */
#include "platform/descriptor_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#include "feed/digest.h"
#include "platform/file_handle.h"
#include "platform/file_steps.h"
#include "support/read_file.h"
#include "support/temporary_folder.h"

namespace vakro::platform {
namespace {

using feed::sha256_hex;
using test_support::read_file;
using test_support::TemporaryFolder;

// Three whole blocks and a tail of 17 bytes, so that reading has to go round several times and end
// on a short block.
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
  // The same descriptor is hashed again after the refusal, so the result must cover the file from
  // its first byte wherever the first call stopped. A bound equal to the size is still accepted.
  const auto whole = sha256_of_descriptor(file->get(), kMultiBlock.size());
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->bytes, kMultiBlock.size());
  EXPECT_EQ(whole->sha256, sha256_hex(kMultiBlock));
}

TEST(FileSha256, MatchesTheDigestOfTheBytes) {
  TemporaryFolder folder;
  EXPECT_EQ(file_sha256(folder.write("big", kMultiBlock)), sha256_hex(kMultiBlock));
  // An empty file has a digest, that of no bytes, while a folder or a missing path has none.
  EXPECT_EQ(file_sha256(folder.write("empty", "")), sha256_hex(std::string_view()));
  EXPECT_FALSE(file_sha256(folder.path()).has_value());
  EXPECT_FALSE(file_sha256(folder.path() / "missing").has_value());
}

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  // The first term alone repeats every 256 bytes, which would hide blocks that were swapped or
  // repeated. The second shifts the pattern by one every 4099 bytes: byte 3 is 93, while byte 4099
  // is 93 + 1 = 94.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + i / 4099);
  return bytes;
}

FileHandle open_for_copying(const std::filesystem::path& path) {
  // The tests reuse the name "copy" for each size, so O_TRUNC is needed to keep an earlier, longer
  // copy from leaving its tail behind.
  return FileHandle(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

// The copy holds exactly the bytes hashed, whatever the size against the
// blocks read and the pieces the copying thread runs ahead by.
TEST(CopyAndHash, TheCopyHoldsWhatWasHashed) {
  TemporaryFolder folder;
  constexpr std::size_t kLead = kCopyLeadBytes;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kFileBlockBytes + 1, kLead - 1, kLead,
                                 kLead + 3 * kFileBlockBytes + 17}) {
    const std::string bytes = patterned(size);
    auto from = open_read_only(folder.write("source", bytes));
    ASSERT_TRUE(from.has_value());
    const FileHandle to = open_for_copying(folder.path() / "copy");
    const auto copied = copy_and_hash(*from, to, size);
    ASSERT_TRUE(copied.has_value()) << size << ": " << copied.error().message();
    EXPECT_EQ(copied->bytes, size);
    EXPECT_EQ(copied->sha256, sha256_hex(bytes)) << size;
    EXPECT_EQ(read_file(folder.path() / "copy"), bytes) << size;
  }
}

TEST(CopyAndHash, MoreThanTheBoundIsRefused) {
  TemporaryFolder folder;
  auto from = open_read_only(folder.write("source", kMultiBlock));
  ASSERT_TRUE(from.has_value());
  const FileHandle to = open_for_copying(folder.path() / "copy");
  EXPECT_EQ(copy_and_hash(*from, to, kMultiBlock.size() - 1),
            std::unexpected(std::make_error_code(std::errc::file_too_large)));
}

// The hashing must not wait for bytes the failed copy never gives.
TEST(CopyAndHash, AWriteThatFailsEndsTheCopyWithItsError) {
  TemporaryFolder folder;
  // Twice the lead, so the copy cannot be over before the hashing has to deal with the failure.
  const std::string bytes = patterned(2 * kCopyLeadBytes);
  auto from = open_read_only(folder.write("source", bytes));
  ASSERT_TRUE(from.has_value());
  // Writing to a descriptor opened for reading fails with EBADF, which gives a write error without
  // needing a full disk.
  auto read_only = open_read_only(folder.write("copy", ""));
  ASSERT_TRUE(read_only.has_value());
  EXPECT_EQ(copy_and_hash(*from, *read_only, bytes.size()),
            std::unexpected(std::error_code(EBADF, std::generic_category())));
}

// Across file systems the kernel does not copy, and the bytes go through
// the copying thread instead; the copy is the same.
TEST(CopyAndHash, AcrossFileSystemsTheCopyIsTheSame) {
  TemporaryFolder folder;
  const std::filesystem::path memory = "/dev/shm";
  struct stat here {};
  struct stat there {};
  if (::stat(folder.path().c_str(), &here) != 0 || ::stat(memory.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at " << memory;
  const std::string bytes = patterned(2 * kCopyLeadBytes + 5);
  auto from = open_read_only(folder.write("source", bytes));
  ASSERT_TRUE(from.has_value());
  // The process number keeps test runs that go on at the same time from sharing a target.
  const std::filesystem::path target = memory / ("vakro-copy-test-" + std::to_string(::getpid()));
  const FileHandle to = open_for_copying(target);
  const auto copied = copy_and_hash(*from, to, bytes.size());
  const std::string written = read_file(target);
  // The target lies outside the temporary folder, so it is read and removed before the assertion
  // below, which would leave the test early on failure.
  std::filesystem::remove(target);
  ASSERT_TRUE(copied.has_value()) << copied.error().message();
  EXPECT_EQ(copied->sha256, sha256_hex(bytes));
  EXPECT_EQ(written, bytes);
}

}  // namespace
}  // namespace vakro::platform
