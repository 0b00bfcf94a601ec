/*
 * Decoder streams of main control: VCTL turns the adapter's create, delete,
 * pause and recreate messages into a filled decoder port, a receive route
 * in the video switch and a decoder on the port's CPUs, through the
 * adapter's decoder functions. Also the recreate decision the adapter asks
 * when the client sets new parameters, and the re-decode mode flag.
 */
#include <atomic>

#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_mc_dec_internal.h"

namespace {

constexpr u32 kDecStmLast = VIDEO_REM_STREAM_BUTT - 1;
constexpr u32 kRemote = 1;  // isLocOrRem of a receive route
constexpr u32 kRecvDir = 0;

std::atomic<u32> g_bJvqvSetReDecMode{0};

void TraceMsg(const char *name, const JVQV_S_MESSAGE *msg)
{
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO), name, msg);
    JVQV_McRecordMsg(msg);
}

// The handlers' shared start: false for a null message (traced), else traced and recorded.
bool Enter(const char *name, const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return false;
    }
    TraceMsg(name, msg);
    return true;
}

class ConfHold {
public:
    ConfHold() { JVQV_sm_p(&m_stJvqvMcConfSem); }
    ~ConfHold() { JVQV_sm_v(&m_stJvqvMcConfSem); }
    ConfHold(const ConfHold &) = delete;
    ConfHold &operator=(const ConfHold &) = delete;
};

constexpr bool kStreamInSub = true;  // else the stream is the low word of ulParam1
constexpr bool kStreamInParam1 = false;
constexpr bool kResetOnFail = true;
constexpr bool kKeepOnFail = false;

// A stream handler: traced and recorded, the worker under the semaphore, a failure logged as failText
// (stream, result) and, when asked, the stream reset to its initial state.
template <typename Worker>
void StreamHandler(const char *name, const JVQV_S_MESSAGE *msg, bool streamInSub, Worker work, const char *failText,
                   bool resetOnFail)
{
    if (!Enter(name, msg)) {
        return;
    }
    const u32 stmNo = streamInSub ? msg->usSubMsgID : VideoParam1(msg);
    ConfHold hold;
    const u32 ret = work(stmNo, msg);
    if (ret != 0) {
        MC_DEC_ERR(failText, stmNo, ret);
        JVQV_DEBUG_LOG(failText, stmNo, ret);
        if (resetOnFail) {
            JVQV_StmDec_Initial(stmNo);
        }
    }
}

}  // namespace

extern "C" {

u32 JVQV_McDealDecOneStm(u32 decStmNo, u32 isRecreate, u32 shareQHandle)
{
    if (decStmNo > kDecStmLast) {
        MC_DEC_ERR("ulDecStreamNo[%u] is invalid!", decStmNo);
        return JVQV_ERR_DEC_ONE_STM;
    }
    if (JVQV_Stm_IsEnabled(decStmNo) != 1) {
        MC_DEC_ERR("is not enabled!ulDecStreamNo=%u error", decStmNo);
        return JVQV_ERR_DEC_ONE_DISABLED;
    }
    const VIDEO_S_STM_DEC_INFO *info = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    if (info == nullptr) {
        MC_DEC_ERR("%s is NULL!", "pstDecStmInfo");
        return JVQV_ERR_DEC_ONE_NO_INFO;
    }
    const u32 portNo = JVQV_StmDec_GetPortNo(decStmNo);
    if (portNo >= JVQV_DEC_PORT_BUTT) {
        MC_DEC_ERR("ulDecPortNo[%u] is invalid! ulStmNo[%u]", portNo, decStmNo);
        return JVQV_ERR_DEC_ONE_PORT;
    }
    JVQV_StmDec_IncCreateNum(decStmNo);
    u32 ret = JVQV_SetDecPortInfo(decStmNo);
    if (ret != 0) {
        MC_DEC_ERR("Err[0x%08x] to Set Dec Port Info.ulStmNo[%u] ulPortNo[%u]", ret, decStmNo, portNo);
        return JVQV_ERR_DEC_ONE_PORT_INFO;
    }
    bool routeAdded = false;
    if (isRecreate == 0) {
        ret = JVQV_McAddSwhvRouter(decStmNo, info->StreamType, 0, shareQHandle);
        if (ret != 0) {
            MC_DEC_ERR("Err[0x%08x] to Add Swhv Router.ulStmNo[%u] ulPortNo[%u]", ret, decStmNo, portNo);
        }
        routeAdded = ret == 0;
    }
    ret = JVQV_MC_CreateOneDec(portNo, isRecreate != 0 ? 1 : 0);
    if (ret != 0) {
        MC_DEC_ERR("Err[0x%08x] to Create Dec.ulStmNo[%u] ulPortNo[%u]", ret, decStmNo, portNo);
        // The stream is reset after a failed create: its route must not outlive it, or a retry finds one.
        if (routeAdded) {
            JVQV_McDelSwhvRoute(static_cast<u8>(decStmNo), kRemote, kRecvDir);
        }
        return JVQV_ERR_DEC_ONE_CREATE;
    }
    MC_DEC_INFO("DecStm[%u] created on DecPort[%u], isRecreate[%u]", decStmNo, portNo, isRecreate);
    return 0;
}

bool JVQV_McGetDecRecreateFlag(const VIDEO_S_STM_DEC_INFO *current, const JVQ_V_DEC_PARAMS *newParams)
{
    if (current == nullptr || newParams == nullptr) {
        MC_NULL_TRACE(current == nullptr ? "pstDecStmInfo" : "pstNewParams");
        return false;
    }
    const JVQ_V_DEC_PARAMS &cur = current->decParams;
    if (newParams->eCodecType != cur.eCodecType) {
        return true;
    }
    const u32 area = cur.uiMaxWidth * cur.uiMaxHeight;
    if (area == 0) {
        return false;
    }
    return area < newParams->uiMaxWidth * newParams->uiMaxHeight;
}

void JVQV_SetReDecModeIcon(u32 flag) { g_bJvqvSetReDecMode.store(flag); }

u32 JVQV_GetReDecModeIcon(void) { return g_bJvqvSetReDecMode.load(); }

void JVQV_McDealDecOneStmMsg(const JVQV_S_MESSAGE *msg)
{
    StreamHandler("VIDEO_DEC_ONE_STM", msg, kStreamInSub,
                  [](u32 stmNo, const JVQV_S_MESSAGE *m) { return JVQV_McDealDecOneStm(stmNo, 0, VideoParam1(m)); },
                  "Failed to create DecStm[%u]!Ret[0x%08x]", kResetOnFail);
}

void JVQV_McDealDelDecStmMsg(const JVQV_S_MESSAGE *msg)
{
    StreamHandler("VIDEO_DEL_DEC_STM", msg, kStreamInParam1,
                  [](u32 stmNo, const JVQV_S_MESSAGE *) { return JVQV_MC_DeleteDec(stmNo, 0); },
                  "Failed to delete DecStm[%u]!Ret[0x%08x]", kResetOnFail);
}

void JVQV_McDealPauseDecStmMsg(const JVQV_S_MESSAGE *msg)
{
    StreamHandler("VIDEO_PAUSE_DEC_STM", msg, kStreamInParam1,
                  [](u32 stmNo, const JVQV_S_MESSAGE *) { return JVQV_MC_PauseDec(stmNo); },
                  "Failed to pause DecStm[%u]!Ret[0x%08x]", kKeepOnFail);
}

void JVQV_McDealDecReCreateMsg(const JVQV_S_MESSAGE *msg)
{
    if (!Enter("VIDEO_RECREATE_DEC_STM", msg)) {
        return;
    }
    const u32 stmNo = VideoParam1(msg);
    u32 ret = 0;
    {
        ConfHold hold;
        ret = JVQV_McDealDecReCreate(stmNo, msg->usSubMsgID != 0 ? 1 : 0);
    }
    if (ret != 0) {
        MC_DEC_ERR("VIDEO_RECREATE_DEC_STM FAIL! ulRet[0x%08x]", ret);
        JVQV_DEBUG_LOG("VIDEO_RECREATE_DEC_STM FAIL! ulRet[0x%08x]", ret);
    }
}

}  // extern "C"
