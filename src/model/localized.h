#pragma once
// The system's bilingual text: an English and an Arabic text side by side.
#include <string>
#include <string_view>

namespace vakro::model {

struct Localized {
  std::string en;
  std::string ar;

  bool operator==(const Localized&) const = default;

  // The Arabic text when the interface language's code is "ar", else the English.
  const std::string& pick(std::string_view language_code) const { return language_code == "ar" ? ar : en; }
};

}  // namespace vakro::model
