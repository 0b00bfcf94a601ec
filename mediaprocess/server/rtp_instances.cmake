# The test of the RTP stack's instance table and handles, included by this
# folder's CMakeLists.txt, with the key-management server of the test process
# for the random tags of the handles.
nuvi_test(mediaprocess_rtp_instances_test LABEL mediaprocess
  SOURCES tests/rtp_instance_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util nuvi_os_msg ${MP_SERVER_DEPS})
mp_server_link_layers(mediaprocess_rtp_instances_test)
if(TARGET mediaprocess_rtp_instances_test)
  target_include_directories(mediaprocess_rtp_instances_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
