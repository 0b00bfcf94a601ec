/*
 * jvqv_stmproc_packetproc: the encoder stream intake. An encoded frame (the
 * 656-byte head and an Annex B stream) is cut into NAL units that go one by
 * one into the send channel's RTP payload handle; the receive side's
 * frame-start tests live here too. Every length the codec gives is checked
 * against the frame before a byte is read.
 */
#include <cstring>

#include "h263_pack.h"
#include "jvqv_stmproc_internal.h"
#include "jvqv_secctrl_enc.h"

namespace {

constexpr u32 kNoCode = JVQV_INVALID_U32;
// Lengths given by the codec include a four-byte start code; an entry of 4 or less names no unit.
constexpr u32 kGivenCodeLen = 4;
constexpr u32 kStartCodeBase = 0xFFFF0000u;
constexpr u32 kAuxStmType = 1;
constexpr u32 kSameStampStep = 500;
constexpr u32 kPacsiType = 30;

u32 g_lastAuxTimeStamp = 0;  // the send task only
constexpr u32 kRecodeSlots = 10;
constexpr u32 kRecodeWindowMs = 499;
constexpr u32 kDbgFlagRecode = 3;

// What PackFrame passes along for one frame. pacsiFound and nri carry what
// JVQVStmProcCheckH264Pacsi saw from one unit to the next, so they must start afresh with the next
// frame.
struct Intake {
    JVQV_STMPROC_SEND_CHN_S *chn;
    JVQV_STMPROC_ENC_RAW_STM_S *stm;
    bool h265;
    u32 pacsiFound;
    u8 nri;
};

// Adjusts the unit's header in place, then gives it to the payload handle, which PackFrame has
// checked for null beforehand. marker is 1 for the frame's last unit, and frags is 0 when dynamic
// RS is off.
u32 ProcessUnit(Intake &in, u8 *unit, u32 len, u32 marker, u32 frags)
{
    if (in.h265) {
        JVQV_StmProcSetH265FrameLayer(unit, in.stm->udwTemporalLayer);
    } else if (len > 0) {
        (void)JVQVStmProcCheckH264Pacsi(unit, &in.pacsiFound, &in.nri);
    }
    Rfc3984Handle *h = in.chn->pRfc3984Handle;
    return h->pIntfc->Process(h, unit, static_cast<i32>(len), in.stm->udwTimeStamp, marker, static_cast<i32>(frags));
}

/* Holds the send channels' FEC state lock (before g_stVidSecSem) for its scope. */
struct FecStateHold {
    // PackFrame holds this lock while JVQVStmProcIsUseSecDynamicRs takes it again, so the lock
    // must allow nested use by one task.
    FecStateHold() { JVQVSecChnStateLock(); }
    ~FecStateHold() { JVQVSecChnStateUnlock(); }
    FecStateHold(const FecStateHold &) = delete;
    FecStateHold &operator=(const FecStateHold &) = delete;
};

/* The frame's NAL units in order; the last goes with marker 1. */
u32 PackFrame(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen, bool h265)
{
    const char *name = h265 ? "H265" : "H264";
    if (chn == nullptr) {
        JVQV_ERR_TRACE("pstSendChn is NULL! \n");
        return JVQV_ERR;
    }
    if (stm == nullptr || msgLen < JVQV_STMPROC_ENC_HEAD_LEN) {
        JVQV_ERR_TRACE("enc stm buf is NULL! \n");
        return JVQV_ERR;
    }
    // Two such frames in a row with one timestamp are told apart by a step: after 9000 a second
    // 9000 becomes 9500, and 9500 is remembered.
    if (chn->stEncConfig.udwStmType == kAuxStmType) {
        if (stm->udwTimeStamp == g_lastAuxTimeStamp) {
            stm->udwTimeStamp += kSameStampStep;
            JVQV_DEBUG_LOG(h265 ? "JVQVStmProcPackH265RawStm find same timestep" : "JVQVStmProcPackH264RawStm find same timestep");
        }
        g_lastAuxTimeStamp = stm->udwTimeStamp;
    }
    if (chn->pRfc3984Handle == nullptr || chn->pRfc3984Handle->pIntfc == nullptr) {
        JVQV_ERR_TRACE("pRfc3984Handle or pRfc3984Handle->pFxns NULL! \n");
        return JVQV_ERR;
    }
    const u32 size = msgLen - JVQV_STMPROC_ENC_HEAD_LEN;
    // A different size in the head is just logged; the size worked out from the message length
    // bounds the loop below.
    if (stm->udwStmDataSize != size) {
        JVQV_ERR_TRACE("udwEncNo %d, stm data length error! sdwLeftDataLen %d, udwStmDataSize %u. \n", stm->udwEncNo, size,
                       stm->udwStmDataSize);
    }
    if (size <= 4) {
        JVQV_ERR_TRACE("udwEncNo %d left data len error: %d. return.\n", stm->udwEncNo, size);
        return JVQV_OK;
    }
    if (stm->udwStmOutType == 1) {
        JVQV_ERR_TRACE("now don't support real time output! Chn %d, udwEncNo %d.\n", chn->stChnPublic.udwChnID,
                       stm->udwEncNo);
        return JVQV_ERR;
    }
    if (stm->udwStmOutType != 0) {
        JVQV_ERR_TRACE("udwStmOutType %d error! Chn %d, udwEncNo %d.\n", stm->udwStmOutType, chn->stChnPublic.udwChnID,
                       stm->udwEncNo);
        return JVQV_ERR;
    }
    // The given lengths must lie inside the frame (behind its leading start code).
    u64 given = kGivenCodeLen;
    // Entries of 4 or less are unused, as in JVQVStmProcFindNaluDataHeader, and the 64-bit sum
    // cannot wrap. Both sides of the test include kGivenCodeLen: for 1000 bytes, entries of 600
    // and 400 pass, while 600 and 401 are refused.
    for (u32 g : stm->audwNaluLen) {
        given += g > kGivenCodeLen ? g : 0u;
    }
    if (given > size + static_cast<u64>(kGivenCodeLen)) {
        JVQV_ERR_TRACE("udwEncNo %d given nalu lengths run past the frame of %u bytes, refused.\n", stm->udwEncNo, size);
        return JVQV_ERR;
    }
    chn->stRawStmInfo.CurDataSize = size;
    chn->stRawStmInfo.EncTotleSize =
        chn->stRawStmInfo.EncTotleSize + size > 0x7FFFFFFFu ? 0u : chn->stRawStmInfo.EncTotleSize + size;
    // Must be asked before the loop: JVQVStmProcFindNaluDataHeader sets the given lengths to 0 as
    // it uses them, and this test reads them.
    const u32 iFrame = JVQVStmProcJudgeIframe(stm);
    // The group state below is the control task's too (levels, closing, the second cycle).
    const FecStateHold state;
    JVQV_STMPROC_SEC_ENC_MNG_S &sec = chn->SecCtrlEncMng;
    if (iFrame != 0) {
        sec.MultiFrm = 0;
        sec.GroupFrmCnt = 0;
        JVQV_LOG(JVQV_LOG_INFO, "%s EncNo[%u] stm_proc OUT_PUT I_FRAME.", name, stm->udwEncNo);
    }
    u32 fragLen = 0;
    const bool dyn = JVQVStmProcIsUseSecDynamicRs(chn, size, &fragLen, iFrame) == 1;
    // Read after the call above, which sets GroupDataCnt to 0 when a new group begins.
    u32 groupCnt = sec.GroupDataCnt;
    stm->udwStartCodeCnt = kStartCodeBase;
    Intake in{chn, stm, h265, 0, 3};
    u8 *data = reinterpret_cast<u8 *>(stm) + JVQV_STMPROC_ENC_HEAD_LEN;
    u32 pos = 0;
    u32 code = 0;
    u32 result = JVQV_OK;
    bool first = true;
    // The first call skips the leading start code, later ones return the distance to the next
    // code. For a 4-byte code, 10 bytes, a 3-byte code and 20 bytes, without given lengths, pos
    // goes 0, 4, 17; then no code is found and the last 20 bytes are sent after the loop with
    // marker 1.
    while (pos < size) {
        JVQVStmProcStat(STMPROC_FIND_NALU_HEADER);
        const u32 len = JVQVStmProcFindNaluDataHeader(stm, data + pos, size - pos, first ? 0u : 1u, size - pos, &code);
        if (len == kNoCode) {
            break;
        }
        if (first || len == 0) {
            JVQVStmProcStat(STMPROC_FIRST_NALU_HEADER);  // a start code skipped
        } else {
            JVQVStmProcStat(STMPROC_SECOND_NALU_HEADER);
            const u32 frags = dyn ? JVQVStmProcGetSliceFuANum(len, fragLen) : 0u;
            groupCnt += frags;
            result = ProcessUnit(in, data + pos, len, 0, frags);
        }
        first = false;
        pos += len + code;
    }
    if (pos >= size) {
        return result;
    }
    const u32 rest = size - pos;
    JVQVStmProcStat(STMPROC_LAST_NALU_HEADER);
    u32 frags = 0;
    if (dyn) {
        // The last unit's fragment count is raised so that the group's count reaches a multiple of
        // FrmDataNum. The sum is kept for the next frame, which uses it to see whether the group
        // goes on.
        frags = JVQVStmProcGetLastSliceFuANum(JVQVStmProcGetSliceFuANum(rest, fragLen), sec.FrmDataNum, groupCnt);
        sec.GroupDataCnt = groupCnt + frags;
        sec.GroupFrmCnt++;
    }
    if (h265) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "EncNo:%d bDyn:%d Len:%d FrmDataNum:%d FuANum:%d SecDataNum[%d,%d] MultiFrm[%d,%d].\n",
                      stm->udwEncNo, dyn ? 1 : 0, rest, sec.FrmDataNum, frags, sec.DynRsDataNum, sec.GroupDataCnt,
                      sec.MultiFrm, sec.GroupFrmCnt);
    } else {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                      "EncNo:%d bDyn:%d Len:%d FrmDataNum:%d FuANum:%d SecDataNum[%d,%d] MultiFrm[%d,%d] Nri:%d.",
                      stm->udwEncNo, dyn ? 1 : 0, rest, sec.FrmDataNum, frags, sec.DynRsDataNum, sec.GroupDataCnt,
                      sec.MultiFrm, sec.GroupFrmCnt, in.nri);
    }
    result = ProcessUnit(in, data + pos, rest, 1, frags);
    // The frame goes back to its pool after packing: nothing of it may wait in the packet link.
    const u32 flushed = Rfc3984Clear(chn->pRfc3984Handle);
    return result | flushed;
}

u32 SameType(u32 got, u32 type)
{
    if (got != type) {
        return 0;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Find NalType[%u]!", type);
    return 1;
}

/* Exp-Golomb ue(v) of the 32 bits from p is 0. */
bool UeIsZero(const u8 *p)
{
    // The value 0 is coded as the single bit 1, so a first byte of 0x88 gives true and 0x40, which
    // begins a longer code, false.
    return (p[0] & 0x80u) != 0;
}

}  // namespace

extern "C" {

// Entry n has the single bit n counted from the left, so entry 0 is 0x80000000. Entry 32 is 0,
// where a shift by 32 would be undefined.
const u32 m_udwSPLeftBitTable[33] = {
    0x80000000u, 0x40000000u, 0x20000000u, 0x10000000u, 0x08000000u, 0x04000000u, 0x02000000u, 0x01000000u,
    0x00800000u, 0x00400000u, 0x00200000u, 0x00100000u, 0x00080000u, 0x00040000u, 0x00020000u, 0x00010000u,
    0x00008000u, 0x00004000u, 0x00002000u, 0x00001000u, 0x00000800u, 0x00000400u, 0x00000200u, 0x00000100u,
    0x00000080u, 0x00000040u, 0x00000020u, 0x00000010u, 0x00000008u, 0x00000004u, 0x00000002u, 0x00000001u,
    0u};
// Entry n has the low n bits set, as 0x1F for 5; entry 32 covers the whole word without a shift by
// 32.
const u32 m_udwSPRightMaskTable[33] = {
    0x00000000u, 0x00000001u, 0x00000003u, 0x00000007u, 0x0000000Fu, 0x0000001Fu, 0x0000003Fu, 0x0000007Fu,
    0x000000FFu, 0x000001FFu, 0x000003FFu, 0x000007FFu, 0x00000FFFu, 0x00001FFFu, 0x00003FFFu, 0x00007FFFu,
    0x0000FFFFu, 0x0001FFFFu, 0x0003FFFFu, 0x0007FFFFu, 0x000FFFFFu, 0x001FFFFFu, 0x003FFFFFu, 0x007FFFFFu,
    0x00FFFFFFu, 0x01FFFFFFu, 0x03FFFFFFu, 0x07FFFFFFu, 0x0FFFFFFFu, 0x1FFFFFFFu, 0x3FFFFFFFu, 0x7FFFFFFFu,
    0xFFFFFFFFu};

u32 JVQVStmProcIsH264SpecificNalType(u8 header, u32 type)
{
    return SameType(header & 0x1Fu, type);
}

// The H.265 type is the six bits below the top one, so 0x42 gives 33; in H.264 it is the low five
// bits, so 0x67 gives 7.
u32 JVQVStmProcIsH265SpecificNalType(u8 header, u32 type)
{
    return SameType((header >> 1) & 0x3Fu, type);
}

u32 JVQVStmProcCheckPreRTPNaluTypeIsSpsPps(u32 type)
{
    return type == 7 || type == 8 ? 1u : 0u;
}

u32 JVQVStmProcH265CheckPreRTPNaluTypeIsSpsPps(u32 type)
{
    return type >= 32 && type <= 34 ? 1u : 0u;
}

u32 JVQVStmProcFindNaluLength(const u8 *data, u32 len, u32 *codeLen)
{
    if (data == nullptr) {
        JVQV_ERR_TRACE("pucData is NULL! \n");
        return kNoCode;
    }
    if (codeLen == nullptr) {
        JVQV_ERR_TRACE("pudwStartCodeLen is NULL! \n");
        return kNoCode;
    }
    return JVQVStmProcFindStartCode(nullptr, data, len, codeLen);
}

u32 JVQVStmProcCheckH264Pacsi(u8 *unit, u32 *pacsiFound, u8 *nri)
{
    if (unit == nullptr) {
        JVQV_ERR_TRACE("pucStartData is Null!\n");
        return JVQV_ERR;
    }
    if (pacsiFound == nullptr) {
        JVQV_ERR_TRACE("pbFindPacsi is Null!\n");
        return JVQV_ERR;
    }
    if (nri == nullptr) {
        JVQV_ERR_TRACE("pucNriType is Null!\n");
        return JVQV_ERR;
    }
    // The PACSI's two priority bits are kept and copied into the units behind it in the same
    // frame. Units in front of it keep their own.
    if ((unit[0] & 0x1Fu) == kPacsiType) {
        *pacsiFound = 1;
        *nri = static_cast<u8>((unit[0] >> 5) & 3u);
    } else if (*pacsiFound != 0) {
        // Bits 5 and 6 are replaced: a header of 0x65 with a stored priority of 2 becomes 0x45.
        unit[0] = static_cast<u8>((unit[0] & 0x9Fu) | (*nri << 5));
    }
    return JVQV_OK;
}

// Counts its calls in a ring of ten slots of about half a second and returns the current slot's
// count. JVQVStmProcSendRawStm2Dec calls it when the debug flag is set.
u32 JVQVStmProcRecvRecodeFrmNum(JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        return 0;
    }
    JVQV_STMPROC_RECV_RUN_INFO_S &run = chn->stRunInfo;
    const u32 now = JVQVStmProcAdaptGetMsTime();
    if (run.bRecodeStarted == 0) {
        std::memset(run.audwRecodePktNum, 0, sizeof(run.audwRecodePktNum));
        run.bRecodeStarted = 1;
        run.udwRecodeSlotStart = now;
    }
    if (run.udwRecodeIdx > kRecodeSlots - 1) {
        JVQV_SP_TRACE(JVQV_TRACE_ERROR, "ch %u recode pkt num error, udwRecodeIdx %u.\n", chn->stChnPublic.udwChnID,
                      run.udwRecodeIdx);
        run.udwRecodeIdx = 0;
    }
    // The unsigned difference also holds when the millisecond counter wraps. A slot begun at 1000
    // takes calls up to 1499; a call at 1500 moves on and clears the next slot before counting in
    // it.
    if (now - run.udwRecodeSlotStart > kRecodeWindowMs) {
        run.udwRecodeIdx = (run.udwRecodeIdx + 1u) % kRecodeSlots;
        run.audwRecodePktNum[run.udwRecodeIdx] = 0;
        run.udwRecodeSlotStart = now;
    }
    return ++run.audwRecodePktNum[run.udwRecodeIdx];
}

u32 JVQVStmProcSendRawStm2Dec(JVQV_STMPROC_RECV_CHN_S *chn, u32 tsDiff)
{
    if (chn == nullptr) {
        JVQV_ERR_TRACE("pstRecvChn is NULL! \n");
        return JVQV_ERR;
    }
    const u32 *flags = JVQV_GetDbgFlage();
    if (flags == nullptr) {
        JVQV_ERR_TRACE("pDbgFlage is NULL! \n");
        return JVQV_ERR;
    }
    if (flags[kDbgFlagRecode] != 0) {
        (void)JVQVStmProcRecvRecodeFrmNum(chn);
    }
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    const u32 chnId = chn->stChnPublic.udwChnID;
    const u32 decNo = chn->stDecConfig.udwDecNo;
    u8 *frame = raw.pucRawStmBuf;
    // The frame goes to the decoder or back to its pool: the channel keeps no reference to it.
    raw.pucRawStmBuf = nullptr;
    if (frame == nullptr) {
        JVQV_ERR_TRACE("RecvChn %d decNo %d has no frame buffer!\n", chnId, decNo);
        return JVQV_ERR;
    }
    if (raw.udwCurDataSize == 0) {
        JVQV_ERR_TRACE("udwCurDataSize is zero!\n");
        JVQV_ERR_TRACE("RecvChn %d decNo %d fail to send raw stm! size is 0, buf return fail.\n", chnId, decNo);
        if (chn->pfnRtnBuf != nullptr) {
            // The pool takes back no more than its buffer size, which may be below the frame's maximum.
            const u32 heap = JVQVStmProcAdaptGetHeapSize(JVQV_STMPROC_BUF_RAW_FRAME);
            chn->pfnRtnBuf(frame, heap != 0 ? heap : JVQV_STMPROC_RAW_FRAME_LEN, JVQV_STMPROC_BUF_RAW_FRAME);
        }
        return JVQV_ERR;
    }
    chn->stRunInfo.udwFrameNo++;
    JVQV_STMPROC_RAW_STM_HEAD_S head{};
    head.udwDecNo = decNo;
    head.udwTimeStamp = raw.udwCurFrmTimeStamp;
    head.udwMark = raw.udwCurFrmMark;
    head.udwTsDiff = tsDiff;
    head.udwFrameNo = chn->stRunInfo.udwFrameNo;
    head.usSpsLen = static_cast<u16>(raw.udwSpsLen);
    head.usPpsLen = static_cast<u16>(raw.udwPpsLen);
    head.usVpsLen = static_cast<u16>(raw.udwVpsLen);
    // StartFrame reserved these bytes, so the head covers no stream data, and udwCurDataSize
    // includes it already.
    std::memcpy(frame, &head, sizeof(head));
    JVQV_STMPROC_MSG_S msg{};
    msg.udwSenderTaskId = TASKIDX_VSPR;
    msg.udwReceiverTaskId = TASKIDX_VDECSTM;
    msg.udwBufId = JVQV_STMPROC_BUF_RAW_FRAME;
    msg.udwHasBuf = 1;
    msg.usMsgID = JVQV_STMPROC_MSG_DEC_FRAME;
    msg.ulParam1 = reinterpret_cast<u64>(frame);
    msg.ulParam2 = raw.udwCurDataSize;
    // A sent message passes the frame to the decoder task. After a failed send it is still held
    // here and must go back to the pool.
    if (JVQVStmProcAdaptSendMsg(&msg, chn->stDecConfig.udwDecCpuId, nullptr, 0) != 0) {
        if (chn->pfnRtnBuf != nullptr) {
            chn->pfnRtnBuf(frame, raw.udwCurDataSize, JVQV_STMPROC_BUF_RAW_FRAME);
        }
        JVQV_LOG(JVQV_LOG_ERROR, "RecvChn %d decNo %d fail to send raw stm to dec %d", chnId, decNo, decNo);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQVStmProcFindNaluDataHeader(JVQV_STMPROC_ENC_RAW_STM_S *stm, const u8 *data, u32 len, u32 notFirst, u32 limit,
                                  u32 *codeLen)
{
    if (stm == nullptr || data == nullptr || codeLen == nullptr) {
        return kNoCode;
    }
    if (notFirst == 0) {
        // The frame's leading start code; bytes before a first code are a unit of their own.
        if (JVQVStmProcFindStartCode(stm, data, len, codeLen) != 0) {
            *codeLen = 0;
        }
        return 0;
    }
    for (u32 &given : stm->audwNaluLen) {
        if (given <= kGivenCodeLen) {
            continue;
        }
        // A given length covers the start code and the unit, so 104 means a unit of 100 bytes. The
        // entry is then set to 0, so the next call takes the next one. If unit plus code goes past
        // limit, no code follows: with 100 bytes left this returns kNoCode, and PackFrame sends
        // the rest as the last unit.
        const u32 unit = given - kGivenCodeLen;
        stm->usLeftLen = static_cast<u16>(stm->usLeftLen - given);
        stm->udwStmDataSize -= given;
        given = 0;
        *codeLen = kGivenCodeLen;
        // A given unit that reaches the end of the frame is its last one.
        return static_cast<u64>(unit) + kGivenCodeLen > limit ? kNoCode : unit;
    }
    return JVQVStmProcFindStartCode(stm, data, len, codeLen);
}

u32 JVQVStmProcUseSec36DynamicRs(JVQV_STMPROC_SEND_CHN_S *chn, u32 frameLen, u32 *fragLen, u32 iFrame)
{
    JVQV_STMPROC_SEC_ENC_MNG_S &sec = chn->SecCtrlEncMng;
    const u32 slice = chn->EncRealMaxSliceSize;
    *fragLen = slice >= chn->stEncConfig.udwRtpHeadCC ? slice - chn->stEncConfig.udwRtpHeadCC : slice;
    // The group goes on while it has had fewer than MultiFrm frames and its packet count is not at
    // a full multiple of DynRsDataNum. With DynRsDataNum 0 the second condition falls away, which
    // also avoids a division by zero.
    const bool goesOn = sec.MultiFrm > sec.GroupFrmCnt && (sec.DynRsDataNum == 0 || sec.GroupDataCnt % sec.DynRsDataNum != 0);
    if (goesOn) {
        // With DynRsDataNum 12 and MultiFrm 3 the earlier frames round the group's count up to a
        // multiple of 4, and the last one to a multiple of 12, which completes the group.
        sec.FrmDataNum = sec.GroupFrmCnt + 1 == sec.MultiFrm ? sec.DynRsDataNum : sec.DynRsDataNum / sec.MultiFrm;
        return 1;
    }
    // The old group is cleared before JVQVSecSetDynamicEncPar, so that DynRsDataNum and MultiFrm,
    // read after it, cannot be left over from that group.
    sec.DynRsDataNum = 0;
    sec.FrmDataNum = 0;
    sec.GroupDataCnt = 0;
    sec.MultiFrm = 0;
    sec.GroupFrmCnt = 0;
    if (JVQVSecSetDynamicEncPar(chn, frameLen, 1, iFrame) != 0) {
        sec.FrmDataNum = 0;
        return 0;
    }
    sec.FrmDataNum = sec.MultiFrm == 0 ? sec.DynRsDataNum : sec.DynRsDataNum / sec.MultiFrm;
    return 1;
}

u32 JVQVStmProcIsUseSecDynamicRs(JVQV_STMPROC_SEND_CHN_S *chn, u32 frameLen, u32 *fragLen, u32 iFrame)
{
    if (chn == nullptr) {
        JVQV_ERR_TRACE("pstSendChn is NULL! \n");
        return 0;
    }
    if (fragLen == nullptr) {
        JVQV_ERR_TRACE("pudwFuALen is NULL! \n");
        return 0;
    }
    // The control task changes this state meanwhile (EC mode, level, parameters).
    JVQVSecChnStateLock();
    // The mode test and the group update share one hold of the lock, so the mode cannot change
    // between them. When dynamic RS is off, *fragLen is left as the caller set it.
    const u32 ret = JVQVStmProcIsSecDynamicRs(chn) != 1 ? 0u : JVQVStmProcUseSec36DynamicRs(chn, frameLen, fragLen, iFrame);
    JVQVSecChnStateUnlock();
    return ret;
}

u32 JVQVStmProcFindStartCode(JVQV_STMPROC_ENC_RAW_STM_S *stm, const u8 *data, u32 len, u32 *codeLen)
{
    if (data == nullptr || codeLen == nullptr) {
        return kNoCode;
    }
    // The bound leaves three bytes to read; the four-byte form checks for its own fourth. Scanning
    // from the left finds 00 00 00 01 at its first zero, so this zero counts as part of the code
    // and not of the unit before it. With no code found, *codeLen is left unchanged.
    for (u32 i = 0; i + 3 <= len; ++i) {
        if (data[i] != 0 || data[i + 1] != 0) {
            continue;
        }
        if (data[i + 2] == 1) {
            *codeLen = 3;
        } else if (data[i + 2] == 0 && i + 4 <= len && data[i + 3] == 1) {
            *codeLen = 4;
        } else {
            continue;
        }
        if (stm != nullptr) {
            stm->udwStartCodeCnt++;
        }
        return i;
    }
    return kNoCode;
}

u32 JVQVStmProcGetSliceFuANum(u32 len, u32 fragLen)
{
    if (fragLen == 0) {
        return 0;
    }
    // Rounded up, and at least one: 2800 bytes in pieces of 1392 need 3.
    const u32 n = (len + fragLen - 1) / fragLen;
    return n == 0 ? 1u : n;
}

u32 JVQVStmProcGetLastSliceFuANum(u32 sliceFrags, u32 frmDataNum, u32 sent)
{
    if (frmDataNum == 0) {
        return 0;
    }
    // Rounds the count up to a multiple of frmDataNum. With 3 fragments, 4 sent and frmDataNum 4,
    // (3 + 4 + 3) / 4 * 4 = 8, so the last unit is cut into 4. The result is at least 1 and not
    // below sliceFrags.
    const u32 total = (sliceFrags + sent + frmDataNum - 1) / frmDataNum * frmDataNum;
    return total > sent + 1 ? total - sent : 1u;
}

u32 JVQVStmProcJudgeIframe(const JVQV_STMPROC_ENC_RAW_STM_S *stm)
{
    return (stm != nullptr && (stm->audwNaluLen[1] > 4 || stm->audwNaluLen[2] > 4 || stm->audwNaluLen[3] > 4)) ? 1u
                                                                                                                : 0u;
}

void JVQV_StmProcSetH265FrameLayer(u8 *nalHeader, u32 layer)
{
    if (nalHeader == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pBuffer");
        return;
    }
    // The H.265 header holds the temporal id plus one in these three bits, so layer 0 is written
    // as 1; the upper five bits stay.
    nalHeader[1] = static_cast<u8>((nalHeader[1] & 0xF8u) | ((layer + 1u) & 7u));
}

u32 JVQVStmProcPackH264RawStm(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen)
{
    return PackFrame(chn, stm, msgLen, false);
}

u32 JVQVStmProcPackH265RawStm(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen)
{
    return PackFrame(chn, stm, msgLen, true);
}

u32 JVQVStmProcReceiveEncRawStm(const JVQV_STMPROC_MSG_S *msg)
{
    JVQVStmProcStat(STMPROC_RECV_FULL_FRAME);
    if (msg == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "input param is NULL\n");
        return JVQV_ERR;
    }
    auto *stm = reinterpret_cast<JVQV_STMPROC_ENC_RAW_STM_S *>(msg->ulParam1);
    if (stm == nullptr || msg->ulParam2 < JVQV_STMPROC_ENC_HEAD_LEN) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstEncRawStm is NULL.\n");
        return JVQV_ERR;
    }
    JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(stm->udwEncNo);
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "fail to get send channel mgnt! udwEncNo %d. \n", stm->udwEncNo);
        return JVQV_ERR;
    }
    switch (chn->stEncConfig.udwEncProto) {
    case 2:
        if (JVQVStmProcPackH264RawStm(chn, stm, msg->ulParam2) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "fail to pack H264 raw stm! udwEncNo %d. \n", stm->udwEncNo);
            return JVQV_ERR;
        }
        return JVQV_OK;
    case 3:
        if (JVQVStmProcPackH265RawStm(chn, stm, msg->ulParam2) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "fail to pack H265 raw stm! udwEncNo %d. \n", stm->udwEncNo);
            return JVQV_ERR;
        }
        return JVQV_OK;
    case 4:
    case 5:
        return JVQVStmProcPackOtherRawStm(chn, stm, msg->ulParam2);
    // Other protocol values are treated as H.263, whose record has its own layout in the same
    // buffer.
    default:
        return JVQVStmProcPackH263Stm(chn, reinterpret_cast<const JVQV_STMPROC_H263_RAW_STM_S *>(stm),
                                      msg->ulParam2);
    }
}

u32 JVQVStmProcPackH263Stm(JVQV_STMPROC_SEND_CHN_S *chn, const JVQV_STMPROC_H263_RAW_STM_S *stm, u32 msgLen)
{
    // The length test also keeps msgLen - JVQV_STMPROC_H263_DATA_AT from wrapping in both modes
    // below.
    if (chn == nullptr || stm == nullptr || msgLen < JVQV_STMPROC_H263_DATA_AT) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstEncRawStm is NULL.\n");
        return JVQV_ERR;
    }
    chn->stRawStmInfo.CurFrmTimeStamp = stm->udwTimeStamp;
    const u32 mode = chn->stEncConfig.udwRTPPacketMode;
    if (mode == 0) {
        // The picture must lie inside the record.
        if (stm->udwDataLen > msgLen - JVQV_STMPROC_H263_DATA_AT) {
            JVQV_LOG(JVQV_LOG_ERROR, "fail to pack H263 raw stm! udwEncNo %d. \n", stm->udwEncNo);
            return JVQV_ERR;
        }
        const u8 *data = reinterpret_cast<const u8 *>(stm) + JVQV_STMPROC_H263_DATA_AT;
        if (H263PACK_Pack(static_cast<H263PackHandle *>(chn->pH263PackHandle), data,
                          static_cast<i32>(stm->udwDataLen)) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "fail to pack H263 raw stm! udwEncNo %d. \n", stm->udwEncNo);
            return JVQV_ERR;
        }
        return JVQV_OK;
    }
    if (mode == 1) {
        if (JVQVStmProcPackH263PlusRawStm(chn, stm, mode, stm->udwTimeStamp, msgLen - JVQV_STMPROC_H263_DATA_AT) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "fail to pack H263+ raw stm! udwEncNo %d. \n", stm->udwEncNo);
            return JVQV_ERR;
        }
        return JVQV_OK;
    }
    JVQV_LOG(JVQV_LOG_ERROR, "udwEncNo[%u] udwRTPPacketMode[%u] is invalid.", stm->udwEncNo, mode);
    return JVQV_OK;
}

u32 JVQVStmProcCheckFrameStart(u32 type, u32 preType, u32 csrcBytes, const u8 *pkt, u32 *frameStart, u32 len)
{
    if (pkt == nullptr || frameStart == nullptr) {
        JVQV_ERR_TRACE("input args invalid!.\n");
        return JVQV_ERR;
    }
    const bool paramPrev = preType == 7 || preType == 8;
    *frameStart = 0;
    // An SPS or PPS opens a frame unless another one stood before it: an SPS after a slice gives
    // 1, a PPS after that SPS gives 0.
    if (type == 7 || type == 8) {
        *frameStart = paramPrev ? 0u : 1u;
        return JVQV_OK;
    }
    // SEI is not reported as a start, and an IDR slice directly behind a parameter set or SEI is
    // not counted as one either.
    if (type == 6 || (type == 5 && (paramPrev || preType == 6))) {
        return JVQV_OK;
    }
    // The 12 RTP bytes and one unit header lie before the slice header; a FU-A adds its FU header,
    // so the slice begins one byte later. With one CSRC entry, csrcBytes is 4 and the offsets are
    // 17 and 18.
    u32 at = csrcBytes + 13;
    if (type == 28) {
        if (len <= csrcBytes + 14) {
            JVQV_ERR_TRACE("length is invalid!");
            return JVQV_OK;
        }
        // Only the fragment with the start bit carries the beginning of the slice header.
        if ((pkt[csrcBytes + 13] & 0x80u) == 0) {
            return JVQV_OK;
        }
        at = csrcBytes + 14;
    } else if (len <= at) {
        JVQV_ERR_TRACE("length is invalid!");
        return JVQV_OK;
    }
    *frameStart = UeIsZero(pkt + at) ? 1u : 0u;
    return JVQV_OK;
}

u32 JVQVStmProcH265CheckFrameStart(u32 type, u32 preType, u32 csrcBytes, const u8 *pkt, u32 *frameStart, u32 len)
{
    if (pkt == nullptr || frameStart == nullptr) {
        JVQV_ERR_TRACE("input args invalid!.\n");
        return JVQV_ERR;
    }
    const bool paramPrev = preType >= 32 && preType <= 34;
    *frameStart = 0;
    if (type >= 32 && type <= 34) {
        *frameStart = paramPrev ? 0u : 1u;
        return JVQV_OK;
    }
    if (type >= 19 && type <= 21 && paramPrev) {
        return JVQV_OK;
    }
    // The H.265 unit header has two bytes, so these offsets are one higher than in the H.264 test;
    // type 49 is the fragment. The first bit of the slice header tells whether the slice is the
    // first of its picture.
    u32 at = csrcBytes + 14;
    if (type == 49) {
        if (len <= csrcBytes + 15) {
            JVQV_ERR_TRACE("length is invalid!");
            return JVQV_OK;
        }
        if ((pkt[csrcBytes + 14] & 0x80u) == 0) {
            return JVQV_OK;
        }
        at = csrcBytes + 15;
    } else if (len <= at) {
        JVQV_ERR_TRACE("length is invalid!");
        return JVQV_OK;
    }
    *frameStart = (pkt[at] & 0x80u) != 0 ? 1u : 0u;
    return JVQV_OK;
}

}  // extern "C"
