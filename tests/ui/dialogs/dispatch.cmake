target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dispatch_view_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/dispatch_test.cpp)
