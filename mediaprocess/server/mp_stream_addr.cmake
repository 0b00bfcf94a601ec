# The test of the stream layer's session addressing, channel configuration
# and socket settings, included by this folder's CMakeLists.txt. It runs
# real transports over loopback UDP.
nuvi_test(mediaprocess_stream_addr_test LABEL mediaprocess
  SOURCES tests/mp_stream_addr_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS} ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_stream_addr_test)
if(TARGET mediaprocess_stream_addr_test)
  target_include_directories(mediaprocess_stream_addr_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
