#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "feed/signature.h"
#include "feed/verified_index.h"
#include "index_fixture.h"
#include "sign/signing.h"
#include "test_signing_key.h"

namespace vakro::feed {
namespace {

using fixture::index_json;
using fixture::index_with_entry;
using fixture::json_string;
using fixture::JsonObject;
using fixture::kCreated;
using fixture::kExpires;
using fixture::kNow;
using fixture::product_json;
using fixture::sound_entry;

constexpr std::int64_t kMaxTime = std::numeric_limits<std::int64_t>::max();

static_assert(static_cast<int>(IndexTrust::NotSigned) == static_cast<int>(FeedError::NotSigned));
static_assert(static_cast<int>(IndexTrust::SignatureInvalid) ==
              static_cast<int>(FeedError::SignatureInvalid));
static_assert(static_cast<int>(IndexTrust::Expired) == static_cast<int>(FeedError::Expired));
static_assert(static_cast<int>(IndexTrust::FutureDated) == static_cast<int>(FeedError::FutureDated));

// The channel's key, made for each test.
class ChannelIndex : public P256TestKey {
 protected:
  std::expected<VerifiedIndex, FeedError> parse(std::string_view index,
                                                std::optional<std::string_view> signature,
                                                bool allow_unsigned = false, std::int64_t now = kNow) const {
    return parse_channel_index(index, signature, allow_unsigned, now, key_id_, key_text_);
  }
};

enum class Signature { None, Good, Wrong, Empty };

std::optional<IndexTrust> trust_of(const std::expected<VerifiedIndex, FeedError>& verified) {
  if (!verified) return std::nullopt;
  return verified->trust;
}

TEST_F(ChannelIndex, TrustStates) {
  struct Row {
    std::string_view name;
    Signature signature;
    bool allow_unsigned;
    std::int64_t created;
    std::int64_t expires;
    std::int64_t now;
    IndexTrust expected;
  };
  const Row rows[] = {
      {"signed and current", Signature::Good, false, kCreated, kExpires, kNow, IndexTrust::Trusted},
      {"signed, unsigned also allowed", Signature::Good, true, kCreated, kExpires, kNow, IndexTrust::Trusted},
      {"wrong signature", Signature::Wrong, true, kCreated, kExpires, kNow, IndexTrust::SignatureInvalid},
      {"empty signature body", Signature::Empty, true, kCreated, kExpires, kNow,
       IndexTrust::SignatureInvalid},
      {"unsigned, allowed", Signature::None, true, kCreated, kExpires, kNow, IndexTrust::UnsignedAllowed},
      {"unsigned, refused", Signature::None, false, kCreated, kExpires, kNow, IndexTrust::NotSigned},
      {"now at expires", Signature::Good, false, kCreated, kExpires, kExpires, IndexTrust::Expired},
      {"now just before expires", Signature::Good, false, kCreated, kExpires, kExpires - 1,
       IndexTrust::Trusted},
      {"expired, wrong signature", Signature::Wrong, false, kCreated, kExpires, kExpires,
       IndexTrust::SignatureInvalid},
      {"expired, unsigned allowed", Signature::None, true, kCreated, kExpires, kExpires, IndexTrust::Expired},
      {"expired, unsigned refused", Signature::None, false, kCreated, kExpires, kExpires,
       IndexTrust::NotSigned},
      {"created 300 s ahead", Signature::Good, false, kNow + 300, kExpires, kNow, IndexTrust::Trusted},
      {"created 301 s ahead", Signature::Good, false, kNow + 301, kExpires, kNow, IndexTrust::FutureDated},
      {"future, unsigned refused", Signature::None, false, kNow + 301, kExpires, kNow, IndexTrust::NotSigned},
      {"now near the end of time", Signature::Good, false, kMaxTime - 1, kMaxTime, kMaxTime - 100,
       IndexTrust::Trusted},
      {"now at the end of time", Signature::Good, false, kMaxTime - 1, kMaxTime, kMaxTime,
       IndexTrust::Expired},
      {"clock before 1970", Signature::Good, false, 0, kExpires, 0, IndexTrust::Trusted},
  };
  for (const Row& row : rows) {
    const std::string index = index_json({product_json("photo", {{"windows-x64", sound_entry().text()}})},
                                         row.created, row.expires);
    std::optional<std::string> signature;
    if (row.signature == Signature::Good) signature = signature_of(index);
    if (row.signature == Signature::Wrong) signature = signature_of(index + " ");
    if (row.signature == Signature::Empty) signature = "";
    const auto verified = parse(index, signature, row.allow_unsigned, row.now);
    ASSERT_TRUE(verified.has_value()) << row.name;
    EXPECT_EQ(verified->trust, row.expected) << row.name;
    EXPECT_EQ(verified->entries.size(), 1u) << row.name << ": entries come back whatever the trust";
    EXPECT_EQ(verified->created, row.created) << row.name;
    EXPECT_EQ(verified->expires, row.expires) << row.name;
  }
}

TEST_F(ChannelIndex, SizeBoundsComeBeforeEverythingElse) {
  const std::string index = index_with_entry(sound_entry());
  const std::string padded_index = index + std::string(kMaxIndexBytes - index.size(), ' ');
  EXPECT_EQ(trust_of(parse(padded_index, std::nullopt, true)), IndexTrust::UnsignedAllowed);
  EXPECT_EQ(parse(padded_index + " ", std::nullopt, false), std::unexpected(FeedError::TooLarge));
  EXPECT_EQ(parse(std::string(kMaxIndexBytes + 1, '{'), std::nullopt, false),
            std::unexpected(FeedError::TooLarge));

  const std::string signature = signature_of(index);
  const std::string padded_signature = signature + std::string(kMaxSignatureBytes - signature.size(), '\n');
  EXPECT_EQ(trust_of(parse(index, padded_signature)), IndexTrust::Trusted);
  EXPECT_EQ(parse(index, padded_signature + "\n"), std::unexpected(FeedError::TooLarge));
}

TEST_F(ChannelIndex, WholeDocumentRefusals) {
  struct Row {
    std::string_view name;
    std::string index;
    FeedError expected;
  };
  const std::string photo = product_json("photo", {{"windows-x64", sound_entry().text()}});
  const Row rows[] = {
      {"not JSON", "{", FeedError::Unreadable},
      {"reading error", index_with_entry(sound_entry().erase("sha256")), FeedError::Unreadable},
      {"schema 1", index_json({photo}, kCreated, kExpires, 1), FeedError::UnsupportedFormat},
      {"schema 3", index_json({photo}, kCreated, kExpires, 3), FeedError::UnsupportedFormat},
      {"created equals expires", index_json({photo}, kCreated, kCreated), FeedError::InvalidReleaseData},
      {"expires before created", index_json({photo}, kCreated, kCreated - 1), FeedError::InvalidReleaseData},
      {"negative created", index_json({photo}, -1, kExpires), FeedError::InvalidReleaseData},
      {"same product twice", index_json({photo, photo}), FeedError::InvalidReleaseData},
      {"upper-case id", index_json({product_json("Photo", {})}), FeedError::InvalidReleaseData},
      {"underscore in id", index_json({product_json("photo_x", {})}), FeedError::InvalidReleaseData},
      {"65-byte id", index_json({product_json(std::string(65, 'a'), {})}), FeedError::InvalidReleaseData},
      {"empty id", index_json({product_json("", {})}), FeedError::InvalidReleaseData},
      {"unknown platform key",
       index_json({product_json("photo", {{"windows-x86_64", sound_entry().text()}})}),
       FeedError::InvalidReleaseData},
      {"entry of another platform",
       index_json({product_json("photo", {{"windows-x64", sound_entry("photo", "windows-arm64").text()}})}),
       FeedError::InvalidReleaseData},
      {"entry of another product",
       index_json({product_json("photo", {{"windows-x64", sound_entry("film").text()}})}),
       FeedError::InvalidReleaseData},
      {"version differs from machine_version",
       index_with_entry(sound_entry().set("version", json_string("1.2.3"))), FeedError::InvalidReleaseData},
      {"an entry check", index_with_entry(sound_entry().set("size", "0")), FeedError::InvalidReleaseData},
  };
  for (const Row& row : rows) {
    // A refused trust does not spare the content checks.
    EXPECT_EQ(parse(row.index, std::nullopt, false), std::unexpected(row.expected)) << row.name;
    EXPECT_EQ(parse(row.index, "{}", false), std::unexpected(row.expected))
        << row.name << " (wrongly signed)";
  }
  EXPECT_TRUE(parse(index_json({product_json(std::string(64, '9'), {})}), std::nullopt, true).has_value());
}

TEST_F(ChannelIndex, EntriesInDocumentAndKeyOrder) {
  const std::string index = index_json({
      product_json("vector", {{"windows-x64", sound_entry("vector", "windows-x64").text()},
                              {"linux-x64", sound_entry("vector", "linux-x64").text()}}),
      product_json("empty", {}),
      product_json("audio", {{"macos-arm64", sound_entry("audio", "macos-arm64")
                                                 .set("artifact_sha256", json_string(std::string(64, 'A')))
                                                 .set("sha256", json_string("ABCDEF" + std::string(58, '0')))
                                                 .text()}}),
  });
  const auto verified = parse(index, signature_of(index));
  ASSERT_TRUE(verified.has_value());
  ASSERT_EQ(verified->entries.size(), 3u);
  EXPECT_EQ(verified->entries[0].platform, TargetPlatform::LinuxX64);
  EXPECT_EQ(verified->entries[1].platform, TargetPlatform::WindowsX64);
  EXPECT_EQ(verified->entries[2].product, "audio");

  const ChannelEntry& audio = verified->entries[2];
  EXPECT_EQ(audio.artifact_sha256, std::string(64, 'a'));
  EXPECT_EQ(audio.sha256, "abcdef" + std::string(58, '0'));
  EXPECT_EQ(audio.machine_version, "1.2.304");
  EXPECT_EQ(audio.upstream_version, "1.2.3");
  EXPECT_EQ(audio.url, "macos-arm64/audio-1.2.3.msi");
  EXPECT_EQ(audio.manifest_url, "macos-arm64/audio-1.2.3.json");
  EXPECT_EQ(audio.release_notes.at("en"), "notes/1.2.3.en.md");
  EXPECT_EQ(audio.min_os, "Windows 10 22H2");
  EXPECT_EQ(audio.published, 1699990000);
  EXPECT_EQ(entry_file_name(audio), "audio-1.2.3.msi");

  const auto empty = parse(index_json({}), std::nullopt, true);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->entries.empty());
}

// A sound entry with its versions replaced.
JsonObject versioned(std::string_view upstream, std::uint32_t revision, std::string_view machine) {
  return sound_entry()
      .set("upstream_version", json_string(upstream))
      .set("revision", std::to_string(revision))
      .set("machine_version", json_string(machine))
      .set("version", json_string(machine));
}

TEST_F(ChannelIndex, EntryChecks) {
  struct Row {
    std::string_view name;
    JsonObject entry;
    std::optional<FeedError> expected;  // none: accepted
  };
  const Row rows[] = {
      {"largest versions", versioned("255.255.654", 99, "255.255.65499"), std::nullopt},
      {"zero parts", versioned("0.10.0", 1, "0.10.1"), std::nullopt},
      {"wrong machine version", versioned("255.255.654", 99, "255.255.654099"),
       FeedError::InvalidReleaseData},
      {"major above 255", versioned("256.0.0", 1, "256.0.1"), FeedError::InvalidReleaseData},
      {"patch above 654", versioned("1.2.655", 1, "1.2.65501"), FeedError::InvalidReleaseData},
      {"revision 0", versioned("1.2.3", 0, "1.2.300"), FeedError::InvalidReleaseData},
      {"revision 100", versioned("1.2.3", 100, "1.2.400"), FeedError::InvalidReleaseData},
      {"leading zero", versioned("1.02.3", 4, "1.2.304"), FeedError::InvalidReleaseData},
      {"two parts", versioned("1.2", 4, "1.204"), FeedError::InvalidReleaseData},
      {"four parts", versioned("1.2.3.4", 4, "1.2.304"), FeedError::InvalidReleaseData},
      {"plus sign", versioned("+1.2.3", 4, "1.2.304"), FeedError::InvalidReleaseData},
      {"empty part", versioned("1..3", 4, "1.0.304"), FeedError::InvalidReleaseData},
      {"pre-release", versioned("1.2.3-beta", 4, "1.2.304"), FeedError::InvalidReleaseData},
      {"huge part", versioned("99999999999999999999.0.0", 4, "0.0.4"), FeedError::InvalidReleaseData},
      {"size 0", sound_entry().set("size", "0"), FeedError::InvalidReleaseData},
      {"upper-case digest", sound_entry().set("artifact_sha256", json_string(std::string(64, 'F'))),
       std::nullopt},
      {"63-digit digest", sound_entry().set("artifact_sha256", json_string(std::string(63, 'a'))),
       FeedError::InvalidReleaseData},
      {"65-digit digest", sound_entry().set("artifact_sha256", json_string(std::string(65, 'a'))),
       FeedError::InvalidReleaseData},
      {"digest with g", sound_entry().set("artifact_sha256", json_string(std::string(63, 'a') + "g")),
       FeedError::InvalidReleaseData},
      {"bad manifest digest", sound_entry().set("sha256", json_string("xyz")), FeedError::InvalidReleaseData},
      {"installer path", sound_entry().set("url", json_string("win/app-1.2.3_x64.msi")), std::nullopt},
      {"url with a leading slash", sound_entry().set("url", json_string("/a")), FeedError::InvalidAddress},
      {"url with an empty segment", sound_entry().set("url", json_string("a//b")), FeedError::InvalidAddress},
      {"url with a dot segment", sound_entry().set("url", json_string("a/./b")), FeedError::InvalidAddress},
      {"url going up", sound_entry().set("url", json_string("../b")), FeedError::InvalidAddress},
      {"url with a space", sound_entry().set("url", json_string("a b")), FeedError::InvalidAddress},
      {"url with a query", sound_entry().set("url", json_string("a?b")), FeedError::InvalidAddress},
      {"absolute url", sound_entry().set("url", json_string("https://h.example/a.msi")),
       FeedError::InvalidAddress},
      {"release notes going up", sound_entry().set("release_notes", R"({"en":"../x"})"),
       FeedError::InvalidAddress},
      {"release notes with any key", sound_entry().set("release_notes", R"({"Not A Code":"x.md"})"),
       std::nullopt},
      {"absolute manifest url", sound_entry().set("manifest_url", json_string("https://h.example/w/x.json")),
       std::nullopt},
      {"manifest url with a dot segment",
       sound_entry().set("manifest_url", json_string("https://h.example/w/./x.json")),
       FeedError::InvalidAddress},
      {"plain http manifest url", sound_entry().set("manifest_url", json_string("http://h.example/x.json")),
       FeedError::InvalidAddress},
  };
  for (const Row& row : rows) {
    const auto verified = parse(index_with_entry(row.entry), std::nullopt, true);
    if (row.expected) {
      EXPECT_EQ(verified, std::unexpected(*row.expected)) << row.name;
    } else {
      EXPECT_TRUE(verified.has_value()) << row.name;
    }
  }
}

TEST(ChannelEntryCheck, EntriesBuiltWithoutAManifest) {
  const ChannelEntry entry{
      .product = "photo",
      .upstream_version = "1.2.3",
      .machine_version = "1.2.304",
      .revision = 4,
      .url = "photo.msi",
      .artifact_sha256 = std::string(fixture::kArtifactDigest),
      .size = 1,
  };
  EXPECT_TRUE(check_channel_entry(entry).has_value());
  EXPECT_EQ(entry_file_name(entry), "photo.msi");
}

}  // namespace
}  // namespace vakro::feed
