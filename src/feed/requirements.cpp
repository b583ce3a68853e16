/*
 * Reads the needs a build states about its machine. Every key is optional, so an object that names
 * none gives a record of defaults, and a need left out stays distinct from a stated zero. Values
 * are checked for type alone; comparing them with a machine is left to the code that chooses a
 * build.
 */
#include "feed/requirements.h"

#include <array>
#include <string_view>

#include "base/json_decode.h"
#include "feed/json_variant.h"

namespace vakro::feed {

using json::Field;
using json::Presence;
using json::Value;

// The Windows need is a number, while the macOS and glibc needs stay text exactly as written;
// their form is not checked here.
json::Result<MinOs> read_min_os(const Value& value) {
  MinOs out;
  const std::array<Field, 3> fields{{
      {"windows_build", Presence::Optional,
       [&](const Value& v) {
         return json::assign(out.windows_build, json::read_optional(v, json::read_u32));
       }},
      {"macos", Presence::Optional,
       [&](const Value& v) { return json::assign(out.macos, json::read_optional(v, json::read_string)); }},
      {"glibc", Presence::Optional,
       [&](const Value& v) { return json::assign(out.glibc, json::read_optional(v, json::read_string)); }},
  }};
  return json::read_record_into(value, {.name = "struct MinOs"}, fields, out);
}

json::Result<GpuNeed> read_gpu_need(const Value& value) {
  // The position in this list becomes the enum value through an unchecked cast, so the order must
  // follow that of GpuNeed: "recommended" is found at 1 and becomes the value 1.
  static constexpr std::array<std::string_view, 3> kNames{"none", "recommended", "required"};
  auto index = read_unit_variant(value, "GpuNeed", kNames);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<GpuNeed>(*index);
}

json::Result<Requirements> read_requirements(const Value& value) {
  Requirements out;
  // Unlike the other rows, cpu_features goes straight to the list reader without read_optional. A
  // disk_mb that is missing or below the file size is raised later by resolve_index_entry.
  const std::array<Field, 5> fields{{
      {"min_os", Presence::Optional,
       [&](const Value& v) { return json::assign(out.min_os, json::read_optional(v, read_min_os)); }},
      {"ram_mb", Presence::Optional,
       [&](const Value& v) { return json::assign(out.ram_mb, json::read_optional(v, json::read_u64)); }},
      {"disk_mb", Presence::Optional,
       [&](const Value& v) { return json::assign(out.disk_mb, json::read_optional(v, json::read_u64)); }},
      {"cpu_features", Presence::Optional,
       [&](const Value& v) { return json::assign(out.cpu_features, json::read_list(v, json::read_string)); }},
      {"gpu", Presence::Optional,
       [&](const Value& v) { return json::assign(out.gpu, json::read_optional(v, read_gpu_need)); }},
  }};
  return json::read_record_into(value, {.name = "struct Requirements"}, fields, out);
}

}  // namespace vakro::feed
