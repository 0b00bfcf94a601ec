/*
 * The graphical program's facade event handler. Each event is decided by
 * itself: most become one INotifyUI call, the failure operations only log
 * (the user interface hears of a failure through OnError), a discovery
 * result also asks the controller to connect and a connection result to
 * fetch the endpoint's latest client version. Everything runs on the
 * thread that delivers the event; the two pointers never change after
 * construction, so no lock is taken.
 */
#include "share_event_handler.h"

#include <string>

#include <QtGlobal>

using namespace device::nuvi;

/* Null targets and records are dropped with one line naming the place. */
#define HANDLER_NULL_PTR() qWarning("%d have NULL ptr !!", __LINE__)
// name must be a string literal, since it is joined to "receive " at compile time. The result is
// used as a format string, so a percent sign in it would be read as a conversion.
#define HANDLER_ENTRY(name) qInfo("receive " name)

/* An operation that only logs: its entry line, and the null line when no
 * target is set. */
#define HANDLER_LOG_ONLY(name)        \
    do {                              \
        HANDLER_ENTRY(name);          \
        if (m_notifyUI == nullptr) {  \
            HANDLER_NULL_PTR();       \
        }                             \
    } while (0)

// Takes both pointers or neither: if one is null, the other is not stored either. A later
// setEventHandler can supply the user interface but not the controller.
ShareEventHandler::ShareEventHandler(INotifyUI *notifyUI, ShareServiceController *controller)
{
    if (notifyUI == nullptr || controller == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    m_notifyUI = notifyUI;
    m_shareController = controller;
}

// Replaces the target with no lock and no wait, so it must not run while another thread is
// delivering an event. Null is accepted and makes the operations that need a target drop their
// events.
void ShareEventHandler::setEventHandler(INotifyUI *notifyUI)
{
    m_notifyUI = notifyUI;
}

/* ---- discovery ---- */

void ShareEventHandler::OnDiscoverResult(DiscoverResult *result)
{
    qInfo("receive onDiscorver");
    if (m_shareController == nullptr) {
        qWarning("share controller is null");
        return;
    }
    /* Connect reads the record, so a null one stops here too. */
    if (m_notifyUI == nullptr || result == nullptr) {
        // A missing user interface stops the connection as well, not just the notification. Past
        // this test, the answer of HandleDiscoverResult is ignored and the connection is requested
        // whatever it was.
        HANDLER_NULL_PTR();
        return;
    }
    (void)m_notifyUI->HandleDiscoverResult(result);
    /* The outcome arrives later as OnConnectResult, or OnError and
     * OnConnectFailed. The password's only copy is Connect's by-value
     * argument, which Connect wipes; no other copy is made here. */
    (void)m_shareController->Connect(result->addressList, 0, result->connPwd);
}

// Logs only its entry line and does not look at the target, so it behaves the same with or without
// one.
void ShareEventHandler::OnDiscoverFailed(ShareAppErr, std::string)
{
    HANDLER_ENTRY("OnDiscoverFailed");
}

// Unlike OnDiscoverResult, this never asks the controller to connect. The record is not read here,
// so a null result is handed to the user interface as it is.
void ShareEventHandler::OnResolveIPResult(DiscoverResult *result)
{
    qInfo("receive onDiscorver");
    if (m_shareController == nullptr) {
        qWarning("share controller is null");
        return;
    }
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    // The answer decides nothing but this log line. A bridge with no linked window answers false,
    // so the line is then left out.
    if (m_notifyUI->HandleResolveIPResult(result)) {
        qInfo(" ONLY DISCOVER ");
    }
}

/* ---- connection ---- */

void ShareEventHandler::OnConnectResult(DeviceInfo *deviceInfo)
{
    HANDLER_ENTRY("OnConnectResult");
    /* Asked whatever follows: the answer comes as its own event. */
    if (m_shareController != nullptr) {
        (void)m_shareController->GetSDKLatestVersion();
    }
    // Tested after the version request, so a missing target does not hold that request back.
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    // A null record still lets the version request above go out, but the user interface is not
    // told of the connection. It gets its own message so that the log tells it apart from a
    // missing target.
    if (deviceInfo == nullptr) {
        qWarning("deviceInfo is null, so return");
        return;
    }
    m_notifyUI->HandleConnectResult(deviceInfo);
}

// The entry line is written only when a target is set; without one, the log shows just the null
// line. Code and text are not used here.
void ShareEventHandler::OnConnectFailed(ShareAppErr, std::string)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnConnectFailed");
}

// The result value is ignored: whatever it is, the user interface is told of the disconnection.
void ShareEventHandler::OnDisconnectResult(int)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnDisconnectResult");
    m_notifyUI->HandleDisConnectResult();
}

void ShareEventHandler::OnDisconnectFailed(ShareAppErr, std::string)
{
    // The macro is a single statement thanks to its do-while wrapper, but it does not return from
    // the function. Code placed after it runs even when no target is set, which the mute results
    // below depend on.
    HANDLER_LOG_ONLY("OnDisconnectFailed");
}

/* ---- sharing ---- */

void ShareEventHandler::OnSharePlayResult()
{
    // With the test ahead of the entry line, a dropped event leaves only the null line in the log.
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    qInfo("NuviUI receive OnSharePlayResult");
    m_notifyUI->HandleStartSharingResult();
}

void ShareEventHandler::OnSharePlayFailed(ShareAppErr code, std::string message)
{
    // Logged before the target is tested, so code and message are recorded even when there is no
    // user interface. The cast gives %d the int it expects.
    qInfo("NuviUI receive OnSharePlayFailed, errorCode: %d, errorMsg: %s", static_cast<int>(code), message.c_str());
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
    }
}

// The result value is ignored, as in OnDisconnectResult.
void ShareEventHandler::OnShareStopResult(int)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnShareStopResult");
    m_notifyUI->HandleStopSharingResult();
}

void ShareEventHandler::OnShareStopFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnShareStopFailed");
}

/* ---- endpoint devices and conference ---- */

void ShareEventHandler::OnGetRemoteServiceStatusResult(RemoteServiceStatus *status)
{
    // One message covers both causes, so the log does not say whether the target or the record was
    // null.
    if (m_notifyUI == nullptr || status == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnGetRemoteServiceStatusResult");
    m_notifyUI->HandleGetRemoteSericeStatusResult(status);
}

void ShareEventHandler::OnGetRemoteServiceStatusFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnGetRemoteServiceStatusFailed");
}

void ShareEventHandler::OnSetRemoteMicMuteResult(int result)
{
    HANDLER_LOG_ONLY("OnSetRemoteMicMuteResult");
    // The endpoint's set result reaches here only when it accepted (a
    // refusal arrives as the request's error): 0 is no acceptance.
    if (result == 0) {
        // Reached without a target too, since the macro above does not return. A result of 0 gives
        // the entry line and this warning, a result of 1 the entry line alone. Nothing is passed
        // to the user interface here; HandleUpdateMicMuteNotify is called from
        // OnRemoteServiceStatusChangedNotify.
        qWarning("receive set remote mic mute failed");
    }
}

void ShareEventHandler::OnSetRemoteMicMuteFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnSetRemoteMicMuteFailed");
}

// The value is not examined, so unlike the mute results a 0 here brings no warning.
void ShareEventHandler::OnSetRemoteSpeakerVolumeResult(int)
{
    HANDLER_LOG_ONLY("OnSetRemoteSpeakerVolumeResult");
}

void ShareEventHandler::OnSetRemoteSpeakerVolumeFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnSetRemoteSpeakerVolumeFailed");
}

void ShareEventHandler::OnSetRemoteSpeakerMuteResult(int result)
{
    HANDLER_LOG_ONLY("OnSetRemoteSpeakerMuteResult");
    // Same rule as for the microphone: 0 means the endpoint did not accept.
    if (result == 0) {
        qWarning("receive set remote speaker mute failed");
    }
}

void ShareEventHandler::OnSetRemoteSpeakerMuteFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnSetRemoteSpeakerMuteFailed");
}

void ShareEventHandler::OnSetRemoteCameraMuteResult(int result)
{
    HANDLER_LOG_ONLY("OnSetRemoteCameraMuteResult");
    // Same rule as for the microphone; the user interface is not called from here.
    if (result == 0) {
        qWarning("receive set remote camera mute failed");
    }
}

void ShareEventHandler::OnSetRemoteCameraMuteFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnSetRemoteCameraMuteFailed");
}

void ShareEventHandler::OnSetLeaveConferenceResult(int result)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnSetLeaveConferenceResult");
    // Logged before the value is tested, so a refused leave can still be seen in the log.
    qInfo("result = %d", result);
    // The endpoint reports a refused leave as 0; the state stays as it is.
    if (result != 0) {
        m_notifyUI->HandleLeaveConference();
    }
}

void ShareEventHandler::OnSetLeaveConferenceFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnSetLeaveConferenceFailed");
}

void ShareEventHandler::OnSetEndConferenceResult(int result)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    qInfo("receive OnSetEndConferenceResult retult = %d", result);
    // Works like the leave result: 0 ends with the log line, and any other value, negative ones
    // included, tells the user interface that the conference has ended.
    if (result != 0) {
        m_notifyUI->HandleEndConference();
    }
}

void ShareEventHandler::OnSetEndConferenceFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnSetEndConferenceFailed");
}

// Brings the answer to the request made in OnConnectResult. It is a separate event, so the target
// is tested again here.
void ShareEventHandler::OnGetSDKLatestVersionResult(std::string version)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnGetSDKLatestVersionResult");
    qInfo("service version = %s", version.c_str());
    m_notifyUI->HandVersionResult(version);
}

void ShareEventHandler::OnGetSDKLatestVersionFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnGetSDKLatestVersionFailed");
}

// Unlike the operations that only log a failure, this one has its own user interface call and
// hands on both code and text.
void ShareEventHandler::OnSetTLSFailed(ShareAppErr code, std::string message)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnSetTLSFailed");
    m_notifyUI->HandSetTLSFailed(code, message);
}

/* ---- cursor and enhancements ---- */

void ShareEventHandler::OnMouseShapeNotify(int value)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnMouseShapeNotify");
    qInfo("OnMouseShapeNotify = %d", value);
    // The value goes on unchanged, with no range check here.
    m_notifyUI->HandleMouseStyleCapability(value);
}

void ShareEventHandler::OnMouseSupportNotify(int value)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnMouseSupportNotify");
    qInfo("OnMouseSupportNotify = %d", value);
    m_notifyUI->HandleMouseSupportCapability(value);
}

void ShareEventHandler::OnSetMouseShapeFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnSetMouseShapeFailed");
}

void ShareEventHandler::OnEnhancementsFailed(ShareAppErr, std::string)
{
    HANDLER_LOG_ONLY("OnEnhancementsFailed");
}

/* ---- endpoint state ---- */

void ShareEventHandler::OnRemoteServiceStatusChangedNotify(RemoteServiceStatus *status, int mask)
{
    // The cases below read fields of status, so a null record has to stop before the switch,
    // whatever the mask.
    if (m_notifyUI == nullptr || status == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnRemoteServiceStatusChangedNotify");
    /* One item per call: the mask names it, compared whole. */
    switch (mask) {
        case REMOTE_STATUS_MIC_MUTE:
            HANDLER_ENTRY("OnUpdateRemoteMicMuteNotify");
            // The endpoint's flags are compared with 0 to make a bool, so any non-zero value, 2 as
            // much as 1, counts as muted. The same holds for the camera, speaker and chairman
            // cases.
            m_notifyUI->HandleUpdateMicMuteNotify(status->isMute != 0);
            break;
        case REMOTE_STATUS_CAMERA_MUTE:
            HANDLER_ENTRY("OnUpdateRemoteCameraMuteNotify");
            m_notifyUI->HandleUpdateCameraMuteNotfiy(status->isCameraMute != 0);
            break;
        case REMOTE_STATUS_VOLUME:
            HANDLER_ENTRY("OnUpdateRemoteSpeakerVloumeNotify");
            // The volume is passed on as the number received, neither clamped nor scaled.
            m_notifyUI->HandleUpdateSpeakerVolumeNotify(status->volume);
            break;
        case REMOTE_STATUS_SPEAKER_MUTE:
            HANDLER_ENTRY("OnUpdateRemoteSpeakerMuteNotify");
            m_notifyUI->HandleUpdateSpeakerMuteNotify(status->isSpeakerMute != 0);
            break;
        case REMOTE_STATUS_CHAIRMAN:
            HANDLER_ENTRY("OnUpdateRemoteChariManNotify");
            m_notifyUI->HandleUpdateChairManNotify(status->isChairman != 0);
            break;
        // A mask equal to none of the five constants leaves only the entry line in the log; the
        // user interface is not called.
        default:
            break;
    }
}

void ShareEventHandler::OnDevConfStateNotify(ConfSate confState, AuxState auxState)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnDevConfStateNotify");
    m_notifyUI->HandleDevConfStatusNotify(confState, auxState);
}

// Splits one event into four user interface calls by status and, for a disconnection, by reason. A
// status outside the four handled here is dropped without a log line.
void ShareEventHandler::OnShareStatusChangedNotify(ShareAppServerStatus status, ShareAppErr reason)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    if (status == SHARE_STATUS_STOP_SHARE) {
        qInfo("receive STOP SHARE");
        m_notifyUI->HandleServerStopShare(reason);
    } else if (status == SHARE_STATUS_DISCONNECT) {
        // The reason separates a lost network from an end by the server: SHARE_ERR_DISCONNECT goes
        // to HandleDisconnectbyNetwork, and any other reason goes to HandleServerDisconnect with
        // its code.
        if (reason == SHARE_ERR_DISCONNECT) {
            qInfo("Network STOP connect");
            m_notifyUI->HandleDisconnectbyNetwork(SHARE_ERR_DISCONNECT);
        } else {
            qInfo("receive STOP connect");
            m_notifyUI->HandleServerDisconnect(reason);
        }
    } else if (status == SHARE_STATUS_RECONNECTING || status == SHARE_STATUS_RECONNECTED) {
        // The chosen text is used as the format string, which works because neither literal
        // contains a percent sign.
        qInfo(status == SHARE_STATUS_RECONNECTING ? "receive RECONNECTING" : "receive RECONNECTED");
        // Both statuses share one call: SHARE_STATUS_RECONNECTING sends true and
        // SHARE_STATUS_RECONNECTED sends false. The reason is not passed on.
        m_notifyUI->HandleReconnectStatusNotify(status == SHARE_STATUS_RECONNECTING);
    }
}

void ShareEventHandler::OnRemoteDeviceCapabilityNotify(RemoteDeviceCapabilitys *caps)
{
    if (m_notifyUI == nullptr || caps == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    m_notifyUI->HandRemoteDeviceCapability(caps);
}

// The message text is unused. What extra points to depends on the code, and it is looked at for
// the certificate code only.
void ShareEventHandler::OnError(ShareAppErr code, std::string, void *extra)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    if (code == SHARE_ERR_VERIFY_CERTIFICATE) {
        // The cast from void pointer checks nothing, so whoever raises this code must pass a
        // CertInfo or null. The return that follows keeps a certificate failure from also being
        // reported through HandleError.
        m_notifyUI->HandCheckTLSFailed(static_cast<CertInfo *>(extra));
        return;
    }
    m_notifyUI->HandleError(code);
}

/* ---- reverse sharing and mirror control ---- */

void ShareEventHandler::OnStartReverseShareingResult(int result, ViewSize size)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnStartReverseShareingResult");
    m_notifyUI->HandleStartReverseShareingResult(result, size);
}

void ShareEventHandler::OnStopReverseSharingResult(int result)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    HANDLER_ENTRY("OnStopReverseSharingResult");
    m_notifyUI->HandleStopReverseSharingResult(result);
}

void ShareEventHandler::OnMirrorControlAuthResult(int result)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    qInfo("OnMirrorControlAuthResult");
    m_notifyUI->HandleOnMirrorControlAuthResult(result);
}

// The value is forwarded as received; the bridge's matching operation takes it as errCode.
void ShareEventHandler::OnMirrorStatusChanged(int value)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    qInfo("OnMirrorStatusChanged");
    m_notifyUI->HandleOnMirrorStatusChanged(value);
}

void ShareEventHandler::OnMirrorControlStatusResult(RemoteServiceStatus *status)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    qInfo("OnMirrorControlStatusResult");
    // Nothing here reads the record, and a null status reaches the user interface unchanged.
    // OnRemoteServiceStatusChangedNotify differs in that it reads the fields itself and so stops
    // on null.
    m_notifyUI->HandleOnMirrorControlStatusResult(status);
}

void ShareEventHandler::OnMirrorControlSetRemoteBrightnessResult(int value)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    qInfo("OnMirrorControlSetRemoteBrightnessResult");
    m_notifyUI->HandleOnMirrorControlSetRemoteBrightnessResult(value);
}

void ShareEventHandler::OnMirrorControlSetRemoteAnnotationResult(int value)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    qInfo("OnMirrorControlSetRemoteAnnotationResult");
    m_notifyUI->HandleOnMirrorControlSetRemoteAnnotationResult(value);
}

void ShareEventHandler::OnMirrorControlSetRemoteScreenSwitchResult(int value)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    qInfo("OnMirrorControlSetRemoteScreenSwitchResult");
    m_notifyUI->HandleOnMirrorControlSetRemoteScreenSwitchResult(value);
}

/* ---- local screens, snapshots and other notifications ---- */

void ShareEventHandler::OnScreenPlugStatusChange(ShareAppScreenInfo info)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    m_notifyUI->HandleScreenPlugStatusChange(info);
}

void ShareEventHandler::OnSnapshotFinish(ShareAppSnapshot *snapshot)
{
    // A null snapshot is dropped here with the null line, so the user interface is called only
    // with a record.
    if (m_notifyUI == nullptr || snapshot == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    m_notifyUI->HandleSnapshotFinish(snapshot);
}

void ShareEventHandler::OnSnapshotFailed(ShareAppErr, std::string screen)
{
    // Comes before the target test, so the screen is logged even if nobody can be told.
    qInfo("receive OnSnapshotFailed, screen: %s", screen.c_str());
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    /* The error itself has already come through OnError. */
    m_notifyUI->HandleSnapshotFailed(screen == "1" ? SHARE_SCREEN_SECOND : SHARE_SCREEN_PRIMARY);
}

// The integer is ignored, and the text is passed on whatever its value.
void ShareEventHandler::OnUltrasoundScanResultNotify(int, std::string text)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    m_notifyUI->HandleOnUltrasoundScanResult(text);
}

// The list is handed on as received, so an empty one still reaches the user interface.
void ShareEventHandler::OnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo> list)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    m_notifyUI->HandleOnCastClientAuthListChangeNotify(list);
}

void ShareEventHandler::OnCastAuthChangeNotify(ShareAppCastAuthInfo info)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    m_notifyUI->HandleOnCastAuthChangeNotify(info);
}

void ShareEventHandler::OnMirrorControlToolBarStatusNotify(std::string status)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    m_notifyUI->HandleOnMirrorControlToolBarStatusNotify(status);
}

void ShareEventHandler::OnAudioDeviceChangedNotify(bool available, std::string name)
{
    if (m_notifyUI == nullptr) {
        HANDLER_NULL_PTR();
        return;
    }
    // Both values go on together, also when available is false; the name is not checked for being
    // empty.
    m_notifyUI->HandleOnAudioDeviceStatusNotify(available, name);
}
