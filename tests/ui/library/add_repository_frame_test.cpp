// The add-repository page inside the whole frame, headless: what the page
// sends and what the backend answers both stay in the page the frame keeps
// in memory, from the typed address to the repository in the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/repository_list.h"
#include "support/state_fakes.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/frame.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace vakro::ui::library {
namespace {

using state::AddRepositoryState;
using state::testing::StateFixture;
namespace events = backend::events;
namespace requests = backend::requests;

// The page is filled with this key and the answer carries it too, so one text serves the request
// check and the comparison of whole entries.
constexpr std::string_view kRepositoryKey = "MCowBQYDK2VwAyEAq83vEjzeZ0mIK1Yt0bpVfzFJ0g8=";

PointerButtonEvent button(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

model::RepositoryConfig verified_repository() {
  model::RepositoryConfig config;
  config.id = "tools";
  config.name = {.en = "Tools", .ar = "أدوات"};
  config.url = "https://h/r.json";
  config.public_key = std::string(kRepositoryKey);
  config.product_count = 3;
  return config;
}

// One GuiContext lives through all passes of a test, so the page state written in one pass is
// still there in the next. Tests act through clicks, input and polls, then read the page, the
// drawn records and the fake host.
class Window {
 public:
  // The driver is built from gui_, so gui_ has to stay declared before driver_: members are
  // initialised in the order of their declaration, not of this list.
  Window() : gui_(GuiContext::create()), driver_(gui_, {1120, 760}) { install_fonts(*gui_, nullptr); }

  void frame(std::vector<InputEvent> events = {}) {
    driver_.run(
        [this](Ui& root) {
          frame::draw_frame(state.app, root, state.shell,
                            [](const text::Language&) { return std::optional<FontRecord>(); });
        },
        std::move(events));
  }
  // One poll as the shell makes it, the backend answering with `batch`.
  void poll(std::vector<backend::BackendEvent> batch) {
    // The batch is queued before the poll so that this very poll picks it up. An empty batch
    // stands for a poll where the backend has nothing to say.
    state.host->batches.push_back(std::move(batch));
    GuiFrameContext context(*gui_);
    state::poll_backend(state.app, context, state.shell);
  }
  // Move, press and release each get a pass of their own. The position comes from the records of
  // the last pass, so the widget must already have been drawn; if it was not, no input is sent and
  // the result is false.
  bool click(std::string_view label, std::optional<WidgetType> type = std::nullopt) {
    const std::optional<WidgetRecord> found = record(label, type);
    if (!found) return false;
    const Vec2 at = found->rect.center();
    frame({PointerMoved{at}});
    frame({button(at, true)});
    frame({button(at, false)});
    return true;
  }
  std::optional<WidgetRecord> record(std::string_view label,
                                     std::optional<WidgetType> type = std::nullopt) const {
    // The first match wins, so pass a type where a caption and its control could share a label.
    for (const WidgetRecord& r : gui_->accessibility()) {
      if (r.label == label && (!type || r.type == *type)) return r;
    }
    return std::nullopt;
  }
  void open_page() {
    // This is the id the page's state is kept under, so writing here opens the page that the frame
    // draws. The error is planted to show later that a fetch clears it.
    AddRepositoryState& page = gui_->memory<AddRepositoryState>(Id::from(state::kAddRepositoryId));
    page.open = true;
    page.public_key = std::string(kRepositoryKey);
    page.error = "An earlier failure";
  }
  // The result can be null; both tests assert against that before their first read through it.
  AddRepositoryState* page() {
    return gui_->find_memory<AddRepositoryState>(Id::from(state::kAddRepositoryId));
  }

  StateFixture state;

 private:
  std::shared_ptr<GuiContext> gui_;
  HeadlessDriver driver_;
};

TEST(AddRepositoryInTheFrame, TheRequestAndItsAnswerStayInThePageUntilTheRepositoryIsAdded) {
  Window window;
  for (int i = 0; i < 4; ++i) window.frame();
  window.open_page();
  // A modal only measures itself in its first pass and shows from the second, so click() would
  // find no field after a single pass.
  window.frame();
  window.frame();

  // The user types the address with spaces around it, then fetches.
  ASSERT_TRUE(window.click("Repository URL (HTTPS)", WidgetType::TextEdit));
  // Text goes to the focused field, which is why the click on the field comes first.
  window.frame({TextEvent{"  https://h/r.json  "}});
  ASSERT_NE(window.page(), nullptr);
  EXPECT_EQ(window.page()->url, "  https://h/r.json  ");
  ASSERT_TRUE(window.click("Fetch and verify"));
  // The whole transcript of this request type is compared, so a second request would fail here as
  // much as an untrimmed address.
  EXPECT_EQ(window.state.host->sent<requests::AddRepository>(),
            (std::vector<requests::AddRepository>{{"https://h/r.json", std::string(kRepositoryKey)}}));
  const AddRepositoryState* page = window.page();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->waiting);
  EXPECT_EQ(page->sent_url, "https://h/r.json");
  EXPECT_FALSE(page->error.has_value());
  window.frame();
  EXPECT_TRUE(window.record("Verifying repository…").has_value());

  window.poll({events::RepositoryAdded{verified_repository()}});
  window.frame();
  // Looked up again after the poll and the pass, so the checks read what the context holds now.
  page = window.page();
  EXPECT_FALSE(page->waiting);
  EXPECT_EQ(page->result, verified_repository());
  EXPECT_TRUE(window.record("Verified repository").has_value());

  ASSERT_TRUE(window.click("Add repository"));
  EXPECT_FALSE(window.page()->open);
  window.frame();
  EXPECT_FALSE(window.record("Verified repository").has_value());
  const std::vector<model::RepositoryConfig>& configured = window.state.app.settings.vakro.repositories;
  // Counting catches both a lost entry and a doubled one; the core entry must likewise be listed
  // exactly once after the add.
  EXPECT_EQ(std::ranges::count(configured, verified_repository()), 1);
  EXPECT_EQ(std::ranges::count_if(
                configured,
                [](const model::RepositoryConfig& entry) { return entry.id == settings::kCoreRepositoryId; }),
            1);

  // The next poll hands the changed list to the backend.
  window.poll({});
  // The list may have been sent before the add as well, so only the last one sent has to hold the
  // new repository.
  const auto lists = window.state.host->sent<requests::SetRepositories>();
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(std::ranges::count(lists.back().repositories, verified_repository()), 1);
}

TEST(AddRepositoryInTheFrame, NeitherEscNorABackdropClickClosesThePage) {
  Window window;
  for (int i = 0; i < 4; ++i) window.frame();
  window.open_page();
  window.frame();
  window.frame();
  window.frame({KeyEvent{keys::kEscape, true, false, {}}});
  // The point is 4 from the left edge of the 1120 wide window, out on the backdrop. Press and
  // release both land there, which makes it a full click.
  window.frame({PointerMoved{{4, 700}}});
  window.frame({button({4, 700}, true)});
  window.frame({button({4, 700}, false)});
  window.frame();
  ASSERT_NE(window.page(), nullptr);
  EXPECT_TRUE(window.page()->open);
  EXPECT_TRUE(window.record("Add repository…").has_value());
}

}  // namespace
}  // namespace vakro::ui::library
