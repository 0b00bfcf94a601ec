# The RTP stack's transports (records, addresses and ports, send and receive
# paths, counters and prints), included by this folder's CMakeLists.txt
# before the instance table, whose test builds them in. The library takes
# the list; the tests that build the stack in add the formats and the system
# adaptation beside it.
set(MP_RTP_TRANSPORT_SOURCES rtp/rtp_transport.cpp rtp/rtp_transport_io.cpp rtp/rtp_transport_print.cpp)
set(MP_RTP_TRANSPORT_TEST_SOURCES ${MP_RTP_TRANSPORT_SOURCES} rtp/rtp_hdr.cpp hid/mp_sys_adaptation.cpp)

# Two transports over loopback UDP, with the stack's instance table and its
# buffer pool.
nuvi_test(mediaprocess_rtp_transport_test LABEL mediaprocess
  SOURCES tests/rtp_transport_test.cpp ${MP_RTP_TRANSPORT_TEST_SOURCES} rtp/rtp_buffer.cpp rtp/rtp_instance.cpp rtp/rtp_kinds.cpp tests/rtp_stack_standin.cpp
    ${MP_RTP_UTIL_SOURCES} service/media_process_log.cpp ${MP_SERVER_STANDIN_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
if(TARGET mediaprocess_rtp_transport_test)
  target_include_directories(mediaprocess_rtp_transport_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
