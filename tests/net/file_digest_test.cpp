/*
 * Checks that a downloaded file is accepted when its size and SHA-256 match a channel entry, and
 * is otherwise refused with the right error. A table of rows pairs file content with an entry and
 * an expected verdict; the same rows go through the check on a file and the check on a digest
 * computed during download, so the two must agree. Separate tests cover what a table cannot hold:
 * paths that are not regular files, lengths that reading contradicts, a path replaced after
 * opening, and the descriptor's offset.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "feed/digest.h"
#include "feed/document_fixture.h"
#include "net/file_digest.h"
#include "platform/descriptor_digest.h"
#include "support/named_rows.h"
#include "support/temporary_folder.h"

namespace vakro::net {
namespace {

using feed::ChannelEntry;
using feed::FeedError;
using feed::sha256_hex;
using platform::FileHandle;
using platform::kFileBlockBytes;
namespace fixture = feed::fixture;

using rows::PrintTo;
using rows::row_name;

using test_support::TemporaryFolder;

constexpr std::string_view kInstallerContent = "installer bytes";

// Starts from the fixture's entry and overwrites size and digest together, so the entry matches
// `content` until a test changes one of them.
ChannelEntry entry_for(std::string_view content) {
  ChannelEntry entry = fixture::checked_entry();
  entry.size = content.size();
  entry.artifact_sha256 = sha256_hex(content);
  return entry;
}

// Reads with pread from offset 0, so the descriptor's own position neither matters nor moves. One
// call fetches at most 4096 bytes, enough for the short contents used here; a failed read gives an
// empty string.
std::string read_all(int fd) {
  std::string out(4096, '\0');
  const ssize_t got = ::pread(fd, out.data(), out.size(), 0);
  out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return out;
}

struct FileRow {
  std::string_view name;
  std::string content;  // written to the file
  ChannelEntry entry;
  int expected;  // a FeedError code, or -1 for verified
};

// Takes the entry by value and leaves its size alone, so a row can have the right length and still
// the wrong digest.
ChannelEntry with_digest(ChannelEntry entry, std::string digest) {
  entry.artifact_sha256 = std::move(digest);
  return entry;
}

// Three full blocks and 17 bytes more, so the length is not a multiple of the block size. Must
// stay above kFileRows, whose initializer copies it: globals in one source file are initialized
// from top to bottom.
const std::string kMultiBlock(3 * kFileBlockBytes + 17, 'x');

// The rows expect 10 for a wrong size and 11 for a wrong digest. OneByteTooLong has 16 bytes
// against an entry of 15 and its digest differs too, yet 10 is expected: the size decides first.
// OtherBytes keeps all 15 bytes' length, so only the digest can refuse it.
const FileRow kFileRows[] = {
    {"Matching", std::string(kInstallerContent), entry_for(kInstallerContent), -1},
    {"SpanningSeveralBlocks", kMultiBlock, entry_for(kMultiBlock), -1},
    {"EmptyReachesTheDigest", "", entry_for(""), -1},
    {"EmptyWithAnotherDigest", "", with_digest(entry_for(""), sha256_hex(kInstallerContent)), 11},
    {"OneByteTooLong", std::string(kInstallerContent) + "!", entry_for(kInstallerContent), 10},
    {"OneByteShort", std::string(kInstallerContent.substr(1)), entry_for(kInstallerContent), 10},
    {"OtherBytes", std::string(kInstallerContent.size(), '?'), entry_for(kInstallerContent), 11},
    // Entries hold lower case; anything else is refused, not repaired here.
    {"UpperCaseDigest", std::string(kInstallerContent),
     with_digest(entry_for(kInstallerContent), "A" + sha256_hex(kInstallerContent).substr(1)), 11},
};

class VerifyFile : public ::testing::TestWithParam<FileRow> {
 protected:
  // GoogleTest builds a new fixture for each row, so rows can all use the same file name.
  TemporaryFolder folder_;
};

TEST_P(VerifyFile, ChecksSizeThenDigest) {
  const FileRow& row = GetParam();
  const auto path = folder_.write("download.msi", row.content);
  const auto verdict = verify_file_digest(row.entry, path);
  EXPECT_EQ(verdict ? -1 : static_cast<int>(verdict.error()), row.expected);
}

// What the download computed over the same bytes gets the same verdict.
TEST_P(VerifyFile, TheDownloadsDigestGetsTheSameVerdict) {
  const FileRow& row = GetParam();
  const auto verdict = verify_download_digest(
      row.entry, DownloadDigest{.sha256 = sha256_hex(row.content), .size = row.content.size()});
  EXPECT_EQ(verdict ? -1 : static_cast<int>(verdict.error()), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, VerifyFile, ::testing::ValuesIn(kFileRows), row_name<FileRow>);

TEST(VerifyFileDigest, WhatCannotBeReadAsAFileIsUnreadable) {
  TemporaryFolder folder;
  // The entry expects zero bytes, so a pipe's zero length would not by itself be refused as a
  // wrong size.
  EXPECT_EQ(verify_file_digest(entry_for(""), folder.path()), std::unexpected(FeedError::DownloadUnreadable));
  EXPECT_EQ(verify_file_digest(entry_for(""), folder.path() / "missing"),
            std::unexpected(FeedError::DownloadUnreadable));
  const auto pipe = folder.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Nothing opens the pipe for writing, so a plain blocking open for reading would hang here
  // instead of returning an error.
  EXPECT_EQ(verify_file_digest(entry_for(""), pipe), std::unexpected(FeedError::DownloadUnreadable));
}

// Files of the kernel's own file systems give a length in their metadata
// that reading does not keep to: the same as a file that changes while it
// is read.
TEST(VerifyFileDigest, NoticesAFileThatChangesSizeWhileRead) {
  ChannelEntry grows = entry_for("");  // procfs files report no length but hold text
  // The reported length of 0 agrees with the entry, so the mismatch shows only once reading yields
  // bytes.
  EXPECT_EQ(verify_file_digest(grows, "/proc/self/status"), std::unexpected(FeedError::UnexpectedSize));

  const std::filesystem::path shrinks = "/sys/devices/system/cpu/online";
  struct stat metadata {};
  // Skipping ends the test here, after the growing case has already been checked.
  if (::stat(shrinks.c_str(), &metadata) != 0) GTEST_SKIP() << "no sysfs here";
  ChannelEntry entry = entry_for("");
  // Copying the size from the metadata lets the first comparison pass, leaving the early end of
  // the data to be noticed.
  entry.size = static_cast<std::uint64_t>(metadata.st_size);  // 4096, holding a few bytes
  EXPECT_EQ(verify_file_digest(entry, shrinks), std::unexpected(FeedError::UnexpectedSize));
}

TEST(VerifyFileDigest, TheOpenFileStaysTheCheckedOneWhenThePathIsReplaced) {
  TemporaryFolder folder;
  const auto path = folder.write("download.msi", kInstallerContent);
  auto file = open_verified_file(entry_for(kInstallerContent), path);
  ASSERT_TRUE(file.has_value());

  const auto swapped = folder.write("swapped.msi", "something else");
  // The rename points the path at another file, while the open descriptor keeps the old one alive.
  // The replacement holds 14 bytes against the expected 15, hence a size error below rather than a
  // digest error.
  std::filesystem::rename(swapped, path);
  EXPECT_EQ(verify_file_digest(entry_for(kInstallerContent), path),
            std::unexpected(FeedError::UnexpectedSize));
  EXPECT_EQ(read_all(file->get()), kInstallerContent);
  EXPECT_TRUE(verify_file_digest(entry_for(kInstallerContent), file->get()).has_value());
}

TEST(VerifyFileDigest, DescriptorFormReadsFromTheStartAndKeepsTheOffset) {
  TemporaryFolder folder;
  const auto path = folder.write("download.msi", kInstallerContent);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileHandle handle(fd);
  // Hashing from this position would cover 10 of the 15 bytes and fail, so success proves the read
  // starts at 0.
  ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
  EXPECT_TRUE(verify_file_digest(entry_for(kInstallerContent), fd).has_value());
  // Seeking by 0 from the current position reports the offset without moving it.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 5);
  EXPECT_EQ(verify_file_digest(entry_for(kInstallerContent), -1),
            std::unexpected(FeedError::DownloadUnreadable));
}

}  // namespace
}  // namespace vakro::net
