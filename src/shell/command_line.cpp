/*
 * Builds the version and help answers as finished text and leaves the printing to the caller.
 */
#include "shell/command_line.h"

#include <algorithm>

#include <fmt/format.h>

#include "catalog/va_version.h"

namespace vakro::shell {
namespace {

bool has_argument(std::span<const std::string_view> args, std::string_view long_form,
                  std::string_view short_form) {
  return std::ranges::any_of(args, [&](std::string_view a) { return a == long_form || a == short_form; });
}

}  // namespace

std::optional<std::string> command_line_answer(std::span<const std::string_view> args,
                                               std::string_view display_name) {
  // Both answers begin with this banner.
  const std::string banner = catalog::version_banner(display_name);
  if (has_argument(args, "--version", "-V")) return banner + "\n";
  if (has_argument(args, "--help", "-h")) {
    return fmt::format("{}\nUsage: {} [--version] [--help]\nCommand line: vezuzorari-cli --help\n", banner,
                       display_name);
  }
  // Other arguments are no error here: "--hidden" alone gives none, and the start goes on.
  return std::nullopt;
}

}  // namespace vakro::shell
