# The RTP stack's instance table and handles, included by this folder's
# CMakeLists.txt. Its test builds the sources in, with the key-management
# stand-in for the random tags of the handles; the stack's later parts are
# the weak stand-ins of tests/rtp_stack_standin.cpp.
set(MP_RTP_INSTANCE_SOURCES rtp/rtp_instance.cpp rtp/rtp_kinds.cpp)
nuvi_test(mediaprocess_rtp_instances_test LABEL mediaprocess
  SOURCES tests/rtp_instance_test.cpp ${MP_RTP_INSTANCE_SOURCES} ${MP_RTP_TRANSPORT_TEST_SOURCES} ${MP_RTP_RTCP_SOURCES}
    tests/rtp_stack_standin.cpp ${MP_RTP_UTIL_SOURCES}
    service/media_process_log.cpp ${MP_SERVER_STANDIN_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
if(TARGET mediaprocess_rtp_instances_test)
  target_include_directories(mediaprocess_rtp_instances_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
