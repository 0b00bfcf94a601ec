// Video frame queues, capabilities and version. The queue operations create
// shared-memory frame queues in the caller's own queue service and announce
// them to the engine, or tell the engine the name of that service; the
// capability queries copy the engine's records; the version and the queue
// activation work locally.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "jvqv_trace.h"
#include "nuvi_video_queue.h"
#include "os_queue.h"
#include "secbnd.h"

namespace {

// Counts the queues this process created; each gets its own name.
std::atomic<u64> g_queueCounter{0};

// A carriage return or a line feed within the first 1024 characters.
u32 VideoNorthCheckCharPtr(const char *text)
{
    for (u32 i = 0; i < NUVI_VIDEO_CHECK_CHAR_MAX && text[i] != '\0'; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            return NUVI_VIDEO_ERR;
        }
    }
    return NUVI_VIDEO_OK;
}

JVQV_S_MESSAGE Head(u16 msgId)
{
    JVQV_S_MESSAGE head{};
    head.usMsgID = msgId;
    return head;
}

// "[1,0,1]" from n flags.
std::string FlagText(const u8 *flags, u32 n)
{
    std::string text = "[";
    for (u32 i = 0; i < n; ++i) {
        text += i == 0 ? "" : ",";
        text += flags[i] != 0 ? "1" : "0";
    }
    return text + "]";
}

void PrintNuviVideoEncodeCapability(const NuviVideoEncodeCapability *cap)
{
    const char *name = "PrintNuviVideoEncodeCapability";
    JVQV_LOG(JVQV_LOG_INFO, "%s: maxChannel=%u", name, cap->maxChannel);
    for (u32 n = 0; n < NUVI_VIDEO_CODEC_TYPE_NUM; ++n) {
        const NuviVideoEncodeCapabilityItem &c = cap->codec[n];
        if (c.support == 0) {
            continue;
        }
        std::string profiles = FlagText(c.profiles, NUVI_VIDEO_PROFILE_NUM);
        std::string fecs = FlagText(c.fecs, NUVI_VIDEO_FEC_NUM);
        JVQV_LOG(JVQV_LOG_INFO,
                 "%s:Codec %u: support=%d, blocksPs=%u, blockspf=%u, maxWidth=%u, minWidth=%u, maxHeight=%u, "
                 "minHeight=%u, maxBandWidth=%u, h264MaxLevel=%u, h265MaxLevel=%u, isSvc=%d, profiles=%s, fecs=%s",
                 name, n, c.support, c.blocksPs, c.blockspf, c.maxWidth, c.minWidth, c.maxHeight, c.minHeight,
                 c.maxBandWidth, c.h264MaxLevel, c.h265MaxLevel, c.isSvc, profiles.c_str(), fecs.c_str());
    }
}

void PrintNuviVideoDecodeCapability(const NuviVideoDecodeCapability *cap)
{
    const char *name = "PrintNuviVideoDecodeCapability";
    JVQV_LOG(JVQV_LOG_INFO, "%s: maxChannel=%u", name, cap->maxChannel);
    for (u32 n = 0; n < NUVI_VIDEO_CODEC_TYPE_NUM; ++n) {
        const NuviVideoDecodeCapabilityItem &c = cap->codec[n];
        if (c.support == 0) {
            continue;
        }
        std::string profiles = FlagText(c.profiles, NUVI_VIDEO_PROFILE_NUM);
        std::string fecs = FlagText(c.fecs, NUVI_VIDEO_FEC_NUM);
        JVQV_LOG(JVQV_LOG_INFO,
                 "%s: Codec %u: support=%d, blocksPs=%u, maxWidth=%u, minWidth=%u, maxHeight=%u, minHeight=%u, "
                 "isSvc=%d, isTile=%d, profiles=%s, fecs=%s",
                 name, n, c.support, c.blocksPs, c.maxWidth, c.minWidth, c.maxHeight, c.minHeight, c.isSvc,
                 c.isTile, profiles.c_str(), fecs.c_str());
    }
}

}  // namespace

extern "C" {

u32 NuviVideoBuffCreateQueue(u32 *memQueId)
{
    JVQV_LOG(JVQV_LOG_INFO, "##### NuviVideoBuffCreateQueue start#####");
    if (memQueId == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s: %s is NULL!", "NuviVideoBuffCreateQueue", "memQueId");
        return NUVI_VIDEO_ERR;
    }
    *memQueId = 1;
    JVQV_LOG(JVQV_LOG_INFO, "memReqCnt[%d]", static_cast<int>(NUVI_VIDEO_QUEUE_BUFFER_COUNT));

    const u64 number = g_queueCounter.load();
    char name[NUVI_VIDEO_QUEUE_NAME_LEN];
    int written = snprintf(name, sizeof(name), "%s%llu", NUVI_VIDEO_QUEUE_NAME_PREFIX,
                           static_cast<unsigned long long>(number));
    OsShmQueAttr req;
    memset(&req, 0, sizeof(req));
    if (written < 0 || static_cast<size_t>(written) >= sizeof(name) ||
        memcpy_s(req.name, sizeof(req.name), name, static_cast<size_t>(written) + 1) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "memcpy_sp Fail");
        return NUVI_VIDEO_ERR;
    }
    req.sizeType = NUVI_VIDEO_QUEUE_SIZE_CLASS;
    req.buffNum = NUVI_VIDEO_QUEUE_BUFFER_COUNT;
    JVQV_TRACE(JVQV_TRACE_INFO, "OsMemQueReq : name:[%s],id[%d],cnt[%d]", name,
               static_cast<int>(NUVI_VIDEO_QUEUE_SIZE_CLASS), static_cast<int>(NUVI_VIDEO_QUEUE_BUFFER_COUNT));
    JVQV_LOG(JVQV_LOG_INFO, "OsMemQueReq : name:[%s],id[%d],cnt[%d]", name,
             static_cast<int>(NUVI_VIDEO_QUEUE_SIZE_CLASS), static_cast<int>(NUVI_VIDEO_QUEUE_BUFFER_COUNT));

    u32 queueId = 0;
    u32 ret = static_cast<u32>(OsShmAdvancedBuffCreateQueue(&req, &queueId));
    if (ret != 0) {
        return ret;
    }
    *memQueId = queueId;
    g_queueCounter.fetch_add(1);

    ret = static_cast<u32>(OsShmAdvancedInitQueue(queueId, NUVI_VIDEO_QUEUE_MODULE));
    if (ret != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "NUVI_VIDEO_MSG_CREATE_QUEUE fail[%d].", static_cast<int>(ret));
        JVQV_LOG(JVQV_LOG_ERROR, "NUVI_VIDEO_MSG_CREATE_QUEUE fail[%d].", static_cast<int>(ret));
        return ret;
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "##### NuviVideoBuffCreateQueue memQueId[%s][%d]#####", name,
               static_cast<int>(queueId));

    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_CREATE_QUEUE);
    head.ulParam2 = queueId;
    ret = NuviVideoSendSyncMsgWithoutResponse(&head, nullptr, 0);
    if (ret != NUVI_VIDEO_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "NUVI_VIDEO_MSG_CREATE_QUEUE fail[%d].", static_cast<int>(ret));
        return ret;
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_CREATE_QUEUE msg[%d]#####\n", static_cast<int>(ret));
    return NUVI_VIDEO_OK;
}

u32 NuviVideoBuffDestroyQueue(u32 memQueId)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "##### NUVI_VIDEO_MSG_DESTROY_QUEUE start#####\n");
    JVQV_LOG(JVQV_LOG_INFO, "%s: memQueId=%u.", "NuviVideoBuffDestroyQueue", memQueId);
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_DESTROY_QUEUE);
    head.ulParam2 = memQueId;
    u32 ret = NuviVideoSendSyncMsgWithoutResponse(&head, nullptr, 0);
    if (ret != NUVI_VIDEO_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s failed[%d].", "NuviVideoBuffDestroyQueue", static_cast<int>(ret));
    } else {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_DESTROY_QUEUE msg[%d]#####\n", static_cast<int>(ret));
    }
    return ret;
}

u32 NuviVideoActivateQueue(u32 queueId, u32 enable)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "##### NuviVideoActivateQueue start queueId[%d] bEnableOrDisable[%d]#####\n",
               static_cast<int>(queueId), static_cast<int>(enable));
    return OsShmAdvancedActivateQueue(queueId, enable != 0 ? 1u : 0u) == 0 ? NUVI_VIDEO_OK : NUVI_VIDEO_ERR;
}

u32 NuviVideoAdvancedQueueClientInit(const char *serverName)
{
    if (serverName == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s: %s is NULL!", "NuviVideoAdvancedQueueClientInit", "serverName");
        return NUVI_VIDEO_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "%s enter serverName:%s.", "NuviVideoAdvancedQueueClientInit", serverName);
    JVQV_LOG(JVQV_LOG_INFO, "Init advanced queue client, serverName=%s", serverName);
    char name[NUVI_VIDEO_SERVER_NAME_LEN];
    memset(name, 0, sizeof(name));
    size_t len = strnlen(serverName, sizeof(name));
    if (len >= sizeof(name) || memcpy_s(name, sizeof(name), serverName, len + 1) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "memcpy_s Fail serverName[%s]", serverName);
        return NUVI_VIDEO_ERR;
    }
    if (VideoNorthCheckCharPtr(name) != NUVI_VIDEO_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "param serverName has unsafe character");
        return NUVI_VIDEO_ERR_PARAM;
    }
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT);
    u32 ret = NuviVideoSendSyncMsgWithoutResponse(&head, name, static_cast<u32>(len + 1));
    if (ret != NUVI_VIDEO_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s failed[%d].", "NuviVideoAdvancedQueueClientInit", static_cast<int>(ret));
    } else {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT msg[%d]#####\n",
                   static_cast<int>(ret));
    }
    return ret;
}

u32 NuviVideoGetEncodeCapability(NuviVideoEncodeCapability *cap)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "##### NuviVideoGetEncodeCapability start#####\n");
    JVQV_LOG(JVQV_LOG_INFO, "Get encode capability start");
    if (cap == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s: %s is NULL!", "NuviVideoGetEncodeCapability", "encodeCapability");
        return NUVI_VIDEO_ERR;
    }
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY);
    u32 ret = NuviVideoSendSyncMsg(&head, nullptr, 0, cap, sizeof(*cap));
    if (ret != NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY fail[%d].", static_cast<int>(ret));
        JVQV_LOG(JVQV_LOG_ERROR, "NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY fail[%d].", static_cast<int>(ret));
        return ret;
    }
    PrintNuviVideoEncodeCapability(cap);
    JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY msg[%d]#####\n",
               static_cast<int>(ret));
    return NUVI_VIDEO_OK;
}

u32 NuviVideoGetDecodeCapability(NuviVideoDecodeCapability *cap)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "##### NuviVideoGetDecodeCapability start#####\n");
    JVQV_LOG(JVQV_LOG_INFO, "Get decode capability start");
    if (cap == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s: %s is NULL!", "NuviVideoGetDecodeCapability", "decodeCapability");
        return NUVI_VIDEO_ERR;
    }
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_GET_DECODE_CAPABILITY);
    u32 ret = NuviVideoSendSyncMsg(&head, nullptr, 0, cap, sizeof(*cap));
    if (ret != NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "NUVI_VIDEO_MSG_GET_DECODE_CAPABILITY fail[%d].", static_cast<int>(ret));
        JVQV_LOG(JVQV_LOG_ERROR, "NUVI_VIDEO_MSG_GET_DECODE_CAPABILITY fail[%d].", static_cast<int>(ret));
        return ret;
    }
    PrintNuviVideoDecodeCapability(cap);
    JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_GET_DECODE_CAPABILITY msg[%d]#####\n",
               static_cast<int>(ret));
    return NUVI_VIDEO_OK;
}

u32 NuviVideoGetVersion(char *buf, u32 len)
{
    JVQV_LOG(JVQV_LOG_DEBUG, "Get nuvi_video version, len=%u", len);
    if (buf == nullptr || len == 0) {
        return NUVI_VIDEO_ERR;
    }
    return strcpy_s(buf, len, NUVI_VIDEO_VERSION) == 0 ? NUVI_VIDEO_OK : NUVI_VIDEO_ERR;
}

u32 NuviVideoSetAndroidContext(u64 vm, u64 context)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "##### NuviVideoSetAndroidContext start#####\n");
    JVQV_LOG(JVQV_LOG_INFO, "%s enter.", "NuviVideoSetAndroidContext");
    if (vm == 0 || context == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s: %s is NULL!", "NuviVideoSetAndroidContext", vm == 0 ? "javaVm" : "javaContext");
        return NUVI_VIDEO_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "Init Android Objects");
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_INIT_ANDROID_OBJECTS);
    head.ulParam1 = vm;
    head.ulParam2 = static_cast<u32>(context);
    u32 ret = NuviVideoSendSyncMsgWithoutResponse(&head, nullptr, 0);
    if (ret != NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s failed[%d].", "NuviVideoSetAndroidContext", static_cast<int>(ret));
    } else {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_INIT_ANDROID_OBJECTS msg[%d]#####\n",
                   static_cast<int>(ret));
    }
    return ret;
}

u32 NuviVideoSetAndroidProjection(i32 resultCode, u64 projection)
{
    JVQV_LOG(JVQV_LOG_INFO, "%s enter resultCode:%u.", "NuviVideoSetAndroidProjection",
             static_cast<unsigned>(resultCode));
    JVQV_LOG(JVQV_LOG_INFO, "Set Android MediaProjection, resultCode=%d", static_cast<int>(resultCode));
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_SET_ANDROID_MMEDIA_PROJECTION);
    head.ulParam1 = static_cast<u64>(static_cast<i64>(resultCode));
    head.ulParam2 = static_cast<u32>(projection);
    u32 ret = NuviVideoSendSyncMsgWithoutResponse(&head, nullptr, 0);
    if (ret != NUVI_VIDEO_OK) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "NUVI_VIDEO_MSG_SET_ANDROID_MMEDIA_PROJECTION fail[%d].", static_cast<int>(ret));
    } else {
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send NUVI_VIDEO_MSG_SET_ANDROID_MMEDIA_PROJECTION msg[%d]#####\n",
                   static_cast<int>(ret));
    }
    return ret;
}

}  // extern "C"
