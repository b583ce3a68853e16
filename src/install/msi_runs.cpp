/*
 * Installs and removes products through msiexec and turns a finished install into a store record.
 * run_verified_installer opens the downloaded asset as a verified artifact, hands an .exe to the
 * road supplied by the context, and otherwise reads the MSI identity, runs run_msi_install and
 * looks for the installed executable. On the signed channel an install is a plan worked out from
 * the identity, whose steps run in order and check the artifact again before msiexec starts; on
 * the other channel it is one plain msiexec run. Registry, clocks and environment come in through
 * MsiRunContext, and the installer slot keeps runs from overlapping.
 */
#include "install/msi_runs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/debug_quote.h"
#include "base/log.h"
#include "base/unicode.h"
#include "catalog/catalog_lookup.h"
#include "catalog/code_host_release.h"
#include "install/admin_approval.h"
#include "install/install_log.h"
#include "install/registry_text.h"
#include "install/rollback_history.h"
#include "platform/real_directory.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;
using Result = std::expected<void, std::string>;

// Indexed by the numeric value of model::PackageKind, so the order must follow that enumeration.
// package_kind_display_name answers "Unknown" for a value past the end.
constexpr std::array<std::string_view, 8> kKindDisplayNames{
    "Installer (.msi)",      "Portable (.zip)",    "Disk image (.dmg)", "AppImage",
    "Debian package (.deb)", "RPM package (.rpm)", "Flatpak bundle",    "Tarball (.tar.gz)"};

// The order is a priority: executable_in_registration returns the first hit, so a registration of
// the current user wins over one of the machine.
constexpr std::array<platform::RegistryRoot, 3> kInstalledViews{
    platform::kCurrentUser, platform::kLocalMachine64, platform::kLocalMachine32};

// Keeps a missing property apart from an empty one in the log: no value prints None, an empty
// string prints Some with empty quotes.
std::string debug_option(const std::optional<std::string>& value) {
  return value ? fmt::format("Some({})", debug_quoted(*value)) : std::string("None");
}

std::string debug_related(std::span<const RelatedInstall> related) {
  std::string text = "[";
  for (const RelatedInstall& copy : related) {
    // More than the opening bracket means an entry came before, so the first entry gets no comma.
    // The list of plan steps below is joined the same way.
    if (text.size() > 1) text += ", ";
    text += debug_text(copy);
  }
  return text + "]";
}

// An absent value matches nothing, so callers need no separate check for it.
bool is_trimmed(const std::optional<std::string>& value, std::string_view wanted) {
  return value && unicode::trim_white_space(*value) == wanted;
}

bool is_blank(const std::optional<std::string>& value) {
  return !value || unicode::trim_white_space(*value).empty();
}

// A signed 32-bit decimal number: an optional sign and digits.
bool is_icon_index(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  // One sign was removed above, so a second one, as in "--1", fails here, and so does a lone "-".
  // from_chars then reports numbers too long for 64 bits as an error.
  if (text.empty() || !std::ranges::all_of(text, is_ascii_digit)) return false;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // The negative side reaches one further: "-2147483648" passes, while "2147483648" does not.
  return magnitude <= (negative ? 2'147'483'648u : 2'147'483'647u);
}

// A regular file, not reached through a link.
bool is_own_file(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow a link in the last part of the path, so a link to a file is
  // refused. A path that is missing or cannot be read gives false too.
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::is_regular_file(status);
}

const platform::Clock& clock_of(const MsiRunContext& context) {
  return context.clock != nullptr ? *context.clock : platform::system_clock();
}

ApprovalOptions approval_options(const MsiRunContext& context) {
  return {.context = context.child, .clock = context.approval_clock};
}

// Windows Installer reads the package where it lies, in a folder the
// user's programs can write to: what was verified must still be there
// when each run starts. Unchanged, it is not read again, save before an
// approval prompt, which runs it elevated.
Result unchanged(VerifiedArtifact* verified) {
  // Callers without an artifact pass null; there is nothing to compare then, and the step goes
  // ahead.
  if (verified == nullptr) return {};
  return verified->still_verified();
}

Result reverified(VerifiedArtifact* verified) {
  if (verified == nullptr) return {};
  return verified->verify_again();
}

// A request that fails and a failing exit code of the approved run both come back as text, so
// callers have one result to check.
Result approved_run(std::span<const std::string> arguments, backend::ElevationReason reason,
                    const backend::InstallProgress& resume, const backend::JobControl& control,
                    const ProgressSink& progress, const MsiRunContext& context) {
  const auto status =
      request_admin_approval(arguments, reason, resume, control, progress, approval_options(context));
  if (!status) return std::unexpected(status.error());
  return msi_exit_result(*status);
}

Result run_plan_step(const MsiPlan& step, const fs::path& package, VerifiedArtifact* verified,
                     const backend::JobControl& control, const ProgressSink& progress,
                     const MsiRunContext& context) {
  if (const auto* removal = std::get_if<plan::RemoveAllUsersCopy>(&step)) {
    log::info(kLogTarget,
              "{}: an older copy installed for all users is removed first; the new version installs "
              "for this user",
              removal->product_code);
    const auto arguments = msiexec_uninstall_args(removal->product_code);
    if (!arguments) return std::unexpected(arguments.error());
    // Checked before the old copy goes, although the removal does not read the package. If a
    // changed package were noticed only at the install step, the user would be left with neither
    // version.
    if (auto same = reverified(verified); !same) return same;
    if (auto removed = approved_run(*arguments, backend::ElevationReason::RemoveAllUsersCopy,
                                    backend::progress::Removing{}, control, progress, context);
        !removed) {
      return removed;
    }
    // The removal reported Removing, and the per-user install that follows reports no progress
    // itself, so the display is switched back here.
    if (progress) progress(backend::progress::Installing{});
    return {};
  }
  if (const auto* per_user = std::get_if<plan::InstallPerUser>(&step)) {
    if (auto same = unchanged(verified); !same) return same;
    const auto code = run_msiexec(msiexec_install_args(package, true), context.child);
    if (!code) return std::unexpected(code.error());
    const bool refused = *code == 740 || *code == 1303 || *code == 1603 || *code == 1925;
    // Approval for all users is asked for only when the plan allows it and the code is one of the
    // four above. With fallback set, 1603 goes on to the prompt, while 1602, the user's cancel, is
    // returned through msi_exit_result. With fallback unset, 1603 is returned as well.
    if (!per_user->fallback || !refused) return msi_exit_result(*code);
    log::warn(
        kLogTarget,
        "the per-user install stopped with {}; asking for administrator approval to install for all users",
        *code);
    // The per-user run took time, and the next run is elevated, so the earlier check is not
    // enough.
    if (auto same = reverified(verified); !same) return same;
    return approved_run(msiexec_install_args(package, false), backend::ElevationReason::PerUserFailed,
                        backend::progress::Installing{}, control, progress, context);
  }
  // What is left is InstallAllUsers. An alternative added to MsiPlan without a branch above would
  // end up here and install for all users.
  if (auto same = reverified(verified); !same) return same;
  return approved_run(msiexec_install_args(package, false), backend::ElevationReason::AllUsersInstall,
                      backend::progress::Installing{}, control, progress, context);
}

// msiexec with separate arguments, quoted by the usual rules: the release
// feed's road.
Result run_plain_msiexec(std::vector<std::string> arguments, const MsiRunContext& context) {
  // The same lookup finds msiexec and is passed on to start the child. The calling thread then
  // waits until msiexec ends.
  const platform::EnvironmentLookup& environment = context.child.environment;
  auto child = platform::start_process(
      platform::Command{.program = msiexec_path(environment).string(), .arguments = std::move(arguments)},
      environment);
  if (!child)
    return std::unexpected(fmt::format("couldn't start the Windows Installer ({})", child.error().message()));
  const auto code = child->wait();
  if (!code)
    return std::unexpected(fmt::format("couldn't start the Windows Installer ({})", code.error().message()));
  return msiexec_exit_result(static_cast<std::int32_t>(*code));
}

std::optional<fs::path> executable_in_registration(const std::string& product_code,
                                                   const std::vector<std::string>& names,
                                                   const platform::Registry& registry) {
  // Windows Installer names a product's uninstall key after its product code, so the key can be
  // opened directly without a search.
  const std::string key = fmt::format("{}\\{}", kUninstallKey, product_code);
  for (const platform::RegistryRoot view : kInstalledViews) {
    const auto opened = registry.open_key(view, key);
    if (!opened) continue;
    if (const auto icon = read_registry_text(*opened, "DisplayIcon")) {
      if (const std::optional<std::string> path = parse_display_icon(*icon)) {
        const fs::path executable(*path);
        // An icon that is relative, missing, a link or not an .exe is no failure: the search goes
        // on with InstallLocation in the same view. `C:\App\app.ico` therefore leads to a look for
        // `<name>.exe` in the install folder.
        if (executable.is_absolute() && is_own_file(executable) &&
            equals_ignoring_ascii_case(executable.extension().string(), ".exe")) {
          return executable;
        }
      }
    }
    const std::optional<std::string> location = read_registry_text(*opened, "InstallLocation");
    // Without an absolute folder this view has nothing more to offer. A relative one would be
    // resolved against the launcher's own working folder.
    if (!location || !fs::path(*location).is_absolute()) continue;
    // The order of the names is their priority; find_installed_executable puts the catalog's names
    // before the one made from the MSI's product name.
    for (const std::string& name : names) {
      const fs::path candidate = fs::path(*location) / (name + ".exe");
      if (is_own_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::expected<fs::path, std::string> find_installed_executable(const catalog::KnownProduct& product,
                                                               const std::string& product_code,
                                                               const std::string& product_name,
                                                               const MsiRunContext& context) {
  std::vector<std::string> names = executable_names(product, context.discovery.signed_channel);
  // A product name can reduce to nothing, and an empty entry would make the search look for a file
  // called ".exe".
  if (std::string reduced = reduce_to_name_characters(product_name); !reduced.empty())
    names.push_back(std::move(reduced));
  if (auto found = executable_in_registration(product_code, names, context.discovery.registry_in_use()))
    return *found;
  // The fallback when the product code's registration leads to no executable: discovery's own find
  // is accepted if it is an absolute path to a regular file, so a folder is not enough.
  if (const auto copy = find_installed_copy(product, context.discovery)) {
    const fs::path location(copy->location);
    if (location.is_absolute() && is_own_file(location)) return location;
  }
  // msiexec has already succeeded at this point. The caller gets an error and no record, although
  // the product may be installed.
  return std::unexpected("Windows Installer finished but the product executable was not found");
}

std::expected<store::Record, std::string> run_executable_installer(
    const catalog::KnownProduct& product, const catalog::Release& release, model::PackageKind kind,
    VerifiedArtifact& verified, const backend::JobControl& control, const ProgressSink& progress,
    const MsiRunContext& context) {
  constexpr std::string_view kUnauthenticated =
      "Executable installers require an authenticated installer source";
  const std::optional<feed::RepositoryProduct> listed = catalog::catalog_product(product.id);
  // Three conditions share one refusal, all before the installer is started: the catalog lists the
  // product, its source is a KorvessaCatalog, and the context supplies a road for executables.
  if (!listed || !std::holds_alternative<feed::KorvessaCatalog>(listed->source) || !context.executable_road)
    return std::unexpected(std::string(kUnauthenticated));
  const ExecutableInstallerRoad& road = *context.executable_road;
  // The callback is optional; a text it returns is a reason to refuse and becomes the error as it
  // stands.
  if (road.repository_status) {
    if (std::optional<std::string> status = road.repository_status(product.id))
      return std::unexpected(*status);
  }
  if (!road.run_and_detect) return std::unexpected(std::string(kUnauthenticated));
  // Comes after the status call, which may take time, so the check sits right before the file is
  // run.
  if (auto same = verified.still_verified(); !same) return std::unexpected(same.error());
  auto detected = road.run_and_detect(product, verified.path(), control, progress);
  if (!detected) return std::unexpected(detected.error());
  // The outer result says whether the run worked, the inner one whether the product was found
  // afterwards; both are needed before `installed` may be read.
  if (!*detected) return std::unexpected("Installer finished but the product was not detected");
  const backend::DetectedInstall& installed = **detected;
  if (!installed.version) return std::unexpected("The installed product version is unavailable");
  const std::string promised = catalog::version_text(release);
  // A release without a version promises nothing that could be compared, so whatever version was
  // detected is accepted. The record below takes the detected version in either case.
  if (release.version && *installed.version != *release.version) {
    return std::unexpected(
        fmt::format("Installer produced version {}, but the authenticated installer metadata "
                    "promises {}",
                    installed.version->to_string(), promised));
  }
  return make_install_record(installed.version->to_string(), kind, installed.location, {}, clock_of(context));
}

}  // namespace

std::vector<MsiPlan> plan_msi_install(const MsiIdentity& identity) {
  // A package that demands administrator rights cannot install per user, so it gets the single
  // all-users step and no removals, whatever copies are installed.
  if (identity.admin_launch_condition) return {plan::InstallAllUsers{}};
  if (is_trimmed(identity.all_users, "1") && is_blank(identity.install_per_user))
    return {plan::InstallAllUsers{}};
  std::vector<MsiPlan> steps;
  for (const RelatedInstall& copy : identity.related) {
    // Removals go before the install, because run_msi_install runs the steps in this order. Copies
    // that are not per machine are left alone.
    if (copy.per_machine) steps.emplace_back(plan::RemoveAllUsersCopy{copy.product_code});
  }
  // Must be read before the install step is added, since an empty list stands for "nothing is
  // removed". With no properties set and no copies the plan is InstallPerUser with fallback true.
  // With one per-machine copy it is RemoveAllUsersCopy, then InstallPerUser with fallback false,
  // so the product does not return for all users. MSIINSTALLPERUSER "1" also turns the fallback
  // off.
  const bool fallback = steps.empty() && !is_trimmed(identity.install_per_user, "1");
  steps.emplace_back(plan::InstallPerUser{.fallback = fallback});
  return steps;
}

std::string debug_text(const MsiPlan& step) {
  if (const auto* per_user = std::get_if<plan::InstallPerUser>(&step))
    return fmt::format("InstallPerUser {{ fallback: {} }}", per_user->fallback);
  if (const auto* removal = std::get_if<plan::RemoveAllUsersCopy>(&step))
    return fmt::format("RemoveAllUsersCopy({})", debug_quoted(removal->product_code));
  return "InstallAllUsers";
}

std::string debug_text(std::span<const MsiPlan> steps) {
  std::string text = "[";
  for (const MsiPlan& step : steps) {
    if (text.size() > 1) text += ", ";
    text += debug_text(step);
  }
  return text + "]";
}

// Puts the plan beside the values plan_msi_install decided on, so that its choice can be retraced
// from one log line.
std::string plan_log_text(const MsiIdentity& identity, std::span<const MsiPlan> steps) {
  return fmt::format(
      "{}: Windows Installer plan {} (ALLUSERS={}, MSIINSTALLPERUSER={}, administrator launch condition {}, "
      "installed copies {})",
      identity.product_name, debug_text(steps), debug_option(identity.all_users),
      debug_option(identity.install_per_user), identity.admin_launch_condition,
      debug_related(identity.related));
}

store::Record make_install_record(std::string_view version, model::PackageKind kind, const fs::path& path,
                                  std::vector<fs::path> files, const platform::Clock& clock) {
  const std::int64_t now = clock.unix_seconds();
  // A clock set before 1970 gives a negative count, which is stored as 0.
  return store::Record{.version = std::string(version),
                       .kind = kind,
                       .path = path,
                       .installed_at = now < 0 ? 0 : now,
                       .files = std::move(files),
                       .needs_root = false};
}

std::optional<std::string> parse_display_icon(std::string_view value) {
  std::string_view rest = unicode::trim_white_space(value);
  // Looks at the last comma and cuts there only if an icon index follows. `C:\App\app.exe,-3`
  // loses ",-3", while `C:\A,B\app.exe` stays whole because "B\app.exe" is no number.
  if (const std::size_t comma = rest.rfind(','); comma != std::string_view::npos) {
    if (is_icon_index(unicode::trim_white_space(rest.substr(comma + 1))))
      rest = unicode::trim_white_space(rest.substr(0, comma));
  }
  // Comes after the index is cut, since in `"C:\App\app.exe",0` the text does not end with a quote
  // before that. The size check keeps a lone quote from counting as both ends; `""` becomes empty
  // and gives none.
  if (rest.size() > 1 && rest.starts_with('"') && rest.ends_with('"')) rest = rest.substr(1, rest.size() - 2);
  // The length is given because the set starts with a NUL, which would otherwise end the literal
  // at once.
  if (rest.empty() || rest.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
    return std::nullopt;
  return std::string(rest);
}

std::string_view package_kind_display_name(model::PackageKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindDisplayNames.size() ? kKindDisplayNames[index] : std::string_view("Unknown");
}

std::expected<void, std::string> run_msi_install(const fs::path& package, const backend::JobControl& control,
                                                 const ProgressSink& progress, VerifiedArtifact* verified,
                                                 const MsiRunContext& context) {
  // Taken before the identity is read, so another holder of the slot cannot change the installed
  // copies between the plan and its steps.
  auto slot = installer_slot().take(control, progress, backend::progress::Installing{});
  if (!slot) return std::unexpected(slot.error());
  // Windows Installer reads the package where it lies: never from a folder
  // that is a link or another user's.
  if (const std::error_code refused = platform::check_folders_above(package))
    return std::unexpected(refused.message());
  if (!context.discovery.signed_channel) {
    // No identity is read and no plan is made here. In REINSTALLMODE the "a" has files rewritten
    // whatever their version, and "m", "u" and "s" rewrite the machine and user registry entries
    // and the shortcuts.
    return run_plain_msiexec({"/i", package.string(), "/passive", "/norestart", "REINSTALLMODE=amus"},
                             context);
  }
  const auto identity = read_msi_identity(package, context.child);
  if (!identity) return std::unexpected(identity.error());
  const std::vector<MsiPlan> steps = plan_msi_install(*identity);
  log::info(kLogTarget, "{}", plan_log_text(*identity, steps));
  for (const MsiPlan& step : steps) {
    // The first failure ends the plan, and finished steps are not undone: if the install after a
    // RemoveAllUsersCopy fails, the old copy stays removed.
    if (auto done = run_plan_step(step, package, verified, control, progress, context); !done) return done;
  }
  return {};
}

std::expected<void, std::string> run_msi_uninstall(const catalog::KnownProduct& product,
                                                   const backend::JobControl& control,
                                                   const ProgressSink& progress,
                                                   const MsiRunContext& context) {
  const std::vector<UninstallEntry> entries = discover_uninstall_entries(product, context.discovery);
  if (entries.empty())
    return std::unexpected(
        fmt::format("{} isn't registered with the Windows Installer", product.display_name));
  // remove_msi_products takes the installer slot itself, so this branch has to return before the
  // slot is taken below. The entries' key names serve as the product codes.
  if (context.discovery.signed_channel) {
    std::vector<std::string> codes;
    codes.reserve(entries.size());
    for (const UninstallEntry& entry : entries) codes.push_back(entry.key_name);
    return remove_msi_products(codes, control, progress, context.child);
  }
  auto slot = installer_slot().take(control, progress, backend::progress::Removing{});
  if (!slot) return std::unexpected(slot.error());
  for (const UninstallEntry& entry : entries) {
    if (auto removed = run_plain_msiexec({"/x", entry.key_name, "/passive", "/norestart"}, context); !removed)
      return removed;
  }
  return {};
}

std::expected<store::Record, std::string> run_verified_installer(
    const catalog::KnownProduct& product, const catalog::Release& release, const catalog::Asset& asset,
    model::PackageKind kind, const fs::path& file, const backend::JobControl& control,
    const ProgressSink& progress, const MsiRunContext& context) {
  // Has to live until the install is over, because run_msi_install gets a pointer to it and checks
  // it before the planned steps.
  auto verified = open_verified_artifact(asset, file);
  if (!verified) return std::unexpected(verified.error());
  const std::string version = catalog::version_text(release);
  // The asset's name decides before the package kind does, and case does not matter: "Setup.EXE"
  // takes this road even if the kind says Msi.
  if (ascii_lowercase(asset.name).ends_with(".exe"))
    return run_executable_installer(product, release, kind, *verified, control, progress, context);
  if (kind != model::PackageKind::Msi)
    return std::unexpected(fmt::format("{} isn't supported on this system", package_kind_display_name(kind)));
  // Read before the dry run check, so that its text can name the product. The product code is
  // needed again afterwards to find the registration.
  const auto identity = read_msi_product(file, context.child);
  if (!identity) return std::unexpected(identity.error());
  const auto& [product_code, product_name] = *identity;
  if (install_dry_run_enabled(context.child.environment)) {
    return std::unexpected(
        fmt::format("Dry run: stopped before Windows Installer. Verified {} with identity {} ({}).",
                    file.string(), product_code, product_name));
  }
  if (auto installed = run_msi_install(file, control, progress, &*verified, context); !installed)
    return std::unexpected(installed.error());
  const auto executable = find_installed_executable(product, product_code, product_name, context);
  if (!executable) return std::unexpected(executable.error());
  // The version recorded here is the release's, unlike on the executable road, which records what
  // was detected.
  return make_install_record(version, model::PackageKind::Msi, *executable, {}, clock_of(context));
}

}  // namespace vakro::install
