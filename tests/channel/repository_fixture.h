#pragma once
// Signed repositories served by the test server: a fresh Ed25519 key, a
// document listing the given products with SVG icons under "/icons/", the
// signature and the icons. Agents in these tests reach only 127.0.0.1: every
// other host (the core repository's own) goes through a proxy on a closed
// port and fails at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "channel/repository_refresh.h"
#include "channel_fakes.h"
#include "channel_fixture.h"
#include "feed/digest.h"
#include "model/repository_config.h"
#include "net/net_fixture.h"
#include "platform/system_fakes.h"
#include "sign/signing.h"
#include "support/https_test_server.h"

namespace vakro::channel::fixture {

inline net::HttpAgents local_only_agents() {
  return net::testing::direct_agents(
      true, net::testing::fed_environment(
                {{"HTTPS_PROXY", fmt::format("http://127.0.0.1:{}", vakro::testing::closed_local_port())},
                 {"NO_PROXY", "127.0.0.1"}}));
}

inline std::string icon_bytes(std::string_view product) {
  return fmt::format("<svg>{}</svg>", product);
}

class ServedRepository {
 public:
  ServedRepository(vakro::testing::HttpsTestServer& server, std::string id)
      : server_(server), id_(std::move(id)) {
    auto key = sign::SigningKey::generate(sign::KeyKind::Ed25519);
    if (!key) std::abort();
    key_.emplace(std::move(*key));
    auto text = key_->public_key_text();
    if (!text) std::abort();
    key_text_ = *text;
  }

  [[nodiscard]] std::string path() const { return "/" + id_ + ".json"; }

  [[nodiscard]] model::RepositoryConfig config() const {
    model::RepositoryConfig record{};
    record.id = id_;
    record.url = server_.url(path());
    record.public_key = key_text_;
    return record;
  }

  [[nodiscard]] std::string document(const std::vector<std::string>& products,
                                     std::string_view id = {}) const {
    std::vector<std::string> listed;
    int order = 100;
    for (const std::string& product : products) {
      const std::string icon = icon_bytes(product);
      listed.push_back(fmt::format(
          R"({{"id":"{0}","name":"{0}","app_id":"example.vakro.{0}","category":{{"en":"Tools","ar":"أدوات"}},)"
          R"("tagline":{{"en":"A tool.","ar":"أداة."}},)"
          R"("icon":{{"url":"{1}","sha256":"{2}","size":{3}}},)"
          R"("page":{{"en":"https://vakro.example/{0}","ar":"https://vakro.example/ar/{0}"}},)"
          R"("status":"released","stage":"alpha","order":{4},)"
          R"("source":{{"type":"vakro-channel","index":"{5}"}}}})",
          product, server_.url("/icons/" + product + ".svg"), feed::sha256_hex(icon), icon.size(), order++,
          server_.url("/channel/beta/index.json")));
    }
    return fmt::format(
        R"({{"schema":1,"id":"{}","name":{{"en":"Extra","ar":"إضافي"}},"publisher":"Extra Publishing",)"
        R"("created":{},"expires":{},"products":[{}]}})",
        id.empty() ? id_ : id, kCreated, kExpires, fmt::join(listed, ","));
  }

  [[nodiscard]] std::string signature_of(std::string_view body) const {
    auto file = sign::release_sig_file(*key_, body);
    if (!file) std::abort();
    return *file;
  }

  // Serves the signed document and its products' icons.
  void publish(const std::vector<std::string>& products, std::string_view id = {}) {
    const std::string body = document(products, id);
    server_.script(path(), {vakro::testing::Reply{.body = body}});
    server_.script(path() + ".sig", {vakro::testing::Reply{.body = signature_of(body)}});
    for (const std::string& product : products) {
      server_.script("/icons/" + product + ".svg", {vakro::testing::Reply{.body = icon_bytes(product)}});
    }
  }

  // Every request of the repository's document and signature fails.
  void go_offline() {
    server_.script(path(), {vakro::testing::Reply{.status = 500}});
    server_.script(path() + ".sig", {vakro::testing::Reply{.status = 500}});
  }

 private:
  vakro::testing::HttpsTestServer& server_;
  std::string id_;
  std::optional<sign::SigningKey> key_;
  std::string key_text_;
};

// A fresh data folder, the variables a test sets, a still clock, the
// registry and the served repository "extra".
class RepositoryTest : public ::testing::Test, protected net::testing::ServerTest {
 protected:
  RepositoryContext context() {
    return {.registry = registry, .clock = clock, .environment = net::testing::fed_environment(variables)};
  }

  platform::testing::TemporaryFolder folder;
  const std::filesystem::path& data = folder.path();
  std::map<std::string, std::string, std::less<>> variables{};
  StillClock clock{};
  RepositoryRegistry registry{clock};
  ServedRepository extra{server, "extra"};
  net::HttpAgents agents = local_only_agents();
};

}  // namespace vakro::channel::fixture
