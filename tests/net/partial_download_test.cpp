#include "net/partial_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/log.h"
#include "feed/digest.h"
#include "net/http_agents.h"
#include "platform/descriptor_digest.h"
#include "platform/system_fakes.h"

namespace vakro::net {
namespace {

using namespace std::chrono_literals;
using platform::testing::TemporaryFolder;

void write_download_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PartialDownloadPath, AppendsTheExpectedSizeAndPart) {
  EXPECT_EQ(partial_download_path("/d/x.msi", 1000), "/d/x.msi.1000.part");
  EXPECT_EQ(partial_download_path("/d/x.msi", 0), "/d/x.msi.0.part");
}

TEST(PartialDownload, IsPresentOnlyWhenNotEmptyAndDiscardRemovesBothFiles) {
  const TemporaryFolder folder;
  const std::filesystem::path target = folder.path() / "x.msi";
  const std::filesystem::path partial = partial_download_path(target, 1000);

  EXPECT_EQ(has_partial_download(target, 1000), PartialDownload{});
  write_download_file(partial, "");
  EXPECT_EQ(has_partial_download(target, 1000), PartialDownload{});
  write_download_file(partial, std::string(400, 'a'));
  EXPECT_EQ(has_partial_download(target, 1000), (PartialDownload{.present = true, .size = 400}));
  EXPECT_EQ(has_partial_download(target, 999), PartialDownload{});

  write_download_file(target, "old");
  discard_partial_download(target, 1000);
  EXPECT_FALSE(std::filesystem::exists(partial));
  EXPECT_FALSE(std::filesystem::exists(target));
  discard_partial_download(target, 1000);
}

TEST(FileDigest, ComparesWithoutCaseAndNeverMatchesAnUnreadableFile) {
  const TemporaryFolder folder;
  const std::filesystem::path path = folder.path() / "file";
  write_download_file(path, "installer bytes");
  const std::string digest = feed::sha256_hex(std::string_view("installer bytes"));

  EXPECT_EQ(platform::file_sha256(path), digest);
  EXPECT_TRUE(file_matches_sha256(path, digest));
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(file_matches_sha256(path, upper));
  EXPECT_FALSE(file_matches_sha256(path, digest.substr(0, 63)));
  EXPECT_FALSE(file_matches_sha256(path, digest + "0"));

  const std::filesystem::path missing = folder.path() / "missing";
  EXPECT_EQ(platform::file_sha256(missing),
            std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory)));
  EXPECT_FALSE(file_matches_sha256(missing, digest));
}

class StaleDownloads : public ::testing::Test {
 protected:
  std::filesystem::path file(std::string_view name, std::chrono::seconds age) {
    const std::filesystem::path path = folder.path() / name;
    write_download_file(path, "x");
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
    return path;
  }

  TemporaryFolder folder;
  log::Capture capture;
};

TEST_F(StaleDownloads, RemovesByNameAndAge) {
  const std::chrono::seconds day = 24h;
  const std::vector<std::tuple<std::string_view, std::chrono::seconds, bool>> cases{
      {"a.msi.123.part", 31 * day, true},
      {"b.msi.123.part", 29 * day, false},
      {"c.msi.part", 2min, true},
      {"d.msi.12x.part", 2min, true},
      {"e.msi", 8 * day, true},
      {"f.msi", 6 * day, false},
      {"g.part", 10s, false},
      {"h.msi", -day, false},
      {"part", 8 * day, true},
      {".part", 2min, true},
  };
  for (const auto& [name, age, _] : cases) file(name, age);
  std::filesystem::create_directory(folder.path() / "old-folder");
  std::filesystem::last_write_time(folder.path() / "old-folder",
                                   std::filesystem::file_time_type::clock::now() - 40 * day);
  std::filesystem::create_symlink(folder.path() / "f.msi", folder.path() / "link.part");

  remove_stale_downloads(folder.path(), 30 * day, 7 * day);

  for (const auto& [name, age, removed] : cases) {
    EXPECT_EQ(std::filesystem::exists(folder.path() / name), !removed) << name;
    EXPECT_EQ(capture.contains(log::Level::Info, kHttpLogTarget,
                               "removing stale download " + (folder.path() / name).string()),
              removed)
        << name;
  }
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "old-folder"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "link.part"));
}

TEST_F(StaleDownloads, AFolderThatCannotBeListedIsLeftSilently) {
  remove_stale_downloads(folder.path() / "missing", 0s, 0s);
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace
}  // namespace vakro::net
