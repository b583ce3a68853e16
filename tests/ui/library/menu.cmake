# The "…" menu, the build-status block and the "Product page" link: their
# views as tables of cases, and the painters drawn headless.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/menu_view_test.cpp
                                              ${CMAKE_CURRENT_LIST_DIR}/menu_headless_test.cpp)
