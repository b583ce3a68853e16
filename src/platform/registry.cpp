/*
 * Builds registry values as the bytes Windows stores, turns UTF-16LE back into UTF-8, and opens
 * keys by path. The text factories run through encode_utf16le and add the closing NULs themselves;
 * the number factories shift bytes out, so the host's byte order does not matter. Opening a key
 * checks only that it exists, and the RegistryKey it yields points to the Registry, which must
 * outlive it.
 */
#include "platform/registry.h"

#include "base/unicode.h"

namespace vakro::platform {
namespace {

void append_unit(std::vector<std::uint8_t>& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void append_nul(std::vector<std::uint8_t>& out) {
  append_unit(out, u'\0');
}

RegistryValue text_value(ValueType type, std::string_view text) {
  RegistryValue value{type, encode_utf16le(text)};
  append_nul(value.data);
  return value;
}

}  // namespace

std::vector<std::uint8_t> encode_utf16le(std::string_view text) {
  std::vector<std::uint8_t> out;
  // Enough for well-formed text: a UTF-8 byte yields at most one unit, and four bytes yield a
  // surrogate pair.
  out.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = unicode::next_code_point(text, pos);
    if (c < 0x10000) {
      append_unit(out, static_cast<char16_t>(c));
    } else {
      // Above U+FFFF the offset's upper ten bits go in the high surrogate and the lower ten in the
      // low one: U+1F600 has offset 0xF600, giving 0xD83D and 0xDE00.
      append_unit(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      append_unit(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

std::string decode_utf16le(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  const std::size_t units = bytes.size() / 2;
  const auto unit_at = [&](std::size_t i) -> char32_t { return bytes[2 * i] | (bytes[2 * i + 1] << 8); };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = unit_at(i);
    // A high surrogate joins only a low one right after it. Otherwise it alone becomes U+FFFD and
    // the next unit is read afresh, so a valid character after it is kept.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t next = unit_at(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        unicode::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    unicode::append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit);
  }
  if (bytes.size() % 2 != 0) unicode::append_utf8(out, U'\uFFFD');
  return out;
}

RegistryValue RegistryValue::sz(std::string_view text) {
  return text_value(ValueType::Sz, text);
}

RegistryValue RegistryValue::expand_sz(std::string_view text) {
  return text_value(ValueType::ExpandSz, text);
}

RegistryValue RegistryValue::multi_sz(std::span<const std::string> texts) {
  RegistryValue value{ValueType::MultiSz, {}};
  for (const std::string& text : texts) {
    const std::vector<std::uint8_t> units = encode_utf16le(text);
    value.data.insert(value.data.end(), units.begin(), units.end());
    append_nul(value.data);
  }
  // The texts "a" and "b" end as 61 00 00 00 62 00 00 00 00 00; an empty list is this one NUL
  // alone.
  append_nul(value.data);
  return value;
}

RegistryValue RegistryValue::dword(std::uint32_t number) {
  return {ValueType::Dword,
          {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
           static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
}

// 0x12345678 is stored as 12 34 56 78, where dword stores 78 56 34 12.
RegistryValue RegistryValue::dword_big_endian(std::uint32_t number) {
  return {ValueType::DwordBigEndian,
          {static_cast<std::uint8_t>(number >> 24), static_cast<std::uint8_t>(number >> 16),
           static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)}};
}

RegistryValue RegistryValue::qword(std::uint64_t number) {
  RegistryValue value{ValueType::Qword, {}};
  for (int shift = 0; shift < 64; shift += 8)
    value.data.push_back(static_cast<std::uint8_t>(number >> shift));
  return value;
}

RegistryValue RegistryValue::binary(std::span<const std::uint8_t> bytes) {
  return {ValueType::Binary, {bytes.begin(), bytes.end()}};
}

RegistryResult<RegistryKey> Registry::open_key(RegistryRoot root, std::string_view path) const {
  if (auto exists = key_exists(root, path); !exists) return std::unexpected(std::move(exists.error()));
  return RegistryKey(*this, root, std::string(path));
}

std::optional<std::string> registry_refusal(const Registry& registry) {
  const RegistryResult<void> root = registry.key_exists(kCurrentUser, "");
  // Any other error also gives nullopt, so nullopt does not promise that the registry can be read.
  if (root || root.error().code != RegistryErrorCode::Refused) return std::nullopt;
  return root.error().message;
}

RegistryResult<RegistryKey> RegistryKey::open_subkey(std::string_view name) const {
  // The root's path is empty, and a separator before the name would then make an empty component.
  return registry_->open_key(root_, path_.empty() ? std::string(name) : path_ + "\\" + std::string(name));
}

}  // namespace vakro::platform
