#include "ui/widgets/text_block.h"

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/unicode.h"
#include "text/bidi/arabic_shaping.h"
#include "text/bidi/bidi.h"

namespace vakro::ui {
namespace {

bool same_format(const TextFormat& a, const TextFormat& b) {
  return a.font == b.font && a.letter_spacing == b.letter_spacing && a.wrap_width == b.wrap_width &&
         a.max_width == b.max_width && a.single_row == b.single_row && a.line_gap == b.line_gap;
}

std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

std::size_t hash_key(std::string_view text, const TextFormat& f, bool rtl) {
  std::size_t h = mix(std::hash<std::string_view>{}(text), rtl ? 1 : 0);
  h = mix(h, std::bit_cast<std::uint32_t>(f.font.size));
  h = mix(h, static_cast<std::size_t>(f.font.family.kind));
  h = mix(h, std::hash<std::string_view>{}(f.font.family.name));
  h = mix(h, std::bit_cast<std::uint32_t>(f.letter_spacing));
  h = mix(h, std::bit_cast<std::uint32_t>(f.wrap_width.value_or(-1.0f)));
  h = mix(h, std::bit_cast<std::uint32_t>(f.max_width));
  return mix(h, f.single_row ? 1 : 0);
}

}  // namespace

// What the store holds; named rather than file-local, as the store is.
namespace text_block_store {

// The same text reads right to left in one interface language and left to
// right in another: the paragraph's direction is part of the key.
struct BlockKey {
  std::string text;
  TextFormat format;
  bool rtl = false;
};

// Looked up without copying the text.
struct BlockKeyView {
  std::string_view text;
  const TextFormat* format;
  bool rtl = false;
};

struct BlockKeyHash {
  using is_transparent = void;
  std::size_t operator()(const BlockKey& key) const { return hash_key(key.text, key.format, key.rtl); }
  std::size_t operator()(const BlockKeyView& key) const { return hash_key(key.text, *key.format, key.rtl); }
};

struct BlockKeyEqual {
  using is_transparent = void;
  bool operator()(const BlockKey& a, const BlockKey& b) const {
    return a.rtl == b.rtl && a.text == b.text && same_format(a.format, b.format);
  }
  bool operator()(const BlockKeyView& a, const BlockKey& b) const {
    return a.rtl == b.rtl && a.text == b.text && same_format(*a.format, b.format);
  }
  bool operator()(const BlockKey& a, const BlockKeyView& b) const { return (*this)(b, a); }
};

// What the glyphs' places and texture coordinates rest on. The atlas is
// only rebuilt between passes; any rebuild that can move a glyph changes
// one of these counts or sizes.
struct AtlasPrint {
  float pixels_per_point = 0;
  int fonts = 0;
  int sources = 0;
  int glyphs = 0;
  int width = 0;
  int height = 0;
  bool operator==(const AtlasPrint&) const = default;
};

struct Cached {
  SharedTextBlock block;
  int used = 0;  // the pass that last asked for it
};

}  // namespace text_block_store

struct SharedTextBlocks::Store {
  int pass = -1;
  text_block_store::AtlasPrint atlas;
  std::unordered_map<text_block_store::BlockKey, text_block_store::Cached, text_block_store::BlockKeyHash,
                     text_block_store::BlockKeyEqual>
      blocks;
};

namespace {

text_block_store::AtlasPrint atlas_print(GuiContext& context) {
  const ImFontAtlas& atlas = context.imgui_atlas();
  text_block_store::AtlasPrint print{context.pixels_per_point(),
                                     atlas.Fonts.Size,
                                     atlas.ConfigData.Size,
                                     0,
                                     atlas.TexWidth,
                                     atlas.TexHeight};
  for (const ImFont* font : atlas.Fonts) print.glyphs += font->Glyphs.Size;
  return print;
}

SharedTextBlocks::Store& store_for_this_pass(GuiContext& context) {
  static const Id kStoreId = Id::from("vakro-text-blocks");
  auto& held = context.memory<std::shared_ptr<SharedTextBlocks::Store>>(kStoreId);
  if (!held) held = std::make_shared<SharedTextBlocks::Store>();
  SharedTextBlocks::Store* cache = held.get();
  ImGui::SetCurrentContext(context.imgui());
  const int pass = ImGui::GetFrameCount();
  if (cache->pass != pass) {
    const text_block_store::AtlasPrint print = atlas_print(context);
    if (print != cache->atlas) {
      cache->blocks.clear();
      cache->atlas = print;
    }
    // Blocks nobody asked for in the pass before go.
    std::erase_if(cache->blocks, [pass](const auto& entry) { return entry.second.used < pass - 1; });
    cache->pass = pass;
  }
  return *cache;
}

bool ascii_only(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool reads_right_to_left(std::string_view text, bool interface_rtl) {
  if (ascii_only(text)) return false;
  if (interface_rtl) return true;
  for (std::size_t at = 0; at < text.size();) {
    const text::BidiClass cls = text::bidi_class(unicode::next_code_point(text, at));
    if (cls != text::BidiClass::Neutral) return cls == text::BidiClass::Rtl;
  }
  return false;
}

namespace {

TextBlock shaped(GuiContext& context, std::string_view text, const TextFormat& format, bool rtl) {
  if (ascii_only(text)) return layout_text(context, text, format);
  // Decoded here, so an ill-formed byte is one U+FFFD and never takes a
  // character after it along.
  const std::u32string characters = unicode::decode_utf8(text);
  const bool right_to_left_run = std::any_of(characters.begin(), characters.end(), [](char32_t c) {
    return text::bidi_class(c) == text::BidiClass::Rtl;
  });
  if (!right_to_left_run) {
    // Nothing to reorder; only the invisible format characters go.
    return layout_text(context, unicode::encode_utf8(text::arabic_display_form(characters)), format);
  }
  const RowOrder order{[rtl](std::u32string_view row) { return text::bidi_display_form(row, rtl); }, rtl};
  return layout_text(context, unicode::encode_utf8(characters), format, &order);
}

}  // namespace

TextBlock layout_shaped_text(GuiContext& context, std::string_view text, const TextFormat& format) {
  return shaped(context, text, format, reads_right_to_left(text, context.interface_rtl()));
}

SharedTextBlocks::SharedTextBlocks(GuiContext& context)
    : context_(context), store_(store_for_this_pass(context)) {}

SharedTextBlock SharedTextBlocks::get(std::string_view text, const TextFormat& format) {
  const bool rtl = reads_right_to_left(text, context_.interface_rtl());
  const auto found = store_.blocks.find(text_block_store::BlockKeyView{text, &format, rtl});
  if (found != store_.blocks.end()) {
    found->second.used = store_.pass;
    return found->second.block;
  }
  auto block = std::make_shared<const TextBlock>(shaped(context_, text, format, rtl));
  // One waiting for its glyphs is laid out again, on the atlas that brings them.
  if (!block->glyphs_coming)
    store_.blocks.emplace(text_block_store::BlockKey{std::string(text), format, rtl},
                          text_block_store::Cached{block, store_.pass});
  return block;
}

SharedTextBlock layout_text_block(GuiContext& context, std::string_view text, float size,
                                  const FontFamily& family, float letter_spacing) {
  return SharedTextBlocks(context).get(text, TextFormat::of({size, family}, letter_spacing));
}

}  // namespace vakro::ui
