/*
 * Mouse-cursor requests: the bookkeeping of the local cursor stream (200)
 * and the four remote ones (201..204). The cursor work is the input/output
 * control's and the codec adapter's mouse routes'. The records are written
 * on the VCTL thread; other tasks read them, so every field is atomic.
 */
#include <atomic>
#include <cstring>

#include "jvqv_m_adapter.h"
#include "mc_internal.h"

namespace {

constexpr u32 kMouseFpsMin = 1;
constexpr u32 kMouseFpsMax = 120;
constexpr u32 kDecPortFirst = 52;
constexpr u32 kDecPortLast = 60;
constexpr u32 kErrNoFree = 4;
constexpr u32 kErrNotOpen = 7;

struct MouseStream {
    std::atomic<u8> isUsed{0};
    std::atomic<u8> isConfigured{0};
    std::atomic<u8> isConnected{0};
    std::atomic<u8> isStart{0};
    std::atomic<u32> mouseStmNo{0};
    std::atomic<u32> stmNo{0};
    std::atomic<u32> queHandle{0};

    void ClearFlags()
    {
        isUsed = 0;
        isConfigured = 0;
        isConnected = 0;
        isStart = 0;
    }
};

MouseStream g_mouseSendStreamManager;
MouseStream g_mouseRecvStreamManager[VIDEO_REMOTE_MOUSE_NUM];

bool IsRemote(u32 n)
{
    return n >= VIDEO_REMOTE_MOUSE_FIRST && n < VIDEO_REMOTE_MOUSE_FIRST + VIDEO_REMOTE_MOUSE_NUM;
}

MouseStream &Remote(u32 n)
{
    return g_mouseRecvStreamManager[n - VIDEO_REMOTE_MOUSE_FIRST];
}

// The trace and the level-1 log of one text.
#define MOUSE_ERR(...)             \
    do {                           \
        MC_ERR_TRACE(__VA_ARGS__); \
        MC_LOG_ERR(__VA_ARGS__);   \
    } while (0)
#define MOUSE_INFO(...)             \
    do {                            \
        MC_INFO_TRACE(__VA_ARGS__); \
        MC_LOG_INFO(__VA_ARGS__);   \
    } while (0)

}  // namespace

namespace VideoServer {

u32 NuviVideoRemoteMouseOpen(bool isSend, u32 *out)
{
    if (out == nullptr) {
        MC_ERR_TRACE("mouseStmNo is null");
        return VIDEO_ERR_PARAM;
    }
    if (isSend) {
        *out = VIDEO_LOCAL_MOUSE_STM;
        MOUSE_INFO("open mouse mouseStmNo[%u]", *out);
        return VIDEO_OK;
    }
    for (u32 i = 0; i < VIDEO_REMOTE_MOUSE_NUM; i++) {
        MC_INFO_TRACE("find free mouseStmNo %d times", static_cast<int>(i));
        if (g_mouseRecvStreamManager[i].isUsed == 0) {
            g_mouseRecvStreamManager[i].isUsed = 1;
            *out = VIDEO_REMOTE_MOUSE_FIRST + i;
            MOUSE_INFO("open mouse mouseStmNo[%u]", *out);
            return VIDEO_OK;
        }
    }
    return kErrNoFree;
}

u32 NuviVideoRemoteMouseSetQueHandle(u32 n, u32 h)
{
    if (!IsRemote(n)) {
        MOUSE_ERR("Set mouseStmNo[%u] queHandle[%u] failed, mouseStmNo err", n, h);
        return VIDEO_ERR_PARAM;
    }
    MouseStream &m = Remote(n);
    if (m.isUsed == 0) {
        MC_LOG_INFO("Set mouseStmNo[%u] queHandle[%u] failed, mouseStmNo is not used", n, h);
        return kErrNotOpen;
    }
    m.isConfigured = 1;
    m.queHandle = h;
    MOUSE_INFO("Set mouseStmNo[%u] queHandle[%u] success", n, h);
    return VIDEO_OK;
}

u32 NuviVideoRemoteMouseConnect(u32 n, u32 d)
{
    if (!IsRemote(n)) {
        MOUSE_ERR("Connect mouseStmNo[%u] stmNo[%u] failed, mouseStmNo err", n, d);
        return VIDEO_ERR_PARAM;
    }
    MouseStream &m = Remote(n);
    if (m.isConfigured == 0) {
        MC_LOG_INFO("Connect decStmNo[%u] to mouseStmNo[%u] failed, mouseStmNo is not used", d, n);
        return kErrNotOpen;
    }
    m.isConnected = 1;
    m.stmNo = d;
    (void)nuvi_video_mouse_connect(n, d, m.queHandle);
    if (McVio()->remoteMouseConnect(n, d) != 0) {
        MOUSE_ERR("VIO Connect mouseStmNo[%u] stmNo[%u] failed", n, d);
        return VIDEO_ERR;
    }
    MOUSE_INFO("Connect decStmNo[%u] to mouseStmNo[%u] success", d, n);
    return VIDEO_OK;
}

u32 NuviVideoRemoteMouseStart(u32 n)
{
    if (!IsRemote(n)) {
        MOUSE_ERR("Set mouseStmNo[%u] start failed, mouseStmNo err", n);
        return VIDEO_ERR_PARAM;
    }
    MouseStream &m = Remote(n);
    if (m.isUsed == 0) {
        return kErrNotOpen;
    }
    if (McVio()->setMouseState(1) != 0) {
        MC_ERR_TRACE("RemoteMouseStart[%u] fail", n);
        return VIDEO_ERR;
    }
    if (McVio()->localMouseStart(n) != 0) {
        MC_ERR_TRACE("VIO_RemoteMouseStart[%u] fail", n);
        return VIDEO_ERR;
    }
    m.isStart = 1;
    return VIDEO_OK;
}

u32 NuviVideoRemoteMouseStop(u32 n)
{
    if (!IsRemote(n)) {
        MOUSE_ERR("Set remote mouseStmNo[%u] stop failed, mouseStmNo err", n);
        return VIDEO_ERR_PARAM;
    }
    if (McVio()->setMouseState(0) != 0) {
        MC_ERR_TRACE("RemoteMouseStop[%u] fail", n);
        return VIDEO_ERR;
    }
    if (McVio()->localMouseStop(n) != 0) {
        MC_ERR_TRACE("VIO_RemoteMouseStop[%u] fail", n);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoRemoteMouseClose(u32 n)
{
    if (!IsRemote(n)) {
        MOUSE_ERR("Close mouseStmNo[%u] failed, mouseStmNo err", n);
        return VIDEO_ERR_PARAM;
    }
    McVio()->stopCopyRemoteMousePosition();
    (void)nuvi_video_mouse_close(n);
    MouseStream &m = Remote(n);
    if (m.isUsed == 0) {
        MC_WARN_TRACE("mouseStmNo[%u] is already closed", n);
        return kErrNotOpen;
    }
    const u32 stmNo = m.stmNo;
    for (u32 port = kDecPortFirst; port <= kDecPortLast; port++) {
        const NuviVideoInPortInfo &info = g_inPortManager[port].info;
        if (info.stmNo != stmNo) {
            continue;
        }
        if (McVio()->remoteMouseDisconnectFromVi(n, info.videoPort) != 0) {
            MOUSE_ERR("VIO disconnect mouseStmNo[%u] stmNo[%u] viport[%u] failed", n, stmNo, port);
            return VIDEO_ERR;
        }
        break;
    }
    m.ClearFlags();
    MC_INFO_TRACE("close mouseStmNo[%u] success", n);
    return VIDEO_OK;
}

u32 NuviVideoRemoteMouseSetBackgroundArea(u32 n, const NuviVideoPicBaseParam *area)
{
    if (!IsRemote(n)) {
        MC_LOG_ERR("mouseStmNo[%u] is invaild", n);
        return VIDEO_ERR_PARAM;
    }
    if (area == nullptr) {
        return VIDEO_ERR_PARAM;
    }
    return McVio()->setDataAuxShareScreenInfo(area->width, area->height) == 0 ? VIDEO_OK : VIDEO_ERR;
}

u32 NuviVideoLocalMouseOpen(u32 *out)
{
    if (out == nullptr) {
        MC_ERR_TRACE("localMouseStmNo is null");
        return VIDEO_ERR_PARAM;
    }
    if (g_mouseSendStreamManager.isUsed == 1) {
        return kErrNoFree;
    }
    *out = VIDEO_LOCAL_MOUSE_STM;
    MOUSE_INFO("open mouse mouseStmNo[%u]", *out);
    g_mouseSendStreamManager.isUsed = 1;
    return VIDEO_OK;
}

u32 NuviVideoLocalMouseStart(u32 n)
{
    if (n != VIDEO_LOCAL_MOUSE_STM) {
        MOUSE_ERR("Start local mouseStmNo[%u] failed, mouseStmNo err", n);
        return VIDEO_ERR_PARAM;
    }
    if (g_mouseSendStreamManager.isUsed == 0) {
        return kErrNotOpen;
    }
    if (McVio()->localMouseStart(VIDEO_LOCAL_MOUSE_STM) != 0) {
        MC_ERR_TRACE("LocalMouseStart[%d] fail", static_cast<int>(n));
        return VIDEO_ERR;
    }
    g_mouseSendStreamManager.isStart = 1;
    return VIDEO_OK;
}

u32 NuviVideoLocalMouseStop(u32 n)
{
    if (n != VIDEO_LOCAL_MOUSE_STM) {
        MOUSE_ERR("Stop local mouseStmNo[%u] failed, mouseStmNo err", n);
        return VIDEO_ERR_PARAM;
    }
    if (g_mouseSendStreamManager.isUsed == 0 || g_mouseSendStreamManager.isStart == 0) {
        return kErrNotOpen;
    }
    if (McVio()->localMouseStop(VIDEO_LOCAL_MOUSE_STM) != 0) {
        MC_ERR_TRACE("LocalMouseStop[%d] fail", static_cast<int>(n));
        return VIDEO_ERR;
    }
    g_mouseSendStreamManager.isStart = 0;
    return VIDEO_OK;
}

u32 NuviVideoLocalMouseShowEnable(u32 n, bool enable)
{
    if (n != VIDEO_LOCAL_MOUSE_STM) {
        MOUSE_ERR("Set local mouseStmNo[%u] Enable[%d] failed, mouseStmNo err", n, enable ? 1 : 0);
        return VIDEO_ERR_PARAM;
    }
    if (g_mouseSendStreamManager.isUsed == 0) {
        return kErrNotOpen;
    }
    if (McVio()->localMouseShowEnable(VIDEO_LOCAL_MOUSE_STM, enable ? 1 : 0) != 0) {
        MOUSE_ERR("LocalMouse[%u] ShowEnable [%d] failed", n, enable ? 1 : 0);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoLocalMouseSetIndependent(u32 n, bool independent)
{
    if (g_mouseSendStreamManager.isUsed == 0) {
        return kErrNotOpen;
    }
    if (n != VIDEO_LOCAL_MOUSE_STM) {
        MOUSE_ERR("mouseStmNo[%u] err, set independent[%d] failed", n, independent ? 1 : 0);
        return VIDEO_ERR_PARAM;
    }
    const u32 ret = McVio()->localMouseSetIndependent(VIDEO_LOCAL_MOUSE_STM, independent ? 1 : 0);
    if (ret != 0) {
        MOUSE_ERR("mouse[%u] set independent[%d] failed", n, independent ? 1 : 0);
        return ret;
    }
    MOUSE_INFO("LocalMouse[%u] SetIndependent [%d] success", n, independent ? 1 : 0);
    return VIDEO_OK;
}

u32 NuviVideoLocalMouseSetParam(u32 n, const NuviVideoMouseParam *param)
{
    if (param == nullptr) {
        MOUSE_ERR("%s is NULL!", "mouseParam");
        return VIDEO_ERR_PARAM;
    }
    if (g_mouseSendStreamManager.isUsed == 0) {
        return kErrNotOpen;
    }
    if (n != VIDEO_LOCAL_MOUSE_STM) {
        MOUSE_ERR("mouseStmNo[%u] err.", n);
        return VIDEO_ERR_PARAM;
    }
    if (param->fps < kMouseFpsMin || param->fps > kMouseFpsMax) {
        MOUSE_ERR("mouseStmNo[%u] framerate[%u] exceed range[%u, %u] err.", n, param->fps, kMouseFpsMin,
                  kMouseFpsMax);
        return VIDEO_ERR_PARAM;
    }
    const NuviVideoMouseParam copy = *param;
    if (McVio()->localMouseSetParam(VIDEO_LOCAL_MOUSE_STM, &copy) != 0) {
        MOUSE_ERR("mouse[%u] set param failed", n);
        return VIDEO_ERR;
    }
    MOUSE_INFO("LocalMouse[%u] Setparam success, fps[%u], shape[%u]", n, copy.fps, copy.shape);
    return VIDEO_OK;
}

u32 NuviVideoLocalMouseSetQueHandle(u32 n, u32 h)
{
    if (n == VIDEO_LOCAL_MOUSE_STM) {
        if (g_mouseSendStreamManager.isUsed == 0) {
            MC_LOG_INFO("Set mouseStmNo[%u] queHandle[%u] failed, mouseStmNo is not used", n, h);
            return kErrNotOpen;
        }
        g_mouseSendStreamManager.isConfigured = 1;
        g_mouseSendStreamManager.queHandle = h;
        VideoSetMouseQueHandle(0, h);
        (void)nuvi_video_mouse_connect(VIDEO_LOCAL_MOUSE_STM, 0, h);
    } else if (IsRemote(n)) {
        if (Remote(n).isUsed == 0) {
            MC_LOG_INFO("Set mouseStmNo[%u] queHandle[%u] failed, mouseStmNo is not used", n, h);
            return kErrNotOpen;
        }
        VideoSetMouseQueHandle(n - VIDEO_LOCAL_MOUSE_STM, h);  // the copy queue of remote stream n
    } else {
        MOUSE_ERR("Err mouseStmNo[%u]! Set queHandle[%u] fail", n, h);
        return VIDEO_ERR_PARAM;
    }
    MOUSE_INFO("Set mouseStmNo[%u] queHandle[%u] success", n, h);
    if (McVio()->setLocalMouseQueHandle(n, h) != 0) {
        MC_ERR_TRACE("VIO_SetLocalMouseQueHandle fail");
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoLocalMouseAttach(u32 n, u32 inEngNo)
{
    if (n != VIDEO_LOCAL_MOUSE_STM) {
        MC_LOG_ERR("Set mouseStmNo[%u] attach failed, mouseStmNo err", n);
        return VIDEO_ERR_PARAM;
    }
    if (g_mouseSendStreamManager.isUsed == 0) {
        MC_LOG_INFO("Set mouseStmNo[%u] attach failed, mouseStmNo is not used", n);
        return kErrNotOpen;
    }
    if (McVio()->localMouseAttach(VIDEO_LOCAL_MOUSE_STM, inEngNo) != 0) {
        MOUSE_ERR("LocalMouse[%u] attach inEngNo[%u] failed", n, inEngNo);
        return VIDEO_ERR;
    }
    MOUSE_INFO("LocalMouse[%u] Attach inEngNo[%u] success", n, inEngNo);
    return VIDEO_OK;
}

u32 NuviVideoLocalMouseClose(u32 n)
{
    if (n != VIDEO_LOCAL_MOUSE_STM) {
        MOUSE_ERR("Close mouseStmNo[%u], mouseStmNo err", n);
        return VIDEO_ERR_PARAM;
    }
    (void)nuvi_video_mouse_close(VIDEO_LOCAL_MOUSE_STM);
    if (g_mouseSendStreamManager.isUsed == 0) {
        MC_WARN_TRACE("mouseStmNo[%u] is already closed", n);
        return kErrNotOpen;
    }
    g_mouseSendStreamManager.ClearFlags();
    MC_INFO_TRACE("close mouseStmNo[%u] success", n);
    return VIDEO_OK;
}

}  // namespace VideoServer

namespace {

u32 Sub(const JVQV_S_MESSAGE *m)
{
    return m->usSubMsgID;
}

// The answer to every request of the "always" rows.
void Always(const TagMsgBlock *inMsg, u32 result, const char *failText)
{
    if (result != VIDEO_OK) {
        MC_ERR_TRACE("%s", failText);
    }
    VideoSyncMsgResult(inMsg, result, nullptr, 0);
}

void AnswerOpen(const TagMsgBlock *inMsg, u32 result, u32 stmNo, const char *failText)
{
    if (result != VIDEO_OK) {
        MC_ERR_TRACE("%s", failText);
        VideoSyncMsgResult(inMsg, result, nullptr, 0);
        return;
    }
    VideoAnswerCreate(inMsg, result, stmNo);
}

}  // namespace

#define MOUSE_HANDLER_GUARD()                       \
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {         \
        return;                                     \
    }

void VideoDealMouseOpen(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    MC_INFO_TRACE("##### open mouse port, isSend=%llu #####", static_cast<unsigned long long>(jvqvMsg->ulParam1));
    u32 n = 0;
    const u32 ret = VideoServer::NuviVideoRemoteMouseOpen(jvqvMsg->ulParam1 == 1, &n);
    AnswerOpen(inMsg, ret, n, "video NuviVideoRemoteMouseOpen failed");
}

void VideoDealMouseSetQueHandle(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    MC_INFO_TRACE("##### set mouse que, mouseStmNo=%d, que=%llu #####", static_cast<int>(Sub(jvqvMsg)),
                  static_cast<unsigned long long>(jvqvMsg->ulParam1));
    Always(inMsg, VideoServer::NuviVideoRemoteMouseSetQueHandle(Sub(jvqvMsg), VideoParam1(jvqvMsg)),
           "video NuviVideoRemoteMouseSetQueHandle failed");
}

void VideoDealMouseConnect(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    MC_INFO_TRACE("##### connect mouse, mouseStmNo=%d, stmNo=%llu #####", static_cast<int>(Sub(jvqvMsg)),
                  static_cast<unsigned long long>(jvqvMsg->ulParam1));
    Always(inMsg, VideoServer::NuviVideoRemoteMouseConnect(Sub(jvqvMsg), VideoParam1(jvqvMsg)),
           "video NuviVideoRemoteMouseConnect failed");
}

void VideoDealMouseStart(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    MC_LOG_INFO("start mouse, mouseStmNo=%u, param1=%llu", Sub(jvqvMsg),
                static_cast<unsigned long long>(jvqvMsg->ulParam1));
    Always(inMsg, VideoServer::NuviVideoRemoteMouseStart(Sub(jvqvMsg)), "video NuviVideoRemoteMouseStart failed");
}

void VideoDealMouseStop(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    MC_LOG_INFO("stop mouse, mouseStmNo=%u, param1=%llu", Sub(jvqvMsg),
                static_cast<unsigned long long>(jvqvMsg->ulParam1));
    Always(inMsg, VideoServer::NuviVideoRemoteMouseStop(Sub(jvqvMsg)), "video NuviVideoRemoteMouseStop failed");
}

void VideoDealMouseClose(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    MC_INFO_TRACE("##### close mouse, mouseStmNo=%d #####", static_cast<int>(Sub(jvqvMsg)));
    Always(inMsg, VideoServer::NuviVideoRemoteMouseClose(Sub(jvqvMsg)), "video NuviVideoRemoteMouseClose failed");
}

void VideoDealRemoteMouseSetBackgroundArea(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                           u32 dataLen)
{
    MOUSE_HANDLER_GUARD();
    const u32 n = VideoParam1(jvqvMsg);
    if (!IsRemote(n)) {
        MC_LOG_ERR("mouseStmNo[%u] is invaild", n);
        VideoAnswerSync(inMsg, VIDEO_ERR_PARAM);
        return;
    }
    if (data == nullptr) {
        MC_NULL_TRACE("data");
        return;
    }
    NuviVideoPicBaseParam area;
    if (!VideoTakeRecord(data, dataLen, area, "VideoDealRemoteMouseSetBackgroundArea dataLen=%u, requiredLen=%zu",
                         false)) {
        VideoAnswerSync(inMsg, VIDEO_ERR);
        return;
    }
    VideoAnswerSync(inMsg, VideoServer::NuviVideoRemoteMouseSetBackgroundArea(n, &area));
}

void VideoDealLocalMouseOpen(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    MC_INFO_TRACE("##### open local mouse port #####");
    u32 n = 0;
    const u32 ret = VideoServer::NuviVideoLocalMouseOpen(&n);
    AnswerOpen(inMsg, ret, n, "video NuviVideoLocalMouseOpen failed");
}

void VideoDealLocalMouseStart(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    MC_INFO_TRACE("##### start local mouse, mouseStmNo=%d #####", static_cast<int>(Sub(jvqvMsg)));
    Always(inMsg, VideoServer::NuviVideoLocalMouseStart(Sub(jvqvMsg)), "video NuviVideoLocalMouseStart failed");
}

void VideoDealLocalMouseStop(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    MC_INFO_TRACE("##### stop local mouse, mouseStmNo=%d #####", static_cast<int>(Sub(jvqvMsg)));
    Always(inMsg, VideoServer::NuviVideoLocalMouseStop(Sub(jvqvMsg)), "video NuviVideoLocalMouseStop failed");
}

void VideoDealLocalMouseShowEnable(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    Always(inMsg, VideoServer::NuviVideoLocalMouseShowEnable(VideoParam1(jvqvMsg), jvqvMsg->ulParam2 == 1),
           "NuviVideoLocalMouseShowEnable failed");
}

void VideoDealLocalMouseSetIndependent(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    Always(inMsg, VideoServer::NuviVideoLocalMouseSetIndependent(VideoParam1(jvqvMsg), jvqvMsg->ulParam2 == 1),
           "NuviVideoLocalMouseSetIndependent failed");
}

void VideoDealLocalMouseSetParam(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                 u32 dataLen)
{
    MOUSE_HANDLER_GUARD();
    if (data == nullptr) {
        MC_NULL_TRACE("data");
        return;
    }
    NuviVideoMouseParam param;
    if (!VideoTakeRecord(data, dataLen, param, "VideoDealLocalMouseSetParam dataLen=%u, requiredLen=%zu", false)) {
        VideoAnswerSync(inMsg, VIDEO_ERR);
        return;
    }
    VideoAnswerSync(inMsg, VideoServer::NuviVideoLocalMouseSetParam(VideoParam1(jvqvMsg), &param));
}

void VideoDealLocalMouseSetQueHandle(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    MC_INFO_TRACE("##### set mouse que, mouseStmNo=%d, que=%llu #####", static_cast<int>(Sub(jvqvMsg)),
                  static_cast<unsigned long long>(jvqvMsg->ulParam1));
    Always(inMsg, VideoServer::NuviVideoLocalMouseSetQueHandle(Sub(jvqvMsg), VideoParam1(jvqvMsg)),
           "video NuviVideoLocalMouseSetQueHandle failed");
}

void VideoDealLocalMouseAttach(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    Always(inMsg, VideoServer::NuviVideoLocalMouseAttach(VideoParam1(jvqvMsg), jvqvMsg->ulParam2),
           "NuviVideoLocalMouseAttach failed");
}

void VideoDealLocalMouseClose(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32)
{
    MOUSE_HANDLER_GUARD();
    const u32 n = Sub(jvqvMsg);
    const u32 ret = VideoServer::NuviVideoLocalMouseClose(n);
    MC_INFO_TRACE("##### close mouse, mouseStmNo=%d #####", static_cast<int>(n));
    Always(inMsg, ret, "video NuviVideoLocalMouseClose failed");
}

/* The records, for inspection: the flags {isUsed, isConfigured, isConnected, isStart}, stmNo and queHandle. */
bool VideoReadMouseRecord(u32 mouseStmNo, McMouseRecord *out)
{
    const MouseStream *m = mouseStmNo == VIDEO_LOCAL_MOUSE_STM ? &g_mouseSendStreamManager
                           : IsRemote(mouseStmNo)              ? &Remote(mouseStmNo)
                                                               : nullptr;
    if (m == nullptr || out == nullptr) {
        return false;
    }
    out->isUsed = m->isUsed;
    out->isConfigured = m->isConfigured;
    out->isConnected = m->isConnected;
    out->isStart = m->isStart;
    out->mouseStmNo = m->mouseStmNo;
    out->stmNo = m->stmNo;
    out->queHandle = m->queHandle;
    return true;
}

extern "C" void VideoGetMouseRecord(u32 mouseStmNo, u8 flags[4], u32 *stmNo, u32 *queHandle)
{
    McMouseRecord rec;
    if (flags == nullptr || stmNo == nullptr || queHandle == nullptr || !VideoReadMouseRecord(mouseStmNo, &rec)) {
        return;
    }
    flags[0] = rec.isUsed;
    flags[1] = rec.isConfigured;
    flags[2] = rec.isConnected;
    flags[3] = rec.isStart;
    *stmNo = rec.stmNo;
    *queHandle = rec.queHandle;
}
