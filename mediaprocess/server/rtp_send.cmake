# The tests of the send path, stream identity and retransmission of RTP
# instances, included by this folder's CMakeLists.txt: two instances over
# loopback UDP, with their buffers in the stack's pool. The RTCP instance's
# answers are the tests' own (tests/rtp_send_test_support.cpp): the program
# links the objects of the HID link, the RTP stack and the server log but the
# RTCP instance's, whose other calls answer as the stack's stand-ins do.
nuvi_test(mediaprocess_rtp_send_test LABEL mediaprocess
  SOURCES tests/rtp_send_test.cpp tests/rtp_retrans_test.cpp tests/rtp_send_test_support.cpp
    tests/rtp_stack_standin.cpp
  DEPS nuvi_keym_server nuvi_om_cust_util)
mp_server_link_layers(mediaprocess_rtp_send_test FOLDERS hid rtp service
  EXCEPT rtp/rtp_rtcp.cpp rtp/rtp_rtcp_recv.cpp
    service/mediaprocess_server_msg.cpp service/mediaprocess_server_ops.cpp service/mediaprocess_server_task.cpp
    service/mediaprocess_debug.cpp)
