// Rate, frame-rate and screen-size control: the statistics readers, the
// key-frame throttle, flow and frame control against the media-control
// server's stream test module (whose RTP channel and encoder echo what they
// were given), the screen-change detection and the encode parameter report.
#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_media_channel.h"
#include "os_timer.h"
#include "pc_media_rate.h"
#include "pc_media_test_support.h"
#include "pc_session.h"
#include "media_client.h"
#include "media_client_stream.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"

namespace {

// Exercises the client's rate code against a media service in the same process and judges it by
// the client's records, its log and what the stream reports back. One encoder stream is created
// for the whole process; the suites are aliases of RateControl, so they share that stream, the
// client block and the log. SetUp restores only the block pointer, the stream id and the screen
// callback, so a test must set the other fields it reads. As the log keeps growing, some tests
// count a line before acting and compare afterwards. Timer effects and most log lines are waited
// for, up to this bound.
constexpr auto kBound = std::chrono::seconds(10);
constexpr u32 kScreenIn = 0x1170000u;
constexpr u32 kVideoEnc = 0x4010000u;

// Initialisation takes an event callback; these tests have no use for the events.
void NoEvents(NuvzOrizaEvent, void *) {}

// The screen the test's screen-size callback reports.
ZirScreenInfoS g_screen{};
void TestScreen(ZirScreenInfoS *info)
{
    *info = g_screen;
}

// Atomic because the test polls the count while the timer's reports increase it.
std::atomic<int> g_reports{0};
void CountReport(const void *, u32)
{
    g_reports.fetch_add(1);
}

// The client's log, its media block and the media-control server with the
// stream test module, all in this process; one video encoder stream.
class RateControl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // gtest runs this once for each suite name, and each alias below is a suite name of its
        // own, while s_stream belongs to the one class. If an earlier attempt failed before the
        // stream was created, the id is still invalid and the setup is tried again.
        if (s_stream != PC_MEDIA_INVALID_ID) {
            return;  // once per process: every suite below shares it
        }
        // The stream module is named before the client library is initialised and before any
        // stream exists, as the later checks depend on its echo of the parameters.
        pc_test::SetMediaService(true, {"libnuvi_mcsrv_stream"});
        ASSERT_TRUE(pc_test::StartLogServer());
        (void)ProjectionClientLogInit();
        ASSERT_EQ(ProjectionClientCfgInit(), 0u);
        ASSERT_EQ(ProjectionClientTcpInit(), 0u);
        ProjectionClientInitMedia();
        // Initialisation is called repeatedly until it returns 2; any other result counts as not
        // ready yet.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return NuvzOrizaInitialize(NoEvents) == 2; }, kBound));
        ProjectionClientMediaBasic *block = nullptr;
        ProjectionClientGetGlbCtlBlock(&block);
        ASSERT_NE(block, nullptr);
        ProjectionClientInitSessionParam(&block->vidChannelParams);
        ASSERT_EQ(NuvzOrizaCreateStreamFromSource(kScreenIn, kVideoEnc, &s_stream), 0u);
        ASSERT_EQ(NuvzOrizaStartStream(s_stream), 0u);
    }

    void SetUp() override
    {
        ProjectionClientGetGlbCtlBlock(&block);
        ASSERT_NE(block, nullptr);
        // Several tests invalidate the id or clear the callback on purpose, so both are put back
        // before each test.
        block->vidChannelParams.streamId = s_stream;
        block->pScrnSizeCallBack = TestScreen;
    }

    // The text a control of the video stream reports, once it holds what.
    static std::string StreamParam(u32 mediaType, const std::string &what)
    {
        // Kept outside the polling lambda so that the last text read is printed if the wait times
        // out, and is returned even then.
        std::string got;
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [&] {
                // Cleared on every attempt, so a shorter answer cannot carry the tail of the
                // previous one.
                char buffer[10240] = {0};
                if (NuvzOrizaStreamGetParam(s_stream, mediaType, buffer, sizeof(buffer)) != 0) {
                    return false;
                }
                got = buffer;
                return got.find(what) != std::string::npos;
            },
            kBound))
            << got;
        return got;
    }

    static Json::Value Parse(const std::string &text)
    {
        Json::Value root;
        // A parse failure is recorded but does not stop the test; the caller then goes on with
        // whatever value root holds.
        EXPECT_TRUE(pc_test::ParseJson(text, &root)) << text;
        return root;
    }

    void SetScreen(const ZirScreenInfoS &screen) { PcSetCurrentScreen(block, &screen); }
    ZirScreenInfoS Screen() const
    {
        ZirScreenInfoS screen{};
        PcGetCurrentScreen(block, &screen);
        return screen;
    }

    static u32 s_stream;
    ProjectionClientMediaBasic *block = nullptr;
};

u32 RateControl::s_stream = PC_MEDIA_INVALID_ID;

// ---- statistics readers ----

using StatisticsJson = RateControl;

TEST_F(StatisticsJson, IntegerMembersAreReadAndAnythingElseLeavesTheValue)
{
    struct Case {
        const char *text;
        bool read;
        i32 value;
        const char *log;  // a line the reader logs, or null
    };
    // The log tells two kinds of refusal apart. Text that parses but has no 32-bit integer at that
    // path gives "invalid json", as with 3.5, a quoted 7 or 99999999999. Text the parser itself
    // refuses gives "json Parse failed!", as with a truncated object, a comment or a bare 7.
    const Case cases[] = {
        {R"({"realTimeStatis": {"netLostPer": 7, "totalControlRecvPackets": 42}})", true, 7, nullptr},
        {R"({"realTimeStatis": {"netLostPer": -2}})", true, -2, nullptr},
        {R"({"realTimeStatis": {"netLostPer": 3.5}})", false, 0, "invalid json {\"realTimeStatis\": {\"netLostPer\": 3.5}}"},
        {R"({"realTimeStatis": {"netLostPer": null}})", false, 0, "invalid json"},
        {R"({"realTimeStatis": {"netLostPer": "7"}})", false, 0, "invalid json"},
        {R"({"realTimeStatis": {"netLostPer": 99999999999}})", false, 0, "invalid json"},
        {R"({"realTimeStatis": 7})", false, 0, "invalid json"},
        {R"({"other": {}})", false, 0, "invalid json"},
        {R"([1, 2])", false, 0, "invalid json"},
        {R"({"realTimeStatis": {"netLostPer": 7})", false, 0, "json Parse failed!"},  // truncated
        {R"(// note
{"realTimeStatis": {"netLostPer": 7}})", false, 0, "json Parse failed!"},  // comments are refused
        {R"(7)", false, 0, "json Parse failed!"},                                 // root must be a container
        {"", false, 0, "json Parse failed!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A value that no row contains, so a refused text can be seen to leave the output
        // untouched.
        i32 loss = 1234;
        EXPECT_EQ(ParseNetLossJson(c.text, static_cast<u32>(std::strlen(c.text)), &loss), c.read ? 0u : 1u);
        EXPECT_EQ(loss, c.read ? c.value : 1234);
        if (c.log != nullptr) {
            EXPECT_TRUE(pc_test::WaitClientLog(c.log, kBound));
        }
    }
    i32 packets = 0;
    const char *both = R"({"realTimeStatis": {"netLostPer": 7, "totalControlRecvPackets": 42}})";
    EXPECT_EQ(ParseRTCPRecvJson(both, static_cast<u32>(std::strlen(both)), &packets), 0u);
    EXPECT_EQ(packets, 42);
    // The object is valid but lacks the packet count, so this reader fails and keeps 5, although
    // the loss reader would accept the same text.
    const char *lossOnly = R"({"realTimeStatis": {"netLostPer": 7}})";
    packets = 5;
    EXPECT_EQ(ParseRTCPRecvJson(lossOnly, static_cast<u32>(std::strlen(lossOnly)), &packets), 1u);
    EXPECT_EQ(packets, 5);
}

TEST_F(StatisticsJson, TheLengthBoundsTheTextAndAZeroByteEndsIt)
{
    const std::string text = R"({"realTimeStatis": {"netLostPer": 7}})";
    i32 loss = 0;
    // Cut one byte short: the object is not closed.
    EXPECT_EQ(ParseNetLossJson(text.c_str(), static_cast<u32>(text.size() - 1), &loss), 1u);
    EXPECT_EQ(loss, 0);
    // A buffer larger than its text, as the callers hand it.
    char buffer[256] = {0};
    // Copies the text without its terminator; the zeroed rest of the buffer ends it, although the
    // length passed is the full 256.
    std::memcpy(buffer, text.c_str(), text.size());
    EXPECT_EQ(ParseNetLossJson(buffer, sizeof(buffer), &loss), 0u);
    EXPECT_EQ(loss, 7);
    // A text without a zero byte inside its length.
    std::string unterminated(4096, ' ');
    // Replaces as many spaces as the text is long, so the size stays 4096 and the JSON is followed
    // by spaces up to the given length.
    unterminated.replace(0, text.size(), text);
    // Reset because the previous read also gave 7, and a reader that did nothing would otherwise
    // pass.
    loss = 0;
    EXPECT_EQ(ParseNetLossJson(unterminated.data(), static_cast<u32>(unterminated.size()), &loss), 0u);
    EXPECT_EQ(loss, 7);
}

TEST_F(StatisticsJson, FrameRateIsReadWhenUnsigned)
{
    struct Case {
        const char *text;
        bool read;
        u32 value;
    };
    // Zero is a valid rate and is stored; a negative, fractional, null or absent one is refused.
    const Case cases[] = {
        {R"({"frameRate": 25})", true, 25},  {R"({"frameRate": 0})", true, 0},
        {R"({"frameRate": -1})", false, 0},  {R"({"frameRate": 2.5})", false, 0},
        {R"({"frameRate": null})", false, 0}, {R"({"rate": 25})", false, 0},
        {R"({"frameRate": 25)", false, 0},   {R"(["frameRate"])", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // No row contains 77, so it shows whether the output was written.
        u32 rate = 77;
        EXPECT_EQ(ParseFramerateJson(c.text, static_cast<u32>(std::strlen(c.text)), &rate), c.read ? 0u : 1u);
        EXPECT_EQ(rate, c.read ? c.value : 77u);
    }
}

TEST_F(StatisticsJson, NullInputIsRefusedByEveryReader)
{
    i32 value = 3;
    u32 rate = 3;
    EXPECT_EQ(ParseNetLossJson(nullptr, 10, &value), 1u);
    EXPECT_EQ(ParseRTCPRecvJson(nullptr, 10, &value), 1u);
    EXPECT_EQ(ParseFramerateJson(nullptr, 10, &rate), 1u);
    // Here the text is readable and only the output pointer is null, which is refused as well.
    EXPECT_EQ(ParseNetLossJson("{}", 2, nullptr), 1u);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(rate, 3u);
    EXPECT_TRUE(pc_test::WaitClientLog("ParseFramerateJson: invalid input param!", kBound));
}

TEST_F(StatisticsJson, ResolutionTakesThePresentNumbers)
{
    struct Case {
        const char *text;
        u32 result;
        ResolutionInfo info;
    };
    // Success needs a resolution object and a numeric frameRate, but not both sides of the
    // picture: a lone width of 1280 gives 0 with height 0. Numbers are clamped to the unsigned
    // range, so -5 becomes 0 and 1e12 becomes 0xFFFFFFFF. A failed call still stores what it
    // found, such as the rate 15 when the resolution is missing.
    const Case cases[] = {
        {R"({"resolution": {"width": 1920, "height": 1080}, "frameRate": 30})", 0, {1920, 1080, 30}},
        {R"({"resolution": {"width": 1280.0, "height": 720}, "frameRate": 15.0})", 0, {1280, 720, 15}},
        {R"({"resolution": {"width": 1280}, "frameRate": 15})", 0, {1280, 0, 15}},
        {R"({"resolution": {"width": -5, "height": 1e12}, "frameRate": 15})", 0, {0, 0xFFFFFFFFu, 15}},
        {R"({"frameRate": 15})", 1, {0, 0, 15}},
        {R"({"resolution": {"width": 640, "height": 480}})", 1, {640, 480, 0}},
        {R"({"resolution": {"width": "640"}, "frameRate": "x"})", 1, {0, 0, 0}},
        {R"({"resolution": [640, 480], "frameRate": 10})", 1, {0, 0, 10}},
        {R"({"resolution": )", 1, {0, 0, 0}},
        {R"([])", 1, {0, 0, 0}},
        {"", 1, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Zeroed for every row, so a zero in the expected record means the reader found nothing to
        // store or clamped to zero.
        ResolutionInfo info{};
        EXPECT_EQ(ParseResolutionJson(c.text, &info), c.result);
        EXPECT_EQ(info.width, c.info.width);
        EXPECT_EQ(info.height, c.info.height);
        EXPECT_EQ(info.frameRate, c.info.frameRate);
    }
    EXPECT_EQ(ParseResolutionJson(nullptr, nullptr), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("ParseResolutionJson: invalid input param!", kBound));
    EXPECT_TRUE(pc_test::WaitClientLog("cJSON_Parse Null ptr.", kBound));
    EXPECT_TRUE(pc_test::WaitClientLog("cJSON_Parse get resolution failed!", kBound));
    EXPECT_TRUE(pc_test::WaitClientLog("cJSON_Parse get frameRate failed!", kBound));
}

// ---- key frames ----

TEST(IFrameThrottle, ARequestWithinASecondOfTheLastForwardedIsDropped)
{
    using Clock = ProjectionIFrameThrottle::Clock;
    using std::chrono::milliseconds;
    ProjectionIFrameThrottle throttle;
    // The times are passed in, so the test steps through more than two seconds without sleeping.
    const Clock::time_point t0 = Clock::now();
    EXPECT_TRUE(throttle.Admit(t0));
    EXPECT_FALSE(throttle.Admit(t0 + milliseconds(300)));
    EXPECT_FALSE(throttle.Admit(t0 + milliseconds(999)));
    // Measured from the last forwarded request, not from the dropped ones.
    EXPECT_TRUE(throttle.Admit(t0 + milliseconds(1200)));
    // The last forwarded request is the one at 1200 ms. 2100 is 900 ms after it and is dropped;
    // 2200 is exactly 1000 ms after it and passes, so the limit itself is open.
    EXPECT_FALSE(throttle.Admit(t0 + milliseconds(2100)));
    EXPECT_TRUE(throttle.Admit(t0 + milliseconds(2200)));
}

using ForceIFrame = RateControl;

TEST_F(ForceIFrame, TheFirstRequestReachesTheEncoderAndARepeatIsDropped)
{
    // The log is shared by the whole process, so only lines added after this count belong to the
    // test.
    size_t skipped = pc_test::Occurrences(pc_test::ClientLogText(), "skip i frame request in one sec");
    // Two requests back to back; retried while an earlier request of this
    // process still closes the throttle (both dropped).
    u32 first = 1;
    u32 second = 1;
    size_t dropped = 0;
    ASSERT_TRUE(nuvi::testing::WaitFor(
        [&] {
            first = ProjectionClientForceSendIFrame(0);
            second = ProjectionClientForceSendIFrame(0);
            size_t now = pc_test::Occurrences(pc_test::ClientLogText(), "skip i frame request in one sec");
            // Counts the lines added by this pair alone, since the base moves on with each
            // attempt. Two means both requests were dropped and the pair is sent again; one means
            // the first got through and the second did not.
            dropped = now - skipped;
            skipped = now;
            return dropped < 2;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(first, 0u);  // the encoder took it
    // A dropped request also returns 0, so the results cannot tell the two apart; the count of log
    // lines does.
    EXPECT_EQ(second, 0u);
}

TEST_F(ForceIFrame, TheClientsRefusalIsGivenBack)
{
    block->vidChannelParams.streamId = PC_MEDIA_INVALID_ID;
    u32 ret = 0;
    // The first request past the throttle reaches the client, which refuses
    // the missing stream.
    ASSERT_TRUE(nuvi::testing::WaitFor(
        [&] {
            ret = ProjectionClientForceSendIFrame(0);
            // A throttled request returns 0, so a non-zero result can only be the client's refusal
            // of the invalid stream.
            return ret != 0;
        },
        std::chrono::seconds(5)));
    // The message prints the unsigned result as a signed number, hence the cast.
    EXPECT_TRUE(pc_test::WaitClientLog("forceIframe failed[" + std::to_string(static_cast<int>(ret)) + "]!", kBound));
}

// ---- data rate and frame rate ----

using FlowAndFrameControl = RateControl;

TEST_F(FlowAndFrameControl, ANewDataRateReachesTheChannelAndTheRecord)
{
    MediaChanParams &video = block->vidChannelParams;
    // The maximum differs from the average so that the unchanged request can be seen to leave it
    // alone. Asking for the current average of 1920 returns 0 and keeps 2560; a real change to
    // 1234 writes both fields.
    video.uiAvgDataRate = 1920;
    video.uiMaxDataRate = 2560;
    video.effectPriority = 0;
    EXPECT_EQ(ProjectionClientFlowControl(0, 1920, 0), 0u);
    EXPECT_EQ(video.uiMaxDataRate, 2560u);
    EXPECT_EQ(video.effectPriority, 0u);
    EXPECT_TRUE(pc_test::WaitClientLog("datarate no change 1920 1920", kBound));

    EXPECT_EQ(ProjectionClientFlowControl(0, 1234, 1), 0u);
    EXPECT_EQ(video.uiAvgDataRate, 1234u);
    EXPECT_EQ(video.uiMaxDataRate, 1234u);
    EXPECT_EQ(video.effectPriority, 1u);
    // Read back from the RTP channel, which shows that the rate left the client's own record.
    Json::Value root = Parse(StreamParam(PC_RATE_MEDIA_RTP_CHANNEL, "1234"));
    EXPECT_EQ(root["maxChannelBandwidth"].asUInt(), 1234u);
    EXPECT_TRUE(pc_test::WaitClientLog("uiMaxDataRate[1234]!", kBound));
}

TEST_F(FlowAndFrameControl, ARefusedChannelSendIsTheResult)
{
    MediaChanParams &video = block->vidChannelParams;
    video.uiAvgDataRate = 1920;
    video.streamId = PC_MEDIA_INVALID_ID;
    EXPECT_NE(ProjectionClientFlowControl(0, 1000, 0), 0u);
    // The record is updated even though the send fails, so after an error it holds the requested
    // rate and not the one the channel uses.
    EXPECT_EQ(video.uiAvgDataRate, 1000u);
    EXPECT_TRUE(pc_test::WaitClientLog("NuvzOrizaStreamSetParam 0xffffffff failed[", kBound));
}

TEST_F(FlowAndFrameControl, ANewFrameRateReachesTheEncoder)
{
    // Recording starts before the change, because the test later searches the server's log for the
    // parameters it was given.
    pc_test::RecordServerLog();
    MediaChanParams &video = block->vidChannelParams;
    video.uiFrameRate = 10;
    video.effectPriority = 0;
    // Equal to the current rate, so nothing changes and the call still returns 0.
    EXPECT_EQ(ProjectionClientFrameControl(0, 10, 0), 0u);
    EXPECT_EQ(video.effectPriority, 0u);
    EXPECT_TRUE(pc_test::WaitClientLog("framerate no change 10 10", kBound));

    EXPECT_EQ(ProjectionClientFrameControl(0, 17, 1), 0u);
    EXPECT_EQ(video.uiFrameRate, 17u);
    EXPECT_EQ(video.effectPriority, 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("change framerate from 10 to 17", kBound));
    // The frame rate alone reaches the encoder: its bit rate, size, payload and codec stay as they are.
    const std::string given = "\"frameRate\":17";
    ASSERT_TRUE(pc_test::WaitServerLog(given, kBound));
    const std::string log = pc_test::ServerLogText();
    const size_t at = log.find(given);
    // Cuts out the whole line around the match, its closing newline included. If no newline comes
    // before it, rfind gives npos, and npos + 1 wraps to 0, the start of the log.
    const std::string line = log.substr(log.rfind('\n', at) + 1, log.find('\n', at) - log.rfind('\n', at));
    // Each name is searched for in that one line only, since other lines may well carry these
    // members.
    for (const char *kept : {"bitRate\"", "resolution", "payload", "codecType", "profile", "packetMode"}) {
        EXPECT_EQ(line.find(kept), std::string::npos) << kept << " is given too: " << line;
    }
    // The failure of the encoder update is not checked.
    video.streamId = PC_MEDIA_INVALID_ID;
    // The encoder cannot be reached through the invalid stream, yet the call reports success.
    EXPECT_EQ(ProjectionClientFrameControl(0, 12, 0), 0u);
    EXPECT_EQ(ProjectionClientMtuControl(), 0u);
}

// ---- screen size ----

using ScreenSize = RateControl;

TEST_F(ScreenSize, ANewScreenIdAloneIsStoredButIsNoChange)
{
    SetScreen(ZirScreenInfoS{1920, 1080, 30, 0, 1920, 1080});
    // Differs from the stored screen in its id alone.
    g_screen = ZirScreenInfoS{1920, 1080, 30, 1, 1920, 1080};
    EXPECT_EQ(ProjectionClientDetectScreenChange(), 0u);
    EXPECT_EQ(Screen().screenId, 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("screen change from 0 to 1.", kBound));

    // Each row alters one of width, height and frame rate against the stored 1920x1080 at 30.
    const ZirScreenInfoS changes[] = {{2560, 1080, 30, 1, 0, 0}, {1920, 1200, 30, 1, 0, 0}, {1920, 1080, 60, 1, 0, 0}};
    for (const ZirScreenInfoS &change : changes) {
        g_screen = change;
        EXPECT_EQ(ProjectionClientDetectScreenChange(), 1u);
        // Only the update refreshes the stored size.
        EXPECT_EQ(Screen().width, 1920u);
        EXPECT_EQ(Screen().frameRate, 30u);
    }
    // Without a callback the zeroed record is compared.
    block->pScrnSizeCallBack = nullptr;
    EXPECT_EQ(ProjectionClientDetectScreenChange(), 1u);
    // The id went from 1 to the zero record's 0, so an id is stored even when the size has changed
    // too.
    EXPECT_EQ(Screen().screenId, 0u);
}

TEST_F(ScreenSize, ScreensUpTo3840x2160InEitherOrientationAreSupported)
{
    struct Case {
        u32 width;
        u32 height;
        u32 supported;
    };
    // The longer side may reach 3840 and the shorter 2160. 2200x3800 fails although its long side
    // fits, because 2200 is over 2160; 2160x2160 passes and 2161x2161 does not.
    const Case cases[] = {{3840, 2160, 1}, {2160, 3840, 1}, {1920, 1080, 1}, {3841, 2160, 0}, {3840, 2161, 0},
                          {2200, 3800, 0}, {2160, 3841, 0}, {2160, 2160, 1}, {2161, 2161, 0}, {3000, 3000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        g_screen = ZirScreenInfoS{c.width, c.height, 30, 0, 0, 0};
        EXPECT_EQ(IsSupportCurrentScreenSize(), c.supported);
    }
    EXPECT_TRUE(pc_test::WaitClientLog("screen size is not support 2200*3800", kBound));
    EXPECT_TRUE(pc_test::WaitClientLog("screen size is support 2160*3840", kBound));
    block->pScrnSizeCallBack = nullptr;
    // With no callback the size cannot be read, and an unreadable screen counts as unsupported.
    ZirScreenInfoS info{};
    EXPECT_EQ(GetScreenSize(&info), 1u);
    EXPECT_EQ(IsSupportCurrentScreenSize(), 0u);
    EXPECT_TRUE(pc_test::WaitClientLog("pScrnSizeCallBack null", kBound));
    EXPECT_TRUE(pc_test::WaitClientLog("get screen size fail", kBound));
}

TEST_F(ScreenSize, TheUpdateRunsOnlyWhileSharing)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    ASSERT_NE(conn, nullptr);
    std::string before = pc_test::ClientLogText();
    size_t updates = pc_test::Occurrences(before, "screen update size");
    // A state other than sharing: the call returns 0 but writes no update line, so the count taken
    // above must not grow.
    SetZirStatus(PC_STATUS_CONNECT);
    EXPECT_EQ(ProjectionClientUpdateScreenSize(), 0u);
    // The state is shared by the process, so it is set back to free for the tests that follow.
    SetZirStatus(PC_STATUS_FREE);
    EXPECT_EQ(pc_test::Occurrences(pc_test::ClientLogText(), "screen update size"), updates);
}

// ---- timers ----

using Timers = RateControl;

TEST_F(Timers, TheRealTimeTimerCallsTheReportUntilFreed)
{
    g_reports = 0;
    block->realTimeReportCallBack = CountReport;
    ASSERT_EQ(ProjectionClientStartRealtimeFrameTimer(), 0u);
    void *timer = block->pRealFrameRateTimer;
    ASSERT_NE(timer, nullptr);
    // Two reports, not one, show that the timer repeats.
    EXPECT_TRUE(nuvi::testing::WaitFor([] { return g_reports.load() >= 2; }, kBound));
    // A second start keeps the one timer.
    ASSERT_EQ(ProjectionClientStartRealtimeFrameTimer(), 0u);
    // The pointer is compared because a second timer would replace it and leave the first with no
    // owner.
    EXPECT_EQ(block->pRealFrameRateTimer, timer);
    CloseReportEncodeParamTimer();
    EXPECT_EQ(block->pRealFrameRateTimer, nullptr);
    EXPECT_TRUE(pc_test::WaitClientLog("Free pRealFrameRateTimer success", kBound));
    // The timer can be freed through either of two functions, and both leave the pointer null; the
    // null makes this repeated call harmless.
    ProjectionClientFreeFrameRateTimer();  // nothing left to free
    ASSERT_EQ(ProjectionClientStartRealtimeFrameTimer(), 0u);
    ProjectionClientFreeFrameRateTimer();
    EXPECT_EQ(block->pRealFrameRateTimer, nullptr);
    EXPECT_TRUE(pc_test::WaitClientLog("Free FrameRateTimer success", kBound));
    block->realTimeReportCallBack = nullptr;
}

std::atomic<int> g_ticks{0};
void CountTick(void *)
{
    g_ticks.fetch_add(1);
}

// Without a report callback the timer's expiries say so once per run of
// them: once until a callback is found or the timer starts again.
TEST_F(Timers, AMissingReportIsLoggedOncePerRunOfExpiries)
{
    const char *kMissing = "realTimeReportCallBack is null.";
    // Earlier tests in the process may have logged the same line, so the later counts are relative
    // to this one.
    const size_t before = pc_test::Occurrences(pc_test::ClientLogText(), kMissing);
    // A timer of the test's own with the same period tells how many
    // expiries went by.
    void *clock = OsCreateRelTimerM(CountTick, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
    ASSERT_NE(clock, nullptr);
    ASSERT_EQ(OsStartRelTimer(clock, PC_REALTIME_FRAME_PERIOD_MS, nullptr), 0u);
    // Waits for n further ticks from the moment of the call, so ticks from earlier runs do not
    // count.
    auto expiries = [](int n) {
        const int from = g_ticks.load();
        return nuvi::testing::WaitFor([&] { return g_ticks.load() >= from + n; }, kBound);
    };
    // The counts are cumulative. The first run without a callback logs once; the run with one adds
    // nothing but ends the silence, so the third logs again. The fourth registers null over null,
    // which starts no new run, and the count stays 2.
    const struct {
        bool callback;
        size_t logged;  // lines since the start, after the run
    } runs[] = {{false, 1}, {true, 1}, {false, 2}, {false, 2}};
    ASSERT_EQ(RegisterRealTimeReportCallBack(nullptr), 0u);
    ASSERT_EQ(ProjectionClientStartRealtimeFrameTimer(), 0u);
    for (const auto &run : runs) {
        g_reports = 0;
        ASSERT_EQ(RegisterRealTimeReportCallBack(run.callback ? CountReport : nullptr), 0u);
        // Four periods leave room for several expiries, so a line logged at each one would push
        // the count past the expected value.
        ASSERT_TRUE(expiries(4));
        if (run.callback) {
            EXPECT_GT(g_reports.load(), 0);
        }
        // First waits until enough lines have arrived, then compares exactly: the wait allows for
        // a late line, the comparison catches a surplus one.
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [&] { return pc_test::Occurrences(pc_test::ClientLogText(), kMissing) >= before + run.logged; }, kBound));
        EXPECT_EQ(before + run.logged, pc_test::Occurrences(pc_test::ClientLogText(), kMissing));
    }
    // A new start begins a new run.
    CloseReportEncodeParamTimer();
    // The callback is still null from the last run, so the third line can come only from the
    // restart.
    ASSERT_EQ(ProjectionClientStartRealtimeFrameTimer(), 0u);
    ASSERT_TRUE(expiries(4));
    EXPECT_TRUE(nuvi::testing::WaitFor(
        [&] { return pc_test::Occurrences(pc_test::ClientLogText(), kMissing) >= before + 3; }, kBound));
    EXPECT_EQ(before + 3, pc_test::Occurrences(pc_test::ClientLogText(), kMissing));
    CloseReportEncodeParamTimer();
    (void)OsFreeRelTimer(clock);
}

TEST_F(Timers, TheScreenSizeTimerFollowsAChangedScreen)
{
    SetScreen(ZirScreenInfoS{1920, 1080, 30, 0, 1920, 1080});
    // Only the id differs, and detection stores that by itself, so the stored id shows that the
    // timer ran the check.
    g_screen = ZirScreenInfoS{1920, 1080, 30, 2, 1920, 1080};
    ASSERT_EQ(ProjectionClientStartScreenSizeTimer(), 0u);
    EXPECT_NE(block->pScrnSizeTimer, nullptr);
    EXPECT_TRUE(nuvi::testing::WaitFor([this] { return Screen().screenId == 2u; }, kBound));
    StopScreenSizeCheckTimer();
    EXPECT_EQ(block->pScrnSizeTimer, nullptr);
    EXPECT_TRUE(pc_test::WaitClientLog("Free screen size timer success", kBound));
}

// ---- encode parameter report ----

using EncodeParams = RateControl;

TEST_F(EncodeParams, RealTimeRecordTakesTheEncodersOwnSizeAndFrameRate)
{
    MediaChanParams &video = block->vidChannelParams;
    video.uiFrameWidth = 1920;
    video.uiFrameHeight = 1080;
    video.uiFrameRate = 17;
    SetScreen(ZirScreenInfoS{2560, 1440, 60, 1, 1920, 1080});
    // Set to a non-zero value so that dataWidth 0 below shows the real-time record does not take
    // the data format.
    block->dataFormatWidth = 1280;

    ProjectionClientEncParam rt{};
    ProjectionClientEncScreenInfo screen{};
    ASSERT_EQ(ProjectionClientGetRealtimeEncParam(&rt, &screen), 0u);
    // Kept for comparison with the record built further down; the test does not depend on the
    // actual code.
    const u32 format1080p = rt.format;
    EXPECT_NE(format1080p, PC_ENC_FORMAT_UNKNOWN);
    EXPECT_EQ(rt.encWidth, 1920u);
    EXPECT_EQ(rt.encFrameRate, 17u);
    EXPECT_EQ(rt.dataWidth, 0u);
    EXPECT_EQ(rt.screenWidth, 2560u);
    EXPECT_EQ(rt.screenHeight, 1440u);
    EXPECT_EQ(screen.currentWidth, 2560u);
    EXPECT_EQ(screen.screenId, 1u);
    EXPECT_EQ(screen.mainWidth, 1920u);
    EXPECT_EQ(screen.mainHeight, 1080u);
    // No known format has a width of 1001, so the code falls back to unknown while the call still
    // succeeds.
    video.uiFrameWidth = 1001;
    ASSERT_EQ(ProjectionClientGetRealtimeEncParam(&rt, &screen), 0u);
    EXPECT_EQ(rt.format, PC_ENC_FORMAT_UNKNOWN);
    video.uiFrameWidth = 1920;

    // The encoder was given a size by its codec description; read it back.
    Json::Value enc = Parse(StreamParam(PC_RATE_MEDIA_VIDEO_ENC, "frameRate"));
    // The expected size and rate come from the encoder's own report and not from the channel
    // fields set above, which are allowed to differ.
    ResolutionInfo expect{};
    (void)ParseResolutionJson(enc.toStyledString().c_str(), &expect);

    ProjectionClientEncParam record{};
    ProjectionClientEncParam report{};
    // Type 0 asks for the real-time record: the format still comes from the channel fields, the
    // encode size and rate from the encoder.
    ASSERT_EQ(GetActualEncodeParams(0, &record, &report, &screen), 0u);
    EXPECT_EQ(record.type, PC_ENC_TYPE_REALTIME);
    EXPECT_EQ(record.format, format1080p);
    EXPECT_EQ(record.encWidth, expect.width);
    EXPECT_EQ(record.encHeight, expect.height);
    EXPECT_EQ(record.encFrameRate, expect.frameRate);
    EXPECT_EQ(record.screenWidth, 2560u);
    const u32 *words = reinterpret_cast<const u32 *>(&record);
    const u32 *wire = reinterpret_cast<const u32 *>(&report);
    // The report is the same record with each 32-bit word in network byte order, so the two are
    // compared word by word. A field of another width would break this check.
    for (size_t i = 0; i < sizeof(record) / sizeof(u32); ++i) {
        EXPECT_EQ(ntohl(wire[i]), words[i]) << i;
    }
}

TEST_F(EncodeParams, PolicyRecordCarriesTheDataFormatAndProtocolCode)
{
    MediaChanParams &video = block->vidChannelParams;
    video.uiFrameWidth = 1280;
    video.uiFrameHeight = 720;
    video.uiFrameRate = 30;
    block->dataFormatWidth = 1920;
    block->dataFormatHeight = 1080;
    // The data format differs from the channel's size and rate, so a mix-up of the two groups
    // would show.
    block->dataFormatFrameRate = 15;
    SetScreen(ZirScreenInfoS{1920, 1080, 60, 0, 1920, 1080});
    struct Case {
        u32 mediaType;
        u32 code;
    };
    // The values 2 and 3 share code 3. Those without a mapping, here 1 and 9, get 7 and log that
    // they are unsupported, yet the call still returns 0.
    const Case cases[] = {{0, 2}, {2, 3}, {3, 3}, {5, 6}, {1, 7}, {9, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mediaType);
        video.protocol = c.mediaType;
        ProjectionClientPolicyEncParam decided{};
        ProjectionClientEncScreenInfo screen{};
        ASSERT_EQ(ProjectionClientGetFinalEncParam(&decided, &screen), 0u);
        EXPECT_EQ(decided.protocol, c.code);
        EXPECT_EQ(decided.width, 1280u);
        EXPECT_EQ(decided.dataWidth, 1920u);
        EXPECT_EQ(decided.dataFrameRate, 15u);
    }
    EXPECT_TRUE(pc_test::WaitClientLog("unsupport zir aux proto!", kBound));
    // The loop ended on an unsupported value, and the channel record is shared with later tests.
    video.protocol = 0;

    ProjectionClientEncParam record{};
    ProjectionClientEncParam report{};
    ProjectionClientEncScreenInfo screen{};
    // Type 1 asks for the policy record: it carries the data format, which the real-time record
    // leaves at 0, and has format 0.
    ASSERT_EQ(GetActualEncodeParams(1, &record, &report, &screen), 0u);
    EXPECT_EQ(record.type, PC_ENC_TYPE_POLICY);
    EXPECT_EQ(record.format, 0u);
    EXPECT_EQ(record.dataWidth, 1920u);
    EXPECT_EQ(record.dataHeight, 1080u);
    EXPECT_EQ(record.dataFrameRate, 15u);
    EXPECT_EQ(ntohl(report.type), PC_ENC_TYPE_POLICY);
    EXPECT_EQ(ntohl(report.dataWidth), 1920u);
    EXPECT_TRUE(pc_test::WaitClientLog("type:1[0:realtime 1:policy]", kBound));
}

TEST_F(EncodeParams, WithoutAnEncoderTheEncodeFieldsAreZero)
{
    block->vidChannelParams.streamId = PC_MEDIA_INVALID_ID;
    ProjectionClientEncParam record{};
    ProjectionClientEncParam report{};
    ProjectionClientEncScreenInfo screen{};
    // A stream that cannot be read does not fail the call; the encode fields are zero and the
    // result is still 0.
    ASSERT_EQ(GetActualEncodeParams(1, &record, &report, &screen), 0u);
    EXPECT_EQ(record.encWidth, 0u);
    EXPECT_EQ(record.encHeight, 0u);
    EXPECT_EQ(record.encFrameRate, 0u);
    // Only the missing record makes the call fail.
    EXPECT_EQ(GetActualEncodeParams(0, nullptr, &report, &screen), 1u);
}

}  // namespace
