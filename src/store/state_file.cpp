/*
 * Hands the bytes to platform::replace_file together with a temporary name in the target's folder,
 * then turns a failed step into one line of text for the caller.
 */
#include "store/state_file.h"

#include <fmt/format.h>

#include "platform/atomic_file.h"

namespace vakro::store {

namespace fs = std::filesystem;

fs::path temporary_sibling(const fs::path& target) {
  fs::path temporary = target;
  temporary.replace_extension("tmp");
  return temporary;
}

std::expected<void, std::string> write_file_atomic(const fs::path& target, std::string_view bytes) {
  // True for an empty path and for a bare root such as "/", which name no file to replace.
  if (!target.has_relative_path()) return std::unexpected("no parent folder");
  const auto replaced = platform::replace_file(target, temporary_sibling(target), bytes);
  if (replaced) return {};
  const platform::ReplaceError& error = replaced.error();
  // A refusal brings its own complete text, so it skips the "couldn't ..." wrapping below.
  if (error.step == platform::ReplaceStep::RefusedFolder) return std::unexpected(error.refusal);
  const std::string_view verb = [&] {
    // There is no default label, so a compiler can warn when a new step is added. RefusedFolder
    // has already returned above and is listed for completeness.
    switch (error.step) {
      case platform::ReplaceStep::CreateFolder:
        return "create";
      case platform::ReplaceStep::CreateTemporary:
      case platform::ReplaceStep::WriteTemporary:
        return "write";
      case platform::ReplaceStep::LinkedTarget:
      case platform::ReplaceStep::RefusedFolder:
      case platform::ReplaceStep::Replace:
        break;
    }
    return "replace";
  }();
  return std::unexpected(
      fmt::format("couldn't {} {} ({})", verb, error.path.string(), error.error.message()));
}

}  // namespace vakro::store
