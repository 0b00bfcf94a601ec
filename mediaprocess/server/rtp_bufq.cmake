# The RTP buffer pool and queues, and the stack's trace, instance prints and
# history, included by this folder's CMakeLists.txt after the server library.
# The stream layer's and the instance table's tests build the sources in as
# well (with the sequence buffers the prints read), since theirs call them.
set(MP_RTP_BUFQ_SOURCES rtp/rtp_buffer.cpp rtp/rtp_trace.cpp rtp/rtp_print.cpp)
mp_server_sources(${MP_RTP_BUFQ_SOURCES})
foreach(t mediaprocess_stream_test mediaprocess_rtp_instances_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${MP_RTP_BUFQ_SOURCES} ${MP_RTP_BUFFER_SOURCES})
  endif()
endforeach()

# Buffers over a real queue map of the test process.
nuvi_test(mediaprocess_rtp_bufq_test LABEL mediaprocess
  SOURCES tests/rtp_buffer_test.cpp rtp/rtp_buffer.cpp ${MP_RTP_UTIL_SOURCES} service/media_process_log.cpp
    ${MP_SERVER_STANDIN_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
if(TARGET mediaprocess_rtp_bufq_test)
  target_include_directories(mediaprocess_rtp_bufq_test PRIVATE ${MP_SERVER_FOLDERS})
endif()

# Trace, prints and history of real instances, in forked children (a program
# of its own, so no thread of the buffer tests is alive at a fork); the random
# tags come from the key-management stand-in, the debug shell's commands
# reach the recording ssh client of the tests.
nuvi_test(mediaprocess_rtp_trace_test LABEL mediaprocess
  SOURCES tests/rtp_trace_test.cpp ${MP_RTP_BUFQ_SOURCES} ${MP_RTP_BUFFER_SOURCES} ${MP_RTP_INSTANCE_SOURCES}
    tests/rtp_stack_standin.cpp ${MP_RTP_UTIL_SOURCES} service/media_process_log.cpp ${MP_SERVER_STANDIN_SOURCES}
    service/mediaprocess_debug.cpp vid/vid_debug.cpp crypto/crypto_rtp_util.cpp ${CMAKE_SOURCE_DIR}/audio/server/tests/aud_test_ssh.cpp
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
if(TARGET mediaprocess_rtp_trace_test)
  target_include_directories(mediaprocess_rtp_trace_test PRIVATE ${MP_SERVER_FOLDERS}
    ${CMAKE_SOURCE_DIR}/audio/server/tests)
endif()
