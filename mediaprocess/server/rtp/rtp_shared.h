/*
 * What the receive path, the send path and RTCP call of one another: the
 * round trip the retransmission paths read, and the receive statistics the
 * send path updates and RTCP's reports read. Below all three, so that none
 * of them includes another's header; rtp_recv.h, rtp_send.h and rtp_rtcp.h
 * include it.
 */
#ifndef RTP_SHARED_H
#define RTP_SHARED_H

#include "nuvi_base.h"
#include "rtp_buffer.h"
#include "rtp_instance.h"
#include "rtp_util.h"

NUVI_EXTERN_C_BEGIN

/* ---- round trip (rtp_rtcp.cpp, rtp_retrans.cpp) ---- */
/* The RTCP instance's round trip, or the default for the projection product. */
u32 RtcpTtlForRetrans(u32 h);
u32 RtpGetMaxAllowRtt(void);

/* ---- receive statistics (rtp_statistics.cpp) ---- */
/* One packet: length1 its bytes, length2 its octets (a sent packet: its
 * payload, the sender report's octet count). */
void RtpUpdateNetworkStatistics(RtpInstance *inst, u32 length1, u32 length2);
u32 RtpFillSource(u32 rtp, RtpReportBlock *out);
/* Sets or clears the buffer's test-drop bit by its seqIdx. */
void RtpTestLost(RTP_BUFFER *buf);

NUVI_EXTERN_C_END

#endif /* RTP_SHARED_H */
