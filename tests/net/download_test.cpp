/*
 * Runs download_resumable against a local HTTPS server with scripted replies. A call first uses
 * what the target or a kept .part file already holds, asks for the rest with a Range header,
 * hashes the bytes on their way to the part, and moves it to the target once the digest agrees.
 * Dropped connections and many odd answers lead to another attempt after a wait; a wrong size, a
 * withdrawn file or a failed write ends the call. The Download fixture holds the shared control
 * flag, the reports and a clock that moves only in sleeps; the killed download works without it.
 */
#include "net/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cctype>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "base/log.h"
#include "feed/digest.h"
#include "net/net_fixture.h"
#include "net/partial_download.h"
#include "net/write_ring.h"
#include "support/fake_time.h"
#include "support/named_rows.h"
#include "support/read_file.h"

namespace vakro::net {
namespace {
using namespace std::chrono_literals;
using rows::PrintTo;
using rows::row_name;
using test_support::read_file;
using testing::direct_agents;
using ::testing::ElementsAre;
using vakro::testing::Reply;

// The size is also part of the partial file's name, as in x.msi.1000.part.
constexpr std::uint64_t kSize = 1000;

// Gives each offset a letter so that misplaced bytes show: offsets 0, 1 and 2 give a, h and o, and
// offset 26 gives b because every block of 26 moves on by one. The pattern repeats only after 676
// bytes, so a piece written at a wrong offset changes the content unless it is off by a multiple
// of that.
std::string make_content(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return content;
}

// Must stay above kDigest, which is computed from it during start-up in the order of definition.
const std::string kContent = make_content(kSize);
const std::string kDigest = feed::sha256_hex(kContent);

// Replaces what the file held. The stream is a temporary, so it is closed at the end of the
// statement and the next line sees the bytes. It creates no folders.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The range is sent as given and not checked against the body, so tests can make the two disagree.
Reply partial_reply(std::string_view range, std::string body) {
  return Reply{.status = 206, .headers = {{"Content-Range", std::string(range)}}, .body = std::move(body)};
}

class Download : public ::testing::Test, protected testing::ServerTest {
 protected:
  // Tests put files into this folder with write_file before a download has had a chance to create
  // it.
  Download() { std::filesystem::create_directories(target.parent_path()); }

  std::expected<DownloadDigest, std::string> download(std::uint64_t size = kSize,
                                                      const std::string& sha = kDigest) {
    return download_at(server.url("/x.msi"), size, sha);
  }
  std::expected<DownloadDigest, std::string> download_at(const std::string& url, std::uint64_t size = kSize,
                                                         const std::string& sha = kDigest) {
    return download_resumable(agents, url, target, size, sha, control, progress, wait);
  }

  // The length of each wait between attempts, from the Reconnecting reports.
  std::vector<std::chrono::milliseconds> waits() const {
    std::vector<std::chrono::milliseconds> lengths;
    // Pairs the nth Reconnecting report with the end of the nth wait: a report at 1000 ms whose
    // last sleep step ends at 3000 ms gives 2 s. at() throws if a reported wait had no sleep.
    for (std::size_t i = 0; i < reconnect_times.size(); ++i)
      lengths.push_back(wait_ends.at(i) - reconnect_times[i]);
    return lengths;
  }

  // Counts over every request the server has seen in this test, not just those of the last call;
  // the value is empty when no Range was sent.
  std::optional<std::string> range_of(std::size_t request) const {
    return server.requests().at(request).header("Range");
  }

  const HttpAgents agents = direct_agents();
  platform::testing::TemporaryFolder folder;
  // Built from folder, and partial is built from it, so these three members must keep their order.
  const std::filesystem::path target = folder.path() / "downloads" / "x.msi";
  const std::filesystem::path partial = partial_download_path(target, kSize);
  vakro::testing::FakeTime time;
  // Points at the fixture's own time, so the waits take no real time.
  const WaitClock wait{.clock = &time, .sleep = [this](std::chrono::milliseconds d) { time.sleep(d); }};
  // The caller's side of a transfer: a test writes it and the download reads it. It keeps its last
  // value, so a test that calls again after a stop must set it back.
  std::atomic<std::uint8_t> control = kTransferGoOn;
  std::vector<TransferProgress> reports;
  std::vector<std::chrono::milliseconds> reconnect_times;
  std::vector<std::chrono::milliseconds> wait_ends;
  // Keeps every report and, for a reconnect, the fake time at which its wait begins.
  const ProgressCallback progress = [this](const TransferProgress& report) {
    reports.push_back(report);
    if (report.stage == TransferStage::Reconnecting) reconnect_times.push_back(time.elapsed());
  };
  log::Capture capture;

  void SetUp() override {
    // A wait ends when the next request is sent (time only moves in waits).
    time.on_sleep = [this] {
      // A wait is slept in steps. The first step after a new report adds an entry and later steps
      // overwrite it, so the entry ends up holding the time of the last step. This relies on a
      // Reconnecting report coming before the first sleep.
      if (wait_ends.size() < reconnect_times.size()) wait_ends.resize(reconnect_times.size());
      wait_ends.back() = time.elapsed();
    };
  }
};

TEST_F(Download, ACorrectTargetIsKeptWithoutARequest) {
  write_file(target, kContent);
  // Dated a day back so that a refreshed time can be told apart: the check below wants it more
  // than 23 hours newer, which shows that the accepted file was touched.
  const auto old = std::filesystem::file_time_type::clock::now() - 24h;
  std::filesystem::last_write_time(target, old);

  ASSERT_TRUE(download());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_THAT(reports, ElementsAre(TransferProgress{TransferStage::Downloading, kSize, kSize}));
  EXPECT_GT(std::filesystem::last_write_time(target), old + 23h);
}

// Whichever way the bytes came (fetched, resumed, or found complete), the
// digest handed back is the one computed over them, in lower case, with
// their size: later checks take it instead of reading the file again.
TEST_F(Download, HandsBackTheDigestOfTheBytesItAccepted) {
  const DownloadDigest expected{.sha256 = kDigest, .size = kSize};
  // The digest is passed in upper case and expected back in lower case, so the comparison must
  // ignore case and the result must not echo the argument.
  std::string upper = kDigest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* name;
    std::function<void()> prepare;
    // Zero stands for an unknown size; the size handed back must then come from the bytes
    // themselves.
    std::uint64_t size;
  } rows[] = {
      {"fetched", [&] { server.script("/x.msi", {Reply{.body = kContent}}); }, kSize},
      {"fetched without a size", [&] { server.script("/x.msi", {Reply{.body = kContent}}); }, 0},
      {"resumed",
       [&] {
         write_file(partial, kContent.substr(0, 400));
         server.script("/x.msi", {partial_reply("bytes 400-999/1000", kContent.substr(400))});
       },
       kSize},
      {"kept part complete", [&] { write_file(partial, kContent); }, kSize},
      {"target complete", [&] { write_file(target, kContent); }, kSize},
  };
  for (const auto& row : rows) {
    // Without this the file finished by the previous row would be accepted and the row's own way
    // never tried.
    std::filesystem::remove(target);
    row.prepare();
    EXPECT_EQ(download(row.size, upper), expected) << row.name;
  }
}

TEST_F(Download, AFreshDownloadIsVerifiedAndMovedToTheTarget) {
  server.script("/x.msi", {Reply{.body = kContent}});

  ASSERT_TRUE(download());
  EXPECT_EQ(read_file(target), kContent);
  EXPECT_FALSE(std::filesystem::exists(partial));
  // A compressed answer would have other lengths and offsets than the file, and both the size
  // check and resuming count in bytes of the file.
  EXPECT_EQ(server.requests().at(0).header("Accept-Encoding"), "identity");
  EXPECT_EQ(range_of(0), std::nullopt);
  EXPECT_EQ(reports.front(), (TransferProgress{TransferStage::Downloading, 0, kSize}));
  EXPECT_EQ(reports.back(), (TransferProgress{TransferStage::Downloading, kSize, kSize}));
}

TEST_F(Download, AKeptPartIsResumedWithARange) {
  // The name is written out here instead of taken from partial_download_path, so a change of the
  // naming, which would orphan parts already on disk, fails this test.
  write_file(target.parent_path() / "x.msi.1000.part", kContent.substr(0, 400));
  server.script("/x.msi", {partial_reply("bytes 400-999/1000", kContent.substr(400))});

  ASSERT_TRUE(download());
  EXPECT_EQ(range_of(0), "bytes=400-");
  EXPECT_EQ(read_file(target), kContent);
  // Progress starts at the 400 bytes already there, not at zero.
  EXPECT_EQ(reports.front(), (TransferProgress{TransferStage::Downloading, 400, kSize}));
}

// With all 1000 bytes present there is nothing to ask for; the digest alone decides whether the
// part becomes the target.
TEST_F(Download, AKeptPartOfTheExpectedSizeIsOnlyVerified) {
  write_file(partial, kContent);
  ASSERT_TRUE(download());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(read_file(target), kContent);
}

TEST_F(Download, AKeptPartLargerThanTheFileStartsOver) {
  // 1005 bytes can't be the beginning of a 1000-byte file, so the part is dropped before the first
  // request, which carries no Range and costs no wait.
  write_file(partial, kContent + "extra");
  server.script("/x.msi", {Reply{.body = kContent}});

  ASSERT_TRUE(download());
  EXPECT_EQ(range_of(0), std::nullopt);
  EXPECT_EQ(time.elapsed(), 0ms);
}

TEST_F(Download, AWholeAnswerOrARangeFromZeroRewritesTheKeptPart) {
  const std::vector<std::pair<std::string_view, Reply>> answers{
      {"IgnoredRange", Reply{.body = kContent}},
      {"RangeFromZero", partial_reply("bytes 0-999/1000", kContent)},
  };
  for (const auto& [name, reply] : answers) {
    std::filesystem::remove(target);
    // Filler that is not the beginning of the content: if the answer were appended to it, or any
    // of it were kept, the digest would not match.
    write_file(partial, std::string(400, 'z'));
    server.script("/x.msi", {reply});
    ASSERT_TRUE(download()) << name;
    EXPECT_EQ(read_file(target), kContent) << name;
  }
}

// The request asks from 400 but the answer begins at 200. Appending it would store bytes 200 to
// 399 twice, so the part is given up and the second request asks for the whole file.
TEST_F(Download, ARangeFromAnotherOffsetIsNotAppendedButStartedOver) {
  write_file(partial, kContent.substr(0, 400));
  server.script("/x.msi",
                {partial_reply("bytes 200-999/1000", kContent.substr(200)), Reply{.body = kContent}});

  ASSERT_TRUE(download());
  EXPECT_EQ(read_file(target), kContent);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(range_of(0), "bytes=400-");
  EXPECT_EQ(range_of(1), std::nullopt);
  EXPECT_THAT(waits(), ElementsAre(1s));
}

TEST_F(Download, AnUnreachableServerIsTriedEightTimesThenPaused) {
  const std::string url =
      "https://127.0.0.1:" + std::to_string(vakro::testing::closed_local_port()) + "/x.msi";

  EXPECT_EQ(download_at(url), std::unexpected(std::string(kPaused)));
  // Eight attempts have seven waits between them. They double from one second and stop growing at
  // 30; together they make 91 seconds of fake time.
  EXPECT_THAT(waits(), ElementsAre(1s, 2s, 4s, 8s, 16s, 30s, 30s));
  EXPECT_TRUE(
      capture.contains(log::Level::Warn, kHttpLogTarget, url + ": no progress after 8 attempts; pausing"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kHttpLogTarget, url + ": couldn't connect: "));
  // The first report is already a reconnect, since no byte had arrived that could be reported as
  // downloading.
  EXPECT_EQ(reports.front(), (TransferProgress{TransferStage::Reconnecting, 0, kSize}));
}

TEST_F(Download, AConnectionThatDropsAfterSomeBytesWaitsOneSecondAndResumes) {
  server.script("/x.msi", {Reply{.status = 500}, Reply{.status = 500},
                           Reply{.body = kContent.substr(0, 300), .announced_length = kSize},
                           partial_reply("bytes 300-999/1000", kContent.substr(300))});

  ASSERT_TRUE(download());
  // The two refusals wait 1 s and 2 s. The third attempt brings 300 bytes, which resets the count,
  // so the next wait is 1 s again and not 4 s.
  EXPECT_THAT(waits(), ElementsAre(1s, 2s, 1s));
  EXPECT_EQ(range_of(3), "bytes=300-");
  EXPECT_TRUE(capture.contains(log::Level::Info, kHttpLogTarget, ": HTTP 500; retrying"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kHttpLogTarget, ": the connection dropped: "));
}

// Bytes are hashed on their way to the partial file, and the digest lasts
// across attempts: only a part kept by an earlier call is read back, once.
TEST_F(Download, ADownloadCutEightTimesReadsBackNoByteItWrote) {
  // The odd 17 bytes keep the size off round buffer boundaries.
  const std::string big = make_content(3 * 1024 * 1024 + 17);
  const std::uint64_t size = big.size();
  const std::filesystem::path part = partial_download_path(target, size);
  // One round starts from nothing and one from a part that an earlier call would have left.
  for (const std::uint64_t kept : {std::uint64_t{0}, std::uint64_t{400'000}}) {
    std::filesystem::remove(target);
    if (kept > 0) write_file(part, big.substr(0, kept));
    std::vector<Reply> replies;
    for (int cut = 0; cut <= 8; ++cut) {
      // Splits what is left into nine pieces whose ends meet. For 3145745 bytes and nothing kept,
      // the first piece is 0 to 349527 and the second 349527 to 699054; the last runs to the size
      // itself, so rounding loses no byte.
      const std::uint64_t from = kept + (size - kept) * cut / 9;
      const std::uint64_t to = cut == 8 ? size : kept + (size - kept) * (cut + 1) / 9;
      std::string body = big.substr(from, to - from);
      // The announced length covers everything up to the end of the file while the body holds one
      // piece, so each attempt breaks off except the last, where the two agree. Only a request
      // from offset 0 gets a plain answer.
      replies.push_back(from == 0 ? Reply{.body = std::move(body), .announced_length = size}
                                  : Reply{.status = 206,
                                          .headers = {{"Content-Range",
                                                       fmt::format("bytes {}-{}/{}", from, size - 1, size)}},
                                          .body = std::move(body),
                                          .announced_length = size - from});
    }
    server.script("/x.msi", std::move(replies));
    // The server's record runs on through both rounds, so the requests of this round are the
    // difference.
    const std::size_t asked = server.requests().size();
    DownloadTally tally;

    ASSERT_TRUE(download_resumable(agents, server.url("/x.msi"), target, size, feed::sha256_hex(big), control,
                                   progress, wait, &tally))
        << kept;
    EXPECT_EQ(read_file(target), big) << kept;
    EXPECT_EQ(tally.bytes_read_back, kept);
    // Nine attempts exceed the limit of eight without progress, but each one brings bytes and so
    // starts the count anew.
    EXPECT_EQ(server.requests().size() - asked, 9u) << kept;
  }
}

TEST_F(Download, ABodyThatEndsEarlyIsResumed) {
  // A chunked body can end properly after 600 bytes. The transport sees no error, so only the
  // comparison with the expected size shows that the file isn't complete.
  server.script("/x.msi", {Reply{.body = kContent.substr(0, 600), .chunked = true},
                           partial_reply("bytes 600-999/1000", kContent.substr(600))});

  ASSERT_TRUE(download());
  EXPECT_EQ(range_of(1), "bytes=600-");
  EXPECT_TRUE(capture.contains(log::Level::Info, kHttpLogTarget,
                               ": the connection closed early (600 of 1000 bytes); retrying"));
}

// The size is passed by five bytes, so what was received can't be part of the right file; the
// second request has no Range because nothing of it is kept.
TEST_F(Download, MoreBytesThanTheFileHoldsAreRetriedFromTheStart) {
  server.script("/x.msi", {Reply{.body = kContent + "extra", .chunked = true}, Reply{.body = kContent}});

  ASSERT_TRUE(download());
  EXPECT_EQ(range_of(1), std::nullopt);
  EXPECT_TRUE(capture.contains(log::Level::Info, kHttpLogTarget,
                               ": the server sent more than the file's size; retrying"));
}

TEST_F(Download, AFirstChecksumMismatchStartsOverAtOnceAndASecondEndsTheDownload) {
  const std::string wrong(kSize, 'w');
  // The one scripted reply answers both requests, so the second try fails as well. The size is
  // right both times, which leaves the digest as the only thing that can refuse it.
  server.script("/x.msi", {Reply{.body = wrong}});

  EXPECT_EQ(download(), std::unexpected(std::string(
                            "the download doesn't match its published checksum, so it wasn't installed")));
  EXPECT_EQ(server.requests().size(), 2u);
  // The retry after a mismatch is made without a wait, unlike one after a connection error.
  EXPECT_EQ(time.elapsed(), 0ms);
  EXPECT_FALSE(std::filesystem::exists(partial));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(capture.contains(
      log::Level::Warn, kHttpLogTarget,
      "checksum mismatch for " + server.url("/x.msi") + "; downloading again from the start"));
}

TEST_F(Download, ASecondTryAfterAMismatchCanSucceed) {
  server.script("/x.msi", {Reply{.body = std::string(kSize, 'w')}, Reply{.body = kContent}});
  ASSERT_TRUE(download());
  EXPECT_EQ(read_file(target), kContent);
}

// The clock moves only in the download's own sleeps: a wait read in steps
// of at most 100 ms, that ends at the first step after the cancel, answers
// within 100 ms however busy the machine.
TEST_F(Download, CancelDuringAWaitEndsWithin100MillisecondsAndDeletesThePart) {
  write_file(partial, kContent.substr(0, 400));
  server.script("/x.msi", {Reply{.status = 503}});
  std::optional<std::size_t> sleeps_at_cancel;
  // Copied before on_sleep is replaced, so the fixture's record of waits goes on inside the new
  // hook.
  const auto wait_ended = time.on_sleep;
  time.on_sleep = [&] {
    wait_ended();
    // Falls inside the second wait: the first ends at 1000 ms and the second would last until 3000
    // ms. The flag is set once, and the number of sleeps at that moment is kept for the check
    // below.
    if (!sleeps_at_cancel && time.elapsed() >= 1550ms) {
      control = kTransferCancel;
      sleeps_at_cancel = time.sleeps().size();
    }
  };

  EXPECT_EQ(download(), std::unexpected(std::string(kCancelled)));
  ASSERT_TRUE(sleeps_at_cancel);
  EXPECT_THAT(time.sleeps(), ::testing::Each(::testing::Le(100ms)));
  // No further sleep may follow the step in which the cancel was set.
  EXPECT_EQ(time.sleeps().size(), *sleeps_at_cancel) << "slept on after the cancel";
  EXPECT_FALSE(std::filesystem::exists(partial));
}

TEST_F(Download, PauseDuringAWaitKeepsThePart) {
  write_file(partial, kContent.substr(0, 400));
  server.script("/x.msi", {Reply{.status = 503}});
  time.on_sleep = [&] {
    if (time.elapsed() >= 500ms) control = kTransferPause;
  };

  EXPECT_EQ(download(), std::unexpected(std::string(kPaused)));
  // Ends exactly on the step that set the pause, and unlike a cancel leaves the 400 bytes in
  // place.
  EXPECT_EQ(time.elapsed(), 500ms);
  EXPECT_EQ(read_file(partial), kContent.substr(0, 400));
}

TEST_F(Download, CancelDuringTheBodyStopsReadingAndDeletesThePart) {
  const std::string big = make_content(4 * 1024 * 1024);
  server.script("/x.msi", {Reply{.body = big}});
  const ProgressCallback cancel_on_bytes = [&](const TransferProgress& report) {
    // Raises the cancel from inside the transfer, at the first report with bytes, when the body is
    // under way.
    if (report.bytes > 0) control = kTransferCancel;
  };

  EXPECT_EQ(download_resumable(agents, server.url("/x.msi"), target, big.size(), feed::sha256_hex(big),
                               control, cancel_on_bytes, wait),
            std::unexpected(std::string(kCancelled)));
  EXPECT_FALSE(std::filesystem::exists(partial_download_path(target, big.size())));
}

// The download's writer held before its second buffer: the first is in
// the file, and the ring fills behind it.
class HeldWriter {
 public:
  // The hooks keep a pointer to this object, so it must outlive the download that uses them.
  WriterHooks hooks() {
    return {.before_write =
                [this] {
                  // Only the second write blocks, until release(); the first has gone through by
                  // then.
                  if (++writes_ == 2) released_.wait();
                },
            .ring_full =
                [this] {
                  // A ring that fills while the first buffer is still being written doesn't count;
                  // the signal must mean that one buffer is in the file and the writer is held.
                  if (writes_ == 2) tell();
                }};
  }
  // May be called once for each object, because a promise hands out its future only once.
  void wait_until_full() { full_.get_future().wait(); }
  void release() { release_.set_value(); }
  // A download that ended without filling the ring ends the wait too.
  void tell() {
    // Both the hook and the end of the download may call this. The exchange lets only the first
    // one set the promise, since setting it twice throws.
    if (!told_.exchange(true)) full_.set_value();
  }

 private:
  std::atomic<int> writes_ = 0;
  std::atomic<bool> told_ = false;
  std::promise<void> full_;
  std::promise<void> release_;
  // Declared after release_, from which it is made. A shared future can be waited on through a
  // const member.
  const std::shared_future<void> released_ = release_.get_future().share();
};

constexpr std::uint64_t kRingBytes = WriteRing::kBuffers * WriteRing::kBufferBytes;

// While the disk lags, the transfer takes no more than the ring holds
// behind what was written. A pause or cancel then drops what the ring
// holds: after a pause the part holds the first bytes, and the next call
// resumes it and verifies; after a cancel nothing is left and the next call
// starts over.
TEST_F(Download, AStopWhileTheRingHoldsUnwrittenBytesLeavesAPartThatResumes) {
  // Twice what the ring holds, so the ring is sure to fill while the writer is held.
  const std::string big = make_content(2 * kRingBytes);
  const std::uint64_t size = big.size();
  const std::string sha = feed::sha256_hex(big);
  const std::filesystem::path part = partial_download_path(target, size);
  const struct {
    std::string_view outcome;
    std::uint8_t stop;
  } rows[] = {{kPaused, kTransferPause}, {kCancelled, kTransferCancel}};
  for (const auto& row : rows) {
    std::filesystem::remove(target);
    // The flag and the reports are shared by both rows; clearing them makes reports.back() below
    // speak of this download.
    control = kTransferGoOn;
    reports.clear();
    server.script("/x.msi", {Reply{.body = big}});
    HeldWriter held;
    std::expected<DownloadDigest, std::string> stopped;
    // The download needs its own thread, because this one has to wait for the full ring, set the
    // stop and then let the writer go.
    std::thread job([&] {
      stopped = download_resumable(agents, server.url("/x.msi"), target, size, sha, control, progress, wait,
                                   nullptr, held.hooks());
      // If the download ended early, this wakes the waiting thread, which would otherwise hang.
      held.tell();
    });
    held.wait_until_full();
    // The transfer waits for room and reports nothing meanwhile.
    ASSERT_FALSE(reports.empty());
    // At most one written buffer and a full ring behind it have been taken from the connection.
    EXPECT_LE(reports.back().bytes, WriteRing::kBufferBytes + kRingBytes) << row.outcome;
    // Set before the release, so that the freed transfer finds the stop at once instead of taking
    // in more of the body.
    control = row.stop;
    held.release();
    job.join();

    EXPECT_EQ(stopped, std::unexpected(std::string(row.outcome)));
    // Stays zero after a cancel, so the next call is expected to read back nothing and fetch the
    // whole file.
    std::uint64_t kept = 0;
    if (row.stop == kTransferPause) {
      const std::string left = read_file(part);
      kept = left.size();
      // The first buffer had reached the file before the stop. How much of the rest follows is
      // left open, so the part is checked for a range of sizes and for being the true beginning of
      // the content.
      EXPECT_GE(kept, WriteRing::kBufferBytes);
      EXPECT_LE(kept, WriteRing::kBufferBytes + kRingBytes);
      EXPECT_TRUE(std::string_view(big).starts_with(left));
      server.script("/x.msi",
                    {partial_reply(fmt::format("bytes {}-{}/{}", kept, size - 1, size), big.substr(kept))});
    } else {
      EXPECT_FALSE(std::filesystem::exists(part));
    }
    control = kTransferGoOn;
    DownloadTally tally;
    ASSERT_TRUE(
        download_resumable(agents, server.url("/x.msi"), target, size, sha, control, progress, wait, &tally))
        << row.outcome;
    // Compared inside EXPECT_TRUE so that a failure doesn't print the whole file.
    EXPECT_TRUE(read_file(target) == big) << row.outcome;
    EXPECT_EQ(tally.bytes_read_back, kept) << row.outcome;
  }
}

// A download killed while its ring holds bytes not yet written leaves the
// bytes before them, and the next download resumes from there and
// verifies. The killed download runs in a child process with a server of
// its own, forked while this process runs no other thread.
TEST(KilledDownload, LeavesTheBytesWrittenBeforeTheRingAndResumes) {
  const platform::testing::TemporaryFolder folder;
  const std::filesystem::path target = folder.path() / "downloads" / "x.msi";
  const std::string big = make_content(2 * kRingBytes);
  const std::uint64_t size = big.size();
  const std::string sha = feed::sha256_hex(big);
  // Carries one letter from the child: f when the ring is full, e when the download ended first.
  int said[2] = {-1, -1};
  ASSERT_EQ(::pipe(said), 0);
  // Only the forking thread lives on in a child, so a server started before this point would have
  // no running threads there. The child therefore builds its own, and the parent starts one only
  // later.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(said[0]);
    vakro::testing::HttpsTestServer server;
    server.script("/x.msi", {Reply{.body = big}});
    const vakro::testing::TrustedTestAuthority trust(server.ca_file());
    HeldWriter held;
    // The download blocks the child's main thread, and release() isn't called here, so a second
    // thread has to report the full ring.
    std::thread tell([&] {
      held.wait_until_full();
      (void)!::write(said[1], "f", 1);
    });
    const std::atomic<std::uint8_t> go_on = kTransferGoOn;
    (void)download_resumable(direct_agents(), server.url("/x.msi"), target, size, sha, go_on, {},
                             system_wait_clock(), nullptr, held.hooks());
    (void)!::write(said[1], "e", 1);
    ::_exit(1);
  }
  ::close(said[1]);
  char word = 0;
  // Waits for the child's letter. The parent has closed its own writing end, so a child that dies
  // without a word makes this return 0 instead of blocking.
  const ssize_t got = ::read(said[0], &word, 1);
  ::kill(child, SIGKILL);
  // Reaping the child makes sure it has ended before its part is read. The assertions come after
  // the kill, so a failing one leaves no process behind.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(said[0]);
  ASSERT_EQ(got, 1);
  ASSERT_EQ(word, 'f') << "the download ended before its ring was full";

  const std::filesystem::path part = partial_download_path(target, size);
  // Exactly one buffer, since the second write was held when the kill came; the bytes in the ring
  // are lost with the process.
  EXPECT_TRUE(read_file(part) == big.substr(0, WriteRing::kBufferBytes));
  vakro::testing::HttpsTestServer server;
  const vakro::testing::TrustedTestAuthority trust(server.ca_file());
  const std::uint64_t kept = WriteRing::kBufferBytes;
  server.script("/x.msi",
                {partial_reply(fmt::format("bytes {}-{}/{}", kept, size - 1, size), big.substr(kept))});
  const std::atomic<std::uint8_t> go_on = kTransferGoOn;
  DownloadTally tally;
  ASSERT_TRUE(download_resumable(direct_agents(), server.url("/x.msi"), target, size, sha, go_on, {},
                                 system_wait_clock(), &tally));
  // The resume starts right behind the buffer that survived.
  EXPECT_EQ(server.requests().at(0).header("Range"), fmt::format("bytes={}-", kept));
  EXPECT_TRUE(read_file(target) == big);
  EXPECT_EQ(tally.bytes_read_back, kept);
}

TEST_F(Download, AFileNoLongerPublishedEndsTheDownload) {
  // Both statuses end the call with the same text and without a retry, unlike the 403 in the next
  // test.
  for (int status : {404, 410}) {
    server.script("/x.msi", {Reply{.status = status}});
    EXPECT_EQ(download(), std::unexpected(std::string("the file is no longer on the release page")))
        << status;
  }
  EXPECT_TRUE(capture.contains(
      log::Level::Warn, kHttpLogTarget,
      "download of " + server.url("/x.msi") + " failed: the file is no longer on the release page"));
}

TEST_F(Download, ARefusalIsRetried) {
  server.script("/x.msi", {Reply{.status = 403}, Reply{.body = kContent}});
  ASSERT_TRUE(download());
  EXPECT_TRUE(capture.contains(log::Level::Info, kHttpLogTarget,
                               ": the server refused the download (HTTP 403); retrying"));
}

// With the signed-channel flag clear the download follows redirects, but
// only where a first address may point.
TEST_F(Download, ARedirectToPlainHttpElsewhereEndsTheDownloadWithoutWritingAndAnHttpsOneIsFollowed) {
  const std::string port = std::to_string(server.port());
  // The port is right but the scheme is plain HTTP and the address another one, so the redirect
  // must be refused before a connection is made: the server sees one request, and no file appears.
  server.script("/insecure",
                {Reply{.status = 302, .headers = {{"Location", "http://127.0.0.2:" + port + "/x.msi"}}}});
  server.script("/secure",
                {Reply{.status = 302, .headers = {{"Location", "https://localhost:" + port + "/x.msi"}}}});
  server.script("/x.msi", {Reply{.body = kContent}});
  const HttpAgents following = direct_agents(false);

  EXPECT_EQ(
      download_resumable(following, server.url("/insecure"), target, kSize, kDigest, control, progress, wait),
      std::unexpected("couldn't connect: insecure redirect location on 127.0.0.2:" + port));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(partial));

  ASSERT_TRUE(
      download_resumable(following, server.url("/secure"), target, kSize, kDigest, control, progress, wait));
  EXPECT_EQ(read_file(target), kContent);
}

TEST_F(Download, ASizeOtherThanTheReleaseListsEndsTheDownload) {
  // Leaving off the first character gives 999 bytes against the 1000 expected.
  server.script("/x.msi", {Reply{.body = kContent.substr(1)}});
  EXPECT_EQ(download(),
            std::unexpected(std::string("the server offered 999 bytes, but the release lists 1000")));

  write_file(partial, kContent.substr(0, 400));
  // The offset fits the kept part, so only the total of 2000 can give the wrong size away.
  server.script("/x.msi", {partial_reply("bytes 400-1999/2000", std::string(1600, 'x'))});
  EXPECT_EQ(download(),
            std::unexpected(std::string("the server offered 2000 bytes, but the release lists 1000")));
}

TEST_F(Download, AnUnreadableContentRangeIsRetried) {
  write_file(partial, kContent.substr(0, 400));
  // The first reply has an unknown unit and is retried. The second leaves its total open with an
  // asterisk, which is accepted because the expected size is already known. Its offset of 400 is
  // still right, so the first reply's body was not stored.
  server.script("/x.msi", {partial_reply("items 400-999/1000", kContent.substr(400)),
                           partial_reply("bytes 400-999/*", kContent.substr(400))});

  ASSERT_TRUE(download());
  EXPECT_THAT(waits(), ElementsAre(1s));
  EXPECT_TRUE(capture.contains(log::Level::Info, kHttpLogTarget,
                               ": the server sent an unreadable partial response; retrying"));
}

TEST_F(Download, WithoutAnExpectedSizeTheAnswerGivesTheTotal) {
  // With no expected size the part's name is built with 0, so it differs from the fixture's
  // partial.
  const std::filesystem::path unsized = partial_download_path(target, 0);
  server.script("/x.msi", {Reply{.body = kContent}});

  ASSERT_TRUE(download(0));
  EXPECT_EQ(reports.back(), (TransferProgress{TransferStage::Downloading, kSize, kSize}));
  EXPECT_FALSE(std::filesystem::exists(unsized));
}

TEST_F(Download, RangeNotSatisfiableVerifiesAKeptPartButIsRetriedWithoutOne) {
  // Without a size the call can't tell that this part is complete, so it asks from byte 1000. The
  // 416 says that nothing lies beyond it, and the digest then decides.
  write_file(partial_download_path(target, 0), kContent);
  server.script("/x.msi", {Reply{.status = 416}});
  ASSERT_TRUE(download(0));
  EXPECT_EQ(range_of(0), "bytes=1000-");

  std::filesystem::remove(target);
  // The part became the target in the first half, so this request has no Range. A 416 then tells
  // nothing about the file and is treated like other server errors.
  server.script("/x.msi", {Reply{.status = 416}, Reply{.body = kContent}});
  ASSERT_TRUE(download(0));
  EXPECT_TRUE(capture.contains(log::Level::Info, kHttpLogTarget, ": HTTP 416; retrying"));
}

TEST_F(Download, AFolderThatCannotBeCreatedEndsTheDownload) {
  // A plain file stands where the folder should be, so creating the folder must fail.
  write_file(folder.path() / "file", "");
  const std::filesystem::path blocked = folder.path() / "file" / "x.msi";
  const auto result =
      download_resumable(agents, server.url("/x.msi"), blocked, kSize, kDigest, control, progress, wait);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error(),
              ::testing::StartsWith("couldn't create " + (folder.path() / "file").string() + " ("));
}

// Files of this process may grow to `bytes` at most while it lives; a write
// past that fails with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Comes before the limit is set, since the default action of SIGXFSZ would end the test
    // process. The destructor goes the other way round, lifting the limit before the old handler
    // returns.
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard one stays, because an ordinary process could not
    // raise it again afterwards.
    const rlimit limit{.rlim_cur = bytes, .rlim_max = saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // A copy would restore the limit and the handler a second time, perhaps while the first is still
  // in use.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }

 private:
  rlimit saved_{};
  void (*signal_)(int) = SIG_DFL;
};

// A write that fails ends the download with its own text, and the part
// written stays for a later call.
TEST_F(Download, AWriteThatFailsEndsTheDownloadAndKeepsThePart) {
  const std::string big = make_content(4 * 1024 * 1024);
  server.script("/x.msi", {Reply{.body = big}});
  std::expected<DownloadDigest, std::string> result;
  {
    // Lives only for this block, so the checks below run under the normal limit again.
    const FileSizeLimit limit(1024 * 1024);
    result = download_resumable(agents, server.url("/x.msi"), target, big.size(), feed::sha256_hex(big),
                                control, progress, wait);
  }
  EXPECT_EQ(result,
            std::unexpected(std::string("couldn't save the download (File too large). Is the disk full?")));
  // A failed write is not retried, as a new request would not help it.
  EXPECT_EQ(server.requests().size(), 1u);
  // The part is filled right up to the limit of 1 MiB, so a later call can resume from there.
  EXPECT_EQ(read_file(partial_download_path(target, big.size())), big.substr(0, 1024 * 1024));
  EXPECT_FALSE(std::filesystem::exists(target));
}

struct RangeCase {
  std::string_view name;
  std::string_view value;
  // Holds the first offset and the total; it is empty when the value must be refused as a whole.
  std::optional<ContentRange> expected;
};

class ContentRangeValues : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ContentRangeValues, AreReadOrRefused) {
  EXPECT_EQ(parse_content_range(GetParam().value), GetParam().expected);
}

// The last offset is required but not handed back: "400-999/1000" gives 400 and 1000. An asterisk
// gives a range without a total, blanks around the numbers and a plus sign are accepted, while the
// unit must be lower case and followed by a blank, not an equals sign.
INSTANTIATE_TEST_SUITE_P(Values, ContentRangeValues,
                         ::testing::Values(RangeCase{"Plain", "bytes 400-999/1000", ContentRange{400, 1000}},
                                           RangeCase{"UnknownTotal", "bytes 0-0/*",
                                                     ContentRange{0, std::nullopt}},
                                           RangeCase{"Blanks", " bytes  5 -9/ 10 ", ContentRange{5, 10}},
                                           RangeCase{"PlusSign", "bytes +5-9/10", ContentRange{5, 10}},
                                           RangeCase{"CapitalUnit", "Bytes 1-2/3", std::nullopt},
                                           RangeCase{"EqualsSign", "bytes=1-2/3", std::nullopt},
                                           RangeCase{"NoTotal", "bytes 1-2", std::nullopt},
                                           RangeCase{"NoDash", "bytes 1/3", std::nullopt},
                                           RangeCase{"NoFirstOffset", "bytes -2/3", std::nullopt},
                                           RangeCase{"LetterOffset", "bytes a-2/3", std::nullopt},
                                           RangeCase{"LetterTotal", "bytes 1-2/x", std::nullopt},
                                           RangeCase{"ControlCharacter", "bytes 1-2/3\x01", std::nullopt}),
                         row_name<RangeCase>);

}  // namespace
}  // namespace vakro::net
