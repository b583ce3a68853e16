# The layering the build declares, checked against the sources: every
# `#include "x/..."` in src/<folder>/ must name the folder itself or a
# folder of a library it may use (its DEPENDS, followed through). Folders
# may nest ("ui/state"), and a library may be one header of a folder
# ("ui/context/frame_context.h"), an interface that lives beside its
# implementation; an include belongs to the longest folder it starts
# with, or to that header. The
# libraries record themselves here; after the last one, vakro_check_layering
# writes what each folder may include and adds the test that reads it.

function(vakro_record_layer name folder)
  set_property(GLOBAL APPEND PROPERTY VAKRO_LAYERS ${name})
  set_property(GLOBAL PROPERTY VAKRO_LAYER_FOLDER_${name} ${folder})
  set_property(GLOBAL PROPERTY VAKRO_LAYER_DEPENDS_${name} ${ARGN})
endfunction()

# The folders `name` may include, itself first.
function(vakro_allowed_folders name out)
  get_property(folder GLOBAL PROPERTY VAKRO_LAYER_FOLDER_${name})
  set(allowed ${folder})
  get_property(depends GLOBAL PROPERTY VAKRO_LAYER_DEPENDS_${name})
  get_property(layers GLOBAL PROPERTY VAKRO_LAYERS)
  foreach(dependency IN LISTS depends)
    if(dependency IN_LIST layers)
      vakro_allowed_folders(${dependency} below)
      list(APPEND allowed ${below})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

function(vakro_check_layering)
  get_property(layers GLOBAL PROPERTY VAKRO_LAYERS)
  set(text "# Written by cmake/layering.cmake: what each source folder may include.\n")
  set(folders "")
  foreach(name IN LISTS layers)
    get_property(folder GLOBAL PROPERTY VAKRO_LAYER_FOLDER_${name})
    vakro_allowed_folders(${name} allowed)
    list(APPEND folders ${folder})
    string(REPLACE "/" "__" key ${folder})
    string(APPEND text "set(VAKRO_ALLOWED_${key} \"${allowed}\")\n")
  endforeach()
  string(APPEND text "set(VAKRO_FOLDERS \"${folders}\")\n")
  file(WRITE ${PROJECT_BINARY_DIR}/layering.cmake "${text}")
  if(VAKRO_BUILD_TESTS)
    add_test(NAME Layering.IncludesFollowDeclaredDependencies
             COMMAND ${CMAKE_COMMAND} -DSOURCES=${PROJECT_SOURCE_DIR}/src
                     -DLAYERS=${PROJECT_BINARY_DIR}/layering.cmake -P ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake)
    set_tests_properties(Layering.IncludesFollowDeclaredDependencies PROPERTIES LABELS build)
  endif()
endfunction()
