// The share's road through the input/output control: a screen input opened
// and parameterised, connected to an encoder stream, the encoder's format
// made into its image and output engine, and the logic committed; with the
// input engines, the capture connections, the encoder states and the logic
// tick on their own. The engine runs with fakes of the codec control adapter
// and of the OS entries behind the VIO's seams.
#include <gtest/gtest.h>

#include <string>

#include "jvqv_main_ctrl.h"
#include "nuvi_testing_services.h"
#include "vio_logic_dec.h"
#include "vio_logic.h"
#include "os_vid_vi_process.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using viotest::Engine;
using viotest::TheAdapter;
using viotest::TheFakes;
using viotest::VctlInbox;

// 31 serves here as input port, as capture handle and as image number alike. In the configurations
// handed to the OS entries the same screen shows up under engine number 62, so the expectations
// below use both numbers for one input.
constexpr u32 kScreen0 = 31;
constexpr u32 kEnc = 96;
// The image that belongs to stream 96. Tests look it up to see which format is applied at the
// moment, as opposed to one that is merely kept.
constexpr u32 kEncImg = 206;
constexpr u32 kEncOutEng = 53;

// A terminal with cameras, virtual inputs, screens, the dual camera and the
// encoder outputs.
const char *const kShareChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"0\" count=\"8\"><port_name>camera</port_name><support>true</support>"
    "<port_type>1</port_type></in_port>\n"
    "  <in_port id=\"18\" count=\"9\"><port_name>virtual</port_name><support>true</support>"
    "<port_type>3</port_type></in_port>\n"
    "  <in_port id=\"28\" count=\"7\"><port_name>screen</port_name><support>true</support>"
    "<port_type>5</port_type></in_port>\n"
    "  <in_port id=\"41\" count=\"3\"><port_name>dual</port_name><support>true</support>"
    "<port_type>1</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    "  <out_port id=\"53\" count=\"12\"><port_name>encoder</port_name><support>true</support>"
    "<port_type>2</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

// The engine's configuration read on the test thread, no engine task and
// no VIO task: the test thread is the VIO task, and no timer ticks behind
// its back.
struct Direct {
    // Declared before the constructor runs and released with the struct, so the directory handed
    // to StartDirect stays in place for the whole test body.
    nuvi::testing::TempDir tmp;
    // The screen entry of the capability table starts at 28 with a count of 7, which takes in
    // ports 31 and 33. Ports 1, 3 and 5 fall under the camera entry and port 20 under the virtual
    // one. A new port in a test has to fit one of these ranges.
    Direct() { viotest::StartDirect(tmp, kShareChipCap, viotest::FakeSeamsFor(true)); }
    // One call is exactly one logic tick, handled before it returns. That is what lets tests count
    // ticks instead of waiting for time to pass.
    static void Tick() { Handle(VIO_E_MSG_SET_LOGIC_TIMEOUT); }
    // Handles the message synchronously on the calling thread and returns nothing. The outcome has
    // to be read from the state, the fakes' records or the debug log.
    static void Handle(u16 id, u16 sub = 0, u64 p1 = 0, u32 p2 = 0) { viotest::HandleAsVio(id, sub, p1, p2); }
};

// Also used for cameras and wallpaper inputs. Fields that are not set, the interleave and mirror
// flags among them, stay 0 through the value initialisation, so a test that needs them sets them
// on the returned copy.
VIO_S_INPUT_SET ScreenSet(u8 pixel, u16 w, u16 h, u8 fps)
{
    VIO_S_INPUT_SET in{};
    in.ucVideoPixel = pixel;
    in.uwWidth = w;
    in.uwHeight = h;
    in.ucFrameRate = fps;
    in.udwColorDepth = 6;
    in.udwColorSpace = 4;
    in.enPortStatus = 2;
    return in;
}

// A SET_VI_PARAM as the handler receives it: a heap record it frees.
void PostViParam(u32 port, const VIO_S_INPUT_SET &in)
{
    // The record comes from the VIO's own allocator because the handler gives it back there. A
    // stack address would not do, and freeing it here as well would release it twice. Address and
    // size travel as the two message parameters.
    void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(in));
    std::memcpy(rec, &in, sizeof(in));
    Direct::Handle(VIO_E_MSG_SET_VI_PARAM, static_cast<u16>(port), reinterpret_cast<uintptr_t>(rec), sizeof(in));
}

// A running total since start-up, not a count per test step. Tests take a baseline first and
// compare against it, since opening and parameterising inputs can commit too.
u32 Commits()
{
    return TheFakes().enables.load();
}

// The update argument comes back as the second half of an entry in Starts(): an applied format
// with update 1 on stream 96 is recorded as {96, 1}, one with update 0 as {96, 0}.
VIO_S_ENC_FORMAT Format(u32 w, u32 h, u32 fps, u32 update)
{
    VIO_S_ENC_FORMAT f{};
    f.udwWidth = w;
    f.udwHeight = h;
    f.udwFrameRate = fps;
    f.bUpdateEnc = update;
    f.colorDepth = 6;
    return f;
}

// The adapter's long-lived stream and input words the event handles point at.
u32 g_encStm = kEnc;
u32 g_capEng = kScreen0;
// The handles carry addresses, not stream or port numbers, and in the engine tests another thread
// reads through them later. The words therefore have static storage; a local variable could be
// gone by the time the message is handled.
const u64 kEncHandle = reinterpret_cast<uintptr_t>(&g_encStm);
const u64 kCapHandle = reinterpret_cast<uintptr_t>(&g_capEng);

// Returns a copy, so the caller can index it after the lock is gone. Every call is a new snapshot.
// The mutex is not recursive: do not call this, Starts() or AdapterConnects() while holding the
// adapter's lock.
std::vector<viotest::Adapter::Region> Regions()
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    return TheAdapter().regions;
}

// Pairs of stream number and update flag in the order the encoder was started, so the size tells
// how many formats were really applied.
std::vector<std::pair<u32, u32>> Starts()
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    return TheAdapter().starts;
}

// Screen 0 opened with 1920 x 1080 at 30 and connected to stream 96.
void OpenAndConnectScreen()
{
    // Opening comes first because a port that is not open refuses its parameters. The connection
    // is made last, onto an input that already has its size and rate.
    ASSERT_EQ(0u, VIO_LogicCtrlOpenViPort(kScreen0));
    PostViParam(kScreen0, ScreenSet(57, 1920, 1080, 30));
    const VIO_S_CONNECT c{ kScreen0, kEnc, 0, {} };
    ASSERT_EQ(0u, VIO_LogicCtrlSetCaptureConnect(&c, 0));
}

TEST(VioShareTest, TheSharesFirstConfigurationReachesItsCommit)
{
    ExpectChildPasses([] {
        Engine engine({ "VIO" }, kShareChipCap, true);
        ASSERT_TRUE(engine.WaitVioStarted());
        // In the engine tests a 0 from these calls means that the request was accepted. The VIO
        // task does the work later, and a failure there does not show in the return value.
        ASSERT_EQ(0u, VIO_OpenViPort(kScreen0));
        VIO_S_INPUT_SET in = ScreenSet(57, 1920, 1080, 30);
        ASSERT_EQ(0u, VIO_SetViParam(kScreen0, &in));
        ASSERT_EQ(0u, VIO_SetCaptureConnect(kScreen0, kEnc, 0));
        // Waits until the task has worked off the requests above. Without it the connection count
        // and the commit baseline could be read too early.
        ASSERT_TRUE(viotest::Drain());
        ASSERT_EQ(1u, VioCapConInfoCount());
        // Taken after the drain, because setting a screen's parameters commits by itself and would
        // otherwise be counted as the encoder's commit.
        const u32 commitsBefore = Commits();
        {
            // The block ends the lock before the callback below, which makes the fakes record
            // again on this same thread.
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            // The screen's input configuration went first, when its parameters were set.
            ASSERT_FALSE(TheFakes().vis.empty());
            EXPECT_EQ(62u, TheFakes().vis.back().first);
            EXPECT_EQ(1u, TheFakes().vis.back().second.bEnable);
            EXPECT_EQ(kScreen0, TheFakes().vis.back().second.ImgNo);
            TheFakes().vis.clear();
            // Emptied so that index 0 below is the encoder's output configuration and not
            // something left from the set-up.
            TheFakes().vos.clear();
        }
        // The codec side reports the encoder's target format on its thread.
        VIO_S_ENC_FORMAT f = Format(1280, 720, 30, 0);
        // No drain follows: the format is applied on the calling thread, and the region, the
        // encoder start and the commit are all in place when the callback returns.
        VIO_JVQV_CallBack(kEncHandle, kCapHandle, JVQ_V_MSG_ENC_TARGET_FORMAT, reinterpret_cast<uintptr_t>(&f));
        ASSERT_EQ(1u, Regions().size());
        const viotest::Adapter::Region r = Regions()[0];
        EXPECT_EQ(kEnc, r.stm);
        EXPECT_EQ(0u, r.x);
        EXPECT_EQ(0u, r.y);
        EXPECT_EQ(1280u, r.w);
        EXPECT_EQ(720u, r.h);
        ASSERT_EQ(1u, Starts().size());
        EXPECT_EQ(std::make_pair(kEnc, 0u), Starts()[0]);
        // Region, image and output engine together cost a single commit.
        EXPECT_EQ(commitsBefore + 1, Commits());
        std::lock_guard<std::mutex> lock(TheFakes().mutex);
        ASSERT_EQ(1u, TheFakes().vos.size());
        const auto &vo = TheFakes().vos[0];
        EXPECT_EQ(8u, vo.first);
        EXPECT_EQ(1u, vo.second.bEnable);
        EXPECT_EQ(kEncImg, vo.second.ImgNo);
        // The link number given to the adapter with the region must be the one the output engine
        // carries, as it ties the two configurations to the same application of a format.
        EXPECT_EQ(r.link, vo.second.MagicNum);
        EXPECT_EQ(1280u, vo.second.format.stPixel.width);
        EXPECT_EQ(720u, vo.second.format.stPixel.height);
        EXPECT_EQ(30u, vo.second.format.stPixel.frameRate);
        ASSERT_EQ(1u, vo.second.ulSubPicNum);
        // The encoder's picture has one sub-image, the screen. Right and bottom are the full width
        // and height, not the last pixel: the source runs from 0 to 1920 by 1080 and the target
        // from 0 to 1280 by 720. Both sides shrink by 1.5, so the picture fills the target without
        // bars.
        EXPECT_EQ(62u, vo.second.aSubImg[0].viPort);
        EXPECT_EQ(kScreen0, vo.second.aSubImg[0].SrcImg);
        EXPECT_EQ(0, vo.second.aSubImg[0].dstLeft);
        EXPECT_EQ(0, vo.second.aSubImg[0].dstTop);
        EXPECT_EQ(1280, vo.second.aSubImg[0].dstRight);
        EXPECT_EQ(720, vo.second.aSubImg[0].dstBottom);
        EXPECT_EQ(1920, vo.second.aSubImg[0].srcRight);
        EXPECT_EQ(1080, vo.second.aSubImg[0].srcBottom);
        EXPECT_EQ(-1, vo.second.layerStack);
        EXPECT_EQ(0u, vo.second.bUpdateEnc);
        EXPECT_EQ(1u, vo.second.enVoPortType);  // stream type 0
    });
}

TEST(VioShareTest, TheScreenInputConfigurationIsSentFieldByField)
{
    ExpectChildPasses([] {
        Direct d;
        ASSERT_EQ(0u, VIO_LogicCtrlOpenViPort(kScreen0));
        // The baseline follows the open, so the difference below belongs to the parameters alone.
        const u32 before = Commits();
        PostViParam(kScreen0, ScreenSet(57, 1920, 1080, 30));
        EXPECT_EQ(before + 1, Commits());  // screens commit at once
        // This test holds the fakes' lock and then the adapter's as well. Commits() is read before
        // either is taken, and the handler has already returned, so nothing else needs them here.
        std::lock_guard<std::mutex> lock(TheFakes().mutex);
        ASSERT_FALSE(TheFakes().vis.empty());
        const auto &vi = TheFakes().vis.back();
        EXPECT_EQ(62u, vi.first);
        EXPECT_EQ(1u, vi.second.bEnable);
        EXPECT_EQ(kScreen0, vi.second.ImgNo);
        EXPECT_EQ(1920u, vi.second.format.stPixel.width);
        EXPECT_EQ(1080u, vi.second.format.stPixel.height);
        EXPECT_EQ(30u, vi.second.format.stPixel.frameRate);
        // ScreenSet leaves the interleave flag at 0, which arrives as a progressive format.
        EXPECT_FALSE(vi.second.format.stPixel.interlaced);
        // The capture side runs the new parameters.
        std::lock_guard<std::mutex> alock(TheAdapter().mutex);
        EXPECT_EQ(1920u, TheAdapter().params[kScreen0].uiWidth);
        EXPECT_EQ(30u, TheAdapter().params[kScreen0].uiFrameRate);
    });
}

TEST(VioShareTest, AnEncoderStreamsPortTypeFollowsItsStreamType)
{
    ExpectChildPasses([] {
        viotest::InstallBuiltLogic();
        // Pairs of stream type and expected port type. Types 1 and 3 share port type 2, type 0 has
        // port type 1 to itself, and 2, 4 and 6 give 0.
        const std::pair<u32, u32> cases[] = { { 0, 1 }, { 1, 2 }, { 2, 0 }, { 3, 2 }, { 4, 0 }, { 6, 0 } };
        for (const auto &c : cases) {
            {
                // The lock covers just the change of the fake's answer. It is released before the
                // query, which gets the stream type from the adapter.
                std::lock_guard<std::mutex> lock(TheAdapter().mutex);
                TheAdapter().streamType = c.first;
            }
            EXPECT_EQ(c.second, VIO_LogicCtrlGetPortTypeByStmNo(kEnc)) << "stream type " << c.first;
        }
    });
}

TEST(VioShareTest, EncoderFormatsFollowTheEncodersState)
{
    ExpectChildPasses([] {
        Direct d;
        OpenAndConnectScreen();
        // Idle: applied at once, started with update flag 0.
        VIO_S_ENC_FORMAT f = Format(1280, 720, 30, 0);
        // Four formats are applied in this test, in the order 1280 x 720, 1920 x 1080, 1280 x 720
        // and 640 x 360, with update flags 0, 0, 1 and 1. Starts() grows by one with each, so its
        // size tells at every step whether a format was applied or kept.
        ASSERT_EQ(0u, VIO_LogicCtrlSetEncFormat(kEncHandle, kCapHandle, &f));
        ASSERT_EQ(1u, Starts().size());
        // Running: a second format without update is only kept...
        f = Format(1920, 1080, 30, 0);
        // Keeping a format counts as success, so the return value is the same 0 as for an applied
        // one. The unchanged start count and the old image width make the difference visible.
        EXPECT_EQ(0u, VIO_LogicCtrlSetEncFormat(kEncHandle, kCapHandle, &f));
        EXPECT_EQ(1u, Starts().size());
        EXPECT_EQ(1280u, VIO_LogicCtrlGetImage(kEncImg)->width);
        // ...and applied after the encoder was deleted, restarted through a
        // posted encoder start.
        Direct::Handle(VIO_E_MSG_DISCONNECT_ENC_ENGING, 0, kEncHandle);
        ASSERT_EQ(2u, Starts().size());
        EXPECT_EQ(std::make_pair(kEnc, 0u), Starts()[1]);
        EXPECT_EQ(1920u, VIO_LogicCtrlGetImage(kEncImg)->width);
        // The format word is found from the size. Several words stand for 1920 x 1080, 57, 58 and
        // 125 among them; the image gets 57.
        EXPECT_EQ(57u, VIO_LogicCtrlGetImage(kEncImg)->Format);
        // Two updates in a row: the first at once, the second when the
        // first is reported done.
        f = Format(1280, 720, 30, 1);
        // The encoder is running here as it was for the kept format above. The update flag is what
        // allows the change without deleting the encoder first.
        ASSERT_EQ(0u, VIO_LogicCtrlSetEncFormat(kEncHandle, kCapHandle, &f));
        ASSERT_EQ(3u, Starts().size());
        EXPECT_EQ(std::make_pair(kEnc, 1u), Starts()[2]);
        f = Format(640, 360, 30, 1);
        ASSERT_EQ(0u, VIO_LogicCtrlSetEncFormat(kEncHandle, kCapHandle, &f));
        // The first update has not been reported done, so the second waits although it carries the
        // update flag too.
        EXPECT_EQ(3u, Starts().size());
        // The fake adapter does not report the end of an update by itself; the test sends the
        // report, and that releases the waiting 640 x 360.
        Direct::Handle(VIO_E_MSG_ENC_IS_UPDATED, 0, kEncHandle);
        ASSERT_EQ(4u, Starts().size());
        EXPECT_EQ(std::make_pair(kEnc, 1u), Starts()[3]);
        EXPECT_EQ(640u, VIO_LogicCtrlGetImage(kEncImg)->width);
        // Each application carried a new link number.
        const auto regions = Regions();
        // One region per applied format. The two formats that had to wait set none at the time
        // they were handed in.
        ASSERT_EQ(4u, regions.size());
        for (size_t i = 1; i < regions.size(); i++) {
            EXPECT_NE(regions[i - 1].link, regions[i].link);
        }
        // A deleted encoder with nothing pending is not restarted.
        Direct::Handle(VIO_E_MSG_DISCONNECT_ENC_ENGING, 0, kEncHandle);
        EXPECT_EQ(4u, Starts().size());
        // With no format waiting, the report ends in a disabled image instead of a new start.
        EXPECT_EQ(0u, VIO_LogicCtrlGetImage(kEncImg)->Enable);
    });
}

TEST(VioShareTest, AConnectOverAStaleEncoderImageSwitchesItOffFirst)
{
    ExpectChildPasses([] {
        Direct d;
        OpenAndConnectScreen();
        VIO_S_ENC_FORMAT f = Format(1280, 720, 30, 0);
        ASSERT_EQ(0u, VIO_LogicCtrlSetEncFormat(kEncHandle, kCapHandle, &f));
        ASSERT_EQ(1u, VIO_LogicCtrlGetImage(kEncImg)->Enable);
        // The stream went away behind the VIO's back: neither enabled nor connected.
        const VIO_S_CONNECT c{ kScreen0, kEnc, 0, {} };
        // Called directly, the disconnect drops the connection record but leaves image 206
        // enabled. That is the stale state the next connect has to find.
        ASSERT_EQ(0u, VIO_LogicCtrlSetCaptureDisconnect(&c));
        // Baseline and cleared list come after the disconnect, so whatever it did is not taken for
        // work of the connect.
        const u32 c0 = Commits();
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            TheFakes().vos.clear();
        }
        // The connect must not build on an image left from an earlier stream. It disables the
        // image, sends its output engine a configuration with bEnable 0 and commits once, all
        // before a new format arrives.
        ASSERT_EQ(0u, VIO_LogicCtrlSetCaptureConnect(&c, 0));
        EXPECT_EQ(0u, VIO_LogicCtrlGetImage(kEncImg)->Enable);
        EXPECT_EQ(c0 + 1, Commits());
        std::lock_guard<std::mutex> lock(TheFakes().mutex);
        ASSERT_EQ(1u, TheFakes().vos.size());  // only the encoder's own output engine
        EXPECT_EQ(8u, TheFakes().vos[0].first);
        EXPECT_EQ(0u, TheFakes().vos[0].second.bEnable);
    });
}

// The format words are written on the codec thread while the VIO task
// handles the encoder's reports: the sanitizer runs see no race.
TEST(VioShareTest, FormatsOnTheCodecThreadMeetTheReportsOnTheVioTask)
{
    ExpectChildPasses([] {
        Engine engine({ "VIO" }, kShareChipCap, true);
        ASSERT_TRUE(engine.WaitVioStarted());
        JVQV_InitMcSemaphore();
        ASSERT_EQ(0u, VIO_OpenViPort(kScreen0));
        VIO_S_INPUT_SET in = ScreenSet(57, 1920, 1080, 30);
        ASSERT_EQ(0u, VIO_SetViParam(kScreen0, &in));
        ASSERT_EQ(0u, VIO_SetCaptureConnect(kScreen0, kEnc, 0));
        ASSERT_TRUE(viotest::Drain());
        std::thread codec([] {
            for (u32 i = 0; i < 50; i++) {
                // The size alternates and every third round has update 0, so the pattern repeats
                // after six rounds: round 0 is 1280 x 720 without update, round 1 is 640 x 360
                // with it, round 3 is 640 x 360 without. Both the kept and the applied path are
                // reached from either size.
                VIO_S_ENC_FORMAT f = Format(i % 2 == 0 ? 1280 : 640, i % 2 == 0 ? 720 : 360, 30, i % 3 == 0 ? 0 : 1);
                VIO_JVQV_CallBack(kEncHandle, kCapHandle, JVQ_V_MSG_ENC_TARGET_FORMAT,
                                  reinterpret_cast<uintptr_t>(&f));
            }
        });
        for (u32 i = 0; i < 50; i++) {
            // Alternates the two reports that can release a kept format, so the task reads the
            // format words while the other thread writes them.
            const u16 id = i % 2 == 0 ? VIO_E_MSG_ENC_IS_UPDATED : VIO_E_MSG_DISCONNECT_ENC_ENGING;
            ASSERT_EQ(0u, VIO_InterfaceNotifyMainEventMsg(6, id, 0, kEncHandle, 0));
        }
        // The join comes before the drain: afterwards the codec thread can post nothing more, and
        // the drain covers everything that was posted.
        codec.join();
        ASSERT_TRUE(viotest::Drain());
        // How many formats get applied depends on how the two threads interleave, so an exact
        // count would make the test flaky.
        EXPECT_FALSE(Starts().empty());
    });
}

// Counts connect calls that reached the adapter, to tell a request refused by the VIO itself from
// one the adapter turned down.
u32 AdapterConnects()
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    return TheAdapter().connects;
}

// Sets both answers in one go, 0 for success. They stay in force until the next call, so a test
// that made the adapter fail has to set them back before it expects a connect to work.
void SetAdapterResults(u32 connect, u32 encConnect)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    TheAdapter().connectResult = connect;
    TheAdapter().encConnectResult = encConnect;
}

TEST(VioShareTest, ConnectionsAreBoundedAndAFailedConnectLeavesNoEntry)
{
    ExpectChildPasses([] {
        Direct d;
        ASSERT_EQ(0u, VIO_LogicCtrlOpenViPort(kScreen0));
        // 24 connections fill the table (the fake adapter knows 32 send streams).
        for (u32 i = 0; i < 24; i++) {
            // Streams 96 to 119, all fed by screen 0. One input may serve many encoders; the limit
            // is on the table's entries.
            const VIO_S_CONNECT c{ kScreen0, kEnc + i, 0, {} };
            ASSERT_EQ(0u, VIO_LogicCtrlSetCaptureConnect(&c, 0)) << i;
        }
        ASSERT_EQ(24u, VioCapConInfoCount());
        const u32 calls = AdapterConnects();
        const VIO_S_CONNECT extra{ kScreen0, kEnc + 24, 0, {} };
        // Stream 120 would be the 25th entry. The table is searched before the adapter is asked,
        // so the connect counter must not move.
        EXPECT_EQ(1u, VIO_LogicCtrlSetCaptureConnect(&extra, 0));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Can't find idle. encStrmNo[120]"));
        EXPECT_EQ(calls, AdapterConnects());
        // A second connect of a connected stream keeps the first record.
        const VIO_S_CONNECT again{ 5, kEnc, 0, {} };
        EXPECT_EQ(1u, VIO_LogicCtrlSetCaptureConnect(&again, 0));
        EXPECT_EQ(24u, VioCapConInfoCount());
        // Disconnects free entries; one without a record fails.
        const VIO_S_CONNECT gone{ kScreen0, kEnc + 3, 0, {} };
        EXPECT_EQ(0u, VIO_LogicCtrlSetCaptureDisconnect(&gone));
        // The first disconnect of stream 99 removed its record, so the same call now finds nothing
        // and fails.
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlSetCaptureDisconnect(&gone));
        EXPECT_EQ(23u, VioCapConInfoCount());
        // A stream the adapter has no image for is refused before the table.
        const VIO_S_CONNECT outside{ kScreen0, 200, 0, {} };
        // A slot is free at this point, with 23 of 24 in use, so the refusal cannot come from a
        // full table.
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlSetCaptureConnect(&outside, 0));
        // A failing adapter call after the entry was made leaves no entry: the retry succeeds.
        for (const auto &results : { std::make_pair(1u, 0u), std::make_pair(0u, 1u) }) {
            SetAdapterResults(results.first, results.second);
            EXPECT_EQ(1u, VIO_LogicCtrlSetCaptureConnect(&gone, 0));
            EXPECT_EQ(23u, VioCapConInfoCount());
        }
        SetAdapterResults(0, 0);
        EXPECT_EQ(0u, VIO_LogicCtrlSetCaptureConnect(&gone, 0));
        EXPECT_EQ(24u, VioCapConInfoCount());
        // SET_STM_IN onto a closed input changes nothing.
        VIO_InEngCtrlSetEnable(5, 1);
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlSetStmIn(&again));
        EXPECT_EQ(24u, VioCapConInfoCount());
        // Larger than the 24 entries on purpose. The zeroed remainder has Enable 0, and the loop
        // skips it.
        VioCapConInfo table[30]{};
        ASSERT_EQ(24u, VioCapConInfoGet(table, 30));
        for (const VioCapConInfo &c : table) {
            if (c.Enable == 0) {
                continue;
            }
            EXPECT_EQ(kScreen0, c.CapHandle) << c.EncHandle;
            EXPECT_EQ(kScreen0, c.ImgType) << c.EncHandle;
        }
        (void)jvqvtest::TakeSshSends();
        EXPECT_EQ(0u, DownCaptureConnectInfo(0, 0));
        const std::vector<std::string> sent = jvqvtest::TakeSshSends();
        // One heading and one line per connection: 1 + 24. Output left from earlier steps was
        // taken away before the call, so it cannot add to the count.
        ASSERT_EQ(25u, sent.size());
        EXPECT_EQ(0u, sent[0].find("Capture connect info\r\nNo Enable  CapHandle ImgType  EncHandle StreamType"));
        EXPECT_NE(std::string::npos, sent[1].find("     1         31      31"));
    });
}

TEST(VioShareTest, AFailedConnectOnTheTaskIsReportedAndMayBeRetried)
{
    ExpectChildPasses([] {
        Engine engine({ "VIO" }, jvqvtest::kChipCap, true);
        ASSERT_TRUE(engine.WaitVioStarted());
        ASSERT_EQ(0u, VIO_OpenViPort(kScreen0));
        // Set after the port was opened and before the connect is posted, so the task meets the
        // failing answer with this request.
        SetAdapterResults(1, 0);
        // Still 0 although the adapter will refuse: the request is merely queued here. The failure
        // comes back as a message to main control.
        ASSERT_EQ(0u, VIO_SetCaptureConnect(kScreen0, kEnc, 0));
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_VIO_REQUEST_FAILED, 1));
        const jvqvtest::Got got = VctlInbox().All().back();
        // The report carries enough to identify the request: its message number, the stream it was
        // for, and the result the connect returned.
        EXPECT_EQ(VIO_E_MSG_SET_CAPTURE_CONNECT, got.msg.usSubMsgID);
        EXPECT_EQ(kEnc, got.msg.ulParam1);
        EXPECT_EQ(1u, got.msg.ulParam2);
        SetAdapterResults(0, 0);
        ASSERT_EQ(0u, VIO_SetCaptureConnect(kScreen0, kEnc, 0));
        ASSERT_TRUE(viotest::Drain());
        EXPECT_EQ(1u, VioCapConInfoCount());
        // Still the one report from the first attempt, which shows that the retry went through
        // without a second failure.
        EXPECT_EQ(1u, VctlInbox().Count(VIDEO_VIO_REQUEST_FAILED));
    });
}

TEST(VioShareTest, DeferredExecutionsCommitOnceOnTheSecondTick)
{
    ExpectChildPasses([] {
        Direct d;
        const u32 c0 = Commits();
        // Three deferred requests between two ticks: one commit, on the second tick after the last.
        VioLogicCtrlSetLogicExecuteDelay();
        VioLogicCtrlSetLogicExecuteDelay();
        Direct::Tick();
        VioLogicCtrlSetLogicExecuteDelay();
        EXPECT_EQ(c0, Commits());
        Direct::Tick();
        EXPECT_EQ(c0, Commits());
        Direct::Tick();
        EXPECT_EQ(c0 + 1, Commits());
        Direct::Tick();
        Direct::Tick();
        // The commit used up the request; further ticks find nothing pending.
        EXPECT_EQ(c0 + 1, Commits());
        // An execution now while one is pending commits at once; the next tick nothing.
        VioLogicCtrlSetLogicExecuteDelay();
        // The immediate execution also takes over the pending request. If that stayed set, the two
        // ticks below would commit a second time.
        Direct::Handle(VIO_E_MSG_EXECUTE_LOGIC);
        EXPECT_EQ(c0 + 2, Commits());
        Direct::Tick();
        Direct::Tick();
        EXPECT_EQ(c0 + 2, Commits());
        // With the logic disabled a request is dropped, and not retried.
        g_stVioState.LogicEnable = 0;
        VioLogicCtrlSetLogicExecuteDelay();
        Direct::Tick();
        Direct::Tick();
        g_stVioState.LogicEnable = 1;
        // Enabling the logic again must not bring the dropped request back. LogicDo at 0 shows
        // that nothing is left pending.
        Direct::Tick();
        EXPECT_EQ(c0 + 2, Commits());
        EXPECT_EQ(0u, g_stVioState.LogicDo);
    });
}

TEST(VioShareTest, ClosingAScreenCommitsAtOnceAndACameraOnTheSecondTick)
{
    ExpectChildPasses([] {
        Direct d;
        // Port 33 is a screen and port 5 a camera. Both get the same parameters, so the different
        // timing below comes from the kind of port.
        for (u32 port : { 33u, 5u }) {
            ASSERT_EQ(0u, VIO_LogicCtrlOpenViPort(port));
            PostViParam(port, ScreenSet(57, 1920, 1080, 30));
        }
        // Two ticks let any deferred commit from the set-up happen before the baseline is taken.
        Direct::Tick();
        Direct::Tick();
        const u32 c0 = Commits();
        Direct::Handle(VIO_E_MSG_CLOSE_VI_PORT, 33);
        EXPECT_EQ(c0 + 1, Commits());
        EXPECT_EQ(0u, g_stVioState.astViInfo[33].Enable);
        Direct::Handle(VIO_E_MSG_CLOSE_VI_PORT, 5);
        EXPECT_EQ(c0 + 1, Commits());
        Direct::Tick();
        EXPECT_EQ(c0 + 1, Commits());
        Direct::Tick();
        EXPECT_EQ(c0 + 2, Commits());
        // Closing a closed port is no error and commits nothing.
        EXPECT_EQ(0u, VIO_LogicCtrlCloseViPort(5));
        // One tick would prove little, since a deferred commit comes on the second.
        Direct::Tick();
        Direct::Tick();
        EXPECT_EQ(c0 + 2, Commits());
    });
}

TEST(VioShareTest, InputParametersAreStoredConvertedAndRepeatedOnce)
{
    ExpectChildPasses([] {
        Direct d;
        ASSERT_EQ(0u, VIO_LogicCtrlOpenViPort(1));
        // Pixel 58 at a rate of 60 with interleaving, chosen because the stored values then differ
        // from the requested ones.
        VIO_S_INPUT_SET in = ScreenSet(58, 1920, 1080, 60);
        in.bInterleave = 1;
        PostViParam(1, in);
        // A reference, so later checks through it see the state after each new request.
        const VioViInfo &vi = g_stVioState.astViInfo[1];
        // The request is kept as it came, pixel 58 and rate 60, next to the values the VIO works
        // with: format 57 and rate 30. The image gets the converted pair.
        EXPECT_EQ(58u, vi.VideoPixel);
        EXPECT_EQ(60u, vi.McFrameRate);
        EXPECT_EQ(30u, vi.FrameRate);
        EXPECT_EQ(57u, vi.Format);
        EXPECT_EQ(57u, VIO_LogicCtrlGetImage(1)->Format);
        EXPECT_EQ(30u, VIO_LogicCtrlGetImage(1)->frameRate);
        // The same request again executes nothing.
        const u32 sets = VIO_GetTestDot(50);
        PostViParam(1, in);
        EXPECT_TRUE(viotest::DebugLogHas("INFO: repeat config of Vi[1]."));
        EXPECT_EQ(sets, VIO_GetTestDot(50));
        // A change of the mirror alone is applied.
        in.bMirror = 1;
        PostViParam(1, in);
        EXPECT_EQ(sets + 1, VIO_GetTestDot(50));
        EXPECT_EQ(1u, vi.bMirror);
        // A pixel in no row of the format table is refused and changes nothing.
        VIO_S_INPUT_SET odd = ScreenSet(122, 1920, 1080, 30);
        PostViParam(1, odd);
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Err to get VideoInfo of Pixel[122]."));
        EXPECT_EQ(58u, vi.VideoPixel);
        EXPECT_EQ(57u, vi.Format);
        // A port never opened refuses its parameters.
        PostViParam(2, in);
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: vi port 2 is unable."));
    });
}

TEST(VioShareTest, AWallpaperInputFollowsTheMainOutputsFrameRate)
{
    ExpectChildPasses([] {
        Direct d;
        ASSERT_EQ(0u, VIO_LogicCtrlOpenViPort(VIO_WALLPAPER_LEFT));
        PostViParam(VIO_WALLPAPER_LEFT, ScreenSet(57, 1920, 1080, 30));
        // The output's rate is stored first; the port's request follows it.
        VIO_LogicCtrlSetWallpaperOutputFrameRate(25);
        VIO_SetWallPaperInputPortFrameRate(VIO_WALLPAPER_LEFT, 25);
        const VioViInfo &vi = g_stVioState.astViInfo[VIO_WALLPAPER_LEFT];
        // The rate changes from 30 to 25 in the port's record and in its image, while the size set
        // with the parameters stays.
        EXPECT_EQ(25u, vi.FrameRate);
        EXPECT_EQ(1920u, vi.ImgWidth);
        EXPECT_EQ(25u, VIO_LogicCtrlGetImage(VIO_WALLPAPER_LEFT)->frameRate);
        // A closed port is left alone.
        VIO_SetWallPaperInputPortFrameRate(VIO_WALLPAPER_RIGHT, 25);
        // The right wallpaper port was not opened, so its rate is still 0 and not 25.
        EXPECT_EQ(0u, g_stVioState.astViInfo[VIO_WALLPAPER_RIGHT].FrameRate);
    });
}

TEST(VioShareTest, EveryFormatOfTheTableGivesItsSize)
{
    struct Row {
        u32 format;
        u16 w, h;
    };
    // Format words run from 0 to 134 without 122, which makes 134 rows. Different words may share
    // a size, 14 and 15 for example, so the table cannot be reversed to a single word.
    const Row rows[] = {
        { 0, 128, 96 }, { 1, 176, 144 }, { 2, 320, 240 }, { 3, 400, 240 }, { 4, 352, 288 }, { 5, 512, 288 },
        { 6, 480, 320 }, { 7, 640, 240 }, { 8, 704, 288 }, { 9, 640, 360 }, { 10, 672, 384 }, { 11, 576, 448 },
        { 12, 512, 512 }, { 13, 720, 400 }, { 14, 640, 480 }, { 15, 640, 480 }, { 16, 768, 448 }, { 17, 720, 480 },
        { 18, 848, 480 }, { 19, 800, 480 }, { 20, 704, 576 }, { 21, 848, 480 }, { 22, 720, 576 }, { 23, 1024, 576 },
        { 24, 800, 600 }, { 25, 1024, 576 }, { 26, 1024, 576 }, { 27, 1280, 600 }, { 28, 1024, 768 }, { 29, 1152, 720 },
        { 30, 1152, 768 }, { 31, 1280, 720 }, { 32, 1120, 832 }, { 33, 1280, 768 }, { 34, 1152, 864 }, { 35, 1280, 800 },
        { 36, 1152, 900 }, { 37, 1360, 768 }, { 38, 1024, 1024 }, { 39, 1366, 768 }, { 40, 1280, 854 }, { 41, 1280, 960 },
        { 42, 1600, 768 }, { 43, 1440, 900 }, { 44, 1280, 1024 }, { 45, 1440, 960 }, { 46, 1600, 900 }, { 47, 1392, 1050 },
        { 48, 1400, 1050 }, { 49, 1440, 1080 }, { 50, 1408, 1152 }, { 51, 1600, 1024 }, { 52, 2048, 858 }, { 53, 1680, 1050 },
        { 54, 1920, 960 }, { 55, 1200, 1600 }, { 56, 1600, 1200 }, { 57, 1920, 1080 }, { 58, 1920, 1080 }, { 59, 1998, 1080 },
        { 60, 1920, 1200 }, { 61, 2048, 1152 }, { 62, 1792, 1344 }, { 63, 1828, 1332 }, { 64, 2048, 1236 }, { 65, 1856, 1392 },
        { 66, 1920, 1400 }, { 67, 1920, 1440 }, { 68, 2048, 1484 }, { 69, 2048, 1536 }, { 70, 2048, 1556 }, { 71, 2560, 1600 },
        { 72, 2560, 2048 }, { 73, 2800, 2100 }, { 74, 3200, 2048 }, { 75, 4096, 1714 }, { 76, 3200, 2400 }, { 77, 3840, 2160 },
        { 78, 3996, 2160 }, { 79, 4096, 2160 }, { 80, 3840, 2400 }, { 81, 3656, 2664 }, { 82, 4096, 3072 }, { 83, 4096, 3112 },
        { 84, 5120, 3200 }, { 85, 5120, 4096 }, { 86, 6400, 4096 }, { 87, 6400, 4800 }, { 88, 7680, 4320 }, { 89, 7680, 4800 },
        { 90, 1280, 544 }, { 91, 960, 720 }, { 92, 424, 240 }, { 93, 848, 480 }, { 94, 5472, 3078 }, { 95, 1280, 960 },
        { 96, 1600, 900 }, { 97, 1920, 1200 }, { 98, 3840, 1080 }, { 99, 2880, 1620 }, { 100, 2880, 1800 }, { 101, 3200, 1800 },
        { 102, 160, 90 }, { 103, 320, 180 }, { 104, 480, 270 }, { 105, 800, 450 }, { 106, 960, 540 }, { 107, 1120, 630 },
        { 108, 1440, 810 }, { 109, 1760, 990 }, { 110, 90, 160 }, { 111, 180, 320 }, { 112, 270, 480 }, { 113, 360, 640 },
        { 114, 450, 800 }, { 115, 540, 960 }, { 116, 630, 1120 }, { 117, 720, 1280 }, { 118, 810, 1440 }, { 119, 900, 1600 },
        { 120, 990, 1760 }, { 121, 1080, 1920 }, { 123, 704, 400 }, { 124, 1280, 720 }, { 125, 1920, 1080 }, { 126, 480, 360 },
        { 127, 800, 448 }, { 128, 256, 144 }, { 129, 400, 300 }, { 130, 2560, 1440 }, { 131, 3264, 1836 }, { 132, 416, 224 },
        { 133, 640, 368 }, { 134, 960, 640 }
    };
    // Guards the list itself: a row lost or added in an edit is noticed here.
    ASSERT_EQ(134u, sizeof(rows) / sizeof(rows[0]));
    for (const Row &r : rows) {
        // The starting values 200, 1 and 1 occur in no row, so a lookup that reports success
        // without filling the record fails the checks.
        VioFormatWH out{ 200, 1, 1 };
        ASSERT_EQ(0u, VIO_LogicCtrlFormatToWH(r.format, &out)) << r.format;
        EXPECT_EQ(r.format, out.format);
        EXPECT_EQ(r.w, out.width) << r.format;
        EXPECT_EQ(r.h, out.height) << r.format;
    }
    // Not in the table (313 would be 57 in eight bits): the record is left as it was.
    for (const u32 unknown : { 122u, 135u, 255u, 313u, 0xFFFFFFFFu }) {
        VioFormatWH out{ 7, 11, 13 };
        EXPECT_EQ(0xFFFFFFFFu, VIO_LogicCtrlFormatToWH(unknown, &out)) << unknown;
        EXPECT_EQ(7u, out.format) << unknown;
        EXPECT_EQ(11u, out.width) << unknown;
        EXPECT_EQ(13u, out.height) << unknown;
    }
    // The word is valid here, so the error comes from the missing record alone.
    EXPECT_EQ(0xFFFFFFFFu, VIO_LogicCtrlFormatToWH(57, nullptr));
}

TEST(VioShareTest, AVirtualInputTakesA198CharacterFileName)
{
    ExpectChildPasses([] {
        Direct d;
        VioImage *img = VIO_LogicCtrlGetImage(VIO_LogicCtrlViGetImgType(20));
        ASSERT_NE(nullptr, img);
        // The two sides of the limit: 198 characters are copied, 199 are refused with 1 rather
        // than cut short.
        for (size_t len : { 198u, 199u }) {
            // Clears the whole field first, so the name ends where the fill below stops and
            // nothing of the previous round remains.
            std::memset(img->stInput.picFile, 0, sizeof(img->stInput.picFile));
            std::memset(img->stInput.picFile, 'p', len);
            VIO_S_VI_CFG cfg{};
            const u32 r = NuviLogicCtrlCopyParams(&cfg, 20, img);
            EXPECT_EQ(len == 198 ? 0u : 1u, r) << len;
            if (len == 198) {
                // Comparing as a C string also shows that the copy is terminated right after its
                // last character.
                EXPECT_EQ(std::string(198, 'p'), std::string(cfg.stPicParam.pFileName));
            }
        }
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: virtual input filename length is exceed the limit ! [InEngNo :20]"));
    });
}

TEST(VioShareTest, AWallpaperDecoderWithoutASlotIsDeleted)
{
    ExpectChildPasses([] {
        Direct d;
        // Marking both slots used is enough to make the search for a free one fail; no real
        // decoders are needed.
        g_stVioState.astWallPaperDec[0].bUsed = 1;  // both slots are taken
        g_stVioState.astWallPaperDec[1].bUsed = 1;
        EXPECT_EQ(1u, VIO_LogicCtrlOpenViPort(VIO_WALLPAPER_RIGHT));
        std::lock_guard<std::mutex> lock(TheAdapter().mutex);
        // The decoder is created before a slot is looked for. When none is free the open has to
        // delete it again, as no slot would hold it for a later close.
        EXPECT_EQ(1u, TheAdapter().wallpaperCreates);
        EXPECT_EQ(1u, TheAdapter().wallpaperDeletes);
    });
}

TEST(VioShareTest, InputEnginesOpenCloseAndCompareByClass)
{
    ExpectChildPasses([] {
        Direct d;
        // Closing engine 61 clears its flags without an input configuration.
        VIO_InEngCtrlSetEnable(61, 1);
        ASSERT_EQ(0u, VIO_InEngCtrlOpen(61));
        EXPECT_EQ(0u, VIO_InEngCtrlOpen(61));  // already open: no change
        CpuIdArrMgr cpus{};
        // actualIndex is the number of CPUs in the list. For an ordinary engine it decides how
        // many input configurations a close sends.
        cpus.actualIndex = 2;
        const u32 vis = TheFakes().viConfigs.load();
        EXPECT_EQ(0u, VIO_InEngCtrlClose(61, 61, &cpus));
        EXPECT_EQ(vis, TheFakes().viConfigs.load());
        // Preset to 9 so that the 0 below must have been written by the call.
        u32 state = 9;
        ASSERT_EQ(0u, VIO_InEngCtrlGetState(61, &state));
        EXPECT_EQ(0u, state);
        EXPECT_EQ(0u, VIO_InEngCtrlClose(61, 61, &cpus));  // closed already
        // The engine is closed already, which alone would give 0. The error shows that the CPU
        // count is checked before the state.
        cpus.actualIndex = 17;
        EXPECT_EQ(VIO_ERR, VIO_InEngCtrlClose(61, 61, &cpus));
        // Closing engine 3 on two CPUs disables it on each.
        VIO_InEngCtrlSetEnable(3, 1);
        ASSERT_EQ(0u, VIO_InEngCtrlOpen(3));
        cpus.actualIndex = 2;
        EXPECT_EQ(0u, VIO_InEngCtrlClose(3, 3, &cpus));
        // Two CPUs, two configurations. The baseline still holds, as closing engine 61 added none.
        EXPECT_EQ(vis + 2, TheFakes().viConfigs.load());
        // Port types compare by class: 0, 7 and the rest.
        struct Case {
            u32 oldType, newType, changed;
        };
        // 3 and 5 both belong to the rest, so going from one to the other is no change. 0 to 3 and
        // 3 to 7 cross from one class into another.
        const Case cases[] = { { 3, 5, 0 }, { 0, 3, 1 }, { 3, 7, 1 }, { 7, 7, 0 }, { 0, 0, 0 } };
        for (const Case &c : cases) {
            {
                // The old type is taken from the adapter's current parameters, so that is where
                // each case puts it.
                std::lock_guard<std::mutex> lock(TheAdapter().mutex);
                TheAdapter().params[3].portType = c.oldType;
            }
            VioCaptureParams next{};
            next.portType = c.newType;
            EXPECT_EQ(c.changed, VIO_InEngCtrlCheckIsPortTypeChanged(3, &next)) << c.oldType << "->" << c.newType;
        }
        // Parameters differing only in the CPU list count as changed; only in the port type, not.
        VioCaptureParams same{};
        {
            std::lock_guard<std::mutex> lock(TheAdapter().mutex);
            same = TheAdapter().params[3];
        }
        // The last case left the type at 0, so this makes it 1 and even crosses a class. The
        // parameter comparison still reports no change; port types are left to the separate check
        // above.
        same.portType += 1;
        EXPECT_EQ(0u, VIO_InEngCtrlCheckIsParamsChanged(3, &same));
        same.cpu.actualIndex += 1;
        EXPECT_EQ(1u, VIO_InEngCtrlCheckIsParamsChanged(3, &same));
        // A mouse delay of 95 ms is kept as 9 ticks.
        ASSERT_EQ(0u, VIO_InEngCtrlSetInputHandle(3, 4, 1, 95));
        // One tick is 10 ms and the division drops the rest: 95 / 10 gives 9.
        EXPECT_EQ(9u, g_stVioState.astViInfo[3].stInEngInfo.mouseDelay);
        EXPECT_EQ(3u, VIO_InEngCtrlGetEngNoByStmNo(4));
        EXPECT_EQ(62u, VIO_InEngCtrlGetEngineNoByImgType(150));
        // An image type without an input engine gives the end marker of the engine range, so
        // callers have to compare with it before using the result as an index.
        EXPECT_EQ(VIO_E_IN_ENG_INDEX_BUTT, VIO_InEngCtrlGetEngineNoByImgType(300));
        (void)jvqvtest::TakeSshSends();
        EXPECT_EQ(0u, VIO_InEngCtrlDebugGetInEngInfo(0, 0));
        const std::vector<std::string> sent = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u + VIO_E_IN_ENG_INDEX_BUTT, sent.size());
        // The heading is entry 0, so engine n stands at n + 1 and engine 3 at index 4.
        EXPECT_EQ("       3      1     0     0             0         \r\n", sent[4]);
    });
}

TEST(VioShareTest, PassThroughOperationsNeedAnImageType)
{
    ExpectChildPasses([] {
        Direct d;
        u32 handle = 0;
        // The end marker is one past the valid engines. The image type lookup fails and the call
        // returns before it gets to the OS layer.
        EXPECT_EQ(VIO_ERR, NuviVideoVioGetQueHandle(VIO_E_IN_ENG_INDEX_BUTT, &handle));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: VIO_LogicCtrlInEngGetImgType failed !"));
        EXPECT_EQ(VIO_ERR, NuviVideoVioVoSetDefaultImage(VIO_E_OUT_ENG_INDEX_BUTT, 0, "/p.png"));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: VIO_LogicCtrlOutEngGetImgType failed !"));
        // The switch reports success whatever the OS layer answers.
        EXPECT_EQ(0u, NuviVideoVioSetSrEnable(true));
        // A known engine reaches the OS layer's forwarder with its image type.
        u32 osHandle = 0;
        // Compared with a direct call of the forwarder rather than with a fixed number, so the
        // test holds whatever the OS layer answers. What counts is that the answer is passed
        // through unchanged.
        EXPECT_EQ(NuviVideoGetQueHandleDataAuxInNode(kScreen0, &osHandle), NuviVideoVioGetQueHandle(kScreen0, &handle));
        EXPECT_TRUE(viotest::DebugLogHas("INFO: VIO_LogicCtrlInEngGetImgType imgNo[31]"));
    });
}

u32 g_iframeTicks[8];
std::atomic<u32> g_iframeCount{0};
// Packs tick and kind into one number, tick * 10 + kind, so 500 means tick 50 with kind 0. Calls
// after the eighth are still counted but not stored, which keeps the array in bounds and an excess
// visible in the count.
u32 RecordIFrame(u32 kind)
{
    const u32 i = g_iframeCount++;
    if (i < 8) {
        g_iframeTicks[i] = VIO_LogicCtrlGetTimeoutCount() * 10 + kind;
    }
    return 0;
}

TEST(VioShareTest, ALocalKeyFramePeriodAsksOnItsMultiples)
{
    ExpectChildPasses([] {
        Direct d;
        VioSeams seams{};
        seams.adapter.forceEncOrDecReqIFrame = RecordIFrame;
        // Installed after Direct, which sets up seams of its own; the other way round the recorder
        // would be replaced.
        VioSetSeams(&seams);
        VIO_LogicCtrlSetReqIFrameTimeInterval(50, 0);
        // 160 ticks with a period of 50 reach the multiples 50, 100 and 150 and end before 200,
        // hence three requests.
        for (u32 i = 0; i < 160; i++) {
            Direct::Tick();
        }
        ASSERT_EQ(3u, g_iframeCount.load());
        EXPECT_EQ(500u, g_iframeTicks[0]);
        EXPECT_EQ(1000u, g_iframeTicks[1]);
        EXPECT_EQ(1500u, g_iframeTicks[2]);
    });
}

TEST(VioShareTest, TheKeyFrameRequestReachesMainControl)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(engine.WaitVioStarted());
        // A period of 1 asks on every tick, so the request comes quickly from the engine's own
        // timer.
        VIO_LogicCtrlSetReqIFrameTimeInterval(1, 0);
        ASSERT_TRUE(VctlInbox().WaitCount(VID_SUB_FORCE_REQIFRAME, 1));
        VIO_LogicCtrlSetReqIFrameTimeInterval(0, 0);
        // More than one request may have arrived by now, along with other messages, so the loop
        // picks them by number and checks each one found.
        for (const jvqvtest::Got &g : VctlInbox().All()) {
            if (g.msg.usMsgID == VID_SUB_FORCE_REQIFRAME) {
                EXPECT_EQ(TASKIDX_VIO, g.msg.ulSenderPid);
                EXPECT_EQ(0u, g.msg.ulParam1);
            }
        }
    });
}

TEST(VioShareTest, RequestsForMainControlArePassedOn)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(engine.WaitVioStarted());
        // The sub-number and first parameter are passed on under main control's own message
        // number: 97 and 4 here, 0 and 98 for the deletion below.
        ASSERT_EQ(0u, VIO_InterfaceNotifyMainEventMsg(TASKIDX_VCTL, VIO_E_MSG_SET_LOCAL_LOOP_ENABLE, 97, 4, 0));
        ASSERT_EQ(0u, VIO_InterfaceNotifyMainEventMsg(TASKIDX_VCTL, VIO_E_MSG_DELETE_ENCODER, 0, 98, 0));
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_START_LOCAL_LOOP, 1));
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_DEL_ENC_STM, 1));
        for (const jvqvtest::Got &g : VctlInbox().All()) {
            if (g.msg.usMsgID == VIDEO_START_LOCAL_LOOP) {
                EXPECT_EQ(97u, g.msg.usSubMsgID);
                EXPECT_EQ(4u, g.msg.ulParam1);
            } else if (g.msg.usMsgID == VIDEO_DEL_ENC_STM) {
                EXPECT_EQ(0u, g.msg.usSubMsgID);
                EXPECT_EQ(98u, g.msg.ulParam1);
            }
        }
    });
}

TEST(VioShareTest, ThreeDifferingLinkChecksRefreshOnce)
{
    ExpectChildPasses([] {
        Direct d;
        const u32 c0 = Commits();
        Direct::Handle(VIO_E_MSG_VLINK_FRESH_CHECK, 0);  // a first 0 is not remembered
        // Held against the remembered 5, the values 6 and 7 differ and the second 5 matches. The
        // match neither counts nor clears the count, so the 8 below is the third difference and
        // brings the commit.
        for (u16 v : { 5, 6, 7, 5 }) {
            Direct::Handle(VIO_E_MSG_VLINK_FRESH_CHECK, v);
        }
        EXPECT_EQ(c0, Commits());
        Direct::Handle(VIO_E_MSG_VLINK_FRESH_CHECK, 8);
        EXPECT_EQ(c0 + 1, Commits());
        // After the refresh the same 8 is no news, so a steady link value does not commit again.
        Direct::Handle(VIO_E_MSG_VLINK_FRESH_CHECK, 8);
        EXPECT_EQ(c0 + 1, Commits());
    });
}

}  // namespace
