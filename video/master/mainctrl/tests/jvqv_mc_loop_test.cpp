// Video loops through VCTL: the mode with its stream checks, start and stop
// with the loop-state notification, the local loop's message to the
// input/output task.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using mctest::Got;
using mctest::TestTask;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

Bytes LoopParam(u32 enc, u32 dec, u32 mode)
{
    const u32 words[4] = { enc, dec, mode, 0 };
    Bytes b(sizeof(words));
    std::memcpy(b.data(), words, sizeof(words));
    return b;
}

// The loop-state notifications so far, {enable, failed}.
std::vector<std::vector<u64>> LoopStates(Engine &engine)
{
    std::vector<std::vector<u64>> out;
    for (const Got &g : engine.client->All()) {
        if (g.osMsgId == 0 && g.head.usMsgID == 0) {
            out.push_back({ g.head.ulParam1, g.head.ulParam2 });
        }
    }
    return out;
}

std::vector<u64> LastState(Engine &engine, size_t n)
{
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return LoopStates(engine).size() >= n; }));
    const auto all = LoopStates(engine);
    return all.size() >= n ? all[n - 1] : std::vector<u64>{};
}

TEST(McLoopTest, ModeChecksTheStreams)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        const struct {
            const char *name;
            u32 enc, dec, mode;
            u16 result;
        } cases[] = {
            { "encoder 95", 95, 0, 0, 11 },
            { "decoder 28", 96, 28, 0, 12 },
            { "local, nothing created", 96, 0, 0, 8 },
            { "remote, decoder not created", 96, 0, 1, 8 },
            { "mode 2", 96, 0, 2, 2 },
        };
        for (const auto &c : cases) {
            const Answer a = engine.Sync(0x76, LoopParam(c.enc, c.dec, c.mode));
            EXPECT_EQ(c.result, a.result) << c.name;
            EXPECT_EQ(0u, a.head.ulParam1) << c.name;
        }
        EXPECT_EQ(2u, engine.Sync(0x76, Bytes(15, 0)).result);
        g_decStmManager[3].state = 1;
        const Answer a = engine.Sync(0x76, LoopParam(96, 3, 1));
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(1u, a.head.ulParam1);
        // A remote loop start asks the codec adapter, which refuses a decoder stream the conference has not
        // enabled: its failure is reported.
        EXPECT_EQ(1u, engine.Sync(0x77, {}, 1, 0, 1).result);
        EXPECT_EQ((std::vector<u64>{ 1, 1 }), LastState(engine, 1));
        engine.Stop();
    });
}

TEST(McLoopTest, LocalLoopStartsOnceAndStops)
{
    ExpectChildPasses([] {
        Engine engine;
        TestTask vio("VIO");
        ASSERT_EQ(0u, engine.Init().result);
        g_encStmManager[1].state = 1;  // stream 97
        g_decStmManager[2].state = 1;
        ASSERT_EQ(0u, engine.Sync(0x76, LoopParam(97, 2, 0)).result);

        EXPECT_EQ(2u, engine.Sync(0x77, {}, 1, 0, 2).result);  // handle 2
        EXPECT_EQ((std::vector<u64>{ 1, 1 }), LastState(engine, 1));
        EXPECT_EQ(0u, engine.Sync(0x77, {}, 1, 0, 1).result);
        EXPECT_EQ((std::vector<u64>{ 1, 0 }), LastState(engine, 2));
        ASSERT_TRUE(vio.WaitCount(0x402d, 1));
        const Got sent = vio.All().back();
        EXPECT_EQ(97u, sent.head.usSubMsgID);
        EXPECT_EQ(2u, sent.head.ulParam1);
        // A second start fails and says so; no new mode while looping.
        EXPECT_EQ(1u, engine.Sync(0x77, {}, 1, 0, 1).result);
        EXPECT_EQ((std::vector<u64>{ 1, 1 }), LastState(engine, 3));
        EXPECT_EQ(1u, engine.Sync(0x76, LoopParam(97, 2, 0)).result);

        // Stop: the conference's local loop closes; a refusal keeps the loop on.
        TheFakes().locLoopCloseResult = 1;
        EXPECT_EQ(1u, engine.Sync(0x77, {}, 0, 0, 1).result);
        EXPECT_EQ((std::vector<u64>{ 0, 1 }), LastState(engine, 4));
        TheFakes().locLoopCloseResult = 0;
        EXPECT_EQ(0u, engine.Sync(0x77, {}, 0, 0, 1).result);
        EXPECT_EQ((std::vector<u64>{ 0, 0 }), LastState(engine, 5));
        EXPECT_EQ(2u, TheFakes().locLoopCloses.load());
        // Stopping when no loop runs: 0, and the notification says success.
        EXPECT_EQ(0u, engine.Sync(0x77, {}, 0, 0, 1).result);
        EXPECT_EQ((std::vector<u64>{ 0, 0 }), LastState(engine, 6));
        EXPECT_EQ(2u, TheFakes().locLoopCloses.load());
        engine.Stop();
    });
}

}  // namespace
