// Package identity through the powershell.exe stand-in, its parsing, the
// removal by product code and Windows Installer runs through the msiexec.exe
// stand-in.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "install/admin_approval.h"
#include "install/install_log.h"
#include "install/msi_identity.h"
#include "install/ps_quote.h"
#include "installer_fixture.h"
#include "net/download.h"
#include "platform/file_registry.h"
#include "platform/registry.h"
#include "platform/system_registry.h"
#include "support/named_rows.h"

namespace vakro::install {
namespace {
namespace fs = std::filesystem;
using rows::PrintTo;
using rows::row_name;

// The product codes that the photo-1.0 and photo-2.0 packages carry. They differ in the last digit
// only, so a mixed-up pair shows as a one-character difference in a failed comparison.
constexpr std::string_view kPhoto1 = "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}";
constexpr std::string_view kPhoto2 = "{3F2504E0-4F89-41D3-9A0C-0305E82C3302}";

// Quoting wraps the text in single quotes and writes each quote inside it twice, so an empty text
// still becomes a literal of two quotes rather than a missing argument.
TEST(PsQuote, DoublesEveryQuotePowerShellEndsALiteralWith) {
  EXPECT_EQ(ps_quote(""), "''");
  EXPECT_EQ(ps_quote("it's"), "'it''s'");
  // PowerShell also takes the typographic single quotes U+2018 to U+201B as delimiters. Each is
  // doubled with itself, not with the ASCII quote, so the literal reads back as the same
  // characters.
  EXPECT_EQ(ps_quote("a\u2018b\u2019c\u201Ad\u201Be"),
            "'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'");
  // The first three quotes are the opening delimiter and one doubled quote, and the last three
  // mirror them. Remove-Item therefore stays inside the literal and is never a command.
  EXPECT_EQ(ps_quote("'; Remove-Item C:\\ -Recurse; '"), "'''; Remove-Item C:\\ -Recurse; '''");
  // The byte FF can't occur in UTF-8, so the path has no text form to quote. The second argument
  // only names the path in the error.
  EXPECT_EQ(ps_quote_path(fs::path("/home/\xff"), "update lock"),
            std::unexpected("Invalid update lock path"));
}

// One output of the script with the result expected for it. The name becomes the test's suffix, so
// it keeps to letters, digits and underscores, as GoogleTest demands.
struct ParseRow {
  const char* name;
  std::string output;
  // Holds the identity or the exact error text. The test compares the whole value, so a right
  // refusal with another message fails too.
  std::expected<MsiIdentity, std::string> identity;
};

class ParseIdentity : public ::testing::TestWithParam<ParseRow> {};

TEST_P(ParseIdentity, ReadsWhatPowerShellPrinted) {
  EXPECT_EQ(parse_msi_identity(GetParam().output), GetParam().identity);
}

// The same values that kHead spells out as JSON, with only the related installs left to the
// caller. ReadsThePackages also compares it with the photo-1.0 package, so a change here has to be
// made in kHead and in that package as well.
MsiIdentity identity(std::vector<RelatedInstall> related = {}) {
  return {.product_code = "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}",
          .product_name = "Vakro Photo",
          .upgrade_code = "{6A0B3C1E-8D2F-4E5A-9B7C-1D2E3F4A5B6C}",
          .all_users = "2",
          .install_per_user = "1",
          .admin_launch_condition = false,
          .related = std::move(related)};
}

// Stops right after the "related" key and isn't valid JSON alone: each user adds the value and the
// closing brace, as in kHead + "[]}".
const std::string kHead =
    R"({"product_code":"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}","product_name":"Vakro Photo",)"
    R"("upgrade_code":"{6A0B3C1E-8D2F-4E5A-9B7C-1D2E3F4A5B6C}","all_users":"2","install_per_user":"1",)"
    R"("admin_launch_condition":false,"related":)";

// Leading byte order marks, even two, and the final line break are skipped. A single object under
// "related" counts as a list of one. Assignment "1" means per machine, while "0" and blank mean
// per user. Of the five malformed entries, the empty code, the one without braces and the number 7
// are dropped; the code with spaces around it is trimmed, and the array gives its braced element.
// A bad code or blank name of the package itself refuses the whole identity.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseIdentity,
    ::testing::Values(
        ParseRow{"byte_order_mark_and_line_break", "\xEF\xBB\xBF\xEF\xBB\xBF" + kHead + "[]}\r\n",
                 identity()},
        ParseRow{"one_related_object",
                 kHead + R"({"product_code":"{3F2504E0-4F89-41D3-9A0C-0305E82C3309}","assignment":"1"}})",
                 identity({{"{3F2504E0-4F89-41D3-9A0C-0305E82C3309}", true}})},
        ParseRow{"malformed_related_dropped",
                 kHead +
                     R"([{"product_code":"","assignment":"1"},{"product_code":"3F2504E0"},7,)"
                     R"({"product_code":" {3F2504E0-4F89-41D3-9A0C-0305E82C3309} ","assignment":""},)"
                     R"({"product_code":["x","{3F2504E0-4F89-41D3-9A0C-0305E82C3308}"],"assignment":"0"}]})",
                 identity({{"{3F2504E0-4F89-41D3-9A0C-0305E82C3309}", false},
                           {"{3F2504E0-4F89-41D3-9A0C-0305E82C3308}", false}})},
        ParseRow{"not_an_object", R"(["{3F2504E0-4F89-41D3-9A0C-0305E82C3301}"])",
                 std::unexpected("MSI has no valid product identity")},
        ParseRow{"code_without_braces",
                 R"({"product_code":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","product_name":"Vakro Photo"})",
                 std::unexpected("MSI has no valid product identity")},
        ParseRow{"blank_name",
                 R"({"product_code":"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}","product_name":"  "})",
                 std::unexpected("MSI has no valid product identity")}),
    row_name<ParseRow>);

TEST(ParseIdentityText, TextAfterTheDocumentIsRefused) {
  // The last two entries are spelled as std::string because a braced list in a range-for needs one
  // element type. Anything but exactly one JSON document fails here, before the fields are looked
  // at.
  for (const std::string& output :
       {kHead + "[]} done", kHead + "[]}{}", std::string("not json"), std::string()}) {
    const auto parsed = parse_msi_identity(output);
    ASSERT_FALSE(parsed) << output;
    // Only the beginning is compared, since the parentheses hold a detail that varies with the
    // input. It sets this error apart from "MSI has no valid product identity", given for JSON
    // that parses but has the wrong content.
    EXPECT_TRUE(parsed.error().starts_with("Invalid Windows Installer identity (")) << parsed.error();
  }
}

class MsiIdentityTest : public InstallerFixture {
 protected:
  // Runs msiexec without asking for approval, so an install for all users is expected to fail
  // here. A run that gives no exit code returns its own error; otherwise msi_exit_result turns the
  // code into success or a text.
  std::expected<void, std::string> install(std::string_view name, bool per_user) {
    const auto code = run_msiexec(msiexec_install_args(package(name), per_user), context());
    if (!code) return std::unexpected(code.error());
    return msi_exit_result(*code);
  }
  // Set to go on, and no test of this class changes it, so no job here ends by being cancelled.
  backend::JobControl control_{net::kTransferGoOn};
};

TEST_F(MsiIdentityTest, ReadsThePackages) {
  const auto photo = read_msi_identity(package("photo-1.0"), context());
  ASSERT_TRUE(photo) << photo.error();
  EXPECT_EQ(*photo, identity());

  const auto lower = read_msi_identity(package("lower-case"), context());
  ASSERT_TRUE(lower) << lower.error();
  // The code stays in the lower case the package wrote it in. Code that compares product codes
  // can't count on upper case.
  EXPECT_EQ(lower->product_code, "{3f2504e0-4f89-41d3-9a0c-0305e82c3307}");
  // A package without an upgrade code gives an empty string, not an error, and has no related
  // installs.
  EXPECT_EQ(lower->upgrade_code, "");
  EXPECT_TRUE(lower->related.empty());

  const auto plain = read_msi_identity(package("plain"), context());
  ASSERT_TRUE(plain);
  // A property the package lacks is nullopt, which stays distinct from a property that is present
  // but blank.
  EXPECT_EQ(plain->all_users, std::nullopt);
  EXPECT_EQ(plain->install_per_user, std::nullopt);
  EXPECT_FALSE(plain->admin_launch_condition);
  EXPECT_TRUE(read_msi_identity(package("privileged"), context())->admin_launch_condition);
}

TEST_F(MsiIdentityTest, PathWithQuotesReachesTheScriptIntact) {
  // The folder name mixes ASCII and typographic quotes, two of them side by side. One left
  // undoubled would end the literal early and the script would look for another path.
  const fs::path odd = path("it's \u2019quoted\u2018 ''") / "photo.msi";
  fs::create_directories(odd.parent_path());
  fs::copy_file(package("photo-1.0"), odd);
  const auto read = read_msi_identity(odd, context());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->product_code, kPhoto1);
  EXPECT_EQ(read_msi_identity(fs::path("/x/\xff.msi"), context()), std::unexpected("Invalid MSI path"));
}

TEST_F(MsiIdentityTest, RelatedInstallsFollowTheUpgradeCode) {
  scenario("msiexec: delay 0\n");                   // no approval asked here
  environment_.set("VAKRO_WINDOWS_ELEVATED", "1");  // never reaches a child
  // 1925 is Windows Installer's refusal of an install for all users without the privileges for it.
  // Getting it although the variable is set shows that the child didn't take itself for elevated.
  EXPECT_EQ(install("photo-1.0", false), std::unexpected("Windows Installer stopped with error 1925"));
  ASSERT_TRUE(install("photo-1.0", true));
  EXPECT_TRUE(fs::exists(per_user_app("Vakro Photo", "VakroPhoto.exe")));
  // photo-2.0 isn't installed yet. Its upgrade code alone leads to the installed 1.0, listed with
  // the per-user flag.
  const auto related = read_msi_identity(package("photo-2.0"), context());
  ASSERT_TRUE(related);
  EXPECT_EQ(related->related, (std::vector<RelatedInstall>{{std::string(kPhoto1), false}}));

  // A major upgrade removes 1.0.
  ASSERT_TRUE(install("photo-2.0", true));
  // Asked the other way round, through the old package: only 2.0 is listed, so 1.0 is gone and not
  // merely joined by the new version.
  EXPECT_EQ(read_msi_identity(package("photo-1.0"), context())->related,
            (std::vector<RelatedInstall>{{std::string(kPhoto2), false}}));
  // This test's own registry: the process-wide one stays with the folder of
  // the first test that used it.
  const auto app_path =
      platform::FileRegistry(platform::registry_folder().value())
          .read_value(platform::kCurrentUser,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VakroPhoto.exe", "");
  ASSERT_TRUE(app_path);
  // A registry string is stored as UTF-16LE with its terminating null, and decoding keeps that
  // null, so the expected path gets one too.
  EXPECT_EQ(platform::decode_utf16le(app_path->data),
            per_user_app("Vakro Photo", "VakroPhoto.exe").string() + std::string(1, '\0'));
}

TEST_F(MsiIdentityTest, PerMachineInstallAppearsAsPerMachine) {
  // The same arguments that end in 1925 without approval succeed here. The result is the raw exit
  // code, which is why 0 is compared as a number.
  const auto installed = request_admin_approval(
      msiexec_install_args(package("photo-1.0"), false), backend::ElevationReason::AllUsersInstall,
      backend::progress::Installing{}, control_, {}, {.context = context()});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, 0);
  EXPECT_TRUE(fs::exists(per_machine_app("Vakro Photo", "VakroPhoto.exe")));
  EXPECT_EQ(read_msi_identity(package("photo-2.0"), context())->related,
            (std::vector<RelatedInstall>{{std::string(kPhoto1), true}}));
}

TEST_F(MsiIdentityTest, RemovalTakesTheSlotEvenForNothing) {
  EXPECT_TRUE(remove_msi_products({}, control_, {}, context()));
  // Can succeed only when the removal before it no longer holds the slot, even though it had no
  // product to remove.
  auto slot = installer_slot().take(control_, {}, backend::progress::Removing{});
  EXPECT_TRUE(slot) << "given back";
}

TEST_F(MsiIdentityTest, PerUserRemovalRefusedIsRetriedElevated) {
  ASSERT_TRUE(install("photo-1.0", true));
  // The 1603 applies to unelevated removals only, so the retry after the approval can succeed.
  scenario("approval: owner window\nmsiexec uninstall unelevated: exit 1603\n");
  log::Capture logs;
  std::vector<backend::InstallProgress> posted;
  const auto removed = remove_msi_products(
      std::vector<std::string>{std::string(kPhoto1)}, control_,
      [&](const backend::InstallProgress& stage) { posted.push_back(stage); }, context());
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(fs::exists(per_user_app("Vakro Photo", "VakroPhoto.exe")));
  EXPECT_TRUE(logs.contains(log::Level::Info, kLogTarget, "asking for administrator approval (Uninstall)"));
  ASSERT_FALSE(posted.empty());
  // The approval is the first stage posted: the unelevated attempt before it reports none of its
  // own.
  EXPECT_EQ(posted.front(), backend::InstallProgress(backend::progress::AwaitingApproval{
                                .reason = backend::ElevationReason::Uninstall}));
}

TEST_F(MsiIdentityTest, PerMachineRemovalAsksFirst) {
  ASSERT_TRUE(request_admin_approval(msiexec_install_args(package("machine"), false),
                                     backend::ElevationReason::AllUsersInstall,
                                     backend::progress::Installing{}, control_, {}, {.context = context()}));
  ASSERT_TRUE(fs::exists(per_machine_app("Vakro Audio", "VakroAudio.exe")));
  // Started after the install, so that only the removal's lines are captured.
  log::Capture logs;
  EXPECT_TRUE(remove_msi_products(std::vector<std::string>{"{3F2504E0-4F89-41D3-9A0C-0305E82C3304}"},
                                  control_, {}, context()));
  EXPECT_FALSE(fs::exists(per_machine_app("Vakro Audio", "VakroAudio.exe")));
  EXPECT_FALSE(logs.contains(log::Level::Info, kLogTarget, "Windows Installer: msiexec"))
      << "never unelevated";
}

// A removal stopped after Windows Installer removed the product is run
// again: the product it no longer knows (1605) counts as removed, on the
// direct road and through approval, and the next code is still removed.
TEST_F(MsiIdentityTest, AProductNoLongerInstalledCountsAsRemoved) {
  // The first row uses a code that isn't installed, so the unelevated run meets the unknown
  // product. The second installs a per-machine product and scripts 1605 for its elevated removal.
  const struct {
    const char* name;
    bool per_machine;
    std::string rules;
  } rows[] = {
      {"directly", false, "approval: owner window\n"},
      {"through approval", true, "approval: owner window\nmsiexec uninstall elevated: exit 1605\n"},
  };
  for (const auto& row : rows) {
    if (row.per_machine) {
      ASSERT_TRUE(request_admin_approval(
          msiexec_install_args(package("machine"), false), backend::ElevationReason::AllUsersInstall,
          backend::progress::Installing{}, control_, {}, {.context = context()}));
    }
    ASSERT_TRUE(install("photo-1.0", true));
    scenario(row.rules);
    // The missing product comes first. Photo can only disappear if the loop goes on after it.
    const std::vector<std::string> codes{
        row.per_machine ? "{3F2504E0-4F89-41D3-9A0C-0305E82C3304}" : "{3F2504E0-4F89-41D3-9A0C-0305E82C3399}",
        std::string(kPhoto1)};
    const auto removed = remove_msi_products(codes, control_, {}, context());
    EXPECT_TRUE(removed) << row.name << ": " << removed.error();
    EXPECT_FALSE(fs::exists(per_user_app("Vakro Photo", "VakroPhoto.exe"))) << row.name;
  }
  ASSERT_TRUE(install("photo-1.0", true));
  // Only 1605 counts as removed. 1618, another installation in progress, has to reach the caller
  // as an error.
  scenario("msiexec uninstall: exit 1618\n");
  const auto busy =
      remove_msi_products(std::vector<std::string>{std::string(kPhoto1)}, control_, {}, context());
  EXPECT_EQ(busy, std::unexpected("Another Windows installation is in progress"))
      << "other codes still fail: " << (busy ? std::string("removed") : busy.error());
}

TEST_F(MsiIdentityTest, RemovalStopsAtABadCode) {
  // The code has neither braces nor the rest of the GUID, so it is refused by its form.
  EXPECT_EQ(remove_msi_products(std::vector<std::string>{"3F2504E0"}, control_, {}, context()),
            std::unexpected("Invalid MSI product code"));
}

TEST_F(MsiIdentityTest, InstallerExitCodesComeThroughWhole) {
  // These codes are all above 255, more than an eight-bit POSIX exit status can hold: 1618 would
  // arrive as 1618 - 6 * 256 = 82. run_msiexec returns them unjudged, even 3010, which means
  // success with a restart due; judging them is left to msi_exit_result.
  for (const auto& [rules, code] :
       std::vector<std::pair<std::string, std::int32_t>>{{"msiexec: busy\n", 1618},
                                                         {"msiexec: cancel\n", 1602},
                                                         {"msiexec: reboot\n", 3010},
                                                         {"msiexec install unelevated: refused\n", 1925}}) {
    scenario(rules);
    EXPECT_EQ(run_msiexec(msiexec_install_args(package("plain"), true), context()), code) << rules;
  }
  // Clears the last rule of the loop, so the following codes come from the packages themselves.
  // The administrator launch condition of "privileged" isn't met in an unelevated run, which ends
  // in 1603.
  scenario("");
  EXPECT_EQ(run_msiexec(msiexec_install_args(package("privileged"), true), context()), 1603);
  EXPECT_EQ(run_msiexec(msiexec_install_args(package("plain"), true), context()), 0)
      << "the same version reinstalls";
}

}  // namespace
}  // namespace vakro::install
