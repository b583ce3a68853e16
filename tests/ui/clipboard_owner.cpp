/*
 * Plays a second program that holds the X clipboard, so that the window under test can paste from
 * it. The constructor opens a connection, takes the CLIPBOARD selection and starts a thread that
 * answers requests until the destructor stops it. From then on the thread is the one to use the
 * connection, so the setup comes before its start and the closing after its end.
 */
#include "clipboard_owner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <thread>

namespace vakro::test_support {

struct ClipboardOwner::State {
  Display* display = nullptr;
  Window window = 0;
  Atom clipboard = 0;
  Atom utf8 = 0;
  std::string text;
  std::jthread server;

  void answer(const XSelectionRequestEvent& request) const {
    XSelectionEvent notice{};
    notice.type = SelectionNotify;
    notice.display = request.display;
    notice.requestor = request.requestor;
    notice.selection = request.selection;
    notice.target = request.target;
    notice.time = request.time;
    // No property in the notice means the request was refused, which is the answer for any target
    // other than UTF8_STRING. The requestor gets a notice either way and does not wait in vain.
    notice.property = None;
    if (request.target == utf8 && request.property != None) {
      XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      // Named after the data is stored, as the requestor reads the property on receiving the
      // notice.
      notice.property = request.property;
    }
    XEvent event{};
    event.xselection = notice;
    XSendEvent(display, request.requestor, False, NoEventMask, &event);
    // Without the flush the notice could stay in Xlib's output buffer while the thread sleeps in
    // poll.
    XFlush(display);
  }

  void serve(const std::stop_token& stop) const {
    while (!stop.stop_requested()) {
      // Xlib may already have read events into its own queue, which poll on the socket would not
      // report, so the queue is emptied first.
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
      }
      // The wait ends after 50 ms even without traffic, so that a stop request is noticed.
      pollfd watched{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
      ::poll(&watched, 1, 50);
    }
  }
};

ClipboardOwner::ClipboardOwner(const std::string& display, std::string text)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.display = XOpenDisplay(display.c_str());
  if (state.display == nullptr) return;
  state.text = std::move(text);
  state.window = XCreateSimpleWindow(state.display, DefaultRootWindow(state.display), 0, 0, 1, 1, 0, 0, 0);
  state.clipboard = XInternAtom(state.display, "CLIPBOARD", False);
  state.utf8 = XInternAtom(state.display, "UTF8_STRING", False);
  XSetSelectionOwner(state.display, state.clipboard, state.window, CurrentTime);
  // Waits until the server has handled the requests, so the selection has its owner before the
  // constructor returns.
  XSync(state.display, False);
  // The reference stays good because the state lives on the heap and the destructor joins the
  // thread first.
  state.server = std::jthread([&state](std::stop_token stop) { state.serve(stop); });
}

ClipboardOwner::~ClipboardOwner() {
  if (state_->display == nullptr) return;
  state_->server.request_stop();
  // The thread must be done before the window and the connection go away beneath it.
  state_->server.join();
  XDestroyWindow(state_->display, state_->window);
  XCloseDisplay(state_->display);
}

bool ClipboardOwner::ok() const {
  return state_->display != nullptr;
}

}  // namespace vakro::test_support
