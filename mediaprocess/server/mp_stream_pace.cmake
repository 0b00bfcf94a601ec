# The test of the send-rate strategy's pacing, transmit-queue control and
# bandwidth split, included by this folder's CMakeLists.txt.
nuvi_test(mediaprocess_stream_pace_test LABEL mediaprocess
  SOURCES tests/mp_stream_pace_test.cpp tests/mp_stream_txq_test.cpp tests/mp_stream_split_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS} ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_stream_pace_test)
if(TARGET mediaprocess_stream_pace_test)
  target_include_directories(mediaprocess_stream_pace_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
