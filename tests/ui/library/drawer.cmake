# The details drawer: its texts as tables, and its header and body drawn
# headless.
vakro_test(vakro_ui_library_drawer_text_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/drawer_text_test.cpp
  DEPENDS vakro_ui_state vakro_test_fresh_catalog vakro_test_fresh_language)
vakro_test(vakro_ui_library_drawer_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/drawer_test.cpp
  DEPENDS vakro_ui_library vakro_test_fresh_catalog vakro_test_fresh_language)
