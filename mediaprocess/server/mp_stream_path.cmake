# The tests of the stream layer's data path and per-packet procedures,
# included by this folder's CMakeLists.txt: two channels of one stream layer
# over loopback UDP, with the whole RTP stack, its real threads and the log
# server of the test process.
nuvi_test(mediaprocess_stream_path_test LABEL mediaprocess
  SOURCES tests/mp_stream_path_test.cpp tests/mp_stream_procs_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util nuvi_testing_services
    nuvi_om_log_server nuvi_om_log_config ${MP_SERVER_DEPS} ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_stream_path_test)
if(TARGET mediaprocess_stream_path_test)
  target_include_directories(mediaprocess_stream_path_test PRIVATE ${MP_SERVER_FOLDERS})
  target_compile_definitions(mediaprocess_stream_path_test PRIVATE NUVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
