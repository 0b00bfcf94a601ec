/*
 * Main-control functions of the adapter around a conference: start (reset
 * every stream and port, except those of the wireless auxiliary stream,
 * whose receive path outlives conferences) and end (delete every encoder
 * and decoder, drop every switch route, stop the send timer), VLCM's 10 ms
 * send timer (running while packets wait in a ready ring), the wireless auxiliary and screen-content checks, the
 * frame-rate rules of the encoder format policy, the VIO feedback
 * registration, and the mouse stream connection.
 */
#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_m_enc_stm.h"
#include "jvqv_m_internal.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_mc_dec.h"

namespace {

/* The send timer: VLCM drains the ready rings on it while packets wait
 * there for a switch buffer; with every ring empty it stops. */
JvqvDemandTimer g_stmSendTimer(1, TASKIDX_VLCM, TASKIDX_VLCM, SEND_STMMSG_P10MS);

constexpr u32 kSccCodec = 13;

bool AnyReadyPackets()
{
    for (u32 c = VIDEO_ENC_STREAM_BEGIN; c <= VIDEO_ENC_STREAM_END; ++c) {
        if (JvqvGetReadyCount(c) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

u64 JvqvGetStmSendTimerId(void) { return g_stmSendTimer.Id(); }

u32 JVQV_SetStmSend10MSTimer(void)
{
    if (!g_stmSendTimer.Kick()) {
        ADP_ERR("Err to create SEND_STMMSG_P10MS timer.");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQV_KillStmSend10MSTimer(void)
{
    if (g_stmSendTimer.Id() == 0) {
        ADP_ERR("invalid timer ID.");
        return JVQV_ERR;
    }
    g_stmSendTimer.Stop();
    ADP_INFO("succeed to delete SEND_STMMSG_P10MS timer.");
    return JVQV_OK;
}

void JvqvStmSendTimerIdle(void) { g_stmSendTimer.IdleUnless(AnyReadyPackets); }

u32 JVQV_Conf_Initial(void)
{
    // Packets queue only when the switch had no buffer; the timer comes with the first.
    if (g_stmSendTimer.Id() != 0 || !AnyReadyPackets()) {
        return JVQV_OK;
    }
    ADP_INFO("set 10 ms timer for message's sending.");
    const u32 ret = JVQV_SetStmSend10MSTimer();
    if (ret != 0) {
        ADP_ERR("failed to set timer.");
    }
    return ret;
}

u32 JvqvConfDeInitial(void)
{
    if (g_stmSendTimer.Id() == 0) {
        return JVQV_OK;
    }
    const u32 ret = JVQV_KillStmSend10MSTimer();
    if (ret != 0) {
        ADP_ERR("failed to delete timer.");
    }
    return ret;
}

void JVQV_McInitConf(void)
{
    ADP_INFO("Initial EncStm[%u~%u], DecStm[%u~%u], EncPort[0~%u], DecPort[0~%u].", VIDEO_ENC_STREAM_BEGIN,
             VIDEO_ENC_STREAM_END + 1, 0u, VIDEO_REM_STREAM_BUTT, JVQV_ENC_PORT_BUTT, JVQV_DEC_PORT_BUTT);
    for (u32 s = VIDEO_ENC_STREAM_BEGIN; s <= VIDEO_ENC_STREAM_END; ++s) {
        JVQV_StmEnc_Initial(s);
    }
    for (u32 r = 0; r < VIDEO_REM_STREAM_BUTT; ++r) {
        if (!JVQV_IsStmZirAux(r)) {
            JVQV_StmDec_Initial(r);
        }
    }
    for (u32 p = 0; p < JVQV_ENC_PORT_BUTT; ++p) {
        JVQV_Enc_Initial(p);
    }
    for (u32 p = 0; p < JVQV_DEC_PORT_BUTT; ++p) {
        if (!JvqvIsZirAuxDecPort(p)) {
            JVQV_Dec_Initial(p);
        }
    }
    ADP_INFO("initial CommAdp, Stm, Conf.");
    (void)JvqvInitCommAdpStartConf();
    (void)JvqvInitStmInConf();
    // The end of the last conference killed the send timer; packets still queued bring it back.
    if (JVQV_Conf_Initial() != 0) {
        ADP_ERR("JVQV_Conf_Initial error.");
    }
}

void JVQV_EndConf(void)
{
    ADP_INFO("cancel title of conf");
    JVQV_SetAddMoreSkipIcon(0);
    JVQV_SetReDecModeIcon(0);
    JVQV_McSetIsAuxDelay(0);
    JVQV_SetSvcConfIcon(0);
    ADP_INFO("delete all Enc-streams.");
    for (u32 s = VIDEO_ENC_STREAM_BEGIN; s <= VIDEO_ENC_STREAM_END; ++s) {
        if (JVQV_MC_DeleteEnc(s, 0) == 0) {
            ADP_INFO("succeed to delete EncStm %u.", s);
        } else {
            JVQV_StmEnc_Initial(s);
        }
    }
    ADP_INFO("delete all Dec-streams:");
    for (u32 r = 0; r < VIDEO_REM_STREAM_BUTT; ++r) {
        if (JVQV_MC_DeleteDec(r, 0) == 0) {
            ADP_INFO("succeed to delete DecStm %u.", r);
        } else {
            JVQV_StmDec_Initial(r);
        }
    }
    (void)JVQV_McDelAllSwhvRoute();
    const u32 ret = JvqvConfDeInitial();
    if (ret != 0) {
        ADP_ERR("failed(%u) to de-initial conf.", ret);
    } else {
        ADP_INFO("succeed to de-initial conf.");
    }
}

bool JVQV_bIsZirAuxEncPort(u32 encPortNo)
{
    VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(encPortNo);
    if (p == nullptr) {
        return false;
    }
    if (JVQV_Enc_IsReady(encPortNo) != 1) {
        ADP_INFO("EncPortNo %u is not enabled.", encPortNo);
        return false;
    }
    return p->ulStreamType == JVQV_STM_TYPE_ZIR_AUX;
}

bool JvqvIsZirAuxDecPort(u32 decPortNo)
{
    VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(decPortNo);
    return p != nullptr && p->StreamType == JVQV_STM_TYPE_ZIR_AUX && JVQV_Dec_IsReady(decPortNo);
}

bool JVQV_IsStmZirAux(u32 stmNo)
{
    if (AdpIsEncStm(stmNo)) {
        VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(JVQV_StmEnc_GetPortNo(stmNo));
        return p != nullptr && p->ulStreamType == JVQV_STM_TYPE_ZIR_AUX && p->bReady == 1;
    }
    if (stmNo < VIDEO_REM_STREAM_BUTT) {
        VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(JVQV_StmDec_GetPortNo(stmNo));
        return p != nullptr && p->StreamType == JVQV_STM_TYPE_ZIR_AUX;
    }
    ADP_WARN("Abnormal StmNo %d\n", static_cast<int>(stmNo));
    return false;
}

bool JvqvStmDecIsSccStream(u32 decStmNo)
{
    const u32 port = JVQV_StmDec_GetPortNo(decStmNo);
    if (port >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT("decPortNo", port, "JVQV_DEC_PORT_BUTT", JVQV_DEC_PORT_BUTT);
        return false;
    }
    VIDEO_S_STM_DEC_INFO *d = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    if (d == nullptr) {
        ADP_NULL("pstDecStmInfo");
        return false;
    }
    return d->clientCodecType == kSccCodec;
}

u32 JVQV_ReqIFrame(u32 decStmNo)
{
    if (decStmNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_LIMIT("decStmNo", decStmNo, "VIDEO_STREAM_NO_BUTT", VIDEO_STREAM_NO_BUTT);
        return JVQV_ERR;
    }
    if (JVQV_StmDec_GetStmInfoPtr(decStmNo) == nullptr) {
        ADP_NULL("pstDecStmInfo");
        return JVQV_ERR;
    }
    (void)VideoNotifyDecodeIframeReq(decStmNo);
    return JVQV_OK;
}

u32 JVQV_GetLocLoopDecStream(u32 encStmNo, u8 bZeroWhenNone)
{
    const u32 none = bZeroWhenNone != 0 ? 0 : VIDEO_STREAM_NO_BUTT;
    if (!AdpIsEncStm(encStmNo)) {
        ADP_ERR("StmNo(%u) is not a send-stream.", encStmNo);
        return none;
    }
    const u32 type = JVQV_StmEnc_GetStreamType(encStmNo);
    if (type >= JVQ_V_STM_BUTT) {
        ADP_LIMIT("encStmType", type, "JVQ_V_STM_BUTT", JVQ_V_STM_BUTT);
        return none;
    }
    for (u32 r = 0; r < VIDEO_REM_STREAM_BUTT; ++r) {
        if (JVQV_Stm_IsEnabled(r) == 1 && JVQV_StmDec_GetStreamType(r) == type) {
            return r;
        }
    }
    return none;
}

u32 JVQV_EncGetTarFr(u32 srcFr, u32 tarFr)
{
    if (srcFr == 30 && (tarFr == 50 || tarFr == 60)) {
        return tarFr / 2;
    }
    return srcFr < tarFr ? srcFr : tarFr;
}

u32 JVQV_EncAdjustAuxTarFr(u32 srcFr, u32 tarFr)
{
    struct Band {
        u32 from;
        u32 cap;
    };
    static const Band kBands[] = { { 60, 60 }, { 50, 50 }, { 40, 40 }, { 30, 30 }, { 25, 25 },
                                   { 20, 20 }, { 15, 15 }, { 10, 10 }, { 8, 8 },   { 5, 5 } };
    for (const Band &b : kBands) {
        if (srcFr < b.from) {
            continue;
        }
        if (b.from == 30 && (tarFr == 50 || tarFr == 60)) {
            return tarFr / 2;
        }
        return tarFr < b.cap ? tarFr : b.cap;
    }
    return srcFr < tarFr ? srcFr : tarFr;
}

u32 JVQV_MC_SetMsgFxnFeedbackVIO(JvqvFxnFeedbackVIO fxn)
{
    if (fxn == nullptr) {
        ADP_NULL("fxnMsg");
        return JVQV_ERR;
    }
    __atomic_store_n(&g_pJVQVFxnFeedbackVIO, fxn, __ATOMIC_RELEASE);  // VIO registers while VCTL starts
    return JVQV_OK;
}

JvqvFxnFeedbackVIO JvqvFeedbackVio(void)
{
    return __atomic_load_n(&g_pJVQVFxnFeedbackVIO, __ATOMIC_ACQUIRE);
}

/* ---- mouse streams ---- */

u32 nuvi_video_mouse_connect(u32 mouseStmNo, u32 decNo, u32 queueHandle)
{
    if (NuviVideoSetMouseInfo(mouseStmNo, decNo) == 1) {
        ADP_ERR("Failed to connect mouse_stm_no to enc_dec_stm_no.");
        return JVQV_ERR;
    }
    const u32 ret = JVQV_McAddSwhvRouter(mouseStmNo, 5, 0, queueHandle);
    if (ret != 0) {
        JVQV_DEBUG_LOG("Err[0x%08x] to Add Swhv Router.mouse_stm_no[%u]", ret, mouseStmNo);
        ADP_ERR("failed[0x%08x] to Add Swhv Router.mouse_stm_no[%u]", ret, mouseStmNo);
    }
    return ret;
}

u32 nuvi_video_mouse_close(u32 mouseStmNo)
{
    JVQV_Stm_SetEnableIcon(mouseStmNo, 0);
    u32 flag = 0;
    if (mouseStmNo == 200 || mouseStmNo == 201) {
        flag = 1;
    } else if (mouseStmNo >= 202 && mouseStmNo <= VIDEO_MOUSE_STREAM_END) {
        const u32 ret = NuviVideoSetMouseInfo(mouseStmNo, VIDEO_MOUSE_NO_DECODER);
        if (ret == 1) {
            JVQV_DEBUG_LOG("Err[0x%08x] to stop mouse capture Swhv Router.mouse_stm_no[%u]", ret, mouseStmNo);
        }
    }
    JVQV_McDelSwhvRoute(static_cast<u8>(mouseStmNo), 1, flag);
    return 0;
}

}  // extern "C"
