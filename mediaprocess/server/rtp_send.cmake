# The send path, stream identity and retransmission of RTP instances,
# included by this folder's CMakeLists.txt after the server library and the
# tests that build the instance table in.
set(MP_RTP_SEND_SOURCES rtp/rtp_send.cpp rtp/rtp_retrans.cpp rtp/rtp_recovery.cpp)
mp_server_sources(${MP_RTP_SEND_SOURCES})

# The instance table registers the send handler, and the stream layer sets
# the identity: their tests build these sources in with what they use.
foreach(t mediaprocess_rtp_instances_test mediaprocess_stream_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${MP_RTP_SEND_SOURCES} ${MP_RTP_BUFFER_SOURCES} ${MP_RTP_FORMATS_SOURCES}
     )
  endif()
endforeach()

# Two instances over loopback UDP, with their buffers in the stack's pool.
nuvi_test(mediaprocess_rtp_send_test LABEL mediaprocess
  SOURCES tests/rtp_send_test.cpp tests/rtp_retrans_test.cpp tests/rtp_send_test_support.cpp
    ${MP_RTP_SEND_SOURCES} rtp/rtp_buffer.cpp ${MP_RTP_INSTANCE_SOURCES} ${MP_RTP_BUFFER_SOURCES} ${MP_RTP_FORMATS_SOURCES}
    ${MP_RTP_UTIL_SOURCES} tests/rtp_stack_standin.cpp service/media_process_log.cpp ${MP_SERVER_STANDIN_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
if(TARGET mediaprocess_rtp_send_test)
  target_include_directories(mediaprocess_rtp_send_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
