#pragma once
// System fonts for the scripts the built-in fonts lack: the Arabic fallback,
// searched once per process among fixed files and chosen by coverage, and
// the Chinese or Japanese fallback, searched once per language among the
// Windows folder's collections and then fontconfig's, chosen by family and
// shifted to sit on Inter's line. Files are read whole within a 100 MiB
// cap into the process's own memory and parsed only by FreeType; their
// bytes are given back between atlas builds and read again by the next
// (font_file.h), and a file found changed then that no longer serves takes
// its search on to the next candidate: for Arabic the next file of its
// list, for Chinese and Japanese the next too, and none left, the interface
// in English, as when none was found.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "text/language.h"
#include "ui/toolkit/font_file.h"
#include "ui/toolkit/font_record.h"

namespace vakro::ui {

inline constexpr std::uint32_t kMaxCollectionFaces = 64;
inline constexpr std::string_view kCjkFontTarget = "brusvorn_launcher_ui::cjk_font";

// What the searches ask of the machine; the defaults ask the real one.
struct FontSearchEnvironment {
  platform::EnvironmentLookup environment = platform::process_environment();
  // fontconfig's files for a family.
  std::function<std::vector<std::filesystem::path>(std::string_view family)> system_font_files;
  // The Chinese and Japanese families asked of fontconfig after the
  // Windows folder's candidates.
  bool ask_fontconfig = true;
};
[[nodiscard]] FontSearchEnvironment machine_font_environment();

// A font of its own file (the toolkit's defaults): face 0 of the file at
// `path`, read whole within the cap; none when it cannot draw Latin. Once
// it fails, text goes on without it.
[[nodiscard]] std::optional<FontRecord> read_font(const std::filesystem::path& path);

// The Windows folder's stand-in: SystemRoot when it names an absolute
// folder here. A Windows path such as "C:\Windows" names nothing on this
// system, so it gives none rather than a path under the working folder.
[[nodiscard]] std::optional<std::filesystem::path> windows_folder(
    const platform::EnvironmentLookup& environment);

[[nodiscard]] std::vector<std::filesystem::path> arabic_candidates(
    const platform::EnvironmentLookup& environment);
[[nodiscard]] std::optional<FontRecord> find_arabic_fallback_font(
    const std::vector<std::filesystem::path>& candidates);
// The process-wide Arabic fallback; the first call searches the machine.
[[nodiscard]] const std::optional<FontRecord>& arabic_fallback_font();

// The bold of the Arabic fallback's family, for the families whose Latin is
// bold: the first face covering Arabic of weight 600 or more in the file
// beside the regular one that its family names its bold (the same file for
// a collection). None when there is no such file or face. Once that file
// fails, those families draw with the regular.
[[nodiscard]] std::filesystem::path bold_sibling(const std::filesystem::path& regular);
[[nodiscard]] std::optional<FontRecord> find_arabic_bold_font(const FontRecord& regular);
// The process-wide one, beside arabic_fallback_font().
[[nodiscard]] const std::optional<FontRecord>& arabic_bold_fallback_font();

// The ascent and the line height in ems; (0, 0) when the face does not parse.
[[nodiscard]] std::pair<float, float> vertical_metrics(std::span<const std::uint8_t> bytes,
                                                       std::uint32_t face_index);

// The face of `family` to use: the first matching face with a "Regular"
// style, else the first matching face; at most 64 faces are looked at.
[[nodiscard]] std::optional<std::uint32_t> choose_face(std::span<const std::uint8_t> bytes,
                                                       std::string_view family);

struct CjkCandidate {
  std::filesystem::path path;
  std::string family;
};

// The Chinese and Japanese fallbacks by language code, searched once each;
// a file both scripts find (one collection for Chinese and Japanese) is read
// once and its bytes shared. A font whose files all failed since it was
// found is no font.
class CjkFontCache {
 public:
  explicit CjkFontCache(FontSearchEnvironment environment) : environment_(std::move(environment)) {}
  [[nodiscard]] std::optional<FontRecord> font_for(const text::Language& language);
  [[nodiscard]] std::vector<CjkCandidate> candidates(text::CjkScript script) const;

 private:
  FontSearchEnvironment environment_;
  std::mutex mutex_;
  std::map<std::string, std::optional<FontRecord>, std::less<>> fonts_;
  std::map<std::filesystem::path, std::shared_ptr<FontFile>> files_;  // each candidate's, by path
};

// The process-wide cache's answer for a language row.
[[nodiscard]] std::optional<FontRecord> add_cjk_fallback_font(const text::Language& language);

}  // namespace vakro::ui
