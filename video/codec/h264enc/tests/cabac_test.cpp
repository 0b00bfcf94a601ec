// CABAC writer: the arithmetic coder against our decoder's engine (random
// bins, bypass and terminate bins, every context set), the syntax elements
// read back by the decoder's element readers or by a reader written here from
// clause 9.3 on top of the decoder's engine, with the bins recorded by the
// decoder's bin trace; and whole IDR pictures with CABAC decoded by ffmpeg
// and by our decoder equal to the reconstruction.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "enc_flow_support.h"
#include "qz264d_cabac.h"
#include "qz264d_cabac_trace.h"
#include "qz264e_internal.h"

namespace qz264e_cabac_test {
namespace {

using qz264e_flow_test::ByteVec;

// The decoder's state byte (pStateIdx * 2 + valMPS) of a writer state byte.
uint8_t DecoderState(uint8_t writer) {
  // The writer keeps 63 - pStateIdx in the upper bits and valMPS in bit 0, so its index runs
  // against the decoder's. Writer byte 107 is index 53 with MPS 1: p becomes 10 and the result 21.
  const int32_t p = 63 - (writer >> 1);
  return static_cast<uint8_t>(2 * p + (writer & 1));
}

// ---------------------------------------------------------------------------
// Writer and reader

class Writer {
 public:
  // The coder is told that the buffer ends at cap, while buf_ goes on for kGuard canary bytes. The
  // context states of the chosen set and QP are copied in after the init call, so they are what
  // the first bin meets. cb points into buf_, which therefore must not be resized while the writer
  // is in use.
  explicit Writer(int set, int qp, size_t cap = 1 << 16) : buf_(cap + kGuard, kCanary) {
    QZ264CabacEncodeInit(&cb, buf_.data(), buf_.data() + cap);
    memcpy(cb.aucCtx, CabacGetContexts(set, qp), sizeof(cb.aucCtx));
    cap_ = cap;
  }
  // Ends the coded data and returns the bytes from the buffer's start to the coder's write
  // position. Flushing codes into the same state, so a writer is finished once, after its last
  // bin.
  ByteVec Finish() {
    QZ264E_CabacEncodeFlush(&cb);
    return ByteVec(buf_.data(), cb.pPos);
  }
  // Looks only at the bytes behind cap_, which the coder was never given; a changed one means a
  // write past the end.
  bool GuardIntact() const {
    for (size_t i = cap_; i < buf_.size(); i++) {
      if (buf_[i] != kCanary) return false;
    }
    return true;
  }
  // Public because the tests code straight into it, copy it as a snapshot and assign it back.
  QZ264E_CABAC cb;

 private:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kCanary = 0xA5;
  std::vector<uint8_t> buf_;
  size_t cap_;
};

// One decoded bin in the order it was read. Bypass and terminate bins use no context and carry ctx
// -1.
struct Bin {
  char kind;  // 'd' decision, 'b' bypass, 't' terminate
  int ctx;    // decisions only
  int value;
};

// Our decoder's engine on a coded byte range, with every bin it decodes
// recorded through the decoder's bin trace.
class Reader {
 public:
  Reader(const ByteVec &bytes, int set, int qp) : bytes_(bytes), dec_(new QZ264D_DECODER()) {
    bytes_.resize(bytes.size());
    CabacInitEngine(&dec_->cabac, bytes_.data(), bytes_.data() + bytes_.size());
    CabacInitContexts(&dec_->cabac, set == 0 ? QZ264D_SLICE_I : QZ264D_SLICE_P, set == 0 ? 0u : uint32_t(set - 1), qp);
    // The callbacks get this object back as their user pointer, which is why the class cannot be
    // copied: a copy's tracer would still record into the first reader.
    tracer_.pUser = this;
    tracer_.pfSlice = nullptr;
    tracer_.pfDecision = [](void *u, const uint8_t *st, int32_t bin) {
      Reader *r = static_cast<Reader *>(u);
      // The trace hands over a pointer to the state byte, and its distance from the start of the
      // state array is the ctxIdx.
      r->bins.push_back({'d', static_cast<int>(st - r->dec_->cabac.state), bin});
    };
    tracer_.pfBypass = [](void *u, int32_t bin) { static_cast<Reader *>(u)->bins.push_back({'b', -1, bin}); };
    tracer_.pfTerminate = [](void *u, int32_t bin) { static_cast<Reader *>(u)->bins.push_back({'t', -1, bin}); };
    // The tracer is a single global, so only one Reader may be alive at a time; a second would
    // take over the first one's bins.
    g_pCabacTracer = &tracer_;
  }
  // Takes the tracer out before the object goes, or the next decoded bin would call into a dead
  // reader.
  ~Reader() { g_pCabacTracer = nullptr; }
  Reader(const Reader &) = delete;
  Reader &operator=(const Reader &) = delete;

  int Decision(int ctx) { return GetCabac(&dec_->cabac, &dec_->cabac.state[ctx]); }
  int Bypass() { return GetCabacBypass(&dec_->cabac); }
  int Terminate() { return GetCabacTerminate(&dec_->cabac); }
  // UEGk suffix (9.3.2.3).
  uint32_t UegSuffix(int k) {
    // Each leading 1 adds 2^k and raises k; after the 0, k more bins follow, highest first. With k
    // = 0 the bins 1 1 0 0 1 give 1 + 2 = 3 and k = 2, then 01 adds 1, so the value is 4.
    uint32_t v = 0;
    while (Bypass()) {
      v += 1u << k;
      k++;
    }
    while (k-- > 0) v += static_cast<uint32_t>(Bypass()) << k;
    return v;
  }
  // The whole range was taken: the terminating bin 1 is the last and its
  // stop bit ends the data.
  bool EndsAtTheLastByte() {
    // Must be the last read, because it consumes the terminating bin and adds a 't' entry to bins.
    // The tests that count bins do so before this call or include that entry. The byte position is
    // compared only after the bin has been read, as the && order ensures.
    return Terminate() == 1 && !dec_->cabac.bOverrun &&
           CabacBytePosition(&dec_->cabac) == bytes_.data() + bytes_.size();
  }
  QZ264D_DECODER *dec() { return dec_.get(); }
  QZ264D_CABAC *cabac() { return &dec_->cabac; }
  std::vector<Bin> bins;

 private:
  ByteVec bytes_;
  std::unique_ptr<QZ264D_DECODER> dec_;
  QZ264D_CABAC_TRACER tracer_;
};

// Counts entries by kind and value whatever their context; to count one element's bins, pass only
// that part of the record.
int CountBins(const std::vector<Bin> &bins, char kind, int value) {
  int n = 0;
  for (const Bin &b : bins) n += b.kind == kind && b.value == value;
  return n;
}

// ---------------------------------------------------------------------------
// Tables

TEST(CabacTables, AgreeWithTheDecodersTranscription) {
  // The writer's rows run from 63 down to 0 and the decoder's table is flat, with two equal
  // entries per state for the two MPS values. For p = 10, q = 2 and mps = 1, row 53 column 2 is
  // compared with entry 256 + 20 + 1 = 277.
  for (int p = 0; p < 64; p++) {
    for (int q = 0; q < 4; q++) {
      for (int mps = 0; mps < 2; mps++) {
        EXPECT_EQ(QZ264_cabac_range_lps[63 - p][q], g_h264LpsRange[128 * q + 2 * p + mps]) << p << " " << q;
      }
    }
  }
  // Stops at pStateIdx 62, as 63 is the terminating bin's state in the standard and does not
  // adapt.
  for (int p = 0; p < 63; p++) {
    for (int mps = 0; mps < 2; mps++) {
      const uint8_t st = static_cast<uint8_t>(((63 - p) << 1) | mps);
      const int s = 2 * p + mps;
      SCOPED_TRACE("pStateIdx " + std::to_string(p) + " valMPS " + std::to_string(mps));
      // The decoder's table is centred on 128: after an MPS the next state is at 128 + s, after an
      // LPS at 127 - s. For p = 5 and mps = 1, s is 11 and the entries are 139 and 116. The
      // writer's table is indexed by the bin's value instead, so column mps is the MPS path.
      EXPECT_EQ(DecoderState(QZ264_cabac_transition[st][mps]), g_h264MlpsState[128 + s]);
      EXPECT_EQ(DecoderState(QZ264_cabac_transition[st][1 - mps]), g_h264MlpsState[127 - s]);
    }
  }
  // 63 entries suffice for 64 coefficients, because the flags of the last scan position are never
  // coded.
  for (int i = 0; i < 63; i++) {
    EXPECT_EQ(SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE[i], g_sig8x8FrameInc[i]) << i;
    EXPECT_EQ(LAST_COEFF_FLAG_OFFSET_8x8_TABLE[i], g_last8x8Inc[i]) << i;
  }
  for (int r = 0; r < 64; r++) {
    // The table is indexed by the range without its low three bits. Filling them with ones gives
    // the largest range of the group: r = 5 stands for 47, and 47 << 2 = 188 is too small while 47
    // << 3 = 376 reaches 256, so the shift is 3.
    int range = r << 3 | 7;
    int shift = 0;
    while (range << shift < 256) shift++;
    EXPECT_EQ(QZ264_cabac_renorm_shift[r], shift) << r;
  }
}

TEST(CabacTables, ContextSetsEqualTheDecodersInitialisation) {
  for (int set = 0; set < 4; set++) {
    for (int qp = 0; qp < 52; qp++) {
      QZ264D_CABAC dc;
      CabacInitContexts(&dc, set == 0 ? QZ264D_SLICE_I : QZ264D_SLICE_P, set == 0 ? 0u : uint32_t(set - 1), qp);
      const uint8_t *ours = CabacGetContexts(set, qp);
      for (int i = 0; i < QZ264E_CABAC_CTX; i++) {
        // Asserts rather than expects, so that a wrong set stops at its first differing context
        // instead of reporting each one.
        ASSERT_EQ(DecoderState(ours[i]), dc.state[i]) << "set " << set << " QP " << qp << " ctxIdx " << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Arithmetic coder

struct BinCase {
  // Becomes part of the test's name, with anything but letters and digits turned into underscores,
  // so two cases must still differ after that.
  const char *name;
  uint32_t seed;
  int count;
  // The three shares are percentages of all operations and are added up in this order; what
  // remains of the 100 goes to decision bins.
  int bypassPct;     // share of bypass bins
  int terminatePct;  // share of terminating 0 bins
  int uegPct;        // share of Exp-Golomb suffixes
  int skewPct;       // probability of a 1 for decision bins
  int set, qp;
};

// Writes random bins, then reads them with the decoder's engine: every bin,
// the final context states and the end of the data agree.
void ExpectRoundTrip(const BinCase &c) {
  // A fixed seed makes a failing case repeat exactly. The draws below share this one generator, so
  // adding or reordering a draw changes all the bins that follow.
  std::mt19937 rng(c.seed);
  struct Op {
    char kind;  // 'd', 'b', 't', 'u'
    int ctx;
    uint32_t value;
    int k;
  };
  // The log of what was written. The reader replays it in order, since the kind and context of
  // each bin are not in the coded data.
  std::vector<Op> ops;
  Writer w(c.set, c.qp);
  for (int i = 0; i < c.count; i++) {
    // Picks the kind by running sums: with shares 20, 2 and 5, draws 0 to 19 are bypass bins, 20
    // and 21 terminating zeros, 22 to 26 suffixes and 27 to 99 decisions.
    const int r = static_cast<int>(rng() % 100);
    Op op{'d', 0, 0, 0};
    if (r < c.bypassPct) {
      op.kind = 'b';
      op.value = rng() & 1;
      // The bypass coder takes the bin as a mask, -1 for a 1 and 0 for a 0.
      QZ264CabacEncodeBypassC(&w.cb, op.value ? -1 : 0);
    } else if (r < c.bypassPct + c.terminatePct) {
      // The value stays 0: this codes a terminating bin that does not end the data, and the 1
      // comes only with the flush.
      op.kind = 't';
      QZ264E_CabacEncodeTerminal(&w.cb);
    } else if (r < c.bypassPct + c.terminatePct + c.uegPct) {
      op.kind = 'u';
      op.k = (rng() & 1) ? 3 : 0;
      // Drawing the bit count first spreads the values over all magnitudes up to 65535. The
      // longest suffix, 65535 with k = 0, takes 16 ones, a 0 and 16 bits, 33 bins in all, so 3000
      // of them need about 12400 bytes of the writer's 65536.
      const int bits = static_cast<int>(rng() % 17);
      op.value = rng() & ((1u << bits) - 1u);
      QZ264_cabac_encode_ue_bypass(&w.cb, op.k, op.value);
    } else {
      // ctxIdx 276 is the terminating bin's, not a context
      do {
        op.ctx = static_cast<int>(rng() % QZ264E_CABAC_CTX);
      } while (op.ctx == 276);
      op.value = static_cast<int>(rng() % 100) < c.skewPct ? 1u : 0u;
      QZ264CabacEncodeDecisionC(&w.cb, op.ctx, op.value);
    }
    ops.push_back(op);
  }
  const uint8_t *contexts = w.cb.aucCtx;
  // Copied before the flush, so that these are the states right after the last logged operation.
  std::vector<uint8_t> finalStates(contexts, contexts + QZ264E_CABAC_CTX);
  const ByteVec bytes = w.Finish();
  ASSERT_FALSE(bytes.empty());
  EXPECT_NE(bytes.back(), 0) << "the last byte carries the stop bit";

  Reader r(bytes, c.set, c.qp);
  for (size_t i = 0; i < ops.size(); i++) {
    const Op &op = ops[i];
    uint32_t got = 0;
    switch (op.kind) {
      case 'b':
        got = static_cast<uint32_t>(r.Bypass());
        break;
      case 't':
        got = static_cast<uint32_t>(r.Terminate());
        break;
      case 'u':
        got = r.UegSuffix(op.k);
        break;
      default:
        got = static_cast<uint32_t>(r.Decision(op.ctx));
        break;
    }
    // Stops at the first wrong value: once one bin is misread, the engine is out of step and all
    // later values mean nothing.
    ASSERT_EQ(got, op.value) << "operation " << i << " kind " << op.kind;
  }
  // The end is checked before the states; the terminating bin changes no context, so the
  // comparison below still sees the states left by the last operation.
  EXPECT_TRUE(r.EndsAtTheLastByte());
  for (int i = 0; i < QZ264E_CABAC_CTX; i++) {
    if (i == 276) continue;
    ASSERT_EQ(DecoderState(finalStates[i]), r.cabac()->state[i]) << "ctxIdx " << i;
  }
}

class CabacCoder : public ::testing::TestWithParam<BinCase> {};

TEST_P(CabacCoder, RandomBinsDecodeWithTheDecodersEngine) { ExpectRoundTrip(GetParam()); }

// Covers all 208 pairs of set and QP with 1500 operations each. The seeds run from 100 to 307 and
// are all different, so each pair gets its own bins.
TEST(CabacCoderSets, EveryContextSetAndQp) {
  for (int set = 0; set < 4; set++) {
    for (int qp = 0; qp < 52; qp++) {
      SCOPED_TRACE("set " + std::to_string(set) + " QP " + std::to_string(qp));
      ExpectRoundTrip(BinCase{"sweep", static_cast<uint32_t>(100 + 52 * set + qp), 1500, 10, 1, 2, 60, set, qp});
      // A failed assertion in the helper returns only from the helper, so the sweep has to ask for
      // it and stop by itself.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// The skewed cases drive the context states towards their most probable end from both sides, the
// pure ones keep to a single kind of operation, and the two smallest check the flush when there is
// almost nothing, or nothing at all, before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CabacCoder,
    ::testing::Values(BinCase{"mixed I QP 26", 1, 20000, 20, 2, 5, 50, 0, 26},
                      BinCase{"mostly ones P QP 0", 2, 20000, 5, 1, 2, 97, 1, 0},
                      BinCase{"mostly zeros P QP 51", 3, 20000, 5, 1, 2, 3, 1, 51},
                      BinCase{"cabac_init_idc 1 QP 12", 4, 5000, 10, 1, 5, 70, 2, 12},
                      BinCase{"cabac_init_idc 2 QP 40", 5, 5000, 10, 1, 5, 30, 3, 40},
                      // long runs of bypass ones make 0xFF bytes and carries
                      BinCase{"bypass only", 6, 30000, 100, 0, 0, 50, 0, 20},
                      BinCase{"suffixes only", 7, 3000, 0, 0, 100, 50, 0, 20},
                      BinCase{"terminating zeros only", 8, 2000, 0, 100, 0, 50, 0, 20},
                      BinCase{"one bin", 9, 1, 0, 0, 0, 50, 0, 30},
                      BinCase{"no bins", 10, 0, 0, 0, 0, 50, 0, 30}),
    [](const ::testing::TestParamInfo<BinCase> &i) {
      // The test framework takes no spaces or punctuation in a parameter name, so "mixed I QP 26"
      // becomes "mixed_I_QP_26". The cast is needed because isalnum is undefined for negative char
      // values.
      std::string n = i.param.name;
      for (char &ch : n) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(CabacCoderPos, GrowsByOneBitPerBypassBin) {
  Writer w(0, 26);
  std::mt19937 rng(11);
  int32_t pos = QZ264E_CabacPos(&w.cb);
  for (int i = 0; i < 5000; i++) {
    QZ264CabacEncodeBypassC(&w.cb, (rng() & 1) ? -1 : 0);
    const int32_t now = QZ264E_CabacPos(&w.cb);
    // A bypass bin halves the interval and so costs exactly one bit. The position can only grow
    // this evenly if it also counts the bits that the coder still holds and has not yet written as
    // bytes.
    ASSERT_EQ(now - pos, 1) << "bin " << i;
    pos = now;
  }
}

// A buffer too small for what is coded: the coder stops at its end.
TEST(CabacCoderPos, NeverWritesPastTheEnd) {
  // 4000 bypass bins come to 500 bytes, far more than the 16 given, so most of the bins and the
  // flush itself meet a full buffer.
  Writer w(0, 26, 16);
  std::mt19937 rng(12);
  for (int i = 0; i < 4000; i++) QZ264CabacEncodeBypassC(&w.cb, (rng() & 1) ? -1 : 0);
  w.Finish();
  EXPECT_TRUE(w.GuardIntact());
  EXPECT_LE(w.cb.pPos - w.cb.pStart, 16);
}

// The slice loop undoes a macroblock by copying the coder state back. Bins
// coded after the copy may have carried into the last byte written before
// it; the slice then ends from the copy as if they had never been coded.
TEST(CabacCoderPos, RestoredStateUndoesACarryIntoItsLastByte) {
  // Whether a carry happens depends on the bins, so seeds are tried until 20 cases have shown one
  // or the seeds run out.
  int carried = 0;
  for (uint32_t seed = 1; seed < 400 && carried < 20; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Writer w(0, 26);
    std::vector<std::pair<int, uint32_t>> bins;
    for (int i = 0; i < 200; i++) {
      const int ctx = 60 + static_cast<int>(rng() % 20);
      const uint32_t bin = rng() % 100 < 80 ? 1u : 0u;
      QZ264CabacEncodeDecisionC(&w.cb, ctx, bin);
      bins.emplace_back(ctx, bin);
    }
    // Copies the coder's fields, contexts included, but not the bytes already in the buffer, just
    // as restoring it later brings back only the fields.
    const QZ264E_CABAC snapshot = w.cb;
    // Without a written byte there is none before the position to carry into, and pPos[-1] would
    // lie before the buffer.
    if (snapshot.pPos == snapshot.pStart) continue;
    const uint8_t before = snapshot.pPos[-1];
    // The snapshot's position stays where it was while the coder moves on, so this reads the last
    // byte written before the copy as it is in the buffer now. Bypass ones push the low end of the
    // interval up, which makes a carry likely within the 64 rounds.
    for (int i = 0; i < 64 && snapshot.pPos[-1] == before; i++) {
      QZ264CabacEncodeBypassC(&w.cb, -1);
      QZ264CabacEncodeDecisionC(&w.cb, 70, rng() & 1);
    }
    if (snapshot.pPos[-1] == before) continue;
    carried++;
    // Only the fields go back; the buffer still holds the byte changed by the carry. The bins
    // below decode correctly only if the restored coder puts that byte right when it goes on.
    w.cb = snapshot;
    Reader r(w.Finish(), 0, 26);
    for (size_t i = 0; i < bins.size(); i++) {
      ASSERT_EQ(r.Decision(bins[i].first), static_cast<int>(bins[i].second)) << "bin " << i;
    }
    EXPECT_TRUE(r.EndsAtTheLastByte());
  }
  // Keeps the test from passing without having tried what it is for.
  EXPECT_GT(carried, 0) << "no case carried into the byte before the copy";
}

// ---------------------------------------------------------------------------
// Syntax elements

struct MbFixture {
  // A macroblock with no levels and no neighbours: 0x80 marks a missing neighbour in the
  // non-zero-count cache and -1 a missing one among the types. mb.pLevels points at the fixture's
  // own levels, so a fixture must not be copied.
  MbFixture() {
    memset(&mb, 0, sizeof(mb));
    memset(levels.aLevels, 0, sizeof(levels.aLevels));
    mb.pLevels = &levels;
    memset(mb.stCache.aucNnz, 0x80, sizeof(mb.stCache.aucNnz));
    for (int &t : mb.stCache.aiNbType) t = -1;
  }
  QZ264E_MB_STATE mb;
  QZ264E_MB_LEVELS levels;
};

TEST(CabacElements, QpDeltaBinsAndValues) {
  struct Case {
    int qp, prevQp;
    int ones;    // 1 bins of the unary code
    int value;   // mb_qp_delta as read back (modulo 52 into -26..25)
  };
  // The difference is first wrapped into -26..25 and then mapped to a unary count, 2d - 1 for a
  // positive d and -2d otherwise. QP 51 after 24 is +27, which wraps to -25 and takes 50 ones; 0
  // after 27 is -27, wraps to 25 and takes 49.
  const Case cases[] = {
      {26, 26, 0, 0},  {27, 26, 1, 1},   {25, 26, 2, -1},  {51, 26, 49, 25}, {0, 26, 52, -26},
      {52 - 26, 0, 52, -26} /* +26 */,    {51, 24, 50, -25} /* +27 */,        {0, 27, 49, 25} /* -27 */,
      {0, 51, 1, 1} /* -51 */,            {51, 0, 2, -1} /* +51 */,
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("QP " + std::to_string(c.qp) + " after " + std::to_string(c.prevQp));
    // prev tells whether the macroblock before had a delta other than 0, which moves the first bin
    // from ctxIdx 60 to 61.
    for (int prev = 0; prev < 2; prev++) {
      MbFixture f;
      f.mb.iQp = c.qp;
      f.mb.iPrevQp = c.prevQp;
      Writer w(0, 30);
      w.cb.ucPrevQpDelta = static_cast<uint8_t>(prev);
      QZ264E_CabacWriteQpDelta(&f.mb, &w.cb);
      // The writer leaves the flag ready for the next macroblock: 1 only when the delta just
      // coded, after wrapping, is not 0.
      EXPECT_EQ(w.cb.ucPrevQpDelta, c.value != 0 ? 1 : 0);
      Reader r(w.Finish(), 0, 30);
      // 99 is no possible delta, so an output that the decoder never set is noticed.
      int32_t value = 99;
      EXPECT_EQ(CabacDecodeQpDelta(r.cabac(), prev, &value), 0u);
      EXPECT_EQ(value, c.value);
      // The unary code is the ones and a closing 0. Counted before the end check, which would add
      // the terminating bin.
      ASSERT_EQ(r.bins.size(), static_cast<size_t>(c.ones + 1));
      EXPECT_EQ(CountBins(r.bins, 'd', 1), c.ones);
      EXPECT_EQ(r.bins[0].ctx, 60 + prev);
      for (size_t i = 1; i < r.bins.size(); i++) EXPECT_EQ(r.bins[i].ctx, i == 1 ? 62 : 63) << i;
      EXPECT_TRUE(r.EndsAtTheLastByte());
    }
  }
}

TEST(CabacElements, MbSkipFlagContextFollowsTheNeighbours) {
  struct Case {
    const char *name;
    int left, up;  // neighbour types, -1 not available
    int ctx;
  };
  // The context is 11 plus one for each neighbour that is there and not skipped; a missing
  // neighbour counts like a skipped one.
  const Case cases[] = {
      {"both skipped", QZ264E_MB_PSKIP, QZ264E_MB_PSKIP, 11},
      {"neither available", -1, -1, 11},
      {"left outside the slice, upper coded", -1, QZ264E_MB_P, 12},
      {"left coded, upper skipped", QZ264E_MB_I16x16, QZ264E_MB_PSKIP, 12},
      {"both coded", QZ264E_MB_P, QZ264E_MB_I4x4, 13},
  };
  std::unique_ptr<QZ264E_ENCODER> ctx(new QZ264E_ENCODER());
  for (const Case &c : cases) {
    for (uint32_t skip = 0; skip < 2; skip++) {
      SCOPED_TRACE(std::string(c.name) + (skip ? ", skip" : ", coded"));
      ctx->mb.stCache.aiNbType[3] = c.left;
      ctx->mb.stCache.aiNbType[1] = c.up;
      std::vector<uint8_t> buf(64);
      QZ264CabacEncodeInit(&ctx->stCabac, buf.data(), buf.data() + buf.size());
      memcpy(ctx->stCabac.aucCtx, CabacGetContexts(QZ264E_CABAC_SET_P(0), 26), QZ264E_CABAC_CTX);
      // Starts at 1 so that the reset by a skipped macroblock can be told from a value that was 0
      // all along.
      ctx->stCabac.ucPrevQpDelta = 1;
      QZ264E_CabacWriteMbSkip(ctx.get(), skip);
      // a skipped macroblock codes no mb_qp_delta
      EXPECT_EQ(ctx->stCabac.ucPrevQpDelta, skip ? 0 : 1);
      QZ264E_CabacEncodeFlush(&ctx->stCabac);
      Reader r(ByteVec(buf.data(), ctx->stCabac.pPos), QZ264E_CABAC_SET_P(0), 26);
      EXPECT_EQ(r.Decision(c.ctx), static_cast<int>(skip));
      EXPECT_TRUE(r.EndsAtTheLastByte());
    }
  }
}

TEST(CabacElements, MvdPrefixAndSuffixAtTheBoundaries) {
  struct Case {
    int mvd;
    int ones;     // decision 1 bins
    int bypass;   // suffix and sign bins
  };
  // The prefix is up to nine ones; from 9 on, |mvd| - 9 follows as an Exp-Golomb suffix with k =
  // 3, and every value but 0 ends with a sign bin. For 17 the suffix is 8: bins 1 and 0, then four
  // bits, and with the sign 7 bypass bins.
  const Case cases[] = {
      {0, 0, 0},  {1, 1, 1},   {-1, 1, 1},  {8, 8, 1},    {-8, 8, 1},
      {9, 9, 5} /* suffix 0: four bins */,  {10, 9, 5},   {16, 9, 5}, {17, 9, 7} /* suffix 8 */,
      {-1000, 9, 17},         {2047 * 4, 9, 23},
  };
  // The sums are 0, 2, 3, 32, 33 and 100, which puts a case on both sides of each limit where the
  // context changes.
  const int sums[][2] = {{0, 0}, {1, 1}, {2, 1}, {16, 16}, {20, 13}, {100, 0}};  // neighbour |mvd| left, above
  for (const Case &c : cases) {
    for (const auto &s : sums) {
      SCOPED_TRACE("mvd " + std::to_string(c.mvd) + " beside " + std::to_string(s[0]) + "+" + std::to_string(s[1]));
      QZ264E_MB_CACHE cache;
      memset(&cache, 0, sizeof(cache));
      cache.astMvd[5][0] = static_cast<int16_t>(c.mvd);
      // The vertical part has the opposite sign and half the size, so mixing up the two components
      // shows for every case but 0. The division cuts towards 0: 9 gives -4.
      cache.astMvd[5][1] = static_cast<int16_t>(-c.mvd / 2);
      // A negative neighbour checks that the absolute value is summed; with the plain value, -16
      // beside 16 would give 0 instead of 32.
      cache.astMvd[4][0] = static_cast<int16_t>(-s[0]);  // left cell
      cache.astMvd[1][0] = static_cast<int16_t>(s[1]);   // upper cell
      // The vertical neighbours are the horizontal ones swapped, so the same sum holds for both
      // components while left and upper differ.
      cache.astMvd[4][1] = static_cast<int16_t>(s[1]);
      cache.astMvd[1][1] = static_cast<int16_t>(s[0]);
      Writer w(QZ264E_CABAC_SET_P(0), 26);
      QZ264E_CabacWriteMvd(&cache, &w.cb, 5);
      Reader r(w.Finish(), QZ264E_CABAC_SET_P(0), 26);
      const int sum = s[0] + s[1];
      EXPECT_EQ(CabacDecodeMvd(r.dec(), sum, 40), c.mvd);
      // Marks where the horizontal part's bins end, because the record goes on with the vertical
      // ones.
      const size_t xBins = r.bins.size();
      EXPECT_EQ(CabacDecodeMvd(r.dec(), sum, 47), -c.mvd / 2);
      std::vector<Bin> x(r.bins.begin(), r.bins.begin() + static_cast<std::ptrdiff_t>(xBins));
      EXPECT_EQ(CountBins(x, 'd', 1), c.ones);
      // A prefix of nine ones is complete without a closing 0, so only shorter ones have it.
      EXPECT_EQ(CountBins(x, 'd', 0), c.ones < 9 ? 1 : 0);
      EXPECT_EQ(static_cast<int>(x.size()) - c.ones - (c.ones < 9 ? 1 : 0), c.bypass);
      EXPECT_EQ(x[0].ctx, 40 + (sum < 3 ? 0 : sum > 32 ? 2 : 1));
      EXPECT_TRUE(r.EndsAtTheLastByte());
    }
  }
}

// A reader of one residual block written here from 7.3.5.3.3 and 9.3.3.1.3.
// Returns the number of levels read into out (scan order), -1 when cbf 0.
int ReadResidual(Reader &r, int cat, int count, int cbfInc, int16_t *out) {
  // First ctxIdx of each block category for the significance, last and level bins, as frame-coded
  // blocks use them. Category 5, the 8x8 luma block, has ranges apart from the other five.
  static const int kSig[6] = {105, 120, 134, 149, 152, 402};
  static const int kLast[6] = {166, 181, 195, 210, 213, 417};
  static const int kAbs[6] = {227, 237, 247, 257, 266, 426};
  // An 8x8 block has no coded_block_flag here, so for category 5 the first bin is already a
  // significance flag.
  if (cat != 5 && !r.Decision(85 + 4 * cat + cbfInc)) return -1;
  std::vector<int> sig;
  int i = 0;
  for (; i < count - 1; i++) {
    // The increment is the scan position itself, except that the four chroma DC positions share
    // three contexts, 0, 1, 2 and 2, and 8x8 blocks look theirs up in a table.
    const int sInc = cat == 5 ? g_sig8x8FrameInc[i] : (cat == 3 ? std::min(i, 2) : i);
    if (!r.Decision(kSig[cat] + sInc)) continue;
    sig.push_back(i);
    const int lInc = cat == 5 ? g_last8x8Inc[i] : (cat == 3 ? std::min(i, 2) : i);
    if (r.Decision(kLast[cat] + lInc)) break;
  }
  // Reaching the last position without a last flag means that it must hold a level, so no bin was
  // coded for it. After a break i is at most count - 2 and nothing is added.
  if (i == count - 1) sig.push_back(count - 1);
  for (int k = 0; k < count; k++) out[k] = 0;
  int eq1 = 0;
  int gt1 = 0;
  // Levels are coded from the highest position down, and the context of each depends on those
  // already read.
  for (size_t k = sig.size(); k-- > 0;) {
    int m1 = 0;
    // Until a level above 1 has been seen, the increment is 1 plus the number of ones so far, at
    // most 4; from then on it is 0. Levels read as 1, 1, 5, 1 use the increments 1, 2, 3 and 0.
    if (r.Decision(kAbs[cat] + (gt1 != 0 ? 0 : std::min(4, 1 + eq1)))) {
      const int ctx = kAbs[cat] + 5 + std::min(4 - (cat == 3 ? 1 : 0), gt1);
      m1 = 1;
      while (m1 < 14 && r.Decision(ctx)) m1++;
      // 14 ones fill the prefix, and the rest of the value follows as a suffix with k = 0. A
      // prefix closed by a 0 has no suffix.
      if (m1 == 14) m1 += static_cast<int>(r.UegSuffix(0));
      gt1++;
    } else {
      eq1++;
    }
    const int level = m1 + 1;
    out[sig[k]] = static_cast<int16_t>(r.Bypass() ? -level : level);
  }
  return static_cast<int>(sig.size());
}

TEST(CabacElements, ResidualBlocksOfEveryCategoryReadBack) {
  struct Cat {
    int cat, count;
  };
  const Cat cats[] = {{0, 16}, {1, 15}, {2, 16}, {3, 4}, {4, 15}, {5, 64}};
  std::mt19937 rng(21);
  for (const Cat &c : cats) {
    for (int trial = 0; trial < 60; trial++) {
      SCOPED_TRACE("ctxBlockCat " + std::to_string(c.cat) + " trial " + std::to_string(trial));
      MbFixture f;
      f.mb.iMbType = QZ264E_MB_I4x4;  // intra without neighbours: cbf ctxIdxInc 3
      int16_t lv[64] = {};
      // The trials take turns at 5, 35, 65 and 95 per cent of levels, from nearly empty blocks to
      // nearly full ones.
      const int density = 5 + trial % 4 * 30;
      for (int k = 0; k < c.count; k++) {
        if (static_cast<int>(rng() % 100) >= density) continue;
        const int kind = static_cast<int>(rng() % 10);
        // Six in ten levels have magnitude 1, two lie in 2..15 around the end of the prefix, and
        // two go up to 3000 and mostly need the suffix.
        int m = kind < 6 ? 1 : kind < 8 ? 2 + static_cast<int>(rng() % 14) : 1 + static_cast<int>(rng() % 3000);
        lv[k] = static_cast<int16_t>((rng() & 1) ? -m : m);
      }
      // Forces the case where the last position's level is implied and not flagged.
      if (trial == 1) lv[c.count - 1] = 3;  // the last position is the final one
      if (trial == 2) {
        memset(lv, 0, sizeof(lv));
        lv[0] = -1;
      }
      int nonZero = 0;
      for (int k = 0; k < c.count; k++) nonZero += lv[k] != 0;
      if (c.cat == 5 && nonZero == 0) {
        lv[0] = 1;  // an 8x8 block is written only with levels
        nonZero = 1;
      }
      Writer w(0, 28);
      QZ264E_CabacWriteResidualBlock(&f.mb, &w.cb, lv, c.cat, 0, c.count);
      Reader r(w.Finish(), 0, 28);
      int16_t got[64];
      const int n = ReadResidual(r, c.cat, c.count, 3, got);
      // An empty block is a single coded_block_flag of 0, which the reader reports as -1 without
      // touching got.
      if (nonZero == 0) {
        EXPECT_EQ(n, -1);
      } else {
        EXPECT_EQ(n, nonZero);
        for (int k = 0; k < c.count; k++) ASSERT_EQ(got[k], lv[k]) << "position " << k;
      }
      if (c.cat == 5) {
        EXPECT_EQ(r.bins[0].ctx, 402) << "no coded_block_flag for an 8x8 block";
      } else {
        EXPECT_EQ(r.bins[0].ctx, 85 + 4 * c.cat + 3);
      }
      EXPECT_TRUE(r.EndsAtTheLastByte());
    }
  }
}

TEST(CabacElements, LevelMagnitudesAroundTheSuffix) {
  struct Case {
    int magnitude;
    int ones;    // 1 bins of the coeff_abs_level_minus1 prefix
    int zero;    // its terminating 0 bin
    int suffix;  // bypass bins of the UEG0 suffix
  };
  // The coded value is the magnitude minus 1. 14 gives 13 ones and a 0; 15 fills the prefix with
  // 14 ones and adds the suffix 0 in one bin; 16 has the suffix 1, coded 1 0 0 when the closing
  // bit is 0 for value 1; 3000 leaves 2985, which takes 11 ones, a 0 and 11 bits, 23 bins.
  const Case cases[] = {{1, 0, 1, 0}, {2, 1, 1, 0}, {13, 12, 1, 0}, {14, 13, 1, 0},
                        {15, 14, 0, 1}, {16, 14, 0, 3}, {3000, 14, 0, 23}};
  for (const Case &c : cases) {
    for (int sign = 0; sign < 2; sign++) {
      SCOPED_TRACE("magnitude " + std::to_string(c.magnitude) + (sign ? " negative" : ""));
      MbFixture f;
      f.mb.iMbType = QZ264E_MB_P;
      int16_t lv[16] = {};
      lv[0] = static_cast<int16_t>(sign ? -c.magnitude : c.magnitude);
      Writer w(QZ264E_CABAC_SET_P(0), 30);
      QZ264E_CabacWriteResidualBlock(&f.mb, &w.cb, lv, 2, 0, 16);
      Reader r(w.Finish(), QZ264E_CABAC_SET_P(0), 30);
      int16_t got[16];
      ASSERT_EQ(ReadResidual(r, 2, 16, 0, got), 1);
      EXPECT_EQ(got[0], lv[0]);
      // coded_block_flag, significant 1, last 1, then the level
      ASSERT_GE(r.bins.size(), 4u);
      EXPECT_EQ(r.bins[0].ctx, 85 + 8) << "an inter block without neighbours takes ctxIdxInc 0";
      std::vector<Bin> level(r.bins.begin() + 3, r.bins.end());
      EXPECT_EQ(CountBins(level, 'd', 1), c.ones);
      EXPECT_EQ(CountBins(level, 'd', 0), c.zero);
      // The extra bypass bin is the sign, which comes after the suffix and is the last bin of the
      // block.
      EXPECT_EQ(CountBins(level, 'b', 0) + CountBins(level, 'b', 1), c.suffix + 1);
      EXPECT_EQ(level.back().kind, 'b');
      EXPECT_EQ(level.back().value, sign);
    }
  }
}

// coded_block_flag contexts from the non-zero-count cache: a missing
// neighbour counts 1 for an intra macroblock and 0 for an inter one; a
// neighbour with levels counts 1.
TEST(CabacElements, CodedBlockFlagContextFromTheNeighbours) {
  struct Case {
    const char *name;
    int type;
    uint8_t left, up;  // cache entries of luma block 0's neighbours
    int inc;
  };
  // inc is 1 for the left neighbour plus 2 for the upper one. In the last case the missing left
  // one counts 0 for an inter macroblock and the upper one has levels, which gives 2.
  const Case cases[] = {
      {"intra at the picture corner", QZ264E_MB_I4x4, 0x80, 0x80, 3},
      {"inter at the picture corner", QZ264E_MB_P, 0x80, 0x80, 0},
      {"intra, left has levels, upper none", QZ264E_MB_I4x4, 2, 0, 1},
      {"inter, upper has levels", QZ264E_MB_P, 0, 5, 2},
      {"inter, left missing, upper has levels", QZ264E_MB_P, 0x80, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MbFixture f;
    f.mb.iMbType = c.type;
    f.mb.stCache.aucNnz[SCAN[0] - 1] = c.left;
    f.mb.stCache.aucNnz[SCAN[0] - 9] = c.up;
    int16_t lv[16] = {0, 1};
    Writer w(0, 26);
    QZ264E_CabacWriteResidualBlock(&f.mb, &w.cb, lv, 2, 0, 16);
    Reader r(w.Finish(), 0, 26);
    int16_t got[16];
    EXPECT_EQ(ReadResidual(r, 2, 16, c.inc, got), 1);
    EXPECT_EQ(r.bins[0].ctx, 85 + 8 + c.inc);
  }
}

// A slice context with one macroblock in the middle of a P slice: no
// neighbours, no levels, one reference unless a case says otherwise.
class CabacMacroblock : public ::testing::Test {
 protected:
  // Also called by the tests themselves at the start of each case, so that no state is left over
  // from the macroblock coded before.
  void SetUp() override {
    ctx_.reset(new QZ264E_ENCODER());
    ctx_->stPps.entropy_coding_mode_flag = 1;
    ctx_->slice.uiSliceType = QZ264E_SLICE_P;
    ctx_->slice.stHeader.num_ref_idx_l0_active = 1;
    ctx_->slice.iFirstMbIdx = 0;
    QZ264E_MB_STATE *mb = &ctx_->mb;
    // Index 5 in a slice that starts at 0 makes this macroblock not the first, so an
    // end_of_slice_flag comes before it.
    mb->iMbIdx = 5;
    mb->iQp = mb->iPrevQp = 26;
    mb->pLevels = &levels_;
    memset(&levels_, 0, sizeof(levels_));
    memset(mb->stCache.aucNnz, 0x80, sizeof(mb->stCache.aucNnz));
    for (int &t : mb->stCache.aiNbType) t = -1;
    // -2 marks a neighbour that is not there, as against -1 for an intra one. Entry 4 is the
    // macroblock's own reference, with its left neighbour at 3 and its upper one at 1.
    for (int8_t &r : mb->stCache.acRef) r = -2;
    mb->stCache.acRef[4] = 0;
    buf_.assign(4096, 0);
  }
  // Codes the macroblock through the write step and returns the bytes.
  ByteVec Write() {
    QZ264CabacEncodeInit(&ctx_->stCabac, buf_.data(), buf_.data() + buf_.size());
    memcpy(ctx_->stCabac.aucCtx, CabacGetContexts(QZ264E_CABAC_SET_P(0), 26), QZ264E_CABAC_CTX);
    // The bit writer and the coder start at the same byte. The write step has to keep them
    // together, which is checked before the flush, as the flush moves only the coder.
    ctx_->stBw.pStart = ctx_->stBw.pPos = buf_.data();
    ctx_->stBw.pEnd = buf_.data() + buf_.size();
    QZ264E_WriteMb(ctx_.get());
    EXPECT_EQ(ctx_->stBw.pPos, ctx_->stCabac.pPos) << "the bit writer follows the coder";
    QZ264E_CabacEncodeFlush(&ctx_->stCabac);
    return ByteVec(buf_.data(), ctx_->stCabac.pPos);
  }
  // Reads the expected decisions (ctxIdx, bin) in order.
  void ExpectDecisions(Reader &r, const std::vector<std::pair<int, int>> &bins) {
    // Each bin is decoded with the expected context, so a writer that used another one puts the
    // engine out of step, and this shows in the later bins or at the end of the data.
    for (size_t i = 0; i < bins.size(); i++) {
      EXPECT_EQ(r.Decision(bins[i].first), bins[i].second) << "bin " << i << " at ctxIdx " << bins[i].first;
    }
  }
  std::unique_ptr<QZ264E_ENCODER> ctx_;
  QZ264E_MB_LEVELS levels_;
  std::vector<uint8_t> buf_;
};

// Not the first macroblock of the slice: end_of_slice_flag 0, mb_skip_flag,
// then mb_type (Table 9-37 bins at ctxIdx 14..17), sub_mb_type, one zero mvd
// per partition, the zero coded_block_pattern; nothing else.
TEST_F(CabacMacroblock, PMacroblockTypesCodeTheirBins) {
  struct Case {
    const char *name;
    int type, partition;
    std::vector<std::pair<int, int>> typeBins;
    int parts;
  };
  const Case cases[] = {
      {"P_L0_16x16", QZ264E_MB_P, QZ264E_PART_16x16, {{14, 0}, {15, 0}, {16, 0}}, 1},
      {"P_L0_L0_16x8", QZ264E_MB_P, QZ264E_PART_16x8, {{14, 0}, {15, 1}, {17, 1}}, 2},
      {"P_L0_L0_8x16", QZ264E_MB_P, QZ264E_PART_8x16, {{14, 0}, {15, 1}, {17, 0}}, 2},
      {"P_8x8 of P_L0_8x8",
       QZ264E_MB_P8x8,
       QZ264E_PART_8x8,
       {{14, 0}, {15, 0}, {16, 1}, {21, 1}, {21, 1}, {21, 1}, {21, 1}},
       4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ctx_->mb.iMbType = c.type;
    ctx_->mb.iPartition = c.partition;
    Reader r(Write(), QZ264E_CABAC_SET_P(0), 26);
    EXPECT_EQ(r.Terminate(), 0);
    ExpectDecisions(r, {{11, 0}});
    ExpectDecisions(r, c.typeBins);
    // A zero mvd is one 0 bin per component, at 40 and 47. With a single active reference no
    // ref_idx comes before it.
    for (int p = 0; p < c.parts; p++) ExpectDecisions(r, {{40, 0}, {47, 0}});
    // coded_block_pattern: four luma bins without neighbours, one chroma bin
    ExpectDecisions(r, {{73, 0}, {73 + 1, 0}, {73 + 2, 0}, {73 + 3, 0}, {77, 0}});
    EXPECT_TRUE(r.EndsAtTheLastByte());
  }
}

TEST_F(CabacMacroblock, SkippedMacroblockCodesOnlyItsFlag) {
  for (int first = 0; first < 2; first++) {
    SCOPED_TRACE(first ? "first of the slice" : "inside the slice");
    SetUp();
    ctx_->mb.iMbType = QZ264E_MB_PSKIP;
    // The first macroblock of a slice has no end_of_slice_flag before it, as there is no earlier
    // one that could have ended the slice.
    if (first) ctx_->slice.iFirstMbIdx = ctx_->mb.iMbIdx;
    Reader r(Write(), QZ264E_CABAC_SET_P(0), 26);
    if (!first) {
      EXPECT_EQ(r.Terminate(), 0);
    }
    ExpectDecisions(r, {{11, 1}});
    EXPECT_TRUE(r.EndsAtTheLastByte());
    // Counts the terminating bin read by the end check: skip flag and end make 2, and the leading
    // end_of_slice_flag makes 3.
    EXPECT_EQ(r.bins.size(), first ? 2u : 3u);
  }
}

// ref_idx with several references: unary bins at 54 + condTermFlagA +
// 2 condTermFlagB, then 58 and 59; a neighbour counts when its reference is
// above 0.
TEST_F(CabacMacroblock, RefIdxOfEachPartition) {
  struct Case {
    const char *name;
    int ref, leftRef, upRef;
    int partition;
    std::vector<int> incs;  // first-bin ctxIdxInc per partition
  };
  // The second partition takes the first as a neighbour. In the 16x8 case its upper neighbour is
  // partition 0 with reference 1, so the increment is 1 + 2; in the 8x16 case partition 0 is on
  // its left, which gives 1.
  const Case cases[] = {
      {"16x16 ref 0, neighbours 0", 0, 0, 0, QZ264E_PART_16x16, {0}},
      {"16x16 ref 2, left 1", 2, 1, 0, QZ264E_PART_16x16, {1}},
      {"16x16 ref 3, upper 2, left intra", 3, -1, 2, QZ264E_PART_16x16, {2}},
      {"16x8 ref 1, left 1, upper 1", 1, 1, 1, QZ264E_PART_16x8, {3, 1 + 2}},
      {"8x16 ref 1, upper missing", 1, 0, -2, QZ264E_PART_8x16, {0, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // With one active reference ref_idx would not be coded at all.
    ctx_->slice.stHeader.num_ref_idx_l0_active = 4;
    ctx_->mb.iMbType = QZ264E_MB_P;
    ctx_->mb.iPartition = c.partition;
    ctx_->mb.stCache.acRef[4] = static_cast<int8_t>(c.ref);
    ctx_->mb.stCache.acRef[3] = static_cast<int8_t>(c.leftRef);
    ctx_->mb.stCache.acRef[1] = static_cast<int8_t>(c.upRef);
    Reader r(Write(), QZ264E_CABAC_SET_P(0), 26);
    EXPECT_EQ(r.Terminate(), 0);
    const bool p16x16 = c.partition == QZ264E_PART_16x16;
    // The macroblock type in one line: 16x16 is 0 0 0 at 14, 15, 16, while 16x8 and 8x16 are 0 1
    // and then 1 or 0 at 17.
    ExpectDecisions(r, {{11, 0}, {14, 0}, {15, !p16x16}, {p16x16 ? 16 : 17, c.partition == QZ264E_PART_16x8}});
    for (int inc : c.incs) {
      // A ref_idx may take several bins, so the place of its first one is noted to check that
      // bin's context. What follows the references is left unread.
      const size_t before = r.bins.size();
      EXPECT_EQ(CabacDecodeRefIdx(r.cabac(), inc), c.ref);
      EXPECT_EQ(r.bins[before].ctx, 54 + inc);
    }
  }
}

// An intra macroblock of a P slice: prefix bin 1 at ctxIdx 14, then the
// intra suffix at 17..20 (Table 9-39).
TEST_F(CabacMacroblock, IntraMacroblockInAPSlice) {
  ctx_->mb.iMbType = QZ264E_MB_I16x16;
  ctx_->mb.iChromaMode = 0;
  ctx_->mb.stCache.acMode[LUMA_SCAN[0]] = 3;  // plane
  ctx_->mb.uiChromaCbp = 0;
  ctx_->mb.uiLumaCbp = 0;
  Reader r(Write(), QZ264E_CABAC_SET_P(0), 26);
  EXPECT_EQ(r.Terminate(), 0);
  ExpectDecisions(r, {{11, 0}, {14, 1}, {17, 1}});
  // The bin that tells I_PCM from the other 16x16 types goes through the terminating path and uses
  // no context.
  EXPECT_EQ(r.Terminate(), 0);
  const int mode = I16x16_PRED_MODE_TABLE[3];
  // After one bin each for luma and chroma levels, both 0 here, the prediction mode follows as two
  // bins at the same context, high bit first: mode 2 would be 1, 0.
  ExpectDecisions(r, {{18, 0}, {19, 0}, {20, mode >= 2}, {20, mode & 1}});
}

// ---------------------------------------------------------------------------
// End to end

using namespace qz264e_flow_test;

// One clip and how to code it. The two members with defaults come last, so that a case lists them
// only when it needs CAVLC or several slice contexts.
struct StreamCase {
  const char *name;
  const char *source;
  int w, h, frames;
  int profile;
  int qp;
  int dct8x8;
  int sliceBytes;
  int cabac = 1;
  int threads = 1;  // slice contexts
};

struct Coded {
  ByteVec stream;
  std::vector<ByteVec> recon;
  std::vector<size_t> nalsPerPicture;
  uint64_t bytes = 0;
};

// Codes all the frames with a new encoder on channel ch and appends to coded. Returns an empty
// string on success and otherwise says which step failed; coded may then hold the pictures before
// the failing one.
std::string Encode(const StreamCase &c, const ByteVec &yuv, Coded *coded, uint32_t ch) {
  IQZ264E_INIT_PARAM init = DefaultInit(ch, c.w, c.h);
  init.iSliceBytes = c.sliceBytes;
  init.iSliceThreads = c.threads;
  Encoder e(ch, init);
  if (e.Status() != QZ264E_OK) return "create failed";
  IQZ264E_CTRL_PARAM p = DefaultCtrl(c.w, c.h, c.profile, c.qp);
  p.bCabac = c.cabac;
  p.bDct8x8 = c.dct8x8;
  p.iSliceBytes = c.sliceBytes;
  if (e.Set(p) != QZ264E_OK) return "control failed";
  // A 4:2:0 picture takes one and a half bytes per pixel: 352x288 is 152064 bytes, and frame f
  // starts at f times that.
  const size_t frameSize = static_cast<size_t>(c.w) * c.h * 3 / 2;
  for (int f = 0; f < c.frames; f++) {
    Frame fr = PackedFrame(yuv.data() + f * frameSize, c.w, c.h);
    IQZ264E_INARGS in = fr.Args();
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    const size_t before = e.Rec().nals.size();
    const uint32_t ret = IQZ264E_Encode(e.Handle(), &in, &out);
    if (ret != QZ264E_OK) return "frame " + std::to_string(f) + ": status " + std::to_string(ret);
    // Taken right after its own encode call, so that picture f of the list is the reconstruction
    // of frame f.
    coded->recon.push_back(ReconI420(out, c.w, c.h));
    coded->nalsPerPicture.push_back(e.Rec().nals.size() - before);
  }
  coded->stream = Concat(e.Rec().nals);
  return "";
}

class CabacStream : public ::testing::Test {
 protected:
  void SetUp() override {
    NUVI_ASSERT_PEER("ffmpeg");
  }

  // Codes the clip; ffmpeg -xerror and our decoder decode every picture equal
  // to the reconstruction.
  void ExpectDecodes(const StreamCase &c, uint32_t ch, Coded *coded) {
    nuvi::testing::TempDir tmp;
    const std::string clip = tmp.file("src.yuv");
    ASSERT_TRUE(MakeClip(clip, c.source, c.w, c.h, c.frames));
    const ByteVec yuv = ReadBytes(clip);
    // Checked before encoding, because the encoder reads frames at offsets into this buffer and a
    // short clip would be read past its end.
    ASSERT_EQ(yuv.size(), static_cast<size_t>(c.w) * c.h * 3 / 2 * c.frames);
    ASSERT_EQ(Encode(c, yuv, coded, ch), "");
    const std::string stream = tmp.file("s.264");
    WriteBytes(stream, coded->stream);
    const std::string dec = tmp.file("dec.yuv");
    ASSERT_TRUE(FfmpegDecode(stream, dec)) << "ffmpeg -xerror refused the stream";
    const ByteVec ff = ReadBytes(dec);
    const size_t picSize = static_cast<size_t>(c.w) * c.h * 3 / 2;
    // An exact size also catches a picture that was dropped or added, which comparing pictures one
    // by one would miss.
    ASSERT_EQ(ff.size(), picSize * c.frames);
    std::string error;
    const std::vector<ByteVec> ours = OurDecode(SplitNals(coded->stream), &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(ours.size(), static_cast<size_t>(c.frames));
    for (int f = 0; f < c.frames; f++) {
      SCOPED_TRACE("picture " + std::to_string(f));
      const ByteVec ffPic(ff.begin() + static_cast<std::ptrdiff_t>(f * picSize),
                          ff.begin() + static_cast<std::ptrdiff_t>((f + 1) * picSize));
      // Both comparisons are expectations, so a run reports every differing picture for both
      // decoders. A fault in the encoder tends to show in both, one in our decoder only in the
      // second.
      EXPECT_EQ(FirstDiff(ffPic, coded->recon[f], c.w, c.h), "") << "ffmpeg against the reconstruction";
      EXPECT_EQ(FirstDiff(ours[f], coded->recon[f], c.w, c.h), "") << "our decoder against the reconstruction";
    }
  }
};

TEST_F(CabacStream, IdrPicturesDecodeEqualToTheReconstruction) {
  const StreamCase cases[] = {
      {"main 640x360 testsrc2 QP 26", "testsrc2", 640, 360, 2, 77, 26, 0, 0},
      {"main 352x288 mandelbrot QP 4", "mandelbrot", 352, 288, 1, 77, 4, 0, 0},
      {"main 352x288 testsrc2 QP 51", "testsrc2", 352, 288, 1, 77, 51, 0, 0},
      {"high 1280x720 mandelbrot QP 30", "mandelbrot", 1280, 720, 1, 100, 30, 0, 0},
      {"high 8x8 1280x720 testsrc2 QP 20", "testsrc2", 1280, 720, 2, 100, 20, 1, 0},
      {"high 8x8 352x288 mandelbrot QP 1", "mandelbrot", 352, 288, 1, 100, 1, 1, 0},
      {"high 8x8 352x288 testsrc2 QP 45", "testsrc2", 352, 288, 1, 100, 45, 1, 0},
      {"high 8x8 200x120 (padded) testsrc2 QP 24", "testsrc2", 200, 120, 2, 100, 24, 1, 0},
      {"high 8x8 1920x1080 mandelbrot QP 22", "mandelbrot", 1920, 1080, 1, 100, 22, 1, 0},
      // each slice context codes its rows with its own coder
      {"high 8x8 1280x720 testsrc2 QP 26, two contexts", "testsrc2", 1280, 720, 2, 100, 26, 1, 0, 1, 2},
      {"main 1280x720 mandelbrot QP 30, three contexts, slices of 1500 bytes", "mandelbrot", 1280, 720, 1, 77, 30, 0,
       1500, 1, 3},
  };
  // Each case codes on a channel number of its own.
  uint32_t ch = 200;
  for (const StreamCase &c : cases) {
    SCOPED_TRACE(c.name);
    Coded coded;
    ExpectDecodes(c, ch++, &coded);
  }
}

// Slices cut at the byte limit: the coder state is undone with the bit
// writer, each slice starts its coder afresh, and every unit stays within
// the limit.
TEST_F(CabacStream, SlicesCutAtTheLimit) {
  const StreamCase cases[] = {
      {"main 352x288 slices of 700 bytes", "testsrc2", 352, 288, 2, 77, 18, 0, 700},
      {"high 8x8 640x360 slices of 1500 bytes", "mandelbrot", 640, 360, 1, 100, 22, 1, 1500},
      {"high 352x288 slices of 300 bytes", "testsrc2", 352, 288, 1, 100, 30, 0, 300},
      {"high 8x8 352x288 QP 6 slices of 1000 bytes", "mandelbrot", 352, 288, 2, 100, 6, 1, 1000},
      {"main 352x288 QP 10 slices of 900 bytes", "testsrc2", 352, 288, 2, 77, 10, 0, 900},
      {"high 640x360 QP 16 slices of 1200 bytes", "testsrc2", 640, 360, 1, 100, 16, 0, 1200},
  };
  uint32_t ch = 220;
  for (const StreamCase &c : cases) {
    SCOPED_TRACE(c.name);
    Coded coded;
    ExpectDecodes(c, ch++, &coded);
    // coded is looked at below, and after a failed assertion in the helper it may be empty or
    // incomplete.
    if (HasFatalFailure()) return;
    const std::vector<ByteVec> nals = SplitNals(coded.stream);
    int slices = 0;
    for (const ByteVec &n : nals) {
      // Type 5 is a slice of an IDR picture; parameter sets and other units are not held to the
      // limit.
      if (NalType(n) != 5) continue;
      slices++;
      EXPECT_LE(n.size(), static_cast<size_t>(c.sliceBytes)) << "slice " << slices;
    }
    EXPECT_GT(slices, 2 * c.frames) << "no slice was cut";
  }
}

TEST_F(CabacStream, HeadersAsFfmpegReadsThem) {
  // The limit of 500 bytes is there to get more than one slice, so that the slice header fields
  // are seen several times.
  const StreamCase c = {"high 8x8 352x288", "testsrc2", 352, 288, 1, 100, 26, 1, 500};
  Coded coded;
  ExpectDecodes(c, 230, &coded);
  nuvi::testing::TempDir tmp;
  const std::string stream = tmp.file("s.264");
  WriteBytes(stream, coded.stream);
  std::map<std::string, std::vector<long>> got = TraceHeaders(stream);
  ASSERT_FALSE(got.empty()) << "trace_headers printed nothing";
  const std::pair<const char *, long> fields[] = {
      {"profile_idc", 100}, {"entropy_coding_mode_flag", 1}, {"transform_8x8_mode_flag", 1},
      {"slice_type", 7},    {"slice_qp_delta", 0},
  };
  for (const auto &f : fields) {
    SCOPED_TRACE(f.first);
    // A field that was not printed yields an empty list, over which the loop below would pass
    // without checking anything.
    ASSERT_FALSE(got[f.first].empty());
    for (long v : got[f.first]) EXPECT_EQ(v, f.second);
  }
  EXPECT_GT(got["first_mb_in_slice"].size(), 1u);
  // cabac_alignment_one_bit fills each header's last byte with ones
  ASSERT_FALSE(got["cabac_alignment_one_bit"].empty());
  for (long v : got["cabac_alignment_one_bit"]) EXPECT_EQ(v, 1);
  EXPECT_TRUE(got["cabac_init_idc"].empty()) << "I slices carry no cabac_init_idc";
}

// The same pictures cost fewer bits with CABAC than with CAVLC.
TEST_F(CabacStream, CodesSmallerThanCavlc) {
  uint32_t ch = 240;
  for (int qp : {12, 26, 40}) {
    SCOPED_TRACE("QP " + std::to_string(qp));
    StreamCase c = {"main 640x360 testsrc2", "testsrc2", 640, 360, 1, 77, qp, 0, 0};
    Coded cabac;
    // Both streams have to decode to their reconstruction before their sizes are compared, so a
    // broken stream cannot win by being short.
    ExpectDecodes(c, ch++, &cabac);
    c.cabac = 0;
    Coded cavlc;
    ExpectDecodes(c, ch++, &cavlc);
    EXPECT_LT(cabac.stream.size(), cavlc.stream.size());
  }
}

#ifdef QZ264E_TOOL
// qz264e codes profile 100 with CABAC and the 8x8 transform, 66 and 77 with
// CAVLC; ffmpeg decodes each to the tool's reconstruction.
TEST_F(CabacStream, ToolPicksTheEntropyCoderByProfile) {
  struct Case {
    const char *profile;
    // -1 means that the flag must not be in the stream's headers at all, which is not the same as
    // being there with the value 0.
    long cabac, t8x8;
  };
  const Case cases[] = {{"100", 1, 1}, {"77", 0, -1}, {"66", 0, -1}};
  nuvi::testing::TempDir tmp;
  const std::string clip = tmp.file("src.yuv");
  ASSERT_TRUE(MakeClip(clip, "mandelbrot", 320, 240, 2));
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("profile ") + c.profile);
    const std::string stream = tmp.file("out.264");
    const std::string recon = tmp.file("rec.yuv");
    std::string out;
    ASSERT_TRUE(nuvi::testing::RunProgram({QZ264E_TOOL, "--width", "320", "--height", "240", "--qp", "28",
                                           "--profile", c.profile, "--recon", recon, clip, stream},
                                          &out))
        << out;
    std::map<std::string, std::vector<long>> got = TraceHeaders(stream);
    ASSERT_FALSE(got["entropy_coding_mode_flag"].empty());
    for (long v : got["entropy_coding_mode_flag"]) EXPECT_EQ(v, c.cabac);
    if (c.t8x8 >= 0) {
      ASSERT_FALSE(got["transform_8x8_mode_flag"].empty());
      for (long v : got["transform_8x8_mode_flag"]) EXPECT_EQ(v, c.t8x8);
    } else {
      EXPECT_TRUE(got["transform_8x8_mode_flag"].empty());
    }
    const std::string dec = tmp.file("dec.yuv");
    ASSERT_TRUE(FfmpegDecode(stream, dec));
    // Compares the whole files, so the number of pictures has to agree as well as their content.
    EXPECT_EQ(ReadBytes(dec), ReadBytes(recon));
  }
}
#endif

}  // namespace
}  // namespace qz264e_cabac_test
