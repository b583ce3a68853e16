#pragma once
// Failure messages show a profile as its compact JSON.
#include <ostream>

#include "probe/profile.h"

namespace vakro::probe {

inline void PrintTo(const Profile& profile, std::ostream* os) {
  *os << profile_to_json(profile);
}

}  // namespace vakro::probe
