/*
 * Engine lifecycle requests: Init registers the client ("north") task and
 * starts the conference state, Exit ends the engine's tasks, SetCallback,
 * CreateQueue, DestroyQueue, AdvancedQueueClientInit and the platform-object
 * requests; and the reset that runs before a second Init and when the media
 * control has died. All requests run on VCTL; the queue-owner map has its
 * own lock for readers elsewhere.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "mc_internal.h"
#include "os_queue.h"
#include "secbnd.h"

// Set once the client registers its frame callbacks; the codec adapter reads it.
std::atomic<bool> g_useCallback{false};

namespace {

constexpr u32 kInitDataLen = 2 * VIDEO_NORTH_NAME_LEN;
constexpr u32 kQueueSlots = 5;
constexpr u32 kKindOrdinary = 205;
constexpr u32 kKindMouseSend = 200;
constexpr u32 kKindCopyToRemote = 201;
constexpr u32 kMouseCopyHandles = 4;
constexpr u32 kImgOutFirst = 12;
constexpr u32 kImgOutLast = 16;
constexpr u32 kResetInPorts = 62;
constexpr u32 kResetOutPorts = 27;
constexpr u32 kServerNameMax = 1024;

struct QueueRecord {
    u32 count;
    u32 next;
    u32 ids[kQueueSlots];
};

void Record(QueueRecord &rec, u32 id)
{
    rec.count++;
    const u32 at = rec.next < kQueueSlots ? rec.next : 0;
    rec.ids[at] = id;
    rec.next = at + 1 < kQueueSlots ? at + 1 : 0;
}

bool g_confFlag = false;            // VCTL only
QueueRecord g_createdQueues = {};   // VCTL only
QueueRecord g_destroyedQueues = {}; // VCTL only
u32 g_destroyCalls = 0;             // VCTL only
std::shared_mutex g_queHandleMutex;
std::unordered_map<u32, u32> g_queOwner;  // guarded by g_queHandleMutex
u32 g_mouseSendQueHandle = 0;                   // VCTL only
u32 g_mouseCopyToRemQueHandle[kMouseCopyHandles] = {}; // VCTL only; 0: none

u32 NuviVideoInit(void)
{
    if (g_confFlag) {
        NuviVideoReset();
    }
    if (JVQVScIsInit(10000) != JVQV_OK) {
        MC_LOG_ERR("JVQVScIsInit is error");
        return VIDEO_ERR;
    }
    if (NuviVideoAddInfo() != JVQV_OK) {
        MC_ERR_TRACE("Add Info failed");
        return VIDEO_ERR;
    }
    if (McSeams()->confStart(0) != VIDEO_OK) {
        MC_ERR_TRACE("Init conf failed");
        return VIDEO_ERR;
    }
    g_confFlag = true;
    return VIDEO_OK;
}

// The engine's logical process ends. Where the program's message system is
// the engine's own, it is destroyed; where it carries the other services
// too, the engine's main task goes, which its runner takes for the end of
// the process: it removes the engine's tasks and waits for their threads.
u32 NuviVideoExit(void)
{
    char proc[OS_MSG_NAME_LEN] = "";
    if (OsMsgGetProcName(proc, sizeof(proc)) == 0 && std::strncmp(proc, JVQV_PROC_NAME, sizeof(proc)) == 0) {
        return OsMsgDestroy(JVQV_PROC_NAME);
    }
    return OsMsgUnregTask(nullptr, 0, JVQV_PROC_NAME);
}

u32 NuviVideoSetCallback(const NuviVideoCallback *cb)
{
    JVQV_DEBUG_LOG("Set nuvi_video callback");
    if (cb == nullptr) {
        MC_LOG_ERR("param error callback is null");
        return VIDEO_ERR;
    }
    g_useCallback.store(true);
    if (McSeams()->swhvSetCallback(cb) != VIDEO_OK) {
        MC_LOG_ERR("callback memcpy failed");
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoAdvancedQueueClientInit(const char *serverName)
{
    if (serverName == nullptr) {
        MC_ERR_TRACE("NuviVideoAdvancedQueueClientInit error, serverName is null");
        return VIDEO_ERR;
    }
    if (VideoCheckCharPtr(serverName) != VIDEO_OK) {
        MC_LOG_ERR("param serverName has unsafe character");
        return VIDEO_ERR_PARAM;
    }
    MC_INFO_TRACE("Init advanced client serverName[%s]", serverName);
    MC_LOG_INFO("Init advanced client serverName[%s]", serverName);
    const i32 ret = OsShmAdvancedQueueClientInit(serverName);
    if (ret != 0) {
        MC_LOG_ERR("OsShmAdvancedQueueClientInit error, ret=%d, serverName=%s", static_cast<int>(ret), serverName);
        return VIDEO_ERR;
    }
    MC_LOG_INFO("Init advanced client serverName[%s] ret[%d]", serverName, static_cast<int>(ret));
    g_advShmQueServerName = serverName;
    return VIDEO_OK;
}

}  // namespace

// The engine's end, once its tasks are gone: what they held went with them
// (ports, queues, codecs), so the records only forget it and the next boot
// starts as the first did. The north address stays, as after a reset.
void NuviVideoLifecycleExit(void)
{
    g_confFlag = false;
    g_createdQueues = {};
    g_destroyedQueues = {};
    g_destroyCalls = 0;
    {
        std::unique_lock<std::shared_mutex> hold(g_queHandleMutex);
        g_queOwner.clear();
    }
    g_mouseSendQueHandle = 0;
    std::memset(g_mouseCopyToRemQueHandle, 0, sizeof(g_mouseCopyToRemQueHandle));
    (void)NuviVideoAdvancedQueueClientDeinit();
}

/* ---- request handlers ---- */

void VideoDealInit(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return;
    }
    VideoDealTraceLog(inMsg, jvqvMsg, dataLen);
    if (data == nullptr || dataLen != kInitDataLen) {
        MC_ERR_TRACE("msg[%u] data error, dataLen[%u]", inMsg->msgId, dataLen);
        if (VideoIsSync(inMsg)) {
            VideoSyncMsgResult(inMsg, VIDEO_ERR, nullptr, 0);
        }
        return;
    }
    VideoSetNorthAddr(data);
    const u32 result = NuviVideoInit();
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, result, nullptr, 0);
    }
    char proc[VIDEO_NORTH_NAME_LEN];
    char task[VIDEO_NORTH_NAME_LEN];
    VideoGetNorthAddr(proc, task);
    JVQV_DEBUG_LOG("northProcName[%s] northTaskName[%s]", proc, task);
    MC_INFO_TRACE("northProcName[%s] northTaskName[%s]", proc, task);
    MC_LOG_INFO("northProcName[%s] northTaskName[%s]", proc, task);
    VideoSendPendingNotify();
}

void VideoDealExit(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return;
    }
    VideoDealTraceLog(inMsg, jvqvMsg, dataLen);
    MC_INFO_TRACE("Video recv exit msg");
    if (NuviVideoExit() != 0) {
        MC_ERR_TRACE("video exit failed");
    }
}

void VideoDealSetAndroidObj(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr || data == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : (jvqvMsg == nullptr ? "jvqvMsg" : "data"));
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, VIDEO_OK, nullptr, 0);
    }
}

void VideoDealSetCallback(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr || data == nullptr || dataLen == 0) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : (jvqvMsg == nullptr ? "jvqvMsg" : "data"));
        return;
    }
    VideoDealTraceLog(inMsg, jvqvMsg, dataLen);
    NuviVideoCallback cb;
    std::memset(&cb, 0, sizeof(cb));
    std::memcpy(&cb, data, dataLen < sizeof(cb) ? dataLen : sizeof(cb));
    const u32 result = dataLen < sizeof(cb) ? VIDEO_ERR : NuviVideoSetCallback(&cb);
    if (dataLen < sizeof(cb)) {
        MC_ERR_TRACE("msg[%u] data error, dataLen[%u]", inMsg->msgId, dataLen);
    }
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, result, nullptr, 0);
    }
}

void VideoDealCreateQueue(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (jvqvMsg == nullptr) {
        MC_LOG_ERR("jvqvMsg is null");
        return;
    }
    if (inMsg == nullptr) {
        MC_NULL_TRACE("inMsg");
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    Record(g_createdQueues, jvqvMsg->ulParam2);
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, VIDEO_OK, nullptr, 0);
    }
}

void VideoDealDestroyQueue(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 queueId = jvqvMsg->ulParam2;
    const u32 ret = VideoDestoryOneQueue(queueId);
    JVQV_DEBUG_LOG("recv DestroyQueue msg, queueId[%#x] ret=%d", queueId, static_cast<int>(ret));
    if (ret != VIDEO_OK) {
        JVQV_DEBUG_LOG("DestroyQueue fail, queueId[%#x]", queueId);
    }
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, ret != VIDEO_OK ? VIDEO_ERR : VIDEO_OK, nullptr, 0);
    }
}

void VideoDealAdvancedQueueClientInit(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                      u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr || data == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : (jvqvMsg == nullptr ? "jvqvMsg" : "data"));
        return;
    }
    VideoDealTraceLog(inMsg, jvqvMsg, dataLen);
    // The name must end within the data.
    u32 result = VIDEO_ERR_PARAM;
    if (dataLen != 0 && std::memchr(data, '\0', dataLen) != nullptr) {
        const char *name = reinterpret_cast<const char *>(data);
        MC_INFO_TRACE("recv so share buf que init, serverName=%s\n", name);
        result = NuviVideoAdvancedQueueClientInit(name);
    } else {
        MC_ERR_TRACE("msg[%u] data error, dataLen[%u]", inMsg->msgId, dataLen);
    }
    MC_INFO_TRACE("init so share buf que ret=%d\n", static_cast<int>(result));
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, result, nullptr, 0);
    }
}

// The video link of this platform has no platform objects: both requests
// answer 1 without calling into it.
void VideoDealInitAndroidObjects(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                 u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return;
    }
    MC_INFO_TRACE("[VIDEO DEAL] msgId[%u], submsg[%u], param1[%llu], param2[%u], data[%p], len[%u]",
                  static_cast<unsigned>(jvqvMsg->usMsgID), static_cast<unsigned>(jvqvMsg->usSubMsgID),
                  static_cast<unsigned long long>(jvqvMsg->ulParam1), jvqvMsg->ulParam2,
                  static_cast<const void *>(data), dataLen);
    MC_LOG_INFO("NuviVideoSetAndroidObjects, ret[%d]", static_cast<int>(VIDEO_ERR));
    MC_ERR_TRACE("NuviVideoSetAndroidObjects failed");
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, VIDEO_ERR, nullptr, 0);
    }
}

void VideoDealSetAndroidMediaProjection(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *,
                                        u32 dataLen)
{
    if (inMsg == nullptr || jvqvMsg == nullptr) {
        MC_NULL_TRACE(inMsg == nullptr ? "inMsg" : "jvqvMsg");
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const i32 resultCode = static_cast<i32>(static_cast<u32>(jvqvMsg->ulParam1));
    MC_LOG_INFO("NuviVideoSetAndroidMediaProjection, resultCode[%d]", static_cast<int>(resultCode));
    MC_LOG_INFO("NuviVideoSetAndroidMediaProjection, ret[%d]", static_cast<int>(VIDEO_ERR));
    MC_ERR_TRACE("NuviVideoSetAndroidMediaProjection failed");
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, VIDEO_ERR, nullptr, 0);
    }
}

void JvqvDealMediaControlDiedEvent(const JVQV_S_MESSAGE *)
{
    MC_LOG_INFO("JvqvDealMediaControlDiedEvent set init flag [false]");
    if (g_confFlag) {
        NuviVideoReset();
        g_confFlag = false;
    }
}

extern "C" {

u32 VideoCheckCharPtr(const char *str)
{
    if (str == nullptr) {
        MC_NULL_TRACE("str");
        MC_LOG_ERR("%s is NULL!", "str");
        return VIDEO_ERR_PARAM;
    }
    for (u32 i = 0; i < kServerNameMax && str[i] != '\0'; i++) {
        if (str[i] == '\n' || str[i] == '\r') {
            return VIDEO_ERR_PARAM;
        }
    }
    return VIDEO_OK;
}

u32 VideoDestoryOneQueue(u32 queueId)
{
    g_destroyCalls++;
    u32 kind = kKindOrdinary;
    if (queueId != 0 && queueId == g_mouseSendQueHandle) {
        kind = kKindMouseSend;
        g_mouseSendQueHandle = 0;
    } else {
        for (u32 i = 0; i < kMouseCopyHandles; i++) {
            if (queueId != 0 && queueId == g_mouseCopyToRemQueHandle[i]) {
                kind = kKindCopyToRemote + i;
                g_mouseCopyToRemQueHandle[i] = 0;
                McVio()->stopCopyRemoteMousePosition();
                break;
            }
        }
    }
    if (kind != kKindOrdinary) {
        return McVio()->deleteMouseQueHandle(kind, queueId);
    }
    TagJvqvSmsg msg{};
    msg.routeWord = JVQV_ROUTE_PLAIN;
    msg.ulParam1 = queueId;
    u32 receiver = TASKIDX_SWHV;
    msg.usMsgID = SWITCH_DESTROY_QUEUE;
    {
        std::unique_lock<std::shared_mutex> lock(g_queHandleMutex);
        auto it = g_queOwner.find(queueId);
        if (it != g_queOwner.end() && it->second >= kImgOutFirst && it->second <= kImgOutLast) {
            receiver = TASKIDX_VIMG;
            msg.usMsgID = JVQV_IMG_DESTROY_QUEUE_HANDLE;
            msg.usSubMsgID = static_cast<u16>(it->second);
        }
    }
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 ret = JVQV_SendMsg(cpu, TASKIDX_VCTL, cpu, receiver, &msg);
    {
        std::unique_lock<std::shared_mutex> lock(g_queHandleMutex);
        g_queOwner.erase(queueId);
    }
    if (ret != JVQV_OK) {
        MC_ERR_TRACE("Send msg fail! ret[%d]", static_cast<int>(ret));
        MC_LOG_ERR("Send msg fail! ret[%d]", static_cast<int>(ret));
        return VIDEO_ERR;
    }
    Record(g_destroyedQueues, queueId);
    return VIDEO_OK;
}

void NuviVideoReset(void)
{
    JVQV_DEBUG_LOG("Video service reset start");
    MC_INFO_TRACE("Video service reset start");
    MC_LOG_INFO("Video service reset start");
    const JvqvMcSeams *seams = McSeams();
    (void)seams->confEnd();
    for (u32 i = 0; i < kResetInPorts; i++) {
        (void)NuviVideoViClose(i);
    }
    for (u32 o = 0; o < kResetOutPorts; o++) {
        const std::vector<u8> empty(VIDEO_MULTI_PIC_LEN, 0);
        (void)NuviVideoVoSetSrc(o, empty.data());
        g_outEngineManager[o].openState = 0;
    }
    for (u32 id : g_createdQueues.ids) {
        const u32 ret = VideoDestoryOneQueue(id);
        if (ret != VIDEO_OK) {
            MC_LOG_ERR("Destory queue:%#x failed:%d.", id, static_cast<int>(ret));
        }
    }
    g_createdQueues = QueueRecord{};
    MC_LOG_INFO("Destory all queue succeed!");
    (void)seams->closeAllUvcPort();
    (void)seams->uvcDeinit();
    const u32 ret = NuviVideoAdvancedQueueClientDeinit();
    JVQV_DEBUG_LOG("NuviVideoAdvancedQueueClientDeinit ret %d.", static_cast<int>(ret));
    MC_INFO_TRACE("NuviVideoAdvancedQueueClientDeinit ret %d.", static_cast<int>(ret));
    MC_LOG_INFO("NuviVideoAdvancedQueueClientDeinit ret %d.", static_cast<int>(ret));
    JVQV_DEBUG_LOG("Video service reset end");
    MC_INFO_TRACE("Video service reset end");
    MC_LOG_INFO("Video service reset end");
}

u32 NuviVideoAdvancedQueueClientDeinit(void)
{
    if (g_advShmQueServerName.empty()) {
        JVQV_DEBUG_LOG("ServerName has not been initialized");
        return VIDEO_OK;
    }
    const char *name = g_advShmQueServerName.c_str();
    MC_LOG_INFO("Deinit advanced client serverName[%s]", name);
    const i32 ret = OsShmAdvancedQueueDeinit(name);
    if (ret != 0) {
        JVQV_DEBUG_LOG("OsShmAdvancedQueueDeinit error, ret=%d, serverName=%s", static_cast<int>(ret), name);
        return VIDEO_ERR;
    }
    MC_LOG_INFO("Deinit advanced client serverName[%s] ret[%d]", name, static_cast<int>(ret));
    g_advShmQueServerName.clear();
    return VIDEO_OK;
}

u32 VideoGetConfFlag(void)
{
    return g_confFlag ? 1 : 0;
}

void VideoGetQueueRecord(bool destroyed, u32 *count, u32 *next, u32 ids[5])
{
    const QueueRecord &rec = destroyed ? g_destroyedQueues : g_createdQueues;
    if (count != nullptr) {
        *count = rec.count;
    }
    if (next != nullptr) {
        *next = rec.next;
    }
    if (ids != nullptr) {
        std::memcpy(ids, rec.ids, sizeof(rec.ids));
    }
}

void VideoGetCreatedQueues(u32 *count, u32 *next, u32 ids[5])
{
    VideoGetQueueRecord(false, count, next, ids);
}

void VideoSetQueOwner(u32 queueId, u32 outEngNo)
{
    std::unique_lock<std::shared_mutex> lock(g_queHandleMutex);
    (void)g_queOwner.emplace(queueId, outEngNo);  // an id already there keeps its engine
}

void VideoSetMouseQueHandle(u32 which, u32 queHandle)
{
    if (which == 0) {
        g_mouseSendQueHandle = queHandle;
    } else if (which <= kMouseCopyHandles) {
        g_mouseCopyToRemQueHandle[which - 1] = queHandle;
    }
}

}  // extern "C"

u32 JVQV_McIsUseCallback(void) { return g_useCallback.load() ? 1 : 0; }

namespace VideoServer {

u32 NuviVideoGetVersion(char *buf, u32 len)
{
    JVQV_DEBUG_LOG("Get nuvi_video version, len=%u", len);
    if (buf == nullptr || strcpy_s(buf, len, VIDEO_VERSION) != 0) {
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

}  // namespace VideoServer
