# The app's action area: what it decides from the row, and the area drawn
# headless with the window state's fakes.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/action_view_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/action_button_test.cpp)
