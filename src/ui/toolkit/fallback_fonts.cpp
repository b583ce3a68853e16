/*
 * Finds fonts on the machine for Arabic, Chinese and Japanese text and turns them into
 * FontRecords. A search goes through a list of candidate files and settles on the first whose face
 * passes a judge, which loads sample outlines through FreeType. record_of then hands the list, the
 * choice and the means to judge and search again to a FileFont, the record's source. The Arabic
 * fonts are sought once per process and held in statics; Chinese and Japanese ones go through
 * CjkFontCache, which under a mutex keeps the outcome for each language code and shares files
 * between languages.
 */
#include "ui/toolkit/fallback_fonts.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/log.h"
#include "platform/font_files.h"
#include "ui/toolkit/builtin_fonts.h"
#include "ui/toolkit/font_coverage.h"
#include "ui/toolkit/freetype_face.h"

namespace vakro::ui {
namespace {

// `looked_for` is wording for the warning when nothing was found and plays no part in the search.
// `windows_files` are tried in their order. `fontconfig_family` is both the question put to
// fontconfig and the family a face in the answer must carry.
struct ScriptFacts {
  std::string_view name;
  std::string_view looked_for;
  std::vector<std::pair<std::string_view, std::string_view>> windows_files;  // file, family
  std::string_view fontconfig_family;
};

const ScriptFacts& script_facts(text::CjkScript script) {
  static const ScriptFacts chinese{
      "Chinese",
      "PingFang SC, Hiragino Sans GB, Heiti SC, Microsoft YaHei, SimSun, Noto Sans CJK SC and WenQuanYi",
      {{"msyh.ttc", "Microsoft YaHei"}, {"simsun.ttc", "SimSun"}},
      "Noto Sans CJK SC"};
  static const ScriptFacts japanese{
      "Japanese",
      "Hiragino Sans, Yu Gothic, Meiryo, MS Gothic, Noto Sans CJK JP, Noto Sans JP, IPAGothic and "
      "TakaoGothic",
      {{"YuGothR.ttc", "Yu Gothic"}, {"meiryo.ttc", "Meiryo"}, {"msgothic.ttc", "MS Gothic"}},
      "Noto Sans CJK JP"};
  // Any script but Japanese gets the Chinese facts, None included, so callers rule None out first.
  return script == text::CjkScript::Japanese ? japanese : chinese;
}

constexpr std::string_view kFontFileTarget = "vakro::ui::fonts";

using Candidate = FileFont::Candidate;
using Face = FileFont::Face;
using Found = FileFont::Found;

// At least four hex digits, more where needed: the letter A gives U+0041, and 0x1F600 gives
// U+1F600.
std::string code_point(char32_t c) {
  return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
}

// Why the face cannot draw; none when it can: it maps some of `samples` or
// of the Latin letters, and every one of those it maps has an outline with
// ink. A file cut short keeps its character map and loses its glyphs, or
// the other way round, and FreeType opens it all the same.
std::optional<std::string> outline_fault(std::span<const std::uint8_t> bytes, std::uint32_t index,
                                         std::span<const char32_t> samples) {
  if (bytes.empty()) return "it is empty";
  auto face = FreeTypeFace::open(bytes, index);
  if (!face) return fmt::format("FreeType cannot open face {}: {}", index, face.error());
  const FT_Face f = face->get();
  bool mapped = false;
  // The Latin letters are tested whatever the samples, so read_font can pass none and still get a
  // check. Passing does not prove that the script is covered, since Latin letters alone can
  // satisfy it: arabic_face asks for coverage first, and cjk_face goes by the family name.
  for (const auto& characters : {samples, script_samples(CoverageScript::Latin)}) {
    for (const char32_t c : characters) {
      const FT_UInt glyph = FT_Get_Char_Index(f, c);
      // Glyph 0 means the face does not map the character, which is no fault by itself.
      if (glyph == 0) continue;
      mapped = true;
      // Font units need no pixel size set on the face, and with bitmaps left out an embedded one
      // cannot stand in for a missing outline.
      const bool inked =
          FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
          f->glyph->format == FT_GLYPH_FORMAT_OUTLINE && f->glyph->outline.n_contours > 0;
      if (!inked)
        return fmt::format("the outline of {} in face {} is empty or does not load", code_point(c), index);
    }
  }
  if (!mapped) return fmt::format("face {} maps none of the letters it should draw", index);
  return std::nullopt;
}

// The Arabic face of a candidate: the first covering Arabic (and of weight
// 600 or more for the bold), which must draw.
std::expected<Face, std::string> arabic_face(std::span<const std::uint8_t> bytes,
                                             std::uint16_t least_weight) {
  if (bytes.empty()) return std::unexpected("it is empty");
  auto faces = scan_font_coverage(bytes);
  if (!faces) return std::unexpected(fmt::format("FreeType cannot open it: {}", faces.error()));
  // Takes the first match in the scan's order. If its outlines then fail, the whole candidate is
  // refused and later faces of the same file are not tried.
  const auto face = std::find_if(faces->begin(), faces->end(), [&](const FontFaceInfo& info) {
    return info.covers(CoverageScript::Arabic) && info.weight >= least_weight;
  });
  // A least weight of 0 admits any weight, so the message then speaks of coverage alone.
  if (face == faces->end())
    return std::unexpected(least_weight > 0 ? "no face of weight 600 or more covers Arabic"
                                            : "no face covers Arabic");
  if (auto fault = outline_fault(bytes, face->face_index, script_samples(CoverageScript::Arabic)))
    return std::unexpected(std::move(*fault));
  return Face{face->face_index, {}};
}

constexpr std::uint16_t kBoldWeight = 600;

// The weight is captured by value, so the judge can outlive this call. The candidate is ignored:
// an Arabic face is found by what it covers, not by family, which is why Arabic candidates carry
// an empty one.
FileFont::Judge arabic_judge(std::uint16_t least_weight) {
  return [least_weight](std::span<const std::uint8_t> bytes, const Candidate&) {
    return arabic_face(bytes, least_weight);
  };
}

// Uses the same judge as the first search. go_on resumes in the same list at `from`, so it accepts
// a file on the same terms as find_arabic_fallback_font did.
FileFont::Search arabic_search() {
  return {.target = kCjkFontTarget,
          .judge = arabic_judge(0),
          .go_on =
              [](std::span<const Candidate> candidates, std::size_t from) {
                auto found = first_serving(candidates, from, arabic_judge(0));
                if (found) {
                  log::info(kCjkFontTarget, "Arabic text uses {} (face {})",
                            candidates[found->candidate].file->path().string(), found->face.index);
                } else {
                  log::warn(kCjkFontTarget, "no other Arabic font on this system: Arabic text has none");
                }
                return found;
              },
          .instead = nullptr};
}

FontRecord record_of(std::vector<Candidate> candidates, const Found& found, FileFont::Search search) {
  // Read before the list is moved into the FileFont. `found.candidate` is an index, so the list
  // passed in must be the one that was searched, in the same order.
  const std::string origin = candidates[found.candidate].file->path().string();
  auto source = std::make_shared<FileFont>(std::move(candidates), found, std::move(search));
  return FontRecord::from(std::move(source), found.face.index, found.face.tweak, origin);
}

}  // namespace

// Judges face 0 alone, on the Latin letters, as no other samples are given; a font that maps none
// of them yields no record. With a single candidate there is nothing to go on to, so go_on returns
// none.
std::optional<FontRecord> read_font(const std::filesystem::path& path) {
  const FileFont::Judge judge = [](std::span<const std::uint8_t> bytes,
                                   const Candidate&) -> std::expected<Face, std::string> {
    if (auto fault = outline_fault(bytes, 0, {})) return std::unexpected(std::move(*fault));
    return Face{};
  };
  std::vector<Candidate> candidates{{std::make_shared<FontFile>(path), {}}};
  const auto found = first_serving(candidates, 0, judge);
  if (!found) return std::nullopt;
  return record_of(std::move(candidates), *found,
                   {.target = kFontFileTarget,
                    .judge = judge,
                    .go_on = [](std::span<const Candidate>, std::size_t) { return std::optional<Found>(); },
                    .instead = nullptr});
}

FontSearchEnvironment machine_font_environment() {
  return {.environment = platform::process_environment(), .system_font_files = platform::system_font_files};
}

// None unless SystemRoot holds an absolute path. This is what leaves the Windows files out of the
// candidate lists on other systems, without a compile-time switch; a relative path would depend on
// the working directory.
std::optional<std::filesystem::path> windows_folder(const platform::EnvironmentLookup& environment) {
  const auto root = environment("SystemRoot");
  if (!root || root->empty()) return std::nullopt;
  std::filesystem::path path(*root);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// The order is the order of preference. Whether a file exists is not checked here, so the list
// holds the paths of other systems too.
std::vector<std::filesystem::path> arabic_candidates(const platform::EnvironmentLookup& environment) {
  std::vector<std::filesystem::path> paths;
  if (const auto windows = windows_folder(environment)) {
    paths.push_back(*windows / "Fonts" / "tahoma.ttf");
    paths.push_back(*windows / "Fonts" / "segoeui.ttf");
  }
  for (const char* path :
       {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
        "/usr/share/fonts/opentype/noto/NotoSansArabic-Regular.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/System/Library/Fonts/Supplemental/Arial.ttf",
        "/System/Library/Fonts/Supplemental/Al Nile.ttc"}) {
    paths.emplace_back(path);
  }
  return paths;
}

std::optional<FontRecord> find_arabic_fallback_font(const std::vector<std::filesystem::path>& candidates) {
  std::vector<Candidate> files;
  for (const auto& path : candidates) files.push_back({std::make_shared<FontFile>(path), {}});
  const auto found = first_serving(files, 0, arabic_judge(0));
  if (!found) return std::nullopt;
  return record_of(std::move(files), *found, arabic_search());
}

const std::optional<FontRecord>& arabic_fallback_font() {
  // The search runs on the first call and its outcome is kept, a failed one included, so a font
  // installed later is not seen until the program restarts. C++ makes this initialisation safe
  // between threads.
  static const std::optional<FontRecord> font =
      find_arabic_fallback_font(arabic_candidates(platform::process_environment()));
  return font;
}

// The bold file expected beside a regular one: DejaVuSans.ttf gives DejaVuSans-Bold.ttf in the
// same folder, whether or not it exists. A name not in the table, such as Al Nile.ttc, comes back
// unchanged, which find_arabic_bold_font takes as the sign to look for a bold face in the same
// file. The match is case-sensitive.
std::filesystem::path bold_sibling(const std::filesystem::path& regular) {
  static const std::map<std::string, std::string, std::less<>> bold_of{
      {"tahoma.ttf", "tahomabd.ttf"},
      {"segoeui.ttf", "segoeuib.ttf"},
      {"NotoSansArabic-Regular.ttf", "NotoSansArabic-Bold.ttf"},
      {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
      {"Arial.ttf", "Arial Bold.ttf"},
  };
  const auto found = bold_of.find(regular.filename().string());
  return found == bold_of.end() ? regular : regular.parent_path() / found->second;
}

std::optional<FontRecord> find_arabic_bold_font(const FontRecord& regular) {
  if (regular.origin.empty()) return std::nullopt;
  const std::filesystem::path path = bold_sibling(regular.origin);
  if (path == regular.origin && !regular.source) {
    // Bytes in hand: their collection's bold face, from the same bytes.
    auto face = arabic_face(regular.bytes, kBoldWeight);
    if (!face) return std::nullopt;
    // The copy differs from the regular record in its face index alone; the bytes and the other
    // settings carry over.
    FontRecord record = regular;
    record.face_index = face->index;
    return record;
  }
  std::shared_ptr<FontFile> file;
  if (path == regular.origin) {
    // Uses the file the regular font already draws from instead of making a second FontFile for
    // the same path. A source of another kind, or one with no file in use, gives no bold.
    const auto* drawn = dynamic_cast<const FileFont*>(regular.source.get());
    if (drawn != nullptr) file = drawn->file_in_use();
    if (!file) return std::nullopt;
  } else {
    file = std::make_shared<FontFile>(path);
  }
  std::vector<Candidate> candidates{{std::move(file), {}}};
  const auto found = first_serving(candidates, 0, arabic_judge(kBoldWeight));
  if (!found) return std::nullopt;
  // No further bold file is sought if this one stops serving: go_on logs and returns none, and the
  // regular font's source goes along as `instead`.
  return record_of(std::move(candidates), *found,
                   {.target = kCjkFontTarget,
                    .judge = arabic_judge(kBoldWeight),
                    .go_on =
                        [](std::span<const Candidate>, std::size_t) {
                          log::info(kCjkFontTarget, "bold Arabic text uses the regular Arabic font");
                          return std::optional<Found>();
                        },
                    .instead = regular.source});
}

const std::optional<FontRecord>& arabic_bold_fallback_font() {
  static const std::optional<FontRecord> font = [] {
    // Asking for the regular font here makes sure it is found first, whichever of the two is
    // called first.
    const auto& regular = arabic_fallback_font();
    return regular ? find_arabic_bold_font(*regular) : std::nullopt;
  }();
  return font;
}

// Returns the ascent and the line height as fractions of the em, or two zeros when the face does
// not open or its head table gives no units. The numbers below are byte offsets in the OpenType
// tables, and the size checks come before the reads they cover.
std::pair<float, float> vertical_metrics(std::span<const std::uint8_t> bytes, std::uint32_t face_index) {
  auto face = FreeTypeFace::open(bytes, face_index);
  if (!face) return {0.0f, 0.0f};
  const auto head = face->table(table_tag('h', 'e', 'a', 'd'));
  const float units = head && head->size() >= 54 ? read_u16(*head, 18) : 0.0f;
  const auto os2 = face->table(table_tag('O', 'S', '/', '2'));
  // The last field read below is the Windows descent at 76, two bytes long, hence 78.
  const bool has_os2 = os2 && os2->size() >= 78;
  float ascent = 0, descent = 0, gap = 0;
  auto typographic = [&] {
    ascent = read_i16(*os2, 68);
    descent = read_i16(*os2, 70);
    gap = read_i16(*os2, 72);
  };
  // Bit 7 of fsSelection asks for the typographic metrics. Without it hhea comes first, and OS/2
  // is used when hhea is missing or has both ascent and descent at 0: the typographic values, or
  // the Windows ones if those are 0 too.
  if (has_os2 && (read_u16(*os2, 62) & 0x80) != 0) {
    typographic();
  } else {
    const auto hhea = face->table(table_tag('h', 'h', 'e', 'a'));
    if (hhea && hhea->size() >= 36) {
      ascent = read_i16(*hhea, 4);
      descent = read_i16(*hhea, 6);
      gap = read_i16(*hhea, 8);
    }
    if (ascent == 0 && descent == 0 && has_os2) {
      if (read_i16(*os2, 68) == 0 && read_i16(*os2, 70) == 0) {
        ascent = read_u16(*os2, 74);
        // The Windows descent is stored as a positive distance, so it is negated to match the
        // other tables.
        descent = -static_cast<float>(read_u16(*os2, 76));
      } else {
        typographic();
      }
    }
  }
  if (units == 0) return {0.0f, 0.0f};
  // The descent is negative below the baseline, so subtracting it adds its depth: with 1000 units,
  // 900, -300 and a gap of 0 give 0.9 and 1.2.
  return {ascent / units, (ascent - descent + gap) / units};
}

// The face of the family whose style is Regular, or else the first face of the family: with Bold
// at 0 and Regular at 3 the answer is 3, and without a Regular it is 0. None when no face carries
// the family.
std::optional<std::uint32_t> choose_face(std::span<const std::uint8_t> bytes, std::string_view family) {
  std::optional<std::uint32_t> remembered;
  for (std::uint32_t index = 0; index < kMaxCollectionFaces; ++index) {
    auto face = FreeTypeFace::open(bytes, index);
    // The first index that does not open marks the end of the collection.
    if (!face) break;
    // Name 16 is the typographic family and 1 the older family name; 17 and 2 are the styles in
    // the same way. A match in either of a pair is enough.
    auto families = face_names(face->get(), 16);
    for (auto& name : face_names(face->get(), 1)) families.push_back(std::move(name));
    const bool matches = std::any_of(families.begin(), families.end(), [&](const std::string& name) {
      return vakro::equals_ignoring_ascii_case(name, family);
    });
    if (!matches) continue;
    auto styles = face_names(face->get(), 17);
    for (auto& name : face_names(face->get(), 2)) styles.push_back(std::move(name));
    if (std::any_of(styles.begin(), styles.end(), [](const std::string& name) {
          return vakro::equals_ignoring_ascii_case(name, "regular");
        })) {
      return index;
    }
    if (!remembered) remembered = index;
  }
  return remembered;
}

// The Windows files come before what fontconfig answers, and the search keeps that order. Each
// candidate carries the family its face must have, since a collection can hold several.
std::vector<CjkCandidate> CjkFontCache::candidates(text::CjkScript script) const {
  std::vector<CjkCandidate> list;
  if (script == text::CjkScript::None) return list;
  const ScriptFacts& facts = script_facts(script);
  if (const auto windows = windows_folder(environment_.environment)) {
    for (const auto& [file, family] : facts.windows_files) {
      list.push_back({*windows / "Fonts" / file, std::string(family)});
    }
  }
  if (environment_.ask_fontconfig && environment_.system_font_files) {
    for (auto& path : environment_.system_font_files(facts.fontconfig_family)) {
      list.push_back({std::move(path), std::string(facts.fontconfig_family)});
    }
  }
  return list;
}

namespace {

// A Chinese or Japanese candidate's face: the family's, chosen by the
// face-choice rule, which must draw, centred on Inter's line.
struct CjkRefusal {
  bool no_face = false;  // the file has no face of the family
  std::string why;
};

std::expected<Face, CjkRefusal> cjk_face(std::span<const std::uint8_t> bytes, const Candidate& candidate,
                                         text::CjkScript script) {
  const auto index = choose_face(bytes, candidate.family);
  if (!index) return std::unexpected(CjkRefusal{true, fmt::format("no {} face in it", candidate.family)});
  const CoverageScript drawn =
      script == text::CjkScript::Japanese ? CoverageScript::Kana : CoverageScript::Han;
  if (auto fault = outline_fault(bytes, *index, script_samples(drawn)))
    return std::unexpected(CjkRefusal{false, std::move(*fault)});
  // The second value is the line height in ems. A candidate of 1.4 against 1.2 for Inter gives a
  // y_offset_factor of (1.4 - 1.2) / 2 = 0.1, and a shorter one gives a negative factor.
  const float inter_height = vertical_metrics(builtin_font_bytes(BuiltinFont::Inter), 0).second;
  const float height = vertical_metrics(bytes, *index).second;
  // Its line box centred on Inter's. The atlas stands a fallback's glyphs
  // on the family's own baseline already, so the two faces' ascents take
  // no part: shifted by them too, ideographs stood above the Latin text's
  // centre line in every button.
  return Face{*index, {.scale = 1.0f, .y_offset_factor = (height - inter_height) / 2.0f}};
}

// The search among the candidates from `from` on, as the first search
// runs, with its records.
std::optional<Found> search_cjk(text::CjkScript script, std::span<const Candidate> candidates,
                                std::size_t from) {
  const ScriptFacts& facts = script_facts(script);
  for (std::size_t i = from; i < candidates.size(); ++i) {
    const Candidate& candidate = candidates[i];
    const std::string shown = candidate.file->path().string();
    // A file another search holds is taken as it was read.
    if (!candidate.file->holds()) {
      // Asked before reading, so that a path that is not there is passed over without a log line
      // and a file above the limit is not loaded.
      const auto facts_of_file = platform::file_facts(candidate.file->path());
      if (!facts_of_file || !facts_of_file->regular) continue;
      if (facts_of_file->size > kMaxFontFileBytes) {
        log::warn(kCjkFontTarget, "{} is too large to load as a font ({} bytes)", shown, facts_of_file->size);
        continue;
      }
    }
    const auto read = candidate.file->read();
    if (!read) {
      log::warn(kCjkFontTarget, "couldn't read {}: {}", shown, read.error().message());
      continue;
    }
    const auto face = cjk_face(*read->data, candidate, script);
    if (!face) {
      // A file without the family is an ordinary miss, logged at debug level; a face that is there
      // but does not draw earns a warning.
      if (face.error().no_face) {
        log::debug(kCjkFontTarget, "no {} face in {}", candidate.family, shown);
      } else {
        log::warn(kCjkFontTarget, "couldn't draw from {}: {}", shown, face.error().why);
      }
      // A refused file is given back before the next is tried. The chosen one is not, as the
      // record goes on to draw from it.
      candidate.file->give_back();
      continue;
    }
    log::info(kCjkFontTarget, "{} text uses {} from {} (face {})", facts.name, candidate.family, shown,
              face->index);
    // `i` counts from the start of the list, not from `from`, as record_of indexes the whole list
    // with it. The digest is that of the bytes just judged.
    return Found{i, *face, read->digest};
  }
  log::warn(kCjkFontTarget, "no {} font found on this system (looked for {})", facts.name, facts.looked_for);
  return std::nullopt;
}

// The judge reduces a CjkRefusal to its text. go_on is search_cjk itself, so a later search
// applies the same checks as the first.
FileFont::Search cjk_search(text::CjkScript script) {
  return {.target = kCjkFontTarget,
          .judge = [script](std::span<const std::uint8_t> bytes,
                            const Candidate& candidate) -> std::expected<Face, std::string> {
            auto face = cjk_face(bytes, candidate, script);
            if (!face) return std::unexpected(std::move(face.error().why));
            return *face;
          },
          .go_on = [script](std::span<const Candidate> candidates,
                            std::size_t from) { return search_cjk(script, candidates, from); },
          .instead = nullptr};
}

}  // namespace

std::optional<FontRecord> CjkFontCache::font_for(const text::Language& language) {
  // Held through the whole search, file reads included, so two threads asking for the same
  // language do not both search; the second waits and finds the entry.
  const std::lock_guard lock(mutex_);
  if (const auto found = fonts_.find(language.code); found != fonts_.end()) {
    // Every file it could be drawn from failed since: as if none was found.
    if (found->second && found->second->source && !found->second->source->available()) return std::nullopt;
    return found->second;
  }
  std::optional<FontRecord> font;
  if (language.cjk_script != text::CjkScript::None) {
    std::vector<Candidate> list;
    for (auto& candidate : candidates(language.cjk_script)) {
      // Keyed by path, so languages that share a script share one FontFile for each path, and a
      // file still held need not be checked or read again.
      std::shared_ptr<FontFile>& file = files_[candidate.path];
      if (!file) file = std::make_shared<FontFile>(candidate.path);
      list.push_back({file, std::move(candidate.family)});
    }
    if (const auto found = search_cjk(language.cjk_script, list, 0)) {
      FontRecord record = record_of(std::move(list), *found, cjk_search(language.cjk_script));
      // Sets the weight axis of a variable font to 400, the regular weight.
      record.variations = {{{'w', 'g', 'h', 't'}, 400.0f}};
      font = std::move(record);
    }
  }
  // A missing font is stored too, as is the empty result for a language without a CJK script, so
  // the next call does not search again.
  fonts_.emplace(std::string(language.code), font);
  return font;
}

std::optional<FontRecord> add_cjk_fallback_font(const text::Language& language) {
  // One cache for the process, made on the first call, so all callers share its files and results.
  static CjkFontCache cache(machine_font_environment());
  return cache.font_for(language);
}

}  // namespace vakro::ui
