#pragma once
// What the picture decoder program writes back: "VKPR", then either 0, the
// width and height (32-bit, little-endian) and the straight RGBA rows, or
// 1, a 32-bit length and the error's text. The reader is the launcher's
// side: it trusts nothing the child wrote, holds no more than the bound it
// was given allows, and can stop early. Any thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ui/toolkit/picture_decode.h"

namespace vakro::ui {

inline constexpr std::size_t kMaxReplyError = 1024;  // bytes of an error's text kept

// The bytes before the pixels (for a picture) or the whole answer (for an
// error, its text cut to kMaxReplyError).
[[nodiscard]] std::vector<std::uint8_t> picture_reply_head(
    const std::expected<DecodedImage, std::string>& result);

class PictureReplyReader {
 public:
  explicit PictureReplyReader(PictureBound bound) : bound_(bound) {}

  // Reading: more may come. Whole: a picture or the decoder's error, all
  // of it. Broken: not an answer, whatever follows.
  enum class State : std::uint8_t { Reading, Whole, Broken };
  [[nodiscard]] State state() const;

  // The next bytes of the answer. False once it cannot be a valid answer
  // (another form, a picture beyond the bound, bytes after its end):
  // there is no need to read more.
  bool feed(std::span<const std::uint8_t> bytes);
  // At the end of the answer: the picture, the decoder's error, or why
  // the answer is none.
  [[nodiscard]] std::expected<DecodedImage, std::string> finish();

 private:
  enum class Stage : std::uint8_t { Head, Pixels, Error, Done, Invalid };
  void parse_head();

  PictureBound bound_;
  Stage stage_ = Stage::Head;
  std::vector<std::uint8_t> head_;
  DecodedImage image_;
  std::size_t filled_ = 0;
  std::string error_;
  std::size_t error_length_ = 0;
  std::string invalid_;
};

}  // namespace vakro::ui
