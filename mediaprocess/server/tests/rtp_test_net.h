// Shared by the RTP stack's and the stream layer's tests and benches: the
// address of a port of 127.0.0.1, a transport's, an RTP instance's and an
// RTCP instance's record by its handle, and an RTP packet written into a
// buffer of the pool. No test framework here,
// so that the benches take it too.
#ifndef RTP_TEST_NET_H
#define RTP_TEST_NET_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

#include "rtp_buffer.h"
#include "rtp_hdr.h"
#include "rtp_instance.h"
#include "rtp_rtcp.h"
#include "rtp_transport.h"

namespace rtp_test {

inline TransAddr Loopback(u16 port)
{
    TransAddr a{};
    a.in4.sin_family = AF_INET;
    a.in4.sin_port = htons(port);
    a.in4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline TransportInstance *TransRec(u32 h)
{
    return static_cast<TransportInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].instance);
}

inline RtpInstance *RtpRec(u32 h)
{
    return static_cast<RtpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].instance);
}

inline RtcpInstance *RtcpRec(u32 h)
{
    return static_cast<RtcpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].instance);
}

// An RTP packet of bytes in all (header included) in b: payload type pt,
// sequence number seq, timestamp ts, SSRC 0x0A0B0C0D, the payload bytes fill.
inline void WritePacket(RTP_BUFFER *b, u8 pt, u16 seq, u32 ts, u32 bytes, u8 fill)
{
    RtpHdr h{};
    h.version = RTP_VERSION;
    h.pt = pt;
    h.seq = seq;
    h.ts = ts;
    h.ssrc = 0x0A0B0C0D;
    (void)RtpHdrWriteRtphdr(b->pData, &h);
    memset(b->pData + RTP_HDR_LEN, fill, bytes - RTP_HDR_LEN);
    b->dataLen = bytes;
}

}  // namespace rtp_test

#endif /* RTP_TEST_NET_H */
