# zarvent_unity_test_programs(DIR): the native GoogleTest programs under DIR
# are compiled as unity builds. Most of a test file's compile time is
# GoogleTest's headers and the code of its macros, which every file of a
# program would otherwise compile anew. A file whose names clash with
# another file's of the same program (helpers in anonymous namespaces) is
# listed in ZARVENT_UNITY_SKIP and compiled on its own.
set(ZARVENT_UNITY_BATCH_SIZE 8 CACHE STRING "Test files per unity source of the native test programs (0: all)")
option(ZARVENT_UNITY_TESTS "Compile the native test programs as unity builds" ON)
set(ZARVENT_UNITY_SKIP
  tests/module/com_rules_test.cpp
  tests/parser/block_reads_test.cpp
  tests/parser/compact_index_test.cpp
  tests/parser/frame_index_test.cpp
  tests/parser/index_stop_test.cpp
  tests/parser/index_gaps_test.cpp
  tests/parser/sample_assembly_test.cpp)

include(${CMAKE_CURRENT_LIST_DIR}/targets_under.cmake)

function(zarvent_unity_test_programs dir)
  if(NOT ZARVENT_UNITY_TESTS)
    return()
  endif()
  zarvent_targets_under(${dir} targets)
  foreach(target ${targets})
    get_target_property(kind ${target} TYPE)
    if(NOT kind STREQUAL "EXECUTABLE")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZARVENT_UNITY_BATCH_SIZE})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
      if(relative IN_LIST ZARVENT_UNITY_SKIP)
        set_source_files_properties(${path} DIRECTORY ${source_dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
