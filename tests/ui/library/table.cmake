# The app table: its pure sort rule, header look and row texts, and the
# table drawn headless.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/table_view_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/table_test.cpp)
