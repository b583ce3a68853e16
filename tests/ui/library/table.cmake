# The app table: its pure sort rule, header look and row texts, and the
# table drawn headless.
vakro_test(vakro_ui_library_table_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/table_view_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table_test.cpp
  DEPENDS vakro_ui_library vakro_test_fresh_catalog vakro_test_fresh_language)
