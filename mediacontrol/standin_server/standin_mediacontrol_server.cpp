/*
 * Stand-in of the media-control server. Its task "MediaCtlSrvTask" answers
 * INITIALIZE (0 once initialised, 0xFFFFFFFF before) and the synchronous
 * callback message, and answers every other synchronous request empty,
 * which every client call takes as a failure; it never claims work it did
 * not do. Initialisation makes the module manager and loads the init module
 * only.
 */
#include "media_server.h"

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "media_init_module.h"
#include "media_logger.h"
#include "media_modules.h"
#include "media_sync_callback.h"
#include "media_utils.h"
#include "os_msg.h"

namespace {

// Runs one message loop thread that dispatches on the message id and replies to synchronous
// requests, so that a blocked sender gets an answer. MediaSrvMsgInit registers Handler and starts
// the loop; MediaSrvMsgDestory unregisters the task and joins the thread. MediaInitialize works
// apart from the loop and shares just g_initialized with it. A synchronous callback travels as a
// run id from MediaSrvSyncCall through the loop to HandleSyncCall, while events are broadcast
// without passing through Handler.
const char kSource[] = "media_server_standin";
const char kInitModule[] = "libnuvi_mediacontrol_init_module.so";
const u32 kInitializeMsg = 0x700032u;
const u32 kRefused = 0xFFFFFFFFu;
// sizeof counts the closing NUL, so "MediaCtlSrvTask" takes 16 bytes. The memcpy calls that fill
// the header copy that many bytes, and this check keeps them in bounds and the names terminated.
static_assert(sizeof(MEDIA_SRV_PROC_NAME) <= OS_MSG_NAME_LEN && sizeof(MEDIA_SRV_TASK_NAME) <= OS_MSG_NAME_LEN,
              "names fit the message header");

std::mutex g_taskMutex;
std::thread g_taskLoop;           /* guarded by g_taskMutex */
// Written under g_initMutex but read by Handler without it, hence atomic. The INITIALIZE answer
// does not wait for an initialisation in progress; it stays 0xFFFFFFFF until the flag is stored.
std::atomic<bool> g_initialized{false};
std::mutex g_initMutex;

#define SRV_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kSource, __LINE__, fmt, ##__VA_ARGS__)

void AnswerWord(TagMsgBlock* block, u32 word)
{
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        (void)OsMsgSynSendResp(block, &word, sizeof(word));
    }
}

void HandleSyncCall(TagMsgBlock* block)
{
    uint64_t runId = 0;
    // The run id is looked up in this process, so a message from another pid is turned away before
    // its data is read.
    bool fromHere = MediaCheckPid(static_cast<int32_t>(block->pid), static_cast<int32_t>(getpid()));
    if (!fromHere) {
        SRV_LOG(LEVEL_ERROR, "pid check failed:%u!", block->pid);
    } else if (block->data == nullptr || block->dataLen != sizeof(runId)) {
        SRV_LOG(LEVEL_ERROR, "data len error:%u!", block->dataLen);
    } else {
        memcpy(&runId, block->data, sizeof(runId));
        if (runId == 0 || !SyncCallback::IsAvailableAndExecute(runId)) {
            SRV_LOG(LEVEL_ERROR, "func is not avaliable, resp os msg:%#x!", block->msgId);
        }
    }
    // Reached after a failed check too: MediaSrvSyncCall blocks for up to 3000 ms, and this reply
    // releases it. Being empty, the reply does not say whether the callback ran.
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        (void)OsMsgSynSendResp(block, nullptr, 0);
    }
}

u32 Handler(TagMsgBlock* block)
{
    if (block == nullptr) {
        return 0;
    }
    switch (block->msgId) {
        case MEDIA_SRV_SYNC_CALL_MSG:
            HandleSyncCall(block);
            break;
        case kInitializeMsg:
            AnswerWord(block, g_initialized.load() ? 0u : kRefused);
            break;
        default:
            /* An empty answer: no reply form of the client reads it as success. */
            SRV_LOG(LEVEL_WARNING, "msg:%#x not supported!", block->msgId);
            if (block->kind == OS_MSG_KIND_SYN_REQ) {
                (void)OsMsgSynSendResp(block, nullptr, 0);
            }
            break;
    }
    return 0;
}

/* Executor of SyncCallback: carries the run id to the server task. */
int32_t MediaSrvSyncCall(const SyncCallback& callback)
{
    uint64_t runId = callback.RunId();
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    block.msgId = MEDIA_SRV_SYNC_CALL_MSG;
    memcpy(block.recvProcName, MEDIA_SRV_PROC_NAME, sizeof(MEDIA_SRV_PROC_NAME));
    memcpy(block.recvTaskName, MEDIA_SRV_TASK_NAME, sizeof(MEDIA_SRV_TASK_NAME));
    block.data = &runId;
    block.dataLen = sizeof(runId);
    TagMsgBlock* response = nullptr;
    u32 ret = OsMsgSynSend(&block, &response, MEDIA_SRV_SYNC_CALL_WAIT_MS);
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    return ret == OS_MSG_OK ? 0 : -1;
}

}  // namespace

int MediaSrvMsgInit()
{
    std::lock_guard<std::mutex> lock(g_taskMutex);
    // A joinable thread means the loop was already started, so a repeated call does not register
    // the task twice. Once MediaSrvMsgDestory has joined the thread, this test fails and the task
    // can be started anew.
    if (g_taskLoop.joinable()) {
        return 0;
    }
    u32 ret = OsMsgRegTask(MEDIA_SRV_TASK_NAME, OS_MSG_DEFAULT_DEPTH, Handler);
    if (ret != OS_MSG_OK) {
        SRV_LOG(LEVEL_ERROR, "pthread failed:%#x!", ret);
        return -1;
    }
    RegisterSyncFunction(MediaSrvSyncCall);
    g_taskLoop = std::thread([] { (void)OsMsgTaskRoutineByName(MEDIA_SRV_TASK_NAME); });
    return 0;
}

int MediaInitialize(std::string)
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    if (g_initialized.load()) {
        SRV_LOG(LEVEL_INFO, "srv has initialized");
        return 0;
    }
    InitParameters parameters{MEDIA_SRV_PROC_NAME, MEDIA_SRV_SHM_SERVER};
    if (MediaStartInitializer(parameters) != 0) {
        SRV_LOG(LEVEL_ERROR, "MediaStartInitializer failed!");
        return -1;
    }
    auto* modules = MediaInterface::InterfaceCast<ModuleInterface>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
    if (modules == nullptr || modules->RegisterModule(kInitModule) != 0) {
        SRV_LOG(LEVEL_ERROR, "load %s failed!", kInitModule);
        return -1;
    }
    InitDeviceModuleManager();
    // Set last: a failure above leaves the flag false, and a later call runs the whole sequence
    // again.
    g_initialized.store(true);
    SRV_LOG(LEVEL_INFO, "srv initialize succeed");
    return 0;
}

void MediaSrvNotifySubscriber(uint32_t event, const char* data, unsigned size)
{
    uint32_t length = data != nullptr ? size : 0;
    // Taking the 8 header bytes off the limit, rather than adding them to length, keeps a length
    // near 0xFFFFFFFF from wrapping to a small sum and passing.
    if (length > OS_MSG_MAX_DATA_LEN - 2 * sizeof(uint32_t)) {
        SRV_LOG(LEVEL_ERROR, "event:%u data too long:%u!", event, length);
        return;
    }
    // The layout is event, length, data. With 5 bytes of data the payload is 13 bytes; with null
    // data the size argument is ignored and 8 bytes go out with length 0.
    std::vector<char> payload(2 * sizeof(uint32_t) + length);
    memcpy(payload.data(), &event, sizeof(event));
    memcpy(payload.data() + sizeof(event), &length, sizeof(length));
    if (length != 0) {
        memcpy(payload.data() + 2 * sizeof(uint32_t), data, length);
    }
    OsMsgEventRecord record;
    memset(&record, 0, sizeof(record));
    memcpy(record.taskName, MEDIA_SRV_TASK_NAME, sizeof(MEDIA_SRV_TASK_NAME));
    record.eventId = MEDIA_SRV_EVENT_MSG;
    record.dataLen = static_cast<i32>(payload.size());
    record.data = payload.data();
    u32 ret = OsMsgBroadcastEvent(&record, 1);
    if (ret != OS_MSG_OK) {
        SRV_LOG(LEVEL_ERROR, "broadcast event:%u failed:%#x!", event, ret);
    }
}

int MediaSrvMsgDestory()
{
    u32 ret = OsMsgUnregTask(nullptr, 0, MEDIA_SRV_TASK_NAME);
    std::lock_guard<std::mutex> lock(g_taskMutex);
    if (g_taskLoop.joinable()) {
        // The join waits for the loop routine to return, which is why the task is unregistered
        // before it.
        g_taskLoop.join();
    }
    if (ret != OS_MSG_OK) {
        SRV_LOG(LEVEL_ERROR, "unreg failed:%#x!", ret);
        return -1;
    }
    return 0;
}
