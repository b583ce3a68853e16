#pragma once
// The open-source licences and notices the About page shows: our own MIT
// licence, the Apache License, our notice, then the copyright file of each
// package the launcher links or compiles in and the licence of each
// embedded font, then the common licences those texts cite. The texts are
// taken from the system at build time (cmake/licences.cmake).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

struct LicenceSection {
  std::string title;
  std::string_view body;
  bool translated_title = false;           // the title is a catalogue source
  std::vector<std::string_view> packages;  // whose copyright file the body is
};

// In the order shown; built once.
[[nodiscard]] const std::vector<LicenceSection>& licence_sections();
// The packages whose libraries the launcher links or compiles in.
[[nodiscard]] std::span<const std::string_view> licence_packages();
// How tall the list may grow in a window content area `content_height` high.
[[nodiscard]] float licences_scroll_height(float content_height);

// ---- the pure parts ----

// A copyright file's title: its machine-readable Upstream-Name, when it
// has one, followed by the packages in parentheses; else the packages.
[[nodiscard]] std::string package_section_title(std::string_view packages, std::string_view copyright);
// The Apache License's terms without the appendix on applying it.
[[nodiscard]] std::string_view apache_terms(std::string_view licence);

// "Back to About" clears `show_licences`; "Close" sets `close`.
void draw_licences_view(Ui& ui, const state::ViewContext& world, bool& show_licences, bool& close);
// The same view listing `sections`.
void draw_licences_view(Ui& ui, const state::ViewContext& world, bool& show_licences, bool& close,
                        std::span<const LicenceSection> sections);

}  // namespace vakro::ui::dialogs
