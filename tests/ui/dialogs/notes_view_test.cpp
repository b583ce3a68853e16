// What the release notes and launcher update dialogs show and where their
// links lead, read from the window state, the release and the record in
// force.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "support/state_fakes.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/state/launcher_update_view.h"
#include "ui/state/release_notes_view.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

constexpr std::string_view kPhoto = "daduded";  // "Vakro Photo" in the built-in record
// Every release that photo_release builds carries this page, whatever its version, so the feed
// cases can all expect the same release_page.
constexpr std::string_view kPage = "https://code.example/tandemora/releases/v3.1.0";

// ASSERT_NE returns from this helper only. With an unknown code the failure is recorded,
// set_language is skipped, and the calling test goes on in the language already in force.
void use_language(std::string_view code) {
  const text::Language* language = text::language_by_code(code);
  ASSERT_NE(language, nullptr) << code;
  text::set_language(*language);
}

// Takes the name before the notes, while release_of takes the notes before the name. Both are
// string views, so a swapped pair would still compile and quietly test the wrong thing.
catalog::Release photo_release(std::string_view version, std::string_view name, std::string_view notes) {
  catalog::Release release = release_of(version, 1, notes, name);
  release.html_url = std::string(kPage);
  return release;
}

// ---- the signed-channel form ----

struct SignedCase {
  // Becomes the suffix of the test's name through the lambda at the end of the table. GoogleTest
  // accepts only letters, digits and underscores there, and each name must be unique within its
  // table.
  const char* name;
  const char* language;
  const char* version;
  // Empty stands for a release that was published without a name of its own.
  const char* release_name;
  // Either plain text, shown as it is, or a JSON object whose keys are language codes, from which
  // one text is picked.
  const char* notes;
  const char* title;
  const char* shown_notes;
};

// Adds nothing to the GoogleTest base; it exists so that the table below can be bound to this
// suite and this case type.
class SignedNotesViewTest : public ::testing::TestWithParam<SignedCase> {};

// Runs a release through the same path as the running state: a status event is applied to the
// fixture, and the view is then computed from the current record, the app state and the id.
TEST_P(SignedNotesViewTest, TitleAndNotesFollowTheReleaseAndTheLanguage) {
  const SignedCase& c = GetParam();
  use_language(c.language);
  StateFixture fixture;
  fixture.apply(status_event(std::string(kPhoto), photo_release(c.version, c.release_name, c.notes)));
  const SignedNotesView view = signed_notes_view(current_view(), fixture.app, kPhoto);
  // Only Arabic among the languages in the table reads right to left. The string_view makes this a
  // comparison of text; two bare char pointers would compare addresses.
  EXPECT_EQ(view.rtl, std::string_view(c.language) == "ar");
  // Fatal on purpose, because the next line dereferences the optional.
  ASSERT_TRUE(view.title.has_value());
  EXPECT_EQ(*view.title, c.title);
  EXPECT_EQ(view.notes, c.shown_notes);
  // The expected address comes from the same function the program offers, so this checks which app
  // and language were passed on, not how the address is spelled.
  EXPECT_EQ(view.product_page, text::product_page_url(kPhoto, c.language));
}

// The title cases turn on whether the release's name starts with the app's name. "Vakro Photo
// 3.1.0" and "Vakro Photo Spring" do and are shown unchanged, without a second "Vakro Photo" in
// front; "Spring update" does not, so the app's name and the version replace it. For notes, German
// has no text in the object and gets the English "E", while {"fr":7} offers neither a usable
// language nor a string and gives empty notes instead of raw JSON.
INSTANTIATE_TEST_SUITE_P(
    Releases, SignedNotesViewTest,
    ::testing::Values(
        SignedCase{"NamedAfterTheAppOnce", "en", "3.1.0", "Vakro Photo 3.1.0", "", "Vakro Photo 3.1.0", ""},
        SignedCase{"OwnNameKept", "en", "3.1.0", "Vakro Photo Spring", "", "Vakro Photo Spring", ""},
        SignedCase{"OtherNameGivesTheVersion", "en", "3.1.0", "Spring update", "", "Vakro Photo 3.1.0", ""},
        SignedCase{"NoNameGivesTheVersion", "en", "3.1.0", "", "Plain notes", "Vakro Photo 3.1.0",
                   "Plain notes"},
        SignedCase{"ArabicHalf", "ar", "3.1.0", "", R"({"en":"E","ar":"ع"})", "Vakro Photo 3.1.0", "ع"},
        SignedCase{"EnglishHalfForGerman", "de", "3.1.0", "", R"({"en":"E","ar":"ع"})", "Vakro Photo 3.1.0",
                   "E"},
        SignedCase{"ObjectWithoutTextIsEmpty", "en", "3.1.0", "", R"({"fr":7})", "Vakro Photo 3.1.0", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The first read uses the language in force when the test starts, so the inequality below holds
// only if that language is not Arabic.
TEST(SignedNotesViewTest, ArabicProductPageDiffersFromTheEnglishOne) {
  StateFixture fixture;
  fixture.apply(status_event(std::string(kPhoto), photo_release("3.1.0", "", "")));
  const std::string english = signed_notes_view(current_view(), fixture.app, kPhoto).product_page;
  // Nothing but the language changes between the two reads, and no event is applied again. The
  // address must therefore be worked out on each call and not kept with the release.
  use_language("ar");
  const std::string arabic = signed_notes_view(current_view(), fixture.app, kPhoto).product_page;
  EXPECT_FALSE(arabic.empty());
  EXPECT_NE(arabic, english);
  EXPECT_EQ(arabic, text::product_page_url(kPhoto, "ar"));
}

// Four ways to have nothing to show: an id without a row, a row that has had no status yet, an app
// that is not listed, and a failed check. The last two are applied to the same fixture one after
// the other, so each check sees the latest status. An absent title is how this form reports it.
TEST(SignedNotesViewTest, NoRowOrNoReleaseLeavesOnlyClose) {
  StateFixture fixture;
  EXPECT_FALSE(signed_notes_view(current_view(), fixture.app, "no-such-app").title.has_value());
  EXPECT_FALSE(signed_notes_view(current_view(), fixture.app, kPhoto).title.has_value());
  fixture.apply(status_event(std::string(kPhoto), backend::Unlisted{}));
  EXPECT_FALSE(signed_notes_view(current_view(), fixture.app, kPhoto).title.has_value());
  fixture.apply(status_event(std::string(kPhoto), backend::ReleaseError{"offline"}));
  EXPECT_FALSE(signed_notes_view(current_view(), fixture.app, kPhoto).title.has_value());
}

// ---- notes in pieces ----

struct PiecesCase {
  const char* name;
  std::string notes;
  // The size a piece should reach before it may end at a blank line. It is a target and not a
  // limit: pieces can come out longer, and the last one shorter.
  std::size_t piece_bytes;
  // Owned strings, since the expected pieces have no source text to point into.
  std::vector<std::string> pieces;
};

// Carries the case only; the cutting is a plain function and needs no state fixture.
class NotePiecesTest : public ::testing::TestWithParam<PiecesCase> {};

// Checks the cuts themselves and then, separately, that the pieces still add up to the text.
TEST_P(NotePiecesTest, CutsAfterBlankLinesAndCoversTheWholeText) {
  const PiecesCase& c = GetParam();
  // The pieces are views and own no text, so the string they were cut from has to stay alive while
  // they are used. Here it belongs to the test parameter, which outlives the test body.
  const std::vector<std::string_view> pieces = note_pieces(c.notes, c.piece_bytes);
  EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.pieces);
  std::string whole;
  // Joining the pieces must give back every byte, blank lines included. A cut that swallowed its
  // separator or repeated a line would show up here.
  for (const std::string_view piece : pieces) whole += piece;
  EXPECT_EQ(whole, c.notes);
}

// With a size of 8, "aaaa\nbbbb\n\n" is 11 bytes at its blank line and ends there; the rest
// reaches only 6 bytes at its own blank line, which holds a space and a tab, and stays whole. With
// size 4, a paragraph of 12 bytes is still kept together, but with size 3 one of 12 bytes is cut
// at a line end. A single line of 20 letters stays whole even with size 2. Empty text gives one
// empty piece, while a cut at the very end adds no empty piece after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, NotePiecesTest,
    ::testing::Values(
        PiecesCase{"Empty", "", 8, {""}}, PiecesCase{"ShortIsOnePiece", "a\n\nb", 8, {"a\n\nb"}},
        PiecesCase{"AfterTheBlankLine", "aaaa\nbbbb\n\ncc\n \t\ndd", 8, {"aaaa\nbbbb\n\n", "cc\n \t\ndd"}},
        // A paragraph is never split while it is not far too long.
        PiecesCase{"ParagraphKeptWhole", "aaa\nbbb\nccc\n\nd", 4, {"aaa\nbbb\nccc\n\n", "d"}},
        PiecesCase{"FarTooLongCutsAtALineEnd", "aaaaa\nbbbbb\nc", 3, {"aaaaa\nbbbbb\n", "c"}},
        PiecesCase{"ALineIsNeverCut", "aaaaaaaaaaaaaaaaaaaa\n\nb", 2, {"aaaaaaaaaaaaaaaaaaaa\n", "\nb"}},
        PiecesCase{"EndsWithTheCut", "aaaa\n\n", 4, {"aaaa\n\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the release-feed form ----

TEST(FeedNotesViewTest, MissingRowOrReleaseCloses) {
  // Where the signed form leaves its title empty and stays open, this form asks to be closed.
  // Unlisted counts the same as having no release at all.
  StateFixture fixture;
  EXPECT_TRUE(feed_notes_view(fixture.app, "no-such-app").close);
  EXPECT_TRUE(feed_notes_view(fixture.app, kPhoto).close);
  fixture.apply(status_event(std::string(kPhoto), backend::Unlisted{}));
  EXPECT_TRUE(feed_notes_view(fixture.app, kPhoto).close);
}

// One release as the feed gives it, with the header expected for it. The subtitle and the
// missing-notes text are worked out in the test from the date and the notes.
struct FeedCase {
  const char* name;
  // The tag's version text. It need not parse as a version; "nightly" is a valid input here.
  const char* tag_version;
  const char* release_name;
  const char* notes;
  // Seconds since the Unix epoch, or nullopt for a release without a date, which then gets an
  // empty subtitle.
  std::optional<std::int64_t> published_at;
  const char* title;
};

class FeedNotesViewTest : public ::testing::TestWithParam<FeedCase> {};

// Each of the two branches below depends on one input alone, the date or the notes, so the table
// can combine them freely.
TEST_P(FeedNotesViewTest, HeaderNotesAndPage) {
  const FeedCase& c = GetParam();
  StateFixture fixture;
  catalog::Release release = photo_release(c.tag_version, c.release_name, c.notes);
  // photo_release has no parameter for the date, so it is set here, before the event takes the
  // release into the state.
  release.published_at = c.published_at;
  fixture.apply(status_event(std::string(kPhoto), release));
  const FeedNotesView view = feed_notes_view(fixture.app, kPhoto);
  EXPECT_FALSE(view.close);
  EXPECT_EQ(view.title, c.title);
  if (c.published_at) {
    // Built with the same translation and date functions as the program, so it does not depend on
    // how a date is written in a given language.
    EXPECT_EQ(view.subtitle, text::fill_placeholders(text::tr("Released {date}"),
                                                     {{"date", text::format_date(*c.published_at)}}));
    // An independent check on the unit: 1'778'000'000 seconds fall in May 2026, whereas the same
    // number taken as milliseconds would land in January 1970 and still pass the comparison above.
    EXPECT_NE(view.subtitle.find("2026"), std::string::npos);
  } else {
    EXPECT_EQ(view.subtitle, "");
  }
  // Empty notes must arrive as nullopt and not as an empty string, because their absence is what
  // calls for the explanation in missing_notes.
  if (*c.notes != '\0') {
    EXPECT_EQ(view.notes, std::optional<std::string>(c.notes));
  } else {
    EXPECT_FALSE(view.notes.has_value());
    EXPECT_EQ(
        view.missing_notes,
        "These notes weren't fetched (GitHub's request limit was reached). They're on the release page.");
  }
  EXPECT_EQ(view.release_page, kPage);
}

// A tag that is no version is shown with a "v" in front, so "nightly" becomes "vnightly", while
// 3.1.0 appears without one.
INSTANTIATE_TEST_SUITE_P(
    Releases, FeedNotesViewTest,
    ::testing::Values(
        // The feed form names the version, never the release's own name.
        FeedCase{"DatedWithNotes", "3.1.0", "Spring update", "## Fixed\n- crash", 1'778'000'000,
                 "Vakro Photo 3.1.0"},
        FeedCase{"UndatedWithoutNotes", "3.1.0", "Vakro Photo 3.1.0", "", std::nullopt, "Vakro Photo 3.1.0"},
        FeedCase{"UnparsedTagShowsTheTag", "nightly", "", "x", std::nullopt, "Vakro Photo vnightly"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the launcher update ----

catalog::Release launcher_release(std::string_view version, std::string_view name,
                                  std::vector<std::string> files = {}) {
  // The page is the same for every version, so tests compare with release.html_url instead of
  // building an address from the version.
  catalog::Release release = release_of(version, 0, "", name);
  release.html_url = "https://code.example/tandemora/vorn-launcher/releases/v0.5.0";
  // Each file's address is a fixed prefix plus its name. The button test relies on this to work
  // out the expected download address from the file name alone.
  for (const std::string& file : files) release.assets.push_back({file, 1, "https://dl.example/" + file, {}});
  return release;
}

const catalog::Brand& feed_brand() {
  return testing::release_feed_record();
}

struct LabelCase {
  const char* name;
  // Chooses the record: the built-in one when true, the release-feed one when false.
  bool signed_channel;
  const char* version;
  const char* release_name;
  const char* title;
};

class LauncherTitleTest : public ::testing::TestWithParam<LabelCase> {};

// Passes the running version in by hand, so the expected row does not change with the version of
// the build.
TEST_P(LauncherTitleTest, TitleAndVersionRow) {
  const LabelCase& c = GetParam();
  const catalog::Brand& brand = c.signed_channel ? catalog::builtin_brand() : feed_brand();
  // The host facts stay at their defaults, since only the title, the version row and the image are
  // checked here.
  const LauncherUpdateView view = launcher_update_view(
      testing::view_of(brand), launcher_release(c.version, c.release_name), {}, "0.4.1 r10");
  EXPECT_EQ(view.title, c.title);
  // The version row shows only on the signed channel.
  EXPECT_EQ(view.running_version,
            c.signed_channel ? std::optional<std::string>("0.4.1 r10") : std::optional<std::string>());
  // Fatal, because the next line reads through the pointer.
  ASSERT_NE(view.image, nullptr);
  EXPECT_FALSE(view.image->bytes.empty());
}

// The feed case has a name that begins with the launcher's name but says "0.5 final". The expected
// "0.5.0" can therefore only have come from the version.
INSTANTIATE_TEST_SUITE_P(
    Releases, LauncherTitleTest,
    ::testing::Values(
        LabelCase{"NamedAfterTheLauncher", true, "0.5.0", "Vakro Launcher 0.5.0",
                  "Vakro Launcher 0.5.0 is available."},
        LabelCase{"OtherNameGivesTheVersion", true, "0.5.0", "Big one", "Vakro Launcher 0.5.0 is available."},
        LabelCase{"UnparsedTagGivesTheTag", true, "nightly", "", "Vakro Launcher vnightly is available."},
        LabelCase{"FeedRecordIgnoresTheName", false, "0.5.0", "Vakro Launcher 0.5 final",
                  "Vakro Launcher 0.5.0 is available."}),
    [](const auto& info) { return std::string(info.param.name); });

// This literal must follow the version of the build. The tests that hand in a version string of
// their own are not affected when it changes.
TEST(LauncherUpdateViewTest, ThisBuildRunsItsOwnVersion) {
  EXPECT_EQ(running_launcher_version(), "0.4.1 r10");
}

TEST(LauncherUpdateViewTest, ARecordWithoutALauncherIconFallsBackToTheBuiltInLogo) {
  // A copy, so that removing the icon leaves the built-in record as it is for the other tests.
  catalog::Brand bare = catalog::builtin_brand();
  bare.launcher_icon.reset();
  const LauncherUpdateView view =
      launcher_update_view(testing::view_of(bare), launcher_release("0.5.0", ""), {}, "0.4.1");
  ASSERT_NE(view.image, nullptr);
  // The address shows which image was chosen; the bytes show that there is something to draw.
  EXPECT_EQ(view.image->uri, kBuiltinLauncherLogoUri);
  EXPECT_FALSE(view.image->bytes.empty());
}

struct ButtonCase {
  const char* name;
  // In the table's order: whether the launcher can replace itself, the operating system, or
  // nullopt if unknown, and the processor.
  LauncherHostFacts host;
  std::vector<std::string> files;
  // Decides which half of the test runs: the labels of an update in place, or the download
  // address.
  LauncherFirstButton first;
  const char* address;  // the download address; "page" for the release page
};

class LauncherFirstButtonTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(LauncherFirstButtonTest, ChoosesTheButtonAndWhereDownloadLeads) {
  const ButtonCase& c = GetParam();
  const catalog::Release release = launcher_release("0.5.0", "", c.files);
  const LauncherUpdateView view =
      launcher_update_view(testing::view_of(catalog::builtin_brand()), release, c.host, "0.4.1");
  EXPECT_EQ(view.first, c.first);
  // The link to what is new leads to the release page whichever button is offered.
  EXPECT_EQ(view.whats_new, release.html_url);
  if (c.first == LauncherFirstButton::UpdateAndRestart) {
    EXPECT_EQ(view.first_label, "Update and restart");
    EXPECT_EQ(view.first_tooltip, "Downloads the new version, replaces this one and opens it again");
    // The self-updating case has an empty address, so it must leave before the download address is
    // compared.
    return;
  }
  EXPECT_EQ(view.first_label, "Download");
  EXPECT_EQ(view.first_tooltip, "");
  // "page" is a marker and not a file name. Any other value is the name of the file that should
  // have been picked from the release.
  const std::string expected = std::string_view(c.address) == "page"
                                   ? release.html_url
                                   : "https://dl.example/" + std::string(c.address);
  EXPECT_EQ(view.download, expected);
}

using model::PlatformArch;
using model::PlatformOs;
// The zip stands before the MSI on purpose: picking the MSI then proves a preference by kind and
// not by position in the list.
const std::vector<std::string> kWindowsFiles{"vezuzorari-0.5.0-windows-x64-portable.zip",
                                             "vezuzorari-0.5.0-windows-x64.msi"};

// A file must fit the product, the system and the kind, otherwise Download leads to the release
// page. An MSI that starts with "daduded" belongs to another product, macOS finds nothing among
// Windows files, and an unknown system gets the page although x64 files are there. The Linux case
// lists the deb first, so that the AppImage wins by preference and not by order.
INSTANTIATE_TEST_SUITE_P(Hosts, LauncherFirstButtonTest,
                         ::testing::Values(ButtonCase{"KnownInstallUpdatesItself",
                                                      {true, PlatformOs::Windows, PlatformArch::X64},
                                                      kWindowsFiles,
                                                      LauncherFirstButton::UpdateAndRestart,
                                                      ""},
                                           ButtonCase{"WindowsTakesTheMsiFirst",
                                                      {false, PlatformOs::Windows, PlatformArch::X64},
                                                      kWindowsFiles,
                                                      LauncherFirstButton::Download,
                                                      "vezuzorari-0.5.0-windows-x64.msi"},
                                           ButtonCase{"WindowsThenThePortableZip",
                                                      {false, PlatformOs::Windows, PlatformArch::X64},
                                                      {"vezuzorari-0.5.0-windows-x64-portable.zip"},
                                                      LauncherFirstButton::Download,
                                                      "vezuzorari-0.5.0-windows-x64-portable.zip"},
                                           ButtonCase{"AnotherProductsMsiIsNotOurs",
                                                      {false, PlatformOs::Windows, PlatformArch::X64},
                                                      {"daduded-0.5.0-windows-x64.msi"},
                                                      LauncherFirstButton::Download,
                                                      "page"},
                                           ButtonCase{"NoPlatformGivesThePage",
                                                      {false, std::nullopt, PlatformArch::X64},
                                                      kWindowsFiles,
                                                      LauncherFirstButton::Download,
                                                      "page"},
                                           ButtonCase{"NoFileForThisMachine",
                                                      {false, PlatformOs::MacOs, PlatformArch::X64},
                                                      kWindowsFiles,
                                                      LauncherFirstButton::Download,
                                                      "page"},
                                           ButtonCase{"LinuxAppImageBeforeDeb",
                                                      {false, PlatformOs::Linux, PlatformArch::X64},
                                                      {"vezuzorari-0.5.0-linux-x86_64.deb",
                                                       "vezuzorari-0.5.0-linux-x86_64.AppImage"},
                                                      LauncherFirstButton::Download,
                                                      "vezuzorari-0.5.0-linux-x86_64.AppImage"},
                                           // Only the launcher's own kinds count for a Linux machine.
                                           ButtonCase{"LinuxRpmIsNotOffered",
                                                      {false, PlatformOs::Linux, PlatformArch::X64},
                                                      {"vezuzorari-0.5.0-linux-x86_64.rpm"},
                                                      LauncherFirstButton::Download,
                                                      "page"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first button sends SelfUpdate only when it updates in place; "Download"
// and "Later" send nothing.
TEST(LauncherUpdateViewTest, EachClickDoesItsOwnThing) {
  struct Case {
    bool can_self_update;
    LauncherUpdateClick click;
    std::vector<backend::Request> sent;
  };
  // Both clicks are tried with and without self-update, and only one of the four combinations may
  // send a request.
  for (const Case& c :
       {Case{true, LauncherUpdateClick::First, {backend::requests::SelfUpdate{}}},
        Case{false, LauncherUpdateClick::First, {}}, Case{true, LauncherUpdateClick::Later, {}},
        Case{false, LauncherUpdateClick::Later, {}}}) {
    SCOPED_TRACE(::testing::Message() << c.can_self_update << " " << static_cast<int>(c.click));
    // A new fixture for each case, so the transcript holds nothing from the case before.
    testing::StateFixture state;
    state.app.can_self_update = c.can_self_update;
    // A known system and processor together with the Windows files give the Download button a real
    // file to lead to.
    state.app.platform_index = PlatformOs::Windows;
    state.app.platform_variant = PlatformArch::X64;
    // This overload takes the app state in place of separate host facts and a version.
    const LauncherUpdateView view = launcher_update_view(testing::current_view(), state.app,
                                                         launcher_release("0.5.0", "", kWindowsFiles));
    EXPECT_EQ(view.first,
              c.can_self_update ? LauncherFirstButton::UpdateAndRestart : LauncherFirstButton::Download);
    apply_launcher_update_click(testing::current_view(), state.app, view, c.click);
    // Compares the whole transcript, so a surplus request fails the case just as a missing one
    // does.
    EXPECT_EQ(state.host->transcript, c.sent);
  }
}

}  // namespace
}  // namespace vakro::ui::state
