/*
 * Looks a feed error's message up once per language and joins both halves.
 */
#include "channel/channel_texts.h"

#include "base/bilingual.h"

namespace vakro::channel {

std::string bilingual_message(feed::FeedError code) {
  return bilingual(feed::feed_error_message(code, "en"), feed::feed_error_message(code, "ar"));
}

}  // namespace vakro::channel
