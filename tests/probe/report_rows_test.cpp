/*
 * Checks how profile_report_rows turns a Profile into ordered rows of label and value for display.
 * Twelve rows are common to the systems tested; an Arm Mac gets one more after the emulation row,
 * Linux gets three after the graphics row, and any notes add a status row at the end. Positions
 * matter, so the tests compare whole lists or fixed indexes. The language code picks English or
 * Arabic for labels and fixed words, while measured names pass through unchanged.
 */
#include "probe/report_rows.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vakro::probe {

// Has to stay outside the unnamed namespace, beside ProfileRow: GoogleTest finds it by
// argument-dependent lookup, which would miss it there. Failures would then print raw bytes
// instead of the row's text.
void PrintTo(const ProfileRow& row, std::ostream* os) {
  *os << row.label << ": " << row.value;
}

namespace {

std::vector<std::string> labels(const std::vector<ProfileRow>& rows) {
  std::vector<std::string> out;
  for (const ProfileRow& row : rows) out.push_back(row.label);
  return out;
}

// Leaves os at its default, which adds neither the Linux rows nor the Rosetta row, and sets no
// notes, so no status row appears.
Profile windows_profile() {
  Profile p;
  p.os_name = "Windows 11 Pro";
  p.os_version = "22631.4317";
  p.native_arch = Arch::X64;
  p.process_arch = Arch::X64;
  p.cpu = Cpu{"AMD EPYC", 4, 8, {"sse4.2", "avx", "avx2"}};
  p.ram_mb = 16384;
  p.disk_free_mb = 511;
  // The second adapter has no memory size, so its entry in the joined list is the bare name,
  // without brackets or "Unknown".
  p.gpus = {Gpu{"Radeon RX 580", "AMD", 8192}, Gpu{"Intel UHD", "Intel", std::nullopt}};
  return p;
}

TEST(ReportRowsTest, ShowsAWindowsProfileOnTwelveRows) {
  EXPECT_EQ(profile_report_rows(windows_profile(), "en"),
            (std::vector<ProfileRow>{
                {"Operating system", "Windows 11 Pro"},
                {"OS version", "22631.4317"},
                {"Machine architecture", "x64"},
                {"Process architecture", "x64"},
                {"Running through emulation", "No"},
                {"Processor", "AMD EPYC"},
                {"Physical cores", "4"},
                {"Logical cores", "8"},
                {"Features visible to this process", "sse4.2, avx, avx2"},
                {"RAM", "16384 MB"},
                {"Free space on install volume", "511 MB"},
                {"Graphics processors", "Radeon RX 580 (8192 MB), Intel UHD"},
            }));
}

TEST(ReportRowsTest, ShowsUnmeasuredValuesAsUnknown) {
  Profile p;
  // Os::Other has no name to fall back on. For macOS and Linux, a missing os_name is filled from
  // the system itself.
  p.os = Os::Other;
  p.emulated = true;
  // The wording of a note is not shown. The presence of one is enough to add the fixed status
  // sentence.
  p.notes = {"RAM probe unavailable"};
  EXPECT_EQ(profile_report_rows(p, "en-US"),
            (std::vector<ProfileRow>{
                {"Operating system", "Unknown"},
                {"OS version", "Unknown"},
                {"Machine architecture", "Unknown"},
                {"Process architecture", "Unknown"},
                {"Running through emulation", "Yes"},
                {"Processor", "Unknown"},
                {"Physical cores", "Unknown"},
                {"Logical cores", "Unknown"},
                {"Features visible to this process", "Unknown"},
                {"RAM", "Unknown"},
                {"Free space on install volume", "Unknown"},
                {"Graphics processors", "None detected"},
                {"Probe status", "Some probes failed; dependent checks may be skipped"},
            }));
}

TEST(ReportRowsTest, AddsTheRosettaRowOnlyOnArmMacs) {
  Profile p;
  p.os = Os::Macos;
  p.native_arch = Arch::Arm64;
  p.rosetta_installed = false;
  const std::vector<ProfileRow> rows = profile_report_rows(p, "en");
  // The twelve common rows plus the Rosetta row, which sits at index 5, right after the emulation
  // row, and moves the processor rows down by one.
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0], (ProfileRow{"Operating system", "macOS"}));
  EXPECT_EQ(rows[5], (ProfileRow{"Rosetta installed", "No"}));
  // An unset value keeps the row and reads "Unknown", so it is the system and architecture that
  // decide whether the row exists, not the measurement.
  p.rosetta_installed.reset();
  EXPECT_EQ(profile_report_rows(p, "en")[5].value, "Unknown");
  p.native_arch = Arch::X64;
  EXPECT_EQ(profile_report_rows(p, "en").size(), 12u);
}

TEST(ReportRowsTest, AddsTheLinuxRowsBeforeTheProbeStatus) {
  Profile p;
  p.os = Os::Linux;
  // The kind is known but the version is not, so only the version part reads "Unknown". A libc
  // that is not set at all gives a single "Unknown", as checked at the end.
  p.libc = Libc{LibcKind::Musl, std::nullopt};
  // None is a measured answer, that there is no graphical session, and has its own text; an unset
  // session reads "Unknown".
  p.session = DesktopSession::None;
  p.notes = {"n"};
  const std::vector<ProfileRow> rows = profile_report_rows(p, "en");
  // Twelve common rows, three for Linux at indexes 12 to 14, and the status row last.
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[0].value, "Linux");
  EXPECT_EQ(rows[11].label, "Graphics processors");
  EXPECT_EQ(rows[12], (ProfileRow{"Distribution", "Unknown"}));
  EXPECT_EQ(rows[13], (ProfileRow{"C library", "musl Unknown"}));
  EXPECT_EQ(rows[14], (ProfileRow{"Desktop session", "No graphical session"}));
  EXPECT_EQ(rows.back().label, "Probe status");

  p.distro_id = "alpine";
  p.libc = Libc{LibcKind::Glibc, "2.36"};
  p.session = DesktopSession::Wayland;
  const std::vector<ProfileRow> measured = profile_report_rows(p, "en");
  EXPECT_EQ(measured[12].value, "alpine");
  EXPECT_EQ(measured[13].value, "glibc 2.36");
  EXPECT_EQ(measured[14].value, "Wayland");
  p.session.reset();
  p.libc.reset();
  EXPECT_EQ(profile_report_rows(p, "en")[13].value, "Unknown");
  EXPECT_EQ(profile_report_rows(p, "en")[14].value, "Unknown");
}

TEST(ReportRowsTest, SpeaksArabicForArabicLanguageCodes) {
  Profile p = windows_profile();
  // With the name cleared the first row falls back to os, and "Linux" stays untranslated. Units,
  // yes and no, and "Unknown" are translated.
  p.os_name.reset();
  p.os_version.reset();
  p.os = Os::Linux;
  p.notes = {"n"};
  EXPECT_EQ(profile_report_rows(p, "ar-EG"),
            (std::vector<ProfileRow>{
                {"نظام التشغيل", "Linux"},
                {"إصدار نظام التشغيل", "غير معروف"},
                {"بنية الجهاز", "x64"},
                {"بنية العملية", "x64"},
                {"التشغيل باستخدام المحاكاة", "لا"},
                {"المعالج", "AMD EPYC"},
                {"الأنوية الفعلية", "4"},
                {"الأنوية المنطقية", "8"},
                {"الميزات المتاحة لهذه العملية", "sse4.2, avx, avx2"},
                {"الذاكرة", "16384 ميغابايت"},
                {"المساحة الخالية على قرص التثبيت", "511 ميغابايت"},
                {"معالجات الرسومات", "Radeon RX 580 (8192 ميغابايت), Intel UHD"},
                {"التوزيعة", "غير معروف"},
                {"مكتبة C", "غير معروف"},
                {"جلسة سطح المكتب", "غير معروف"},
                {"حالة الفحص", "تعذر جمع بعض البيانات؛ قد تُتجاوز الفحوص التي تعتمد عليها"},
            }));
  Profile none;
  none.session = DesktopSession::None;
  none.os = Os::Linux;
  const std::vector<ProfileRow> rows = profile_report_rows(none, "ar");
  // Twelve common rows and three for Linux. No notes are set, so there is no status row and the
  // session stays last.
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows[11].value, "لم يُكتشف معالج رسومات");
  EXPECT_EQ(rows[14].value, "لا توجد جلسة رسومية");
}

TEST(ReportRowsTest, ChoosesTheLanguageByTheCodeBeforeItsRegion) {
  const std::string arabic_label = "نظام التشغيل";
  // The part before the first "-" or "_" is compared without regard to case, so whatever follows,
  // even "x", does not matter.
  for (const std::string_view code : {"ar", "AR", "ar-SA", "ar_EG", "Ar-x"}) {
    EXPECT_EQ(profile_report_rows(windows_profile(), code)[0].label, arabic_label) << code;
  }
  // "ara" shows that a matching prefix is not enough, and "-ar" that the code has to come first.
  // Codes without a translation fall back to English.
  for (const std::string_view code : {"ara", "en-US", "", "-ar", "fr"}) {
    EXPECT_EQ(labels(profile_report_rows(windows_profile(), code))[0], "Operating system") << code;
  }
}

}  // namespace
}  // namespace vakro::probe
