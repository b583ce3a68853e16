#pragma once
// Window-state tests without a window: a scripted backend handle that keeps
// every request as a transcript and hands out one scripted event batch per
// take_events, a shell that records its notices and quits, and a toolkit
// context with a settable input time, a plain memory map and recorded
// window and repaint requests.
#include <algorithm>
#include <any>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "backend/backend.h"
#include "backend/messages.h"
#include "catalog/brand.h"
#include "catalog/catalog_lookup.h"
#include "catalog/release.h"
#include "catalog/va_version.h"
#include "settings/settings.h"
#include "ui/context/frame_context.h"
#include "ui/state/apply_event.h"
#include "ui/state/launcher_app.h"
#include "ui/state/poll.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state::testing {

using backend::BackendEvent;
using backend::Request;
namespace events = backend::events;
namespace requests = backend::requests;

inline constexpr std::int64_t kFakeNow = 1'700'000'000;

class FakeHost final : public backend::LauncherHost {
 public:
  void dispatch_request(Request request) override { transcript.push_back(std::move(request)); }
  std::vector<BackendEvent> take_events() override {
    if (batches.empty()) return {};
    std::vector<BackendEvent> batch = std::move(batches.front());
    batches.pop_front();
    return batch;
  }
  backend::RevealLabel reveal_label() const override { return reveal; }
  backend::PlatformBytes platform_flags() const override { return platform; }
  std::int64_t unix_now() const override { return now; }

  // The requests of one kind, in order.
  template <typename Kind>
  std::vector<Kind> sent() const {
    std::vector<Kind> found;
    for (const Request& request : transcript) {
      if (const auto* kind = std::get_if<Kind>(&request)) found.push_back(*kind);
    }
    return found;
  }

  std::vector<Request> transcript;
  std::deque<std::vector<BackendEvent>> batches;
  backend::RevealLabel reveal{"Show in Explorer", true, false};
  backend::PlatformBytes platform{};  // Windows x64
  std::int64_t now = kFakeNow;
};

class FakeShell final : public ShellHooks {
 public:
  WindowFrame own_window_frame() const override { return WindowFrame::Own; }
  void show_notification(std::string_view title, std::string_view body) override {
    notifications.emplace_back(std::string(title), std::string(body));
  }
  bool system_reduce_motion() const override { return reduce_motion; }
  void request_quit() override { ++quits; }
  bool has_tray() const override { return tray; }
  bool can_show_on_current_desktop() const override { return current_desktop; }
  std::optional<bool> autostart_enabled() const override { return autostart; }
  // Records the call; fails with `autostart_error` when set, else keeps the value.
  std::expected<void, std::string> set_autostart(bool enabled) override {
    autostart_calls.push_back(enabled);
    if (autostart_error) return std::unexpected(*autostart_error);
    autostart = enabled;
    return {};
  }

  std::vector<std::pair<std::string, std::string>> notifications;
  bool reduce_motion = false;
  int quits = 0;
  bool tray = false;
  bool current_desktop = false;
  std::optional<bool> autostart;
  std::optional<std::string> autostart_error;
  std::vector<bool> autostart_calls;
};

class FakeFrameContext final : public FrameContext {
 public:
  double input_time() const override { return time; }
  void remove(std::string_view id) override {
    std::erase_if(memory, [id](const auto& entry) { return entry.first.first == id; });
  }
  void request_repaint_after(double seconds) override { repaints.push_back(seconds); }
  void request_visible() override { window_requests.emplace_back("visible"); }
  void request_unminimised() override { window_requests.emplace_back("unminimised"); }
  void request_focus() override { window_requests.emplace_back("focus"); }
  std::optional<bool> viewport_focused() const override { return focused; }
  bool install_fonts(const text::Language& language) override {
    font_installs.push_back(&language);
    return language.cjk_script == text::CjkScript::None || cjk_font_found;
  }
  bool script_font_found(const text::Language&) override { return cjk_font_found; }

  bool holds(std::string_view id) const {
    return std::any_of(memory.begin(), memory.end(),
                       [id](const auto& entry) { return entry.first.first == id; });
  }

  double time = 10.0;
  std::optional<bool> focused = true;
  bool cjk_font_found = true;
  std::map<std::pair<std::string, std::type_index>, std::any> memory;
  std::vector<double> repaints;
  std::vector<std::string> window_requests;
  std::vector<const text::Language*> font_installs;

 protected:
  std::any* memory_slot(std::string_view id, std::type_index type) override {
    const auto it = memory.find({std::string(id), type});
    return it != memory.end() ? &it->second : nullptr;
  }
  void memory_store(std::string_view id, std::type_index type, std::any value) override {
    memory.insert_or_assign({std::string(id), type}, std::move(value));
  }
};

// The built-in record with its signed-channel flag clear: a context of it
// takes the release-feed road.
inline const catalog::Brand& release_feed_record() {
  static const catalog::Brand record = [] {
    catalog::Brand copy = catalog::builtin_brand();
    copy.runtime_catalog = false;
    return copy;
  }();
  return record;
}

// The context a test hands the views: `brand` (the record in force when
// none is named) with the catalogue in force, in the interface language
// now set, at the fakes' clocks.
inline ViewContext view_of(const catalog::Brand& brand, const ThemePalette* theme = nullptr,
                           std::int64_t unix_now = kFakeNow, double input_time = 10.0) {
  return make_view_context(brand, catalog::catalog_in_force().products, text::current_language(),
                           {input_time, unix_now}, theme);
}
// The same in `language`, whatever the interface language set.
inline ViewContext view_in(const text::Language& language, const catalog::Brand& brand,
                           const ThemePalette* theme = nullptr) {
  return make_view_context(brand, catalog::catalog_in_force().products, language, {10.0, kFakeNow}, theme);
}
inline ViewContext current_view(const ThemePalette* theme = nullptr) {
  return view_of(catalog::current_brand(), theme);
}
inline ViewContext feed_view(const ThemePalette* theme = nullptr) {
  return view_of(release_feed_record(), theme);
}

// A window state on a fresh fake host; `host` stays owned by the state.
struct StateFixture {
  explicit StateFixture(settings::Settings settings = settings::default_settings(),
                        backend::RevealLabel reveal = {"Show in Explorer", true, false}) {
    auto owned = std::make_unique<FakeHost>();
    owned->reveal = std::move(reveal);
    host = owned.get();
    app = build_launcher_app(context, std::move(owned), std::move(settings),
                             [](std::string_view) { return std::optional<std::string>(); });
  }

  // One poll that takes `batch` as the backend's events.
  void poll(std::vector<BackendEvent> batch = {}) {
    host->batches.push_back(std::move(batch));
    poll_backend(app, context, shell);
  }
  // On the record in force; `world` takes any catalogue the event puts in force.
  bool apply(BackendEvent event) {
    ViewContext world = view_of(catalog::current_brand(), nullptr, host->now, context.time);
    return apply_backend_event(world, app, context, std::move(event));
  }
  bool apply(ViewContext& world, BackendEvent event) {
    return apply_backend_event(world, app, context, std::move(event));
  }

  FakeFrameContext context;
  FakeShell shell;
  FakeHost* host = nullptr;
  LauncherApp app;
};

inline catalog::SemanticVersion version(std::string_view text) {
  return catalog::parse_semantic_version(text).value();
}

// The machine the fake host reports.
inline constexpr BuildMachine kTestMachine{.os = model::PlatformOs::Windows,
                                           .arch = model::PlatformArch::X64};

// A release of `text` with `assets` files named for Windows x64.
inline catalog::Release release_of(std::string_view text, std::size_t assets = 1, std::string_view notes = "",
                                   std::string_view name = "") {
  catalog::Release release;
  release.tag = "v" + std::string(text);
  release.version = catalog::parse_semantic_version(text);
  release.name = std::string(name);
  release.notes = std::string(notes);
  for (std::size_t i = 0; i < assets; ++i) {
    release.assets.push_back({.name = "file-" + std::to_string(i) + ".bin",
                              .size = 1000 * (i + 1),
                              .url = "",
                              .sha256 = std::nullopt});
  }
  return release;
}

inline backend::DetectedInstall installed_at(std::optional<std::string_view> text) {
  backend::DetectedInstall install;
  install.location = "C:\\Apps\\app.exe";
  if (text) install.version = catalog::parse_semantic_version(*text);
  return install;
}

inline events::InstalledState installed_event(std::string id, std::optional<std::string_view> text) {
  return {std::move(id), installed_at(text)};
}

inline events::ProductStatus status_event(std::string id, backend::ReleaseStatus status) {
  return {std::move(status), std::move(id), 0};
}

inline events::BuildIssues verdict_event(std::string id, bool blocked) {
  return {std::move(id), {{"Needs more memory", "يحتاج ذاكرة أكبر"}}, blocked};
}

}  // namespace vakro::ui::state::testing
