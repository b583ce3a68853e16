/*
 * Checks the texts shown to users for feed errors and repository states, in English and Arabic.
 * Both lookups take a code and a language tag, and a tag that does not start with lower-case "ar"
 * falls back to English, so "fr" is no error. A number outside the known codes gives an empty text
 * instead of a failure.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "feed/feed_error.h"

namespace vakro::feed {
namespace {

constexpr std::string_view kInvalidAddressEn = "The download address is invalid.";
constexpr std::string_view kInvalidAddressAr = "عنوان التنزيل غير صالح.";

TEST(FeedError, LanguageIsArabicOnlyForALowerCaseArPrefix) {
  struct Row {
    std::string_view language;
    std::string_view expected;
  };
  // The first two letters decide alone: "arabic" counts as Arabic, while "AR" and the single
  // letter "a" do not.
  const Row rows[] = {
      {"en", kInvalidAddressEn},     {"ar", kInvalidAddressAr}, {"ar-SA", kInvalidAddressAr},
      {"arabic", kInvalidAddressAr}, {"AR", kInvalidAddressEn}, {"Ar-EG", kInvalidAddressEn},
      {"a", kInvalidAddressEn},      {"", kInvalidAddressEn},   {"fr", kInvalidAddressEn},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(feed_error_message(FeedError::InvalidAddress, row.language), row.expected) << row.language;
  }
}

TEST(FeedError, EveryCodeHasItsOwnTextInBothLanguages) {
  std::set<std::string_view> english;
  std::set<std::string_view> arabic;
  // Codes run from 0 to 12. A set drops repeats, so a size of 13 proves that no two codes share a
  // text; a new code needs the bound and the expected sizes raised.
  for (int code = 0; code <= 12; ++code) {
    english.insert(feed_error_message(static_cast<FeedError>(code), "en"));
    arabic.insert(feed_error_message(static_cast<FeedError>(code), "ar"));
  }
  EXPECT_EQ(english.size(), 13u);
  EXPECT_EQ(arabic.size(), 13u);
  EXPECT_FALSE(english.contains("") || arabic.contains(""));
  EXPECT_EQ(
      feed_error_message(FeedError::NotSigned, "en"),
      "The download channel is not signed yet, so trust was refused. Installing and updating are disabled.");
  EXPECT_EQ(feed_error_message(FeedError::DownloadUnreadable, "ar"),
            "تعذّرت قراءة الملف المنزّل للتحقق من سلامته.");
  EXPECT_EQ(feed_error_message(static_cast<FeedError>(13), "en"), "");
}

TEST(FeedError, RepositoryStatusLabels) {
  using model::RepositoryStatus;
  EXPECT_EQ(repository_status_label(RepositoryStatus::Unsupported, "fr"),
            "Not supported by this Vakro Launcher version");
  EXPECT_EQ(repository_status_label(RepositoryStatus::Ok, "ar"), "محدّث");
  EXPECT_EQ(repository_status_label(RepositoryStatus::OfflineCached, "en"), "Offline (cached)");
  EXPECT_EQ(repository_status_label(RepositoryStatus::Disabled, "ar-EG"), "معطّل");
  EXPECT_EQ(repository_status_label(static_cast<RepositoryStatus>(7), "en"), "");
}

}  // namespace
}  // namespace vakro::feed
