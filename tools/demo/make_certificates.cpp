// Makes the demo server's certificate authority and server certificate:
//
//   vakro_demo_certificates FOLDER
//
// writes FOLDER/authority.pem (which the demo launcher trusts through
// SSL_CERT_FILE), FOLDER/server.pem and FOLDER/server-key.pem (owner only).
// Certificates still valid for a month are kept; others are made again,
// valid for ten years.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "certificates/certificates.h"

namespace {

namespace fs = std::filesystem;
namespace certificates = vakro::certificates;

int fail(const std::string& message) {
  std::fprintf(stderr, "vakro_demo_certificates: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vakro_demo_certificates FOLDER\n", stderr);
    return 2;
  }
  const fs::path folder = argv[1];
  constexpr auto kMonth = std::chrono::hours(24 * 30);
  if (certificates::certificate_valid_for(folder / "authority.pem", kMonth) &&
      certificates::certificate_valid_for(folder / "server.pem", kMonth) &&
      fs::exists(folder / "server-key.pem"))
    return 0;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("cannot make " + folder.string() + ": " + error.message());
  auto made =
      certificates::make_local_certificates("Vakro demo authority", std::chrono::hours(24 * 365 * 10));
  if (!made) return fail(made.error());
  // The key first: a server certificate is never left without its key.
  for (const auto& written :
       {certificates::write_private_key(folder / "server-key.pem", made->server_key.get()),
        certificates::write_certificate(folder / "server.pem", made->server_certificate.get()),
        certificates::write_certificate(folder / "authority.pem", made->authority_certificate.get())}) {
    if (!written) return fail(written.error());
  }
  return 0;
}
