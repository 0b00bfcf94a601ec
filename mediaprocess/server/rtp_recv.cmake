# The test of the RTP stack's receive path, reception statistics and test
# loss, and the cache operations on an instance handle, included by this
# folder's CMakeLists.txt: two receive instances over loopback UDP and the
# stack's buffer pool; ffmpeg sends as an outside peer where it is installed.
nuvi_test(mediaprocess_rtp_recv_test LABEL mediaprocess
  SOURCES tests/rtp_recv_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
mp_server_link_layers(mediaprocess_rtp_recv_test)
if(TARGET mediaprocess_rtp_recv_test)
  target_include_directories(mediaprocess_rtp_recv_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
