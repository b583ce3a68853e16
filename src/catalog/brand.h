#pragma once
// The catalogue record: the products the launcher knows and shows, its own
// row, their details, application ids and icons, and the brand texts. Records
// are immutable and never released, so a reference to a record, or to
// anything inside one, stays valid until the process ends.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/embedded.h"

namespace vakro::catalog {

// Always drawn opaque.
struct RgbColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  bool operator==(const RgbColour&) const = default;
};

// The colours of every built-in row, and of rows built from repositories for
// products that the built-in table lacks.
inline constexpr RgbColour kDefaultAccent{0x23, 0x70, 0xB4};
inline constexpr std::array<RgbColour, 2> kDefaultBadgeColours{{{0x19, 0x4B, 0x82}, {0x82, 0xBE, 0xFF}}};

// The availability label of every product in the records this system builds.
inline constexpr std::string_view kPublishedBuildsOnly = "Published builds only";

// One row of the product table.
struct KnownProduct {
  std::string id;  // compared byte for byte
  std::string display_name;
  std::string category;  // in rows built from repositories: the English tagline
  std::string repo;      // "owner/name" on the code-hosting service, or empty
  std::vector<std::string> install_names;
  std::vector<std::string> legacy_names;
  RgbColour accent;
  std::array<RgbColour, 2> badge_colours;  // the "New" badge's text: light scheme, dark scheme
  bool is_new = false;                     // drawn only while the record in force has `runtime_catalog` clear

  bool operator==(const KnownProduct&) const = default;
};

struct ScreenshotRef {
  std::string name;  // the picture's file name without ".jpg"
  std::string caption;

  bool operator==(const ScreenshotRef&) const = default;
};

struct Highlight {
  std::string title;
  std::string text;

  bool operator==(const Highlight&) const = default;
};

struct ProductDetails {
  std::string id;
  std::string category;
  std::string summary;
  std::vector<Highlight> highlights;       // empty in every record this system builds
  std::vector<ScreenshotRef> screenshots;  // likewise empty
  std::string availability;

  bool operator==(const ProductDetails&) const = default;
};

struct AppIdEntry {
  std::string id;
  std::string app_id;  // reverse-domain application id

  bool operator==(const AppIdEntry&) const = default;
};

struct BrandIcon {
  std::string id;
  std::string uri;  // the address the window registers the picture under
  // SVG text or PNG; lives as long as the process (built into the program,
  // or owned by the runtime record that holds the icon).
  EmbeddedBytes bytes;
  float scale = 1.0f;
  // Built into the program, not from a repository: it decodes without the
  // limits a picture from outside gets.
  bool built_in = false;
};

struct SocialLink {
  std::string name;
  std::string url;
};

struct Brand {
  std::vector<KnownProduct> products;  // display order; the launcher is not among them
  KnownProduct launcher;
  std::string website;  // scheme and host, no trailing slash
  std::vector<SocialLink> social_links;
  std::string update_tooltip_one;   // holds {n}
  std::string update_tooltip_many;  // holds {n}
  std::string brand_word;
  std::string family_name;
  std::vector<ProductDetails> details;  // one per entry of `products`, same order
  std::string screenshot_base;
  std::string screenshot_section;
  std::vector<AppIdEntry> app_ids;  // the launcher included
  std::vector<BrandIcon> icons;     // the launcher included
  std::string notice;
  std::optional<std::string> code_host_link;
  std::optional<std::string> discord_link;
  std::optional<BrandIcon> launcher_icon;
  // The signed-channel flag: products come from the signed channel and the
  // repositories, and a runtime record may replace the installed one.
  bool runtime_catalog = false;
};

// The record compiled into the program.
[[nodiscard]] const Brand& builtin_brand();

// Makes `brand` the installed record; only the first call takes effect, and
// only it answers true. The shell calls it with the built-in record before
// any other thread starts. `brand` must live until the process ends.
bool install_brand(const Brand& brand);

// The record in force: the runtime record built from repositories when the
// installed (or, before installation, the built-in) record has
// `runtime_catalog` set and one exists, else the installed record. Any
// thread, at any time.
[[nodiscard]] const Brand& current_brand();

// Tests only: the catalogue as at the process's start (no installed record,
// no runtime record, no accepted list counted against the budget), so that
// test cases run one after another in one process start alike. Records
// handed out earlier stay readable. No other thread may use the catalogue
// meanwhile.
void reset_catalog_for_tests();

}  // namespace vakro::catalog
