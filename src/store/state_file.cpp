#include "store/state_file.h"

#include <fmt/format.h>

#include "platform/atomic_file.h"
#include "store/real_directory.h"

namespace vakro::store {

namespace fs = std::filesystem;

fs::path temporary_sibling(const fs::path& target) {
  fs::path temporary = target;
  temporary.replace_extension("tmp");
  return temporary;
}

std::expected<void, std::string> write_file_atomic(const fs::path& target, std::string_view bytes) {
  if (!target.has_relative_path()) return std::unexpected("no parent folder");
  if (auto checked = check_real_directory(target.parent_path(), FolderNaming::ByPath); !checked)
    return checked;
  const auto replaced = platform::replace_file(target, temporary_sibling(target), bytes);
  if (replaced) return {};
  const platform::ReplaceError& error = replaced.error();
  const std::string_view verb = [&] {
    switch (error.step) {
      case platform::ReplaceStep::CreateFolder:
        return "create";
      case platform::ReplaceStep::CreateTemporary:
      case platform::ReplaceStep::WriteTemporary:
        return "write";
      case platform::ReplaceStep::LinkedTarget:
      case platform::ReplaceStep::Replace:
        break;
    }
    return "replace";
  }();
  return std::unexpected(
      fmt::format("couldn't {} {} ({})", verb, error.path.string(), error.error.message()));
}

}  // namespace vakro::store
