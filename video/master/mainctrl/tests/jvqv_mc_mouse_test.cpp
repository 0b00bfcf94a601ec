// Cursor requests through VCTL: the local stream 200 and the remote streams
// 201..204, with the input/output control's cursor side scripted.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::BytesOf;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// A snapshot of one cursor stream's record. The first flag is set while the stream is open and the
// last once it has been started; a successful close clears all four.
struct Record {
    u8 flags[4] = {};
    u32 stmNo = 0;
    u32 queHandle = 0;
};

// The record is read directly and not through a request, so the engine is drained first to let
// earlier work finish before the read.
Record Mouse(Engine &engine, u32 n)
{
    engine.Drain();
    Record r;
    VideoGetMouseRecord(n, r.flags, &r.stmNo, &r.queHandle);
    return r;
}

// For requests without data where only the result matters. The sub id comes last, as in Sync; most
// stream requests here carry the stream number in it, while some take it in param1.
u16 Result(Engine &engine, u16 id, u64 param1 = 0, u32 param2 = 0, u16 sub = 0)
{
    const Answer a = engine.Sync(id, {}, param1, param2, sub);
    EXPECT_TRUE(a.ok) << id;
    return a.result;
}

TEST(McMouseTest, RemoteStreamsOpenConnectStartAndClose)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        // Streams are handed out from the lowest free number, which comes back in ulParam1. All
        // four are taken after this loop, so the next open is answered 4.
        for (u32 n = 201; n <= 204; n++) {
            const Answer a = engine.Sync(0x38);
            EXPECT_EQ(0u, a.result);
            EXPECT_EQ(n, a.head.ulParam1);
            EXPECT_EQ(4u, a.data.size());
        }
        EXPECT_EQ(4u, Result(engine, 0x38));
        // The send flag answers 200 and marks nothing.
        EXPECT_EQ(200u, engine.Sync(0x38, {}, 1).head.ulParam1);
        EXPECT_EQ(200u, engine.Sync(0x38, {}, 1).head.ulParam1);

        // Connect needs a queue handle first.
        EXPECT_EQ(7u, Result(engine, 0x3b, 3, 0, 202));
        // A number outside the range gives 2, whereas a valid stream in the wrong state gives 7 as
        // above.
        EXPECT_EQ(2u, Result(engine, 0x3b, 3, 0, 205));
        EXPECT_EQ(0u, Result(engine, 0x3a, 0x44, 0, 202));
        EXPECT_EQ(0u, Result(engine, 0x3b, 3, 0, 202));
        Record r = Mouse(engine, 202);
        EXPECT_EQ((std::vector<u8>{ 1, 1, 1, 0 }), std::vector<u8>(r.flags, r.flags + 4));
        EXPECT_EQ(3u, r.stmNo);
        EXPECT_EQ(0x44u, r.queHandle);
        TheFakes().mouseVioResult = 1;
        EXPECT_EQ(1u, Result(engine, 0x3b, 4, 0, 202));  // the flags stay set
        // The new stream number is kept although the connect was answered 1. The close below
        // therefore has to look for stream 4, not 3.
        EXPECT_EQ(4u, Mouse(engine, 202).stmNo);
        EXPECT_EQ(1u, Result(engine, 0x3c, 0, 0, 202));
        TheFakes().mouseVioResult = 0;
        EXPECT_EQ(0u, Result(engine, 0x3c, 0, 0, 202));
        EXPECT_EQ(1u, Mouse(engine, 202).flags[3]);

        // Close: the port showing the stream is disconnected; a refusal keeps the record.
        g_inPortManager[54].info.videoPort = 54;
        g_inPortManager[54].info.stmNo = 4;
        const u32 copyStops = TheFakes().copyStops.load();
        TheFakes().mouseVioResult = 1;
        EXPECT_EQ(1u, Result(engine, 0x3e, 0, 0, 202));
        // Because the record survives a refused close, the close can simply be repeated, and the
        // second attempt succeeds.
        EXPECT_EQ(1u, Mouse(engine, 202).flags[0]);
        TheFakes().mouseVioResult = 0;
        EXPECT_EQ(0u, Result(engine, 0x3e, 0, 0, 202));
        r = Mouse(engine, 202);
        EXPECT_EQ((std::vector<u8>{ 0, 0, 0, 0 }), std::vector<u8>(r.flags, r.flags + 4));
        EXPECT_EQ(7u, Result(engine, 0x3e, 0, 0, 202));
        // Three closes were sent since the counter was read: one refused, one successful and one
        // on a stream already closed. Each of them adds one stop.
        EXPECT_EQ(copyStops + 3, TheFakes().copyStops.load());  // the clean-up runs every time
        EXPECT_EQ(202u, engine.Sync(0x38).head.ulParam1);     // free again

        // Stop is not tested for an open stream; start is.
        EXPECT_EQ(2u, Result(engine, 0x3d, 0, 0, 200));
        // Stream 201 was opened but never started, and its stop is still answered 0.
        EXPECT_EQ(0u, Result(engine, 0x3d, 0, 0, 201));
        engine.Stop();
    });
}

// A bad number is answered 2 and bad data 1, and the area must have its full 16 bytes: 15 are
// refused.
TEST(McMouseTest, BackgroundAreaNeedsARemoteNumberAndSixteenBytes)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        NuviVideoPicBaseParam area{};
        area.width = 1920;
        area.height = 1080;
        EXPECT_EQ(2u, engine.Sync(0x82, BytesOf(area), 205).result);
        EXPECT_EQ(1u, engine.Sync(0x82, Bytes(15, 0), 201).result);
        EXPECT_TRUE(mctest::AnsweredOne(engine.Sync(0x82, {}, 201)));
        EXPECT_EQ(0u, engine.Sync(0x82, BytesOf(area), 201).result);  // the stream need not be open
        TheFakes().mouseVioResult = 3;
        // The input/output control's own code is not passed on: its 3 comes back as a plain 1.
        EXPECT_EQ(1u, engine.Sync(0x82, BytesOf(area), 201).result);
        engine.Stop();
    });
}

// Walks the single local stream from before its open to after its close. State, number and data
// have separate results (7, 2 and 1), and the order in which a request checks them decides which
// one is seen.
TEST(McMouseTest, LocalStreamLifecycle)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        NuviVideoMouseParam param{ 30, 1 };
        // Before the open.
        EXPECT_EQ(7u, Result(engine, 0x7a, 0, 0, 200));
        EXPECT_EQ(7u, Result(engine, 0x7c, 201, 1));  // independent: 7 before the number
        EXPECT_EQ(7u, engine.Sync(0x7d, BytesOf(param), 200).result);
        EXPECT_EQ(7u, Result(engine, 0x81, 0, 0, 200));

        Answer a = engine.Sync(0x79);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(200u, a.head.ulParam1);
        // There is only one local stream, so a second open is answered 4 at once.
        EXPECT_EQ(4u, Result(engine, 0x79));
        EXPECT_EQ(2u, Result(engine, 0x7c, 201, 1));
        EXPECT_EQ(0u, Result(engine, 0x7c, 200, 1));
        EXPECT_EQ(7u, Result(engine, 0x7b, 0, 0, 200));  // stop before a start
        EXPECT_EQ(0u, Result(engine, 0x7a, 0, 0, 200));
        EXPECT_EQ(0u, Result(engine, 0x7b, 0, 0, 200));
        // With the stream open, the wrong number is what is left to refuse, hence 2 and not 7.
        EXPECT_EQ(2u, Result(engine, 0x7a, 0, 0, 201));

        // Both ends of the accepted range 1..120 and the first value beyond each.
        const struct {
            u32 fps;
            u16 result;
        } rates[] = { { 0, 2 }, { 1, 0 }, { 120, 0 }, { 121, 2 } };
        for (const auto &c : rates) {
            param.fps = c.fps;
            EXPECT_EQ(c.result, engine.Sync(0x7d, BytesOf(param), 200).result) << c.fps;
        }
        // The last row asked for 121. That the fake still holds 120 shows a refused rate is not
        // handed on.
        EXPECT_EQ(120u, TheFakes().lastMouseFps.load());
        EXPECT_EQ(1u, engine.Sync(0x7d, Bytes(7, 0), 200).result);
        EXPECT_EQ(2u, engine.Sync(0x7d, BytesOf(param), 201).result);

        // The local queue handle, and for an open remote stream its copy queue.
        // The local one routes the cursor stream into that queue: the switch
        // gets a remote send channel of stream 200 with the mouse flag.
        const size_t toSwitch = engine.swhv->All().size();
        EXPECT_EQ(0u, Result(engine, 0x80, 0x91, 0, 200));
        EXPECT_EQ(0x91u, Mouse(engine, 200).queHandle);
        // Other switch messages may come between: the route is the first 0x8001 after the request.
        mctest::Got route{};
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            const std::vector<mctest::Got> all = engine.swhv->All();
            for (size_t i = toSwitch; i < all.size(); ++i) {
                if (all[i].head.usMsgID == 0x8001) {
                    route = all[i];
                    return true;
                }
            }
            return false;
        }));
        // ulParam1 carries the address of the record and ulParam2 its length. The length is
        // asserted first, since the reads below go up to byte 23.
        ASSERT_EQ(24u, route.head.ulParam2);
        const u8 *r = reinterpret_cast<const u8 *>(route.head.ulParam1);
        ASSERT_NE(nullptr, r);
        u32 routedQueue = 0;
        // Copied out and not read through a cast pointer, as a byte address need not be aligned
        // for a u32.
        std::memcpy(&routedQueue, r + 20, sizeof(routedQueue));
        EXPECT_EQ(200, r[4]) << "send stream";
        EXPECT_EQ(1, r[16]) << "mouse channel";
        EXPECT_EQ(0x91u, routedQueue);
        EXPECT_EQ(7u, Result(engine, 0x80, 0x92, 0, 203));
        // Numbers are given out in order, so 201 and 202 have to be opened before 203 can be.
        ASSERT_EQ(0u, engine.Sync(0x38).result);  // 201
        ASSERT_EQ(0u, engine.Sync(0x38).result);  // 202
        ASSERT_EQ(0u, engine.Sync(0x38).result);  // 203
        TheFakes().mouseVioResult = 1;
        EXPECT_EQ(1u, Result(engine, 0x80, 0x92, 0, 203));
        TheFakes().mouseVioResult = 0;
        EXPECT_EQ(0u, Result(engine, 0x80, 0x92, 0, 203));
        EXPECT_EQ(2u, Result(engine, 0x80, 0x92, 0, 199));

        EXPECT_EQ(0u, Result(engine, 0x7f, 200, 1));
        EXPECT_EQ(2u, Result(engine, 0x7f, 201, 1));
        EXPECT_EQ(0u, Result(engine, 0x7e, 200, 12));
        // The same scripted 5 shows two ways of reporting: 0x7e turns it into 1, while 0x7c
        // answers 5.
        TheFakes().mouseVioResult = 5;
        EXPECT_EQ(1u, Result(engine, 0x7e, 200, 12));
        EXPECT_EQ(5u, Result(engine, 0x7c, 200, 0));  // its code passes through
        TheFakes().mouseVioResult = 0;
        EXPECT_EQ(0u, Result(engine, 0x81, 0, 0, 200));
        EXPECT_EQ(7u, Result(engine, 0x81, 0, 0, 200));
        // The stream is closed by now, yet the wrong number gives 2: this request checks the
        // number before the state, the reverse of 0x7c above.
        EXPECT_EQ(2u, Result(engine, 0x81, 0, 0, 201));
        engine.Stop();
    });
}

}  // namespace
