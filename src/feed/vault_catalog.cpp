/*
 * Picks the installer of one product, the vault, for one platform out of two JSON documents: an
 * index that states its version and a catalogue that lists installers. verify_catalog checks the
 * catalogue's signature when there is one and hands over to check_vault_index, which requires a
 * valid index signature, applies the time limits and takes the listed version; parse_catalog then
 * picks the best entry not above it. An unsigned catalogue still gives a result, but its
 * installer() answers NotSigned. No value means that nothing fitting is listed, while an error
 * means that the input was refused.
 */
#include "feed/vault_catalog.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/ascii.h"
#include "base/json_decode.h"
#include "feed/channel_address.h"
#include "feed/digest.h"
#include "feed/signature.h"
#include "feed/url.h"

namespace vakro::feed {
namespace {

using json::Field;
using json::Presence;
using json::Value;

struct PlatformSpelling {
  std::string_view spelling;
  std::string_view key;
};

// Two spellings lead to each key, and the key itself is one of them, so a key can be looked up
// again and stays the same. Matching is exact, case included.
constexpr std::array<PlatformSpelling, 12> kPlatformSpellings{{
    {"windows-x64", "windows-x86_64"},
    {"windows-x86_64", "windows-x86_64"},
    {"windows-arm64", "windows-aarch64"},
    {"windows-aarch64", "windows-aarch64"},
    {"macos-x64", "macos-x86_64"},
    {"macos-x86_64", "macos-x86_64"},
    {"macos-arm64", "macos-aarch64"},
    {"macos-aarch64", "macos-aarch64"},
    {"linux-x64", "linux-x86_64"},
    {"linux-x86_64", "linux-x86_64"},
    {"linux-arm64", "linux-aarch64"},
    {"linux-aarch64", "linux-aarch64"},
}};

struct FamilyKind {
  std::string_view family;  // the beginning of the catalogue key
  std::string_view kind;
};

// Kinds are compared with their case, hence the two rows for AppImage. The family is matched by
// the beginning of the key, so one "windows-" row covers both windows-x86_64 and windows-aarch64.
constexpr std::array<FamilyKind, 7> kAllowedKinds{{
    {"windows-", "msi"},
    {"windows-", "exe"},
    {"macos-", "dmg"},
    {"macos-", "pkg"},
    {"linux-", "AppImage"},
    {"linux-", "appimage"},
    {"linux-", "tar.gz"},
}};

using VaultResult = std::expected<std::optional<VaultInstaller>, FeedError>;

Field text_field(std::string_view key, std::string& out) {
  return {key, Presence::Required, json::into(out, json::read_string)};
}

json::Result<VaultIndexed> read_indexed(const Value& value) {
  VaultIndexed out;
  const std::array<Field, 1> fields{{text_field("version", out.version)}};
  return json::read_record_into(value, {.name = "struct Indexed"}, fields, out);
}

json::Result<VaultIndexProduct> read_index_product(const Value& value) {
  VaultIndexProduct out;
  const std::array<Field, 2> fields{{
      text_field("id", out.id),
      {"platforms", Presence::Required,
       json::into(out.platforms, [](const Value& v) { return json::read_keyed_map(v, read_indexed); })},
  }};
  return json::read_record_into(value, {.name = "struct Product"}, fields, out);
}

json::Result<VaultIndex> read_index_value(const Value& value) {
  VaultIndex out;
  const std::array<Field, 4> fields{{
      {"schema", Presence::Required, json::into(out.schema, json::read_u32)},
      {"created", Presence::Required, json::into(out.created, json::read_i64)},
      {"expires", Presence::Required, json::into(out.expires, json::read_i64)},
      {"products", Presence::Required,
       [&](const Value& v) { return json::assign(out.products, json::read_list(v, read_index_product)); }},
  }};
  return json::read_record_into(value, {.name = "struct Index"}, fields, out);
}

// Only published may be left out. The values are not judged here; is_sound_installer does that
// later, and just for entries that parse_catalog could choose.
json::Result<VaultInstaller> read_installer(const Value& value) {
  VaultInstaller out;
  const std::array<Field, 8> fields{{
      text_field("product", out.product),
      text_field("platform", out.platform),
      text_field("version", out.version),
      text_field("kind", out.kind),
      text_field("url", out.url),
      {"size", Presence::Required, json::into(out.size, json::read_u64)},
      text_field("sha256", out.sha256),
      {"published", Presence::Optional,
       [&](const Value& v) { return json::assign(out.published, json::read_optional(v, json::read_i64)); }},
  }};
  return json::read_record_into(value, {.name = "struct VaultInstaller"}, fields, out);
}

json::Result<VaultCatalog> read_catalog_value(const Value& value) {
  VaultCatalog out;
  const std::array<Field, 2> fields{{
      {"schema", Presence::Required, json::into(out.schema, json::read_u32)},
      {"entries", Presence::Required,
       [&](const Value& v) { return json::assign(out.entries, json::read_list(v, read_installer)); }},
  }};
  return json::read_record_into(value, {.name = "struct Catalog"}, fields, out);
}

bool kind_allowed(std::string_view platform_key, std::string_view kind) {
  return std::ranges::any_of(kAllowedKinds, [&](const FamilyKind& allowed) {
    return platform_key.starts_with(allowed.family) && kind == allowed.kind;
  });
}

// Address, size, digest and the address's extension.
bool is_sound_installer(const VaultInstaller& entry) {
  if (!parse_secure_url(entry.url, false) || entry.size < 1 || entry.size > kMaxVaultInstallerBytes ||
      !is_sha256_hex(entry.sha256)) {
    return false;
  }
  // The address is parsed again to get at its path, whose extension must fit the kind, so an entry
  // of kind "msi" cannot lead to a file ending in ".exe".
  const auto url = parse_url(entry.url);
  return url && url_path_has_extension(*url, entry.kind);
}

std::expected<void, FeedError> check_signature(std::string_view document, std::string_view signature,
                                               std::string_view key_id, std::string_view public_key) {
  // The size is tested before the signature file is parsed, and has its own error, apart from that
  // of a signature that does not match.
  if (signature.size() > kMaxSignatureBytes) return std::unexpected(FeedError::TooLarge);
  if (!verify_release_sig(document, signature, key_id, public_key)) {
    return std::unexpected(FeedError::SignatureInvalid);
  }
  return {};
}

// The checks of the index after reading, up to the vault's listed version.
std::expected<std::optional<std::string>, FeedError> listed_vault_version(const VaultIndex& index,
                                                                          std::string_view platform,
                                                                          std::int64_t now) {
  if (index.schema != kVaultIndexSchema) return std::unexpected(FeedError::UnsupportedFormat);
  if (index.created < 0 || index.expires <= index.created)
    return std::unexpected(FeedError::InvalidReleaseData);
  // The end is exclusive: with created 100 and expires 200, a now of 199 passes this line and 200
  // is Expired.
  if (now >= index.expires) return std::unexpected(FeedError::Expired);
  if (is_future_dated(index.created, now)) return std::unexpected(FeedError::FutureDated);
  const auto is_vault = [](const VaultIndexProduct& product) { return product.id == kVaultProductId; };
  // A second vault product is an error because find_if below would silently take the first one.
  if (std::ranges::count_if(index.products, is_vault) > 1)
    return std::unexpected(FeedError::InvalidReleaseData);
  // An unknown platform is an error even when the index has no vault; a known platform without a
  // vault version is no value.
  const auto key = catalog_platform_key(platform);
  if (!key) return std::unexpected(FeedError::InvalidReleaseData);
  const auto vault = std::ranges::find_if(index.products, is_vault);
  if (vault == index.products.end()) return std::nullopt;
  // The lookup uses the catalogue key whatever spelling the caller passed, so a platform that the
  // index itself spells "windows-x64" is not found.
  const auto indexed = vault->platforms.find(std::string(*key));
  if (indexed == vault->platforms.end()) return std::nullopt;
  if (!parse_version_triple(indexed->second.version)) return std::unexpected(FeedError::InvalidReleaseData);
  return indexed->second.version;
}

}  // namespace

json::Result<VaultIndex> read_vault_index(std::string_view text) {
  return json::read_document(text, read_index_value);
}

json::Result<VaultCatalog> read_vault_catalog(std::string_view text) {
  return json::read_document(text, read_catalog_value);
}

std::expected<std::optional<VaultInstaller>, FeedError> VerifiedVaultCatalog::installer() const {
  // The entry may have been picked from an unsigned catalogue; this flag is what keeps it from
  // being handed out here.
  if (!catalog_signed_) return std::unexpected(FeedError::NotSigned);
  return installer_;
}

std::optional<VersionTriple> parse_version_triple(std::string_view text) {
  VersionTriple version{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < version.size(); ++i) {
    const std::size_t end = i + 1 < version.size() ? text.find('.', start) : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view part = text.substr(start, end - start);
    if (part.empty() || !std::ranges::all_of(part, is_ascii_digit)) return std::nullopt;
    const auto [stop, error] = std::from_chars(part.data(), part.data() + part.size(), version[i]);
    // A number too large for its field is refused here instead of wrapping. Leading zeros pass, so
    // "01.2.3" equals "1.2.3".
    if (error != std::errc{} || stop != part.data() + part.size()) return std::nullopt;
    start = end + 1;
  }
  return version;
}

std::optional<std::string_view> catalog_platform_key(std::string_view text) {
  const auto found = std::ranges::find(kPlatformSpellings, text, &PlatformSpelling::spelling);
  if (found == kPlatformSpellings.end()) return std::nullopt;
  return found->key;
}

// Lower is preferred. "pkg" falls through to 2, which still places it behind "dmg", the other kind
// allowed for macOS.
int installer_kind_rank(std::string_view kind) {
  if (kind == "msi" || kind == "dmg" || kind == "AppImage" || kind == "appimage") return 0;
  if (kind == "exe" || kind == "tar.gz") return 1;
  return 2;
}

// The version decides before the kind: an "exe" of 1.4.0 beats an "msi" of 1.3.0, and at equal
// versions "msi" (0) beats "exe" (1). A full tie is false, so parse_catalog keeps the earlier
// entry.
bool better_vault_installer(const VersionedInstaller& candidate, const VersionedInstaller& best) {
  if (candidate.version != best.version) return candidate.version > best.version;
  return installer_kind_rank(candidate.installer.kind) < installer_kind_rank(best.installer.kind);
}

std::expected<std::optional<VaultInstaller>, FeedError> parse_catalog(std::string_view catalog,
                                                                      std::string_view platform,
                                                                      std::string_view listed_version) {
  if (catalog.size() > kMaxVaultCatalogBytes) return std::unexpected(FeedError::TooLarge);
  const auto listed = parse_version_triple(listed_version);
  const auto key = catalog_platform_key(platform);
  if (!listed || !key) return std::unexpected(FeedError::InvalidReleaseData);
  auto read = read_vault_catalog(catalog);
  if (!read) return std::unexpected(FeedError::Unreadable);
  if (read->schema != kVaultCatalogSchema) return std::unexpected(FeedError::UnsupportedFormat);

  std::optional<VersionedInstaller> best;
  for (VaultInstaller& entry : read->entries) {
    // Entries for other products and platforms are skipped before their values are checked, so a
    // bad version there does no harm. From here on, a bad version in a matching entry fails the
    // whole catalogue.
    if (entry.product != kVaultProductId || entry.platform != *key) continue;
    const auto version = parse_version_triple(entry.version);
    if (!version) return std::unexpected(FeedError::InvalidReleaseData);
    // The listed version is a ceiling: with 1.4.0 listed, 1.5.0 is skipped, and 1.3.9 can win when
    // nothing newer fits. Skipped entries are not tested further, but an unsound one that gets
    // past this line fails the catalogue even if a better entry exists.
    if (*version > *listed || !kind_allowed(*key, entry.kind)) continue;
    if (!is_sound_installer(entry)) return std::unexpected(FeedError::InvalidReleaseData);
    // The download check compares lower-case digests.
    entry.sha256 = ascii_lowercase(entry.sha256);
    VersionedInstaller candidate{std::move(entry), *version};
    if (!best || better_vault_installer(candidate, *best)) best = std::move(candidate);
  }
  if (!best) return std::nullopt;
  return std::move(best->installer);
}

VaultCatalogResult check_vault_index(std::string_view index, std::optional<std::string_view> index_signature,
                                     std::string_view catalog, std::string_view platform, std::int64_t now,
                                     std::string_view key_id, std::string_view public_key) {
  if (index.size() > kMaxVaultIndexBytes) return std::unexpected(FeedError::TooLarge);
  // The unsigned-index switch of the channel does not reach the vault.
  if (!index_signature) return std::unexpected(FeedError::NotSigned);
  if (auto verified = check_signature(index, *index_signature, key_id, public_key); !verified) {
    return std::unexpected(verified.error());
  }

  // The index is parsed only after its signature has been verified, so no value from an unverified
  // index reaches the checks below.
  const auto read = read_vault_index(index);
  if (!read) return std::unexpected(FeedError::Unreadable);
  auto version = listed_vault_version(*read, platform, now);
  if (!version) return std::unexpected(version.error());
  // A vault that is not listed ends here, before the catalogue is read. A listed version without a
  // fitting catalogue entry goes further and gives a result whose installer is empty.
  if (!*version) return std::nullopt;
  auto installer = parse_catalog(catalog, platform, **version);
  if (!installer) return std::unexpected(installer.error());
  // The last argument marks the catalogue as unsigned, since this function sees no signature for
  // it; verify_catalog is where it becomes true.
  return VerifiedVaultCatalog(std::move(*installer), std::move(**version), read->created, read->expires,
                              false);
}

VaultCatalogResult verify_catalog(std::string_view index, std::optional<std::string_view> index_signature,
                                  std::string_view catalog, std::optional<std::string_view> catalog_signature,
                                  std::string_view platform, std::int64_t now, std::string_view key_id,
                                  std::string_view public_key) {
  if (catalog.size() > kMaxVaultCatalogBytes) return std::unexpected(FeedError::TooLarge);
  bool catalog_signed = false;
  // A missing signature lets the check go on with the flag false. One that is present but wrong is
  // an error and does not count as unsigned.
  if (catalog_signature) {
    if (auto verified = check_signature(catalog, *catalog_signature, key_id, public_key); !verified) {
      return std::unexpected(verified.error());
    }
    catalog_signed = true;
  }
  auto checked = check_vault_index(index, index_signature, catalog, platform, now, key_id, public_key);
  // An error, no value or an unsigned result is passed on unchanged. Otherwise the result is built
  // anew with the flag set, and it takes listed_installer() because installer() would still answer
  // NotSigned on this half.
  if (!checked || !*checked || !catalog_signed) return checked;
  const VerifiedVaultCatalog& half = **checked;
  return VerifiedVaultCatalog(half.listed_installer(), half.version(), half.created(), half.expires(), true);
}

}  // namespace vakro::feed
