#pragma once
// The window thread's claim on an object: the thread that made it, or the
// one that took it over from its maker. Builds with assertions (Debug, the
// sanitizer build) stop at a call from any other thread; a release build
// checks nothing.
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <thread>

namespace vakro::ui {

class WindowThread {
 public:
  WindowThread() : owner_(std::this_thread::get_id()) {}
  // The calling thread claims the object; the thread that held it must be
  // done with it, the hand-over ordered by the caller (a future, a join).
  void take_over() { owner_ = std::this_thread::get_id(); }
  void check(std::source_location where = std::source_location::current()) const {
#ifndef NDEBUG
    if (std::this_thread::get_id() != owner_) {
      std::fprintf(stderr, "%s:%u: %s called off the window thread\n", where.file_name(), where.line(),
                   where.function_name());
      std::abort();
    }
#else
    (void)where;
#endif
  }

 private:
  std::thread::id owner_;
};

}  // namespace vakro::ui
