#include "platform/file_version.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"

namespace vakro::platform {
namespace {

constexpr std::string_view kNoVersion = "0.0.0.0";
constexpr std::string_view kNoteName = "Vakro";
constexpr std::uint32_t kNoteType = 1;
// Notes are small; a section claiming more is not ours.
constexpr std::uint64_t kMaxNoteSection = 64 * 1024;

// Reaching the end of the file early is a failure too, so a header is used only when all its bytes
// were read.
bool read_at(int fd, std::uint64_t offset, void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool is_four_part(std::string_view text) {
  int parts = 0;
  std::size_t at = 0;
  while (true) {
    // The last part has no dot after it; find then gives npos, which min turns into the text's
    // end.
    const std::size_t end = std::min(text.find('.', at), text.size());
    unsigned value = 0;
    const auto [stop, error] = std::from_chars(text.data() + at, text.data() + end, value);
    // Turns away an empty part ("1..2.3"), a sign or letter, and a number over 65535. A trailing
    // dot also fails, as it leaves an empty last part.
    if (end == at || error != std::errc() || stop != text.data() + end || value > 65535) return false;
    ++parts;
    if (end == text.size()) break;
    at = end + 1;
  }
  return parts == 4;
}

std::optional<std::string> version_in_notes(std::string_view notes) {
  // Notes pad name and text to multiples of 4: "Vakro" with its NUL is 6 bytes and takes (6 + 3) &
  // ~3 = 8. Working in 64 bits keeps a huge 32-bit size from wrapping to a small one.
  const auto align = [](std::uint64_t size) { return (size + 3) & ~std::uint64_t{3}; };
  while (notes.size() >= sizeof(Elf64_Nhdr)) {
    Elf64_Nhdr header;
    // Copied out because the text need not be aligned for the header type.
    std::memcpy(&header, notes.data(), sizeof header);
    notes.remove_prefix(sizeof header);
    const std::uint64_t name_room = align(header.n_namesz);
    const std::uint64_t description_room = align(header.n_descsz);
    // The padded sizes are checked before use, so the substr and remove_prefix calls below stay
    // inside the section. The subtraction cannot wrap, since the first test has passed.
    if (name_room > notes.size() || description_room > notes.size() - name_room) return std::nullopt;
    std::string_view name = notes.substr(0, header.n_namesz);
    if (name.ends_with('\0')) name.remove_suffix(1);
    std::string_view description = notes.substr(name_room, header.n_descsz);
    while (description.ends_with('\0')) description.remove_suffix(1);
    if (name == kNoteName && header.n_type == kNoteType && is_four_part(description)) {
      return std::string(description);
    }
    notes.remove_prefix(name_room + description_room);
  }
  return std::nullopt;
}

}  // namespace

std::string read_file_version(const std::filesystem::path& path) {
  const auto file = open_read_only(path);
  if (!file) return std::string(kNoVersion);
  const int fd = file->get();
  Elf64_Ehdr elf;
  // The entry size must equal sizeof(Elf64_Shdr) because the loop below computes each header's
  // offset from it.
  if (!read_at(fd, 0, &elf, sizeof elf) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 ||
      elf.e_ident[EI_CLASS] != ELFCLASS64 || elf.e_ident[EI_DATA] != ELFDATA2LSB ||
      elf.e_shentsize != sizeof(Elf64_Shdr)) {
    return std::string(kNoVersion);
  }
  for (std::uint16_t index = 0; index < elf.e_shnum; ++index) {
    Elf64_Shdr section;
    // An unreadable header ends the search, as later ones lie further into the file; an unreadable
    // note section is only skipped.
    if (!read_at(fd, elf.e_shoff + std::uint64_t{index} * sizeof section, &section, sizeof section)) break;
    if (section.sh_type != SHT_NOTE || section.sh_size > kMaxNoteSection) continue;
    std::string notes(section.sh_size, '\0');
    if (!read_at(fd, section.sh_offset, notes.data(), notes.size())) continue;
    if (auto version = version_in_notes(notes)) return *version;
  }
  return std::string(kNoVersion);
}

}  // namespace vakro::platform
