# The footer, the navigation pane with the "New" badges, and the central
# panel, drawn headless with the window state's fakes.
target_sources(vakro_ui_frame_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/footer_test.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/navigation_pane_test.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/central_panel_test.cpp)
