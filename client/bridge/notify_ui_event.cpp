/*
 * The forwarding bridge between the share event handler and the main
 * window. Each operation writes its entry line, then either calls the same
 * operation of the linked target on the calling thread or logs that no
 * target is linked. A call holds no lock while it runs in the target; it
 * is counted under m_lock in the epoch it started in, and a link change
 * waits until the calls of the epoch it ends have returned. Link changes
 * are serialised, so at most two epochs are ever live and a parity slot
 * per epoch is enough.
 */
#include "notify_ui_event.h"

#include <cassert>

#include <QtGlobal>

namespace {
/* The bridge whose forwarded call this thread is running, if any. */
thread_local const NotifyUIEvent *t_forwarding = nullptr;
}

/* One forwarded call: takes the target and its epoch on entry, gives the
 * epoch back on exit. */
class NotifyUIEvent::Call {
public:
    // Target and slot are read and the count is raised under one hold of m_lock. A link change
    // therefore either finds this call already counted in the epoch it ends, or this call sees the
    // new target. With separate holds, setMainWindow could find a zero count and return while this
    // call still went on to use the old target.
    explicit Call(NotifyUIEvent &bridge) : m_bridge(bridge)
    {
        std::lock_guard<std::mutex> hold(bridge.m_lock);
        m_target = bridge.m_mainWindow;
        // The low bit of the epoch picks the slot: epoch 6 gives 0, epoch 7 gives 1. The slot is
        // stored because m_epoch may have moved on by the time the destructor runs, and the count
        // must come off the slot it was added to.
        m_slot = bridge.m_epoch & 1u;
        // A call that finds no target is not counted. The destructor repeats this test on the
        // stored pointer, so each increment is matched by one decrement.
        if (m_target != nullptr) {
            bridge.m_running[m_slot]++;
        }
    }
    // Must undo exactly what the constructor did, so it relies on the stored target and slot and
    // not on the bridge's present ones.
    ~Call()
    {
        if (m_target == nullptr) {
            return;
        }
        std::lock_guard<std::mutex> hold(m_bridge.m_lock);
        assert(m_bridge.m_running[m_slot] > 0);
        // Only the last call out of a slot wakes the waiter: with two calls running, 2 to 1 is
        // silent and 1 to 0 notifies. As the count changes under m_lock, the waiter cannot miss
        // the change between testing its condition and going to sleep. A wake-up with nobody
        // waiting has no effect.
        if (--m_bridge.m_running[m_slot] == 0) {
            m_bridge.m_drained.notify_all();
        }
    }
    // A copy would take the count down a second time for a single increment.
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    INotifyUI *target() const { return m_target; }

private:
    NotifyUIEvent &m_bridge;
    // Stays the target this call was counted for, even when m_mainWindow is changed during the
    // call.
    INotifyUI *m_target;
    unsigned m_slot;
};

// Starts unlinked in epoch 0 with both counts at zero, so operations find no target until
// setMainWindow is called.
NotifyUIEvent::NotifyUIEvent(QObject *parent)
    : QObject(parent), m_mainWindow(nullptr), m_epoch(0), m_running{0, 0}
{
    qInfo("NotifyUIEvent construct!");
}

// Unlinking waits for the counted calls, which still need the lock, the counts and the condition
// variable on their way out. It follows that the bridge must not be destroyed from inside one of
// its own forwarded calls.
NotifyUIEvent::~NotifyUIEvent()
{
    setMainWindow(nullptr);
}

// When this returns, no call counted against the previous target is still running, so the previous
// target may then be destroyed as far as this bridge is concerned. The caller must not hold
// anything a running call needs in order to finish, or both wait forever. Passing the pointer that
// is already set still starts a new epoch and waits.
void NotifyUIEvent::setMainWindow(INotifyUI *mainWindow)
{
    /* Waiting here for our own running call would never end. */
    assert(t_forwarding != this);
    // Held through the wait below, which releases m_lock. Without it, a second change could
    // advance the epoch again, and new calls would be counted in the slot the first change is
    // still draining. Taken before m_lock, and no path here takes the two in the other order.
    std::lock_guard<std::mutex> serial(m_setLock);
    std::unique_lock<std::mutex> hold(m_lock);
    // Must be read before the increment. Going from epoch 4 to 5, ended is 0, new calls count in
    // slot 1, and the wait is for slot 0.
    const unsigned ended = m_epoch & 1u;
    // Pointer and epoch change under the same hold of m_lock, so a call can never pair the new
    // target with the old slot or the reverse.
    m_mainWindow = mainWindow;
    m_epoch++;
    // Waiting releases m_lock, which lets the old calls count themselves out and lets new calls
    // start on the new target meanwhile. The condition is tested first, so an idle bridge does not
    // block.
    m_drained.wait(hold, [this, ended] { return m_running[ended] == 0; });
}

// Runs fn on the calling thread and returns only after it has finished, which is why the
// operations below may capture their parameters and locals by reference. op is used only for the
// warning.
template <typename Fn>
void NotifyUIEvent::forward(const char *op, Fn &&fn)
{
    // Declared first so that the call stays counted until fn has returned and the marker is
    // restored.
    Call call(*this);
    // The target is taken from the call and not from m_mainWindow, which may change as soon as
    // m_lock is released.
    if (call.target() == nullptr) {
        qWarning("%s: m_mainWindow is null ", op);
        return;
    }
    // The previous marker is kept because forwards can nest. If the target of bridge A calls
    // bridge B, the marker goes from null to A, then B, back to A, and finally to null.
    const NotifyUIEvent *outer = t_forwarding;
    t_forwarding = this;
    fn(*call.target());
    t_forwarding = outer;
}

// The record is passed on by pointer and is neither read nor kept here, so it has to stay valid
// until the call returns.
void NotifyUIEvent::HandleConnectResult(device::nuvi::DeviceInfo *deviceInfo)
{
    forward("HandleConnectResult", [&](INotifyUI &t) { t.HandleConnectResult(deviceInfo); });
}

void NotifyUIEvent::HandleDisConnectResult()
{
    forward("HandleDisConnectResult", [&](INotifyUI &t) { t.HandleDisConnectResult(); });
}

void NotifyUIEvent::HandleStartSharingResult()
{
    qInfo("HandleStartSharingResult");
    forward("HandleStartSharingResult", [&](INotifyUI &t) { t.HandleStartSharingResult(); });
}

void NotifyUIEvent::HandleStopSharingResult()
{
    qInfo("HandleStopSharingResult");
    forward("HandleStopSharingResult", [&](INotifyUI &t) { t.HandleStopSharingResult(); });
}

void NotifyUIEvent::HandleGetRemoteSericeStatusResult(device::nuvi::RemoteServiceStatus *status)
{
    qInfo("HandleGetRemoteSericeStatusResult");
    forward("HandleGetRemoteSericeStatusResult", [&](INotifyUI &t) { t.HandleGetRemoteSericeStatusResult(status); });
}

void NotifyUIEvent::HandleUpdateMicMuteNotify(bool isMute)
{
    // A bool passed to a variadic function is promoted to int, so %d prints 0 or 1.
    qInfo("HandleUpdateMicMuteNotify isMute=%d", isMute);
    forward("HandleUpdateMicMuteNotify", [&](INotifyUI &t) { t.HandleUpdateMicMuteNotify(isMute); });
}

void NotifyUIEvent::HandleUpdateSpeakerMuteNotify(bool isSpeakerMute)
{
    qInfo("HandleUpdateSpeakerMuteNotify isSpeakerMute=%d", isSpeakerMute);
    forward("HandleUpdateSpeakerMuteNotify", [&](INotifyUI &t) { t.HandleUpdateSpeakerMuteNotify(isSpeakerMute); });
}

void NotifyUIEvent::HandleUpdateCameraMuteNotfiy(bool isCameraMute)
{
    qInfo("HandleUpdateCameraMuteNotfiy");
    forward("HandleUpdateCameraMuteNotfiy", [&](INotifyUI &t) { t.HandleUpdateCameraMuteNotfiy(isCameraMute); });
}

void NotifyUIEvent::HandleUpdateSpeakerVolumeNotify(int volume)
{
    qInfo("HandleUpdateSpeakerVolumeNotify volume =%d", volume);
    forward("HandleUpdateSpeakerVolumeNotify", [&](INotifyUI &t) { t.HandleUpdateSpeakerVolumeNotify(volume); });
}

void NotifyUIEvent::HandleUpdateChairManNotify(bool isChairMan)
{
    qInfo("HandleUpdateChairManNotify isChairMan =%d", isChairMan);
    forward("HandleUpdateChairManNotify", [&](INotifyUI &t) { t.HandleUpdateChairManNotify(isChairMan); });
}

void NotifyUIEvent::HandleDevConfStatusNotify(device::nuvi::ConfSate confState, device::nuvi::AuxState auxState)
{
    // Only confState appears in the log; auxState is forwarded without being logged.
    qInfo("HandleDevConfStatusNotify confState =%d", static_cast<int>(confState));
    forward("HandleDevConfStatusNotify", [&](INotifyUI &t) { t.HandleDevConfStatusNotify(confState, auxState); });
}

void NotifyUIEvent::HandleServerStopShare(device::nuvi::ShareAppErr code)
{
    qInfo("HandleServerStopShare");
    forward("HandleServerStopShare", [&](INotifyUI &t) { t.HandleServerStopShare(code); });
}

void NotifyUIEvent::HandleServerDisconnect(device::nuvi::ShareAppErr code)
{
    qInfo("HandleServerDisconnect");
    forward("HandleServerDisconnect", [&](INotifyUI &t) { t.HandleServerDisconnect(code); });
}

void NotifyUIEvent::HandleDisconnectbyNetwork(device::nuvi::ShareAppErr code)
{
    qInfo("HandleDisconnectbyNetwork");
    forward("HandleDisconnectbyNetwork", [&](INotifyUI &t) { t.HandleDisconnectbyNetwork(code); });
}

void NotifyUIEvent::HandleError(device::nuvi::ShareAppErr code)
{
    qInfo("HandleError");
    forward("HandleError", [&](INotifyUI &t) { t.HandleError(code); });
}

bool NotifyUIEvent::HandleDiscoverResult(device::nuvi::DiscoverResult *result)
{
    qInfo("HandleDiscoverResult");
    // The answer when no target is linked, because forward then returns without running the
    // lambda.
    bool answer = false;
    // The lambda writes answer through its reference before forward returns, so the value is
    // settled when it is read below.
    forward("HandleDiscoverResult", [&](INotifyUI &t) { answer = t.HandleDiscoverResult(result); });
    return answer;
}

bool NotifyUIEvent::HandleResolveIPResult(device::nuvi::DiscoverResult *result)
{
    qInfo("HandleResolveIPResult");
    // An unlinked bridge answers false here too, which the event handler's OnResolveIPResult takes
    // as no special answer.
    bool answer = false;
    forward("HandleResolveIPResult", [&](INotifyUI &t) { answer = t.HandleResolveIPResult(result); });
    return answer;
}

void NotifyUIEvent::HandleLeaveConference()
{
    qInfo("HandleLeaveConference");
    forward("HandleLeaveConference", [&](INotifyUI &t) { t.HandleLeaveConference(); });
}

void NotifyUIEvent::HandleEndConference()
{
    qInfo("HandleEndConference");
    forward("HandleEndConference", [&](INotifyUI &t) { t.HandleEndConference(); });
}

void NotifyUIEvent::HandleMouseStyleCapability(int style)
{
    qInfo("HandleMouseStyleCapability");
    forward("HandleMouseStyleCapability", [&](INotifyUI &t) { t.HandleMouseStyleCapability(style); });
}

void NotifyUIEvent::HandleMouseSupportCapability(int support)
{
    qInfo("HandleMouseSupportCapability");
    forward("HandleMouseSupportCapability", [&](INotifyUI &t) { t.HandleMouseSupportCapability(support); });
}

void NotifyUIEvent::HandRemoteDeviceCapability(device::nuvi::RemoteDeviceCapabilitys *caps)
{
    qInfo("HandRemoteDeviceCapability");
    forward("HandRemoteDeviceCapability", [&](INotifyUI &t) { t.HandRemoteDeviceCapability(caps); });
}

// The by-value string belongs to this call and outlives the lambda that refers to it.
void NotifyUIEvent::HandVersionResult(std::string version)
{
    qInfo("HandVersionResult");
    forward("HandVersionResult", [&](INotifyUI &t) { t.HandVersionResult(version); });
}

void NotifyUIEvent::HandSetTLSFailed(device::nuvi::ShareAppErr code, std::string text)
{
    qInfo("HandSetTLSFailed");
    forward("HandSetTLSFailed", [&](INotifyUI &t) { t.HandSetTLSFailed(code, text); });
}

// The pointer is forwarded without a test, so a null cert reaches the target as null.
void NotifyUIEvent::HandCheckTLSFailed(device::nuvi::CertInfo *cert)
{
    qInfo("HandCheckTLSFailed");
    forward("HandCheckTLSFailed", [&](INotifyUI &t) { t.HandCheckTLSFailed(cert); });
}

void NotifyUIEvent::HandUpdateCodeList(std::vector<std::string> codes)
{
    // Writes nothing to the log when a target is linked; only the unlinked warning names this
    // operation.
    forward("HandUpdateCodeList", [&](INotifyUI &t) { t.HandUpdateCodeList(codes); });
}

void NotifyUIEvent::HandleStartReverseShareingResult(int result, device::nuvi::ViewSize size)
{
    qInfo("HandleStartReverseShareingResult");
    forward("HandleStartReverseShareingResult", [&](INotifyUI &t) { t.HandleStartReverseShareingResult(result, size); });
}

void NotifyUIEvent::HandleStopReverseSharingResult(int result)
{
    qInfo("HandleStopReverseSharingResult");
    forward("HandleStopReverseSharingResult", [&](INotifyUI &t) { t.HandleStopReverseSharingResult(result); });
}

void NotifyUIEvent::HandleOnMirrorControlAuthResult(int result)
{
    qInfo("HandleOnMirrorControlAuthResult");
    forward("HandleOnMirrorControlAuthResult", [&](INotifyUI &t) { t.HandleOnMirrorControlAuthResult(result); });
}

void NotifyUIEvent::HandleOnMirrorStatusChanged(int errCode)
{
    qInfo("HandleOnMirrorStatusChanged");
    forward("HandleOnMirrorStatusChanged", [&](INotifyUI &t) { t.HandleOnMirrorStatusChanged(errCode); });
}

void NotifyUIEvent::HandleOnMirrorControlStatusResult(device::nuvi::RemoteServiceStatus *status)
{
    qInfo("HandleOnMirrorControlStatusResult");
    forward("HandleOnMirrorControlStatusResult", [&](INotifyUI &t) { t.HandleOnMirrorControlStatusResult(status); });
}

void NotifyUIEvent::HandleOnMirrorControlSetRemoteBrightnessResult(int brightness)
{
    qInfo("HandleOnMirrorControlSetRemoteBrightnessResult");
    forward("HandleOnMirrorControlSetRemoteBrightnessResult",
            [&](INotifyUI &t) { t.HandleOnMirrorControlSetRemoteBrightnessResult(brightness); });
}

void NotifyUIEvent::HandleOnMirrorControlSetRemoteAnnotationResult(int annotationState)
{
    qInfo("HandleOnMirrorControlSetRemoteAnnotationResult");
    forward("HandleOnMirrorControlSetRemoteAnnotationResult",
            [&](INotifyUI &t) { t.HandleOnMirrorControlSetRemoteAnnotationResult(annotationState); });
}

void NotifyUIEvent::HandleOnMirrorControlSetRemoteScreenSwitchResult(int projectedScreen)
{
    qInfo("HandleOnMirrorControlSetRemoteScreenSwitchResult");
    forward("HandleOnMirrorControlSetRemoteScreenSwitchResult",
            [&](INotifyUI &t) { t.HandleOnMirrorControlSetRemoteScreenSwitchResult(projectedScreen); });
}

void NotifyUIEvent::HandleOnUltrasoundScanResult(std::string code)
{
    // As with HandUpdateCodeList, the log gets a line only when no target is linked.
    forward("HandleOnUltrasoundScanResult", [&](INotifyUI &t) { t.HandleOnUltrasoundScanResult(code); });
}

void NotifyUIEvent::HandleScreenPlugStatusChange(device::nuvi::ShareAppScreenInfo info)
{
    qInfo("HandleScreenPlugStatusChange");
    forward("HandleScreenPlugStatusChange", [&](INotifyUI &t) { t.HandleScreenPlugStatusChange(info); });
}

void NotifyUIEvent::HandleSnapshotFinish(device::nuvi::ShareAppSnapshot *snapshot)
{
    qInfo("HandleSnapshotFinish");
    forward("HandleSnapshotFinish", [&](INotifyUI &t) { t.HandleSnapshotFinish(snapshot); });
}

void NotifyUIEvent::HandleSnapshotFailed(device::nuvi::ShareAppScreenType type)
{
    qInfo("HandleSnapshotFailed");
    forward("HandleSnapshotFailed", [&](INotifyUI &t) { t.HandleSnapshotFailed(type); });
}

void NotifyUIEvent::HandleOnDecodeFirstFrameNotify()
{
    qInfo("HandleOnDecodeFirstFrameNotify");
    forward("HandleOnDecodeFirstFrameNotify", [&](INotifyUI &t) { t.HandleOnDecodeFirstFrameNotify(); });
}

void NotifyUIEvent::HandleOnMirrorControlToolBarStatusNotify(std::string status)
{
    qInfo("HandleOnMirrorControlToolBarStatusNotify");
    forward("HandleOnMirrorControlToolBarStatusNotify",
            [&](INotifyUI &t) { t.HandleOnMirrorControlToolBarStatusNotify(status); });
}

// The list is held by value for the whole call, so the lambda's reference to it stays valid while
// the target runs.
void NotifyUIEvent::HandleOnCastClientAuthListChangeNotify(std::vector<device::nuvi::ShareAppCastClientInfo> list)
{
    qInfo("HandleOnCastClientAuthListChangeNotify");
    forward("HandleOnCastClientAuthListChangeNotify",
            [&](INotifyUI &t) { t.HandleOnCastClientAuthListChangeNotify(list); });
}

void NotifyUIEvent::HandleOnCastAuthChangeNotify(device::nuvi::ShareAppCastAuthInfo info)
{
    qInfo("HandleOnCastAuthChangeNotify");
    forward("HandleOnCastAuthChangeNotify", [&](INotifyUI &t) { t.HandleOnCastAuthChangeNotify(info); });
}

void NotifyUIEvent::HandleOnAudioDeviceStatusNotify(bool available, std::string name)
{
    qInfo("HandleOnAudioDeviceStatusNotify");
    forward("HandleOnAudioDeviceStatusNotify",
            [&](INotifyUI &t) { t.HandleOnAudioDeviceStatusNotify(available, name); });
}

// True while a reconnect is under way, false once it has succeeded; the event handler maps two
// statuses onto this one flag.
void NotifyUIEvent::HandleReconnectStatusNotify(bool reconnecting)
{
    qInfo("HandleReconnectStatusNotify reconnecting=%d", reconnecting);
    forward("HandleReconnectStatusNotify", [&](INotifyUI &t) { t.HandleReconnectStatusNotify(reconnecting); });
}
