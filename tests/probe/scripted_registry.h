/*
 * Serves probe tests as a registry whose contents live in memory and whose failures can be
 * switched on from outside. A test fills the in-memory part, by hand or with seed_windows_11, sets
 * the public script members and passes the object on as a platform::Registry. Calls that no script
 * covers go through to the in-memory part unchanged. The scripts sit in front of the stored keys
 * and don't alter them, so clearing a script brings the ordinary answer back.
 */
#pragma once
// A registry that answers from a MemoryRegistry except where a test scripts
// a failure or a fault.
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/registry.h"
#include "platform/system_fakes.h"

namespace vakro::probe::testing {

using platform::RegistryError;
using platform::RegistryErrorCode;
using platform::RegistryResult;
using platform::RegistryRoot;
using platform::RegistryValue;

class ScriptedRegistry final : public platform::Registry {
 public:
  // Public so that a test can seed or inspect it directly. Writes made through the wrapper land
  // here too, even for a key listed in unopenable.
  platform::testing::MemoryRegistry inner;
  // Keys that cannot be opened.
  std::set<std::string> unopenable;
  // An error for one subkey index of one key; none answers normally.
  std::function<std::optional<RegistryError>(std::string_view path, std::uint32_t index)> subkey_failure;
  // Opening this key throws, as an internal fault would.
  std::optional<std::string> fault_on_open;

  RegistryResult<void> key_exists(RegistryRoot root, std::string_view path) const override {
    // Tested before unopenable, so a path named in both throws instead of returning an error. The
    // match is on the exact text of the path, and the root plays no part in it.
    if (fault_on_open && *fault_on_open == path) throw std::runtime_error("scripted fault");
    // The set has no transparent comparator, so a string_view can't be looked up without building
    // a std::string first.
    if (unopenable.contains(std::string(path)))
      return std::unexpected(RegistryError{RegistryErrorCode::Io, "scripted"});
    return inner.key_exists(root, path);
  }
  // The scripts don't apply here: a value below an unopenable key can still be read, and code that
  // skips key_exists won't notice the script.
  RegistryResult<RegistryValue> read_value(RegistryRoot root, std::string_view path,
                                           std::string_view name) const override {
    return inner.read_value(root, path, name);
  }
  RegistryResult<std::string> subkey_name(RegistryRoot root, std::string_view path,
                                          std::uint32_t index) const override {
    // Calling an empty std::function throws bad_function_call, so an unset script has to be ruled
    // out first.
    if (subkey_failure) {
      // An error concerns this index alone. A script that fails index 1 but returns nullopt for 0
      // and 2 leaves those two to the stored keys, which puts a gap in the middle of an
      // enumeration.
      if (auto error = subkey_failure(path, index)) return std::unexpected(*error);
    }
    return inner.subkey_name(root, path, index);
  }
  RegistryResult<void> create_key(RegistryRoot root, std::string_view path) override {
    return inner.create_key(root, path);
  }
  RegistryResult<void> set_value(RegistryRoot root, std::string_view path, std::string_view name,
                                 const RegistryValue& value) override {
    return inner.set_value(root, path, name, value);
  }
  RegistryResult<void> delete_value(RegistryRoot root, std::string_view path,
                                    std::string_view name) override {
    return inner.delete_value(root, path, name);
  }
  RegistryResult<void> delete_key(RegistryRoot root, std::string_view path) override {
    return inner.delete_key(root, path);
  }
};

// The keys the probe reads, as a healthy Windows 11 machine holds them.
inline constexpr std::string_view kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr std::string_view kEnvironment =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
inline constexpr std::string_view kProcessor = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
inline constexpr std::string_view kAdapters =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

// Writes through the interface, so it can seed a ScriptedRegistry or any other implementation.
// ProductName says Windows 10 on purpose: Windows 11 keeps that text, and the build number, here
// 22631, is what tells the two apart (22000 and up).
inline void seed_windows_11(platform::Registry& registry) {
  const auto set = [&](std::string_view path, std::string_view name, const RegistryValue& value) {
    // The function returns nothing, so stopping the process is how a failed write becomes known;
    // otherwise a test would run on half a machine.
    if (!registry.set_value(platform::kLocalMachine64, path, name, value)) std::abort();
  };
  set(kCurrentVersion, "ProductName", RegistryValue::sz("Windows 10 Pro"));
  set(kCurrentVersion, "CurrentBuildNumber", RegistryValue::sz("22631"));
  set(kCurrentVersion, "CurrentBuild", RegistryValue::sz("22631"));
  set(kCurrentVersion, "UBR", RegistryValue::dword(4317));
  set(kEnvironment, "PROCESSOR_ARCHITECTURE", RegistryValue::sz("AMD64"));
  set(kProcessor, "ProcessorNameString", RegistryValue::sz("AMD EPYC"));
  // Adapters are numbered subkeys of the class key, and 0000 is the first. Its memory size is a
  // qword because 8589934592 bytes, 8 x 1024 x 1024 x 1024, don't fit in a dword.
  const std::string adapter = std::string(kAdapters) + "\\0000";
  set(adapter, "DriverDesc", RegistryValue::sz("Radeon RX 580"));
  set(adapter, "ProviderName", RegistryValue::sz("Advanced Micro Devices, Inc."));
  set(adapter, "HardwareInformation.qwMemorySize", RegistryValue::qword(8589934592));
}

}  // namespace vakro::probe::testing
