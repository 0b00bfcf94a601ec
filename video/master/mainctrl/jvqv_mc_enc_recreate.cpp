/*
 * Recreation of a running encoder and the two loops of a conference. A
 * change that cannot be applied in place deletes the encoder stream (the
 * adapter's JVQV_MC_DeleteEnc), restores its records and creates it again
 * through the creation path (jvqv_mc_enc_create.cpp); the same entry updates
 * in place on request. The local loop feeds an encoder port straight into a
 * decoder port; the remote loop sends a received stream back to the far end
 * through a send stream. Both transfers live in the adapter's tables, behind
 * their own semaphore. Everything here runs on the VCTL thread; the callers
 * hold m_stJvqvMcConfSem unless a handler below takes it.
 */
#include "jvqv_m_adapter.h"
#include "jvqv_m_enc_stm.h"
#include "jvqv_m_later_parts.h"
#include "jvqv_mc_dec.h"
#include "mc_internal.h"

u32 g_bJvqvLocLoopNoConf = 0;

namespace {

constexpr u32 kEncStmFirst = VIDEO_ENC_STREAM_BEGIN;
constexpr u32 kEncStmLast = VIDEO_ENC_STREAM_END;
constexpr u32 kDecStmLast = VIDEO_REM_STREAM_BUTT - 1;
constexpr u32 kNoCpu = 0xFFFFFFFFu;
constexpr u16 kMsgIFrameReq = 0x6007;  // MSG_APP_STMPROC_M3_IFRAME_REQ
constexpr u32 kReqRemLoopClose = 3;    // key-frame request kind: a remote loop was closed
constexpr u32 kSwCodecType = 0;        // the software H.264 encoder
constexpr u32 kSwMaxWidth = 1920;
constexpr u32 kSwMaxHeight = 1080;
constexpr float kSwFrameRate = 30.0f;

/* Codes of the recreation. */
constexpr u32 kErrReStm = 0x70000801;
constexpr u32 kErrRePort = 0x70000802;
constexpr u32 kErrReInfo = 0x70000804;
constexpr u32 kErrReCfg = 0x70000805;
constexpr u32 kErrReDelete = 0x70000806;
constexpr u32 kErrReCfgAfter = 0x70000807;
/* Codes of the local loop. */
constexpr u32 kErrLoopStm = 0x70000761;
constexpr u32 kErrSvcNotConf = 0x70000762;
constexpr u32 kErrLoopYet = 0x70000763;      // open: looping already; SVC close: no loop found
constexpr u32 kErrLoopNotEnabled = 0x70000764;
constexpr u32 kErrSvcDecStm = 0x70000765;
constexpr u32 kErrNotInLoop = 0x70000766;    // close: not looping; SVC close: transfer failed
constexpr u32 kErrCloseTransfer = 0x70000767;
constexpr u32 kErrLcEncStm = 0x70000770;
constexpr u32 kErrLcDecStm = 0x70000771;
constexpr u32 kErrLcEncPort = 0x70000772;
constexpr u32 kErrLcEncPortInfo = 0x70000773;
constexpr u32 kErrLcDecPort = 0x70000774;
constexpr u32 kErrLcFreeze = 0x70000775;
constexpr u32 kErrLcDecPortInfo = 0x70000776;
constexpr u32 kErrLcStart = 0x70000777;
constexpr u32 kErrLcStopOrKey = 0x70000778;
/* Codes of the remote loop. */
constexpr u32 kErrRmReqStm = 0x70000781;
constexpr u32 kErrRmDecStm = 0x70000791;
constexpr u32 kErrRmEncStm = 0x70000792;
constexpr u32 kErrRmSrcChn = 0x70000793;
constexpr u32 kErrRmDstChn = 0x70000794;
constexpr u32 kErrRmDecPort = 0x70000795;
constexpr u32 kErrRmEncPort = 0x70000796;
constexpr u32 kErrRmStart = 0x70000797;
constexpr u32 kErrRmStop = 0x70000798;
constexpr u32 kErrRmNoBuffer = 0x70000799;
constexpr u32 kErrRmEncPortInfo = 0x7000079a;
constexpr u32 kErrRmNoCpu = 0x7000079b;
constexpr u32 kErrRmSend = 0x70000800;

/* The test counters a debug dump shows: 0..11 along the recreation, 20..23 around its message. */
enum Dot : u32 {
    kDotEntry = 0, kDotStm, kDotPort, kDotNotUpdate, kDotCopied, kDotDeleted, kDotEnabled, kDotRestored,
    kDotFlags, kDotCreated, kDotLoop, kDotDone,
    kDotMsg = 20, kDotConfSem, kDotCapSem, kDotMsgDone,
};

bool IsEncStm(u32 stmNo) { return stmNo >= kEncStmFirst && stmNo <= kEncStmLast; }

void TraceMsg(const JVQV_S_MESSAGE *head)
{
    JVQV_McRecordMsg(head);
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO),
                      JVQV_GetMsgNameByMsgId(head->usMsgID), head);
}

// The restored record as a recreation hands it to the creation: every parameter block counts as set, the
// capture as connected, and nothing of the annotation or of a wireless-auxiliary start is carried over.
void MarkRestored(VIDEO_S_STM_ENC_INFO &info)
{
    info.FecSetFlag = 1;
    info.EncParamsFlag = 1;
    info.PreParamsFlag = 1;
    info.H264CapParamsFlag = 1;
    info.bEncParamsExFlag = 1;
    info.bConnect = 1;
    info.ulInnerReCreateWord = 1;
    info.bAnnotation = 0;
    info.isAnnoPageSrc = 0;
    info.bAnnoReCreate = 0;
    info.bEncStarted = 0;
}

u32 Fail(u32 code, const char *what)
{
    MC_ERR_TRACE("%s failed: 0x%08x", what, code);
    return code;
}

// The receive stream of a local loop in a conference: the one it was opened to, else the first enabled
// receive stream of the send stream's type (0 when none).
u32 LocLoopPartner(u32 encStmNo)
{
    const u32 dst = JVQV_StmEnc_GetDstStreamNo(encStmNo);
    return dst <= kDecStmLast ? dst : JVQV_GetLocLoopDecStream(encStmNo, 1);
}

}  // namespace

u32 JVQV_IsInLocalLoop(void) { return g_bJvqvLocLoopNoConf; }

u32 JVQV_EncIsLocalLooping(u32 stmNo)
{
    if (g_bJvqvLocLoopNoConf == 1 || JVQV_StmEnc_IsLocLoopInConf(stmNo) == 1 ||
        JVQV_StmEnc_IsLocLoopOutConf(stmNo) == 1) {
        return 1;
    }
    return 0;
}

/* ---- recreation ---- */

u32 JVQV_McDealEncReCreate(u32 stmNo, u32 bInnerReCreate, u32 bUpdateEnc)
{
    MC_INFO_TRACE("Recreate encoder. StmNo[%d] bInnerReCreate[%d] bUpdateEnc[%d]!", static_cast<int>(stmNo),
                  static_cast<int>(bInnerReCreate), static_cast<int>(bUpdateEnc));
    JVQV_McTestDotAdd(kDotEntry);
    if (!IsEncStm(stmNo)) {
        return Fail(kErrReStm, "recreate: stream number");
    }
    JVQV_McTestDotAdd(kDotStm);
    const u32 port = JVQV_StmEnc_GetPortNo(stmNo);
    if (port >= JVQV_ENC_PORT_BUTT) {
        MC_ERR_TRACE("Enc[%u] get port No failed!", stmNo);
        return kErrRePort;
    }
    JVQV_McTestDotAdd(kDotPort);
    if (bUpdateEnc == 1) {
        const u32 ret = JVQV_McDealUpdateEnc(stmNo);
        if (ret != 0) {
            MC_ERR_TRACE("ulEncStreamNo[%u] Update Fail! Ret[0x%x]", stmNo, ret);
            MC_LOG_ERR("ulEncStreamNo[%u] Update Fail! Ret[0x%x]", stmNo, ret);
        }
        return ret;
    }
    JVQV_McTestDotAdd(kDotNotUpdate);
    VIDEO_S_STM_ENC_INFO *info = JVQV_StmEnc_GetStmInfoPtr(stmNo);
    if (info == nullptr) {
        return Fail(kErrReInfo, "recreate: information record");
    }
    const VIDEO_S_STM_ENC_INFO savedInfo = *info;
    const VIDEO_S_STM_ENC_CFG *cfg = JVQV_StmEnc_GetStmCfgInfoPtr(stmNo);
    if (cfg == nullptr) {
        return Fail(kErrReCfg, "recreate: configuration record");
    }
    const VIDEO_S_STM_ENC_CFG savedCfg = *cfg;
    JVQV_McTestDotAdd(kDotCopied);
    if (JVQV_Enc_IsReady(port) == 1) {
        if (info->bAnnotation != 0 && info->isAnnoPageSrc == 0) {
            info->bAnnoReCreate = 1;
            MC_WARN_TRACE("[W]: Enc port[%u] is deleted.", port);
            return 0;
        }
        const u32 ret = JVQV_MC_DeleteEnc(stmNo, bInnerReCreate != 0 ? 1 : 0);
        if (ret != 0) {
            MC_ERR_TRACE("Err[0x%08x] to delete EncStm[%u] for its recreation.", ret, stmNo);
            MC_LOG_ERR("Err[0x%08x] to delete EncStm[%u] for its recreation.", ret, stmNo);
            return kErrReDelete;
        }
    } else {
        MC_WARN_TRACE("Enc port[%u] is not ready: nothing to delete.", port);
    }
    JVQV_McTestDotAdd(kDotDeleted);
    JVQV_Stm_SetEnableIcon(stmNo, 1);
    JVQV_McTestDotAdd(kDotEnabled);
    VIDEO_S_STM_ENC_CFG *cfgAfter = JVQV_StmEnc_GetStmCfgInfoPtr(stmNo);
    if (cfgAfter == nullptr) {
        return Fail(kErrReCfgAfter, "recreate: configuration record after the deletion");
    }
    *cfgAfter = savedCfg;
    *info = savedInfo;
    JVQV_McTestDotAdd(kDotRestored);
    MarkRestored(*info);
    JVQV_McTestDotAdd(kDotFlags);
    u32 ret = JVQV_McDealEncOneStm(stmNo, bInnerReCreate, 0);
    if (ret != 0) {
        MC_ERR_TRACE("ulEncStreamNo[%u] Recreate Fail! Ret[0x%x]", stmNo, ret);
        MC_LOG_ERR("ulEncStreamNo[%u] Recreate Fail! Ret[0x%x]", stmNo, ret);
        return ret;
    }
    JVQV_McTestDotAdd(kDotCreated);
    if (savedCfg.bLocLoopInConf == 1) {
        const u32 dst = savedCfg.ulDstStreamNo;
        JVQV_StmEnc_SetLocLoopInConf(0, stmNo, VIDEO_STREAM_NO_BUTT);
        ret = JVQV_McOpenLocLoopInConf(stmNo, dst);
        if (ret != 0) {
            MC_ERR_TRACE("Err[0x%08x] to reopen loc-loop in conf. EncStm[%u]->DecStm[%u].", ret, stmNo, dst);
            MC_LOG_ERR("Err[0x%08x] to reopen loc-loop in conf. EncStm[%u]->DecStm[%u].", ret, stmNo, dst);
            return ret;
        }
    }
    JVQV_McTestDotAdd(kDotLoop);
    JVQV_McTestDotAdd(kDotDone);
    return 0;
}

void JVQV_McDealEncReCreateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstUserMsg");
        return;
    }
    TraceMsg(msg);
    JVQV_McTestDotAdd(kDotMsg);
    // The capture semaphore is not held across the recreation: the port fill of the creation takes it for
    // its copy of the capture record, and it is no recursive lock.
    JVQV_sm_p(&m_stJvqvMcConfSem);
    JVQV_McTestDotAdd(kDotConfSem);
    JVQV_McTestDotAdd(kDotCapSem);
    const u32 ret = JVQV_McDealEncReCreate(static_cast<u32>(msg->ulParam1), 1, 0);
    JVQV_sm_v(&m_stJvqvMcConfSem);
    JVQV_McTestDotAdd(kDotMsgDone);
    if (ret != 0) {
        MC_ERR_TRACE("VIDEO_RECREATE_ENC_STM FAIL!ulRet[0x%08x]", ret);
        MC_LOG_ERR("VIDEO_RECREATE_ENC_STM FAIL!ulRet[0x%08x]", ret);
    }
}

u32 JVQV_McDealSWEncReCreate(u32 stmNo)
{
    VIDEO_S_STM_ENC_INFO *info = JVQV_StmEnc_GetStmInfoPtr(stmNo);
    if (info == nullptr) {
        MC_ERR_TRACE("JVQV_McDealSWEncReCreate faild[%d]!", static_cast<int>(stmNo));
        MC_LOG_ERR("JVQV_McDealSWEncReCreate faild[%d]!", static_cast<int>(stmNo));
        return 1;
    }
    JVQ_V_ENC_PARAMS &p = info->stEncParams;
    p.eCodecType = kSwCodecType;
    if (p.uiWidth > kSwMaxWidth && p.uiHeight > kSwMaxHeight) {
        p.uiWidth = kSwMaxWidth;
        p.uiHeight = kSwMaxHeight;
        p.fFrameRate = kSwFrameRate;
    }
    const u32 ret = JVQV_McDealEncReCreate(stmNo, 1, 0);
    if (ret != 0) {
        MC_ERR_TRACE("EncStm[%u] Change codecType Fail! ret[%u] eCodeType[%u]", stmNo, ret, p.eCodecType);
        MC_LOG_ERR("EncStm[%u] Change codecType Fail! ret[%u] eCodeType[%u]", stmNo, ret, p.eCodecType);
    }
    return ret;
}

void JVQV_McDealSWEncReCreateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstUserMsg");
        return;
    }
    MC_INFO_TRACE("Recv VIDEO_RECREATE_SWENC_STM!");
    TraceMsg(msg);
    const u32 ret = JVQV_McDealSWEncReCreate(static_cast<u32>(msg->ulParam1));
    if (ret != 0) {
        MC_ERR_TRACE("VIDEO_RECREATE_SWENC_STM FAIL!ulRet[0x%08x]", ret);
        MC_LOG_ERR("VIDEO_RECREATE_SWENC_STM FAIL!ulRet[0x%08x]", ret);
    }
}

/* ---- local loop in a conference ---- */

u32 JVQV_LocLoopInConf(u32 bOpen, u32 encStmNo, u32 decStmNo)
{
    if (!IsEncStm(encStmNo)) {
        return Fail(kErrLcEncStm, "loc-loop: send stream");
    }
    if (decStmNo > kDecStmLast) {
        return Fail(kErrLcDecStm, "loc-loop: receive stream");
    }
    const u32 encPort = JVQV_StmEnc_GetPortNo(encStmNo);
    if (encPort >= JVQV_ENC_PORT_BUTT) {
        return Fail(kErrLcEncPort, "loc-loop: encoder port");
    }
    VIDEO_S_ENC_PORT_INFO *enc = JVQV_Enc_GetPortInfoPtr(encPort);
    if (enc == nullptr) {
        return Fail(kErrLcEncPortInfo, "loc-loop: encoder port record");
    }
    const u32 decPort = JVQV_StmDec_GetPortNo(decStmNo);
    if (decPort >= JVQV_DEC_PORT_BUTT) {
        return Fail(kErrLcDecPort, "loc-loop: decoder port");
    }
    if (JVQV_McFreezeDecoder(decPort, 1) != 0) {
        return Fail(kErrLcFreeze, "loc-loop: decoder freeze");
    }
    if (bOpen == 1) {
        if (JVQV_Dec_GetPortInfoPtr(decPort) == nullptr) {
            return Fail(kErrLcDecPortInfo, "loc-loop: decoder port record");
        }
        if (JvqvLoopLcStm(encPort, enc->ulBitRate, decPort, enc->bIsSvc != 0 ? 1 : 0) != 0) {
            return Fail(kErrLcStart, "loc-loop: transfer start");
        }
        enc->bLocLoop = 1;
        enc->dstDecPortNo = decPort;
        if (JVQV_DealSetIFrame(encStmNo, 1) != 0) {
            return Fail(kErrLcStopOrKey, "loc-loop: key frame");
        }
        return 0;
    }
    if (JvqvStopLoopLcStm(encPort) != 0) {
        return Fail(kErrLcStopOrKey, "loc-loop: transfer stop");
    }
    enc->bLocLoop = 0;
    enc->dstDecPortNo = JVQV_DEC_PORT_BUTT;
    JVQV_StmDec_IncRemIFrameReqNum(decStmNo, JVQV_ReqIFrame(decStmNo));
    return 0;
}

u32 JVQV_McOpenLocLoopInConf(u32 encStmNo, u32 decStmNo)
{
    if (!IsEncStm(encStmNo)) {
        return Fail(kErrLoopStm, "open loc-loop: send stream");
    }
    if (JVQV_EncIsLocalLooping(encStmNo) == 1) {
        MC_ERR_TRACE("Have in loop yet!ulEncStmNo[%u]", encStmNo);
        return kErrLoopYet;
    }
    if (JVQV_Stm_IsEnabled(encStmNo) == 0) {
        return Fail(kErrLoopNotEnabled, "open loc-loop: stream not enabled");
    }
    const u32 ret = JVQV_LocLoopInConf(1, encStmNo, decStmNo);
    if (ret != 0) {
        return ret;
    }
    JVQV_StmEnc_SetLocLoopInConf(1, encStmNo, decStmNo);
    JVQV_StmDec_SetLocLoopInConf(decStmNo, encStmNo, 1);
    MC_LOG_INFO("open loc-loop in conf. EncStm[%u]->DecStm[%u].", encStmNo, decStmNo);
    return 0;
}

u32 JVQV_McCloseLocLoopInConf(u32 encStmNo)
{
    if (!IsEncStm(encStmNo)) {
        return Fail(kErrLoopStm, "close loc-loop: send stream");
    }
    if (JVQV_StmEnc_IsLocLoopInConf(encStmNo) != 1) {
        return Fail(kErrNotInLoop, "close loc-loop: not in loop");
    }
    const u32 decStmNo = LocLoopPartner(encStmNo);
    if (JVQV_LocLoopInConf(0, encStmNo, decStmNo) != 0) {
        return Fail(kErrCloseTransfer, "close loc-loop: transfer");
    }
    JVQV_StmEnc_SetLocLoopInConf(0, encStmNo, VIDEO_STREAM_NO_BUTT);
    JVQV_StmDec_SetLocLoopInConf(decStmNo, VIDEO_STREAM_NO_BUTT, 0);
    MC_LOG_INFO("close loc-loop in conf. EncStm[%u]->DecStm[%u].", encStmNo, decStmNo);
    return 0;
}

u32 JVQV_McCloseLocLoopInSvcConf(void)
{
    if (JVQV_IsSvcConf() != 1) {
        MC_ERR_TRACE("Have not in svc conf! loop in svc conf fail! IsSvcConf[%u]", JVQV_IsSvcConf());
        return kErrSvcNotConf;
    }
    u32 enc = VIDEO_STREAM_NO_BUTT;
    u32 dec = VIDEO_STREAM_NO_BUTT;
    if (JVQV_StmEnc_FindLocLoopInConfStmNo(&enc, &dec) != 0) {
        return Fail(kErrLoopYet, "close loc-loop in svc conf: no loop");
    }
    if (!IsEncStm(enc)) {
        return Fail(kErrLoopNotEnabled, "close loc-loop in svc conf: send stream");
    }
    if (dec > kDecStmLast) {
        return Fail(kErrSvcDecStm, "close loc-loop in svc conf: receive stream");
    }
    if (JVQV_LocLoopInConf(0, enc, dec) != 0) {
        return Fail(kErrNotInLoop, "close loc-loop in svc conf: transfer");
    }
    const u32 decPort = JVQV_StmDec_GetPortNo(dec);
    if (decPort >= JVQV_DEC_PORT_BUTT) {
        MC_ERR_TRACE("DecStm[%u] has no decoder port.", dec);
        return 1;
    }
    JvqvDecNeedReportList list{};
    list.count = 1;
    list.entry[0].decPortNo = decPort;
    list.entry[0].needReport = 1;
    if (JVQV_McDealSetDecNeedReport(&list) != 0) {
        MC_ERR_TRACE("set dec need report Fail!.");
        MC_LOG_ERR("set dec need report Fail!.");
    }
    JVQV_StmEnc_SetLocLoopInConf(0, enc, VIDEO_STREAM_NO_BUTT);
    JVQV_StmDec_SetLocLoopInConf(dec, VIDEO_STREAM_NO_BUTT, 0);
    MC_LOG_INFO("close loc-loop in svc conf. EncStm[%u]->DecStm[%u].", enc, dec);
    return 0;
}

/* ---- remote loop in a conference ---- */

u32 JVQV_RemLoopInConf(u32 decStmNo, u32 encStmNo, u32 bOpen)
{
    if (decStmNo > kDecStmLast) {
        return Fail(kErrRmDecStm, "rem-loop: receive stream");
    }
    if (!IsEncStm(encStmNo)) {
        return Fail(kErrRmEncStm, "rem-loop: send stream");
    }
    const u32 srcChannel = JVQV_StmDec_GetChannelNo(decStmNo);
    const u32 dstChannel = JVQV_StmEnc_GetChannelNo(encStmNo);
    const u32 decPort = JVQV_StmDec_GetPortNo(decStmNo);
    const u32 encPort = JVQV_StmEnc_GetPortNo(encStmNo);
    if (srcChannel >= VIDEO_STREAM_NO_BUTT) {
        return Fail(kErrRmSrcChn, "rem-loop: source channel");
    }
    if (dstChannel >= VIDEO_STREAM_NO_BUTT) {
        return Fail(kErrRmDstChn, "rem-loop: destination channel");
    }
    if (decPort >= JVQV_DEC_PORT_BUTT) {
        return Fail(kErrRmDecPort, "rem-loop: decoder port");
    }
    if (encPort >= JVQV_ENC_PORT_BUTT) {
        return Fail(kErrRmEncPort, "rem-loop: encoder port");
    }
    if (bOpen == 1) {
        if (JvqvLoopRmStm(srcChannel, decStmNo, dstChannel, encStmNo) != 0) {
            return Fail(kErrRmStart, "rem-loop: transfer start");
        }
        JVQV_Dec_SetRemLoop(decPort, encPort, 1);
        JVQV_StmDec_SetRemLoop(decStmNo, encStmNo, 1);
        MC_INFO_TRACE("open Rem-Loop: EncStm[%u] -> DecStm[%u]", encStmNo, decStmNo);
        JVQV_StmDec_IncRemIFrameReqNum(decStmNo, JVQV_ReqIFrame(decStmNo));
        return 0;
    }
    if (JvqvStopLoopRmStm(srcChannel) != 0) {
        return Fail(kErrRmStop, "rem-loop: transfer stop");
    }
    JVQV_Dec_SetRemLoop(decPort, JVQV_ENC_PORT_BUTT, 0);
    JVQV_StmDec_SetRemLoop(decStmNo, VIDEO_STREAM_NO_BUTT, 0);
    // The send stream carries its own pictures again: its encoder starts with a key frame.
    const VIDEO_S_ENC_PORT_INFO *enc = JVQV_Enc_GetPortInfoPtr(encPort);
    if (enc == nullptr) {
        return Fail(kErrRmEncPortInfo, "rem-loop: encoder port record");
    }
    if (enc->udwEncCpuId == kNoCpu) {
        return Fail(kErrRmNoCpu, "rem-loop: encoder CPU");
    }
    bool noBuffer = false;
    const u32 ret = McSendVspcCommand(enc->udwEncCpuId, kMsgIFrameReq, [encPort](u32 *w) { w[0] = encPort; },
                                      &noBuffer);
    if (noBuffer) {
        return Fail(kErrRmNoBuffer, "rem-loop: command buffer");
    }
    if (ret != JVQV_OK) {
        return Fail(kErrRmSend, "rem-loop: MSG_APP_STMPROC_M3_IFRAME_REQ");
    }
    JVQV_Enc_RecordIFrmReq(encPort, kReqRemLoopClose);
    return 0;
}

u32 JVQV_McSetRemLoopInConf(u32 decStmNo, u32 bOpen)
{
    if (decStmNo > kDecStmLast) {
        return Fail(kErrRmReqStm, "set rem-loop: receive stream");
    }
    if (JVQV_Stm_IsEnabled(decStmNo) == 0) {
        MC_ERR_TRACE("ulDecStmNo[%u] is not enable!", decStmNo);
        return kErrLoopYet;
    }
    u32 encStm = JVQV_StmDec_GetRemLoopEncStm(decStmNo);
    if (encStm >= VIDEO_STREAM_NO_BUTT) {
        MC_WARN_TRACE("invalid EncStm[%u]. set EncStm = %u.", encStm, kEncStmFirst);
        encStm = kEncStmFirst;
    }
    if (JVQV_StmEnc_IsLocLoopInConf(encStm) == 1 || JVQV_StmEnc_IsLocLoopOutConf(encStm) == 1) {
        MC_ERR_TRACE("failed to set rem-loop. EncStm[%u] is in loc-loop yet.", encStm);
        return kErrLoopNotEnabled;
    }
    const u32 open = bOpen == 1 ? 1 : 0;
    const u32 ret = JVQV_RemLoopInConf(decStmNo, encStm, open);
    if (ret != 0) {
        MC_LOG_ERR("Err[0x%08x] to %s rem-loop. EncStm[%u]->DecStm[%u].", ret, open == 1 ? "open" : "close", encStm,
                   decStmNo);
    }
    JVQV_StmEnc_SetRemLoopParam(decStmNo, encStm, open);
    if (open == 1) {
        MC_INFO_TRACE("open rem-loop in conf. EncStm[%u]->DecStm[%u].", encStm, decStmNo);
    } else {
        MC_INFO_TRACE("close rem-loop in conf. EncStm[%u]->DecStm[%u].", encStm, decStmNo);
    }
    return 0;
}
