#pragma once
// The update helper's PowerShell, one line with @NAME@ placeholders. The
// launcher fills it; the powershell.exe stand-in recognises it by the same
// text.
#include <string_view>

namespace vakro::instance {

// The update helper, one line. Its steps: lock, wait for the launcher,
// verify the kept installer, install per user, once more elevated after an
// error that asks for it (the installer checked again first: the user can
// write to its folder), check the installed file version, mark, unlock,
// then start the launcher or show what failed.
inline constexpr std::string_view kHelperTemplate =
    "$ErrorActionPreference='Stop'; "
    "$log=@LOG@; $failure=@FAILURE@; $msiLog=@MSILOG@; $installer=@INSTALLER@; $reason=''; "
    "function Write-Note($text){try{Add-Content -LiteralPath $log -Value ((Get-Date -Format "
    "'yyyy-MM-ddTHH:mm:ss')+' helper '+$PID+': '+$text) -Encoding UTF8}catch{}}; "
    "function Write-Failure($text,$code=0){$script:reason=$text; if($code -ne 0){Write-Note ('FAILED: "
    "'+$text+' "
    "(Windows Installer code '+$code+')')}else{Write-Note ('FAILED: '+$text)}; try{Set-Content -LiteralPath "
    "$failure -Value @($text,$msiLog,('code='+$code),'tag=@TAG@',('installer='+$installer)) -Encoding "
    "UTF8}catch{}}; "
    "function Test-Installer{$item=Get-Item -LiteralPath @FILE@ -Force; if(($item.Attributes -band "
    "[IO.FileAttributes]::ReparsePoint) -or $item.Length -ne @SIZE@){return 'the downloaded installer "
    "changed on "
    "disk'}; if((Get-FileHash -LiteralPath @FILE@ -Algorithm SHA256).Hash -ne @SHA@){return 'the downloaded "
    "installer failed its SHA-256 check'}; ''}; "
    "try{$lock=[IO.File]::Open(@LOCK@,'OpenOrCreate','ReadWrite','None')}catch{Write-Note 'another update "
    "helper "
    "is running'; exit 1}; "
    "$result=1; "
    "try{$result=[int](@(& {Write-Note 'started for @TAG@; waiting for launcher @PID@ to exit'; "
    "try{Wait-Process "
    "-Id @PID@ -Timeout 120 -ErrorAction Stop}catch{}; if(Get-Process -Id @PID@ -ErrorAction "
    "SilentlyContinue){Write-Failure 'the launcher did not exit within 120 seconds'; return 1}; "
    "$problem=Test-Installer; if($problem){Write-Failure $problem; return 1}; Write-Note 'installer "
    "verified; "
    "running Windows Installer'; $msiexec=Join-Path $env:SystemRoot 'System32\\msiexec.exe'; "
    "$code=(Start-Process -FilePath $msiexec -ArgumentList @USER@ -Wait -PassThru).ExitCode; Write-Note "
    "('Windows Installer exit code '+$code); if(@(1925,1303,1603,740) -contains $code){Write-Note 'retrying "
    "with "
    "administrator permission'; if(Test-Installer){Write-Failure 'the downloaded installer changed on disk'; "
    "return 1}; $code=(Start-Process -FilePath $msiexec -ArgumentList @SYSTEM@ -Verb RunAs -Wait "
    "-PassThru).ExitCode; Write-Note ('Windows Installer exit code '+$code)}; if(@(0,3010,1641) -notcontains "
    "$code){Write-Failure ('Windows Installer stopped with error '+$code) $code; return $code}; "
    "$info=(Get-Item "
    "-LiteralPath @EXE@).VersionInfo; "
    "$found=''+$info.FileMajorPart+'.'+$info.FileMinorPart+'.'+$info.FileBuildPart+'.'+$info.FilePrivatePart;"
    " "
    "if($found -ne @TARGET@){Write-Failure ('the installed program is version '+$found+', not '+@TARGET@); "
    "return "
    "1}; Write-Note ('installed program file version '+$found); Set-Content -LiteralPath @MARKER@ -Value "
    "@('@TAG@','@NOW@') -Encoding ASCII; Remove-Item -LiteralPath $failure -Force -ErrorAction "
    "SilentlyContinue; "
    "0})[-1])}catch{Write-Failure ('unexpected error: '+$_.Exception.Message); $result=1}; "
    "try{$lock.Close(); Remove-Item -LiteralPath @LOCK@ -Force -ErrorAction SilentlyContinue}catch{}; "
    "if($result -eq 0){Write-Note 'starting the updated launcher'; Start-Process -FilePath @EXE@; exit 0}; "
    "try{Add-Type -AssemblyName PresentationFramework; [void][Windows.MessageBox]::Show('The Vakro Launcher "
    "update "
    "did not finish: '+$reason+\"`r`n`r`n\"+'Details: '+$msiLog+\"`r`n`r`n\"+'لم يكتمل تحديث Vakro Launcher. "
    "التفاصيل في السجل أعلاه.','Vakro Launcher')}catch{}; "
    "exit $result";

}  // namespace vakro::instance
