# The tests of the video recovery judgement and the NACK lists, included by
# this folder's CMakeLists.txt after the data path's, whose folders they
# link. The video RTP fixture (tests/vid_rtp_fixture.*) sorts
# generated packets into the receive jitter buffer of a real stream.
set(VID_RTP_FIXTURE_SOURCES tests/vid_rtp_fixture.cpp)
nuvi_test(mediaprocess_vid_recovery_test LABEL mediaprocess
  SOURCES tests/vid_recovery_test.cpp ${VID_RTP_FIXTURE_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util nuvi_testing_services
    nuvi_om_log_server nuvi_om_log_config ${MP_SERVER_DEPS} ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_vid_recovery_test)
if(TARGET mediaprocess_vid_recovery_test)
  target_include_directories(mediaprocess_vid_recovery_test PRIVATE ${MP_SERVER_FOLDERS})
  target_compile_definitions(mediaprocess_vid_recovery_test PRIVATE NUVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
