/*
 * The EC decoder's interface table: memory records, init and free, control
 * commands and the process entry that passes packets through (EC off) or to
 * the protocol's decoder. Also the small packet helpers the modes share.
 */
#include <string.h>

#include "vid_ec_internal.h"

namespace {

// Stands for no output mode waiting to take effect. Init has to write it after clearing the
// management record, because a zero left there would read as a requested mode.
constexpr i32 kNoPendingMode = -1;

u32 VidEcDecGetAllocNum(void) { return VID_EC_DEC_MEM_RECS; }

// The index is the record number throughout: 0 the handle, 1 the management record, 2 the work
// memory. Alloc, the table check and init all depend on this order.
const u32 kDecSizes[VID_EC_DEC_MEM_RECS] = { sizeof(tagEcDecHandle), sizeof(tagEcDecMgnt), EC_DEC_WORK_LEN };

u32 VidEcDecAlloc(const tagEcDecInitParams *params, TagVidEcMemRec *memTab, u32 capacity)
{
    if (params == nullptr) {
        EC_TRACE(1, "VidEcDecAlloc: params is null.\n");
        return VID_ECDEC_ERR_NULL_PARAMS;
    }
    if (memTab == nullptr) {
        EC_TRACE(1, "VidEcDecAlloc: memTab is null.\n");
        return VID_ECDEC_ERR_NULL_MEMTAB;
    }
    // Nothing is written when the room is too small, so the caller's table stays as it was.
    if (capacity < VID_EC_DEC_MEM_RECS) {
        return 1;
    }
    for (u32 i = 0; i < VID_EC_DEC_MEM_RECS; ++i) {
        memTab[i] = TagVidEcMemRec{ kDecSizes[i], VID_EC_MEM_ALIGN, nullptr, nullptr };
    }
    return VID_EC_OK;
}

// Reads through the handle, so callers test for null first. The word is set as the last step of a
// successful init and cleared when the protocol is refused.
bool CheckOk(void *handle)
{
    return static_cast<tagEcDecHandle *>(handle)->sdwCheckData == VID_ECDEC_CHECK_DATA;
}

// With bInSeqSeen cleared, StepOf takes the next packet whatever its number. usStaleNext can keep
// its old value, since it is read only while bStaleRun is set.
void ResetSequence(tagEcDecMgnt *m)
{
    m->bInSeqSeen = 0;
    m->bStaleRun = 0;
    m->usPreSeq = 0;
    m->udwPreTs = 0;
    m->usNextOutSeq = 0;
    m->ucOutPt = 0;
    m->udwOutTs = 0;
}

// Clearing the memory is not enough for these items, because an empty one has index -1 and not 0.
void ResetItems(tagEcDecTndPktItem *items, u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        EcDecResetItem(&items[i]);
    }
}

/* Gives back whatever the H.263 TND items still hold. */
void ReturnH263Items(tagEcDecMgnt *m)
{
    for (u32 i = 0; i < EC_H263_TND_ITEMS; ++i) {
        // The buffers have to go back before the reset below, which zeroes the pointers and would
        // lose them.
        if (m->astH263Tnd[i].bValid && m->astH263Tnd[i].pucRtpBuf != nullptr) {
            EcDecGiveBack(m, m->astH263Tnd[i].pucRtpBuf, m->astH263Tnd[i].udwRtpLth);
        }
    }
    ResetItems(m->astH263Tnd, EC_H263_TND_ITEMS);
}

// Forgets what the items hold without giving any buffer back. It therefore runs on freshly cleared
// memory in init, and in free only after the mode was closed.
void ResetState(tagEcDecMgnt *m)
{
    ResetSequence(m);
    m->stHd.udwPktCnt = 0;
    m->stHd.udwResumeIdx = 0;
    ResetItems(m->stHd.astItem, EC_HD_STORE_NUM);
    ResetItems(m->astH263Tnd, EC_H263_TND_ITEMS);
    // The memset covers the counters and flags but leaves each item's index at 0, so the items are
    // reset again afterwards.
    memset(&m->stTnd, 0, sizeof(m->stTnd));
    ResetItems(m->stTnd.astItem, EC_TND_ITEMS);
    ResetItems(m->stRing.astData, EC_RING_DATA_NUM);
    ResetItems(m->stRing.astCheck, EC_RING_CHECK_NUM);
    m->stRing.udwReadIdx = 0;
    m->stRing.udwWriteIdx = 0;
    // 0 is a usable ring index, so -1 says that no start is kept.
    m->stRing.sdwKeptStartIdx = -1;
    m->stRing.udwGroupWord = 0;
    m->stRing.udwContDataPktNum = 0;
    m->stRing.udwContFrmNum = 0;
    m->stRing.bChkSeen = 0;
    m->stRing.bLastDataSeen = 0;
    m->stRing.bDataSeen = 0;
    m->stRing.bFrameEnd = 0;
    m->stRing.bRsAnchored = 0;
    m->stRing.bRsNoRegion = 0;
    m->stRing.bRsStartExact = 0;
    // Only these two counters restart; the other statistics survive the reset.
    m->stStat.udwTndDataPktCnt = 0;
    m->stStat.udwTndRtpPktCnt = 0;
    m->uwEcType = H264_EC_TYPE_NONE;
    m->bFragSeen = 0;
    memset(&m->stH263Tnd, 0, sizeof(m->stH263Tnd));
    // pucWorkBuf points into this same block, so one memset clears both areas.
    if (m->pucAssembly != nullptr) {
        memset(m->pucAssembly, 0, EC_DEC_WORK_LEN);
    }
}

u32 VidEcDecInit(void *handle, const tagEcDecInitParams *params, const TagVidEcMemRec *memTab, u32 count)
{
    // The check returns the low half of the code, and the decoder's high half is added here: 0x15
    // for a misaligned block becomes 0x82000015.
    u32 rc = EcCheckMemTab(handle, params, memTab, count, kDecSizes, VID_EC_DEC_MEM_RECS);
    if (rc != 0) {
        EC_TRACE(1, "VidEcDecInit: memory check failed 0x%08x.\n", 0x82000000u | rc);
        return 0x82000000u | rc;
    }
    tagEcDecHandle *h = static_cast<tagEcDecHandle *>(handle);
    auto *m = static_cast<tagEcDecMgnt *>(memTab[1].pAlignAddr);
    memset(m, 0, sizeof(*m));
    h->pFxns = &g_ecDecIntfcFxns;
    h->pEcDecMgnt = m;
    // Kept so that VidEcDecFree can hand the caller the same records back.
    for (u32 i = 0; i < VID_EC_DEC_MEM_RECS; ++i) {
        h->apBaseAddr[i] = memTab[i].pBaseAddr;
        h->apAlignAddr[i] = memTab[i].pAlignAddr;
        h->audwMemSize[i] = memTab[i].udwSize;
    }
    m->stInit.udwChanNo = params->udwChanNo;
    m->stInit.udwOpenFlag = params->udwOpenFlag;
    // Values 0 to 4 pass although only H.263, H.264 and H.265 have a decoder. With EC on, packets
    // of the others are sent on as they came.
    if (params->udwVidPtl > 4) {
        EC_TRACE(1, "VidEcDecInit: The codec protocol %d is error!", params->udwVidPtl);
        // The handle record is not cleared by init, so a check word from an earlier successful
        // init could still be there. Zeroing it makes the later slots refuse the handle.
        h->sdwCheckData = 0;
        return VID_ECDEC_ERR_PROTOCOL;
    }
    m->stInit = *params;
    // Any non-zero value becomes 1. This has to follow the structure copy, which would otherwise
    // bring the raw value back.
    m->stInit.udwH263Plus = params->udwH263Plus != 0 ? 1 : 0;
    m->pfnTrace = params->pfnTrace;
    m->TraceLevel = params->TraceLevel;
    m->sdwPendOutMode = kNoPendingMode;
    // Has to be set before ResetState, which skips the work memory while this pointer is null.
    m->pucAssembly = static_cast<u8 *>(memTab[2].pAlignAddr);
    m->pucWorkBuf = m->pucAssembly + EC_WORK_BUF_OFFSET;
    ResetState(m);
    // Set last, so a handle counts as usable only when everything above is in place.
    h->sdwCheckData = VID_ECDEC_CHECK_DATA;
    return VID_EC_OK;
}

// Releases no memory itself. It reports the blocks given to init so that the caller can release
// them, and closes the mode so that held packets are dealt with first.
u32 VidEcDecFree(void *handle, TagVidEcMemRec *memTab)
{
    if (handle == nullptr) {
        return VID_ECDEC_ERR_NULL_HANDLE;
    }
    if (!CheckOk(handle)) {
        EC_TRACE(1, "VidEcDecFree: sdwCheckData is error.\n");
        return VID_ECDEC_ERR_CHECK_DATA;
    }
    if (memTab == nullptr) {
        return VID_ECDEC_ERR_NULL_MEMTAB;
    }
    tagEcDecHandle *h = static_cast<tagEcDecHandle *>(handle);
    for (u32 i = 0; i < VID_EC_DEC_MEM_RECS; ++i) {
        memTab[i] = TagVidEcMemRec{ h->audwMemSize[i], VID_EC_MEM_ALIGN, h->apBaseAddr[i], h->apAlignAddr[i] };
    }
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    if (m == nullptr) {
        return VID_ECDEC_ERR_NO_MGNT;
    }
    u32 ptl = m->stInit.udwVidPtl;
    // EcDecCloseMode treats whatever is not H.263 as H.264, so protocols without a decoder must
    // not reach it from here.
    if (ptl == VID_EC_PTL_H263 || ptl == VID_EC_PTL_H264 || ptl == VID_EC_PTL_H265) {
        EcDecCloseMode(handle);
    } else {
        EC_TRACE(1, "VidEcDecFree: udwVidPtl (%d) error!\n", ptl);
    }
    // Comes after the close, because it wipes the items that still point to held packets.
    ResetState(m);
    return VID_EC_OK;
}

/* Status EC type: the H.264 types are reported one up. */
u16 ReportedEcType(const tagEcDecMgnt *m)
{
    if (m->stInit.udwVidPtl == VID_EC_PTL_H263) {
        return m->uwEcType;
    }
    // A type stored as 2 is reported as 3, while no type at all is reported as 0. H.263 types are
    // not shifted.
    return m->uwEcType == H264_EC_TYPE_NONE ? 0 : (u16)(m->uwEcType + 1);
}

// Writes only the configuration fields, so ECDEC_GET_CONFIGINFO leaves the rest of the caller's
// structure alone.
void FillConfig(const tagEcDecMgnt *m, tagEcDecStatus *st)
{
    st->udwChanNo = m->stInit.udwChanNo;
    st->udwOpenFlag = m->stInit.udwOpenFlag;
    st->udwVidPtl = m->stInit.udwVidPtl;
    st->udwH263Plus = m->stInit.udwH263Plus;
    st->udwEcOutMode = m->stInit.udwEcOutMode;
    st->TraceLevel = m->TraceLevel;
    st->uwEcType = ReportedEcType(m);
}

void FillStatus(const tagEcDecMgnt *m, tagEcDecStatus *st)
{
    // The copy on the next line replaces the whole structure, and this field belongs to the
    // caller.
    u32 rsBufRtn = st->udwRsBufRtn;
    *st = m->stStat;
    st->udwRsBufRtn = rsBufRtn;
    // Has to follow the copy, since the statistics record does not carry the current
    // configuration.
    FillConfig(m, st);
    st->udwIsFUAProc = m->stInit.udwIsFUAProc;
    st->udwIsSvc = m->stInit.udwIsSvc;
    st->uwEcHdPktCnt = (u16)m->stHd.udwPktCnt;
}

u32 VidEcDecControl(void *handle, u32 cmd, void *pStructAddr)
{
    if (handle == nullptr) {
        return VID_ECDEC_ERR_NULL_HANDLE;
    }
    if (!CheckOk(handle)) {
        EC_TRACE(1, "VidEcDecControl: sdwCheckData is error.\n");
        return VID_ECDEC_ERR_CHECK_DATA;
    }
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    if (m == nullptr) {
        return VID_ECDEC_ERR_NO_MGNT;
    }
    // Tested before the pointer, so an unknown command gives the command error even with a null
    // structure.
    if (cmd < ECDEC_GET_STATUS || cmd > ECDEC_SET_VID_PROT) {
        EC_TRACE(1, "VidEcDecControl: ecDecCmd is overflow!\n");
        return VID_ECDEC_ERR_CMD;
    }
    if (pStructAddr == nullptr && cmd != ECDEC_SET_LOST_INFO_CLR && cmd != ECDEC_SET_PRE_RECV_LOST_SWITCH) {
        EC_TRACE(1, "VidEcDecControl: pStructAddr pointer is empty!\n");
        return VID_ECDEC_ERR_NULL_STRUCT;
    }
    // The same pointer is viewed in two ways and the command decides which one holds. A caller
    // that passes the wrong structure for a command is not noticed.
    auto *st = static_cast<tagEcDecStatus *>(pStructAddr);
    auto *in = static_cast<const tagEcDecInitParams *>(pStructAddr);
    u32 rc = VID_EC_OK;
    switch (cmd) {
    case ECDEC_GET_STATUS:
        FillStatus(m, st);
        EC_TRACE(3, "VidEcDecControl: ecDecCmd(ECDEC_GET_STATUS).\n");
        break;
    case ECDEC_GET_CONFIGINFO:
        FillConfig(m, st);
        EC_TRACE(3, "VidEcDecControl: ecDecCmd(ECDEC_GET_CONFIGINFO).\n");
        break;
    case ECDEC_GET_VERSION: {
        // Only the version bits are replaced: with a mask of 18 bits, a word of 0xFFFC1234 keeps
        // its upper part 0xFFFC0000.
        u32 *word = static_cast<u32 *>(pStructAddr);
        *word = (*word & ~VID_EC_VERSION_MASK) | VID_EC_VERSION;
        EC_TRACE(3, "VidEcDecControl: ecDecCmd(ECDEC_GET_VERSION).\n");
        break;
    }
    case ECDEC_SET_DEBUG_LEVEL:
        m->TraceLevel = in->TraceLevel;
        EC_TRACE(3, "VidEcDecControl: Set DebugLevel is %d.\n", m->TraceLevel);
        break;
    case ECDEC_SET_EC_SWITCH:
        m->stInit.udwOpenFlag = in->udwOpenFlag;
        if (m->stInit.udwOpenFlag == 0) {
            // The next packet then counts as the first one, so pass-through takes its number over
            // and reports no loss against the packets before the switch.
            m->bInSeqSeen = 0;
            rc = EcDecCloseMode(handle);
            m->pucAssembly[0] = 0;
            m->pucAssembly[1] = 0;
        }
        EC_TRACE(3, "VidEcDecControl: ecDecCmd(ECDEC_SET_EC_SWITCH): %d.\n", m->stInit.udwOpenFlag);
        break;
    case ECDEC_SET_RESET:
        rc = EcDecCloseMode(handle);
        EC_TRACE(3, "VidEcDecControl: ecDecCmd(ECDEC_SET_RESET).\n");
        break;
    case ECDEC_SET_OUT_MODE:
        // Only noted as pending. The status goes on reporting the mode in stInit, which this
        // command does not change.
        m->sdwPendOutMode = (i32)in->udwEcOutMode;
        EC_TRACE(3, "VidEcDecControl: ecDecCmd(ECDEC_SET_OUT_MODE): %d.\n", m->sdwPendOutMode);
        break;
    case ECDEC_SET_LOST_INFO_CLR:
        memset(m->stStat.audwLostStat, 0, sizeof(m->stStat.audwLostStat));
        EC_TRACE(3, "VidEcDecControl: ecDecCmd(ECDEC_SET_LOST_INFO_CLR).\n");
        break;
    case ECDEC_SET_PRE_RECV_LOST_SWITCH:
        m->stStat.sdwRecPreLostFlag = m->stStat.sdwRecPreLostFlag != 0 ? 0 : 1;
        // Switching off clears the counts, so the next switch-on starts from zero.
        if (m->stStat.sdwRecPreLostFlag == 0) {
            memset(m->stStat.audwPreRecvLostStat, 0, sizeof(m->stStat.audwPreRecvLostStat));
        }
        EC_TRACE(1,
                 "VidEcDecControl: set pre recv lost info switch to %d, "
                 "ecDecCmd(ECDEC_SET_PRE_RECV_LOST_SWITCH).\n",
                 m->stStat.sdwRecPreLostFlag);
        break;
    case ECDEC_SET_VID_PROT:
        m->stInit.udwVidPtl = in->udwVidPtl;
        EC_TRACE(3, "VidEcDecControl: ecDecCmd(ECDEC_SET_VID_PROT): %d .\n", m->stInit.udwVidPtl);
        break;
    default:
        break;
    }
    return rc;
}

/* Packets this far behind the last one taken are duplicates or came too
 * late for their place (as RTP receivers usually take it: 100). */
constexpr u16 kMaxMisorder = 100;

// kTake goes on to decoding or pass-through, kStale is given back, and kRestart closes the mode
// first and is then handled like kTake.
enum class SeqStep { kTake, kStale, kRestart };

/* Where a packet stands to the input sequence. A packet not ahead of the
 * last one taken changes nothing of the channel: the modes place packets by
 * the gap before them, and a number going back would read as a loss of
 * thousands. Far behind twice in sequence is a sender that began again. */
SeqStep StepOf(tagEcDecMgnt *m, u16 cur)
{
    // Unsigned 16-bit arithmetic carries over the wrap: with 65534 taken last, packet 1 is 3
    // ahead. A distance of 0 is a duplicate, and 0x8000 or more is read as behind.
    u16 ahead = (u16)(cur - m->usPreSeq);
    if (!m->bInSeqSeen || (ahead != 0 && ahead < 0x8000u)) {
        m->bStaleRun = 0;
        return SeqStep::kTake;
    }
    u16 behind = (u16)(m->usPreSeq - cur);
    // With 5000 taken last, packet 10 is 4990 behind and notes 11 as the next expected. If 11 then
    // arrives, the sender has restarted; packet 10 itself was already given back.
    if (behind > kMaxMisorder && m->bStaleRun && cur == m->usStaleNext) {
        m->bStaleRun = 0;
        return SeqStep::kRestart;
    }
    // A packet only slightly behind ends the run, so an ordinary late arrival between two far ones
    // prevents a restart.
    m->bStaleRun = behind > kMaxMisorder ? 1 : 0;
    m->usStaleNext = (u16)(cur + 1);
    return SeqStep::kStale;
}

/* EC off: holes in the input stay holes in the output. */
void PassThrough(tagEcDecMgnt *m, u8 *rtp, u32 len)
{
    u16 cur = EcGetRtpSeq(rtp);
    u32 gap = 0;
    // The first packet sets the output numbering and has no gap, since there is nothing to measure
    // it against.
    if (!m->bInSeqSeen) {
        m->bInSeqSeen = 1;
        m->usNextOutSeq = cur;
    } else {
        // StepOf let only packets ahead of usPreSeq through, so this cannot come out as a huge
        // false loss. After 11, packet 14 gives 2.
        gap = (u16)(cur - m->usPreSeq - 1);
        m->stStat.udwLstPktNum += gap;
    }
    m->usPreSeq = cur;
    // Output numbers follow their own count and not the input, so they run on without a jump when
    // the sender restarts with other numbers.
    EcSetRtpSeq(rtp, (u16)(m->usNextOutSeq + gap));
    m->usNextOutSeq = (u16)(m->usNextOutSeq + gap + 1);
    m->stStat.udwOtherBufSnd++;
    m->pfnSndFullRtpBuf(m->stInit.udwChanNo, rtp, len, 0);
}

// On a length error or a stale packet the buffer is given back here. On the errors tested before
// the length it stays with the caller, as the functions for returning it may not be set.
u32 VidEcDecProcess(void *handle, u8 *rtp, u32 len)
{
    if (handle == nullptr) {
        return VID_ECDEC_ERR_NULL_HANDLE;
    }
    if (!CheckOk(handle)) {
        EC_TRACE(1, "VidEcDecProcess: Chn %d sdwCheckData is error.\n", -1);
        return VID_ECDEC_ERR_CHECK_DATA;
    }
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    if (m == nullptr) {
        return VID_ECDEC_ERR_NO_MGNT;
    }
    u32 chn = m->stInit.udwChanNo;
    if (m->pfnGetFreeRtpBuf == nullptr || m->pfnRtnFreeRtpBuf == nullptr || m->pfnSndFullRtpBuf == nullptr) {
        EC_TRACE(1, "VidEcDecProcess: Chn %d Rtpfunc is null.\n", chn);
        return VID_ECDEC_ERR_RTP_FUNC;
    }
    if (rtp == nullptr) {
        EC_TRACE(1, "VidEcDecProcess: Chn %d pucRtpData is null.\n", chn);
        return VID_ECDEC_ERR_NULL_RTP;
    }
    // Has to come before the sequence number is read, since a shorter packet might not even hold a
    // whole RTP header.
    if (len < VID_EC_RTP_MIN_LEN || len > VID_EC_RTP_BUF_LEN) {
        m->stStat.audwEventCnt[VID_ECDEC_EVT_RTP_LEN_ERR]++;
        EC_TRACE(1, "VidEcDecProcess: Chn %u input rtp udwLength %u error.\n", chn, len);
        EcDecGiveBack(m, rtp, len);
        return VID_ECDEC_ERR_RTP_LEN;
    }
    m->stStat.udwTotalBufGet++;
    switch (StepOf(m, EcGetRtpSeq(rtp))) {
    case SeqStep::kStale:
        EC_TRACE(2, "VidEcDecProcess: Chn %u seq %u behind %u, given back.\n", chn, EcGetRtpSeq(rtp), m->usPreSeq);
        m->stStat.audwEventCnt[VID_ECDEC_EVT_STALE]++;
        EcDecGiveBack(m, rtp, len);
        // A stale packet has been dealt with and is no error for the caller; only the event
        // counter shows it.
        return VID_EC_OK;
    case SeqStep::kRestart:
        /* What is held leaves first; the output numbering goes on. */
        EC_TRACE(1, "VidEcDecProcess: Chn %u sequence begins again at %u.\n", chn, EcGetRtpSeq(rtp));
        m->stStat.audwEventCnt[VID_ECDEC_EVT_SEQ_RESTART]++;
        (void)EcDecCloseMode(handle);
        // Makes the packet look like the direct successor of the last one: at 11 this becomes 10,
        // and the gap 11 - 10 - 1 is 0. Without it the jump would count as a loss.
        m->usPreSeq = (u16)(EcGetRtpSeq(rtp) - 1);
        break;
    case SeqStep::kTake:
        break;
    }
    if (m->stInit.udwOpenFlag == 0) {
        PassThrough(m, rtp, len);
        return VID_EC_OK;
    }
    u32 ptl = m->stInit.udwVidPtl;
    // H.263 with the Plus flag set does not enter this decoder and ends up in the undefined case
    // below.
    if (ptl == VID_EC_PTL_H263 && m->stInit.udwH263Plus == 0) {
        return EcDecH263Process(handle, rtp, len);
    }
    if (ptl == VID_EC_PTL_H264 || ptl == VID_EC_PTL_H265) {
        return EcDecH264Process(handle, rtp, len);
    }
    EC_TRACE(2, "VidEcDecProcess: Chn %u protocol %u, H263Plus %u is undefined , error!\n", chn, ptl,
             m->stInit.udwH263Plus);
    // Unlike in PassThrough, the packet keeps its own number and usNextOutSeq does not move.
    m->stStat.udwOtherBufSnd++;
    m->pfnSndFullRtpBuf(chn, rtp, len, 0);
    return VID_EC_OK;
}

u32 VidEcDecSetRtpBufFunc(void *handle, EcDecGetFreeRtpBufFn get, EcDecRtnFreeRtpBufFn rtn, EcDecSndFullRtpBufFn snd)
{
    if (handle == nullptr) {
        return VID_ECDEC_ERR_NULL_HANDLE;
    }
    // All three are needed before any is stored, so a refused call never leaves a mix of old and
    // new functions.
    if (get == nullptr || rtn == nullptr || snd == nullptr) {
        EC_TRACE(1, "VidEcDecSetRtpBufFunc: RTP buffer functions are null.");
        return VID_ECDEC_ERR_RTP_FUNC;
    }
    if (!CheckOk(handle)) {
        EC_TRACE(1, "VidEcDecSetRtpBufFunc: sdwCheckData is error.");
        return VID_ECDEC_ERR_CHECK_DATA;
    }
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    m->pfnGetFreeRtpBuf = get;
    m->pfnRtnFreeRtpBuf = rtn;
    m->pfnSndFullRtpBuf = snd;
    return VID_EC_OK;
}

u32 VidEcDecSetCacheFunc(void *handle, EcCacheFn copyback, EcCacheFn invalidate)
{
    if (handle == nullptr) {
        return VID_ECDEC_ERR_NULL_HANDLE;
    }
    // As with the packet functions, the pointers are tested before the check word, so a null one
    // gives this code even on a handle that was never initialised.
    if (copyback == nullptr || invalidate == nullptr) {
        EC_TRACE(1, "VidEcDecSetCacheFunc: Cache option functions are null.");
        return VID_ECDEC_ERR_CACHE_FUNC;
    }
    if (!CheckOk(handle)) {
        EC_TRACE(1, "VidEcDecSetCacheFunc: sdwCheckData is error.");
        return VID_ECDEC_ERR_CHECK_DATA;
    }
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    m->pfnCacheCopyback = copyback;
    m->pfnCacheInvalidate = invalidate;
    return VID_EC_OK;
}

} // namespace

// Returns the low half of an error code, or 0 when the table is good; the caller adds its
// component's high half. The order of the tests decides which code a table with several faults
// gets.
u32 EcCheckMemTab(const void *handle, const void *params, const TagVidEcMemRec *memTab, u32 count,
                  const u32 *sizes, u32 n)
{
    if (handle == nullptr) {
        return 0x00;
    }
    if (params == nullptr) {
        return 0x10;
    }
    if (memTab == nullptr || count < n) {
        return 0x13;
    }
    for (u32 i = 0; i < n; ++i) {
        if (memTab[i].pBaseAddr == nullptr || memTab[i].pAlignAddr == nullptr) {
            return 0x14;
        }
    }
    // A separate pass, so a null address in a later record is reported ahead of a misaligned
    // earlier one.
    for (u32 i = 0; i < n; ++i) {
        if (reinterpret_cast<uintptr_t>(memTab[i].pAlignAddr) % VID_EC_MEM_ALIGN != 0) {
            return 0x15;
        }
    }
    for (u32 i = 0; i < n; ++i) {
        // Larger blocks are accepted, and the overlap test then uses the size the caller stated
        // and not the required one.
        if (memTab[i].udwSize < sizes[i]) {
            return 0x13;
        }
        uintptr_t a = reinterpret_cast<uintptr_t>(memTab[i].pAlignAddr);
        for (u32 j = i + 1; j < n; ++j) {
            uintptr_t b = reinterpret_cast<uintptr_t>(memTab[j].pAlignAddr);
            // Both ends are exclusive, so blocks may touch: with block i at 0 and 100 bytes long,
            // a block at 100 passes and one at 99 overlaps.
            if (a < b + memTab[j].udwSize && b < a + memTab[i].udwSize) {
                return 0x12;
            }
        }
    }
    // The handle record is block 0 itself. A handle pointing elsewhere would have init write to
    // memory this table does not describe.
    if (memTab[0].pAlignAddr != handle) {
        return 0x14;
    }
    return 0;
}

// Reads through the handle without any test, so callers must have ruled out null and a bad check
// word.
tagEcDecMgnt *EcDecMgntOf(void *handle)
{
    return static_cast<tagEcDecMgnt *>(static_cast<tagEcDecHandle *>(handle)->pEcDecMgnt);
}

// RTP numbers are in network byte order: 0x1234 is stored as 0x12 and then 0x34, whatever the
// host's own order.
void EcSetRtpSeq(u8 *rtp, u16 seq)
{
    rtp[2] = (u8)(seq >> 8);
    rtp[3] = (u8)seq;
}

u16 EcGetRtpSeq(const u8 *rtp) { return (u16)((rtp[2] << 8) | rtp[3]); }

u32 EcGetRtpTs(const u8 *rtp) { return BufferToUWord32(rtp + 4); }

// The gap leaves a hole in the output numbers for packets that could not be restored. With 20 next
// and a gap of 2 the packet leaves as 22 and the next one is 23.
void EcDecHandOn(tagEcDecMgnt *m, u8 *rtp, u32 len, u32 gap)
{
    m->usNextOutSeq = (u16)(m->usNextOutSeq + gap);
    EcSetRtpSeq(rtp, m->usNextOutSeq);
    m->usNextOutSeq++;
    // The last argument tells the receiver whether an EC type is in force; pass-through always
    // sends 0 there.
    m->pfnSndFullRtpBuf(m->stInit.udwChanNo, rtp, len, m->uwEcType != H264_EC_TYPE_NONE ? 1u : 0u);
}

// Needs the return function to be set, which VidEcDecProcess makes sure of before it handles a
// packet.
void EcDecGiveBack(tagEcDecMgnt *m, u8 *rtp, u32 len)
{
    m->stStat.audwEventCnt[VID_ECDEC_EVT_BUF_RTN]++;
    m->pfnRtnFreeRtpBuf(m->stInit.udwChanNo, rtp, len);
}

// Returns a buffer that can hold a packet of full length, or null. The result of the fetch is left
// in got, so the caller can tell a failed fetch from an unsuitable buffer.
u8 *EcDecGetFullBuf(tagEcDecMgnt *m, u32 *got, u32 *size)
{
    u8 *buf = nullptr;
    *size = VID_EC_RTP_BUF_LEN;
    *got = m->pfnGetFreeRtpBuf(m->stInit.udwChanNo, &buf, size);
    if (*got != 0 || buf == nullptr || *size < VID_EC_RTP_BUF_LEN) {
        // A buffer that came with an error or is too small still has to go back. This bypasses
        // EcDecGiveBack, so it does not count as a returned packet.
        if (buf != nullptr) {
            m->pfnRtnFreeRtpBuf(m->stInit.udwChanNo, buf, 0);
        }
        return nullptr;
    }
    return buf;
}

// Passes rc through, so a caller can give the packet back and return the error in one statement.
// The item still holds its pointer afterwards and must not be returned again.
u32 EcDecRefuseCheck(tagEcDecMgnt *m, tagEcDecTndPktItem *item, u32 rc)
{
    m->stStat.audwEventCnt[VID_ECDEC_EVT_CHECK_PKT_ERR]++;
    EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
    return rc;
}

void EcDecResetItem(tagEcDecTndPktItem *item)
{
    memset(item, 0, sizeof(*item));
    item->sdwIdx = -1;
}

u32 EcDecCloseMode(void *handle)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    u32 rc = 0;
    if (m->stInit.udwVidPtl == VID_EC_PTL_H263) {
        // The close runs first, and only buffers still marked valid after it are given back. The
        // results of these steps are not passed on: H.263 always returns 0.
        EcDecH263Close(handle);
        ReturnH263Items(m);
        EcDecH264ClearHDPkt(m);
        return 0;
    }
    // The EC type seen in the stream picks the clean-up, not the configuration. Results are ORed,
    // so a failing step does not stop the ones after it.
    switch (m->uwEcType) {
    case H264_EC_TYPE_HD:
    case H264_EC_TYPE_TND:
        rc |= EcDecH264TNDClose(handle);
        rc |= EcDecH264ClearHDPkt(m);
        break;
    // The ring is cleared before it is set up anew for the same type, so the channel can go on
    // with this mode.
    case H264_EC_TYPE_STND:
        rc |= EcDecH264StndClear(handle, 1);
        rc |= EcDecH264StndRsInit(handle, H264_EC_TYPE_STND);
        break;
    case H264_EC_TYPE_RS:
        rc |= EcDecH264RsClear(handle, 1);
        rc |= EcDecH264StndRsInit(handle, H264_EC_TYPE_RS);
        break;
    default:
        rc |= EcDecH264ClearHDPkt(m);
        break;
    }
    return rc;
}

extern "C" {

// The entries are matched by position, so their order must follow the members of tagEcDecFxns.
// Init also stores the table's address in each handle.
const tagEcDecFxns g_ecDecIntfcFxns = {
    VidEcDecGetAllocNum, VidEcDecAlloc, VidEcDecInit, VidEcDecFree, VidEcDecControl, VidEcDecProcess, VidEcDecSetRtpBufFunc, VidEcDecSetCacheFunc,
};

const tagEcDecFxns *VidEcDecGetIntfcFxnc(void) { return &g_ecDecIntfcFxns; }

} // extern "C"
