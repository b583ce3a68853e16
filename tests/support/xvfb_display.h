#pragma once
// A virtual X display for whole-window tests: Xvfb picks a free display
// number itself (-displayfd), DISPLAY points at it while the fixture lives.
// The cases of one program share program_display(): starting Xvfb costs
// more than most window cases take.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vakro::test_support {

class XvfbDisplay {
 public:
  // `extra_arguments` go to Xvfb after the screen's (such as "-extension GLX");
  // `screen` is its size and depth.
  explicit XvfbDisplay(const std::vector<std::string>& extra_arguments = {},
                       const std::string& screen = "1280x1024x24");
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // False when Xvfb could not start; the reason says why.
  bool running() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::string& reason() const { return reason_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string reason_;
  std::optional<std::string> previous_display_;
};

// The display every window case of this program shares: started by the
// first case that asks, stopped when the program ends. DISPLAY points at
// it again on every call, in case a case pointed it elsewhere.
const XvfbDisplay& program_display();

}  // namespace vakro::test_support
