/*
 * Encoder streams of main control: a connected capture becomes a running
 * encoder (checked engine parameters, the stream's switch routes, the
 * encoder port filled through the adapter, which hands the picture to the
 * input/output control), an update changes it in place, and VIO's delete
 * request frees it. Also the engine-wide conference state that the adapter's
 * conference start and end set and the rest of the engine reads.
 *
 * The workers take no lock: their callers hold m_stJvqvMcConfSem.
 */
#include <atomic>

#include "jvqv_m_adapter.h"
#include "jvqv_m_enc_stm.h"
#include "mc_internal.h"

namespace {

constexpr u32 kFrMax = 60;
constexpr u32 kLoopDstLast = VIDEO_REM_STREAM_BUTT - 1;
constexpr u32 kFmtButt = 146;  // VIDEO_PLUGIN_NOSIGNAL
constexpr u32 kProtoButt = 7;
constexpr u32 kRfcModeButt = 9;
constexpr u32 kChanNoButt = 255;

constexpr u32 kCrBadStm = 0x70000631;
constexpr u32 kCrNoStmInfo = 0x70000632;
constexpr u32 kCrBadSrc = 0x70000633;
constexpr u32 kCrBadType = 0x70000634;
constexpr u32 kCrBadProto = 0x70000635;
constexpr u32 kCrBadChan = 0x70000637;
constexpr u32 kCrBadRfc = 0x70000638;
constexpr u32 kCrBadPort = 0x70000640;
constexpr u32 kCrNotEnabled = 0x70000641;
constexpr u32 kCrAdaptFail = 0x70000642;
constexpr u32 kCrLoopDst = 0x8000000e;
constexpr u32 kPortFillFail = 0x80000010;

constexpr u32 kUpBadStm = 0x70000861;
constexpr u32 kUpNoStmInfo = 0x70000862;
constexpr u32 kUpAdaptFail = 0x70000863;
constexpr u32 kUpBadSrc = 0x70000864;
constexpr u32 kUpBadType = 0x70000865;
constexpr u32 kUpBadProto = 0x70000866;
constexpr u32 kUpBadFmt = 0x70000867;
constexpr u32 kUpBadChan = 0x70000868;
constexpr u32 kUpBadRfc = 0x70000869;
constexpr u32 kUpBadPort = 0x70000641;

// Conference state: single words, set by the adapter's client threads and read anywhere.
std::atomic<u32> g_bJvqvInConf{1};
std::atomic<u32> g_ulJvqvConfType{3};
std::atomic<u32> g_bJvqvSvcConf{0};
std::atomic<u32> g_bJvqvAddMoreSkip{0};

// The codes of the engine-parameter checks; a format code of 0: the format is not tested.
struct ParamCodes {
    u32 src, type, proto, format, chan, rfc;
};
constexpr ParamCodes kCreateCodes{ kCrBadSrc, kCrBadType, kCrBadProto, 0, kCrBadChan, kCrBadRfc };
constexpr ParamCodes kUpdateCodes{ kUpBadSrc, kUpBadType, kUpBadProto, kUpBadFmt, kUpBadChan, kUpBadRfc };

// The engine parameters against their bounds in the order both workers test them: the first one
// exceeded gives its code, traced with the field's path. Then a frame rate above 60 becomes 60.
u32 CheckEngineParams(VIDEO_S_STM_ENC_INFO *e, const ParamCodes &codes)
{
    const struct {
        const char *field;
        u32 value;
        const char *bound;
        u32 boundValue;
        u32 code;
    } limits[] = {
        { "pstEncParamInfo->udwStreamNoSrc", e->udwStreamNoSrc, "VIDEO_STREAM_NO_BUTT", VIDEO_STREAM_NO_BUTT, codes.src },
        { "pstEncParamInfo->udwStreamType", e->udwStreamType, "JVQ_V_STM_BUTT", JVQ_V_STM_BUTT, codes.type },
        { "pstEncParamInfo->udwProto", e->udwProto, "JVQV_PROTO_BUTT", kProtoButt, codes.proto },
        { "pstEncParamInfo->udwFormat", e->udwFormat, "VIDEO_PLUGIN_NOSIGNAL", kFmtButt, codes.format },
        { "pstEncParamInfo->udwChannelNo", e->udwChannelNo, "VIDEO_CHAN_NO_BUTT", kChanNoButt, codes.chan },
        { "pstEncParamInfo->udwRfcNum", e->udwRfcNum, "JVQV_RFC_MODE_BUTT", kRfcModeButt, codes.rfc },
    };
    for (const auto &l : limits) {
        if (l.code != 0 && l.value >= l.boundValue) {
            MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", l.field, l.value, l.bound, l.boundValue);
            return l.code;
        }
    }
    if (e->udwFR > kFrMax) {
        MC_ERR_TRACE("udwFR[%u] exceeds %u, set to %u.", e->udwFR, kFrMax, kFrMax);
        MC_LOG_ERR("udwFR[%u] exceeds %u, set to %u.", e->udwFR, kFrMax, kFrMax);
        e->udwFR = kFrMax;
    }
    return 0;
}

// The stream's record with its engine parameters derived from the client's; null, with *code
// set to noRecord or adaptFailed, when either step fails.
VIDEO_S_STM_ENC_INFO *AdaptedStream(u32 stmNo, u32 noRecord, u32 adaptFailed, u32 *code)
{
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(stmNo);
    if (e == nullptr) {
        MC_NULL_TRACE("pstEncParamInfo");
        MC_LOG_ERR("%s is NULL!", "pstEncParamInfo");
        *code = noRecord;
        return nullptr;
    }
    if (JVQV_StmEnc_GetEncStmInfoAdapt(stmNo) != 0) {
        MC_ERR_TRACE("JVQV_StmEnc_GetEncStmInfoAdapt error.");
        MC_LOG_ERR("JVQV_StmEnc_GetEncStmInfoAdapt error.");
        *code = adaptFailed;
        return nullptr;
    }
    return e;
}

void TraceMsg(const char *name, const JVQV_S_MESSAGE *msg)
{
    JVQV_McRecordMsg(msg);
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO), name, msg);
}

// Closes both send channels of the stream (a creation that failed after adding them).
void RemoveRoutes(u32 stmNo)
{
    JVQV_McDelSwhvRoute(static_cast<u8>(stmNo), 0, 1);
    JVQV_McDelSwhvRoute(static_cast<u8>(stmNo), 1, 1);
}

}  // namespace

extern "C" {

u32 JVQV_IsInConf(void) { return g_bJvqvInConf.load(); }
u32 JVQV_SetInConfIcon(u32 value)
{
    g_bJvqvInConf.store(value);
    return value;
}
u32 JVQV_GetConfType(void) { return g_ulJvqvConfType.load(); }
void JVQV_SetConfType(u32 value) { g_ulJvqvConfType.store(value); }
u32 JVQV_IsSvcConf(void) { return g_bJvqvSvcConf.load(); }
u32 JVQV_SetSvcConfIcon(u32 value)
{
    g_bJvqvSvcConf.store(value);
    return value;
}
void JVQV_SetAddMoreSkipIcon(u32 value) { g_bJvqvAddMoreSkip.store(value); }
u32 JVQV_GetAddMoreSkipIcon(void) { return g_bJvqvAddMoreSkip.load(); }
u32 JVQV_GetH263TermType(void) { return 0; }
void JVQV_SetH264TarCIFEnc(u32 value) { JVQV_SetH264TarCIFEncDefine(value); }
u32 JVQV_GetH264TarCIFEnc(void) { return JVQV_GetH264TarCIFEncDefine(); }

u32 JVQV_McCaptureDisConnectToEnc(u32 encPortNo)
{
    return JVQV_Enc_GetPortInfoPtr(encPortNo) != nullptr ? 0 : 1;
}

u32 JVQV_McDealEncOneStm(u32 stmNo, u32 bInnerReCreate, u32 shareQHandle)
{
    if (!VideoEncStmInRange(stmNo)) {
        MC_ERR_TRACE("invalid %s: %u.", "ulEncStreamNo", stmNo);
        return kCrBadStm;
    }
    if (JVQV_Stm_IsEnabled(stmNo) == 0) {
        MC_ERR_TRACE("is not enabled!ulEncStreamNo = %u", stmNo);
        MC_LOG_ERR("is not enabled!ulEncStreamNo = %u", stmNo);
        return kCrNotEnabled;
    }
    u32 code = 0;
    VIDEO_S_STM_ENC_INFO *e = AdaptedStream(stmNo, kCrNoStmInfo, kCrAdaptFail, &code);
    if (e == nullptr) {
        return code;
    }
    e->bInnerReCreate = bInnerReCreate;
    const u32 bad = CheckEngineParams(e, kCreateCodes);
    if (bad != 0) {
        return bad;
    }
    const u32 encPort = JVQV_StmEnc_GetPortNo(stmNo);
    if (encPort >= JVQV_ENC_PORT_BUTT) {
        MC_ERR_TRACE("Get EncPortNo(%u) invalid!", encPort);
        MC_LOG_ERR("Get EncPortNo(%u) invalid!", encPort);
        return kCrBadPort;
    }
    const bool locLoop = JVQV_StmEnc_IsLocLoopOutConf(stmNo) == 1;
    if (locLoop) {
        const u32 dst = JVQV_StmEnc_GetDstStreamNo(stmNo);
        if (dst > kLoopDstLast) {
            MC_ERR_TRACE("failed to create EncStm[%u]. In loc-loop, invalid DstStm[%u].", stmNo, dst);
            MC_LOG_ERR("failed to create EncStm[%u]. In loc-loop, invalid DstStm[%u].", stmNo, dst);
            return kCrLoopDst;
        }
    }
    // An internal recreation keeps the routes its deletion left open.
    const bool addRoutes = bInnerReCreate == 0 && !locLoop;
    if (addRoutes) {
        const u32 ret = JVQV_McAddSwhvRouter(stmNo, e->udwStreamType, encPort, shareQHandle);
        if (ret != 0) {
            MC_ERR_TRACE("Err[0x%08x] to Add Swhv Router.ulStmNo[%u] ulPortNo[%u]", ret, stmNo, encPort);
            MC_LOG_ERR("Err[0x%08x] to Add Swhv Router.ulStmNo[%u] ulPortNo[%u]", ret, stmNo, encPort);
            return ret;
        }
    }
    const u32 fill = JVQV_SetEncPortInfo(stmNo, encPort, 0);
    if (fill != 0) {
        MC_ERR_TRACE("failed to create EncStm[%u]. Err[0x%08x] to set EncPort[%u]'s info.", stmNo, fill, encPort);
        MC_LOG_ERR("failed to create EncStm[%u]. Err[0x%08x] to set EncPort[%u]'s info.", stmNo, fill, encPort);
        // Routes left open would make the switch refuse the next creation's queue handle.
        if (addRoutes) {
            RemoveRoutes(stmNo);
        }
        return kPortFillFail;
    }
    MC_LOG_INFO("create EncStm[%u]. EncPort[%u] succeed", stmNo, encPort);
    return 0;
}

u32 JVQV_McDealUpdateEnc(u32 stmNo)
{
    MC_INFO_TRACE("update encoder. StmNo[%d]!", static_cast<int>(stmNo));
    if (!VideoEncStmInRange(stmNo)) {
        MC_ERR_TRACE("invalid %s: %u.", "ulEncStreamNo", stmNo);
        return kUpBadStm;
    }
    u32 code = 0;
    VIDEO_S_STM_ENC_INFO *e = AdaptedStream(stmNo, kUpNoStmInfo, kUpAdaptFail, &code);
    if (e == nullptr) {
        return code;
    }
    const u32 bad = CheckEngineParams(e, kUpdateCodes);
    if (bad != 0) {
        return bad;
    }
    const u32 encPort = JVQV_StmEnc_GetPortNo(stmNo);
    if (encPort >= JVQV_ENC_PORT_BUTT) {
        MC_ERR_TRACE("EncPortNo(%u) is invalid!", encPort);
        MC_LOG_ERR("EncPortNo(%u) is invalid!", encPort);
        return kUpBadPort;
    }
    const u32 fill = JVQV_SetEncPortInfo(stmNo, encPort, 1);
    if (fill != 0) {
        MC_ERR_TRACE("failed to update EncStm[%u]. Err[0x%08x] to set EncPort[%u]'s info.", stmNo, fill, encPort);
        MC_LOG_ERR("failed to update EncStm[%u]. Err[0x%08x] to set EncPort[%u]'s info.", stmNo, fill, encPort);
        return kPortFillFail;
    }
    return 0;
}

void JVQV_McDealConfStartMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstUserMsg");
        return;
    }
    MC_INFO_TRACE("Recv VIDEO_CONF_START successful");
    TraceMsg("VIDEO_CONF_START", msg);
}

void JVQV_McDealConfEndMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstUserMsg");
        return;
    }
    TraceMsg("VIDEO_CONF_END", msg);
}

void JVQV_McDealEncOneStmMsg(const JVQV_S_MESSAGE *msg)
{
    MC_INFO_TRACE("Recv VIDEO_ENC_ONE_STM Successful!");
    if (msg == nullptr) {
        MC_NULL_TRACE("pstUserMsg");
        return;
    }
    TraceMsg("VIDEO_ENC_ONE_STM", msg);
    const u32 stmNo = msg->usSubMsgID;
    const u32 shareQHandle = VideoParam1(msg);
    MC_INFO_TRACE("ulStreamNo = [%d], shareQHandle = [%d]", static_cast<int>(stmNo), static_cast<int>(shareQHandle));
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const u32 ret = JVQV_McDealEncOneStm(stmNo, 0, shareQHandle);
    if (ret != 0) {
        MC_LOG_ERR("ulStreamNo[%u] create Fail! Ret[0x%x]", stmNo, ret);
        JVQV_StmEnc_Initial(stmNo);
        JVQV_sm_v(&m_stJvqvMcConfSem);
        MC_LOG_ERR("VIDEO_ENC_ONE_STM FAIL!ulRet[0x%08x]", ret);
        return;
    }
    JVQV_sm_v(&m_stJvqvMcConfSem);
}

void JVQV_McDealDelEncStmMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstUserMsg");
        return;
    }
    TraceMsg("VIDEO_DEL_ENC_STM", msg);
    const u32 stmNo = VideoParam1(msg);
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const u32 ret = JVQV_MC_DeleteEnc(stmNo, 0);
    if (ret != 0) {
        MC_LOG_ERR("Failed to delete EncStm[%u]!Ret[0x%08x]", stmNo, ret);
        JVQV_StmEnc_Initial(stmNo);
    }
    JVQV_sm_v(&m_stJvqvMcConfSem);
}

}  // extern "C"
