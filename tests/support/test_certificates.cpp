/*
 * Makes a test authority and server certificate through the certificates library and turns a
 * failed Result into a message on stderr and an abort, so a constructor that returns has succeeded
 * in each step.
 */
#include "support/test_certificates.h"

#include <cstdio>
#include <cstdlib>

namespace vakro::testing {
namespace {

template <typename T>
T require(certificates::Result<T> result) {
  if (result) return std::move(*result);
  std::fprintf(stderr, "test certificates: %s\n", result.error().c_str());
  std::abort();
}

void require(const certificates::Result<void>& result) {
  if (result) return;
  std::fprintf(stderr, "test certificates: %s\n", result.error().c_str());
  std::abort();
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& ca_file)
    : ca_file_(ca_file),
      made_(require(certificates::make_local_certificates("Vakro test authority", std::chrono::hours(24)))) {
  // made_ is filled by now, as members are initialised before the body runs.
  require(certificates::write_certificate(ca_file_, made_.authority_certificate.get()));
}

}  // namespace vakro::testing
