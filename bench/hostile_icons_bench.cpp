// A timed tool, not a Google Benchmark: the main window (the whole frame,
// on a scripted backend) with its app list as the grid of cards, in a real
// window under Xvfb (Mesa's software OpenGL), for a catalogue of 511
// products whose first 496 have hostile icons, of the kinds tools/pictures
// makes (noise that runs to the processor limit, a 30000 × 30000 PNG inside
// an SVG, 20,000 characters of text plain and compressed, a convolution
// librsvg dies on), each of its own bytes, and the last 15 good ones. The
// grid is scrolled a wheel event a frame until the first good card shows,
// then rests with it in view: the time from the first pass at rest to the
// one that draws its icon (the goal: within 5 s), beside the same scroll
// over a catalogue whose icons are all good. Reports the median and the
// longest of the rounds, and how many hostile icons were decoded at all.
// "--rounds=N" (default 3) and "--lines=N" (wheel lines per event, default
// 20) change them; the benchmark runner's own arguments are ignored.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "catalog/builtin_catalog.h"
#include "catalog/runtime_catalog.h"
#include "frame_stats.h"
#include "large_catalogue.h"
#include "pictures/sample_pictures.h"
#include "support/large_repository.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/frame.h"
#include "ui/state/poll.h"
#include "ui/toolkit/window_host.h"

namespace {

using vakro::bench::apply_with_icons;
using vakro::bench::IconFiles;
using vakro::bench::longest;
using vakro::bench::made_up_product;
using vakro::bench::median;

using namespace vakro;
using namespace vakro::ui;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kHostile = 496;
constexpr std::size_t kGood = 15;
constexpr int kSettlingPasses = 30;
constexpr double kGoalSeconds = 5.0;
// A round whose icon never comes stops here.
constexpr auto kGiveUp = std::chrono::seconds(300);

std::string product_id(std::size_t i) {
  return fmt::format("app{:03}", i);
}

// Each of its own bytes, so that none shares another's decode.
std::vector<std::uint8_t> hostile_icon(std::size_t i) {
  static const std::string noise = pictures::endless_noise_svg();
  static const std::string raster = pictures::embedded_raster_svg();
  static const std::string text = pictures::long_text_svg();
  // The seed's order of 300 would pass the catalogue's budget of bytes.
  static const std::string convolution = pictures::large_convolution_svg(50);
  const std::string mark = fmt::format("<!-- {} -->", i);
  const auto marked = [&](const std::string& svg) {
    const std::string bytes = svg + mark;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  switch (i % 5) {
    case 0:
      return marked(noise);
    case 1:
      return marked(raster);
    case 2:
      return marked(text);
    case 3:
      return pictures::gzipped(text + mark);
    default:
      return marked(convolution);
  }
}

struct Catalogue {
  std::string target_label;  // the first good card's icon, as recorded while drawn
  std::string target_uri;
  std::vector<std::string> hostile_uris;
};

// Puts in force the products with their icons, the first `hostile` of them hostile.
std::optional<Catalogue> apply_catalogue(std::size_t hostile) {
  const feed::RepositoryProduct model = catalog::builtin_catalog_products().back();
  std::vector<feed::RepositoryProduct> products;
  IconFiles icons;
  for (std::size_t i = 0; i < kHostile + kGood; ++i) {
    std::vector<std::uint8_t> bytes;
    if (i < hostile) {
      bytes = hostile_icon(i);
    } else {
      const std::string svg = test_support::made_up_icon(i);
      bytes.assign(svg.begin(), svg.end());
    }
    products.push_back(made_up_product(model, product_id(i), i, std::move(bytes), icons));
  }
  if (!apply_with_icons(products, icons)) return std::nullopt;
  Catalogue out;
  const catalog::Brand& brand = catalog::current_brand();
  const std::string target_id = product_id(kHostile);
  for (const catalog::BrandIcon& icon : brand.icons) {
    if (icon.id == target_id) out.target_uri = icon.uri;
    for (std::size_t i = 0; i < hostile; ++i) {
      if (icon.id == product_id(i)) out.hostile_uris.push_back(icon.uri);
    }
  }
  for (const catalog::KnownProduct& product : brand.products) {
    if (product.id == target_id)
      out.target_label = text::fill_placeholders(text::tr("{name} icon"), {{"name", product.display_name}});
  }
  if (out.target_uri.empty() || out.target_label.empty()) return std::nullopt;
  return out;
}

struct Round {
  std::optional<Seconds> until_drawn;  // from the first pass at rest that showed the card
  Seconds scrolling{};
  int scroll_frames = 0;
  std::size_t hostile_decoded = 0;  // ended as failures: their decode ran
};

enum class Phase { Settling, Scrolling, Resting, Waiting, Done };

class GridApp final : public WindowAppInterface {
 public:
  GridApp(GuiContext& gui, const Catalogue& catalogue, int lines, Round& out)
      : frame_context_(gui), catalogue_(catalogue), lines_(static_cast<float>(lines)), out_(out) {
    settings::Settings chosen = settings::default_settings();
    chosen.language = "en";
    chosen.view = settings::ViewMode::Grid;
    fixture_ = std::make_unique<state::testing::StateFixture>(chosen);
  }

  void pass_logic(GuiContext& context) override {
    if (phase_ == Phase::Settling && ++passes_ > kSettlingPasses && !context.fonts_pending()) {
      phase_ = Phase::Scrolling;
      scroll_started_ = Clock::now();
    }
  }

  void draw_pass(Ui& root) override {
    GuiContext& context = root.context();
    state::poll_backend(fixture_->app, frame_context_, fixture_->shell);
    frame::draw_frame(fixture_->app, root, fixture_->shell);
    fixture_->host->transcript.clear();
    const auto now = Clock::now();
    float scroll = 0;
    switch (phase_) {
      case Phase::Settling:
        break;
      case Phase::Scrolling:
        if (shown(context)) {
          phase_ = Phase::Resting;
        } else {
          ++out_.scroll_frames;
          scroll = -lines_;
        }
        break;
      case Phase::Resting:
        // A wheel event moves the list a pass after it was pushed: the last
        // one may carry the card past the view, and steps back bring it in.
        if (++since_wheel_ <= 2) break;
        if (shown(context)) {
          shown_at_ = now;
          out_.scrolling = now - scroll_started_;
          phase_ = Phase::Waiting;
        } else {
          scroll = std::max(1.0f, lines_ / 4);
        }
        break;
      case Phase::Waiting:
        if (const ImageEntry* icon = context.images().find(catalogue_.target_uri);
            icon != nullptr && icon->state == ImageState::Ready) {
          out_.until_drawn = now - shown_at_;  // drawn in this pass
          phase_ = Phase::Done;
        } else if (now - shown_at_ > kGiveUp) {
          phase_ = Phase::Done;
        }
        break;
      case Phase::Done:
        for (const std::string& uri : catalogue_.hostile_uris) {
          const ImageEntry* entry = context.images().find(uri);
          out_.hostile_decoded += entry != nullptr && entry->state == ImageState::Failed;
        }
        context.send_window_command(WindowCommand::Close);
        return;
    }
    context.push_input(PointerMoved{{760, 420}});
    if (scroll != 0) {
      context.push_input(MouseWheel{WheelUnit::Line, {0, scroll}, WheelPhase::Moving, {}});
      since_wheel_ = 0;
    }
    context.request_repaint();
  }

  void store_settings(settings::TextStore&) override {}

 private:
  bool shown(const GuiContext& context) const {
    return std::ranges::any_of(context.accessibility(), [&](const WidgetRecord& record) {
      return record.label == catalogue_.target_label;
    });
  }

  GuiFrameContext frame_context_;
  const Catalogue& catalogue_;
  std::unique_ptr<state::testing::StateFixture> fixture_;
  float lines_;
  Round& out_;
  Phase phase_ = Phase::Settling;
  int passes_ = 0;
  int since_wheel_ = 0;  // passes since the last wheel event was pushed
  Clock::time_point scroll_started_;
  Clock::time_point shown_at_;
};

struct Series {
  std::vector<double> until_drawn;  // s; a round never drawn counts as the give-up
  std::vector<double> scrolling;
  std::vector<double> hostile_decoded;
  int never = 0;
};

bool run_rounds(const Catalogue& catalogue, int rounds, int lines, const char* name, Series& out) {
  for (int round = 0; round < rounds; ++round) {
    Round result;
    WindowOptions options;
    options.title = "hostile icons";
    options.app_id = "example.vakro.bench";
    HostOptions host;
    host.follow_desktop_theme = false;
    const auto ran = run_window(options, host, [&](CreationContext& creation) {
      return std::make_unique<GridApp>(*creation.gui, catalogue, lines, result);
    });
    if (!ran) {
      std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
      return false;
    }
    const double drawn = result.until_drawn ? result.until_drawn->count() : Seconds(kGiveUp).count();
    out.never += !result.until_drawn;
    out.until_drawn.push_back(drawn);
    out.scrolling.push_back(result.scrolling.count());
    out.hostile_decoded.push_back(static_cast<double>(result.hostile_decoded));
    std::fprintf(stderr,
                 "%s, round %d: scrolled to the first good card in %d frames (%.1f s); its icon %s %.2f s "
                 "later; %zu hostile icons decoded\n",
                 name, round + 1, result.scroll_frames, result.scrolling.count(),
                 result.until_drawn ? "drawn" : "still not drawn", drawn, result.hostile_decoded);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  int lines = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
    if (arg.starts_with("--lines=")) lines = std::max(1, std::stoi(std::string(arg.substr(8))));
  }
  test_support::XvfbDisplay display;
  if (!display.running()) {
    std::fprintf(stderr, "no Xvfb: %s\n", display.reason().c_str());
    return 1;
  }
  Series hostile, good;
  for (const auto& [count, name, series] :
       {std::tuple{kHostile, "hostile", &hostile}, std::tuple{std::size_t(0), "all good", &good}}) {
    const std::optional<Catalogue> catalogue = apply_catalogue(count);
    if (!catalogue) {
      std::fprintf(stderr, "the catalogue of %zu products was refused\n", kHostile + kGood);
      return 1;
    }
    if (!run_rounds(*catalogue, rounds, lines, name, *series)) return 1;
  }
  std::printf(
      "the grid of %zu apps under Xvfb, %d wheel lines a frame to the first good card (medians of %d "
      "rounds):\n",
      kHostile + kGood, lines, rounds);
  const std::string never = hostile.never > 0 ? fmt::format(", in {} rounds never", hostile.never) : "";
  std::printf(
      "  behind %zu hostile icons: its icon drawn %.2f s after the card came to rest in view, longest %.2f s "
      "(goal: within %.0f s)%s; %.0f hostile icons decoded\n",
      kHostile, median(hostile.until_drawn), longest(hostile.until_drawn), kGoalSeconds, never.c_str(),
      median(hostile.hostile_decoded));
  std::printf("  all icons good: %.2f s, longest %.2f s\n", median(good.until_drawn),
              longest(good.until_drawn));
  std::printf("  the scroll to it: %.1f s behind hostile icons, %.1f s behind good ones\n",
              median(hostile.scrolling), median(good.scrolling));
  return 0;
}
