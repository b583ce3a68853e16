target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dialog_header_test.cpp)
