/*
 * Walks from a path up through its parents, stopping at the first base folder, and refuses links
 * and folders of other users on the way. Two of the public checks return the refusal as text. The
 * checks made before a write judge only paths under a base folder; they enter the refusal in a
 * book shared by the whole process and return its number as an error code. The error category
 * turns that number back into the message and the system error, so the entry has to be in the book
 * before the code is handed out.
 */
#include "platform/real_directory.h"

#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "platform/folders.h"
#include "platform/private_files.h"

namespace vakro::platform {
namespace {

namespace fs = std::filesystem;

// NotAFolder covers both a link and another kind of file; the error code kept beside it tells them
// apart.
enum class Refusal : std::uint8_t { NotAFolder, OtherUser, Uninspectable };

struct Refused {
  fs::path folder;
  Refusal refusal = Refusal::NotAFolder;
  std::error_code error{};
};

std::string refusal_text(FolderNaming naming, const Refused& refused) {
  const bool cache = naming == FolderNaming::DownloadCache;
  switch (refused.refusal) {
    case Refusal::NotAFolder:
      if (cache) return "The download cache must be a real directory, not a link.";
      return fmt::format("The folder {} must be a real directory, not a link.", refused.folder.string());
    case Refusal::OtherUser:
      if (cache) return "The download cache belongs to another user.";
      return fmt::format("The folder {} belongs to another user.", refused.folder.string());
    case Refusal::Uninspectable:
      break;
  }
  if (cache) return fmt::format("Could not inspect the download cache ({}).", refused.error.message());
  return fmt::format("Could not inspect the folder {} ({}).", refused.folder.string(),
                     refused.error.message());
}

std::string not_created(FolderNaming naming, const fs::path& folder, const std::error_code& error) {
  if (naming == FolderNaming::DownloadCache)
    return fmt::format("Could not create the download cache ({}).", error.message());
  return fmt::format("Could not create the folder {} ({}).", folder.string(), error.message());
}

using BaseFolders = std::array<std::optional<fs::path>, 6>;

// Where the launcher's own folders begin: what lies at or above these is the
// user's or the system's, not something the launcher made.
BaseFolders base_folders() {
  // Stays empty when the program's path cannot be found out; is_base_folder then passes over the
  // entry.
  std::optional<fs::path> program_folder;
  if (auto program = executable_path()) program_folder = program->parent_path();
  return {data_home(), cache_home(), state_home(), config_home(), temporary_folder(), program_folder};
}

bool is_base_folder(const fs::path& folder, const BaseFolders& bases) {
  const fs::path normal = folder.lexically_normal();
  for (const std::optional<fs::path>& base : bases) {
    if (!base) continue;
    fs::path own = base->lexically_normal();
    // A normalised path keeps its trailing slash, and "/home/u/.cache/" does not compare equal to
    // "/home/u/.cache", so the slash is dropped first. Both callers have done the same to
    // `folder`.
    if (!own.has_filename()) own = own.parent_path();
    if (own == normal) return true;
  }
  return false;
}

// True for a base folder itself as well as for what lies below it. With the base /data,
// /data/app/logs is tried, then /data/app, then /data, which matches. The root is its own parent,
// hence the break.
bool under_base_folder(fs::path at, const BaseFolders& bases) {
  for (; !at.empty(); at = at.parent_path()) {
    if (!at.has_filename()) at = at.parent_path();
    if (is_base_folder(at, bases)) return true;
    if (at == at.parent_path()) break;
  }
  return false;
}

// `other_kinds_pass`: a component that is neither a folder nor a link (a
// file in the way) is left for the write to fail on, as it would anyway.
std::optional<Refused> first_refused(const fs::path& path, const BaseFolders& bases, bool other_kinds_pass) {
  // For /home/u/.cache/app/x with the base /home/u/.cache, x and app are judged and the walk stops
  // there, so a link at /home is not looked at. The base test comes before any file system call
  // for that reason.
  for (fs::path at = path.lexically_normal(); !at.empty(); at = at.parent_path()) {
    if (!at.has_filename()) at = at.parent_path();
    if (is_base_folder(at, bases)) break;
    std::error_code error;
    // symlink_status looks at the link itself; status would follow it and report the folder it
    // points to.
    const fs::file_status own = fs::symlink_status(at, error);
    // The type is tested before the error, since a component that does not exist can set the error
    // too and must be passed over.
    if (own.type() != fs::file_type::not_found) {
      if (error) return Refused{at, Refusal::Uninspectable, error};
      if (fs::is_symlink(own))
        return Refused{at, Refusal::NotAFolder,
                       std::make_error_code(std::errc::too_many_symbolic_link_levels)};
      if (fs::is_directory(own)) {
        const std::expected<bool, std::error_code> mine = owned_by_user_or_system(at);
        if (!mine) return Refused{at, Refusal::Uninspectable, mine.error()};
        if (!*mine)
          return Refused{at, Refusal::OtherUser, std::make_error_code(std::errc::permission_denied)};
      } else if (!other_kinds_pass) {
        return Refused{at, Refusal::NotAFolder, std::make_error_code(std::errc::not_a_directory)};
      }
    }
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> check_real_directory(const fs::path& path, FolderNaming naming) {
  if (const std::optional<Refused> refused = first_refused(path, base_folders(), false))
    return std::unexpected(refusal_text(naming, *refused));
  return {};
}

std::expected<void, std::string> ensure_real_directory(const fs::path& path, FolderNaming naming) {
  if (auto checked = check_real_directory(path, naming); !checked) return checked;
  if (const std::error_code error = create_private_folders(path))
    return std::unexpected(not_created(naming, path, error));
  // Creation takes time and may find folders made by others meanwhile, so only this second check
  // decides the result.
  return check_real_directory(path, naming);
}

namespace {

struct BookedRefusal {
  fs::path folder;
  std::string text;
  std::error_code error;
};

// Every folder refused in this run, so that an error code can carry its
// text: a handful at most, since each is a folder planted or given away.
class RefusalBook {
 public:
  // The refusal's number (from 1) and whether it is new.
  std::pair<int, bool> add(BookedRefusal refusal) {
    const std::scoped_lock lock(mutex_);
    // The same folder with the same text keeps its first number: a first refusal gives {1, true},
    // its repeat {1, false}, and another folder {2, true}.
    for (std::size_t index = 0; index < refusals_.size(); ++index) {
      if (refusals_[index].folder == refusal.folder && refusals_[index].text == refusal.text)
        return {static_cast<int>(index) + 1, false};
    }
    refusals_.push_back(std::move(refusal));
    return {static_cast<int>(refusals_.size()), true};
  }

  BookedRefusal at(int number) const {
    const std::scoped_lock lock(mutex_);
    // Returned as a copy, so the caller holds no reference into the book once the lock is
    // released. An unknown number gives an empty entry.
    if (number < 1 || static_cast<std::size_t>(number) > refusals_.size()) return {};
    return refusals_[static_cast<std::size_t>(number) - 1];
  }

 private:
  mutable std::mutex mutex_;
  // Entries are only appended, so a number already handed out in an error code keeps its meaning.
  std::deque<BookedRefusal> refusals_;
};

RefusalBook& refusal_book() {
  static RefusalBook book;
  return book;
}

class RefusedFolderCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "refused folder"; }
  std::string message(int number) const override { return refusal_book().at(number).text; }
  // Lets callers compare the code with std::errc values: a refused link was booked with
  // too_many_symbolic_link_levels and compares equal to it.
  std::error_condition default_error_condition(int number) const noexcept override {
    return refusal_book().at(number).error.default_error_condition();
  }
};

const RefusedFolderCategory& refused_folder_category() {
  // Error categories are compared by address, so there must be one instance for is_refused_folder
  // to recognise its codes.
  static const RefusedFolderCategory category;
  return category;
}

// `what` is the file to be written or the folder to be made; the refusal is
// logged the first time its folder is refused, since a cache of many files
// would otherwise say it once a file, every check.
std::error_code check_from(const fs::path& folder, const fs::path& what) {
  const BaseFolders bases = base_folders();
  // Without this test, first_refused would find no base folder to stop at and judge a path outside
  // them up to the root.
  if (folder.empty() || !under_base_folder(folder, bases)) return {};
  const std::optional<Refused> refused = first_refused(folder, bases, true);
  if (!refused) return {};
  std::string text = refusal_text(FolderNaming::ByPath, *refused);
  // `text` is copied into the book because the warning below still uses it. Numbers start at 1, as
  // an error code of 0 would mean success.
  const auto [number, fresh] = refusal_book().add({refused->folder, text, refused->error});
  if (fresh) log::warn(kFilesLogTarget, "{} was not written: {}", what.string(), text);
  return {number, refused_folder_category()};
}

}  // namespace

std::error_code check_folders_above(const fs::path& file) {
  std::error_code ignored;
  // A relative path would run out of parents before reaching a base folder, so it is made absolute
  // first.
  const fs::path absolute = fs::absolute(file, ignored);
  return check_from(absolute.parent_path(), absolute);
}

std::error_code check_folder_and_above(const fs::path& folder) {
  std::error_code ignored;
  // Here the folder itself is the first component judged, where check_folders_above starts at the
  // file's parent.
  const fs::path absolute = fs::absolute(folder, ignored).lexically_normal();
  return check_from(absolute, absolute);
}

bool is_refused_folder(const std::error_code& error) {
  return error && error.category() == refused_folder_category();
}

fs::path refused_folder(const std::error_code& error) {
  if (!is_refused_folder(error)) return {};
  return refusal_book().at(error.value()).folder;
}

}  // namespace vakro::platform
