// Supervision and rendering of the mirror stream against the endpoint
// stand-in and the media-control server with its stream test module: the
// supervision tick is called directly, one call per second of the timer,
// on a mirror stream made on the server (its decoder reports 25 frames a
// second; the test sets the loss its RTP channel reports) or without one
// (no frames at all).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc_msg.h"
#include "pc_zir.h"
#include "media_client_stream.h"
#include "media_client_trans.h"
#include "pc_mirror_test_support.h"

namespace {

using namespace pc_mirror_test;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using pc_test::Occurrences;
using pc_test::Record;

const bool kModules = Modules();
constexpr u32 kRtpChannel = 0x3000000u;

void ExpectConnectedPasses(u32 n, const std::function<void(Session &, NotifyCapture *)> &body)
{
    ExpectChildPasses([&] {
        ASSERT_TRUE(kModules);
        Session s(n);
        ASSERT_TRUE(s.Connect());
        pc_test::RecordServerLog();
        body(s, s.capture());
    });
}

// The mirror decode stream made and started on the server, as the channel
// open makes it, but without the supervision timer.
u32 MakeMirrorStream()
{
    EXPECT_EQ(0u, InstallMirrorKey());
    EXPECT_EQ(0u, SetMirrorCastCommonCaps());
    MediaChanParams *record = &Mirror()->vidChannelParams;
    EXPECT_EQ(0u, CreateAndStartStream(WIRELESS_MEDIA_MIRROR_VIDEO, record));
    EXPECT_NE(PC_MEDIA_INVALID_ID, record->streamId);
    return record->streamId;
}

// The loss (per mille) the stream's RTP channel reports from now on.
void SetNetLoss(u32 stream, int perMille)
{
    const std::string text = "{\"realTimeStatis\":{\"netLostPer\":" + std::to_string(perMille) + "}}";
    ASSERT_EQ(0u, NuvzOrizaStreamSetParam(stream, kRtpChannel, text.c_str()));
}

// Runs ticks and collects, per tick, the mirror error statuses reported.
std::map<int, std::vector<u32>> RunTicks(Session &s, NotifyCapture *capture, int ticks,
                                         std::map<int, std::vector<u32>> *codes)
{
    std::map<int, std::vector<u32>> errors;
    for (int t = 1; t <= ticks; ++t) {
        capture->Clear();
        RequestCodes().clear();
        RealDecFrameTimerProc();
        EXPECT_TRUE(s.Drain());
        std::vector<u32> seen = Statuses(capture, PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED);
        if (!seen.empty()) {
            errors[t] = seen;
        }
        if (!RequestCodes().empty()) {
            (*codes)[t] = RequestCodes();
        }
    }
    return errors;
}

// ---- Supervision without frames ----

TEST(MirrorSupervision, WithoutAFirstFrameTheTimeOutsComeAtFiveTenTwentyAndThirty)
{
    const struct {
        const char *name;
        u32 multicastPort;
        std::map<int, std::vector<u32>> errors;
    } rows[] = {
        {"multicast", 5004, {{5, {438}}, {10, {418}}, {20, {418}}, {30, {417}}}},
        {"unicast", 0, {{10, {418}}, {20, {418}}, {30, {417}}}},
    };
    u32 n = 21;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ExpectConnectedPasses(n++, [&row](Session &s, NotifyCapture *capture) {
            ASSERT_EQ(PC_MEDIA_INVALID_ID, Mirror()->vidChannelParams.streamId);
            PcWordSet(ProjectionClientGetHttpsClientGlbMngr()->multicastPort, row.multicastPort);
            ASSERT_EQ(0u, RegisterRequestIframeCallBack(RequestCallback));
            const size_t stops = s.Mark(kMsgRequest);
            std::map<int, std::vector<u32>> codes;

            // Past 30 s the no-stream count passes 10 without another report.
            EXPECT_EQ(row.errors, RunTicks(s, capture, 45, &codes));
            EXPECT_EQ((std::map<int, std::vector<u32>>{{10, {255}}, {20, {255}}}), codes);

            // The 30 s time-out asked the endpoint to stop, once.
            ASSERT_EQ(stops + 1, s.Mark(kMsgRequest));
            endpoint::ControlFrame f;
            ASSERT_TRUE(s.ep().WaitFrame(kMsgRequest, kBound, &f, stops));
            EXPECT_NE(std::string::npos, FrameText(f).find("\"cmdID\":0"));
            std::string log = pc_test::ClientLogText();
            EXPECT_EQ(row.multicastPort == 0 ? 1u : 0u,
                      Occurrences(log, "pstHttpGlbMngr is null or terminal select unicast"));
            EXPECT_EQ(1u, Occurrences(log, "[Mirror] mirror control no first frame in 30s"));
        });
    }
}

TEST(MirrorSupervision, AfterTheFirstFrameOnlyTheNoStreamTimeOutRemains)
{
    ExpectConnectedPasses(23, [](Session &s, NotifyCapture *capture) {
        const u32 stream = MakeMirrorStream();
        PcWordSet(ProjectionClientGetHttpsClientGlbMngr()->multicastPort, 5004);
        ASSERT_EQ(0u, RegisterRequestIframeCallBack(RequestCallback));
        std::map<int, std::vector<u32>> codes;
        // Frames arrive: nothing to report.
        EXPECT_TRUE(RunTicks(s, capture, 12, &codes).empty());
        EXPECT_TRUE(codes.empty());
        // Then the stream is gone: every 10 s without frames is reported,
        // neither the multicast notice nor the first-frame time-out.
        Mirror()->vidChannelParams.streamId = PC_MEDIA_INVALID_ID;
        EXPECT_EQ((std::map<int, std::vector<u32>>{{10, {418}}, {20, {418}}, {30, {418}}}),
                  RunTicks(s, capture, 35, &codes));
        EXPECT_EQ((std::map<int, std::vector<u32>>{{10, {255}}, {20, {255}}, {30, {255}}}), codes);
        EXPECT_EQ(0u, s.Mark(kMsgRequest));
        // Frames again reset the count.
        Mirror()->vidChannelParams.streamId = stream;
        codes.clear();
        EXPECT_TRUE(RunTicks(s, capture, 1, &codes).empty());
        Mirror()->vidChannelParams.streamId = PC_MEDIA_INVALID_ID;
        EXPECT_EQ((std::map<int, std::vector<u32>>{{10, {418}}}), RunTicks(s, capture, 10, &codes));
        Mirror()->vidChannelParams.streamId = stream;
    });
}

// ---- Loss and bandwidth ----

TEST(MirrorSupervision, TheLossPercentIsThePerMilleReportRounded)
{
    ExpectConnectedPasses(24, [](Session &, NotifyCapture *) {
        const u32 stream = MakeMirrorStream();
        const struct {
            int perMille;
            int percent;
        } rows[] = {{14, 1}, {15, 2}, {25, 3}, {994, 99}, {2147483647, 214748365}};
        for (const auto &row : rows) {
            SCOPED_TRACE(row.perMille);
            SetNetLoss(stream, row.perMille);
            RealDecFrameTimerProc();
            const std::string line = "[Mirror] netLostPer " + std::to_string(row.perMille) + ", loss percent " +
                                     std::to_string(row.percent);
            EXPECT_TRUE(pc_test::WaitClientLog(line, kBound)) << line;
        }
    });
}

TEST(MirrorSupervision, TheBandwidthIsRequestedOnlyWhenItChanges)
{
    ExpectConnectedPasses(25, [](Session &, NotifyCapture *) {
        const u32 stream = MakeMirrorStream();
        ASSERT_EQ(0u, FlowCtrlStart(8192));  // the machine in its 4096 level
        const std::string flow = "stream_test rtp flow " + Hex(stream) + " ";

        SetNetLoss(stream, 0);
        RealDecFrameTimerProc();  // the first bandwidth decided counts as sent
        RealDecFrameTimerProc();
        SetNetLoss(stream, 300);  // 30 %: one level down
        RealDecFrameTimerProc();
        EXPECT_TRUE(pc_test::WaitServerLog(flow + "3072"));
        SetNetLoss(stream, 0);  // good again, but too soon to go up
        RealDecFrameTimerProc();
        RealDecFrameTimerProc();

        EXPECT_TRUE(pc_test::WaitClientLog("Send  RTCP_RTPFB_TMMBR 4096 --> 3072", kBound));
        // A later request would have reached the server after the first.
        (void)FlowCtrlStop();
        NuvzOrizaRequestFlowControl(stream, 1);
        ASSERT_TRUE(pc_test::WaitServerLog(flow + "1"));
        EXPECT_EQ((std::vector<std::string>{"3072", "1"}), pc_test::ServerLogLines(flow));
        EXPECT_EQ(1u, Occurrences(pc_test::ClientLogText(), "Send  RTCP_RTPFB_TMMBR"));
    });
}

// ---- Mirror status and flow control ----

TEST(MirrorStatus, ATwiceReportedStatusStartsAndStopsTheMachineOnce)
{
    ExpectConnectedPasses(26, [](Session &, NotifyCapture *) {
        const u32 stream = MakeMirrorStream();
        tagProjectionCConnectCGlbMngrT *conn = Record();
        const std::string flow = "stream_test rtp flow " + Hex(stream) + " ";
        SetNetLoss(stream, 0);
        RealDecFrameTimerProc();

        NotifyMirrorStatus(1);
        NotifyMirrorStatus(1);
        EXPECT_EQ(1u, PcWordGet(conn->mirrorRecvStatus));
        EXPECT_EQ(1u, PcWordGet(conn->mirrorFlow[0]));
        EXPECT_EQ(2000u, PcWordGet(conn->mirrorFlow[1]));
        // Started at 4096 kbit/s (its 3072 level): heavy loss goes down to 2148.
        SetNetLoss(stream, 300);
        RealDecFrameTimerProc();
        EXPECT_TRUE(pc_test::WaitServerLog(flow + "2148"));

        NotifyMirrorStatus(0);
        NotifyMirrorStatus(0);
        EXPECT_EQ(0u, PcWordGet(conn->mirrorRecvStatus));
        EXPECT_EQ(0u, PcWordGet(conn->mirrorFlow[0]));
        // Stopped: the loss changes nothing any more.
        RealDecFrameTimerProc();
        RealDecFrameTimerProc();
        NuvzOrizaRequestFlowControl(stream, 1);
        ASSERT_TRUE(pc_test::WaitServerLog(flow + "1"));
        EXPECT_EQ((std::vector<std::string>{"2148", "1"}), pc_test::ServerLogLines(flow));

        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(1u, Occurrences(log, " Notify mirror status: 1."));
        EXPECT_EQ(1u, Occurrences(log, " Notify mirror status: 0."));
    });
}

TEST(MirrorStatus, TheSupervisionTimerIsMadeOnceAndFreedByTheStop)
{
    ExpectConnectedPasses(27, [](Session &, NotifyCapture *) {
        tagProjectionCConnectCGlbMngrT *conn = Record();
        ASSERT_EQ(0u, StartTimerforRealTimeDecFrame());
        void *timer = PcWordGet(conn->realFrameRateDecTimer);
        EXPECT_NE(nullptr, timer);
        ASSERT_EQ(0u, StartTimerforRealTimeDecFrame());
        EXPECT_EQ(timer, PcWordGet(conn->realFrameRateDecTimer));
        StopTimerforRealTimeDecFrame();
        EXPECT_EQ(nullptr, PcWordGet(conn->realFrameRateDecTimer));
        StopTimerforRealTimeDecFrame();
        EXPECT_EQ(nullptr, PcWordGet(conn->realFrameRateDecTimer));
    });
}

// ---- Rendering ----

TEST(MirrorRender, BindAndUnbindReachTheStreamPreview)
{
    ExpectConnectedPasses(28, [](Session &, NotifyCapture *) {
        const u32 stream = MakeMirrorStream();
        const u64 window = 0x3a00007u;
        const std::string preview = "stream_test preview " + Hex(stream) + " ";

        // Bodies that are not one 64-bit handle are refused before the server.
        u8 longer[9] = {};
        EXPECT_EQ(1u, BindRender(PC_API_BIND_RENDER, nullptr, 8));
        EXPECT_EQ(1u, BindRender(PC_API_BIND_RENDER, &window, 4));
        EXPECT_EQ(1u, BindRender(PC_API_BIND_RENDER, longer, sizeof(longer)));

        EXPECT_EQ(0u, BindRender(PC_API_BIND_RENDER, &window, sizeof(window)));
        ASSERT_TRUE(pc_test::WaitServerLog(preview));
        std::vector<std::string> lines = pc_test::ServerLogLines(preview);
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(0u, lines[0].find("surface 60817415 rect 0,0,1920x1080 ")) << lines[0];

        EXPECT_EQ(0u, UnBindRender(PC_API_UNBIND_RENDER, nullptr, 0));
        EXPECT_TRUE(pc_test::WaitServerLog("stream_test stop preview " + Hex(stream)));
        EXPECT_TRUE(pc_test::WaitServerLog("stream_test stop " + Hex(stream)));

        // Without a stream there is nothing to show or to stop.
        ASSERT_EQ(0u, StopAndFreeStream(WIRELESS_MEDIA_MIRROR_VIDEO, &Mirror()->vidChannelParams));
        EXPECT_NE(0u, BindRender(PC_API_BIND_RENDER, &window, sizeof(window)));
        EXPECT_EQ(0u, UnBindRender(PC_API_UNBIND_RENDER, nullptr, 0));
        EXPECT_EQ(1u, pc_test::ServerLogLines(preview).size());
    });
}

// ---- Small requests ----

TEST(MirrorRequests, SmallRequestsOfThePublicInterface)
{
    ExpectConnectedPasses(29, [](Session &s, NotifyCapture *capture) {
        // The endpoint's device capabilities as the mirror side reports them.
        // The connection's own device record (no length) may still arrive
        // late: take the first one after the request that carries a body.
        size_t next = capture->Count(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY);
        ProjectionMirrorRequestSyncServerAbility();
        Notify caps;
        do {
            ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, kBound, next));
            caps = capture->Get(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, next++);
        } while (caps.param2 == 0);
        EXPECT_EQ(0u, caps.param1);
        EXPECT_EQ(92u, caps.param2);
        ASSERT_EQ(sizeof(PontivarRemoteDeviceCapabilitys), caps.body.size());
        EXPECT_EQ(0, std::memcmp(&Record()->remoteDevCap, caps.body.data(), caps.body.size()));

        // The multicast reset reports the no-stream reason.
        capture->Clear();
        ProjectionMirrorRequestResetMilticast();
        ASSERT_TRUE(s.Drain());
        EXPECT_EQ(std::vector<u32>{418}, Statuses(capture, PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED));

        // The request callback gets the media side's codes.
        ASSERT_EQ(0u, RegisterRequestIframeCallBack(RequestCallback));
        RequestCodes().clear();
        syncMirrorRequest(250);
        EXPECT_EQ(std::vector<u32>{250}, RequestCodes());

        // An I-frame request while not mirroring is only logged.
        capture->Clear();
        ProjectionMirrorRequestIFrame();
        ProjectionClientUninitMirrorRecvThread();
        ASSERT_TRUE(s.Drain());
        EXPECT_TRUE(Statuses(capture, PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED).empty());
        EXPECT_TRUE(Statuses(capture, PONTIVAR_ON_ERROR_NOTIFY).empty());
        EXPECT_EQ(0u, s.Mark(kMsgRequest));
        EXPECT_TRUE(pc_test::WaitClientLog("request I frame while not mirroring", kBound));
    });
}

}  // namespace
