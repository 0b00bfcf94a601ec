# The stream layer's encryption (stream/mp_stream_crypto.cpp, in the layer's list),
# included by this folder's CMakeLists.txt after the crypto layer's list.
# Its test builds the stream layer, the RTP stack's transports and the crypto
# layer in and runs real transports over loopback UDP; libsrtp2 is the SRTP
# peer.
set(MP_STREAM_CRYPTO_TEST_SOURCES tests/mp_stream_crypto_test.cpp ${MP_STREAM_SOURCES}
  ${MP_STREAM_STANDIN_SOURCES} ${MP_RTP_UTIL_SOURCES} ${MP_RTP_INSTANCE_SOURCES} ${MP_RTP_TRANSPORT_SOURCES}
  ${MP_RTP_RTCP_SOURCES} ${MP_RTP_RECV_SOURCES} ${MP_RTP_SEND_SOURCES} ${MP_RTP_BUFQ_SOURCES}
  ${MP_RTP_BUFFER_SOURCES} rtp/rtp_hdr.cpp tests/rtp_stack_standin.cpp ${MP_HID_SOURCES} service/media_process_log.cpp
  ${MP_SERVER_STANDIN_SOURCES} ${MP_CRYPTO_SOURCES})
pkg_check_modules(MP_STREAM_CRYPTO_SRTP REQUIRED IMPORTED_TARGET libsrtp2)
nuvi_test(mediaprocess_stream_crypto_test LABEL mediaprocess
  SOURCES ${MP_STREAM_CRYPTO_TEST_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS} ${MP_HID_DEPS}
    PkgConfig::MP_STREAM_CRYPTO_SRTP)
if(TARGET mediaprocess_stream_crypto_test)
  target_include_directories(mediaprocess_stream_crypto_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
