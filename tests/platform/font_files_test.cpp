/*
 * Checks reading a font file whole into memory under a size cap. One test changes the file after
 * the read and compares the bytes kept; the other goes through paths that must be refused, each
 * with its own error, and ends with a file exactly at the cap.
 */
#include "platform/font_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/bounded_read.h"
#include "support/temporary_folder.h"

namespace vakro::platform {
namespace {

namespace fs = std::filesystem;

// The bytes are the process's own: the file cut short, replaced or removed
// afterwards leaves them as they were read.
TEST(FontFileRead, KeepsTheBytesReadWhateverBecomesOfTheFile) {
  test_support::TemporaryFolder folder;
  // The explicit length keeps the zero byte, at which a plain C string would end. Six bytes and
  // 70000 more make 70006, exactly the cap passed below.
  const std::string text = std::string("ttcf\0\x01", 6) + std::string(70000, 'x');
  const fs::path file = folder.write("font.ttc", text);
  auto read = read_font_file(file, 70006);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  ASSERT_EQ(read->size(), 70006u);
  // Removing the file alone would prove little, since a mapping of a removed file stays readable.
  // Cutting it to nothing first would take the pages from under a mapping.
  fs::resize_file(file, 0);
  fs::remove(file);
  EXPECT_EQ((*read)[5], 1);
  EXPECT_EQ(read->back(), 'x');
  EXPECT_EQ(std::string(read->begin(), read->end()), text);
  const auto empty = read_font_file(folder.write("empty.ttf", ""), 10);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(FontFileRead, RefusesWhatIsNoOrdinaryFileOrTooLarge) {
  test_support::TemporaryFolder folder;
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder.path() / "folder");
  struct Case {
    const char* name;
    fs::path path;
    std::error_code error;
  };
  // Each case is read with a cap of 10, so the 11 bytes of the first are one too many.
  const std::vector<Case> cases{
      {"OneByteOverTheCap", folder.write("big.ttf", std::string(11, 'a')),
       std::make_error_code(std::errc::file_too_large)},
      {"Missing", folder.path() / "missing.ttf", std::make_error_code(std::errc::no_such_file_or_directory)},
      {"Folder", folder.path() / "folder", std::make_error_code(std::errc::is_a_directory)},
      {"Fifo", fifo, not_ordinary_file()},  // refused at once, never waited on
  };
  for (const Case& c : cases) {
    const auto read = read_font_file(c.path, 10);
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name << ": " << read.error().message();
  }
  const auto exactly = read_font_file(folder.write("cap.ttf", std::string(10, 'a')), 10);
  ASSERT_TRUE(exactly.has_value()) << exactly.error().message();
  EXPECT_EQ(exactly->size(), 10u);
}

}  // namespace
}  // namespace vakro::platform
