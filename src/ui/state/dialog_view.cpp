/*
 * Builds the string keys that tell the toolkit windows of dialogs and feed alerts apart.
 * dialog_window_key joins a fixed prefix, the dialog's word and its payload with a separator;
 * feed_alert_window_key starts with a different prefix, so the two kinds cannot collide.
 */
#include "ui/state/dialog_view.h"

#include <variant>

namespace vakro::ui::state {
namespace {

// Words hold no separator, so the key reads back into one (word, payload)
// pair whatever the payload holds.
constexpr char kSeparator = '\x1f';

// Merges several lambdas into one callable for std::visit. The visits below have no catch-all, so
// a dialog type without a matching lambda fails to compile.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::string_view dialog_word(const OpenDialog& dialog) {
  return std::visit(
      Overloaded{[](const dialogs::Notes&) -> std::string_view { return "notes"; },
                 [](const dialogs::Uninstall&) -> std::string_view { return "uninstall"; },
                 [](const dialogs::Settings&) -> std::string_view { return "settings"; },
                 [](const dialogs::About&) -> std::string_view { return "vakro-about"; },
                 [](const dialogs::LauncherUpdate&) -> std::string_view { return "launcher-update"; }},
      dialog);
}

// A product id or tag is returned as a view of text the dialog holds, so it must be used before
// that dialog changes or goes.
std::string_view dialog_payload(const OpenDialog& dialog) {
  return std::visit(
      Overloaded{
          [](const dialogs::Notes& notes) -> std::string_view { return notes.product_id; },
          [](const dialogs::Uninstall& uninstall) -> std::string_view { return uninstall.product_id; },
          [](const dialogs::Settings&) -> std::string_view { return {}; },
          [](const dialogs::About&) -> std::string_view { return {}; },
          [](const dialogs::LauncherUpdate& update) -> std::string_view { return update.release.tag; }},
      dialog);
}

std::string dialog_window_key(const OpenDialog& dialog) {
  std::string key = "dialog";
  key += kSeparator;
  key += dialog_word(dialog);
  // Added even before an empty payload, so the settings key ends in a separator.
  key += kSeparator;
  key += dialog_payload(dialog);
  return key;
}

std::string feed_alert_window_key(std::string_view alert_key) {
  std::string key = "feed_alert";
  key += kSeparator;
  key += alert_key;
  return key;
}

}  // namespace vakro::ui::state
