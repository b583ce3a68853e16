// Opening an address through the desktop's opener, with stand-in openers
// on a PATH of the test's own: one that is missing, and ones that end as an
// opener without a browser, or with a browser that gave up, ends.
#include "platform/open_uri.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/system_fakes.h"
#include "support/named_rows.h"
#include "support/scoped_environment.h"

namespace vakro::platform {
namespace {

using namespace std::chrono_literals;
using rows::PrintTo;
using rows::row_name;

class OpenUri : public ::testing::Test {
 protected:
  OpenUri() { environment_.set("PATH", folder_.path().c_str()); }

  // An opener that ends with `script`'s status.
  void install_opener(const std::string& script) {
    const auto path = folder_.path() / "xdg-open";
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    ::chmod(path.c_str(), 0700);
  }

  testing::TemporaryFolder folder_;
  test_support::Environment environment_;
};

TEST_F(OpenUri, WithoutAnOpenerTheStartFailsAtOnceNamingIt) {
  const auto opened = open_uri("https://example.org/", [](OpenFailed) { ADD_FAILURE() << "told later"; });
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().failure, OpenFailure::NoOpener);
  EXPECT_TRUE(opened.error().detail.starts_with("xdg-open: ")) << opened.error().detail;
}

TEST_F(OpenUri, AnOptionOrNothingIsNoAddress) {
  install_opener("exit 0");
  for (const std::string_view uri : {"", "--help"}) {
    const auto opened = open_uri(uri);
    ASSERT_FALSE(opened) << uri;
    EXPECT_EQ(opened.error().failure, OpenFailure::NotAnAddress) << uri;
  }
}

struct OpenerEnd {
  const char* name;
  std::string script;
  OpenFailed told;
};

class OpenerEnds : public OpenUri, public ::testing::WithParamInterface<OpenerEnd> {};

// The start succeeds; the failure is told once the opener has ended.
TEST_P(OpenerEnds, AFailedOpenerIsToldOnItsOwnThread) {
  install_opener(GetParam().script);
  // The waiter's own share of the promise: it may still be in set_value
  // when this test ends.
  auto told = std::make_shared<std::promise<OpenFailed>>();
  auto future = told->get_future();
  ASSERT_TRUE(open_uri("https://example.org/page", [told](OpenFailed failed) { told->set_value(failed); }));
  // Long enough for any machine: the opener ends at once.
  ASSERT_EQ(future.wait_for(120s), std::future_status::ready);
  EXPECT_EQ(future.get(), GetParam().told);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, OpenerEnds,
    ::testing::Values(
        OpenerEnd{"NoBrowser", "exit 3", {OpenFailure::NoBrowser, "xdg-open ended with code 3"}},
        OpenerEnd{"ActionFailed", "exit 4", {OpenFailure::Failed, "xdg-open ended with code 4"}},
        OpenerEnd{"Killed", "kill -9 $$", {OpenFailure::Failed, "xdg-open ended on signal 9"}}),
    row_name<OpenerEnd>);

}  // namespace
}  // namespace vakro::platform
