# cmake -DSOURCE_DIR=<tree> -DGENERATOR=<name> -P configure_without_tests.cmake
# Configures the tree with NUVI_BUILD_TESTS=OFF in a temporary folder of its
# own and fails with CMake's errors when the configuration stops.
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "no temporary folder")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} -G ${GENERATOR} -DNUVI_BUILD_TESTS=OFF
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${dir})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tree does not configure without tests:\n${errors}")
endif()
