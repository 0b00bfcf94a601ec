# The test of the RTP stack's packet formats (RTP, RTCP, ARQ, redirect,
# multiplex), included by this folder's CMakeLists.txt.
nuvi_test(mediaprocess_rtp_formats_test LABEL mediaprocess
  SOURCES tests/rtp_hdr_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
mp_server_link_layers(mediaprocess_rtp_formats_test)
if(TARGET mediaprocess_rtp_formats_test)
  target_include_directories(mediaprocess_rtp_formats_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
