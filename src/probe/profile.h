#pragma once
// The machine profile: what the launcher knows about this machine, also
// shown and copied as the machine report. A plain value; the probe keeps its
// fields consistent, the record itself enforces nothing beyond the types.
//
// Both JSON forms write all nineteen keys in field order, absent values as
// null. The reader is strict: an object with known keys matched exactly in
// any order (unknown ones skipped, a repeated known key refused) or an array
// of all the values in order; nothing but white space after the value.
// All functions are pure and callable from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vakro::probe {

enum class Os : std::uint8_t { Windows, Macos, Linux, Other };
enum class Arch : std::uint8_t { X64, Arm64, X86, Other };
enum class PackageFamily : std::uint8_t { Deb, Rpm, Other };
enum class LibcKind : std::uint8_t { Glibc, Musl };
// None is measured: no graphical session. An absent session was not measured.
enum class DesktopSession : std::uint8_t { Wayland, X11, None };

struct Libc {
  LibcKind kind = LibcKind::Glibc;
  std::optional<std::string> version;  // dotted
  bool operator==(const Libc&) const = default;
};

struct Cpu {
  std::optional<std::string> brand;
  std::optional<std::uint64_t> physical_cores;
  std::optional<std::uint64_t> logical_cores;
  std::vector<std::string> features;  // as this process can use them
  bool operator==(const Cpu&) const = default;
};

struct Gpu {
  std::string name;
  std::optional<std::string> vendor;
  std::optional<std::uint64_t> vram_mb;
  bool operator==(const Gpu&) const = default;
};

struct Profile {
  Os os = Os::Windows;
  std::optional<std::string> os_name;
  std::optional<std::string> os_version;
  std::optional<std::uint32_t> windows_build;
  std::optional<std::uint32_t> windows_ubr;
  Arch native_arch = Arch::Other;
  Arch process_arch = Arch::Other;
  bool emulated = false;
  std::optional<bool> rosetta_installed;  // macOS only
  std::optional<std::string> distro_id;   // Linux only
  std::vector<std::string> id_like;       // Linux only
  PackageFamily package_family = PackageFamily::Other;
  std::optional<Libc> libc;               // Linux only
  std::optional<DesktopSession> session;  // Linux only
  Cpu cpu;
  std::optional<std::uint64_t> ram_mb;        // whole mebibytes, rounded down
  std::optional<std::uint64_t> disk_free_mb;  // whole mebibytes on the measured volume
  std::vector<Gpu> gpus;
  std::vector<std::string> notes;  // English, in the order the failures arose

  bool operator==(const Profile&) const = default;
};

// One line, no white space outside texts, no final newline.
std::string profile_to_json(const Profile& profile);
// Two-space indent, one member or element per line, no final newline.
std::string profile_to_json_pretty(const Profile& profile);
// The whole profile or an error; never a part of one.
[[nodiscard]] json::Result<Profile> profile_from_json(std::string_view text);

}  // namespace vakro::probe
