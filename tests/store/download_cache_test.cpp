/*
 * Checks the download cache on real folders: which paths are accepted, what is listed and cleared,
 * and what an action reports. A path with a link anywhere in it is refused before it is read,
 * cleared, created or shown. Listing and clearing cover plain files directly in the folder, so
 * subfolders and links stay as they are.
 */
#include "store/download_cache.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/real_directory.h"
#include "platform/system_fakes.h"
#include "platform/text_file.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLinkRefused = "The download cache must be a real directory, not a link.";
constexpr platform::FolderNaming kCache = platform::FolderNaming::DownloadCache;

class DownloadCache : public testing::Test {
 protected:
  fs::path path(std::string_view name) const { return folder_.path() / name; }
  void put(std::string_view name, std::size_t size) const {
    // A test whose files could not be written would prove nothing, so the whole program stops. The
    // tests also put files into folders that do not exist yet and rely on the write to make them.
    if (!platform::write_file_atomically(path(name), std::string(size, 'x'))) std::abort();
  }

 private:
  platform::testing::TemporaryFolder folder_;
};

TEST_F(DownloadCache, RealDirectoriesAreCheckedAllTheWayUp) {
  EXPECT_TRUE(platform::check_real_directory(path("not/yet/there"), kCache).has_value());
  fs::create_directory(path("real"));
  fs::create_directory_symlink(path("real"), path("junction"));
  // The last part of the path does not exist, so the refusal has to come from the link above it.
  EXPECT_EQ(platform::check_real_directory(path("junction/missing"), kCache),
            std::unexpected(std::string(kLinkRefused)));
  EXPECT_EQ(platform::ensure_real_directory(path("junction/missing"), kCache),
            std::unexpected(std::string(kLinkRefused)));
  // The refusal came before anything was made, so no folder appeared behind the link.
  EXPECT_FALSE(fs::exists(path("real/missing")));
  put("file", 1);
  // A plain file in the middle of the path is refused with the same message as a link.
  EXPECT_EQ(platform::check_real_directory(path("file/below"), kCache),
            std::unexpected(std::string(kLinkRefused)));

  EXPECT_TRUE(platform::ensure_real_directory(path("made/deep"), kCache).has_value());
  EXPECT_TRUE(fs::is_directory(path("made/deep")));
}

TEST_F(DownloadCache, ListsAndClearsOnlyPlainFiles) {
  const fs::path downloads = path("downloads");
  put("downloads/a.msi", 10);
  put("downloads/b.msi.part", 5);
  put("downloads/sub/inner.msi", 7);
  put("outside.msi", 3);
  fs::create_symlink(path("outside.msi"), downloads / "link.msi");

  auto listed = list_download_cache(downloads);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  // A directory is read in no fixed order, so the entries are sorted by path before they are
  // compared.
  std::ranges::sort(*listed, {}, &CacheFileEntry::path);
  EXPECT_EQ(*listed, (std::vector<CacheFileEntry>{{downloads / "a.msi", 10}, {downloads / "b.msi.part", 5}}));

  // The second argument says that downloads are active. Clearing is then refused as a whole, and
  // the files stay.
  EXPECT_EQ(clear_download_cache(downloads, true),
            std::unexpected(std::string("Downloads are active; cache clearing is unavailable.")));
  EXPECT_TRUE(fs::exists(downloads / "a.msi"));

  const DownloadCacheReport report =
      run_download_cache_action(downloads, DownloadCacheAction::Clear, false, {});
  EXPECT_EQ(report.error, std::nullopt);
  // Only files that the listing covers count, so the total is 0 although sub/inner.msi still holds
  // 7 bytes.
  EXPECT_EQ(report.total_bytes, 0u);
  EXPECT_FALSE(fs::exists(downloads / "a.msi"));
  EXPECT_TRUE(fs::exists(downloads / "sub/inner.msi"));
  EXPECT_TRUE(fs::is_symlink(downloads / "link.msi"));
  // Neither the link nor the file it leads to was removed.
  EXPECT_TRUE(fs::exists(path("outside.msi")));
}

TEST_F(DownloadCache, AMissingFolderIsEmptyAndALinkedOneRefused) {
  // A folder that does not exist yet is an empty cache, not an error, and its total is 0.
  EXPECT_EQ(list_download_cache(path("downloads")), std::vector<CacheFileEntry>{});
  const DownloadCacheReport none =
      run_download_cache_action(path("downloads"), DownloadCacheAction::None, true, {});
  EXPECT_EQ(none, (DownloadCacheReport{path("downloads"), 0, true, std::nullopt}));

  fs::create_directory(path("real"));
  fs::create_directory_symlink(path("real"), path("linked"));
  EXPECT_EQ(list_download_cache(path("linked")), std::unexpected(std::string(kLinkRefused)));
  const DownloadCacheReport refused =
      run_download_cache_action(path("linked"), DownloadCacheAction::Clear, false, {});
  // A refused folder has no total at all, which keeps "not known" apart from the 0 of an empty
  // one.
  EXPECT_EQ(refused, (DownloadCacheReport{path("linked"), std::nullopt, false, std::string(kLinkRefused)}));
}

TEST_F(DownloadCache, OpeningMakesTheFolderThenShowsIt) {
  std::vector<fs::path> shown;
  const auto show = [&](const fs::path& folder) { shown.push_back(folder); };
  const DownloadCacheReport report =
      run_download_cache_action(path("downloads"), DownloadCacheAction::Open, false, show);
  EXPECT_EQ(report.error, std::nullopt);
  EXPECT_EQ(report.total_bytes, 0u);
  EXPECT_TRUE(fs::is_directory(path("downloads")));
  // The folder did not exist before the action, so it was made, and it was shown once.
  EXPECT_EQ(shown, std::vector{path("downloads")});

  fs::create_directory_symlink(path("downloads"), path("linked"));
  EXPECT_EQ(run_download_cache_action(path("linked"), DownloadCacheAction::Open, false, show).error,
            kLinkRefused);
  // Still 1 from the first action: a refused folder is not shown.
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace vakro::store
