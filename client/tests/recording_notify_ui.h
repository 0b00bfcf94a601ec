/*
 * Test helpers of the share event handler's tests: a recording INotifyUI
 * (each call as one text naming the operation and its arguments, pointers
 * by address, plus copies of the records a pointer call carried, with
 * bounded waits), and a capture of the lines written through Qt's message
 * logger.
 */
#ifndef RECORDING_NOTIFY_UI_H
#define RECORDING_NOTIFY_UI_H

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "inotify_ui.h"

namespace handler_test {

// Formats the address through an ostream and never reads what it points to. The text form, null
// included, is up to the standard library, so an expected call text should be built with this same
// function and not typed by hand.
inline std::string Ptr(const void *p)
{
    std::ostringstream out;
    out << p;
    return out.str();
}

/* Lines written through Qt's message logger while an instance lives. */
class LogCapture {
public:
    /* Starts empty: a forked child does not see its parent's lines. */
    LogCapture()
    {
        // Emptying comes before installing: the other way round, a line logged by another thread
        // in between would be captured and then wiped.
        clear();
        // Qt hands back the handler that was active, kept for the destructor. There is one slot
        // for it, so instances must not overlap: a second one would store this class's own handler
        // as the previous one.
        previous() = qInstallMessageHandler(&LogCapture::handler);
    }
    // Puts the earlier handler back. The captured lines are static and stay readable until clear()
    // or the next construction.
    ~LogCapture() { qInstallMessageHandler(previous()); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static void clear()
    {
        std::lock_guard<std::mutex> hold(lock());
        lines().clear();
    }
    // Returns a copy made under the lock, so callers can walk it while other threads go on
    // logging.
    static std::vector<std::string> all()
    {
        std::lock_guard<std::mutex> hold(lock());
        return lines();
    }
    /* Lines equal to line. */
    static int count(const std::string &line)
    {
        // Takes no lock here, because all() does and the mutex is not recursive. With the lines
        // "a", "ab", "a", count("a") gives 2 and countHolding("a") gives 3.
        int n = 0;
        for (const auto &l : all()) {
            n += (l == line) ? 1 : 0;
        }
        return n;
    }
    /* Lines that hold text anywhere. */
    static int countHolding(const std::string &text)
    {
        int n = 0;
        for (const auto &l : all()) {
            // An empty text is found in any line, so it counts them all.
            n += (l.find(text) != std::string::npos) ? 1 : 0;
        }
        return n;
    }

private:
    // Runs on whichever thread logs, hence the lock. Severity and source context are dropped, so a
    // warning and a debug line with equal text look the same. Nothing is passed on to the previous
    // handler.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        std::lock_guard<std::mutex> hold(lock());
        lines().push_back(msg.toStdString());
    }
    // Function-local statics let the state live in a header without a separate definition, and a
    // plain function pointer such as the handler can reach it without an instance. Initialisation
    // on first use is thread-safe.
    static QtMessageHandler &previous()
    {
        static QtMessageHandler p = nullptr;
        return p;
    }
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string> &lines()
    {
        static std::vector<std::string> l;
        return l;
    }
};

/* Records every INotifyUI call; thread-safe. */
class RecordingUI : public INotifyUI {
public:
    RecordingUI() = default;
    virtual ~RecordingUI() = default;
    RecordingUI(const RecordingUI &) = delete;
    RecordingUI &operator=(const RecordingUI &) = delete;

    /* What the two discovery operations answer. */
    std::atomic<bool> answer{false};
    /* Set once the target was unlinked: a call after that counts as late. */
    std::atomic<bool> closed{false};
    // Raised by note() for calls that arrive while closed is set. Those calls are still recorded,
    // and clear() does not reset this number.
    std::atomic<int> lateCalls{0};

    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_calls;
    }
    /* Calls whose text starts with prefix. */
    size_t count(const std::string &prefix) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return countLocked(prefix);
    }
    /* Waits until more than skip calls start with prefix. */
    bool waitCall(const std::string &prefix, std::chrono::milliseconds bound, size_t skip = 0)
    {
        // The condition is tested before sleeping, so a call that has already arrived returns true
        // at once; false means the bound ran out. To wait for a new call, take count(prefix)
        // before the trigger and pass it as skip: with 2 earlier matches, skip = 2 waits for the
        // third.
        std::unique_lock<std::mutex> hold(m_lock);
        return m_arrived.wait_for(hold, bound, [&] { return countLocked(prefix) > skip; });
    }
    void clear()
    {
        // Drops the call texts only; the copied records, lateCalls, closed and answer keep their
        // values.
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.clear();
    }
    /* Copies of the records the last pointer calls carried. */
    device::nuvi::DeviceInfo lastDevice() const
    {
        // Holds a default-constructed record until a call brings a non-null pointer.
        std::lock_guard<std::mutex> hold(m_lock);
        return m_device;
    }
    device::nuvi::DiscoverResult lastDiscover() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_discover;
    }

    void HandleConnectResult(device::nuvi::DeviceInfo *d) override
    {
        // The record is stored before the call is noted, so a waiter woken by the text already
        // finds it in lastDevice(). The inner scope must end first, since note() takes the same
        // non-recursive mutex. A null pointer leaves the earlier copy in place but is still
        // recorded as a call.
        if (d != nullptr) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_device = *d;
        }
        note("HandleConnectResult(" + Ptr(d) + ")");
    }
    void HandleDisConnectResult() override { note("HandleDisConnectResult()"); }
    void HandleStartSharingResult() override { note("HandleStartSharingResult()"); }
    void HandleStopSharingResult() override { note("HandleStopSharingResult()"); }
    void HandleGetRemoteSericeStatusResult(device::nuvi::RemoteServiceStatus *s) override
    {
        note("HandleGetRemoteSericeStatusResult(" + Ptr(s) + ")");
    }
    void HandleUpdateMicMuteNotify(bool v) override { note("HandleUpdateMicMuteNotify(" + b(v) + ")"); }
    void HandleUpdateSpeakerMuteNotify(bool v) override { note("HandleUpdateSpeakerMuteNotify(" + b(v) + ")"); }
    void HandleUpdateCameraMuteNotfiy(bool v) override { note("HandleUpdateCameraMuteNotfiy(" + b(v) + ")"); }
    void HandleUpdateSpeakerVolumeNotify(int v) override { note("HandleUpdateSpeakerVolumeNotify(" + i(v) + ")"); }
    void HandleUpdateChairManNotify(bool v) override { note("HandleUpdateChairManNotify(" + b(v) + ")"); }
    void HandleDevConfStatusNotify(device::nuvi::ConfSate c, device::nuvi::AuxState a) override
    {
        note("HandleDevConfStatusNotify(" + i(c) + "," + i(a) + ")");
    }
    void HandleServerStopShare(device::nuvi::ShareAppErr e) override { note("HandleServerStopShare(" + i(e) + ")"); }
    void HandleServerDisconnect(device::nuvi::ShareAppErr e) override { note("HandleServerDisconnect(" + i(e) + ")"); }
    void HandleDisconnectbyNetwork(device::nuvi::ShareAppErr e) override
    {
        note("HandleDisconnectbyNetwork(" + i(e) + ")");
    }
    void HandleError(device::nuvi::ShareAppErr e) override { note("HandleError(" + i(e) + ")"); }
    bool HandleDiscoverResult(device::nuvi::DiscoverResult *r) override
    {
        // Same order as in HandleConnectResult: copy, release the lock, then note.
        if (r != nullptr) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_discover = *r;
        }
        note("HandleDiscoverResult(" + Ptr(r) + ")");
        return answer.load();
    }
    bool HandleResolveIPResult(device::nuvi::DiscoverResult *r) override
    {
        // Records the address without copying the result, so lastDiscover() reflects
        // HandleDiscoverResult alone.
        note("HandleResolveIPResult(" + Ptr(r) + ")");
        return answer.load();
    }
    void HandleLeaveConference() override { note("HandleLeaveConference()"); }
    void HandleEndConference() override { note("HandleEndConference()"); }
    void HandleMouseStyleCapability(int v) override { note("HandleMouseStyleCapability(" + i(v) + ")"); }
    void HandleMouseSupportCapability(int v) override { note("HandleMouseSupportCapability(" + i(v) + ")"); }
    void HandRemoteDeviceCapability(device::nuvi::RemoteDeviceCapabilitys *c) override
    {
        note("HandRemoteDeviceCapability(" + Ptr(c) + ")");
    }
    void HandVersionResult(std::string v) override { note("HandVersionResult(" + v + ")"); }
    void HandSetTLSFailed(device::nuvi::ShareAppErr e, std::string t) override
    {
        note("HandSetTLSFailed(" + i(e) + "," + t + ")");
    }
    void HandCheckTLSFailed(device::nuvi::CertInfo *c) override { note("HandCheckTLSFailed(" + Ptr(c) + ")"); }
    void HandUpdateCodeList(std::vector<std::string> codes) override
    {
        // Each code is followed by a semicolon: "12" and "34" give "HandUpdateCodeList(12;34;)",
        // an empty list gives "HandUpdateCodeList()".
        std::string s = "HandUpdateCodeList(";
        for (const auto &c : codes) {
            s += c + ";";
        }
        note(s + ")");
    }
    void HandleStartReverseShareingResult(int r, device::nuvi::ViewSize v) override
    {
        // Result 0 with a 1920 by 1080 view reads "HandleStartReverseShareingResult(0,1920x1080)".
        note("HandleStartReverseShareingResult(" + i(r) + "," + i(v.width) + "x" + i(v.height) + ")");
    }
    void HandleStopReverseSharingResult(int r) override { note("HandleStopReverseSharingResult(" + i(r) + ")"); }
    void HandleOnMirrorControlAuthResult(int r) override { note("HandleOnMirrorControlAuthResult(" + i(r) + ")"); }
    void HandleOnMirrorStatusChanged(int r) override { note("HandleOnMirrorStatusChanged(" + i(r) + ")"); }
    void HandleOnMirrorControlStatusResult(device::nuvi::RemoteServiceStatus *s) override
    {
        note("HandleOnMirrorControlStatusResult(" + Ptr(s) + ")");
    }
    void HandleOnMirrorControlSetRemoteBrightnessResult(int v) override
    {
        note("HandleOnMirrorControlSetRemoteBrightnessResult(" + i(v) + ")");
    }
    void HandleOnMirrorControlSetRemoteAnnotationResult(int v) override
    {
        note("HandleOnMirrorControlSetRemoteAnnotationResult(" + i(v) + ")");
    }
    void HandleOnMirrorControlSetRemoteScreenSwitchResult(int v) override
    {
        note("HandleOnMirrorControlSetRemoteScreenSwitchResult(" + i(v) + ")");
    }
    void HandleOnUltrasoundScanResult(std::string c) override { note("HandleOnUltrasoundScanResult(" + c + ")"); }
    void HandleScreenPlugStatusChange(device::nuvi::ShareAppScreenInfo s) override
    {
        note("HandleScreenPlugStatusChange(" + i(s.linkState) + "," + i(s.x) + "," + i(s.y) + "," + i(s.width) + "," +
             i(s.height) + "," + i(s.screenType) + "," + i(s.screenTypeChoice) + ")");
    }
    void HandleSnapshotFinish(device::nuvi::ShareAppSnapshot *s) override
    {
        note("HandleSnapshotFinish(" + Ptr(s) + ")");
    }
    void HandleSnapshotFailed(device::nuvi::ShareAppScreenType t) override
    {
        note("HandleSnapshotFailed(" + i(t) + ")");
    }
    void HandleOnDecodeFirstFrameNotify() override { note("HandleOnDecodeFirstFrameNotify()"); }
    void HandleOnMirrorControlToolBarStatusNotify(std::string s) override
    {
        note("HandleOnMirrorControlToolBarStatusNotify(" + s + ")");
    }
    void HandleOnCastClientAuthListChangeNotify(std::vector<device::nuvi::ShareAppCastClientInfo> list) override
    {
        // Six comma-separated fields per client, closed by a semicolon, for example
        // "7,pc,1,0,1,2;". Names are not escaped, so a comma in one appears as it is.
        std::string s = "HandleOnCastClientAuthListChangeNotify(";
        for (const auto &c : list) {
            s += i(c.clientID) + "," + c.clientName + "," + i(c.clientType) + "," + i(c.mirrorAuthValue) + "," +
                 i(c.projectionAuthValue) + "," + i(c.serviceStatus) + ";";
        }
        note(s + ")");
    }
    void HandleOnCastAuthChangeNotify(device::nuvi::ShareAppCastAuthInfo a) override
    {
        note("HandleOnCastAuthChangeNotify(" + i(a.requestType) + "," + i(a.word1) + "," + i(a.mirrorAuthValue) + "," +
             i(a.word3) + ")");
    }
    void HandleOnAudioDeviceStatusNotify(bool v, std::string n) override
    {
        note("HandleOnAudioDeviceStatusNotify(" + b(v) + "," + n + ")");
    }
    void HandleReconnectStatusNotify(bool v) override { note("HandleReconnectStatusNotify(" + b(v) + ")"); }

private:
    static std::string b(bool v) { return v ? "true" : "false"; }
    // The wide parameter lets ints and the enum arguments share one helper; enums are therefore
    // recorded as their numbers.
    static std::string i(long long v) { return std::to_string(v); }
    // The caller must hold m_lock; locking here would deadlock count() and the wait condition,
    // which both run with it held.
    size_t countLocked(const std::string &prefix) const
    {
        size_t n = 0;
        for (const auto &c : m_calls) {
            // Matches at the start only, and an empty prefix matches any call. "HandleError(1"
            // also matches "HandleError(10)", so include the closing parenthesis when the exact
            // argument matters.
            n += (c.compare(0, prefix.size(), prefix) == 0) ? 1 : 0;
        }
        return n;
    }
    // Common path of the overrides, on whichever thread makes the call.
    void note(const std::string &call)
    {
        // Counted before the text is stored, so a test that has seen a late call through
        // waitCall() also sees it in lateCalls.
        if (closed.load()) {
            lateCalls++;
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_calls.push_back(call);
        }
        // Sent after the lock is released, so a woken thread need not block on it. Waiters may
        // watch different prefixes, so all are woken and test their own condition.
        m_arrived.notify_all();
    }

    // Mutable so that the const readers can lock it.
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<std::string> m_calls;        /* guarded by m_lock */
    device::nuvi::DeviceInfo m_device;       /* guarded by m_lock */
    device::nuvi::DiscoverResult m_discover; /* guarded by m_lock */
};

}  // namespace handler_test

#endif /* RECORDING_NOTIFY_UI_H */
