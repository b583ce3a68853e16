# The app list's forms and its empty notice.
vakro_test(vakro_ui_library_list_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_list_test.cpp
  DEPENDS vakro_ui_library vakro_test_fresh_catalog vakro_test_fresh_language)
