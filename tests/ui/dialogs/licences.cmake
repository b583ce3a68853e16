# The licences view; one case reads the needed libraries of the executable
# and of the picture decoder program it runs.
target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/licences_test.cpp)
add_dependencies(vakro_ui_dialogs_tests VakroLauncher vakro_picture_decoder)
target_compile_definitions(vakro_ui_dialogs_tests PRIVATE VAKRO_LAUNCHER_PATH="$<TARGET_FILE:VakroLauncher>"
                                                          VAKRO_PICTURE_DECODER_PATH="$<TARGET_FILE:vakro_picture_decoder>"
                                                          VAKRO_FONT_CACHE="${VAKRO_FONT_CACHE}")
