/*
 * Decodes pictures away from the window thread and turns the results into textures a little per
 * pass. A request queues a job; the decode thread handles it itself or gives it to a child, then
 * posts a result, which create_textures uploads whole or in bands. mutex_ guards the jobs, the
 * results, the count under way and the callback, while the slots and the upload queue are not
 * touched by the decode thread. Each request for a decode gives its slot a new generation, so an
 * older result is recognised and dropped.
 */
#include "ui/toolkit/image_cache.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "platform/free_memory.h"
#include "platform/readiness.h"
#include "platform/thread_start.h"
#include "ui/toolkit/picture_child.h"

namespace vakro::ui {
namespace {

// Pixels released since the last return of free memory are added up against this: one 512 × 512
// picture at four bytes a pixel reaches it.
constexpr std::size_t kLargePicture = 1 << 20;     // bytes of pixels
// The test is for more than this, so 256 × 256 at four bytes a pixel, exactly the limit, still
// goes up whole.
constexpr std::size_t kBandedPicture = 256 << 10;  // bytes of pixels; no larger goes up whole
constexpr std::size_t kBandBytes = 128 << 10;      // of pixels in one band's upload

// An ask of 100 × 100 answered with 64 × 64 shows the picture has no more to give. Both sides must
// fall short: 100 × 50 has filled one side, so a larger ask may still yield more. The half pixel
// allows for asks that are not whole numbers.
bool whole_at(const DecodedImage& image, PictureKind kind, std::optional<Vec2> size) {
  // A raster picture that came out at its own size gains nothing from a larger ask.
  return kind == PictureKind::Raster &&
         (!size || (image.width < size->x - 0.5f && image.height < size->y - 0.5f));
}

}  // namespace

// A job handed to a child, with the start time from which its deadline and its give-up are
// measured.
struct ImageCache::Running {
  Job job;
  PictureChild child;
  std::chrono::steady_clock::time_point started;
};

ImageCache::ImageCache(ImageLimits limits, DecodeSchedule schedule, const PrebuiltPictures& prebuilt)
    : limits_(limits), schedule_(schedule), prebuilt_(prebuilt) {}

ImageCache::~ImageCache() {
  // The thread is joined before clearing, so no result or callback can arrive afterwards. The
  // clearing still calls the texture functions, which must work until then.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  clear();
}

void ImageCache::set_texture_functions(TextureFunctions functions) {
  // Old textures must go through the functions that made them, so this precedes the replacement.
  clear();
  textures_ = std::move(functions);
}

void ImageCache::set_on_decoded(std::function<void()> on_decoded) {
  const std::lock_guard lock(mutex_);
  on_decoded_ = std::move(on_decoded);
}

const ImageEntry& ImageCache::load(std::string_view uri, std::span<const std::uint8_t> bytes,
                                   std::optional<Vec2> size, PictureOrigin origin) {
  // The bytes are copied inside the callback, which request calls just when it queues a decode.
  // Asking again for a picture that stands costs no copy.
  return request(
      uri, [bytes] { return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()); },
      size, origin);
}

const ImageEntry& ImageCache::load(std::string_view uri, SharedBytes bytes, std::optional<Vec2> size,
                                   PictureOrigin origin) {
  // Null becomes an empty vector, because the decode code dereferences the job's bytes without a
  // check.
  return request(
      uri, [&bytes] { return bytes ? bytes : std::make_shared<const std::vector<std::uint8_t>>(); }, size,
      origin);
}

const ImageEntry& ImageCache::request(std::string_view uri, const std::function<SharedBytes()>& bytes,
                                      std::optional<Vec2> size, PictureOrigin origin) {
  // No usable size (none, too small, not finite): the picture's own.
  if (size && !(std::isfinite(size->x) && std::isfinite(size->y) && size->x >= 1 && size->y >= 1))
    size.reset();
  auto found = slots_.find(uri);
  if (found == slots_.end()) {
    found = slots_.emplace(std::string(uri), Slot{}).first;
  } else {
    Slot& slot = found->second;
    // Marks the picture as still wanted, even when nothing new is queued; begin_pass drops queued
    // jobs without a recent mark.
    slot.asked_in = pass_;
    // A failure is final for the slot, and a whole picture or one asked for at its own size has
    // nothing larger to decode.
    if (slot.entry.state == ImageState::Failed || slot.whole || !slot.decoded_for) return slot.entry;
    if (size && size->x <= slot.decoded_for->x && size->y <= slot.decoded_for->y) return slot.entry;
  }
  // A first request, or one larger than the decode that stands: the newest
  // decode wins, the old texture stays until it arrives.
  Slot& slot = found->second;
  slot.asked_in = pass_;
  if (slot.upload) {  // the newer decode replaces it
    // The upload and its place in the queue must go together: upload_band uses the front slot's
    // upload without checking that it exists.
    drop_upload(slot);
    std::erase(uploading_, uri);
  }
  // Each side keeps the larger value, so asks that alternate do not decode in turn: 200 × 100
  // followed by 150 × 120 decodes at 200 × 120, which covers both.
  if (slot.decoded_for && size)
    size = Vec2{std::max(size->x, slot.decoded_for->x), std::max(size->y, slot.decoded_for->y)};
  slot.generation = next_generation_++;
  slot.decoded_for = size;
  Job job{.uri = std::string(uri),
          .generation = slot.generation,
          .bytes = bytes(),
          .size = size,
          .prebuilt = {},
          .here = false};
  // Raster pictures of this origin, and others with pixels already drawn at the exact size, are
  // decoded without a child. The rest go to a child, raster ones from elsewhere included.
  if (origin == PictureOrigin::Ours) {
    if (picture_kind(*job.bytes, job.uri) == PictureKind::Raster) {
      job.here = true;
    } else if (size) {
      // Rounded up as librsvg would draw it.
      const int width = static_cast<int>(std::ceil(size->x));
      const int height = static_cast<int>(std::ceil(size->y));
      if (const PrebuiltPicture* drawn = prebuilt_.find(*job.bytes, width, height)) {
        job.prebuilt = drawn->png;
        job.here = true;
      } else {
        log::debug(kImageTarget, "{} has no pixels drawn at {} × {}: the picture decoder draws it", uri,
                   width, height);
      }
    }
  }
  queue(std::move(job));
  return slot.entry;
}

// Prebuilt pixels are tried first and take no size, having been chosen for the size asked. The
// last case blocks until the child answers or is given up.
std::expected<DecodedImage, std::string> ImageCache::decode_now(const Job& job) const {
  if (!job.prebuilt.empty()) return decode_raster(job.prebuilt, limits_);
  if (job.here) return decode_raster(*job.bytes, limits_, job.size);
  return decode_in_child(*job.bytes, picture_kind(*job.bytes, job.uri), limits_, job.size, schedule_.give_up);
}

void ImageCache::queue(Job job) {
  std::unique_lock lock(mutex_);
  std::erase_if(jobs_, [&](const Job& queued) { return queued.uri == job.uri; });  // superseded
  // The newest request goes to the front, so what was asked for last is decoded first.
  jobs_.push_front(std::move(job));
  // The thread starts with the first job. If that fails it stays unjoinable, so the next job tries
  // again.
  if (!thread_.joinable()) {
    try {
      if (!wake_) {
        auto wake = platform::EventFd::create();
        if (!wake) throw std::system_error(wake.error());
        wake_.emplace(std::move(*wake));
      }
      thread_ = platform::start_thread({.name = "vakro-pictures",
                                        .log_target = std::string(kImageTarget),
                                        .body = [this](std::stop_token stop) { run(std::move(stop)); },
                                        .background = true});
    } catch (const std::system_error&) {
      // No thread to be had: decode here, late rather than never.
      Job now = std::move(jobs_.front());
      jobs_.pop_front();
      // The decode may take long, so the mutex is not held for it.
      lock.unlock();
      auto image = decode_now(now);
      const bool whole = image && whole_at(*image, picture_kind(*now.bytes, now.uri), now.size);
      lock.lock();
      results_.push_back({std::move(now.uri), now.generation, std::move(image), whole});
      return;
    }
  }
  // The decode thread may be asleep in wait_on, where a new job alone would not rouse it.
  wake_->signal();
}

// Must be called with mutex_ held. Children past their deadline stop counting against on_time but
// still count against at_most. With limits of 2 and 4, two slow children let two more start, and
// then nothing that needs a child until one ends.
bool ImageCache::next_job(const std::vector<std::unique_ptr<Running>>& running, Job& job) {
  const auto now = std::chrono::steady_clock::now();
  const auto on_time = static_cast<std::size_t>(std::ranges::count_if(
      running, [&](const auto& child) { return now - child->started < schedule_.deadline; }));
  const bool room = on_time < schedule_.on_time && running.size() < schedule_.at_most;
  // Those that take no child pass the ones waiting for room.
  const auto found = std::ranges::find_if(jobs_, [room](const Job& queued) { return room || queued.here; });
  if (found == jobs_.end()) return false;
  job = std::move(*found);
  jobs_.erase(found);
  return true;
}

void ImageCache::finished(Job job, std::expected<DecodedImage, std::string> image) {
  // Worked out before the bytes are released, since the picture's kind is read from them.
  const bool whole = image && job.bytes && whole_at(*image, picture_kind(*job.bytes, job.uri), job.size);
  job.bytes.reset();
  std::function<void()> wake;
  {
    const std::lock_guard lock(mutex_);
    results_.push_back({std::move(job.uri), job.generation, std::move(image), whole});
    // Lowered under the same lock that posts the result, so busy() sees no gap between the two.
    --decoding_;
    wake = on_decoded_;
  }
  // Called outside the lock, so a callback that comes back to the cache does not deadlock.
  if (wake) wake();
}

void ImageCache::begin(Job job, std::vector<std::unique_ptr<Running>>& running) {
  // Starts out as an error, so a body that ends early still leaves a result to post.
  std::expected<DecodedImage, std::string> image =
      std::unexpected(std::string("the picture was not decoded"));
  bool started = false;
  platform::run_guarded(kImageTarget, [&] {
    if (job.here) {
      image = decode_now(job);
      return;
    }
    auto child = PictureChild::start(*job.bytes, picture_kind(*job.bytes, job.uri), limits_, job.size);
    if (!child) {
      image = std::unexpected(child.error());
      return;
    }
    running.push_back(std::make_unique<Running>(
        Running{std::move(job), std::move(*child), std::chrono::steady_clock::now()}));
    started = true;
  });
  // A started job is finished later by wait_on. Each other job must be finished here, or decoding_
  // would stay raised.
  if (!started) finished(std::move(job), std::move(image));
}

void ImageCache::wait_on(std::vector<std::unique_ptr<Running>>& running, bool jobs_waiting) {
  const auto now = std::chrono::steady_clock::now();
  // Until a child's answer, the wake, the next give-up, or (with jobs
  // waiting for room) the next deadline that makes room.
  std::optional<std::chrono::steady_clock::time_point> until;
  const auto sooner = [&until](std::chrono::steady_clock::time_point at) {
    if (!until || at < *until) until = at;
  };
  for (const auto& child : running) {
    sooner(child->started + schedule_.give_up);
    // A deadline already past is left out, or the timeout would be zero on every round until the
    // child ended.
    if (jobs_waiting && now < child->started + schedule_.deadline)
      sooner(child->started + schedule_.deadline);
  }
  // The wake comes first, so child i has its answer at ready[i + 1].
  std::vector<int> descriptors{wake_->fd()};
  for (const auto& child : running) descriptors.push_back(child->child.output());
  std::optional<std::chrono::milliseconds> timeout;
  if (until) {
    // Rounded up, so a wait never ends just short of its time and spins.
    timeout =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(*until - now, std::chrono::nanoseconds(0)));
  }
  // A failed wait counts as nothing ready; children over their time are still ended below.
  std::vector<bool> ready =
      platform::wait_readable(descriptors, timeout).value_or(std::vector<bool>(descriptors.size(), false));
  if (ready[0]) wake_->drain();
  const auto after = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < running.size();) {
    Running& child = *running[i];
    // Readable output may be just part of the answer, in which case the child stays. A complete
    // answer counts even when it comes after the time limit.
    const bool answered = ready[i + 1] && child.child.read();
    const bool too_long = !answered && after >= child.started + schedule_.give_up;
    if (!answered && !too_long) {
      ++i;
      continue;
    }
    if (too_long) child.child.give_up();
    auto image = child.child.finish();
    Job job = std::move(child.job);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    // Both lists shrink together to keep the pairing. With A, B and C running, removing A leaves B
    // at index 0 and its flag at 1.
    ready.erase(ready.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    finished(std::move(job), std::move(image));
  }
}

void ImageCache::run(std::stop_token stop) {
  std::vector<std::unique_ptr<Running>> running;
  // With no children there is no timeout, so without this signal a stop would leave the thread
  // asleep and the join waiting.
  const std::stop_callback on_stop(stop, [this] { wake_->signal(); });
  while (!stop.stop_requested()) {
    Job job;
    bool started = false;
    bool waiting = false;
    {
      const std::lock_guard lock(mutex_);
      started = next_job(running, job);
      // Raised under the lock that takes the job off the queue, so busy() does not miss it in
      // between.
      if (started) ++decoding_;
      waiting = !jobs_.empty();
    }
    if (started) {
      begin(std::move(job), running);
      // Goes round again before waiting, so as many jobs start as there is room for.
      continue;
    }
    wait_on(running, waiting);
  }
  // Children still under way end with the cache.
  const std::lock_guard lock(mutex_);
  // These children do not reach finished(), so their share of the count is taken off here.
  decoding_ -= running.size();
}

bool ImageCache::create_textures(std::chrono::nanoseconds budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  // Checked between steps, not within one: a single band or texture can run past the budget.
  const auto time_left = [until] { return std::chrono::steady_clock::now() < until; };
  bool worked = false;
  bool shown = false;
  // Uploads under way first, so one always moves on, however busy the pass.
  while (!uploading_.empty() && (!worked || time_left())) {
    // The pass that first draws a picture keeps the rest of its work small.
    if (worked && last_band_next()) break;
    shown = upload_band();
    worked = true;
    // Once a banded picture is complete, the pass takes no further results either.
    if (shown) break;
  }
  while (!shown && (!worked || time_left())) {
    Result result;
    {
      const std::lock_guard lock(mutex_);
      if (results_.empty()) break;
      // Results are taken one at a time, so the decode thread is not held up while a texture is
      // made.
      result = std::move(results_.front());
      results_.pop_front();
    }
    // Failed and stale results do not count as work, so the loop goes past them to a real texture
    // even when the budget is spent.
    worked = take(std::move(result)) || worked;
  }
  // Large pixels were decoded on the decode thread and go here.
  if (released_ >= kLargePicture) {
    platform::return_free_memory();
    released_ = 0;
  }
  const std::lock_guard lock(mutex_);
  // True asks the caller for another pass to carry on.
  return !results_.empty() || !uploading_.empty();
}

bool ImageCache::take(Result result) {
  const auto found = slots_.find(result.uri);
  // The slot was removed, or a newer request gave it another generation.
  if (found == slots_.end() || found->second.generation != result.generation) {
    if (result.image) released_ += result.image->rgba.size();
    return false;  // forgotten or stale
  }
  Slot& slot = found->second;
  ImageEntry& entry = slot.entry;
  if (!result.image) {
    if (entry.state == ImageState::Ready) {
      // A larger decode failed: the picture stays as drawn, and no larger
      // one is tried again.
      slot.whole = true;
      return false;
    }
    entry.state = ImageState::Failed;
    entry.error = std::move(result.image.error());
    // Logged once for each uri, even if its slot is removed and fails again later.
    if (logged_.insert(result.uri).second) {
      log::warn(kImageTarget, "couldn't decode the picture {}: {}", result.uri, entry.error);
    }
    return false;
  }
  DecodedImage& image = *result.image;
  // One upload of a large texture holds up its pass for tens of
  // milliseconds; in bands it spreads over passes.
  if (image.rgba.size() > kBandedPicture && textures_.allocate && textures_.upload_rows) {
    // The new texture stays in the upload, not the entry, so the old picture is drawn until the
    // last band is in.
    const ImTextureID texture = textures_.allocate(image.width, image.height);
    slot.upload = Upload{result.generation, std::move(image), texture, 0, result.whole};
    uploading_.push_back(result.uri);
    return true;
  }
  released_ += image.rgba.size();
  destroy_texture(entry);
  entry.state = ImageState::Ready;
  entry.error.clear();
  entry.width = image.width;
  entry.height = image.height;
  if (textures_.create) entry.texture = textures_.create(image);
  slot.whole = result.whole;
  // Records the size this texture stands for, which begin_pass goes back to when a larger request
  // is dropped.
  slot.shown_for = slot.decoded_for;
  return true;
}

int ImageCache::band_end(const Upload& upload) {
  // A picture 1000 pixels wide has 4000 bytes a row, so a band is 32 rows. At 40000 wide the
  // division gives 0, and the minimum of one row keeps the upload moving.
  const int rows = std::max(1, static_cast<int>(kBandBytes / (std::size_t(upload.image.width) * 4)));
  return std::min(upload.image.height, upload.next_row + rows);
}

// The upload queue must not be empty, and its front slot must hold an upload.
bool ImageCache::last_band_next() const {
  const Upload& upload = *slots_.find(uploading_.front())->second.upload;
  return band_end(upload) == upload.image.height;
}

bool ImageCache::upload_band() {
  // A slot leaves the queue when its upload is dropped.
  Slot& slot = slots_.find(uploading_.front())->second;
  Upload& upload = *slot.upload;
  const int end = band_end(upload);
  textures_.upload_rows(upload.texture, upload.image, upload.next_row, end);
  upload.next_row = end;
  if (end < upload.image.height) return false;
  ImageEntry& entry = slot.entry;
  // The old texture is replaced just when the new one is complete, so a half-filled one is not
  // shown.
  destroy_texture(entry);
  entry.state = ImageState::Ready;
  entry.error.clear();
  entry.width = upload.image.width;
  entry.height = upload.image.height;
  entry.texture = upload.texture;
  slot.whole = upload.whole;
  slot.shown_for = slot.decoded_for;
  // Must come before the reset, which ends the upload that this reference points into.
  released_ += upload.image.rgba.size();
  slot.upload.reset();
  uploading_.pop_front();
  return true;
}

// Leaves uploading_ alone, so the caller must remove the uri from it as well.
void ImageCache::drop_upload(Slot& slot) {
  if (!slot.upload) return;
  if (slot.upload->texture != nullptr && textures_.destroy) textures_.destroy(slot.upload->texture);
  released_ += slot.upload->image.rgba.size();
  slot.upload.reset();
}

bool ImageCache::busy() const {
  const std::lock_guard lock(mutex_);
  // Covers each stage in turn: queued, decoding, decoded and uploading.
  return !jobs_.empty() || decoding_ || !results_.empty() || !uploading_.empty();
}

// Does not mark the picture as asked for, so a lookup alone will not keep a queued job.
const ImageEntry* ImageCache::find(std::string_view uri) const {
  const auto found = slots_.find(uri);
  return found == slots_.end() ? nullptr : &found->second.entry;
}

void ImageCache::destroy_texture(ImageEntry& entry) {
  if (entry.texture != nullptr && textures_.destroy) textures_.destroy(entry.texture);
  // Cleared so that a second call does not destroy the same texture again.
  entry.texture = nullptr;
}

void ImageCache::forget(std::string_view uri) {
  const auto found = slots_.find(uri);
  if (found == slots_.end()) return;
  destroy_texture(found->second.entry);
  drop_upload(found->second);
  std::erase(uploading_, uri);
  slots_.erase(found);  // a decode under way finds no slot and is dropped
}

void ImageCache::clear() {
  for (auto found = slots_.begin(); found != slots_.end();) {
    destroy_texture(found->second.entry);
    drop_upload(found->second);
    // A refusal stands for the run: whatever the renderer, the picture is not decoded again.
    found = found->second.entry.state == ImageState::Failed ? std::next(found) : slots_.erase(found);
  }
  uploading_.clear();
  const std::lock_guard lock(mutex_);
  // A decode already under way still posts its result, but take() finds no matching slot and drops
  // it.
  jobs_.clear();
  results_.clear();
}

void ImageCache::begin_pass() {
  const std::uint64_t ended = pass_++;
  std::vector<std::string> dropped;
  {
    const std::lock_guard lock(mutex_);
    std::erase_if(jobs_, [&](const Job& job) {
      const auto found = slots_.find(job.uri);
      // If the pass that ended was 7, jobs asked for in 7 stay and those last asked for in 6 go.
      // Decodes already started are not affected.
      if (found != slots_.end() && found->second.asked_in >= ended) return false;
      dropped.push_back(job.uri);
      return true;
    });
  }
  for (const std::string& uri : dropped) {
    const auto found = slots_.find(uri);
    if (found == slots_.end()) continue;
    Slot& slot = found->second;
    if (slot.entry.state == ImageState::Pending && !slot.upload) {
      slots_.erase(found);  // asked for again, it starts afresh
    } else {
      // If 64 × 64 is shown and a 256 × 256 job was dropped, this returns to 64 × 64. Left at 256,
      // the next such ask would look covered and the picture would stay small.
      slot.decoded_for = slot.shown_for;  // a larger ask decodes again
    }
  }
}

std::vector<std::string> ImageCache::waiting() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> uris;
  uris.reserve(jobs_.size());
  // Newest request first; jobs already being decoded are not included.
  for (const Job& job : jobs_) uris.push_back(job.uri);
  return uris;
}

}  // namespace vakro::ui
