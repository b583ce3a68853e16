#pragma once
// The machine report as the About page shows it under "This computer": label
// and value rows in English or Arabic. Pure; callable from any thread.
#include <string>
#include <string_view>
#include <vector>

#include "probe/profile.h"

namespace vakro::probe {

struct ProfileRow {
  std::string label;
  std::string value;
  bool operator==(const ProfileRow&) const = default;
};

// Arabic when the language code, cut before its first "_" or "-", is "ar" in
// any case; English otherwise.
std::vector<ProfileRow> profile_report_rows(const Profile& profile, std::string_view language_code);

}  // namespace vakro::probe
