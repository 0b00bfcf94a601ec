/*
 * H.264 TND encoder: holds the packets of a group, XORs them into the check
 * slots by a small binary matrix and sends the check packets (SEI 169, one
 * check byte per data packet) first and the data packets after them. One
 * group out of udwTndSkipGroup + 1 carries check packets. Also the TND
 * matrix table that the decoder shares.
 */
#include <string.h>

#include "vid_ec_internal.h"

namespace {

// Packets enter through EcEncH264TndProcess, which parks their buffers in astData until the matrix
// is full or the marker bit ends the frame. EndGroup then runs EcEncH264TndCheckPacket over each
// packet of a coded group to build parity in astCheck, and EcEncH264TndSendGroupPkts turns the
// parity into SEI units and empties both slot arrays. Output sequence numbers come from
// usNextOutSeq at the moment of sending, so parity leaves out the RTP header. Everything a group
// needs lives in tagEcEncMgnt, and its slots must be empty before the next group begins.
constexpr u32 kRtpHead = 12;
constexpr u8 kSeiNal = 0x06;
constexpr u8 kSeiPtTnd = 169;
constexpr u8 kStopByte = 0x80;
constexpr u32 kSizeArea = 8;
// Equals 22. The place is fixed so that parity can be XORed in before its length, and hence the
// number of SEI size bytes, is known.
constexpr u32 kParityOff = kRtpHead + 2 + kSizeArea;  /* parity's place in a check buffer */
constexpr u32 kMaxParity = 1600;
constexpr u32 kStageLen = 1600;
constexpr u32 kChoiceMax = 29;   /* packets held before a chosen group ends */
constexpr u32 kFixedMats = 9;
constexpr u32 kMaxChecks = 8;

// Character p of row j is '1' when data packet p goes into check packet j; "101110" covers packets
// 0, 2, 3 and 4.
struct MatRows {
    u8 d, c;
    const char *rows[6];
};

// An entry's position is the matrix number used by ChooseMat and written into the check packet's
// trailer, so entries must not be reordered.
const MatRows kMatRows[kFixedMats] = {
    { 2, 1, { "11" } },
    { 6, 4, { "111111", "101110", "001101", "110100" } },
    { 10, 4, { "0110011111", "1010110011", "0111100101", "1111111010" } },
    { 15, 5, { "111111100111111", "001111111010110", "011000110110101", "001001010011011", "110010011010111" } },
    { 20, 5, { "01111011110100111011", "11101011000011010111", "00111111000101001100", "01001001011110110100",
               "11001110111111001101" } },
    { 24, 6, { "111111101111111111101111", "110000111111111111110001", "110101001111101000010010",
               "110011001001010101010100", "111110100000111000101000", "101111010011110110110000" } },
    { 29, 6, { "01101111111101011011111111111", "11110101100111111110100011101", "01101001010001110100000111110",
               "11100010011101001100100101000", "00100101000110000111010101100", "10111010010111111111001100101" } },
    { 34, 6, { "1111111000111010111111101110111110", "1101111110001001101110111011001001",
               "1010110000000011100100110011101111", "0000111101010001100011001010110011",
               "0000011100001111111101100101100000", "0110011111110111011101011011101011" } },
    { 34, 1, { "1111111111111111111111111111111111" } },
};

struct MatTable {
    EC_TND_MAT_S mat[kFixedMats];
};

MatTable BuildTable()
{
    MatTable t;
    // Rows and columns beyond a matrix's own size must read as 0, meaning not covered.
    memset(&t, 0, sizeof(t));
    for (u32 i = 0; i < kFixedMats; ++i) {
        const MatRows &r = kMatRows[i];
        t.mat[i].ucDataNum = r.d;
        t.mat[i].ucChkNum = r.c;
        for (u32 j = 0; j < r.c; ++j) {
            for (u32 p = 0; p < r.d && r.rows[j][p] != '\0'; ++p) {
                t.mat[i].aucRow[j][p] = r.rows[j][p] == '1' ? 1 : 0;
            }
        }
    }
    return t;
}

u32 Chn(const tagEcEncMgnt *m) { return m->stInit.udwChanNo; }

void Trace(const tagEcEncMgnt *m, const char *text)
{
    if (m->pfnTrace != nullptr) {
        m->pfnTrace(text);
    }
}

// Sum modulo 256 of the last four bytes: F0 20 01 02 gives 13 hex. Needs len >= 4, which the
// length test in EcEncH264TndCheckPacket has to establish first.
u8 CheckByte(const u8 *rtp, u32 len)
{
    return (u8)(rtp[len - 1] + rtp[len - 2] + rtp[len - 3] + rtp[len - 4]);
}

/* Matrix of a group of `held` packets when the channel chooses per group. */
u32 ChooseMat(u32 held)
{
    // The limits are the column counts of the matrices: 17 packets take matrix 4 with 20 columns,
    // 22 take matrix 6 with 29. Columns past the held count are simply not XORed in.
    if (held <= 10) {
        return 2;
    }
    if (held <= 15) {
        return 3;
    }
    return held <= 20 ? 4 : 6;
}

void SendData(tagEcEncMgnt *m, u8 *buf, u32 len)
{
    EcSetRtpSeq(buf, m->usNextOutSeq++);
    m->sdwCurFrmDByts += (i32)(len - kRtpHead);
    m->stStat.udwH264TndBufSnd++;
    m->pfnSndFullRtpBuf(Chn(m), buf, len);
}

// Length 0 in the send callback returns a buffer instead of sending it. All slots are cleared, not
// just those of the current matrix, because CheckBuf reuses any non-null slot and old parity would
// mix into the next group.
void GiveBackChecks(tagEcEncMgnt *m)
{
    for (u32 j = 0; j < EC_ENC_CHECK_SLOTS; ++j) {
        if (m->astCheck[j].pucBuf != nullptr) {
            m->pfnSndFullRtpBuf(Chn(m), m->astCheck[j].pucBuf, 0);
        }
        m->astCheck[j] = EC_ENC_SLOT_S{ nullptr, 0 };
        m->audwXorLenPar[j] = 0;
    }
}

/* Sends held packets [from, to) in position order; those of 12 bytes or
 * less go back unnumbered. */
void SendHeld(tagEcEncMgnt *m, u32 from, u32 to)
{
    for (u32 i = from; i < to; ++i) {
        EC_ENC_SLOT_S &s = m->astData[i];
        if (s.pucBuf != nullptr) {
            if (s.udwLen > kRtpHead) {
                SendData(m, s.pucBuf, s.udwLen);
            } else {
                m->pfnSndFullRtpBuf(Chn(m), s.pucBuf, 0);
            }
        }
        // The callback has taken the buffer, so the slot must forget it or a later flush would
        // hand it over twice.
        s = EC_ENC_SLOT_S{ nullptr, 0 };
    }
}

/* A check slot's buffer, zeroed over the parity; null when none is had. */
u8 *CheckBuf(tagEcEncMgnt *m, u32 j, const char *getText, const char *lenText)
{
    EC_ENC_SLOT_S &c = m->astCheck[j];
    if (c.pucBuf != nullptr) {
        return c.pucBuf;
    }
    u8 *buf = nullptr;
    u32 size = VID_EC_RTP_BUF_LEN;
    u32 got = m->pfnGetFreeRtpBuf(Chn(m), &buf, &size);
    if (got != 0 || buf == nullptr) {
        Trace(m, getText);
        return nullptr;
    }
    if (size < VID_EC_RTP_BUF_LEN) {
        Trace(m, lenText);
        m->pfnSndFullRtpBuf(Chn(m), buf, 0);
        return nullptr;
    }
    m->stStat.udwH264TndBufGet++;
    // XOR has to start from zero, and bytes past a short packet's end must count as zero.
    // VID_EC_RTP_BUF_LEN must therefore be at least 22 + 1600 = 1622.
    memset(buf, 0, kParityOff + kMaxParity);
    c = EC_ENC_SLOT_S{ buf, 0 };
    m->audwXorLenPar[j] = 0;
    return buf;
}

} // namespace

// Builds one SEI unit around the parity already lying at nal + 10 and returns its escaped length,
// or 0 on failure. stage must not overlap nal, since each escape round reads nal afresh; nal is
// modified even when the result is 0.
u32 EcTndChkNalWrite(u8 *nal, u32 room, u8 *stage, u32 stageLen, u32 L, const u8 *chkBytes, u32 n, u32 lenSum,
                     u32 pos, u32 mat, u32 group)
{
    if (2 + kSizeArea + L + n + 2 + 1 + 8 + 1 > room) {
        return 0;
    }
    nal[0] = kSeiNal;
    nal[1] = kSeiPtTnd;
    u32 size = L + n + 2 + 1 + 8;
    u32 k = 2;
    // Each 0xFF stands for 255 and the last byte for the rest. The largest case, 1600 + 34 + 11 =
    // 1645, gives six 0xFF and 115, seven bytes of the eight; 0x55 fills what is left.
    while (size >= 255) {
        nal[k++] = 0xFF;
        size -= 255;
    }
    nal[k++] = (u8)size;
    while (k < 2 + kSizeArea) {
        nal[k++] = 0x55;
    }
    u32 p = 2 + kSizeArea + L;
    memcpy(nal + p, chkBytes, n);
    p += n;
    nal[p++] = (u8)(lenSum >> 8);
    nal[p++] = (u8)lenSum;
    nal[p++] = (u8)n;
    u8 *t = nal + p;
    p += 8;
    nal[p++] = kStopByte;
    /* The trailer carries the escaped length, which its own bytes may
     * change: escape until the value is stable. */
    u32 esc = p;
    for (u32 round = 0; round < 4; ++round) {
        // The low 12 bits of the length are split: with length 1203 (4B3 hex) and group 5, t[2]
        // becomes 53 hex and t[3] becomes 4B hex. Storing by shifts keeps the order independent of
        // the host.
        u64 v = (u64)(pos & 0x3Fu) | (1u << 6) | ((u64)(mat & 0x0Fu) << 12) | ((u64)(esc & 0x0Fu) << 16) |
                ((u64)(group & 0x0Fu) << 20) | ((u64)((esc >> 4) & 0xFFu) << 24);
        for (u32 b = 0; b < 4; ++b) {
            t[b] = (u8)(v >> (8 * b));
        }
        memcpy(t + 4, "TNDO", 4);
        u32 out = (u32)EcRsEscape(stage, stageLen, nal, p);
        if (out == 0) {
            EC_TRACE(1, "EcEncH264TndRbspToEbsp: the ebsp is too long!\r\n");
            return 0;
        }
        // If 1200 bytes escape to 1203, the next round writes 1203 into the trailer and ends once
        // the escaped length is again 1203.
        if (out == esc) {
            break;
        }
        esc = out;
    }
    if (esc > room) {
        return 0;
    }
    memcpy(nal, stage, esc);
    return esc;
}

const EC_TND_MAT_S *EcH264TndMat(u32 index)
{
    // Built once on the first call; the returned pointers stay valid for the life of the program.
    static const MatTable table = BuildTable();
    return index < kFixedMats ? &table.mat[index] : nullptr;
}

u32 EcEncH264TndRbspToEbsp(void *handle, u8 *dst, const u8 *src, u32 len, i32 max)
{
    (void)handle;
    // Cast to size_t, a negative limit would turn into a huge one.
    if (max < 0) {
        return 0xFFFFFFFFu;
    }
    size_t out = EcRsEscape(dst, (size_t)max, src, len);
    // Zero output is an error only for non-empty input.
    if (out == 0 && len != 0) {
        EC_TRACE(1, "EcEncH264TndRbspToEbsp: the ebsp is too long!\r\n");
        return 0xFFFFFFFFu;
    }
    return (u32)out;
}

u32 EcEncH264TndCheckPacket(void *handle, const u8 *rtp, u32 len, u32 pos, u32 mat)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    // The parity area holds 1600 bytes, so no packet above 1612 bytes with its header can be
    // coded.
    if (len < VID_EC_RTP_MIN_LEN || len > VID_EC_RTP_BUF_LEN || len - kRtpHead > kMaxParity) {
        EC_TRACE(1, "EcEncH264TndCheckPacket: The Pkt length %d error.\n", len);
        return VID_ECENC_ERR_RTP_LEN;
    }
    if (mat >= kFixedMats) {
        EC_TRACE(1, "EcEncH264TndCheckPacket: The ucTndMatNo %d error.\n", mat);
        return VID_ECENC_ERR_TND_MAT_NO;
    }
    const EC_TND_MAT_S *t = EcH264TndMat(mat);
    if (pos >= EC_ENC_DATA_SLOTS || t->ucChkNum > kMaxChecks) {
        EC_TRACE(1, "EcEncH264TndCheckPacket: ucCNodes(%d) or ucDNodeNo(%d) error\n", t->ucChkNum, pos);
        return VID_ECENC_ERR_TND_NODE;
    }
    u32 body = len - kRtpHead;
    for (u32 j = 0; j < t->ucChkNum; ++j) {
        if (pos >= EC_TND_MAX_COLS || t->aucRow[j][pos] == 0) {
            continue;
        }
        u8 *buf = CheckBuf(m, j, "EcEncH264TndCheckPacket: get verify buffer error\n",
                           "EcEncH264TndCheckPacket: get verify buffer length error\n");
        if (buf == nullptr) {
            continue;
        }
        u8 *par = buf + kParityOff;
        for (u32 i = 0; i < body; ++i) {
            par[i] ^= rtp[kRtpHead + i];
        }
        EC_ENC_SLOT_S &c = m->astCheck[j];
        // Bodies of 1000, 700 and 900 bytes give a parity length of 1000 and a length sum of 2600.
        // The sum is sent in 16 bits; 34 packets of 1600 bytes make 54400, which fits.
        c.udwLen = body > c.udwLen ? body : c.udwLen;
        m->audwXorLenPar[j] += body;
    }
    return 0;
}

u32 EcEncH264TndSendGroupPkts(void *handle, u32 from, u32 n, u32 mat, bool withChecks)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    if (mat >= kFixedMats) {
        EC_TRACE(1, "EcEncH264TndSendGroupPkts: input params error, matNo=%d\r\n", mat);
        return VID_ECENC_ERR_TND_MAT_NO;
    }
    const EC_TND_MAT_S *t = EcH264TndMat(mat);
    // Check bytes must be read before SendHeld gives the data buffers away.
    for (u32 i = 0; i < n && withChecks; ++i) {
        const EC_ENC_SLOT_S &s = m->astData[from + i];
        m->aucTndChkByte[i] = CheckByte(s.pucBuf, s.udwLen);
    }
    for (u32 j = 0; j < t->ucChkNum && withChecks; ++j) {
        // Usually returns the slot filled earlier. A short group may leave a row untouched, as two
        // packets do with "001101"; a zeroed buffer is then fetched and sent with parity length 0.
        u8 *buf = CheckBuf(m, j, "EcEncH264TndSendGroupPkts: get verify buffer error.\r\n",
                           "EcEncH264TndSendGroupPkts: get verify buffer error.\r\n");
        if (buf == nullptr) {
            EC_TRACE(1, "EcEncH264TndSendGroupPkts: get verify buffer error.\r\n");
            continue;
        }
        u32 esc = EcTndChkNalWrite(buf + kRtpHead, VID_EC_RTP_BUF_LEN - kRtpHead, m->aucWork, kStageLen,
                                   m->astCheck[j].udwLen, m->aucTndChkByte, n, m->audwXorLenPar[j],
                                   t->ucDataNum + j, mat, m->udwGroupNo);
        // The buffer leaves on either path below, so the slot is cleared first; otherwise
        // GiveBackChecks would return it again.
        m->astCheck[j] = EC_ENC_SLOT_S{ nullptr, 0 };
        if (esc == 0) {
            m->pfnSndFullRtpBuf(Chn(m), buf, 0);
            continue;
        }
        memcpy(buf, m->aucXorRtpHdr, kRtpHead);
        // The header is copied from the newest packet held, which may carry the marker. Data
        // packets still follow, so the bit must be off here.
        buf[1] &= 0x7Fu;
        EcSetRtpSeq(buf, m->usNextOutSeq++);
        m->sdwCurFrmCByts += (i32)esc;
        m->stStat.udwH264TndBufSnd++;
        m->pfnSndFullRtpBuf(Chn(m), buf, esc + kRtpHead);
    }
    GiveBackChecks(m);
    SendHeld(m, from, from + n);
    m->udwGroupNo++;
    return 0;
}

namespace {

/* Codes and sends the held packets as one group (or as pairs for
 * TND_2_1), with check packets when the skip counter says so. */
u32 EndGroup(void *handle)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    u32 held = m->udwDataCnt;
    u32 mat = m->udwTndMatNo;
    if (m->stInit.eTndMatIdx >= (i32)kFixedMats) {
        mat = ChooseMat(held);
        m->stInit.eTndMatIdx = (i32)mat;
    }
    m->udwTndSkipCnt++;
    // With udwTndSkipGroup = 2 the counter reaches 1 and 2 without checks, and the third group
    // carries them and resets it.
    bool withChecks = m->udwTndSkipCnt >= m->stInit.udwTndSkipGroup + 1;
    u32 rc = 0;
    u32 from = 0;
    while (from < held) {
        u32 n = held - from;
        // Matrix 0 has two columns, so five held packets would go out as groups of 2, 2 and 1.
        if (mat == 0 && n >= 3) {
            n = 2;
        }
        bool coded = withChecks;
        for (u32 i = 0; i < n && coded; ++i) {
            const EC_ENC_SLOT_S &s = m->astData[from + i];
            u32 r = EcEncH264TndCheckPacket(handle, s.pucBuf, s.udwLen, i, mat);
            if (r != 0) {
                rc |= r;
                coded = false;
            }
        }
        // One refused packet makes the whole group uncoded: its partial parity is returned, the
        // data still goes out, and the error stays in rc.
        if (!coded) {
            GiveBackChecks(m);
        }
        rc |= EcEncH264TndSendGroupPkts(handle, from, n, mat, coded);
        from += n;
    }
    if (withChecks) {
        m->udwTndSkipCnt = 0;
    }
    m->udwDataCnt = 0;
    m->udwDataWrIdx = 0;
    m->udwGroupPktCnt = 0;
    return rc;
}

// Sends everything held without checks and restarts the skip count, so the next checks come a full
// udwTndSkipGroup + 1 groups later.
void Flush(void *handle)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    GiveBackChecks(m);
    SendHeld(m, 0, m->udwDataCnt);
    m->udwDataCnt = 0;
    m->udwDataWrIdx = 0;
    m->udwGroupPktCnt = 0;
    m->udwTndSkipCnt = 0;
}

} // namespace

u32 EcEncH264TndProcess(void *handle, u8 *rtp, u32 len)
{
    u32 bad = EcEncCheckProcessArgs(handle, rtp, "EcEncH264Process: CheckData is error\r\n",
                                    "EcEncH264Process: pucRtpData is null\r\n");
    if (bad != 0) {
        return bad;
    }
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    m->ucEcType = VID_EC_ENC_TYPE_TND;
    u32 ts = EcGetRtpTs(rtp);
    u32 marker = rtp[1] >> 7;
    m->stStat.udwH264TndBufGet++;
    // A new timestamp without a marker before it means the old frame's end never came. Its packets
    // are flushed so that no group spans two frames; this must precede the update of the last mark
    // and timestamp.
    if (m->udwLastMark == 0 && ts != m->udwLastTs && m->udwDataCnt != 0) {
        EC_TRACE(2, "err: has no marker in pre-frame packets,TS(0x%08X- 0x%08X)\r\n", m->udwLastTs, ts);
        EcEncH264TndPktsClear(handle);
    }
    m->udwLastMark = marker;
    m->udwLastTs = ts;
    if (m->stInit.udwOpenFlag == 0) {
        return EcEncPassOn(m, rtp, len);
    }
    if (m->udwDataCnt == 0) {
        i32 idx = m->stInit.eTndMatIdx;
        // Set only while nothing is held, so the group's size limit cannot move midway.
        m->udwTndMatNo = idx >= 0 && idx < (i32)kFixedMats ? (u32)idx : kFixedMats;
    }
    if (m->udwDataCnt >= EC_ENC_DATA_SLOTS) {
        Flush(handle);
    }
    // Only the pointer is kept: the caller must leave the buffer alone until it comes back through
    // the send callback.
    m->astData[m->udwDataCnt] = EC_ENC_SLOT_S{ rtp, len };
    m->udwDataCnt++;
    m->udwDataWrIdx = m->udwDataCnt;
    m->udwGroupPktCnt = m->udwDataCnt;
    memcpy(m->aucXorRtpHdr, rtp, kRtpHead);
    u32 held = m->udwDataCnt;
    bool end;
    if (m->udwTndMatNo < kFixedMats) {
        // Matrix 3 ends a group at 15 packets, or sooner at the marker; a group cut to 7 still
        // uses matrix 3.
        end = held >= EcH264TndMat(m->udwTndMatNo)->ucDataNum || marker != 0;
    } else {
        end = marker != 0 || held >= kChoiceMax;
    }
    u32 rc = 0;
    if (end) {
        rc = EndGroup(handle);
        EcEncConfigParams(handle, 0);
    }
    return rc;
}

u32 EcEncH264TndPktsClear(void *handle)
{
    u32 bad = EcEncCheckProcessArgs(handle, nullptr, "EcEncH264TndPktsClear: sdwCheckData error.\r\n", nullptr);
    if (bad == 0) {
        Flush(handle);
        EcEncConfigParams(handle, 0);
    }
    return bad;
}

// Differs from EcEncH264TndPktsClear only in not calling EcEncConfigParams after the flush.
u32 EcEncH264TndPktsInitClear(void *handle)
{
    u32 bad = EcEncCheckProcessArgs(handle, nullptr, "EcEncH264TndPktsClear: sdwCheckData error.\r\n", nullptr);
    if (bad == 0) {
        Flush(handle);
    }
    return bad;
}
