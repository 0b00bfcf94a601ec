# The whole RTP stack in one test program, with no part stood in: the
# buffer pool, the trace, the sequence buffers, the formats, the transports,
# RTCP, the receive and the send paths over loopback UDP and against the
# outside peers. Included by this folder's CMakeLists.txt after every list
# of the stack's parts; the stand-ins left are those of the server task's
# neighbours, which are no part of the stack.
set(MP_RTP_STACK_SOURCES ${MP_RTP_UTIL_SOURCES} ${MP_RTP_INSTANCE_SOURCES} ${MP_RTP_TRANSPORT_TEST_SOURCES}
  ${MP_RTP_RTCP_SOURCES} ${MP_RTP_RECV_SOURCES} ${MP_RTP_SEND_SOURCES} ${MP_RTP_BUFQ_SOURCES}
  ${MP_RTP_BUFFER_SOURCES})
nuvi_test(mediaprocess_rtp_stack_test LABEL mediaprocess
  SOURCES tests/rtp_stack_test.cpp service/media_process_log.cpp
    ${MP_SERVER_STANDIN_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS} ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_rtp_stack_test hid rtp)
if(TARGET mediaprocess_rtp_stack_test)
  target_include_directories(mediaprocess_rtp_stack_test PRIVATE ${MP_SERVER_FOLDERS})
endif()

# The bench builds the same sources in (the library keeps the stack's symbols to itself).
set(MP_RTP_STACK_BENCH_SOURCES ${MP_RTP_STACK_SOURCES} service/media_process_log.cpp
  ${MP_SERVER_STANDIN_SOURCES})
list(TRANSFORM MP_RTP_STACK_BENCH_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
set_property(GLOBAL PROPERTY NUVI_RTP_STACK_SOURCES ${MP_RTP_STACK_BENCH_SOURCES})
