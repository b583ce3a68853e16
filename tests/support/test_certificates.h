#pragma once
// A certificate authority and a server certificate for 127.0.0.1 and
// "localhost", made when a test runs (P-256 keys, valid for one day). No key
// is ever written to the source tree.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>

#include "certificates/certificates.h"

namespace vakro::testing {

class TestCertificates {
 public:
  // Writes the authority's certificate as PEM to `ca_file`; aborts when
  // OpenSSL fails, as nothing else in a test can go on without it.
  explicit TestCertificates(const std::filesystem::path& ca_file);

  X509* server_certificate() const { return made_.server_certificate.get(); }
  EVP_PKEY* server_key() const { return made_.server_key.get(); }
  const std::filesystem::path& ca_file() const { return ca_file_; }

 private:
  std::filesystem::path ca_file_;
  certificates::LocalCertificates made_;
};

}  // namespace vakro::testing
