#pragma once
// The process logger behind the vakro::log facade: one line per record to
// standard error and to "vezuzorari.log" in the logs folder. Records written
// before the file opens wait in memory (at most 512); the file starts afresh
// at every start with two numbered predecessors, stops at 16 MiB and is
// flushed to disk at most once a second, on a thread of its own so that no
// record waits for the disk. Any thread may log.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/log.h"
#include "platform/log_files.h"
#include "store/user_dirs.h"

namespace vakro::shell {

inline constexpr std::string_view kShellTarget = "VakroLauncher";
inline constexpr std::string_view kLoggingTarget = "VakroLauncher::logging";
inline constexpr std::uint64_t kLogCap = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxPendingRecords = 512;
inline constexpr std::string_view kLogFilterVariable = "BRUSVORN_LAUNCHER_LOG";
inline constexpr std::string_view kLogStyleVariable = "BRUSVORN_LAUNCHER_LOG_STYLE";
inline constexpr std::string_view kImportMarker = ".vezuzorari-log-migration";

// Flushes the log file to disk on its own thread ("log-flush"): the first
// request starts it, and requests while a flush runs make one more.
class LogFlusher {
 public:
  LogFlusher() = default;
  LogFlusher(const LogFlusher&) = delete;
  LogFlusher& operator=(const LogFlusher&) = delete;
  // Any thread. Without a thread to spare, the flush runs here.
  void request(std::shared_ptr<platform::LogFileHandle> file);
  // Flushes done since the start; tests wait on it.
  [[nodiscard]] std::uint64_t flushes() const;
  // Waits until no flush is asked for or running; for tests.
  void wait_idle() const;

 private:
  void run(std::stop_token stop);

  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::shared_ptr<platform::LogFileHandle> due_;  // the file of the flush asked for
  bool flushing_ = false;
  std::uint64_t flushes_ = 0;
  std::jthread thread_;  // last: stopped and joined first
};

class LogState {
 public:
  using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;
  explicit LogState(std::uint64_t cap = kLogCap, MonotonicNow now = {});

  // One record's text: into the file when it is open (or dropped when file
  // writing is over), else into the start-up buffer.
  void accept(std::string text);
  // Drops the buffer; from then on records reach standard error only.
  void end_buffering();
  // Installs the file and writes the buffered records into it, then the
  // dropped-lines line when some did not fit.
  void open_with(platform::LogFileHandle file);

  // For tests.
  [[nodiscard]] std::size_t pending_count() const;
  [[nodiscard]] bool file_off() const;
  [[nodiscard]] const LogFlusher& flusher() const { return flusher_; }

 private:
  void write_record(std::string_view text);  // lock held

  mutable std::mutex lock_;
  // Shared with a flush under way, which may outlast the file's use here.
  std::shared_ptr<platform::LogFileHandle> file_;
  std::deque<std::string> pending_;
  std::optional<std::chrono::steady_clock::time_point> last_flush_;
  std::uint64_t dropped_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t cap_;
  bool file_off_ = false;
  MonotonicNow now_;
  LogFlusher flusher_;  // last: joined before the file goes
};

class LogWriter {
 public:
  LogWriter(std::shared_ptr<LogState> state, bool echo_stderr)
      : state_(std::move(state)), echo_(echo_stderr) {}
  // One formatted record; never fails.
  void write(std::string_view bytes);
  void flush() {}

 private:
  std::shared_ptr<LogState> state_;
  bool echo_;
};

// Comma-separated entries, each a level ("off", "error", "warn", "info",
// "debug", "trace") for every target or "prefix=level" for the targets that
// begin with that prefix; the longest matching prefix wins, entries that do
// not parse are ignored.
class LogFilter {
 public:
  [[nodiscard]] static LogFilter parse(std::string_view text);
  // Warnings everywhere, information from the launcher's own targets.
  [[nodiscard]] static LogFilter standard();
  [[nodiscard]] bool allows(log::Level level, std::string_view target) const;

 private:
  struct Entry {
    std::string prefix;
    int level = 0;  // 0: off, else a log::Level
  };
  int fallback_ = 0;
  std::vector<Entry> entries_;
};

// The filter from BRUSVORN_LAUNCHER_LOG, else the standard one.
[[nodiscard]] LogFilter filter_from_environment(
    const std::function<std::optional<std::string>(std::string_view)>& env);

[[nodiscard]] std::string log_target_label(std::string_view target);
// "[2026-12-14T23:21:06Z INFO  VakroLauncher] text\n"
[[nodiscard]] std::string format_log_line(std::chrono::system_clock::time_point time, log::Level level,
                                          std::string_view target, std::string_view message);

// While it lives, the records one thread writes wait, and are written in
// their order when it is released, after those other threads wrote
// meanwhile: the window opens beside the build of the backend and the
// window state, and its records still follow theirs, as they did when one
// came after the other. An error record of that thread releases it at once
// (nothing held is lost to the end that may follow). It wraps the sink in
// place and puts it back when released or destroyed.
class HeldRecords final : public log::Sink {
 public:
  HeldRecords(std::shared_ptr<log::Sink> next, std::thread::id held);
  ~HeldRecords() override;
  HeldRecords(const HeldRecords&) = delete;
  HeldRecords& operator=(const HeldRecords&) = delete;
  // A hold of the calling thread's records around the process sink, in place until released.
  [[nodiscard]] static std::shared_ptr<HeldRecords> install();

  bool enabled(log::Level level, std::string_view target) const override {
    return next_->enabled(level, target);
  }
  void write(const log::Record& record) override;
  // Writes what was held and puts the sink it wrapped back. Any thread; once.
  void release();

 private:
  std::shared_ptr<log::Sink> next_;
  std::thread::id held_;
  std::mutex mutex_;
  std::vector<log::Record> waiting_;
  bool released_ = false;
};

// The sink installed as the process logger.
class ShellLogger final : public log::Sink {
 public:
  ShellLogger(LogFilter filter, LogWriter writer) : filter_(std::move(filter)), writer_(std::move(writer)) {}
  bool enabled(log::Level level, std::string_view target) const override {
    return filter_.allows(level, target);
  }
  void write(const log::Record& record) override;

 private:
  LogFilter filter_;
  LogWriter writer_;
};

[[nodiscard]] std::filesystem::path log_file_name(const std::filesystem::path& folder, unsigned index);

// Imports the old names once, rotates, creates the file and writes the
// buffered records, then the "{version line}, log file {path}" record; on
// failure ends buffering and warns "no log file: {}".
void open_log_file(LogState& state, const std::expected<store::UserDirs, std::string>& dirs,
                   std::string_view version_line);

// "internal error: {description}" as an error record of the logging
// target, or on standard error after "vezuzorari: " when that is filtered.
void report_fault(std::string_view description);
// The process's terminate handler: reports the exception in flight (or the
// bare termination) and aborts.
void install_fault_hook();
// Starts `body` on a thread of its own named `name` that nothing joins (the
// watchdogs, the notices, the language probe), through the one start
// wrapper: an exception that escapes it is reported and ends only that
// thread. False, with the failure logged, when no thread can be started.
bool start_detached_thread(std::string name, std::move_only_function<void()> body);

}  // namespace vakro::shell
