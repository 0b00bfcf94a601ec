# The tests of the RTP buffer pool and queues, and of the stack's trace,
# instance prints and history, included by this folder's CMakeLists.txt.

# Buffers over a real queue map of the test process.
nuvi_test(mediaprocess_rtp_bufq_test LABEL mediaprocess
  SOURCES tests/rtp_buffer_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
mp_server_link_layers(mediaprocess_rtp_bufq_test)
if(TARGET mediaprocess_rtp_bufq_test)
  target_include_directories(mediaprocess_rtp_bufq_test PRIVATE ${MP_SERVER_FOLDERS})
endif()

# Trace, prints and history of real instances, in forked children (a program
# of its own, so no thread of the buffer tests is alive at a fork); the random
# tags come from the key-management server of the test process, the debug
# shell's commands reach the recording ssh client of the tests.
nuvi_test(mediaprocess_rtp_trace_test LABEL mediaprocess
  SOURCES tests/rtp_trace_test.cpp
  SUPPORT audio_server_test_ssh_support
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
mp_server_link_layers(mediaprocess_rtp_trace_test)
if(TARGET mediaprocess_rtp_trace_test)
  target_include_directories(mediaprocess_rtp_trace_test PRIVATE ${MP_SERVER_FOLDERS}
    ${CMAKE_SOURCE_DIR}/audio/server/tests)
endif()
