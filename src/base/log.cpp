/*
 * Routes log records to one process-wide sink that can be replaced at run time, and provides the
 * standard-error default and a capturing sink. The mutex guards only the slot holding the sink;
 * the sink itself is called outside that lock and has to cope with several threads.
 */
#include "base/log.h"

#include <cstdio>

namespace vakro::log {
namespace {

class StderrSink final : public Sink {
 public:
  // Levels grow with verbosity, so this passes Error (1) and Warn (2).
  bool enabled(Level level, std::string_view) const override { return level <= Level::Warn; }
  void write(const Record& record) override {
    // The line is built whole and written in one call, so records from different threads do not
    // mix within it.
    const std::string line =
        fmt::format("[{} {}] {}\n", level_name(record.level), record.target, record.message);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

std::mutex& sink_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<Sink>& sink_slot() {
  static std::shared_ptr<Sink> sink = std::make_shared<StderrSink>();
  return sink;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "?";
}

std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink) {
  if (!sink) sink = std::make_shared<StderrSink>();
  std::lock_guard lock(sink_mutex());
  return std::exchange(sink_slot(), std::move(sink));
}

// Returns a shared copy, so a sink replaced meanwhile stays alive until the call on it ends.
std::shared_ptr<Sink> current_sink() {
  std::lock_guard lock(sink_mutex());
  return sink_slot();
}

bool enabled(Level level, std::string_view target) {
  return current_sink()->enabled(level, target);
}

void write(Level level, std::string_view target, std::string message) {
  current_sink()->write(Record{level, std::string(target), std::move(message)});
}

// Shared with the process sink, so a record written by another thread while
// the capture ends still lands in live memory.
class Capture::Store final : public Sink {
 public:
  bool enabled(Level, std::string_view) const override { return true; }
  void write(const Record& record) override {
    std::lock_guard lock(mutex);
    records.push_back(record);
  }
  mutable std::mutex mutex;
  std::vector<Record> records;
};

// store_ is declared before previous_, so it exists when set_sink installs it.
Capture::Capture() : store_(std::make_shared<Store>()), previous_(set_sink(store_)) {}

Capture::~Capture() {
  // Overlapping captures must end in reverse order of creation; otherwise the later one reinstalls
  // the store of one already gone.
  set_sink(previous_);
}

std::vector<Record> Capture::records() const {
  std::lock_guard lock(store_->mutex);
  return store_->records;
}

bool Capture::contains(Level level, std::string_view target, std::string_view text) const {
  std::lock_guard lock(store_->mutex);
  for (const Record& record : store_->records) {
    if (record.level == level && record.target == target && record.message.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace vakro::log
