/*
 * Checks the startup entry in the Run key of the current user by writing it, reading it as on or
 * off, and comparing the stored text. The registry is held in memory, new for each test, so the
 * real one is not touched. The program named in the entry depends on the APPIMAGE variable, which
 * is therefore cleared around each test.
 */
#include "store/autostart.h"

#include <stdlib.h>

#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/file_registry.h"
#include "platform/folders.h"
#include "platform/system_fakes.h"

namespace vakro::store {
namespace {

using platform::RegistryValue;

// Gives no text for a missing value or any type but Sz, so a test that compares text also checks
// the type.
std::optional<std::string> entry_text(const platform::Registry& registry) {
  const auto value = registry.read_value(platform::kCurrentUser, kRunKey, kAutostartValueName);
  if (!value || value->type != platform::ValueType::Sz) return std::nullopt;
  return platform::decode_utf16le(value->data);
}

class Autostart : public testing::Test {
 protected:
  void SetUp() override { ::unsetenv("APPIMAGE"); }
  void TearDown() override { ::unsetenv("APPIMAGE"); }

  platform::testing::MemoryRegistry registry;
};

TEST_F(Autostart, TurnsOnAndOffInTheRunKey) {
  EXPECT_FALSE(read_autostart_entry(registry));
  ASSERT_TRUE(write_autostart_entry(registry, true).has_value());
  // Turning it on twice must succeed, as must turning it off twice further down.
  ASSERT_TRUE(write_autostart_entry(registry, true).has_value());
  EXPECT_TRUE(read_autostart_entry(registry));
  const auto program = platform::executable_path();
  ASSERT_TRUE(program.has_value());
  // The stored text keeps its closing NUL, as Windows stores REG_SZ.
  EXPECT_EQ(entry_text(registry), fmt::format("\"{}\" --hidden", program->string()) + '\0');

  ASSERT_TRUE(write_autostart_entry(registry, false).has_value());
  EXPECT_FALSE(read_autostart_entry(registry));
  EXPECT_TRUE(write_autostart_entry(registry, false).has_value());
}

TEST_F(Autostart, NamesThePackagedImageWhenThereIsOne) {
  ::setenv("APPIMAGE", "/home/u/Vakro Launcher.AppImage", 1);
  ASSERT_TRUE(write_autostart_entry(registry, true).has_value());
  EXPECT_EQ(entry_text(registry), std::string("\"/home/u/Vakro Launcher.AppImage\" --hidden") + '\0');
}

TEST_F(Autostart, OnlyATextValueCountsAsOn) {
  // A number under the right name reads as off, yet turning autostart off still removes it.
  ASSERT_TRUE(
      registry.set_value(platform::kCurrentUser, kRunKey, kAutostartValueName, RegistryValue::dword(1)));
  EXPECT_FALSE(read_autostart_entry(registry));
  ASSERT_TRUE(write_autostart_entry(registry, false).has_value());
  EXPECT_FALSE(registry.read_value(platform::kCurrentUser, kRunKey, kAutostartValueName).has_value());

  // In little-endian order the first two bytes are 0xD800, half of a surrogate pair, and a NUL
  // follows. The type is right but the text cannot be decoded, so it reads as off.
  const std::uint8_t lone_surrogate[] = {0x00, 0xD8, 0x00, 0x00};
  ASSERT_TRUE(registry.set_value(
      platform::kCurrentUser, kRunKey, kAutostartValueName,
      RegistryValue{platform::ValueType::Sz, {std::begin(lone_surrogate), std::end(lone_surrogate)}}));
  EXPECT_FALSE(read_autostart_entry(registry));
  ASSERT_TRUE(registry.set_value(platform::kCurrentUser, kRunKey, kAutostartValueName,
                                 RegistryValue::expand_sz("%LOCALAPPDATA%\\x.exe")));
  EXPECT_TRUE(read_autostart_entry(registry));
}

TEST_F(Autostart, ARegistryThatFailsReadsAsOffAndRefusesChanges) {
  // A relative folder makes this registry fail: reading gives plain off, while writing reports the
  // error.
  platform::FileRegistry broken("relative/folder");
  EXPECT_FALSE(read_autostart_entry(broken));
  const auto written = write_autostart_entry(broken, true);
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().starts_with("couldn't change the startup list (registry folder "))
      << written.error();
}

}  // namespace
}  // namespace vakro::store
