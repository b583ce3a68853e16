#pragma once
// The small records of the release-feed document as they stand in its JSON:
// assets, notices and renames. Reading is lenient: a field of the wrong type
// takes its default, and an element that is not a record is dropped. Pure,
// callable from any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.h"

namespace vakro::catalog {

struct RawAsset {
  std::optional<std::string> name;
  std::uint64_t size_bytes = 0;
  std::optional<std::string> download_url;
  std::optional<std::string> sha256;

  bool operator==(const RawAsset&) const = default;
};

struct RawNotice {
  std::string title;
  std::string body;
  std::optional<std::string> maybe_web_link;
  std::optional<std::string> created_at;  // RFC 3339 text

  bool operator==(const RawNotice&) const = default;
};

struct RawAppRename {
  std::string old_name;
  std::string old_name_lower;
  std::string new_name;
  std::string new_name_lower;
  std::string description;
  std::optional<std::string> renamed_at;

  bool operator==(const RawAppRename&) const = default;
};

struct RawRepoRename {
  std::string old_name;  // owner/name
  std::string new_name;
  std::optional<std::string> renamed_at;

  bool operator==(const RawRepoRename&) const = default;
};

// The lenient value kinds: the value when it has the right type, otherwise
// the default (absent, empty, false, 0). A count is an integer from 0 to the
// largest 64-bit value written without fraction or exponent.
[[nodiscard]] std::optional<std::string> read_optional_text(const json::Value& value);
[[nodiscard]] std::string read_text(const json::Value& value);
[[nodiscard]] bool read_flag(const json::Value& value);
[[nodiscard]] std::uint64_t read_count(const json::Value& value);

// One field of a leniently read record: its key and how its value is stored.
template <typename Record>
struct LenientField {
  std::string_view key;
  void (*read)(Record& record, const json::Value& value);
};

// A field of one of the scalar kinds, read by the kind of its member:
// lenient_field<&RawAsset::name>("name").
namespace detail {
template <typename Record, typename T>
Record record_of(T Record::*);
}  // namespace detail

template <auto member>
constexpr auto lenient_field(std::string_view key) {
  using Record = decltype(detail::record_of(member));
  return LenientField<Record>{key, [](Record& record, const json::Value& value) {
                                using T = std::remove_cvref_t<decltype(record.*member)>;
                                if constexpr (std::is_same_v<T, std::optional<std::string>>) {
                                  record.*member = read_optional_text(value);
                                } else if constexpr (std::is_same_v<T, std::string>) {
                                  record.*member = read_text(value);
                                } else if constexpr (std::is_same_v<T, bool>) {
                                  record.*member = read_flag(value);
                                } else {
                                  static_assert(std::is_same_v<T, std::uint64_t>,
                                                "not a lenient scalar kind");
                                  record.*member = read_count(value);
                                }
                              }};
}

// A record from an object (keys matched exactly, others skipped, a repeated
// key read again so the last counts) or from an array of its field values in
// `fields` order (missing trailing fields keep their defaults). None for any
// other value, or an array with more elements than `fields`.
template <typename Record>
[[nodiscard]] std::optional<Record> read_lenient_record(const json::Value& value,
                                                        std::span<const LenientField<Record>> fields) {
  Record record;
  if (value.type() == json::Type::Object) {
    for (const json::Member& member : value.as_object()) {
      for (const LenientField<Record>& field : fields) {
        if (member.key == field.key) field.read(record, member.value);
      }
    }
    return record;
  }
  if (value.type() != json::Type::Array || value.as_array().size() > fields.size()) return std::nullopt;
  const json::Value::Array& items = value.as_array();
  for (std::size_t i = 0; i < items.size(); ++i) fields[i].read(record, items[i]);
  return record;
}

// The records of an array's elements that `read` accepts, in order; a value
// that is not an array gives an empty list.
template <typename Read>
[[nodiscard]] auto read_lenient_list(const json::Value& value, Read read) {
  std::vector<typename decltype(read(value))::value_type> records;
  if (value.type() != json::Type::Array) return records;
  records.reserve(value.as_array().size());
  for (const json::Value& item : value.as_array()) {
    if (auto record = read(item)) records.push_back(std::move(*record));
  }
  return records;
}

// One record from an object or a positional array; none when the value is
// neither, or an array longer than the record.
[[nodiscard]] std::optional<RawAsset> read_raw_asset(const json::Value& value);
[[nodiscard]] std::optional<RawNotice> read_raw_notice(const json::Value& value);
[[nodiscard]] std::optional<RawAppRename> read_raw_app_rename(const json::Value& value);
[[nodiscard]] std::optional<RawRepoRename> read_raw_repo_rename(const json::Value& value);

// The records of an array's elements that read, in order; a value that is
// not an array gives an empty list.
[[nodiscard]] std::vector<RawAsset> read_raw_assets(const json::Value& value);
[[nodiscard]] std::vector<RawNotice> read_raw_notices(const json::Value& value);
[[nodiscard]] std::vector<RawAppRename> read_raw_app_renames(const json::Value& value);
[[nodiscard]] std::vector<RawRepoRename> read_raw_repo_renames(const json::Value& value);

}  // namespace vakro::catalog
