// Memory manager, bit writer and NAL packing of the encoder.
#include <gtest/gtest.h>

#include <random>

#include "nal_support.h"

using nal_test::BitReader;
using nal_test::Bytes;
using nal_test::TestContext;

// ---------------------------------------------------------------------------
// Memory manager

TEST(MemoryManager, BlocksAreAlignedZeroedAndReleasedInOneSweep) {
  TestContext t(7);
  // InitMM puts the manager into the state where uiHealth is 1, and the 7 handed to the context
  // comes back as uiUser.
  t.InitMM();
  EXPECT_EQ(t.enc->stMM.uiHealth, 1u);
  EXPECT_EQ(t.enc->stMM.uiUser, 7u);
  // Sizes 1, 100 and 33 are no multiples of 16, so a manager that simply packed its blocks one
  // behind the other would miss the alignments asked for next.
  const uint32_t sizes[] = {1, 100, 4096, 33};
  const uint32_t aligns[] = {16, 64, 16, 64};
  std::vector<uint8_t *> blocks;
  for (int i = 0; i < 4; i++) {
    uint8_t *p = static_cast<uint8_t *>(QZ264E_MmMalloc(&t.enc->stMM, sizes[i], aligns[i]));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % aligns[i], 0u);
    for (uint32_t k = 0; k < sizes[i]; k++) ASSERT_EQ(p[k], 0) << "block " << i << " byte " << k;
    blocks.push_back(p);
  }
  EXPECT_EQ(t.enc->stMM.iCount, 4);
  EXPECT_EQ(t.LiveBlocks(), 4u);
  // The table is copied before the sweep, so the comparison does not depend on what DestroyMM
  // leaves in it. It holds the addresses the callback returned, which need not equal the aligned
  // pointers in blocks.
  const std::vector<void *> raw(t.enc->stMM.apBlocks, t.enc->stMM.apBlocks + 4);
  QZ264E_DestroyMM(t.enc);
  EXPECT_EQ(t.LiveBlocks(), 0u);
  EXPECT_EQ(t.freed, raw) << "raw addresses released in allocation order";
  QZ264E_DestroyMM(t.enc);
  EXPECT_EQ(t.freed.size(), 4u) << "a second sweep releases nothing again";
}

TEST(MemoryManager, FirstFailureFailsEveryLaterRequest) {
  TestContext t;
  t.InitMM();
  // Requests count from 1: the first call gets its block and the second is the one the callback
  // refuses.
  t.failAt = 2;
  EXPECT_NE(QZ264E_MmMalloc(&t.enc->stMM, 64, 16), nullptr);
  EXPECT_EQ(QZ264E_MmMalloc(&t.enc->stMM, 64, 16), nullptr);
  EXPECT_EQ(t.enc->stMM.uiHealth, 0u);
  EXPECT_EQ(QZ264E_MmMalloc(&t.enc->stMM, 64, 16), nullptr);
  // The refused second call is counted, the third never reaches the callback. iCount stays at 1
  // because a failed request takes no table slot.
  EXPECT_EQ(t.allocations, 2) << "the failed manager asks the callback no more";
  EXPECT_EQ(t.enc->stMM.iCount, 1);
}

TEST(MemoryManager, FullTableRefusesWithTheFailedState) {
  TestContext t;
  t.InitMM();
  for (int i = 0; i < QZ264E_MM_SLOTS; i++) {
    ASSERT_NE(QZ264E_MmMalloc(&t.enc->stMM, 1, 16), nullptr) << i;
  }
  // The callback count is taken with the table exactly full. If the manager asked for memory
  // before looking for a free slot, this number would grow and the block would be lost to the
  // later sweep.
  const int calls = t.allocations;
  EXPECT_EQ(QZ264E_MmMalloc(&t.enc->stMM, 1, 16), nullptr);
  EXPECT_EQ(t.enc->stMM.uiHealth, 0u);
  EXPECT_EQ(t.enc->stMM.iCount, QZ264E_MM_SLOTS);
  EXPECT_EQ(t.allocations, calls) << "no block is taken that the table cannot record";
  // The failed state blocks new requests but not the release: the sweep still returns each block
  // recorded in the table.
  QZ264E_DestroyMM(t.enc);
  EXPECT_EQ(t.LiveBlocks(), 0u);
}

// ---------------------------------------------------------------------------
// Bit writer

namespace {
// Bit writer over its own buffer, with 16 guard bytes of 0xEE behind the capacity that bw is told
// about. bw points into buf, so a copy of a Writer would still write into the buffer of the
// original.
struct Writer {
  explicit Writer(size_t cap) : buf(cap + 16, 0xEE) {
    bw.pStart = bw.pPos = buf.data();
    bw.pEnd = buf.data() + cap;
    // Start state of the writer: no bits waiting and all 8 bits of the current byte free. The same
    // uiFree of 8 is what a byte-aligned writer shows after the trailing bits.
    bw.uiPending = 0;
    bw.uiFree = 8;
    capacity = cap;
  }
  bool GuardIntact() const {
    for (size_t i = capacity; i < buf.size(); i++) {
      if (buf[i] != 0xEE) return false;
    }
    return true;
  }
  Bytes buf;
  size_t capacity;
  QZ264E_BITWRITER bw;
};
}  // namespace

// ue(v) is v + 1 in binary behind one zero fewer than it has digits. For 254 that is 7 zeros and
// the 8 digits of 255; 255 needs 9 digits and so 17 bits. 65535 gives 33 bits, which no longer fit
// one 32-bit word.
TEST(BitWriter, ExpGolombCodesAreTheStandardsBitStrings) {
  struct Case {
    uint32_t v;
    const char *bits;
  } cases[] = {
      {0, "1"},       {1, "010"},        {2, "011"},         {3, "00100"},          {6, "00111"},
      {7, "0001000"}, {254, "0000000 11111111"}, {255, "000000001 00000000"}, {65535, "0000000000000000 1 0000000000000000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.v);
    Writer w(64);
    QZ264E_WriteUe(&w.bw, c.v);
    EXPECT_EQ(nal_test::BitsOf(w.bw), nal_test::Squeeze(c.bits));
  }
  // se(v) sends a positive v as ue(2v - 1) and the others as ue(-2v). So -26 becomes ue(52): 53 is
  // 110101, behind five zeros, 11 bits in total.
  struct SeCase {
    int32_t v;
    const char *bits;
  } se[] = {{0, "1"}, {1, "010"}, {-1, "011"}, {2, "00100"}, {-2, "00101"}, {-26, "0000 0110101"}};
  for (const SeCase &c : se) {
    SCOPED_TRACE(c.v);
    Writer w(64);
    QZ264E_WriteSe(&w.bw, c.v);
    EXPECT_EQ(nal_test::BitsOf(w.bw), nal_test::Squeeze(c.bits));
  }
}

TEST(BitWriter, MixedFieldsReadBackAndCountBits) {
  // The longest field has 32 bits, so 120 fields take at most 480 bytes. The buffer never gets
  // near the point where the writer drops fields, which would break the read-back.
  Writer w(1024);
  std::mt19937 rng(5);
  struct Field {
    int kind;  // 0 u(n), 1 ue, 2 se
    uint32_t n;
    uint32_t v;
  };
  std::vector<Field> fields;
  uint32_t bits = 0;
  for (int i = 0; i < 120; i++) {
    // Initializers in braces are evaluated from left to right, so kind, n and v take the random
    // numbers in a fixed order and the seed yields the same fields on each platform.
    Field f{static_cast<int>(rng() % 3), static_cast<uint32_t>(1 + rng() % 32), static_cast<uint32_t>(rng())};
    if (f.kind == 0) {
      // The reader returns n bits, so the expected value is cut to n bits as well. n = 32 is left
      // out because shifting a 32-bit value by 32 is undefined.
      if (f.n < 32) f.v &= (1u << f.n) - 1u;
      QZ264E_BsWriteBits(&w.bw, f.n, f.v);
    } else if (f.kind == 1) {
      f.v %= 5000;
      QZ264E_WriteUe(&w.bw, f.v);
    } else {
      // Gives -2000 to 2000, stored as its unsigned bit pattern; the writer call and the check
      // cast it back to signed.
      f.v = static_cast<uint32_t>(static_cast<int32_t>(f.v % 4001) - 2000);
      QZ264E_WriteSe(&w.bw, static_cast<int32_t>(f.v));
    }
    fields.push_back(f);
  }
  bits = QZ264E_BsBitCount(&w.bw);
  QZ264E_BsRbspTrailingBits(&w.bw);
  EXPECT_EQ(w.bw.uiFree, 8u);
  // The count was taken before the trailing bits, which add a stop bit and zeros up to the next
  // byte. 15 bits end in 2 bytes, (15 + 8) / 8, while 16 bits need a third byte for the stop bit
  // alone.
  EXPECT_EQ(static_cast<uint32_t>(w.bw.pPos - w.bw.pStart), (bits + 8) / 8);
  BitReader r(Bytes(w.bw.pStart, w.bw.pPos));
  for (size_t i = 0; i < fields.size(); i++) {
    const Field &f = fields[i];
    SCOPED_TRACE(i);
    if (f.kind == 0) {
      EXPECT_EQ(r.U(static_cast<int>(f.n)), f.v);
    } else if (f.kind == 1) {
      EXPECT_EQ(r.Ue(), f.v);
    } else {
      EXPECT_EQ(r.Se(), static_cast<int32_t>(f.v));
    }
  }
  EXPECT_EQ(r.BitPos(), bits);
  EXPECT_TRUE(r.TrailingBitsAndEnd());
}

// Fields are dropped once the position is within 4 bytes of the end; nothing
// is ever stored at or past the end, whatever is written.
TEST(BitWriter, FullBufferDropsFieldsAndNeverWritesPastItsEnd) {
  const struct {
    const char *name;
    int kind;
  } cases[] = {{"u(32)", 0}, {"u(1)", 1}, {"ue(0)", 2}, {"ue(large)", 3}, {"trailing bits", 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Writer w(20);
    // 200 rounds overrun the 20 bytes even with the smallest field: 200 single bits are 25 bytes.
    for (int i = 0; i < 200; i++) {
      switch (c.kind) {
        case 0: QZ264E_BsWriteBits(&w.bw, 32, 0xFFFFFFFFu); break;
        case 1: QZ264E_BsWriteBits(&w.bw, 1, 1); break;
        case 2: QZ264E_WriteUe(&w.bw, 0); break;
        // The largest value whose v + 1 still fits 32 bits. Its code is 63 bits long, so one call
        // has to store more than a 32-bit word near the end.
        case 3: QZ264E_WriteUe(&w.bw, 0xFFFFFFFEu); break;
        default: QZ264E_BsRbspTrailingBits(&w.bw); break;
      }
      ASSERT_LE(w.bw.pPos, w.bw.pEnd);
    }
    EXPECT_TRUE(w.GuardIntact());
  }
  // u(n) stops at end - 4: sixteen 32-bit words fit in 20 bytes only as four
  Writer w(20);
  for (int i = 0; i < 16; i++) QZ264E_BsWriteBits(&w.bw, 32, 0x01020304u);
  // The fifth word would end exactly at byte 20, but at offset 16 the position is already 4 bytes
  // from the end and the word is dropped.
  EXPECT_EQ(w.bw.pPos - w.bw.pStart, 16);
}

// ---------------------------------------------------------------------------
// NAL units

namespace {
// One slice context with its NAL buffer of the given output capacity.
struct NalFixture {
  // InitNal sizes its buffers from the picture dimensions and takes them from the manager, so both
  // are set up before it. A non-zero outCap lowers just the recorded capacity; the block keeps its
  // size, which lets a test look at the bytes behind the limit. A constructor cannot use ASSERT
  // macros, hence EXPECT.
  explicit NalFixture(uint32_t outCap = 0, int32_t contextIdx = 0) {
    t.enc->cfg.iAlignedWidth = 64;
    t.enc->cfg.iAlignedHeight = 64;
    t.enc->cfg.iMbCount = 16;
    t.enc->iContextIdx = contextIdx;
    t.InitMM();
    EXPECT_EQ(QZ264E_InitNal(t.enc), QZ264E_OK);
    if (outCap != 0) t.enc->pNalBufs[0].uiOutCap = outCap;
  }
  // Writes the RBSP bytes as one unit and ends it.
  uint32_t Unit(const Bytes &rbsp, uint32_t type, uint32_t refIdc, uint32_t shortStart) {
    QZ264E_StartNal(t.enc, type, refIdc);
    for (uint8_t b : rbsp) QZ264E_BsWriteBits(&t.enc->stBw, 8, b);
    // A start value no unit here can return, so the 0 of a refused unit is known to have been
    // stored by EndNal.
    uint32_t bits = 0xDEAD;
    QZ264E_EndNal(t.enc, shortStart, &bits);
    return bits;
  }
  TestContext t;
};
}  // namespace

// After two zero bytes a following byte of 0 to 3 gets a 3 put before it, and the count of zeros
// starts again. Five zeros thus become 0 0 3 0 0 3 0: the third and the fifth zero are escaped.
// Two zeros at the very end stay as they are, since no byte follows them.
TEST(NalUnit, EmulationPreventionEscapesOnlyWhatTheStandardForbids) {
  const struct {
    const char *name;
    Bytes rbsp;
    Bytes payload;
  } cases[] = {
      {"00 00 00 01", {0, 0, 0, 1}, {0, 0, 3, 0, 1}},
      {"00 00 01", {0, 0, 1}, {0, 0, 3, 1}},
      {"00 00 02", {0, 0, 2}, {0, 0, 3, 2}},
      {"00 00 03", {0, 0, 3}, {0, 0, 3, 3}},
      {"00 00 04 is copied", {0, 0, 4}, {0, 0, 4}},
      {"ends in 00 00", {0x80, 0, 0}, {0x80, 0, 0}},
      {"five zeros", {0, 0, 0, 0, 0}, {0, 0, 3, 0, 0, 3, 0}},
      {"zero run broken by a byte", {0, 5, 0, 0, 7, 0, 0, 1}, {0, 5, 0, 0, 7, 0, 0, 3, 1}},
      {"empty", {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NalFixture f;
    const uint32_t bits = f.Unit(c.rbsp, 7, 3, 0);
    ASSERT_EQ(f.t.nals.size(), 1u);
    Bytes expect = {0, 0, 0, 1, 0x67};
    expect.insert(expect.end(), c.payload.begin(), c.payload.end());
    EXPECT_EQ(f.t.nals[0].bytes, expect);
    EXPECT_EQ(f.t.nals[0].record.NalSize, expect.size());
    // The size in bits covers start code, header and inserted bytes: the empty unit reports 5
    // bytes, 40 bits.
    EXPECT_EQ(bits, expect.size() * 8);
    EXPECT_EQ(nal_test::Rbsp(f.t.nals[0].bytes), c.rbsp);
  }
}

TEST(NalUnit, RandomPayloadsNeverCarryAStartCodePrefix) {
  std::mt19937 rng(11);
  for (int round = 0; round < 50; round++) {
    SCOPED_TRACE(round);
    Bytes rbsp(1 + rng() % 300);
    // Two bytes in three are forced to 0 and the rest lie in 0 to 3, so zero runs are frequent and
    // nearly every run needs escapes.
    for (uint8_t &b : rbsp) b = (rng() % 3 == 0) ? static_cast<uint8_t>(rng() % 4) : 0;
    NalFixture f;
    f.Unit(rbsp, 5, 3, 1);
    ASSERT_EQ(f.t.nals.size(), 1u);
    const Bytes &out = f.t.nals[0].bytes;
    // The scan starts behind the 4-byte start code and the header byte. 00 00 03 is let through,
    // as it is the escape itself; the comparison with the original bytes then shows that each one
    // can be taken out again.
    for (size_t i = 5; i + 2 < out.size(); i++) {
      ASSERT_FALSE(out[i] == 0 && out[i + 1] == 0 && out[i + 2] <= 2) << "at " << i;
    }
    EXPECT_EQ(nal_test::Rbsp(out), rbsp);
  }
}

// Start code, header byte and the record fields of the delivered unit.
TEST(NalUnit, StartCodesAndRecordFieldsByContextAndType) {
  // The 3-byte start code appears in one case alone: a slice of a further context that asks for
  // it. Context 0 gets 4 bytes in spite of a short request, and so do the parameter sets and the
  // prefix unit.
  const struct {
    const char *name;
    int32_t context;
    uint32_t type;
    uint32_t refIdc;
    uint32_t shortStart;
    size_t startCode;
    uint32_t first;
  } cases[] = {
      {"slice of context 0, short request", 0, 5, 3, 1, 4, 1},
      {"slice of context 2, short request", 2, 1, 2, 1, 3, 0},
      {"slice of context 2, long request", 2, 1, 0, 0, 4, 0},
      {"SPS of context 2", 2, 7, 3, 0, 4, 1},
      {"PPS of context 0", 0, 8, 3, 0, 4, 1},
      {"prefix unit of context 1", 1, 14, 2, 0, 4, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NalFixture f(0, c.context);
    // A frame count above 32 bits: a record that cut it to 32 bits would report 5.
    f.t.enc->fs.ullEncodedFrames = 0x100000005ull;
    f.Unit({0x88}, c.type, c.refIdc, c.shortStart);
    ASSERT_EQ(f.t.nals.size(), 1u);
    const nal_test::DeliveredNal &d = f.t.nals[0];
    EXPECT_EQ(d.context, static_cast<uint32_t>(c.context));
    ASSERT_EQ(d.bytes.size(), c.startCode + 2);
    EXPECT_EQ(d.bytes[c.startCode - 1], 1);
    for (size_t i = 0; i + 1 < c.startCode; i++) EXPECT_EQ(d.bytes[i], 0);
    // The header has a zero bit, 2 bits of refIdc and 5 bits of type: refIdc 2 and type 1 give
    // 0x41.
    EXPECT_EQ(d.bytes[c.startCode], (c.refIdc << 5) | c.type);
    EXPECT_EQ(d.record.Type, c.type);
    EXPECT_EQ(d.record.Pri, c.refIdc);
    EXPECT_EQ(d.record.uiFrameNum, 0x100000005ull);
    EXPECT_EQ(d.record.bFirst, c.first);
  }
}

TEST(NalUnit, LastFlagMarksTheLastMacroblockOfAPictureUnlessTheSliceWasCut) {
  // The fixture's picture has 16 macroblocks, so index 15 is the last. A slice unit is marked last
  // there unless bSliceFull is set; the type 7 unit is marked even at index 9.
  const struct {
    int32_t mb;
    uint32_t sliceFull;
    uint32_t type;
    uint32_t last;
  } cases[] = {{15, 0, 5, 1}, {15, 1, 5, 0}, {9, 0, 1, 0}, {9, 0, 7, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "mb " << c.mb << " full " << c.sliceFull << " type " << c.type);
    NalFixture f;
    f.t.enc->mb.iMbIdx = c.mb;
    f.t.enc->slice.bSliceFull = c.sliceFull;
    f.Unit({0x80}, c.type, 3, 1);
    ASSERT_EQ(f.t.nals.size(), 1u);
    EXPECT_EQ(f.t.nals[0].record.bLast, c.last);
  }
}

// A unit whose escaped form does not fit its output buffer is refused: size
// 0, a log line, nothing delivered, nothing written past the buffer.
TEST(NalUnit, OversizeUnitIsRefused) {
  NalFixture f(12);
  uint8_t *out = f.t.enc->pNalBufs[0].pOut;
  memset(out + 12, 0x5A, 16);  // inside the block, behind the capacity
  // Seven zeros escape to 0 0 3 0 0 3 0 0 3 0. Unescaped, the unit would be 5 + 7 = 12 bytes and
  // fit exactly, so the limit has to count the inserted bytes too.
  const uint32_t bits = f.Unit({0, 0, 0, 0, 0, 0, 0}, 5, 3, 1);  // 5 + 10 escaped bytes
  EXPECT_EQ(bits, 0u);
  EXPECT_TRUE(f.t.nals.empty());
  EXPECT_EQ(f.t.enc->pNals[0].NalSize, 0u);
  EXPECT_TRUE(f.t.Logged("QZ264E_EndNal : NAL unit of type 5 exceeds its 12-byte output buffer!"));
  for (int i = 12; i < 28; i++) EXPECT_EQ(out[i], 0x5A) << i;
  // with several threads the refused unit does not take up a record
  NalFixture m(12);
  // The thread count changes after InitNal, so the buffer is still the one of a single thread; the
  // setting affects just how EndNal treats the unit.
  m.t.enc->cfg.iSliceThreads = 2;
  EXPECT_EQ(m.Unit({0, 0, 0, 0, 0, 0, 0}, 1, 2, 0), 0u);
  EXPECT_EQ(m.t.enc->iNalIdx, 0);
  // exactly fitting: 5 + 7 bytes
  NalFixture g(12);
  EXPECT_EQ(g.Unit({1, 2, 3, 4, 5, 6, 7}, 5, 3, 1), 96u);
  EXPECT_EQ(g.t.nals.size(), 1u);
}

TEST(NalUnit, SeveralThreadsCollectUnitsWithoutDelivery) {
  TestContext t;
  t.enc->cfg.iAlignedWidth = 1920;
  t.enc->cfg.iAlignedHeight = 1088;
  t.enc->cfg.iSliceThreads = 2;
  t.enc->iContextIdx = 1;
  t.InitMM();
  ASSERT_EQ(QZ264E_InitNal(t.enc), QZ264E_OK);
  ASSERT_EQ(t.enc->iNalBufCount, 3);
  // The first unit takes 3 bytes of start code, header and payload, 40 bits, and moves iNalIdx to
  // 1. The next three find no buffer there, return 0 and leave the index where it is.
  for (int i = 0; i < 4; i++) {
    QZ264E_StartNal(t.enc, 1, 2);
    QZ264E_BsWriteBits(&t.enc->stBw, 8, 0x90 + i);
    uint32_t bits = 0;
    QZ264E_EndNal(t.enc, 1, &bits);
    // index 1 has no buffer: only buffer 0 is set up in a further context
    EXPECT_EQ(bits, i == 0 ? 40u : 0u) << i;
  }
  EXPECT_TRUE(t.nals.empty());
  EXPECT_EQ(t.enc->iNalIdx, 1);
  EXPECT_EQ(t.enc->pNals[0].NalSize, 5u);
  EXPECT_TRUE(t.Logged("QZ264E_EndNal : no NAL buffer at index 1!"));
  EXPECT_EQ(t.enc->pNals[0].pucNalData[3], 0x41);
  EXPECT_EQ(t.enc->pNals[0].pucNalData[4], 0x90);
}

TEST(NalUnit, SpsPpsUnitsForTheCallerKeepTheIndexAndDeliverNothing) {
  NalFixture f(0, 3);
  QZ264E_StartNal(f.t.enc, 8, 3);
  QZ264E_BsWriteBits(&f.t.enc->stBw, 24, 0xCE3C80);
  QZ264E_NAL_OUT out{};
  // The return value is the size in bytes, unlike the bit count of EndNal: 4 bytes of start code,
  // header 0x68 and 3 payload bytes.
  EXPECT_EQ(QZ264E_EndSpsPpsNal(f.t.enc, &out), 8u);
  EXPECT_EQ(out.uiSize, 8u);
  EXPECT_EQ(out.uiNalType, 8u);
  EXPECT_EQ(out.uiNalRefIdc, 3u);
  EXPECT_EQ(Bytes(out.pData, out.pData + 8), (Bytes{0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80}));
  EXPECT_TRUE(f.t.nals.empty());
  EXPECT_EQ(f.t.enc->iNalIdx, 0);
}

// ---------------------------------------------------------------------------
// NAL buffers

TEST(NalBuffers, OneThreadHasOneBufferOfThePictureSize) {
  // The size is that of a 4:2:0 picture, width x height x 3 / 2, with a lower limit: 64 x 64 would
  // give 6144 and is raised to 131072.
  const struct {
    int32_t w, h;
    uint32_t s;
  } cases[] = {{1920, 1088, 1920 * 1088 * 3 / 2}, {64, 64, 131072}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.w);
    TestContext t;
    t.enc->cfg.iAlignedWidth = c.w;
    t.enc->cfg.iAlignedHeight = c.h;
    t.InitMM();
    ASSERT_EQ(QZ264E_InitNal(t.enc), QZ264E_OK);
    EXPECT_EQ(t.enc->iNalBufCount, 1);
    EXPECT_EQ(t.enc->pNalBufs[0].uiRbspCap, c.s);
    EXPECT_EQ(t.enc->pNalBufs[0].uiOutCap, c.s);
    EXPECT_EQ(t.LiveBlocks(), 4u);
  }
}

TEST(NalBuffers, ContextZeroOfSeveralThreadsSharesItsPayloadBuffer) {
  TestContext t;
  t.enc->cfg.iAlignedWidth = 1280;
  t.enc->cfg.iAlignedHeight = 720;
  t.enc->cfg.iSliceThreads = 2;
  t.InitMM();
  ASSERT_EQ(QZ264E_InitNal(t.enc), QZ264E_OK);
  const QZ264E_NAL_BUFFER *b = t.enc->pNalBufs;
  // The picture size, halved for the two threads: 691200 bytes. The payload buffer can be shared
  // because EndNal puts the finished unit into pOut; the outputs must differ so that one unit does
  // not overwrite another.
  const uint32_t s = 1280 * 720 * 3 / 2 / 2;
  EXPECT_EQ(b[0].uiRbspCap, s);
  EXPECT_EQ(b[1].pRbsp, b[0].pRbsp);
  EXPECT_EQ(b[1].uiOutCap, 500u);
  EXPECT_EQ(b[2].pRbsp, b[0].pRbsp);
  EXPECT_EQ(b[2].uiOutCap, s);
  EXPECT_NE(b[1].pOut, b[0].pOut);
  EXPECT_NE(b[2].pOut, b[1].pOut);
}

TEST(NalBuffers, SliceSizeGivesEveryBufferItsOwnOutput) {
  TestContext t;
  t.enc->cfg.iAlignedWidth = 1280;
  t.enc->cfg.iAlignedHeight = 720;
  t.enc->cfg.iSliceThreads = 2;
  t.enc->cfg.iSliceBytesInit = 1200;
  t.InitMM();
  ASSERT_EQ(QZ264E_InitNal(t.enc), QZ264E_OK);
  // (1280 x 720 x 3 / 2) / 1200 = 1152, x 0.8
  ASSERT_EQ(t.enc->iNalBufCount, 921);
  const QZ264E_NAL_BUFFER *b = t.enc->pNalBufs;
  // Buffer 0 is the reference for the shared payload, so the loop starts at 1 and compares each
  // output with the one before it.
  for (int i = 1; i < t.enc->iNalBufCount; i++) {
    ASSERT_EQ(b[i].pRbsp, b[0].pRbsp);
    ASSERT_EQ(b[i].uiOutCap, 1200u);
    ASSERT_NE(b[i].pOut, b[i - 1].pOut);
  }
}

TEST(NalBuffers, AllocationFailureReleasesEverything) {
  // A single-thread InitNal takes four blocks, so these rounds fail each of its requests once. The
  // blocks obtained before the failure are released by InitNal itself, without a call of
  // DestroyMM.
  for (int failAt = 1; failAt <= 4; failAt++) {
    SCOPED_TRACE(failAt);
    TestContext t;
    t.enc->cfg.iAlignedWidth = 64;
    t.enc->cfg.iAlignedHeight = 64;
    t.failAt = failAt;
    t.InitMM();
    EXPECT_EQ(QZ264E_InitNal(t.enc), QZ264E_ERR_MEMORY);
    EXPECT_EQ(t.LiveBlocks(), 0u);
  }
  EXPECT_EQ(QZ264E_AllocNalBuf(nullptr, nullptr, 32, 0), QZ264E_ERR_ARG);
}
