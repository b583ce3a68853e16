// msiexec.exe stand-in: installs and removes real Windows Installer packages
// (read through libmsi, files from their embedded cabinets through libgcab)
// as Windows Installer does for what the launcher asks of it:
//   /i <package> and /x <package or product code>; /passive, /qn, /quiet,
//   /norestart; /l*v <log>; PROPERTY=value.
// A product goes for this user (files under local application data
// "Programs", registry under HKEY_CURRENT_USER) or for all users (files
// under the Program Files folders, registry under HKEY_LOCAL_MACHINE); for
// all users only when started with administrator rights, else 1925. It
// writes the Uninstall entry and the package's Registry table, keeps the
// product, its upgrade code and its assignment for the queries, removes
// older products of its upgrade code (a major upgrade), and ends with
// Windows Installer's codes: 0, 1602, 1603, 1605, 1618, 1619, 1638, 1639,
// 1641, 1925, 3010. One run at a time on the machine: another finds it
// busy (1618). A scenario file can script faults (scenario.h).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "msi_database.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/folders.h"
#include "platform/private_files.h"
#include "platform/standin_process.h"
#include "platform/system_registry.h"
#include "platform/windows_command_line.h"
#include "platform/windows_environment.h"
#include "product_records.h"
#include "scenario.h"

namespace {
namespace fs = std::filesystem;
using namespace vakro;
using standins::MsiDatabase;
using standins::MsiRow;
using standins::ProductRecord;

// `Installer` returns these codes and `main` ends the process with them. The two reboot codes take
// the place of kSuccess when a scenario asks for a reboot.
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kUserExit = 1602;
constexpr std::uint32_t kFailure = 1603;
constexpr std::uint32_t kUnknownProduct = 1605;
constexpr std::uint32_t kBusy = 1618;
constexpr std::uint32_t kPackageOpenFailed = 1619;
constexpr std::uint32_t kOtherVersion = 1638;
constexpr std::uint32_t kBadCommandLine = 1639;
constexpr std::uint32_t kRebootInitiated = 1641;
constexpr std::uint32_t kNoPrivileges = 1925;
constexpr std::uint32_t kRebootRequired = 3010;

// Bits of the Attributes columns. The first three belong to the Upgrade table and the last to the
// Component table, so 256 means something different in each.
constexpr int kUpgradeOnlyDetect = 2;
constexpr int kUpgradeMinInclusive = 256;
constexpr int kUpgradeMaxInclusive = 512;
constexpr int kComponent64Bit = 256;

struct Options {
  char action = 0;  // 'i' or 'x'
  std::string target;
  std::map<std::string, std::string> properties;
  std::optional<fs::path> log;
  bool norestart = false;
};

// Reads the arguments after the program name; anything it does not know gives none, which `main`
// turns into 1639. For example `/i a.msi /qn ALLUSERS=1` gives action 'i', target "a.msi" and one
// property.
std::optional<Options> parse_options(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t at = 1; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument.starts_with('/') || argument.starts_with('-')) {
      const std::string option = ascii_lowercase(argument.substr(1));
      // An option that needs a value but stands last matches no branch below and so makes the
      // command line invalid.
      const bool has_value = at + 1 < arguments.size();
      if ((option == "i" || option == "package" || option == "x" || option == "uninstall") && has_value) {
        // Only one action is allowed: `/i a.msi /x b.msi` is refused.
        if (options.action != 0) return std::nullopt;
        options.action = option == "i" || option == "package" ? 'i' : 'x';
        // Stepping over the value here keeps a path such as "/tmp/a.msi" from being read as an
        // option.
        options.target = arguments[++at];
      } else if (option == "passive" || option == "qn" || option == "quiet" || option == "qb") {
      } else if (option == "norestart") {
        options.norestart = true;
      } else if (option.starts_with('l') && has_value) {
        // Any option that starts with "l" names the log, whatever mode letters follow, so `/l*v`
        // and `/log` act alike.
        options.log = arguments[++at];
      } else {
        return std::nullopt;
      }
    } else if (const std::size_t equals = argument.find('='); equals != std::string::npos && equals > 0) {
      // Splits at the first "=" only, so `A=b=c` sets A to "b=c". A name given twice keeps its
      // last value, and an argument that starts with "=" is refused.
      options.properties[argument.substr(0, equals)] = argument.substr(equals + 1);
    } else {
      return std::nullopt;
    }
  }
  if (options.action == 0) return std::nullopt;
  return options;
}

// Appends lines to the log file, if one was asked for. With no path the stream is never opened:
// the first write fails, sets the stream's error state, and later lines are skipped. Each line is
// flushed, so the text is in the file even if the process ends without running destructors.
class Log {
 public:
  explicit Log(const std::optional<fs::path>& path) {
    if (path) file_.open(*path, std::ios::binary | std::ios::app);
  }
  template <typename... Args>
  void line(fmt::format_string<Args...> format, Args&&... args) {
    if (file_) file_ << fmt::format(format, std::forward<Args>(args)...) << "\r\n" << std::flush;
  }

 private:
  std::ofstream file_;
};

// Versions as Windows Installer compares them: the first three fields.
std::vector<long> version_fields(std::string_view text) {
  std::vector<long> fields;
  long value = 0;
  bool any = false;
  for (const char c : text) {
    if (is_ascii_digit(c)) {
      value = value * 10 + (c - '0');
      any = true;
    } else if (c == '.') {
      fields.push_back(value);
      value = 0;
    } else {
      break;
    }
  }
  if (any) fields.push_back(value);
  fields.resize(3, 0);
  return fields;
}

int compare_versions(std::string_view a, std::string_view b) {
  const auto x = version_fields(a);
  const auto y = version_fields(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Launch conditions: properties, NOT, AND, OR, parentheses, and = or <>
// against a quoted text, a number or a property. A condition it cannot read
// holds, as a launch condition should not block on a reader's limits.
class Condition {
 public:
  // Keeps a view of the text and a reference to the properties, so both must outlive the object.
  // `at_` is the reading position that the parsing methods share and move forward.
  Condition(std::string_view text, const std::map<std::string, std::string>& properties)
      : text_(text), properties_(properties) {}

  bool holds() {
    const std::optional<bool> value = expression();
    skip_blanks();
    // Text left over also counts as unreadable. In `VersionNT >= 603` the reader takes VersionNT,
    // stops at ">=", and the condition holds whatever the value is.
    return !value || at_ < text_.size() || *value;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // Moves past `word` only if it stands there as a whole word, in any case of letters. Otherwise
  // nothing but blanks is skipped, and the caller can try another reading.
  bool keyword(std::string_view word) {
    skip_blanks();
    if (text_.size() - at_ < word.size() ||
        !equals_ignoring_ascii_case(text_.substr(at_, word.size()), word)) {
      return false;
    }
    // The next character decides whether the word ends here: without this check a property named
    // NOTEPAD would be read as NOT followed by EPAD.
    const std::size_t end = at_ + word.size();
    if (end < text_.size() &&
        (is_ascii_alpha(text_[end]) || is_ascii_digit(text_[end]) || text_[end] == '_')) {
      return false;
    }
    at_ = end;
    return true;
  }
  // Gives the text of a quoted literal, a number or a property's value; none means that no operand
  // starts here or a quote is not closed.
  std::optional<std::string> operand() {
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == '"') {
      const std::size_t close = text_.find('"', at_ + 1);
      if (close == std::string_view::npos) return std::nullopt;
      std::string value(text_.substr(at_ + 1, close - at_ - 1));
      at_ = close + 1;
      return value;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && (is_ascii_alpha(text_[at_]) || is_ascii_digit(text_[at_]) ||
                                  text_[at_] == '_' || text_[at_] == '.')) {
      ++at_;
    }
    if (start == at_) return std::nullopt;
    const std::string_view word = text_.substr(start, at_ - start);
    if (is_ascii_digit(word.front())) return std::string(word);
    const auto found = properties_.find(std::string(word));
    // A property that is not set reads as empty text, so its bare name is false and `Name = ""` is
    // true.
    return found == properties_.end() ? std::string() : found->second;
  }
  // NOT takes in just the next factor, comparison included: `NOT A = "1" AND B` reads as (NOT (A =
  // "1")) AND B.
  std::optional<bool> factor() {
    if (keyword("NOT")) {
      const auto value = factor();
      return value ? std::optional<bool>(!*value) : std::nullopt;
    }
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == '(') {
      ++at_;
      const auto value = expression();
      skip_blanks();
      if (at_ >= text_.size() || text_[at_] != ')') return std::nullopt;
      ++at_;
      return value;
    }
    const auto left = operand();
    if (!left) return std::nullopt;
    skip_blanks();
    if (text_.substr(at_).starts_with("<>") || text_.substr(at_).starts_with("=")) {
      const bool equal = text_[at_] == '=';
      at_ += equal ? 1 : 2;
      const auto right = operand();
      if (!right) return std::nullopt;
      // Operands compare as text, with case, so "1" and "1.0" differ. For "<>" `equal` is false,
      // which turns the result round.
      return (*left == *right) == equal;
    }
    return !left->empty() && *left != "0";
  }
  std::optional<bool> conjunction() {
    auto value = factor();
    while (value && keyword("AND")) {
      // The right side is read even when the left is already false, because reading it is what
      // moves `at_` past it.
      const auto next = factor();
      if (!next) return std::nullopt;
      value = *value && *next;
    }
    return value;
  }
  // The loosest level of the grammar: it calls `conjunction`, which calls `factor`, so `A OR B AND
  // C` reads as A OR (B AND C). A none from any level travels up to `holds`.
  std::optional<bool> expression() {
    auto value = conjunction();
    while (value && keyword("OR")) {
      const auto next = conjunction();
      if (!next) return std::nullopt;
      value = *value || *next;
    }
    return value;
  }

  std::string_view text_;
  const std::map<std::string, std::string>& properties_;
  std::size_t at_ = 0;
};

// Table names have the form "short|long", and DefaultDir may add ":source". "PROGRA~1|Program
// Files:src" gives "Program Files". The colon is cut first, since a bar in the source part would
// otherwise be taken: "App:SRC|Source" must give "App".
std::string long_name(std::string_view name) {
  if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) name = name.substr(0, colon);
  if (const std::size_t bar = name.find('|'); bar != std::string_view::npos) name = name.substr(bar + 1);
  return std::string(name);
}

// Carries out one install or uninstall; the tables and folders it reads stay in its fields, so an
// object serves a single run. The registry and the log are held by reference and must outlive it.
class Installer {
 public:
  Installer(platform::Registry& registry, platform::EnvironmentLookup windows, bool elevated, Log& log)
      : registry_(registry), windows_(std::move(windows)), elevated_(elevated), log_(log) {}

  // The order matters: properties, then assignment and rights, then the Upgrade search, then
  // launch conditions, then the check for the same product. A refusal at any of these steps comes
  // before the first removal and leaves installed products as they were.
  std::uint32_t install(const Options& options) {
    auto database = MsiDatabase::open(options.target);
    if (!database) {
      log_.line("Cannot open the package {}: {}", options.target, database.error());
      return kPackageOpenFailed;
    }
    properties_ = database->properties();
    // Values from the command line replace the package's own, and must do so before anything below
    // reads a property.
    for (const auto& [name, value] : options.properties) properties_[name] = value;
    const std::string product_code = property("ProductCode");
    if (product_code.empty()) {
      log_.line("The package has no ProductCode");
      return kFailure;
    }
    const std::string all_users = property("ALLUSERS");
    // ALLUSERS=1 is for all users. ALLUSERS=2 is too, unless MSIINSTALLPERUSER=1. Any other value,
    // or none, is for this user.
    per_machine_ = all_users == "1" || (all_users == "2" && property("MSIINSTALLPERUSER") != "1");
    log_.line("Installing {} {} for {}", property("ProductName"), property("ProductVersion"),
              per_machine_ ? "all users" : "this user");
    if (per_machine_ && !elevated_) {
      log_.line("Installing for all users needs administrator rights");
      return kNoPrivileges;
    }
    if (elevated_) {
      // Set ahead of the launch conditions, which can test them.
      properties_["Privileged"] = "1";
      properties_["AdminUser"] = "1";
    }

    std::vector<ProductRecord> removals;
    // Runs before the launch conditions, because these can test the properties that the search
    // sets.
    for (const MsiRow& row : database->rows("SELECT `UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, "
                                            "`ActionProperty` FROM `Upgrade`")) {
      if (row.size() != 5 || !row[0] || !row[4]) continue;
      const int attributes = std::stoi(row[3].value_or("0"));
      std::vector<std::string> found;
      for (const ProductRecord& record : standins::installed_products(registry_)) {
        // Only products with the same assignment count: an install for this user does not replace
        // one made for all users.
        if (record.per_machine != per_machine_ || !equals_ignoring_ascii_case(record.upgrade_code, *row[0]))
          continue;
        if (row[1]) {
          const int order = compare_versions(record.version, *row[1]);
          if (order < 0 || (order == 0 && (attributes & kUpgradeMinInclusive) == 0)) continue;
        }
        // A null bound is open, and a version equal to a bound counts only with its inclusive bit.
        // With VersionMax 2.0.0 and no 512 bit, an installed 1.9.9 matches and 2.0.0 does not.
        if (row[2]) {
          const int order = compare_versions(record.version, *row[2]);
          if (order > 0 || (order == 0 && (attributes & kUpgradeMaxInclusive) == 0)) continue;
        }
        found.push_back(record.product_code);
        // A detect-only row still reports the product in its property but leaves it installed.
        if ((attributes & kUpgradeOnlyDetect) == 0) removals.push_back(record);
      }
      if (!found.empty()) {
        std::string joined;
        for (const std::string& code : found) joined += (joined.empty() ? "" : ";") + code;
        // Several product codes are joined with ";". With no match the property is not touched, so
        // a condition can test its bare name.
        properties_[*row[4]] = joined;
      }
    }
    for (const MsiRow& row : database->rows("SELECT `Condition`, `Description` FROM `LaunchCondition`")) {
      if (row.size() == 2 && row[0] && !Condition(*row[0], properties_).holds()) {
        log_.line("Launch condition not met: {} ({})", *row[0], row[1].value_or(""));
        return kFailure;
      }
    }
    if (const auto installed = standins::find_product(registry_, product_code)) {
      if (installed->per_machine != per_machine_ ||
          compare_versions(installed->version, property("ProductVersion"))) {
        log_.line("Another version of this product is already installed");
        return kOtherVersion;
      }
      removals.push_back(*installed);  // a reinstall replaces it
    }
    // Must come before `place`: `remove` deletes by recorded path and key, so afterwards it would
    // take away files the new product had just put in the same places.
    for (const ProductRecord& older : removals) {
      log_.line("Removing {} {}", older.product_code, older.version);
      remove(older);
    }
    return place(*database, product_code);
  }

  // Takes a product code, known by its "{", or a package, which is opened only to read its code.
  // The assignment comes from the stored record, so `per_machine_` plays no part here.
  std::uint32_t uninstall(const Options& options) {
    std::string product_code = options.target;
    if (!product_code.starts_with('{')) {
      auto database = MsiDatabase::open(options.target);
      if (!database) return kPackageOpenFailed;
      product_code = database->properties()["ProductCode"];
    }
    const auto record = standins::find_product(registry_, product_code);
    if (!record) {
      log_.line("{} is not installed", product_code);
      return kUnknownProduct;
    }
    if (record->per_machine && !elevated_) {
      log_.line("Removing a product installed for all users needs administrator rights");
      return kNoPrivileges;
    }
    log_.line("Removing {} {}", record->product_code, record->version);
    remove(*record);
    return kSuccess;
  }

 private:
  std::string property(const std::string& name) const {
    const auto found = properties_.find(name);
    return found == properties_.end() ? std::string() : found->second;
  }

  // Gives none for an id that is not a standard folder, which sends `resolve` on to the Directory
  // table.
  std::optional<fs::path> standard_folder(std::string_view id) const {
    const auto environment = [&](std::string_view name) { return fs::path(windows_(name).value_or("")); };
    if (id == "TARGETDIR") return environment("SystemRoot").parent_path();
    if (id == "LocalAppDataFolder") return platform::data_home();
    if (id == "ProgramFiles64Folder" || id == "ProgramFilesFolder") {
      // For this user both Program Files ids lead to the same "Programs" folder; only an install
      // for all users keeps 64-bit and 32-bit apart.
      if (!per_machine_) {
        const auto local = platform::data_home();
        return local ? std::optional<fs::path>(*local / "Programs") : std::nullopt;
      }
      return environment(id == "ProgramFiles64Folder" ? "ProgramW6432" : "ProgramFiles(x86)");
    }
    return std::nullopt;
  }

  // Tries the cache, a property of the same name, a standard folder, then the Directory table, so
  // INSTALLDIR=/opt/app on the command line beats the package's own folder. A row with parent
  // ProgramFilesFolder and DefaultDir "APP|My App" gives "Programs/My App" under local application
  // data for this user.
  std::optional<fs::path> resolve(const std::string& id, int depth = 0) {
    if (const auto known = folders_.find(id); known != folders_.end()) return known->second;
    // Parents that form a loop in the Directory table would otherwise recurse without end.
    if (depth > 64) return std::nullopt;
    std::optional<fs::path> folder;
    if (const auto set = properties_.find(id); set != properties_.end() && !set->second.empty()) {
      folder = fs::path(set->second);
    } else if (auto standard = standard_folder(id)) {
      folder = std::move(standard);
    } else if (const auto row = directories_.find(id);
               row != directories_.end() && !row->second.first.empty()) {
      const auto parent = resolve(row->second.first, depth + 1);
      if (!parent) return std::nullopt;
      const std::string name = long_name(row->second.second);
      // A name of "." means the parent folder itself.
      folder = name == "." ? *parent : *parent / name;
    }
    if (folder) folders_[id] = *folder;
    return folder;
  }

  // Replaces each `[...]` in one pass; text put in is not expanded again. `[INSTALLDIR]app.exe`
  // gives the folder, "/" and "app.exe", an unknown name gives nothing, and a "[" without a "]" is
  // copied as it stands.
  std::string format(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t open = text.find('[', at);
      const std::size_t close = open == std::string_view::npos ? open : text.find(']', open);
      if (close == std::string_view::npos) {
        out += text.substr(at);
        break;
      }
      out += text.substr(at, open - at);
      const std::string name(text.substr(open + 1, close - open - 1));
      if (name == "~") {
        // The null character separates the strings of a multi-string value; `registry_value`
        // splits on it.
        out += '\0';
      } else if (name.starts_with('\\') && name.size() == 2) {
        out += name[1];
      } else if (name.starts_with('#') || name.starts_with('!')) {
        // `[#key]` stands for the path of an installed file, so the text must be formatted after
        // the files are placed.
        if (const auto file = file_paths_.find(name.substr(1)); file != file_paths_.end())
          out += file->second;
      } else if (const auto folder = folders_.find(name); folder != folders_.end()) {
        out += folder->second.string() + "/";
      } else {
        out += property(name);
      }
      at = close + 1;
    }
    return out;
  }

  // Puts the product in place: folders and components, cabinets, files, registry values, the
  // Uninstall entry and last the record. `record` gathers what is written along the way, both for
  // undoing a failed install and for a later uninstall.
  std::uint32_t place(const MsiDatabase& database, const std::string& product_code) {
    for (const MsiRow& row :
         database.rows("SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`")) {
      if (row.size() == 3 && row[0]) directories_[*row[0]] = {row[1].value_or(""), row[2].value_or(".")};
    }
    // `format` looks only in `folders_`, so each directory is resolved now, including those that
    // hold no file.
    for (const auto& [id, row] : directories_) (void)resolve(id);
    std::map<std::string, std::pair<std::string, int>> components;  // directory, attributes
    for (const MsiRow& row :
         database.rows("SELECT `Component`, `Directory_`, `Attributes` FROM `Component`")) {
      if (row.size() == 3 && row[0])
        components[*row[0]] = {row[1].value_or(""), std::stoi(row[2].value_or("0"))};
    }

    ProductRecord record{.product_code = product_code,
                         .per_machine = per_machine_,
                         .name = property("ProductName"),
                         .version = property("ProductVersion"),
                         .manufacturer = property("Manufacturer"),
                         .upgrade_code = property("UpgradeCode")};
    auto unpacked = platform::create_unique_private_folder(platform::temporary_folder(), "msiexec-");
    if (!unpacked) return kFailure;
    // Each return between here and the end of the file loop has to call this, or the unpacked
    // files stay behind. Its own errors do not fail the install.
    const auto cleanup = [&] {
      std::error_code ignored;
      fs::remove_all(*unpacked, ignored);
    };
    for (const MsiRow& row : database.rows("SELECT `Cabinet` FROM `Media`")) {
      // A leading "#" marks a cabinet stored inside the package: "#cab1.cab" is the stream
      // "cab1.cab".
      if (row.size() == 1 && row[0] && row[0]->starts_with('#')) {
        if (auto extracted = database.extract_cabinet(row[0]->substr(1), *unpacked); !extracted) {
          log_.line("Cannot read the cabinet {}: {}", *row[0], extracted.error());
          cleanup();
          return kFailure;
        }
      }
    }
    std::set<fs::path> created;
    for (const MsiRow& row : database.rows("SELECT `File`, `Component_`, `FileName` FROM `File`")) {
      if (row.size() != 3 || !row[0] || !row[1] || !row[2]) continue;
      const auto component = components.find(*row[1]);
      const auto folder = component == components.end() ? std::nullopt : resolve(component->second.first);
      if (!folder) {
        log_.line("No folder for the file {}", *row[0]);
        cleanup();
        return kFailure;
      }
      // Must run before the folders are created, when it can still tell which are new. If "/a"
      // exists and the folder is "/a/b/c", this collects "/a/b" and "/a/b/c", parents first.
      // Folders that were there already are not recorded and so not removed later.
      std::vector<fs::path> missing;
      for (fs::path at = *folder; !at.empty() && !fs::exists(at); at = at.parent_path()) {
        missing.insert(missing.begin(), at);
        // The root is its own parent, so the walk has to stop there.
        if (at == at.parent_path()) break;
      }
      std::error_code error;
      fs::create_directories(*folder, error);
      for (const fs::path& made : missing) {
        if (created.insert(made).second) record.folders.push_back(made.string());
      }
      const fs::path target = *folder / long_name(*row[2]);
      // The cabinet names files by their File key, the target by the long name: key F1 with
      // "APP.EXE|MyApp.exe" is copied from "F1" to "MyApp.exe". The call sets `error` anew, so a
      // folder that could not be created shows up here as a failed copy.
      fs::copy_file(*unpacked / *row[0], target, fs::copy_options::overwrite_existing, error);
      if (error) {
        log_.line("Cannot install {}: {}", target.string(), error.message());
        cleanup();
        // Undoes the files and folders recorded so far.
        remove(record);
        return kFailure;
      }
      const bool program = target.extension() == ".exe" || target.extension() == ".dll";
      // The copy brings along the unpacked file's permissions, so they are set afresh here.
      fs::permissions(target, program ? fs::perms(0755) : fs::perms(0644), error);
      record.files.push_back(target.string());
      file_paths_[*row[0]] = target.string();
      log_.line("Installed {}", target.string());
    }
    cleanup();

    for (const MsiRow& row :
         database.rows("SELECT `Root`, `Key`, `Name`, `Value`, `Component_` FROM `Registry`")) {
      if (row.size() != 5 || !row[0] || !row[1]) continue;
      const int root = std::stoi(*row[0]);
      const auto component = components.find(row[4].value_or(""));
      // Picks the 64-bit or 32-bit view of the registry for an all-users entry; a row without a
      // known component goes to the 32-bit one.
      const bool wide = component != components.end() && (component->second.second & kComponent64Bit) != 0;
      std::string key = format(*row[1]);
      platform::RegistryRoot place = platform::kCurrentUser;
      // Root 2 is the machine, and -1 and 0 follow the assignment; root 1 stays with the current
      // user. Root 0 also gets the classes prefix, so key ".foo" for this user lands in
      // "Software\Classes\.foo" under HKEY_CURRENT_USER.
      if (root == 2 || ((root == -1 || root == 0) && per_machine_))
        place = wide ? platform::kLocalMachine64 : platform::kLocalMachine32;
      if (root == 0) key = "Software\\Classes\\" + key;
      if (root == 3 || root < -1 || root > 3) continue;
      const std::string name = row[2].value_or("");
      if (name == "-") continue;
      // Has to be asked before the write, which creates the key. When two rows fill one new key,
      // only the first is marked as its creator.
      const bool created_key = !registry_.key_exists(place, key);
      if (name == "+" || name == "*" || !row[3]) {
        (void)registry_.create_key(place, key);
        // A row that only creates a key is recorded with an empty name, so `remove` looks for no
        // value to delete.
        record.values.push_back({.root = place, .key = key, .name = "", .created_key = created_key});
        continue;
      }
      (void)registry_.set_value(place, key, name, registry_value(format(*row[3])));
      record.values.push_back({.root = place, .key = key, .name = name, .created_key = created_key});
    }

    const platform::RegistryRoot root = standins::product_root(per_machine_);
    const std::string uninstall = fmt::format("{}\\{}", standins::kUninstallKey, product_code);
    using platform::RegistryValue;
    (void)registry_.set_value(root, uninstall, "DisplayName", RegistryValue::sz(record.name));
    (void)registry_.set_value(root, uninstall, "DisplayVersion", RegistryValue::sz(record.version));
    (void)registry_.set_value(root, uninstall, "Publisher", RegistryValue::sz(record.manufacturer));
    // The property may itself hold a reference such as `[INSTALLDIR]`, hence the `format`.
    if (const std::string location = property("ARPINSTALLLOCATION"); !location.empty()) {
      (void)registry_.set_value(root, uninstall, "InstallLocation", RegistryValue::sz(format(location)));
    }
    (void)registry_.set_value(root, uninstall, "UninstallString",
                              RegistryValue::expand_sz(fmt::format("MsiExec.exe /X{}", product_code)));
    (void)registry_.set_value(root, uninstall, "WindowsInstaller", RegistryValue::dword(1));
    // Without the record a later run could not find the product to remove it, so a failed save
    // undoes the install.
    if (!standins::save_product(registry_, record)) {
      remove(record);
      return kFailure;
    }
    log_.line("Installed {} {}", record.name, record.version);
    return kSuccess;
  }

  // The prefix picks the type: "#x0aff" gives the bytes 0a ff, "#%" an expandable string, "##5"
  // the text "#5" and "#5" the number 5. The plain "#" has to be tested after the longer prefixes,
  // which it would otherwise swallow.
  static platform::RegistryValue registry_value(const std::string& text) {
    if (text.starts_with("#x") || text.starts_with("#X")) {
      std::vector<std::uint8_t> bytes;
      // Takes two digits for each byte; a single digit left at the end is dropped, so "#xabc"
      // gives just ab.
      for (std::size_t at = 2; at + 1 < text.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
      }
      return platform::RegistryValue::binary(bytes);
    }
    if (text.starts_with("#%")) return platform::RegistryValue::expand_sz(text.substr(2));
    if (text.starts_with("##")) return platform::RegistryValue::sz(text.substr(1));
    // A negative number wraps to 32 bits: "#-1" becomes 4294967295.
    if (text.starts_with('#'))
      return platform::RegistryValue::dword(static_cast<std::uint32_t>(std::stol(text.substr(1))));
    if (text.find('\0') != std::string::npos) {
      std::vector<std::string> parts;
      std::string part;
      for (const char c : text) {
        if (c == '\0') {
          // Empty parts are dropped, so "[~]a[~]b[~]", once formatted, gives "a" and "b".
          if (!part.empty()) parts.push_back(std::move(part));
          part.clear();
        } else {
          part += c;
        }
      }
      if (!part.empty()) parts.push_back(std::move(part));
      return platform::RegistryValue::multi_sz(parts);
    }
    return platform::RegistryValue::sz(text);
  }

  // Serves uninstall, upgrade, reinstall and the undoing of a failed install, and works only from
  // the record. Errors are passed over, so a file that is already gone does not stop the rest.
  void remove(const ProductRecord& record) {
    std::error_code ignored;
    for (const std::string& file : record.files) fs::remove(file, ignored);
    // Folders were recorded parents first; going backwards empties a child before its parent is
    // tried.
    for (auto folder = record.folders.rbegin(); folder != record.folders.rend(); ++folder) {
      fs::remove(*folder, ignored);  // only when empty
    }
    for (const standins::WrittenValue& value : record.values) {
      if (!value.name.empty()) (void)registry_.delete_value(value.root, value.key, value.name);
      // A key that existed before the product was installed is left in place.
      if (value.created_key) (void)registry_.delete_key(value.root, value.key);
    }
    (void)registry_.delete_key(standins::product_root(record.per_machine),
                               fmt::format("{}\\{}", standins::kUninstallKey, record.product_code));
    (void)standins::delete_product(registry_, record);
  }

  platform::Registry& registry_;
  platform::EnvironmentLookup windows_;
  bool elevated_;
  Log& log_;
  // Set by `install` before any folder is resolved, since `standard_folder` depends on it.
  bool per_machine_ = false;
  std::map<std::string, std::string> properties_;
  std::map<std::string, std::pair<std::string, std::string>> directories_;  // parent, DefaultDir
  // Folders already resolved, by Directory id; `resolve` fills it and `format` reads it.
  std::map<std::string, fs::path> folders_;
  // Installed path by File key, filled as `place` copies the files.
  std::map<std::string, std::string> file_paths_;
};

}  // namespace

int main(int argc, char** argv) {
  const platform::EnvironmentLookup environment = platform::process_environment();
  // The code below relies on this call not returning: `options` and `scenario` are used right
  // after their failure branches.
  const auto finish = [&](std::uint32_t code) { platform::standin_exit(code, environment); };
  const std::vector<std::string> arguments =
      platform::split_windows_command_line(platform::standin_command_line(argc, argv, environment));
  const std::optional<Options> options = parse_options(arguments);
  if (!options) {
    std::fputs("msiexec: invalid command line\n", stderr);
    finish(kBadCommandLine);
  }
  Log log(options->log);
  const auto scenario = standins::load_scenario(environment);
  if (!scenario) {
    std::fprintf(stderr, "msiexec: %s\n", scenario.error().c_str());
    finish(kFailure);
  }
  const bool elevated = platform::standin_elevated(environment);
  const auto rules = standins::rules_for(
      *scenario, "msiexec",
      {options->action == 'i' ? "install" : "uninstall", elevated ? "elevated" : "unelevated"});

  const std::optional<fs::path> machine = platform::registry_folder();
  // The call returns an error, so true means the folder could not be made. It must exist before
  // the lock file can be created in it.
  if (!machine || platform::create_private_folders(*machine)) {
    log.line("No registry folder");
    finish(kFailure);
  }
  // Held until the process ends, scripted delays included, so a second run started meanwhile gets
  // 1618.
  auto running = platform::FileLock::try_acquire(*machine / "msiexec.lock");
  if (!running) {
    log.line("Another installation is in progress");
    finish(kBusy);
  }
  bool reboot = false;
  // Delays and the reboot flag are gathered in a pass of their own, so a delay takes effect even
  // when a rule that ends the run is listed before it.
  for (const standins::ScenarioRule& rule : rules) {
    if (rule.action == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(*rule.number));
    if (rule.action == "reboot") reboot = true;
  }
  // The first ending rule in the list wins, and the run stops before any product is touched.
  for (const standins::ScenarioRule& rule : rules) {
    if (rule.action == "busy") finish(kBusy);
    if (rule.action == "cancel") finish(kUserExit);
    if (rule.action == "failure") finish(kFailure);
    if (rule.action == "refused") finish(kNoPrivileges);
    if (rule.action == "exit") finish(static_cast<std::uint32_t>(*rule.number));
  }
  Installer installer(platform::machine_registry(), platform::windows_environment(environment), elevated,
                      log);
  const std::uint32_t code =
      options->action == 'i' ? installer.install(*options) : installer.uninstall(*options);
  // Only a successful run turns into a reboot code: 3010 with /norestart, 1641 without. Other
  // codes pass through unchanged.
  if (code == kSuccess && reboot) finish(options->norestart ? kRebootRequired : kRebootInitiated);
  finish(code);
}
