/*
 * The decoder operations of the codec adapter: VIO's decoder port logic and
 * the video server start, pause and recreate decoders by posting to main
 * control (VCTL on the local CPU), whose handlers do the work with the
 * main-control decoder functions. The start parameters are stored in the
 * receive-stream record for the next creation. Every record access holds
 * the conference semaphore.
 */
#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_m_internal.h"
#include "jvqv_main_ctrl.h"

#define OPS_FAIL(...)                             \
    do {                                          \
        ADP_ERR(__VA_ARGS__);                     \
        JVQV_LOG(JVQV_LOG_ERROR, __VA_ARGS__);    \
        JVQV_DEBUG_LOG(__VA_ARGS__);              \
    } while (0)
#define OPS_INFO(...)                             \
    do {                                          \
        ADP_INFO(__VA_ARGS__);                    \
        JVQV_LOG(JVQV_LOG_INFO, __VA_ARGS__);     \
    } while (0)

extern "C" {

u32 JVQ_V_Decoder_Start(u32 decStmNo)
{
    OPS_INFO("JVQ_V_Decoder_Start Begin decStmNo[%d]", static_cast<int>(decStmNo));
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        OPS_FAIL("input ulDecStmNo is invalid!ulDecStmNo = %u", decStmNo);
        return JVQV_ERR;
    }
    u64 queueHandle = 0;
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    const bool paramsSet = rec != nullptr && rec->DecParamsFlag == 1;
    if (rec != nullptr) {
        queueHandle = rec->queueHandle;
    }
    JVQV_sm_v(&m_stJvqvMcConfSem);
    if (rec == nullptr) {
        OPS_FAIL("Get Dec Stm Info Fail!");
        return JVQV_ERR;
    }
    if (!paramsSet) {
        OPS_FAIL("Dec Stm Info JVQ_V_DEC_PARAMS not set!");
        return JVQV_ERR;
    }
    if (AdpPostToVctl(VIDEO_DEC_ONE_STM, static_cast<u16>(decStmNo), queueHandle, 0) != JVQV_OK) {
        OPS_FAIL("Send VIDEO_DEC_ONE_STM Fail!");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQ_V_Decoder_SetStartParams(u32 decStmNo, const JVQ_V_DEC_START_PARAMS *params)
{
    if (params == nullptr) {
        OPS_FAIL("Input pstStartParams is NULL!");
        return JVQV_ERR;
    }
    OPS_INFO("Input OsDecPort[%u]", params->ulOsDecPort);
    if (params->udwCpuCount == 0 || params->udwCpuCount > JVQV_CPU_LIST_MAX) {
        OPS_FAIL("DecStmNo[%u] Input DecCpuId is invalid!", decStmNo);
        return JVQV_ERR;
    }
    OPS_INFO("DecStmNo[%u] set DecCpuId size[%u]", decStmNo, params->udwCpuCount);
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_LIMIT("ulDecStmNo", decStmNo, "VIDEO_REM_STREAM_BUTT", VIDEO_REM_STREAM_BUTT);
        return JVQV_ERR;
    }
    JVQV_sm_p(&m_stJvqvMcConfSem);
    VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    if (rec == nullptr) {
        JVQV_sm_v(&m_stJvqvMcConfSem);
        OPS_FAIL("Get Dec Stm Info Fail!");
        return JVQV_ERR;
    }
    OPS_INFO("JVQ_V_Decoder_SetStartParams success, pstStmDecInfo->bDecParamsFlag=%d",
             static_cast<int>(rec->DecParamsFlag));
    const bool paramsSet = rec->DecParamsFlag == 1;
    if (paramsSet) {
        rec->ulOsDecPort = params->ulOsDecPort;
        rec->udwCpuCount = params->udwCpuCount;
        for (u32 i = 0; i < params->udwCpuCount; ++i) {
            rec->udwDecCpuId[i] = params->udwDecCpuId[i];
        }
    }
    JVQV_sm_v(&m_stJvqvMcConfSem);
    if (!paramsSet) {
        OPS_FAIL("Dec Stm Info JVQ_V_DEC_PARAMS not set!");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

/* Answers 1 when the pause could not be posted, so the caller does not take the decoder for paused. */
u32 JVQ_V_Decoder_Pause(u32 decStmNo)
{
    OPS_INFO("ulDecStreamNo:%u, pause decoder", decStmNo);
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const u32 sent = AdpPostToVctl(VIDEO_PAUSE_DEC_STM, 0, decStmNo, 0);
    JVQV_sm_v(&m_stJvqvMcConfSem);
    if (sent != JVQV_OK) {
        OPS_FAIL("Send VIDEO_PAUSE_DEC_STM Fail!DecStmNo[%u]", decStmNo);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

/* Called by JVQ_V_Decoder_SetParams with the conference semaphore held: takes no lock itself. */
u32 JVQ_V_Decoder_ReCreate(const u32 *hDecHandle, u16 mode)
{
    if (hDecHandle == nullptr) {
        OPS_FAIL("Dec Handle is NULL!");
        return JVQV_ERR;
    }
    const u32 n = *hDecHandle;
    if (n >= VIDEO_STREAM_NO_BUTT) {
        ADP_LIMIT("udwDecStmNo", n, "VIDEO_STREAM_NO_BUTT", VIDEO_STREAM_NO_BUTT);
        return JVQV_ERR;
    }
    if (JVQV_StmDec_GetStmInfoPtr(n) == nullptr) {
        OPS_FAIL("Get Dec Stm Info Fail ulDecStmNo[%u]!", n);
        return JVQV_ERR;
    }
    if (AdpPostToVctl(VIDEO_RECREATE_DEC_STM, mode, n, 0) != JVQV_OK) {
        OPS_FAIL("Send VIDEO_RECREATE_DEC_STM Fail!");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

}  // extern "C"
