// The whole check chain against the signed test channel, printed.
#include "check_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "catalog/builtin_catalog.h"
#include "channel_fakes.h"
#include "repository_fixture.h"
#include "settings/repository_list.h"
#include "support/test_channel.h"

namespace vakro::channel::check {
namespace {

namespace fs = std::filesystem;

// The registry, except that the core id is pinned to the test channel's key
// (the real one is the maker's, whose private half tests never have).
struct TestKeyView final : RepositoryView {
  const RepositoryRegistry& registry;
  std::string core_key;

  TestKeyView(const RepositoryRegistry& r, std::string key) : registry(r), core_key(std::move(key)) {}
  std::optional<std::vector<feed::RepositoryProduct>> repository_snapshot() const override {
    return registry.repository_snapshot();
  }
  std::optional<std::string> repository_public_key(std::string_view id) const override {
    if (id == model::kCoreRepositoryId) return core_key;
    return registry.repository_public_key(id);
  }
  std::optional<std::string> repository_status(std::string_view product_id) const override {
    return registry.repository_status(product_id);
  }
};

class CheckDriverTest : public ::testing::Test, protected net::testing::ServerTest {};

TEST_F(CheckDriverTest, WholeChainAgainstTheTestChannel) {
  const platform::testing::TemporaryFolder data;
  vakro::testing::TestChannel channel{server};
  std::vector<vakro::testing::TestBuild> builds;
  std::vector<std::string> ids;
  for (const auto& product : catalog::builtin_catalog_products()) {
    builds.push_back({.product = product.id});
    ids.push_back(product.id);
  }
  channel.publish(builds, {fixture::kCreated, fixture::kExpires});
  // The core document lists the built-in ids on the test channel; it cannot
  // carry the maker's signature, so it is served unsigned in unsigned mode.
  fixture::ServedRepository core{server, "vakro"};
  core.publish(ids);
  server.script(core.path() + ".sig", {vakro::testing::Reply{.status = 404}});

  fixture::StillClock clock{};
  RepositoryRegistry registry{clock};
  const TestKeyView view{registry, channel.key_text()};
  ChannelState state{fixture::windows_x64};
  fixture::FakeVault vault{};
  const ChannelContext context{
      .state = state,
      .repositories = view,
      .vault = vault,
      .clock = clock,
      .environment = net::testing::fed_environment(
          {{"VEZUZORARI_ALLOW_UNSIGNED", "1"}, {"VEZUZORARI_REPOSITORY", server.url(core.path())}}),
      .probe_at = [](const fs::path&) { return fixture::windows_x64(); },
  };
  const net::HttpAgents agents = fixture::local_only_agents();

  const std::vector<std::string> lines =
      run_headless_check({.agents = agents, .data = data.path(), .registry = registry, .channel = context});
  for (const std::string& line : lines) std::cout << line << '\n';

  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "repositories: 16 products");
  const auto offers =
      std::ranges::count_if(lines, [](const std::string& line) { return line.starts_with("offer "); });
  EXPECT_EQ(offers, 16);
  const auto offered =
      std::ranges::count_if(lines, [](const std::string& line) { return line.ends_with("(0 notices)"); });
  EXPECT_GE(offered, 15);
  const auto notes =
      std::ranges::count_if(lines, [](const std::string& line) { return line.starts_with("notes "); });
  EXPECT_GE(notes, 15);
  EXPECT_EQ(registry.snapshot()->products.size(), 16u);
}

}  // namespace
}  // namespace vakro::channel::check
