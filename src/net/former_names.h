#pragma once
// The download's files still name a few helpers by the library that held
// them before base and the platform layer did; these declarations keep those
// names until the files name the helpers where they live.
#include "base/ascii.h"
#include "platform/file_handle.h"

namespace vakro::feed {

using platform::FileHandle;
using platform::open_read_only;
using vakro::equals_ignoring_ascii_case;
using vakro::is_ascii_digit;

}  // namespace vakro::feed
