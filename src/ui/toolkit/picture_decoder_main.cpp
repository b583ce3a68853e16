// vakro_picture_decoder: decodes one picture from outside (a channel's
// screenshot, a repository's icon) for the launcher, in a process of its
// own that first limits its memory and processor time, so no picture can
// take the launcher's. The picture comes on standard input, the answer
// goes to standard output (ui/toolkit/picture_reply.h).
//   vakro_picture_decoder --svg|--raster [--size=W,H] --max-bytes=N --max-pixels=N --max-side=N
//                         --max-text=N --memory=BYTES --seconds=N
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/allocation_watch.h"
#include "platform/own_limits.h"
#include "ui/toolkit/outside_picture.h"
#include "ui/toolkit/picture_decode.h"
#include "ui/toolkit/picture_reply.h"

namespace {

using vakro::ui::DecodedImage;
using vakro::ui::ImageLimits;
using vakro::ui::PictureKind;

struct Request {
  PictureKind kind = PictureKind::Raster;
  ImageLimits limits;
  std::optional<vakro::ui::Vec2> size;
};

template <typename Number>
bool parse_number(std::string_view text, Number& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<Request> parse(int argc, char** argv) {
  Request request;
  bool kind = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? "" : argument.substr(equals + 1);
    bool ok = true;
    if (argument == "--svg" || argument == "--raster") {
      request.kind = argument == "--svg" ? PictureKind::Svg : PictureKind::Raster;
      kind = true;
    } else if (name == "--size") {
      const std::size_t comma = value.find(',');
      float width = 0, height = 0;
      ok = comma != std::string_view::npos && parse_number(value.substr(0, comma), width) &&
           parse_number(value.substr(comma + 1), height);
      request.size = vakro::ui::Vec2{width, height};
    } else if (name == "--max-bytes") {
      ok = parse_number(value, request.limits.max_bytes);
    } else if (name == "--max-pixels") {
      ok = parse_number(value, request.limits.max_pixels);
    } else if (name == "--max-side") {
      ok = parse_number(value, request.limits.max_side);
    } else if (name == "--max-text") {
      ok = parse_number(value, request.limits.max_svg_text);
    } else if (name == "--memory") {
      ok = parse_number(value, request.limits.max_memory);
    } else if (name == "--seconds") {
      ok = parse_number(value, request.limits.max_processor_seconds);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "vakro_picture_decoder: %s is not an option it takes\n", argv[i]);
      return std::nullopt;
    }
  }
  if (!kind || request.limits.max_processor_seconds < 1 || request.limits.max_memory == 0) {
    std::fprintf(stderr, "vakro_picture_decoder: the kind and both limits must be given\n");
    return std::nullopt;
  }
  return request;
}

bool write_all(const void* data, std::size_t size) {
  return std::fwrite(data, 1, size, stdout) == size;
}

bool answer(const std::expected<DecodedImage, std::string>& result) {
  const std::vector<std::uint8_t> head = vakro::ui::picture_reply_head(result);
  bool ok = write_all(head.data(), head.size());
  if (ok && result) ok = write_all(result->rgba.data(), result->rgba.size());
  return std::fflush(stdout) == 0 && ok;
}

// Written from the abort handler, so made before the decode.
std::vector<std::uint8_t> out_of_memory;

// A library that cannot get memory may abort (Rust's allocator does): the
// answer then says why.
extern "C" void on_abort(int) {
  if (vakro::platform::allocation_failed()) {
    std::size_t written = 0;
    while (written < out_of_memory.size()) {
      const ssize_t count =
          ::write(STDOUT_FILENO, out_of_memory.data() + written, out_of_memory.size() - written);
      if (count <= 0) break;
      written += static_cast<std::size_t>(count);
    }
    ::_exit(1);
  }
  ::signal(SIGABRT, SIG_DFL);
  ::raise(SIGABRT);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Request> request = parse(argc, argv);
  if (!request) return 2;
  // Before a byte of the picture is read.
  if (const std::error_code error = vakro::platform::limit_own_resources(
          {.address_space = request->limits.max_memory,
           .processor_seconds = request->limits.max_processor_seconds})) {
    answer(std::unexpected(fmt::format("the picture decoder could not limit itself: {}", error.message())));
    return 1;
  }
  const std::string memory_error =
      fmt::format("the picture needs more than {} MB of memory to decode", request->limits.max_memory >> 20);
  out_of_memory = vakro::ui::picture_reply_head(std::unexpected(memory_error));
  ::signal(SIGABRT, on_abort);

  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> buffer(64 * 1024);
  while (bytes.size() <= request->limits.max_bytes) {
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), stdin);
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
    if (count < buffer.size()) break;
  }
  std::expected<DecodedImage, std::string> result =
      std::ferror(stdin)
          ? std::unexpected(std::string("the picture could not be read"))
          : vakro::ui::decode_outside_picture(bytes, request->kind, request->limits, request->size);
  // What did not fit was left out quietly: the picture is not what it says.
  if (vakro::platform::allocation_failed()) result = std::unexpected(memory_error);
  return answer(result) ? 0 : 1;
}
