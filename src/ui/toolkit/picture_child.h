#pragma once
// One picture from outside decoding in a process of its own: the picture
// decoder program (vakro_picture_decoder, beside the running program or
// else where the build put it), which limits its memory and processor time
// before it reads the picture (ImageLimits::max_memory and
// max_processor_seconds). Used by the image cache's decode thread, one
// thread per child at a time.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/file_handle.h"
#include "platform/process.h"
#include "ui/toolkit/picture_decode.h"
#include "ui/toolkit/picture_reply.h"

namespace vakro::ui {

inline constexpr std::string_view kPictureDecoderName = "vakro_picture_decoder";

[[nodiscard]] const std::filesystem::path& picture_decoder_program();

class PictureChild {
 public:
  [[nodiscard]] static std::expected<PictureChild, std::string> start(std::span<const std::uint8_t> bytes,
                                                                      PictureKind kind,
                                                                      const ImageLimits& limits,
                                                                      std::optional<Vec2> size);
  PictureChild(PictureChild&&) noexcept = default;
  PictureChild& operator=(PictureChild&&) = delete;
  PictureChild(const PictureChild&) = delete;
  PictureChild& operator=(const PictureChild&) = delete;
  // Kills and reaps a child not finished.
  ~PictureChild();

  // To wait on for its answer.
  [[nodiscard]] int output() const { return output_.get(); }
  // Reads what has come. True once the answer is whole, or cannot be
  // (its output ended, or broke the form): nothing more to read.
  bool read();
  // Gives up on it: `finish` then says it took too long.
  void give_up();
  // Ends and reaps it: the picture, or why there is none. Once.
  [[nodiscard]] std::expected<DecodedImage, std::string> finish();

 private:
  PictureChild(platform::ChildProcess process, const ImageLimits& limits, std::optional<Vec2> size);

  platform::ChildProcess process_;
  platform::FileHandle output_;
  PictureReplyReader reader_;
  int processor_seconds_;
  bool ended_ = false;
  bool given_up_ = false;
  bool reaped_ = false;
};

// Starts the child and waits for its answer, giving up after `give_up`:
// for a caller with no thread to wait on.
[[nodiscard]] std::expected<DecodedImage, std::string> decode_in_child(std::span<const std::uint8_t> bytes,
                                                                       PictureKind kind,
                                                                       const ImageLimits& limits,
                                                                       std::optional<Vec2> size,
                                                                       std::chrono::milliseconds give_up);

}  // namespace vakro::ui
