# SRTP and SRTCP sessions of the crypto layer, included by this folder's
# CMakeLists.txt. They call the layer's algorithm records; until those are in
# the server library the sessions are built into their test program only,
# beside a stand-in of the records over EVP.
set(MP_CRYPTO_SRTP_SOURCES crypto_srtp.cpp)

# libsrtp2 is the peer of the interop cases.
pkg_check_modules(LIBSRTP2 IMPORTED_TARGET libsrtp2)
if(LIBSRTP2_FOUND)
  nuvi_test(mediaprocess_crypto_srtp_test LABEL mediaprocess
    SOURCES tests/crypto_srtp_test.cpp tests/crypto_srtp_algo_standin.cpp ${MP_CRYPTO_SRTP_SOURCES}
    DEPS nuvi_mediaprocess_msg OpenSSL::Crypto PkgConfig::LIBSRTP2)
  if(TARGET mediaprocess_crypto_srtp_test)
    target_include_directories(mediaprocess_crypto_srtp_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
else()
  message(WARNING "libsrtp2 not found: mediaprocess_crypto_srtp_test is not built (tools/install-deps)")
endif()
