/*
 * Takes log records from the process sink to standard error and the log file. ShellLogger turns a
 * record into a line, LogWriter echoes it when asked and hands a valid UTF-8 copy to LogState,
 * which buffers, writes or drops it under its lock. LogState asks LogFlusher for the disk flushes,
 * so that lock is taken before the flusher's. open_log_file settles the start-up buffer: it either
 * opens a fresh file after rotation or ends buffering. HeldRecords can stand in front of the
 * process sink to delay one thread's records.
 */
#include "shell/logging.h"

#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "base/unicode.h"
#include "platform/private_files.h"
#include "platform/real_directory.h"
#include "platform/thread_start.h"

namespace vakro::shell {
namespace {

// Valid text is copied as it is; other text is rebuilt one code point at a time, and the loop ends
// because next_code_point moves pos forward.
std::string valid_utf8(std::string_view bytes) {
  if (unicode::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();)
    unicode::append_utf8(out, unicode::next_code_point(bytes, pos));
  return out;
}

// Spaces and tabs are dropped wherever they stand and ASCII case is ignored, so " Warn" gives 2.
// Empty or unknown text gives no level, which the filter parser skips.
std::optional<int> parse_level(std::string_view text) {
  std::string lower;
  for (char c : text) {
    if (c != ' ' && c != '\t') lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (lower == "off") return 0;
  if (lower == "error") return 1;
  if (lower == "warn" || lower == "warning") return 2;
  if (lower == "info") return 3;
  if (lower == "debug") return 4;
  if (lower == "trace") return 5;
  return std::nullopt;
}

// Only text is folded to lower case, so word must already be lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

// due_ holds a single file, so requests that arrive before the thread picks it up merge into one
// flush.
void LogFlusher::request(std::shared_ptr<platform::LogFileHandle> file) {
  std::unique_lock lock(mutex_);
  due_ = std::move(file);
  // When the start throws, thread_ stays unjoinable: this request flushes inline below and the
  // next one tries to start the thread again.
  if (!thread_.joinable()) {
    try {
      thread_ = platform::start_thread({.name = "log-flush",
                                        .log_target = std::string(kLoggingTarget),
                                        .body = [this](std::stop_token stop) { run(stop); }});
    } catch (const std::system_error&) {
    }
  }
  if (thread_.joinable()) {
    changed_.notify_all();
    return;
  }
  // No thread to spare: the flush runs here.
  const std::shared_ptr<platform::LogFileHandle> here = std::exchange(due_, nullptr);
  // The sync may take long, so the mutex is released around it and other callers can get in.
  lock.unlock();
  (void)here->sync();
  lock.lock();
  ++flushes_;
  changed_.notify_all();
}

std::uint64_t LogFlusher::flushes() const {
  std::lock_guard guard(mutex_);
  return flushes_;
}

void LogFlusher::wait_idle() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !due_ && !flushing_; });
}

void LogFlusher::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // On a stop request the wait returns the predicate's value, so a flush already asked for still
    // runs before the thread ends.
    if (!changed_.wait(lock, stop, [&] { return due_ != nullptr; })) return;
    std::shared_ptr<platform::LogFileHandle> file = std::exchange(due_, nullptr);
    flushing_ = true;
    lock.unlock();
    (void)file->sync();  // a failing flush is ignored
    // This may be the last owner once LogState has let go of the file, so the handle is released
    // before the lock is taken again.
    file.reset();
    lock.lock();
    flushing_ = false;
    ++flushes_;
    changed_.notify_all();
  }
}

LogState::LogState(std::uint64_t cap, MonotonicNow now) : cap_(cap), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::chrono::steady_clock::now(); };
}

// The buffer keeps the earliest records: once it is full, new ones are only counted for the line
// open_with writes.
void LogState::accept(std::string text) {
  std::lock_guard guard(lock_);
  if (file_ || file_off_) {
    write_record(text);
  } else if (pending_.size() >= kMaxPendingRecords) {
    // The count stays at its maximum, since wrapping to 0 would suppress the dropped-lines record.
    if (dropped_ != UINT64_MAX) ++dropped_;
  } else {
    pending_.push_back(std::move(text));
  }
}

void LogState::end_buffering() {
  std::lock_guard guard(lock_);
  pending_.clear();
  dropped_ = 0;
  file_off_ = true;
}

// The lock is held throughout, so a record from another thread can't reach the file ahead of the
// buffered ones.
void LogState::open_with(platform::LogFileHandle file) {
  std::lock_guard guard(lock_);
  file_ = std::make_shared<platform::LogFileHandle>(std::move(file));
  for (const std::string& text : pending_) write_record(text);
  pending_.clear();
  if (dropped_ != 0) {
    write_record(fmt::format("{} earlier log lines were dropped before the log file was opened\n", dropped_));
    dropped_ = 0;
  }
}

std::size_t LogState::pending_count() const {
  std::lock_guard guard(lock_);
  return pending_.size();
}

bool LogState::file_off() const {
  std::lock_guard guard(lock_);
  return file_off_;
}

void LogState::write_record(std::string_view text) {
  if (file_off_ || !file_) return;
  // The sum saturates instead of wrapping below the cap. With a cap of 100 and 90 bytes written, a
  // 10-byte record still fits; an 11-byte one is replaced by the cap line, which itself isn't
  // counted.
  const std::uint64_t total = text.size() > UINT64_MAX - written_ ? UINT64_MAX : written_ + text.size();
  std::string cap_line;
  if (total > cap_) {
    file_off_ = true;
    cap_line = fmt::format("log file reached {} bytes; later records go to standard error only\n", cap_);
    text = cap_line;
  } else {
    written_ = total;
  }
  // A true result is an error: file writing then ends for good, and later records are dropped by
  // the check at the top.
  if (file_->write_all(text)) {
    file_.reset();
    file_off_ = true;
    return;
  }
  const auto now = now_();
  // The first write asks for a flush, later ones only when a second has passed since the last
  // request: writes at 0.0, 0.4 and 1.1 s ask at 0.0 and 1.1.
  if (!last_flush_ || now - *last_flush_ >= std::chrono::seconds(1)) {
    flusher_.request(file_);
    last_flush_ = now;
  }
  // Reached with file_off_ set only after the cap line. A flush under way keeps its own reference
  // to the file.
  if (file_off_) file_.reset();
}

void LogWriter::write(std::string_view bytes) {
  if (echo_) platform::write_standard_error(bytes);
  state_->accept(valid_utf8(bytes));
}

// "warn,va_=info" gives fallback 2 and one entry, va_ with 3. Without a bare level the fallback
// stays 0, so targets that match no prefix log nothing.
LogFilter LogFilter::parse(std::string_view text) {
  LogFilter filter;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view entry = text.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (auto level = parse_level(entry)) filter.fallback_ = *level;
      continue;
    }
    std::string_view prefix = entry.substr(0, equals);
    while (!prefix.empty() && (prefix.front() == ' ' || prefix.front() == '\t')) prefix.remove_prefix(1);
    while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) prefix.remove_suffix(1);
    const auto level = parse_level(entry.substr(equals + 1));
    if (!level || prefix.empty()) continue;
    // A repeated prefix replaces the earlier entry, so the last one written counts.
    std::erase_if(filter.entries_, [&](const Entry& e) { return e.prefix == prefix; });
    filter.entries_.push_back(Entry{std::string(prefix), *level});
  }
  return filter;
}

LogFilter LogFilter::standard() {
  return parse("warn,brusvorn_launcher=info,vezuzorari=info,va_=info,VakroLauncher=info");
}

// With the standard filter an info record (3) of target "va_x" passes through its prefix, while
// one of target "other" meets the fallback 2 and is refused.
bool LogFilter::allows(log::Level level, std::string_view target) const {
  int allowed = fallback_;
  std::size_t longest = 0;
  for (const Entry& entry : entries_) {
    if (target.starts_with(entry.prefix) && entry.prefix.size() >= longest) {
      longest = entry.prefix.size();
      allowed = entry.level;
    }
  }
  return static_cast<int>(level) <= allowed;
}

LogFilter filter_from_environment(const std::function<std::optional<std::string>(std::string_view)>& env) {
  // The style variable is read as the facility reads it; lines never carry colour.
  (void)env(kLogStyleVariable);
  // A variable that is set replaces the standard filter entirely, even when none of its entries
  // parse.
  if (auto text = env(kLogFilterVariable)) return LogFilter::parse(*text);
  return LogFilter::standard();
}

// "brusvorn_launcher_ui" becomes "vezuzorari::ui" and "brusvorn_launcher::ui" becomes
// "vezuzorari::ui" too. Elsewhere each "brusvorn", in whatever case, is replaced in place.
std::string log_target_label(std::string_view target) {
  constexpr std::string_view kOld = "brusvorn_launcher";
  if (target.starts_with(kOld)) {
    std::string_view rest = target.substr(kOld.size());
    if (rest.starts_with('_')) return "vezuzorari::" + std::string(rest.substr(1));
    return "vezuzorari" + std::string(rest);
  }
  std::string out;
  bool changed = false;
  for (std::size_t i = 0; i < target.size();) {
    if (starts_with_ignoring_case(target.substr(i), "brusvorn")) {
      out += "vezuzorari";
      i += 8;
      changed = true;
    } else {
      out.push_back(target[i++]);
    }
  }
  return changed ? out : std::string(target);
}

std::string format_log_line(std::chrono::system_clock::time_point time, log::Level level,
                            std::string_view target, std::string_view message) {
  using namespace std::chrono;
  // Rounding down rather than towards zero keeps the time of day non-negative for times before
  // 1970 as well.
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss clock(seconds - day);
  return fmt::format("[{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z {:<5} {}] {}\n", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     log::level_name(level), log_target_label(target), message);
}

HeldRecords::HeldRecords(std::shared_ptr<log::Sink> next, std::thread::id held)
    : next_(std::move(next)), held_(held) {}

HeldRecords::~HeldRecords() {
  release();
}

std::shared_ptr<HeldRecords> HeldRecords::install() {
  auto hold = std::make_shared<HeldRecords>(log::current_sink(), std::this_thread::get_id());
  log::set_sink(hold);
  return hold;
}

// Other threads' records pass straight through without the mutex; only the held thread's records
// can wait.
void HeldRecords::write(const log::Record& record) {
  if (std::this_thread::get_id() == held_) {
    std::unique_lock lock(mutex_);
    if (!released_ && record.level != log::Level::Error) {
      waiting_.push_back(record);
      return;
    }
    lock.unlock();
    // If another thread is releasing just now, this call blocks until the held records are out, so
    // the current record can't overtake them.
    release();
  }
  next_->write(record);
}

void HeldRecords::release() {
  std::lock_guard guard(mutex_);
  if (released_) return;
  released_ = true;
  for (const log::Record& record : waiting_) next_->write(record);
  waiting_.clear();
  // The sink is put back only if this object is still the installed one; a sink set later stays in
  // place.
  if (log::current_sink().get() == this) log::set_sink(next_);
}

void ShellLogger::write(const log::Record& record) {
  writer_.write(
      format_log_line(std::chrono::system_clock::now(), record.level, record.target, record.message));
}

std::filesystem::path log_file_name(const std::filesystem::path& folder, unsigned index) {
  if (index == 0) return folder / "vezuzorari.log";
  return folder / fmt::format("vezuzorari.{}.log", index);
}

void open_log_file(LogState& state, const std::expected<store::UserDirs, std::string>& dirs,
                   std::string_view version_line) {
  if (!dirs) {
    state.end_buffering();
    log::warn(kShellTarget, "no log file: {}", dirs.error());
    return;
  }
  const std::filesystem::path folder = store::logs_dir(*dirs);
  auto fail = [&](const std::error_code& error) {
    state.end_buffering();
    log::warn(kShellTarget, "no log file: {}", fmt::format("{}: {}", folder.string(), error.message()));
  };
  // A logs folder that is a link or another user's is not written through.
  if (auto made = platform::ensure_real_directory(folder, platform::FolderNaming::ByPath); !made) {
    state.end_buffering();
    log::warn(kShellTarget, "no log file: {}", made.error());
    return;
  }
  // The import runs before the rotation, so an imported current log moves on to number 1. The
  // marker is created last: an import that fails halfway is tried again at the next start.
  if (!platform::metadata_readable(folder / kImportMarker)) {
    for (unsigned index = 0; index < 3; ++index) {
      const std::string old_name =
          index == 0 ? "brusvorn-launcher.log" : fmt::format("brusvorn-launcher.{}.log", index);
      auto copied = platform::import_file_once(folder / old_name, log_file_name(folder, index));
      if (!copied) return fail(copied.error());
    }
    if (auto error = platform::create_file_once(folder / kImportMarker,
                                                "Previous log names imported; originals retained.\n")) {
      return fail(error);
    }
  }
  // The older file moves first; the other order would put the newest log on the name of number 1
  // before that one was moved away.
  if (auto error = platform::rename_if_present(log_file_name(folder, 1), log_file_name(folder, 2))) {
    return fail(error);
  }
  if (auto error = platform::rename_if_present(log_file_name(folder, 0), log_file_name(folder, 1))) {
    return fail(error);
  }
  const std::filesystem::path path = log_file_name(folder, 0);
  auto file = platform::create_log_file(path);
  if (!file) return fail(file.error());
  state.open_with(std::move(*file));
  log::info(kShellTarget, "{}, log file {}", version_line, path.string());
}

void report_fault(std::string_view description) {
  platform::report_internal_error(kLoggingTarget, description);
}

void install_fault_hook() {
  // The description is taken inside the handler, where the exception that ended the process is
  // still the current one.
  std::set_terminate([] {
    report_fault(platform::describe_current_exception());
    std::abort();
  });
}

bool start_detached_thread(std::string name, std::move_only_function<void()> body) {
  try {
    // name is copied, not moved, because the warning below still needs it.
    platform::start_thread({.name = name,
                            .log_target = std::string(kLoggingTarget),
                            .body = [body = std::move(body)](std::stop_token) mutable { body(); }})
        .detach();
    return true;
  } catch (const std::system_error& failure) {
    log::warn(kShellTarget, "could not start the {} thread: {}", name, failure.what());
    return false;
  }
}

}  // namespace vakro::shell
