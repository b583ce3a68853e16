#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/file_registry.h"
#include "platform/machine_facts.h"
#include "platform/private_files.h"
#include "platform/real_directory.h"
#include "platform/registry.h"
#include "platform/system_fakes.h"
#include "support/named_rows.h"
#include "support/read_file.h"

namespace vakro::platform {
namespace {
using test_support::read_file;
using testing::MemoryRegistry;
using testing::TemporaryFolder;

// The temporary stream closes at the end of the statement, so the text can be read back once this
// returns. The parent folder must already exist.
void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Asks for index 0, 1, 2 and so on until the registry reports an error. Any error but NoMoreItems
// fails the test, yet the loop still ends and returns the names found so far.
std::vector<std::string> subkeys(const Registry& registry, RegistryRoot root, std::string_view path) {
  std::vector<std::string> names;
  for (std::uint32_t index = 0;; ++index) {
    auto name = registry.subkey_name(root, path, index);
    if (!name) {
      EXPECT_EQ(name.error().code, RegistryErrorCode::NoMoreItems) << name.error().message;
      return names;
    }
    names.push_back(*name);
  }
}

// ---------------------------------------------------------------------------
// Values as Windows stores them

TEST(RegistryValueTest, StoresTextsAsUtf16WithClosingNuls) {
  // Each UTF-16 unit is stored low byte first, so U+00E9 becomes E9 00, and the closing NUL takes
  // two bytes.
  EXPECT_EQ(RegistryValue::sz("A\u00e9").data, (std::vector<std::uint8_t>{'A', 0, 0xE9, 0, 0, 0}));
  EXPECT_EQ(RegistryValue::expand_sz("").data, (std::vector<std::uint8_t>{0, 0}));
  const std::vector<std::string> texts{"a", "b"};
  // Each text has its own NUL and the list one more: two units for "a", two for "b" and one at the
  // end make ten bytes.
  EXPECT_EQ(RegistryValue::multi_sz(texts).data,
            (std::vector<std::uint8_t>{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
  // A character beyond the basic plane takes a surrogate pair.
  EXPECT_EQ(RegistryValue::sz("\U0001F600").data, (std::vector<std::uint8_t>{0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
}

TEST(RegistryValueTest, StoresNumbersInTheirByteOrder) {
  EXPECT_EQ(RegistryValue::dword(0x01020304).data, (std::vector<std::uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(RegistryValue::dword_big_endian(0x01020304).data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(RegistryValue::qword(0x0102030405060708).data,
            (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(RegistryValue::dword(1).type, ValueType::Dword);
  EXPECT_NE(RegistryValue::sz("1"), RegistryValue::dword(1));
}

TEST(RegistryValueTest, DecodesUtf16Lossily) {
  EXPECT_EQ(decode_utf16le(encode_utf16le("Ab\u00e9\U0001F600")), "Ab\u00e9\U0001F600");
  // The bytes 3D D8 are the unit 0xD83D, which needs a low surrogate after it. Only that unit is
  // replaced; the "x" that follows must survive.
  const std::vector<std::uint8_t> lone_high_surrogate{0x3D, 0xD8, 'x', 0};
  EXPECT_EQ(decode_utf16le(lone_high_surrogate), "\uFFFDx");
  const std::vector<std::uint8_t> lone_low_surrogate{0x00, 0xDE};
  EXPECT_EQ(decode_utf16le(lone_low_surrogate), "\uFFFD");
  // The last byte is half a unit, and it becomes a replacement character instead of being dropped.
  const std::vector<std::uint8_t> odd_length{'a', 0, 'b'};
  EXPECT_EQ(decode_utf16le(odd_length), "a\uFFFD");
  const std::vector<std::uint8_t> with_nul{'a', 0, 0, 0};
  // The explicit length is needed, because building the string from the literal alone would stop
  // at the NUL.
  EXPECT_EQ(decode_utf16le(with_nul), std::string("a\0", 2));
}

// ---------------------------------------------------------------------------
// The registry's rules, for the stand-in on disk and the one in memory alike

struct RegistryKind {
  std::string name;
  // Makes an empty registry. The folder passed in need not exist, and the memory kind ignores it.
  std::function<std::unique_ptr<Registry>(const std::filesystem::path&)> make;
};

using rows::PrintTo;

class RegistryRulesTest : public ::testing::TestWithParam<RegistryKind> {
 protected:
  TemporaryFolder folder_;
  // Declared after folder_, so the folder is there before the registry is made and is removed only
  // after the registry is gone.
  std::unique_ptr<Registry> registry_ = GetParam().make(folder_.path() / "registry");
};

TEST_P(RegistryRulesTest, CreatesAncestorsAndComparesNamesWithoutCase) {
  ASSERT_TRUE(registry_->create_key(kLocalMachine64, "Software\\Vakro\\Launcher"));
  // Only the deepest key was created by name, so finding this one shows that its ancestors were
  // made with it.
  EXPECT_TRUE(registry_->key_exists(kLocalMachine64, "SOFTWARE\\vakro"));
  EXPECT_TRUE(registry_->key_exists(kLocalMachine64, "software\\VAKRO\\launcher"));
  EXPECT_TRUE(registry_->key_exists(kLocalMachine64, ""));
  // Simple case mappings of letters beyond ASCII count too.
  ASSERT_TRUE(registry_->create_key(kCurrentUser, "\u00c9t\u00e9"));
  EXPECT_TRUE(registry_->key_exists(kCurrentUser, "\u00e9T\u00c9"));

  auto missing = registry_->key_exists(kLocalMachine64, "Software\\Other");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, RegistryErrorCode::NotFound);
}

// The keys are created out of order and in mixed case, so neither creation order nor a plain byte
// comparison gives the expected list: by bytes "Properties" would come before "configuration", as
// "P" sorts below "c".
TEST_P(RegistryRulesTest, EnumeratesSubkeysByUpperCasedNameWithTheirFirstCase) {
  for (const char* path :
       {"Class\\0001", "Class\\Properties", "class\\0000", "CLASS\\configuration", "Class\\0000\\Deep"}) {
    ASSERT_TRUE(registry_->create_key(kLocalMachine64, path));
  }
  // Reaching an existing key under another spelling must not rename it, so the list below still
  // says "Properties".
  ASSERT_TRUE(registry_->create_key(kLocalMachine64, "CLASS\\PROPERTIES\\Sub"));
  EXPECT_EQ(subkeys(*registry_, kLocalMachine64, "class"),
            (std::vector<std::string>{"0000", "0001", "configuration", "Properties"}));
  EXPECT_EQ(subkeys(*registry_, kLocalMachine64, ""), (std::vector<std::string>{"Class"}));
  // A key without subkeys ends the enumeration at once with NoMoreItems, while a missing key, as
  // below, gives NotFound even for index 0.
  EXPECT_EQ(subkeys(*registry_, kLocalMachine64, "Class\\0001"), std::vector<std::string>{});

  auto missing = registry_->subkey_name(kLocalMachine64, "Nothing", 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, RegistryErrorCode::NotFound);
}

TEST_P(RegistryRulesTest, KeepsTypedValuesApart) {
  // No key was created first: set_value makes the key it needs.
  ASSERT_TRUE(registry_->set_value(kLocalMachine64, "Key", "Build", RegistryValue::sz("19045")));
  ASSERT_TRUE(registry_->set_value(kLocalMachine64, "Key", "UBR", RegistryValue::dword(4317)));
  // The empty name is a value of its own, and its text comes back with %PATH% unexpanded.
  ASSERT_TRUE(registry_->set_value(kLocalMachine64, "Key", "", RegistryValue::expand_sz("%PATH%")));

  EXPECT_EQ(registry_->read_value(kLocalMachine64, "KEY", "build"), RegistryValue::sz("19045"));
  EXPECT_EQ(registry_->read_value(kLocalMachine64, "key", "ubr"), RegistryValue::dword(4317));
  EXPECT_EQ(registry_->read_value(kLocalMachine64, "key", ""), RegistryValue::expand_sz("%PATH%"));

  // Storing under another case replaces the value and keeps its first name.
  ASSERT_TRUE(registry_->set_value(kLocalMachine64, "Key", "ubr", RegistryValue::sz("4317")));
  // The new value has another type as well, so the type is replaced together with the data.
  EXPECT_EQ(registry_->read_value(kLocalMachine64, "Key", "UBR"), RegistryValue::sz("4317"));

  ASSERT_TRUE(registry_->delete_value(kLocalMachine64, "Key", "BUILD"));
  auto deleted = registry_->read_value(kLocalMachine64, "Key", "Build");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().code, RegistryErrorCode::NotFound);
  // Deleting a value that is already gone is an error, not a silent success.
  EXPECT_EQ(registry_->delete_value(kLocalMachine64, "Key", "Build").error().code,
            RegistryErrorCode::NotFound);
}

TEST_P(RegistryRulesTest, RefusesToDeleteAKeyWithSubkeys) {
  ASSERT_TRUE(
      registry_->set_value(kCurrentUser, "Software\\Vakro\\Managed\\app", "Version", RegistryValue::sz("1")));

  auto refused = registry_->delete_key(kCurrentUser, "Software\\Vakro");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, RegistryErrorCode::HasSubkeys);
  EXPECT_TRUE(registry_->key_exists(kCurrentUser, "Software\\Vakro\\Managed\\app"));

  // Keys go from the deepest upwards. This one still holds the value "Version", so values do not
  // stop a deletion; only subkeys do.
  ASSERT_TRUE(registry_->delete_key(kCurrentUser, "SOFTWARE\\VAKRO\\MANAGED\\APP"));
  ASSERT_TRUE(registry_->delete_key(kCurrentUser, "Software\\Vakro\\Managed"));
  EXPECT_EQ(registry_->key_exists(kCurrentUser, "Software\\Vakro\\Managed").error().code,
            RegistryErrorCode::NotFound);
  EXPECT_EQ(registry_->delete_key(kCurrentUser, "Software\\Vakro\\Managed").error().code,
            RegistryErrorCode::NotFound);
  // The empty path names the root itself, which exists but cannot be deleted.
  EXPECT_EQ(registry_->delete_key(kCurrentUser, "").error().code, RegistryErrorCode::InvalidName);
}

TEST_P(RegistryRulesTest, RefusesMalformedNames) {
  // A leading, a trailing and a doubled separator each leave an empty component, and the byte FF
  // cannot occur in UTF-8.
  for (const std::string_view path : {"\\Software", "Software\\", "Software\\\\Vakro", "Soft\xFFware"}) {
    auto created = registry_->create_key(kCurrentUser, path);
    ASSERT_FALSE(created) << path;
    EXPECT_EQ(created.error().code, RegistryErrorCode::InvalidName) << path;
  }
}

TEST_P(RegistryRulesTest, KeepsOneTreeForTheUserAndOnePerMachineView) {
  ASSERT_TRUE(registry_->set_value(kLocalMachine64, "Software\\App", "Bits", RegistryValue::dword(64)));
  ASSERT_TRUE(registry_->set_value(kLocalMachine32, "Software\\App", "Bits", RegistryValue::dword(32)));
  // Written through the 32-bit view of the user root and read back below through kCurrentUser:
  // both lead to the same tree, unlike the two machine views, which keep 64 and 32 apart.
  ASSERT_TRUE(registry_->set_value({RootKey::CurrentUser, RegistryView::Key32}, "Software\\App", "Bits",
                                   RegistryValue::dword(1)));

  EXPECT_EQ(registry_->read_value(kLocalMachine64, "Software\\App", "Bits"), RegistryValue::dword(64));
  EXPECT_EQ(registry_->read_value(kLocalMachine32, "Software\\App", "Bits"), RegistryValue::dword(32));
  EXPECT_EQ(registry_->read_value(kCurrentUser, "Software\\App", "Bits"), RegistryValue::dword(1));
}

TEST_P(RegistryRulesTest, OpensKeysAsHandles) {
  ASSERT_TRUE(registry_->set_value(kLocalMachine64, "A\\B", "V", RegistryValue::dword(7)));
  auto a = registry_->open_key(kLocalMachine64, "a");
  ASSERT_TRUE(a);
  // The name is resolved relative to the open key, again without regard to case, while subkey_name
  // below gives back the stored spelling "B".
  auto b = a->open_subkey("b");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->read_value("v"), RegistryValue::dword(7));
  EXPECT_EQ(a->subkey_name(0), "B");
  EXPECT_EQ(a->open_subkey("C").error().code, RegistryErrorCode::NotFound);
  EXPECT_EQ(registry_->open_key(kLocalMachine64, "Z").error().code, RegistryErrorCode::NotFound);
}

// Each rule above runs once per kind, so a new kind of registry needs only another entry here to
// be held to all of them.
INSTANTIATE_TEST_SUITE_P(Kinds, RegistryRulesTest,
                         ::testing::Values(RegistryKind{"File",
                                                        [](const std::filesystem::path& folder) {
                                                          return std::make_unique<FileRegistry>(folder);
                                                        }},
                                           RegistryKind{"Memory",
                                                        [](const std::filesystem::path&) {
                                                          return std::make_unique<MemoryRegistry>();
                                                        }}),
                         rows::row_name<RegistryKind>);

// ---------------------------------------------------------------------------
// The stand-in on disk

class FileRegistryTest : public ::testing::Test {
 protected:
  TemporaryFolder folder_;
  std::filesystem::path registry_folder_ = folder_.path() / "registry";
  // Takes its path from registry_folder_, so it must stay declared after it. Nothing creates that
  // folder here; tests that need it beforehand make it themselves.
  FileRegistry registry_{registry_folder_};
};

TEST_F(FileRegistryTest, AMissingFolderHoldsEmptyTrees) {
  EXPECT_TRUE(registry_.key_exists(kCurrentUser, ""));
  EXPECT_EQ(registry_.key_exists(kCurrentUser, "Software").error().code, RegistryErrorCode::NotFound);
  // Reading must leave no trace: neither call may create the folder.
  EXPECT_FALSE(std::filesystem::exists(registry_folder_));
}

TEST_F(FileRegistryTest, KeepsEachTreeInItsOwnFile) {
  ASSERT_TRUE(registry_.set_value(kLocalMachine64, "K", "V", RegistryValue::dword(1)));
  ASSERT_TRUE(registry_.set_value(kLocalMachine32, "K", "V", RegistryValue::dword(2)));
  ASSERT_TRUE(registry_.set_value(kCurrentUser, "K", "V", RegistryValue::dword(3)));
  EXPECT_TRUE(std::filesystem::is_regular_file(registry_folder_ / "HKEY_LOCAL_MACHINE.json"));
  EXPECT_TRUE(std::filesystem::is_regular_file(registry_folder_ / "HKEY_LOCAL_MACHINE-32.json"));
  EXPECT_TRUE(std::filesystem::is_regular_file(registry_folder_ / "HKEY_CURRENT_USER.json"));
  // Pins the stored format exactly, since existing files must stay readable. Type 4 is the Windows
  // number for a DWORD, and the data is its bytes in hex, low byte first, so 3 becomes 03000000.
  EXPECT_EQ(read_file(registry_folder_ / "HKEY_CURRENT_USER.json"),
            R"({"keys":[{"path":"K","values":[{"name":"V","type":4,"data":"03000000"}]}]})");
  // Another instance on the same folder sees the same trees.
  EXPECT_EQ(FileRegistry(registry_folder_).read_value(kLocalMachine32, "k", "v"), RegistryValue::dword(2));
}

TEST_F(FileRegistryTest, ACorruptTreeFailsAndIsNotOverwritten) {
  std::filesystem::create_directories(registry_folder_);
  constexpr std::string_view kTruncated = R"({"keys":[{"path":"K","val)";
  constexpr std::string_view kOddHex =
      R"({"keys":[{"path":"K","values":[{"name":"V","type":4,"data":"030"}]}]})";
  constexpr std::string_view kKeyTwice = R"({"keys":[{"path":"K","values":[]},{"path":"k","values":[]}]})";
  constexpr std::string_view kEmptyComponent = R"({"keys":[{"path":"K\\","values":[]}]})";
  // Four ways to be corrupt: JSON cut off in the middle, three hex digits that make no whole
  // bytes, two paths that differ only in case, and a path that ends in a separator and so has an
  // empty last component.
  for (const std::string_view text : {kTruncated, kOddHex, kKeyTwice, kEmptyComponent}) {
    write_file(registry_folder_ / "HKEY_CURRENT_USER.json", text);
    auto read = registry_.key_exists(kCurrentUser, "K");
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().code, RegistryErrorCode::Corrupt) << text;
    // A write has to read the tree first and must fail with it; starting over from an empty tree
    // would destroy data that might still be recovered.
    auto written = registry_.set_value(kCurrentUser, "K", "V", RegistryValue::dword(1));
    ASSERT_FALSE(written) << text;
    EXPECT_EQ(written.error().code, RegistryErrorCode::Corrupt) << text;
    EXPECT_EQ(read_file(registry_folder_ / "HKEY_CURRENT_USER.json"), text);
  }
}

TEST_F(FileRegistryTest, RefusesLinks) {
  ASSERT_TRUE(registry_.create_key(kCurrentUser, "K"));
  const std::filesystem::path elsewhere = folder_.path() / "elsewhere.json";
  std::filesystem::rename(registry_folder_ / "HKEY_CURRENT_USER.json", elsewhere);
  // The link leads to the very file the registry wrote, so the error comes from the link and not
  // from the contents.
  std::filesystem::create_symlink(elsewhere, registry_folder_ / "HKEY_CURRENT_USER.json");
  EXPECT_EQ(registry_.key_exists(kCurrentUser, "K").error().code, RegistryErrorCode::Io);

  const std::filesystem::path linked_folder = folder_.path() / "linked";
  std::filesystem::create_directory_symlink(registry_folder_, linked_folder);
  // The root of a tree without a file normally exists, so only the linked folder can cause this
  // refusal. It has its own code, Refused, where a linked file gives Io.
  EXPECT_EQ(FileRegistry(linked_folder).key_exists(kLocalMachine64, "").error().code,
            RegistryErrorCode::Refused);
}

// A registry folder that is a link or another user's is refused for every
// call, a read as well as a change, before the lock file is made in it, and
// named as every refused folder is: in the call's error and once in the log.
TEST_F(FileRegistryTest, AFolderThatIsALinkOrAnotherUsersGetsNoLockAndIsNamed) {
  const std::filesystem::path elsewhere = folder_.path() / "elsewhere";
  struct Row {
    std::string_view name;
    // Run inside the loop, not when the table is built, because both rows plant something at the
    // same path.
    std::function<void()> plant;
    std::filesystem::path watched;  // where nothing may appear
    std::string refusal;
    bool foreign = false;
  };
  const Row rows[] = {
      {"a link",
       [&] {
         std::filesystem::create_directories(elsewhere);
         std::filesystem::create_directory_symlink(elsewhere, registry_folder_);
       },
       elsewhere,
       fmt::format("The folder {} must be a real directory, not a link.", registry_folder_.string())},
      {"another user's", [&] { std::filesystem::create_directories(registry_folder_); }, registry_folder_,
       fmt::format("The folder {} belongs to another user.", registry_folder_.string()), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.plant();
    std::optional<ExpectedOwnerForTests> other_owner;
    if (row.foreign) {
      // Root can really give the folder away. Anyone else cannot, so the expected owner is shifted
      // by one instead, which makes the test's own folder look foreign.
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(registry_folder_.c_str(), 65534, 65534), 0);
      } else {
        other_owner.emplace(::geteuid() + 1);
      }
    }
    const log::Capture capture;
    const auto changed = registry_.set_value(kCurrentUser, "K", "V", RegistryValue::dword(1));
    const auto read = registry_.read_value(kLocalMachine64, "K", "V");
    const std::optional<std::string> refusal = registry_refusal(registry_);
    // The expected owner is put back only after all three questions have been asked, since each of
    // them depends on it.
    other_owner.reset();
    for (const auto& error : {changed.error(), read.error()}) {
      EXPECT_EQ(error.code, RegistryErrorCode::Refused);
      EXPECT_EQ(error.message, row.refusal);
    }
    EXPECT_EQ(refusal, row.refusal);
    // For the link this looks into its target, where a lock file or a tree would have landed had
    // the link been followed.
    EXPECT_TRUE(std::filesystem::is_empty(row.watched));
    // Several calls met the refusal, but the log may name it only once, so records are counted
    // rather than merely searched.
    const auto named = std::ranges::count_if(capture.records(), [&](const log::Record& record) {
      return record.target == kFilesLogTarget && record.message.find(row.refusal) != std::string::npos;
    });
    EXPECT_EQ(named, 1);
    // Frees the path for the next row. For a link, remove_all takes away the link and not the
    // folder behind it.
    std::filesystem::remove_all(registry_folder_);
  }
  // A folder of this user's own refuses nothing.
  EXPECT_EQ(registry_refusal(registry_), std::nullopt);
  EXPECT_EQ(registry_refusal(MemoryRegistry()), std::nullopt);
}

TEST_F(FileRegistryTest, ARelativeFolderFailsEveryCall) {
  FileRegistry relative("registry");
  // The empty path succeeds even when an absolute folder is missing, so this failure is due to the
  // relative path alone.
  EXPECT_EQ(relative.key_exists(kCurrentUser, "").error().code, RegistryErrorCode::Io);
  EXPECT_EQ(relative.create_key(kCurrentUser, "K").error().code, RegistryErrorCode::Io);
  EXPECT_FALSE(std::filesystem::exists("registry"));
}

// Processes that write at the same time through one folder lose nothing,
// and a process reads what another wrote.
TEST_F(FileRegistryTest, ProcessesShareTheTreesSafely) {
  constexpr int kWriters = 4;
  constexpr int kValuesEach = 15;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each child opens its own registry, so the writers have only the folder in common.
      FileRegistry own(registry_folder_);
      bool ok = true;
      for (int i = 0; i < kValuesEach; ++i) {
        // Writers use separate keys but the same tree file, so a write based on an outdated read
        // would lose another's values. The numbers tell writers apart: writer 2 stores 207 under
        // V7. After a first failure the && skips the remaining writes, and the exit code reports
        // it.
        ok = ok && own.set_value(kLocalMachine64, fmt::format("Writers\\{}", writer), fmt::format("V{}", i),
                                 RegistryValue::dword(static_cast<std::uint32_t>(writer * 100 + i)))
                       .has_value();
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  // All writers must have ended well before anything is read, or a missing value could simply be
  // one not yet written.
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(subkeys(registry_, kLocalMachine64, "Writers"), (std::vector<std::string>{"0", "1", "2", "3"}));
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValuesEach; ++i) {
      EXPECT_EQ(
          registry_.read_value(kLocalMachine64, fmt::format("Writers\\{}", writer), fmt::format("v{}", i)),
          RegistryValue::dword(static_cast<std::uint32_t>(writer * 100 + i)));
    }
  }
}

// ---------------------------------------------------------------------------
// The machine facts Linux knows

TEST(MachineFactsTest, ReadsTheProcessorNameAndArchitecture) {
  constexpr std::string_view kCpuInfo =
      "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13 64-Core Processor\nflags\t\t: "
      "fpu\n"
      "processor\t: 1\nmodel name\t: second\n";
  // The first "model name" wins, so "second" is ignored, and the tabs that pad the field name are
  // not part of it.
  EXPECT_EQ(machine_facts_from(kCpuInfo, "x86_64"),
            (MachineFacts{"AMD EPYC 7B13 64-Core Processor", "AMD64"}));
  EXPECT_EQ(machine_facts_from("processor\t: 0\nBogoMIPS\t: 48.00\n", "aarch64"),
            (MachineFacts{std::nullopt, "ARM64"}));
  // A name of nothing but blanks counts as unknown, just like a missing line.
  EXPECT_EQ(machine_facts_from("model name\t:   \n", "i686"), (MachineFacts{std::nullopt, "x86"}));
  // An architecture outside the known ones stays empty instead of being passed on as it is.
  EXPECT_EQ(machine_facts_from("", "riscv64"), (MachineFacts{}));
}

TEST(MachineFactsTest, SeedsOnlyTheKnownFactsWhereWindowsKeepsThem) {
  MemoryRegistry registry;
  ASSERT_TRUE(seed_registry(registry, MachineFacts{"AMD EPYC", "AMD64"}));
  EXPECT_EQ(registry.read_value(kLocalMachine64, kCentralProcessorKey, kProcessorNameValue),
            RegistryValue::sz("AMD EPYC"));
  EXPECT_EQ(registry.read_value(kLocalMachine64, kSessionEnvironmentKey, kProcessorArchitectureValue),
            RegistryValue::sz("AMD64"));
  EXPECT_FALSE(registry.key_exists(kLocalMachine64, "SOFTWARE"));

  MemoryRegistry unknown;
  ASSERT_TRUE(seed_registry(unknown, MachineFacts{}));
  // Unknown facts must not leave empty keys behind either.
  EXPECT_EQ(subkeys(unknown, kLocalMachine64, ""), std::vector<std::string>{});
}

// Every start seeds: a start whose facts are there already leaves the file
// as it was (a write replaces it), and a changed fact is written.
TEST(MachineFactsTest, ASeedWritesOnlyTheFactsThatChanged) {
  TemporaryFolder folder;
  FileRegistry registry(folder.path());
  // Gives the inode number of the tree's file, or 0 when there is none. A write puts a new file in
  // place of the old one, so an unchanged number means that nothing was written.
  const auto file_id = [&] {
    struct stat info {};
    if (::stat((folder.path() / "HKEY_LOCAL_MACHINE.json").c_str(), &info) != 0) return ino_t{0};
    return info.st_ino;
  };
  ASSERT_TRUE(seed_registry(registry, MachineFacts{"AMD EPYC", "AMD64"}));
  const ino_t seeded = file_id();
  ASSERT_NE(seeded, ino_t{0});
  ASSERT_TRUE(seed_registry(registry, MachineFacts{"AMD EPYC", "AMD64"}));
  EXPECT_EQ(file_id(), seeded);
  ASSERT_TRUE(seed_registry(registry, MachineFacts{"AMD EPYC 2", "AMD64"}));
  EXPECT_NE(file_id(), seeded);
  EXPECT_EQ(registry.read_value(kLocalMachine64, kCentralProcessorKey, kProcessorNameValue),
            RegistryValue::sz("AMD EPYC 2"));
  // Rewriting the file for the changed name must carry the unchanged architecture along.
  EXPECT_EQ(registry.read_value(kLocalMachine64, kSessionEnvironmentKey, kProcessorArchitectureValue),
            RegistryValue::sz("AMD64"));
}

}  // namespace
}  // namespace vakro::platform
