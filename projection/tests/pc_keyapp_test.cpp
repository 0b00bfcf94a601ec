// The key app through its real task: key messages are posted as client
// message 0x1000111 to task "keyApp", as the media side posts them, and what
// the key app sends towards the key is read back from the dispatch requests
// that a recording media-control server task receives. Every client start
// runs in a forked child with the in-process log server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pc_cfg.h"
#include "pc_glb.h"
#include "pc_keyapp.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "media_client.h"
#include "media_client_stream.h"
#include "media_server_task.h"
#include "nuvi_testing.h"
#include "os_timer_scale.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using pc_test::Notify;
using pc_test::NotifyCapture;

constexpr u32 kTakeMs = 5000;

USB_MSG KeyMsg(i16 id, u32 value1 = 0, u32 value2 = 0, const void *body = nullptr, u32 length = 0, i16 subCmd = 0)
{
    USB_MSG m;
    std::memset(&m, 0, sizeof(m));
    m.msgId = id;
    m.subCmd = subCmd;
    m.value1 = value1;
    m.value2 = value2;
    if (body != nullptr) {
        std::memcpy(m.body, body, length);
    }
    m.bodyLen = static_cast<i16>(length);
    return m;
}

// The key's side of the link: the media-control server task of this (child)
// process, which records what the key app dispatches towards the key and
// refuses the device queries and controls and the codec query at once.
class KeyLink {
public:
    KeyLink()
    {
        const std::string refused = mctest::Words({ NUVI_MEDIA_ERR_PARAM, 0 });
        task_.SetAnswer(MEDIA_MSG_DEVICES_INFO, { refused });
        task_.SetAnswer(MEDIA_MSG_DEVICES_INFO_ID, { refused });
        // The virtual device's switch and mute at start-up.
        task_.SetAnswer(MEDIA_MSG_DEVICE_CONTROL, { refused });
        task_.SetAnswer(MEDIA_MSG_VIDEO_CODEC_INFO, { std::string(1, '\0') });
        task_.SetAnswer(MEDIA_MSG_INITIALIZE, { mctest::Words({ 0 }) });
        // A share's streams: made, running once started, stopped and freed.
        task_.SetAnswer(MEDIA_MSG_CREATE_STREAM_FROM_SRC, { mctest::Words({ 0, 0x14010000u }) });
        task_.SetAnswer(MEDIA_MSG_CREATE_STREAM, { mctest::Words({ 0, 0x140b0000u }) });
        task_.SetAnswer(MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, { mctest::Words({ 0, 0x14070000u }) });
        task_.SetAnswer(MEDIA_MSG_STREAM_GET_STATE, { mctest::Words({ static_cast<u32>(NUVZ_STREAM_STATE_RUNNING) }) });
        // The video stream's encoder sends its first picture once started.
        const std::string started = "{\"streamId\": " + std::to_string(0x14010000u) + ", \"encStatus\": " +
                                    std::to_string(NUVZ_ORIZA_ENC_STATUS_FIRST_PICTURE) + "}";
        task_.SetEventAfter(MEDIA_MSG_STREAM_START,
                            mctest::EventData(ENCODER_STATUS, static_cast<u32>(started.size() + 1), started + '\0'));
        task_.SetAnswer(MEDIA_MSG_STREAM_STOP, { mctest::Words({ 0 }) });
        task_.SetAnswer(MEDIA_MSG_FREE_STREAM, { mctest::Words({ 0 }) });
    }

    // Waits at most timeoutMs for the first key message not yet taken whose
    // id is msgId, copies it into out and drops it and everything before it;
    // 0, or 1 when none came.
    u32 Take(i16 msgId, u32 timeoutMs, void *out)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::vector<mctest::Request> seen = task_.Requests();
            for (size_t i = taken_; i < seen.size(); ++i) {
                USB_MSG m;
                if (!KeyMsgOf(seen[i], &m) || m.msgId != msgId) {
                    continue;
                }
                if (out != nullptr) {
                    std::memcpy(out, &m, sizeof(m));
                }
                taken_ = i + 1;
                return 0;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !task_.WaitRequests(seen.size() + 1, static_cast<int>(left.count()))) {
                return 1;
            }
        }
    }

    // Forgets every key message received so far.
    void Clear() { taken_ = task_.Requests().size(); }

private:
    // A dispatch request carries the u32 length and then the key message.
    static bool KeyMsgOf(const mctest::Request &r, USB_MSG *m)
    {
        u32 length = 0;
        if (r.msgId != MEDIA_MSG_DISPATCH_MSG || r.payload.size() != sizeof(length) + sizeof(USB_MSG)) {
            return false;
        }
        std::memcpy(&length, r.payload.data(), sizeof(length));
        if (length != sizeof(USB_MSG)) {
            return false;
        }
        std::memcpy(m, r.payload.data() + sizeof(length), sizeof(USB_MSG));
        return true;
    }

    mctest::ServerTask task_;
    size_t taken_ = 0;
};

KeyLink *g_link = nullptr;  // one per child, made by StartKeyApp

u32 TakeKeyMsg(i16 msgId, u32 timeoutMs, void *out)
{
    return g_link->Take(msgId, timeoutMs, out);
}

void ClearKeyMsgs()
{
    g_link->Clear();
}

// Posts bytes to task "keyApp" as the media side does.
void InjectRaw(const void *data, u32 length)
{
    ASSERT_EQ(0u, ProjectionClientMsgSend(PC_KEYAPP_HID_MSG, 0, 0, 0, 0, data, length, PC_TASK_PROCESS, 0,
                                          PC_TASK_KEYAPP, 0, PC_MSG_RESERVED, 0, 0));
}

void Inject(const USB_MSG &m)
{
    InjectRaw(&m, sizeof(m));
}

// Messages are handled in order: once the diagnosis report of a later 1004
// has arrived, everything posted before it has been handled.
void Fence(NotifyCapture *cap)
{
    size_t seen = cap->Count(PONTIVAR_ON_KEY_DIAGNOSE_FINISH);
    Inject(KeyMsg(PC_HID_IN_DIAGNOSE_FINISH));
    ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_KEY_DIAGNOSE_FINISH, std::chrono::seconds(10), seen));
}

// Starts the key app and the key's side of the link in this (child) process.
NotifyCapture *StartKeyApp()
{
    // The recording task stands where the media-control service would.
    pc_test::SetMediaService(false);
    if (!pc_test::StartLogServer()) {
        return nullptr;
    }
    g_link = new KeyLink();  // lives until the child exits
    NuviAppInfo app{};
    std::strcpy(app.appName, "pckeytest");
    if (PontivarKeyInitialize(&app, &NotifyCapture::Callback) != 0) {
        return nullptr;
    }
    NotifyCapture *cap = &NotifyCapture::Instance();
    return cap;
}

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// ---- the key's status reports ----

struct StatusCase {
    const char *name;
    std::vector<u32> before;  // key statuses sent first
    u32 keyStatus;            // value 1 of 2605
    u32 value2;
    u32 notifyId;             // expected notification
    u32 param1;
    u32 status;               // session status afterwards
};

class KeyStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(KeyStatusTest, ReportMovesTheSessionAndTellsTheApplication)
{
    const StatusCase c = GetParam();
    ExpectChildPasses([&c] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        size_t skip = 0;
        for (u32 s : c.before) {
            Inject(KeyMsg(PC_HID_IN_KEY_STATUS, s));
        }
        Fence(cap);
        skip = cap->Count(c.notifyId);
        Inject(KeyMsg(PC_HID_IN_KEY_STATUS, c.keyStatus, c.value2));
        ASSERT_TRUE(cap->WaitNotify(c.notifyId, std::chrono::seconds(10), skip));
        Notify n = cap->Get(c.notifyId, skip);
        EXPECT_EQ(c.param1, n.param1);
        EXPECT_EQ(c.status, GetZirStatus());
    });
}

INSTANTIATE_TEST_SUITE_P(
    KeyApp, KeyStatusTest,
    ::testing::Values(
        StatusCase{"Connected", {}, 2, 0, PONTIVAR_ON_CONNECT_RESULT, 0, PC_STATUS_CONNECT},
        StatusCase{"Connecting", {}, 1, 0, PONTIVAR_ON_KEY_CONNECTING, 0, PC_STATUS_CONNECTING},
        StatusCase{"NotPaired", {}, 0, 0, PONTIVAR_ON_ERROR_NOTIFY, PC_KEY_ERR_NOT_PAIRED, PC_STATUS_FREE},
        StatusCase{"ConnectFailed", {1}, 4, 0, PONTIVAR_ON_ERROR_NOTIFY, PC_KEY_ERR_CONNECT_FAILED, PC_STATUS_FREE},
        StatusCase{"ConnectTimeout", {1}, 5, 0, PONTIVAR_ON_ERROR_NOTIFY, PC_KEY_ERR_CONNECT_TIMEOUT, PC_STATUS_FREE},
        StatusCase{"Disconnected", {2}, 3, 7, PONTIVAR_ON_DISCONNECT_RESULT, 7, PC_STATUS_FREE},
        StatusCase{"ShareSuccess", {2}, 7, 0, PONTIVAR_ON_PLAY_RESULT, 0, PC_STATUS_SEND}),
    [](const ::testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST(KeyApp, RepeatedStatusIsNotReportedAgain)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        Inject(KeyMsg(PC_HID_IN_KEY_STATUS, 2));
        Inject(KeyMsg(PC_HID_IN_KEY_STATUS, 2));
        Fence(cap);
        EXPECT_EQ(1u, cap->Count(PONTIVAR_ON_CONNECT_RESULT));
    });
}

TEST(KeyApp, ShareStopWhileEncoderIdleOnlyReturnsToConnected)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        ClearKeyMsgs();
        Inject(KeyMsg(PC_HID_IN_KEY_STATUS, 2));
        Inject(KeyMsg(PC_HID_IN_KEY_STATUS, 7));
        Inject(KeyMsg(PC_HID_IN_KEY_STATUS, 9));
        Fence(cap);
        EXPECT_EQ(static_cast<u32>(PC_STATUS_CONNECT), GetZirStatus());
        EXPECT_EQ(0u, cap->Count(PONTIVAR_ON_STOP_RESULT));
        EXPECT_NE(0u, TakeKeyMsg(PC_HID_OUT_SHARE_STOPPED, 0, nullptr));
        EXPECT_TRUE(Contains(pc_test::ClientLogText(), "encoder is idel."));
    });
}

// ---- records from outside: checked before any handler runs ----

TEST(KeyApp, MalformedKeyMessagesAreDropped)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        struct Bad {
            std::vector<u8> bytes;
            const char *log;
        };
        auto record = [](const USB_MSG &m) {
            const u8 *p = reinterpret_cast<const u8 *>(&m);
            return std::vector<u8>(p, p + sizeof(m));
        };
        // Each would report something if it reached its handler.
        USB_MSG connected = KeyMsg(PC_HID_IN_KEY_STATUS, 2);
        std::vector<u8> shortRec = record(connected);
        shortRec.pop_back();
        std::vector<u8> longRec = record(connected);
        longRec.push_back(0);
        USB_MSG longBody = KeyMsg(PC_HID_IN_KEY_STATUS, 2);
        longBody.bodyLen = 1001;
        USB_MSG negBody = KeyMsg(PC_HID_IN_KEY_STATUS, 2);
        negBody.bodyLen = -1;
        const std::vector<Bad> cases = {
            {shortRec, "need len 1024, cur len 1023"},
            {longRec, "need len 1024, cur len 1025"},
            {record(KeyMsg(2625)), "Invalid messge id is 2625"},
            {record(KeyMsg(2620)), "Not find message id is 2620"},
            {record(KeyMsg(2612)), "Not find message id is 2612"},
            {record(KeyMsg(-3)), "Not find message id is -3"},
            {record(longBody), "Invalid messge body len is 1001"},
            {record(negBody), "Invalid messge body len is -1"},
            {record(KeyMsg(PC_HID_IN_KEY_STATUS, 10)), "key status id is beyond define"},
            {record(KeyMsg(PC_HID_IN_OPEN_SUCCESS)), "key app task msgid = [5]"},
        };
        for (const Bad &b : cases) {
            InjectRaw(b.bytes.data(), static_cast<u32>(b.bytes.size()));
        }
        Inject(KeyMsg(PC_HID_IN_REVERSE_CTRL, 0, 0, "x", 1));  // not one 204-byte input record
        InjectRaw(nullptr, 0);
        Fence(cap);
        EXPECT_EQ(0u, cap->Count(PONTIVAR_ON_CONNECT_RESULT));
        EXPECT_EQ(static_cast<u32>(PC_STATUS_FREE), GetZirStatus());
        const std::string log = pc_test::ClientLogText();
        for (const Bad &b : cases) {
            EXPECT_TRUE(Contains(log, b.log)) << b.log;
        }
        EXPECT_TRUE(Contains(log, "len is nok 1"));
        EXPECT_TRUE(Contains(log, "data is nullptr"));
    });
}

// ---- tasks that report to the application ----

TEST(KeyApp, KeyReportsReachTheApplication)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        u32 one = 1;
        PontivarCastAuthInfo auth{1, 2, 3, 3};
        const char version[] = "KEY 2.1.0";
        const char list[] = "{\"count\":0,\"status\":1}";
        struct Case {
            USB_MSG msg;
            u32 notifyId;
            u32 param1;
            u32 param2;
        };
        const std::vector<Case> cases = {
            {KeyMsg(PC_HID_IN_UPLOAD_LOG_SUPPORT, 0, 0, &one, sizeof(one)), PONTIVAR_ON_KEY_UPLOAD_LOG_SUPPORTED, 1, 0},
            {KeyMsg(PC_HID_IN_MEETING_STATUS, 1, 7), PONTIVAR_ON_CONFERENCE_STATE, 1, 0},  // only value 1 is handed on
            {KeyMsg(PC_HID_IN_SERVER_FEATURE, 1), PONTIVAR_ON_SERVER_MOUSE_FEATURE_NOTIFY, 1, 0},
            {KeyMsg(PC_HID_IN_DOVI_STATUS, 201), PONTIVAR_ON_ERROR_NOTIFY, 201, 0},
            {KeyMsg(PC_HID_IN_TERMINAL_STATUS, 33, 1), PONTIVAR_ON_ERROR_NOTIFY, 33, 0},
            {KeyMsg(PC_HID_IN_TERMINAL_SYNC, 5), PONTIVAR_ON_ERROR_NOTIFY, PONTIVAR_CONNECT_UPDATING_ERROR, 0},
            {KeyMsg(PC_HID_IN_AUTH, 0, 0, &auth, sizeof(auth)), PONTIVAR_ON_CAST_AUTH_INDICATION, 0, 0},
            {KeyMsg(PC_HID_IN_LAST_VERSION, 0, 0, version, sizeof(version)), PONTIVAR_ON_LATEST_VERSION_RESULT, 0, 0},
            {KeyMsg(PC_HID_IN_MIRROR_RESULT, 3, 0, nullptr, 0, PONTIVAR_ON_MIRROR_SCREEN_SWITCHED),
             PONTIVAR_ON_MIRROR_SCREEN_SWITCHED, 3, 0},
            {KeyMsg(PC_HID_IN_CLIENT_LIST, 0, 0, list, sizeof(list)), PONTIVAR_ON_CAST_AUTH_LIST, 0, 0},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.msg.msgId);
            size_t skip = cap->Count(c.notifyId);
            Inject(c.msg);
            ASSERT_TRUE(cap->WaitNotify(c.notifyId, std::chrono::seconds(10), skip));
            Notify n = cap->Get(c.notifyId, skip);
            if (c.notifyId != PONTIVAR_ON_CAST_AUTH_LIST && c.notifyId != PONTIVAR_ON_LATEST_VERSION_RESULT) {
                EXPECT_EQ(c.param1, n.param1);
                EXPECT_EQ(c.param2, n.param2);
            }
            if (c.notifyId == PONTIVAR_ON_CAST_AUTH_INDICATION) {
                ASSERT_EQ(sizeof(auth), n.body.size());
                EXPECT_EQ(0, std::memcmp(&auth, n.body.data(), sizeof(auth)));
            }
            if (c.notifyId == PONTIVAR_ON_LATEST_VERSION_RESULT) {
                ASSERT_FALSE(n.body.empty());
                EXPECT_STREQ(version, reinterpret_cast<const char *>(n.body.data()));
            }
        }
        // A short authorisation record reports nothing.
        size_t auths = cap->Count(PONTIVAR_ON_CAST_AUTH_INDICATION);
        Inject(KeyMsg(PC_HID_IN_AUTH, 0, 0, &auth, sizeof(auth) - 1));
        Fence(cap);
        EXPECT_EQ(auths, cap->Count(PONTIVAR_ON_CAST_AUTH_INDICATION));
        tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
        ASSERT_NE(nullptr, conn);
        EXPECT_EQ(1u, PcWordGet(conn->meetingStatus));
    });
}

TEST(KeyApp, TerminalCapabilityOfExactlyOneThousandBytesIsKept)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        std::vector<u8> body(PC_KEY_TERMINAL_CAP_BODY_LEN, 0);
        body[0] = 9;
        Inject(KeyMsg(PC_HID_IN_TERMINAL_CAP, 0, 0, body.data(), 999));
        Fence(cap);
        PontivarRemoteDeviceCapabilitys caps{};
        ASSERT_EQ(0u, PontivarKeyGetRemoteDeviceCapabilities(&caps));
        EXPECT_EQ(0u, caps.unused);
        Inject(KeyMsg(PC_HID_IN_TERMINAL_CAP, 0, 0, body.data(), PC_KEY_TERMINAL_CAP_BODY_LEN));
        Fence(cap);
        ASSERT_EQ(0u, PontivarKeyGetRemoteDeviceCapabilities(&caps));
        EXPECT_EQ(9u, caps.unused);
        EXPECT_EQ(1u, PontivarKeyGetRemoteDeviceCapabilities(nullptr));
    });
}

// ---- encoder state machine ----

TEST(KeyApp, NegotiationStartsTheEncoderAndStopPlayEndsIt)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        ClearKeyMsgs();
        std::vector<u8> codec(PC_KEY_CODEC_INFO_LEN, 0);
        Inject(KeyMsg(PC_HID_IN_NEGOTIATE, 0, 0, codec.data(), PC_KEY_CODEC_INFO_LEN - 1));
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_ERROR_NOTIFY));
        EXPECT_EQ(PC_KEY_ERR_ENCODE, cap->Get(PONTIVAR_ON_ERROR_NOTIFY).param1);

        Inject(KeyMsg(PC_HID_IN_NEGOTIATE, 1, 0, codec.data(), PC_KEY_CODEC_INFO_LEN));
        Fence(cap);
        tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
        ASSERT_NE(nullptr, conn);
        EXPECT_EQ(1u, PcWordGet(conn->extCodecInfo));

        // Encoding: the key's share stop closes the encoder.
        Inject(KeyMsg(PC_HID_IN_KEY_STATUS, 9));
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_STOP_RESULT));
        EXPECT_EQ(0u, TakeKeyMsg(PC_HID_OUT_SHARE_STOPPED, kTakeMs, nullptr));
        // Idle again: a second share stop has nothing to close.
        Inject(KeyMsg(PC_HID_IN_KEY_STATUS, 9));
        Fence(cap);
        EXPECT_EQ(1u, cap->Count(PONTIVAR_ON_STOP_RESULT));
        EXPECT_EQ(1u, cap->Count(PONTIVAR_ON_ERROR_NOTIFY));
        // The key's stop play closes the encoder in any state.
        Inject(KeyMsg(PC_HID_IN_STOP_PLAY));
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_STOP_RESULT, std::chrono::seconds(10), 1));
    });
}

TEST(KeyApp, EncodeCapabilityAnswersTheLocalCapsAndTheirSize)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        Inject(KeyMsg(PC_HID_IN_GET_ENCODE_CAP));
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_KEY_BEGIN_START_PLAY));
        USB_MSG answer;
        ASSERT_EQ(0u, TakeKeyMsg(PC_HID_OUT_ENCODE_CAP, kTakeMs, &answer));
        EXPECT_EQ(static_cast<i16>(PC_KEY_LOCAL_VIDEO_CAP_LEN), answer.bodyLen);
        u32 size[2];
        std::memcpy(size, answer.body + 512, sizeof(size));
        EXPECT_EQ(size[0], answer.value1);
        EXPECT_EQ(size[1], answer.value2);
        EXPECT_EQ(0u, cap->Count(PONTIVAR_ON_ERROR_NOTIFY));
    });
}

// ---- start, probes, stop and a second start ----

TEST(KeyApp, StartProbesTheKeyAndStopTellsItThenStartsAgain)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(0u, TakeKeyMsg(PC_HID_OUT_INIT, kTakeMs, nullptr)) << i;
        }
        EXPECT_EQ(0u, PontivarKeyUnInitialize());
        EXPECT_EQ(0u, TakeKeyMsg(PC_HID_OUT_QUIT, kTakeMs, nullptr));
        EXPECT_EQ(nullptr, ProjectionClientGetGlbMngr());

        NuviAppInfo app{};
        std::strcpy(app.appName, "pckeytest");
        ASSERT_EQ(0u, PontivarKeyInitialize(&app, &NotifyCapture::Callback));
        size_t skip = cap->Count(PONTIVAR_ON_CONNECT_RESULT);
        Inject(KeyMsg(PC_HID_IN_KEY_STATUS, 2));
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_CONNECT_RESULT, std::chrono::seconds(10), skip));
        EXPECT_EQ(static_cast<u32>(PC_STATUS_CONNECT), GetZirStatus());
        EXPECT_EQ(0u, PontivarKeyUnInitialize());
    });
}

TEST(KeyApp, UnInitializeBeforeAnythingElseReturnsZero)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(pc_test::StartLogServer());
        EXPECT_EQ(0u, PontivarKeyRegisterHidEvent());
        EXPECT_EQ(0u, PontivarKeyUnInitialize());
        EXPECT_EQ(nullptr, ProjectionClientGetGlbMngr());
    });
}

// ---- heartbeat supervision ----

TEST(KeyApp, HeartbeatIsAnsweredAndItsLossWhileTheKeyIsGoneQuits)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        // A HID bus listing without the key.
        const std::string folder = pc_test::TestRoot() + "/hid";
        const std::string entry = folder + "/0003:2E1A:F001.0007";
        ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        ProjectionKeyAppSetHidDevice(0x2E1A, folder.c_str());

        // The heartbeat timer runs ten times faster: a period is 500 ms.
        ASSERT_EQ(0u, OsSetRelTimerScale(10));
        Inject(KeyMsg(PC_HID_IN_HEARTBEAT));
        USB_MSG ack;
        ASSERT_EQ(0u, TakeKeyMsg(PC_HID_OUT_HEARTBEAT_ACK, kTakeMs, &ack));
        EXPECT_EQ(0, ack.bodyLen);
        // Six periods without a heartbeat and without the key: the application is told to quit.
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_QUIT_APP_NOTIFY, std::chrono::seconds(50)));
        // The key is back on the bus (well before the next period): the next periods only note it.
        ASSERT_EQ(0, mkdir(entry.c_str(), 0700));
        EXPECT_TRUE(Contains(pc_test::ClientLogText(), "send quit to app"));
        bool ignored = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ignored && std::chrono::steady_clock::now() < until) {
            ignored = Contains(pc_test::ClientLogText(), "hid device exist, ignore");
        }
        EXPECT_TRUE(ignored);
        EXPECT_EQ(1u, cap->Count(PONTIVAR_ON_QUIT_APP_NOTIFY));
        EXPECT_EQ(0u, PontivarKeyUnInitialize());
        (void)rmdir(entry.c_str());
        (void)rmdir(folder.c_str());
    });
}

// ---- the PontivarKey functions ----

struct CommandCase {
    const char *name;
    u32 (*call)();
    i16 msgId;
    i16 subCmd;
    u32 value1;
};

u32 CallBindRender()
{
    return PontivarKeyBindRender(0x1234567887654321ull);
}
u32 CallUnBindRender()
{
    return PontivarKeyUnBindRender(0xFFFFFFFF00000005ull);
}

TEST(KeyApp, EveryCommandFunctionSendsItsMessageToTheKey)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        const std::vector<CommandCase> cases = {
            {"Play", [] { return PontivarKeyPlay(); }, PC_HID_OUT_COMMAND, PC_KEY_CMD_PLAY, 0},
            {"StopPlay", [] { return PontivarKeyStopPlay(); }, PC_HID_OUT_COMMAND, PC_KEY_CMD_STOP_PLAY, 0},
            {"ServiceStatus", [] { return PontivarKeyGetRemoteServiceStatus(); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_REMOTE_SERVICE_STATUS, 0},
            {"MicMute", [] { return PontivarKeySetRemoteMicMute(1); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_REMOTE_MIC_MUTE, 1},
            {"Volume", [] { return PontivarKeySetRemoteSpeakerVolume(17); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_REMOTE_SPEAKER_VOLUME, 17},
            {"SpeakerMute", [] { return PontivarKeySetRemoteSpeakerMute(1); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_REMOTE_SPEAKER_MUTE, 1},
            {"CameraMute", [] { return PontivarKeySetRemoteCameraMute(1); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_REMOTE_CAMERA_MUTE, 1},
            {"Leave", [] { return PontivarKeyLeaveConference(); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_LEAVE_CONFERENCE, 0},
            {"End", [] { return PontivarKeyEndConference(); }, PC_HID_OUT_COMMAND, PC_KEY_CMD_END_CONFERENCE, 0},
            {"StartReverse", [] { return PontivarKeyStartReverseShareing(); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_START_REVERSE_SHARING, 0},
            {"StopReverse", [] { return PontivarKeyStopReverseShareing(); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_STOP_REVERSE_SHARING, 0},
            {"SwitchScreen", [] { return PontivarKeyMirrorSwitchScreen(2); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_MIRROR_SWITCH_SCREEN, 2},
            {"Brightness", [] { return PontivarKeySetRemoteBrightness(60); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_SET_REMOTE_BRIGHTNESS, 60},
            {"Annotation", [] { return PontivarKeyMirrorAnnotation(); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_MIRROR_ANNOTATION, 0},
            {"BindRender", CallBindRender, PC_HID_OUT_COMMAND, PC_KEY_CMD_BIND_RENDER, 0x87654321u},
            {"UnBindRender", CallUnBindRender, PC_HID_OUT_COMMAND, PC_KEY_CMD_UNBIND_RENDER, 5},
            {"Rollback", [] { return PontivarKeyMirrorRollback(); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_MIRROR_ROLLBACK, 0},
            {"HomePage", [] { return PontivarKeyMirrorBackHomePage(); }, PC_HID_OUT_COMMAND,
             PC_KEY_CMD_MIRROR_BACK_HOME_PAGE, 0},
            {"SdkVersion", [] { return PontivarKeyGetSdkLastestVersion(); }, PC_HID_OUT_SDK_VERSION, 0, 0},
            {"CastList", [] { return PontivarKeyGetCastClientAuthList(); }, PC_HID_OUT_CAST_LIST, 0, 0},
        };
        for (const CommandCase &c : cases) {
            SCOPED_TRACE(c.name);
            ClearKeyMsgs();
            EXPECT_EQ(0u, c.call());
            USB_MSG sent;
            ASSERT_EQ(0u, TakeKeyMsg(c.msgId, kTakeMs, &sent));
            EXPECT_EQ(c.subCmd, sent.subCmd);
            EXPECT_EQ(c.value1, sent.value1);
            EXPECT_EQ(0, sent.bodyLen);
        }

        // Commands with a body.
        ClearKeyMsgs();
        PontivarTouchEvent touch{1920, 1080, 1, 30, 40, 5, 6};
        EXPECT_EQ(0u, PontivarKeyMirrorControl(&touch));
        USB_MSG sent;
        ASSERT_EQ(0u, TakeKeyMsg(PC_HID_OUT_COMMAND, kTakeMs, &sent));
        EXPECT_EQ(PC_KEY_CMD_MIRROR_CONTROL, sent.subCmd);
        EXPECT_EQ(static_cast<i16>(PC_KEY_TOUCH_BODY_LEN), sent.bodyLen);
        EXPECT_EQ(0, std::memcmp(&touch, sent.body, sizeof(touch)));
        EXPECT_EQ(1u, PontivarKeyMirrorControl(nullptr));

        EXPECT_EQ(0u, PontivarKeySetCastAuth(4, 2, -1));
        ASSERT_EQ(0u, TakeKeyMsg(PC_HID_OUT_CAST_AUTH, kTakeMs, &sent));
        u32 values[3];
        ASSERT_EQ(static_cast<i16>(sizeof(values)), sent.bodyLen);
        std::memcpy(values, sent.body, sizeof(values));
        EXPECT_EQ(4u, values[0]);
        EXPECT_EQ(2u, values[1]);
        EXPECT_EQ(0xFFFFFFFFu, values[2]);

        EXPECT_EQ(0u, PontivarKeyGetKeyLog());
        ASSERT_EQ(0u, TakeKeyMsg(PC_HID_OUT_KEY_LOG, kTakeMs, &sent));
        EXPECT_EQ(static_cast<i16>(PC_KEY_LOG_BODY_LEN), sent.bodyLen);
        EXPECT_STREQ(PC_KEY_LOG_BODY, reinterpret_cast<const char *>(sent.body));
    });
}

TEST(KeyApp, LocalAnswersOfTheFunctionInterface)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartKeyApp();
        ASSERT_NE(nullptr, cap);
        ClearKeyMsgs();
        u32 dovi = 7;
        EXPECT_EQ(0u, PontivarKeyGetDoviStatus(&dovi));
        EXPECT_EQ(0u, dovi);
        EXPECT_EQ(1u, PontivarKeyGetDoviStatus(nullptr));
        EXPECT_EQ(0u, PontivarKeyPauseSharing());
        EXPECT_EQ(0u, PontivarKeyResumeSharing());
        EXPECT_EQ(0u, PontivarKeySendMoveState2Hid(3));
        EXPECT_FALSE(PontivarKeyGetIsSpeakerMuted());  // no device list to read
        i32 share = -1;
        EXPECT_EQ(0u, PontivarKeyGetShareStatus(&share));
        EXPECT_EQ(3, share);
        EXPECT_EQ(1u, PontivarKeyGetShareStatus(nullptr));
        // Not sharing: the mode is stored and 1 returned.
        EXPECT_EQ(1u, PontivarKeySetHardEncoder(1));
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(nullptr, cfg);
        EXPECT_EQ(1u, PcWordGet(cfg->encodeMode));
        // Settings go to the configuration block; the media side has no capture here.
        PontivarPolicy policy{2, 1, 0};
        EXPECT_EQ(0u, PontivarKeySetPolicy(&policy));
        EXPECT_EQ(2u, cfg->shareQuality);
        EXPECT_EQ(PROJECTION_E_ERROR_PARAM_ERROR, PontivarKeySetPolicy(nullptr));
        EXPECT_EQ(0u, PontivarKeySetDisplayScreen(1));
        EXPECT_EQ(1u, cfg->displayScreen);
        NuviLogInfo log{};
        log.logLevel = 9;
        EXPECT_EQ(PROJECTION_E_ERROR_PARAM_ERROR, PontivarKeySetLog(&log));
        EXPECT_EQ(PROJECTION_E_ERROR_PARAM_ERROR, PontivarKeySetLog(nullptr));
        EXPECT_EQ(0u, PontivarKeyGetIsSupportHardEncoder());
        EXPECT_EQ(0u, PontivarKeySetMouseShape(252));
        EXPECT_EQ(252u, cfg->cursorShape);
        // No screen source on the media-control server: every record of
        // the list is empty.
        PontivarScreenCaptureInfo screens[4];
        std::memset(screens, 0xab, sizeof(screens));
        u32 count = 4;
        EXPECT_EQ(0u, PontivarKeyGetScreenCaptureInfo(screens, &count));
        EXPECT_EQ(4u, count);
        for (const PontivarScreenCaptureInfo &screen : screens) {
            EXPECT_EQ(0u, screen.linkState);
            EXPECT_EQ(0u, screen.width);
        }
        EXPECT_EQ(1u, PontivarKeyGetScreenCaptureInfo(nullptr, &count));
        EXPECT_NE(0u, PontivarKeySnapshotScreen(0, 0, 1920, 1080));
        // None of these talks to the key.
        EXPECT_NE(0u, TakeKeyMsg(PC_HID_OUT_COMMAND, 0, nullptr));
    });
}

}  // namespace
