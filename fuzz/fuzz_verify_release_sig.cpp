// Signature files, keys and documents from the fuzzer. Arbitrary input never
// crashes; a document signed here always verifies, and one changed byte
// never does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "feed/signature.h"
#include "identity/maker.h"
#include "sign/signing.h"
#include "signer.h"

namespace {

using vakro::fuzz::make_signer;
using vakro::fuzz::Signer;
using vakro::sign::KeyKind;

// The first call makes both pairs, whichever kind it asks for, and later inputs reuse them. The
// keys last only for the process, so a saved input meets other keys in the next run.
const Signer& signer(KeyKind kind) {
  static const Signer ed25519 = make_signer(KeyKind::Ed25519);
  static const Signer p256 = make_signer(KeyKind::P256);
  return kind == KeyKind::Ed25519 ? ed25519 : p256;
}

void round_trip(const Signer& signer, std::string document) {
  const auto file = vakro::sign::release_sig_file(signer.key, document);
  if (!file || !vakro::feed::verify_release_sig(document, *file, signer.id, signer.text)) __builtin_trap();
  // An empty document has no byte to change, so only its first verification counts.
  if (document.empty()) return;
  // Flipping the lowest bit always gives a different byte, 0x61 becoming 0x60. In a document of 5
  // bytes this is the one at index 2.
  document[document.size() / 2] ^= 0x01;
  if (vakro::feed::verify_release_sig(document, *file, signer.id, signer.text)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vakro;
  FuzzedDataProvider in(data, size);
  // Mode 3 tests a real signature. Modes 0 to 2 only choose where the key text comes from: the
  // input, the built-in key or a generated pair.
  const int mode = in.ConsumeIntegralInRange(0, 3);
  if (mode == 3) {
    round_trip(signer(in.ConsumeBool() ? KeyKind::Ed25519 : KeyKind::P256),
               in.ConsumeRemainingBytesAsString());
    return 0;
  }
  std::string key_text;
  if (mode == 0) key_text = in.ConsumeRandomLengthString(128);
  if (mode == 1) key_text = identity::kBuiltinKey;
  if (mode == 2) key_text = signer(in.ConsumeBool() ? KeyKind::Ed25519 : KeyKind::P256).text;
  // Either the id that belongs to the key text or an arbitrary one, so both matching and
  // mismatched ids are tried.
  const std::string key_id = in.ConsumeBool() ? feed::key_id_of(key_text) : in.ConsumeRandomLengthString(24);
  const std::string document = in.ConsumeRandomLengthString(256);
  const std::string signature_file = in.ConsumeRemainingBytesAsString();
  (void)feed::verify_release_sig(document, signature_file, key_id, key_text);
  (void)feed::parse_ed25519_key(key_text);
  // Both results above are dropped: only round_trip knows which answer is right.
  return 0;
}
