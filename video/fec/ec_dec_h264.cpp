/*
 * H.264/H.265 entry of the EC decoder: sequence state, classification of each
 * packet (SEI check packets by payload type, data packets by the channel's EC
 * type), mode changes that close the old mode's group first, the group limits
 * of STND and RS, the HD parity mode and the data ring STND and RS share.
 */
#include <assert.h>
#include <string.h>

#include "vid_ec_internal.h"

namespace {

// IsEcSei tests a range, so these payload types must stay contiguous from the first to the last.
constexpr u8 kSeiPtHdStart = 167;
constexpr u8 kSeiPtHdCheck = 168;
constexpr u8 kSeiPtTnd = 169;
constexpr u8 kSeiPtStnd = 170;
constexpr u8 kSeiPtStndMatrix = 171;
constexpr u8 kSeiPtRs1 = 172;
constexpr u8 kSeiPtRs2 = 173;
constexpr u32 kH264Sei = 6;
constexpr u32 kH265PrefixSei = 39;
constexpr u32 kH264FuA = 28;
constexpr u32 kH265Fu = 49;
constexpr u8 kForbiddenBit = 0x80;
constexpr u32 kStndContDataMax = 48;
constexpr u32 kStndDataMax = 85;
constexpr u32 kRsContDataMax = 48;
constexpr u32 kRsDataMax = 25;
constexpr u32 kRsFrmMax = 8;
constexpr u32 kRsSvcFrmMax = 2;
constexpr u32 kStndEndDataMin = 69;
constexpr u32 kStndEndFrmMin = 9;
// One less than the store has slots. ProcessHdData refuses a further packet once this many are
// held.
constexpr u32 kHdHeldMax = EC_HD_STORE_NUM - 1;
constexpr u32 kHdMarkLen = 4;
constexpr u32 kHdFixedLen = 8;      /* payload size beyond the XOR field */
constexpr u32 kHdXorFromSize = 10;  /* XOR field behind the last size byte */
constexpr u32 kHdMinLost = 2;
const char kHdMark[] = "ZOLT";

/* SEI payload types of the modes' check packets and marks. */
bool IsEcSei(u8 seiPt) { return seiPt >= kSeiPtHdStart && seiPt <= kSeiPtRs2; }

u32 RtpPayloadOffset(const u8 *rtp, u32 len)
{
    u32 head = SEC6_GetRtpHeadLen(rtp, len);
    if (head == 0) {
        return 0;
    }
    // The low nibble of the first RTP byte counts CSRC entries of four bytes each: a head length
    // of 12 and a first byte of 0x82 give 20. A result of 0 tells the caller that no header was
    // found.
    return head + 4u * (rtp[0] & 0x0Fu);
}

void SetMarker(u8 *rtp, bool on)
{
    // The marker is the top bit of the second header byte; the payload type in the low seven bits
    // must survive the change.
    rtp[1] = on ? (u8)(rtp[1] | 0x80u) : (u8)(rtp[1] & 0x7Fu);
}

/* Size bytes of an SEI payload from `pos`: the size and the position of the
 * last size byte; false when the bytes run past the NAL unit. */
bool ReadSeiSize(const u8 *nalu, u32 len, u32 pos, u32 *size, u32 *last)
{
    // Each byte of 255 adds 255 and the first smaller byte ends the size: 255, 255, 10 means 520,
    // with last on the 10. On failure neither output is written.
    u32 sum = 0;
    while (pos < len && nalu[pos] == 255) {
        sum += 255;
        ++pos;
    }
    if (pos >= len) {
        return false;
    }
    *size = sum + nalu[pos];
    *last = pos;
    return true;
}

u32 ChanNo(const tagEcDecMgnt *m) { return m->stInit.udwChanNo; }

/* Closes STND: recovery when the group saw a loss, clear, fresh ring. */
u32 CloseStnd(void *handle, u32 final)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 rc = 0;
    // Recovery works on the group's packets, so it runs before the clear. The init comes last
    // because it gives back and reports every slot outside the kept range that is still occupied.
    if (m->stRing.udwGroupWord & EC_GROUP_LOSS_MASK) {
        rc |= EcDecH264StndRecover(handle);
    }
    rc |= EcDecH264StndClear(handle, final);
    rc |= EcDecH264StndRsInit(handle, H264_EC_TYPE_STND);
    m->pucAssembly[0] = 0;
    m->pucAssembly[1] = 0;
    return rc;
}

u32 CloseRs(void *handle, u32 final)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 rc = 0;
    // Unlike STND, output mode 1 runs the recovery even for a group without a loss.
    if ((m->stRing.udwGroupWord & EC_GROUP_LOSS_MASK) || m->stInit.udwEcOutMode == 1) {
        rc |= EcDecH264RsRecover(handle);
    }
    rc |= EcDecH264RsClear(handle, final);
    rc |= EcDecH264StndRsInit(handle, H264_EC_TYPE_RS);
    return rc;
}

/* Closes the current mode for a packet of mode `to`; `closeMask` names the
 * modes (bit per EC type) this packet closes. */
u32 CloseFor(void *handle, u32 closeMask, u8 seiPt)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    // ProcessSei stores the new mode after this function returns, because the old one read here
    // decides what is closed.
    u16 from = m->uwEcType;
    // The masks from ProcessSei leave out the packet's own mode and H264_EC_TYPE_NONE, so a
    // further check packet of the running mode, or the first one after no mode, closes nothing.
    if ((closeMask & (1u << from)) == 0) {
        return 0;
    }
    u32 chn = ChanNo(m);
    u32 rc = 0;
    const char *text = nullptr;
    switch (seiPt) {
    case kSeiPtTnd:
        text = from == H264_EC_TYPE_HD     ? "EcDecH264Process: chn %d change ec type from HD to TND.\n"
               : from == H264_EC_TYPE_STND ? "EcDecH264Process: chn %d change ec type from STND to TND.\n"
                                           : "EcDecH264Process: chn %d change ec type from RS to TND.\n";
        break;
    case kSeiPtHdStart:
        text = from == H264_EC_TYPE_TND    ? "EcDecH264Process: chn %d change ec type from TND to HD, start"
               : from == H264_EC_TYPE_STND ? "EcDecH264Process: HD start chn %d change ec type from STND to HD, start.\n"
                                           : "EcDecH264Process: chn %d change ec type from RS to HD.\n";
        break;
    case kSeiPtHdCheck:
        text = from == H264_EC_TYPE_TND ? "EcDecH264Process: chn %d change ec type from TND to HD, non start.\n"
               : from == H264_EC_TYPE_STND
                   ? "EcDecH264Process: chn %d change ec type from STND to HD, non start.\n"
                   : "EcDecH264Process: chn %d change ec type from RS to HD.\n";
        break;
    case kSeiPtStnd:
        text = from == H264_EC_TYPE_TND  ? "EcDecH264Process: chn %d change ec type from TND to STND.\n"
               : from == H264_EC_TYPE_HD ? "EcDecH264Process: chn %d change ec type from HD to STND.\n"
                                         : "EcDecH264Process: chn %d change ec type from RS to STND.\n";
        break;
    default:
        text = from == H264_EC_TYPE_STND ? "EcDecH264Process: chn %d change ec type from STND to RS, non start.\n"
               : from == H264_EC_TYPE_TND ? "EcDecH264Process: chn %d change ec type from TND to RS.\n"
                                          : "EcDecH264Process: chn %d change ec type from HD to RS.\n";
        break;
    }
    EC_TRACE(2, text, chn);
    /* An open slice is kept only for a mode that goes on in the same ring. */
    u32 final = seiPt == kSeiPtTnd || seiPt == kSeiPtHdStart || seiPt == kSeiPtHdCheck ? 1u : 0u;
    switch (from) {
    case H264_EC_TYPE_HD: rc |= EcDecH264ClearHDPkt(m); break;
    case H264_EC_TYPE_TND: rc |= EcDecH264TNDClose(handle); break;
    case H264_EC_TYPE_STND: rc |= CloseStnd(handle, final); break;
    case H264_EC_TYPE_RS: rc |= CloseRs(handle, final); break;
    default: break;
    }
    return rc;
}

constexpr u32 Bit(u32 t) { return 1u << t; }

/* Passes a packet on unchanged but for its number, counted as passed through. */
void PassOn(tagEcDecMgnt *m, tagEcDecTndPktItem *item, u32 gap)
{
    m->stStat.udwOtherBufSnd++;
    EcDecHandOn(m, item->pucRtpBuf, item->udwRtpLth, gap);
}

u32 ProcessSei(void *handle, tagEcDecTndPktItem *item, u8 seiPt, u32 gap, u32 off)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 chn = ChanNo(m);
    u32 rc = 0;
    // The run counters start over at each EC SEI packet, so the limits in ProcessGroupData measure
    // runs of data without a check packet between them.
    m->stRing.udwContDataPktNum = 0;
    m->stRing.udwContFrmNum = 0;
    m->stRing.bChkSeen = 0;
    switch (seiPt) {
    case kSeiPtTnd:
        rc |= CloseFor(handle, Bit(H264_EC_TYPE_HD) | Bit(H264_EC_TYPE_STND) | Bit(H264_EC_TYPE_RS), seiPt);
        m->uwEcType = H264_EC_TYPE_TND;
        m->stStat.udwH264TndBufGet++;
        rc |= EcDecH264TNDDealVerifyPkt(handle, item);
        break;
    case kSeiPtHdStart: {
        rc |= CloseFor(handle, Bit(H264_EC_TYPE_TND) | Bit(H264_EC_TYPE_STND) | Bit(H264_EC_TYPE_RS), seiPt);
        m->stStat.udwH264HdBufGet++;
        // CloseFor does nothing when HD is already running, so a second start packet relies on
        // this call to send out the packets still held.
        rc |= EcDecH264ClearHDPkt(m);
        const u8 *nalu = item->pucNalu;
        u32 nl = item->udwNaluLth;
        u32 size = 0, last = 0;
        // In an H.264 unit the size bytes begin at position 2, behind the header byte and the
        // payload type.
        if (ReadSeiSize(nalu, nl, 2, &size, &last)) {
            u32 mark = last + 1;
            if (size < kHdMarkLen) {
                EC_TRACE(1, "EcDecH264Process: chn %d HD start sei pkt payload size %d error!\n", chn, size);
            } else {
                // The mark is expected in the last four payload bytes: with last 2 and size 10 the
                // payload spans 3 to 12 and the mark 9 to 12.
                mark = last + size - 3;
            }
            // HD begins when the mark matches; otherwise this case leaves uwEcType as it is.
            if (mark + kHdMarkLen <= nl && memcmp(nalu + mark, kHdMark, kHdMarkLen) == 0) {
                m->uwEcType = H264_EC_TYPE_HD;
            }
        }
        m->stStat.udwH264HdBufSnd++;
        // The start packet is consumed here: its buffer is given back and nothing of it is handed
        // on.
        EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
        break;
    }
    case kSeiPtHdCheck:
        rc |= CloseFor(handle, Bit(H264_EC_TYPE_TND) | Bit(H264_EC_TYPE_STND) | Bit(H264_EC_TYPE_RS), seiPt);
        // A gap within the same timestamp means the loss came after the last held packet, so the
        // rebuilt packet belongs behind all of them.
        if (gap != 0 && item->udwTimeStamp == m->udwPreTs) {
            m->stHd.udwResumeIdx = m->stHd.udwPktCnt;
        }
        m->stStat.udwH264HdBufGet++;
        m->uwEcType = H264_EC_TYPE_HD;
        rc |= EcDecH264CheckHDPkt(handle, item);
        break;
    case kSeiPtStnd:
        rc |= CloseFor(handle, Bit(H264_EC_TYPE_TND) | Bit(H264_EC_TYPE_HD) | Bit(H264_EC_TYPE_RS), seiPt);
        m->stStat.udwStndBufGet++;
        m->uwEcType = H264_EC_TYPE_STND;
        rc |= EcDecH264STNDDealVerifyPkt(handle, item);
        // ProcessData sets this flag when a fragment passes through while no mode is running. The
        // error is reported once, after the check packet has been dealt with.
        if (m->bFragSeen) {
            m->bFragSeen = 0;
            rc |= VID_EC_ERR_STND_AFTER_FRAG;
        }
        break;
    case kSeiPtStndMatrix:
        EC_TRACE(3, "EcDecH264Process: chn %d recv a new check matrix , SeiPldTyp[%d].\n", chn, seiPt);
        m->stStat.udwStndBufGet++;
        rc |= EcDecH264STNDDealNewMatrix(handle, item);
        break;
    case kSeiPtRs1:
    case kSeiPtRs2: {
        // This must be worked out before uwEcType is overwritten below, or the RS handler could
        // not tell the first check packet of the mode from later ones.
        bool fresh = m->uwEcType != H264_EC_TYPE_RS;
        rc |= CloseFor(handle, Bit(H264_EC_TYPE_TND) | Bit(H264_EC_TYPE_HD) | Bit(H264_EC_TYPE_STND), seiPt);
        m->stStat.udwRsBufGet++;
        m->uwEcType = H264_EC_TYPE_RS;
        rc |= EcDecH264RsDealVerifyPkt(handle, item, fresh);
        break;
    }
    default:
        /* Not reached: IsEcSei keeps every other SEI unit on the data path. */
        assert(false);
        PassOn(m, item, gap);
        break;
    }
    (void)off;
    return rc;
}

u32 ProcessHdData(tagEcDecMgnt *m, tagEcDecTndPktItem *item, u32 gap)
{
    m->stStat.udwH264HdBufGet++;
    EC_DEC_HD_STORE_S &hd = m->stHd;
    if (item->udwTimeStamp == m->udwPreTs) {
        if (gap != 0) {
            // The lost packet belongs just ahead of the one being stored, so its place is the
            // index this one is about to take. EcDecH264CheckHDPkt inserts the rebuilt packet
            // there.
            hd.udwResumeIdx = hd.udwPktCnt;
        }
    } else {
        // A new timestamp starts a new group: the held packets go out and the resume index returns
        // to 0. The gap is dropped, and index 0 then stands for a loss at the front of the group.
        EcDecH264ClearHDPkt(m);
        gap = 0;
    }
    if (hd.udwPktCnt > kHdHeldMax - 1) {
        EC_TRACE(1, "EcDecH264Process: uwEcPktCnt(%d) error.\n", hd.udwPktCnt);
        m->stStat.audwEventCnt[VID_ECDEC_EVT_HD_STORE_FULL]++;
        PassOn(m, item, gap);
        return VID_ECDEC_ERR_RTP_LEN;
    }
    // EcDecH264ClearHDPkt hands this gap on with the packet when the group leaves without being
    // rebuilt.
    item->udwLstNum = gap;
    hd.astItem[hd.udwPktCnt++] = *item;
    // A marked data packet ends the group without a check packet. It is stored first, so it leaves
    // as the last one and keeps its marker. With no mode set, later data passes straight through
    // until a packet selects one.
    if (item->ucMark) {
        EcDecH264ClearHDPkt(m);
        m->uwEcType = H264_EC_TYPE_NONE;
    }
    return 0;
}

bool IsFragment(const tagEcDecMgnt *m, u32 type, bool rs)
{
    if (m->stInit.udwVidPtl == VID_EC_PTL_H265) {
        // For H.265 under STND no packet counts as a fragment, so each one adds to the run of data
        // packets.
        return rs && type == kH265Fu;
    }
    return type == kH264FuA;
}

/* Group rules of STND and RS data packets, then the ring. */
u32 ProcessGroupData(void *handle, tagEcDecTndPktItem *item, u32 gap)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = ChanNo(m);
    bool rs = m->uwEcType == H264_EC_TYPE_RS;
    H264_EC_TYPE_ENUM type = rs ? H264_EC_TYPE_RS : H264_EC_TYPE_STND;
    u32 rc = 0;
    u32 group = r.udwGroupWord & EC_GROUP_NO_MASK;
    // The step is measured between neighbours with no loss between them. The unsigned subtraction
    // survives a wrap: from 0xFFFFFFF0 to 2984 is 3000.
    if (r.bDataSeen && gap == 0 && item->udwTimeStamp != m->udwPreTs) {
        r.udwTsStep = item->udwTimeStamp - m->udwPreTs;
    }
    // Data after a check packet opens a new group, so the previous one is closed with its recovery
    // before this packet is stored.
    if (r.bChkSeen) {
        if (rs) {
            // The tail must be asked for before CloseRs resets the ring. It is taken off the gap
            // so that the new group starts with the remainder: a gap of 5 and a tail of 2 leave 3,
            // and a larger tail leaves 0.
            u32 tail = EcDecH264RsCheckTail(handle);
            gap = gap > tail ? gap - tail : 0;
            EC_TRACE(2, "EcDecH264Process: Rs chn %d group change occurs, chk_pkt -> data_pkt, pre_grp_no %d.\n",
                     chn, group);
            rc |= CloseRs(handle, 0);
        } else {
            EC_TRACE(2, "EcDecH264Process: chn %d group change occurs, chk_pkt -> data_pkt, pre_grp_no %d.\n", chn,
                     group);
            u32 tail = EcDecH264StndCheckTail(handle, 0);
            gap = gap > tail ? gap - tail : 0;
            rc |= CloseStnd(handle, 0);
        }
    } else if (r.bLastDataSeen) {
        // The previous data packet carried the group-end mark and no check packet followed, so the
        // group is cleared without recovery. The run count is saved and put back, as the limit
        // covers data across such groups.
        u32 cont = r.udwContDataPktNum;
        if (rs) {
            EC_TRACE(2, "EcDecH264Process: RS chn %d group change occurs, data_pkt -> data_pkt, pre_grp_no %d.\n",
                     chn, group);
            rc |= EcDecH264RsClear(handle, 0);
        } else {
            EC_TRACE(2, "EcDecH264Process: stnd chn %d group change occurs, data_pkt -> data_pkt, pre_grp_no %d", chn,
                     group);
            u32 tail = EcDecH264StndCheckTail(handle, 1);
            gap = gap > tail ? gap - tail : 0;
            rc |= EcDecH264StndClear(handle, 0);
        }
        rc |= EcDecH264StndRsInit(handle, type);
        r.udwContDataPktNum = cont;
    }
    // Fragments do not add to the run count, though they do count as stored packets. Frames are
    // counted by their marker.
    if (!IsFragment(m, item->ucNalType, rs)) {
        r.udwContDataPktNum++;
    }
    r.udwContFrmNum += item->ucMark;
    bool over;
    if (rs) {
        u32 frmMax = m->stInit.udwIsSvc ? kRsSvcFrmMax : kRsFrmMax;
        // The tests are strict, so with a frame limit of 8 the ninth marked packet in the run goes
        // over. The stored count does not yet include the current packet.
        over = r.udwContDataPktNum > kRsContDataMax || m->stStat.udwTndDataPktCnt > kRsDataMax ||
               r.udwContFrmNum > frmMax;
        if (over) {
            EC_TRACE(2,
                     "EcDecH264Process: RS, chn %d data_pkt num is too large, ContDPnum %d, numDataPkt %d "
                     "udwContFrmNum %d.\n",
                     chn, r.udwContDataPktNum, m->stStat.udwTndDataPktCnt, r.udwContFrmNum);
        }
    } else {
        over = r.udwContDataPktNum > kStndContDataMax || m->stStat.udwTndDataPktCnt > kStndDataMax;
        if (over) {
            EC_TRACE(1,
                     "EcDecH264Process: chn %d data_pkt num is too large ContDataPktNum(%d), numDataPackets(%d), "
                     "ContFrmNum(%d).\n",
                     chn, r.udwContDataPktNum, m->stStat.udwTndDataPktCnt, r.udwContFrmNum);
        }
    }
    if (over) {
        // Over the limit, the group is closed as final, the mode is dropped and this packet passes
        // on without entering the ring. Both run counters restart so that the next group is not
        // refused at once.
        rc |= rs ? EcDecH264RsClear(handle, 1) : EcDecH264StndClear(handle, 1);
        rc |= EcDecH264StndRsInit(handle, type);
        m->stStat.audwEventCnt[rs ? VID_ECDEC_EVT_RS_LIMIT : VID_ECDEC_EVT_STND_LIMIT]++;
        r.udwContDataPktNum = 0;
        r.udwContFrmNum = 0;
        m->uwEcType = H264_EC_TYPE_NONE;
        PassOn(m, item, gap);
        return rc;
    }
    if (rs) {
        m->stStat.udwRsBufGet++;
    } else {
        m->stStat.udwStndBufGet++;
    }
    // EcDecH264StndRsDealDataPkt picks the ring slot from this value, so it must be the gap after
    // the tail was taken off.
    item->udwLstNum = gap;
    rc |= EcDecH264StndRsDealDataPkt(handle, item, type);
    r.bDataSeen = 1;
    if (!rs) {
        // Bit 0x40 of the second byte is the end bit of an FU-A, so the fragmented unit is
        // complete with this packet.
        bool fuEnd = item->ucNalType == kH264FuA && item->udwNaluLth > 1 && (item->pucNalu[1] & 0x40u) != 0;
        // These softer limits close the group at the end of a unit or frame: from 69 stored
        // packets at a fragment end, or at the ninth marked packet. The stored count already
        // includes this packet.
        if ((fuEnd && m->stStat.udwTndDataPktCnt >= kStndEndDataMin) ||
            (item->ucMark && r.udwContFrmNum >= kStndEndFrmMin)) {
            EC_TRACE(1,
                     "EcDecH264Process: chn %d 3984 data_pkt buf is too large or other: wIdx %d, numDataPackets %d, "
                     "udwContFrmNum %d.\n",
                     chn, r.udwWriteIdx, m->stStat.udwTndDataPktCnt, r.udwContFrmNum);
            rc |= EcDecH264StndClear(handle, 1);
            rc |= EcDecH264StndRsInit(handle, H264_EC_TYPE_STND);
            m->uwEcType = H264_EC_TYPE_NONE;
        }
    }
    return rc;
}

u32 ProcessData(void *handle, tagEcDecTndPktItem *item, u32 gap)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    switch (m->uwEcType) {
    case H264_EC_TYPE_TND:
        // A new timestamp ends TND for the packets that follow, but this one still goes to the TND
        // handler below.
        if (item->udwTimeStamp != m->udwPreTs) {
            m->uwEcType = H264_EC_TYPE_NONE;
            m->bFragSeen = 0;
        }
        m->stStat.udwH264TndBufGet++;
        item->udwLstNum = gap;
        return EcDecH264TNDDealDataPkt(handle, item);
    case H264_EC_TYPE_HD: return ProcessHdData(m, item, gap);
    case H264_EC_TYPE_STND:
    case H264_EC_TYPE_RS: return ProcessGroupData(handle, item, gap);
    default:
        EC_TRACE(2, "EcDecH264Process: chn %d recv a data pkt, but ec_type %d is none or invalid.\n", ChanNo(m),
                 m->uwEcType);
        m->stRing.udwRunTs = item->udwTimeStamp;
        // Remembered for the next STND check packet, for which ProcessSei then reports an error.
        if (item->ucNalType == (m->stInit.udwVidPtl == VID_EC_PTL_H265 ? kH265Fu : kH264FuA)) {
            m->bFragSeen = 1;
        }
        PassOn(m, item, gap);
        return 0;
    }
}

/* Output of one packet of the HD recovery with the next sequence number. */
void HdOut(tagEcDecMgnt *m, u8 *rtp, u32 len, bool last)
{
    // The marker is rewritten because the rebuilt packet changes which one comes last. The gap is
    // passed as 0, since recovery has filled the hole.
    SetMarker(rtp, last);
    m->stStat.udwH264HdBufSnd++;
    EcDecHandOn(m, rtp, len, 0);
}

u32 HdReject(tagEcDecMgnt *m, tagEcDecTndPktItem *item)
{
    m->stStat.audwEventCnt[VID_ECDEC_EVT_HD_CHECK_ERR]++;
    // A failed check costs no data: the held packets go out as they came, and then the check
    // packet's buffer is given back.
    EcDecH264ClearHDPkt(m);
    EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
    return VID_ECDEC_ERR_HD_CHECK;
}

/* Slot of the ring `gap` places after the write index. */
u32 RingSlot(tagEcDecMgnt *m, u32 gap)
{
    if (gap >= EC_RING_DATA_NUM) {
        EC_TRACE(2, "EcDecH264StndRsDealDataPkt: Chn %d pos %d err! wr_idx %d, lst_pkt %d.\n", ChanNo(m),
                 m->stRing.udwWriteIdx + gap, m->stRing.udwWriteIdx, gap);
        gap %= EC_RING_DATA_NUM;
    }
    // Skipping one slot per lost packet keeps holes where recovery expects them: write index 5 and
    // a gap of 2 give slot 7, with 5 and 6 left empty.
    return (m->stRing.udwWriteIdx + gap) % EC_RING_DATA_NUM;
}

} // namespace

/* Group-end mark of a data packet (R bit of an FU-A, nal_ref_idc 1, or the
 * H.265 layer id 63 for RS). */
u8 EcDecH264GroupEndMark(const tagEcDecMgnt *m, const tagEcDecTndPktItem *item, H264_EC_TYPE_ENUM type)
{
    const u8 *n = item->pucNalu;
    // Both header bytes are read below, so a shorter unit counts as unmarked.
    if (item->udwNaluLth < 2) {
        return 0;
    }
    if (m->stInit.udwVidPtl == VID_EC_PTL_H265) {
        if (type == H264_EC_TYPE_RS) {
            // The six-bit layer id is split over two bytes: 0x03 and 0xF9 give (1 << 5) | 31 = 63.
            return (((n[0] & 1u) << 5) | (n[1] >> 3)) == 63 ? 1 : 0;
        }
        return ((n[0] >> 5) & 3u) == 1 ? 1 : 0;
    }
    if ((n[0] & 0x1Fu) == kH264FuA) {
        return (n[1] & 0x20u) != 0 ? 1 : 0;
    }
    // A first byte of 0x21 has the value 1 in bits 5 and 6 and counts as marked; 0x61 has 3 and
    // does not.
    return ((n[0] >> 5) & 3u) == 1 ? 1 : 0;
}

u32 EcDecH264Process(void *handle, u8 *rtp, u32 len)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 chn = ChanNo(m);
    if (rtp == nullptr) {
        EC_TRACE(1, "EcDecH264Process: Chn %d pucRtpData is null.\n", chn);
        return VID_ECDEC_ERR_NULL_RTP;
    }
    u16 cur = EcGetRtpSeq(rtp);
    u32 ts = EcGetRtpTs(rtp);
    u32 gap = 0;
    // The first packet sets the starting point: output numbering begins at its sequence number,
    // and no loss can be measured yet.
    if (!m->bInSeqSeen) {
        m->bInSeqSeen = 1;
        m->usNextOutSeq = cur;
        m->ucOutPt = rtp[1] & 0x7Fu;
        m->udwOutTs = ts;
        m->stRing.udwRunTs = ts;
        m->udwPreTs = ts;
    } else {
        // The 16-bit cast carries the count over the wrap: after 65534, number 1 gives 2, for
        // 65535 and 0. A repeated number gives 65535, which RingSlot later reduces to the ring
        // size.
        gap = (u16)(cur - m->usPreSeq - 1);
        if (gap != 0) {
            EC_TRACE(2, "EcDecH264Process: lost packets: %d, sn(pre-%d, cur-%d), cur group_no %d.\n", gap,
                     m->usPreSeq, cur, m->stRing.udwGroupWord & EC_GROUP_NO_MASK);
            m->stStat.udwLstPktNum += gap;
        }
    }
    u32 off = RtpPayloadOffset(rtp, len);
    u32 rc = 0;
    // At least two bytes of the NAL unit must be present, since both are read below. A packet that
    // fails is still handed on.
    if (off == 0 || len <= off + 1) {
        EC_TRACE(1, "EcDecH264Process: Chn %d rtp packet length[%d] error!\n", chn, len);
        m->stStat.audwEventCnt[VID_ECDEC_EVT_RTP_LEN_ERR]++;
        m->stStat.udwOtherBufSnd++;
        EcDecHandOn(m, rtp, len, gap);
        rc = VID_ECDEC_ERR_RTP_LEN;
    } else {
        bool h265 = m->stInit.udwVidPtl == VID_EC_PTL_H265;
        // The top bit of the NAL header serves as an RS signal on data packets. It is cleared
        // before the packet is stored or sent, and it selects RS just when no mode is running.
        if (rtp[off] & kForbiddenBit) {
            rtp[off] &= (u8)~kForbiddenBit;
            if (m->uwEcType == H264_EC_TYPE_NONE) {
                m->uwEcType = H264_EC_TYPE_RS;
                EC_TRACE(3, "change to H264_EC_TYPE_RS");
            }
        }
        u32 type = h265 ? ((rtp[off] >> 1) & 0x3Fu) : (rtp[off] & 0x1Fu);
        // The H.265 NAL header has two bytes, so the payload type sits one further on, where the
        // length test above does not reach. The fallback 0 is no EC type and leads to the data
        // path.
        u8 seiPt = h265 ? (off + 2 < len ? rtp[off + 2] : 0) : rtp[off + 1];
        tagEcDecTndPktItem item;
        EcDecResetItem(&item);
        // The item points into the caller's buffer and copies nothing. Once a mode stores the
        // item, the buffer must stay valid until it is handed on or given back.
        item.pucNalu = rtp + off;
        item.udwNaluLth = len - off;
        item.pucRtpBuf = rtp;
        item.udwRtpLth = len;
        item.bValid = 1;
        item.bRecv = 1;
        item.ucMark = rtp[1] >> 7;
        item.ucNalType = (u8)type;
        item.udwSeqNum = cur;
        item.udwTimeStamp = ts;
        item.udwLstNum = gap;
        bool sei = h265 ? type == kH265PrefixSei : type == kH264Sei;
        if (sei && !IsEcSei(seiPt)) {
            /* An SEI unit of the stream itself: the sender coded it into its
             * group like any data packet, so it keeps its place there. */
            EC_TRACE(3, "EcDecH264Process: chn %d recv a undefined SEI pkt, SeiPldTyp[%d].\n", chn, seiPt);
            m->stStat.audwEventCnt[VID_ECDEC_EVT_UNDEF_SEI]++;
            sei = false;
        }
        rc = sei ? ProcessSei(handle, &item, seiPt, gap, off) : ProcessData(handle, &item, gap);
    }
    // These are updated last because the handlers above compare the packet's timestamp with that
    // of the previous one.
    m->usPreSeq = cur;
    m->udwPreTs = ts;
    return rc;
}

u32 EcDecH264CheckHDPkt(void *handle, tagEcDecTndPktItem *item)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 chn = ChanNo(m);
    EC_DEC_HD_STORE_S &hd = m->stHd;
    u8 *nalu = item->pucNalu;
    u32 nl = item->udwNaluLth;
    u32 size = 0, last = 0;
    if (!ReadSeiSize(nalu, nl, 2, &size, &last) || last + 1 + kHdMarkLen > nl ||
        memcmp(nalu + last + 1, kHdMark, kHdMarkLen) != 0) {
        EC_TRACE(1, "EcDecH264CheckHDPkt: Chn %d verify mark error!\n", chn);
        return HdReject(m, item);
    }
    // A size below 8 becomes 0 instead of wrapping, and the minimum length test below then rejects
    // it.
    u32 xorLen = size >= kHdFixedLen ? size - kHdFixedLen : 0;
    u32 xorPos = last + kHdXorFromSize;
    u32 rtpOff = (u32)(nalu - item->pucRtpBuf);
    // XOR parity can rebuild a single packet, so the count in the check packet must be one more
    // than the number held: 9 stated needs 8 held. The bounds test comes first so that the count
    // byte is read within the unit.
    if (xorLen < kHdMinLost || xorPos + xorLen > nl || nalu[last + 5] != hd.udwPktCnt + 1 ||
        12 + last + 10 + xorLen > EC_HD_MAX_END) {
        EC_TRACE(1, "EcDecH264CheckHDPkt: Chn %d check pkt error, cnt %d, size %d.\n", chn, nalu[last + 5], size);
        return HdReject(m, item);
    }
    u32 rc = 0;
    u32 held = hd.udwPktCnt;
    if (held > kHdHeldMax) {
        EC_TRACE(1, "EcDecH264CheckHDPkt: Chn %d udwPktCnt(%d) error!\n", chn, held);
        held = EC_HD_STORE_NUM;
        rc = 1;
    }
    // This is the sum of the NAL unit lengths of the whole group, the lost one included.
    u32 total = BufferToUWord32(nalu + last + 6);
    u8 *x = nalu + xorPos;
    u64 sum = 0;
    // Each held unit is XORed into the parity field in place, a shorter one acting as if padded
    // with zeros. What remains is the lost unit.
    for (u32 i = 0; i < held; ++i) {
        const tagEcDecTndPktItem &h = hd.astItem[i];
        u32 n = h.udwNaluLth < xorLen ? h.udwNaluLth : xorLen;
        for (u32 j = 0; j < n; ++j) {
            x[j] ^= h.pucNalu[j];
        }
        sum += h.udwNaluLth;
    }
    // The lost length is the stated total less the lengths held: 3000 - (1200 + 1100) = 700.
    // Signed 64-bit values let a total that is too small show up as negative.
    i64 lost = (i64)total - (i64)sum;
    if (lost < kHdMinLost || lost > (i64)xorLen) {
        EC_TRACE(1, "EcDecH264CheckHDPkt: Chn%d lost pkt's nalu lth(%d) err", chn, (int)lost);
        return rc | HdReject(m, item);
    }
    u8 *rec = item->pucRtpBuf;
    (void)rtpOff;
    // The check packet's own buffer becomes the rebuilt packet, with the unit right behind a
    // 12-byte header. Source and target can overlap, hence memmove.
    memmove(rec + 12, x, (size_t)lost);
    // 0x80 means RTP version 2 with no padding, extension or CSRC entries, which matches the fixed
    // 12 bytes of header.
    rec[0] = 0x80;
    u32 resume = hd.udwResumeIdx;
    if (resume >= EC_HD_STORE_NUM) {
        EC_TRACE(1, "EcDecH264CheckHDPkt: Chn %d uwResumePktIdx(%d) error!\n", chn, resume);
    }
    // Limits the insert position to the packets held, so the loops below stay within the filled
    // slots.
    if (resume > held) {
        resume = held;
    }
    // Output keeps the sending order: with 3 held and a resume index of 1 it is packet 0, the
    // rebuilt one, then 1 and 2, with the marker on 2.
    for (u32 i = 0; i < resume; ++i) {
        HdOut(m, hd.astItem[i].pucRtpBuf, hd.astItem[i].udwRtpLth, false);
    }
    m->stStat.audwEventCnt[VID_ECDEC_EVT_HD_RECOVER]++;
    HdOut(m, rec, (u32)lost + 12, resume == held);
    for (u32 i = resume; i < held; ++i) {
        HdOut(m, hd.astItem[i].pucRtpBuf, hd.astItem[i].udwRtpLth, i + 1 == held);
    }
    // The buffers have been handed on, so the slots are reset without giving anything back.
    for (u32 i = 0; i < held; ++i) {
        EcDecResetItem(&hd.astItem[i]);
    }
    hd.udwPktCnt = 0;
    hd.udwResumeIdx = 0;
    return rc;
}

u32 EcDecH264ClearHDPkt(tagEcDecMgnt *m)
{
    EC_DEC_HD_STORE_S &hd = m->stHd;
    u32 n = hd.udwPktCnt;
    u32 rc = 0;
    if (n > EC_HD_STORE_NUM) {
        if (m->pfnTrace != nullptr) {
            m->pfnTrace("EcDecH264ClearHDPkt: Chn %d udwPktCnt(%d) error!\n", ChanNo(m), n);
        }
        n = EC_HD_STORE_NUM;
        rc = 1;
    }
    for (u32 i = 0; i < n; ++i) {
        tagEcDecTndPktItem &it = hd.astItem[i];
        // The last held packet gets the marker even if it arrived without one, and it is cleared
        // on those before it. An empty store sends nothing.
        SetMarker(it.pucRtpBuf, i + 1 == n);
        m->stStat.udwH264HdBufSnd++;
        EcDecHandOn(m, it.pucRtpBuf, it.udwRtpLth, it.udwLstNum);
        EcDecResetItem(&it);
    }
    hd.udwPktCnt = 0;
    hd.udwResumeIdx = 0;
    return rc;
}

u32 EcDecH264RbspToEbsp(void *handle, u8 *dst, const u8 *src, u32 len, i32 room)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 out = 0;
    u32 zeros = 0;
    for (u32 i = 0; i < len; ++i) {
        u8 b = src[i];
        // After two zero bytes a value of 0 to 3 would look like a start code or an escape, so
        // 0x03 goes in first: 00 00 01 becomes 00 00 03 01. The zero count restarts after the
        // inserted byte.
        if (zeros >= 2 && b <= 3) {
            if (room < 0 || out >= (u32)room) {
                break;
            }
            dst[out++] = 0x03;
            zeros = 0;
        }
        // Room is tested before every write. A negative room fails at the first byte, while an
        // empty input returns 0.
        if (room < 0 || out >= (u32)room) {
            EC_TRACE(1, "EcDecH264RbspToEbsp: the ebsp is too long!\r\n");
            m->stStat.audwEventCnt[VID_ECDEC_EVT_EBSP_TOO_LONG]++;
            return 0xFFFFFFFFu;
        }
        dst[out++] = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    if (out < len) {
        EC_TRACE(1, "EcDecH264RbspToEbsp: the ebsp is too long!\r\n");
        m->stStat.audwEventCnt[VID_ECDEC_EVT_EBSP_TOO_LONG]++;
        return 0xFFFFFFFFu;
    }
    return out;
}

u32 EcDecH264StndRsInit(void *handle, H264_EC_TYPE_ENUM type)
{
    if (handle == nullptr) {
        return VID_ECDEC_ERR_NULL_HANDLE;
    }
    if (type != H264_EC_TYPE_STND && type != H264_EC_TYPE_RS) {
        return VID_ECDEC_ERR_CHECK_DATA;
    }
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = ChanNo(m);
    // These slots hold packets carried over from the last group. They stay in place while the rest
    // of the ring is emptied.
    u32 keptN = EcDecH264KeptCount(r);
    u32 keptFrom = r.sdwKeptStartIdx >= 0 ? (u32)r.sdwKeptStartIdx : 0;
    for (u32 i = 0; i < EC_RING_CHECK_NUM; ++i) {
        // A check packet still here was not released by the clear that came before, so its buffer
        // is given back now and the case is counted.
        if (r.astCheck[i].bValid) {
            EC_TRACE(1, "EcDecH264StndRsInit: Chn %d chk pkt buf %d is valid, fatal!!", chn, i);
            m->stStat.audwEventCnt[VID_ECDEC_EVT_RING_RTN]++;
            EcDecGiveBack(m, r.astCheck[i].pucRtpBuf, r.astCheck[i].udwRtpLth);
        }
        EcDecResetItem(&r.astCheck[i]);
    }
    u32 keptData = 0;
    for (u32 i = 0; i < EC_RING_DATA_NUM; ++i) {
        // The distance from the first kept slot, taken around the ring, makes the test work when
        // the kept range wraps: two slots before the end to slot 1 is 3.
        u32 rel = (i + EC_RING_DATA_NUM - keptFrom) % EC_RING_DATA_NUM;
        if (rel < keptN) {
            keptData += r.astData[i].bValid ? 1u : 0u;
            continue;
        }
        if (r.astData[i].bValid) {
            EC_TRACE(1, "EcDecH264StndRsInit: Chn %d data pkt buf %d is valid, fatal!!", chn, i);
            m->stStat.audwEventCnt[VID_ECDEC_EVT_RING_RTN]++;
            EcDecGiveBack(m, r.astData[i].pucRtpBuf, r.astData[i].udwRtpLth);
        }
        EcDecResetItem(&r.astData[i]);
    }
    r.udwReadIdx = r.udwWriteIdx;
    // Kept packets still count towards the limits. The first counter takes filled slots, the
    // second the whole kept range with its holes.
    m->stStat.udwTndDataPktCnt = keptData;
    m->stStat.udwTndRtpPktCnt = EcDecH264KeptCount(r);
    // Drops the loss flag and keeps the group number.
    r.udwGroupWord &= EC_GROUP_NO_MASK;
    r.bChkSeen = 0;
    r.bLastDataSeen = 0;
    r.bFrameEnd = 0;
    // The anchor flag of the old group is handed to the new one, so it must be read before the
    // next line clears it.
    r.bRsStartExact = type == H264_EC_TYPE_RS ? r.bRsAnchored : 0;
    r.bRsAnchored = 0;
    r.bRsNoRegion = 0;
    memset(r.aucWork, 0, type == H264_EC_TYPE_RS ? EC_RS_WORK_LEN : EC_STND_WORK_LEN);
    return VID_EC_OK;
}

u32 EcDecH264StndRsDealDataPkt(void *handle, tagEcDecTndPktItem *item, H264_EC_TYPE_ENUM type)
{
    if (handle == nullptr) {
        return VID_ECDEC_ERR_NULL_HANDLE;
    }
    if (type != H264_EC_TYPE_STND && type != H264_EC_TYPE_RS) {
        return VID_ECDEC_ERR_CHECK_DATA;
    }
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    u32 chn = ChanNo(m);
    if (item->udwRtpLth > VID_EC_RTP_BUF_LEN - 1) {
        EC_TRACE(1, "EcDecH264StndRsDealDataPkt: Chn %d RtpLen(%d) err!", chn, item->udwRtpLth);
        m->stStat.audwEventCnt[VID_ECDEC_EVT_RTP_LEN_ERR]++;
        EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
        return VID_ECDEC_ERR_RTP_LEN;
    }
    u32 gap = item->udwLstNum;
    if (gap != 0) {
        // This flag is what makes CloseStnd and CloseRs attempt a recovery.
        r.udwGroupWord |= (1u << EC_GROUP_LOSS_SHIFT);
    }
    // With no slot left, the group is closed as final and this packet is handed on without being
    // stored. The init also clears the loss flag set just above.
    if (m->stStat.udwTndRtpPktCnt >= EC_RING_DATA_NUM) {
        EC_TRACE(2, "EcDecH264StndRsDealDataPkt: warning! Chn %d data pkt buf is full! data num %d, rtp num %d.\n",
                 chn, m->stStat.udwTndDataPktCnt, m->stStat.udwTndRtpPktCnt);
        u32 rc = type == H264_EC_TYPE_RS ? EcDecH264RsClear(handle, 1) : EcDecH264StndClear(handle, 1);
        rc |= EcDecH264StndRsInit(handle, type);
        m->stStat.audwEventCnt[VID_ECDEC_EVT_RING_FULL]++;
        m->stStat.udwOtherBufSnd++;
        EcDecHandOn(m, item->pucRtpBuf, item->udwRtpLth, gap);
        return rc | VID_EC_ERR_RING_FULL;
    }
    m->stStat.udwTndDataPktCnt++;
    m->stStat.udwTndRtpPktCnt++;
    u32 slot = RingSlot(m, gap);
    tagEcDecTndPktItem &dst = r.astData[slot];
    // The old occupant is given back before it is overwritten, as the ring holds the reference
    // through which its buffer is released.
    if (dst.bValid) {
        EC_TRACE(1, "EcDecH264StndRsDealDataPkt: Chn %d pkt buf %d is valid, fatal!!", chn, slot);
        m->stStat.audwEventCnt[VID_ECDEC_EVT_RING_SLOT_BUSY]++;
        EcDecGiveBack(m, dst.pucRtpBuf, dst.udwRtpLth);
    }
    u8 mark = EcDecH264GroupEndMark(m, item, type);
    dst = *item;
    dst.bValid = 1;
    dst.bRecv = 1;
    dst.sdwIdx = (i32)slot;
    dst.ucFlag = (u8)(mark << 4);
    r.bChkSeen = 0;
    // If the next packet is data again, this mark tells ProcessGroupData that a new group has
    // begun.
    r.bLastDataSeen = mark;
    // The slots skipped for lost packets now lie between read and write index without a valid
    // item, which is how EcDecH264STNDSearchDataPktPos finds them.
    r.udwWriteIdx = (slot + 1) % EC_RING_DATA_NUM;
    return VID_EC_OK;
}

u32 EcDecH264STNDSearchDataPktPos(void *handle, u32 *first)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    EC_DEC_RING_S &r = m->stRing;
    // Adding the ring size first keeps the unsigned difference from going below zero: a read index
    // two before the end and a write index of 3 give 5 slots. Equal indices mean an empty group.
    u32 k = (r.udwWriteIdx + EC_RING_DATA_NUM - r.udwReadIdx) % EC_RING_DATA_NUM;
    *first = (r.udwWriteIdx + EC_RING_DATA_NUM - k) % EC_RING_DATA_NUM;
    u32 missing = 0;
    for (u32 i = 0; i < k; ++i) {
        missing += r.astData[(*first + i) % EC_RING_DATA_NUM].bValid ? 0u : 1u;
    }
    return missing;
}

void EcDecH264StndRsHandOnGroup(tagEcDecMgnt *m)
{
    EC_DEC_RING_S &r = m->stRing;
    u32 sent = 0;
    // Kept packets are older than the group, so they leave first, and the output number moves on
    // by what the flush returns.
    m->usNextOutSeq = (u16)(m->usNextOutSeq + EcDecH264FlushKept(m, &sent));
    u32 k = (r.udwWriteIdx + EC_RING_DATA_NUM - r.udwReadIdx) % EC_RING_DATA_NUM;
    for (u32 i = 0; i < k; ++i) {
        tagEcDecTndPktItem &it = r.astData[(r.udwReadIdx + i) % EC_RING_DATA_NUM];
        // Holes are skipped; each packet takes along the gap recorded when it was stored.
        if (it.bValid) {
            EcDecHandOn(m, it.pucRtpBuf, it.udwRtpLth, it.udwLstNum);
        }
        EcDecResetItem(&it);
    }
    for (u32 i = 0; i < EC_RING_CHECK_NUM; ++i) {
        // Check packets are not part of the output, so their buffers are given back instead of
        // handed on.
        if (r.astCheck[i].bValid) {
            EcDecGiveBack(m, r.astCheck[i].pucRtpBuf, r.astCheck[i].udwRtpLth);
        }
        EcDecResetItem(&r.astCheck[i]);
    }
    // Equal indices and zero counters leave the ring empty for the next group.
    r.udwReadIdx = r.udwWriteIdx;
    m->stStat.udwTndDataPktCnt = 0;
    m->stStat.udwTndRtpPktCnt = 0;
}
