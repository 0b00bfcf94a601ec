/*
 * The facade's event interface. Every operation runs on the thread that
 * delivers the event: the projection client's notify thread, one event at a
 * time, or (for a refused Discover) the requesting thread. Each does nothing
 * by default, so an implementation overrides only what it needs. Pointer
 * arguments are valid only during the call.
 */
#ifndef ISHARE_EVENT_HANDLER_H
#define ISHARE_EVENT_HANDLER_H

#include <string>
#include <vector>

#include "nuvi_base.h"
#include "share_app_types.h"

/* Base of every event handler; polymorphic so that Create can check the
 * handler's type. */
class NUVI_API IEventHandler {
public:
    virtual ~IEventHandler() = default;
};

namespace device {
namespace nuvi {

class NUVI_API IShareEventHandler : public IEventHandler {
public:
    ~IShareEventHandler() override = default;

    virtual void OnDiscoverResult(DiscoverResult *) {}
    virtual void OnDiscoverFailed(ShareAppErr, std::string) {}
    virtual void OnResolveIPResult(DiscoverResult *) {}
    virtual void OnConnectResult(DeviceInfo *) {}
    virtual void OnConnectFailed(ShareAppErr, std::string) {}
    virtual void OnDisconnectResult(int) {}
    virtual void OnDisconnectFailed(ShareAppErr, std::string) {}
    virtual void OnSharePlayResult() {}
    virtual void OnSharePlayFailed(ShareAppErr, std::string) {}
    virtual void OnShareStopResult(int) {}
    virtual void OnShareStopFailed(ShareAppErr, std::string) {}
    virtual void OnGetRemoteServiceStatusResult(RemoteServiceStatus *) {}
    virtual void OnGetRemoteServiceStatusFailed(ShareAppErr, std::string) {}
    virtual void OnSetRemoteMicMuteResult(int) {}
    virtual void OnSetRemoteMicMuteFailed(ShareAppErr, std::string) {}
    virtual void OnSetRemoteSpeakerVolumeResult(int) {}
    virtual void OnSetRemoteSpeakerVolumeFailed(ShareAppErr, std::string) {}
    virtual void OnSetRemoteSpeakerMuteResult(int) {}
    virtual void OnSetRemoteSpeakerMuteFailed(ShareAppErr, std::string) {}
    virtual void OnSetRemoteCameraMuteResult(int) {}
    virtual void OnSetRemoteCameraMuteFailed(ShareAppErr, std::string) {}
    virtual void OnSetLeaveConferenceResult(int) {}
    virtual void OnSetLeaveConferenceFailed(ShareAppErr, std::string) {}
    virtual void OnSetEndConferenceResult(int) {}
    virtual void OnSetEndConferenceFailed(ShareAppErr, std::string) {}
    virtual void OnGetSDKLatestVersionResult(std::string) {}
    virtual void OnGetSDKLatestVersionFailed(ShareAppErr, std::string) {}
    virtual void OnSetTLSFailed(ShareAppErr, std::string) {}
    virtual void OnMouseShapeNotify(int) {}
    virtual void OnMouseSupportNotify(int) {}
    virtual void OnSetMouseShapeFailed(ShareAppErr, std::string) {}
    virtual void OnEnhancementsFailed(ShareAppErr, std::string) {}
    virtual void OnMirrorError(ShareAppErr, std::string) {}
    /* mask: one of RemoteStatusMask; only that field carries a value. */
    virtual void OnRemoteServiceStatusChangedNotify(RemoteServiceStatus *, int /*mask*/) {}
    virtual void OnDevConfStateNotify(ConfSate, AuxState) {}
    virtual void OnShareStatusChangedNotify(ShareAppServerStatus, ShareAppErr) {}
    virtual void OnRemoteDeviceCapabilityNotify(RemoteDeviceCapabilitys *) {}
    /* extra: a CertInfo for error 17, else null. */
    virtual void OnError(ShareAppErr, std::string, void * /*extra*/) {}
    virtual void OnNearBySearchResult(int, std::vector<RemoteDeviceInfo>) {}
    /* Never called by the facade. */
    virtual void OnSetNetWorkModeResult(int) {}
    virtual void OnEnableServicesResult(int) {}
    virtual void OnStartReverseShareingResult(int, ViewSize) {}
    virtual void OnStopReverseSharingResult(int) {}
    virtual void OnMirrorControlAuthResult(int) {}
    virtual void OnMirrorStatusChanged(int) {}
    virtual void OnMirrorControlStatusResult(RemoteServiceStatus *) {}
    virtual void OnMirrorControlSetRemoteBrightnessResult(int) {}
    virtual void OnMirrorControlSetRemoteAnnotationResult(int) {}
    virtual void OnMirrorControlSetRemoteScreenSwitchResult(int) {}
    virtual void OnDOVIRequestError(ShareAppErr, std::string) {}
    virtual void OnScreenPlugStatusChange(ShareAppScreenInfo) {}
    virtual void OnSnapshotFinish(ShareAppSnapshot *) {}
    virtual void OnSnapshotFailed(ShareAppErr, std::string) {}
    virtual void OnUltrasoundScanResultNotify(int, std::string) {}
    /* Never called by the facade's tables. */
    virtual void OnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo>) {}
    virtual void OnCastAuthChangeNotify(ShareAppCastAuthInfo) {}
    virtual void OnMirrorControlToolBarStatusNotify(std::string) {}
    virtual void OnAudioDeviceChangedNotify(bool, std::string) {}
};

}  // namespace nuvi
}  // namespace device

#endif /* ISHARE_EVENT_HANDLER_H */
