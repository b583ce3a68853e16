#pragma once
// Another program's copy, as the window meets it: the CLIPBOARD selection
// owned on a connection of its own and answered with fixed bytes. Xlib stays
// out of the tests' own sources, whose names its macros would take.
#include <memory>
#include <string>

namespace vakro::test_support {

class ClipboardOwner {
 public:
  // Owns the selection of `display` once this returns; answers UTF8_STRING
  // requests with `text`, as it is, until it is destroyed.
  ClipboardOwner(const std::string& display, std::string text);
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // False when the display could not be opened.
  [[nodiscard]] bool ok() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vakro::test_support
