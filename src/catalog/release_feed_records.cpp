/*
 * Fills the small feed records from JSON through tables that pair each key with the member it
 * sets. An element of a list passes from the list reader to its record reader, which hands the
 * table to the shared template, and from there to a scalar reader chosen by the member's type. No
 * state is kept, and text is taken as it stands, without checks on length or content.
 */
#include "catalog/release_feed_records.h"

#include "base/json_decode.h"

namespace vakro::catalog {
namespace {

// Row order is part of the format, because an asset written as an array is read by position:
// ["a.zip", 10] sets name and size_bytes and leaves the other two absent. Moving or inserting a
// row changes what such arrays mean.
constexpr LenientField<RawAsset> kAssetFields[] = {
    lenient_field<&RawAsset::name>("name"),
    lenient_field<&RawAsset::size_bytes>("size_bytes"),
    lenient_field<&RawAsset::download_url>("download_url"),
    lenient_field<&RawAsset::sha256>("sha256"),
};

constexpr LenientField<RawNotice> kNoticeFields[] = {
    lenient_field<&RawNotice::title>("title"),
    lenient_field<&RawNotice::body>("body"),
    lenient_field<&RawNotice::maybe_web_link>("maybe_web_link"),
    lenient_field<&RawNotice::created_at>("created_at"),
};

constexpr LenientField<RawAppRename> kAppRenameFields[] = {
    lenient_field<&RawAppRename::old_name>("old_name"),
    lenient_field<&RawAppRename::old_name_lower>("old_name_lower"),
    lenient_field<&RawAppRename::new_name>("new_name"),
    lenient_field<&RawAppRename::new_name_lower>("new_name_lower"),
    lenient_field<&RawAppRename::description>("description"),
    lenient_field<&RawAppRename::renamed_at>("renamed_at"),
};

constexpr LenientField<RawRepoRename> kRepoRenameFields[] = {
    lenient_field<&RawRepoRename::old_name>("old_name"),
    lenient_field<&RawRepoRename::new_name>("new_name"),
    lenient_field<&RawRepoRename::renamed_at>("renamed_at"),
};

}  // namespace

std::optional<std::string> read_optional_text(const json::Value& value) {
  if (value.type() != json::Type::String) return std::nullopt;
  return value.as_string();
}

std::string read_text(const json::Value& value) {
  return read_optional_text(value).value_or(std::string());
}

bool read_flag(const json::Value& value) {
  return value.type() == json::Type::Bool && value.as_bool();
}

std::uint64_t read_count(const json::Value& value) {
  if (value.type() != json::Type::Number) return 0;
  // An integer that does not fit also becomes 0, so callers cannot tell it from a real 0.
  return json::read_u64(value).value_or(0);
}

std::optional<RawAsset> read_raw_asset(const json::Value& value) {
  return read_lenient_record<RawAsset>(value, kAssetFields);
}
std::optional<RawNotice> read_raw_notice(const json::Value& value) {
  return read_lenient_record<RawNotice>(value, kNoticeFields);
}
std::optional<RawAppRename> read_raw_app_rename(const json::Value& value) {
  return read_lenient_record<RawAppRename>(value, kAppRenameFields);
}
std::optional<RawRepoRename> read_raw_repo_rename(const json::Value& value) {
  return read_lenient_record<RawRepoRename>(value, kRepoRenameFields);
}

std::vector<RawAsset> read_raw_assets(const json::Value& value) {
  // A dropped element leaves no gap, so later records move up and their indexes no longer match
  // the JSON array.
  return read_lenient_list(value, read_raw_asset);
}
std::vector<RawNotice> read_raw_notices(const json::Value& value) {
  return read_lenient_list(value, read_raw_notice);
}
std::vector<RawAppRename> read_raw_app_renames(const json::Value& value) {
  return read_lenient_list(value, read_raw_app_rename);
}
std::vector<RawRepoRename> read_raw_repo_renames(const json::Value& value) {
  return read_lenient_list(value, read_raw_repo_rename);
}

}  // namespace vakro::catalog
