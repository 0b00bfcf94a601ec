// The stream and port tables, the client-to-engine adapters, the frame-rate
// rules, the conference checks and the mouse streams, called as main control
// calls them (no task runs: these take no messages).
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "jvqv_m_adapter.h"
#include "jvqv_m_later_parts.h"
#include "jvqv_mc_dec.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_mc_codec.h"
#include "jvqv_trace.h"

namespace {

// Each test starts from freshly initialised stream and wallpaper tables with the security override
// off. The override is a global that outlives a test, so a value left behind would change what
// JVQV_Stm_SecCapAdapt answers in the next one.
class AdapterTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test reads tables
        // whose initialisation failed.
        ASSERT_EQ(0u, JVQV_StmInit());
        ASSERT_EQ(0u, JvqvStmWallpaperDecInitial());
        g_ulJvqvTestSecCap = JVQV_NO_SEC_OVERRIDE;
    }
};

TEST_F(AdapterTablesTest, BadNumbersAnswerTheFixedInvalidValues)
{
    // The numbers lie outside the valid ranges: send streams are 96 to 107, receive streams and
    // decoder ports 0 to 27, encoder ports 0 to 11. The answer depends on the getter: a missing
    // stream or channel is 255, while a missing port is the port count itself, 12 or 28, so a
    // caller must compare with the right one.
    struct Case {
        const char *what;
        u32 got;
        u32 want;
    } cases[] = {
        { "channel of a bad send stream", JVQV_StmEnc_GetChannelNo(95), 255 },
        { "destination of a bad send stream", JVQV_StmEnc_GetDstStreamNo(108), 255 },
        { "encoder port of a bad send stream", JVQV_StmEnc_GetPortNo(108), 12 },
        { "decoder port of a bad receive stream", JVQV_StmDec_GetPortNo(28), 28 },
        { "stream type of a bad send stream", JVQV_StmEnc_GetStreamType(95), 6 },
        { "stream type of a bad receive stream", JVQV_StmDec_GetStreamType(28), 6 },
        { "protocol of a bad send stream", JVQV_StmEnc_GetProtocol(200), 7 },
        { "image type of a bad send stream", JVQV_StmEnc_GetImageType(95), 225 },
        { "image type of receive stream 28", JVQV_StmDec_GetImageType(28), 225 },
        { "image type above the wallpaper streams", JVQV_StmDec_GetImageType(31), 225 },
        { "stream of a bad encoder port", JVQV_Enc_GetStmNoByPortNo(12), 255 },
        { "stream of a bad decoder port", JVQV_Dec_GetStmNoByPortNo(28), 255 },
        { "enabled word of stream 255", JVQV_Stm_IsEnabled(255), 0 },
        { "colour gamut of a bad receive stream", JVQV_StmDec_GetColorGamut(40), 3 },
    };
    // The getters already ran while the array was built; the loop only compares, and the text in
    // what identifies a failing row.
    for (const Case &c : cases) {
        EXPECT_EQ(c.want, c.got) << c.what;
    }
    EXPECT_EQ(nullptr, JVQV_Stm_GetStreamInfoPtr(255));
    EXPECT_EQ(nullptr, JVQV_StmEnc_GetStmInfoPtr(95));
    EXPECT_EQ(nullptr, JVQV_StmDec_GetStmInfoPtr(28));
    EXPECT_EQ(nullptr, JVQV_Enc_GetPortInfoPtr(12));
    EXPECT_EQ(nullptr, JVQV_Dec_GetPortInfoPtr(28));
    EXPECT_EQ(nullptr, JVQV_StmWallPaperGetStmInfoPtr(28));
    EXPECT_FALSE(JVQV_Dec_IsReady(28));
    ASSERT_NE(nullptr, JVQV_Stm_GetStreamInfoPtr(254));
    // A distance of 254 elements shows that the records form one array indexed by stream number.
    EXPECT_EQ(254u, JVQV_Stm_GetStreamInfoPtr(254) - JVQV_Stm_GetStreamInfoPtr(0));
    // A bad number never touches a table.
    JVQV_Stm_SetEnableIcon(255, 1);
    JVQV_StmEnc_SetLocLoopInConf(1, 95, 3);
    JVQV_Enc_SetReady(12, 1);
    // Stream 254 is the neighbour of the refused 255, so an index clamped to the last record would
    // show here.
    EXPECT_EQ(0u, JVQV_Stm_IsEnabled(254));
}

TEST_F(AdapterTablesTest, ResetBindsStreamsToTheirPortsAndImageTypes)
{
    // Send stream n is bound to encoder port n - 96 and image type n + 110; receive stream n to
    // decoder port n and image type n + 150. So stream 107 has port 11 and type 217, and stream 27
    // has type 177.
    EXPECT_EQ(0u, JVQV_StmEnc_GetPortNo(96));
    EXPECT_EQ(11u, JVQV_StmEnc_GetPortNo(107));
    EXPECT_EQ(206u, JVQV_StmEnc_GetImageType(96));
    EXPECT_EQ(217u, JVQV_StmEnc_GetImageType(107));
    EXPECT_EQ(150u, JVQV_StmDec_GetImageType(0));
    EXPECT_EQ(177u, JVQV_StmDec_GetImageType(27));
    EXPECT_EQ(5u, JVQV_StmDec_GetPortNo(5));
    // The mode tells the directions apart: 1 for a send stream, 0 for a receive stream.
    EXPECT_EQ(1u, JVQV_Stm_GetStreamInfoPtr(100)->StreamMode);
    EXPECT_EQ(0u, JVQV_Stm_GetStreamInfoPtr(3)->StreamMode);
    const VIDEO_S_ENC_PORT_INFO *enc = JVQV_Enc_GetPortInfoPtr(4);
    // A reset port holds the same "none" values the getters answer for bad numbers: stream type 6,
    // and 28 as the decoder port, one past the last real one.
    EXPECT_EQ(6u, enc->ulStreamType);
    EXPECT_EQ(148u, enc->ulFormat);
    EXPECT_EQ(28u, enc->dstDecPortNo);
    EXPECT_EQ(1200u, enc->MaxNaluSize);
    const VIDEO_S_DEC_PORT_INFO *dec = JVQV_Dec_GetPortInfoPtr(4);
    // Encoder ports end at 11, so 12 means that no remote loop is set.
    EXPECT_EQ(12u, dec->remLoopEncPort);
    EXPECT_EQ(0u, dec->stDecCpuIdArr.actualIndex);
    EXPECT_EQ(0xFFFFFFFFu, dec->stDecCpuIdArr.cpuId[15]);
    // The wallpaper records start stopped, at streams 29 and 30.
    EXPECT_EQ(1u, JVQV_StmWallPaperGetStmInfoPtr(29)->bWallpaperStop);
    EXPECT_EQ(30u, JVQV_StmWallPaperGetStmInfoPtr(30)->ulStreamNo);
}

TEST_F(AdapterTablesTest, AdaptersTurnClientValuesIntoEngineValues)
{
    // Each pair is the client value, then the engine value. Several client codecs share one result
    // (2, 9 and 10 all give 1), so the engine value cannot be turned back into the client's.
    const u32 codecs[][2] = { { 0, 2 }, { 2, 1 }, { 9, 1 }, { 10, 1 }, { 4, 3 }, { 12, 3 }, { 13, 3 }, { 14, 2 } };
    for (const auto &c : codecs) {
        EXPECT_EQ(c[1], JVQV_Stm_CodecTypeAdapt(c[0])) << c[0];
    }
    // In these rows client values 12 apart give the same capability, as 13 and 25 both give 5; 0
    // and 26 give 0.
    const u32 secs[][2] = { { 25, 5 }, { 13, 5 }, { 24, 3 }, { 12, 3 }, { 23, 2 }, { 11, 2 }, { 0, 0 }, { 26, 0 } };
    for (const auto &c : secs) {
        EXPECT_EQ(c[1], JVQV_Stm_SecCapAdapt(c[0])) << c[0];
    }
    // With an override set the argument no longer matters: 25 gave 5 above and now gives 4, as
    // does 24.
    g_ulJvqvTestSecCap = 4;
    EXPECT_EQ(4u, JVQV_Stm_SecCapAdapt(25));
    EXPECT_EQ(4u, JVQV_Stm_SecCapAdapt(24));
    g_ulJvqvTestSecCap = JVQV_NO_SEC_OVERRIDE;
    // With a first argument of 1, a second of 2 or 3 becomes the result and 0 leaves it at 1. With
    // a first argument of 0 the second did not count.
    EXPECT_EQ(3u, JVQV_Stm_StreamTypeAdapt(1, 3));
    EXPECT_EQ(2u, JVQV_Stm_StreamTypeAdapt(1, 2));
    EXPECT_EQ(1u, JVQV_Stm_StreamTypeAdapt(1, 0));
    EXPECT_EQ(0u, JVQV_Stm_StreamTypeAdapt(0, 1));
    // The input is not a plain on/off flag: 2 switches the effect on, but 1 answers 0.
    EXPECT_EQ(1u, JVQV_StmEnc_EffectProAdapt(2));
    EXPECT_EQ(0u, JVQV_StmEnc_EffectProAdapt(1));
    // A row holds the two inputs, then the two expected outputs. For protocol 2 the second input
    // decides the second output: 34 gives 0 and 35 gives 1. The last row ends in 7, the value a
    // bad send stream also answers.
    const u32 protos[][4] = { { 0, 96, 2, 5 }, { 2, 34, 1, 0 }, { 2, 35, 1, 1 }, { 5, 0, 3, 8 }, { 6, 0, 6, 8 }, { 9, 0, 7, 9 } };
    for (const auto &c : protos) {
        u32 proto = 0;
        u32 rfc = 0;
        JVQV_StmEnc_GetEncStmInfoAdaptProto(c[0], c[1], &proto, &rfc);
        EXPECT_EQ(c[2], proto) << c[0];
        EXPECT_EQ(c[3], rfc) << c[0];
    }
}

TEST_F(AdapterTablesTest, TheFreeSearchWrapsFromItsCursorAndFailsWhenAllAreTaken)
{
    // All twelve send streams are taken first, so the search has to report 255 instead of a
    // number.
    for (u32 s = 96; s <= 107; ++s) {
        JVQV_Stm_SetEnableIcon(s, 1);
    }
    EXPECT_EQ(255u, JVQV_StmEnc_GetFreeStmNoPtr());
    JVQV_Stm_SetEnableIcon(100, 0);
    // From cursor 101 the one free stream is the last to be visited: the search passes 107, wraps
    // to 96 and climbs to 100.
    JvqvStmSetSearchCursors(101, 0);
    EXPECT_EQ(100u, JVQV_StmEnc_GetFreeStmNoPtr());
    // The caller has to enable the stream it was given; until then the stream still counts as
    // free.
    EXPECT_EQ(0u, JVQV_Stm_IsEnabled(100));  // the search does not take the stream
    JVQV_Stm_SetEnableIcon(0, 1);
    // The receive cursor was set to 0 and stream 0 is now taken, so the next number is the answer.
    EXPECT_EQ(1u, JVQV_StmDec_GetFreeStmNoPtr());
    JVQV_Stm_SetEnableIcon(29, 1);
    // The wallpaper streams have a search of their own, which answers a record and not a number;
    // with both 29 and 30 taken it answers null.
    EXPECT_EQ(30u, JVQV_StmDec_GetWallpaperFreeStmNoPtr()->ulStreamNo);
    JVQV_Stm_SetEnableIcon(30, 1);
    EXPECT_EQ(nullptr, JVQV_StmDec_GetWallpaperFreeStmNoPtr());
}

TEST_F(AdapterTablesTest, LoopSettersKeepAPeerOnlyWhileTheFlagIsOne)
{
    // With the flag at 0 the given peer 5 is dropped and 255, no peer, is what the stream reports.
    JVQV_StmEnc_SetLocLoopInConf(0, 100, 5);
    EXPECT_EQ(255u, JVQV_StmEnc_GetDstStreamNo(100));
    JVQV_StmEnc_SetLocLoopInConf(1, 100, 5);
    EXPECT_EQ(5u, JVQV_StmEnc_GetDstStreamNo(100));
    u32 enc = 0;
    u32 dst = 0;
    ASSERT_EQ(0u, JVQV_StmEnc_FindLocLoopInConfStmNo(&enc, &dst));
    EXPECT_EQ(100u, enc);
    EXPECT_EQ(5u, dst);
    // Both output pointers are required; a null one makes the search fail with 1.
    EXPECT_EQ(1u, JVQV_StmEnc_FindLocLoopInConfStmNo(nullptr, &dst));
    // The lookup from the receive side also demands an enabled send stream, whereas the search
    // above found the pair without that.
    EXPECT_EQ(255u, JVQV_StmDec_GetLoopEncStmNo(5));  // stream 100 is not enabled
    JVQV_Stm_SetEnableIcon(100, 1);
    EXPECT_EQ(100u, JVQV_StmDec_GetLoopEncStmNo(5));
    JVQV_Dec_SetRemLoop(3, 7, 0);
    EXPECT_EQ(12u, JVQV_Dec_GetPortInfoPtr(3)->remLoopEncPort);
    JVQV_Dec_SetRemLoop(3, 7, 1);
    EXPECT_EQ(7u, JVQV_Dec_GetPortInfoPtr(3)->remLoopEncPort);
    // I-frame requests count by reason 1..4; another reason counts nothing.
    JVQV_Enc_RecordIFrmReq(2, 4);
    JVQV_Enc_RecordIFrmReq(2, 5);
    const VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(2);
    // Reason 4 is counted in slot 2, so the slot cannot be worked out as the reason or the reason
    // less one. The refused reason 5 leaves the total at 1.
    EXPECT_EQ(1u, p->IFrmReqNum[2]);
    EXPECT_EQ(1u, p->IFrmReqTotal);
}

TEST_F(AdapterTablesTest, TheLatestLossRateHasAWordOfItsOwn)
{
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(97);
    // The width is planted first, so a loss rate written into this slot would overwrite 1280 and
    // be noticed.
    e->statistics[1] = 1280;
    JVQV_StmEnc_SaveLostRate(97, 35);
    EXPECT_EQ(35u, e->udwLatestLostRate);
    EXPECT_EQ(1280u, e->statistics[1]);  // the real width stays
    JVQV_StmEnc_SaveLostRate(95, 1);     // a bad stream changes nothing
}

TEST_F(AdapterTablesTest, FrameRateRulesFollowTheSourceBands)
{
    // Each row is the two inputs, then the expected rate, which exceeds neither input in any row.
    // Results fall on set steps: 24 gives 20, 9 gives 8 and 55 gives 50. The second input also
    // selects the step: 35 gives 30 against 60, but 25 against 50.
    const u32 aux[][3] = { { 35, 60, 30 }, { 35, 50, 25 }, { 35, 45, 30 }, { 30, 20, 20 }, { 24, 30, 20 },
                           { 4, 30, 4 },   { 60, 75, 60 }, { 55, 60, 50 }, { 9, 30, 8 },  { 7, 6, 5 } };
    for (const auto &c : aux) {
        EXPECT_EQ(c[2], JVQV_EncAdjustAuxTarFr(c[0], c[1])) << c[0] << " " << c[1];
    }
    // The second input can lower a wanted 30: 50 halves to 25, and 15 is a plain ceiling. Against
    // 60, both 30 and 25 pass unchanged.
    EXPECT_EQ(30u, JVQV_EncGetTarFr(30, 60));
    EXPECT_EQ(25u, JVQV_EncGetTarFr(30, 50));
    EXPECT_EQ(25u, JVQV_EncGetTarFr(25, 60));
    EXPECT_EQ(15u, JVQV_EncGetTarFr(30, 15));
}

TEST_F(AdapterTablesTest, WirelessAuxiliaryChecksReadTypeAndReadiness)
{
    // The pointer getters hand out the live record, so the tests change the table by writing
    // through it.
    JVQV_Enc_GetPortInfoPtr(3)->ulStreamType = JVQV_STM_TYPE_ZIR_AUX;
    EXPECT_FALSE(JVQV_bIsZirAuxEncPort(3));  // not ready
    JVQV_Enc_SetReady(3, 1);
    EXPECT_TRUE(JVQV_bIsZirAuxEncPort(3));
    // Send stream 99 is bound to port 3, so it takes its answer from the type and readiness just
    // set there.
    EXPECT_TRUE(JVQV_IsStmZirAux(99));
    JVQV_Dec_GetPortInfoPtr(6)->StreamType = JVQV_STM_TYPE_ZIR_AUX;
    EXPECT_TRUE(JVQV_IsStmZirAux(6));  // readiness not checked for a receive stream
    EXPECT_FALSE(JvqvIsZirAuxDecPort(6));
    // Readiness need not be exactly 1: a port set to 7 reads as ready.
    JVQV_Dec_SetReady(6, 7);
    EXPECT_TRUE(JVQV_Dec_IsReady(6));
    EXPECT_TRUE(JvqvIsZirAuxDecPort(6));
    EXPECT_FALSE(JVQV_IsStmZirAux(150));
    EXPECT_FALSE(JVQV_bIsZirAuxEncPort(12));
    JVQV_StmDec_GetStmInfoPtr(2)->clientCodecType = 13;
    EXPECT_TRUE(JvqvStmDecIsSccStream(2));
    EXPECT_FALSE(JvqvStmDecIsSccStream(3));
    // A conference start keeps the wireless auxiliary receive path.
    JVQV_Dec_GetPortInfoPtr(6)->ChannelNo = 44;
    // Both ports carry the same channel number, so what separates them is that port 6 is a ready
    // wireless auxiliary port and port 5 is not.
    JVQV_Dec_GetPortInfoPtr(5)->ChannelNo = 44;
    JVQV_McInitConf();
    EXPECT_EQ(44u, JVQV_Dec_GetPortInfoPtr(6)->ChannelNo);
    EXPECT_EQ(255u, JVQV_Dec_GetPortInfoPtr(5)->ChannelNo);
    // The exception covers the receive side alone: encoder port 3 was also wireless auxiliary and
    // ready, yet its type is back to 6.
    EXPECT_EQ(6u, JVQV_Enc_GetPortInfoPtr(3)->ulStreamType);
}

TEST_F(AdapterTablesTest, LocalLoopSearchAnswersItsNoStreamValue)
{
    // The second argument selects the answer for "no stream": 255 when it is 0, and 0 when it is
    // 1.
    EXPECT_EQ(255u, JVQV_GetLocLoopDecStream(95, 0));
    EXPECT_EQ(0u, JVQV_GetLocLoopDecStream(95, 1));
    EXPECT_EQ(0u, JVQV_GetLocLoopDecStream(96, 1));  // type 6: no stream
    // A send stream finds its receive stream by equal type, here 1 on both sides, and the receive
    // stream must be enabled as well.
    JVQV_StmEnc_GetStmInfoPtr(96)->udwStreamType = 1;
    JVQV_StmDec_GetStmInfoPtr(4)->StreamType = 1;
    EXPECT_EQ(255u, JVQV_GetLocLoopDecStream(96, 0));  // stream 4 not enabled
    JVQV_Stm_SetEnableIcon(4, 1);
    EXPECT_EQ(4u, JVQV_GetLocLoopDecStream(96, 0));
    EXPECT_EQ(1u, JVQV_ReqIFrame(255));
    EXPECT_EQ(1u, JVQV_ReqIFrame(28));
}

TEST_F(AdapterTablesTest, TheFeedbackFunctionReachesEveryResetRecord)
{
    EXPECT_EQ(1u, JVQV_MC_SetMsgFxnFeedbackVIO(nullptr));
    JvqvFxnFeedbackVIO fxn = [](u64, u64, u32, u64) {};
    ASSERT_EQ(0u, JVQV_MC_SetMsgFxnFeedbackVIO(fxn));
    // A record takes the function over when it is reset, so the resets have to follow the
    // registration.
    JVQV_StmEnc_Initial(97);
    JVQV_StmDec_Initial(1);
    EXPECT_EQ(fxn, JVQV_StmEnc_GetStmInfoPtr(97)->pCallbackFunc);
    EXPECT_EQ(fxn, JVQV_StmDec_GetStmInfoPtr(1)->pCallbackFunc);
    // The global outlives this test; left set, it would be copied into records that later tests
    // reset.
    g_pJVQVFxnFeedbackVIO = nullptr;
}

TEST_F(AdapterTablesTest, ConferenceEndResetsStreamsWhoseDeletionFailedAndGoesOn)
{
    // No switch task runs here: the route requests are posted in vain (their content: main control's route test).
    JVQV_Stm_SetEnableIcon(100, 1);  // its port 4 was never created: the deletion fails
    JVQV_Stm_SetEnableIcon(3, 1);    // its decoder port is not ready: the deletion fails
    JVQV_SetReDecModeIcon(1);
    JVQV_SetAddMoreSkipIcon(1);
    (void)JVQV_SetSvcConfIcon(1);
    // Both deletions fail inside this call. It must still reset the two streams and clear the
    // modes set above, or the next conference would start with stale state.
    JVQV_EndConf();
    EXPECT_EQ(0u, JVQV_Stm_IsEnabled(3));
    EXPECT_EQ(0u, JVQV_Stm_IsEnabled(100));  // reset after its failed deletion
    EXPECT_EQ(0u, JVQV_GetIsAuxDelay());
    EXPECT_EQ(0u, JVQV_GetAddMoreSkipIcon());
    EXPECT_EQ(0u, JVQV_IsSvcConf());
    EXPECT_EQ(1u, JVQV_IsInConf()) << "the end leaves the in-conference flag";
    EXPECT_EQ(0u, JVQV_GetReDecModeIcon()) << "the end clears the re-decode mode";
}

TEST_F(AdapterTablesTest, MouseStreamsPairRouteAndClearThePairingOnClose)
{
    JVQV_SetInitMouseNoToDecNo();
    const u32 handle = 0x5151;
    const u32 notSent = 0x70000707;  // no switch task runs here: the route's failure is answered
    // The pairing is recorded even though the route request fails, so the error code does not mean
    // that mouse 203 is unpaired.
    ASSERT_EQ(notSent, nuvi_video_mouse_connect(203, 4, handle));
    EXPECT_EQ(4u, NuviVideoGetDecNoByMouseNo(203));
    JVQV_Stm_SetEnableIcon(203, 1);
    ASSERT_EQ(0u, nuvi_video_mouse_close(203));
    // All ones means unpaired; 0 could not, being a valid decoder number.
    EXPECT_EQ(0xFFFFFFFFu, NuviVideoGetDecNoByMouseNo(203));
    EXPECT_EQ(0u, JVQV_Stm_IsEnabled(203));

    // Stream 200 leaves the pairing alone on close.
    ASSERT_EQ(notSent, nuvi_video_mouse_connect(200, 2, handle));
    ASSERT_EQ(0u, nuvi_video_mouse_close(200));
    EXPECT_EQ(2u, NuviVideoGetDecNoByMouseNo(200));
    // A decoder number of 255 fails before any route is asked for.
    EXPECT_EQ(1u, nuvi_video_mouse_connect(204, 255, handle));
}

}  // namespace

namespace {

// Runs "jvqv test" with the words given (the test number first).
std::mutex g_clientMutex;
// Filled by NuviVideoLogSshSend and read by the tests, both under g_clientMutex, so output from
// another thread cannot be seen half written.
std::string g_clientText;  // what reached the debug client

// Taking and emptying happen under one lock, so text arriving in between is neither lost nor
// returned twice.
std::string TakeClientText()
{
    std::lock_guard<std::mutex> lock(g_clientMutex);
    std::string t;
    t.swap(g_clientText);
    return t;
}

// The test number stays in the list as argv[0] and is counted: "38", "0", "4000" is passed as
// three arguments. The words are taken by value because argv points into their writable buffers,
// which must last until the case returns.
u32 DebugTest(std::vector<std::string> words)
{
    const u32 number = static_cast<u32>(std::stoul(words[0]));
    JvqvDbgTestCase fn = JvqvGetAdapterTestCase(number);
    EXPECT_NE(nullptr, fn) << number;
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    // The expectation above does not stop the function, so an unknown number needs this check
    // before the call.
    return fn != nullptr ? fn(static_cast<u32>(argv.size()), argv.data(), 1, 2) : JVQV_ERR;
}

class AdapterDebugTestCaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)TakeClientText();
        JVQV_InitMcSemaphore();
        ASSERT_EQ(0u, JVQV_StmInit());
    }
    static JVQ_V_ENC_PARAMS Stored(u32 stmNo)
    {
        JVQ_V_ENC_PARAMS p{};
        EXPECT_EQ(0u, JVQ_V_Encoder_GetParams(stmNo, &p));
        return p;
    }
    // Test helps sent since the test began; both forms of the help list case 87.
    static u32 Helps()
    {
        std::lock_guard<std::mutex> lock(g_clientMutex);
        u32 n = 0;
        // Each search resumes one character past the last match; resuming at the match itself
        // would never end.
        for (size_t at = g_clientText.find(kHelpLine); at != std::string::npos;
             at = g_clientText.find(kHelpLine, at + 1)) {
            n++;
        }
        return n;
    }
    static constexpr const char *kHelpLine = "Modify I/P Frame QP\n";
};

TEST_F(AdapterDebugTestCaseTest, OutOfRangeOrMiscountedArgumentsPrintTheHelpAndChangeNothing)
{
    // Most rows sit just past a limit: 4001 where 4000 is accepted, encoder 12 where 11 is the
    // last, rates 4 and 61, channel 28 after 27. Others lack an argument, as "51" alone does, or
    // give a word for a number.
    const std::vector<std::vector<std::string>> refused = {
        { "38", "0", "4001" }, { "38", "12", "100" }, { "38", "0" }, { "39", "0", "61" }, { "39", "0", "4" },
        { "44", "0", "159", "720" }, { "44", "0", "1280", "2161" }, { "42", "6" }, { "43", "2" },
        { "41", "3" }, { "40", "28" }, { "46", "2" }, { "37", "x" }, { "50", "28" }, { "51" },
    };
    u32 helps = 0;
    (void)TakeClientText();
    for (const auto &words : refused) {
        EXPECT_EQ(1u, DebugTest(words)) << words[0] << " " << (words.size() > 1 ? words[1] : "");
        // The text is not taken inside the loop, so the count builds up: the third refused row
        // must bring it to exactly 3.
        EXPECT_EQ(++helps, Helps()) << words[0];
    }
    for (u32 stm = VIDEO_ENC_STREAM_BEGIN; stm <= VIDEO_ENC_STREAM_END; stm++) {
        EXPECT_EQ(0u, Stored(stm).BitRate) << stm;
    }
    EXPECT_EQ(std::string::npos, TakeClientText().find("no info"));  // no FEC printout ran
    EXPECT_EQ(JVQV_NO_SEC_OVERRIDE, g_ulJvqvTestSecCap);
    EXPECT_EQ(nullptr, JvqvGetAdapterTestCase(45));
}

TEST_F(AdapterDebugTestCaseTest, EncoderCasesChangeOneParameterOfTheNamedStream)
{
    // The encoder number counts from the first send stream, so 0 means stream 96, 2 means 98 and
    // 11 means 107.
    ASSERT_EQ(0u, DebugTest({ "38", "0", "4000" }));
    EXPECT_EQ(4000u, Stored(96).BitRate);
    ASSERT_EQ(0u, DebugTest({ "39", "2", "25" }));
    EXPECT_EQ(25.0f, Stored(98).fFrameRate);
    EXPECT_EQ(0u, Stored(98).BitRate);  // the other fields as they were
    ASSERT_EQ(0u, DebugTest({ "44", "11", "3840", "2160" }));
    EXPECT_EQ(3840u, Stored(107).uiWidth);
    EXPECT_EQ(2160u, Stored(107).uiHeight);
    // The key frame of stream 101 is counted at its port; no VCTL takes the request here.
    ASSERT_EQ(0u, DebugTest({ "37", "5" }));
    EXPECT_EQ(1u, JVQV_Enc_GetPortInfoPtr(5)->ForceKeyFrameNum);
    EXPECT_EQ(0u, Helps());
}

TEST_F(AdapterDebugTestCaseTest, SettingCasesSetTheirValue)
{
    ASSERT_EQ(0u, DebugTest({ "42", "5" }));
    EXPECT_EQ(5u, g_ulJvqvTestSecCap);
    EXPECT_EQ(5u, JVQV_Stm_SecCapAdapt(0));
    // This fixture does not reset the override, so the test puts it back; another test here
    // expects it unset.
    g_ulJvqvTestSecCap = JVQV_NO_SEC_OVERRIDE;
    ASSERT_EQ(0u, DebugTest({ "43", "1" }));
    EXPECT_EQ(1u, g_bTestIsSvcCodec);
    ASSERT_EQ(0u, DebugTest({ "43", "0" }));
    EXPECT_EQ(0u, g_bTestIsSvcCodec);
    ASSERT_EQ(0u, DebugTest({ "41", "2" }));
    EXPECT_EQ(2u, JVQV_GetMultiSliceMode());
    ASSERT_EQ(0u, DebugTest({ "46", "1" }));
    EXPECT_EQ(1u, JvqvGetExchangeStmType());
    ASSERT_EQ(0u, DebugTest({ "46", "0" }));
    EXPECT_EQ(0u, JvqvGetExchangeStmType());
    // The FEC decoder printout of the receive channel; no channel here has an FEC decoder.
    (void)TakeClientText();
    ASSERT_EQ(0u, DebugTest({ "50", "27" }));
    // Taking the text also empties it, so the next comparison sees the second printout alone.
    EXPECT_EQ("This channel has no info.\r\n", TakeClientText());
    ASSERT_EQ(0u, DebugTest({ "51", "3" }));
    EXPECT_EQ("This channel has no info.\r\n", TakeClientText());
    EXPECT_EQ(0u, Helps());
}

}  // namespace

// The debug client's send, where the engine's debug output reaches it.
extern "C" void NuviVideoLogSshSend(u32, u32, const char *text, i32 len)
{
    // A negative length must be stopped here, since the cast to size_t below would turn it into a
    // huge one.
    if (text == nullptr || len < 1) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_clientMutex);
    g_clientText.append(text, static_cast<size_t>(len));
}
