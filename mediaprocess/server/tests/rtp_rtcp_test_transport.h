// A small loopback UDP transport for the RTCP tests: instances of the
// transport kind of the instance table, one socket bound to 127.0.0.1 each,
// one attached user. It stands where the stack's transport layer will be.
#ifndef RTP_RTCP_TEST_TRANSPORT_H
#define RTP_RTCP_TEST_TRANSPORT_H

#include "os_lock.h"
#include "os_queue.h"
#include "rtp_rtcp.h"

// A transport bound to an ephemeral loopback port (*port receives it); 0 on failure.
u32 TestTransportCreate(OsMutex *lock, u16 *port);
void TestTransportSetRemote(u32 transport, u16 port);
// Pulls every queued packet of the attached user and sends it; the number sent.
u32 TestTransportPump(u32 transport);
// Waits up to timeoutMs for one datagram and offers it to the attached user
// with the given shared flag; the receive callback's result, or -1 when
// nothing arrived.
int TestTransportReceive(u32 transport, int timeoutMs, u8 shared = 0);
// Offers bytes to the attached user as if they had arrived; the callback's result.
u32 TestTransportInject(u32 transport, const u8 *data, u32 len, u8 shared = 0, u8 skip = 0);
// Raw datagrams sent through TransportSendRaw.
u32 TestTransportRawSent(u32 transport);
// The socket, for a peer that reads what was sent.
int TestTransportSocket(u32 transport);

#endif
