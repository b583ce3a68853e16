# The About band in a real window.
target_sources(vakro_ui_dialogs_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/about_window_test.cpp)
