// The key-app projection object: start and stop of the client in its key-app
// form, the task thread "KEY_APP_NOTIFY" that runs task "keyApp", the task
// table to which every message of the key is handed (pc_keyapp_msg.cpp), the
// encoder state machine that opens and closes the media channel, and the
// supervision of the key's heartbeat on the OS timer thread.
//
// Threads: every task handler runs on "KEY_APP_NOTIFY", one at a time; the
// heartbeat timer's callback runs on the timer thread; the PontivarKey
// functions run on application threads. What they share is atomic (the
// running flag, the encoder state, the missed-heartbeat counter, the timer
// handle, the session words) or guarded by the lock named at the data.
#include "pc_keyapp.h"

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "os_msg.h"
#include "os_thread.h"
#include "os_timer.h"
#include "pc_cfg.h"
#include "pc_glb.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_trust.h"
#include "secbnd.h"
#include "pc_mirror.h"
#include "pc_reverse_ctrl.h"
#include "pc_media.h"
#include "pc_media_face.h"

PontivarKeyApp::TaskDealInfo KeyAppProjection::m_taskDealInfo;
PontivarKeyApp::EncoderStateMachine KeyAppProjection::m_encoderState;
PontivarRemoteDeviceCapabilitys KeyAppProjection::m_remoteDeviceCap = {};
std::mutex KeyAppProjection::m_remoteDeviceCapLock;

void PontivarKeyApp::EncoderStateMachine::SetState(u32 state)
{
    u32 old = state_.exchange(state, std::memory_order_acq_rel);
    PC_LOG(PC_LOG_INFO, "EncoderState [%d] -> [%d]", static_cast<int>(old), static_cast<int>(state));
}

namespace {

using PontivarKeyApp::ENCODER_ENCODING;
using PontivarKeyApp::ENCODER_IDLE;

constexpr u32 kTaskDepth = 1024;
constexpr u32 kTaskStartWaitMs = 5000;
constexpr u32 kInitProbeCount = 3;
constexpr u32 kInitProbeSleepMs = 1000;
constexpr u32 kQuitSleepMs = 100;
constexpr u32 kPptLogEvery = 30;
constexpr u32 kVersionTextLen = 64;
constexpr u32 kReverseTask = 113;
constexpr u32 kMainWidthOffset = 4;
constexpr u32 kMainHeightOffset = 6;
constexpr u32 kScreenIdOffset = 18;

// Codec information record of the hardware-encoder switch: its first six
// u32, then the eighth and ninth, then the cursor bytes at 88.
constexpr u32 kHwCodec[6] = {6, 113, 8, 77, 30, 10240};
constexpr u32 kSwCodec[6] = {2, 85, 8, 57, 30, 4096};
constexpr u32 kCodecCursorSwitchOffset = 88;
constexpr u32 kCodecCursorRateOffset = 90;

// Heartbeat supervision: the timer (taken out by whoever frees it) and the
// periods since the last heartbeat.
OsRelTimer g_heartBeatTimer = nullptr;  // atomic accesses
u32 g_missedHeartbeats = 0;             // atomic accesses
u32 g_pptCount = 0;                     // atomic accesses

// The HID device setting; guarded by g_hidLock.
std::mutex g_hidLock;
u32 g_hidVendorId = 0;
std::string g_hidFolder = PC_KEY_HID_DEVICE_FOLDER;

// The task thread reports once "keyApp" is registered (or failed).
struct TaskStart {
    std::mutex lock;
    std::condition_variable changed;
    int state = 0;  // 0 pending, 1 running, -1 failed; guarded by lock
};
TaskStart g_taskStart;
pthread_t g_taskThread;
bool g_taskThreadStarted = false;  // written by Initialize and UnInitialize only

tagProjectionCConnectCGlbMngrT *Conn()
{
    return ProjectionClientGetTcpClientGlbMngr();
}

u32 NotifyError(u32 status)
{
    (void)ProjectionClientNotifyErrorStatus(status);
    return 0;
}

// ---- encoder state machine ----

u32 StartPlay()
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    PC_LOG(PC_LOG_INFO, "StartPlay isShareAudio: %d", cfg != nullptr ? static_cast<int>(PcWordGet(cfg->shareAudio)) : 0);
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "tcp manager is null.");
        return 1;
    }
    UpdateVideoEncCap(true);
    UpdateCustomFormat();
    u32 ret = ProjectionClientOpenMediaChannel(PcWordGet(conn->mediaSessionId), PcWordGet(conn->meetingStatus));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ZirCM_OpenChannel fail: 0x%x", ret);
        return 1;
    }
    ret = ProjectionClientStartRealtimeFrameTimer();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "StartTimerforRealTimeFrame fail: 0x%x", ret);
        return 1;
    }
    return 0;
}

u32 StopPlay()
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    PC_LOG(PC_LOG_INFO, "StopPlay isShareAudio: %d", cfg != nullptr ? static_cast<int>(PcWordGet(cfg->shareAudio)) : 0);
    u32 ret = ProjectionClientCloseMediaChannel();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "MediaCloseEncoder result: 0x%x", ret);
        (void)NotifyError(PC_KEY_ERR_ENCODER_CLOSE);
        return 1;
    }
    KeyAppProjection::m_encoderState.SetState(ENCODER_IDLE);
    KeyAppProjection::SendMsg(PC_HID_OUT_SHARE_STOPPED, nullptr, 0);
    (void)ProjectionClientNotifyStopPlay();
    return 0;
}

u32 NegotiateEncodeParamDetail(const u8 *codec, tagProjectionCConnectCGlbMngrT *conn)
{
    bool flowCtrl = IsFlowCtrl(codec);
    if (flowCtrl && KeyAppProjection::m_encoderState.GetState() == ENCODER_IDLE) {
        PC_LOG(PC_LOG_ERR, "encoder state is idel, but app gets flow ctrl msg.");
        return 1;
    }
    u32 flags = 0;
    u32 sessionId = PcWordGet(conn->mediaSessionId);
    u32 ret = ProjectionClientMediaSetCommonCaps(sessionId, codec, &flags, PcWordGet(conn->meetingStatus));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientMediaSetCommonCaps set media data fail: 0x%u", ret);
        return 1;
    }
    u32 shape = 0;
    if (IsMouseIndependent(codec, &shape) == 0) {
        (void)ProjectionClientNotifyMouseStyle(shape);
    }
    if (flags != 0) {
        KeyAppProjection::NotifyActualEncodeParam(1);
    }
    if (flowCtrl) {
        ret = ProjectionClientUpdateMediaChannel(sessionId, PcWordGet(conn->meetingStatus));
    } else if (KeyAppProjection::m_encoderState.GetState() != ENCODER_ENCODING) {
        ret = StartPlay();
    }
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "open or update encoder failed.");
        return 1;
    }
    return 0;
}

u32 NegotiateEncodeParamSteps(const u8 *body, u32 length, u32 value1)
{
    if (body == nullptr) {
        PC_LOG(PC_LOG_ERR, "body is nullptr.");
        return 1;
    }
    if (length != PC_KEY_CODEC_INFO_LEN) {
        PC_LOG(PC_LOG_ERR, "bodysize is incorrect %u.", length);
        return 1;
    }
    u8 codec[PC_KEY_CODEC_INFO_LEN];
    if (memcpy_s(codec, sizeof(codec), body, length) != 0) {
        PC_LOG(PC_LOG_ERR, "param copy failed.");
        return 1;
    }
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "tcp manager is null.");
        return 1;
    }
    PcWordSet(conn->extCodecInfo, value1 != 0 ? 1u : 0u);
    return NegotiateEncodeParamDetail(codec, conn);
}

// Task 1.
u32 NegotiateEncodeParam(const u8 *body, u32 length, u32 value1, u32)
{
    PC_LOG(PC_LOG_INFO, "negotiate encode param.");
    if (NegotiateEncodeParamSteps(body, length, value1) != 0) {
        PC_LOG(PC_LOG_ERR, "NegotiateEncodeParam failed");
        (void)NotifyError(PC_KEY_ERR_ENCODE);
        return 1;
    }
    KeyAppProjection::m_encoderState.SetState(ENCODER_ENCODING);
    return 0;
}

u32 KeyGetAppEncodeCapSteps()
{
    (void)NotifyPontivarKeyAppBeginStartPlay();
    if (ProjectionClientSetLocalVideoCaps() != 0) {
        PC_LOG(PC_LOG_ERR, "set localcaps fail.");
        return 1;
    }
    ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (http == nullptr) {
        PC_LOG(PC_LOG_ERR, "httpGlbMngr is null.");
        return 1;
    }
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "glbMngr is null.");
        return 1;
    }
    u32 ret = ProjectionClientCreateSession(http, &conn->mediaSessionId);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "get media localcaps fail: %u", ret);
        return 1;
    }
    USB_MSG msg;
    (void)memset_s(&msg, sizeof(msg), 0, sizeof(msg));
    msg.msgId = PC_HID_OUT_ENCODE_CAP;
    ret = GetLocalVideoCaps(msg.body);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "get media localcaps fail: %u", ret);
        return 1;
    }
    // The capability's width and height: the u32 pair at byte 512.
    constexpr u32 kCapSizeOffset = 512;
    std::memcpy(&msg.value1, msg.body + kCapSizeOffset, sizeof(u32));
    std::memcpy(&msg.value2, msg.body + kCapSizeOffset + sizeof(u32), sizeof(u32));
    msg.bodyLen = static_cast<i16>(PC_KEY_LOCAL_VIDEO_CAP_LEN);
    KeyAppProjection::SendMsg(msg);
    ProjectionClientReverseCtrlStart();
    return 0;
}

// Task 0.
u32 KeyGetAppEncodeCap(const u8 *, u32, u32, u32)
{
    PC_LOG(PC_LOG_INFO, "Get App Encode cap.");
    if (KeyGetAppEncodeCapSteps() != 0) {
        (void)NotifyError(PC_KEY_ERR_ENCODE);
        return 1;
    }
    return 0;
}

// ---- session status tasks ----

u32 SetMeetingStatus(const u8 *body, u32 length, u32 value1, u32 value2)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "tcp manager is null.");
        return 1;
    }
    u32 status = value1 != 0 ? 1u : 0u;
    u32 old = PcWordSwap(conn->meetingStatus, status);
    PC_LOG(PC_LOG_INFO, "Meeting status change from %u to %u.", old, status);
    (void)ProjectionClientMsgSend(PONTIVAR_ON_CONFERENCE_STATE, 0, value1, value2, 0, body, length, PC_TASK_NOTIFY, 0,
                                  PC_TASK_NOTIFY, 0, PC_MSG_RESERVED, 0, 1);
    return 0;
}

u32 ForceIFrame(const u8 *, u32, u32, u32)
{
    tagProjectionCConnectCGlbMngrT *conn = Conn();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "tcp manager is null.");
        return 1;
    }
    u32 ret = ProjectionClientForceSendIFrame(PcWordGet(conn->mediaSessionId));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ZirCM_ForceSendIFrame fail: 0x%x", ret);
        return 1;
    }
    return 0;
}

u32 TaskStopPlay(const u8 *, u32, u32, u32)
{
    return StopPlay();
}

u32 NotPair(const u8 *, u32, u32, u32)
{
    return NotifyPontivarKeyAppUnpaired() != 0 ? 1 : 0;
}

// The status is set before the application hears of it, so a callback that
// asks for the status sees the new one.
u32 Connecting(const u8 *, u32, u32, u32)
{
    if (GetZirStatus() != PC_STATUS_CONNECTING) {
        SetZirStatus(PC_STATUS_CONNECTING);
        (void)NotifyPontivarKeyAppConnecting();
    }
    return 0;
}

u32 Connected(const u8 *, u32, u32, u32)
{
    if (GetZirStatus() != PC_STATUS_CONNECT) {
        SetZirStatus(PC_STATUS_CONNECT);
        (void)NotifyPontivarKeyAppConnectSuccess();
    }
    return 0;
}

u32 Disconnected(const u8 *, u32, u32, u32 value2)
{
    if (GetZirStatus() != PC_STATUS_FREE) {
        SetZirStatus(PC_STATUS_FREE);
        (void)ProjectionClientNotifyDisconnect(value2, 0);
        PC_LOG(PC_LOG_INFO, "SyncDisconnectedStatus");
    }
    return 0;
}

u32 ConnectFailed(const u8 *, u32, u32, u32)
{
    SetZirStatus(PC_STATUS_FREE);
    return NotifyError(PC_KEY_ERR_CONNECT_FAILED);
}

u32 ConnectTimeout(const u8 *, u32, u32, u32)
{
    ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    bool updating = http != nullptr && PcWordGet(http->httpsStatus) == PC_HTTPS_CANCELING;
    SetZirStatus(PC_STATUS_FREE);
    return NotifyError(updating ? PC_KEY_ERR_UPDATING : PC_KEY_ERR_CONNECT_TIMEOUT);
}

u32 RequestSharing(const u8 *, u32, u32, u32)
{
    return 0;
}

u32 ShareSuccess(const u8 *, u32, u32, u32)
{
    if (GetZirStatus() != PC_STATUS_SEND) {
        SetZirStatus(PC_STATUS_SEND);
        (void)ProjectionClientNotifyStartPlay();
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        PC_LOG(PC_LOG_INFO, "SyncShareSuccessStatus isShareAudio: %d",
               cfg != nullptr ? static_cast<int>(PcWordGet(cfg->shareAudio)) : 0);
    }
    return 0;
}

u32 ShareStop(const u8 *, u32, u32, u32)
{
    PC_LOG(PC_LOG_INFO, "SyncStopShareStatus");
    if (GetZirStatus() == PC_STATUS_SEND) {
        SetZirStatus(PC_STATUS_CONNECT);
    }
    if (KeyAppProjection::m_encoderState.GetState() != ENCODER_IDLE) {
        return StopPlay();
    }
    PC_LOG(PC_LOG_INFO, "encoder is idel.");
    return 0;
}

u32 ErrorWithValue(const u8 *, u32, u32 value1, u32)
{
    return NotifyError(value1);
}

u32 DiagnoseFinish(const u8 *, u32, u32, u32)
{
    return NotifyPontivarKeyDiagnoseFinish() != 0 ? 1 : 0;
}

u32 ReverseControl(const u8 *body, u32 length, u32, u32)
{
    if (body == nullptr || length != PC_KEY_REVERSE_EVENT_LEN) {
        PC_LOG(PC_LOG_ERR, "len is nok %u", length);
        return 1;
    }
    ProjectionClientReverseCtrlNotify(body, length);
    return 0;
}

u32 ServerFeature(const u8 *, u32, u32 value1, u32)
{
    return ProjectionClientNotifyMouseFeature(value1) != 0 ? 1 : 0;
}

void HeartbeatTimerProc(void *)
{
    u32 missed = PcWordGet(g_missedHeartbeats);
    PC_LOG(PC_LOG_INFO, "request heart tiemrs = %d", static_cast<int>(missed));
    if (missed <= PC_KEY_HEARTBEAT_MISS_LIMIT) {
        (void)PcWordBump(g_missedHeartbeats);
        return;
    }
    u32 vendorId;
    std::string folder;
    {
        PcLockGuard<std::mutex> guard(g_hidLock, PC_LOCK_KEYAPP_HID);
        vendorId = g_hidVendorId;
        folder = g_hidFolder;
    }
    // Entries of the HID bus are named "BBBB:VVVV:PPPP.NNNN".
    bool present = false;
    DIR *dir = vendorId != 0 ? opendir(folder.c_str()) : nullptr;
    if (dir != nullptr) {
        for (struct dirent *e = readdir(dir); e != nullptr && !present; e = readdir(dir)) {
            unsigned bus = 0;
            unsigned vendor = 0;
            unsigned product = 0;
            unsigned index = 0;
            if (std::sscanf(e->d_name, "%4x:%4x:%4x.%4x", &bus, &vendor, &product, &index) == 4) {
                present = vendor == vendorId && product == PC_KEY_HID_PRODUCT_ID;
            }
        }
        (void)closedir(dir);
    }
    if (present) {
        PC_LOG(PC_LOG_INFO, "hid device exist, ignore");
        return;
    }
    PC_LOG(PC_LOG_INFO, "send quit to app");
    (void)NotifyQuitAPP();
}

// Task 115.
u32 KeyHeartbeat(const u8 *, u32, u32, u32)
{
    PcWordSet(g_missedHeartbeats, 0u);
    KeyAppProjection::SendMsg(PC_HID_OUT_HEARTBEAT_ACK, nullptr, 0);
    if (PcWordGet(g_heartBeatTimer) != nullptr) {
        return 0;
    }
    OsRelTimer timer = OsCreateRelTimerM(HeartbeatTimerProc, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOG(PC_LOG_ERR, "createreltimer heartBeatTimer fail");
        return 1;
    }
    PcWordSet(g_heartBeatTimer, timer);
    u32 ret = OsStartRelTimer(timer, PC_KEY_HEARTBEAT_MS, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "StartRelTimer heartBeatTimer fail: %#x", ret);
        OsRelTimer mine = PcWordSwap(g_heartBeatTimer, static_cast<OsRelTimer>(nullptr));
        if (mine != nullptr) {
            (void)OsFreeRelTimer(mine);
        }
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "StartRelTimer heartBeatTimer success");
    return 0;
}

void FreeHeartbeatTimer()
{
    OsRelTimer timer = PcWordSwap(g_heartBeatTimer, static_cast<OsRelTimer>(nullptr));
    if (timer != nullptr) {
        (void)OsFreeRelTimer(timer);
    }
    PcWordSet(g_missedHeartbeats, 0u);
}

// Task 116: the notification id is the message's sub-command.
u32 MirrorResult(const u8 *body, u32 length, u32 value1, u32 value2)
{
    u32 ret = ProjectionClientMsgSend(value1, 0, value2, length, 0, body, length, PC_TASK_NOTIFY, 0, PC_TASK_NOTIFY,
                                      0, PC_MSG_RESERVED, 0, 1);
    return ret != 0 ? 1 : 0;
}

u32 Mirror31005(const u8 *body, u32 length, u32 value1, u32 value2)
{
    MirrorCaps31005(body, length, value1, value2);
    return 0;
}

u32 Mirror40004(const u8 *body, u32 length, u32 value1, u32 value2)
{
    MirrorCaps40004(body, length, value1, value2);
    return 0;
}

u32 MirrorOpenChannel(const u8 *, u32, u32, u32)
{
    MirrorStartChannel();
    return 0;
}

u32 MirrorCloseChannel(const u8 *, u32, u32, u32)
{
    CloseMirrorSession();
    return 0;
}

u32 MirrorDeleteChannel(const u8 *, u32, u32, u32)
{
    DeleteMirrorSession();
    return 0;
}

u32 DoviStatusSync(const u8 *, u32, u32 value1, u32)
{
    AppSyncDoviStatus(value1);
    return 0;
}

u32 TerminalStatusSync(const u8 *, u32, u32 value1, u32)
{
    return NotifyTerminalStatusChanged(value1) != 0 ? 1 : 0;
}

u32 KeyVersionNotify(const u8 *body, u32 length, u32, u32)
{
    // The version field, cut at 63 characters and terminated.
    char text[kVersionTextLen + 1] = {0};
    u32 n = length < kVersionTextLen - 1 ? length : kVersionTextLen - 1;
    if (body != nullptr && n != 0) {
        std::memcpy(text, body, n);
    }
    return NotifyKeyVersionInfo(text, length != 0 ? 1u : 0u);
}

u32 NotifyAuth(const u8 *body, u32 length, u32, u32)
{
    PontivarCastAuthInfo info;
    if (body == nullptr || length < sizeof(info)) {
        PC_LOG(PC_LOG_ERR, "expected len %u, cur len %u", static_cast<u32>(sizeof(info)), length);
        return 1;
    }
    std::memcpy(&info, body, sizeof(info));
    return NotifyProjectionClientAuthIndication(&info) != 0 ? 1 : 0;
}

u32 NotifyClientList(const u8 *body, u32 length, u32, u32)
{
    // The page as a terminated text; the body holds at most 1000 bytes.
    char text[PC_USB_MSG_BODY_MAX + 1] = {0};
    if (body == nullptr || length == 0 || length > PC_USB_MSG_BODY_MAX) {
        PC_LOG(PC_LOG_ERR, "body is nullptr, len %u.", length);
        return 1;
    }
    std::memcpy(text, body, length);
    u32 textLen = static_cast<u32>(strnlen(text, sizeof(text) - 1)) + 1;
    return NotifyProjectionConnectingClientList(text, textLen) != 0 ? 1 : 0;
}

u32 NotifyTerminalCap(const u8 *body, u32 length, u32, u32)
{
    if (body == nullptr || length != PC_KEY_TERMINAL_CAP_BODY_LEN) {
        PC_LOG(PC_LOG_ERR, "body is nullptr, len %u.", length);
        return 1;
    }
    PcLockGuard<std::mutex> guard(KeyAppProjection::m_remoteDeviceCapLock, PC_LOCK_KEYAPP_DEVICE_CAP);
    KeyAppProjection::m_remoteDeviceCap.unused = body[0];
    return 0;
}

using Entry = KeyAppProjection::TaskEntry;

// TASK_DEAL_TABLE: built once at load, never changed.
const std::map<PontivarKeyApp::TaskID, Entry> TASK_DEAL_TABLE = {
    {0, {KeyGetAppEncodeCap, "key get app encode cap"}},
    {1, {NegotiateEncodeParam, "Negotiate encode params"}},
    {2, {SetMeetingStatus, "Set meeting status"}},
    {3, {ForceIFrame, "Force I frame"}},
    {4, {TaskStopPlay, "Stop play"}},
    {100, {NotPair, "Not Pair"}},
    {101, {Connecting, "Connecting"}},
    {102, {Connected, "Connected"}},
    {103, {Disconnected, "Disconnected"}},
    {104, {ConnectFailed, "Connect Failed"}},
    {105, {ConnectTimeout, "Connect timeout"}},
    {106, {RequestSharing, "Request sharing"}},
    {107, {ShareSuccess, "Share success"}},
    {108, {TaskStopPlay, "Share fail"}},
    {109, {ShareStop, "Share stop"}},
    {110, {ErrorWithValue, "Dovi status"}},
    {111, {DiagnoseFinish, "Diagnose Finish"}},
    {112, {ErrorWithValue, "Terminal status"}},
    {113, {ReverseControl, "Reverse control"}},
    {114, {ServerFeature, "Server Feature"}},
    {115, {KeyHeartbeat, "key heartbeat"}},
    {116, {MirrorResult, "Mirror Result"}},
    {117, {Mirror31005, "Mirror 31005"}},
    {118, {Mirror40004, "Mirror 40004"}},
    {119, {MirrorOpenChannel, "Mirror OpenChannel"}},
    {120, {MirrorCloseChannel, "Mirror CloseChannel"}},
    {121, {MirrorDeleteChannel, "Mirror DeleteChannel"}},
    {122, {DoviStatusSync, "DOVI status sync"}},
    {123, {TerminalStatusSync, "Terminal status sync"}},
    {126, {KeyVersionNotify, "key Version notify"}},
    {127, {NotifyAuth, "notify auth"}},
    {128, {NotifyClientList, "notify client list"}},
    {129, {NotifyTerminalCap, "notify terminal cap"}},
};

// ---- task "keyApp" ----

bool FromThisProcess(const TagMsgBlock *block)
{
    char own[OS_MSG_NAME_LEN] = {0};
    if (OsMsgGetProcName(own, sizeof(own)) != 0) {
        return false;
    }
    return strncmp(own, block->sendProcName, OS_MSG_NAME_LEN) == 0;
}

u32 KeyAppTaskProc(TagMsgBlock *block)
{
    if (block == nullptr || block->data == nullptr || block->dataLen < PC_MSG_HEAD_LEN) {
        PC_LOG(PC_LOG_ERR, "input notify msg is null");
        return 1;
    }
    // Only the client's own tasks post to "keyApp".
    if (!FromThisProcess(block)) {
        PC_LOG(PC_LOG_ERR, "key app msg from another process dropped");
        return 1;
    }
    ProjectionClientMsg head;
    std::memcpy(&head, block->data, sizeof(head));
    if (head.bodyLen > block->dataLen - PC_MSG_HEAD_LEN) {
        PC_LOG(PC_LOG_ERR, "recv bad interface msg, dataLen[%u]", block->dataLen);
        return 1;
    }
    if (head.msgId != PC_KEYAPP_HID_MSG) {
        PC_LOG(PC_LOG_INFO, "recv interface msg msgid[%#x], dataLen[%u]", head.msgId, block->dataLen);
        return 0;
    }
    const u8 *body = head.bodyLen != 0 ? static_cast<const u8 *>(block->data) + PC_MSG_HEAD_LEN : nullptr;
    ProcessHidMsgCallback(body, head.bodyLen);
    return 0;
}

void ReportTaskStart(int state)
{
    {
        PcLockGuard<std::mutex> guard(g_taskStart.lock, PC_LOCK_KEYAPP_TASK_START);
        g_taskStart.state = state;
    }
    g_taskStart.changed.notify_all();
}

void *KeyAppTaskThread(void *)
{
    u32 ret = OsMsgRegTask(PC_TASK_KEYAPP, kTaskDepth, KeyAppTaskProc);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "OsMsgRegTask fail,ret = %d", static_cast<int>(ret));
        (void)OsMsgUnregTask(nullptr, 0, PC_TASK_KEYAPP);
        ReportTaskStart(-1);
        return nullptr;
    }
    (void)OsPthreadSetName("KEY_APP_NOTIFY");
    KeyAppProjection::m_taskDealInfo.running.store(true, std::memory_order_release);
    ReportTaskStart(1);
    ret = OsMsgTaskRoutineByName(PC_TASK_KEYAPP);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Task hb routine by name failed:%#x.", ret);
    }
    return nullptr;
}

// Starts the task thread and waits (bounded) until "keyApp" takes messages.
u32 InitTaskDeal()
{
    {
        PcLockGuard<std::mutex> guard(g_taskStart.lock, PC_LOCK_KEYAPP_TASK_START);
        g_taskStart.state = 0;
    }
    int rc = OsPthreadCreate(&g_taskThread, nullptr, KeyAppTaskThread, nullptr);
    if (rc != 0) {
        PC_LOG(PC_LOG_ERR, "create key app task deal thread failed : %d!", rc);
        (void)OsMsgUnregTask(nullptr, 0, PC_TASK_KEYAPP);
        return 1;
    }
    g_taskThreadStarted = true;
    KeyAppProjection::m_taskDealInfo.threadHandle = static_cast<u64>(g_taskThread);
    PcLockHeld held(PC_LOCK_KEYAPP_TASK_START, &g_taskStart.lock);
    std::unique_lock<std::mutex> guard(g_taskStart.lock);
    (void)g_taskStart.changed.wait_for(guard, std::chrono::milliseconds(kTaskStartWaitMs),
                                       [] { return g_taskStart.state != 0; });
    return g_taskStart.state == 1 ? 0 : 1;
}

// Ends task "keyApp" and waits for its thread.
void StopTaskDeal()
{
    KeyAppProjection::m_taskDealInfo.running.store(false, std::memory_order_release);
    (void)OsMsgUnregTask(nullptr, 0, PC_TASK_KEYAPP);
    if (g_taskThreadStarted) {
        (void)OsPthreadJoin(g_taskThread, nullptr);
        g_taskThreadStarted = false;
    }
}

void SendInitProbes()
{
    for (u32 i = 0; i < kInitProbeCount; ++i) {
        USB_MSG msg;
        (void)memset_s(&msg, sizeof(msg), 0, sizeof(msg));
        msg.msgId = PC_HID_OUT_INIT;
        KeyAppProjection::SendMsg(msg);
        (void)OsSleepMs(kInitProbeSleepMs);
        PC_LOG(PC_LOG_INFO, "try to send init %u", i);
    }
}

void *InitHidThread(void *)
{
    (void)OsPthreadSetName("initHid");
    SendInitProbes();
    return nullptr;
}

void TryToInitHid()
{
    pthread_t thread;
    int rc = OsPthreadCreate(&thread, nullptr, InitHidThread, nullptr);
    if (rc != 0) {
        PC_LOG(PC_LOG_ERR, "create msg task failed:%#x!", static_cast<u32>(rc));
        SendInitProbes();
        return;
    }
    (void)OsPthreadDetach(thread);
}

// Slide-show status from reverse control.
void PptStatusCallback(i32 state)
{
    u32 n = PcWordBump(g_pptCount);
    if (n % kPptLogEvery == 0) {
        PC_LOG(PC_LOG_INFO, "No.%u ppt status : %d", n, static_cast<int>(state));
    }
    u32 status = static_cast<u32>(state);
    KeyAppProjection::SendMsg(PC_HID_OUT_PPT_STATUS, &status, sizeof(status));
}

void RealTimeReportCallback(const void *, u32)
{
    KeyAppProjection::NotifyActualEncodeParam(0);
}

void ScreenSizeChangeCallback(u32, u32, u32)
{
    KeyAppProjection::NotifyActualEncodeParam(1);
}

}  // namespace

u32 KeyAppProjection::DealNotifyMsg(PontivarKeyApp::TaskID task, const u8 *body, u32 length, u32 value1, u32 value2)
{
    if (task > PC_KEY_TASK_MAX) {
        PC_LOG(PC_LOG_ERR, "task msg send fail: msgid(%u)", task);
        return 1;
    }
    auto it = TASK_DEAL_TABLE.find(task);
    if (task != kReverseTask && it != TASK_DEAL_TABLE.end()) {
        PC_LOG(PC_LOG_INFO, "task msg: [%s]", it->second.name);
    }
    if (it == TASK_DEAL_TABLE.end()) {
        PC_LOG(PC_LOG_ERR, "key app task msgid = [%u]", task);
        return 1;
    }
    u32 ret = it->second.handler(body, body != nullptr ? length : 0, value1, value2);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "msg proc fail: msgid(%u), ret(%u)", task, ret);
        return 1;
    }
    return 0;
}

void KeyAppProjection::NotifyActualEncodeParam(u32 kind)
{
    ProjectionClientEncParam encode{};
    ProjectionClientEncParam network{};
    ProjectionClientEncScreenInfo screen{};
    if (GetActualEncodeParams(kind, &encode, &network, &screen) != 0) {
        PC_LOG(PC_LOG_ERR, "get actual encode params fail, kind %u", kind);
        return;
    }
    USB_MSG msg;
    (void)memset_s(&msg, sizeof(msg), 0, sizeof(msg));
    msg.msgId = PC_HID_OUT_ENCODE_PARAM;
    auto *raw = reinterpret_cast<u8 *>(&msg);
    u16 mainWidth = static_cast<u16>(screen.mainWidth);
    u16 mainHeight = static_cast<u16>(screen.mainHeight);
    u16 screenId = static_cast<u16>(screen.screenId);
    std::memcpy(raw + kMainWidthOffset, &mainWidth, sizeof(mainWidth));
    std::memcpy(raw + kMainHeightOffset, &mainHeight, sizeof(mainHeight));
    msg.value1 = screen.currentWidth;
    msg.value2 = screen.currentHeight;
    std::memcpy(raw + kScreenIdOffset, &screenId, sizeof(screenId));
    std::memcpy(msg.body, &network, sizeof(network));
    msg.bodyLen = static_cast<i16>(sizeof(network));
    SendMsg(msg);
}

u32 KeyAppProjection::Initialize(const NuviAppInfo &appInfo, PontivarNotifyCallback callback)
{
    if (KeyAppInitialize(&appInfo, callback, ScreenSizeChangeCallback) != 0) {
        PC_LOG(PC_LOG_ERR, "init key app failed.");
        return 1;
    }
    if (InitTaskDeal() != 0) {
        PC_LOG(PC_LOG_ERR, "init key app task deal failed.");
        StopTaskDeal();
        (void)KeyAppUninitialize();
        return 1;
    }
    ProjectionSetIsSupportHid(1);
    ProjectionClientReverseCtrlInit(PptStatusCallback);
    (void)RegisterRealTimeReportCallBack(RealTimeReportCallback);
    TryToInitHid();
    PC_LOG(PC_LOG_INFO, "KeyAppProjection::Initialize succeed");
    return 0;
}

u32 KeyAppProjection::UnInitialize()
{
    SendMsg(PC_HID_OUT_QUIT, nullptr, 0);
    (void)OsSleepMs(kQuitSleepMs);
    PC_LOG(PC_LOG_INFO, "release audio device: nothing to release");
    (void)RegisterRealTimeReportCallBack(nullptr);
    ProjectionClientReverseCtrlStop();
    ProjectionClientReverseCtrlUninit();
    StopTaskDeal();  // no heartbeat can start a timer after this
    FreeHeartbeatTimer();
    m_encoderState.SetState(ENCODER_IDLE);
    {
        PcLockGuard<std::mutex> guard(m_remoteDeviceCapLock, PC_LOCK_KEYAPP_DEVICE_CAP);
        m_remoteDeviceCap = PontivarRemoteDeviceCapabilitys{};
    }
    (void)KeyAppUninitialize();
    return 0;
}

u32 KeyAppProjection::SetHardEncoder(u32 mode)
{
    PC_LOG(PC_LOG_INFO, "Set Hard Encoder: %u", mode);
    PC_LOG(PC_LOG_INFO, "Enter Set Recreate Encode ");
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return 0;
    }
    u32 hw = mode != 0 ? 1u : 0u;
    if (PcWordSwap(cfg->encodeMode, hw) != hw) {
        UpdateVideoEncCap(true);
        UpdateCustomFormat();
    }
    if (GetZirStatus() != PC_STATUS_SEND) {
        PC_LOG(PC_LOG_INFO, "The current status is not presentation sending. ");
        return 1;
    }
    u8 codec[PC_KEY_CODEC_INFO_LEN] = {0};
    const u32 *first = hw != 0 ? kHwCodec : kSwCodec;
    std::memcpy(codec, first, sizeof(kHwCodec));
    const u32 one = 1;
    std::memcpy(codec + 7 * sizeof(u32), &one, sizeof(one));
    std::memcpy(codec + 8 * sizeof(u32), &one, sizeof(one));
    codec[kCodecCursorSwitchOffset] = cfg->cursorStreamSwitch;
    u16 rate = cfg->cursorFrameRate;
    std::memcpy(codec + kCodecCursorRateOffset, &rate, sizeof(rate));
    // The negotiation's result: a recreated encoder is a success.
    u32 ret = NegotiateEncodeParam(codec, sizeof(codec), 0, 0);
    ProjectionClientCapUpdateVidCodecParam();
    PC_LOG(PC_LOG_INFO, "out Set Recreate Encode ");
    return ret;
}

void ProjectionKeyAppSetHidDevice(u32 vendorId, const char *deviceFolder)
{
    PcLockGuard<std::mutex> guard(g_hidLock, PC_LOCK_KEYAPP_HID);
    g_hidVendorId = vendorId;
    g_hidFolder = deviceFolder != nullptr ? deviceFolder : PC_KEY_HID_DEVICE_FOLDER;
}
