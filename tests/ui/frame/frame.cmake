# The frame's composition and the window's own buttons and border, headless.
target_sources(vakro_ui_frame_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/frame_probe.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/window_buttons_test.cpp)

# The frame in a real window under Xvfb, labelled "window" like the toolkit's
# whole-window tests.
add_executable(vakro_ui_frame_window_tests ${CMAKE_CURRENT_LIST_DIR}/frame_window_test.cpp)
target_link_libraries(vakro_ui_frame_window_tests
  PRIVATE vakro_ui_frame vakro_test_xvfb vakro_test_fresh_catalog vakro_test_fresh_language ${VAKRO_STB_LIBRARY}
          PkgConfig::GLFW GTest::gtest_main)
target_include_directories(vakro_ui_frame_window_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
vakro_warnings(vakro_ui_frame_window_tests)
vakro_gtest_entries(vakro_ui_frame_window_tests LABELS window)
