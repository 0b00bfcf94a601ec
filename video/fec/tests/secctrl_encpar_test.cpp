// Encoder parameters of a send channel: the initial records the fillers make
// for a real EC encoder, the setters' control calls on it and on a real Sec6
// sender, and what they leave in the channel (expected bit rate, slice size).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fec_test_support.h"
#include "jvqv_sec6_enc.h"
#include "jvqv_secctrl_fun.h"
#include "nuvi_testing.h"
#include "stmproc_booted.h"

namespace {

using Words = std::vector<u32>;

void QuietTrace(const char *, ...) {}

class SecCtrlEncParTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_stmProcSendChnMgnt.udwMaxNaluLen = JVQV_STMPROC_DEFAULT_NALU_LEN; }

    // body in a child process with the engine booted: stream processing made the FEC semaphore.
    static void InEngine(const std::function<void()> &body)
    {
        nuvi::testing::ExpectChildPasses([&] {
            sptest::Booted e;
            body();
        });
    }

    // An H.264 send channel at 1000000 bit/s, 30 fps, with FEC open.
    static JVQV_STMPROC_SEND_CHN_S Channel(u32 secCap, u32 profile, u32 chnNo = 1)
    {
        JVQV_STMPROC_SEND_CHN_S chn{};
        chn.stChnPublic.udwChnID = chnNo;
        chn.stChnPublic.udwChnCdcNo = chnNo + 10;
        tagJVQV_STMPROC_ENC_CONFIG_S &c = chn.stEncConfig;
        c.udwEncNo = chnNo + 10;
        c.udwEncProto = JVQV_SEC_PROTO_H264;
        c.udwH264EncProfile = profile;
        c.udwEncBitRate = 1000000;
        c.udwCallBitRate = 1000000;
        c.udwEncFrmRate = 30;
        c.udwImgWidth = 1280;
        c.udwImgHeight = 720;
        c.udwSecCap = secCap;
        c.udwStmType = 1;
        c.udwMaxSliceSize = 1188;
        chn.EncRealFrmRate = 30;
        chn.EncFrmRateInit = 30;
        chn.EncRealBitRate = c.udwEncBitRate;
        chn.EncRealMaxSliceSize = 1188;
        chn.SecCtrlEncMng.SecOpenFlag = 1;
        chn.SecCtrlEncMng.LostLevel = 1;
        return chn;
    }

    static tagEcEncStatus Status(void *h)
    {
        tagEcEncStatus st{};
        EXPECT_EQ(0u, VidEcEncGetIntfcFxnc()->EcEncControl(h, VID_ECENC_GET_STATUS, &st));
        return st;
    }

    fectest::Pool pool{64};
};

TEST_F(SecCtrlEncParTest, MainProfileRsChannelGetsTheStaticRowAndItsEncoderTakesIt)
{
    InEngine([&] {
        JVQV_STMPROC_SEND_CHN_S chn = Channel(JVQV_SEC_CAP_RS, 77);
        tagEcEncInitParams p{};
        ASSERT_EQ(0u, JVQVSecInitParam(&chn, &p, JVQV_SEC_CAP_RS, JVQV_SEC_PROTO_H264));
        // Redn10, band 768000..1024000: 25 %, 9 + 2, cut 500; Main profile is not dynamic.
        EXPECT_EQ(750000u, chn.EncRealBitRate);
        EXPECT_EQ((Words{1, 1, 2, 5, 1, 500, 3, 9, 2, 500, 0, 2}),
                  (Words{p.udwChanNo, p.udwOpenFlag, p.udwVidPtl, p.eEcMode, p.uwSliceCutFlag, p.uwSliceLen, p.uwMultiFrm,
                         p.uwRSDataNum, p.uwRSChkNum, p.udwNpfCutLen, p.udwEncOutType, p.TraceLevel}));
        EXPECT_NE(nullptr, p.pfnTrace);

        fectest::EncChan enc(pool, p);
        ASSERT_EQ(0u, enc.initRc);

        // The setter at the same rate: slice 500 within the MTU, the adjusted rate expected.
        chn.SecCtrlEncMng.pSecEncHandle = enc.h;
        chn.EncRealBitRate = 1000000;
        chn.EncRealMaxSliceSize = 1188;
        ASSERT_EQ(0u, JVQVSecH264SetRsEncPar(&chn));
        EXPECT_EQ(750000u, chn.EncRealBitRate);
        EXPECT_EQ(500u, chn.EncRealMaxSliceSize);

        // With FEC closed the expected rate stays.
        chn.SecCtrlEncMng.SecOpenFlag = 0;
        chn.EncRealBitRate = 1000000;
        ASSERT_EQ(0u, JVQVSecH264SetRsEncPar(&chn));
        EXPECT_EQ(1000000u, chn.EncRealBitRate);

        // No encoder, a bad channel number or a rate with no room left: refused.
        chn.SecCtrlEncMng.SecOpenFlag = 1;
        chn.stEncConfig.udwEncBitRate = 0;
        EXPECT_EQ(1u, JVQVSecH264SetRsEncPar(&chn));
        chn.stEncConfig.udwEncBitRate = 1000000;
        chn.stChnPublic.udwChnID = 12;
        EXPECT_EQ(1u, JVQVSecH264SetRsEncPar(&chn));
        chn.stChnPublic.udwChnID = 1;
        chn.SecCtrlEncMng.pSecEncHandle = nullptr;
        EXPECT_EQ(1u, JVQVSecH264SetRsEncPar(&chn));
        EXPECT_EQ(1u, JVQVSecH264SetRsEncPar(nullptr));
    });
}

TEST_F(SecCtrlEncParTest, InitialParametersByProtocolAndMode)
{
    const struct {
        u32 proto, mode, want;
    } cases[] = {
        {JVQV_SEC_PROTO_H264, 1, 0}, {JVQV_SEC_PROTO_H264, 2, 0}, {JVQV_SEC_PROTO_H264, 3, 0},
        {JVQV_SEC_PROTO_H264, 5, 0}, {JVQV_SEC_PROTO_H264, 4, 1}, {JVQV_SEC_PROTO_H263, 1, 0},
        {JVQV_SEC_PROTO_H263, 3, 1}, {JVQV_SEC_PROTO_H265, 4, 0}, {7, 1, 1},
    };
    for (const auto &c : cases) {
        JVQV_STMPROC_SEND_CHN_S chn = Channel(c.mode, 66);
        chn.stEncConfig.udwEncProto = c.proto;
        tagEcEncInitParams p{};
        EXPECT_EQ(c.want, JVQVSecInitParam(&chn, &p, c.mode, c.proto)) << c.proto << "/" << c.mode;
    }
    // A filler refuses what it cannot fill.
    JVQV_STMPROC_SEND_CHN_S chn = Channel(JVQV_SEC_CAP_RS, 66, 12);
    tagEcEncInitParams p{};
    EXPECT_EQ(1u, JVQVSecInitParam(&chn, &p, JVQV_SEC_CAP_RS, JVQV_SEC_PROTO_H264));
    EXPECT_EQ(1u, JVQVSecH264RsInitParam(nullptr, &p));
    chn.stChnPublic.udwChnID = 1;
    EXPECT_EQ(1u, JVQVSecH264RsInitParam(&chn, nullptr));
    EXPECT_EQ(1u, JVQVSecH263TndInitParam(&chn, nullptr));
}

TEST_F(SecCtrlEncParTest, TndAndStndFillersAndSetters)
{
    InEngine([&] {
        // H.264 TND at 0 fps: length from 1 fps, 3 packets, row 3: AvaRage 33, matrix 2.
        JVQV_STMPROC_SEND_CHN_S tnd = Channel(JVQV_SEC_CAP_TND, 66);
        tnd.stEncConfig.udwEncFrmRate = 0;
        tagEcEncInitParams p{};
        ASSERT_EQ(0u, JVQVSecInitParam(&tnd, &p, JVQV_SEC_CAP_TND, JVQV_SEC_PROTO_H264));
        EXPECT_EQ((Words{3, 2, 330000}), (Words{p.eEcMode, static_cast<u32>(p.eTndMatIdx), p.udwVidBand}));
        EXPECT_EQ(330000u, tnd.EncRealBitRate);

        // H.263 carries the H.263+ option of its packing mode and its channel number.
        JVQV_STMPROC_SEND_CHN_S h263 = Channel(JVQV_SEC_CAP_TND, 0, 4);
        h263.stEncConfig.udwEncProto = JVQV_SEC_PROTO_H263;
        h263.stEncConfig.udwRTPPacketMode = 1;
        p = {};
        ASSERT_EQ(0u, JVQVSecInitParam(&h263, &p, JVQV_SEC_CAP_TND, JVQV_SEC_PROTO_H263));
        EXPECT_EQ((Words{4, 1, 1, 3, 1000000}), (Words{p.udwChanNo, p.udwVidPtl, p.udwH263Plus, p.eEcMode, p.udwVidBand}));
        // The setter limits the packet length to the MTU: 1000000 @ 30 gives 464.
        ASSERT_EQ(0u, JVQVSecH263SetTndPar(&h263));
        EXPECT_EQ(464u, h263.stRawStmInfo.H263MaxPktLen);

        // STND at 680000: row 5 (matrix 6, slice 400, 400 per mille), MultiFrm ceil(90 x 30 / 1000) = 3.
        JVQV_STMPROC_SEND_CHN_S stnd = Channel(JVQV_SEC_CAP_STND, 66);
        stnd.stEncConfig.udwEncBitRate = 680000;
        p = {};
        ASSERT_EQ(0u, JVQVSecInitParam(&stnd, &p, JVQV_SEC_CAP_STND, JVQV_SEC_PROTO_H264));
        EXPECT_EQ((Words{4, 6, 100, 400, 3, 408000}),
                  (Words{p.eEcMode, static_cast<u32>(p.ucStndMatIdx), p.ucStndMatSat, p.uwSliceLen, p.uwMultiFrm,
                         p.udwVidBand}));
        fectest::EncChan enc(pool, p);
        ASSERT_EQ(0u, enc.initRc);
        stnd.SecCtrlEncMng.pSecEncHandle = enc.h;
        ASSERT_EQ(0u, JVQVSecH264SetSTndPar(&stnd));
        EXPECT_EQ(400u, stnd.EncRealMaxSliceSize);
        EXPECT_EQ(408000u, stnd.EncRealBitRate);
        // 16000000 and above: no row, no control call, the channel keeps its values.
        stnd.stEncConfig.udwEncBitRate = 16000000;
        EXPECT_EQ(1u, JVQVSecH264SetSTndPar(&stnd));
        EXPECT_EQ(408000u, stnd.EncRealBitRate);
        p = {};
        EXPECT_EQ(1u, JVQVSecH264STndInitParam(&stnd, &p));
    });
}

TEST_F(SecCtrlEncParTest, DynamicSec6ParametersReachTheSender)
{
    InEngine([&] {
        JvqvSec6EncAdapt sender;
        const TagSec6EncInitialParam init{2, 3, SEC6_ENC_PROTO_H264, QuietTrace};
        ASSERT_EQ(0u, sender.InitSec6Enc(&init));
        JVQV_STMPROC_SEND_CHN_S chn = Channel(JVQV_SEC_CAP_SEC6, 100, 2);
        chn.SecCtrlEncMng.pSecEncHandle = &sender;
        chn.SecCtrlEncMng.LostLevel = 6;
        // Expected 1200000 at 30 fps: 5000 average bytes; an 8000-byte frame takes 68 %, 16 + 10.
        chn.EncRealBitRate = 1200000;
        chn.stEncConfig.udwEncBitRate = 1200000;
        ASSERT_EQ(0u, JVQVSecSetDynamicEncPar(&chn, 8000, 1, 0));
        EXPECT_EQ(5000u, chn.SecCtrlEncMng.AveBytes);
        EXPECT_EQ(384000u, chn.EncRealBitRate);
        EXPECT_EQ(68u, chn.SecCtrlEncMng.NewRednRate);
        EXPECT_EQ((Words{16, 1}), (Words{chn.SecCtrlEncMng.DynRsDataNum, chn.SecCtrlEncMng.MultiFrm}));
        // FU-A cut of band 1152000..1472000: 1200.
        EXPECT_EQ(1200u, chn.EncRealMaxSliceSize);
        TagSec6EncControlParam got{};
        ASSERT_EQ(0u, sender.GetSec6Param(&got));
        const u32 plain = SEC6_FRM_REF_DEFAULT;
        EXPECT_EQ((Words{1, 1, 1, 16, 10, 1200}), (Words{got.isOpenFlag, got.multiFrm, got.sliceCutFlag,
                                                         got.dataNum[plain], got.chkNum[plain], got.cutLen[plain]}));

        // A cycle's re-selection (apply 0) changes nothing at the sender.
        chn.SecCtrlEncMng.DynRednRate = 4;
        ASSERT_EQ(0u, JVQVSecSetDynamicEncPar(&chn, 400, 0, 0));
        EXPECT_EQ(16u, chn.SecCtrlEncMng.DynRsDataNum);
        ASSERT_EQ(0u, sender.GetSec6Param(&got));
        EXPECT_EQ(16u, got.dataNum[plain]);

        // No sender, no channel or a bad channel number: refused.
        chn.SecCtrlEncMng.pSecEncHandle = nullptr;
        EXPECT_EQ(1u, JVQVSecSetDynamicEncPar(&chn, 8000, 1, 0));
        EXPECT_EQ(1u, JVQVSecSetDynamicEncPar(nullptr, 8000, 1, 0));
        chn.stChnPublic.udwChnID = 12;
        EXPECT_EQ(1u, JVQVSecSetDynamicEncPar(&chn, 8000, 1, 0));
        sender.DeleteSec6Enc();
    });
}

TEST_F(SecCtrlEncParTest, DynamicRsOfAHighProfileChannelIsAppliedAtOnce)
{
    InEngine([&] {
        JVQV_STMPROC_SEND_CHN_S chn = Channel(JVQV_SEC_CAP_RS, 100, 3);
        ASSERT_EQ(1u, JVQVStmProcIsSecDynamicRs(&chn));
        tagEcEncInitParams p{};
        ASSERT_EQ(0u, JVQVSecInitParam(&chn, &p, JVQV_SEC_CAP_RS, JVQV_SEC_PROTO_H264));
        EXPECT_EQ(JVQV_SEC_DYN_RS_MARKER, p.udwEncOutType);
        fectest::EncChan enc(pool, p);
        ASSERT_EQ(0u, enc.initRc);
        chn.SecCtrlEncMng.pSecEncHandle = enc.h;
        chn.SecCtrlEncMng.LostLevel = 3;
        chn.EncRealBitRate = 1000000;
        // Redn50, average 4166 bytes: block below 6000, a 7000-byte frame: 56 %, 12 + 10.
        ASSERT_EQ(0u, JVQVSecSetDynamicEncPar(&chn, 7000, 1, 0));
        EXPECT_EQ(440000u, chn.EncRealBitRate);
        const tagEcEncStatus st = Status(enc.h);
        EXPECT_EQ((Words{12, 10, 440000}), (Words{st.uwRSDataNum, st.uwRSChkNum, st.udwVidBand}));
    });
}

TEST_F(SecCtrlEncParTest, WhichChannelsCountAsDynamic)
{
    const struct {
        u32 cap, proto, profile, open, want;
    } cases[] = {
        {JVQV_SEC_CAP_RS, JVQV_SEC_PROTO_H264, 77, 1, 0},   {JVQV_SEC_CAP_RS, JVQV_SEC_PROTO_H264, 100, 1, 1},
        {JVQV_SEC_CAP_RS, JVQV_SEC_PROTO_H265, 0, 1, 1},    {JVQV_SEC_CAP_RS, JVQV_SEC_PROTO_H265, 0, 0, 0},
        {JVQV_SEC_CAP_SEC6, JVQV_SEC_PROTO_H264, 66, 1, 1}, {JVQV_SEC_CAP_SEC6, JVQV_SEC_PROTO_H264, 66, 0, 0},
        {JVQV_SEC_CAP_STND, JVQV_SEC_PROTO_H264, 100, 1, 0},
    };
    for (const auto &c : cases) {
        JVQV_STMPROC_SEND_CHN_S chn = Channel(c.cap, c.profile);
        chn.stEncConfig.udwEncProto = c.proto;
        chn.SecCtrlEncMng.SecOpenFlag = c.open;
        EXPECT_EQ(c.want, JVQVStmProcIsSecDynamicRs(&chn)) << c.cap << "/" << c.proto << "/" << c.profile;
    }
    EXPECT_EQ(0u, JVQVStmProcIsSecDynamicRs(nullptr));
    EXPECT_EQ(0u, JVQVStmProcIsSec3DynamicRs(nullptr));
}

}  // namespace
