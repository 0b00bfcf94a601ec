# The tests of the stream layer's session feedback, statistics and logs and
# its bandwidth detection, included by this folder's CMakeLists.txt after
# every list of the stack's parts. They link the whole stack's folders, for the
# estimators' tables and two ends over loopback UDP.
nuvi_test(mediaprocess_stream_bw_test LABEL mediaprocess
  SOURCES tests/mp_stream_bw_test.cpp tests/mp_stream_bw_loopback_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util nuvi_testing_services ${MP_SERVER_DEPS}
    ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_stream_bw_test)
if(TARGET mediaprocess_stream_bw_test)
  target_include_directories(mediaprocess_stream_bw_test PRIVATE ${MP_SERVER_FOLDERS})
endif()

# The loss log against the real log server.
nuvi_test(mediaprocess_stream_bw_log_test LABEL mediaprocess
  SOURCES tests/mp_stream_bw_log_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util nuvi_testing_services nuvi_om_log_client
    nuvi_om_log_server nuvi_om_log_config ${MP_SERVER_DEPS} ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_stream_bw_log_test)
if(TARGET mediaprocess_stream_bw_log_test)
  target_include_directories(mediaprocess_stream_bw_log_test PRIVATE ${MP_SERVER_FOLDERS})
  target_compile_definitions(mediaprocess_stream_bw_log_test PRIVATE NUVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
