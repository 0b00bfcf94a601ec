/*
 * The share event handler against a recording INotifyUI: which facade event
 * becomes which user-interface call with which arguments, what is dropped
 * (no target, no record, masks and statuses outside the rules), what only
 * logs, and the two follow-up requests through the real controller with the
 * projection client connected to the endpoint stand-in in a forked child.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "freed_block_watch.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "recording_notify_ui.h"
#include "share_event_handler.h"
#include "share_service_controller.h"

/* ---- freed heap blocks, watched for a secret while a case asks ----
 * Only the single-object forms are replaced: std::string uses them; the
 * array forms stay with the runtime, which pairs them itself. */


using namespace device::nuvi;
using handler_test::LogCapture;
using handler_test::Ptr;
using handler_test::RecordingUI;

namespace {

// Text of the line the handler writes when a pointer it needs is missing. The cases count it to
// tell a dropped event (1) from a delivered one (0).
const char kNullLine[] = "have NULL ptr !!";

// Turns a bare number into an enum value, so a table row can use the same number as the expected
// call text: as<ShareAppErr>(17) goes with "HandSetTLSFailed(17,tls text)".
template <typename E>
E as(int v)
{
    return static_cast<E>(v);
}

// The cases build their handlers on this controller, and the follow-up case also calls Connect on
// it directly to compare that path with the handler's.
ShareServiceController *Controller()
{
    return ShareServiceController::GetInstance();
}

/* Records the events point at; distinct values so that a swapped argument shows. */
RemoteServiceStatus g_status{};
// Same type as g_status but a separate object: the expected texts hold addresses, so a mirror
// event that forwarded the other record would fail.
RemoteServiceStatus g_mirrorStatus{};
RemoteDeviceCapabilitys g_caps{};
// Checked by address only. The numbers inside are not part of the expected call text.
ShareAppSnapshot g_snapshot{1, 3, 64, 32, 8192, nullptr};
// Shared by the forwarding table and the resolve-result case, both of which hand it to
// OnResolveIPResult by pointer.
DiscoverResult g_resolve{0, "pw2", {"b1"}};
// Reaches OnError as its untyped third argument. The expected prompt call names this object's
// address, so the handler has to hand on this very pointer.
CertInfo g_cert{"subj", "iss", {2026, 1, 2, 0, 0, 0}, {2027, 3, 4, 0, 0, 0}, "ab12", "10.1.2.3"};

/* One event, the one call it must become, and the line it logs on entry
 * (empty: none to check). */
struct Forward {
    // Shown in the failure trace, and also compared as text to pick out the one row that the
    // no-target case skips.
    const char *event;
    // Takes the handler as a parameter instead of capturing one, so the same row can run against
    // the fixture's handler and against handlers built with a missing pointer.
    std::function<void(ShareEventHandler &)> deliver;
    // An owning string, because some rows put it together at run time from the address of a global
    // record.
    std::string call;
    // Expected exactly once when the event is delivered, and not at all when the handler has no
    // target.
    std::string entry;
};

// The table is built on the first call and shared by the cases after that. Its address texts stay
// valid because the records are globals and never move. A new one-to-one event needs only a row
// here to be covered by both the forwarding and the no-target case.
const std::vector<Forward> &Forwards()
{
    static const std::vector<Forward> table = {
        {"OnDisconnectResult", [](ShareEventHandler &h) { h.OnDisconnectResult(5); }, "HandleDisConnectResult()",
         "receive OnDisconnectResult"},
        {"OnSharePlayResult", [](ShareEventHandler &h) { h.OnSharePlayResult(); }, "HandleStartSharingResult()",
         "NuviUI receive OnSharePlayResult"},
        {"OnShareStopResult", [](ShareEventHandler &h) { h.OnShareStopResult(3); }, "HandleStopSharingResult()",
         "receive OnShareStopResult"},
        {"OnGetRemoteServiceStatusResult", [](ShareEventHandler &h) { h.OnGetRemoteServiceStatusResult(&g_status); },
         "HandleGetRemoteSericeStatusResult(" + Ptr(&g_status) + ")", "receive OnGetRemoteServiceStatusResult"},
        {"OnDevConfStateNotify",
         [](ShareEventHandler &h) { h.OnDevConfStateNotify(as<ConfSate>(1), as<AuxState>(5)); },
         "HandleDevConfStatusNotify(1,5)", "receive OnDevConfStateNotify"},
        {"OnGetSDKLatestVersionResult", [](ShareEventHandler &h) { h.OnGetSDKLatestVersionResult("2.1.0"); },
         "HandVersionResult(2.1.0)", "service version = 2.1.0"},
        {"OnSetTLSFailed", [](ShareEventHandler &h) { h.OnSetTLSFailed(as<ShareAppErr>(17), "tls text"); },
         "HandSetTLSFailed(17,tls text)", "receive OnSetTLSFailed"},
        {"OnMouseShapeNotify", [](ShareEventHandler &h) { h.OnMouseShapeNotify(253); },
         "HandleMouseStyleCapability(253)", "OnMouseShapeNotify = 253"},
        {"OnMouseSupportNotify", [](ShareEventHandler &h) { h.OnMouseSupportNotify(-4); },
         "HandleMouseSupportCapability(-4)", "OnMouseSupportNotify = -4"},
        {"OnRemoteDeviceCapabilityNotify", [](ShareEventHandler &h) { h.OnRemoteDeviceCapabilityNotify(&g_caps); },
         "HandRemoteDeviceCapability(" + Ptr(&g_caps) + ")", ""},
        {"OnStartReverseShareingResult",
         [](ShareEventHandler &h) { h.OnStartReverseShareingResult(1, ViewSize{1920, 1080}); },
         "HandleStartReverseShareingResult(1,1920x1080)", "receive OnStartReverseShareingResult"},
        {"OnStopReverseSharingResult", [](ShareEventHandler &h) { h.OnStopReverseSharingResult(-1); },
         "HandleStopReverseSharingResult(-1)", "receive OnStopReverseSharingResult"},
        {"OnMirrorControlAuthResult", [](ShareEventHandler &h) { h.OnMirrorControlAuthResult(2); },
         "HandleOnMirrorControlAuthResult(2)", "OnMirrorControlAuthResult"},
        {"OnMirrorStatusChanged", [](ShareEventHandler &h) { h.OnMirrorStatusChanged(417); },
         "HandleOnMirrorStatusChanged(417)", "OnMirrorStatusChanged"},
        {"OnMirrorControlStatusResult", [](ShareEventHandler &h) { h.OnMirrorControlStatusResult(&g_mirrorStatus); },
         "HandleOnMirrorControlStatusResult(" + Ptr(&g_mirrorStatus) + ")", "OnMirrorControlStatusResult"},
        {"OnMirrorControlSetRemoteBrightnessResult",
         [](ShareEventHandler &h) { h.OnMirrorControlSetRemoteBrightnessResult(80); },
         "HandleOnMirrorControlSetRemoteBrightnessResult(80)", "OnMirrorControlSetRemoteBrightnessResult"},
        {"OnMirrorControlSetRemoteAnnotationResult",
         [](ShareEventHandler &h) { h.OnMirrorControlSetRemoteAnnotationResult(6); },
         "HandleOnMirrorControlSetRemoteAnnotationResult(6)", "OnMirrorControlSetRemoteAnnotationResult"},
        {"OnMirrorControlSetRemoteScreenSwitchResult",
         [](ShareEventHandler &h) { h.OnMirrorControlSetRemoteScreenSwitchResult(9); },
         "HandleOnMirrorControlSetRemoteScreenSwitchResult(9)", "OnMirrorControlSetRemoteScreenSwitchResult"},
        {"OnScreenPlugStatusChange",
         [](ShareEventHandler &h) { h.OnScreenPlugStatusChange(ShareAppScreenInfo{1, -1920, 10, 1920, 1200, 1, 2}); },
         "HandleScreenPlugStatusChange(1,-1920,10,1920,1200,1,2)", ""},
        {"OnSnapshotFinish", [](ShareEventHandler &h) { h.OnSnapshotFinish(&g_snapshot); },
         "HandleSnapshotFinish(" + Ptr(&g_snapshot) + ")", ""},
        {"OnCastClientAuthListChangeNotify",
         [](ShareEventHandler &h) {
             // Each field gets a different value. The expected text "11,pad,2,5,1,4" therefore
             // fixes the order: id, name, type, mirror authority, projection authority, service
             // status.
             ShareAppCastClientInfo a;
             a.clientID = 11;
             a.clientName = "pad";
             a.clientType = 2;
             a.mirrorAuthValue = 5;
             a.projectionAuthValue = 1;
             a.serviceStatus = 4;
             // Only the id and name are set, so the expected "12,phone,0,0,0,0" also pins the zero
             // defaults of the other four fields.
             ShareAppCastClientInfo b;
             b.clientID = 12;
             b.clientName = "phone";
             // Two entries show that the whole list arrives and keeps its order. Each entry ends
             // with a semicolon in the recorded text.
             h.OnCastClientAuthListChangeNotify({a, b});
         },
         "HandleOnCastClientAuthListChangeNotify(11,pad,2,5,1,4;12,phone,0,0,0,0;)", ""},
        {"OnCastAuthChangeNotify",
         [](ShareEventHandler &h) { h.OnCastAuthChangeNotify(ShareAppCastAuthInfo{2, 7, 4, 9}); },
         "HandleOnCastAuthChangeNotify(2,7,4,9)", ""},
        {"OnMirrorControlToolBarStatusNotify",
         [](ShareEventHandler &h) { h.OnMirrorControlToolBarStatusNotify("{\"bar\":1}"); },
         "HandleOnMirrorControlToolBarStatusNotify({\"bar\":1})", ""},
        {"OnAudioDeviceChangedNotify", [](ShareEventHandler &h) { h.OnAudioDeviceChangedNotify(true, "USB Speaker"); },
         "HandleOnAudioDeviceStatusNotify(true,USB Speaker)", ""},
        {"OnResolveIPResult", [](ShareEventHandler &h) { h.OnResolveIPResult(&g_resolve); },
         "HandleResolveIPResult(" + Ptr(&g_resolve) + ")", "receive onDiscorver"},
        {"OnError", [](ShareEventHandler &h) { h.OnError(as<ShareAppErr>(4), "ignored", nullptr); }, "HandleError(4)",
         ""},
    };
    return table;
}

/* A fresh recorder and handler per case, the log captured from the start. */
class Handler : public ::testing::Test {
protected:
    // Declared first, so it exists before the handler is constructed and outlives it. Members are
    // destroyed in reverse order.
    LogCapture log;
    RecordingUI ui;
    // Holds a pointer to ui, so it must stay declared after it. Otherwise it would be built on an
    // object that does not exist yet.
    ShareEventHandler handler{&ui, Controller()};

    // The captured lines are reached through static functions, not through the log member. This
    // call, which runs after the members are constructed, keeps lines from construction or an
    // earlier case out of the counts.
    void SetUp() override { LogCapture::clear(); }
};

// Runs every row of the table against one handler, clearing the recorder and the log before each
// event so that a row sees only its own effects.
TEST_F(Handler, EachEventBecomesItsOneCallWithItsArguments)
{
    for (const Forward &f : Forwards()) {
        SCOPED_TRACE(f.event);
        ui.clear();
        LogCapture::clear();
        f.deliver(handler);
        // Compares the whole list, so a missing call, a second call or a wrong argument all fail
        // here.
        EXPECT_EQ(ui.calls(), std::vector<std::string>{f.call});
        if (!f.entry.empty()) {
            EXPECT_EQ(LogCapture::count(f.entry), 1);
        }
        // A delivered event must not write the missing-pointer line as well.
        EXPECT_EQ(LogCapture::countHolding(kNullLine), 0);
    }
}

// Covers a handler built without a user interface and one built without a controller. Both must
// forward nothing, and the first must write the missing-pointer line once per event.
TEST_F(Handler, WithoutATargetEveryEventIsDroppedWithOneLine)
{
    // A valid recorder given to the handler that lacks a controller. If it stays empty, that
    // handler did not keep its valid pointer either.
    RecordingUI other;
    /* Either pointer missing: neither is kept. */
    ShareEventHandler noTarget(nullptr, Controller());
    ShareEventHandler noController(&other, nullptr);
    // Each of the two constructors has written the line once, so the complaint comes at
    // construction as well as at every later event.
    EXPECT_EQ(LogCapture::countHolding(kNullLine), 2);
    for (const Forward &f : Forwards()) {
        SCOPED_TRACE(f.event);
        // The std::string makes this a comparison of text. Two plain char pointers would be
        // compared by address.
        if (f.event == std::string("OnResolveIPResult")) {
            continue; /* below: it looks for the controller first */
        }
        LogCapture::clear();
        f.deliver(noTarget);
        // Counted before noController gets the event, because that handler may log too. Its lines
        // are wiped by the clear at the top of the next pass.
        EXPECT_EQ(LogCapture::countHolding(kNullLine), 1);
        if (!f.entry.empty()) {
            // The entry line is absent because the target is tested before it is written.
            EXPECT_EQ(LogCapture::count(f.entry), 0);
        }
        f.deliver(noController);
    }
    // Checked once after the loop. The recorder is never cleared in this case, so a call from any
    // row would still show.
    EXPECT_TRUE(other.calls().empty());

    /* Discovery needs the controller first. */
    LogCapture::clear();
    DiscoverResult r{0, "pw", {"10.0.0.9"}};
    noController.OnDiscoverResult(&r);
    noController.OnResolveIPResult(&r);
    // One line from each of the two calls above.
    EXPECT_EQ(LogCapture::count("share controller is null"), 2);
    EXPECT_TRUE(other.calls().empty());
}

// Separates the events that test their record for null and drop it from the two that hand a null
// record on to the interface.
TEST_F(Handler, TestedRecordPointersDropANullRecord)
{
    // The closures take no argument and capture the fixture's handler by reference. That handler
    // has a target, so the null line can only be about the record.
    const std::vector<std::pair<const char *, std::function<void()>>> drops = {
        {"OnGetRemoteServiceStatusResult", [&] { handler.OnGetRemoteServiceStatusResult(nullptr); }},
        {"OnRemoteServiceStatusChangedNotify", [&] { handler.OnRemoteServiceStatusChangedNotify(nullptr, 1); }},
        {"OnRemoteDeviceCapabilityNotify", [&] { handler.OnRemoteDeviceCapabilityNotify(nullptr); }},
        {"OnSnapshotFinish", [&] { handler.OnSnapshotFinish(nullptr); }},
        {"OnDiscoverResult", [&] { handler.OnDiscoverResult(nullptr); }},
    };
    for (const auto &d : drops) {
        SCOPED_TRACE(d.first);
        LogCapture::clear();
        d.second();
        EXPECT_EQ(LogCapture::countHolding(kNullLine), 1);
    }
    // The recorder is not cleared between the drops, so this covers all of them together.
    EXPECT_TRUE(ui.calls().empty());

    /* The mirror status and resolve records are passed on untested. */
    handler.OnMirrorControlStatusResult(nullptr);
    handler.OnResolveIPResult(nullptr);
    // Both calls are still made, in the order of the events, with the null pointer as their
    // argument.
    EXPECT_EQ(ui.calls(), (std::vector<std::string>{"HandleOnMirrorControlStatusResult(" + Ptr(nullptr) + ")",
                                                     "HandleResolveIPResult(" + Ptr(nullptr) + ")"}));
}

// These events end in the log or in nothing at all. The user interface must not hear of them,
// whatever code or result they carry.
TEST_F(Handler, FailuresAndDeviceResultsOnlyLog)
{
    // A row names a line that must appear and, where success and failure have different texts, one
    // that must not.
    struct LogOnly {
        const char *event;
        std::function<void(ShareEventHandler &)> deliver;
        const char *line;      /* must be written once */
        const char *notLine;   /* must not be written; may be empty */
    };
    // Used where the expected line does not show the code. The OnSharePlayFailed row has its own
    // code and message because both appear in its line: "errorCode: 31, errorMsg: busy".
    const ShareAppErr e = as<ShareAppErr>(9);
    // For the three mute results zero is the failure. 1, -1 and 2 must leave the failure line out,
    // so the test is for non-zero and not for a positive number.
    const std::vector<LogOnly> rows = {
        {"OnDiscoverFailed", [&](ShareEventHandler &h) { h.OnDiscoverFailed(e, "m"); }, "receive OnDiscoverFailed", ""},
        {"OnConnectFailed", [&](ShareEventHandler &h) { h.OnConnectFailed(e, "m"); }, "receive OnConnectFailed", ""},
        {"OnDisconnectFailed", [&](ShareEventHandler &h) { h.OnDisconnectFailed(e, "m"); },
         "receive OnDisconnectFailed", ""},
        {"OnSharePlayFailed", [&](ShareEventHandler &h) { h.OnSharePlayFailed(as<ShareAppErr>(31), "busy"); },
         "NuviUI receive OnSharePlayFailed, errorCode: 31, errorMsg: busy", ""},
        {"OnShareStopFailed", [&](ShareEventHandler &h) { h.OnShareStopFailed(e, "m"); }, "receive OnShareStopFailed",
         ""},
        {"OnGetRemoteServiceStatusFailed", [&](ShareEventHandler &h) { h.OnGetRemoteServiceStatusFailed(e, "m"); },
         "receive OnGetRemoteServiceStatusFailed", ""},
        /* A set result comes only for an accepted request: non-zero. */
        {"OnSetRemoteMicMuteResult 1", [&](ShareEventHandler &h) { h.OnSetRemoteMicMuteResult(1); },
         "receive OnSetRemoteMicMuteResult", "receive set remote mic mute failed"},
        {"OnSetRemoteMicMuteResult 0", [&](ShareEventHandler &h) { h.OnSetRemoteMicMuteResult(0); },
         "receive set remote mic mute failed", ""},
        {"OnSetRemoteMicMuteFailed", [&](ShareEventHandler &h) { h.OnSetRemoteMicMuteFailed(e, "m"); },
         "receive OnSetRemoteMicMuteFailed", ""},
        {"OnSetRemoteSpeakerVolumeResult", [&](ShareEventHandler &h) { h.OnSetRemoteSpeakerVolumeResult(1); },
         "receive OnSetRemoteSpeakerVolumeResult", ""},
        {"OnSetRemoteSpeakerVolumeFailed", [&](ShareEventHandler &h) { h.OnSetRemoteSpeakerVolumeFailed(e, "m"); },
         "receive OnSetRemoteSpeakerVolumeFailed", ""},
        /* A set result comes only for an accepted request: non-zero. */
        {"OnSetRemoteSpeakerMuteResult -1", [&](ShareEventHandler &h) { h.OnSetRemoteSpeakerMuteResult(-1); },
         "receive OnSetRemoteSpeakerMuteResult", "receive set remote speaker mute failed"},
        {"OnSetRemoteSpeakerMuteResult 0", [&](ShareEventHandler &h) { h.OnSetRemoteSpeakerMuteResult(0); },
         "receive set remote speaker mute failed", ""},
        {"OnSetRemoteSpeakerMuteFailed", [&](ShareEventHandler &h) { h.OnSetRemoteSpeakerMuteFailed(e, "m"); },
         "receive OnSetRemoteSpeakerMuteFailed", ""},
        /* A set result comes only for an accepted request: non-zero. */
        {"OnSetRemoteCameraMuteResult 2", [&](ShareEventHandler &h) { h.OnSetRemoteCameraMuteResult(2); },
         "receive OnSetRemoteCameraMuteResult", "receive set remote camera mute failed"},
        {"OnSetRemoteCameraMuteResult 0", [&](ShareEventHandler &h) { h.OnSetRemoteCameraMuteResult(0); },
         "receive set remote camera mute failed", ""},
        {"OnSetRemoteCameraMuteFailed", [&](ShareEventHandler &h) { h.OnSetRemoteCameraMuteFailed(e, "m"); },
         "receive OnSetRemoteCameraMuteFailed", ""},
        {"OnSetLeaveConferenceFailed", [&](ShareEventHandler &h) { h.OnSetLeaveConferenceFailed(e, "m"); },
         "receive OnSetLeaveConferenceFailed", ""},
        {"OnSetEndConferenceFailed", [&](ShareEventHandler &h) { h.OnSetEndConferenceFailed(e, "m"); },
         "receive OnSetEndConferenceFailed", ""},
        {"OnGetSDKLatestVersionFailed", [&](ShareEventHandler &h) { h.OnGetSDKLatestVersionFailed(e, "m"); },
         "receive OnGetSDKLatestVersionFailed", ""},
        {"OnSetMouseShapeFailed", [&](ShareEventHandler &h) { h.OnSetMouseShapeFailed(e, "m"); },
         "receive OnSetMouseShapeFailed", ""},
        {"OnEnhancementsFailed", [&](ShareEventHandler &h) { h.OnEnhancementsFailed(as<ShareAppErr>(200), "m"); },
         "receive OnEnhancementsFailed", ""},
        /* Left to the interface's empty defaults. */
        {"OnMirrorError", [&](ShareEventHandler &h) { h.OnMirrorError(as<ShareAppErr>(404), "m"); }, "", ""},
        {"OnNearBySearchResult", [&](ShareEventHandler &h) { h.OnNearBySearchResult(0, {RemoteDeviceInfo{}}); }, "",
         ""},
        {"OnDOVIRequestError", [&](ShareEventHandler &h) { h.OnDOVIRequestError(as<ShareAppErr>(35), "m"); }, "", ""},
    };
    for (const LogOnly &r : rows) {
        SCOPED_TRACE(r.event);
        LogCapture::clear();
        r.deliver(handler);
        // An empty line is a stricter demand, not a skipped check: the event must write nothing at
        // all.
        if (r.line[0] != '\0') {
            EXPECT_EQ(LogCapture::count(r.line), 1);
        } else {
            EXPECT_TRUE(LogCapture::all().empty());
        }
        if (r.notLine[0] != '\0') {
            EXPECT_EQ(LogCapture::count(r.notLine), 0);
        }
        EXPECT_EQ(LogCapture::countHolding(kNullLine), 0);
    }
    // Covers every row at once, since the recorder is not cleared inside the loop.
    EXPECT_TRUE(ui.calls().empty());

    /* Without a target: OnDiscoverFailed does not look, OnConnectFailed
     * writes only the null line, the others both. */
    ShareEventHandler noTarget(nullptr, Controller());
    // Removes the line that constructing noTarget wrote. After this the log is not cleared again,
    // so the counts below are running totals: 0, then 1, then 2.
    LogCapture::clear();
    noTarget.OnDiscoverFailed(e, "m");
    EXPECT_EQ(LogCapture::countHolding(kNullLine), 0);
    noTarget.OnConnectFailed(e, "m");
    EXPECT_EQ(LogCapture::countHolding(kNullLine), 1);
    EXPECT_EQ(LogCapture::count("receive OnConnectFailed"), 0);
    noTarget.OnShareStopFailed(e, "m");
    EXPECT_EQ(LogCapture::countHolding(kNullLine), 2);
    EXPECT_EQ(LogCapture::count("receive OnShareStopFailed"), 1);
}

// Each mask value selects one field of the status record and one call. The rows set either the
// selected field or a different one, to prove which field is read.
TEST_F(Handler, EndpointStateMaskNamesTheOneFieldRead)
{
    struct MaskCase {
        int mask;
        // Gets a zeroed record and sets only what the row is about, so everything else reads as
        // off or 0.
        std::function<void(RemoteServiceStatus &)> fill;
        const char *call; /* empty: no call */
        const char *line;
    };
    // With mask 1, isMute = 5 gives true, so any non-zero value counts as muted. With mask 1 and
    // only isCameraMute set, the result is false, so the neighbouring field is not read. The
    // volume goes through as it is, including 0 and -3.
    const std::vector<MaskCase> rows = {
        {1, [](RemoteServiceStatus &s) { s.isMute = 5; }, "HandleUpdateMicMuteNotify(true)",
         "receive OnUpdateRemoteMicMuteNotify"},
        {1, [](RemoteServiceStatus &s) { s.isCameraMute = 1; }, "HandleUpdateMicMuteNotify(false)",
         "receive OnUpdateRemoteMicMuteNotify"},
        {2, [](RemoteServiceStatus &s) { s.isCameraMute = 1; }, "HandleUpdateCameraMuteNotfiy(true)",
         "receive OnUpdateRemoteCameraMuteNotify"},
        {2, [](RemoteServiceStatus &s) { s.isMute = 1; }, "HandleUpdateCameraMuteNotfiy(false)",
         "receive OnUpdateRemoteCameraMuteNotify"},
        {4, [](RemoteServiceStatus &s) { s.volume = 0; }, "HandleUpdateSpeakerVolumeNotify(0)",
         "receive OnUpdateRemoteSpeakerVloumeNotify"},
        {4, [](RemoteServiceStatus &s) { s.volume = 21; }, "HandleUpdateSpeakerVolumeNotify(21)",
         "receive OnUpdateRemoteSpeakerVloumeNotify"},
        {4, [](RemoteServiceStatus &s) { s.volume = -3; }, "HandleUpdateSpeakerVolumeNotify(-3)",
         "receive OnUpdateRemoteSpeakerVloumeNotify"},
        {8, [](RemoteServiceStatus &s) { s.isSpeakerMute = 1; }, "HandleUpdateSpeakerMuteNotify(true)",
         "receive OnUpdateRemoteSpeakerMuteNotify"},
        {16, [](RemoteServiceStatus &s) { s.isChairman = 1; }, "HandleUpdateChairManNotify(true)",
         "receive OnUpdateRemoteChariManNotify"},
        {16, [](RemoteServiceStatus &) {}, "HandleUpdateChairManNotify(false)", "receive OnUpdateRemoteChariManNotify"},
        /* Compared whole, not bit by bit. */
        {3, [](RemoteServiceStatus &s) { s.isMute = 1; s.isCameraMute = 1; }, "", ""},
        {0, [](RemoteServiceStatus &s) { s.isMute = 1; }, "", ""},
        {32, [](RemoteServiceStatus &s) { s.isBase = 1; }, "", ""},
        {-1, [](RemoteServiceStatus &s) { s.isMute = 1; }, "", ""},
    };
    for (const MaskCase &c : rows) {
        SCOPED_TRACE("mask " + std::to_string(c.mask) + " " + c.call);
        ui.clear();
        LogCapture::clear();
        // A new record for each row, so a field set by an earlier row cannot leak into this one.
        RemoteServiceStatus status{};
        c.fill(status);
        handler.OnRemoteServiceStatusChangedNotify(&status, c.mask);
        // Written for every mask, also for those that lead to no call.
        EXPECT_EQ(LogCapture::count("receive OnRemoteServiceStatusChangedNotify"), 1);
        if (c.call[0] == '\0') {
            EXPECT_TRUE(ui.calls().empty());
            // The entry line is then the only one: an unmatched mask is dropped without a further
            // message.
            EXPECT_EQ(LogCapture::all().size(), 1u);
        } else {
            EXPECT_EQ(ui.calls(), std::vector<std::string>{c.call});
            EXPECT_EQ(LogCapture::count(c.line), 1);
        }
    }
}

// The status picks the call, and for status 3 the reason picks between two calls.
TEST_F(Handler, ShareStatusChoosesStopShareNetworkLossOrServerDisconnect)
{
    struct StatusCase {
        int status;
        int reason;
        const char *call; /* empty: no call */
        const char *line;
    };
    // Status 2 carries its reason through, here 0, 2 and 31. Status 3 with reason 2 is the network
    // loss, while 0, 1 and 439 are server disconnects. Reason 2 has no such effect with status 1,
    // 2 or 4. Statuses 4 and 5 drop the reason and become true and false. The rows for 0, 1 and 6
    // expect silence.
    const std::vector<StatusCase> rows = {
        {2, 0, "HandleServerStopShare(0)", "receive STOP SHARE"},
        {2, 2, "HandleServerStopShare(2)", "receive STOP SHARE"},
        {2, 31, "HandleServerStopShare(31)", "receive STOP SHARE"},
        {3, 2, "HandleDisconnectbyNetwork(2)", "Network STOP connect"},
        {3, 0, "HandleServerDisconnect(0)", "receive STOP connect"},
        {3, 1, "HandleServerDisconnect(1)", "receive STOP connect"},
        {3, 439, "HandleServerDisconnect(439)", "receive STOP connect"},
        {1, 2, "", ""},
        {0, 0, "", ""},
        {4, 0, "HandleReconnectStatusNotify(true)", "receive RECONNECTING"},
        {4, 2, "HandleReconnectStatusNotify(true)", "receive RECONNECTING"},
        {5, 0, "HandleReconnectStatusNotify(false)", "receive RECONNECTED"},
        {6, 0, "", ""},
    };
    for (const StatusCase &c : rows) {
        SCOPED_TRACE(std::to_string(c.status) + "," + std::to_string(c.reason));
        ui.clear();
        LogCapture::clear();
        handler.OnShareStatusChangedNotify(as<ShareAppServerStatus>(c.status), as<ShareAppErr>(c.reason));
        if (c.call[0] == '\0') {
            EXPECT_TRUE(ui.calls().empty());
            EXPECT_TRUE(LogCapture::all().empty());
        } else {
            EXPECT_EQ(ui.calls(), std::vector<std::string>{c.call});
            // Compares the whole log, so an additional entry line would fail here, unlike in the
            // cases that only count one text.
            EXPECT_EQ(LogCapture::all(), std::vector<std::string>{c.line});
        }
    }
}

// The code alone decides the route: 17 goes to the certificate prompt, and every other code in the
// table goes to the plain error call.
TEST_F(Handler, CertificateErrorGoesToTheCertificatePromptEveryOtherToTheErrorCall)
{
    struct ErrorCase {
        int code;
        // Untyped because OnError takes its third argument that way. The table passes either the
        // certificate record or null.
        void *extra;
        std::string call;
    };
    // 16 and 18 sit on either side of 17 and guard against a range test. Code 0 with a certificate
    // attached shows that the presence of a record does not choose the prompt.
    const std::vector<ErrorCase> rows = {
        {17, &g_cert, "HandCheckTLSFailed(" + Ptr(&g_cert) + ")"},
        /* The record is passed as it came; the prompt ignores a null one. */
        {17, nullptr, "HandCheckTLSFailed(" + Ptr(nullptr) + ")"},
        {0, nullptr, "HandleError(0)"},
        {0, &g_cert, "HandleError(0)"},
        {1, nullptr, "HandleError(1)"},
        {16, nullptr, "HandleError(16)"},
        {18, nullptr, "HandleError(18)"},
        {33, nullptr, "HandleError(33)"},
        {404, nullptr, "HandleError(404)"},
        {439, nullptr, "HandleError(439)"},
    };
    for (const ErrorCase &c : rows) {
        SCOPED_TRACE(c.code);
        ui.clear();
        // The message has no place in either expected call, so a handler that forwarded it would
        // not match.
        handler.OnError(as<ShareAppErr>(c.code), "not used", c.extra);
        EXPECT_EQ(ui.calls(), std::vector<std::string>{c.call});
    }
}

// The second argument is text, and only the exact string "1" is reported as 1.
TEST_F(Handler, SnapshotFailureReportsTheSecondScreenOnlyForExactlyOne)
{
    // " 1" and "01" would both become 1 if the text were converted to a number, and "10" would
    // match if only its first character were read. All three must give 0.
    const std::vector<std::pair<std::string, int>> rows = {
        {"1", 1}, {"0", 0}, {"", 0}, {"10", 0}, {" 1", 0}, {"01", 0}, {"2", 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE("\"" + r.first + "\"");
        ui.clear();
        LogCapture::clear();
        handler.OnSnapshotFailed(as<ShareAppErr>(33), r.first);
        EXPECT_EQ(ui.calls(), std::vector<std::string>{"HandleSnapshotFailed(" + std::to_string(r.second) + ")"});
        // The text is logged as it was received, before any reduction to 0 or 1, so "10" appears
        // as "10".
        EXPECT_EQ(LogCapture::count("receive OnSnapshotFailed, screen: " + r.first), 1);
    }
    /* Logged even without a target. */
    ShareEventHandler noTarget(nullptr, Controller());
    // Needed for the count of 1 below, because constructing noTarget has already written the
    // missing-pointer line.
    LogCapture::clear();
    noTarget.OnSnapshotFailed(as<ShareAppErr>(33), "1");
    EXPECT_EQ(LogCapture::count("receive OnSnapshotFailed, screen: 1"), 1);
    EXPECT_EQ(LogCapture::countHolding(kNullLine), 1);
}

// Sends the same result to the leave and the end event. Both are logged every time, but they are
// forwarded only for a non-zero result.
TEST_F(Handler, MeetingResultsReachTheUserInterfaceOnlyWhenTheEndpointAccepted)
{
    // -1 and the largest int are both accepted, so the rule is "not zero" and not "equal to 1" or
    // "positive".
    const std::vector<std::pair<int, bool>> rows = {{0, false}, {1, true}, {-1, true}, {7, true}, {2147483647, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.first);
        ui.clear();
        LogCapture::clear();
        handler.OnSetLeaveConferenceResult(r.first);
        handler.OnSetEndConferenceResult(r.first);
        const std::vector<std::string> forwarded = {"HandleLeaveConference()", "HandleEndConference()"};
        // For 0 the expected list is empty. Otherwise both calls must be there, in the order in
        // which the events were delivered.
        EXPECT_EQ(ui.calls(), r.second ? forwarded : std::vector<std::string>{});
        EXPECT_EQ(LogCapture::count("receive OnSetLeaveConferenceResult"), 1);
        EXPECT_EQ(LogCapture::count("result = " + std::to_string(r.first)), 1);
        EXPECT_EQ(LogCapture::count("receive OnSetEndConferenceResult retult = " + std::to_string(r.first)), 1);
    }
}

// The number does not appear in the expected call. An empty text is still forwarded, as the row
// with -5 shows.
TEST_F(Handler, UltrasoundResultPassesTheTextAndDropsTheNumber)
{
    const std::vector<std::pair<int, std::string>> rows = {{0, "ABCDEF"}, {123, "QWERTYUI"}, {-5, ""}};
    for (const auto &r : rows) {
        ui.clear();
        handler.OnUltrasoundScanResultNotify(r.first, r.second);
        EXPECT_EQ(ui.calls(), std::vector<std::string>{"HandleOnUltrasoundScanResult(" + r.second + ")"});
    }
}

// Here the interface's return value matters: the extra line is written only if the call returned
// true.
TEST_F(Handler, ResolveResultLogsOnlyDiscoverOnlyWhenTheInterfaceAnswersTrue)
{
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        // Sets what the recorder returns from the call, which stands for the interface's decision.
        ui.answer = answer;
        LogCapture::clear();
        handler.OnResolveIPResult(&g_resolve);
        EXPECT_EQ(LogCapture::count(" ONLY DISCOVER "), answer ? 1 : 0);
    }
}

/* ---- the follow-up requests, through the real controller ---- */

/* The stand-in on this child's own loopback address and the projection
 * client started and trusting its CA, not yet connected. */
struct StandIn {
    nuvi::testing::TempDir dir;
    endpoint::Endpoint ep;
    // Null until Start has launched the client. This struct does not delete it.
    pc_test::NotifyCapture *capture = nullptr;

    StandIn() : ep(Options(dir.path())) {}
    // Static because it runs in the constructor's initializer list, before ep exists.
    static endpoint::Options Options(const std::string &work)
    {
        endpoint::Options o;
        o.address = pc_test::OwnLoopback(1);
        o.httpsPort = PC_HTTPS_PORT;
        o.controlPort = PC_CTRL_PORT;
        o.workDir = work;
        return o;
    }
    // The endpoint is started first because its CA folder is then given to the client to trust. On
    // false, the caller must not go on using capture.
    bool Start()
    {
        std::string error;
        if (!ep.Start(&error)) {
            // Records the reason without leaving the function. The return then lets the caller's
            // ASSERT_TRUE end the case.
            ADD_FAILURE() << "endpoint: " << error;
            return false;
        }
        capture = pc_test::StartClient(true);
        // The TLS setup is attempted only if the client started.
        return capture != nullptr && pc_test::SetTls(ep.ca_folder());
    }
    // Each connection attempt that gets as far as asking for a session adds one, so this number
    // tells whether an event connected and how often.
    size_t SessionRequests() const
    {
        size_t n = 0;
        for (const auto &r : ep.Requests()) {
            n += r.Action() == "WEB_RequestSessionID" ? 1 : 0;
        }
        return n;
    }
};

// Upper limit for each single wait, not for the whole case.
const std::chrono::seconds kBound(15);

// Goes through the events in the order of a real session: resolution, discovery, then the
// connection result. The steps build on each other, since the version requests need the connection
// that the discovery event opened.
TEST(HandlerFollowUps, DiscoveryConnectsOnceAndAConnectionAsksForTheLatestVersion)
{
    // The controller and the client are shared by the whole process, so a child process keeps
    // their started state away from the other cases. An ASSERT inside leaves only this lambda.
    nuvi::testing::ExpectChildPasses([] {
        LogCapture log;
        StandIn s;
        ASSERT_TRUE(s.Start());
        RecordingUI ui;
        ShareEventHandler handler(&ui, Controller());

        /* An address resolution result never connects, even when answered true. */
        ui.answer = true;
        DiscoverResult result{0, "246810", {s.ep.address()}};
        handler.OnResolveIPResult(&result);
        EXPECT_EQ(LogCapture::count(" ONLY DISCOVER "), 1);

        /* A discovery result connects once, whatever the interface answered,
         * and no heap block freed on the way still holds the password (long
         * enough to live on the heap). A refused Connect (port out of range,
         * nothing sent) runs the same checks: it tells the facade's share
         * from the handler's. */
        result.connPwd = "pw-0123456789-abcdefghij-KLMNO";
        // Looks for the middle of the password, without "pw-" and "-KLMNO", so a block counts even
        // if it holds only that stretch. At 30 characters the password is too long for the
        // string's inline buffer, where the earlier "246810" would fit.
        const auto freedHolding = [](const std::function<void()> &fn) {
            return nuvi::testing::FreedBlocksHolding("0123456789-abcdefghij", fn);
        };
        // 70000 is above the highest port, 65535, so the call returns the invalid result and opens
        // nothing that the session count below could pick up.
        const int byConnect = freedHolding(
            [&] { EXPECT_EQ(Controller()->Connect(result.addressList, 70000, result.connPwd), SHARE_RESULT_INVALID); });
        const int byHandler = freedHolding([&] { handler.OnDiscoverResult(&result); });
        EXPECT_EQ(byConnect, 0) << "Connect freed a copy of the password unwiped";
        EXPECT_EQ(byHandler, 0) << "a copy of the password was freed unwiped";
        // The direct Connect call leaves no trace in the recorder. The two entries come from the
        // resolution and the discovery event.
        EXPECT_EQ(ui.calls(), (std::vector<std::string>{"HandleResolveIPResult(" + Ptr(&result) + ")",
                                                         "HandleDiscoverResult(" + Ptr(&result) + ")"}));
        // The connection completes asynchronously, so its notification has to arrive before
        // anything is counted.
        ASSERT_TRUE(s.capture->WaitNotify(PONTIVAR_ON_CONNECT_RESULT, kBound));
        ASSERT_TRUE(pc_test::Drain(s.capture, kBound));
        // The one request belongs to the discovery event. The resolution event and the refused
        // Connect must not have added any.
        EXPECT_EQ(s.SessionRequests(), 1u);
        EXPECT_EQ(s.capture->Count(PONTIVAR_ON_CONNECT_RESULT), 1u);
        /* The record itself was not touched. */
        EXPECT_EQ(result.connPwd, "pw-0123456789-abcdefghij-KLMNO");

        /* A connection result without a record still asks for the version. */
        const size_t before = s.ep.FrameCount(endpoint::kMsgVersionReq);
        LogCapture::clear();
        ui.clear();
        handler.OnConnectResult(nullptr);
        // The request is expected although the record is null, so it must be sent before the
        // handler returns early.
        ASSERT_TRUE(s.ep.WaitFrame(endpoint::kMsgVersionReq, kBound, nullptr, before));
        EXPECT_EQ(LogCapture::count("deviceInfo is null, so return"), 1);
        EXPECT_TRUE(ui.calls().empty());

        /* With a record: the version request and the one call. */
        DeviceInfo device{s.ep.address(), "Meeting Room 1", 1, 0};
        handler.OnConnectResult(&device);
        // One more than before, to step over the request that the null record has already caused.
        ASSERT_TRUE(s.ep.WaitFrame(endpoint::kMsgVersionReq, kBound, nullptr, before + 1));
        EXPECT_EQ(ui.calls(), std::vector<std::string>{"HandleConnectResult(" + Ptr(&device) + ")"});

        // Neither connection result has opened another session.
        EXPECT_EQ(s.SessionRequests(), 1u);
    });
}

}  // namespace
