# The drawer's pictures drawn headless: placeholders, the lead, its arrows,
# counter and thumbnails, the lightbox and their keys.
vakro_test(vakro_ui_library_gallery_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gallery_test.cpp
  DEPENDS vakro_ui_library vakro_test_fresh_catalog vakro_test_fresh_language ${VAKRO_STB_LIBRARY})
