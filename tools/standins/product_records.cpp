/*
 * Stores installed products as registry keys named by product code and turns them back into
 * records. save_product writes what load reads, and value_text and parse_value are the two
 * directions of one text format, so each pair has to change together. installed_products lists the
 * per-user and per-machine keys through load, and find_product searches that list. No state is
 * held outside the registry that the caller passes in.
 */
#include "product_records.h"

#include <charconv>

#include <fmt/format.h>

#include "base/ascii.h"

namespace vakro::standins {
namespace {

using platform::RegistryValue;

// Gives none for a missing value and for one of another type. A list comes back as one text with
// its inner NULs kept, which read_list splits.
std::optional<std::string> read_text(const platform::Registry& registry, platform::RegistryRoot root,
                                     std::string_view key, std::string_view name) {
  const auto value = registry.read_value(root, key, name);
  if (!value || (value->type != platform::ValueType::Sz && value->type != platform::ValueType::MultiSz)) {
    return std::nullopt;
  }
  // Removes the terminators of both types: the list "A\0B\0\0" becomes "A\0B".
  std::string text = platform::decode_utf16le(value->data);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::vector<std::string> read_list(const platform::Registry& registry, platform::RegistryRoot root,
                                   std::string_view key, std::string_view name) {
  std::vector<std::string> items;
  const std::optional<std::string> text = read_text(registry, root, key, name);
  if (!text) return items;
  std::string item;
  for (const char c : *text) {
    if (c == '\0') {
      items.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  // The last item has lost its NUL to read_text, so it is added after the loop. For "A\0B" the
  // loop adds A and this line adds B.
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

// Five fields separated by tabs: a new value Path under Software\X in the 64-bit machine view
// becomes 2, 64, 1, Software\X, Path. The name is last because parse_value takes the whole rest of
// the text for it, so a tab inside a name survives.
std::string value_text(const WrittenValue& value) {
  const int root = value.root.key == platform::RootKey::CurrentUser ? 1 : 2;
  const int view = value.root.view == platform::RegistryView::Key64 ? 64 : 32;
  return fmt::format("{}\t{}\t{}\t{}\t{}", root, view, value.created_key ? 1 : 0, value.key, value.name);
}

std::optional<WrittenValue> parse_value(std::string_view text) {
  std::vector<std::string_view> fields;
  // Four fields end at a tab and the fifth is everything after the fourth tab. Text with fewer
  // than four tabs is refused.
  for (std::size_t at = 0; fields.size() < 4;) {
    const std::size_t tab = text.find('\t', at);
    if (tab == std::string_view::npos) return std::nullopt;
    fields.push_back(text.substr(at, tab - at));
    at = tab + 1;
    if (fields.size() == 4) fields.push_back(text.substr(at));
  }
  // For the current user the view field is ignored, although value_text writes one.
  WrittenValue value{.root = fields[0] == "1"    ? platform::kCurrentUser
                             : fields[1] == "64" ? platform::kLocalMachine64
                                                 : platform::kLocalMachine32,
                     .key = std::string(fields[3]),
                     .name = std::string(fields[4]),
                     .created_key = fields[2] == "1"};
  return value;
}

std::optional<ProductRecord> load(const platform::Registry& registry, bool per_machine,
                                  std::string_view code) {
  const platform::RegistryRoot root = product_root(per_machine);
  const std::string key = fmt::format("{}\\{}", kProductsKey, code);
  // The key alone makes a product exist. Values missing below it load as empty text or empty
  // lists, not as a failure.
  if (!registry.key_exists(root, key)) return std::nullopt;
  ProductRecord record{.product_code = std::string(code), .per_machine = per_machine};
  record.name = read_text(registry, root, key, "ProductName").value_or("");
  record.version = read_text(registry, root, key, "ProductVersion").value_or("");
  record.manufacturer = read_text(registry, root, key, "Manufacturer").value_or("");
  record.upgrade_code = read_text(registry, root, key, "UpgradeCode").value_or("");
  record.files = read_list(registry, root, key, "Files");
  record.folders = read_list(registry, root, key, "Folders");
  for (const std::string& text : read_list(registry, root, key, "RegistryValues")) {
    // An entry that does not parse is left out and the rest of the record still loads.
    if (auto value = parse_value(text)) record.values.push_back(std::move(*value));
  }
  return record;
}

}  // namespace

// Loading, listing, saving and deleting all get their root here, so they agree on where a product
// lives.
platform::RegistryRoot product_root(bool per_machine) {
  return per_machine ? platform::kLocalMachine64 : platform::kCurrentUser;
}

std::vector<ProductRecord> installed_products(const platform::Registry& registry) {
  std::vector<ProductRecord> products;
  // Per-user products come first, which decides the record find_product returns when a code is
  // present in both places.
  for (const bool per_machine : {false, true}) {
    for (std::uint32_t index = 0;; ++index) {
      // Subkeys are numbered from 0, and the first index without a name ends the listing of this
      // root.
      const auto name = registry.subkey_name(product_root(per_machine), kProductsKey, index);
      if (!name) break;
      if (auto record = load(registry, per_machine, *name)) products.push_back(std::move(*record));
    }
  }
  return products;
}

std::optional<ProductRecord> find_product(const platform::Registry& registry, std::string_view product_code) {
  for (ProductRecord& record : installed_products(registry)) {
    // The list is a temporary that dies with this return, so the record is moved out of it instead
    // of copied.
    if (equals_ignoring_ascii_case(record.product_code, product_code)) return std::move(record);
  }
  return std::nullopt;
}

platform::RegistryResult<void> save_product(platform::Registry& registry, const ProductRecord& record) {
  const platform::RegistryRoot root = product_root(record.per_machine);
  const std::string key = fmt::format("{}\\{}", kProductsKey, record.product_code);
  std::vector<std::string> values;
  for (const WrittenValue& value : record.values) values.push_back(value_text(value));
  for (const auto& [name, value] : std::vector<std::pair<std::string_view, RegistryValue>>{
           {"ProductName", RegistryValue::sz(record.name)},
           {"ProductVersion", RegistryValue::sz(record.version)},
           {"Manufacturer", RegistryValue::sz(record.manufacturer)},
           {"UpgradeCode", RegistryValue::sz(record.upgrade_code)},
           {"Files", RegistryValue::multi_sz(record.files)},
           {"Folders", RegistryValue::multi_sz(record.folders)},
           {"RegistryValues", RegistryValue::multi_sz(values)}}) {
    // The first failed write is returned at once; the values written before it stay in the
    // registry.
    if (auto saved = registry.set_value(root, key, name, value); !saved) return saved;
  }
  return {};
}

// The root and the key are built from the record, so it must carry the same per_machine flag and
// product code it was saved with.
platform::RegistryResult<void> delete_product(platform::Registry& registry, const ProductRecord& record) {
  return registry.delete_key(product_root(record.per_machine),
                             fmt::format("{}\\{}", kProductsKey, record.product_code));
}

}  // namespace vakro::standins
