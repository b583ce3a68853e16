/*
 * Gathers the repository texts as inline constants, so every source file that includes them shares
 * one definition. They are views of string literals and live as long as the program, and code that
 * returns one as a std::string makes its own copy.
 */
#pragma once
// The repository side's fixed texts: user-facing refusals (English, " / ",
// Arabic, where they have an Arabic half) and the English-only store texts.
#include <string_view>

namespace vakro::channel::texts {

// Given for an unlisted product before its source or its repository is looked at.
inline constexpr std::string_view kNoLongerListed = "No longer listed / لم يعد مُدرجًا";
// Also the answer when the product's repository has been removed from the configured list, since
// the lookup finds enabled records only.
inline constexpr std::string_view kRepositoryDisabled = "Repository disabled";
// Covers a changed address or key, and a repository that is configured now but was not part of the
// latest refresh.
inline constexpr std::string_view kRepositorySettingsChanged =
    "Repository settings changed; refresh before installing / تغيّرت إعدادات المستودع؛ حدّث قبل التثبيت";
// Shown as well for a document whose creation time is judged to lie in the future, not just for
// one past its expiry.
inline constexpr std::string_view kRepositoryExpired = "Repository expired / انتهت صلاحية المستودع";
inline constexpr std::string_view kRefreshAgain =
    "Repository settings changed; refresh again / تغيّرت إعدادات المستودع؛ حدّث مرة أخرى";
inline constexpr std::string_view kProductLimitReached =
    "Repository product limit reached / بلغ عدد منتجات المستودعات الحد الأقصى";

inline constexpr std::string_view kRepositoryUnavailable = "Repository unavailable";
inline constexpr std::string_view kSignedRepositoryRequired =
    "A signed repository is required / يلزم مستودع موقّع";
inline constexpr std::string_view kCoreAlreadyConfigured = "The core repository is already configured";
inline constexpr std::string_view kAlreadyConfigured = "Repository already configured";
inline constexpr std::string_view kInvalidRepositoryText = "Invalid repository text";
inline constexpr std::string_view kInvalidSignatureText = "Invalid signature text";

inline constexpr std::string_view kIconCacheUnavailable = "Repository icon cache unavailable";
inline constexpr std::string_view kIconUnavailable = "Repository icon unavailable";
inline constexpr std::string_view kIconWorkerStopped = "icon worker stopped";

inline constexpr std::string_view kInvalidRepositoryCache = "Invalid repository cache";
inline constexpr std::string_view kCannotCreateRepositoryCache = "Cannot create repository cache";
inline constexpr std::string_view kCannotSaveRepositoryCache = "Cannot save repository cache";
inline constexpr std::string_view kCannotReplaceRepositoryCache = "Cannot replace repository cache";
inline constexpr std::string_view kCannotCommitRepositoryCache = "Cannot commit repository cache";

}  // namespace vakro::channel::texts
