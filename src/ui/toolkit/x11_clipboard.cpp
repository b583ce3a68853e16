/*
 * Reads and sets the system clipboard, going through GLFW when this program owns the selection and
 * asking the owner directly when another does. For a foreign owner a short-lived second connection
 * requests a conversion, waits for the answer with a deadline, and collects the text from a
 * property on its own window, in one piece or in INCR parts. A read that fails or times out comes
 * back as empty text. Setting records which window then owns the selection, and later reads
 * compare against it.
 */
#include "ui/toolkit/x11_clipboard.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "base/unicode.h"

// GLFW's own declaration (glfw3native.h) would pull in the RandR headers.
extern "C" GLFWAPI Display* glfwGetX11Display(void);

namespace vakro::ui {
namespace {

using Clock = std::chrono::steady_clock;

// No more is taken from one paste.
constexpr std::size_t kMaxClipboardBytes = 16 << 20;

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// A connection and a window of its own, so the events of the exchange never
// mix with GLFW's.
class Requestor {
 public:
  explicit Requestor(const char* display_name) : display_(XOpenDisplay(display_name)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_.get(), DefaultRootWindow(display_.get()), 0, 0, 1, 1, 0, 0, 0);
    // Selected before any conversion is requested, since the parts of an INCR answer are announced
    // only by property events.
    XSelectInput(display_.get(), window_, PropertyChangeMask);
    property_ = XInternAtom(display_.get(), "VAKRO_CLIPBOARD", False);
  }
  ~Requestor() {
    // The body runs before display_ is destroyed, so the window goes while its connection is still
    // open.
    if (display_) XDestroyWindow(display_.get(), window_);
  }
  Requestor(const Requestor&) = delete;
  Requestor& operator=(const Requestor&) = delete;

  std::optional<std::string> read() {
    if (!display_) return std::nullopt;
    Display* display = display_.get();
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // As GLFW asks: UTF-8 first, then Latin-1 text.
    for (const Atom target : {utf8, static_cast<Atom>(XA_STRING)}) {
      XConvertSelection(display, clipboard, target, property_, window_, CurrentTime);
      XEvent notice;
      // Silence ends the read at once, without trying Latin-1; only an explicit refusal, a
      // property of None, moves on to the next target.
      if (!wait_for(notice, [&](const XEvent& event) {
            return event.type == SelectionNotify && event.xselection.requestor == window_;
          }))
        return std::nullopt;
      if (notice.xselection.property == None) continue;
      auto bytes = take_property();
      if (!bytes) return std::nullopt;
      if (target == XA_STRING) {
        std::u32string latin1;
        // Latin-1 bytes equal their code points: 0xE9 becomes U+00E9, two bytes in UTF-8. Without
        // the unsigned cast a signed char would turn it into a huge value.
        for (const char c : *bytes) latin1 += static_cast<char32_t>(static_cast<unsigned char>(c));
        return unicode::encode_utf8(latin1);
      }
      return bytes;
    }
    return std::string();
  }

 private:
  template <typename Matches>
  bool wait_for(XEvent& found, Matches matches) {
    struct Search {
      Matches* matches;
      static Bool test(Display*, XEvent* event, XPointer self) {
        return (*reinterpret_cast<Search*>(self)->matches)(*event) ? True : False;
      }
    } search{&matches};
    // The deadline is set per wait, so each INCR part gets the full patience again.
    const Clock::time_point deadline = Clock::now() + kClipboardPatience;
    for (;;) {
      // Events that don't match stay queued for later waits. The test runs inside Xlib and must
      // not call Xlib itself.
      if (XCheckIfEvent(display_.get(), &found, &Search::test, reinterpret_cast<XPointer>(&search)))
        return true;
      // Rounded up, so 0.4 ms left still sleeps 1 ms instead of counting as expired.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      XFlush(display_.get());
      pollfd watched{.fd = ConnectionNumber(display_.get()), .events = POLLIN, .revents = 0};
      ::poll(&watched, 1, static_cast<int>(std::min<long>(left, INT_MAX)));
    }
  }

  // The property's bytes, deleted as read; an INCR answer is gathered part
  // by part.
  std::optional<std::string> take_property() {
    auto first = read_property();
    if (!first) return std::nullopt;
    // Reading deleted the INCR announcement, which is the owner's signal to start sending parts.
    if (first->type != XInternAtom(display_.get(), "INCR", False)) return std::move(first->bytes);
    std::string text;
    for (;;) {
      XEvent event;
      if (!wait_for(event, [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ &&
                   e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue;
          }))
        return std::nullopt;
      auto part = read_property();
      if (!part) return std::nullopt;
      // A notice from before the part was written finds no property; the
      // owner ends with a part of no bytes.
      if (part->type == None) continue;
      if (part->bytes.empty()) return text;
      text += part->bytes;
      // Stops at 16 MiB even if the owner has more parts to send.
      if (text.size() >= kMaxClipboardBytes) return text.substr(0, kMaxClipboardBytes);
    }
  }

  struct Property {
    Atom type = None;
    std::string bytes{};
  };
  std::optional<Property> read_property() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, hence the division by 4: 4,194,304 units are 16 MiB. True
    // deletes the property once it has been read to its end, and that deletion asks an INCR owner
    // for the next part.
    if (XGetWindowProperty(display_.get(), window_, property_, 0, kMaxClipboardBytes / 4, True,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success)
      return std::nullopt;
    const std::unique_ptr<unsigned char, decltype(&XFree)> owner(data, XFree);
    Property property{.type = type};
    // Text comes in bytes; an INCR announcement is one 32-bit size, unused.
    if (format == 8 && data != nullptr) property.bytes.assign(reinterpret_cast<const char*>(data), count);
    return property;
  }

  std::unique_ptr<Display, DisplayClose> display_;
  Window window_ = None;
  Atom property_ = None;
};

}  // namespace

std::string X11Clipboard::text() {
  Display* display = glfwGetX11Display();
  const Window owner =
      display != nullptr ? XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) : None;
  if (display != nullptr && owner == None) return {};
  // Asking ourselves through a second connection would stall: GLFW answers such requests while
  // processing events, and this thread would be waiting instead.
  if (display == nullptr || owner == own_owner_) {
    const char* text = glfwGetClipboardString(window_);
    return text != nullptr ? text : "";
  }
  return Requestor(DisplayString(display)).read().value_or(std::string());
}

void X11Clipboard::set_text(std::string_view text) {
  // The copy supplies the terminating zero GLFW needs; text after an embedded zero byte is not
  // passed on.
  glfwSetClipboardString(window_, std::string(text).c_str());
  // Read back after setting, so the recorded window is the one that now holds the selection.
  if (Display* display = glfwGetX11Display())
    own_owner_ = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
}

}  // namespace vakro::ui
