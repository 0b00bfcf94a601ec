/*
 * Output of the STND/RS data ring in output mode 0: packets leave in ring
 * order with the holes of lost ones kept; with FU merging set, the fragments
 * of a slice are joined into one single-NAL-unit packet.
 */
#include <string.h>

#include "vid_ec_internal.h"

namespace {

constexpr u32 kRtpHead = 12;
constexpr u8 kH264FuA = 28;
constexpr u8 kH265Fu = 49;

u32 Slot(u32 start, u32 i) { return (start + i) % EC_RING_DATA_NUM; }

bool IsH265(const tagEcDecMgnt *m) { return m->stInit.udwVidPtl == VID_EC_PTL_H265; }

u32 FuHeadLen(const tagEcDecMgnt *m) { return IsH265(m) ? 3u : 2u; }

/* Payload offset of a held packet, 0 when the header runs past its end. */
u32 PayloadOff(const tagEcDecTndPktItem &it)
{
    if (it.udwRtpLth < kRtpHead) {
        return 0;
    }
    u32 off = kRtpHead + 4u * (it.pucRtpBuf[0] & 0x0Fu);
    return off <= it.udwRtpLth ? off : 0;
}

/* FU header of a fragment packet, or -1 when the packet is no fragment. */
int FuHeader(const tagEcDecMgnt *m, const tagEcDecTndPktItem &it)
{
    u32 off = PayloadOff(it);
    u32 hdr = FuHeadLen(m);
    if (off == 0 || off + hdr > it.udwRtpLth) {
        return -1;
    }
    const u8 *n = it.pucRtpBuf + off;
    bool fu = IsH265(m) ? ((n[0] >> 1) & 0x3Fu) == kH265Fu : (n[0] & 0x1Fu) == kH264FuA;
    return fu ? n[hdr - 1] : -1;
}

struct Walk {
    tagEcDecMgnt *m;
    const EcDecMergeTexts *t;
    u32 start;
    u32 gap = 0;     /* lost since the last packet sent */
    u32 *sndCnt;
};

void Send(Walk &w, tagEcDecTndPktItem &it)
{
    (*w.sndCnt)++;
    EcDecHandOn(w.m, it.pucRtpBuf, it.udwRtpLth, w.gap);
    w.gap = 0;
    EcDecResetItem(&it);
}

/* Slots [from, to) of the walk leave as they are (empty ones as holes). */
void SendEach(Walk &w, u32 from, u32 to)
{
    for (u32 i = from; i < to; ++i) {
        tagEcDecTndPktItem &it = w.m->stRing.astData[Slot(w.start, i)];
        if (it.bValid) {
            Send(w, it);
        } else {
            ++w.gap;
        }
    }
}

/* Slots [from, to) are lost: buffers back, each counted as a hole. */
void Drop(Walk &w, u32 from, u32 to)
{
    for (u32 i = from; i < to; ++i) {
        tagEcDecTndPktItem &it = w.m->stRing.astData[Slot(w.start, i)];
        if (it.bValid) {
            EcDecGiveBack(w.m, it.pucRtpBuf, it.udwRtpLth);
        }
        EcDecResetItem(&it);
        ++w.gap;
    }
}

/* The complete slice in slots [from, to] (all held): one packet when it fits
 * a buffer, else its fragments as they are. */
void Merge(Walk &w, u32 from, u32 to)
{
    tagEcDecMgnt *m = w.m;
    EC_DEC_RING_S &r = m->stRing;
    u32 hdr = FuHeadLen(m);
    u32 nalHdr = IsH265(m) ? 2u : 1u;
    tagEcDecTndPktItem &first = r.astData[Slot(w.start, from)];
    u32 off0 = PayloadOff(first);
    u32 total = off0 + nalHdr;
    for (u32 i = from; i <= to; ++i) {
        const tagEcDecTndPktItem &it = r.astData[Slot(w.start, i)];
        total += it.udwRtpLth - PayloadOff(it) - hdr;
    }
    if (total > VID_EC_RTP_BUF_LEN) {
        EC_TRACE(2, w.t->pcMergeLen, m->stInit.udwChanNo, from, total);
        SendEach(w, from, to + 1);
        return;
    }
    u8 *dst = first.pucRtpBuf;
    u8 *n = dst + off0;
    u8 fuh = n[hdr - 1];
    if (IsH265(m)) {
        n[0] = (u8)(((fuh & 0x3Fu) << 1) | (n[0] & 0x01u));
        /* n[1] keeps the layer's low bits and the temporal id */
    } else {
        n[0] = (u8)((n[0] & 0x60u) | (fuh & 0x1Fu));
    }
    u32 len = off0 + nalHdr;
    u32 firstPart = first.udwRtpLth - off0 - hdr;
    memmove(dst + len, n + hdr, firstPart);
    len += firstPart;
    bool marker = false;
    for (u32 i = from + 1; i <= to; ++i) {
        tagEcDecTndPktItem &it = r.astData[Slot(w.start, i)];
        u32 off = PayloadOff(it);
        u32 part = it.udwRtpLth - off - hdr;
        memcpy(dst + len, it.pucRtpBuf + off + hdr, part);
        len += part;
        marker = i == to && (it.pucRtpBuf[1] & 0x80u) != 0;
        EcDecGiveBack(m, it.pucRtpBuf, it.udwRtpLth);
        EcDecResetItem(&it);
    }
    dst[1] = marker ? (u8)(dst[1] | 0x80u) : (u8)(dst[1] & 0x7Fu);
    first.udwRtpLth = len;
    if (w.gap != 0) {
        EC_TRACE(2, w.t->pcLost, m->stInit.udwChanNo, r.udwGroupWord & EC_GROUP_NO_MASK, w.gap);
    }
    Send(w, first);
}

} // namespace

u32 EcDecH264KeptCount(const EC_DEC_RING_S &r)
{
    if (r.sdwKeptStartIdx < 0) {
        return 0;
    }
    return (r.udwReadIdx + EC_RING_DATA_NUM - (u32)r.sdwKeptStartIdx) % EC_RING_DATA_NUM;
}

u32 EcDecH264FlushKept(tagEcDecMgnt *m, u32 *sndCnt)
{
    EC_DEC_RING_S &r = m->stRing;
    u32 n = EcDecH264KeptCount(r);
    if (r.sdwKeptStartIdx < 0) {
        return 0;
    }
    EcDecMergeTexts none{};
    Walk w{m, &none, (u32)r.sdwKeptStartIdx, 0, sndCnt};
    SendEach(w, 0, n);
    r.sdwKeptStartIdx = -1;
    return w.gap;
}

u32 EcDecH264OutRing(tagEcDecMgnt *m, u32 final, const EcDecMergeTexts &t, u32 *sndCnt)
{
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = m->stInit.udwChanNo;
    u32 kept = EcDecH264KeptCount(r);
    u32 start = r.sdwKeptStartIdx >= 0 ? (u32)r.sdwKeptStartIdx : r.udwReadIdx;
    u32 count = kept + (r.udwWriteIdx + EC_RING_DATA_NUM - r.udwReadIdx) % EC_RING_DATA_NUM;
    r.sdwKeptStartIdx = -1;
    Walk w{m, &t, start, 0, sndCnt};
    if (m->stInit.udwIsFUAProc == 0) {
        SendEach(w, 0, count);
        return w.gap;
    }
    i32 open = -1;   /* first slot of the open slice */
    bool holed = false;
    for (u32 i = 0; i < count; ++i) {
        tagEcDecTndPktItem &it = r.astData[Slot(start, i)];
        if (!it.bValid) {
            if (open >= 0) {
                holed = true;
            } else {
                ++w.gap;
            }
            continue;
        }
        int fuh = FuHeader(m, it);
        if (fuh < 0) {
            if (open >= 0) { /* the slice's end never came */
                EC_TRACE(2, t.pcSliceLost, chn, open, (i32)i - 1, i);
                Drop(w, (u32)open, i);
                open = -1;
            }
            Send(w, it);
            continue;
        }
        if (fuh & 0x80) {
            if (open >= 0) {
                EC_TRACE(2, t.pcSliceLost, chn, open, (i32)i - 1, i);
                Drop(w, (u32)open, i);
            }
            open = (i32)i;
            holed = false;
        } else if (open < 0) {
            EC_TRACE(2, t.pcFirstS, chn, fuh, start, i, w.gap + 1);
            Drop(w, i, i + 1);
            continue;
        }
        if (fuh & 0x40) {
            if (holed) {
                EC_TRACE(2, t.pcSliceLost, chn, open, i, i);
                Drop(w, (u32)open, i + 1);
            } else {
                Merge(w, (u32)open, i);
            }
            open = -1;
        }
    }
    if (open >= 0 && final == 0) {
        EC_TRACE(2, t.pcLeft, chn, open, count);
        r.sdwKeptStartIdx = (i32)Slot(start, (u32)open);
    } else if (open >= 0) {
        EC_TRACE(3, t.pcStill, chn, open);
        SendEach(w, (u32)open, count);
    }
    return w.gap;
}
