# Tests of repository product records, icon checks and brand names.
vakro_test(vakro_feed_product_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/brand_name_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icon_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/repository_product_test.cpp
  DEPENDS vakro_feed)
