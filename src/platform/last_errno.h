#pragma once
// The calling thread's errno as an error code; read it right after the call
// that failed, before anything else can change errno.
#include <cerrno>
#include <system_error>

namespace vakro::platform {

inline std::error_code last_errno() {
  return {errno, std::generic_category()};
}

}  // namespace vakro::platform
