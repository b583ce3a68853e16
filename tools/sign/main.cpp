// Makes key pairs and signature files for the launcher's signed documents.
//
//   vakro_sign_tool keygen ed25519|p256 KEY.pem
//       writes a new private key (readable by its owner only, never over an
//       existing file) and prints its public key text and key id
//   vakro_sign_tool public KEY.pem [--compressed]
//       prints the public key text and key id
//   vakro_sign_tool sign KEY.pem DOCUMENT [--compressed]
//       writes DOCUMENT.sig
//
// --compressed names a P-256 key by its 33-byte point form.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "feed/signature.h"
#include "sign/signing.h"

namespace {

using vakro::sign::KeyKind;
using vakro::sign::PointForm;
using vakro::sign::SigningKey;

constexpr int kUsageError = 2;

int usage() {
  std::fputs(
      "usage: vakro_sign_tool keygen ed25519|p256 KEY.pem\n"
      "       vakro_sign_tool public KEY.pem [--compressed]\n"
      "       vakro_sign_tool sign KEY.pem DOCUMENT [--compressed]\n",
      stderr);
  return kUsageError;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vakro_sign_tool: %s\n", message.c_str());
  return 1;
}

bool read_file(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// A private key is created with owner-only permissions and never replaces a file.
bool write_private_key(const std::string& path, std::string_view pem) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t written = 0; ok && written < pem.size();) {
    const ssize_t n = ::write(fd, pem.data() + written, pem.size() - written);
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

int print_public_key(const SigningKey& key, PointForm form) {
  const auto text = key.public_key_text(form);
  if (!text) return fail(text.error());
  std::printf("public key: %s\nkey id: %s\n", text->c_str(), vakro::feed::key_id_of(*text).c_str());
  return 0;
}

vakro::sign::Result<SigningKey> load_key(const std::string& path) {
  std::string pem;
  if (!read_file(path, pem)) return std::unexpected("cannot read " + path);
  return SigningKey::from_pem(pem);
}

int keygen(std::string_view kind_name, const std::string& path) {
  if (kind_name != "ed25519" && kind_name != "p256") return usage();
  const auto key = SigningKey::generate(kind_name == "ed25519" ? KeyKind::Ed25519 : KeyKind::P256);
  if (!key) return fail(key.error());
  const auto pem = key->to_pem();
  if (!pem) return fail(pem.error());
  if (!write_private_key(path, *pem)) return fail("cannot create " + path + " (it must not exist yet)");
  return print_public_key(*key, PointForm::Uncompressed);
}

int sign(const std::string& key_path, const std::string& document_path, PointForm form) {
  const auto key = load_key(key_path);
  if (!key) return fail(key.error());
  std::string document;
  if (!read_file(document_path, document)) return fail("cannot read " + document_path);
  const auto sig_file = vakro::sign::release_sig_file(*key, document, form);
  if (!sig_file) return fail(sig_file.error());
  const std::string sig_path = document_path + ".sig";
  if (!write_file(sig_path, *sig_file)) return fail("cannot write " + sig_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  PointForm form = PointForm::Uncompressed;
  if (!args.empty() && args.back() == "--compressed") {
    form = PointForm::Compressed;
    args.pop_back();
  }
  if (args.size() == 3 && args[0] == "keygen" && form == PointForm::Uncompressed)
    return keygen(args[1], args[2]);
  if (args.size() == 2 && args[0] == "public") {
    const auto key = load_key(args[1]);
    return key ? print_public_key(*key, form) : fail(key.error());
  }
  if (args.size() == 3 && args[0] == "sign") return sign(args[1], args[2], form);
  return usage();
}
