# The sequence buffers of the RTP stack (jitter buffer and send buffer),
# included by this folder's CMakeLists.txt after the server library.
set(MP_RTP_BUFFER_SOURCES rtp/rtp_jitter_buffer.cpp)
mp_server_sources(${MP_RTP_BUFFER_SOURCES})

# The tests build the sources in over the stack's buffer pool.
nuvi_test(mediaprocess_rtp_buffers_test LABEL mediaprocess
  SOURCES tests/rtp_jitter_buffer_test.cpp ${MP_RTP_BUFFER_SOURCES} ${MP_RTP_UTIL_SOURCES} rtp/rtp_buffer.cpp
    service/media_process_log.cpp ${MP_SERVER_STANDIN_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
if(TARGET mediaprocess_rtp_buffers_test)
  target_include_directories(mediaprocess_rtp_buffers_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
