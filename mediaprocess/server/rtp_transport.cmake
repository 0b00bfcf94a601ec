# The test of the RTP stack's transports (records, addresses and ports, send
# and receive paths, counters and prints), included by this folder's
# CMakeLists.txt: two transports over loopback UDP, with the stack's
# instance table and its buffer pool.
nuvi_test(mediaprocess_rtp_transport_test LABEL mediaprocess
  SOURCES tests/rtp_transport_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
mp_server_link_layers(mediaprocess_rtp_transport_test)
if(TARGET mediaprocess_rtp_transport_test)
  target_include_directories(mediaprocess_rtp_transport_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
