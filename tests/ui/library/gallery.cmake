# The drawer's pictures drawn headless: placeholders, the lead, its arrows,
# counter and thumbnails, the lightbox and their keys.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gallery_test.cpp)
