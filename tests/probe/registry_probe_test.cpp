/*
 * Checks probe_windows_registry against a scripted registry, and the text helpers
 * clean_registry_text and parse_arch_name directly. Most cases are table rows: each seeds a
 * healthy Windows 11 registry, applies one change, runs the probe and compares the whole profile
 * with the healthy one after the row's own edit. A row thus states only differences, and a stray
 * note or a side effect on another field also fails it. Separate tests script failures of
 * enumeration and opening, where the probe must leave a note and carry on or end. Seeding has to
 * come before the change, and process_arch has to be set before the probe wherever emulation is
 * compared.
 */
#include "probe/registry_probe.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "probe/print_profile.h"
#include "probe/scripted_registry.h"
#include "support/named_rows.h"

namespace vakro::probe {

namespace {

using platform::kLocalMachine64;
using platform::RegistryValue;
using rows::PrintTo;
using rows::row_name;
using testing::kAdapters;
using testing::kCurrentVersion;
using testing::kEnvironment;
using testing::kProcessor;
using testing::ScriptedRegistry;

// Gives the path of one subkey under the display adapter class key. The result is an owned string,
// so pass it straight on or store it as std::string; a string_view kept from the temporary would
// dangle.
std::string adapter(std::string_view subkey) {
  return std::string(kAdapters) + "\\" + std::string(subkey);
}

// Returns void because ASSERT_TRUE can only be used in a void function. A failed assertion leaves
// this helper alone, so the calling test still runs on, though it is marked as failed.
void set(platform::Registry& registry, std::string_view path, std::string_view name,
         const RegistryValue& value) {
  ASSERT_TRUE(registry.set_value(kLocalMachine64, path, name, value));
}

void remove(platform::Registry& registry, std::string_view path, std::string_view name) {
  ASSERT_TRUE(registry.delete_value(kLocalMachine64, path, name));
}

// Deletes a key with its whole subtree, children first, so that no key is deleted while it still
// has subkeys.
void remove_key(platform::Registry& registry, std::string_view path) {
  // Index 0 is asked for on each turn because deleting a child moves the next one into its place.
  // Counting upward would skip every other child.
  while (auto name = registry.subkey_name(kLocalMachine64, path, 0)) {
    remove_key(registry, std::string(path) + "\\" + *name);
  }
  ASSERT_TRUE(registry.delete_key(kLocalMachine64, path));
}

// Creates an adapter from its values. A provider or memory of nullopt leaves that value out of the
// registry, which differs from storing a blank or malformed one: the rows use both to reach
// different branches.
void add_adapter(platform::Registry& registry, std::string_view subkey, std::string_view name,
                 std::optional<std::string_view> provider, std::optional<RegistryValue> memory) {
  set(registry, adapter(subkey), "DriverDesc", RegistryValue::sz(name));
  if (provider) set(registry, adapter(subkey), "ProviderName", RegistryValue::sz(*provider));
  if (memory) set(registry, adapter(subkey), "HardwareInformation.qwMemorySize", *memory);
}

// Lowest byte first, so 1073741824 (0x40000000) in 4 bytes is 00 00 00 40, and in 6 bytes the same
// followed by two zeros. Keep size at 8 or less, since shifting a 64-bit number by 64 is
// undefined.
std::vector<std::uint8_t> little_endian_bytes(std::uint64_t number, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
  return bytes;
}

// What the healthy Windows 11 registry gives, on an x64 process.
Profile windows_11_profile() {
  Profile p;
  p.process_arch = Arch::X64;
  // The registry text behind this says "Windows 10 Pro"; the probe raises it to 11 because of
  // build 22631. Rows that lower or remove the build therefore expect "Windows 10 Pro" again.
  p.os_name = "Windows 11 Pro";
  p.os_version = "22631.4317";
  p.windows_build = 22631;
  p.windows_ubr = 4317;
  p.native_arch = Arch::X64;
  p.cpu.brand = "AMD EPYC";
  // The 8192 is in MB, from 8 GiB of adapter memory. This is the adapter under subkey "0000", so
  // rows that edit "0000" change gpus[0] and rows that add "0001" append after it.
  p.gpus = {Gpu{"Radeon RX 580", "AMD", 8192}};
  return p;
}

// One fixture: a change to the healthy registry and what it changes in the profile.
struct RegistryRow {
  // A view, so it has to point at text that outlives the row; the tables pass string literals.
  // GoogleTest needs the final test names to be unique within a suite and free of spaces and
  // punctuation.
  std::string_view name;
  std::function<void(platform::Registry&)> change;
  // Edits the healthy profile. Assigning notes replaces the whole list, so a row has to name each
  // note it expects, in the order the probe adds them.
  std::function<void(Profile&)> expect;
};

class RegistryProbeTest : public ::testing::TestWithParam<RegistryRow> {};

TEST_P(RegistryProbeTest, ReadsTheRegistry) {
  ScriptedRegistry registry;
  testing::seed_windows_11(registry);
  // Runs on a registry made for this test alone, so a row cannot affect the ones after it.
  GetParam().change(registry);
  Profile profile;
  // The probe does not set this itself. It compares it with the machine's architecture to decide
  // whether the process is emulated.
  profile.process_arch = Arch::X64;
  probe_windows_registry(profile, registry);

  Profile expected = windows_11_profile();
  GetParam().expect(expected);
  EXPECT_EQ(profile, expected);
}

// Stand for "nothing changed" on either side of a row. kSameProfile paired with a real change says
// that the probe has to see through that change.
const auto kNoChange = [](platform::Registry&) {};
const auto kSameProfile = [](Profile&) {};

// A build text that does not parse gives no build, and CurrentBuild is not consulted.
RegistryRow malformed_build(std::string_view name, std::string text) {
  // The text is captured by copy because the lambda runs long after this function has returned.
  return {name,
          [text](platform::Registry& r) {
            set(r, kCurrentVersion, "CurrentBuildNumber", RegistryValue::sz(text));
            set(r, kCurrentVersion, "CurrentBuild", RegistryValue::sz("19041"));
          },
          [](Profile& p) {
            // Without a build nothing raises the name to Windows 11, so the registry's own text
            // stands. The version goes too, because it starts with the build, while windows_ubr
            // was read separately and stays 4317.
            p.os_name = "Windows 10 Pro";
            p.os_version.reset();
            p.windows_build.reset();
            p.notes = {"Windows build number was unavailable or malformed."};
          }};
}

// For builds below 22000 only: the expected name is fixed to "Windows 10 Pro", and from 22000 on
// the probe would report Windows 11.
RegistryRow build_text(std::string_view name, std::string text, std::uint32_t build) {
  return {name,
          [text](platform::Registry& r) {
            set(r, kCurrentVersion, "CurrentBuildNumber", RegistryValue::sz(text));
          },
          [build](Profile& p) {
            p.os_name = "Windows 10 Pro";
            p.windows_build = build;
            // The revision comes from the seeded UBR value, so 19045 gives "19045.4317".
            p.os_version = std::to_string(build) + ".4317";
          }};
}

// The process is x64 in each row, so emulated is expected where the machine is recognized as
// something else. An unrecognized machine becomes Arch::Other and is not called emulated, since
// nothing is known to compare with.
RegistryRow architecture(std::string_view name, std::string text, Arch arch, bool emulated,
                         std::vector<std::string> notes = {}) {
  return {name,
          [text](platform::Registry& r) {
            set(r, kEnvironment, "PROCESSOR_ARCHITECTURE", RegistryValue::sz(text));
          },
          [=](Profile& p) {
            p.native_arch = arch;
            p.emulated = emulated;
            p.notes = notes;
          }};
}

// Bytes become whole MB by dividing by 1048576, so 8589934592 gives 8192. 1048575 is one byte
// short of a single MB and counts as unavailable, like zero. A qword is accepted, and binary data
// of 4 or 8 bytes; a dword is refused whatever it holds, and so are 6 binary bytes.
RegistryRow memory_size(std::string_view name, RegistryValue value, std::optional<std::uint64_t> vram_mb) {
  return {
      name,
      [value](platform::Registry& r) { set(r, adapter("0000"), "HardwareInformation.qwMemorySize", value); },
      [vram_mb](Profile& p) {
        // A bad size costs only the memory figure; the adapter stays listed with its name and
        // vendor.
        p.gpus[0].vram_mb = vram_mb;
        if (!vram_mb) p.notes = {"A Windows GPU memory size was unavailable or malformed."};
      }};
}

// The name and the build are read together here: from build 22000 on, a client "Windows 10" name
// becomes "Windows 11" with its edition kept. Rows that change one of the two have to expect the
// effect on the other.
const RegistryRow kVersionRows[] = {
    {"Windows10ProOnBuild22631IsWindows11", kNoChange, kSameProfile},
    build_text("Build19045StaysWindows10", "19045", 19045),
    {"ServerNameStaysAsRead",
     [](platform::Registry& r) {
       set(r, kCurrentVersion, "ProductName", RegistryValue::sz("Windows 10 Server Datacenter"));
       set(r, kCurrentVersion, "CurrentBuildNumber", RegistryValue::sz("26100"));
     },
     [](Profile& p) {
       // Build 26100 would turn a client name into Windows 11, but a server name is left alone, so
       // only the version follows the build.
       p.os_name = "Windows 10 Server Datacenter";
       p.windows_build = 26100;
       p.os_version = "26100.4317";
     }},
    {"NoProductNameOnBuild22000",
     [](platform::Registry& r) {
       remove(r, kCurrentVersion, "ProductName");
       set(r, kCurrentVersion, "CurrentBuildNumber", RegistryValue::sz("22000"));
     },
     [](Profile& p) {
       // With no name to read, the build alone decides. 22000 is the lowest build called Windows
       // 11, so no edition follows the name here.
       p.os_name = "Windows 11";
       p.windows_build = 22000;
       p.os_version = "22000.4317";
       p.notes = {"Windows edition name was unavailable."};
     }},
    {"NoProductNameOnBuild21999",
     [](platform::Registry& r) {
       remove(r, kCurrentVersion, "ProductName");
       set(r, kCurrentVersion, "CurrentBuildNumber", RegistryValue::sz("21999"));
     },
     [](Profile& p) {
       // One build below the limit the generation is no longer certain from the build, and the
       // name falls back to plain "Windows".
       p.os_name = "Windows";
       p.windows_build = 21999;
       p.os_version = "21999.4317";
       p.notes = {"Windows edition name was unavailable."};
     }},
    {"NoProductNameAndNoBuild",
     [](platform::Registry& r) {
       remove(r, kCurrentVersion, "ProductName");
       remove(r, kCurrentVersion, "CurrentBuildNumber");
       // Both build values have to go, because CurrentBuild is the fallback when
       // CurrentBuildNumber is missing.
       remove(r, kCurrentVersion, "CurrentBuild");
     },
     [](Profile& p) {
       p.os_name.reset();
       p.os_version.reset();
       p.windows_build.reset();
       // The order is part of the check: the note on the name comes before the one on the build.
       p.notes = {"Windows edition name was unavailable.",
                  "Windows build number was unavailable or malformed."};
     }},
    {"ProductNameWithControlCharacter",
     [](platform::Registry& r) {
       set(r, kCurrentVersion, "ProductName", RegistryValue::sz("Windows\t10 Pro"));
     },
     [](Profile& p) {
       // A tab inside the text is refused, not trimmed. The name then counts as missing, so build
       // 22631 supplies "Windows 11" without an edition.
       p.os_name = "Windows 11";
       p.notes = {"Windows edition name was unavailable."};
     }},
    {"ProductNameAsExpandableText",
     [](platform::Registry& r) {
       set(r, kCurrentVersion, "ProductName", RegistryValue::expand_sz(" Windows 10 Home "));
     },
     [](Profile& p) { p.os_name = "Windows 11 Home"; }},
    {"ProductNameAsMultiTextOfOne",
     [](platform::Registry& r) {
       // A list with one entry reads the same as plain text, because the NULs that end it are
       // trimmed away.
       const std::vector<std::string> texts{"Windows 10 Pro"};
       set(r, kCurrentVersion, "ProductName", RegistryValue::multi_sz(texts));
     },
     kSameProfile},
    // The NUL between two texts becomes a line feed, which cleaning refuses.
    {"ProductNameAsMultiTextOfTwo",
     [](platform::Registry& r) {
       const std::vector<std::string> texts{"Windows 10 Pro", "x"};
       set(r, kCurrentVersion, "ProductName", RegistryValue::multi_sz(texts));
     },
     [](Profile& p) {
       p.os_name = "Windows 11";
       p.notes = {"Windows edition name was unavailable."};
     }},
    build_text("BuildWithSpacesAround", " 19045 ", 19045),
    build_text("BuildWithPlusSign", "+19045", 19045),
    malformed_build("BuildWithRevision", "19045.1"),
    malformed_build("BuildNegative", "-1"),
    malformed_build("BuildZero", "0"),
    malformed_build("BuildBeyond32Bits", "4294967296"),
    malformed_build("BuildEmpty", ""),
    {"CurrentBuildWhenCurrentBuildNumberIsMissing",
     [](platform::Registry& r) {
       // Only a missing value or one of the wrong type leads on to CurrentBuild. Text that is
       // present but does not parse stops the search, as the malformed rows show.
       remove(r, kCurrentVersion, "CurrentBuildNumber");
       set(r, kCurrentVersion, "CurrentBuild", RegistryValue::sz("19041"));
     },
     [](Profile& p) {
       p.os_name = "Windows 10 Pro";
       p.windows_build = 19041;
       p.os_version = "19041.4317";
     }},
    {"CurrentBuildWhenCurrentBuildNumberIsANumber",
     [](platform::Registry& r) {
       set(r, kCurrentVersion, "CurrentBuildNumber", RegistryValue::dword(22631));
       set(r, kCurrentVersion, "CurrentBuild", RegistryValue::sz("19041"));
     },
     [](Profile& p) {
       // The dword holds a valid 22631, yet it is passed over because the build has to be text.
       // 19041 from CurrentBuild wins, which also brings the Windows 10 name back.
       p.os_name = "Windows 10 Pro";
       p.windows_build = 19041;
       p.os_version = "19041.4317";
     }},
    {"UbrStoredAsText",
     [](platform::Registry& r) { set(r, kCurrentVersion, "UBR", RegistryValue::sz("4317")); },
     [](Profile& p) {
       // The revision has to be a 32-bit number, in either byte order. Without it the version is
       // the build alone, with no trailing dot.
       p.windows_ubr.reset();
       p.os_version = "22631";
       p.notes = {"Windows update revision was unavailable."};
     }},
    {"UbrBigEndian",
     [](platform::Registry& r) { set(r, kCurrentVersion, "UBR", RegistryValue::dword_big_endian(4317)); },
     kSameProfile},
    {"UbrZeroIsKept", [](platform::Registry& r) { set(r, kCurrentVersion, "UBR", RegistryValue::dword(0)); },
     [](Profile& p) {
       // Zero is a real revision and not a sign of absence, so it still appears in the version,
       // unlike a build of zero, which is refused.
       p.windows_ubr = 0;
       p.os_version = "22631.0";
     }},
    {"UbrAsQword", [](platform::Registry& r) { set(r, kCurrentVersion, "UBR", RegistryValue::qword(4317)); },
     [](Profile& p) {
       // The number would fit, but the stored type decides: a qword is refused even when it holds
       // 4317.
       p.windows_ubr.reset();
       p.os_version = "22631";
       p.notes = {"Windows update revision was unavailable."};
     }},
    {"UbrDwordOfFiveBytes",
     [](platform::Registry& r) {
       set(r, kCurrentVersion, "UBR", RegistryValue{platform::ValueType::Dword, {1, 0, 0, 0, 0}});
     },
     [](Profile& p) {
       // A dword has to be exactly 4 bytes long. Five bytes are refused rather than cut to the
       // first four, which would have given a revision of 1.
       p.windows_ubr.reset();
       p.os_version = "22631";
       p.notes = {"Windows update revision was unavailable."};
     }},
    {"CurrentVersionKeyMissing", [](platform::Registry& r) { remove_key(r, kCurrentVersion); },
     [](Profile& p) {
       p.os_name.reset();
       p.os_version.reset();
       p.windows_build.reset();
       p.windows_ubr.reset();
       // One note covers the whole step. The separate notes on name, build and revision appear
       // only when the key itself could be opened.
       p.notes = {"Windows version registry probe failed."};
     }},
};

INSTANTIATE_TEST_SUITE_P(Version, RegistryProbeTest, ::testing::ValuesIn(kVersionRows),
                         row_name<RegistryRow>);

const RegistryRow kArchitectureRows[] = {
    architecture("Amd64", "AMD64", Arch::X64, false),
    architecture("Arm64MachineRunsThisX64ProcessEmulated", "ARM64", Arch::Arm64, true),
    architecture("X86", "x86", Arch::X86, true),
    architecture("SpacesAroundAndLowerCase", " amd64\n", Arch::X64, false),
    architecture("Ia64IsUnrecognized", "IA64", Arch::Other, false,
                 {"Windows native CPU architecture was unrecognized."}),
    architecture("BlankIsUnrecognized", "  ", Arch::Other, false,
                 {"Windows native CPU architecture was unrecognized."}),
    {"ArchitectureAsNumber",
     [](platform::Registry& r) { set(r, kEnvironment, "PROCESSOR_ARCHITECTURE", RegistryValue::dword(9)); },
     [](Profile& p) {
       // A value of the wrong type gets the same note as a missing key. The "unrecognized" note is
       // kept for text that was read but matches no known name.
       p.native_arch = Arch::Other;
       p.notes = {"Windows native CPU architecture registry probe failed."};
     }},
    {"EnvironmentKeyMissing", [](platform::Registry& r) { remove_key(r, kEnvironment); },
     [](Profile& p) {
       p.native_arch = Arch::Other;
       p.notes = {"Windows native CPU architecture registry probe failed."};
     }},
};

INSTANTIATE_TEST_SUITE_P(Architecture, RegistryProbeTest, ::testing::ValuesIn(kArchitectureRows),
                         row_name<RegistryRow>);

const RegistryRow kBrandRows[] = {
    {"TrailingSpacesTrimmed",
     [](platform::Registry& r) {
       set(r, kProcessor, "ProcessorNameString",
           RegistryValue::sz("Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz   "));
     },
     [](Profile& p) { p.cpu.brand = "Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz"; }},
    {"EmbeddedTabIsMalformed",
     [](platform::Registry& r) {
       set(r, kProcessor, "ProcessorNameString", RegistryValue::sz("Intel\tCore"));
     },
     [](Profile& p) {
       // Trailing spaces are trimmed, but a tab between words makes the text unusable, and the
       // brand is dropped rather than repaired.
       p.cpu.brand.reset();
       p.notes = {"Windows CPU brand was malformed."};
     }},
    {"ProcessorKeyMissing", [](platform::Registry& r) { remove_key(r, kProcessor); },
     [](Profile& p) {
       // The other steps still run and keep their results; only the brand is lost.
       p.cpu.brand.reset();
       p.notes = {"Windows CPU brand registry probe failed."};
     }},
};

INSTANTIATE_TEST_SUITE_P(Brand, RegistryProbeTest, ::testing::ValuesIn(kBrandRows), row_name<RegistryRow>);

const RegistryRow kGpuRows[] = {
    {"OnlyFourDigitSubkeysAreAdapters",
     [](platform::Registry& r) {
       // 12884901888 bytes are 12 GiB, expected below as 12288 MB.
       add_adapter(r, "0001", "NVIDIA GeForce RTX 4070", "NVIDIA", RegistryValue::qword(12884901888));
       // These three carry a DriverDesc, so they would be listed if their keys were taken for
       // adapters. "00001" shows that the name has to be exactly four digits, not merely numeric.
       add_adapter(r, "Configuration", "Not an adapter", std::nullopt, std::nullopt);
       add_adapter(r, "Properties", "Not an adapter", std::nullopt, std::nullopt);
       add_adapter(r, "00001", "Not an adapter", std::nullopt, std::nullopt);
     },
     [](Profile& p) {
       p.gpus.push_back(Gpu{"NVIDIA GeForce RTX 4070", "NVIDIA", 12288});
     }},
    {"BasicDisplayAdapterIsNotListed",
     [](platform::Registry& r) {
       // The memory size is left out on purpose. Its note still appears, which shows that the size
       // is read before the adapter is dropped by name.
       add_adapter(r, "0001", "Microsoft Basic Display Adapter", "Microsoft", std::nullopt);
     },
     [](Profile& p) { p.notes = {"A Windows GPU memory size was unavailable or malformed."}; }},
    {"VendorFromTheCleanedProvider",
     [](platform::Registry& r) {
       // A provider that matches no known vendor is used as it stands after trimming. 134217728
       // bytes are 128 MB.
       add_adapter(r, "0001", "VMware SVGA 3D", " VMware, Inc. ", RegistryValue::qword(134217728));
     },
     [](Profile& p) {
       p.gpus.push_back(Gpu{"VMware SVGA 3D", "VMware, Inc.", 128});
     }},
    {"BlankProviderGivesNoVendor",
     [](platform::Registry& r) {
       add_adapter(r, "0001", "Virtual GPU", "   ", RegistryValue::qword(134217728));
     },
     [](Profile& p) {
       // A provider of spaces only is cleaned to nothing, and "Virtual GPU" names no known vendor.
       // A missing vendor is not worth a note, so none is expected.
       p.gpus.push_back(Gpu{"Virtual GPU", std::nullopt, 128});
     }},
    {"VendorFoundInTheName",
     [](platform::Registry& r) {
       // With no provider the vendor is looked up in the model name, and an ATI Radeon counts as
       // AMD. 536870912 bytes are 512 MB.
       add_adapter(r, "0001", "ATI Radeon HD 4850", std::nullopt, RegistryValue::qword(536870912));
     },
     [](Profile& p) {
       p.gpus.push_back(Gpu{"ATI Radeon HD 4850", "AMD", 512});
     }},
    memory_size("FourBinaryBytes", RegistryValue::binary(little_endian_bytes(1073741824, 4)), 1024),
    memory_size("EightBinaryBytes", RegistryValue::binary(little_endian_bytes(2147483648, 8)), 2048),
    memory_size("QwordOfEightGibibytes", RegistryValue::qword(8589934592), 8192),
    memory_size("QwordJustUnderOneMebibyte", RegistryValue::qword(1048575), std::nullopt),
    memory_size("QwordZero", RegistryValue::qword(0), std::nullopt),
    memory_size("DwordOfAnyValue", RegistryValue::dword(1073741824), std::nullopt),
    memory_size("SixBinaryBytes", RegistryValue::binary(little_endian_bytes(1073741824, 6)), std::nullopt),
    {"SameAdapterTwiceIsListedOnce",
     [](platform::Registry& r) {
       // Matches the seeded "0000" in name, vendor and memory, so the second entry is dropped
       // without a note.
       add_adapter(r, "0001", "Radeon RX 580", "Advanced Micro Devices, Inc.",
                   RegistryValue::qword(8589934592));
     },
     kSameProfile},
    {"SameNameWithOtherMemoryIsListedAgain",
     [](platform::Registry& r) {
       add_adapter(r, "0001", "Radeon RX 580", "Advanced Micro Devices, Inc.",
                   RegistryValue::qword(4294967296));
     },
     [](Profile& p) {
       // 4294967296 bytes are 4096 MB against the seeded 8192, and that difference alone makes it
       // a separate adapter.
       p.gpus.push_back(Gpu{"Radeon RX 580", "AMD", 4096});
     }},
    {"DriverDescMissing", [](platform::Registry& r) { remove(r, adapter("0000"), "DriverDesc"); },
     [](Profile& p) {
       p.gpus.clear();
       // An adapter without a name cannot be listed. A missing name is "unavailable", while one
       // that is present but blank is "malformed", as the next row expects.
       p.notes = {"A Windows GPU model name was unavailable."};
     }},
    {"DriverDescBlankAfterTheMemoryNote",
     [](platform::Registry& r) {
       set(r, adapter("0000"), "DriverDesc", RegistryValue::sz(" "));
       remove(r, adapter("0000"), "HardwareInformation.qwMemorySize");
     },
     [](Profile& p) {
       p.gpus.clear();
       // The memory note comes first and stays even though the adapter itself is then dropped for
       // its blank name.
       p.notes = {"A Windows GPU memory size was unavailable or malformed.",
                  "A Windows GPU model name was malformed."};
     }},
    {"AdapterClassKeyMissing", [](platform::Registry& r) { remove_key(r, kAdapters); },
     [](Profile& p) {
       p.gpus.clear();
       p.notes = {"Windows GPU registry probe failed."};
     }},
};

INSTANTIATE_TEST_SUITE_P(Gpu, RegistryProbeTest, ::testing::ValuesIn(kGpuRows), row_name<RegistryRow>);

// ---------------------------------------------------------------------------
// Failures of the registry itself

TEST(RegistryProbeFailuresTest, GoesOnAfterASubkeyThatCannotBeNamed) {
  ScriptedRegistry registry;
  testing::seed_windows_11(registry);
  add_adapter(registry, "0001", "NVIDIA T4", std::nullopt, RegistryValue::qword(17179869184));
  // The hook is asked about enumeration by path and index: nullopt lets the call go on normally,
  // an error makes it fail. Testing the path keeps other keys enumerable.
  registry.subkey_failure = [](std::string_view path,
                               std::uint32_t index) -> std::optional<platform::RegistryError> {
    if (path != kAdapters || index != 0) return std::nullopt;
    return platform::RegistryError{platform::RegistryErrorCode::Io, "name too long"};
  };
  Profile profile;
  profile.process_arch = Arch::X64;
  probe_windows_registry(profile, registry);
  // Index 0 is lost; index 1 ("0001") is still read.
  EXPECT_EQ(profile.gpus, (std::vector<Gpu>{Gpu{"NVIDIA T4", "NVIDIA", 16384}}));
  EXPECT_EQ(profile.notes,
            (std::vector<std::string>{"A Windows GPU registry entry could not be enumerated."}));
}

// A key that vanishes while it is enumerated fails at every index; the
// probe notes it once and ends instead of looping for ever.
TEST(RegistryProbeFailuresTest, EndsWhenTheEnumeratedKeyIsGone) {
  ScriptedRegistry registry;
  testing::seed_windows_11(registry);
  // Captures the registry by reference because the hook changes it while the probe is running.
  // Both live in this test, so the reference stays valid.
  registry.subkey_failure = [&registry](std::string_view path,
                                        std::uint32_t) -> std::optional<platform::RegistryError> {
    if (path != kAdapters) return std::nullopt;
    // Done inside the hook and not before the probe, so that the key still opens at first and
    // disappears only once enumeration has begun. Blocking it earlier would test the plain
    // "Windows GPU registry probe failed." path instead.
    registry.unopenable.insert(std::string(kAdapters));
    return platform::RegistryError{platform::RegistryErrorCode::NotFound, "key deleted"};
  };
  Profile profile;
  probe_windows_registry(profile, registry);
  EXPECT_EQ(profile.gpus, std::vector<Gpu>{});
  EXPECT_EQ(profile.notes,
            (std::vector<std::string>{"A Windows GPU registry entry could not be enumerated."}));
}

TEST(RegistryProbeFailuresTest, NotesAnAdapterKeyThatDoesNotOpen) {
  ScriptedRegistry registry;
  testing::seed_windows_11(registry);
  add_adapter(registry, "0001", "NVIDIA T4", std::nullopt, RegistryValue::qword(17179869184));
  // The subkey can still be enumerated by name; only opening it fails. Its values are lost with a
  // note, and the probe goes on to "0001".
  registry.unopenable.insert(adapter("0000"));
  Profile profile;
  probe_windows_registry(profile, registry);
  // The vendor comes from the model name, as no provider was stored. 17179869184 bytes are 16384
  // MB.
  EXPECT_EQ(profile.gpus, (std::vector<Gpu>{Gpu{"NVIDIA T4", "NVIDIA", 16384}}));
  EXPECT_EQ(profile.notes, (std::vector<std::string>{"A Windows GPU registry entry was unreadable."}));
}

TEST(RegistryProbeFailuresTest, AnEmptyRegistryLeavesANoteForEveryStep) {
  ScriptedRegistry registry;
  Profile profile;
  profile.process_arch = Arch::X64;
  probe_windows_registry(profile, registry);
  // Apart from the notes this is a default profile, so a failed step must leave its fields
  // untouched. The notes also fix the order of the steps: version, architecture, CPU brand, GPU.
  Profile expected;
  expected.process_arch = Arch::X64;
  expected.notes = {"Windows version registry probe failed.",
                    "Windows native CPU architecture registry probe failed.",
                    "Windows CPU brand registry probe failed.", "Windows GPU registry probe failed."};
  EXPECT_EQ(profile, expected);
}

// ---------------------------------------------------------------------------
// Text rules

TEST(CleanRegistryTextTest, TrimsWhiteSpaceAndNulsAndRefusesControlCharacters) {
  // The explicit length keeps the NULs in the view. It counts 18 bytes up to and including U+2029,
  // the two written NULs and the literal's own final NUL. The no-break space between the words is
  // kept, since trimming works only at the ends.
  EXPECT_EQ(clean_registry_text(std::string_view(" \t\u3000AMD\u00a0Ryzen\u2029\0\0", 21)), "AMD\u00a0Ryzen");
  // U+0085 lies in the control range but is also white space, so at the ends it is trimmed. U+0090
  // below has no such exception and makes the text unusable.
  EXPECT_EQ(clean_registry_text("\u0085x\u0085"), "x");
  EXPECT_EQ(clean_registry_text("\u00e9\u0627"), "\u00e9\u0627");
  EXPECT_EQ(clean_registry_text(""), std::nullopt);
  // Without the length the view would stop at the first NUL and test a single space. Text with
  // nothing left after trimming gives nullopt, not an empty string.
  EXPECT_EQ(clean_registry_text(std::string_view(" \0 ", 3)), std::nullopt);
  EXPECT_EQ(clean_registry_text("a\tb"), std::nullopt);
  EXPECT_EQ(clean_registry_text(std::string_view("a\0b", 3)), std::nullopt);
  EXPECT_EQ(clean_registry_text("a\x7f"), std::nullopt);
  EXPECT_EQ(clean_registry_text("a\u0090b"), std::nullopt);
}

TEST(ParseArchNameTest, MapsTheKnownNames) {
  // Case and surrounding white space are ignored, but the spelling has to match: "x86_64" is known
  // and "x86-64" is not. A trailing NUL is not trimmed here, unlike in clean_registry_text, so the
  // four-byte "x64" becomes Other.
  const std::pair<std::string_view, Arch> cases[] = {
      {"x64", Arch::X64},     {"AMD64", Arch::X64},     {" x86_64\t", Arch::X64},
      {"ARM64", Arch::Arm64}, {"aarch64", Arch::Arm64}, {"X86", Arch::X86},
      {"i386", Arch::X86},    {"I686", Arch::X86},      {"IA64", Arch::Other},
      {"", Arch::Other},      {"x86-64", Arch::Other},  {std::string_view("x64\0", 4), Arch::Other},
  };
  for (const auto& [name, arch] : cases) EXPECT_EQ(parse_arch_name(name), arch) << name;
}

}  // namespace
}  // namespace vakro::probe
