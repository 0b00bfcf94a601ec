# The engine's folders as build units, read from the layers file beside
# this one. A FOLDER/include line makes the interface target of that
# directory, nuvi_audio_engine_<folder> with / as _ (base/msg/include:
# nuvi_audio_engine_base_msg_include), which brings the include/
# folders its line lists. A unit (nuvi_audio_engine_unit) compiles the
# sources of one folder and sees its own directory and the include/
# folders of that folder's line (and what those bring): an include that
# runs up or sideways past the list does not compile. Neighbours are
# named in layers only; a unit lists the libraries outside the engine.
#
# nuvi_audio_engine_layers(<deps>...): makes the interface targets; every
# unit and every interface links <deps> (the libraries outside the engine
# that every unit may use and whose types the contracts may name).
function(nuvi_audio_engine_folder_target folder out)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} nuvi_audio_engine_${name} PARENT_SCOPE)
endfunction()

function(nuvi_audio_engine_layers)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${here}/layers)
  file(STRINGS ${here}/layers lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(REGEX MATCHALL "[^ \t]+" words "${line}")
    list(LENGTH words count)
    if(count LESS 2)
      continue()
    endif()
    list(POP_FRONT words folder rank)
    set(seen)
    foreach(allowed IN LISTS words)
      if(allowed MATCHES "(^|/)include$")
        nuvi_audio_engine_folder_target(${allowed} allowed_target)
        list(APPEND seen ${allowed_target})
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY NUVI_AUDIO_ENGINE_SEES_${folder} ${seen})
    set_property(GLOBAL APPEND PROPERTY NUVI_AUDIO_ENGINE_FOLDERS ${folder})
    if(folder MATCHES "(^|/)include$")
      nuvi_audio_engine_folder_target(${folder} target)
      add_library(${target} INTERFACE)
      target_include_directories(${target} INTERFACE ${here}/${folder})
      target_link_libraries(${target} INTERFACE ${seen} ${ARGN})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY NUVI_AUDIO_ENGINE_UNIT_DEPS ${ARGN})
endfunction()

# nuvi_audio_engine_unit(<name> SOURCES <files>... [PUBLIC <deps>...]
#   [PRIVATE <deps>...]): an OBJECT target over sources of one folder. The
# deps are libraries outside the engine; a test that links the unit also
# sees the unit's own include/ folder.
function(nuvi_audio_engine_unit name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  set(engine ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(folder)
  foreach(source IN LISTS A_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(GET path PARENT_PATH dir)
    cmake_path(RELATIVE_PATH dir BASE_DIRECTORY ${engine} OUTPUT_VARIABLE rel)
    if(folder AND NOT folder STREQUAL rel)
      message(FATAL_ERROR "${name}: sources of two folders (${folder}, ${rel}); one unit is one folder")
    endif()
    set(folder ${rel})
  endforeach()
  get_property(folders GLOBAL PROPERTY NUVI_AUDIO_ENGINE_FOLDERS)
  if(NOT folder IN_LIST folders)
    message(FATAL_ERROR "${name}: folder ${folder} has no line in audio/engine/layers")
  endif()
  foreach(dep IN LISTS A_PUBLIC A_PRIVATE)
    if(dep MATCHES "^nuvi_audio_(engine_.*|aec_.*|fft|src|agc|ans|eq|ve|vad|plc|aplc|jb|zoveve|red|fec3|fec)(_headers)?$")
      message(FATAL_ERROR "${name} links ${dep}: a unit sees its neighbours through its line in audio/engine/layers")
    endif()
  endforeach()
  get_property(seen GLOBAL PROPERTY NUVI_AUDIO_ENGINE_SEES_${folder})
  get_property(deps GLOBAL PROPERTY NUVI_AUDIO_ENGINE_UNIT_DEPS)
  add_library(${name} OBJECT ${A_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name} PRIVATE ${engine}/${folder})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${seen} ${A_PRIVATE} ${deps})
  if(folder MATCHES "(^|/)include$")
    nuvi_audio_engine_folder_target(${folder} own)
    target_link_libraries(${name} INTERFACE ${own})
  elseif("${folder}/include" IN_LIST folders)
    nuvi_audio_engine_folder_target(${folder}/include own)
    target_link_libraries(${name} INTERFACE ${own})
  endif()
endfunction()
