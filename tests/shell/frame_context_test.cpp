// The frame context the shell hands the window state: one typed memory
// shared with the toolkit's widgets, and the fonts it installs.
#include <gtest/gtest.h>

#include "shell/tray.h"
#include "ui/state/launcher_app.h"
#include "ui/toolkit/gui_context.h"

namespace vakro::shell {
namespace {

TEST(GuiFrameContext, WhatTheStateStoresUnderAnIdIsWhatAViewReads) {
  const auto gui = ui::GuiContext::create();
  GuiFrameContext context(*gui);
  ui::state::AddRepositoryState page;
  page.open = true;
  page.url = "https://vakro.example/repo";
  context.put(ui::state::kAddRepositoryId, page);

  const ui::Id id = ui::Id::from(ui::state::kAddRepositoryId);
  auto* seen = gui->find_memory<ui::state::AddRepositoryState>(id);
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->open);
  seen->url = "edited by the view";
  EXPECT_EQ(context.get<ui::state::AddRepositoryState>(ui::state::kAddRepositoryId)->url,
            "edited by the view");

  // Another type under the same id is another entry; removal takes both.
  gui->memory<int>(id, 7);
  EXPECT_EQ(context.get<std::string>(ui::state::kAddRepositoryId), nullptr);
  EXPECT_EQ(*context.get<int>(ui::state::kAddRepositoryId), 7);
  context.remove(ui::state::kAddRepositoryId);
  EXPECT_EQ(context.get<ui::state::AddRepositoryState>(ui::state::kAddRepositoryId), nullptr);
  EXPECT_EQ(gui->find_memory<int>(id), nullptr);
}

TEST(GuiFrameContext, InstallFontsTellsWhetherTheCjkFontWasFound) {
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
    int asked = 0;
    GuiFrameContext context(*gui, [&](const text::Language&) -> std::optional<ui::FontRecord> {
      ++asked;
      if (!c.found) return std::nullopt;
      return ui::FontRecord{};
    });
    EXPECT_EQ(context.install_fonts(*c.language), c.expected);
    EXPECT_EQ(asked, c.language != &text::english() ? 1 : 0);
    if (!c.found) {
      EXPECT_FALSE(gui->fonts().fonts.contains("CJK"));
    }
  }
}

}  // namespace
}  // namespace vakro::shell
