/*
 * Keeps each registry root as JSON text on disk and answers every call from a freshly parsed copy;
 * the object itself holds just the folder path. Lookups go through load, which gives an empty tree
 * when the folder or file is missing, and then put their question to the RegistryTree. Edits hand
 * a lambda to change, which holds the folder's lock across load, the edit and store. tree_to_json
 * and tree_from_json are the two halves of the file format and have to be altered together.
 */
#include "platform/file_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <fmt/std.h>

#include "base/hex.h"
#include "base/json_decode.h"
#include "base/json_writer.h"
#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "platform/file_lock.h"
#include "platform/private_files.h"
#include "platform/real_directory.h"

namespace vakro::platform {
namespace {

// Far above any tree the launcher and its installers write; a larger file
// is not ours.
constexpr std::size_t kMaxTreeFileBytes = 64 * 1024 * 1024;

// Returns the bare unexpected wrapper, which converts to a RegistryResult of any value type, so
// one helper serves every function here.
std::unexpected<RegistryError> fail(RegistryErrorCode code, std::string message) {
  return std::unexpected(RegistryError{code, std::move(message)});
}

// Takes the errno number as an argument so that it is read before the formatting can change errno.
// The code is Io whatever the number.
std::unexpected<RegistryError> io_failure(std::string_view what, const std::filesystem::path& path,
                                          int error) {
  return fail(RegistryErrorCode::Io, fmt::format("{} {}: {}", what, path, std::strerror(error)));
}

// A folder refused for writing is named by its refusal.
std::unexpected<RegistryError> io_failure(std::string_view what, const std::filesystem::path& path,
                                          const std::error_code& error) {
  // The refusal's message is used alone: `what` and `path` are left out of it.
  if (is_refused_folder(error)) return fail(RegistryErrorCode::Refused, error.message());
  return fail(RegistryErrorCode::Io, fmt::format("{} {}: {}", what, path, error.message()));
}

// The current user's tree is one file for both views, so `view` counts only for the machine root.
// A key other than CurrentUser lands in one of the two machine files.
const char* tree_file_name(RegistryRoot root) {
  if (root.key == RootKey::CurrentUser) return "HKEY_CURRENT_USER.json";
  return root.view == RegistryView::Key64 ? "HKEY_LOCAL_MACHINE.json" : "HKEY_LOCAL_MACHINE-32.json";
}

// ---------------------------------------------------------------------------
// The file's text: {"keys":[{"path":"A\\B","values":[{"name":"N","type":1,"data":"4100"}]}]}

std::optional<std::vector<std::uint8_t>> from_hex(std::string_view hex) {
  // Only the lower case this file is written in.
  const auto digit = [](char c) -> std::optional<unsigned> {
    // Turned away before hex_digit_value is asked, so "4a" gives the byte 74 while "4A" makes the
    // whole text invalid.
    if (c >= 'A' && c <= 'F') return std::nullopt;
    return hex_digit_value(c);
  };
  // The loop takes digits in pairs and would read past the end on an odd length. Empty text passes
  // and gives an empty vector, which is how a value without data is stored.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const auto high = digit(hex[i]);
    const auto low = digit(hex[i + 1]);
    if (!high || !low) return std::nullopt;
    // The first digit is the high half: "41" gives 4 * 16 + 1 = 65.
    bytes.push_back(static_cast<std::uint8_t>(*high * 16 + *low));
  }
  return bytes;
}

// The member names and nesting written here are the ones read_key and read_named_value ask for,
// and they mark each as Required: leaving one out, even for an empty list, would make the file
// unreadable to load.
std::string tree_to_json(const RegistryTree& tree) {
  json::Writer writer;
  writer.begin_object().key("keys").begin_array();
  for (const RegistryTree::Key& key : tree.keys()) {
    writer.begin_object().key("path").string(key.path).key("values").begin_array();
    for (const RegistryTree::NamedValue& value : key.values) {
      writer.begin_object()
          .key("name")
          .string(value.name)
          .key("type")
          .unsigned_integer(static_cast<std::uint32_t>(value.value.type))
          .key("data")
          .string(hex_lower(value.value.data))
          .end_object();
    }
    writer.end_array().end_object();
  }
  writer.end_array().end_object();
  return writer.take();
}

// The field readers write into `out` through references, so `out` has to be declared before them
// and stay in place until read_record_into is done.
json::Result<RegistryTree::NamedValue> read_named_value(const json::Value& value) {
  RegistryTree::NamedValue out;
  const json::Field fields[] = {
      {"name", json::Presence::Required, json::into(out.name, json::read_string)},
      {"type", json::Presence::Required,
       [&](const json::Value& v) -> json::Result<void> {
         auto type = json::read_u32(v);
         if (!type) return std::unexpected(std::move(type.error()));
         // The number is not compared with the known enumerators, so an unfamiliar type is no
         // parse error.
         out.value.type = static_cast<ValueType>(*type);
         return {};
       }},
      {"data", json::Presence::Required,
       [&](const json::Value& v) -> json::Result<void> {
         auto hex = json::read_string(v);
         if (!hex) return std::unexpected(std::move(hex.error()));
         auto bytes = from_hex(*hex);
         if (!bytes) return std::unexpected(json::invalid_value(v, "lower-case hexadecimal bytes"));
         out.value.data = std::move(*bytes);
         return {};
       }},
  };
  return json::read_record_into(value, {.name = "struct RegistryValue"}, fields, out);
}

json::Result<RegistryTree::Key> read_key(const json::Value& value) {
  RegistryTree::Key key;
  const json::Field fields[] = {
      {"path", json::Presence::Required, json::into(key.path, json::read_string)},
      {"values", json::Presence::Required,
       [&](const json::Value& v) { return json::assign(key.values, json::read_list(v, read_named_value)); }},
  };
  return json::read_record_into(value, {.name = "struct RegistryKey"}, fields, key);
}

// Turns a JSON failure of any depth into Corrupt with the decoder's own text. The file's name is
// not known here; load adds it. Keys that parse still have to pass through
// RegistryTree::from_keys, which builds the tree.
RegistryResult<RegistryTree> tree_from_json(std::string_view text) {
  auto keys =
      json::read_document(text, [](const json::Value& root) -> json::Result<std::vector<RegistryTree::Key>> {
        std::vector<RegistryTree::Key> keys;
        const json::Field fields[] = {
            {"keys", json::Presence::Required,
             [&](const json::Value& v) { return json::assign(keys, json::read_list(v, read_key)); }},
        };
        return json::read_record_into(root, {.name = "struct RegistryTree"}, fields, keys);
      });
  if (!keys) return fail(RegistryErrorCode::Corrupt, keys.error().to_string());
  return RegistryTree::from_keys(std::move(*keys));
}

// A missing folder holds empty trees; a folder that is a link or no folder
// at all is refused. Inside the launcher's own folders a link or another
// user's folder is refused for reading too: its trees (proxies, Uninstall
// entries, the machine's facts) could be anyone's.
RegistryResult<bool> folder_exists(const std::filesystem::path& folder) {
  // A relative folder would follow the working directory around.
  if (!folder.is_absolute()) {
    return fail(RegistryErrorCode::Io, fmt::format("registry folder {} is not an absolute path", folder));
  }
  // Only a refusal ends the call here. Another error from the check is passed over, because the
  // lstat below tells a missing folder from one that cannot be examined.
  if (const std::error_code refused = check_folder_and_above(folder); is_refused_folder(refused))
    return fail(RegistryErrorCode::Refused, refused.message());
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    // A missing parent gives ENOENT as well, so a path of which nothing exists yet counts as an
    // absent folder and not as a failure.
    if (errno == ENOENT) return false;
    return io_failure("cannot examine registry folder", folder, errno);
  }
  // lstat describes a link itself, not its target, so a link to a folder fails this test too.
  if (!S_ISDIR(info.st_mode))
    return fail(RegistryErrorCode::Io, fmt::format("registry folder {} is not a folder", folder));
  return true;
}

}  // namespace

FileRegistry::FileRegistry(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Takes no lock. Lookups may call it at any time because store swaps in a whole file, while change
// calls it with the lock already held.
RegistryResult<RegistryTree> FileRegistry::load(RegistryRoot root) const {
  auto exists = folder_exists(folder_);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return RegistryTree();
  const std::filesystem::path file = folder_ / tree_file_name(root);
  // The limit, 67,108,864 bytes, bounds the memory one call can take for the text.
  auto text = read_bounded(file, {.max_bytes = kMaxTreeFileBytes, .refuse_link = true});
  if (!text) {
    // The folder exists but this root was never written: after a first change to the current
    // user's tree, both machine roots still load as empty trees.
    if (text.error() == std::errc::no_such_file_or_directory) return RegistryTree();
    // Size is reported as Corrupt, not Io: the file can be read, but its content is not accepted.
    if (text.error() == std::errc::file_too_large) {
      return fail(RegistryErrorCode::Corrupt, fmt::format("registry file {} is too large", file));
    }
    return io_failure("cannot read registry file", file, text.error().value());
  }
  auto tree = tree_from_json(*text);
  // The error is rebuilt only to put the file's path in front of the message.
  if (!tree)
    return fail(RegistryErrorCode::Corrupt, fmt::format("registry file {}: {}", file, tree.error().message));
  return tree;
}

// Relies on change having made the folder, since replace_file is told not to create any, and on
// change holding the lock.
RegistryResult<void> FileRegistry::store(RegistryRoot root, const RegistryTree& tree) const {
  const std::filesystem::path file = folder_ / tree_file_name(root);
  // Writers of one folder hold its lock, so a fixed temporary name is safe.
  auto replaced = replace_file(file, file.string() + ".tmp", tree_to_json(tree), {.create_folders = false});
  if (!replaced) {
    // The failed step picks the wording, and error.path names the path that step failed on, which
    // need not be `file`. The error_code overload of io_failure keeps a refusal a Refused.
    const ReplaceError& error = replaced.error();
    const char* what = error.step == ReplaceStep::Replace ? "cannot replace registry file"
                       : error.step == ReplaceStep::WriteTemporary
                           ? "cannot write registry file"
                           : "cannot create a temporary registry file";
    return io_failure(what, error.path, error.error);
  }
  return {};
}

// The one way edits reach the disk. The order matters: the folder comes first because the lock
// file lives in it, then the lock, then the load. If two writers loaded before locking, one adding
// key A and the other key B, the later store would drop the earlier key.
RegistryResult<void> FileRegistry::change(RegistryRoot root,
                                          const std::function<RegistryResult<void>(RegistryTree&)>& apply) {
  auto exists = folder_exists(folder_);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) {
    if (const std::error_code error = create_private_folders(folder_))
      return io_failure("cannot create registry folder", folder_, error);
  }
  auto lock = FileLock::acquire(folder_ / "registry.lock");
  if (!lock) return io_failure("cannot lock registry folder", folder_, lock.error());
  auto tree = load(root);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // The edit was made on a copy in memory, so returning here leaves the file as it was, even if
  // `apply` had altered part of the tree.
  if (auto applied = apply(*tree); !applied) return applied;
  // `lock` is still in scope while store runs, so the next writer loads the finished file. A
  // successful `apply` leads to a rewrite even when it changed nothing.
  return store(root, *tree);
}

RegistryResult<void> FileRegistry::key_exists(RegistryRoot root, std::string_view path) const {
  auto tree = load(root);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return tree->key_exists(path);
}

RegistryResult<RegistryValue> FileRegistry::read_value(RegistryRoot root, std::string_view path,
                                                       std::string_view name) const {
  auto tree = load(root);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return tree->read_value(path, name);
}

// The index counts within the tree as it is at this call. A caller stepping through 0, 1, 2 loads
// the file each time, so a change by another process in between can shift the positions.
RegistryResult<std::string> FileRegistry::subkey_name(RegistryRoot root, std::string_view path,
                                                      std::uint32_t index) const {
  auto tree = load(root);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return tree->subkey_name(path, index);
}

// The lambda captures its arguments by reference. That holds because change runs it before
// returning and does not keep it; the other edits below depend on the same.
RegistryResult<void> FileRegistry::create_key(RegistryRoot root, std::string_view path) {
  return change(root, [&](RegistryTree& tree) { return tree.create_key(path); });
}

RegistryResult<void> FileRegistry::set_value(RegistryRoot root, std::string_view path, std::string_view name,
                                             const RegistryValue& value) {
  return change(root, [&](RegistryTree& tree) { return tree.set_value(path, name, value); });
}

RegistryResult<void> FileRegistry::delete_value(RegistryRoot root, std::string_view path,
                                                std::string_view name) {
  return change(root, [&](RegistryTree& tree) { return tree.delete_value(path, name); });
}

RegistryResult<void> FileRegistry::delete_key(RegistryRoot root, std::string_view path) {
  return change(root, [&](RegistryTree& tree) { return tree.delete_key(path); });
}

}  // namespace vakro::platform
