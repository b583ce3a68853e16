# The footer, the navigation pane with the "New" badges, and the central
# panel, drawn headless with the window state's fakes.
vakro_test(vakro_ui_frame_panes_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/footer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/navigation_pane_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/central_panel_test.cpp
  DEPENDS vakro_ui_frame vakro_test_fresh_catalog vakro_test_fresh_language)
