#pragma once
// What the release feed's settings body shows and changes. Pure.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/brand.h"
#include "model/package_kind.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// True when a font for this Chinese or Japanese language exists.
using CjkProbe = std::function<bool(const text::Language&)>;

// The value the language list stores for "Auto".
inline constexpr std::string_view kAutoLanguage = "auto";

// A code outside the twelve languages: "Auto" (translated); a language
// without a CJK font: its native name; Chinese or Japanese: the English name,
// with the native name in parentheses only while it is the interface's own
// (whose font is loaded then).
[[nodiscard]] std::string language_option_label(std::string_view code, const text::Language& current);

// The interface language a stored choice gives: the code's language, or the
// detected one for a code outside the twelve; English for Chinese or
// Japanese without a font.
[[nodiscard]] const text::Language& resolve_language_choice(std::string_view code, const CjkProbe& has_font);

// Whether the chosen language is Chinese or Japanese and no font exists for it.
[[nodiscard]] bool missing_font_warning(std::string_view code, const CjkProbe& has_font);

// The schedule's closed text (untranslated): only "Never" reads as asked for.
[[nodiscard]] std::string_view check_every_label(settings::CheckEvery every);
// The schedule list's entries, in order.
[[nodiscard]] std::span<const settings::CheckEvery> check_every_choices();

// The two package-format lists: per-user builds, or system packages first.
enum class KindChooser : std::uint8_t { PerUser, System };
// The entries of a list in order; none: the recommended default.
[[nodiscard]] std::span<const std::optional<model::PackageKind>> chooser_kinds(KindChooser chooser);
// Untranslated; the lists name some formats differently.
[[nodiscard]] std::string_view package_kind_label(std::optional<model::PackageKind> kind,
                                                  KindChooser chooser);
// The first preferred kind, or none.
[[nodiscard]] std::optional<model::PackageKind> chosen_kind(const settings::Settings& settings);
// The preference becomes the one chosen kind, or empty.
void keep_first_kind(settings::Settings& settings, std::optional<model::PackageKind> chosen);

struct CommunityButton {
  std::string_view label;  // untranslated
  std::string url;
  bool strong = false;
  bool operator==(const CommunityButton&) const = default;
};
// Chat (strong) when the record has it, the website, the code host when it has one.
[[nodiscard]] std::vector<CommunityButton> community_buttons(const catalog::Brand& brand);
// The width of the social icons' strip: 24 per icon, 4 between them.
[[nodiscard]] float social_strip_width(std::size_t icons);

// The theme segments' keys (settings::ThemeChoice values) from the left.
[[nodiscard]] std::vector<std::uint8_t> theme_segment_order(bool rtl);

// Stores the automatic-installation switch; turned on, the due updates are
// queued at once.
void set_auto_update(const ViewContext& world, LauncherApp& app, bool on);

// Changes the log-in item through the shell; the error toast's text when it fails.
[[nodiscard]] std::optional<std::string> change_autostart(ShellHooks& hooks, bool on);

}  // namespace vakro::ui::state
