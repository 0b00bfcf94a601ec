/*
 * INotifyUI: what the share event handler tells the user interface. The
 * operations run on the thread that delivers the facade's event (as a rule
 * the projection client's notify thread, sometimes the requesting thread),
 * never assumed to be the GUI thread: an implementation that touches
 * widgets hands the work to the GUI thread itself. Pointer arguments are
 * valid only during the call; copy what is kept.
 */
#ifndef INOTIFY_UI_H
#define INOTIFY_UI_H

#include <string>
#include <vector>

#include "nuvi_base.h"
#include "share_event_types.h"

class NUVI_API INotifyUI {
public:
    virtual void HandleConnectResult(device::nuvi::DeviceInfo *deviceInfo) = 0;
    virtual void HandleDisConnectResult() = 0;
    virtual void HandleStartSharingResult() = 0;
    virtual void HandleStopSharingResult() = 0;
    virtual void HandleGetRemoteSericeStatusResult(device::nuvi::RemoteServiceStatus *status) = 0;
    virtual void HandleUpdateMicMuteNotify(bool isMute) = 0;
    virtual void HandleUpdateSpeakerMuteNotify(bool isSpeakerMute) = 0;
    virtual void HandleUpdateCameraMuteNotfiy(bool isCameraMute) = 0;
    virtual void HandleUpdateSpeakerVolumeNotify(int volume) = 0;
    virtual void HandleUpdateChairManNotify(bool isChairMan) = 0;
    virtual void HandleDevConfStatusNotify(device::nuvi::ConfSate confState, device::nuvi::AuxState auxState) = 0;
    virtual void HandleServerStopShare(device::nuvi::ShareAppErr code) = 0;
    virtual void HandleServerDisconnect(device::nuvi::ShareAppErr code) = 0;
    virtual void HandleDisconnectbyNetwork(device::nuvi::ShareAppErr code) = 0;
    virtual void HandleError(device::nuvi::ShareAppErr code) = 0;
    virtual bool HandleDiscoverResult(device::nuvi::DiscoverResult *result) = 0;
    virtual bool HandleResolveIPResult(device::nuvi::DiscoverResult *result) = 0;
    virtual void HandleLeaveConference() = 0;
    virtual void HandleEndConference() = 0;
    virtual void HandleMouseStyleCapability(int style) = 0;
    virtual void HandleMouseSupportCapability(int support) = 0;
    virtual void HandRemoteDeviceCapability(device::nuvi::RemoteDeviceCapabilitys *caps) = 0;
    virtual void HandVersionResult(std::string version) = 0;
    virtual void HandSetTLSFailed(device::nuvi::ShareAppErr code, std::string text) = 0;
    virtual void HandCheckTLSFailed(device::nuvi::CertInfo *cert) = 0;
    virtual void HandUpdateCodeList(std::vector<std::string> codes) = 0;
    virtual void HandleStartReverseShareingResult(int result, device::nuvi::ViewSize size) = 0;
    virtual void HandleStopReverseSharingResult(int result) = 0;
    virtual void HandleOnMirrorControlAuthResult(int result) = 0;
    virtual void HandleOnMirrorStatusChanged(int errCode) = 0;
    virtual void HandleOnMirrorControlStatusResult(device::nuvi::RemoteServiceStatus *status) = 0;
    virtual void HandleOnMirrorControlSetRemoteBrightnessResult(int brightness) = 0;
    virtual void HandleOnMirrorControlSetRemoteAnnotationResult(int annotationState) = 0;
    virtual void HandleOnMirrorControlSetRemoteScreenSwitchResult(int projectedScreen) = 0;
    virtual void HandleOnUltrasoundScanResult(std::string code) = 0;
    virtual void HandleScreenPlugStatusChange(device::nuvi::ShareAppScreenInfo info) = 0;
    virtual void HandleSnapshotFinish(device::nuvi::ShareAppSnapshot *snapshot) = 0;
    virtual void HandleSnapshotFailed(device::nuvi::ShareAppScreenType type) = 0;
    virtual void HandleOnDecodeFirstFrameNotify() = 0;
    virtual void HandleOnMirrorControlToolBarStatusNotify(std::string status) = 0;
    virtual void HandleOnCastClientAuthListChangeNotify(std::vector<device::nuvi::ShareAppCastClientInfo> list) = 0;
    virtual void HandleOnCastAuthChangeNotify(device::nuvi::ShareAppCastAuthInfo info) = 0;
    virtual void HandleOnAudioDeviceStatusNotify(bool available, std::string name) = 0;
    /* true while the connection is being re-established, false once it is back. */
    virtual void HandleReconnectStatusNotify(bool reconnecting) = 0;

protected:
    /* Not deleted through the interface. */
    ~INotifyUI() = default;
};

#endif /* INOTIFY_UI_H */
