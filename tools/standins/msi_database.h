#pragma once
// A Windows Installer package read through libmsi, for the stand-ins.
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::standins {

using MsiRow = std::vector<std::optional<std::string>>;  // a null field is none

class MsiDatabase {
 public:
  // Read-only; the error is libmsi's message.
  [[nodiscard]] static std::expected<MsiDatabase, std::string> open(const std::filesystem::path& path);

  // The rows of an SQL query, every field as text (integers in decimal). A
  // query the package cannot answer (a missing table) gives its error.
  [[nodiscard]] std::expected<std::vector<MsiRow>, std::string> query(std::string_view sql) const;
  // Like `query`, but a missing table is no rows.
  [[nodiscard]] std::vector<MsiRow> rows(std::string_view sql) const;

  // The Property table.
  [[nodiscard]] std::map<std::string, std::string> properties() const;

  // Extracts the embedded cabinet stream `name` into `folder`, its files
  // named by their keys in the cabinet.
  [[nodiscard]] std::expected<void, std::string> extract_cabinet(std::string_view name,
                                                                 const std::filesystem::path& folder) const;

 private:
  struct Handle;
  explicit MsiDatabase(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
  std::shared_ptr<Handle> handle_;
};

}  // namespace vakro::standins
