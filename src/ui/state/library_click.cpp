/*
 * Carries out what one pass of the app library returned, after its views are drawn.
 * apply_library_pass advances the seen timers of the shown cards, then hands the click, if there
 * is one, to ApplyLibraryClick through std::visit. Effects land in LauncherApp and its settings,
 * in backend requests or in the frame context.
 */
#include "ui/state/library_click.h"

#include "ui/state/navigation.h"
#include "ui/state/poll.h"
#include "ui/state/table_view.h"
#include "ui/state/update_review_record.h"

namespace vakro::ui::state {
namespace {

namespace effects = action_effects;

// Needs an overload for each LibraryClick alternative, or std::visit does not compile. The
// operators are const yet change the app, because the members are references.
struct ApplyLibraryClick {
  const ViewContext& world;
  LauncherApp& app;
  FrameContext& context;

  void operator()(const library_clicks::SelectApp& click) const { app.selected_app = click.product_id; }
  void operator()(const library_clicks::SetAutoUpdate& click) const {
    // The setting changes at once, so the switch need not wait for the backend to answer.
    app.settings.vakro.auto_update_apps.insert_or_assign(click.product_id, click.on);
    send_request(world, app, backend::requests::SetAutoUpdate{click.product_id, click.on});
  }
  void operator()(const library_clicks::Act& click) const {
    const auto* effect = &click.effect;
    if (const auto* request = std::get_if<backend::Request>(effect)) {
      send_request(world, app, *request);
    } else if (std::holds_alternative<effects::CheckNow>(*effect)) {
      check_now(app);
    } else if (std::holds_alternative<effects::OpenReview>(*effect)) {
      show_update_review(context, UpdateReviewRecord{{click.product_id}, false});
    }
  }
  void operator()(const library_clicks::ChooseMenuItem& click) const {
    perform_menu_action(world, app, click.action);
  }
  void operator()(const library_clicks::SortBy& click) const {
    // The next order is worked out from the current key and direction together, before either is
    // overwritten.
    const SortOrder next = after_header_click({app.settings.sort, app.settings.sort_descending}, click.key);
    app.settings.sort = next.key;
    app.settings.sort_descending = next.descending;
  }
};

}  // namespace

void apply_library_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                         const LibraryClick& click) {
  std::visit(ApplyLibraryClick{world, app, context}, click);
}

void apply_library_pass(const ViewContext& world, LauncherApp& app, FrameContext& context,
                        const LibraryPass& pass) {
  if (!pass.shown.empty()) {
    CardSeenTimes& times = card_seen_times(context);
    bool running = false;
    for (const CardShown& card : pass.shown) {
      // The |= does not short-circuit, so each card's timer advances even after one is found
      // running.
      running |= advance_seen_timer(app, times, card.product_id, card.on_screen, context.input_time()) ==
                 SeenTimerStep::Running;
    }
    if (running) context.request_repaint_after(kSeenTimerRepaintSeconds);
  }
  // The click comes last because SelectApp sets selected_app, which makes advance_seen_timer drop
  // a card's timer. This pass's cards are thus timed under the state from before the click.
  if (pass.click) apply_library_click(world, app, context, *pass.click);
}

}  // namespace vakro::ui::state
