/*
 * Checks that a writer which appends a download to a partial file also yields the SHA-256 of the
 * whole file, reading back from disk only what it has not hashed itself. The fixture's helper runs
 * one attempt: open the file, begin at an offset, hash and write each piece, then end. Tests then
 * compare the file, the digest and the count of bytes read back, across resumed attempts, a
 * shortened file, a failed write and a missing file.
 */
#include "net/hashing_writer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "feed/digest.h"
#include "platform/system_fakes.h"
#include "support/read_file.h"

namespace vakro::net {
namespace {
using platform::PartialFile;
using platform::testing::TemporaryFolder;
using test_support::read_file;

// Views the text without copying it, so the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Pieces of uneven sizes.
std::string pieces_content(int pieces) {
  std::string content;
  // Sizes run from 1000 up to 4999 and wrap: piece 1 has 1097 bytes, piece 41 has 4977, piece 42
  // falls back to 1074. The changing letter makes lost or swapped pieces visible.
  for (int piece = 0; piece < pieces; ++piece)
    content += std::string(1000 + piece * 97 % 4000, static_cast<char>('a' + piece % 26));
  return content;
}

class HashingWriterTest : public ::testing::Test {
 protected:
  // Appends `content` in pieces of its own sizes, as one attempt.
  std::error_code append_attempt(HashingWriter& writer, std::string_view content, std::uint64_t offset) {
    auto file = PartialFile::open_for_append(path);
    if (!file) return file.error();
    writer.begin_attempt(*file, offset);
    for (std::size_t at = 0; at < content.size();) {
      // The size depends on the position, giving 1000, 2000, 4000, 8000 and 16000 bytes at first,
      // so these pieces do not line up with those of pieces_content.
      const std::size_t size = std::min<std::size_t>(content.size() - at, 1000 + at % 16'384);
      writer.hash(bytes_of(content.substr(at, size)));
      // The attempt is ended after a failure too, but the write's own error is the one returned.
      if (const std::error_code error = writer.write(bytes_of(content.substr(at, size)))) {
        (void)writer.end_attempt();
        return error;
      }
      at += size;
    }
    return writer.end_attempt();
  }

  const TemporaryFolder folder;
  // Initialized from `folder`, so it must be declared after it.
  const std::filesystem::path path = folder.path() / "file.part";
};

TEST_F(HashingWriterTest, WritesAndHashesWhatItIsGivenAndReadsBackOnlyTheKeptPart) {
  const std::string kept = "kept part|";
  std::ofstream(path, std::ios::binary) << kept;
  const std::string added = pieces_content(1200);  // about 3.5 MB
  HashingWriter writer(path);

  ASSERT_FALSE(append_attempt(writer, added, kept.size()));

  EXPECT_EQ(read_file(path), kept + added);
  EXPECT_EQ(writer.digest(kept.size() + added.size()), feed::sha256_hex(kept + added));
  // Just the 10 bytes already in the file are read back; the added ones were hashed on the way.
  EXPECT_EQ(writer.bytes_read_back(), kept.size());
}

// Attempts that go on where the last stopped share one digest; a smaller
// offset (the file emptied or cut) starts it over. The attempts are long
// enough to be sent to the disk on the way.
TEST_F(HashingWriterTest, AttemptsGoOnWithoutReadingBackAndAShorterFileStartsOver) {
  std::ofstream(path, std::ios::binary).flush();
  const std::string content = pieces_content(16'000);  // about 48 MB
  HashingWriter writer(path);
  std::uint64_t offset = 0;
  // Attempts start at 0, a tenth and a fifth of the content, each where the last one stopped.
  for (const std::size_t cut : {content.size() / 10, content.size() / 5, content.size()}) {
    ASSERT_FALSE(append_attempt(writer, std::string_view(content).substr(offset, cut - offset), offset));
    offset = cut;
  }
  // Comparing inside EXPECT_TRUE keeps a failure from printing both 48 MB strings.
  EXPECT_TRUE(read_file(path) == content);
  EXPECT_EQ(writer.digest(content.size()), feed::sha256_hex(content));
  EXPECT_EQ(writer.bytes_read_back(), 0u);

  std::filesystem::resize_file(path, 100);
  EXPECT_EQ(writer.digest(100), feed::sha256_hex(content.substr(0, 100)));
  // The running digest covers far more than 100 bytes and cannot be wound back, so the shortened
  // file is read again and the count rises from 0 to 100.
  EXPECT_EQ(writer.bytes_read_back(), 100u);
}

TEST_F(HashingWriterTest, AFailedWriteIsReportedAndGivesNoDigest) {
  std::ofstream(path, std::ios::binary) << "abc";
  auto read_only = PartialFile::open_for_reading(path);
  ASSERT_TRUE(read_only);
  HashingWriter writer(path);
  // Writing to a descriptor opened for reading fails with EBADF, which provokes the error without
  // a full disk. The offset 3 is the length of "abc".
  writer.begin_attempt(*read_only, 3);
  const std::string content = pieces_content(1200);
  const std::error_code seen = writer.write(bytes_of(std::string_view(content).substr(0, 16'384)));
  // Nothing more is written after the failure.
  EXPECT_EQ(writer.write(bytes_of(std::string_view(content).substr(16'384, 16'384))), seen);
  const std::error_code ended = writer.end_attempt();

  EXPECT_EQ(seen, std::errc::bad_file_descriptor);
  EXPECT_EQ(ended, seen);
  EXPECT_EQ(writer.digest(3 + content.size()), std::nullopt);
  EXPECT_EQ(read_file(path), "abc");
}

TEST_F(HashingWriterTest, AFileThatCannotBeReadHasNoDigest) {
  HashingWriter writer(folder.path() / "missing");
  EXPECT_EQ(writer.digest(10), std::nullopt);
}

}  // namespace
}  // namespace vakro::net
