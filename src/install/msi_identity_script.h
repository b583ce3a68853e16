#pragma once
// The PowerShell scripts that ask Windows Installer's automation object
// what a package is and how an installed product is assigned, line by line,
// with kScriptValueHole where a single-quoted value goes. The launcher
// fills them (msi_identity.h); the powershell.exe stand-in recognises them
// by the same lines.
#include <array>
#include <string_view>

namespace vakro::install {

inline constexpr char kScriptValueHole = '\x01';

// Prints the package's identity and its installed relatives as one JSON
// document; the hole takes the package's path.
inline constexpr std::array<std::string_view, 10> kIdentityScriptLines{
    "$ErrorActionPreference='Stop'",
    "$installer=New-Object -ComObject WindowsInstaller.Installer",
    "function "
    "Invoke-Msi($object,$name,$kind,$arguments){$object.GetType().InvokeMember($name,$kind,$null,$object,"
    "$arguments)}",
    "$database=Invoke-Msi $installer 'OpenDatabase' 'InvokeMethod' @(\x01,0)",
    "function Read-Property($n){$view=Invoke-Msi $database 'OpenView' 'InvokeMethod' @(\"SELECT Value FROM "
    "Property "
    "WHERE Property='$n'\");[void](Invoke-Msi $view 'Execute' 'InvokeMethod' @());$row=Invoke-Msi $view "
    "'Fetch' "
    "'InvokeMethod' @();$value=if($row){[string](Invoke-Msi $row 'StringData' 'GetProperty' "
    "@(1))}else{$null};"
    "[void](Invoke-Msi $view 'Close' 'InvokeMethod' @());$value}",
    "$productCode=Read-Property 'ProductCode';$productName=Read-Property "
    "'ProductName';$upgradeCode=Read-Property "
    "'UpgradeCode';$allUsers=Read-Property 'ALLUSERS';$installPerUser=Read-Property 'MSIINSTALLPERUSER'",
    "$adminLaunchCondition=$false;try{$view=Invoke-Msi $database 'OpenView' 'InvokeMethod' @('SELECT "
    "Condition FROM "
    "LaunchCondition');[void](Invoke-Msi $view 'Execute' 'InvokeMethod' @());while($row=Invoke-Msi $view "
    "'Fetch' "
    "'InvokeMethod' @()){if([string](Invoke-Msi $row 'StringData' 'GetProperty' @(1)) -match "
    "'Privileged|AdminUser')"
    "{$adminLaunchCondition=$true}};[void](Invoke-Msi $view 'Close' 'InvokeMethod' @())}catch{}",
    "$related=@();if($upgradeCode){try{foreach($code in (Invoke-Msi $installer 'RelatedProducts' "
    "'GetProperty' "
    "@($upgradeCode))){$assignment='';try{$assignment=[string](Invoke-Msi $installer 'ProductInfo' "
    "'GetProperty' "
    "@($code,'AssignmentType'))}catch{};$related+=[pscustomobject]@{product_code=$code;assignment=$"
    "assignment}}}"
    "catch{}}",
    "[void][Runtime.InteropServices.Marshal]::ReleaseComObject($database)",
    "[pscustomobject]@{product_code=$productCode;product_name=$productName;upgrade_code=$upgradeCode;"
    "all_users=$allUsers;install_per_user=$installPerUser;admin_launch_condition=$adminLaunchCondition;"
    "related=$related}|ConvertTo-Json -Compress -Depth 4",
};

// Prints the product's assignment type ("1": for all users), or nothing;
// the hole takes the product code.
inline constexpr std::array<std::string_view, 3> kAssignmentScriptLines{
    "$ErrorActionPreference='Stop'",
    "$installer=New-Object -ComObject WindowsInstaller.Installer",
    "try{[string]$installer.GetType().InvokeMember('ProductInfo','GetProperty',$null,$installer,@(\x01,"
    "'AssignmentType'))}catch{''}",
};

}  // namespace vakro::install
