/*
 * Fills the profile from the registry in four steps: Windows version, native architecture,
 * processor name and display adapters. Each step opens its own key, reads raw values through typed
 * helpers that give nothing for a missing value or an unexpected type, and cleans text before
 * storing it. A step that fails leaves a note and returns, so the following steps still run. The
 * caller must have set process_arch beforehand, because the architecture step compares against it
 * to decide whether the process is emulated.
 */
#include "probe/registry_probe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/unicode.h"
#include "platform/machine_facts.h"

namespace vakro::probe {
namespace {

using platform::RegistryKey;
using platform::ValueType;

constexpr std::string_view kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::string_view kDisplayAdapterClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

constexpr std::uint64_t kRegistryMebibyte = 1024 * 1024;
// Builds from this one on are Windows 11, whatever the edition name says.
constexpr std::uint32_t kFirstWindows11Build = 22000;

// Virtual and remote adapters that are no graphics processor.
constexpr std::array<std::string_view, 5> kGpuSkipWords{"remote display", "basic display", "basic render",
                                                        "hyper-v video", "indirect display"};

// The search text must be lower case, since it is looked up in a lower-cased string; vendor is the
// spelling that ends up in the profile.
struct VendorMatch {
  std::string_view search;
  std::string_view vendor;
};
// The first match wins, so order matters: an adapter named for NVIDIA but with Microsoft as its
// driver provider is still NVIDIA. The space in "ati " matters too: without it the entry would
// match inside "corporation", and "Intel Corporation" would be reported as AMD before the Intel
// entry is tried.
constexpr std::array<VendorMatch, 7> kGpuVendors{{
    {"nvidia", "NVIDIA"},
    {"advanced micro devices", "AMD"},
    {"amd", "AMD"},
    {"ati ", "AMD"},
    {"intel", "Intel"},
    {"qualcomm", "Qualcomm"},
    {"microsoft", "Microsoft"},
}};

// ---------------------------------------------------------------------------
// Value forms

std::optional<std::string> read_text(const RegistryKey& key, std::string_view name) {
  auto value = key.read_value(name);
  if (!value) return std::nullopt;
  if (value->type != ValueType::Sz && value->type != ValueType::ExpandSz &&
      value->type != ValueType::MultiSz) {
    return std::nullopt;
  }
  // Registry strings usually carry their terminator in the data, so the decoded text can end in
  // NULs. They go before the replacement below, or the terminators of a multi-string would turn
  // into line breaks.
  std::string text = platform::decode_utf16le(value->data);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // The NULs still inside a multi-string separate its entries. "A", "B" becomes "A\nB", which
  // clean_registry_text later refuses because a line break is a control character; a single entry
  // passes through unchanged.
  if (value->type == ValueType::MultiSz) std::ranges::replace(text, '\0', '\n');
  return text;
}

// Starts at the last byte, the most significant one, and shifts each lower byte in behind it: 67
// 58 00 00 (hex) gives 0x5867, which is 22631. The result holds eight bytes at most; the callers
// here pass four or eight.
std::uint64_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t number = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) number = (number << 8) | bytes[i];
  return number;
}

// The data must be exactly four bytes, whatever the declared type says, because the type and
// length of a registry value are stored independently.
std::optional<std::uint32_t> read_u32(const RegistryKey& key, std::string_view name) {
  auto value = key.read_value(name);
  if (!value || value->data.size() != 4) return std::nullopt;
  if (value->type == ValueType::Dword) return static_cast<std::uint32_t>(little_endian(value->data));
  // Reversing the bytes lets the little-endian reader handle this form as well.
  if (value->type == ValueType::DwordBigEndian) {
    std::vector<std::uint8_t> reversed(value->data.rbegin(), value->data.rend());
    return static_cast<std::uint32_t>(little_endian(reversed));
  }
  return std::nullopt;
}

// Accepts a 64-bit number, or raw binary data of four or eight bytes read as little-endian. Other
// types, a plain 32-bit number among them, count as malformed.
std::optional<std::uint64_t> read_memory_size(const RegistryKey& key, std::string_view name) {
  auto value = key.read_value(name);
  if (!value) return std::nullopt;
  const std::size_t size = value->data.size();
  const bool well_formed = (value->type == ValueType::Qword && size == 8) ||
                           (value->type == ValueType::Binary && (size == 8 || size == 4));
  if (!well_formed) return std::nullopt;
  return little_endian(value->data);
}

// ---------------------------------------------------------------------------
// The Windows edition, build and update revision

// An optional "+" and decimal digits, within 32 bits and not 0.
std::optional<std::uint32_t> parse_build_number(std::string_view text) {
  text = unicode::trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit, so the 64-bit accumulator cannot overflow however long the text
    // is: before each multiplication the number is at most 4294967295.
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (number == 0) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, or the loop would keep inserting
  // without end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The edition name; Windows 11 still calls itself Windows 10 in ProductName.
std::optional<std::string> edition_name(const std::optional<std::string>& product,
                                        std::optional<std::uint32_t> build) {
  const bool windows_11 = build && *build >= kFirstWindows11Build;
  if (product) {
    // With build 22631, "Windows 10 Pro" becomes "Windows 11 Pro"; with build 19045 it stays as it
    // is. A name containing "Server" is never rewritten, whatever the build.
    if (windows_11 && product->starts_with("Windows 10") && product->find("Server") == std::string::npos) {
      return replace_all(*product, "Windows 10", "Windows 11");
    }
    return product;
  }
  // Without a product name the build alone decides: 22631 gives "Windows 11", 19045 only
  // "Windows", and no build gives no name.
  if (!build) return std::nullopt;
  return windows_11 ? "Windows 11" : "Windows";
}

// "22631.4317", or the build alone when the revision is unknown.
std::optional<std::string> version_text(std::optional<std::uint32_t> build,
                                        std::optional<std::uint32_t> ubr) {
  if (!build) return std::nullopt;
  if (!ubr) return std::to_string(*build);
  return fmt::format("{}.{}", *build, *ubr);
}

void probe_os_version(Profile& profile, const platform::Registry& registry) {
  auto key = open_registry_key(registry, platform::RootKey::LocalMachine, kCurrentVersionKey);
  if (!key) {
    profile.notes.emplace_back("Windows version registry probe failed.");
    return;
  }
  const std::optional<std::string> product = read_text(*key, "ProductName");
  // CurrentBuild is only a fallback for a value that cannot be read, not for one that does not parse.
  std::optional<std::string> build_text = read_text(*key, "CurrentBuildNumber");
  if (!build_text) build_text = read_text(*key, "CurrentBuild");
  const std::optional<std::uint32_t> build = build_text ? parse_build_number(*build_text) : std::nullopt;
  const std::optional<std::uint32_t> ubr = read_u32(*key, "UBR");
  const std::optional<std::string> cleaned_product = product ? clean_registry_text(*product) : std::nullopt;

  profile.os_name = edition_name(cleaned_product, build);
  profile.os_version = version_text(build, ubr);
  profile.windows_build = build;
  profile.windows_ubr = ubr;

  // Tests the cleaned product name, not os_name: the build may have supplied a general name such
  // as "Windows 11" although the edition itself was unreadable.
  if (!cleaned_product) profile.notes.emplace_back("Windows edition name was unavailable.");
  if (!build) profile.notes.emplace_back("Windows build number was unavailable or malformed.");
  if (!ubr) profile.notes.emplace_back("Windows update revision was unavailable.");
}

// ---------------------------------------------------------------------------
// The machine's native processor architecture

void probe_native_arch(Profile& profile, const platform::Registry& registry) {
  auto key = open_registry_key(registry, platform::RootKey::LocalMachine, platform::kSessionEnvironmentKey);
  const std::optional<std::string> text =
      key ? read_text(*key, platform::kProcessorArchitectureValue) : std::nullopt;
  if (!text) {
    profile.notes.emplace_back("Windows native CPU architecture registry probe failed.");
  } else {
    const std::optional<std::string> cleaned = clean_registry_text(*text);
    // Text that cleaning refuses is treated like an unfamiliar name: both give Other and the same
    // note.
    profile.native_arch = cleaned ? parse_arch_name(*cleaned) : Arch::Other;
    if (profile.native_arch == Arch::Other)
      profile.notes.emplace_back("Windows native CPU architecture was unrecognized.");
  }
  // Computed even when the reading failed, from whatever native_arch then holds. Two known,
  // differing architectures count as emulation: Arm64 with an X64 process is true, and so is X64
  // with an X86 process. Other on either side gives false, since nothing can be concluded.
  profile.emulated = profile.native_arch != Arch::Other && profile.process_arch != Arch::Other &&
                     profile.native_arch != profile.process_arch;
}

// ---------------------------------------------------------------------------
// The processor's name

void probe_cpu_brand(Profile& profile, const platform::Registry& registry) {
  auto key = open_registry_key(registry, platform::RootKey::LocalMachine, platform::kCentralProcessorKey);
  const std::optional<std::string> text = key ? read_text(*key, platform::kProcessorNameValue) : std::nullopt;
  if (!text) {
    profile.notes.emplace_back("Windows CPU brand registry probe failed.");
    return;
  }
  // A missing value and an unusable one get different notes; in both cases a brand already in the
  // profile stays.
  if (auto brand = clean_registry_text(*text)) {
    profile.cpu.brand = std::move(brand);
  } else {
    profile.notes.emplace_back("Windows CPU brand was malformed.");
  }
}

// ---------------------------------------------------------------------------
// The display adapters

bool is_adapter_subkey(std::string_view name) {
  // Accepts the numbered adapter keys such as "0000" and "0001". Other subkeys, for example
  // "Properties", are passed over without a note because they describe no adapter.
  return name.size() == 4 && std::ranges::all_of(name, is_ascii_digit);
}

// Searches the name and the driver provider together, so a generic model name can still yield a
// vendor. If no entry matches, the cleaned provider text itself becomes the vendor, or none if it
// is missing or malformed.
std::optional<std::string> gpu_vendor(const std::string& name, const std::optional<std::string>& provider) {
  const std::string haystack = ascii_lowercase(name + " " + provider.value_or(""));
  for (const VendorMatch& match : kGpuVendors) {
    if (haystack.find(match.search) != std::string::npos) return std::string(match.vendor);
  }
  return provider ? clean_registry_text(*provider) : std::nullopt;
}

void probe_adapter(Profile& profile, const RegistryKey& adapter) {
  const std::optional<std::string> description = read_text(adapter, "DriverDesc");
  if (!description) {
    profile.notes.emplace_back("A Windows GPU model name was unavailable.");
    return;
  }
  const std::optional<std::string> provider = read_text(adapter, "ProviderName");
  const std::optional<std::uint64_t> memory = read_memory_size(adapter, "HardwareInformation.qwMemorySize");
  std::optional<std::uint64_t> vram_mb;
  // A size below one mebibyte counts as unavailable, so vram_mb is never 0. 8589934592 bytes give
  // 8192. The adapter is kept without a size when this fails.
  if (memory && *memory >= kRegistryMebibyte) {
    vram_mb = *memory / kRegistryMebibyte;
  } else {
    profile.notes.emplace_back("A Windows GPU memory size was unavailable or malformed.");
  }
  std::optional<std::string> name = clean_registry_text(*description);
  if (!name) {
    profile.notes.emplace_back("A Windows GPU model name was malformed.");
    return;
  }
  // The skip words are lower case and matched anywhere in the name, so "Microsoft Basic Display
  // Adapter" is dropped by "basic display".
  const std::string lower_name = ascii_lowercase(*name);
  if (std::ranges::any_of(kGpuSkipWords, [&](std::string_view word) { return lower_name.contains(word); }))
    return;
  std::optional<std::string> vendor = gpu_vendor(*name, provider);
  Gpu gpu{std::move(*name), std::move(vendor), vram_mb};
  // Name, vendor and memory are all compared, so identical entries are listed once, two cards of
  // the same model included. The same name with a different memory size stays a separate entry.
  if (std::ranges::find(profile.gpus, gpu) == profile.gpus.end()) profile.gpus.push_back(std::move(gpu));
}

void probe_gpus(Profile& profile, const platform::Registry& registry) {
  auto adapters = open_registry_key(registry, platform::RootKey::LocalMachine, kDisplayAdapterClassKey);
  if (!adapters) {
    profile.notes.emplace_back("Windows GPU registry probe failed.");
    return;
  }
  // Has no upper bound: the loop ends when the registry reports no more items, or when enumeration
  // fails and the key is gone.
  for (std::uint32_t index = 0;; ++index) {
    auto name = adapters->subkey_name(index);
    if (!name) {
      if (name.error().code == platform::RegistryErrorCode::NoMoreItems) return;
      profile.notes.emplace_back("A Windows GPU registry entry could not be enumerated.");
      // A key that no longer opens fails at every index; going on would never end.
      if (!registry.key_exists(adapters->root(), adapters->path())) return;
      // The key still exists, so only this index is given up and the next one is tried.
      continue;
    }
    if (!is_adapter_subkey(*name)) continue;
    auto adapter = adapters->open_subkey(*name);
    if (!adapter) {
      profile.notes.emplace_back("A Windows GPU registry entry was unreadable.");
      continue;
    }
    probe_adapter(profile, *adapter);
  }
}

}  // namespace

// Asking for the 64-bit view explicitly gives a 32-bit process the same keys as a 64-bit one;
// otherwise Windows would redirect it to the 32-bit copy of parts such as SOFTWARE.
platform::RegistryResult<platform::RegistryKey> open_registry_key(const platform::Registry& registry,
                                                                  platform::RootKey root,
                                                                  std::string_view path) {
  return registry.open_key({root, platform::RegistryView::Key64}, path);
}

// The call order is also the order in which the notes appear in the profile.
void probe_windows_registry(Profile& profile, const platform::Registry& registry) {
  probe_os_version(profile, registry);
  probe_native_arch(profile, registry);
  probe_cpu_brand(profile, registry);
  probe_gpus(profile, registry);
}

std::optional<std::string> clean_registry_text(std::string_view text) {
  // The bytes from the first to the last character that is neither white space nor NUL.
  std::optional<std::size_t> begin;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = unicode::next_code_point(text, pos);
    if (c == U'\0' || unicode::is_white_space(c)) continue;
    if (!begin) begin = at;
    // next_code_point has moved pos past the character, so end lies just behind the last one worth
    // keeping. For " Intel" followed by a NUL, begin is 1 and end is 6, which leaves "Intel".
    end = pos;
  }
  if (!begin) return std::nullopt;
  const std::string_view kept = text.substr(*begin, end - *begin);
  for (std::size_t pos = 0; pos < kept.size();) {
    const char32_t c = unicode::next_code_point(kept, pos);
    // Refuses the C0 controls, DEL and the C1 controls. White space was only trimmed at the ends,
    // so a tab or line break in the middle fails here, as does an inner NUL.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return std::nullopt;
  }
  return std::string(kept);
}

Arch parse_arch_name(std::string_view name) {
  const std::string lower = ascii_lowercase(unicode::trim_white_space(name));
  if (lower == "x64" || lower == "amd64" || lower == "x86_64") return Arch::X64;
  if (lower == "arm64" || lower == "aarch64") return Arch::Arm64;
  if (lower == "x86" || lower == "i386" || lower == "i486" || lower == "i586" || lower == "i686")
    return Arch::X86;
  return Arch::Other;
}

}  // namespace vakro::probe
