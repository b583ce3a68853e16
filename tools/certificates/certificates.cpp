#include "certificates/certificates.h"

#include <fcntl.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace vakro::certificates {
namespace {

using KeyHandle = feed::Owned<EVP_PKEY, EVP_PKEY_free>;
using CertificateHandle = feed::Owned<X509, X509_free>;

// The error converts to a Result of any value type, so every helper can return it directly.
std::unexpected<std::string> failed(std::string_view what) {
  return std::unexpected(std::string(what) + " failed");
}

Result<KeyHandle> make_key() {
  KeyHandle key(EVP_EC_gen("P-256"));
  if (!key) return failed("making a P-256 key");
  return key;
}

// The context gives OpenSSL both certificates, since some values are computed: "hash" is derived
// from the certificate's own public key, and "keyid:always" copies the issuer's key identifier.
// X509_add_ext adds a copy, so the handle still frees its own extension.
Result<void> add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  feed::Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  if (!extension || X509_add_ext(certificate, extension.get(), -1) != 1) return failed("adding an extension");
  return {};
}

// Subject name, validity, key; the caller names the issuer, adds extensions and signs.
Result<CertificateHandle> start_certificate(std::string_view common_name, long serial, EVP_PKEY* key,
                                            std::chrono::seconds validity) {
  CertificateHandle certificate(X509_new());
  if (!certificate) return failed("X509_new");
  // This points into the certificate, so adding the entry below changes the certificate itself,
  // and the name must not be freed here.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  // A string_view need not end in a zero byte, but the length -1 below makes OpenSSL look for one.
  const std::string text(common_name);
  // Validity starts an hour in the past, so a client whose clock runs slightly behind still
  // accepts the certificate. The end counts from now: a validity of 86400 seconds spans 90000 in
  // all.
  if (X509_set_version(certificate.get(), X509_VERSION_3) != 1 ||
      ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(validity.count())) ==
          nullptr ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(text.c_str()), -1, -1, 0) != 1 ||
      X509_set_pubkey(certificate.get(), key) != 1) {
    return failed("starting a certificate");
  }
  return certificate;
}

// Writes through a temporary file beside `path`, renamed over it once whole.
template <typename Write>
Result<void> write_pem(const std::filesystem::path& path, mode_t mode, Write write) {
  // Staying in the same folder keeps the rename within one file system, where it replaces the
  // target in a single step.
  const std::filesystem::path temporary = path.string() + ".new";
  // The mode acts only when this call creates the file, and the umask may take bits away from it.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected("cannot write " + temporary.string());
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    ::close(fd);
    return std::unexpected("cannot write " + temporary.string());
  }
  const bool written = write(file);
  // fclose comes first in the condition so that the file is closed even after a failed write. It
  // also flushes the buffer, so a full disk may show up only here.
  if (std::fclose(file) != 0 || !written) {
    std::filesystem::remove(temporary);
    return std::unexpected("cannot write " + temporary.string());
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) return std::unexpected("cannot write " + path.string() + ": " + error.message());
  return {};
}

}  // namespace

Result<LocalCertificates> make_local_certificates(std::string_view authority_name,
                                                  std::chrono::seconds validity) {
  LocalCertificates made;
  auto authority_key = make_key();
  auto server_key = make_key();
  if (!authority_key) return std::unexpected(authority_key.error());
  if (!server_key) return std::unexpected(server_key.error());
  // From here on the result owns the keys, and an early return frees whatever was made so far.
  made.authority_key = std::move(*authority_key);
  made.server_key = std::move(*server_key);

  auto authority = start_certificate(authority_name, 1, made.authority_key.get(), validity);
  if (!authority) return std::unexpected(authority.error());
  made.authority_certificate = std::move(*authority);
  X509* ca = made.authority_certificate.get();
  // The authority is its own issuer, which makes it a self-signed root.
  if (X509_set_issuer_name(ca, X509_get_subject_name(ca)) != 1)
    return failed("naming the authority's issuer");
  // The subject key identifier has to be in place before the server certificate is built, whose
  // authority key identifier is copied from it.
  for (const auto& [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                   std::pair{NID_key_usage, "critical,keyCertSign,cRLSign"},
                                   std::pair{NID_subject_key_identifier, "hash"}}) {
    if (auto added = add_extension(ca, ca, nid, value); !added) return std::unexpected(added.error());
  }
  // X509_sign returns the size of the signature, not 1, so success is any value above zero.
  if (X509_sign(ca, made.authority_key.get(), EVP_sha256()) <= 0) return failed("signing the authority");

  auto server = start_certificate("127.0.0.1", 2, made.server_key.get(), validity);
  if (!server) return std::unexpected(server.error());
  made.server_certificate = std::move(*server);
  X509* leaf = made.server_certificate.get();
  if (X509_set_issuer_name(leaf, X509_get_subject_name(ca)) != 1) return failed("naming the server's issuer");
  // Clients match the address they connect to against the alternative names, where an IP address
  // and a DNS name are different kinds of entry, so both are listed.
  for (const auto& [nid, value] :
       {std::pair{NID_basic_constraints, "critical,CA:FALSE"},
        std::pair{NID_key_usage, "critical,digitalSignature"}, std::pair{NID_ext_key_usage, "serverAuth"},
        std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
        std::pair{NID_authority_key_identifier, "keyid:always"}}) {
    if (auto added = add_extension(leaf, ca, nid, value); !added) return std::unexpected(added.error());
  }
  // Signed with the authority's key, not the server's own, so that a client trusting the authority
  // accepts it.
  if (X509_sign(leaf, made.authority_key.get(), EVP_sha256()) <= 0)
    return failed("signing the server certificate");
  return made;
}

Result<void> write_certificate(const std::filesystem::path& path, X509* certificate) {
  return write_pem(path, 0644,
                   [certificate](std::FILE* file) { return PEM_write_X509(file, certificate) == 1; });
}

// No cipher or passphrase is given, so the key is stored unencrypted and access rests on the file
// mode.
Result<void> write_private_key(const std::filesystem::path& path, EVP_PKEY* key) {
  return write_pem(path, 0600, [key](std::FILE* file) {
    return PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
}

// Looks only at the end of validity, not at the start, the names or the signature. A file that is
// missing or holds no readable certificate gives false.
bool certificate_valid_for(const std::filesystem::path& path, std::chrono::seconds margin) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  CertificateHandle certificate(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  if (!certificate) return false;
  std::time_t when = std::time(nullptr) + static_cast<std::time_t>(margin.count());
  // With a margin of 7 days, a certificate that ends in 5 days gives false and one that ends in 10
  // gives true. X509_cmp_time returns 0 on an error, which also counts as false.
  return X509_cmp_time(X509_get0_notAfter(certificate.get()), &when) > 0;
}

}  // namespace vakro::certificates
