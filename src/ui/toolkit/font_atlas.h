#pragma once
// Dear ImGui's atlas built from font definitions: one merged ImGui font per
// family and size holding the characters its texts need, its sources added
// in the family's order so the first one that has a glyph wins. Every
// source after the first takes the family's em (times its tweak's scale),
// not its ascent and descent, so Chinese and Arabic glyphs stand as tall as
// the Latin text around them.
// ImGui 1.86 cannot set variation coordinates; each built-in instance is a
// file of its own.
//
// The atlas borrows the font bytes (ImGui 1.86 copies bytes it does not own,
// once per size), reading a font from disk again when its bytes were given
// back, and drops its inputs after the build. Builds run on the
// atlas thread; the window thread swaps a finished atlas in between passes.
// ImGui counts every allocation in the current context's statistics
// without a lock, so the atlas thread's count races with the window
// thread's; nothing here reads that count.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/font_definitions.h"

namespace vakro::ui {

// The code points an atlas holds: every font printable ASCII and the
// characters the window's first texts write, and each font the characters
// that texts drawn in it lacked since. Nothing else: a script no text of the interface writes
// (Arabic in an English interface, Greek, a symbol) costs nothing until a
// text needs it, and then only in the font that text is drawn in.
struct GlyphNeeds {
  std::vector<char32_t> shared;                     // sorted, each once
  std::map<FontId, std::vector<char32_t>> by_font;  // sorted, each once
  bool operator==(const GlyphNeeds&) const = default;
  // Whether `font` holds `c`.
  [[nodiscard]] bool holds(const FontId& font, char32_t c) const;
  // Adds `c` to what every font holds, or to what `font` holds; true when
  // it was not there and there was room.
  bool add_shared(char32_t c);
  bool add(const FontId& font, char32_t c);
  // Whether every character of `other`, font by font, is here too.
  [[nodiscard]] bool covers(const GlyphNeeds& other) const;
};

// At most this many characters are asked of every font, and at most this
// many more of one font; more are drawn with the fallback glyph.
inline constexpr std::size_t kMaxNeededCharacters = 4096;

// Everything one atlas is built from. The definitions keep the built-in
// fonts' bytes alive while the atlas thread reads them, and the sources
// of the fonts read from disk.
struct AtlasRequest {
  FontDefinitions definitions;
  std::set<FontId> fonts;
  GlyphNeeds glyphs;
  float pixels_per_point = 1.0f;
  bool operator==(const AtlasRequest&) const = default;
};

// One built atlas and its fonts by id. Built on any thread; used only on
// the window thread once it is handed over.
class FontAtlas {
 public:
  FontAtlas();
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // A family without a usable source gets ImGui's built-in font; a font
  // whose file no longer serves, and none after it, is left out. When
  // ImGui cannot build the atlas, ImGui's own font stands in for every
  // family and ok() is false. The pixels are left as 8-bit alpha (the
  // glyphs' coverage, white ink) for the upload.
  [[nodiscard]] static std::unique_ptr<FontAtlas> build(AtlasRequest request);
  // An atlas that draws nothing but shapes: one font of a space, for a
  // pass that has no atlas of its own yet and waits for none.
  [[nodiscard]] static std::unique_ptr<FontAtlas> placeholder();

  // How far above and below the baseline a font's Arabic letters and marks
  // reach, in its pixels; none for a font without an Arabic source. The
  // deepest (yeh) reach below the family's own descent.
  struct Extent {
    float ascent = 0;
    float descent = 0;
  };
  [[nodiscard]] std::optional<Extent> arabic_line(const ImFont* font) const;

  // The font built for exactly this family and size.
  ImFont* find(const FontId& id) const;
  // The same family's nearest size, else any font (the placeholder's
  // space); null before a build.
  ImFont* nearest(const FontId& id) const;
  const std::set<FontId>& built() const { return built_; }
  const AtlasRequest& request() const { return request_; }
  bool ok() const { return ok_; }
  ImFontAtlas& imgui() { return atlas_; }
  const ImFontAtlas& imgui() const { return atlas_; }

 private:
  void detach_borrowed_bytes();

  AtlasRequest request_;
  ImFontAtlas atlas_;
  std::vector<std::vector<ImWchar>> ranges_;  // read by Build()
  std::vector<const void*> borrowed_;
  std::map<FontId, ImFont*> fonts_;
  std::map<const ImFont*, Extent> arabic_lines_;
  std::set<FontId> built_;
  ImFont* fallback_ = nullptr;  // the placeholder's one font
  bool ok_ = false;
};

// The atlas thread: builds the newest request it was given, one at a time;
// a request that was not started yet is replaced by a newer one. The
// thread starts with the first request. `on_built` runs on the atlas
// thread after each build.
class AtlasBuilder {
 public:
  explicit AtlasBuilder(std::function<void()> on_built = {});
  ~AtlasBuilder();
  AtlasBuilder(const AtlasBuilder&) = delete;
  AtlasBuilder& operator=(const AtlasBuilder&) = delete;

  void submit(AtlasRequest request);
  // The newest finished atlas, handed over once; null when none is waiting.
  [[nodiscard]] std::unique_ptr<FontAtlas> take();
  // Waits until every request was built, then as take().
  [[nodiscard]] std::unique_ptr<FontAtlas> wait();
  // A request queued or being built, or an atlas not taken yet.
  [[nodiscard]] bool pending() const;
  // Builds finished since the start.
  [[nodiscard]] std::uint64_t builds() const;
  // Tests only: while held, no queued build starts.
  void hold(bool held);

 private:
  void run(std::stop_token stop);

  std::function<void()> on_built_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<AtlasRequest> queued_;
  bool building_ = false;
  bool held_ = false;
  int waiters_ = 0;
  std::unique_ptr<FontAtlas> finished_;
  std::uint64_t builds_ = 0;
  std::jthread thread_;  // last: stopped and joined first
};

// The ranges the family's own fonts and the toolkit's defaults draw:
// Latin, Cyrillic, punctuation, the euro sign and the arrows. The Chinese
// and Japanese fallback is not asked for these.
[[nodiscard]] bool in_general_ranges(char32_t c);
// The Arabic letters and the presentation forms the shaping produces: only
// the Arabic fallback is asked for these.
[[nodiscard]] bool in_arabic_ranges(char32_t c);

}  // namespace vakro::ui
