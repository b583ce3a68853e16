# Usage: cmake -DPROGRAM=<path> -P window_libraries.cmake
# Fails when the window's program needs librsvg or a library that only it
# brings, or names one to open later: the window draws its own SVGs from
# pixels made at build time and sends every other SVG to the picture
# decoder program.
set(libraries librsvg libcairo libpixman libpango libgobject libgio-2 libglib-2)
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE needed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed: ${status}")
endif()
set(offences "")
foreach(library IN LISTS libraries)
  if(needed MATCHES "${library}[^ ]*\\.so")
    list(APPEND offences "needs ${CMAKE_MATCH_0}")
  endif()
endforeach()
list(JOIN libraries "|" alternatives)
file(STRINGS ${PROGRAM} named REGEX "(${alternatives})[-.0-9a-z]*\\.so")
foreach(name IN LISTS named)
  list(APPEND offences "names ${name}")
endforeach()
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "${PROGRAM}:\n  ${text}")
endif()
