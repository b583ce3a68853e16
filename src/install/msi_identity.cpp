/*
 * Asks Windows Installer about packages and products by filling PowerShell scripts with a quoted
 * value, running them as child processes and reading what they print. For a package, the text goes
 * from identity_script through run_captured to parse_msi_identity, which insists on a valid
 * product code and a name and lets the other properties be absent. For removals, the assignment
 * script's answer picks between an elevated and a direct msiexec run, and the exit code then
 * decides success. No state is kept here between calls; removal holds the shared installer slot
 * while it runs.
 */
#include "install/msi_identity.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "base/log.h"
#include "base/unicode.h"
#include "install/admin_approval.h"
#include "install/install_log.h"
#include "install/msi_identity_script.h"
#include "install/ps_quote.h"

namespace vakro::install {
namespace {

// Windows Installer's exit code for a product code it does not know.
constexpr std::int32_t kUnknownProduct = 1605;

// "-Command" has to stay last, because powershell_arguments appends the script right behind it.
// "-NonInteractive" makes a prompt fail instead of waiting for an answer nobody can give in a
// hidden window.
const std::vector<std::string> kPowerShellPrefix{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden",
                                                 "-Command"};

std::vector<std::string> powershell_arguments(std::string script) {
  std::vector<std::string> arguments = kPowerShellPrefix;
  arguments.push_back(std::move(script));
  return arguments;
}

// The last member of that key: a document has one of each.
const json::Value* member(const json::Value& object, std::string_view key) {
  // A document that is not an object, such as `[]`, has no members, so callers may pass a parsed
  // value without checking its type first.
  if (object.type() != json::Type::Object) return nullptr;
  const json::Value* found = nullptr;
  for (const json::Member& entry : object.as_object()) {
    if (entry.key == key) found = &entry.value;
  }
  return found;
}

// Blank text counts as absent: " 1 " gives "1", while "  " gives none, just like a value that is
// not a string.
std::optional<std::string> trimmed_text(const json::Value& value) {
  if (value.type() != json::Type::String) return std::nullopt;
  const std::string_view trimmed = unicode::trim_white_space(value.as_string());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Drops repeated marks, not just the first one. The result is a view into the text passed in and
// must not outlive it.
std::string_view drop_byte_order_marks(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  while (text.starts_with(kMark)) text.remove_prefix(kMark.size());
  return text;
}

// The lines, each ended by a line feed, with the value in the hole.
std::string fill_script(std::span<const std::string_view> lines, std::string_view quoted) {
  std::string script;
  for (const std::string_view line : lines) {
    // Replaces the first hole of a line and steps over its single byte with hole + 1. The value
    // goes in as it stands, so it must already be quoted: `@(\x01,0)` with `'C:\a.msi'` becomes
    // `@('C:\a.msi',0)`.
    if (const std::size_t hole = line.find(kScriptValueHole); hole != std::string_view::npos) {
      script += line.substr(0, hole);
      script += quoted;
      script += line.substr(hole + 1);
    } else {
      script += line;
    }
    script += '\n';
  }
  return script;
}

}  // namespace

std::string debug_text(const RelatedInstall& related) {
  return fmt::format("RelatedInstall {{ product_code: \"{}\", per_machine: {} }}", related.product_code,
                     related.per_machine);
}

std::string identity_script(std::string_view quoted_package) {
  return fill_script(kIdentityScriptLines, quoted_package);
}

std::string assignment_script(std::string_view quoted_product_code) {
  return fill_script(kAssignmentScriptLines, quoted_product_code);
}

// Walks an array from its end and takes the first usable string it meets, so `["A", " ", 5]` gives
// "A". Numbers are not converted: a bare 1 gives none, which is why the script casts the
// assignment type to [string].
std::optional<std::string> json_text_value(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->type() == json::Type::String) return trimmed_text(*value);
  if (value->type() == json::Type::Array) {
    const auto& items = value->as_array();
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      if (auto text = trimmed_text(*item)) return text;
    }
  }
  return std::nullopt;
}

std::vector<RelatedInstall> read_related_installs(std::span<const json::Value> values) {
  std::vector<RelatedInstall> related;
  for (const json::Value& value : values) {
    if (value.type() != json::Type::Object) continue;
    const std::optional<std::string> code = json_text_value(member(value, "product_code"));
    if (!code || !is_msi_product_code(*code)) continue;
    // An empty optional never equals "1", so a copy whose assignment is missing or blank is listed
    // as not per machine. The script leaves the assignment blank when its query for that product
    // fails.
    related.push_back(
        {.product_code = *code, .per_machine = json_text_value(member(value, "assignment")) == "1"});
  }
  return related;
}

std::expected<MsiIdentity, std::string> parse_msi_identity(std::string_view output) {
  const std::string_view text = unicode::trim_white_space(drop_byte_order_marks(output));
  auto document = json::parse(text);
  if (!document) {
    return std::unexpected(
        fmt::format("Invalid Windows Installer identity ({})", document.error().to_string()));
  }
  // For JSON that is valid but not an object, member returns null and json_text_value turns that
  // into none, so it ends with the missing identity text below and not with the parse error.
  const std::optional<std::string> code = json_text_value(member(*document, "product_code"));
  const std::optional<std::string> name = json_text_value(member(*document, "product_name"));
  if (!code || !is_msi_product_code(*code) || !name)
    return std::unexpected("MSI has no valid product identity");
  MsiIdentity identity{.product_code = *code,
                       .product_name = *name,
                       .upgrade_code = json_text_value(member(*document, "upgrade_code")).value_or(""),
                       .all_users = json_text_value(member(*document, "all_users")),
                       .install_per_user = json_text_value(member(*document, "install_per_user"))};
  const json::Value* admin = member(*document, "admin_launch_condition");
  // Nothing but a JSON `true` counts; a missing member, a null or the string "true" leaves the
  // flag false.
  identity.admin_launch_condition = admin != nullptr && admin->type() == json::Type::Bool && admin->as_bool();
  if (const json::Value* related = member(*document, "related")) {
    if (related->type() == json::Type::Array) {
      identity.related = read_related_installs(related->as_array());
    } else if (related->type() == json::Type::Object) {
      // A lone object is read as a list of one: the span covers just the value `related` points
      // to, which lives in `document`. Other types leave the list empty.
      identity.related = read_related_installs(std::span(related, 1));
    }
  }
  return identity;
}

std::expected<MsiIdentity, std::string> read_msi_identity(const std::filesystem::path& package,
                                                          const ChildContext& context) {
  // The path becomes part of the script's text, so bytes that are not UTF-8 end the call before
  // PowerShell is started.
  if (!unicode::is_valid_utf8(package.native())) return std::unexpected("Invalid MSI path");
  const auto output =
      run_captured("powershell.exe", powershell_arguments(identity_script(ps_quote(package.native()))),
                   std::chrono::seconds(30), context);
  if (!output) return std::unexpected(output.error());
  auto identity = parse_msi_identity(*output);
  if (identity) {
    log::info(kLogTarget, "{}: Windows Installer identity {} ({})", package.string(), identity->product_code,
              identity->product_name);
  }
  return identity;
}

// Runs the whole identity query and keeps two of its fields, so it costs the same PowerShell run
// and fails with the same texts as read_msi_identity.
std::expected<std::pair<std::string, std::string>, std::string> read_msi_product(
    const std::filesystem::path& package, const ChildContext& context) {
  auto identity = read_msi_identity(package, context);
  if (!identity) return std::unexpected(identity.error());
  return std::pair{std::move(identity->product_code), std::move(identity->product_name)};
}

std::expected<void, std::string> remove_msi_products(std::span<const std::string> product_codes,
                                                     const backend::JobControl& control,
                                                     const ProgressSink& progress,
                                                     const ChildContext& context) {
  auto slot = installer_slot().take(control, progress, backend::progress::Removing{});
  if (!slot) return std::unexpected(slot.error());
  // A product that is not installed is as good as removed: a removal or a
  // rollback stopped after this step can then be run again.
  const auto removal_result = [](const std::string& code,
                                 std::optional<std::int32_t> exit) -> std::expected<void, std::string> {
    // An empty exit never equals 1605 and is left to msi_exit_result.
    if (exit == kUnknownProduct) {
      log::info(kLogTarget, "{} is not installed; nothing to remove", code);
      return {};
    }
    return msi_exit_result(exit);
  };
  const auto elevated = [&](const std::string& code,
                            const std::vector<std::string>& arguments) -> std::expected<void, std::string> {
    // There are two layers of result: a request that fails returns its own text, otherwise the
    // exit code goes through removal_result, so 1605 counts as success after an approval too.
    const auto status =
        request_admin_approval(arguments, backend::ElevationReason::Uninstall, backend::progress::Removing{},
                               control, progress, {.context = context});
    if (!status) return std::unexpected(status.error());
    return removal_result(code, *status);
  };
  for (const std::string& code : product_codes) {
    // Built before the query, so a code that msiexec_uninstall_args rejects stops the loop without
    // starting PowerShell for it. Products earlier in the list are already gone by then.
    const auto arguments = msiexec_uninstall_args(code);
    if (!arguments) return std::unexpected(arguments.error());
    const auto assignment =
        run_captured("powershell.exe", powershell_arguments(assignment_script(ps_quote(code))),
                     std::chrono::seconds(20), context);
    // A query that fails or times out is not an error here. The answer is then empty and the
    // direct run is tried, whose refusal codes still lead to the approval. The view points into
    // `assignment`, which has to live as long as `answer`.
    const std::string_view answer = assignment ? unicode::trim_white_space(*assignment) : std::string_view();
    if (answer == "1") {
      if (auto removed = elevated(code, *arguments); !removed) return removed;
      continue;
    }
    const auto exit = run_msiexec(*arguments, context);
    if (!exit) return std::unexpected(exit.error());
    // 1603 is Windows Installer's general failure code, so a failure with another cause also leads
    // to the prompt; the elevated run's result then decides.
    if (*exit == 740 || *exit == 1303 || *exit == 1603 || *exit == 1925) {
      if (auto removed = elevated(code, *arguments); !removed) return removed;
      continue;
    }
    if (auto removed = removal_result(code, *exit); !removed) return removed;
  }
  return {};
}

}  // namespace vakro::install
