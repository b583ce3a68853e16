#pragma once
// A signed channel made while a test runs and served by an HttpsTestServer:
// a fresh P-256 key, the index and its signature, one platform manifest and
// one placeholder installer per build, and the download catalogue. Nothing
// is written to the source tree. Tests change what is served through
// `publish` and the `serve_*` calls.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel_documents/channel_documents.h"
#include "sign/signing.h"
#include "support/https_test_server.h"

namespace vakro::testing {

struct TestBuild {
  std::string product = "photo";
  std::string platform = "windows-x64";
  std::string upstream_version = "1.2.3";
  std::uint32_t revision = 4;
  // A real installer to serve (its size and SHA-256 go into the index and
  // the manifest); empty: a small placeholder text. Its name keeps its
  // extension: "<product>-<upstream version><extension>".
  std::filesystem::path installer{};
};

// The index's created and expires times (Unix seconds).
using TestIndexDates = channel_documents::Dates;

class TestChannel {
 public:
  // The channel lives at `root` ("" or "/name") on the server, its index
  // at root + "/channel/beta/index.json"; several channels share a server.
  explicit TestChannel(HttpsTestServer& server, std::string root = "");
  // Signed with `key` (a repository's own, say) instead of a fresh P-256 key.
  TestChannel(HttpsTestServer& server, sign::SigningKey key, std::string root = "");

  // The public key text the launcher pins, and the server's root address.
  [[nodiscard]] const std::string& key_text() const { return key_text_; }
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::string index_url() const;

  // Serves an index of these builds, signed, with their manifests and
  // installers, and a catalogue listing the same products.
  void publish(const std::vector<TestBuild>& builds, TestIndexDates dates);
  // Where a build's installer is served, as the index names it.
  [[nodiscard]] std::string installer_url(const TestBuild& build) const;
  // The index document last published.
  [[nodiscard]] const std::string& index_document() const { return index_; }

  // Replaces what the signature address answers (404 with none).
  void serve_signature(std::optional<Reply> reply);
  // Serves a catalogue document; none answers 404.
  void serve_catalog(std::optional<std::string> document);
  // Answers the index address with this reply instead.
  void serve_index(Reply reply);

 private:
  channel_documents::Build build_entry(const TestBuild& build);
  [[nodiscard]] std::string path(std::string_view relative) const;

  HttpsTestServer& server_;
  std::string root_;
  sign::SigningKey key_;
  std::string key_text_;
  std::string index_;
};

}  // namespace vakro::testing
