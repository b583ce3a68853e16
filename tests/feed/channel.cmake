# Tests of feed errors, channel addresses, signatures, channel index and trust.
vakro_test(vakro_feed_channel_tests
  SOURCES
    channel_address_test.cpp
    channel_index_test.cpp
    feed_error_test.cpp
    requirements_test.cpp
    signature_test.cpp
    url_test.cpp
    verified_index_test.cpp
  DEPENDS vakro_feed vakro_sign)
