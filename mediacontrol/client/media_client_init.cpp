/*
 * Initialisation and notifications of the media-control client: joining the
 * process's message system, the notification task "MediaCtlCliTask" with its
 * subscriptions and its thread, registration with the server (INITIALIZE),
 * the delivery of the server's events to every registered callback, and the
 * two version queries.
 *
 * Lock: g_callbackMutex guards the callback map; callbacks run after it is
 * released, so a callback may call NuvzOrizaInitialize. g_threadMutex guards
 * the notification thread's running flag.
 */
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "media_client_internal.h"
#include "media_json.h"
#include "media_utils.h"
#include "os_thread.h"
#include "secbnd.h"

#define MEDIA_CLI_SOURCE "media_client_init"

namespace {

const u32 kProcNameBufLen = 32;
const u32 kServerStartDelaySec = 5;
const u32 kServiceStatusStarted = 2;

std::mutex g_callbackMutex;
/* Key: 0 in multi-process operation, else the caller's kernel thread id. Guarded by g_callbackMutex.
 * Never destroyed: the notification thread may still deliver at exit. */
std::unordered_map<u32, NuvzOrizaEventCallback>& g_callbacks = *new std::unordered_map<u32, NuvzOrizaEventCallback>;

std::mutex g_threadMutex;
/* True while a notification thread runs the task loop. Guarded by g_threadMutex. */
bool g_notifyThreadRunning = false;

OsMsgSubscribeEntry Subscription(u32 eventId, const char *publisherTask)
{
    OsMsgSubscribeEntry entry;
    memset(&entry, 0, sizeof(entry));
    entry.eventId = eventId;
    entry.cpuId = 0;
    (void)strcpy_s(entry.procName, sizeof(entry.procName), MEDIA_CLI_SRV_PROC_NAME);
    (void)strcpy_s(entry.taskName, sizeof(entry.taskName), publisherTask);
    (void)strcpy_s(entry.recvTaskName, sizeof(entry.recvTaskName), MEDIA_CLI_TASK_NAME);
    return entry;
}

bool SameName(const char *field, const char *name)
{
    return strnlen(field, OS_MSG_NAME_LEN) < OS_MSG_NAME_LEN && strcmp(field, name) == 0;
}

void Deliver(NuvzOrizaEvent event, void *text)
{
    std::vector<std::pair<u32, NuvzOrizaEventCallback>> entries;
    {
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        entries.assign(g_callbacks.begin(), g_callbacks.end());
    }
    for (const auto &entry : entries) {
        if (entry.second == nullptr) {
            MEDIA_CLI_LOG(MEDIA_CLI_LOG_WARN, "callback is null! moduleTId[%d]", static_cast<int>(entry.first));
            continue;
        }
        entry.second(event, text);
    }
}

bool CallbacksEmpty()
{
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    return g_callbacks.empty();
}

u32 NotifyTaskHandler(TagMsgBlock *message)
{
    return static_cast<u32>(MediaCliNotifyHandler(message));
}

void *NotifyThread(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    u32 ret = OsMsgTaskRoutineByName(MEDIA_CLI_TASK_NAME);
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "task:%s loop ended:%#x!", MEDIA_CLI_TASK_NAME, ret);
    std::lock_guard<std::mutex> lock(g_threadMutex);
    g_notifyThreadRunning = false;
    return nullptr;
}

/* One loop per task: a second loop would take events of the same queue on
 * another thread, out of order and beside the first. */
int StartNotifyThread()
{
    std::lock_guard<std::mutex> lock(g_threadMutex);
    if (g_notifyThreadRunning) {
        return 0;
    }
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, nullptr, NotifyThread, nullptr);
    if (ret != 0) {
        MEDIA_CLI_ERR("[OsPthreadCreate]server task failed :%#x!", static_cast<u32>(ret));
        return -1;
    }
    g_notifyThreadRunning = true;
    return 0;
}

/* The 4-byte INITIALIZE reply: its u32 result, 0 = accepted. */
bool ParseInitializeResp(const TagMsgBlock *response, u32 &result)
{
    if (response->data == nullptr) {
        MEDIA_CLI_ERR("msg data is null!");
        return false;
    }
    if (response->dataLen != sizeof(u32)) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", response->dataLen, static_cast<u32>(sizeof(u32)));
        return false;
    }
    MediaCliReader reader(response->data, response->dataLen);
    return reader.ReadU32(result);
}

u32 SendGetVersionMsg(u32 msgId, char *buffer, u32 length)
{
    if (buffer == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return NUVI_MEDIA_FAIL;
    }
    if (length > MEDIA_CLI_VERSION_MAX_LEN) {
        MEDIA_CLI_ERR("len:%d is out of range!", static_cast<int>(length));
        return NUVI_MEDIA_FAIL;
    }
    TagMsgBlock *block = nullptr;
    if (MediaClientNewMsgBlock(&block) != 0) {
        MEDIA_CLI_ERR("malloc failed!");
        return NUVI_MEDIA_FAIL;
    }
    MediaClientSetCommomMsgBlock(block, msgId, nullptr, 0);
    TagMsgBlock *response = nullptr;
    u32 ret = OsMsgSynSend(block, &response, MediaCliGetRequestInfo(msgId)->timeoutMs);
    MediaClientDeleteMsgBlock(&block);
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("OsMsgSynSend failed! %x", ret);
        return NUVI_MEDIA_FAIL;
    }
    if (response == nullptr) {
        MEDIA_CLI_ERR("respMsg is nullptr!");
        return NUVI_MEDIA_FAIL;
    }
    if (response->data == nullptr) {
        (void)OsMsgSynRespFree(response);
        MEDIA_CLI_ERR("respMsg->data is nullptr!");
        return NUVI_MEDIA_FAIL;
    }
    /* The text must end inside the reply: an unterminated reply is refused. */
    const char *text = static_cast<const char *>(response->data);
    const u32 dataLen = response->dataLen;
    bool terminated = memchr(text, '\0', dataLen) != nullptr;
    bool copied = terminated && strcpy_s(buffer, length, text) == 0;
    (void)OsMsgSynRespFree(response);
    if (!terminated) {
        MEDIA_CLI_ERR("version text is not terminated, len:%u!", dataLen);
        return NUVI_MEDIA_FAIL;
    }
    if (!copied) {
        MEDIA_CLI_ERR("Call strcpy_s error!");
        return NUVI_MEDIA_FAIL;
    }
    return NUVI_MEDIA_OK;
}

}  // namespace

void MediaCliSetCallBackFunc(NuvzOrizaEventCallback callback)
{
    u32 key = MediaIsMultiProcess() ? 0u : static_cast<u32>(OsGetTId());
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    g_callbacks[key] = callback;
}

void MediaCliNotifyReg(void)
{
    const OsMsgSubscribeEntry subscriptions[MEDIA_CLI_SUBSCRIPTION_COUNT] = {
        Subscription(MEDIA_CLI_EVENT_MEDIA, MEDIA_CLI_SRV_TASK_NAME),
        Subscription(MEDIA_CLI_EVENT_MEDIA, "AUDLAYER"),
        Subscription(MEDIA_CLI_EVENT_MEDIA, "VAPI"),
        Subscription(MEDIA_CLI_EVENT_PROC_EXIT, MEDIA_CLI_SRV_PROC_NAME),
        Subscription(MEDIA_CLI_EVENT_PROC_START, MEDIA_CLI_SRV_PROC_NAME),
    };
    if (OsMsgSubscribeEvent(subscriptions, MEDIA_CLI_SUBSCRIPTION_COUNT) != OS_MSG_OK) {
        MEDIA_CLI_ERR("call subs api failed!");
        return;
    }
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "subs media server event succeed!");
}

int MediaCliNotifyHandler(TagMsgBlock *message)
{
    if (message == nullptr || CallbacksEmpty()) {
        MEDIA_CLI_ERR("callback map is null!");
        return -1;
    }
    /* The server runs in this process on a desktop, under the user's own uid. */
    if (message->uid != MEDIA_CLI_UID_ROOT && message->uid != MEDIA_CLI_UID_SYSTEM && message->uid != getuid()) {
        MEDIA_CLI_ERR("msg.uid is error!");
        return -1;
    }
    if (message->msgId == MEDIA_CLI_EVENT_PROC_START) {
        sleep(kServerStartDelaySec);
        if (SameName(message->sendProcName, MEDIA_CLI_SRV_PROC_NAME)) {
            MediaJson status;
            status["serviceStatus"] = MediaJson(kServiceStatusStarted);
            std::string text = status.ToStyledString();
            Deliver(SERVICE_STATUS, &text[0]);
            MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "notify mc start:%s!", text.c_str());
        }
        return 0;
    }
    MediaCliReader reader(message->data, message->dataLen);
    u32 event = 0;
    u32 textLen = 0;
    if (!reader.ReadU32(event) || !reader.ReadU32(textLen)) {
        MEDIA_CLI_ERR("Media client msg.data is error!,len=%u", message->dataLen);
        return -1;
    }
    if (textLen == 0) {
        Deliver(static_cast<NuvzOrizaEvent>(event), nullptr);
        return 0;
    }
    /* The text, NUL included, must lie inside the message. */
    if (textLen > reader.Remaining()) {
        MEDIA_CLI_ERR("Media client msg text is truncated!,len=%u, textLen=%u", message->dataLen, textLen);
        return -1;
    }
    const char *text = reinterpret_cast<const char *>(reader.Position());
    if (text[textLen - 1] != '\0') {
        MEDIA_CLI_ERR("Media client msg text is not terminated!,textLen=%u", textLen);
        return -1;
    }
    Deliver(static_cast<NuvzOrizaEvent>(event), const_cast<char *>(text));
    return 0;
}

int MediaClientInitMsgData(void)
{
    char name[kProcNameBufLen] = { 0 };
    u32 ret = OsMsgGetProcName(name, sizeof(name));
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("OsMsgGetProcName failed[%#x]!", ret);
        return -1;
    }
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "OsMsgGetProcName [%s]", name);
    ret = OsMsgInit(name);
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("OsMsgInit failed[%#x]!", ret);
        return -1;
    }
    ret = OsMsgRegTask(MEDIA_CLI_TASK_NAME, MEDIA_CLI_TASK_DEPTH, NotifyTaskHandler);
    /* The message system answers a repeated registration with 0x80020013. */
    if (ret == OS_MSG_OK || ret == OS_MSG_ERR_EXIST || ret == OS_MSG_ERR_REG_EXIST) {
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "task:%s, reg succeed!", MEDIA_CLI_TASK_NAME);
    } else {
        MEDIA_CLI_ERR("task:%s, reg failed:%#x!", MEDIA_CLI_TASK_NAME, ret);
        MEDIA_CLI_ERR("init reg task failed:%#x!", ret);
    }
    MediaCliNotifyReg();
    if (StartNotifyThread() != 0) {
        return -1;
    }
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "init msg data succeed!");
    return 0;
}

int MediaClientDestoryMsgData(void)
{
    u32 ret = OsMsgUnregTask(nullptr, 0, MEDIA_CLI_TASK_NAME);
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("task:%s unreg failed:%#x!", MEDIA_CLI_TASK_NAME, ret);
        MEDIA_CLI_ERR("unreg task failed:%#x!", ret);
        return -1;
    }
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "task:%s unreg succeed!", MEDIA_CLI_TASK_NAME);
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "msg data destory succeed!");
    return 0;
}

u32 NuvzOrizaInitialize(NuvzOrizaEventCallback callback)
{
    MEDIA_CLI_NOTE();
    MediaCliSetCallBackFunc(callback);
    int init = MediaClientInitMsgData();
    if (init != 0) {
        MEDIA_CLI_ERR("init msg data failed:%#x!", static_cast<u32>(init));
        return NUVZ_ORIZA_INIT_FAILED;
    }
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    MediaClientSetCommomMsgBlock(&block, MEDIA_MSG_INITIALIZE, nullptr, 0);
    if (MediaIsMultiProcess()) {
        MediaClientFmeaInit();
    }
    TagMsgBlock *response = nullptr;
    u32 ret = OsMsgSynSend(&block, &response, MediaCliGetRequestInfo(MEDIA_MSG_INITIALIZE)->timeoutMs);
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("send msg failed:%#x!", ret);
        return NUVZ_ORIZA_INIT_FAILED;
    }
    u32 result = NUVI_MEDIA_ERR_RESPONSE;
    bool parsed = response != nullptr && ParseInitializeResp(response, result);
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    if (!parsed || result != 0) {
        MEDIA_CLI_ERR("MediaCliParseInitializeResp failed:%#x!", result);
        return NUVZ_ORIZA_INIT_FAILED;
    }
    return NUVZ_ORIZA_INIT_OK;
}

u32 NuvzOrizaUninitialize(void)
{
    MEDIA_CLI_NOTE();
    MediaClientFmeaDeInit();
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "uninitialize succeed!");
    return 0;
}

u32 NuvzOrizaGetVersion(char *buffer, u32 length)
{
    MEDIA_CLI_NOTE();
    if (SendGetVersionMsg(MEDIA_MSG_GET_SERVER_VERSION, buffer, length) != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("Call MediaCliSendGetVersionMsg failed!");
        return NUVI_MEDIA_FAIL;
    }
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "Get server version:%s.", buffer);
    return NUVI_MEDIA_OK;
}

u32 NuvzOrizaGetPlatformVersion(char *buffer, u32 length)
{
    MEDIA_CLI_NOTE();
    if (SendGetVersionMsg(MEDIA_MSG_GET_PLATFORM_VERSION, buffer, length) != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("Call MediaCliSendGetVersionMsg failed!");
        return NUVI_MEDIA_FAIL;
    }
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "Get platform version:%s.", buffer);
    return NUVI_MEDIA_OK;
}
