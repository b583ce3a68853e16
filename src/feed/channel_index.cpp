/*
 * Turns the text of a channel index into WireIndex records, one reader per nesting level: index,
 * product, entry. Each reader fills a local record through a table of fields whose setters point
 * into that record, and hands the table to read_record_into, which reads the value into it. Only
 * shape and types are looked at here, so a record that reads well may still hold nonsense. The
 * spelling functions share one table with the TargetPlatform values.
 */
#include "feed/channel_index.h"

#include "base/json_decode.h"
#include "feed/json_variant.h"

namespace vakro::feed {

using json::Field;
using json::Presence;
using json::Value;

namespace {

json::Result<WireEntry> read_wire_entry(const Value& value) {
  WireEntry out;
  // The order of the rows is part of the format: a record may also be written as an array, whose
  // values are matched to the fields by position. Adding or moving a row therefore needs the same
  // change in the WireEntry layout and in whatever writes the array form.
  const std::array<Field, 15> fields{{
      {"product", Presence::Required, json::into(out.product, json::read_string)},
      {"platform", Presence::Required, json::into(out.platform, read_target_platform)},
      {"version", Presence::Required, json::into(out.version, json::read_string)},
      {"upstream_version", Presence::Required, json::into(out.upstream_version, json::read_string)},
      {"revision", Presence::Required, json::into(out.revision, json::read_u32)},
      {"machine_version", Presence::Required, json::into(out.machine_version, json::read_string)},
      {"url", Presence::Required, json::into(out.url, json::read_string)},
      {"artifact_sha256", Presence::Required, json::into(out.artifact_sha256, json::read_string)},
      {"size", Presence::Required, json::into(out.size, json::read_u64)},
      {"min_os", Presence::Optional,
       [&](const Value& v) { return json::assign(out.min_os, json::read_optional(v, json::read_string)); }},
      {"requirements", Presence::Optional,
       [&](const Value& v) {
         return json::assign(out.requirements, json::read_optional(v, read_requirements));
       }},
      {"published", Presence::Optional,
       [&](const Value& v) { return json::assign(out.published, json::read_optional(v, json::read_i64)); }},
      {"release_notes", Presence::Optional,
       [&](const Value& v) {
         return json::assign(out.release_notes, json::read_keyed_map(v, json::read_string));
       }},
      {"sha256", Presence::Required, json::into(out.sha256, json::read_string)},
      {"manifest_url", Presence::Required, json::into(out.manifest_url, json::read_string)},
  }};
  return json::read_record_into(value, {.name = "struct WireEntry"}, fields, out);
}

json::Result<WireProduct> read_wire_product(const Value& value) {
  WireProduct out;
  const std::array<Field, 2> fields{{
      {"id", Presence::Required, json::into(out.id, json::read_string)},
      {"platforms", Presence::Required,
       [&](const Value& v) { return json::assign(out.platforms, json::read_keyed_map(v, read_wire_entry)); }},
  }};
  return json::read_record_into(value, {.name = "struct WireProduct"}, fields, out);
}

json::Result<WireIndex> read_wire_index_value(const Value& value) {
  WireIndex out;
  const std::array<Field, 4> fields{{
      {"schema", Presence::Required, json::into(out.schema, json::read_u32)},
      {"created", Presence::Required, json::into(out.created, json::read_i64)},
      {"expires", Presence::Required, json::into(out.expires, json::read_i64)},
      {"products", Presence::Required,
       [&](const Value& v) { return json::assign(out.products, json::read_list(v, read_wire_product)); }},
  }};
  return json::read_record_into(value, {.name = "struct WireIndex"}, fields, out);
}

}  // namespace

// The position in the spelling table is the enumerator's value: "macos-arm64" is found at 2, which
// is MacosArm64. The table and the enumeration must keep the same order. Unknown or empty text
// gives nullopt.
std::optional<TargetPlatform> target_platform_from_spelling(std::string_view text) {
  for (std::size_t i = 0; i < kTargetPlatformSpellings.size(); ++i) {
    if (kTargetPlatformSpellings[i] == text) return static_cast<TargetPlatform>(i);
  }
  return std::nullopt;
}

// The platform must be one of the six enumerators, since the subscript is not range-checked.
std::string_view spelling(TargetPlatform platform) {
  return kTargetPlatformSpellings[static_cast<std::size_t>(platform)];
}

json::Result<TargetPlatform> read_target_platform(const Value& value) {
  // A successful index is a position in the spelling table, so the cast yields a declared
  // enumerator.
  auto index = read_unit_variant(value, "TargetPlatform", kTargetPlatformSpellings);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<TargetPlatform>(*index);
}

json::Result<WireIndex> read_wire_index(std::string_view text) {
  return json::read_document(text, read_wire_index_value);
}

}  // namespace vakro::feed
