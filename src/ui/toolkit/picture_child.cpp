/*
 * Decodes a picture in a separate process, so that its limits and crashes stay outside this one.
 * The picture goes in as a memory file on standard input, the limits as arguments, and the answer
 * comes back through a pipe into the reply reader. A caller starts the child, calls read() when
 * the output is readable until it returns true, may give up in between, and then calls finish(),
 * which reaps the child and turns its answer or its exit code into the result. decode_in_child
 * runs that whole sequence against a deadline.
 */
#include "ui/toolkit/picture_child.h"

#include <signal.h>

#include <array>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/memory_file.h"
#include "platform/process_wait.h"
#include "platform/readiness.h"

namespace vakro::ui {
namespace {

namespace fs = std::filesystem;

bool runnable(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::is_regular_file(status) &&
         (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

std::string number(double value) {
  return fmt::format("{}", value);
}

}  // namespace

// The search runs once, at the first call, and its result holds for the life of the process.
const fs::path& picture_decoder_program() {
  // An installed launcher carries it beside itself; the build's programs
  // (the launcher, its demo copy, tests and benchmarks) find the build's.
  static const fs::path program = [] {
    if (const std::optional<fs::path> own = platform::executable_path()) {
      fs::path beside = own->parent_path() / kPictureDecoderName;
      if (runnable(beside)) return beside;
    }
    return fs::path(VAKRO_PICTURE_DECODER);
  }();
  return program;
}

// The output is taken from the member process_, as the parameter has been moved from by then.
PictureChild::PictureChild(platform::ChildProcess process, const ImageLimits& limits,
                           std::optional<Vec2> size)
    : process_(std::move(process)),
      output_(process_.take_output()),
      reader_(picture_bound(limits, size)),
      processor_seconds_(limits.max_processor_seconds) {}

PictureChild::~PictureChild() {
  // With no child, or one finish() has already waited for, there is nothing to stop. Otherwise the
  // child is ended and reaped here, so an abandoned decode leaves no process behind.
  if (process_.id() <= 0 || reaped_) return;
  (void)process_.terminate();
  (void)process_.wait();
}

std::expected<PictureChild, std::string> PictureChild::start(std::span<const std::uint8_t> bytes,
                                                             PictureKind kind, const ImageLimits& limits,
                                                             std::optional<Vec2> size) {
  // The command holds only the raw handle of this file, so it must stay open until start_process
  // has returned.
  auto input = platform::memory_file("vakro-picture", bytes);
  if (!input)
    return std::unexpected(fmt::format("the picture could not be handed on: {}", input.error().message()));
  platform::Command command{
      .program = picture_decoder_program().string(),
      .arguments = {kind == PictureKind::Svg ? "--svg" : "--raster",
                    fmt::format("--max-bytes={}", limits.max_bytes),
                    fmt::format("--max-pixels={}", limits.max_pixels),
                    fmt::format("--max-side={}", limits.max_side),
                    fmt::format("--max-text={}", limits.max_svg_text),
                    fmt::format("--memory={}", limits.max_memory),
                    fmt::format("--seconds={}", limits.max_processor_seconds)},
      .input = platform::Stdio::File,
      .output = platform::Stdio::Pipe,
      .error = platform::Stdio::Null,
      .input_file = input->get(),
  };
  if (size) command.arguments.push_back(fmt::format("--size={},{}", number(size->x), number(size->y)));
  auto process = platform::start_process(command, platform::process_environment());
  if (!process) {
    return std::unexpected(fmt::format("the picture decoder {} could not start: {}",
                                       picture_decoder_program().string(), process.error().message()));
  }
  return PictureChild(std::move(*process), limits, size);
}

// Takes at most 64 KiB a call and returns true once no more is to be read. A failed read and an
// end of output both count as the end; finish() tells from the reader's state whether the answer
// was whole.
bool PictureChild::read() {
  if (ended_) return true;
  std::array<char, 64 * 1024> buffer{};
  const auto count = platform::read_some(output_, buffer);
  if (!count || *count == 0) {
    ended_ = true;
  } else if (!reader_.feed(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), *count))) {
    ended_ = true;  // nothing it writes now can mend the answer
  }
  return ended_;
}

void PictureChild::give_up() {
  given_up_ = true;
  (void)process_.terminate();
}

// Ends and reaps the child in every case. A child whose output broke off first gets up to five
// seconds to exit by itself, so that the exit code shows its own cause and not the termination
// sent here.
std::expected<DecodedImage, std::string> PictureChild::finish() {
  const PictureReplyReader::State state = reader_.state();
  std::expected<DecodedImage, std::string> answer = reader_.finish();
  // Its output ended without an answer: it ended, as a rule, and how it
  // ended says why. With an answer (or a broken one) it has nothing more
  // to say, and no child is waited for without an end.
  if (state == PictureReplyReader::State::Reading && !given_up_)
    (void)platform::wait_for_process_exit(static_cast<std::uint32_t>(process_.id()), std::chrono::seconds(5));
  (void)process_.terminate();
  // Closed before the wait, so that a child still writing to a full pipe cannot stay blocked on
  // it.
  output_ = platform::FileHandle();
  const auto code = process_.wait();
  reaped_ = true;
  // Giving up outranks everything else, even an answer that had arrived whole.
  if (given_up_) return std::unexpected(std::string("decoding the picture took too long"));
  if (state != PictureReplyReader::State::Reading) return answer;
  if (!code) return std::unexpected(fmt::format("the picture decoder was lost: {}", code.error().message()));
  // The processor limit sends SIGXCPU, and SIGKILL a second later.
  if (*code == 128 + SIGXCPU || *code == 128 + SIGKILL) {
    return std::unexpected(
        fmt::format("decoding the picture took more than {} s of processor time", processor_seconds_));
  }
  // Codes above 128 are 128 plus the signal: 139 gives signal 11.
  if (*code > 128) {
    const int signal = static_cast<int>(*code - 128);
    return std::unexpected(
        fmt::format("the picture decoder stopped on signal {} ({})", signal, ::strsignal(signal)));
  }
  return std::unexpected(fmt::format("the picture decoder ended with exit code {} before its answer", *code));
}

std::expected<DecodedImage, std::string> decode_in_child(std::span<const std::uint8_t> bytes,
                                                         PictureKind kind, const ImageLimits& limits,
                                                         std::optional<Vec2> size,
                                                         std::chrono::milliseconds give_up) {
  auto child = PictureChild::start(bytes, kind, limits, size);
  if (!child) return std::unexpected(child.error());
  // The deadline is fixed once, so a child that sends its answer in small pieces cannot stretch
  // it.
  const auto until = std::chrono::steady_clock::now() + give_up;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than a millisecond left already counts as none.
    if (left.count() <= 0) {
      child->give_up();
      break;
    }
    const int output = child->output();
    const auto ready = platform::wait_readable(std::span(&output, 1), left);
    if (!ready) {
      child->give_up();
      break;
    }
    // A wait that ends with nothing readable goes round again, and the time left is checked anew.
    if ((*ready)[0] && child->read()) break;
  }
  return child->finish();
}

}  // namespace vakro::ui
