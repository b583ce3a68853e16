# The banners, the close-to-tray notice and the wheel rewrite under reduced
# motion, driven headless.
target_sources(vakro_ui_frame_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/banners_test.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/tray_notice_test.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/wheel_input_test.cpp)
