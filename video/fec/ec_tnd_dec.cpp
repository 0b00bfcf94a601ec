/*
 * H.264 TND decoder: a group's check packets (SEI 169) come first and carry
 * one check byte per data packet, by which each arriving data packet finds
 * its position; a lost data packet is rebuilt from a check packet that
 * misses only it, verified against its check byte, and the group is handed
 * on in position order.
 */
#include <string.h>

#include "vid_ec_internal.h"

namespace {

// Collects H.264 RTP packets into groups and repairs losses before passing them on.
// EcDecH264TNDDealVerifyPkt opens or extends the group in stTnd from a check packet;
// EcDecH264TNDDealDataPkt then matches data packets to positions, which works only once a check
// packet has supplied the check bytes. The group closes when its last position fills, when
// timestamp or group number changes, or through EcDecH264TNDClose: recovery first, then hand-on,
// then reset. A data packet that fits no position ends the group without recovery and is sent on
// as it is.
constexpr u32 kRtpHead = 12;
constexpr u32 kMinNal = 22;      /* header, size area, sums, count, trailer, stop byte */
constexpr u32 kParityOff = 10;   /* behind the SEI header and the size area */
constexpr u32 kMaxLen = 1600;
constexpr u32 kMaxDataCnt = 35;
constexpr u32 kMats = 9;
constexpr u32 kChkSeen = 1u << 8;
constexpr u32 kNeedRecover = 1u << 12;
constexpr u8 kKindCheck = 1;
const char kMark[] = "TNDO";

/* Rows covering at least one of the first n data positions, n = 1..5, 6+. */
const u8 kCheckCount[kMats][6] = {
    { 1, 1, 1, 1, 1, 1 }, { 3, 3, 4, 4, 4, 4 }, { 2, 4, 4, 4, 4, 4 }, { 2, 3, 5, 5, 5, 5 }, { 2, 4, 5, 5, 5, 5 },
    { 6, 6, 6, 6, 6, 6 }, { 3, 5, 6, 6, 6, 6 }, { 3, 4, 4, 4, 5, 6 }, { 1, 1, 1, 1, 1, 1 },
};

u32 Chn(const tagEcDecMgnt *m) { return m->stInit.udwChanNo; }

u32 MatOf(const EC_DEC_TND_S &t) { return (t.udwGroupWord >> 4) & 0x0Fu; }

// Sums the last four bytes modulo 256: 0x80, 0x90, 0x10 and 0x05 make 0x125 and give 0x25. The
// packet must have at least four bytes.
u8 CheckByte(const u8 *rtp, u32 len)
{
    return (u8)(rtp[len - 1] + rtp[len - 2] + rtp[len - 3] + rtp[len - 4]);
}

void SetMarker(u8 *rtp, bool on) { rtp[1] = on ? (u8)(rtp[1] | 0x80u) : (u8)(rtp[1] & 0x7Fu); }

/* Sends a data packet on unprotected. */
void SendOn(tagEcDecMgnt *m, tagEcDecTndPktItem *item, u32 gap)
{
    m->stStat.udwOtherBufSnd++;
    EcDecHandOn(m, item->pucRtpBuf, item->udwRtpLth, gap);
}

/* Hands the group on in position order; holes after the last packet held
 * count as lost only when the group is over (`over`). */
u32 HandOn(void *handle, u8 frameEnded, bool over);

/* Closes the open group: recovery, hand-on, fresh state. */
u32 CloseGroup(void *handle, u8 frameEnded)
{
    // The order is fixed: recovery needs the items in place, the hand-on sends and clears them,
    // and the reset wipes the counts both rely on. The results are ORed, so nonzero says that a
    // step failed, not reliably which one.
    u32 rc = EcDecH264TNDRecover(handle);
    rc |= HandOn(handle, frameEnded, true);
    rc |= EcDecH264TNDInit(handle);
    return rc;
}

/* Rebuilds data position `pos` from the check packet at `q`. */
bool Rebuild(tagEcDecMgnt *m, const EC_TND_MAT_S *mat, u32 q, u32 pos)
{
    EC_DEC_TND_S &t = m->stTnd;
    const tagEcDecTndPktItem &c = t.astItem[q];
    u32 row = q - mat->ucDataNum;
    u32 chn = Chn(m);
    u32 got = 0, size = 0;
    u8 *buf = EcDecGetFullBuf(m, &got, &size);
    if (buf == nullptr) {
        EC_TRACE(1,
                 "EcDecH264TNDRecover: fail to get a free buf for recover data pkt Chn%d, g_no%d,chk_pkt_idx %d, rtn "
                 "0x%08x, pt 0x%08x, buf szie %d.\n",
                 chn, t.udwGroupWord & 0x0Fu, row, got, 0u, size);
        return false;
    }
    // This is the length of the parity alone, and the lost packet cannot be longer. The check
    // packet's RTP header serves as the template for the rebuilt one.
    u32 L = c.udwNaluLth;
    memset(buf, 0, kRtpHead + L);
    memcpy(buf, c.pucRtpBuf, kRtpHead);
    u8 *body = buf + kRtpHead;
    memcpy(body, c.pucNalu, L);
    u32 covered = 0;
    bool ok = true;
    for (u32 i = 0; i < t.udwDataCnt && ok; ++i) {
        // Recovery calls this only when pos is the one missing position of the row, so every other
        // covered item is present and its buffer can be read.
        if (i == pos || mat->aucRow[row][i] == 0) {
            continue;
        }
        const tagEcDecTndPktItem &d = t.astItem[i];
        u32 len = d.udwRtpLth - kRtpHead;
        // Parity is as long as the longest covered packet. A longer one shows that check and data
        // do not belong together, and its XOR would run past L.
        if (len > kMaxLen || len > L) {
            EC_TRACE(1, "EcDecH264TNDRecover: Chn %d uwPktLen is error.\n", chn);
            ok = false;
            break;
        }
        for (u32 b = 0; b < len; ++b) {
            body[b] ^= d.pucRtpBuf[kRtpHead + b];
        }
        covered += len;
    }
    // The check packet carries the sum of the covered lengths: with 2500 announced and 1000 and
    // 900 present, 600 bytes are missing. The signed type lets a sum that is too small turn
    // negative instead of wrapping.
    i64 lost = (i64)c.dataLength - (i64)covered;
    if (ok && (lost < 1 || lost > (i64)L)) {
        EC_TRACE(1, "EcDecH264TNDRecover: Chn %d wrong recover length: %d, %d, %d\n", chn, (int)lost, c.dataLength,
                 covered);
        ok = false;
    }
    u32 len = ok ? kRtpHead + (u32)lost : 0;
    // XOR yields some bytes even from packets that do not belong together; comparing with the
    // announced check byte keeps such a result from being sent on.
    if (ok && len >= 4 && CheckByte(buf, len) != t.aucChkByte[pos]) {
        EC_TRACE(1,
                 "EcDecH264TNDRecover: Chn %d Tnd error: receive the wrong check packets, RecoverucCheckByte(%d), "
                 "ReciveucCheckByte(%d)\n",
                 chn, CheckByte(buf, len), t.aucChkByte[pos]);
        ok = false;
    }
    if (!ok) {
        m->pfnRtnFreeRtpBuf(chn, buf, 0);
        return false;
    }
    // The header came from the check packet, so its marker says nothing about this one. HandOn
    // sets the bit if the packet ends the frame.
    SetMarker(buf, false);
    tagEcDecTndPktItem &it = t.astItem[pos];
    EcDecResetItem(&it);
    it.pucRtpBuf = buf;
    it.udwRtpLth = len;
    it.pucNalu = body;
    it.udwNaluLth = len - kRtpHead;
    it.bValid = 1;
    it.bRecv = 0;
    it.sdwIdx = (i32)pos;
    it.udwTimeStamp = c.udwTimeStamp;
    EC_TRACE(3, "EcDecH264TNDRecover: Chn %d Tnd recovered: Position= %d; Length=%d; Mat=%d\n", chn, pos, len,
             MatOf(t));
    return true;
}

} // namespace

u32 EcDecH264TNDInit(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_TND_S &t = m->stTnd;
    for (tagEcDecTndPktItem &it : t.astItem) {
        if (it.bValid && it.pucRtpBuf != nullptr) {
            EcDecGiveBack(m, it.pucRtpBuf, it.udwRtpLth);
        }
        EcDecResetItem(&it);
        // All ones stands for an unknown loss count, and the code that works with the count tests
        // for it.
        it.udwLstNum = 0xFFFFFFFFu;
    }
    memset(t.aucChkByte, 0, sizeof(t.aucChkByte));
    // Keeps the group number and drops the matrix and both flags. Without kChkSeen the group
    // counts as closed, and its old timestamp is no longer compared.
    t.udwGroupWord &= 0x0Fu;
    t.udwDataCnt = 0;
    t.udwTotalCnt = 0;
    t.udwLastChkPos = 0;
    t.udwNextPos = 0;
    return 0;
}

u32 EcDecH264TNDDealVerifyPkt(void *handle, tagEcDecTndPktItem *item)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_TND_S &t = m->stTnd;
    u32 chn = Chn(m);
    if (m->pfnRtnFreeRtpBuf == nullptr) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d RtnFreeRtpBuf is null.\n", chn);
        return VID_ECDEC_ERR_RTP_FUNC;
    }
    if (item->pucRtpBuf == nullptr) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d pEcPacket->pucRtp is null.\n", chn);
        return VID_ECDEC_ERR_NULL_RTP;
    }
    if (item->udwRtpLth >= kMaxLen) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d udwRtpLth(%d) error.\n", chn, item->udwRtpLth);
        return EcDecRefuseCheck(m, item, VID_ECDEC_ERR_RTP_LEN);
    }
    u8 *nal = item->pucNalu;
    u32 esc = item->udwNaluLth;
    // The mark and the stop byte contain no zeros, so escaping leaves these last five bytes alone
    // and they can be tested before the unescape.
    if (esc < kMinNal || memcmp(nal + esc - 5, kMark, 4) != 0 || nal[esc - 1] != 0x80) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d Tornado verify data error.\n", chn);
        return EcDecRefuseCheck(m, item, VID_ECDEC_ERR_HD_CHECK);
    }
    u32 len = (u32)EcRsUnescape(nal, esc);
    // The unescape works in place, so both lengths shrink alike: 1030 bytes unescaped to 1027 take
    // 3 off the RTP length too.
    item->udwRtpLth -= esc - len;
    item->udwNaluLth = len;
    const u8 *tr = nal + len - 9;
    // A little-endian word: bits 0-5 position, 8-11 zero, 12-15 matrix, 16-19 low part of the
    // length, 20-23 group, 24-31 high part of the length.
    u32 lo = (u32)tr[0] | ((u32)tr[1] << 8) | ((u32)tr[2] << 16) | ((u32)tr[3] << 24);
    if (len < kMinNal || (lo & 0x0F00u) != 0) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d Tornado verify data error.\n", chn);
        return EcDecRefuseCheck(m, item, VID_ECDEC_ERR_HD_CHECK);
    }
    // Joins the two parts of the length: 1030 is 0x406, stored as 6 in bits 16-19 and 0x40 in bits
    // 24-31. It must equal the length as received, before unescaping.
    u32 nalLen = ((lo >> 16) & 0x0Fu) | (((lo >> 24) & 0xFFu) << 4);
    if (nalLen != esc) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d udwNaluLth(%d) != udwPacketLth(%d).\n", chn, nalLen, esc);
        return EcDecRefuseCheck(m, item, VID_ECDEC_ERR_RTP_LEN);
    }
    u32 matNo = (lo >> 12) & 0x0Fu;
    if (matNo >= kMats) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d ucMatSelect(%d) error!\n", chn, matNo);
        return EcDecRefuseCheck(m, item, VID_ECDEC_ERR_H263_TND_MAT);
    }
    u32 group = (lo >> 20) & 0x0Fu;
    u32 rc = 0;
    /* Data positions of the open group that its close counts itself. */
    u32 tail = (t.udwGroupWord & kChkSeen) && t.udwDataCnt > t.udwNextPos ? t.udwDataCnt - t.udwNextPos : 0;
    bool newGroup = (t.udwGroupWord & kChkSeen) == 0;
    if ((t.udwGroupWord & kChkSeen) && (item->udwTimeStamp != t.udwTs || group != (t.udwGroupWord & 0x0Fu))) {
        newGroup = true;
        EC_TRACE(2,
                 "EcDecH264TNDDealVerifyPkt: Chn %d isNotPreGroupOver(%d), preTs(%d), curTS(%d), curGp(%d), preGP(%d) "
                 "error",
                 chn, 1, t.udwTs, item->udwTimeStamp, group, t.udwGroupWord & 0x0Fu);
        // A changed timestamp means the old frame is over, so the last packet gets the marker. The
        // close comes before the position and count tests, so the old group is finished even if
        // this packet is then refused.
        rc |= CloseGroup(handle, item->udwTimeStamp != t.udwTs ? 1 : 0);
    }
    const EC_TND_MAT_S *mat = EcH264TndMat(matNo);
    u32 d = mat->ucDataNum, c = mat->ucChkNum;
    u32 pos = lo & 0x3Fu;
    // Positions number the data first and the checks after them, so a check lies in d to d + c - 1
    // and its matrix row is pos - d.
    if (pos >= d + c || pos < d) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d ucPosition(%d)(%d+%d) error!\n", chn, pos, d, c);
        return rc | EcDecRefuseCheck(m, item, VID_ECDEC_ERR_H263_TND_POS);
    }
    u32 n = nal[len - 10];
    // The NAL must have room for one check byte per data packet, or the subtraction for L below
    // would wrap.
    if (n > kMaxDataCnt || n > d || len < kMinNal + n || n == 0) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d ucDataPktCnt(%d) err", chn, n);
        return rc | EcDecRefuseCheck(m, item, VID_ECDEC_ERR_TND_DATA_CNT);
    }
    // Read again after the possible close, which clears the flag. Later checks must agree with the
    // first on count and matrix, since one state describes the whole group.
    bool first = (t.udwGroupWord & kChkSeen) == 0;
    if (!first && (n != t.udwDataCnt || matNo != MatOf(t))) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d ucDataPktCnt(%d) err", chn, n);
        return rc | EcDecRefuseCheck(m, item, VID_ECDEC_ERR_TND_DATA_CNT);
    }
    if (newGroup && item->udwLstNum != 0xFFFFFFFFu && item->udwLstNum > pos - d) {
        /* A group's checks lead it, so of the packets lost just before its
         * first check all but its pos - d earlier checks were data packets
         * before it: beyond the closed group's own tail they stay holes. */
        u32 lostData = item->udwLstNum - (pos - d);
        if (lostData > tail) {
            m->usNextOutSeq = (u16)(m->usNextOutSeq + (lostData - tail));
        }
    }
    u32 L = len - kMinNal - n;
    t.udwDataCnt = n;
    t.udwTotalCnt = c + n;
    t.udwLastChkPos = pos;
    t.udwTs = item->udwTimeStamp;
    t.udwGroupWord = (t.udwGroupWord & kNeedRecover) | group | (matNo << 4) | kChkSeen;
    if (first) {
        memcpy(t.aucChkByte, nal + kParityOff + L, n);
    }
    tagEcDecTndPktItem &dst = t.astItem[pos];
    if (dst.bValid) {
        EC_TRACE(1, "EcDecH264TNDDealVerifyPkt: Chn %d pos(%d), pucNalu(0x%x), pucRtp(0x%x) is existing!\n", chn, pos,
                 (u32)(uintptr_t)dst.pucNalu, (u32)(uintptr_t)dst.pucRtpBuf);
        // A duplicate replaces the stored item, so the old buffer has to go back first or nothing
        // would refer to it any more.
        EcDecGiveBack(m, dst.pucRtpBuf, dst.udwRtpLth);
    }
    dst = *item;
    // From here the NAL fields describe the parity alone, while udwRtpLth keeps the whole
    // unescaped packet, which ForwardChecks needs to escape it again.
    dst.pucNalu = nal + kParityOff;
    dst.udwNaluLth = L;
    dst.dataLength = ((u32)nal[kParityOff + L + n] << 8) | nal[kParityOff + L + n + 1];
    dst.ucFlag = kKindCheck;
    dst.sdwIdx = (i32)pos;
    dst.bValid = 1;
    dst.bRecv = 1;
    return rc;
}

u32 EcDecH264TNDDealDataPkt(void *handle, tagEcDecTndPktItem *item)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_TND_S &t = m->stTnd;
    u32 chn = Chn(m);
    u32 gap = item->udwLstNum;
    if (m->pfnSndFullRtpBuf == nullptr) {
        EC_TRACE(1, "EcDecH264TNDDealDataPkt: Chn %d SndFullRtpBuf is null!\n", chn);
        return VID_ECDEC_ERR_RTP_FUNC;
    }
    u32 rc = 0;
    if ((t.udwGroupWord & kChkSeen) && item->udwTimeStamp != t.udwTs) {
        /* A group never spans frames: this packet is not of the open one. */
        EC_TRACE(2, "EcDecH264TNDDealDataPkt: Chn %d isNeedRecover(%d), preTs(%d), CurTs(%d) error!", chn,
                 (t.udwGroupWord & kNeedRecover) ? 1 : 0, t.udwTs, item->udwTimeStamp);
        /* The close numbers the open group's own tail, rebuilt or not: of the
         * packets lost before this one only those beyond it stay holes. */
        u32 tail = t.udwDataCnt > t.udwNextPos ? t.udwDataCnt - t.udwNextPos : 0;
        rc |= CloseGroup(handle, 1);
        SendOn(m, item, gap == 0xFFFFFFFFu ? gap : gap > tail ? gap - tail : 0);
        return rc;
    }
    if (item->udwNaluLth >= kMaxLen) {
        EC_TRACE(1, "EcDecH264TNDDealDataPkt: Chn %d NaluLen(%d) error!\n", chn, item->udwNaluLth);
        SendOn(m, item, gap);
        return VID_ECDEC_ERR_RTP_LEN;
    }
    u32 matNo = MatOf(t);
    u32 n = t.udwDataCnt;
    if (matNo >= kMats) {
        EC_TRACE(1, "EcDecH264TNDDealDataPkt: Chn%d matSelector(%d) err", chn, matNo);
        SendOn(m, item, gap);
        return VID_ECDEC_ERR_H263_TND_MAT;
    }
    if (n > kMaxDataCnt) {
        EC_TRACE(1, "EcDecH264TNDDealDataPkt: Chn %d sdwDataPacketCount(%d) error!\n", chn, n);
        SendOn(m, item, gap);
        return VID_ECDEC_ERR_H263_TND_POS;
    }
    const EC_TND_MAT_S *mat = EcH264TndMat(matNo);
    u32 d = mat->ucDataNum;
    // Estimates where the last check packet of the group sits, so that lost checks are not taken
    // for lost data. Matrix 1 with two data packets has 3 checks, ending at d + 2. If d was the
    // last one seen, two checks are missing, and a gap of 3 means one lost data packet.
    u32 est = n == 0 ? t.udwLastChkPos : kCheckCount[matNo][(n < 6 ? n : 6) - 1] + d - 1;
    u32 lostChk = 0;
    if (est < t.udwLastChkPos) {
        EC_TRACE(2, "EcDecH264TNDDealDataPkt: Chn%d, tnd(seq%d): CALC CheckPosition%d < reseive check position%d", chn,
                 item->udwSeqNum, est, t.udwLastChkPos);
    } else {
        lostChk = est - t.udwLastChkPos;
    }
    // The missing checks are taken off once: the next data packet finds the estimate already
    // stored and gets lostChk 0.
    t.udwLastChkPos = est;
    u32 dataGap = gap > lostChk ? gap - lostChk : 0;
    u32 pred = t.udwNextPos + gap;
    if (pred > EC_TND_MAX_COLS - 1) {
        EC_TRACE(1, "EcDecH264TNDDealDataPkt: Chn %d sdwCntTmp(%d) error!\n", chn, pred);
    }
    if (pred < lostChk) {
        EC_TRACE(1,
                 "EcDecH264TNDDealDataPkt: Chn %d PredPosition(%d)<LostCheckPkts(%d) or LostPkts(%d) < "
                 "LostCheckPkts(%d).\n",
                 chn, pred, lostChk, gap, lostChk);
        pred = t.udwNextPos;
    } else {
        pred -= lostChk;
    }
    u8 cb = item->udwRtpLth >= 4 ? CheckByte(item->pucRtpBuf, item->udwRtpLth) : 0;
    u32 pos = EC_TND_ITEMS;
    if ((t.udwGroupWord & kChkSeen) && item->udwRtpLth > kRtpHead) {
        // The prediction is tried first because a one-byte sum can match several positions.
        // Failing that, the first free match from udwNextPos on is taken.
        if (pred < n && !t.astItem[pred].bValid && t.aucChkByte[pred] == cb) {
            pos = pred;
        } else {
            for (u32 p = t.udwNextPos; p < n && pos == EC_TND_ITEMS; ++p) {
                pos = !t.astItem[p].bValid && t.aucChkByte[p] == cb ? p : EC_TND_ITEMS;
            }
        }
    }
    if (pos == EC_TND_ITEMS) {
        EC_TRACE(2, "EcDecH264TNDDealDataPkt: Chn%d Position(0x%x, seq=%d) matNo(%d)cNode(%d)dNode(%d)", chn, pred,
                 item->udwSeqNum, matNo, mat->ucChkNum, d);
        // With no group open the packet just passes through; an open group is handed on first, so
        // that the order is kept.
        if (t.udwGroupWord & kChkSeen) {
            /* The group ends here unrepaired: what it still lacks may follow. */
            rc |= HandOn(handle, 0, false);
            rc |= EcDecH264TNDInit(handle);
        }
        SendOn(m, item, dataGap);
        return rc;
    }
    if (pos != pred || gap != 0) {
        // The flag outlives later check packets of the group. CloseGroup runs recovery whether or
        // not it is set.
        t.udwGroupWord |= kNeedRecover;
    }
    tagEcDecTndPktItem &dst = t.astItem[pos];
    dst = *item;
    dst.bValid = 1;
    dst.bRecv = 1;
    dst.sdwIdx = (i32)pos;
    dst.udwLstNum = dataGap;
    t.udwNextPos = pos + 1;
    // The last position closes the group at once, even with holes before it: recovery fills what
    // it can and the rest count as lost.
    if (pos + 1 == n) {
        rc |= CloseGroup(handle, item->ucMark);
    }
    return rc;
}

u32 EcDecH264TNDRecover(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_TND_S &t = m->stTnd;
    u32 chn = Chn(m);
    u32 matNo = MatOf(t);
    u32 n = t.udwDataCnt;
    if ((t.udwGroupWord & kChkSeen) == 0) {
        return 0;
    }
    if (matNo >= kMats) {
        EC_TRACE(1, "EcDecH264TNDRecover: Chn %d ucMatSelector(%d) error!\n", chn, matNo);
        return 1;
    }
    if (n > kMaxDataCnt) {
        EC_TRACE(1, "EcDecH264TNDRecover: Chn %d sdwDataPktCnt(%d) error!\n", chn, n);
        return 1;
    }
    const EC_TND_MAT_S *mat = EcH264TndMat(matNo);
    u32 d = mat->ucDataNum, c = mat->ucChkNum;
    // A rebuilt packet can complete another row, so the checks are gone over until a pass adds
    // nothing. If rows cover {0,1} and {1,2} in this order and only 2 arrived, the second row
    // yields 1 and the next pass yields 0. Each further pass needs a newly filled position, so the
    // loop ends.
    for (bool progress = true; progress;) {
        progress = false;
        for (u32 q = d; q < d + c; ++q) {
            if (!t.astItem[q].bValid) {
                continue;
            }
            u32 missing = 0, pos = 0;
            // Columns from n on have no packet in a short group and must not count as missing.
            for (u32 i = 0; i < n; ++i) {
                if (mat->aucRow[q - d][i] && !t.astItem[i].bValid) {
                    ++missing;
                    pos = i;
                }
            }
            if (missing == 1 && Rebuild(m, mat, q, pos)) {
                progress = true;
            }
        }
    }
    return 0;
}

// Hands on what is held without trying recovery, so empty positions become holes. The group word
// and counts stay until EcDecH264TNDInit.
u32 EcDecH264TNDClear(void *handle, u8 frameEnded) { return HandOn(handle, frameEnded, true); }

namespace {

/* Check packets of the group in position order, the lost ones rebuilt as
 * the sender builds them where their data packets are all there. */
void ForwardChecks(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_TND_S &t = m->stTnd;
    const EC_TND_MAT_S *mat = EcH264TndMat(MatOf(t));
    u32 d = mat->ucDataNum, c = mat->ucChkNum;
    for (u32 q = d; q < d + c; ++q) {
        tagEcDecTndPktItem &it = t.astItem[q];
        if (!it.bValid) {
            EC_TRACE(2, "EcDecH264TNDClearMode1: Chn %d, curr group lost a chk packet %d, c_nodes %d, d_nodes %d",
                     Chn(m), q, c, d);
            // Works only where all covered positions are filled, by arrival or by recovery.
            // Otherwise the check packet is left out and no gap is reported for it.
            if (EcDecH264TNDReCreateChkPkt(handle, q) != 0) {
                EC_TRACE(1, "EcEncH264TndSendGroupPkts: Chn %d re create chk pkt %d error!\n", Chn(m), q);
                continue;
            }
        } else {
            u32 len = it.udwRtpLth - kRtpHead;
            // The packet was unescaped in place on arrival and must be escaped again. The copy is
            // needed because the output would otherwise overwrite its own source.
            memcpy(m->pucWorkBuf, it.pucRtpBuf + kRtpHead, len);
            u32 esc = (u32)EcRsEscape(it.pucRtpBuf + kRtpHead, VID_EC_RTP_BUF_LEN - kRtpHead, m->pucWorkBuf, len);
            if (esc == 0) {
                EcDecGiveBack(m, it.pucRtpBuf, it.udwRtpLth);
                EcDecResetItem(&it);
                continue;
            }
            it.udwRtpLth = esc + kRtpHead;
        }
        SetMarker(it.pucRtpBuf, false);
        m->stStat.udwH264TndBufSnd++;
        EcDecHandOn(m, it.pucRtpBuf, it.udwRtpLth, 0);
        EcDecResetItem(&it);
    }
}

u32 HandOn(void *handle, u8 frameEnded, bool over)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_TND_S &t = m->stTnd;
    u32 chn = Chn(m);
    if (m->pfnRtnFreeRtpBuf == nullptr || m->pfnSndFullRtpBuf == nullptr) {
        EC_TRACE(1, "EcDecH264TNDClear: Chn %d RtnFreeRtpBuf or SndFullRtpBuf is null!\n", chn);
        return VID_ECDEC_ERR_RTP_FUNC;
    }
    u32 matNo = MatOf(t);
    if (matNo >= kMats) {
        return EcDecH264TNDInit(handle);
    }
    // Runs before the data loop, which hands the data buffers away: lost checks are rebuilt from
    // those buffers, and the checks lead the group in the output too.
    if (over && m->stInit.udwEcOutMode == 1 && (t.udwGroupWord & kChkSeen)) {
        ForwardChecks(handle);
    }
    // When a group is cut short, positions from udwNextPos on may still arrive, so no loss is
    // counted for them.
    u32 n = over ? t.udwDataCnt : t.udwNextPos;
    u32 gap = 0;
    for (u32 i = 0; i < n; ++i) {
        tagEcDecTndPktItem &it = t.astItem[i];
        if (!it.bValid) {
            EC_TRACE(2, "EcDecH264TNDClear: Chn %d lost packet[%d] and no recovered packet\n", chn, i);
            m->stStat.udwH264RecFail++;
            ++gap;
            continue;
        }
        bool last = i + 1 == n;
        // Only the last position can carry the marker. A rebuilt packet gets it through frameEnded
        // alone, because the marker it was sent with is not known.
        SetMarker(it.pucRtpBuf, last && (frameEnded != 0 || (it.bRecv && it.ucMark != 0)));
        m->stStat.udwH264TndBufSnd++;
        // Read before the hand-on: the receiver may give the buffer back at once.
        m->ucOutPt = it.pucRtpBuf[1] & 0x7Fu;
        m->udwOutTs = EcGetRtpTs(it.pucRtpBuf);
        EcDecHandOn(m, it.pucRtpBuf, it.udwRtpLth, gap);
        gap = 0;
        EcDecResetItem(&it);
    }
    // Holes at the end have no following packet to report them, so the output number moves on
    // instead: with positions 3 and 4 of 0 to 4 missing, it skips two.
    m->usNextOutSeq = (u16)(m->usNextOutSeq + gap);
    if (gap != 0 && m->stInit.udwEcOutMode == 1) {
        EC_TRACE(2, "EcDecH264TNDClearMode1: Chn group lost data packet and no recovered data packet count is %d", gap);
    }
    // A pending mode change waits until here, so that one group goes out in one mode; -1 means
    // none is pending.
    if (m->sdwPendOutMode >= 0) {
        m->stInit.udwEcOutMode = (u32)m->sdwPendOutMode;
        m->sdwPendOutMode = -1;
    }
    // Check packets that were not forwarded are still held and go back here.
    for (u32 q = n; q < EC_TND_ITEMS; ++q) {
        tagEcDecTndPktItem &it = t.astItem[q];
        if (it.bValid) {
            EcDecGiveBack(m, it.pucRtpBuf, it.udwRtpLth);
        }
        EcDecResetItem(&it);
    }
    return 0;
}

} // namespace

u32 EcDecH264TNDReCreateChkPkt(void *handle, u32 q)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_TND_S &t = m->stTnd;
    u32 chn = Chn(m);
    u32 matNo = MatOf(t);
    u32 n = t.udwDataCnt;
    const EC_TND_MAT_S *mat = matNo < kMats ? EcH264TndMat(matNo) : nullptr;
    // The last data packet must be present because its header is copied below. n == 0 is tested
    // before it, or n - 1 would wrap.
    if (mat == nullptr || q < mat->ucDataNum || q >= (u32)mat->ucDataNum + mat->ucChkNum || n == 0 ||
        !t.astItem[n - 1].bValid) {
        EC_TRACE(1, "EcDecH264TNDReCreateChkPkt: Chn %d input params error!\r\n", chn);
        return 1;
    }
    u32 row = q - mat->ucDataNum;
    for (u32 i = 0; i < n; ++i) {
        if (mat->aucRow[row][i] && !t.astItem[i].bValid) {
            return 1;
        }
    }
    u32 got = 0, size = 0;
    u8 *buf = EcDecGetFullBuf(m, &got, &size);
    if (buf == nullptr) {
        return 1;
    }
    memset(buf, 0, VID_EC_RTP_BUF_LEN);
    // The parity is gathered where it will lie in the finished packet, 12 + 10 = 22 bytes in, on
    // the zeros just written.
    u8 *par = buf + kRtpHead + kParityOff;
    u32 L = 0, sum = 0;
    for (u32 i = 0; i < n; ++i) {
        const tagEcDecTndPktItem &d = t.astItem[i];
        u32 len = d.udwRtpLth - kRtpHead;
        if (!mat->aucRow[row][i]) {
            continue;
        }
        if (len > kMaxLen) {
            m->pfnRtnFreeRtpBuf(chn, buf, 0);
            return 1;
        }
        for (u32 b = 0; b < len; ++b) {
            par[b] ^= d.pucRtpBuf[kRtpHead + b];
        }
        // The longest length sizes the parity and the sum becomes the announced total, the same
        // two values that Rebuild uses to find a lost length.
        L = len > L ? len : L;
        sum += len;
    }
    u32 esc = EcTndChkNalWrite(buf + kRtpHead, VID_EC_RTP_BUF_LEN - kRtpHead, m->pucWorkBuf, VID_EC_RTP_BUF_LEN, L,
                               t.aucChkByte, n, sum, q, matNo, t.udwGroupWord & 0x0Fu);
    if (esc == 0) {
        m->pfnRtnFreeRtpBuf(chn, buf, 0);
        return 1;
    }
    memcpy(buf, t.astItem[n - 1].pucRtpBuf, kRtpHead);
    tagEcDecTndPktItem &it = t.astItem[q];
    EcDecResetItem(&it);
    it.pucRtpBuf = buf;
    // This item is already escaped, so ForwardChecks sends it without the escape step it applies
    // to received checks.
    it.udwRtpLth = esc + kRtpHead;
    it.pucNalu = buf + kRtpHead;
    it.udwNaluLth = esc;
    it.bValid = 1;
    it.sdwIdx = (i32)q;
    return 0;
}

u32 EcDecH264TNDClose(void *handle)
{
    // With no group open there is nothing to repair or hand on, so a reset is enough. Otherwise
    // the frame counts as ended and the last packet gets the marker.
    if ((EcDecMgntOf(handle)->stTnd.udwGroupWord & kChkSeen) == 0) {
        return EcDecH264TNDInit(handle);
    }
    return CloseGroup(handle, 1);
}
