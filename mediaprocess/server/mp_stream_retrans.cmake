# The tests of the line retransmission control and its FEC loss report,
# included by this folder's CMakeLists.txt after the data path's list: real
# users, sessions and channels of the stream layer with their RTP and RTCP
# instances on loopback UDP, the whole RTP stack and the buffer pool; the
# debug shell's commands reach the recording ssh client of the tests.
nuvi_test(mediaprocess_stream_retrans_test LABEL mediaprocess
  SOURCES tests/mp_stream_retrans_test.cpp
  SUPPORT audio_server_test_ssh_support
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util nuvi_testing_services
    nuvi_om_log_server nuvi_om_log_config ${MP_SERVER_DEPS}
    ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_stream_retrans_test)
if(TARGET mediaprocess_stream_retrans_test)
  target_include_directories(mediaprocess_stream_retrans_test PRIVATE ${MP_SERVER_FOLDERS}
    ${CMAKE_SOURCE_DIR}/audio/server/tests)
  target_compile_definitions(mediaprocess_stream_retrans_test PRIVATE NUVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
