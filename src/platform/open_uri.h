#pragma once
// Opening a web address in the desktop's browser: the desktop's opener
// (xdg-open) gets the address as its one argument; no shell reads it.
#include <expected>
#include <string>
#include <string_view>

namespace vakro::platform {

// Starts the opener and returns without waiting for it; finished openers
// are reaped at the next call. The error text when it could not start.
[[nodiscard]] std::expected<void, std::string> open_uri(std::string_view uri);

}  // namespace vakro::platform
