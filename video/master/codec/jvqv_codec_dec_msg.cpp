/*
 * The decoder messages of VCODEC: each wrapper traces and records its
 * message, resolves the decoder where the work is its own (start, pause,
 * delete, discard mode, screen-content pause), calls the record operation of
 * the decoder control otherwise, and gives the payload buffer back. Nothing
 * is answered to the sender. Also the debug print of one decoder.
 */
#include <cstring>

#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_dec_internal.h"

using namespace jvqvdec;

extern "C" {
// One flag for all decoders, replaced by JVQV_CodecSetDecDiscardModeMsg and accessed atomically
// without a semaphore.
u32 g_jvqvDecDiscardFrameFlag = 0;
}

namespace {

constexpr u32 kCodecTask = TASKIDX_VCODEC;

void GiveBack(const JVQV_S_MESSAGE *msg)
{
    // Accepts a null message or one without a buffer. The address in the message is not cleared,
    // so each path through a handler may call this only once.
    if (msg != nullptr && msg->ulParam1 != 0) {
        (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JVQV_CODEC_BUF_MSG);
    }
}

/* Steps 1 to 3 of a wrapped handler: false for a null message. */
bool Enter(JVQV_S_MESSAGE *msg, const char *nullName, const char *msgName)
{
    if (msg == nullptr) {
        DEC_NULL_REPORT(nullName);
        return false;
    }
    // Runs before the handler, so a message that is refused later still shows up in the trace and
    // the record.
    NuviVideoMsgTrace(static_cast<int>(JVQV_TRACE_INFO), static_cast<int>(JVQV_TRACE_INFO), msgName, msg);
    JVQV_CODEC_RecordMsg(msg, kCodecTask);
    return true;
}

/* A wrapped handler whose payload goes back when there is one; a nonzero
 * result is written to the debug log and the module log. */
u32 Wrapped(JVQV_S_MESSAGE *msg, const char *msgName, u32 (*op)(JVQV_S_MESSAGE *), const char *failText)
{
    if (!Enter(msg, "pstUserMsg", msgName)) {
        return JVQV_ERR;
    }
    // The handler reads its parameters in the payload, so the buffer goes back only afterwards.
    const u32 ret = op(msg);
    GiveBack(msg);
    if (ret != JVQV_OK) {
        // failText is used as the format, so it needs exactly one conversion for a u32.
        JVQV_DEBUG_LOG(failText, ret);
        JVQV_LOG(JVQV_LOG_ERROR, failText, ret);
    }
    return ret;
}

/* The payload's decoder number, 28 or more when there is no usable payload. */
u32 AckDecNo(const JVQV_S_MESSAGE *msg)
{
    // Callers make sure that ulParam1 is not zero; only the size is checked here. The marker
    // returned for a short payload belongs to no active decoder, so JVQV_CodecGetDecIdxByDecNo
    // answers it with 28 and the message is refused in the usual way.
    if (msg->ulParam2 < sizeof(JVQV_DEC_ACK_PARAMS_S)) {
        DEC_ERR_REPORT("%s is Invalid![0x%x][0x%x]", "ulParam2", msg->ulParam2,
                       static_cast<u32>(sizeof(JVQV_DEC_ACK_PARAMS_S)));
        return JVQV_CODEC_DEC_NO_NONE;
    }
    return reinterpret_cast<const JVQV_DEC_ACK_PARAMS_S *>(msg->ulParam1)->word[JVQV_DEC_ACK_DEC_NO];
}

/* The opening of delete, pause and the screen-content pause: the message
 * recorded and the index of its payload's decoder, or 28 after the trace
 * (invalidText takes the index) with the payload given back. */
u32 RecordedDecIdx(JVQV_S_MESSAGE *msg, const char *msgName, const char *bufName, const char *invalidText)
{
    // Without a message or buffer there is nothing to give back, so this path returns at once and
    // records nothing.
    if (msg == nullptr || msg->ulParam1 == 0) {
        DEC_NULL_REPORT(msg == nullptr ? msgName : bufName);
        return JVQV_CODEC_DEC_NUM;
    }
    JVQV_CODEC_RecordMsg(msg, kCodecTask);
    const u32 decIdx = JVQV_CodecGetDecIdxByDecNo(AckDecNo(msg));
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        DEC_ERR_TRACE(invalidText, decIdx);
        // On failure the buffer is already returned here, so callers must leave without another
        // GiveBack; on success that duty passes to them.
        GiveBack(msg);
    }
    return decIdx;
}

/* Frees the repeat port when it names this decoder (repeat mode only). */
void ReleaseRepeatPort(u32 decIdx)
{
    if (JVQV_CodecGetIsRepeatDec() != 1) {
        return;
    }
    OsSem *sem = JVQV_CodecGetRepeatDecSem();
    JVQV_sm_p(sem);
    // The comparison is made under the semaphore, so a port held by another decoder is kept: port
    // 5 survives the pause of decoder 3 and becomes 28 when decoder 5 pauses.
    if (JVQV_CodecGetRepeatDecPort() == decIdx) {
        JVQV_CodecSetRepeatDecPort(JVQV_CODEC_DEC_NUM);
    }
    JVQV_sm_v(sem);
}

}  // namespace

extern "C" {

u32 JVQV_CodecDealCreateDecMsg(JVQV_S_MESSAGE *msg)
{
    if (!Enter(msg, "msg", "NUVI_VIDEO_MSG_SET_DEC_PARAM")) {
        return JVQV_ERR;
    }
    // The configuration is copied into the record during this call, which allows the buffer to go
    // back right after it.
    const u32 ret = JVQV_CodecDealCreateDec(msg);
    GiveBack(msg);
    if (ret == JVQV_OK) {
        DEC_INFO_TRACE("Create decoder succeed");
    } else {
        DEC_ERR_TRACE("Create decoder failed");
    }
    return ret;
}

u32 JVQV_CodecDealStartDecMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        DEC_NULL_REPORT("msg");
        return JVQV_ERR;
    }
    // Here ulParam1 is the decoder index itself and not an address, so there is no payload to
    // check or give back.
    const u32 decIdx = static_cast<u32>(msg->ulParam1);
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_TRACE("decIdx", decIdx);
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    if (rec == nullptr) {
        DEC_NULL_REPORT("decInfo");
        return JVQV_ERR;
    }
    // A single atomic store, made without the semaphore and without asking whether the decoder is
    // active. Creation and update set the same flag.
    St(rec->bStartFlag, 1u);
    DEC_INFO_TRACE("Decoder[%u] start flag is %u", decIdx, Ld(rec->bStartFlag));
    return JVQV_OK;
}

u32 JVQV_CodecDealUpdateDecMsg(JVQV_S_MESSAGE *msg)
{
    return Wrapped(msg, "MSG_APP_STMPROC_M3_UPDATE_DEC", JVQV_CodecDealUpdateDec,
                   "MSG_APP_STMPROC_M3_UPDATE_DEC FAIL!ulRet[0x%08x]");
}

u32 JVQV_CodecDealFreezeDecMsg(JVQV_S_MESSAGE *msg)
{
    return Wrapped(msg, "MSG_APP_STMPROC_M3_FREEZE_DEC", JVQV_CodecDealFreezeDec,
                   "MSG_APP_STMPROC_M3_FREEZE_DEC FAIL!ret[0x%08x]");
}

u32 JVQV_CodecDealSetDecNeedReportMsg(JVQV_S_MESSAGE *msg)
{
    if (!Enter(msg, "pstUserMsg", "MSG_APP_M3_SET_DEC_NEED_REPORT")) {
        return JVQV_ERR;
    }
    const u32 ret = JVQV_CodecDealSetDecNeedReport(msg);
    GiveBack(msg);
    // The failure texts take no result code, unlike those passed to Wrapped, which is why the
    // steps are written out here.
    if (ret != JVQV_OK) {
        JVQV_DEBUG_LOG("MSG_APP_M3_SET_DEC_NEED_REPORT FAILED!");
        JVQV_LOG(JVQV_LOG_ERROR, "MSG_APP_M3_SET_DEC_NEED_REPORT FAILED!");
    }
    return ret;
}

u32 JVQV_CodecSetDecOutputModeMsg(JVQV_S_MESSAGE *msg)
{
    return Wrapped(msg, "MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE", JVQV_CodecDealSetDecOutputMode,
                   "MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE FAIL!ret[0x%08x]");
}

u32 JVQV_CodecSetDecSecCapMsg(JVQV_S_MESSAGE *msg)
{
    return Wrapped(msg, "MSG_APP_STMPROC_SET_DEC_SEC_CAP", JVQV_CodecDealSetDecSecCap,
                   "MSG_APP_STMPROC_SET_DEC_SEC_CAP FAIL!ret[0x%08x]");
}

u32 JVQV_CodecSetDecDiscardModeMsg(JVQV_S_MESSAGE *msg)
{
    if (!Enter(msg, "pstUserMsg", "MSG_APP_STMPROC_SET_DEC_DISCARD_MODE")) {
        return JVQV_ERR;
    }
    // The mode travels in the sub-message number, so no payload is read and no decoder is looked
    // up.
    const u32 mode = msg->usSubMsgID;
    DEC_INFO_TRACE("set g_jvqvDecDiscardFrameFlag from %d to %u\n", static_cast<int>(Ld(g_jvqvDecDiscardFrameFlag)),
                   mode);
    St(g_jvqvDecDiscardFrameFlag, mode);
    JVQV_LOG(JVQV_LOG_INFO, "Set g_jvqvDecDiscardFrameFlag to %d.", static_cast<int>(mode));
    return JVQV_OK;
}

u32 JVQV_CodecDealDeleteDecMsg(JVQV_S_MESSAGE *msg)
{
    const u32 decIdx = RecordedDecIdx(msg, "userMsg", "userMsg->ulParam1", "decIdx is invalid!");
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    /* Before the semaphore: the packet path drops new frames at once. */
    St(rec->bIsDeleting, 1u);
    // Cleared ahead of the semaphore too, so the decoding state is already down while this thread
    // waits for a current holder to finish.
    St(rec->isDecodering, 0u);
    OsSem *sem = JVQV_CodecGetDecSemByIdx(decIdx);
    JVQV_sm_p(sem);
    // Clears bIsDeleting together with the other head words, so the mark set above ends inside the
    // semaphore, when the record is already inactive.
    const u32 ret = JVQV_CodecDealDeleteDec(rec);
    JVQV_sm_v(sem);
    if (ret != JVQV_OK) {
        JVQV_DEBUG_LOG("MSG_APP_STMPROC_M3_DELETE_DEC FAIL!ret[0x%08x]", ret);
        JVQV_LOG(JVQV_LOG_ERROR, "MSG_APP_STMPROC_M3_DELETE_DEC FAIL!ret[0x%08x]", ret);
    }
    GiveBack(msg);
    return ret;
}

void JVQV_CodecDeleteAllDec(void)
{
    for (u32 decIdx = 0; decIdx < JVQV_CODEC_DEC_NUM; decIdx++) {
        JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
        OsSem *sem = JVQV_CodecGetDecSemByIdx(decIdx);
        // Unused records are skipped, so the plug-in is asked to delete only decoders that were
        // created.
        if (rec == nullptr || sem == nullptr || Ld(rec->bIsActive) == 0) {
            continue;
        }
        St(rec->bIsDeleting, 1u);
        St(rec->isDecodering, 0u);
        JVQV_sm_p(sem);
        // A failure is logged and the loop goes on, so one decoder that cannot be deleted does not
        // keep the others alive.
        if (JVQV_CodecDealDeleteDec(rec) != JVQV_OK) {
            JVQV_LOG(JVQV_LOG_ERROR, "Dec[%u] delete at the engine's end failed", decIdx);
        }
        JVQV_sm_v(sem);
    }
}

u32 JVQV_CodecDealPauseDecMsg(JVQV_S_MESSAGE *msg)
{
    const u32 decIdx = RecordedDecIdx(msg, "msg", "msg->ulParam1", "decIdx is invalid!");
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    OsSem *sem = JVQV_CodecGetDecSemByIdx(decIdx);
    JVQV_sm_p(sem);
    const u32 ret = JVQV_CodeczOrizaPauseDec(decIdx);
    // The state is reset whatever the plug-in answered; a failed pause shows only in the trace and
    // the result. The record stays active, so the decoder can still be found by its number.
    St(rec->isDecodering, 0u);
    St(rec->isRepeating, 0u);
    St(rec->stStat.bNeedReport, 1u);
    // Takes the repeat semaphore inside the decoder semaphore, the same order as in
    // JVQV_CodecDealDeleteDec.
    ReleaseRepeatPort(decIdx);
    JVQV_sm_v(sem);
    if (ret == JVQV_OK) {
        DEC_INFO_TRACE("Pause decoder succeed");
    } else {
        DEC_ERR_TRACE("Pause decoder failed, ret[0x%08x]", ret);
    }
    GiveBack(msg);
    return ret;
}

void JVQV_CodecDealPauseOrResumeSCCDecMsg(JVQV_S_MESSAGE *msg, u32 isPauseDec)
{
    // The text for an invalid decoder takes the index, which is 28 whenever the look-up fails.
    const u32 decIdx = RecordedDecIdx(msg, "pstUserMsg", "pstUserMsg->ulParam1", "Get Dec[%u] Chn Error!");
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        return;
    }
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    DEC_INFO_TRACE("SCC Dec decIdx[%u], isPauseDec[%d]!", decIdx, static_cast<int>(isPauseDec));
    OsSem *sem = JVQV_CodecGetDecSemByIdx(decIdx);
    if (sem == nullptr) {
        DEC_ERR_TRACE("DecIdx[%u] can not get decSem!", decIdx);
        GiveBack(msg);
        return;
    }
    JVQV_sm_p(sem);
    // The old value has to be read before the store below, and both under the semaphore, so that
    // two messages cannot see the same change.
    const u32 old = Ld(rec->isPauseDec);
    St(rec->isPauseDec, isPauseDec);
    if (isPauseDec == 0 && old == 1) {
        DEC_INFO_TRACE("scc resume: requst I Frame!");
        JVQV_CodecIFrameReq(decIdx, 1);
    }
    JVQV_sm_v(sem);
    GiveBack(msg);
}

void JVQV_CodecPrintDecInfo(u32 decIdx)
{
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_TRACE("decIdx", decIdx);
        return;
    }
    const JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    JVQV_LOG(JVQV_LOG_INFO,
             "\r\n--------------------------------------------Decoder Static Info "
             "Begin----------------------------------------------------------\r\nIDX  DEC   DecOK   DecERR  Discard "
             "FstI  DecI  NormalI   OkI   ErrI  DecFR StmFr VPOutNum VPFR  W  x  H  DecFreq LostPK IDR\r\n");
    // An inactive decoder prints just the heading and the closing line.
    if (Ld(rec->bIsActive) != 0) {
        const JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
        // Each counter is loaded on its own and without the semaphore, so a row printed during
        // decoding can mix values from slightly different moments. The order of the arguments must
        // follow the column titles above.
        JVQV_LOG(JVQV_LOG_INFO,
                 "\r\n%2u  %2u  %8u  %6u  %6u  %3u  %6u  %6u  %6u  %6u  %3u  %3u  %8u  %3u  %4u%1s%4u  %3u  %6u  %2u\r\n",
                 decIdx, Ld(rec->udwDecNo), Ld(st.ulDecOkNum), Ld(st.ulDecErrNum), Ld(st.ulDiscardNum),
                 Ld(rec->bFstIFrm), Ld(st.ulDecINum), Ld(st.ulNormalINum), Ld(st.ulOkINum), Ld(st.ulErrINum),
                 Ld(st.ulDecFR), Ld(st.ulStmFr), Ld(st.ulVPOutNum), Ld(st.ulVPFR), Ld(st.ulWidth), "x",
                 Ld(st.ulHeight), Ld(st.ulDecFreq), Ld(st.ulLostPkNum), Ld(st.ulIDRcompleteFlag));
    }
    JVQV_LOG(JVQV_LOG_INFO,
             "\r\n--------------------------------------------Decoder Static Info "
             "END------------------------------------------------------------\r\n\r\n");
}

}  // extern "C"
