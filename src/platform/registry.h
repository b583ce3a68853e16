#pragma once
// The registry: Windows' tree of keys with typed values. Linux has none, so
// the platform layer keeps a stand-in of its own (file_registry.h); code
// above the layer reads and writes it only through this interface, which
// tests replace.
//
// Keys are named by paths of components separated by "\" ("SOFTWARE\Vakro");
// the empty path is the root key itself. Key and value names compare without
// case as on Windows (each character's simple upper-case mapping) and keep
// the case they were created with. Values keep Windows' own bytes: texts are
// UTF-16LE with their closing NULs, so a value stored as REG_SZ and one
// stored as REG_DWORD stay different things.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::platform {

enum class RootKey : std::uint8_t { CurrentUser, LocalMachine };

// HKEY_CURRENT_USER has one tree for both views; HKEY_LOCAL_MACHINE has one
// tree per view. This program is 64-bit, so Key64 is its default view.
enum class RegistryView : std::uint8_t { Key64, Key32 };

struct RegistryRoot {
  RootKey key = RootKey::LocalMachine;
  RegistryView view = RegistryView::Key64;
};

inline constexpr RegistryRoot kCurrentUser{RootKey::CurrentUser, RegistryView::Key64};
inline constexpr RegistryRoot kLocalMachine64{RootKey::LocalMachine, RegistryView::Key64};
inline constexpr RegistryRoot kLocalMachine32{RootKey::LocalMachine, RegistryView::Key32};

// Windows' value types by their numbers; any other number is kept as given.
enum class ValueType : std::uint32_t {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  Link = 6,
  MultiSz = 7,
  Qword = 11,
};

struct RegistryValue {
  ValueType type = ValueType::None;
  std::vector<std::uint8_t> data;

  bool operator==(const RegistryValue&) const = default;

  // Texts as Windows stores them: UTF-16LE and a closing NUL; a multi-text
  // has a NUL after each text and one more at the end.
  static RegistryValue sz(std::string_view text);
  static RegistryValue expand_sz(std::string_view text);
  static RegistryValue multi_sz(std::span<const std::string> texts);
  static RegistryValue dword(std::uint32_t number);  // little-endian
  static RegistryValue dword_big_endian(std::uint32_t number);
  static RegistryValue qword(std::uint64_t number);  // little-endian
  static RegistryValue binary(std::span<const std::uint8_t> bytes);
};

// UTF-8 to UTF-16LE bytes (no closing NUL); ill-formed input becomes U+FFFD.
std::vector<std::uint8_t> encode_utf16le(std::string_view text);
// UTF-16LE bytes to UTF-8: an unpaired surrogate, and an odd last byte,
// become U+FFFD; NULs are kept.
std::string decode_utf16le(std::span<const std::uint8_t> bytes);

enum class RegistryErrorCode : std::uint8_t {
  NotFound,     // no such key or value
  NoMoreItems,  // enumeration passed the last subkey
  HasSubkeys,   // a key with subkeys cannot be deleted
  InvalidName,  // an empty path component, the root key deleted, or a name that is not UTF-8
  Corrupt,      // the stored tree cannot be read
  Io,           // the store cannot be read or written
  Refused,      // the store's folder is a link or another user's; the message names it
};

struct RegistryError {
  RegistryErrorCode code = RegistryErrorCode::Io;
  std::string message;
};

template <typename T>
using RegistryResult = std::expected<T, RegistryError>;

class RegistryKey;

// Each call stands alone: implementations keep no open handles, and each
// change is applied whole or not at all. Implementations are safe to call
// from any thread.
class Registry {
 public:
  virtual ~Registry() = default;

  // NotFound when the key does not exist.
  [[nodiscard]] virtual RegistryResult<void> key_exists(RegistryRoot root, std::string_view path) const = 0;
  [[nodiscard]] virtual RegistryResult<RegistryValue> read_value(RegistryRoot root, std::string_view path,
                                                                 std::string_view name) const = 0;
  // The name of the subkey at `index` in enumeration order (by upper-cased
  // name); NoMoreItems past the last one.
  [[nodiscard]] virtual RegistryResult<std::string> subkey_name(RegistryRoot root, std::string_view path,
                                                                std::uint32_t index) const = 0;

  // Creates the key and its missing ancestors; an existing key is kept.
  [[nodiscard]] virtual RegistryResult<void> create_key(RegistryRoot root, std::string_view path) = 0;
  // Creates the key when it is missing, then stores the value in place of
  // any value of that name.
  [[nodiscard]] virtual RegistryResult<void> set_value(RegistryRoot root, std::string_view path,
                                                       std::string_view name, const RegistryValue& value) = 0;
  [[nodiscard]] virtual RegistryResult<void> delete_value(RegistryRoot root, std::string_view path,
                                                          std::string_view name) = 0;
  // Refused with HasSubkeys while the key has subkeys.
  [[nodiscard]] virtual RegistryResult<void> delete_key(RegistryRoot root, std::string_view path) = 0;

  // A handle on an existing key, for reading as Windows code opens keys.
  [[nodiscard]] RegistryResult<RegistryKey> open_key(RegistryRoot root, std::string_view path) const;
};

// The refusal of the registry's folder when it refuses every call (it is a
// link or another user's), in the words that name other refused folders.
[[nodiscard]] std::optional<std::string> registry_refusal(const Registry& registry);

// An opened key: its root and path. It holds no resource; reads go to the
// registry as they are made, so a key deleted after opening reads NotFound.
class RegistryKey {
 public:
  RegistryKey(const Registry& registry, RegistryRoot root, std::string path)
      : registry_(&registry), root_(root), path_(std::move(path)) {}

  [[nodiscard]] RegistryResult<RegistryValue> read_value(std::string_view name) const {
    return registry_->read_value(root_, path_, name);
  }
  [[nodiscard]] RegistryResult<std::string> subkey_name(std::uint32_t index) const {
    return registry_->subkey_name(root_, path_, index);
  }
  [[nodiscard]] RegistryResult<RegistryKey> open_subkey(std::string_view name) const;

  RegistryRoot root() const { return root_; }
  const std::string& path() const { return path_; }

 private:
  const Registry* registry_;
  RegistryRoot root_;
  std::string path_;
};

}  // namespace vakro::platform
