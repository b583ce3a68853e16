/*
 * Turns a caught signal into a byte in a pipe, and that byte into a call on an ordinary thread.
 * The handler finds the pipe through pipe_writer, which also marks that a watch exists. start()
 * claims that slot, starts the reader thread and only then installs the handlers; the destructor
 * first puts the old handling back, then closes the writing end and joins the reader.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "platform/thread_start.h"

namespace vakro::platform {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> pipe_writer{-1};
// Filled by start() in the order of kSignals; the destructor restores by the same index.
std::array<struct sigaction, kSignals.size()> handling_before{};

// Async-signal-safe: one write, errno as it was.
void on_signal(int signal) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (const int fd = pipe_writer.load(); fd >= 0) (void)!::write(fd, &number, 1);
  errno = saved;
}

}  // namespace

std::expected<std::unique_ptr<TerminationSignals>, std::string> TerminationSignals::start(
    Request on_request) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(fmt::format("no pipe: {}", std::strerror(errno)));
  FileHandle reader(fds[0]);
  FileHandle writer(fds[1]);
  // A flood of signals never blocks the thread it lands on.
  (void)::fcntl(writer.get(), F_SETFL, O_NONBLOCK);
  int none = -1;
  // Only -1 is replaced, so a second watch fails here, before it has an object whose destructor
  // would clear the first one's descriptor.
  if (!pipe_writer.compare_exchange_strong(none, writer.get()))
    return std::unexpected(std::string("the signals are watched already"));
  std::unique_ptr<TerminationSignals> watch(new TerminationSignals());
  watch->writer_ = std::move(writer);
  try {
    watch->reader_ = start_thread(
        {.name = "end-signals",
         .log_target = "VakroLauncher::signals",
         .body = [reader = std::move(reader), on_request = std::move(on_request)](std::stop_token) {
           for (;;) {
             unsigned char number = 0;
             const ssize_t got = ::read(reader.get(), &number, 1);
             if (got < 0 && errno == EINTR) continue;
             if (got <= 0) return;  // the watch ended
             on_request(number);
           }
         }});
  } catch (const std::system_error& failure) {
    return std::unexpected(fmt::format("no thread: {}", failure.what()));
  }
  struct sigaction handling {};
  handling.sa_handler = on_signal;
  ::sigemptyset(&handling.sa_mask);
  handling.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &handling, &handling_before[i]);
  watch->handling_ = true;
  return watch;
}

TerminationSignals::~TerminationSignals() {
  if (handling_) {
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &handling_before[i], nullptr);
  }
  // Cleared before the close, so the slot never names a closed descriptor.
  pipe_writer.store(-1);
  // The reader sees the pipe's end.
  writer_ = FileHandle();
  // Not joinable when start_thread threw in start().
  if (reader_.joinable()) reader_.join();
}

std::string signal_name(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return fmt::format("signal {}", signal);
  }
}

}  // namespace vakro::platform
