# A Linux program has no version resource: its four-part file version is an
# ELF note, name "Vakro", type 1, the version text as its description. A
# file without one reads "0.0.0.0" (platform/file_version.h).
# vakro_file_version(<target> <a.b.c.d>)
function(vakro_file_version target version)
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "vakro_file_version: ${version} is not four numbers")
  endif()
  string(LENGTH "${version}" length)
  math(EXPR padded "(${length} + 4) / 4 * 4")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_file_version.cpp)
  file(GENERATE OUTPUT ${source} CONTENT "// The file version note, made by the build.
namespace {
struct VersionNote {
  unsigned name_size;
  unsigned description_size;
  unsigned type;
  char name[8];
  char description[${padded}];
};
[[gnu::section(\".note.vakro.version\"), gnu::used, gnu::aligned(4)]] const VersionNote file_version_note = {
    6, ${length}, 1, \"Vakro\", \"${version}\"};
}  // namespace
")
  target_sources(${target} PRIVATE ${source})
endfunction()
