// Output parameters and output sources by message: SET_VO_PARAM and
// SET_VO_SRC through their handlers, their commits, the wallpaper rate that
// follows the main output, and the failure reports main control hears.
#include <gtest/gtest.h>

#include "nuvi_testing_services.h"
#include "vio_output_support.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using viotest::Commits;
using viotest::OutDirect;
using viotest::TheOutputFakes;
using viotest::VctlInbox;

constexpr u32 kScreen = 31;
constexpr u32 kCamera = 0;
constexpr u32 kOut = 2;
// An output's picture has its own image number, 93 plus the port: output 2 owns image 95, output 0
// image 93.
constexpr u32 kOutImg = 93 + kOut;

// One picture covering a 1920x1080 output. The colour space is a parameter so that two sources can
// differ in that field alone.
VIO_S_VO_MULTIPIC OneScreen(u32 colorSpace = 3)
{
    VIO_S_VO_MULTIPIC mp = viotest::Layout(0, { { kScreen, 0, 0, 1920, 1080 } });
    mp.astMpSource[0].ColorSpace = colorSpace;
    return mp;
}

// The commit counter is the measure throughout: a changed source adds exactly one commit without a
// tick, an identical one adds none. Each step compares with the source applied before it, so the
// order matters.
TEST(VioOutputRoadTest, AnOutputShowsItsSourceAndCommitsAtOnce)
{
    ExpectChildPasses([] {
        OutDirect d;
        // The input is opened first so that the source posted later has a live 1920x1080 picture
        // to refer to.
        viotest::OpenInput(kScreen, 1920, 1080, 30);
        viotest::PostVoParam(kOut, viotest::OutputSet(1920, 1080, 60));
        const VioVoInfo *vo = VIO_LogicCtrlGetVoInfoPtr(kOut);
        EXPECT_EQ(1u, vo->Enable);
        EXPECT_EQ(60u, vo->frameRate);
        EXPECT_EQ(1920u, VIO_LogicCtrlGetImage(kOutImg)->width);
        auto eng = std::make_unique<VIO_S_OUT_ENG_INFO>();
        ASSERT_EQ(0u, VIO_OutEngCtrlGetEngineInfo(kOut, eng.get()));
        EXPECT_EQ(1920u, eng->stOutputInfo.width);
        EXPECT_EQ(60u, eng->stOutputInfo.frameRate);
        // Setting an output's parameters can leave a commit waiting for the second tick. Two ticks
        // let it out, so that c0 and the counts below cover the sources alone.
        OutDirect::Tick();
        OutDirect::Tick();
        const u32 c0 = Commits();
        viotest::PostVoSrc(kOut, OneScreen());
        EXPECT_EQ(c0 + 1, Commits());
        tagOS_S_VO_PARAM os{};
        ASSERT_TRUE(viotest::LastVo(kOut, &os));
        EXPECT_EQ(1u, os.bEnable);
        EXPECT_EQ(kOutImg, os.ImgNo);
        EXPECT_EQ(1u, os.bFull);
        ASSERT_EQ(1u, os.ulSubPicNum);
        EXPECT_EQ(kScreen, os.aSubImg[0].SrcImg);
        EXPECT_EQ(1920, os.aSubImg[0].dstRight);
        EXPECT_EQ(1080, os.aSubImg[0].dstBottom);
        EXPECT_EQ(1920, os.aSubImg[0].srcRight);
        // The OS value for colour space 3 is kept to compare with the one sent for 1. The test
        // requires that they differ, not what they are.
        const i32 colour = os.aSubImg[0].colorSpace;
        // The same source again changes nothing.
        viotest::PostVoSrc(kOut, OneScreen());
        EXPECT_EQ(c0 + 1, Commits());
        // A source that differs only in its colour space is applied.
        viotest::PostVoSrc(kOut, OneScreen(1));
        EXPECT_EQ(c0 + 2, Commits());
        ASSERT_TRUE(viotest::LastVo(kOut, &os));
        EXPECT_NE(colour, os.aSubImg[0].colorSpace);
        // No pictures: the output's image is off, at once.
        VIO_S_VO_MULTIPIC none = OneScreen();
        // The picture count alone empties the layout; the first source entry is still filled in
        // and must be ignored.
        none.udwMPicNum = 0;
        viotest::PostVoSrc(kOut, none);
        EXPECT_EQ(c0 + 3, Commits());
        // Switching off has to show in both places: the logic image of the output and the last
        // record sent to the OS layer.
        EXPECT_EQ(0u, VIO_LogicCtrlGetImage(kOutImg)->Enable);
        ASSERT_TRUE(viotest::LastVo(kOut, &os));
        EXPECT_EQ(0u, os.bEnable);
    });
}

TEST(VioOutputRoadTest, ABackgroundUnderAPictureReachesTheOsLayer)
{
    ExpectChildPasses([] {
        OutDirect d;
        viotest::OpenInput(kCamera, 1280, 720, 30);
        // The background is an input in its own right, so it is opened like the camera; it appears
        // below as SrcImg 23.
        viotest::OpenInput(23, 1920, 1080, 30);  // the background picture
        // Outputs 2 and 9 get the same parameters and layout, so the different sub-picture counts
        // below can come from the port alone.
        for (u32 port : { kOut, 9u }) {
            viotest::PostVoParam(port, viotest::OutputSet(1920, 1080, 60));
            VIO_S_VO_MULTIPIC mp = viotest::Layout(0, { { kCamera, 640, 360, 640, 360 } });
            VIO_S_MP_SOURCE &s = mp.astMpSource[0];
            // Turns on the background described by the B fields. It spans 480 to 1440 across and
            // 270 to 810 down, which leaves 160 and 90 pixels around the 640x360 picture placed at
            // 640,360.
            s.isSurface = 1;
            s.BX = 480;
            s.BY = 270;
            s.BWidth = 960;
            s.BHeight = 540;
            s.BZ = 1;
            s.DZ = 3;
            viotest::PostVoSrc(port, mp);
        }
        tagOS_S_VO_PARAM os{};
        ASSERT_TRUE(viotest::LastVo(kOut, &os));
        ASSERT_EQ(2u, os.ulSubPicNum);
        // The camera comes first and the background second, although the background has the lower
        // Z value (1 against 3).
        EXPECT_EQ(kCamera, os.aSubImg[0].SrcImg);
        EXPECT_EQ(23u, os.aSubImg[1].SrcImg);
        EXPECT_EQ(480, os.aSubImg[1].dstLeft);
        // The OS record holds edges, not sizes: 480 + 960 = 1440.
        EXPECT_EQ(1440, os.aSubImg[1].dstRight);
        ASSERT_TRUE(viotest::LastVo(9, &os));
        // Output 9 sends the camera picture without the background.
        EXPECT_EQ(1u, os.ulSubPicNum);
    });
}

TEST(VioOutputRoadTest, ClosingSomeOutputsCommitsAtOnceAndOthersOnTheSecondTick)
{
    ExpectChildPasses([] {
        OutDirect d;
        // The last field is the number of ticks before the commit is due; 0 means that the request
        // itself commits.
        struct Case {
            u32 port, enable, ticks;
        };
        // The same port can behave both ways: closing output 10 commits at once, opening it waits.
        // Output 30 commits at once either way, while closing 9 or 0 waits.
        const Case cases[] = { { 30, 0, 0 }, { 10, 0, 0 }, { 30, 1, 0 }, { 9, 0, 2 }, { 10, 1, 2 }, { 0, 0, 2 } };
        for (const Case &c : cases) {
            // Clears a commit left waiting by the case before, which would otherwise be counted in
            // this one.
            OutDirect::Tick();
            OutDirect::Tick();
            const u32 c0 = Commits();
            viotest::PostVoParam(c.port, viotest::OutputSet(1280, 720, 30, c.enable));
            for (u32 t = 0; t < c.ticks; t++) {
                // Checked before each tick, so a commit that came with the request or on the first
                // tick fails here. With 0 ticks the loop is skipped.
                EXPECT_EQ(c0, Commits()) << "port " << c.port << " tick " << t;
                OutDirect::Tick();
            }
            EXPECT_EQ(c0 + 1, Commits()) << "port " << c.port;
        }
    });
}

// The cases run on one engine state, and a rate is sent when the main output's frame rate changes,
// so each row depends on the rows above it.
TEST(VioOutputRoadTest, TheWallpapersFollowTheMainOutputsFrameRate)
{
    ExpectChildPasses([] {
        OutDirect d;
        // Both wallpapers start at 60, a rate that no case sets, so a value of 25 or 30 later must
        // come from the code under test.
        viotest::OpenInput(VIO_WALLPAPER_LEFT, 1920, 1080, 60);
        viotest::OpenInput(VIO_WALLPAPER_RIGHT, 1920, 1080, 60);
        struct Case {
            u8 fps;
            u32 mainOut;
            // The rates expected to be sent for this case; an empty list means that nothing may be
            // sent.
            std::vector<u32> rates;
        };
        // Traced: 50 gives 25, 30 gives 30, a second 30 gives nothing, 60 on a non-main output
        // gives nothing, and 24 falls back to 30.
        const Case cases[] = {
            { 50, 1, { 25 } },      // from 0 to 50
            { 30, 1, { 30 } },      // 50 to 30
            { 30, 1, {} },          // unchanged
            { 60, 0, {} },          // not the main output
            { 24, 1, { 30 } },      // a rate without a wallpaper rate
        };
        for (const Case &c : cases) {
            {
                // Each case starts from an empty list. The inner block drops the lock before the
                // request is posted.
                std::lock_guard<std::mutex> lock(TheOutputFakes().mutex);
                TheOutputFakes().wallpaperRates.clear();
            }
            viotest::PostVoParam(0, viotest::OutputSet(1920, 1080, c.fps, 1, c.mainOut));
            std::lock_guard<std::mutex> lock(TheOutputFakes().mutex);
            EXPECT_EQ(c.rates, TheOutputFakes().wallpaperRates) << static_cast<int>(c.fps);
            if (!c.rates.empty()) {
                // One recorded rate serves both wallpapers, so left and right must end up equal.
                EXPECT_EQ(c.rates[0], g_stVioState.astViInfo[VIO_WALLPAPER_LEFT].FrameRate);
                EXPECT_EQ(c.rates[0], g_stVioState.astViInfo[VIO_WALLPAPER_RIGHT].FrameRate);
            }
        }
        // Output 0 sets display 0's parameters each time.
        std::lock_guard<std::mutex> lock(TheOutputFakes().mutex);
        // Five cases give five entries, so the display is set even where the rate is unchanged or
        // the output is not the main one.
        ASSERT_EQ(5u, TheOutputFakes().displays.size());
        // The display gets the output's own 24, not the 30 chosen for the wallpapers.
        EXPECT_EQ((std::vector<u32>{ 0, 1920, 1080, 24 }), TheOutputFakes().displays.back());
    });
}

// The calls return 0 because they report the posting of a request, not its outcome. A failure is
// found later, when the message is handled, and comes back as a message to main control.
TEST(VioOutputRoadTest, AFailedOutputRequestIsReportedToMainControl)
{
    ExpectChildPasses([] {
        viotest::Engine engine({ "VIO" }, viotest::kOutputChipCap);
        ASSERT_TRUE(engine.WaitVioStarted());
        viotest::InstallOutputFakes();
        // Output 3 was never enabled: its source is refused.
        VIO_S_VO_MULTIPIC mp = OneScreen();
        ASSERT_EQ(0u, VIO_SetVoSrc(3, &mp));
        // Handling is asynchronous, so the test waits for the report before it reads the inbox.
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_VIO_REQUEST_FAILED, 1));
        jvqvtest::Got got = VctlInbox().All().back();
        // The report names the failed request by its sub-message number and the output by
        // ulParam1, which is what tells one failure from another.
        EXPECT_EQ(VIO_E_MSG_SET_VO_SRC, got.msg.usSubMsgID);
        EXPECT_EQ(3u, got.msg.ulParam1);
        // An output port past the last.
        VIO_S_OUTPUT_SET set = viotest::OutputSet(1280, 720, 30);
        ASSERT_EQ(0u, VIO_SetVoParam(VIO_E_OUTPUT_INDEX_BUTT, &set));
        // The inbox keeps earlier reports, so the second failure brings the count to 2.
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_VIO_REQUEST_FAILED, 2));
        got = VctlInbox().All().back();
        EXPECT_EQ(VIO_E_MSG_SET_VO_PARAM, got.msg.usSubMsgID);
        EXPECT_EQ(VIO_E_OUTPUT_INDEX_BUTT, got.msg.ulParam1);
        // A good pair is not reported.
        ASSERT_EQ(0u, VIO_SetVoParam(3, &set));
        ASSERT_EQ(0u, VIO_SetVoSrc(3, &mp));
        // Waits until the posted requests are handled. Without it, an unchanged count could just
        // mean that they had not run yet.
        ASSERT_TRUE(viotest::Drain());
        EXPECT_EQ(2u, VctlInbox().Count(VIDEO_VIO_REQUEST_FAILED));
    });
}

// The link follows a state, not each request: creating raises the notified flag and sends one
// message, and emptying the output clears the flag and sends one delete.
TEST(VioOutputRoadTest, AnAiOutputAsksTheMasterForItsAnalysisLinkOnce)
{
    ExpectChildPasses([] {
        viotest::Engine engine({ "VIO" }, viotest::kOutputChipCap);
        ASSERT_TRUE(engine.WaitVioStarted());
        viotest::InstallOutputFakes();
        constexpr u32 kAiOut = 13;
        constexpr u32 kAnalysed = 36;  // an input of port type 21
        VIO_S_OUTPUT_SET set = viotest::OutputSet(1280, 720, 30);
        ASSERT_EQ(0u, VIO_SetVoParam(kAiOut, &set));
        VIO_S_VO_MULTIPIC mp = viotest::Layout(0, { { kAnalysed, 0, 0, 1280, 720 } });
        ASSERT_EQ(0u, VIO_SetVoSrc(kAiOut, &mp));
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_NOTIFY_MASTER_CREATE_AI_LINK, 1));
        EXPECT_EQ(1u, VioAiLinkNotified());
        // A source of another port type asks for nothing more.
        VIO_S_VO_MULTIPIC camera = viotest::Layout(0, { { kCamera, 0, 0, 1280, 720 } });
        ASSERT_EQ(0u, VIO_SetVoSrc(kAiOut, &camera));
        VIO_S_VO_MULTIPIC none = camera;
        // An output without pictures needs no link, so this is the step that brings the delete
        // message.
        none.udwMPicNum = 0;
        ASSERT_EQ(0u, VIO_SetVoSrc(kAiOut, &none));
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_NOTIFY_MASTER_DELETE_AI_LINK, 1));
        EXPECT_EQ(0u, VioAiLinkNotified());
        // Deleted once: a second empty source sends nothing.
        none.udwAdpMode = 1;
        ASSERT_EQ(0u, VIO_SetVoSrc(kAiOut, &none));
        ASSERT_TRUE(viotest::Drain());
        // The totals are read after the drain, so a late duplicate would be counted.
        EXPECT_EQ(1u, VctlInbox().Count(VIDEO_NOTIFY_MASTER_CREATE_AI_LINK));
        EXPECT_EQ(1u, VctlInbox().Count(VIDEO_NOTIFY_MASTER_DELETE_AI_LINK));
        EXPECT_EQ(0u, VctlInbox().Count(VIDEO_VIO_REQUEST_FAILED));
    });
}

TEST(VioOutputRoadTest, ShortRecordsAreRefusedAndReleased)
{
    ExpectChildPasses([] {
        OutDirect d;
        const u32 c0 = Commits();
        // Both handlers get the same two bad inputs: a record of 16 bytes, too short for its type,
        // and no record at all.
        for (u16 id : { static_cast<u16>(VIO_E_MSG_SET_VO_PARAM), static_cast<u16>(VIO_E_MSG_SET_VO_SRC) }) {
            // The record comes from the module's own allocator because the handler takes it over
            // and releases it, even when it refuses it. The test must not free it.
            void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, 16);
            std::memset(rec, 0, 16);
            OutDirect::Handle(id, kOut, reinterpret_cast<uintptr_t>(rec), 16);
            OutDirect::Handle(id, kOut, 0, 0);
        }
        // Neither the output's state nor the commit count may move after a refusal.
        EXPECT_EQ(0u, VIO_LogicCtrlGetVoInfoPtr(kOut)->Enable);
        EXPECT_EQ(c0, Commits());
    });
}

TEST(VioOutputRoadTest, TheRemoteMouseFollowsACaptureHandleOnOutputsZeroAndOne)
{
    ExpectChildPasses([] {
        OutDirect d;
        viotest::OpenInput(kScreen, 1920, 1080, 30);
        viotest::PostVoParam(0, viotest::OutputSet(1920, 1080, 60));
        viotest::PostVoSrc(0, OneScreen());
        // The call names the input, and the code finds the outputs that show it; output 0 has it
        // as its first sub-picture.
        ASSERT_EQ(0u, VIO_LogicCtrlSetMouseIndependent(kScreen, 1));
        EXPECT_EQ(1u, VIO_LogicCtrlGetVoInfoPtr(0)->VoSrcInfo.astSubPicSrc[0].mouseIndepFlag);
        // The flag is held twice, in the output's information and in its image 93, and both copies
        // have to follow.
        EXPECT_EQ(1u, VIO_LogicCtrlGetImage(93)->VoSrcInfo.astSubPicSrc[0].mouseIndepFlag);
        // Output 1 was never enabled. That gives a warning but no error, as the call above still
        // returned 0.
        EXPECT_TRUE(viotest::DebugLogHas("WARNING: Vo[1] is not enabled."));
        ASSERT_EQ(0u, VIO_LogicCtrlSetMouseIndependent(kScreen, 0));
        EXPECT_EQ(0u, VIO_LogicCtrlGetImage(93)->VoSrcInfo.astSubPicSrc[0].mouseIndepFlag);
    });
}

}  // namespace
