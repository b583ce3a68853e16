#pragma once
// A key pair made at run time for the fuzz targets, with the public key
// text and id that a verifier pins. Any failure stops the run.
#include <string>
#include <utility>

#include "feed/signature.h"
#include "sign/signing.h"

namespace vakro::fuzz {

struct Signer {
  sign::SigningKey key;
  std::string text;
  std::string id;
};

inline Signer make_signer(sign::KeyKind kind) {
  auto key = sign::SigningKey::generate(kind);
  if (!key) __builtin_trap();
  auto text = key->public_key_text();
  if (!text) __builtin_trap();
  std::string id = feed::key_id_of(*text);
  return Signer{std::move(*key), std::move(*text), std::move(id)};
}

}  // namespace vakro::fuzz
