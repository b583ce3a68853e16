/*
 * Converts product records between JSON and their structs. Each reader ties JSON keys to the
 * members of a local record through a field table and lets json::read_record_into fill and return
 * that record. A product source takes one step more, because its tag decides which fields follow:
 * the tag is found first, then read_variant picks the table. The writers are kept in step with the
 * tables by hand, so a new field needs a change on both sides.
 */
#include "feed/repository_product.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/json_decode.h"

namespace vakro::feed {
namespace {

using json::Field;
using json::Presence;
using json::Result;
using json::Value;

// Reader and writer share these tags, so a source written here is recognised when it is read back.
constexpr std::string_view kVakroChannelTag = "vakro-channel";
constexpr std::string_view kKorvessaCatalogTag = "korvessa-catalog";
// Used for writing only. The reader needs no case for it, since an unknown tag already reads as
// Unsupported. The tag first read is not kept: a source of type "other" is written back as
// "Unsupported".
constexpr std::string_view kUnsupportedTag = "Unsupported";
constexpr std::string_view kSourceName = "internally tagged enum ProductSource";

// The field fills `out` later, when the record is read, so `out` must still be alive then; the
// callers pass members of a local that lives until the read returns.
Field string_field(std::string_view key, std::string& out, Presence presence = Presence::Required) {
  return {key, presence, json::into(out, json::read_string)};
}

Field localized_field(std::string_view key, model::Localized& out) {
  return {key, Presence::Required, json::into(out, read_localized)};
}

// The variant's own fields, from the object that holds the tag (which its
// reader skips) or from the array of the values after the tag.
Result<ProductSource> read_variant(const std::string& tag, const Value& content) {
  // Tags match exactly, case included; "Vakro-Channel" falls through to Unsupported and is no
  // error.
  if (tag == kVakroChannelTag) {
    VakroChannel out;
    const std::array<Field, 1> fields{{string_field("index", out.index)}};
    return json::read_record_into(content, {.name = "struct variant ProductSource::VakroChannel"}, fields,
                                  out);
  }
  if (tag == kKorvessaCatalogTag) {
    KorvessaCatalog out;
    const std::array<Field, 2> fields{
        {string_field("index", out.index), string_field("catalog", out.catalog)}};
    return json::read_record_into(content, {.name = "struct variant ProductSource::KorvessaCatalog"}, fields,
                                  out);
  }
  // Any other tag reads nothing more: the object's other keys are skipped,
  // and in the array form any value after the tag is one too many.
  Unsupported out;
  return json::read_record_into(content, {.name = "unit variant ProductSource::Unsupported"}, {}, out);
}

Result<ProductSource> read_tagged_object(const Value& value) {
  const Value* tag = nullptr;
  // The scan covers all members before anything is read, so the tag may stand after the fields
  // that depend on it, and a second "type" is noticed wherever it stands. That repeat is reported
  // even when the first tag is not a text.
  for (const json::Member& member : value.as_object()) {
    if (member.key != "type") continue;
    if (tag != nullptr) return std::unexpected(json::Error{"duplicate field `type`", member.key_end});
    tag = &member.value;
  }
  if (tag == nullptr) return std::unexpected(json::Error{"missing field `type`", value.end()});
  if (tag->type() != json::Type::String)
    return std::unexpected(json::invalid_type(*tag, "variant identifier"));
  // The whole object is passed on, tag included; no copy without the tag is made.
  return read_variant(tag->as_string(), value);
}

Result<ProductSource> read_tagged_array(const Value& value) {
  const Value::Array& items = value.as_array();
  // This test must come before items[0] and begin() + 1 below, which need at least one element.
  if (items.empty()) {
    return std::unexpected(
        json::Error{fmt::format("invalid length 0, expected {}", kSourceName), value.end()});
  }
  if (items[0].type() != json::Type::String)
    return std::unexpected(json::invalid_type(items[0], "variant identifier"));
  // A copy of the array without its tag, so the values line up with the variant's table:
  // ["korvessa-catalog", "a", "b"] leaves ["a", "b"], read as index "a" and catalog "b". It keeps
  // the begin and end of the full array, so positions still refer to the original text.
  const Value rest(Value::Array(items.begin() + 1, items.end()), value.begin(), value.end());
  return read_variant(items[0].as_string(), rest);
}

void write_localized(json::Writer& writer, const model::Localized& text) {
  writer.begin_object().key("en").string(text.en).key("ar").string(text.ar).end_object();
}

void write_icon(json::Writer& writer, const RepositoryIcon& icon) {
  writer.begin_object().key("url").string(icon.url).key("sha256").string(icon.sha256);
  writer.key("size").unsigned_integer(icon.size).end_object();
}

// Writes a source as one complete object. The call operators are const yet can write, because the
// struct holds only a reference to the writer. std::visit compiles only while every source type
// has an overload here.
struct SourceWriter {
  json::Writer& writer;
  void operator()(const VakroChannel& s) const {
    writer.begin_object().key("type").string(kVakroChannelTag).key("index").string(s.index).end_object();
  }
  void operator()(const KorvessaCatalog& s) const {
    writer.begin_object().key("type").string(kKorvessaCatalogTag).key("index").string(s.index);
    writer.key("catalog").string(s.catalog).end_object();
  }
  void operator()(const Unsupported&) const {
    writer.begin_object().key("type").string(kUnsupportedTag).end_object();
  }
};

}  // namespace

Result<model::Localized> read_localized(const Value& value) {
  model::Localized out;
  const std::array<Field, 2> fields{{string_field("en", out.en), string_field("ar", out.ar)}};
  return json::read_record_into(value, {.name = "struct Localized"}, fields, out);
}

// Checks shape only: any 64-bit size and any digest text is accepted here, and the limits are
// applied by check_repository_document.
Result<RepositoryIcon> read_repository_icon(const Value& value) {
  RepositoryIcon out;
  const std::array<Field, 3> fields{{
      string_field("url", out.url),
      string_field("sha256", out.sha256),
      {"size", Presence::Required, json::into(out.size, json::read_u64)},
  }};
  return json::read_record_into(value, {.name = "struct RepositoryIcon"}, fields, out);
}

// Both forms end in read_variant, so they accept the same tags; any value that is neither an
// object nor an array fails with its type.
Result<ProductSource> read_product_source(const Value& value) {
  if (value.type() == json::Type::Object) return read_tagged_object(value);
  if (value.type() == json::Type::Array) return read_tagged_array(value);
  return std::unexpected(json::invalid_type(value, kSourceName));
}

Result<RepositoryProduct> read_repository_product(const Value& value) {
  RepositoryProduct out;
  // The row order gives the positions in the array form and must match the order in which
  // write_repository_product writes. Fields that are not part of the JSON have no row and keep
  // their defaults.
  const std::array<Field, 12> fields{{
      string_field("id", out.id),
      string_field("name", out.name),
      // Only a missing key reads as empty; null fails like any other non-text.
      string_field("display_name", out.display_name, Presence::Optional),
      string_field("app_id", out.app_id),
      localized_field("category", out.category),
      localized_field("tagline", out.tagline),
      {"icon", Presence::Required, json::into(out.icon, read_repository_icon)},
      localized_field("page", out.page),
      string_field("status", out.status),
      string_field("stage", out.stage),
      {"order", Presence::Required, json::into(out.order, json::read_i32)},
      {"source", Presence::Required, json::into(out.source, read_product_source)},
  }};
  return json::read_record_into(value, {.name = "struct RepositoryProduct"}, fields, out);
}

// Writes display_name even when it is empty, which reads back as the same empty text.
// repository_id, icon_path and unlisted are left out, so whoever reads the record back must set
// them again.
void write_repository_product(json::Writer& writer, const RepositoryProduct& product) {
  writer.begin_object();
  writer.key("id").string(product.id);
  writer.key("name").string(product.name);
  writer.key("display_name").string(product.display_name);
  writer.key("app_id").string(product.app_id);
  // A key must be followed at once by exactly one value; here and for the other nested members
  // that value is the object written by the helper.
  writer.key("category");
  write_localized(writer, product.category);
  writer.key("tagline");
  write_localized(writer, product.tagline);
  writer.key("icon");
  write_icon(writer, product.icon);
  writer.key("page");
  write_localized(writer, product.page);
  writer.key("status").string(product.status);
  writer.key("stage").string(product.stage);
  writer.key("order").integer(product.order);
  writer.key("source");
  std::visit(SourceWriter{writer}, product.source);
  writer.end_object();
}

}  // namespace vakro::feed
