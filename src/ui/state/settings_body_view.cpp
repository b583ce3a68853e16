/*
 * Supplies the choices and labels of the release feed's settings body and carries out the changes
 * that reach beyond a stored value. Language codes are resolved in one place, so the language put
 * in force and the missing-font warning agree. Package choices use an empty optional for the
 * recommended default, both in the lists and in the stored preference. Some labels come back
 * translated and others in English for the caller to translate, so check which before drawing one.
 */
#include "ui/state/settings_body_view.h"

#include <algorithm>
#include <array>

#include "text/translate.h"
#include "ui/state/menu_view.h"
#include "ui/state/poll.h"

namespace vakro::ui::state {

namespace {

using model::PackageKind;

bool needs_cjk_font(const text::Language& language) {
  return language.cjk_script != text::CjkScript::None;
}

// A code the language table does not know, such as kAutoLanguage, means the detected language, so
// the result is never null.
const text::Language& language_of_choice(std::string_view code) {
  const text::Language* language = text::language_by_code(code);
  return language != nullptr ? *language : text::detected_language();
}

constexpr std::array<settings::CheckEvery, 2> kCheckEveryChoices{settings::CheckEvery::Hour,
                                                                 settings::CheckEvery::Never};

// The empty entry comes first in both lists; the rest differ in order, and only the system list
// offers Flatpak.
constexpr std::array<std::optional<PackageKind>, 5> kPerUserKinds{
    std::nullopt, PackageKind::AppImage, PackageKind::TarGz, PackageKind::Deb, PackageKind::Rpm};
constexpr std::array<std::optional<PackageKind>, 5> kSystemKinds{
    std::nullopt, PackageKind::Deb, PackageKind::Rpm, PackageKind::Flatpak, PackageKind::AppImage};

}  // namespace

std::string language_option_label(std::string_view code, const text::Language& current) {
  const text::Language* language = text::language_by_code(code);
  if (language == nullptr) return std::string(text::tr("Auto"));
  if (!needs_cjk_font(*language)) return std::string(language->native_name);
  std::string label(language->english_name);
  // Another CJK language shows just its English name, since its native one could lack glyphs in
  // the loaded font.
  if (language->code == current.code) {
    label += " (";
    label += language->native_name;
    label += ")";
  }
  return label;
}

const text::Language& resolve_language_choice(std::string_view code, const CjkProbe& has_font) {
  const text::Language& language = language_of_choice(code);
  // The font test runs on the resolved language, so a detected Japanese without a font also ends
  // in English.
  if (needs_cjk_font(language) && !has_font(language)) return text::english();
  return language;
}

// The same test as in resolve_language_choice: it is true exactly when that function falls back to
// English for want of a font.
bool missing_font_warning(std::string_view code, const CjkProbe& has_font) {
  const text::Language& language = language_of_choice(code);
  return needs_cjk_font(language) && !has_font(language);
}

std::string_view check_every_label(settings::CheckEvery every) {
  return every == settings::CheckEvery::Never ? "Only when I ask" : "Automatically";
}

std::span<const settings::CheckEvery> check_every_choices() {
  // The span covers a constant array of static lifetime, so callers may keep it.
  return kCheckEveryChoices;
}

std::span<const std::optional<PackageKind>> chooser_kinds(KindChooser chooser) {
  return chooser == KindChooser::PerUser ? std::span<const std::optional<PackageKind>>(kPerUserKinds)
                                         : std::span<const std::optional<PackageKind>>(kSystemKinds);
}

std::string_view package_kind_label(std::optional<PackageKind> kind, KindChooser chooser) {
  const bool per_user = chooser == KindChooser::PerUser;
  if (!kind) return per_user ? "Per-user install (recommended)" : "System package (recommended)";
  // The per-user chooser names what a system package asks for.
  if (per_user && *kind == PackageKind::Deb) return "Debian package (system install)";
  if (per_user && *kind == PackageKind::Rpm) return "RPM package (system install)";
  // Reached by both choosers: for the per-user one with formats other than Deb and Rpm, for the
  // system one with every format.
  return kind_label(*kind);
}

std::optional<PackageKind> chosen_kind(const settings::Settings& settings) {
  if (settings.preferred_kinds.empty()) return std::nullopt;
  return settings.preferred_kinds.front();
}

void keep_first_kind(settings::Settings& settings, std::optional<PackageKind> chosen) {
  // Clearing first drops any further kinds the list held, so a choice made here leaves at most
  // one.
  settings.preferred_kinds.clear();
  if (chosen) settings.preferred_kinds.push_back(*chosen);
}

std::vector<CommunityButton> community_buttons(const catalog::Brand& brand) {
  std::vector<CommunityButton> buttons;
  if (brand.discord_link) buttons.push_back({"Join the Discord", *brand.discord_link, true});
  buttons.push_back({"Website", brand.website, false});
  if (brand.code_host_link) buttons.push_back({"GitHub", *brand.code_host_link, false});
  return buttons;
}

float social_strip_width(std::size_t icons) {
  constexpr float kIconWidth = 24;
  constexpr float kGap = 4;
  // Needed because `icons - 1` is unsigned and would wrap at zero. Three icons give 3 * 24 + 2 * 4
  // = 80.
  if (icons == 0) return 0;
  return kIconWidth * static_cast<float>(icons) + kGap * static_cast<float>(icons - 1);
}

std::vector<std::uint8_t> theme_segment_order(bool rtl) {
  const auto key = [](settings::ThemeChoice choice) { return static_cast<std::uint8_t>(choice); };
  // Left to right this reads System, Dark, Light; for a right-to-left interface it is reversed to
  // Light, Dark, System. The keys travel with their segments, so a choice means the same in both.
  std::vector<std::uint8_t> order{key(settings::ThemeChoice::System), key(settings::ThemeChoice::Dark),
                                  key(settings::ThemeChoice::Light)};
  if (rtl) std::reverse(order.begin(), order.end());
  return order;
}

void set_auto_update(const ViewContext& world, LauncherApp& app, bool on) {
  const bool was_on = app.settings.auto_update;
  app.settings.auto_update = on;
  // Only a change from off to on queues updates, and the switch is stored before the call so that
  // queue_auto_updates finds it on.
  if (on && !was_on) queue_auto_updates(world, app);
}

std::optional<std::string> change_autostart(ShellHooks& hooks, bool on) {
  const auto changed = hooks.set_autostart(on);
  if (changed) return std::nullopt;
  // The sentence is translated, while the shell's own error text is inserted as it is.
  return text::fill_placeholders(text::tr("Couldn't change the login item: {e}"), {{"e", changed.error()}});
}

}  // namespace vakro::ui::state
