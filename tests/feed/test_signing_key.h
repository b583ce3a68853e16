#pragma once
// A key made for one test, standing in for a pinned key (the built-in one or
// a repository's): its text, its id and signature files made with it.
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "feed/signature.h"
#include "sign/signing.h"
#include "support/must.h"

namespace vakro::feed {

template <sign::KeyKind Kind>
class TestSigningKey : public ::testing::Test {
 protected:
  TestSigningKey()
      : key_(test_support::must(sign::SigningKey::generate(Kind))),
        key_text_(test_support::must(key_->public_key_text())),
        key_id_(key_id_of(key_text_)) {}

  std::string signature_of(std::string_view document) const {
    return test_support::must(sign::release_sig_file(*key_, document));
  }

  std::optional<sign::SigningKey> key_;
  std::string key_text_;
  std::string key_id_;
};

using P256TestKey = TestSigningKey<sign::KeyKind::P256>;

}  // namespace vakro::feed
