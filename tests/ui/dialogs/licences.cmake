# The licences view; one case reads the executable's needed libraries.
target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/licences_test.cpp)
add_dependencies(vakro_ui_dialogs_tests VakroLauncher)
target_compile_definitions(vakro_ui_dialogs_tests PRIVATE VAKRO_LAUNCHER_PATH="$<TARGET_FILE:VakroLauncher>"
                                                          VAKRO_FONT_CACHE="${VAKRO_FONT_CACHE}")
