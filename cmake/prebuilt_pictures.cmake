# Pictures of ours drawn to pixels at build time, so the window never
# decodes an SVG itself: each SVG with rsvg-convert at every size it is
# drawn at (points) at every scale given, rounded up to whole pixels as the
# window rounds them, and embedded beside its SVG ("<stem>/picture.svg",
# "<stem>/<pixels>.png"; ui/toolkit/prebuilt_pictures.h reads them).
#
# vakro_prebuilt_pictures(<target> HEADER <h> NAMESPACE <ns> SCALES <s>...
#                         SIZES <points>... FILES <svg>... [SIZES ... FILES ...]...)
#
# Scales are quarters (1, 1.25, ...), which a float holds exactly, so the
# window's sizes round to the same pixels as here. A FILES list takes the
# SIZES before it; a file listed twice has the sizes of both.
find_program(VAKRO_RSVG_CONVERT rsvg-convert REQUIRED)

function(vakro_prebuilt_pictures target)
  set(mode "")
  set(header "")
  set(namespace "")
  set(scales "")
  set(sizes "")
  set(stems "")
  foreach(argument IN LISTS ARGN)
    if(argument MATCHES "^(HEADER|NAMESPACE|SCALES|SIZES|FILES)$")
      set(mode ${argument})
      if(mode STREQUAL "SIZES")
        set(sizes "")
      endif()
      continue()
    endif()
    if(mode STREQUAL "HEADER")
      set(header ${argument})
    elseif(mode STREQUAL "NAMESPACE")
      set(namespace ${argument})
    elseif(mode STREQUAL "SCALES")
      if(NOT argument MATCHES "^([0-9]+)(\\.(0|00|25|5|50|75))?$")
        message(FATAL_ERROR "vakro_prebuilt_pictures: the scale ${argument} is not in quarters")
      endif()
      set(whole ${CMAKE_MATCH_1})
      set(quarters ${CMAKE_MATCH_3})
      string(APPEND quarters "00")
      string(SUBSTRING ${quarters} 0 2 quarters)
      math(EXPR hundredths "${whole} * 100 + ${quarters}")
      list(APPEND scales ${hundredths})
    elseif(mode STREQUAL "SIZES")
      if(NOT argument MATCHES "^[0-9]+$")
        message(FATAL_ERROR "vakro_prebuilt_pictures: the size ${argument} is not whole points")
      endif()
      list(APPEND sizes ${argument})
    elseif(mode STREQUAL "FILES")
      if(NOT scales OR NOT sizes)
        message(FATAL_ERROR "vakro_prebuilt_pictures: ${argument} comes before its SCALES and SIZES")
      endif()
      get_filename_component(path ${argument} ABSOLUTE)
      get_filename_component(stem ${path} NAME_WE)
      if(stem IN_LIST stems)
        if(NOT path_${stem} STREQUAL path)
          message(FATAL_ERROR "vakro_prebuilt_pictures: ${path} and ${path_${stem}} share the name ${stem}")
        endif()
      else()
        list(APPEND stems ${stem})
        set(path_${stem} ${path})
        set(pixels_${stem} "")
      endif()
      foreach(points IN LISTS sizes)
        foreach(hundredths IN LISTS scales)
          math(EXPR pixels "(${points} * ${hundredths} + 99) / 100")
          list(APPEND pixels_${stem} ${pixels})
        endforeach()
      endforeach()
    else()
      message(FATAL_ERROR "vakro_prebuilt_pictures: unexpected ${argument}")
    endif()
  endforeach()

  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_pictures)
  set(outputs "")
  foreach(stem IN LISTS stems)
    set(path ${path_${stem}})
    set(pixels ${pixels_${stem}})
    list(REMOVE_DUPLICATES pixels)
    list(SORT pixels COMPARE NATURAL)
    set(dir ${out_dir}/${stem})
    set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                 COMMAND ${CMAKE_COMMAND} -E copy ${path} ${dir}/picture.svg)
    set(pictures ${dir}/picture.svg)
    foreach(side IN LISTS pixels)
      list(APPEND commands COMMAND ${VAKRO_RSVG_CONVERT} -w ${side} -h ${side} -o ${dir}/${side}.png ${path})
      list(APPEND pictures ${dir}/${side}.png)
    endforeach()
    add_custom_command(
      OUTPUT ${pictures}
      ${commands}
      DEPENDS ${path}
      COMMENT "Drawing ${stem} at the sizes the window draws it"
      VERBATIM)
    list(APPEND outputs ${pictures})
  endforeach()
  vakro_embed(${target}
    HEADER ${header}
    NAMESPACE ${namespace}
    BASE_DIR ${out_dir}
    FILES ${outputs})
endfunction()
