// The rollback folder: history.json, kept installers named by their digest,
// their verification, and the recording that prunes the folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ascii.h"
#include "install/rollback_history.h"
#include "platform/descriptor_digest.h"
#include "platform/private_files.h"
#include "support/named_rows.h"
#include "support/temporary_folder.h"

namespace vakro::install {
namespace {
namespace fs = std::filesystem;
using model::PackageKind;
using rows::PrintTo;
using rows::row_name;

// Runs the rollback functions on real files in a temporary directory and compares the returned
// text and the names left in the folder. RollbackTest supplies the directories and an install
// helper that keeps an installer first and then records it as the current build. Tests build a
// normal state with these, damage it directly with links, FIFOs, changed bytes or extra files, and
// call the function again. Tables cover the history text, the names of kept installers and the
// package kinds chosen for an app.
const std::string kDigest(64, 'a');

std::string upper(std::string text) {
  // Only ASCII lower-case letters move, so the digits of a digest stay as they are.
  for (char& c : text) c = is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

catalog::Release release_of(std::string_view tag, const catalog::Asset& asset) {
  catalog::Release release;
  release.tag = tag;
  release.assets = {asset};
  return release;
}

store::Record record_of(std::string_view version) {
  store::Record record;
  record.version = version;
  record.path = "/apps/photo.exe";
  return record;
}

// A set, because a directory is listed in no fixed order.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Tells a file left alone from one replaced by a new file with the same bytes. A failed stat gives
// 0.
ino_t inode_of(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// What a result says, so that a mismatch prints as text.
std::string failure_of(const auto& result) {
  return result ? std::string("(no failure)") : std::string(result.error());
}

// Works on the app id "photo" throughout; folder and history_file spell out the expected layout
// themselves instead of asking the code under test.
class RollbackTest : public ::testing::Test {
 protected:
  fs::path folder() const { return dirs_.data / "rollback" / "photo"; }
  fs::path history_file() const { return folder() / "history.json"; }
  std::expected<store::ProductHistory, std::string> read() const {
    return read_rollback_history(dirs_, "photo");
  }
  // Writes the text directly, so a test can store a history that the writing function would not
  // produce.
  void write_history(std::string_view text) const {
    fs::create_directories(folder());
    std::ofstream(history_file(), std::ios::binary) << text;
  }
  // A downloaded installer holding `bytes`, and its asset.
  catalog::Asset download(std::string_view name, std::string_view bytes) const {
    const fs::path file = temporary_.write(name, bytes);
    // Size and digest are taken now, so a test that rewrites the file later gets an asset that no
    // longer matches it.
    return {.name = std::string(name),
            .size = bytes.size(),
            .url = "https://example.test/" + std::string(name),
            .sha256 = platform::file_sha256(file).value()};
  }
  fs::path downloaded(const catalog::Asset& asset) const { return temporary_.path() / asset.name; }
  // Keeps the installer and records it as the installed build.
  void install(const catalog::Asset& asset, std::string_view version) const {
    // Keeping comes first, so the recorded build already has its installer in the folder when
    // recording prunes it.
    ASSERT_TRUE(keep_verified_installer(dirs_, "photo", asset, downloaded(asset)));
    const auto recorded = record_rollback_artifact(dirs_, "photo", release_of(version, asset), asset,
                                                   PackageKind::Msi, record_of(version));
    ASSERT_TRUE(recorded) << recorded.error();
  }
  std::string kept_name(const catalog::Asset& asset) const { return kept_installer_name(asset).value(); }

  // Must stay above dirs_, whose initializer uses its path.
  test_support::TemporaryFolder temporary_;
  // Neither directory is created here, which lets tests check that a call made none.
  store::UserDirs dirs_{.data = temporary_.path() / "data", .cache = temporary_.path() / "cache"};
};

TEST_F(RollbackTest, BadIdsAreRefusedBeforeAnyFolderIsMade) {
  const catalog::Asset asset = download("p.msi", "x");
  // The first id is one character over the limit of 128 that the last line of this test accepts;
  // ".." would otherwise lead out of the rollback folder.
  for (const std::string& id :
       {std::string(129, 'a'), std::string(), std::string("a.b"), std::string("a b"), std::string("..")}) {
    EXPECT_EQ(product_rollback_dir(dirs_, id), std::unexpected("Unsafe product identifier")) << id;
    EXPECT_EQ(read_rollback_history(dirs_, id), std::unexpected("Unsafe product identifier")) << id;
    EXPECT_EQ(saved_artifact_path(dirs_, id, asset), std::unexpected("Unsafe product identifier")) << id;
  }
  EXPECT_FALSE(fs::exists(dirs_.data));
  EXPECT_TRUE(product_rollback_dir(dirs_, std::string(128, 'a')));
}

TEST_F(RollbackTest, NoHistoryReadsEmptyAndMakesNoFolder) {
  // A missing history is an empty one and not an error, unlike an empty history.json, which fails
  // to parse.
  EXPECT_EQ(read(), store::ProductHistory{});
  EXPECT_FALSE(rollback_available("photo", dirs_));
  EXPECT_FALSE(fs::exists(dirs_.data / "rollback"));
}

TEST_F(RollbackTest, AFolderOnTheWayThatIsALinkIsRefused) {
  fs::create_directories(temporary_.path() / "elsewhere");
  fs::create_directories(dirs_.data);
  fs::create_directory_symlink(temporary_.path() / "elsewhere", dirs_.data / "rollback");
  EXPECT_FALSE(read());
  // Reading must neither go through the link nor create the app's folder behind it.
  EXPECT_TRUE(fs::is_empty(temporary_.path() / "elsewhere"));
}

// A refusal names the folder it refused, wherever on the way to the app's
// folder that lies, and nothing is written behind a link or in another
// user's folder.
TEST_F(RollbackTest, ARefusedFolderIsNamedAndNothingIsWrittenInIt) {
  // Lies outside the data folder, so it survives the clean-up at the start of each row.
  const catalog::Asset asset = download("p.msi", "installer");
  const fs::path elsewhere = temporary_.path() / "elsewhere";
  struct Row {
    std::string_view name;
    fs::path refused;
    // False stands for a real folder that belongs to someone else.
    bool link = true;
  };
  const Row rows[] = {
      {"rollback is a link", dirs_.data / "rollback"},
      {"the app's folder is a link", folder()},
      {"rollback is another user's", dirs_.data / "rollback", false},
      {"the app's folder is another user's", folder(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from nothing. Removing a tree deletes a link itself and not what it leads
    // to, so the target is cleared separately.
    fs::remove_all(dirs_.data);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    // Only the parents are made, so the refused folder is the first obstacle on the way.
    fs::create_directories(row.refused.parent_path());
    // The place where a wrong write would land: behind the link, or in the foreign folder itself.
    const fs::path watched = row.link ? elsewhere : row.refused;
    std::optional<platform::ExpectedOwnerForTests> other_owner;
    if (row.link) {
      fs::create_directory_symlink(elsewhere, row.refused);
    } else {
      fs::create_directory(row.refused);
      // Root can give the folder to another user. Without that right the test changes the expected
      // owner to the next user id, so that the user's own folder counts as foreign.
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(row.refused.c_str(), 65534, 65534), 0);
      } else {
        other_owner.emplace(::geteuid() + 1);
      }
    }
    // Holds the full path of the refused folder, so a refusal that names a parent or a child fails
    // the comparison.
    const std::string refusal =
        "The folder " + row.refused.string() +
        (row.link ? " must be a real directory, not a link." : " belongs to another user.");
    EXPECT_EQ(failure_of(read()), refusal);
    EXPECT_EQ(failure_of(write_rollback_history(dirs_, "photo", {})), refusal);
    EXPECT_EQ(failure_of(keep_verified_installer(dirs_, "photo", asset, downloaded(asset))), refusal);
    other_owner.reset();
    // Checked after all three calls, since writing and keeping are the ones that could leave
    // something.
    EXPECT_TRUE(fs::is_empty(watched));
  }
}

TEST_F(RollbackTest, HistoryOfExactlyOneMebibyteIsReadAndOneByteMoreIsNot) {
  std::string text = R"({"current":null,"previous":null})";
  // Spaces after the value are valid JSON, so the padding changes the size alone. One more space
  // makes the same text too large and is refused for that reason only.
  text.resize(kMaxHistoryBytes, ' ');
  write_history(text);
  EXPECT_EQ(read(), store::ProductHistory{});
  write_history(text + " ");
  EXPECT_EQ(read(), std::unexpected("Unsafe rollback metadata"));
}

TEST_F(RollbackTest, WhatIsNoFileIsUnsafeAndNeverWaitedOn) {
  fs::create_directories(folder());
  // Opening a FIFO for reading normally blocks until a writer comes, so a read that waited would
  // hang here instead of failing.
  ASSERT_EQ(::mkfifo(history_file().c_str(), 0600), 0);
  EXPECT_EQ(read(), std::unexpected("Unsafe rollback metadata"));
  fs::remove(history_file());

  write_history("{}");
  // The link leads to a readable history, so it is the link itself that gets refused and not the
  // content.
  fs::rename(history_file(), folder() / "real.json");
  fs::create_symlink(folder() / "real.json", history_file());
  EXPECT_EQ(read(), std::unexpected("Unsafe rollback metadata"));
  EXPECT_EQ(write_rollback_history(dirs_, "photo", {}), std::unexpected("Unsafe rollback metadata"));
  // The refused write must not have replaced the link with a file.
  EXPECT_TRUE(fs::is_symlink(history_file()));
  fs::remove(history_file());

  fs::create_directory(history_file());
  EXPECT_EQ(read(), std::unexpected("Unsafe rollback metadata"));
  EXPECT_EQ(write_rollback_history(dirs_, "photo", {}), std::unexpected("Unsafe rollback metadata"));
}

// A valid row expects an empty history, so the table tests what the parser accepts and not what it
// stores.
struct HistoryRow {
  const char* name;
  const char* text;
  bool valid;
};

// Joins the folder helpers with the row parameter, as each text is read through a real
// history.json.
class HistoryText : public RollbackTest, public ::testing::WithParamInterface<HistoryRow> {};

TEST_P(HistoryText, ReadsOrNamesTheParserFailure) {
  write_history(GetParam().text);
  const auto history = read();
  if (GetParam().valid) {
    ASSERT_TRUE(history) << history.error();
    EXPECT_EQ(*history, store::ProductHistory{});
  } else {
    ASSERT_FALSE(history);
    // Only the frame around the parser's own message is fixed, so its wording can change without
    // breaking the rows.
    EXPECT_TRUE(history.error().starts_with("Could not read rollback metadata (")) << history.error();
    EXPECT_TRUE(history.error().ends_with(")")) << history.error();
  }
}

// A two-element array is accepted as well as an object, and unknown keys are passed over. A
// repeated key, text after the value and a number in place of a build are errors.
INSTANTIATE_TEST_SUITE_P(
    Rows, HistoryText,
    ::testing::Values(HistoryRow{"both_null", R"({"current":null,"previous":null})", true},
                      HistoryRow{"empty_object", "{}", true},
                      HistoryRow{"other_keys_skipped", R"({"later":[1,{}]})", true},
                      HistoryRow{"array_of_two", "[null, null]\n", true}, HistoryRow{"empty_file", "", false},
                      HistoryRow{"current_twice", R"({"current":null,"current":null})", false},
                      HistoryRow{"trailing_text", "{} x", false},
                      HistoryRow{"wrong_shape", R"({"current":5})", false}),
    row_name<HistoryRow>);

TEST_F(RollbackTest, HistoryIsWrittenWholeAndReadBack) {
  const catalog::Asset asset = download("Photo Setup.msi", "installer");
  store::ProductHistory history;
  history.current = store::SavedArtifact{.release = release_of("v2.0.0", asset),
                                         .asset = asset,
                                         .kind = PackageKind::Msi,
                                         .record = record_of("2.0.0")};
  ASSERT_TRUE(write_rollback_history(dirs_, "photo", history));
  EXPECT_EQ(read(), history);
  // Writing an empty history over a full one must leave nothing of the old entry, and the file
  // itself stays.
  ASSERT_TRUE(write_rollback_history(dirs_, "photo", {}));
  EXPECT_EQ(read(), store::ProductHistory{});
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"history.json"})) << "no temporary file stays";
}

// Its `kept` is either the expected file name or the expected refusal.
struct NameRow {
  const char* name;
  std::string asset_name;
  std::optional<std::string> digest;
  std::expected<std::string, std::string> kept;
};

class KeptName : public RollbackTest, public ::testing::WithParamInterface<NameRow> {};

TEST_P(KeptName, IsTheLowerCaseDigestAndTheExtension) {
  catalog::Asset asset;
  asset.name = GetParam().asset_name;
  // No file exists for these assets; the path follows from the name and the digest alone.
  asset.size = 1;
  asset.sha256 = GetParam().digest;
  const auto path = saved_artifact_path(dirs_, "photo", asset);
  if (GetParam().kept) {
    ASSERT_TRUE(path) << path.error();
    // The kept file lies directly in the app's folder, whatever folders the asset name contains.
    EXPECT_EQ(*path, folder() / *GetParam().kept);
  } else {
    EXPECT_EQ(path, std::unexpected(GetParam().kept.error()));
  }
}

const std::string kUpper(64, 'C');
const std::string kLower(64, 'c');

INSTANTIATE_TEST_SUITE_P(
    Rows, KeptName,
    ::testing::Values(
        NameRow{"tar_gz_in_any_case", "Setup.TAR.GZ", kDigest, kDigest + ".tar.gz"},
        NameRow{"extension_keeps_its_case", "Setup.MSI", kUpper, kLower + ".MSI"},
        NameRow{"last_component_only", "dir.d/setup.exe", kDigest, kDigest + ".exe"},
        NameRow{"twelve_characters", "a.abcdefghijkl", kDigest, kDigest + ".abcdefghijkl"},
        NameRow{"only_a_dot_and_extension", ".msi", kDigest,
                std::unexpected("Unsupported artifact filename")},
        NameRow{"no_dot", "setup", kDigest, std::unexpected("Unsupported artifact filename")},
        NameRow{"empty_extension", "setup.", kDigest, std::unexpected("Unsupported artifact filename")},
        NameRow{"thirteen_characters", "a.abcdefghijklm", kDigest,
                std::unexpected("Unsupported artifact filename")},
        NameRow{"hyphen", "a.ms-i", kDigest, std::unexpected("Unsupported artifact filename")},
        NameRow{"parent", "..", kDigest, std::unexpected("Unsupported artifact filename")},
        NameRow{"digest_of_63", "a.msi", std::string(63, 'a'), std::unexpected("Missing valid SHA-256")},
        NameRow{"digest_of_65", "a.msi", std::string(65, 'a'), std::unexpected("Missing valid SHA-256")},
        NameRow{"letter_beyond_f", "a.msi", std::string(63, 'a') + "g",
                std::unexpected("Missing valid SHA-256")},
        NameRow{"no_digest", "a.msi", std::nullopt, std::unexpected("Missing valid SHA-256")}),
    row_name<NameRow>);

TEST_F(RollbackTest, VerificationRefusesEveryChangeOfTheFile) {
  const std::string bytes = "the installer's bytes";
  const catalog::Asset asset = download("setup.msi", bytes);
  const fs::path file = downloaded(asset);
  const auto verify = [&](const catalog::Asset& a) { return verify_saved_artifact(a, file); };
  EXPECT_TRUE(verify(asset));
  catalog::Asset upper_case = asset;
  upper_case.sha256 = upper(*asset.sha256);
  EXPECT_TRUE(verify(upper_case)) << "digests are compared ignoring case";

  const std::string refused_size = "Artifact size mismatch or unsafe file; installation refused";
  // Drops one byte, 21 to 20, so the size already gives it away.
  temporary_.write("setup.msi", bytes.substr(1));
  EXPECT_EQ(verify(asset), std::unexpected(refused_size));
  std::string changed = bytes;
  // Flips one bit and keeps the length, which turns the "n" of "installer's" into "o"; only the
  // digest can notice that.
  changed[5] ^= 1;
  temporary_.write("setup.msi", changed);
  EXPECT_EQ(verify(asset), std::unexpected("Artifact SHA-256 mismatch; installation refused"));

  temporary_.write("real.msi", bytes);
  fs::remove(file);
  // The target holds exactly the right bytes, so nothing but the link can be the cause of the
  // refusal.
  fs::create_symlink(temporary_.path() / "real.msi", file);
  EXPECT_EQ(verify(asset), std::unexpected(refused_size)) << "a link is not followed";
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(verify(asset), std::unexpected(refused_size)) << "a FIFO is refused without waiting";

  // The two bad names come with the true size of 21, so the name alone is refused, and the good
  // name comes with size 0. The path still leads to the FIFO, so getting this message shows that
  // the asset's data is checked before the file.
  for (const auto& [name, size] :
       {std::pair{"setup.msi", 0}, std::pair{"c:setup.msi", 21}, std::pair{".setup.msi", 21}}) {
    catalog::Asset unsafe = asset;
    unsafe.name = name;
    unsafe.size = static_cast<std::uint64_t>(size);
    EXPECT_EQ(verify(unsafe), std::unexpected("Missing artifact size or unsafe filename")) << name;
  }
  catalog::Asset no_digest = asset;
  // One digit short; this too is reported ahead of the unsuitable file.
  no_digest.sha256 = std::string(63, 'a');
  EXPECT_EQ(verify(no_digest), std::unexpected("Missing valid SHA-256"));
}

TEST_F(RollbackTest, KeepingCopiesOnceAndNeverReplacesAKeptCopy) {
  const catalog::Asset asset = download("setup.msi", "version one");
  const auto kept = keep_verified_installer(dirs_, "photo", asset, downloaded(asset));
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, folder() / kept_name(asset));
  EXPECT_TRUE(verify_saved_artifact(asset, *kept));
  // The kept installer stands alone: keeping writes no history and leaves no temporary file.
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{kept_name(asset)}));

  const ino_t inode = inode_of(*kept);
  EXPECT_EQ(keep_verified_installer(dirs_, "photo", asset, downloaded(asset)), kept);
  EXPECT_EQ(inode_of(*kept), inode) << "verified, not rewritten";

  // Damages the kept copy without changing its length. The download is still good, yet the call
  // reports the mismatch instead of repairing the copy.
  std::ofstream(*kept, std::ios::binary) << "version onf";
  EXPECT_EQ(keep_verified_installer(dirs_, "photo", asset, downloaded(asset)),
            std::unexpected("Artifact SHA-256 mismatch; installation refused"));
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{kept_name(asset)}));

  // Now the download is the bad one and no kept copy exists, so the refusal must leave the folder
  // empty.
  temporary_.write("setup.msi", "version onf");
  fs::remove(*kept);
  EXPECT_EQ(keep_verified_installer(dirs_, "photo", asset, downloaded(asset)),
            std::unexpected("Artifact SHA-256 mismatch; installation refused"))
      << "the download is verified first";
  EXPECT_TRUE(fs::is_empty(folder()));
}

// Keeping reads the download once, and what it copies must be the asset's
// bytes: a download that changed since it was fetched is refused with the
// verification's texts, and nothing of it stays in the folder.
TEST_F(RollbackTest, KeepingRefusesADownloadThatIsNoLongerTheAsset) {
  // Three full blocks and 11 bytes, so the copy has to handle several reads and a short last one.
  const std::string bytes(3 * platform::kFileBlockBytes + 11, 'i');
  const catalog::Asset asset = download("setup.msi", bytes);
  const fs::path file = downloaded(asset);
  const std::string refused_size = "Artifact size mismatch or unsafe file; installation refused";
  std::string changed = bytes;
  // The changed byte lies in the third block and the size stays the same, so a digest over the
  // first block alone would miss it.
  changed[2 * platform::kFileBlockBytes + 3] ^= 1;
  const struct {
    const char* name;
    // Runs after the download was removed, so a row that does nothing leaves it missing.
    std::function<void()> change;
    std::string expected;
  } rows[] = {
      {"one byte short", [&] { temporary_.write("setup.msi", bytes.substr(1)); }, refused_size},
      {"one byte more", [&] { temporary_.write("setup.msi", bytes + "x"); }, refused_size},
      {"a byte changed in a later block", [&] { temporary_.write("setup.msi", changed); },
       "Artifact SHA-256 mismatch; installation refused"},
      {"a link to the right bytes",
       [&] {
         temporary_.write("real.msi", bytes);
         fs::create_symlink(temporary_.path() / "real.msi", file);
       },
       refused_size},
      {"a FIFO, not waited on", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, refused_size},
      {"gone", [] {}, std::make_error_code(std::errc::no_such_file_or_directory).message()},
  };
  for (const auto& row : rows) {
    // Clears what the former row left, as writing through its link or into its FIFO would spoil
    // the next one.
    fs::remove(file);
    row.change();
    EXPECT_EQ(keep_verified_installer(dirs_, "photo", asset, file), std::unexpected(row.expected))
        << row.name;
    // The changed byte may be noticed only after blocks were copied, so the unfinished copy has to
    // be removed again.
    EXPECT_TRUE(fs::is_empty(folder())) << row.name;
  }
  // With the right bytes back, keeping succeeds, so the refusals before it left nothing in the
  // way.
  temporary_.write("setup.msi", bytes);
  const auto kept = keep_verified_installer(dirs_, "photo", asset, file);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_TRUE(verify_saved_artifact(asset, *kept));
  // The kept installer is readable and writable for its owner and closed to everyone else.
  EXPECT_EQ((fs::status(*kept).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
}

// A kill leaves temporary files of unfinished writes in the folder; only
// those go, only when the operation lock's holder asks, and nothing is
// followed through a link.
TEST_F(RollbackTest, LeftoversOfUnfinishedWritesAreRemovedAndNothingElse) {
  remove_rollback_leftovers(dirs_, "photo");
  EXPECT_FALSE(fs::exists(dirs_.data / "rollback")) << "nothing to clear makes no folder";

  const catalog::Asset asset = download("a.msi", "build A");
  install(asset, "1.0.0");
  temporary_.write("outside.txt", "not ours");
  const fs::path other = dirs_.data / "rollback" / "other";
  fs::create_directories(other);
  // A large and an empty leftover go into both folders: the size must not matter, and the other
  // app's folder must stay as it is.
  for (const fs::path& in : {folder(), other}) {
    std::ofstream(in / ".tmpAb3dE9") << std::string(4096, 'x');
    std::ofstream(in / ".tmp000000") << "";
  }
  // This name and the next fit the pattern of a leftover, but one is a link and the other a
  // directory, and only regular files may go.
  fs::create_symlink(temporary_.path() / "outside.txt", folder() / ".tmpLinked");
  fs::create_directory(folder() / ".tmpFolder");
  // Each name misses the pattern of ".tmp" and six letters or digits by one thing: five
  // characters, seven, something in front, capitals in the prefix, or a hyphen. The last is an
  // ordinary file.
  for (const char* name :
       {".tmpshort", ".tmp1234567", "x.tmpAbcdef", ".TMPAbcdef", ".tmp-bcdef", "notes.txt"})
    std::ofstream(folder() / name) << "kept";

  remove_rollback_leftovers(dirs_, "photo");
  EXPECT_EQ(names_in(folder()),
            (std::set<std::string>{"history.json", kept_name(asset), ".tmpLinked", ".tmpFolder", ".tmpshort",
                                   ".tmp1234567", "x.tmpAbcdef", ".TMPAbcdef", ".tmp-bcdef", "notes.txt"}));
  EXPECT_TRUE(fs::exists(temporary_.path() / "outside.txt"));
  EXPECT_EQ(names_in(other), (std::set<std::string>{".tmpAb3dE9", ".tmp000000"})) << "another app's folder";
  EXPECT_TRUE(read() && read()->current) << "the history still reads";

  // A rollback folder that is a link is not gone through.
  fs::create_directories(temporary_.path() / "elsewhere");
  std::ofstream(temporary_.path() / "elsewhere" / ".tmpAb3dE9") << "x";
  fs::create_directory_symlink(temporary_.path() / "elsewhere", dirs_.data / "rollback" / "linked");
  remove_rollback_leftovers(dirs_, "linked");
  EXPECT_TRUE(fs::exists(temporary_.path() / "elsewhere" / ".tmpAb3dE9"));
}

// After a removal nothing of ours is left, so the folder goes; a file the
// user put there keeps it, and no failure follows from that.
TEST_F(RollbackTest, RemovingTheFolderTakesEverythingOfOursWithIt) {
  const catalog::Asset a = download("a.msi", "build A");
  const catalog::Asset b = download("b.msi", "build B");
  install(a, "1.0.0");
  install(b, "2.0.0");
  // A kill between keeping a build and recording it, and during a write.
  const catalog::Asset c = download("c.msi", "build C");
  // No history entry names this build, so removal cannot rely on the history to find the
  // installers it must delete.
  ASSERT_TRUE(keep_verified_installer(dirs_, "photo", c, downloaded(c)));
  std::ofstream(folder() / ".tmpQ1w2E3") << "half a history";
  ASSERT_TRUE(remove_rollback_folder(dirs_, "photo"));
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_TRUE(remove_rollback_folder(dirs_, "photo")) << "nothing there is success";
  EXPECT_FALSE(fs::exists(folder()));

  install(a, "1.0.0");
  std::ofstream(folder() / "notes.txt") << "the user's";
  // Named like a kept installer but a directory, so it must stay along with the user's file.
  fs::create_directory(folder() / (std::string(64, 'd') + ".msi"));
  // Succeeds although the folder remains, since what is left in it is not the launcher's to
  // delete.
  ASSERT_TRUE(remove_rollback_folder(dirs_, "photo"));
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"notes.txt", std::string(64, 'd') + ".msi"}));
}

TEST_F(RollbackTest, RecordingKeepsCurrentAndPreviousAndPrunesTheRest) {
  const catalog::Asset a = download("a.msi", "build A");
  const catalog::Asset b = download("b.msi", "build B");
  const catalog::Asset c = download("c.msi", "build C");
  install(a, "1.0.0");
  // A single build leaves nothing to go back to; the second install makes the first one the
  // previous build.
  EXPECT_FALSE(rollback_available("photo", dirs_));
  install(b, "2.0.0");
  EXPECT_TRUE(rollback_available("photo", dirs_));

  // Has the form of a kept installer, but no history entry names it, so the next recording prunes
  // it.
  const std::string stray = std::string(64, 'e') + ".exe";
  std::ofstream(folder() / stray) << "old";
  fs::create_directory(folder() / (std::string(64, 'd') + ".msi"));
  std::ofstream(folder() / "notes.txt") << "kept";
  // The third build pushes the first out of the history, so the installer of build A is pruned
  // together with the stray one. The directory and the notes are left alone.
  install(c, "3.0.0");

  auto history = read();
  ASSERT_TRUE(history) << history.error();
  ASSERT_TRUE(history->current && history->previous);
  EXPECT_EQ(history->current->asset, c);
  EXPECT_EQ(history->current->record.version, "3.0.0");
  EXPECT_EQ(history->previous->asset, b);
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"history.json", "notes.txt", kept_name(b),
                                                       kept_name(c), std::string(64, 'd') + ".msi"}));

  // The same build reported with its digest in upper case is a reinstall.
  catalog::Asset c_upper = c;
  // Comparing digests by exact text would take this for a new build, move C into the previous
  // place and lose B. Instead B stays, and the current entry takes over the new spelling.
  c_upper.sha256 = upper(*c.sha256);
  install(c_upper, "3.0.0");
  history = read();
  ASSERT_TRUE(history && history->previous);
  EXPECT_EQ(history->previous->asset, b);
  EXPECT_EQ(history->current->asset, c_upper);
  EXPECT_TRUE(rollback_available("photo", dirs_));

  // The history still names B, so availability has to depend on the installer being there as well.
  fs::remove(folder() / kept_name(b));
  EXPECT_FALSE(rollback_available("photo", dirs_));
}

// A pass over many apps, the rollback folder listed once, answers as the
// lookups of each app do, whatever the folder holds.
TEST_F(RollbackTest, OneListingAnswersForEveryAppAsLookingAtEachDoes) {
  const catalog::Asset a = download("a.msi", "build A");
  const catalog::Asset b = download("b.msi", "build B");
  // Includes ids that are refused as unsafe, for which both ways must still agree.
  const std::string ids[] = {"photo", "other", "..", "a b", ""};
  const auto same_answers = [&](std::string_view state) {
    // Listed anew for each state, because the object answers from the listing made when it was
    // built.
    const RollbackFolders folders(dirs_);
    for (const std::string& id : ids) {
      EXPECT_EQ(folders.rollback_available(id), rollback_available(id, dirs_)) << state << " " << id;
      EXPECT_EQ(folders.history_kept(id), rollback_history_kept(dirs_, id)) << state << " " << id;
    }
  };
  same_answers("no data folder");
  fs::create_directories(dirs_.data);
  same_answers("no rollback folder");
  install(a, "1.0.0");
  same_answers("one build kept");
  install(b, "2.0.0");
  same_answers("a previous build kept");
  // Agreement alone would also hold if both ways always said no, so one positive answer is checked
  // directly.
  EXPECT_TRUE(RollbackFolders(dirs_).rollback_available("photo"));

  fs::create_directories(temporary_.path() / "elsewhere");
  // The real folder moves behind the link with its history intact, so an answer that followed the
  // link would differ from one that refused it.
  fs::rename(dirs_.data / "rollback", temporary_.path() / "elsewhere" / "rollback");
  fs::create_directory_symlink(temporary_.path() / "elsewhere" / "rollback", dirs_.data / "rollback");
  same_answers("the rollback folder a link");
  fs::remove(dirs_.data / "rollback");
  // A plain file now has the folder's name, so there is nothing to list.
  std::ofstream(dirs_.data / "rollback") << "in the way";
  same_answers("a file in the way");
}

// An empty origin means that no installed copy was detected, and an empty record_kind that the
// launcher has no record; the two are set independently.
struct KindsRow {
  const char* name;
  bool signed_channel;
  std::optional<backend::InstallOrigin> origin;
  std::optional<PackageKind> record_kind;
  std::vector<PackageKind> preferred;
  std::vector<PackageKind> kinds;
};

class EffectiveKinds : public ::testing::TestWithParam<KindsRow> {};

TEST_P(EffectiveKinds, FollowTheInstalledCopy) {
  const KindsRow& row = GetParam();
  std::optional<backend::DetectedInstall> installed;
  // The location is the same in every row, so only the origin can make a difference.
  if (row.origin) installed = backend::DetectedInstall{.location = "/apps/p.exe", .source = *row.origin};
  std::optional<store::Record> record;
  if (row.record_kind) {
    record = record_of("1.0.0");
    record->kind = *row.record_kind;
  }
  EXPECT_EQ(effective_package_kinds(installed, record, row.preferred, row.signed_channel), row.kinds);
}

using backend::InstallOrigin;
using enum PackageKind;

// On the signed channel the installed copy decides: a system binary gives TarGz and a Windows
// Installer copy Msi, even where Dmg was preferred. A launcher copy follows its record and falls
// back to the preferred kinds without one. On the feed, Dmg is dropped and repeats stay, so Msi,
// Dmg, Msi gives Msi twice; if nothing is left, the result is Msi.
INSTANTIATE_TEST_SUITE_P(
    Rows, EffectiveKinds,
    ::testing::Values(
        KindsRow{
            "signed_nothing_installed", true, std::nullopt, std::nullopt, {Deb, AppImage}, {Deb, AppImage}},
        KindsRow{"signed_arch_keeps_preferred",
                 true,
                 InstallOrigin::ArchPackage,
                 std::nullopt,
                 {Deb, AppImage},
                 {Deb, AppImage}},
        KindsRow{"signed_system_binary", true, InstallOrigin::SystemBinary, std::nullopt, {Msi}, {TarGz}},
        KindsRow{
            "signed_windows_installer", true, InstallOrigin::WindowsInstaller, std::nullopt, {Dmg}, {Msi}},
        KindsRow{"signed_launcher_record", true, InstallOrigin::Launcher, PortableZip, {Msi}, {PortableZip}},
        KindsRow{"signed_launcher_no_record", true, InstallOrigin::Launcher, std::nullopt, {Deb}, {Deb}},
        KindsRow{"feed_unsupported_preferred", false, std::nullopt, std::nullopt, {Dmg}, {Msi}},
        KindsRow{"feed_repeats_kept", false, std::nullopt, std::nullopt, {Msi, Dmg, Msi}, {Msi, Msi}},
        KindsRow{"feed_launcher_msi", false, InstallOrigin::Launcher, Msi, {Msi, Msi}, {Msi}},
        KindsRow{"feed_windows_installer", false, InstallOrigin::WindowsInstaller, std::nullopt, {}, {Msi}}),
    row_name<KindsRow>);

}  // namespace
}  // namespace vakro::install
