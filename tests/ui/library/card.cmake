# The cards and framed rows: the card view and the grid's geometry as
# tables, and the grid and rows drawn headless.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/card_view_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/card_grid_test.cpp)
