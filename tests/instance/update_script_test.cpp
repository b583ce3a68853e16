// The update helper's script, composed from its template, and the
// release-feed road's restart scripts.
#include "instance/update_script.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/system_fakes.h"
#include "support/named_rows.h"

namespace vakro::instance {
namespace {
namespace fs = std::filesystem;
using rows::PrintTo;
using rows::row_name;

// Sixty-four hex digits in mixed case. The golden script repeats them unchanged, so both cases are
// accepted and kept; PowerShell's -ne ignores case when it compares them with the hash of the
// file.
const std::string kSha = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef";

// The downloaded path differs from the kept installer in Compose: the script checks and installs
// the kept one, and names the downloaded one only in the failure note.
SelfUpdatePaths paths(const fs::path& data = "/home/u/VeZuzorari") {
  return {.marker = data / "self-update.txt",
          .lock = data / "self-update.lock",
          .failure = data / "self-update-failed.txt",
          .log = data / "logs" / "self-update.log",
          .msi_log = data / "logs" / "self-update-msi.log",
          .downloaded = data / "downloads" / "VakroLauncher.msi"};
}

// A full set of valid inputs. A test changes a field and then calls the object, so a refusal can
// be traced to that change.
struct Compose {
  Compose() {
    entry.sha256 = kSha;
    entry.size = 1234;
  }
  // This path holds no blank and stands bare in the msiexec arguments of the golden text; the
  // program path below holds one and appears there only inside a PowerShell literal.
  fs::path kept = "/home/u/VeZuzorari/rollback/vezuzorari/k.msi";
  fs::path exe = "/home/u/Programs/Vakro Launcher/VakroLauncher.exe";
  PublishedFile entry;
  std::string tag = "0.5.0 beta/rc";
  std::string target = "0.5.0.0";
  SelfUpdatePaths files = paths();

  // The clock stands still at 1700000000, so the marker's second line is a known text; 4242 is the
  // process id the script waits for.
  std::expected<std::string, std::string> operator()() const {
    platform::testing::ManualClock clock;
    clock.set_unix_seconds(1'700'000'000);
    return compose_update_script(4242, kept, exe, entry, tag, target, files, clock);
  }
};

// Every placeholder filled once, paths and texts quoted, the tag filtered.
const std::string kGolden =
    R"ps($ErrorActionPreference='Stop'; )ps"
    R"ps($log='/home/u/VeZuzorari/logs/self-update.log'; )ps"
    R"ps($failure='/home/u/VeZuzorari/self-update-failed.txt'; )ps"
    R"ps($msiLog='/home/u/VeZuzorari/logs/self-update-msi.log'; )ps"
    R"ps($installer='/home/u/VeZuzorari/downloads/VakroLauncher.msi'; )ps"
    R"ps($reason=''; )ps"
    R"ps(function Write-Note($text){try{Add-Content -LiteralPath $log -Value ((Get-Date -Format 'yyyy-MM-ddTHH:mm:ss')+' helper '+$PID+': '+$text) -Encoding UTF8}catch{}}; )ps"
    R"ps(function Write-Failure($text,$code=0){$script:reason=$text; )ps"
    R"ps(if($code -ne 0){Write-Note ('FAILED: '+$text+' (Windows Installer code '+$code+')')}else{Write-Note ('FAILED: '+$text)}; )ps"
    R"ps(try{Set-Content -LiteralPath $failure -Value @($text,$msiLog,('code='+$code),'tag=0.5.0betarc',('installer='+$installer)) -Encoding UTF8}catch{}}; )ps"
    R"ps(function Test-Installer{$item=Get-Item -LiteralPath '/home/u/VeZuzorari/rollback/vezuzorari/k.msi' -Force; )ps"
    R"ps(if(($item.Attributes -band [IO.FileAttributes]::ReparsePoint) -or $item.Length -ne 1234){return 'the downloaded installer changed on disk'}; )ps"
    R"ps(if((Get-FileHash -LiteralPath '/home/u/VeZuzorari/rollback/vezuzorari/k.msi' -Algorithm SHA256).Hash -ne '0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef'){return 'the downloaded installer failed its SHA-256 check'}; )ps"
    R"ps(''}; )ps"
    R"ps(try{$lock=[IO.File]::Open('/home/u/VeZuzorari/self-update.lock','OpenOrCreate','ReadWrite','None')}catch{Write-Note 'another update helper is running'; )ps"
    R"ps(exit 1}; )ps"
    R"ps($result=1; )ps"
    R"ps(try{$result=[int](@(& {Write-Note 'started for 0.5.0betarc; )ps"
    R"ps(waiting for launcher 4242 to exit'; )ps"
    R"ps(try{Wait-Process -Id 4242 -Timeout 120 -ErrorAction Stop}catch{}; )ps"
    R"ps(if(Get-Process -Id 4242 -ErrorAction SilentlyContinue){Write-Failure 'the launcher did not exit within 120 seconds'; )ps"
    R"ps(return 1}; )ps"
    R"ps($problem=Test-Installer; )ps"
    R"ps(if($problem){Write-Failure $problem; )ps"
    R"ps(return 1}; )ps"
    R"ps(Write-Note 'installer verified; )ps"
    R"ps(running Windows Installer'; )ps"
    R"ps($msiexec=Join-Path $env:SystemRoot 'System32\msiexec.exe'; )ps"
    R"ps($code=(Start-Process -FilePath $msiexec -ArgumentList '/i /home/u/VeZuzorari/rollback/vezuzorari/k.msi /passive /norestart REINSTALLMODE=amus ALLUSERS=2 MSIINSTALLPERUSER=1 /l*v /home/u/VeZuzorari/logs/self-update-msi.log' -Wait -PassThru).ExitCode; )ps"
    R"ps(Write-Note ('Windows Installer exit code '+$code); )ps"
    R"ps(if(@(1925,1303,1603,740) -contains $code){Write-Note 'retrying with administrator permission'; )ps"
    R"ps(if(Test-Installer){Write-Failure 'the downloaded installer changed on disk'; )ps"
    R"ps(return 1}; )ps"
    R"ps($code=(Start-Process -FilePath $msiexec -ArgumentList '/i /home/u/VeZuzorari/rollback/vezuzorari/k.msi /passive /norestart REINSTALLMODE=amus ALLUSERS=1 MSIINSTALLPERUSER=0 /l*v /home/u/VeZuzorari/logs/self-update-msi.log' -Verb RunAs -Wait -PassThru).ExitCode; )ps"
    R"ps(Write-Note ('Windows Installer exit code '+$code)}; )ps"
    R"ps(if(@(0,3010,1641) -notcontains $code){Write-Failure ('Windows Installer stopped with error '+$code) $code; )ps"
    R"ps(return $code}; )ps"
    R"ps($info=(Get-Item -LiteralPath '/home/u/Programs/Vakro Launcher/VakroLauncher.exe').VersionInfo; )ps"
    R"ps($found=''+$info.FileMajorPart+'.'+$info.FileMinorPart+'.'+$info.FileBuildPart+'.'+$info.FilePrivatePart; )ps"
    R"ps(if($found -ne '0.5.0.0'){Write-Failure ('the installed program is version '+$found+', not '+'0.5.0.0'); )ps"
    R"ps(return 1}; )ps"
    R"ps(Write-Note ('installed program file version '+$found); )ps"
    R"ps(Set-Content -LiteralPath '/home/u/VeZuzorari/self-update.txt' -Value @('0.5.0betarc','1700000000') -Encoding ASCII; )ps"
    R"ps(Remove-Item -LiteralPath $failure -Force -ErrorAction SilentlyContinue; )ps"
    R"ps(0})[-1])}catch{Write-Failure ('unexpected error: '+$_.Exception.Message); )ps"
    R"ps($result=1}; )ps"
    R"ps(try{$lock.Close(); )ps"
    R"ps(Remove-Item -LiteralPath '/home/u/VeZuzorari/self-update.lock' -Force -ErrorAction SilentlyContinue}catch{}; )ps"
    R"ps(if($result -eq 0){Write-Note 'starting the updated launcher'; )ps"
    R"ps(Start-Process -FilePath '/home/u/Programs/Vakro Launcher/VakroLauncher.exe'; )ps"
    R"ps(exit 0}; )ps"
    R"ps(try{Add-Type -AssemblyName PresentationFramework; )ps"
    R"ps([void][Windows.MessageBox]::Show('The Vakro Launcher update did not finish: '+$reason+"`r`n`r`n"+'Details: '+$msiLog+"`r`n`r`n"+'لم يكتمل تحديث Vakro Launcher. التفاصيل في السجل أعلاه.','Vakro Launcher')}catch{}; )ps"
    R"ps(exit $result)ps";

// Compares the whole script, so a change to the template needs the same change in kGolden, whose
// raw strings join into one line without breaks. The order it pins matters: the installer is
// checked before the first run and again before the run with administrator rights, the marker is
// written only after the installed file version matches, and the lock is released before the
// updated launcher starts.
TEST(UpdateScript, TheTemplateFilledWithQuotedValues) {
  const auto script = Compose{}();
  ASSERT_TRUE(script) << script.error();
  EXPECT_EQ(*script, kGolden);
}

struct Refusal {
  const char* name;
  // Works on the test's own Compose through the reference, so no change reaches the next row.
  std::function<void(Compose&)> change;
  std::string error;
};

class UpdateScriptRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(UpdateScriptRefusal, NamesWhatIsWrong) {
  Compose compose;
  GetParam().change(compose);
  // The whole error text is compared, so a refusal for some other reason fails the row too.
  EXPECT_EQ(compose(), std::unexpected(GetParam().error));
}

// Each row breaks one input. "g" plus 63 digits keeps the length at 64, so only the digit check
// can refuse it, while substr(1) leaves 63 good digits. "1..2.0" still splits into four parts, one
// of them empty. The bytes ff and fe occur nowhere in UTF-8, and c3 opens a sequence that nothing
// completes.
INSTANTIATE_TEST_SUITE_P(
    Inputs, UpdateScriptRefusal,
    ::testing::Values(
        Refusal{"Sha63Digits", [](Compose& c) { c.entry.sha256 = kSha.substr(1); }, "Missing MSI SHA-256"},
        Refusal{"ShaMissing", [](Compose& c) { c.entry.sha256.reset(); }, "Missing MSI SHA-256"},
        Refusal{"ShaNotHex", [](Compose& c) { c.entry.sha256 = "g" + kSha.substr(1); },
                "Missing MSI SHA-256"},
        Refusal{"SizeZero", [](Compose& c) { c.entry.size = 0; }, "Missing MSI size"},
        Refusal{"EmptyVersionPart", [](Compose& c) { c.target = "1..2.0"; }, "Invalid target file version"},
        Refusal{"LetterInVersion", [](Compose& c) { c.target = "1.2.3.4a"; }, "Invalid target file version"},
        Refusal{"EmptyVersion", [](Compose& c) { c.target = ""; }, "Invalid target file version"},
        Refusal{"LogNotUtf8", [](Compose& c) { c.files.log = "/l/\xff.log"; }, "Invalid log path"},
        Refusal{"MarkerNotUtf8", [](Compose& c) { c.files.marker = "/m/\xc3"; },
                "Invalid update marker path"},
        Refusal{"ExeNotUtf8", [](Compose& c) { c.exe = "/e/\xfe.exe"; }, "Invalid launcher executable path"},
        Refusal{"KeptNotUtf8", [](Compose& c) { c.kept = "/k/\xfe.msi"; },
                "Invalid Windows Installer argument"}),
    row_name<Refusal>);

// Paths may hold text that looks like a placeholder. Values must go in without being searched
// again, or a folder called @PID@ would turn into the process id and the script would point at
// another file.
TEST(UpdateScript, ValuesAreNeverReadAgainAsPlaceholders) {
  Compose compose;
  compose.exe = "/home/@PID@/@USER@/@TAG@.exe";
  compose.files.log = "/home/O'Brien/@SYSTEM@.log";
  const auto script = compose();
  ASSERT_TRUE(script) << script.error();
  EXPECT_NE(script->find("'/home/@PID@/@USER@/@TAG@.exe'"), std::string::npos);
  EXPECT_NE(script->find("$log='/home/O''Brien/@SYSTEM@.log';"), std::string::npos);
  // This is what a second pass over the filled text would have made of @PID@.
  EXPECT_EQ(script->find("/home/4242/"), std::string::npos);
}

// The tag lands inside single-quoted PowerShell text, so a quote must not survive. In the second
// line the quote, semicolon, blanks and # go, the marks . - _ + stay, and "b'; exit 0 #" shrinks
// to "bexit0".
TEST(UpdateScript, TagKeepsOnlyLettersDigitsAndFourMarks) {
  EXPECT_EQ(filtered_tag("0.5.0 beta/rc"), "0.5.0betarc");
  EXPECT_EQ(filtered_tag("v1.2.3-rc_1+b'; exit 0 #"), "v1.2.3-rc_1+bexit0");
  // Digits outside ASCII are dropped as well; a tag with nothing left gives an empty text, not an
  // error.
  EXPECT_EQ(filtered_tag("١٢"), "");
}

struct Literal {
  const char* name;
  fs::path path;
  std::string literal;
  // The same path with double quotes inside the PowerShell literal: PowerShell takes off the
  // single quotes, and msiexec receives the path in double quotes, which holds a path with blanks
  // together.
  std::string msi;
};

class PathLiteral : public ::testing::TestWithParam<Literal> {};

// PowerShell also accepts the typographic marks U+2018, U+2019 and U+201B as single quotes, so
// each must be doubled like the plain apostrophe or the literal would end inside the path.
TEST_P(PathLiteral, DoublesEveryQuotePowerShellEndsALiteralAt) {
  EXPECT_EQ(ps_literal_of_path(GetParam().path), GetParam().literal);
  EXPECT_EQ(ps_quoted_msi_path(GetParam().path), GetParam().msi);
}

// In the last row a byte that is not UTF-8 becomes U+FFFD, whereas compose_update_script refuses
// such a path.
INSTANTIATE_TEST_SUITE_P(Paths, PathLiteral,
                         ::testing::Values(Literal{"Plain", "/a b/c.msi", "'/a b/c.msi'", "'\"/a b/c.msi\"'"},
                                           Literal{"Apostrophe", "/O'Brien/c.msi", "'/O''Brien/c.msi'",
                                                   "'\"/O''Brien/c.msi\"'"},
                                           Literal{"TypographicQuotes", "/O\u2019Brien/\u2018x\u201b",
                                                   "'/O\u2019\u2019Brien/\u2018\u2018x\u201b\u201b'",
                                                   "'\"/O\u2019\u2019Brien/\u2018\u2018x\u201b\u201b\"'"},
                                           Literal{"NotUtf8", "/a\xff", "'/a\ufffd'", "'\"/a\ufffd\"'"}),
                         row_name<Literal>);

TEST(RestartScript, WaitsRunsTheCommandAndStartsTheLauncher) {
  // The empty catch lets the script go on when the process is already gone or outlasts the 60
  // seconds. The installer is deleted only after msiexec returns, because Start-Process is given
  // -Wait.
  EXPECT_EQ(
      restart_script(77, msi_restart_command("/c/d'x.msi"), "/p/VakroLauncher.exe"),
      "try{Wait-Process -Id 77 -Timeout 60 -ErrorAction Stop}catch{}; Start-Process -FilePath (Join-Path "
      "$env:SystemRoot 'System32\\msiexec.exe') -ArgumentList "
      "@('/i','\"/c/d''x.msi\"','/passive','/norestart','REINSTALLMODE=amus') -Wait; Remove-Item "
      "-LiteralPath "
      "'/c/d''x.msi' -Force -ErrorAction SilentlyContinue; Start-Process -FilePath '/p/VakroLauncher.exe'");
  // The unpacking folder is removed first, so leftovers of an earlier run can't mix with the new
  // files. The copy takes the contents of the archive's first entry, not that folder itself, and
  // the cleanup comes last because the copy reads from there.
  EXPECT_EQ(
      portable_restart_command("/c/u.zip", "/c/launcher-update", "/p"),
      "Remove-Item -LiteralPath '/c/launcher-update' -Recurse -Force -ErrorAction SilentlyContinue; "
      "Expand-Archive -LiteralPath '/c/u.zip' -DestinationPath '/c/launcher-update' -Force; "
      "$top=Get-ChildItem "
      "-LiteralPath '/c/launcher-update' | Select-Object -First 1; Copy-Item -Path (Join-Path $top.FullName "
      "'*') -Destination '/p' -Recurse -Force; Remove-Item -LiteralPath '/c/launcher-update' -Recurse -Force "
      "-ErrorAction SilentlyContinue; Remove-Item -LiteralPath '/c/u.zip' -Force -ErrorAction "
      "SilentlyContinue");
}

TEST(HelperCommand, HiddenPowerShellWithoutTheVersionOverride) {
  const platform::Command command = helper_command("exit 0");
  EXPECT_EQ(command.program, "powershell.exe");
  // The script must be the last argument, since powershell.exe takes everything after -Command as
  // command text.
  EXPECT_EQ(command.arguments, (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-WindowStyle",
                                                         "Hidden", "-Command", "exit 0"}));
  // Stops the test here if the size is wrong, since the lines below index both entries.
  ASSERT_EQ(command.environment.size(), 2u);
  EXPECT_EQ(command.environment[0].name, "BRUSVORN_LAUNCHER_PRETEND_VERSION");
  EXPECT_EQ(command.environment[1].name, "PSModulePath");
  // Both entries carry a name without a value.
  EXPECT_FALSE(command.environment[0].value || command.environment[1].value);
}

}  // namespace
}  // namespace vakro::instance
