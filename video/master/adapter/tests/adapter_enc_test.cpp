// The encoder half of the adapter interface booted with the engine: VCTL
// and VIO are recording fakes, so the inner messages are read where they
// land; main control's recreation is real, its test counters tell which
// request it took.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "adapter_booted.h"
#include "adapter_recreations.h"
#include "jvqv_ctrl_adp.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"
#include "vio_interface.h"

namespace {

using adtest::Booted;
using adtest::Of;
using adtest::WaitCount;
using nuvi::testing::ExpectChildPasses;

constexpr u16 kMarker = 0x2001;  // a message the test posts behind the adapter's, to know they all arrived

// Everything VCTL took with that id once the marker, posted last, arrived.
std::vector<adtest::Got> AtVctl(Booted &b, u16 id)
{
    // The recordings are not cleared between calls, so the nth call has to wait for the nth
    // marker. Waiting for one marker each time would let a later call return on an old one, before
    // the messages under test had arrived. The counter is never reset either, so another test run
    // in the same process would start with the old count.
    static size_t markers = 0;
    EXPECT_EQ(0u, b.SendValue(TASKIDX_VCTL, TASKIDX_VCTL, kMarker, 0, 0));
    EXPECT_TRUE(WaitCount("VCTL", kMarker, ++markers));
    // The result is cumulative: it holds every message with this id since the recording began, not
    // just those since the last call. After one AtVctl a test may read other ids with plain Of,
    // because whatever was posted to VCTL before the marker has arrived by then.
    return Of("VCTL", id);
}

// The common starting point. Fields not named here are zero, so when a test changes one field of a
// fresh copy, SetParams sees no other difference from the stored record.
JVQ_V_ENC_PARAMS Params720p()
{
    JVQ_V_ENC_PARAMS p{};
    p.eCodecType = 0;
    p.uiWidth = 1280;
    p.uiHeight = 720;
    p.fFrameRate = 30.0f;
    p.BitRate = 4000000;
    p.StmType = 0;
    p.colorGamut = 3;
    return p;
}

// A created stream with its parameters set, and connected when asked.
u32 Encoder(const JVQ_V_ENC_PARAMS &p, bool connected)
{
    // The checks are EXPECT because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. If Create fails, the stream number stays 0.
    u32 n = 0;
    EXPECT_EQ(0u, JVQ_V_Encoder_Create(&n, 1, 0));
    EXPECT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p));
    if (connected) {
        // Connecting comes after SetParams on purpose: the first parameters are then only stored,
        // and the request history is still empty when a test makes its own first change. The other
        // order would turn the setup into a live change.
        EXPECT_EQ(0u, JvqvSetEncoderConnect(3, n));
    }
    return n;
}

using adtest::ReCreations;

void Prepare() { JVQV_InitMcSemaphore(); }

// Encoder streams are numbered from 96 and there are twelve, so 96 to 107 are valid. The other
// tests use 95 and 108, the nearest numbers outside, as unknown streams.
TEST(AdapterEncoderTest, CreateTakesAFreeStreamAndMarksItEnabled)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        EXPECT_EQ(1u, JVQ_V_Encoder_Create(nullptr, 1, 0));
        u32 n = 0;
        ASSERT_EQ(0u, JVQ_V_Encoder_Create(&n, 1, 7));
        EXPECT_EQ(96u, n);
        EXPECT_EQ(1u, JVQV_Stm_IsEnabled(96));
        const VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(96);
        EXPECT_EQ(96u, e->ulStreamNo);
        EXPECT_EQ(1u, e->bExternalSend);
        EXPECT_EQ(7u, e->udwChannelType);
        // The addresses are compared, not the contents: the encoder record must point at the
        // stream's own general record, not at a copy.
        EXPECT_EQ(JVQV_Stm_GetStreamInfoPtr(96), e->pstStreamInfo);
        // Starts at 1 because stream 96 is already taken, so the loop uses up exactly the
        // remaining eleven and the next Create has to fail.
        for (u32 i = 1; i < VIDEO_ENC_STREAM_NUM; i++) {
            ASSERT_EQ(0u, JVQ_V_Encoder_Create(&n, 1, 0));
        }
        n = 77;
        EXPECT_EQ(1u, JVQ_V_Encoder_Create(&n, 1, 0));  // all twelve in use: the number is not written
        EXPECT_EQ(77u, n);
    });
}

// Without a connection there is no running encoder to adjust, so SetParams overwrites the stored
// record and sends nothing. The same changes on a connected stream would be compared field by
// field, as the next tests show.
TEST(AdapterEncoderTest, SetParamsBeforeTheConnectionReplacesTheWholeRecord)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        JVQ_V_ENC_PARAMS p = Params720p();
        p.bIsSvc = 1;
        const u32 n = Encoder(p, false);
        p.eCodecType = 4;
        p.BitRate = 1000;
        p.uiWidth = 176;
        p.Virtual = 9;
        ASSERT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p));
        JVQ_V_ENC_PARAMS back{};
        ASSERT_EQ(0u, JVQ_V_Encoder_GetParams(n, &back));
        // Comparing the bytes also covers the fields this test does not name, so a field left
        // behind by the second SetParams would show.
        EXPECT_EQ(0, std::memcmp(&p, &back, sizeof(p)));
        const VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(n);
        EXPECT_EQ(1u, e->EncParamsFlag);
        // Storing the general parameters raises both codec flags, although no H.264 or H.265
        // record was set.
        EXPECT_EQ(1u, e->H264ParamsFlag);
        EXPECT_EQ(1u, e->H265ParamsFlag);
        EXPECT_EQ(1u, e->bIsSvc);
        EXPECT_EQ("", ReCreations());
        // The bit rate did change, from 4000000 to 1000, but that is a message only for a
        // connected stream.
        EXPECT_TRUE(AtVctl(b, VIDEO_SET_ENC_BITRATE).empty());
        EXPECT_EQ(1u, JVQ_V_Encoder_SetParams(n, nullptr));
        EXPECT_EQ(1u, JVQ_V_Encoder_SetParams(95, &p));
        EXPECT_EQ(1u, JVQ_V_Encoder_GetParams(n, nullptr));
        EXPECT_EQ(1u, JVQ_V_Encoder_GetParams(108, &back));
    });
}

// On a connected stream SetParams compares the new record with the stored one and picks a single
// course: update in place, or recreate. ReCreations returns one letter for each request main
// control took, in order.
TEST(AdapterEncoderTest, ALiveChangeUpdatesInPlaceOrRecreatesByTheNewFormat)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        const u32 n = Encoder(Params720p(), true);
        // The order of the rows matters, since each is compared with what the row before it
        // stored. The third row is the baseline size and recreates only because the second left
        // the stream at QCIF.
        struct Case {
            const char *what;
            u32 width, height;
            char request;  // 'U' in place, 'R' recreated (internal)
        } cases[] = {
            { "1080p: in place", 1920, 1080, 'U' },
            { "QCIF: recreated", 176, 144, 'R' },
            { "back from QCIF: recreated", 1280, 720, 'R' },
        };
        std::string want;
        VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(n);
        for (const Case &c : cases) {
            JVQ_V_ENC_PARAMS p = Params720p();
            p.uiWidth = c.width;
            p.uiHeight = c.height;
            // Cleared before each change, so that a 1 afterwards was set by this change and not
            // left by the one before.
            e->bInnerReCreate = 0;
            ASSERT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p)) << c.what;
            // The history grows, so the expected string grows with it inside the assertion: U,
            // then UR, then URR. gtest evaluates the argument once, so the letter is added once.
            ASSERT_EQ(want += c.request, ReCreations()) << c.what;
            EXPECT_EQ(c.request == 'R' ? 1u : 0u, e->bInnerReCreate) << c.what;
        }
        JVQ_V_ENC_PARAMS back{};
        ASSERT_EQ(0u, JVQ_V_Encoder_GetParams(n, &back));
        EXPECT_EQ(1280u, back.uiWidth);
        // A codec change with a new bit rate recreates and ignores the rest: no bit-rate message.
        JVQ_V_ENC_PARAMS p = Params720p();
        p.eCodecType = 4;
        p.BitRate = 2000000;
        p.AntiPktLoss = 13;
        e->bInnerReCreate = 0;
        ASSERT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p));
        EXPECT_EQ(want += 'R', ReCreations());
        EXPECT_EQ(1u, e->bInnerReCreate);
        EXPECT_TRUE(AtVctl(b, VIDEO_SET_ENC_BITRATE).empty());
        EXPECT_TRUE(AtVctl(b, VIDEO_TND_CAPACITY_OC).empty());
        // Which fields survive a recreate is visible here: the new bit rate is in the stored
        // record, while the loss protection value of 13 is not.
        ASSERT_EQ(0u, JVQ_V_Encoder_GetParams(n, &back));
        EXPECT_EQ(2000000u, back.BitRate);
        EXPECT_EQ(0u, back.AntiPktLoss);  // not taken over
        // A failed recreate (no capture here) is traced only; the stored copy keeps the new values.
        p.uiWidth = 1920;
        p.uiHeight = 1080;
        // The call still reports success, so a caller cannot tell from the return value that the
        // encoder was not rebuilt.
        EXPECT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p));
        ASSERT_EQ(0u, JVQ_V_Encoder_GetParams(n, &back));
        EXPECT_EQ(1920u, back.uiWidth);
    });
}

// Changes that leave the format alone are sent to VCTL, one message for each changed value, with
// the stream in usSubMsgID and the value in ulParam1. They leave no letter in the request history.
TEST(AdapterEncoderTest, BitRateFrameRateAndFecChangesTravelAsInnerMessages)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        const u32 n = Encoder(Params720p(), true);
        JVQ_V_ENC_PARAMS p = Params720p();
        p.fFrameRate = 29.95f;  // 0.05 lower: nothing
        ASSERT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p));
        EXPECT_TRUE(AtVctl(b, VIDEO_SET_IMAGE_QUALITY).empty());
        EXPECT_EQ("", ReCreations());
        p.fFrameRate = 24.8f;
        p.BitRate = 1500000;
        p.AntiPktLoss = 12;
        ASSERT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p));
        // This call waits for the marker. The bit rate and loss protection messages came from the
        // same SetParams and were posted before it, so the two lookups below need no wait of their
        // own.
        const auto quality = AtVctl(b, VIDEO_SET_IMAGE_QUALITY);
        ASSERT_EQ(1u, quality.size());
        EXPECT_EQ(n, quality[0].head.usSubMsgID);
        // The rate is cut to a whole number, not rounded: 24.8 travels as 24, not 25.
        EXPECT_EQ(24u, quality[0].head.ulParam1);
        const auto rate = Of("VCTL", VIDEO_SET_ENC_BITRATE);
        ASSERT_EQ(1u, rate.size());
        EXPECT_EQ(1500000u, rate[0].head.ulParam1);
        const auto tnd = Of("VCTL", VIDEO_TND_CAPACITY_OC);
        ASSERT_EQ(1u, tnd.size());
        EXPECT_EQ(12u, tnd[0].head.ulParam1);
        EXPECT_EQ("", ReCreations());  // a lower rate is not a format change
        // A higher frame rate is a format change; the colour gamut updates in place.
        p.fFrameRate = 60.0f;
        p.colorGamut = 9;
        ASSERT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p));
        // One SetParams call makes two in-place requests here, one for the frame rate and one for
        // the gamut.
        EXPECT_EQ("UU", ReCreations());
    });
}

// The exception to the rule in the previous test: halving the rate of an ordinary stream would
// send an image quality message, but for the auxiliary type the drop from 30 to 15 becomes an
// in-place update and no message is sent.
TEST(AdapterEncoderTest, AZirAuxiliaryFrameRateDropIsAFormatChange)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        JVQ_V_ENC_PARAMS p = Params720p();
        p.StmType = JVQ_V_STM_ZIR_AUX;
        const u32 n = Encoder(p, true);
        p.fFrameRate = 15.0f;
        ASSERT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p));
        EXPECT_TRUE(AtVctl(b, VIDEO_SET_IMAGE_QUALITY).empty());
        EXPECT_EQ("U", ReCreations());
        JVQ_V_ENC_PARAMS back{};
        ASSERT_EQ(0u, JVQ_V_Encoder_GetParams(n, &back));
        EXPECT_EQ(15.0f, back.fFrameRate);
    });
}

// The same change to 1080p gives a U for an ordinary source in the live change test. Here the
// source number exempts the stream, and only a changed capability gets past the exemption.
TEST(AdapterEncoderTest, AWhiteboardSourceKeepsItsEncoderUnlessTheCapabilityChanged)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        const u32 n = Encoder(Params720p(), true);
        JVQV_StmEnc_GetStmInfoPtr(n)->udwStreamNoSrc = 31;
        EXPECT_EQ(1u, JvqvMcGetFlagNotNeedRecreateSourceType(n));
        // An unknown stream answers 0, so it is not treated as exempt.
        EXPECT_EQ(0u, JvqvMcGetFlagNotNeedRecreateSourceType(95));
        JVQ_V_ENC_PARAMS p = Params720p();
        p.uiWidth = 1920;
        p.uiHeight = 1080;
        ASSERT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p));
        EXPECT_EQ("", ReCreations());
        // The size stays at the 1080p already stored, so the capability is the only thing that
        // differs from the previous call and must be what causes the R.
        p.isDtFmtCfg = 1;
        p.dtFmtCap = 0x70;
        ASSERT_EQ(0u, JVQ_V_Encoder_SetParams(n, &p));
        EXPECT_EQ("R", ReCreations());  // a new capability recreates
        JVQV_Stm_SetEnableIcon(n, 0);
        EXPECT_EQ(0u, JvqvMcGetFlagNotNeedRecreateSourceType(n));  // a disabled stream is not exempt
    });
}

// The rate is a percentage as a float and is sent as hundredths in ulParam1, so 12.5 becomes 1250.
// A rate outside 0 to 100 is dropped, but the call still returns 0.
TEST(AdapterEncoderTest, TheLossRateIsForwardedInHundredthsWithinItsRange)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        const u32 n = Encoder(Params720p(), true);
        // Sending depends on this capability being non-zero. The end of the test sets it to 0 and
        // expects silence.
        JVQV_StmEnc_GetStmInfoPtr(n)->udwSecCap = 5;
        struct Case {
            float rate;
            bool sent;
            // The NaN row guards the form of the range check. Every ordered comparison with NaN is
            // false, so a check that refuses values below 0 or above 100 would let it through; the
            // check has to accept only what compares as inside the range.
            u32 hundredths;
        } cases[] = {
            { 12.5f, true, 1250 },
            { 100.0f, true, 10000 },  // traced as invalid, sent all the same
            { 100.5f, false, 0 },
            { -1.0f, false, 0 },
            { std::numeric_limits<float>::quiet_NaN(), false, 0 },
        };
        // Counts the messages expected so far, because AtVctl returns all of them. A dropped rate
        // must leave the count unchanged, and the newest message is the last element.
        size_t sent = 0;
        for (const Case &c : cases) {
            JVQ_V_FEC_PARAMS fec{ c.rate, 4, 1 };
            EXPECT_EQ(0u, JVQ_V_Encoder_SetFecParams(n, &fec)) << c.rate;
            const auto got = AtVctl(b, VIDEO_REM_LOSTRATE);
            sent += c.sent ? 1 : 0;
            ASSERT_EQ(sent, got.size()) << c.rate;
            if (c.sent) {
                EXPECT_EQ(c.hundredths, got.back().head.ulParam1) << c.rate;
                EXPECT_EQ(4u, got.back().head.ulParam2);
                EXPECT_EQ(n, got.back().head.usSubMsgID);
            }
        }
        // Without FEC capability the record is stored and nothing sent.
        JVQV_StmEnc_GetStmInfoPtr(n)->udwSecCap = 0;
        JVQ_V_FEC_PARAMS fec{ 20.0f, 2, 7 };
        EXPECT_EQ(0u, JVQ_V_Encoder_SetFecParams(n, &fec));
        EXPECT_EQ(sent, AtVctl(b, VIDEO_REM_LOSTRATE).size());
        // The record is stored before, or regardless of, the decision to send, so the flag and the
        // new bMultiFrm of 7 are both there.
        EXPECT_EQ(7u, JVQV_StmEnc_GetStmInfoPtr(n)->stFecParams.bMultiFrm);
        EXPECT_EQ(1u, JVQV_StmEnc_GetStmInfoPtr(n)->FecSetFlag);
        EXPECT_EQ(1u, JVQ_V_Encoder_SetFecParams(n, nullptr));
        EXPECT_EQ(1u, JVQ_V_Encoder_SetFecParams(200, &fec));
    });
}

// Delete does not free the stream itself but posts a request to VIO, while a forced key frame is
// posted to VCTL and counted on the stream's port.
TEST(AdapterEncoderTest, DeleteGoesThroughVioAndAKeyFrameThroughVctl)
{
    ExpectChildPasses([] {
        Booted b(false, true);
        Prepare();
        const u32 n = Encoder(Params720p(), false);
        ASSERT_EQ(0u, JVQ_V_Encoder_Delete(n));
        // The marker goes to VCTL and says nothing about VIO's messages, so this one is waited for
        // by its own count.
        ASSERT_TRUE(WaitCount("VIO", VIO_E_MSG_DELETE_ENCODER, 1));
        const auto del = Of("VIO", VIO_E_MSG_DELETE_ENCODER);
        EXPECT_EQ(n, del[0].head.ulParam1);
        // The delete message carries the stream in ulParam1 and leaves usSubMsgID at 0, the
        // reverse of the VCTL messages, which name the stream in usSubMsgID.
        EXPECT_EQ(0u, del[0].head.usSubMsgID);
        EXPECT_EQ(TASKIDX_VCTL, del[0].head.ulSenderPid);
        // The stream still accepts calls after Delete, because VIO is a fake that records the
        // request without carrying it out.
        ASSERT_EQ(0u, JVQ_V_Encoder_ForceKeyFrame(&n));
        const auto fast = AtVctl(b, VIDEO_FASTUPDATE);
        ASSERT_EQ(1u, fast.size());
        EXPECT_EQ(n, fast[0].head.usSubMsgID);
        EXPECT_EQ(1u, JVQV_Enc_GetPortInfoPtr(JVQV_StmEnc_GetPortNo(n))->ForceKeyFrameNum);
        const u32 bad = 95;
        EXPECT_EQ(1u, JVQ_V_Encoder_ForceKeyFrame(&bad));
        EXPECT_EQ(1u, JVQ_V_Encoder_ForceKeyFrame(nullptr));
    });
}

// The setters take the stream number by value and the getters take it by pointer, so the getters
// have one more null case to refuse.
TEST(AdapterEncoderTest, CodecParametersAreStoredAndReadBack)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        const u32 n = Encoder(Params720p(), false);
        // The five sevens land in auiUnstored. They are there to show that the setter drops them.
        JVQ_V_H264_PARAMS h264{ 1, 100, 1100, 3, 2, 1, { 7, 7, 7, 7, 7 }, 51, 4 };
        ASSERT_EQ(0u, JVQ_V_Encoder_SetH264Params(n, &h264));
        JVQ_V_H264_PARAMS h264Back{};
        // Filling the record with a pattern tells a word the getter skipped, which still reads
        // 0x5A5A5A5A, from one it wrote as zero.
        std::memset(&h264Back, 0x5A, sizeof(h264Back));
        ASSERT_EQ(0u, JVQ_V_Encoder_GetH264Params(&n, &h264Back));
        EXPECT_EQ(100u, h264Back.eProfile);
        EXPECT_EQ(2u, h264Back.uiScalePNum);
        EXPECT_EQ(51u, h264Back.uiLevel);
        EXPECT_EQ(4u, h264Back.uiSliceMode);
        EXPECT_EQ(0x5A5A5A5Au, h264Back.auiUnstored[2]);  // the unstored words stay the caller's
        // The other half of the check: the sevens never reached the stream's record.
        EXPECT_EQ(0u, JVQV_StmEnc_GetStmInfoPtr(n)->stH264Params.auiUnstored[0]);

        JVQ_V_H265_PARAMS h265{ 2, 1, 900, 4, 0, 1, 41, 2 };
        ASSERT_EQ(0u, JVQ_V_Encoder_SetH265Params(n, &h265));
        JVQ_V_H265_PARAMS h265Back{};
        ASSERT_EQ(0u, JVQ_V_Encoder_GetH265Params(&n, &h265Back));
        EXPECT_EQ(0, std::memcmp(&h265, &h265Back, sizeof(h265)));

        JVQ_V_H263_PARAMS h263{};
        h263.multiGobMode = 3;
        h263.h263AuxFmt = 17;
        ASSERT_EQ(0u, JVQ_V_Encoder_SetH263Params(n, &h263));
        JVQ_V_H263_PARAMS h263Back{};
        ASSERT_EQ(0u, JVQ_V_Encoder_GetH263Params(&n, &h263Back));
        EXPECT_EQ(3u, h263Back.multiGobMode);
        EXPECT_EQ(17u, h263Back.h263AuxFmt);
        EXPECT_EQ(1u, JVQV_StmEnc_GetStmInfoPtr(n)->H263ParamsFlag);

        JVQ_V_PRE_PROCESS_PARAMS pre{ 1, 2, 3 };
        ASSERT_EQ(0u, JVQ_V_Encoder_SetPreProcessParams(n, &pre));
        EXPECT_EQ(1u, JVQV_StmEnc_GetStmInfoPtr(n)->PreParamsFlag);
        EXPECT_EQ(3u, JVQV_StmEnc_GetStmInfoPtr(n)->stPreParams.ResizeMode);

        // Null records and unknown streams are refused.
        const u32 bad = 90;
        // The calls run while the array is being initialised, and a failure prints only the index:
        // 0 to 3 are setters with a null record, 4 to 7 setters with stream 90, and 8 to 13 the
        // getters.
        const u32 refused[] = {
            JVQ_V_Encoder_SetH264Params(n, nullptr), JVQ_V_Encoder_SetH265Params(n, nullptr),
            JVQ_V_Encoder_SetH263Params(n, nullptr), JVQ_V_Encoder_SetPreProcessParams(n, nullptr),
            JVQ_V_Encoder_SetH264Params(bad, &h264), JVQ_V_Encoder_SetH265Params(bad, &h265),
            JVQ_V_Encoder_SetH263Params(bad, &h263), JVQ_V_Encoder_SetPreProcessParams(bad, &pre),
            JVQ_V_Encoder_GetH264Params(nullptr, &h264Back), JVQ_V_Encoder_GetH264Params(&bad, &h264Back),
            JVQ_V_Encoder_GetH265Params(&n, nullptr), JVQ_V_Encoder_GetH265Params(&bad, &h265Back),
            JVQ_V_Encoder_GetH263Params(&n, nullptr), JVQ_V_Encoder_GetH263Params(&bad, &h263Back),
        };
        for (size_t i = 0; i < sizeof(refused) / sizeof(refused[0]); i++) {
            EXPECT_EQ(1u, refused[i]) << i;
        }
    });
}

// Both streams get the same record, so the difference in the skip frame flag read back, 0 against
// 1, comes from the SVC flag alone.
TEST(AdapterEncoderTest, ExtendedParametersApplyTheEngineModesAndSvcDropsSkipFrame)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        JVQ_V_ENC_PARAMS p = Params720p();
        p.bIsSvc = 1;
        const u32 svc = Encoder(p, false);
        const u32 plain = Encoder(Params720p(), false);
        JVQ_V_ENC_PARAMS_EX ex{ 6000, 2, 1, 99, 1, 1, 0 };
        ASSERT_EQ(0u, JVQ_V_Encoder_SetParamsEx(svc, &ex));
        ASSERT_EQ(0u, JVQ_V_Encoder_SetParamsEx(plain, &ex));
        // Not initialised: the modes went straight to main control's globals.
        EXPECT_EQ(1u, JVQV_GetFrAdaptMode());
        EXPECT_EQ(2u, JVQV_GetRtpMode());
        EXPECT_EQ(1u, JVQV_GetIsAuxDelay());
        JVQ_V_ENC_PARAMS_EX back{};
        // The setter was given 99 in this word. Presetting 5 shows that the getter neither returns
        // the 99 nor clears the word.
        back.uiCarried = 5;
        ASSERT_EQ(0u, JVQ_V_Encoder_GetParamsEx(svc, &back));
        EXPECT_EQ(0u, back.enableSkipFrame);
        EXPECT_EQ(6000u, back.uiTotalBitrate);
        EXPECT_EQ(5u, back.uiCarried);  // the fourth word is not read back
        ASSERT_EQ(0u, JVQ_V_Encoder_GetParamsEx(plain, &back));
        EXPECT_EQ(1u, back.enableSkipFrame);
        EXPECT_EQ(1u, JVQV_StmEnc_GetStmInfoPtr(plain)->bEncParamsExFlag);
        EXPECT_EQ(1u, JVQ_V_Encoder_SetParamsEx(plain, nullptr));
        EXPECT_EQ(1u, JVQ_V_Encoder_SetParamsEx(120, &ex));
        EXPECT_EQ(1u, JVQ_V_Encoder_GetParamsEx(120, &back));
    });
}

// Two getters read the same stream: the plain one copies the statistics array, and the CHR one
// mixes stream and port counters, scales some of them and fills other words with all ones.
TEST(AdapterEncoderTest, StatisticsCopyTheStreamAndPortCounters)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        const u32 n = Encoder(Params720p(), true);
        VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(n);
        // Each entry gets its own value, so a field copied from the wrong index shows: RealWidth
        // must be 101 from index 1 and colorGamut 114 from index 14.
        for (u32 i = 0; i < 15; i++) {
            e->statistics[i] = 100 + i;
        }
        // Entry 4 is replaced by a value large enough to show the scaling: RealBR below is 4096000
        // / 1000 = 4096. MaxBitRate is divided the same way, 8000000 to 8000.
        e->statistics[4] = 4096000;
        JVQ_V_ENC_STATISTICS stat{};
        ASSERT_EQ(0u, JVQ_V_Encoder_GetStatistics(&n, &stat));
        EXPECT_EQ(101u, stat.RealWidth);
        EXPECT_EQ(114u, stat.colorGamut);
        EXPECT_EQ(1u, JVQ_V_Encoder_GetStatistics(nullptr, &stat));
        EXPECT_EQ(1u, JVQ_V_Encoder_GetStatistics(&n, nullptr));

        e->stQuality.MaxBitRate = 8000000;
        e->stQuality.SendFirReq = 3;
        // Too large for 32 bits, so a counter narrowed anywhere on the way would come back as 0.
        e->stQuality.EncFrmCnts = 1ull << 40;
        e->stQuality.ChannelEncodeOverTimeCnt = 6;
        const u32 portNo = JVQV_StmEnc_GetPortNo(n);
        VIDEO_S_ENC_PORT_INFO *port = JVQV_Enc_GetPortInfoPtr(portNo);
        port->ForceKeyFrameNum = 2;
        JVQ_V_ENC_CHR_STATISTICS chr;
        // The three kinds of word can be told apart by this fill: copied ones hold a counter,
        // unavailable ones are all ones, and those left alone still read 0x11 in every byte.
        std::memset(&chr, 0x11, sizeof(chr));
        EXPECT_EQ(1u, JVQ_V_Encoder_GetChrStatistics(&n, &chr));  // the port is not ready
        JVQV_Enc_SetReady(portNo, 1);
        ASSERT_EQ(0u, JVQ_V_Encoder_GetChrStatistics(&n, &chr));
        EXPECT_EQ(2u, chr.auiPortCounter[0]);
        EXPECT_EQ(1u, chr.uiOne);
        EXPECT_EQ(8000u, chr.MaxBitRate);
        EXPECT_EQ(3u, chr.SendFirReq);
        EXPECT_EQ(0xFFFFFFFFu, chr.auiOnes0[4]);
        EXPECT_EQ(1ull << 40, chr.EncFrmCnts);
        EXPECT_EQ(4096u, chr.RealBR);
        EXPECT_EQ(6u, chr.ChannelEncodeOverTimeCnt);
        EXPECT_EQ(0x1111111111111111ull, chr.aulCaller0[1]);  // left as the caller set it
        EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, chr.aulOnes3[1]);
        // The type is read from the port, not from the client parameters. With the auxiliary type
        // SendFirReq is reported as all ones instead of the 3 that is still stored.
        port->ulStreamType = JVQ_V_STM_ZIR_AUX;
        ASSERT_EQ(0u, JVQ_V_Encoder_GetChrStatistics(&n, &chr));
        EXPECT_EQ(0xFFFFFFFFu, chr.SendFirReq);
        EXPECT_EQ(1u, JVQ_V_Encoder_GetChrStatistics(&n, nullptr));
        const u32 bad = 80;
        EXPECT_EQ(1u, JVQ_V_Encoder_GetChrStatistics(&bad, &chr));
    });
}

// The handle is checked against the existing queues only when callbacks are off. With them on, the
// same 4242 that was refused is stored as it is; the stream number is checked in that mode too.
TEST(AdapterEncoderTest, TheQueueHandleIsAttachedUnlessTheClientTakesFramesByCallback)
{
    ExpectChildPasses([] {
        Booted b;
        Prepare();
        const u32 n = Encoder(Params720p(), false);
        g_useCallback.store(false);
        EXPECT_EQ(1u, JVQ_V_Encoder_SetQueHandle(n, 4242));  // no queue has that id
        EXPECT_EQ(0u, JVQV_StmEnc_GetStmInfoPtr(n)->queueHandle);
        g_useCallback.store(true);
        EXPECT_EQ(0u, JVQ_V_Encoder_SetQueHandle(n, 4242));
        EXPECT_EQ(4242u, JVQV_StmEnc_GetStmInfoPtr(n)->queueHandle);
        EXPECT_EQ(1u, JVQ_V_Encoder_SetQueHandle(94, 1));
        // The switch is a global, so it is put back for whatever runs next in this process.
        g_useCallback.store(false);
    });
}

// Nothing is booted here: the test fills the stream's record by hand and calls the adaptation
// directly.
TEST(AdapterEncoderTest, TheHeadAdaptationFillsTheEngineWordsFromTheClientParameters)
{
    ExpectChildPasses([] {
        JVQV_InitMcSemaphore();
        ASSERT_EQ(0u, JVQV_StmInit());
        // Codecs 0 and 1 are the H.264 kinds. The stored level of 33 is used only when the client
        // gives a capability; without one, H.264 and H.265 take level 40 and a default capability
        // of their own.
        struct Case {
            const char *what;
            u32 codec;
            u64 cap;
            u32 level;    // the stored capability level
            u32 wantLevel;
            u64 wantCap;
            u32 proto;
        } cases[] = {
            { "H.264 without a capability: the default", 0, 0, 33, 40, 0x7ff7fe, 2 },
            { "H.265 without a capability: the default", 5, 0, 33, 40, 0x1fffffffe, 3 },
            { "H.264 with a capability: the stored level", 1, 0x30, 33, 33, 0x30, 2 },
            { "H.263 without a capability: as it was", 2, 0, 33, 0, 0, 1 },
        };
        for (const Case &c : cases) {
            // Resets the stream for each row, so that no level or capability from the row before
            // can satisfy a check.
            JVQV_StmEnc_Initial(100);
            VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(100);
            // A reference into the stream's record, so the assignments below take the place of
            // SetParams. That is why EncParamsFlag has to be raised by hand.
            JVQ_V_ENC_PARAMS &p = e->stEncParams;
            p = JVQ_V_ENC_PARAMS{};
            p.eCodecType = c.codec;
            p.dtFmtCap = c.cap;
            p.uiWidth = 1280;
            p.uiHeight = 720;
            p.fFrameRate = 29.97f;
            p.BitRate = 2000;
            p.StmType = JVQ_V_STM_ZIR_AUX;
            p.eEffectPriority = 2;
            p.AntiPktLoss = 24;
            p.colorGamut = 1;
            e->EncParamsFlag = 1;
            e->uiLevel = c.level;
            e->udwReduceRate = 10;
            e->stH264Params.uiScalePNum = 1;
            ASSERT_EQ(0u, JVQV_StmEnc_GetEncStmInfoAdapt(100)) << c.what;
            EXPECT_EQ(c.wantLevel, e->H264EncLevel) << c.what;
            EXPECT_EQ(c.wantCap, e->udwDtFmtCap) << c.what;
            EXPECT_EQ(c.proto, e->udwProto) << c.what;
            EXPECT_EQ(100u, e->ulStreamNo);
            EXPECT_EQ(JVQV_STM_TYPE_ZIR_AUX, e->udwStreamType);
            EXPECT_EQ(1u, e->FluentLevel);
            // 29.97 is cut to 29, as in the image quality message.
            EXPECT_EQ(29u, e->udwFR);
            // The client's 2000 less the reduce rate of 10 per cent.
            EXPECT_EQ(1800u, e->udwEncBR);
            EXPECT_EQ(3u, e->udwSecCap);
            EXPECT_EQ(1u, e->cfgColorGamut);
            EXPECT_EQ(1u, e->EnableCABAC);
            // The H.264 kinds take the SVC flag from the scale number; others keep the client's.
            EXPECT_EQ(c.codec <= 1 ? 1u : 0u, e->bIsSvc) << c.what;
        }
        EXPECT_EQ(1u, JVQV_StmEnc_GetEncStmInfoAdapt(95));
    });
}

}  // namespace
