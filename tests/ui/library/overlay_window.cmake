# The details drawer over the card grid of the whole window under Xvfb,
# labelled "window" like the other whole-window tests.
target_sources(vakro_ui_library_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/overlay_window_test.cpp)
