# The card grid of the whole window under Xvfb, and Arabic in it, labelled
# "window" like the other whole-window tests.
target_sources(vakro_ui_library_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/whole_window_test.cpp
                                                     ${CMAKE_CURRENT_LIST_DIR}/arabic_window_test.cpp)
