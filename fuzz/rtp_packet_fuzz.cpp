// Fuzz target of the RTP stack's packet readers: one datagram as a transport
// receives it. It is read as an RTP packet (fixed header, extension and
// payload bounds), as an ARQ packet and a redirect header, with the
// multiplex prefix of every length, and as an RTCP compound walked packet by
// packet the way the RTCP receive path walks it, each accepted packet handed
// to every reader of its kind with exactly its own bytes. The receive path's
// header checks run with and without the extension check.
//
// The input is copied into a buffer of its exact size, so any read past it
// is caught by AddressSanitizer. Whatever the bytes: the payload lies inside
// the packet, the compound walk covers at most the datagram, no reader
// reports more items than fit its packet or its record, and a packet that
// reads writes back through its writer without growing.
//
// The datagram is then handed to the receive callback of an RTCP instance
// with a send and a receive RTP instance attached, as a transport hands it
// on: the walk stops at a bad length, counts it once, leaves the buffer's
// position as it was, and keeps the round-trip time in range. With the
// stream notify set (inputs whose last byte is odd) an APP packet is handed on with the
// buffer positioned at it through its head room, where it stays.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "rtp_hdr.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void ReadRtp(const u8 *p, u32 len)
{
    RtpHdr hdr;
    if (RtpHdrReadRtphdr(p, len, &hdr) != 0) {
        u8 back[RTP_HDR_LEN];
        Check(RtpHdrWriteRtphdr(back, &hdr) == RTP_HDR_LEN && memcmp(back, p, RTP_HDR_LEN) == 0);
    }
    Check(RtpHdrGetExtLen(p, len) <= len);
    u32 offset = 0;
    u32 size = 0;
    if (RtpHdrGetPayload(p, len, &offset, &size) == 0) {
        Check(offset >= RTP_HDR_LEN && offset <= len && size <= len - offset);
    }
}

/* What the receive path accepts has a version-2 header, a payload inside the
 * packet and, when checked, an extension of at most three words that ends
 * before the packet does. */
void CheckRecv(const u8 *p, u32 len)
{
    for (u8 extendCheck = 0; extendCheck <= 1; extendCheck++) {
        u32 words = 0;
        const u32 verdict = RtpRecvCheckPacket(p, len, extendCheck, &words);
        const bool shortOrOld = len <= RTP_HDR_LEN || (p[0] >> 6) != RTP_VERSION;
        Check((verdict == RTP_RECV_CHECK_SHORT) == shortOrOld);
        if (verdict != RTP_RECV_CHECK_OK) {
            continue;
        }
        Check(RtpHdrGetPayload(p, len, nullptr, nullptr) == 0);
        if (extendCheck != 0 && ((p[0] >> 4) & 1) != 0) {
            const u32 head = RTP_HDR_LEN + (p[0] & 0x0f) * RTP_CSRC_LEN;
            Check(words <= 3 && head + RTP_EXT_HEAD_LEN + words * 4 < len);
        }
    }
}

void ReadControl(const u8 *p, u32 len)
{
    RtpArq arq;
    if (RtpHdrReadArq(p, len, &arq) != 0) {
        Check(len == RTP_ARQ_LEN && RtpHdrIsArq(p, len));
    }
    RtpRedirect rd;
    if (RtpHdrReadRedirect(p, len, &rd) != 0) {
        Check(len >= RTP_REDIRECT_LEN);
    }
    for (u32 l = 0; l <= 6; l++) {
        const u64 id = RtpHdrReadMultiplex(p, len, l);
        Check(l == 2 ? id <= 0xffff : (l == 4 ? id <= 0xffffffffull : id == 0));
    }
}

/* One RTCP packet of exactly size bytes, through every reader of its kind. */
void ReadRtcp(const u8 *pkt, u32 size)
{
    std::vector<u8> own(pkt, pkt + size);
    const u8 *p = own.data();
    RtcpPacket rec;
    std::vector<u8> out(4096);
    switch (p[1]) {
    case RTCP_PT_SR:
    case RTCP_PT_RR: {
        const bool sr = p[1] == RTCP_PT_SR;
        const u32 got = sr ? RtpHdrReadSR(p, size, &rec) : RtpHdrReadRR(p, size, &rec);
        if (got != 0) {
            Check(got <= size && rec.common.count <= RTCP_MAX_COUNT);
            const u32 w = sr ? RtpHdrWriteRtcpSR(out.data(), got, rec.common.count, &rec)
                             : RtpHdrWriteRtcpRR(out.data(), got, rec.common.count, &rec);
            Check(w == got && memcmp(out.data() + 4, p + 4, got - 4) == 0);
        }
        break;
    }
    case RTCP_PT_RTPFB: {
        const u32 nack = RtpHdrReadNack(p, size, &rec);
        Check(nack <= RTCP_MAX_ITEMS && (nack == 0 || RTCP_FB_HDR_LEN + nack * RTCP_NACK_ITEM_LEN <= size));
        if (nack != 0) {
            Check(RtpHdrWriteRtcpNack(out.data(), static_cast<u32>(out.size()), &rec, nack) ==
                  RTCP_FB_HDR_LEN + nack * RTCP_NACK_ITEM_LEN);
        }
        const u32 tmmb = RtpHdrReadTmmb(p, size, &rec);
        Check(tmmb <= RTCP_MAX_ITEMS && (tmmb == 0 || RTCP_FB_HDR_LEN + tmmb * RTCP_TMMB_ITEM_LEN <= size));
        for (u32 i = 0; i < tmmb; i++) {
            Check(rec.fb.tmmb[i].ssrc != 0);
            (void)RtpHdrTmmbKbps(rec.fb.tmmb[i].value);
        }
        if (tmmb != 0) {
            Check(RtpHdrWriteRtcpTmmb(out.data(), RTCP_TMMB_MIN_LEN, &rec, RTCP_FMT_TMMBR) ==
                  RTCP_FB_HDR_LEN + tmmb * RTCP_TMMB_ITEM_LEN);
        }
        break;
    }
    case RTCP_PT_PSFB:
        Check(RtpHdrReadPli(p, size, &rec) == (size >= RTCP_PLI_LEN ? RTCP_PLI_LEN : 0));
        Check(RtpHdrReadFir(p, size, &rec) == (size >= RTCP_FIR_LEN ? RTCP_FIR_LEN : 0));
        break;
    case RTCP_PT_APP: {
        const u32 n = RtpHdrReadCtln(p, size, &rec);
        Check(n <= RTCP_MAX_ITEMS && (n == 0 || RTCP_CTLN_MIN_LEN + n * RTCP_CTLN_ITEM_LEN <= size));
        if (n != 0) {
            Check(memcmp(rec.ctln.name, "CTLN", 4) == 0);
            Check(RtpHdrWriteRtcpContinueLossNum(out.data(), static_cast<u32>(out.size()), n, &rec) ==
                  RTCP_CTLN_MIN_LEN + n * RTCP_CTLN_ITEM_LEN);
        }
        break;
    }
    default:
        break;
    }
    RtpHdrReadRtcphdr(p, size, &rec);
    RtpHdrReadFbhdr(p, size, &rec);
}

void WalkCompound(const u8 *p, u32 len)
{
    u32 at = 0;
    const u8 *pkt = nullptr;
    while (at < len) {
        const u32 size = RtpHdrCheckRtcphdr(p + at, len - at, &pkt);
        if (size == 0) {
            break;
        }
        Check(pkt == p + at && size >= RTCP_HDR_LEN && size <= len - at);
        ReadRtcp(pkt, size);
        at += size;
    }
    Check(at <= len);
}

// An RTCP instance whose send instance has SSRC 1 and receive instance SSRC 2.
struct Stack {
    OsMutex lock{};
    u32 rtcp = 0;
    bool ok = false;
    Stack()
    {
        u32 send = 0;
        u32 recv = 0;
        ok = OsMutexInitRecursive(&lock) == 0 && RtpInit() == 0 &&
             RtpCreateInstance(nullptr, &lock, RTP_KIND_RTCP, RTP_DIR_SENDRECV, &rtcp, 0) == 0 &&
             RtpCreateInstance(nullptr, &lock, RTP_KIND_RTP, RTP_DIR_SEND, &send, 0) == 0 &&
             RtpCreateInstance(nullptr, &lock, RTP_KIND_RTP, RTP_DIR_RECV, &recv, 0) == 0;
        if (ok) {
            u32 ssrc = 1;
            for (u32 h : { send, recv }) {
                auto *inst = static_cast<RtpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].instance);
                inst->ulSsrc = ssrc++;
                inst->running = 1;
                ok = ok && RtcpAttachRtpChannel(rtcp, h) == 0;
            }
        }
    }
};

// What the stream notify saw: the buffer at an APP packet inside the datagram.
const u8 *g_datagram = nullptr;
u32 g_datagramLen = 0;
bool g_appHanded = false;

void OnApp(void *, u32, u32 event, RTP_BUFFER *buf)
{
    Check(event == 2 && buf->pData == g_datagram + buf->headRoom && buf->headRoom + buf->dataLen == g_datagramLen);
    Check(buf->dataLen >= 4 && buf->pData[1] == 204);
    g_appHanded = true;
}

void Receive(u8 *p, u32 len)
{
    static Stack stack;
    Check(stack.ok);
    const bool notify = (p[len - 1] & 1) != 0;
    Check(RtcpSetStreamNotify(stack.rtcp, notify ? OnApp : nullptr) == 0);
    g_datagram = p;
    g_datagramLen = len;
    g_appHanded = false;
    auto *rec = static_cast<RtcpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(stack.rtcp)].instance);
    RTP_BUFFER buf{};
    buf.pData = p;
    buf.dataLen = len;
    TransRecvRecord r{};
    r.buffer = &buf;
    r.shared = p[0] & 1;
    const u32 bad = rec->badPkgCnt;
    (void)RtcpRecvData(stack.rtcp, &r);
    if (g_appHanded) {
        Check(buf.pData == p + buf.headRoom && buf.dataLen == len - buf.headRoom);
    } else {
        Check(buf.pData == p && buf.dataLen == len && buf.headRoom == 0);
    }
    Check(rec->badPkgCnt - bad <= 1);
    Check(rec->RTT <= RTCP_RTT_LIMIT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65535) {
        return 0;
    }
    std::vector<u8> buf(data, data + size);
    const u8 *p = buf.empty() ? nullptr : buf.data();
    const u32 len = static_cast<u32>(size);
    ReadRtp(p, len);
    CheckRecv(p, len);
    ReadControl(p, len);
    WalkCompound(p, len);
    if (p != nullptr) {
        Receive(buf.data(), len);
    }
    return 0;
}
