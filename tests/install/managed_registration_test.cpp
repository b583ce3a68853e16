// Managed-update registrations: the registry value that counts and the
// marker file beside it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "install/managed_registration.h"
#include "install/registry_text.h"
#include "platform/private_files.h"
#include "platform/system_fakes.h"
#include "support/named_rows.h"
#include "support/read_file.h"
#include "support/temporary_folder.h"

namespace vakro::install {
namespace {
namespace fs = std::filesystem;
using platform::RegistryValue;
using rows::PrintTo;
using rows::row_name;
using test_support::read_file;

// Time moves only when a test changes seconds, so recorded times can be compared exactly. The
// monotonic clock stands still at its epoch.
class SetClock final : public platform::Clock {
 public:
  std::int64_t unix_seconds() const override { return seconds; }
  std::chrono::steady_clock::time_point monotonic() const override { return {}; }
  std::int64_t seconds = 1'700'000'000;
};

using ReadResult = std::expected<std::optional<ManagedInstall>, std::string>;
// The outer result succeeded and the inner optional is empty: the read worked and found no
// registration. A failed read is a different value and never equals this one.
const ReadResult kNone{std::nullopt};

// Builds the whole expected result of a read, so version and time are compared together. Tests
// pass 0 as the time where no marker matching the registry's version is there to supply one.
ReadResult registration(std::string_view version, std::int64_t recorded_at) {
  return ManagedInstall{.product = "photo", .version = std::string(version), .recorded_at = recorded_at};
}

// What a result says, so that a mismatch prints as text.
std::string failure_of(const auto& result) {
  // Works for results with and without a value, since it only tests for success and converts the
  // error.
  return result ? std::string("(no failure)") : std::string(result.error());
}

// The context is rebuilt for each call but points at the same registry and clock, so state carries
// over between calls within a test. dirs_ is built from temporary_, which therefore has to be
// declared first.
class ManagedTest : public ::testing::Test {
 protected:
  ManagedContext context() { return {.registry = &registry_, .clock = &clock_}; }
  fs::path marker() const { return dirs_.data / "managed" / "photo.json"; }
  std::string key() const { return std::string(kManagedKey) + "\\photo"; }
  std::optional<std::string> registered() const {
    const auto value = registry_.read_value(platform::kCurrentUser, key(), "");
    if (!value) return std::nullopt;
    EXPECT_EQ(value->type, platform::ValueType::Sz);
    return registry_text(*value);
  }
  ManagedOutcome record(std::string_view version) {
    return record_managed_registration(dirs_, "photo", version, context());
  }
  std::expected<std::optional<ManagedInstall>, std::string> read() {
    return read_managed_registration(dirs_, "photo", context());
  }
  // Puts any text in the marker's place without touching the registry, and creates the folder
  // itself because a test may call this before anything was recorded.
  void write_marker(std::string_view text) const {
    fs::create_directories(marker().parent_path());
    std::ofstream(marker(), std::ios::binary) << text;
  }

  test_support::TemporaryFolder temporary_;
  store::UserDirs dirs_{.data = temporary_.path() / "data", .cache = temporary_.path() / "cache"};
  platform::testing::MemoryRegistry registry_;
  SetClock clock_;
};

const std::string kIncomplete =
    "The app is installed, but managed-update registration is incomplete. Retry adoption before handing "
    "updates "
    "to the launcher.";

TEST_F(ManagedTest, RecordingWritesTheMarkerAndTheRegistryValue) {
  ASSERT_TRUE(record("1.2.3"));
  // The marker is compared byte for byte, including key order, two-space indentation and the
  // absence of a final newline.
  EXPECT_EQ(read_file(marker()),
            "{\n  \"schema\": 1,\n  \"product\": \"photo\",\n  \"version\": \"1.2.3\",\n  \"updater\": "
            "\"vezuzorari-cli\",\n  \"recorded_at\": 1700000000\n}");
  EXPECT_EQ(registered(), "1.2.3");
  EXPECT_EQ(read(), registration("1.2.3", 1'700'000'000));
  EXPECT_TRUE(verify_managed_registration(dirs_, "photo", "1.2.3", context()));

  clock_.seconds = 1'700'000'100;
  ASSERT_TRUE(record("1.3.0"));
  EXPECT_EQ(registered(), "1.3.0");
  EXPECT_EQ(read(), registration("1.3.0", 1'700'000'100));
  EXPECT_EQ(fs::directory_iterator(marker().parent_path())->path(), marker()) << "no temporary file stays";
  // A clock set before 1970 is clamped, so -5 is stored as 0 and recording still succeeds.
  clock_.seconds = -5;
  ASSERT_TRUE(record("1.3.1"));
  EXPECT_EQ(read().value()->recorded_at, 0);
}

TEST_F(ManagedTest, TheRegistryVersionStands) {
  ASSERT_TRUE(record("1.2.3"));
  // The version survives because it comes from the registry, but the time is kept only in the
  // marker and so reads as 0. Verification accepts this state.
  fs::remove(marker());
  EXPECT_EQ(read(), registration("1.2.3", 0));
  EXPECT_TRUE(verify_managed_registration(dirs_, "photo", "1.2.3", context()));

  ASSERT_TRUE(record("1.2.3"));
  // The marker still says 1.2.3 with time 1700000000 while the registry now says 1.0.0. The
  // registry's version is returned and the marker's time is dropped, because it belongs to another
  // version.
  ASSERT_TRUE(registry_.set_value(platform::kCurrentUser, key(), "", RegistryValue::sz("1.0.0")));
  EXPECT_EQ(read(), registration("1.0.0", 0));

  // The opposite case: the marker for 1.2.3 is intact, yet the read finds nothing and verification
  // reports the registration as incomplete.
  ASSERT_TRUE(registry_.delete_key(platform::kCurrentUser, key()));
  EXPECT_EQ(read(), kNone) << "a marker alone is no registration";
  EXPECT_EQ(verify_managed_registration(dirs_, "photo", "1.2.3", context()), std::unexpected(kIncomplete));

  // A value that isn't a string is an error, not an absent registration, so a caller can't mistake
  // it for a product that was never registered.
  ASSERT_TRUE(registry_.set_value(platform::kCurrentUser, key(), "", RegistryValue::dword(1)));
  EXPECT_FALSE(read()) << "a value of another type";
}

TEST_F(ManagedTest, EnsuringWritesOnlyWhatIsMissing) {
  ASSERT_TRUE(ensure_managed_registration(dirs_, "photo", "2.0.0", context()));
  EXPECT_EQ(registered(), "2.0.0");
  // The clock moves first so that a rewrite would show: the same version keeps 1700000000, while
  // the change to 2.1.0 is stamped 1700000060.
  clock_.seconds += 60;
  ASSERT_TRUE(ensure_managed_registration(dirs_, "photo", "2.0.0", context()));
  EXPECT_EQ(read().value()->recorded_at, 1'700'000'000) << "nothing rewritten";
  ASSERT_TRUE(ensure_managed_registration(dirs_, "photo", "2.1.0", context()));
  EXPECT_EQ(read(), registration("2.1.0", 1'700'000'060));

  // A marker that can't be parsed stops the call instead of being overwritten, and the registry
  // keeps 2.1.0. Verification passes on the same reason behind its own prefix.
  write_marker("{");
  EXPECT_EQ(ensure_managed_registration(dirs_, "photo", "3.0.0", context()),
            std::unexpected("Invalid managed marker"));
  EXPECT_EQ(registered(), "2.1.0");
  EXPECT_EQ(verify_managed_registration(dirs_, "photo", "2.1.0", context()),
            std::unexpected(
                "The app is installed, but managed-update registration failed: Invalid managed marker"));
}

TEST_F(ManagedTest, RemovingDeletesMarkerAndKeyButNotATree) {
  // Removing something never registered succeeds, so callers needn't check first. It does leave
  // the markers' folder behind, as the next line shows.
  ASSERT_TRUE(remove_managed_registration(dirs_, "photo", context())) << "never registered";
  EXPECT_TRUE(fs::is_directory(marker().parent_path()));

  ASSERT_TRUE(record("1.0.0"));
  ASSERT_TRUE(remove_managed_registration(dirs_, "photo", context()));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(registry_.key_exists(platform::kCurrentUser, key()));
  EXPECT_EQ(read(), kNone);

  ASSERT_TRUE(record("1.0.0"));
  // A subkey makes the deletion fail, since only the key itself is deleted and never what lies
  // below it. The failure is reported to the caller, and only the fixed start of the message is
  // compared because the rest carries the reason.
  ASSERT_TRUE(registry_.create_key(platform::kCurrentUser, key() + "\\child"));
  const auto removed = remove_managed_registration(dirs_, "photo", context());
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().starts_with("Could not remove managed registry value (")) << removed.error();
}

TEST_F(ManagedTest, BadIdsAndVersionsAreRefusedBeforeAnythingIsTouched) {
  // 129 characters is one over the limit; the 128 accepted at the end of the test is the longest
  // allowed. The empty id, the dot and the space are refused too, and even asking for the marker's
  // path checks the id, so no path is built from a bad one.
  for (const std::string& id :
       {std::string(129, 'a'), std::string(), std::string("a.b"), std::string("a b")}) {
    const auto unsafe = std::unexpected("Unsafe managed product identifier");
    EXPECT_EQ(record_managed_registration(dirs_, id, "1.0", context()), unsafe) << id;
    EXPECT_EQ(read_managed_registration(dirs_, id, context()), unsafe) << id;
    EXPECT_EQ(remove_managed_registration(dirs_, id, context()), unsafe) << id;
    EXPECT_EQ(managed_marker_path(dirs_, id), unsafe) << id;
  }
  // Besides the length limits, the cases cover an ASCII control character, a control character
  // beyond ASCII (U+0085) and a byte that can't occur in UTF-8.
  for (const std::string& version : {std::string(129, '1'), std::string(), std::string("1.0\n"),
                                     std::string("1.0\u0085"), std::string("1.0\xff")}) {
    EXPECT_EQ(record(version), std::unexpected("Invalid managed product version")) << version;
  }
  // Checking comes before any side effect: not even the data folder exists, although a removal
  // with a good id would have created the markers' folder.
  EXPECT_FALSE(fs::exists(dirs_.data));
  EXPECT_FALSE(registry_.key_exists(platform::kCurrentUser, kManagedKey));
  EXPECT_TRUE(validate_managed_fields(std::string(128, 'a'), std::string(128, '1')));
}

// The expectation is either the version a read gives or the exact error text, so one table holds
// accepted and refused markers.
struct MarkerRow {
  const char* name;
  std::string text;
  std::expected<std::string, std::string> version;  // of a successful read
};

// ManagedTest already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class MarkerText : public ManagedTest, public ::testing::WithParamInterface<MarkerRow> {};

TEST_P(MarkerText, IsReadBesideTheRegistryValue) {
  // A marker alone is no registration, so the registry value has to be there for a good marker to
  // give a version at all.
  ASSERT_TRUE(registry_.set_value(platform::kCurrentUser, key(), "", RegistryValue::sz("1.0")));
  write_marker(GetParam().text);
  // The local variable hides the fixture's method of the same name from its own initializer on,
  // hence the explicit this.
  const auto read = this->read();
  if (!GetParam().version) {
    EXPECT_EQ(read, std::unexpected(GetParam().version.error()));
    return;
  }
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(*read);
  EXPECT_EQ((*read)->version, *GetParam().version);
}

// Leaves recorded_at to the caller, so rows can omit, repeat or extend it. The opening brace, the
// schema key and its value 1 take exactly 11 characters; rows that need another schema cut at 11
// and put their own start in front, so changing this prefix breaks them.
std::string marker_text(std::string_view fields) {
  return "{\"schema\":1,\"product\":\"photo\",\"version\":\"1.0\",\"updater\":\"vezuzorari-cli\"," +
         std::string(fields) + "}";
}

// Pads with spaces right after the opening brace, where JSON allows them, so only the size changes
// and not the content. The size must not be below the text's own length, or the unsigned
// subtraction wraps around.
std::string padded_to(std::string text, std::size_t size) {
  text.insert(1, size - text.size(), ' ');
  return text;
}

// The size limit is inclusive: 4096 bytes are read and 4097 refused. Fields may also come as an
// array in fixed order, but the schema must then be a number, so "1" in quotes fails. Schema
// 4294967297 is 2^32 + 1, which would become the supported 1 if cut to 32 bits; it is refused as
// invalid, while 2 is well formed but unsupported. Unknown keys are accepted, missing or repeated
// ones aren't. In the last row the marker says 2.0 and the registry's 1.0 wins.
INSTANTIATE_TEST_SUITE_P(
    Rows, MarkerText,
    ::testing::Values(
        MarkerRow{"extra_key_accepted", marker_text("\"recorded_at\":7,\"later\":true"), "1.0"},
        MarkerRow{"array_form", R"(["1","photo","1.0","vezuzorari-cli",7])",
                  std::unexpected("Invalid managed marker")},
        MarkerRow{"array_of_five", R"([1,"photo","1.0","vezuzorari-cli",7])", "1.0"},
        MarkerRow{"exactly_4096_bytes", padded_to(marker_text("\"recorded_at\":7"), 4096), "1.0"},
        MarkerRow{"4097_bytes", padded_to(marker_text("\"recorded_at\":7"), 4097),
                  std::unexpected("Managed marker exceeds its size limit or is not an ordinary file")},
        MarkerRow{"schema_2", "{\"schema\":2" + marker_text("\"recorded_at\":7").substr(11),
                  std::unexpected("Unsupported managed marker")},
        MarkerRow{"schema_beyond_32_bits",
                  "{\"schema\":4294967297" + marker_text("\"recorded_at\":7").substr(11),
                  std::unexpected("Invalid managed marker")},
        MarkerRow{"other_updater",
                  R"({"schema":1,"product":"photo","version":"1.0","updater":"other","recorded_at":7})",
                  std::unexpected("Unsupported managed marker")},
        MarkerRow{
            "other_product",
            R"({"schema":1,"product":"audio","version":"1.0","updater":"vezuzorari-cli","recorded_at":7})",
            std::unexpected("Unsupported managed marker")},
        MarkerRow{
            "unsafe_product",
            R"({"schema":1,"product":"a.b","version":"1.0","updater":"vezuzorari-cli","recorded_at":7})",
            std::unexpected("Unsafe managed product identifier")},
        MarkerRow{"missing_key", marker_text("\"x\":1"), std::unexpected("Invalid managed marker")},
        MarkerRow{"repeated_key", marker_text("\"recorded_at\":7,\"recorded_at\":8"),
                  std::unexpected("Invalid managed marker")},
        MarkerRow{"truncated", marker_text("\"recorded_at\":7").substr(0, 40),
                  std::unexpected("Invalid managed marker")},
        MarkerRow{"trailing_text", marker_text("\"recorded_at\":7") + " x",
                  std::unexpected("Invalid managed marker")},
        MarkerRow{
            "other_version_gives_the_registrys",
            R"({"schema":1,"product":"photo","version":"2.0","updater":"vezuzorari-cli","recorded_at":7})",
            "1.0"}),
    row_name<MarkerRow>);

TEST_F(ManagedTest, StatePathsMustBeOrdinaryFiles) {
  const std::string not_ordinary = "Managed state must be an ordinary file";
  // An absent path passes, since state that was never written is no error.
  EXPECT_TRUE(check_managed_state_file(temporary_.path() / "absent"));
  EXPECT_TRUE(check_managed_state_file(temporary_.write("file", "x")));
  fs::create_directory(temporary_.path() / "folder");
  EXPECT_EQ(check_managed_state_file(temporary_.path() / "folder"), std::unexpected(not_ordinary));
  // The link's target is the ordinary file accepted above, so the refusal shows that the link
  // itself is examined and not what it leads to.
  fs::create_symlink(temporary_.path() / "file", temporary_.path() / "link");
  EXPECT_EQ(check_managed_state_file(temporary_.path() / "link"), std::unexpected(not_ordinary));
  ASSERT_EQ(::mkfifo((temporary_.path() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(check_managed_state_file(temporary_.path() / "fifo"), std::unexpected(not_ordinary));
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (temporary_.path() / "s").string();
  // The strict comparison leaves room for the terminating zero, which the copy of size() + 1 bytes
  // includes.
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Binding is what creates the socket's entry in the file system; neither listening nor a
  // connection is needed for the check.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_EQ(check_managed_state_file(socket_path), std::unexpected(not_ordinary));
  ::close(listener);
  EXPECT_EQ(check_managed_state_file("/dev/null"), std::unexpected(not_ordinary));
}

TEST_F(ManagedTest, AMarkerThatIsNoFileIsRefusedEverywhere) {
  const std::string not_ordinary = "Managed state must be an ordinary file";
  // Recording first leaves a registry value, so the read has a registration to go with the marker,
  // and the later check can show that the value is unchanged.
  ASSERT_TRUE(record("1.0"));
  fs::remove(marker());
  ASSERT_EQ(::mkfifo(marker().c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so without a guard against
  // that this read would hang the test.
  EXPECT_EQ(read(), std::unexpected(not_ordinary)) << "never waits on a FIFO";
  EXPECT_EQ(record("1.1"), std::unexpected(not_ordinary));
  EXPECT_EQ(remove_managed_registration(dirs_, "photo", context()), std::unexpected(not_ordinary));
  // Neither refused call got as far as the registry: recording 1.1 didn't change the value and the
  // removal didn't delete it.
  EXPECT_EQ(registered(), "1.0");
  fs::remove(marker());

  write_marker(marker_text("\"recorded_at\":7"));
  // The marker is valid and merely moved, so its content can't be the reason for the refusal, only
  // the link that now stands in its place.
  fs::rename(marker(), temporary_.path() / "elsewhere.json");
  fs::create_symlink(temporary_.path() / "elsewhere.json", marker());
  EXPECT_EQ(read(), std::unexpected(not_ordinary));
  EXPECT_EQ(record("1.1"), std::unexpected(not_ordinary));
  // Writing a new file and renaming it over the path would have replaced the link, so its presence
  // shows that the refusal came first.
  EXPECT_TRUE(fs::is_symlink(marker()));
}

// The markers' folder refused is named, and the registration stops before
// the marker or the registry value is written.
TEST_F(ManagedTest, AMarkerFolderThatIsALinkOrAnotherUsersIsNamed) {
  const fs::path folder = marker().parent_path();
  const fs::path elsewhere = temporary_.path() / "elsewhere";
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "another user's");
    // In the second round this removes the link itself and not the folder it points to. Each round
    // has to start without a markers' folder, so that it can put its own kind there.
    fs::remove_all(folder);
    fs::create_directories(elsewhere);
    fs::create_directories(dirs_.data);
    std::optional<platform::ExpectedOwnerForTests> other_owner;
    if (link) {
      fs::create_directory_symlink(elsewhere, folder);
    } else {
      fs::create_directory(folder);
      // Only root can give a folder away, so as root the owner is really changed. Otherwise the
      // owner the check expects is moved to another id, which makes the test's own folder look
      // foreign.
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
      } else {
        other_owner.emplace(::geteuid() + 1);
      }
    }
    const std::string refusal =
        "The folder " + folder.string() +
        (link ? " must be a real directory, not a link." : " belongs to another user.");
    EXPECT_EQ(failure_of(record("1.0")), refusal);
    EXPECT_EQ(failure_of(remove_managed_registration(dirs_, "photo", context())), refusal);
    // The replaced owner is dropped once both refusals are seen, so it doesn't reach the checks
    // below or a later round.
    other_owner.reset();
    // For the link, the target folder is the one to look at, because a marker written through the
    // link would have landed there.
    EXPECT_TRUE(fs::is_empty(link ? elsewhere : folder));
    EXPECT_EQ(registered(), std::nullopt);
  }
}

}  // namespace
}  // namespace vakro::install
