// Dispatch of the control messages the endpoint sends on the TLS channel.
//
// The channel's receive path (pc_tcp.cpp) decodes one frame and hands the
// plain payload here, through the sink registered at start-up. A payload holds one or more inner messages back to
// back, all of the kind its first four bytes name: "cccc" messages are 16
// bytes (id, sub id, p1, p2), "dddd" messages a 12-byte head and a body.
// Each message id is looked up in one table (pc_dispatch_table.cpp); the
// ids the table leaves to the mirror get their handlers registered when the
// library loads. The handler runs on the receive thread. A message whose id
// has no handler is skipped by its own size, so one unknown id never costs
// the messages after it.
#include "pc_dispatch.h"

#include <cstddef>
#include <cstring>

#include "nuvi_bytes.h"
#include "pc_channel.h"
#include "os_log.h"
#include "pc_log.h"
#include "pc_session.h"

namespace {

// Ids whose receive trace lines are not written.
const u32 kQuietIds[] = {
    PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE,         PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND,
    PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT, PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP,
    PROJECTION_C_TCP_SRV_2_CLT_MULTICAST_INSPECT_RESULT, PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND,
    PROJECTION_C_TCP_SRV_2_CLT_HID_DATA,           PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE,
};

bool IsQuiet(u32 id)
{
    for (u32 quiet : kQuietIds) {
        if (quiet == id) {
            return true;
        }
    }
    return false;
}

// Handlers of the ids the table leaves to the layer above, as registered.
// Written only while the library loads, before any thread of it runs.
constexpr u32 kRegisteredMax = 8;
ProjectionClientTcpMsgEntry g_registered[kRegisteredMax] = {};
u32 g_registeredCount = 0;

const ProjectionClientTcpMsgEntry *TableEntry(u32 id)
{
    u32 count = 0;
    const ProjectionClientTcpMsgEntry *table = PcTcpMsgTable(&count);
    for (u32 i = 0; i < count; ++i) {
        if (table[i].id == id) {
            return &table[i];
        }
    }
    return nullptr;
}

ProjectionClientTcpMsgHandler RegisteredHandler(u32 id)
{
    for (u32 i = 0; i < g_registeredCount; ++i) {
        if (g_registered[i].id == id) {
            return g_registered[i].handler;
        }
    }
    return nullptr;
}

// The handler of id; null for an id without one, and an error line for an
// id left to the layer above that registered none.
ProjectionClientTcpMsgHandler FindHandler(u32 id)
{
    const ProjectionClientTcpMsgEntry *entry = TableEntry(id);
    if (entry == nullptr) {
        return nullptr;
    }
    if (entry->handler != nullptr) {
        return entry->handler;
    }
    ProjectionClientTcpMsgHandler handler = RegisteredHandler(id);
    if (handler == nullptr) {
        PC_LOG(PC_LOG_ERR, "ctrl msg %u has no registered handler", id);
    }
    return handler;
}

enum class Kind { kCtrl, kData, kBad };

Kind ReadKind(const u8 *buffer, u32 length)
{
    if (length < PC_TCP_KIND_LEN) {
        return Kind::kBad;
    }
    static const u8 kCtrlMark[PC_TCP_KIND_LEN] = {PC_TCP_KIND_CTRL, PC_TCP_KIND_CTRL, PC_TCP_KIND_CTRL,
                                                  PC_TCP_KIND_CTRL};
    static const u8 kDataMark[PC_TCP_KIND_LEN] = {PC_TCP_KIND_DATA, PC_TCP_KIND_DATA, PC_TCP_KIND_DATA,
                                                  PC_TCP_KIND_DATA};
    if (std::memcmp(buffer, kCtrlMark, PC_TCP_KIND_LEN) == 0) {
        return Kind::kCtrl;
    }
    if (std::memcmp(buffer, kDataMark, PC_TCP_KIND_LEN) == 0) {
        return Kind::kData;
    }
    return Kind::kBad;
}

// One inner message as read from the payload.
struct InnerMsg {
    u32 id = 0;
    u32 subId = 0;
    u32 param1 = 0;
    u32 param2 = 0;
    const u8 *body = nullptr;
    u32 length = 0;
};

// Reads the next message; false when its head or body runs past the end.
bool ReadInner(NuviByteReader *reader, const u8 *data, Kind kind, InnerMsg *msg)
{
    u16 id = 0;
    u16 subId = 0;
    if (!reader->Skip(PC_TCP_KIND_LEN) || !reader->ReadBe16(id)) {
        return false;
    }
    msg->id = id;
    if (!reader->ReadBe16(subId)) {
        return false;
    }
    msg->subId = subId;
    if (kind == Kind::kCtrl) {
        return reader->ReadBe32(msg->param1) && reader->ReadBe32(msg->param2);
    }
    if (!reader->ReadBe32(msg->length)) {
        return false;
    }
    msg->body = msg->length != 0 ? data + reader->Pos() : nullptr;
    return reader->Skip(msg->length);
}

struct IdName {
    u32 id;
    const char *name;
};

const char kUnknownMsg[] = "Unknown msg";

const IdName kRecvNames[] = {
    {PROJECTION_C_TCP_SRV_2_CLT_CONNECT, "PROJECTION_C_TCP_SRV_2_CLT_CONNECT"},
    {PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT, "PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT"},
    {PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, "PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST"},
    {PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, "PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA"},
    {PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, "PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX"},
    {PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND, "PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND"},
    {PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND, "PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND"},
    {PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU, "PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU"},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE, "PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE"},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT, "PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT"},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT, "PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT"},
    {PROJECTION_C_TCP_SRV_2_CLT_HID_DATA, "PROJECTION_C_TCP_SRV_2_CLT_HID_DATA"},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE, "PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE"},
    {PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND, "PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND"},
    {PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, "PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND"},
    {PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, "PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE"},
    {PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE, "PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE"},
    {PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT, "PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT"},
    {PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND, "PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND"},
    {PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND, "PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND"},
    {PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO, "PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO"},
    {PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, "PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP"},
    {PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, "PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT"},
    {PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE, "PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE"},
    {PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT, "PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT"},
    {PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE, "PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE"},
    {PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE, "PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE"},
    {PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, "PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS"},
    {PROJECTION_C_TCP_SRV_2_CLT_FLOW_CTRL_IND, "PROJECTION_C_TCP_SRV_2_CLT_FLOW_CTRL_IND"},
    {PROJECTION_C_TCP_SRV_2_CLT_SEND_DEBUG_CMD_IND, "PROJECTION_C_TCP_SRV_2_CLT_SEND_DEBUG_CMD_IND"},
    {PROJECTION_C_TCP_CLT_2_SRV_SYNC_TIME_RSP, "PROJECTION_C_TCP_CLT_2_SRV_SYNC_TIME_RSP"},
};

const IdName kSendNames[] = {
    {PROJECTION_C_TCP_CLT_2_SRV_CONNECT, "PROJECTION_C_TCP_CLT_2_SRV_CONNECT"},
    {PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION, "PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION"},
    {PROJECTION_C_TCP_CLT_2_SRV_HEART, "PROJECTION_C_TCP_CLT_2_SRV_HEART"},
    {PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, "PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA"},
    {PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX, "PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX"},
    {PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, "PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX"},
    {PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER, "PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER"},
    {PROJECTION_C_TCP_CLT_2_SRV_KEY_UPDATE_CFM, "PROJECTION_C_TCP_CLT_2_SRV_KEY_UPDATE_CFM"},
    {PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ, "PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ"},
    {PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, "PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ"},
    {PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT, "PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT"},
    {PROJECTION_C_TCP_CLT_2_SRV_FRAME_MOVE_STATE, "PROJECTION_C_TCP_CLT_2_SRV_FRAME_MOVE_STATE"},
    {PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP, "PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP"},
    {PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ, "PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ"},
    {PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ, "PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ"},
    {PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30, "PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30"},
    {PROJECTION_C_TCP_CLT_2_SRV_SYNC_TIME_REQ, "PROJECTION_C_TCP_CLT_2_SRV_SYNC_TIME_REQ"},
    {PROJECTION_C_TCP_CLT_2_SRV_NOTIFY_DP_INFO, "PROJECTION_C_TCP_CLT_2_SRV_NOTIFY_DP_INFO"},
    {PROJECTION_C_TCP_CLT_2_SRV_IMAGE_CTL_BOARD_REQ, "PROJECTION_C_TCP_CLT_2_SRV_IMAGE_CTL_BOARD_REQ"},
};

template <size_t N>
const char *FindName(const IdName (&table)[N], u32 id)
{
    for (const IdName &e : table) {
        if (e.id == id) {
            return e.name;
        }
    }
    return kUnknownMsg;
}

}  // namespace

u32 PcRegisterTcpMsgHandler(u32 id, ProjectionClientTcpMsgHandler handler)
{
    const ProjectionClientTcpMsgEntry *entry = TableEntry(id);
    if (handler == nullptr || entry == nullptr || entry->handler != nullptr || RegisteredHandler(id) != nullptr ||
        g_registeredCount == kRegisteredMax) {
        return 1;
    }
    g_registered[g_registeredCount++] = {id, handler};
    return 0;
}

const char *ProjectionClientGetTcpRecvMsgStr(u32 id)
{
    return FindName(kRecvNames, id);
}

const char *ProjectionClientGetTcpSendMsgStr(u32 id)
{
    return FindName(kSendNames, id);
}

void ProjectionClientDealTcpMsgProc(const u8 *buffer, u32 length)
{
    const tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr || buffer == nullptr || length == 0) {
        return;
    }
    Kind kind = ReadKind(buffer, length);
    if (kind == Kind::kBad) {
        return;
    }
    NuviByteReader reader(buffer, length);
    while (reader.Remaining() != 0) {
        InnerMsg msg;
        if (!ReadInner(&reader, buffer, kind, &msg)) {
            PC_LOG(PC_LOG_ERR, "ctrl msg %u truncated, %u bytes of %u left", msg.id,
                   static_cast<u32>(reader.Remaining()), length);
            return;
        }
        // The endpoint's heartbeat comes every 10 s: traced once a minute.
        const bool heartbeat = msg.id == PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT;
        bool traced = !heartbeat && !IsQuiet(msg.id);
        if (traced) {
            PC_LOG(PC_LOG_INFO, "[SIG IN] rcv[%u]. p1:%u, p2:%u", msg.id, msg.param1, msg.param2);
        } else if (heartbeat) {
            OS_LOG_EVERY(PC_LOG, OS_LOG_STEADY_PERIOD_MS, PC_LOG_INFO, "[SIG IN] rcv[%u]. p1:%u, p2:%u", msg.id,
                         msg.param1, msg.param2);
        }
        u32 id = msg.id;
        if (id == PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA && PcWordGet(record->submitDoneFlag) != 0) {
            id = PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND;
        }
        if (id == PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT) {
            ProjectionClientHeartBeatRsp(nullptr, 0, 0, 0);
        }
        ProjectionClientTcpMsgHandler handler = FindHandler(id);
        if (handler == nullptr) {
            // Its size is known, so only this message is lost.
            PC_LOG(PC_LOG_WARN, "unknown ctrl msg %u skipped, len %u", id, msg.length);
        } else {
            handler(msg.body, msg.length, msg.param1, msg.param2);
        }
        // Bodies may be binary or hold codes and tokens: only their size is written.
        if (traced) {
            PC_LOG(PC_LOG_INFO, "[SIG OUT] rcv[%u]. p1:%u, p2:%u, data:%u bytes", id, msg.param1, msg.param2,
                   msg.length);
        } else if (heartbeat) {
            OS_LOG_EVERY(PC_LOG, OS_LOG_STEADY_PERIOD_MS, PC_LOG_INFO, "[SIG OUT] rcv[%u]. p1:%u, p2:%u, data:%u bytes",
                         id, msg.param1, msg.param2, msg.length);
        }
    }
}

void ProjectionClientRegisterTcpDispatch(void)
{
    ProjectionClientSetTcpPayloadSink(ProjectionClientDealTcpMsgProc);
}
