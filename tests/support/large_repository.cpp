/*
 * Builds a signed repository in memory: a fresh key, one JSON entry and one icon per product, the
 * document around the entries, and last the signature. The order matters, since each entry carries
 * its icon's hash and size and the signature covers the finished document. A step that fails
 * aborts the program, so a returned repository is complete.
 */
#include "support/large_repository.h"

#include <cstdlib>

#include <fmt/ranges.h>

#include "channel_documents/channel_documents.h"
#include "feed/digest.h"
#include "sign/signing.h"

namespace vakro::test_support {

std::string made_up_product_id(std::size_t i) {
  // Pads to three digits without cutting longer numbers: 7 gives "tool007" and 1000 gives
  // "tool1000", so ids stay distinct.
  return fmt::format("tool{:03}", i);
}

MadeUpRepository made_up_repository(std::string id, std::size_t products, std::string_view base_url,
                                    std::int64_t created, std::int64_t expires) {
  auto key = sign::SigningKey::generate(sign::KeyKind::Ed25519);
  if (!key) std::abort();
  auto key_text = key->public_key_text();
  if (!key_text) std::abort();
  MadeUpRepository made{.id = std::move(id), .public_key = std::move(*key_text)};
  std::vector<std::string> listed;
  for (std::size_t i = 0; i < products; ++i) {
    const std::string product = made_up_product_id(i);
    const std::string icon = made_up_icon(i);
    const std::string icon_path = "/icons/" + product + ".svg";
    // Doubled braces are literal JSON braces, and {0} repeats the product id. Product 4 is
    // "tool004" with order 104.
    listed.push_back(fmt::format(
        R"({{"id":"{0}","name":"{0}","display_name":"Tool {1:03} Photo Studio","app_id":"example.vakro.{0}",)"
        R"("category":{{"en":"Tools","ar":"أدوات"}},"tagline":{{"en":"A tool.","ar":"أداة."}},)"
        R"("icon":{{"url":"{2}{3}","sha256":"{4}","size":{5}}},)"
        R"("page":{{"en":"https://vakro.example/{0}","ar":"https://vakro.example/ar/{0}"}},)"
        R"("status":"released","stage":"alpha","order":{6},)"
        R"("source":{{"type":"vakro-channel","index":"{2}/channel/beta/index.json"}}}})",
        product, i, base_url, icon_path, feed::sha256_hex(icon), icon.size(), 100 + i));
    // These are the very bytes hashed and measured above; a changed icon would no longer match its
    // entry.
    made.icons.emplace_back(icon_path, icon);
  }
  made.document = channel_documents::repository_document(
      {.id = made.id, .name_en = "Many", .name_ar = "كثير", .publisher = "Many Publishing"},
      fmt::format("[{}]", fmt::join(listed, ",")), {.created = created, .expires = expires});
  // Signs the document as it now stands, so any later edit, even of `base_url` inside it, needs a
  // new signature.
  auto signature = channel_documents::signature_file(*key, made.document);
  if (!signature) std::abort();
  made.signature = std::move(*signature);
  return made;
}

}  // namespace vakro::test_support
