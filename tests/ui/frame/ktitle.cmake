# The title bar and the menu bar, headless.
vakro_test(vakro_ui_frame_header_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/menu_bar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/title_bar_test.cpp
  DEPENDS vakro_ui_frame vakro_test_fresh_catalog vakro_test_fresh_language)
