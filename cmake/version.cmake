# The version of the build (scripts/version: the tag, or the commit count),
# written as zarvent_build_version.h into the tree's generated/ folder,
# which module/version.h includes. It is written when the tree is
# configured (ZARVENT_VERSION is then known to the tests' definitions) and
# again at every build by the target zarvent_version, but only when it
# changed, so that only what includes it is compiled again.
#
# Run with cmake -P (ROOT, OUT) it writes the header; included, it defines
# the target.
function(zarvent_write_version root out)
  execute_process(COMMAND bash ${root}/scripts/version
                  OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed OR NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "scripts/version gave no version of the form N.N.N ('${version}')")
  endif()
  set(text "// Written by cmake/version.cmake from scripts/version; not edited by hand.\n"
           "#define ZARVENT_VERSION_MAJOR ${CMAKE_MATCH_1}\n"
           "#define ZARVENT_VERSION_MINOR ${CMAKE_MATCH_2}\n"
           "#define ZARVENT_VERSION_PATCH ${CMAKE_MATCH_3}\n"
           "#define ZARVENT_VERSION_STRING \"${version}\"\n")
  string(CONCAT text ${text})
  set(old "")
  if(EXISTS ${out})
    file(READ ${out} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${out} "${text}")
  endif()
  set(ZARVENT_VERSION ${version} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  zarvent_write_version(${ROOT} ${OUT})
  return()
endif()

set(ZARVENT_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
zarvent_write_version(${CMAKE_SOURCE_DIR} ${ZARVENT_GENERATED_DIR}/zarvent_build_version.h)
message(STATUS "zarvent version: ${ZARVENT_VERSION}")
add_custom_target(zarvent_version
                  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}
                          -DOUT=${ZARVENT_GENERATED_DIR}/zarvent_build_version.h -P ${CMAKE_CURRENT_LIST_FILE}
                  BYPRODUCTS ${ZARVENT_GENERATED_DIR}/zarvent_build_version.h
                  VERBATIM)
