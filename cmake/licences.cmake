# The licence texts the About page lists, taken at build time from what the
# launcher is made of: each Debian package whose library the executable
# links or compiles in gives its copyright file, the common licences those
# files cite come once each, and the embedded fonts give their own licence
# files. Only our MIT notice is a template of ours. The package list stands
# here once; a test compares it with the executable's needed libraries.
# libglx0 and libgdk-pixbuf-2.0-0 are needed by the Debug build's executable
# only, but by every build's process; libx11-6 is linked for the clipboard,
# libxml2 and zlib1g by the picture decoder program that the launcher runs.
set(VAKRO_LICENCE_PACKAGES
  libc6 libgcc-s1 libstdc++6 libfreetype6 libglfw3 libopengl0 libglx0 librsvg2-2 libgdk-pixbuf-2.0-0
  libglib2.0-0 libcairo2 libstb0 libcurl4 libssl3 libfribidi0 libfontconfig1 libsystemd0 libfmt9
  libicu72 libimgui-dev rapidjson-dev libx11-6 libxml2 zlib1g libjpeg62-turbo)
# family=path under the font cache
set(VAKRO_LICENCE_FONTS
  "Inter=inter-ui-4.1.1/LICENSE.txt"
  "Archivo=fontsource-variable-archivo-5.3.0/LICENSE"
  "Geist Mono=geist-1.7.2/LICENSE.txt")

set(_stage ${CMAKE_CURRENT_BINARY_DIR}/licences)
set(_files)
set(_firsts)
set(_cited)
set(_seen_texts)
set(_package_entries "")
set(_package_count 0)

# Packages with the same copyright file (the GCC runtime libraries, whose
# documentation folder is a link; libglvnd's libraries, with copies) share
# one entry.
foreach(pkg IN LISTS VAKRO_LICENCE_PACKAGES)
  set(doc /usr/share/doc/${pkg}/copyright)
  if(NOT EXISTS ${doc})
    message(FATAL_ERROR "No ${doc}: run scripts/install-deps first")
  endif()
  file(SHA256 ${doc} digest)
  list(FIND _seen_texts ${digest} at)
  if(at EQUAL -1)
    list(APPEND _seen_texts ${digest})
    set(_owners_${pkg} ${pkg})
    list(APPEND _firsts ${pkg})
    set(_first_of_${digest} ${pkg})
  else()
    set(first ${_first_of_${digest}})
    list(APPEND _owners_${first} ${pkg})
  endif()
endforeach()

foreach(first IN LISTS _firsts)
  set(doc /usr/share/doc/${first}/copyright)
  configure_file(${doc} ${_stage}/packages/${first} COPYONLY)
  list(APPEND _files packages/${first})
  list(JOIN _owners_${first} ", " owners)
  string(APPEND _package_entries "    {\"${owners}\", \"packages/${first}\"},\n")
  math(EXPR _package_count "${_package_count} + 1")
  file(READ ${doc} text)
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]+" refs "${text}")
  foreach(ref IN LISTS refs)
    # "see /usr/share/common-licenses/GPL-2." ends a sentence.
    string(REGEX REPLACE "\\.+$" "" ref "${ref}")
    if(NOT EXISTS ${ref})
      message(FATAL_ERROR "${doc} cites ${ref}, which is not on this system")
    endif()
    file(REAL_PATH ${ref} ref)
    get_filename_component(name ${ref} NAME)
    list(APPEND _cited ${name})
  endforeach()
endforeach()

# The Apache License has a section of its own, ahead of the packages.
configure_file(/usr/share/common-licenses/Apache-2.0 ${_stage}/common/Apache-2.0 COPYONLY)
list(APPEND _files common/Apache-2.0)
list(REMOVE_DUPLICATES _cited)
list(REMOVE_ITEM _cited Apache-2.0)
list(SORT _cited COMPARE NATURAL)
set(_cited_entries "")
foreach(name IN LISTS _cited)
  configure_file(/usr/share/common-licenses/${name} ${_stage}/common/${name} COPYONLY)
  list(APPEND _files common/${name})
  string(APPEND _cited_entries "    \"${name}\",\n")
endforeach()
list(LENGTH _cited _cited_count)

set(_font_entries "")
foreach(entry IN LISTS VAKRO_LICENCE_FONTS)
  string(REGEX MATCH "^([^=]+)=(.+)$" _ "${entry}")
  set(family ${CMAKE_MATCH_1})
  set(path ${VAKRO_FONT_CACHE}/${CMAKE_MATCH_2})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "No ${path}: run scripts/install-deps first")
  endif()
  string(REPLACE " " "-" file_name ${family})
  configure_file(${path} ${_stage}/fonts/${file_name} COPYONLY)
  list(APPEND _files fonts/${file_name})
  string(APPEND _font_entries "    {\"${family}\", \"fonts/${file_name}\"},\n")
endforeach()
list(LENGTH VAKRO_LICENCE_FONTS _font_count)

string(SUBSTRING "${VAKRO_RELEASE_DATE}" 0 4 VAKRO_LICENCE_YEAR)
configure_file(${PROJECT_SOURCE_DIR}/assets/licences/MIT.txt.in ${_stage}/MIT @ONLY)
list(APPEND _files MIT)

set(_package_names "")
foreach(pkg IN LISTS VAKRO_LICENCE_PACKAGES)
  string(APPEND _package_names "    \"${pkg}\",\n")
endforeach()
list(LENGTH VAKRO_LICENCE_PACKAGES _package_name_count)

vakro_embed(vakro_ui_licences
  HEADER licence_texts.h
  NAMESPACE vakro::licences::texts
  BASE_DIR ${_stage}
  FILES ${_files})
get_target_property(_embed_dirs vakro_ui_licences INTERFACE_INCLUDE_DIRECTORIES)
file(CONFIGURE OUTPUT ${_embed_dirs}/licence_list.h CONTENT "// Written by cmake/licences.cmake; do not edit.
#pragma once
#include <array>
#include <string_view>

namespace vakro::licences {

// The packages whose libraries the launcher links or compiles in.
inline constexpr std::array<std::string_view, ${_package_name_count}> kPackages{
${_package_names}};

struct PackageText {
  std::string_view packages;  // those sharing this copyright file, joined by \", \"
  std::string_view file;      // in licence_texts.h
};
inline constexpr std::array<PackageText, ${_package_count}> kPackageTexts{{
${_package_entries}}};

struct FontText {
  std::string_view family;
  std::string_view file;
};
inline constexpr std::array<FontText, ${_font_count}> kFontTexts{{
${_font_entries}}};

// The common licences the copyright files cite, each under \"common/\".
inline constexpr std::array<std::string_view, ${_cited_count}> kCitedLicences{
${_cited_entries}};

}  // namespace vakro::licences
" @ONLY)
