// The packed client message, its two send paths, and the dispatch of API
// messages on the main task "process" through a table from id to handler.
//
// This process has one message-system instance, so the logical processes
// "process", "notify" and "keyApp" are tasks of the process's own instance:
// a message goes to the named task of this process.
#include "pc_msg.h"

#include <cerrno>
#include <cstring>

#include "os_mem.h"
#include "pc_code.h"
#include "pc_encoder_ctrl.h"
#include "pc_devices.h"
#include "pc_dispatch.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "pc_share.h"
#include "pc_trust.h"
#include "secbnd.h"
#include "pc_mirror.h"

namespace {

constexpr u32 kTagLen = 4;
constexpr u32 kBlockFlag = 2;  // first service word of every client send
constexpr u32 kApiIdCount = 34;  // ids 0 to 33
constexpr u32 kErrorTableLen = 27;

// Answer of the synchronous handlers: a u32 result word.
constexpr u32 kSyncAnswerOk = 0;

struct ApiEntry {
    u32 id;
    ProjectionClientApiHandler handler;
};

const ApiEntry kApiHandlers[] = {
    {PC_API_DISCOVER, ProjectionClientSearchCode},
    {PC_API_CONNECT, ProjectionClientConnectServ},
    {PC_API_DISCONNECT, ProjectionClientDisconnectSrv},
    {PC_API_PLAY, ProjectionClientStartPlay},
    {PC_API_STOP, ProjectionClientStopPlay},
    {PC_API_GET_LATEST_VERSION, ProjectionClientGetSdkLastestVersion},
    {PC_API_REMOTE_MIC_MUTE, ProjectionClientConferenceCtrlSet},
    {PC_API_REMOTE_CAMERA_MUTE, ProjectionClientConferenceCtrlSet},
    {PC_API_REMOTE_SPEAKER_VOLUME, ProjectionClientConferenceCtrlSet},
    {PC_API_LEAVE_CONFERENCE, ProjectionClientConferenceCtrlSet},
    {PC_API_REMOTE_SPEAKER_MUTE, ProjectionClientConferenceCtrlSet},
    {PC_API_END_CONFERENCE, ProjectionClientConferenceCtrlSet},
    {PC_API_GET_REMOTE_SERVICE_STATUS, ProjectionClientConferenceQueryStatus},
    {PC_API_SHARING_PPT, ProjectionClientSharePpt},
    {PC_API_CLOSE_CONNECTION, ProjectionClientCloseConnectChannel},
    {PC_API_SEND_4K_SUPPORT, ProjectionClientSend4KSupport},
    {PC_API_SET_MOUSE_SHAPE, ProjectionClientUpdateMouseShape},
    {PC_API_RECONNECT, ProjectionClientReConnect},
    {PC_API_SET_TOKEN, SetToken},
    {PC_API_START_REVERSE_SHARING, StartMirrorControl},
    {PC_API_STOP_REVERSE_SHARING, StopMirrorControl},
    {PC_API_BIND_RENDER, BindRender},
    {PC_API_UNBIND_RENDER, UnBindRender},
    {PC_API_MIRROR_CONTROL, MirrorControl},
    {PC_API_MIRROR_SWITCH_SCREEN, MirrorSwitchScreen},
    {PC_API_MIRROR_ROLLBACK, MirrorRollback},
    {PC_API_MIRROR_BACK_HOME_PAGE, MirrorBackHomePage},
    {PC_API_SET_REMOTE_BRIGHTNESS, SetRemoteBrightness},
    {PC_API_MIRROR_ANNOTATION, MirrorAnnotation},
    {PC_API_SYNC_DOVI_STATUS, BeginSyncDoviStatus},
    {PC_API_SET_CAST_AUTH, ProjectionClientSetAuth},
    {PC_API_MULTICAST_INSPECT, ProjectionClientMulticastInspect},
};
NUVI_STATIC_ASSERT(sizeof(kApiHandlers) / sizeof(kApiHandlers[0]) == 32, "32 API handlers");

struct SyncEntry {
    u32 id;
    ProjectionClientSyncApiHandler handler;
};

const SyncEntry kSyncHandlers[] = {
    {PC_API_UNINIT, ProjectionClientUninitProc},
};

// Error status reported when the handler of an id from 0 to 26 fails.
const u32 kErrorTable[kErrorTableLen] = {
    0, 1, 2, 3, 4, 12, 6, 9, 7, 10, 8, 11, 5, 440, 440, 440, 29, 440, 413, 414, 415, 416, 417, 400, 402, 403, 401,
};

// Ids whose arrival is not logged.
bool IsQuiet(u32 id)
{
    return id == PC_API_SHARING_PPT || id == PC_API_MIRROR_CONTROL;
}

// Id-indexed copies of the two tables, built once at load.
struct DispatchTables {
    ProjectionClientApiHandler api[kApiIdCount] = {};
    ProjectionClientSyncApiHandler sync[kApiIdCount] = {};
    DispatchTables()
    {
        for (const ApiEntry &e : kApiHandlers) {
            api[e.id] = e.handler;
        }
        for (const SyncEntry &e : kSyncHandlers) {
            sync[e.id] = e.handler;
        }
    }
};
const DispatchTables g_dispatch;

// Fills an OS message block as both send paths do.
u32 FillBlock(TagMsgBlock *block, const void *data, u32 dataLen, const char *sender, u32 senderWord,
              const char *receiver, u32 receiverWord)
{
    (void)memset_s(block, sizeof(*block), 0, sizeof(*block));
    if (sender == nullptr || receiver == nullptr) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", EINVAL);
        return EINVAL;
    }
    int ret = strncpy_s(block->sendProcName, OS_MSG_NAME_LEN, sender, strnlen(sender, OS_MSG_NAME_LEN));
    if (ret == 0) {
        ret = strncpy_s(block->sendTaskName, OS_MSG_NAME_LEN, sender, strnlen(sender, OS_MSG_NAME_LEN));
    }
    // The receiving task lives in this process's own instance.
    if (ret == 0 && OsMsgGetProcName(block->recvProcName, OS_MSG_NAME_LEN) != 0) {
        ret = strncpy_s(block->recvProcName, OS_MSG_NAME_LEN, receiver, strnlen(receiver, OS_MSG_NAME_LEN));
    }
    if (ret == 0) {
        ret = strncpy_s(block->recvTaskName, OS_MSG_NAME_LEN, receiver, strnlen(receiver, OS_MSG_NAME_LEN));
    }
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ret);
        return static_cast<u32>(ret);
    }
    block->flag = kBlockFlag;
    block->option = senderWord;
    std::memcpy(block->reserved, &receiverWord, sizeof(receiverWord));
    block->dataLen = dataLen;
    block->data = const_cast<void *>(data);
    return 0;
}

// The client message inside an OS message, checked against the OS length.
bool ReadClientMsg(const TagMsgBlock *block, ProjectionClientMsg *head, const u8 **body)
{
    if (block == nullptr || block->data == nullptr || block->dataLen < PC_MSG_HEAD_LEN) {
        return false;
    }
    std::memcpy(head, block->data, sizeof(*head));
    if (head->bodyLen > block->dataLen - PC_MSG_HEAD_LEN) {
        return false;
    }
    *body = head->bodyLen != 0 ? static_cast<const u8 *>(block->data) + PC_MSG_HEAD_LEN : nullptr;
    return true;
}

}  // namespace

u32 ProjectionClientMsgSend(u32 msgId, u32 param0, u32 param1, u32 param2, u32 param3, const void *body, u32 bodyLen,
                            const char *sender, u32 senderWord, const char *receiver, u32 receiverWord, u32 reserved,
                            u8 sync, u8 log)
{
    (void)reserved;
    if (body == nullptr) {
        bodyLen = 0;
    }
    if (bodyLen > PC_MSG_BODY_MAX) {
        PC_LOG(PC_LOG_ERR, "msg size err(%u too large)", bodyLen + PC_MSG_HEAD_LEN + PC_MSG_TAIL_LEN);
        return PROJECTION_E_ERROR_MSG_TOO_LARGE;
    }
    u8 *buffer = static_cast<u8 *>(OsMemMalloc(PC_MSG_BUF_LEN));
    if (buffer == nullptr) {
        return 1;
    }
    (void)memset_s(buffer, PC_MSG_BUF_LEN, 0, PC_MSG_BUF_LEN);
    ProjectionClientMsg head{};
    head.msgId = msgId;
    head.param0 = param0;
    head.tag1 = 1;
    head.len1 = kTagLen;
    head.param1 = param1;
    head.tag2 = 2;
    head.len2 = kTagLen;
    head.param2 = param2;
    head.tag3 = 3;
    head.len3 = kTagLen;
    head.param3 = param3;
    head.tag4 = 4;
    head.bodyLen = bodyLen;
    std::memcpy(buffer, &head, sizeof(head));
    if (bodyLen != 0 && memcpy_s(buffer + PC_MSG_HEAD_LEN, PC_MSG_BUF_LEN - PC_MSG_HEAD_LEN, body, bodyLen) != 0) {
        PC_LOG(PC_LOG_ERR, "body cpy fail!");
    }
    u32 total = bodyLen + PC_MSG_HEAD_LEN + PC_MSG_TAIL_LEN;
    if (log != 0) {
        PC_LOG(PC_LOG_INFO, "send interface msg msgid = [%u][%u], dataLen[%u]", msgId, msgId, total);
    }
    u32 ret = sync != 0 ? CastMsgSyncSend(buffer, total, sender, senderWord, receiver, receiverWord, 0)
                        : CastMsgAsynSend(buffer, total, sender, senderWord, receiver, receiverWord, 0);
    if (ret != 0) {
        int err = errno;
        PC_LOG(PC_LOG_ERR, "ulResult: %08x, system errno is %d: %s", ret, err, std::strerror(err));
    }
    // Bodies carry passwords and addresses.
    (void)memset_s(buffer, PC_MSG_BUF_LEN, 0, PC_MSG_BUF_LEN);
    OsMemFree(buffer);
    return ret;
}

u32 CastMsgAsynSend(const void *data, u32 dataLen, const char *sender, u32 senderWord, const char *receiver,
                    u32 receiverWord, u32 spare)
{
    (void)spare;
    TagMsgBlock block;
    u32 ret = FillBlock(&block, data, dataLen, sender, senderWord, receiver, receiverWord);
    if (ret != 0) {
        return ret;
    }
    ret = OsMsgAsynSend(&block);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[MSG_ADAP] OsMsgAsynSend err, ret = %u", ret);
    }
    return ret;
}

u32 CastMsgSyncSend(const void *data, u32 dataLen, const char *sender, u32 senderWord, const char *receiver,
                    u32 receiverWord, u32 spare)
{
    (void)spare;
    PC_LOG(PC_LOG_ERR, "sync msg in");
    TagMsgBlock block;
    u32 ret = FillBlock(&block, data, dataLen, sender, senderWord, receiver, receiverWord);
    if (ret != 0) {
        return ret;
    }
    TagMsgBlock *answer = nullptr;
    ret = OsMsgSynSend(&block, &answer, PC_MSG_SYNC_TIMEOUT_MS);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[MSG_ADAP] OsMsgSynSend err, ret = %u", ret);
        return ret;
    }
    bool hasData = answer != nullptr && answer->data != nullptr && answer->dataLen != 0;
    if (answer != nullptr) {
        (void)OsMsgSynRespFree(answer);
    }
    if (!hasData) {
        PC_LOG(PC_LOG_ERR, "msg data is invalid");
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "sync msg out ret %#x", 0u);
    return 0;
}

u32 ProjectionClientUninitProc(u32 msgId, const void *body, u32 bodyLen, TagMsgBlock *block)
{
    (void)msgId;
    (void)body;
    (void)bodyLen;
    PC_LOG(PC_LOG_INFO, "just uninit");
    // The answer carries its result word, so the waiting sender sees an answer with data.
    u32 result = kSyncAnswerOk;
    u32 ret = OsMsgSynSendResp(block, &result, sizeof(result));
    PC_LOG(PC_LOG_INFO, "OsMsgSynSendResp ret %#x", ret);
    return ret != 0 ? 1 : 0;
}

u32 ProjectionClientNotifyError(u32 msgId)
{
    if (msgId >= kErrorTableLen || kErrorTable[msgId] >= PONTIVAR_ERROR_NONE) {
        return 0;
    }
    return ProjectionClientNotifyErrorStatus(kErrorTable[msgId]);
}

u32 ProjectionClientMainMsgProc(TagMsgBlock *block)
{
    if (block == nullptr) {
        PC_LOG(PC_LOG_ERR, "ZirClientPorcessPLOVMsg input para error!");
        return 1;
    }
    u32 msgId = 0;
    if (block->data != nullptr && block->dataLen >= sizeof(msgId)) {
        std::memcpy(&msgId, block->data, sizeof(msgId));
    }
    // Messages of other senders (second byte set) are not API messages.
    if ((msgId & 0xFF00u) != 0) {
        return 0;
    }
    u32 ret = ProjectionClientDealInterfaceMsgProc(block);
    if (msgId == PC_API_CONNECT && block->data != nullptr) {
        // The connect request holds the connection password.
        (void)memset_s(block->data, block->dataLen, 0, block->dataLen);
    }
    return ret;
}

u32 ProjectionClientDealInterfaceMsgProc(TagMsgBlock *block)
{
    ProjectionClientMsg head;
    const u8 *body = nullptr;
    if (!ReadClientMsg(block, &head, &body)) {
        PC_LOG(PC_LOG_ERR, "recv bad interface msg, dataLen[%u]", block != nullptr ? block->dataLen : 0u);
        return 1;
    }
    u32 id = head.msgId;
    if (!IsQuiet(id)) {
        PC_LOG(PC_LOG_INFO, "recv interface msg msgid[%u], dataLen[%u]", id, block->dataLen);
    }
    u32 ret;
    if (id < kApiIdCount && g_dispatch.api[id] != nullptr) {
        ret = g_dispatch.api[id](id, body, head.bodyLen);
    } else if (id < kApiIdCount && g_dispatch.sync[id] != nullptr) {
        ret = g_dispatch.sync[id](id, body, head.bodyLen, block);
    } else {
        PC_LOG(PC_LOG_ERR, "recv error msg msgid = [%u]", id);
        return 1;
    }
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "msg proc fail: msgid(%u), ret(%u)", id, ret);
        (void)ProjectionClientNotifyError(id);
    }
    return ret;
}
