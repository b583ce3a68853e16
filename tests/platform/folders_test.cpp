/*
 * Checks how the configuration folder is derived from XDG_CONFIG_HOME and HOME, and how the window
 * storage folder is placed inside it. A fixture sets both variables for each check, so the results
 * do not depend on the environment the tests are started in. A table of cases covers the choice
 * between the variables.
 */
#include "platform/folders.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "identity/maker.h"
#include "platform/system_fakes.h"
#include "support/named_rows.h"

namespace vakro::platform {
namespace {

// Sets the two variables the configuration folder comes from and puts the
// old values back afterwards; nullptr unsets a variable.
class ConfigEnvironment : public ::testing::Test {
 protected:
  void set(const char* xdg_config_home, const char* home) {
    environment_.set("XDG_CONFIG_HOME", xdg_config_home);
    environment_.set("HOME", home);
  }

 private:
  testing::Environment environment_;
};

// For the variables, nullptr means unset and "" means set but empty. An expected nullopt means
// that no folder can be given.
struct ConfigCase {
  const char* name;
  const char* xdg_config_home;
  const char* home;
  std::optional<std::string> expected;
};

using rows::PrintTo;

class ConfigHome : public ConfigEnvironment, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigHome, FollowsTheXdgRules) {
  set(GetParam().xdg_config_home, GetParam().home);
  const auto folder = config_home();
  ASSERT_EQ(folder.has_value(), GetParam().expected.has_value());
  if (folder) {
    EXPECT_EQ(folder->string(), *GetParam().expected);
  }
}

// A relative value counts as unset: "cfg" with the home "/home/u" gives "/home/u/.config", and
// with no home it gives no folder at all.
INSTANTIATE_TEST_SUITE_P(
    Variables, ConfigHome,
    ::testing::Values(ConfigCase{"XdgWins", "/cfg", "/home/u", "/cfg"},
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
  // Without a configuration folder there is no base to put the name under, so the result is empty
  // and not a relative path.
  EXPECT_FALSE(window_storage_folder(identity).has_value());
}

}  // namespace
}  // namespace vakro::platform
