/*
 * H.264/H.265 RS encoder: groups the cut data packets, codes each one into
 * the group's check buffers as it leaves, and sends the check packets as SEI
 * NAL units when the group closes.
 */
#include <string.h>

#include "ec_rs_code.h"
#include "vid_ec_internal.h"

namespace {

constexpr u32 kRtpHead = 12;
constexpr u32 kH264StapA = 24;
constexpr u32 kH264FuA = 28;
constexpr u32 kH264FuB = 30;
constexpr u32 kH265Ap = 48;
constexpr u32 kH265Fu = 49;
// Ref type above the four parameter sets: EcEncH264RsRefMode leaves the current settings alone for
// it, and EcEncH264RsProcess does not close the group on its markers.
constexpr u32 kRefPassAll = 5;

static_assert(sizeof(tagEcEncHandle) + sizeof(tagEcEncMgnt) <= 11183, "encoder records outgrow their buffer");

u32 Chn(const tagEcEncMgnt *m) { return m->stInit.udwChanNo; }

// The RTP header grows by 4 bytes for each CSRC, counted in the low nibble of byte 0: a count of 2
// puts the payload at 12 + 8 = 20.
u32 PayloadOff(const u8 *rtp) { return kRtpHead + 4u * (rtp[0] & 0x0Fu); }

/* Key packet (IDR or parameter set); *nri gets the header's nal_ref_idc. */
bool IsKeyPacket(const tagEcEncMgnt *m, const u8 *rtp, u32 len, u8 *nri)
{
    u32 off = PayloadOff(rtp);
    // At least three payload bytes must be present, because the H.265 FU branch reads n[2].
    if (off + 2 >= len) {
        return false;
    }
    const u8 *n = rtp + off;
    if (m->stInit.udwVidPtl == VID_EC_PTL_H265) {
        *nri = 3;
        u32 t = (n[0] >> 1) & 0x3Fu;
        if (t == kH265Fu) {
            t = n[2] & 0x3Fu;
        } else if (t == kH265Ap) {
            // An aggregation packet has a 2-byte payload header and a 2-byte size before its first
            // NAL unit, so that unit's type sits in n[4]. Later units in the packet are not looked
            // at.
            if (off + 4 >= len) {
                return false;
            }
            t = (n[4] >> 1) & 0x3Fu;
        }
        // H.265 types 19 and 20 are IDR slices; 32, 33 and 34 are VPS, SPS and PPS.
        return t == 19 || t == 20 || t == 32 || t == 33 || t == 34;
    }
    *nri = (u8)((n[0] >> 5) & 3u);
    u32 t = n[0] & 0x1Fu;
    if (t == kH264FuA) {
        t = n[1] & 0x1Fu;
    } else if (t == kH264FuB) {
        return (n[1] & 0x40u) != 0;
    }
    // H.264 type 5 is an IDR slice, 7 an SPS and 8 a PPS.
    return t == 5 || t == 7 || t == 8;
}

// Sequence numbers are given out at the moment of sending, from the counter that check packets
// also use, so data and checks form one unbroken run. The byte count leaves out the RTP header and
// CSRC list.
void SendData(tagEcEncMgnt *m, u8 *buf, u32 len)
{
    EcSetRtpSeq(buf, m->usNextOutSeq++);
    m->sdwCurFrmDByts += (i32)(len - PayloadOff(buf));
    m->stStat.udwRsBufSnd++;
    m->pfnSndFullRtpBuf(Chn(m), buf, len);
}

// Empties the ring in order without adding anything to the group, for when no parity can be built.
// The write index restarts at 0 once the ring is empty.
void SendHeldUnprotected(tagEcEncMgnt *m)
{
    while (m->udwDataCnt != 0) {
        EC_ENC_SLOT_S s = EcEncRingPop(m);
        if (s.pucBuf != nullptr) {
            SendData(m, s.pucBuf, s.udwLen);
        }
    }
    m->udwDataWrIdx = 0;
}

// Hands back check buffers that were not sent, using a send length of 0. Slots whose buffer was
// sent must already be null, or that buffer would be handed over twice.
void GiveBackChecks(tagEcEncMgnt *m)
{
    for (EC_ENC_SLOT_S &c : m->astCheck) {
        if (c.pucBuf != nullptr) {
            m->pfnSndFullRtpBuf(Chn(m), c.pucBuf, 0);
        }
        c = EC_ENC_SLOT_S{ nullptr, 0 };
    }
    m->bRsGroupOpen = 0;
}

// Call this after the check packets are sent: EcEncH264RsSndChkPkts still reads the packet count
// and the frame-end flag.
void ResetGroup(tagEcEncMgnt *m)
{
    m->stRsGroup.udwGroupPktNum = 0;
    m->udwFrmCnt = 0;
    m->bRsFrameEnd = 0;
}

// All or nothing: if buffer j cannot be had, the j buffers already stored go back through
// GiveBackChecks and no group is opened.
bool GetCheckBuffers(tagEcEncMgnt *m, u32 twoT)
{
    u8 *bufs[EC_RS_MAX_CHK_NUM] = {};
    for (u32 j = 0; j < twoT; ++j) {
        u8 *buf = nullptr;
        u32 size = VID_EC_RTP_BUF_LEN;
        u32 got = m->pfnGetFreeRtpBuf(Chn(m), &buf, &size);
        // A buffer that cannot hold the longest symbol is returned here and nulled, which sends it
        // down the failure path below.
        if (got == 0 && buf != nullptr && size < EC_RS_MAX_SYM_LEN) {
            m->pfnSndFullRtpBuf(Chn(m), buf, 0);
            buf = nullptr;
        }
        if (got != 0 || buf == nullptr) {
            GiveBackChecks(m);
            return false;
        }
        m->astCheck[j] = EC_ENC_SLOT_S{ buf, 0 };
        bufs[j] = buf;
    }
    m->bRsGroupOpen = 1;
    return EcRsEncGroupStart(&m->stRsGroup, twoT, bufs) == 0;
}

/* Marks the group's last data packet for the receiver. */
void MarkLast(const tagEcEncMgnt *m, u8 *nal, u32 nalLen, bool last)
{
    if (nalLen < 2) {
        return;
    }
    if (m->stInit.udwVidPtl == VID_EC_PTL_H265) {
        if (last) {
            // With the low bit of byte 0 and the top five bits of byte 1 set, the six-bit
            // nuh_layer_id becomes 63, which serves as the mark.
            nal[0] |= 0x01u;
            nal[1] = (u8)(nal[1] | 0xF8u);
        }
        return;
    }
    // In an FU-A the mark is the reserved bit 0x20 of the FU header; it is cleared on packets that
    // are not last, so a stray bit cannot pass for a mark.
    if ((nal[0] & 0x1Fu) == kH264FuA) {
        nal[1] = last ? (u8)(nal[1] | 0x20u) : (u8)(nal[1] & ~0x20u);
    } else if (last && m->stInit.udwIsSvc == 0) {
        // Outside FU-A the mark is nal_ref_idc forced to 1: a first byte of 0x65 becomes 0x25. SVC
        // streams keep their value.
        nal[0] = (u8)((nal[0] & 0x9Fu) | 0x20u);
    }
}

/* Closes the open group: codes and sends what is held, then the checks. */
u32 CloseGroup(void *handle, const char *errText, const char *leftText)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    // Set before coding because the ring may be empty: the last data packet has then already left,
    // and its marker survives in udwLastMark alone.
    m->bRsFrameEnd = (u8)m->udwLastMark;
    if (m->udwDataCnt != 0) {
        u32 rc = EcEncH264RsChkPktAndSndDataPkt(handle, 1);
        if ((i32)rc < 0) {
            EC_TRACE(1, errText, Chn(m), rc);
        }
    }
    EcEncH264RsSndChkPkts(handle);
    ResetGroup(m);
    EcEncGiveBackLeftovers(m, leftText);
    return 0;
}

} // namespace

void EcEncRsGenPoly(tagEcEncMgnt *m, u32 checkNum)
{
    int16_t logs[EC_RS_MAX_CHK_NUM] = {};
    // Cleared first, so a zero count or a failed build leaves an all-zero table rather than the
    // previous polynomial.
    memset(m->aucRsGenPoly, 0, sizeof(m->aucRsGenPoly));
    if (checkNum == 0 || EcRsGenPolyLogs(checkNum, logs) != 0) {
        return;
    }
    for (u32 i = 0; i < checkNum; ++i) {
        m->aucRsGenPoly[i] = (u8)logs[i];
    }
}

// Accepts even check counts up to EC_RS_MAX_CHK_NUM, zero included; returns 1 for others and
// leaves the table as it was.
u32 EcEncH264RsGenPoly(void *handle)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    u32 twoT = m->udwRsChkNum;
    if (twoT > EC_RS_MAX_CHK_NUM || (twoT & 1u) != 0) {
        EC_TRACE(1, "EcEncH264RsGenPoly: Chn %d check num %d error!\n", Chn(m), twoT);
        return 1;
    }
    EcEncRsGenPoly(m, twoT);
    return 0;
}

// Loads the data count, check count and cut length for one ref type. The open group must be closed
// beforehand, since its coding and sending depend on the counts replaced here. Types above 3
// change nothing.
void EcEncH264RsRefMode(void *handle, u32 refType)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    tagEcEncInitParams &a = m->stInit;
    const u32 sets[4][3] = { { a.udwLpfDataNum, a.udwLpfChkNum, a.udwLpfCutLen },
                             { a.udwMpfDataNum, a.udwMpfChkNum, a.udwMpfCutLen },
                             { a.udwSpfDataNum, a.udwSpfChkNum, a.udwSpfCutLen },
                             { a.udwNpfDataNum, a.udwNpfChkNum, a.udwNpfCutLen } };
    if (refType > 3) {
        return;
    }
    const u32 *s = sets[refType];
    a.uwSliceCutFlag = 1;
    m->udwRsDataNum = s[0];
    m->udwRsGroupPktNum = s[0] + 5;
    m->udwIsOdd = s[1] & 1u;
    a.uwSliceLen = s[2];
    // The coder works with an even count, so an odd one is rounded up and remembered in udwIsOdd.
    // A setting of 3 gives 4 checks with udwIsOdd 1, and the send loop then stops after check 2.
    m->udwRsChkNum = s[1] + (s[1] & 1u);
    EcEncH264RsGenPoly(handle);
}

// Drains the ring into the open group and sends each packet once it is coded. Returns 1 when a
// packet was marked as the group's last, which tells EcEncH264RsProcess to send the checks, and 0
// otherwise.
u32 EcEncH264RsChkPktAndSndDataPkt(void *handle, u32 closeGroup)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    u32 twoT = m->udwRsChkNum;
    if (twoT == 0) {
        EC_TRACE(3, "EcEncH264RsChkPktAndSndDataPkt: meet a no code frm, send data pkt!\n");
        SendHeldUnprotected(m);
        return 0;
    }
    // Check buffers are fetched when a group has none yet and then kept across calls until it
    // closes. If that fails, the held data still leaves, without parity.
    if (!m->bRsGroupOpen && !GetCheckBuffers(m, twoT)) {
        EC_TRACE(1, "EcEncH264RsChkPktAndSndDataPkt: chn %d can not get buff, clear chk buff and send data pkt!\n",
                 Chn(m));
        SendHeldUnprotected(m);
        return 0;
    }
    EcRsEncGroup &g = m->stRsGroup;
    u32 found = 0;
    while (m->udwDataCnt != 0) {
        // Adding the slot count keeps the unsigned subtraction from going below zero: write index
        // 1 with 3 packets held gives the slot count minus 2. It is taken before the pop, which
        // changes the count.
        u32 rd = (m->udwDataWrIdx + EC_ENC_DATA_SLOTS - m->udwDataCnt) % EC_ENC_DATA_SLOTS;
        EC_ENC_SLOT_S s = EcEncRingPop(m);
        if (s.pucBuf == nullptr || s.udwLen <= PayloadOff(s.pucBuf)) {
            EC_TRACE(1,
                     "EcEncH264RsChkPktAndSndDataPkt: chn %d data pkt %d is NULL!, sdwDataPktNum %d, i %d, rd %d, "
                     "wd %d, num %d.\n",
                     Chn(m), rd, m->udwDataCnt, g.udwGroupPktNum, rd, m->udwDataWrIdx, m->udwDataCnt);
            if (s.pucBuf != nullptr) {
                m->pfnSndFullRtpBuf(Chn(m), s.pucBuf, 0);
            }
            continue;
        }
        u8 *buf = s.pucBuf;
        u32 off = PayloadOff(buf);
        u32 p = s.udwLen - off;
        // The last packet must also empty the ring, so a group may run past its target. With a
        // target of 8, 6 packets coded and 4 held, the tenth is last, not the eighth.
        bool last = m->udwDataCnt == 0 && (g.udwGroupPktNum + 1 >= m->udwRsDataNum || closeGroup);
        // Marking changes payload bytes, so it has to come before EcRsEncGroupAdd; otherwise the
        // parity would not match what is sent.
        MarkLast(m, buf + off, p, last);
        u32 marker = buf[1] >> 7;
        EcRsEncGroupAdd(&g, buf + off, p, marker);
        if (last && marker) {
            m->bRsFrameEnd = 1;
            if (m->stInit.udwIsSvc == 0) {
                // The marker moves from the last data packet to the last check packet. The parity
                // was given the original bit above, so clearing it here does not lose it.
                buf[1] &= 0x7Fu;
            }
        }
        // Check packets reuse this header, which gives them the same timestamp, SSRC and payload
        // type. It is copied before SendData hands the buffer away.
        memcpy(m->aucRsRtpTmpl, buf, kRtpHead);
        SendData(m, buf, s.udwLen);
        found |= last ? 1u : 0u;
    }
    m->udwDataWrIdx = 0;
    return found;
}

// Writes the group's parity out as NAL units and then releases whatever was not sent. An empty
// group sends nothing and keeps its group number, but its buffers still go back.
u32 EcEncH264RsSndChkPkts(void *handle)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    EcRsEncGroup &g = m->stRsGroup;
    u32 twoT = m->udwRsChkNum;
    if (m->bRsGroupOpen && g.udwGroupPktNum != 0 && twoT != 0) {
        u32 sendNum = EcRsChkSendNum(twoT, m->udwIsOdd, g.udwGroupPktNum, m->udwRsDataNum);
        bool h265 = m->stInit.udwVidPtl == VID_EC_PTL_H265;
        for (u32 j = 0; j + m->udwIsOdd < twoT; ++j) {
            /* The coder turns its buffers round: check j lives in whichever
             * slot holds its parity. */
            u32 slot = 0;
            while (slot < twoT && m->astCheck[slot].pucBuf != g.apChk[j]) {
                ++slot;
            }
            u8 *buf = slot < twoT ? m->astCheck[slot].pucBuf : nullptr;
            if (j >= sendNum) {
                EC_TRACE(3, "EcEncH264RsSndChkPkts: chk pkt%d is ignored of chn%d, grp_pkt_num%d, mask = 0x%08x 0x%08x",
                         j, Chn(m), g.udwGroupPktNum, sendNum, twoT);
                continue;
            }
            if (buf == nullptr) {
                EC_TRACE(1, "EcEncH264RsSndChkPkts: chk pkt %d is NULL of chn %d, grp_pkt_num %d.\n", j, Chn(m),
                         g.udwGroupPktNum);
                continue;
            }
            EcRsHeader h{};
            const u8 *parity = EcRsEncGroupParity(&g, j, &h.usLenParity, &h.ucMarkParity);
            bool lastSent = j + 1 == sendNum;
            h.ucSentNum = (u8)sendNum;
            h.ucChkNum = (u8)twoT;
            h.ucIdx = (u8)j;
            h.bLast = lastSent ? 1 : 0;
            h.bFrameEnd = m->bRsFrameEnd;
            h.ucNalRefIdc = h265 ? 3 : m->ucRsNalRefIdc;
            h.ucGroupNo = (u8)(m->udwGroupNo & 0x0Fu);
            h.ucGroupPktNum = (u8)g.udwGroupPktNum;
            // The NAL unit is built in aucWork because buf still holds the parity being read. The
            // limit leaves room for the 12-byte RTP header.
            size_t nal = EcRsChkNalWrite(m->aucWork, VID_EC_RTP_BUF_LEN - kRtpHead, h265, parity, g.udwMaxLen, h);
            if (nal == 0) {
                EC_TRACE(1, "EcEncH264STndSndChkPkts: fail to rbsp->ebsp: chn %d, chk_pkt %d.\n", Chn(m), j);
                continue;
            }
            memcpy(buf, m->aucRsRtpTmpl, kRtpHead);
            // Only the fixed 12 bytes were copied, so the CSRC count must be 0.
            buf[0] &= 0xF0u;
            bool marker = lastSent && m->bRsFrameEnd && m->stInit.udwIsSvc == 0;
            buf[1] = marker ? (u8)(buf[1] | 0x80u) : (u8)(buf[1] & 0x7Fu);
            // The number is taken after the NAL unit was written, so a check skipped above leaves
            // no gap in the sequence.
            EcSetRtpSeq(buf, m->usNextOutSeq++);
            memcpy(buf + kRtpHead, m->aucWork, nal);
            // The buffer is about to be sent; nulling the slot keeps GiveBackChecks from returning
            // it again.
            m->astCheck[slot].pucBuf = nullptr;
            m->sdwCurFrmCByts += (i32)nal;
            m->stStat.udwRsBufSnd++;
            m->pfnSndFullRtpBuf(Chn(m), buf, (u32)nal + kRtpHead);
        }
        // Four bits of this go into the check header, so group 16 is sent as 0.
        m->udwGroupNo++;
    }
    GiveBackChecks(m);
    return 0;
}

void EcEncH264RsClear(void *handle)
{
    CloseGroup(handle, "EcEncH264RsClear: chn %d return a error 0x%08x from EcEncH264STndChkPktAndSndDataPkt.",
               "EcEncH264RsClear: error! Chn %d finish a group(%d), but buf is not empty(%d)!\r\n");
    EcEncConfigParams(handle, 0);
}

// Closes the group as EcEncH264RsClear does, but without the EcEncConfigParams call.
void EcEncH264RsInitClear(void *handle)
{
    CloseGroup(handle,
               "EcEncH264RsInitClear: chn %d return a error 0x%08x from EcEncH264STndChkPktAndSndDataPkt.",
               "EcEncH264RsInitClear: error! Chn %d finish a group(%d), but buf is not empty(%d)!\r\n");
}

u32 EcEncH264RsProcess(void *handle, u8 *rtp, u32 len, u32 refType)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    m->stStat.udwRsBufGet++;
    u32 ts = EcGetRtpTs(rtp);
    if (refType != m->udwPreRefType) {
        // The old group is closed first, while its own check count is still in force.
        EcEncH264RsClear(handle);
        EcEncH264RsRefMode(handle, refType);
        m->udwPreRefType = refType;
    }
    bool open = m->stRsGroup.udwGroupPktNum != 0 || m->udwDataCnt != 0;
    u8 nri = 0;
    bool key = IsKeyPacket(m, rtp, len, &nri);
    bool closed = false;
    // Only a step from non-key to key closes the group, so an SPS, PPS and IDR in a row stay
    // together.
    if (key && !m->bRsPreKey && open) {
        EC_TRACE(3, "EcEncH264RsProcess: Chn %d meet a PIShift, CurGrpPktCnt %d.\n", Chn(m),
                 m->stRsGroup.udwGroupPktNum);
        EcEncH264RsClear(handle);
        closed = true;
    }
    m->bRsPreKey = key ? 1 : 0;
    // A new timestamp with no marker before it means the previous frame's end was not seen. With
    // one frame per group the group is closed here, unless the key step has just done so.
    if (m->udwLastMark == 0 && ts != m->udwLastTs && open) {
        EC_TRACE(2, "EcEncH264RsProcess: error! Chn %d has no marker in pre-frame packets, TS(0x%08X-0x%08X).",
                 Chn(m), m->udwLastTs, ts);
        if (!closed && m->stInit.uwMultiFrm == 1) {
            EcEncH264RsClear(handle);
        }
    }
    // Stored after the closes above, so their check packets carry the nal_ref_idc of the group
    // they protect.
    m->ucRsNalRefIdc = nri;
    u32 off = PayloadOff(rtp);
    if (off >= len) {
        m->pfnSndFullRtpBuf(Chn(m), rtp, 0);
        return VID_EC_ERR_RS_PACKET;
    }
    bool h265 = m->stInit.udwVidPtl == VID_EC_PTL_H265;
    u32 type = h265 ? ((rtp[off] >> 1) & 0x3Fu) : (rtp[off] & 0x1Fu);
    if (!h265 && type == kH264StapA) {
        /* Aggregated parameter sets must still leave: close the open group
         * and send the packet on unprotected. */
        if (m->stRsGroup.udwGroupPktNum != 0 || m->udwDataCnt != 0) {
            EcEncH264RsClear(handle);
        }
        EcEncPassOn(m, rtp, len);
        return VID_EC_ERR_RS_PACKET;
    }
    u32 marker = rtp[1] >> 7;
    bool fu = h265 ? type == kH265Fu : type == kH264FuA;
    u32 pieces = fu ? VidCutRfc3984FuAPkt(handle, rtp, len) : VidRfc3984FragUnitA(handle, rtp, len);
    if (pieces == 0) {
        m->pfnSndFullRtpBuf(Chn(m), rtp, 0);
        return VID_EC_ERR_RS_PACKET;
    }
    // Updated only once the packet was cut and queued, so a rejected packet does not alter the
    // frame tracking.
    m->udwLastMark = marker;
    m->udwLastTs = ts;
    m->udwFrmCnt += marker;
    u32 multi = m->stInit.uwMultiFrm;
    // A marker closes the group at once for ordinary ref types. For kRefPassAll the frame count
    // decides: with uwMultiFrm 3 the third marker closes it, and with 0 only the data packet count
    // can.
    u32 close = (marker && refType != kRefPassAll) || (multi != 0 && m->udwFrmCnt >= multi) ? 1u : 0u;
    u32 rc = EcEncH264RsChkPktAndSndDataPkt(handle, close);
    if ((i32)rc < 0) {
        EC_TRACE(1, "EcEncH264RsProcess: chn %d return a error 0x%08x after checking chk_pkt and sending data_pkt.",
                 Chn(m), rc);
        return rc;
    }
    if (rc == 1) {
        EcEncH264RsSndChkPkts(handle);
        EcEncGiveBackLeftovers(m, "EcEncH264RsProcess: error! Chn %d finish a group(%d), but buf is not empty(%d)!\r\n");
        ResetGroup(m);
        EcEncConfigParams(handle, 0);
    }
    return 0;
}
