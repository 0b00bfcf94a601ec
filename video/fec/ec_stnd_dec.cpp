/*
 * H.264 STND decoder: reads a group's check packets (SEI 170) into the check
 * items, rebuilds lost data packets of the shared data ring by peeling (a
 * received row, real or the XOR of several real rows, that misses exactly
 * one data packet gives it back) and hands the group on in order. A matrix
 * may also arrive in band (SEI 171). The loaded matrix lives in the work
 * record's assembly buffer, the in-band one right behind it.
 */
#include <string.h>

#include "vid_ec_internal.h"

namespace {

constexpr u32 kRtpHead = 12;
constexpr u32 kH264FuA = 28;
constexpr u32 kSeiHead = 2;
constexpr u32 kTrailerLen = 7;  /* trailer word, length parity, data count */
// Matrix numbers in a trailer below this come from EcEncH264GetSTndMat; 13 to 15 mean the matrix
// sent in band.
constexpr u32 kNamedMats = 13;
constexpr u32 kMaxVirtK = 7;
constexpr u32 kMaxInBandK = 64;
constexpr u32 kMaxRealRows = 16;  /* the mask has 16 bits */
constexpr u8 kGroupEndFlag = 0x10;
constexpr u32 kTrailerLast = 1u << 15;
/* Loss statistics: 9 entries per total lost 1..8, then too many, mismatch. */
constexpr u32 kStatRunMax = 8;
constexpr u32 kStatTooMany = 72;
constexpr u32 kStatMismatch = 80;

u32 Chn(const tagEcDecMgnt *m) { return m->stInit.udwChanNo; }

EC_STND_MAT_S *Loaded(tagEcDecMgnt *m) { return reinterpret_cast<EC_STND_MAT_S *>(m->pucAssembly); }

EC_STND_MAT_S *InBand(tagEcDecMgnt *m)
{
    return reinterpret_cast<EC_STND_MAT_S *>(m->pucAssembly + sizeof(EC_STND_MAT_S));
}
static_assert(2 * sizeof(EC_STND_MAT_S) <= EC_WORK_BUF_OFFSET, "both matrices fit before the work buffer");

// Equal indexes mean empty, so the ring holds at most EC_RING_DATA_NUM - 1 packets. Adding the
// size first keeps the unsigned difference from wrapping when the write index is the smaller one.
u32 RingCount(const EC_DEC_RING_S &r) { return (r.udwWriteIdx + EC_RING_DATA_NUM - r.udwReadIdx) % EC_RING_DATA_NUM; }

// The payload starts after 12 fixed bytes and 4 per CSRC entry: a first byte of 0x82 gives 20.
// Zero is the failure value, returned when the header would take up the whole packet, so callers
// test for it before they read.
u32 PayloadOff(const u8 *rtp, u32 len)
{
    u32 off = kRtpHead + 4u * (rtp[0] & 0x0Fu);
    return off < len ? off : 0;
}

u32 PopCount(u32 v) { return (u32)__builtin_popcount(v); }

void SetRtpTs(u8 *rtp, u32 ts)
{
    rtp[4] = (u8)(ts >> 24);
    rtp[5] = (u8)(ts >> 16);
    rtp[6] = (u8)(ts >> 8);
    rtp[7] = (u8)ts;
}

/* Subset of real rows behind virtual row v (v >= m): the (v - m)-th bit
 * pattern with at least two bits, in increasing order. */
u32 VirtSubset(u32 m, u32 v)
{
    // With m = 3 the patterns are 3, 5, 6 and 7, so row 3 is checks 0 and 1 and row 6 is all
    // three. LoadMatrix must append its rows in this same order, or a row's coefficients would be
    // paired with the wrong checks.
    u32 want = v - m;
    for (u32 s = 3; s < (1u << m); ++s) {
        if (PopCount(s) >= 2 && want-- == 0) {
            return s;
        }
    }
    return 0;
}

/* Copies matrix `src` as the loaded one and appends its virtual rows. */
u32 LoadMatrix(tagEcDecMgnt *m, const EC_STND_MAT_S *src, u32 idx)
{
    // XORing two rows cancels the packets both cover: rows over packets 0, 1, 2 and 1, 2, 3 give a
    // virtual row over 0 and 3. With 0, 1 and 2 lost, only that virtual row misses a single
    // packet. The source is copied because these rows are written behind the real ones.
    EC_DEC_RING_S &r = m->stRing;
    EC_STND_MAT_S *dst = Loaded(m);
    memcpy(dst, src, sizeof(*dst));
    r.ucStndMatIdx = (u8)idx;
    r.ucStndVirtNum = 0;
    u32 rows = dst->ucChkNum;
    if (dst->ucDataNum > kMaxVirtK) {
        EC_TRACE(3, "EcDecH264STNDCreateMatVirtChkPkt: Chn %d Num of DNode exceed max[8]!", Chn(m));
        return 0;
    }
    u32 n = rows;
    for (u32 s = 3; s < (1u << rows); ++s) {
        if (PopCount(s) < 2) {
            continue;
        }
        // Stopping early keeps a prefix of the pattern order, so the rows already appended still
        // agree with VirtSubset. Four checks would give 15 - 4 = 11 virtual rows.
        if (n >= EC_STND_MAX_ROWS) {
            EC_TRACE(1, "EcDecH264STNDCreateMatVirtChkPkt: Chn %d Num of CNode exceed!", Chn(m));
            break;
        }
        memset(dst->aucRow[n], 0, EC_STND_MAX_COLS);
        for (u32 j = 0; j < rows; ++j) {
            if (s & (1u << j)) {
                for (u32 c = 0; c < EC_STND_MAX_COLS; ++c) {
                    dst->aucRow[n][c] ^= dst->aucRow[j][c];
                }
            }
        }
        ++n;
    }
    r.ucStndVirtNum = (u8)(n - rows);
    return 0;
}

void SetMarkerBit(u8 *rtp, bool on) { rtp[1] = on ? (u8)(rtp[1] | 0x80u) : (u8)(rtp[1] & 0x7Fu); }

void ResetStndGroup(EC_DEC_RING_S &r)
{
    // The previous mask is replaced only by a nonzero one, so resetting twice in a row does not
    // wipe what EcDecH264StndCheckTail needs to count the last group's checks.
    if (r.usStndMask != 0) {
        r.usStndPrevMask = r.usStndMask;
    }
    r.usStndMask = 0;
    r.ucStndDataCnt = 0;
    r.ucStndChkHeld = 0;
    r.ucStndLastIdx = 0;
}

/* After a group left: empty ring, checks back, a staged output mode on. */
void EndGroup(tagEcDecMgnt *m)
{
    EC_DEC_RING_S &r = m->stRing;
    // Only the index moves here and no data buffer is released, so the data slots have to be dealt
    // with before this call.
    r.udwReadIdx = r.udwWriteIdx;
    m->stStat.udwTndDataPktCnt = 0;
    m->stStat.udwTndRtpPktCnt = 0;
    for (tagEcDecTndPktItem &c : r.astCheck) {
        if (c.bValid) {
            EcDecGiveBack(m, c.pucRtpBuf, c.udwRtpLth);
        }
        EcDecResetItem(&c);
    }
    ResetStndGroup(r);
    // A staged mode takes effect only once a group has left, so the mode does not change halfway
    // through one; a negative value means none is staged.
    if (m->sdwPendOutMode >= 0) {
        m->stInit.udwEcOutMode = (u32)m->sdwPendOutMode;
        m->sdwPendOutMode = -1;
    }
}

/* Recovery when the group saw a loss, hand-on, fresh ring. */
u32 CloseGroup(void *handle)
{
    // Recovery has to come before the clear, which hands the data on and empties the ring that
    // recovery reads. The return codes are ORed, so a nonzero result may mix several codes.
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 rc = 0;
    if (m->stRing.udwGroupWord & EC_GROUP_LOSS_MASK) {
        EC_TRACE(3, "EcDecH264STNDDealVerifyPkt: Chn %d group_no %d need revover.\n", Chn(m),
                 m->stRing.udwGroupWord & EC_GROUP_NO_MASK);
        rc |= EcDecH264StndRecover(handle);
    }
    rc |= EcDecH264StndClear(handle, 0);
    rc |= EcDecH264StndRsInit(handle, H264_EC_TYPE_STND);
    return rc;
}

/* The group-end mark of a packet: R bit of an FU-A header, NRI 01 otherwise. */
u8 GroupEndOf(const u8 *nal, u32 len)
{
    // An FU-A packet carries the mark in its second byte, so a one-byte FU-A is never an end. For
    // other types 0x21 has NRI 01 and is an end, while 0x61 has NRI 3 and is not.
    if (len < 1) {
        return 0;
    }
    if ((nal[0] & 0x1Fu) == kH264FuA) {
        return len >= 2 && (nal[1] & 0x20u) != 0 ? 1 : 0;
    }
    return ((nal[0] >> 5) & 3u) == 1 ? 1 : 0;
}

/* Marker a data slot carried when the sender coded it. */
u32 CodedMarker(const EC_DEC_RING_S &r, const tagEcDecTndPktItem &it)
{
    // For the packet that ends the group, the trailer's frame-end bit stands in for the slot's own
    // marker. Rebuilding data and re-creating checks both use this value, so the marker parity
    // works out the same in each direction.
    if (it.ucFlag & kGroupEndFlag) {
        return r.bFrameEnd;
    }
    return it.ucMark;
}

/* Rebuilds the one lost position `pos` of row `row` into slot `slot`. */
bool RebuildFrom(tagEcDecMgnt *m, u32 row, u32 pos, u32 first)
{
    // XORs the parity of the row's checks with the data packets that are still there, which leaves
    // the lost one; length and marker are solved the same way. Lengths 100 and 60 give a length
    // parity of 88, and with the 60-byte packet held, 88 ^ 60 returns 100. The caller must make
    // sure that the row's checks are held and that pos is its only gap.
    EC_DEC_RING_S &r = m->stRing;
    const EC_STND_MAT_S *mat = Loaded(m);
    u32 rows = mat->ucChkNum;
    u32 members = row < rows ? 1u << row : VirtSubset(rows, row);
    u32 chn = Chn(m);
    u32 group = r.udwGroupWord & EC_GROUP_NO_MASK;
    u32 got = 0, size = 0;
    u8 *buf = EcDecGetFullBuf(m, &got, &size);
    if (buf == nullptr) {
        EC_TRACE(1,
                 "EcDecH264STNDRecover: fail to get free buf for recover data pkt, Chn%d, g_no%d,chk_pkt_idx %d, rtn "
                 "0x%08x, pt 0x%08x, buf size %d.",
                 chn, group, row, got, 0u, size);
        return false;
    }
    memset(buf, 0, VID_EC_RTP_BUF_LEN);
    u8 *out = buf + kRtpHead;
    u32 maxLen = 0;
    u32 len = 0;
    u32 mark = 0;
    bool head = false;
    for (u32 j = 0; j < rows; ++j) {
        if ((members & (1u << j)) == 0) {
            continue;
        }
        const tagEcDecTndPktItem &c = r.astCheck[j];
        // The RTP header is borrowed from the first check; its timestamp is replaced later, when
        // the group is cleared.
        if (!head) {
            memcpy(buf, c.pucRtpBuf, kRtpHead);
            head = true;
        }
        for (u32 i = 0; i < c.udwNaluLth; ++i) {
            out[i] ^= c.pucNalu[i];
        }
        maxLen = c.udwNaluLth > maxLen ? c.udwNaluLth : maxLen;
        len ^= c.dataLength;
        mark ^= c.ucMark;
    }
    bool ok = true;
    for (u32 i = 0; i < r.ucStndDataCnt && ok; ++i) {
        if (i == pos || mat->aucRow[row][i] == 0) {
            continue;
        }
        const tagEcDecTndPktItem &it = r.astData[(first + i) % EC_RING_DATA_NUM];
        u32 off = PayloadOff(it.pucRtpBuf, it.udwRtpLth);
        u32 p = off != 0 ? it.udwRtpLth - off : 0;
        if (off == 0 || p > maxLen) {
            ok = false;
            break;
        }
        const u8 *src = it.pucRtpBuf + off;
        for (u32 b = 0; b < p; ++b) {
            out[b] ^= src[b];
        }
        len ^= p;
        mark ^= CodedMarker(r, it);
    }
    // A solved length or marker that cannot be real rejects the rebuild; the buffer then goes back
    // and the slot stays lost.
    if (!ok || len == 0 || len > maxLen || len + kRtpHead > VID_EC_RTP_BUF_LEN || mark > 1) {
        EC_TRACE(1, "EcDecH264STNDRecover: Chn%d wrong recover len: g_no%d chk_no%d recover idx%d len%d", chn, group,
                 row, pos, len);
        m->pfnRtnFreeRtpBuf(chn, buf, 0);
        return false;
    }
    // Clears the CSRC count, because the payload sits right after the 12 fixed bytes and
    // PayloadOff must find it there.
    buf[0] &= 0xF0u;
    buf[1] = mark ? (u8)(buf[1] | 0x80u) : (u8)(buf[1] & 0x7Fu);
    u32 slot = (first + pos) % EC_RING_DATA_NUM;
    tagEcDecTndPktItem &it = r.astData[slot];
    EcDecResetItem(&it);
    it.pucRtpBuf = buf;
    it.udwRtpLth = len + kRtpHead;
    it.pucNalu = out;
    it.udwNaluLth = len;
    it.bValid = 1;
    // Marks the packet as rebuilt, which makes the clear step give it a timestamp through
    // NextFrameTs.
    it.bRecv = 0;
    it.ucMark = (u8)mark;
    it.ucNalType = (u8)(out[0] & 0x1Fu);
    it.ucFlag = (u8)(GroupEndOf(out, len) << 4);
    it.sdwIdx = (i32)slot;
    m->stStat.udwTndDataPktCnt++;
    EC_TRACE(3, "STnd recovered : Chn %d, g_no %d, mat %d, c_idx %d, d_idx %d, len %d, left %d.\n", chn, group,
             r.ucStndMatIdx, row, pos, len, 0);
    return true;
}

/* Timestamp of a rebuilt packet: the next received packet's when no frame
 * ends in between (the frame step may not be known yet), else the running
 * one. */
void NextFrameTs(tagEcDecMgnt *m, u32 from, u32 count, u32 *ts)
{
    // The walk starts at the rebuilt packet itself. If it carries a marker, the frame ends there
    // and the running timestamp is kept; if not, and the next valid packet was received with 9000,
    // it takes 9000. Slots still lost are passed over, and ts stays untouched when the walk finds
    // nothing.
    const EC_DEC_RING_S &r = m->stRing;
    for (u32 i = from; i < count; ++i) {
        const tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        if (!it.bValid) {
            continue;
        }
        if (it.bRecv) {
            *ts = it.udwTimeStamp;
            return;
        }
        if (CodedMarker(r, it)) {
            return;
        }
    }
}

} // namespace

u32 EcDecH264STNDRecoverInfo(void *handle, u32 first, u32 lostData, u32 isPreRecv)
{
    // Counts one group in the table for the state before or after recovery, once the caller's lost
    // data count agrees with the ring. Each total from 1 to 8 has 9 entries: the first counts
    // groups, the next seven count runs of 2 to 8 lost in a row. A group losing 3 packets, two of
    // them adjacent, adds 1 to entry 18 and 1 to entry 19.
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = Chn(m);
    u32 *table = isPreRecv ? m->stStat.audwPreRecvLostStat : m->stStat.audwLostStat;
    u32 n = r.ucStndDataCnt;
    u32 rows = Loaded(m)->ucChkNum < kMaxRealRows ? Loaded(m)->ucChkNum : kMaxRealRows;
    u32 lost = 0, data = 0, mask = 0, run = 0;
    u32 runs[kStatRunMax + 1] = {};
    // Data positions come first and checks follow directly, so a run can span the end of the data.
    // A check counts as lost only if the mask says it was sent.
    for (u32 p = 0; p < n + rows; ++p) {
        bool gone = p < n ? !r.astData[(first + p) % EC_RING_DATA_NUM].bValid
                          : ((r.usStndMask >> (p - n)) & 1u) != 0 && !r.astCheck[p - n].bValid;
        if (gone) {
            ++lost;
            data += p < n ? 1u : 0u;
            mask |= p < 32 ? 1u << p : 0u;
            ++run;
        }
        if ((!gone || p + 1 == n + rows) && run != 0) {
            runs[run < kStatRunMax ? run : kStatRunMax]++;
            run = 0;
        }
    }
    if (data != lostData) {
        EC_TRACE(1, "EcDecH264STNDRecoverInfo: Chn %d recover num(%d, %d, %d) error! sdwIsPreRecv %d.", chn, data,
                 lostData, lost, isPreRecv);
        table[kStatMismatch]++;
        return VID_EC_ERR_STND_STAT;
    }
    if (lost > kStatRunMax) {
        EC_TRACE(2, "EcDecH264STNDRecoverInfo: Chn %d group lost pkt num(%d, %d) is too much! sdwIsPreRecv %d.\n", chn,
                 lost, data, isPreRecv);
        table[kStatTooMany]++;
        table[kStatTooMany + 1] += lost;
        return VID_EC_ERR_STND_STAT;
    }
    if (lost == 0) {
        return 0;
    }
    u32 row = 9 * (lost - 1);
    table[row]++;
    for (u32 len = 2; len <= kStatRunMax; ++len) {
        table[row + len - 1] += runs[len];
    }
    EC_TRACE(4, "EcDecH264STNDRecoverInfo: Chn%d grp%d, mat%d, tol_lst%d, lost_mask 0x%08x, sdwIsPreRecv%d", chn,
             r.udwGroupWord & EC_GROUP_NO_MASK, r.ucStndMatIdx, lost, mask, isPreRecv);
    return 0;
}

u32 EcDecH264StndCheckTail(void *handle, u32 afterLastData)
{
    // Counts the checks that should still follow the highest one held, so that they are not taken
    // for lost data: mask 0x7 with last index 0 gives 2. With afterLastData set, the whole mask of
    // the previous group is counted instead. With no check held, the current mask says nothing yet
    // and the result is 0.
    const EC_DEC_RING_S &r = EcDecMgntOf(handle)->stRing;
    if (afterLastData) {
        return PopCount(r.usStndPrevMask);
    }
    if (r.ucStndChkHeld == 0) {
        return 0;
    }
    return PopCount((u32)r.usStndMask >> (r.ucStndLastIdx + 1u));
}

// A check with a new group number first drives recovery and hand-on of the group before it; only
// then are its matrix loaded, gaps opened for lost data and the check stored. The item's buffer is
// used up in each outcome: it is kept in the check slot, given back or passed to EcDecRefuseCheck.
u32 EcDecH264STNDDealVerifyPkt(void *handle, tagEcDecTndPktItem *item)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = Chn(m);
    if (item->udwRtpLth >= VID_EC_RTP_BUF_LEN) {
        EC_TRACE(1, "EcDecH264STNDDealVerifyPkt: Chn %d udwRtpLth(%d) error", chn, item->udwRtpLth);
        m->stStat.audwEventCnt[VID_ECDEC_EVT_RTP_LEN_ERR]++;
        EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
        return VID_ECDEC_ERR_RTP_LEN;
    }
    u8 *nal = item->pucNalu;
    u32 esc = item->udwNaluLth;
    u32 unesc = (u32)EcRsUnescape(nal, esc);
    // Removing the escape bytes shortens the packet too, and EcDecH264STNDClearMode1 later relies
    // on this length to escape it again.
    item->udwRtpLth -= esc - unesc;
    item->udwNaluLth = unesc;
    u32 nalLen = unesc > 0 ? unesc - 1 : 0; /* without the stop byte */
    u32 pos = kSeiHead;
    u32 size = 0;
    while (pos < nalLen && nal[pos] == 0xFF) {
        size += 255;
        ++pos;
    }
    u32 sizeBytes = pos - kSeiHead + 1;
    bool sizeOk = pos < nalLen;
    if (sizeOk) {
        size += nal[pos];
        sizeOk = size >= kTrailerLen && size == nalLen - kSeiHead - sizeBytes;
    }
    if (!sizeOk) {
        EC_TRACE(1, "EcDecH264STNDDealVerifyPkt: Chn %d chk pkt length error! nal_len %d, pt_size %d, pts_len %d.", chn,
                 nalLen, size, sizeBytes);
        return EcDecRefuseCheck(m, item, VID_EC_ERR_CHECK_PKT);
    }
    const u8 *t = nal + nalLen - kTrailerLen;
    // The word is little-endian, while the mask and length parity are big-endian. Group 5, matrix
    // 2, frame end set, check 1 and last set give 0x8925, so t[0] is 0x25 and t[1] is 0x89.
    u32 word = (u32)t[0] | ((u32)t[1] << 8);
    u32 mask = ((u32)t[2] << 8) | t[3];
    u32 lenPar = ((u32)t[4] << 8) | t[5];
    u32 dataCnt = t[6];
    u32 group = word & 0x0Fu;
    u32 idx = (word >> 4) & 0x0Fu;
    u32 frameEnd = (word >> 8) & 1u;
    u32 markPar = (word >> 9) & 1u;
    u32 j = (word >> 11) & 0x0Fu;
    bool last = (word & kTrailerLast) != 0;
    const EC_STND_MAT_S *want = nullptr;
    if (idx < kNamedMats) {
        want = EcEncH264GetSTndMat(idx);
    } else if (r.bStndNewMat) {
        want = InBand(m);
    } else {
        EC_TRACE(1, "EcDecH264STNDDealVerifyPkt: Chn %d ucMatSelect(%d) error! MatOffset(%d), NewMatIsSend(%d).", chn,
                 idx, idx, r.bStndNewMat);
        return EcDecRefuseCheck(m, item, VID_EC_ERR_STND_MAT);
    }
    u32 rc = 0;
    u32 lost = item->udwLstNum;
    u32 cur = r.udwGroupWord & EC_GROUP_NO_MASK;
    if (r.ucStndChkHeld != 0 && group != cur) {
        EC_TRACE(2, "EcDecH264STNDDealVerifyPkt: Chn %d recv a very pkt, group_no changed! c_g_no %d, p_g_no %d\n", chn,
                 group, cur);
        // The tail is counted before CloseGroup, because closing resets the mask and last index it
        // is worked out from. Those checks are part of the loss but belong to the old group.
        u32 tail = EcDecH264StndCheckTail(handle, 0);
        lost = lost > tail ? lost - tail : 0;
        rc |= CloseGroup(handle);
    }
    // Lost packets are first put down to checks sent before this one, and only the rest to data.
    // If a check is held, just those after it count: with mask 0xF, last index 0 and j = 3, checks
    // 1 and 2 remain, so a loss of 2 leaves no lost data.
    u32 chkBefore = PopCount(mask & ((1u << j) - 1u));
    if (r.ucStndChkHeld != 0 && j > r.ucStndLastIdx) {
        chkBefore = PopCount(mask & ((1u << j) - 1u) & ~((2u << r.ucStndLastIdx) - 1u));
    }
    u32 lostData = lost > chkBefore ? lost - chkBefore : 0;
    // A loss as large as the group leaves none of its data to work with, so the ring is cleared
    // and set up again; the check itself is still processed below.
    if (dataCnt <= lostData) {
        EC_TRACE(2, "EcDecH264STNDDealVerifyPkt: Chn %d lost too much pkt, grp_pkt_num %d, lst_pkt_num %d.", chn,
                 dataCnt, lostData);
        rc |= EcDecH264StndClear(handle, 0);
        rc |= EcDecH264StndRsInit(handle, H264_EC_TYPE_STND);
    }
    const EC_STND_MAT_S *loaded = Loaded(m);
    if (loaded->ucDataNum == 0 || r.ucStndMatIdx != idx || loaded->ucDataNum != want->ucDataNum ||
        loaded->ucChkNum != want->ucChkNum) {
        rc |= LoadMatrix(m, want, idx);
    }
    u32 k = loaded->ucDataNum, rows = loaded->ucChkNum;
    if (j >= rows || dataCnt > k || dataCnt > EC_STND_MAX_COLS) {
        if (j >= rows) {
            EC_TRACE(1, "EcDecH264STNDDealVerifyPkt: Chn%d chk pkt pos err, pos%d, mat%d, cn%d, dn%d, grp_pkt_num%d",
                     chn, j, idx, rows, k, dataCnt);
        } else {
            EC_TRACE(1, "EcDecH264STNDDealVerifyPkt: Chn %d chk pkt %d grp_pkt_num %d error! mat %d, dn %d", chn, j,
                     dataCnt, idx, k);
        }
        return rc | EcDecRefuseCheck(m, item, VID_EC_ERR_STND_CHECK);
    }
    if (lostData != 0) {
        // Moving the write index leaves gaps that stand for the lost data packets, so positions
        // after them keep matching the matrix columns. One slot must stay free, hence the - 1, or
        // a full ring would look empty. The loss bit set below is what makes CloseGroup try
        // recovery.
        u32 room = EC_RING_DATA_NUM - 1u - RingCount(r);
        u32 offset = lostData;
        if (offset <= room) {
            EC_TRACE(2,
                     "Nor: EcDecH264STNDDealVerifyPkt: Chn %d need to offset data pkt buf write idx, chk_idx %d, "
                     "cur_widx %d, offset %d, mask 0x%08x.\n",
                     chn, j, r.udwWriteIdx, offset, mask);
        } else {
            EC_TRACE(1,
                     "EcDecH264STNDDealVerifyPkt: Chn %d need to offset data buf write idx, offset(%d) too big widx "
                     "%d, ridx %d, mask 0x%08x.\n",
                     chn, offset, r.udwWriteIdx, r.udwReadIdx, mask);
            offset = room >= 2 ? 1u : 0u;
        }
        r.udwWriteIdx = (r.udwWriteIdx + offset) % EC_RING_DATA_NUM;
        r.udwGroupWord |= 1u << EC_GROUP_LOSS_SHIFT;
    }
    // The top byte counts checks and wraps after 255. Of the old word's low half only the loss
    // bits survive; group number and matrix are written anew.
    u32 held = (r.udwGroupWord >> 24) + 1u;
    r.udwGroupWord = (r.udwGroupWord & (EC_GROUP_LOSS_MASK & 0xFFFFu)) | group | (idx << 4) |
                     (1u << EC_GROUP_CHK_SHIFT) | ((held & 0xFFu) << 24);
    r.ucStndDataCnt = (u8)dataCnt;
    r.usStndMask = (u16)mask;
    r.bFrameEnd = (u8)frameEnd;
    tagEcDecTndPktItem &dst = r.astCheck[j];
    // A second check with the same index replaces the first. The old buffer is given back before
    // the slot is overwritten, and the held count drops by one because it is raised again below.
    if (dst.bValid) {
        EC_TRACE(1, "EcDecH264STNDDealVerifyPkt: Chn %d pkt buf %d is valid, fatal!", chn, j);
        m->stStat.audwEventCnt[VID_ECDEC_EVT_RING_SLOT_BUSY]++;
        EcDecGiveBack(m, dst.pucRtpBuf, dst.udwRtpLth);
        r.ucStndChkHeld--;
    }
    // Copying the item moves its buffer into the ring. From here pucNalu and udwNaluLth cover only
    // the parity bytes, while dataLength and ucMark carry the length and marker parity that
    // RebuildFrom XORs.
    dst = *item;
    dst.pucNalu = nal + kSeiHead + sizeBytes;
    dst.udwNaluLth = size - kTrailerLen;
    dst.dataLength = lenPar;
    dst.ucMark = (u8)markPar;
    dst.sdwIdx = (i32)j;
    dst.bValid = 1;
    dst.bRecv = 1;
    if (r.ucStndChkHeld == 0 || j > r.ucStndLastIdx) {
        r.ucStndLastIdx = (u8)j;
    }
    r.ucStndChkHeld++;
    r.bChkSeen = 1;
    if (last) {
        EC_TRACE(3, "EcDecH264STNDDealVerifyPkt: Chn %d group_no %d recv last chk_pkt...\n", chn, group);
        rc |= CloseGroup(handle);
    }
    return rc;
}

// Stores a matrix sent in band but does not switch to it: it waits behind the loaded one until a
// check names matrix 13 or above and EcDecH264STNDDealVerifyPkt loads it. The packet's buffer can
// be given back here because the rows are copied out bit by bit.
u32 EcDecH264STNDDealNewMatrix(void *handle, tagEcDecTndPktItem *item)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 chn = Chn(m);
    u8 *nal = item->pucNalu;
    u32 len = (u32)EcRsUnescape(nal, item->udwNaluLth);
    u32 pos = kSeiHead;
    while (pos < len && nal[pos] == 0xFF) {
        ++pos;
    }
    ++pos; /* the last size byte */
    if (pos + 2 > len) {
        EC_TRACE(1, "EcDecH264STNDDealNewMatrix: Chn %d matrix pkt too short, len %d.", chn, len);
        return EcDecRefuseCheck(m, item, VID_EC_ERR_CHECK_PKT);
    }
    u32 k = nal[pos], rows = nal[pos + 1];
    pos += 2;
    if (k > kMaxInBandK) {
        EC_TRACE(1, "EcDecH264STNDDealNewMatrix: data num %d too big, Chn %d now supports 64.", k, chn);
        return EcDecRefuseCheck(m, item, VID_EC_ERR_STND_NEW_MAT);
    }
    // Row widths are 1, 2, 4 or 8 bytes, not the nearest byte count: 20 data packets take 4 bytes,
    // although 3 would hold them.
    u32 rowBytes = k <= 8 ? 1 : k <= 16 ? 2 : k <= 32 ? 4 : 8;
    /* A matrix row holds 36 data packets and the trailer's mask 16 checks. */
    if (k == 0 || k > EC_STND_MAX_COLS || rows == 0 || rows > kMaxRealRows || pos + rows * rowBytes > len) {
        EC_TRACE(1, "EcDecH264STNDDealNewMatrix: Chn %d matrix %dx%d does not fit, len %d.", chn, k, rows, len);
        return EcDecRefuseCheck(m, item, VID_EC_ERR_STND_NEW_MAT);
    }
    EC_STND_MAT_S *dst = InBand(m);
    memset(dst, 0, sizeof(*dst));
    dst->ucDataNum = (u8)k;
    dst->ucChkNum = (u8)rows;
    for (u32 j = 0; j < rows; ++j) {
        const u8 *row = nal + pos + j * rowBytes;
        for (u32 c = 0; c < k; ++c) {
            // Column 0 is the top bit of the first byte; column 9 is bit 6 of the second.
            dst->aucRow[j][c] = (row[c / 8] >> (7 - c % 8)) & 1u;
        }
    }
    m->stRing.bStndNewMat = 1;
    EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
    return 0;
}

// Each packet solved can bring another row down to a single gap. With packets 0 and 1 lost, a row
// covering both has to wait, while a row covering only 1 of the two gives that one back, and the
// first row then yields 0. This must run before the clear, while checks and data are still held.
u32 EcDecH264StndRecover(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = Chn(m);
    u32 n = r.ucStndDataCnt;
    const EC_STND_MAT_S *mat = Loaded(m);
    if (RingCount(r) == 0 || r.ucStndChkHeld == 0) {
        EC_TRACE(3, "EcDecH264STNDRecover: Chn %d has no data rtp pkt, total pkt num is %d, and return..", chn,
                 RingCount(r));
        return 0;
    }
    if (r.ucStndMatIdx >= kNamedMats && !r.bStndNewMat) {
        EC_TRACE(1, "EcDecH264STNDRecover: Chn %d used new matrix %d, but new matrix is not sent %d!", chn,
                 r.ucStndMatIdx, r.bStndNewMat);
        return VID_EC_ERR_STND_NO_NEW_MAT;
    }
    if (n > EC_STND_MAX_COLS) {
        EC_TRACE(1, "EcDecH264STNDRecover: Chn %d sdwGrpPktNum %d error!\n", chn, n);
        return VID_EC_ERR_STND_GROUP;
    }
    EC_TRACE(3, "EcDecH264STNDRecover: Chn %d mat: %dx%d pktNum: %d \r\n", chn, mat->ucChkNum, mat->ucDataNum, n);
    u32 count = RingCount(r);
    // A ring shorter than the group gets empty slots at its end for the packets not yet accounted
    // for: with n = 10 and 8 slots, two are added. This is done only if the free slots also cover
    // the number from EcDecH264KeptCount.
    if (count < n && n - count + EcDecH264KeptCount(r) <= EC_RING_DATA_NUM - 1u - count) {
        r.udwWriteIdx = (r.udwReadIdx + n) % EC_RING_DATA_NUM;
    }
    u32 first = r.udwReadIdx;
    u32 lost = 0;
    for (u32 i = 0; i < n; ++i) {
        lost += r.astData[(first + i) % EC_RING_DATA_NUM].bValid ? 0u : 1u;
    }
    u32 rc = 0;
    if (m->stStat.sdwRecPreLostFlag != 0) {
        rc |= EcDecH264STNDRecoverInfo(handle, first, lost, 1);
    }
    if (lost == 0) {
        EC_TRACE(3,
                 "EcDecH264STNDRecover: Chn %d no data rtp pkt lost or error, total pkt num is %d, lost_d_pkt is %d, "
                 "and return..\n",
                 chn, n, lost);
        return rc;
    }
    u32 rows = mat->ucChkNum;
    u32 total = rows + r.ucStndVirtNum;
    u32 heldMask = 0;
    for (u32 j = 0; j < rows; ++j) {
        heldMask |= r.astCheck[j].bValid ? 1u << j : 0u;
    }
    u8 used[EC_STND_MAX_ROWS] = {};
    bool progress = true;
    // Each further round needs a rebuild that lowered lost, so the loop ends; a failed rebuild
    // does not count as progress.
    while (lost != 0 && progress) {
        progress = false;
        for (u32 row = 0; row < total && lost != 0; ++row) {
            u32 members = row < rows ? 1u << row : VirtSubset(rows, row);
            // A virtual row is usable only with each of its checks at hand: pattern 5 needs checks
            // 0 and 2.
            if (used[row] || (members & heldMask) != members) {
                continue;
            }
            u32 missing = 0, pos = 0;
            for (u32 i = 0; i < n; ++i) {
                if (mat->aucRow[row][i] && !r.astData[(first + i) % EC_RING_DATA_NUM].bValid) {
                    ++missing;
                    pos = i;
                }
            }
            if (missing != 1) {
                continue;
            }
            if (RebuildFrom(m, row, pos, first)) {
                --lost;
                progress = true;
                used[row] = row >= rows ? 1 : 0;
            }
        }
    }
    if (lost == 0) {
        EC_TRACE(3, "EcDecH264STNDRecover: Chn %d all lost data pkt have been recovered. g_no %d, mat %d.\n", chn,
                 r.udwGroupWord & EC_GROUP_NO_MASK, r.ucStndMatIdx);
    } else {
        m->stStat.udwStndRecFail++;
    }
    return rc | EcDecH264STNDRecoverInfo(handle, first, lost, 0);
}

// Outside mode 1, a first pass drops unusable slots and settles markers and timestamps, so the
// packets are ready when EcDecH264OutRing takes the ring. EndGroup comes last because it empties
// the ring and gives the checks back.
u32 EcDecH264StndClear(void *handle, u32 final)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    if (m->stInit.udwEcOutMode == 1) {
        return EcDecH264STNDClearMode1(handle);
    }
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = Chn(m);
    if (r.udwReadIdx >= EC_RING_DATA_NUM || r.udwWriteIdx >= EC_RING_DATA_NUM) {
        EC_TRACE(1, "EcDecH264STNDClear: Chn %d find a WriteIdx(%d) error! ReadIdx(%d).", chn, r.udwWriteIdx,
                 r.udwReadIdx);
        r.udwReadIdx = r.udwWriteIdx = 0;
        r.sdwKeptStartIdx = -1;
    }
    u32 count = RingCount(r);
    bool haveChecks = r.ucStndChkHeld != 0;
    for (u32 i = 0; i < count; ++i) {
        tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        u32 off = it.bValid ? PayloadOff(it.pucRtpBuf, it.udwRtpLth) : 0;
        if (!it.bValid || off == 0) {
            if (it.bValid) {
                EcDecGiveBack(m, it.pucRtpBuf, it.udwRtpLth);
            }
            EC_TRACE(2, "EcDecH264STNDClear: Chn%d have lost pkt or can't be recovered! g_no %d, idx %d, lost_pkt %d",
                     chn, r.udwGroupWord & EC_GROUP_NO_MASK, i, 1);
            EcDecResetItem(&it);
            continue;
        }
        u8 *rtp = it.pucRtpBuf;
        bool end = (it.ucFlag & kGroupEndFlag) != 0;
        if (end) {
            // Raises NRI to 3, which removes the 01 end mark: 0x21 becomes 0x61.
            rtp[off] |= 0x60u;
            // bFrameEnd comes from a check's trailer, so without a held check the packet keeps the
            // marker it has.
            if (haveChecks) {
                rtp[1] = r.bFrameEnd ? (u8)(rtp[1] | 0x80u) : (u8)(rtp[1] & 0x7Fu);
            }
        }
        it.ucFlag &= (u8)~kGroupEndFlag; /* a slice kept for the next group is not unmarked again */
        // Received packets set the running timestamp; rebuilt ones take the next received packet's
        // or keep the running one. After a marker the step is added, so a rebuilt packet that
        // opens the next frame does not reuse the old frame's time.
        if (it.bRecv) {
            r.udwRunTs = it.udwTimeStamp;
        } else {
            NextFrameTs(m, i, count, &r.udwRunTs);
            SetRtpTs(rtp, r.udwRunTs);
        }
        if (rtp[1] & 0x80u) {
            r.udwRunTs += r.udwTsStep;
        }
    }
    static const EcDecMergeTexts kTexts = {
        "EcDecH264STNDClear: Chn %d find a slice end, but slice have lost pkt: %d, %d, i=%d",
        "EcDecH264STNDClear: Chn %d first_s 0x%02x error, r_idx = %d, i = %d, lost_pkt: %d.",
        "EcDecH264STNDClear: Chn %d merge fu-a pkt %d error, len = %d..",
        "EcDecH264STNDClear: Chn%d have lost pkt or can't be recovered! g_no %d, idx %d, lost_pkt %d",
        "EcDecH264STNDClear: Chn %d have left data pkt, first_s %d, last_e %d..\n",
        "EcDecH264STNDClear: Chn %d still have valid data pkt in buf queue, need send out: i %d..\n",
    };
    u32 gap = EcDecH264OutRing(m, final, kTexts, &m->stStat.udwStndBufSnd);
    m->usNextOutSeq = (u16)(m->usNextOutSeq + gap);
    EndGroup(m);
    return 0;
}

// Re-creates check j from the group's data. It succeeds only if each covered packet is present,
// received or rebuilt, because one gap leaves the parity unknown. On failure it returns 1 and the
// check slot is left untouched.
u32 EcDecH264STNDReCreateChkPkt(void *handle, u32 j)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = Chn(m);
    u32 group = r.udwGroupWord & EC_GROUP_NO_MASK;
    const EC_STND_MAT_S *mat = Loaded(m);
    u32 n = r.ucStndDataCnt;
    EC_TRACE(3, "EcDecH264STNDReCreateChkPkt: grp_no %d chk_pkt %d is lost! Chn %d.\n", group, j, chn);
    const tagEcDecTndPktItem *lastData = nullptr;
    for (u32 i = 0; i < n; ++i) {
        const tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        if (mat->aucRow[j][i] && !it.bValid) {
            return 1; /* a covered data packet is missing */
        }
        lastData = it.bValid ? &it : lastData;
    }
    if (lastData == nullptr) {
        return 1;
    }
    u8 *parity = r.aucWork;
    u8 *stage = r.aucWork + VID_EC_RTP_BUF_LEN;
    memset(parity, 0, VID_EC_RTP_BUF_LEN);
    u32 L = 0, lenPar = 0, markPar = 0;
    for (u32 i = 0; i < n; ++i) {
        const tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        u32 off = mat->aucRow[j][i] ? PayloadOff(it.pucRtpBuf, it.udwRtpLth) : 0;
        if (off == 0) {
            continue;
        }
        u32 p = it.udwRtpLth - off;
        for (u32 b = 0; b < p; ++b) {
            parity[b] ^= it.pucRtpBuf[off + b];
        }
        L = p > L ? p : L;
        lenPar ^= p;
        markPar ^= CodedMarker(r, it);
    }
    u32 got = 0, size = 0;
    u8 *buf = EcDecGetFullBuf(m, &got, &size);
    if (buf == nullptr) {
        EC_TRACE(1, "EcDecH264STNDReCreateChkPkt: fail to get chk pkt buffer! Chn %d, grp_no %d, chk_i %d.", chn, group,
                 j);
        return 1;
    }
    u32 mask = r.usStndMask;
    // No mask bits above j means this is the last check: mask 0x7 with j = 2 shifts to 0.
    bool last = (mask >> (j + 1)) == 0;
    // These are the bit positions EcDecH264STNDDealVerifyPkt reads from the trailer, so the two
    // have to change together.
    u32 word = group | ((u32)r.ucStndMatIdx << 4) | ((u32)r.bFrameEnd << 8) | (markPar << 9) | (j << 11) |
               (last ? 1u << 15 : 0u);
    u32 nal = EcStndChkNalWrite(buf + kRtpHead, VID_EC_RTP_BUF_LEN - kRtpHead, stage, VID_EC_RTP_BUF_LEN, parity, L,
                                word, mask, lenPar, n);
    if (nal == 0) {
        EC_TRACE(1, "EcDecH264STNDReCreateChkPkt: fail to rbsp->ebsp: Chn %d, chk_pkt %d, ebsp_len %d.", chn, j, L);
        m->pfnRtnFreeRtpBuf(chn, buf, 0);
        return 1;
    }
    memcpy(buf, lastData->pucRtpBuf, kRtpHead);
    buf[0] &= 0xF0u;
    tagEcDecTndPktItem &c = r.astCheck[j];
    EcDecResetItem(&c);
    c.pucRtpBuf = buf;
    c.udwRtpLth = nal + kRtpHead;
    c.pucNalu = buf + kRtpHead;
    c.udwNaluLth = nal;
    c.bValid = 1;
    c.bRecv = 0;
    c.sdwIdx = (i32)j;
    EC_TRACE(3, "EcDecH264STNDReCreateChkPkt: re-create chk pkt %d successfully! Chn %d, udwGrpPktNum %d", j, chn, n);
    return 0;
}

// Hands on the data packets first and the group's checks after them. Lost checks must be
// re-created before the data goes out, because each data slot is reset once it is handed on.
u32 EcDecH264STNDClearMode1(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = Chn(m);
    const EC_STND_MAT_S *mat = Loaded(m);
    u32 rows = mat->ucChkNum < kMaxRealRows ? mat->ucChkNum : kMaxRealRows;
    /* Received check packets go out escaped again, lost ones are rebuilt
     * when their data packets are all there. */
    for (u32 j = 0; j < rows && r.ucStndChkHeld != 0; ++j) {
        tagEcDecTndPktItem &c = r.astCheck[j];
        if (c.bValid) {
            // The check was unescaped in place on arrival, so it is copied to the work buffer and
            // escaped back from there; escaping can lengthen it and must not read its own output.
            u32 len = c.udwRtpLth - kRtpHead;
            u8 *stage = r.aucWork;
            memcpy(stage, c.pucRtpBuf + kRtpHead, len);
            u32 nal = (u32)EcRsEscape(c.pucRtpBuf + kRtpHead, VID_EC_RTP_BUF_LEN - kRtpHead, stage, len);
            if (nal == 0) {
                EC_TRACE(1, "EcDecH264STNDReCreateChkPkt: chk_pkt %d length %d error! Chn %d", j, len, chn);
                EcDecGiveBack(m, c.pucRtpBuf, c.udwRtpLth);
                EcDecResetItem(&c);
                continue;
            }
            c.udwRtpLth = nal + kRtpHead;
        } else if ((r.usStndMask & (1u << j)) != 0 && EcDecH264STNDReCreateChkPkt(handle, j) != 0) {
            EC_TRACE(2, "EcDecH264STNDReCreateChkPkt: re-create chk pkt %d error! Chn %d, udwGrpPktNum %d.", j, chn,
                     r.ucStndDataCnt);
        }
    }
    u32 count = RingCount(r);
    u32 gap = EcDecH264FlushKept(m, &m->stStat.udwStndBufSnd);
    for (u32 i = 0; i < count; ++i) {
        tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        if (!it.bValid || PayloadOff(it.pucRtpBuf, it.udwRtpLth) == 0) {
            if (it.bValid) {
                EcDecGiveBack(m, it.pucRtpBuf, it.udwRtpLth);
            }
            EcDecResetItem(&it);
            // Losses add up and are passed along with the next packet handed on; those after the
            // last packet go straight into usNextOutSeq below.
            ++gap;
            continue;
        }
        u8 *rtp = it.pucRtpBuf;
        if (it.ucFlag & kGroupEndFlag) {
            rtp[1] &= 0x7Fu; /* the marker travels on the last check packet */
        }
        if (it.bRecv) {
            r.udwRunTs = it.udwTimeStamp;
        } else {
            NextFrameTs(m, i, count, &r.udwRunTs);
            SetRtpTs(rtp, r.udwRunTs);
        }
        m->stStat.udwStndBufSnd++;
        EcDecHandOn(m, rtp, it.udwRtpLth, gap);
        gap = 0;
        // Asks CodedMarker and not the header, whose marker bit was cleared above on the group's
        // end packet; the timestamp has to step on there too.
        if (CodedMarker(r, it)) {
            r.udwRunTs += r.udwTsStep;
        }
        EcDecResetItem(&it);
    }
    m->usNextOutSeq = (u16)(m->usNextOutSeq + gap);
    u32 lastChk = 0;
    for (u32 j = 0; j < rows; ++j) {
        // Ends as one past the highest valid check, so the frame's marker lands on the last check
        // that is really sent.
        lastChk = r.astCheck[j].bValid ? j + 1 : lastChk;
    }
    for (u32 j = 0; j < lastChk; ++j) {
        tagEcDecTndPktItem &c = r.astCheck[j];
        if (!c.bValid) {
            continue;
        }
        u8 *rtp = c.pucRtpBuf;
        SetMarkerBit(rtp, j + 1 == lastChk && r.bFrameEnd);
        EcDecHandOn(m, rtp, c.udwRtpLth, 0);
        // Resetting the slot keeps EndGroup from giving back a buffer that was already handed on.
        EcDecResetItem(&c);
    }
    EndGroup(m);
    return 0;
}
