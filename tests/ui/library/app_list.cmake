# The app list's forms and its empty notice.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app_list_test.cpp)
