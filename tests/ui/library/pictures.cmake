# The window's own icons at each scale drawn at build time, with no librsvg
# in the process.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/builtin_pictures_test.cpp)
