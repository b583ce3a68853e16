/*
 * Builds and takes apart the decoder's answer. The writing side makes only the head or the whole
 * error; the pixels follow separately. On the reading side, feed accepts pieces of any size and
 * moves from Head through Pixels or Error to Done, with parse_head choosing the branch and Invalid
 * as the dead end. Call finish once, after the last feed, because it moves the picture out.
 */
#include "ui/toolkit/picture_reply.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace vakro::ui {
namespace {

constexpr std::string_view kMagic = "VKPR";
constexpr std::uint8_t kPicture = 0;
constexpr std::uint8_t kError = 1;
// 13 bytes, against 9 for an error. parse_head reads the fields at offsets 5 and 9, so a change of
// layout must be made there too.
constexpr std::size_t kPictureHead = 4 + 1 + 4 + 4;
constexpr std::size_t kErrorHead = 4 + 1 + 4;

// Lowest byte first whatever the machine's own order: 640 (0x280) goes out as 80 02 00 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The caller makes sure that four bytes are there.
std::uint32_t get_u32(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(bytes[static_cast<std::size_t>(i)]) << (8 * i);
  return value;
}

}  // namespace

std::vector<std::uint8_t> picture_reply_head(const std::expected<DecodedImage, std::string>& result) {
  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  if (result) {
    out.push_back(kPicture);
    put_u32(out, static_cast<std::uint32_t>(result->width));
    put_u32(out, static_cast<std::uint32_t>(result->height));
    return out;
  }
  // The reader refuses a longer text outright, so without this cut a long error would be lost.
  const std::string_view text = std::string_view(result.error()).substr(0, kMaxReplyError);
  out.push_back(kError);
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Runs after each piece of the head and leaves the stage alone while bytes are still lacking.
void PictureReplyReader::parse_head() {
  if (head_.size() < 5) return;
  if (!std::equal(kMagic.begin(), kMagic.end(), head_.begin()) ||
      (head_[4] != kPicture && head_[4] != kError)) {
    stage_ = Stage::Invalid;
    invalid_ = "the picture decoder's answer is not one";
    return;
  }
  if (head_[4] == kError) {
    if (head_.size() < kErrorHead) return;
    error_length_ = get_u32(std::span(head_).subspan(5));
    if (error_length_ > kMaxReplyError) {
      stage_ = Stage::Invalid;
      invalid_ = "the picture decoder's answer is not one";
      return;
    }
    // With no text to come, feed would get no byte to finish the Error stage on.
    stage_ = error_length_ == 0 ? Stage::Done : Stage::Error;
    return;
  }
  if (head_.size() < kPictureHead) return;
  const std::uint32_t width = get_u32(std::span(head_).subspan(5));
  const std::uint32_t height = get_u32(std::span(head_).subspan(9));
  // Checked before the resize, and multiplied in 64 bits: 65536 × 65536 would wrap to 0 in 32.
  if (width == 0 || height == 0 || width > std::uint32_t(bound_.width) ||
      height > std::uint32_t(bound_.height) || std::uint64_t(width) * height > bound_.pixels) {
    stage_ = Stage::Invalid;
    invalid_ = fmt::format("the picture decoder answered a picture of {} × {} pixels", width, height);
    return;
  }
  image_.width = static_cast<int>(width);
  image_.height = static_cast<int>(height);
  image_.rgba.resize(std::size_t(width) * height * 4);
  stage_ = Stage::Pixels;
}

bool PictureReplyReader::feed(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    switch (stage_) {
      case Stage::Head: {
        // The magic and the form first, then the rest of that form's head.
        std::size_t want = 5;
        // Five bytes held here means parse_head has accepted the form. A 100 × 50 picture is taken
        // as 5 bytes, then 8, then 20000 of pixels.
        if (head_.size() >= 5) want = head_[4] == kPicture ? kPictureHead : kErrorHead;
        const std::size_t take = std::min(bytes.size(), want - head_.size());
        head_.insert(head_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        parse_head();
        break;
      }
      case Stage::Pixels: {
        const std::size_t take = std::min(bytes.size(), image_.rgba.size() - filled_);
        std::memcpy(image_.rgba.data() + filled_, bytes.data(), take);
        filled_ += take;
        bytes = bytes.subspan(take);
        if (filled_ == image_.rgba.size()) stage_ = Stage::Done;
        break;
      }
      case Stage::Error: {
        const std::size_t take = std::min(bytes.size(), error_length_ - error_.size());
        error_.append(reinterpret_cast<const char*>(bytes.data()), take);
        bytes = bytes.subspan(take);
        if (error_.size() == error_length_) stage_ = Stage::Done;
        break;
      }
      // Reached only with bytes left over; an answer that ends exactly leaves the loop still Done.
      case Stage::Done:
        stage_ = Stage::Invalid;
        invalid_ = "the picture decoder wrote past its answer";
        return false;
      case Stage::Invalid:
        return false;
    }
  }
  return stage_ != Stage::Invalid;
}

PictureReplyReader::State PictureReplyReader::state() const {
  if (stage_ == Stage::Done) return State::Whole;
  return stage_ == Stage::Invalid ? State::Broken : State::Reading;
}

std::expected<DecodedImage, std::string> PictureReplyReader::finish() {
  if (stage_ == Stage::Invalid) return std::unexpected(invalid_);
  if (stage_ != Stage::Done) return std::unexpected(std::string("the picture decoder's answer ended early"));
  // Done is reached only through parse_head, so the form byte is there.
  if (head_[4] == kError) {
    return std::unexpected(error_.empty() ? std::string("the picture could not be decoded") : error_);
  }
  // A member is not moved implicitly on return; without the move all the pixels would be copied.
  return std::move(image_);
}

}  // namespace vakro::ui
