#include "platform/font_files.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <algorithm>
#include <memory>

#include "platform/bounded_read.h"
#include "platform/last_errno.h"

namespace vakro::platform {

std::optional<FileFacts> file_facts(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileFacts{S_ISREG(status.st_mode), static_cast<std::uintmax_t>(status.st_size)};
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_font_file(const std::filesystem::path& path,
                                                                         std::size_t max_bytes) {
  // Opened as read_bounded opens: a FIFO or a device is refused, never waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(last_errno());
  std::error_code error;
  std::vector<std::uint8_t> bytes;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    error = last_errno();
  } else if (S_ISDIR(status.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(status.st_mode)) {
    error = not_ordinary_file();
  } else if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) {
    error = std::make_error_code(std::errc::file_too_large);
  } else {
    // Straight into one buffer of the size the file has: a font collection
    // is tens of megabytes, and growing copies would hold it twice.
    bytes.resize(static_cast<std::size_t>(status.st_size));
  }
  std::size_t filled = 0;
  while (!error) {
    if (filled < bytes.size()) {
      const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) error = last_errno();
      if (count <= 0) break;
      filled += static_cast<std::size_t>(count);
      continue;
    }
    // All the size it had is read: anything more, it grew meanwhile.
    std::uint8_t more[16384];
    const ssize_t count = ::read(fd, more, sizeof more);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) error = last_errno();
    if (count <= 0) break;
    if (static_cast<std::size_t>(count) > max_bytes - filled) {
      error = std::make_error_code(std::errc::file_too_large);
    } else {
      bytes.insert(bytes.end(), more, more + count);
      filled = bytes.size();
    }
  }
  ::close(fd);
  if (error) return std::unexpected(error);
  bytes.resize(filled);  // cut short while it was read: it ends where the read did
  return bytes;
}

void drop_file_pages(std::span<const std::uint8_t> bytes) {
  static const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<std::uintptr_t>(page_size);
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + bytes.size()) / page * page;
  // Unwritten pages of a file mapping are the file's: MADV_DONTNEED drops
  // them, it never loses data there.
  if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

namespace {

// Appends the files of the faces fontconfig lists for the family (and the
// style, when given), in its order, each file once.
void list_font_files(FcConfig* config, const std::string& family, const char* style,
                     std::vector<std::filesystem::path>& files) {
  const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  if (!pattern) return;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (style != nullptr) FcPatternAddString(pattern.get(), FC_STYLE, reinterpret_cast<const FcChar8*>(style));
  const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FILE, nullptr), FcObjectSetDestroy);
  if (!objects) return;
  // A list, not a match: a match always answers, with a substitute when the
  // family is missing.
  const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
      FcFontList(config, pattern.get(), objects.get()), FcFontSetDestroy);
  if (!set) return;
  std::vector<std::filesystem::path> found;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || file == nullptr) continue;
    found.emplace_back(reinterpret_cast<const char*>(file));
  }
  std::sort(found.begin(), found.end());  // the list's own order is the cache's, not stable
  for (auto& path : found) {
    if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(std::move(path));
  }
}

}  // namespace

std::vector<std::filesystem::path> system_font_files(std::string_view family) {
  std::vector<std::filesystem::path> files;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return files;
  const std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config_owner(config, FcConfigDestroy);
  const std::string name(family);
  list_font_files(config, name, "Regular", files);  // the regular face's file first
  list_font_files(config, name, nullptr, files);
  return files;
}

}  // namespace vakro::platform
