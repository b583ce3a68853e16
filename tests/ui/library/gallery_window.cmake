# The lightbox in a real window under Xvfb, probed by pixel, and the window
# host's zoom-in cursor; labelled "window" like the other whole-window tests.
target_sources(vakro_ui_library_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gallery_window_test.cpp)
