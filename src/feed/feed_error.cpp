/*
 * Looks up fixed texts for refusal codes and repository states. Both public lookups cast their
 * enumeration value to an array index and pass it to one template, which checks the bound and
 * picks the language column. The tables are constexpr and built from literals, so the returned
 * views stay valid and no call allocates.
 */
#include "feed/feed_error.h"

#include <array>
#include <cstddef>

namespace vakro::feed {
namespace {

struct Texts {
  std::string_view en;
  std::string_view ar;
};

// Rows follow the numeric values of FeedError: InvalidAddress is 8 and reads the ninth row. A new
// code needs its row at the same position and a larger array size; with the size raised but the
// row left out, the text would be empty without any compile error.
constexpr std::array<Texts, 13> kFeedErrorTexts{{
    {"The download channel is not signed yet, so trust was refused. Installing and updating are disabled.",
     "قناة التنزيل غير موقّعة بعد، لذا رُفضت الثقة بها. التثبيت والتحديث معطّلان."},
    {"The download index signature is invalid. Installing and updating are disabled.",
     "توقيع فهرس التنزيلات غير صالح. التثبيت والتحديث معطّلان."},
    {"The download index has expired. Refresh it before installing or updating.",
     "انتهت صلاحية فهرس التنزيلات. حدّثه قبل التثبيت أو التحديث."},
    {"The download index is dated in the future. Check this computer's clock.",
     "تاريخ فهرس التنزيلات يقع في المستقبل. تحقّق من ساعة هذا الجهاز."},
    {"The download index or signature exceeds the allowed size.",
     "حجم فهرس التنزيلات أو توقيعه يتجاوز الحد المسموح."},
    {"The download index could not be read.", "تعذّرت قراءة فهرس التنزيلات."},
    {"The download index format is unsupported.", "صيغة فهرس التنزيلات غير مدعومة."},
    {"The download index contains invalid release data.", "يحتوي فهرس التنزيلات على بيانات إصدار غير صالحة."},
    {"The download address is invalid.", "عنوان التنزيل غير صالح."},
    {"The release manifest does not match the download index.", "بيانات الإصدار لا تطابق فهرس التنزيلات."},
    {"The downloaded file has an unexpected size. Installation was refused.",
     "حجم الملف المنزّل لا يطابق الحجم المتوقع. أُلغي التثبيت."},
    {"The downloaded file failed its integrity check. Installation was refused.",
     "تعذّر التحقق من سلامة الملف المنزّل. أُلغي التثبيت."},
    {"The downloaded file could not be read for verification.", "تعذّرت قراءة الملف المنزّل للتحقق من سلامته."},
}};

// Indexed by the numeric value of RepositoryStatus, so the rows must stay in that enumeration's
// order.
constexpr std::array<Texts, 7> kRepositoryStatusLabels{{
    {"OK", "محدّث"},
    {"Offline (cached)", "غير متصل (نسخة محفوظة)"},
    {"Signature not valid", "التوقيع غير صالح"},
    {"Expired", "منتهي الصلاحية"},
    {"Not supported by this Vakro Launcher version", "غير مدعوم في هذا الإصدار من Vakro Launcher"},
    {"Offline", "غير متصل"},
    {"Disabled", "معطّل"},
}};

template <std::size_t N>
std::string_view pick(const std::array<Texts, N>& table, std::size_t index, std::string_view language) {
  // N is deduced from the table, so the bound follows its size: with 13 rows, 12 is the last valid
  // index and 13 gives the empty text.
  if (index >= N) return {};
  return wants_arabic(language) ? table[index].ar : table[index].en;
}

}  // namespace

// A case-sensitive prefix test: "AR" and an empty code both select English.
bool wants_arabic(std::string_view language) {
  return language.starts_with("ar");
}

std::string_view feed_error_message(FeedError code, std::string_view language) {
  return pick(kFeedErrorTexts, static_cast<std::size_t>(code), language);
}

std::string_view repository_status_label(model::RepositoryStatus status, std::string_view language) {
  return pick(kRepositoryStatusLabels, static_cast<std::size_t>(status), language);
}

}  // namespace vakro::feed
