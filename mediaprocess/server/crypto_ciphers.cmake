# The cipher sessions of the crypto layer: SRTP over several SSRCs, the sec
# and the zir cipher. They sit on the session and algorithm tables; until
# those are in the server library their test builds a stand-in of them in.
set(MP_CRYPTO_CIPHER_SOURCES crypto_srtp_mp.cpp crypto_rtp.cpp crypto_zir_srtp.cpp)

# Packets through real OpenSSL ciphers, checked against Python's
# cryptography as an independent reference.
nuvi_test(mediaprocess_crypto_ciphers_test LABEL mediaprocess
  SOURCES tests/crypto_zir_test.cpp tests/crypto_sec_test.cpp tests/crypto_srtp_mp_test.cpp
    tests/crypto_layer_standin.cpp ${MP_CRYPTO_CIPHER_SOURCES}
  DEPS nuvi_mediaprocess_server ${MP_SERVER_DEPS})
if(TARGET mediaprocess_crypto_ciphers_test)
  target_include_directories(mediaprocess_crypto_ciphers_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endif()
