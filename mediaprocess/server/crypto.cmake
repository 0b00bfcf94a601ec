# The crypto layer's tests, included by this folder's CMakeLists.txt. They
# build the layer's sources in; the peers are libsrtp2 (SRTP and SRTCP) and
# Python's cryptography (the sec and zir ciphers).
set(MP_CRYPTO_TEST_SOURCES ${MP_CRYPTO_SOURCES} ${MP_RTP_UTIL_SOURCES} service/media_process_log.cpp)

nuvi_test(mediaprocess_crypto_rtp_test LABEL mediaprocess
  SOURCES tests/crypto_rtp_test.cpp tests/crypto_rtp_util_test.cpp ${MP_CRYPTO_TEST_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS})

nuvi_test(mediaprocess_crypto_ciphers_test LABEL mediaprocess
  SOURCES tests/crypto_zir_test.cpp tests/crypto_sec_test.cpp tests/crypto_srtp_mp_test.cpp
    ${MP_CRYPTO_TEST_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS})

# libsrtp2 is a peer the set-up installs: without it the configuration stops.
pkg_check_modules(LIBSRTP2 REQUIRED IMPORTED_TARGET libsrtp2)
nuvi_test(mediaprocess_crypto_srtp_test LABEL mediaprocess
  SOURCES tests/crypto_srtp_test.cpp ${MP_CRYPTO_TEST_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS} PkgConfig::LIBSRTP2)

foreach(t mediaprocess_crypto_rtp_test mediaprocess_crypto_ciphers_test mediaprocess_crypto_srtp_test)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${MP_SERVER_FOLDERS})
  endif()
endforeach()

# The bench builds the same sources in, beside libsrtp2.
set(MP_CRYPTO_BENCH_SOURCES ${MP_CRYPTO_TEST_SOURCES})
list(TRANSFORM MP_CRYPTO_BENCH_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
set_property(GLOBAL PROPERTY NUVI_CRYPTO_SOURCES ${MP_CRYPTO_BENCH_SOURCES})
