# The RTP stack's receive path, reception statistics and test loss, and the
# cache operations on an instance handle, included by this folder's
# CMakeLists.txt after the server library and every test that builds the
# instance table in (those get these sources and the ones they rest on).
set(MP_RTP_RECV_SOURCES rtp/rtp_recv.cpp rtp/rtp_recv_check.cpp rtp/rtp_statistics.cpp rtp/rtp_cache.cpp)
mp_server_sources(${MP_RTP_RECV_SOURCES})
foreach(test mediaprocess_rtp_instances_test mediaprocess_stream_test)
  if(TARGET ${test})
    target_sources(${test} PRIVATE ${MP_RTP_RECV_SOURCES} ${MP_RTP_BUFFER_SOURCES} ${MP_RTP_FORMATS_SOURCES}
     )
  endif()
endforeach()

# Two receive instances over loopback UDP and the stack's buffer pool;
# ffmpeg sends as an outside peer where it is installed.
nuvi_test(mediaprocess_rtp_recv_test LABEL mediaprocess
  SOURCES tests/rtp_recv_test.cpp ${MP_RTP_RECV_SOURCES} rtp/rtp_buffer.cpp ${MP_RTP_INSTANCE_SOURCES} ${MP_RTP_BUFFER_SOURCES}
    ${MP_RTP_FORMATS_SOURCES} ${MP_RTP_UTIL_SOURCES} tests/rtp_stack_standin.cpp service/media_process_log.cpp
    ${MP_SERVER_STANDIN_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
if(TARGET mediaprocess_rtp_recv_test)
  target_include_directories(mediaprocess_rtp_recv_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
