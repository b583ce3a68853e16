/*
 * Checks that the files embedded in the test binary match their fixtures on disk and are found by
 * relative path.
 */
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "test_embedded.h"

namespace vakro {
namespace {

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(VAKRO_EMBED_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Embed, HoldsEveryFileByteForByte) {
  const auto files = test_embedded::files();
  ASSERT_EQ(files.size(), 3u);
  for (const EmbeddedFile& file : files) {
    EXPECT_EQ(as_text(file.bytes), read_fixture(std::string(file.name))) << file.name;
  }
  // The checks by index rely on the order of files(): the empty file first, then the one that
  // starts with a zero byte.
  EXPECT_EQ(files[1].name, "nested/bytes.bin");
  EXPECT_EQ(files[1].bytes[0], 0u);
  EXPECT_EQ(files[0].bytes.size(), 0u);
}

TEST(Embed, FindsByRelativePath) {
  const auto hello = test_embedded::find("hello.txt");
  ASSERT_TRUE(hello.has_value());
  EXPECT_EQ(as_text(*hello), "hello, embedded world\n");
  // A bare file name does not match an entry under nested/.
  EXPECT_FALSE(test_embedded::find("bytes.bin").has_value());
  EXPECT_FALSE(test_embedded::find("").has_value());
}

}  // namespace
}  // namespace vakro
