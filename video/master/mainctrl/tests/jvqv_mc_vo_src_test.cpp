// The output multi-picture source: the record checks, the picture counts
// and the decoder discard mode, image outputs and the main stream source.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// A source record of n pictures, each 100 x 100 at 0,0 showing input 10.
struct Source {
    explicit Source(u32 n) : bytes(VIDEO_MULTI_PIC_LEN, 0)
    {
        Put(0, n);
        for (u32 i = 0; i < n && i < VIDEO_MAX_SUBPIC_NUM; i++) {
            Put(Pic(i), 100);
            Put(Pic(i) + 4, 100);
            Put(Pic(i) + 24 + 4, 10);
        }
    }
    static size_t Pic(u32 i) { return 8 + static_cast<size_t>(i) * 184; }
    void Put(size_t at, u32 v) { std::memcpy(bytes.data() + at, &v, sizeof(v)); }
    Bytes bytes;
};

TEST(McVoSrcTest, TheRecordIsCheckedPictureByPicture)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Sync(0x14, {}, 0).result);
        struct Case {
            const char *name;
            std::function<void(Source &)> change;
            u16 result;
        };
        const size_t base = Source::Pic(0) + 24;
        const size_t combine = Source::Pic(0) + 104;
        const std::vector<Case> cases = {
            { "26 pictures", [](Source &s) { s.Put(0, 26); }, 2 },
            { "combWidth 2000 at combPosX 1841", [](Source &s) { s.Put(Source::Pic(0), 2000); s.Put(Source::Pic(0) + 8, 1841); }, 2 },
            { "combWidth 2000 at combPosX 1840", [](Source &s) { s.Put(Source::Pic(0), 2000); s.Put(Source::Pic(0) + 8, 1840); }, 0 },
            { "combLayer 11", [](Source &s) { s.Put(Source::Pic(0) + 16, 11); }, 2 },
            { "combHeight 3841", [](Source &s) { s.Put(Source::Pic(0) + 4, 3841); }, 2 },
            { "rotation 45", [base](Source &s) { s.Put(base + 44, 45); }, 2 },
            { "show mode 6", [base](Source &s) { s.Put(base + 40, 6); }, 2 },
            { "decFlag 2", [base](Source &s) { s.bytes[base] = 2; }, 2 },
            { "colour space 5 in the second block", [combine](Source &s) { s.Put(combine + 32, 5); }, 2 },
            { "a base rectangle past the canvas", [base](Source &s) { s.Put(base + 48, 3000); s.Put(base + 56, 841); }, 2 },
            { "the second picture's placement", [](Source &s) { s.Put(Source::Pic(1) + 12, 3800); }, 2 },
            { "no pictures", [](Source &s) { s.Put(0, 0); }, 0 },
        };
        u32 handed = 0;
        for (const Case &c : cases) {
            Source s(2);
            c.change(s);
            EXPECT_EQ(c.result, engine.Sync(0x19, s.bytes, 0).result) << c.name;
            handed += c.result == 0 ? 1 : 0;
            EXPECT_EQ(handed, TheFakes().voSetSrcs.load()) << c.name;
        }
        // Not open, out of range, and records of the wrong size (no answer).
        EXPECT_EQ(7u, engine.Sync(0x19, Source(1).bytes, 1).result);
        EXPECT_EQ(3u, engine.Sync(0x19, Source(1).bytes, 65).result);
        Bytes shorter = Source(1).bytes;
        shorter.pop_back();
        EXPECT_FALSE(engine.Sync(0x19, shorter, 0, 0, 0, 300).ok);
        engine.Stop();
    });
}

TEST(McVoSrcTest, PictureCountsSetTheDecoderDiscardMode)
{
    ExpectChildPasses([] {
        Engine engine;
        for (u32 o = 0; o <= 13; o++) {
            g_outPortManager[o].inUse = 1;  // as a chip file with outputs 0..13 would say
        }
        for (u32 o : { 2u, 3u, 5u, 12u }) {
            ASSERT_EQ(0u, engine.Sync(0x14, {}, o).result);
        }
        EXPECT_EQ(0u, engine.Sync(0x19, Source(9).bytes, 5).result);
        EXPECT_EQ(2u, TheFakes().lastDiscardMode.load());
        EXPECT_EQ(0u, engine.Sync(0x19, Source(12).bytes, 2).result);
        EXPECT_EQ(0u, TheFakes().lastDiscardMode.load());
        EXPECT_EQ(0u, engine.Sync(0x19, Source(17).bytes, 3).result);
        EXPECT_EQ(1u, TheFakes().lastDiscardMode.load());
        EXPECT_EQ(17u, g_outPortPicNum[3]);
        // Output 12 takes one picture and the queue handle set on it.
        ASSERT_EQ(0u, engine.Sync(0x17, {}, 12, 0x4242).result);
        EXPECT_EQ(2u, engine.Sync(0x19, Source(2).bytes, 12).result);
        EXPECT_EQ(2u, g_outPortPicNum[12]);  // counted before the refusal
        const u32 before = TheFakes().voSetSrcs.load();
        EXPECT_EQ(0u, engine.Sync(0x19, Source(1).bytes, 12).result);
        EXPECT_EQ(before + 1, TheFakes().voSetSrcs.load());
        EXPECT_EQ(0x4242u, TheFakes().lastOutQueHandle.load());
        engine.Stop();
    });
}

TEST(McVoSrcTest, OutputEighteenSelectsTheMainStreamSource)
{
    ExpectChildPasses([] {
        Engine engine;
        Source s(1);
        s.Put(Source::Pic(0) + 24 + 4, 14);
        EXPECT_EQ(0u, engine.Sync(0x19, s.bytes, 18).result);  // no open output needed
        EXPECT_EQ(14u, VideoGetMainStreamSrc());
        EXPECT_EQ(0u, TheFakes().voSetSrcs.load());
        TheFakes().mainSrcResult = 5;
        s.Put(Source::Pic(0) + 24 + 4, 15);
        EXPECT_EQ(1u, engine.Sync(0x19, s.bytes, 18).result);
        EXPECT_EQ(14u, VideoGetMainStreamSrc());
        engine.Stop();
    });
}

}  // namespace
