#pragma once
// Whole files as tests read them. A file a test expects that is missing or
// unreadable fails the test, naming the file and the calling line, rather
// than reading as an empty text that an expectation of "" would accept.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <source_location>
#include <string>

#include <gtest/gtest.h>

namespace vakro::test_support {

// The file's bytes, or none when it does not exist. For a file that may
// rightly be absent, and for waits on a file another process writes.
inline std::optional<std::string> read_file_if_present(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

// The file's bytes; a missing or unreadable file fails the test and gives "".
inline std::string read_file(const std::filesystem::path& path,
                             std::source_location where = std::source_location::current()) {
  std::optional<std::string> text = read_file_if_present(path);
  if (!text) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "cannot read " << path;
    return {};
  }
  return std::move(*text);
}

}  // namespace vakro::test_support
