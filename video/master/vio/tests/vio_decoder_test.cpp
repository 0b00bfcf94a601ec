// Decoder ports of the input/output control: opening a decoder stream's
// port, its pause and close, the decoding CPU choice, the wallpaper
// decoders, and the decoders' format, frame and move-state reports. Most
// cases run with the test thread as the VIO task, the engine's
// configuration read from a staged tree, and recording fakes of the codec
// control adapter behind the VIO's seams.
#include <gtest/gtest.h>

#include <string>

#include "jvqv_main_ctrl.h"
#include "nuvi_testing_services.h"
#include "vio_decoder_support.h"
#include "vio_logic_dec.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using viotest::TheAdapter;
using viotest::TheDecoderFakes;
using viotest::TheFakes;

constexpr u32 kDecEng0 = 62;
constexpr u32 kDecImg0 = 150;

// A terminal whose decoder ports and displays are on the one chip.
const char *const kDecChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"42\" count=\"2\"><port_name>wallpaper</port_name><support>true</support>"
    "<port_type>3</port_type></in_port>\n"
    "  <in_port id=\"62\" count=\"28\"><port_name>decoder</port_name><support>true</support>"
    "<port_type>4</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

// The test thread as the VIO task, with the module log kept.
struct DecDirect {
    jvqvtest::LoggedRoots roots;
    DecDirect()
    {
        roots.Start();
        jvqvtest::StageVideoDir(roots.Tmp().file("cfg/video"), jvqvtest::StartTasks({}),
                                jvqvtest::kTerminalOneChip, kDecChipCap);
        EXPECT_EQ(0u, InitVideoConfigPath(""));
        EXPECT_EQ(0u, NuviVideoInitTerminalInfo());
        EXPECT_EQ(0u, NuviVideoInitChipPortInfo());
        viotest::InstallBuiltLogic();
        EXPECT_EQ(0u, VIO_Init());
        EXPECT_EQ(0u, VIO_InEngCtrlInit());
        JVQV_InitMcSemaphore();
    }
    static void Handle(u16 id, u16 sub = 0, u64 p1 = 0, u32 p2 = 0) { viotest::HandleAsVio(id, sub, p1, p2); }
    static void Tick() { Handle(VIO_E_MSG_SET_LOGIC_TIMEOUT); }
};

VioInEngInfo EngineInfo(u32 eng)
{
    VioInEngInfo info{};
    EXPECT_EQ(0u, VioLogicCtrlGetInEngInfo(eng, &info));
    return info;
}

const VioDecInfo &Slot(u32 imgType)
{
    return g_stVioState.astDecInfo[imgType - kDecImg0];
}

VIO_S_DEC_REPORT_FMT Report(u64 handle, u32 stm, u32 w, u32 h, u32 fps)
{
    VIO_S_DEC_REPORT_FMT f{};
    f.decHandle = handle;
    f.udwStreamNo = stm;
    f.udwWidth = w;
    f.udwHeight = h;
    f.udwFrameRate = fps;
    f.colorDepth = 2;
    f.colorGamut = 1;
    f.dynamicRange = 0;
    return f;
}

// A heap copy of rec, as the message that carries it.
template <typename T>
u64 HeapCopy(const T &rec)
{
    void *p = VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(rec));
    std::memcpy(p, &rec, sizeof(rec));
    return reinterpret_cast<uintptr_t>(p);
}

// Opens stream stm as image type imgType; the test fails when it does not open.
void OpenStream(u32 stm, u32 imgType)
{
    viotest::SetDecImageType(stm, imgType);
    ASSERT_EQ(0u, VIO_LogicCtrlOpenDecPort(stm));
}

TEST(VioDecoderTest, AnOpenedStreamFeedsItsDecoderPortWithAPlaceholderImage)
{
    struct Case {
        u32 stm, imgType, eng, main10, depth;
    };
    const Case cases[] = { { 0, 150, 62, 0, 2 }, { 2, 152, 64, 1, 3 }, { 27, 177, 89, 0, 2 } };
    for (const Case &c : cases) {
        ExpectChildPasses([c] {
            DecDirect d;
            {
                std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
                TheDecoderFakes().h265Main10 = c.main10;
                TheDecoderFakes().colorGamut = 1;
            }
            OpenStream(c.stm, c.imgType);
            const VioDecInfo &slot = Slot(c.imgType);
            EXPECT_EQ(1u, slot.Enable);
            EXPECT_EQ(c.stm, slot.udwDecStmNo);
            EXPECT_EQ(0u, slot.udwDecReportStatus);
            const VioInEngInfo info = EngineInfo(c.eng);
            EXPECT_EQ(1u, info.Enable);
            EXPECT_EQ(1u, info.State);
            EXPECT_EQ(c.stm, info.decStmNo);
            EXPECT_EQ(1u, VIO_LogicCtrlGetViInfoPtr(c.eng)->Enable);
            const VioImage *img = VIO_LogicCtrlGetImage(c.imgType);
            EXPECT_EQ(1u, img->Enable);
            EXPECT_EQ(135u, img->Format);
            EXPECT_EQ(135u, img->VideoPixel);
            EXPECT_EQ(2u, img->width);
            EXPECT_EQ(2u, img->height);
            EXPECT_EQ(20u, img->frameRate);
            EXPECT_EQ(3u, img->colorSpace);
            EXPECT_EQ(c.depth, img->colorDepth);
            EXPECT_EQ(1u, img->colorGamut);
            EXPECT_EQ(0u, img->dynamicRange);
            EXPECT_EQ(1u, img->decFed);
            EXPECT_EQ(c.imgType, img->stInput.udwImageType);
            // The engine base decodes on the master CPU alone.
            ASSERT_EQ(1u, img->cpu.actualIndex);
            EXPECT_EQ(JVQV_GetMasterCpuId(), img->cpu.cpuId[0]);
            std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
            ASSERT_EQ(1u, TheDecoderFakes().startParams.size());
            const auto &sp = TheDecoderFakes().startParams[0];
            EXPECT_EQ(c.stm, sp.first);
            EXPECT_EQ(VIO_GetInputIndexByVideo(c.eng), sp.second.inputIndex);
            EXPECT_EQ(1u, sp.second.count);
            EXPECT_EQ(JVQV_GetMasterCpuId(), sp.second.cpuIds[0]);
            EXPECT_EQ(std::vector<u32>{ c.stm }, TheDecoderFakes().starts);
        });
    }
}

TEST(VioDecoderTest, AFailedOpeningLeavesWhatItsEarlierStepsDid)
{
    enum Fail { kNoImage, kOutputImage, kStartParams, kStart };
    struct Case {
        Fail fail;
        u32 imgType;
        u8 engEnable, engState;  // of engine 62 afterwards
        u32 starts;
    };
    const Case cases[] = {
        { kNoImage, 225, 0, 0, 0 },
        { kOutputImage, 93, 0, 0, 0 },
        { kStartParams, 150, 1, 0, 0 },  // the engine stays enabled, not opened
        { kStart, 150, 1, 1, 1 },        // opened, the image not yet set
    };
    for (const Case &c : cases) {
        ExpectChildPasses([c] {
            DecDirect d;
            {
                std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
                TheDecoderFakes().setStartParamsResult = c.fail == kStartParams ? 1 : 0;
                TheDecoderFakes().startResult = c.fail == kStart ? 1 : 0;
            }
            viotest::SetDecImageType(0, c.imgType);
            EXPECT_EQ(VIO_ERR, VIO_LogicCtrlOpenDecPort(0));
            const VioInEngInfo info = EngineInfo(kDecEng0);
            EXPECT_EQ(c.engEnable, info.Enable);
            EXPECT_EQ(c.engState, info.State);
            EXPECT_EQ(0u, VIO_LogicCtrlGetImage(kDecImg0)->Enable);
            {
                std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
                EXPECT_EQ(c.starts, TheDecoderFakes().starts.size());
            }
            if (c.fail == kOutputImage) {
                const std::string log = d.roots.VideoLog();
                EXPECT_EQ(1u, nuvi::testing::Count(log, "Get an idle dec engine number failed![040400000025]"))
                    << log;
            }
        });
    }
}

TEST(VioDecoderTest, AFailedOpeningIsReportedToMainControl)
{
    ExpectChildPasses([] {
        viotest::Engine engine({ "VIO" }, kDecChipCap, true);
        ASSERT_TRUE(engine.WaitVioStarted());
        viotest::SetDecImageType(5, 93);  // an output image: no input engine has it
        viotest::SetDecImageType(6, 151);
        // In this order: a failure of 6 would reach main control before 5's.
        ASSERT_EQ(0u, VIO_OpenDecPort(6));
        ASSERT_EQ(0u, VIO_OpenDecPort(5));
        ASSERT_TRUE(viotest::VctlInbox().WaitCount(VIDEO_VIO_REQUEST_FAILED, 1));
        std::vector<jvqvtest::Got> failed;
        for (const jvqvtest::Got &g : viotest::VctlInbox().All()) {
            if (g.msg.usMsgID == VIDEO_VIO_REQUEST_FAILED) {
                failed.push_back(g);
            }
        }
        ASSERT_EQ(1u, failed.size());
        EXPECT_EQ(VIO_E_MSG_OPEN_DEC_PORT, failed[0].msg.usSubMsgID);
        EXPECT_EQ(5u, failed[0].msg.ulParam1);
        EXPECT_EQ(JVQV_ERR, failed[0].msg.ulParam2);
        EXPECT_EQ(1u, Slot(151).Enable);
    });
}

TEST(VioDecoderTest, ReopeningAPortStartsItsDecoderAgainAndForgetsTheReport)
{
    ExpectChildPasses([] {
        DecDirect d;
        OpenStream(0, kDecImg0);
        const VIO_S_DEC_REPORT_FMT f = Report(0x500, 0, 1280, 720, 30);
        ASSERT_EQ(0u, VIO_LogicCtrlDecReportFormat(&f));
        EXPECT_EQ(1u, VIO_LogicCtrlGetDecReportStatusByStmNo(0));
        ASSERT_EQ(0u, VIO_LogicCtrlOpenDecPort(0));
        EXPECT_EQ(0u, VIO_LogicCtrlGetDecReportStatusByStmNo(0));
        EXPECT_EQ(0x500u, Slot(kDecImg0).DecHandle);  // the same stream keeps its decoder
        std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
        EXPECT_EQ(2u, TheDecoderFakes().starts.size());
    });
}

TEST(VioDecoderTest, ClosingLeavesEngineAndImageDisabledAndTheSlotFree)
{
    for (const u32 independentMouse : { 0u, 1u }) {
        ExpectChildPasses([independentMouse] {
            DecDirect d;
            OpenStream(3, 153);
            ASSERT_EQ(0u, VIO_InEngCtrlSetInputHandle(65, 3, independentMouse, 0));
            const VIO_S_DEC_REPORT_FMT f = Report(0x501, 3, 1920, 1080, 30);
            ASSERT_EQ(0u, VIO_LogicCtrlDecReportFormat(&f));
            DecDirect::Handle(VIO_E_MSG_CLOSE_DEC_PORT, 0, 3);
            const VioInEngInfo info = EngineInfo(65);
            EXPECT_EQ(0u, info.Enable);
            EXPECT_EQ(0u, info.State);
            EXPECT_EQ(0u, info.decStmNo);
            EXPECT_EQ(0u, VIO_LogicCtrlGetImage(153)->Enable);
            const VioDecInfo &slot = Slot(153);
            EXPECT_EQ(0u, slot.Enable);
            EXPECT_EQ(255u, slot.udwDecStmNo);
            EXPECT_EQ(0u, slot.DecHandle);
            EXPECT_EQ(0u, VIO_LogicCtrlGetDecReportStatusByStmNo(3));
            EXPECT_EQ(VIO_ERR, VIO_LogicCtrlDecReportFrame(0x501, 25));  // its decoder is gone
            std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
            EXPECT_EQ(independentMouse != 0 ? std::vector<u32>{ 65 } : std::vector<u32>{},
                      TheDecoderFakes().mouseHides);
        });
    }
}

TEST(VioDecoderTest, ClosingAStreamWithoutADecoderPortFails)
{
    ExpectChildPasses([] {
        DecDirect d;
        viotest::SetDecImageType(4, 225);
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlCloseDecPort(4));
        viotest::SetDecImageType(4, 93);
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlCloseDecPort(4));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Get an idle dec engine number failed![040400000025]"));
    });
}

TEST(VioDecoderTest, APauseOnlyAsksTheDecoderToPause)
{
    ExpectChildPasses([] {
        DecDirect d;
        OpenStream(1, 151);
        const VioDecInfo before = Slot(151);
        DecDirect::Handle(VIO_E_MSG_PAUSE_DEC_PORT, 0, 1);
        EXPECT_EQ(0, std::memcmp(&before, &Slot(151), sizeof(before)));
        EXPECT_EQ(1u, EngineInfo(63).State);
        std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
        EXPECT_EQ(std::vector<u32>{ 1 }, TheDecoderFakes().pauses);
    });
}

TEST(VioDecoderTest, AFormatReportBecomesTheDecoderImageAndCommitsOnTheSecondTick)
{
    struct Case {
        u32 w, h, fps;
        u32 format, storedFps;
    };
    const Case cases[] = {
        { 1920, 1080, 0xFFFFFFFFu, 57, 0 },
        { 1280, 720, 0xFFFFFFFFu, 31, 0 },
        { 1000, 1000, 25, 135, 25 },  // a size not in the table
        { 0x10000 + 1920, 1080, 30, 135, 30 },  // wider than any format: not taken for 1920
    };
    for (const Case &c : cases) {
        ExpectChildPasses([c] {
            DecDirect d;
            OpenStream(0, kDecImg0);
            const u32 commits = TheFakes().enables.load();
            const VIO_S_DEC_REPORT_FMT f = Report(0x600, 0, c.w, c.h, c.fps);
            DecDirect::Handle(VIO_E_MSG_DEC_REPORT_FORMAT, 0, HeapCopy(f), sizeof(f));
            const VioImage *img = VIO_LogicCtrlGetImage(kDecImg0);
            EXPECT_EQ(1u, img->Enable);
            EXPECT_EQ(c.format, img->Format);
            EXPECT_EQ(c.format, img->VideoPixel);
            EXPECT_EQ(c.w, img->width);
            EXPECT_EQ(c.h, img->height);
            EXPECT_EQ(c.storedFps, img->frameRate);
            EXPECT_EQ(3u, img->colorSpace);
            EXPECT_EQ(2u, img->colorDepth);
            EXPECT_EQ(1u, img->colorGamut);
            EXPECT_EQ(kDecImg0, img->stInput.udwImageType);
            EXPECT_EQ(1u, VIO_LogicCtrlGetDecReportStatusByStmNo(0));
            EXPECT_EQ(commits, TheFakes().enables.load());
            DecDirect::Tick();
            EXPECT_EQ(commits, TheFakes().enables.load());
            DecDirect::Tick();
            EXPECT_EQ(commits + 1, TheFakes().enables.load());
        });
    }
}

TEST(VioDecoderTest, FormatAndFrameReportsRefuseWhatNoDecoderPortHolds)
{
    ExpectChildPasses([] {
        DecDirect d;
        OpenStream(0, kDecImg0);
        EXPECT_EQ(1u, VIO_LogicCtrlDecReportFormat(nullptr));
        VIO_S_DEC_REPORT_FMT f = Report(0, 0, 1280, 720, 30);
        EXPECT_EQ(1u, VIO_LogicCtrlDecReportFormat(&f));  // no decoder handle
        f = Report(0x700, 9, 1280, 720, 30);
        EXPECT_EQ(1u, VIO_LogicCtrlDecReportFormat(&f));  // no slot holds stream 9
        EXPECT_EQ(2u, VIO_LogicCtrlGetImage(kDecImg0)->width);
        // A frame rate before any format: the port's decoder is not known yet.
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlDecReportFrame(0x700, 25));
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlDecReportFrame(0, 25));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: hDecHandle is null ![040400000004]"));
        // A truncated record is refused by the handler and still released.
        DecDirect::Handle(VIO_E_MSG_DEC_REPORT_FORMAT, 0, HeapCopy(Report(0x700, 0, 1280, 720, 30)), 32);
        EXPECT_EQ(2u, VIO_LogicCtrlGetImage(kDecImg0)->width);
    });
}

TEST(VioDecoderTest, AFrameReportAfterTheFormatUpdatesTheFrameRate)
{
    ExpectChildPasses([] {
        DecDirect d;
        OpenStream(0, kDecImg0);
        const VIO_S_DEC_REPORT_FMT f = Report(0x800, 0, 1920, 1080, 30);
        ASSERT_EQ(0u, VIO_LogicCtrlDecReportFormat(&f));
        DecDirect::Handle(VIO_E_MSG_DEC_REPORT_FRAME, 0, 0x800, 25);
        EXPECT_EQ(25u, VIO_LogicCtrlGetImage(kDecImg0)->frameRate);
        EXPECT_EQ(0u, VIO_LogicCtrlDecReportFrame(0x800, 0xFFFFFFFFu));
        EXPECT_EQ(0u, VIO_LogicCtrlGetImage(kDecImg0)->frameRate);
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlDecReportFrame(0x801, 25));
    });
}

// What media control was told of the content stream's format.
struct CpAnno {
    u64 handle;
    u32 w, h, fps;
    u32 calls;
};
CpAnno g_cpAnno{};
void OnCpAnno(u64 handle, u32 w, u32 h, u32 fps)
{
    g_cpAnno = CpAnno{ handle, w, h, fps, g_cpAnno.calls + 1 };
}
void RegisterCpAnno(VioNotifyCPAnnoStatusFn fn)
{
    std::memcpy(g_stVioState.stCallback.bytes + VIO_CALLBACK_CP_ANNO_AT, &fn, sizeof(fn));
}

TEST(VioDecoderTest, TheContentStreamsFormatGoesToMediaControl)
{
    ExpectChildPasses([] {
        DecDirect d;
        OpenStream(4, 154);
        {
            std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
            TheDecoderFakes().dataAuxStream = 4;
        }
        // Nobody registered: the report fails, the image still takes the format.
        DecDirect::Handle(VIO_E_MSG_DEC_REPORT_FORMAT, 0, HeapCopy(Report(0x900, 4, 1920, 1080, 30)),
                          sizeof(VIO_S_DEC_REPORT_FMT));
        EXPECT_TRUE(viotest::DebugLogHas(
            "ERROR: Notify fail, InitState[1], pVIO_NotifyCPAnnoStatusCallbackMc Function"));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: VIO_LogicCtrlDecReportFormatToCp ERR, udwStreamNo:4"));
        EXPECT_EQ(1920u, VIO_LogicCtrlGetImage(154)->width);
        RegisterCpAnno(OnCpAnno);
        DecDirect::Handle(VIO_E_MSG_DEC_REPORT_FORMAT, 0, HeapCopy(Report(0x900, 4, 1280, 720, 25)),
                          sizeof(VIO_S_DEC_REPORT_FMT));
        EXPECT_EQ(1u, g_cpAnno.calls);
        EXPECT_EQ(0x900u, g_cpAnno.handle);
        EXPECT_EQ(1280u, g_cpAnno.w);
        EXPECT_EQ(720u, g_cpAnno.h);
        EXPECT_EQ(25u, g_cpAnno.fps);
        // Not before the logic control is initialised, never for an unknown handle.
        g_stVioState.InitState = 0;
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlDecReportFormatToCp(0x900, 1280, 720, 25));
        EXPECT_TRUE(viotest::DebugLogHas(
            "ERROR: Notify fail, InitState[0], pVIO_NotifyCPAnnoStatusCallbackMc Function"));
        g_stVioState.InitState = 1;
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlDecReportFormatToCp(0x901, 1280, 720, 25));
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlDecReportFormatToCp(0, 1280, 720, 25));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR:  VIO_LogicCtrlDecReportFormat is null ![040400000004]"));
        EXPECT_EQ(1u, g_cpAnno.calls);
    });
}

TEST(VioDecoderTest, AConferenceLoopHearsOfItsNewSize)
{
    struct Case {
        u32 svc, loopResult, stm;
        size_t loops;
        bool error;
    };
    const Case cases[] = {
        { 1, 0, 5, 1, false },
        { 1, 1, 5, 1, true },
        { 0, 0, 5, 0, false },   // not in an SVC conference
        { 1, 0, 9, 1, false },   // the logic refused the report: the loop still hears of it
    };
    for (const Case &c : cases) {
        ExpectChildPasses([c] {
            DecDirect d;
            OpenStream(5, 155);
            {
                std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
                TheDecoderFakes().svcConf = c.svc;
                TheDecoderFakes().locLoopStream = c.stm;
                TheDecoderFakes().loopFmtResult = c.loopResult;
            }
            DecDirect::Handle(VIO_E_MSG_DEC_REPORT_FORMAT, 0, HeapCopy(Report(0xa00, c.stm, 640, 360, 30)),
                              sizeof(VIO_S_DEC_REPORT_FMT));
            const std::string error = "ERROR: JVQV_McDealDecReportLoopFmt ERR, udwStreamNo:" + std::to_string(c.stm);
            EXPECT_EQ(c.error, viotest::DebugLogHas(error));
            std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
            ASSERT_EQ(c.loops, TheDecoderFakes().loopFormats.size());
            if (c.loops != 0) {
                EXPECT_EQ(std::make_pair(640u, 360u), TheDecoderFakes().loopFormats[0]);
            }
        });
    }
}

// The move-state record: a copy of main control's input-port record.
u64 MoveStateRecord(u32 viPort, u32 decStm)
{
    NuviVideoInPortInfo rec{};
    rec.videoPort = viPort;
    rec.stmNo = decStm;
    return HeapCopy(rec);
}

TEST(VioDecoderTest, TheMoveStateSwitchesAntiJitter)
{
    struct Case {
        u32 state, antiJitter;
    };
    const Case cases[] = { { 1, 1 }, { 0, 0 }, { 2, 0 } };
    for (const Case &c : cases) {
        ExpectChildPasses([c] {
            DecDirect d;
            OpenStream(6, 156);
            VIO_LogicCtrlGetImage(156)->antiJitter = 7;
            DecDirect::Handle(VIO_E_MSG_DEC_REPORT_MOVE_STATE, 0, MoveStateRecord(68, 6), c.state);
            EXPECT_EQ(c.antiJitter, VIO_LogicCtrlGetImage(156)->antiJitter);
            std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
            // The OS layer gets the state as it came, also an invalid one.
            EXPECT_EQ((std::vector<std::pair<u32, u32>>{ { 68, c.state } }), TheDecoderFakes().antiJitters);
        });
    }
}

TEST(VioDecoderTest, AMoveStateForNoOpenDecoderChangesNothing)
{
    ExpectChildPasses([] {
        DecDirect d;
        EXPECT_EQ(1u, VIO_LogicCtrlDecReportMoveState(28, 62, 1));           // no decoder stream
        EXPECT_EQ(1u, VIO_LogicCtrlDecReportMoveState(9, 62, 1));            // no slot holds it
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: decStmNo[9] is not exist, failed!"));
        EXPECT_EQ(1u, VIO_LogicCtrlDecReportMoveState(0, 62, 1));            // slot 0, image not enabled
        DecDirect::Handle(VIO_E_MSG_DEC_REPORT_MOVE_STATE, 0, 0, 1);        // no record
        EXPECT_EQ(0u, VIO_LogicCtrlGetImage(kDecImg0)->antiJitter);
        std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
        EXPECT_TRUE(TheDecoderFakes().antiJitters.empty());
    });
}

TEST(VioDecoderTest, TwoWallpaperDecodersAtMost)
{
    ExpectChildPasses([] {
        DecDirect d;
        EXPECT_EQ(0u, VIO_LogicCtrlSetWallPaperDecHandle(42, 0x11));
        EXPECT_EQ(0u, VIO_LogicCtrlSetWallPaperDecHandle(43, 0x12));
        EXPECT_EQ(1u, VIO_LogicCtrlSetWallPaperDecHandle(222, 0x13));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: no idle left ! i:2"));
        EXPECT_EQ(1u, VIO_LogicCtrlSetWallPaperDecHandle(42, 0));
        EXPECT_EQ(1u, VIO_LogicCtrlSetWallPaperDecHandle(225, 0x14));
        EXPECT_EQ(0x12u, VIO_LogicCtrlGetWallPaperDecHandle(43));
        EXPECT_EQ(0u, VIO_LogicCtrlGetWallPaperDecHandle(44));
        EXPECT_EQ(0u, VIO_LogicCtrlGetWallPaperDecHandle(225));
        // Deleting the first frees slot 0 for the next one.
        EXPECT_EQ(0u, VIO_LogicCtrlWallpaperDecoderDelete(42));
        EXPECT_EQ(0u, g_stVioState.astWallPaperDec[0].bUsed);
        EXPECT_EQ(225u, g_stVioState.astWallPaperDec[0].udwImgType);
        EXPECT_EQ(0u, VIO_LogicCtrlSetWallPaperDecHandle(222, 0x13));
        EXPECT_EQ(0x13u, g_stVioState.astWallPaperDec[0].handle);
        EXPECT_EQ(1u, VIO_LogicCtrlWallpaperDecoderDelete(42));   // none left for 42
        EXPECT_EQ(1u, VIO_LogicCtrlWallpaperDecoderDelete(225));
        EXPECT_EQ(1u, VIO_LogicCtrlClearWallPaperDecHandle(0x99));
        EXPECT_EQ(1u, VIO_LogicCtrlClearWallPaperDecHandle(0));
        std::lock_guard<std::mutex> lock(TheAdapter().mutex);
        EXPECT_EQ(1u, TheAdapter().wallpaperDeletes);
    });
}

TEST(VioDecoderTest, WallpaperInputsFollowTheMainOutputsFrameRate)
{
    struct Case {
        u32 eng, outputFps;
        u8 fps;
    };
    const Case cases[] = { { 42, 25, 25 }, { 42, 50, 25 }, { 43, 30, 30 }, { 43, 60, 30 },
                           { 42, 24, 59 }, { 10, 50, 59 }, { 44, 30, 59 } };
    ExpectChildPasses([&cases] {
        EXPECT_EQ(60u, VIO_LogicCtrlGetWallpaperOutputFrameRate());
        for (const Case &c : cases) {
            VIO_LogicCtrlSetWallpaperOutputFrameRate(c.outputFps);
            VIO_S_INPUT_SET in{};
            in.ucFrameRate = 59;
            VIO_AdjustWallpaperFrameRate(c.eng, &in);
            EXPECT_EQ(c.fps, in.ucFrameRate) << c.eng << " at " << c.outputFps;
        }
        VIO_AdjustWallpaperFrameRate(42, nullptr);
        EXPECT_EQ(0u, VIO_LogicCtrlGetWallpaperLocation(42));
        EXPECT_EQ(1u, VIO_LogicCtrlGetWallpaperLocation(43));
        EXPECT_EQ(2u, VIO_LogicCtrlGetWallpaperLocation(44));
    });
}

TEST(VioDecoderTest, AWallpaperPortsParametersTakeTheWallpaperRate)
{
    ExpectChildPasses([] {
        DecDirect d;
        ASSERT_EQ(0u, VIO_LogicCtrlOpenViPort(VIO_WALLPAPER_LEFT));
        VIO_LogicCtrlSetWallpaperOutputFrameRate(50);
        VIO_S_INPUT_SET in{};
        in.ucVideoPixel = 57;
        in.uwWidth = 1920;
        in.uwHeight = 1080;
        in.ucFrameRate = 60;
        ASSERT_EQ(0u, VIO_LogicCtrlSetViParam(VIO_WALLPAPER_LEFT, &in));
        EXPECT_EQ(25u, VIO_LogicCtrlGetViInfoPtr(VIO_WALLPAPER_LEFT)->FrameRate);
        // Its decoder is the one of slot 0 and goes with the port.
        EXPECT_NE(0u, VIO_LogicCtrlGetWallPaperDecHandle(VIO_WALLPAPER_LEFT));
        ASSERT_EQ(0u, VIO_LogicCtrlCloseViPort(VIO_WALLPAPER_LEFT));
        EXPECT_EQ(0u, g_stVioState.astWallPaperDec[0].bUsed);
        std::lock_guard<std::mutex> lock(TheAdapter().mutex);
        EXPECT_EQ(1u, TheAdapter().wallpaperDeletes);
    });
}

TEST(VioDecoderTest, DecodingAndShowingRunOnTheMasterCpu)
{
    ExpectChildPasses([] {
        DecDirect d;
        viotest::SetDecImageType(0, kDecImg0);
        viotest::SetDecImageType(1, 93);
        viotest::SetDecImageType(2, 225);
        EXPECT_EQ(1u, VIO_LogicCtrlIsMasterCpuDec(0));
        EXPECT_EQ(0u, VIO_LogicCtrlIsMasterCpuDec(1));    // no input engine
        EXPECT_EQ(0u, VIO_LogicCtrlIsMasterCpuDec(2));    // no image
        EXPECT_EQ(0u, VIO_LogicCtrlIsMasterCpuDec(255));
        CpuIdArrMgr cpus{};
        cpus.actualIndex = 3;
        cpus.cpuId[0] = 4;
        VIO_LogicCtrlSimplifyAuxCpuArr(0, &cpus);
        EXPECT_EQ(1u, cpus.actualIndex);
        EXPECT_EQ(JVQV_GetMasterCpuId(), cpus.cpuId[0]);
        VIO_LogicCtrlSimplifyAuxCpuArr(0, nullptr);
        cpus.actualIndex = 3;
        VIO_LogicCtrlSimplifyAuxCpuArr(255, &cpus);
        EXPECT_EQ(3u, cpus.actualIndex);
        VioImage img{};
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlGetDisplayCpuSelectMode(nullptr));
        EXPECT_EQ(JVQV_GetMasterCpuId(), VIO_LogicCtrlGetDisplayCpuSelectMode(&img));
        img.decFed = 1;
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlGetDisplayCpuSelectMode(&img));
        u64 stream = 255;
        img.decHandle = &stream;
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlGetDisplayCpuSelectMode(&img));
        stream = 3;
        EXPECT_EQ(JVQV_GetMasterCpuId(), VIO_LogicCtrlGetDisplayCpuSelectMode(&img));
    });
}

}  // namespace
