// Input streaming requests: connect, disconnect, modify input, start,
// stop, enable, freeze, super resolution and the filter windows.
#include <gtest/gtest.h>

#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// A test hook: the encoder requests mark a stream created.
void MarkCreated(u32 encStmNo)
{
    // Stream numbers start at VIDEO_ENC_STM_FIRST, so 96 lands in slot 0 and 97 in slot 1. There
    // is no range check: a smaller number would wrap to a huge index.
    g_encStmManager[encStmNo - VIDEO_ENC_STM_FIRST].state = 1;
}

// Param 1 is the input port and param 2 the encoder stream; 0x09 opens the port, 0x0e connects and
// 0x0f disconnects. The refusals come first, so that the zero capture count and the untouched slot
// 0 show that none of them left a binding behind.
TEST(McStreamTest, ConnectAndDisconnectKeepTheBindingOnBothSides)
{
    ExpectChildPasses([] {
        Engine engine;
        MarkCreated(96);
        MarkCreated(97);
        // Before the open, and the ranges.
        EXPECT_EQ(3u, engine.Sync(0x0e, {}, 92, 96).result);
        EXPECT_EQ(11u, engine.Sync(0x0e, {}, 10, 95).result);
        EXPECT_EQ(11u, engine.Sync(0x0e, {}, 10, 108).result);
        // Stream 96 passes the range check that 95 and 108 fail, and the request then stops
        // because port 10 has not been opened.
        EXPECT_EQ(7u, engine.Sync(0x0e, {}, 10, 96).result);
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 10).result);
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 11).result);
        EXPECT_EQ(8u, engine.Sync(0x0e, {}, 10, 98).result);  // not created
        // A stream that is not enabled, or has no record, binds nothing.
        TheFakes().stmEnabled = 0;
        EXPECT_EQ(1u, engine.Sync(0x0e, {}, 10, 96).result);
        TheFakes().stmEnabled = 1;
        TheFakes().stmInfoThere = false;
        EXPECT_EQ(1u, engine.Sync(0x0e, {}, 10, 96).result);
        TheFakes().stmInfoThere = true;
        // VIDEO_IN_PORT_NUM in inEngNo means that no input is bound to the stream.
        EXPECT_EQ(VIDEO_IN_PORT_NUM, g_encStmManager[0].inEngNo);
        EXPECT_EQ(0u, TheFakes().capConnects.load());
        // Connect, then again: the second calls nothing.
        EXPECT_EQ(0u, engine.Sync(0x0e, {}, 10, 96).result);
        EXPECT_EQ(0u, engine.Sync(0x0e, {}, 10, 96).result);
        EXPECT_EQ(1u, TheFakes().capConnects.load());
        // Connect hands the capture side stream type 2, while modify input ends with type 1.
        EXPECT_EQ(2u, TheFakes().lastStreamType.load());
        EXPECT_EQ(96u, g_inEngineManager[10].encStmNo);
        EXPECT_EQ(10u, g_encStmManager[0].inEngNo);
        // A failed capture connect keeps the binding.
        TheFakes().capConnectResult = 0xFFFFFFFF;
        // The caller sees result 1, yet slot 1 still names port 11: an error answer alone does not
        // mean that the stream is unbound.
        EXPECT_EQ(1u, engine.Sync(0x0e, {}, 11, 97).result);
        EXPECT_EQ(11u, g_encStmManager[1].inEngNo);
        // Disconnect naming another engine than the bound one.
        EXPECT_EQ(2u, engine.Sync(0x0f, {}, 11, 96).result);
        EXPECT_EQ(0u, engine.Sync(0x0f, {}, 10, 96).result);
        // The two sides mark unbound differently: the stream goes back to VIDEO_IN_PORT_NUM, the
        // engine's stream number to 0.
        EXPECT_EQ(VIDEO_IN_PORT_NUM, g_encStmManager[0].inEngNo);
        EXPECT_EQ(0u, g_inEngineManager[10].encStmNo);
        EXPECT_EQ(1u, TheFakes().capDisconnects.load());
        EXPECT_EQ(11u, engine.Sync(0x0f, {}, 10, 95).result);
        EXPECT_EQ(3u, engine.Sync(0x0f, {}, 92, 96).result);
        engine.Stop();
    });
}

// With physicType 1 and a frame rate of 0 the open still succeeds; the format is judged at connect
// and modify input, which both answer 2 before any capture call.
TEST(McStreamTest, APhysicalPortNeedsAWholeFormat)
{
    ExpectChildPasses([] {
        Engine engine;
        MarkCreated(96);
        g_inPortManager[12].info.physicType = 1;
        g_inPortManager[12].info.fps = 0;
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 12).result);
        EXPECT_EQ(2u, engine.Sync(0x0e, {}, 12, 96).result);
        EXPECT_EQ(2u, engine.Sync(0x12, {}, 12, 96).result);
        EXPECT_EQ(0u, TheFakes().capConnects.load());
        engine.Stop();
    });
}

// Port 10 never gets the 0x09 open and stream 96 is never marked created, yet the request succeeds
// and binds the two.
TEST(McStreamTest, ModifyInputNeedsNoOpenEngine)
{
    ExpectChildPasses([] {
        Engine engine;
        EXPECT_EQ(11u, engine.Sync(0x12, {}, 10, 95).result);
        EXPECT_EQ(3u, engine.Sync(0x12, {}, 92, 96).result);
        TheFakes().encoderGetParamResult = 9;
        // The encoder's own error code comes back unchanged as the answer.
        EXPECT_EQ(9u, engine.Sync(0x12, {}, 10, 96).result);
        TheFakes().encoderGetParamResult = 0;
        EXPECT_EQ(0u, engine.Sync(0x12, {}, 10, 96).result);
        EXPECT_EQ(1u, TheFakes().lastStreamType.load());
        EXPECT_EQ(10u, g_encStmManager[0].inEngNo);
        EXPECT_EQ(0u, engine.Sync(0x12, {}, 10, 96).result);
        // Of the two successful requests only the first reaches the stream input; repeating the
        // same binding answers 0 without another call.
        EXPECT_EQ(1u, TheFakes().stmIns.load());
        engine.Stop();
    });
}

// Start (0x10) and stop (0x11) act on the device only when the running flag changes, so the tests
// compare the fakes' counters as well as the answers, which are 0 either way.
TEST(McStreamTest, StartStopEnableAndTheRunningFlag)
{
    ExpectChildPasses([] {
        Engine engine;
        EXPECT_EQ(7u, engine.Sync(0x10, {}, 10).result);
        EXPECT_EQ(3u, engine.Sync(0x11, {}, 92).result);
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 10).result);
        EXPECT_EQ(0u, engine.Sync(0x11, {}, 10).result);  // stopped already: nothing called
        EXPECT_EQ(0u, TheFakes().vioStops.load());
        EXPECT_EQ(0u, engine.Sync(0x10, {}, 10).result);
        EXPECT_EQ(0u, engine.Sync(0x10, {}, 10).result);
        EXPECT_EQ(1u, TheFakes().vioStarts.load());
        // Close keeps the running flag: a start after close and open starts nothing.
        ASSERT_EQ(0u, engine.Sync(0x0b, {}, 10).result);
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 10).result);
        EXPECT_EQ(0u, engine.Sync(0x10, {}, 10).result);
        EXPECT_EQ(1u, TheFakes().vioStarts.load());
        EXPECT_EQ(0u, engine.Sync(0x11, {}, 10).result);
        // The flag survived close and open, so this stop is the first one to reach the device.
        EXPECT_EQ(1u, TheFakes().vioStops.load());
        for (u16 id : { 0x8a, 0x8b }) {
            EXPECT_EQ(3u, engine.Sync(id, {}, 92).result) << id;
            // Port 20 is below the limit that 92 exceeds, but it is not among the listed inputs
            // and gets the same answer.
            EXPECT_EQ(3u, engine.Sync(id, {}, 20).result) << id;
            EXPECT_EQ(0u, engine.Sync(id, {}, 10).result) << id;
        }
        engine.Stop();
    });
}

TEST(McStreamTest, FreezeSuperResolutionAndFilterWindows)
{
    ExpectChildPasses([] {
        Engine engine;
        // Neither port is a listed input, so their records are marked in use by hand; the freeze
        // request can then be tried on both.
        for (u32 port : { 31u, 89u }) {
            g_inPortManager[port].inUse = 1;
        }
        // A strategy takes 8 bytes, so 16 bytes arrive as a count of 2, while the 12 bytes further
        // down do not divide evenly and are refused.
        const Bytes two(16, 1);
        EXPECT_EQ(3u, engine.Sync(0x89, two, 35, 1).result);
        EXPECT_EQ(3u, engine.Sync(0x89, two, 90, 1).result);
        EXPECT_EQ(7u, engine.Sync(0x89, two, 31, 1).result);  // in range, not open
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 89).result);
        EXPECT_EQ(0u, engine.Sync(0x89, two, 89, 0).result);
        EXPECT_EQ(2u, TheFakes().lastFreezeCount.load());
        EXPECT_TRUE(mctest::AnsweredOne(engine.Sync(0x89, Bytes(12, 1), 89, 1)));  // not whole strategies
        EXPECT_EQ(1u, TheFakes().freezes.load());
        EXPECT_EQ(0u, engine.Sync(0x8f, {}, 1).result);
        EXPECT_EQ(1, TheFakes().lastSrEnable.load());
        // Param 1 selects the state: 1 switches super resolution on and 2 switches it off.
        EXPECT_EQ(0u, engine.Sync(0x8f, {}, 2).result);
        EXPECT_EQ(0, TheFakes().lastSrEnable.load());
        // Window ids: count x 8 bytes must be there.
        EXPECT_EQ(0u, engine.Sync(0x90, Bytes(24, 7), 10, 3).result);
        EXPECT_EQ(3u, TheFakes().lastWindowCount.load());
        // Three windows need 3 x 8 = 24 bytes, so 23 are refused; the call count of 2 below shows
        // that this request went no further.
        EXPECT_EQ(2u, engine.Sync(0x91, Bytes(23, 7), 10, 3).result);
        EXPECT_EQ(0u, engine.Sync(0x91, Bytes(16, 7), 10, 2).result);
        EXPECT_EQ(2u, TheFakes().windowCalls.load());
        engine.Stop();
    });
}

}  // namespace
