# The details drawer's state and geometry without drawing: picture index
# maths, opening an app, picture sources, keys, and where the drawer, its
# scrim, the lightbox and the add-repository column go.
vakro_test(vakro_ui_library_details_state_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/details_state_test.cpp
  DEPENDS vakro_ui_library vakro_test_fresh_catalog vakro_test_fresh_language)
