# The test of the stream layer's encryption, included by this folder's
# CMakeLists.txt. It runs real transports over loopback UDP; libsrtp2 is the
# SRTP peer.
pkg_check_modules(MP_STREAM_CRYPTO_SRTP REQUIRED IMPORTED_TARGET libsrtp2)
nuvi_test(mediaprocess_stream_crypto_test LABEL mediaprocess
  SOURCES tests/mp_stream_crypto_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS} ${MP_HID_DEPS}
    PkgConfig::MP_STREAM_CRYPTO_SRTP)
mp_server_link_layers(mediaprocess_stream_crypto_test)
if(TARGET mediaprocess_stream_crypto_test)
  target_include_directories(mediaprocess_stream_crypto_test PRIVATE ${MP_SERVER_FOLDERS})
endif()
