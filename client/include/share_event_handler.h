/*
 * ShareEventHandler: the graphical program's facade event handler. Most
 * events become one INotifyUI call; a discovery result also asks the
 * controller to connect, a connection result to fetch the latest client
 * version. Runs on the thread that delivers the event; holds no lock and
 * remembers nothing between events.
 */
#ifndef SHARE_EVENT_HANDLER_H
#define SHARE_EVENT_HANDLER_H

#include <string>
#include <vector>

#include "inotify_ui.h"
#include "ishare_event_handler.h"
#include "nuvi_base.h"
#include "share_service_controller.h"

/* Control enters on a thread of the service and leaves through m_notifyUI; the main window then
   moves to its own thread with queued signals. Because nothing is kept between events, an event
   can be handled without knowing which came before it, and whatever must last is held by the
   window or the controller. */
class NUVI_API ShareEventHandler : public device::nuvi::IShareEventHandler {
public:
    /* Stores both only when both are non-null. */
    ShareEventHandler(INotifyUI *notifyUI, device::nuvi::ShareServiceController *controller);
    /* Deletes neither the target nor the controller, so whoever created them has to keep both
       alive for as long as events can arrive. */
    ~ShareEventHandler() override = default;
    /* Not copyable, so there is no second handler that would pass the same events on to the same
       target. */
    ShareEventHandler(const ShareEventHandler &) = delete;
    ShareEventHandler &operator=(const ShareEventHandler &) = delete;

    /* No lock guards the stored pointer, so a swap is not synchronised with events being
       delivered. A main window that comes and goes is linked through NotifyUIEvent::setMainWindow
       instead, which waits for running calls. */
    void setEventHandler(INotifyUI *notifyUI);

    /* The matching HandleDiscoverResult returns a bool, and NotifyUIEvent answers false as long as
       no window is linked. */
    void OnDiscoverResult(device::nuvi::DiscoverResult *result) override;
    void OnDiscoverFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnResolveIPResult(device::nuvi::DiscoverResult *result) override;
    void OnConnectResult(device::nuvi::DeviceInfo *deviceInfo) override;
    void OnConnectFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnDisconnectResult(int reason) override;
    void OnDisconnectFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnSharePlayResult() override;
    void OnSharePlayFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnShareStopResult(int result) override;
    void OnShareStopFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnGetRemoteServiceStatusResult(device::nuvi::RemoteServiceStatus *status) override;
    void OnGetRemoteServiceStatusFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnSetRemoteMicMuteResult(int result) override;
    void OnSetRemoteMicMuteFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnSetRemoteSpeakerVolumeResult(int result) override;
    void OnSetRemoteSpeakerVolumeFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnSetRemoteSpeakerMuteResult(int result) override;
    void OnSetRemoteSpeakerMuteFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnSetRemoteCameraMuteResult(int result) override;
    void OnSetRemoteCameraMuteFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnSetLeaveConferenceResult(int result) override;
    void OnSetLeaveConferenceFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnSetEndConferenceResult(int result) override;
    void OnSetEndConferenceFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnGetSDKLatestVersionResult(std::string version) override;
    void OnGetSDKLatestVersionFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnSetTLSFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnMouseShapeNotify(int value) override;
    void OnMouseSupportNotify(int value) override;
    void OnSetMouseShapeFailed(device::nuvi::ShareAppErr code, std::string message) override;
    void OnEnhancementsFailed(device::nuvi::ShareAppErr code, std::string message) override;
    /* INotifyUI has no call that takes the record together with a mask; its mute, volume and
       chairman notifications each carry a single value. */
    void OnRemoteServiceStatusChangedNotify(device::nuvi::RemoteServiceStatus *status, int mask) override;
    void OnDevConfStateNotify(device::nuvi::ConfSate confState, device::nuvi::AuxState auxState) override;
    /* INotifyUI has no call that takes a ShareAppServerStatus; its stop and disconnect calls carry
       only a ShareAppErr. */
    void OnShareStatusChangedNotify(device::nuvi::ShareAppServerStatus status, device::nuvi::ShareAppErr reason) override;
    void OnRemoteDeviceCapabilityNotify(device::nuvi::RemoteDeviceCapabilitys *caps) override;
    /* HandleError takes the code alone, so the message and the extra pointer have no place in that
       call. */
    void OnError(device::nuvi::ShareAppErr code, std::string message, void *extra) override;
    void OnStartReverseShareingResult(int result, device::nuvi::ViewSize size) override;
    void OnStopReverseSharingResult(int result) override;
    void OnMirrorControlAuthResult(int result) override;
    void OnMirrorStatusChanged(int value) override;
    void OnMirrorControlStatusResult(device::nuvi::RemoteServiceStatus *status) override;
    void OnMirrorControlSetRemoteBrightnessResult(int value) override;
    void OnMirrorControlSetRemoteAnnotationResult(int value) override;
    void OnMirrorControlSetRemoteScreenSwitchResult(int value) override;
    void OnScreenPlugStatusChange(device::nuvi::ShareAppScreenInfo info) override;
    void OnSnapshotFinish(device::nuvi::ShareAppSnapshot *snapshot) override;
    /* The screen arrives here as text, while HandleSnapshotFailed takes a ShareAppScreenType, so
       the two signatures do not map one to one. */
    void OnSnapshotFailed(device::nuvi::ShareAppErr code, std::string screen) override;
    /* HandleOnUltrasoundScanResult takes only a string; the number has no parameter there. */
    void OnUltrasoundScanResultNotify(int value, std::string text) override;
    void OnCastClientAuthListChangeNotify(std::vector<device::nuvi::ShareAppCastClientInfo> list) override;
    void OnCastAuthChangeNotify(device::nuvi::ShareAppCastAuthInfo info) override;
    void OnMirrorControlToolBarStatusNotify(std::string status) override;
    void OnAudioDeviceChangedNotify(bool available, std::string name) override;

private:
    /* Not owned. Stays null when the constructor was given a null for either argument, since it
       then stores neither. */
    INotifyUI *m_notifyUI = nullptr;
    /* Not owned; null under the same condition as m_notifyUI, and needed for the connect and
       version requests that follow some events. */
    device::nuvi::ShareServiceController *m_shareController = nullptr;
};

#endif /* SHARE_EVENT_HANDLER_H */
