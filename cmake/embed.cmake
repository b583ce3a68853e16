# g++ 12 has no #embed: a small tool of ours turns files into a source file
# and a header. vakro_embed(<target> HEADER <name.h> NAMESPACE <ns>
#   BASE_DIR <dir> FILES <file>...) makes the static library <target>;
# each file is found by its path relative to BASE_DIR.
function(vakro_embed target)
  cmake_parse_arguments(E "" "HEADER;NAMESPACE;BASE_DIR" "FILES" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded)
  set(out_cpp ${out_dir}/${target}.cpp)
  set(out_h ${out_dir}/${E_HEADER})
  set(pairs)
  foreach(file IN LISTS E_FILES)
    get_filename_component(abs ${file} ABSOLUTE BASE_DIR ${E_BASE_DIR})
    file(RELATIVE_PATH rel ${E_BASE_DIR} ${abs})
    list(APPEND pairs ${rel} ${abs})
    list(APPEND deps ${abs})
  endforeach()
  add_custom_command(
    OUTPUT ${out_cpp} ${out_h}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND vakro_embed_tool ${out_cpp} ${out_h} ${E_NAMESPACE} ${pairs}
    DEPENDS vakro_embed_tool ${deps}
    COMMENT "Embedding files into ${target}"
    VERBATIM)
  add_library(${target} STATIC ${out_cpp} ${out_h})
  target_include_directories(${target} PUBLIC ${out_dir})
  target_link_libraries(${target} PUBLIC vakro_base)
  vakro_warnings(${target})
endfunction()
