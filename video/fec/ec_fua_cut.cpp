/*
 * Re-cutting of H.264 FU-A / H.265 FU packets and of single NAL unit packets
 * into FU pieces of nearly equal size before STND or RS protects them. The
 * pieces go into the encoder channel's data ring, from where the mode sends
 * and codes them; the last piece is built in the source packet's buffer.
 */
#include <string.h>

#include "vid_ec_internal.h"

namespace {

constexpr u32 kMinLen = 14;
constexpr u32 kRtpHead = 12;
constexpr u8 kH264FuA = 28;
constexpr u8 kH265Fu = 49;
constexpr u8 kH264StapA = 24;
constexpr u8 kH265Ap = 48;
constexpr u32 kWholeMaxLen = EC_MAX_PKT_LEN;
constexpr u32 kCutFlagKeepShort = 2;

/* One cut of a source packet: the fixed bytes every piece repeats. */
struct Cut {
    bool h265;
    u32 nalHead;       /* 1 (H.264) or 2 (H.265) */
    u8 head[2];        /* FU indicator or H.265 payload header of the pieces */
    u8 fuType;         /* type field of the FU header */
    bool startBit;     /* piece 0 carries S */
    bool endBit;       /* the last piece carries E */
    u32 dataOff;       /* first data byte in the source */
    u32 dataLen;       /* data bytes to share out */
};

u32 PieceHead(const Cut &c) { return kRtpHead + c.nalHead + 1; }

void WritePieceHead(u8 *dst, const u8 *rtpHeader, const Cut &c, bool first, bool last, bool marker)
{
    memmove(dst, rtpHeader, kRtpHead);
    dst[0] &= 0xF0u;
    dst[1] = marker ? (u8)(dst[1] | 0x80u) : (u8)(dst[1] & 0x7Fu);
    dst[kRtpHead] = c.head[0];
    if (c.nalHead == 2) {
        dst[kRtpHead + 1] = c.head[1];
    }
    u8 fu = c.fuType;
    if (first && c.startBit) fu |= 0x80u;
    if (last && c.endBit) fu |= 0x40u;
    dst[kRtpHead + c.nalHead] = fu;
}

void RingPut(tagEcEncMgnt *m, u8 *buf, u32 len)
{
    m->astData[m->udwDataWrIdx] = EC_ENC_SLOT_S{ buf, len };
    m->udwDataWrIdx = (m->udwDataWrIdx + 1) % EC_ENC_DATA_SLOTS;
    m->udwDataCnt++;
}

/* Number of pieces and piece size by the slice length and the open group;
 * 1 when the packet stays whole. */
u32 PieceCount(const tagEcEncMgnt *m, u32 len, u32 p, u32 *z)
{
    u32 s = m->stInit.uwSliceLen != 0 ? m->stInit.uwSliceLen : p;
    if (s == 0 || p + s / 2 < s) {
        return 1;
    }
    u32 big = (p + s / 2) / s;
    u32 size = (p + 2 * big) / big;
    u32 n = (p + size - 1) / size;
    if (n == 1 || (len <= kWholeMaxLen && m->stInit.uwSliceCutFlag == kCutFlagKeepShort)) {
        return 1;
    }
    if (m->ucEcType != VID_EC_ENC_TYPE_RS) {
        i64 count = (i64)m->udwGroupDataCnt;
        i64 gpn = (i64)m->udwGroupPktNum;
        if (count + (i64)n >= gpn - 1) {
            i64 room = gpn - count;
            i64 roomForSize = room > 0 ? room : 1;
            n = (u32)roomForSize;
            size = (u32)(((i64)p + 2 * roomForSize) / (i64)n);
            if (room <= 1) {
                return 1;
            }
        }
    }
    *z = size;
    return n;
}

u32 CutInto(void *handle, u8 *rtp, u32 len, const Cut &c, u32 n, u32 z, const char *fn)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    u32 chn = m->stInit.udwChanNo;
    if (m->udwDataCnt != 0) {
        EC_TRACE(2, "%s: Chn %d rtp buf is not empty %d !\n", fn, chn, m->udwDataCnt);
    }
    /* The ring holds 36 slots: never cut into more pieces than it has free. */
    u32 freeSlots = EC_ENC_DATA_SLOTS > m->udwDataCnt ? EC_ENC_DATA_SLOTS - m->udwDataCnt : 0;
    if (freeSlots == 0) {
        EC_TRACE(1, "%s: Chn %d rtp ring is full %d !\n", fn, chn, m->udwDataCnt);
        return 0;
    }
    if (n > freeSlots) {
        n = freeSlots;
        z = (c.dataLen + n - 1) / n;
    }
    bool marker = (rtp[1] & 0x80u) != 0;
    u8 rtpHeader[kRtpHead];
    memcpy(rtpHeader, rtp, kRtpHead);
    u32 head = PieceHead(c);
    u32 taken = 0;  /* data bytes already placed in pieces */
    u32 written = 0;
    bool rs = m->ucEcType == VID_EC_ENC_TYPE_RS;
    for (u32 i = 0; i + 1 < n && c.dataLen - taken > z; ++i) {
        u8 *buf = nullptr;
        u32 size = VID_EC_RTP_BUF_LEN;
        u32 got = m->pfnGetFreeRtpBuf(chn, &buf, &size);
        if (got == 0 && buf != nullptr && size < VID_EC_RTP_BUF_LEN) {
            m->pfnSndFullRtpBuf(chn, buf, 0);
            buf = nullptr;
        }
        if (got != 0 || buf == nullptr) {
            EC_TRACE(1, "%s: Chn %d can't get free rtp buf of no. %d pkt! sdwRtnVal = %d.\n", fn, chn, i, (int)got);
            if (i == 0) {
                RingPut(m, rtp, len);
                return 1;
            }
            continue;
        }
        if (rs) {
            m->stStat.udwRsBufGet++;
        } else {
            m->stStat.udwStndBufGet++;
        }
        WritePieceHead(buf, rtpHeader, c, taken == 0, false, false);
        memcpy(buf + head, rtp + c.dataOff + taken, z);
        RingPut(m, buf, z + head);
        taken += z;
        ++written;
    }
    u32 rest = c.dataLen - taken;
    memmove(rtp + head, rtp + c.dataOff + taken, rest);
    WritePieceHead(rtp, rtpHeader, c, taken == 0, true, marker);
    RingPut(m, rtp, rest + head);
    return written + 1;
}

/* Common checks; fills the cut's NAL header size and the offset of the NAL
 * header (*hdr). Returns false with the result in *rc. */
bool Checked(void *handle, const u8 *rtp, u32 len, const char *fn, Cut *c, u32 *hdr, u32 *rc)
{
    if (handle == nullptr) {
        *rc = 1;
        return false;
    }
    if (rtp == nullptr) {
        EC_TRACE(1, "%s: rtp data buf is null.\n", fn);
        *rc = 0;
        return false;
    }
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    c->h265 = m->stInit.udwVidPtl == VID_EC_PTL_H265;
    c->nalHead = c->h265 ? 2u : 1u;
    if (len < kMinLen || len <= kRtpHead + 4u * (rtp[0] & 0x0Fu) + c->nalHead + 1) {
        EC_TRACE(1, "%s: rtp data len %d error.\n", fn, len);
        *rc = 0;
        return false;
    }
    *hdr = kRtpHead + 4u * (rtp[0] & 0x0Fu);
    return true;
}

/* Cuts into pieces, or stores the packet whole when it stays one. */
u32 CutOrStore(void *handle, u8 *rtp, u32 len, const Cut &c, u32 hdr, const char *fn)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    u32 z = 0;
    u32 n = PieceCount(m, len, len - hdr - c.nalHead, &z);
    if (n == 1) {
        RingPut(m, rtp, len);
        return 1;
    }
    return CutInto(handle, rtp, len, c, n, z, fn);
}

} // namespace

u32 VidCutRfc3984FuAPkt(void *handle, u8 *rtp, u32 len)
{
    const char *fn = "VidCutRfc3984FuAPkt";
    u32 rc = 0, hdr = 0;
    Cut c{};
    if (!Checked(handle, rtp, len, fn, &c, &hdr, &rc)) {
        return rc;
    }
    u32 type = c.h265 ? ((rtp[hdr] >> 1) & 0x3Fu) : (rtp[hdr] & 0x1Fu);
    bool ok = c.h265 ? (type == kH265Fu || type == kH264FuA) : type == kH264FuA;
    if (!ok) {
        EC_TRACE(1, "VidCutRfc3984FuAPkt: rtp nalu type %d error, data len %d.\n", type, len);
        return 0;
    }
    u8 fuHdr = rtp[hdr + c.nalHead];
    c.head[0] = rtp[hdr];
    c.head[1] = c.h265 ? rtp[hdr + 1] : 0;
    c.fuType = c.h265 ? (u8)(fuHdr & 0x3Fu) : (u8)(fuHdr & 0x1Fu);
    c.startBit = (fuHdr & 0x80u) != 0;
    c.endBit = (fuHdr & 0x40u) != 0;
    c.dataOff = hdr + c.nalHead + 1;
    c.dataLen = len - c.dataOff;
    return CutOrStore(handle, rtp, len, c, hdr, fn);
}

u32 VidRfc3984FragUnitA(void *handle, u8 *rtp, u32 len)
{
    const char *fn = "VidRfc3984FragUnitA";
    u32 rc = 0, hdr = 0;
    Cut c{};
    if (!Checked(handle, rtp, len, fn, &c, &hdr, &rc)) {
        return rc;
    }
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    u8 b0 = rtp[hdr];
    /* An aggregation packet is never cut: its pieces would carry type 24
     * (or 48) as their NAL type. */
    if (c.h265 ? ((b0 >> 1) & 0x3Fu) == kH265Ap : (b0 & 0x1Fu) == kH264StapA) {
        RingPut(m, rtp, len);
        return 1;
    }
    bool svc = m->stInit.udwIsSvc != 0;
    u32 p = len - hdr - c.nalHead;
    u32 z = 0;
    u32 n = PieceCount(m, len, p, &z);
    if (n == 1) {
        if (!c.h265 && !svc && (b0 & 0x60u) != 0) {
            rtp[hdr] = (u8)((b0 & 0x9Fu) | 0x40u);
        }
        RingPut(m, rtp, len);
        return 1;
    }
    if (c.h265) {
        c.head[0] = (u8)((b0 & 0x81u) | 0x62u);
        c.head[1] = rtp[hdr + 1];
        c.fuType = (u8)((b0 >> 1) & 0x3Fu);
    } else {
        u8 nri = (u8)(b0 & 0x60u);
        if (!svc) {
            nri = nri != 0 ? 0x40u : 0;
        }
        c.head[0] = (u8)(nri | kH264FuA);
        c.fuType = (u8)(b0 & 0x1Fu);
    }
    c.startBit = true;
    c.endBit = true;
    c.dataOff = hdr + c.nalHead;
    c.dataLen = len - c.dataOff;
    return CutInto(handle, rtp, len, c, n, z, fn);
}
