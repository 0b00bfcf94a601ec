# RTCP instances of the RTP stack (composing, sending and receiving
# compounds), included by this folder's CMakeLists.txt before the instance
# table, whose creation hooks they are. A test that builds these sources in
# needs the support list too: the packet formats.
set(MP_RTP_RTCP_SOURCES rtp/rtp_rtcp.cpp rtp/rtp_rtcp_recv.cpp)
set(MP_RTP_RTCP_SUPPORT rtp/rtp_hdr.cpp)

# Two instances over loopback UDP through the test's transport, on the
# stack's buffer pool; tshark decodes what is sent.
nuvi_test(mediaprocess_rtp_rtcp_test LABEL mediaprocess
  SOURCES tests/rtp_rtcp_test.cpp tests/rtp_rtcp_test_transport.cpp ${MP_RTP_RTCP_SOURCES} ${MP_RTP_RTCP_SUPPORT}
    rtp/rtp_buffer.cpp rtp/rtp_instance.cpp rtp/rtp_kinds.cpp tests/rtp_stack_standin.cpp ${MP_RTP_UTIL_SOURCES} service/media_process_log.cpp ${MP_SERVER_STANDIN_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
if(TARGET mediaprocess_rtp_rtcp_test)
  target_include_directories(mediaprocess_rtp_rtcp_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
