# Writes the built-in catalogue document from its template at build time, so
# that each product's icon digest and size are those of the icon file built
# into the program; a placeholder without a value fails the build.
#
#   cmake -DTEMPLATE=<in> -DOUTPUT=<out> -DICON_DIR=<dir> -D<SETTING>=<value>... -P generate_builtin_catalog.cmake
#
# Placeholders: @ICON_SHA256_<id>@, @ICON_SIZE_<id>@ and @ICON_TAG_<id>@ (the
# digest's first eight digits) of <ICON_DIR>/<id>.svg; any other @NAME@ must
# be given with -DNAME=value.
foreach(required TEMPLATE OUTPUT ICON_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "generate_builtin_catalog: ${required} is not set")
  endif()
endforeach()

file(READ "${TEMPLATE}" text)
string(REGEX MATCHALL "@[A-Za-z0-9_]+@" placeholders "${text}")
list(REMOVE_DUPLICATES placeholders)
foreach(placeholder IN LISTS placeholders)
  string(REGEX REPLACE "^@(.*)@$" "\\1" name "${placeholder}")
  if(name MATCHES "^ICON_(SHA256|SIZE|TAG)_(.+)$")
    set(icon "${ICON_DIR}/${CMAKE_MATCH_2}.svg")
    if(NOT EXISTS "${icon}")
      message(FATAL_ERROR "generate_builtin_catalog: ${placeholder} names a missing icon ${icon}")
    endif()
    if(CMAKE_MATCH_1 STREQUAL "SIZE")
      file(SIZE "${icon}" ${name})
    else()
      file(SHA256 "${icon}" digest)
      if(CMAKE_MATCH_1 STREQUAL "TAG")
        string(SUBSTRING "${digest}" 0 8 digest)
      endif()
      set(${name} "${digest}")
    endif()
  elseif(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
    message(FATAL_ERROR "generate_builtin_catalog: no value for ${placeholder}")
  endif()
endforeach()

# Written only when the text changes, so the embedding step reruns only then.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${text}" @ONLY)
