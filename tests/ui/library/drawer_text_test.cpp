// The details drawer's texts: the summary's paragraphs, a download's size,
// the release's facts and catalogue texts in the interface language.
#include "ui/state/details_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog_lookup.h"
#include "catalog/code_host_release.h"
#include "support/details_record.h"
#include "support/state_fakes.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

// A single newline stays inside its paragraph; only blank lines split. Each piece is trimmed
// before the empty ones are dropped, so a piece holding just a space or a tab vanishes too, and a
// summary of nothing but breaks gives an empty list.
TEST(DetailsText, SummaryParagraphsSplitAtBlankLinesAndDropEmptyPieces) {
  struct Case {
    const char* summary;
    std::vector<std::string> paragraphs;
  };
  const Case cases[]{
      {"A\n\n\n\nB", {"A", "B"}},
      {"  One  \n\n  Two\n\n\n\n\n\nThree ", {"One", "Two", "Three"}},
      {"A line\nand its next line\n\nB", {"A line\nand its next line", "B"}},
      {"\n\n \n\n\t\n\n", {}},
      {"", {}},
      {"\n\nStarts after a break", {"Starts after a break"}},
  };
  for (const Case& c : cases) EXPECT_EQ(summary_paragraphs(c.summary), c.paragraphs) << c.summary;
}

// The unit is chosen from the exact byte count and the number is rounded afterwards. That is why
// one byte below a MiB reads "1024 KB" and not "1 MB", and one byte below a GiB reads "1024 MB".
// KB and MB are whole numbers, while GB keeps one decimal: 1.5 MiB gives "2 MB" but 1.5 GiB gives
// "1.5 GB".
TEST(DetailsText, ReleaseSizesRoundToTheNearestBinaryUnit) {
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = 1024 * kKiB;
  constexpr std::uint64_t kGiB = 1024 * kMiB;
  const std::pair<std::uint64_t, const char*> cases[]{
      {1, "1 KB"},
      {511, "1 KB"},  // rounds to 0, held at 1
      {kKiB + kKiB / 2, "2 KB"},
      {kMiB - 1, "1024 KB"},
      {kMiB, "1 MB"},
      {kMiB + kMiB / 2, "2 MB"},  // the menu's floor gives "1 MB"
      {54 * kMiB + 700 * kKiB, "55 MB"},
      {kGiB - 1, "1024 MB"},
      {kGiB, "1.0 GB"},
      {kGiB + kGiB / 2, "1.5 GB"},
      {5 * kGiB, "5.0 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(release_size_text(bytes), text) << bytes;
}

// An app whose release offers a Windows and a Linux file, on a Windows x64 host.
struct OfferedApp {
  OfferedApp() {
    // Works on a clone, so the changes the cases make do not touch the row in the fixture's app
    // list.
    row = clone_app_row(state.app.apps.front());
    details = *catalog::product_details(row.id());
    offered.tag = "v2.4.0";
    details.availability = "Windows, macOS";
    offered.version = catalog::parse_semantic_version("2.4.0");
    offered.published_at = kPublished;
    // 54 MiB and 600 KiB is about 54.6 MiB, which must show as "55 MB"; rounding down would give
    // 54 and be noticed.
    add_file("windows-x64.msi", 54 * 1024 * 1024 + 600 * 1024);
    add_file("linux-x86_64.AppImage", 3 * 1024 * 1024);
    // Comes last because the row holds its own release, the one release() returns. A file added to
    // offered after this would not be in it.
    row.offer(offered, kTestMachine);
  }
  // The host's platform changes, and the row's builds with it.
  void on(std::optional<model::PlatformOs> os) {
    state.app.set_build_machine({os, model::PlatformArch::X64});
    // The clone is not in the app's list, so its builds have to be picked again by hand after the
    // machine changes.
    row.pick_builds(state.app.build_machine());
  }
  // The suffix completes the file name with platform, architecture and file type, as in
  // "-2.4.0-windows-x64.msi", and the build for the host is picked among these files.
  void add_file(const std::string& suffix, std::uint64_t size) {
    offered.assets.push_back({.name = row.id() + "-2.4.0-" + suffix,
                              .size = size,
                              .url = "https://dl.example/" + suffix,
                              .sha256 = std::nullopt});
  }
  // Computes the facts anew on each call and keeps only their labels, in order, which is all the
  // left-out cases need to compare.
  std::vector<std::string> labels() const {
    std::vector<std::string> found;
    for (const ReleaseFact& fact : release_facts(current_view(), row, details)) found.push_back(fact.label);
    return found;
  }

  // The release as the row holds it, for tests that change it after the offer. Valid only while a
  // release is on offer: std::get throws if the row holds another alternative.
  catalog::Release& release() { return std::get<catalog::Release>(*row.release_state); }

  static constexpr std::int64_t kPublished = 1'700'000'000;
  StateFixture state;
  AppRow row;
  catalog::ProductDetails details;
  catalog::Release offered;
};

TEST(ReleaseFacts, AllFourFactsInOrder) {
  OfferedApp offer;
  // Platforms comes from the availability text in the details and not from the files: the release
  // has a Linux file and none for macOS, yet the fact reads "Windows, macOS".
  EXPECT_EQ(release_facts(current_view(), offer.row, offer.details),
            (std::vector<ReleaseFact>{{"Version", "2.4.0"},
                                      {"Released", text::format_date(OfferedApp::kPublished)},
                                      {"Download", "55 MB"},
                                      {"Platforms", "Windows, macOS"}}));
  // The host decides the file: a Linux host downloads the AppImage.
  offer.on(model::PlatformOs::Linux);
  EXPECT_EQ(release_facts(current_view(), offer.row, offer.details).at(2), (ReleaseFact{"Download", "3 MB"}));
}

TEST(ReleaseFacts, AFactWithoutAValueIsLeftOut) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the app passed to them.
    void (*change)(OfferedApp&);
    std::vector<std::string> labels;
  };
  const Case cases[]{
      {"no publication time",
       [](OfferedApp& a) { a.release().published_at.reset(); },
       {"Version", "Download", "Platforms"}},
      {"no platform", [](OfferedApp& a) { a.on(std::nullopt); }, {"Version", "Released", "Platforms"}},
      {"no file for the host",
       [](OfferedApp& a) { a.on(model::PlatformOs::MacOs); },
       {"Version", "Released", "Platforms"}},
      {"a file of unknown size",
       [](OfferedApp& a) {
         // A size of 0 means unknown. It drops the download fact instead of showing the "1 KB"
         // that small sizes are held at.
         for (auto& asset : a.release().assets) asset.size = 0;
       },
       {"Version", "Released", "Platforms"}},
      {"blank availability",
       [](OfferedApp& a) { a.details.availability = "  "; },
       {"Version", "Released", "Download"}},
      {"no release on offer", [](OfferedApp& a) { a.row.offer(std::nullopt, kTestMachine); }, {}},
      {"an unlisted app",
       [](OfferedApp& a) { a.row.offer(backend::Unlisted{}, state::testing::kTestMachine); },
       {}},
  };
  for (const Case& c : cases) {
    // Each case gets a new app, so a change made by one cannot leak into the next.
    OfferedApp offer;
    c.change(offer);
    EXPECT_EQ(offer.labels(), c.labels) << c.what;
  }
}

TEST(ReleaseFacts, AReleaseWithoutAVersionShowsItsTag) {
  OfferedApp offer;
  // With a version present the fact shows "2.4.0" although the tag is "v2.4.0". Once the version
  // is gone, the tag is shown exactly as written.
  offer.release().version.reset();
  offer.release().tag = "nightly-2024-05";
  EXPECT_EQ(release_facts(current_view(), offer.row, offer.details).front(),
            (ReleaseFact{"Version", "nightly-2024-05"}));
}

TEST(ReleaseFacts, LabelsAreInTheInterfaceLanguage) {
  OfferedApp offer;
  text::set_language(*text::language_by_code("de"));
  const std::vector<ReleaseFact> facts = release_facts(current_view(), offer.row, offer.details);
  // Stops here on a wrong count, because the checks below index into the list.
  ASSERT_EQ(facts.size(), 4u);
  EXPECT_EQ(facts[0].label, text::tr("Version"));
  EXPECT_EQ(facts[1].label, "Veröffentlicht");
  EXPECT_EQ(facts[3].label, "Plattformen");
}

TEST(DetailsText, CatalogueTextsFollowTheInterfaceLanguageOnTheSignedRoad) {
  const std::string id = catalog::builtin_brand().products.front().id;
  const std::optional<feed::RepositoryProduct> listed = catalog::catalog_product(id);
  ASSERT_TRUE(listed.has_value());
  // The product must have an Arabic tagline, or the first case would have no translation to
  // expect.
  ASSERT_FALSE(listed->tagline.ar.empty());
  struct Case {
    const char* language;
    std::string text;
    std::string shown;
  };
  // The text is looked up by its English wording. A known text comes back in the current language,
  // and an unknown one comes back unchanged instead of empty.
  const Case cases[]{
      {"ar", listed->tagline.en, listed->tagline.ar},
      {"ar", listed->category.en, listed->category.ar},
      {"en", listed->tagline.en, listed->tagline.en},
      {"en", "A text the catalogue does not know", "A text the catalogue does not know"},
      {"ar", "A text the catalogue does not know", "A text the catalogue does not know"},
  };
  for (const Case& c : cases) {
    text::set_language(*text::language_by_code(c.language));
    EXPECT_EQ(localize_page_link(current_view(), id, c.text), c.shown) << c.language << ": " << c.text;
  }
}

TEST(DetailsText, TheFeedRoadKeepsCatalogueTextsAsTheyAre) {
  static const catalog::Brand record = [] {
    vakro::testing::DetailsRecordOptions options;
    options.runtime_catalog = false;
    return vakro::testing::details_record(options);
  }();
  // Installed before the lookups, as catalog_product and localize_page_link are both asked about
  // this record's product.
  vakro::testing::install_details_record(record);
  const std::string id = record.products.front().id;
  const std::optional<feed::RepositoryProduct> listed = catalog::catalog_product(id);
  // The product is listed, so the English text below stays English because of the feed road and
  // not because the entry was not found.
  ASSERT_TRUE(listed.has_value());
  text::set_language(*text::language_by_code("ar"));
  EXPECT_EQ(localize_page_link(current_view(), id, listed->tagline.en), listed->tagline.en);
}

}  // namespace
}  // namespace vakro::ui::state
