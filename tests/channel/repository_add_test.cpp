// Adding a repository from a live, signed document.
#include "channel/repository_add.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "channel/channel_texts.h"
#include "channel/repository_cache.h"
#include "channel/repository_texts.h"
#include "repository_fixture.h"
#include "settings/repository_list.h"

namespace vakro::channel {
namespace {

namespace fs = std::filesystem;
using testing::Reply;

// Runs add_repository against a repository served by the local test server and checks the returned
// record or the exact error text. A test first scripts the server through extra, moves the clock,
// sets variables or fills the registry, and then calls add(), which builds its context afresh and
// so sees all of those changes. The short add() takes its address and key from extra, while the
// long one lets a test pass wrong ones. cached() then tells whether a cache file was left, which a
// refused repository must not do.
class AddTest : public fixture::RepositoryTest {
 protected:
  std::expected<model::RepositoryConfig, std::string> add(std::string_view address, std::string_view key) {
    return add_repository(agents, data, address, key, context());
  }
  std::expected<model::RepositoryConfig, std::string> add() {
    return add(extra.config().url, extra.config().public_key);
  }
  // The path comes from the served address and key, so it also finds a file left by a document
  // that carried another id.
  bool cached() const { return fs::exists(repository_cache_path(data, extra.config())); }
};

TEST_F(AddTest, SignedDocumentGivesACompleteRecord) {
  extra.publish({"tool", "kit"});
  const auto added = add();
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->id, "extra");
  EXPECT_EQ(added->name.en, "Extra");
  EXPECT_EQ(added->product_count, 2u);
  EXPECT_EQ(added->last_refresh, fixture::kNow);
  EXPECT_EQ(added->status, model::RepositoryStatus::Ok);
  EXPECT_FALSE(added->core);
  EXPECT_TRUE(cached());
  // The add hands its record back to the caller. One configured entry is expected here, not two as
  // there would be with the new repository beside the core one.
  EXPECT_EQ(registry.configured_repositories().size(), 1u);
}

TEST_F(AddTest, RefusedBeforeAnyRequest) {
  const std::string key = extra.config().public_key;
  struct Case {
    const char* label;
    std::string address;
    std::string key;
    std::string text;
  };
  // The good key has 44 characters, so cutting it to 43 and adding one to make 45 test both sides
  // of the only accepted length. The other field stays good in each row, so one fault alone
  // decides the text.
  const Case cases[] = {
      {"plain http", "http://repo.example/r.json", key, bilingual_message(feed::FeedError::InvalidAddress)},
      {"43-character key", extra.config().url, key.substr(0, 43),
       bilingual_message(feed::FeedError::InvalidReleaseData)},
      {"45-character key", extra.config().url, key + "A",
       bilingual_message(feed::FeedError::InvalidReleaseData)},
  };
  for (const Case& c : cases) EXPECT_EQ(add(c.address, c.key).error(), c.text) << c.label;
  // Address and key are checked before the network is used, so a bad entry costs no request.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(AddTest, UnsignedDocumentIsRefusedEitherWay) {
  extra.publish({"tool"});
  // Must follow publish(), which scripts a good signature for this same path.
  server.script(extra.path() + ".sig", {Reply{.status = 404}});
  EXPECT_EQ(add().error(), texts::kSignedRepositoryRequired);
  // The variable lets a refresh accept an unsigned document, but adding one still needs a
  // signature.
  variables["VEZUZORARI_ALLOW_UNSIGNED"] = "1";
  EXPECT_EQ(add().error(), texts::kSignedRepositoryRequired);
  EXPECT_FALSE(cached());
}

// A refused repository once read as the channel: "The download index
// signature is invalid. Installing and updating are disabled."
TEST_F(AddTest, RefusedDocumentsAreToldInTheRepositorysWords) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string_view text;
  };
  // The validity window is tested at its edges: a clock that stands exactly at kExpires is already
  // too late, and one 301 seconds before kCreated is too early. Both give the same text.
  const Case cases[] = {
      {"no signature", [&] { server.script(extra.path() + ".sig", {Reply{.status = 404}}); },
       texts::kSignedRepositoryRequired},
      {"a signature of other bytes",
       [&] { server.script(extra.path() + ".sig", {Reply{.body = extra.signature_of("other bytes")}}); },
       "Signature not valid / التوقيع غير صالح"},
      {"expired", [&] { clock.now = fixture::kExpires; }, texts::kRepositoryExpired},
      {"created in the future", [&] { clock.now = fixture::kCreated - 301; }, texts::kRepositoryExpired},
  };
  for (const Case& c : cases) {
    // Publishing again and resetting the clock undo the previous case, so its missing signature or
    // shifted time cannot decide this one.
    extra.publish({"tool"});
    clock.now = fixture::kNow;
    c.arrange();
    const auto added = add();
    ASSERT_FALSE(added) << c.name;
    EXPECT_EQ(added.error(), c.text) << c.name;
  }
  EXPECT_FALSE(cached());
}

TEST_F(AddTest, KnownRepositoriesAreRefused) {
  // The document claims the id "vakro" while it is still served from the address of extra. The id
  // that counts is therefore the one inside the signed document.
  extra.publish({"tool"}, "vakro");
  EXPECT_EQ(add().error(), texts::kCoreAlreadyConfigured);

  extra.publish({"tool"});
  auto same_id = extra.config();
  same_id.url = "https://elsewhere.example/r.json";
  registry.set_repository_configs({settings::builtin_repository(), same_id});
  EXPECT_EQ(add().error(), texts::kAlreadyConfigured);

  // Now the id differs and the address is equal: either match alone is enough to refuse.
  auto same_address = extra.config();
  same_address.id = "other";
  registry.set_repository_configs({settings::builtin_repository(), same_address});
  EXPECT_EQ(add().error(), texts::kAlreadyConfigured);
  EXPECT_FALSE(cached());
}

TEST_F(AddTest, FailuresOfTheNetworkOrIcons) {
  extra.go_offline();
  EXPECT_EQ(add().error(), texts::kRepositoryUnavailable);

  extra.publish({"tool"});
  // Document and signature are good here, yet one missing icon fails the whole add and no cache is
  // kept.
  server.script("/icons/tool.svg", {Reply{.status = 404}});
  EXPECT_EQ(add().error(), texts::kIconUnavailable);
  EXPECT_FALSE(cached());
}

}  // namespace
}  // namespace vakro::channel
