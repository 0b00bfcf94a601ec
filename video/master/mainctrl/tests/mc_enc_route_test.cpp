// Switch routes through VCTL's route requests: what the switch task gets for
// each stream kind, byte for byte at the offsets the switch reads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jvqv_m_adapter.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_mc_test_support.h"

namespace {

using mctest::Engine;
using mctest::Got;
using nuvi::testing::ExpectChildPasses;

// The add-route record a 0x8001 carries, as raw bytes.
std::vector<u8> RouteBytes(const Got &g)
{
    EXPECT_EQ(24u, g.head.ulParam2);
    const u8 *p = reinterpret_cast<const u8 *>(g.head.ulParam1);
    return p == nullptr ? std::vector<u8>(24, 0) : std::vector<u8>(p, p + 24);
}

u16 U16At(const std::vector<u8> &b, size_t at) { return static_cast<u16>(b[at] | (b[at + 1] << 8)); }
u32 U32At(const std::vector<u8> &b, size_t at)
{
    u32 v = 0;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// The messages the switch got, once n of them came.
std::vector<Got> ToSwitch(Engine &engine, size_t n)
{
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return engine.swhv->All().size() >= n; }));
    return engine.swhv->All();
}

void SetSendStream(u32 stmNo, u32 isSvc)
{
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(stmNo);
    ASSERT_NE(nullptr, e);
    e->udwStreamType = 1;
    e->udwProto = 3;
    e->udwRfcNum = 1;
    e->udwSecCap = 2;
    e->udwFormat = 9;
    e->stEncParams.uiPayloadType = 106;
    e->bIsSvc = isSvc;
}

TEST(McEncRouteTest, ASendStreamGetsLocalThenRemoteThenTheSwitchBetween)
{
    const struct {
        const char *name;
        u32 isSvc;
        u16 band;
    } cases[] = { { "plain", 0, 16000 }, { "svc", 1, 8000 } };
    for (const auto &c : cases) {
        ExpectChildPasses([&] {
            Engine engine;
            ASSERT_EQ(0u, engine.Init().result);
            SetSendStream(97, c.isSvc);
            EXPECT_EQ(0u, JVQV_McAddSwhvRouter(97, 1, 0, 0x51234)) << c.name;
            const std::vector<Got> got = ToSwitch(engine, 3);
            ASSERT_EQ(3u, got.size()) << c.name;
            ASSERT_EQ(0x8001, got[0].head.usMsgID);
            ASSERT_EQ(0x8001, got[1].head.usMsgID);
            ASSERT_EQ(0x8004, got[2].head.usMsgID);
            for (int i = 0; i < 2; i++) {
                const std::vector<u8> r = RouteBytes(got[static_cast<size_t>(i)]);
                EXPECT_EQ(97, got[static_cast<size_t>(i)].head.usSubMsgID);
                EXPECT_EQ(i, r[0]) << "isLocOrRem";
                EXPECT_EQ(1, r[1]) << "stream type";
                EXPECT_EQ(0, r[2]) << "adapter";
                EXPECT_EQ(255, r[3]) << "no receive stream";
                EXPECT_EQ(97, r[4]);
                EXPECT_EQ(1, r[5]) << "send";
                EXPECT_EQ(3, r[6]) << "protocol";
                EXPECT_EQ(1, r[7]) << "H.263+";
                EXPECT_EQ(2, r[8]) << "SEC";
                EXPECT_EQ(9, r[9]) << "format";
                EXPECT_EQ(106, r[10]) << "payload type";
                EXPECT_EQ(c.band, U16At(r, 12)) << c.name;
                EXPECT_EQ(c.isSvc, r[14]);
                EXPECT_EQ(0, r[16]) << "no mouse";
                EXPECT_EQ(i == 0 ? 0u : 0x51234u, U32At(r, 20)) << "queue handle";
            }
            // 97 local (adapter 0) to 97 remote.
            EXPECT_EQ(97u | (97ull << 24) | (1ull << 32), got[2].head.ulParam1);
            EXPECT_EQ(1u, got[2].head.ulParam2);
        });
    }
}

TEST(McEncRouteTest, ReceiveAndMouseStreamsGetOneRemoteChannel)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        VIDEO_S_STM_DEC_INFO *d = JVQV_StmDec_GetStmInfoPtr(5);
        ASSERT_NE(nullptr, d);
        d->StreamType = 4;
        d->Protocol = 3;
        d->RfcNum = 0;
        d->SecMode = 1;
        d->Format = 7;
        d->H264PT = 98;
        d->bIsSvc = 0;
        const struct {
            u32 stm;
            u8 type, rcv, snd, dir, mouse, pt;
            u16 band;
        } cases[] = {
            { 5, 1, 5, 255, 0, 0, 98, 16000 },
            { 200, 1, 255, 200, 1, 1, 0, 0 },
            { 202, 1, 202, 255, 0, 1, 0, 0 },
        };
        size_t n = 0;
        for (const auto &c : cases) {
            EXPECT_EQ(0u, JVQV_McAddSwhvRouter(c.stm, 5, 0, 77)) << c.stm;
            const std::vector<Got> got = ToSwitch(engine, ++n);
            ASSERT_EQ(n, got.size()) << c.stm << ": one channel, no switch request";
            ASSERT_EQ(0x8001, got.back().head.usMsgID);
            const std::vector<u8> r = RouteBytes(got.back());
            EXPECT_EQ(1, r[0]) << c.stm;
            EXPECT_EQ(c.type, r[1]) << c.stm;
            EXPECT_EQ(c.rcv, r[3]) << c.stm;
            EXPECT_EQ(c.snd, r[4]) << c.stm;
            EXPECT_EQ(c.dir, r[5]) << c.stm;
            EXPECT_EQ(c.pt, r[10]) << c.stm;
            EXPECT_EQ(c.band, U16At(r, 12)) << c.stm;
            EXPECT_EQ(c.mouse, r[16]) << c.stm;
            EXPECT_EQ(77u, U32At(r, 20)) << c.stm;
        }
    });
}

TEST(McEncRouteTest, StreamsOfNoRouteKindAreRefusedAndDeletionsPost)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        for (u32 stm : { 28u, 150u, 205u }) {
            EXPECT_EQ(1u, JVQV_McAddSwhvRouter(stm, 1, 0, 0)) << stm;
        }
        EXPECT_EQ(0x70000704u, JVQV_McAddSwhvRouteRem(150, 0, 1, 0));
        EXPECT_EQ(0x70000701u, JVQV_McAddSwhvRouteLoc(5, 0, 1));
        JVQV_McDelSwhvRoute(97, 1, 1);
        EXPECT_EQ(0u, JVQV_McDelAllSwhvRoute());
        const std::vector<Got> got = ToSwitch(engine, 2);
        ASSERT_EQ(2u, got.size()) << "nothing sent for the refused streams";
        EXPECT_EQ(0x8002, got[0].head.usMsgID);
        EXPECT_EQ(97, got[0].head.usSubMsgID);
        EXPECT_EQ(0x101u, got[0].head.ulParam1);  // remote, send
        EXPECT_EQ(0x8003, got[1].head.usMsgID);
    });
}

}  // namespace
