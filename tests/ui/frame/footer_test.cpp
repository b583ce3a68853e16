// The footer: its status, rate-limit and platform texts, its links, and
// what a narrow window gives up first.
#include "ui/frame/footer.h"

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "support/painted_text.h"
#include "text/format.h"
#include "text/language.h"
#include "ui/frame/pane_driver.h"

namespace vakro::ui::frame {
namespace {

using namespace testing;
using model::PlatformArch;
using model::PlatformOs;

// The count is the whole seconds left divided by 60, rounded down, with a floor of one: 119 s
// gives 1, 120 s gives 2, and 1 s still gives 1 rather than 0. A limit that ends exactly now,
// ended earlier or was never set gives no value, so callers can tell "no limit" from a short wait.
TEST(RateLimit, MinutesRoundDownButShowAtLeastOneAndVanishOnceItEnds) {
  constexpr std::int64_t now = 1'700'000'000;
  struct Case {
    // Seconds from `now`, negative once the limit has passed; empty when no limit is known.
    std::optional<std::int64_t> ends_in;
    std::optional<std::int64_t> minutes;
  };
  const Case cases[] = {
      {90, 1},
      {1, 1},
      {119, 1},
      {120, 2},
      {3599, 59},
      {0, std::nullopt},
      {-30, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::int64_t> until = c.ends_in ? std::optional(now + *c.ends_in) : std::nullopt;
    // The -1 only labels a failure of the case without a limit; it takes no part in the
    // comparison.
    EXPECT_EQ(rate_limit_minutes(until, now), c.minutes) << c.ends_in.value_or(-1);
  }
  // 90 s round down to one minute in both wordings, which come from one call so that the footer
  // can pick by width.
  const auto texts = rate_limit_texts(now + 90, now);
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->long_text, "\u00B7 GitHub's hourly limit was reached; full details return in 1 min");
  EXPECT_EQ(texts->short_text, "\u00B7 GitHub limit hit; back in 1 min");
}

// A missing system wins over the other two inputs: the text is the same whether or not
// `can_install` is set. With a system, `can_install` picks "Installing for" or "Downloads for",
// and the processor follows the name, except in the macOS case, which stops at the system.
TEST(PlatformText, NamesTheSystemAndProcessorOrSaysNothingCanBeDownloaded) {
  struct Case {
    std::optional<PlatformOs> os;
    PlatformArch arch;
    bool can_install;
    std::string_view text;
  };
  const Case cases[] = {
      {std::nullopt, PlatformArch::Arm64, true, "No downloads for this system"},
      {std::nullopt, PlatformArch::X64, false, "No downloads for this system"},
      {PlatformOs::Windows, PlatformArch::X64, true, "Installing for Windows x64"},
      {PlatformOs::MacOs, PlatformArch::Arm64, false, "Downloads for macOS"},
      {PlatformOs::Linux, PlatformArch::RiscV64, false, "Downloads for Linux RISC-V"},
      {PlatformOs::FreeBsd, PlatformArch::X86, true, "Installing for FreeBSD x86"},
  };
  // One fixture serves the whole table, as each case sets both the machine and `can_install` and
  // so inherits nothing from the case before.
  StateFixture fixture;
  for (const Case& c : cases) {
    fixture.app.set_build_machine({c.os, c.arch});
    fixture.app.can_install = c.can_install;
    EXPECT_EQ(footer_platform_text(fixture.app), c.text);
  }
}

// Here the status gives the check's clock time, where the release feed's gives its age.
TEST(FooterStatus, TellsWhereCheckingStandsOnTheSignedChannel) {
  const state::ViewContext world = current_view();
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  const std::int64_t now = fixture.host->now;
  app.settings.last_check.reset();
  EXPECT_EQ(footer_status_text(world, app), "Not checked yet");
  app.settings.last_check = now - 600;
  // The expected time goes through the same formatter, so the test holds in whatever time zone the
  // machine is set to.
  EXPECT_EQ(footer_status_text(world, app), fmt::format("Last check {}", text::format_local_time(now - 600)));
  // `last_check` is still set, which shows that a running check takes precedence over the last
  // one's time.
  app.check_running = true;
  EXPECT_EQ(footer_status_text(world, app), "Checking…");
}

TEST(FooterStatus, OnTheReleaseFeedNamesTheSourcesOfTheRowsThatHaveAnAnswer) {
  const state::ViewContext world = feed_view();
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  const std::int64_t now = fixture.host->now;
  app.settings.last_check = now - 30;
  const std::string ago = text::format_relative_time(now - 30, now);
  EXPECT_EQ(footer_status_text(world, app), fmt::format("Checked {}", ago));

  // A failed lookup names no source.
  app.apps[0].offer(backend::ReleaseError{"offline"}, state::testing::kTestMachine);
  // The source is set although the lookup failed: if the status looked at the source alone, GitHub
  // would turn up in the next expected text.
  app.apps[0].release_source = ReleaseSource::ReleasePage;
  // Unlisted counts as an answer, unlike an error, so this row's source is named.
  app.apps[1].offer(backend::Unlisted{}, state::testing::kTestMachine);
  app.apps[1].release_source = ReleaseSource::FeedService;
  EXPECT_EQ(footer_status_text(world, app), fmt::format("Checked {} \u00B7 using Vakro API", ago));
  // A second answered row from another source joins the text with "and".
  app.apps[2].offer(backend::Unlisted{}, state::testing::kTestMachine);
  app.apps[2].release_source = ReleaseSource::ReleasePage;
  EXPECT_EQ(footer_status_text(world, app), fmt::format("Checked {} \u00B7 using Vakro API and GitHub", ago));
  app.check_running = true;
  EXPECT_EQ(footer_status_text(world, app), "Checking for updates…");
}

// The fields are filled website first, yet the website comes last in the result: the order is
// fixed by the function. An empty record gives an empty list.
TEST(FooterLinks, ComeInTheOrderChatCodeHostWebsiteForEachAddressTheRecordHas) {
  catalog::Brand record;
  EXPECT_TRUE(footer_links(record).empty());
  record.website = "https://vakro.example";
  record.discord_link = "https://chat.vakro.example";
  record.code_host_link = "https://code.vakro.example/vakro";
  EXPECT_EQ(footer_links(record), (std::vector<FooterLink>{{"Discord", "https://chat.vakro.example"},
                                                           {"GitHub", "https://code.vakro.example/vakro"},
                                                           {"Website", "https://vakro.example"}}));
}

// Paints the footer alone in a strip 34 px high. The tests draw twice and then read the records of
// the latest pass.
class DrawnFooter : public ::testing::Test {
 protected:
  // The width is kept, so that a later `painter()`, such as the one handed to a click, paints the
  // same layout.
  void draw(float width, std::vector<InputEvent> events = {}) {
    width_ = width;
    gui_.run(painter(), std::move(events));
  }
  // The closure holds `this` and reads `width_` and the app when it runs, not when it is made; it
  // must not outlive the fixture.
  std::function<void(Ui&)> painter() {
    return [this](Ui& root) {
      Ui footer = root.child(Rect::from_min_size({0, 700}, {width_, 34}), Direction::TopDown, "footer");
      draw_footer(footer, current_view(&palette(footer.context())), fixture_.app);
    };
  }
  StateFixture fixture_;
  PaneDriver gui_;
  float width_ = 1120;
};

TEST_F(DrawnFooter, TheBuiltInRecordHasOnlyTheWebsiteLinkAndAClickOpensIt) {
  draw(1120);
  draw(1120);
  const std::vector<WidgetRecord> links = gui_.records(WidgetType::Link);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].label, "Website");
  EXPECT_EQ(footer_links(catalog::builtin_brand()),
            (std::vector<FooterLink>{{"Website", catalog::builtin_brand().website}}));
  // The click takes a painter because the footer has to be painted again for the link to see the
  // input. The address is then read back from the GUI's list of opened ones.
  gui_.click(links[0].rect.center(), painter());
  EXPECT_EQ(gui_.gui().take_opened_urls(), std::vector<std::string>{catalog::builtin_brand().website});
}

// Only the width changes between the two halves, so it alone decides which texts appear. The
// status is there in both.
TEST_F(DrawnFooter, ANarrowWindowDropsThePlatformTextAndShortensTheRateLimit) {
  fixture_.app.rate_limited_until = fixture_.host->now + 90;
  const std::string long_text = "\u00B7 GitHub's hourly limit was reached; full details return in 1 min";
  const std::string short_text = "\u00B7 GitHub limit hit; back in 1 min";
  draw(1120);
  draw(1120);
  EXPECT_TRUE(gui_.record("Installing for Windows x64"));
  EXPECT_TRUE(gui_.record(long_text));
  EXPECT_FALSE(gui_.record(short_text));
  const auto status = gui_.record("Not checked yet");
  ASSERT_TRUE(status);

  draw(520);
  draw(520);
  EXPECT_FALSE(gui_.record("Installing for Windows x64"));
  EXPECT_TRUE(gui_.record(short_text));
  EXPECT_FALSE(gui_.record(long_text));
  ASSERT_TRUE(gui_.record("Not checked yet"));
  // Everything stays inside the footer, the links at its right end.
  for (const WidgetRecord& r : gui_.gui().accessibility()) {
    EXPECT_GE(r.rect.min.x, 0) << r.label;
    // Half a pixel of slack allows for fractional text widths.
    EXPECT_LE(r.rect.max.x, 520.5f) << r.label;
  }
  // The link starts right of the rate-limit text, so the two don't overlap even at 520.
  EXPECT_GT(gui_.records(WidgetType::Link)[0].rect.min.x, gui_.record(short_text)->rect.max.x);
}

// In Arabic both texts read from the right although the status is laid
// out from the left: each first letter rightmost, the time and the
// platform's Latin name at the left.
TEST_F(DrawnFooter, InArabicTheStatusAndPlatformTextsReadFromTheRight) {
  text::set_language(*text::language_by_code("ar"));
  // A check time is needed here: without one the status would hold no digits to look for at its
  // left end.
  fixture_.app.settings.last_check = fixture_.host->now - 600;
  // Recording is switched on before the draws whose characters are examined below.
  gui_.gui().record_painted_text(true);
  draw(1120);
  draw(1120);
  const std::string status = footer_status_text(current_view(), fixture_.app);
  const std::string platform = footer_platform_text(fixture_.app);
  struct Case {
    const std::string& text;
    // Tells whether a character may stand leftmost: a digit of the time for the status, the "W" of
    // "Windows" for the platform.
    bool (*left)(char32_t);
  };
  const Case cases[] = {
      {status, [](char32_t c) { return c >= U'0' && c <= U'9'; }},
      {platform, [](char32_t c) { return c == U'W'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto label = gui_.record(c.text, WidgetType::Label);
    ASSERT_TRUE(label);
    // Arabic letters change shape with their place in a word, so the painted character is compared
    // with the first letter's shaped form.
    EXPECT_EQ(test_support::rightmost_character(gui_.gui(), label->rect),
              test_support::first_letter_form(c.text));
    const auto left = test_support::leftmost_character(gui_.gui(), label->rect);
    ASSERT_TRUE(left);
    EXPECT_TRUE(c.left(*left)) << std::hex << static_cast<std::uint32_t>(*left);
  }
  // The language is set outside the fixture and would carry over into later tests.
  text::set_language(text::english());
}

// The boundary case: an end equal to the present second already counts as over. Both wordings
// contain "GitHub", and the built-in record has no link of that name, so one search covers them.
TEST_F(DrawnFooter, ALimitThatHasEndedShowsNoRateText) {
  fixture_.app.rate_limited_until = fixture_.host->now;
  draw(1120);
  draw(1120);
  for (const WidgetRecord& r : gui_.gui().accessibility())
    EXPECT_EQ(r.label.find("GitHub"), std::string::npos);
}

}  // namespace
}  // namespace vakro::ui::frame
