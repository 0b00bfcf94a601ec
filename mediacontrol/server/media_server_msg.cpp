/*
 * The server task "MediaCtlSrvTask": its start and stop, the dispatch of one
 * message through the message table, the checks every handler makes first,
 * and the replies the dispatcher sends for requests that come before the
 * server is initialised.
 *
 * Every handler runs on this one thread, one after another. The dispatch
 * counters are written only here; other threads read them without a lock.
 */
#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "media_capability.h"
#include "media_server_internal.h"
#include "media_sync_callback.h"
#include "media_utils.h"
#include "os_permission.h"
#include "os_shmem.h"
#include "os_thread.h"

// Receives the media-control messages on one thread and passes each to its handler.
// MediaSrvMsgInit installs the shared-memory check, starts the thread and waits a bounded time
// until that thread has registered its task and the callback transports. For each message
// MediaSrvMsgHandler tests in turn that the server is initialised, that the sender's uid is
// admitted and that the id is in the table. The handlers then use MediaSrvCheckMsgData and
// MediaCheckValidString for the receiver, the id and the text. In multi-process mode a second
// thread serves the heartbeat.
static const char kSrvSource[] = "media_server_msg";

namespace {

const unsigned kStartWaitMs = 3000; /* bound on waiting for the task thread's set-up */
const uint32_t kUidRoot = 0;
const uint32_t kUidSystem = 1000;

/* Packages whose uids may send requests; the last only with "is_support_ai". */
const char* const kTrustedPackages[] = {
    "com.device.nuvi.castservice",      "com.device.nuvi.whiteboardservice",
    "com.device.nuvi.layout",           "com.device.connect",
    "com.device.launchernuvi",          "com.android.systemui",
    "com.device.settings",              "com.device.sarnovel.pellumar",
    "com.device.cp",                    "com.device.nuvi.sitenameservice",
    "com.device.nuvi.mediacontrolservice", "com.device.aitech",
};
const uint32_t kTrustedCount = sizeof(kTrustedPackages) / sizeof(kTrustedPackages[0]);
const char* const kShmPackages[] = {"com.device.nuvi.mediacontrolservice", "com.device.nuvi.whiteboardservice"};

std::atomic<uint32_t> g_msgCount{0};
// Set once the sender is admitted but before the table lookup, so it can hold an id that has no
// handler. Messages from refused senders leave it unchanged.
std::atomic<uint32_t> g_lastMsgId{0};

/* Start handshake: the task thread reports when its set-up has ended, so
 * that bring-up finds the transports installed. */
std::mutex g_startMutex;
std::condition_variable g_startCond;
bool g_startDone = false; /* guarded by g_startMutex */

typedef uint32_t (*MediaErrReply)(TagMsgBlock* msg);

// The -1 goes out as the word 0xFFFFFFFF.
uint32_t InitializeErrReply(TagMsgBlock* msg) { return MediaSrvMediaInitializeResp(msg, -1); }

/* Never destroyed: the server task may still use it while the process exits. */
const std::unordered_map<MediaMsgFuncType, MediaErrReply>& g_errReplyTable =
    *new std::unordered_map<MediaMsgFuncType, MediaErrReply>{
    {MEDIA_MSG_INITIALIZE, InitializeErrReply},
    {MEDIA_MSG_CALLBACK, MediaSrvCallBackErrResp},
};

/* Uids that are the platform's own: root, system and this process's. */
bool IsOwnUid(uint32_t uid)
{
    return uid == kUidRoot || uid == kUidSystem || uid == static_cast<uint32_t>(getuid());
}

bool SenderAdmitted(uint32_t uid)
{
    if (IsOwnUid(uid)) {
        return true;
    }
    // The list has 12 entries, and lowering the count to 11 hides just the last one. A new package
    // must be inserted before that entry, or it would be the one tied to the capability.
    uint32_t count = kTrustedCount;
    if (MediaGetCapability("is_support_ai") != 1) {
        count--; /* the aitech package is last */
    }
    return OsCheckPackagesValidByUid(uid, const_cast<const char**>(kTrustedPackages), count) ==
           OS_PERMISSION_GRANTED;
}

/* Shared-memory layer: may uid attach to the server's shared memory? */
bool MediaSrvShmCheck(uint32_t uid)
{
    if (IsOwnUid(uid)) {
        return true;
    }
    // The 2 is the number of entries in kShmPackages and must be changed together with that list.
    return OsCheckPackagesValidByUid(uid, const_cast<const char**>(kShmPackages), 2) == OS_PERMISSION_GRANTED;
}

void StartDone()
{
    // The flag is set under the mutex that the waiter holds while testing it, so the notification
    // cannot fall between the waiter's test and its sleep.
    std::lock_guard<std::mutex> lock(g_startMutex);
    g_startDone = true;
    g_startCond.notify_all();
}

uint32_t MediaSrvRegMsgTask()
{
    uint32_t ret = OsMsgRegTask(MEDIA_SRV_TASK_NAME, MEDIA_SRV_TASK_DEPTH, MediaSrvMsgHandler);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "os reg task:%s failed:%#x!", MEDIA_SRV_TASK_NAME, ret);
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "task:%s reg succeed!", MEDIA_SRV_TASK_NAME);
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvUnRegMsgTask()
{
    uint32_t ret = OsMsgUnregTask(MEDIA_SRV_PROC_NAME, 0, MEDIA_SRV_TASK_NAME);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "os unreg task:%s failed:%#x!", MEDIA_SRV_TASK_NAME, ret);
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "unreg task :%s succeed!", MEDIA_SRV_TASK_NAME);
    return MEDIA_SRV_OK;
}

void* MediaSrvMsgTask(void*)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    uint32_t ret = MediaSrvRegMsgTask();
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "reg failed:%#x!", ret);
        // Reported on failure too; otherwise MediaSrvMsgInit would sit out its full 3000 ms.
        StartDone();
        return nullptr;
    }
    // The transports and the subscription are set up before StartDone, since the code that
    // continues after MediaSrvMsgInit may use them at once.
    RegisterSyncFunction(MediaSrvSyncCall);
    RegisterAsyncFunction(MediaSrvAsyncCall);
    RegisterAsyncSlaveFunction(MediaAsyncMasterToSlave);
    RegisterAsyncMasterFunction(MediaAsyncSlaveToMaster);
    ret = MediaRegCallStatusSubscribeEvent();
    StartDone();
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "reg subscribe func failed:%#x!", ret);
        return nullptr;
    }
    (void)OsPthreadSetName(MEDIA_SRV_TASK_NAME);
    ret = OsMsgTaskRoutineByName(MEDIA_SRV_TASK_NAME);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Task sm routine by name failed:%#x.", ret);
    }
    return nullptr;
}

/* Multi-process mode only. */
uint32_t MediaHeartBeatMsgHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "keep alive callback msg is null!");
        return MEDIA_SRV_FAIL;
    }
    // Other ids are ignored and still count as handled, and a failing keep-alive is only logged.
    if (msg->msgId == MEDIA_MSG_HEART_BEAT) {
        uint32_t ret = MediaSrvKeepAliveHandler(msg);
        if (ret != MEDIA_SRV_OK) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "keep alive handle failed:%#x!", ret);
        }
    }
    return MEDIA_SRV_OK;
}

// Has a task and thread of its own, so a long-running handler on the server task does not hold up
// the heartbeat. It takes no part in the start handshake, and MediaSrvMsgInit may return before
// this task is registered.
void* MediaHeartBeatTask(void*)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    uint32_t ret = OsMsgRegTask(MEDIA_SRV_HEART_TASK_NAME, MEDIA_SRV_TASK_DEPTH, MediaHeartBeatMsgHandler);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "os reg keep alive task:%s failed:%#x!", MEDIA_SRV_HEART_TASK_NAME, ret);
        return nullptr;
    }
    (void)OsPthreadSetName(MEDIA_SRV_HEART_TASK_NAME);
    ret = OsMsgTaskRoutineByName(MEDIA_SRV_HEART_TASK_NAME);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Task hb routine by name failed:%#x.", ret);
    }
    return nullptr;
}

#ifndef NDEBUG
/* A message is being handled; handlers never overlap or nest. */
std::atomic<bool> g_inDispatch{false};
#endif

/* One dispatch; asserts that no other is under way, on this thread or
 * another. */
class OneDispatch {
public:
    OneDispatch()
    {
#ifndef NDEBUG
        // exchange returns the previous value, so true means that another dispatch is still open.
        // With NDEBUG defined the flag does not exist and the class does nothing.
        bool busy = g_inDispatch.exchange(true, std::memory_order_acquire);
        assert(!busy && "media-control handlers run one after another on one thread");
        (void)busy;
#endif
    }
    ~OneDispatch()
    {
#ifndef NDEBUG
        g_inDispatch.store(false, std::memory_order_release);
#endif
    }
    // A copy would clear the flag in its own destructor while the first dispatch was still
    // running.
    OneDispatch(const OneDispatch&) = delete;
    OneDispatch& operator=(const OneDispatch&) = delete;
};

/* Ends one dispatch: the count is odd exactly while a message is handled. */
uint32_t Leave(uint32_t ret)
{
    g_msgCount.fetch_add(1, std::memory_order_relaxed);
    return ret;
}

}  // namespace

// The relaxed loads give each number on its own; a count and an id read one after the other need
// not belong to the same message.
uint32_t MediaSrvMsgCount() { return g_msgCount.load(std::memory_order_relaxed); }
uint32_t MediaSrvLastMsgId() { return g_lastMsgId.load(std::memory_order_relaxed); }

// Fills attr for round-robin scheduling just below the highest priority. Once the attributes are
// initialised, each failure path destroys them again, so the caller must call OsPthreadAttrDestroy
// only after MEDIA_SRV_OK.
uint32_t MediaSetMaxPriority(pthread_attr_t* attr)
{
    if (attr == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    struct sched_param param;
    memset(attr, 0, sizeof(*attr));
    memset(&param, 0, sizeof(param));
    if (OsPthreadAttrInit(attr) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "attr init failed!");
        return MEDIA_SRV_FAIL;
    }
    int policy = 0;
    if (OsPthreadAttrSetSchedpolicy(attr, SCHED_RR) != 0 || OsPthreadAttrGetSchedpolicy(attr, &policy) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "set policy failed!");
        (void)OsPthreadAttrDestroy(attr);
        return MEDIA_SRV_FAIL;
    }
    int maxPriority = OsSchedGetPriorityMax(policy);
    if (maxPriority < 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get max priority failed!");
        (void)OsPthreadAttrDestroy(attr);
        return MEDIA_SRV_FAIL;
    }
    // param was zeroed, so the priority starts at 0 and becomes one less than the maximum: a
    // maximum of 99 gives 98. With a maximum of 0 the test fails and 0 is kept, which avoids -1.
    if (param.sched_priority < maxPriority) {
        param.sched_priority = maxPriority - 1;
    }
    if (OsPthreadAttrSetSchedparam(attr, &param) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "set param failed!");
        (void)OsPthreadAttrDestroy(attr);
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "set pthread priority succeed");
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvMsgInit()
{
    OsSharememSetCheckHandle(MediaSrvShmCheck);
    pthread_attr_t attr;
    /* The attributes keep the creator's scheduling unless the thread layer
     * grants more; the task works the same either way. */
    bool haveAttr = MediaSetMaxPriority(&attr) == MEDIA_SRV_OK;
    {
        std::lock_guard<std::mutex> lock(g_startMutex);
        // Must be cleared before the thread exists. Left true by an earlier start, it would end
        // the wait below at once; cleared later, it could wipe out the new thread's report.
        g_startDone = false;
    }
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, haveAttr ? &attr : nullptr, MediaSrvMsgTask, nullptr);
    if (haveAttr) {
        (void)OsPthreadAttrDestroy(&attr);
    }
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "pthread failed:%#x!", static_cast<unsigned>(ret));
        return MEDIA_SRV_FAIL;
    }
    if (MediaIsMultiProcess()) {
        pthread_t heart;
        ret = OsPthreadCreate(&heart, nullptr, MediaHeartBeatTask, nullptr);
        if (ret != 0) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "heart pthread failed:%#x!", static_cast<unsigned>(ret));
            return MEDIA_SRV_FAIL;
        }
    }
    {
        // The predicate covers a thread that finished before the wait began as well as spurious
        // wake-ups. The result of the wait is dropped, so MEDIA_SRV_OK means that the threads were
        // created, not that the task's set-up succeeded or ended in time.
        std::unique_lock<std::mutex> lock(g_startMutex);
        (void)g_startCond.wait_for(lock, std::chrono::milliseconds(kStartWaitMs), [] { return g_startDone; });
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "msg init succeed!");
    return MEDIA_SRV_OK;
}

// Only unregisters the server task. Its thread is detached and cannot be joined, so a return from
// here does not prove that the thread has ended.
uint32_t MediaSrvMsgDestory()
{
    uint32_t ret = MediaSrvUnRegMsgTask();
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "unreg failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

void MediaSrvMsgRsp(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg is nullptr");
        return;
    }
    if (msg->kind != OS_MSG_KIND_SYN_REQ) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Not sync msg.");
        return;
    }
    // Just two message ids have an early reply. For any other id the request is logged and no
    // response is sent from here.
    auto it = g_errReplyTable.find(msg->msgId);
    if (it == g_errReplyTable.end()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Cannot find msg:%#x!", msg->msgId);
        return;
    }
    uint32_t ret = it->second(msg);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Resp failed or invalid msg:%#x, ret:%#x", msg->msgId, ret);
    }
}

uint32_t MediaSrvMsgHandler(TagMsgBlock* msg)
{
    OneDispatch dispatch;
    g_msgCount.fetch_add(1, std::memory_order_relaxed);
    if (!IsInitialized()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "srv is not initialized!");
        // The count is made even again before the reply goes out, so a requester that has its
        // answer does not find this message still counted as being handled.
        g_msgCount.fetch_add(1, std::memory_order_relaxed);
        MediaSrvMsgRsp(msg);
        return MEDIA_SRV_FAIL;
    }
    if (msg == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg check failed!");
        return Leave(MEDIA_SRV_FAIL);
    }
    if (!SenderAdmitted(msg->uid)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "[MediaSrvMsgHandler]Permission deny! check srcPorcName[%.*s] uid[%u] func:0x%x failed!",
                      static_cast<int>(OS_MSG_NAME_LEN), msg->sendProcName, msg->uid, msg->msgId);
        return Leave(MEDIA_SRV_FAIL);
    }
    g_lastMsgId.store(msg->msgId, std::memory_order_relaxed);
    const auto& table = MediaSrvMsgTable();
    auto it = table.find(msg->msgId);
    if (it == table.end()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Cannot find msg:%#x!", msg->msgId);
        return Leave(MEDIA_SRV_FAIL);
    }
    InitNoteRecord(it->second.name);
    uint32_t ret = it->second.handler(msg);
    PrintNoteRecord();
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Resp failed or invalid msg:%#x, ret:%#x", msg->msgId, ret);
        // A failing handler is logged here but the task layer is told MEDIA_SRV_OK. The early
        // return also keeps the failed message out of the history.
        return Leave(MEDIA_SRV_OK);
    }
    /* The message history is kept only in multi-process mode. */
    if (MediaIsMultiProcess()) {
        MediaSrvRecordMsg(msg);
    }
    return Leave(MEDIA_SRV_OK);
}

bool MediaSrvCheckBinder(const TagMsgBlock* msg, MediaMsgFuncType id)
{
    char procName[OS_MSG_NAME_LEN + 1];
    // The name field may be filled to its last byte, so it is copied into a buffer one byte longer
    // and terminated there before being compared and logged as a string.
    memcpy(procName, msg->recvProcName, OS_MSG_NAME_LEN);
    procName[OS_MSG_NAME_LEN] = '\0';
    /* Deliveries between the logical processes of one program carry the
     * hosting process's name as receiver. */
    char hostName[OS_MSG_NAME_LEN] = {0};
    // An empty host name is ruled out before the comparison, so it cannot stand as a match. If the
    // host name is not available or differs, the receiver must be MEDIA_SRV_PROC_NAME.
    bool hosted = OsMsgGetProcName(hostName, sizeof(hostName)) == OS_MSG_OK && hostName[0] != '\0' &&
                  MediaCheckProcName(procName, hostName);
    if (!hosted && !MediaCheckProcName(procName, MEDIA_SRV_PROC_NAME)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "recvProcName:%s error!", procName);
        MEDIA_SRV_LOG(LEVEL_ERROR, "binder func:%d failed!", static_cast<int>(id));
        return false;
    }
    return true;
}

bool MediaSrvCheckTask(const TagMsgBlock* msg, MediaMsgFuncType id)
{
    if (strncmp(msg->recvTaskName, MEDIA_SRV_TASK_NAME, OS_MSG_NAME_LEN) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "task:%.*s failed!", static_cast<int>(OS_MSG_NAME_LEN), msg->recvTaskName);
        return false;
    }
    if (msg->msgId != id) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msgId:%d, func:%d failed!", static_cast<int>(msg->msgId), static_cast<int>(id));
        return false;
    }
    return true;
}

bool MediaSrvCheckMsgData(const TagMsgBlock* msg, MediaMsgFuncType id)
{
    if (msg == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg failed!");
        return false;
    }
    // Both checks read msg without testing it, so the null test above has to stay first.
    return MediaSrvCheckBinder(msg, id) && MediaSrvCheckTask(msg, id);
}

bool MediaCheckValidString(const char* text, unsigned length)
{
    if (text == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "str is nullptr");
        return false;
    }
    if (length > MEDIA_SRV_MAX_STRING_LEN) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "json string lenth[%d] error!", static_cast<int>(length));
        return false;
    }
    if (length == 0) {
        return false;
    }
    // The terminator must lie within the given length: "ab" with length 2 is refused, with length
    // 3 it passes. Callers rely on this when they read the payload as a C string.
    return memchr(text, '\0', length) != nullptr;
}

uint32_t MediaSrvMediaInitializeResp(TagMsgBlock* msg, int value)
{
    return MediaSrvRespWord(msg, static_cast<uint32_t>(value));
}

uint32_t MediaSrvRespWord(TagMsgBlock* msg, uint32_t value)
{
    // Sends the address of the by-value parameter, four bytes in host order, and turns the message
    // layer's code into a MEDIA_SRV one.
    uint32_t ret = OsMsgSynSendResp(msg, &value, sizeof(value));
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvCallBackErrResp(TagMsgBlock* msg)
{
    uint32_t ret = OsMsgSynSendResp(msg, nullptr, 0);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}
