// Writes the demo site: two stages of a signed channel, each a folder the
// demo server serves as its root.
//
//   vakro_demo_site KEY.pem CATALOG.json ICONS PACKAGES SITE
//
// KEY.pem signs every document; CATALOG.json is the demo copy's built-in
// catalogue document, which becomes the core repository document; ICONS
// holds "<id>.svg"; PACKAGES holds "<id>-<version>.msi" for every build (served
// as "<id>-<version>-windows-x64.msi").
// Stage 1 offers Vakro Photo 1.0.0 and Vakro PDF 1.0.0; stage 2 replaces
// Photo with 1.1.0 and adds the launcher's 0.5.1. An index signature over
// other bytes is written beside each stage for the server's
// --bad-signature. The documents are valid from a day before the build for
// five years, so a demo built once keeps running.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "channel_documents/channel_documents.h"
#include "feed/digest.h"
#include "feed/repository_document.h"
#include "feed/signature.h"
#include "feed/verified_index.h"

namespace {

namespace fs = std::filesystem;
namespace documents = vakro::channel_documents;

constexpr std::int64_t kDay = 24 * 3600;
constexpr std::int64_t kValidity = 5 * 365 * kDay;
constexpr std::string_view kIndexPath = "channel/beta/index.json";

struct Notes {
  std::string_view en;
  std::string_view ar;
};

struct DemoBuild {
  std::string_view product;
  std::string_view version;
  Notes notes;
};

constexpr DemoBuild kPhoto100{"daduded",
                              "1.0.0",
                              {"# Vakro Photo 1.0.0\n\n- Layers with masks and blend modes.\n"
                               "- Non-destructive crop and straighten.\n- Export to PNG, JPEG and WebP.\n",
                               "# Vakro Photo 1.0.0\n\n- طبقات مع أقنعة وأنماط دمج.\n"
                               "- قص وتقويم دون المساس بالأصل.\n- التصدير إلى PNG وJPEG وWebP.\n"}};
constexpr DemoBuild kPhoto110{"daduded",
                              "1.1.0",
                              {"# Vakro Photo 1.1.0\n\n- New healing brush for quick retouching.\n"
                               "- Faster opening of large RAW files.\n- Fixed: masks lost after undo.\n",
                               "# Vakro Photo 1.1.0\n\n- فرشاة معالجة جديدة للتنقيح السريع.\n"
                               "- فتح أسرع لملفات RAW الكبيرة.\n- إصلاح: فقدان الأقنعة بعد التراجع.\n"}};
constexpr DemoBuild kPdf100{"raded",
                            "1.0.0",
                            {"# Vakro PDF 1.0.0\n\n- Read, annotate and sign PDF documents.\n"
                             "- Fill in forms and save them.\n- Merge and split files.\n",
                             "# Vakro PDF 1.0.0\n\n- اقرأ مستندات PDF وعلّق عليها ووقّعها.\n"
                             "- املأ النماذج واحفظها.\n- ادمج الملفات وقسّمها.\n"}};
constexpr DemoBuild kLauncher051{
    "vezuzorari",
    "0.5.1",
    {"# Vakro Launcher 0.5.1\n\n- Update all your apps with one click.\n"
     "- Roll an app back to its previous version.\n- Arabic layout improvements.\n",
     "# Vakro Launcher 0.5.1\n\n- حدّث كل تطبيقاتك بنقرة واحدة.\n"
     "- أرجع أي تطبيق إلى إصداره السابق.\n- تحسينات على الواجهة العربية.\n"}};

struct Stage {
  std::string_view name;
  std::vector<DemoBuild> builds;
};

struct Inputs {
  vakro::sign::SigningKey key;
  fs::path packages;
  std::string repository{};
  std::string repository_signature{};
  std::vector<std::pair<std::string, fs::path>> icons{};  // site path, source file
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "vakro_demo_site: %s\n", message.c_str());
  std::exit(1);
}

template <typename T>
T must(std::expected<T, std::string> result) {
  if (!result) fail(result.error());
  return std::move(*result);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) fail("cannot write " + path.string());
}

// The path of an address on the demo host, without its leading '/'.
std::string site_path(std::string_view url) {
  const auto host_end = url.find('/', url.find("://") + 3);
  if (host_end == std::string_view::npos) fail(fmt::format("{} names no file", url));
  return std::string(url.substr(host_end + 1));
}

// The repository document around the built-in catalogue, checked by the
// launcher's own reader, and where each product's icon goes.
Inputs read_inputs(char** argv, std::int64_t now, documents::Dates dates) {
  Inputs inputs{.key = must(documents::read_key_file(argv[1])), .packages = argv[4]};
  inputs.repository = documents::repository_document(
      {.id = "vakro", .name_en = "Vakro repository", .name_ar = "مستودع Vakro", .publisher = "Vakro"},
      read_file(argv[2]), dates);
  auto read = vakro::feed::read_repository_document(inputs.repository);
  if (!read) fail(fmt::format("{} is not a repository's product list", argv[2]));
  if (auto checked = vakro::feed::check_repository_document(*read, false, now); !checked)
    fail(fmt::format("the repository document made of {} breaks its rules", argv[2]));
  for (const auto& product : read->products) {
    const fs::path icon = fs::path(argv[3]) / (product.id + ".svg");
    if (vakro::feed::sha256_hex(read_file(icon)) != product.icon.sha256)
      fail(fmt::format("{} is not the icon {} names", icon.string(), argv[2]));
    inputs.icons.emplace_back(site_path(product.icon.url), icon);
  }
  inputs.repository_signature = must(documents::signature_file(inputs.key, inputs.repository));
  return inputs;
}

void write_stage(const fs::path& site, const Stage& stage, const Inputs& inputs, std::int64_t now,
                 documents::Dates dates) {
  const fs::path root = site / stage.name;
  fs::remove_all(root);
  write_file(root / "repo/vakro.json", inputs.repository);
  write_file(root / "repo/vakro.json.sig", inputs.repository_signature);
  for (const auto& [path, source] : inputs.icons) write_file(root / path, read_file(source));

  std::vector<documents::Build> builds;
  for (const DemoBuild& demo : stage.builds) {
    const std::string stem = fmt::format("{}-{}", demo.product, demo.version);
    documents::Build build{.product = std::string(demo.product),
                           .upstream_version = std::string(demo.version),
                           .revision = 1,
                           // Named as the maker names its files: the launcher
                           // finds its own installer for this machine by name.
                           .installer_path = fmt::format("windows-x64/{}-windows-x64.msi", stem),
                           .release_notes = {{"en", fmt::format("notes/{}.en.md", stem)},
                                             {"ar", fmt::format("notes/{}.ar.md", stem)}}};
    const std::string installer = read_file(inputs.packages / (stem + ".msi"));
    build.installer_sha256 = vakro::feed::sha256_hex(installer);
    build.installer_size = installer.size();
    write_file(root / build.installer_path, installer);
    write_file(root / build.release_notes["en"], demo.notes.en);
    write_file(root / build.release_notes["ar"], demo.notes.ar);
    write_file(root / documents::manifest_path(build), documents::manifest_document(build));
    builds.push_back(std::move(build));
  }
  const std::string index = documents::index_document(builds, dates);
  const std::string signature = must(documents::signature_file(inputs.key, index));
  const std::string key_text = must(inputs.key.public_key_text());
  const auto verified = vakro::feed::parse_channel_index(index, signature, false, now,
                                                         vakro::feed::key_id_of(key_text), key_text);
  if (!verified || verified->trust != vakro::feed::IndexTrust::Trusted)
    fail(fmt::format("the launcher would refuse the index of {}", stage.name));
  write_file(root / kIndexPath, index);
  write_file(root / (std::string(kIndexPath) + ".sig"), signature);
  write_file(root / "catalog.json", documents::catalog_document(builds));
  // Signed by the right key, but over other bytes: it cannot verify.
  write_file(site / "bad-signature" / stage.name / "index.json.sig",
             must(documents::signature_file(inputs.key, index + " ")));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: vakro_demo_site KEY.pem CATALOG.json ICONS PACKAGES SITE\n", stderr);
    return 2;
  }
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const documents::Dates dates{.created = now - kDay, .expires = now - kDay + kValidity};
  try {
    const Inputs inputs = read_inputs(argv, now, dates);
    const fs::path site = argv[5];
    fs::remove_all(site / "bad-signature");
    write_stage(site, {.name = "stage1", .builds = {kPhoto100, kPdf100}}, inputs, now, dates);
    write_stage(site, {.name = "stage2", .builds = {kPhoto110, kPdf100, kLauncher051}}, inputs, now, dates);
  } catch (const fs::filesystem_error& error) {
    fail(error.what());
  }
  return 0;
}
