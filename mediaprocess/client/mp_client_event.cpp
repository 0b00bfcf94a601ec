/*
 * Events and initialisation of the media-process client: the event task
 * "MediaProCliTsk" on a detached thread, subscribed to the server's event
 * broadcast, hands each event to the callback of the last
 * NuvzOrizaProcessInitialize; Initialize then names the shared-memory queue
 * server to the server.
 */
#include <atomic>

#include "mp_client_internal.h"
#include "os_thread.h"
#include "secbnd.h"

namespace {

/* Replaced by every Initialize with a callback, read by the event thread. */
std::atomic<NuvzOrizaProcessCallback> g_callback{ nullptr };

OsMsgSubscribeEntry Subscription(const char *publisherTask)
{
    // Clearing the whole entry first leaves the unset fields zero and pads the names with zeros.
    OsMsgSubscribeEntry entry;
    memset(&entry, 0, sizeof(entry));
    entry.eventId = MP_EVENT_ID;
    (void)strcpy_s(entry.procName, sizeof(entry.procName), MP_PROCESS_NAME);
    (void)strcpy_s(entry.taskName, sizeof(entry.taskName), publisherTask);
    (void)strcpy_s(entry.recvTaskName, sizeof(entry.recvTaskName), MP_CLIENT_TASK_NAME);
    return entry;
}

void *EventThread(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    const OsMsgSubscribeEntry entries[] = { Subscription(MP_SERVER_TASK_NAME), Subscription(MP_STREAM_TASK_NAME) };
    // A failed subscription is only logged: the thread still enters the task routine below, and
    // Initialize, which does not wait for this thread, cannot report it.
    if (OsMsgSubscribeEvent(entries, sizeof(entries) / sizeof(entries[0])) != OS_MSG_OK) {
        MP_CLI_ERR("call subs api failed!");
    } else {
        MP_CLI_LOG(MP_CLI_LOG_INFO, "subs event succeed!");
    }
    (void)OsMsgTaskRoutineByName(MP_CLIENT_TASK_NAME);
    return nullptr;
}

// Prepares the receiving side in a fixed order: old registration dropped, callback stored, task
// registered, thread started. The result of the unregistration is logged but never stops the
// start.
u32 StartEventTask(NuvzOrizaProcessCallback callback)
{
    u32 ret = OsMsgUnregTask(nullptr, 0, MP_CLIENT_TASK_NAME);
    MP_CLI_LOG(MP_CLI_LOG_INFO, "OsMsgUnregTask task %s ret:%d!", MP_CLIENT_TASK_NAME, (int)ret);
    // Stored before the task is registered and its thread runs, so that the first event already
    // finds a callback; the handler refuses events while it is null.
    g_callback.store(callback);
    ret = OsMsgRegTask(MP_CLIENT_TASK_NAME, OS_MSG_DEFAULT_DEPTH, MediaProcessCliMsgHandler);
    // A task name that already exists counts as registered, so a repeated Initialize can go on to
    // start the thread.
    if (ret != OS_MSG_OK && ret != OS_MSG_ERR_EXIST && ret != OS_MSG_ERR_REG_EXIST) {
        MP_CLI_ERR("reg failed:%#x!", ret);
        return MP_RESULT_FAIL;
    }
    pthread_t thread;
    int err = OsPthreadCreate(&thread, nullptr, EventThread, nullptr);
    if (err != 0) {
        MP_CLI_ERR("thread create failed:%#x!", (u32)err);
        return MP_RESULT_FAIL;
    }
    return MP_RESULT_OK;
}

}  // namespace

bool MpCliSenderTrusted(u32 senderUid, u32 ownUid)
{
    // With ownUid 1000, senders 0 and 1000 pass and 1001 is refused.
    return senderUid == 0 || senderUid == ownUid;
}

u32 MediaProcessCliMsgHandler(TagMsgBlock *block)
{
    // Loaded once, so the null check and the call below use the same pointer even if another
    // Initialize replaces it in between.
    NuvzOrizaProcessCallback callback = g_callback.load();
    if (block == nullptr || callback == nullptr) {
        MP_CLI_ERR("notify msg is null!");
        return MP_RESULT_FAIL;
    }
    if (block->data == nullptr) {
        MP_CLI_ERR("notify msg data is null!");
        return MP_RESULT_FAIL;
    }
    // The exact length keeps the reads of the id, the stream number and the data inside the body.
    if (block->msgId != MP_EVENT_ID || block->dataLen != sizeof(MediaProcessEventBody)) {
        MP_CLI_ERR("notify msg %#x len %u is error!", block->msgId, block->dataLen);
        return MP_RESULT_FAIL;
    }
    if (!MpCliSenderTrusted(block->uid, (u32)OsGetUId())) {
        MP_CLI_ERR("uid %u is error!", block->uid);
        return MP_RESULT_FAIL;
    }
    u8 *body = static_cast<u8 *>(block->data);
    u32 eventId = 0;
    u32 strmNo = 0;
    // Copied out byte by byte, so the body needs no particular alignment.
    memcpy(&eventId, body + offsetof(MediaProcessEventBody, eventId), sizeof(eventId));
    memcpy(&strmNo, body + offsetof(MediaProcessEventBody, strmNo), sizeof(strmNo));
    // Must come before the cast to StreamNotifyType: the callback only gets ids below
    // STREAM_NOTIFY_BUTT.
    if (eventId >= STREAM_NOTIFY_BUTT) {
        MP_CLI_ERR("notify type %u is error!", eventId);
        return MP_RESULT_FAIL;
    }
    if (eventId == STREAM_NOTIFY_PAYLOAD_CHANGED) {
        MP_CLI_LOG(MP_CLI_LOG_INFO, "MediaProcessCliMsgHandler ntyType[%d] strmNo[%u]", (int)eventId, strmNo);
    }
    // The callback gets a pointer into the message body, not a copy, and has to keep what it needs
    // before it returns.
    callback(static_cast<StreamNotifyType>(eventId), strmNo, body + offsetof(MediaProcessEventBody, data));
    return MP_RESULT_OK;
}

u32 NuvzOrizaProcessInitialize(int, const char *queueServer, NuvzOrizaProcessCallback callback)
{
    if (queueServer == nullptr) {
        MP_CLI_ERR("queueServer is NULL");
        return MP_RESULT_FAIL;
    }
    // A null callback is logged but does not end the call: no event task is started, g_callback
    // keeps its earlier value, and the queue server is still named to the server.
    if (callback == nullptr) {
        MP_CLI_ERR("call back is null!");
    } else {
        u32 ret = StartEventTask(callback);
        if (ret != MP_RESULT_OK) {
            MP_CLI_ERR("reg failed:%#x!", ret);
            return MP_RESULT_FAIL;
        }
    }
    // The full fixed length is sent whatever the name's length, so the buffer is zeroed to keep
    // stray stack bytes out of the message. A name that does not fit with its NUL is refused.
    char name[MP_BODY_LEN_INITIALIZE];
    memset(name, 0, sizeof(name));
    if (strcpy_s(name, sizeof(name), queueServer) != 0) {
        MP_CLI_ERR("strcpy failed!");
        return MP_RESULT_FAIL;
    }
    MpCliRequest request(MP_MSG_INITIALIZE, OS_MSG_KIND_SYN_REQ);
    if (!request.HasBlock()) {
        MP_CLI_ERR("new msg block failed:%#x!", MP_MSG_INITIALIZE);
        return MP_RESULT_FAIL;
    }
    u32 ret = request.SendSync(name, sizeof(name));
    if (ret != OS_MSG_OK) {
        MP_CLI_ERR("send failed:%#x!", ret);
        MP_CLI_ERR("send msg failed:%#x!", ret);
        return MP_RESULT_FAIL;
    }
    MP_CLI_LOG(MP_CLI_LOG_INFO, "client initialize succeed!");
    u32 result = MP_RESULT_FAIL;
    // AnswerLen is 0 without data, so this test also covers a missing answer; result then stays at
    // failure. A longer answer is accepted and only its first word read.
    if (request.AnswerLen() >= sizeof(result)) {
        memcpy(&result, request.AnswerData(), sizeof(result));
    }
    // Other server results are folded into 1, unlike MpCliCallResult, which passes them through.
    return result == MP_RESULT_OK ? MP_RESULT_OK : MP_RESULT_FAIL;
}
