#pragma once
// What a Windows Installer package is, asked of Windows Installer's
// automation object through PowerShell: its product code and name, upgrade
// code, ALLUSERS and MSIINSTALLPERUSER, whether a launch condition demands
// administrator rights, and the installed products of its upgrade code. And
// the removal of installed products by product code.
//
// Everything runs on the calling job thread; failures are English texts.
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/backend_shared.h"
#include "base/json.h"
#include "install/child_process.h"
#include "install/msiexec.h"

namespace vakro::install {

struct RelatedInstall {
  std::string product_code;  // canonical braced form
  bool per_machine = false;  // assignment type "1"

  bool operator==(const RelatedInstall&) const = default;
};

// "RelatedInstall { product_code: ..., per_machine: ... }", for log lines.
[[nodiscard]] std::string debug_text(const RelatedInstall& related);

struct MsiIdentity {
  std::string product_code;  // canonical braced form, as written
  std::string product_name;  // never empty
  std::string upgrade_code;  // empty without one
  std::optional<std::string> all_users{};
  std::optional<std::string> install_per_user{};
  bool admin_launch_condition = false;
  std::vector<RelatedInstall> related{};

  bool operator==(const MsiIdentity&) const = default;
};

// The PowerShell scripts, with the values quoted in (ps_quote).
[[nodiscard]] std::string identity_script(std::string_view quoted_package);
[[nodiscard]] std::string assignment_script(std::string_view quoted_product_code);

// "Invalid MSI path"; the text of run_captured (30 s); "Invalid Windows
// Installer identity (...)"; "MSI has no valid product identity".
[[nodiscard]] std::expected<MsiIdentity, std::string> read_msi_identity(
    const std::filesystem::path& package, const ChildContext& context = default_child_context());
// Product code and name.
[[nodiscard]] std::expected<std::pair<std::string, std::string>, std::string> read_msi_product(
    const std::filesystem::path& package, const ChildContext& context = default_child_context());

// The identity document PowerShell printed: leading U+FEFF dropped, white
// space trimmed, one JSON value and nothing after it.
[[nodiscard]] std::expected<MsiIdentity, std::string> parse_msi_identity(std::string_view output);

// A string, trimmed, when something is left; for an array the last such
// string element; otherwise none.
[[nodiscard]] std::optional<std::string> json_text_value(const json::Value* value);
// Objects with a canonical product_code; others are dropped. Order kept.
[[nodiscard]] std::vector<RelatedInstall> read_related_installs(std::span<const json::Value> values);

// Removes the products one after the other, holding installer_slot
// throughout: per machine through administrator approval (reason
// Uninstall), otherwise msiexec directly and, when that is refused (740,
// 1303, 1603, 1925), through approval. A product Windows Installer reports
// as not installed (1605) counts as removed. The first failure ends it.
[[nodiscard]] std::expected<void, std::string> remove_msi_products(
    std::span<const std::string> product_codes, const backend::JobControl& control,
    const ProgressSink& progress, const ChildContext& context = default_child_context());

}  // namespace vakro::install
