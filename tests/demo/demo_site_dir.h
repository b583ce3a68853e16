#pragma once
// Where the build writes the demo site that the demo tests read and serve.
#include <filesystem>

namespace vakro {

inline const std::filesystem::path kDemoSite = VAKRO_DEMO_SITE_DIR;

}  // namespace vakro
