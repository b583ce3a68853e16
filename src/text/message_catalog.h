#pragma once
// One language's string catalogue, parsed from its tab-separated text. The
// parser warns about bad lines (target brusvorn_launcher_ui::i18n::catalog)
// and skips them; it never fails. A parsed catalogue is only read.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vakro::text {

inline constexpr std::string_view kCatalogLogTarget = "brusvorn_launcher_ui::i18n::catalog";

// Lets the maps be searched with a string_view, so lookups allocate nothing.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace vakro::text

// libstdc++ stores each key's hash beside it only for hashes it deems slow;
// with the hash stored, a lookup skips the keys of other buckets instead of
// hashing them again, as the standard string hashes do.
#if defined(__GLIBCXX__)
template <>
struct std::__is_fast_hash<vakro::text::TextHash> : std::false_type {};
#endif

namespace vakro::text {

template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// "{name} updated to {version}" as pieces {"", " updated to ", ""} and names
// {"name", "version"}; pieces always number one more than names.
struct MsgTemplate {
  std::vector<std::string> pieces;
  std::vector<std::string> names;
  std::string translation;
};

struct MessageCatalog {
  std::vector<MsgTemplate> templates;  // longest literal text first
  TextMap<std::string> entries;
  TextMap<TextMap<std::string>> context_entries;
  TextMap<std::string> id_entries;
  TextMap<std::vector<std::string>> plural_entries;
  TextMap<std::string> msg_entries;
};

[[nodiscard]] MessageCatalog parse_message_catalog(std::string_view text);
// "\n", "\t" and "\\" become a line feed, a tab and a backslash; a backslash
// before anything else stays as it is.
[[nodiscard]] std::string unescape_catalog_field(std::string_view field);

}  // namespace vakro::text
