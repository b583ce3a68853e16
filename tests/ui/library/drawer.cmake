# The details drawer: its texts as tables, and its header and body drawn
# headless.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/drawer_text_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/drawer_test.cpp)
