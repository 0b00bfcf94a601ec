// Helpers for the projection client's tests: an in-process log server, so the
// client's named log "DataProjectionClient.log" is really written, a capture of
// the notifications the application would receive, with bounded waits, the
// client's start-up for a (forked) test process, and, for the programs that
// link the endpoint stand-in, the client connected to a stand-in of its own.
#ifndef PC_TEST_SUPPORT_H
#define PC_TEST_SUPPORT_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "nuvi_base.h"
#include "nuvi_testing_x11.h"
#include "pc_session.h"

namespace Json {
class Value;
}

namespace pc_test {

// Starts the log server once per process: configuration root and forced log
// folder in a temporary folder (removed at exit), a log_config.xml that names
// the client's log, the server's task main on a thread of its own; waits
// (bounded) until it answers. Then starts the media-control service on a
// thread of its own, as the program's boot does; the client's start-up
// waits for it. True when the log server is up.
bool StartLogServer();

// Whether StartLogServer starts the media-control service, and the modules
// (library names, e.g. "libnuvi_mcsrv_stream") it loads (none: the
// service's own list); call before the process's first StartLogServer.
void SetMediaService(bool start, const std::vector<std::string> &modules = {});

// Folder that holds the configuration root ("config/") and the logs ("logs/").
const std::string &TestRoot();

// Text of "DataProjectionClient.log" once every line the client logged before
// the call is in the file (the log client's cache sent, the server's saved);
// waits at most 10 s, then returns what the file holds.
std::string ClientLogText();

// One notification as the callback saw it.
struct Notify {
    u32 id = 0;
    u32 param1 = 0;
    u32 param2 = 0;
    std::vector<u8> body;  // empty when the callback got null
    std::vector<u8> pixels;  // a snapshot's pixels, read during the callback
};

// Bytes the body of a notification holds, from its id and parameters (the
// callback is given no length). 0 for a null body.
size_t NotifyBodyLength(u32 id, u32 param1, u32 param2, const void *data);

// Records every notification, in arrival order; thread-safe.
class NotifyCapture {
public:
    static NotifyCapture &Instance();
    // A PontivarNotifyCallback that records into Instance().
    static void Callback(u32 msgid, u32 param1, u32 param2, const void *data);

    void Clear();
    std::vector<Notify> All() const;
    size_t Count(u32 id) const;
    // Waits until a notification with id has arrived (after the skip-th one
    // of that id); false when the bound passes.
    bool WaitNotify(u32 id, std::chrono::milliseconds bound = std::chrono::seconds(10), size_t skip = 0);
    // Waits until at least n notifications of any id have arrived.
    bool WaitTotal(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(10));
    // The first notification with id after the skip-th one; id UINT32_MAX when none.
    Notify Get(u32 id, size_t skip = 0) const;
    // While held, the callback waits (at most 10 s) before it reads what it
    // was given, so a test can change the world behind a pending notification.
    void Hold();
    void Release();

private:
    NotifyCapture() = default;
    void Add(Notify n);
    void WaitReleased();

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::condition_variable released_;
    std::vector<Notify> seen_;  // guarded by lock_
    bool held_ = false;         // guarded by lock_
};

// In a test process that has not started the client: the log server, then
// PontivarInitialize (client log and start-up) with the capture's callback. Null when a
// step failed; the start-up's result in *result when given.
NotifyCapture *StartClientForTest(u32 *result = nullptr);

// StartClientForTest, then the init-finish notification and the control
// connection's record; the capture cleared of start-up's reports when clear.
// Null (with a test failure) when a step failed.
NotifyCapture *StartClient(bool clear = true);

// Notifications go out in order through one task: Drain posts a share
// status with this marker and waits for it, so everything reported before
// has been seen once it returns true.
constexpr u32 kMarkerStatus = 0xA5A5u;
size_t MarkerCount(NotifyCapture *capture);
bool Drain(NotifyCapture *capture, std::chrono::milliseconds bound);

// The control connection's record, once the client has started.
tagProjectionCConnectCGlbMngrT *Record();

// Hands a whole buffer to the dispatch entry, as the channel's receive path
// does (an empty one as null), then waits until the media worker has run
// what the handlers gave it.
constexpr u32 kMediaDrainMs = 20000;
void Deal(const std::vector<uint8_t> &buffer);

// Waits (bounded) until the client log holds text.
bool WaitClientLog(const std::string &text, std::chrono::milliseconds bound);

// How often what occurs in text.
size_t Occurrences(const std::string &text, const std::string &what);

// A loopback address of this process alone (127.0.0.0/8 all answers on lo),
// made from the whole pid, so parallel programs and the endpoint's fixed
// ports never meet; an odd and an even n give a process two addresses. The
// second byte lies in [128, 256), clear of the session test's [64, 128).
std::string OwnLoopback(u32 n);

// PontivarSetTls with the CA folder and mode; false (with a test failure)
// when the folder does not fit or the client refuses.
bool SetTls(const std::string &caFolder, u32 verifyMode = 1);

// The text a notification body holds, up to its first zero byte.
std::string BodyText(const std::vector<u8> &body);

// Parses text as one JSON value into *root; the reader's complaint in
// *errors when given. False when the text is not JSON.
bool ParseJson(const std::string &text, Json::Value *root, std::string *errors = nullptr);

// A peer program run with fixed arguments (no shell), its standard output
// read until the first line, which holds the port it listens on; stopped
// (SIGTERM, waited for) when the object goes.
class PeerProcess {
public:
    explicit PeerProcess(std::vector<std::string> args);
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    bool up() const { return pid_ > 0 && port_ != 0; }
    u32 port() const { return port_; }

private:
    pid_t pid_ = -1;
    u32 port_ = 0;
};

// Path of the lookup-server peer script beside the tests.
std::string ZwuPeerScript();

// An X server of the test's own (testing/).
using Xvfb = nuvi::testing::Xvfb;

}  // namespace pc_test

// Only the programs that link the endpoint stand-in see the session below;
// it is inline, so the others need nothing of it.
#if __has_include("endpoint_standin.h")
#include <gtest/gtest.h>

#include <cstring>

#include "pc_devices.h"
#include "pc_dispatch.h"
#include "pc_msg.h"
#include "endpoint_standin.h"
#include "nuvi_testing.h"
#include "pontivar_client.h"

namespace pc_test {

// Messages as the endpoint sends them: parameters only, a data body, a text.
inline std::vector<uint8_t> Ctrl(uint16_t id, uint32_t p1 = 0, uint32_t p2 = 0)
{
    return endpoint::ParamMessage(id, p1, p2);
}

inline std::vector<uint8_t> Data(uint16_t id, const std::vector<uint8_t> &body)
{
    return endpoint::DataMessage(id, body);
}

inline std::vector<uint8_t> Text(const std::string &text)
{
    return endpoint::TextData(text);
}

// What a test asks of its session: the stand-in's answers and what
// Connect waits for besides the connect result.
struct SessionOptions {
    std::string address;            // required: OwnLoopback(...)
    u16 httpsPort = PC_HTTPS_PORT;  // the endpoint's fixed ports
    u16 controlPort = PC_CTRL_PORT;
    u16 appPort = 0;                // 0: no app channel
    std::string deviceCapsJson;     // empty: the stand-in's own answers
    std::string mediaCapsJson;
    std::string password = "246810";
    std::chrono::milliseconds bound = std::chrono::seconds(15);
    bool clearAfterStart = true;    // start-up's reports dropped
    bool waitConnectFrame = false;  // CONNECT seen on the control channel
    bool waitCastAuth = false;      // the cast authorisation indication (309)
    bool waitDeviceRecord = false;  // the device record notification
    bool waitConnected = true;      // the session state reaches connect ...
    std::function<bool()> ready;    // ... and this holds at the same time
    // Run once the client is up, before the connect (with the session's
    // temporary folder), e.g. to start the key-management server.
    std::function<bool(const std::string &)> beforeConnect;
    bool clearAfterConnect = false;  // the capture emptied once connected
    // The media sink's Annex B files of H.264 streams (endpoint::Options).
    std::string mediaDir;
    std::map<uint8_t, std::string> h264Files;
    // Whatever else the stand-in is to do (its scenario, a cast clip).
    std::function<void(endpoint::Options &)> endpointOptions;
};

// The endpoint stand-in on its own loopback address, and the client started
// in this (child) process and connected to it.
class EndpointSession {
public:
    explicit EndpointSession(SessionOptions opts) : opts_(std::move(opts))
    {
        endpoint::Options o;
        o.address = opts_.address;
        o.httpsPort = opts_.httpsPort;
        o.controlPort = opts_.controlPort;
        o.appPort = opts_.appPort;
        o.workDir = dir_.path();
        o.scenario.deviceCapsJson = opts_.deviceCapsJson;
        o.scenario.mediaCapsJson = opts_.mediaCapsJson;
        o.mediaDir = opts_.mediaDir;
        o.h264Files = opts_.h264Files;
        if (opts_.endpointOptions) {
            opts_.endpointOptions(o);
        }
        ep_ = std::make_unique<endpoint::Endpoint>(o);
    }
    EndpointSession(const EndpointSession &) = delete;
    EndpointSession &operator=(const EndpointSession &) = delete;

    endpoint::Endpoint &ep() { return *ep_; }
    NotifyCapture *capture() { return capture_; }

    // Starts the stand-in and the client, trusts the stand-in's CA and
    // connects; true once everything the options ask for has come.
    bool Connect()
    {
        std::string error;
        if (!ep_->Start(&error)) {
            ADD_FAILURE() << "endpoint: " << error;
            return false;
        }
        capture_ = StartClient(opts_.clearAfterStart);
        if (capture_ == nullptr || (opts_.beforeConnect && !opts_.beforeConnect(dir_.path()))) {
            return false;
        }
        if (!SetTls(ep_->ca_folder())) {
            return false;
        }
        const std::string &address = ep_->address();
        char addrs[1][PONTIVAR_ADDR_LEN] = {};
        if (address.size() >= sizeof(addrs[0])) {
            ADD_FAILURE() << "address too long";
            return false;
        }
        std::memcpy(addrs[0], address.c_str(), address.size() + 1);
        // The client wipes the password it was handed: give it a copy.
        std::vector<char> password(opts_.password.c_str(), opts_.password.c_str() + opts_.password.size() + 1);
        if (PontivarConnect(opts_.httpsPort, 1, addrs, password.data()) != 0) {
            ADD_FAILURE() << "PontivarConnect refused";
            return false;
        }
        if (!capture_->WaitNotify(PONTIVAR_ON_CONNECT_RESULT, opts_.bound)) {
            ADD_FAILURE() << "no connect result";
            return false;
        }
        if (opts_.waitConnectFrame && !ep_->WaitFrame(endpoint::kMsgConnect, opts_.bound)) {
            ADD_FAILURE() << "no CONNECT on the control channel";
            return false;
        }
        if (opts_.waitCastAuth && !capture_->WaitNotify(PONTIVAR_ON_CAST_AUTH_INDICATION, opts_.bound)) {
            ADD_FAILURE() << "no cast authorisation indication";
            return false;
        }
        if (opts_.waitDeviceRecord && !capture_->WaitNotify(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, opts_.bound)) {
            ADD_FAILURE() << "no device record";
            return false;
        }
        if (opts_.waitConnected && !nuvi::testing::WaitFor(
                                       [this] {
                                           return GetZirStatus() == PC_STATUS_CONNECT && (!opts_.ready || opts_.ready());
                                       },
                                       opts_.bound)) {
            ADD_FAILURE() << "not connected";
            return false;
        }
        if (opts_.clearAfterConnect) {
            capture_->Clear();
        }
        return true;
    }

    // A text message from the stand-in, as the endpoint sends one.
    bool Inject(u16 id, const std::string &text)
    {
        return ep_->SendPayload(endpoint::DataMessage(id, endpoint::TextData(text)));
    }

    // Received messages are handled in order: once the version record sent
    // after them is reported, everything before it has been handled.
    bool Fence()
    {
        size_t seen = capture_->Count(PONTIVAR_ON_LATEST_VERSION_RESULT);
        std::vector<u8> record(324, 0);
        std::memcpy(record.data() + 4, "9.9.9", 5);
        return ep_->SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO, record)) &&
               capture_->WaitNotify(PONTIVAR_ON_LATEST_VERSION_RESULT, kFenceBound, seen);
    }
    // Frames are sent in order on one channel: once the multicast request
    // sent after them arrived, everything sent before it has arrived.
    bool SendFence()
    {
        size_t seen = ep_->FrameCount(PROJECTION_C_TCP_CLT_2_SRV_MULTICAST_DETECT);
        return ProjectionClientMulticastInspect(PC_API_MULTICAST_INSPECT, nullptr, 0) == 0 &&
               ep_->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_MULTICAST_DETECT, kFenceBound, nullptr, seen);
    }

private:
    static constexpr std::chrono::seconds kFenceBound{20};
    const SessionOptions opts_;
    nuvi::testing::TempDir dir_;
    std::unique_ptr<endpoint::Endpoint> ep_;  // stopped before dir_ goes
    NotifyCapture *capture_ = nullptr;
};

}  // namespace pc_test
#endif

#endif  // PC_TEST_SUPPORT_H
