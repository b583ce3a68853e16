# The banners, the close-to-tray notice and the wheel rewrite under reduced
# motion, driven headless.
vakro_test(vakro_ui_frame_banner_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/banners_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tray_notice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wheel_input_test.cpp
  DEPENDS vakro_ui_frame vakro_test_fresh_catalog vakro_test_fresh_language)
