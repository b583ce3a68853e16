/*
 * Checks the way from channel entries to a chosen build: the kind is read from the file name's
 * ending, resolve_index_entry turns an entry into a candidate, and select_release offers one
 * product's candidates to a chooser. Results are an expected around an optional, so an error,
 * "nothing here" and a value stay three separate outcomes. FirstMsi stands in as the chooser and
 * copies what it was offered into a vector owned by the test. That vector also shows whether the
 * chooser ran at all.
 */
#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document_fixture.h"
#include "feed/build_candidate.h"
#include "feed/release_selection.h"

namespace vakro::feed {
namespace {

using fixture::checked_entry;

// Has no trailing slash; the expected address in MakesTheCandidate shows that the join puts one
// in.
constexpr std::string_view kBase = "https://downloads.vakro.example";
// 1024 * 1024 bytes, the unit in which disk_mb is counted here.
constexpr std::uint64_t kMib = 1'048'576;

struct KindRow {
  std::string_view name;
  std::optional<ArtifactKind> expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in KindRow's namespace.
// The quotes keep the row with the empty name visible in the output.
void PrintTo(const KindRow& row, std::ostream* os) {
  *os << '"' << row.name << '"';
}

class ArtifactKindFromName : public testing::TestWithParam<KindRow> {};

TEST_P(ArtifactKindFromName, ReadsTheEnding) {
  EXPECT_EQ(artifact_kind_from_name(GetParam().name), GetParam().expected);
}

// Case is ignored, and a name may consist of the ending alone, but the dot is required: ".msi" has
// a kind and "msi" has none. "a.gz" has none either, since only the full ".tar.gz" counts.
INSTANTIATE_TEST_SUITE_P(
    Rows, ArtifactKindFromName,
    testing::Values(KindRow{"Setup.MSI", ArtifactKind::Msi}, KindRow{"App.AppImage", ArtifactKind::AppImage},
                    KindRow{".msi", ArtifactKind::Msi}, KindRow{".tar.gz", ArtifactKind::TarGz},
                    KindRow{"a.zip", ArtifactKind::Zip}, KindRow{"a.dmg", ArtifactKind::Dmg},
                    KindRow{"a.deb", ArtifactKind::Deb}, KindRow{"a.rpm", ArtifactKind::Rpm},
                    KindRow{"msi", std::nullopt}, KindRow{"a.tgz", std::nullopt},
                    KindRow{"a.tar.xz", std::nullopt}, KindRow{"a.gz", std::nullopt},
                    KindRow{"a.exe", std::nullopt}, KindRow{"", std::nullopt}));

// Replaces just the three values that the candidate tests vary; passing nullopt removes the
// requirements that checked_entry() carries.
ChannelEntry entry_with(std::string url, std::uint64_t size, std::optional<Requirements> requirements) {
  ChannelEntry entry = checked_entry();
  entry.url = std::move(url);
  entry.size = size;
  entry.requirements = std::move(requirements);
  return entry;
}

TEST(ResolveIndexEntry, SkipsAFileOfNoKindWithoutJoiningItsAddress) {
  // The base would make a join fail, so success here proves that the kind is tested first and the
  // address is never built.
  const auto resolved =
      resolve_index_entry(entry_with("builds/app.tar.xz", 1, std::nullopt), "not an address");
  ASSERT_TRUE(resolved.has_value());
  EXPECT_FALSE(resolved->has_value());
}

TEST(ResolveIndexEntry, MakesTheCandidate) {
  const auto resolved = resolve_index_entry(checked_entry(), kBase);
  ASSERT_TRUE(resolved.has_value() && resolved->has_value());
  Requirements expected = *checked_entry().requirements;
  // The entry states no disk need, so the candidate gets one from the file size, which comes to 1
  // MiB.
  expected.disk_mb = 1;
  // The extra parentheses are needed: the preprocessor would split the macro's arguments at the
  // commas inside the braces.
  EXPECT_EQ(**resolved, (BuildCandidate{.requirements = expected,
                                        .url = "https://downloads.vakro.example/windows-x64/photo-1.2.3.msi",
                                        .platform = TargetPlatform::WindowsX64,
                                        .kind = ArtifactKind::Msi}));
  // The ending is a known kind, so this entry is not skipped and its address does get judged.
  EXPECT_EQ(resolve_index_entry(entry_with("a/../b.msi", 1, std::nullopt), kBase),
            std::unexpected(FeedError::InvalidAddress));
}

TEST(ResolveIndexEntry, DiskNeedCoversTheFileInWholeMib) {
  struct Row {
    std::uint64_t size;
    std::optional<std::uint64_t> stated;
    std::uint64_t expected;
  };
  // The need is the larger of the stated value and the size rounded up to whole MiB. One byte over
  // 1 MiB gives 2; for a 300 MiB file a stated 500 stays, while a stated 100 is raised to 300.
  for (const Row& row : {Row{1, std::nullopt, 1}, Row{kMib, std::nullopt, 1}, Row{kMib + 1, std::nullopt, 2},
                         Row{300 * kMib, 500, 500}, Row{300 * kMib, 100, 300}}) {
    const auto resolved =
        resolve_index_entry(entry_with("a.msi", row.size, Requirements{.disk_mb = row.stated}), kBase);
    ASSERT_TRUE(resolved.has_value() && resolved->has_value());
    EXPECT_EQ((*resolved)->requirements, Requirements{.disk_mb = row.expected}) << row.size;
  }
  // With no requirements at all, a set is created that holds nothing but the disk need.
  const auto bare = resolve_index_entry(entry_with("a.msi", 300 * kMib, std::nullopt), kBase);
  ASSERT_TRUE(bare.has_value() && bare->has_value());
  EXPECT_EQ((*bare)->requirements, Requirements{.disk_mb = 300});
}

// Stands in for the build choice: takes the first Msi, else nothing.
struct FakeChoice {
  // Counts within the candidates the chooser was given, not within the channel's entries.
  std::size_t index = 0;
};

struct FirstMsi {
  // Not owned, and must outlive the call. Being a pointer, it lets the const call operator still
  // record into the vector.
  std::vector<BuildCandidate>* seen;
  std::optional<FakeChoice> operator()(std::span<const BuildCandidate> candidates) const {
    // Replaces earlier contents, even with nothing, which the last test relies on.
    seen->assign(candidates.begin(), candidates.end());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (candidates[i].kind == ArtifactKind::Msi) return FakeChoice{i};
    }
    return std::nullopt;
  }
};

TEST(SelectRelease, ReportsThePositionOfTheChosenEntry) {
  ChannelEntry other = checked_entry();
  other.product = "pdf";
  ChannelEntry zip = checked_entry();
  zip.url = "windows-x64/photo-1.2.3.zip";
  // The "pdf" entry is left out, so the candidates are the zip at 0 and the msi at 1. Choice 1
  // must therefore be mapped back to entry 2.
  const std::vector<ChannelEntry> entries{other, zip, checked_entry()};
  std::vector<BuildCandidate> seen;
  const auto selection = select_release(entries, "photo", kBase, FirstMsi{&seen});
  ASSERT_TRUE(selection.has_value() && selection->has_value());
  EXPECT_EQ((*selection)->choice.index, 1U);
  EXPECT_EQ((*selection)->entry_position, 2U);
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0].kind, ArtifactKind::Zip);
}

TEST(SelectRelease, AFailingEntryEndsTheProduct) {
  ChannelEntry broken = checked_entry();
  broken.url = "a//b.msi";
  // The sound entry comes first and could have been chosen, yet the later fault still decides the
  // result.
  const std::vector<ChannelEntry> entries{checked_entry(), broken};
  std::vector<BuildCandidate> seen;
  EXPECT_EQ(select_release(entries, "photo", kBase, FirstMsi{&seen}),
            std::unexpected(FeedError::InvalidAddress));
  // The chooser was never called: every candidate is resolved before it is asked.
  EXPECT_TRUE(seen.empty());
}

TEST(SelectRelease, NothingChosenForAnUnknownProduct) {
  const std::vector<ChannelEntry> entries{checked_entry()};
  // Starts with one element, so that finding it empty afterwards proves the chooser assigned to
  // it.
  std::vector<BuildCandidate> seen{BuildCandidate{}};
  const auto selection = select_release(entries, "tool", kBase, FirstMsi{&seen});
  ASSERT_TRUE(selection.has_value());
  EXPECT_FALSE(selection->has_value());
  EXPECT_TRUE(seen.empty());  // the chooser still ran, on no candidates
}

}  // namespace
}  // namespace vakro::feed
