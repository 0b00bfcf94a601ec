// Output port requests: open, parameters, queue handle, offset, start,
// stop, close, enable, window destroyed, default image and display mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// A record that passes every check. The tests change a field in a copy of it, so a refusal can be
// traced to that change.
NuviVideoOutPortParam GoodParam()
{
    NuviVideoOutPortParam p{};
    p.fr = 60;
    p.width = 1920;
    p.height = 1080;
    p.cg = 2;
    p.dr = 1;
    p.cs = 3;
    p.depth = 5;
    return p;
}

TEST(McVoTest, OpenAndTheRequestsThatNeedAnOpenEngine)
{
    ExpectChildPasses([] {
        Engine engine;  // outputs 0 and 1
        Answer a = engine.Sync(0x14, {}, 65);
        EXPECT_EQ(3u, a.result);
        // The answer repeats the output number even when the request is refused.
        EXPECT_EQ(65u, a.head.ulParam1);
        EXPECT_EQ(3u, engine.Sync(0x14, {}, 2).result);  // not on this terminal
        // Before the open: 7 for each request that needs it, get answers 36 zero bytes.
        const Bytes good = mctest::BytesOf(GoodParam());
        EXPECT_EQ(7u, engine.Sync(0x16, good, 0).result);
        EXPECT_EQ(7u, engine.Sync(0x17, {}, 0, 0x99).result);
        a = engine.Sync(0x18, {}, 0);
        EXPECT_EQ(7u, a.result);
        EXPECT_EQ(Bytes(36, 0), a.data);
        // The same three requests are sent before and after the open, so the change from 7 to 0
        // comes from the open alone.
        for (u16 id : { 0x1b, 0x1c, 0x1d }) {
            EXPECT_EQ(7u, engine.Sync(id, {}, 0).result) << id;
        }
        a = engine.Sync(0x14, {}, 0);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(0u, a.head.ulParam1);
        EXPECT_TRUE(VideoCheckOutPortOpenState(0));
        for (u16 id : { 0x1b, 0x1c, 0x1d }) {
            EXPECT_EQ(0u, engine.Sync(id, {}, 0).result) << id;
        }
        EXPECT_TRUE(VideoCheckOutPortOpenState(0));  // close leaves it open
        for (u16 id : { 0x1b, 0x1d }) {
            EXPECT_EQ(3u, engine.Sync(id, {}, 65).result) << id;
        }
        engine.Stop();
    });
}

TEST(McVoTest, SetParametersChecksEveryRangeIncludingNegatives)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Sync(0x14, {}, 1).result);
        struct Case {
            const char *name;
            void (*change)(NuviVideoOutPortParam &);
            u16 result;
        };
        // Widths 119 and 7681 are refused and 7680 is accepted; height 89 fails and 90 passes;
        // frame rate 121 fails and 120 passes. The negative values guard against a check that
        // looks only at the upper limit.
        const std::vector<Case> cases = {
            { "width 119", [](NuviVideoOutPortParam &p) { p.width = 119; }, 2 },
            { "width 7681", [](NuviVideoOutPortParam &p) { p.width = 7681; }, 2 },
            { "height 89", [](NuviVideoOutPortParam &p) { p.height = 89; }, 2 },
            { "frame rate 121", [](NuviVideoOutPortParam &p) { p.fr = 121; }, 2 },
            { "colour depth -1", [](NuviVideoOutPortParam &p) { p.depth = -1; }, 2 },
            { "colour space -1", [](NuviVideoOutPortParam &p) { p.cs = -1; }, 2 },
            { "colour gamut 3", [](NuviVideoOutPortParam &p) { p.cg = 3; }, 2 },
            { "dynamic range -2", [](NuviVideoOutPortParam &p) { p.dr = -2; }, 2 },
            { "the edges", [](NuviVideoOutPortParam &p) { p.width = 7680; p.height = 90; p.fr = 120; }, 0 },
        };
        // Only the last case is accepted, so the stored parameters read after the loop are its
        // values. Another accepted case placed after it would change the numbers expected there.
        for (const Case &c : cases) {
            NuviVideoOutPortParam p = GoodParam();
            c.change(p);
            // Taken anew for each case, so the comparison shows whether this one request reached
            // the input/output control: one more call if accepted, none if refused.
            const u32 before = TheFakes().vioVoParams.load();
            EXPECT_EQ(c.result, engine.Sync(0x16, mctest::BytesOf(p), 1).result) << c.name;
            EXPECT_EQ(before + (c.result == 0 ? 1 : 0), TheFakes().vioVoParams.load()) << c.name;
        }
        Answer a = engine.Sync(0x18, {}, 1);
        EXPECT_EQ(0u, a.result);
        NuviVideoOutPortParam stored{};
        ASSERT_EQ(sizeof(stored), a.data.size());
        std::memcpy(&stored, a.data.data(), sizeof(stored));
        EXPECT_EQ(7680u, stored.width);
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            // The format 77 and port mode 10 appear nowhere in the client's record, so they come
            // from the conversion, while frame rate, width and colour space arrive as they were
            // sent. Changing GoodParam may therefore change these two numbers as well.
            EXPECT_EQ(77, TheFakes().lastVoParam.ucFormat);
            EXPECT_EQ(120, TheFakes().lastVoParam.ucFramerate);
            EXPECT_EQ(10u, TheFakes().lastVoParam.udwPortMode);
            EXPECT_EQ(7680u, TheFakes().lastVoParam.udwWidth);
            EXPECT_EQ(3u, TheFakes().lastVoParam.colorSpace);
        }
        // A record of the wrong size is answered 1.
        const Bytes good = mctest::BytesOf(GoodParam());
        EXPECT_TRUE(mctest::AnsweredOne(engine.Sync(0x16, Bytes(good.begin(), good.end() - 1), 1)));
        engine.Stop();
    });
}

TEST(McVoTest, QueueHandleOffsetEnableWindowImageAndDisplayMode)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Sync(0x14, {}, 0).result);
        ASSERT_EQ(0u, engine.Sync(0x14, {}, 1).result);
        // The same queue on two engines: the map keeps the first.
        EXPECT_EQ(0u, engine.Sync(0x17, {}, 0, 0x31).result);
        EXPECT_EQ(0u, engine.Sync(0x17, {}, 1, 0x31).result);
        EXPECT_EQ(0x31u, g_outPortManager[1].queHandle);
        EXPECT_EQ(0u, engine.Sync(0x86, {}, 0, 0x31).result);
        // The message goes to another task, so the test waits for it instead of counting right
        // after the answer.
        ASSERT_TRUE(engine.swhv->WaitCount(SWITCH_DESTROY_QUEUE, 1));  // engine 0 is no image output
        // The offset is two signed 32-bit values, 8 bytes in all, and may be negative. Half a
        // record, 4 bytes, is answered as a wrong size.
        const i32 xy[2] = { -5, 7 };
        EXPECT_EQ(0u, engine.Sync(0x1a, Bytes(reinterpret_cast<const u8 *>(xy), reinterpret_cast<const u8 *>(xy) + 8),
                                  0)
                          .result);
        EXPECT_TRUE(mctest::AnsweredOne(engine.Sync(0x1a, Bytes(4, 0), 0)));
        EXPECT_EQ(0u, engine.Sync(0x8c, {}, 1).result);
        EXPECT_EQ(0u, engine.Sync(0x8d, {}, 1).result);
        EXPECT_EQ(3u, engine.Sync(0x8c, {}, 2).result);
        EXPECT_EQ(3u, engine.Sync(0x8d, {}, 65).result);
        // Window destroyed: the engine in ulParam2, the window in ulParam1; no open state needed.
        EXPECT_EQ(0u, engine.Sync(0xa2, {}, 0x123456789aull, 40).result);
        EXPECT_EQ(40u, TheFakes().lastWindowEngine.load());
        EXPECT_EQ(0x123456789aull, TheFakes().lastWindow.load());
        EXPECT_EQ(3u, engine.Sync(0xa2, {}, 1, 65).result);
        // Keeps the terminating zero of the text, which the request needs: the two bytes without
        // one below are refused with 2, as is a path holding a carriage return.
        auto path = [](const std::string &text) { return Bytes(text.begin(), text.end() + 1); };
        EXPECT_EQ(0u, engine.Sync(0x92, path("/tmp/nosignal.png"), 0, 3).result);
        EXPECT_EQ(2u, engine.Sync(0x92, path("/tmp/a\rb.png"), 0, 3).result);
        EXPECT_EQ(2u, engine.Sync(0x92, Bytes{ 'a', 'b' }, 0, 3).result);
        EXPECT_EQ(7u, engine.Sync(0x92, path("/tmp/x.png"), 30, 3).result);
        // Four requests were sent, but only the first, accepted one got as far as the fake.
        EXPECT_EQ(1u, TheFakes().defaultImages.load());
        NuviVideoOutDisplayInfo mode{};
        mode.displayMode = 1;
        // Output number 9 is refused and 8 is accepted. A shortened record is answered 2 here, not
        // the 1 that the parameter and offset requests give for a wrong size.
        mode.voNum = 9;
        mode.fps = 50;
        EXPECT_EQ(2u, engine.Sync(0x9a, mctest::BytesOf(mode), 0).result);
        mode.voNum = 8;
        const Bytes data = mctest::BytesOf(mode);
        EXPECT_EQ(2u, engine.Sync(0x9a, Bytes(data.begin(), data.begin() + 100), 0).result);
        // Checked before the valid request, so that the single call counted after it cannot come
        // from one of the two refusals.
        EXPECT_EQ(0u, TheFakes().displayModes.load());
        EXPECT_EQ(0u, engine.Sync(0x9a, data, 0).result);
        EXPECT_EQ(1u, TheFakes().displayModes.load());
        EXPECT_EQ(50u, TheFakes().lastDisplayFps.load());
        engine.Stop();
    });
}

}  // namespace
