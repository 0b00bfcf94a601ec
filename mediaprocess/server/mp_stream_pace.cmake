# The test of the send-rate strategy's pacing, transmit-queue control and
# bandwidth split, included by this folder's CMakeLists.txt; it is defined
# once the RTP stack's lists are known.

function(mp_stream_pace_test)
  nuvi_test(mediaprocess_stream_pace_test LABEL mediaprocess
    SOURCES tests/mp_stream_pace_test.cpp tests/mp_stream_txq_test.cpp tests/mp_stream_split_test.cpp
      ${MP_STREAM_SOURCES} ${MP_STREAM_STANDIN_SOURCES} ${MP_RTP_UTIL_SOURCES} ${MP_CRYPTO_SOURCES}
      ${MP_RTP_INSTANCE_SOURCES} ${MP_RTP_TRANSPORT_SOURCES} ${MP_RTP_RTCP_SOURCES} ${MP_RTP_RECV_SOURCES}
      ${MP_RTP_SEND_SOURCES} ${MP_RTP_BUFQ_SOURCES} ${MP_RTP_BUFFER_SOURCES} rtp/rtp_hdr.cpp tests/rtp_stack_standin.cpp
      ${MP_HID_SOURCES} service/media_process_log.cpp ${MP_SERVER_STANDIN_SOURCES}
    DEPS nuvi_mediaprocess_msg nuvi_os_msg nuvi_keym_server nuvi_om_cust_util ${MP_SERVER_DEPS} ${MP_HID_DEPS})
  if(TARGET mediaprocess_stream_pace_test)
    target_include_directories(mediaprocess_stream_pace_test PRIVATE ${MP_SERVER_FOLDERS})
  endif()
endfunction()
cmake_language(DEFER CALL mp_stream_pace_test)
