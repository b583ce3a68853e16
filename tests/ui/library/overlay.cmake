# The details drawer's overlay drawn headless: its slide, keys, scrim,
# picture requests and the whole frame's review over it.
vakro_test(vakro_ui_library_overlay_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/overlay_test.cpp
  DEPENDS vakro_ui_frame vakro_ui_library vakro_test_fresh_catalog vakro_test_fresh_language)
