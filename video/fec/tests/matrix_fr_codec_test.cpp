// The matrix recovery code against ISA-L (field tables, Cauchy rows and
// parities), its decode rules on a sending and a receiving side, the
// split-nibble kernels against the table path, and the front end's
// parameter checks.
#include "matrix_fr_test_support.h"

#include <set>
#include <string>

using matrixfr_test::Bytes;
using matrixfr_test::CodecMap;
using matrixfr_test::IsalParities;
using matrixfr_test::RandomBytes;
using matrixfr_test::Sender;
using matrixfr_test::SentFrame;

namespace {

constexpr u32 kCell = 1500;

// The receiving side of the codec: the decoder's frame cycle of writing the
// head column (flags for what is missing), decode, tick.
class Receiver : public matrixfr_test::CodecEnd {
public:
    using CodecEnd::CodecEnd;

    // lostInfo: information rows missing; parities: parity rows received
    // (0 .. parities - 1), the others missing.
    int Receive(const SentFrame &f, const std::set<u32> &lostInfo, u32 parities)
    {
        // Rows that did arrive are copied into the head column. A lost row is only flagged, and
        // ersPerCol counts lost information rows, not lost parities.
        for (u32 i = 0; i < k_; ++i) {
            if (lostInfo.count(i) != 0) {
                buffer_.erasure(0, i) = 1;
                ++buffer_.ersPerCol(0);
            } else {
                memcpy(buffer_.cell(0, i), f.info[i].data(), cell_);
            }
        }
        for (u32 j = 0; j < r_; ++j) {
            if (j < parities) {
                memcpy(buffer_.cell(0, k_ + j), f.parity[j].data(), cell_);
            } else {
                // A missing parity gets its flag but is not added to ersPerCol, which would
                // otherwise overstate the number of unknown blocks.
                buffer_.erasure(0, k_ + j) = 1;
            }
        }
        // This is the number of parities sent, not received; the erasure flags tell the decoder
        // which of them are absent.
        buffer_.parityCount(0) = r_;
        return codec_->decode(&buffer_, cell_);
    }

    // A rebuilt row counts only when its flag has been cleared and its bytes match over the whole
    // cell.
    bool Has(u32 back, const Bytes &info, u32 row) const
    {
        return buffer_.erasure(back, row) == 0 && memcmp(buffer_.cell(back, row), info.data(), cell_) == 0;
    }
};

std::vector<Bytes> Blocks(std::mt19937 &rng, u32 n, u32 len)
{
    std::vector<Bytes> v;
    for (u32 i = 0; i < n; ++i) {
        v.push_back(RandomBytes(rng, len));
    }
    return v;
}

} // namespace

TEST(MatrixFRField, TablesAgreeWithIsal)
{
    CauchyRS f(8);
    ASSERT_TRUE(f.valid());
    // x steps through the powers of 2, which visit each of the 255 nonzero field elements once, so
    // both tables are checked over their full range.
    u8 x = 1;
    for (u32 i = 0; i < 255; ++i) {
        EXPECT_EQ(f.expAt(i), x) << i;
        EXPECT_EQ(f.logAt(x), i) << (int)x;
        x = gf_mul(x, 2);
    }
    // The exponent table wraps: 2 to the power 255 is 1 again.
    EXPECT_EQ(f.expAt(255), 1);
    for (u32 a = 0; a < 256; ++a) {
        for (u32 b = 0; b < 256; ++b) {
            const u8 prod = gf_mul((u8)a, (u8)b);
            // Division by zero is defined as 0 here, and the test avoids asking ISA-L for an
            // inverse of 0.
            const u8 quot = b == 0 ? 0 : gf_mul((u8)a, gf_inv((u8)b));
            ASSERT_EQ(f.mulAt((u8)a, (u8)b), prod) << a << " * " << b;
            ASSERT_EQ(f.mul((u8)a, (u8)b), prod) << a << " * " << b;
            ASSERT_EQ(f.divAt((u8)a, (u8)b), quot) << a << " / " << b;
            ASSERT_EQ(f.div((u8)a, (u8)b), quot) << a << " / " << b;
            ASSERT_EQ(f.matrix_div((u8)a, (u8)b), quot);
        }
    }
    // 2 * 0x80 is 0x100, which the field polynomial 0x11D reduces to 0x1D.
    EXPECT_EQ(f.mul(2, 0x80), 0x1D);
    for (u32 a = 1; a < 256; ++a) {
        EXPECT_EQ(f.mul((u8)a, f.div(0x5A, (u8)a)), 0x5A);
    }
    // A field degree that cannot be built must be reported through valid().
    EXPECT_FALSE(CauchyRS(256).valid());
}

TEST(MatrixFRField, CauchyMatrixAndCodecRows)
{
    // The rule for an entry is the inverse of i xor (120 + j), so entry (0, 0) is the inverse of
    // 120.
    EXPECT_EQ(MatrixFRCauchyCoef(0, 0), gf_inv(120));
    // Literal values pin the start of the row without going through ISA-L.
    const u8 row0[] = { 219, 119, 6, 187, 132, 205 };
    for (u32 j = 0; j < sizeof(row0); ++j) {
        EXPECT_EQ(MatrixFRCauchyCoef(0, j), row0[j]) << j;
    }
    // k = r = 24, WS 5: G is the whole 120 x 120 matrix.
    int st = -1;
    TCodec codec(CodecMap(24, 24, 5, 0), &st);
    ASSERT_EQ(st, 0);
    for (u32 i = 0; i < 120; ++i) {
        for (u32 j = 0; j < 120; ++j) {
            // Row points are 0 .. 119 and column points 120 .. 239. The two ranges never meet, so
            // the xor is never 0 and each entry has an inverse.
            ASSERT_EQ(MatrixFRCauchyCoef(i, j), gf_inv((u8)(i ^ (120 + j)))) << i << "," << j;
            ASSERT_EQ(codec.codec()->coef(i, j), gf_inv((u8)(i ^ (120 + j)))) << i << "," << j;
        }
    }
}

// WS 3, k = r = 24: three consecutive sections' parities equal ISA-L over the
// rows G[s·r + j][d·k + i], for 1, 14 and 24 data blocks.
TEST(MatrixFRCodec, ParitiesOfThreeSectionsEqualIsal)
{
    for (u32 dataNum : { 1u, 14u, 24u }) {
        std::mt19937 rng(dataNum);
        Sender tx(24, 24, 3, 6, kCell);
        std::vector<SentFrame> sent;
        // Four frames take the section index through 0, 1, 2 and back to 0, so the wrap is covered
        // as well.
        for (u32 f = 0; f < 4; ++f) {
            sent.push_back(tx.Send(Blocks(rng, dataNum, kCell), 24));
            std::vector<const SentFrame *> window;
            for (u32 d = 0; d < 3; ++d) {
                // Frames from before the start are passed as null and add nothing to the parity.
                window.push_back(f >= d ? &sent[f - d] : nullptr);
            }
            const auto want = IsalParities(window, 24, 24, 3, f % 3, 24, kCell);
            for (u32 j = 0; j < 24; ++j) {
                ASSERT_EQ(sent[f].parity[j], want[j]) << "data " << dataNum << " frame " << f << " parity " << j;
            }
        }
    }
}

TEST(MatrixFRCodec, WindowResetUsesLeadingRowsOfAWiderCode)
{
    struct Case {
        const char *name;
        u32 builtWs, resetWs, wantWs;
    };
    // A window fits while 24 times its size stays within 120: 4 gives 96 and is accepted even
    // above the built size, 6 gives 144 and leaves the window at 3.
    for (const Case &c : { Case{ "reset(3) on WS 5", 5, 3, 3 }, Case{ "reset(0) keeps WS 5", 5, 0, 5 },
                           Case{ "reset(4) on WS 3 raises it", 3, 4, 4 },
                           Case{ "reset(6) past 120 / k refused", 3, 6, 3 } }) {
        std::mt19937 rng(7);
        Sender tx(24, 24, c.builtWs, 2, 64);
        // The reset comes before the first frame, so every frame sent is encoded with the new
        // window.
        tx.codec().reset(c.resetWs);
        ASSERT_EQ(tx.codec().codec()->windowSize(), c.wantWs) << c.name;
        std::vector<SentFrame> sent;
        // One frame more than the window makes the section index wrap once under the new size.
        for (u32 f = 0; f < c.wantWs + 1; ++f) {
            sent.push_back(tx.Send(Blocks(rng, 24, 64), 24));
            std::vector<const SentFrame *> window;
            for (u32 d = 0; d < c.wantWs; ++d) {
                window.push_back(f >= d ? &sent[f - d] : nullptr);
            }
            const auto want = IsalParities(window, 24, 24, c.wantWs, f % c.wantWs, 24, 64);
            for (u32 j = 0; j < 24; ++j) {
                ASSERT_EQ(sent[f].parity[j], want[j]) << c.name << " frame " << f << " parity " << j;
            }
        }
    }
}

// Each step: a frame sent with `data` blocks and received without lostInfo
// and with only `parities` parity rows; then the status of decode, and which
// frames (by age after this step) must hold every block.
struct Step {
    std::set<u32> lostInfo;
    u32 parities;
    int status;
    // Ages count back from the frame just received: 0 is that frame, 1 the one before it.
    std::vector<u32> completeAges;
    std::vector<u32> incompleteAges;
};

struct CodecCase {
    const char *name;
    u32 ws, bs;
    std::vector<Step> steps;
};

TEST(MatrixFRCodec, DecodeCases)
{
    // In the back-step case the last frame's window holds three losses, block 5 one frame back and
    // blocks 1 and 2 two frames back, and its 3 parities solve them. Only then is block 4 of the
    // first frame the sole unknown left for the second frame's one parity.
    const std::vector<CodecCase> cases = {
        { "one loss, one parity in its frame: rebuilt at b = 0", 3, 6, { { { 5 }, 1, 0, { 0 }, {} } } },
        { "no loss in the newest window: nothing rebuilt, older loss stays",
          3,
          6,
          { { { 2 }, 0, 0, {}, { 0 } }, { {}, 0, 0, {}, { 1 } }, { {}, 0, 0, {}, { 2 } }, { {}, 4, 0, { 0 }, { 3 } } } },
        { "newest frame misses more than its parities: status 1", 3, 6, { { { 1, 2, 3 }, 2, 1, {}, { 0 } } } },
        { "newest frame misses packets, no parity: status 0", 3, 6, { { { 1, 2 }, 0, 0, {}, { 0 } } } },
        { "a loss repaired by the next frame's parity", 3, 6, { { { 7 }, 0, 0, {}, { 0 } }, { {}, 1, 0, { 0, 1 }, {} } } },
        { "two frames' losses repaired together by the third frame",
          3,
          6,
          { { { 0, 1 }, 0, 0, {}, { 0 } }, { { 3 }, 0, 0, {}, { 0, 1 } }, { {}, 3, 0, { 0, 1, 2 }, {} } } },
        { "an older window solved after the newest one (back step 1)",
          3,
          6,
          { { { 4 }, 0, 0, {}, { 0 } },
            { { 1, 2 }, 1, 1, {}, { 0, 1 } },
            { { 5 }, 0, 0, {}, { 0, 1, 2 } },
            { {}, 3, 0, { 0, 1, 2, 3 }, {} } } },
        { "BS 0: one window only", 3, 0, { { { 3 }, 0, 0, {}, { 0 } }, { { 1 }, 2, 0, { 0, 1 }, {} } } },
        { "WS 1: every frame alone", 1, 2, { { { 0, 23 }, 2, 0, { 0 }, {} }, { { 4 }, 0, 0, {}, { 0 } } } },
    };
    for (const CodecCase &c : cases) {
        std::mt19937 rng(11);
        Sender tx(24, 24, c.ws, c.bs, kCell);
        Receiver rx(24, 24, c.ws, c.bs, kCell);
        std::deque<SentFrame> sent;
        for (size_t s = 0; s < c.steps.size(); ++s) {
            const Step &step = c.steps[s];
            // The newest frame goes in front, so sent[age] lines up with the buffer column of the
            // same age.
            sent.push_front(tx.Send(Blocks(rng, 24, kCell), 24));
            // A new buffer already has an empty head column, so the first frame is written without
            // a tick; each later frame needs one first, or it would overwrite its predecessor.
            if (s > 0) {
                rx.Tick();
            }
            // Status 1 means the newest frame had some parity but too little to solve it. With
            // losses and no parity at all the status stays 0, as does a loss that only older
            // frames still have.
            EXPECT_EQ(rx.Receive(sent.front(), step.lostInfo, step.parities), step.status) << c.name << " step " << s;
            // A complete frame needs both a zero loss count and all 24 blocks present with the
            // bytes that were sent.
            for (u32 age : step.completeAges) {
                EXPECT_EQ(rx.buffer().ersPerCol(age), 0u) << c.name << " step " << s << " age " << age;
                for (u32 i = 0; i < 24; ++i) {
                    EXPECT_TRUE(rx.Has(age, sent[age].info[i], i)) << c.name << " step " << s << " age " << age
                                                                    << " block " << i;
                }
            }
            for (u32 age : step.incompleteAges) {
                EXPECT_GT(rx.buffer().ersPerCol(age), 0u) << c.name << " step " << s << " age " << age;
            }
        }
    }
}

TEST(MatrixFRCodec, StillMissingOldestColumnMarksItsWindowsParitiesMissing)
{
    // Five columns for five frames: at the end the first frame sits in the oldest column, one tick
    // from leaving the buffer.
    const u32 ws = 3, bs = 2, m = ws + bs;
    struct Frame {
        std::set<u32> lost;
        u32 parities;
    };
    // The first frame loses three blocks; the two after it send one parity
    // each, too few, and the walk never comes back to it.
    const Frame frames[m] = { { { 5, 6, 7 }, 0 }, { {}, 1 }, { {}, 1 }, { {}, 4 }, { {}, 4 } };
    std::mt19937 rng(3);
    // With k = 8 and r = 4, rows 0 .. 7 are information and rows 8 .. 11 parity.
    Sender tx(8, 4, ws, bs, 32);
    Receiver rx(8, 4, ws, bs, 32);
    for (u32 f = 0; f < m; ++f) {
        const SentFrame s = tx.Send(Blocks(rng, 8, 32), 4);
        if (f > 0) {
            rx.Tick();
        }
        rx.Receive(s, frames[f].lost, frames[f].parities);
        // One frame before the end the loss is at age 3, so the second frame's parity, at age 2,
        // must still be marked present.
        if (f == m - 2) {
            EXPECT_EQ(rx.buffer().erasure(2, 8), 0) << "a parity before the loss reaches the oldest column";
        }
    }
    // The precondition for the flags below: the three losses were never repaired.
    ASSERT_EQ(rx.buffer().ersPerCol(m - 1), 3u);
    for (u32 back = 0; back < m; ++back) {
        for (u32 row = 8; row < 12; ++row) {
            // A parity at age a covers ages a .. a + 2, so it depends on the lost column at age 4
            // once a is 2 or more, which is bs. Ages 0 and 1 do not reach it and keep their four
            // parities.
            EXPECT_EQ(rx.buffer().erasure(back, row), back >= bs ? 1 : 0) << back << "," << row;
        }
    }
}

// A receiver whose window a reset raised above the one it was built with
// (the window size comes from the far end) decodes a wider sender's frames,
// inside its own buffer.
TEST(MatrixFRCodec, RaisedWindowStaysInsideTheBuffer)
{
    std::mt19937 rng(5);
    Sender tx(24, 24, 4, 5, 200);
    // Built as 3 + 6 = 9 columns. Raising the window to 4 does not add any, so the decoder has to
    // take fewer steps back to stay inside the buffer.
    Receiver rx(24, 24, 3, 6, 200);
    rx.codec().reset(4);
    std::deque<SentFrame> sent;
    for (u32 f = 0; f < 14; ++f) {
        sent.push_front(tx.Send(Blocks(rng, 24, 200), 24));
        if (f > 0) {
            rx.Tick();
        }
        // Frames 1, 4, 7 and so on lose two blocks and all parities. The clean frame after each
        // brings 3 parities, enough for the two losses one column back.
        const bool lossy = f % 3 == 1;
        EXPECT_EQ(rx.Receive(sent.front(), lossy ? std::set<u32>{ 1, 2 } : std::set<u32>{}, lossy ? 0 : 3), 0) << f;
        if (!lossy) {
            // The check covers at most ages 0 .. 2, which after a clean frame include the latest
            // lossy one.
            for (u32 age = 0; age < std::min<u32>(f + 1, 3); ++age) {
                for (u32 i = 0; i < 24; ++i) {
                    ASSERT_TRUE(rx.Has(age, sent[age].info[i], i)) << f << " " << age << " " << i;
                }
            }
        }
    }
}

TEST(MatrixFRCodec, LatePacketsThroughInsertPacket)
{
    std::mt19937 rng(9);
    // Window 2 plus one backward step gives 3 columns; rows 0 .. 5 are information and 6 .. 8
    // parity, so row 7 below is the second parity.
    Sender tx(6, 3, 2, 1, 48);
    Receiver rx(6, 3, 2, 1, 48);
    const SentFrame s0 = tx.Send(Blocks(rng, 6, 48), 3);
    // Two losses, one parity: not enough.
    EXPECT_EQ(rx.Receive(s0, { 0, 4 }, 1), 1);
    // A late parity completes the system; the next frame's decode rebuilds
    // both from the older column.
    EXPECT_EQ(rx.codec().insertPacket(&rx.buffer(), s0.parity[1].data(), 0, 7, 48), 0);
    const SentFrame s1 = tx.Send(Blocks(rng, 6, 48), 3);
    // The tick moves the damaged frame to back 1, where only the backward step can still solve it.
    rx.Tick();
    // This frame brings all its blocks and no parity, so whatever is rebuilt comes from the two
    // parities held for the frame before.
    EXPECT_EQ(rx.Receive(s1, {}, 0), 0);
    EXPECT_TRUE(rx.Has(1, s0.info[0], 0));
    EXPECT_TRUE(rx.Has(1, s0.info[4], 4));
    // A packet already present is left alone by the front end.
    Bytes junk(48, 0xEE);
    // The call still reports 0: a duplicate is no error, and the junk bytes must not replace the
    // good block.
    EXPECT_EQ(rx.codec().insertPacket(&rx.buffer(), junk.data(), 0, 0, 48), 0);
    EXPECT_TRUE(rx.Has(0, s1.info[0], 0));

    // A late information packet is taken out of the parities: the other loss
    // is then rebuilt by one parity.
    const SentFrame s2 = tx.Send(Blocks(rng, 6, 48), 3);
    rx.Tick();
    EXPECT_EQ(rx.Receive(s2, { 1, 2 }, 1), 1);
    EXPECT_EQ(rx.codec().insertPacket(&rx.buffer(), s2.info[2].data(), 0, 2, 48), 0);
    // Inserting the block lowers the loss count from 2 to 1, which is now within reach of the
    // single parity received.
    EXPECT_EQ(rx.buffer().ersPerCol(0), 1u);
    const SentFrame s3 = tx.Send(Blocks(rng, 6, 48), 3);
    rx.Tick();
    EXPECT_EQ(rx.Receive(s3, {}, 0), 0);
    EXPECT_TRUE(rx.Has(1, s2.info[1], 1));
    EXPECT_TRUE(rx.Has(1, s2.info[2], 2));
    // Out of range, null or longer than a cell: refused.
    EXPECT_EQ(rx.codec().codec()->insertPacket(&rx.buffer(), s2.info[2].data(), 3, 2, 48), -1);
    EXPECT_EQ(rx.codec().codec()->insertPacket(&rx.buffer(), nullptr, 0, 2, 48), -1);
    // 49 bytes is one more than the 48-byte cell.
    EXPECT_EQ(rx.codec().codec()->insertPacket(&rx.buffer(), s2.info[2].data(), 0, 2, 49), -1);
}

TEST(MatrixFRCodec, CanRecoverPredictsDecode)
{
    struct Case {
        const char *name;
        std::set<u32> olderLost; // losses in the frame before, no parity there
        // headReceivedInfo out of k = 10 gives the head's losses. Recovery is possible when these
        // plus the older losses do not exceed headParities: 1 older + 1 in the head against 2
        // works, 2 + 1 against 2 does not.
        u32 headReceivedInfo, headParities;
        bool want;
    };
    for (const Case &c : { Case{ "nothing missing", {}, 10, 0, true }, Case{ "two lost, two parities", {}, 8, 2, true },
                           Case{ "two lost, one parity", {}, 8, 1, false },
                           Case{ "older loss covered by the head parities", { 3 }, 9, 2, true },
                           Case{ "older loss, head parities short", { 3, 4 }, 9, 2, false } }) {
        std::mt19937 rng(1);
        Sender tx(10, 4, 2, 2, 16);
        Receiver rx(10, 4, 2, 2, 16);
        rx.Receive(tx.Send(Blocks(rng, 10, 16), 4), c.olderLost, 0);
        // After the tick the head column is empty, so the prediction rests on the two counts
        // passed in and on the older column.
        rx.Tick();
        EXPECT_EQ(rx.codec().codec()->canRecover(&rx.buffer(), c.headReceivedInfo, c.headParities), c.want) << c.name;
    }
}

// A receiving codec built directly, reducing each parity either when a
// solved system first reads it (the default) or on arrival.
struct DirectReceiver {
    MatrixFRCodec codec;
    TCircleVoidBuffer3D buffer;
    // The checks use EXPECT because gtest's ASSERT macros return from the function and cannot be
    // used in a constructor.
    DirectReceiver(bool eager, u32 k, u32 r, u32 ws, u32 bs, u32 cell) : codec(eager)
    {
        const TagMatrixFRCodecInitParms parms = { k, r, ws, bs, 8, 0 };
        EXPECT_TRUE(codec.init(parms));
        EXPECT_TRUE(codec.initCauchyRs(8));
        int st = -1;
        // The buffer must have ws + bs columns and k + r rows to match the codec's parameters.
        buffer.init(ws + bs, k + r, cell, &st);
        EXPECT_EQ(st, 0);
    }
};

// Long seeded runs through a sending codec and two receivers, one reducing
// parities late and one on arrival, with random and burst losses of data
// and parity packets, frames whose parities are all lost (their losses can
// only be repaired by later frames) and lost packets that arrive late.
// After every decode both receivers agree on status, flags and counts, and
// every data packet marked present holds the bytes sent.
TEST(MatrixFRCodec, LateParityReductionMatchesReductionOnArrival)
{
    struct Case {
        const char *name;
        u32 k, r, ws, bs, cell, frames;
        double infoLoss, parityLoss;
        double burstStart; // chance that a run of burstLen packets starts
        u32 burstLen;
        u32 quietEvery;  // every n-th frame loses all its parities (0: none)
        double lateRate; // a lost packet arrives 1 .. m - 1 frames later
    };
    const Case cases[] = {
        { "sparse random losses", 8, 4, 3, 6, 100, 400, 0.03, 0.03, 0, 0, 0, 0 },
        { "heavy random losses", 8, 4, 3, 6, 100, 400, 0.15, 0.2, 0, 0, 0, 0 },
        { "bursts over frame edges", 8, 4, 3, 6, 100, 400, 0.01, 0.01, 0.02, 9, 0, 0 },
        { "losses in parity-less frames, later parities repair", 8, 4, 3, 6, 100, 400, 0.1, 0.05, 0, 0, 3, 0 },
        { "late inserts of data and parity", 8, 4, 3, 6, 100, 400, 0.12, 0.15, 0.01, 6, 4, 0.4 },
        { "WS 2, BS 2", 6, 3, 2, 2, 70, 300, 0.1, 0.1, 0.01, 5, 3, 0.3 },
        { "k 24, r 10, WS 3, BS 6, 1500-byte cells", 24, 10, 3, 6, 1500, 200, 0.05, 0.05, 0.01, 14, 5, 0.2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const u32 m = c.ws + c.bs;
        std::mt19937 rng(1234);
        std::uniform_real_distribution<double> uni(0, 1);
        Sender tx(c.k, c.r, c.ws, c.bs, c.cell);
        DirectReceiver lazy(false, c.k, c.r, c.ws, c.bs, c.cell);
        DirectReceiver eager(true, c.k, c.r, c.ws, c.bs, c.cell);
        DirectReceiver *const rxs[] = { &lazy, &eager };
        std::deque<SentFrame> sent;
        // frame and row identify the lost packet; due is the frame number after whose decode it is
        // delivered.
        struct Late {
            u32 frame, row, due;
        };
        std::vector<Late> late;
        // The counter lives outside the frame loop, so a burst can run on from the parities of one
        // frame into the data of the next.
        u32 burstLeft = 0;
        u32 rebuilt = 0;
        u32 inserted = 0;
        for (u32 f = 0; f < c.frames; ++f) {
            // Between k / 2 and k data blocks per frame: 4 .. 8 for k = 8. The rows above them are
            // padding that the receiver knows to be zero.
            const u32 dataNum = c.k / 2 + (u32)(rng() % (c.k / 2 + 1));
            const u32 parities = (u32)(rng() % (c.r + 1));
            sent.push_front(tx.Send(Blocks(rng, dataNum, c.cell), parities));
            // Keeping only m frames matches the buffer depth, so sent[back] exists for each column
            // that can be checked.
            if (sent.size() > m) {
                sent.pop_back();
            }
            const bool quiet = c.quietEvery != 0 && f % c.quietEvery == 0;
            std::vector<u8> lost(c.k + c.r, 0);
            for (u32 row = 0; row < c.k + c.r; ++row) {
                const bool isParity = row >= c.k;
                if (row >= dataNum && !isParity) {
                    continue; // padding: known zero
                }
                if (isParity && row - c.k >= parities) {
                    // A parity that was never sent is flagged like a lost one but skips the late
                    // list, so it can never turn up afterwards.
                    lost[row] = 1; // never sent
                    continue;
                }
                if (burstLeft == 0 && c.burstLen > 0 && uni(rng) < c.burstStart) {
                    burstLeft = c.burstLen;
                }
                bool drop = uni(rng) < (isParity ? c.parityLoss : c.infoLoss) || (isParity && quiet);
                if (burstLeft > 0) {
                    --burstLeft;
                    // Only packets really sent use up the burst, since padding and unsent parities
                    // were skipped above.
                    drop = true;
                }
                lost[row] = drop ? 1 : 0;
                if (drop && uni(rng) < c.lateRate) {
                    // A parity that comes once its window left the buffer
                    // cannot be used by either form; it comes at most
                    // m - WS frames late.
                    const u32 maxDelay = isParity ? m - c.ws : m - 1;
                    // With 9 columns and a window of 3, a data packet comes 1 .. 8 frames late and
                    // a parity 1 .. 6. The max keeps the modulus from being 0.
                    late.push_back({ f, row, f + 1 + (u32)(rng() % std::max<u32>(maxDelay, 1)) });
                }
            }
            // The losses were drawn once above, so both receivers see exactly the same packets.
            for (DirectReceiver *rx : rxs) {
                if (f > 0) {
                    rx->buffer.tickCol();
                    // Buffer and codec tick as a pair: the first opens a new head column, the
                    // second moves to the parity rows that belong to it.
                    rx->codec.tickSect();
                }
                for (u32 row = 0; row < c.k + c.r; ++row) {
                    if (lost[row] != 0) {
                        rx->buffer.erasure(0, row) = 1;
                        // Only data rows add to the loss count.
                        rx->buffer.ersPerCol(0) += row < c.k ? 1 : 0;
                    } else {
                        const Bytes &b = row < c.k ? sent[0].info[row] : sent[0].parity[row - c.k];
                        memcpy(rx->buffer.cell(0, row), b.data(), c.cell);
                    }
                }
                // The count of parities sent. Those lost on the way are marked by their flags.
                rx->buffer.parityCount(0) = parities;
            }
            ASSERT_EQ(lazy.codec.decode(&lazy.buffer, c.cell), eager.codec.decode(&eager.buffer, c.cell))
                << "frame " << f;
            // Late packets of older frames, after this frame's decode.
            for (auto it = late.begin(); it != late.end();) {
                const u32 back = f - it->frame;
                // A packet not yet due stays in the list, and one whose frame has left the buffer
                // is dropped, as there is no column left to put it in.
                if (it->due != f || back >= m) {
                    it = back >= m ? late.erase(it) : it + 1;
                    continue;
                }
                ASSERT_EQ(lazy.buffer.erasure(back, it->row), eager.buffer.erasure(back, it->row));
                // The decoder may have rebuilt the row in the meantime; then the late copy is
                // simply discarded.
                if (lazy.buffer.erasure(back, it->row) != 0) {
                    const Bytes &b = it->row < c.k ? sent[back].info[it->row] : sent[back].parity[it->row - c.k];
                    for (DirectReceiver *rx : rxs) {
                        ASSERT_EQ(rx->codec.insertPacket(&rx->buffer, b.data(), back, it->row, c.cell), 0);
                    }
                    ++inserted;
                }
                it = late.erase(it);
            }
            for (u32 back = 0; back < std::min<u32>(m, f + 1); ++back) {
                ASSERT_EQ(lazy.buffer.ersPerCol(back), eager.buffer.ersPerCol(back)) << "frame " << f << " back " << back;
                for (u32 row = 0; row < c.k + c.r; ++row) {
                    ASSERT_EQ(lazy.buffer.erasure(back, row), eager.buffer.erasure(back, row))
                        << "frame " << f << " back " << back << " row " << row;
                    // Only data rows are compared byte for byte. Parity cells may differ between
                    // the two receivers, because one has already taken known blocks out of a
                    // parity that the other still holds as received.
                    if (row < c.k && lazy.buffer.erasure(back, row) == 0) {
                        ASSERT_EQ(memcmp(lazy.buffer.cell(back, row), sent[back].info[row].data(), c.cell), 0)
                            << "frame " << f << " back " << back << " row " << row;
                        ASSERT_EQ(memcmp(eager.buffer.cell(back, row), sent[back].info[row].data(), c.cell), 0)
                            << "frame " << f << " back " << back << " row " << row;
                    }
                }
            }
            // Late packets never go to the newest column, so a lost row that is present there must
            // have been rebuilt by this frame's decode.
            for (u32 row = 0; row < c.k; ++row) {
                rebuilt += lost[row] != 0 && lazy.buffer.erasure(0, row) == 0 ? 1 : 0;
            }
        }
        // Without this check a run in which nothing was ever repaired would pass as well.
        EXPECT_GT(rebuilt, 0u) << "the run rebuilt nothing at b = 0";
        if (c.lateRate > 0) {
            EXPECT_GT(inserted, 0u);
        }
    }
}

// A parity that arrives late, after the decode of the last frame in which
// its whole window is still buffered (WS 2, BS 1: back 1), and solves its
// frame's loss two frames on, once the oldest frame it covers has left.
TEST(MatrixFRCodec, LateParityBeforeItsWindowLeavesTheBuffer)
{
    // Window 2 plus one backward step makes 3 columns, so at the fourth frame the first one is
    // gone.
    const u32 k = 4, r = 2, ws = 2, bs = 1, cell = 64;
    for (bool eagerForm : { false, true }) {
        SCOPED_TRACE(eagerForm ? "reduced on arrival" : "reduced when solved");
        std::mt19937 rng(21);
        Sender tx(k, r, ws, bs, cell);
        DirectReceiver rx(eagerForm, k, r, ws, bs, cell);
        std::deque<SentFrame> sent;
        struct Frame {
            u32 lostInfo;    // k: none
            u32 parities;    // received, from row k
        };
        // Frame 1 loses block 0 with no parity at hand, and frame 3 loses block 1 but has one
        // parity for it. Frames 0 and 2 lose no data, shown by lostInfo = k, which matches no data
        // row.
        const Frame frames[] = { { k, 0 }, { 0, 0 }, { k, 0 }, { 1, 1 } };
        for (u32 f = 0; f < 4; ++f) {
            sent.push_front(tx.Send(Blocks(rng, k, cell), r));
            if (f > 0) {
                rx.buffer.tickCol();
                rx.codec.tickSect();
            }
            for (u32 row = 0; row < k + r; ++row) {
                const bool lost = row < k ? row == frames[f].lostInfo : row - k >= frames[f].parities;
                if (lost) {
                    rx.buffer.erasure(0, row) = 1;
                    rx.buffer.ersPerCol(0) += row < k ? 1 : 0;
                } else {
                    memcpy(rx.buffer.cell(0, row), row < k ? sent[0].info[row].data() : sent[0].parity[row - k].data(),
                           cell);
                }
            }
            rx.buffer.parityCount(0) = r;
            EXPECT_EQ(rx.codec.decode(&rx.buffer, cell), 0) << f;
            if (f == 2) {
                // sent[1] is frame 1 here and row k its first parity, which covers frames 0 and 1.
                // Both are still buffered, at back 2 and 1; after the next tick frame 0 is gone,
                // so its share must be taken out of the parity before then.
                ASSERT_EQ(rx.codec.insertPacket(&rx.buffer, sent[1].parity[0].data(), 1, k, cell), 0);
            }
        }
        EXPECT_EQ(rx.buffer.ersPerCol(0), 0u);
        // At the last frame the loss sits at back 2, in the oldest column, which is its last
        // chance of repair.
        ASSERT_EQ(rx.buffer.erasure(2, 0), 0) << "the late parity's loss stayed missing";
        EXPECT_EQ(memcmp(rx.buffer.cell(2, 0), sent[2].info[0].data(), cell), 0);
    }
}

TEST(MatrixFRKernels, SplitNibbleAndDotPathsGiveTheTableBytes)
{
    CauchyRS f(8);
    std::mt19937 rng(42);
    // The lengths sit on and around 16, 32 and 64 bytes, where a vector loop hands over to its
    // tail, and include 0.
    const u32 lens[] = { 0, 1, 3, 4, 15, 16, 17, 31, 33, 63, 64, 65, 100, 1499, 1500 };
    for (u32 len : lens) {
        // 0 and 1 are the coefficients an implementation may treat specially: nothing to add, and
        // a plain xor.
        for (u32 c : { 0u, 1u, 2u, 0x1Du, 0x80u, 0xFFu, (u32)(rng() & 0xFF) }) {
            // Unaligned starts too.
            const Bytes src = RandomBytes(rng, len + 3);
            // The destination starts with random bytes, so a kernel that stores the product
            // instead of adding it is caught. Spare bytes around the range show a stray write that
            // only one path makes.
            Bytes a = RandomBytes(rng, len + 3);
            Bytes b = a;
            Bytes d = a;
            f.matrix_multiply_add_list_table(a.data() + 1, (u8)c, src.data() + 2, len);
            f.matrix_multiply_add_list_nibble(b.data() + 1, (u8)c, src.data() + 2, len);
            f.matrix_multiply_add_list(d.data() + 1, (u8)c, src.data() + 2, len);
            ASSERT_EQ(a, b) << "len " << len << " c " << c;
            ASSERT_EQ(a, d) << "len " << len << " c " << c;
        }
        for (u32 count : { 0u, 1u, 2u, 33u, 72u }) {
            for (u32 nDst : { 1u, 3u, 4u, 5u, 10u }) {
                std::vector<Bytes> srcs;
                std::vector<const u8 *> ptrs;
                for (u32 t = 0; t < count; ++t) {
                    srcs.push_back(RandomBytes(rng, len + 1));
                    // The pointers stay valid while srcs grows, because moving a vector keeps its
                    // heap storage. The offset of 1 makes the sources unaligned.
                    ptrs.push_back(srcs.back().data() + 1);
                }
                Bytes coefs((size_t)nDst * count);
                for (size_t x = 0; x < coefs.size(); ++x) {
                    // Zeros and ones are mixed in at fixed places, for instance index 3 gives 0
                    // and index 5 gives 1, so those values occur next to general coefficients.
                    coefs[x] = x % 7 == 3 ? 0 : x % 11 == 5 ? 1 : (u8)(rng() & 0xFF);
                }
                std::vector<Bytes> a;
                for (u32 d = 0; d < nDst; ++d) {
                    a.push_back(RandomBytes(rng, len));
                }
                // Both paths add into the same starting contents, so equal results mean equal
                // sums.
                std::vector<Bytes> b = a;
                std::vector<u8 *> pa;
                std::vector<u8 *> pb;
                for (u32 d = 0; d < nDst; ++d) {
                    pa.push_back(a[d].data());
                    pb.push_back(b[d].data());
                }
                f.matrix_dot_add_rows_table(pa.data(), nDst, coefs.data(), count, ptrs.data(), count, len);
                f.matrix_dot_add_rows(pb.data(), nDst, coefs.data(), count, ptrs.data(), count, len);
                ASSERT_EQ(a, b) << "len " << len << " count " << count << " outputs " << nDst;
            }
        }
    }
    Bytes x = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const Bytes y = { 9, 8, 7, 6, 5, 4, 3, 2, 1 };
    f.matrix_add_list(x.data(), y.data(), 9);
    // Addition in this field is xor: 1 ^ 9 = 8, 2 ^ 8 = 10, and the equal middle bytes give 0.
    EXPECT_EQ(x, (Bytes{ 8, 10, 4, 2, 0, 2, 4, 10, 8 }));
}

TEST(MatrixFRHelpers, ModNegMapsAndText)
{
    struct Case {
        long a, m, want;
    };
    // The result always lies in 0 .. m - 1, unlike C++'s %, which gives -1 for -11 % 5 where 4 is
    // wanted here. A modulus of 0 or below yields 0 instead of a division fault.
    for (const Case &c : { Case{ -1, 5, 4 }, Case{ 7, 5, 2 }, Case{ -5, 5, 0 }, Case{ -11, 5, 4 }, Case{ 0, 3, 0 },
                           Case{ 9, 0, 0 }, Case{ 9, -1, 0 } }) {
        EXPECT_EQ(ModNeg(c.a, c.m), c.want) << c.a << " mod " << c.m;
    }
    const TCodecParamMap map = { { "A", "42" }, { "B", "-7" }, { "C", "x" } };
    EXPECT_EQ(GetIntFromMap(map, "A"), 42);
    EXPECT_EQ(GetIntFromMap(map, "B"), -7);
    // Text that is no number reads as 0, the same as a missing key, so a caller cannot tell the
    // two apart.
    EXPECT_EQ(GetIntFromMap(map, "C"), 0);
    EXPECT_EQ(GetIntFromMap(map, "missing"), 0);
    EXPECT_EQ(GetStrFromMap(map, "A"), "42");
    EXPECT_EQ(GetStrFromMap(map, "missing"), "");
    EXPECT_EQ(int2strDec(-120), "-120");
    EXPECT_EQ(int2strDec(0), "0");
}

TEST(MatrixFRFrontEnd, ParameterMaps)
{
    struct Case {
        const char *name;
        TCodecParamMap map;
        int status;
    };
    // Each map starts from a valid code and changes one key, so a refusal can be traced to that
    // key.
    auto without = [](const char *key) {
        TCodecParamMap m = CodecMap(24, 24, 3, 6);
        m.erase(key);
        return m;
    };
    auto with = [](const char *key, const char *value) {
        TCodecParamMap m = CodecMap(24, 24, 3, 6);
        m[key] = value;
        return m;
    };
    // BackwardSteps may be absent, unlike the other keys removed here. The size limits work on
    // products: 41 x 3 = 123 is over 120, 24 x 5 = 120 is just allowed.
    const std::vector<Case> cases = {
        { "the receiver's code", CodecMap(24, 24, 3, 6), 0 },
        { "BackwardSteps 0", CodecMap(24, 24, 3, 0), 0 },
        { "BackwardSteps absent", without("BackwardSteps"), 0 },
        { "k·WS exactly 120", CodecMap(24, 24, 5, 0), 0 },
        { "CodecType absent", without("CodecType"), -1 },
        { "unknown CodecType", with("CodecType", "rs"), -1 },
        { "degree absent", without("GaloisFieldExtensionDegree"), -1 },
        { "k 0", with("InfoPacketsPerFrame", "0"), -1 },
        { "r absent", without("ParityPacketsPerFrame"), -1 },
        { "WS 0", with("WindowSize", "0"), -1 },
        { "negative BackwardSteps", with("BackwardSteps", "-1"), -1 },
        { "k·WS above 120", CodecMap(41, 24, 3, 6), -1 },
        { "r·WS above 120", CodecMap(24, 41, 3, 6), -1 },
        { "WS 6 of 24 rows above 120", CodecMap(24, 24, 6, 0), -1 },
    };
    for (const Case &c : cases) {
        // 99 is neither expected status, so a constructor that never sets it fails the check.
        int st = 99;
        TCodec codec(c.map, &st);
        EXPECT_EQ(st, c.status) << c.name;
        // The type is kept as given even when the codec refuses to build.
        EXPECT_EQ(codec.codecType(), GetStrFromMap(c.map, "CodecType")) << c.name;
        if (c.status == 0) {
            ASSERT_NE(codec.codec(), nullptr) << c.name;
            EXPECT_NE(codec.codec()->field(), nullptr) << c.name;
        }
    }
    // A codec that did not build answers without touching the buffer.
    int st = 0;
    TCodec bad(without("CodecType"), &st);
    TCircleVoidBuffer3D buf;
    // The buffer itself is valid, so the failures below can only come from the codec.
    buf.init(9, 48, 4, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(bad.encode(&buf, 4, 1), -1);
    EXPECT_EQ(bad.decode(&buf, 4), 1);
}

TEST(MatrixFRBuffer, InitClearAndTick)
{
    struct Case {
        u32 m, n, cell;
        int status;
    };
    for (const Case &c : { Case{ 9, 48, 1500, 0 }, Case{ 0, 48, 4, -1 }, Case{ 9, 0, 4, -1 }, Case{ 9, 48, 0, -1 } }) {
        TCircleVoidBuffer3D b;
        int st = 99;
        b.init(c.m, c.n, c.cell, &st);
        EXPECT_EQ(st, c.status) << c.m << "x" << c.n << "x" << c.cell;
        // After a refused init there are no cells, and cell() answers with null.
        EXPECT_EQ(b.cell(0, 0) != nullptr, c.status == 0);
    }
    TCircleVoidBuffer3D a;
    TCircleVoidBuffer3D b;
    ASSERT_EQ(a.name().rfind("buf_", 0), 0u);
    // Names come from a running counter, so two buffers constructed one after the other get
    // consecutive numbers.
    EXPECT_EQ(std::stoul(b.name().substr(4)), std::stoul(a.name().substr(4)) + 1);

    int st = -1;
    b.init(3, 2, 4, &st);
    ASSERT_EQ(st, 0);
    // Each column gets its own byte and count, back + 1, so the checks after the tick can tell
    // which column moved where.
    for (u32 back = 0; back < 3; ++back) {
        memset(b.cell(back, 1), (int)(back + 1), 4);
        b.erasure(back, 0) = 1;
        b.ersPerCol(back) = back + 1;
        b.parityCount(back) = 7;
    }
    // Valid indices are back 0 .. 2 and row 0 .. 1, so each of these calls is one past the end.
    EXPECT_EQ(b.cell(3, 0), nullptr);
    EXPECT_EQ(b.cell(0, 2), nullptr);
    b.tickCol();
    // The recycled oldest column is the new, empty head; the others aged.
    EXPECT_EQ(b.cell(0, 1)[0], 0);
    EXPECT_EQ(b.erasure(0, 0), 0);
    EXPECT_EQ(b.ersPerCol(0), 0u);
    EXPECT_EQ(b.parityCount(0), 0u);
    EXPECT_EQ(b.cell(1, 1)[0], 1);
    // The count 2 was written at back 1 and is now found at back 2, while the 3 at the old back 2
    // was wiped with its column.
    EXPECT_EQ(b.ersPerCol(2), 2u);
    b.clear();
    // clear() also returns the head to slot 0, where the tick had moved it to 1, and keeps the
    // dimensions, so the buffer can be used again without another init.
    EXPECT_EQ(b.head(), 0u);
    for (u32 back = 0; back < 3; ++back) {
        EXPECT_EQ(b.cell(back, 1)[3], 0);
        EXPECT_EQ(b.erasure(back, 0), 0);
        EXPECT_EQ(b.ersPerCol(back), 0u);
        EXPECT_EQ(b.parityCount(back), 0u);
    }
}
