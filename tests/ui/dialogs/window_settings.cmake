# The settings window over the whole window under Xvfb.
target_sources(vakro_ui_dialogs_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/settings_window_test.cpp)
