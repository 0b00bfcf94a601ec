/*
 * Sec6 receiver: control operations, forwarding of held packets, flush and
 * resets, and the intake of each received packet (classification, I-frame
 * clears, the triggers of group recovery, storing). Group recovery itself is
 * in sec6_dec_recover.cpp. Every read of a packet stays below its length.
 */
#include <cstring>
#include <new>

#include "jvqv_ctrl_records.h"
#include "jvqv_sec6_dec_adapt.h"
#include "sec6_dec_internal.h"

JvqvSec6DecAdapt g_sec6decoders[SEC6_DEC_CHANNELS];

namespace {

constexpr u32 kSeiH264 = 6;
constexpr u32 kSeiH265 = 39;
constexpr u32 kH264Sps = 7;
constexpr u32 kH264Pps = 8;
constexpr u32 kH264Idr = 5;
constexpr u32 kH264Pacsi = 30;
constexpr u32 kH265Vps = 32;
constexpr u32 kH265Sps = 33;
constexpr u32 kH265Pps = 34;
constexpr u32 kRsTail = 20;
// Bytes of the copied tail that precede the extension when unescaping removes nothing; getRtpRsExt
// moves the start back from here.
constexpr u32 kRsExtBytes = 8;
constexpr u32 kMaxWindow = 4;
// Once a new packet lies more than this many slots past the last one released, mountDataPktInfo
// stops waiting for the gap and releases.
constexpr u32 kForcedRelease = 50;
constexpr u32 kParamSetsBeforeIdr = 4;
/* Packets this far behind the last one taken are duplicates or late ones
 * (as RTP receivers usually take it: 100). */
constexpr u16 kMaxMisorder = 100;
enum : u32 { kSeqTake = 0, kSeqStale = 1, kSeqRestart = 2 };

u16 ReadBe16(const u8 *p) { return (u16)(((u32)p[0] << 8) | p[1]); }

} // namespace

u32 Sec6DiffUits(u32 ts, u32 base)
{
    // When ts has wrapped past base the result is one less than plain unsigned subtraction,
    // because the value 0xFFFFFFFF is left out of the circle: ts 5 against base 0xFFFFFFFE gives
    // 6, not 7. Without a wrap it is simply ts - base.
    u64 d = (u64)ts + (0xFFFFFFFFull - base);
    if (d >= 0xFFFFFFFFull) {
        d += 1;
    }
    return (u32)d;
}

u32 Sec6TimeFromDiffUits(u32 base, u32 diffUits)
{
    u32 ts = base + diffUits;
    // 0xFFFFFFFF is the start value of baseTimeStamp, so it is not given out as a time: base
    // 0xFFFFFFFE plus 1 yields 0.
    return ts == 0xFFFFFFFFu ? 0u : ts;
}

// Drops each 0x03 that follows two zero bytes and closes the gap. It returns the number of bytes
// removed, not the new length: 00 00 03 01 becomes 00 00 01 with a result of 1, and the bytes past
// the new end are leftovers.
u32 Sec6UnescapeInPlace(u8 *p, u32 len)
{
    u32 out = 0;
    u32 zeros = 0;
    u32 removed = 0;
    for (u32 i = 0; i < len; ++i) {
        u8 b = p[i];
        if (zeros >= 2 && b == 0x03) {
            removed++;
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        p[out++] = b;
    }
    return removed;
}

bool Sec6JudgeInsideGroup(u16 first, u16 last, u16 x)
{
    // Equal ends count as an empty range, so even x == first is outside. Callers with a one-number
    // range have to widen it, as NextAfterHeldChecks does.
    if (first == last) {
        return false;
    }
    if (first < last) {
        return first <= x && x <= last;
    }
    // The range crosses 65535: with first 65530 and last 5, both 65534 and 3 are inside and 100 is
    // not.
    return x >= first || x <= last;
}

bool Sec6JudgeNeighborGroup(u16 first, u16 span, u16 x)
{
    // Tests the span numbers just before first. First 100 with span 24 covers 76 to 99, and the
    // casts carry the range across 0.
    return Sec6JudgeInsideGroup((u16)(first - span), (u16)(first - 1), x);
}

JvqvSec6DecAdapt::JvqvSec6DecAdapt() = default;

JvqvSec6DecAdapt::~JvqvSec6DecAdapt() = default;

u32 JvqvSec6DecAdapt::Sec6SetRtpBufFunc(const TagSec6DecCallBackFuncs *cb)
{
    // Each callback is tested before the first one is stored, so a refused set leaves the former
    // callbacks untouched.
    if (cb == nullptr) {
        SEC6_ERROR_ALWAYS("callBackFuncs is null");
        return 1;
    }
    if (cb->getDecRtpBuf == nullptr) {
        SEC6_ERROR_ALWAYS("callBackFuncs->getDecRtpBuf is null");
        return 1;
    }
    if (cb->retDecRtpBuf == nullptr) {
        SEC6_ERROR_ALWAYS("callBackFuncs->retDecRtpBuf is null");
        return 1;
    }
    if (cb->sendRtpPkg == nullptr) {
        SEC6_ERROR_ALWAYS("callBackFuncs->sendRtpPkg is null");
        return 1;
    }
    m_getRtpBufCallBack = cb->getDecRtpBuf;
    m_retRtpBufCallBack = cb->retDecRtpBuf;
    m_sendRtpPkgCallBack = cb->sendRtpPkg;
    // The trace function comes last: if it is null the caller gets SEC6_DEC_ERR_TRACE, but the
    // three packet callbacks are already in force.
    return SEC6_SetTrace(cb->traceFunc) == 0 ? 0u : SEC6_DEC_ERR_TRACE;
}

u32 JvqvSec6DecAdapt::Sec6DecChannelInit(const JvqvSec6DecAdaptParams *params)
{
    if (params == nullptr) {
        SEC6_ERROR_ALWAYS("windowParams is null");
        return 1;
    }
    const Jvq_v_sec7_decoder_params_t &dp = params->decParams;
    /* The receiver's block layout is 24 + 24 blocks and its output array
     * holds ages 0..8: other codes would write past them. */
    if (dp.MAXOC != SEC6_DEC_CODE_K || dp.MAXRC != SEC6_DEC_CODE_R || dp.RS >= JVQ_SEC7_OUT_ROWS ||
        dp.WS == 0 || dp.WS > kMaxWindow) {
        SEC6_ERROR_ALWAYS("Jvq_v_sec7_decoder_init FAIL");
        return 1;
    }
    m_sec6DecMgnt = TagJvqvSec6DecMgnt{};
    m_createParams = *params;
    // A repeated init keeps the decoder object and only initialises it again. The nothrow form
    // turns a failed allocation into a return code.
    if (!m_integreteRersDecoder) {
        m_integreteRersDecoder.reset(new (std::nothrow) JvqRersDecoder());
        if (!m_integreteRersDecoder) {
            isInitialed = 0;
            SEC6_ERROR_ALWAYS("Jvq_v_sec7_decoder_init FAIL");
            return 1;
        }
    }
    if (m_integreteRersDecoder->Jvq_v_sec7_decoder_init(dp) != 0) {
        SEC6_ERROR_ALWAYS("Jvq_v_sec7_decoder_init FAIL");
        // A decoder that failed to initialise is dropped, so that Sec6DecReset finds none and
        // reports failure.
        m_integreteRersDecoder.reset();
        return 1;
    }
    isInitialed = 1;
    m_isNotFirstInSec6 = 0;
    m_inSeqSeen = 0;
    m_staleRun = 0;
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    m.chanNo = params->chanNo;
    m.decCtrl.protocol = params->protocol;
    m.decCtrl.isOpenFlag = 1;
    // The numbering starts as if packet 0 had just gone out: packet 1 is the next one and counts
    // as no loss.
    m.upreRecSeqNum = m.preSendSeq = m.preSendRealSeq = 0;
    m.nextSendRealSeq = 1;
    // Kind of the last stored packet: 0 for data, 1 for a check packet, 2 for none since the last
    // clear. The group change tests in Sec6RtpDealDataPkg and Sec6RtpDealVerifyPkg depend on it.
    m.isPrePktCheck = 2;
    m.preDecGroupNo = 0;
    m.baseTimeStamp = 0xFFFFFFFFu;
    m.paramSetCnt = 0;
    // -1 means that nothing is stored or sent yet; the next step from it leads to slot 0.
    m.writeIdx = m.sendIndex = -1;
    m.windowSize = dp.WS;
    m.groupResetFlag = 0;
    // The copy area survives a repeated init and is freed in Sec6DecChannelDelete.
    if (m_cirBufOrigin == nullptr) {
        m_cirBufOrigin = new (std::nothrow) u8[SEC6_DEC_DATA_SLOTS * SEC6_DEC_COPY_BLOCK];
    }
    if (!m_feedback) {
        m_feedback.reset(new (std::nothrow) TagJvqvSec6DecFeedBackParams);
    }
    if (m_cirBufOrigin == nullptr || !m_feedback) {
        SEC6_ERROR_ALWAYS("init m_cirBufOrigin fail ! chn[%u]", m.chanNo);
        return 1;
    }
    for (u32 n = 0; n < SEC6_DEC_DATA_SLOTS; ++n) {
        // Slot n of the data ring owns block n of the single allocation for good; dataSlot entries
        // point to it through pucRtpCopy.
        m_cirBuf[n] = m_cirBufOrigin + SEC6_DEC_COPY_BLOCK * n;
    }
    return 0;
}

void JvqvSec6DecAdapt::Sec6DecSetOpenFlag(u32 flag)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    // Only a real change acts; repeating the current flag does nothing. Closing flushes the held
    // packets first, so they leave ahead of those that are then forwarded directly.
    if (m.decCtrl.isOpenFlag == 1 && flag == 0) {
        (void)Sec6RtpPackRecoverClear();
        m.decCtrl.isOpenFlag = 0;
        m.paramSetCnt = 0;
    } else if (m.decCtrl.isOpenFlag == 0 && flag == 1) {
        (void)Sec6DecReset(m.windowSize);
        // Forgetting the last input number lets the first packet after opening be taken whatever
        // its number, since packets were not tracked while closed.
        m_inSeqSeen = 0;
        m.decCtrl.isOpenFlag = 1;
        m.paramSetCnt = 0;
    }
}

void JvqvSec6DecAdapt::Sec6SetPreSendRealSeq(u32 seq)
{
    // seq is the number expected next, and its predecessor is stored so that mountDataPktInfo
    // releases seq at once. 1000 stores 999, and 0 stores 65535.
    m_sec6DecMgnt.preSendRealSeq = (u16)(seq - 1);
    SEC6_INFO("chanNo[%d] Sec6SetPreSendRealSeq[%d] OK! preSendRealSeq[%d]", (int)m_sec6DecMgnt.chanNo, (int)seq,
              (int)m_sec6DecMgnt.preSendRealSeq);
}

void JvqvSec6DecAdapt::Sec6DecGetStatus(TagJvqvSec6StatusInfo *s)
{
    if (s == nullptr) {
        SEC6_ERROR_ALWAYS("in sec6StatusInfo is null");
        return;
    }
    const Jvq_v_sec7_decoder_params_t &p = m_createParams.decParams;
    const TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    *s = TagJvqvSec6StatusInfo{};
    s->chanNo = m_createParams.chanNo;
    s->protocol = m_createParams.protocol;
    s->WindowSize = p.WS;
    s->ReturnShift = p.RS;
    s->OriginalCount = p.OC;
    s->RecoveryCount = p.RC;
    s->BlockBytes = p.BB;
    s->MAXRecoveryCount = p.MAXRC;
    s->MAXOriginalCount = p.MAXOC;
    s->uiRecvcheckPktNum = p.RcheckNum;
    s->uiRecvdataPktNum = p.RecvdataNum;
    s->TSnow = m_createParams.TSnow;
    s->recoverFail = m.recoverFail;
    s->FailToReset = m.FailToReset;
    s->chanNoMgnt = m.chanNo;
    s->protocolMgnt = m.decCtrl.protocol;
    s->isInitialed = isInitialed;
    s->upreRecSeqNum = m.upreRecSeqNum;
    s->preSendSeq = m.preSendSeq;
    s->preSendRealSeq = m.preSendRealSeq;
    s->nextSendRealSeq = m.nextSendRealSeq;
    // This is the running window size, which check packets overwrite; WindowSize above is the one
    // from creation, so the two can differ.
    s->windowSize = m.windowSize;
    s->lastSn = m.lastSn;
    s->writeIdx = m.writeIdx;
    s->lastChkPosition = m.lastChkPosition;
    s->preDecGroupNo = m.preDecGroupNo;
    s->sendIndex = m.sendIndex;
    s->HeaderIdx = m.cacheHeaderIdx;
}

u32 JvqvSec6DecAdapt::Sec6DecChannelDelete()
{
    // The flush runs first because it still needs the slots and the decoder that are released
    // below.
    JVQV_TestDotAdd(596);
    (void)Sec6RtpPackRecoverClear();
    if (m_cirBufOrigin != nullptr) {
        delete[] m_cirBufOrigin;
        m_cirBufOrigin = nullptr;
        // The cleared pointers make mountDataPktInfo refuse a packet instead of copying into freed
        // memory.
        std::memset(m_cirBuf, 0, sizeof(m_cirBuf));
        SEC6_INFO("free m_cirBufOrigin ok chn[%u]", m_sec6DecMgnt.chanNo);
    } else {
        SEC6_WARNING("m_cirBufOrigin is freed");
    }
    m_feedback.reset();
    // The copy area and feedback record are already released when this failure is reported, so 1
    // does not mean that nothing was done.
    if (!m_integreteRersDecoder) {
        isInitialed = 0;
        SEC6_ERROR("RersDecoder in Sec6DecAdapter is null");
        return 1;
    }
    m_integreteRersDecoder.reset();
    isInitialed = 0;
    SEC6_INFO("delete one Sec6DecChannel ok");
    return 0;
}

/* ---- held packets ---- */

u32 JvqvSec6DecAdapt::ReturnBuf(u8 *buf, u32 len)
{
    if (m_retRtpBufCallBack == nullptr) {
        SEC6_ERROR_ALWAYS("m_retRtpBufCallBack is null");
        return 1;
    }
    // Gives a buffer back to its pool; whatever error code the callback has becomes 1.
    return m_retRtpBufCallBack(m_sec6DecMgnt.chanNo, buf, len) == 0 ? 0u : 1u;
}

void JvqvSec6DecAdapt::sendMoutedDataPkt(i32 pos)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    // The index moves even if the slot turns out to be empty. The loops that ask for sendIndex + 1
    // rely on this to get past gaps.
    m.sendIndex = pos < 0 ? 0 : pos % (i32)SEC6_DEC_DATA_SLOTS;
    TagJvqvSec6DecPkgItem &slot = m.dataSlot[m.sendIndex];
    if (slot.pucRtpMount == nullptr) {
        SEC6_DEBUG("rtpToSend is NULL");
        return;
    }
    if (slot.rtpLen < 12 || slot.rtpLen > SEC6_DEC_MAX_RTP) {
        SEC6_ERROR("invalid rtpLen:%u for index:%d", slot.rtpLen, m.sendIndex);
        return;
    }
    // A gap in the input is kept as a gap of the same size in the output, so real losses stay
    // visible downstream. With nextSendRealSeq 100, slot number 103 and preSendSeq 50, lost is 3
    // and the packet leaves as 54.
    u16 lost = (u16)(slot.usSeqNo - m.nextSendRealSeq);
    m.preSendSeq = (u16)(m.preSendSeq + lost + 1);
    // The number is rewritten in the mounted buffer itself; the copy behind pucRtpCopy keeps the
    // original one.
    slot.pucRtpMount[2] = (u8)(m.preSendSeq >> 8);
    slot.pucRtpMount[3] = (u8)m.preSendSeq;
    SEC6_DEBUG("realSn[%d] sendSn[%u] lost[%u] index[%d]", (int)slot.usSeqNo, m.preSendSeq, lost, m.sendIndex);
    JVQV_TestDotAdd(575);
    if (m_sendRtpPkgCallBack == nullptr) {
        SEC6_ERROR_ALWAYS("m_sendRtpPkgCallBack is null");
        return;
    }
    (void)m_sendRtpPkgCallBack(m.chanNo, slot.pucRtpMount, slot.rtpLen, 0);
    m.preSendRealSeq = slot.usSeqNo;
    // The buffer now belongs to the receiver of the callback, and a null mount keeps the free
    // functions from returning it as well. rtpLen stays, so the slot's copy still counts as the
    // last stored packet for Sec6JudgeIFrame.
    slot.pucRtpMount = nullptr;
    m.nextSendRealSeq = (u16)(slot.usSeqNo + 1);
    // Any release restarts the count, so it grows only over parameter sets that are being held
    // back.
    m.paramSetCnt = 0;
}

// Returns the held packets in [begin, end) without forwarding them. A slot whose return fails
// keeps its packet, and the result is then 1.
u32 JvqvSec6DecAdapt::Sec6FreeHanData(u32 begin, u32 end)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    u32 rc = 0;
    for (u32 i = begin; i < end && i < SEC6_DEC_DATA_SLOTS; ++i) {
        TagJvqvSec6DecPkgItem &s = m.dataSlot[i];
        if (s.pucRtpMount == nullptr || s.rtpLen == 0) {
            continue;
        }
        if (m_retRtpBufCallBack == nullptr) {
            SEC6_ERROR_ALWAYS("m_retRtpBufCallBack is null");
            rc = 1;
            break;
        }
        if (m_retRtpBufCallBack(m.chanNo, s.pucRtpMount, s.rtpLen) == 0) {
            s.pucRtpMount = nullptr;
            s.rtpLen = 0;
        } else {
            SEC6_ERROR("free han data fail idx[%d] chn[%u]", (int)i, m.chanNo);
            rc = 1;
        }
    }
    // The indexes are reset even when only part of the ring was freed, so a caller that keeps a
    // slot has to save and restore them.
    m.InThisGroup = 0;
    m.writeIdx = -1;
    m.sendIndex = -1;
    return rc;
}

u32 JvqvSec6DecAdapt::Sec6FreeHanCheck(i32 begin, u32 end)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    m.freeHanCheckNum = 0;
    for (u32 i = begin < 0 ? 0u : (u32)begin; i < end && i < SEC6_DEC_CHECK_SLOTS; ++i) {
        TagJvqvSec6DecPkgItem &s = m.checkSlot[i];
        if (s.pucRtpMount == nullptr || s.rtpLen == 0) {
            continue;
        }
        // Counts each held check packet, also one whose return then fails. Sec6RtpPackRecoverClear
        // uses the number to step the output past them.
        m.freeHanCheckNum++;
        if (m_retRtpBufCallBack == nullptr) {
            SEC6_ERROR_ALWAYS("m_retRtpBufCallBack is null");
            return 1;
        }
        if (m_retRtpBufCallBack(m.chanNo, s.pucRtpMount, s.rtpLen) == 0) {
            s.pucRtpMount = nullptr;
            s.rtpLen = 0;
        } else {
            SEC6_ERROR("free han chk[%d] fail chn[%u]", (int)i, m.chanNo);
        }
    }
    return 0;
}

u32 JvqvSec6DecAdapt::Sec6FreeOneHanData(u32 slot)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (slot >= SEC6_DEC_DATA_SLOTS) {
        return 1;
    }
    TagJvqvSec6DecPkgItem &s = m.dataSlot[slot];
    // An empty slot, or one whose packet has been forwarded, is a success with nothing to do.
    if (s.pucRtpMount == nullptr || s.rtpLen == 0) {
        return 0;
    }
    if (m_retRtpBufCallBack == nullptr) {
        SEC6_ERROR("retRtpBufCallBack is null");
        return 1;
    }
    if (m_retRtpBufCallBack(m.chanNo, s.pucRtpMount, s.rtpLen) != 0) {
        SEC6_ERROR("free han data fail idx[%d] chn[%u]", (int)slot, m.chanNo);
        return 1;
    }
    s.pucRtpMount = nullptr;
    s.rtpLen = 0;
    return 0;
}

u16 JvqvSec6DecAdapt::NextAfterHeldChecks() const
{
    /* When the output has reached the check packets of a held group, the
     * next data packet is the one after them: check packets are no loss. */
    const TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    for (const TagJvqvSec6DecPkgItem &c : m.checkSlot) {
        if (c.pucRtpMount == nullptr || c.rtpLen == 0 || c.sendCheckNum == 0 ||
            ((c.windowLastSN - c.windowFirstSN + 1) & 0xFFFFu) != c.sendDataNum + c.sendCheckNum) {
            continue;
        }
        const u16 firstCheck = (u16)(c.windowFirstSN + c.sendDataNum);
        // The range is widened by one because Sec6JudgeInsideGroup treats equal ends as empty,
        // which a single check packet would produce; the added number is excluded again below.
        // With first 100, 10 data and 4 check packets, an output standing at 110 to 113 moves to
        // 114.
        if (Sec6JudgeInsideGroup(firstCheck, (u16)(c.windowLastSN + 1), m.nextSendRealSeq) &&
            m.nextSendRealSeq != (u16)(c.windowLastSN + 1)) {
            return (u16)(c.windowLastSN + 1);
        }
    }
    return m.nextSendRealSeq;
}

// Wipes the whole record and restores what has to outlive a flush: numbering, control flags,
// window size and the I-frame marks. A new field that must survive needs saving here too. Mounted
// buffers are forgotten, not returned, so both callers empty the slots first.
void JvqvSec6DecAdapt::ClearMgntKeepingRun()
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    const TagJvqvSec6DecCtrl ctrl = m.decCtrl;
    const u32 chanNo = m.chanNo;
    const u16 upre = m.upreRecSeqNum, preSend = m.preSendSeq, preReal = m.preSendRealSeq,
              nextReal = m.nextSendRealSeq, ws = m.windowSize;
    const u32 base = m.baseTimeStamp, psc = m.paramSetCnt, seen = m.chkPktSeen, idr = m.lastIdrSeqNo;
    m = TagJvqvSec6DecMgnt{};
    m.decCtrl = ctrl;
    m.chanNo = chanNo;
    m.upreRecSeqNum = upre;
    m.preSendSeq = preSend;
    m.preSendRealSeq = preReal;
    m.nextSendRealSeq = nextReal;
    m.windowSize = ws;
    m.baseTimeStamp = base;
    m.paramSetCnt = psc;
    m.chkPktSeen = seen;
    m.lastIdrSeqNo = idr;
}

u32 JvqvSec6DecAdapt::Sec6RtpPackRecoverClear()
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    for (u32 n = 0; n < SEC6_DEC_DATA_SLOTS; ++n) {
        // One full turn, starting after the last released slot, forwards what is held in ring
        // order. The call moves sendIndex, so the next line clears the slot just visited.
        sendMoutedDataPkt((m.sendIndex + 1) % (i32)SEC6_DEC_DATA_SLOTS);
        m.dataSlot[m.sendIndex].rtpLen = 0;
    }
    // Has to stand between the two steps around it: it needs the output number after the last send
    // and the check slots before they are freed.
    const u16 pastChecks = NextAfterHeldChecks();
    (void)Sec6FreeHanCheck(0, SEC6_DEC_CHECK_SLOTS);
    // These three values are read now because ClearMgntKeepingRun does not preserve them.
    const u32 resetFlag = m.groupResetFlag;
    const u32 freed = m.freeHanCheckNum;
    const u32 recoverFail = m.recoverFail;
    ClearMgntKeepingRun();
    m.recoverFail = recoverFail;
    m.isPrePktCheck = 2;
    m.preDecGroupNo = -1;
    m.InThisGroup = 0;
    m.writeIdx = -1;
    m.sendIndex = -1;
    m.groupResetFlag = 0;
    m.paramSetCnt = 0;
    if (resetFlag != 0) {
        // After a group reset the output is advanced by the number of check packets held, not by
        // their window: 110 with three held becomes 113.
        m.nextSendRealSeq = (u16)(m.nextSendRealSeq + freed);
        SEC6_DEC_LOG(3, "Sec6RtpPackRecoverClear group reset freeHanCheckNum:%d, nextSendRealSeq:%u", (int)freed,
                     m.nextSendRealSeq);
    } else {
        m.nextSendRealSeq = pastChecks;
    }
    // Restarts the decoder with the window size that ClearMgntKeepingRun carried over.
    u32 rc = Sec6DecReset(m.windowSize);
    if (rc != 0) {
        SEC6_ERROR_ALWAYS("chanNum[%u] Sec6DecReset failed", m.chanNo);
    }
    SEC6_DEC_LOG(3,
                 "chanNo[%u] do Sec6RtpPackRecoverClear, m_sec6DecMgnt.decCtrl.isOpenFlag = %u preSendSeq:%u, "
                 "preRealSeq:%u, nextSendRealSeq:%u",
                 m.chanNo, m.decCtrl.isOpenFlag, m.preSendSeq, m.preSendRealSeq, m.nextSendRealSeq);
    return rc;
}

// Unlike a flush, a protocol change returns the held packets to the pool without forwarding them,
// and starts the numbering again with the values of Sec6DecChannelInit.
void JvqvSec6DecAdapt::Sec6DecProtoChangeProc(u32 protocol)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    (void)Sec6DecReset(m.windowSize);
    (void)Sec6FreeHanData(0, SEC6_DEC_DATA_SLOTS);
    (void)Sec6FreeHanCheck(0, SEC6_DEC_CHECK_SLOTS);
    ClearMgntKeepingRun();
    m_inSeqSeen = 0;
    // Must follow ClearMgntKeepingRun, which puts the old control flags back, the old protocol
    // among them.
    m.decCtrl.protocol = protocol;
    m.upreRecSeqNum = 0;
    m.preSendSeq = 0;
    m.preSendRealSeq = 0;
    m.nextSendRealSeq = 1;
    m.paramSetCnt = 0;
    m.InThisGroup = 0;
    m.writeIdx = -1;
    m.sendIndex = -1;
}

// Resets the decoder only; the packet slots and the numbering are left to the caller. Window sizes
// 0 to 4 pass the range test.
u32 JvqvSec6DecAdapt::Sec6DecReset(u32 windowSize)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    m.FailToReset = 0;
    m.cacheHeaderIdx = 0;
    m_decodedSinceReset = 0;
    if (!m_integreteRersDecoder) {
        SEC6_ERROR_ALWAYS("m_integreteRersDecoder is null");
        return 1;
    }
    if (windowSize >= kMaxWindow + 1) {
        SEC6_ERROR_ALWAYS("windowSize[%u] is over range[%u]", windowSize, kMaxWindow + 1);
        return 1;
    }
    // A failed reinit is logged without changing the result; 1 comes from a missing decoder or a
    // window size out of range.
    if (m_integreteRersDecoder->Jvq_v_sec7_decoder_reinit(windowSize) != 0) {
        SEC6_ERROR_ALWAYS("Jvq_v_sec7_decoder_reinit fail");
    }
    m_integreteRersDecoder->reinit_rers_pop_indexs();
    return 0;
}

/* ---- intake ---- */

u32 JvqvSec6DecAdapt::NalTypeOf(const u8 *rtp, u32 len) const
{
    // Protocols other than H.264 are read with the H.265 layout.
    if (m_sec6DecMgnt.decCtrl.protocol == JVQV_PROTO_H264) {
        return SEC6_GetH264NalType(rtp, len);
    }
    return SEC6_GetH265NalType(rtp, len);
}

bool JvqvSec6DecAdapt::IsSeiPacket(const TagJvqvSec6DecPkgItem *item) const
{
    const u32 p = m_sec6DecMgnt.decCtrl.protocol;
    return (p == JVQV_PROTO_H264 && item->naluType == kSeiH264) || (p == JVQV_PROTO_H265 && item->naluType == kSeiH265);
}

// Takes one packet through parsing, the sequence test, the I-frame clear, recovery of a finished
// group and storing. The order matters: recovery has to see the state left by the previous packet,
// which storing overwrites.
u32 JvqvSec6DecAdapt::Sec6RtpPackRecover(u8 *rtp, u32 len)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    JVQV_TestDotAdd(579);
    if (m.decCtrl.isOpenFlag == 0) {
        return sendDataPktWhenOpenFlagClose(rtp, len);
    }
    TagJvqvSec6DecPkgItem item{};
    if (Sec6GetRtpPackInfo(rtp, len, &item) != 0) {
        SEC6_ERROR("Sec6GetRtpPackInfo fail");
        JVQV_TestDotAdd(590);
        (void)Sec6RtpPackRecoverClear();
        return 1;
    }
    SEC6_DEBUG("sec6decin. seqNo:%u, seiPayload:%u", item.usSeqNo, item.seiPldTyp);
    switch (Sec6SeqStep(&item)) {
    case kSeqStale:
        SEC6_WARNING("chanNo[%u] seqNo[%u] behind [%u], given back", m.chanNo, item.usSeqNo, m_lastInSeq);
        (void)ReturnBuf(rtp, len);
        // The buffer has already gone back to the pool, so this counts as handled, not as an
        // error.
        return 0;
    case kSeqRestart:
        /* What is held leaves; the output numbering goes on from here. */
        SEC6_DEC_LOG(3, "chanNo[%u] sequence begins again at seqNo[%u]", m.chanNo, item.usSeqNo);
        (void)Sec6RtpPackRecoverClear();
        // Makes this packet the direct successor of the last one sent, so the jump in the input is
        // not counted as loss and the output number rises by one.
        m.upreRecSeqNum = (u16)(item.usSeqNo - 1);
        m.preSendRealSeq = (u16)(item.usSeqNo - 1);
        m.nextSendRealSeq = item.usSeqNo;
        break;
    default:
        break;
    }
    u32 isIFrame = 0;
    if (Sec6ProcIFrame(&item, &isIFrame) != 0) {
        SEC6_ERROR("Sec6ProcIFrame fail");
        JVQV_TestDotAdd(591);
        (void)Sec6RtpPackRecoverClear();
        return 1;
    }
    // For the start of an I-frame, Sec6ProcIFrame has already run the recovery, and the slots it
    // needs are cleared by now.
    if (isIFrame == 0) {
        u32 rc = Sec6RtpPackRecoverProc(&item);
        // A refused check packet ends here without a flush, so the packets held so far stay in
        // place.
        if (rc == SEC6_DEC_REFUSED) {
            return 1;
        }
        if (rc != 0) {
            JVQV_TestDotAdd(593);
            SEC6_ERROR("recover group fail");
            // Counted before the flush, which carries recoverFail over. The packet itself is still
            // stored afterwards, into the emptied ring.
            m.recoverFail++;
            (void)Sec6RtpPackRecoverClear();
        }
    }
    u32 rc = Sec6mounPktInfo(&item);
    // The buffer was returned while storing, so it is neither held nor an error.
    if (rc == SEC6_DEC_RETURNED) {
        return 0;
    }
    if (rc != 0) {
        SEC6_ERROR("Sec6mounPktInfo fail");
        JVQV_TestDotAdd(594);
        (void)Sec6RtpPackRecoverClear();
        return 1;
    }
    return 0;
}

/* A duplicate, or a packet behind the last one taken that is a check packet
 * or that the output has passed, is stale: it would move the receiver's
 * numbers back and wedge its windows. A data packet still ahead of the
 * output waits in its own slot as before. Far behind twice in sequence is a
 * sender that began again. */
u32 JvqvSec6DecAdapt::Sec6SeqStep(const TagJvqvSec6DecPkgItem *item)
{
    const TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    const u16 seq = item->usSeqNo;
    // Read as a circular distance: values from 0x8000 up mean that the packet lies behind the last
    // one taken.
    const u16 ahead = (u16)(seq - m_lastInSeq);
    u32 step = kSeqTake;
    if (m_inSeqSeen != 0 && (ahead == 0 || ahead >= 0x8000u)) {
        const u16 behind = (u16)(m_lastInSeq - seq);
        const bool far = behind > kMaxMisorder;
        const bool passed = GetSec6DifSN(seq, m.preSendRealSeq) <= 0;
        // The first far packet only sets the expectation. After 5000, number 10 is given back and
        // 11 is noted; if 11 comes next, the sender is taken to have begun again.
        if (far && m_staleRun != 0 && seq == m_staleNext) {
            step = kSeqRestart;
        } else if (far || ahead == 0 || passed || IsSeiPacket(item)) {
            // A stale packet that is not far behind ends a run, so a duplicate between two far
            // packets prevents the restart.
            m_staleRun = far ? 1u : 0u;
            m_staleNext = (u16)(seq + 1);
            return kSeqStale;
        } else {
            m_staleRun = 0;
            // m_lastInSeq stays as it is, otherwise a late packet would pull the reference back
            // and make newer ones look like a jump.
            return kSeqTake; /* late data, not yet passed: its slot waits */
        }
    }
    m_staleRun = 0;
    m_inSeqSeen = 1;
    m_lastInSeq = seq;
    return step;
}

u32 JvqvSec6DecAdapt::Sec6GetRtpPackInfo(u8 *rtp, u32 len, TagJvqvSec6DecPkgItem *item)
{
    if (item == nullptr || rtp == nullptr) {
        SEC6_ERROR_ALWAYS(item == nullptr ? "pkgItem is null" : "rtpData is null");
        return 1;
    }
    if (len < SEC6_DEC_MIN_RTP || len > SEC6_DEC_MAX_RTP) {
        JVQV_TestDotAdd(573);
        SEC6_ERROR("VidEcDecProcess: Chn %d input rtp dataLen %d error.\n", (int)m_sec6DecMgnt.chanNo, (int)len);
        return 1;
    }
    // The item refers to the caller's buffer without copying it; the copy is made in
    // mountDataPktInfo.
    item->pucRtpMount = rtp;
    item->rtpLen = len;
    item->usSeqNo = ReadBe16(rtp + 2);
    item->timeStamp = BufferToUWord32(rtp + 4);
    const u32 p = m_sec6DecMgnt.decCtrl.protocol;
    if (p == JVQV_PROTO_H264) {
        item->naluType = (u8)SEC6_GetH264NalType(rtp, len);
        // The payload type is read for SEI packets alone, because they may carry check data; for
        // others the field keeps the value the caller gave it.
        if (item->naluType == kSeiH264) {
            item->seiPldTyp = (u8)SEC6_GetH264SeiPt(rtp, len);
        }
    } else if (p == JVQV_PROTO_H265) {
        item->naluType = (u8)SEC6_GetH265NalType(rtp, len);
        if (item->naluType == kSeiH265) {
            item->seiPldTyp = (u8)SEC6_GetH265SeiPt(rtp, len);
        }
    }
    return 0;
}

// Reports the first parameter set of an I-frame, so that a run of them triggers one clear. In
// H.264 the sequence SPS, PPS, IDR answers 1, 0, 0, and a PPS answers 1 if no SPS was stored just
// before it. With nothing stored there is nothing to clear, and the result is 0.
u32 JvqvSec6DecAdapt::Sec6JudgeIFrame(u32 naluType)
{
    const TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (m.writeIdx < 0 || m.writeIdx >= (i32)SEC6_DEC_DATA_SLOTS) {
        return 0;
    }
    const TagJvqvSec6DecPkgItem &last = m.dataSlot[m.writeIdx];
    // The type comes from the copy because the mounted buffer may already have been forwarded and
    // its pointer cleared.
    u32 lastType = last.rtpLen == 0 ? NalTypeOf(nullptr, 0) : NalTypeOf(last.pucRtpCopy, last.rtpLen);
    if (m.decCtrl.protocol == JVQV_PROTO_H264) {
        return naluType == kH264Sps || (naluType == kH264Pps && lastType != kH264Sps) ? 1u : 0u;
    }
    if (naluType == kH265Vps) {
        return 1;
    }
    if (naluType == kH265Sps) {
        return lastType != kH265Vps ? 1u : 0u;
    }
    if (naluType == kH265Pps) {
        return lastType != kH265Vps && lastType != kH265Sps ? 1u : 0u;
    }
    return 0;
}

u32 JvqvSec6DecAdapt::Sec6IsPacsiIFrame(const TagJvqvSec6DecPkgItem *item)
{
    const TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (m.decCtrl.protocol != JVQV_PROTO_H264) {
        SEC6_INFO("m_sec6DecMgnt.decCtrl.protocol != JVQV_PROTO_H264:%u", m.decCtrl.protocol);
        return 0;
    }
    u32 lastType = 0;
    const TagJvqvSec6DecPkgItem *last = nullptr;
    if (m.writeIdx >= 0 && m.writeIdx < (i32)SEC6_DEC_DATA_SLOTS && m.dataSlot[m.writeIdx].rtpLen != 0) {
        last = &m.dataSlot[m.writeIdx];
        lastType = SEC6_GetH264NalType(last->pucRtpCopy, last->rtpLen);
    }
    if (last != nullptr && lastType == kH264Pacsi) {
        // The unsigned 16-bit difference also holds across the wrap: 1 after 65535 gives 2. A
        // limit of 2 allows one missing packet between the PACSI packet and this one.
        u16 dif = (u16)(item->usSeqNo - last->usSeqNo);
        if (dif <= 2 && item->timeStamp == last->timeStamp) {
            SEC6_INFO("usSeqNo:%u, lastNaluType:%u, dif:%u", item->usSeqNo, lastType, dif);
            return 1;
        }
    }
    SEC6_INFO("lastNaluType:%u", lastType);
    return 0;
}

// Returns data and check packets unsent and restarts the decoder, so the I-frame begins with an
// empty ring. The output numbers stay, and the skipped packets show up as loss at the next send.
u32 JvqvSec6DecAdapt::Sec6IFrameClear()
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    (void)Sec6FreeHanData(0, SEC6_DEC_DATA_SLOTS);
    (void)Sec6FreeHanCheck(0, SEC6_DEC_CHECK_SLOTS);
    m.isPrePktCheck = 2;
    m.preDecGroupNo = -1;
    m.InThisGroup = 0;
    m.writeIdx = -1;
    m.sendIndex = -1;
    if (Sec6DecReset(m.windowSize) != 0) {
        SEC6_ERROR_ALWAYS("chanNum[%u] Sec6DecReset failed", m.chanNo);
        return 1;
    }
    return 0;
}

u32 JvqvSec6DecAdapt::Sec6PacsiIFrameClear()
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    // The caller has just found a PACSI packet in this slot through Sec6IsPacsiIFrame, so the
    // index is valid. That packet has the new I-frame's timestamp and must survive the clear.
    const i32 keep = m.writeIdx;
    const i32 sendIndex = m.sendIndex;
    (void)Sec6FreeHanData(0, (u32)keep);
    (void)Sec6FreeHanData((u32)keep + 1, SEC6_DEC_DATA_SLOTS);
    (void)Sec6FreeHanCheck(0, SEC6_DEC_CHECK_SLOTS);
    // Sec6FreeHanData has set both indexes to -1; without restoring them the kept packet would be
    // lost to the ring.
    m.writeIdx = keep;
    m.sendIndex = sendIndex;
    m.isPrePktCheck = 2;
    m.preDecGroupNo = -1;
    m.InThisGroup = 0;
    if (Sec6DecReset(m.windowSize) != 0) {
        SEC6_ERROR("chanNum[%u] Sec6DecReset failed", m.chanNo);
        (void)Sec6FreeOneHanData((u32)keep);
        return 1;
    }
    return 0;
}

u32 JvqvSec6DecAdapt::Sec6ProcIFrame(TagJvqvSec6DecPkgItem *item, u32 *isIFrame)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (isIFrame == nullptr) {
        SEC6_ERROR_ALWAYS("outIsIFrameType is null");
        return 1;
    }
    *isIFrame = Sec6JudgeIFrame(item->naluType);
    if (*isIFrame == 0) {
        return 0;
    }
    // Remembered for AdaptNoSei, which may release this packet early when no check packets arrive.
    m.lastIdrSeqNo = item->usSeqNo;
    (void)Sec6RtpPackRecoverProc(item);
    // The length leaves out CSRCs and is not verified against the packet for the extension's body,
    // hence the test against both the cache entry and rtpLen. An unreadable header gives 0 and
    // caches nothing.
    u32 headLen = SEC6_GetRtpHeadLen(item->pucRtpMount, item->rtpLen);
    if (headLen > SEC6_DEC_HEADER_BYTES || headLen > item->rtpLen) {
        SEC6_ERROR("memcpy_sp rtp header fail! rtpHeadLen[%d]", (int)headLen);
        return 1;
    }
    std::memcpy(m.cacheHeader[SEC6_DEC_IFRAME_HEADER], item->pucRtpMount, headLen);
    m.cacheHeaderLen[SEC6_DEC_IFRAME_HEADER] = headLen;
    SEC6_WARNING("do Reset isIFrameType[%u] windowSize[%d], lastIdrSeqNo[%d]", *isIFrame, (int)m.windowSize,
                 (int)m.lastIdrSeqNo);
    SEC6_DEC_LOG(3,
                 "chanNo[%u] do Reset isIFrameType seqNo[%d] timeStamp[%u] preSendSeq:%u, preRealSeq:%u, "
                 "nextSendRealSeq:%u",
                 m.chanNo, (int)item->usSeqNo, item->timeStamp, m.preSendSeq, m.preSendRealSeq, m.nextSendRealSeq);
    // Decided after the recovery, on the packet stored last at that point.
    u32 rc = Sec6IsPacsiIFrame(item) != 0 ? Sec6PacsiIFrameClear() : Sec6IFrameClear();
    if (rc != 0) {
        SEC6_ERROR_ALWAYS("Sec6IFrameClear fail");
        return 1;
    }
    return 0;
}

u32 JvqvSec6DecAdapt::Sec6RtpPackRecoverProc(TagJvqvSec6DecPkgItem *item)
{
    if (IsSeiPacket(item)) {
        // Both check payload types are accepted whichever protocol is set; another SEI is an
        // error, and the caller answers it with a flush.
        if (item->seiPldTyp != SEC6_H264_CHECK_SEI_PT && item->seiPldTyp != SEC6_H265_CHECK_SEI_PT) {
            SEC6_ERROR("Sec6RtpPackRecover: chn %d recv a undefined SEI pkt, SeiPldTyp[%d].\n",
                       (int)m_sec6DecMgnt.chanNo, (int)item->seiPldTyp);
            return 1;
        }
        u32 rc = Sec6RtpDealVerifyPkg(item);
        // A refusal passes up unchanged, so that Sec6RtpPackRecover can tell it from a failure.
        if (rc != 0 && rc != SEC6_DEC_REFUSED) {
            SEC6_ERROR_ALWAYS("deal chk pkt fail seq[%d]", (int)item->usSeqNo);
        }
        return rc;
    }
    if (Sec6RtpDealDataPkg(item) != 0) {
        SEC6_ERROR_ALWAYS("deal data pkt fail seq[%d]", (int)item->usSeqNo);
        return 1;
    }
    return 0;
}

u32 JvqvSec6DecAdapt::Sec6RtpDealDataPkg(TagJvqvSec6DecPkgItem *)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    // A data packet right after a check packet means that the check packet's group is complete. It
    // is recovered now, from the record of its last check packet, before the new packet is stored.
    if (m.isPrePktCheck != 1) {
        return 0;
    }
    if (Sec6RecoverDoAdapt(1, &m.checkSlot[m.lastChkPosition]) != 0) {
        SEC6_ERROR("chk 2 data group change proc fail, new data seq[%d]", (int)m.upreRecSeqNum);
        return 1;
    }
    return 0;
}

u32 JvqvSec6DecAdapt::getRtpRsExt(TagJvqvSec6DecPkgItem *item)
{
    if (item->pucRtpMount == nullptr) {
        SEC6_ERROR_ALWAYS("pkgItem->pucRtpMount is null");
        return 1;
    }
    if (item->rtpLen < kRsTail) {
        SEC6_ERROR_ALWAYS("getRtpRsExt fail");
        return 1;
    }
    // Unescaping works in place, so it runs on a copy and leaves the packet intact.
    u8 tail[kRsTail];
    std::memcpy(tail, item->pucRtpMount + item->rtpLen - kRsTail, kRsTail);
    u32 r = Sec6UnescapeInPlace(tail, kRsTail);
    if (r > kRsExtBytes) {
        SEC6_ERROR_ALWAYS("index [%d] is outof boundry [%d]", (int)(kRsExtBytes - r), (int)kRsExtBytes);
        return 1;
    }
    // Each removed escape byte shifts the end of the tail left by one, and the extension has a
    // fixed distance of 12 bytes from that end. It starts at 8 with nothing removed and at 7 with
    // one removed; more than 8 would put it before the tail.
    const u8 *ext = tail + kRsExtBytes - r;
    // Little-endian, with the group number in the low 12 bits and the window size in the top 4:
    // bytes 34 21 (hex) give 0x2134, that is group 0x134 and window 2.
    const u32 v = (u32)ext[0] | ((u32)ext[1] << 8);
    item->groupNo = v & 0x0FFFu;
    item->windowSize = (u8)(v >> 12);
    item->sendCheckNum = ext[2];
    item->groupCheckSeq = ext[3];
    item->preGroupDataNum = ext[4];
    item->preGroupCheckNum = ext[5];
    return 0;
}

u32 JvqvSec6DecAdapt::Sec6RtpVerifyPkgAnalysis(TagJvqvSec6DecPkgItem *item)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (getRtpRsExt(item) != 0) {
        SEC6_ERROR_ALWAYS("getRtpRsExt fail");
        return 1;
    }
    if (item->windowSize > kMaxWindow) {
        SEC6_ERROR("invalid rtp sec6 window size:%u", item->windowSize);
        return 1;
    }
    item->sendDataNum = item->pucRtpMount[item->rtpLen - 2];
    const u32 s = item->usSeqNo;
    // A group is its data packets followed by its check packets, numbered without a break. Check
    // packet 2 with sequence number 112, 10 data and 4 check packets puts the group at 100 to 113.
    item->windowFirstSN = (s - item->groupCheckSeq - item->sendDataNum) & 0xFFFFu;
    item->windowLastSN = (s - item->groupCheckSeq + item->sendCheckNum - 1) & 0xFFFFu;
    // Later decoder resets use the window size announced here.
    m.windowSize = item->windowSize;
    i32 pos = 0;
    u32 behind = 0;
    // The position is not used. The call is made for its side effect: it empties the data slots
    // between the last stored packet and this number, which still belong to the ring's previous
    // turn.
    if (Sec6FindWritePositionAndSetGap(item, &pos, &behind) != 0) {
        SEC6_ERROR_ALWAYS("Sec6FindWritePositionAndSetGap fail");
        return 1;
    }
    return 0;
}

u32 JvqvSec6DecAdapt::Sec6RtpDealVerifyPkg(TagJvqvSec6DecPkgItem *item)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (Sec6RtpVerifyPkgAnalysis(item) != 0) {
        SEC6_ERROR_ALWAYS("Sec6RtpVerifyPkgAnalysis fail");
        return 1;
    }
    /* Only check slots 0..24 exist: a later check packet is not kept. */
    if (item->groupCheckSeq >= SEC6_DEC_CHECK_SLOTS) {
        SEC6_ERROR("groupCheckSeq[%u] is over range[%u]", item->groupCheckSeq, SEC6_DEC_CHECK_SLOTS);
        return SEC6_DEC_REFUSED;
    }
    const u32 pd = item->preGroupDataNum;
    const u32 pc = item->preGroupCheckNum;
    SEC6_DEBUG("m_sec6DecMgnt.isPrePktCheck[%d] m_sec6DecMgnt groupNo[%d] pkgItem groupNo[%d]", (int)m.isPrePktCheck,
               (int)m.checkSlot[m.lastChkPosition].groupNo, (int)item->groupNo);
    if (m.isPrePktCheck == 1) {
        // A new group number closes the previous group, which is recovered from its own last check
        // record. Further check packets of the same group are just stored.
        if (m.checkSlot[m.lastChkPosition].groupNo != item->groupNo &&
            Sec6RecoverDoAdapt(1, &m.checkSlot[m.lastChkPosition]) != 0) {
            SEC6_ERROR_ALWAYS("Sec6RecoverDoAdapt is fail");
            return 1;
        }
    } else if (m.isPrePktCheck == 0) {
        // The last data packet belongs to this same group, so no earlier group is waiting.
        if (Sec6JudgeInsideGroup((u16)item->windowFirstSN, (u16)item->windowLastSN, m.upreRecSeqNum)) {
            return 0;
        }
        // The last data packet is from the group before, and no check packet came after it. That
        // group is recovered with the counts this packet carries for its predecessor; anything
        // further back fails below.
        if (Sec6JudgeNeighborGroup((u16)item->windowFirstSN, (u16)(pd + pc), m.upreRecSeqNum)) {
            if (Sec6RecoverDoAdapt(0, item) != 0) {
                SEC6_ERROR_ALWAYS("Sec6RecoverDoAdapt is null");
                return 1;
            }
            return 0;
        }
        SEC6_ERROR("group diff is over 2 preSn[%u] this SN[%u].\n", m.upreRecSeqNum, item->usSeqNo);
        return 1;
    }
    return 0;
}

u32 JvqvSec6DecAdapt::Sec6RecoverDoAdapt(u32 kind, const TagJvqvSec6DecPkgItem *record)
{
    u32 rc;
    if (kind == 1) {
        rc = Sec6GroupChangeRecover(record);
    } else {
        TagJvqvSec6DecPkgItem prev{};
        const u32 span = record->preGroupDataNum + record->preGroupCheckNum;
        // Group numbers have 12 bits, so the one before 0 is 4095.
        prev.groupNo = (record->groupNo + 4095u) % 4096u;
        // The new packet says nothing about these three values, so they are filled with
        // 0xFFFFFFFF.
        prev.groupCheckSeq = 0xFFFFFFFFu;
        prev.preGroupDataNum = 0xFFFFFFFFu;
        prev.preGroupCheckNum = 0xFFFFFFFFu;
        prev.windowSize = record->windowSize;
        // The previous group ends right before this one: with first 100 and 10 + 4 packets before
        // it, it covers 86 to 99.
        prev.windowFirstSN = (record->windowFirstSN - span) & 0xFFFFu;
        prev.windowLastSN = (record->windowFirstSN - 1) & 0xFFFFu;
        prev.sendDataNum = record->preGroupDataNum;
        prev.sendCheckNum = record->preGroupCheckNum;
        rc = Sec6GroupChangeRecover(&prev);
    }
    if (rc != 0) {
        SEC6_ERROR_ALWAYS("Sec6GroupChangeRecover fail");
    }
    return rc;
}

u32 JvqvSec6DecAdapt::Sec6FindWritePositionAndSetGap(const TagJvqvSec6DecPkgItem *item, i32 *pos, u32 *behind)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    *behind = 0;
    if (m.writeIdx < 0) {
        // With an empty ring the position follows from the distance to the last received number:
        // the direct successor takes slot 0, and three missing packets leave slots 0 to 2 empty.
        u32 step = (u16)(item->usSeqNo - m.upreRecSeqNum);
        *pos = (i32)(((step - 1) & 0xFFu) % SEC6_DEC_DATA_SLOTS);
        return 0;
    }
    const i32 w = m.writeIdx % (i32)SEC6_DEC_DATA_SLOTS;
    const u16 ref = m.dataSlot[w].usSeqNo;
    const i32 dif = GetSec6DifSN(item->usSeqNo, ref);
    if (dif < 0) {
        /* Behind the last stored one: its own slot, and nothing released
         * (the slots between hold packets still to be forwarded). */
        *behind = 1;
        *pos = (i32)(((i64)w + dif % (i32)SEC6_DEC_DATA_SLOTS + SEC6_DEC_DATA_SLOTS) % SEC6_DEC_DATA_SLOTS);
        return 0;
    }
    *pos = (i32)((((u32)w + (u16)(item->usSeqNo - ref)) & 0xFFu) % SEC6_DEC_DATA_SLOTS);
    u32 rc = 0;
    // Walks from the slot after the last stored one up to and including the target. What is still
    // mounted there comes from the ring's previous turn and would otherwise pass for a packet of
    // this one.
    for (i32 i = w; i != *pos;) {
        i = (i + 1) % (i32)SEC6_DEC_DATA_SLOTS;
        TagJvqvSec6DecPkgItem &s = m.dataSlot[i];
        u8 *held = s.pucRtpMount;
        const u32 heldLen = s.rtpLen;
        // The slot is emptied before the buffer is returned, so a failed return is reported but
        // not tried a second time.
        s.pucRtpMount = nullptr;
        s.rtpLen = 0;
        if (held != nullptr) {
            JVQV_TestDotAdd(572);
            if (m_retRtpBufCallBack == nullptr) {
                SEC6_ERROR_ALWAYS("m_retRtpBufCallBack is null");
                rc = 1;
            } else if (m_retRtpBufCallBack(m.chanNo, held, heldLen) != 0) {
                SEC6_ERROR_ALWAYS("free han data fail inx[%u]", (u32)i);
                rc = 1;
            }
        }
    }
    return rc;
}

u32 JvqvSec6DecAdapt::Sec6mounPktInfo(TagJvqvSec6DecPkgItem *item)
{
    if (IsSeiPacket(item)) {
        if (item->seiPldTyp != SEC6_H264_CHECK_SEI_PT && item->seiPldTyp != SEC6_H265_CHECK_SEI_PT) {
            JVQV_TestDotAdd(581);
            SEC6_ERROR("Sec6RtpPackRecover: chn %d recv a undefined SEI pkt, SeiPldTyp[%d].\n",
                       (int)m_sec6DecMgnt.chanNo, (int)item->seiPldTyp);
            return 1;
        }
        JVQV_TestDotAdd(580);
        u32 rc = mountChkPktInfo(item);
        if (rc != 0) {
            SEC6_ERROR_ALWAYS("mountChkPktInfo fail[%d]", (int)item->usSeqNo);
        }
        return rc;
    }
    JVQV_TestDotAdd(582);
    u32 rc = mountDataPktInfo(item);
    // A packet that was given back is a normal outcome and is not logged as an error.
    if (rc != 0 && rc != SEC6_DEC_RETURNED) {
        SEC6_ERROR_ALWAYS("mountDataPktInfo fail[%d]", (int)item->usSeqNo);
    }
    return rc;
}

u32 JvqvSec6DecAdapt::mountChkPktInfo(TagJvqvSec6DecPkgItem *item)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (item->groupCheckSeq >= SEC6_DEC_CHECK_SLOTS) {
        return 1;
    }
    TagJvqvSec6DecPkgItem &slot = m.checkSlot[item->groupCheckSeq];
    // A packet displaced from the slot goes back to the pool, unless it is the same buffer that is
    // now being stored.
    if (slot.pucRtpMount != nullptr && slot.rtpLen != 0 && slot.pucRtpMount != item->pucRtpMount) {
        (void)ReturnBuf(slot.pucRtpMount, slot.rtpLen);
    }
    m.lastChkPosition = (i32)item->groupCheckSeq;
    SEC6_DEBUG("position[%d] rtpLen[%u] rtpLen0[%u]", m.lastChkPosition, item->rtpLen, m.checkSlot[0].rtpLen);
    slot = *item;
    m.isPrePktCheck = 1;
    // The check packet counts as received, so the data packet after it is seen as a direct
    // successor although check packets are not forwarded from here.
    m.upreRecSeqNum = item->usSeqNo;
    m.chkPktSeen = 1;
    return 0;
}

// For H.264, sends an IDR packet at once when at least four parameter sets came before it with no
// other type and no release in between: SPS, PPS, SPS, PPS, IDR. Such a stream holds too few
// packets to push the IDR out by filling the ring.
void JvqvSec6DecAdapt::OneFramePerSecondAndItsIFrame(const TagJvqvSec6DecPkgItem *item, i32 pos)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (m.decCtrl.protocol != JVQV_PROTO_H264) {
        return;
    }
    SEC6_DEBUG("naltype:%d, cnt:%d. last:%u, pre:%u, seqNo:%u, presendreal:%u, nextsendreal:%u", (int)item->naluType,
               (int)m.paramSetCnt, m.lastSn, m.upreRecSeqNum, item->usSeqNo, m.preSendRealSeq, m.nextSendRealSeq);
    if (item->naluType == kH264Sps || item->naluType == kH264Pps) {
        m.paramSetCnt++;
    } else if (item->naluType != kH264Idr) {
        m.paramSetCnt = 0;
    } else if (m.paramSetCnt >= kParamSetsBeforeIdr) {
        SEC6_DEBUG("three consecutive idr received. force to send. postion:%u", (u32)pos);
        sendMoutedDataPkt(pos);
    }
}

void JvqvSec6DecAdapt::AdaptNoSei(const TagJvqvSec6DecPkgItem *item, i32 pos)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    // While no check packet has been seen, a single missing number before the start of an I-frame
    // is not waited for: with 20 sent last, such a packet numbered 22 leaves immediately.
    if (m.chkPktSeen == 0 && item->usSeqNo == m.lastIdrSeqNo && item->usSeqNo == (u16)(m.preSendRealSeq + 2)) {
        SEC6_DEBUG("sendMoutedDataPkt testImg position[%d] send[%d] curSeqNo[%u] preSendSeq[%u] preRealSeq[%u] "
                   "nextRealSeq[%u] lastIdrSeqNo[%d]",
                   pos, m.sendIndex, item->usSeqNo, m.preSendSeq, m.preSendRealSeq, m.nextSendRealSeq,
                   (int)m.lastIdrSeqNo);
        sendMoutedDataPkt(pos);
    }
}

u32 JvqvSec6DecAdapt::mountDataPktInfo(TagJvqvSec6DecPkgItem *item)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    i32 pos = 0;
    u32 behind = 0;
    if (Sec6FindWritePositionAndSetGap(item, &pos, &behind) != 0) {
        pos = 0;
    }
    if (behind != 0) {
        /* A packet the output has already passed goes back to the pool;
         * one still ahead of it waits in its own slot. */
        const i32 passed = GetSec6DifSN(item->usSeqNo, m.preSendRealSeq);
        const i32 back = GetSec6DifSN(m.dataSlot[m.writeIdx].usSeqNo, item->usSeqNo);
        // A distance of a full ring or more would land in a slot that belongs to a newer packet,
        // so such a packet is returned as well.
        if (passed <= 0 || back >= (i32)SEC6_DEC_DATA_SLOTS) {
            (void)ReturnBuf(item->pucRtpMount, item->rtpLen);
            return SEC6_DEC_RETURNED;
        }
    }
    u8 *copy = m_cirBuf[pos];
    if (copy == nullptr || item->rtpLen > SEC6_DEC_COPY_BLOCK) {
        SEC6_ERROR("memcpy m_cirBuf fail.\n");
        return 1;
    }
    // Clearing the whole block removes the rest of a longer packet that used the slot before.
    std::memset(copy, 0, SEC6_DEC_COPY_BLOCK);
    // The copy must come before any send, because sending rewrites the sequence number in the
    // mounted buffer.
    std::memcpy(copy, item->pucRtpMount, item->rtpLen);
    item->pucRtpCopy = copy;
    TagJvqvSec6DecPkgItem &slot = m.dataSlot[pos];
    if (slot.pucRtpMount != nullptr && slot.rtpLen != 0 && slot.pucRtpMount != item->pucRtpMount) {
        (void)ReturnBuf(slot.pucRtpMount, slot.rtpLen);
    }
    slot = *item;
    // Both special cases may send the slot, so it has to be filled first. If one does,
    // preSendRealSeq equals seq and the ordinary test below does not send it again.
    OneFramePerSecondAndItsIFrame(item, pos);
    AdaptNoSei(item, pos);
    const u16 seq = item->usSeqNo;
    // The second condition covers check packets between two data packets. If 109 was sent last,
    // 110 to 113 were check packets and nextSendRealSeq stands at 114, then 114 goes out although
    // it does not follow 109.
    if (seq == (u16)(m.preSendRealSeq + 1) ||
        (m.isPrePktCheck != 0 && seq == m.nextSendRealSeq && seq == (u16)(m.upreRecSeqNum + 1))) {
        SEC6_DEBUG("sendMoutedDataPkt position[%d] send[%d] curSeqNo[%u] preSendSeq[%u] preRealSeq[%u] "
                   "nextRealSeq[%u]",
                   pos, m.sendIndex, seq, m.preSendSeq, m.preSendRealSeq, m.nextSendRealSeq);
        sendMoutedDataPkt(pos);
    }
    // Number of slots from the last released one to the new packet. A sendIndex of -1 works in
    // unsigned arithmetic and gives pos + 1.
    u32 dist = ((u32)pos + SEC6_DEC_DATA_SLOTS - (u32)m.sendIndex) % SEC6_DEC_DATA_SLOTS;
    while (dist > kForcedRelease) {
        const i32 next = (m.sendIndex + 1) % (i32)SEC6_DEC_DATA_SLOTS;
        SEC6_DEBUG("Mount more than 50 dataPkt sendMoutedDataPkt position[%d] send[%d] curSeqNo[%u] "
                   "preSendRealSeq[%u]",
                   pos, m.sendIndex, seq, m.preSendRealSeq);
        sendMoutedDataPkt(next);
        if (next == pos) {
            break;
        }
        // The distance is renewed only when the next slot is empty. A release, once begun,
        // therefore runs through the adjoining held packets to the next gap or to pos, even after
        // the distance has dropped to the limit.
        if (m.dataSlot[(m.sendIndex + 1) % (i32)SEC6_DEC_DATA_SLOTS].pucRtpMount == nullptr) {
            dist = ((u32)pos + SEC6_DEC_DATA_SLOTS - (u32)m.sendIndex) % SEC6_DEC_DATA_SLOTS;
        }
    }
    // A late packet only fills its slot. Moving the write index back to it would make the next
    // packet clear slots that still hold newer ones.
    if (behind == 0) {
        m.writeIdx = pos;
        m.lastSn = m.upreRecSeqNum = seq;
        m.isPrePktCheck = 0;
    }
    return 0;
}

u32 JvqvSec6DecAdapt::sendDataPktWhenOpenFlagClose(u8 *rtp, u32 len)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (rtp == nullptr) {
        SEC6_ERROR_ALWAYS("rtpToSend is NULL");
        return 1;
    }
    if (m_sendRtpPkgCallBack == nullptr) {
        SEC6_ERROR_ALWAYS("m_sendRtpPkgCallBack is null");
        return 1;
    }
    /* The sequence number is read from the header: shorter input is not RTP. */
    if (len < 12) {
        SEC6_ERROR("VidEcDecProcess: Chn %d input rtp dataLen %d error.\n", (int)m.chanNo, (int)len);
        return 1;
    }
    const u16 seq = ReadBe16(rtp + 2);
    // Uses the same counters and the same rule as sendMoutedDataPkt, so the output numbering
    // continues unbroken when the flag changes. With nextSendRealSeq 100, input 102 and preSendSeq
    // 50, the packet leaves as 53.
    const u16 lost = (u16)(seq - m.nextSendRealSeq);
    m.preSendSeq = (u16)(m.preSendSeq + lost + 1);
    rtp[2] = (u8)(m.preSendSeq >> 8);
    rtp[3] = (u8)m.preSendSeq;
    SEC6_DEBUG("realSn[%d] sendSn[%u] lost[%u]", (int)seq, m.preSendSeq, lost);
    JVQV_TestDotAdd(599);
    (void)m_sendRtpPkgCallBack(m.chanNo, rtp, len, 0);
    m.preSendRealSeq = seq;
    m.nextSendRealSeq = (u16)(seq + 1);
    return 0;
}
