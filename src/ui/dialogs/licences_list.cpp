/*
 * Builds the licence sections from embedded texts and draws them as a scrolling list between a
 * heading and two buttons. build_sections fixes order and titles, licence_sections keeps the
 * result for the rest of the run, and the shorter draw_licences_view hands it to the one that does
 * the drawing. The section bodies are views, not copies, so the text they point into has to
 * outlive the list.
 */
#include "ui/dialogs/licences_list.h"

#include <algorithm>

#include "identity/maker.h"
#include "licence_list.h"
#include "licence_texts.h"
#include "text/translate.h"
#include "ui/dialogs/content_column.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/selectable_text.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kHeadingSize = 24;
constexpr float kHeadingGap = 10;
constexpr float kSectionGap = 16;
constexpr float kButtonsGap = 12;
constexpr float kButtonHeight = 28;
// The room the About dialog keeps around the list: its frame, the heading
// and the buttons.
constexpr float kAroundList = 260;
constexpr float kSmallestList = 100;

// A name that is not found gives an empty view, so its section would show a title with no text
// below it and the list is still built.
std::string_view embedded_text(std::string_view name) {
  const auto bytes = licences::texts::find(name);
  return bytes ? as_text(*bytes) : std::string_view{};
}

// Returns a view into `text`, without copying. Text of nothing but blanks and line ends gives an
// empty view.
std::string_view trim_end(std::string_view text) {
  const auto last = text.find_last_not_of(" \t\r\n");
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// "Inter, Archivo and Geist Mono"
std::string font_families() {
  std::string families;
  for (std::size_t i = 0; i < licences::kFontTexts.size(); ++i) {
    // `i + 1 == size` marks the last family: one family gets no joiner, two get only " and ", and
    // from three on the earlier ones are parted by commas.
    if (i > 0) families += i + 1 == licences::kFontTexts.size() ? " and " : ", ";
    families += licences::kFontTexts[i].family;
  }
  return families;
}

// The string is static because the section made from it keeps only a view of the body; a string
// built anew for the call would leave that view dangling.
const std::string& notice_text() {
  static const std::string notice =
      "Vakro Launcher is made by " + std::string(identity::kCompanyName) +
      " and published under the MIT License above. The icons of the suite's apps, the launcher's own icon "
      "and the icons of the social networks are drawings of our own and are published under it too.\n\n"
      "The launcher links or compiles in the libraries listed below and carries the " +
      font_families() +
      " font families, which are published under the SIL Open Font License 1.1. Each section below is the "
      "copyright and licence text of one of them, unchanged as its package or font gives it; the common "
      "licences those texts refer to follow at the end. The Apache License above is the licence of OpenSSL "
      "and of parts of other libraries listed below.";
  return notice;
}

std::vector<LicenceSection> build_sections() {
  std::vector<LicenceSection> sections;
  sections.push_back({"MIT", embedded_text("MIT"), false, {}});
  sections.push_back({"Apache-2.0", apache_terms(embedded_text("common/Apache-2.0")), false, {}});
  // The one section whose title is translated when drawn; the others carry names, which stay the
  // same in each language.
  sections.push_back({"Third-party notices", notice_text(), true, {}});
  for (const licences::PackageText& package : licences::kPackageTexts) {
    const std::string_view body = embedded_text(package.file);
    LicenceSection section{package_section_title(package.packages, body), body, false, {}};
    // Splits the names at comma and space. With "a, b" the comma is found at 1, "a" is pushed and
    // `rest` becomes "b"; then find gives npos, substr takes all of "b", and the emptied `rest`
    // ends the loop. The pushed names are views into the package entry's own text.
    for (std::string_view rest = package.packages; !rest.empty();) {
      const auto comma = rest.find(", ");
      section.packages.push_back(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
    }
    sections.push_back(std::move(section));
  }
  for (const licences::FontText& font : licences::kFontTexts) {
    sections.push_back({std::string(font.family), embedded_text(font.file), false, {}});
  }
  for (const std::string_view name : licences::kCitedLicences) {
    sections.push_back({std::string(name), embedded_text("common/" + std::string(name)), false, {}});
  }
  return sections;
}

}  // namespace

// The first call builds the list and later calls return the same vector, so references to its
// sections stay valid between frames.
const std::vector<LicenceSection>& licence_sections() {
  static const std::vector<LicenceSection> sections = build_sections();
  return sections;
}

std::span<const std::string_view> licence_packages() {
  return licences::kPackages;
}

// A content height of 900 gives the list 640. Below 360 it stays at 100, since the difference
// alone would go on shrinking and turn negative below 260.
float licences_scroll_height(float content_height) {
  return std::max(content_height - kAroundList, kSmallestList);
}

// A header of "Format: x", then "Upstream-Name: Foo", with the packages "libfoo1, libfoo2" gives
// "Foo (libfoo1, libfoo2)". A name that is blank after trimming counts as none.
std::string package_section_title(std::string_view packages, std::string_view copyright) {
  // Only a machine-readable file names its upstream, in its first paragraph.
  const std::string_view header = copyright.substr(0, copyright.find("\n\n"));
  if (header.starts_with("Format:")) {
    // The leading newline lets the key match only at the start of a line. The first line needs no
    // such match, as it is known to begin with "Format:".
    constexpr std::string_view kKey = "\nUpstream-Name:";
    if (const auto at = header.find(kKey); at != std::string_view::npos) {
      std::string_view name = header.substr(at + kKey.size());
      // Keeps the rest of that line only; when the header ends without a newline, find gives npos
      // and the whole remainder is kept.
      name = name.substr(0, name.find('\n'));
      const auto first = name.find_first_not_of(" \t");
      name = first == std::string_view::npos ? std::string_view{} : trim_end(name.substr(first));
      if (!name.empty()) return std::string(name) + " (" + std::string(packages) + ")";
    }
  }
  return std::string(packages);
}

// Cuts at the first appearance of the appendix heading; a text without it only loses the blanks at
// its end. The result is a view into `licence`, which must outlive it.
std::string_view apache_terms(std::string_view licence) {
  const auto appendix = licence.find("APPENDIX: How to apply");
  if (appendix == std::string_view::npos) return trim_end(licence);
  return trim_end(licence.substr(0, appendix));
}

void draw_licences_view(Ui& ui, const state::ViewContext& world, bool& show_licences, bool& close) {
  draw_licences_view(ui, world, show_licences, close, licence_sections());
}

void draw_licences_view(Ui& ui, const state::ViewContext& world, bool& show_licences, bool& close,
                        std::span<const LicenceSection> sections) {
  GuiContext& context = ui.context();
  const Style& style = ui.style();
  const bool arabic = world.right_to_left;
  // The heading stands at the reading start whatever the page's column says.
  const AreaLayout page_layout = ui.layout();
  // Only the alignment differs from the page's layout, the spacing is carried over; the saved
  // layout is put back after the heading so that the page's later items are not affected.
  ui.set_layout({arabic ? CrossAlign::End : CrossAlign::Start, page_layout.item_spacing});
  (void)bidi_label(ui, text::tr("Open-source licences"), arabic,
                   FontId{kHeadingSize, FontFamily::proportional()}, LabelTone::Strong,
                   arabic ? Align::Right : Align::Left);
  ui.set_layout(page_layout);
  ui.add_space(kHeadingGap);

  (void)ScrollArea::vertical()
      .id_source("vakro-about-licences")
      .max_height(licences_scroll_height(context.screen_rect().height()))
      .show(ui, [&](Ui& area) {
        // The texts read left to right in every language.
        area.set_rtl(false);
        area.set_layout({CrossAlign::Start, std::nullopt});
        const FontId body = style.font(TextStyle::Body);
        const Colour colour = style.visuals.text_colour();
        // The index goes into each text's id, so sections with equal titles still have ids of
        // their own.
        for (std::size_t i = 0; i < sections.size(); ++i) {
          const LicenceSection& section = sections[i];
          (void)bidi_label(area, section.translated_title ? text::tr(section.title) : section.title, false,
                           style.font(TextStyle::Heading), LabelTone::Normal, Align::Left);
          (void)selectable_text(area, "vakro-licence-" + std::to_string(i), section.body, body, colour);
          area.add_space(kSectionGap);
        }
      });
  ui.add_space(kButtonsGap);

  // The two buttons centred in a row that runs right to left in Arabic.
  const std::string_view back = text::tr("Back to About");
  const std::string_view close_text = text::tr("Close");
  const FontId button_font = style.font(TextStyle::Button);
  // Starts with the single gap between the two buttons and adds both widths, so that the row can
  // be centred before anything is drawn in it. The measuring has to use the same labels,
  // direction, minimum width and height as the bidi_button calls below, or the pair would sit off
  // centre.
  float buttons = style.spacing.item_spacing.x;
  for (const std::string_view label : {back, close_text}) {
    const BidiLayout layout = layout_bidi_text(context, label, arabic, button_font);
    buttons += bidi_button_size({layout.width, layout.height}, style.spacing, 0, kButtonHeight).x;
  }
  Ui row = control_row(ui, arabic, "vakro-licences-buttons", kButtonHeight);
  // Half of the free width goes before the first button: a row of 500 with 200 of buttons starts
  // them at 150. In a row too narrow for them the space is 0, not negative.
  row.add_space(std::max((row.available_rect().width() - buttons) / 2, 0.0f));
  if (bidi_button(row, back, arabic, BidiButtonKind::Standard, 0, kButtonHeight).clicked)
    show_licences = false;
  if (bidi_button(row, close_text, arabic, BidiButtonKind::Standard, 0, kButtonHeight).clicked) close = true;
  reserve_row(ui, row);
}

}  // namespace vakro::ui::dialogs
