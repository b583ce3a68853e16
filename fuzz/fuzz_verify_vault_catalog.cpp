// The vault's index and installer catalogue from the fuzzer, the index signed
// here so that every input reaches the readers. A refusal code or an
// installer that keeps the catalogue's rules, never a crash; an unsigned
// catalogue never authorises its installer.
//
// Input: the platform argument's number (last byte), the index as a
// backslash-terminated string, then the catalogue.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "feed/digest.h"
#include "feed/signature.h"
#include "feed/vault_catalog.h"
#include "sign/signing.h"
#include "signer.h"

namespace {

using namespace vakro;

constexpr std::int64_t kNow = 1'700'003'600;
constexpr std::array<std::string_view, 4> kPlatforms{"windows-x64", "macos-arm64", "linux-x64",
                                                     "Windows-x64"};

const fuzz::Signer& signer() {
  static const fuzz::Signer kSigner = fuzz::make_signer(sign::KeyKind::Ed25519);
  return kSigner;
}

void check_chosen(const feed::VaultInstaller& chosen, std::string_view listed_version) {
  const auto version = feed::parse_version_triple(chosen.version);
  const auto listed = feed::parse_version_triple(listed_version);
  if (chosen.product != feed::kVaultProductId || !feed::is_sha256_hex(chosen.sha256) ||
      chosen.sha256.find_first_of("ABCDEF") != std::string::npos || !version || !listed ||
      *version > *listed || chosen.size == 0 || chosen.size > feed::kMaxVaultInstallerBytes) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string_view platform =
      kPlatforms[in.ConsumeIntegralInRange<std::size_t>(0, kPlatforms.size() - 1)];
  const std::string index = in.ConsumeRandomLengthString();
  const std::string catalog = in.ConsumeRemainingBytesAsString();

  const auto signature = sign::release_sig_file(signer().key, index);
  if (!signature) __builtin_trap();
  const auto result = feed::verify_catalog(index, *signature, catalog, std::nullopt, platform, kNow,
                                           signer().id, signer().text);
  if (!result || !*result) return 0;
  const feed::VerifiedVaultCatalog& verified = **result;
  if (verified.catalog_signed() || verified.installer().has_value()) __builtin_trap();
  if (verified.listed_installer()) check_chosen(*verified.listed_installer(), verified.version());
  return 0;
}
