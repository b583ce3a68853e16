# The window's look under Xvfb: toasts, edges, scroll bars and the focus
# ring, probed by pixel in both themes and in Arabic.
add_executable(vakro_ui_frame_look_window_tests ${CMAKE_CURRENT_LIST_DIR}/edges_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/toasts_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focus_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/scroll_bars_window_test.cpp)
target_link_libraries(vakro_ui_frame_look_window_tests
  PRIVATE vakro_ui_frame vakro_test_xvfb vakro_test_fresh_catalog vakro_test_fresh_language ${VAKRO_STB_LIBRARY}
          PkgConfig::GLFW GTest::gtest_main)
target_include_directories(vakro_ui_frame_look_window_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
vakro_warnings(vakro_ui_frame_look_window_tests)
vakro_gtest_entries(vakro_ui_frame_look_window_tests LABELS window)
