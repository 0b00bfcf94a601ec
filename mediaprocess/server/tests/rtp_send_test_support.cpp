// The RTCP instance's side of retransmission: its round-trip time and the requests it
// is handed, written as generic NACKs onto the test's link.
#include "rtp_send_test_support.h"

#include "rtp_rtcp.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_transport.h"

namespace rtp_send_test {

u32 g_rtt = 60;
std::vector<RtcpRequest> *g_requests = nullptr;
std::function<void(const u8 *, u32)> g_rtcpOut;

}  // namespace rtp_send_test

using namespace rtp_send_test;

// The round-trip time the RTCP instance gives for retransmission.
u32 RtcpTtlForRetrans(u32)
{
    return g_rtt;
}

namespace {

void Record(u32 mode, u32 rtp, const u32 *req)
{
    if (g_requests == nullptr) {
        return;
    }
    RtcpRequest r{ mode, rtp, {} };
    for (u32 i = 0; i < req[0]; i++) {
        r.entries.emplace_back(req[1 + 2 * i], req[2 + 2 * i]);
    }
    g_requests->push_back(r);
}

}  // namespace

// Writes the request as generic NACKs of up to 32 items for the link of the test.
u32 RtcpNackReqRecovery(u32, u32 rtp, const RtcpReqList *list)
{
    const u32 *req = reinterpret_cast<const u32 *>(list);
    Record(RTP_CACHE_NACK, rtp, req);
    for (u32 done = 0; g_rtcpOut && done < req[0];) {
        RtcpPacket fb{};
        fb.fb.senderSsrc = 0x5151;
        fb.fb.mediaSsrc = RtpGetSSRC(rtp);
        u32 n = req[0] - done < RTCP_MAX_ITEMS ? req[0] - done : RTCP_MAX_ITEMS;
        for (u32 i = 0; i < n; i++) {
            fb.fb.nack[i].pid = static_cast<u16>(req[1 + 2 * (done + i)]);
            fb.fb.nack[i].blp = static_cast<u16>(req[2 + 2 * (done + i)]);
        }
        u8 wire[RTCP_FB_HDR_LEN + RTCP_MAX_ITEMS * RTCP_NACK_ITEM_LEN];
        g_rtcpOut(wire, RtpHdrWriteRtcpNack(wire, sizeof wire, &fb, n));
        done += n;
    }
    return 0;
}

u32 RtcpArqReqRecovery(u32, const RtcpReqList *list)
{
    const u32 *req = reinterpret_cast<const u32 *>(list);
    Record(RTP_CACHE_ARQ, 0, req);
    return 0;
}
