# Our own code builds with -Wall -Wextra. Warnings stop the build only with
# VAKRO_WERROR, which the Makefile turns on for every tree it builds: a plain
# build with another compiler or build type must not fail on a warning we
# have not seen. Third-party headers are included as system headers, so
# their warnings never show.
option(VAKRO_WERROR "Treat compiler warnings as errors" OFF)

function(vakro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VAKRO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A static library of one subsystem folder: its sources, its public
# include root (src/) and the libraries it may use.
function(vakro_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  vakro_warnings(${name})
  if(TARGET vakro_library_pch AND NOT name IN_LIST VAKRO_LIBRARIES_WITHOUT_PCH)
    target_precompile_headers(${name} REUSE_FROM vakro_library_pch)
  endif()
  # Folders under src/ are named by their path there ("ui/state").
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^\\.\\.")
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  endif()
  vakro_record_layer(${name} ${folder} ${L_DEPENDS})
endfunction()
