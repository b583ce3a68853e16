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

TEST(MappedFontFile, HoldsTheFilesBytesUntilItGoes) {
  test_support::TemporaryFolder folder;
  const fs::path file = folder.write("font.ttc", std::string("ttcf\0\x01", 6) + std::string(70000, 'x'));
  auto mapped = map_font_file(file, 70006);
  ASSERT_TRUE(mapped.has_value()) << mapped.error().message();
  ASSERT_EQ(mapped->bytes().size(), 70006u);
  EXPECT_EQ(mapped->bytes()[5], 1);
  EXPECT_EQ(mapped->bytes().back(), 'x');
  MappedFile moved = std::move(*mapped);
  EXPECT_TRUE(mapped->bytes().empty());
  EXPECT_EQ(moved.bytes()[0], 't');
  const auto empty = map_font_file(folder.write("empty.ttf", ""), 10);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->bytes().empty());
}

TEST(MappedFontFile, RefusesWhatReadingRefuses) {
  test_support::TemporaryFolder folder;
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder.path() / "folder");
  struct Case {
    const char* name;
    fs::path path;
    std::error_code error;
  };
  const std::vector<Case> cases{
      {"OneByteOverTheCap", folder.write("big.ttf", std::string(11, 'a')),
       std::make_error_code(std::errc::file_too_large)},
      {"Missing", folder.path() / "missing.ttf", std::make_error_code(std::errc::no_such_file_or_directory)},
      {"Folder", folder.path() / "folder", std::make_error_code(std::errc::is_a_directory)},
      {"Fifo", fifo, not_ordinary_file()},  // refused at once, never waited on
  };
  for (const Case& c : cases) {
    const auto mapped = map_font_file(c.path, 10);
    ASSERT_FALSE(mapped.has_value()) << c.name;
    EXPECT_EQ(mapped.error(), c.error) << c.name << ": " << mapped.error().message();
  }
}

}  // namespace
}  // namespace vakro::platform
