// Encoder stream creation, update and deletion through VCTL, and the
// conference state: the engine booted with VCTL, the adapter's real stream
// tables, and a recording "SWHV" that shows every route request.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"

namespace {

using mctest::Engine;
using mctest::Got;
using nuvi::testing::ExpectChildPasses;

constexpr u32 kStm = 97;
constexpr u32 kNoCamera = 200;  // a capture stream with no camera record: the port fill fails
constexpr u16 kAddChan = 0x8001;
constexpr u16 kDelChan = 0x8002;
constexpr u16 kSwitch = 0x8004;

// Send stream kStm enabled with H.264 1280x720 at fps from capture `capture`.
VIDEO_S_STM_ENC_INFO *SendStream(u32 capture = kNoCamera, float fps = 30)
{
    JVQV_StmEnc_Initial(kStm);
    JVQV_Stm_SetEnableIcon(kStm, 1);
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(kStm);
    e->stEncParams.eCodecType = 0;
    e->stEncParams.StmType = 0;
    e->stEncParams.uiWidth = 1280;
    e->stEncParams.uiHeight = 720;
    e->stEncParams.fFrameRate = fps;
    e->stEncParams.BitRate = 2000;
    e->stEncParams.uiPayloadType = 106;
    e->udwCapStreamNo = capture;
    e->udwConnectInEngNo = capture;
    return e;
}

// A stream spoiled one way and the code the worker refuses it with.
struct Refusal {
    const char *name;
    u32 stm;
    void (*spoil)(VIDEO_S_STM_ENC_INFO *);
    u32 want;
};

template <size_t N>
void ExpectRefusals(const Refusal (&cases)[N], u32 (*worker)(u32 stmNo))
{
    for (const Refusal &c : cases) {
        VIDEO_S_STM_ENC_INFO *e = SendStream();
        if (c.spoil != nullptr) {
            c.spoil(e);
        }
        EXPECT_EQ(c.want, worker(c.stm)) << c.name;
    }
}

u32 Create(u32 stmNo) { return JVQV_McDealEncOneStm(stmNo, 0, 7); }

std::vector<u16> Ids(const std::vector<Got> &got)
{
    std::vector<u16> ids;
    for (const Got &g : got) {
        ids.push_back(g.head.usMsgID);
    }
    return ids;
}

// The switch's messages once n came (bounded), then no more after VCTL drained.
std::vector<Got> ToSwitch(Engine &engine, size_t n)
{
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return engine.swhv->All().size() >= n; }));
    engine.Drain();
    return engine.swhv->All();
}

// A creation whose port fill fails after its routes were added closes both
// send channels again, and the handler leaves the stream free.
TEST(McEncCreateTest, APortFailureAfterTheRoutesClosesThemAndFreesTheStream)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        SendStream();
        ASSERT_EQ(0u, engine.Post(VIDEO_ENC_ONE_STM, 0x5151, 0, kStm));
        const std::vector<Got> got = ToSwitch(engine, 5);
        ASSERT_EQ((std::vector<u16>{ kAddChan, kAddChan, kSwitch, kDelChan, kDelChan }), Ids(got));
        // Local add, then remote add with the queue handle, then 97 local to 97 remote.
        for (size_t i : { 0u, 1u }) {
            const u8 *r = reinterpret_cast<const u8 *>(got[i].head.ulParam1);
            ASSERT_NE(nullptr, r);
            EXPECT_EQ(i, r[0]) << "isLocOrRem";
            EXPECT_EQ(kStm, r[4]) << "SndStrmNo";
            EXPECT_EQ(1, r[5]) << "Dir";
            EXPECT_EQ(16000, r[12] | r[13] << 8) << "band";
            EXPECT_EQ(i == 0 ? 0u : 0x5151u, static_cast<u32>(r[20] | r[21] << 8 | r[22] << 16 | r[23] << 24));
        }
        EXPECT_EQ(kStm | (static_cast<u64>(kStm) << 24) | (1ull << 32), got[2].head.ulParam1);
        for (size_t i : { 3u, 4u }) {
            EXPECT_EQ(kStm, got[i].head.usSubMsgID);
        }
        EXPECT_EQ(0x100u, got[3].head.ulParam1) << "local, send";
        EXPECT_EQ(0x101u, got[4].head.ulParam1) << "remote, send";
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(kStm)) << "records reset";
        EXPECT_EQ(VIDEO_STREAM_NO_BUTT, JVQV_StmEnc_GetStmInfoPtr(kStm)->ulStreamNo);
    });
}

// Each check refuses with its code before any route is asked for.
TEST(McEncCreateTest, ChecksRefuseBeforeAnyRoute)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        const Refusal cases[] = {
            { "below the send streams", 95, nullptr, 0x70000631 },
            { "above the send streams", 108, nullptr, 0x70000631 },
            { "not enabled", kStm, [](VIDEO_S_STM_ENC_INFO *) { JVQV_Stm_SetEnableIcon(kStm, 0); }, 0x70000641 },
            { "no capture source", kStm, [](VIDEO_S_STM_ENC_INFO *e) { e->udwCapStreamNo = 255; }, 0x70000633 },
            { "no protocol", kStm, [](VIDEO_S_STM_ENC_INFO *e) { e->stEncParams.eCodecType = 3; }, 0x70000635 },
            { "no encoder port", kStm,
              [](VIDEO_S_STM_ENC_INFO *) { JVQV_StmEnc_GetStmCfgInfoPtr(kStm)->ulEncPortNo = 12; }, 0x70000640 },
            { "local loop to stream 28", kStm,
              [](VIDEO_S_STM_ENC_INFO *) {
                  JVQV_StmEnc_GetStmCfgInfoPtr(kStm)->bLocLoop = 1;
                  JVQV_StmEnc_GetStmCfgInfoPtr(kStm)->ulDstStreamNo = 28;
              },
              0x8000000e },
            { "local loop to no stream", kStm,
              [](VIDEO_S_STM_ENC_INFO *) { JVQV_StmEnc_GetStmCfgInfoPtr(kStm)->bLocLoop = 1; }, 0x8000000e },
        };
        ExpectRefusals(cases, Create);
        // The handler resets the records of a refused number, which leaves the send streams alone.
        SendStream();
        ASSERT_EQ(0u, engine.Post(VIDEO_ENC_ONE_STM, 7, 0, 95));
        engine.Drain();
        EXPECT_EQ(1u, JVQV_Stm_IsEnabled(kStm));
        EXPECT_TRUE(engine.swhv->All().empty()) << "no route was asked for";
    });
}

// No routes for an internal recreation or a local loop outside a
// conference; the frame rate is capped at 60 before the port is filled.
TEST(McEncCreateTest, RecreationAndLocalLoopAddNoRoutesAndTheFrameRateIsCapped)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        VIDEO_S_STM_ENC_INFO *e = SendStream(kNoCamera, 61);
        EXPECT_EQ(0x80000010u, JVQV_McDealEncOneStm(kStm, 1, 7));
        EXPECT_EQ(1u, e->bInnerReCreate);
        EXPECT_EQ(60u, e->udwFR);
        e = SendStream(kNoCamera, 60);
        VIDEO_S_STM_ENC_CFG *cfg = JVQV_StmEnc_GetStmCfgInfoPtr(kStm);
        cfg->bLocLoop = 1;
        cfg->ulDstStreamNo = 27;
        EXPECT_EQ(0x80000010u, JVQV_McDealEncOneStm(kStm, 0, 7));
        EXPECT_EQ(0u, e->bInnerReCreate);
        EXPECT_EQ(60u, e->udwFR);
        engine.Drain();
        EXPECT_TRUE(engine.swhv->All().empty()) << "no route added, none closed";
    });
}

TEST(McEncCreateTest, UpdateChecksInItsOrderAndLeavesTheRoutes)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        const Refusal cases[] = {
            { "outside the send streams", 108, nullptr, 0x70000861 },
            { "no capture source", kStm, [](VIDEO_S_STM_ENC_INFO *e) { e->udwCapStreamNo = 255; }, 0x70000864 },
            { "no protocol", kStm, [](VIDEO_S_STM_ENC_INFO *e) { e->stEncParams.eCodecType = 3; }, 0x70000866 },
            { "no encoder port", kStm,
              [](VIDEO_S_STM_ENC_INFO *) { JVQV_StmEnc_GetStmCfgInfoPtr(kStm)->ulEncPortNo = 12; }, 0x70000641 },
            { "disabled, port fill fails", kStm, [](VIDEO_S_STM_ENC_INFO *) { JVQV_Stm_SetEnableIcon(kStm, 0); },
              0x80000010 },
        };
        ExpectRefusals(cases, JVQV_McDealUpdateEnc);
        engine.Drain();
        EXPECT_TRUE(engine.swhv->All().empty());
    });
}

// VIO's delete request: a stream whose encoder never ran fails to delete and is reset.
TEST(McEncCreateTest, AFailedDeletionResetsTheStream)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        SendStream();
        ASSERT_EQ(0u, engine.Post(VIDEO_DEL_ENC_STM, kStm));
        engine.Drain();
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(kStm));
        // Its port was not ready: the adapter's deletion closed both channels.
        const std::vector<Got> got = ToSwitch(engine, 2);
        EXPECT_EQ((std::vector<u16>{ kDelChan, kDelChan }), Ids(got));
    });
}

// Creation and deletion change the stream records: another process, or a
// stranger uid of this one, is refused before the handler.
TEST(McEncCreateTest, CreationAndDeletionOnlyFromVideoTasks)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        SendStream();
        mctest::ExpectRefusedFromOutside({ { VIDEO_ENC_ONE_STM, kStm, 0x5151 }, { VIDEO_DEL_ENC_STM, 0, kStm } });
        engine.Drain();
        EXPECT_TRUE(engine.swhv->All().empty()) << "no route asked for or closed";
        EXPECT_EQ(1u, JVQV_Stm_IsEnabled(kStm)) << "the stream was left as it was";
    });
}

TEST(McEncCreateTest, NullMessagesAreOnlyTraced)
{
    ExpectChildPasses([] {
        for (void (*handler)(const JVQV_S_MESSAGE *) :
             { JVQV_McDealConfStartMsg, JVQV_McDealConfEndMsg, JVQV_McDealEncOneStmMsg, JVQV_McDealDelEncStmMsg }) {
            handler(nullptr);
        }
        EXPECT_EQ(1u, JVQV_IsInConf());
    });
}

TEST(McEncCreateTest, ConferenceStateStartsInAConferenceOfType3AndTheMessagesChangeNothing)
{
    ExpectChildPasses([] {
        EXPECT_EQ(1u, JVQV_IsInConf());
        EXPECT_EQ(3u, JVQV_GetConfType());
        EXPECT_EQ(0u, JVQV_IsSvcConf());
        EXPECT_EQ(0u, JVQV_GetAddMoreSkipIcon());
        EXPECT_EQ(0u, JVQV_GetH263TermType());
        EXPECT_EQ(0u, JVQV_SetInConfIcon(0));
        EXPECT_EQ(1u, JVQV_SetSvcConfIcon(1));
        JVQV_SetConfType(2);
        JVQV_SetAddMoreSkipIcon(1);
        JVQV_SetH264TarCIFEnc(1);
        EXPECT_EQ(1u, JVQV_GetH264TarCIFEncDefine());
        EXPECT_EQ(1u, JVQV_GetH264TarCIFEnc());
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        ASSERT_EQ(0u, engine.Post(VIDEO_CONF_START, 1));
        ASSERT_EQ(0u, engine.Post(VIDEO_CONF_END));
        engine.Drain();
        EXPECT_EQ(0u, JVQV_IsInConf());
        EXPECT_EQ(2u, JVQV_GetConfType());
        EXPECT_EQ(1u, JVQV_IsSvcConf());
        EXPECT_EQ(1u, JVQV_GetAddMoreSkipIcon());
        EXPECT_TRUE(engine.swhv->All().empty());
    });
}

}  // namespace
