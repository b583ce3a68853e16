#include "settings/va_settings.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

#include "base/json_decode.h"

namespace vakro::settings {
namespace {

using json::assign;

constexpr std::array<std::string_view, 6> kAutoCheckNames{"Never", "OnStart", "EveryHours",
                                                          "Off",   "Daily",   "Weekly"};
constexpr std::array<std::string_view, 7> kRepositoryStatusNames{
    "Ok", "OfflineCached", "SignatureInvalid", "Expired", "Unsupported", "Offline", "Disabled"};

Result<std::uint16_t> read_u16(TextReader& reader) {
  auto value = reader.read_unsigned(std::numeric_limits<std::uint16_t>::max(), "u16");
  if (!value) return std::unexpected(value.error());
  return static_cast<std::uint16_t>(*value);
}

// Both texts are required.
Result<Localized> deserialize_localized(TextReader& reader) {
  Localized out;
  const std::array<FieldReader, 2> fields{{
      {"en", true, [&] { return assign(out.en, reader.read_text()); }},
      {"ar", true, [&] { return assign(out.ar, reader.read_text()); }},
  }};
  if (auto read = reader.read_record("Localized", fields); !read) return std::unexpected(read.error());
  return out;
}

void write_localized(TextWriter& writer, const Localized& text) {
  writer.begin_record();
  writer.field("en");
  writer.text(text.en);
  writer.field("ar");
  writer.text(text.ar);
  writer.end_record();
}

}  // namespace

VaSettings default_va_settings() {
  return VaSettings{};
}

Result<RepositoryConfig> deserialize_repository_config(TextReader& reader) {
  RepositoryConfig out;
  const std::array<FieldReader, 10> fields{{
      {"id", false, [&] { return assign(out.id, reader.read_text()); }},
      {"name", false, [&] { return assign(out.name, deserialize_localized(reader)); }},
      {"url", false, [&] { return assign(out.url, reader.read_text()); }},
      {"public_key", false, [&] { return assign(out.public_key, reader.read_text()); }},
      {"enabled", false, [&] { return assign(out.enabled, reader.read_bool()); }},
      {"core", false, [&] { return assign(out.core, reader.read_bool()); }},
      {"product_count", false,
       [&] {
         return assign(out.product_count,
                       reader.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64"));
       }},
      {"last_refresh", false, [&] { return assign(out.last_refresh, read_optional_i64(reader)); }},
      {"status", false,
       [&] {
         return assign(out.status,
                       read_enum<RepositoryStatus>(reader, "RepositoryStatus", kRepositoryStatusNames));
       }},
      {"conflicts", false, [&] { return assign(out.conflicts, read_text_list(reader)); }},
  }};
  if (auto read = reader.read_record("RepositoryConfig", fields); !read) return std::unexpected(read.error());
  return out;
}

Result<VaSettings> deserialize_va_settings(TextReader& reader) {
  VaSettings out = default_va_settings();
  auto read_repositories = [&]() -> Result<void> {
    out.repositories.clear();
    return reader.read_list([&]() -> Result<void> {
      auto repository = deserialize_repository_config(reader);
      if (!repository) return std::unexpected(repository.error());
      out.repositories.push_back(std::move(*repository));
      return {};
    });
  };
  const std::array<FieldReader, 13> fields{{
      {"automatic_checks", false,
       [&] {
         return assign(out.automatic_checks, read_enum<AutoCheck>(reader, "AutoCheck", kAutoCheckNames));
       }},
      {"check_on_start", false, [&] { return assign(out.check_on_start, reader.read_bool()); }},
      {"check_hours", false, [&] { return assign(out.check_hours, read_u16(reader)); }},
      {"auto_update_apps", false, [&] { return assign(out.auto_update_apps, read_bool_map(reader)); }},
      {"keep_installers", false, [&] { return assign(out.keep_installers, reader.read_bool()); }},
      {"reduce_motion", false, [&] { return assign(out.reduce_motion, reader.read_bool()); }},
      {"repositories", false, read_repositories},
      {"navigation_visible", false, [&] { return assign(out.navigation_visible, reader.read_bool()); }},
      {"navigation_width", false, [&] { return assign(out.navigation_width, read_u16(reader)); }},
      {"selected_navigation", false, [&] { return assign(out.selected_navigation, reader.read_text()); }},
      {"seen_apps", false, [&] { return assign(out.seen_apps, read_text_set(reader)); }},
      {"seen_initialized", false, [&] { return assign(out.seen_initialized, reader.read_bool()); }},
      {"tray_notice_shown", false, [&] { return assign(out.tray_notice_shown, reader.read_bool()); }},
  }};
  if (auto read = reader.read_record("VaSettings", fields); !read) return std::unexpected(read.error());
  return out;
}

void write_repository_config(TextWriter& writer, const RepositoryConfig& repository) {
  writer.begin_record();
  writer.field("id");
  writer.text(repository.id);
  writer.field("name");
  write_localized(writer, repository.name);
  writer.field("url");
  writer.text(repository.url);
  writer.field("public_key");
  writer.text(repository.public_key);
  writer.field("enabled");
  writer.boolean(repository.enabled);
  writer.field("core");
  writer.boolean(repository.core);
  writer.field("product_count");
  writer.unsigned_integer(repository.product_count);
  writer.field("last_refresh");
  write_optional_i64(writer, repository.last_refresh);
  writer.field("status");
  write_enum(writer, kRepositoryStatusNames, repository.status);
  writer.field("conflicts");
  write_texts(writer, repository.conflicts);
  writer.end_record();
}

void write_va_settings(TextWriter& writer, const VaSettings& settings) {
  writer.begin_record();
  writer.field("automatic_checks");
  write_enum(writer, kAutoCheckNames, settings.automatic_checks);
  writer.field("check_on_start");
  writer.boolean(settings.check_on_start);
  writer.field("check_hours");
  writer.unsigned_integer(settings.check_hours);
  writer.field("auto_update_apps");
  writer.begin_map();
  for (const auto& [app, update] : settings.auto_update_apps) {
    writer.text(app);
    writer.boolean(update);
  }
  writer.end_map();
  writer.field("keep_installers");
  writer.boolean(settings.keep_installers);
  writer.field("reduce_motion");
  writer.boolean(settings.reduce_motion);
  writer.field("repositories");
  writer.begin_list();
  for (const RepositoryConfig& repository : settings.repositories)
    write_repository_config(writer, repository);
  writer.end_list();
  writer.field("navigation_visible");
  writer.boolean(settings.navigation_visible);
  writer.field("navigation_width");
  writer.unsigned_integer(settings.navigation_width);
  writer.field("selected_navigation");
  writer.text(settings.selected_navigation);
  writer.field("seen_apps");
  write_texts(writer, settings.seen_apps);
  writer.field("seen_initialized");
  writer.boolean(settings.seen_initialized);
  writer.field("tray_notice_shown");
  writer.boolean(settings.tray_notice_shown);
  writer.end_record();
}

}  // namespace vakro::settings
