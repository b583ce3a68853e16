// The launcher's package-identity and assignment scripts as the
// powershell.exe stand-in reads them back: one text of each script serves
// both, so what the launcher quotes in is what the stand-in answers for.
#include "powershell_script.h"

#include <string>

#include <gtest/gtest.h>

#include "install/msi_identity.h"
#include "install/ps_quote.h"

namespace vakro::standins {
namespace {

TEST(IdentityScripts, TheValueQuotedInIsTheValueReadBack) {
  for (const std::string& value :
       {std::string("C:\\Users\\a\\AppData\\Local\\VeZuzorari\\cache\\downloads\\photo-1.0.msi"),
        std::string("/home/it's \u2019quoted\u2018 ''/photo.msi"), std::string("\u201A\u201Bx y\u00e9.msi"),
        std::string("{3F2504E0-4F89-41D3-9A0C-0305E82C3301}"), std::string()}) {
    EXPECT_EQ(read_identity_script(install::identity_script(install::ps_quote(value))), value) << value;
    EXPECT_EQ(read_assignment_script(install::assignment_script(install::ps_quote(value))), value) << value;
  }
}

TEST(IdentityScripts, AnotherScriptIsNotTakenForThem) {
  const std::string identity = install::identity_script(install::ps_quote("a.msi"));
  const std::string assignment = install::assignment_script(install::ps_quote("{X}"));
  EXPECT_EQ(read_identity_script(assignment), std::nullopt);
  EXPECT_EQ(read_assignment_script(identity), std::nullopt);
  std::string changed = identity;
  changed.replace(changed.find("Stop"), 4, "Continue");
  EXPECT_EQ(read_identity_script(changed), std::nullopt);
  EXPECT_EQ(read_identity_script(identity + "Remove-Item -Recurse C:\\\n"), std::nullopt);
  EXPECT_EQ(read_identity_script(install::identity_script("'a.msi' + $env:X")), std::nullopt)
      << "a value that is no single literal";
}

}  // namespace
}  // namespace vakro::standins
