// Port and capability queries and the port binding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using nuvi::testing::ExpectChildPasses;

// Data shorter than four bytes reads as 0, so a check for zero does not prove that a word arrived;
// where that matters, check the size as well. Bytes after the first four are ignored.
u32 WordOf(const Bytes &data)
{
    u32 w = 0;
    if (data.size() >= 4) {
        std::memcpy(&w, data.data(), 4);
    }
    return w;
}

// No test here calls Init: the queries and the port binding have to work before a client has
// initialised the engine.
TEST(McQueryTest, CountsAndListsOfTheSupportedPorts)
{
    ExpectChildPasses([] {
        Engine engine;  // inputs 10..15, 90, 91; outputs 0, 1
        Answer a = engine.Sync(0x05);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(4u, a.data.size());
        EXPECT_EQ(8u, WordOf(a.data));
        EXPECT_EQ(0u, a.head.ulParam1);
        // The output count comes back twice, in the data and in ulParam1, while the input count
        // above leaves ulParam1 at 0.
        a = engine.Sync(0x07);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(2u, WordOf(a.data));
        EXPECT_EQ(2u, a.head.ulParam1);
        struct ListCase {
            u16 id;
            u32 count;
            u32 recordSize;
            std::vector<u32> ports;  // the ports in the records that hold one
            u16 result;
        };
        // The caller's count sets the size of the answer, not the number of ports: 10 input
        // records give 3240 bytes, of which eight records are filled and two stay zero. For inputs
        // 92 is the largest count accepted; 0 and 93 are refused.
        const std::vector<ListCase> cases = {
            { 0x06, 10, 324, { 10, 11, 12, 13, 14, 15, 90, 91 }, 0 },
            { 0x06, 2, 324, { 10, 11 }, 0 },
            { 0x06, 92, 324, { 10, 11, 12, 13, 14, 15, 90, 91 }, 0 },
            { 0x06, 0, 324, {}, 2 },
            { 0x06, 93, 324, {}, 2 },
            { 0x08, 3, 2376, { 0, 1 }, 0 },
            { 0x08, 66, 2376, {}, 2 },
        };
        for (const ListCase &c : cases) {
            a = engine.Sync(c.id, {}, c.count);
            ASSERT_TRUE(a.ok) << c.id << "/" << c.count;
            EXPECT_EQ(c.result, a.result) << c.id << "/" << c.count;
            if (c.result != 0) {
                EXPECT_TRUE(a.data.empty()) << c.id << "/" << c.count;
                continue;
            }
            ASSERT_EQ(static_cast<size_t>(c.count) * c.recordSize, a.data.size()) << c.id << "/" << c.count;
            for (u32 i = 0; i < c.count; i++) {
                // Each record begins with its port number, so four bytes are enough to identify
                // it.
                const u8 *rec = a.data.data() + static_cast<size_t>(i) * c.recordSize;
                if (i < c.ports.size()) {
                    u32 port = 0;
                    std::memcpy(&port, rec, 4);
                    EXPECT_EQ(c.ports[i], port) << c.id << " record " << i;
                } else {
                    // Records beyond the last port are compared whole, so leftover bytes anywhere
                    // in them fail the test.
                    EXPECT_EQ(Bytes(c.recordSize, 0), Bytes(rec, rec + c.recordSize)) << c.id << " record " << i;
                }
            }
        }
        // The records are the port descriptions.
        a = engine.Sync(0x06, {}, 1);
        // The copy into a real structure avoids reading it from a byte buffer of unsuitable
        // alignment, and the size check before it ties the structure to the record length.
        NuviVideoInPortInfo info;
        ASSERT_EQ(sizeof(info), a.data.size());
        std::memcpy(&info, a.data.data(), sizeof(info));
        EXPECT_STREQ("camera", info.deviceName);
        EXPECT_EQ(1, info.videoPortType);
        engine.Stop();
    });
}

TEST(McQueryTest, CapabilitiesOrientationAndPortSelection)
{
    ExpectChildPasses([] {
        Engine engine;
        Answer a = engine.Sync(0x62);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(mctest::BytesOf(g_encodeCapability), a.data);
        a = engine.Sync(0x63);
        EXPECT_EQ(mctest::BytesOf(g_decodeCapability), a.data);
        struct CapCase {
            u32 type;
            u8 answer;
        };
        // The answer is always eight bytes with the flag in the first and zeros behind it. Type 0
        // has to be asked before the background resources are reported below, since that report
        // turns its answer to 1. Type 6 is left out because its answer is compared with a run-time
        // capability.
        for (const CapCase &c : { CapCase{ 0, 0 }, CapCase{ 3, 0 }, CapCase{ 5, 1 }, CapCase{ 7, 0 } }) {
            a = engine.Sync(0x99, {}, 0, c.type);
            EXPECT_EQ(0u, a.result) << c.type;
            Bytes want(8, 0);
            want[0] = c.answer;
            EXPECT_EQ(want, a.data) << c.type;
        }
        a = engine.Sync(0x99, {}, 0, 6);
        ASSERT_EQ(8u, a.data.size());
        EXPECT_EQ(NuviVideoGetDoviSrCap() ? 1 : 0, a.data[0]);
        // Once the background resources are ready, type 0 says so.
        ASSERT_EQ(0u, engine.Post(VIDEO_BG_RESOURCE_READY));
        // Post only queues the report; without waiting for it to be handled, the next query could
        // still see the old state.
        engine.Drain();
        EXPECT_EQ(1u, engine.Sync(0x99, {}, 0, 0).data.at(0));
        for (u32 port : { 0u, 10u, 91u }) {
            a = engine.Sync(0x13, {}, port);
            EXPECT_EQ(0u, a.result);
            EXPECT_EQ(0u, WordOf(a.data));
            EXPECT_EQ(0u, a.head.ulParam1);
        }
        // These requests get no answer at all, which differs from a refusal: a refused request is
        // still answered, with a nonzero result.
        for (u16 id : { 0x74, 0x75 }) {
            EXPECT_FALSE(engine.Sync(id, {}, 10, 1, 0, 300).ok) << id;
        }
        engine.Stop();
    });
}

TEST(McQueryTest, BindingAPortToItsEngine)
{
    ExpectChildPasses([] {
        Engine engine;
        // The start value 99 is no valid engine number here, so finding it unchanged after the
        // refusals proves that a failed call writes nothing.
        u32 eng = 99;
        EXPECT_EQ(1u, VideoGetInEngNoByViPort(10, nullptr));
        // The codes tell two failures apart: 92 lies past the port range and gives 3, while 20 is
        // in range but not among the supported inputs and gives 5.
        EXPECT_EQ(3u, VideoGetInEngNoByViPort(92, &eng));
        EXPECT_EQ(5u, VideoGetInEngNoByViPort(20, &eng));
        EXPECT_EQ(99u, eng);
        EXPECT_FALSE(VideoCheckInPortOpenState(10));
        // The look-up is not a pure read: success also marks the port open and enters it in the
        // engine table, under its own number. Doing so twice must give the same result.
        for (int i = 0; i < 2; i++) {  // a second open binds again
            EXPECT_EQ(0u, VideoGetInEngNoByViPort(10, &eng));
            EXPECT_EQ(10u, eng);
            EXPECT_TRUE(VideoCheckInPortOpenState(10));
            EXPECT_EQ(10u, g_inEngineManager[10].portId);
        }
        EXPECT_EQ(3u, VideoGetOutEngNoByVoPort(65, &eng));
        EXPECT_EQ(5u, VideoGetOutEngNoByVoPort(2, &eng));
        EXPECT_EQ(0u, VideoGetOutEngNoByVoPort(1, &eng));
        EXPECT_EQ(1u, eng);
        EXPECT_TRUE(VideoCheckOutPortOpenState(1));
        // Opening output 1 must leave output 0 closed, so the state is kept per port.
        EXPECT_FALSE(VideoCheckOutPortOpenState(0));
        engine.Stop();
    });
}

}  // namespace
