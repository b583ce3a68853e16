#pragma once
// A counter descriptor another thread's poll loop can wait on (eventfd):
// signal from any thread, drain on the waiting one.
#include <expected>
#include <system_error>

#include "platform/file_handle.h"

namespace vakro::platform {

class EventFd {
 public:
  [[nodiscard]] static std::expected<EventFd, std::error_code> create();

  [[nodiscard]] int fd() const { return handle_.get(); }
  void signal() const;
  // Resets the counter; never blocks.
  void drain() const;

 private:
  explicit EventFd(FileHandle handle) : handle_(std::move(handle)) {}
  FileHandle handle_;
};

}  // namespace vakro::platform
