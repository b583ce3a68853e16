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
