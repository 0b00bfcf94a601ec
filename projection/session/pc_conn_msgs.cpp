// The connection's own control messages and the application's connection
// requests: connect and disconnect (API 1 and 2), the version query (API 5),
// the teardown of a connection (API 14), and the endpoint's connect result,
// heartbeat answer, reconnect acknowledgement, quit and version record.
//
// API handlers run on the client task "process"; message handlers run on the
// control channel's receive thread. The endpoint's quit hands the teardown
// to "process" (API 14) because the teardown joins the receive thread.
#include "pc_dispatch.h"

#include <cstring>

#include "pc_app_channel.h"
#include "pc_caps.h"
#include "pc_channel.h"
#include "pc_cfg.h"
#include "pc_connect.h"
#include "pc_devices.h"
#include "pc_keepalive.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_trust.h"
#include "secbnd.h"
#include "pc_reverse_ctrl.h"
#include "pc_media_face.h"

namespace {

constexpr u32 kConnectRefused = 0;
constexpr u32 kCursorShapeNone = 255;
constexpr u32 kShareStatusStopped = 3;
constexpr u32 kShareReasonEndpointQuit = 3;
constexpr u32 kConnectResultOk = 1;
// The version record carries its text in bytes 4 to 67, so a usable record has at least 68 bytes.
// ProjectionClientRspVersionInfo relies on both constants for its length check and for the pointer
// it passes on.
constexpr u32 kVersionTextOffset = 4;
constexpr u32 kVersionTextLen = 64;

void ClearMediaCapsAnswered()
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg != nullptr) {
        PcWordSet(cfg->mediaCapsAnswered, 0);
    }
}

// ProjectionClientConnect sets this word to 1 at the start of an application connect. The user's
// disconnect and the endpoint's quit both take it back to 0 through this helper.
void ClearContinueFlag()
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record != nullptr) {
        PcWordSet(record->continueFlag, 0);
    }
}

PcConnMirrorHooks g_mirror = {nullptr, nullptr};  // set when the library loads

// A missing hook is logged and otherwise ignored, so the disconnect and quit paths that call this
// still finish their remaining resets and notifications.
void MirrorSessionClose()
{
    if (g_mirror.closeSession == nullptr) {
        PC_LOG(PC_LOG_ERR, "no mirror hook registered: session close");
        return;
    }
    (void)g_mirror.closeSession();
}

void MirrorSessionDelete()
{
    if (g_mirror.deleteSession == nullptr) {
        PC_LOG(PC_LOG_ERR, "no mirror hook registered: session end");
        return;
    }
    (void)g_mirror.deleteSession();
}

}  // namespace

// Copies the structure, so the caller's object need not outlive the call. The pointer itself must
// not be null, while either hook inside may be: the two wrappers above test their own hook before
// calling it.
void PcConnSetMirrorHooks(const PcConnMirrorHooks *hooks)
{
    g_mirror = *hooks;
}

u32 ProjectionClientConnectServ(u32 msgId, const void *info, u32 length)
{
    (void)msgId;
    // The length has to match exactly, because the body is read as a PontivarConnectDevInfo right
    // after this test.
    if (info == nullptr || length != sizeof(PontivarConnectDevInfo)) {
        PC_LOG(PC_LOG_ERR, "need len %u, cur len %u", static_cast<u32>(sizeof(PontivarConnectDevInfo)), length);
        return kConnectRefused;
    }
    // Zero means the attempt ran to its end, not that a session exists. A refused password, for
    // example, reaches the application as an error notification while the call still returns
    // PROJECTION_E_OK.
    u32 ret = ProjectionClientConnect(static_cast<const PontivarConnectDevInfo *>(info));
    if (ret == 0 && !IsSupportDovi()) {
        (void)ProjectionClientCapSwitchAudioDev(1);
    }
    return ret;
}

void ProjectionClientResetDeviceCapbility(void)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        return;
    }
    // Serial number, multi-detection and RTP-priority flags stay.
    ProjectionClientEditRemoteDevCap(
        [](PontivarRemoteDeviceCapabilitys *cap, void *) {
            cap->hasCam = 0;
            cap->hasMic = 0;
            cap->isSupportDOVI = 0;
            cap->maxVolume = 0;
            cap->isSupportTranscode = 0;
            cap->DOVISwitchStatus = 0;
            cap->DOVIDriverStatus = 0;
            cap->isSupportMirrorControl = 0;
            cap->mirrorControlStatus = 0;
            cap->maxBrightness = 0;
            cap->mirrorSupportAnnotate = 0;
            cap->isDOVIDriverError = 0;
        },
        nullptr);
    PC_LOG(PC_LOG_INFO, "reset doviDriverStatus");
}

// Puts control types and authorisation back to their starting values. Authorised starts at 1 for
// both mirror and projection, the same values ProResponseAuthSuccess writes when a new session is
// granted.
void ProjectionClientResetAuthState(void)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        return;
    }
    PcWordSet(record->mirrorCtrlType, 1);
    PcWordSet(record->projectionCtrlType, 0);
    PcWordSet(record->mirrorAuthorised, 1);
    PcWordSet(record->projectionAuthorised, 1);
    PcWordSet(record->connectingListMode, 0);
    // Empties the list of connecting clients and reports the empty list.
    (void)ProjectionClientReportEmptyClientList();
}

// Tears the connection down step by step: control channel, HTTPS client, reverse control, media,
// mirror session, then counters and status words. A failing step is logged and the next one still
// runs, because stopping halfway would leave the status at disconnecting and PreProc would refuse
// later connects. The result is 0 on each path.
u32 ProjectionClientCloseConnectChannel(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    (void)body;
    (void)bodyLen;
    PC_LOG(PC_LOG_INFO, "close connect enter");
    const u32 *glb = PcConnectFlag();
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (glb == nullptr || record == nullptr || ProjectionClientGetHttpsClientGlbMngr() == nullptr) {
        PC_LOG(PC_LOG_ERR, "global pointer is null.");
        return 0;
    }
    // Both status words must be free for the short way out; if only one is, the full teardown
    // runs. A failed attempt can ask for the close more than once, and a repeat that finds both
    // free just clears the connect flag.
    if (GetHttpsStatus() == PC_HTTPS_FREE && GetZirStatus() == PC_STATUS_FREE) {
        ProjectionClientSetGlbMngrConnectFlag(0);
        PC_LOG(PC_LOG_INFO, "Status is free");
        return 0;
    }
    // PreProc accepts a connect only at PC_HTTPS_FREE, so from here until the status is set free
    // below a new attempt is answered with the busy status.
    SetZirStatus(PC_STATUS_DISCONNECTING);
    SetHttpsStatus(PC_HTTPS_DISCONNECTING);

    u32 ret = ProjectionClientCloseTcpConnect();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientCloseTcpConnect fail: 0x%x", ret);
    }
    ret = ProjectionClientCloseHttpConnect();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientCloseHttpConnect fail: 0x%x", ret);
    }
    ProjectionClientReverseCtrlStop();
    // The share's media goes on the media worker, behind what waits there.
    ProjectionMediaWorker::Run([] {
        (void)ProjectionClientSetMouseShape(kCursorShapeNone);
        // The lambda captures nothing and keeps its result in its own local, so it does not depend
        // on this function's variables if the worker gets to it after the return.
        u32 closed = ProjectionClientCloseMediaChannel();
        if (closed != 0) {
            PC_LOG(PC_LOG_ERR, "ProjectionClientCloseMediaChannel fail: 0x%x", closed);
        }
        (void)ProjectionClientCapSwitchAudioDev(0);
    });
    MirrorSessionDelete();
    (void)NuviChannelUpdateConnectStatus(0);

    record->mediaSessionId = 0;
    PcWordSet(record->rtcpCount, 0);
    PcWordSet(record->rtcpMiss, 0);
    PcWordSet(record->rtcpLost, 0);
    // The status words go back to free only after the closing steps above, since free is what lets
    // the next connect in.
    ProjectionClientSetGlbMngrConnectFlag(0);
    SetZirStatus(PC_STATUS_FREE);
    SetHttpsStatus(PC_HTTPS_FREE);
    ProjectionClientResetAudioCapability();
    PC_LOG(PC_LOG_INFO, "close connect end");
    return 0;
}

// The quiet variant of the disconnect: it sends no quit message, raises no disconnect notification
// and leaves the device capabilities and authorisation words alone.
u32 ProjectionClientDisconnectSrvWithoutNotify(void)
{
    if (GetHttpsStatus() == PC_HTTPS_FREE) {
        PC_LOG(PC_LOG_INFO, "Not in connection!");
        return 0;
    }
    return ProjectionClientCloseConnectChannel(PC_API_CLOSE_CONNECTION, nullptr, 0);
}

u32 ProjectionClientDisconnectSrv(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    (void)body;
    (void)bodyLen;
    PC_LOG(PC_LOG_INFO, "ProjectionClientDisconnectSrv IN");
    ClearMediaCapsAnswered();
    ProjectionClientResetAudioCapability();
    ProjectionClientResetAuthState();

    // A running reconnection stops here.
    ClearContinueFlag();
    // Without a connection only the quit message and the teardown are skipped. The resets and the
    // disconnect notification still happen, so the application gets its answer in both cases.
    if (GetHttpsStatus() == PC_HTTPS_FREE) {
        PC_LOG(PC_LOG_INFO, "Not in connection!");
    } else {
        // The quit message has to go out before the teardown, which closes the control channel
        // that carries it.
        u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION, PC_TCP_SUB_ID_QUIT,
                                                     0, nullptr);
        if (ret != 0) {
            // The endpoint may never hear of it, but the user asked to leave:
            // the session ends here all the same.
            PC_LOG(PC_LOG_ERR, "SendCtrlMessageToDev[%d] quit connect error",
                   static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION));
        }
        (void)ProjectionClientCloseConnectChannel(PC_API_CLOSE_CONNECTION, nullptr, 0);
    }
    (void)ProjectionClientNotifyDisconnect(0, 0);

    ProjectionClientResetDeviceCapbility();
    MirrorSessionClose();
    (void)ProjectionClientCapSwitchAudioDev(0);
    PC_LOG(PC_LOG_INFO, "ProjectionClientDisconnectSrv OUT");
    return 0;
}

// Only sends the question. The answer arrives later in ProjectionClientRspVersionInfo, and both
// routes end in ProjectionClientNotifyUpgradeInfo: a failed send reports its error code with no
// text, an answer reports 0 with the text.
u32 ProjectionClientGetSdkLastestVersion(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    (void)body;
    (void)bodyLen;
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ,
                                                 PC_TCP_SUB_ID_VERSION_REQ, 0, nullptr);
    if (ret != 0) {
        (void)ProjectionClientNotifyUpgradeInfo(ret, nullptr, 0);
    }
    return ret;
}

// Changes no state: a param1 other than 1 is logged with the reason from param2, and nothing is
// closed or reported from here.
void ProjectionClientConnectResult(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)body;
    (void)length;
    if (param1 != kConnectResultOk) {
        PC_LOG(PC_LOG_ERR, "Connect target failed, reason: %u[4: busy]", param2);
    }
}

void ProjectionClientHeartBeatRsp(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)body;
    (void)length;
    (void)param1;
    (void)param2;
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        return;
    }
    // One answer cancels the whole run of misses: a count of 2 goes to 0, not to 1.
    PcWordSet(record->heartMissCount, 0);
    PcWordSet(record->heartAnswered, 1);
}

void ProjectionClientReconnectAck(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)body;
    (void)length;
    (void)param1;
    (void)param2;
    PC_LOG(PC_LOG_INFO, "recv server connect ack");
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        return;
    }
    // The count is read before it is cleared, as it is the only evidence here that a reconnection
    // was running. With a count of 0 the acknowledgement still frees the timer, but the
    // application is told nothing.
    const bool reconnecting = PcWordGet(record->reconnectCount) != 0;
    PcWordSet(record->reconnectCount, 0);
    ProjectionClientFreeReconnectTimer();
    if (reconnecting) {
        (void)ProjectionClientNotifyShareStatus(PC_SHARE_STATUS_RECONNECTED, 0);
    }
}

// Passes on a pointer into the received record, not a copy, together with the fixed length of 64.
// No terminator is looked for, so the length is what bounds the text. A record of 67 bytes is
// refused, one of 68 is accepted.
void ProjectionClientRspVersionInfo(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    if (body == nullptr || length == 0) {
        PC_LOG(PC_LOG_ERR, "the restart encode data is null");
        return;
    }
    // The text is read from inside the record, so the record must hold it.
    if (length < kVersionTextOffset + kVersionTextLen) {
        PC_LOG(PC_LOG_ERR, "version record too short: %u", length);
        return;
    }
    (void)ProjectionClientNotifyUpgradeInfo(0, reinterpret_cast<const char *>(body + kVersionTextOffset),
                                            kVersionTextLen);
}

// The endpoint's counterpart to ProjectionClientDisconnectSrv. It does the same resets but sends
// no quit message, and it reports a stopped share with the endpoint as the reason instead of a
// disconnect.
void ProjectionClientQuitConnection(const u8 *body, u32 length, u32 param1, u32 param2)
{
    (void)body;
    (void)length;
    (void)param1;
    (void)param2;
    PC_LOG(PC_LOG_INFO, "ProjectionClientQuitConnection start");
    ClearContinueFlag();
    ClearMediaCapsAnswered();
    (void)ProjectionClientCapSwitchAudioDev(0);
    ProjectionClientResetDeviceCapbility();
    // Only requests the teardown, so the resets around this line must not count on the channel
    // being closed already.
    ProjectionClientNotifyCloseConnection();
    MirrorSessionClose();
    ProjectionClientResetAuthState();
    (void)ProjectionClientNotifyShareStatus(kShareStatusStopped, kShareReasonEndpointQuit);
}
