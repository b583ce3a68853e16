/*
 * Downloads one file into a partial file, resuming it across dropped connections, and moves it to
 * its target once its size and checksum match. Download runs the loop: it looks at what is kept,
 * waits if needed, makes an Attempt, and sorts its end into complete, retry or final. An Attempt
 * is the sink of one request; it checks the head, opens the partial file and passes the body to a
 * ring whose two threads hash and write it. The HashingWriter outlives the attempts, so that
 * verification can use the hash of bytes already seen. Pause and cancel arrive through one atomic
 * control byte.
 */
#include "net/download.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>
#include <variant>

#include "base/log.h"
#include "base/unicode.h"
#include "net/hashing_writer.h"
#include "net/partial_download.h"
#include "net/write_ring.h"
#include "platform/descriptor_digest.h"
#include "platform/file_handle.h"
#include "platform/partial_file.h"
#include "platform/private_files.h"
#include "platform/real_directory.h"

namespace vakro::net {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1024 * 1024;
// The body read limit when no total is known: 16 GiB and 1 MiB.
constexpr std::uint64_t kUnknownTotalReadLimit = 16 * 1024 * kMiB + kMiB;
// The loop gives up when the counter passes this. From a fresh start that is after 8 attempts, the
// first of which had no wait, with 1 + 2 + 4 + 8 + 16 + 30 + 30 = 91 seconds of waiting between
// them.
constexpr unsigned kMaxAttemptsWithoutProgress = 7;
constexpr std::string_view kChecksumMismatch =
    "the download doesn't match its published checksum, so it wasn't installed";
constexpr std::string_view kUnreadablePartial = "the server sent an unreadable partial response";

// The partial file is complete and goes to verification.
struct Complete {};
// Worth another attempt; `progress` when this attempt added bytes.
struct Retry {
  std::string text;
  // Resets the backoff, so a slow but advancing download is not paused for its number of drops.
  bool progress = false;
};
// Ends the download with this text ("paused" and "cancelled" included).
struct Final {
  std::string text;
};
using AttemptEnd = std::variant<Complete, Retry, Final>;

std::optional<std::string_view> requested_stop(const std::atomic<std::uint8_t>& control) {
  // Relaxed order is enough because the byte stands alone: no other data is read on the strength
  // of it. Any value other than the two stops means go on.
  switch (control.load(std::memory_order_relaxed)) {
    case kTransferCancel:
      return kCancelled;
    case kTransferPause:
      return kPaused;
    default:
      return std::nullopt;
  }
}

// Used where the server's size contradicts the release, which ends the download without a retry.
std::string offered_size(std::uint64_t offered, std::uint64_t expected) {
  return fmt::format("the server offered {} bytes, but the release lists {}", offered, expected);
}

// A folder refused for writing is named by its refusal, whatever the step.
std::string save_failure(const std::error_code& error) {
  if (platform::is_refused_folder(error)) return error.message();
  return fmt::format("couldn't save the download ({})", error.message());
}

// For failed writes of the body; opening, flushing and moving use save_failure.
std::string disk_failure(const std::error_code& error) {
  return fmt::format("couldn't save the download ({}). Is the disk full?", error.message());
}

// One request and the transfer of its answer into the partial file. The
// transfer's thread only copies the body into a ring, whose threads hash
// and write it (`writer`).
class Attempt final : public ResponseSink {
 public:
  // Holds references to the control byte, callback, writer and hooks, which must all outlive the
  // attempt.
  Attempt(std::filesystem::path partial, std::uint64_t kept, std::uint64_t expected_size,
          const std::atomic<std::uint8_t>& control, const ProgressCallback& progress, HashingWriter& writer,
          const WriterHooks& hooks)
      : partial_(std::move(partial)),
        kept_(kept),
        expected_size_(expected_size),
        control_(control),
        progress_(progress),
        writer_(writer),
        hooks_(hooks) {}
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;
  // The writer lets go of the file before it closes.
  ~Attempt() override { (void)stop_writing(false); }

  // Each path either starts writing or records an end, so a body that arrives finds the file and
  // the ring ready.
  Flow on_head(const ResponseHead& head) override {
    switch (head.status) {
      case 200:
        return on_whole_file(head);
      case 206:
        return on_partial_content(head);
      case 401:
      case 403:
        // Treated as passing, unlike 404 and 410 below, which end the download at once.
        return end(Retry{fmt::format("the server refused the download (HTTP {})", head.status)});
      case 404:
      case 410:
        return end(Final{"the file is no longer on the release page"});
      case 416:
        // The server has nothing past the kept bytes, so the file may already be whole; the
        // checksum decides. This is how a finished partial file of unknown size gets to
        // verification. With nothing kept no range was asked for, and 416 is an ordinary failure.
        if (kept_ > 0) return end(Complete{});
        break;
      default:
        break;
    }
    return end(Retry{fmt::format("HTTP {}", head.status)});
  }

  Flow on_body(std::span<const std::uint8_t> bytes) override {
    // Looked at before the chunk is taken, so a stop is not held up by more data.
    if (const auto stop = requested_stop(control_)) return end(Final{std::string(*stop)});
    if (bytes.size() > kReceiveBufferSize) return end(Final{"read past the buffer"});
    // The limit counts this attempt's body, not the kept bytes. What the ring holds is written out
    // and flushed before the retry, so the next attempt can resume from it.
    if (bytes.size() > read_limit_ - body_bytes_) {
      if (!stop_writing(true)) (void)file_.flush();
      return end(
          Retry{fmt::format("the connection dropped: more than {} bytes", read_limit_), received_ > start_});
    }
    // The ring is given a way to ask for a stop while it is taking the bytes, so a slow disk does
    // not delay a pause or cancel.
    switch (ring_->add(bytes, [this] { return requested_stop(control_).has_value(); })) {
      case WriteRing::Taken::All:
        break;
      case WriteRing::Taken::Stopped:
        // The control byte is read a second time here; if it no longer asks for a stop, the stop
        // counts as cancelled.
        return end(Final{std::string(requested_stop(control_).value_or(kCancelled))});
      case WriteRing::Taken::Failed:
        return end(Final{disk_failure(ring_->failure())});
    }
    received_ += bytes.size();
    body_bytes_ += bytes.size();
    // No progress is claimed, so a server that keeps sending too much runs into the attempt limit.
    // If the release lists 100 bytes and 101 were written, the loop deletes the partial file and
    // starts from 0.
    if (total_ > 0 && received_ > total_) return end(Retry{"the server sent more than the file's size"});
    report_downloading();
    return Flow::Continue;
  }

  // Lets a pause or cancel take effect while no data arrives.
  Flow on_idle() override {
    if (const auto stop = requested_stop(control_)) return end(Final{std::string(*stop)});
    return Flow::Continue;
  }

  // How the attempt ended, once the exchange is over.
  AttemptEnd finish(const std::expected<void, TransportError>& sent) {
    // A stop asked for (or another final end) comes before a failed write.
    const bool final = end_ && std::holds_alternative<Final>(*end_);
    // A pause or cancel drops what the ring still holds, so that it takes
    // effect at once; the file keeps the bytes before them, in order.
    const bool stop =
        final && (std::get<Final>(*end_).text == kPaused || std::get<Final>(*end_).text == kCancelled);
    // Must come before the flushes below, since bytes may still be waiting in the ring. A failed
    // write outranks a retry, but not a final end already recorded.
    if (const std::error_code error = stop_writing(!stop); error && !final) return Final{disk_failure(error)};
    // An end chosen by the callbacks goes before whatever the exchange itself reported.
    if (end_) return std::move(*end_);
    // A refused redirect is final, while other connection failures are worth another attempt.
    if (!sent && sent.error().redirect_refused)
      return Final{fmt::format("couldn't connect: {}", sent.error().message)};
    if (!sent && !sent.error().after_head)
      return Retry{fmt::format("couldn't connect: {}", sent.error().message)};
    // The head had arrived, so body bytes may have been written; they are flushed for the next
    // attempt to resume from.
    if (!sent) {
      if (file_.is_open()) (void)file_.flush();
      return Retry{fmt::format("the connection dropped: {}", sent.error().message), received_ > start_};
    }
    if (const std::error_code error = file_.flush()) return Final{save_failure(error)};
    // With start 400, total 1000 and 600 reached, this is a retry with progress. When the total is
    // unknown an early close cannot be seen here and is left to the checksum.
    if (total_ > 0 && received_ < total_)
      return Retry{fmt::format("the connection closed early ({} of {} bytes)", received_, total_),
                   received_ > start_};
    file_ = platform::PartialFile();
    return Complete{};
  }

 private:
  Flow on_whole_file(const ResponseHead& head) {
    const std::optional<std::string_view> length = head.text_header("content-length");
    // Like the expected size, 0 stands for a length not announced.
    const std::uint64_t announced = length ? parse_unsigned_decimal(*length).value_or(0) : 0;
    // Compared before the partial file is opened, because opening it for a 200 answer empties it:
    // a wrong size leaves the kept bytes alone.
    if (announced > 0 && expected_size_ > 0 && announced != expected_size_)
      return end(Final{offered_size(announced, expected_size_)});
    // A 200 answer carries the whole file even if a range was asked for, so writing starts at 0
    // and the kept bytes are given up.
    return start_writing(announced > 0 ? announced : expected_size_, 0);
  }

  Flow on_partial_content(const ResponseHead& head) {
    const std::optional<std::string_view> value = head.text_header("content-range");
    const std::optional<ContentRange> range = value ? parse_content_range(*value) : std::nullopt;
    if (!range) return end(Retry{std::string(kUnreadablePartial)});
    if (range->total && expected_size_ > 0 && *range->total != expected_size_)
      return end(Final{offered_size(*range->total, expected_size_)});
    // The server may leave the total open with "*"; the size the release lists then stands in, and
    // 0 remains when neither is known.
    const std::uint64_t total = range->total.value_or(expected_size_);
    // With 500 bytes kept, "bytes 500-999/1000" appends at 500. The test for kept_ > 0 sends an
    // empty partial file to the next line, which creates it anew.
    if (range->first == kept_ && kept_ > 0) return start_writing(total, kept_);
    if (range->first == 0) return start_writing(total, 0);
    // Bytes from any other offset cannot be placed in the partial file:
    // start again from byte 0.
    if (const std::error_code error = open_partial(false)) return end(Final{save_failure(error)});
    return end(Retry{std::string(kUnreadablePartial)});
  }

  // Appends at `start` when it is the kept size; otherwise empties the file.
  Flow start_writing(std::uint64_t total, std::uint64_t start) {
    // The file has to be open before begin_attempt gets it, and the writer has to be ready before
    // the ring is made, since the ring's stages call the writer.
    if (const std::error_code error = open_partial(start > 0)) return end(Final{save_failure(error)});
    total_ = total;
    start_ = received_ = start;
    writer_.begin_attempt(file_, start);
    // Hashing and writing take a thread each: together on one they fall
    // behind the transfer.
    std::vector<WriteRing::Stage> stages{
        {.thread_name = "vakro-hasher",
         .take =
             [this](std::span<const std::uint8_t> bytes) {
               writer_.hash(bytes);
               return std::error_code();
             }},
        {.thread_name = "vakro-writer", .take = [this](std::span<const std::uint8_t> bytes) {
           if (hooks_.before_write) hooks_.before_write();
           return writer_.write(bytes);
         }}};
    ring_.emplace(std::move(stages), hooks_.ring_full);
    writing_ = true;
    // Total 10 MiB and start 4 MiB allow 7 MiB of body: the 6 still to come and 1 to spare.
    // std::min keeps the subtraction from wrapping when more is kept than the server's total.
    read_limit_ = total > 0 ? (total - std::min(start, total)) + kMiB : kUnknownTotalReadLimit;
    report_downloading();
    return Flow::Continue;
  }

  std::error_code open_partial(bool append) {
    auto opened = append ? platform::PartialFile::open_for_append(partial_)
                         : platform::PartialFile::create_empty(partial_);
    if (!opened) return opened.error();
    file_ = std::move(*opened);
    return {};
  }

  // Has the ring write what it holds (`drain`) or drop it, and the writer
  // let go of the file; the first failure to write, if any.
  std::error_code stop_writing(bool drain) {
    // Later calls do nothing but return the stored error, so on_body, finish and the destructor
    // may each call this.
    if (writing_) {
      (void)(drain ? ring_->finish() : ring_->abandon());
      // The ring goes first because its stages use the writer; only then is the writer told to let
      // go of the file.
      ring_.reset();
      write_error_ = writer_.end_attempt();
      writing_ = false;
    }
    return write_error_;
  }

  void report_downloading() const {
    // received_ counts bytes handed to the ring, so the reported progress can run ahead of what is
    // on disk.
    if (progress_) progress_({.stage = TransferStage::Downloading, .bytes = received_, .total = total_});
  }

  // Records the verdict for finish and gives the callback the value that stops the exchange.
  Flow end(AttemptEnd how) {
    end_ = std::move(how);
    return Flow::Stop;
  }

  std::filesystem::path partial_;
  // The partial file's size when the attempt was made, and the offset asked for in its Range
  // header.
  std::uint64_t kept_;
  std::uint64_t expected_size_;
  const std::atomic<std::uint8_t>& control_;
  const ProgressCallback& progress_;
  HashingWriter& writer_;
  const WriterHooks& hooks_;
  platform::PartialFile file_;
  std::optional<WriteRing> ring_;
  bool writing_ = false;  // the ring and the writer hold the file
  // Outlives the ring, so that finish still sees a failure found by an earlier stop_writing.
  std::error_code write_error_;
  std::uint64_t total_ = 0;  // 0: unknown
  std::uint64_t start_ = 0;
  // The position in the whole file, kept bytes included: with start_ 400 and 200 bytes of body it
  // is 600, while body_bytes_ is 200.
  std::uint64_t received_ = 0;
  std::uint64_t body_bytes_ = 0;
  std::uint64_t read_limit_ = 0;
  // Empty while no callback has ended the attempt; finish then judges by the exchange and the byte
  // counts.
  std::optional<AttemptEnd> end_;
};

// A regular file (not a link) already holding the right bytes, and what it
// holds; its modification time becomes now.
std::optional<DownloadDigest> target_already_verified(const std::filesystem::path& target,
                                                      std::string_view expected_sha256) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a file with the right contents is not
  // accepted.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(target, error)) || error)
    return std::nullopt;
  if (!platform::touch_file(target)) return std::nullopt;
  const auto file = platform::open_read_only(target);
  if (!file) return std::nullopt;
  const auto digest = platform::sha256_of_descriptor(file->get(), std::numeric_limits<std::uint64_t>::max());
  if (!digest || !digests_match(digest->sha256, expected_sha256)) return std::nullopt;
  return DownloadDigest{.sha256 = digest->sha256, .size = digest->bytes};
}

// Waits 1, 2, 4, 8, 16, then 30 s for the attempt counter, reading the
// control byte every 100 ms; the stop it finds, if any.
std::optional<std::string_view> wait_before_attempt(unsigned counter,
                                                    const std::atomic<std::uint8_t>& control,
                                                    const WaitClock& wait) {
  // Counters 1 to 5 give 1, 2, 4, 8 and 16 s; from 6 on the shift stays at 5, and 32 is cut to 30.
  // The counter must be at least 1, as 0 would wrap in counter - 1.
  const std::chrono::seconds delay(std::min(1u << std::min(counter - 1, 5u), 30u));
  const auto deadline = wait.clock->monotonic() + delay;
  while (true) {
    // Read before the deadline, so a stop asked for during the last sleep still counts.
    if (const auto stop = requested_stop(control)) return stop;
    const auto now = wait.clock->monotonic();
    if (now >= deadline) return std::nullopt;
    // Rounded up so that a rest of less than a millisecond sleeps for 1 ms and does not spin with
    // sleeps of 0.
    wait.sleep(std::min<std::chrono::milliseconds>(
        100ms, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
  }
}

class Download {
 public:
  // url and target are copied; the checksum is a view and the rest are references, so the caller's
  // arguments must outlive the object.
  Download(const HttpAgents& agents, std::string_view url, const std::filesystem::path& target,
           std::uint64_t expected_size, std::string_view expected_sha256,
           const std::atomic<std::uint8_t>& control, const ProgressCallback& progress, const WaitClock& wait,
           const WriterHooks& hooks)
      : agents_(agents),
        url_(url),
        target_(target),
        partial_(partial_download_path(target, expected_size)),
        expected_size_(expected_size),
        expected_sha256_(expected_sha256),
        control_(control),
        progress_(progress),
        wait_(wait),
        hooks_(hooks) {}

  std::expected<DownloadDigest, std::string> run() {
    if (target_.has_parent_path()) {
      // The folder must exist before a partial file can be created.
      if (const std::error_code error = platform::create_private_folders(target_.parent_path())) {
        if (platform::is_refused_folder(error)) return std::unexpected(error.message());
        return std::unexpected(
            fmt::format("couldn't create {} ({})", target_.parent_path().string(), error.message()));
      }
    }
    // A target that already matches is returned without any request, after one progress report.
    if (auto found = target_already_verified(target_, expected_sha256_)) {
      report(TransferStage::Downloading, expected_size_, expected_size_);
      return std::move(*found);
    }
    return attempt_loop();
  }

  // 0 when no writer was ever needed, as when the target already matched.
  [[nodiscard]] std::uint64_t bytes_read_back() const { return writer_ ? writer_->bytes_read_back() : 0; }

 private:
  std::expected<DownloadDigest, std::string> attempt_loop() {
    // The first mismatch buys one fresh download; the second ends the call.
    bool mismatch_seen = false;
    unsigned counter = 0;
    while (true) {
      if (const auto stop = requested_stop(control_)) return stopped(*stop);
      // Asked anew in every round, because the last attempt may have extended, emptied or deleted
      // the file.
      const std::uint64_t kept = has_partial_download(target_, expected_size_).size;
      if (counter > kMaxAttemptsWithoutProgress) {
        log::warn(kHttpLogTarget, "{}: no progress after {} attempts; pausing", url_, counter);
        // Ends as a pause and not as an error, so the partial file stays for a later call.
        return stopped(kPaused);
      }
      if (counter >= 1) {
        report(TransferStage::Reconnecting, kept, expected_size_);
        if (const auto stop = wait_before_attempt(counter, control_, wait_)) return stopped(*stop);
      }
      // Longer than the release lists, so it cannot be a beginning of the file; it is deleted and
      // the round starts over with nothing kept.
      if (expected_size_ > 0 && kept > expected_size_) {
        std::error_code error;
        std::filesystem::remove(partial_, error);
        if (error) return failed(save_failure(error));
        continue;
      }
      // A partial file of exactly the listed size needs no request and goes straight to
      // verification. With no listed size the server has to be asked.
      if (expected_size_ == 0 || kept != expected_size_) {
        AttemptEnd end = attempt(kept);
        if (auto* retry = std::get_if<Retry>(&end)) {
          log::info(kHttpLogTarget, "{}: {}; retrying", url_, retry->text);
          // Progress sets the counter to 1 and not 0, so the next attempt still waits 1 s.
          counter = retry->progress ? 1 : counter + 1;
          continue;
        }
        if (auto* final = std::get_if<Final>(&end)) return failed(std::move(final->text));
      }
      if (auto verified = partial_verified()) return move_to_target(std::move(*verified));
      std::error_code ignored;
      // The bytes failed verification, so resuming from them would fail again; the next round must
      // start from an empty file.
      std::filesystem::remove(partial_, ignored);
      if (mismatch_seen) return std::unexpected(std::string(kChecksumMismatch));
      mismatch_seen = true;
      log::warn(kHttpLogTarget, "checksum mismatch for {}; downloading again from the start", url_);
      // The fresh download starts without a wait and with the full number of attempts.
      counter = 0;
    }
  }

  AttemptEnd attempt(std::uint64_t kept) {
    // "identity" asks for the file's own bytes. With compressed content the offsets, the size
    // checks and the hash would no longer be about the same bytes.
    Request request{.method = Method::Get, .url = url_, .headers = {{"Accept-Encoding", "identity"}}};
    // With 500 bytes kept this is "bytes=500-", everything from the first missing byte on.
    if (kept > 0) request.headers.push_back({"Range", fmt::format("bytes={}-", kept)});
    Attempt attempt(partial_, kept, expected_size_, control_, progress_, writer(), hooks_);
    const std::expected<void, TransportError> sent = agents_.download.send(request, attempt);
    // Called once the exchange is over: it stops the ring's work and yields the attempt's verdict.
    return attempt.finish(sent);
  }

  // The partial file's digest and size, when they are those asked for. Bytes
  // this call wrote are not read back: they were hashed on their way to the
  // file.
  std::optional<DownloadDigest> partial_verified() {
    const auto file = platform::PartialFile::open_for_reading(partial_);
    const auto size = file ? file->size() : std::unexpected(file.error());
    // An unreadable or wrong size gives the same empty result as a wrong checksum, so the loop
    // treats both as a mismatch.
    if (!size || (expected_size_ > 0 && *size != expected_size_)) return std::nullopt;
    // The size is passed on so that the digest is asked for the file's present length.
    std::optional<std::string> digest = writer().digest(*size);
    if (!digest || !digests_match(*digest, expected_sha256_)) return std::nullopt;
    return DownloadDigest{.sha256 = std::move(*digest), .size = *size};
  }

  // Started with the first attempt, and kept to the end of the call.
  HashingWriter& writer() {
    if (!writer_) writer_.emplace(partial_);
    return *writer_;
  }

  std::expected<DownloadDigest, std::string> move_to_target(DownloadDigest verified) {
    // Reached only with a verified partial file, so the target name never receives unchecked bytes
    // from this call.
    if (const std::error_code error = platform::move_into_place(partial_, target_))
      return std::unexpected(save_failure(error));
    return verified;
  }

  // "paused" keeps the partial file; "cancelled" deletes it.
  std::unexpected<std::string> stopped(std::string_view stop) {
    if (stop == kCancelled) {
      std::error_code ignored;
      std::filesystem::remove(partial_, ignored);
    }
    return std::unexpected(std::string(stop));
  }

  std::unexpected<std::string> failed(std::string text) {
    // An attempt reports a stop as final text; it is sent on to stopped, so that a cancel deletes
    // the partial file and neither stop is logged as a failure.
    if (text == kPaused || text == kCancelled) return stopped(text);
    log::warn(kHttpLogTarget, "download of {} failed: {}", url_, text);
    return std::unexpected(std::move(text));
  }

  void report(TransferStage stage, std::uint64_t bytes, std::uint64_t total) const {
    if (progress_) progress_({.stage = stage, .bytes = bytes, .total = total});
  }

  const HttpAgents& agents_;
  std::string url_;
  std::filesystem::path target_;
  // Derived from the target and the listed size, the same pair has_partial_download is asked with.
  std::filesystem::path partial_;
  std::uint64_t expected_size_;
  std::string_view expected_sha256_;
  const std::atomic<std::uint8_t>& control_;
  const ProgressCallback& progress_;
  const WaitClock& wait_;
  const WriterHooks& hooks_;
  std::optional<HashingWriter> writer_;
};

}  // namespace

std::expected<DownloadDigest, std::string> download_resumable(
    const HttpAgents& agents, std::string_view url, const std::filesystem::path& target,
    std::uint64_t expected_size, std::string_view expected_sha256, const std::atomic<std::uint8_t>& control,
    const ProgressCallback& progress, const WaitClock& wait, DownloadTally* tally, const WriterHooks& hooks) {
  Download download(agents, url, target, expected_size, expected_sha256, control, progress, wait, hooks);
  auto result = download.run();
  // Filled in after run, whether it succeeded or not.
  if (tally) tally->bytes_read_back = download.bytes_read_back();
  return result;
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
  if (!is_header_text(value)) return std::nullopt;
  value = unicode::trim_white_space(value);
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view range = value.substr(0, slash);
  const std::string_view total = unicode::trim_white_space(value.substr(slash + 1));
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> first =
      parse_unsigned_decimal(unicode::trim_white_space(range.substr(0, dash)));
  if (!first) return std::nullopt;
  if (total == "*") return ContentRange{.first = *first, .total = std::nullopt};
  const std::optional<std::uint64_t> number = parse_unsigned_decimal(total);
  if (!number) return std::nullopt;
  return ContentRange{.first = *first, .total = number};
}

}  // namespace vakro::net
