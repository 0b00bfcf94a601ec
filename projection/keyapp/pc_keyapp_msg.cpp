// Messages of the USB projection key: the check of each message that arrives
// from the key, the table that hands it to its key-app task (pc_keyapp.cpp),
// and the two send forms towards the key through the media-control client.
#include "pc_keyapp.h"

#include <cstring>

#include "pc_log.h"
#include "pc_notify.h"
#include "secbnd.h"
#include "media_client_trans.h"

namespace {

using Handler = void (*)(const USB_MSG &msg);

u32 BodyLen(const USB_MSG &msg)
{
    return static_cast<u32>(msg.bodyLen);
}

void Deal(PontivarKeyApp::TaskID task, const USB_MSG &msg, bool withBody, u32 value1, u32 value2)
{
    (void)KeyAppProjection::DealNotifyMsg(task, withBody ? msg.body : nullptr, withBody ? BodyLen(msg) : 0, value1,
                                          value2);
}

// Handlers that hand body, length and both values over under a log text.
#define PC_HID_FULL(name, task, text)                                \
    void name(const USB_MSG &msg)                                    \
    {                                                                \
        PC_LOG(PC_LOG_INFO, text);                                   \
        Deal((task), msg, true, msg.value1, msg.value2);             \
    }

void HidOpenSuccess(const USB_MSG &msg)
{
    PC_LOG(PC_LOG_INFO, "hid open success.");
    Deal(5, msg, false, 0, 0);  // no task has this id
}

void DiagnoseFinish(const USB_MSG &msg)
{
    PC_LOG(PC_LOG_INFO, "diagnose finish.");
    Deal(111, msg, false, 0, 0);
}

void UploadLogSupport(const USB_MSG &msg)
{
    u32 flag = 0;
    std::memcpy(&flag, msg.body, sizeof(flag));
    PC_LOG(PC_LOG_INFO, "is support upload log status is %u.", flag);
    (void)NotifyPontivarKeyAppIsSupportUploadLog(flag);
}

void GetEncodeCap(const USB_MSG &msg)
{
    Deal(0, msg, false, 0, 0);
}

void Negotiate(const USB_MSG &msg)
{
    Deal(1, msg, true, msg.value1, 0);
}

void MeetingStatus(const USB_MSG &msg)
{
    PC_LOG(PC_LOG_INFO, "meeing status %u.", msg.value1);
    Deal(2, msg, false, msg.value1, 0);
}

void ForceIFrame(const USB_MSG &msg)
{
    PC_LOG(PC_LOG_INFO, "Force I Frame.");
    Deal(3, msg, false, 0, 0);
}

void StopPlay(const USB_MSG &msg)
{
    PC_LOG(PC_LOG_INFO, "stop play.");
    Deal(4, msg, false, 0, 0);
}

void KeyStatus(const USB_MSG &msg)
{
    PC_LOG(PC_LOG_INFO, "Key status is %u.", msg.value1);
    if (msg.value1 >= PC_KEY_STATUS_COUNT) {
        PC_LOG(PC_LOG_ERR, "key status id is beyond define");
        return;
    }
    Deal(PC_KEY_TASK_STATUS_BASE + msg.value1, msg, false, 0, msg.value2);
}

void DoviStatus(const USB_MSG &msg)
{
    PC_LOG(PC_LOG_INFO, "Dovi status is %u", msg.value1);
    Deal(110, msg, false, msg.value1, 0);
}

void TerminalStatus(const USB_MSG &msg)
{
    PC_LOG(PC_LOG_INFO, "terminal status is %u", msg.value1);
    Deal(112, msg, false, msg.value1, msg.value2);
}

void ReverseCtrl(const USB_MSG &msg)
{
    Deal(113, msg, true, 0, 0);
}

void ServerFeature(const USB_MSG &msg)
{
    PC_LOG(PC_LOG_INFO, "server-feature is %u", msg.value1);
    Deal(114, msg, false, msg.value1, 0);
}

void Heartbeat(const USB_MSG &msg)
{
    PC_LOG(PC_LOG_INFO, "heart beat");
    Deal(115, msg, false, msg.value1, 0);
}

void MirrorResult(const USB_MSG &msg)
{
    u32 subCmd = static_cast<u32>(static_cast<i32>(msg.subCmd));
    PC_LOG(PC_LOG_INFO, "MirrorResultFromKey %u %u %u", subCmd, msg.value1, BodyLen(msg));
    Deal(116, msg, true, subCmd, msg.value1);
}

PC_HID_FULL(Mirror40004, 118, "IN")
PC_HID_FULL(Mirror31005, 117, "IN")
PC_HID_FULL(MirrorOpen, 119, "IN")
PC_HID_FULL(MirrorClose, 120, "IN")
PC_HID_FULL(MirrorDelete, 121, "IN")
PC_HID_FULL(DoviSync, 122, "IN")
PC_HID_FULL(TerminalSync, 123, "TerminalStatusFromKey")
PC_HID_FULL(LastVersion, 126, "LastVersion IN")
PC_HID_FULL(AuthNotify, 127, "IN")
PC_HID_FULL(ClientList, 128, "IN")
PC_HID_FULL(TerminalCap, 129, "TerminalCapNotifyFromKey IN")

struct HidEntry {
    i16 id;
    Handler handler;
};

// ProcessHidMsgCallback's map from message id to handler.
const HidEntry kHidTable[] = {
    {PC_HID_IN_OPEN_SUCCESS, HidOpenSuccess},
    {PC_HID_IN_DIAGNOSE_FINISH, DiagnoseFinish},
    {PC_HID_IN_UPLOAD_LOG_SUPPORT, UploadLogSupport},
    {PC_HID_IN_GET_ENCODE_CAP, GetEncodeCap},
    {PC_HID_IN_NEGOTIATE, Negotiate},
    {PC_HID_IN_MEETING_STATUS, MeetingStatus},
    {PC_HID_IN_FORCE_IFRAME, ForceIFrame},
    {PC_HID_IN_STOP_PLAY, StopPlay},
    {PC_HID_IN_KEY_STATUS, KeyStatus},
    {PC_HID_IN_DOVI_STATUS, DoviStatus},
    {PC_HID_IN_TERMINAL_STATUS, TerminalStatus},
    {PC_HID_IN_REVERSE_CTRL, ReverseCtrl},
    {PC_HID_IN_SERVER_FEATURE, ServerFeature},
    {PC_HID_IN_HEARTBEAT, Heartbeat},
    {PC_HID_IN_MIRROR_RESULT, MirrorResult},
    {PC_HID_IN_MIRROR_40004, Mirror40004},
    {PC_HID_IN_MIRROR_31005, Mirror31005},
    {PC_HID_IN_MIRROR_OPEN, MirrorOpen},
    {PC_HID_IN_MIRROR_CLOSE, MirrorClose},
    {PC_HID_IN_MIRROR_DELETE, MirrorDelete},
    {PC_HID_IN_DOVI_SYNC, DoviSync},
    {PC_HID_IN_TERMINAL_SYNC, TerminalSync},
    {PC_HID_IN_LAST_VERSION, LastVersion},
    {PC_HID_IN_AUTH, AuthNotify},
    {PC_HID_IN_CLIENT_LIST, ClientList},
    {PC_HID_IN_TERMINAL_CAP, TerminalCap},
};
NUVI_STATIC_ASSERT(sizeof(kHidTable) / sizeof(kHidTable[0]) == 26, "26 incoming key messages");

Handler FindHandler(i16 id)
{
    for (const HidEntry &e : kHidTable) {
        if (e.id == id) {
            return e.handler;
        }
    }
    return nullptr;
}

// A zeroed record with the id and the body (none when body is null); false,
// logged, when the body does not fit.
bool MakeMsg(i16 msgId, const void *body, u32 length, USB_MSG *msg)
{
    (void)memset_s(msg, sizeof(*msg), 0, sizeof(*msg));
    msg->msgId = msgId;
    if (body == nullptr) {
        length = 0;
    }
    if (length != 0 && memcpy_s(msg->body, sizeof(msg->body), body, length) != 0) {
        PC_LOG(PC_LOG_ERR, "memcopy failed.");
        return false;
    }
    msg->bodyLen = static_cast<i16>(length);
    return true;
}

void Dispatch(const USB_MSG &msg, const char *form)
{
    u32 ret = NuvzOrizaMsgDispatch(reinterpret_cast<const char *>(&msg), sizeof(msg));
    if (KeyAppProjection::FilterLogPrint(msg.msgId)) {
        PC_LOG(PC_LOG_INFO, "NuvzOrizaMsgDispatch %s id %d, ret %d", form, static_cast<int>(msg.msgId),
               static_cast<int>(ret));
    }
}

}  // namespace

void ProcessHidMsgCallback(const void *data, u32 length)
{
    if (data == nullptr) {
        PC_LOG(PC_LOG_ERR, "data is nullptr");
        return;
    }
    if (length != PC_USB_MSG_LEN) {
        PC_LOG(PC_LOG_ERR, "need len %u, cur len %u", PC_USB_MSG_LEN, length);
        return;
    }
    USB_MSG msg;
    std::memcpy(&msg, data, sizeof(msg));
    if (msg.msgId != PC_HID_IN_REVERSE_CTRL) {
        PC_LOG(PC_LOG_INFO, "Recv hid msg %d", static_cast<int>(msg.msgId));
    }
    if (msg.msgId > PC_HID_IN_MAX) {
        PC_LOG(PC_LOG_ERR, "Invalid messge id is %d", static_cast<int>(msg.msgId));
        return;
    }
    Handler handler = FindHandler(msg.msgId);
    if (handler == nullptr) {
        PC_LOG(PC_LOG_ERR, "Not find message id is %d", static_cast<int>(msg.msgId));
        return;
    }
    if (msg.bodyLen < 0 || static_cast<u32>(msg.bodyLen) > PC_USB_MSG_BODY_MAX) {
        PC_LOG(PC_LOG_ERR, "Invalid messge body len is %d", static_cast<int>(msg.bodyLen));
        return;
    }
    handler(msg);
}

bool KeyAppProjection::FilterLogPrint(i32 msgId)
{
    return msgId != 2501 && msgId != PC_HID_OUT_PPT_STATUS && msgId != PC_HID_OUT_ENCODE_PARAM;
}

void KeyAppProjection::SendMsg(const USB_MSG &msg)
{
    if (msg.msgId < PC_HID_SEND_RECORD_MIN || msg.msgId > PC_HID_SEND_MAX) {
        PC_LOG(PC_LOG_ERR, "mismatch msg id %d.", static_cast<int>(msg.msgId));
        return;
    }
    Dispatch(msg, "signal");
}

void KeyAppProjection::SendMsg(i32 msgId, const void *body, u32 length)
{
    if (msgId < PC_HID_SEND_ID_MIN || msgId > PC_HID_SEND_MAX) {
        PC_LOG(PC_LOG_ERR, "mismatch msg id %d.", static_cast<int>(msgId));
        return;
    }
    USB_MSG msg;
    if (!MakeMsg(static_cast<i16>(msgId), body, length, &msg)) {
        return;
    }
    Dispatch(msg, "data");
}

void KeyAppProjection::SendCommand(i16 subCmd, u32 value1, const void *body, u32 length)
{
    USB_MSG msg;
    if (!MakeMsg(PC_HID_OUT_COMMAND, body, length, &msg)) {
        return;
    }
    msg.subCmd = subCmd;
    msg.value1 = value1;
    SendMsg(msg);
}
