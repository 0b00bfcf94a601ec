/*
 * Video loops: an encoder stream sent straight back into a decoder (local
 * loop, through the input/output task) or a received stream looped through
 * the codec adapter (remote loop). The loop state has its own lock: the
 * proxy's death stops the loop from another path.
 */
#include <mutex>
#include <shared_mutex>

#include "jvqv_ctrl_adp.h"
#include "mc_internal.h"

namespace {

constexpr u32 kLoopLocal = 0;
constexpr u32 kLoopRemote = 1;
constexpr u32 kLoopHandle = 1;
constexpr u32 kEvLocalLoopState = 0;
constexpr u16 kMsgSetLocalLoopEnable = 0x402d;

struct LoopState {
    u8 inLoop = 0;
    u32 handle = 0;
    u32 encStmNo = 0;
    u32 decStmNo = 0;
    u32 mode = 0;
};
std::shared_mutex g_loopLock;
LoopState g_loop;  // guarded by g_loopLock

// The request data of the loop mode, 16 bytes.
struct NuviVideoLoopParam {
    u32 encStmNo;
    u32 decStmNo;
    u32 mode;
    u32 reserved;
};
static_assert(sizeof(NuviVideoLoopParam) == 16, "NUVI_VIDEO_LOOP_PARAM is 16 bytes");

void NotifyLoopState(bool enable, bool failed)
{
    if (VideoSendNotifyMsg(kEvLocalLoopState, enable ? 1 : 0, failed ? 1 : 0, nullptr, 0) != VIDEO_OK) {
        MC_LOG_ERR("ReportLocalLoopState failed");
    }
}

}  // namespace

u32 VideoStartLoop(void)
{
    std::unique_lock<std::shared_mutex> lock(g_loopLock);
    if (g_loop.inLoop != 0) {
        JVQV_DEBUG_LOG("Error: Current video loop is already enable");
        MC_ERR_TRACE("Error: Current video loop is already enable");
        return VIDEO_ERR;
    }
    if (g_loop.mode == kLoopLocal) {
        TagJvqvSmsg msg{};
        msg.routeWord = JVQV_ROUTE_PLAIN;
        msg.usMsgID = kMsgSetLocalLoopEnable;
        msg.usSubMsgID = static_cast<u16>(g_loop.encStmNo);
        msg.ulParam1 = g_loop.decStmNo;
        const u32 cpu = JVQV_GetLocalCpuId();
        const u32 ret = JVQV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VIO, &msg);
        if (ret != JVQV_OK) {
            MC_LOG_ERR("Send msg fail(ret = %u).", ret);
            return VIDEO_ERR;
        }
    } else {
        const u32 ret = JVQ_V_SetRemoteLoop(g_loop.decStmNo, 1);
        if (ret != 0) {
            return ret;
        }
    }
    g_loop.inLoop = 1;
    return VIDEO_OK;
}

u32 VideoStopLoop(void)
{
    std::unique_lock<std::shared_mutex> lock(g_loopLock);
    if (g_loop.inLoop == 0) {
        JVQV_DEBUG_LOG("Warning: Current video loop is disable");
        MC_WARN_TRACE("Warning: Current video loop is disable");
        return VIDEO_OK;
    }
    const u32 ret = g_loop.mode == kLoopLocal ? McSeams()->closeLocLoopInConf(g_loop.encStmNo, g_loop.decStmNo)
                                              : JVQ_V_SetRemoteLoop(g_loop.decStmNo, 0);
    if (ret != 0) {
        return VIDEO_ERR;
    }
    g_loop.inLoop = 0;
    return VIDEO_OK;
}

namespace VideoServer {

u32 NuviVideoSetStreamLoop(u32 encStmNo, u32 decStmNo, u32 mode, u32 *loopHandle)
{
    if (loopHandle == nullptr) {
        MC_NULL_TRACE("loopHandle");
        MC_LOG_ERR("%s is NULL!", "loopHandle");
        return VIDEO_ERR_PARAM;
    }
    std::unique_lock<std::shared_mutex> lock(g_loopLock);
    if (g_loop.inLoop != 0) {
        MC_ERR_TRACE("Video is already in loop");
        return VIDEO_ERR;
    }
    JVQV_DEBUG_LOG("set loop mode[%d] enc[%u] dec[%u]", static_cast<int>(mode), encStmNo, decStmNo);
    MC_LOG_INFO("set loop mode[%d] enc[%u] dec[%u]", static_cast<int>(mode), encStmNo, decStmNo);
    if (!VideoEncStmInRange(encStmNo)) {
        return VIDEO_ERR_ENC_STM_NO;
    }
    if (decStmNo >= VIDEO_DEC_STM_NUM) {
        return VIDEO_ERR_DEC_STM_NO;
    }
    if (mode == kLoopLocal) {
        if (VideoCheckEncStmNoUseState(encStmNo) != VIDEO_OK || VideoCheckDecStmNoUseState(decStmNo) != VIDEO_OK) {
            MC_ERR_TRACE("encoder or decoder are not ready");
            return VIDEO_ERR_STM_NOT_CREATED;
        }
    } else if (mode == kLoopRemote) {
        if (VideoCheckDecStmNoUseState(decStmNo) != VIDEO_OK) {
            MC_ERR_TRACE("decoder is not ready");
            return VIDEO_ERR_STM_NOT_CREATED;
        }
    } else {
        return VIDEO_ERR_PARAM;
    }
    g_loop.handle = kLoopHandle;
    g_loop.encStmNo = encStmNo;
    g_loop.decStmNo = decStmNo;
    g_loop.mode = mode;
    *loopHandle = kLoopHandle;
    return VIDEO_OK;
}

u32 NuviVideoSetStreamLoopEnable(u32 loopHandle, bool enable)
{
    if (loopHandle != kLoopHandle) {
        JVQV_DEBUG_LOG("loopHandle[%u] error", loopHandle);
        NotifyLoopState(enable, true);
        return VIDEO_ERR_PARAM;
    }
    const u32 ret = enable ? VideoStartLoop() : VideoStopLoop();
    NotifyLoopState(enable, ret != VIDEO_OK);
    return ret;
}

}  // namespace VideoServer

void VideoDealSetLoopMode(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    if (data == nullptr) {
        MC_NULL_TRACE("data");
        return;
    }
    u32 handle = 0;
    if (dataLen != sizeof(NuviVideoLoopParam)) {
        MC_ERR_TRACE("Param error, dataLen[%u] != NUVI_VIDEO_LOOP_PARAM[%zu]", dataLen, sizeof(NuviVideoLoopParam));
        VideoAnswerCreate(inMsg, VIDEO_ERR_PARAM, handle);
        return;
    }
    NuviVideoLoopParam p;
    std::memcpy(&p, data, sizeof(p));
    MC_DEBUG_TRACE("set loop mode[%d] enc[%u] dec[%u]", static_cast<int>(p.mode), p.encStmNo, p.decStmNo);
    const u32 ret = VideoServer::NuviVideoSetStreamLoop(p.encStmNo, p.decStmNo, p.mode, &handle);
    VideoAnswerCreate(inMsg, ret, handle);
}

void VideoDealStartLoop(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    const u32 handle = jvqvMsg->usSubMsgID;
    const bool enable = jvqvMsg->ulParam1 != 0;
    MC_INFO_TRACE("Set loop[%d] enable[%d]", static_cast<int>(handle), enable ? 1 : 0);
    MC_LOG_INFO("Set loop[%d] enable[%d]", static_cast<int>(handle), enable ? 1 : 0);
    VideoSyncMsgResult(inMsg, VideoServer::NuviVideoSetStreamLoopEnable(handle, enable), nullptr, 0);
}
