# The "…" menu, the build-status block and the "Product page" link: their
# views as tables of cases, and the painters drawn headless.
vakro_test(vakro_ui_library_menu_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/menu_view_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menu_headless_test.cpp
  DEPENDS vakro_ui_library vakro_test_fresh_catalog vakro_test_fresh_language)
