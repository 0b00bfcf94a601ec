// The output multi-picture source: the record checks, the picture counts
// and the decoder discard mode, image outputs and the main stream source.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "jvqv_mc_test_support.h"
#include "vio_interface.h"

namespace {

using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// A source record of n pictures, each 100 x 100 at 0,0 showing input 10.
struct Source {
    // The picture count goes in as given, while the loop fills only as many pictures as the record
    // has room for, so a count above the limit cannot write past the buffer. The buffer starts as
    // zeros, so a field that is not set here reaches the engine as 0.
    explicit Source(u32 n) : bytes(VIDEO_MULTI_PIC_LEN, 0)
    {
        Put(0, n);
        for (u32 i = 0; i < n && i < VIDEO_MAX_SUBPIC_NUM; i++) {
            Put(Pic(i), 100);
            Put(Pic(i) + 4, 100);
            Put(Pic(i) + 24 + 4, 10);
        }
    }
    // The pictures start at byte 8 and take 184 bytes each, so picture 1 starts at 192 and picture
    // 12 at 2216. Within a picture the placement comes first, then two 80-byte blocks at 24 and
    // 104.
    static size_t Pic(u32 i) { return 8 + static_cast<size_t>(i) * 184; }
    // Writes four bytes and does no bounds check, so the caller keeps the offset inside the
    // record. One-byte fields are set through bytes directly, because a four-byte write would also
    // overwrite their neighbours.
    void Put(size_t at, u32 v) { std::memcpy(bytes.data() + at, &v, sizeof(v)); }
    Bytes bytes;
};

TEST(McVoSrcTest, TheRecordIsCheckedPictureByPicture)
{
    ExpectChildPasses([] {
        Engine engine;
        // Output 0 has to be open before the cases run, since a source for an output that is not
        // open is answered 7, whatever the record holds.
        ASSERT_EQ(0u, engine.Sync(0x14, {}, 0).result);
        struct Case {
            const char *name;
            // This is a std::function and not a plain function pointer because some of the changes
            // capture base or combine.
            std::function<void(Source &)> change;
            u16 result;
        };
        // Both blocks use the same inner offsets: the colour space lies 32 bytes into either one,
        // so the case on the second block shows that it is checked as well as the first.
        const size_t base = Source::Pic(0) + 24;
        const size_t combine = Source::Pic(0) + 104;
        // The canvas is 3840 each way and a rectangle may touch its edge: 1840 + 2000 = 3840 is
        // accepted, 1841 + 2000 = 3841 is refused. The base rectangle fails in the same way with
        // 3000 + 841, and the second picture with 3800 + 100 = 3900.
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
        // Running total of the records that should have been handed on. Only the accepted cases
        // raise it, so a refused record that still reached the input/output control would show up
        // at once in the comparison below.
        u32 handed = 0;
        for (const Case &c : cases) {
            // Each case starts from a fresh record of two valid pictures, so its one change
            // decides the answer and nothing carries over from the case before.
            Source s(2);
            c.change(s);
            EXPECT_EQ(c.result, engine.Sync(0x19, s.bytes, 0).result) << c.name;
            handed += c.result == 0 ? 1 : 0;
            EXPECT_EQ(handed, TheFakes().voSetSrcs.load()) << c.name;
        }
        // Not open, out of range, and records of the wrong size (answered 1).
        EXPECT_EQ(7u, engine.Sync(0x19, Source(1).bytes, 1).result);
        // The range of the output number counts before its open state: 65 is answered 3, not the 7
        // that the closed output 1 gets.
        EXPECT_EQ(3u, engine.Sync(0x19, Source(1).bytes, 65).result);
        Bytes shorter = Source(1).bytes;
        shorter.pop_back();
        EXPECT_TRUE(mctest::AnsweredOne(engine.Sync(0x19, shorter, 0)));
        engine.Stop();
    });
}

TEST(McVoSrcTest, PictureCountsSetTheDecoderDiscardMode)
{
    ExpectChildPasses([] {
        Engine engine;
        for (u32 o = 0; o <= 13; o++) {
            // This has to come before the opens below, because an output that the terminal does
            // not have is refused with 3.
            g_outPortManager[o].inUse = 1;  // as a chip file with outputs 0..13 would say
        }
        for (u32 o : { 2u, 3u, 5u, 12u }) {
            ASSERT_EQ(0u, engine.Sync(0x14, {}, o).result);
        }
        // Nine pictures on output 5 give mode 2, then twelve on output 2 give mode 0, then
        // seventeen on output 3 give mode 1. Nothing is reset between the three requests, so keep
        // their order when changing the numbers.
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
        // Read after the refusal, so that the one extra call expected below belongs to the
        // one-picture record alone.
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
        // Replaces the input 10 that Source wrote, so the 14 read back can only come from this
        // change.
        s.Put(Source::Pic(0) + 24 + 4, 14);
        EXPECT_EQ(0u, engine.Sync(0x19, s.bytes, 18).result);  // no open output needed
        EXPECT_EQ(14u, VideoGetMainStreamSrc());
        EXPECT_EQ(0u, TheFakes().voSetSrcs.load());
        // Makes the fake refuse the change. The client gets 1 rather than the fake's own 5, and
        // the selected source stays 14 instead of becoming 15.
        TheFakes().mainSrcResult = 5;
        s.Put(Source::Pic(0) + 24 + 4, 15);
        EXPECT_EQ(1u, engine.Sync(0x19, s.bytes, 18).result);
        EXPECT_EQ(14u, VideoGetMainStreamSrc());
        engine.Stop();
    });
}

// Every field the conversion copies, at the client's offsets, lands in the
// input/output control's sub-picture of the same meaning; the first and the
// last client sub-picture are filled, the other bytes of the record stay.
TEST(McVoSrcTest, SubPicturesReachTheInputOutputControlFieldByField)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Sync(0x14, {}, 0).result);
        Source s(VIDEO_MAX_SUBPIC_NUM);
        // The first picture gets show mode 3 and the last gets 4. With picture 12 set to 2 further
        // down, one request covers all three flags.
        auto modeOf = [](u32 p) { return p == 0 ? 3u : 4u; };  // and 2 for picture 12
        for (u32 p : { 0u, VIDEO_MAX_SUBPIC_NUM - 1 }) {
            const size_t pic = Source::Pic(p);
            const size_t base = pic + 24;
            // Gives layer 3 for picture 0 and 3 + 24 / 8 = 6 for picture 24. Adding the picture
            // number itself would give 27, past the limit of 10.
            s.Put(pic + 16, 3 + p / 8);  // combLayer, at most 10
            s.bytes[base] = 1;  // decFlag
            s.Put(base + 4, 0x11 + p);
            s.bytes[base + 8] = 1;  // sufaceFlag
            // Every byte of the pattern differs, so a window handle cut to 32 bits or with its
            // halves swapped would be noticed. It is copied with memcpy because Put writes only
            // four bytes.
            const u64 window = 0x1122334455667788ull + p;
            std::memcpy(s.bytes.data() + base + 16, &window, sizeof(window));
            s.Put(base + 32, 4);
            s.bytes[base + 36] = 1;  // mirror
            s.bytes[base + 37] = 7;
            s.Put(base + 40, modeOf(p));
            // All eight values differ, and the picture number is added to each, so a swapped field
            // or a value taken from the wrong picture fails the comparison.
            const u32 rects[] = { 10, 20, 300, 400, 30, 40, 500, 600 };
            for (u32 k = 0; k < 8; k++) {
                s.Put(base + 48 + 4 * k, rects[k] + p);
            }
        }
        s.Put(Source::Pic(12) + 24 + 40, 2);
        ASSERT_EQ(0u, engine.Sync(0x19, s.bytes, 0).result);
        VIO_S_VO_MULTIPIC got;
        {
            // The size is asserted before the copy, because a shorter record would be read past
            // its end. The lock is held only while copying, and the checks then work on the local
            // copy.
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            ASSERT_EQ(sizeof(got), TheFakes().lastVoSrc.size());
            std::memcpy(&got, TheFakes().lastVoSrc.data(), sizeof(got));
        }
        EXPECT_EQ(1u, got.bMpSrcSetByMC);
        EXPECT_EQ(VIDEO_MAX_SUBPIC_NUM, got.udwMPicNum);
        EXPECT_EQ(0u, got.udwMPicMode);
        struct Field {
            const char *name;
            // Each reader widens its field to 64 bits, so that fields of different widths fit in
            // one table.
            u64 (*read)(const VIO_S_MP_SOURCE &);
            u64 expected;  // for sub-picture 0; each counts up by the picture's number, unless flagged
            bool perPicture;
        };
        const std::vector<Field> fields = {
            { "ucDecFlag", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.ucDecFlag; }, 1, false },
            { "CapHandle", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.CapHandle; }, 0x11, true },
            { "sourcePort", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.sourcePort; }, 0x11, true },
            { "isSurface", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.isSurface; }, 1, false },
            { "mirror", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.mirror; }, 1, false },
            { "surfaceId", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.surfaceId; }, 0x1122334455667788ull, true },
            { "word1", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.word1; }, 7, false },
            { "ColorSpace", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.ColorSpace; }, 4, false },
            { "DX", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.DX; }, 10, true },
            { "DY", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.DY; }, 20, true },
            { "destWidth", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.destWidth; }, 300, true },
            { "destHeight", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.destHeight; }, 400, true },
            { "BX", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.BX; }, 30, true },
            { "BY", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.BY; }, 40, true },
            { "BWidth", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.BWidth; }, 500, true },
            { "BHeight", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.BHeight; }, 600, true },
            { "BZ", [](const VIO_S_MP_SOURCE &m) -> u64 { return m.BZ; }, 0, false },
        };
        for (u32 p : { 0u, VIDEO_MAX_SUBPIC_NUM - 1 }) {
            const VIO_S_MP_SOURCE &m = got.astMpSource[p];
            // The layer of the placement arrives as DZ, 3 and 6 here, while BZ is expected to stay
            // 0 in the table above.
            EXPECT_EQ(3 + p / 8, m.DZ) << p;
            for (const Field &f : fields) {
                EXPECT_EQ(f.expected + (f.perPicture ? p : 0), f.read(m)) << f.name << " of " << p;
            }
            // Show modes 2, 3 and 4 each set one flag.
            const u32 mode = modeOf(p);
            EXPECT_EQ((std::vector<u32>{ mode == 2, mode == 3, mode == 4 }),
                      (std::vector<u32>{ m.fastOutput, m.usingGpu, m.usingMemc }))
                << p;
        }
        // A middle picture keeps what Source gave it (show mode 2: fast output); the slot past
        // the client's 25 stays empty.
        const VIO_S_MP_SOURCE &mid = got.astMpSource[12];
        EXPECT_EQ(10u, mid.sourcePort);
        EXPECT_EQ((std::vector<u32>{ 1, 0, 0 }), (std::vector<u32>{ mid.fastOutput, mid.usingGpu, mid.usingMemc }));
        const Bytes zeros(sizeof(VIO_S_MP_SOURCE), 0);
        EXPECT_EQ(0, std::memcmp(zeros.data(), &got.astMpSource[VIO_MP_SOURCE_NUM - 1], zeros.size()));
        // Called directly, since a request cannot pass a null pointer. Either pointer being null
        // is answered 2, the same code as a bad record.
        EXPECT_EQ(2u, VideoSwitchVoMultiPicInfo(nullptr, TheFakes().lastVoSrc.data()));
        EXPECT_EQ(2u, VideoSwitchVoMultiPicInfo(s.bytes.data(), nullptr));
        engine.Stop();
    });
}

}  // namespace
