// The program the demo packages install: a window titled with the app's name
// and version (VAKRO_DEMO_APP_TITLE, one executable per package), its name
// drawn inside. It ends when the window is closed or on SIGTERM or SIGINT.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kTitle[] = VAKRO_DEMO_APP_TITLE;
constexpr unsigned kWidth = 480;
constexpr unsigned kHeight = 240;

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) {
  stop_requested = 1;
}

void draw(Display* display, Window window, GC gc) {
  XClearWindow(display, window);
  XDrawString(display, window, gc, 24, static_cast<int>(kHeight / 2), kTitle,
              static_cast<int>(std::strlen(kTitle)));
  XFlush(display);
}

}  // namespace

int main() {
  struct sigaction action {};
  action.sa_handler = request_stop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open the display %s\n", kTitle,
                 name != nullptr ? name : "(DISPLAY is not set)");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                            BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, kTitle);
  XClassHint class_hint{};
  char class_name[] = "VakroDemoApp";
  class_hint.res_name = class_name;
  class_hint.res_class = class_name;
  XSetClassHint(display, window, &class_hint);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &delete_window, 1);
  XSelectInput(display, window, ExposureMask | StructureNotifyMask);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, screen));
  XMapWindow(display, window);
  XFlush(display);

  // Events come through the connection's descriptor so a signal ends the wait.
  pollfd connection{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
  bool open = true;
  bool destroyed = false;  // by another client, as a window manager may
  while (open && stop_requested == 0) {
    while (open && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == Expose && event.xexpose.count == 0) draw(display, window, gc);
      if (event.type == DestroyNotify) {
        open = false;
        destroyed = true;
      }
      if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == delete_window)
        open = false;
    }
    if (!open || stop_requested != 0) break;
    if (poll(&connection, 1, -1) < 0 && errno != EINTR) break;
    if ((connection.revents & (POLLHUP | POLLERR)) != 0) break;
  }
  XFreeGC(display, gc);
  if (!destroyed) XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
