/*
 * H.263 EC decoder: reads the EC type from each packet's RFC 2190 payload
 * header and runs HD parity (one XOR check packet per frame, one loss
 * recovered) or TND (groups with XOR check rows, repeated single-unknown
 * steps). Output mode 0 hands on the repaired data stream, mode 1 forwards
 * data and check packets with their trailers.
 *
 * Output sequence numbers of a TND group follow the packets' positions: the
 * group starts at next-output plus the packets lost before it, so a rebuilt
 * packet fills its own hole and check packets (dropped in mode 0) leave none.
 */
#include <string.h>

#include "ec_h263_tnd.h"

using namespace ech263;

namespace {

// The three fields sit at payload offsets 0, 4 and 8, four bytes each, so the XOR field starts at
// payload offset 12.
constexpr u32 kHdFixed = 12;   /* payload header, total length, count */
// A rebuilt payload must reach past its own 4-byte payload header, so 5 bytes is the least
// accepted.
constexpr u32 kHdMinLost = 5;
// Highest trailer position accepted for a packet that opens a group; StorePkt then narrows this to
// the size of the group's matrix.
constexpr u32 kPosMax = 43;

u32 ChanNo(const tagEcDecMgnt *m) { return m->stInit.udwChanNo; }
bool Mode0(const tagEcDecMgnt *m) { return m->stInit.udwEcOutMode == 0; }

void OutPacket(tagEcDecMgnt *m, u8 *rtp, u32 len, u32 gap)
{
    m->ucOutPt = rtp[1] & 0x7F;
    m->udwOutTs = EcGetRtpTs(rtp);
    EcDecHandOn(m, rtp, len, gap);
}

/* Hands a packet on outside any group; in mode 0 the check packets lost at
 * the end of the last group are no hole in the data stream. */
void HandOnSingle(tagEcDecMgnt *m, u8 *rtp, u32 len, u32 gap)
{
    EC_DEC_H263_TND_S &t = m->stH263Tnd;
    if (Mode0(m)) {
        // With 3 packets missing and 2 owed, a hole of 1 remains; with 5 owed the hole is 0,
        // because taking the minimum keeps the unsigned subtraction from wrapping.
        u32 owed = t.udwOwed < gap ? t.udwOwed : gap;
        gap -= owed;
        // The payload header is at offset 12 only if the RTP header has no CSRCs and no extension,
        // so other packets keep their bytes.
        if ((rtp[0] & 0x1F) == 0 && len >= kRtpHead + kPldHead) {
            ClearR(rtp + kRtpHead);
        }
    }
    // The debt belongs to the first packet after a group; kept longer, it would be deducted from a
    // later, unrelated loss.
    t.udwOwed = 0;
    OutPacket(m, rtp, len, gap);
}

/* ---- HD parity ---- */

void HdOut(tagEcDecMgnt *m, const tagEcDecTndPktItem &it, bool last, u32 gap)
{
    // The marker is rewritten on every packet because the check packet that carried it does not
    // leave as such; callers pass last as true for exactly one packet of the set they send.
    ClearR(it.pucRtpBuf + kRtpHead);
    SetMarker(it.pucRtpBuf, last);
    m->stStat.udwH263HdBufSnd++;
    OutPacket(m, it.pucRtpBuf, it.udwRtpLth, gap);
}

// Common exit for an unusable HD check packet: the held packets go out unrepaired, each with the
// gap stored for it, and the check packet's buffer is given back, so the caller must not touch rtp
// afterwards.
u32 HdReject(tagEcDecMgnt *m, u8 *rtp, u32 len)
{
    m->stStat.audwEventCnt[VID_ECDEC_EVT_HD_CHECK_ERR]++;
    m->stStat.udwH263RecFail++;
    EcDecH263ClearHDPkt(m);
    EcDecGiveBack(m, rtp, len);
    return VID_ECDEC_ERR_HD_CHECK;
}

/* ---- TND ---- */

void ResetGroup(tagEcDecMgnt *m)
{
    EC_DEC_H263_TND_S &t = m->stH263Tnd;
    for (u32 i = 0; i < EC_H263_TND_ITEMS; ++i) {
        tagEcDecTndPktItem &it = m->astH263Tnd[i];
        // A virtual packet is valid but has no buffer, so both tests are needed before giving one
        // back. Packets already sent had their item reset and are not given back twice.
        if (it.bValid && it.pucRtpBuf != nullptr) {
            EcDecGiveBack(m, it.pucRtpBuf, it.udwRtpLth);
        }
        EcDecResetItem(&it);
    }
    // The debt outlives the group that caused it, since the next group or single packet settles
    // it.
    u32 owed = t.udwOwed;
    t = EC_DEC_H263_TND_S{};
    t.udwOwed = owed;
    m->stStat.udwTndDataPktCnt = 0;
    m->stStat.udwTndRtpPktCnt = 0;
}

// A new output mode waits in sdwPendOutMode (-1 means none) until a group has been sent. Recovery
// and sending treat check packets differently in each mode, so a switch in mid-group would mix the
// two.
void ApplyPendingMode(tagEcDecMgnt *m)
{
    if (m->sdwPendOutMode >= 0) {
        m->stInit.udwEcOutMode = (u32)m->sdwPendOutMode;
        m->sdwPendOutMode = -1;
    }
}

/* Data packets of the group: from the check packets' count, else up to the
 * highest one held. */
u32 GroupDataCount(const tagEcDecMgnt *m, const TndMatrix &mt)
{
    const EC_DEC_H263_TND_S &t = m->stH263Tnd;
    u32 n = t.bDataCntKnown ? t.ucDataCnt : 0;
    // A held packet beyond the announced count raises the result: with a count of 5 and position 6
    // held, n becomes 7. Virtual packets have no buffer and do not raise it.
    for (u32 p = n; p < mt.d; ++p) {
        const tagEcDecTndPktItem &it = m->astH263Tnd[p];
        if (it.bValid && it.pucRtpBuf != nullptr) {
            n = p + 1;
        }
    }
    return n;
}

// The item's length ends with the XOR field, so the 16-bit sum of the covered payload lengths
// follows at once, and the data count is the third byte. Valid for check items only.
u32 CheckSum(const tagEcDecTndPktItem &it)
{
    const u8 *p = it.pucNalu + it.udwNaluLth;
    return ((u32)p[0] << 8) | p[1];
}

u8 CheckDataCnt(const tagEcDecTndPktItem &it) { return it.pucNalu[it.udwNaluLth + 2]; }

/* Refused packets leave unrepaired with their gap. */
u32 Refuse(tagEcDecMgnt *m, u8 *rtp, u32 len, u32 lost, u32 code)
{
    // The packet still goes out, so the buffer has left the caller's hands whatever code is
    // returned.
    m->stStat.udwOtherBufSnd++;
    HandOnSingle(m, rtp, len, lost);
    return code;
}

/* An item for a received packet whose payload (from offset 12) is nalLen long. */
void FillItem(tagEcDecTndPktItem &it, u8 *rtp, u32 len, u32 nalLen)
{
    // Resetting first keeps leftovers of an earlier packet out of the fields not set here. For TND
    // packets nalLen leaves out the trailer while udwRtpLth keeps it; mode 0 sends by the first,
    // mode 1 by the second.
    EcDecResetItem(&it);
    it.pucRtpBuf = rtp;
    it.udwRtpLth = len;
    it.pucNalu = rtp + kRtpHead;
    it.udwNaluLth = nalLen;
    it.udwSeqNum = EcGetRtpSeq(rtp);
    it.udwTimeStamp = EcGetRtpTs(rtp);
    it.ucMark = (rtp[1] & 0x80) != 0 ? 1 : 0;
    it.bValid = 1;
    it.bRecv = 1;
}

u32 StorePkt(void *handle, u8 *rtp, u32 len, u32 lost, u32 pos, bool check);
u32 FinishGroup(void *handle, bool frameEnded);

} // namespace

// Sends the held HD packets without repair, in arrival order and with their own gaps, when no
// usable check packet arrived for them. The last one gets the marker.
u32 EcDecH263ClearHDPkt(tagEcDecMgnt *m)
{
    if (m == nullptr) {
        return VID_ECDEC_ERR_NO_MGNT;
    }
    EC_DEC_HD_STORE_S &hd = m->stHd;
    u32 n = hd.udwPktCnt;
    // A count beyond the store would index past astItem, so it is cut to the store's size.
    if (n > EC_HD_STORE_NUM) {
        EC_TRACE(1, "EcDecH263ClearHDPkt: Chn %d sdwECPktCnt(%d) error!", ChanNo(m), n);
        n = EC_HD_STORE_NUM;
    }
    for (u32 i = 0; i < n; ++i) {
        HdOut(m, hd.astItem[i], i + 1 == n, hd.astItem[i].udwLstNum);
        EcDecResetItem(&hd.astItem[i]);
    }
    hd.udwPktCnt = 0;
    hd.udwResumeIdx = 0;
    return VID_EC_OK;
}

// Rebuilds the one missing payload of a frame by XORing the held payloads into the check packet's
// own buffer. That buffer is then either sent as the rebuilt packet or given back by HdReject, so
// it is gone for the caller in both cases.
u32 EcDecH263CheckHDPkt(void *handle, tagEcDecTndPktItem *item)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 chn = ChanNo(m);
    EC_DEC_HD_STORE_S &hd = m->stHd;
    u8 *rtp = item->pucRtpBuf;
    u32 pl = item->udwNaluLth;
    if (pl < kHdFixed) {
        EC_TRACE(1, "EcDecH263CheckHDPkt: Chn %d sdwPayLoadSize(%d) error!\n", chn, pl);
        return HdReject(m, rtp, item->udwRtpLth);
    }
    u32 held = hd.udwPktCnt;
    u32 total = BufferToUWord32(item->pucNalu + 4);
    u32 count = BufferToUWord32(item->pucNalu + 8);
    // Rebuilding goes on only when the count is one above the packets held: with 4 held, 5 passes,
    // while 4 or 6 goes to HdReject.
    if (count != held + 1) {
        EC_TRACE(1, "EcDecH263CheckHDPkt: Chn %d udwPktCnt(%d) error!\n", chn, count);
        return HdReject(m, rtp, item->udwRtpLth);
    }
    u32 xorLen = pl - kHdFixed;
    u8 *x = item->pucNalu + kHdFixed;
    // The 64-bit sum cannot wrap over the held lengths, and the signed difference below turns
    // negative, and is refused, when the announced total is too small.
    u64 sum = 0;
    for (u32 i = 0; i < held; ++i) {
        const tagEcDecTndPktItem &h = hd.astItem[i];
        if (h.udwNaluLth > xorLen) {
            /* The XOR field covers every data payload; this check cannot
             * belong to the held packets. */
            EC_TRACE(1, "EcDecH263CheckHDPkt: Chn %d Datalen(%d) > verifylen(%d)!\n", chn, h.udwNaluLth, xorLen);
            return HdReject(m, rtp, item->udwRtpLth);
        }
        // Each held payload cancels its own share of the XOR field; shorter payloads act as if
        // padded with zeros. What remains is the missing payload including its payload header.
        for (u32 j = 0; j < h.udwNaluLth; ++j) {
            x[j] ^= h.pucNalu[j];
        }
        sum += h.udwNaluLth;
    }
    // The length is not sent directly but follows from the total: 3000 announced, less 1200 and
    // 1000 held, leaves 800 bytes for the missing packet.
    i64 lost = (i64)total - (i64)sum;
    if (lost < (i64)kHdMinLost || lost > (i64)xorLen) {
        EC_TRACE(1, "EcDecH263CheckHDPkt: Chn %d lost length(%d) error!\n", chn, (int)lost);
        return HdReject(m, rtp, item->udwRtpLth);
    }
    // Source and target overlap (payload offset 12 moves to 0), hence memmove.
    memmove(rtp + kRtpHead, x, (size_t)lost);
    // Version 2 with no padding, extension or CSRCs, matching the plain 12-byte header in front of
    // the moved payload; the other header fields stay those of the check packet.
    rtp[0] = 0x80;
    tagEcDecTndPktItem rec = *item;
    rec.udwRtpLth = (u32)lost + kRtpHead;
    // The loss was noticed before the packet stored at this index, so the rebuilt one goes in
    // there: with 4 held and index 2 the order is 0, 1, rebuilt, 2, 3. At index 4 it comes last
    // and takes the marker.
    u32 resume = hd.udwResumeIdx > held ? held : hd.udwResumeIdx;
    for (u32 i = 0; i < resume; ++i) {
        HdOut(m, hd.astItem[i], false, 0);
    }
    HdOut(m, rec, resume == held, 0);
    for (u32 i = resume; i < held; ++i) {
        HdOut(m, hd.astItem[i], i + 1 == held, 0);
    }
    for (u32 i = 0; i < held; ++i) {
        EcDecResetItem(&hd.astItem[i]);
    }
    m->stStat.audwEventCnt[VID_ECDEC_EVT_HD_RECOVER]++;
    hd.udwPktCnt = 0;
    hd.udwResumeIdx = 0;
    return VID_EC_OK;
}

// Gives back whatever the items hold, so they must be zeroed or valid before the first call. An
// outstanding udwOwed is kept.
u32 EcDecH263TNDInit(void *handle)
{
    ResetGroup(EcDecMgntOf(handle));
    return VID_EC_OK;
}

// Solves the check rows one at a time: a row with exactly one missing data packet yields it, and
// that packet may leave another row with a single unknown, so passes repeat until one brings
// nothing new. Each success fills a data position, which bounds the loop. Call it after the unused
// positions were made virtual, or their rows count them as missing.
u32 EcDecH263TNDRecover(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_H263_TND_S &t = m->stH263Tnd;
    u32 chn = ChanNo(m);
    if (t.ucMat >= kMatNum) {
        return VID_ECDEC_ERR_H263_TND_MAT;
    }
    const TndMatrix &mt = kTndMat[t.ucMat];
    tagEcDecTndPktItem *items = m->astH263Tnd;
    bool progress = true;
    while (progress) {
        progress = false;
        for (u32 j = 0; j < mt.c; ++j) {
            tagEcDecTndPktItem &ck = items[mt.d + j];
            if (!ck.bValid || ck.ucNalType != 1) {
                continue;
            }
            // The item's length includes the payload header; without it, l is the length of the
            // XOR field.
            u32 l = ck.udwNaluLth - kPldHead;
            i64 s = CheckSum(ck);
            // A zero sum means that the covered packets have no payload, so there is nothing to
            // rebuild.
            if (s == 0) {
                continue;
            }
            u32 missing = 0, p = 0;
            for (u32 q = 0; q < mt.d; ++q) {
                if (Covers(mt, j, q) && !items[q].bValid) {
                    missing++;
                    p = q;
                }
            }
            // With none missing the row is not needed; with two or more it waits for other rows to
            // fill a position.
            if (missing != 1) {
                continue;
            }
            u8 *w = ck.pucRtpBuf;
            // Mode 1 forwards the check packet as well, so the XOR must run in a copy. Mode 0
            // drops check packets, and the row's own buffer becomes the rebuilt packet.
            if (!Mode0(m)) {
                u8 *buf = nullptr;
                u32 size = VID_EC_RTP_BUF_LEN;
                if (m->pfnGetFreeRtpBuf(chn, &buf, &size) != 0 || buf == nullptr || size < VID_EC_RTP_BUF_LEN) {
                    EC_TRACE(1,
                             "EcDecH263TNDRecover: fail to get a free buf for recover data pkt, Chn %d,g_no %d, "
                             "chk_pkt_idx %d, rtn 0x%08x, pt 0x%08x, buf size %d.",
                             chn, t.ucGroup, j, 1, 0, size);
                    if (buf != nullptr) {
                        EcDecGiveBack(m, buf, size);
                    }
                    // Without a buffer just this row is passed over; other rows can still recover
                    // their packets.
                    continue;
                }
                memcpy(buf, w, kRtpHead);
                // The XOR field starts at offset 16, behind the 12-byte RTP header and the 4-byte
                // payload header.
                memcpy(buf + 16, w + 16, l);
                w = buf;
            }
            u32 lim = l < kXorMax ? l : kXorMax;
            u8 *x = w + 16;
            for (u32 q = 0; q < mt.d; ++q) {
                const tagEcDecTndPktItem &d = items[q];
                if (!Covers(mt, j, q) || !d.bValid) {
                    continue;
                }
                // A covered payload longer than the XOR field shows that check and data do not
                // match; s = -1 leads to the error exit below.
                if (d.udwNaluLth > lim) {
                    EC_TRACE(1, "EcDecH263TNDRecover: Chn %d error, wrong chkLen[%d, %d]: %d, %d", chn, l, lim, q,
                             d.udwNaluLth);
                    s = -1;
                    break;
                }
                for (u32 i = 0; i < d.udwNaluLth; ++i) {
                    x[i] ^= d.pucNalu[i];
                }
                s -= d.udwNaluLth;
            }
            // What is left of the sum is the missing length: 2500 less 900 and 1000 gives 600.
            // Zero, a negative value or more than the XOR field holds cannot be a packet.
            if (s <= 0 || s > (i64)l) {
                EC_TRACE(1, "EcDecH263TNDRecover: Chn %d error, Tnd wrong recover length: %d, %d, %d", chn, (int)s,
                         l, p);
                /* In mode 0 the XOR ran in the check packet itself. */
                EcDecGiveBack(m, w, VID_EC_RTP_BUF_LEN);
                // Its buffer was just given back, so the item must forget it, or ResetGroup would
                // return it a second time. In mode 1 the check packet is untouched and stays in
                // the group.
                if (Mode0(m)) {
                    EcDecResetItem(&ck);
                }
                m->stStat.udwH263RecFail++;
                return VID_ECDEC_ERR_RTP_LEN;
            }
            u32 sl = (u32)s;
            // Moves the payload from offset 16 to 12 over overlapping bytes. The packet keeps the
            // check packet's RTP header; marker and sequence number are settled when the group is
            // sent.
            memmove(w + kRtpHead, x, sl);
            tagEcDecTndPktItem &rec = items[p];
            EcDecResetItem(&rec);
            rec.pucRtpBuf = w;
            rec.pucNalu = w + kRtpHead;
            rec.udwNaluLth = sl;
            rec.udwRtpLth = sl + kRtpHead;
            rec.bValid = 1;
            rec.udwTimeStamp = ck.udwTimeStamp;
            // In mode 0 the buffer now belongs to the data item, so the check item lets go of it.
            // In mode 1 the packet travels on as part of a protected group and needs a data
            // trailer again.
            if (Mode0(m)) {
                EcDecResetItem(&ck);
            } else {
                WriteTrailer(w + kRtpHead + sl, Descriptor(t.ucMat, t.ucGroup, false), (u8)p, (u16)(p << 8));
                rec.udwRtpLth = sl + kRtpHead + kTrailerLen;
            }
            m->stStat.udwTndDataPktCnt++;
            if (t.udwLostCnt > 0) {
                t.udwLostCnt--;
            }
            EC_TRACE(2, "\n EcDecH263TNDRecover: Chn %d, Tnd recovered, Position= %d; Length=%d; Mat=%d\n", chn, p,
                     sl, t.ucMat);
            progress = true;
        }
    }
    return VID_EC_OK;
}

// Mode 1 helper that rebuilds lost check packets below the highest one received, for rows whose
// data is complete after recovery. Reports the last position rebuilt, or -1 for none, both through
// the pointer and as the result.
u32 EcDecH263TNDReCreateChkPkt(void *handle, u32 mat, i32 *lastCheckPos)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_H263_TND_S &t = m->stH263Tnd;
    u32 chn = ChanNo(m);
    *lastCheckPos = -1;
    if (mat >= kMatNum || !t.bChkSeen) {
        return (u32)-1;
    }
    const TndMatrix &mt = kTndMat[mat];
    tagEcDecTndPktItem *items = m->astH263Tnd;
    // The highest received check packet lends its RTP header, timestamp and data count, so its
    // item must still hold its buffer; recovery in mode 1 leaves it in place.
    const tagEcDecTndPktItem &last = items[t.ucHighChk];
    i32 rebuilt = -1;
    // Positions above the highest received check packet are not rebuilt.
    for (u32 j = 0; mt.d + j < t.ucHighChk; ++j) {
        tagEcDecTndPktItem &ck = items[mt.d + j];
        if (ck.bValid) {
            continue;
        }
        u32 l = 0, sum = 0;
        bool ok = true;
        for (u32 q = 0; q < mt.d && ok; ++q) {
            if (!Covers(mt, j, q)) {
                continue;
            }
            if (!items[q].bValid || items[q].udwNaluLth > kXorMax) {
                ok = false;
            } else {
                // The XOR field is as long as the longest covered payload and the sum adds them
                // all: 900, 1000 and 600 give l = 1000 and sum = 2500. Virtual packets add
                // nothing.
                l = items[q].udwNaluLth > l ? items[q].udwNaluLth : l;
                sum += items[q].udwNaluLth;
            }
        }
        if (!ok) {
            EC_TRACE(2, "EcDecH263TNDReCreateChkPkt: Chn %d re create chk pkt %d error! chn %d", chn, j, chn);
            continue;
        }
        u8 *buf = nullptr;
        u32 size = VID_EC_RTP_BUF_LEN;
        if (m->pfnGetFreeRtpBuf(chn, &buf, &size) != 0 || buf == nullptr) {
            EC_TRACE(1, "EcDecH263TNDReCreateChkPkt: Chn %d get verify buffer error.", chn);
            continue;
        }
        if (size < VID_EC_RTP_BUF_LEN) {
            EC_TRACE(1, "EcDecH263TNDReCreateChkPkt: Chn %d chk_pkt %d buf length %d error! chn %d", chn, j, size,
                     chn);
            EcDecGiveBack(m, buf, size);
            continue;
        }
        memcpy(buf, last.pucRtpBuf, kRtpHead);
        // Zeros are needed because the payloads are XORed in one by one, and the shorter ones must
        // act as zero-padded.
        memset(buf + 16, 0, l);
        for (u32 q = 0; q < mt.d; ++q) {
            if (Covers(mt, j, q)) {
                for (u32 i = 0; i < items[q].udwNaluLth; ++i) {
                    buf[16 + i] ^= items[q].pucNalu[i];
                }
            }
        }
        WriteCheckFrame(buf, l, EcGetRtpTs(last.pucRtpBuf), (u16)sum, CheckDataCnt(last),
                        Descriptor(mat, t.ucGroup, true), (u8)(mt.d + j), 0);
        EcDecResetItem(&ck);
        ck.pucRtpBuf = buf;
        ck.pucNalu = buf + kRtpHead;
        // Same lengths as StorePkt gives a received check packet, so sending needs no special
        // case.
        ck.udwNaluLth = l + kPldHead;
        ck.udwRtpLth = l + kCheckExtra;
        ck.bValid = 1;
        ck.ucNalType = 1;
        rebuilt = (i32)(mt.d + j);
    }
    *lastCheckPos = rebuilt;
    return (u32)rebuilt;
}

// Sends data and check packets with trailers intact, each numbered by its place in the group, so
// that losses which could not be repaired stay visible as holes. ucMat must have been
// range-checked, as EcDecH263TNDClear does.
u32 EcDecH263TNDClearMode1(void *handle, u8 frameEnded)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_H263_TND_S &t = m->stH263Tnd;
    u32 chn = ChanNo(m);
    const TndMatrix &mt = kTndMat[t.ucMat];
    tagEcDecTndPktItem *items = m->astH263Tnd;
    i32 lastRebuilt = -1;
    EcDecH263TNDReCreateChkPkt(handle, t.ucMat, &lastRebuilt);
    u32 n = GroupDataCount(m, mt);
    i32 lastOut = -1;  /* the last packet out carries the frame's marker */
    // When the frame goes on, lastOut stays -1 and no packet gets the marker.
    for (u32 i = 0; frameEnded && i < mt.d + mt.c; ++i) {
        if (items[i].bValid && items[i].pucRtpBuf != nullptr && (i >= mt.d || i < n)) {
            lastOut = (i32)i;
        }
    }
    // udwExtGap may hold a negative value as unsigned; the cut to 16 bits makes both cases work.
    // With next output 100 and gap 2, position 3 leaves as 105; from 65535 the base wraps to 1.
    u16 base = (u16)(m->usNextOutSeq + t.udwExtGap);
    u32 wireEnd = n;
    u32 lostData = 0, lostChk = 0;
    for (u32 i = 0; i < mt.d + mt.c; ++i) {
        tagEcDecTndPktItem &it = items[i];
        bool check = i >= mt.d;
        if (!check && i >= n) {
            continue;
        }
        // Check packets follow the last real data packet, not the matrix's last data position:
        // with 5 data packets and mt.d = 8, position 9 becomes place 6.
        u32 wire = check ? n + (i - mt.d) : i;
        if (!it.bValid || it.pucRtpBuf == nullptr) {
            if (check && (i32)i < (t.bChkSeen ? (i32)t.ucHighChk : -1)) {
                lostChk++;
            } else if (!check) {
                lostData++;
            }
            continue;
        }
        SetMarker(it.pucRtpBuf, (i32)i == lastOut);
        m->usNextOutSeq = (u16)(base + wire);
        m->stStat.udwH263TndBufSnd++;
        OutPacket(m, it.pucRtpBuf, it.udwRtpLth, 0);
        EcDecResetItem(&it);
        wireEnd = wire + 1;
    }
    // Continues after the last packet sent. Check packets lost behind it are still counted in the
    // gap of the next packet, so adding them here would count them twice.
    m->usNextOutSeq = (u16)(base + wireEnd);
    if (lostData != 0) {
        EC_TRACE(2, "EcDecH263TNDClearMode1: chn %d group %d lost packet and no recovered packet count is %d\n", chn,
                 t.ucGroup, lostData);
    }
    if (lostChk != 0) {
        EC_TRACE(2, "EcDecH263TNDClearMode1: chn %d, curr group lost a chk packet %d, c_nodes %d, d_nodes %d", chn,
                 lostChk, mt.c, mt.d);
    }
    // Those lost check packets are real holes in this mode, and ResetGroup would carry an old debt
    // on.
    t.udwOwed = 0;
    ApplyPendingMode(m);
    ResetGroup(m);
    return VID_EC_OK;
}

// Ends a group by sending what is held; it does no recovery itself, so FinishGroup runs that
// first. Mode 0 sends data packets without trailer, numbered by position. A bad matrix number
// gives all buffers back unsent.
u32 EcDecH263TNDClear(void *handle, u8 frameEnded)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_H263_TND_S &t = m->stH263Tnd;
    u32 chn = ChanNo(m);
    if (t.ucMat >= kMatNum) {
        EC_TRACE(1, "EcDecH263TNDClear: Chn %d ucMatSelector(%d) error!\n", chn, t.ucMat);
        m->stStat.udwH263RecFail++;
        ResetGroup(m);
        return 1;
    }
    if (!Mode0(m)) {
        return EcDecH263TNDClearMode1(handle, frameEnded);
    }
    const TndMatrix &mt = kTndMat[t.ucMat];
    tagEcDecTndPktItem *items = m->astH263Tnd;
    u32 n = GroupDataCount(m, mt);
    i32 markAt = -1;
    // Virtual packets have no length and are never sent, so the marker goes to the last data
    // packet with a payload.
    for (u32 p = 0; p < n; ++p) {
        if (items[p].bValid && items[p].udwNaluLth > 0) {
            markAt = (i32)p;
        }
    }
    u16 base = (u16)(m->usNextOutSeq + t.udwExtGap);
    u32 lostData = 0;
    for (u32 p = 0; p < n; ++p) {
        tagEcDecTndPktItem &it = items[p];
        if (!it.bValid) {
            lostData++;
            continue;
        }
        if (it.udwNaluLth == 0) {
            continue;  /* virtual packet; ResetGroup gives back a buffer it may hold */
        }
        ClearR(it.pucNalu);
        SetMarker(it.pucRtpBuf, frameEnded && (i32)p == markAt);
        m->usNextOutSeq = (u16)(base + p);
        m->stStat.udwH263TndBufSnd++;
        // Header plus payload length cuts the trailer off the outgoing packet.
        OutPacket(m, it.pucRtpBuf, it.udwNaluLth + kRtpHead, 0);
        EcDecResetItem(&it);
    }
    // Check packets get no number here, so the next data packet follows position n - 1 directly.
    m->usNextOutSeq = (u16)(base + n);
    if (lostData != 0) {
        m->stStat.udwH263RecFail++;
        EC_TRACE(3, "EcDecH263TNDClear: Chn %d this Group lost packet and no recovered packet count is %d\n", chn,
                 lostData);
    }
    // Counts the check packets after the highest one seen. With mt.d = 8, mt.c = 4 and position 9
    // the highest, positions 10 and 11 were lost: the next input gap includes them, but they leave
    // no hole in the data stream.
    t.udwOwed = t.bChkSeen ? (u32)(mt.d + mt.c - 1 - t.ucHighChk) : 0;
    ApplyPendingMode(m);
    ResetGroup(m);  /* gives the check packets back, keeps udwOwed */
    return VID_EC_OK;
}

namespace {

// Puts a packet into its position in the open group. Refused data packets are handed on at once,
// while a malformed check packet is given back. t.ucMat must already be valid.
u32 StorePkt(void *handle, u8 *rtp, u32 len, u32 lost, u32 pos, bool check)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_H263_TND_S &t = m->stH263Tnd;
    u32 chn = ChanNo(m);
    const TndMatrix &mt = kTndMat[t.ucMat];
    if (pos >= (u32)mt.d + mt.c) {
        EC_TRACE(1, "EcDecH263TndDealPkt: Chn %d error, exceed the dimension", chn);
        return Refuse(m, rtp, len, lost, VID_ECDEC_ERR_H263_TND_POS);
    }
    tagEcDecTndPktItem &it = m->astH263Tnd[pos];
    // The first packet at a position stays; a second one is refused, as overwriting would lose the
    // first one's buffer.
    if (it.bValid) {
        EC_TRACE(1, "EcDecH263TndDealPkt: Chn %d error, wrong rtp: %d", chn, pos);
        return Refuse(m, rtp, len, lost, VID_ECDEC_ERR_MODE_MISMATCH);
    }
    if (check != (pos >= mt.d) || (check && len < kCheckExtra)) {
        /* A check packet must sit at a check position and hold its fields. */
        m->stStat.audwEventCnt[VID_ECDEC_EVT_CHECK_PKT_ERR]++;
        if (check) {
            EcDecGiveBack(m, rtp, len);
            return VID_ECDEC_ERR_H263_TND_TRAILER;
        }
        return Refuse(m, rtp, len, lost, VID_ECDEC_ERR_H263_TND_TRAILER);
    }
    FillItem(it, rtp, len, len - (check ? kCheckItemCut : kDataItemCut));
    it.udwLstNum = lost;
    it.ucNalType = check ? 1 : 0;
    if (it.ucMark) {
        t.bMark = 1;
    }
    if (check) {
        // The first check packet seen sets the number of data packets. A count beyond the matrix
        // is taken as unknown, and GroupDataCount then goes by the packets held.
        if (!t.bChkSeen) {
            t.bDataCntKnown = CheckDataCnt(it) <= mt.d ? 1 : 0;
            t.ucDataCnt = t.bDataCntKnown ? CheckDataCnt(it) : 0;
        }
        if (!t.bChkSeen || pos > t.ucHighChk) {
            t.ucHighChk = (u8)pos;
        }
        t.bChkSeen = 1;
    } else {
        m->stStat.udwTndDataPktCnt++;
    }
    m->stStat.udwTndRtpPktCnt++;
    // With no loss counted, the group's last position completes it and it leaves without recovery.
    // After a loss it waits for FinishGroup.
    if (t.udwLostCnt == 0 && pos == (u32)mt.d + mt.c - 1) {
        return EcDecH263TNDClear(handle, it.ucMark);
    }
    return VID_EC_OK;
}

u32 FinishGroup(void *handle, bool frameEnded)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_H263_TND_S &t = m->stH263Tnd;
    u32 chn = ChanNo(m);
    if (t.ucMat >= kMatNum) {
        EC_TRACE(1, "EcDecH263TndDealPkt: Chn%d ucMatSelect(%d) err!\n", chn, t.ucMat);
        ResetGroup(m);
        return VID_ECDEC_ERR_H263_TND_MAT;
    }
    const TndMatrix &mt = kTndMat[t.ucMat];
    u32 rc = VID_EC_OK;
    if (t.bChkSeen) {
        // Positions beyond the real data count were never sent. As valid, empty packets they stop
        // counting as unknowns; with a count of 5, a row covering 3, 4 and 6 can still yield one
        // lost packet. This must come before recovery.
        if (t.bDataCntKnown) {
            for (u32 p = t.ucDataCnt; p < mt.d; ++p) {
                tagEcDecTndPktItem &it = m->astH263Tnd[p];
                if (!it.bValid) {
                    EcDecResetItem(&it);
                    it.bValid = 1;  /* virtual zero-length packet */
                }
            }
        }
        rc = EcDecH263TNDRecover(handle);
    } else {
        EC_TRACE(3,
                 "EcDecH263TndDealPkt: Chn %d no check data packets or no lost pkts: NeedRecover(%d), "
                 "LostPkts(%d)\n",
                 chn, 0, t.udwLostCnt);
    }
    // The group is sent even if recovery failed. Error codes may be ORed together, so the result
    // suits a test for zero, not a comparison with one code.
    return rc | EcDecH263TNDClear(handle, frameEnded ? 1 : 0);
}

} // namespace

// Takes one TND packet: it joins the open group or closes that group and opens the next. Reads
// udwPreTs as the timestamp of the previous input packet, so the caller must update that
// afterwards.
u32 EcDecH263TndDealPkt(void *handle, u8 *rtp, u32 len, u32 lost)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_H263_TND_S &t = m->stH263Tnd;
    u32 chn = ChanNo(m);
    m->stStat.udwH263TndBufGet++;
    // Counted before the group is known; if this packet opens a new group, the counter is
    // overwritten below.
    t.udwLostCnt += lost;
    const u8 *tr = len >= kRtpHead + kPldHead + kTrailerLen ? rtp + len - kTrailerLen : nullptr;
    if (tr == nullptr || memcmp(tr + 4, kTrailerMark, 4) != 0 || (tr[1] & 0xC0) != 0) {
        EC_TRACE(1, "EcDecH263TndDealPkt: Chn %d, udwIdFlag(0x%08x) error!", chn,
                 len >= 4 ? BufferToUWord32(rtp + len - 4) : 0u);
        return Refuse(m, rtp, len, lost, VID_ECDEC_ERR_H263_TND_TRAILER);
    }
    // Splits the trailer's first two bytes: a first byte of 0x25 gives matrix 5 and group 2, and
    // the low six bits of the second are the position.
    u32 mat = tr[0] & 0x0F;
    u32 group = (tr[0] >> 4) & 7;
    bool check = (tr[0] & kChkBit) != 0;
    u32 pos = tr[1] & 0x3F;
    u32 ts = EcGetRtpTs(rtp);
    // The group number has three bits and repeats after 8 groups, so the timestamp must match as
    // well.
    if (t.bOpen && group == t.ucGroup && ts == m->udwPreTs) {
        if (mat >= kMatNum) {
            EC_TRACE(1, "EcDecH263TndDealPkt: Chn %d ucMatSelect(%d) error!", chn, mat);
            return Refuse(m, rtp, len, lost, VID_ECDEC_ERR_H263_TND_MAT);
        }
        if (mat != t.ucMat) {
            EC_TRACE(1, "EcDecH263TndDealPkt: Chn %d error, wrong mat:cur:%d, in:%d", chn, t.ucMat, mat);
            return Refuse(m, rtp, len, lost, VID_ECDEC_ERR_H263_TND_MAT);
        }
        return StorePkt(handle, rtp, len, lost, pos, check);
    }
    u32 rc = VID_EC_OK;
    // The old group leaves before the new packet is judged, so a refused packet cannot overtake
    // it. A changed timestamp means that its frame is over.
    if (t.bOpen) {
        rc = FinishGroup(handle, ts != m->udwPreTs);
    }
    if (pos > kPosMax) {
        EC_TRACE(1, "EcDecH263TndDealPkt: Chn %d pkt position is out of range!", chn);
        return rc | Refuse(m, rtp, len, lost, VID_ECDEC_ERR_RTP_LEN);
    }
    if (mat >= kMatNum) {
        EC_TRACE(1, "EcDecH263TndDealPkt: Chn %d ucMatSelect(%d) error!", chn, mat);
        return rc | Refuse(m, rtp, len, lost, VID_ECDEC_ERR_H263_TND_MAT);
    }
    const TndMatrix &mt = kTndMat[mat];
    /* Packets before this one in the group's wire order: data positions, or
     * all data packets and the checks before this one. */
    u32 wire = pos;
    if (check && pos >= mt.d && len >= kCheckExtra) {
        // The data count sits just before the trailer. With mt.d = 12, a count of 5 and position
        // 13, the check packet's place is 6, so only 6 packets of the group precede it.
        u32 cnt = rtp[len - kTrailerLen - 1];
        wire = (cnt <= mt.d ? cnt : mt.d) + (pos - mt.d);
    }
    /* Negative when packets of the group were lost before the channel's
     * first packet: position 0 is then numbered before it. */
    i32 ext = (i32)lost - (i32)wire;
    if (Mode0(m) && ext > 0) {
        ext -= (i32)t.udwOwed < ext ? (i32)t.udwOwed : ext;
    }
    t.udwOwed = 0;
    t.bOpen = 1;
    t.ucGroup = (u8)group;
    t.ucMat = (u8)mat;
    // Positions before the first arrival count as missing, which keeps StorePkt from closing the
    // group without recovery.
    t.udwLostCnt = pos;
    t.udwExtGap = (u32)ext;
    return rc | StorePkt(handle, rtp, len, lost, pos, check);
}

// Entry for each received packet: works out the gap, lets go of a held group this packet does not
// belong to, then branches on the EC type.
u32 EcDecH263Process(void *handle, u8 *rtp, u32 len)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 chn = ChanNo(m);
    u16 cur = EcGetRtpSeq(rtp);
    u32 ts = EcGetRtpTs(rtp);
    u32 gap = 0;
    if (!m->bInSeqSeen) {
        m->bInSeqSeen = 1;
        m->usNextOutSeq = cur;
        m->ucOutPt = rtp[1] & 0x7F;
        m->udwOutTs = ts;
    } else {
        // The 16-bit result handles the wrap: after 65535, number 1 gives a gap of 1.
        gap = (u16)(cur - m->usPreSeq - 1);
        if (gap != 0) {
            EC_TRACE(2, "EcDecH263Process: Chn %d lost packets, sn(pre-%d, cur-%d)\n", chn, m->usPreSeq, cur);
            m->stStat.udwLstPktNum += gap;
        }
    }
    u32 rc = VID_EC_OK;
    u8 type = 0;
    bool plain = (rtp[0] & 0x1F) == 0;  /* no CSRC, no extension */
    if (len <= kRtpHead + kPldHead) {
        m->stStat.audwEventCnt[VID_ECDEC_EVT_RTP_LEN_ERR]++;
        EC_TRACE(1, "EcDecH263Process: Chn %d Rtp packet lenght[%d] error!", chn, len);
        rc = VID_ECDEC_ERR_RTP_LEN;
    } else if (plain) {
        type = EcTypeOf(rtp + kRtpHead);
    }
    if (rc == VID_EC_OK && plain) {
        m->uwEcType = type;
    }
    // TND packets are left out because EcDecH263TndDealPkt itself decides whether the open group
    // continues.
    if (type != kEcTypeTnd && m->stH263Tnd.bOpen) {
        /* The held group leaves before any packet that is not of it. */
        FinishGroup(handle, ts != m->udwPreTs);
    }
    if (rc != VID_EC_OK) {
        HandOnSingle(m, rtp, len, gap);
    } else if (type == kEcTypeHd) {
        m->stStat.udwH263HdBufGet++;
        EC_DEC_HD_STORE_S &hd = m->stHd;
        // A TND trailer does not belong on an HD packet, so such a packet goes on unprocessed.
        if (len >= kRtpHead + kPldHead + 4 && memcmp(rtp + len - 4, kTrailerMark, 4) == 0) {
            EC_TRACE(1, "EcDecH263Process: Chn %d udwIdFlag(0x%08x) error!", chn, BufferToUWord32(rtp + len - 4));
            HandOnSingle(m, rtp, len, gap);
            rc = VID_ECDEC_ERR_MODE_MISMATCH;
        } else if ((rtp[1] & 0x80) != 0) {
            // A gap right before the check packet puts the loss behind all held packets, so the
            // rebuilt one goes last.
            if (gap != 0 && ts == m->udwPreTs) {
                hd.udwResumeIdx = hd.udwPktCnt;
            }
            tagEcDecTndPktItem item;
            FillItem(item, rtp, len, len - kRtpHead);
            rc = EcDecH263CheckHDPkt(handle, &item) == VID_EC_OK ? VID_EC_OK : VID_ECDEC_ERR_CHECK_DATA;
        } else {
            // A new timestamp with packets still held means their frame got no check packet, so
            // they leave unrepaired first.
            if (ts != m->udwPreTs && hd.udwPktCnt != 0) {
                EcDecH263ClearHDPkt(m);
                gap = 0;
            } else if (gap != 0) {
                // Remembers where the loss happened: the missing packet belongs before the one
                // about to be stored.
                hd.udwResumeIdx = hd.udwPktCnt;
            }
            if (hd.udwPktCnt >= EC_HD_STORE_NUM) {
                EC_TRACE(1, "EcDecH263Process: Chn%d uwEcPktCnt%d out of range", chn, hd.udwPktCnt);
                m->stStat.audwEventCnt[VID_ECDEC_EVT_HD_STORE_FULL]++;
                HandOnSingle(m, rtp, len, gap);
            } else {
                tagEcDecTndPktItem &it = hd.astItem[hd.udwPktCnt++];
                FillItem(it, rtp, len, len - kRtpHead);
                // Used when the packets are flushed without repair; a successful rebuild fills the
                // hole and sends with gap 0.
                it.udwLstNum = gap;
            }
        }
    } else if (type == kEcTypeTnd) {
        if (m->stHd.udwPktCnt != 0) {
            EcDecH263ClearHDPkt(m);
        }
        EcDecH263TndDealPkt(handle, rtp, len, gap);
    } else {
        if (m->stHd.udwPktCnt != 0) {
            EcDecH263ClearHDPkt(m);
        }
        m->stStat.udwOtherBufSnd++;
        HandOnSingle(m, rtp, len, gap);
    }
    // Updated last, since the branches above compare against the previous packet's values.
    m->usPreSeq = cur;
    m->udwPreTs = ts;
    return rc;
}

void EcDecH263Close(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    if (m->stH263Tnd.bOpen) {
        // No next packet is there to show a timestamp change, so a marker seen on any stored
        // packet tells that the frame ended.
        FinishGroup(handle, m->stH263Tnd.bMark != 0);
    }
    EcDecH263ClearHDPkt(m);
}
