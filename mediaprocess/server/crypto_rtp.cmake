# The crypto layer's sessions, algorithms, trace and header lengths,
# included by this folder's CMakeLists.txt. The session kinds come with
# their own lists; until they are in, the test program builds with their
# weak stand-ins.
set(MP_CRYPTO_SOURCES crypto_rtp.cpp crypto_rtp_util.cpp)

nuvi_test(mediaprocess_crypto_rtp_test LABEL mediaprocess
  SOURCES tests/crypto_rtp_test.cpp tests/crypto_rtp_util_test.cpp tests/crypto_kinds_standin.cpp
    ${MP_CRYPTO_SOURCES} ${MP_RTP_UTIL_SOURCES}
  DEPS nuvi_mediaprocess_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS})
if(TARGET mediaprocess_crypto_rtp_test)
  target_include_directories(mediaprocess_crypto_rtp_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endif()
