/*
 * Checks that a digest computed while a file is still being written equals the digest of the
 * finished contents. Each test hands over a path and the size present so far and reports growth
 * through advance; finish then gives the result, except where the object simply goes out of scope.
 */
#include "net/trailing_digest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "feed/digest.h"
#include "platform/system_fakes.h"

namespace vakro::net {
namespace {

using platform::testing::TemporaryFolder;

TEST(TrailingDigest, HashesWhatIsWrittenWhileItIsWritten) {
  const TemporaryFolder folder;
  const std::filesystem::path path = folder.path() / "file";
  std::string content = "kept part|";
  std::ofstream(path, std::ios::binary) << content;

  TrailingDigest digest(path, content.size());
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (int piece = 0; piece < 200; ++piece) {
      const std::string bytes(1000 + piece, static_cast<char>('a' + piece % 26));
      out << bytes << std::flush;
      content += bytes;
      // The flush has already handed the piece to the file, so the size reported never runs ahead
      // of what a reader can find there.
      digest.advance(content.size());
    }
  }
  EXPECT_EQ(digest.finish(content.size()), feed::sha256_hex(content));
}

TEST(TrailingDigest, AFileThatCannotBeReadHasNoDigest) {
  const TemporaryFolder folder;
  TrailingDigest digest(folder.path() / "missing", 0);
  digest.advance(10);
  EXPECT_EQ(digest.finish(10), std::nullopt);
}

TEST(TrailingDigest, AnAbandonedDigestStopsItsThread) {
  const TemporaryFolder folder;
  std::ofstream(folder.path() / "file", std::ios::binary) << "abc";
  TrailingDigest digest(folder.path() / "file", 3);
  digest.advance(3);
}

}  // namespace
}  // namespace vakro::net
