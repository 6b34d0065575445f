# Headers are included by their path from the source root ("parser/...").
# A target sees a folder's headers only when it, or a target it links,
# asks for that folder here: each folder gets an include root of its own
# under the build tree, holding a link to the folder alone, so a target
# that does not depend on parser/ cannot include "parser/..." either.
#
#   zarvent_include(TARGET PUBLIC|PRIVATE|INTERFACE FOLDER...)
function(zarvent_include target scope)
  foreach(folder ${ARGN})
    string(REPLACE "/" "_" name "${folder}")
    set(root "${CMAKE_BINARY_DIR}/include_roots/${name}")
    if(NOT EXISTS "${root}/${folder}")
      get_filename_component(parent "${root}/${folder}" DIRECTORY)
      file(MAKE_DIRECTORY "${parent}")
      file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} "${root}")
  endforeach()
endfunction()
