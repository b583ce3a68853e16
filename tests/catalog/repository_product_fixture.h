/*
 * Builds one complete product record from an id and an optional English tagline, so a test states
 * only what matters to it and overwrites single fields afterwards.
 */
#pragma once
// Repository products for catalogue tests: valid records from a made-up
// repository "extra", without icon files.
#include <string>
#include <string_view>

#include "feed/repository_product.h"

namespace vakro::catalog::fixture {

inline feed::RepositoryProduct repository_product(std::string_view id,
                                                  std::string_view tagline = "Does one thing well.") {
  const std::string name(id);
  return feed::RepositoryProduct{
      .id = name,
      .name = "va" + name,
      .display_name = "",
      .app_id = "org.example." + name,
      .category = {"Tools", "أدوات"},
      .tagline = {std::string(tagline), "يؤدي عملًا واحدًا جيدًا."},
      .icon = {"https://r.example/icons/" + name + ".svg", std::string(64, '0'), 100},
      .page = {"https://r.example/" + name + "/", "https://r.example/ar/" + name + "/"},
      .status = "released",
      .stage = "alpha",
      .order = 0,
      .source = feed::VakroChannel{"https://r.example/channel/index.json"},
      .repository_id = "extra",
      .icon_path = std::nullopt,
      .unlisted = false,
  };
}

}  // namespace vakro::catalog::fixture
