// The frame context the shell hands the window state: one typed memory
// shared with the toolkit's widgets, and the fonts it installs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "shell/tray.h"
#include "ui/state/about_state.h"
#include "ui/state/launcher_app.h"
#include "ui/state/navigation.h"
#include "ui/state/update_review_record.h"
#include "ui/toolkit/gui_context.h"

namespace vakro::shell {
namespace {

// Looks straight into the toolkit's memory, past GuiFrameContext, and gives null when no T is kept
// under the id. The tests pass the ids as literals, so a changed id on the state's side shows up
// here.
template <typename T>
T* kept_under(ui::GuiContext& gui, std::string_view id) {
  return gui.find_memory<T>(ui::Id::from(id));
}

TEST(GuiFrameContext, WhatTheStateStoresUnderAnIdIsWhatAViewReads) {
  const auto gui = ui::GuiContext::create();
  GuiFrameContext context(*gui);
  ui::state::AddRepositoryState page;
  page.open = true;
  page.url = "https://vakro.example/repo";
  context.put(ui::state::kAddRepositoryId, page);

  const ui::Id id = ui::Id::from(ui::state::kAddRepositoryId);
  // This points at the stored entry itself, not at a copy: the edit made through it below must
  // come back from context.get.
  auto* seen = gui->find_memory<ui::state::AddRepositoryState>(id);
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->open);
  seen->url = "edited by the view";
  EXPECT_EQ(context.get<ui::state::AddRepositoryState>(ui::state::kAddRepositoryId)->url,
            "edited by the view");

  // Another type under the same id is another entry; removal takes both.
  gui->memory<int>(id, 7);
  // No string was ever stored, so the lookup gives null although the id already holds a page and
  // an int. The type is part of the key.
  EXPECT_EQ(context.get<std::string>(ui::state::kAddRepositoryId), nullptr);
  EXPECT_EQ(*context.get<int>(ui::state::kAddRepositoryId), 7);
  // Removal names only the id, no type, and so has to clear both the page and the int.
  context.remove(ui::state::kAddRepositoryId);
  EXPECT_EQ(context.get<ui::state::AddRepositoryState>(ui::state::kAddRepositoryId), nullptr);
  EXPECT_EQ(gui->find_memory<int>(id), nullptr);
}

// Each window record is reached through its accessor under the id the
// window gives it, so a view reading the toolkit's memory sees the same.
TEST(GuiFrameContext, EachWindowRecordLivesUnderItsOwnId) {
  namespace state = ui::state;
  const auto gui = ui::GuiContext::create();
  GuiFrameContext context(*gui);

  state::show_update_review(context, {{"raded"}, false});
  // An assertion rather than an expectation, because the next line dereferences the same record
  // through its accessor.
  ASSERT_NE(kept_under<state::UpdateReviewRecord>(*gui, "vakro-update-review"), nullptr);
  EXPECT_EQ(state::update_review_record(context)->app_ids, std::vector<std::string>{"raded"});
  state::close_update_review(context);
  EXPECT_EQ(kept_under<state::UpdateReviewRecord>(*gui, "vakro-update-review"), nullptr);

  // A default page is enough here: the entry exists once it is kept, whatever its fields say.
  state::keep_add_repository_page(context, {});
  EXPECT_NE(kept_under<state::AddRepositoryState>(*gui, "vakro-add-repository"), nullptr);
  state::keep_sent_repositories(context, {state::SentRepository{"core", "https://r.example", "k", true}});
  EXPECT_NE(kept_under<std::vector<state::SentRepository>>(*gui, "vakro-sent-repositories"), nullptr);
  state::forget_sent_repositories(context);
  EXPECT_EQ(state::last_sent_repositories(context), nullptr);
  state::keep_download_cache(context, {{}, 3.0});
  EXPECT_EQ(kept_under<state::DownloadCacheRecord>(*gui, "vakro-download-cache-state")->received_at, 3.0);
  state::keep_about_page_state(context, {.opened_at = 2.0, .show_licences = true});
  EXPECT_TRUE(kept_under<state::AboutPageState>(*gui, "vakro-about-state")->show_licences);
  // Nothing has stored this map before, so the accessor creates it on first use and returns a
  // reference into the memory. The write through that reference is what the next line counts.
  state::card_seen_times(context)["vakro:raded"] = {1.0, 1.5};
  EXPECT_EQ(kept_under<state::CardSeenTimes>(*gui, "vakro-card-seen-times")->size(), 1u);
}

// The review, open or not, and the add-repository page only while open
// stand over the window.
TEST(GuiFrameContext, AMemoryPageIsOpenWhileTheReviewOrAnOpenAddPageIsKept) {
  namespace state = ui::state;
  struct Case {
    const char* name;
    bool review;
    std::optional<bool> page_open;  // none: no page kept
    bool expected;
  };
  for (const Case& c :
       {Case{"nothing kept", false, std::nullopt, false}, Case{"a review", true, std::nullopt, true},
        Case{"a closed page", false, false, false}, Case{"an open page", false, true, true},
        Case{"a review over a closed page", true, false, true}}) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh memory, otherwise a review kept by one row would make the following
    // rows count as open.
    const auto gui = ui::GuiContext::create();
    GuiFrameContext context(*gui);
    if (c.review) state::show_update_review(context, {{}, true});
    // Asks whether the row has a page at all, not whether it is open: a value of false still keeps
    // a page, just a closed one.
    if (c.page_open) {
      state::AddRepositoryState page;
      page.open = *c.page_open;
      state::keep_add_repository_page(context, page);
    }
    EXPECT_EQ(state::memory_page_open(context), c.expected);
  }
}

TEST(GuiFrameContext, InstallFontsTellsWhetherTheCjkFontWasFound) {
  // The rows share this one context. The row that finds a font comes last, so the check that "CJK"
  // is absent can't be upset by a font installed in an earlier row.
  const auto gui = ui::GuiContext::create();
  const text::Language* japanese = text::language_by_code("ja");
  ASSERT_NE(japanese, nullptr);
  struct Case {
    const text::Language* language;
    bool found;
    bool expected;
  };
  for (const Case& c :
       {Case{&text::english(), false, true}, Case{japanese, false, false}, Case{japanese, true, true}}) {
    // Counts calls of the finder. It is declared before the context, whose callback holds a
    // reference to it, and so outlives that callback.
    int asked = 0;
    GuiFrameContext context(*gui, [&](const text::Language&) -> std::optional<ui::FontRecord> {
      ++asked;
      if (!c.found) return std::nullopt;
      // An empty record is enough, since the result depends on whether the finder returned a value
      // and not on what is in it.
      return ui::FontRecord{};
    });
    // English succeeds even though its finder would return nothing, because it needs no CJK font;
    // Japanese succeeds only when one is found.
    EXPECT_EQ(context.install_fonts(*c.language), c.expected);
    // English must not search at all, and Japanese must search exactly once, whether or not the
    // search succeeds.
    EXPECT_EQ(asked, c.language != &text::english() ? 1 : 0);
    if (!c.found) {
      EXPECT_FALSE(gui->fonts().fonts.contains("CJK"));
    }
  }
}

}  // namespace
}  // namespace vakro::shell
