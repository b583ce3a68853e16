# Our own code builds with warnings as errors; third-party headers are
# included as system headers so their warnings never stop the build.
function(vakro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A static library of one subsystem folder: its sources, its public
# include root (src/) and the libraries it may use.
function(vakro_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  vakro_warnings(${name})
endfunction()
