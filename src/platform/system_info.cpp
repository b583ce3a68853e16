/*
 * Answers questions about memory, processors and mounted volumes by parsing text files of /proc
 * and sysfs below a root folder given at construction. The public methods read their file afresh
 * on each call and keep no state but that root. A file that cannot be read or parsed gives 0 or an
 * empty list, so callers must take 0 as "unknown". The helpers work on views into the text just
 * read, which has to outlive them.
 */
#include "platform/system_info.h"

#include <sys/statvfs.h>

#include <charconv>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/bounded_read.h"

namespace vakro::platform {
namespace {

// /proc and sysfs files are small; a busy machine's mount table stays far
// below this.
constexpr std::size_t kMaxSystemFileBytes = 4 * 1024 * 1024;
// No kernel supports more processors than this; a larger range is not a
// processor list.
constexpr std::size_t kMaxProcessors = 65536;

// Folds the different read failures into an empty optional; the callers do not tell a missing file
// from an unreadable one.
std::optional<std::string> read_system_file(const std::filesystem::path& path) {
  auto text = read_bounded(path, {.max_bytes = kMaxSystemFileBytes});
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string_view trim_ascii(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// The whole text must be the number: "12x", an empty text, a leading space and a value too large
// for T all give nothing. Callers trim first where padding is expected.
template <typename T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A kernel processor list such as "0-3,8,10-11".
std::optional<std::vector<std::size_t>> parse_processor_list(std::string_view text) {
  text = trim_ascii(text);
  std::vector<std::size_t> ids;
  if (text.empty()) return ids;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    const std::size_t dash = item.find('-');
    const auto first = parse_number<std::size_t>(item.substr(0, dash));
    const auto last =
        dash == std::string_view::npos ? first : parse_number<std::size_t>(item.substr(dash + 1));
    // Compares last - first with the room left, because adding 1 for the count could wrap. On an
    // empty list "0-65535" passes (65535 < 65536) and "0-65536" does not.
    if (!first || !last || *last < *first || *last - *first >= kMaxProcessors - ids.size())
      return std::nullopt;
    for (std::size_t id = *first; id <= *last; ++id) ids.push_back(id);
    if (comma == text.size()) return ids;
    start = comma + 1;
  }
}

// Has no leading slash, like the other paths here: appending an absolute path with operator/ would
// discard the root.
constexpr std::string_view kCpuFolder = "sys/devices/system/cpu";

std::optional<std::vector<std::size_t>> online_processors(const std::filesystem::path& cpus) {
  const auto text = read_system_file(cpus / "online");
  if (!text) return std::nullopt;
  return parse_processor_list(*text);
}

// The mount table writes space, tab, line feed and backslash as \ooo.
std::string decode_mount_field(std::string_view field) {
  const auto is_octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // "\040" becomes 0 * 64 + 4 * 8 + 0 = 32, a space. A first digit of at most 3 keeps the value
    // within a byte (\377 is 255); a backslash without such digits is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) && is_octal(field[i + 2]) &&
        is_octal(field[i + 3]) && field[i + 1] <= '3') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Storage volumes live on block devices; ZFS datasets and overlay roots
// (containers) lie on disks too. Optical media and read-only images are
// not places to install to.
bool is_storage_volume(std::string_view device, std::string_view type) {
  static constexpr std::string_view kNotStorage[] = {"iso9660", "udf", "squashfs"};
  static constexpr std::string_view kDiskBacked[] = {"zfs", "overlay"};
  // Checked before the device, since a disc such as /dev/sr0 with iso9660 would otherwise pass as
  // a block device. Types like tmpfs match neither test and are refused.
  for (const std::string_view t : kNotStorage) {
    if (type == t) return false;
  }
  if (device.starts_with("/dev/")) return true;
  for (const std::string_view t : kDiskBacked) {
    if (type == t) return true;
  }
  return false;
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    // Runs of spaces produce no empty fields, so the positions of the fields stay fixed.
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace

LinuxSystemInfo::LinuxSystemInfo(std::filesystem::path root) : root_(std::move(root)) {}

std::uint64_t LinuxSystemInfo::total_memory_bytes() const {
  const auto text = read_system_file(root_ / "proc/meminfo");
  if (!text) return 0;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    // The minimum covers a last line without a line feed, where end + 1 would lie past the text.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.starts_with("MemTotal:")) continue;
    std::string_view value = trim_ascii(line.substr(9));
    if (!value.ends_with(" kB")) return 0;
    const auto kib = parse_number<std::uint64_t>(trim_ascii(value.substr(0, value.size() - 3)));
    // Guards the multiplication below. "MemTotal:   16384 kB" is cut after its 9-character label
    // and gives 16384 * 1024 = 16777216 bytes.
    if (!kib || *kib > std::numeric_limits<std::uint64_t>::max() / 1024) return 0;
    return *kib * 1024;
  }
  return 0;
}

std::size_t LinuxSystemInfo::logical_processor_count() const {
  const auto ids = online_processors(root_ / kCpuFolder);
  return ids ? ids->size() : 0;
}

// Threads of one core share its list of sibling processors, so each
// distinct list is one core.
std::size_t LinuxSystemInfo::physical_core_count() const {
  const std::filesystem::path cpus = root_ / kCpuFolder;
  const auto ids = online_processors(cpus);
  if (!ids) return 0;
  std::set<std::string> cores;
  for (const std::size_t id : *ids) {
    const std::filesystem::path topology = cpus / fmt::format("cpu{}", id) / "topology";
    auto siblings = read_system_file(topology / "core_cpus_list");
    // The fallback serves older kernels, which have the list only under this name.
    if (!siblings) siblings = read_system_file(topology / "thread_siblings_list");
    // One processor without a list makes the result 0, as a partial count would look like a real
    // one.
    if (!siblings) return 0;
    // Processors 0 to 3 with the lists "0,2", "1,3", "0,2" and "1,3" leave two entries in the set:
    // two cores.
    cores.emplace(trim_ascii(*siblings));
  }
  return cores.size();
}

std::vector<Volume> LinuxSystemInfo::volumes() const {
  std::vector<Volume> volumes;
  const auto table = read_system_file(root_ / "proc/self/mounts");
  if (!table) return volumes;
  std::string_view rest = *table;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    // Split before decoding: a space inside a mount path is still written as \040 here and cannot
    // break the field apart.
    const std::vector<std::string_view> fields = split_fields(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (fields.size() < 3) continue;
    if (!is_storage_volume(decode_mount_field(fields[0]), fields[2])) continue;
    const std::string mount_path = decode_mount_field(fields[1]);
    struct statvfs stats {};
    // A mount that cannot be queried is skipped, and the others are still reported.
    if (::statvfs(mount_path.c_str(), &stats) != 0) continue;
    // The block count is in units of f_frsize and is widened before multiplying, so large volumes
    // do not overflow where the native type is 32 bits.
    volumes.push_back(Volume{mount_path, static_cast<std::uint64_t>(stats.f_bfree) * stats.f_frsize});
  }
  return volumes;
}

}  // namespace vakro::platform
