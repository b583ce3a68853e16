# The app's action area: what it decides from the row, and the area drawn
# headless with the window state's fakes.
vakro_test(vakro_ui_library_action_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/action_view_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/action_button_test.cpp
  DEPENDS vakro_ui_library vakro_test_fresh_catalog vakro_test_fresh_language)
