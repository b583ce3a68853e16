#pragma once
// The benchmarks' test servers each make an authority of their own; clients
// trust them all through one bundle named by SSL_CERT_FILE, so cases of
// several servers can alternate in one run. Call it while no request runs.
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "support/https_test_server.h"
#include "support/temporary_folder.h"

namespace vakro::bench {

inline void trust_server(const testing::HttpsTestServer& server) {
  static std::mutex mutex;
  static const test_support::TemporaryFolder folder;
  const std::scoped_lock lock(mutex);
  std::ifstream in(server.ca_file(), std::ios::binary);
  const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::filesystem::path bundle = folder.path() / "authorities.pem";
  std::ofstream(bundle, std::ios::binary | std::ios::app) << pem << '\n';
  ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);
}

}  // namespace vakro::bench
