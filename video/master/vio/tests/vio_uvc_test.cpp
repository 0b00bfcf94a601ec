// The UVC streams through the VIO task: open, parameters, start, stop and
// close as main control posts them, the codec task's messages, the commits
// of each stream's output engine, and the preview-stream limit. The engine
// runs with VIO in its start list, a recording codec task and the OS
// entries behind the fakes.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "jvqv_main_ctrl.h"
#include "nuvi_testing_services.h"
#include "vio_logic.h"
#include "vio_test_support.h"
#include "vio_uvc_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using viotest::CodecTask;
using viotest::TheFakes;
using viotest::UvcParam;

constexpr u32 kScreen0 = 31;
constexpr u32 kCpu = 1;  // the one chip's CPU id

// Screens 28..34, the displays and the encoder outputs.
const char *const kUvcChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"28\" count=\"7\"><port_name>screen</port_name><support>true</support>"
    "<port_type>5</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    "  <out_port id=\"53\" count=\"12\"><port_name>encoder</port_name><support>true</support>"
    "<port_type>2</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

u32 OutEng(u32 stm) { return 19 + stm; }
u32 OutImg(u32 stm) { return 93 + OutEng(stm); }
u32 OsOut(u32 stm) { return 24 + OutEng(stm) - 17; }

u32 Format(u32 w, u32 h)
{
    u32 f = 0;
    EXPECT_EQ(0u, VIO_GetFormatByWH(static_cast<u16>(w), static_cast<u16>(h), &f));
    return f;
}

// The engine with the screen input 31 open at 1920 x 1080 / 30.
struct Screen {
    viotest::Engine engine{ { "VIO" }, kUvcChipCap, true };

    Screen()
    {
        EXPECT_TRUE(engine.WaitVioStarted());
        EXPECT_EQ(0u, VIO_OpenViPort(kScreen0));
        EXPECT_EQ(0u, VIO_SetViParam(kScreen0, &ScreenSet(1920, 1080)));
        EXPECT_TRUE(viotest::Drain());
    }
    // A screen's parameters at 30 frames a second.
    static VIO_S_INPUT_SET &ScreenSet(u16 w, u16 h)
    {
        static VIO_S_INPUT_SET in;
        in = VIO_S_INPUT_SET{};
        in.ucVideoPixel = 57;
        in.uwWidth = w;
        in.uwHeight = h;
        in.ucFrameRate = 30;
        in.udwColorDepth = 6;
        in.udwColorSpace = 4;
        in.enPortStatus = 2;
        return in;
    }
    static void Post(u16 id, u64 p1)
    {
        ASSERT_EQ(0u, VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, id, 0, p1, 0));
    }
    static void Set(u32 stm, const VioUvcNorthParam &p) { ASSERT_EQ(0u, VIO_SetUVCParam(stm, &p)); }
    // The stream's status once the task handled everything posted before.
    static u32 Status(u32 stm)
    {
        EXPECT_TRUE(viotest::Drain());
        return VIO_LogicCtrlGetUvcStmStatus(stm);
    }
};

// The screen and the codec task.
struct Uvc : Screen {
    CodecTask codec;

    // Opens, sets and starts stm; the codec task has its start.
    void Started(u32 stm, const VioUvcNorthParam &p)
    {
        ASSERT_EQ(0u, VIO_OpenUVCPort(stm));
        Set(stm, p);
        const size_t starts = codec.Count(VIDEO_START_UVC);
        Post(VIO_E_MSG_START_UVC_STM, stm);
        ASSERT_EQ(static_cast<u32>(VIO_UVC_STARTED), Status(stm));
        ASSERT_TRUE(codec.WaitCount(VIDEO_START_UVC, starts + 1));
    }
};

u32 Commits()
{
    return TheFakes().enables.load();
}

// The OS output configurations sent for an OS output, in order.
std::vector<tagOS_S_VO_PARAM> VosOf(u32 osOut)
{
    std::vector<tagOS_S_VO_PARAM> out;
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    for (const auto &vo : TheFakes().vos) {
        if (vo.first == osOut) {
            out.push_back(vo.second);
        }
    }
    return out;
}

size_t VoCount()
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    return TheFakes().vos.size();
}

TEST(VioUvcTest, AnOpenedStreamStartsIntoItsOutputEngineAndTheCodec)
{
    ExpectChildPasses([] {
        Uvc u;
        ASSERT_EQ(0u, VIO_OpenUVCPort(3));
        EXPECT_EQ(static_cast<u32>(VIO_UVC_OPEN), Uvc::Status(3));
        Uvc::Set(3, UvcParam(kScreen0, 1280, 720, 30));
        EXPECT_EQ(static_cast<u32>(VIO_UVC_PARAM_SET), Uvc::Status(3));
        EXPECT_EQ(0u, VoCount());  // nothing configured before the start
        const u32 c0 = Commits();
        Uvc::Post(VIO_E_MSG_START_UVC_STM, 3);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Uvc::Status(3));
        EXPECT_EQ(c0 + 1, Commits());
        ASSERT_TRUE(u.codec.WaitCount(VIDEO_START_UVC, 1));
        const viotest::CodecGot start = u.codec.Of(VIDEO_START_UVC)[0];
        EXPECT_EQ(TASKIDX_VIO, start.got.msg.ulSenderPid);
        EXPECT_EQ(0u, start.got.msg.usSubMsgID);
        EXPECT_EQ(sizeof(VIO_S_UVC_PARAM), start.got.msg.ulParam2);
        ASSERT_TRUE(start.hasRecord);
        const VIO_S_UVC_PARAM &rec = start.record;
        EXPECT_EQ(1u, rec.isEnabled);
        EXPECT_EQ(0u, rec.isNeedUpdate);
        EXPECT_EQ(3u, rec.uvcStmNo);
        EXPECT_EQ(OutEng(3), rec.outEngNo);
        EXPECT_EQ(OutImg(3), rec.outImgNo);
        EXPECT_EQ(kCpu, rec.cpuId);
        EXPECT_EQ(Format(1280, 720), rec.resolFormat);
        const VioUvcNorthParam north = VioUvcNorthOf(rec);
        EXPECT_EQ(1280u, north.width);
        EXPECT_EQ(kScreen0, north.inEngNo);
        EXPECT_EQ(1u, u.codec.All().size());
        // Only the stream's own output engine went to the OS layer.
        ASSERT_EQ(1u, VoCount());
        const std::vector<tagOS_S_VO_PARAM> vos = VosOf(OsOut(3));
        ASSERT_EQ(1u, vos.size());
        const tagOS_S_VO_PARAM &vo = vos[0];
        EXPECT_EQ(1u, vo.bEnable);
        EXPECT_EQ(OutImg(3), vo.ImgNo);
        EXPECT_EQ(10000u, vo.MagicNum);
        EXPECT_EQ(1280u, vo.format.stPixel.width);
        EXPECT_EQ(720u, vo.format.stPixel.height);
        EXPECT_EQ(30u, vo.format.stPixel.frameRate);
        EXPECT_EQ(0u, vo.bUpdateEnc);
        EXPECT_EQ(1u, vo.codecType);  // an encoded (H.264) stream
        ASSERT_EQ(1u, vo.ulSubPicNum);
        EXPECT_EQ(62u, vo.aSubImg[0].viPort);
        EXPECT_EQ(kScreen0, vo.aSubImg[0].SrcImg);
        EXPECT_EQ(1280, vo.aSubImg[0].dstRight);
        EXPECT_EQ(720, vo.aSubImg[0].dstBottom);
        EXPECT_EQ(1920, vo.aSubImg[0].srcRight);
        // A start of a started stream does nothing more.
        Uvc::Post(VIO_E_MSG_START_UVC_STM, 3);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Uvc::Status(3));
        EXPECT_EQ(c0 + 1, Commits());
        EXPECT_EQ(1u, u.codec.All().size());
    });
}

// Each change of a started stream, in turn: what the set makes of the
// status and what the next start sends and commits.
TEST(VioUvcTest, AChangeOfAStartedStreamDecidesWhatItsNextStartDoes)
{
    struct Case {
        const char *what;
        void (*change)(VioUvcNorthParam &);
        u32 status;        // after the set
        u16 sent;          // the parameter message of the start, 0 for none
        bool stopFirst;    // the link is rebuilt: a stop goes first
        u32 commits;       // of the start
        u32 updateFlag;    // of the routed output's configuration
    };
    const Case cases[] = {
        { "nothing", [](VioUvcNorthParam &) {}, VIO_UVC_STARTED_SAME, 0, false, 0, 0 },
        { "keyFramerate", [](VioUvcNorthParam &p) { p.keyFramerate = 30; }, VIO_UVC_NEED_UPDATE,
          VIDEO_MODIFY_UVC_PARAMS, false, 0, 0 },
        { "bitrate", [](VioUvcNorthParam &p) { p.bitrate = 2000; }, VIO_UVC_NEED_UPDATE, VIDEO_MODIFY_UVC_PARAMS,
          false, 0, 0 },
        { "sliceMode", [](VioUvcNorthParam &p) { p.protoInfo[3] = 2; }, VIO_UVC_NEED_UPDATE,
          VIDEO_MODIFY_UVC_PARAMS, false, 0, 0 },
        { "framerate", [](VioUvcNorthParam &p) { p.framerate = 25; }, VIO_UVC_NEED_RESET, VIDEO_MODIFY_UVC_PARAMS,
          false, 1, 1 },
        { "width", [](VioUvcNorthParam &p) { p.width = 1920; p.height = 1080; }, VIO_UVC_NEED_REBUILD,
          VIDEO_START_UVC, true, 1, 0 },
        { "inEngNo", [](VioUvcNorthParam &p) { p.inEngNo = 32; }, VIO_UVC_NEED_REBUILD, VIDEO_START_UVC, true, 1,
          0 },
    };
    ExpectChildPasses([&cases] {
        Uvc u;
        // Screen 1 as the other input.
        ASSERT_EQ(0u, VIO_OpenViPort(32));
        ASSERT_EQ(0u, VIO_SetViParam(32, &Uvc::ScreenSet(1280, 720)));
        VioUvcNorthParam p = UvcParam(kScreen0, 1280, 720, 30);
        u.Started(3, p);
        ASSERT_EQ(0u, VIO_OpenUVCPort(4));  // only opened: its starts fail
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            c.change(p);
            Uvc::Set(3, p);
            EXPECT_EQ(c.status, Uvc::Status(3));
            const size_t before = u.codec.All().size();
            const u32 c0 = Commits();
            {
                std::lock_guard<std::mutex> lock(TheFakes().mutex);
                TheFakes().vos.clear();
            }
            // A rebuild waits for the next start of any stream.
            Uvc::Post(VIO_E_MSG_START_UVC_STM, c.stopFirst ? 4 : 3);
            EXPECT_EQ(static_cast<u32>(c.status == VIO_UVC_STARTED_SAME ? VIO_UVC_STARTED_SAME : VIO_UVC_STARTED),
                      Uvc::Status(3));
            EXPECT_EQ(c0 + c.commits, Commits());
            const size_t n = (c.sent != 0 ? 1 : 0) + (c.stopFirst ? 1 : 0);
            ASSERT_TRUE(u.codec.WaitTotal(before + n));
            const std::vector<viotest::CodecGot> all = u.codec.All();
            ASSERT_EQ(before + n, all.size());
            if (c.stopFirst) {
                EXPECT_EQ(VIDEO_STOP_UVC, all[before].got.msg.usMsgID);
                EXPECT_EQ(3u, all[before].got.msg.ulParam1);
            }
            if (c.sent != 0) {
                const viotest::CodecGot &g = all.back();
                EXPECT_EQ(c.sent, g.got.msg.usMsgID);
                ASSERT_TRUE(g.hasRecord);
                EXPECT_EQ(0, std::memcmp(g.record.northParam, &p, sizeof(p)));
            }
            const std::vector<tagOS_S_VO_PARAM> vos = VosOf(OsOut(3));
            EXPECT_EQ(c.commits, vos.size());
            if (!vos.empty()) {
                EXPECT_EQ(p.width, vos.back().format.stPixel.width);
                EXPECT_EQ(p.framerate, vos.back().format.stPixel.frameRate);
                EXPECT_EQ(c.updateFlag, vos.back().bUpdateEnc);
                EXPECT_EQ(p.inEngNo == kScreen0 ? 62u : 63u, vos.back().aSubImg[0].viPort);
            }
        }
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: StartUVCPort: uvcStmNo[4] uvcStmStatus[4] error"));
        EXPECT_EQ(static_cast<u32>(VIO_UVC_OPEN), VIO_LogicCtrlGetUvcStmStatus(4));
    });
}

// A frame-rate change waiting for its start is not lost to a later codec
// change or to the same parameters again: the start still re-sets the
// output and sends the parameters as a change.
TEST(VioUvcTest, APendingFrameRateChangeOutlivesLaterSets)
{
    ExpectChildPasses([] {
        Uvc u;
        VioUvcNorthParam p = UvcParam(kScreen0, 1280, 720, 30);
        u.Started(3, p);
        p.framerate = 25;
        Uvc::Set(3, p);
        p.bitrate = 2000;
        Uvc::Set(3, p);
        Uvc::Set(3, p);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_NEED_RESET), Uvc::Status(3));
        const u32 c0 = Commits();
        Uvc::Post(VIO_E_MSG_START_UVC_STM, 3);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Uvc::Status(3));
        EXPECT_EQ(c0 + 1, Commits());
        const std::vector<tagOS_S_VO_PARAM> vos = VosOf(OsOut(3));
        ASSERT_FALSE(vos.empty());
        EXPECT_EQ(25u, vos.back().format.stPixel.frameRate);
        ASSERT_TRUE(u.codec.WaitCount(VIDEO_MODIFY_UVC_PARAMS, 1));
        const VioUvcNorthParam sent = VioUvcNorthOf(u.codec.Of(VIDEO_MODIFY_UVC_PARAMS)[0].record);
        EXPECT_EQ(25u, sent.framerate);
        EXPECT_EQ(2000u, sent.bitrate);
    });
}

TEST(VioUvcTest, RefusedRequestsChangeNothingFurther)
{
    ExpectChildPasses([] {
        Uvc u;
        // A start of a stream never opened, or only opened.
        Uvc::Post(VIO_E_MSG_START_UVC_STM, 2);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_NEVER_OPENED), Uvc::Status(2));
        ASSERT_EQ(0u, VIO_OpenUVCPort(2));
        Uvc::Post(VIO_E_MSG_START_UVC_STM, 2);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_OPEN), Uvc::Status(2));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: StartUVCPort: uvcStmNo[2] uvcStmStatus[4] error"));
        // Stream numbers past the table.
        const VioUvcNorthParam p = UvcParam(kScreen0, 1280, 720, 30);
        for (const u16 id : { VIO_E_MSG_OPEN_UVC_PORT, VIO_E_MSG_START_UVC_STM, VIO_E_MSG_STOP_UVC_STREAM,
                              VIO_E_MSG_CLOSE_UVC_PORT, VIO_E_MSG_UVC_REQUST_I_FRAME }) {
            Uvc::Post(id, UVC_MAX_STM_NUM);
            Uvc::Post(id, 0x100000002ull);
        }
        Uvc::Set(UVC_MAX_STM_NUM, p);
        EXPECT_EQ(nullptr, VIO_LogicCtrlGetUVCPortInfoPtr(UVC_MAX_STM_NUM));
        // A port type of 3 is refused after the record was copied.
        VioUvcNorthParam bad = p;
        bad.uvcPortType = 3;
        Uvc::Set(2, bad);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_OPEN), Uvc::Status(2));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Invalid uvcPortType[3]"));
        EXPECT_EQ(3u, VioUvcNorthOf(*VIO_LogicCtrlGetUVCPortInfoPtr(2)).uvcPortType);
        // A source input that is not open fails the route: no start.
        Uvc::Set(2, UvcParam(40, 1280, 720, 30));
        EXPECT_EQ(static_cast<u32>(VIO_UVC_PARAM_SET), Uvc::Status(2));
        Uvc::Post(VIO_E_MSG_START_UVC_STM, 2);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_PARAM_SET), Uvc::Status(2));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Open UVC Fail!InEng[40] not enable."));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Set UVC OutEng params failed! uvcStmNo[2]"));
        // Records that are not whole are released and do nothing.
        for (const u16 id : { VIO_E_MSG_SET_UVC_PARAM, VIO_E_MSG_SET_UVC_PARAM_EX }) {
            void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(VIO_S_UVC_PARAM));
            std::memset(rec, 0, sizeof(VIO_S_UVC_PARAM));
            static_cast<VIO_S_UVC_PARAM *>(rec)->uvcStmNo = 2;
            ASSERT_EQ(0u, VIO_InterfaceNotifyMainEventMsg(TASKIDX_VCTL, id, 0, reinterpret_cast<uintptr_t>(rec),
                                                          sizeof(VIO_S_UVC_PARAM) - 1));
            ASSERT_EQ(0u, VIO_InterfaceNotifyMainEventMsg(TASKIDX_VCTL, id, 0, 0, sizeof(VIO_S_UVC_PARAM)));
        }
        EXPECT_EQ(static_cast<u32>(VIO_UVC_PARAM_SET), Uvc::Status(2));
        EXPECT_EQ(40u, VioUvcNorthOf(*VIO_LogicCtrlGetUVCPortInfoPtr(2)).inEngNo);
        EXPECT_EQ(0u, VoCount());
        EXPECT_TRUE(u.codec.All().empty());
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
    });
}

TEST(VioUvcTest, StopCloseKeyFrameAndInitLeaveTheStreamOpen)
{
    ExpectChildPasses([] {
        Uvc u;
        u.Started(3, UvcParam(kScreen0, 1280, 720, 30));
        // The key frame goes out whatever the status.
        Uvc::Post(VIO_E_MSG_UVC_REQUST_I_FRAME, 3);
        Uvc::Post(VIO_E_MSG_UVC_REQUST_I_FRAME, 6);
        ASSERT_TRUE(u.codec.WaitCount(VIDEO_UVC_REQ_I_FRAME, 2));
        EXPECT_EQ(3u, u.codec.Of(VIDEO_UVC_REQ_I_FRAME)[0].got.msg.ulParam1);
        EXPECT_EQ(6u, u.codec.Of(VIDEO_UVC_REQ_I_FRAME)[1].got.msg.ulParam1);
        // Stop: the codec hears of it, the output goes off in one commit.
        const u32 c0 = Commits();
        Uvc::Post(VIO_E_MSG_STOP_UVC_STREAM, 3);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_OPEN), Uvc::Status(3));
        EXPECT_EQ(c0 + 1, Commits());
        ASSERT_TRUE(u.codec.WaitCount(VIDEO_STOP_UVC, 1));
        EXPECT_EQ(3u, u.codec.Of(VIDEO_STOP_UVC)[0].got.msg.ulParam1);
        const std::vector<tagOS_S_VO_PARAM> vos = VosOf(OsOut(3));
        ASSERT_EQ(2u, vos.size());
        EXPECT_EQ(0u, vos[1].bEnable);
        EXPECT_EQ(0u, VIO_LogicCtrlGetImage(OutImg(3))->Enable);
        EXPECT_EQ(0u, VioUvcNorthOf(*VIO_LogicCtrlGetUVCPortInfoPtr(3)).inEngNo);
        // Parameters again, start again: routed anew.
        Uvc::Set(3, UvcParam(kScreen0, 640, 360, 15));
        EXPECT_EQ(static_cast<u32>(VIO_UVC_PARAM_SET), Uvc::Status(3));
        Uvc::Post(VIO_E_MSG_START_UVC_STM, 3);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Uvc::Status(3));
        ASSERT_TRUE(u.codec.WaitCount(VIDEO_START_UVC, 2));
        // Close: nothing to the codec, the port is off and a start refused.
        const size_t sent = u.codec.All().size();
        Uvc::Post(VIO_E_MSG_CLOSE_UVC_PORT, 3);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_OPEN), Uvc::Status(3));
        EXPECT_EQ(0u, VIO_LogicCtrlGetUVCPortInfoPtr(3)->isEnabled);
        Uvc::Post(VIO_E_MSG_STOP_UVC_STREAM, 3);
        Uvc::Post(VIO_E_MSG_START_UVC_STM, 3);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_OPEN), Uvc::Status(3));
        // Init: every stream back to never opened; enabled flags stay.
        ASSERT_EQ(0u, VIO_OpenUVCPort(5));
        ASSERT_EQ(0u, VIO_SetUvcInit());
        for (u32 s = 0; s < UVC_MAX_STM_NUM; s++) {
            EXPECT_EQ(static_cast<u32>(VIO_UVC_NEVER_OPENED), Uvc::Status(s)) << s;
        }
        EXPECT_EQ(1u, VIO_LogicCtrlGetUVCPortInfoPtr(5)->isEnabled);
        EXPECT_EQ(sent, u.codec.All().size());
    });
}

TEST(VioUvcTest, ExtendedParametersKeepOnlyTheirCodecWords)
{
    ExpectChildPasses([] {
        Uvc u;
        ASSERT_EQ(0u, VIO_OpenUVCPort(1));
        VioUvcNorthParamEx ex{ 7, 8, 2, 1, 1, 1, 0, 3, {} };
        ASSERT_EQ(0u, VIO_SetUVCParamEx(1, &ex));
        u.Started(1, UvcParam(kScreen0, 1280, 720, 30));
        VioUvcNorthParamEx kept;
        std::memcpy(&kept, u.codec.Of(VIDEO_START_UVC)[0].record.northParamEx, sizeof(kept));
        EXPECT_EQ(0u, kept.lineBdw);
        EXPECT_EQ(0u, kept.rtpFlowCtrlMode);
        EXPECT_EQ(2u, kept.rcMode);
        EXPECT_EQ(1u, kept.enSkipFrame);
        EXPECT_EQ(0u, kept.enSurperFr);
        EXPECT_EQ(0u, kept.enAuxDelay);
        EXPECT_EQ(3u, kept.adaptMode);
    });
}

TEST(VioUvcTest, StreamCountsSeeOnlyStartedStreams)
{
    ExpectChildPasses([] {
        Uvc u;
        ASSERT_EQ(0u, VIO_OpenUVCPort(0));
        Uvc::Set(0, UvcParam(kScreen0, 3840, 2160, 30));
        EXPECT_EQ(static_cast<u32>(VIO_UVC_PARAM_SET), Uvc::Status(0));
        u32 stm = 99;
        EXPECT_EQ(0u, IsExsit4KUvcStream(&stm));
        EXPECT_EQ(1u, GetUvcOpenStream());
        EXPECT_EQ(0u, GetUvcConferenceStmStartCount());
        Uvc::Post(VIO_E_MSG_START_UVC_STM, 0);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Uvc::Status(0));
        EXPECT_EQ(1u, IsExsit4KUvcStream(&stm));
        EXPECT_EQ(0u, stm);
        EXPECT_EQ(1u, GetUvcConferenceStmStartCount());
        EXPECT_TRUE(viotest::DebugLogHas("INFO: uvc conference stm start count[1]"));
    });
}

// The preview stream (bit rate 32000) beside a started conference stream.
TEST(VioUvcTest, ThePreviewIsHeldTo1080pWhileTheLimitIsOn)
{
    ExpectChildPasses([] {
        Uvc u;
        VioUvcNorthParam conf = UvcParam(kScreen0, 1280, 720, 30);
        u.Started(3, conf);
        // Limited when applied.
        ASSERT_EQ(0u, VIO_OpenUVCPort(5));
        Uvc::Set(5, UvcParam(kScreen0, 2560, 1440, 30, VIO_UVC_PREVIEW_BITRATE));
        const u32 c0 = Commits();
        Uvc::Post(VIO_E_MSG_START_UVC_STM, 5);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Uvc::Status(5));
        EXPECT_EQ(c0 + 1, Commits());
        ASSERT_TRUE(u.codec.WaitCount(VIDEO_START_UVC, 2));
        const VIO_S_UVC_PARAM limited = u.codec.Of(VIDEO_START_UVC)[1].record;
        EXPECT_EQ(5u, limited.uvcStmNo);
        EXPECT_EQ(57u, limited.resolFormat);
        EXPECT_EQ(1920u, VioUvcNorthOf(limited).width);
        EXPECT_EQ(1080u, VioUvcNorthOf(limited).height);
        std::vector<tagOS_S_VO_PARAM> vos = VosOf(OsOut(5));
        ASSERT_EQ(1u, vos.size());
        EXPECT_EQ(1920u, vos[0].format.stPixel.width);
        EXPECT_EQ(1080u, vos[0].format.stPixel.height);
        // The limit on: another stream's change leaves the preview alone.
        conf.bitrate = 3000;
        Uvc::Set(3, conf);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_NEED_UPDATE), Uvc::Status(3));
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Uvc::Status(5));
        // Limit off: the next change of another stream restores and restarts it.
        Uvc::Post(VIO_E_MSG_SET_PRIVIEW_LIMIT, 0);
        const size_t before = u.codec.All().size();
        conf.bitrate = 2000;
        Uvc::Set(3, conf);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Uvc::Status(5));
        EXPECT_EQ(static_cast<u32>(VIO_UVC_NEED_UPDATE), Uvc::Status(3));
        ASSERT_TRUE(u.codec.WaitTotal(before + 2));
        const std::vector<viotest::CodecGot> all = u.codec.All();
        EXPECT_EQ(VIDEO_STOP_UVC, all[before].got.msg.usMsgID);
        EXPECT_EQ(5u, all[before].got.msg.ulParam1);
        EXPECT_EQ(VIDEO_START_UVC, all[before + 1].got.msg.usMsgID);
        EXPECT_EQ(Format(2560, 1440), all[before + 1].record.resolFormat);
        EXPECT_EQ(2560u, VioUvcNorthOf(all[before + 1].record).width);
        vos = VosOf(OsOut(5));
        ASSERT_EQ(2u, vos.size());
        EXPECT_EQ(2560u, vos[1].format.stPixel.width);
        // Back on (any non-zero value): the next change limits it again.
        Uvc::Post(VIO_E_MSG_SET_PRIVIEW_LIMIT, 7);
        conf.bitrate = 1000;
        Uvc::Set(3, conf);
        ASSERT_TRUE(u.codec.WaitTotal(before + 4));
        EXPECT_EQ(1920u, VioUvcNorthOf(u.codec.All()[before + 3].record).width);
        EXPECT_EQ(1u, VIO_LogicCtrlGetUvcParamFlag());
    });
}

TEST(VioUvcTest, APreviewWithoutAConferenceStreamKeepsItsSize)
{
    ExpectChildPasses([] {
        Uvc u;
        u.Started(5, UvcParam(kScreen0, 3840, 2160, 30, VIO_UVC_PREVIEW_BITRATE));
        EXPECT_EQ(77u, u.codec.Of(VIDEO_START_UVC)[0].record.resolFormat);
        // A remembered width of 1920 makes the re-apply a no-op.
        u.Started(6, UvcParam(kScreen0, 1920, 1080, 30, VIO_UVC_PREVIEW_BITRATE));
        const size_t before = u.codec.All().size();
        Uvc::Set(3, UvcParam(kScreen0, 1280, 720, 30));
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Uvc::Status(5));
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Uvc::Status(6));
        EXPECT_EQ(before, u.codec.All().size());
    });
}

// The routes of the VIO task meet the encoder's engine passes on the codec
// thread only under the engine semaphore: the sanitizer runs see no race.
TEST(VioUvcTest, RoutesOnTheVioTaskMeetEncoderFormatsOnTheCodecThread)
{
    ExpectChildPasses([] {
        Uvc u;
        JVQV_InitMcSemaphore();
        ASSERT_EQ(0u, VIO_SetCaptureConnect(kScreen0, 96, 0));
        ASSERT_TRUE(viotest::Drain());
        static u32 encStm = 96;
        static u32 capEng = kScreen0;
        const u64 encHandle = reinterpret_cast<uintptr_t>(&encStm);
        const u64 capHandle = reinterpret_cast<uintptr_t>(&capEng);
        ASSERT_EQ(0u, VIO_OpenUVCPort(3));
        std::thread codec([encHandle, capHandle] {
            for (u32 i = 0; i < 40; i++) {
                VIO_S_ENC_FORMAT f{};
                f.udwWidth = i % 2 == 0 ? 1280 : 640;
                f.udwHeight = i % 2 == 0 ? 720 : 360;
                f.udwFrameRate = 30;
                f.bUpdateEnc = i % 3 == 0 ? 0 : 1;
                f.colorDepth = 6;
                VIO_JVQV_CallBack(encHandle, capHandle, JVQ_V_MSG_ENC_TARGET_FORMAT, reinterpret_cast<uintptr_t>(&f));
            }
        });
        for (u32 i = 0; i < 20; i++) {
            Uvc::Set(3, UvcParam(kScreen0, i % 2 == 0 ? 1280 : 640, i % 2 == 0 ? 720 : 360, 30));
            Uvc::Post(VIO_E_MSG_START_UVC_STM, 3);
            Uvc::Post(VIO_E_MSG_STOP_UVC_STREAM, 3);
        }
        codec.join();
        EXPECT_EQ(static_cast<u32>(VIO_UVC_OPEN), Uvc::Status(3));
        EXPECT_TRUE(u.codec.WaitCount(VIDEO_STOP_UVC, 20));
        EXPECT_EQ(20u, u.codec.Count(VIDEO_START_UVC));
    });
}

// Without a codec task every send fails: the stream is marked started all
// the same, and a failed stop still takes the stream down.
TEST(VioUvcTest, AStreamMovesOnWhenItsCodecSendsFail)
{
    ExpectChildPasses([] {
        Screen screen;
        ASSERT_EQ(0u, VIO_OpenUVCPort(3));
        VioUvcNorthParam p = UvcParam(kScreen0, 1280, 720, 30);
        Screen::Set(3, p);
        Screen::Post(VIO_E_MSG_START_UVC_STM, 3);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_STARTED), Screen::Status(3));
        EXPECT_TRUE(viotest::DebugLogHas("Set UVC parameters to CODEC, uvcStmNo[3], imgNo[115] isNeedUpdate[0]"));
        p.bitrate = 1000;
        Screen::Set(3, p);
        Screen::Post(VIO_E_MSG_START_UVC_STM, 3);
        Screen::Post(VIO_E_MSG_STOP_UVC_STREAM, 3);
        EXPECT_EQ(static_cast<u32>(VIO_UVC_OPEN), Screen::Status(3));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Stop uvc stream failed. uvcStmNo[3]"));
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
    });
}

}  // namespace
