// The repository refresh against repositories served on 127.0.0.1.
#include "channel/repository_refresh.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "base/log.h"
#include "catalog/builtin_catalog.h"
#include "channel/repository_cache.h"
#include "channel/repository_texts.h"
#include "feed/repository_merge.h"
#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "platform/private_files.h"
#include "repository_fixture.h"
#include "settings/repository_list.h"

namespace vakro::channel {
namespace {

namespace fs = std::filesystem;
using model::RepositoryStatus;
using testing::Reply;

const std::size_t kBuiltinCount = catalog::builtin_catalog_products().size();

class RefreshTest : public fixture::RepositoryTest {
 protected:
  RefreshTest() { registry.set_repository_configs({settings::builtin_repository(), extra.config()}); }

  RepositorySnapshot refresh() { return refresh_repositories(agents, data, {}, context()); }
  static const model::RepositoryConfig& extra_of(const RepositorySnapshot& result) {
    return result.repositories.at(1);
  }
  static bool lists(const RepositorySnapshot& result, std::string_view id) {
    return std::ranges::find(result.products, id, &feed::RepositoryProduct::id) != result.products.end();
  }
};

TEST_F(RefreshTest, FreshDocumentIsAcceptedAndCached) {
  extra.publish({"tool", "kit"});
  const RepositorySnapshot result = refresh();

  const auto& record = extra_of(result);
  EXPECT_EQ(record.status, RepositoryStatus::Ok);
  EXPECT_EQ(record.last_refresh, fixture::kNow);
  EXPECT_EQ(record.product_count, 2u);
  EXPECT_EQ(record.name.en, "Extra");
  EXPECT_TRUE(lists(result, "tool") && lists(result, "kit"));
  EXPECT_EQ(result.products.size(), kBuiltinCount + 2);
  EXPECT_EQ(registry.snapshot(), result);
  EXPECT_EQ(registry.repository_status("tool"), std::nullopt);

  const auto cache = platform::read_bounded(repository_cache_path(data, extra.config()),
                                            {.max_bytes = kMaxRepositoryCacheBytes});
  ASSERT_TRUE(cache);
  const auto cached = decode_cached_repository(*cache);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->body, extra.document({"tool", "kit"}));
  EXPECT_TRUE(cached->signature.has_value());
}

TEST_F(RefreshTest, FailingCoreRepositoryGivesTheBuiltInProducts) {
  const RepositorySnapshot result = refresh();
  EXPECT_EQ(result.repositories.at(0).status, RepositoryStatus::Offline);
  EXPECT_EQ(result.repositories.at(0).product_count, kBuiltinCount);
  EXPECT_EQ(kBuiltinCount, 16u);
  EXPECT_EQ(result.products.size(), 16u);
}

TEST_F(RefreshTest, UnreachableRepositoryFallsBackToItsCache) {
  extra.publish({"tool"});
  (void)refresh();
  clock.now += 600;
  extra.go_offline();
  const RepositorySnapshot result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::OfflineCached);
  EXPECT_EQ(extra_of(result).last_refresh, fixture::kNow);
  EXPECT_TRUE(lists(result, "tool"));
}

TEST_F(RefreshTest, CacheProblemsSetTheStatus) {
  extra.go_offline();
  EXPECT_EQ(extra_of(refresh()).status, RepositoryStatus::Offline);

  const fs::path cache = repository_cache_path(data, extra.config());
  fs::create_directories(cache.parent_path());
  std::ofstream(cache) << R"({"products":[]})";
  const RepositorySnapshot result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::Unsupported);
  EXPECT_EQ(result.products.size(), kBuiltinCount);
}

TEST_F(RefreshTest, CachedDocumentNeedsItsIconsOnDisk) {
  extra.publish({"tool"});
  (void)refresh();
  fs::remove_all(data / "repositories" / "icons");
  extra.go_offline();
  EXPECT_EQ(extra_of(refresh()).status, RepositoryStatus::Offline);
}

TEST_F(RefreshTest, FreshDocumentWithAMissingIconIsUnsupported) {
  extra.publish({"tool"});
  server.script("/icons/tool.svg", {Reply{.status = 404}});
  const RepositorySnapshot result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::Unsupported);
  EXPECT_FALSE(lists(result, "tool"));
}

TEST_F(RefreshTest, MissingSignatureFollowsAllowUnsigned) {
  extra.publish({"tool"});
  server.script(extra.path() + ".sig", {Reply{.status = 404}});
  RepositorySnapshot result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::SignatureInvalid);
  EXPECT_FALSE(result.unsigned_accepted);

  variables["VEZUZORARI_ALLOW_UNSIGNED"] = "1";
  result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::Ok);
  EXPECT_TRUE(result.unsigned_accepted);
}

TEST_F(RefreshTest, DisabledRepositoryKeepsItsCounts) {
  auto off = extra.config();
  off.enabled = false;
  off.product_count = 3;
  off.last_refresh = 42;
  registry.set_repository_configs({settings::builtin_repository(), off});
  const RepositorySnapshot result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::Disabled);
  EXPECT_EQ(extra_of(result).product_count, 3u);
  EXPECT_EQ(extra_of(result).last_refresh, 42);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RefreshTest, ChannelProductsJoinTheSnapshot) {
  extra.publish({"tool"});
  RepositorySnapshot result = refresh();
  feed::RepositoryProduct listed{};
  listed.id = "tool";
  listed.repository_id = "extra";
  listed.name = "from the channel";
  feed::RepositoryProduct made{};
  made.id = "brand-new";
  made.repository_id = "extra";

  EXPECT_EQ(apply_repository_products(registry, result, {listed, made}), std::nullopt);
  EXPECT_EQ(std::ranges::find(result.products, "tool", &feed::RepositoryProduct::id)->name, "tool");
  EXPECT_TRUE(lists(result, "brand-new"));
  EXPECT_EQ(result.new_product_ids.back(), "brand-new");
  EXPECT_EQ(registry.snapshot(), result);

  registry.set_repository_configs({settings::builtin_repository()});
  auto stale = result;
  EXPECT_EQ(apply_repository_products(registry, stale, {}), texts::kRefreshAgain);
  EXPECT_EQ(registry.snapshot(), result);
}

TEST_F(RefreshTest, ChannelProductsStopAtTheLimit) {
  RepositorySnapshot result = refresh();
  while (result.products.size() < feed::kMaxMergedProducts) {
    result.products.push_back(result.products.front());
    result.products.back().id = fmt::format("filler-{}", result.products.size());
  }
  feed::RepositoryProduct made{};
  made.id = "one-more";
  const auto before = registry.snapshot();
  EXPECT_EQ(apply_repository_products(registry, result, {made}), texts::kProductLimitReached);
  EXPECT_EQ(registry.snapshot(), before);
}

// Every file below `folder`, links not followed; none for a missing folder.
std::set<std::string> files_below(const fs::path& folder) {
  std::set<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error))
    found.insert(at->path().lexically_relative(folder).string());
  return found;
}

// The data folder, "repositories" and "icons" are the launcher's own: a
// link planted on one of them, or a data folder that another user owns, is
// never written through or into. The refusal is logged once, naming the
// folder, and the refresh goes on without what could not be kept: a
// repository whose icons are in place is accepted without its cache, one
// whose icon cannot be kept is not.
struct PlantedFolder {
  std::string_view name;
  std::string_view refused;  // below the data home
  bool foreign = false;      // the data folder is another user's
  std::function<void(const fs::path& data, const fs::path& elsewhere)> plant;
  RepositoryStatus status;
};

TEST_F(RefreshTest, NothingIsWrittenThroughALinkOrIntoAnotherUsersDataFolder) {
  extra.publish({"tool"});
  const std::string tool_icon = fixture::icon_bytes("tool");
  const std::string icon_name = feed::sha256_hex(tool_icon) + ".svg";
  const PlantedFolder rows[] = {
      {.name = "the data folder is a link",
       .refused = "VeZuzorari",
       .plant = [](const fs::path& data,
                   const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, data); },
       .status = RepositoryStatus::Unsupported},
      {.name = "repositories is a link, the icon in place behind it",
       .refused = "VeZuzorari/repositories",
       .plant =
           [&](const fs::path& data, const fs::path& elsewhere) {
             fs::create_directories(data);
             fs::create_directories(elsewhere / "icons");
             std::ofstream(elsewhere / "icons" / icon_name, std::ios::binary) << tool_icon;
             fs::create_directory_symlink(elsewhere, data / "repositories");
           },
       .status = RepositoryStatus::Ok},
      {.name = "icons is a link",
       .refused = "VeZuzorari/repositories/icons",
       .plant =
           [](const fs::path& data, const fs::path& elsewhere) {
             fs::create_directories(data / "repositories");
             fs::create_directory_symlink(elsewhere, data / "repositories" / "icons");
           },
       .status = RepositoryStatus::Unsupported},
      {.name = "the data folder is another user's",
       .refused = "VeZuzorari",
       .foreign = true,
       .plant = [](const fs::path& data, const fs::path&) { fs::create_directories(data); },
       .status = RepositoryStatus::Unsupported},
  };
  for (const PlantedFolder& row : rows) {
    SCOPED_TRACE(row.name);
    platform::testing::TemporaryFolder home;
    platform::testing::Environment environment;
    environment.set("XDG_DATA_HOME", (home.path() / "share").c_str());
    const fs::path data = home.path() / "share" / "VeZuzorari";
    const fs::path elsewhere = home.path() / "elsewhere";
    fs::create_directories(home.path() / "share");
    fs::create_directories(elsewhere);
    row.plant(data, elsewhere);
    // Only root can give a folder away; another user makes this user's
    // folders read as someone else's instead.
    std::optional<platform::ExpectedOwnerForTests> other_owner;
    if (row.foreign) {
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
      } else {
        other_owner.emplace(::geteuid() + 1);
      }
    }
    const std::set<std::string> behind = files_below(elsewhere);
    const std::set<std::string> inside = files_below(data);

    const log::Capture capture;
    const RepositorySnapshot result = refresh_repositories(agents, data, {}, context());
    other_owner.reset();

    EXPECT_EQ(files_below(elsewhere), behind);
    EXPECT_EQ(files_below(data), inside);
    const fs::path refused = home.path() / "share" / row.refused;
    const auto refusals = std::ranges::count_if(capture.records(), [](const log::Record& record) {
      return record.target == platform::kFilesLogTarget;
    });
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(capture.contains(
        log::Level::Warn, platform::kFilesLogTarget,
        fmt::format("The folder {} {}", refused.string(),
                    row.foreign ? "belongs to another user." : "must be a real directory, not a link.")));
    EXPECT_EQ(extra_of(result).status, row.status);
    EXPECT_EQ(result.repositories.at(0).product_count, kBuiltinCount);
  }
}

}  // namespace
}  // namespace vakro::channel
