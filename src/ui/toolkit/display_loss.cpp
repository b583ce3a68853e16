#include "ui/toolkit/display_loss.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>

namespace vakro::ui {
namespace {

std::atomic<std::function<void()>*> watched{nullptr};
XIOErrorHandler previous = nullptr;

int on_io_error(Display*) {
  // What on_lost does may itself meet the dead connection: it runs once.
  if (std::function<void()>* on_lost = watched.exchange(nullptr)) (*on_lost)();
  std::_Exit(1);
}

}  // namespace

DisplayLossWatch::DisplayLossWatch(std::function<void()> on_lost) : on_lost_(std::move(on_lost)) {
  watched.store(&on_lost_);
  previous = XSetIOErrorHandler(on_io_error);
}

DisplayLossWatch::~DisplayLossWatch() {
  XSetIOErrorHandler(previous);
  watched.store(nullptr);
}

}  // namespace vakro::ui
