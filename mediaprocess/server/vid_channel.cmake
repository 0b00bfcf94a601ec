# The tests of the video channels and their packet inspection, included by
# this folder's CMakeLists.txt after the data path's. They link the whole
# stack in: real RTP instances and jitter buffers on the real pool, streams
# of the layer over loopback UDP; the debug replies reach the recording ssh
# client of the tests.
nuvi_test(mediaprocess_vid_channel_test LABEL mediaprocess
  SOURCES tests/vid_channel_test.cpp tests/vid_packet_inspect_test.cpp tests/vid_channel_path_test.cpp
  SUPPORT audio_server_test_ssh_support
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util nuvi_testing_services
    nuvi_om_log_server nuvi_om_log_config ${MP_SERVER_DEPS} ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_vid_channel_test)
if(TARGET mediaprocess_vid_channel_test)
  target_include_directories(mediaprocess_vid_channel_test PRIVATE ${MP_SERVER_FOLDERS}
    ${CMAKE_SOURCE_DIR}/audio/server/tests)
  target_compile_definitions(mediaprocess_vid_channel_test PRIVATE NUVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
