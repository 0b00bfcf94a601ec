# The crypto layer's tests, included by this folder's CMakeLists.txt. The
# peers are libsrtp2 (SRTP and SRTCP) and Python's cryptography (the sec and
# zir ciphers).
nuvi_test(mediaprocess_crypto_rtp_test LABEL mediaprocess
  SOURCES tests/crypto_rtp_test.cpp tests/crypto_rtp_util_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS})

nuvi_test(mediaprocess_crypto_ciphers_test LABEL mediaprocess
  SOURCES tests/crypto_zir_test.cpp tests/crypto_sec_test.cpp tests/crypto_srtp_mp_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS})

# libsrtp2 is a peer the set-up installs: without it the configuration stops.
pkg_check_modules(LIBSRTP2 REQUIRED IMPORTED_TARGET libsrtp2)
nuvi_test(mediaprocess_crypto_srtp_test LABEL mediaprocess
  SOURCES tests/crypto_srtp_test.cpp
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS} PkgConfig::LIBSRTP2)

foreach(t mediaprocess_crypto_rtp_test mediaprocess_crypto_ciphers_test mediaprocess_crypto_srtp_test)
  mp_server_link_layers(${t})
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${MP_SERVER_FOLDERS})
  endif()
endforeach()
