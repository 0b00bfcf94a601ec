# The test of the RTP stack's RTCP instances (composing, sending and
# receiving compounds), included by this folder's CMakeLists.txt: two
# instances over loopback UDP on the stack's buffer pool; tshark decodes what
# is sent. The transport and what the receive path and retransmission take
# of RTCP are the test's own (tests/rtp_rtcp_test_transport.cpp,
# tests/rtp_rtcp_test.cpp): the program links the objects of the HID link,
# the RTP stack and the server log but theirs, whose other calls answer as
# the stack's stand-ins do.
nuvi_test(mediaprocess_rtp_rtcp_test LABEL mediaprocess
  SOURCES tests/rtp_rtcp_test.cpp tests/rtp_rtcp_test_transport.cpp tests/rtp_stack_standin.cpp
  DEPS nuvi_keym_server nuvi_om_cust_util)
mp_server_link_layers(mediaprocess_rtp_rtcp_test FOLDERS hid rtp service
  EXCEPT rtp/rtp_transport.cpp rtp/rtp_transport_io.cpp rtp/rtp_transport_print.cpp
    rtp/rtp_statistics.cpp rtp/rtp_retrans.cpp rtp/rtp_recovery.cpp
    service/mediaprocess_server_msg.cpp service/mediaprocess_server_ops.cpp service/mediaprocess_server_task.cpp
    service/mediaprocess_debug.cpp)
