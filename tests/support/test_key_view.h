#pragma once
// The repository registry as a check sees it, except that the core
// repository's key is a test channel's: the maker's key is built in, and
// tests never have its private half.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/channel_context.h"
#include "channel/repository_registry.h"
#include "model/repository_config.h"

namespace vakro::testing {

struct TestKeyView final : channel::RepositoryView {
  const channel::RepositoryRegistry& registry;
  std::string core_key;

  TestKeyView(const channel::RepositoryRegistry& r, std::string key)
      : registry(r), core_key(std::move(key)) {}
  std::optional<std::vector<feed::RepositoryProduct>> repository_snapshot() const override {
    return registry.repository_snapshot();
  }
  std::optional<std::string> repository_public_key(std::string_view id) const override {
    if (id == model::kCoreRepositoryId) return core_key;
    return registry.repository_public_key(id);
  }
  std::optional<std::string> repository_status(std::string_view product_id) const override {
    return registry.repository_status(product_id);
  }
};

}  // namespace vakro::testing
