#pragma once
// Detached signatures of the signed documents. A signature file names the
// key that made it and holds the signature of the five-byte prefix followed
// by the document bytes as fetched. Trusted keys are held as the base64 text
// of the raw public key: 32 bytes for Ed25519, a SEC1 point (33 or 65 bytes)
// for ECDSA P-256. A key's id is the first 16 hexadecimal digits of the
// SHA-256 of that text.
//
// Pure functions, callable from any thread at once.
#include <cstddef>
#include <string>
#include <string_view>

namespace vakro::feed {

// The signature file as read: an object with these two keys (others
// ignored) or an array of the two values in this order.
struct ReleaseSig {
  std::string key_id{};
  std::string sig{};  // base64
};

inline constexpr std::size_t kKeyIdLength = 16;

[[nodiscard]] std::string key_id_of(std::string_view key_text);

// The prefix and the document: what every signature covers.
[[nodiscard]] std::string signed_message(std::string_view document);

// Whether the signature file proves that the key with this text and id
// signed the document. Every failure, whatever its cause, is false.
[[nodiscard]] bool verify_release_sig(std::string_view document, std::string_view signature_file,
                                      std::string_view expected_key_id, std::string_view key_text);

// A 44-character text that decodes to 32 bytes of a valid Ed25519 point.
[[nodiscard]] bool parse_ed25519_key(std::string_view key_text);

}  // namespace vakro::feed
