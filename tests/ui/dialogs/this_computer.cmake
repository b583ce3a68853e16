# The This computer section.
target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/this_computer_test.cpp)
