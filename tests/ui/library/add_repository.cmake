# The add-repository page: its rules as tables, the page drawn headless,
# and the page kept in the frame's memory across a request and its answer.
vakro_test(vakro_ui_library_add_repository_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/add_repository_test.cpp
  DEPENDS vakro_ui_library vakro_test_fresh_catalog vakro_test_fresh_language)
vakro_test(vakro_ui_library_add_repository_frame_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/add_repository_frame_test.cpp
  DEPENDS vakro_ui_frame vakro_test_fresh_catalog vakro_test_fresh_language)

# The page in a real window under Xvfb, labelled "window".
add_executable(vakro_ui_library_add_repository_window_tests ${CMAKE_CURRENT_LIST_DIR}/add_repository_window_test.cpp)
target_link_libraries(vakro_ui_library_add_repository_window_tests
  PRIVATE vakro_ui_frame vakro_test_xvfb vakro_test_fresh_catalog vakro_test_fresh_language ${VAKRO_STB_LIBRARY}
          PkgConfig::GLFW GTest::gtest_main)
target_include_directories(vakro_ui_library_add_repository_window_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
vakro_warnings(vakro_ui_library_add_repository_window_tests)
vakro_gtest_entries(vakro_ui_library_add_repository_window_tests LABELS window)
