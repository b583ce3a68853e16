#pragma once
// One root's tree of keys in memory, with the registry's rules for names,
// enumeration and deletion. The stand-in loads a tree from its file, applies
// one change and stores it again; tests keep trees in memory. Not
// synchronised: its owner guards it.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace vakro::platform {

class RegistryTree {
 public:
  struct NamedValue {
    std::string name;
    RegistryValue value;
    bool operator==(const NamedValue&) const = default;
  };
  // A key as stored: its full path with the case it was created with, and
  // its values in the order they were first set.
  struct Key {
    std::string path;
    std::vector<NamedValue> values;
    bool operator==(const Key&) const = default;
  };

  RegistryTree();

  // Rebuilds a tree from stored keys; their missing ancestors are created.
  // Corrupt when a path is malformed or given twice.
  [[nodiscard]] static RegistryResult<RegistryTree> from_keys(std::vector<Key> keys);
  // Every key but a root without values, ancestors before descendants.
  std::vector<Key> keys() const;

  [[nodiscard]] RegistryResult<void> key_exists(std::string_view path) const;
  [[nodiscard]] RegistryResult<RegistryValue> read_value(std::string_view path, std::string_view name) const;
  [[nodiscard]] RegistryResult<std::string> subkey_name(std::string_view path, std::uint32_t index) const;
  [[nodiscard]] RegistryResult<void> create_key(std::string_view path);
  [[nodiscard]] RegistryResult<void> set_value(std::string_view path, std::string_view name,
                                               const RegistryValue& value);
  [[nodiscard]] RegistryResult<void> delete_value(std::string_view path, std::string_view name);
  [[nodiscard]] RegistryResult<void> delete_key(std::string_view path);

 private:
  struct Node {
    std::string path;
    std::vector<NamedValue> values;
  };
  RegistryResult<const Node*> find(std::string_view path) const;
  RegistryResult<Node*> find(std::string_view path);

  // By the upper-cased path, so that map order is enumeration order.
  std::map<std::string, Node> nodes_;
};

}  // namespace vakro::platform
