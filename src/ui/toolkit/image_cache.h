#pragma once
// Pictures for the window, decoded as ui/toolkit/picture_decode.h says and
// kept by address ("bytes://icon.svg" for bytes the program holds) as a
// texture. Decoding runs on the cache's decode thread, so a request never
// holds up a pass: the entry is pending until its decode ends, and the
// textures of finished decodes are made on the window thread between
// passes, within a time budget. The program's own pictures decode on that
// thread; a picture from outside decodes in a process of its own, limited
// in memory and processor time (ui/toolkit/picture_child.h), two at a time,
// and one that runs past its deadline no longer holds a place: the next
// starts beside it. The latest asked for decodes first, and a decode not
// started yet for a picture the last pass did not ask for is dropped: what
// is on screen comes before what was. A picture that does not decode, or
// breaks its limits, is kept as a failure, logged once, and not decoded
// again.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <imgui.h>

#include "platform/event_fd.h"
#include "ui/toolkit/geometry.h"
#include "ui/toolkit/picture_decode.h"
#include "ui/toolkit/prebuilt_pictures.h"

namespace vakro::ui {

// Where a picture comes from, which decides where it decodes.
enum class PictureOrigin : std::uint8_t {
  Ours,     // built into the program
  Outside,  // a channel's or a repository's: decoded within the limits
};

// How decodes from outside share the machine.
struct DecodeSchedule {
  std::size_t on_time = 2;  // decodes within their deadline at once
  std::size_t at_most = 4;  // children at once, those past it included
  std::chrono::milliseconds deadline{1000};
  std::chrono::milliseconds give_up{30000};  // then the child is killed
};

enum class ImageState : std::uint8_t { Pending, Ready, Failed };

struct ImageEntry {
  ImageState state = ImageState::Pending;
  std::string error;
  int width = 0;  // the texture's pixels
  int height = 0;
  ImTextureID texture = nullptr;
};

// Makes and frees textures: OpenGL in the window host, counters headless.
// A large picture goes up in bands of rows over several passes when
// `allocate` (a texture of the given size, its pixels undefined) and
// `upload_rows` (the picture's rows [begin, end) into it) are set; else
// whole through `create`. Window thread.
struct TextureFunctions {
  std::function<ImTextureID(const DecodedImage&)> create;
  std::function<void(ImTextureID)> destroy;
  std::function<ImTextureID(int width, int height)> allocate;
  std::function<void(ImTextureID, const DecodedImage&, int begin, int end)> upload_rows;
};

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr std::string_view kImageTarget = "vakro::ui::images";

class ImageCache {
 public:
  explicit ImageCache(ImageLimits limits = {}, DecodeSchedule schedule = {},
                      const PrebuiltPictures& prebuilt = PrebuiltPictures::window());
  // Stops the decode thread (a decode of ours under way ends first, the
  // children are killed) and frees the textures.
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  void set_texture_functions(TextureFunctions functions);
  // Runs on the decode thread after each decode: the window's wake-up.
  void set_on_decoded(std::function<void()> on_decoded);

  // The entry under `uri`. The first request queues a decode of `bytes`
  // (copied; the shared form keeps a reference instead); a later one at a
  // larger `size` decodes again, the picture drawn at its old size until
  // then. A picture is from outside unless the caller says it is ours.
  // Window thread, as is everything below.
  const ImageEntry& load(std::string_view uri, std::span<const std::uint8_t> bytes,
                         std::optional<Vec2> size = std::nullopt,
                         PictureOrigin origin = PictureOrigin::Outside);
  const ImageEntry& load(std::string_view uri, SharedBytes bytes, std::optional<Vec2> size = std::nullopt,
                         PictureOrigin origin = PictureOrigin::Outside);
  const ImageEntry* find(std::string_view uri) const;
  void forget(std::string_view uri);
  // Frees every texture (the renderer is going away) and drops what is
  // queued; entries decode again when asked for, but for the failures.
  void clear();
  // A new pass begins: decodes still waiting for a picture that the pass
  // before did not ask for are dropped (the entry of one never drawn goes;
  // one drawn stays at its size). Asked for again, it queues again. Until
  // the first call, nothing is dropped.
  void begin_pass();
  // The addresses of the decodes waiting to start, in the order they start
  // as places come free (ours need none unless drawn by the decoder
  // program, and pass the others).
  [[nodiscard]] std::vector<std::string> waiting() const;
  std::size_t size() const { return slots_.size(); }

  // Makes the textures of finished decodes: at least one texture or band,
  // then more while `budget` lasts. A picture uploaded in bands stays as it
  // was (pending, or its older texture) until its last row is in. True when
  // some are left for the next pass.
  bool create_textures(std::chrono::nanoseconds budget);
  // Decodes queued or under way, or textures not made or not full yet.
  [[nodiscard]] bool busy() const;

 private:
  // A texture being filled band by band, the decoded rows kept until done.
  struct Upload {
    std::uint64_t generation = 0;
    DecodedImage image;
    ImTextureID texture = nullptr;
    int next_row = 0;
    bool whole = false;
  };
  struct Slot {
    ImageEntry entry;
    std::optional<Upload> upload;
    std::uint64_t generation = 0;     // of the decode that will replace the texture
    std::optional<Vec2> decoded_for;  // the size of that decode; none: the picture's own
    std::optional<Vec2> shown_for;    // the size of the decode the texture came from
    std::uint64_t asked_in = 0;       // the pass that last asked for it
    // A raster decoded at its own size, or one a larger decode failed:
    // larger asks change nothing.
    bool whole = false;
  };
  struct Job {
    std::string uri;
    std::uint64_t generation = 0;
    SharedBytes bytes;
    std::optional<Vec2> size;
    // The pixels of an SVG of ours drawn at build time at this size.
    std::span<const std::uint8_t> prebuilt;
    bool here = false;  // decoded on the decode thread, not in a child
  };
  struct Running;
  struct Result {
    std::string uri;
    std::uint64_t generation = 0;
    std::expected<DecodedImage, std::string> image;
    bool whole = false;
  };

  const ImageEntry& request(std::string_view uri, const std::function<SharedBytes()>& bytes,
                            std::optional<Vec2> size, PictureOrigin origin);
  void queue(Job job);
  void run(std::stop_token stop);
  // The next job that may start beside `running`; false when none may.
  bool next_job(const std::vector<std::unique_ptr<Running>>& running, Job& job);
  // Decodes a job of ours, or starts a child for one from outside.
  void begin(Job job, std::vector<std::unique_ptr<Running>>& running);
  void finished(Job job, std::expected<DecodedImage, std::string> image);
  // Waits on the children and the wake until some work is done.
  void wait_on(std::vector<std::unique_ptr<Running>>& running, bool jobs_waiting);
  std::expected<DecodedImage, std::string> decode_now(const Job& job) const;
  void destroy_texture(ImageEntry& entry);
  // Makes the texture of a finished decode, or starts its upload in bands;
  // true when a texture was made.
  bool take(Result result);
  // One band of the oldest upload (there is one); true when that was its
  // last and the picture is ready.
  bool upload_band();
  bool last_band_next() const;
  static int band_end(const Upload& upload);
  void drop_upload(Slot& slot);

  const ImageLimits limits_;
  const DecodeSchedule schedule_;
  const PrebuiltPictures& prebuilt_;
  TextureFunctions textures_;
  std::map<std::string, Slot, std::less<>> slots_;
  std::set<std::string, std::less<>> logged_;
  std::uint64_t next_generation_ = 1;
  std::uint64_t pass_ = 0;
  std::deque<std::string> uploading_;  // slots with an upload, oldest first
  std::size_t released_ = 0;           // bytes of pixels freed since memory was last given back

  mutable std::mutex mutex_;
  std::optional<platform::EventFd> wake_;  // the decode thread's, made with it
  std::deque<Job> jobs_;                   // the latest asked for first
  std::deque<Result> results_;
  std::size_t decoding_ = 0;  // decodes under way, children past their deadline included
  std::function<void()> on_decoded_;
  std::jthread thread_;  // last: stopped and joined first
};

}  // namespace vakro::ui
