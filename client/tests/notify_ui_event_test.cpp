/*
 * The forwarding bridge against a recording INotifyUI target: every
 * operation reaches the linked target unchanged, events without a target
 * are logged and dropped, the link can be removed and replaced, and a
 * target that was unlinked sees no late event while other threads keep
 * delivering.
 */
#include <gtest/gtest.h>

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "notify_ui_event.h"

using namespace device::nuvi;

namespace {

/* Lines written through Qt's message logger while an instance lives. */
class LogCapture {
public:
    // The replaced handler is kept in one static slot and put back by the destructor, so two
    // instances must not live at once: the second would save this class's own handler as the
    // previous one, and the original would be lost.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Lines live in static storage and the constructor does not empty it, so text from an earlier
    // test is still there. Call this just before the event whose output is to be counted.
    static void clear()
    {
        std::lock_guard<std::mutex> hold(s_lock);
        s_lines.clear();
    }
    // Matches the whole line, trailing blanks included. A line that has the text plus anything
    // more is not counted.
    static int count(const std::string &line)
    {
        std::lock_guard<std::mutex> hold(s_lock);
        int n = 0;
        for (const auto &l : s_lines) {
            n += (l == line) ? 1 : 0;
        }
        return n;
    }
    static int countStartingWith(const std::string &prefix)
    {
        std::lock_guard<std::mutex> hold(s_lock);
        int n = 0;
        for (const auto &l : s_lines) {
            // compare() looks at no more than prefix.size() characters, so the rest of the line
            // does not matter. A line shorter than the prefix compares unequal and is not counted.
            n += (l.compare(0, prefix.size(), prefix) == 0) ? 1 : 0;
        }
        return n;
    }
    // With false the handler stays installed but discards what it gets, so messages neither pile
    // up in memory nor reach the previous handler. The flag is static and outlives the instance,
    // so a test that turns it off has to turn it on again.
    static void keepLines(bool keep) { s_keep = keep; }

private:
    // Runs on whichever thread logs, hence the lock around the shared list. The flag is tested
    // before the lock is taken, so threads logging while lines are discarded do not queue up on
    // the mutex.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (!s_keep) {
            return;
        }
        std::lock_guard<std::mutex> hold(s_lock);
        s_lines.push_back(msg.toStdString());
    }
    static QtMessageHandler s_previous;
    static std::mutex s_lock;
    static std::vector<std::string> s_lines;
    // Atomic because the handler reads it without holding s_lock.
    static std::atomic<bool> s_keep;
};
QtMessageHandler LogCapture::s_previous = nullptr;
std::mutex LogCapture::s_lock;
std::vector<std::string> LogCapture::s_lines;
std::atomic<bool> LogCapture::s_keep{true};

// Uses the stream's own pointer format. That text may differ between platforms, so expected
// strings have to be built with this function too, null included, and not written out by hand.
std::string ptr(const void *p)
{
    std::ostringstream out;
    out << p;
    return out.str();
}

/* Records each call as one text naming the operation and every argument
 * (pointers by address, records field by field). */
class RecordingTarget : public INotifyUI {
public:
    // With keep false the calls are counted but their text is not stored, which keeps memory flat
    // when a target is hit without pause.
    explicit RecordingTarget(bool keep = true) : m_keep(keep) {}
    virtual ~RecordingTarget() = default;

    // Returns a copy made under the lock, so the caller can compare it while other threads go on
    // recording.
    std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_calls;
    }
    // Needs no lock, so it can be polled in a loop. note() raises the counter as its last step, so
    // a call that is counted here has already been checked for lateness and stored.
    int count() const { return m_count.load(); }
    // What the two bool operations return. It is a plain bool, so change it only while no other
    // thread is delivering to this target.
    bool answer = true;
    /* Set once the target has been unlinked: a call after that is late. */
    std::atomic<bool> closed{false};
    // Static so that the total survives the targets it counts for, which are destroyed during the
    // concurrency test. That test sets it to 0 before it starts.
    static std::atomic<int> lateCalls;

    void HandleConnectResult(DeviceInfo *d) override { note("HandleConnectResult(" + ptr(d) + ")"); }
    void HandleDisConnectResult() override { note("HandleDisConnectResult()"); }
    void HandleStartSharingResult() override { note("HandleStartSharingResult()"); }
    void HandleStopSharingResult() override { note("HandleStopSharingResult()"); }
    void HandleGetRemoteSericeStatusResult(RemoteServiceStatus *s) override
    {
        note("HandleGetRemoteSericeStatusResult(" + ptr(s) + ")");
    }
    void HandleUpdateMicMuteNotify(bool v) override { note("HandleUpdateMicMuteNotify(" + b(v) + ")"); }
    void HandleUpdateSpeakerMuteNotify(bool v) override { note("HandleUpdateSpeakerMuteNotify(" + b(v) + ")"); }
    void HandleUpdateCameraMuteNotfiy(bool v) override { note("HandleUpdateCameraMuteNotfiy(" + b(v) + ")"); }
    void HandleUpdateSpeakerVolumeNotify(int v) override { note("HandleUpdateSpeakerVolumeNotify(" + i(v) + ")"); }
    void HandleUpdateChairManNotify(bool v) override { note("HandleUpdateChairManNotify(" + b(v) + ")"); }
    void HandleDevConfStatusNotify(ConfSate c, AuxState a) override
    {
        note("HandleDevConfStatusNotify(" + i(c) + "," + i(a) + ")");
    }
    void HandleServerStopShare(ShareAppErr e) override { note("HandleServerStopShare(" + i(e) + ")"); }
    void HandleServerDisconnect(ShareAppErr e) override { note("HandleServerDisconnect(" + i(e) + ")"); }
    void HandleDisconnectbyNetwork(ShareAppErr e) override { note("HandleDisconnectbyNetwork(" + i(e) + ")"); }
    void HandleError(ShareAppErr e) override { note("HandleError(" + i(e) + ")"); }
    bool HandleDiscoverResult(DiscoverResult *r) override
    {
        note("HandleDiscoverResult(" + ptr(r) + ")");
        return answer;
    }
    bool HandleResolveIPResult(DiscoverResult *r) override
    {
        note("HandleResolveIPResult(" + ptr(r) + ")");
        return answer;
    }
    void HandleLeaveConference() override { note("HandleLeaveConference()"); }
    void HandleEndConference() override { note("HandleEndConference()"); }
    void HandleMouseStyleCapability(int v) override { note("HandleMouseStyleCapability(" + i(v) + ")"); }
    void HandleMouseSupportCapability(int v) override { note("HandleMouseSupportCapability(" + i(v) + ")"); }
    void HandRemoteDeviceCapability(RemoteDeviceCapabilitys *c) override
    {
        note("HandRemoteDeviceCapability(" + ptr(c) + ")");
    }
    void HandVersionResult(std::string v) override { note("HandVersionResult(" + v + ")"); }
    void HandSetTLSFailed(ShareAppErr e, std::string t) override { note("HandSetTLSFailed(" + i(e) + "," + t + ")"); }
    void HandCheckTLSFailed(CertInfo *c) override { note("HandCheckTLSFailed(" + ptr(c) + ")"); }
    // Ends each code with a semicolon, so empty entries and their position stay visible:
    // {"ABCDEF", "", "123456"} is recorded as "ABCDEF;;123456;".
    void HandUpdateCodeList(std::vector<std::string> codes) override
    {
        std::string s = "HandUpdateCodeList(";
        for (const auto &c : codes) {
            s += c + ";";
        }
        note(s + ")");
    }
    void HandleStartReverseShareingResult(int r, ViewSize v) override
    {
        note("HandleStartReverseShareingResult(" + i(r) + "," + i(v.width) + "x" + i(v.height) + ")");
    }
    void HandleStopReverseSharingResult(int r) override { note("HandleStopReverseSharingResult(" + i(r) + ")"); }
    void HandleOnMirrorControlAuthResult(int r) override { note("HandleOnMirrorControlAuthResult(" + i(r) + ")"); }
    void HandleOnMirrorStatusChanged(int r) override { note("HandleOnMirrorStatusChanged(" + i(r) + ")"); }
    void HandleOnMirrorControlStatusResult(RemoteServiceStatus *s) override
    {
        note("HandleOnMirrorControlStatusResult(" + ptr(s) + ")");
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
    void HandleScreenPlugStatusChange(ShareAppScreenInfo s) override
    {
        note("HandleScreenPlugStatusChange(" + i(s.linkState) + "," + i(s.x) + "," + i(s.y) + "," + i(s.width) + "," +
             i(s.height) + "," + i(s.screenType) + "," + i(s.screenTypeChoice) + ")");
    }
    void HandleSnapshotFinish(ShareAppSnapshot *s) override { note("HandleSnapshotFinish(" + ptr(s) + ")"); }
    void HandleSnapshotFailed(ShareAppScreenType t) override { note("HandleSnapshotFailed(" + i(t) + ")"); }
    void HandleOnDecodeFirstFrameNotify() override { note("HandleOnDecodeFirstFrameNotify()"); }
    void HandleOnMirrorControlToolBarStatusNotify(std::string s) override
    {
        note("HandleOnMirrorControlToolBarStatusNotify(" + s + ")");
    }
    // Writes the clients in list order, fields split by commas and each client closed by a
    // semicolon, so a dropped, repeated or reordered client changes the text.
    void HandleOnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo> list) override
    {
        std::string s = "HandleOnCastClientAuthListChangeNotify(";
        for (const auto &c : list) {
            s += i(c.clientID) + "," + c.clientName + "," + i(c.clientType) + "," + i(c.mirrorAuthValue) + "," +
                 i(c.projectionAuthValue) + "," + i(c.serviceStatus) + ";";
        }
        note(s + ")");
    }
    void HandleOnCastAuthChangeNotify(ShareAppCastAuthInfo a) override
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
    // Takes long long so that int fields and the enum arguments convert without a cast at the
    // call; enums therefore appear in the recording as their numbers.
    static std::string i(long long v) { return std::to_string(v); }
    // The common end of all overrides. It tests closed before anything else, so a call that
    // arrives after the unlink is counted as late even when the target does not keep texts.
    void note(const std::string &call)
    {
        if (closed.load()) {
            lateCalls++;
        }
        if (m_keep) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_calls.push_back(call);
        }
        m_count++;
    }

    const bool m_keep;
    std::mutex m_lock;
    std::vector<std::string> m_calls;  // guarded by m_lock
    std::atomic<int> m_count{0};
};
std::atomic<int> RecordingTarget::lateCalls{0};

/* One operation: how to call it, and the info line it writes on entry
 * (empty for the four that write none). call answers -1 for operations
 * without a result, else the bool result. */
struct Case {
    // Also the start of the line the bridge logs when it has no target, so it must match the
    // method name letter for letter, odd spellings included.
    const char *op;
    // Compared with the whole logged line, so blanks count ("volume =0") and bools are written as
    // 1 or 0. The value has to agree with the argument that call passes.
    const char *entry;
    // Takes the interface, so the same function can drive a bare recorder and the bridge, and the
    // two results can be compared.
    std::function<int(INotifyUI &)> call;
};

/* Records the calls point at; distinct values in every field so that a
 * swapped or lost argument shows in the recording. */
DeviceInfo g_device{"10.1.2.3", "Room 4", 1, 7};
// The recorder writes pointer arguments as addresses and does not look inside. The two status
// records therefore have to be separate objects, or a mix-up of the two status operations'
// arguments would go unseen. Being globals, they also stay valid while sender threads use them.
RemoteServiceStatus g_status{};
RemoteServiceStatus g_mirrorStatus{};
DiscoverResult g_discover{0, "pw", {"a1", "a2"}};
// A second object beside g_discover, so that the two discovery operations are recorded with
// different addresses.
DiscoverResult g_resolve{0, "pw2", {"b1"}};
RemoteDeviceCapabilitys g_caps{};
CertInfo g_cert{"subj", "iss", {2026, 1, 2, 0, 0, 0}, {2027, 3, 4, 0, 0, 0}, "ab12", "10.1.2.3"};
ShareAppSnapshot g_snapshot{1, 3, 64, 32, 8192, nullptr};

// Lets the table give enum arguments as plain numbers, which C++ does not convert to an enum by
// itself. The same number then shows up in the recording: as<ShareAppErr>(4) gives
// "HandleError(4)".
template <typename E>
E as(int v)
{
    return static_cast<E>(v);
}

const std::vector<Case> &cases()
{
    // Built once, on the first call; C++ makes that initialisation safe when several threads
    // arrive together. Afterwards the table is only read, and its functions capture nothing, so
    // sender threads can share it without a lock.
    static const std::vector<Case> table = {
        {"HandleConnectResult", "", [](INotifyUI &t) { t.HandleConnectResult(&g_device); return -1; }},
        {"HandleDisConnectResult", "", [](INotifyUI &t) { t.HandleDisConnectResult(); return -1; }},
        {"HandleStartSharingResult", "HandleStartSharingResult",
         [](INotifyUI &t) { t.HandleStartSharingResult(); return -1; }},
        {"HandleStopSharingResult", "HandleStopSharingResult",
         [](INotifyUI &t) { t.HandleStopSharingResult(); return -1; }},
        {"HandleGetRemoteSericeStatusResult", "HandleGetRemoteSericeStatusResult",
         [](INotifyUI &t) { t.HandleGetRemoteSericeStatusResult(&g_status); return -1; }},
        {"HandleUpdateMicMuteNotify", "HandleUpdateMicMuteNotify isMute=1",
         [](INotifyUI &t) { t.HandleUpdateMicMuteNotify(true); return -1; }},
        {"HandleUpdateSpeakerMuteNotify", "HandleUpdateSpeakerMuteNotify isSpeakerMute=0",
         [](INotifyUI &t) { t.HandleUpdateSpeakerMuteNotify(false); return -1; }},
        {"HandleUpdateCameraMuteNotfiy", "HandleUpdateCameraMuteNotfiy",
         [](INotifyUI &t) { t.HandleUpdateCameraMuteNotfiy(true); return -1; }},
        {"HandleUpdateSpeakerVolumeNotify", "HandleUpdateSpeakerVolumeNotify volume =0",
         [](INotifyUI &t) { t.HandleUpdateSpeakerVolumeNotify(0); return -1; }},
        {"HandleUpdateChairManNotify", "HandleUpdateChairManNotify isChairMan =1",
         [](INotifyUI &t) { t.HandleUpdateChairManNotify(true); return -1; }},
        {"HandleDevConfStatusNotify", "HandleDevConfStatusNotify confState =1",
         [](INotifyUI &t) { t.HandleDevConfStatusNotify(as<ConfSate>(1), as<AuxState>(5)); return -1; }},
        {"HandleServerStopShare", "HandleServerStopShare",
         [](INotifyUI &t) { t.HandleServerStopShare(as<ShareAppErr>(31)); return -1; }},
        {"HandleServerDisconnect", "HandleServerDisconnect",
         [](INotifyUI &t) { t.HandleServerDisconnect(as<ShareAppErr>(3)); return -1; }},
        {"HandleDisconnectbyNetwork", "HandleDisconnectbyNetwork",
         [](INotifyUI &t) { t.HandleDisconnectbyNetwork(as<ShareAppErr>(2)); return -1; }},
        {"HandleError", "HandleError", [](INotifyUI &t) { t.HandleError(as<ShareAppErr>(0)); return -1; }},
        {"HandleDiscoverResult", "HandleDiscoverResult",
         [](INotifyUI &t) { return t.HandleDiscoverResult(&g_discover) ? 1 : 0; }},
        {"HandleResolveIPResult", "HandleResolveIPResult",
         [](INotifyUI &t) { return t.HandleResolveIPResult(&g_resolve) ? 1 : 0; }},
        {"HandleLeaveConference", "HandleLeaveConference", [](INotifyUI &t) { t.HandleLeaveConference(); return -1; }},
        {"HandleEndConference", "HandleEndConference", [](INotifyUI &t) { t.HandleEndConference(); return -1; }},
        {"HandleMouseStyleCapability", "HandleMouseStyleCapability",
         [](INotifyUI &t) { t.HandleMouseStyleCapability(253); return -1; }},
        {"HandleMouseSupportCapability", "HandleMouseSupportCapability",
         [](INotifyUI &t) { t.HandleMouseSupportCapability(-4); return -1; }},
        {"HandRemoteDeviceCapability", "HandRemoteDeviceCapability",
         [](INotifyUI &t) { t.HandRemoteDeviceCapability(&g_caps); return -1; }},
        {"HandVersionResult", "HandVersionResult",
         [](INotifyUI &t) { t.HandVersionResult("V7.06.1.52"); return -1; }},
        {"HandSetTLSFailed", "HandSetTLSFailed",
         [](INotifyUI &t) { t.HandSetTLSFailed(as<ShareAppErr>(17), "tls text"); return -1; }},
        {"HandCheckTLSFailed", "HandCheckTLSFailed", [](INotifyUI &t) { t.HandCheckTLSFailed(&g_cert); return -1; }},
        {"HandUpdateCodeList", "", [](INotifyUI &t) { t.HandUpdateCodeList({"ABCDEF", "", "123456"}); return -1; }},
        {"HandleStartReverseShareingResult", "HandleStartReverseShareingResult",
         [](INotifyUI &t) { t.HandleStartReverseShareingResult(1, ViewSize{1920, 1080}); return -1; }},
        {"HandleStopReverseSharingResult", "HandleStopReverseSharingResult",
         [](INotifyUI &t) { t.HandleStopReverseSharingResult(-1); return -1; }},
        {"HandleOnMirrorControlAuthResult", "HandleOnMirrorControlAuthResult",
         [](INotifyUI &t) { t.HandleOnMirrorControlAuthResult(2); return -1; }},
        {"HandleOnMirrorStatusChanged", "HandleOnMirrorStatusChanged",
         [](INotifyUI &t) { t.HandleOnMirrorStatusChanged(417); return -1; }},
        {"HandleOnMirrorControlStatusResult", "HandleOnMirrorControlStatusResult",
         [](INotifyUI &t) { t.HandleOnMirrorControlStatusResult(&g_mirrorStatus); return -1; }},
        {"HandleOnMirrorControlSetRemoteBrightnessResult", "HandleOnMirrorControlSetRemoteBrightnessResult",
         [](INotifyUI &t) { t.HandleOnMirrorControlSetRemoteBrightnessResult(80); return -1; }},
        {"HandleOnMirrorControlSetRemoteAnnotationResult", "HandleOnMirrorControlSetRemoteAnnotationResult",
         [](INotifyUI &t) { t.HandleOnMirrorControlSetRemoteAnnotationResult(6); return -1; }},
        {"HandleOnMirrorControlSetRemoteScreenSwitchResult", "HandleOnMirrorControlSetRemoteScreenSwitchResult",
         [](INotifyUI &t) { t.HandleOnMirrorControlSetRemoteScreenSwitchResult(9); return -1; }},
        {"HandleOnUltrasoundScanResult", "", [](INotifyUI &t) { t.HandleOnUltrasoundScanResult("QWERTY"); return -1; }},
        {"HandleScreenPlugStatusChange", "HandleScreenPlugStatusChange",
         [](INotifyUI &t) {
             // Seven separate numbers, one of them negative, so a lost sign would show in the
             // recording as well as a lost field.
             t.HandleScreenPlugStatusChange(ShareAppScreenInfo{1, -1920, 10, 1920, 1200, 1, 2});
             return -1;
         }},
        {"HandleSnapshotFinish", "HandleSnapshotFinish",
         [](INotifyUI &t) { t.HandleSnapshotFinish(&g_snapshot); return -1; }},
        {"HandleSnapshotFailed", "HandleSnapshotFailed",
         [](INotifyUI &t) { t.HandleSnapshotFailed(as<ShareAppScreenType>(1)); return -1; }},
        {"HandleOnDecodeFirstFrameNotify", "HandleOnDecodeFirstFrameNotify",
         [](INotifyUI &t) { t.HandleOnDecodeFirstFrameNotify(); return -1; }},
        {"HandleOnMirrorControlToolBarStatusNotify", "HandleOnMirrorControlToolBarStatusNotify",
         [](INotifyUI &t) { t.HandleOnMirrorControlToolBarStatusNotify("{\"bar\":1}"); return -1; }},
        {"HandleOnCastClientAuthListChangeNotify", "HandleOnCastClientAuthListChangeNotify",
         [](INotifyUI &t) {
             // Two clients, to show that the list keeps its length and order. The first is
             // recorded as "11,pad,2,5,1,4;" and the second follows it, starting with "12,phone,".
             ShareAppCastClientInfo a;
             a.clientID = 11;
             a.clientName = "pad";
             a.clientType = 2;
             a.mirrorAuthValue = 5;
             a.projectionAuthValue = 1;
             a.serviceStatus = 4;
             ShareAppCastClientInfo b;
             b.clientID = 12;
             b.clientName = "phone";
             t.HandleOnCastClientAuthListChangeNotify({a, b});
             return -1;
         }},
        {"HandleOnCastAuthChangeNotify", "HandleOnCastAuthChangeNotify",
         [](INotifyUI &t) { t.HandleOnCastAuthChangeNotify(ShareAppCastAuthInfo{2, 7, 4, 9}); return -1; }},
        {"HandleOnAudioDeviceStatusNotify", "HandleOnAudioDeviceStatusNotify",
         [](INotifyUI &t) { t.HandleOnAudioDeviceStatusNotify(true, "USB Speaker"); return -1; }},
        {"HandleReconnectStatusNotify", "HandleReconnectStatusNotify reconnecting=1",
         [](INotifyUI &t) { t.HandleReconnectStatusNotify(true); return -1; }},
    };
    return table;
}

// Guards the table that the other tests loop over. The row count alone would still pass if one
// operation were listed twice and another left out; the set would then hold 43 names instead of
// 44. A new operation needs a row here and both numbers raised.
TEST(NotifyUIEventTable, CoversEveryOperationOnce)
{
    std::set<std::string> ops;
    for (const auto &c : cases()) {
        ops.insert(c.op);
    }
    EXPECT_EQ(cases().size(), 44u);
    EXPECT_EQ(ops.size(), 44u);
}

TEST(NotifyUIEvent, ForwardsEveryOperationUnchangedToTheLinkedTarget)
{
    LogCapture log;
    for (const auto &c : cases()) {
        SCOPED_TRACE(c.op);
        // Calling a bare recorder first yields the expected text and answer, so the test needs no
        // second list of expected strings that could drift from the table.
        RecordingTarget direct;
        const int directAnswer = c.call(direct);

        // Declared before the bridge, so it is destroyed after it and the linked pointer stays
        // valid for the bridge's whole life. Both are new for each row, so nothing carries over
        // from the previous operation.
        RecordingTarget target;
        NotifyUIEvent bridge;
        bridge.setMainWindow(&target);
        // Comes after construction and linking, so that lines written by those steps do not enter
        // the counts below.
        LogCapture::clear();
        const int answer = c.call(bridge);

        // Without this, two empty recordings would compare equal and the row would pass although
        // nothing had been called.
        ASSERT_EQ(direct.calls().size(), 1u);
        EXPECT_EQ(target.calls(), direct.calls());
        EXPECT_EQ(answer, directAnswer);
        // Rows with an entry line must log it exactly once. For rows without one, no line may
        // begin with the operation's name at all.
        if (c.entry[0] != '\0') {
            EXPECT_EQ(LogCapture::count(c.entry), 1);
        } else {
            EXPECT_EQ(LogCapture::countStartingWith(c.op), 0);
        }
        // Leaves out the blank that ends the real message; a prefix match finds it all the same.
        EXPECT_EQ(LogCapture::countStartingWith(std::string(c.op) + ": m_mainWindow is null"), 0);
    }
}

TEST(NotifyUIEvent, DiscoveryAnswersComeFromTheTarget)
{
    RecordingTarget target;
    // Both answers have to be tried: an unlinked bridge also returns false, so false alone would
    // not prove that the target was asked.
    target.answer = false;
    NotifyUIEvent bridge;
    bridge.setMainWindow(&target);
    EXPECT_FALSE(bridge.HandleDiscoverResult(&g_discover));
    EXPECT_FALSE(bridge.HandleResolveIPResult(nullptr));
    // Changed while the link stays in place, so the next call shows that the answer is fetched
    // from the target at each call and not remembered from the one before.
    target.answer = true;
    EXPECT_TRUE(bridge.HandleResolveIPResult(nullptr));
    /* A null record is forwarded, not filtered. */
    EXPECT_EQ(target.calls().back(), "HandleResolveIPResult(" + ptr(nullptr) + ")");
}

TEST(NotifyUIEvent, EventsBeforeTheLinkAreLoggedAndDropped)
{
    LogCapture log;
    // Has to come before the bridge is constructed, because the line checked next is written by
    // its constructor.
    LogCapture::clear();
    NotifyUIEvent bridge;
    EXPECT_EQ(LogCapture::count("NotifyUIEvent construct!"), 1);
    for (const auto &c : cases()) {
        SCOPED_TRACE(c.op);
        LogCapture::clear();
        const int answer = c.call(bridge);
        // An exact match, so the blank at the end of the message belongs to the expected text. One
        // dropped event must give one such line.
        EXPECT_EQ(LogCapture::count(std::string(c.op) + ": m_mainWindow is null "), 1);
        // -1 marks operations without a result, which have nothing to check. The two discovery
        // operations must report false, which their table functions turn into 0.
        if (answer != -1) {
            EXPECT_EQ(answer, 0);
        }
    }
    /* Nothing was kept for a later target. */
    RecordingTarget target;
    // An event queued during the loop above would be delivered now or with the next call. The
    // empty list here rules out the first, and the single entry after HandleError(4) rules out the
    // second and proves that the link works.
    bridge.setMainWindow(&target);
    EXPECT_TRUE(target.calls().empty());
    bridge.HandleError(as<ShareAppErr>(4));
    EXPECT_EQ(target.calls(), std::vector<std::string>{"HandleError(4)"});
}

TEST(NotifyUIEvent, UnlinkDropsAndRelinkReachesTheNewTarget)
{
    LogCapture log;
    // Both recorders are declared before the bridge and so outlive it. The argument numbers 1 to 4
    // tell the events apart: 1 and 4 belong to first, 3 to second, and 2 to neither.
    RecordingTarget first;
    RecordingTarget second;
    NotifyUIEvent bridge;

    bridge.setMainWindow(&first);
    bridge.HandleOnMirrorStatusChanged(1);
    bridge.setMainWindow(nullptr);
    // Drops the lines of the delivered event and of the unlinking, leaving just the output of the
    // event sent without a target.
    LogCapture::clear();
    bridge.HandleOnMirrorStatusChanged(2);
    EXPECT_EQ(LogCapture::count("HandleOnMirrorStatusChanged: m_mainWindow is null "), 1);
    // With no target the answer is false, although first, which was linked before, would have
    // answered true.
    EXPECT_FALSE(bridge.HandleDiscoverResult(&g_discover));

    bridge.setMainWindow(&second);
    bridge.HandleOnMirrorStatusChanged(3);
    /* Switching straight from one target to another. */
    bridge.setMainWindow(&first);
    bridge.HandleOnMirrorStatusChanged(4);

    // Comparing whole lists also shows that event 2 was not delivered later, and that event 4 did
    // not reach second as well after the switch.
    EXPECT_EQ(first.calls(),
              (std::vector<std::string>{"HandleOnMirrorStatusChanged(1)", "HandleOnMirrorStatusChanged(4)"}));
    EXPECT_EQ(second.calls(), std::vector<std::string>{"HandleOnMirrorStatusChanged(3)"});
}

/* Sender threads deliver every operation without pause while the main
 * thread links a fresh target, waits until it has been reached, unlinks
 * it (or switches to the next one) and destroys it. A call into a target
 * after its unlink returned would count as late, or touch freed memory
 * under the sanitizers. */
TEST(NotifyUIEventConcurrency, UnlinkedTargetSeesNoLateEventWhileSendersRun)
{
    LogCapture log;
    // The senders log on nearly every call, and stored lines would grow without limit during the
    // run.
    LogCapture::keepLines(false);
    RecordingTarget::lateCalls = 0;
    NotifyUIEvent bridge;
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};

    std::vector<std::thread> senders;
    for (int n = 0; n < 4; n++) {
        // n is captured by value because the loop changes it while the thread starts. Everything
        // else is captured by reference, so the bridge, stop and sent must stay alive until the
        // threads have been joined.
        senders.emplace_back([&, n] {
            // Each sender starts on a different row, so different operations overlap. The
            // remainder wraps the index: with 44 rows, k = 44 leads back to row 0.
            size_t k = static_cast<size_t>(n);
            while (!stop.load()) {
                // The answer is ignored, since between two targets an event is rightly dropped.
                cases()[k % cases().size()].call(bridge);
                k++;
                sent++;
            }
        });
    }

    // Waits for three finished calls, which proves that the new link is live and under load before
    // it is taken away. The 20 second limit turns a bridge that delivers nothing into a failed
    // assertion instead of an endless loop.
    const auto waitReached = [](const RecordingTarget &t) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (t.count() < 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return t.count() >= 3;
    };

    std::unique_ptr<RecordingTarget> current;
    // Alternates two ways of replacing a target. The 100 even rounds unlink with null. The targets
    // of odd rounds 1 to 197 are replaced by a direct switch in the round after, and that of round
    // 199 is left for the unlink behind the loop.
    for (int round = 0; round < 200; round++) {
        auto next = std::make_unique<RecordingTarget>(false);
        // Once this returns, the bridge must be done with the previous target, calls already under
        // way included. That is the promise under test, and the reason the old target may be
        // closed and freed right below.
        bridge.setMainWindow(next.get());
        if (current) {
            // Set before the object is destroyed, so a late call that still finds it alive is
            // counted. Setting it before the link has been changed would count proper calls as
            // late.
            current->closed = true;
            current.reset();
        }
        ASSERT_TRUE(waitReached(*next));
        if (round % 2 == 0) {
            bridge.setMainWindow(nullptr);
            next->closed = true;
            next.reset();
        }
        // After an even round next is empty, so current is too and the following round starts with
        // no target. After an odd round current owns the target that is still linked, which keeps
        // it alive until the switch.
        current = std::move(next);
    }
    bridge.setMainWindow(nullptr);
    if (current) {
        current->closed = true;
        current.reset();
    }
    // Comes after the last unlink, so that the senders are still delivering while that one happens
    // too.
    stop = true;
    for (auto &t : senders) {
        // Must finish before the locals the threads refer to go out of scope; it also means that
        // the totals below no longer change.
        t.join();
    }
    LogCapture::keepLines(true);
    // Makes sure that the zero late calls were measured under real traffic.
    EXPECT_GT(sent.load(), 0);
    EXPECT_EQ(RecordingTarget::lateCalls.load(), 0);
}

}  // namespace
