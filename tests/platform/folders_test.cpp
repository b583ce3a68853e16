#include "platform/folders.h"

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "identity/maker.h"
#include "support/named_rows.h"

namespace vakro::platform {
namespace {

// Sets the two variables the configuration folder comes from and puts the
// old values back afterwards; nullptr unsets a variable.
class ConfigEnvironment : public testing::Test {
 protected:
  ConfigEnvironment() : xdg_(saved("XDG_CONFIG_HOME")), home_(saved("HOME")) {}
  ~ConfigEnvironment() override {
    restore("XDG_CONFIG_HOME", xdg_);
    restore("HOME", home_);
  }

  static void set(const char* xdg_config_home, const char* home) {
    restore("XDG_CONFIG_HOME", to_optional(xdg_config_home));
    restore("HOME", to_optional(home));
  }

 private:
  static std::optional<std::string> to_optional(const char* value) {
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
  }
  static std::optional<std::string> saved(const char* name) { return to_optional(std::getenv(name)); }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::optional<std::string> xdg_;
  std::optional<std::string> home_;
};

struct ConfigCase {
  const char* name;
  const char* xdg_config_home;
  const char* home;
  std::optional<std::string> expected;
};

void PrintTo(const ConfigCase& row, std::ostream* os) {
  *os << row.name;
}

class ConfigHome : public ConfigEnvironment, public testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigHome, FollowsTheXdgRules) {
  set(GetParam().xdg_config_home, GetParam().home);
  const auto folder = config_home();
  ASSERT_EQ(folder.has_value(), GetParam().expected.has_value());
  if (folder) {
    EXPECT_EQ(folder->string(), *GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ConfigHome,
    testing::Values(ConfigCase{"XdgWins", "/cfg", "/home/u", "/cfg"},
                    ConfigCase{"XdgUnset", nullptr, "/home/u", "/home/u/.config"},
                    ConfigCase{"XdgEmpty", "", "/home/u", "/home/u/.config"},
                    ConfigCase{"XdgRelativeIgnored", "cfg", "/home/u", "/home/u/.config"},
                    ConfigCase{"NoUsableVariable", "cfg", nullptr, std::nullopt},
                    ConfigCase{"RelativeHomeIgnored", nullptr, "home/u", std::nullopt}),
    vakro::rows::row_name<ConfigCase>);

TEST_F(ConfigEnvironment, WindowStorageFolderIsNamedAfterTheApplicationIdentity) {
  set("/cfg", "/home/u");
  const std::string identity = std::string(identity::kAppIdPrefix) + ".vezuzorari";
  const auto folder = window_storage_folder(identity);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->string(), "/cfg/" + identity);

  set(nullptr, nullptr);
  EXPECT_FALSE(window_storage_folder(identity).has_value());
}

}  // namespace
}  // namespace vakro::platform
