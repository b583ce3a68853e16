#pragma once
// The password vault's own signed documents: an index that names the current
// vault version per platform, and an installer catalogue that lists the
// installer files. Both are signed with the built-in key; the index must be,
// the catalogue may come without its signature, and then nothing vouches for
// the installer it lists. Pure, callable from any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "feed/feed_error.h"
#include "feed/verified_index.h"
#include "identity/maker.h"

namespace vakro::feed {

inline constexpr std::string_view kVaultProductId = "vuzidoz";
inline constexpr std::size_t kMaxVaultIndexBytes = 1'048'576;
inline constexpr std::size_t kMaxVaultCatalogBytes = 4'194'304;
inline constexpr std::uint64_t kMaxVaultInstallerBytes = 17'179'869'184;
inline constexpr std::uint32_t kVaultIndexSchema = 2;
inline constexpr std::uint32_t kVaultCatalogSchema = 1;

// The vault index as read: every key required, an object or an array of the
// values in field order.
struct VaultIndexed {
  std::string version{};

  bool operator==(const VaultIndexed&) const = default;
};

struct VaultIndexProduct {
  std::string id{};
  std::map<std::string, VaultIndexed>
      platforms{};  // catalogue platform key -> current version; a repeated key keeps the last

  bool operator==(const VaultIndexProduct&) const = default;
};

struct VaultIndex {
  std::uint32_t schema = 0;
  std::int64_t created = 0;  // Unix seconds
  std::int64_t expires = 0;  // Unix seconds
  std::vector<VaultIndexProduct> products{};

  bool operator==(const VaultIndex&) const = default;
};

struct VaultInstaller {
  std::string product{};
  std::string platform{};  // catalogue platform key
  std::string version{};
  std::string kind{};
  std::string url{};
  std::uint64_t size = 0;
  std::string sha256{};  // lower case once chosen by parse_catalog
  std::optional<std::int64_t> published{};

  bool operator==(const VaultInstaller&) const = default;
};

struct VaultCatalog {
  std::uint32_t schema = 0;
  std::vector<VaultInstaller> entries{};

  bool operator==(const VaultCatalog&) const = default;
};

[[nodiscard]] json::Result<VaultIndex> read_vault_index(std::string_view text);
[[nodiscard]] json::Result<VaultCatalog> read_vault_catalog(std::string_view text);

// What the index says and what the catalogue lists for one platform.
class VerifiedVaultCatalog {
 public:
  VerifiedVaultCatalog(std::optional<VaultInstaller> installer, std::string version, std::int64_t created,
                       std::int64_t expires, bool catalog_signed)
      : installer_(std::move(installer)),
        version_(std::move(version)),
        created_(created),
        expires_(expires),
        catalog_signed_(catalog_signed) {}

  // The installer a download may be authorised against: NotSigned when the
  // catalogue came without its own signature, since then nothing vouches
  // for its address, size or digest; none when the catalogue lists none.
  [[nodiscard]] std::expected<std::optional<VaultInstaller>, FeedError> installer() const;
  // What the catalogue lists, signed or not: to show, never to authorise.
  [[nodiscard]] const std::optional<VaultInstaller>& listed_installer() const { return installer_; }

  // The version the signed index lists for the platform, as written.
  [[nodiscard]] const std::string& version() const { return version_; }
  [[nodiscard]] std::int64_t created() const { return created_; }
  [[nodiscard]] std::int64_t expires() const { return expires_; }
  [[nodiscard]] bool catalog_signed() const { return catalog_signed_; }
  // An index without a valid signature is refused, so always Trusted.
  [[nodiscard]] IndexTrust trust() const { return IndexTrust::Trusted; }

  bool operator==(const VerifiedVaultCatalog&) const = default;

 private:
  std::optional<VaultInstaller> installer_;
  std::string version_;
  std::int64_t created_ = 0;
  std::int64_t expires_ = 0;
  bool catalog_signed_ = false;
};

// None when the index does not list the vault for the platform (no failure).
using VaultCatalogResult = std::expected<std::optional<VerifiedVaultCatalog>, FeedError>;

// Major, minor, patch; compared in that order.
using VersionTriple = std::array<std::uint64_t, 3>;

// Three numbers of ASCII digits separated by ".", each within 64 bits;
// leading zeros allowed.
[[nodiscard]] std::optional<VersionTriple> parse_version_triple(std::string_view text);

// "windows-x64" or "windows-x86_64" -> "windows-x86_64", and so on for
// windows, macos and linux on x64 and arm64; exact spellings only.
[[nodiscard]] std::optional<std::string_view> catalog_platform_key(std::string_view text);

// 0 for "msi", "dmg", "AppImage" and "appimage", 1 for "exe" and "tar.gz",
// 2 for any other kind.
[[nodiscard]] int installer_kind_rank(std::string_view kind);

// A catalogue entry with its parsed version.
struct VersionedInstaller {
  VaultInstaller installer{};
  VersionTriple version{};
};

// A higher version wins; at equal versions the better-ranked kind; of two
// that tie completely the earlier (the best so far) stays.
[[nodiscard]] bool better_vault_installer(const VersionedInstaller& candidate,
                                          const VersionedInstaller& best);

// The best entry of the vault for the platform at a version not above
// `listed_version`, its digest in lower case; none when no entry qualifies.
// TooLarge over 4 MiB; InvalidReleaseData for a bad platform or listed
// version, or a considered entry with a bad version, address, size, digest
// or extension; Unreadable; UnsupportedFormat for a schema other than 1.
[[nodiscard]] std::expected<std::optional<VaultInstaller>, FeedError> parse_catalog(
    std::string_view catalog, std::string_view platform, std::string_view listed_version);

// The index half: the index verified with the key, read and checked, then
// the catalogue read against its listed version; `catalog_signed` false.
[[nodiscard]] VaultCatalogResult check_vault_index(std::string_view index,
                                                   std::optional<std::string_view> index_signature,
                                                   std::string_view catalog, std::string_view platform,
                                                   std::int64_t now,
                                                   std::string_view key_id = identity::kBuiltinKeyId,
                                                   std::string_view public_key = identity::kBuiltinKey);

// The catalogue's size and, when given, its signature first; then the index
// half. A missing index signature is NotSigned whatever the unsigned
// switch says.
[[nodiscard]] VaultCatalogResult verify_catalog(
    std::string_view index, std::optional<std::string_view> index_signature, std::string_view catalog,
    std::optional<std::string_view> catalog_signature, std::string_view platform, std::int64_t now,
    std::string_view key_id = identity::kBuiltinKeyId, std::string_view public_key = identity::kBuiltinKey);

}  // namespace vakro::feed
