// Audio client layer "AUDLAYER" and the client copy of the message adapters.
// The layer task finds the server with a find-master message, connects, sends
// a heartbeat on every 500 ms tick, gives the server up when it stays silent
// and keeps the process's event subscriptions, which it re-sends after each
// connect acknowledgement.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "aud_layer_internal.h"
#include "om_log_client.h"
#include "os_sysctrl_interface.h"
#include "os_thread.h"
#include "os_timer.h"
#include "secbnd.h"

namespace {

constexpr const char *kLayerTask = "AUDLAYER";
constexpr const char *kFile = "aud_layer";
// Heartbeats that may be outstanding before a tick counts as silent. With kExpireTicks at 5, a
// server that never answers is given up on the 17th heartbeat after the connect: the 12th is the
// first to find more than 10 outstanding, and the 17th raises timeoutCnt to 6. At 500 ms a tick
// that is about 8.5 seconds.
constexpr u32 kTimeoutThrd = 10;
constexpr u32 kExpireTicks = 5;
constexpr u32 kTimerInterval = 50;  // ticks of 10 ms
constexpr u32 kLayerQueueDepth = 512;
// Polls in NuviAudioWaitForClientReady, each followed by a 10 ms sleep, so the wait gives up after
// about 3 seconds.
constexpr u32 kReadyPolls = 301;
constexpr u32 kProcNameLen = 64;
// AudioApiLog adds one byte for the terminator, which makes its buffer 512 bytes, the same as the
// record length that AudioApiLogInit asks for.
constexpr u32 kLogLineMax = 511;

// The client's own copy of the event names (the server's table is in its library).
const char *const g_audLayerEventStrArr[NUVI_AUD_EVENT_NUM] = {
    "EVENT_IO_VOL",          "EVENT_INPUT_STATUS",
    "EVENT_OUTPUT_STATUS",   "EVENT_ENC_BANDWIDTH",
    "EVENT_DEC_ERR",         "EVENT_AUD_SER_START",
    "EVENT_SDLOCN_ANGLE",    "EVENT_ASR_BOS",
    "EVENT_ASR_EOS",         "EVENT_TTS_END",
    "EVENT_STREAM_LINK",     "EVENT_LOCAL_VAD",
    "EVENT_FENCE_VAD",       "EVENT_AUDIO_CAP",
    "EVENT_HOWLING",         "EVENT_IN_GAIN_CHANGE",
    "EVENT_OUT_GAIN_CHANGE", "EVENT_IN_DEVICE_DEFAULT_CHANGE",
    "EVENT_OUT_DEVICE_DEFAULT_CHANGE", "EVENT_DEV_LISTS_CHANGE",
    "EVENT_OUTPUT_MODE",     "EVENT_PROJECTION_CODE_FIND",
    "EVENT_COMPOUND_PLAY_END",
};

// One subscription; also the payload of layer message 0.
struct AudLayerEventNode {
    u32 eventId;
    u32 isSubscribe;
    u64 privateData;
    AudEventCallback callback;
    // Set when NuviAudioSubscribeEvent has filled the entry, also for an unsubscribe. It tells a
    // real request for event 0 from an entry that is merely zeroed.
    u8 saved;
    // Set once the request has gone out to the master and cleared when the connection expires. The
    // connect acknowledgement re-sends only entries where it is 0.
    u8 sent;
    u8 unused[6];
};
// LayerData takes a subscription message only at exactly this size. With 8-byte pointers the
// fields add up as 4 + 4 + 8 + 8 + 1 + 1 + 6 = 32.
static_assert(sizeof(AudLayerEventNode) == 32, "AudLayerEventNode is 32 bytes");

// State of the one layer client in this process. The atomics are read by API callers as well as by
// the layer thread; the plain heartbeat counters are changed by the layer's handlers, which all
// run on the layer thread, and by ClearLayerInfo. The two event arrays are indexed by event id.
struct AudLayerInfo {
    std::atomic<u32> masterCpuId{0};
    std::atomic<u32> localCpuId{0};
    std::atomic<u32> isInitOk{0};
    std::atomic<u32> isConnectOk{0};
    std::atomic<u32> isMasterFound{0};
    std::atomic<u32> sId{0};
    u32 timeoutCnt = 0;
    u32 sndHeartbeatCnt = 0;
    u32 rcvHeartbeatCnt = 0;
    u32 lastRcvHeartbeat = 0;
    u32 timeoutThrd = 0;
    char procName[kProcNameLen] = {};
    // What the master has been told, as opposed to history, which holds what callers last asked
    // for. Incoming events and NuviAudioQueryEvent go by this array. g_historyLock guards its use
    // by handlers and callers.
    AudLayerEventNode active[NUVI_AUD_EVENT_NUM] = {};
    // Lets the timer tick search for the master. The task entry and NuviAudioClientInit set it,
    // and a disconnect from the master clears it.
    std::atomic<u32> findMasterEnable{0};
    AudLayerEventNode history[NUVI_AUD_EVENT_NUM] = {};
    AudLayerCaches caches = {};
    // This counter and the next only thin out the log: the first case and then one in 1000 is
    // written, which for a repeated tick is one line in about 500 seconds.
    u32 noInitTicks = 0;
    u32 heartbeatFailures = 0;
};

AudLayerInfo g_audLayerInfo;
std::mutex g_historyLock;  // history list, appended by callers, walked by the layer
constexpr u16 kMsgRtpShmServerName = 152;  // MSG_RTP_SHM_SERVER_NAME
std::mutex g_nameLock;
char g_serverName[NUVI_AUDIO_SERVER_NAME_SIZE] = {};  // guarded by g_nameLock; empty: none given
// True while the current master has been sent the name. Expiry and disconnect reset it, so that
// the next connect acknowledgement sends the name again.
bool g_nameDelivered = false;                          // guarded by g_nameLock
// Guards g_logId and g_logReady, which are read by whichever thread writes a log line.
std::mutex g_logLock;
u16 g_logId = 0;
bool g_logReady = false;
void *g_layerTimer = nullptr;

// The task entry's end: Uninit waits for it so that a new start never
// meets the old thread's clearing of the record.
// Never destroyed: the detached layer thread may still be leaving the
// notification while the process exits.
std::mutex &g_runLock = *new std::mutex;
std::condition_variable &g_runCv = *new std::condition_variable;
// Guarded by g_runLock. It is raised before the task is created and lowered as the last step of
// the task entry.
bool g_taskRunning = false;

// The payload of the data message last parsed on this thread: a data
// address is only handed out when it is the message system's own copy, so a
// message without a payload cannot pass an address in its parameter words.
struct ParsedPayload {
    const void *data;
    u32 len;
};
thread_local ParsedPayload t_parsed = {nullptr, 0};

// The payload a parsed message carries, with its length in *len; null for a
// message without one.
const void *ParsedData(const AudioMsg *msg, u32 *len)
{
    *len = 0;
    // Both the address and the length must match the payload recorded by the last
    // AudApiParseMsgBlock on this thread. Parsing another message on the same thread therefore
    // ends the validity of an earlier AudioMsg here.
    if (t_parsed.data == nullptr || msg->sdwParam1 != reinterpret_cast<uintptr_t>(t_parsed.data) ||
        msg->sdwParam2 != t_parsed.len) {
        return nullptr;
    }
    *len = t_parsed.len;
    return t_parsed.data;
}

// The payload of a data message of the layer, exactly want bytes (any
// length when want is 0); null for any other message, with a log line when
// its parameter words claim a payload it does not carry.
const void *LayerData(const AudioMsg *msg, u32 want)
{
    u32 len = 0;
    const void *data = ParsedData(msg, &len);
    if (data != nullptr) {
        if (want != 0 && len != want) {
            AUD_API_LOG(AUD_API_ERR, kFile, "Msg[0x%x] payload of %u bytes refused, wants %u", msg->msgId, len, want);
            return nullptr;
        }
        return data;
    }
    // Two zero words are an ordinary message without payload and give null without a log line
    // here; any other value is logged as a claim that the message does not back.
    if (msg->sdwParam1 != 0 || msg->sdwParam2 != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Msg[0x%x] sub[0x%x] without payload refused, words[0x%llx 0x%llx]",
                    msg->msgId, msg->uwSubMsgID, static_cast<unsigned long long>(msg->sdwParam1),
                    static_cast<unsigned long long>(msg->sdwParam2));
    }
    return nullptr;
}

// Runs at the end of the task entry and again in NuviAudioClientInit before a new task starts. The
// timer must already be deleted, because its callback reads localCpuId and procName from this
// record.
void ClearLayerInfo()
{
    AudLayerInfo &info = g_audLayerInfo;
    info.masterCpuId = 0;
    info.localCpuId = 0;
    info.isInitOk = 0;
    info.isConnectOk = 0;
    info.isMasterFound = 0;
    info.sId = 0;
    info.timeoutCnt = info.sndHeartbeatCnt = info.rcvHeartbeatCnt = info.lastRcvHeartbeat = 0;
    info.timeoutThrd = 0;
    (void)memset_s(info.procName, sizeof(info.procName), 0, sizeof(info.procName));
    (void)memset_s(info.active, sizeof(info.active), 0, sizeof(info.active));
    info.findMasterEnable = 0;
    {
        std::lock_guard<std::mutex> lock(g_historyLock);
        (void)memset_s(info.history, sizeof(info.history), 0, sizeof(info.history));
    }
    info.caches = AudLayerCaches{};
    info.noInitTicks = info.heartbeatFailures = 0;
}

void PrintNullPointer(const char *name, u32 line)
{
    printf("\r\nError: <AUDLAYER><%s><%u>: Check pointer Failed ! %s is NULL ~!\n", kFile, line, name);
}

// Clears the whole field first, so the block carries no stale bytes behind the name and a null
// name leaves an empty string. At most OS_MSG_NAME_LEN - 1 characters are copied, which keeps the
// terminator.
void CopyName(char *field, const char *name)
{
    (void)memset_s(field, OS_MSG_NAME_LEN, 0, OS_MSG_NAME_LEN);
    if (name != nullptr) {
        (void)strncpy_s(field, OS_MSG_NAME_LEN, name, OS_MSG_NAME_LEN - 1);
    }
}

// These strings are used in both directions: AudApiFillMsgRecvInfo writes them into a block, and
// AudApiParseMsgBlock compares against them to find a sender's id. Changing one changes what the
// receiving side must match.
const char *TaskName(u32 id)
{
    switch (id) {
    case kAudTaskMctrl:
        return "AUDMCTRL";
    case kAudTaskApi:
        return "API";
    case kAudTaskLayer:
        return "AUDLAYER";
    case kAudTaskCtrl:
        return "AUDIOCTRL";
    default:
        return "UNKNOW";
    }
}

u32 SendToMaster(AudioMsg *msg, u32 isData, u32 cpuId)
{
    return AudApiAsynTransferMasterMsg(cpuId, msg->taskId, kAudTaskCtrl, msg, isData);
}

// A reply or message is taken only from a sender the audio check accepts.
bool SenderAccepted(const TagMsgBlock *block)
{
    if (AudSenderUidAccepted(block->uid, static_cast<u32>(getuid()))) {
        return true;
    }
    AUD_API_LOG(AUD_API_ERR, kFile, "Permission deny! check uid[%u] failed for msgid[%u] sender[%s %s]",
                block->uid, block->msgId, block->sendProcName, block->sendTaskName);
    return false;
}

// ---- layer handlers, on the layer thread ----

void AudLayerConnectMasterReq()
{
    AudLayerInfo &info = g_audLayerInfo;
    if (info.isInitOk == 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "layer not init, pro timer failed!");
        return;
    }
    // The master may answer several searches, so a late answer must not open a second connection.
    if (info.isConnectOk != 0) {
        return;
    }
    struct {
        u32 cpuId;
        char procName[kProcNameLen];
    } payload = {};
    payload.cpuId = info.localCpuId;
    if (OsMsgGetProcName(payload.procName, kProcNameLen) != OS_MSG_OK) {
        AUD_API_LOG(AUD_API_ERR, kFile, "OsMsgGetProcName Failed.");
        return;
    }
    AUD_API_LOG(AUD_API_INFO, kFile, "connect to matster: layerName[%s]", payload.procName);
    AudioMsg msg = {kAudTaskLayer, kMsgLayerConnect, 0, reinterpret_cast<uintptr_t>(&payload), sizeof(payload)};
    if (AudLayerTransferDataMsg2Master(&msg) != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Send Msg err, Connect Failed.");
    }
}

void AudLayerFindMaster()
{
    AudLayerInfo &info = g_audLayerInfo;
    if (info.isInitOk == 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "layer not init, pro timer failed!");
        return;
    }
    // The search goes on until the client is both found and connected. Stopping at isMasterFound
    // would leave it stuck if the connect request or its acknowledgement got lost.
    if (info.isMasterFound != 0 && info.isConnectOk != 0) {
        return;
    }
    // The name field has OS_MSG_NAME_LEN bytes here but kProcNameLen in the connect request. The
    // size of each struct is sent as the payload length, so the two are not interchangeable.
    struct {
        u32 cpuId;
        char procName[OS_MSG_NAME_LEN];
    } payload = {};
    payload.cpuId = info.localCpuId;
    u32 ret = OsMsgGetProcName(payload.procName, OS_MSG_NAME_LEN);
    if (ret != OS_MSG_OK) {
        AUD_API_LOG(AUD_API_ERR, kFile, "OsMsgGetProcName Failed, ret[%d]", static_cast<int>(ret));
        return;
    }
    AudioMsg msg = {kAudTaskLayer, kMsgLayerWhoisMaster, 0, reinterpret_cast<uintptr_t>(&payload),
                    sizeof(payload)};
    // Goes to the local CPU id, since masterCpuId is not known before the master has answered.
    ret = AudLayerBroadCastDataMsg(&msg);
    if (ret == 0) {
        AUD_API_LOG(AUD_API_INFO, kFile, "Layer Send Find Master Msg, ret[%d], layer: %s", static_cast<int>(ret),
                    payload.procName);
    }
}

void AudLayerSendHeartbeat()
{
    AudLayerInfo &info = g_audLayerInfo;
    if (info.isInitOk == 0 || info.isConnectOk == 0) {
        if (info.noInitTicks++ % 1000 == 0) {
            AUD_API_LOG(AUD_API_WARN, kFile, "clinet no init[%u] connected[%u]", info.isInitOk.load(),
                        info.isConnectOk.load());
        }
        return;
    }
    // The heartbeat carries the session id from the connect acknowledgement in its first parameter
    // word, with no payload.
    AudioMsg msg = {kAudTaskLayer, kMsgLayerHeartbeat, 0, info.sId, 0};
    // A heartbeat that could not be sent returns before the counters change, so only heartbeats
    // that really went out count towards expiry.
    if (AudLayerTransferMsg2Master(&msg) != 0) {
        if (info.heartbeatFailures++ % 1000 == 0) {
            AUD_API_LOG(AUD_API_ERR, kFile, "Send Msg err, Send Heartbeat Failed.");
        }
        return;
    }
    // Heartbeats sent since the last answer. lastRcvHeartbeat is only ever copied from
    // sndHeartbeatCnt, so it is never ahead, and the unsigned difference stays right when the
    // counter wraps: 2 - 0xFFFFFFFF gives 3.
    u32 outstanding = info.sndHeartbeatCnt - info.lastRcvHeartbeat;
    // One tick back inside the window clears the count, so expiry needs six silent ticks in a row.
    if (outstanding <= info.timeoutThrd) {
        info.timeoutCnt = 0;
    } else {
        info.timeoutCnt++;
    }
    info.sndHeartbeatCnt++;
    if (info.timeoutCnt > kExpireTicks) {
        AUD_API_LOG(AUD_API_WARN, kFile, "The connection expires. Try to reconnect..");
        // With both flags down, the following ticks search for the master again, provided
        // findMasterEnable is set.
        info.isConnectOk = 0;
        info.isMasterFound = 0;
        {
            // The inner scope releases g_nameLock before g_historyLock is taken, so the two are
            // not held together.
            std::lock_guard<std::mutex> nameLock(g_nameLock);
            g_nameDelivered = false;
        }
        std::lock_guard<std::mutex> lock(g_historyLock);
        // Marking the entries unsent makes the next connect acknowledgement subscribe them again,
        // since the new session knows nothing of them.
        for (AudLayerEventNode &node : info.history) {
            node.sent = 0;
        }
    }
}

// Runs on the layer thread, because the timer callback only posts a message. The search comes
// first and returns by itself once the client is connected.
u32 AudLayerHandleTimer(const AudioMsg *)
{
    if (g_audLayerInfo.findMasterEnable != 0) {
        AudLayerFindMaster();
    }
    AudLayerSendHeartbeat();
    return 0;
}

u32 AudLayerHandleMasterAck(const AudioMsg *msg)
{
    const void *data = LayerData(msg, sizeof(AudLayerIamMasterData));
    if (data == nullptr) {
        PrintNullPointer("msg->sdwParam1", __LINE__);
        return 1;
    }
    // The payload is copied into a local, so reading it does not depend on how the message buffer
    // is aligned.
    AudLayerIamMasterData master;
    (void)memcpy_s(&master, sizeof(master), data, sizeof(master));
    const u32 cpuId = master.cpuId;
    // Must be stored before the connect request below, which is addressed to this CPU id.
    g_audLayerInfo.masterCpuId = cpuId;
    g_audLayerInfo.isMasterFound = 1;
    AUD_API_LOG(AUD_API_INFO, kFile, "Aud Layer Get Master[0x%x] Ok.", cpuId);
    AudLayerConnectMasterReq();
    return 0;
}

// Tells the application that a connection to the server stands, each time a connect
// acknowledgement arrives. It reads history and not active, because the re-subscriptions posted
// just before are still in the layer's queue and have not reached active.
void AudClientNotifyServerStart()
{
    AudLayerEventNode node;
    {
        std::lock_guard<std::mutex> lock(g_historyLock);
        // The entry is copied and the lock dropped before the callback runs. The callback may call
        // NuviAudioSubscribeEvent, which takes the same mutex and would otherwise deadlock.
        node = g_audLayerInfo.history[EVENT_AUD_SER_START];
    }
    if (node.isSubscribe == 0) {
        AUD_API_LOG(AUD_API_INFO, kFile, "No Subscribe, EVENT_AUD_SER_START!");
        return;
    }
    if (node.callback != nullptr) {
        AUD_API_LOG(AUD_API_INFO, kFile, "Resubscribe to Events[EVENT_AUD_SER_START]");
        // Static, so the address handed to the callback stays valid after the call.
        static const u32 kZero = 0;
        node.callback(EVENT_AUD_SER_START, static_cast<uintptr_t>(node.privateData), &kZero);
    }
}

// The caller must hold g_nameLock. The length counts the terminator, so a three-letter name goes
// out as 4 bytes and an empty one as 1. A failed send leaves the name marked undelivered for
// ResendServerName.
u32 SendServerNameLocked()
{
    AudioMsg msg = {kAudTaskApi, kMsgRtpShmServerName, 0, reinterpret_cast<uintptr_t>(g_serverName),
                    static_cast<u64>(strnlen(g_serverName, sizeof(g_serverName)) + 1)};
    const u32 ret = AudLayerTransferDataMsg2Master(&msg);
    g_nameDelivered = ret == 0;
    return ret;
}

void ResendServerName()
{
    std::lock_guard<std::mutex> lock(g_nameLock);
    // Nothing to do when no name was given, or when this connection has already been sent it.
    if (g_serverName[0] == '\0' || g_nameDelivered) {
        return;
    }
    const u32 ret = SendServerNameLocked();
    AUD_API_LOG(AUD_API_INFO, kFile, "resend shm server name[%s], ret = %u", g_serverName, ret);
}

u32 AudLayerHandleConnectAck(const AudioMsg *msg)
{
    AudLayerInfo &info = g_audLayerInfo;
    // a new connection starts with nothing outstanding; the old window would
    // expire it again on its first heartbeat
    info.lastRcvHeartbeat = info.sndHeartbeatCnt;
    info.timeoutCnt = 0;
    // Must be set before the loop below: NuviAudioSubscribeEvent posts a request only while the
    // client is connected and would otherwise just save it again.
    info.isConnectOk = 1;
    info.sId = static_cast<u32>(msg->sdwParam1);
    AUD_API_LOG(AUD_API_INFO, kFile, "Aud Layer Connect Ok. sId[%u]", info.sId.load());
    for (u32 id = 0; id < NUVI_AUD_EVENT_NUM; ++id) {
        AudLayerEventNode node;
        {
            // The lock is taken for each entry and released before the call below, which locks the
            // same mutex itself.
            std::lock_guard<std::mutex> lock(g_historyLock);
            node = info.history[id];
        }
        if (node.isSubscribe != 0 && node.saved != 0 && node.sent == 0) {
            // Only posts to this layer's own queue. The request goes to the master when
            // AudLayerHandleSubscribeEvent handles it, after this handler has returned; until then
            // the entry stays unsent.
            u32 ret = NuviAudioSubscribeEvent(id, 1, node.callback, node.privateData);
            AUD_API_LOG(AUD_API_INFO, kFile, "Resubscribe to Events[%s],ret = %u", g_audLayerEventStrArr[id], ret);
        }
    }
    ResendServerName();
    AudClientNotifyServerStart();
    return 0;
}

u32 AudLayerHandleHeartBeat(const AudioMsg *)
{
    g_audLayerInfo.rcvHeartbeatCnt++;
    // Any answer brings the outstanding count to 0, even if it belongs to an older heartbeat: with
    // 20 sent, an answer to the 17th still stores 20.
    g_audLayerInfo.lastRcvHeartbeat = g_audLayerInfo.sndHeartbeatCnt;
    return 0;
}

// The master has ended the connection, so everything tied to the session is dropped. The
// subscriptions in history stay.
u32 AudLayerHandleMasterDisconnect(const AudioMsg *)
{
    AudLayerInfo &info = g_audLayerInfo;
    info.masterCpuId = 255;
    info.isConnectOk = 0;
    info.isMasterFound = 0;
    {
        std::lock_guard<std::mutex> lock(g_nameLock);
        g_nameDelivered = false;
    }
    info.sId = 0;
    // Ticks stop searching from here on. A further NuviAudioClientInit turns the search on again,
    // also when the layer is still running.
    info.findMasterEnable = 0;
    printf("master quit, disconnect Ok.\n");
    return 0;
}

// The message names the event; what is subscribed (flag, callback, context)
// is this process's own history entry, never a function address that came
// in a message.
u32 AudLayerHandleSubscribeEvent(const AudioMsg *msg)
{
    const void *data = LayerData(msg, sizeof(AudLayerEventNode));
    if (data == nullptr) {
        PrintNullPointer("EventNodePtr", __LINE__);
        return 1;
    }
    AudLayerEventNode sent;
    (void)memcpy_s(&sent, sizeof(sent), data, sizeof(sent));
    if (sent.eventId >= NUVI_AUD_EVENT_NUM) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Invalid Event ID, Subscribe Failed!");
        return 1;
    }
    AudLayerEventNode node;
    {
        std::lock_guard<std::mutex> lock(g_historyLock);
        node = g_audLayerInfo.history[sent.eventId];
    }
    // A request that a newer one has overtaken is dropped here. If a caller subscribes an event
    // with callback A and at once again with callback B, history holds B when the first message is
    // handled, so A is refused and only B goes to the master.
    if (node.saved == 0 || node.eventId != sent.eventId || node.isSubscribe != sent.isSubscribe ||
        node.callback != sent.callback || node.privateData != sent.privateData) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Subscribe[0x%x] is not this process's latest, refused", sent.eventId);
        return 1;
    }
    if (node.isSubscribe != 0 && node.callback == nullptr) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Invalid Event Callback, Subscribe[0x%x] Failed!", node.eventId);
        return 1;
    }
    AudLayerInfo &info = g_audLayerInfo;
    // The master gets just the session, the event and the flag. Callback and context stay in this
    // process and are looked up again when an event arrives.
    struct {
        u32 sId;
        u32 eventId;
        u32 isSubscribe;
    } payload = {info.sId, node.eventId, node.isSubscribe};
    AudioMsg out = {kAudTaskLayer, kMsgLayerSubscribe, 0, reinterpret_cast<uintptr_t>(&payload), sizeof(payload)};
    // On failure the function returns before active changes, so active keeps describing the last
    // request that went out.
    if (AudLayerTransferDataMsg2Master(&out) != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Send Msg Err, Subscribe[%u] Event[0x%x] Failed.", node.isSubscribe,
                    node.eventId);
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(g_historyLock);
        info.history[node.eventId].sent = 1;
    }
    node.sent = 1;
    {
        // the query and the cancel read and clear it from other threads
        std::lock_guard<std::mutex> lock(g_historyLock);
        // An unsubscribe is stored as well, with isSubscribe 0, and from then on
        // AudLayerHandleEvent drops the event.
        info.active[node.eventId] = node;
    }
    AUD_API_LOG(AUD_API_INFO, kFile, "Subscribe[%u] Event[0x%x] Success.", node.isSubscribe, node.eventId);
    return 0;
}

u32 AudLayerHandleEvent(const AudioMsg *msg)
{
    // The event id travels as the sub message id, which leaves the parameter words to the event's
    // data.
    u32 id = msg->uwSubMsgID;
    if (id >= NUVI_AUD_EVENT_NUM) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Invalid Event[0x%x], Handle Failed!", id);
        return 1;
    }
    AudLayerEventNode node;
    {
        std::lock_guard<std::mutex> lock(g_historyLock);
        // Copied under the lock so that the callback runs without it and may subscribe, query or
        // cancel itself.
        node = g_audLayerInfo.active[id];
    }
    if (node.isSubscribe == 0) {
        AUD_API_LOG(AUD_API_WARN, kFile, "No Subscribe, Handle Event[0x%x] Failed!", id);
        return 1;
    }
    if (node.callback == nullptr) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Invalid Callback, Handle  Event[0x%x] Failed!", id);
        return 1;
    }
    // the data is the payload the message system copied; an event without one
    // gives null, and one whose words claim a payload is refused
    u32 len = 0;
    const void *data = ParsedData(msg, &len);
    // LayerData is called only for its log line. The event is dropped, so the callback never sees
    // an address taken from bare parameter words.
    if (data == nullptr && (msg->sdwParam1 != 0 || msg->sdwParam2 != 0)) {
        (void)LayerData(msg, 0);
        return 1;
    }
    node.callback(id, static_cast<uintptr_t>(node.privateData), data);
    return 0;
}

using LayerProc = u32 (*)(const AudioMsg *);
// Indexed by message id, so the order of the entries is part of the protocol: id 0 reaches
// AudLayerHandleSubscribeEvent, id 6 AudLayerHandleMasterAck, and ids from 7 up are refused by
// AudLayerMsgHandler.
const LayerProc g_audLayerMsgProcArr[] = {
    AudLayerHandleSubscribeEvent, AudLayerHandleEvent,        AudLayerHandleTimer,
    AudLayerHandleHeartBeat,      AudLayerHandleConnectAck,   AudLayerHandleMasterDisconnect,
    AudLayerHandleMasterAck,
};

// Entry point for every message to the layer task. The sender is checked before anything is
// parsed, and the parse leaves the payload record that LayerData and ParsedData need on this same
// thread.
u32 AudLayerMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return 1;
    }
    if (!SenderAccepted(block)) {
        return 1;
    }
    AudioMsg msg;
    (void)AudApiParseMsgBlock(block, &msg);
    if (msg.msgId >= sizeof(g_audLayerMsgProcArr) / sizeof(g_audLayerMsgProcArr[0])) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Unsupport MSG[0X%x]", msg.msgId);
        return 1;
    }
    LayerProc proc = g_audLayerMsgProcArr[msg.msgId];
    if (proc == nullptr) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Invalid Callback, Pro Msg[0x%x] Failed", msg.msgId);
        return 1;
    }
    (void)proc(&msg);
    // Means that the message was dispatched; the handler's own result is not passed on.
    return 0;
}

// Does no work itself but posts a timer message to the layer's queue. That keeps heartbeat
// counters and connection handling on the layer thread, so they need no lock against the timer.
void AudioLayerTimerFunc(OsTmrInfo *)
{
    AudioMsg msg = {kAudTaskLayer, kLayerMsgTimer, 0, 0, 0};
    (void)AudApiAsynTransferLayerMsg(g_audLayerInfo.localCpuId, g_audLayerInfo.procName, kAudTaskLayer, &msg, 0);
}

void *AudLayerTaskEntry(void *)
{
    AudLayerInfo &info = g_audLayerInfo;
    info.timeoutThrd = kTimeoutThrd;
    info.masterCpuId = 0xFFFFFFFFu;
    info.isConnectOk = 0;
    info.isMasterFound = 0;
    info.localCpuId = AudApiGetLocalCpuId();
    // Raised before the timer starts, because the search and the heartbeat both return early while
    // it is 0.
    info.isInitOk = 1;
    info.findMasterEnable = 1;
    if (AudLayerInitTimer() == 0) {
        AUD_API_LOG(AUD_API_INFO, kFile, "Aud Layer Timer init success!");
    }
    (void)OsPthreadSetName("AUDIO_LAYER_THREAD");
    // Handles the layer's messages until the routine ends; the lines after it are the teardown.
    u32 ret = OsMsgTaskRoutineByName(kLayerTask);
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "OsMsgTaskRoutineByName ret: %d", static_cast<int>(ret));
    }
    // The timer goes first, because its callback reads the record that ClearLayerInfo wipes.
    AudLayerDelTimer();
    ClearLayerInfo();
    std::lock_guard<std::mutex> lock(g_runLock);
    // Lowered only after the clearing. A waiting NuviAudioClientInit could otherwise fill the
    // record while this thread is still wiping it.
    g_taskRunning = false;
    g_runCv.notify_all();
    return nullptr;
}

const OsTaskInfo g_layerTask = {"AUDLAYER", 0, 0, 0, kLayerQueueDepth, AudLayerMsgHandler, AudLayerTaskEntry};

// Waits (bounded) for the previous layer thread to finish its clearing.
void WaitTaskEnd()
{
    std::unique_lock<std::mutex> lock(g_runLock);
    (void)g_runCv.wait_for(lock, std::chrono::seconds(2), [] { return !g_taskRunning; });
}

}  // namespace

// Stores the name for later connections and sends it now. A length of 0 or one beyond the buffer
// stores an empty name, which is still sent. name must have len readable bytes; it need not be
// terminated.
u32 AudLayerSendServerName(const char *name, u32 len)
{
    std::lock_guard<std::mutex> lock(g_nameLock);
    (void)memset_s(g_serverName, sizeof(g_serverName), 0, sizeof(g_serverName));
    if (len > 0 && len <= sizeof(g_serverName)) {
        memcpy(g_serverName, name, len);
        // Matters only for a name that fills the buffer, whose last byte gives way to the
        // terminator. Shorter names already end in the zeros written above.
        g_serverName[sizeof(g_serverName) - 1] = '\0';
    }
    return SendServerNameLocked();
}

extern "C" {

// ---- message adapters ----

u32 AudApiMessageToAudioMsg(const AudioMsg *msg, TagMsgBlock *block, u32 isData)
{
    if (msg == nullptr || block == nullptr) {
        return 1;
    }
    block->msgId = msg->msgId;
    // The senders in here pass a zeroed block, so this byte is 0 for them, and the parser
    // recognises a data message by its pointer and length instead.
    u32 flagByte = block->option & 0xFFu;
    if (isData != 0) {
        flagByte &= ~AUD_BLOCK_FLAG_DATA_MASK;
    }
    // One word carries sub message id, sender task and flag byte. The task id is cut to 8 bits,
    // and the parser reads it back with the same mask.
    block->option = (static_cast<u32>(msg->uwSubMsgID) << AUD_BLOCK_SUB_SHIFT) |
                    ((msg->taskId & 0xFFu) << AUD_BLOCK_SENDER_SHIFT) | (flagByte << AUD_BLOCK_FLAG_SHIFT);
    if (isData != 0) {
        // In a data message the first parameter word is the payload's address and the second its
        // length, of which the low 32 bits are kept.
        block->data = reinterpret_cast<void *>(static_cast<uintptr_t>(msg->sdwParam1));
        block->dataLen = static_cast<u32>(msg->sdwParam2);
    } else {
        block->data = nullptr;
        block->dataLen = 0;
        (void)memcpy_s(block->reserved + kBlockParam1, sizeof(u64), &msg->sdwParam1, sizeof(u64));
        (void)memcpy_s(block->reserved + kBlockParam2, sizeof(u64), &msg->sdwParam2, sizeof(u64));
    }
    return 0;
}

u32 AudApiParseMsgBlock(const TagMsgBlock *block, AudioMsg *out)
{
    if (block == nullptr || out == nullptr) {
        return 1;
    }
    (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
    out->msgId = static_cast<u16>(block->msgId);
    out->uwSubMsgID = static_cast<u16>(block->option >> AUD_BLOCK_SUB_SHIFT);
    out->taskId = (block->option >> AUD_BLOCK_SENDER_SHIFT) & 0xFFu;
    // A block without a task id in its option word is matched by the sender's task name instead;
    // if no name fits, the task stays kAudTaskUnknown.
    if (out->taskId == 0) {
        out->taskId = kAudTaskUnknown;
        for (u32 id : {kAudTaskMctrl, kAudTaskApi, kAudTaskLayer, kAudTaskCtrl}) {
            if (strncmp(block->sendTaskName, TaskName(id), OS_MSG_NAME_LEN) == 0) {
                out->taskId = id;
            }
        }
    }
    // Pointer and length must both be set; with either missing, the block is read as a message
    // with plain parameter words.
    if (block->dataLen != 0 && block->data != nullptr) {
        out->sdwParam1 = reinterpret_cast<uintptr_t>(block->data);
        out->sdwParam2 = block->dataLen;
        t_parsed = ParsedPayload{block->data, block->dataLen};
    } else {
        (void)memcpy_s(&out->sdwParam1, sizeof(u64), block->reserved + kBlockParam1, sizeof(u64));
        (void)memcpy_s(&out->sdwParam2, sizeof(u64), block->reserved + kBlockParam2, sizeof(u64));
        // Clears the record of the previous message, so that its payload cannot be matched by the
        // words of this one.
        t_parsed = ParsedPayload{nullptr, 0};
    }
    return 0;
}

u32 AudApiFillMsgRecvInfo(TagMsgBlock *block, u32 cpuId, const char *procName, u32 toTask, u32 fromTask)
{
    if (block == nullptr || procName == nullptr) {
        return 1;
    }
    block->recvCpuId = cpuId;
    CopyName(block->recvProcName, procName);
    CopyName(block->recvTaskName, TaskName(toTask));
    CopyName(block->sendTaskName, TaskName(fromTask));
    return 0;
}

u32 AudApiASynSendMsg(TagMsgBlock *block)
{
    if (block == nullptr) {
        return 1;
    }
    block->kind = OS_MSG_KIND_ASYN;
    block->sendCpuId = 0;
    return OsMsgAsynSend(block);
}

// Sends one message to the server process without waiting for an answer. fromTask is written into
// the caller's message first, so the option word and the sender's task name in the block agree.
u32 AudApiAsynTransferMasterMsg(u32 cpuId, u32 fromTask, u32 toTask, AudioMsg *msg, u32 isData)
{
    if (msg == nullptr) {
        return 1;
    }
    msg->taskId = fromTask;
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    (void)AudApiMessageToAudioMsg(msg, &block, isData);
    (void)AudApiFillMsgRecvInfo(&block, cpuId, kAudServerProc, toTask, fromTask);
    return AudApiASynSendMsg(&block);
}

u32 AudApiAsynTransferLayerMsg(u32 cpuId, const char *procName, u32 fromTask, AudioMsg *msg, u32 isData)
{
    if (msg == nullptr || procName == nullptr) {
        return 1;
    }
    msg->taskId = fromTask;
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    (void)AudApiMessageToAudioMsg(msg, &block, isData);
    (void)AudApiFillMsgRecvInfo(&block, cpuId, procName, kAudTaskLayer, fromTask);
    return AudApiASynSendMsg(&block);
}

// ---- send functions ----

u32 AudLayerTransferMsg2Master(AudioMsg *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    u32 ret = SendToMaster(msg, 0, g_audLayerInfo.masterCpuId);
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Send Msg[0x%x] To AudLayer Failed! Ret[0x%x]", msg->msgId, ret);
    }
    return ret;
}

u32 AudLayerTransferDataMsg2Master(AudioMsg *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    u32 ret = SendToMaster(msg, 1, g_audLayerInfo.masterCpuId);
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Send Msg[%d] To AudLayer Failed! Ret[0x%x]", static_cast<int>(msg->msgId),
                    ret);
    }
    return ret;
}

// Differs from the data send above only in its address: the server process on the local CPU, which
// works before a master is known.
u32 AudLayerBroadCastDataMsg(AudioMsg *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    return SendToMaster(msg, 1, g_audLayerInfo.localCpuId);
}

// Posts to this process's own layer task, so that API callers on any thread have their request
// carried out on the layer thread.
u32 AudLayerTransferDataMsg2Layer(AudioMsg *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    char procName[OS_MSG_NAME_LEN] = {};
    (void)OsMsgGetProcName(procName, sizeof(procName));
    u32 ret = AudApiAsynTransferLayerMsg(g_audLayerInfo.localCpuId, procName, msg->taskId, msg, 1);
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Send Data Msg[0x%x] To AudLayer Failed! Ret[0x%x]", msg->msgId, ret);
    }
    return ret;
}

// Sends a request and waits up to kAudSyncTimeoutMs for the reply. On 0 the caller owns *reply and
// must release it with OsMsgSynRespFree, but has to check it for null first. On any failure *reply
// is null and nothing is left to free. msg->taskId must already name the sending task.
u32 AudLayerTransferSynMsg2Master(AudioMsg *msg, TagMsgBlock **reply)
{
    if (msg == nullptr || reply == nullptr) {
        return 1;
    }
    *reply = nullptr;
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    (void)AudApiMessageToAudioMsg(msg, &block, 0);
    (void)AudApiFillMsgRecvInfo(&block, 0, kAudServerProc, kAudTaskCtrl, msg->taskId);
    block.kind = OS_MSG_KIND_SYN_REQ;
    u32 ret = OsMsgSynSend(&block, reply, kAudSyncTimeoutMs);
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Send SyncMsg[0x%x] To Audio Master Failed! Ret[0x%x]", msg->msgId, ret);
        // A failed send may still have left a reply behind, which is released here so the caller
        // need not care.
        if (*reply != nullptr) {
            (void)OsMsgSynRespFree(*reply);
            *reply = nullptr;
        }
        return ret;
    }
    if (*reply != nullptr && !SenderAccepted(*reply)) {
        (void)OsMsgSynRespFree(*reply);
        *reply = nullptr;
        return 1;
    }
    return 0;
}

// Runs a synchronous request and copies its answer into buffer. It returns 0 only when the answer
// has exactly length bytes; a shorter or longer one gives 1 and leaves the buffer untouched.
u32 AudLayerGetSyncMsgRespData(AudioMsg *msg, void *buffer, u32 length)
{
    if (msg == nullptr || buffer == nullptr || length == 0) {
        return 1;
    }
    TagMsgBlock *reply = nullptr;
    if (AudLayerTransferSynMsg2Master(msg, &reply) != 0 || reply == nullptr) {
        return 1;
    }
    u32 ret = 1;
    // The refusal is tested before the data. Size, mark and a nonzero status must all fit, so an
    // ordinary answer that merely has the same size is still taken as data.
    AudStatusAnswer status;
    if (reply->data != nullptr && reply->dataLen == sizeof(status) &&
        memcpy_s(&status, sizeof(status), reply->data, sizeof(status)) == 0 && status.mark == AUD_STATUS_ANSWER_MARK &&
        status.status != 0) {
        ret = status.status;  // the server refused the request without running it
    } else if (reply->data != nullptr && reply->dataLen == length) {
        ret = memcpy_s(buffer, length, reply->data, length) == 0 ? 0 : 1;
    }
    (void)OsMsgSynRespFree(reply);
    // The reply is released on both outcomes above, after its contents have been copied.
    return ret;
}

// ---- client log ----

u32 AudioApiLogInit(void)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    // Later calls return at once. After a failed creation the flag is still false, so the next
    // call tries again.
    if (g_logReady) {
        return 0;
    }
    NuviOmLogCreateRecord record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    record.maxRecordLength = 512;
    record.fileNum = 2;
    record.fileSize = 0x280000;
    (void)strcpy_s(record.logName, sizeof(record.logName), "AudioApi.log");
    u16 logId = 0;
    u32 ret = NuviOmLogCreateLog(&record, &logId);
    if (ret != 0) {
        printf("NuviOmLogCreateLog fail!!! ret[%u]\n", ret);
        return ret;
    }
    g_logId = logId;
    g_logReady = true;
    return 0;
}

void AudioApiLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    u16 logId = 0;
    {
        // Held only to read the state; formatting and writing happen outside it, so slow log
        // output does not block other threads. Until AudioApiLogInit has succeeded, lines are
        // dropped.
        std::lock_guard<std::mutex> lock(g_logLock);
        if (!g_logReady || format == nullptr) {
            return;
        }
        logId = g_logId;
    }
    char text[kLogLineMax + 1];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    // A level other than the three named ones is written as debug.
    u8 omLevel = level == AUD_API_INFO ? NUVI_OM_LOG_LEVEL_INFO
                 : level == AUD_API_WARN ? NUVI_OM_LOG_LEVEL_WARNING
                 : level == AUD_API_ERR  ? NUVI_OM_LOG_LEVEL_ERROR
                                         : NUVI_OM_LOG_LEVEL_DEBUG;
    const char *name = file != nullptr ? file : "";
    // The finished text goes through "%s", so a percent sign in it is not taken as a format. The
    // file name's length is capped at 255 to fit the u8 argument.
    NuviOmLogModuleLogRecord(omLevel, logId, name, static_cast<u8>(strnlen(name, 255)), line, "%s", text);
}

// ---- layer operations ----

u32 AudLayerGetLolcalCpuId(void) { return 0x1234; }

// Becomes localCpuId, the address for the master search and for messages the layer posts to
// itself.
u32 AudApiGetLocalCpuId(void) { return 0; }

u32 AudLayerInitTimer(void)
{
    OsTmrInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    info.paraNum = 0;
    info.interval10Ms = kTimerInterval;
    info.tmrType = OS_TMR_PERIODIC;
    info.callback = AudioLayerTimerFunc;
    void *handle = nullptr;
    if (OsTmrCreate(&info, &handle) != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Aud Layer Timer init failed!");
        return 1;
    }
    // Stored only after success, so AudLayerDelTimer has nothing to delete when the creation
    // failed.
    g_layerTimer = handle;
    return 0;
}

void AudLayerDelTimer(void)
{
    if (g_layerTimer != nullptr) {
        (void)OsTmrDelete(g_layerTimer);
        // Makes a second delete do nothing.
        g_layerTimer = nullptr;
    }
}

// Starts the layer task. 0 means only that the task was created; the connection follows later
// through ticks and acknowledgements, and NuviAudioWaitForClientReady waits for it.
u32 NuviAudioClientInit(void)
{
    AUD_API_LOG(AUD_API_INFO, kFile, "NuviAudioClientInit enter");
    u32 logRet = AudioApiLogInit();
    if (logRet != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Init AudioApiLog Failed[0x%x].", logRet);
    }
    AudLayerInfo &info = g_audLayerInfo;
    // A running layer is not started twice, only told to search again. The result is 1 here as
    // well, so a nonzero value does not always mean that there is no layer.
    if (info.isInitOk != 0) {
        info.findMasterEnable = 1;
        AUD_API_LOG(AUD_API_INFO, kFile, "layer Has Init.");
        return 1;
    }
    // An earlier task may still be in its teardown, and its ClearLayerInfo would wipe what is set
    // up below.
    WaitTaskEnd();
    ClearLayerInfo();
    info.localCpuId = AudApiGetLocalCpuId();
    // the task entry's first steps set isInitOk; the name is read before it runs
    if (OsMsgGetProcName(info.procName, OS_MSG_NAME_LEN) != OS_MSG_OK) {
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(g_runLock);
        // Raised before the task exists. Raising it afterwards could overwrite the false of a task
        // that has already ended, and later waits would run to their limit.
        g_taskRunning = true;
    }
    u32 ret = OsCreateTask(&g_layerTask, 1);
    if (ret != 0) {
        {
            std::lock_guard<std::mutex> lock(g_runLock);
            // Without this the next init would wait the full 2 seconds for a task that never
            // started.
            g_taskRunning = false;
        }
        AUD_API_LOG(AUD_API_ERR, kFile, "demo_init  RegTask Failed!!, ret[0x%x]", ret);
        return 1;
    }
    return 0;
}

// Drops the wishes in history even when the client is offline and 1 is returned, so a later
// connection does not subscribe them again. active is cleared only once the message has gone out
// to the master.
u32 NuviAudioCancelAllEvent(void)
{
    AudLayerInfo &info = g_audLayerInfo;
    {
        std::lock_guard<std::mutex> lock(g_historyLock);
        (void)memset_s(info.history, sizeof(info.history), 0, sizeof(info.history));
    }
    if (info.isInitOk == 0 || info.isConnectOk == 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "audio layer not init, Cancel Event Failed.");
        return 1;
    }
    AudioMsg msg = {kAudTaskLayer, kMsgLayerCancelAll, 0, info.sId, 0};
    if (AudLayerTransferMsg2Master(&msg) != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Send Msg err, Cancel All Event Failed.");
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(g_historyLock);
        (void)memset_s(info.active, sizeof(info.active), 0, sizeof(info.active));
    }
    AUD_API_LOG(AUD_API_INFO, kFile, "Cancel All Event Success.");
    return 0;
}

// Cancel and disconnect come first, since they need the connection flag and the session id that
// the teardown wipes. Their failure is logged and does not stop the shutdown. Called from an event
// callback, it would wait for its own thread until WaitTaskEnd gives up.
void NuviAudioClientUninit(void)
{
    AUD_API_LOG(AUD_API_INFO, kFile, "Call NuviAudioClientUninit");
    AudLayerInfo &info = g_audLayerInfo;
    if (info.isInitOk == 0) {
        AUD_API_LOG(AUD_API_INFO, kFile, "Audio Layer Not Create.");
        return;
    }
    if (NuviAudioCancelAllEvent() != 0) {
        AUD_API_LOG(AUD_API_WARN, kFile, "NuviAudioCancelAllEventr Not OK.");
    }
    AudioMsg msg = {kAudTaskLayer, kMsgLayerDisconnect, 0, info.sId, 0};
    if (AudLayerTransferMsg2Master(&msg) != 0) {
        AUD_API_LOG(AUD_API_WARN, kFile, "Send Disconnect Msg To Master Failed!");
    }
    char procName[OS_MSG_NAME_LEN] = {};
    u32 ret = OsMsgGetProcName(procName, sizeof(procName));
    if (ret != OS_MSG_OK) {
        AUD_API_LOG(AUD_API_ERR, kFile, "OsMsgGetProcName failed, ret[0x%x]", ret);
    } else {
        ret = OsMsgUnregTask(procName, 0, kLayerTask);
        // Callers see the layer as down at once, without waiting for the layer thread to clear the
        // record.
        info.isInitOk = 0;
        info.isConnectOk = 0;
        AUD_API_LOG(AUD_API_INFO, kFile, "AudLayerTaskQuit ret[0x%x]", ret);
        WaitTaskEnd();
    }
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "AudLayerTaskQuit Not OK.");
    }
}

// Saves the request in history and, when connected, posts it to the layer thread. A result of 0
// means saved or queued, not that the master has taken it. An unsubscribe may pass a null
// callback.
u32 NuviAudioSubscribeEvent(NuviAudEventId eventId, u8 isSubscribe, AudEventCallback callback, u64 privateData)
{
    if (eventId >= NUVI_AUD_EVENT_NUM) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Invalid Event ID[0x%x], Subscribe Failed.", eventId);
        return 1;
    }
    if (isSubscribe != 0 && callback == nullptr) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Invalid Event Callback, Subscribe Event[0x%x] Failed.", eventId);
        return 1;
    }
    AudLayerInfo &info = g_audLayerInfo;
    AudLayerEventNode node;
    {
        std::lock_guard<std::mutex> lock(g_historyLock);
        AudLayerEventNode &entry = info.history[eventId];
        entry.eventId = eventId;
        entry.isSubscribe = isSubscribe;
        entry.privateData = privateData;
        entry.callback = callback;
        entry.saved = 1;
        // The copy is taken under the same lock as the update, because
        // AudLayerHandleSubscribeEvent compares the message field by field with the history entry.
        node = entry;
    }
    if (info.isInitOk == 0 || info.isConnectOk == 0) {
        AUD_API_LOG(AUD_API_WARN, kFile, "save Subscribe Event[%u] to history list, wait audio start.", eventId);
        return 0;
    }
    AudioMsg msg = {kAudTaskLayer, kLayerMsgSubscribe, 0, reinterpret_cast<uintptr_t>(&node), sizeof(node)};
    u32 ret = AudLayerTransferDataMsg2Layer(&msg);
    // The history entry stays as written when posting fails.
    if (ret != 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Send Msg Failed[0x%x], subscribe Event[0x%x] Failed!", ret, eventId);
        return 1;
    }
    AUD_API_LOG(AUD_API_INFO, kFile, "Event ID[0x%x], Subscribe success.", eventId);
    return 0;
}

// Reports the last request sent to the master. Right after NuviAudioSubscribeEvent returns it may
// still show the previous state, because the layer thread updates active later.
u32 NuviAudioQueryEvent(u32 eventId, u8 *isSubscribe, u64 *privateData)
{
    if (isSubscribe == nullptr || privateData == nullptr) {
        PrintNullPointer(isSubscribe == nullptr ? "isSubscribe" : "privateData", __LINE__);
        return 1;
    }
    if (eventId >= NUVI_AUD_EVENT_NUM) {
        AUD_API_LOG(AUD_API_ERR, kFile, "Invalid Event ID[0x%x], Subscribe Failed.", eventId);
        return 1;
    }
    AudLayerInfo &info = g_audLayerInfo;
    if (info.isInitOk == 0 || info.isConnectOk == 0) {
        AUD_API_LOG(AUD_API_ERR, kFile, "audio layer not init, Subscribe Event[0x%x] Failed.", eventId);
        return 1;
    }
    // Flag and context are read under one lock, so they belong to the same request.
    std::lock_guard<std::mutex> lock(g_historyLock);
    *isSubscribe = static_cast<u8>(info.active[eventId].isSubscribe);
    *privateData = info.active[eventId].privateData;
    return 0;
}

// Returns 1 for ready and 0 for not ready, the reverse of the functions here that return 0 for
// success.
u32 NuviAudioCheckReady(void)
{
    return (g_audLayerInfo.isInitOk != 0 && g_audLayerInfo.isConnectOk != 0) ? 1 : 0;
}

// Blocks the calling thread until the client is connected and then returns 0, or 1 on timeout. An
// event callback must not wait here for a new connection, since the acknowledgement is handled on
// the same layer thread.
u32 NuviAudioWaitForClientReady(void)
{
    for (u32 i = 0; i < kReadyPolls; ++i) {
        if (NuviAudioCheckReady() != 0) {
            return 0;
        }
        (void)OsSleepMs(10);
    }
    AUD_API_LOG(AUD_API_ERR, kFile, "[%s] client check ready timeout!!, isInitOk[%u], isConnectOk[%u]",
                g_audLayerInfo.procName, g_audLayerInfo.isInitOk.load(), g_audLayerInfo.isConnectOk.load());
    return 1;
}

// The buffer must come from the malloc family; null is allowed.
void AudLayerFreeEventMem(void *buffer) { free(buffer); }

}  // extern "C"

// Points into the static record, so the address stays valid and must not be freed. ClearLayerInfo
// resets the contents at each start and end of the layer task, and no lock is taken here.
AudLayerCaches *AudLayerGetCaches() { return &g_audLayerInfo.caches; }
