# The release feed's settings body and what it shows and changes.
target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/settings_body_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/settings_body_view_test.cpp)
