#include "probe/profile.h"

#include <array>

#include "base/json_decode.h"
#include "base/json_writer.h"
#include "feed/json_variant.h"

namespace vakro::probe {
namespace {

constexpr std::array<std::string_view, 4> kOsNames{"windows", "macos", "linux", "other"};
constexpr std::array<std::string_view, 4> kArchNames{"x64", "arm64", "x86", "other"};
constexpr std::array<std::string_view, 3> kPackageFamilyNames{"deb", "rpm", "other"};
constexpr std::array<std::string_view, 2> kLibcKindNames{"glibc", "musl"};
constexpr std::array<std::string_view, 3> kSessionNames{"wayland", "x11", "none"};

template <typename Enum, std::size_t N>
std::string_view name_of(Enum value, const std::array<std::string_view, N>& names) {
  return names[static_cast<std::size_t>(value)];
}

// ---------------------------------------------------------------------------
// Writing

template <typename Number>
void write_optional_number(json::Writer& writer, const std::optional<Number>& number) {
  if (number) {
    writer.unsigned_integer(*number);
  } else {
    writer.null();
  }
}

void write_strings(json::Writer& writer, const std::vector<std::string>& texts) {
  writer.begin_array();
  for (const std::string& text : texts) writer.string(text);
  writer.end_array();
}

void write_cpu(json::Writer& writer, const Cpu& cpu) {
  writer.begin_object().key("brand").optional_string(cpu.brand).key("physical_cores");
  write_optional_number(writer, cpu.physical_cores);
  writer.key("logical_cores");
  write_optional_number(writer, cpu.logical_cores);
  writer.key("features");
  write_strings(writer, cpu.features);
  writer.end_object();
}

void write_gpu(json::Writer& writer, const Gpu& gpu) {
  writer.begin_object().key("name").string(gpu.name).key("vendor").optional_string(gpu.vendor).key("vram_mb");
  write_optional_number(writer, gpu.vram_mb);
  writer.end_object();
}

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
  return [enum_name, &names](const Value& value) -> json::Result<Enum> {
    auto index = feed::read_unit_variant(value, enum_name, names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<Enum>(*index);
  };
}

json::Result<std::vector<std::string>> read_strings(const Value& value) {
  return json::read_list(value, json::read_string);
}

json::Result<Libc> read_libc(const Value& value) {
  Libc libc;
  const Field fields[] = {
      {"kind", Presence::Required,
       [&](const Value& v) {
         return json::assign(libc.kind, enum_reader<LibcKind>("LibcKind", kLibcKindNames)(v));
       }},
      {"version", Presence::Optional,
       [&](const Value& v) { return json::assign(libc.version, json::read_optional(v, json::read_string)); }},
  };
  return json::read_record_into(value, {.name = "struct Libc"}, fields, libc);
}

json::Result<Cpu> read_cpu(const Value& value) {
  Cpu cpu;
  const Field fields[] = {
      {"brand", Presence::Optional,
       [&](const Value& v) { return json::assign(cpu.brand, json::read_optional(v, json::read_string)); }},
      {"physical_cores", Presence::Optional,
       [&](const Value& v) {
         return json::assign(cpu.physical_cores, json::read_optional(v, json::read_u64));
       }},
      {"logical_cores", Presence::Optional,
       [&](const Value& v) {
         return json::assign(cpu.logical_cores, json::read_optional(v, json::read_u64));
       }},
      {"features", Presence::Required,
       json::into(cpu.features, read_strings)},
  };
  return json::read_record_into(value, {.name = "struct Cpu"}, fields, cpu);
}

json::Result<Gpu> read_gpu(const Value& value) {
  Gpu gpu;
  const Field fields[] = {
      {"name", Presence::Required,
       json::into(gpu.name, json::read_string)},
      {"vendor", Presence::Optional,
       [&](const Value& v) { return json::assign(gpu.vendor, json::read_optional(v, json::read_string)); }},
      {"vram_mb", Presence::Optional,
       [&](const Value& v) { return json::assign(gpu.vram_mb, json::read_optional(v, json::read_u64)); }},
  };
  return json::read_record_into(value, {.name = "struct Gpu"}, fields, gpu);
}

json::Result<Profile> read_profile(const Value& value) {
  Profile p;
  const auto optional_text = [](std::optional<std::string>& out) {
    return [&out](const Value& v) { return json::assign(out, json::read_optional(v, json::read_string)); };
  };
  const auto optional_u32 = [](std::optional<std::uint32_t>& out) {
    return [&out](const Value& v) { return json::assign(out, json::read_optional(v, json::read_u32)); };
  };
  const auto optional_u64 = [](std::optional<std::uint64_t>& out) {
    return [&out](const Value& v) { return json::assign(out, json::read_optional(v, json::read_u64)); };
  };
  const auto arch = [](Arch& out) {
    return [&out](const Value& v) { return json::assign(out, enum_reader<Arch>("Arch", kArchNames)(v)); };
  };
  const Field fields[] = {
      {"os", Presence::Required,
       [&](const Value& v) { return json::assign(p.os, enum_reader<Os>("Os", kOsNames)(v)); }},
      {"os_name", Presence::Optional, optional_text(p.os_name)},
      {"os_version", Presence::Optional, optional_text(p.os_version)},
      {"windows_build", Presence::Optional, optional_u32(p.windows_build)},
      {"windows_ubr", Presence::Optional, optional_u32(p.windows_ubr)},
      {"native_arch", Presence::Required, arch(p.native_arch)},
      {"process_arch", Presence::Required, arch(p.process_arch)},
      {"emulated", Presence::Required,
       json::into(p.emulated, json::read_bool)},
      {"rosetta_installed", Presence::Optional,
       [&](const Value& v) {
         return json::assign(p.rosetta_installed, json::read_optional(v, json::read_bool));
       }},
      {"distro_id", Presence::Optional, optional_text(p.distro_id)},
      {"id_like", Presence::Required,
       json::into(p.id_like, read_strings)},
      {"package_family", Presence::Required,
       [&](const Value& v) {
         return json::assign(p.package_family,
                             enum_reader<PackageFamily>("PackageFamily", kPackageFamilyNames)(v));
       }},
      {"libc", Presence::Optional,
       [&](const Value& v) { return json::assign(p.libc, json::read_optional(v, read_libc)); }},
      {"session", Presence::Optional,
       [&](const Value& v) {
         return json::assign(
             p.session, json::read_optional(v, enum_reader<DesktopSession>("DesktopSession", kSessionNames)));
       }},
      {"cpu", Presence::Required, json::into(p.cpu, read_cpu)},
      {"ram_mb", Presence::Optional, optional_u64(p.ram_mb)},
      {"disk_free_mb", Presence::Optional, optional_u64(p.disk_free_mb)},
      {"gpus", Presence::Required,
       [&](const Value& v) { return json::assign(p.gpus, json::read_list(v, read_gpu)); }},
      {"notes", Presence::Required, json::into(p.notes, read_strings)},
  };
  return json::read_record_into(value, {.name = "struct Profile"}, fields, p);
}

}  // namespace

std::string profile_to_json(const Profile& profile) {
  return write_profile(profile, json::Style::Compact);
}

std::string profile_to_json_pretty(const Profile& profile) {
  return write_profile(profile, json::Style::Pretty);
}

json::Result<Profile> profile_from_json(std::string_view text) {
  return json::read_document(text, read_profile);
}

}  // namespace vakro::probe
