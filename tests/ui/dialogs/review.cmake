target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/review_view_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/review_test.cpp)
