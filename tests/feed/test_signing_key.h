#pragma once
// A key made for one test, standing in for a pinned key (the built-in one or
// a repository's): its text, its id and signature files made with it.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "feed/signature.h"
#include "sign/signing.h"

namespace vakro::feed {

template <sign::KeyKind Kind>
class TestSigningKey : public ::testing::Test {
 protected:
  TestSigningKey() {
    auto key = sign::SigningKey::generate(Kind);
    if (!key) std::abort();
    key_.emplace(std::move(*key));
    auto text = key_->public_key_text();
    if (!text) std::abort();
    key_text_ = *text;
    key_id_ = key_id_of(key_text_);
  }

  std::string signature_of(std::string_view document) const {
    auto file = sign::release_sig_file(*key_, document);
    if (!file) std::abort();
    return *file;
  }

  std::optional<sign::SigningKey> key_;
  std::string key_text_;
  std::string key_id_;
};

using P256TestKey = TestSigningKey<sign::KeyKind::P256>;

}  // namespace vakro::feed
