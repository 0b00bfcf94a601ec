# The engine's folders as build units, read from the layers file beside
# this one. A FOLDER/include line makes the interface target of that
# directory, which brings the include/ folders its line lists; any other
# line makes an object target that sees its own directory and the include/
# folders its line lists (and what those bring). An include that runs up
# or sideways past the list does not compile. A unit's target is
# nuvi_video_master_<folder>, with / as _ and ../ dropped (fec_include).
#
# nuvi_video_master_units(<deps>...): makes every unit; the object targets
# link <deps> (the libraries outside the engine). Sets NUVI_VIDEO_MASTER_OBJECTS
# and NUVI_VIDEO_MASTER_INCLUDES to the object and interface targets.
function(nuvi_video_master_unit_name folder out)
  string(REGEX REPLACE "^(\\.\\./)+" "" name "${folder}")
  string(REPLACE "/" "_" name "${name}")
  set(${out} nuvi_video_master_${name} PARENT_SCOPE)
endfunction()

function(nuvi_video_master_units)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${here}/layers)
  file(STRINGS ${here}/layers lines)
  set(objects)
  set(includes)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(REGEX MATCHALL "[^ \t]+" words "${line}")
    list(LENGTH words count)
    if(count LESS 2)
      continue()
    endif()
    list(POP_FRONT words folder rank)
    if(folder STREQUAL "face" OR folder STREQUAL "known")
      continue()
    endif()
    nuvi_video_master_unit_name(${folder} unit)
    set(seen)
    foreach(allowed IN LISTS words)
      if(NOT allowed MATCHES "(^|/)include$")
        message(FATAL_ERROR "video/master/layers: ${folder} may see only include/ folders, not ${allowed}")
      endif()
      nuvi_video_master_unit_name(${allowed} allowed_unit)
      list(APPEND seen ${allowed_unit})
    endforeach()
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${here} NORMALIZE OUTPUT_VARIABLE dir)
    if(folder MATCHES "(^|/)include$")
      add_library(${unit} INTERFACE)
      target_include_directories(${unit} INTERFACE $<BUILD_INTERFACE:${dir}>)
      target_link_libraries(${unit} INTERFACE ${seen})
      list(APPEND includes ${unit})
    else()
      add_library(${unit} OBJECT)
      target_include_directories(${unit} PRIVATE ${dir})
      target_link_libraries(${unit} PRIVATE ${seen} ${ARGN})
      list(APPEND objects ${unit})
    endif()
  endforeach()
  set(NUVI_VIDEO_MASTER_OBJECTS ${objects} PARENT_SCOPE)
  set(NUVI_VIDEO_MASTER_INCLUDES ${includes} PARENT_SCOPE)
endfunction()
