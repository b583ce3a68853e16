// Each click the launcher's banners return does its one thing to the
// window state, and nothing else.
#include "ui/state/banner_click.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

// Runs a table of banner clicks through apply_banner_click, with a fresh StateFixture for each
// row. The window starts with both a self-update failure and a launcher offer, so a click that
// clears the wrong one is caught as well as one that clears nothing. Requests are compared as a
// whole list, so an extra one fails the row just as a missing one does.
struct BannerCase {
  std::string_view name;
  BannerClick click;
  bool failure_kept;
  bool offer_kept;
  std::vector<Request> sent;
};

TEST(BannerClicks, EachDoesItsOneThing) {
  const std::vector<BannerCase> cases{
      {"install manually",
       BannerClick::InstallManually,
       false,
       true,
       {requests::InstallManually{"C:\\x\\setup.msi"}}},
      {"dismiss the failure", BannerClick::DismissFailure, false, true, {}},
      {"update and restart", BannerClick::SelfUpdate, true, true, {requests::SelfUpdate{}}},
      {"cancel", BannerClick::CancelLauncherUpdate, true, true, {requests::Cancel{"vezuzorari"}}},
      {"dismiss the offer", BannerClick::DismissLauncherUpdate, true, false, {}},
  };
  for (const BannerCase& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture fixture;
    // The installer path here must equal the one in the "install manually" row, which expects it
    // back in its request.
    fixture.app.self_update_failure =
        backend::events::SelfUpdateFailed{"x", std::nullopt, "C:\\x\\setup.msi", -1};
    fixture.app.launcher_update = release_of("0.5.0");
    // Counting from here keeps whatever the transcript held before the click out of the
    // comparison.
    const std::size_t before = fixture.host->transcript.size();
    apply_banner_click(current_view(), fixture.app, c.click);
    EXPECT_EQ(fixture.app.self_update_failure.has_value(), c.failure_kept);
    EXPECT_EQ(fixture.app.launcher_update.has_value(), c.offer_kept);
    EXPECT_EQ(std::vector<Request>(fixture.host->transcript.begin() + static_cast<std::ptrdiff_t>(before),
                                   fixture.host->transcript.end()),
              c.sent);
  }
}

}  // namespace
}  // namespace vakro::ui::state
