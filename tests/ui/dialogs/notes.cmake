target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/notes_view_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/release_notes_dialog_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/launcher_update_dialog_test.cpp)
