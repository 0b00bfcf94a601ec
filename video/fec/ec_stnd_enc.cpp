/*
 * H.264 STND encoder: the cut data packets of a group leave at once, each
 * XORed into the check slots whose matrix row covers its position; when the
 * group is complete its check packets follow as SEI NAL units (type 170).
 * Also the STND matrix table that the decoder shares.
 */
#include <string.h>

#include "vid_ec_internal.h"

namespace {

// Protects an outgoing H.264 RTP stream with XOR parity. EcEncH264STndProcess has each input
// packet cut into the ring and drains the ring through EcEncH264STndChkPktAndSndDataPkt, which
// folds every payload into the check slots before its buffer leaves. When that call reports a
// finished group, EcEncH264STndSndChkPkts turns the slots into check packets. The handle carries
// the open group from call to call: position, slots, length and marker parities and a header copy.
// A key frame start, a frame change or a clear closes the group early by the same two steps, data
// first, checks second.
constexpr u32 kRtpHead = 12;
constexpr u32 kH264FuA = 28;
constexpr u8 kSeiNal = 0x06;
constexpr u8 kSeiPtStnd = 170;
constexpr u8 kStopByte = 0x80;
constexpr u32 kTrailerLen = 8;  /* trailer word, length parity, data count, stop byte */
// The check word keeps four bits for the matrix index, hence 16 entries. The 13 listed matrices
// fill the first ones; the rest stay zero and have no check rows.
constexpr u32 kMatNum = 16;

struct MatRows {
    u8 k, m;
    const char *rows[7];
};

const MatRows kMatRows[13] = {
    { 5, 5, { "11110", "11101", "11011", "10111", "01111" } },
    { 7, 7, { "1101001", "1111010", "1011100", "1110111", "1001111", "0111101", "0101110" } },
    { 8, 4, { "10011101", "11110101", "01110011", "01001111" } },
    { 9, 6, { "110100111", "010101100", "001111101", "100110010", "011011111", "101100100" } },
    { 10, 4, { "0110011111", "1010110011", "0111100101", "1111111010" } },
    { 11, 4, { "11101100101", "10111010011", "01011001111", "00100111111" } },
    { 12, 6, { "011011101001", "001110011011", "111110100111", "101001111111", "010111111111", "101010101010" } },
    { 15, 5, { "111110101110011", "001010111010101", "101101111010010", "010011111001110", "010100100111111" } },
    { 18, 6, { "100100110011110101", "011001110101010011", "010101101011001111", "101111100100111111",
               "010010011111111111", "101010101001010110" } },
    { 19, 5, { "1010100111001001001", "1111101101011011011", "0110011100111000111", "0001111100000111111",
               "0000000011111111111" } },
    { 24, 7, { "110101110010010101000111", "101111001110001011001100", "010111100101011000111101",
               "001100111111111000010010", "001100100100100111111111", "110010111101100110100100",
               "101011110110111100101101" } },
    { 26, 6, { "11010111001100101011000111", "10111100111100010111001100", "01011110010010110010111101",
               "00110011111111110010010010", "00110010011001001101111111", "11001011111011001110100100" } },
    { 34, 1, { "1111111111111111111111111111111111" } },
};

struct MatTable {
    EC_STND_MAT_S mat[kMatNum];
};

MatTable BuildTable()
{
    MatTable t;
    memset(&t, 0, sizeof(t));
    for (u32 i = 0; i < 13; ++i) {
        const MatRows &r = kMatRows[i];
        t.mat[i].ucDataNum = r.k;
        t.mat[i].ucChkNum = r.m;
        for (u32 j = 0; j < r.m; ++j) {
            for (u32 c = 0; c < r.k; ++c) {
                t.mat[i].aucRow[j][c] = r.rows[j][c] == '1' ? 1 : 0;
            }
        }
    }
    return t;
}

u32 Chn(const tagEcEncMgnt *m) { return m->stInit.udwChanNo; }

// Each CSRC entry counted in the low nibble adds four bytes to the header: a first byte of 0x82
// gives 12 + 4 * 2 = 20.
u32 PayloadOff(const u8 *rtp) { return kRtpHead + 4u * (rtp[0] & 0x0Fu); }

u32 MatIdx(const tagEcEncMgnt *m)
{
    i32 i = m->stInit.ucStndMatIdx;
    return i < 0 || (u32)i >= kMatNum ? 0u : (u32)i;
}

void SendData(tagEcEncMgnt *m, u8 *buf, u32 len)
{
    EcSetRtpSeq(buf, m->usNextOutSeq++);
    m->sdwCurFrmDByts += (i32)(len - PayloadOff(buf));
    m->stStat.udwStndBufSnd++;
    m->pfnSndFullRtpBuf(Chn(m), buf, len);
}

/* The group-end mark: R bit of an FU-A header, NRI 01 otherwise. */
void MarkGroupEnd(u8 *nal, u32 len)
{
    // An FU-A packet takes the flag in its second byte, so it needs two bytes. Any other NAL has
    // both NRI bits replaced: 0x65 becomes 0x25.
    if (len >= 2 && (nal[0] & 0x1Fu) == kH264FuA) {
        nal[1] |= 0x20u;
    } else if (len >= 1) {
        nal[0] = (u8)((nal[0] & 0x9Fu) | 0x20u);
    }
}

/* A check slot's buffer, taken and zeroed on first use. */
u8 *CheckBuf(tagEcEncMgnt *m, u32 j)
{
    EC_ENC_SLOT_S &c = m->astCheck[j];
    if (c.pucBuf != nullptr) {
        return c.pucBuf;
    }
    u8 *buf = nullptr;
    u32 size = VID_EC_RTP_BUF_LEN;
    u32 got = m->pfnGetFreeRtpBuf(Chn(m), &buf, &size);
    if (got != 0 || buf == nullptr) {
        EC_TRACE(1, "EcEncH264STndChkPktAndSndDataPkt: fail to get verify buffer! chn %d\n", Chn(m));
        return nullptr;
    }
    if (size < VID_EC_RTP_BUF_LEN) {
        EC_TRACE(1, "EcEncH264STndChkPktAndSndDataPkt: verify buffer length %d error! chn %d\n", size, Chn(m));
        m->pfnSndFullRtpBuf(Chn(m), buf, 0);
        return nullptr;
    }
    m->stStat.udwStndBufGet++;
    // XOR needs a zero start, and the whole buffer is cleared because the longest payload of the
    // group is not known yet.
    memset(buf, 0, VID_EC_RTP_BUF_LEN);
    c = EC_ENC_SLOT_S{ buf, 0 };
    m->audwXorLenPar[j] = 0;
    m->aucXorMarkPar[j] = 0;
    return buf;
}

void ClearCheckSlots(tagEcEncMgnt *m)
{
    for (u32 j = 0; j < EC_ENC_CHECK_SLOTS; ++j) {
        if (m->astCheck[j].pucBuf != nullptr) {
            m->pfnSndFullRtpBuf(Chn(m), m->astCheck[j].pucBuf, 0);
        }
        m->astCheck[j] = EC_ENC_SLOT_S{ nullptr, 0 };
        m->audwXorLenPar[j] = 0;
        m->aucXorMarkPar[j] = 0;
    }
}

void ResetGroup(tagEcEncMgnt *m)
{
    m->udwGroupPktCnt = 0;
    m->udwGroupDataCnt = 0;
    m->udwFrmCnt = 0;
    m->bXorGroupMark = 0;
}

/* Forced close of the open group; `copyMark` takes the group marker flag
 * from the previous packet. */
void CloseGroup(void *handle, bool copyMark, const char *errText, const char *leftText)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    if (copyMark) {
        m->bXorGroupMark = (u8)m->udwLastMark;
    }
    // With packets still in the ring, the forced call makes the last one the group end. With an
    // empty ring the data has already left, and just the check packets remain to be sent.
    if (m->udwDataCnt != 0) {
        u32 rc = EcEncH264STndChkPktAndSndDataPkt(handle, 1);
        if ((i32)rc < 0) {
            EC_TRACE(1, errText, Chn(m), rc);
        }
    }
    // The number advances only if a check packet went out, since the data packets do not carry it.
    // An empty close therefore uses up no number. It wraps from 15 to 0.
    if (EcEncH264STndSndChkPkts(handle) != 0) {
        m->udwGroupNo = (m->udwGroupNo + 1) & 0x0Fu;
    }
    ResetGroup(m);
    EcEncGiveBackLeftovers(m, leftText);
}

} // namespace

// Builds the NAL unescaped in `stage`, then escapes it into `out`. The detour is needed because
// the caller's `parity` and `out` overlap in one buffer, and escaping straight from the parity
// would overwrite bytes still to be read. Returns the escaped length, or 0 when it does not fit.
u32 EcStndChkNalWrite(u8 *out, u32 room, u8 *stage, u32 stageLen, const u8 *parity, u32 L, u32 word, u32 mask,
                      u32 lenPar, u32 count)
{
    u32 n = 0;
    if (stageLen < 2 + L / 255 + 1 + L + kTrailerLen) {
        return 0;
    }
    stage[n++] = kSeiNal;
    stage[n++] = kSeiPtStnd;
    // The SEI size counts parity and trailer without the stop byte, as 0xFF bytes plus a
    // remainder: L = 1000 gives 1007, written FF FF FF F2.
    u32 size = L + kTrailerLen - 1;
    while (size >= 255) {
        stage[n++] = 0xFF;
        size -= 255;
    }
    stage[n++] = (u8)size;
    memmove(stage + n, parity, L);
    n += L;
    stage[n++] = (u8)word;
    stage[n++] = (u8)(word >> 8);
    stage[n++] = (u8)(mask >> 8);
    stage[n++] = (u8)mask;
    stage[n++] = (u8)(lenPar >> 8);
    stage[n++] = (u8)lenPar;
    stage[n++] = (u8)count;
    stage[n++] = kStopByte;
    return (u32)EcRsEscape(out, room, stage, n);
}

// Indexes 13 to 15 yield a zeroed entry, not null; null starts at 16. The table is built on the
// first call and shared afterwards.
const EC_STND_MAT_S *EcEncH264GetSTndMat(u32 index)
{
    static const MatTable table = BuildTable();
    return index < kMatNum ? &table.mat[index] : nullptr;
}

void EcEncStndMatrix(u32 matIdx, u32 *groupPktNum, u32 *checkNum)
{
    const EC_STND_MAT_S *mat = EcEncH264GetSTndMat(matIdx);
    *groupPktNum = mat != nullptr ? mat->ucDataNum : 0;
    *checkNum = mat != nullptr ? mat->ucChkNum : 0;
}

// Drains the ring until it is empty or a packet ends the group. Returns 1 when the group ended,
// which tells the caller to send the check packets next, and 0 when it stays open. Packets behind
// the group end remain in the ring.
u32 EcEncH264STndChkPktAndSndDataPkt(void *handle, u32 forceEnd)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    const EC_STND_MAT_S *mat = EcEncH264GetSTndMat(MatIdx(m));
    u32 rows = mat->ucChkNum < EC_ENC_CHECK_SLOTS ? mat->ucChkNum : EC_ENC_CHECK_SLOTS;
    u32 found = 0;
    while (m->udwDataCnt != 0 && found == 0) {
        EC_ENC_SLOT_S s = EcEncRingPop(m);
        // A packet without payload goes back and takes no position, so the matrix columns stay in
        // step with the packets really sent.
        if (s.pucBuf == nullptr || s.udwLen <= PayloadOff(s.pucBuf)) {
            EC_TRACE(1, "EcEncH264STndChkPktAndSndDataPkt: chn %d data pkt %d is NULL!\n", Chn(m),
                     m->udwGroupPktCnt);
            if (s.pucBuf != nullptr) {
                m->pfnSndFullRtpBuf(Chn(m), s.pucBuf, 0);
            }
            continue;
        }
        u8 *buf = s.pucBuf;
        u32 off = PayloadOff(buf);
        u32 p = s.udwLen - off;
        u32 pos = m->udwGroupPktCnt + 1;
        bool last = pos >= m->udwGroupPktNum || (forceEnd != 0 && m->udwDataCnt == 0);
        // The mark has to be set before the XOR, because the parity must cover the bytes as they
        // are sent.
        if (last) {
            MarkGroupEnd(buf + off, p);
        }
        // Rounds up to a multiple of four, 1001 to 1004, and zeroes the tail. Zero bytes leave the
        // parity unchanged, so the length recorded below stays the true p.
        u32 padded = (p + 3u) & ~3u;
        if (off + padded <= VID_EC_RTP_BUF_LEN) {
            memset(buf + off + p, 0, padded - p);
        } else {
            padded = p;
        }
        u32 marker = buf[1] >> 7;
        for (u32 j = 0; j < rows && pos <= EC_STND_MAX_COLS; ++j) {
            if ((m->udwSndMask & (1u << j)) == 0 || mat->aucRow[j][pos - 1] == 0) {
                continue;
            }
            u8 *chk = CheckBuf(m, j);
            if (chk == nullptr) {
                continue;
            }
            for (u32 i = 0; i < padded; ++i) {
                chk[i] ^= buf[off + i];
            }
            EC_ENC_SLOT_S &c = m->astCheck[j];
            // The slot keeps the longest covered payload length, while the XOR of all lengths lets
            // a single missing one be worked out: 900 and 700 give 312, and 312 ^ 700 is 900
            // again.
            c.udwLen = p > c.udwLen ? p : c.udwLen;
            m->audwXorLenPar[j] ^= p;
            m->aucXorMarkPar[j] ^= (u8)marker;
        }
        // The frame marker moves from the last data packet to the last check packet, which now
        // ends the frame. The marker parity above needs the original bit, so this comes after it.
        if (last && marker) {
            m->bXorGroupMark = 1;
            buf[1] &= 0x7Fu;
        }
        // Saved after the marker change and before the buffer is handed over; the check packets
        // get their headers from this copy.
        memcpy(m->aucXorRtpHdr, buf, kRtpHead);
        m->udwGroupPktCnt = pos;
        SendData(m, buf, s.udwLen);
        found = last ? 1u : 0u;
    }
    if (m->udwDataCnt == 0) {
        m->udwDataWrIdx = 0;
    }
    return found;
}

u32 EcEncH264STndSndChkPkts(void *handle)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    u32 idx = MatIdx(m);
    const EC_STND_MAT_S *mat = EcEncH264GetSTndMat(idx);
    u32 rows = mat->ucChkNum < EC_ENC_CHECK_SLOTS ? mat->ucChkNum : EC_ENC_CHECK_SLOTS;
    // The mask is completed before the first packet is written, since each packet carries it whole
    // and the last-check flag is derived from it.
    u32 mask = 0;
    for (u32 j = 0; j < rows; ++j) {
        if ((m->udwSndMask & (1u << j)) != 0 && m->astCheck[j].pucBuf != nullptr) {
            mask |= 1u << j;
        }
    }
    u32 sent = 0;
    for (u32 j = 0; j < rows; ++j) {
        if ((mask & (1u << j)) == 0) {
            EC_TRACE(3,
                     "EcEncH264STndSndChkPkts: chk pkt %d is ignored of chn %d, grp_pkt_num %d, mask = 0x%08x "
                     "0x%08x.",
                     j, Chn(m), m->udwGroupPktCnt, mask, m->udwSndMask);
            continue;
        }
        EC_ENC_SLOT_S &c = m->astCheck[j];
        u8 *buf = c.pucBuf;
        u32 L = c.udwLen;
        bool lastChk = (mask >> (j + 1)) == 0;
        // Bits 0-3 hold the group number, 4-7 the matrix, 8 the group marker, 9 the marker parity,
        // 11 and up the row, 15 the last-check flag. Group 3, matrix 2, marker set, marker parity
        // 0 and row 3 as the last give 0x9923.
        u32 word = (m->udwGroupNo & 0x0Fu) | (idx << 4) | ((u32)m->bXorGroupMark << 8) |
                   ((u32)(m->aucXorMarkPar[j] & 1u) << 9) | (j << 11) | (lastChk ? 1u << 15 : 0u);
        u32 nal = EcStndChkNalWrite(buf + kRtpHead, VID_EC_RTP_BUF_LEN - kRtpHead, m->aucWork, sizeof(m->aucWork),
                                    buf, L, word, mask, m->audwXorLenPar[j], m->udwGroupPktCnt);
        if (nal == 0) {
            EC_TRACE(1, "EcEncH264TndRbspToEbsp: the ebsp is too long!\r\n");
            EC_TRACE(1, "EcEncH264STndSndChkPkts: fail to rbsp->ebsp: chn %d, chk_pkt %d.\n", Chn(m), j);
            m->pfnSndFullRtpBuf(Chn(m), buf, 0);
            c = EC_ENC_SLOT_S{ nullptr, 0 };
            continue;
        }
        // Until the NAL was written, the parity itself lay at the start of this buffer, so the
        // header can go there only now. The CSRC count is cleared because just the 12 fixed bytes
        // are copied.
        memcpy(buf, m->aucXorRtpHdr, kRtpHead);
        buf[0] &= 0xF0u;
        buf[1] = lastChk && m->bXorGroupMark ? (u8)(buf[1] | 0x80u) : (u8)(buf[1] & 0x7Fu);
        // Numbered only once the NAL exists, so a check that does not fit leaves no gap in the
        // sequence.
        EcSetRtpSeq(buf, m->usNextOutSeq++);
        c = EC_ENC_SLOT_S{ nullptr, 0 };
        m->sdwCurFrmCByts += (i32)nal;
        m->stStat.udwStndBufSnd++;
        m->pfnSndFullRtpBuf(Chn(m), buf, nal + kRtpHead);
        ++sent;
    }
    ClearCheckSlots(m);
    return sent;
}

u32 EcEncH264STndProcess(void *handle, u8 *rtp, u32 len)
{
    u32 bad = EcEncCheckProcessArgs(handle, rtp, "EcEncH264STndProcess: CheckData is error\r\n",
                                    "EcEncH264STndProcess: pucRtpData is null\r\n");
    if (bad != 0) {
        return bad;
    }
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    u32 marker = rtp[1] >> 7;
    u32 ts = EcGetRtpTs(rtp);
    if (m->stInit.udwOpenFlag == 0) {
        return EcEncPassOn(m, rtp, len);
    }
    u32 off = PayloadOff(rtp);
    if (off + 1 >= len) {
        m->pfnSndFullRtpBuf(Chn(m), rtp, 0);
        return VID_EC_ERR_RS_PACKET;
    }
    u32 type = rtp[off] & 0x1Fu;
    // Types 5, 7 and 8 are IDR slice, SPS and PPS. Only the step from non-key to key closes the
    // group, so parameter sets and the IDR slice after them can share one.
    bool key = type == 5 || type == 7 || type == 8;
    bool open = m->udwGroupPktCnt != 0 || m->udwDataCnt != 0;
    bool closed = false;
    if (key && !m->bXorPreKey) {
        EC_TRACE(3, "EcEncH264STndProcess: Chn %d meet a PIShift, CurGrpPktCnt %d.\n", Chn(m), m->udwGroupPktCnt);
        EcEncH264STndClear(handle);
        closed = true;
    }
    m->bXorPreKey = key ? 1 : 0;
    if (m->udwLastMark == 0 && ts != m->udwLastTs && open) {
        EC_TRACE(2, "EcEncH264STndProcess: error! Chn %d has no marker in pre-frame packets, TS(0x%08X-0x%08X).",
                 Chn(m), m->udwLastTs, ts);
        // With one frame per group, a new timestamp has to start a new group even without a
        // marker. A close made just above is not repeated.
        if (!key && !closed && m->stInit.uwMultiFrm == 1) {
            EcEncH264STndClear(handle);
        }
    }
    u32 pieces = type == kH264FuA ? VidCutRfc3984FuAPkt(handle, rtp, len) : VidRfc3984FragUnitA(handle, rtp, len);
    if (pieces == 0) {
        EcEncPassOn(m, rtp, len);
        return VID_EC_ERR_RS_PACKET;
    }
    m->udwGroupDataCnt += pieces;
    m->udwLastMark = marker;
    m->udwLastTs = ts;
    // Counts frames in the group by their markers. With uwMultiFrm at 2 the second marker forces
    // the end; at 0 no marker does.
    m->udwFrmCnt += marker;
    u32 multi = m->stInit.uwMultiFrm;
    u32 forceEnd = multi > 0 && m->udwFrmCnt >= multi ? 1u : 0u;
    u32 rc = EcEncH264STndChkPktAndSndDataPkt(handle, forceEnd);
    if ((i32)rc < 0) {
        EC_TRACE(1, "EcEncH264STndProcess: chn%d return a error 0x%08x after checking chk_pkt and sending data_pkt",
                 Chn(m), rc);
        return rc;
    }
    if (rc == 1) {
        EcEncH264STndSndChkPkts(handle);
        EcEncGiveBackLeftovers(m, "EcEncH264STndProcess: error! Chn %d finish a group(%d), but buf is not empty(%d)!\r\n");
        ResetGroup(m);
        m->udwGroupNo = (m->udwGroupNo + 1) & 0x0Fu;
        // Runs between groups, when no slot holds parity. The matrix index is read anew on each
        // call, and a change inside a group would mix two matrices in the same slots.
        EcEncConfigParams(handle, 0);
    }
    return 0;
}

void EcEncH264STndClear(void *handle)
{
    CloseGroup(handle, true, "EcEncH264STndClear: chn %d return a error 0x%08x from EcEncH264STndChkPktAndSndDataPkt.",
               "EcEncH264STndClear: error! Chn %d finish a group(%d), but buf is not empty(%d)!\r\n");
    EcEncConfigParams(handle, 0);
    ClearCheckSlots(EcEncMgntOf(handle));
}

// Unlike the plain clear, this does not take over the previous packet's marker and runs no
// EcEncConfigParams step.
void EcEncH264STndInitClear(void *handle)
{
    CloseGroup(handle, false,
               "EcEncH264STndInitClear: chn %d return a error 0x%08x from EcEncH264STndChkPktAndSndDataPkt.",
               "EcEncH264STndInitClear: error! Chn %d finish a group(%d), but buf is not empty(%d)!\r\n");
    ClearCheckSlots(EcEncMgntOf(handle));
}
