# The add-repository page: its rules as tables, the page drawn headless,
# and the page kept in the frame's memory across a request and its answer.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/add_repository_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/add_repository_frame_test.cpp)

# The page in a real window under Xvfb, labelled "window".
target_sources(vakro_ui_library_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/add_repository_window_test.cpp)
