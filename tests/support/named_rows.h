#pragma once
// Table-driven tests whose rows carry a `name`: the name becomes part of the
// test's name, so a failing row is found at a glance, and rows print as
// their names, so test listings stay short. Bring both into the test's
// namespace: `using rows::PrintTo; using rows::row_name;`.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace vakro::rows {

template <typename Row>
requires requires(const Row& row) {
  row.name;
}
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

template <typename Row>
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
  return std::string(info.param.name);
}

}  // namespace vakro::rows
