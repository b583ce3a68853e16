/*
 * Checks that a Capture replaces the current log sink for its own scope, records levels that the
 * default sink drops, and puts the earlier sink back when destroyed.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"

namespace vakro::log {
namespace {

TEST(Log, CaptureSeesEveryLevelAndRestoresTheSink) {
  const auto before = current_sink();
  EXPECT_FALSE(enabled(Level::Info, "t"));  // the standard-error sink keeps warnings and errors only
  EXPECT_TRUE(enabled(Level::Warn, "t"));
  {
    Capture capture;
    info("va_channel", "fetched {} of {}", 3, "index.json");
    debug("va_channel", "quiet");
    error("brusvorn_launcher_native::install", "failed: {}", "disk full");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, Level::Info);
    EXPECT_EQ(records[0].target, "va_channel");
    EXPECT_EQ(records[0].message, "fetched 3 of index.json");
    // The text need only be part of the message, here "failed: disk full", but the level must
    // match.
    EXPECT_TRUE(capture.contains(Level::Error, "brusvorn_launcher_native::install", "disk full"));
    EXPECT_FALSE(capture.contains(Level::Warn, "brusvorn_launcher_native::install", "disk full"));
  }
  EXPECT_EQ(current_sink(), before);
}

TEST(Log, RecordsFromManyThreadsAllArrive) {
  Capture capture;
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) warn("worker", "{}:{}", t, i);
    });
  }
  // Destroying a jthread joins it, so all 8 * 100 warnings have been issued before the records are
  // counted.
  threads.clear();
  EXPECT_EQ(capture.records().size(), 800u);
}

}  // namespace
}  // namespace vakro::log
