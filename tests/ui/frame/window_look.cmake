# The window's look under Xvfb: toasts, edges, scroll bars and the focus
# ring, probed by pixel in both themes and in Arabic, in the frame's
# whole-window program.
target_sources(vakro_ui_frame_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/edges_window_test.cpp
                                                   ${CMAKE_CURRENT_LIST_DIR}/focus_window_test.cpp
                                                   ${CMAKE_CURRENT_LIST_DIR}/scroll_bars_window_test.cpp
                                                   ${CMAKE_CURRENT_LIST_DIR}/toasts_window_test.cpp)
