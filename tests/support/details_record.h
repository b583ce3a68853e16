#pragma once
// A catalogue record whose first product has pictures with captions and
// highlights, for the details drawer's tests. The records the system
// builds carry neither.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/brand.h"

namespace vakro::testing {

struct DetailsRecordOptions {
  std::size_t pictures = 3;
  std::size_t highlights = 2;
  bool runtime_catalog = true;
  std::string screenshot_base;  // empty: the built-in record's
};

// The built-in record with the first product's details filled as asked.
// "shot-1".."shot-N" with captions "Caption 1".., highlights "Title 1" / "Text 1"..
inline catalog::Brand details_record(const DetailsRecordOptions& options = {}) {
  catalog::Brand copy = catalog::builtin_brand();
  copy.runtime_catalog = options.runtime_catalog;
  if (!options.screenshot_base.empty()) copy.screenshot_base = options.screenshot_base;
  catalog::ProductDetails& details = copy.details.front();
  details.screenshots.clear();
  for (std::size_t i = 1; i <= options.pictures; ++i) {
    details.screenshots.push_back({"shot-" + std::to_string(i), "Caption " + std::to_string(i)});
  }
  details.highlights.clear();
  for (std::size_t i = 1; i <= options.highlights; ++i) {
    details.highlights.push_back({"Title " + std::to_string(i), "Text " + std::to_string(i)});
  }
  return copy;
}

// Installs `record` as the record in force. It must outlive the test case
// (keep it static or in the fixture); the catalogue resets between cases.
inline void install_details_record(const catalog::Brand& record) {
  catalog::install_brand(record);
  ASSERT_EQ(&catalog::current_brand(), &record);
}

// The first product's id in the built-in record.
inline std::string first_product_id() {
  return catalog::builtin_brand().products.front().id;
}

}  // namespace vakro::testing
