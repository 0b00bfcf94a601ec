# The whole RTP stack in one test program, with no part stood in: the
# buffer pool, the trace, the sequence buffers, the formats, the transports,
# RTCP, the receive and the send paths over loopback UDP and against the
# outside peers. Included by this folder's CMakeLists.txt.
nuvi_test(mediaprocess_rtp_stack_test LABEL mediaprocess
  SOURCES tests/rtp_stack_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS} ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_rtp_stack_test)
if(TARGET mediaprocess_rtp_stack_test)
  target_include_directories(mediaprocess_rtp_stack_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
