/*
 * Holds message constants as views of string literals, so a view stays valid for the whole run and
 * can be handed around freely. Code that stores a refusal copies the view into a `std::string`.
 * `bilingual_message` serves refusals that start as a feed error code instead.
 */
#pragma once
// The channel client's fixed user-facing texts, each English, " / ", Arabic
// in one string, and the bilingual form of a feed error.
#include <string>
#include <string_view>

#include "feed/feed_error.h"

namespace vakro::channel::texts {

inline constexpr std::string_view kRefreshIndex = "Refresh the download index / حدّث فهرس التنزيلات";
inline constexpr std::string_view kInvalidDownloadAddress =
    "Invalid download address / عنوان التنزيل غير صالح";
inline constexpr std::string_view kLinuxFormatUnavailable =
    "The selected package format is unavailable or unsupported on this Linux system. / "
    "صيغة الحزمة المختارة غير متاحة أو غير مدعومة على نظام لينكس هذا.";
inline constexpr std::string_view kNoPerUserLinuxInstaller =
    "No per-user Linux installer is published. A system package requires an explicit system install. / "
    "لا يوجد مثبّت لينكس منشور لكل مستخدم. تتطلب حزمة النظام تثبيتًا صريحًا على مستوى النظام.";

// Given when no held record offers the asset, before trust or dates are looked at.
inline constexpr std::string_view kChannelUnavailable =
    "Download channel unavailable / قناة التنزيل غير متاحة";
inline constexpr std::string_view kDownloadNotAuthorized = "Download not authorized / تنزيل غير مُجاز";
inline constexpr std::string_view kNotAuthorizedByIndex =
    "Download was not authorized by the index / فهرس التنزيلات لا يجيز هذا الملف";
// Given when the entry chosen under the current preference resolves to another asset than the one
// the job holds.
inline constexpr std::string_view kPreferenceChanged =
    "Package preference changed; refresh before installing / تغيّرت صيغة الحزمة؛ حدّث قبل التثبيت";
inline constexpr std::string_view kUnsupportedInstaller = "Unsupported installer / مثبّت غير مدعوم";
inline constexpr std::string_view kNoCompatibleBuild = "No compatible build / لا يوجد إصدار متوافق";
// The one refusal without an Arabic half.
inline constexpr std::string_view kNoInstallerForPreference =
    "No installer is authorized by the current package preference";

inline constexpr std::string_view kUnsupportedSource =
    "Unsupported repository source / مصدر المستودع غير مدعوم";
inline constexpr std::string_view kIndexUnavailable = "Download index unavailable / فهرس التنزيلات غير متاح";
// Becomes the channel's refusal when the signature fetch throws although the index was fetched.
inline constexpr std::string_view kSignatureWorkerStopped = "signature worker stopped";
// Reaches the log and not the refusals: a failed catalogue fetch leaves the channel's outcome as
// it is.
inline constexpr std::string_view kCatalogWorkerStopped = "catalog worker stopped";

// Yields to a refusal already recorded for the same id.
inline constexpr std::string_view kCatalogOnlyRefusal =
    "Listed in download catalog, but no authenticated channel entry authorizes an installer. / "
    "مُدرج في فهرس التنزيلات، لكن لا يوجد إدراج موثّق في القناة يجيز تثبيته.";

}  // namespace vakro::channel::texts

namespace vakro::channel {

// The error's English text, " / ", its Arabic text.
[[nodiscard]] std::string bilingual_message(feed::FeedError code);

}  // namespace vakro::channel
