# Tests of feed errors, channel addresses, signatures, channel index and trust.
target_sources(vakro_feed_tests PRIVATE
  channel_address_test.cpp
  channel_index_test.cpp
  feed_error_test.cpp
  requirements_test.cpp
  signature_test.cpp
  url_test.cpp
  verified_index_test.cpp)
