#pragma once
// Naming the calling thread, so debuggers and system tools show which
// worker it is.
#include <string_view>

namespace vakro::platform {

// Linux keeps at most 15 bytes of a name; longer names are cut. Failures
// are ignored: a name is only a help.
void name_current_thread(std::string_view name);

}  // namespace vakro::platform
