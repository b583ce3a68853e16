# The title bar and the menu bar, headless.
target_sources(vakro_ui_frame_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/menu_bar_test.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/title_bar_test.cpp)
