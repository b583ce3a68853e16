/*
 * Converts a Profile to JSON and back. write_profile emits the keys in a fixed order, and
 * read_profile lists the same keys in a table that pairs each with its presence and a reader
 * storing into a local record. The name arrays serve both directions, so text and enum values stay
 * in step through them. Empty optionals are written as null and read back as empty. A new field
 * needs an entry in the writer and one in the table.
 */
#include "probe/profile.h"

#include <array>

#include "base/json_decode.h"
#include "base/json_writer.h"
#include "feed/json_variant.h"

namespace vakro::probe {
namespace {

// The position in each array is the numeric value of the enumerator: Arch value 1 is written as
// arm64, and arm64 is read back as value 1. Reordering an enum without its array would silently
// swap names, and renaming an entry changes the stored format.
constexpr std::array<std::string_view, 4> kOsNames{"windows", "macos", "linux", "other"};
constexpr std::array<std::string_view, 4> kArchNames{"x64", "arm64", "x86", "other"};
constexpr std::array<std::string_view, 3> kPackageFamilyNames{"deb", "rpm", "other"};
constexpr std::array<std::string_view, 2> kLibcKindNames{"glibc", "musl"};
constexpr std::array<std::string_view, 3> kSessionNames{"wayland", "x11", "none"};

template <typename Enum, std::size_t N>
std::string_view name_of(Enum value, const std::array<std::string_view, N>& names) {
  // The index is not checked, so the value must be a declared enumerator with an entry in the
  // array.
  return names[static_cast<std::size_t>(value)];
}

// ---------------------------------------------------------------------------
// Writing

template <typename Number>
void write_optional_number(json::Writer& writer, const std::optional<Number>& number) {
  // Writing null keeps a value that was not measured distinct from a measured 0. The template
  // covers the 32-bit and 64-bit fields alike.
  if (number) {
    writer.unsigned_integer(*number);
  } else {
    writer.null();
  }
}

// An empty list is written as an empty array and not as null, which suits the readers that require
// these keys.
void write_strings(json::Writer& writer, const std::vector<std::string>& texts) {
  writer.begin_array();
  for (const std::string& text : texts) writer.string(text);
  writer.end_array();
}

void write_cpu(json::Writer& writer, const Cpu& cpu) {
  // The chain stops at a key because write_optional_number has to supply its value; nothing may be
  // written between the two.
  writer.begin_object().key("brand").optional_string(cpu.brand).key("physical_cores");
  write_optional_number(writer, cpu.physical_cores);
  writer.key("logical_cores");
  write_optional_number(writer, cpu.logical_cores);
  writer.key("features");
  write_strings(writer, cpu.features);
  writer.end_object();
}

// The name is a plain string, while vendor and memory may be null; read_gpu makes the same
// distinction.
void write_gpu(json::Writer& writer, const Gpu& gpu) {
  writer.begin_object().key("name").string(gpu.name).key("vendor").optional_string(gpu.vendor).key("vram_mb");
  write_optional_number(writer, gpu.vram_mb);
  writer.end_object();
}

// Both public writers come through here, so compact and pretty output have the same keys and
// values and differ only in style.
std::string write_profile(const Profile& p, json::Style style) {
  json::Writer writer(style);
  writer.begin_object();
  writer.key("os").string(name_of(p.os, kOsNames));
  writer.key("os_name").optional_string(p.os_name);
  writer.key("os_version").optional_string(p.os_version);
  writer.key("windows_build");
  write_optional_number(writer, p.windows_build);
  writer.key("windows_ubr");
  write_optional_number(writer, p.windows_ubr);
  writer.key("native_arch").string(name_of(p.native_arch, kArchNames));
  writer.key("process_arch").string(name_of(p.process_arch, kArchNames));
  writer.key("emulated").boolean(p.emulated);
  writer.key("rosetta_installed");
  // Null, false and true stay apart because check_emulation treats them differently: not measured,
  // not installed and installed.
  if (p.rosetta_installed) {
    writer.boolean(*p.rosetta_installed);
  } else {
    writer.null();
  }
  writer.key("distro_id").optional_string(p.distro_id);
  writer.key("id_like");
  write_strings(writer, p.id_like);
  writer.key("package_family").string(name_of(p.package_family, kPackageFamilyNames));
  writer.key("libc");
  // Null here means that the C library is unknown. A known kind with an unknown version is written
  // as an object whose version is null, and check_glibc depends on that difference for musl.
  if (p.libc) {
    writer.begin_object()
        .key("kind")
        .string(name_of(p.libc->kind, kLibcKindNames))
        .key("version")
        .optional_string(p.libc->version)
        .end_object();
  } else {
    writer.null();
  }
  writer.key("session");
  // The text none is a session value of its own; null means that the optional is empty.
  if (p.session) {
    writer.string(name_of(*p.session, kSessionNames));
  } else {
    writer.null();
  }
  writer.key("cpu");
  write_cpu(writer, p.cpu);
  writer.key("ram_mb");
  write_optional_number(writer, p.ram_mb);
  writer.key("disk_free_mb");
  write_optional_number(writer, p.disk_free_mb);
  writer.key("gpus").begin_array();
  for (const Gpu& gpu : p.gpus) write_gpu(writer, gpu);
  writer.end_array();
  writer.key("notes");
  write_strings(writer, p.notes);
  writer.end_object();
  return writer.take();
}

// ---------------------------------------------------------------------------
// Reading

using json::Field;
using json::Presence;
using json::Value;

template <typename Enum, std::size_t N>
auto enum_reader(std::string_view enum_name, const std::array<std::string_view, N>& names) {
  // The lambda keeps a reference to the array, so the array must outlive the reader. The arrays at
  // namespace scope do.
  return [enum_name, &names](const Value& value) -> json::Result<Enum> {
    auto index = feed::read_unit_variant(value, enum_name, names);
    if (!index) return std::unexpected(std::move(index.error()));
    // The cast relies on the index being a position in the same array that name_of reads.
    return static_cast<Enum>(*index);
  };
}

// A field reader for an optional value: null gives none, anything else goes to `read`.
template <typename T, typename Read>
auto optional_into(std::optional<T>& out, Read read) {
  // The inner reader is copied into the lambda, since it is used after this function has returned.
  // The target must stay in place until the record has been read.
  return json::into(out, [read](const Value& value) { return json::read_optional(value, read); });
}

// Gives the string lists of the cpu and profile tables one reader that json::into can take.
json::Result<std::vector<std::string>> read_strings(const Value& value) {
  return json::read_list(value, json::read_string);
}

json::Result<Libc> read_libc(const Value& value) {
  // Declared before the table because the table's readers store into its members.
  Libc libc;
  const Field fields[] = {
      {"kind", Presence::Required, json::into(libc.kind, enum_reader<LibcKind>("LibcKind", kLibcKindNames))},
      {"version", Presence::Optional, optional_into(libc.version, json::read_string)},
  };
  // The same local is passed once more as the record to hand back when the fields have been read.
  return json::read_record_into(value, {.name = "struct Libc"}, fields, libc);
}

json::Result<Cpu> read_cpu(const Value& value) {
  Cpu cpu;
  // Brand and core counts may be unknown, but features is required: the writer puts out an array
  // even when it is empty, so a missing key is an error and not an empty list.
  const Field fields[] = {
      {"brand", Presence::Optional, optional_into(cpu.brand, json::read_string)},
      {"physical_cores", Presence::Optional, optional_into(cpu.physical_cores, json::read_u64)},
      {"logical_cores", Presence::Optional, optional_into(cpu.logical_cores, json::read_u64)},
      {"features", Presence::Required, json::into(cpu.features, read_strings)},
  };
  return json::read_record_into(value, {.name = "struct Cpu"}, fields, cpu);
}

json::Result<Gpu> read_gpu(const Value& value) {
  Gpu gpu;
  // Only the name is required, as an adapter can be listed without a known vendor or memory size.
  const Field fields[] = {
      {"name", Presence::Required, json::into(gpu.name, json::read_string)},
      {"vendor", Presence::Optional, optional_into(gpu.vendor, json::read_string)},
      {"vram_mb", Presence::Optional, optional_into(gpu.vram_mb, json::read_u64)},
  };
  return json::read_record_into(value, {.name = "struct Gpu"}, fields, gpu);
}

json::Result<Profile> read_profile(const Value& value) {
  Profile p;
  // Made once because native_arch and process_arch read the same set of names.
  const auto arch = enum_reader<Arch>("Arch", kArchNames);
  // The keys must match those in write_profile letter for letter. Fields that are plain values or
  // lists are Required, and those that are optional in Profile are Optional. The gpus entry is a
  // lambda because its list needs read_gpu for the elements.
  const Field fields[] = {
      {"os", Presence::Required, json::into(p.os, enum_reader<Os>("Os", kOsNames))},
      {"os_name", Presence::Optional, optional_into(p.os_name, json::read_string)},
      {"os_version", Presence::Optional, optional_into(p.os_version, json::read_string)},
      {"windows_build", Presence::Optional, optional_into(p.windows_build, json::read_u32)},
      {"windows_ubr", Presence::Optional, optional_into(p.windows_ubr, json::read_u32)},
      {"native_arch", Presence::Required, json::into(p.native_arch, arch)},
      {"process_arch", Presence::Required, json::into(p.process_arch, arch)},
      {"emulated", Presence::Required, json::into(p.emulated, json::read_bool)},
      {"rosetta_installed", Presence::Optional, optional_into(p.rosetta_installed, json::read_bool)},
      {"distro_id", Presence::Optional, optional_into(p.distro_id, json::read_string)},
      {"id_like", Presence::Required, json::into(p.id_like, read_strings)},
      {"package_family", Presence::Required,
       json::into(p.package_family, enum_reader<PackageFamily>("PackageFamily", kPackageFamilyNames))},
      {"libc", Presence::Optional, optional_into(p.libc, read_libc)},
      {"session", Presence::Optional,
       optional_into(p.session, enum_reader<DesktopSession>("DesktopSession", kSessionNames))},
      {"cpu", Presence::Required, json::into(p.cpu, read_cpu)},
      {"ram_mb", Presence::Optional, optional_into(p.ram_mb, json::read_u64)},
      {"disk_free_mb", Presence::Optional, optional_into(p.disk_free_mb, json::read_u64)},
      {"gpus", Presence::Required,
       [&](const Value& v) { return json::assign(p.gpus, json::read_list(v, read_gpu)); }},
      {"notes", Presence::Required, json::into(p.notes, read_strings)},
  };
  return json::read_record_into(value, {.name = "struct Profile"}, fields, p);
}

}  // namespace

// Suited to storage or transfer, as the style affects layout and not content.
std::string profile_to_json(const Profile& profile) {
  return write_profile(profile, json::Style::Compact);
}

std::string profile_to_json_pretty(const Profile& profile) {
  return write_profile(profile, json::Style::Pretty);
}

// Reads the output of either writer. A parse error or a field that does not fit comes back as the
// error of the Result, without a partly filled profile.
json::Result<Profile> profile_from_json(std::string_view text) {
  return json::read_document(text, read_profile);
}

}  // namespace vakro::probe
