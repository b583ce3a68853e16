#include "support/test_certificates.h"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>

namespace vakro::testing {
namespace {

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "test certificates: %s failed\n", what);
  std::abort();
}

feed::Owned<EVP_PKEY, EVP_PKEY_free> make_key() {
  feed::Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
  require(key != nullptr, "EVP_EC_gen");
  return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  feed::Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  require(extension != nullptr, "X509V3_EXT_conf_nid");
  require(X509_add_ext(certificate, extension.get(), -1) == 1, "X509_add_ext");
}

// Subject and issuer names, validity, key; the caller adds extensions and signs.
feed::Owned<X509, X509_free> start_certificate(const char* common_name, long serial, EVP_PKEY* key) {
  feed::Owned<X509, X509_free> certificate(X509_new());
  require(certificate != nullptr, "X509_new");
  require(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "X509_set_version");
  require(ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial) == 1, "serial");
  require(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr, "notBefore");
  require(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600) != nullptr, "notAfter");
  X509_NAME* name = X509_get_subject_name(certificate.get());
  require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0) == 1,
          "subject");
  require(X509_set_pubkey(certificate.get(), key) == 1, "X509_set_pubkey");
  return certificate;
}

void write_pem(const std::filesystem::path& path, X509* certificate) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  require(file != nullptr, "opening the CA file");
  const bool written = PEM_write_X509(file, certificate) == 1;
  require(std::fclose(file) == 0 && written, "writing the CA file");
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& ca_file)
    : ca_file_(ca_file), ca_key_(make_key()), server_key_(make_key()) {
  ca_certificate_ = start_certificate("Vakro test authority", 1, ca_key_.get());
  X509* ca = ca_certificate_.get();
  require(X509_set_issuer_name(ca, X509_get_subject_name(ca)) == 1, "CA issuer");
  add_extension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca, ca, NID_subject_key_identifier, "hash");
  require(X509_sign(ca, ca_key_.get(), EVP_sha256()) > 0, "signing the CA");

  server_certificate_ = start_certificate("127.0.0.1", 2, server_key_.get());
  X509* server = server_certificate_.get();
  require(X509_set_issuer_name(server, X509_get_subject_name(ca)) == 1, "server issuer");
  add_extension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server, ca, NID_key_usage, "critical,digitalSignature");
  add_extension(server, ca, NID_ext_key_usage, "serverAuth");
  add_extension(server, ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  add_extension(server, ca, NID_authority_key_identifier, "keyid:always");
  require(X509_sign(server, ca_key_.get(), EVP_sha256()) > 0, "signing the server certificate");

  write_pem(ca_file_, ca);
}

}  // namespace vakro::testing
