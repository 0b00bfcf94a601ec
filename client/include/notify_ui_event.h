/*
 * NotifyUIEvent: the stable INotifyUI target that the share event handler
 * holds from start-up on. It forwards every operation, unchanged and on the
 * caller's thread, to the linked target (the main window); events that
 * arrive while no target is linked are logged and dropped, and the two
 * discovery answers are false.
 *
 * The link may change while events arrive on other threads. setMainWindow
 * returns only when no forwarded call into the previous target is still
 * running, so a target that unlinks itself (setMainWindow(nullptr)) before
 * it is destroyed never sees a late event. The destructor drains the same
 * way. Neither may be called from inside a forwarded call.
 */
#ifndef NOTIFY_UI_EVENT_H
#define NOTIFY_UI_EVENT_H

#include <condition_variable>
#include <mutex>

#include <QObject>

#include "inotify_ui.h"
#include "nuvi_base.h"

class NUVI_API NotifyUIEvent : public QObject, public INotifyUI {
    Q_OBJECT

public:
    explicit NotifyUIEvent(QObject *parent = nullptr);
    ~NotifyUIEvent() override;
    NotifyUIEvent(const NotifyUIEvent &) = delete;
    NotifyUIEvent &operator=(const NotifyUIEvent &) = delete;

    /* Links the target (null unlinks); returns once no call into the
     * previous target is running. */
    void setMainWindow(INotifyUI *mainWindow);

    void HandleConnectResult(device::nuvi::DeviceInfo *deviceInfo) override;
    void HandleDisConnectResult() override;
    void HandleStartSharingResult() override;
    void HandleStopSharingResult() override;
    void HandleGetRemoteSericeStatusResult(device::nuvi::RemoteServiceStatus *status) override;
    void HandleUpdateMicMuteNotify(bool isMute) override;
    void HandleUpdateSpeakerMuteNotify(bool isSpeakerMute) override;
    void HandleUpdateCameraMuteNotfiy(bool isCameraMute) override;
    void HandleUpdateSpeakerVolumeNotify(int volume) override;
    void HandleUpdateChairManNotify(bool isChairMan) override;
    void HandleDevConfStatusNotify(device::nuvi::ConfSate confState, device::nuvi::AuxState auxState) override;
    void HandleServerStopShare(device::nuvi::ShareAppErr code) override;
    void HandleServerDisconnect(device::nuvi::ShareAppErr code) override;
    void HandleDisconnectbyNetwork(device::nuvi::ShareAppErr code) override;
    void HandleError(device::nuvi::ShareAppErr code) override;
    bool HandleDiscoverResult(device::nuvi::DiscoverResult *result) override;
    bool HandleResolveIPResult(device::nuvi::DiscoverResult *result) override;
    void HandleLeaveConference() override;
    void HandleEndConference() override;
    void HandleMouseStyleCapability(int style) override;
    void HandleMouseSupportCapability(int support) override;
    void HandRemoteDeviceCapability(device::nuvi::RemoteDeviceCapabilitys *caps) override;
    void HandVersionResult(std::string version) override;
    void HandSetTLSFailed(device::nuvi::ShareAppErr code, std::string text) override;
    void HandCheckTLSFailed(device::nuvi::CertInfo *cert) override;
    void HandUpdateCodeList(std::vector<std::string> codes) override;
    void HandleStartReverseShareingResult(int result, device::nuvi::ViewSize size) override;
    void HandleStopReverseSharingResult(int result) override;
    void HandleOnMirrorControlAuthResult(int result) override;
    void HandleOnMirrorStatusChanged(int errCode) override;
    void HandleOnMirrorControlStatusResult(device::nuvi::RemoteServiceStatus *status) override;
    void HandleOnMirrorControlSetRemoteBrightnessResult(int brightness) override;
    void HandleOnMirrorControlSetRemoteAnnotationResult(int annotationState) override;
    void HandleOnMirrorControlSetRemoteScreenSwitchResult(int projectedScreen) override;
    void HandleOnUltrasoundScanResult(std::string code) override;
    void HandleScreenPlugStatusChange(device::nuvi::ShareAppScreenInfo info) override;
    void HandleSnapshotFinish(device::nuvi::ShareAppSnapshot *snapshot) override;
    void HandleSnapshotFailed(device::nuvi::ShareAppScreenType type) override;
    void HandleOnDecodeFirstFrameNotify() override;
    void HandleOnMirrorControlToolBarStatusNotify(std::string status) override;
    void HandleOnCastClientAuthListChangeNotify(std::vector<device::nuvi::ShareAppCastClientInfo> list) override;
    void HandleOnCastAuthChangeNotify(device::nuvi::ShareAppCastAuthInfo info) override;
    void HandleOnAudioDeviceStatusNotify(bool available, std::string name) override;
    void HandleReconnectStatusNotify(bool reconnecting) override;

private:
    class Call;
    template <typename Fn>
    void forward(const char *op, Fn &&fn);

    std::mutex m_lock;               /* lock order: m_setLock, then m_lock */
    std::mutex m_setLock;            /* one link change at a time */
    std::condition_variable m_drained;
    INotifyUI *m_mainWindow;         /* guarded by m_lock; not owned */
    unsigned m_epoch;                /* guarded by m_lock: link changes so far */
    unsigned m_running[2];           /* guarded by m_lock: calls running, by epoch parity */
};

#endif /* NOTIFY_UI_EVENT_H */
