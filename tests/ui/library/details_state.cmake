# The details drawer's state and geometry without drawing: picture index
# maths, opening an app, picture sources, keys, and where the drawer, its
# scrim, the lightbox and the add-repository column go.
target_sources(vakro_ui_library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/details_state_test.cpp)
