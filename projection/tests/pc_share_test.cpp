// Share start and stop, and the encoder and stream control that follows:
// the whole conversation against the endpoint stand-in on a loopback
// address of this program's own, and the handlers and requests on their own
// (payloads handed to the dispatch entry as the receive path hands them,
// requests called as task "process" calls them). What reaches the media
// side is read from the client log, where the media stand-in writes each
// call it gets.
//
// Every test starts the client in a forked child, because the client's
// global state exists once per process.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc_cfg.h"
#include "pc_code.h"
#include "pc_channel.h"
#include "pc_connect.h"
#include "pc_dispatch.h"
#include "pc_encoder_ctrl.h"
#include "pc_keepalive.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_share.h"
#include "pc_media_rate.h"
#include "pc_media_channel.h"
#include "pc_media_caps.h"
#include "pc_devices.h"
#include "pc_reverse_ctrl.h"
#include "endpoint_standin.h"
#include "media_client.h"
#include "media_client_stream.h"
#include "media_modules.h"
#include "nuvi_testing.h"
#include "pc_media_test_support.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

namespace {

using Bytes = std::vector<uint8_t>;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using pc_test::Ctrl;
using pc_test::Data;
using pc_test::Deal;
using pc_test::kMarkerStatus;
using pc_test::Notify;
using pc_test::NotifyCapture;
using pc_test::Occurrences;
using pc_test::Record;

// Every child's media-control server loads the stream and device test
// modules, so a share's streams are really made.
const bool kModules = (pc_test::SetMediaService(true, {"libnuvi_mcsrv_stream", "libnuvi_mcsrv_device"}), true);

// The client started, the server's log recorded and its named microphones
// listed (the audio share is made from one).
NotifyCapture *StartClient()
{
    NotifyCapture *capture = pc_test::StartClient();
    if (capture != nullptr && (!kModules || !pc_test::SetDeviceTestSetting("mic.named", 1))) {
        ADD_FAILURE() << "no device test module";
        return nullptr;
    }
    pc_test::RecordServerLog();
    return capture;
}

constexpr auto kBound = std::chrono::seconds(15);
constexpr u32 kErrorBadNetwork = 31;
constexpr u32 kErrorPlayWhenReconnect = 3;
constexpr u32 kErrorPlayWhileMirroring = 34;
constexpr u32 kErrorTokenFailed = 26;
constexpr u32 kErrorPlayFailed = 3;  // the error table's status of a failed play request
constexpr u32 kErrorAuxRefused43 = 34;

void Put32(Bytes *b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint32_t Get32(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Fields of a 92-byte codec information record.
struct Codec {
    uint32_t proto = 2;
    uint32_t profile = 8;
    uint32_t fps = 30;
    uint32_t bw = 4096;
    uint32_t reverseCtrl = 1;
};

Bytes CodecInfo(const Codec &c)
{
    Bytes b(PC_CODEC_INFO_LEN, 0);
    Put32(&b, 0, c.proto);
    Put32(&b, 4, 85);
    Put32(&b, 8, c.profile);
    Put32(&b, 16, c.fps);
    Put32(&b, 20, c.bw);
    Put32(&b, 32, c.reverseCtrl);
    Put32(&b, 52, 1920);
    Put32(&b, 56, 1080);
    return b;
}

// The record followed by the extension length and text, padded to total.
Bytes WithExtension(Bytes record, int32_t length, const std::string &text, size_t total)
{
    record.resize(PC_CODEC_INFO_LEN + 4, 0);
    Put32(&record, PC_CODEC_INFO_LEN, static_cast<uint32_t>(length));
    record.insert(record.end(), text.begin(), text.end());
    if (record.size() < total) {
        record.resize(total, 0);
    }
    return record;
}

bool Drain(NotifyCapture *capture)
{
    return pc_test::Drain(capture, kBound);
}

// Error notifications (id 0) by their status, in arrival order.
std::vector<u32> Errors(NotifyCapture *capture)
{
    std::vector<u32> out;
    for (const Notify &n : capture->All()) {
        if (n.id == PONTIVAR_ON_ERROR_NOTIFY) {
            out.push_back(n.param1);
        }
    }
    return out;
}

bool HasError(NotifyCapture *capture, u32 status)
{
    for (u32 e : Errors(capture)) {
        if (e == status) {
            return true;
        }
    }
    return false;
}

size_t CountOf(NotifyCapture *capture, u32 id)
{
    size_t n = 0;
    for (const Notify &m : capture->All()) {
        n += (m.id == id && !(id == PONTIVAR_ON_SHARE_STATUS_CHANGED && m.param1 == kMarkerStatus)) ? 1 : 0;
    }
    return n;
}

// ---- Against the endpoint stand-in ----

// The client connected to a stand-in of its own, the endpoint's media
// capabilities applied; the capture emptied then when clear.
class Session : public pc_test::EndpointSession {
public:
    explicit Session(u32 n, bool clear = true) : EndpointSession(Options(n, clear)) {}

    // Play request up to the token request on the wire.
    bool Play()
    {
        return PontivarPlay() == 0 && ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, kBound);
    }

    // Play, grant the token and answer the submission with the codec
    // information: true once 20005 arrived.
    bool PlayToStart(const Codec &codec = Codec())
    {
        return Play() && ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0)) &&
               ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, kBound) &&
               ep().SendPayload(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, CodecInfo(codec))) &&
               ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX, kBound);
    }

private:
    static pc_test::SessionOptions Options(u32 n, bool clear)
    {
        pc_test::SessionOptions o;
        o.address = pc_test::OwnLoopback(n);
        o.bound = kBound;
        o.waitConnectFrame = true;
        o.ready = [] { return PcWordGet(ProjectionClientGetGlbCfg()->mediaCapsApplied) != 0; };
        o.clearAfterConnect = clear;
        return o;
    }
};

// Runs body in a forked child against session n, connected and its capture
// emptied.
void ExpectConnectedPasses(u32 n, const std::function<void(Session &, NotifyCapture *)> &body)
{
    ExpectChildPasses([&] {
        ASSERT_TRUE(kModules);
        Session s(n);
        ASSERT_TRUE(s.Connect());
        pc_test::RecordServerLog();
        ASSERT_TRUE(pc_test::SetDeviceTestSetting("mic.named", 1));
        body(s, s.capture());
    });
}

TEST(ShareWithEndpoint, PlayRunsTheConversationToSendingAndStopEndsIt)
{
    ExpectConnectedPasses(1, [](Session &s, NotifyCapture *capture) {

        ASSERT_EQ(PontivarPlay(), 0u);
        endpoint::ControlFrame token;
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, kBound, &token));
        EXPECT_EQ(token.subId, 0u);
        EXPECT_TRUE(token.body.empty());
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_VERIFYING));

        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0)));
        endpoint::ControlFrame enc;
        endpoint::ControlFrame submit;
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUDIO_ENC_PARAM, kBound, &enc));
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, kBound, &submit));
        // 20014 goes first.
        std::vector<endpoint::ControlFrame> frames = s.ep().Frames();
        size_t encAt = 0;
        size_t submitAt = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            encAt = frames[i].id == PROJECTION_C_TCP_CLT_2_SRV_AUDIO_ENC_PARAM ? i : encAt;
            submitAt = frames[i].id == PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA ? i : submitAt;
        }
        EXPECT_LT(encAt, submitAt);

        // The encode parameters carry the negotiated video and the current audio.
        const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        (void)PcWordGet(cfg->mediaCapsApplied);
        const ProjectionClientVideoCaps v = cfg->commonVideoCaps;
        const ProjectionClientAudioFormat a = cfg->currentAudio;
        ASSERT_EQ(enc.body.size(), PC_ENC_PARAMS_LEN);
        Bytes expected(PC_ENC_PARAMS_LEN, 0);
        Put32(&expected, 0, v.codec);
        expected[17] = static_cast<uint8_t>(v.profile);
        expected[18] = static_cast<uint8_t>(v.level);
        expected[19] = static_cast<uint8_t>(v.level >> 8);
        Put32(&expected, 20, v.width);
        Put32(&expected, 24, v.height);
        Put32(&expected, 52, v.fec);
        Put32(&expected, 948, v.bandwidth);
        Put32(&expected, 1376, a.format);
        Put32(&expected, 1380, 64);
        Put32(&expected, 1384, a.sampleRate);
        Put32(&expected, 1388, a.format == 4 ? 116 : 20);
        Put32(&expected, 1392, a.channels);
        EXPECT_EQ(enc.body, expected);
        EXPECT_NE(Get32(enc.body, 20), 0u) << "the width is filled";

        // The local capability block: no cursor-shape capture here, so the
        // cursor capability is absent with frame rate 0.
        ASSERT_EQ(submit.body.size(), PC_LOCAL_CAPS_LEN);
        EXPECT_EQ(submit.body[552], 0u);
        EXPECT_EQ(Get32(submit.body, 552) >> 16, 0u);
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_VERIFY));

        ASSERT_TRUE(s.ep().SendPayload(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, CodecInfo(Codec()))));
        endpoint::ControlFrame start;
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX, kBound, &start));
        EXPECT_TRUE(start.body.empty());
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 1u);
        // The share's streams on the server: video and cursor run, the
        // audio share is made; each got its codec, RTP and key records.
        const struct {
            u32 kind;
            NuvzOrizaStreamType type;
            NuvzOrizaStreamState state;
            const char *codec;
        } streams[] = {
            {WIRELESS_MEDIA_VIDEO, NUVZ_STREAM_VIDEO_ENC, NUVZ_STREAM_STATE_RUNNING, "stream_test codec update "},
            {WIRELESS_MEDIA_MOUSE, NUVZ_STREAM_MOUSE_ENC, NUVZ_STREAM_STATE_RUNNING, "stream_test mouse update "},
            {WIRELESS_MEDIA_AUDIO_SHARE, NUVZ_STREAM_AUD_ENC, NUVZ_STREAM_STATE_READY, "stream_test audio update "},
        };
        std::vector<u32> made;
        for (const auto &m : streams) {
            i32 id = GetStreamId(m.kind);
            ASSERT_NE(id, -1) << m.kind;
            made.push_back(static_cast<u32>(id));
            EXPECT_EQ(NuvzOrizaGetStreamType(made.back()), m.type) << m.kind;
            EXPECT_EQ(NuvzOrizaGetStreamState(made.back()), m.state) << m.kind;
            char hex[16];
            std::snprintf(hex, sizeof(hex), "%#x", made.back());
            for (std::string line : {std::string(m.codec), std::string("stream_test rtp update "),
                                     std::string("stream_test rtp crypto ")}) {
                if (line.find("codec") != std::string::npos) {
                    line += std::string("0x2020000 stream ") + hex;
                } else {
                    line += hex;
                }
                EXPECT_TRUE(pc_test::WaitServerLog(line)) << line;
            }
        }
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_CODEC_INFO, kBound));
        Notify codec = capture->Get(PONTIVAR_ON_CODEC_INFO);
        EXPECT_EQ(codec.param2, PC_CODEC_INFO_LEN);
        EXPECT_EQ(codec.body, CodecInfo(Codec()));

        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 0)));
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND)));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_PLAY_RESULT, kBound));
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_SEND));
        i32 shareStatus = -1;
        EXPECT_EQ(PontivarGetShareStatus(&shareStatus), 0u);
        EXPECT_EQ(shareStatus, 1) << "the public share status reads 1 while sending";
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 1u);
        EXPECT_FALSE(HasError(capture, kErrorBadNetwork));

        ASSERT_EQ(PontivarStop(), 0u);
        endpoint::ControlFrame stop;
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, kBound, &stop));
        EXPECT_TRUE(stop.body.empty());
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_STOP_RESULT, kBound));
        // The status follows the report.
        EXPECT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 0u);
        // Stopping freed every stream the share made.
        for (u32 id : made) {
            EXPECT_EQ(NuvzOrizaGetStreamState(id), NUVZ_STREAM_STATE_INVAILD) << id;
        }
        for (u32 kind : {WIRELESS_MEDIA_VIDEO, WIRELESS_MEDIA_MOUSE, WIRELESS_MEDIA_AUDIO_SHARE}) {
            EXPECT_EQ(GetStreamId(kind), -1) << kind;
        }
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 0u);
        EXPECT_EQ(PcWordGet(Record()->submitDoneFlag), 0u);
        EXPECT_EQ(PcWordGet(Record()->submitDoneNext), 0u);

        // The session's end leaves no key material behind.
        ASSERT_EQ(PontivarDisconnect(), 0u);
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_DISCONNECT_RESULT, kBound));
        ProjectionClientKeySet zero{};
        EXPECT_EQ(std::memcmp(&Record()->mediaKey, &zero, sizeof(zero)), 0);
        EXPECT_EQ(std::memcmp(&Record()->updateKey, &zero, sizeof(zero)), 0);
    });
}

// This process's input agents: pid and state letter of each child named
// PontivarRvrsCtl (a reaped agent is gone, an unreaped one shows 'Z').
std::vector<std::pair<pid_t, char>> InputAgents()
{
    std::vector<std::pair<pid_t, char>> agents;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) {
        return agents;
    }
    while (dirent *e = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) {
            continue;
        }
        // A process that ends while it is read gives an empty or short text
        // (the read fails with ESRCH): it is skipped below.
        std::string stat = nuvi::testing::ReadFile("/proc/" + std::string(e->d_name) + "/stat");
        size_t open = stat.find('(');
        size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) {
            continue;
        }
        char state = stat[close + 2];
        pid_t ppid = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
        if (ppid == getpid() && stat.compare(open + 1, close - open - 1, "PontivarRvrsCtl") == 0) {
            agents.emplace_back(pid, state);
        }
    }
    closedir(proc);
    return agents;
}

pid_t LiveInputAgent()
{
    for (const auto &a : InputAgents()) {
        if (a.second != 'Z') {
            return a.first;
        }
    }
    return 0;
}

// Whether the agent's device file holds a key-down event of code.
bool AgentWroteKeyDown(u16 code)
{
    const char *path = std::getenv("PONTIVAR_UINPUT_PATH");
    if (path == nullptr) {
        return false;
    }
    const std::string events = nuvi::testing::ReadFile(path);
    for (size_t at = 0; at + sizeof(input_event) <= events.size(); ++at) {
        input_event ev;
        std::memcpy(&ev, events.data() + at, sizeof(ev));
        if (ev.type == EV_KEY && ev.code == code && ev.value == 1) {
            return true;
        }
    }
    return false;
}

Bytes KeyDownRecord(u16 code)
{
    PontivarReverseCtrlEvent key;
    std::memset(&key, 0, sizeof(key));
    key.type = PONTIVAR_RVRS_TYPE_KEYBOARD;
    key.y = code;
    const u8 *raw = reinterpret_cast<const u8 *>(&key);
    return Data(PROJECTION_C_TCP_SRV_2_CLT_HID_DATA, Bytes(raw, raw + sizeof(key)));
}

TEST(ShareWithEndpoint, AnInputAgentKilledDuringTheShareIsReplacedAndTheShareGoesOn)
{
    ExpectConnectedPasses(1, [](Session &s, NotifyCapture *capture) {
        ASSERT_EQ(PontivarPlay(), 0u);
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, kBound));
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0)));
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, kBound));
        ASSERT_TRUE(s.ep().SendPayload(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, CodecInfo(Codec()))));
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX, kBound));
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 0)));
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND)));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_PLAY_RESULT, kBound));
        ASSERT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_SEND));

        // The endpoint's input reaches the agent.
        ASSERT_TRUE(s.ep().SendPayload(KeyDownRecord(KEY_A)));
        ASSERT_TRUE(WaitFor([] { return AgentWroteKeyDown(KEY_A); }, kBound));
        pid_t agent = LiveInputAgent();
        ASSERT_NE(agent, 0);

        // Killed, it is reaped and replaced; input sent meanwhile may be
        // dropped, so the endpoint keeps typing until the new agent has it.
        ASSERT_EQ(kill(agent, SIGKILL), 0);
        ASSERT_TRUE(WaitFor(
            [&] {
                pid_t next = LiveInputAgent();
                return next != 0 && next != agent;
            },
            kBound));
        ASSERT_TRUE(WaitFor(
            [&] {
                (void)s.ep().SendPayload(KeyDownRecord(KEY_B));
                return AgentWroteKeyDown(KEY_B);
            },
            kBound));
        ASSERT_TRUE(WaitFor([] { return InputAgents().size() == 1; }, kBound)) << "no zombie is left";
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_SEND));
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 1u);
        EXPECT_FALSE(HasError(capture, kErrorBadNetwork));

        ASSERT_EQ(PontivarStop(), 0u);
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_STOP_RESULT, kBound));
    });
}

TEST(ShareWithEndpoint, WithoutATokenAnswerTheStartTimesOutAndALateGrantStillSubmits)
{
    ExpectConnectedPasses(2, [](Session &s, NotifyCapture *capture) {
        ASSERT_TRUE(s.Play());
        EXPECT_EQ(PcWordGet(Record()->reverseCtrlRunning), 1u);
        // The application hears that the token request went unanswered, not
        // that the network is poor.
        ASSERT_TRUE(WaitFor([capture] { return HasError(capture, kErrorTokenFailed); }, kBound));
        EXPECT_FALSE(HasError(capture, kErrorBadNetwork));
        EXPECT_TRUE(WaitFor([] { return PcWordGet(Record()->shareTimeoutTimer) == nullptr; }, kBound));
        // Nothing is shared, so reverse control is off and the session idle.
        EXPECT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
        EXPECT_EQ(PcWordGet(Record()->reverseCtrlRunning), 0u);
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 0u);
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA), 0u);

        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0)));
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, kBound));
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_VERIFY));
        EXPECT_EQ(PcWordGet(Record()->reverseCtrlRunning), 1u);
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, "shareTimeoutTimer timeout."), 1u);
    });
}

TEST(ShareWithEndpoint, ARefusedTokenReportsItAndLeavesTheSessionIdle)
{
    ExpectConnectedPasses(3, [](Session &s, NotifyCapture *capture) {
        ASSERT_TRUE(s.Play());
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 7)));
        ASSERT_TRUE(WaitFor([capture] { return HasError(capture, kErrorTokenFailed); }, kBound));
        EXPECT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
        EXPECT_EQ(PcWordGet(Record()->reverseCtrlRunning), 0u);
        EXPECT_EQ(PcWordGet(Record()->shareTimeoutTimer), nullptr);
        ASSERT_TRUE(Drain(capture));
        EXPECT_EQ(Errors(capture), std::vector<u32>{kErrorTokenFailed}) << "the time-out went with the answer";
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA), 0u);
    });
}

TEST(ShareWithEndpoint, ARefusedStartIsReportedWithItsReasonAndClosesTheMedia)
{
    ExpectConnectedPasses(4, [](Session &s, NotifyCapture *capture) {
        ASSERT_TRUE(s.PlayToStart());
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 1u);
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 1, 43)));
        ASSERT_TRUE(WaitFor([capture] { return HasError(capture, kErrorAuxRefused43); }, kBound));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_SHARE_STATUS_CHANGED, kBound));
        Notify status = capture->Get(PONTIVAR_ON_SHARE_STATUS_CHANGED);
        EXPECT_EQ(status.param1, 2u);
        EXPECT_EQ(status.param2, 1u);
        EXPECT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 0u);
        EXPECT_EQ(PcWordGet(Record()->reverseCtrlRunning), 0u);
        EXPECT_EQ(PcWordGet(Record()->submitDoneFlag), 0u);
        EXPECT_EQ(PcWordGet(Record()->submitDoneNext), 0u);
        EXPECT_EQ(PcWordGet(Record()->startPending), 0u);
        // A later running report finds nothing submitted.
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND)));
        ASSERT_TRUE(Drain(capture));
        EXPECT_EQ(CountOf(capture, PONTIVAR_ON_PLAY_RESULT), 0u);
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_CONNECT));
    });
}

// A granted share whose start fails on this side, the stand-in answering
// the token request and the submission itself: one failure report, the
// endpoint told, the session idle with nothing of the share left running.
void ExpectShareStartFails(Session &s, NotifyCapture *capture, const char *cause)
{
    s.ep().UpdateScenario([](endpoint::Scenario &sc) { sc.answerShareStart = true; });
    ASSERT_EQ(PontivarPlay(), 0u);
    ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, kBound));
    EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_CONNECT)) << "idle once the application hears of it";
    ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, kBound));
    EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX), 0u);
    i32 shareStatus = -1;
    EXPECT_EQ(PontivarGetShareStatus(&shareStatus), 0u);
    EXPECT_EQ(shareStatus, 0);
    EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 0u);
    for (u32 kind : {WIRELESS_MEDIA_VIDEO, WIRELESS_MEDIA_MOUSE, WIRELESS_MEDIA_AUDIO_SHARE}) {
        EXPECT_EQ(GetStreamId(kind), -1) << kind;
    }
    EXPECT_EQ(PcWordGet(Record()->reverseCtrlRunning), 0u);
    EXPECT_EQ(PcWordGet(Record()->submitDoneFlag), 0u);
    EXPECT_EQ(PcWordGet(Record()->submitDoneNext), 0u);

    // Reverse control is off: no cursor-mode report follows within two of
    // its periods.
    const size_t ppt = s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT);
    const auto twoPeriods = std::chrono::milliseconds(2 * PC_RVRS_CHECK_PERIOD_MS + 500);
    EXPECT_FALSE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT, twoPeriods, nullptr, ppt));
    // The endpoint's stop now finds nothing to stop.
    ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND)));
    ASSERT_TRUE(s.Fence());
    ASSERT_TRUE(Drain(capture));
    EXPECT_EQ(Errors(capture), std::vector<u32>{kErrorPlayFailed});
    EXPECT_EQ(CountOf(capture, PONTIVAR_ON_SHARE_STATUS_CHANGED), 0u);
    EXPECT_EQ(CountOf(capture, PONTIVAR_ON_PLAY_RESULT), 0u);
    EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_CONNECT));

    std::string log = pc_test::ClientLogText();
    EXPECT_NE(log.find(cause), std::string::npos) << cause;
    EXPECT_NE(log.find("projectionClientShareData fail"), std::string::npos);
    EXPECT_EQ(log.find("Submit Data Result: [Ok]"), std::string::npos);
}

TEST(ShareWithEndpoint, WithoutTheMediaModulesTheShareFailsOnceAndTheSessionStaysIdle)
{
    ExpectChildPasses([] {
        // The media-control service with its own module list, none of which
        // this build holds.
        pc_test::SetMediaService(true, {});
        Session s(8);
        ASSERT_TRUE(s.Connect());
        ExpectShareStartFails(s, s.capture(), "ZirCM_OpenChannel fail");
    });
}

TEST(ShareWithEndpoint, AMediaChannelOpenedHalfWayIsClosedWhenTheShareFails)
{
    ExpectConnectedPasses(9, [](Session &s, NotifyCapture *capture) {
        // The test module has two cursor slots: with both taken the video
        // stream is made and the cursor is not.
        u32 taken[2] = {0, 0};
        for (u32 &id : taken) {
            ASSERT_EQ(NuvzOrizaCreateStream(PC_MEDIA_STREAM_MOUSE_ENC, &id), 0u);
        }
        ExpectShareStartFails(s, capture, "create 2 mediaStream failed");
        EXPECT_TRUE(pc_test::ServerLogHas("stream_test start ")) << "the video stream did run";
        for (u32 id : taken) {
            EXPECT_EQ(NuvzOrizaFreeStream(id), 0u);
        }
    });
}

// The share's channel opens only with its three streams made: without a
// virtual microphone the audio-share stream cannot be made, and that fails
// the share with the computer's sound shared or not (the setting only
// decides whether the audio stream starts). Video and cursor, made first,
// are freed again.
TEST(ShareWithEndpoint, WithoutAVirtualMicrophoneTheShareFailsWithSoundOnOrOff)
{
    for (u32 shareAudio : {0u, 1u}) {
        SCOPED_TRACE(shareAudio != 0 ? "sound shared" : "sound not shared");
        ExpectConnectedPasses(13, [shareAudio](Session &s, NotifyCapture *capture) {
            ASSERT_TRUE(pc_test::SetDeviceTestSetting("mic.named", 0));
            const PontivarPolicy policy = {1, shareAudio, 0};
            ASSERT_EQ(PontivarSetPolicy(&policy), 0u);
            ExpectShareStartFails(s, capture, "create type 0 deviceId 0xffffffff failed");
            EXPECT_TRUE(pc_test::ServerLogHas("stream_test start ")) << "video and cursor were made first";
        });
    }
}

// The stream test module's hook: the next count stream starts are refused
// (the streams stop again, as a stream whose RTP channel has no
// media-process stream does).
void RefuseStreamStarts(unsigned count)
{
    void *handle = dlopen((MediaLibraryFolder() + "/libnuvi_mcsrv_stream.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the stream test module is loaded";
    auto refuse = reinterpret_cast<void (*)(unsigned)>(dlsym(handle, "stream_test_refuse_starts"));
    dlclose(handle);  // the server keeps the module loaded
    ASSERT_NE(refuse, nullptr);
    refuse(count);
}

// A video stream that does not run after its start fails the share: the
// application hears of the failed play, and the endpoint gets no start
// request (20005), only the stop.
TEST(ShareWithEndpoint, AVideoStreamThatDoesNotStartFailsTheShareAndNoStartIsSent)
{
    ExpectConnectedPasses(12, [](Session &s, NotifyCapture *capture) {
        RefuseStreamStarts(1);
        ExpectShareStartFails(s, capture, "does not run, state 3");
        EXPECT_TRUE(pc_test::ServerLogHas("stream_test start refused ")) << pc_test::ServerLogText();
        EXPECT_FALSE(pc_test::ServerLogHas("stream_test start 0x")) << "no stream ran";
    });
}

// How the stream test module's encoder of the next started streams reports
// its start (status 4 a failed creation, 0 nothing at all).
void SetEncoderStarts(unsigned count, int status)
{
    void *handle = dlopen((MediaLibraryFolder() + "/libnuvi_mcsrv_stream.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the stream test module is loaded";
    auto starts = reinterpret_cast<void (*)(unsigned, int)>(dlsym(handle, "stream_test_encoder_starts"));
    dlclose(handle);  // the server keeps the module loaded
    ASSERT_NE(starts, nullptr);
    starts(count, status);
}

// A video stream that runs but whose encoder could not be made, or sends
// no first picture within its bound, fails the share as a stream that does
// not start does: no start request, the media closed, the failed play
// request reported once.
TEST(ShareWithEndpoint, AVideoEncoderThatDoesNotStartFailsTheShareAndNoStartIsSent)
{
    struct Case {
        const char *name;
        u32 session;
        int status;
        const char *cause;
    };
    const Case cases[] = {
        {"its creation failed", 14, 4, "could not be created"},
        {"no first picture", 15, 0, "sent no picture within"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectConnectedPasses(c.session, [&c](Session &s, NotifyCapture *capture) {
            SetEncoderStarts(1, c.status);
            ExpectShareStartFails(s, capture, c.cause);
            EXPECT_TRUE(pc_test::ServerLogHas("stream_test start 0x")) << "the stream ran";
        });
    }
}

// A grant whose key the client cannot use (standard encryption, a key that
// is not 32 bytes): no stream is keyed with zeros or started, the share fails.
TEST(ShareWithEndpoint, WithoutANegotiatedKeyNoStreamStartsAndTheShareFails)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(kModules);
        Session s(10);
        s.ep().UpdateScenario([](endpoint::Scenario &sc) {
            sc.useStandEncrypt = 1;
            sc.key = "c2hvcnQga2V5";  // "short key"
            sc.iv = "ZmVkY2JhOTg3NjU0MzIxMA==";
            sc.aad = "YWFkLWFhZC1hYWQtYWFkIQ==";
        });
        ASSERT_TRUE(s.Connect());
        pc_test::RecordServerLog();
        ASSERT_TRUE(pc_test::SetDeviceTestSetting("mic.named", 1));
        EXPECT_LT(Record()->mediaKey.index, 0);
        ExpectShareStartFails(s, s.capture(), "no negotiated key for streamType 1");
        // The media-control server got no crypto record, and no stream ran.
        EXPECT_TRUE(pc_test::ServerLogLines("stream_test rtp crypto ").empty());
        EXPECT_FALSE(pc_test::ServerLogHas("stream_test start "));
    });
}

TEST(ShareWithEndpoint, APauseBeforeTheShareRunsIsIgnoredAndOneAfterReturnsToConnect)
{
    ExpectConnectedPasses(5, [](Session &s, NotifyCapture *capture) {
        ASSERT_TRUE(s.PlayToStart());
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND)));
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 0)));
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND)));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_PLAY_RESULT, kBound));
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_SEND));
        ASSERT_TRUE(Drain(capture));
        EXPECT_EQ(CountOf(capture, PONTIVAR_ON_SHARE_STATUS_CHANGED), 0u) << "the early pause is ignored";

        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND)));
        ASSERT_TRUE(WaitFor([capture] { return CountOf(capture, PONTIVAR_ON_SHARE_STATUS_CHANGED) == 1; }, kBound));
        for (const Notify &n : capture->All()) {
            if (n.id == PONTIVAR_ON_SHARE_STATUS_CHANGED && n.param1 != kMarkerStatus) {
                EXPECT_EQ(n.param1, 2u);
                EXPECT_EQ(n.param2, 0u);
            }
        }
        EXPECT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 1u) << "a pause keeps the media channel";
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, "Receive 21007 between 20005 and 21010/21006. so return!"), 1u);
    });
}

TEST(ShareWithEndpoint, TheEndpointsStopClosesTheShare)
{
    ExpectConnectedPasses(6, [](Session &s, NotifyCapture *capture) {
        ASSERT_TRUE(s.PlayToStart());
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 0)));
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND)));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_PLAY_RESULT, kBound));
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND)));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_SHARE_STATUS_CHANGED, kBound));
        Notify n = capture->Get(PONTIVAR_ON_SHARE_STATUS_CHANGED);
        EXPECT_EQ(n.param1, 2u);
        EXPECT_EQ(n.param2, 1u);
        EXPECT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 0u);
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 0u);
        // A later codec information finds no submission.
        ASSERT_TRUE(s.ep().SendPayload(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, CodecInfo(Codec()))));
        ASSERT_TRUE(Drain(capture));
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX), 1u);
    });
}

TEST(ShareWithEndpoint, AReconnectionByProjectionCodeRestartsTheShareThatWasRunning)
{
    ExpectChildPasses([] {
        Session s(7, false);
        ASSERT_TRUE(s.Connect());
        // The code's decoding left the endpoint's address and password.
        ProjectionClientCodeMatchMngr *codes = ProjectionClientGetCodeMatchGlbMngr();
        ASSERT_NE(codes, nullptr);
        std::memset(&codes->result, 0, sizeof(codes->result));
        std::memcpy(codes->result.addrs[0], s.ep().address().c_str(), s.ep().address().size() + 1);
        std::memcpy(codes->result.password, "246810", sizeof("246810"));
        codes->result.addrNum = 1;

        struct Case {
            const char *name;
            u32 statusAtReconnect;
            size_t tokenRequests;
        };
        const Case cases[] = {{"not sharing", PC_STATUS_CONNECT, 0}, {"sharing", PC_STATUS_SEND, 1}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            size_t connects = s.ep().FrameCount(endpoint::kMsgConnect);
            size_t versions = s.ep().FrameCount(endpoint::kMsgVersionReq);
            PcWordSet(Record()->reconnectType, PC_RECONNECT_BY_CODE);
            PcWordSet(Record()->reconnectCount, 0);
            PcWordSet(Record()->statusAtReconnect, c.statusAtReconnect);
            // The request runs on "process": teardown, connect by the code's
            // address, and the share restart when one was running.
            ProjectionClientNotifyReConnection();
            ASSERT_TRUE(s.ep().WaitFrame(endpoint::kMsgConnect, kBound, nullptr, connects));
            // A later request on "process" runs after the reconnection ended.
            ASSERT_EQ(PontivarGetSdkLastestVersion(), 0u);
            ASSERT_TRUE(s.ep().WaitFrame(endpoint::kMsgVersionReq, kBound, nullptr, versions));
            EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ), c.tokenRequests);
        }
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_VERIFYING));
    });
}

// ---- The play and stop requests on their own ----

TEST(SharePlayRequest, TheSessionStateDecidesWhatThePlayRequestDoes)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        struct Case {
            const char *name;
            u32 status;
            u32 reconnectCount;
            u32 error;        // reported status, 0 for none
            u32 statusAfter;
            bool timerArmed;
        };
        const Case cases[] = {
            {"reconnecting", PC_STATUS_CONNECT, 2, kErrorPlayWhenReconnect, PC_STATUS_CONNECT, false},
            {"mirroring", PC_STATUS_MIRRORING, 0, kErrorPlayWhileMirroring, PC_STATUS_MIRRORING, false},
            {"free", PC_STATUS_FREE, 0, kErrorBadNetwork, PC_STATUS_FREE, false},
            {"connected", PC_STATUS_CONNECT, 0, 0, PC_STATUS_VERIFYING, true},
            {"already sharing", PC_STATUS_SEND, 0, kErrorTokenFailed, PC_STATUS_SEND, true},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            capture->Clear();
            CloseShareTimeoutTimer();
            SetZirStatus(c.status);
            PcWordSet(Record()->reconnectCount, c.reconnectCount);
            u32 ret = ProjectionClientStartPlay(PC_API_PLAY, nullptr, 0);
            // Not connected: the token request cannot go out.
            EXPECT_EQ(ret != 0, c.timerArmed);
            ASSERT_TRUE(Drain(capture));
            std::vector<u32> errors = Errors(capture);
            if (c.error == 0) {
                EXPECT_TRUE(errors.empty());
            } else {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0], c.error);
            }
            EXPECT_EQ(GetZirStatus(), c.statusAfter);
            EXPECT_EQ(PcWordGet(Record()->shareTimeoutTimer) != nullptr, c.timerArmed);
        }
        CloseShareTimeoutTimer();
        PcWordSet(Record()->reconnectCount, 0);
    });
}

TEST(SharePlayRequest, AnUnauthorisedProjectionIsReportedAndStillRequested)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        SetZirStatus(PC_STATUS_CONNECT);
        PcWordSet(Record()->projectionCtrlType, 1);
        PcWordSet(Record()->projectionAuthorised, 0);
        (void)ProjectionClientStartPlay(PC_API_PLAY, nullptr, 0);
        ASSERT_TRUE(Drain(capture));
        EXPECT_EQ(Errors(capture), std::vector<u32>{PC_ERROR_PROJECTION_NOT_AUTHORISED});
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_VERIFYING));
        CloseShareTimeoutTimer();
    });
}

TEST(ShareStopRequest, AStopThatCannotBeSentChangesNothing)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        SetZirStatus(PC_STATUS_SEND);
        PcWordSet(Record()->submitDoneFlag, 1);
        PcWordSet(Record()->submitDoneNext, 1);
        pc_test::GiveSessionKey();
        ASSERT_EQ(ProjectionClientOpenMediaChannel(0, 0), 0u);
        EXPECT_NE(ProjectionClientStopPlay(PC_API_STOP, nullptr, 0), 0u);
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_SEND));
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 1u);
        EXPECT_EQ(PcWordGet(Record()->submitDoneFlag), 1u);
        EXPECT_EQ(PcWordGet(Record()->submitDoneNext), 1u);
        ASSERT_TRUE(Drain(capture));
        EXPECT_EQ(CountOf(capture, PONTIVAR_ON_STOP_RESULT), 0u);
    });
}

TEST(ShareReverseControl, InputIsAllowedOnlyWhileSendingAGrantedShare)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 0u) << "no share";
        SetZirStatus(PC_STATUS_CONNECT);
        (void)ProjectionClientStartPlay(PC_API_PLAY, nullptr, 0);
        CloseShareTimeoutTimer();
        EXPECT_EQ(PcWordGet(Record()->reverseCtrlRunning), 1u);
        SetZirStatus(PC_STATUS_VERIFY);
        PcWordSet(Record()->submitDoneNext, 1);
        // Not connected, so a start could not be sent: the endpoint's record
        // asks for none.
        const Bytes noStart = WithExtension(CodecInfo(Codec()), 16, "{\"startCast\": 0}", 120);
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, noStart));
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 0u) << "not sending yet";
        SetZirStatus(PC_STATUS_SEND);
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 1u);

        // A re-created encoder without reverse control takes the grant back.
        Codec noReverse;
        noReverse.reverseCtrl = 0;
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, CodecInfo(noReverse)));
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 0u);
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, CodecInfo(Codec())));
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 1u);

        // A share whose submission is gone (stop, teardown) grants nothing.
        PcWordSet(Record()->submitDoneNext, 0);
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 0u);
        PcWordSet(Record()->submitDoneNext, 1);
        Deal(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND));
        EXPECT_EQ(ProjectionClientIsReverseCtrlAllowed(), 0u);
        EXPECT_EQ(PcWordGet(Record()->reverseCtrlRunning), 0u);
    });
}

// ---- The codec information ----

TEST(ShareCodecInfo, TheExtensionIsReadOnlyWhenItLiesInsideTheBody)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        const Bytes record = CodecInfo(Codec());
        struct Case {
            const char *name;
            Bytes body;
            u32 result;
            u32 startCast;
            u32 isMultiCast;
        };
        const std::string stopCast = "{\"startCast\": 0}";
        const std::string multi = "{\"isMultiCast\": 1}";
        const Case cases[] = {
            {"record only", record, 0, 1, 0},
            {"103 bytes", WithExtension(record, 7, "{\"a\":1}", 103), 0, 1, 0},
            {"startCast 0 in 120 bytes", WithExtension(record, 16, stopCast, 120), 0, 0, 0},
            {"multicast", WithExtension(record, static_cast<int32_t>(multi.size()), multi, 0), 0, 1, 1},
            {"both, text with its NUL", WithExtension(record, 40, "{\"startCast\":0,\"isMultiCast\":2}", 140), 0, 0, 2},
            {"length past the end", WithExtension(record, 200, stopCast, 120), 0, 1, 0},
            {"negative length", WithExtension(record, -5, stopCast, 120), 0, 1, 0},
            {"zero length", WithExtension(record, 0, stopCast, 120), 0, 1, 0},
            {"malformed JSON", WithExtension(record, 16, "{\"startCast\": 0", 120), 0, 1, 0},
            {"not an object", WithExtension(record, 3, "[0]", 120), 0, 1, 0},
            {"mistyped member", WithExtension(record, 19, "{\"startCast\": \"0\"}", 120), 0, 1, 0},
            {"too long", WithExtension(record, 16, stopCast, PC_CODEC_INFO_BODY_MAX + 1), 1, 1, 0},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ZirInCodecInfoExt ext{7, 7};
            EXPECT_EQ(ParseCodecInfoExt(c.body.data(), static_cast<u32>(c.body.size()), &ext), c.result);
            EXPECT_EQ(ext.startCast, c.startCast);
            EXPECT_EQ(ext.isMultiCast, c.isMultiCast);
        }
    });
}

TEST(ShareCodecInfo, TheSubmitDataResultIsCheckedBeforeTheMediaSeesIt)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        pc_test::GiveSessionKey();
        const Bytes record = CodecInfo(Codec());
        struct Case {
            const char *name;
            u32 submitted;  // the submit-sent flag before
            Bytes body;
            bool reported;  // notify 51
            bool started;   // media channel opened; not connected, the start
                            // cannot be sent, so the share fails
            u8 multicast;
            const char *logLine;
        };
        const Case cases[] = {
            {"nothing submitted", 0, record, false, false, 0, "not send 20004 no need deal 21004"},
            {"empty", 1, Bytes(), false, false, 0, "Not support the zir client, the data is null"},
            {"one byte", 1, Bytes{9}, false, false, 0, "the datalen is: 1, the errcode is: 9"},
            {"startCast 0", 1, WithExtension(record, 16, "{\"startCast\": 0}", 120), true, false, 0,
             "Submit Data Result: [Ok]"},
            {"multicast", 1, WithExtension(record, 18, "{\"isMultiCast\": 1}", 120), true, true, 1,
             "Start OpenMediaEncoder"},
            {"short record", 1, Bytes(40, 1), true, true, 0, "dev share data fail"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            capture->Clear();
            (void)ProjectionClientCloseMediaChannel();
            SetZirStatus(PC_STATUS_VERIFY);
            PcWordSet(Record()->submitDoneFlag, 0);
            PcWordSet(Record()->submitDoneNext, c.submitted);
            PcWordSet(Record()->multicastFlag, 0);
            Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, c.body));
            EXPECT_EQ(PcWordGet(Record()->submitDoneFlag), c.submitted != 0 && !c.started ? 1u : 0u);
            EXPECT_EQ(PcWordGet(Record()->submitDoneNext), c.started ? 0u : c.submitted);
            EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 0u);
            EXPECT_EQ(PcWordGet(Record()->multicastFlag), c.multicast);
            EXPECT_EQ(PcWordGet(Record()->startPending), 0u);
            EXPECT_EQ(GetZirStatus(), static_cast<u32>(c.started ? PC_STATUS_CONNECT : PC_STATUS_VERIFY));
            ASSERT_TRUE(Drain(capture));
            ASSERT_EQ(CountOf(capture, PONTIVAR_ON_CODEC_INFO), c.reported ? 1u : 0u);
            if (c.reported) {
                Notify n = capture->Get(PONTIVAR_ON_CODEC_INFO);
                size_t copied = c.body.size() < PC_CODEC_INFO_LEN ? c.body.size() : PC_CODEC_INFO_LEN;
                EXPECT_EQ(n.param2, copied);
                EXPECT_EQ(n.body, Bytes(c.body.begin(), c.body.begin() + static_cast<long>(copied)));
            }
            EXPECT_EQ(Errors(capture), c.started ? std::vector<u32>{kErrorPlayFailed} : std::vector<u32>{});
        }
        std::string log = pc_test::ClientLogText();
        for (const Case &c : cases) {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << c.name;
        }
        EXPECT_EQ(Occurrences(log, "CreateAndStartStream mediaType[0] ret [0]"), 2u);
        EXPECT_EQ(Occurrences(log, "Submit Data Result: [Ok]"), 1u) << "only the record that asks for no start";
    });
}

// ---- Encoder and stream control ----

TEST(EncoderControl, EachRequestReachesItsMediaCallOrIsRefused)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        PcWordSet(Record()->mediaSessionId, 77);
        PcWordSet(Record()->conferenceState, 1);
        Codec flow;
        flow.fps = 0;
        flow.profile = 0;
        flow.bw = 3000;
        Codec full;
        full.bw = 3001;
        struct Case {
            const char *name;
            u32 status;
            Bytes message;
            std::vector<std::string> present;
            std::vector<std::string> absent;
        };
        const Case cases[] = {
            {"I-frame while sending", PC_STATUS_SEND, Ctrl(PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND),
             {"Dev Send I Frame Request", "ZirCM_ForceSendIFrame fail: 0x"},
             {}},
            {"I-frame while verifying", PC_STATUS_VERIFYING, Ctrl(PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND),
             {"ZirStatus is not PROJECTION_C_STATUS_SEND and PROJECTION_C_STATUS_CONNECT: 2"},
             {}},
            {"rates, the bit rate fails first", PC_STATUS_SEND,
             Ctrl(PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, 25, 2900),
             {"Receive FrameCode FrameRate: 25, udwCodeRate: 2900, mediaid: 77",
              "ZirCM_FlowControl fail: "},
             {"change framerate from"}},
            {"MTU", PC_STATUS_SEND, Ctrl(PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU, 1400), {},
             {"ProjectionClientMtuControl fail"}},
            {"cursor hidden", PC_STATUS_SEND, Ctrl(PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE, 0),
             {"mouse state:0(0:hidden, 1:show)"}, {}},
            {"cursor state out of range", PC_STATUS_SEND, Ctrl(PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE, 7),
             {"Invalid param", "mouse state:7(0:hidden, 1:show)"}, {}},
            {"re-creation for the bit rate only", PC_STATUS_SEND,
             Data(PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, CodecInfo(flow)),
             {"bInConf:1 ", "sec ctrl bw:", "pDestCaps isNeedDeleteEncoder"},
             {"update or open media channel fail"}},
            {"empty re-creation", PC_STATUS_SEND, Data(PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, Bytes()),
             {"the restart encode data is null, datalen:0"}, {}},
            {"one-byte re-creation", PC_STATUS_SEND, Data(PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, Bytes{4}),
             {"the datalen is: 1, the errcode is: 4"}, {}},
        };
        for (const Case &c : cases) {
            SetZirStatus(c.status);
            Deal(c.message);
        }
        ASSERT_TRUE(Drain(capture));
        EXPECT_EQ(CountOf(capture, PONTIVAR_ON_REQUEST_IFRAME), 2u) << "both I-frame requests are reported";
        EXPECT_EQ(CountOf(capture, PONTIVAR_ON_CODEC_INFO), 1u);
        std::string log = pc_test::ClientLogText();
        for (const Case &c : cases) {
            for (const std::string &line : c.present) {
                EXPECT_NE(log.find(line), std::string::npos) << c.name << ": " << line;
            }
            for (const std::string &line : c.absent) {
                EXPECT_EQ(log.find(line), std::string::npos) << c.name << ": " << line;
            }
        }
        EXPECT_EQ(Occurrences(log, "Dev Send I Frame Request"), 1u);
        EXPECT_EQ(Occurrences(log, "pDestCaps isNeedDeleteEncoder"), 1u) << "the bit rate alone updates the channel";
    });
}

TEST(EncoderControl, ALaterCodecInformationReCreatesTheEncoderWithTheWholeBody)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        SetZirStatus(PC_STATUS_SEND);
        PcWordSet(Record()->submitDoneFlag, 1);
        PcWordSet(Record()->submitDoneNext, 1);
        Codec c;
        c.bw = 3002;
        const Bytes body = WithExtension(CodecInfo(c), 18, "{\"isMultiCast\": 1}", 130);
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, body));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_CODEC_INFO, kBound));
        Notify n = capture->Get(PONTIVAR_ON_CODEC_INFO);
        EXPECT_EQ(n.param2, body.size());
        EXPECT_EQ(n.body, body);
        EXPECT_EQ(PcWordGet(Record()->multicastFlag), 1u);
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 0u) << "a re-creation opens no channel";
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(log.find("need re-create enc"), std::string::npos);
        EXPECT_EQ(log.find("update or open media channel fail"), std::string::npos) << "fps 30 is no flow control";
    });
}

TEST(EncoderControl, TheEncodeModeReCreatesOnlyWhileSending)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        SetZirStatus(PC_STATUS_CONNECT);
        ProjectionClientSetEncodeMode(1);
        EXPECT_EQ(PcWordGet(cfg->encodeMode), 1u);
        ASSERT_TRUE(Drain(capture));
        EXPECT_EQ(CountOf(capture, PONTIVAR_ON_CODEC_INFO), 0u);

        struct Case {
            u32 mode;
            u32 proto, level, format, bw;
        };
        const Case cases[] = {{0, 2, 85, 57, 4096}, {1, 6, 113, 77, 10240}};
        SetZirStatus(PC_STATUS_SEND);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.mode);
            capture->Clear();
            ProjectionClientSetEncodeMode(c.mode);
            ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_CODEC_INFO, kBound));
            Notify n = capture->Get(PONTIVAR_ON_CODEC_INFO);
            ASSERT_EQ(n.body.size(), PC_CODEC_INFO_LEN);
            EXPECT_EQ(n.param2, PC_CODEC_INFO_LEN);
            EXPECT_EQ(Get32(n.body, 0), c.proto);
            EXPECT_EQ(Get32(n.body, 4), c.level);
            EXPECT_EQ(Get32(n.body, 8), 8u);
            EXPECT_EQ(Get32(n.body, 12), c.format);
            EXPECT_EQ(Get32(n.body, 16), 30u);
            EXPECT_EQ(Get32(n.body, 20), c.bw);
            EXPECT_EQ(Get32(n.body, 28), 1u);
            EXPECT_EQ(Get32(n.body, 32), 1u);
            EXPECT_EQ(n.body[88], cfg->cursorStreamSwitch);
            EXPECT_EQ(static_cast<u32>(n.body[90] | (n.body[91] << 8)), static_cast<u32>(cfg->cursorFrameRate));
        }
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, "The current status is not presentation sending. "), 1u);
        EXPECT_EQ(Occurrences(log, "out Set Recreate Encode "), 2u);
    });
}

TEST(EncoderControl, FeatureCursorShapesNeedTheEndpointsMouseFeature)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        struct Case {
            u32 mode;
            u32 features;
            bool applied;
        };
        const Case cases[] = {
            {253, 1, false}, {252, 0, false}, {253, 2, true}, {252, 3, true}, {255, 0, true}, {0, 1, true},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.mode);
            PcWordSet(Record()->serverFeature, c.features);
            u32 ret = ProjectionClientUpdateMouseShape(PC_API_SET_MOUSE_SHAPE, &c.mode, sizeof(c.mode));
            if (!c.applied) {
                EXPECT_EQ(ret, 1u);
            }
        }
        u32 mode = 255;
        EXPECT_EQ(ProjectionClientUpdateMouseShape(PC_API_SET_MOUSE_SHAPE, &mode, 3), 1u);
        EXPECT_EQ(ProjectionClientUpdateMouseShape(PC_API_SET_MOUSE_SHAPE, nullptr, 4), 1u);
        std::string log = pc_test::ClientLogText();
        for (u32 m : {0u, 252u, 253u, 255u}) {
            size_t refused = 0;
            size_t applied = 0;
            for (const Case &c : cases) {
                refused += (c.mode == m && !c.applied) ? 1 : 0;
                applied += (c.mode == m && c.applied) ? 1 : 0;
            }
            EXPECT_EQ(Occurrences(log, "ProjectionClientUpdateMouseShape:0," + std::to_string(m)), refused) << m;
            EXPECT_EQ(Occurrences(log, "ProjectionClientSetDesktopCaptureMouseShape is " + std::to_string(m)), applied)
                << m;
        }
    });
}

}  // namespace
