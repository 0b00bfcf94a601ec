// CAVLC writer: coefficient blocks and whole macroblock layers written by the
// encoder and read back with the decoder's CAVLC readers (coeff_token,
// levels, total_zeros and run_before of ResidualBlockCavlc, Exp-Golomb codes,
// DecodeCbp), plus a macroblock-layer model written here from 7.3.5, and
// bit strings for the inter syntax.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qz264d_internal.h"
#include "qz264e_internal.h"

namespace {

// A count is at most 16, so 0x80 can't be mistaken for one. ModelNc tests for this value before it
// averages.
constexpr uint8_t kNa = 0x80;  // neighbour count not available

void QuietLog(uint32_t, int32_t, const char *, ...) {}

// The encoder's bit writer over a private buffer.
class EncBits {
 public:
  EncBits() : buf_(1 << 15, 0) { bw_ = {buf_.data(), buf_.data(), buf_.data() + buf_.size(), 0, 8}; }
  QZ264E_BITWRITER *bw() { return &bw_; }
  // Ends the writing: the bits written so far, as '0' / '1', and the RBSP
  // with a tail that keeps a reader off the end.
  void Finish() {
    // The count is taken before the tail goes in, so Bits() covers just the syntax under test.
    // Tests compare it with DecBits::Pos(), and a count taken later would include the tail.
    bits_ = QZ264E_BsBitCount(&bw_);
    QZ264E_BsWriteBits(&bw_, 1, 1);
    QZ264E_BsWriteBits(&bw_, 32, 0);
    QZ264E_BsRbspTrailingBits(&bw_);
    rbsp_.assign(bw_.pStart, bw_.pPos);
  }
  uint32_t Bits() const { return bits_; }
  const std::vector<uint8_t> &Rbsp() const { return rbsp_; }
  std::string Str() const {
    std::string s;
    for (uint32_t i = 0; i < bits_; ++i) {
      // Bits are taken most significant first: i = 10 reads byte 1 shifted right by 5.
      s.push_back((rbsp_[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0');
    }
    return s;
  }

 private:
  std::vector<uint8_t> buf_;
  QZ264E_BITWRITER bw_;
  uint32_t bits_ = 0;
  std::vector<uint8_t> rbsp_;
};

// The RBSP as a NAL payload carries it: 0x03 after 00 00 before a byte of
// at most 3 (the decoder's reader removes it again).
std::vector<uint8_t> Escape(const std::vector<uint8_t> &rbsp) {
  std::vector<uint8_t> out;
  int zeros = 0;
  for (uint8_t b : rbsp) {
    // Testing for exactly 2 is enough, because a third zero byte is itself at most 3 and restarts
    // the count. Four zero bytes come out as 00 00 03 00 00: the third zero gets the 03 in front
    // and counts as the first of a new run.
    if (zeros == 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

// The decoder's readers over the encoder's RBSP.
class DecBits {
 public:
  explicit DecBits(const std::vector<uint8_t> &rbsp) : bytes_(Escape(rbsp)), dec_(new QZ264D_DECODER()) {
    dec_->logFxn = QuietLog;
    BsInit(&bs_, bytes_.data(), static_cast<int32_t>(bytes_.size()));
    dec_->pBs = &bs_;
    cur_ = QZ264D_MB_STATE{};
    dec_->mbCtx.pCur = &cur_;
  }
  uint32_t Ue() {
    uint32_t v = 0;
    UeV(&bs_, &v);
    return v;
  }
  int32_t Se() { return SeV(&bs_); }
  uint32_t U(int32_t n) {
    uint32_t v = 0;
    EXPECT_EQ(BsReadNbits(&bs_, n, &v), 0u);
    return v;
  }
  // coded_block_pattern through the decoder's Table 9-4.
  uint32_t Cbp(bool intraNxN) {
    // The mapping of coded_block_pattern depends on the prediction type, so the mode must be set
    // before DecodeCbp runs. P16x16 stands in for the inter types, which share one column of the
    // table. The result has luma in bits 0..3 and chroma above them.
    cur_.mode = intraNxN ? QZ264D_MB_I_NXN : QZ264D_MB_P16X16;
    EXPECT_EQ(DecodeCbp(dec_.get()), 0u);
    return dec_->mbCtx.uiCbp;
  }
  // One residual block, its levels by scan position.
  std::vector<int32_t> Block(int32_t nC, int32_t maxCoeff) {
    int32_t levels[16] = {}, runs[16] = {}, total = 0;
    EXPECT_EQ(ResidualBlockCavlc(dec_.get(), levels, runs, &total, nC, maxCoeff), 0u);
    std::vector<int32_t> out(static_cast<size_t>(maxCoeff), 0);
    int32_t pos = -1;
    // Levels arrive from the highest scan position down, and runs[i] is the number of zeros just
    // before level i, so the walk starts at the last entry. Levels {1, 2, 3} with runs {4, 9, 0}
    // give positions 0, 10 and 15 for the values 3, 2 and 1.
    for (int32_t i = total - 1; i >= 0; --i) {
      pos += runs[i] + 1;
      // A wrong run could lead past the end of out, so this is reported as a test failure before
      // the write.
      if (pos >= maxCoeff) {
        ADD_FAILURE() << "coefficient beyond the block";
        break;
      }
      out[static_cast<size_t>(pos)] = levels[i];
    }
    return out;
  }
  uint32_t Pos() const { return bs_.uiBitsConsumed; }

 private:
  std::vector<uint8_t> bytes_;
  QZ264D_BITSTREAM bs_{};
  std::unique_ptr<QZ264D_DECODER> dec_;
  QZ264D_MB_STATE cur_{};
};

int32_t Count(const std::vector<int32_t> &v) {
  int32_t n = 0;
  for (int32_t x : v) {
    n += x != 0;
  }
  return n;
}

// nC of clause 9.2.1 from the neighbour counts (kNa: not available).
int32_t ModelNc(uint32_t nA, uint32_t nB) {
  if (nA != kNa && nB != kNa) {
    // The mean is rounded up: counts 7 and 9 give 8, and counts 1 and 0 give 1. With a single
    // neighbour its count is used as it is, and with none nC is 0.
    return static_cast<int32_t>((nA + nB + 1) >> 1);
  }
  if (nA != kNa) {
    return static_cast<int32_t>(nA);
  }
  if (nB != kNa) {
    return static_cast<int32_t>(nB);
  }
  return 0;
}

// Cache positions of the documented grids (9 columns of counts, 6 of modes).
int32_t LumaNnzPos(int32_t x, int32_t y) { return 9 * (2 + y) + 5 + x; }
// Component 1 starts three rows below component 0, which leaves a row between them for its upper
// neighbours: block (0, 0) is cell 10 for component 0 and cell 37 for component 1, whose upper
// neighbour is cell 28.
int32_t ChromaNnzPos(int32_t comp, int32_t x, int32_t y) { return 9 * (1 + 3 * comp + y) + 1 + x; }
int32_t ModePos(int32_t x, int32_t y) { return 6 * (1 + y) + 1 + x; }
// Raster 4x4 position of luma block blk (H.264 order, 6.4.3).
int32_t BlkX(int32_t blk) { return 2 * ((blk / 4) % 2) + (blk % 4) % 2; }
int32_t BlkY(int32_t blk) { return 2 * ((blk / 4) / 2) + (blk % 4) / 2; }

// Fills about density percent of n positions. Roughly a quarter of the chosen magnitudes come from
// 1..maxLevel and the rest from 1..3, so small levels dominate. A chosen position is not zero,
// hence density 100 fills the block completely. Plain remainders of mt19937 give the same levels
// for a seed on every platform, which library distributions don't promise.
std::vector<int16_t> RandomLevels(std::mt19937 &rng, int32_t n, int32_t density, int32_t maxLevel) {
  std::vector<int16_t> v(static_cast<size_t>(n), 0);
  for (int16_t &x : v) {
    if (static_cast<int32_t>(rng() % 100) < density) {
      const int32_t mag = (rng() % 4 == 0) ? static_cast<int32_t>(rng() % maxLevel) + 1
                                           : static_cast<int32_t>(rng() % 3) + 1;
      x = static_cast<int16_t>((rng() & 1) ? mag : -mag);
    }
  }
  return v;
}

// A table with just the parameter scan set; the other entries stay null, so these tests rely on
// the block writer calling no other function of the table.
QZ264E_DSP_FXN CavlcTable() {
  QZ264E_DSP_FXN t{};
  t.pfCavlcParamCal = CavlcParamCal_c;
  return t;
}

// ---------------------------------------------------------------------------
// Single blocks

struct BlockCase {
  const char *name;
  uint8_t nA, nB;       // neighbour counts of the block
  int32_t block;        // luma block number (0..15) or chroma AC block (16..23)
  int32_t maxCoeff;     // 16 or 15
  int32_t density;      // percent of non-zero positions
  int32_t maxLevel;     // magnitude range of the tail
};

const BlockCase kBlockCases[] = {
    {"nC 0: no neighbours, sparse small levels", kNa, kNa, 0, 16, 20, 3},
    {"nC 1: two neighbours (1 + 0 + 1) / 2", 1, 0, 5, 16, 40, 10},
    {"nC 2: left outside the slice, upper 2", kNa, 2, 10, 16, 50, 20},
    {"nC 3: upper outside, left 3", 3, kNa, 3, 16, 60, 40},
    {"nC 5: mid table, dense", 4, 6, 12, 16, 80, 300},
    {"nC 8: fixed-length table, full blocks, escapes", 7, 9, 15, 16, 100, 2000},
    {"nC 16: largest counts", 16, 16, 6, 16, 90, 2000},
    {"nC 16: level_prefix 16 and up", 16, 16, 6, 16, 90, 16000},
    {"AC block, nC 0", kNa, kNa, 1, 15, 50, 30},
    {"AC block, nC 4, escapes", 4, 4, 9, 15, 70, 2000},
    {"chroma AC block, nC 1", 1, 1, 17, 15, 40, 15},
};

TEST(CavlcBlock, RandomBlocksReadBackWithTheirNc) {
  const QZ264E_DSP_FXN t = CavlcTable();
  std::mt19937 rng(59);
  for (const BlockCase &c : kBlockCases) {
    SCOPED_TRACE(c.name);
    for (int32_t iter = 0; iter < 300; ++iter) {
      uint8_t cache[6 * 9];
      memset(cache, kNa, sizeof(cache));
      // The cache has 9 columns, so the left neighbour is one cell back and the upper one 9 cells
      // back. The cells around them stay unavailable.
      cache[SCAN[c.block] - 1] = c.nA;
      cache[SCAN[c.block] - 9] = c.nB;
      std::vector<int16_t> levels = RandomLevels(rng, 16, c.density, c.maxLevel);
      if (c.maxCoeff == 15) {
        // A 15-coefficient block uses entries 0..14. The last one is cleared so that it holds no
        // level outside the block.
        levels[15] = 0;
      }
      // The expectation is copied before the call because the writer gets a mutable pointer to the
      // levels. Its count of non-zero entries is also what the writer is told as TotalCoeff.
      std::vector<int32_t> expect(levels.begin(), levels.begin() + c.maxCoeff);
      EncBits w;
      QZ264E_CavlcWriteBlock(&t, cache, w.bw(), levels.data(), c.block, c.maxCoeff,
                             static_cast<uint8_t>(Count(expect)));
      w.Finish();
      DecBits r(w.Rbsp());
      ASSERT_EQ(r.Block(ModelNc(c.nA, c.nB), c.maxCoeff), expect) << "iteration " << iter;
      // Equal values alone could hide surplus or missing bits at the end of the block, so the
      // reader must also stop exactly where the writer stopped.
      ASSERT_EQ(r.Pos(), w.Bits()) << "iteration " << iter;
    }
  }
}

// Hand-made blocks for the rules that random levels reach rarely.
struct FixedBlockCase {
  const char *name;
  std::vector<int16_t> levels;  // scan order, 16 entries
};

// Trailing ones are counted from the high end: {1, 0, -2, 0, 1, -1} has two, since -2 ends the
// run. With more than ten levels and fewer than three trailing ones, suffixLength starts at 1
// instead of 0, which the block of eleven reaches. For a lone level, -9 gives levelCode 2 * 9 - 3
// = 15, inside the range 14..29 of level_prefix 14.
const FixedBlockCase kFixedBlocks[] = {
    {"empty block", std::vector<int16_t>(16, 0)},
    {"one trailing one at position 0", {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"trailing ones stop at three", {1, 1, 1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"trailing ones stop at a larger level", {1, 0, -2, 0, 1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"eleven levels, trailing ones below three", {5, 3, -2, 4, 2, 2, -3, 2, 2, 1, -1, 0, 0, 0, 0, 0}},
    {"sixteen levels, no total_zeros", {9, -8, 7, 6, -5, 4, 3, 2, 2, 2, 2, 1, 1, -1, 1, 1}},
    {"zeros left above seven", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
    {"level_prefix 14 with suffixLength 0", {-9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"level_prefix 15", {2063, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"level_prefix 16", {-4096, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"level_prefix 17 and up", {32767, -32768, 20000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(CavlcBlock, FixedBlocksReadBack) {
  const QZ264E_DSP_FXN t = CavlcTable();
  for (const FixedBlockCase &c : kFixedBlocks) {
    // One nC for each coeff_token table: 0..1, 2..3, 4..7 and 8 or more. With the upper neighbour
    // unavailable, the left count is nC itself.
    for (int32_t nC : {0, 2, 4, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", nC " + std::to_string(nC));
      uint8_t cache[6 * 9];
      memset(cache, kNa, sizeof(cache));
      cache[SCAN[0] - 1] = static_cast<uint8_t>(nC);
      // The case table is const and the writer takes a mutable pointer, so every run works on a
      // fresh copy.
      std::vector<int16_t> levels = c.levels;
      const std::vector<int32_t> expect(levels.begin(), levels.end());
      EncBits w;
      QZ264E_CavlcWriteBlock(&t, cache, w.bw(), levels.data(), 0, 16, static_cast<uint8_t>(Count(expect)));
      w.Finish();
      DecBits r(w.Rbsp());
      EXPECT_EQ(r.Block(nC, 16), expect);
      EXPECT_EQ(r.Pos(), w.Bits());
    }
  }
}

TEST(CavlcBlock, SingleOneAtPositionFifteen) {
  // coeff_token (TotalCoeff 1, TrailingOnes 1, nC 0) 01, sign 0,
  // total_zeros 15 000000001, no run_before.
  const QZ264E_DSP_FXN t = CavlcTable();
  uint8_t cache[6 * 9];
  memset(cache, kNa, sizeof(cache));
  int16_t levels[16] = {};
  levels[15] = 1;
  EncBits w;
  QZ264E_CavlcWriteBlock(&t, cache, w.bw(), levels, 0, 16, 1);
  w.Finish();
  // The exact bits are compared, so a mistake that writer and reader have in common would show
  // here, where a round trip would still pass.
  EXPECT_EQ(w.Str(), "01" "0" "000000001");
}

// An empty block ends after coeff_token, and the code for zero coefficients depends on nC. With no
// upper neighbour, nA 3 gives nC 3 and the token 11, nA 9 gives the 6-bit fixed-length token, and
// an unavailable nA counts as nC 0.
TEST(CavlcBlock, CachedCountZeroWritesOnlyTheToken) {
  const QZ264E_DSP_FXN t = CavlcTable();
  for (uint8_t nA : {kNa, uint8_t{0}, uint8_t{3}, uint8_t{9}}) {
    SCOPED_TRACE("nA " + std::to_string(nA));
    uint8_t cache[6 * 9];
    memset(cache, kNa, sizeof(cache));
    cache[SCAN[0] - 1] = nA;
    int16_t levels[16] = {};
    EncBits w;
    QZ264E_CavlcWriteBlock(&t, cache, w.bw(), levels, 0, 16, 0);
    w.Finish();
    const int32_t nC = ModelNc(nA, kNa);
    EXPECT_EQ(w.Str(), nC < 2 ? "1" : nC < 4 ? "11" : nC < 8 ? "1111" : "000011");
  }
}

// level_prefix chosen for one level (TotalCoeff 1 behind the 6-bit
// coeff_token of nC 0, suffixLength 0, levelCode = 2 |level| - 4 or
// 2 |level| - 3): 14 covers levelCode 14..29, 15 a 12-bit escape up to
// 4125, 16 and up beyond (magnitudes of 4096 and more among them).
TEST(CavlcBlock, LevelPrefixAtTheEscapeEdges) {
  const struct {
    int16_t level;
    int32_t prefix;
  } kCases[] = {{8, 12},    {-8, 13},   {9, 14},     {16, 14},    {-16, 14},    {17, 15},
                {2064, 15}, {2065, 16}, {-2064, 15}, {-2065, 16}, {4096, 16},  {-4096, 16},  {6160, 16},
                {6161, 17}, {14352, 17}, {14353, 18}, {-30000, 18}, {32767, 19}, {-32768, 19}};
  const QZ264E_DSP_FXN t = CavlcTable();
  for (const auto &c : kCases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    uint8_t cache[6 * 9];
    memset(cache, kNa, sizeof(cache));
    int16_t levels[16] = {};
    levels[0] = c.level;
    EncBits w;
    QZ264E_CavlcWriteBlock(&t, cache, w.bw(), levels, 0, 16, 1);
    w.Finish();
    const std::string s = w.Str();
    ASSERT_EQ(s.substr(0, 6), "000101");  // TotalCoeff 1, TrailingOnes 0
    // level_prefix is unary, a run of zeros closed by a 1. The distance from bit 6, just behind
    // the token, to the next 1 is therefore its value.
    EXPECT_EQ(static_cast<int32_t>(s.find('1', 6)) - 6, c.prefix);
    DecBits r(w.Rbsp());
    std::vector<int32_t> expect(16, 0);
    expect[0] = c.level;
    EXPECT_EQ(r.Block(0, 16), expect);
    EXPECT_EQ(r.Pos(), w.Bits());
  }
}

// Runs all 7^4 = 2401 combinations, which cover every arrangement of zeros and non-zeros in the
// four positions, with trailing ones and larger levels mixed.
TEST(CavlcBlock, ChromaDcEveryPatternReadsBack) {
  const int16_t kValues[] = {0, 1, -1, 2, -3, 40, -600};
  uint8_t cache[6 * 9];
  memset(cache, kNa, sizeof(cache));
  for (int16_t a : kValues) {
    for (int16_t b : kValues) {
      for (int16_t c : kValues) {
        for (int16_t d : kValues) {
          const int16_t dc[4] = {a, b, c, d};
          SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                       std::to_string(d));
          EncBits w;
          QZ264E_CavlcWriteChromaDc(cache, w.bw(), dc);
          w.Finish();
          DecBits r(w.Rbsp());
          // Chroma DC has its own coeff_token table, selected by nC -1 whatever the neighbours
          // hold, and a block has four coefficients.
          ASSERT_EQ(r.Block(-1, 4), (std::vector<int32_t>{a, b, c, d}));
          ASSERT_EQ(r.Pos(), w.Bits());
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Macroblock layer

struct Neighbours {
  bool left, top;
};

// One macroblock configuration. Build() turns it into encoder state with random content, and
// ReadAndCheck() uses the same fields to know which syntax elements must be present. For I_16x16
// lumaCbp has to be 0 or 15, because mb_type can express no other value.
struct MbCase {
  const char *name;
  bool pSlice;
  int32_t mbType;       // QZ264E_MB_* (I8x8 as the write step leaves it: 0 with the flag)
  int32_t partition;    // inter
  bool pps8x8;
  bool t8x8;
  uint32_t lumaCbp, chromaCbp;
  int32_t qp, prevQp;
  uint32_t refs;        // num_ref_idx_l0_active
  int32_t ref;
  Neighbours nb;
};

// The cases vary the conditions that add or drop syntax elements: slice type, neighbours, the PPS
// flag, the reference count and both parts of the coded block pattern. The last four sit at the
// limits of mb_qp_delta, whose range is -26..25: from QP 51 to 0 the difference -51 becomes +1,
// and from 19 to 45 the difference 26 becomes -26.
const MbCase kMbCases[] = {
    {"I_NxN 4x4, no neighbours, full residual", false, QZ264E_MB_I4x4, 0, false, false, 15, 2, 26, 26, 1, 0,
     {false, false}},
    {"I_NxN 4x4, both neighbours, luma only", false, QZ264E_MB_I4x4, 0, false, false, 0x5, 0, 30, 28, 1, 0,
     {true, true}},
    {"I_NxN 4x4, left only, chroma DC only", false, QZ264E_MB_I4x4, 0, false, false, 0, 1, 20, 20, 1, 0,
     {true, false}},
    {"I_NxN 4x4, nothing coded", false, QZ264E_MB_I4x4, 0, false, false, 0, 0, 26, 40, 1, 0, {false, true}},
    {"I_NxN 4x4 with transform_8x8_mode_flag", false, QZ264E_MB_I4x4, 0, true, false, 0xA, 2, 26, 26, 1, 0,
     {true, true}},
    {"I_NxN 8x8", false, QZ264E_MB_I4x4, 0, true, true, 0xB, 1, 22, 26, 1, 0, {true, true}},
    {"I_NxN 8x8, no neighbours, all blocks", false, QZ264E_MB_I4x4, 0, true, true, 15, 2, 10, 10, 1, 0,
     {false, false}},
    {"I_NxN in a P slice", true, QZ264E_MB_I4x4, 0, false, false, 0x3, 2, 26, 26, 1, 0, {true, true}},
    {"I_16x16, no AC, no chroma", false, QZ264E_MB_I16x16, 0, false, false, 0, 0, 26, 26, 1, 0, {false, false}},
    {"I_16x16, AC and chroma AC", false, QZ264E_MB_I16x16, 0, false, false, 15, 2, 26, 27, 1, 0, {true, true}},
    {"I_16x16, chroma DC, top only", false, QZ264E_MB_I16x16, 0, true, false, 0, 1, 40, 38, 1, 0,
     {false, true}},
    {"I_16x16 in a P slice", true, QZ264E_MB_I16x16, 0, false, false, 15, 1, 26, 26, 1, 0, {true, true}},
    {"P 16x16, one reference, residual", true, QZ264E_MB_P, QZ264E_PART_16x16, false, false, 0x9, 2, 26, 26, 1,
     0, {true, true}},
    {"P 16x8, two references", true, QZ264E_MB_P, QZ264E_PART_16x8, false, false, 0x6, 0, 26, 26, 2, 1,
     {true, false}},
    {"P 8x16, three references", true, QZ264E_MB_P, QZ264E_PART_8x16, false, false, 15, 1, 26, 26, 3, 2,
     {false, true}},
    {"P 16x16 with the 8x8 transform", true, QZ264E_MB_P, QZ264E_PART_16x16, true, true, 0x7, 2, 26, 24, 1, 0,
     {true, true}},
    {"P 16x16, 4x4 transform under transform_8x8_mode_flag", true, QZ264E_MB_P, QZ264E_PART_16x16, true, false,
     0x8, 0, 26, 26, 1, 0, {true, true}},
    {"P 16x16, chroma only under transform_8x8_mode_flag", true, QZ264E_MB_P, QZ264E_PART_16x16, true, true, 0,
     1, 26, 26, 1, 0, {true, true}},
    {"P_8x8ref0", true, QZ264E_MB_P8x8, QZ264E_PART_8x8, false, false, 0xF, 2, 26, 26, 4, 0, {true, true}},
    {"P_8x8 with reference 1", true, QZ264E_MB_P8x8, QZ264E_PART_8x8, true, true, 0x1, 0, 26, 26, 2, 1,
     {true, true}},
    {"mb_qp_delta 51 -> 0 wraps to +1", false, QZ264E_MB_I16x16, 0, false, false, 0, 0, 0, 51, 1, 0,
     {false, false}},
    {"mb_qp_delta 0 -> 51 wraps to -1", false, QZ264E_MB_I16x16, 0, false, false, 0, 0, 51, 0, 1, 0,
     {false, false}},
    {"mb_qp_delta -26 stays", false, QZ264E_MB_I16x16, 0, false, false, 0, 0, 0, 26, 1, 0, {false, false}},
    {"mb_qp_delta 26 wraps to -26", false, QZ264E_MB_I16x16, 0, false, false, 0, 0, 45, 19, 1, 0,
     {false, false}},
};

// What the macroblock holds, in the test's own terms.
struct MbContent {
  int32_t modes[16] = {};         // internal intra modes, raster order
  int32_t mode16 = 0, chroma = 0; // internal 16x16 and chroma modes
  int32_t leftModes[4], topModes[4];
  uint8_t leftCnt[4], topCnt[4];  // luma neighbour counts
  uint8_t chromaLeft[2][2], chromaTop[2][2];
  std::vector<int16_t> luma[16];  // 4x4 levels by block number (AC: 15 used)
  std::vector<int16_t> luma8x8[4];
  std::vector<int16_t> lumaDc;
  std::vector<int16_t> chromaDc[2];
  std::vector<int16_t> chromaAc[8];
  int16_t mvd[4][2];
};

class CavlcMb : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_.reset(new QZ264E_ENCODER());
    ctx_->dsp.pfCavlcParamCal = CavlcParamCal_c;
    // The encoder context borrows levels_ from the fixture. Both live for one test, while the
    // cases inside a test share them.
    ctx_->mb.pLevels = &levels_;
  }

  // Fills the encoder's macroblock state for a case and the test's copy.
  void Build(const MbCase &c, std::mt19937 &rng, MbContent *m) {
    QZ264E_ENCODER *e = ctx_.get();
    e->slice.uiSliceType = c.pSlice ? QZ264E_SLICE_P : QZ264E_SLICE_I;
    e->slice.stHeader.num_ref_idx_l0_active = c.refs;
    e->stPps.transform_8x8_mode_flag = c.pps8x8;
    QZ264E_MB_STATE *mb = &e->mb;
    mb->iMbType = c.mbType;
    mb->iPartition = c.partition;
    mb->uiTransform8x8 = c.t8x8;
    mb->uiLumaCbp = c.lumaCbp;
    mb->uiChromaCbp = c.chromaCbp;
    mb->iQp = c.qp;
    mb->iPrevQp = c.prevQp;
    QZ264E_MB_CACHE *cache = &mb->stCache;
    memset(cache->aucNnz, kNa, sizeof(cache->aucNnz));
    memset(cache->acMode, -1, sizeof(cache->acMode));
    memset(cache->acRef, -2, sizeof(cache->acRef));
    memset(cache->astMvd, 0, sizeof(cache->astMvd));
    memset(&levels_, 0, sizeof(levels_));
    // A single cell carries the reference. ReadAndCheck() expects the same index for every
    // partition.
    cache->acRef[4] = static_cast<int8_t>(c.ref);

    for (int32_t i = 0; i < 4; ++i) {
      // Neighbours get coded modes 0..8, with -1 for unavailable, while the blocks of the
      // macroblock itself get internal numbers up to 11 below.
      m->leftModes[i] = c.nb.left ? static_cast<int32_t>(rng() % 9) : -1;
      m->topModes[i] = c.nb.top ? static_cast<int32_t>(rng() % 9) : -1;
      m->leftCnt[i] = c.nb.left ? static_cast<uint8_t>(rng() % 17) : kNa;
      m->topCnt[i] = c.nb.top ? static_cast<uint8_t>(rng() % 17) : kNa;
      cache->acMode[ModePos(-1, i)] = static_cast<int8_t>(m->leftModes[i]);
      cache->acMode[ModePos(i, -1)] = static_cast<int8_t>(m->topModes[i]);
      cache->aucNnz[LumaNnzPos(-1, i)] = m->leftCnt[i];
      cache->aucNnz[LumaNnzPos(i, -1)] = m->topCnt[i];
    }
    for (int32_t comp = 0; comp < 2; ++comp) {
      for (int32_t i = 0; i < 2; ++i) {
        m->chromaLeft[comp][i] = c.nb.left ? static_cast<uint8_t>(rng() % 9) : kNa;
        m->chromaTop[comp][i] = c.nb.top ? static_cast<uint8_t>(rng() % 9) : kNa;
        cache->aucNnz[ChromaNnzPos(comp, -1, i)] = m->chromaLeft[comp][i];
        cache->aucNnz[ChromaNnzPos(comp, i, -1)] = m->chromaTop[comp][i];
      }
    }

    // Intra modes: internal numbers, DC variants included.
    m->chroma = static_cast<int32_t>(rng() % 7);
    mb->iChromaMode = m->chroma;
    if (c.mbType == QZ264E_MB_I16x16) {
      m->mode16 = static_cast<int32_t>(rng() % 7);
    }
    for (int32_t i = 0; i < 16; ++i) {
      m->modes[i] = c.mbType == QZ264E_MB_I16x16 ? m->mode16 : static_cast<int32_t>(rng() % 12);
    }
    if (c.t8x8 && c.mbType != QZ264E_MB_I16x16) {
      // One mode per 8x8 block, in its four cells (raster i = 4y + x).
      for (int32_t i = 0; i < 16; ++i) {
        // Each cell takes the mode of the top-left cell of its 8x8 block: cell 7 (x 3, y 1) copies
        // cell 2, and cell 13 (x 1, y 3) copies cell 8. Working in place is fine because a
        // top-left cell copies itself.
        m->modes[i] = m->modes[4 * ((i / 4) & ~1) + ((i % 4) & ~1)];
      }
    }
    for (int32_t i = 0; i < 16; ++i) {
      cache->acMode[ModePos(i % 4, i / 4)] = static_cast<int8_t>(m->modes[i]);
    }

    // Levels and counts.
    const bool i16 = c.mbType == QZ264E_MB_I16x16;
    for (int32_t blk = 0; blk < 16; ++blk) {
      // For I_16x16 the pattern covers all sixteen AC blocks together; otherwise bit blk / 4
      // decides for the four blocks of an 8x8.
      const bool coded = i16 ? c.lumaCbp != 0 : (c.lumaCbp >> (blk / 4)) & 1;
      m->luma[blk] = coded ? RandomLevels(rng, 16, 40, 50) : std::vector<int16_t>(16, 0);
      if (i16) {
        m->luma[blk][15] = 0;
      }
    }
    for (int32_t b8 = 0; b8 < 4; ++b8) {
      const bool coded = (c.lumaCbp >> b8) & 1;
      // These are filled whichever transform the case uses, and so are the 4x4 levels above. With
      // different random values in the two places, a writer that reads the wrong array fails the
      // comparison.
      m->luma8x8[b8] = coded ? RandomLevels(rng, 64, 30, 100) : std::vector<int16_t>(64, 0);
    }
    m->lumaDc = RandomLevels(rng, 16, 50, 400);
    for (int32_t comp = 0; comp < 2; ++comp) {
      m->chromaDc[comp] = c.chromaCbp ? RandomLevels(rng, 4, 70, 60) : std::vector<int16_t>(4, 0);
    }
    for (int32_t k = 0; k < 8; ++k) {
      m->chromaAc[k] = c.chromaCbp == 2 ? RandomLevels(rng, 15, 40, 30) : std::vector<int16_t>(15, 0);
      // The pad brings the 15 AC levels to the 16-entry stride of the level buffer.
      m->chromaAc[k].push_back(0);
    }
    int16_t *lv = levels_.aLevels;
    for (int32_t blk = 0; blk < 16; ++blk) {
      const std::vector<int16_t> &src = m->luma[blk];
      std::copy(src.begin(), src.end(), lv + QZ264E_LV_LUMA + 16 * blk);
      if (i16) {
        lv[QZ264E_LV_LUMA + 16 * blk + 15] = 0x5A5;  // unused position, cleared by the writer
      }
      const int32_t pos = LumaNnzPos(BlkX(blk), BlkY(blk));
      // Macroblock encoding leaves 1 in the four counts of a coded 8x8
      // transform block; the writer puts the true counts there.
      cache->aucNnz[pos] = static_cast<uint8_t>(c.t8x8 ? ((c.lumaCbp >> (blk / 4)) & 1)
                                                       : Count(std::vector<int32_t>(src.begin(), src.end())));
    }
    for (int32_t b8 = 0; b8 < 4; ++b8) {
      std::copy(m->luma8x8[b8].begin(), m->luma8x8[b8].end(), lv + QZ264E_LV_LUMA8x8 + 64 * b8);
    }
    std::copy(m->lumaDc.begin(), m->lumaDc.end(), lv + QZ264E_LV_LUMA_DC);
    std::copy(m->chromaDc[0].begin(), m->chromaDc[0].end(), lv + QZ264E_LV_CB_DC);
    std::copy(m->chromaDc[1].begin(), m->chromaDc[1].end(), lv + QZ264E_LV_CR_DC);
    for (int32_t k = 0; k < 8; ++k) {
      std::copy(m->chromaAc[k].begin(), m->chromaAc[k].end(), lv + QZ264E_LV_CHROMA_AC + 16 * k);
      lv[QZ264E_LV_CHROMA_AC + 16 * k + 15] = 0x5A5;
      // Blocks 0..3 belong to the first component and 4..7 to the second, in raster order: k = 6
      // is component 1, x 0, y 1.
      cache->aucNnz[ChromaNnzPos(k / 4, k % 2, (k % 4) / 2)] =
          static_cast<uint8_t>(Count(std::vector<int32_t>(m->chromaAc[k].begin(), m->chromaAc[k].end())));
    }

    const int32_t cells[4] = {5, 6, 9, 10};
    for (int32_t i = 0; i < 4; ++i) {
      // Each component is drawn from -300..300.
      m->mvd[i][0] = static_cast<int16_t>(static_cast<int32_t>(rng() % 601) - 300);
      m->mvd[i][1] = static_cast<int16_t>(static_cast<int32_t>(rng() % 601) - 300);
      cache->astMvd[cells[i]][0] = m->mvd[i][0];
      cache->astMvd[cells[i]][1] = m->mvd[i][1];
    }
  }

  std::unique_ptr<QZ264E_ENCODER> ctx_;
  QZ264E_MB_LEVELS levels_{};
};

// Internal numbers past the standard modes are DC variants, which the bitstream cannot tell apart.
// They fold to the DC number of their syntax element: 2 for 4x4, 8x8 and 16x16 luma, 0 for chroma.
// Internal 4x4 mode 10 is thus expected back as 2.
int32_t CodedIntraMode(int32_t internal) { return internal >= 9 ? 2 : internal; }
int32_t CodedChromaMode(int32_t internal) { return internal >= 4 ? 0 : internal; }
int32_t CodedMode16(int32_t internal) { return internal >= 4 ? 2 : internal; }

// Reads the macroblock back with the syntax of 7.3.5 and checks every field
// against the content the test gave.
void ReadAndCheck(const MbCase &c, const MbContent &m, DecBits &r) {
  const bool i16 = c.mbType == QZ264E_MB_I16x16;
  const bool intra = c.mbType == QZ264E_MB_I4x4 || i16;
  uint32_t mbType = r.Ue();
  if (c.pSlice) {
    if (intra) {
      ASSERT_GE(mbType, 5u);
      // In a P slice the intra types follow the five inter types, so I_NxN is sent as 5 and the
      // first I_16x16 type as 6.
      mbType -= 5;
    }
  }
  uint32_t lumaCbp = 0, chromaCbp = 0;
  bool t8x8 = false;
  if (c.mbType == QZ264E_MB_I4x4) {
    ASSERT_EQ(mbType, 0u);
    if (c.pps8x8) {
      t8x8 = r.U(1) != 0;
      EXPECT_EQ(t8x8, c.t8x8);
    }
    // Intra4x4PredMode / Intra8x8PredMode, 8.3.1.1 and 8.3.2.1.
    int32_t grid[5][5];  // [y + 1][x + 1]
    for (int32_t i = 0; i < 4; ++i) {
      grid[0][i + 1] = m.topModes[i];
      grid[i + 1][0] = m.leftModes[i];
    }
    for (int32_t blk = 0; blk < 16; blk += t8x8 ? 4 : 1) {
      const int32_t x = BlkX(blk), y = BlkY(blk);
      const int32_t a = grid[y + 1][x], b = grid[y][x + 1];
      // One missing neighbour is enough to make the prediction DC (2).
      const int32_t pred = (a < 0 || b < 0) ? 2 : std::min(a, b);
      int32_t mode = pred;
      if (r.U(1) == 0) {
        const int32_t rem = static_cast<int32_t>(r.U(3));
        // The three bits number the eight modes other than the prediction, so values from pred
        // upwards shift by one: with pred 4, rem 3 means mode 3 and rem 4 means mode 5.
        mode = rem < pred ? rem : rem + 1;
      }
      EXPECT_EQ(mode, CodedIntraMode(m.modes[4 * y + x])) << "block " << blk;
      const int32_t span = t8x8 ? 2 : 1;
      for (int32_t k = 0; k < span * span; ++k) {
        // The grid keeps coded modes, not internal ones, since later predictions are made from
        // what a decoder knows. An 8x8 block fills all four of its cells, so the blocks to the
        // right and below find it at any edge cell.
        grid[y + 1 + k / span][x + 1 + k % span] = mode;
      }
    }
    EXPECT_EQ(static_cast<int32_t>(r.Ue()), CodedChromaMode(m.chroma));
    const uint32_t cbp = r.Cbp(true);
    lumaCbp = cbp & 15;
    chromaCbp = cbp >> 4;
  } else if (i16) {
    ASSERT_GE(mbType, 1u);
    ASSERT_LE(mbType, 24u);
    // mb_type is 1 + mode + 4 * chroma pattern, plus 12 if luma AC is coded. Type 22 gives 21 % 4
    // = 1 for the mode, (21 / 4) % 3 = 2 for chroma, and luma 15.
    EXPECT_EQ(static_cast<int32_t>((mbType - 1) % 4), CodedMode16(m.mode16));
    chromaCbp = ((mbType - 1) / 4) % 3;
    lumaCbp = mbType >= 13 ? 15 : 0;
    EXPECT_EQ(static_cast<int32_t>(r.Ue()), CodedChromaMode(m.chroma));
  } else {
    int32_t parts = 1;
    bool refsPresent = true;
    if (c.mbType == QZ264E_MB_P8x8) {
      // P_8x8ref0 (4) says that all references are 0 and leaves out the indices; with any other
      // reference the type is 3 and four indices follow the sub-macroblock types.
      ASSERT_EQ(mbType, c.ref == 0 ? 4u : 3u);
      refsPresent = mbType == 3;
      for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.Ue(), 0u) << "sub_mb_type";
      }
      parts = 4;
    } else {
      const uint32_t expect = c.partition == QZ264E_PART_16x8 ? 1u : c.partition == QZ264E_PART_8x16 ? 2u : 0u;
      ASSERT_EQ(mbType, expect);
      parts = expect == 0 ? 1 : 2;
    }
    if (refsPresent && c.refs > 1) {
      for (int32_t p = 0; p < parts; ++p) {
        // ref_idx is te(v): with two references it is one inverted bit, so bit 1 means reference
        // 0; with more it is plain ue(v). All indices come before the first mvd.
        const int32_t ref = c.refs == 2 ? static_cast<int32_t>(1 - r.U(1)) : static_cast<int32_t>(r.Ue());
        EXPECT_EQ(ref, c.ref) << "partition " << p;
      }
    }
    // mvd cells by partition shape: 16x16 cell 5; 16x8 cells 5, 9; 8x16
    // cells 5, 6; 8x8 all four (mvd index 0..3 = cells 5, 6, 9, 10).
    const std::vector<int32_t> idx = parts == 4 ? std::vector<int32_t>{0, 1, 2, 3}
                                     : parts == 1 ? std::vector<int32_t>{0}
                                     : c.partition == QZ264E_PART_16x8 ? std::vector<int32_t>{0, 2}
                                                                       : std::vector<int32_t>{0, 1};
    for (int32_t i : idx) {
      EXPECT_EQ(r.Se(), m.mvd[i][0]) << "mvd x " << i;
      EXPECT_EQ(r.Se(), m.mvd[i][1]) << "mvd y " << i;
    }
    const uint32_t cbp = r.Cbp(false);
    lumaCbp = cbp & 15;
    chromaCbp = cbp >> 4;
    // For inter macroblocks the flag comes after the pattern and needs coded luma. In the
    // chroma-only case it is absent although the encoder state asks for the 8x8 transform, so t8x8
    // stays false.
    if (c.pps8x8 && lumaCbp != 0) {
      t8x8 = r.U(1) != 0;
      EXPECT_EQ(t8x8, c.t8x8);
    }
  }
  EXPECT_EQ(lumaCbp, c.lumaCbp);
  EXPECT_EQ(chromaCbp, c.chromaCbp);
  // Without any residual the macroblock ends here and carries no mb_qp_delta, even if the QPs
  // differ as in the case with 26 after 40. I_16x16 goes on, since its luma DC block is present
  // with any pattern.
  if (!i16 && lumaCbp == 0 && chromaCbp == 0) {
    return;
  }
  int32_t delta = c.qp - c.prevQp;
  delta = delta < -26 ? delta + 52 : (delta > 25 ? delta - 52 : delta);
  EXPECT_EQ(r.Se(), delta) << "mb_qp_delta";

  // Luma residual with the counts of 9.2.1 kept in raster order.
  int32_t cnt[4][4];
  auto lumaNc = [&](int32_t blk) {
    const int32_t x = BlkX(blk), y = BlkY(blk);
    const uint32_t nA = x > 0 ? static_cast<uint32_t>(cnt[y][x - 1]) : m.leftCnt[y];
    const uint32_t nB = y > 0 ? static_cast<uint32_t>(cnt[y - 1][x]) : m.topCnt[x];
    return ModelNc(nA, nB);
  };
  if (i16) {
    // The DC block takes nC from the neighbours of block 0. Its own count is not entered in cnt,
    // so the AC blocks see AC counts.
    const std::vector<int32_t> dc = r.Block(lumaNc(0), 16);
    EXPECT_EQ(dc, std::vector<int32_t>(m.lumaDc.begin(), m.lumaDc.end())) << "luma DC";
  }
  for (int32_t blk = 0; blk < 16; ++blk) {
    const int32_t x = BlkX(blk), y = BlkY(blk);
    // An uncoded block counts as 0 for the blocks beside and below it. It is available, so it
    // still enters the average.
    cnt[y][x] = 0;
    if (i16 ? lumaCbp == 0 : !((lumaCbp >> (blk / 4)) & 1)) {
      continue;
    }
    const int32_t maxCoeff = i16 ? 15 : 16;
    const std::vector<int32_t> got = r.Block(lumaNc(blk), maxCoeff);
    std::vector<int32_t> expect;
    if (t8x8) {
      for (int32_t k = 0; k < 16; ++k) {
        // CAVLC sends an 8x8 block as four interleaved 4x4 blocks, each taking every fourth
        // coefficient: block 6 carries coefficients 2, 6, 10 up to 62 of 8x8 block 1.
        expect.push_back(m.luma8x8[blk / 4][blk % 4 + 4 * k]);
      }
    } else {
      expect.assign(m.luma[blk].begin(), m.luma[blk].begin() + maxCoeff);
    }
    EXPECT_EQ(got, expect) << "luma block " << blk;
    cnt[y][x] = Count(got);
  }
  if (chromaCbp == 0) {
    return;
  }
  for (int32_t comp = 0; comp < 2; ++comp) {
    // Both DC blocks come before the first AC block, so the two components need separate loops.
    EXPECT_EQ(r.Block(-1, 4), std::vector<int32_t>(m.chromaDc[comp].begin(), m.chromaDc[comp].end()))
        << "chroma DC " << comp;
  }
  if (chromaCbp != 2) {
    return;
  }
  for (int32_t comp = 0; comp < 2; ++comp) {
    // Counts are kept per component: the nC of a chroma AC block looks at neighbours of the same
    // component, and here nothing carries over from the first to the second.
    int32_t ccnt[2][2];
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t x = k % 2, y = k / 2;
      const uint32_t nA = x > 0 ? static_cast<uint32_t>(ccnt[y][0]) : m.chromaLeft[comp][y];
      const uint32_t nB = y > 0 ? static_cast<uint32_t>(ccnt[0][x]) : m.chromaTop[comp][x];
      const std::vector<int32_t> got = r.Block(ModelNc(nA, nB), 15);
      const std::vector<int16_t> &ac = m.chromaAc[4 * comp + k];
      EXPECT_EQ(got, std::vector<int32_t>(ac.begin(), ac.begin() + 15)) << "chroma AC " << comp << "/" << k;
      ccnt[y][x] = Count(got);
    }
  }
}

// Build() has to run before each write, because it restores the cache and levels that the previous
// write may have changed.
TEST_F(CavlcMb, MacroblocksReadBackField_by_field) {
  std::mt19937 rng(5901);
  for (const MbCase &c : kMbCases) {
    for (int32_t iter = 0; iter < 20; ++iter) {
      SCOPED_TRACE(std::string(c.name) + ", iteration " + std::to_string(iter));
      MbContent m;
      Build(c, rng, &m);
      EncBits w;
      QZ264E_CavlcWriteMb(ctx_.get(), w.bw());
      w.Finish();
      DecBits r(w.Rbsp());
      ReadAndCheck(c, m, r);
      ASSERT_EQ(r.Pos(), w.Bits()) << "the macroblock ends where the writer ended";
      if (c.t8x8 && c.mbType != QZ264E_MB_I16x16) {
        // The four 4x4 counts of every coded 8x8 block are true counts.
        for (int32_t blk = 0; blk < 16; ++blk) {
          if (!((c.lumaCbp >> (blk / 4)) & 1)) {
            continue;
          }
          int32_t n = 0;
          for (int32_t k = 0; k < 16; ++k) {
            n += m.luma8x8[blk / 4][blk % 4 + 4 * k] != 0;
          }
          // Build() put 1 here, so this proves that the writer stored the counts back. They must
          // be per 4x4 block, since that is what nC is computed from.
          EXPECT_EQ(ctx_->mb.stCache.aucNnz[LumaNnzPos(BlkX(blk), BlkY(blk))], n) << "count of block " << blk;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Inter syntax as bit strings

std::string Ue(uint32_t v) {
  const uint64_t code = static_cast<uint64_t>(v) + 1;
  int32_t len = 0;
  while ((code >> len) > 1) {
    ++len;
  }
  std::string s(static_cast<size_t>(len), '0');
  for (int32_t i = len; i >= 0; --i) {
    s.push_back((code >> i) & 1 ? '1' : '0');
  }
  return s;
}
// Positive values take the odd code numbers and the others the even ones: 3 maps to 5 (00110), -2
// to 4 (00101) and 0 to 0.
std::string Se(int32_t v) { return Ue(v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v)); }

struct InterBitsCase {
  const char *name;
  int32_t mbType, partition;
  uint32_t refs;
  int32_t ref;
  std::string expect;  // mvd of cell 5 = (3, -2), cell 6 = (0, 1), cell 9 = (-1, 0), cell 10 = (2, 2)
};

// Each string is mb_type, the sub-macroblock types, the reference indices, the mvds, and last a 1,
// which is ue(0) for an inter pattern with nothing coded. With two references an index is one
// inverted bit, so 00 in the 16x8 case is reference 1 twice; with three references, reference 2 is
// 011.
const InterBitsCase kInterBits[] = {
    {"P_L0_16x16, one reference", QZ264E_MB_P, QZ264E_PART_16x16, 1, 0, "1" + Se(3) + Se(-2) + "1"},
    {"P_L0_16x16, two references, reference 1", QZ264E_MB_P, QZ264E_PART_16x16, 2, 1,
     "1" "0" + Se(3) + Se(-2) + "1"},
    {"P_L0_16x16, two references, reference 0", QZ264E_MB_P, QZ264E_PART_16x16, 2, 0,
     "1" "1" + Se(3) + Se(-2) + "1"},
    {"P_L0_16x16, three references, reference 2", QZ264E_MB_P, QZ264E_PART_16x16, 3, 2,
     "1" "011" + Se(3) + Se(-2) + "1"},
    {"P_L0_L0_16x8, two references", QZ264E_MB_P, QZ264E_PART_16x8, 2, 1,
     Ue(1) + "00" + Se(3) + Se(-2) + Se(-1) + Se(0) + "1"},
    {"P_L0_L0_8x16, one reference", QZ264E_MB_P, QZ264E_PART_8x16, 1, 0,
     Ue(2) + Se(3) + Se(-2) + Se(0) + Se(1) + "1"},
    {"P_8x8ref0", QZ264E_MB_P8x8, QZ264E_PART_8x8, 2, 0,
     Ue(4) + "1111" + Se(3) + Se(-2) + Se(0) + Se(1) + Se(-1) + Se(0) + Se(2) + Se(2) + "1"},
    {"P_8x8 with reference 1", QZ264E_MB_P8x8, QZ264E_PART_8x8, 2, 1,
     Ue(3) + "1111" + "0000" + Se(3) + Se(-2) + Se(0) + Se(1) + Se(-1) + Se(0) + Se(2) + Se(2) + "1"},
    {"P_8x8 with reference 3 of five", QZ264E_MB_P8x8, QZ264E_PART_8x8, 5, 3,
     Ue(3) + "1111" + Ue(3) + Ue(3) + Ue(3) + Ue(3) + Se(3) + Se(-2) + Se(0) + Se(1) + Se(-1) + Se(0) + Se(2) +
         Se(2) + "1"},
};

TEST_F(CavlcMb, InterMacroblocksWithoutResidualAsBits) {
  for (const InterBitsCase &c : kInterBits) {
    SCOPED_TRACE(c.name);
    QZ264E_ENCODER *e = ctx_.get();
    e->slice.uiSliceType = QZ264E_SLICE_P;
    e->slice.stHeader.num_ref_idx_l0_active = c.refs;
    e->stPps.transform_8x8_mode_flag = 1;  // no flag without luma residual
    QZ264E_MB_STATE *mb = &e->mb;
    mb->iMbType = c.mbType;
    mb->iPartition = c.partition;
    mb->uiTransform8x8 = 1;
    mb->uiLumaCbp = 0;
    mb->uiChromaCbp = 0;
    // The QPs differ on purpose of the check: the expected strings end with the pattern, so an
    // mb_qp_delta written without residual would fail the comparison.
    mb->iQp = 30;
    mb->iPrevQp = 26;
    memset(&mb->stCache, 0, sizeof(mb->stCache));
    mb->stCache.acRef[4] = static_cast<int8_t>(c.ref);
    const int16_t mvd[4][2] = {{3, -2}, {0, 1}, {-1, 0}, {2, 2}};
    // Index 0..3 are the 8x8 quadrants in raster order. A 16x8 macroblock sends indices 0 and 2,
    // an 8x16 one 0 and 1, and the four different vectors make a wrong choice of cell visible.
    const int32_t cells[4] = {5, 6, 9, 10};
    for (int32_t i = 0; i < 4; ++i) {
      mb->stCache.astMvd[cells[i]][0] = mvd[i][0];
      mb->stCache.astMvd[cells[i]][1] = mvd[i][1];
    }
    EncBits w;
    QZ264E_CavlcWriteMb(e, w.bw());
    w.Finish();
    EXPECT_EQ(w.Str(), c.expect);
  }
}

}  // namespace
