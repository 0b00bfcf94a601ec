# The tests of the stream layer's data path and per-packet procedures,
# included by this folder's CMakeLists.txt once the stream layer, the RTP
# stack and the crypto layer are listed.

# The stream layer with the whole RTP stack and the crypto layer, as the
# data path's tests and bench build them.
set(MP_STREAM_PATH_SOURCES ${MP_STREAM_SOURCES} ${MP_STREAM_STANDIN_SOURCES}
  ${MP_RTP_UTIL_SOURCES} ${MP_CRYPTO_SOURCES} ${MP_RTP_INSTANCE_SOURCES} ${MP_RTP_TRANSPORT_SOURCES}
  ${MP_RTP_RTCP_SOURCES} ${MP_RTP_RECV_SOURCES} ${MP_RTP_SEND_SOURCES} ${MP_RTP_BUFQ_SOURCES}
  ${MP_RTP_BUFFER_SOURCES} ${MP_RTP_FORMATS_SOURCES} ${MP_HID_SOURCES} service/media_process_log.cpp
  ${MP_SERVER_STANDIN_SOURCES})

# Two channels of one stream layer over loopback UDP, with the whole RTP
# stack, its real threads and the log server of the test process.
nuvi_test(mediaprocess_stream_path_test LABEL mediaprocess
  SOURCES tests/mp_stream_path_test.cpp tests/mp_stream_procs_test.cpp
    service/media_process_log.cpp ${MP_SERVER_STANDIN_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util nuvi_testing_services
    nuvi_om_log_server nuvi_om_log_config ${MP_SERVER_DEPS} ${MP_HID_DEPS})
mp_server_link_layers(mediaprocess_stream_path_test hid rtp crypto stream vid)
if(TARGET mediaprocess_stream_path_test)
  target_include_directories(mediaprocess_stream_path_test PRIVATE ${MP_SERVER_FOLDERS})
  target_compile_definitions(mediaprocess_stream_path_test PRIVATE NUVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# The data-path bench builds the same sources in (the library keeps the
# layer's symbols to itself).
set(MP_STREAM_PATH_BENCH_SOURCES ${MP_STREAM_PATH_SOURCES})
list(TRANSFORM MP_STREAM_PATH_BENCH_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
set_property(GLOBAL PROPERTY NUVI_MP_STREAM_PATH_SOURCES ${MP_STREAM_PATH_BENCH_SOURCES})
