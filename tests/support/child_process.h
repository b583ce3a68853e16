#pragma once
// Waits on what a child process does: a file it writes, a text it logs, its
// end. Children run beside the test, so each wait polls up to a limit.
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "support/read_file.h"

namespace vakro::test_support {

// The file's text once it exists and is not empty. A child that has not
// written it within `limit` fails the test, naming the file, and gives "".
inline std::string wait_for_file(const std::filesystem::path& path,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5),
                                 std::source_location where = std::source_location::current()) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (std::optional<std::string> text = read_file_if_present(path); text && !text->empty()) return *text;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << path << " was not written within " << limit.count() << " ms";
  return {};
}

// Whether the file holds `text` within `limit`; the caller's expectation
// says what the text means.
inline bool wait_for_text(const std::filesystem::path& path, std::string_view text,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (std::optional<std::string> held = read_file_if_present(path); held && held->contains(text))
      return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Whether the process has ended: there is no such process, or it is a
// zombie its parent has not reaped yet.
inline bool process_gone(pid_t pid) {
  const std::optional<std::string> stat = read_file_if_present("/proc/" + std::to_string(pid) + "/stat");
  return !stat || stat->empty() || stat->contains(") Z");
}

// Whether the process ends within `limit`.
inline bool wait_until_gone(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!process_gone(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Reaps the child `pid` once it has ended, within `limit`: its exit code,
// or 128 + the signal that ended it; `pid` becomes -1. None while it runs.
inline std::optional<int> reap_within(pid_t& pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid > 0) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

}  // namespace vakro::test_support
