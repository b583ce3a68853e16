/*
 * Turns short build descriptions into the documents of a signed channel and scripts them as
 * replies on a shared HTTPS test server. publish makes one entry per build, serving its installer
 * and manifest on the way, then builds the index from the entries, signs it and serves index,
 * signature and catalogue. The serve_* calls script one address again, so a test that wants a bad
 * reply calls them after publish, which sets all three addresses itself.
 */
#include "support/test_channel.h"

#include <fstream>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "channel_documents/channel_documents.h"
#include "feed/digest.h"
#include "support/must.h"

namespace vakro::testing {
namespace {

using test_support::must;

constexpr std::string_view kIndexPath = "channel/beta/index.json";

channel_documents::Build documents_build(const TestBuild& build) {
  return {.product = build.product,
          .platform = build.platform,
          .upstream_version = build.upstream_version,
          .revision = build.revision};
}

// The default build gives "windows-x64/photo-1.2.3.msi"; with an installer named setup.exe it ends
// in ".exe" instead. The revision is not part of the path.
std::string installer_path(const TestBuild& build) {
  const std::string extension = build.installer.empty() ? ".msi" : build.installer.extension().string();
  return fmt::format("{}/{}-{}{}", build.platform, build.product, build.upstream_version, extension);
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TestChannel::TestChannel(HttpsTestServer& server, std::string root)
    : TestChannel(server, must(sign::SigningKey::generate(sign::KeyKind::P256)), std::move(root)) {}

// key_text_ is derived from key_, so key_ must stay declared before it in the class.
TestChannel::TestChannel(HttpsTestServer& server, sign::SigningKey key, std::string root)
    : server_(server),
      root_(std::move(root)),
      key_(std::move(key)),
      key_text_(must(key_.public_key_text())) {}

// The root carries its own leading slash: "catalog.json" becomes "/catalog.json" under root "" and
// "/name/catalog.json" under "/name".
std::string TestChannel::path(std::string_view relative) const {
  return fmt::format("{}/{}", root_, relative);
}

std::string TestChannel::base_url() const {
  return server_.url(root_);
}

std::string TestChannel::index_url() const {
  return server_.url(path(kIndexPath));
}

std::string TestChannel::installer_url(const TestBuild& build) const {
  return server_.url(path(installer_path(build)));
}

channel_documents::Build TestChannel::build_entry(const TestBuild& build) {
  channel_documents::Build entry = documents_build(build);
  entry.installer_path = installer_path(build);
  const std::string installer_bytes =
      build.installer.empty()
          ? fmt::format("placeholder installer {} {}\n", build.product,
                        channel_documents::machine_version(build.upstream_version, build.revision))
          : file_bytes(build.installer);
  // Hash and size come from the same bytes, so the two agree for a placeholder as well as for a
  // real file.
  entry.installer_sha256 = feed::sha256_hex(installer_bytes);
  entry.installer_size = installer_bytes.size();
  if (build.installer.empty()) {
    server_.script(path(entry.installer_path), {{.body = installer_bytes}});
  } else {
    server_.script(path(entry.installer_path), {{.file = build.installer}});
  }
  // The manifest carries the installer's hash and size, so it is made once the entry is complete.
  server_.script(path(channel_documents::manifest_path(entry)),
                 {{.body = channel_documents::manifest_document(entry)}});
  return entry;
}

void TestChannel::publish(const std::vector<TestBuild>& builds, TestIndexDates dates) {
  std::vector<channel_documents::Build> entries;
  for (const auto& build : builds) entries.push_back(build_entry(build));
  index_ = channel_documents::index_document(entries, dates);
  serve_index({.body = index_});
  // The signature covers index_, the very string served above; building the document a second time
  // for signing could let the two drift apart.
  serve_signature(Reply{.body = must(channel_documents::signature_file(key_, index_))});
  serve_catalog(channel_documents::catalog_document(entries));
}

void TestChannel::serve_signature(std::optional<Reply> reply) {
  server_.script(path(kIndexPath) + ".sig", {reply ? std::move(*reply) : Reply{.status = 404}});
}

void TestChannel::serve_catalog(std::optional<std::string> document) {
  server_.script(path("catalog.json"),
                 {document ? Reply{.body = std::move(*document)} : Reply{.status = 404}});
}

void TestChannel::serve_index(Reply reply) {
  server_.script(path(kIndexPath), {std::move(reply)});
}

}  // namespace vakro::testing
