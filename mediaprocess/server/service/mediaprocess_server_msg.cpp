// Message task "MediaProcTask": the message table, the request check, the
// request handlers and the event broadcast.
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "media_process_log.h"
#include "mediaprocess_server.h"
#include "mp_stream_layer.h"
#include "os_log.h"
#include "os_msg.h"
#include "vid_layer.h"

#define MP_LOG_SOURCE "mediaprocess_server_msg"

namespace {

char g_queueServerName[MP_QUEUE_SERVER_NAME_LEN];
// Stream events that could not be posted to the message task.
std::atomic<u32> g_lostEvents{0};

// Key material must not survive the request; the compiler may not drop this.
void Wipe(void *data, size_t len)
{
    if (data != nullptr && len != 0) {
        explicit_bzero(data, len);
    }
}

u32 Answer(TagMsgBlock *msg, const void *body, u32 len)
{
    return OsMsgSynSendResp(msg, body, len);
}

u32 AnswerResult(TagMsgBlock *msg, u32 result)
{
    return Answer(msg, &result, sizeof(result));
}

u32 ReadU32(const TagMsgBlock *msg, u32 offset)
{
    u32 value = 0;
    memcpy(&value, static_cast<const u8 *>(msg->data) + offset, sizeof(value));
    return value;
}

// The request check and a body of at least minLen bytes; a shorter body is
// refused like a missing one.
bool CheckRequest(const TagMsgBlock *msg, u32 minLen, const char *failText = "msg check failed!")
{
    if (!MediaProcSrvCheckMsgData(msg, msg != nullptr ? msg->msgId : 0)) {
        MP_LOG(MP_LOG_ERROR, "%s", failText);
        return false;
    }
    if (msg->dataLen < minLen) {
        MP_LOG(MP_LOG_ERROR, "%s", failText);
        MP_LOG(MP_LOG_ERROR, "msg %#x body %u short of %u", msg->msgId, msg->dataLen, minLen);
        return false;
    }
    return true;
}

// Messages the server posts to itself must come from this process.
bool FromThisProcess(const TagMsgBlock *msg)
{
    char own[OS_MSG_NAME_LEN + 1] = {0};
    char sender[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(sender, msg->sendProcName, OS_MSG_NAME_LEN);
    // The server's process is "MediaProcess", or the process that hosts it.
    if (strcmp(sender, MP_PROCESS_NAME) == 0 ||
        (OsMsgGetProcName(own, OS_MSG_NAME_LEN) == OS_MSG_OK && strcmp(own, sender) == 0)) {
        return true;
    }
    MP_LOG(MP_LOG_ERROR, "msg %#x from %s refused: not from this process", msg->msgId, sender);
    return false;
}

u32 HandleInitUser(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_U32, "check failed!")) {
        return 1;
    }
    u32 userType = ReadU32(msg, 0);
    u32 reply[2] = {0, 0};
    reply[0] = MediaProcessInitUser(userType, &reply[1]);
    if (reply[0] != 0) {
        MP_LOG(MP_LOG_ERROR, "func call failed:%#x!", reply[0]);
        reply[1] = 0;
    }
    u32 ret = Answer(msg, reply, sizeof(reply));
    MP_LOG(MP_LOG_INFO, "Handle init user:%#x msg ret %#x!", userType, reply[0]);
    return ret;
}

u32 HandleDeInitStrmUser(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_U32)) {
        return 1;
    }
    return AnswerResult(msg, MediaProcessDeInitStrmUser(ReadU32(msg, 0)));
}

u32 HandleAddStrmToUser(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_TWO_U32)) {
        return 1;
    }
    return AnswerResult(msg, MediaProcessAddStrmToUser(ReadU32(msg, 0), ReadU32(msg, 4)));
}

u32 HandleBindStrmToQueue(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_BIND_STRM_TO_QUEUE)) {
        return 1;
    }
    u8 flag = static_cast<u8>(ReadU32(msg, 8) & 0xFFu);
    return AnswerResult(msg, MediaProcessBindStrmToQueue(ReadU32(msg, 0), ReadU32(msg, 4), flag));
}

u32 HandleDelStrm(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_U32)) {
        return 1;
    }
    u32 strmNo = ReadU32(msg, 0);
    if (StreamIsTaskRun() != 0) {
        (void)VidDeInitProcChannel(strmNo);
    }
    return AnswerResult(msg, MediaProcessDelStrm(strmNo));
}

u32 HandleEnableStrm(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_U32)) {
        return 1;
    }
    return MediaProcessEnableStrm(ReadU32(msg, 0));
}

u32 HandleDisableStrm(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_U32)) {
        return 1;
    }
    return MediaProcessDisableStrm(ReadU32(msg, 0));
}

u32 HandleEnableSocketBypass(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_ENABLE_SOCKET_BYPASS)) {
        return 1;
    }
    MediaProcessSocketBypass body;
    memcpy(&body, msg->data, sizeof(body));
    return AnswerResult(msg, MediaProcessEnableSocketBypass(body.strmNo, body.enable, body.first, body.second));
}

u32 HandleConfigParameter(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_CONFIG_PARAMETER)) {
        return 1;
    }
    struct {
        u32 result;
        u32 zero;
        StreamParam param;
    } reply;
    memset(&reply, 0, sizeof(reply));
    static_assert(sizeof(reply) == MP_REPLY_LEN_CONFIG_PARAMETER, "ConfigParameter reply is 6944 bytes");
    memcpy(&reply.param, static_cast<const u8 *>(msg->data) + MP_BODY_HEAD_LEN, sizeof(reply.param));
    reply.result = MediaProcessConfigParameter(ReadU32(msg, 0), &reply.param);
    if (reply.result != 0) {
        MP_LOG(MP_LOG_ERROR, "func call failed:%#x!", reply.result);
    }
    return Answer(msg, &reply, sizeof(reply));
}

u32 HandleConfigEncrypt(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_CONFIG_ENCRYPT)) {
        if (msg != nullptr) {
            Wipe(msg->data, msg->dataLen);
        }
        return 1;
    }
    /* The stream number is read before the body (with the keys) is wiped. */
    const u32 strmNo = ReadU32(msg, 0);
    StreamEncryptParam param;
    memcpy(&param, static_cast<const u8 *>(msg->data) + MP_BODY_HEAD_LEN, sizeof(param));
    Wipe(msg->data, msg->dataLen);
    u32 ret = MediaProcessConfigEncrypt(strmNo, &param);
    Wipe(&param, sizeof(param));
    return ret;
}

u32 HandleGetStatistics(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_U32)) {
        return 1;
    }
    u8 *reply = static_cast<u8 *>(calloc(1, MP_REPLY_LEN_GET_STATISTICS));
    if (reply == nullptr) {
        MP_LOG(MP_LOG_ERROR, "malloc failed!");
        return 1;
    }
    StreamStatistics stats;
    memset(&stats, 0, sizeof(stats));
    u32 result = MediaProcessGetStatistics(ReadU32(msg, 0), &stats);
    memcpy(reply, &result, sizeof(result));
    memcpy(reply + MP_REPLY_LEN_RESULT, &stats, sizeof(stats));
    u32 ret = Answer(msg, reply, MP_REPLY_LEN_GET_STATISTICS);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "resp failed:%#x!", ret);
    }
    free(reply);
    return ret;
}

u32 HandleGetStatisticInfos(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_U32)) {
        return 1;
    }
    u32 count = ReadU32(msg, 0);
    if (count > MP_STAT_INFO_MAX) {
        MP_LOG(MP_LOG_ERROR, "count %u is over max num", count);
        return 1;
    }
    if (msg->dataLen < MP_BODY_LEN_GET_STATISTIC_INFOS(count)) {
        MP_LOG(MP_LOG_ERROR, "msg check failed!");
        return 1;
    }
    u32 len = MP_REPLY_LEN_GET_STATISTIC_INFOS(count);
    u8 *reply = static_cast<u8 *>(calloc(1, len));
    if (reply == nullptr) {
        MP_LOG(MP_LOG_ERROR, "malloc failed!");
        return 1;
    }
    u32 result = 0;
    for (u32 i = 0; i < count; i++) {
        u32 strmNo = ReadU32(msg, MP_BODY_HEAD_LEN + 4u * i);
        StreamStatisticInfo info;
        memset(&info, 0, sizeof(info));
        if (MediaProcessGetStatistics(strmNo, &info.stats) == 0) {
            info.strmNo = strmNo;
        } else {
            memset(&info.stats, 0, sizeof(info.stats));
            result = 1;
        }
        memcpy(reply + MP_REPLY_INFOS_OFFSET + i * sizeof(info), &info, sizeof(info));
    }
    memcpy(reply, &result, sizeof(result));
    memcpy(reply + 4, &count, sizeof(count));
    u32 ret = Answer(msg, reply, len);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "resp send failed:%#x!", ret);
    }
    free(reply);
    return ret;
}

u32 HandleSendFlowIndication(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_TWO_U32)) {
        return 1;
    }
    return AnswerResult(msg, MediaProcessSendFlowIndication(ReadU32(msg, 0), ReadU32(msg, 4)));
}

u32 HandleSendFlowRequest(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_TWO_U32)) {
        return 1;
    }
    return AnswerResult(msg, MediaProcessSendFlowRequest(ReadU32(msg, 0), ReadU32(msg, 4)));
}

u32 HandleFirRequest(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_U32)) {
        return 1;
    }
    u32 strmNo = ReadU32(msg, 0);
    u32 result = 1;
    if (StreamIsTaskRun() != 0) {
        result = VidShouldReqIFrame(strmNo) ? MediaProcessFirRequest(strmNo) : 0;
    }
    return AnswerResult(msg, result);
}

u32 HandlePliFeedBack(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_U32)) {
        return 1;
    }
    return AnswerResult(msg, MediaProcessPliFeedBack(ReadU32(msg, 0)));
}

u32 HandleSendMultiFlowRequest(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_SEND_MULTI_FLOW)) {
        return 1;
    }
    StreamMultiFlow flow;
    memcpy(&flow, static_cast<const u8 *>(msg->data) + MP_BODY_HEAD_LEN, sizeof(flow));
    return AnswerResult(msg, MediaProcessSendMultiFlowRequest(ReadU32(msg, 0), &flow));
}

u32 HandleAttachAppCtrlQueue(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_TWO_U32)) {
        return 1;
    }
    return AnswerResult(msg, MediaProcessSendAppCtrlData(ReadU32(msg, 0), ReadU32(msg, 4)));
}

u32 HandleInitialize(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_INITIALIZE)) {
        return msg != nullptr ? AnswerResult(msg, 1) : 1;
    }
    size_t senderLen = strnlen(msg->sendProcName, sizeof(msg->sendProcName));
    if (senderLen >= sizeof(g_queueServerName)) {
        MP_LOG(MP_LOG_ERROR, "msg strcpy failed!");
        return AnswerResult(msg, 1);
    }
    const char *queueServer = static_cast<const char *>(msg->data);
    if (strnlen(queueServer, MP_BODY_LEN_INITIALIZE) >= MP_BODY_LEN_INITIALIZE) {
        MP_LOG(MP_LOG_ERROR, "msg strcpy failed!");
        return AnswerResult(msg, 1);
    }
    memset(g_queueServerName, 0, sizeof(g_queueServerName));
    memcpy(g_queueServerName, msg->sendProcName, senderLen);
    u32 ret = RtpApiInitBufferQueue(queueServer);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "init buf queue failed:%#x!", ret);
        return AnswerResult(msg, 1);
    }
    ret = MediaProcessInitialize(MediaProcessServerCallback, MediaProcessHidStatusCallback);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "process initialize failed! ret %d", static_cast<int>(ret));
        ret = 1;
    }
    return AnswerResult(msg, ret);
}

u32 HandleConfigKeepAlive(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_CONFIG_KEEP_ALIVE)) {
        return msg != nullptr ? AnswerResult(msg, 1) : 1;
    }
    MediaProcessKeepAlive keepAlive;
    memcpy(&keepAlive, static_cast<const u8 *>(msg->data) + MP_BODY_HEAD_LEN, sizeof(keepAlive));
    keepAlive.addr[sizeof(keepAlive.addr) - 1] = '\0';
    u32 result = MediaProcessConfigKeepAlive(ReadU32(msg, 0), &keepAlive);
    if (result != 0) {
        MP_LOG(MP_LOG_ERROR, "func call failed:%#x!", result);
    }
    char sender[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(sender, msg->sendProcName, OS_MSG_NAME_LEN);
    MP_LOG(MP_LOG_INFO, "Mediaprcess recv keep alive, from:%s.", sender);
    // A failed set-up is the caller's to know: its result goes back.
    return AnswerResult(msg, result);
}

u32 HandleBuffFreeQueue(TagMsgBlock *msg)
{
    if (!MediaProcSrvCheckMsgData(msg, MP_MSG_BUFF_FREE_QUEUE) || msg->dataLen != MP_BODY_LEN_U32) {
        MP_LOG(MP_LOG_ERROR, "msg check failed!");
        return msg != nullptr ? AnswerResult(msg, 1) : 1;
    }
    (void)StrmFreeQueue(ReadU32(msg, 0));
    return AnswerResult(msg, 0);
}

u32 HandleBuffCreateQueue(TagMsgBlock *msg)
{
    if (!MediaProcSrvCheckMsgData(msg, MP_MSG_BUFF_CREATE_QUEUE) || msg->dataLen != MP_BODY_LEN_U32) {
        MP_LOG(MP_LOG_ERROR, "msg check failed! size %u", msg != nullptr ? msg->dataLen : 0u);
        return msg != nullptr ? AnswerResult(msg, 0) : 1;
    }
    u32 count = ReadU32(msg, 0);
    // Every create takes a reference (the first makes the pool), and every
    // BuffFreeQueue of the pool drops one, so one user's free leaves the pool
    // to the others.
    (void)RtpApiAddBufferPool(count);
    u32 queueId = RtpApiGetBufferPool();
    MP_LOG(MP_LOG_INFO, "Mediaprcess init buff %#x size %u", queueId, count);
    return AnswerResult(msg, queueId);
}

u32 HandleSetUserParam(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_SET_USER_PARAM)) {
        return msg != nullptr ? AnswerResult(msg, 1) : 1;
    }
    MediaProcessUserParam param;
    memcpy(&param, static_cast<const u8 *>(msg->data) + MP_BODY_HEAD_LEN, sizeof(param));
    return AnswerResult(msg, MediaProcessConfigUserParam(ReadU32(msg, 0), &param));
}

u32 HandleExternalJitter(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_EXTERNAL_JITTER)) {
        return 1;
    }
    MediaProcessExternalJitter jitter;
    memcpy(&jitter, static_cast<const u8 *>(msg->data) + MP_BODY_HEAD_LEN, sizeof(jitter));
    (void)MediaProcessConfigExternalJitter(ReadU32(msg, 0), &jitter);
    return 0;
}

u32 HandleSetLogPrintThreshold(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_LEN_SET_LOG_THRESHOLD)) {
        return 1;
    }
    MediaProcessLogThreshold threshold;
    memcpy(&threshold, static_cast<const u8 *>(msg->data) + MP_BODY_HEAD_LEN, sizeof(threshold));
    (void)MediaProcessSetLogPrintThreshold(ReadU32(msg, 0), &threshold);
    return 0;
}

u32 HandleDispatchMsg(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, MP_BODY_HEAD_LEN)) {
        return 1;
    }
    u32 n = ReadU32(msg, 0);
    if (n > msg->dataLen - MP_BODY_HEAD_LEN) {
        MP_LOG(MP_LOG_ERROR, "msg check failed!");
        MP_LOG(MP_LOG_ERROR, "dispatch length %u over body %u", n, msg->dataLen);
        return 1;
    }
    return MediaProcessDispatchMsg(static_cast<const u8 *>(msg->data) + MP_BODY_HEAD_LEN, n);
}

u32 HandleAsyncFunction(TagMsgBlock *msg)
{
    // Stream events come at a steady rate while a stream runs.
    OS_LOG_EVERY(MP_CALLBACK_LOG, OS_LOG_STEADY_PERIOD_MS, MP_LOG_INFO, "MediaProcMsgBroadcastHandler start");
    if (msg == nullptr) {
        MP_LOG(MP_LOG_ERROR, "msg is null!");
        return 0;
    }
    if (!MediaProcSrvCheckMsgData(msg, msg->msgId)) {
        MP_LOG(MP_LOG_ERROR, "msg check failed!");
        return 0;
    }
    if (msg->data == nullptr || msg->dataLen < MP_BODY_LEN_U32) {
        MP_LOG(MP_LOG_ERROR, "msg->data is NULL!");
        return 0;
    }
    if (!FromThisProcess(msg)) {
        return 1;
    }
    (void)StrmAsyncFuncProc(ReadU32(msg, 0));
    return 0;
}

u32 HandleHidSwitchStatus(TagMsgBlock *msg)
{
    if (!CheckRequest(msg, 1) || !FromThisProcess(msg)) {
        return 1;
    }
    return StreamHidSwitchStatusMsg(static_cast<const u8 *>(msg->data)[0]);
}

// ---- service events ----

const MediaProcServiceEntry kServiceStart[MP_SERVICE_TABLE_SIZE] = {
    {"omssh", MediaProcessOmSshInit},
    {"omlog", MediaProcessOmLogInit},
    {"keym", MediaProcessOmKeymInit},
    {"MediaCtlSrvPro", MediaProcessMcInit},
};
const MediaProcServiceEntry kServiceExit[MP_SERVICE_TABLE_SIZE] = {
    {"omssh", MediaProcessOmSshExit},
    {"omlog", MediaProcessOmLogExit},
    {"keym", MediaProcessOmKeymExit},
    {"MediaCtlSrvPro", MediaProcessMcExit},
};

u32 HandleServiceEvent(TagMsgBlock *msg, const MediaProcServiceEntry *table)
{
    if (msg == nullptr) {
        return 1;
    }
    char name[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(name, msg->sendProcName, OS_MSG_NAME_LEN);
    u32 result = 0;
    for (u32 i = 0; i < MP_SERVICE_TABLE_SIZE; i++) {
        if (strcmp(table[i].name, name) == 0) {
            result = table[i].fn(MP_PROCESS_NAME);
            break;
        }
    }
    (void)AnswerResult(msg, result);
    return 0;
}

u32 HandleServiceStart(TagMsgBlock *msg)
{
    return HandleServiceEvent(msg, kServiceStart);
}

u32 HandleServiceExit(TagMsgBlock *msg)
{
    return HandleServiceEvent(msg, kServiceExit);
}

const MediaProcMsgEntry kMsgTable[MP_SERVER_MSG_TABLE_SIZE] = {
    {MP_MSG_SERVICE_EXIT, HandleServiceExit},
    {MP_MSG_SERVICE_START, HandleServiceStart},
    {MP_MSG_INIT_USER, HandleInitUser},
    {MP_MSG_DEINIT_STRM_USER, HandleDeInitStrmUser},
    {MP_MSG_ADD_STRM_TO_USER, HandleAddStrmToUser},
    {MP_MSG_BIND_STRM_TO_QUEUE, HandleBindStrmToQueue},
    {MP_MSG_DEL_STRM, HandleDelStrm},
    {MP_MSG_ENABLE_STRM, HandleEnableStrm},
    {MP_MSG_DISABLE_STRM, HandleDisableStrm},
    {MP_MSG_ENABLE_SOCKET_BYPASS, HandleEnableSocketBypass},
    {MP_MSG_CONFIG_PARAMETER, HandleConfigParameter},
    {MP_MSG_CONFIG_ENCRYPT, HandleConfigEncrypt},
    {MP_MSG_GET_STATISTICS, HandleGetStatistics},
    {MP_MSG_GET_STATISTIC_INFOS, HandleGetStatisticInfos},
    {MP_MSG_SEND_FLOW_INDICATION, HandleSendFlowIndication},
    {MP_MSG_SEND_FLOW_REQUEST, HandleSendFlowRequest},
    {MP_MSG_FIR_REQUEST, HandleFirRequest},
    {MP_MSG_PLI_FEEDBACK, HandlePliFeedBack},
    {MP_MSG_SEND_MULTI_FLOW_REQUEST, HandleSendMultiFlowRequest},
    {MP_MSG_ATTACH_APP_CTRL_QUEUE, HandleAttachAppCtrlQueue},
    {MP_MSG_INITIALIZE, HandleInitialize},
    {MP_MSG_CONFIG_KEEP_ALIVE, HandleConfigKeepAlive},
    {MP_MSG_BUFF_FREE_QUEUE, HandleBuffFreeQueue},
    {MP_MSG_BUFF_CREATE_QUEUE, HandleBuffCreateQueue},
    {MP_MSG_SET_USER_PARAM, HandleSetUserParam},
    {MP_MSG_EXTERNAL_JITTER, HandleExternalJitter},
    {MP_MSG_SET_LOG_PRINT_THRESHOLD, HandleSetLogPrintThreshold},
    {MP_MSG_DISPATCH_MSG, HandleDispatchMsg},
    {MP_MSG_ASYNC_FUNCTION, HandleAsyncFunction},
    {MP_MSG_HID_SWITCH_STATUS, HandleHidSwitchStatus},
};

}  // namespace

const char *MediaProcSrvGetLocalProcName(void)
{
    return MP_PROCESS_NAME;
}

const char *MediaProcSrvGetLocalTaskName(void)
{
    return MP_SERVER_TASK_NAME;
}

const char *MediaProcSrvGetLocalRtpTaskName(void)
{
    return MP_STREAM_TASK_NAME;
}

const MediaProcMsgEntry *MediaProcSrvGetMsgTable(void)
{
    return kMsgTable;
}

const char *MediaProcSrvGetQueueServerName(void)
{
    return g_queueServerName;
}

bool MediaProcSrvCheckMsgData(const TagMsgBlock *msg, u32 msgId)
{
    u32 inner = MP_CHECK_OK;
    char name[OS_MSG_NAME_LEN + 1] = {0};
    if (msg == nullptr) {
        inner = MP_CHECK_NULL_MSG;
    } else {
        memcpy(name, msg->recvProcName, OS_MSG_NAME_LEN);
        if (!CheckProcName(name, MP_PROCESS_NAME)) {
            MP_LOG(MP_LOG_ERROR, "procName:%s, need:%s!", name, MP_PROCESS_NAME);
            inner = MP_CHECK_PROC_NAME;
        } else if (msg->data == nullptr) {
            inner = MP_CHECK_NULL_BODY;
        }
    }
    if (inner != MP_CHECK_OK) {
        MP_LOG(MP_LOG_ERROR, "check binder failed:%d, func:%u!", static_cast<int>(inner), msgId);
        return false;
    }
    memcpy(name, msg->recvTaskName, OS_MSG_NAME_LEN);
    if (strcmp(name, MP_SERVER_TASK_NAME) != 0) {
        MP_LOG(MP_LOG_ERROR, "check task:%s failed, recv:%s!", MP_SERVER_TASK_NAME, name);
        return false;
    }
    return true;
}

u32 MediaProcSrvMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        MP_LOG(MP_LOG_ERROR, "msg is null!");
        return 1;
    }
    for (const MediaProcMsgEntry &entry : kMsgTable) {
        if (entry.msgId == msg->msgId && entry.handler(msg) != 0) {
            MP_LOG(MP_LOG_ERROR, "server handler:%#x failed!", msg->msgId);
            return 1;
        }
    }
    return 0;
}

// ---- events ----

bool MediaProcessBuildEventBody(u32 eventId, u32 strmNo, u64 data, MediaProcessEventBody *body)
{
    if (body == nullptr) {
        return false;
    }
    memset(body, 0, sizeof(*body));
    body->eventId = eventId;
    body->strmNo = strmNo;
    const void *from = reinterpret_cast<const void *>(static_cast<uintptr_t>(data));
    size_t len = 0;
    switch (eventId) {
        case STREAM_NOTIFY_FLOW_REQUEST:
        case STREAM_NOTIFY_FLOW_INDICATION:
            len = sizeof(StreamMultiFlow);
            break;
        case STREAM_NOTIFY_BITRATE_REQUEST: {
            u32 rate = static_cast<u32>(data);
            memcpy(body->data, &rate, sizeof(rate));
            return true;
        }
        case STREAM_NOTIFY_PAYLOAD_CHANGED:
            body->data[0] = static_cast<u8>(data);
            return true;
        case STREAM_NOTIFY_REDUCE_BITRATE:
            len = sizeof(u32);
            break;
        case STREAM_NOTIFY_FEC_REQUEST:
            len = sizeof(StreamFecAdjust);
            break;
        case STREAM_NOTIFY_HID:
            len = MP_HID_NOTIFY_LEN;
            break;
        default:
            return true;
    }
    if (from == nullptr) {
        // The event still goes out, without data.
        return eventId == STREAM_NOTIFY_HID;
    }
    memcpy(body->data, from, len);
    return true;
}

void MediaProcessServerCallback(u32 eventId, u32 strmNo, u64 data)
{
    OS_LOG_EVERY(MP_CALLBACK_LOG, OS_LOG_STEADY_PERIOD_MS, MP_LOG_INFO, "ServerCallback eventId[%d] ulStrmNo[%u]",
                 static_cast<int>(eventId), strmNo);
    MediaProcessEventBody body;
    if (!MediaProcessBuildEventBody(eventId, strmNo, data, &body)) {
        MP_LOG(MP_LOG_ERROR, "event %u of %#x without its data", eventId, strmNo);
    }
    u32 ret = StrmAsyncOsMsgFunction(BoardcastMsgToClient, 0, &body, sizeof(body), MP_MSG_ASYNC_FUNCTION);
    if (ret != 0) {
        u32 lost = g_lostEvents.fetch_add(1) + 1;
        MP_LOG(MP_LOG_ERROR, "StrmAsyncOsMsgFunction failed ret %#x!", ret);
        MP_LOG(MP_LOG_ERROR, "event %u of %#x lost, %u lost in all", eventId, strmNo, lost);
    }
}

u32 MediaProcSrvGetLostEvents(void)
{
    return g_lostEvents.load();
}

void BoardcastMsgToClient(u64 arg, void *data, u32 len)
{
    (void)arg;
    OsMsgEventRecord record;
    memset(&record, 0, sizeof(record));
    static_assert(sizeof(MP_SERVER_TASK_NAME) <= sizeof(record.taskName), "task name fits");
    memcpy(record.taskName, MP_SERVER_TASK_NAME, sizeof(MP_SERVER_TASK_NAME));
    record.eventId = MP_EVENT_ID;
    record.dataLen = static_cast<i32>(len);
    record.data = data;
    u32 ret = OsMsgBroadcastEvent(&record, 1);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "broad cast event failed!ret = %x", ret);
        return;
    }
#define BROADCAST_LOG(level, fmt, ...) \
    MediaProCallBackLog((level), "BoardcastMsgToClient", MP_LOG_SOURCE, __LINE__, fmt, ##__VA_ARGS__)
    OS_LOG_EVERY(BROADCAST_LOG, OS_LOG_STEADY_PERIOD_MS, MP_LOG_INFO, "broad cast event succeed");
#undef BROADCAST_LOG
}

void MediaProcessHidStatusCallback(u8 status)
{
    MP_LOG(MP_LOG_INFO, "status:%d.", status);
    u8 payload = status;
    u32 ret = StrmAsyncMsgToMain(MP_MSG_HID_SWITCH_STATUS, &payload, sizeof(payload));
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "hid status %d not posted:%#x", status, ret);
    }
}
