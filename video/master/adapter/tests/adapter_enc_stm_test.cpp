// The main-control encoder functions on their own: the rules that decide
// the port's values (maximum NALU size, H.263 formats, colour, codec type,
// the auxiliary restriction, the bit-rate floor) and the refusals that stop
// a fill before VIO hears of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "jvqv_codec_format.h"
#include "jvqv_m_enc_stm.h"
#include "jvqv_m_later_parts.h"
#include "jvqv_main_ctrl.h"
#include "vio_interface.h"

namespace {

// These tests call the encoder functions directly on hand-filled records and compare return codes
// and resulting fields. Before each test the fixture resets the stream module outside a
// conference. Stream then writes the configured side of stream 96, Capture writes the captured
// side, and JVQV_SetEncPortInfo combines both into port 0. That fill reports its target format
// through the stream's callback, which here only appends to this vector, so no encoder is started.
// A test therefore reads the outcome in two places: the port record and the recorded formats.
std::vector<VIO_S_ENC_FORMAT> g_formats;

void RecordFormat(u64, u64, u32 msgId, u64 data)
{
    // The 64-bit data argument carries a pointer to the format for this message only, so the
    // message id is checked before the cast. The structure is copied, which lets a test read it
    // after the callback has returned.
    if (msgId == JVQ_V_MSG_ENC_TARGET_FORMAT && data != 0) {
        g_formats.push_back(*reinterpret_cast<const VIO_S_ENC_FORMAT *>(data));
    }
}

class AdapterEncStmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs before every test, but a function-local static is initialised once per
        // process, so the semaphores are created a single time however many tests run.
        static const bool kSems = [] {
            JVQV_InitMcSemaphore();
            return true;
        }();
        (void)kSems;
        // Outside a conference, where a port reset starts the bit-rate range again.
        (void)JVQV_SetInConfIcon(0);
        // The conference flag must already be 0 here, because the port reset looks at it to decide
        // whether the bit-rate range starts again. Without that order a range left by an earlier
        // test could reach the next one.
        ASSERT_EQ(0u, JVQV_StmInit());
        g_formats.clear();
        JVQV_SetMTU(1500);
    }
    // Puts the conference flag back to 1 even when the test body stopped at a failed assertion,
    // since gtest still runs TearDown then.
    void TearDown() override { (void)JVQV_SetInConfIcon(1); }

    // Send stream 96 (port 0) configured as H.264 main at w x h, fr fps, kbps, fed by input engine 0.
    VIDEO_S_STM_ENC_INFO *Stream(u32 type, u32 w, u32 h, u32 fr, u32 kbps)
    {
        // This is the module's own record, not a copy, so a test can keep the returned pointer and
        // change a field between two fills.
        VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(96);
        e->ulStreamNo = 96;
        e->udwStreamType = type;
        e->udwChannelNo = 96;
        e->udwProto = 2;
        e->H264EncProfile = 77;
        e->udwFormat = JVQV_CodecGetFormatByWH(w, h);
        e->stEncParams.uiWidth = w;
        e->stEncParams.uiHeight = h;
        e->udwFR = fr;
        // The stream holds kbit/s while the port holds bit/s: 2000 here becomes an ulBitRate of
        // 2000000.
        e->udwEncBR = kbps;
        e->udwConnectInEngNo = 0;
        e->pstStreamInfo = JVQV_StmEnc_GetStmNoPtr(96);
        e->pCallbackFunc = RecordFormat;
        return e;
    }

    static void Capture(u32 w, u32 h, u32 fr)
    {
        JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(0);
        // Clears the whole capture record first, so fields this helper does not set cannot carry
        // over from an earlier test.
        std::memset(&cam->stCapParams, 0, sizeof(cam->stCapParams));
        cam->stCapParams.uiWidth = w;
        cam->stCapParams.uiHeight = h;
        cam->stCapParams.uiFrameRate = fr;
    }
};

TEST_F(AdapterEncStmTest, MaxNaluSizeFollowsTheMtuAndTheSliceMode)
{
    // Without slicing the size is 1200, reduced to MTU - 70 when the MTU is small: 1000 gives 930.
    // For an MTU of 260 that would be 190, but 200 is expected, so the reduction stops there.
    // Slice modes 1 and 2 raise 1200 to 1400 for profile 66, while profile 100 stays at 1200 with
    // slice mode 1.
    struct Case {
        u16 mtu;
        u32 profile;
        u32 sliceMode;
        u32 stmType;
        u32 want;
    } cases[] = {
        { 1500, 66, 0, 0, 1200 }, { 1500, 66, 1, 0, 1400 }, { 1500, 66, 2, 0, 1400 },
        { 1500, 66, 1, 2, 1200 },  // the wireless auxiliary stream never slices
        { 1500, 100, 1, 0, 1200 }, { 260, 66, 0, 0, 200 },  { 1000, 66, 0, 0, 930 },
        { 1270, 66, 0, 0, 1200 },  // base not below the MTU: MTU - 70
    };
    for (const Case &c : cases) {
        JVQV_SetMTU(c.mtu);
        VIDEO_S_ENC_PORT_INFO p{};
        p.ulProtocol = 2;
        p.H264Profile = c.profile;
        p.ulMultiSliceMode = c.sliceMode;
        p.ulStreamType = c.stmType;
        EXPECT_EQ(c.want, JVQV_GetMaxNaluSize(&p)) << c.mtu << " " << c.profile << " " << c.sliceMode;
    }
    // The loop left the MTU at 1270, so the 1500 for a null port is a fixed answer and not the
    // current MTU.
    EXPECT_EQ(1500u, JVQV_GetMaxNaluSize(nullptr));
}

TEST_F(AdapterEncStmTest, H263FormatsFollowThePayloadTypeStreamTypeAndAuxiliaryFormat)
{
    // The input format alone does not decide the result. Format 31 on a main stream ends as 4 for
    // a 640x480 capture, which is smaller than 4CIF (704x576), and as 20 for 1280x720. Format 17
    // becomes 14 on an auxiliary stream but 4 on a main one.
    struct Case {
        u32 pt;
        u32 auxFmt;
        u32 stmType;
        u32 vinW, vinH;
        u32 format;
        u32 want;
    } cases[] = {
        { 34, 0, 0, 640, 480, 31, 4 },     // static payload type, small capture: CIF
        { 34, 0, 0, 1280, 720, 31, 20 },   // large enough for 4CIF
        { 34, 0, 0, 640, 480, 20, 20 },    // 4 and 20 are kept
        { 96, 0, 1, 1280, 720, 26, 24 },   // auxiliary: above 24 becomes 24
        { 96, 0, 1, 1280, 720, 17, 14 },
        { 96, 0, 1, 1280, 720, 10, 4 },
        { 96, 0, 0, 1280, 720, 14, 14 },   // main keeps 14
        { 96, 0, 0, 1280, 720, 17, 4 },    // and turns 17 into 4
        { 96, 0, 0, 1280, 720, 31, 20 },
        { 96, 1, 0, 1280, 720, 4, 24 },    // auxiliary format 1 gives 800x600 whatever the type
        { 96, 2, 3, 1280, 720, 4, 28 },
    };
    for (const Case &c : cases) {
        VIDEO_S_ENC_PORT_INFO p{};
        p.H263PT = c.pt;
        p.H263AuxFmt = c.auxFmt;
        p.ulStreamType = c.stmType;
        JVQV_VIDEO_PARAM_S vin{};
        vin.ulCustWidth = c.vinW;
        vin.ulCustHeight = c.vinH;
        JVQV_VIDEO_PARAM_S tar{};
        tar.ulFormat = c.format;
        JVQV_H263EncFmtAdapt(&vin, &p, &tar);
        EXPECT_EQ(c.want, tar.ulFormat) << c.pt << " " << c.stmType << " " << c.format;
        // The adaptation rewrites the target in place, and its size must be replaced together with
        // the format, or the two would describe different pictures.
        EXPECT_EQ(JVQV_CodecGetWidthByFormatTable(c.want), tar.ulCustWidth);
        EXPECT_EQ(JVQV_CodecGetHeightByFormatTable(c.want), tar.ulCustHeight);
    }
    JVQV_VIDEO_PARAM_S tar{};
    tar.ulFormat = 31;
    JVQV_H263EncFmtAdapt(nullptr, nullptr, &tar);  // "input params is invalid!"
    EXPECT_EQ(31u, tar.ulFormat);
}

TEST_F(AdapterEncStmTest, ColourAndCodecTypeConversions)
{
    VIDEO_S_ENC_PORT_INFO p{};
    p.ulProtocol = 3;
    // Depth 3 survives only with H.265 profile 2. Profile 1 or a null port brings it down to 2.
    p.H265Profile = 2;
    EXPECT_EQ(3, JVQV_EncGetTarColorDepth(&p, 3));
    EXPECT_EQ(2, JVQV_EncGetTarColorDepth(&p, 2));
    p.H265Profile = 1;
    EXPECT_EQ(2, JVQV_EncGetTarColorDepth(&p, 3));
    EXPECT_EQ(2, JVQV_EncGetTarColorDepth(nullptr, 3));
    // Gamut 2 needs both arguments to be 2; changing either one to 3 gives 1.
    EXPECT_EQ(2, JVQV_EncGetTarColorGamut(2, 2));
    EXPECT_EQ(1, JVQV_EncGetTarColorGamut(2, 3));
    EXPECT_EQ(1, JVQV_EncGetTarColorGamut(3, 2));
    for (u32 t = 0; t <= 13; ++t) {
        EXPECT_EQ(t, JvqvConvertCodecType(t));
    }
    // Values from 14 upwards collapse to 14, so even 0xFFFFFFFF gives a bounded result.
    EXPECT_EQ(14u, JvqvConvertCodecType(14));
    EXPECT_EQ(14u, JvqvConvertCodecType(0xFFFFFFFFu));
}

TEST_F(AdapterEncStmTest, AuxiliaryRestrictionCapsFrameRateAndBitRateByTheMatchingRows)
{
    // The caps only ever lower a value. In the first row 30 fps and 5000000 bit/s drop to 13 and
    // 1000000, while the second row's 10 fps is kept and allows 1800000. A current bit rate of 0
    // stays 0 and is not raised to the cap.
    struct Case {
        u32 cfgFmt, tarFmt, w, h, fr, curBr;
        u32 wantRet, wantFr, wantBr;
    } cases[] = {
        { 20, 28, 1024, 768, 30, 5000000, 0, 13, 1000000 },   // above every row: the first row's caps
        { 20, 28, 1024, 768, 10, 5000000, 0, 10, 1800000 },   // 10 fps may use the 10 fps row
        { 20, 28, 1024, 768, 10, 0, 0, 10, 0 },               // right after a fill: only the frame rate
        { 20, 20, 704, 576, 30, 0, 0, 25, 0 },                // 4CIF at 30 fps, any stream type
        { 15, 20, 704, 576, 30, 2000000, 0, 25, 1600000 },    // format 15 counts as 20
        { 4, 44, 1280, 1024, 5, 900000, 0, 3, 768000 },
        { 14, 20, 704, 576, 30, 2000000, 0x80000020, 30, 2000000 },  // no row: nothing changes
    };
    for (const Case &c : cases) {
        // The function takes a port number and edits that port's record in place, so each case
        // must rewrite all six inputs; the previous case has already changed two of them.
        VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(3);
        p->ulFormat = c.cfgFmt;
        p->TargetFormat = c.tarFmt;
        p->ulCustWidth = c.w;
        p->ulCustHeight = c.h;
        p->CfgFrameRate = c.fr;
        p->ulCurBitRate = c.curBr;
        EXPECT_EQ(c.wantRet, JVQV_RestricAusFrBr(3)) << c.cfgFmt << " " << c.tarFmt << " " << c.fr;
        EXPECT_EQ(c.wantFr, p->CfgFrameRate) << c.cfgFmt << " " << c.tarFmt << " " << c.fr;
        EXPECT_EQ(c.wantBr, p->ulCurBitRate) << c.cfgFmt << " " << c.tarFmt << " " << c.fr;
    }
    EXPECT_EQ(0x80000101u, JVQV_RestricAusFrBr(12));
}

TEST_F(AdapterEncStmTest, MainStreamBitRateHasAFloorAuxiliaryDoesNot)
{
    // The stream asks for 25 kbit/s, which is 25000 bit/s. The main stream is lifted to 30000 and
    // the auxiliary one keeps 25000.
    struct Case {
        u32 type;
        u32 want;
    } cases[] = { { JVQV_STM_TYPE_MAIN, 30000 }, { JVQV_STM_TYPE_AUX, 25000 } };
    Capture(1280, 720, 30);
    for (const Case &c : cases) {
        // Resets the port between cases; otherwise the main case's 30000 would remain the highest
        // bit rate when the auxiliary case expects 25000.
        ASSERT_EQ(0u, JVQV_StmInit());
        Stream(c.type, 1280, 720, 30, 25);
        ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0)) << c.type;
        const VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(0);
        EXPECT_EQ(c.want, p->ulBitRate) << c.type;
        EXPECT_EQ(c.want, p->ulHighestBitRate) << c.type;  // a fresh port's range starts at the bit rate
        EXPECT_EQ(c.want, p->ulLowestBitRate) << c.type;
    }
}

TEST_F(AdapterEncStmTest, BitRateRangeWidensOverFillsAndSurvivesAResetInAConference)
{
    Capture(1280, 720, 30);
    VIDEO_S_STM_ENC_INFO *e = Stream(JVQV_STM_TYPE_MAIN, 1280, 720, 30, 2000);
    ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0));
    const VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(0);
    ASSERT_EQ(2000000u, p->ulBitRate);
    // Starting from 2000000, the 3000 fill raises the highest rate, the 1000 fill lowers the
    // lowest, and 2500 lies between them, so it changes only the current rate.
    for (u32 kbps : { 3000u, 1000u, 2500u }) {
        e->udwEncBR = kbps;
        ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 1));
    }
    EXPECT_EQ(2500000u, p->ulBitRate);
    EXPECT_EQ(3000000u, p->ulHighestBitRate);
    EXPECT_EQ(1000000u, p->ulLowestBitRate);

    (void)JVQV_SetInConfIcon(1);  // a reset inside a conference keeps the range
    JVQV_Enc_Initial(0);
    EXPECT_EQ(0u, p->bRangeReset);
    EXPECT_EQ(3000000u, p->ulHighestBitRate);
    EXPECT_EQ(1000000u, p->ulLowestBitRate);
    (void)JVQV_SetInConfIcon(0);  // outside one it starts again from the next bit rate
    JVQV_Enc_Initial(0);
    EXPECT_EQ(1u, p->bRangeReset);
    EXPECT_EQ(0u, p->ulHighestBitRate);
}

TEST_F(AdapterEncStmTest, TheSavedLossRateReachesThePortAndTheEncodedSizeTheStatistics)
{
    Capture(1280, 720, 30);
    VIDEO_S_STM_ENC_INFO *e = Stream(JVQV_STM_TYPE_MAIN, 1280, 720, 30, 2000);
    // The loss rate must be saved before the fill, which is the step that carries it into the
    // port.
    JVQV_StmEnc_SaveLostRate(96, 7);
    ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0));
    EXPECT_EQ(7u, JVQV_Enc_GetPortInfoPtr(0)->LostRate);
    EXPECT_EQ(1280u, e->statistics[1]);
    EXPECT_EQ(720u, e->statistics[2]);
    JVQV_StmEnc_SaveLostRate(96, 9);  // a later loss report leaves the encoded size alone
    EXPECT_EQ(1280u, e->statistics[1]);
}

TEST_F(AdapterEncStmTest, FillRefusalsStopBeforeVioHearsOfIt)
{
    // Each row breaks exactly one condition and leaves the others valid, so its return code
    // identifies the check that refused. Stream always configures 96, so the row with 95 asks for
    // a stream that was never set up.
    struct Case {
        const char *what;
        u32 capFr;
        u32 cfgW;
        bool callback;
        u32 stm, port, inEng;
        u32 want;
    } cases[] = {
        { "capture at 0 fps", 0, 1280, true, 96, 0, 0, 0x70000646 },
        { "configured size 0", 30, 0, true, 96, 0, 0, 0x70000644 },
        { "no VIO callback", 30, 1280, false, 96, 0, 0, 0x70000647 },
        { "no stream record", 30, 1280, true, 95, 0, 0, 0x70000642 },
        { "no port record", 30, 1280, true, 96, 12, 0, 0x70000643 },
        { "no camera record", 30, 1280, true, 96, 0, 92, 0x70000645 },
    };
    for (const Case &c : cases) {
        ASSERT_EQ(0u, JVQV_StmInit());
        g_formats.clear();
        Capture(1280, 720, c.capFr);
        VIDEO_S_STM_ENC_INFO *e = Stream(0, c.cfgW, 720, 30, 2000);
        if (!c.callback) {
            e->pCallbackFunc = nullptr;
        }
        e->udwConnectInEngNo = c.inEng;
        EXPECT_EQ(c.want, JVQV_SetEncPortInfo(c.stm, c.port, 0)) << c.what;
        EXPECT_TRUE(g_formats.empty()) << c.what;
    }
}

TEST_F(AdapterEncStmTest, CaptureParametersAreReadWholeUnderTheCaptureSemaphore)
{
    Capture(1280, 720, 60);
    Stream(JVQV_STM_TYPE_MAIN, 1920, 1080, 30, 4000);
    std::atomic<bool> stop{ false };
    // The writer changes three fields one after the other, so a fill reading without the semaphore
    // could see 1920x720 at 30 fps, for example. The capture set before this thread starts makes
    // the first fill valid too.
    std::thread vio([&stop] {  // VIO changing the capture between 720p60 and 1080p30, under the semaphore
        for (u32 i = 0; !stop.load(); ++i) {
            JVQV_McCapLock();
            JvqvCaptureParams &c = JVQV_McGetCameraMgntByStreamNo(0)->stCapParams;
            c.uiWidth = i % 2 == 0 ? 1920 : 1280;
            c.uiHeight = i % 2 == 0 ? 1080 : 720;
            c.uiFrameRate = i % 2 == 0 ? 30 : 60;
            JVQV_McCapUnlock();
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0));
    }
    stop = true;
    vio.join();
    ASSERT_EQ(200u, g_formats.size());
    // Width, height and rate must match one of the two capture states as a group; checking each
    // field alone would let a mixture through.
    for (const VIO_S_ENC_FORMAT &f : g_formats) {
        const bool sd = f.udwWidth == 1280 && f.udwHeight == 720 && f.udwFrameRate == 60;
        const bool hd = f.udwWidth == 1920 && f.udwHeight == 1080 && f.udwFrameRate == 30;
        EXPECT_TRUE(sd || hd) << f.udwWidth << "x" << f.udwHeight << "@" << f.udwFrameRate;
    }
}

TEST_F(AdapterEncStmTest, DataAuxiliaryFormatReportAnswersZeroWhateverTheClientSendGives)
{
    Capture(1280, 720, 30);
    Stream(JVQV_STM_TYPE_DATA_AUX, 1280, 720, 30, 1000);
    EXPECT_EQ(0u, JVQV_SetEncPortInfo(96, 0, 0));  // no client is registered: the notification is not sent
    EXPECT_EQ(1u, g_formats.size());
    const JVQV_DATA_AUX_FMT_S report{ 1280, 720, 30, 106 };
    // Stream 107 is accepted while 108 and 95 are refused, which places both refused numbers just
    // outside the send streams 96 to 107.
    EXPECT_EQ(0u, JVQV_McDealEncReportFqzDataAuxFmt(107, &report));
    EXPECT_EQ(1u, JVQV_McDealEncReportFqzDataAuxFmt(108, &report));
    EXPECT_EQ(1u, JVQV_McDealEncReportFqzDataAuxFmt(95, &report));
}

TEST_F(AdapterEncStmTest, CreatingAReadyPortWithoutTheUpdateFlagIsRefused)
{
    // Marks the port ready by hand, so the refusal is reached without starting an encoder. The
    // port must still be ready after both refused calls.
    JVQV_Enc_SetReady(2, 1);
    EXPECT_EQ(0x80000102u, JVQV_MC_CreateOneEnc(2, 0));
    EXPECT_EQ(0x80000101u, JVQV_MC_CreateOneEnc(12, 0));
    EXPECT_EQ(1u, JVQV_Enc_IsReady(2));
    EXPECT_EQ(0x70000632u, JVQV_MC_EncStart(108, 0));
}

TEST_F(AdapterEncStmTest, DeletionRefusesStreamsThatAreOutOfRangeOrNotEnabled)
{
    // The two codes separate a number below the send range from 97, which is in range but was
    // never enabled after the reset in SetUp.
    EXPECT_EQ(0x70000611u, JVQV_MC_DeleteEnc(95, 0));
    EXPECT_EQ(0x70000612u, JVQV_MC_DeleteEnc(97, 0));
}

}  // namespace
