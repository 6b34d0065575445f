# zarvent_precompile_platform_header(DIR...): on windows, the product's
# targets under DIR compile platform/platform.h once per tree. It brings in
# windows.h and the DirectShow headers, whose parsing is nearly all of the
# compile time of a product file, and every product file includes it. The
# header is what each file includes first anyway; should the precompiled
# copy not fit a target's flags, the compiler reads the header itself.
# The native build, which compiles the same files without it, still
# finds a file that forgets an include.
include(${CMAKE_CURRENT_LIST_DIR}/targets_under.cmake)

function(zarvent_precompile_platform_header)
  set(precompiled ${CMAKE_BINARY_DIR}/platform_precompiled.cpp)
  file(WRITE ${precompiled} "")
  add_library(zarvent_platform_precompiled OBJECT ${precompiled})
  target_link_libraries(zarvent_platform_precompiled PRIVATE zarvent_platform_headers)
  target_precompile_headers(zarvent_platform_precompiled PRIVATE ${CMAKE_SOURCE_DIR}/platform/platform.h)
  foreach(dir ${ARGN})
    zarvent_targets_under(${CMAKE_SOURCE_DIR}/${dir} targets)
    foreach(target ${targets})
      get_target_property(kind ${target} TYPE)
      if(kind MATCHES "^(OBJECT_LIBRARY|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        target_precompile_headers(${target} REUSE_FROM zarvent_platform_precompiled)
      endif()
    endforeach()
  endforeach()
endfunction()
