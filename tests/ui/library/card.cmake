# The cards and framed rows: the card view and the grid's geometry as
# tables, and the grid and rows drawn headless.
vakro_test(vakro_ui_library_card_view_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/card_view_test.cpp
  DEPENDS vakro_ui_state vakro_test_fresh_catalog vakro_test_fresh_language)
vakro_test(vakro_ui_library_card_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/card_grid_test.cpp
  DEPENDS vakro_ui_library vakro_test_fresh_catalog vakro_test_fresh_language)
