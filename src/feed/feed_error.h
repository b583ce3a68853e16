#pragma once
// The refusal codes of the signed formats and the repository states, each
// with a fixed English and Arabic text.
#include <cstdint>
#include <string_view>

#include "model/repository_config.h"

namespace vakro::feed {

// 0 to 3 share their values and texts with the refused trust states.
enum class FeedError : std::uint8_t {
  NotSigned = 0,
  SignatureInvalid = 1,
  Expired = 2,
  FutureDated = 3,
  TooLarge = 4,
  Unreadable = 5,
  UnsupportedFormat = 6,
  InvalidReleaseData = 7,
  InvalidAddress = 8,
  ManifestMismatch = 9,
  UnexpectedSize = 10,
  IntegrityFailure = 11,
  DownloadUnreadable = 12,
};

// True when the texts are to be Arabic: the code's first two bytes are "ar"
// in lower case ("ar", "ar-EG", "arabic"); anything else is English.
[[nodiscard]] bool wants_arabic(std::string_view language);

// Texts live for the whole run. A value outside the enumeration (never
// produced by the system) gives the empty text.
[[nodiscard]] std::string_view feed_error_message(FeedError code, std::string_view language);
[[nodiscard]] std::string_view repository_status_label(model::RepositoryStatus status,
                                                       std::string_view language);

}  // namespace vakro::feed
