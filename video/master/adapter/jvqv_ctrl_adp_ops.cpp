/*
 * The encoder operations of the codec adapter (see jvqv_ctrl_adp_ops.h).
 * Messages go from VCTL to VCTL on the local CPU, so they are handled on the
 * main-control task in message order.
 */
#include "jvqv_ctrl_adp_ops.h"

#include "jvqv_m_enc_stm.h"
#include "jvqv_m_internal.h"

namespace {

constexpr u32 kStartFlagStop = 0;
constexpr u32 kStartFlagStart = 1;

VIDEO_S_STM_ENC_INFO *ConnectedRecord(u32 encStmNo, const char *noRecordText, const char *notConnectedText)
{
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        ADP_ERR(noRecordText, encStmNo);
        return nullptr;
    }
    if (e->bConnect != 1) {
        ADP_ERR(notConnectedText, encStmNo);
        return nullptr;
    }
    return e;
}

u32 PostStartFlag(u32 encStmNo, u32 flag)
{
    return AdpPostLocal(TASKIDX_VCTL, TASKIDX_VCTL, VIDEO_SET_ENC_START_FLAG, static_cast<u16>(encStmNo), flag, 0);
}

}  // namespace

u32 AdpSendLocal(u32 fromTask, u32 toTask, u16 msgId, u16 subId, u64 param1, u64 param2)
{
    TagJvqvSmsg m{};
    m.kind = 0;
    m.routeWord = JVQV_ROUTE_PLAIN;
    m.usMsgID = msgId;
    m.usSubMsgID = subId;
    m.ulParam1 = param1;
    m.ulParam2 = param2;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, fromTask, cpu, toTask, &m);
}

u32 AdpPostLocal(u32 fromTask, u32 toTask, u16 msgId, u16 subId, u64 param1, u64 param2)
{
    return AdpSendLocal(fromTask, toTask, msgId, subId, param1, param2) == JVQV_OK ? JVQV_OK : JVQV_ERR;
}

extern "C" {

u32 JVQ_V_Encoder_ReCreate(u32 encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("encStrmNo is invalid!");
        return JVQV_OPS_ENC_RECREATE_FAIL;
    }
    ADP_INFO("Encoder ReCreate Input encStrmNo[%u], ulEncStmNo[%u]", encStmNo, encStmNo & 0xFFFFu);
    if (!AdpIsEncStm(encStmNo)) {
        ADP_ERR("invalid %s: %u.", "ulEncStmNo", encStmNo);
        return JVQV_OPS_ENC_STM_INVALID;
    }
    if (AdpPostLocal(TASKIDX_VCTL, TASKIDX_VCTL, VIDEO_RECREATE_ENC_STM, 0, encStmNo, 0) != JVQV_OK) {
        ADP_ERR("Send VIDEO_RECREATE_ENC_STM Fail!EncStmNo[%u]", encStmNo);
        JVQV_DEBUG_LOG("Send VIDEO_RECREATE_ENC_STM Fail!EncStmNo[%u]", encStmNo);
        return JVQV_OPS_ENC_RECREATE_FAIL;
    }
    return JVQV_OK;
}

u32 JVQ_V_Encoder_SetEncRegion(u32 encStmNo, const u32 *pstEncRegion, u32 linkNum)
{
    if (pstEncRegion == nullptr) {
        ADP_ERR("Input pstEncRegion is NULL!");
        return JVQV_ERR;
    }
    VIDEO_S_STM_ENC_INFO *e = ConnectedRecord(encStmNo, "Get Enc Stm Info Fail!ulEncStreamNo(%u)",
                                              "Enc Stm not connectted!ulEncStreamNo(%u)");
    if (e == nullptr) {
        return JVQV_ERR;
    }
    e->uiPosX = pstEncRegion[0];
    e->uiPosY = pstEncRegion[1];
    e->uiWidth = pstEncRegion[2];
    e->uiHeight = pstEncRegion[3];
    e->bSetFmtFlag = 1;
    e->udwEncLinkNum = linkNum;
    return JVQV_OK;
}

u32 JVQ_V_Encoder_SetEncAnnoPageSrcFlag(u32 encStmNo, u32 flag)
{
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        ADP_ERR("Get Enc Stm Info Fail! encStreamNo(%u)", encStmNo);
        return JVQV_ERR;
    }
    ADP_INFO("encStreamNo(%u) set isAnnoPageSrc to %u", encStmNo, flag);
    e->isAnnoPageSrc = flag;
    return JVQV_OK;
}

u32 JVQ_V_Encoder_Start(u32 encStmNo, u32 bUpdateEnc)
{
    if (!AdpIsEncStm(encStmNo)) {
        ADP_ERR("input ulEncStmNo is invalid!ulEncStmNo = %u", encStmNo);
        return JVQV_ERR;
    }
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        ADP_ERR("Get Enc Stm  Info Fail!");
        return JVQV_ERR;
    }
    ADP_INFO("bSetFmtFlag=%d udwStreamType=%d", static_cast<int>(e->bSetFmtFlag), static_cast<int>(e->udwStreamType));
    if (e->bSetFmtFlag != 1 && e->udwStreamType != JVQV_STM_TYPE_ZIR_AUX) {
        ADP_ERR("Enc Stm Target Format not set!ulEncStmNo[%u]", encStmNo);
        return JVQV_ERR;
    }
    // A failed start is answered, and the stream is marked started only when it started.
    const u32 ret = JVQV_MC_EncStart(encStmNo, bUpdateEnc != 0 ? 1 : 0);
    if (ret != JVQV_OK) {
        ADP_ERR("ulEncStmNo[%u] Recreate Fail!", encStmNo);
        JVQV_DEBUG_LOG("ulEncStmNo[%u] Recreate Fail!", encStmNo);
        return ret;
    }
    e->bEncStarted = 1;
    ADP_INFO("JVQ_V_Encoder_Start stmNo[%u] start ret[%u]", encStmNo, ret);
    return JVQV_OK;
}

u32 JVQ_V_Encoder_Stop(u32 encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("Input encStmNo is invalid!");
        return JVQV_ERR;
    }
    ADP_INFO("begin to stop encoder, Input encStmNo[%d]", static_cast<int>(encStmNo));
    if (PostStartFlag(encStmNo, kStartFlagStop) != JVQV_OK) {
        ADP_ERR("Send VIDEO_SET_ENC_START_FLAG Fail!EncStmNo[%u] encStartFlag[%u]", encStmNo, kStartFlagStop);
        JVQV_DEBUG_LOG("Send VIDEO_SET_ENC_START_FLAG Fail!EncStmNo[%u] encStartFlag[%u]", encStmNo, kStartFlagStop);
        return JVQV_ERR;
    }
    ADP_INFO("stop encoder success, Input encStmNo[%d] encStartFlag[%u]", static_cast<int>(encStmNo), kStartFlagStop);
    return JVQV_OK;
}

u32 JVQ_V_Encoder_ModifyFR(u32 encStmNo, u32 frameRate)
{
    ADP_INFO("Input EncStmNo[%u] FR[%u]", encStmNo, frameRate);
    if (AdpPostLocal(TASKIDX_VCTL, TASKIDX_VCTL, VIDEO_SET_IMAGE_QUALITY, static_cast<u16>(encStmNo), frameRate, 1) !=
        JVQV_OK) {
        ADP_ERR("Send VIDEO_SET_IMAGE_QUALITY Fail!EncStmNo[%u]", encStmNo);
        JVQV_DEBUG_LOG("Send VIDEO_SET_IMAGE_QUALITY Fail!EncStmNo[%u]", encStmNo);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQ_V_Encoder_SetCpuId(u32 encStmNo, u32 cpuId)
{
    ADP_INFO("Set EncCpuId[%u]", cpuId);
    if (cpuId > JVQV_ENC_CPU_ID_MAX) {
        ADP_ERR("Output EncCpuId[%u] is invalid!", cpuId);
        return JVQV_ERR;
    }
    ADP_INFO("EncStmNo[%u] set EncCpuId[%u]", encStmNo, cpuId);
    VIDEO_S_STM_ENC_INFO *e =
        ConnectedRecord(encStmNo, "Get Enc Stm Info Fail!", "Enc Stm not connectted!ulEncStmNo(%u)");
    if (e == nullptr) {
        return JVQV_ERR;
    }
    e->udwEncCpuId = cpuId;
    return JVQV_OK;
}

u32 JVQ_V_Encoder_SetRecreateFlag(u32 encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("Input encStrmNo is invalid!");
        return JVQV_ERR;
    }
    const u32 stmNo = encStmNo & 0xFFFFu;
    ADP_INFO("Set recreateflag encStrmNo[%u], ulEncStreamNo[%u]", encStmNo, stmNo);
    VIDEO_S_STM_ENC_CFG *cfg = JVQV_StmEnc_GetStmCfgInfoPtr(stmNo);
    if (cfg == nullptr) {
        ADP_ERR("Null Ptr! Get StmCfgInfoPtr fail!");
        return JVQV_ERR;
    }
    cfg->bRecreateFlag = 1;
    return JVQV_OK;
}

u32 JVQ_V_Set_EncStart(u32 encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        ADP_ERR("Input encStrmNo is invalid!");
        return JVQV_ERR;
    }
    ADP_INFO("Input encStrmNo[%u]", encStmNo);
    if (JVQV_StmEnc_GetStmInfoPtr(encStmNo) == nullptr) {
        ADP_ERR("Get encStrmNo[%u] Info Fail!", encStmNo);
        return JVQV_ERR;
    }
    if (PostStartFlag(encStmNo, kStartFlagStart) != JVQV_OK) {
        ADP_ERR("Send VIDEO_SET_ENC_START_FLAG Fail!EncStmNo[%u]", encStmNo);
        JVQV_DEBUG_LOG("Send VIDEO_SET_ENC_START_FLAG Fail!EncStmNo[%u]", encStmNo);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

}  // extern "C"
