# The details drawer's overlay drawn headless: its slide, keys, scrim,
# picture requests and the whole frame's review over it.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/overlay_test.cpp)
