# Feed errors, channel addresses, signatures, channel index and trust.
target_sources(vakro_feed PRIVATE
  channel_address.cpp
  channel_index.cpp
  feed_error.cpp
  json_variant.cpp
  requirements.cpp
  signature.cpp
  url.cpp
  verified_index.cpp)
