# The RTP stack's packet formats (RTP, RTCP, ARQ, redirect, multiplex),
# included by this folder's CMakeLists.txt after the server library.
set(MP_RTP_FORMATS_SOURCES rtp/rtp_hdr.cpp)
mp_server_sources(${MP_RTP_FORMATS_SOURCES})

nuvi_test(mediaprocess_rtp_formats_test LABEL mediaprocess
  SOURCES tests/rtp_hdr_test.cpp ${MP_RTP_FORMATS_SOURCES}
  DEPS nuvi_mediaprocess_msg)
if(TARGET mediaprocess_rtp_formats_test)
  target_include_directories(mediaprocess_rtp_formats_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
