/*
 * Checks how the user's per-product choices about automatic updates are stored in
 * update-policy.json, read back and changed under a lock. A change waits for update-policy.lock,
 * reads the current policy and writes the new one by way of update-policy.tmp; the tests watch all
 * three files. Reading answers no when the policy is unreadable or the id is invalid, and uses the
 * caller's fallback for a missing entry. Most tests of the wait replace the clock and the sleep,
 * and one table also scripts the lock's answers.
 */
#include "store/va_policy.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/file_lock.h"
#include "platform/system_fakes.h"
#include "platform/text_file.h"
#include "support/fake_time.h"
#include "support/named_rows.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::read_text_file;
using rows::PrintTo;
using rows::row_name;

constexpr std::string_view kLogTarget = "brusvorn_launcher_native::va_policy";
constexpr std::string_view kLinksRefused = "The automatic-update policy must use ordinary files, never links";

// The folder behind data() does not exist at first; a test that needs it before the code makes it
// has to create it.
class ConsentStore : public ::testing::Test {
 protected:
  fs::path data() const { return folder_.path() / "data"; }
  fs::path file(std::string_view name = "update-policy.json") const { return data() / name; }
  void store(std::string_view text) const {
    if (!platform::write_file_atomically(file(), text)) std::abort();
  }

 private:
  platform::testing::TemporaryFolder folder_;
};

// Ids here end at 80 characters and take neither capitals nor underscores, a narrower rule than
// is_safe_product_id. A refused id reads as no consent even with a fallback of true, and the
// single entry at the end shows that none of the refused changes was saved.
TEST_F(ConsentStore, ProductIdsAreCheckedBeforeAnythingHappens) {
  EXPECT_TRUE(set_auto_update_consent(data(), std::string(80, 'a'), true).has_value());
  const std::string refused[] = {std::string(81, 'a'), "", "A", "a_b", "a.b", "../x"};
  for (const std::string& id : refused) {
    EXPECT_EQ(set_auto_update_consent(data(), id, true),
              std::unexpected(std::string("Invalid product id for automatic-update consent")))
        << id;
    EXPECT_EQ(set_managed_auto_update_consent(data(), id),
              std::unexpected(std::string("Invalid managed product id")))
        << id;
    EXPECT_FALSE(auto_update_consent(data(), id, true)) << id;
  }
  EXPECT_EQ(load_update_policy(data())->automatic.size(), 1u);
}

TEST_F(ConsentStore, ChoicesAreSavedPrettyInIdOrder) {
  fs::create_directories(data());
  ASSERT_TRUE(save_update_policy(data(), {}).has_value());
  EXPECT_EQ(read_text_file(file()), "{\n  \"automatic\": {}\n}");

  ASSERT_TRUE(set_auto_update_consent(data(), "vuzidoz", false).has_value());
  ASSERT_TRUE(set_auto_update_consent(data(), "daduded", true).has_value());
  EXPECT_EQ(read_text_file(file()),
            "{\n  \"automatic\": {\n    \"daduded\": true,\n    \"vuzidoz\": false\n  }\n}");
  // The temporary file is gone after a change, while the lock file stays behind once released.
  EXPECT_FALSE(fs::exists(file("update-policy.tmp")));
  EXPECT_TRUE(fs::exists(file("update-policy.lock")));
}

// A managed product gets true just where the user has no entry: daduded keeps its false, vuzidoz
// is added.
TEST_F(ConsentStore, AManagedProductKeepsTheUsersChoiceAndTheFileIsRewritten) {
  store(R"({"automatic":{"daduded":false}})");
  ASSERT_TRUE(set_managed_auto_update_consent(data(), "daduded").has_value());
  ASSERT_TRUE(set_managed_auto_update_consent(data(), "vuzidoz").has_value());
  EXPECT_EQ(read_text_file(file()),
            "{\n  \"automatic\": {\n    \"daduded\": false,\n    \"vuzidoz\": true\n  }\n}");
}

TEST_F(ConsentStore, ReadingFallsBackOnlyForAMissingEntry) {
  EXPECT_TRUE(auto_update_consent(data(), "daduded", true));
  EXPECT_FALSE(auto_update_consent(data(), "daduded", false));
  // A policy may also be a one-element array. The repeated daduded takes its last value, false,
  // which beats the fallback of true.
  store(R"([{"daduded":true,"daduded":false,"vuzidoz":true}])");
  EXPECT_FALSE(auto_update_consent(data(), "daduded", true));
  EXPECT_TRUE(auto_update_consent(data(), "vuzidoz", false));
  store("[]");
  EXPECT_EQ(load_update_policy(data()), Policy{});

  // One wrong value spoils the whole file: other has no entry, yet the answer is false, not the
  // fallback. A change is refused as well and leaves the file as it was, so an unreadable policy
  // is not overwritten with a fresh one.
  store(R"({"automatic":{"daduded":1}})");
  EXPECT_FALSE(auto_update_consent(data(), "other", true));
  EXPECT_EQ(
      load_update_policy(data()),
      std::unexpected(std::string(
          "Could not read automatic-update consent (invalid type: integer `1`, expected a boolean at line 1 "
          "column 25)")));
  EXPECT_FALSE(set_auto_update_consent(data(), "daduded", true).has_value());
  EXPECT_EQ(read_text_file(file()), R"({"automatic":{"daduded":1}})");
}

// One read answers for every product as a read for each would have, and a
// change after it is seen only by the next read.
TEST_F(ConsentStore, OneReadAnswersForEveryProductAsReadingForEachDoes) {
  const std::string ids[] = {"daduded", "vuzidoz", "other", "A", "", "../x", std::string(81, 'a')};
  // The case without a file has to come first, because nothing removes the file between rounds.
  const std::optional<std::string> stored[] = {std::nullopt,
                                               R"({"automatic":{"daduded":true,"vuzidoz":false}})",
                                               R"({"automatic":{"daduded":1}})", "not json"};
  for (const std::optional<std::string>& text : stored) {
    if (text) store(*text);
    const AutoUpdateConsents consents = AutoUpdateConsents::read(data());
    for (const std::string& id : ids) {
      for (const bool fallback : {false, true}) {
        EXPECT_EQ(consents.allowed(id, fallback), auto_update_consent(data(), id, fallback))
            << text.value_or("no file") << " " << id << " " << fallback;
      }
    }
  }
  store(R"({"automatic":{"daduded":false}})");
  // Holds the false read here; the change below reaches the file but not this object.
  const AutoUpdateConsents before = AutoUpdateConsents::read(data());
  ASSERT_TRUE(set_auto_update_consent(data(), "daduded", true).has_value());
  EXPECT_FALSE(before.allowed("daduded", true));
  EXPECT_TRUE(AutoUpdateConsents::read(data()).allowed("daduded", false));
}

TEST_F(ConsentStore, TheFileSizeIsBounded) {
  const std::string body = R"({"automatic":{"daduded":true}})";
  // Spaces after the value are valid JSON, so the padding changes the size alone: exactly
  // kMaxPolicyBytes is accepted and one byte more is refused.
  store(body + std::string(kMaxPolicyBytes - body.size(), ' '));
  EXPECT_TRUE(auto_update_consent(data(), "daduded", false));
  store(body + std::string(kMaxPolicyBytes - body.size() + 1, ' '));
  EXPECT_EQ(load_update_policy(data()),
            std::unexpected(std::string("The automatic-update policy is too large")));
}

TEST_F(ConsentStore, LinksAreRefused) {
  ASSERT_TRUE(platform::write_file_atomically(data() / "elsewhere.json", "{}").has_value());
  fs::create_symlink(data() / "elsewhere.json", file());
  EXPECT_EQ(load_update_policy(data()), std::unexpected(std::string(kLinksRefused)));
  EXPECT_EQ(set_auto_update_consent(data(), "daduded", true), std::unexpected(std::string(kLinksRefused)));

  // update-policy.json is still a link inside this folder, so an error about the folder shows that
  // the folder is checked before the file.
  const fs::path linked = data().parent_path() / "linked";
  fs::create_directory_symlink(data(), linked);
  EXPECT_EQ(load_update_policy(linked),
            std::unexpected("The folder " + linked.string() + " must be a real directory, not a link."));
}

TEST_F(ConsentStore, ALeftoverTemporaryFileIsNamedAndReplacedUnderTheLock) {
  ASSERT_TRUE(set_auto_update_consent(data(), "daduded", true).has_value());
  ASSERT_TRUE(platform::write_file_atomically(file("update-policy.tmp"), "partial").has_value());

  // A plain save will not overwrite an existing temporary file, and leaves both it and the policy
  // as they were: daduded is still true below.
  EXPECT_EQ(save_update_policy(data(), {}),
            std::unexpected("Could not create automatic-update consent safely (" +
                            file("update-policy.tmp").string() + ": File exists)"));
  EXPECT_EQ(read_text_file(file("update-policy.tmp")), "partial");
  EXPECT_TRUE(auto_update_consent(data(), "daduded", false));

  log::Capture capture;
  // The same leftover does not stop a change, which holds the lock: it names the file in a warning
  // and replaces it.
  ASSERT_TRUE(set_auto_update_consent(data(), "vuzidoz", true).has_value());
  EXPECT_TRUE(capture.contains(log::Level::Warn, kLogTarget, file("update-policy.tmp").string()));
  EXPECT_TRUE(auto_update_consent(data(), "vuzidoz", false));
  EXPECT_FALSE(fs::exists(file("update-policy.tmp")));
}

TEST_F(ConsentStore, AChangeWaitsAShortWhileForTheLock) {
  fs::create_directories(data());
  auto acquired = platform::FileLock::try_acquire(file("update-policy.lock"));
  ASSERT_TRUE(acquired.has_value());
  // Kept in an optional so that the sleep hook can release it with reset() while the change is
  // waiting.
  std::optional<platform::FileLock> held(std::move(*acquired));
  // The holder lets go 100 ms into the wait, on the wait's own clock.
  vakro::testing::FakeTime time;
  time.on_sleep = [&] {
    if (time.elapsed() >= 100ms) held.reset();
  };
  // Clock and sleep have to be replaced together, or the wait would measure one time and sleep in
  // another.
  const auto changed = set_auto_update_consent(
      data(), "daduded", true, {.clock = &time, .sleep = [&](auto step) { time.sleep(step); }});
  EXPECT_TRUE(changed.has_value()) << changed.error();
  EXPECT_TRUE(auto_update_consent(data(), "daduded", false));
}

TEST_F(ConsentStore, AChangeGivesUpWhenTheLockStaysHeld) {
  fs::create_directories(data());
  // held has to live until the end of the test. No fake time is passed, so this wait uses the
  // default clock and sleep.
  const auto held = platform::FileLock::try_acquire(file("update-policy.lock"));
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(
      set_auto_update_consent(data(), "daduded", true),
      std::unexpected(std::string("Automatic-update consent is busy; try again shortly (lock acquisition "
                                  "failed because the operation would block)")));
  EXPECT_FALSE(fs::exists(file()));
}

// Every refused try of the lock is tried again until 750 ms have passed,
// whatever the refusal; the last one names the failure.
struct LockTries {
  const char* name;
  // Must not be empty when then_free is false, as the index of the last refusal would wrap round
  // below zero.
  std::vector<std::errc> refusals;  // the tries in turn
  bool then_free;                   // after them the lock is taken, else the last refusal repeats
  std::expected<void, std::string> result;
};

// ConsentStore is already a gtest fixture, so the parameter comes from the interface alone;
// TestWithParam would bring in a second testing::Test.
class ConsentLock : public ConsentStore, public ::testing::WithParamInterface<LockTries> {};

TEST_P(ConsentLock, RetriesEveryRefusalForAShortWhile) {
  const LockTries& row = GetParam();
  vakro::testing::FakeTime time;
  std::size_t tries = 0;
  const PolicyLockTry scripted =
      [&](platform::LockFile& file) -> std::expected<platform::FileLock, std::error_code> {
    const std::size_t at = tries++;
    if (at >= row.refusals.size() && row.then_free) return file.try_lock();
    // Past the end of the list, min holds the index at the last refusal: with three of them, the
    // sixth try has at = 5 and gets refusals[2].
    return std::unexpected(std::make_error_code(row.refusals[std::min(at, row.refusals.size() - 1)]));
  };
  const auto lock = lock_update_policy(
      data(), {.clock = &time, .sleep = [&](std::chrono::milliseconds step) { time.sleep(step); }}, scripted);
  if (row.result) {
    EXPECT_TRUE(lock.has_value()) << lock.error();
  } else {
    EXPECT_EQ(lock.error(), row.result.error());
  }
  if (row.then_free) {
    // Each refusal costs one step of 10 ms, so two make 20 ms and three make 30 ms.
    EXPECT_EQ(time.elapsed(), 10ms * row.refusals.size());
  } else {
    // On the fake clock: once at the start and again after each of the 75
    // steps of 10 ms that fill the wait, then it gives up.
    EXPECT_EQ(tries, 76u);
  }
}

constexpr std::errc kBusy = std::errc::resource_unavailable_try_again;
constexpr std::errc kNoLocks = std::errc::no_lock_available;
const std::string kBusyText =
    "Automatic-update consent is busy; try again shortly (lock acquisition failed because the operation "
    "would "
    "block)";
// Also the text expected for kNoLocks: a refusal that is a fault reads as an I/O error, not as a
// lock held elsewhere.
const std::string kFaultText =
    "Automatic-update consent is busy; try again shortly (lock acquisition failed due to I/O error)";

// The two mixed rows show that the last refusal names the failure. HeldThenFaulting is busy on
// tries 1 and 2 and faulty on tries 3 to 76, so the fault text is expected; FaultingThenHeld is
// faulty once and then busy.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConsentLock,
    ::testing::Values(LockTries{"HeldThenFree", {kBusy, kBusy}, true, {}},
                      LockTries{"FaultsThenFree", {kNoLocks, std::errc::io_error, kNoLocks}, true, {}},
                      LockTries{"HeldThroughout", {kBusy}, false, std::unexpected(kBusyText)},
                      LockTries{"FaultingThroughout", {kNoLocks}, false, std::unexpected(kFaultText)},
                      LockTries{
                          "HeldThenFaulting", {kBusy, kBusy, kNoLocks}, false, std::unexpected(kFaultText)},
                      LockTries{"FaultingThenHeld", {kNoLocks, kBusy}, false, std::unexpected(kBusyText)}),
    row_name<LockTries>);

}  // namespace
}  // namespace vakro::store
