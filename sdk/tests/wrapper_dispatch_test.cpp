// Tests of the facade's event dispatch: notification bodies built from the
// projection client's records are fed to ProcessNotifyCallback and a recording
// IShareEventHandler shows what reached it. The controller comes from
// GetInstance; Create with an over-long appId stores the handler and starts
// nothing, so most cases run in this process. Cases that need the log server
// or the projection client run in a forked child.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "pc_devices.h"
#include "pc_dispatch.h"
#include "pc_session.h"
#include "endpoint_standin.h"
#include "freed_block_watch.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_timer.h"
#include "pc_test_support.h"
#include "pontivar_client.h"
#include "pontivar_sdk_log.h"
#include "pontivar_types.h"
#include "share_event_dispatch.h"
#include "sdk_test_support.h"
#include "share_service_controller.h"

// ---- freed heap blocks, watched for a secret while a case asks ----
// Only the single-object forms are replaced: std::string uses them, and the
// array forms stay with the runtime, which pairs them itself.


namespace {

using device::nuvi::CertInfo;
using device::nuvi::IShareEventHandler;
using device::nuvi::ProcessNotifyCallback;
using device::nuvi::RemoteServiceStatus;
using device::nuvi::ShareAppErr;
using device::nuvi::ShareServiceController;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;
using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;

// This is an upper limit and not a delay: a wait ends as soon as its condition holds, and just a
// failing one takes the full 20 seconds. The alarms of the forked cases that wait with it, 120 and
// 240 seconds, leave room for all their waits one after another, so a failed wait is reported
// before the alarm ends the child.
constexpr auto kBound = std::chrono::seconds(20);

// Copies the record byte for byte, which needs a plain type that memcpy may copy. A pointer inside
// the record is copied as a pointer: the vector owns the record's bytes but not what they point
// to, so the target has to outlive the dispatch.
template <typename Record>
Bytes Body(const Record &record)
{
    Bytes b(sizeof(record));
    std::memcpy(b.data(), &record, sizeof(record));
    return b;
}

// Packs the words one after another in the machine's own byte order, as the callback reads them.
// For example {1920, 1080} gives 8 bytes, with the width at offset 0 and the height at offset 4.
Bytes Words(std::initializer_list<u32> words)
{
    Bytes b(words.size() * sizeof(u32));
    size_t i = 0;
    for (u32 w : words) {
        std::memcpy(b.data() + i++ * sizeof(u32), &w, sizeof(w));
    }
    return b;
}

// The + 1 takes the terminating zero along. An empty text therefore still gives a body of one
// byte, which keeps it apart from a case with no body at all.
Bytes TextBody(const std::string &text)
{
    return Bytes(text.c_str(), text.c_str() + text.size() + 1);
}

// The length must be strictly below the field's size, so that the zero fits too: a field of 32
// bytes takes at most 31 characters. A longer text fails the test and leaves the field as it was.
// Cases that need a field without a zero fill it with memset afterwards.
void Put(char *field, size_t size, const std::string &text)
{
    ASSERT_LT(text.size(), size);
    std::memcpy(field, text.c_str(), text.size() + 1);
}

// The 32-bit words of a record, as one text.
std::string WordsText(const void *data, size_t size)
{
    std::string out;
    // Bytes left over after the last whole word are not shown. Handler types and client records
    // are compared through this text, so they match when their words agree in number, order and
    // value, even though their C++ types differ.
    for (size_t i = 0; i + sizeof(u32) <= size; i += sizeof(u32)) {
        u32 w;
        std::memcpy(&w, static_cast<const uint8_t *>(data) + i, sizeof(w));
        out += (i == 0 ? "" : ",") + std::to_string(w);
    }
    return out;
}

// Both the expected and the received status go through this function, so a test compares texts
// made in the same way. The screen entries are merely counted, an entry counting when either of
// its two values is not zero. A test that cares which values landed where has to look at the kept
// status itself.
std::string StatusText(const RemoteServiceStatus &s)
{
    int props = 0;
    for (const auto &p : s.screenProperty) {
        props += (p.index != 0 || p.screenProperty != 0) ? 1 : 0;
    }
    char text[256];
    std::snprintf(text, sizeof(text),
                  "mute=%d cam=%d vol=%d spk=%d chair=%d base=%d bright=%d screens=%d proj=%d home=%d back=%d "
                  "annot=%d shot=%d props=%d",
                  s.isMute, s.isCameraMute, s.volume, s.isSpeakerMute, s.isChairman, s.isBase, s.brightness,
                  s.screenNum, s.mirrorProjectScreen, s.homePageState, s.rollBackState, s.annotationState,
                  s.screenshotState, props);
    return text;
}

// The address is what counts here: the recorder tells "picture" from "other" by comparing
// pointers, which shows that the data pointer came through the dispatch unchanged.
const uint8_t kPicture[16] = {1, 2, 3};

// Every handler call as one text, in order; the records of the last calls
// kept. A call after MarkDead counts as late.
class Recorder : public IShareEventHandler {
public:
    // Hands out a copy made under the lock, so the caller can compare it at leisure while other
    // threads add calls.
    Calls All() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return calls_;
    }
    // Compares the start of each text. Ending the prefix with the opening bracket keeps an
    // operation apart from others whose names merely begin the same way.
    size_t Count(const std::string &prefix) const
    {
        std::lock_guard<std::mutex> lock(lock_);
        size_t n = 0;
        for (const std::string &c : calls_) {
            n += c.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return n;
    }
    // True once at least n recorded calls start with prefix, false when kBound passes first. Calls
    // already recorded count as well, so one that arrives before the wait begins is not missed.
    // The counting is written out again because wait_for runs the condition with lock_ held, and
    // Count would lock that mutex a second time.
    bool Wait(const std::string &prefix, size_t n)
    {
        std::unique_lock<std::mutex> lock(lock_);
        return cv_.wait_for(lock, kBound, [&] {
            size_t seen = 0;
            for (const std::string &c : calls_) {
                seen += c.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
            }
            return seen >= n;
        });
    }
    // Forgets the call texts and nothing else. The cert, status and nearby records and the late
    // count stay from before, so a test has to check that its call arrived before it trusts a kept
    // record.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(lock_);
        calls_.clear();
    }
    void MarkDead() { dead_.store(true); }
    int Late() const { return late_.load(); }

    // Copies of what the last matching calls carried, taken because the handler gets pointers to
    // records that the dispatch owns. They are written under lock_ but read by the tests without
    // it, so read them after the dispatch has returned on the same thread.
    CertInfo cert;
    RemoteServiceStatus status{};
    std::vector<device::nuvi::RemoteDeviceInfo> nearby;

    void OnDiscoverResult(device::nuvi::DiscoverResult *r) override { Add("OnDiscoverResult(" + Discover(*r) + ")"); }
    void OnDiscoverFailed(ShareAppErr e, std::string t) override { Add(Failed("OnDiscoverFailed", e, t)); }
    void OnResolveIPResult(device::nuvi::DiscoverResult *r) override { Add("OnResolveIPResult(" + Discover(*r) + ")"); }
    void OnConnectResult(device::nuvi::DeviceInfo *d) override
    {
        Add("OnConnectResult(" + d->address + "," + d->siteName + "," + std::to_string(d->isSupportRemote) + "," +
            std::to_string(d->terminalType) + ")");
    }
    void OnConnectFailed(ShareAppErr e, std::string t) override { Add(Failed("OnConnectFailed", e, t)); }
    void OnDisconnectResult(int v) override { Add(Int("OnDisconnectResult", v)); }
    void OnDisconnectFailed(ShareAppErr e, std::string t) override { Add(Failed("OnDisconnectFailed", e, t)); }
    void OnSharePlayResult() override { Add("OnSharePlayResult()"); }
    void OnSharePlayFailed(ShareAppErr e, std::string t) override { Add(Failed("OnSharePlayFailed", e, t)); }
    void OnShareStopResult(int v) override { Add(Int("OnShareStopResult", v)); }
    void OnShareStopFailed(ShareAppErr e, std::string t) override { Add(Failed("OnShareStopFailed", e, t)); }
    void OnGetRemoteServiceStatusResult(RemoteServiceStatus *s) override
    {
        Add("OnGetRemoteServiceStatusResult(" + StatusText(*s) + ")");
    }
    void OnGetRemoteServiceStatusFailed(ShareAppErr e, std::string t) override
    {
        Add(Failed("OnGetRemoteServiceStatusFailed", e, t));
    }
    void OnSetRemoteMicMuteResult(int v) override { Add(Int("OnSetRemoteMicMuteResult", v)); }
    void OnSetRemoteMicMuteFailed(ShareAppErr e, std::string t) override
    {
        Add(Failed("OnSetRemoteMicMuteFailed", e, t));
    }
    void OnSetRemoteSpeakerVolumeResult(int v) override { Add(Int("OnSetRemoteSpeakerVolumeResult", v)); }
    void OnSetRemoteSpeakerVolumeFailed(ShareAppErr e, std::string t) override
    {
        Add(Failed("OnSetRemoteSpeakerVolumeFailed", e, t));
    }
    void OnSetRemoteSpeakerMuteResult(int v) override { Add(Int("OnSetRemoteSpeakerMuteResult", v)); }
    void OnSetRemoteSpeakerMuteFailed(ShareAppErr e, std::string t) override
    {
        Add(Failed("OnSetRemoteSpeakerMuteFailed", e, t));
    }
    void OnSetRemoteCameraMuteResult(int v) override { Add(Int("OnSetRemoteCameraMuteResult", v)); }
    void OnSetRemoteCameraMuteFailed(ShareAppErr e, std::string t) override
    {
        Add(Failed("OnSetRemoteCameraMuteFailed", e, t));
    }
    void OnSetLeaveConferenceResult(int v) override { Add(Int("OnSetLeaveConferenceResult", v)); }
    void OnSetLeaveConferenceFailed(ShareAppErr e, std::string t) override
    {
        Add(Failed("OnSetLeaveConferenceFailed", e, t));
    }
    void OnSetEndConferenceResult(int v) override { Add(Int("OnSetEndConferenceResult", v)); }
    void OnSetEndConferenceFailed(ShareAppErr e, std::string t) override
    {
        Add(Failed("OnSetEndConferenceFailed", e, t));
    }
    void OnGetSDKLatestVersionResult(std::string v) override { Add("OnGetSDKLatestVersionResult(" + v + ")"); }
    void OnGetSDKLatestVersionFailed(ShareAppErr e, std::string t) override
    {
        Add(Failed("OnGetSDKLatestVersionFailed", e, t));
    }
    void OnSetTLSFailed(ShareAppErr e, std::string t) override { Add(Failed("OnSetTLSFailed", e, t)); }
    void OnMouseShapeNotify(int v) override { Add(Int("OnMouseShapeNotify", v)); }
    void OnMouseSupportNotify(int v) override { Add(Int("OnMouseSupportNotify", v)); }
    void OnSetMouseShapeFailed(ShareAppErr e, std::string t) override { Add(Failed("OnSetMouseShapeFailed", e, t)); }
    void OnEnhancementsFailed(ShareAppErr e, std::string t) override { Add(Failed("OnEnhancementsFailed", e, t)); }
    void OnMirrorError(ShareAppErr e, std::string t) override { Add(Failed("OnMirrorError", e, t)); }
    void OnRemoteServiceStatusChangedNotify(RemoteServiceStatus *s, int mask) override
    {
        Add("OnRemoteServiceStatusChangedNotify(" + std::to_string(mask) + "," + StatusText(*s) + ")");
    }
    void OnDevConfStateNotify(device::nuvi::ConfSate c, device::nuvi::AuxState a) override
    {
        Add("OnDevConfStateNotify(" + std::to_string(c) + "," + std::to_string(a) + ")");
    }
    void OnShareStatusChangedNotify(device::nuvi::ShareAppServerStatus s, ShareAppErr e) override
    {
        Add("OnShareStatusChangedNotify(" + std::to_string(s) + "," + std::to_string(e) + ")");
    }
    void OnRemoteDeviceCapabilityNotify(device::nuvi::RemoteDeviceCapabilitys *c) override
    {
        Add("OnRemoteDeviceCapabilityNotify(" + WordsText(c, sizeof(*c)) + ")");
    }
    // The cast holds because the one error code that comes with extra data here, 17, passes a
    // CertInfo; the text ends in "cert" or "null" to show which it was. The copy is made before
    // Add, so whoever sees the call also finds its certificate, and the lock is given back first
    // because Add takes the same mutex.
    void OnError(ShareAppErr e, std::string t, void *extra) override
    {
        if (extra != nullptr) {
            std::lock_guard<std::mutex> lock(lock_);
            cert = *static_cast<CertInfo *>(extra);
        }
        Add("OnError(" + std::to_string(e) + "," + t + "," + (extra != nullptr ? "cert" : "null") + ")");
    }
    void OnNearBySearchResult(int v, std::vector<device::nuvi::RemoteDeviceInfo> list) override
    {
        std::string names;
        for (const auto &d : list) {
            // An exclamation mark is put after a name whose entry has some other field filled.
            // Expected texts without the mark thus also state that the id, address, type and extra
            // fields are empty.
            bool others = !d.deviceId.empty() || !d.address.empty() || !d.deviceType.empty() || !d.extra.empty();
            names += (names.empty() ? "" : "|") + d.deviceName + (others ? "!" : "");
        }
        {
            // The inner block ends the lock before Add takes the same mutex, which cannot be
            // locked twice by one thread.
            std::lock_guard<std::mutex> lock(lock_);
            nearby = list;
        }
        Add("OnNearBySearchResult(" + std::to_string(v) + ",[" + names + "])");
    }
    void OnStartReverseShareingResult(int v, device::nuvi::ViewSize size) override
    {
        Add("OnStartReverseShareingResult(" + std::to_string(v) + "," + std::to_string(size.width) + "x" +
            std::to_string(size.height) + ")");
    }
    void OnStopReverseSharingResult(int v) override { Add(Int("OnStopReverseSharingResult", v)); }
    void OnMirrorControlAuthResult(int v) override { Add(Int("OnMirrorControlAuthResult", v)); }
    void OnMirrorStatusChanged(int v) override { Add(Int("OnMirrorStatusChanged", v)); }
    void OnMirrorControlStatusResult(RemoteServiceStatus *s) override
    {
        {
            // Kept whole because the text gives just the number of filled screen entries, while
            // the test of the copy limit looks at each entry.
            std::lock_guard<std::mutex> lock(lock_);
            status = *s;
        }
        Add("OnMirrorControlStatusResult(" + StatusText(*s) + ")");
    }
    void OnMirrorControlSetRemoteBrightnessResult(int v) override
    {
        Add(Int("OnMirrorControlSetRemoteBrightnessResult", v));
    }
    void OnMirrorControlSetRemoteAnnotationResult(int v) override
    {
        Add(Int("OnMirrorControlSetRemoteAnnotationResult", v));
    }
    void OnMirrorControlSetRemoteScreenSwitchResult(int v) override
    {
        Add(Int("OnMirrorControlSetRemoteScreenSwitchResult", v));
    }
    void OnDOVIRequestError(ShareAppErr e, std::string t) override { Add(Failed("OnDOVIRequestError", e, t)); }
    void OnScreenPlugStatusChange(device::nuvi::ShareAppScreenInfo s) override
    {
        Add("OnScreenPlugStatusChange(" + WordsText(&s, sizeof(s)) + ")");
    }
    void OnSnapshotFinish(device::nuvi::ShareAppSnapshot *s) override
    {
        Add("OnSnapshotFinish(" + std::to_string(s->screenType) + "," + std::to_string(s->format) + "," +
            std::to_string(s->width) + "," + std::to_string(s->height) + "," + std::to_string(s->dataLen) + "," +
            (s->data == kPicture ? "picture" : "other") + ")");
    }
    void OnSnapshotFailed(ShareAppErr e, std::string t) override { Add(Failed("OnSnapshotFailed", e, t)); }
    void OnUltrasoundScanResultNotify(int v, std::string t) override
    {
        Add("OnUltrasoundScanResultNotify(" + std::to_string(v) + "," + t + ")");
    }
    void OnMirrorControlToolBarStatusNotify(std::string t) override
    {
        Add("OnMirrorControlToolBarStatusNotify(" + t + ")");
    }
    void OnAudioDeviceChangedNotify(bool on, std::string t) override
    {
        Add("OnAudioDeviceChangedNotify(" + std::to_string(on) + "," + t + ")");
    }

private:
    static std::string Int(const char *name, int v) { return std::string(name) + "(" + std::to_string(v) + ")"; }
    // The text follows the comma even when it is empty, so a failure with code 2 and no text reads
    // "OnDisconnectFailed(2,)".
    static std::string Failed(const char *name, ShareAppErr e, const std::string &t)
    {
        return std::string(name) + "(" + std::to_string(e) + "," + t + ")";
    }
    static std::string Discover(const device::nuvi::DiscoverResult &r)
    {
        std::string list;
        for (const std::string &a : r.addressList) {
            list += (list.empty() ? "" : "|") + a;
        }
        return std::to_string(r.status) + "," + r.connPwd + ",[" + list + "]";
    }
    // The late check comes before the lock, so that time spent waiting for the mutex does not make
    // a call that began in time look late. A late call is still recorded. The waiters are woken at
    // each call because Wait has to count again.
    void Add(std::string call)
    {
        if (dead_.load()) {
            late_.fetch_add(1);
        }
        std::lock_guard<std::mutex> lock(lock_);
        calls_.push_back(std::move(call));
        cv_.notify_all();
    }

    // Mutable so that the const readers All and Count can lock it.
    mutable std::mutex lock_;
    std::condition_variable cv_;
    Calls calls_;  // guarded by lock_
    std::atomic<bool> dead_{false};
    std::atomic<int> late_{0};
};

// Create with an appId one character too long: the handler is stored, and
// nothing else starts.
AppInfo StoreOnlyInfo()
{
    return AppInfo{std::string(128, 'a'), "param"};
}

// Deleting the current controller also clears mControllerInstance, so GetInstance then makes a new
// one with its sharing flag down; with no controller the delete does nothing. Create has to answer
// 1 for the over-long appId. The handler stays the caller's, as most tests pass a local object,
// and has to live until this controller is deleted. EXPECT is used because ASSERT cannot stand in
// a function that returns a value.
ShareServiceController *FreshController(IEventHandler *handler)
{
    delete ShareServiceController::mControllerInstance.load();
    ShareServiceController *c = ShareServiceController::GetInstance();
    EXPECT_EQ(1, c->Create(StoreOnlyInfo(), handler));
    return c;
}

// A null body reaches the callback as a null data pointer, which is how the tests feed a
// notification that comes without data.
void Feed(unsigned id, unsigned p1, unsigned p2, const Bytes *body)
{
    ProcessNotifyCallback(id, p1, p2, body == nullptr ? nullptr : body->data());
}

class Dispatch : public ::testing::Test {
protected:
    // Each test starts with a new controller that has rec as its handler.
    void SetUp() override { controller = FreshController(&rec); }
    // Deletes whatever controller is current and not the one SetUp made, because some tests
    // replace it and the old pointer is then dangling. This runs before the members are destroyed,
    // so the controller is gone before rec is.
    void TearDown() override { delete ShareServiceController::mControllerInstance.load(); }

    // The dispatch runs on the calling thread, so the calls are complete when Feed returns and
    // need no wait. Clearing first also drops what a preparing Feed before Run has recorded.
    Calls Run(unsigned id, unsigned p1, unsigned p2, const Bytes *body)
    {
        rec.Clear();
        Feed(id, p1, p2, body);
        return rec.All();
    }

    Recorder rec;
    ShareServiceController *controller = nullptr;
};

// ---- the notify table ----

const unsigned kNotifyOrder[40] = {0,  1,  2,  307, 3,  4,  5,  6,   7,   8,   9,   10,  11,  12,
                                   13, 14, 15, 16,  17, 21, 18, 20,  19,  23,  34,  24,  27,  200,
                                   201, 202, 203, 204, 206, 207, 205, 32, 33, 35, 209, 36};

// Pins both the content and the order of the notify table. The loop runs over the table's own row
// count, so a new row needs its id in kNotifyOrder at the same position. The ids do not run in
// number order: 307 stands after 2, 21 after 17, and 205 after 207.
TEST(DispatchTables, NotifyRowsStandInOrderWithAFunctionEach)
{
    for (size_t i = 0; i < CallBackNamespace::kCallBackEventRows; ++i) {
        EXPECT_EQ(CallBackNamespace::g_CallBackEvent[i].msgid, kNotifyOrder[i]) << "row " << i;
        EXPECT_NE(CallBackNamespace::g_CallBackEvent[i].dispatch, nullptr) << "row " << i;
    }
}

// The codes in the order of the table's rows, which is not their number order: 37 to 41 stand
// between 25 and 26, and 34 to 36 come after 429. The list is also what the failure test feeds, so
// a code added here needs a matching answer from FailureOperation.
const unsigned kErrorOrder[73] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,
                                  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  37,  38,  39,  40,
                                  41,  26,  27,  28,  29,  30,  31,  32,  33,  200, 201, 202, 404, 405, 406,
                                  407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 418, 419, 420, 421,
                                  422, 423, 424, 425, 429, 34,  35,  36,  426, 428, 427, 439, 42};

TEST(DispatchTables, ErrorRowsStandInOrderWithAFunctionEach)
{
    for (size_t i = 0; i < CallBackNamespace::kOnErrorEventRows; ++i) {
        EXPECT_EQ(static_cast<unsigned>(CallBackNamespace::g_OnErrorEventHandle[i].code), kErrorOrder[i])
            << "row " << i;
        EXPECT_NE(CallBackNamespace::g_OnErrorEventHandle[i].failure, nullptr) << "row " << i;
    }
}

// One notification and the calls it has to cause, in order. An empty body is fed as a null
// pointer, and an empty expect means that nothing may reach the handler.
struct NotifyCase {
    const char *name;
    unsigned id;
    unsigned p1;
    unsigned p2;
    Bytes body;
    Calls expect;
};

PontivarConnectInfo ConnectRecord(const std::string &addr, const std::string &site)
{
    PontivarConnectInfo c{};
    Put(c.addr, sizeof(c.addr), addr);
    Put(c.siteName, sizeof(c.siteName), site);
    // These two values are the ",1,6" at the end of each expected OnConnectResult text.
    c.remoteSupport = 1;
    c.terminalType = 6;
    return c;
}

// Fills all the address slots whatever count says, so the count alone decides how many the handler
// gets: 2 gives the first two addresses, and 9 gives the 8 that exist.
PontivarDiscoverResult DiscoverRecord(u32 count)
{
    PontivarDiscoverResult d{};
    for (u32 i = 0; i < PONTIVAR_ADDR_MAX; ++i) {
        Put(d.addrs[i], sizeof(d.addrs[i]), "10.0.0." + std::to_string(i + 1));
    }
    Put(d.password, sizeof(d.password), "135790");
    d.addrNum = count;
    // The expected texts start with 0 in spite of this 5, which shows that the record's status is
    // not what the handler receives.
    d.status = 5;
    return d;
}

// The argument goes into the two mirror control fields, while the other listed fields get a value
// that is not zero, so that a lost one shows. A test feeds CapsRecord(1) and expects the words of
// CapsRecord(0).
PontivarRemoteDeviceCapabilitys CapsRecord(u32 mirror)
{
    PontivarRemoteDeviceCapabilitys c{};
    c.hasCam = 1;
    c.hasMic = 1;
    c.isSupportDOVI = 1;
    c.maxVolume = 21;
    c.isSupportTranscode = 1;
    c.DOVISwitchStatus = 1;
    c.DOVIDriverStatus = 1;
    std::memcpy(c.serialNumber, "SN-0123456789", 13);
    c.isSupportMirrorControl = mirror;
    c.isSupportMultiDetection = 1;
    c.mirrorControlStatus = mirror;
    c.maxBrightness = 255;
    c.mirrorSupportAnnotate = 1;
    c.supportRTPPriority = 1;
    c.isDOVIDriverError = 1;
    c.unused = 7;
    return c;
}

// The single fields hold different numbers, so two swapped fields cannot go unseen; micMute is 2
// and cameraMute is 1, for instance. All the screen pairs are filled whatever screens says, pair i
// with (i + 1, 100 + i), so a copy that goes beyond the count shows up in the result.
PontivarMirrorDeviceStatus MirrorRecord(u32 screens)
{
    PontivarMirrorDeviceStatus m{};
    m.cameraMute = 1;
    m.micMute = 2;
    m.volume = 3;
    m.brightness = 4;
    m.screenCount = screens;
    m.projectedScreen = 6;
    m.annotationState = 7;
    m.screenshotState = 8;
    for (u32 i = 0; i < PONTIVAR_MIRROR_SCREEN_PAIRS; ++i) {
        m.screenProperty[i][0] = i + 1;
        m.screenProperty[i][1] = 100 + i;
    }
    m.homePageState = 9;
    m.rollBackState = 10;
    return m;
}

// Builds the expected status from the named fields alone. Those not named stay zero, so the text
// also claims that the dispatch sets nothing else. The argument props is the number of screen
// entries that have to be filled.
std::string StatusOf(std::initializer_list<std::pair<int32_t RemoteServiceStatus::*, int32_t>> fields, int props)
{
    RemoteServiceStatus s{};
    for (const auto &f : fields) {
        s.*(f.first) = f.second;
    }
    for (int i = 0; i < props; ++i) {
        // Any value other than zero will do, because StatusText counts the filled entries and does
        // not print them.
        s.screenProperty[i].index = 1;
    }
    return StatusText(s);
}

std::vector<NotifyCase> NotifyCases()
{
    using S = RemoteServiceStatus;
    std::vector<NotifyCase> v;
    // Notification 0 carries an error code in its first parameter. Code 2 leads to OnError and
    // then to the failure operation of that code, with no text, as there is no body.
    v.push_back({"error row", 0, 2, 0, {}, {"OnError(2,,null)", "OnDisconnectFailed(2,)"}});
    v.push_back({"connect", 1, 0, 0, Body(ConnectRecord("10.1.2.3", "Room A")),
                 {"OnConnectResult(10.1.2.3,Room A,1,6)"}});
    {
        // Fields filled to their last byte: read no further than the field.
        PontivarConnectInfo c = ConnectRecord("x", "y");
        std::memset(c.addr, 'a', sizeof(c.addr));
        std::memset(c.siteName, 'b', sizeof(c.siteName));
        // The expected lengths, 128 and 512, are the sizes of the two fields: without a zero the
        // text ends where its field ends.
        v.push_back({"connect, unterminated fields", 1, 0, 0, Body(c),
                     {"OnConnectResult(" + std::string(128, 'a') + "," + std::string(512, 'b') + ",1,6)"}});
    }
    v.push_back({"discover", 2, 0, 0, Body(DiscoverRecord(2)), {"OnDiscoverResult(0,135790,[10.0.0.1|10.0.0.2])"}});
    v.push_back({"discover, count above 8", 2, 0, 0, Body(DiscoverRecord(9)),
                 {"OnDiscoverResult(0,135790,[10.0.0.1|10.0.0.2|10.0.0.3|10.0.0.4|10.0.0.5|10.0.0.6|10.0.0.7|"
                  "10.0.0.8])"}});
    {
        PontivarDiscoverResult d = DiscoverRecord(1);
        std::memset(d.password, '7', sizeof(d.password));
        v.push_back({"discover, unterminated password", 2, 0, 0, Body(d),
                     {"OnDiscoverResult(0," + std::string(32, '7') + ",[10.0.0.1])"}});
    }
    // This notification uses the same record as a discovery but has its own handler operation. A
    // count of 0 gives an empty list while the password still arrives.
    v.push_back({"resolve", 307, 0, 0, Body(DiscoverRecord(0)), {"OnResolveIPResult(0,135790,[])"}});
    v.push_back({"disconnect", 3, 7, 0, {}, {"OnDisconnectResult(7)"}});
    v.push_back({"play", 4, 0, 0, {}, {"OnSharePlayResult()"}});
    v.push_back({"stop passes 0", 5, 9, 0, {}, {"OnShareStopResult(0)"}});
    {
        // The values are, in order, microphone mute, camera mute, volume, speaker mute, chairman
        // and base, as the expected status below shows.
        PontivarRemoteServiceStatus st{1, 0, 15, 1, 0, 1};
        v.push_back({"service status", 6, 0, 0, Body(st),
                     {"OnGetRemoteServiceStatusResult(" +
                      StatusOf({{&S::isMute, 1}, {&S::volume, 15}, {&S::isSpeakerMute, 1}, {&S::isBase, 1}}, 0) +
                      ")"}});
    }
    v.push_back({"mic mute result", 7, 0, 0, Words({1}), {"OnSetRemoteMicMuteResult(1)"}});
    v.push_back({"volume result", 8, 0, 0, Words({2}), {"OnSetRemoteSpeakerVolumeResult(2)"}});
    v.push_back({"speaker mute result", 9, 0, 0, Words({3}), {"OnSetRemoteSpeakerMuteResult(3)"}});
    v.push_back({"camera mute result", 10, 0, 0, Words({4}), {"OnSetRemoteCameraMuteResult(4)"}});
    v.push_back({"leave result", 11, 0, 0, Words({5}), {"OnSetLeaveConferenceResult(5)"}});
    v.push_back({"end result", 12, 0, 0, Words({6}), {"OnSetEndConferenceResult(6)"}});
    // A change carries one value, and the mask tells the handler which field it belongs to: 1
    // microphone, 2 camera, 4 volume, 8 speaker, 16 chairman. The other fields are zero and say
    // nothing about the real state, so the handler has to go by the mask.
    v.push_back({"mic mute change", 13, 0, 0, Words({1}),
                 {"OnRemoteServiceStatusChangedNotify(1," + StatusOf({{&S::isMute, 1}}, 0) + ")"}});
    v.push_back({"camera mute change", 14, 0, 0, Words({1}),
                 {"OnRemoteServiceStatusChangedNotify(2," + StatusOf({{&S::isCameraMute, 1}}, 0) + ")"}});
    v.push_back({"volume change", 15, 0, 0, Words({12}),
                 {"OnRemoteServiceStatusChangedNotify(4," + StatusOf({{&S::volume, 12}}, 0) + ")"}});
    v.push_back({"speaker mute change", 16, 0, 0, Words({1}),
                 {"OnRemoteServiceStatusChangedNotify(8," + StatusOf({{&S::isSpeakerMute, 1}}, 0) + ")"}});
    v.push_back({"chairman change", 17, 0, 0, Words({1}),
                 {"OnRemoteServiceStatusChangedNotify(16," + StatusOf({{&S::isChairman, 1}}, 0) + ")"}});
    v.push_back({"conference state", 21, 0, 0, Words({1, 2}), {"OnDevConfStateNotify(1,2)"}});
    v.push_back({"service status changed only logs", 18, 0, 0, Words({1}), {}});
    // The status and the error come from the two parameters, so this notification needs no body.
    v.push_back({"share status", 20, 1, 5, {}, {"OnShareStatusChangedNotify(1,5)"}});
    v.push_back({"latest version", 19, 0, 0, TextBody("7.06.2.10"), {"OnGetSDKLatestVersionResult(7.06.2.10)"}});
    {
        // A text body without its zero: read up to the bound, no further.
        Bytes longText(5000, 'v');
        v.push_back({"latest version, unterminated", 19, 0, 0, longText,
                     {"OnGetSDKLatestVersionResult(" + std::string(4096, 'v') + ")"}});
    }
    v.push_back({"mouse shape", 23, 1, 0, {}, {"OnMouseShapeNotify(1)"}});
    v.push_back({"mouse support", 34, 1, 0, {}, {"OnMouseSupportNotify(1)"}});
    {
        // The expected record differs from the one fed in just the two mirror fields. Since the
        // whole record is compared word by word, this also shows that the serial number and the
        // last field pass unchanged.
        PontivarRemoteDeviceCapabilitys expect = CapsRecord(0);
        v.push_back({"capability, mirror fields zeroed", 24, 0, 0, Body(CapsRecord(1)),
                     {"OnRemoteDeviceCapabilityNotify(" + WordsText(&expect, sizeof(expect)) + ")"}});
    }
    // A comma closes a name, so two commas give two names here. In the next case "Board B" has no
    // comma after it and is left out.
    v.push_back({"nearby with trailing comma", 27, 0, 0, TextBody("Board A,Board B,"),
                 {"OnNearBySearchResult(0,[Board A|Board B])"}});
    v.push_back({"nearby without trailing comma", 27, 0, 0, TextBody("Board A,Board B"),
                 {"OnNearBySearchResult(0,[Board A])"}});
    v.push_back({"nearby empty", 27, 0, 0, TextBody(""), {"OnNearBySearchResult(0,[])"}});
    // The result comes from the first parameter and the size from the body.
    v.push_back({"reverse start", 200, 1, 0, Words({1920, 1080}), {"OnStartReverseShareingResult(1,1920x1080)"}});
    v.push_back({"reverse stop", 201, 2, 0, {}, {"OnStopReverseSharingResult(2)"}});
    v.push_back({"mirror auth", 202, 3, 0, {}, {"OnMirrorControlAuthResult(3)"}});
    v.push_back({"mirror status", 203, 4, 0, {}, {"OnMirrorStatusChanged(4)"}});
    // The expected status has 2 filled screen entries although the record holds data in all of its
    // pairs, because the screen count is 2.
    v.push_back({"mirror control status", 204, 0, 0, Body(MirrorRecord(2)),
                 {"OnMirrorControlStatusResult(" +
                  StatusOf({{&S::isMute, 2},
                            {&S::isCameraMute, 1},
                            {&S::volume, 3},
                            {&S::brightness, 4},
                            {&S::screenNum, 2},
                            {&S::mirrorProjectScreen, 6},
                            {&S::annotationState, 7},
                            {&S::screenshotState, 8},
                            {&S::homePageState, 9},
                            {&S::rollBackState, 10}},
                           2) +
                  ")"}});
    v.push_back({"brightness", 206, 5, 0, {}, {"OnMirrorControlSetRemoteBrightnessResult(5)"}});
    v.push_back({"annotation", 207, 6, 0, {}, {"OnMirrorControlSetRemoteAnnotationResult(6)"}});
    v.push_back({"screen switch", 205, 7, 0, {}, {"OnMirrorControlSetRemoteScreenSwitchResult(7)"}});
    // 208 has no entry in kNotifyOrder, so the callback finds no row for it and drops it even
    // though a body is there.
    v.push_back({"screenshot state is dropped", 208, 1, 0, Words({1}), {}});
    {
        PontivarScreenCaptureInfo s{1, 10, 20, 1920, 1080, 0, 1};
        v.push_back({"screen plug", 32, 0, 0, Body(s), {"OnScreenPlugStatusChange(1,10,20,1920,1080,0,1)"}});
    }
    {
        PontivarSnapshotData s{3, 640, 360, 1000, kPicture};
        v.push_back({"snapshot", 33, 1, 0, Body(s), {"OnSnapshotFinish(1,3,640,360,1000,picture)"}});
    }
    {
        PontivarUltrasoundScanResult u{};
        u.status = 1;
        Put(u.projectionCode, sizeof(u.projectionCode), "AB12CD");
        v.push_back({"ultrasound", 35, 0, 0, Body(u), {"OnUltrasoundScanResultNotify(1,AB12CD)"}});
        // The same record is used again. Body has already copied it for the case above, which
        // therefore keeps its short code, while this case gets a field of 64 characters with no
        // zero.
        std::memset(u.projectionCode, 'C', sizeof(u.projectionCode));
        v.push_back({"ultrasound, unterminated code", 35, 0, 0, Body(u),
                     {"OnUltrasoundScanResultNotify(1," + std::string(64, 'C') + ")"}});
    }
    v.push_back({"tool bar", 209, 0, 0, TextBody("{\"bar\":1}"), {"OnMirrorControlToolBarStatusNotify({\"bar\":1})"}});
    v.push_back({"audio device on", 36, 1, 0, TextBody("USB Audio"), {"OnAudioDeviceChangedNotify(1,USB Audio)"}});
    v.push_back({"audio device off", 36, 0, 0, TextBody("USB Audio"), {"OnAudioDeviceChangedNotify(0,USB Audio)"}});
    v.push_back({"id without a row", 22, 0, 0, Words({1}), {}});
    v.push_back({"init finish has no row", 29, 0, 0, {}, {}});
    return v;
}

TEST_F(Dispatch, EachNotificationReachesItsHandlerOperation)
{
    // The cases run one after another on a single controller, so the state one leaves behind is
    // there for the next. The stop result fed before each case resets the sharing flag, and Run
    // clears the call which that stop itself causes.
    const std::vector<NotifyCase> cases = NotifyCases();
    for (const NotifyCase &c : cases) {
        // A sharing run left over from a case must not hide a play result.
        Feed(PONTIVAR_ON_STOP_RESULT, 0, 0, nullptr);
        EXPECT_EQ(Run(c.id, c.p1, c.p2, c.body.empty() ? nullptr : &c.body), c.expect) << c.name;
    }
    // Every row but 18, which only logs, reaches the handler in some case.
    for (unsigned id : kNotifyOrder) {
        // This guards the completeness of the cases: an id added to kNotifyOrder fails here until
        // some case shows a call for it.
        bool reached = false;
        for (const NotifyCase &c : cases) {
            reached = reached || (c.id == id && !c.expect.empty());
        }
        EXPECT_TRUE(reached || id == 18) << "no case for " << id;
    }
}

TEST_F(Dispatch, NotificationsWithoutTheirDataAreDropped)
{
    // These are the ids whose functions read the body. The other ids of the table work from the
    // parameters alone or, like 18, just log, and so are not listed. Ids 33, 36 and 200 use the
    // first parameter as well, but are still dropped without their data.
    const unsigned needData[] = {1, 2, 307, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                 19, 21, 24, 27, 32, 33, 35, 36, 200, 204, 209};
    for (unsigned id : needData) {
        EXPECT_EQ(Run(id, 1, 1, nullptr), Calls{}) << id;
    }
}

TEST_F(Dispatch, MirrorStatusCopiesAtMost32ScreenPairs)
{
    // The number copied is the smaller of the reported count and 32, so 1 gives 1 and 40 gives 32.
    // The largest count checks that the comparison is unsigned: taken as a signed number it would
    // be -1 and nothing would be copied.
    const struct {
        u32 screens;
        int copied;
    } cases[] = {{0, 0}, {1, 1}, {32, 32}, {40, 32}, {0xFFFFFFFFu, 32}};
    for (const auto &c : cases) {
        Bytes body = Body(MirrorRecord(c.screens));
        // The call has to be there before the status is looked at, because without one rec.status
        // would still hold the case before.
        ASSERT_EQ(Run(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY, 0, 0, &body).size(), 1u) << c.screens;
        // The count is passed on as reported and is not cut to the 32 entries: 40 stays 40, and
        // 0xFFFFFFFF arrives as -1. A handler therefore cannot use it as the bound of a loop over
        // the array.
        EXPECT_EQ(rec.status.screenNum, static_cast<int32_t>(c.screens));
        for (int i = 0; i < device::nuvi::REMOTE_SCREEN_PROPERTY_MAX; ++i) {
            const auto &p = rec.status.screenProperty[i];
            if (i < c.copied) {
                EXPECT_EQ(p.index, i + 1) << c.screens << " entry " << i;
                EXPECT_EQ(p.screenProperty, 100 + i) << c.screens << " entry " << i;
            } else {
                EXPECT_EQ(p.index, 0) << c.screens << " entry " << i;
                EXPECT_EQ(p.screenProperty, 0) << c.screens << " entry " << i;
            }
        }
        // The mirror record filled above gives these three no value, so they have to stay zero.
        EXPECT_EQ(rec.status.isSpeakerMute, 0);
        EXPECT_EQ(rec.status.isChairman, 0);
        EXPECT_EQ(rec.status.isBase, 0);
    }
}

TEST_F(Dispatch, NearbyEntriesFillOnlyTheName)
{
    // Two commas in a row give an entry with an empty name, so the list is "A", "" and "B". The
    // part after the last comma is dropped.
    Bytes body = TextBody("A,,B,tail");
    EXPECT_EQ(Run(27, 0, 0, &body), Calls{"OnNearBySearchResult(0,[A||B])"});
    ASSERT_EQ(rec.nearby.size(), 3u);
    EXPECT_EQ(rec.nearby[1].deviceName, "");
}

// ---- the sharing flag ----

TEST_F(Dispatch, SharingFlagPassesOnePlayResultPerRun)
{
    // One notification of a run; its second parameter is 0 and it has no body.
    struct Step {
        unsigned id;
        unsigned p1;
    };
    // In "4 4 5 4" the first play result raises the flag and is passed on, the second is dropped
    // because the flag is up, the stop takes it down, and the last play result passes again and
    // leaves it up. A disconnect and the share states 2 and 3 take the flag down too, while state
    // 1 leaves it alone.
    const struct {
        const char *name;
        std::vector<Step> steps;
        Calls expect;
        bool sharing;
    } cases[] = {
        {"4 4 5 4", {{4, 0}, {4, 0}, {5, 3}, {4, 0}},
         {"OnSharePlayResult()", "OnShareStopResult(0)", "OnSharePlayResult()"}, true},
        {"status 1 keeps the flag", {{4, 0}, {20, 1}, {4, 0}},
         {"OnSharePlayResult()", "OnShareStatusChangedNotify(1,0)"}, true},
        {"status 2 clears it", {{4, 0}, {20, 2}, {4, 0}},
         {"OnSharePlayResult()", "OnShareStatusChangedNotify(2,0)", "OnSharePlayResult()"}, true},
        {"status 3 clears it", {{4, 0}, {20, 3}},
         {"OnSharePlayResult()", "OnShareStatusChangedNotify(3,0)"}, false},
        {"disconnect clears it", {{4, 0}, {3, 1}, {4, 0}},
         {"OnSharePlayResult()", "OnDisconnectResult(1)", "OnSharePlayResult()"}, true},
        {"stop alone", {{5, 0}}, {"OnShareStopResult(0)"}, false},
    };
    for (const auto &c : cases) {
        // The flag belongs to the controller, so a new one for each case makes the runs
        // independent of each other.
        controller = FreshController(&rec);
        rec.Clear();
        for (const Step &s : c.steps) {
            Feed(s.id, s.p1, 0, nullptr);
        }
        EXPECT_EQ(rec.All(), c.expect) << c.name;
        EXPECT_EQ(controller->IsSharing(), c.sharing) << c.name;
    }
}

TEST_F(Dispatch, NothingReachesAHandlerThatIsNotStored)
{
    // The fixture's controller already has a handler, so it is replaced by one on which Create has
    // not been called.
    delete ShareServiceController::mControllerInstance.load();
    ShareServiceController *c = ShareServiceController::GetInstance();
    Feed(4, 0, 0, nullptr);
    EXPECT_FALSE(c->IsSharing());  // dropped before the flag
    // A null handler given after a good one removes it.
    EXPECT_EQ(1, c->Create(StoreOnlyInfo(), &rec));
    // The answer for a null handler is 4, unlike the 1 for the over-long appId. The disconnect fed
    // next must not reach rec, which was stored one call earlier.
    EXPECT_EQ(4, c->Create(StoreOnlyInfo(), nullptr));
    Feed(3, 1, 0, nullptr);
    EXPECT_EQ(rec.All(), Calls{});
}

// ---- the failure table ----

const char *FailureOperation(unsigned code)
{
    // The expected answers are written out by hand and not read from the table under test, so a
    // row given the wrong function shows as a difference. A null result means that no failure
    // operation follows OnError.
    switch (code) {
        case 0: case 15: case 27: case 28:
            return "OnDiscoverFailed";
        case 1: case 13: case 14: case 16: case 18: case 19: case 20: case 21: case 30: case 32:
            return "OnConnectFailed";
        case 2: return "OnDisconnectFailed";
        case 3: case 22: case 23: case 24: case 25: case 37: case 38: case 39: case 40: case 41: case 26: case 31:
            return "OnSharePlayFailed";
        case 4: return "OnShareStopFailed";
        case 5: return "OnGetRemoteServiceStatusFailed";
        case 6: return "OnSetRemoteMicMuteFailed";
        case 7: return "OnSetRemoteSpeakerVolumeFailed";
        case 8: return "OnSetRemoteSpeakerMuteFailed";
        case 9: return "OnSetRemoteCameraMuteFailed";
        case 10: return "OnSetLeaveConferenceFailed";
        case 11: return "OnSetEndConferenceFailed";
        case 12: return "OnGetSDKLatestVersionFailed";
        case 29: return "OnSetMouseShapeFailed";
        case 33: return "OnSnapshotFailed";
        case 200: case 201: case 202: return "OnEnhancementsFailed";
        case 35: case 36: case 427: return "OnDOVIRequestError";
        case 17: case 439: case 42: return nullptr;  // only OnError, or nothing
        default: return "OnMirrorError";    // 404 to 426, 428, 429, 34
    }
}

TEST_F(Dispatch, EachErrorCodeGivesOnErrorThenItsFailureOperation)
{
    for (unsigned code : kErrorOrder) {
        if (code == 17) {
            continue;  // its own cases below
        }
        // OnError comes first for each of these codes. Code 4, for example, gives
        // "OnError(4,,null)" and then "OnShareStopFailed(4,)", while 439 and 42 have no failure
        // operation and end after the first.
        Calls expect = {"OnError(" + std::to_string(code) + ",,null)"};
        if (const char *op = FailureOperation(code)) {
            expect.push_back(std::string(op) + "(" + std::to_string(code) + ",)");
        }
        EXPECT_EQ(Run(PONTIVAR_ON_ERROR_NOTIFY, code, 0, nullptr), expect) << code;
    }
}

TEST_F(Dispatch, ErrorCodesWithoutARowReachNothing)
{
    // Most of these stand right beside codes that have a row: 43 after 42, 203 after 202, 403
    // before 404, 430 after 429, and 438 and 440 around 439. A lookup by ranges instead of exact
    // codes would let some of them through. The last is the largest value the parameter can hold.
    for (unsigned code : {43u, 203u, 300u, 403u, 430u, 438u, 440u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Run(PONTIVAR_ON_ERROR_NOTIFY, code, 0, nullptr), Calls{}) << code;
    }
}

TEST_F(Dispatch, SnapshotFailureCarriesTheScreenAsText)
{
    const Bytes primary = Words({0}), second = Words({1}), other = Words({7});
    // The first word of the body says which screen failed: 0 gives "0", and any other value gives
    // "1", as 7 shows. Unlike the certificate failure, this error is still reported without a
    // body, with an empty text.
    const struct {
        const Bytes *body;
        const char *text;
    } cases[] = {{&primary, "0"}, {&second, "1"}, {&other, "1"}, {nullptr, ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(Run(PONTIVAR_ON_ERROR_NOTIFY, 33, 0, c.body),
                  (Calls{"OnError(33,,null)", std::string("OnSnapshotFailed(33,") + c.text + ")"}))
            << c.text;
    }
}

// A complete record in which each text fits its field with a zero after it. The fingerprint is 64
// characters long in a field of 65 bytes.
ProjectionClientCertfileIssuerInfo IssuerRecord()
{
    ProjectionClientCertfileIssuerInfo r{};
    r.verifyResult = 0;
    Put(r.fingerprint, sizeof(r.fingerprint), std::string(32, 'a') + std::string(32, '9'));
    Put(r.issuerCommonName, sizeof(r.issuerCommonName), "Pontivar Test CA");
    Put(r.peerAddress, sizeof(r.peerAddress), "127.0.0.9");
    Put(r.subjectCommonName, sizeof(r.subjectCommonName), "Room Board 7");
    Put(r.signatureDigest, sizeof(r.signatureDigest), "sha256WithRSAEncryption");
    Put(r.notBefore, sizeof(r.notBefore), "Mar 14 08:30:00 2025 GMT");
    Put(r.notAfter, sizeof(r.notAfter), "Mar 14 08:30:00 2027 GMT");
    r.startYear = 2025;
    r.startMonth = 3;
    r.startDay = 14;
    r.endYear = 2027;
    r.endMonth = 3;
    // Set one day later than the 14 in the notAfter text, on purpose for the check: the expected
    // end date has 15, which shows that the dates are taken from the number fields and not parsed
    // from the texts.
    r.endDay = 15;
    return r;
}

TEST_F(Dispatch, CertificateCheckFailureHandsTheCertificateToOnErrorOnly)
{
    ProjectionClientCertfileIssuerInfo full = IssuerRecord();
    // The same record with four texts filled to the last byte of their fields. The expected
    // lengths, 128 for the names and the address and 65 for the fingerprint, are those field
    // sizes.
    ProjectionClientCertfileIssuerInfo unterminated = IssuerRecord();
    std::memset(unterminated.issuerCommonName, 'I', sizeof(unterminated.issuerCommonName));
    std::memset(unterminated.peerAddress, 'P', sizeof(unterminated.peerAddress));
    std::memset(unterminated.subjectCommonName, 'S', sizeof(unterminated.subjectCommonName));
    std::memset(unterminated.fingerprint, 'f', sizeof(unterminated.fingerprint));
    const struct {
        const char *name;
        ProjectionClientCertfileIssuerInfo record;
        std::string subject, issuer, fingerprint, address;
    } cases[] = {
        {"terminated", full, "Room Board 7", "Pontivar Test CA", std::string(32, 'a') + std::string(32, '9'),
         "127.0.0.9"},
        {"fields filled to the end", unterminated, std::string(128, 'S'), std::string(128, 'I'),
         std::string(65, 'f'), std::string(128, 'P')},
    };
    for (const auto &c : cases) {
        Bytes body = Body(c.record);
        // No failure operation follows for this code; the handler learns of it through OnError
        // alone, with the certificate as the extra data.
        EXPECT_EQ(Run(PONTIVAR_ON_ERROR_NOTIFY, 17, 0, &body), Calls{"OnError(17,,cert)"}) << c.name;
        EXPECT_EQ(rec.cert.subject, c.subject) << c.name;
        EXPECT_EQ(rec.cert.issuer, c.issuer) << c.name;
        EXPECT_EQ(rec.cert.fingerprint, c.fingerprint) << c.name;
        EXPECT_EQ(rec.cert.address, c.address) << c.name;
        // The record's number fields hold just year, month and day, so hour, minute and second
        // have to be 0 although the texts name 08:30.
        const device::nuvi::CertTime &f = rec.cert.validFrom, &t = rec.cert.validTo;
        EXPECT_EQ(std::vector<int>({f.year, f.month, f.day, f.hour, f.minute, f.second}),
                  std::vector<int>({2025, 3, 14, 0, 0, 0}))
            << c.name;
        EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  std::vector<int>({2027, 3, 15, 0, 0, 0}))
            << c.name;
    }
    // Without a certificate there is nothing to hand over, and even OnError is left out.
    EXPECT_EQ(Run(PONTIVAR_ON_ERROR_NOTIFY, 17, 0, nullptr), Calls{});
}

TEST(DispatchExtras, FunctionsNoRowUses)
{
    Recorder rec;
    const Bytes body = Words({1});
    // These functions are called directly with the handler as the last argument, so no controller
    // is needed. The failure code is the second argument, and the call with a null body must not
    // reach the handler, which is why 21 is recorded and 22 is not.
    CallBackNamespace::OnSetTLSFailed(0, 21, 0, body.data(), rec);
    CallBackNamespace::OnSetTLSFailed(0, 22, 0, nullptr, rec);
    // These three must not call the handler, either with data or without it.
    for (auto fn : {CallBackNamespace::OnSetMouseShapeResult, CallBackNamespace::OnSetNetWorkModeResult,
                    CallBackNamespace::OnEnableServicesResult}) {
        fn(0, 1, 1, body.data(), rec);
        fn(0, 1, 1, nullptr, rec);
    }
    EXPECT_EQ(rec.All(), Calls{"OnSetTLSFailed(21,)"});
}

// ---- the discover password ----

// Keeps the password in room reserved before the call, so the handler
// itself frees nothing that held it.
class PasswordKeeper : public IShareEventHandler {
public:
    PasswordKeeper() { kept.reserve(64); }
    void OnDiscoverResult(device::nuvi::DiscoverResult *r) override { kept.assign(r->connPwd); }
    void OnResolveIPResult(device::nuvi::DiscoverResult *r) override { kept.assign(r->connPwd); }
    // Compared after the dispatch, to show that the password really came through.
    std::string kept;
};

TEST(DispatchSecrets, DiscoverPasswordIsWipedBeforeItsMemoryIsFreed)
{
    // Long enough to live on the heap, not inside the string object.
    static const char kPassword[] = "Zq7-long-connection-pass-0042";
    // Both notifications that carry a discover record are checked, as each has its own handler
    // operation.
    for (unsigned id : {2u, 307u}) {
        PasswordKeeper keeper;
        FreshController(&keeper);
        PontivarDiscoverResult d = DiscoverRecord(2);
        Put(d.password, sizeof(d.password), kPassword);
        Bytes body = Body(d);
        // Counts the heap blocks that still hold the password when they are freed during this
        // call. The buffers of d and body hold it too, but they live on past the call and so do
        // not count. The comparison of kept below is needed as well: without it, a dispatch that
        // delivered nothing would also give a count of 0.
        int freed = nuvi::testing::FreedBlocksHolding(kPassword, [&] { Feed(id, 0, 0, &body); });
        EXPECT_EQ(keeper.kept, kPassword) << id;
        EXPECT_EQ(freed, 0) << id;
        // The controller goes before keeper leaves its scope, so it is not left with a pointer to
        // a dead handler.
        delete ShareServiceController::mControllerInstance.load();
    }
}

// ---- destroying the controller while notifications arrive ----

// Stays a while inside each call, so a destruction that does not wait for
// the calls in progress finds one there. A call seen after MarkDead, at its
// start or at its end, counts as late.
class LingeringHandler : public IShareEventHandler {
public:
    // The three operations overridden here are the ones the feeding threads of the test below
    // cause, so each of their delivered calls goes through Visit.
    void OnRemoteServiceStatusChangedNotify(RemoteServiceStatus *, int) override { Visit(); }
    void OnSharePlayResult() override { Visit(); }
    void OnShareStopResult(int) override { Visit(); }

    void MarkDead() { dead_.store(true); }
    int Late() const { return late_.load(); }
    unsigned Calls() const { return calls_.load(); }

private:
    // Looks at the mark twice, because a call may start in time and still be running after the
    // controller is gone. The yields stretch the call, which makes such an overlap likely. The
    // counters are atomic and no lock is held, so the handler does not make the feeding threads
    // take turns and hide an overlap.
    void Visit()
    {
        late_.fetch_add(dead_.load() ? 1 : 0);
        calls_.fetch_add(1);
        for (int i = 0; i < 50; ++i) {
            std::this_thread::yield();
        }
        late_.fetch_add(dead_.load() ? 1 : 0);
    }

    std::atomic<bool> dead_{false};
    std::atomic<int> late_{0};
    std::atomic<unsigned> calls_{0};
};

TEST(DispatchGate, NoNotificationReachesADestroyedController)
{
    ExpectChildPasses([] {
        // Ends the child if the destruction or a join hangs, so a deadlock becomes a failed test
        // and not a test run that stands still.
        alarm(120);
        auto *handler = new LingeringHandler;
        ShareServiceController *c = FreshController(handler);
        std::atomic<bool> stop{false};
        std::atomic<unsigned> fed{0};
        std::vector<std::thread> feeders;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value because the loop goes on changing t. The rest
            // is captured by reference, so the threads have to be joined before these locals end.
            feeders.emplace_back([&, t] {
                const Bytes body = Words({static_cast<u32>(t)});
                while (!stop.load()) {
                    ProcessNotifyCallback(PONTIVAR_ON_REMOTE_SPEAKER_VOLUME_UPDATE, 0, 0, body.data());
                    // The stop result right after the play result takes the sharing flag down
                    // again, so that later play results are passed on and not dropped as repeats.
                    ProcessNotifyCallback(PONTIVAR_ON_PLAY_RESULT, 0, 0, nullptr);
                    ProcessNotifyCallback(PONTIVAR_ON_STOP_RESULT, 0, 0, nullptr);
                    fed.fetch_add(1);
                }
            });
        }
        // Waits until calls are flowing from the threads, so that the controller is deleted in the
        // middle of the traffic.
        EXPECT_TRUE(WaitFor([&] { return handler->Calls() >= 400; }, kBound));
        // When this returns, no call may be running in the handler and none may start later. The
        // mark is set straight after it, so any call that breaks this rule is counted as late.
        delete c;
        handler->MarkDead();
        EXPECT_EQ(ShareServiceController::mControllerInstance.load(), nullptr);
        unsigned atDelete = fed.load();
        // Lets the threads go round another 2000 times without a controller, three notifications
        // each time. A late count of 0 would mean little if nothing had been sent after the
        // deletion.
        EXPECT_TRUE(WaitFor([&] { return fed.load() >= atDelete + 2000; }, kBound));
        stop.store(true);
        // The joins come before the late count is read, so it is final, and before the handler is
        // deleted, so no thread can still be inside it.
        for (std::thread &t : feeders) {
            t.join();
        }
        EXPECT_EQ(handler->Late(), 0);
        delete handler;
    });
}

// Destroys the controller from inside the handler, as a program that quits
// on an event does.
class DestroyOnDisconnect : public Recorder {
public:
    // The call is recorded first and the controller deleted last. The dispatch is still on the
    // stack at that moment and returns into code that must not touch the controller any more.
    void OnDisconnectResult(int v) override
    {
        Recorder::OnDisconnectResult(v);
        delete ShareServiceController::mControllerInstance.load();
    }
};

TEST(DispatchGate, ControllerDestroyedInsideItsOwnDispatch)
{
    ExpectChildPasses([] {
        alarm(60);  // a wait for its own dispatch would never end
        DestroyOnDisconnect rec;
        FreshController(&rec);
        ProcessNotifyCallback(PONTIVAR_ON_DISCONNECT_RESULT, 3, 0, nullptr);
        EXPECT_EQ(ShareServiceController::mControllerInstance.load(), nullptr);
        // With the controller gone this is dropped, so the record below ends with the disconnect.
        ProcessNotifyCallback(PONTIVAR_ON_PLAY_RESULT, 0, 0, nullptr);
        EXPECT_EQ(rec.All(), Calls{"OnDisconnectResult(3)"});
    });
}

TEST(DispatchGate, NotificationsWithoutAControllerAreDropped)
{
    ExpectChildPasses([] {
        // The child starts as a copy of the test process, so a controller left there by an earlier
        // test is removed first.
        delete ShareServiceController::mControllerInstance.load();
        for (unsigned id : kNotifyOrder) {
            ProcessNotifyCallback(id, 1, 1, nullptr);
        }
        // Shows that the callback looks up the controller without creating one; otherwise a
        // notification arriving after the deletion would bring it back.
        EXPECT_EQ(ShareServiceController::mControllerInstance.load(), nullptr);
    });
}

// ---- the facade's log lines, through a real log server ----

class DispatchLog : public ::testing::Test {
protected:
    TempDir tmp;


    // Roots, the message system, the log server with the shipped log
    // configuration, then the facade's log module.
    void StartLog()
    {
        // The folders and the shipped configuration have to be there before the services start.
        // Both steps run in the forked child, because the log client exists once per process.
        sdk_test::StageRoots(tmp);
        sdk_test::StartServices(tmp, false);
    }

    // The log once every line written before the call is in the file.
    std::string SdkLog() { return sdk_test::SdkLogText(tmp); }
};

TEST_F(DispatchLog, DropsAndProgressAreLoggedAndSecretsAreNot)
{
    ExpectChildPasses([this] {
        alarm(120);
        StartLog();
        ProcessNotifyCallback(PONTIVAR_ON_PLAY_RESULT, 0, 0, nullptr);  // no controller yet
        Recorder rec;
        FreshController(&rec);
        // From here on a controller is present, so the two calls without data are dropped by the
        // functions of their own rows, and each of those leaves its own log line.
        ProcessNotifyCallback(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY, 0, 0, nullptr);
        ProcessNotifyCallback(PONTIVAR_ON_ERROR_NOTIFY, 17, 0, nullptr);
        ProcessNotifyCallback(PONTIVAR_ON_SHARE_STATUS_CHANGED, 1, 5, nullptr);
        ProcessNotifyCallback(18, 0, 0, nullptr);
        ProcessNotifyCallback(PONTIVAR_ON_ERROR_NOTIFY, 404, 0, nullptr);
        Bytes caps = Body(CapsRecord(1));
        ProcessNotifyCallback(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, 0, 0, caps.data());
        PontivarDiscoverResult d = DiscoverRecord(1);
        // The password and the address are unusual texts, so finding either anywhere in the log
        // means that the facade wrote it.
        Put(d.password, sizeof(d.password), "Zq7secret");
        Put(d.addrs[0], sizeof(d.addrs[0]), "10.77.66.55");
        Bytes discover = Body(d);
        ProcessNotifyCallback(PONTIVAR_ON_DISCOVER_RESULT, 0, 0, discover.data());
        Bytes connect = Body(ConnectRecord("10.77.66.55", "Room A"));
        ProcessNotifyCallback(PONTIVAR_ON_CONNECT_RESULT, 0, 0, connect.data());

        std::string log = SdkLog();
        // Each text is searched for on its own, so neither the order of the lines nor what stands
        // before them matters.
        for (const char *line : {
                 "mControllerInstance is null so return",
                 "NUVI_SHARE_ON_MIRROR_CONTROL_STATUS_NOTIFY data is null.",
                 "OnTLSCheckFailed notify: 17",
                 "OnTLSCheckFailed extralInfo is null.",
                 "msgid = 20, param1 = 1, param2 = 5",
                 "OnRemoteServiceStatus changed Notify...",
                 "OnError notify...",
                 "OnError errcode = 404",
                 "OnMirrorError notify: 404",
                 "remote dev cap:hasCam is 1, hasMic is 1, supportDOVI is 1, maxvolum is 21, transcode is "
                 "1DOVISwitchStatus is 1, DOVIDriverStatus is 1, ",
             }) {
            EXPECT_NE(log.find(line), std::string::npos) << line;
        }
        for (const char *secret : {"Zq7secret", "10.77.66.55"}) {
            EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        }
        // The last three calls show that the handler did get the password and the address, so
        // their absence from the log is not due to a dispatch that failed. The calls dropped for
        // want of a controller or of data do not appear.
        PontivarRemoteDeviceCapabilitys zeroed = CapsRecord(0);
        EXPECT_EQ(rec.All(), (Calls{"OnShareStatusChangedNotify(1,5)", "OnError(404,,null)", "OnMirrorError(404,)",
                                    "OnRemoteDeviceCapabilityNotify(" + WordsText(&zeroed, sizeof(zeroed)) + ")",
                                    "OnDiscoverResult(0,Zq7secret,[10.77.66.55])",
                                    "OnConnectResult(10.77.66.55,Room A,1,6)"}));
    });
}

// ---- through the real projection client ----

std::atomic<unsigned> g_volumeUpdatesSeen{0};

// The controller's notify callback with a count of the volume updates that
// went through it, so the test knows when the client has delivered one.
void CountingNotify(u32 msgid, u32 param1, u32 param2, const void *data)
{
    // The count goes up after the callback has returned, so a higher count means that an update is
    // completely dealt with, whether it was delivered or dropped. That is why the test can go on
    // counting updates after the controller is deleted.
    ProcessNotifyCallback(msgid, param1, param2, data);
    if (msgid == PONTIVAR_ON_REMOTE_SPEAKER_VOLUME_UPDATE) {
        g_volumeUpdatesSeen.fetch_add(1);
    }
}

TEST(DispatchSession, ControllerDestroyedWhileTheEndpointKeepsSending)
{
    ExpectChildPasses([] {
        alarm(240);
        TempDir dir;
        endpoint::Options o;
        o.address = pc_test::OwnLoopback(1);
        o.httpsPort = PC_HTTPS_PORT;
        o.controlPort = PC_CTRL_PORT;
        o.workDir = dir.path();
        endpoint::Endpoint ep(o);
        std::string error;
        ASSERT_TRUE(ep.Start(&error)) << error;

        auto *rec = new Recorder;
        // The over-long appId keeps the controller from starting the client, so the test can start
        // it below with its own callback. The handler is stored before that, ready for the
        // client's first event.
        ShareServiceController *c = FreshController(rec);
        ASSERT_TRUE(pc_test::StartLogServer());
        NuviAppInfo app{};
        std::strcpy(app.appName, "dispatch-test");
        ASSERT_EQ(0u, PontivarInitialize(&app, &CountingNotify));
        // Initialising goes on in the background, so the test waits for the client's record before
        // it sets up TLS and connects.
        ASSERT_TRUE(WaitFor([] { return pc_test::Record() != nullptr; }, kBound));
        // The client gets the endpoint's CA folder before it connects, because the connection
        // starts with a TLS handshake.
        ASSERT_TRUE(pc_test::SetTls(ep.ca_folder()));
        char addrs[1][PONTIVAR_ADDR_LEN] = {};
        Put(addrs[0], sizeof(addrs[0]), ep.address());
        char password[] = "246810";
        ASSERT_EQ(0u, PontivarConnect(PC_HTTPS_PORT, 1, addrs, password));
        ASSERT_TRUE(rec->Wait("OnConnectResult(", 1));
        ASSERT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
        // The client is connected once its TLS handshake is done, which may be
        // before the stand-in's side has taken the connection as its control
        // channel: its first frame read there says it has.
        ASSERT_TRUE(ep.WaitFrame(endpoint::kMsgConnect, kBound));

        // The stand-in sends volume updates nonstop, each once the one before
        // has gone through the callback.
        std::atomic<bool> stop{false};
        std::atomic<bool> sendFailed{false};
        std::thread sender([&] {
            for (u32 i = 0; !stop.load(); ++i) {
                // Read before the sending, because the update may pass through the callback before
                // SendPayload has returned, and the wait would then miss it.
                unsigned before = g_volumeUpdatesSeen.load();
                // The third word is the volume, which runs from 0 to 19 and starts again.
                Bytes update = Words({PC_CONF_CTRL_SPEAKER_VOLUME, 0, i % 20, 0, 0});
                if (!ep.SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE, update)) ||
                    !WaitFor([&] { return g_volumeUpdatesSeen.load() > before || stop.load(); }, kBound)) {
                    sendFailed.store(true);
                    return;
                }
            }
        });
        // The 4 is the mask of a volume change. Five of them show that updates are flowing before
        // the controller is deleted.
        EXPECT_TRUE(rec->Wait("OnRemoteServiceStatusChangedNotify(4,", 5));
        // The client and the sender keep running through this, so the deletion has to hold against
        // notifications from the client's own thread.
        delete c;
        rec->MarkDead();
        unsigned atDelete = g_volumeUpdatesSeen.load();
        // Five more updates have to pass through the callback with no controller there, which
        // gives a stray call the chance to show up as late.
        EXPECT_TRUE(WaitFor([&] { return g_volumeUpdatesSeen.load() >= atDelete + 5 || sendFailed.load(); },
                            kBound));
        stop.store(true);
        // The sender has to be finished before its failure flag is judged, and before this thread
        // sends on the same endpoint below.
        sender.join();
        EXPECT_FALSE(sendFailed.load());
        EXPECT_EQ(rec->Late(), 0);

        // A new controller picks the events up again.
        Recorder second;
        ShareServiceController *again = ShareServiceController::GetInstance();
        // The client is neither started nor connected again: storing a handler in a new controller
        // is enough for its events to be delivered.
        EXPECT_EQ(1, again->Create(StoreOnlyInfo(), &second));
        ASSERT_TRUE(ep.SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE,
                                                         Words({PC_CONF_CTRL_SPEAKER_VOLUME, 0, 21, 0, 0}))));
        EXPECT_TRUE(second.Wait("OnRemoteServiceStatusChangedNotify(4,", 1));
        EXPECT_EQ(rec->Late(), 0);
        // Deleted while second is still alive, and before the endpoint stops, so an event caused
        // by the lost connection finds no controller.
        delete again;
        ep.Stop();
        delete rec;
    });
}

}  // namespace
