// What a pass of the toast column returns takes away only the toasts it
// names: the expired first, then the oldest that did not fit, then the one
// clicked among those left.
#include "ui/state/toasts_click.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

struct ToastsCase {
  std::string_view name;
  ToastsPass pass;
  std::vector<std::string> left;
};

TEST(ToastsPasses, TakeAwayWhatTheyName) {
  const std::vector<ToastsCase> cases{
      {"nothing", {1, 0, std::nullopt}, {"a", "b", "c", "d"}},
      {"expired", {3, 0, std::nullopt}, {"c", "d"}},
      {"dropped", {1, 2, std::nullopt}, {"c", "d"}},
      {"clicked", {1, 0, 1}, {"a", "c", "d"}},
      {"clicked among those that fit", {3, 1, 0}, {}},
      {"all expired", {9, 0, std::nullopt}, {}},
      {"a click past the end", {1, 0, 4}, {"a", "b", "c", "d"}},
  };
  for (const ToastsCase& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture fixture;
    fixture.app.toasts = {{"a", 2, false}, {"b", 3, true}, {"c", 4, false}, {"d", 5, false}};
    apply_toasts_pass(fixture.app, c.pass);
    std::vector<std::string> left;
    for (const Toast& toast : fixture.app.toasts) left.push_back(toast.text);
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
}  // namespace vakro::ui::state
