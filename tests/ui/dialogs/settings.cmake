# Filled by its part.
target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp)
# The cache section against a real backend and its cache worker.
target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/settings_cache_test.cpp)
target_link_libraries(vakro_ui_dialogs_tests PRIVATE vakro_services vakro_test_support)
# What the settings window returned, carried out.
target_sources(vakro_ui_dialogs_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/settings_click_test.cpp)
