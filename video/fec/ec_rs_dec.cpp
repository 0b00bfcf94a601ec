/*
 * H.264/H.265 RS decoder: takes a group's check packets by index, rebuilds
 * the lost data packets of the group from them and hands the group on in
 * order, repaired (mode 0) or as sent with its check packets (mode 1).
 */
#include <string.h>

#include "ec_rs_code.h"
#include "vid_ec_internal.h"

namespace {

// Fixed part of the RTP header; CSRC words can follow it, so the payload of a received packet is
// located with PayloadOff.
constexpr u32 kRtpHead = 12;
// The closing 0x80 byte of a check NAL unit. The stored udwNaluLth of a check packet leaves it
// out, while udwRtpLth counts it.
constexpr u32 kTrailLen = 1;
// Bit 4 of ucFlag, the place where the result of EcDecH264GroupEndMark is shifted to.
constexpr u8 kGroupEndFlag = 0x10;

static_assert(sizeof(tagEcDecHandle) + sizeof(tagEcDecMgnt) + EC_DEC_WORK_LEN <= 204719,
              "decoder records outgrow their buffer");

u32 Chn(const tagEcDecMgnt *m) { return m->stInit.udwChanNo; }

bool IsH265(const tagEcDecMgnt *m) { return m->stInit.udwVidPtl == VID_EC_PTL_H265; }

u32 SeiHeadLen(const tagEcDecMgnt *m) { return IsH265(m) ? 3u : 2u; }

// The low four bits of byte 0 count the CSRC words, so 0x82 gives 12 + 4 * 2 = 20. A result of 0
// means the packet is shorter than its own header; callers must test for it before using the
// offset.
u32 PayloadOff(const u8 *rtp, u32 len)
{
    u32 off = kRtpHead + 4u * (rtp[0] & 0x0Fu);
    return off <= len ? off : 0;
}

// Equal indices mean an empty ring, so it can hold at most EC_RING_DATA_NUM - 1 slots. Holes are
// counted too: this is the width of the region, not the number of packets in it.
u32 RingCount(const EC_DEC_RING_S &r) { return (r.udwWriteIdx + EC_RING_DATA_NUM - r.udwReadIdx) % EC_RING_DATA_NUM; }

void ResetRsGroup(EC_DEC_RING_S &r)
{
    r.ucRsGroupPktNum = 0;
    r.ucRsChkNum = 0;
    r.ucRsSentNum = 0;
    r.ucRsNalRefIdc = 0;
    r.ucRsChkHeld = 0;
    r.ucRsLastIdx = 0;
}

/* Recovery when the group saw a loss (or forwards it), output, fresh ring. */
u32 CloseGroup(void *handle)
{
    // Recovery has to run first: output edits the NAL headers that the code words cover and then
    // empties both the ring and the check slots. The init afterwards prepares for the next group.
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 rc = 0;
    if ((m->stRing.udwGroupWord & EC_GROUP_LOSS_MASK) || m->stInit.udwEcOutMode == 1) {
        if (m->stRing.udwGroupWord & EC_GROUP_LOSS_MASK) {
            EC_TRACE(3, "EcDecH264RsDealVerifyPkt: Chn %d group_no %d need revover...\n", Chn(m),
                     m->stRing.udwGroupWord & EC_GROUP_NO_MASK);
        }
        rc |= EcDecH264RsRecover(handle);
    }
    rc |= EcDecH264RsClear(handle, 0);
    rc |= EcDecH264StndRsInit(handle, H264_EC_TYPE_RS);
    return rc;
}

/* Undoes the group-end mark and restores the marker of the group's last data
 * packet; the others' nal_ref_idc 2 becomes 1. */
void UnmarkForOutput(tagEcDecMgnt *m, tagEcDecTndPktItem &it, bool last)
{
    u8 *rtp = it.pucRtpBuf;
    u32 off = PayloadOff(rtp, it.udwRtpLth);
    // Both bytes of an H.265 NAL header are touched below, so a payload shorter than two bytes is
    // left alone.
    if (off == 0 || off + 2 > it.udwRtpLth) {
        return;
    }
    u8 *n = rtp + off;
    bool svc = m->stInit.udwIsSvc != 0;
    if (!last) {
        /* The sender's data packets carry nal_ref_idc 2 or 0; 2 leaves as 1. */
        if (!IsH265(m) && !svc && (n[0] & 0x60u) == 0x40u) {
            // An H.264 header byte of 0x41 becomes 0x21: the two nal_ref_idc bits change and the
            // type stays.
            n[0] = (u8)((n[0] & 0x9Fu) | 0x20u);
        }
        return;
    }
    if (m->stRing.ucRsChkHeld == 0) {
        return; /* no check header of the group: nothing to restore from */
    }
    // The marker bit on the wire does not count for the group's last packet; the true value
    // travels in the RS header as bFrameEnd.
    rtp[1] = m->stRing.bFrameEnd ? (u8)(rtp[1] | 0x80u) : (u8)(rtp[1] & 0x7Fu);
    if (IsH265(m)) {
        // Clears the six layer id bits, which straddle the two header bytes, and keeps the NAL
        // type and the temporal id.
        n[0] &= 0xFEu;
        n[1] &= 0x07u;
    } else if (!svc) {
        n[0] = (u8)((n[0] & 0x9Fu) | ((m->stRing.ucRsNalRefIdc & 3u) << 5));
    }
}

// Runs only after the data has gone out, because UnmarkForOutput still needs ucRsChkHeld,
// bFrameEnd and the other group fields. Slots already handed on were reset before and are passed
// over here.
void GiveBackChecks(tagEcDecMgnt *m)
{
    EC_DEC_RING_S &r = m->stRing;
    for (tagEcDecTndPktItem &c : r.astCheck) {
        if (c.bValid && c.bRecv) {
            EcDecGiveBack(m, c.pucRtpBuf, c.udwRtpLth);
        }
        EcDecResetItem(&c);
    }
    ResetRsGroup(r);
}

/* A lost check symbol's scratch row. */
u8 *WorkRow(tagEcDecMgnt *m, u32 j) { return m->stRing.aucWork + (size_t)j * EC_RS_MAX_SYM_LEN; }

/* Index error of the ring: everything in it is given back. */
void CheckRingIdx(tagEcDecMgnt *m, const char *text)
{
    EC_DEC_RING_S &r = m->stRing;
    if (r.udwReadIdx < EC_RING_DATA_NUM && r.udwWriteIdx < EC_RING_DATA_NUM) {
        return;
    }
    EC_TRACE(1, text, Chn(m), r.udwWriteIdx, r.udwReadIdx, EC_RING_DATA_NUM);
    for (tagEcDecTndPktItem &it : r.astData) {
        if (it.bValid && it.bRecv) {
            EcDecGiveBack(m, it.pucRtpBuf, it.udwRtpLth);
        }
        EcDecResetItem(&it);
    }
    r.udwReadIdx = 0;
    r.udwWriteIdx = 0;
    // The kept slice is recorded by its ring index, which means nothing once the ring is emptied.
    r.sdwKeptStartIdx = -1;
}

void SetRtpTs(u8 *rtp, u32 ts)
{
    rtp[4] = (u8)(ts >> 24);
    rtp[5] = (u8)(ts >> 16);
    rtp[6] = (u8)(ts >> 8);
    rtp[7] = (u8)ts;
}

/* The end of both outputs: trailing holes, empty ring, checks given back. */
void EndOutput(tagEcDecMgnt *m, u32 gap)
{
    EC_DEC_RING_S &r = m->stRing;
    // The holes at the end have no following packet to carry their count, so the next output
    // number is moved on here; the cast wraps it at 65536.
    m->usNextOutSeq = (u16)(m->usNextOutSeq + gap);
    r.udwReadIdx = r.udwWriteIdx;
    m->stStat.udwTndDataPktCnt = 0;
    m->stStat.udwTndRtpPktCnt = 0;
    GiveBackChecks(m);
}

tagEcDecTndPktItem &At(EC_DEC_RING_S &r, u32 rel) { return r.astData[(r.udwReadIdx + rel) % EC_RING_DATA_NUM]; }

/* Hands on the ring's first n slots, holes between them kept: packets of a
 * group whose check packets never came, ahead of the group placed next. */
void HandOnBefore(void *handle, u32 n)
{
    EC_DEC_RING_S &r = EcDecMgntOf(handle)->stRing;
    u32 write = r.udwWriteIdx;
    r.udwWriteIdx = (r.udwReadIdx + n) % EC_RING_DATA_NUM;
    (void)EcDecH264RsClear(handle, 1);
    r.udwWriteIdx = write;
}

/* Places the group of its first check packet: its k data packets carry the
 * numbers from base on, the check packets follow them. What the ring holds
 * before them leaves first, holes kept: packets sent unprotected, or a group
 * whose check packets never came. With `fresh` the mode was only now learned
 * and an empty ring means the group's data went on before it. False when
 * the ring holds data the group cannot hold. */
bool AnchorGroup(void *handle, u16 base, u32 k, bool fresh)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 count = RingCount(r);
    u32 first = 0;
    while (first < count && !At(r, first).bValid) {
        ++first;
    }
    // Nothing but holes: either an empty region that recovery must not touch, or k slots that all
    // count as lost.
    if (first == count) {
        r.bRsNoRegion = fresh ? 1 : 0;
        r.udwWriteIdx = fresh ? r.udwReadIdx : (r.udwReadIdx + k) % EC_RING_DATA_NUM;
    } else {
        // Number of the read slot itself, which may be a hole: the first packet's number less the
        // holes ahead of it.
        u16 readSeq = (u16)(At(r, first).udwSeqNum - first);
        // The 16-bit signed difference survives the wrap of the sequence number: base 2 and read
        // slot 65534 give a lead of 4.
        i32 lead = (i16)(u16)(base - readSeq);
        // A negative lead means the ring starts after the group's first packet. The second test
        // refuses a ring with more than k slots left from base on.
        if (lead < 0 || (i64)count - lead > (i64)k) {
            return false;
        }
        // A lead beyond the end of the ring takes all of it; the group then starts as k holes.
        u32 skip = (u32)lead < count ? (u32)lead : count;
        // Computed before the read index moves, since the hand-on below changes it.
        u32 read = (r.udwReadIdx + skip) % EC_RING_DATA_NUM;
        /* Holes before the first packet are check packets of the group
         * before unless the ring began right after them. */
        u32 from = r.bRsStartExact ? 0u : (first < skip ? first : skip);
        if (skip > from) {
            r.udwReadIdx = (r.udwReadIdx + from) % EC_RING_DATA_NUM;
            HandOnBefore(handle, skip - from);
        }
        // Needed when only holes were skipped: no output ran then, and the read index has not
        // moved yet.
        r.udwReadIdx = read;
        // Slots missing at the end are the group's last data packets, so they become holes for
        // recovery to fill.
        if (RingCount(r) < k) {
            r.udwWriteIdx = (r.udwReadIdx + k) % EC_RING_DATA_NUM;
        }
    }
    // The counters are taken afresh because HandOnBefore sets them to zero. The loss bits are
    // rebuilt from the holes of this group alone, so losses from before it do not trigger a
    // recovery.
    u32 held = 0;
    for (u32 i = 0; i < RingCount(r); ++i) {
        held += At(r, i).bValid ? 1u : 0u;
    }
    m->stStat.udwTndDataPktCnt = held;
    m->stStat.udwTndRtpPktCnt = held;
    r.udwGroupWord &= ~EC_GROUP_LOSS_MASK;
    if (held < RingCount(r)) {
        r.udwGroupWord |= (1u << EC_GROUP_LOSS_SHIFT);
    }
    r.bRsAnchored = 1;
    r.usRsBaseSeq = base;
    return true;
}

} // namespace

// Check packets sent after the last one received. With 4 sent and 1 as the highest index held, the
// result is 2. The comparison comes first because the subtraction is unsigned.
u32 EcDecH264RsCheckTail(void *handle)
{
    const EC_DEC_RING_S &r = EcDecMgntOf(handle)->stRing;
    if (r.ucRsChkHeld == 0 || r.ucRsSentNum <= r.ucRsLastIdx + 1u) {
        return 0;
    }
    return r.ucRsSentNum - (r.ucRsLastIdx + 1u);
}

// Takes over the item's buffer: it is either stored in the check slot of its index or given back.
// A check packet of another group first closes the group being collected; the first check of a
// group anchors its data, and the last one sent closes it at once.
u32 EcDecH264RsDealVerifyPkt(void *handle, tagEcDecTndPktItem *item, bool fresh)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = Chn(m);
    if (item->udwRtpLth > VID_EC_RTP_BUF_LEN - 1) {
        EC_TRACE(1, "EcDecH264RsDealVerifyPkt: Chn %d udwRtpLth(%d) error.\n", chn, item->udwRtpLth);
        m->stStat.audwEventCnt[VID_ECDEC_EVT_RTP_LEN_ERR]++;
        EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
        return VID_ECDEC_ERR_RTP_LEN;
    }
    u32 nalLen = item->udwNaluLth;
    const u8 *parity = nullptr;
    u32 maxLen = 0;
    EcRsHeader h{};
    u32 rc = EcRsChkNalRead(item->pucNalu, &nalLen, IsH265(m), &parity, &maxLen, &h);
    // The NAL unit was unescaped in place and may be shorter now; the RTP length has to follow
    // before the packet is stored or given back.
    item->udwRtpLth -= item->udwNaluLth - nalLen;
    item->udwNaluLth = nalLen;
    if (rc != 0) {
        if (rc == VID_EC_ERR_CHECK_BUF) {
            EC_TRACE(1, "EcDecH264RsDealVerifyPkt: Chn %d udwGroupPktNum %d error!\n", chn,
                     nalLen != 0 ? item->pucNalu[nalLen - 2] : 0);
        } else if (rc == 1) {
            EC_TRACE(1, "EcDecH264RsDealVerifyPkt: Chn %d chk pkt pos error, pos %d, cn %d,grp_pkt_num %d!", chn,
                     nalLen >= 6 ? item->pucNalu[nalLen - 6] : 0, nalLen >= 7 ? item->pucNalu[nalLen - 7] >> 4 : 0,
                     nalLen != 0 ? item->pucNalu[nalLen - 2] : 0);
            // A bad check index is counted and the packet dropped, but the caller gets no error
            // for it.
            rc = 0;
        } else {
            EC_TRACE(1, "EcDecH264RsDealVerifyPkt: Chn %d chk pkt length error! nal_len %d, pt_size %d, pts_len %d.",
                     chn, nalLen, maxLen, nalLen);
        }
        m->stStat.audwEventCnt[VID_ECDEC_EVT_CHECK_PKT_ERR]++;
        EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
        return rc;
    }
    u32 lost = item->udwLstNum;
    u32 group = r.udwGroupWord & EC_GROUP_NO_MASK;
    /* The group's data packets take the numbers just before its check packets. */
    u16 base = (u16)(item->udwSeqNum - h.ucIdx - h.ucGroupPktNum);
    // The group number has only four bits and comes round again after 16 groups, so the base
    // number is compared as well.
    if (r.ucRsChkHeld != 0 && (h.ucGroupNo != group || base != r.usRsBaseSeq)) {
        EC_TRACE(2, "EcDecH264RsDealVerifyPkt: Chn %d recv a very pkt, group_no changed! c_g_no %d, p_g_no %d\n", chn,
                 h.ucGroupNo, group);
        // Read before CloseGroup, which clears the fields it is computed from. Those check packets
        // belonged to the old group: a gap of 3 with a tail of 2 leaves 1 loss for the new one.
        u32 tail = EcDecH264RsCheckTail(handle);
        lost = lost > tail ? lost - tail : 0;
        EC_TRACE(2,
                 "EcDecH264RsDealVerifyPkt: Chn %d group_no %d actual lost stat.udwLstPktNum = %u, sdwLostChkNum = "
                 "%d, CurLostNum = %u.\n",
                 chn, group, m->stStat.udwLstPktNum, tail, lost);
        rc |= CloseGroup(handle);
    } else if (lost > h.ucGroupPktNum + (u32)h.ucChkNum) {
        EC_TRACE(2, "EcDecH264RsDealVerifyPkt: Chn %d lost too much pkt, grp_pkt_num %d, lst_pkt_num %d.\n", chn,
                 h.ucGroupPktNum, lost);
        // More numbers are missing than the group has packets, so what the ring holds goes out
        // without a recovery attempt.
        rc |= EcDecH264RsClear(handle, 0);
        rc |= EcDecH264StndRsInit(handle, H264_EC_TYPE_RS);
        lost = 0;
    }
    /* The group's first check packet places its data packets by their
     * numbers; data lost at the group's end are the places left. */
    if (r.ucRsChkHeld == 0) {
        u32 count = RingCount(r);
        if (!AnchorGroup(handle, base, h.ucGroupPktNum, fresh)) {
            EC_TRACE(1, "EcDecH264RsDealVerifyPkt: Chn %d chk pkt %d of group %d fits no data held, ridx %d, num %d.\n",
                     chn, h.ucIdx, h.ucGroupNo, r.udwReadIdx, count);
            // AnchorGroup has changed nothing at this point, so the ring goes on as it was and
            // only this check packet is dropped.
            m->stStat.audwEventCnt[VID_ECDEC_EVT_CHECK_MISFIT]++;
            EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
            return rc;
        }
        if (count < h.ucGroupPktNum && lost != 0) {
            EC_TRACE(2,
                     "Nor: EcDecH264RsDealVerifyPkt: Chn %d need to offset data pkt buf write idx, chk_idx %d, "
                     "cur_widx %d, offset %d.\n",
                     chn, h.ucIdx, r.udwWriteIdx, h.ucGroupPktNum - count);
        }
    }
    // Added on top of what AnchorGroup found. A gap among the check packets alone sets it too;
    // recovery then finds no data missing and returns early.
    if (lost != 0) {
        r.udwGroupWord |= (1u << EC_GROUP_LOSS_SHIFT);
    }
    // The group fields are stored only now, because closing the old group and anchoring the new
    // one can both reset them.
    r.udwGroupWord = (r.udwGroupWord & ~EC_GROUP_NO_MASK) | h.ucGroupNo;
    r.ucRsGroupPktNum = h.ucGroupPktNum;
    r.ucRsChkNum = h.ucChkNum;
    r.ucRsSentNum = h.ucSentNum;
    r.bFrameEnd = h.bFrameEnd;
    r.ucRsNalRefIdc = h.ucNalRefIdc;
    tagEcDecTndPktItem &dst = r.astCheck[h.ucIdx];
    if (dst.bValid) {
        EC_TRACE(1, "EcDecH264RsDealVerifyPkt: Chn %d pkt buf %d is valid, fatal!\n", chn, h.ucIdx);
        m->stStat.audwEventCnt[VID_ECDEC_EVT_RING_SLOT_BUSY]++;
        EcDecGiveBack(m, dst.pucRtpBuf, dst.udwRtpLth);
        // The newer packet replaces the older one in the same slot; the count goes down here and
        // up again below, so it stays equal to the slots in use.
        r.ucRsChkHeld--;
    }
    dst = *item;
    dst.udwNaluLth = nalLen - kTrailLen;
    dst.ucMark = h.ucMarkParity;
    dst.dataLength = h.usLenParity;
    dst.udwLstNum = lost;
    // Parity starts after the SEI header and the size bytes, so their number is what remains: an
    // offset of 5 in an H.264 unit means 3 size bytes. Recovery and repackaging find the parity
    // again through this value.
    dst.ucSizeBytes = (u8)((u32)(parity - item->pucNalu) - SeiHeadLen(m));
    // Holds L plus the RS header, so readers take EC_RS_HEAD_LEN off to get L.
    dst.uwPldSize = (u16)(maxLen + EC_RS_HEAD_LEN);
    dst.sdwIdx = h.ucIdx;
    dst.bValid = 1;
    dst.bRecv = 1;
    r.ucRsChkHeld++;
    // The first check packet held sets the index even if it is 0; later ones only raise it, so
    // arrival out of order does no harm.
    if (h.ucIdx > r.ucRsLastIdx || r.ucRsChkHeld == 1) {
        r.ucRsLastIdx = h.ucIdx;
    }
    r.bChkSeen = 1;
    // No need to wait for the next group. The packet is already stored, so recovery can use it.
    if (h.bLast) {
        EC_TRACE(3, "EcDecH264RsDealVerifyPkt: Chn %d group_no %d recv last chk_pkt...\n", chn, h.ucGroupNo);
        rc |= CloseGroup(handle);
    }
    return rc;
}

// Solves one set of vectors in place. lostPos ends at a negative entry or after maxLost entries.
// No loss returns 0 and leaves the symbols and the mask untouched; each refusal returns 1 and
// counts as a failed recovery.
u32 EcDecH264RsDecoding(void *handle, u8 **symbols, i32 n, u32 len, i32 twoT, i32 *lostPos, u32 maxLost,
                         u32 *lostMask)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 lostNum = 0;
    // Stops one past the limit, which is enough to tell that there are too many losses without
    // reading further.
    while (lostNum < maxLost && lostNum <= EC_RS_MAX_CHK_NUM && lostPos[lostNum] >= 0) {
        ++lostNum;
    }
    if (lostNum > EC_RS_MAX_CHK_NUM) {
        EC_TRACE(1, "EcDecH264RsDecoding: Chn %d lst pos error, sdwLst %d.\n", Chn(m), lostNum);
        m->stStat.udwRSRecoverFail++;
        return 1;
    }
    if (lostNum == 0) {
        return 0;
    }
    if ((i32)lostNum > twoT) {
        EC_TRACE(1, "EcDecH264RsDecoding: Chn %d lst %d pkt, Rs can no recover.\n", Chn(m), lostNum);
        m->stStat.udwRSRecoverFail++;
        return 1;
    }
    if (len == 0 || len > EC_RS_MAX_SYM_LEN) {
        EC_TRACE(1, "EcDecH264RsDecoding: Chn %d unvalid datalen, Rs can no recover.\n", Chn(m));
        m->stStat.udwRSRecoverFail++;
        return 1;
    }
    EcRsSolve solve;
    if (n < 0 || EcRsSolveBuild(&solve, (u32)n, (u32)twoT, lostPos, lostNum) != 0) {
        m->stStat.udwRSRecoverFail++;
        return 1;
    }
    EcRsSolveApply(&solve, symbols, len);
    if (lostMask != nullptr) {
        for (u32 i = 0; i < lostNum; ++i) {
            // The mask has 32 bits but a word can have 52 positions, and a shift by 32 or more is
            // undefined. Rebuilt positions from 32 up are therefore not reported.
            if (lostPos[i] < 32) {
                *lostMask |= 1u << lostPos[i];
            }
        }
    }
    return 0;
}

// Fills the holes of the anchored region in three stages: describe all k' + 2t positions, solve
// them, then place the rebuilt packets. The ring items are written only after the solve has
// succeeded, so a failure leaves the holes as they were. Without check packets or without a region
// there is nothing to do and the result is 0.
u32 EcDecH264RsRecover(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = Chn(m);
    u32 k = r.ucRsGroupPktNum;
    u32 twoT = r.ucRsChkNum;
    if (twoT > EC_RS_MAX_CHK_NUM || k > EC_RS_MAX_DATA_NUM) {
        EC_TRACE(1, "EcDecH264RsRecover: Chn %d sdwGrpPktNum %d, udwNumCNode %d error! exceed max %d, %d!", chn, k,
                 twoT, EC_RS_MAX_SYM_NUM, EC_RS_MAX_DATA_NUM);
        return VID_EC_ERR_CHECK_BUF2;
    }
    if (r.ucRsChkHeld == 0 || k == 0 || r.bRsNoRegion) {
        EC_TRACE(3, "EcDecH264RsRecover: ch no.%d, no chk ptk, exit Recovering.\n", chn);
        return 0;
    }
    const tagEcDecTndPktItem *first = nullptr;
    for (u32 j = 0; j < twoT && first == nullptr; ++j) {
        first = r.astCheck[j].bValid ? &r.astCheck[j] : nullptr;
    }
    if (first == nullptr) {
        return 0;
    }
    // The first check packet held sets L for the group.
    u32 maxLen = first->uwPldSize - EC_RS_HEAD_LEN;
    if (maxLen + kRtpHead > VID_EC_RTP_BUF_LEN) {
        m->stStat.udwRSRecoverFail++;
        return 1;
    }
    u32 count = RingCount(r);
    // Data lost at the group's end may have no slots yet. The region grows to k only if the new
    // slots and the kept ones together fit in what is free, with one slot left unused.
    if (count < k && k - count + EcDecH264KeptCount(r) <= EC_RING_DATA_NUM - 1u - count) {
        r.udwWriteIdx = (r.udwReadIdx + k) % EC_RING_DATA_NUM;
        count = k;
    }
    if (count != k) {
        EC_TRACE(1, "EcDecH264RsRecover: too many pkt in buffer sdwtmpIndx(%d), ch no.%d.\n", count, chn);
        m->stStat.udwRSRecoverFail++;
        return 1;
    }
    EcRsDecWord word[EC_RS_MAX_SYM_NUM] = {};
    u8 *out[EC_RS_MAX_SYM_NUM] = {};
    u32 lostData = 0, lostChk = 0;
    for (u32 j = 0; j < twoT; ++j) {
        const tagEcDecTndPktItem &c = r.astCheck[j];
        EcRsDecWord &w = word[k + j];
        // A check packet of another length cannot belong to the same code words, so it is handled
        // as lost.
        if (c.bValid && c.uwPldSize == first->uwPldSize) {
            w.pucPayload = c.pucNalu + SeiHeadLen(m) + c.ucSizeBytes;
            w.udwLen = c.dataLength;
            w.udwMark = c.ucMark;
        } else {
            out[k + j] = WorkRow(m, j);
            memset(out[k + j], 0, EC_RS_MAX_SYM_LEN);
            ++lostChk;
        }
        EC_TRACE(3, "EcDecH264RsRecover: ch no.%d, pChkPktItem[%d].dataLength = %x, pucLen = %x.\n", chn, j,
                 c.dataLength, w.udwLen);
    }
    for (u32 i = 0; i < k; ++i) {
        tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        lostData += it.bValid ? 0u : 1u;
    }
    u32 total = lostData + lostChk;
    // Each missing position uses up one check symbol, whether data or check. With 2t = 4, three
    // data and two check packets lost make 5, which cannot be solved.
    if (total > twoT) {
        EC_TRACE(1,
                 "EcDecH264RsRecover: Chn %d lost too many pkt , can not recover. sdwLstDataNum = %d, sdwLstChkNum = "
                 "%d, totalLost = %d, udwNumCNode = %d, udwGroupPktNum = %d. uwPreSeqNum = %d, uwCurSeqNum = %d \n",
                 chn, lostData, lostChk, total, twoT, k, m->usPreSeq, m->usPreSeq);
        m->stStat.udwRSRecoverFail++;
        return 1;
    }
    EC_TRACE(3,
             "EcDecH264RsRecover: Chn %d lost pkt stat. sdwLstDataNum = %d, sdwLstChkNum = %d, totalLost = %d,  "
             "udwNumCNode = %d, udwGroupPktNum = %d.\n",
             chn, lostData, lostChk, total, twoT, k);
    if (lostData == 0) {
        EC_TRACE(3, total == 0 ? "EcDecH264RsRecover: Chn %d no rtp pkt lost.\n"
                               : "EcDecH264RsRecover:Chn %d only check pkt lost.\n",
                 chn);
        return 0;
    }
    u8 *bufs[EC_RS_MAX_SYM_NUM] = {};
    u32 rc = 0;
    for (u32 i = 0; i < k && rc == 0; ++i) {
        tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        EcRsDecWord &w = word[i];
        if (it.bValid) {
            u32 off = PayloadOff(it.pucRtpBuf, it.udwRtpLth);
            // The zero padding below writes up to L bytes after the header, past the packet's own
            // end, so the buffer must have room for it.
            if (off == 0 || off + maxLen > VID_EC_RTP_BUF_LEN) {
                rc = 1;
                break;
            }
            w.pucPayload = it.pucRtpBuf + off;
            // The true length goes into the code words; the padding does not change the packet's
            // own udwRtpLth.
            w.udwLen = it.udwRtpLth - off;
            if (w.udwLen < maxLen) {
                memset(w.pucPayload + w.udwLen, 0, maxLen - w.udwLen);
            }
            // The last packet's marker bit on the wire is not the coded one, so the value from the
            // RS header is used; a wrong bit here would spoil every rebuilt marker.
            w.udwMark = i + 1 == k ? r.bFrameEnd : (u32)(it.pucRtpBuf[1] >> 7);
        } else {
            u8 *buf = nullptr;
            u32 size = VID_EC_RTP_BUF_LEN;
            u32 got = m->pfnGetFreeRtpBuf(chn, &buf, &size);
            if (got != 0 || buf == nullptr || size < VID_EC_RTP_BUF_LEN) {
                EC_TRACE(1, "EcDecH264RsRecover: can not get data pkt buffer or sdwBufSize(%d) too small, ch no.%d.",
                         size, chn);
                if (buf != nullptr) {
                    m->pfnRtnFreeRtpBuf(chn, buf, 0);
                }
                rc = 1;
                break;
            }
            memset(buf, 0, VID_EC_RTP_BUF_LEN);
            bufs[i] = buf;
            // Rebuilt packets get a plain 12-byte header without CSRC words, so the payload goes
            // right behind it.
            out[i] = buf + kRtpHead;
        }
        EC_TRACE(3, "EcDecH264RsRecover: ch no.%d, pDataPktItem[%d].udwNaluLth = %x, pucLen = %x.\n", chn, i,
                 it.udwNaluLth, w.udwLen);
    }
    if (rc == 0 && EcRsDecGroupRecover(word, k, twoT, maxLen, out) != 0) {
        EC_TRACE(1, "EcDecH264RsRecover: Chn %d pkt len or mark recover error. udwNaluLth = %d, sdwMaxLen = %d, "
                    "ucMark = %d.\n", chn, 0, maxLen, 0);
        EC_TRACE(3, "EcDecH264RsRecover: Chn %d can not recover!\n", chn);
        rc = 1;
    }
    // The loop above may have stopped early; entries still null were never fetched and are
    // skipped.
    if (rc != 0) {
        for (u32 i = 0; i < k; ++i) {
            if (bufs[i] != nullptr) {
                m->pfnRtnFreeRtpBuf(chn, bufs[i], 0);
            }
        }
        m->stStat.udwRSRecoverFail++;
        EC_TRACE(3, "EcDecH264RsRecover: Chn %d recover fail.\n", chn);
        return 1;
    }
    for (u32 i = 0; i < k; ++i) {
        if (bufs[i] == nullptr) {
            continue;
        }
        tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        u8 *buf = bufs[i];
        // Version, payload type and SSRC come from a check packet of the same group. The CSRC
        // count is cleared because the payload sits directly at offset 12.
        memcpy(buf, first->pucRtpBuf, kRtpHead);
        buf[0] &= 0xF0u;
        buf[1] = word[i].udwMark ? (u8)(buf[1] | 0x80u) : (u8)(buf[1] & 0x7Fu);
        EcDecResetItem(&it);
        it.pucRtpBuf = buf;
        it.udwRtpLth = word[i].udwLen + kRtpHead;
        it.pucNalu = buf + kRtpHead;
        it.udwNaluLth = word[i].udwLen;
        it.bValid = 1;
        // Marks the packet as rebuilt: the time stamp copied from the check packet is not its own,
        // and EcDecH264RsClear replaces it with the running one.
        it.bRecv = 0;
        it.ucMark = (u8)word[i].udwMark;
        it.ucNalType = IsH265(m) ? (u8)((buf[kRtpHead] >> 1) & 0x3Fu) : (u8)(buf[kRtpHead] & 0x1Fu);
        /* The mark is read from the rebuilt header, as for a packet received:
         * a group closed after its last packet had left carries none. */
        it.ucFlag = (u8)(EcDecH264GroupEndMark(m, &it, H264_EC_TYPE_RS) << 4);
        it.sdwIdx = (i32)((r.udwReadIdx + i) % EC_RING_DATA_NUM);
        m->stStat.udwTndDataPktCnt++;
    }
    EC_TRACE(3, "EcDecH264RsRecover: Chn %d recover Ok.\n", chn);
    return 0;
}

// Repaired output: first a pass that restores headers and time stamps slot by slot, then
// EcDecH264OutRing sends the ring and returns the holes left at the end. With final set to 1 it
// also serves HandOnBefore. Mode 1 goes to its own routine.
u32 EcDecH264RsClear(void *handle, u32 final)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    if (m->stInit.udwEcOutMode == 1) {
        return EcDecH264RSClearMode1(handle);
    }
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = Chn(m);
    CheckRingIdx(m, "EcDecH264RsClear: Chn %d find a WriteIdx(%d) error! ReadIdx(%d), total_idx(%d).");
    u32 count = RingCount(r);
    if (count == 0) {
        EC_TRACE(3, "EcDecH264RsClear: Chn %d have no data rtp pkt, chk pkt num %d, return..\n", chn, r.ucRsChkHeld);
    }
    for (u32 i = 0; i < count; ++i) {
        tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        if (!it.bValid) {
            EcDecResetItem(&it);
            continue;
        }
        if (it.udwRtpLth <= kRtpHead || PayloadOff(it.pucRtpBuf, it.udwRtpLth) == 0) {
            EC_TRACE(1, "EcDecH264RsClear: fatal! should be null! Chn %d pkt %d nalu len error %d, rtp len %d", chn, i,
                     it.udwNaluLth, it.udwRtpLth);
            EcDecGiveBack(m, it.pucRtpBuf, it.udwRtpLth);
            EcDecResetItem(&it);
            continue;
        }
        bool last = (it.ucFlag & kGroupEndFlag) != 0;
        UnmarkForOutput(m, it, last);
        it.ucFlag &= (u8)~kGroupEndFlag; /* a slice kept for the next group is not unmarked again */
        u8 *rtp = it.pucRtpBuf;
        // Received packets set the running time stamp and rebuilt ones take it. After a packet at
        // 9000 with the marker and a step of 3000, a rebuilt packet gets 12000.
        if (it.bRecv) {
            r.udwRunTs = it.udwTimeStamp;
        } else {
            SetRtpTs(rtp, r.udwRunTs);
        }
        // Must come after UnmarkForOutput, which puts the true marker back on the group's last
        // packet.
        if (rtp[1] & 0x80u) {
            r.udwRunTs += r.udwTsStep;
        }
    }
    static const EcDecMergeTexts kTexts = {
        "EcDecH264RsClear: Chn %d find a slice end, but slice have lost pkt: %d, %d, i = %d",
        "EcDecH264RsClear: Chn %d first_s 0x%02x error, r_idx = %d, i = %d, lost_pkt: %d.\n",
        "EcDecH264RsClear: Chn %d merge fu-a pkt %d error, len = %d..",
        "EcDecH264RsClear: Chn %d g_no %d lost pkt %d.\n",
        "EcDecH264RsClear: Chn %d have left data pkt, first_s %d, last_e %d..\n",
        "EcDecH264RsClear: Chn %d still have valid data pkt in buf queue, need send out: i %d..\n",
    };
    u32 gap = EcDecH264OutRing(m, final, kTexts, &m->stStat.udwRsBufSnd);
    EndOutput(m, gap);
    return 0;
}

// Builds the check NAL units again for mode 1, since receiving them removed the emulation
// prevention bytes in place. A unit that no longer fits its buffer is given back and its slot
// emptied.
u32 EcDecH264RsChkPackaging(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    bool h265 = IsH265(m);
    for (u32 j = 0; j < r.ucRsChkNum && j < EC_RS_MAX_CHK_NUM; ++j) {
        tagEcDecTndPktItem &c = r.astCheck[j];
        if (!c.bValid || c.uwPldSize < EC_RS_HEAD_LEN) {
            continue;
        }
        EcRsHeader h{};
        h.ucMarkParity = c.ucMark;
        h.ucChkNum = r.ucRsChkNum;
        h.ucIdx = (u8)j;
        h.bFrameEnd = r.bFrameEnd;
        h.ucNalRefIdc = r.ucRsNalRefIdc;
        h.ucGroupNo = (u8)(r.udwGroupWord & EC_GROUP_NO_MASK);
        h.usLenParity = (u16)c.dataLength;
        h.ucGroupPktNum = r.ucRsGroupPktNum;
        const u8 *parity = c.pucNalu + SeiHeadLen(m) + c.ucSizeBytes;
        u32 maxLen = c.uwPldSize - EC_RS_HEAD_LEN;
        // The parity lies in the same buffer the new unit is written to, so it is copied out
        // first.
        memcpy(m->pucWorkBuf, parity, maxLen);
        size_t nal = EcRsChkNalWrite(c.pucRtpBuf + kRtpHead, VID_EC_RTP_BUF_LEN - kRtpHead, h265, m->pucWorkBuf,
                                     maxLen, h);
        if (nal == 0) {
            EcDecGiveBack(m, c.pucRtpBuf, c.udwRtpLth);
            EcDecResetItem(&c);
            continue;
        }
        c.pucRtpBuf[0] &= 0xF0u;
        c.pucNalu = c.pucRtpBuf + kRtpHead;
        c.udwNaluLth = (u32)nal - kTrailLen;
        c.udwRtpLth = (u32)nal + kRtpHead;
    }
    return 0;
}

// Sends the group as data packets followed by its check packets. Each hole adds to the gap passed
// along with the next packet, so losses stay visible in the output numbering.
u32 EcDecH264RSClearMode1(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = Chn(m);
    CheckRingIdx(m, "EcDecH264RSClearMode1: Chn %d find a WriteIdx(%d) error! ReadIdx(%d), total_idx(%d).");
    u32 count = RingCount(r);
    u32 gap = EcDecH264FlushKept(m, &m->stStat.udwRsBufSnd);
    for (u32 i = 0; i < count; ++i) {
        tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        if (!it.bValid || it.udwRtpLth <= kRtpHead) {
            if (it.bValid) {
                EC_TRACE(1, "EcDecH264RSClearMode1: should be null! Chn %d pkt %d nalu len err %d, rtp len %d", chn, i,
                         it.udwNaluLth, it.udwRtpLth);
                EcDecGiveBack(m, it.pucRtpBuf, it.udwRtpLth);
            }
            EcDecResetItem(&it);
            ++gap;
            continue;
        }
        u8 *rtp = it.pucRtpBuf;
        if (it.bRecv) {
            r.udwRunTs = it.udwTimeStamp;
        }
        bool last = (it.ucFlag & kGroupEndFlag) != 0;
        bool advance = last ? r.bFrameEnd != 0 : (rtp[1] & 0x80u) != 0;
        if (last) {
            // The frame now ends with the check packets, so the marker leaves the last data packet
            // and is set on the last check packet below.
            rtp[1] &= 0x7Fu;
        }
        m->stStat.udwRsBufSnd++;
        EcDecHandOn(m, rtp, it.udwRtpLth, gap);
        gap = 0;
        // For the group's last packet the step waits until the checks are out, because they carry
        // the time stamp of the same frame.
        if (advance && !last) {
            r.udwRunTs += r.udwTsStep;
        }
        EcDecResetItem(&it);
    }
    m->usNextOutSeq = (u16)(m->usNextOutSeq + gap); /* trailing lost data before the checks */
    EcDecH264RsChkPackaging(handle);
    u32 sendNum = 0;
    // Counted after the repackaging, which can empty slots. The result is the highest index in use
    // plus one: slots 0 and 2 give 3, and slot 2 gets the marker.
    for (u32 j = 0; j < EC_RS_MAX_CHK_NUM; ++j) {
        sendNum = r.astCheck[j].bValid ? j + 1 : sendNum;
    }
    for (u32 j = 0; j < sendNum; ++j) {
        tagEcDecTndPktItem &c = r.astCheck[j];
        if (!c.bValid) {
            continue;
        }
        u8 *rtp = c.pucRtpBuf;
        SetRtpTs(rtp, r.udwRunTs);
        bool marker = j + 1 == sendNum && r.bFrameEnd;
        rtp[1] = marker ? (u8)(rtp[1] | 0x80u) : (u8)(rtp[1] & 0x7Fu);
        EcDecHandOn(m, rtp, c.udwRtpLth, 0);
        // The buffer has been handed on; without this reset EndOutput would give it back a second
        // time.
        EcDecResetItem(&c);
    }
    if (r.bFrameEnd) {
        r.udwRunTs += r.udwTsStep;
    }
    // The gap is 0 because the trailing holes were already added ahead of the check packets.
    EndOutput(m, 0);
    return 0;
}
