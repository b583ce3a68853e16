/*
 * Reads a Windows Installer package through libmsi and unpacks its embedded cabinets through
 * libgcab, turning GLib errors into messages. `open` creates the shared handle that the queries
 * run on. `properties` builds on `rows`, and `rows` on `query`, which hands back text;
 * `extract_cabinet` runs a query of its own because it needs a record's stream.
 */
#include "msi_database.h"

#include <libgcab.h>
#include <libmsi.h>

#include <fmt/format.h>

namespace vakro::standins {
namespace {

template <typename T>
struct Unref {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
// Holds one GObject reference and drops it at the end of the scope, so the early error returns
// below leak nothing.
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

// Takes ownership of `error`: the message is copied before the free, and a null error still gives
// a text.
std::string take_error(GError* error) {
  std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return message;
}

}  // namespace

// Copies of an MsiDatabase share this handle through the shared_ptr; the database is released with
// the last of them.
struct MsiDatabase::Handle {
  struct DatabaseUnref {
    void operator()(LibmsiDatabase* database) const { g_object_unref(database); }
  };
  std::unique_ptr<LibmsiDatabase, DatabaseUnref> database;
};

std::expected<MsiDatabase, std::string> MsiDatabase::open(const std::filesystem::path& path) {
  GError* error = nullptr;
  LibmsiDatabase* database = libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &error);
  if (database == nullptr) return std::unexpected(take_error(error));
  if (error != nullptr) g_error_free(error);
  auto handle = std::make_shared<Handle>();
  handle->database.reset(database);
  return MsiDatabase(std::move(handle));
}

std::expected<std::vector<MsiRow>, std::string> MsiDatabase::query(std::string_view sql) const {
  GError* error = nullptr;
  // libmsi wants a terminated string, which a string_view does not promise, hence the copy.
  Owned<LibmsiQuery> query(libmsi_query_new(handle_->database.get(), std::string(sql).c_str(), &error));
  if (!query) return std::unexpected(take_error(error));
  if (!libmsi_query_execute(query.get(), nullptr, &error)) return std::unexpected(take_error(error));
  std::vector<MsiRow> rows;
  while (true) {
    Owned<LibmsiRecord> record(libmsi_query_fetch(query.get(), &error));
    if (!record) break;
    MsiRow row;
    const guint fields = libmsi_record_get_field_count(record.get());
    // libmsi counts record fields from 1, so field 1 lands in `row[0]`.
    for (guint field = 1; field <= fields; ++field) {
      if (libmsi_record_is_null(record.get(), field)) {
        // A null field stays apart from an empty text, as callers test for it.
        row.emplace_back();
        continue;
      }
      // The returned text belongs to the caller, so it is copied into the row and then freed.
      gchar* text = libmsi_record_get_string(record.get(), field);
      row.emplace_back(text != nullptr ? text : "");
      g_free(text);
    }
    rows.push_back(std::move(row));
  }
  if (error != nullptr) g_error_free(error);  // the end of the rows
  libmsi_query_close(query.get(), nullptr);
  return rows;
}

std::vector<MsiRow> MsiDatabase::rows(std::string_view sql) const {
  return query(sql).value_or(std::vector<MsiRow>{});
}

std::map<std::string, std::string> MsiDatabase::properties() const {
  std::map<std::string, std::string> properties;
  for (const MsiRow& row : rows("SELECT `Property`, `Value` FROM `Property`")) {
    // A property with a null value is kept as empty text.
    if (row.size() == 2 && row[0]) properties[*row[0]] = row[1].value_or("");
  }
  return properties;
}

std::expected<void, std::string> MsiDatabase::extract_cabinet(std::string_view name,
                                                              const std::filesystem::path& folder) const {
  GError* error = nullptr;
  const std::string sql = fmt::format("SELECT `Data` FROM `_Streams` WHERE `Name` = '{}'", name);
  Owned<LibmsiQuery> query(libmsi_query_new(handle_->database.get(), sql.c_str(), &error));
  if (!query) return std::unexpected(take_error(error));
  if (!libmsi_query_execute(query.get(), nullptr, &error)) return std::unexpected(take_error(error));
  Owned<LibmsiRecord> record(libmsi_query_fetch(query.get(), &error));
  if (!record) return std::unexpected(fmt::format("no cabinet stream {}", name));
  // Field 1 is `Data`, the only column selected.
  Owned<GInputStream> stream(libmsi_record_get_stream(record.get(), 1));
  if (!stream) return std::unexpected(fmt::format("cannot read the cabinet stream {}", name));
  Owned<GCabCabinet> cabinet(gcab_cabinet_new());
  if (!gcab_cabinet_load(cabinet.get(), stream.get(), nullptr, &error))
    return std::unexpected(take_error(error));
  Owned<GFile> target(g_file_new_for_path(folder.c_str()));
  if (!gcab_cabinet_extract(cabinet.get(), target.get(), nullptr, nullptr, nullptr, nullptr, &error)) {
    return std::unexpected(take_error(error));
  }
  return {};
}

}  // namespace vakro::standins
