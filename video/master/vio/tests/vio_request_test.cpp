// The input/output control's requests to other parts: dynamic wallpapers to
// main control, the output display mode, AI output links to VIMG, the
// pan-tilt-zoom, cut-out, camera, cursor and encoder-error requests to the
// OS video layer, and overlays and watermarks reaching an input's
// configuration through the logic execution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "jvqv_msg_list.h"
#include "vio_logic.h"
#include "vio_request_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using viorequest::Calls;
using viorequest::Direct;
using viorequest::OsCall;
using viorequest::SetOsResult;
using viotest::DebugLogHas;
using viotest::TheFakes;
using viotest::VctlInbox;

// Picks the calls of one entry out of a snapshot of the log, in the order they were made. The
// result can be empty, so back() may be used only when such a call is known to have been recorded.
std::vector<OsCall> CallsOf(const std::string &what)
{
    std::vector<OsCall> out;
    for (const OsCall &c : Calls()) {
        if (c.what == what) {
            out.push_back(c);
        }
    }
    return out;
}

// ---- dynamic wallpaper, display mode, AI outputs ----

TEST(VioRelayTest, TheDynamicWallpaperReachesMainControlWhole)
{
    ExpectChildPasses([] {
        viotest::Engine engine({ "VIO" }, viorequest::kChipCap);
        // The fakes are installed after the VIO has started, so they replace the table the running
        // engine uses from then on.
        ASSERT_TRUE(engine.WaitVioStarted());
        viorequest::Install();
        // The client's record: two paths of 1024 bytes, each of 255 characters.
        std::vector<char> client(2 * VIO_NORTH_WALLPAPER_LEN, '\0');
        // The nine characters of the directory and 246 letters make 255, the longest path that
        // fits into 256 bytes with its terminator.
        const std::string left = "/data/wp/" + std::string(246, 'l');
        const std::string right = "/data/wp/" + std::string(246, 'r');
        ASSERT_EQ(255u, left.size());
        std::memcpy(client.data(), left.data(), left.size());
        std::memcpy(client.data() + VIO_NORTH_WALLPAPER_LEN, right.data(), right.size());
        // The result only tells that the request was posted. The VIO task handles it and passes it
        // on to main control, so the test has to wait for the inbox.
        ASSERT_EQ(0u, VIO_SetDynamicWallpapersStm(client.data()));
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_SET_WALLPAPER_STM, 1));
        for (const jvqvtest::Got &g : VctlInbox().All()) {
            if (g.msg.usMsgID != VIDEO_SET_WALLPAPER_STM) {
                continue;
            }
            // The record is packed anew on its way: the client's paths lie 1024 bytes apart, main
            // control's 256 bytes apart, so 2 * 256 = 512 bytes arrive. The second path is
            // therefore looked for at VIO_WALLPAPER_PATH_LEN below.
            EXPECT_EQ(512u, g.msg.ulParam2);
            const char *buf = reinterpret_cast<const char *>(static_cast<uintptr_t>(g.msg.ulParam1));
            ASSERT_NE(nullptr, buf);
            EXPECT_EQ(left, std::string(buf));
            EXPECT_EQ(right, std::string(buf + VIO_WALLPAPER_PATH_LEN));
            (void)JVQV_ReturnBuffer(const_cast<char *>(buf), 512, JVQV_BUFFER_MSG);
        }
        // A record of another length is refused, freed, and nothing goes on.
        void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, 100);
        // The record comes from the VIO's own allocator because its receiver frees it. It is
        // filled with letters and has no terminator, so its length is all that can be relied on.
        std::memset(rec, 'x', 100);
        // Posting succeeds although the length is wrong, because the length is checked when the
        // message is handled. The log and the inbox are looked at after Drain for that reason.
        ASSERT_EQ(0u, VIO_InterfaceNotifyMainEventMsg(TASKIDX_VCTL, VIO_E_MSG_SET_DYNAMICWP_STM, 0,
                                                      reinterpret_cast<uintptr_t>(rec), 100));
        ASSERT_TRUE(viotest::Drain());
        EXPECT_TRUE(DebugLogHas("ERROR: wallpaper param length[100] is invalid."));
        EXPECT_EQ(1u, VctlInbox().Count(VIDEO_SET_WALLPAPER_STM));
        EXPECT_EQ(1u, VIO_LogicCtrlSetDynamicWallpaper(nullptr));
    });
}

TEST(VioRelayTest, TheDisplayModeIsMappedAndAFailureOnlyLogged)
{
    ExpectChildPasses([] {
        Direct d;
        struct Case {
            i32 mode;
            u32 frame;
            u32 osMode;
        };
        // Modes 0 and 2 keep their number, while 5 and -1 stand for values outside the known ones
        // and both become 3. The frame rate is passed on as it is, even 0.
        const Case cases[] = { { 0, 30, 0 }, { 2, 60, 2 }, { 5, 1, 3 }, { -1, 0, 3 } };
        for (const Case &c : cases) {
            EXPECT_EQ(0u, VIO_LogicCtrlSetOutputDisplayMode(c.mode, c.frame));
            const OsCall last = CallsOf("display").back();
            EXPECT_EQ(c.osMode, last.port) << c.mode;
            EXPECT_EQ(c.frame, last.words[0]) << c.mode;
        }
        // The OS answer 7 is seen by the inner function, which returns it, as the last line shows.
        // The logic control above it writes a second log line and still returns 0, so its callers
        // do not learn of the failure.
        SetOsResult(7);
        EXPECT_EQ(0u, VIO_LogicCtrlSetOutputDisplayMode(1, 25));
        EXPECT_TRUE(DebugLogHas("ERROR: Set OS OutputDisplayMode failed! osDisplayMode:[1] frame:[25]."));
        EXPECT_TRUE(DebugLogHas("ERROR: VIO_SetOsOutputDisplayMode Error! displayMode:[1] frame:[25]."));
        EXPECT_EQ(7u, VIO_SetOsOutputDisplayMode(1, 25));
    });
}

VIO_S_AI_CONNECT Link(u8 connect, u32 img, u32 in, u32 out, u32 value)
{
    VIO_S_AI_CONNECT r{};
    r.connect = connect;
    r.imgType = img;
    r.inEngNo = in;
    r.outEngNo = out;
    r.value = value;
    return r;
}

void ExpectLink(const viorequest::AiLink &got, const VIO_S_AI_CONNECT &want)
{
    EXPECT_EQ(JVQV_IMG_SET_AI_PORT_CONNECT_STATE, got.msgId);
    // The length is checked along with the fields because VimgHandler copies the record only if
    // the length matches its size. With another length the fields would read as 0, which a
    // disconnection could partly match.
    EXPECT_EQ(24u, got.length);
    EXPECT_EQ(want.connect, got.rec.connect);
    EXPECT_EQ(want.imgType, got.rec.imgType);
    EXPECT_EQ(want.inEngNo, got.rec.inEngNo);
    EXPECT_EQ(want.outEngNo, got.rec.outEngNo);
    EXPECT_EQ(want.value, got.rec.value);
}

TEST(VioRelayTest, AiOutputLinksReachVimg)
{
    ExpectChildPasses([] {
        viotest::Engine engine({ "VIO" }, viorequest::kChipCap);
        ASSERT_TRUE(engine.WaitVioStarted());
        viorequest::Install();
        // Needs the running message system, so it is made after the engine. As the later object it
        // is also destroyed first, while that system is still there for unregistering the task.
        viorequest::Vimg vimg;
        // Connections only to the AI outputs 12..16; disconnections to any.
        VioSetAiPortConnectState(31, 13, 1, 7);
        ASSERT_TRUE(vimg.WaitCount(1));
        // Input 31 appears twice, as the image type and as the input engine, since both have the
        // number 31 for this input.
        ExpectLink(vimg.Links()[0], Link(1, 31, 31, 13, 7));
        // 17 and 11 are the nearest outputs outside 12 to 16. Neither may send a link, which the
        // next check confirms: the second link received is the disconnection that follows.
        EXPECT_EQ(1u, VioLogicctrlSetAiPortConnectState(1, 31, 17, 0));
        EXPECT_EQ(1u, VioLogicctrlSetAiPortConnectState(1, 31, 11, 0));
        VioSetAiPortConnectState(31, 11, 0, 0);
        ASSERT_TRUE(vimg.WaitCount(2));
        // A disconnection carries the output alone. The input 31 given by the caller is not passed
        // on, and the image, engine and value are 0.
        ExpectLink(vimg.Links()[1], Link(0, 0, 0, 11, 0));
        EXPECT_EQ(1u, VioLogicctrlSetAiPortConnectState(1, VIO_E_INPUT_INDEX_BUTT, 13, 0));
        // Closing input 0 disconnects the enabled AI outputs only.
        g_stVioState.astVoInfo[12].settings.bEnable = 1;
        // The flags are written straight into the shared state, without configuring the outputs.
        // 13, 14 and 16 are not enabled here, so closing the input must skip them, even 13, which
        // was linked above.
        g_stVioState.astVoInfo[15].settings.bEnable = 1;
        // The input is opened first so that there is something to close. Both requests are handled
        // by the VIO task, hence the Drain before the links are counted.
        ASSERT_EQ(0u, VIO_OpenViPort(0));
        ASSERT_EQ(0u, VIO_CloseViPort(0));
        ASSERT_TRUE(viotest::Drain());
        ASSERT_TRUE(vimg.WaitCount(4));
        const auto links = vimg.Links();
        // WaitCount is content with more than four links, so the exact number is checked here to
        // rule out one for an output that is not enabled.
        ASSERT_EQ(4u, links.size());
        ExpectLink(links[2], Link(0, 0, 0, 12, 0));
        ExpectLink(links[3], Link(0, 0, 0, 15, 0));
    });
}

TEST(VioRelayTest, EncoderStream255IsRefusedBeforeTheAdapter)
{
    ExpectChildPasses([] {
        Direct d;
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlSetEncStart(255));
        EXPECT_TRUE(DebugLogHas("ERROR: vio set enc start fail, enchandle:255"));
    });
}

// ---- requests to the OS video layer ----

TEST(VioRequestTest, EptzMovesReachTheOsLayerAsItsRectangle)
{
    ExpectChildPasses([] {
        Direct d;
        struct Case {
            u32 port;
            bool withRect;
            i32 move;
            u32 result;          // of the VIO
            u32 osIn;            // 0: no OS call
            u32 osMove;
            u32 osRect[5];
        };
        // Port 36 is OS input 67 and port 0 is OS input 0. The limit on moves is compared as a
        // signed number, so 8 passes, 9 is refused and -1 slips under the limit and is sent as 9.
        // Ports 92 and 16 fail before the OS layer is called.
        const Case cases[] = {
            { 36, true, 3, 0, 67, 3, { 100, 50, 1380, 770, 0 } },
            { 0, false, 8, 0, 0, 8, {} },
            { 36, false, -1, 0, 67, 9, {} },   // signed: passes, maps to 9
            { 36, true, 9, VIO_ERR, 0, 0, {} },
            { 92, true, 0, VIO_ERR, 0, 0, {} },
            { 16, true, 0, VIO_ERR, 0, 0, {} },  // no OS input
        };
        // The VIO's order is width, height, left, top. The OS gets corners: left 100, top 50,
        // right 100 + 1280 = 1380, bottom 50 + 720 = 770, and a fifth word of 0.
        const u32 rect[4] = { 1280, 720, 100, 50 };
        for (const Case &c : cases) {
            // The log keeps the calls of earlier rows, so a row is judged by how much the list has
            // grown.
            const size_t before = CallsOf("move").size();
            EXPECT_EQ(c.result, VIO_SetViPortEptzParams(c.port, c.withRect ? rect : nullptr, c.move)) << c.port;
            const auto moves = CallsOf("move");
            if (c.result != 0) {
                EXPECT_EQ(before, moves.size()) << c.port << " " << c.move;
                continue;
            }
            ASSERT_EQ(before + 1, moves.size());
            const OsCall &m = moves.back();
            EXPECT_EQ(c.osIn, m.port);
            // A missing rectangle has to reach the OS as a null pointer and not as a rectangle of
            // zeros, which is what hasRecord tells apart.
            EXPECT_EQ(c.withRect, m.hasRecord);
            EXPECT_EQ(c.osMove, m.words[5]);
            if (c.withRect) {
                EXPECT_EQ(std::vector<u32>(c.osRect, c.osRect + 5), std::vector<u32>(m.words.begin(), m.words.begin() + 5));
            }
        }
        // The OS answers 1, but the caller gets VIO_ERR: the OS result itself is not passed up.
        SetOsResult(1);
        EXPECT_EQ(VIO_ERR, VIO_SetViPortEptzParams(36, nullptr, 2));
        EXPECT_TRUE(DebugLogHas("ERROR: Set OS InputNo[67] enMove[2] failed!"));
    });
}

// Fills all the regions whatever count is asked for, so that a region copied by mistake beyond the
// count would be noticed. The values depend on the region i and the rectangle k, which shows up
// any mix-up: region 2, rectangle 1 has width 642, height 361, left 20 and top 20.
VIO_S_CUTOUT_PARAM CutOut(u32 regions)
{
    VIO_S_CUTOUT_PARAM p{};
    p.roiNum = regions;
    for (u32 i = 0; i < VIO_CUTOUT_REGION_MAX; i++) {
        p.region[i].id = i;
        for (u32 k = 0; k < 3; k++) {
            p.region[i].rect[k] = VIO_S_RECT{ 640 + i, 360 + k, 10 * i, 20 * k };
        }
        p.region[i].flag[0] = static_cast<u8>(i);
        p.region[i].flag[1] = 1;
    }
    return p;
}

TEST(VioRequestTest, ACutOutOfMoreThanSixRegionsIsRefused)
{
    ExpectChildPasses([] {
        Direct d;
        // One region is the smallest count tried here and six the largest that is accepted.
        for (u32 n : { 1u, 6u }) {
            const VIO_S_CUTOUT_PARAM p = CutOut(n);
            ASSERT_EQ(0u, VIO_SetViPortCutoutParams(36, &p));
            const OsCall c = CallsOf("cutout").back();
            EXPECT_EQ(67u, c.port);
            // The recorded words are put back into the OS structure, so the checks can use its
            // field names and do not depend on its layout.
            tagOS_S_CUTOUT_PARAM os{};
            std::memcpy(&os, c.words.data(), sizeof(os));
            ASSERT_EQ(n, os.num);
            for (u32 i = 0; i < n; i++) {
                EXPECT_EQ(i, os.region[i].id);
                for (u32 k = 0; k < 3; k++) {
                    // The two rectangles order their fields differently: the VIO has width and
                    // height first, the OS left and top. The conversion must go field by field, as
                    // a plain block copy would swap position and size.
                    EXPECT_EQ(10 * i, os.region[i].rect[k].left);
                    EXPECT_EQ(20 * k, os.region[i].rect[k].top);
                    EXPECT_EQ(640 + i, os.region[i].rect[k].width);
                    EXPECT_EQ(360 + k, os.region[i].rect[k].height);
                }
                EXPECT_EQ(i, os.region[i].flag[0]);
                EXPECT_EQ(1u, os.region[i].flag[1]);
            }
            // The source had a width of 640 + i here too, so a 0 shows that the regions past the
            // count were not copied.
            for (u32 i = n; i < OS_CUTOUT_REGION_MAX; i++) {
                EXPECT_EQ(0u, os.region[i].rect[0].width);
            }
        }
        EXPECT_TRUE(DebugLogHas("INFO: Set OS InputNo[67] Cutout Param, left[0] top[0] Width[640] Height[360]"));
        const size_t sent = CallsOf("cutout").size();
        // 7 is the first count too many, the others lie further out. The size taken before shows
        // that none of them reached the OS layer.
        for (u32 n : { 7u, 15u, 16u }) {
            const VIO_S_CUTOUT_PARAM p = CutOut(n);
            EXPECT_EQ(VIO_ERR, VIO_SetViPortCutoutParams(36, &p)) << n;
        }
        EXPECT_EQ(sent, CallsOf("cutout").size());
        const VIO_S_CUTOUT_PARAM one = CutOut(1);
        EXPECT_EQ(VIO_ERR, VIO_SetViPortCutoutParams(17, &one));  // no OS input
        // The port and the count are valid this time, so the failure comes from the OS layer
        // alone.
        SetOsResult(1);
        EXPECT_EQ(VIO_ERR, VIO_SetViPortCutoutParams(36, &one));
        EXPECT_TRUE(DebugLogHas(
            "ERROR: Set OS InputNo[67] Cutout Param failed! left[0] top[0] width[640] height[360]"));
    });
}

TEST(VioRequestTest, AReadBackOutsideOneToSixIsRefused)
{
    ExpectChildPasses([] {
        Direct d;
        {
            // The block ends the lock before the VIO is called. The Location fake takes the same
            // mutex on this thread and would otherwise block for good.
            std::lock_guard<std::mutex> lock(viorequest::TheOs().mutex);
            tagOS_S_CUTOUT_PARAM &os = viorequest::TheOs().location;
            os.num = 2;
            for (u32 i = 0; i < OS_CUTOUT_REGION_MAX; i++) {
                os.region[i].id = 40 + i;
                os.region[i].rect[0] = tagOS_S_CUTOUT_RECT{ 100 + i, 50, 1280, 720 };
                os.region[i].flag[1] = 3;
            }
        }
        VIO_S_CUTOUT_PARAM got{};
        got.region[2].id = 99;  // past the count: left alone
        // Port 37 is OS input 68. The call is logged under the OS number.
        ASSERT_EQ(0u, VIO_GetViPortCurCutoutParams(37, &got));
        EXPECT_EQ(68u, CallsOf("location").back().port);
        ASSERT_EQ(2u, got.roiNum);
        for (u32 i = 0; i < 2; i++) {
            EXPECT_EQ(40 + i, got.region[i].id);
            EXPECT_EQ(1280u, got.region[i].rect[0].width);
            EXPECT_EQ(720u, got.region[i].rect[0].height);
            EXPECT_EQ(100 + i, got.region[i].rect[0].left);
            EXPECT_EQ(50u, got.region[i].rect[0].top);
            EXPECT_EQ(3u, got.region[i].flag[1]);
        }
        EXPECT_EQ(99u, got.region[2].id);
        // A count of 0 is refused when read back, just like 7 and more. The OS call itself
        // succeeds in these rounds, so the count is the reason for the failure.
        for (u32 n : { 0u, 7u, 15u, 16u }) {
            {
                std::lock_guard<std::mutex> lock(viorequest::TheOs().mutex);
                viorequest::TheOs().location.num = n;
            }
            // A new record for each round, so that roiNum 0 below shows that the refused count was
            // not stored.
            VIO_S_CUTOUT_PARAM again{};
            EXPECT_EQ(VIO_ERR, VIO_GetViPortCurCutoutParams(37, &again)) << n;
            EXPECT_EQ(0u, again.roiNum) << n;
            EXPECT_TRUE(DebugLogHas("ERROR: roiNum[" + std::to_string(n) + "] invalid")) << n;
        }
        EXPECT_EQ(VIO_ERR, VIO_GetViPortCurrentLocation(92, &got));
        // The stored count is still 16 from the last round, but the OS error is looked at first,
        // so another log line is expected than the one for a bad count.
        SetOsResult(1);
        EXPECT_EQ(VIO_ERR, VIO_GetViPortCurCutoutParams(37, &got));
        EXPECT_TRUE(DebugLogHas("ERROR: Get OS InputNo[68] OS_GetCurrentLocation failed!"));
    });
}

TEST(VioRequestTest, SpeedPanTiltAndZoomAreCheckedAndMapped)
{
    ExpectChildPasses([] {
        Direct d;
        struct Case {
            const char *what;
            u32 port;
            u32 value;
            u32 result;
            u32 osValue;  // when passed on
        };
        // Speed is limited as a signed number: 2 passes, 3 is refused, and 0xFFFFFFFF counts as
        // -1, passes and is sent as 2. Pan-tilt and zoom values are passed on unchanged here. The
        // failures differ as well: speed returns VIO_ERR, the other two return 1.
        const Case cases[] = {
            { "speed", 36, 2, 0, 2 },        { "speed", 36, 0xFFFFFFFFu, 0, 2 },  // -1 passes, maps to 2
            { "speed", 36, 3, VIO_ERR, 0 },  { "speed", 92, 1, VIO_ERR, 0 },
            { "pantilt", 36, 77, 0, 77 },    { "pantilt", 92, 77, 1, 0 },         { "pantilt", 44, 77, 1, 0 },
            { "zoom", 38, 5, 0, 5 },         { "zoom", 95, 5, 1, 0 },
        };
        for (const Case &c : cases) {
            const size_t before = CallsOf(c.what).size();
            const std::string w = c.what;
            u32 r = 0;
            if (w == "speed") {
                r = VIO_SetOsEptzMoveSpeed(c.port, c.value);
            } else if (w == "pantilt") {
                r = VIO_SetOsEptzPanTiltParam(c.port, c.value);
            } else {
                r = VIO_SetOsEptzZoomParam(c.port, c.value);
            }
            EXPECT_EQ(c.result, r) << w << " " << c.port << " " << c.value;
            const auto calls = CallsOf(c.what);
            if (c.result != 0) {
                EXPECT_EQ(before, calls.size()) << w << " " << c.port;
                continue;
            }
            ASSERT_EQ(before + 1, calls.size());
            // The expected OS input is taken from the VIO's own mapping, so this line checks that
            // the request uses that mapping and not that the mapping is right. The log lines below
            // fix two of its values, 36 to 67 and 38 to 69.
            EXPECT_EQ(VIO_GetInputIndexByVideo(c.port), calls.back().port);
            EXPECT_EQ(c.osValue, calls.back().words[0]) << w;
        }
        SetOsResult(1);
        EXPECT_EQ(1u, VIO_SetOsEptzZoomParam(38, 4));
        EXPECT_TRUE(DebugLogHas("ERROR: Set OS InputNo[69] zoomValue[4] failed!"));
        EXPECT_EQ(VIO_ERR, VIO_SetOsEptzMoveSpeed(36, 1));
        EXPECT_TRUE(DebugLogHas("ERROR: Set OS InputNo[67] enSpeed[1] failed!"));
    });
}

TEST(VioRequestTest, TheBoundaryStateIsCopiedBack)
{
    ExpectChildPasses([] {
        Direct d;
        {
            // As in the cut-out test, the lock has to end before the VIO is called, because the
            // State fake takes it too.
            std::lock_guard<std::mutex> lock(viorequest::TheOs().mutex);
            const u32 s[6] = { 1, 0, 0, 1, 1, 0 };
            std::memcpy(viorequest::TheOs().state, s, sizeof(s));
        }
        // Filled with 9, a value the prepared state does not contain, so a word that was not
        // written back would stand out.
        u32 state[6] = { 9, 9, 9, 9, 9, 9 };
        ASSERT_EQ(0u, VIO_GetCurrentEptzCutState(39, state));
        EXPECT_EQ(70u, CallsOf("state").back().port);
        EXPECT_EQ((std::vector<u32>{ 1, 0, 0, 1, 1, 0 }), std::vector<u32>(state, state + 6));
        // A null output and port 92 are refused by the VIO itself: the OS result is still 0 at
        // this point.
        EXPECT_EQ(VIO_ERR, VIO_GetOsCurrentEptzState(39, nullptr));
        EXPECT_EQ(VIO_ERR, VIO_GetOsCurrentEptzState(92, state));
        SetOsResult(1);
        EXPECT_EQ(VIO_ERR, VIO_GetOsCurrentEptzState(39, state));
        EXPECT_TRUE(DebugLogHas("ERROR: Get OS InputNo[70] enEptzState failed!"));
    });
}

TEST(VioRequestTest, OnlyPortZeroMovesTheInnerCameraFlag)
{
    ExpectChildPasses([] {
        Direct d;
        // The flag starts as open, so the first change that can be seen is closing the camera.
        EXPECT_EQ(1u, VioGetInnerCameraOpenState());
        // The request for port 3 does reach the OS layer and succeeds. Only the flag is left
        // alone, because it belongs to port 0.
        ASSERT_EQ(0u, VIO_ChangeCamStatus(3, 0));
        EXPECT_EQ(3u, CallsOf("camera").back().port);
        EXPECT_EQ(1u, VioGetInnerCameraOpenState());
        ASSERT_EQ(0u, VIO_ChangeCamStatus(0, 0));
        EXPECT_EQ(0u, VioGetInnerCameraOpenState());
        SetOsResult(1);
        EXPECT_EQ(VIO_ERR, VIO_ChangeCamStatus(0, 1));  // a failed open leaves it
        EXPECT_EQ(0u, VioGetInnerCameraOpenState());
        EXPECT_TRUE(DebugLogHas("ERROR: Set OS InputNo[0] enableOpen[1] failed!"));
        SetOsResult(0);
        // Any value other than 0 counts as open: 5 is given and the flag becomes 1, not 5.
        ASSERT_EQ(0u, VIO_ChangeCamStatus(0, 5));
        EXPECT_EQ(1u, VioGetInnerCameraOpenState());
        const size_t sent = CallsOf("camera").size();
        EXPECT_EQ(VIO_ERR, VIO_ChangeCamStatus(92, 1));
        EXPECT_EQ(VIO_ERR, VIO_ChangeCamStatus(16, 1));  // no OS input
        EXPECT_EQ(sent, CallsOf("camera").size());
    });
}

TEST(VioRequestTest, AMouseRectangleIsRewordedForTheOsLayer)
{
    ExpectChildPasses([] {
        Direct d;
        // Each word gets its own number, 100 plus its index, so the expected list shows where each
        // one has moved.
        u32 w[VIO_MOUSE_RECT_WORDS];
        for (u32 i = 0; i < VIO_MOUSE_RECT_WORDS; i++) {
            w[i] = 100 + i;
        }
        w[2] = 31;  // the input engine: OS input 62
        ASSERT_EQ(0u, VIO_SetOsMouseRect(2, w));
        const OsCall c = CallsOf("mouse").back();
        EXPECT_EQ(2u, c.port);
        // The VIO's 19 words become 21. Word 0 stays first, words 3 to 7 move to places 2 to 6,
        // word 1 follows at place 7, and word 2 is replaced by its OS input 62 at place 8. Places
        // 1 and 9 are new and 0, and words 8 to 18 fill the rest in order.
        const std::vector<u32> want = { 100, 0,   103, 104, 105, 106, 107, 101, 62,  0,   108,
                                        109, 110, 111, 112, 113, 114, 115, 116, 117, 118 };
        EXPECT_EQ(want, c.words);
        EXPECT_EQ(1u, VIO_SetOsMouseRect(2, nullptr));
        SetOsResult(1);
        EXPECT_EQ(1u, VIO_SetOsMouseRect(2, w));
    });
}

TEST(VioRequestTest, AnEncoderErrorGoesToItsEnginesOsOutput)
{
    ExpectChildPasses([] {
        Direct d;
        const u32 enc[4] = { 207, 0, 0, 0 };  // encoder image 207: output engine 54, OS output 9
        ASSERT_EQ(0u, VIO_ReportEncError(enc, -5));
        EXPECT_EQ(9u, CallsOf("encerror").back().port);
        EXPECT_EQ(static_cast<u32>(-5), CallsOf("encerror").back().words[0]);
        // Image 225 leads to no OS output, so the report is refused. The array has a single word,
        // which is why nothing beyond the first word may be read from it.
        const u32 none[1] = { 225 };
        EXPECT_EQ(VIO_ERR, VIO_ReportEncError(none, 1));
        EXPECT_EQ(VIO_ERR, VIO_ReportEncError(nullptr, 1));
        // Through the event callback on the codec's thread.
        VIO_JVQV_CallBack(reinterpret_cast<uintptr_t>(enc), 0, JVQ_V_MSG_ENC_ERROR, 3);
        // The new call can be seen as soon as the callback has returned, so the error is reported
        // on the thread that calls back. The first argument carries the address of enc, which has
        // to stay valid until then.
        EXPECT_EQ(3u, CallsOf("encerror").back().words[0]);
        SetOsResult(1);
        EXPECT_EQ(VIO_ERR, VIO_ReportEncError(enc, 2));
        EXPECT_TRUE(DebugLogHas("ERROR: encPort[9] ReportEncError failed!"));
    });
}

// The OS layer not started answers "not initialised" to every request.
TEST(VioRequestTest, WithoutTheOsLayerUpTheRequestsFailAndTheStubsAnswer)
{
    ExpectChildPasses([] {
        // With false the OS rows keep their real entries, and nothing in this test starts the OS
        // layer.
        Direct d(false);
        const u32 rect[4] = { 1280, 720, 0, 0 };
        // Port, rectangle and move all pass the VIO's own checks, so the error comes from the
        // layer below. The same holds for the cut-out, speed and pan-tilt requests that follow.
        EXPECT_EQ(VIO_ERR, VIO_SetViPortEptzParams(36, rect, 8));
        EXPECT_EQ(VIO_ERR, VIO_SetViPortEptzParams(36, nullptr, 1));
        const VIO_S_CUTOUT_PARAM one = CutOut(1);
        EXPECT_EQ(VIO_ERR, VIO_SetViPortCutoutParams(36, &one));
        VIO_S_CUTOUT_PARAM got{};
        EXPECT_EQ(VIO_ERR, VIO_GetViPortCurCutoutParams(36, &got));
        EXPECT_EQ(VIO_ERR, VIO_SetOsEptzMoveSpeed(36, 1));
        EXPECT_EQ(1u, VIO_SetOsEptzPanTiltParam(36, 1));
        u32 state[6] = {};
        EXPECT_EQ(VIO_ERR, VIO_GetCurrentEptzCutState(36, state));
        EXPECT_EQ(VIO_ERR, VIO_ChangeCamStatus(0, 0));
        // The camera flag follows a request that succeeded. The failed close above must leave it
        // open.
        EXPECT_EQ(1u, VioGetInnerCameraOpenState());
        u8 abs[VIO_EPTZ_ABS_PARAM_LEN] = {};
        EXPECT_EQ(1u, VIO_GetEptzAbsParam(36, abs));  // "not functionable"
        EXPECT_EQ(0u, VIO_GetCurrentCamera());
        EXPECT_EQ(0u, VIO_NotifyPrivacyCoverReady());
        EXPECT_EQ(1u, VioSetCorrectionParam(0, nullptr));
        EXPECT_EQ(1u, VioSetSetPresetNotify(0, nullptr));
        // Here too the failure is only logged and the caller gets 0.
        EXPECT_EQ(0u, VIO_LogicCtrlSetOutputDisplayMode(1, 30));
        EXPECT_TRUE(DebugLogHas("ERROR: VIO_SetOsOutputDisplayMode Error! displayMode:[1] frame:[30]."));
        const u32 enc[1] = { 206 };
        EXPECT_EQ(VIO_ERR, VIO_ReportEncError(enc, 1));
    });
}

// ---- overlays and watermarks ----

// A 1080-byte overlay record: the enable byte and the text at byte 40.
std::vector<char> Overlay(u8 enable, const std::string &text)
{
    // The record is zero-filled first, because the text is copied without its terminator. A text
    // must be shorter than the 1080 - 40 = 1040 bytes behind the header for a terminator to
    // remain, and must not be longer than that.
    std::vector<char> rec(VIO_OVERLAY_HEADER_LEN, '\0');
    rec[0] = static_cast<char>(enable);
    std::memcpy(rec.data() + VIO_OVERLAY_TEXT_AT, text.data(), text.size());
    return rec;
}

constexpr u32 kDec1 = 62;     // "DEC 1": image 150, OS input 26
constexpr u32 kDec1Img = 150;

// Decoder port 1's image made showable, so each logic run configures it.
void ShowDecoderImage()
{
    // Writes straight into the engine's image record, so Direct must be up first. It has to come
    // before the overlay calls, because the logic run that each of them starts reads these fields.
    VioImage *img = VIO_LogicCtrlGetImage(kDec1Img);
    img->Enable = 1;
    img->Format = 57;
    img->width = 1920;
    img->height = 1080;
    img->frameRate = 30;
    img->stInput.udwImageType = kDec1Img;
    img->cpu.cpuId[0] = 1;
    img->cpu.actualIndex = 1;
}

// The last OS input configuration of OS input 26.
tagOS_S_VI_PARAM LastDec1Config(size_t *count = nullptr)
{
    // Walks the whole list so that the latest entry for input 26 wins. If there is none, the
    // result is a zeroed configuration and the count is 0, which a test can mistake for a disabled
    // input unless it asks for the count.
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    tagOS_S_VI_PARAM last{};
    size_t n = 0;
    for (const auto &vi : TheFakes().vis) {
        if (vi.first == 26) {
            last = vi.second;
            n++;
        }
    }
    if (count != nullptr) {
        *count = n;
    }
    return last;
}

TEST(VioOverlayTest, AWatermarkReachesTheInputsNextConfiguration)
{
    ExpectChildPasses([] {
        Direct d;
        ShowDecoderImage();
        u32 queue = 0;
        ASSERT_EQ(0u, VIO_OverlayChannelCreate(kDec1, 7, &queue, VIO_OVERLAY_TYPE_WATERMARK));
        // A watermark channel is only noted inside the VIO. The OS overlay layer hears nothing of
        // it.
        EXPECT_TRUE(CallsOf("ovcreate").empty());
        // Taken as a starting value, because starting the engine may already have committed
        // something.
        const u32 commits = TheFakes().enables.load();
        const std::vector<char> on = Overlay(1, "CONFIDENTIAL");
        ASSERT_EQ(0u, VIO_OverlayChannelSetParam(7, on.data()));
        // The configuration is there as soon as SetParam returns, as the logic runs within the
        // call. Only the commit is put off to a later tick. The option field switches the
        // watermark on and picPath carries its text.
        tagOS_S_VI_PARAM vi = LastDec1Config();
        EXPECT_EQ(1u, vi.bEnable);
        EXPECT_EQ(kDec1Img, vi.ImgNo);
        EXPECT_TRUE(vi.option);
        EXPECT_STREQ("CONFIDENTIAL", vi.picPath);
        EXPECT_TRUE(CallsOf("ovupdate").empty());
        // The commit follows on the second tick.
        Direct::Tick();
        // The first tick must not commit yet, so the number is unchanged here and one higher after
        // the second.
        EXPECT_EQ(commits, TheFakes().enables.load());
        Direct::Tick();
        EXPECT_EQ(commits + 1, TheFakes().enables.load());
        // Enable 0 hides it and keeps the text; enable 1 goes to the overlay layer.
        ASSERT_EQ(0u, VIO_OverlayChannelEnable(7, 0));
        vi = LastDec1Config();
        EXPECT_FALSE(vi.option);
        EXPECT_STREQ("CONFIDENTIAL", vi.picPath);
        // Enabling does not bring the watermark back. The call goes to the OS overlay layer and
        // the input's configuration keeps it hidden until SetParam sends a record whose enable
        // byte is 1.
        ASSERT_EQ(0u, VIO_OverlayChannelEnable(7, 1));
        ASSERT_EQ(1u, CallsOf("ovenable").size());
        EXPECT_EQ(7u, CallsOf("ovenable")[0].port);
        EXPECT_FALSE(LastDec1Config().option);
        ASSERT_EQ(0u, VIO_OverlayChannelSetParam(7, on.data()));
        EXPECT_TRUE(LastDec1Config().option);
        // Destroyed: cleared; a second destroy is the overlay layer's.
        ASSERT_EQ(0u, VIO_OverlayChannelDestroy(7));
        EXPECT_FALSE(LastDec1Config().option);
        // The channel's link to its engine is removed as well. That is why the second destroy
        // below treats 7 as an ordinary channel and passes it to the OS layer, which the first one
        // did not.
        EXPECT_EQ(VIO_E_IN_ENG_INDEX_BUTT, VioWaterMarkChannelEngine(7));
        EXPECT_TRUE(CallsOf("ovdestroy").empty());
        ASSERT_EQ(0u, VIO_OverlayChannelDestroy(7));
        ASSERT_EQ(1u, CallsOf("ovdestroy").size());
        EXPECT_EQ(7u, CallsOf("ovdestroy")[0].port);
    });
}

TEST(VioOverlayTest, OrdinaryChannelsGoToTheOsOverlayLayerByImageType)
{
    ExpectChildPasses([] {
        Direct d;
        u32 queue = 0;
        ASSERT_EQ(0u, VIO_OverlayChannelCreate(kDec1, 3, &queue, 2));
        ASSERT_EQ(1u, CallsOf("ovcreate").size());
        // The OS layer is given the image type 150 and not the input engine 62 that the caller
        // named.
        EXPECT_EQ(kDec1Img, CallsOf("ovcreate")[0].port);
        EXPECT_EQ((std::vector<u32>{ 3, 2 }), CallsOf("ovcreate")[0].words);
        // This engine number has no image type, so the request fails before the OS layer is
        // called.
        EXPECT_EQ(VIO_ERR, VIO_OverlayChannelCreate(VIO_E_IN_ENG_INDEX_BUTT, 3, &queue, 2));
        EXPECT_TRUE(DebugLogHas("ERROR: VIO_LogicCtrlInEngGetImgType failed !"));
        const std::vector<char> rec = Overlay(1, "x");
        // Channel 3 was never made a watermark, so setting, enabling and destroying it each cause
        // exactly one call to the OS layer. Even enable 0 goes there, while for a watermark
        // channel it stays inside the VIO.
        ASSERT_EQ(0u, VIO_OverlayChannelSetParam(3, rec.data()));
        ASSERT_EQ(0u, VIO_OverlayChannelEnable(3, 0));
        ASSERT_EQ(0u, VIO_OverlayChannelDestroy(3));
        EXPECT_EQ(1u, CallsOf("ovupdate").size());
        EXPECT_EQ(1u, CallsOf("ovenable").size());
        EXPECT_EQ(1u, CallsOf("ovdestroy").size());
        // A watermark channel made twice keeps its second engine.
        ASSERT_EQ(0u, VIO_OverlayChannelCreate(kDec1, 9, &queue, VIO_OVERLAY_TYPE_WATERMARK));
        ASSERT_EQ(0u, VIO_OverlayChannelCreate(31, 9, &queue, VIO_OVERLAY_TYPE_WATERMARK));
        // The second create replaces engine 62 by 31 and is not refused as a duplicate.
        EXPECT_EQ(31u, VioWaterMarkChannelEngine(9));
        EXPECT_EQ(1u, VIO_SetWaterMark(31, nullptr));
    });
}

TEST(VioOverlayTest, AWatermarkTextIsReadOnlyWithinItsRecord)
{
    ExpectChildPasses([] {
        Direct d;
        ShowDecoderImage();
        u32 queue = 0;
        ASSERT_EQ(0u, VIO_OverlayChannelCreate(kDec1, 7, &queue, VIO_OVERLAY_TYPE_WATERMARK));
        // 255 characters and the terminator fill a text field of 256 bytes exactly.
        const std::string longest(255, 'w');
        const std::vector<char> whole = Overlay(1, longest);
        ASSERT_EQ(0u, VIO_OverlayChannelSetParam(7, whole.data()));
        // The text is checked in two places: in the configuration sent to the OS and in the image
        // record it is taken from.
        EXPECT_EQ(longest, std::string(LastDec1Config().picPath));
        EXPECT_EQ(longest, std::string(VIO_LogicCtrlGetImage(kDec1Img)->waterMarkText));
        // 256 characters do not fit; a text running to the record's end is
        // not read past it (the record is exactly 1080 bytes of heap).
        for (size_t len : { size_t{ 256 }, size_t{ VIO_OVERLAY_HEADER_LEN - VIO_OVERLAY_TEXT_AT } }) {
            // Allocated on its own, so that a memory checker can notice a read past the end. In
            // the second round the text is 1080 - 40 = 1040 characters long and fills the record
            // to its last byte, which leaves no terminator to stop at.
            char *rec = static_cast<char *>(std::malloc(VIO_OVERLAY_HEADER_LEN));
            std::memset(rec, 0, VIO_OVERLAY_HEADER_LEN);
            rec[0] = 1;
            std::memset(rec + VIO_OVERLAY_TEXT_AT, 'z', len);
            EXPECT_EQ(0u, VIO_OverlayChannelSetParam(7, rec));
            std::free(rec);
            // A text that does not fit is dropped whole and not cut to 255 characters. The enable
            // byte still counts, so the watermark is on with an empty text and the longest text
            // from before is gone.
            EXPECT_EQ(1u, VIO_LogicCtrlGetImage(kDec1Img)->waterMarkEnable);
            EXPECT_EQ("", std::string(VIO_LogicCtrlGetImage(kDec1Img)->waterMarkText)) << len;
            EXPECT_TRUE(LastDec1Config().option);
            EXPECT_STREQ("", LastDec1Config().picPath);
        }
    });
}

TEST(VioOverlayTest, CallbackWordsLandOnTheirRecords)
{
    ExpectChildPasses([] {
        Direct d;
        ShowDecoderImage();
        // The first word says which kind of record is meant: 0 an input, 1 an output. The value
        // uses all 64 bits, so it would not survive being squeezed into 32.
        const NuviVideoVioCallbackParam in{ 0, 0, 0x1122334455667788ull };
        ASSERT_EQ(0u, VIO_SetCallback(kDec1, &in));
        EXPECT_EQ(0x1122334455667788ull, LastDec1Config().picHandle);
        const NuviVideoVioCallbackParam out{ 1, 0, 0xABCDull };
        // The port number is read according to the kind: 5 is an output here, whose record keeps
        // the value.
        ASSERT_EQ(0u, VIO_SetCallback(5, &out));
        EXPECT_EQ(0xABCDull, g_stVioState.astVoInfo[5].userCallback);
        // Each kind has its own end value, and both are refused. A null parameter returns 1
        // instead of VIO_ERR.
        EXPECT_EQ(VIO_ERR, VIO_SetCallback(VIO_E_OUTPUT_INDEX_BUTT, &out));
        EXPECT_EQ(VIO_ERR, VIO_SetCallback(VIO_E_IN_ENG_INDEX_BUTT, &in));
        EXPECT_EQ(1u, VIO_SetCallback(kDec1, nullptr));
        // Another kind stores nothing but still runs the logic.
        size_t before = 0;
        (void)LastDec1Config(&before);
        const NuviVideoVioCallbackParam other{ 2, 0, 0x77ull };
        ASSERT_EQ(0u, VIO_SetCallback(kDec1, &other));
        size_t after = 0;
        // The handle from the first call is still there, so kind 2 overwrote nothing. One more
        // configuration than before shows that the logic ran once all the same.
        EXPECT_EQ(0x1122334455667788ull, LastDec1Config(&after).picHandle);
        EXPECT_EQ(before + 1, after);
    });
}

}  // namespace
