/*
 * Turns a profile into label and value rows in a fixed order, in one of two languages. The
 * language is settled once, when the row builder is made; the builder then picks each label,
 * supplies the translated words to the formatting helpers and collects the rows until they are
 * moved out at the end. A reading that is absent gets the word for unknown instead of losing its
 * row. Rows that make sense on one platform only are added by conditions on the profile.
 */
#include "probe/report_rows.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/ascii.h"

namespace vakro::probe {
namespace {

// Both tables below fill these fields by position, so a new or moved field needs the same change
// in each of them; all entries are string views, and a swap would compile unnoticed.
struct Words {
  std::string_view yes, no, unknown, mb, no_gpu, no_session, probe_status;
};

constexpr Words kEnglish{"Yes",
                         "No",
                         "Unknown",
                         "MB",
                         "None detected",
                         "No graphical session",
                         "Some probes failed; dependent checks may be skipped"};
constexpr Words kArabic{"نعم",
                        "لا",
                        "غير معروف",
                        "ميغابايت",
                        "لم يُكتشف معالج رسومات",
                        "لا توجد جلسة رسومية",
                        "تعذر جمع بعض البيانات؛ قد تُتجاوز الفحوص التي تعتمد عليها"};

// Filled by position, English first.
struct Label {
  std::string_view en, ar;
};

constexpr Label kOperatingSystem{"Operating system", "نظام التشغيل"};
constexpr Label kOsVersion{"OS version", "إصدار نظام التشغيل"};
constexpr Label kMachineArch{"Machine architecture", "بنية الجهاز"};
constexpr Label kProcessArch{"Process architecture", "بنية العملية"};
constexpr Label kEmulation{"Running through emulation", "التشغيل باستخدام المحاكاة"};
constexpr Label kRosetta{"Rosetta installed", "أداة Rosetta مثبتة"};
constexpr Label kProcessor{"Processor", "المعالج"};
constexpr Label kPhysicalCores{"Physical cores", "الأنوية الفعلية"};
constexpr Label kLogicalCores{"Logical cores", "الأنوية المنطقية"};
constexpr Label kFeatures{"Features visible to this process", "الميزات المتاحة لهذه العملية"};
constexpr Label kRam{"RAM", "الذاكرة"};
constexpr Label kFreeSpace{"Free space on install volume", "المساحة الخالية على قرص التثبيت"};
constexpr Label kGraphics{"Graphics processors", "معالجات الرسومات"};
constexpr Label kDistribution{"Distribution", "التوزيعة"};
constexpr Label kCLibrary{"C library", "مكتبة C"};
constexpr Label kSession{"Desktop session", "جلسة سطح المكتب"};
constexpr Label kProbeStatus{"Probe status", "حالة الفحص"};

// Compares the whole part before the separator: "ar", "AR" and "ar-EG" are Arabic, while "arz" is
// not. Without a separator the search yields npos and substr keeps the full code.
bool is_arabic(std::string_view language_code) {
  const std::string_view base = language_code.substr(0, language_code.find_first_of("_-"));
  return ascii_lowercase(base) == "ar";
}

class RowBuilder {
 public:
  // Both tables are constants of the same type, so the conditional yields the table itself and the
  // reference binds to no temporary; it stays valid for the life of the program.
  explicit RowBuilder(bool arabic) : arabic_(arabic), words_(arabic ? kArabic : kEnglish) {}

  void add(const Label& label, std::string value) {
    rows_.push_back(ProfileRow{std::string(arabic_ ? label.ar : label.en), std::move(value)});
  }

  const Words& words() const { return words_; }
  std::string text_or_unknown(const std::optional<std::string>& text) const {
    return text ? *text : std::string(words_.unknown);
  }
  std::string number_or_unknown(const std::optional<std::uint64_t>& number) const {
    return number ? fmt::format("{}", *number) : std::string(words_.unknown);
  }
  // The number is printed without digit grouping: 8192 becomes "8192 MB" in English.
  std::string size(std::uint64_t megabytes) const { return fmt::format("{} {}", megabytes, words_.mb); }
  std::string size_or_unknown(const std::optional<std::uint64_t>& megabytes) const {
    return megabytes ? size(*megabytes) : std::string(words_.unknown);
  }
  std::string yes_no(bool value) const { return std::string(value ? words_.yes : words_.no); }
  // The architecture names are the same in both languages; only Other leaves the switch and takes
  // the translated word for unknown.
  std::string arch(Arch arch) const {
    switch (arch) {
      case Arch::X64:
        return "x64";
      case Arch::Arm64:
        return "arm64";
      case Arch::X86:
        return "x86";
      case Arch::Other:
        break;
    }
    return std::string(words_.unknown);
  }

  // Moves the rows out, so it must be the last call on the builder.
  std::vector<ProfileRow> take() { return std::move(rows_); }

 private:
  bool arabic_;
  const Words& words_;
  std::vector<ProfileRow> rows_;
};

std::string operating_system(const Profile& profile, const RowBuilder& rows) {
  // A name found by the probe is used untranslated. The platform's plain name is the fallback, and
  // only an unnamed Other reads as unknown.
  if (profile.os_name) return *profile.os_name;
  switch (profile.os) {
    case Os::Windows:
      return "Windows";
    case Os::Macos:
      return "macOS";
    case Os::Linux:
      return "Linux";
    case Os::Other:
      break;
  }
  return std::string(rows.words().unknown);
}

std::string graphics(const Profile& profile, const RowBuilder& rows) {
  if (profile.gpus.empty()) return std::string(rows.words().no_gpu);
  std::string value;
  // Gives for example "A (8192 MB), B": an adapter whose memory is not known appears by name
  // alone.
  for (const Gpu& gpu : profile.gpus) {
    if (!value.empty()) value += ", ";
    value += gpu.vram_mb ? fmt::format("{} ({})", gpu.name, rows.size(*gpu.vram_mb)) : gpu.name;
  }
  return value;
}

std::string c_library(const Profile& profile, const RowBuilder& rows) {
  if (!profile.libc) return std::string(rows.words().unknown);
  // The kind is known whenever a libc is present, so a missing version leaves a half-known value
  // such as "musl Unknown".
  return fmt::format("{} {}", profile.libc->kind == LibcKind::Glibc ? "glibc" : "musl",
                     rows.text_or_unknown(profile.libc->version));
}

std::string session(const Profile& profile, const RowBuilder& rows) {
  // An absent session was not measured and reads as unknown; a measured None leaves the switch
  // below and reads as no graphical session.
  if (!profile.session) return std::string(rows.words().unknown);
  switch (*profile.session) {
    case DesktopSession::Wayland:
      return "Wayland";
    case DesktopSession::X11:
      return "X11";
    case DesktopSession::None:
      break;
  }
  return std::string(rows.words().no_session);
}

// Keeps three states apart, so a check that was not made does not read as "No".
std::string optional_yes_no(const std::optional<bool>& value, const RowBuilder& rows) {
  return value ? rows.yes_no(*value) : std::string(rows.words().unknown);
}

}  // namespace

std::vector<ProfileRow> profile_report_rows(const Profile& profile, std::string_view language_code) {
  RowBuilder rows(is_arabic(language_code));
  rows.add(kOperatingSystem, operating_system(profile, rows));
  rows.add(kOsVersion, rows.text_or_unknown(profile.os_version));
  rows.add(kMachineArch, rows.arch(profile.native_arch));
  rows.add(kProcessArch, rows.arch(profile.process_arch));
  rows.add(kEmulation, rows.yes_no(profile.emulated));
  // Shown only for a Mac whose own processor is Arm64. The test uses native_arch, so the row also
  // appears when this process itself runs as X64.
  if (profile.os == Os::Macos && profile.native_arch == Arch::Arm64) {
    rows.add(kRosetta, optional_yes_no(profile.rosetta_installed, rows));
  }
  rows.add(kProcessor, rows.text_or_unknown(profile.cpu.brand));
  rows.add(kPhysicalCores, rows.number_or_unknown(profile.cpu.physical_cores));
  rows.add(kLogicalCores, rows.number_or_unknown(profile.cpu.logical_cores));
  // The list cannot tell "no features" from "not measured", so an empty one is shown as unknown.
  rows.add(kFeatures, profile.cpu.features.empty()
                          ? std::string(rows.words().unknown)
                          : fmt::format("{}", fmt::join(profile.cpu.features, ", ")));
  rows.add(kRam, rows.size_or_unknown(profile.ram_mb));
  rows.add(kFreeSpace, rows.size_or_unknown(profile.disk_free_mb));
  rows.add(kGraphics, graphics(profile, rows));
  if (profile.os == Os::Linux) {
    rows.add(kDistribution, rows.text_or_unknown(profile.distro_id));
    rows.add(kCLibrary, c_library(profile, rows));
    rows.add(kSession, session(profile, rows));
  }
  // The notes are English only, so they are not shown themselves; their presence adds one fixed
  // sentence in the chosen language.
  if (!profile.notes.empty()) rows.add(kProbeStatus, std::string(rows.words().probe_status));
  return rows.take();
}

}  // namespace vakro::probe
