/*
 * Keeps one root's keys in a flat map from upper-cased path to node and derives the hierarchy from
 * the path text alone. Each path goes through parse_path, which validates it and folds its case,
 * so lookups compare folded text while nodes keep the case of creation. create_key adds missing
 * ancestors and delete_key refuses a key with descendants, so a node's ancestors are present as
 * long as it is. The constructor supplies the root node, which cannot be deleted.
 */
#include "platform/registry_tree.h"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "base/unicode.h"

namespace vakro::platform {
namespace {

std::unexpected<RegistryError> fail(RegistryErrorCode code, std::string message) {
  return std::unexpected(RegistryError{code, std::move(message)});
}

std::unexpected<RegistryError> key_not_found(std::string_view path) {
  return fail(RegistryErrorCode::NotFound, fmt::format("registry key \"{}\" not found", path));
}

std::unexpected<RegistryError> value_not_found(std::string_view name, std::string_view path) {
  return fail(RegistryErrorCode::NotFound,
              fmt::format("registry value \"{}\" not found in \"{}\"", name, path));
}

// Windows compares names by each character's simple upper-case mapping.
std::string fold(std::string_view name) {
  // The simple mapping turns one character into one, so "ß" stays as it is and does not grow to
  // "SS". Names are checked as UTF-8 before they get here; ill-formed ones could otherwise
  // collapse into U+FFFD and match each other.
  std::string out;
  out.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    unicode::append_utf8(
        out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(unicode::next_code_point(name, pos)))));
  }
  return out;
}

// The components are views into the path given to parse_path and are valid only while that text
// lives; folded owns its text and is the key into nodes_.
struct ParsedPath {
  std::vector<std::string_view> components;  // empty for the root key
  std::string folded;
};

RegistryResult<ParsedPath> parse_path(std::string_view path) {
  ParsedPath parsed;
  if (path.empty()) return parsed;
  if (!unicode::is_valid_utf8(path))
    return fail(RegistryErrorCode::InvalidName, "registry path is not UTF-8");
  std::size_t start = 0;
  for (;;) {
    // With no separator left, end is the path's size and this is the last component. A leading,
    // doubled or trailing "\" gives an empty one: for "A\" the second round starts at 2, the size,
    // and fails.
    const std::size_t end = std::min(path.find('\\', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (component.empty()) {
      return fail(RegistryErrorCode::InvalidName,
                  fmt::format("empty component in registry path \"{}\"", path));
    }
    if (!parsed.components.empty()) parsed.folded += '\\';
    parsed.folded += fold(component);
    parsed.components.push_back(component);
    if (end == path.size()) return parsed;
    start = end + 1;
  }
}

RegistryResult<std::string> fold_value_name(std::string_view name) {
  if (!unicode::is_valid_utf8(name))
    return fail(RegistryErrorCode::InvalidName, "registry value name is not UTF-8");
  return fold(name);
}

// The closing separator keeps siblings out: "SOFTWARE\" does not match "SOFTWARE2\X". The root
// needs none, as every path lies under it.
std::string children_prefix(const std::string& folded) {
  return folded.empty() ? std::string() : folded + "\\";
}

// Folds each stored name in turn, so folded_name must already be folded. Values is deduced, so
// const and mutable vectors both work and give matching iterators.
template <typename Values>
auto find_value(Values& values, const std::string& folded_name) {
  return std::ranges::find_if(values,
                              [&](const RegistryTree::NamedValue& v) { return fold(v.name) == folded_name; });
}

}  // namespace

RegistryTree::RegistryTree() {
  nodes_.emplace(std::string(), Node{});
}

RegistryResult<RegistryTree> RegistryTree::from_keys(std::vector<Key> keys) {
  RegistryTree tree;
  // Repeats are judged by this set and not by nodes_, because a key may already be there as an
  // ancestor of an earlier one: after "A\B", a listed "A" is no repeat, but "a" after "A" is.
  std::set<std::string> listed;
  for (Key& key : keys) {
    auto parsed = parse_path(key.path);
    if (!parsed) return fail(RegistryErrorCode::Corrupt, parsed.error().message);
    if (!listed.insert(parsed->folded).second) {
      return fail(RegistryErrorCode::Corrupt, fmt::format("registry key \"{}\" is stored twice", key.path));
    }
    if (auto created = tree.create_key(key.path); !created)
      return std::unexpected(std::move(created.error()));
    Node& node = tree.nodes_.at(parsed->folded);
    for (NamedValue& value : key.values) {
      auto folded = fold_value_name(value.name);
      if (!folded) return fail(RegistryErrorCode::Corrupt, folded.error().message);
      if (find_value(node.values, *folded) != node.values.end()) {
        return fail(RegistryErrorCode::Corrupt,
                    fmt::format("registry value \"{}\" of key \"{}\" is stored twice", value.name, key.path));
      }
      node.values.push_back(std::move(value));
    }
  }
  return tree;
}

std::vector<RegistryTree::Key> RegistryTree::keys() const {
  std::vector<Key> keys;
  // A path sorts before its own extensions, so map order puts ancestors first.
  for (const auto& [folded, node] : nodes_) {
    if (folded.empty() && node.values.empty()) continue;
    keys.push_back(Key{node.path, node.values});
  }
  return keys;
}

RegistryResult<const RegistryTree::Node*> RegistryTree::find(std::string_view path) const {
  auto parsed = parse_path(path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const auto it = nodes_.find(parsed->folded);
  if (it == nodes_.end()) return key_not_found(path);
  return &it->second;
}

RegistryResult<RegistryTree::Node*> RegistryTree::find(std::string_view path) {
  auto found = std::as_const(*this).find(path);
  if (!found) return std::unexpected(std::move(found.error()));
  // The node comes from the const overload but belongs to this non-const tree, so casting const
  // away is allowed.
  return const_cast<Node*>(*found);
}

RegistryResult<void> RegistryTree::key_exists(std::string_view path) const {
  auto found = find(path);
  if (!found) return std::unexpected(std::move(found.error()));
  return {};
}

RegistryResult<RegistryValue> RegistryTree::read_value(std::string_view path, std::string_view name) const {
  auto node = find(path);
  if (!node) return std::unexpected(std::move(node.error()));
  auto folded = fold_value_name(name);
  if (!folded) return std::unexpected(std::move(folded.error()));
  const auto it = find_value((*node)->values, *folded);
  if (it != (*node)->values.end()) return it->value;
  return value_not_found(name, path);
}

RegistryResult<std::string> RegistryTree::subkey_name(std::string_view path, std::uint32_t index) const {
  auto parsed = parse_path(path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!nodes_.contains(parsed->folded)) return key_not_found(path);
  const std::string prefix = children_prefix(parsed->folded);
  std::uint32_t seen = 0;
  // Starts at the prefix and not just after the key: "SOFTWARE-X" sorts between "SOFTWARE" and
  // "SOFTWARE\", since "-" comes before "\".
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix); ++it) {
    // Skips the root's own entry, whose path equals the empty prefix, and deeper descendants,
    // which have another separator: under "A\", "A\B" counts and "A\B\C" does not.
    if (it->first.size() == prefix.size() || it->first.find('\\', prefix.size()) != std::string::npos)
      continue;
    if (seen++ == index) {
      const std::string& display = it->second.path;
      const std::size_t slash = display.rfind('\\');
      return slash == std::string::npos ? display : display.substr(slash + 1);
    }
  }
  return fail(RegistryErrorCode::NoMoreItems, "no more registry subkeys");
}

RegistryResult<void> RegistryTree::create_key(std::string_view path) {
  auto parsed = parse_path(path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  std::string folded;
  std::string display;
  for (const std::string_view component : parsed->components) {
    if (!folded.empty()) folded += '\\';
    folded += fold(component);
    // An existing node keeps its case, and display takes it over for the levels below: with
    // "Software" present, creating "SOFTWARE\Vakro" stores "Software\Vakro".
    const auto [it, inserted] = nodes_.try_emplace(folded);
    if (inserted)
      it->second.path = display.empty() ? std::string(component) : display + "\\" + std::string(component);
    display = it->second.path;
  }
  return {};
}

RegistryResult<void> RegistryTree::set_value(std::string_view path, std::string_view name,
                                             const RegistryValue& value) {
  // Checked before create_key, so that a bad value name does not leave a new key behind.
  auto folded = fold_value_name(name);
  if (!folded) return std::unexpected(std::move(folded.error()));
  if (auto created = create_key(path); !created) return created;
  auto node = find(path);
  if (!node) return std::unexpected(std::move(node.error()));
  std::vector<NamedValue>& values = (*node)->values;
  const auto it = find_value(values, *folded);
  if (it != values.end()) {
    // Only the data is replaced; the name keeps its first case and the value its place in the
    // order.
    it->value = value;
  } else {
    values.push_back(NamedValue{std::string(name), value});
  }
  return {};
}

RegistryResult<void> RegistryTree::delete_value(std::string_view path, std::string_view name) {
  auto node = find(path);
  if (!node) return std::unexpected(std::move(node.error()));
  auto folded = fold_value_name(name);
  if (!folded) return std::unexpected(std::move(folded.error()));
  const auto it = find_value((*node)->values, *folded);
  if (it == (*node)->values.end()) return value_not_found(name, path);
  (*node)->values.erase(it);
  return {};
}

RegistryResult<void> RegistryTree::delete_key(std::string_view path) {
  auto parsed = parse_path(path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (parsed->components.empty())
    return fail(RegistryErrorCode::InvalidName, "the root key cannot be deleted");
  const auto it = nodes_.find(parsed->folded);
  if (it == nodes_.end()) return key_not_found(path);
  const std::string prefix = children_prefix(parsed->folded);
  // Descendants are contiguous from the prefix on, so the first entry at or after it settles
  // whether there are any.
  const auto child = nodes_.lower_bound(prefix);
  if (child != nodes_.end() && child->first.starts_with(prefix)) {
    return fail(RegistryErrorCode::HasSubkeys, fmt::format("registry key \"{}\" has subkeys", path));
  }
  nodes_.erase(it);
  return {};
}

}  // namespace vakro::platform
