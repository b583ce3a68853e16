# Tests of repository product records, icon checks and brand names.
target_sources(vakro_feed_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/brand_name_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_check_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository_product_test.cpp)
