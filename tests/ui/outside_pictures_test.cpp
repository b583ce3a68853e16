// Pictures from channels and repositories decode in a process of their own
// within limits no bytes can move, and one that runs long or breaks its
// limits holds up no other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "pictures/sample_pictures.h"
#include "support/photograph.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/image_cache.h"
#include "ui/toolkit/outside_picture.h"
#include "ui/toolkit/picture_reply.h"
#include "ui/toolkit/prebuilt_pictures.h"

namespace vakro::ui {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::uint8_t> text_bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::string svg_with(std::string_view head, std::string_view body) {
  return fmt::format(R"({}<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">{}</svg>)", head,
                     body);
}

std::string repeated(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// ---- the text an SVG may hold ----

struct TextCase {
  const char* name;
  std::string svg;
  bool refused;
};

TEST(OutsidePictureDecoding, AnSvgHoldingTooMuchTextIsRefusedBeforeItIsLaidOut) {
  // 1,200 characters at most; each entity below stands for ten "a"s.
  const std::string tens =
      R"(<!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)";
  const std::vector<TextCase> cases{
      {"ShortText", svg_with("", "<text>PDF <tspan>Pro</tspan></text>"), false},
      {"JustWithin", svg_with("", "<text>" + repeated("x", 1200) + "</text>"), false},
      {"OneMore", svg_with("", "<text>" + repeated("x", 1201) + "</text>"), true},
      {"SpreadOverSpans",
       svg_with("", repeated("<text><tspan>" + repeated("y", 100) + "</tspan></text>", 13)), true},
      {"InCData", svg_with("", "<text><![CDATA[" + repeated("<", 1300) + "]]></text>"), true},
      {"CharactersNotBytes", svg_with("", "<text>" + repeated("ف", 1000) + "</text>"), false},
      {"ThroughEntities", svg_with(tens, "<text>" + repeated("&b;", 13) + "</text>"), true},
      {"FewEntities", svg_with(tens, "<text>&b;&a;</text>"), false},
      // librsvg draws none of these as text.
      {"OutsideText",
       svg_with("", "<desc>" + repeated("d", 5000) + "</desc><style>/*" + repeated("s", 5000) +
                        "*/</style><title>" + repeated("t", 5000) + "</title>"),
       false},
      {"HostileIcon", pictures::long_text_svg(), true},
  };
  ImageLimits limits;
  limits.max_svg_text = 1200;
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // What is let through goes on to librsvg, which the child's limits
    // hold; only the count is checked here.
    const auto length = svg_text_length(bytes_of(c.svg), 1200);
    ASSERT_TRUE(length.has_value()) << length.error();
    EXPECT_EQ(*length > 1200, c.refused);
    if (!c.refused) continue;
    // librsvg reads an svgz as the SVG inside: so is it counted.
    for (const std::vector<std::uint8_t>& form : {text_bytes(c.svg), pictures::gzipped(c.svg)}) {
      const auto decoded = decode_outside_picture(form, PictureKind::Svg, limits, Vec2{16, 16});
      ASSERT_FALSE(decoded.has_value()) << (form.front() == '<' ? "plain" : "compressed");
      EXPECT_EQ(decoded.error(), "the SVG picture holds more than 1200 characters of text");
    }
  }
  // A PNG is not read as a document.
  const std::string png_like = "\x89PNG<text>" + repeated("x", 2000) + "</text>";
  limits.max_svg_text = 10;
  EXPECT_NE(decode_outside_picture(bytes_of(png_like), PictureKind::Raster, limits, std::nullopt).error(),
            "the SVG picture holds more than 10 characters of text");
}

TEST(OutsidePictureDecoding, TextIsCountedThroughEntitiesWithoutLoadingAny) {
  // Each level ten times the one below: a count that followed every
  // reference to its end would take a billion steps. libxml2 takes this
  // many for a loop and reads no document (librsvg refuses it the same way).
  std::string head = R"(<!DOCTYPE svg [<!ENTITY l0 "lol">)";
  for (int level = 1; level <= 9; ++level) {
    head += fmt::format(R"(<!ENTITY l{} "{}">)", level, repeated(fmt::format("&l{};", level - 1), 10));
  }
  head += R"(<!ENTITY outside SYSTEM "/dev/zero">]>)";
  EXPECT_FALSE(svg_text_length(bytes_of(svg_with(head, "<text>&l9;</text>")), 5000).has_value());
  // Nested deep, but within what libxml2 reads: counted to the end.
  const std::string head3 =
      R"(<!DOCTYPE svg [<!ENTITY a "ab"><!ENTITY b "&a;&a;&a;"><!ENTITY c "&b;&b;&b;">]>)";
  EXPECT_EQ(svg_text_length(bytes_of(svg_with(head3, "<text>&c;&c;x</text>")), 5000), 37u);
  // An entity from outside the bytes is never read: it counts as one.
  EXPECT_EQ(svg_text_length(bytes_of(svg_with(head, "<text>&outside;</text>")), 5000), 1u);
}

// ---- text drawn again through references ----

constexpr std::string_view kXlink = R"(xmlns:xlink="http://www.w3.org/1999/xlink")";

// A text of a hundred characters, with an id.
std::string hundred(std::string_view id = "t") {
  return fmt::format(R"(<text id="{}">{}</text>)", id, repeated("vakro ", 17).substr(0, 100));
}

// What a pattern, mask, clip path or filter of that text is drawn over.
std::string shapes(int count, std::string_view attributes) {
  return repeated(fmt::format(R"(<rect width="8" height="8" {}/>)", attributes), count);
}

std::string uses(int count, std::string_view of = "t") {
  return repeated(fmt::format(R"(<use href="#{}"/>)", of), count);
}

TEST(OutsidePictureDecoding, TextCountsAsOftenAsReferencesDrawIt) {
  // 1,200 characters at most. Each refused case holds its hundred
  // characters once or twice, and draws them more than twelve times.
  const std::string text = "<defs>" + hundred() + "</defs>";
  const std::string pattern =
      R"(<defs><pattern id="p" width="8" height="8">)" + hundred() + "</pattern></defs>";
  std::string vertices = "M0 0";
  for (int i = 1; i < 14; ++i) vertices += fmt::format(" L{} {}", i, i % 2);
  const std::vector<TextCase> cases{
      // In place, then once for each <use>.
      {"UsedElevenTimes", svg_with("", text + uses(11)), false},
      {"UsedTwelveTimes", svg_with("", text + uses(12)), true},
      {"UsedByUsesOfAGroupOfUses",
       svg_with("", text + R"(<defs><g id="g">)" + uses(4) + "</g></defs>" + uses(4, "g")), true},
      {"AnIdTwoElementsHold", svg_with("", text + R"(<defs><g id="t"/></defs>)" + uses(12)), true},
      {"ASymbolByXlinkHref",
       svg_with("", fmt::format(R"(<defs><symbol id="s">{}</symbol></defs>)", hundred()) +
                        repeated(fmt::format(R"(<use {} xlink:href="#s"/>)", kXlink), 12)),
       true},
      {"ItsCharactersByTref",
       svg_with("", text + "<text>" + repeated(fmt::format(R"(<tref {} xlink:href="#t"/>)", kXlink), 12) +
                        "</text>"),
       true},
      {"UsesInsideAnEntity",
       svg_with(R"(<!DOCTYPE svg [<!ENTITY u "<use href='#t'/><use href='#t'/><use href='#t'/>">]>)",
                text + repeated("&u;", 4)),
       true},
      {"AnEntitysTextOutsideText",
       svg_with(fmt::format("<!DOCTYPE svg [<!ENTITY x '{}'>]>", hundred()),
                "<g>" + repeated("&x;", 13) + "</g>"),
       true},
      {"UsesTheDocumentTypeGives",
       svg_with(R"(<!DOCTYPE svg [<!ATTLIST use href CDATA "#t">]>)", text + repeated("<use/>", 12)), true},
      // A pattern once for each shape and span it paints, whatever its tiles.
      {"APatternOf256Tiles",
       svg_with("", R"(<defs><pattern id="p" width="4" height="4" patternUnits="userSpaceOnUse">)" +
                        hundred() +
                        R"svg(</pattern></defs><rect width="64" height="64" fill="url(#p)"/>)svg"),
       false},
      {"APatternFillingTwelveShapes", svg_with("", pattern + shapes(12, R"svg(fill="url(#p)")svg")), true},
      {"APatternInAStyle", svg_with("", pattern + shapes(12, R"svg(style="stroke: url( '#p' )")svg")), true},
      {"APatternNamedWithEscapes", svg_with("", pattern + shapes(12, R"svg(style="f\69ll:url(\23 p)")svg")),
       true},
      {"APatternForFillAndStroke",
       svg_with("", pattern + shapes(6, R"svg(fill="url(#p)" stroke="url(#p)")svg")), true},
      {"APatternPassedDownAGroup",
       svg_with("", pattern + R"svg(<g fill="url(#p)">)svg" + shapes(12, "") + "</g>"), true},
      {"APatternPassedDownAUse",
       svg_with("", pattern + R"(<defs><g id="g">)" + shapes(12, "") +
                        R"svg(</g></defs><use href="#g" fill="url(#p)"/>)svg"),
       true},
      {"APatternOverSpans",
       svg_with("",
                pattern + R"svg(<text fill="url(#p)">)svg" + repeated("<tspan>a</tspan>", 12) + "</text>"),
       true},
      {"APatternTakingAnothersContent",
       svg_with("", pattern + R"(<defs><pattern id="q" href="#p"/></defs>)" +
                        shapes(12, R"svg(fill="url(#q)")svg")),
       true},
      {"APatternTheDocumentTypeGives",
       svg_with(R"svg(<!DOCTYPE svg [<!ATTLIST rect fill CDATA "url(#p)">]>)svg", pattern + shapes(12, "")),
       true},
      // Masks, clip paths and filters likewise; markers at each vertex.
      {"AMaskOnTwelveShapes",
       svg_with("", R"(<defs><mask id="m">)" + hundred() + "</mask></defs>" +
                        shapes(12, R"svg(mask="url(#m)")svg")),
       true},
      {"AClipPathTakenFromTheGroup",
       svg_with("", R"(<defs><clipPath id="c">)" + hundred() +
                        R"svg(</clipPath></defs><g clip-path="url(#c)">)svg" +
                        shapes(12, R"(clip-path="inherit")") + "</g>"),
       true},
      {"AFilterDrawingTheText",
       svg_with("", text + R"(<defs><filter id="f"><feImage href="#t"/></filter></defs>)" +
                        shapes(12, R"svg(filter="url(#f)")svg")),
       true},
      {"AMarkerAtEachVertex",
       svg_with("", R"(<defs><marker id="m">)" + hundred() + R"(</marker></defs><path d=")" + vertices +
                        R"svg(" stroke="black" marker-mid="url(#m)"/>)svg"),
       true},
      // Neither draws it: a link, and an element of another document.
      {"Links", svg_with("", text + repeated(R"(<a href="#t"><rect width="4" height="4"/></a>)", 13)), false},
      {"AnotherDocumentsElement", svg_with("", text + repeated(R"(<use href="other.svg#t"/>)", 13)), false},
      {"AWordThroughOneUse",
       svg_with(
           "",
           R"(<defs><text id="w" y="40">Vakro</text></defs><rect width="64" height="64"/><use href="#w"/>)"),
       false},
  };
  ImageLimits limits;
  limits.max_svg_text = 1200;
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto length = svg_text_length(bytes_of(c.svg), 1200);
    ASSERT_TRUE(length.has_value()) << length.error();
    EXPECT_EQ(*length > 1200, c.refused) << *length;
    if (!c.refused) continue;
    const auto decoded = decode_outside_picture(bytes_of(c.svg), PictureKind::Svg, limits, Vec2{16, 16});
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), "the SVG picture holds more than 1200 characters of text");
  }
  // Counted as drawn: in place, in its group in place, and three times in
  // each of the group's three uses.
  const std::string nested =
      R"(<defs><text id="t">ab</text><g id="g">)" + uses(3) + "</g></defs>" + uses(3, "g");
  EXPECT_EQ(svg_text_length(bytes_of(svg_with("", nested)), 1200), 2u * (1 + 3 + 9));
}

struct UnboundedCase {
  const char* name;
  std::string svg;
  std::string_view error;
};

// Where how often librsvg would draw a text has no bound that is cheap to
// keep, a picture that draws text so is refused before librsvg, with why.
TEST(OutsidePictureDecoding, TextDrawnWithoutACheapBoundIsRefusedWithItsReason) {
  const std::string pattern =
      R"(<defs><pattern id="p" width="8" height="8"><text>abc</text></pattern></defs>)";
  const std::string expanded = repeated("b", 300'000);
  const std::vector<UnboundedCase> cases{
      {"UsesThatLeadBackToThemselves",
       svg_with("", R"(<g id="a"><text>abc</text><use href="#b"/></g><g id="b"><use href="#a"/></g>)"),
       "it draws text through references that lead back to themselves"},
      {"APatternPaintingItsOwnText",
       svg_with(
           "", R"svg(<defs><pattern id="p" width="8" height="8"><text fill="url(#p)">abc</text></pattern>)svg"
               R"svg(</defs><rect width="8" height="8" fill="url(#p)"/>)svg"),
       "it draws text through references that lead back to themselves"},
      {"AStyleSheetPaintingWithText",
       svg_with("", "<style>rect { fill: url(#p) }</style>" + pattern + R"(<rect width="8" height="8"/>)"),
       "it paints with text through a style sheet"},
      {"AStyleSheetWithEscapes",
       svg_with("",
                R"(<style>rect { fill: \75rl(\23p) }</style>)" + pattern + R"(<rect width="8" height="8"/>)"),
       "it paints with text through a style sheet"},
      {"AStyleSheetImported",
       svg_with("",
                R"svg(<style>@import url("data:text/css,rect%7Bfill:url(%23p)%7D");</style>)svg" + pattern),
       "it paints with text through a style sheet"},
      {"AStyleSheetInAProcessingInstruction",
       R"svg(<?xml-stylesheet type="text/css" href="data:text/css,rect%7Bfill:url(%23p)%7D"?>)svg" +
           svg_with("", pattern),
       "it paints with text through a style sheet"},
      {"AMarkerPaintingWithWhatItMarks",
       svg_with("", pattern +
                        R"(<defs><marker id="m"><rect width="2" height="2" fill="context-stroke"/></marker>)"
                        R"svg(</defs><path d="M0 0 L8 8 L16 0" stroke="url(#p)" marker-mid="url(#m)"/>)svg"),
       "it paints with context-fill or context-stroke and has a pattern holding text"},
      {"AnAttributePastAMebibyteOnceExpanded",
       svg_with(fmt::format(R"(<!DOCTYPE svg [<!ENTITY b "{}">]>)", expanded),
                R"(<rect class="&b;&b;&b;&b;"/>)"),
       "an attribute or style sheet in it is longer than 1048576 bytes once its entities are expanded"},
  };
  for (const UnboundedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_outside_picture(bytes_of(c.svg), PictureKind::Svg, {}, Vec2{16, 16});
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), fmt::format("the SVG picture cannot be read: {}", c.error));
  }
  // What holds no text is let through, loops and style sheets alike, and
  // so is a style sheet librsvg would not load.
  const std::vector<std::string> counted{
      svg_with("", R"(<g id="a"><rect width="8" height="8"/><use href="#a"/></g><text>abc</text>)"),
      svg_with("", R"svg(<style>.a { fill: url(#g) }</style><linearGradient id="g"/><rect class="a"/>)svg"
                   R"(<text id="t">abc</text>)"),
      svg_with("", R"svg(<style>@import url(theme.css);</style><text id="t">abc</text>)svg"),
      svg_with("", R"(<path d="M0 0 L8 8" fill="context-stroke"/><text>abc</text>)"),
  };
  for (const std::string& svg : counted) EXPECT_EQ(svg_text_length(bytes_of(svg), 1200), 3u) << svg;
}

struct UnreadSvg {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::string_view error;  // the start of the refusal
};

std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::uint8_t> cut_short(std::vector<std::uint8_t> bytes) {
  bytes.resize(bytes.size() - 12);
  return bytes;
}

// What the count cannot read is no SVG without text: it is refused, as
// librsvg, which reads it with libxml2 too, would refuse it.
TEST(OutsidePictureDecoding, AnSvgTheCountCannotReadIsRefusedBeforeLibrsvg) {
  const std::string icon = svg_with("", R"(<rect width="64" height="64" fill="#3366ff"/>)");
  const std::string loop = R"(<!DOCTYPE svg [<!ENTITY a "&b;"><!ENTITY b "&a;">]>)";
  std::vector<std::uint8_t> damaged = pictures::gzipped(icon + "<!-- " + repeated("d", 400) + " -->");
  damaged[damaged.size() / 2] ^= 0x55;
  ImageLimits limits;
  limits.max_bytes = 4096;
  const std::vector<UnreadSvg> cases{
      {"NotXml", text_bytes("<svg <text>" + repeated("x", 3000)), "the SVG picture cannot be read: "},
      {"UnclosedText", text_bytes(svg_with("", "<text>" + repeated("x", 3000))),
       "the SVG picture cannot be read: "},
      {"EntityLoop", text_bytes(svg_with(loop, "<text>&a;</text>")), "the SVG picture cannot be read: "},
      // librsvg decompresses once: what is left is no document.
      {"CompressedTwice", pictures::gzipped(text_of(pictures::gzipped(icon))),
       "the SVG picture cannot be read: "},
      {"CompressedCutShort", cut_short(pictures::gzipped(icon)), "the compressed SVG picture is cut short"},
      {"CompressedDamaged", damaged, "the compressed SVG picture is damaged: "},
      {"LargerThanTheByteCapOnceDecompressed",
       pictures::gzipped(svg_with("", "<!-- " + repeated("z", 5000) + " -->")),
       "the SVG picture is larger than 4096 bytes once decompressed"},
      // librsvg lays these out as documents of their own, uncounted.
      {"IncludesADocument",
       text_bytes(svg_with("", R"(<text><xi:include xmlns:xi="http://www.w3.org/2001/XInclude" )"
                               R"(href="data:text/plain,words" parse="text"/></text>)")),
       "the SVG picture cannot be read: it includes another document"},
      {"HoldsAnSvgInADataAddress",
       text_bytes(svg_with("", R"(<image width="8" height="8" href="data:image/svg+xml;utf8,%3Csvg%3E"/>)")),
       "the SVG picture cannot be read: it holds a picture of type \"image/svg+xml\""},
      {"HoldsOneUnderAnotherNameAndCase",
       text_bytes(svg_with("", R"(<filter id="f"><feImage xmlns:xlink="http://www.w3.org/1999/xlink" )"
                               R"(xlink:href=" DATA:Image/SVG+XML;base64,PHN2Zz4="/></filter>)")),
       "the SVG picture cannot be read: it holds a picture of type \"image/svg+xml\""},
      {"HoldsOneOfNoType",
       text_bytes(svg_with("", R"(<image width="8" height="8" href="data:,%3Csvg%3E"/>)")),
       "the SVG picture cannot be read: it holds a picture of type \"\""},
      {"HoldsOneThroughAnEntity",
       text_bytes(svg_with(R"(<!DOCTYPE svg [<!ENTITY d "data:image/svg+xml;base64,PHN2Zz4=">]>)",
                           R"(<image width="8" height="8" href=" &d;"/>)")),
       "the SVG picture cannot be read: it holds a picture of type \"image/svg+xml\""},
      {"HoldsOneTheDocumentTypeGives",
       text_bytes(
           svg_with(R"(<!DOCTYPE svg [<!ATTLIST image href CDATA "data:image/svg+xml;utf8,%3Csvg%3E">]>)",
                    R"(<image width="8" height="8"/>)")),
       "the SVG picture cannot be read: it holds a picture of type \"image/svg+xml\""},
  };
  for (const UnreadSvg& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_outside_picture(c.bytes, PictureKind::Svg, limits, Vec2{16, 16});
    ASSERT_FALSE(decoded.has_value());
    EXPECT_THAT(decoded.error(), ::testing::StartsWith(c.error));
    EXPECT_FALSE(decoded.error().ends_with('\n')) << decoded.error();
  }
  // Compressed, within the caps, it draws as the plain one does.
  const auto plain = decode_outside_picture(text_bytes(icon), PictureKind::Svg, limits, Vec2{16, 16});
  const auto compressed =
      decode_outside_picture(pictures::gzipped(icon), PictureKind::Svg, limits, Vec2{16, 16});
  ASSERT_TRUE(plain.has_value()) << plain.error();
  ASSERT_TRUE(compressed.has_value()) << compressed.error();
  EXPECT_EQ(compressed->rgba, plain->rgba);
  // A raster picture in a data address holds no text: it is drawn.
  const auto with_raster = decode_outside_picture(
      text_bytes(svg_with(
          "",
          R"(<image width="64" height="64" href="data:image/png;base64,)"
          R"(iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="/>)")),
      PictureKind::Svg, limits, Vec2{16, 16});
  EXPECT_TRUE(with_raster.has_value()) << with_raster.error();
  EXPECT_EQ(decode_outside_picture({}, PictureKind::Svg, limits, std::nullopt).error(), "the image is empty");
}

// ---- the decoder's answer ----

std::vector<std::uint8_t> answer_of(const std::expected<DecodedImage, std::string>& result) {
  std::vector<std::uint8_t> answer = picture_reply_head(result);
  if (result) answer.insert(answer.end(), result->rgba.begin(), result->rgba.end());
  return answer;
}

TEST(PictureReply, AnAnswerReadsBackWholeAtAnyPace) {
  const DecodedImage picture{3, 2, std::vector<std::uint8_t>(24, 7)};
  for (const auto& result :
       {std::expected<DecodedImage, std::string>(picture),
        std::expected<DecodedImage, std::string>(std::unexpected("the image is empty"))}) {
    const std::vector<std::uint8_t> answer = answer_of(result);
    for (const std::size_t step : {std::size_t(1), std::size_t(5), answer.size()}) {
      SCOPED_TRACE(step);
      PictureReplyReader reader({4, 4, 16});
      for (std::size_t at = 0; at < answer.size(); at += step) {
        ASSERT_TRUE(reader.feed(std::span(answer).subspan(at, std::min(step, answer.size() - at))));
      }
      EXPECT_EQ(reader.state(), PictureReplyReader::State::Whole);
      const auto read = reader.finish();
      ASSERT_EQ(read.has_value(), result.has_value());
      if (read) {
        EXPECT_EQ(read->width, 3);
        EXPECT_EQ(read->rgba, picture.rgba);
      } else {
        EXPECT_EQ(read.error(), "the image is empty");
      }
    }
  }
  // A long error's text is cut, and the cut answer still reads.
  PictureReplyReader reader({4, 4, 16});
  EXPECT_TRUE(reader.feed(answer_of(std::unexpected(std::string(5000, 'e')))));
  EXPECT_EQ(reader.finish().error().size(), kMaxReplyError);
}

struct BrokenAnswer {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::string_view error;
  PictureReplyReader::State state;
};

std::vector<std::uint8_t> picture_head(std::uint32_t width, std::uint32_t height) {
  return picture_reply_head(DecodedImage{static_cast<int>(width), static_cast<int>(height), {}});
}

std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PictureReply, WhatIsNoAnswerIsRefusedWithoutHoldingMore) {
  using State = PictureReplyReader::State;
  std::vector<std::uint8_t> long_error = picture_reply_head(std::unexpected(std::string("x")));
  long_error[5] = 0xFF;  // a length of 255 + ...
  long_error[6] = 0xFF;
  const std::vector<BrokenAnswer> cases{
      {"Empty", {}, "ended early", State::Reading},
      {"OtherMagic", {'P', 'N', 'G', '!', 0}, "is not one", State::Broken},
      {"UnknownForm", {'V', 'K', 'P', 'R', 7}, "is not one", State::Broken},
      {"WiderThanAsked", picture_head(5, 1), "a picture of 5 × 1 pixels", State::Broken},
      {"TallerThanAsked", picture_head(1, 5), "a picture of 1 × 5 pixels", State::Broken},
      {"NoWidth", picture_head(0, 3), "a picture of 0 × 3 pixels", State::Broken},
      {"PixelsCutShort", joined(picture_head(2, 2), std::vector<std::uint8_t>(15)), "ended early",
       State::Reading},
      {"PastItsEnd", joined(picture_head(1, 1), std::vector<std::uint8_t>(5)), "wrote past its answer",
       State::Broken},
      {"ErrorTooLong", long_error, "is not one", State::Broken},
  };
  for (const BrokenAnswer& c : cases) {
    SCOPED_TRACE(c.name);
    PictureReplyReader reader({4, 4, 16});
    EXPECT_EQ(reader.feed(c.bytes), c.state != State::Broken);
    EXPECT_EQ(reader.state(), c.state);
    const auto read = reader.finish();
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
  }
  // The pixel count is bounded on its own.
  PictureReplyReader few({4, 4, 8});
  EXPECT_FALSE(few.feed(picture_head(3, 3)));
}

// ---- through the image cache ----

std::vector<std::uint8_t> small_png(std::uint8_t shade) {
  const std::vector<std::uint8_t> rgba(8 * 8 * 4, shade);
  std::vector<std::uint8_t> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                      static_cast<std::uint8_t*>(data) + size);
      },
      &out, 8, 8, 4, rgba.data(), 8 * 4);
  return out;
}

const std::string kIcon = svg_with("", R"(<rect width="64" height="64" fill="#3366ff"/>)");

// A JPEG whose frame header says its samples have twelve bits: libjpeg's
// eight-bit decoder refuses it.
std::vector<std::uint8_t> twelve_bit_jpeg() {
  std::vector<std::uint8_t> jpeg = *test_support::photograph_jpeg(1);
  const auto frame = std::ranges::search(jpeg, std::vector<std::uint8_t>{0xFF, 0xC0});
  frame.begin()[4] = 12;
  return jpeg;
}

class PicturesFromOutside : public ::testing::Test {
 protected:
  void make_cache(ImageLimits limits = {}, DecodeSchedule schedule = {},
                  const PrebuiltPictures& prebuilt = PrebuiltPictures::window()) {
    cache_.emplace(limits, schedule, prebuilt);
    // Each texture's number is its place among the pictures made.
    cache_->set_texture_functions({.create =
                                       [this](const DecodedImage& image) {
                                         made_.push_back(image);
                                         return reinterpret_cast<ImTextureID>(made_.size());
                                       },
                                   .destroy = [](ImTextureID) {},
                                   .allocate = nullptr,
                                   .upload_rows = nullptr});
  }
  const DecodedImage& pixels(std::string_view uri) const {
    return made_.at(reinterpret_cast<std::size_t>(cache_->find(uri)->texture) - 1);
  }
  const ImageEntry& load(std::string_view uri, const std::vector<std::uint8_t>& bytes,
                         PictureOrigin origin = PictureOrigin::Outside) {
    return cache_->load(uri, bytes, Vec2{112, 112}, origin);
  }
  // Passes until `done` holds; the textures of finished decodes made.
  template <typename Done>
  void pass_until(Done done) {
    while (!done()) {
      cache_->create_textures(std::chrono::seconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ImageState state(std::string_view uri) const { return cache_->find(uri)->state; }

  std::vector<DecodedImage> made_;
  std::optional<ImageCache> cache_;
};

TEST_F(PicturesFromOutside, TheHostileIconsFailOnceEachAndTheOthersStillDecode) {
  make_cache();
  const log::Capture capture;
  struct Hostile {
    std::string uri;
    std::vector<std::uint8_t> bytes;
    // Whichever limit the child meets first: a loaded machine can make the
    // raster bomb spend its processor time before it reaches its memory.
    std::vector<std::string_view> errors;
  };
  const std::vector<Hostile> hostile{
      {"bytes://repo/vakro/raster.svg",
       text_bytes(pictures::embedded_raster_svg()),
       {"the picture needs more than 256 MB of memory to decode",
        "decoding the picture took more than 2 s of processor time"}},
      {"bytes://repo/extra/text.svg",
       text_bytes(pictures::long_text_svg()),
       {"the SVG picture holds more than 2000 characters of text"}},
      {"bytes://repo/extra/compressed-text.svg",
       pictures::gzipped(pictures::long_text_svg()),
       {"the SVG picture holds more than 2000 characters of text"}},
      // Under the cap as written, past it as drawn: refused, not run to the limit.
      {"bytes://repo/extra/used-text.svg",
       text_bytes(pictures::used_text_svg()),
       {"the SVG picture holds more than 2000 characters of text"}},
      {"bytes://repo/extra/pattern-text.svg",
       text_bytes(pictures::pattern_text_svg()),
       {"the SVG picture holds more than 2000 characters of text"}},
      // librsvg's panic ends the child: no picture, and the window goes on.
      {"bytes://repo/extra/convolution.svg",
       text_bytes(pictures::large_convolution_svg()),
       {"the picture decoder stopped on signal 6 (Aborted)"}},
      {"bytes://screenshots/c/twelve-bit.jpg", twelve_bit_jpeg(), {"Unsupported JPEG data precision 12"}},
  };
  const std::vector<std::string> others{"bytes://repo/vakro/a.svg", "bytes://repo/extra/b.png",
                                        "bytes://screenshots/c/one.png", "bytes://screenshots/c/two.jpg",
                                        "bytes://repo/extra/word.svg"};
  for (const Hostile& picture : hostile) load(picture.uri, picture.bytes);
  load(others[0], text_bytes(kIcon));
  load(others[1], small_png(40));
  load(others[2], small_png(200));
  load(others[3], *test_support::photograph_jpeg(0));
  load(others[4],
       text_bytes(svg_with("", R"(<defs><text id="w" y="40">Vakro</text></defs><use href="#w"/>)")));
  load("bytes://vakro/ours.svg", text_bytes(kIcon), PictureOrigin::Ours);
  pass_until([&] { return !cache_->busy(); });
  // Asked again, as every pass asks: no decode, no second record.
  for (const Hostile& picture : hostile) load(picture.uri, picture.bytes);
  pass_until([&] { return !cache_->busy(); });

  for (const Hostile& picture : hostile) {
    SCOPED_TRACE(picture.uri);
    ASSERT_EQ(state(picture.uri), ImageState::Failed);
    const std::string& error = cache_->find(picture.uri)->error;
    EXPECT_THAT(picture.errors, ::testing::Contains(error));
    std::size_t named = 0;
    for (const log::Record& record : capture.records()) {
      if (record.target == kImageTarget && record.message.find(picture.uri) != std::string::npos) ++named;
    }
    EXPECT_EQ(named, 1u);
    EXPECT_TRUE(capture.contains(log::Level::Warn, kImageTarget, error));
  }
  for (const std::string& uri : others) EXPECT_EQ(state(uri), ImageState::Ready) << uri;
  EXPECT_EQ(state("bytes://vakro/ours.svg"), ImageState::Ready);
  EXPECT_EQ(cache_->find(others[0])->width, 112);
  // A photograph decodes within the child's limits at the size it is drawn.
  EXPECT_EQ(cache_->find(others[3])->width, 112);
  EXPECT_EQ(cache_->find(others[3])->height, 70);
}

// Two decodes that never end fill the places of those on time; past their
// deadline they hold none, and the picture after them decodes beside them.
TEST_F(PicturesFromOutside, ADecodePastItsDeadlineNoLongerHoldsUpTheNext) {
  ImageLimits patient;
  patient.max_processor_seconds = 600;  // only the cache's end stops them
  make_cache(patient);
  const std::vector<std::uint8_t> endless = text_bytes(pictures::endless_noise_svg());
  load("bytes://repo/vakro/endless-1.svg", endless);
  load("bytes://repo/vakro/endless-2.svg", endless);
  // Asked for once both have started: the latest asked for would go first.
  pass_until([&] { return cache_->waiting().empty(); });
  load("bytes://repo/vakro/after.png", small_png(90));
  pass_until([&] { return state("bytes://repo/vakro/after.png") != ImageState::Pending; });
  EXPECT_EQ(state("bytes://repo/vakro/after.png"), ImageState::Ready);
  EXPECT_EQ(state("bytes://repo/vakro/endless-1.svg"), ImageState::Pending);
  EXPECT_EQ(state("bytes://repo/vakro/endless-2.svg"), ImageState::Pending);
  EXPECT_TRUE(cache_->busy());
  cache_.reset();  // ends both children
}

struct Overrun {
  const char* name;
  int processor_seconds;
  DecodeSchedule schedule;
  std::string_view error;
};

TEST_F(PicturesFromOutside, APictureThatBreaksItsLimitsFails) {
  const std::vector<Overrun> cases{
      {"ProcessorTime", 1, {}, "decoding the picture took more than 1 s of processor time"},
      {"GivenUp",
       600,
       {.deadline = std::chrono::milliseconds(10), .give_up = std::chrono::milliseconds(300)},
       "decoding the picture took too long"},
  };
  for (const Overrun& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLimits limits;
    limits.max_processor_seconds = c.processor_seconds;
    make_cache(limits, c.schedule);
    load("bytes://repo/vakro/endless.svg", text_bytes(pictures::endless_noise_svg()));
    pass_until([&] { return !cache_->busy(); });
    ASSERT_EQ(state("bytes://repo/vakro/endless.svg"), ImageState::Failed);
    EXPECT_EQ(cache_->find("bytes://repo/vakro/endless.svg")->error, c.error);
  }
}

// Holds the decode thread after its first decode until opened: what is
// asked for meanwhile only queues.
class DecodeHold {
 public:
  // On the decode thread, after each decode.
  void after_decode() {
    std::unique_lock lock(mutex_);
    if (!std::exchange(first_, false)) return;
    holding_ = true;
    opened_.wait(lock, [this] { return open_; });
  }
  bool holding() {
    const std::lock_guard lock(mutex_);
    return holding_;
  }
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool first_ = true;
  bool holding_ = false;
  bool open_ = false;
};

std::vector<std::string> hostile_uris(int from, int to) {
  std::vector<std::string> uris;
  for (int i = to - 1; i >= from; --i) uris.push_back(fmt::format("bytes://repo/extra/hostile-{}.svg", i));
  return uris;
}

// The grid scrolls past hostile icons to a good one: the good one, on
// screen, decodes first, and the hostile ones that left the screen before
// their turn are never decoded.
TEST_F(PicturesFromOutside, WhatIsOnScreenDecodesFirstAndWhatLeftItIsDropped) {
  ImageLimits patient;
  patient.max_processor_seconds = 600;  // a hostile one that started would be under way to the end
  make_cache(patient, {.on_time = 1, .at_most = 1, .deadline = std::chrono::hours(1)});
  DecodeHold hold;
  cache_->set_on_decoded([&hold] { hold.after_decode(); });
  const std::vector<std::uint8_t> endless = text_bytes(pictures::endless_noise_svg());
  const std::string good = "bytes://repo/extra/good.png";
  const auto pass = [&](int from, int to, bool with_good) {
    cache_->begin_pass();
    for (int i = from; i < to; ++i) load(fmt::format("bytes://repo/extra/hostile-{}.svg", i), endless);
    if (with_good) load(good, small_png(70));
  };
  cache_->begin_pass();
  load("bytes://vakro/hold.svg", text_bytes(kIcon), PictureOrigin::Ours);
  while (!hold.holding()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  pass(0, 10, false);
  EXPECT_EQ(cache_->waiting(), hostile_uris(0, 10));  // the latest asked for first
  pass(6, 10, true);
  std::vector<std::string> expected = hostile_uris(0, 10);
  expected.insert(expected.begin(), good);
  EXPECT_EQ(cache_->waiting(), expected);
  pass(10, 10, true);  // the last hostile ones scrolled away
  expected = hostile_uris(6, 10);
  expected.insert(expected.begin(), good);
  EXPECT_EQ(cache_->waiting(), expected);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(cache_->find(fmt::format("bytes://repo/extra/hostile-{}.svg", i)), nullptr);
  pass(10, 10, true);
  ASSERT_EQ(cache_->waiting(), std::vector<std::string>{good});  // else the good one could wait forever

  hold.open();
  while (state(good) == ImageState::Pending) {
    pass(10, 10, true);
    cache_->create_textures(std::chrono::seconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(state(good), ImageState::Ready);
  EXPECT_FALSE(cache_->busy());  // no hostile one under way, none left to start
  // Scrolled back to, one is asked for again and queues again.
  pass(9, 10, true);
  EXPECT_EQ(state("bytes://repo/extra/hostile-9.svg"), ImageState::Pending);
  EXPECT_TRUE(cache_->busy());
}

// The window's passes are what tell: a picture drawn in one pass and not
// in the next is dropped before its decode starts.
TEST(PicturesInTheWindowsPasses, OneNoLongerDrawnIsDroppedBeforeItsDecodeStarts) {
  const auto context = GuiContext::create();
  HeadlessDriver driver(context);
  DecodeHold hold;
  context->images().set_on_decoded([&hold] { hold.after_decode(); });
  const std::vector<std::uint8_t> icon = text_bytes(kIcon);
  const std::vector<std::uint8_t> png = small_png(30);
  const std::string shot = "bytes://screenshots/app/one.png";
  driver.run([&](Ui&) {
    (void)context->images().load("bytes://vakro/hold.svg", icon, Vec2{8, 8}, PictureOrigin::Ours);
  });
  while (!hold.holding()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  driver.run([&](Ui&) { (void)context->images().load(shot, png, Vec2{8, 8}); });
  driver.run([](Ui&) {});
  EXPECT_EQ(context->images().waiting(), std::vector<std::string>{shot});
  driver.run([](Ui&) {});
  EXPECT_TRUE(context->images().waiting().empty());
  EXPECT_EQ(context->images().find(shot), nullptr);
  hold.open();
}

// A refusal holds for the run: asked for again after the renderer went
// (the textures cleared), or at a larger size, a picture that failed is
// not decoded again.
TEST_F(PicturesFromOutside, ARefusedPictureIsNotDecodedAgain) {
  ImageLimits small;
  small.max_pixels = 64 * 64;  // an SVG drawn larger is refused
  make_cache(small);
  std::atomic<int> decodes{0};
  cache_->set_on_decoded([&decodes] { ++decodes; });
  const log::Capture capture;
  const std::string text = "bytes://repo/extra/text.svg";
  const std::string icon = "bytes://repo/extra/icon.svg";
  cache_->load(text, text_bytes(pictures::long_text_svg()), Vec2{32, 32});
  cache_->load(icon, text_bytes(kIcon), Vec2{32, 32});
  pass_until([&] { return !cache_->busy(); });
  ASSERT_EQ(state(text), ImageState::Failed);
  ASSERT_EQ(state(icon), ImageState::Ready);
  cache_->load(icon, text_bytes(kIcon), Vec2{100, 100});
  pass_until([&] { return !cache_->busy(); });
  EXPECT_EQ(cache_->find(icon)->width, 32);  // the larger one failed: drawn as it was
  ASSERT_EQ(decodes, 3);

  cache_->load(icon, text_bytes(kIcon), Vec2{200, 200});
  pass_until([&] { return !cache_->busy(); });
  EXPECT_EQ(decodes, 3);
  cache_->clear();
  cache_->load(text, text_bytes(pictures::long_text_svg()), Vec2{32, 32});
  EXPECT_EQ(state(text), ImageState::Failed);
  EXPECT_EQ(cache_->find(text)->error, "the SVG picture holds more than 2000 characters of text");
  EXPECT_TRUE(cache_->waiting().empty());
  pass_until([&] { return !cache_->busy(); });
  EXPECT_EQ(decodes, 3);
  std::size_t logged = 0;
  for (const log::Record& record : capture.records())
    logged += record.message.find(text) != std::string::npos;
  EXPECT_EQ(logged, 1u);
}

// The program's own SVGs come drawn at build time: at a size drawn there
// one takes no child (none is allowed here) and shows those pixels; at any
// other size it waits for the picture decoder program as a picture from
// outside does, and is drawn there at its size.
TEST_F(PicturesFromOutside, OurSvgsAreTheirPixelsDrawnAtBuildTimeOrDrawnByTheDecoder) {
  const std::vector<std::uint8_t> icon = text_bytes(kIcon);
  // Not what the SVG draws (#3366ff), so the picture shows where it came from.
  const std::vector<std::uint8_t> drawn = small_png(77);
  const PrebuiltPictures prebuilt({{icon, 8, 8, drawn}});
  make_cache({}, {.on_time = 0, .at_most = 0}, prebuilt);
  cache_->load("bytes://vakro/ours.svg", icon, Vec2{7.5f, 7.5f}, PictureOrigin::Ours);  // 8 once rounded up
  cache_->load("bytes://vakro/larger.svg", icon, Vec2{16, 16}, PictureOrigin::Ours);
  cache_->load("bytes://repo/vakro/theirs.svg", icon, Vec2{8, 8});
  pass_until([&] { return state("bytes://vakro/ours.svg") != ImageState::Pending; });
  ASSERT_EQ(state("bytes://vakro/ours.svg"), ImageState::Ready);
  EXPECT_EQ(pixels("bytes://vakro/ours.svg").width, 8);
  EXPECT_EQ(pixels("bytes://vakro/ours.svg").rgba, std::vector<std::uint8_t>(8 * 8 * 4, 77));
  EXPECT_EQ(state("bytes://vakro/larger.svg"), ImageState::Pending);
  EXPECT_EQ(state("bytes://repo/vakro/theirs.svg"), ImageState::Pending);
  EXPECT_EQ(cache_->waiting(),
            (std::vector<std::string>{"bytes://repo/vakro/theirs.svg", "bytes://vakro/larger.svg"}));

  make_cache({}, {}, prebuilt);
  cache_->load("bytes://vakro/larger.svg", icon, Vec2{16, 16}, PictureOrigin::Ours);
  pass_until([&] { return state("bytes://vakro/larger.svg") != ImageState::Pending; });
  ASSERT_EQ(state("bytes://vakro/larger.svg"), ImageState::Ready)
      << cache_->find("bytes://vakro/larger.svg")->error;
  const DecodedImage& larger = pixels("bytes://vakro/larger.svg");
  EXPECT_EQ(larger.width, 16);
  EXPECT_EQ((std::vector<std::uint8_t>(larger.rgba.begin(), larger.rgba.begin() + 4)),
            (std::vector<std::uint8_t>{0x33, 0x66, 0xFF, 255}));
}

}  // namespace
}  // namespace vakro::ui
