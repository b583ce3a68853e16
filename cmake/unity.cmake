# Parsing the standard library, fmt and GoogleTest takes most of a file's
# compile time: the libraries, tools and test programs compile their files
# in batches (CMake's unity build), each batch one compiler run. A file
# whose file-local names clash with another file of its target's, or whose
# headers' macros (Xlib's) would reach the files after it, is listed below
# and compiled alone. -DCMAKE_UNITY_BUILD=OFF compiles every file
# alone, as a check that each still includes what it uses.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

set(VAKRO_COMPILED_ALONE
  src/ui/toolkit/display_loss.cpp
  src/ui/toolkit/sub_buffer_copy.cpp
)

# After the targets exist: a source file's properties belong to the folder
# whose CMakeLists.txt (or a file it includes) made its target. Folders this
# tree leaves out (the tests of the fuzz tree) are passed over.
function(vakro_compile_alone)
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  set(next ${CMAKE_CURRENT_SOURCE_DIR})
  while(next)
    list(POP_FRONT next folder)
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
    list(APPEND next ${below})
  endwhile()
  foreach(file IN LISTS VAKRO_COMPILED_ALONE)
    get_filename_component(folder ${PROJECT_SOURCE_DIR}/${file} DIRECTORY)
    if(folder IN_LIST folders)
      set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} DIRECTORY ${folder}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
