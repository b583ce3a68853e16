// The whole update check as the window drives it, through its handle,
// against a signed test channel and repository over HTTPS. It puts the
// catalogue built from the repository in force for the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/log.h"
#include "catalog/builtin_catalog.h"
#include "repository_fixture.h"
#include "services/services_fixture.h"
#include "support/test_channel.h"
#include "support/test_key_view.h"

namespace vakro::backend::testing {
namespace {

using vakro::testing::TestKeyView;

class WholeCheckTest : public net::testing::ServerTest, public ServicesTest {
 protected:
  WholeCheckTest() {
    // Brand lookups go through the function rather than a stored brand, so they follow the
    // catalogue that a check puts in force.
    brand_source = catalog::current_brand;
    clock.set_unix_seconds(channel::fixture::kNow);
    variables["VEZUZORARI_ALLOW_UNSIGNED"] = "1";
    variables["VEZUZORARI_REPOSITORY"] = server.url(core.path());
    // The core document cannot carry the maker's signature: it is served unsigned.
    server.script(core.path() + ".sig", {vakro::testing::Reply{.status = 404}});
    LauncherServicesOptions made = services_options();
    made.brand = catalog::current_brand;
    // Only a pointer to `view` is handed over, so the member has to outlive the work done by the
    // services.
    made.repository_view = &view;
    launcher = std::make_shared<TestServices>(std::move(made));
  }

  // Runs before any member is destroyed, so work still in progress finishes while `view`, `core`
  // and `test_channel` exist.
  ~WholeCheckTest() override { workers.drain(); }

  // Each listed product's document names the channel at `index_url`.
  void publish_core(const std::string& index_url) {
    std::string body = core.document(ids);
    const std::string served = server.url("/channel/beta/index.json");
    // The document is first made with this server's own channel address, then each occurrence is
    // replaced. The search resumes behind the inserted text; resuming at `at` would never end when
    // `index_url` equals the address being replaced, as it does in the first two tests.
    for (auto at = body.find(served); at != std::string::npos; at = body.find(served, at + index_url.size()))
      body.replace(at, served.size(), index_url);
    server.script(core.path(), {vakro::testing::Reply{.body = body}});
    for (const std::string& id : ids)
      server.script("/icons/" + id + ".svg",
                    {vakro::testing::Reply{.body = channel::fixture::icon_bytes(id)}});
  }

  BrandSource brand_source;
  // `at` throws if the built-in brand has fewer than two products, so a changed catalogue shows up
  // here rather than as a bad read.
  const std::string app1 = catalog::builtin_brand().products.at(0).id;
  const std::string app2 = catalog::builtin_brand().products.at(1).id;
  const std::string launcher_id = catalog::builtin_brand().launcher.id;
  // Built from the three ids above and therefore declared after them. `view` likewise needs the
  // key of `test_channel`, so that order must be kept too.
  const std::vector<std::string> ids{app1, app2, launcher_id};
  channel::fixture::ServedRepository core{server, std::string(model::kCoreRepositoryId)};
  vakro::testing::TestChannel test_channel{server};
  TestKeyView view{repositories, test_channel.key_text()};
};

TEST_F(WholeCheckTest, EventsComeInTheirOrderAndChecksNeverOverlap) {
  test_channel.publish({{.product = app1}, {.product = app2}, {.product = launcher_id}},
                       {channel::fixture::kCreated, channel::fixture::kExpires});
  publish_core(server.url("/channel/beta/index.json"));
  auto backend = launcher_backend(catalog::current_brand);

  backend->dispatch_request(requests::CheckUpdates{true});
  std::vector<std::string> events = describe(events_after_workers(*backend));
  const std::vector<std::string> head{"CheckStarted",           "CatalogRefreshed",
                                      "InstalledState " + app1, "RollbackAvailability " + app1,
                                      "InstalledState " + app2, "RollbackAvailability " + app2};
  // After the 6 opening events come two for each of three products and then the finish, 7 more.
  // The check for at least 13 guards the fixed positions read below, the last of them index 12.
  ASSERT_GE(events.size(), head.size() + 7);
  EXPECT_EQ(std::vector(events.begin(), events.begin() + head.size()), head);
  // Each product once, as its manifest arrives: an app's issues then its
  // status, the launcher's offer state then its issues.
  std::vector<std::vector<std::string>> published;
  // Takes the pairs at 6, 8 and 10. Sorting the pairs afterwards allows the products to arrive in
  // any order, while the order inside a pair and its being uninterrupted are still checked.
  for (std::size_t at = head.size(); at + 1 < head.size() + 6; at += 2)
    published.push_back({events[at], events[at + 1]});
  std::ranges::sort(published);
  std::vector<std::vector<std::string>> expected{
      {"BuildIssues " + app1, "ProductStatus " + app1 + " release"},
      {"BuildIssues " + app2, "ProductStatus " + app2 + " release"},
      {"LauncherUpdateCleared", "BuildIssues " + launcher_id}};
  std::ranges::sort(expected);
  EXPECT_EQ(published, expected);
  EXPECT_EQ(events[head.size() + 6], "CheckFinished");
  // Whatever follows the finish must be exactly the two release-notes updates. They are sorted
  // because either app's may come first.
  std::vector<std::string> notes(events.begin() + static_cast<std::ptrdiff_t>(head.size()) + 7, events.end());
  std::ranges::sort(notes);
  EXPECT_EQ(notes, (std::vector<std::string>{"ProductStatus " + app1 + " release notes",
                                             "ProductStatus " + app2 + " release notes"}));
  // The process-wide catalogue now lists the two apps; the launcher's own entry is held apart from
  // `products`.
  EXPECT_EQ(catalog::current_brand().products.size(), 2u);

  // Checks asked for as fast as the window can: a start is never handed
  // over before the previous finish.
  std::vector<std::string> seen;
  // Requests go out on every pass, many of them while a check is still running, until four
  // finishes have been seen. Only starts and finishes are kept, in the order they were handed
  // over.
  for (int finished = 0; finished < 4;) {
    backend->dispatch_request(requests::CheckUpdates{true});
    for (std::string& line : describe(backend->take_events())) {
      if (line == "CheckFinished") ++finished;
      if (line == "CheckStarted" || line == "CheckFinished") seen.push_back(std::move(line));
    }
  }
  // Requests from the last passes may have started a further check, so the workers finish first
  // and the remaining events are added before the order is judged.
  workers.drain();
  for (std::string& line : describe(backend->take_events()))
    if (line == "CheckStarted" || line == "CheckFinished") seen.push_back(std::move(line));
  // Starts belong at even positions and finishes at odd ones. Two starts in a row would fail at
  // the second of them.
  for (std::size_t at = 0; at < seen.size(); ++at)
    EXPECT_EQ(seen[at], at % 2 == 0 ? "CheckStarted" : "CheckFinished") << at;
}

TEST_F(WholeCheckTest, TheCatalogueResultSaysTheUnsignedTestChannelIsAllowed) {
  test_channel.publish({{.product = app1}}, {channel::fixture::kCreated, channel::fixture::kExpires});
  publish_core(server.url("/channel/beta/index.json"));
  auto backend = launcher_backend(catalog::current_brand);
  backend->dispatch_request(requests::CheckUpdates{true});
  const std::vector<BackendEvent> taken = events_after_workers(*backend);
  const auto result = std::ranges::find_if(taken, [](const BackendEvent& event) {
    return std::holds_alternative<events::CatalogRefreshed>(event);
  });
  // Stops the test if no such event came, as the next line reads through the iterator.
  ASSERT_NE(result, taken.end());
  // The constructor set the variable that allows unsigned use to "1"; this checks that the setting
  // reaches the event the window receives.
  EXPECT_TRUE(std::get<events::CatalogRefreshed>(*result).allow_unsigned);
}

TEST_F(WholeCheckTest, AnUnreachableChannelFailsEveryProductWithItsText) {
  // Only the channel address leads to a closed port. The repository and icons are still served, so
  // the catalogue refresh succeeds and the failure comes from the channel step.
  publish_core(
      fmt::format("https://127.0.0.1:{}/channel/beta/index.json", vakro::testing::closed_local_port()));
  auto backend = launcher_backend(catalog::current_brand);
  // The capture has to exist before the check is requested, since the log line looked for below is
  // written while it runs.
  const log::Capture logs;

  backend->dispatch_request(requests::CheckUpdates{true});
  const std::vector<BackendEvent> taken = events_after_workers(*backend);
  const std::vector<std::string> events = describe(taken);
  EXPECT_NE(std::ranges::find(events, "CatalogRefreshed"), events.end());
  const auto* failed =
      std::get_if<events::LauncherUpdateCleared>(&*std::ranges::find_if(taken, [](const BackendEvent& event) {
        return std::holds_alternative<events::LauncherUpdateCleared>(event);
      }));
  ASSERT_TRUE(failed && failed->text);
  // The text is taken from the launcher's event and then expected in both apps' statuses and in
  // the log, so one channel failure must read the same everywhere.
  const std::string text = *failed->text;
  std::vector<std::string> statuses;
  // Copying keeps the event order, so this also checks that the first app's error comes before the
  // second's.
  std::ranges::copy_if(events, std::back_inserter(statuses),
                       [](const std::string& line) { return line.starts_with("ProductStatus"); });
  EXPECT_EQ(statuses, (std::vector<std::string>{"ProductStatus " + app1 + " error " + text,
                                                "ProductStatus " + app2 + " error " + text}));
  EXPECT_EQ(events.back(), "CheckFinished");
  EXPECT_TRUE(logs.contains(log::Level::Info, kLogTarget, ", channel failed: " + text));
  // The server may have been asked only for the repository document, its ".sig" neighbour, which
  // shares the prefix, and icons. A request for a channel path would fail here.
  for (const vakro::testing::ReceivedRequest& request : server.requests())
    EXPECT_TRUE(request.target.starts_with(core.path()) || request.target.starts_with("/icons/"))
        << request.target;
}

}  // namespace
}  // namespace vakro::backend::testing
