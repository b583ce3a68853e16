#pragma once
// Channel index documents for tests: a sound entry as a list of JSON members
// that a test changes one at a time, and the index around it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vakro::feed::fixture {

inline constexpr std::string_view kArtifactDigest =
    "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
inline constexpr std::string_view kManifestDigest =
    "60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752";
inline constexpr std::int64_t kCreated = 1'700'000'000;
inline constexpr std::int64_t kExpires = kCreated + 30 * 86'400;
inline constexpr std::int64_t kNow = kCreated + 3'600;

inline std::string json_string(std::string_view text) {
  return fmt::format("\"{}\"", text);
}

// A JSON object whose members are raw JSON values, kept in the order given.
class JsonObject {
 public:
  JsonObject(std::initializer_list<std::pair<std::string, std::string>> members) : members_(members) {}

  // Replaces the member's value, or appends the member.
  JsonObject& set(std::string_view key, std::string raw) {
    for (auto& [k, v] : members_) {
      if (k == key) {
        v = std::move(raw);
        return *this;
      }
    }
    members_.emplace_back(key, std::move(raw));
    return *this;
  }
  // Appends even when the key is there already.
  JsonObject& add(std::string_view key, std::string raw) {
    members_.emplace_back(key, std::move(raw));
    return *this;
  }
  JsonObject& erase(std::string_view key) {
    std::erase_if(members_, [&](const auto& member) { return member.first == key; });
    return *this;
  }
  std::string text() const {
    std::string out = "{";
    for (const auto& [key, raw] : members_)
      out += fmt::format("{}{}:{}", out.size() > 1 ? "," : "", json_string(key), raw);
    return out + "}";
  }
  // The values alone, in order: the record's array form.
  std::string array_text() const {
    std::string out = "[";
    for (const auto& [key, raw] : members_) out += fmt::format("{}{}", out.size() > 1 ? "," : "", raw);
    return out + "]";
  }

 private:
  std::vector<std::pair<std::string, std::string>> members_;
};

// A JSON array of the objects' texts.
inline std::string json_array(const std::vector<JsonObject>& objects) {
  std::vector<std::string> texts;
  for (const JsonObject& object : objects) texts.push_back(object.text());
  return fmt::format("[{}]", fmt::join(texts, ","));
}

// All 15 keys in their record order.
inline JsonObject sound_entry(std::string_view product = "photo", std::string_view platform = "windows-x64") {
  return JsonObject{
      {"product", json_string(product)},
      {"platform", json_string(platform)},
      {"version", json_string("1.2.304")},
      {"upstream_version", json_string("1.2.3")},
      {"revision", "4"},
      {"machine_version", json_string("1.2.304")},
      {"url", json_string(fmt::format("{}/{}-1.2.3.msi", platform, product))},
      {"artifact_sha256", json_string(kArtifactDigest)},
      {"size", "1048576"},
      {"min_os", json_string("Windows 10 22H2")},
      {"requirements", R"({"ram_mb":4096,"cpu_features":["avx2"]})"},
      {"published", "1699990000"},
      {"release_notes", R"({"en":"notes/1.2.3.en.md","ar":"notes/1.2.3.ar.md"})"},
      {"sha256", json_string(kManifestDigest)},
      {"manifest_url", json_string(fmt::format("{}/{}-1.2.3.json", platform, product))},
  };
}

// {"id":…,"platforms":{key: entry, …}} with the platforms in the order given.
inline std::string product_json(std::string_view id,
                                const std::vector<std::pair<std::string, std::string>>& platforms) {
  std::string members;
  for (const auto& [key, entry] : platforms)
    members += fmt::format("{}{}:{}", members.empty() ? "" : ",", json_string(key), entry);
  return fmt::format(R"({{"id":{},"platforms":{{{}}}}})", json_string(id), members);
}

inline std::string index_json(const std::vector<std::string>& products, std::int64_t created = kCreated,
                              std::int64_t expires = kExpires, std::uint32_t schema = 2) {
  return fmt::format(R"({{"schema":{},"created":{},"expires":{},"products":[{}]}})", schema, created, expires,
                     fmt::join(products, ","));
}

// One product "photo" with one entry under "windows-x64".
inline std::string index_with_entry(const JsonObject& entry) {
  return index_json({product_json("photo", {{"windows-x64", entry.text()}})});
}

}  // namespace vakro::feed::fixture
