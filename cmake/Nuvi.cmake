# Helpers that give every deliverable the same shape.

# nuvi_library(<target> [MODULE] SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# The target's output name is its own (libnuvi_os_thread.so for nuvi_os_thread);
# its include/ folder is public.
# TEST_SUPPORT: a library of test support (a stand-in): built into build/lib,
# never installed.
function(nuvi_library target)
  cmake_parse_arguments(A "MODULE;TEST_SUPPORT" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_MODULE)
    add_library(${target} MODULE ${A_SOURCES})
  else()
    add_library(${target} SHARED ${A_SOURCES})
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${target} PUBLIC
      $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(NOT A_TEST_SUPPORT)
    install(TARGETS ${target} LIBRARY DESTINATION lib RUNTIME DESTINATION bin)
  endif()
endfunction()

# The long and the busy tests' weights (cost and quarters of a core), by name.
include(${CMAKE_CURRENT_LIST_DIR}/test_weights.cmake)
set(nuvi_weights ${NUVI_TEST_WEIGHTS})
while(nuvi_weights)
  list(POP_FRONT nuvi_weights nuvi_w_name nuvi_w_cost nuvi_w_quarters)
  set(NUVI_TEST_COST_${nuvi_w_name} ${nuvi_w_cost})
  set(NUVI_TEST_QUARTERS_${nuvi_w_name} ${nuvi_w_quarters})
endwhile()

# A test program's own sources (those in a tests/ folder) mostly set up,
# wait and compare: in the optimised builds they compile at NUVI_TEST_OPT,
# in half the time or less of the build's own level. The library sources a
# test builds in keep the build's level. The programs listed in
# NUVI_TESTS_OPTIMISED, whose own sources compute (reference kernels, the
# tests' own encoders, picture comparisons), take NUVI_TEST_OPTIMISED_OPT:
# -O1 runs them as fast as -O2 and compiles in two thirds of its time.
# Debug builds keep theirs.
set(NUVI_TEST_OPT -O0 CACHE STRING "Optimisation of the test programs' own sources in optimised builds")
set(NUVI_TESTS_OPTIMISED
  h264kernels_test
  video_codec_h264dec_test
  video_codec_h264enc_test
  video_codec_h264se_order_test
)
set(NUVI_TEST_OPTIMISED_OPT -O1 CACHE STRING
  "Optimisation of the own sources of NUVI_TESTS_OPTIMISED in optimised builds (empty: the build's level)")
# The test programs' own sources start with one precompiled GoogleTest
# header (GCC), built once per level: most of a test source's front-end time
# is gtest.h. The header is compiled position-independent, as the Qt tests
# must be, and so are the own sources that use it. Library and generated
# sources of a test program keep their level and go without it.
option(NUVI_TEST_PCH "Test programs' own sources use one precompiled GoogleTest header" ON)
set(NUVI_TEST_PCH_SLOPPINESS pch_defines,time_macros)
if(NUVI_BUILD_TESTS AND NUVI_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(nuvi_test_pch_on ON)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/nuvi_test_pch.cpp CONTENT "// Unit of the tests' precompiled header.\n")
  foreach(holder nuvi_test_pch nuvi_test_pch_optimised)
    add_library(${holder} OBJECT ${CMAKE_BINARY_DIR}/nuvi_test_pch.cpp)
    target_link_libraries(${holder} PRIVATE GTest::gtest)
    target_compile_options(${holder} PRIVATE -fPIC $<$<CONFIG:RelWithDebInfo>:-g0>)
    target_precompile_headers(${holder} PRIVATE <gtest/gtest.h>)
  endforeach()
  target_compile_options(nuvi_test_pch PRIVATE $<$<NOT:$<CONFIG:Debug>>:${NUVI_TEST_OPT}>)
  target_compile_options(nuvi_test_pch_optimised PRIVATE $<$<NOT:$<CONFIG:Debug>>:${NUVI_TEST_OPTIMISED_OPT}>)
endif()

# nuvi_test_pch_launcher(<target>): a ccache launcher of the target takes
# the precompiled header (the cache's own settings refuse it otherwise).
function(nuvi_test_pch_launcher target)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      env CCACHE_SLOPPINESS=${NUVI_TEST_PCH_SLOPPINESS} ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()
if(nuvi_test_pch_on)
  nuvi_test_pch_launcher(nuvi_test_pch)
  nuvi_test_pch_launcher(nuvi_test_pch_optimised)
endif()

# nuvi_test_pch_own_only(<target>): only the test's own C++ sources take the
# precompiled header (the others compile at another level); run at the end of
# the test's folder, once its source list is complete.
function(nuvi_test_pch_own_only name)
  get_target_property(srcs ${name} SOURCES)
  get_target_property(dir ${name} SOURCE_DIR)
  foreach(src IN LISTS srcs)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
    get_source_file_property(own ${path} NUVI_TEST_OWN_SOURCE)
    if(NOT own OR NOT path MATCHES "\\.(cpp|cc|cxx)$")
      set_property(SOURCE ${path} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  get_target_property(autogen ${name} AUTOGEN_BUILD_DIR)
  if(NOT autogen)
    set(autogen ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen)
  endif()
  set_property(SOURCE ${autogen}/mocs_compilation.cpp PROPERTY SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(nuvi_test_own_level name)
  if(name IN_LIST NUVI_TESTS_OPTIMISED)
    set_property(TARGET ${name} PROPERTY NUVI_TEST_OWN_OPT ${NUVI_TEST_OPTIMISED_OPT})
  else()
    set_property(TARGET ${name} PROPERTY NUVI_TEST_OWN_OPT ${NUVI_TEST_OPT})
  endif()
  if(nuvi_test_pch_on)
    if(name IN_LIST NUVI_TESTS_OPTIMISED)
      target_precompile_headers(${name} REUSE_FROM nuvi_test_pch_optimised)
    else()
      target_precompile_headers(${name} REUSE_FROM nuvi_test_pch)
    endif()
    set_property(TARGET ${name} PROPERTY NUVI_TEST_OWN_PIC -fPIC)
    nuvi_test_pch_launcher(${name})
    cmake_language(EVAL CODE "cmake_language(DEFER CALL nuvi_test_pch_own_only [[${name}]])")
  endif()
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
    if(NOT rel MATCHES "(^|/)tests/")
      continue()
    endif()
    # Options of a source apply to every target of this folder that builds
    # it: the level is the compiling target's, so others keep their own.
    get_source_file_property(done ${path} NUVI_TEST_OWN_SOURCE)
    if(NOT done)
      set_property(SOURCE ${path} PROPERTY NUVI_TEST_OWN_SOURCE ON)
      set_property(SOURCE ${path} APPEND PROPERTY COMPILE_OPTIONS
        "$<$<NOT:$<CONFIG:Debug>>:$<TARGET_PROPERTY:NUVI_TEST_OWN_OPT>>" "$<TARGET_PROPERTY:NUVI_TEST_OWN_PIC>")
    endif()
  endforeach()
endfunction()

# nuvi_test_support(<name> SOURCES ... [DEPS ...] [DEFINES ...]): test
# support that many test programs build in, compiled once at the level of
# the tests' own sources; a test takes its objects with SUPPORT <name>. The
# DEPS only give what the sources compile with: each program links its own.
function(nuvi_test_support name)
  if(NOT NUVI_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;DEFINES" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} nuvi_testing GTest::gtest Threads::Threads)
  target_compile_definitions(${name} PRIVATE ${A_DEFINES})
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g0>
    $<$<NOT:$<CONFIG:Debug>>:${NUVI_TEST_OPT}>)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# nuvi_test(<name> LABEL <label> SOURCES ... [SUPPORT ...] [DEPS ...] [ENV ...] [OWN_NETWORK])
# One GoogleTest program per library, registered with CTest. OWN_NETWORK:
# the program runs in a network namespace of its own (a program that binds a
# port the product fixes, such as the client's media port or an endpoint's
# port, which another copy of it, or another such program, would take).
function(nuvi_test name)
  if(NOT NUVI_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "OWN_NETWORK" "LABEL;TIMEOUT;SHARDS" "SOURCES;SUPPORT;DEPS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_OWN_NETWORK)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:nuvi_testing_own_network>)
  endif()
  foreach(support IN LISTS A_SUPPORT)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${support}>)
  endforeach()
  # The test programs of the optimised build carry no debug information (a
  # quarter of their compile time and most of their link time); the
  # sanitizer builds, where failures are looked into, keep theirs.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g0>)
  nuvi_test_own_level(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} nuvi_testing GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # ThreadSanitizer's unoptimised builds run the heavy programs (the
  # encoder's 1080p sequences) several times slower.
  if(NUVI_TSAN)
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 3")
  endif()
  # A program of many long cases runs as SHARDS tests, each a share of its
  # cases (GoogleTest's sharding), which run side by side.
  if(NOT A_SHARDS)
    set(A_SHARDS 1)
  endif()
  foreach(shard RANGE 1 ${A_SHARDS})
    if(A_SHARDS EQUAL 1)
      set(test ${name})
      set(shard_env "")
    else()
      set(test ${name}_${shard}of${A_SHARDS})
      math(EXPR shard_index "${shard} - 1")
      set(shard_env "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${shard_index};")
    endif()
    add_test(NAME ${test} COMMAND ${name})
    # A client started by a test has its input agent write to /dev/null, never
    # to this machine's input devices; a test that reads the agent's events
    # points it elsewhere itself.
    set_tests_properties(${test} PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT}
      ENVIRONMENT "NUVI_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};PONTIVAR_UINPUT_PATH=/dev/null;${shard_env}${A_ENV}")
    if(DEFINED NUVI_TEST_COST_${name})
      math(EXPR shard_cost "${NUVI_TEST_COST_${name}} / ${A_SHARDS}")
      set_tests_properties(${test} PROPERTIES COST ${shard_cost} PROCESSORS ${NUVI_TEST_QUARTERS_${name}})
    endif()
  endforeach()
endfunction()

# nuvi_test_dependencies(<test> <target>...): targets a test program needs
# built before it runs (modules it loads by name); nothing without tests.
function(nuvi_test_dependencies name)
  if(NUVI_BUILD_TESTS)
    add_dependencies(${name} ${ARGN})
  endif()
endfunction()
