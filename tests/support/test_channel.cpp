#include "support/test_channel.h"

#include <fstream>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "feed/digest.h"
#include "support/must.h"

namespace vakro::testing {
namespace {

using test_support::must;

constexpr std::string_view kIndexPath = "channel/beta/index.json";

std::string machine_version(const TestBuild& build) {
  const auto dot = build.upstream_version.rfind('.');
  const auto patch = std::stoul(build.upstream_version.substr(dot + 1));
  return fmt::format("{}.{}", build.upstream_version.substr(0, dot), patch * 100 + build.revision);
}

std::string catalog_of(const std::vector<TestBuild>& builds) {
  std::vector<std::string> releases;
  for (const auto& build : builds) {
    releases.push_back(fmt::format(R"({{"product":"{}","channels":["beta"]}})", build.product));
  }
  return fmt::format(R"({{"schema":1,"releases":[{}]}})", fmt::join(releases, ","));
}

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
    : server_(server),
      root_(std::move(root)),
      key_(must(sign::SigningKey::generate(sign::KeyKind::P256))),
      key_text_(must(key_.public_key_text())) {}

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

std::string TestChannel::build_entry(const TestBuild& build) {
  const std::string version = machine_version(build);
  const std::string stem = fmt::format("{}/{}-{}", build.platform, build.product, build.upstream_version);
  const std::string installer = installer_path(build);
  const std::string installer_bytes =
      build.installer.empty() ? fmt::format("placeholder installer {} {}\n", build.product, version)
                              : file_bytes(build.installer);
  const std::string installer_digest = feed::sha256_hex(installer_bytes);
  const std::string manifest = fmt::format(
      R"({{"schema":1,"product":"{}","platform":"{}","version":"{}","upstream_version":"{}","revision":{},)"
      R"("machine_version":"{}","files":[{{"name":"{}","url":"{}","sha256":"{}","size":{}}}]}})",
      build.product, build.platform, version, build.upstream_version, build.revision, version,
      installer.substr(installer.rfind('/') + 1), installer, installer_digest, installer_bytes.size());
  if (build.installer.empty()) {
    server_.script(path(installer), {{.body = installer_bytes}});
  } else {
    server_.script(path(installer), {{.file = build.installer}});
  }
  server_.script(path(stem + ".json"), {{.body = manifest}});
  return fmt::format(
      R"({{"product":"{}","platform":"{}","version":"{}","upstream_version":"{}","revision":{},)"
      R"("machine_version":"{}","url":"{}","artifact_sha256":"{}","size":{},"release_notes":{{}},)"
      R"("sha256":"{}","manifest_url":"{}.json"}})",
      build.product, build.platform, version, build.upstream_version, build.revision, version, installer,
      installer_digest, installer_bytes.size(), feed::sha256_hex(manifest), stem);
}

void TestChannel::publish(const std::vector<TestBuild>& builds, TestIndexDates dates) {
  std::vector<std::string> products;
  for (const auto& build : builds) {
    products.push_back(fmt::format(R"({{"id":"{}","platforms":{{"{}":{}}}}})", build.product, build.platform,
                                   build_entry(build)));
  }
  index_ = fmt::format(R"({{"schema":2,"created":{},"expires":{},"products":[{}]}})", dates.created,
                       dates.expires, fmt::join(products, ","));
  serve_index({.body = index_});
  serve_signature(Reply{.body = must(sign::release_sig_file(key_, index_))});
  serve_catalog(catalog_of(builds));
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
