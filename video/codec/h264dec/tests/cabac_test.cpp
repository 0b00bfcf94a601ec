// CABAC parser tests: the arithmetic decoder against an encoder written
// from clause 9.3.4 (cabac_encoder.h), the fixed tables, and syntax elements and whole
// macroblocks whose bins that encoder produces.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "cabac_encoder.h"
#include "mb_test_support.h"
#include "qz264d_cabac.h"
#include "stream_support.h"

namespace {

using mbtest::ClearLog;
using mbtest::LogLevels;
using mbtest::LogLines;
using mbtest::TestDecoder;

using qz264d_test::kRangeTabLps;
using qz264d_test::kTransIdxLps;
using Encoder = qz264d_test::CabacEncoder;

// Encoder and decoder context sets that start equal.
struct Contexts {
  // The encoder advances its own copy of the states, so the bytes can be written in full before
  // the decoder, still at its initial states, reads the first bin.
  uint8_t enc[QZ264D_CABAC_CTX];
  // Takes the starting states from the decoder's own CabacInitContexts, so this must run before
  // the first bin is encoded. Both sides then agree even if the initial values were wrong; the
  // CabacTables tests check those values separately.
  void Init(QZ264D_CABAC *dec, uint32_t sliceType, uint32_t idc, int32_t qp) {
    CabacInitContexts(dec, sliceType, idc, qp);
    memcpy(enc, dec->state, sizeof(enc));
  }
};

// There is no kind for a terminate bin of 1: it ends the arithmetic codeword, so each test writes
// it itself after the ops, followed by Finish or by PCM samples.
enum OpKind { kDecision, kBypass, kTerminate0 };
struct Op {
  OpKind kind;
  int ctx;
  int bin;
};

// Random bins on a few contexts, mostly each context's likelier value, so
// that states climb to long MPS runs and fall back on LPS bins.
std::vector<Op> RandomOps(std::mt19937 &rng, int count) {
  std::vector<Op> ops;
  std::uniform_int_distribution<int> kind(0, 99), ctx(0, 23), bit(0, 1);
  std::bernoulli_distribution likely(0.85);
  for (int i = 0; i < count; i++) {
    const int k = kind(rng);
    Op op;
    // 70% context-coded bins, 27% bypass bins and 3% terminate bins of value 0. A context is drawn
    // for all three kinds, but only kDecision uses it.
    op.kind = k < 70 ? kDecision : (k < 97 ? kBypass : kTerminate0);
    op.ctx = ctx(rng);
    if (op.kind == kDecision) {
      // The likelier value is the parity of the context number: context 5 gets a 1 in about 85% of
      // its bins, context 4 a 0. About 15% go the other way and drive the LPS path.
      op.bin = likely(rng) ? (op.ctx & 1) : 1 - (op.ctx & 1);
    } else {
      op.bin = op.kind == kBypass ? bit(rng) : 0;
    }
    ops.push_back(op);
  }
  return ops;
}

// Advances the states in place. Ops have to be decoded in the same order, as each bin's interval
// depends on the state and range left by the bins before it.
void EncodeOps(Encoder &enc, uint8_t *state, const std::vector<Op> &ops) {
  for (const Op &op : ops) {
    switch (op.kind) {
      case kDecision: enc.Decision(&state[op.ctx], op.bin); break;
      case kBypass: enc.Bypass(op.bin); break;
      case kTerminate0: enc.Terminate(0); break;
    }
  }
}

int DecodeOp(QZ264D_CABAC *cabac, const Op &op) {
  switch (op.kind) {
    case kDecision: return GetCabac(cabac, &cabac->state[op.ctx]);
    case kBypass: return GetCabacBypass(cabac);
    case kTerminate0: return GetCabacTerminate(cabac);
  }
  // Not reached for the three kinds above; -1 can match no bin value, so an unknown kind would
  // fail the comparison in DecodeOps.
  return -1;
}

// Decodes ops and compares every bin; with encStates also every context.
void DecodeOps(QZ264D_CABAC *cabac, const uint8_t *encStates, const std::vector<Op> &ops) {
  // Stops at the first wrong bin, because an arithmetic decoder that has lost step yields
  // meaningless bins from there on. The ASSERT leaves only this helper; the calling test carries
  // on with its own checks.
  for (size_t i = 0; i < ops.size(); i++) {
    ASSERT_EQ(DecodeOp(cabac, ops[i]), ops[i].bin) << "bin " << i;
  }
  // The states can be compared only if the encoder stopped at the end of these ops. If it has
  // already coded later bins, its states are ahead of the decoder's and the caller passes nullptr.
  if (encStates) {
    for (int c = 0; c < QZ264D_CABAC_CTX; c++) {
      ASSERT_EQ(cabac->state[c], encStates[c]) << "ctx " << c;
    }
  }
}

// ---------------------------------------------------------------------------
// Tables

TEST(CabacTables, LpsRangesFollowTheStateAndTheRangeQuarter) {
  for (int q = 0; q < 4; q++) {
    for (int s = 0; s < 128; s++) {
      SCOPED_TRACE(testing::Message() << "q " << q << " state byte " << s);
      // The table is laid out by range quarter first, then by state byte (pStateIdx * 2 + MPS).
      // Quarter 2 with state byte 11 is entry 267 and has to equal kRangeTabLps[5][2]; both MPS
      // values share one range.
      const int v = g_h264LpsRange[128 * q + s];
      EXPECT_EQ(v, kRangeTabLps[s >> 1][q]);
      // s + 2 is the next pStateIdx with the same MPS. The bound makes 61 against 62 the last
      // pair, leaving out pStateIdx 63, which the standard keeps for the terminate bin.
      if ((s >> 1) < 62) {
        EXPECT_GE(v, g_h264LpsRange[128 * q + s + 2]) << "falls with pStateIdx";
      }
      if (q < 3) {
        EXPECT_LE(v, g_h264LpsRange[128 * (q + 1) + s]) << "grows with the range";
      }
    }
  }
}

TEST(CabacTables, StateTransitionsKeepOrSwitchTheMps) {
  for (int s = 0; s < 128; s++) {
    SCOPED_TRACE(s);
    const int p = s >> 1, mps = s & 1;
    // One 256-entry table holds both transitions, mirrored around its middle: the MPS successor of
    // s is at 128 + s and the LPS successor at 127 - s. State byte 0 uses entries 128 and 127,
    // state byte 127 uses entries 255 and 0.
    const int afterMps = g_h264MlpsState[128 + s];
    const int afterLps = g_h264MlpsState[127 - s];
    EXPECT_EQ(afterMps & 1, mps);
    // An MPS climbs one step and saturates at 62 (61 -> 62, 62 -> 62); 63 maps to itself and is
    // not entered from any other state.
    EXPECT_EQ(afterMps >> 1, p == 63 ? 63 : (p < 62 ? p + 1 : 62));
    EXPECT_EQ(afterLps >> 1, kTransIdxLps[p]);
    EXPECT_LE(afterLps >> 1, p);
    // The MPS flips only on an LPS in pStateIdx 0, where both values are about equally likely;
    // elsewhere an LPS just lowers the confidence.
    EXPECT_EQ(afterLps & 1, p == 0 ? 1 - mps : mps);
  }
  // The shift has to bring a range back to 256..511 in one step: range 1 needs 8 (256), range 6
  // needs 6 (384), range 300 needs none. Range 0 is left out, as no shift can normalise it.
  for (int r = 1; r < 512; r++) {
    const int sh = g_normShift[r];
    EXPECT_GE(r << sh, 256) << r;
    EXPECT_LT(r << sh, 512) << r;
  }
}

TEST(CabacTables, EveryContextInitialisesToAUsableState) {
  const int8_t(*tables[4])[2] = {g_cabacContextInitI, g_cabacContextInitPb[0], g_cabacContextInitPb[1],
                                   g_cabacContextInitPb[2]};
  for (int t = 0; t < 4; t++) {
    for (int c = 0; c < QZ264D_CABAC_CTX; c++) {
      SCOPED_TRACE(testing::Message() << "table " << t << " ctxIdx " << c);
      const int m = tables[t][c][0], n = tables[t][c][1];
      EXPECT_TRUE(m >= -78 && m <= 102) << m;
      EXPECT_TRUE(n >= -94 && n <= 127) << n;
    }
    // The contexts shared by all slice types (0-10, 60-69) are equal in every table.
    for (int c : {0, 5, 10, 60, 64, 69}) {
      EXPECT_EQ(tables[t][c][0], g_cabacContextInitI[c][0]) << c;
      EXPECT_EQ(tables[t][c][1], g_cabacContextInitI[c][1]) << c;
    }
  }
  QZ264D_CABAC cabac{};
  for (int qp : {0, 26, 51}) {
    for (uint32_t type : {static_cast<uint32_t>(QZ264D_SLICE_I), static_cast<uint32_t>(QZ264D_SLICE_P)}) {
      for (uint32_t idc : {0u, 1u, 2u}) {
        CabacInitContexts(&cabac, type, idc, qp);
        for (int c = 0; c < QZ264D_CABAC_CTX; c++) {
          // Clipping preCtxState to 1..126 bounds pStateIdx: 63 - 1 and 126 - 64 both give 62. A
          // 63 here would mean that the clip is missing.
          EXPECT_LE(cabac.state[c] >> 1, 62) << c;
        }
      }
    }
  }
  // (20, -15) at QP 0: preCtxState clipped to 1 -> pStateIdx 62, MPS 0.
  CabacInitContexts(&cabac, QZ264D_SLICE_I, 0, 0);
  // Up to preCtxState 63 the pStateIdx is 63 minus it with MPS 0; from 64 on it is preCtxState
  // minus 64 with MPS 1. So 1 gives 62 and byte 124, 37 gives 26 and byte 52, 97 gives 33 and byte
  // 67.
  EXPECT_EQ(cabac.state[0], 62 * 2);
  // (-28, 127) at QP 51: ((-28 * 51) >> 4) + 127 = 37 -> pStateIdx 26, MPS 0.
  CabacInitContexts(&cabac, QZ264D_SLICE_I, 0, 51);
  EXPECT_EQ(cabac.state[6], 26 * 2);
  // (0, 97) -> preCtxState 97 -> pStateIdx 33, MPS 1, at any QP.
  EXPECT_EQ(cabac.state[66], 33 * 2 + 1);
}

// ---------------------------------------------------------------------------
// Engine

struct EngineCase {
  const char *name;
  // The standard fixes the output of mt19937 but not that of the distributions, so another
  // standard library may draw other ops from the same seed. The tests still hold, as the expected
  // bins come from the same ops that were encoded.
  uint32_t seed;
  int count;
  uint32_t sliceType;
  uint32_t idc;
  int qp;
};

const EngineCase kEngineCases[] = {
    {"short I slice", 1, 20, QZ264D_SLICE_I, 0, 26},
    {"I slice QP 0", 2, 3000, QZ264D_SLICE_I, 0, 0},
    {"P idc 0 QP 51", 3, 3000, QZ264D_SLICE_P, 0, 51},
    {"P idc 1", 4, 5000, QZ264D_SLICE_P, 1, 30},
    {"P idc 2", 5, 5000, QZ264D_SLICE_P, 2, 18},
    {"long run", 6, 40000, QZ264D_SLICE_P, 0, 22},
};

TEST(CabacEngine, DecodesWhatTheEncoderWrote) {
  for (const EngineCase &c : kEngineCases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(c.seed);
    const std::vector<Op> ops = RandomOps(rng, c.count);
    QZ264D_CABAC cabac{};
    Contexts ctx;
    ctx.Init(&cabac, c.sliceType, c.idc, c.qp);
    Encoder enc;
    EncodeOps(enc, ctx.enc, ops);
    enc.Terminate(1);
    const std::vector<uint8_t> bytes = enc.Finish();
    // Sets up the arithmetic decoder only; the context states loaded by ctx.Init must survive it.
    // The restart after PCM samples depends on the same separation.
    CabacInitEngine(&cabac, bytes.data(), bytes.data() + bytes.size());
    DecodeOps(&cabac, ctx.enc, ops);
    // The final terminate bin has to be decoded before the byte position is asked for, since it is
    // what closes the codeword.
    EXPECT_EQ(GetCabacTerminate(&cabac), 1);
    // A complete slice is never an overrun; the decoder stands at its end.
    EXPECT_EQ(cabac.bOverrun, 0);
    EXPECT_LE(cabac.pCur, bytes.data() + bytes.size());
    // pCur is only bounded by the end of the data, while CabacBytePosition must name the first
    // byte after the codeword exactly; PCM samples are located with it.
    EXPECT_EQ(CabacBytePosition(&cabac), bytes.data() + bytes.size());
  }
}

// end_of_slice_flag 0 after every macroblock: runs of terminate bins alone
// renormalise once per 128 bins and so refill inside the terminate.
TEST(CabacEngine, LongTerminateRunsRefill) {
  // Each terminate bin of 0 takes 2 off the range, which starts at 510. After 127 bins it is 256
  // and needs no shift; bin 128 leaves 254 and causes the first one. 3000 bins shift about 23 bits
  // and 9000 about 70, enough to need new bytes.
  for (int count : {127, 128, 3000, 9000}) {
    SCOPED_TRACE(count);
    const std::vector<Op> ops(static_cast<size_t>(count), Op{kTerminate0, 0, 0});
    QZ264D_CABAC cabac{};
    Encoder enc;
    // Terminate bins use no context, so the zeroed decoder states can be passed as the encoder's,
    // and DecodeOps gets no states to compare.
    EncodeOps(enc, cabac.state, ops);
    enc.Terminate(1);
    const std::vector<uint8_t> bytes = enc.Finish();
    CabacInitEngine(&cabac, bytes.data(), bytes.data() + bytes.size());
    DecodeOps(&cabac, nullptr, ops);
    EXPECT_EQ(GetCabacTerminate(&cabac), 1);
    EXPECT_EQ(cabac.bOverrun, 0);
    EXPECT_EQ(CabacBytePosition(&cabac), bytes.data() + bytes.size());
  }
}

TEST(CabacEngine, RestartsAfterPcmSamplesAtTheRightByte) {
  for (uint32_t seed = 10; seed < 40; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // The varying length moves the end of the first codeword to different bit positions: seed 10
    // gives 371 ops, seed 11 gives 8. The byte position has to come out right for each of them.
    const std::vector<Op> before = RandomOps(rng, 1 + static_cast<int>(seed * 37 % 400));
    const std::vector<Op> after = RandomOps(rng, 200);
    QZ264D_CABAC cabac{};
    Contexts ctx;
    ctx.Init(&cabac, QZ264D_SLICE_I, 0, 28);
    Encoder enc;
    EncodeOps(enc, ctx.enc, before);
    enc.Terminate(1);
    enc.AlignZero();
    // Taken after the zero alignment bits and before the first sample, so it is the offset that
    // CabacBytePosition must report once the terminate bin is decoded.
    const size_t pcmAt = enc.BytePos();
    for (int i = 0; i < 384; i++) {
      enc.RawByte(static_cast<uint8_t>(i * 7 + seed));
    }
    // Restarts the arithmetic coder but not the contexts: the ops after the samples go on from the
    // states the ops before them left, as the standard asks after I_PCM.
    enc.Start();
    EncodeOps(enc, ctx.enc, after);
    enc.Terminate(1);
    const std::vector<uint8_t> bytes = enc.Finish();

    CabacInitEngine(&cabac, bytes.data(), bytes.data() + bytes.size());
    // No state comparison here, as ctx.enc has already run through the ops after the samples. The
    // second DecodeOps call compares the states of both parts together.
    DecodeOps(&cabac, nullptr, before);
    ASSERT_EQ(GetCabacTerminate(&cabac), 1);
    const uint8_t *pcm = CabacBytePosition(&cabac);
    ASSERT_EQ(pcm - bytes.data(), static_cast<ptrdiff_t>(pcmAt));
    // 384 bytes are the samples of one 4:2:0 macroblock: 256 luma and twice 64 chroma.
    // CabacInitContexts is deliberately not called again.
    CabacInitEngine(&cabac, pcm + 384, bytes.data() + bytes.size());
    DecodeOps(&cabac, ctx.enc, after);
    EXPECT_EQ(GetCabacTerminate(&cabac), 1);
    EXPECT_EQ(cabac.bOverrun, 0);
  }
}

TEST(CabacEngine, ShortDataSetsTheOverrunFlagAndStaysInside) {
  std::mt19937 rng(99);
  const std::vector<Op> ops = RandomOps(rng, 4000);
  QZ264D_CABAC cabac{};
  Contexts ctx;
  ctx.Init(&cabac, QZ264D_SLICE_P, 0, 26);
  Encoder enc;
  EncodeOps(enc, ctx.enc, ops);
  enc.Terminate(1);
  const std::vector<uint8_t> full = enc.Finish();
  // Makes sure that even the longest cut below is a real cut and that half the stream is longer
  // than the 17-byte case.
  ASSERT_GT(full.size(), 100u);
  // The smallest sizes run out while the engine is starting: codIOffset alone takes 9 bits, which
  // 0 or 1 byte cannot supply.
  for (size_t keep : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(17), full.size() / 2}) {
    SCOPED_TRACE(keep);
    // an exact-size copy, so that a read past it shows under the sanitizer
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(keep));
    // For keep 0 the vector is empty and data() may be null; start and end are then equal, so
    // there is no byte to fetch.
    const uint8_t *base = cut.data();
    // The pass before has moved the states, partly on bins made up after the end of its data, so
    // every cut starts from fresh contexts.
    CabacInitContexts(&cabac, QZ264D_SLICE_P, 0, 26);
    CabacInitEngine(&cabac, base, base + keep);
    for (size_t i = 0; i < ops.size() && !cabac.bOverrun; i++) {
      const int bin = DecodeOp(&cabac, ops[i]);
      // The engine reads ahead of the bin it returns, so bins are compared only while pCur is at
      // least 4 bytes before the cut. With 17 bytes kept that means up to offset 13; with 3 or
      // fewer no bin is compared and only the end state counts.
      if (cabac.pCur + 3 < base + keep) {
        ASSERT_EQ(bin, ops[i].bin) << "bin " << i << " lies before the cut";
      }
    }
    EXPECT_EQ(cabac.bOverrun, 1);
    EXPECT_EQ(cabac.pCur, base + keep);
    // further bins read nothing and keep the flag
    for (int k = 0; k < 200; k++) {
      GetCabac(&cabac, &cabac.state[5]);
      GetCabacBypass(&cabac);
      GetCabacTerminate(&cabac);
    }
    EXPECT_EQ(cabac.bOverrun, 1);
    EXPECT_EQ(cabac.pCur, base + keep);
  }
}

// ---------------------------------------------------------------------------
// Syntax elements

// `ones` one-bins then (when terminated) a zero-bin, on the contexts of bin
// 0, bin 1 and the rest.
void EncodeUnary(Encoder &enc, uint8_t *st, int ones, int first, int second, int rest, bool terminated = true) {
  for (int i = 0; i < ones; i++) {
    enc.Decision(&st[i == 0 ? first : (i == 1 ? second : rest)], 1);
  }
  if (terminated) {
    // The closing zero uses the context of its own position: after 0 ones it is on `first`, after
    // 1 on `second`, after 2 or more on `rest`. Three ones on 60, 62, 63 code as 1 on 60, 1 on 62,
    // then 1 and 0 on 63.
    enc.Decision(&st[ones == 0 ? first : (ones == 1 ? second : rest)], 0);
  }
}

TEST(CabacSyntax, MbQpDeltaCodesAndTheirRange) {
  // The number of ones k maps to 0, 1, -1, 2, -2 and so on: odd k gives (k + 1) / 2, even k gives
  // -k / 2. The valid range is lopsided, so 51 ones (26) fail while 52 ones (-26) pass.
  const struct {
    int ones;
    int value;
    bool ok;
  } cases[] = {{0, 0, true},    {1, 1, true},    {2, -1, true},    {3, 2, true},    {49, 25, true},
               {50, -25, true}, {51, 26, false}, {52, -26, true}, {54, -27, false}};
  for (int inc0 : {0, 1}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << c.ones << " ones, first ctxIdxInc " << inc0);
      QZ264D_CABAC cabac{};
      Contexts ctx;
      ctx.Init(&cabac, QZ264D_SLICE_P, 0, 26);
      Encoder enc;
      EncodeUnary(enc, ctx.enc, c.ones, 60 + inc0, 62, 63);
      enc.Terminate(1);
      const std::vector<uint8_t> bytes = enc.Finish();
      CabacInitEngine(&cabac, bytes.data(), bytes.data() + bytes.size());
      // 99 is none of the expected values, so a decoder that leaves the output unwritten is
      // noticed. The rejected cases expect the out-of-range value to be stored as well.
      int32_t v = 99;
      EXPECT_EQ(CabacDecodeQpDelta(&cabac, inc0, &v) == 0, c.ok);
      EXPECT_EQ(v, c.value);
      // The terminate bin decodes as 1 only if the unary code was consumed to its last bin, and
      // this has to hold for rejected values too.
      EXPECT_EQ(GetCabacTerminate(&cabac), 1);
    }
  }
}

TEST(CabacSyntax, RefIdxUnaryStopsAt32Ones) {
  // 31 ones and a zero are the longest code that is accepted. After the 32nd one the decoder gives
  // up with 127 without reading another bin, which is why that case has no closing zero; the
  // terminate bin after it would otherwise be misread.
  const struct {
    int ones;
    bool terminated;
    int value;
  } cases[] = {{0, true, 0}, {1, true, 1}, {2, true, 2}, {5, true, 5}, {31, true, 31}, {32, false, 127}};
  for (const auto &c : cases) {
    for (int inc : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << c.ones << " ones, ctxIdxInc " << inc);
      QZ264D_CABAC cabac{};
      Contexts ctx;
      ctx.Init(&cabac, QZ264D_SLICE_P, 1, 33);
      Encoder enc;
      EncodeUnary(enc, ctx.enc, c.ones, 54 + inc, 58, 59, c.terminated);
      enc.Terminate(1);
      const std::vector<uint8_t> bytes = enc.Finish();
      CabacInitEngine(&cabac, bytes.data(), bytes.data() + bytes.size());
      EXPECT_EQ(CabacDecodeRefIdx(&cabac, inc), c.value);
      EXPECT_EQ(GetCabacTerminate(&cabac), 1);
    }
  }
}

// mvd binarisation (UEG3, signed, uCoff 9) as clause 9.3.2.3 builds it.
void EncodeMvd(Encoder &enc, uint8_t *st, int offset, int sum, int v) {
  const int a = v < 0 ? -v : v;
  // The first bin's context depends on the neighbours' summed |mvd|: 0 to 2 gives 0, 3 to 32 gives
  // 1, above 32 gives 2. The sums 0, 3 and 33 used below reach all three.
  const int inc0 = (sum > 2) + (sum > 32);
  // Entry 0 is not used, since the first bin takes inc0; from the fifth bin on, all share
  // increment 6.
  static const int kInc[9] = {0, 3, 4, 5, 6, 6, 6, 6, 6};
  const int prefix = a < 9 ? a : 9;
  for (int i = 0; i < prefix; i++) {
    enc.Decision(&st[offset + (i == 0 ? inc0 : kInc[i])], 1);
  }
  if (prefix < 9) {
    enc.Decision(&st[offset + (prefix == 0 ? inc0 : kInc[prefix])], 0);
  } else {
    // Exp-Golomb suffix of order 3 for what exceeds 9. For 16, s is 7: a 0, then 111. For 17, s is
    // 8: a 1 takes off 8 and raises k to 4, then 0 and 0000. For 100, s is 91: three ones take off
    // 56, then 0 and 35 in six bits, 100011.
    int s = a - 9, k = 3;
    while (s >= (1 << k)) {
      enc.Bypass(1);
      s -= 1 << k;
      k++;
    }
    enc.Bypass(0);
    // k is tested before it is decremented, so the body sees k - 1 down to 0 and writes the bits
    // from the highest to the lowest.
    while (k--) {
      enc.Bypass((s >> k) & 1);
    }
  }
  // Zero has no sign bin; writing one would shift every later bin.
  if (a != 0) {
    enc.Bypass(v < 0);
  }
}

TEST(CabacSyntax, MvdPrefixSuffixAndSign) {
  // The values sit at the edges of the code: 8 is the largest without a suffix, 9 the first with
  // one, and between 16 and 17 the suffix grows longer. The larger ones exercise long escape
  // prefixes.
  const int values[] = {0, 1, -1, 2, 8, -8, 9, -9, 16, 17, 100, -1000, 5000, -16383};
  for (int sum : {0, 3, 33}) {
    SCOPED_TRACE(sum);
    TestDecoder t(1, 1);
    QZ264D_CABAC *cabac = &t.dec->cabac;
    Contexts ctx;
    ctx.Init(cabac, QZ264D_SLICE_P, 0, 26);
    Encoder enc;
    for (int v : values) {
      EncodeMvd(enc, ctx.enc, 40, sum, v);
      // The two components use separate context sets, 40 to 46 and 47 to 53. Interleaving them
      // with opposite signs exposes a decoder that mixes the sets up.
      EncodeMvd(enc, ctx.enc, 47, sum, -v);
    }
    enc.Terminate(1);
    const std::vector<uint8_t> bytes = enc.Finish();
    CabacInitEngine(cabac, bytes.data(), bytes.data() + bytes.size());
    for (int v : values) {
      EXPECT_EQ(CabacDecodeMvd(t.dec.get(), sum, 40), v);
      EXPECT_EQ(CabacDecodeMvd(t.dec.get(), sum, 47), -v);
    }
    EXPECT_EQ(GetCabacTerminate(cabac), 1);
    for (int c = 0; c < QZ264D_CABAC_CTX; c++) {
      ASSERT_EQ(cabac->state[c], ctx.enc[c]) << c;
    }
  }
}

// ---------------------------------------------------------------------------
// Whole macroblocks

struct CabacMb : testing::Test {
  TestDecoder t{2, 2};
  Contexts ctx;
  Encoder enc;
  std::vector<uint8_t> bytes;

  QZ264D_DECODER *dec() { return t.dec.get(); }
  void SetUp() override {
    ClearLog();
    ASSERT_EQ(MbInit(dec()), 0u);
    InitMemFxn(&dec()->dsp);
  }
  // Starts with a new encoder and fresh contexts, so a test can code several slices in a loop on
  // one decoder without bins of the previous one leaking in.
  void Slice(uint32_t type, int qp) {
    enc = Encoder();
    dec()->uiSliceType = type;
    dec()->iSliceQp = qp;
    dec()->uiFirstMb = 0;
    BlockInit(dec());
    ctx.Init(&dec()->cabac, type, 0, qp);
  }
  void Finish() {
    // The bytes are kept in a member because the engine holds pointers into them for as long as
    // the test decodes.
    bytes = enc.Finish();
    CabacInitEngine(&dec()->cabac, bytes.data(), bytes.data() + bytes.size());
  }
};

TEST_F(CabacMb, RefIdxOf32OnesIsAnErrorInBothModes) {
  for (uint32_t freeze : {0u, 1u}) {
    SCOPED_TRACE(freeze);
    ClearLog();
    Slice(QZ264D_SLICE_P, 26);
    // Four active references, so ref_idx is present in the macroblock; with a single one it would
    // not be coded at all.
    dec()->sh.num_ref_idx_l0_active_minus1 = 3;
    dec()->ifFreeze = freeze;
    enc.Decision(&ctx.enc[11], 0);  // mb_skip_flag, no neighbours
    enc.Decision(&ctx.enc[14], 0);  // P mb_type: P_L0_16x16 is 0 0 0
    enc.Decision(&ctx.enc[15], 0);
    enc.Decision(&ctx.enc[16], 0);
    // These 32 ones make CabacDecodeRefIdx return 127, far past the active count. ifFreeze then
    // decides between a hard stream error and a concealed macroblock with a warning.
    EncodeUnary(enc, ctx.enc, 32, 54, 58, 59, false);
    enc.Terminate(1);
    Finish();
    MbUpdate(dec(), 0);
    EXPECT_EQ(CabacDecodeMb(dec()), freeze ? QZ264D_ERR_STREAM : QZ264D_WARN_CONCEALED);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0], "CabacGetP16x16RefMvd : refIdx error!\n");
    EXPECT_EQ(LogLevels()[0], freeze ? QZ264D_LOG_ERROR : QZ264D_LOG_WARNING);
  }
}

// ref_idx within the active count but past the pictures the list holds (a
// lost reference): there is nothing to predict from, a macroblock error as
// one past the active count.
TEST_F(CabacMb, RefIdxPastTheListIsAnError) {
  init_arch(dec(), 1);  // motion compensation kernels
  mbtest::Picture refs[2];
  for (mbtest::Picture &r : refs) {
    r.Make(2, 2);
    r.Fill(3);
  }
  const struct {
    int refIdx;
    bool ok;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.refIdx);
    ClearLog();
    Slice(QZ264D_SLICE_P, 26);
    dec()->sh.num_ref_idx_l0_active_minus1 = 3;
    dec()->RefPicList0[0] = &refs[0].fs;
    dec()->RefPicList0[1] = &refs[1].fs;
    // Only two entries are filled while four are active, so ref_idx 2 and 3 are valid syntax but
    // name no picture.
    dec()->iRefListLen = 2;
    enc.Decision(&ctx.enc[11], 0);  // mb_skip_flag, no neighbours
    enc.Decision(&ctx.enc[14], 0);  // P_L0_16x16
    enc.Decision(&ctx.enc[15], 0);
    enc.Decision(&ctx.enc[16], 0);
    EncodeUnary(enc, ctx.enc, c.refIdx, 54, 58, 59);
    // A zero difference is a single 0 bin per component, without a sign. With no neighbours the
    // prediction is zero too, so the block is a plain copy from the reference, which the sample
    // check below relies on.
    enc.Decision(&ctx.enc[40], 0);  // mvd (0, 0)
    enc.Decision(&ctx.enc[47], 0);
    // The context of a luma cbp bin grows by 1 if the left and by 2 if the upper 8x8 block is
    // known to be uncoded. Missing neighbours add nothing, so four zeros land on 73, 74, 75 and
    // 76; 77 is the first chroma bin. With cbp 0 no mb_qp_delta follows.
    for (int cbp : {73, 74, 75, 76, 77}) {
      enc.Decision(&ctx.enc[cbp], 0);  // nothing coded
    }
    enc.Terminate(1);
    Finish();
    MbUpdate(dec(), 0);
    EXPECT_EQ(CabacDecodeMb(dec()), c.ok ? 0u : QZ264D_WARN_CONCEALED);
    if (c.ok) {
      EXPECT_TRUE(LogLines().empty());
      EXPECT_EQ(dec()->mbCtx.pCur->refIdx[0], c.refIdx);
      EXPECT_EQ(t.cur.y.Get(5, 7), refs[c.refIdx].y.Get(5, 7));
    } else {
      ASSERT_EQ(LogLines().size(), 1u);
      EXPECT_EQ(LogLines()[0], "CabacGetP16x16RefMvd : refIdx error!\n");
    }
  }
}

TEST_F(CabacMb, QpDeltaOutOfRangeEndsAnIntra16x16Macroblock) {
  Slice(QZ264D_SLICE_I, 30);
  enc.Decision(&ctx.enc[3], 1);  // not I_NxN (no neighbours)
  enc.Terminate(0);              // not I_PCM
  enc.Decision(&ctx.enc[6], 0);  // luma cbp 0
  enc.Decision(&ctx.enc[7], 0);  // chroma cbp 0
  enc.Decision(&ctx.enc[9], 0);
  // The last two mb_type bins are the prediction mode, here 01. The type is 1 + mode + 4 * chroma
  // cbp + 12 if luma is coded, so 1 + 1 = 2.
  enc.Decision(&ctx.enc[10], 1);  // prediction mode 1: mb_type 2
  enc.Decision(&ctx.enc[64], 0);  // intra_chroma_pred_mode 0
  // Intra16x16 carries mb_qp_delta even when its cbp is 0. 51 ones decode to 26, one past the
  // upper limit.
  EncodeUnary(enc, ctx.enc, 51, 60, 62, 63);
  enc.Terminate(1);
  Finish();
  MbUpdate(dec(), 0);
  EXPECT_EQ(CabacDecodeMb(dec()), QZ264D_WARN_CONCEALED);
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(LogLines()[0], "CabacDecodeIsliceMb : dqp exceeds range [-26,25]!\n");
  // Mode and prediction mode are read before mb_qp_delta, so they are already stored when the
  // error ends the macroblock.
  EXPECT_EQ(dec()->mbCtx.pCur->mode, QZ264D_MB_I16X16);
  EXPECT_EQ(dec()->mbCtx.uiI16x16PredMode, 1);
}

// I_PCM in an I slice: bin 0 of mb_type, the terminate bin, the samples from
// the decoder's byte position, then the restarted engine.
TEST_F(CabacMb, PcmSamplesAreReadAndTheEngineRestarts) {
  for (int lead : {0, 1, 7, 30}) {
    SCOPED_TRACE(lead);
    Slice(QZ264D_SLICE_I, 26);
    // bins of an earlier element move the byte position of the samples
    for (int i = 0; i < lead; i++) {
      enc.Decision(&ctx.enc[200], (i % 3) == 0);
    }
    enc.Decision(&ctx.enc[3], 1);
    enc.Terminate(1);
    enc.AlignZero();
    for (int i = 0; i < 384; i++) {
      enc.RawByte(static_cast<uint8_t>(i ^ 0x5A));
    }
    enc.Start();
    // Coded on the state that the first mb_type bin left in context 3. It reads back as 1 below
    // only if the engine restarts behind the samples.
    enc.Decision(&ctx.enc[3], 1);  // the next macroblock's first bin
    enc.Terminate(1);
    Finish();
    for (int i = 0; i < lead; i++) {
      // The leading bins belong to no macroblock, so the test consumes them itself; CabacDecodeMb
      // has to find mb_type as its first bin.
      ASSERT_EQ(GetCabac(&dec()->cabac, &dec()->cabac.state[200]), (i % 3) == 0);
    }
    MbUpdate(dec(), 0);
    ASSERT_EQ(CabacDecodeMb(dec()), 0u);
    const QZ264D_MB_STATE *cur = dec()->mbCtx.pCur;
    EXPECT_EQ(cur->mode, QZ264D_MB_I_PCM);
    EXPECT_EQ(cur->uiCodedMask, 0xFFFFu);
    EXPECT_EQ(dec()->mbCtx.uiCbp, 0x1EFu);
    EXPECT_EQ(dec()->mbCtx.iQp, 26) << "the next macroblock predicts from the QP before";
    for (int i = 0; i < 16; i++) EXPECT_EQ(cur->nnzLuma[i], 16);
    for (int i = 0; i < 8; i++) EXPECT_EQ(cur->nnzChroma[i], 16);
    for (int i = 0; i < 24; i++) EXPECT_EQ(dec()->nbCache.nnz[BLOCK_4X4_SCAN_EX[i]], 16);
    for (int y = 0; y < 16; y++) {
      for (int x = 0; x < 16; x++) {
        // Sample i was written as i ^ 0x5A. Luma indices end at 255 and need no mask; U starts at
        // index 256 and V at 320, so the chroma checks below cut the value to 8 bits.
        ASSERT_EQ(t.cur.y.Get(x, y), (16 * y + x) ^ 0x5A) << x << "," << y;
      }
    }
    for (int y = 0; y < 8; y++) {
      for (int x = 0; x < 8; x++) {
        ASSERT_EQ(t.cur.u.Get(x, y), ((256 + 8 * y + x) ^ 0x5A) & 0xFF);
        ASSERT_EQ(t.cur.v.Get(x, y), ((320 + 8 * y + x) ^ 0x5A) & 0xFF);
      }
    }
    EXPECT_EQ(t.cur.y.Get(16, 0), 0) << "the next macroblock's samples stay";
    EXPECT_EQ(t.cur.u.Get(8, 0), 0);
    EXPECT_EQ(dec()->cabac.bOverrun, 0);
    EXPECT_EQ(GetCabac(&dec()->cabac, &dec()->cabac.state[3]), 1);
    EXPECT_EQ(GetCabacTerminate(&dec()->cabac), 1);
  }
}

// Samples missing: a macroblock error (the slice layer conceals the
// macroblock), and the slice ends.
TEST_F(CabacMb, ShortPcmIsAMacroblockErrorAndEndsTheSlice) {
  Slice(QZ264D_SLICE_I, 26);
  enc.Decision(&ctx.enc[3], 1);
  enc.Terminate(1);
  enc.AlignZero();
  // 100 of the 384 bytes: six full luma rows take 96 and the last 4 do not fill row 6, so rows 0
  // to 5 are written and row 6 keeps its old samples.
  for (int i = 0; i < 100; i++) {
    enc.RawByte(0x80);
  }
  Finish();
  MbUpdate(dec(), 0);
  mbtest::ClearLog();
  EXPECT_EQ(CabacDecodeMb(dec()), QZ264D_WARN_CONCEALED);
  ASSERT_EQ(mbtest::LogLines().size(), 1u);
  EXPECT_EQ(mbtest::LogLines()[0], "CabacDecodeIsliceMb : pcm samples can't be decoded!\n");
  EXPECT_EQ(dec()->cabac.bOverrun, 1);
  EXPECT_EQ(dec()->cabac.pCur, bytes.data() + bytes.size());
  EXPECT_EQ(dec()->mbCtx.pCur->mode, QZ264D_MB_I_PCM);
  EXPECT_EQ(t.cur.y.Get(0, 0), 0x80);
  EXPECT_EQ(t.cur.y.Get(15, 5), 0x80);
  EXPECT_EQ(t.cur.y.Get(0, 6), 0) << "rows the slice does not hold stay";
}

// ---------------------------------------------------------------------------
// x264 CABAC streams against ffmpeg: the features the main and high profile
// tests above leave out of their streams.

struct StreamCase {
  const char *name;
  const char *source;  // lavfi graph
  int frames;
  std::vector<std::string> opts;
};

const char *const kPlain = "testsrc2=size=176x144:rate=30";
const char *const kNoisy = "testsrc2=size=176x144:rate=30,noise=alls=80:allf=t";
const char *const kNoise100 = "testsrc2=size=176x144:rate=30,noise=alls=100:allf=t";

std::vector<StreamCase> StreamCases() {
  // temporal noise is a scene cut in every frame: without --scenecut 0 x264 codes I pictures only
  const std::vector<std::string> common = {"--bframes", "0", "--weightp", "0", "--keyint", "12", "--scenecut", "0"};
  std::vector<StreamCase> cases = {
      {"every partition and sub-partition", kNoisy, 10,
       {"--profile", "high", "--8x8dct", "--partitions", "all", "--ref", "3", "--mixed-refs", "--subme", "9"}},
      {"noise at QP 1 (large levels)", kNoisy, 4, {"--profile", "high", "--8x8dct", "--qp", "1"}},
      // x264 picks I_PCM only with RD mode decision and no psy at a tiny QP
      {"I_PCM macroblocks", kNoise100, 4, {"--profile", "high", "--8x8dct", "--qp", "1", "--no-psy", "--subme", "7"}},
      {"I_PCM in main", kNoise100, 3, {"--profile", "main", "--qp", "2", "--no-psy", "--subme", "7"}},
      {"QP 51", kPlain, 6, {"--profile", "main", "--qp", "51"}},
      {"changing QP per macroblock", kNoisy, 8, {"--profile", "high", "--8x8dct", "--aq-mode", "2", "--aq-strength", "2"}},
      {"constrained intra prediction", kNoisy, 8, {"--profile", "main", "--constrained-intra", "--ref", "2"}},
      {"constrained intra with Intra8x8", kNoisy, 8, {"--profile", "high", "--8x8dct", "--constrained-intra"}},
      {"scaling matrices", kNoisy, 6, {"--profile", "high", "--8x8dct", "--cqm", "jvt"}},
      {"small slices", kNoisy, 6, {"--profile", "main", "--slice-max-size", "300"}},
      {"trellis and psy", kNoisy, 6, {"--profile", "high", "--8x8dct", "--trellis", "2", "--psy-rd", "1.0:0.5"}},
      {"chroma QP offsets", kNoisy, 6, {"--profile", "high", "--chroma-qp-offset", "-7"}},
  };
  // No case codes more than 10 frames, fewer than the keyint of 12 added here, so with scene cuts
  // off the first picture is the only key frame and errors in later P pictures can build up until
  // a checksum differs.
  for (StreamCase &c : cases) {
    c.opts.insert(c.opts.end(), common.begin(), common.end());
  }
  return cases;
}

TEST(CabacStreams, EveryFrameMatchesFfmpeg) {
  QZ264D_ASSERT_PEERS();
  for (const StreamCase &c : StreamCases()) {
    SCOPED_TRACE(c.name);
    nuvi::testing::TempDir tmp;
    const std::string src = tmp.file("src.y4m");
    const std::string stream = tmp.file("s.264");
    ASSERT_TRUE(nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                           c.source, "-frames:v", std::to_string(c.frames), "-f", "yuv4mpegpipe",
                                           src}));
    ASSERT_TRUE(qz264d_test::Encode(src, stream, c.opts));
    std::vector<std::string> refMd5;
    ASSERT_TRUE(qz264d_test::FfmpegFrameMd5(stream, &refMd5));
    qz264d_test::TestDecoder dec;
    ASSERT_EQ(dec.CreateStatus(), QZ264D_OK);
    for (const qz264d_test::ByteVec &nal : qz264d_test::SplitNals(qz264d_test::ReadBytes(stream))) {
      const int type = qz264d_test::NalType(nal);
      const uint32_t ret = dec.Decode(nal);
      // A skipped NAL unit is accepted only if it is not a coded slice (types 1 and 5); a skipped
      // slice would lose picture data.
      EXPECT_TRUE(ret == QZ264D_OK || (ret == QZ264D_ERR_NAL_SKIPPED && type != 1 && type != 5))
          << "NAL type " << type << " status " << std::hex << ret;
    }
    for (const auto &l : dec.Log()) {
      EXPECT_GT(l.first, 1) << l.second;
    }
    // Checked before the loop, which indexes the decoded pictures by the reference count; a
    // missing picture ends the test here.
    ASSERT_EQ(dec.pictures.size(), refMd5.size());
    for (size_t f = 0; f < refMd5.size(); f++) {
      EXPECT_EQ(qz264d_test::Md5Hex(dec.pictures[f].yuv.data(), dec.pictures[f].yuv.size()), refMd5[f])
          << "frame " << f;
    }
  }
}

// Damaged CABAC slices (bytes changed, slices cut short) end with a status;
// nothing is read or written outside the buffers (run under the sanitizers).
TEST(CabacStreams, DamagedSlicesEndWithAStatus) {
  QZ264D_ASSERT_PEERS();
  nuvi::testing::TempDir tmp;
  const std::string src = tmp.file("src.y4m");
  ASSERT_TRUE(nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         kNoisy, "-frames:v", "6", "-f", "yuv4mpegpipe", src}));
  const std::vector<std::string> profiles[] = {
      {"--profile", "main", "--ref", "3", "--partitions", "all"},
      {"--profile", "high", "--8x8dct", "--qp", "2", "--no-psy", "--subme", "7"},
  };
  int p = 0;
  for (std::vector<std::string> opts : profiles) {
    SCOPED_TRACE(p);
    opts.insert(opts.end(), {"--bframes", "0", "--weightp", "0", "--scenecut", "0"});
    const std::string stream = tmp.file("s" + std::to_string(p++) + ".264");
    ASSERT_TRUE(qz264d_test::Encode(src, stream, opts));
    const std::vector<qz264d_test::ByteVec> nals = qz264d_test::SplitNals(qz264d_test::ReadBytes(stream));
    // Seeds 3, 6, 9 and 12 shorten slices; the others change 1 + seed % 4 bytes per slice, so seed
    // 4 changes one and seed 7 four.
    for (uint32_t seed = 1; seed <= 12; seed++) {
      SCOPED_TRACE(seed);
      std::mt19937 rng(seed);
      qz264d_test::TestDecoder dec;
      ASSERT_EQ(dec.CreateStatus(), QZ264D_OK);
      // Taken by value, so the damage stays in this copy and the second loop can decode the intact
      // units.
      for (qz264d_test::ByteVec nal : nals) {
        const int type = qz264d_test::NalType(nal);
        // Parameter sets stay whole, so damage reaches only slice parsing. The size limit keeps
        // both modulo operands below above zero.
        if ((type == 1 || type == 5) && nal.size() > 16) {
          // The new length runs from 8 to size - 1, so at least one byte is dropped.
          if (seed % 3 == 0) {
            // cut the slice data short
            nal.resize(8 + rng() % (nal.size() - 8));
          } else {
            // a few changed bytes behind the slice header
            for (int k = 0; k < 1 + static_cast<int>(seed % 4); k++) {
              // The XOR value is 1 to 255 and never 0, so each step really alters the byte it
              // hits.
              nal[12 + rng() % (nal.size() - 12)] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
          }
        }
        // The status is ignored on purpose, as damage may or may not be noticed; the call only has
        // to return.
        dec.Decode(nal);
      }
      // the same instance then decodes the undamaged stream, from its IDR picture on
      for (const qz264d_test::ByteVec &nal : nals) {
        const int type = qz264d_test::NalType(nal);
        const uint32_t ret = dec.Decode(nal);
        // Now every slice has to decode with QZ264D_OK, which shows that no state from the damaged
        // pass lingers in the decoder.
        EXPECT_TRUE(ret == QZ264D_OK || (ret == QZ264D_ERR_NAL_SKIPPED && type != 1 && type != 5))
            << "NAL type " << type << " status " << std::hex << ret;
      }
    }
  }
}

}  // namespace
