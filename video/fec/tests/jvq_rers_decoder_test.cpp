// The sec7 matrix decoder: initialisation from the receiver's parameters,
// writing frames (padding, missing parities, oversized blocks), output by
// frame age with each frame's own sequence record, ticking, re-initialising,
// and losses repaired end to end from a sending codec's blocks.
#include "matrix_fr_test_support.h"

#include <set>

#include "jvq_rers_decoder.h"

using matrixfr_test::Bytes;
using matrixfr_test::RandomBytes;
using matrixfr_test::Sender;
using matrixfr_test::SentFrame;

namespace {

// Block numbers are fixed by these: 0..23 are data and 24..47 parities, even when a frame fills
// fewer of them.
constexpr u32 kK = 24;
constexpr u32 kR = 24;

// RC stays 24 however many parities a test sends; those not sent are marked missing instead. OC is
// the number of data blocks the frame really has, and BB the bytes per block.
Jvq_v_sec7_decoder_params_t Params(u8 ws, u8 rs, u8 oc = 24, u16 bb = 1500)
{
    Jvq_v_sec7_decoder_params_t p{};
    p.WS = ws;
    p.RS = rs;
    p.OC = oc;
    p.RC = 24;
    p.BB = bb;
    p.MAXRC = kR;
    p.MAXOC = kK;
    return p;
}

RedSN Sn(u16 first, u32 count)
{
    RedSN s{};
    s.firstSn = first;
    // The last number is included and wraps at 16 bits: first 10 with count 24 ends at 33, and
    // first 65530 with count 10 ends at 3.
    s.lastSn = (u16)(first + count - 1);
    s.count = count;
    return s;
}

// The receiver's side of the decoder: block tables, markers, the output
// array of 9 rows of 25 cells, for data and lengths alike.
class DecoderFixture {
public:
    explicit DecoderFixture(Jvq_v_sec7_decoder_params_t init) : init_(init)
    {
        EXPECT_EQ(dec_.Jvq_v_sec7_decoder_init(init), 0);
        for (u32 row = 0; row < JVQ_SEC7_OUT_ROWS; ++row) {
            for (u32 i = 0; i < JVQ_SEC7_OUT_ROW_BLOCKS; ++i) {
                dataCells_[row][i].assign(JVQ_SEC7_DATA_CELL, 0);
                lenCells_[row][i].assign(JVQ_SEC7_LEN_CELL, 0);
            }
        }
        // The decoder writes released blocks through these pointers, straight into the cell
        // vectors, which therefore must not be resized from here on.
        for (u32 row = 0; row < JVQ_SEC7_OUT_ROWS; ++row) {
            for (u32 i = 0; i < JVQ_SEC7_OUT_ROW_BLOCKS; ++i) {
                const_cast<u8 *&>(dataOut_[row][i]) = dataCells_[row][i].data();
                const_cast<u8 *&>(lenOut_[row][i]) = lenCells_[row][i].data();
            }
        }
    }

    // Writes a data frame: block i from data[i] (info) or parity[i - k];
    // lost holds the missing block numbers.
    int Decode(const SentFrame &f, const std::set<u32> &lost, Jvq_v_sec7_decoder_params_t p, const RedSN &sn)
    {
        JvqvSec7Block blocks[JVQ_SEC7_MAX_FRAME_BLOCKS] = {};
        i32 markers[JVQ_SEC7_MAX_FRAME_BLOCKS] = {};
        // Walks all 48 numbers, so f must hold 24 data blocks and 24 parities even if fewer were
        // sent. A lost block still points at its true bytes, and the marker alone says that it is
        // missing.
        for (u32 i = 0; i < kK + kR; ++i) {
            const Bytes &b = i < kK ? f.info[i] : f.parity[i - kK];
            blocks[i].data = const_cast<u8 *>(b.data());
            blocks[i].blockNo = (u8)i;
            markers[i] = lost.count(i) != 0 ? JVQ_SEC7_BLOCK_MISSING : 0;
        }
        return dec_.Jvq_v_sec7_decode(blocks, markers, p, &sn, 256);
    }

    // Released frames land in dataOut_ and dataSn_ at the row of their age. Rows not released keep
    // what an earlier call left there, so tests read just the rows reported.
    int Pop(Jvq_v_sec7_decoder_params_t p, u32 *complete, u16 *count)
    {
        return dec_.Jvq_v_popDatatoBlock_data(dataOut_, p, complete, count, dataSn_);
    }

    JvqRersDecoder dec_;
    Jvq_v_sec7_decoder_params_t init_;
    Bytes dataCells_[JVQ_SEC7_OUT_ROWS][JVQ_SEC7_OUT_ROW_BLOCKS];
    Bytes lenCells_[JVQ_SEC7_OUT_ROWS][JVQ_SEC7_OUT_ROW_BLOCKS];
    JvqSec7OutRow dataOut_[JVQ_SEC7_OUT_ROWS] = {};
    JvqSec7OutRow lenOut_[JVQ_SEC7_OUT_ROWS] = {};
    RedSN dataSn_[JVQ_SEC7_OUT_ROWS] = {};
    RedSN lenSn_[JVQ_SEC7_OUT_ROWS] = {};
};

// Blocks fill a whole cell. Each test seeds its own generator, so its contents are the same on
// every run.
std::vector<Bytes> Blocks(std::mt19937 &rng, u32 n)
{
    std::vector<Bytes> v;
    for (u32 i = 0; i < n; ++i) {
        v.push_back(RandomBytes(rng, JVQ_SEC7_DATA_CELL));
    }
    return v;
}

// Numbers 24..47; used as a lost set, it leaves a frame with its data blocks alone.
std::set<u32> AllParities()
{
    std::set<u32> s;
    for (u32 j = 0; j < kR; ++j) {
        s.insert(kK + j);
    }
    return s;
}

std::set<u32> Plus(std::set<u32> a, const std::set<u32> &b)
{
    a.insert(b.begin(), b.end());
    return a;
}

} // namespace

TEST(JvqRersDecoder, InitialParametersShapeTheBuffers)
{
    struct Case {
        u8 ws, rs;
        u32 cols, bs;
    };
    // The buffer has RS + 1 columns but at least WS, and the steps back are the columns less WS.
    // RS 8 gives 9 and 9 - 3 = 6; RS 1 would give 2 columns, so WS lifts it to 3 and leaves 0
    // steps.
    for (const Case &c : { Case{ 3, 8, 9, 6 }, Case{ 3, 5, 6, 3 }, Case{ 3, 1, 3, 0 }, Case{ 3, 2, 3, 0 } }) {
        JvqRersDecoder dec;
        ASSERT_EQ(dec.Jvq_v_sec7_decoder_init(Params(c.ws, c.rs)), 0) << (int)c.rs;
        ASSERT_NE(dec.dataBuffer(), nullptr);
        EXPECT_EQ(dec.dataBuffer()->cols(), c.cols) << (int)c.rs;
        EXPECT_EQ(dec.dataBuffer()->rows(), 48u);
        EXPECT_EQ(dec.dataBuffer()->cellSize(), 1500u);
        EXPECT_EQ(dec.lenBuffer()->cols(), c.cols);
        EXPECT_EQ(dec.lenBuffer()->cellSize(), 4u);
        EXPECT_EQ(dec.dataCodec()->codec()->backwardSteps(), c.bs) << (int)c.rs;
        // -1 stands for no waiting frame; decodeCount starts at 1, not 0.
        EXPECT_EQ(dec.dataPopPointer(), -1);
        EXPECT_EQ(dec.lenPopPointer(), -1);
        EXPECT_EQ(dec.decodeCount(), 1u);
    }
    // A code wider than the Cauchy matrix is refused.
    JvqRersDecoder wide;
    EXPECT_EQ(wide.Jvq_v_sec7_decoder_init(Params(6, 8)), 1);
}

TEST(JvqRersDecoder, WritingAFrame)
{
    struct Case {
        const char *name;
        u8 oc;
        u16 bb;
        std::set<u32> lost;
        u64 erasures;          // ersPerCol of the frame
        std::set<u32> flagged; // rows marked missing
        bool written;          // cells copied, parities counted
    };
    // No parity arrives where a loss is kept, so decode cannot rebuild it.
    const std::set<u32> none = AllParities();
    const std::vector<Case> cases = {
        { "OC 5: blocks 5..23 are known zero padding", 5, 1500, Plus({ 1, 7, 8, 23 }, none), 1, Plus({ 1 }, none),
          true },
        { "a missing parity is no erasure", 24, 1500, { 24, 47 }, 0, { 24, 47 }, true },
        { "BB 1600: abandoned at the first received block", 24, 1600, {}, 0, {}, false },
        { "BB 0: flags only", 24, 0, Plus({ 3 }, none), 1, Plus({ 3 }, none), true },
    };
    for (const Case &c : cases) {
        std::mt19937 rng(2);
        DecoderFixture fx(Params(3, 8));
        // Window 3 and 6 steps back have to match what Params(3, 8) gives the decoder, or the
        // parities would not fit its code.
        Sender tx(kK, kR, 3, 6, JVQ_SEC7_DATA_CELL);
        const SentFrame f = tx.Send(Blocks(rng, c.oc), 24);
        fx.Decode(f, c.lost, Params(3, 8, c.oc, c.bb), Sn(100, c.oc));
        TCircleVoidBuffer3D *buf = fx.dec_.dataBuffer();
        // In the first case blocks 1, 7, 8 and 23 are lost, but just block 1 lies below OC 5, so
        // one erasure is counted. Missing parities raise flags and leave this count alone.
        EXPECT_EQ(buf->ersPerCol(0), c.erasures) << c.name;
        for (u32 i = 0; i < kK + kR; ++i) {
            EXPECT_EQ(buf->erasure(0, i), c.flagged.count(i) != 0 ? 1 : 0) << c.name << " block " << i;
        }
        // Counts the parities a written frame has, not those that arrived: it is 24 even in the
        // cases where all of them are lost.
        EXPECT_EQ(buf->parityCount(0), c.written ? kR : 0u) << c.name;
        // Block 0 is lost in none of the cases, so its cell shows whether data was copied. With BB
        // 0 the frame counts as written although no byte moves.
        const bool copied = memcmp(buf->cell(0, 0), f.info[0].data(), JVQ_SEC7_DATA_CELL) == 0;
        EXPECT_EQ(copied, c.written && c.bb == 1500) << c.name;
        // The count goes up even for the frame that was abandoned.
        EXPECT_EQ(fx.dec_.decodeCount(), 2u) << c.name;
    }
}

TEST(JvqRersDecoder, BadArgumentsAreRefused)
{
    DecoderFixture fx(Params(3, 8));
    JvqvSec7Block blocks[JVQ_SEC7_MAX_FRAME_BLOCKS] = {};
    i32 markers[JVQ_SEC7_MAX_FRAME_BLOCKS] = {};
    const RedSN sn{};
    Jvq_v_sec7_decoder_params_t tooMany = Params(3, 8);
    // OC 200 and RC 57 ask for 257 blocks, far more than the 48 rows of the buffer.
    tooMany.OC = 200;
    tooMany.RC = 57;
    Jvq_v_sec7_decoder_params_t otherCode = Params(3, 8);
    // The code was initialised with MAXOC 24, and a frame of another shape cannot be decoded with
    // it.
    otherCode.MAXOC = 30;
    for (Jvq_v_sec7_decoder_params_t p : { tooMany, otherCode }) {
        EXPECT_EQ(fx.dec_.Jvq_v_sec7_decode(blocks, markers, p, &sn, 256), 1);
    }
    EXPECT_EQ(fx.dec_.Jvq_v_sec7_decode(nullptr, markers, Params(3, 8), &sn, 256), 1);
    EXPECT_EQ(fx.dec_.Jvq_v_sec7_decode_len(blocks, nullptr, Params(3, 8), &sn, 256), 1);
    // Refused calls are not counted, unlike an abandoned frame.
    EXPECT_EQ(fx.dec_.decodeCount(), 1u);
    u32 complete = 1;
    u16 count = 9;
    EXPECT_EQ(fx.dec_.Jvq_v_popDatatoBlock_data(nullptr, Params(3, 8), &complete, &count, fx.dataSn_), 1);
    Jvq_v_sec7_decoder_params_t wideRow = Params(3, 8);
    // A row of the output array has 25 cells, so 26 blocks would run past its end.
    wideRow.MAXOC = 26;
    EXPECT_EQ(fx.Pop(wideRow, &complete, &count), 1);
    // Not initialised: nothing to decode, reinit fails.
    JvqRersDecoder empty;
    EXPECT_EQ(empty.Jvq_v_sec7_decode(blocks, markers, Params(3, 8), &sn, 256), 1);
    EXPECT_EQ(empty.Jvq_v_sec7_decoder_reinit(0), 1);
    // Ticking a decoder without buffers is harmless and gives 0, where decoding and reinit give 1.
    EXPECT_EQ(empty.Jvq_v_sec7_decoder_tick(), 0);
}

TEST(JvqRersDecoder, CompleteFramesLeaveAtOnceInRowZero)
{
    std::mt19937 rng(4);
    DecoderFixture fx(Params(3, 8));
    Sender tx(kK, kR, 3, 6, JVQ_SEC7_DATA_CELL);
    // Twelve frames are more than the nine columns, so columns are reused and old contents would
    // show up in the comparison.
    for (u16 f = 0; f < 12; ++f) {
        const SentFrame s = tx.Send(Blocks(rng, 14), 10);
        // No parity arrives, yet all 14 data blocks do, so the frame is complete without any
        // decoding.
        ASSERT_EQ(fx.Decode(s, AllParities(), Params(3, 8, 14), Sn((u16)(f * 14), 14)), 0);
        u32 complete = 1;
        u16 count = 0;
        ASSERT_EQ(fx.Pop(Params(3, 8, 14), &complete, &count), 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(complete, 1u);
        EXPECT_EQ(fx.dec_.dataPopPointer(), -1);
        EXPECT_EQ(fx.dec_.lastDataPopRow(), 0);
        EXPECT_EQ(fx.dataSn_[0].firstSn, f * 14);
        for (u32 i = 0; i < 14; ++i) {
            ASSERT_EQ(fx.dataCells_[0][i], s.info[i]) << f << " " << i;
        }
        // Comes after Pop, because the tick makes room for the next frame and raises the age of
        // those kept by one.
        fx.dec_.Jvq_v_sec7_decoder_tick();
    }
}

TEST(JvqRersDecoder, RepairedFrameLeavesOldestFirstWithItsOwnRecord)
{
    std::mt19937 rng(6);
    DecoderFixture fx(Params(3, 8));
    Sender tx(kK, kR, 3, 6, JVQ_SEC7_DATA_CELL);
    const SentFrame a = tx.Send(Blocks(rng, 24), 24);
    // Two blocks lost and no parity: nothing leaves, the frame waits.
    EXPECT_EQ(fx.Decode(a, Plus({ 3, 17 }, AllParities()), Params(3, 8), Sn(10, 24)), 0);
    u32 complete = 1;
    u16 count = 9;
    EXPECT_EQ(fx.Pop(Params(3, 8), &complete, &count), 0);
    EXPECT_EQ(count, 0);
    // The pointer holds the age of the oldest waiting frame, here the one just written. No row was
    // filled, hence the -1 below.
    EXPECT_EQ(fx.dec_.dataPopPointer(), 0);
    EXPECT_EQ(fx.dec_.lastDataPopRow(), -1);
    fx.dec_.Jvq_v_sec7_decoder_tick();
    // The next frame's two parities repair it: age 1 in row 1, then age 0.
    const SentFrame b = tx.Send(Blocks(rng, 24), 24);
    // Leaves parities 24 and 25. With frame b whole, their two equations have just blocks 3 and 17
    // of frame a as unknowns, which is exactly enough.
    std::set<u32> lost = AllParities();
    lost.erase(kK);
    lost.erase(kK + 1);
    EXPECT_EQ(fx.Decode(b, lost, Params(3, 8), Sn(40, 24)), 0);
    EXPECT_EQ(fx.Pop(Params(3, 8), &complete, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(complete, 1u);
    EXPECT_EQ(fx.dec_.lastDataPopRow(), 0);
    EXPECT_EQ(fx.dec_.dataPopPointer(), -1);
    // Rows are ages: frame a, one tick old, is in row 1 and frame b in row 0, each with the
    // numbers given when it was written.
    EXPECT_EQ(fx.dataSn_[1].firstSn, 10);
    EXPECT_EQ(fx.dataSn_[0].firstSn, 40);
    for (u32 i = 0; i < kK; ++i) {
        ASSERT_EQ(fx.dataCells_[1][i], a.info[i]) << i;
        ASSERT_EQ(fx.dataCells_[0][i], b.info[i]) << i;
    }
}

// An incomplete frame reaching the highest age clears the flag and leaves;
// the frames behind it then go out in the rows of their ages, and a release
// that stops at an incomplete newer frame says which rows it filled, each
// with that frame's own record.
TEST(JvqRersDecoder, ReleaseAfterAFrameLeavesIncomplete)
{
    std::mt19937 rng(8);
    DecoderFixture fx(Params(3, 8));
    Sender tx(kK, kR, 3, 6, JVQ_SEC7_DATA_CELL);
    std::deque<SentFrame> sent;
    for (u32 f = 0; f < 9; ++f) {
        // The newest frame goes to the front, so sent[n] is the frame of age n and can be compared
        // with row n directly.
        sent.push_front(tx.Send(Blocks(rng, 24), 24));
        // Frame 0 loses a block; frames 1 and 2 send no parity (so nothing
        // covers frame 0), the later ones do.
        std::set<u32> lost = f < 3 ? AllParities() : std::set<u32>{ 40, 41 };
        if (f == 0) {
            lost.insert(5);
        }
        EXPECT_EQ(fx.Decode(sent.front(), lost, Params(3, 8), Sn((u16)(1000 + f), 24)), 0) << f;
        // Set to 1 before each call, so a 0 can come only from the call itself.
        u32 complete = 1;
        u16 count = 9;
        EXPECT_EQ(fx.Pop(Params(3, 8), &complete, &count), 0) << f;
        EXPECT_EQ(count, 0) << f;
        // At f = 8 frame 0 has age 8, the highest in nine columns. It is given up without being
        // counted; until then the whole frames behind it wait too, as output keeps its order.
        EXPECT_EQ(complete, f == 8 ? 0u : 1u) << f;
        // The pointer follows frame 0, whose age grows by one with each tick.
        EXPECT_EQ(fx.dec_.dataPopPointer(), (int)f) << f;
        fx.dec_.Jvq_v_sec7_decoder_tick();
    }
    // Frame 9 is incomplete and has no parity: frames 1..8 leave (ages 8..1),
    // frame 9 waits in age 0.
    sent.push_front(tx.Send(Blocks(rng, 24), 24));
    EXPECT_EQ(fx.Decode(sent.front(), Plus({ 0 }, AllParities()), Params(3, 8), Sn(1009, 24)), 0);
    u32 complete = 1;
    u16 count = 0;
    EXPECT_EQ(fx.Pop(Params(3, 8), &complete, &count), 0);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(complete, 1u);
    EXPECT_EQ(fx.dec_.lastDataPopRow(), 1);
    EXPECT_EQ(fx.dec_.dataPopPointer(), 0);
    for (int row = fx.dec_.lastDataPopRow(); row < fx.dec_.lastDataPopRow() + count; ++row) {
        // Frame f has the record 1000 + f, and row r holds frame 9 - r: row 1 is frame 8 with
        // 1008, row 8 is frame 1 with 1001.
        EXPECT_EQ(fx.dataSn_[row].firstSn, 1009 - row) << row;
        for (u32 i = 0; i < kK; ++i) {
            ASSERT_EQ(fx.dataCells_[row][i], sent[(size_t)row].info[i]) << row << " " << i;
        }
    }
}

TEST(JvqRersDecoder, AgesAboveTheOutputArrayAreRefused)
{
    // RS 10 keeps eleven frames; the output array has rows for ages 0..8.
    std::mt19937 rng(10);
    DecoderFixture fx(Params(3, 10));
    // The steps back follow from RS here too: 11 columns less window 3 make 8.
    Sender tx(kK, kR, 3, 8, JVQ_SEC7_DATA_CELL);
    // Frame 0 never completes; once it has left at age 10, frame 1 is due at
    // age 10.
    for (u32 f = 0; f < 12; ++f) {
        const SentFrame s = tx.Send(Blocks(rng, 24), 24);
        fx.Decode(s, f == 0 ? Plus({ 2 }, AllParities()) : AllParities(), Params(3, 10), Sn((u16)f, 24));
        u32 complete = 1;
        u16 count = 0;
        // At f = 10 frame 0 has age 10 and is dropped, which needs no row and gives 0. At f = 11
        // the complete frame 1 has age 10, for which there is no row, so the call fails and
        // releases nothing.
        const int want = f < 11 ? 0 : 1;
        EXPECT_EQ(fx.Pop(Params(3, 10), &complete, &count), want) << f;
        EXPECT_EQ(count, 0) << f;
        fx.dec_.Jvq_v_sec7_decoder_tick();
    }
}

TEST(JvqRersDecoder, ReinitEmptiesAndKeepsOrSetsTheWindow)
{
    struct Case {
        u32 ws, want;
    };
    // A window of 0 keeps the current 3; other values replace it in both codecs.
    for (const Case &c : { Case{ 0, 3 }, Case{ 2, 2 }, Case{ 4, 4 } }) {
        std::mt19937 rng(12);
        DecoderFixture fx(Params(3, 8));
        Sender tx(kK, kR, 3, 6, JVQ_SEC7_DATA_CELL);
        // Loses a block for good, so the buffer has an erasure and the pop pointer a waiting frame
        // for the reinit to act on.
        fx.Decode(tx.Send(Blocks(rng, 24), 24), Plus({ 1 }, AllParities()), Params(3, 8), Sn(7, 24));
        u32 complete = 1;
        u16 count = 0;
        fx.Pop(Params(3, 8), &complete, &count);
        ASSERT_EQ(fx.dec_.dataPopPointer(), 0);
        fx.dec_.Jvq_v_sec7_decoder_tick();
        // Moves the section on by one more step, so that the 0 expected after the reinit does not
        // depend on the decoder's tick alone.
        fx.dec_.dataCodec()->tickSect();
        EXPECT_EQ(fx.dec_.Jvq_v_sec7_decoder_reinit(c.ws), 0);
        EXPECT_EQ(fx.dec_.dataCodec()->codec()->windowSize(), c.want) << c.ws;
        EXPECT_EQ(fx.dec_.lenCodec()->codec()->windowSize(), c.want) << c.ws;
        EXPECT_EQ(fx.dec_.dataCodec()->codec()->currentSection(), 0u);
        // The column count stays at 9 even when the window changes.
        EXPECT_EQ(fx.dec_.dataBuffer()->cols(), 9u);
        for (u32 back = 0; back < 9; ++back) {
            EXPECT_EQ(fx.dec_.dataBuffer()->ersPerCol(back), 0u);
        }
        EXPECT_EQ(fx.dec_.dataPopPointer(), 0) << "pop pointers stay until reinit_rers_pop_indexs";
        fx.dec_.reinit_rers_pop_indexs();
        EXPECT_EQ(fx.dec_.dataPopPointer(), -1);
        EXPECT_EQ(fx.dec_.lenPopPointer(), -1);
    }
}

// Data and lengths of the same frames through one decoder, losses as a
// drop table: every frame leaves once, in order, byte for byte.
TEST(JvqRersDecoder, DropPatternsRepairedEndToEnd)
{
    struct Case {
        const char *name;
        u32 dataNum, checkNum;
        // frame -> lost data blocks (parities beyond checkNum are never sent)
        std::map<u32, std::set<u32>> lost;
    };
    const std::vector<Case> cases = {
        { "none", 14, 10, {} },
        { "one data block per frame", 14, 10, { { 0, { 0 } }, { 1, { 5 } }, { 2, { 13 } }, { 3, { 7 } }, { 4, { 1 } } } },
        { "four in one frame", 14, 10, { { 2, { 1, 4, 9, 12 } } } },
        { "all checks and one data block, the next frame repairs it",
          14,
          10,
          { { 3, { 6, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33 } } } },
        { "a run of 20 blocks over two frames",
          14,
          10,
          { { 5, { 8, 9, 10, 11, 12, 13, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33 } }, { 6, { 0, 1, 2, 3 } } } },
    };
    for (const Case &c : cases) {
        std::mt19937 rng(14);
        DecoderFixture fx(Params(3, 8));
        Sender data(kK, kR, 3, 6, JVQ_SEC7_DATA_CELL);
        Sender lens(kK, kR, 3, 6, JVQ_SEC7_LEN_CELL);
        std::vector<SentFrame> sentData;
        std::vector<SentFrame> sentLen;
        std::vector<u32> released;
        for (u32 f = 0; f < 14; ++f) {
            std::vector<Bytes> blocks = Blocks(rng, c.dataNum);
            std::vector<Bytes> lenBlocks;
            for (u32 i = 0; i < c.dataNum; ++i) {
                // Gives 13..1500, so the longest length equals the data cell. It is stored high
                // byte first: 1500 becomes 00 00 05 DC.
                const u32 len = 13 + (rng() % 1488);
                lenBlocks.push_back({ (u8)(len >> 24), (u8)(len >> 16), (u8)(len >> 8), (u8)len });
            }
            sentData.push_back(data.Send(blocks, c.checkNum));
            sentLen.push_back(lens.Send(lenBlocks, c.checkNum));
            std::set<u32> lost;
            // With 10 checks sent, numbers 34..47 are marked missing in every frame, on top of the
            // case's own losses.
            for (u32 j = c.checkNum; j < kR; ++j) {
                lost.insert(kK + j);
            }
            auto it = c.lost.find(f);
            if (it != c.lost.end()) {
                lost.insert(it->second.begin(), it->second.end());
            }
            // Steps of 100 let the first number alone tell which frame a row holds.
            const RedSN sn = Sn((u16)(f * 100), c.dataNum);
            Jvq_v_sec7_decoder_params_t p = Params(3, 8, (u8)c.dataNum);
            fx.Decode(sentData.back(), lost, p, sn);
            u32 complete = 1;
            u16 count = 0;
            ASSERT_EQ(fx.Pop(p, &complete, &count), 0) << c.name;
            EXPECT_EQ(complete, 1u) << c.name << " frame " << f;

            JvqvSec7Block lb[JVQ_SEC7_MAX_FRAME_BLOCKS] = {};
            i32 markers[JVQ_SEC7_MAX_FRAME_BLOCKS] = {};
            // The lengths suffer the same losses as the data, so both sides have to release the
            // same frames into the same rows; the checks below rely on that.
            for (u32 i = 0; i < kK + kR; ++i) {
                const Bytes &b = i < kK ? sentLen.back().info[i] : sentLen.back().parity[i - kK];
                lb[i].data = const_cast<u8 *>(b.data());
                markers[i] = lost.count(i) != 0 ? JVQ_SEC7_BLOCK_MISSING : 0;
            }
            // A length block has four bytes. p is a copy made for this frame, so the data side is
            // not affected.
            p.BB = 4;
            fx.dec_.Jvq_v_sec7_decode_len(lb, markers, p, &sn, 256);
            u32 lenComplete = 1;
            u16 lenCount = 0;
            ASSERT_EQ(fx.dec_.Jvq_v_popDatatoBlock_len(fx.lenOut_, p, &lenComplete, &lenCount, fx.lenSn_), 0);
            ASSERT_EQ(lenCount, count) << c.name << " frame " << f;
            if (count > 0) {
                ASSERT_EQ(fx.dec_.lastLenPopRow(), fx.dec_.lastDataPopRow());
            }
            // Oldest first: the highest row is the oldest frame.
            for (int row = fx.dec_.lastDataPopRow() + count - 1; count > 0 && row >= fx.dec_.lastDataPopRow(); --row) {
                // The row is the age. When frame 4 repairs frame 3, count is 2 and the loop goes
                // from row 1 to row 0, which gives frames 3 and 4.
                const u32 frame = f - (u32)row;
                released.push_back(frame);
                EXPECT_EQ(fx.dataSn_[row].firstSn, frame * 100) << c.name;
                EXPECT_EQ(fx.lenSn_[row].firstSn, frame * 100) << c.name;
                for (u32 i = 0; i < c.dataNum; ++i) {
                    ASSERT_EQ(fx.dataCells_[row][i], sentData[frame].info[i]) << c.name << " frame " << frame;
                    ASSERT_EQ(fx.lenCells_[row][i], sentLen[frame].info[i]) << c.name << " frame " << frame;
                }
            }
            // One tick per frame, after both pops, keeps data and lengths at the same age.
            fx.dec_.Jvq_v_sec7_decoder_tick();
        }
        std::vector<u32> want(14);
        for (u32 f = 0; f < 14; ++f) {
            want[f] = f;
        }
        // Each frame has to appear exactly once and in order. The losses end with frame 6, so
        // nothing may still be waiting after frame 13.
        EXPECT_EQ(released, want) << c.name;
    }
}
