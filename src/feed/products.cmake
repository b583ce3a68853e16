# Repository product records, icon checks and brand names.
target_sources(vakro_feed PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/brand_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository_product.cpp)
