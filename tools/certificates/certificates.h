#pragma once
// A certificate authority and a server certificate it signs for 127.0.0.1
// and "localhost" (P-256 keys), for servers on this machine: the tests'
// HTTPS server and the demo server. Never linked into the launcher.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "feed/openssl_handles.h"

namespace vakro::certificates {

template <typename T>
using Result = std::expected<T, std::string>;

struct LocalCertificates {
  feed::Owned<EVP_PKEY, EVP_PKEY_free> authority_key;
  feed::Owned<X509, X509_free> authority_certificate;
  feed::Owned<EVP_PKEY, EVP_PKEY_free> server_key;
  feed::Owned<X509, X509_free> server_certificate;
};

// Valid from an hour ago (clocks differ a little) for `validity`.
[[nodiscard]] Result<LocalCertificates> make_local_certificates(std::string_view authority_name,
                                                                std::chrono::seconds validity);

// PEM files, written whole or not at all; a key file is readable by its owner only.
[[nodiscard]] Result<void> write_certificate(const std::filesystem::path& path, X509* certificate);
[[nodiscard]] Result<void> write_private_key(const std::filesystem::path& path, EVP_PKEY* key);

// True when the certificate in the PEM file can be read and is still valid
// `margin` from now.
[[nodiscard]] bool certificate_valid_for(const std::filesystem::path& path, std::chrono::seconds margin);

}  // namespace vakro::certificates
