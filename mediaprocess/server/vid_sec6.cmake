# The tests of the SEC6 window judgement, included by this folder's
# CMakeLists.txt after the data path's. They link the whole stack: the
# windows are judged over a real jitter buffer of packets of the real pool,
# and in a real video receive stream fed by the video RTP fixture.
nuvi_test(mediaprocess_vid_sec6_test LABEL mediaprocess
  SOURCES tests/vid_sec6_judge_test.cpp tests/vid_sec6_stream_test.cpp ${VID_RTP_FIXTURE_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util nuvi_testing_services
    nuvi_om_log_server nuvi_om_log_config ${MP_SERVER_DEPS} ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_vid_sec6_test)
if(TARGET mediaprocess_vid_sec6_test)
  target_include_directories(mediaprocess_vid_sec6_test PRIVATE ${MP_SERVER_FOLDERS})
  target_compile_definitions(mediaprocess_vid_sec6_test PRIVATE NUVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
