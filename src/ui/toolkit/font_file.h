#pragma once
// Fonts read from disk: a file's bytes read whole into the process's own
// memory, and a font drawn from the first of its candidate files that
// serves, which passes a file that failed over for the next candidate. The
// bytes are held from a read until given back, and read again by the next
// build that needs them: the file may be replaced, cut short or removed
// meanwhile, and what then stands there is looked at again before anything
// draws from it. Any thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ui/toolkit/font_record.h"

namespace vakro::ui {

inline constexpr std::size_t kMaxFontFileBytes = 104'857'600;

// One font file, shared by every font drawn from it.
class FontFile {
 public:
  struct Bytes {
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    std::size_t digest = 0;  // tells bytes read again from those read before
  };

  explicit FontFile(std::filesystem::path path) : path_(std::move(path)) {}
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The bytes held, else the file read whole within the cap, held from then on.
  [[nodiscard]] std::expected<Bytes, std::error_code> read();
  void give_back();
  [[nodiscard]] bool holds() const;

 private:
  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::optional<Bytes> held_;
};

class FileFont final : public FontSource {
 public:
  struct Candidate {
    std::shared_ptr<FontFile> file;
    std::string family;  // the family its search wants inside it, where it wants one
  };
  struct Face {
    std::uint32_t index = 0;
    FontTweak tweak;
  };
  // A candidate that serves, as found in the bytes with `digest`.
  struct Found {
    std::size_t candidate = 0;
    Face face;
    std::size_t digest = 0;
  };
  // The face that bytes read from a candidate give, or why they give none.
  using Judge =
      std::function<std::expected<Face, std::string>(std::span<const std::uint8_t>, const Candidate&)>;
  struct Search {
    std::string_view target;  // of its records
    Judge judge;
    // The first candidate from `from` on that serves, its bytes held, as
    // the search goes on past one that failed; it logs what it finds, or
    // that nothing is left.
    std::function<std::optional<Found>(std::span<const Candidate>, std::size_t from)> go_on;
    // What draws once no candidate serves (a bold face's regular); none:
    // nothing does.
    std::shared_ptr<FontSource> instead;
  };

  FileFont(std::vector<Candidate> candidates, Found found, Search search);

  std::optional<FontBytes> load() override;
  void give_back() override;
  bool holds_bytes() const override;
  bool available() const override;
  // The file drawn from now; none once no candidate serves.
  [[nodiscard]] std::shared_ptr<FontFile> file_in_use() const;

 private:
  const std::vector<Candidate> candidates_;
  const Search search_;
  mutable std::mutex mutex_;
  std::optional<Found> found_;
};

// The first of `candidates` from `from` on whose bytes `judge` takes, found
// quietly; the bytes of each it refused go again.
[[nodiscard]] std::optional<FileFont::Found> first_serving(std::span<const FileFont::Candidate> candidates,
                                                           std::size_t from, const FileFont::Judge& judge);

}  // namespace vakro::ui
