// The dispatch of API messages on the main task "process" through a table
// from id to handler, and the synchronous handlers.
#include "pc_api_table.h"

#include <cstring>

#include "pc_code.h"
#include "pc_encoder_ctrl.h"
#include "pc_devices.h"
#include "pc_dispatch.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_share.h"
#include "pc_trust.h"
#include "secbnd.h"
#include "pc_mirror.h"

namespace {

// Takes OS messages posted to task "process", checks their framing and calls the handler
// registered for the id. Two constant tables pair ids with handlers, and an object built at load
// spreads them into arrays indexed by id. ProjectionClientMainMsgProc filters out other senders'
// messages, then ProjectionClientDealInterfaceMsgProc unpacks and dispatches the rest. Handlers
// read the body in place, so the message buffer must stay intact until they return.
constexpr u32 kApiIdCount = 34;  // ids 0 to 33

// Answer of the synchronous handlers: a u32 result word.
constexpr u32 kSyncAnswerOk = 0;

struct ApiEntry {
    u32 id;
    ProjectionClientApiHandler handler;
};

// The id is also the handler's first argument, which lets one function serve several rows:
// ProjectionClientConferenceCtrlSet stands in six.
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
// Counts rows only; a duplicate id still passes and the later row wins. With the one synchronous
// row, 33 rows leave at least one of the 34 slots empty.
NUVI_STATIC_ASSERT(sizeof(kApiHandlers) / sizeof(kApiHandlers[0]) == 32, "32 API handlers");

// The dispatcher sends no answer itself, so these handlers also get the message block to reply
// through.
struct SyncEntry {
    u32 id;
    ProjectionClientSyncApiHandler handler;
};

const SyncEntry kSyncHandlers[] = {
    {PC_API_UNINIT, ProjectionClientUninitProc},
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
            // The id is not range-checked here, so each row's id must stay below kApiIdCount.
            api[e.id] = e.handler;
        }
        for (const SyncEntry &e : kSyncHandlers) {
            sync[e.id] = e.handler;
        }
    }
};
// Defined below both tables so they are initialised before the constructor reads them.
const DispatchTables g_dispatch;

// The client message inside an OS message, checked against the OS length.
bool ReadClientMsg(const TagMsgBlock *block, ProjectionClientMsg *head, const u8 **body)
{
    // Checked first because the unsigned subtraction below would wrap for a block shorter than the
    // head.
    if (block == nullptr || block->data == nullptr || block->dataLen < PC_MSG_HEAD_LEN) {
        return false;
    }
    std::memcpy(head, block->data, sizeof(*head));
    // Surplus bytes are tolerated: with 20 bytes after the head, a bodyLen of 12 passes and 21
    // fails.
    if (head->bodyLen > block->dataLen - PC_MSG_HEAD_LEN) {
        return false;
    }
    *body = head->bodyLen != 0 ? static_cast<const u8 *>(block->data) + PC_MSG_HEAD_LEN : nullptr;
    return true;
}

}  // namespace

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
    // Any OS error becomes 1, which makes the dispatcher notify the application as well.
    return ret != 0 ? 1 : 0;
}

u32 ProjectionClientMainMsgProc(TagMsgBlock *block)
{
    if (block == nullptr) {
        PC_LOG(PC_LOG_ERR, "ZirClientPorcessPLOVMsg input para error!");
        return 1;
    }
    // Stays 0 when the block is too short for an id; ReadClientMsg then rejects the block.
    u32 msgId = 0;
    if (block->data != nullptr && block->dataLen >= sizeof(msgId)) {
        std::memcpy(&msgId, block->data, sizeof(msgId));
    }
    // Messages of other senders (second byte set) are not API messages.
    if ((msgId & 0xFF00u) != 0) {
        // An id of 0x0101 is dropped here as handled, while 34 (0x22) goes on and fails as
        // unknown.
        return 0;
    }
    u32 ret = ProjectionClientDealInterfaceMsgProc(block);
    // Wiped only after dispatch, since the handler reads the body from this same buffer, and
    // whatever the handler returned.
    if (msgId == PC_API_CONNECT && block->data != nullptr) {
        // The connect request holds the connection password.
        (void)memset_s(block->data, block->dataLen, 0, block->dataLen);
    }
    return ret;
}

// A failing handler triggers ProjectionClientNotifyError and its code is still returned; a
// malformed message or unknown id returns 1 without that notification.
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
    // The bound is tested before the array is indexed. An id present in both tables would reach
    // only this handler.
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
