# The frame's composition and the window's own buttons and border, headless.
vakro_test(vakro_ui_frame_composition_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/frame_probe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_buttons_test.cpp
  DEPENDS vakro_ui_frame vakro_test_fresh_catalog vakro_test_fresh_language)
