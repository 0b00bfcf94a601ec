// CAVLC parsing: the code readers against Tables 9-5, 9-7, 9-8, 9-9a and
// 9-10 written out here as bit strings (every pattern of the code length is
// tried), coefficient blocks made by a small CAVLC writer and read back, the
// coefficient placement, and the macroblock layer's statuses and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "mb_test_support.h"
#include "syntax_bitwriter.h"

namespace {

using mbtest::TestDecoder;
using qz264d_test::BitWriter;

// ---------------------------------------------------------------------------
// The tables as the standard prints them.

// Table 9-5: TrailingOnes, TotalCoeff, then the codes for 0 <= nC < 2,
// 2 <= nC < 4, 4 <= nC < 8, 8 <= nC and nC == -1 ("" where none).
struct TokenRow {
  int t1, tc;
  const char *code[5];
};

const TokenRow kTokenRows[] = {
    {0, 0, {"1", "11", "1111", "000011", "01"}},
    {0, 1, {"000101", "001011", "001111", "000000", "000111"}},
    {1, 1, {"01", "10", "1110", "000001", "1"}},
    {0, 2, {"00000111", "000111", "001011", "000100", "000100"}},
    {1, 2, {"000100", "00111", "01111", "000101", "000110"}},
    {2, 2, {"001", "011", "1101", "000110", "001"}},
    {0, 3, {"000000111", "0000111", "001000", "001000", "000011"}},
    {1, 3, {"00000110", "001010", "01100", "001001", "0000011"}},
    {2, 3, {"0000101", "001001", "01110", "001010", "0000010"}},
    {3, 3, {"00011", "0101", "1100", "001011", "000101"}},
    {0, 4, {"0000000111", "00000111", "0001111", "001100", "000010"}},
    {1, 4, {"000000110", "000110", "01010", "001101", "00000011"}},
    {2, 4, {"00000101", "000101", "01011", "001110", "00000010"}},
    {3, 4, {"000011", "0100", "1011", "001111", "0000000"}},
    {0, 5, {"00000000111", "00000100", "0001011", "010000", ""}},
    {1, 5, {"0000000110", "0000110", "01000", "010001", ""}},
    {2, 5, {"000000101", "0000101", "01001", "010010", ""}},
    {3, 5, {"0000100", "00110", "1010", "010011", ""}},
    {0, 6, {"0000000001111", "000000111", "0001001", "010100", ""}},
    {1, 6, {"00000000110", "00000110", "001110", "010101", ""}},
    {2, 6, {"0000000101", "00000101", "001101", "010110", ""}},
    {3, 6, {"00000100", "001000", "1001", "010111", ""}},
    {0, 7, {"0000000001011", "00000001111", "0001000", "011000", ""}},
    {1, 7, {"0000000001110", "000000110", "001010", "011001", ""}},
    {2, 7, {"00000000101", "000000101", "001001", "011010", ""}},
    {3, 7, {"000000100", "000100", "1000", "011011", ""}},
    {0, 8, {"0000000001000", "00000001011", "00001111", "011100", ""}},
    {1, 8, {"0000000001010", "00000001110", "0001110", "011101", ""}},
    {2, 8, {"0000000001101", "00000001101", "0001101", "011110", ""}},
    {3, 8, {"0000000100", "0000100", "01101", "011111", ""}},
    {0, 9, {"00000000001111", "000000001111", "00001011", "100000", ""}},
    {1, 9, {"00000000001110", "00000001010", "00001110", "100001", ""}},
    {2, 9, {"0000000001001", "00000001001", "0001010", "100010", ""}},
    {3, 9, {"00000000100", "000000100", "001100", "100011", ""}},
    {0, 10, {"00000000001011", "000000001011", "000001111", "100100", ""}},
    {1, 10, {"00000000001010", "000000001110", "00001010", "100101", ""}},
    {2, 10, {"00000000001101", "000000001101", "00001101", "100110", ""}},
    {3, 10, {"0000000001100", "00000001100", "0001100", "100111", ""}},
    {0, 11, {"000000000001111", "000000001000", "000001011", "101000", ""}},
    {1, 11, {"000000000001110", "000000001010", "000001110", "101001", ""}},
    {2, 11, {"00000000001001", "000000001001", "00001001", "101010", ""}},
    {3, 11, {"00000000001100", "00000001000", "00001100", "101011", ""}},
    {0, 12, {"000000000001011", "0000000001111", "000001000", "101100", ""}},
    {1, 12, {"000000000001010", "0000000001110", "000001010", "101101", ""}},
    {2, 12, {"000000000001101", "0000000001101", "000001101", "101110", ""}},
    {3, 12, {"00000000001000", "000000001100", "00001000", "101111", ""}},
    {0, 13, {"0000000000001111", "0000000001011", "0000001101", "110000", ""}},
    {1, 13, {"000000000000001", "0000000001010", "000000111", "110001", ""}},
    {2, 13, {"000000000001001", "0000000001001", "000001001", "110010", ""}},
    {3, 13, {"000000000001100", "0000000001100", "000001100", "110011", ""}},
    {0, 14, {"0000000000001011", "0000000000111", "0000001001", "110100", ""}},
    {1, 14, {"0000000000001110", "00000000001011", "0000001100", "110101", ""}},
    {2, 14, {"0000000000001101", "0000000000110", "0000001011", "110110", ""}},
    {3, 14, {"000000000001000", "0000000001000", "0000001010", "110111", ""}},
    {0, 15, {"0000000000000111", "00000000001001", "0000000101", "111000", ""}},
    {1, 15, {"0000000000001010", "00000000001000", "0000001000", "111001", ""}},
    {2, 15, {"0000000000001001", "00000000001010", "0000000111", "111010", ""}},
    {3, 15, {"0000000000001100", "0000000000001", "0000000110", "111011", ""}},
    {0, 16, {"0000000000000100", "00000000000111", "0000000001", "111100", ""}},
    {1, 16, {"0000000000000110", "00000000000110", "0000000100", "111101", ""}},
    {2, 16, {"0000000000000101", "00000000000101", "0000000011", "111110", ""}},
    {3, 16, {"0000000000001000", "00000000000100", "0000000010", "111111", ""}},
};

// Tables 9-7 and 9-8: row total_zeros 0..15, column TotalCoeff 1..15.
const char *const kTotalZerosRows[16][15] = {
    {"1", "111", "0101", "00011", "0101", "000001", "000001", "000001", "000001", "00001", "0000", "0000", "000",
     "00", "0"},
    {"011", "110", "111", "111", "0100", "00001", "00001", "0001", "000000", "00000", "0001", "0001", "001", "01",
     "1"},
    {"010", "101", "110", "0101", "0011", "111", "101", "00001", "0001", "001", "001", "01", "1", "1", ""},
    {"0011", "100", "101", "0100", "111", "110", "100", "011", "11", "11", "010", "1", "01", "", ""},
    {"0010", "011", "0100", "110", "110", "101", "011", "11", "10", "10", "1", "001", "", "", ""},
    {"00011", "0101", "0011", "101", "101", "100", "11", "10", "001", "01", "011", "", "", "", ""},
    {"00010", "0100", "100", "100", "100", "011", "010", "010", "01", "0001", "", "", "", "", ""},
    {"000011", "0011", "011", "0011", "011", "010", "0001", "001", "00001", "", "", "", "", "", ""},
    {"000010", "0010", "0010", "011", "0010", "0001", "001", "000000", "", "", "", "", "", "", ""},
    {"0000011", "00011", "00011", "0010", "00001", "001", "000000", "", "", "", "", "", "", "", ""},
    {"0000010", "00010", "00010", "00010", "0001", "000000", "", "", "", "", "", "", "", "", ""},
    {"00000011", "000011", "000001", "00001", "00000", "", "", "", "", "", "", "", "", "", ""},
    {"00000010", "000010", "00001", "00000", "", "", "", "", "", "", "", "", "", "", ""},
    {"000000011", "000001", "000000", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"000000010", "000000", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"000000001", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
};

// Table 9-9a: row total_zeros 0..3, column TotalCoeff 1..3.
const char *const kTotalZerosDcRows[4][3] = {
    {"1", "1", "1"}, {"01", "01", "0"}, {"001", "00", ""}, {"000", "", ""}};

// Table 9-10: row run_before 0..14, column zerosLeft 1..6 and above 6.
const char *const kRunBeforeRows[15][7] = {
    {"1", "1", "11", "11", "11", "11", "111"},
    {"0", "01", "10", "10", "10", "000", "110"},
    {"", "00", "01", "01", "011", "001", "101"},
    {"", "", "00", "001", "010", "011", "100"},
    {"", "", "", "000", "001", "010", "011"},
    {"", "", "", "", "000", "101", "010"},
    {"", "", "", "", "", "100", "001"},
    {"", "", "", "", "", "", "0001"},
    {"", "", "", "", "", "", "00001"},
    {"", "", "", "", "", "", "000001"},
    {"", "", "", "", "", "", "0000001"},
    {"", "", "", "", "", "", "00000001"},
    {"", "", "", "", "", "", "000000001"},
    {"", "", "", "", "", "", "0000000001"},
    {"", "", "", "", "", "", "00000000001"},
};

struct Code {
  uint32_t bits;
  int len;
  int value;
};

Code MakeCode(const char *s, int value) {
  Code c{0, 0, value};
  for (; *s; ++s) {
    c.bits = 2 * c.bits + (*s == '1' ? 1u : 0u);
    ++c.len;
  }
  return c;
}

// Reads one code from `pattern` (its top `width` bits, followed by ones)
// with `read`; checks the code found, or the rejection when no listed code
// is a prefix of the pattern.
template <typename ReadFn>
void CheckEveryPattern(const std::vector<Code> &codes, int width, ReadFn read) {
  for (uint32_t p = 0; p < (1u << width); ++p) {
    const Code *expect = nullptr;
    for (const Code &c : codes) {
      if ((p >> (width - c.len)) == c.bits) {
        ASSERT_EQ(expect, nullptr) << "the test's table is not prefix-free at pattern " << p;
        expect = &c;
      }
    }
    const uint32_t word = (p << (32 - width)) | ((1u << (32 - width)) - 1u);
    uint8_t buf[8] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                      static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 0xFF, 0xFF, 0xFF, 0xFF};
    QZ264D_BITSTREAM bs{};
    BsInit(&bs, buf, sizeof(buf));
    int value = -1;
    const uint32_t status = read(&bs, &value);
    if (expect) {
      ASSERT_EQ(status, 0u) << "pattern " << p;
      ASSERT_EQ(value, expect->value) << "pattern " << p;
      ASSERT_EQ(bs.uiBitsConsumed, static_cast<uint32_t>(expect->len)) << "pattern " << p;
    } else {
      ASSERT_EQ(status, QZ264D_ERR_STREAM) << "pattern " << p << " has no code";
    }
  }
}

TEST(CavlcCodes, CoeffTokenEveryTableAndPattern) {
  const struct {
    const char *name;
    int column;
    int nC[2];
  } kColumns[] = {{"0 <= nC < 2", 0, {0, 1}},
                  {"2 <= nC < 4", 1, {2, 3}},
                  {"4 <= nC < 8", 2, {4, 7}},
                  {"8 <= nC", 3, {8, 16}},
                  {"chroma DC", 4, {-1, -1}}};
  for (const auto &col : kColumns) {
    std::vector<Code> codes;
    for (const TokenRow &r : kTokenRows) {
      if (r.code[col.column][0] != '\0') {
        codes.push_back(MakeCode(r.code[col.column], r.tc * 4 + r.t1));
      }
    }
    for (int nC : col.nC) {
      SCOPED_TRACE(std::string(col.name) + ", nC " + std::to_string(nC));
      CheckEveryPattern(codes, 16, [nC](QZ264D_BITSTREAM *bs, int *value) {
        int32_t t1 = -1, tc = -1;
        const uint32_t st = nC < 0 ? CeTotalCoeffTrailingOnesChromaDC(bs, &t1, &tc)
                                   : CeTotalCoeffTrailingOnes(bs, &t1, &tc, nC);
        *value = tc * 4 + t1;
        return st;
      });
    }
  }
}

// The codes of one column of a table printed as rows of values.
template <size_t R, size_t C>
std::vector<Code> ColumnCodes(const char *const (&rows)[R][C], int column) {
  std::vector<Code> codes;
  for (size_t r = 0; r < R; ++r) {
    if (rows[r][column][0] != '\0') {
      codes.push_back(MakeCode(rows[r][column], static_cast<int>(r)));
    }
  }
  return codes;
}

using CodeReader = uint32_t (*)(QZ264D_BITSTREAM *, int32_t *, int32_t);

void CheckReader(const std::vector<Code> &codes, int width, CodeReader read, int32_t param) {
  CheckEveryPattern(codes, width, [read, param](QZ264D_BITSTREAM *bs, int *value) {
    int32_t out = -1;
    const uint32_t st = read(bs, &out, param);
    *value = out;
    return st;
  });
}

TEST(CavlcCodes, TotalZerosEveryTableAndPattern) {
  for (int tc = 1; tc <= 15; ++tc) {
    SCOPED_TRACE("TotalCoeff " + std::to_string(tc));
    CheckReader(ColumnCodes(kTotalZerosRows, tc - 1), 10, CeTotalZeros, tc);
  }
  for (int tc = 1; tc <= 3; ++tc) {
    SCOPED_TRACE("chroma DC TotalCoeff " + std::to_string(tc));
    CheckReader(ColumnCodes(kTotalZerosDcRows, tc - 1), 4, CeTotalZerosChromaDC, tc);
  }
}

TEST(CavlcCodes, RunBeforeEveryTableAndPattern) {
  for (int zl = 1; zl <= 9; ++zl) {
    SCOPED_TRACE("zerosLeft " + std::to_string(zl));
    CheckReader(ColumnCodes(kRunBeforeRows, zl > 6 ? 6 : zl - 1), 12, CeRunBefore, zl);
  }
}

TEST(CavlcCodes, LevelPrefixCountsZerosUpToTheOne) {
  for (int prefix : {0, 1, 7, 13, 14, 15, 16, 17, 20, 28}) {
    SCOPED_TRACE("prefix " + std::to_string(prefix));
    BitWriter w;
    w.U(prefix, 0);
    w.Bits("1");
    w.Bits("1101");
    w.U(40, 0xFFFFFFFFFFull);
    std::vector<uint8_t> bytes = w.Bytes();
    QZ264D_BITSTREAM bs{};
    BsInit(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
    TestDecoder t(1, 1);
    mbtest::ClearLog();
    int32_t got = -1;
    EXPECT_EQ(CeLevelPrefix(t.dec.get(), &bs, &got), 0u);
    EXPECT_EQ(got, prefix);
    EXPECT_EQ(bs.uiBitsConsumed, static_cast<uint32_t>(prefix + 1));
    uint32_t next = 0;
    BsReadNbits(&bs, 4, &next);
    EXPECT_EQ(next, 0xDu);
    EXPECT_TRUE(mbtest::LogLines().empty());
  }
}

TEST(CavlcCodes, LevelPrefixPastTheEndIsLogged) {
  uint8_t buf[3] = {0x00, 0x00, 0x00};
  QZ264D_BITSTREAM bs{};
  BsInit(&bs, buf, sizeof(buf));
  TestDecoder t(1, 1);
  mbtest::ClearLog();
  int32_t got = -1;
  EXPECT_EQ(CeLevelPrefix(t.dec.get(), &bs, &got), 0u);
  EXPECT_GE(got, 16);
  ASSERT_EQ(mbtest::LogLines().size(), 1u);
  EXPECT_EQ(mbtest::LogLines()[0], "CeLevelPrefix:leading_zeros bigger than 16!\n");
  EXPECT_EQ(mbtest::LogLevels()[0], QZ264D_LOG_ERROR);
}

// ---------------------------------------------------------------------------
// A CAVLC block writer (clause 9.2 run backwards).

struct LevelStats {
  int prefix14 = 0, prefix15 = 0, prefix16up = 0;
};

const char *TokenCode(int nC, int t1, int tc) {
  const int column = nC < 0 ? 4 : (nC < 2 ? 0 : (nC < 4 ? 1 : (nC < 8 ? 2 : 3)));
  for (const TokenRow &r : kTokenRows) {
    if (r.t1 == t1 && r.tc == tc) {
      return r.code[column];
    }
  }
  return "";
}

// coeffs: the block in scan order (maxNumCoeff entries).
void WriteBlock(BitWriter *w, const std::vector<int> &coeffs, int nC, int maxNumCoeff, LevelStats *stats) {
  std::vector<int> levels; // highest frequency first
  std::vector<int> pos;
  for (int i = maxNumCoeff - 1; i >= 0; --i) {
    if (coeffs[i] != 0) {
      levels.push_back(coeffs[i]);
      pos.push_back(i);
    }
  }
  const int tc = static_cast<int>(levels.size());
  int t1 = 0;
  while (t1 < tc && t1 < 3 && (levels[t1] == 1 || levels[t1] == -1)) {
    ++t1;
  }
  w->Bits(TokenCode(nC, t1, tc));
  if (tc == 0) {
    return;
  }
  for (int i = 0; i < t1; ++i) {
    w->U(1, levels[i] < 0 ? 1 : 0);
  }
  int suffixLength = (tc > 10 && t1 < 3) ? 1 : 0;
  for (int i = t1; i < tc; ++i) {
    const int level = levels[i];
    int levelCode = level > 0 ? 2 * level - 2 : -2 * level - 1;
    if (i == t1 && t1 < 3) {
      levelCode -= 2;
    }
    if (suffixLength == 0 && levelCode < 14) {
      w->U(levelCode, 0);
      w->U(1, 1);
    } else if (suffixLength == 0 && levelCode < 30) {
      w->U(14, 0);
      w->U(1, 1);
      w->U(4, static_cast<uint64_t>(levelCode - 14));
      stats->prefix14++;
    } else if (suffixLength > 0 && (levelCode >> suffixLength) < 15) {
      w->U(levelCode >> suffixLength, 0);
      w->U(1, 1);
      w->U(suffixLength, static_cast<uint64_t>(levelCode & ((1 << suffixLength) - 1)));
    } else {
      int rest = levelCode - (15 << suffixLength) - (suffixLength == 0 ? 15 : 0);
      if (rest < 4096) {
        w->U(15, 0);
        w->U(1, 1);
        w->U(12, static_cast<uint64_t>(rest));
        stats->prefix15++;
      } else {
        int prefix = 16;
        while (rest >= (1 << (prefix - 2)) - 4096) {
          ++prefix;
        }
        w->U(prefix, 0);
        w->U(1, 1);
        w->U(prefix - 3, static_cast<uint64_t>(rest - (1 << (prefix - 3)) + 4096));
        stats->prefix16up++;
      }
    }
    if (suffixLength == 0) {
      suffixLength = 1;
    }
    if ((level < 0 ? -level : level) > (3 << (suffixLength - 1)) && suffixLength < 6) {
      ++suffixLength;
    }
  }
  int zerosLeft = pos[0] + 1 - tc;
  if (tc < maxNumCoeff) {
    if (nC < 0) {
      w->Bits(kTotalZerosDcRows[zerosLeft][tc - 1]);
    } else {
      w->Bits(kTotalZerosRows[zerosLeft][tc - 1]);
    }
  }
  for (int i = 0; i < tc - 1 && zerosLeft > 0; ++i) {
    const int run = pos[i] - pos[i + 1] - 1;
    w->Bits(kRunBeforeRows[run][zerosLeft > 6 ? 6 : zerosLeft - 1]);
    zerosLeft -= run;
  }
}

// One block read back by ResidualBlockCavlc from the bits of `w`.
struct BlockRead {
  uint32_t status = 0;
  int32_t levels[16] = {};
  int32_t runs[16] = {};
  int32_t total = -1;
  uint32_t bitsConsumed = 0;
};

BlockRead ReadBlockBack(const BitWriter &w, int nC, int maxNumCoeff) {
  std::vector<uint8_t> bytes = w.Bytes();
  QZ264D_BITSTREAM bs{};
  BsInit(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
  TestDecoder t(1, 1);
  t.dec->pBs = &bs;
  BlockRead r;
  r.status = ResidualBlockCavlc(t.dec.get(), r.levels, r.runs, &r.total, nC, maxNumCoeff);
  r.bitsConsumed = bs.uiBitsConsumed;
  return r;
}

// Bits after a block, so that it does not end the data.
void Pad(BitWriter *w) {
  w->Bits("1");
  w->U(32, 0);
}

struct BlockCase {
  const char *name;
  int nC;
  int maxNumCoeff;
  int maxLevel;   // magnitude range of the random levels
  int density;    // percent of non-zero positions
};

const BlockCase kBlockCases[] = {
    {"nC 0, small levels, sparse", 0, 16, 3, 20},
    {"nC 1, mid levels, dense", 1, 16, 40, 80},
    {"nC 3, AC block", 3, 15, 20, 50},
    {"nC 5, large levels", 5, 16, 3000, 60},
    {"nC 9, full blocks with escapes", 9, 16, 20000, 100},
    {"nC 12, AC block, escapes", 12, 15, 9000, 70},
    {"chroma DC", -1, 4, 500, 60},
};

TEST(CavlcBlocks, WrittenBlocksReadBack) {
  std::mt19937 rng(58);
  LevelStats stats;
  for (const BlockCase &c : kBlockCases) {
    SCOPED_TRACE(c.name);
    for (int iter = 0; iter < 400; ++iter) {
      std::vector<int> coeffs(static_cast<size_t>(c.maxNumCoeff), 0);
      for (int &v : coeffs) {
        if (static_cast<int>(rng() % 100) < c.density) {
          // Mostly small values with a tail up to maxLevel.
          int mag = (rng() % 4 == 0) ? static_cast<int>(rng() % c.maxLevel) + 1 : static_cast<int>(rng() % 3) + 1;
          v = (rng() & 1) ? mag : -mag;
        }
      }
      BitWriter w;
      WriteBlock(&w, coeffs, c.nC, c.maxNumCoeff, &stats);
      const size_t blockBits = w.BitCount();
      Pad(&w);
      const BlockRead r = ReadBlockBack(w, c.nC, c.maxNumCoeff);
      ASSERT_EQ(r.status, 0u) << "iteration " << iter;
      ASSERT_EQ(r.bitsConsumed, blockBits) << "iteration " << iter;
      std::vector<int> got(static_cast<size_t>(c.maxNumCoeff), 0);
      int p = -1;
      for (int i = r.total - 1; i >= 0; --i) {
        p += r.runs[i] + 1;
        ASSERT_LT(p, c.maxNumCoeff);
        got[static_cast<size_t>(p)] = r.levels[i];
      }
      ASSERT_EQ(got, coeffs) << "iteration " << iter;
    }
  }
  // The random blocks went through every escape of the level code.
  EXPECT_GT(stats.prefix14, 0);
  EXPECT_GT(stats.prefix15, 0);
  EXPECT_GT(stats.prefix16up, 0);
}

// Level codes at the edges of each escape.
TEST(CavlcBlocks, LevelEscapesAtTheirEdges) {
  // One coefficient of each value, TotalCoeff 1, suffixLength 0 (prefix 14
  // covers levelCode 14..29, prefix 15 up to 4125, then prefix 16 and up),
  // and with 11 coefficients (suffixLength starting at 1).
  const int kValues[] = {2, 8, 9, -8, -9, 16, -16, 17, 2063, -2063, 2064, 2065, 6159, 6160, 14351, 14352, -30000};
  for (int v : kValues) {
    for (int count : {1, 11}) {
      SCOPED_TRACE("level " + std::to_string(v) + ", coefficients " + std::to_string(count));
      std::vector<int> coeffs(16, 0);
      for (int i = 0; i < count; ++i) {
        coeffs[static_cast<size_t>(i)] = 2;
      }
      coeffs[static_cast<size_t>(count - 1)] = v;
      LevelStats stats;
      BitWriter w;
      WriteBlock(&w, coeffs, 0, 16, &stats);
      const size_t blockBits = w.BitCount();
      Pad(&w);
      const BlockRead r = ReadBlockBack(w, 0, 16);
      ASSERT_EQ(r.status, 0u);
      EXPECT_EQ(r.bitsConsumed, blockBits);
      ASSERT_EQ(r.total, count);
      EXPECT_EQ(r.levels[0], v);
    }
  }
}

struct BadBlockCase {
  const char *name;
  const char *bits;
  int nC;
  int maxNumCoeff;
  bool padded;
};

const BadBlockCase kBadBlocks[] = {
    {"coeff_token of sixteen zeros", "0000000000000000", 0, 16, true},
    {"fixed-length coeff_token 000010", "000010", 8, 16, true},
    {"total_zeros of nine zeros after TotalCoeff 1", "01" "0" "000000000", 0, 16, true},
    {"run_before of eleven zeros", "001" "00" "0011" "00000000000", 0, 16, true},
    {"block cut by the end of the data", "0000100", 0, 16, false},
};

TEST(CavlcBlocks, InvalidCodesAreStreamErrors) {
  for (const BadBlockCase &c : kBadBlocks) {
    SCOPED_TRACE(c.name);
    BitWriter w;
    w.Bits(c.bits);
    if (c.padded) {
      Pad(&w);
    }
    EXPECT_EQ(ReadBlockBack(w, c.nC, c.maxNumCoeff).status, QZ264D_ERR_STREAM);
  }
}

// ---------------------------------------------------------------------------
// Macroblock layer

// A decoder ready for the macroblocks of one slice: kernels, residual
// buffer, partition tables, a reference picture, and dequantisation
// entries of 64 (so the residual holds the levels themselves) unless a
// test sets others.
struct MbFixture {
  TestDecoder t;
  mbtest::Picture ref;
  QZ264D_BITSTREAM bs{};
  std::vector<uint8_t> bytes;

  MbFixture(int mbW, int mbH, uint32_t sliceType) : t(mbW, mbH) {
    QZ264D_DECODER *dec = t.dec.get();
    init_arch(dec, 0);
    EXPECT_EQ(MbInit(dec), 0u);
    BlockInit(dec);
    MbReset(dec);
    dec->uiSliceType = sliceType;
    dec->uiFirstMb = 0;
    dec->iSliceQp = 26;
    dec->iSliceQpCb = QP_TO_QPC_MAP[26];
    dec->iSliceQpCr = QP_TO_QPC_MAP[26];
    dec->pBs = &bs;
    ref.Make(mbW, mbH);
    ref.Fill(7);
    dec->RefPicList0[0] = &ref.fs;
    dec->iRefListLen = 1;
    for (auto &list : dec->dequant4x4) {
      for (auto &qp : list) {
        for (uint32_t &e : qp) {
          e = 64;
        }
      }
    }
    for (auto &list : dec->dequant8x8) {
      for (auto &qp : list) {
        for (uint32_t &e : qp) {
          e = 64;
        }
      }
    }
    dec->mbCtx.iSkipRun = -1;
    mbtest::ClearLog();
  }
  QZ264D_DECODER *dec() { return t.dec.get(); }
  void Stream(const BitWriter &w) {
    BitWriter copy = w;
    copy.Trailing();
    bytes = copy.Rbsp();
    BsInit(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  uint32_t Decode(int32_t mb) {
    MbUpdate(dec(), mb);
    const uint32_t st = CavlcDecodeMb(dec());
    if (st == 0) {
      MbSave(dec());
    }
    return st;
  }
};

struct MbErrorCase {
  const char *name;
  uint32_t sliceType;
  void (*write)(BitWriter *);
  std::vector<std::string> messages;
  int32_t refListLen = 3;
};

// Intra 4x4 modes all predicted: transform flag absent, sixteen ones.
void WriteI4x4Modes(BitWriter *w) {
  for (int i = 0; i < 16; ++i) {
    w->U(1, 1);
  }
}

const MbErrorCase kMbErrors[] = {
    {"I slice mb_type 26", QZ264D_SLICE_I, [](BitWriter *w) { w->Ue(26); }, {"CavlcDecodeMb : mb_type error!"}},
    {"P slice mb_type 31", QZ264D_SLICE_P,
     [](BitWriter *w) {
       w->Ue(0);
       w->Ue(31);
     },
     {"CavlcDecodeMb : mb_type error!"}},
    {"intra_chroma_pred_mode 4", QZ264D_SLICE_I,
     [](BitWriter *w) {
       w->Ue(0);
       WriteI4x4Modes(w);
       w->Ue(4);
     },
     {"DecodeIntraMbCavlc : chroma_pred_mode error!"}},
    {"coded_block_pattern 48 (intra)", QZ264D_SLICE_I,
     [](BitWriter *w) {
       w->Ue(0);
       WriteI4x4Modes(w);
       w->Ue(0);
       w->Ue(48);
     },
     {"DecodeCbp : cbp exceeds 47!", "DecodeIntraMbCavlc : DecodeCbp failed!"}},
    {"coded_block_pattern 48 (inter)", QZ264D_SLICE_P,
     [](BitWriter *w) {
       w->Ue(0);  // skip run
       w->Ue(0);  // P_L0_16x16
       w->Ue(0);  // ref_idx
       w->Se(0);  // mvd
       w->Se(0);
       w->Ue(48);
     },
     {"DecodeCbp : cbp exceeds 47!", "CavlcDecodeMb : DecodeCbp failed!"}},
    {"sub_mb_type 4", QZ264D_SLICE_P,
     [](BitWriter *w) {
       w->Ue(0);
       w->Ue(3);  // P_8x8
       w->Ue(0);
       w->Ue(4);
       w->Ue(0);
       w->Ue(0);
     },
     {"CavlcGetP8x8RefMvd : sub_mb_type error!", "CavlcDecodeMb : get refidx and mv failed!"}},
    // Intra16x16 AC block: TotalCoeff 1 with total_zeros 15 starts at
    // position 1 and ends at 16.
    {"Intra16x16 AC position 16", QZ264D_SLICE_I,
     [](BitWriter *w) {
       w->Ue(13);  // Intra16x16 vertical, chroma cbp 0, luma cbp 15
       w->Ue(0);   // chroma DC prediction
       w->Se(0);   // mb_qp_delta
       w->Bits("1");          // DC: no coefficient
       w->Bits("01" "0");     // AC block 0: one trailing one, positive
       w->Bits("000000001");  // total_zeros 15
     },
     {"CavlcResidual : dct4x4 : coeff_idx exceeds 15 in residual zig-zag scan!",
      "DecodeIntraMbCavlc : CavlcResidual failed!"}},
    // Intra16x16 DC block: a run_before above the zeros left pushes the
    // third coefficient to position 16.
    {"Intra16x16 DC position 16", QZ264D_SLICE_I,
     [](BitWriter *w) {
       w->Ue(3);  // Intra16x16 DC, no AC
       w->Ue(0);
       w->Se(0);
       w->Bits("00011" "000");     // three trailing ones
       w->Bits("011");             // total_zeros 7
       w->Bits("00000000001");     // run_before 14 with 7 zeros left
     },
     {"CavlcResidual : i16x16 : coeff_idx exceeds 15 in residual zig-zag scan!",
      "DecodeIntraMbCavlc : CavlcResidual failed!"}},
    {"chroma AC position 16", QZ264D_SLICE_I,
     [](BitWriter *w) {
       w->Ue(0);
       WriteI4x4Modes(w);
       w->Ue(0);
       w->Ue(0);  // cbp 47: luma 15, chroma 2
       w->Se(0);
       for (int k = 0; k < 16; ++k) {
         w->Bits("1");  // empty luma blocks (nC 0)
       }
       w->Bits("01");         // Cb DC: nothing
       w->Bits("01");         // Cr DC: nothing
       w->Bits("01" "0");     // Cb AC block 0: one trailing one
       w->Bits("000000001");  // total_zeros 15
     },
     {"CavlcResidual : chroma ac : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!",
      "DecodeIntraMbCavlc : CavlcResidual failed!"}},
    {"ref_idx above the active count", QZ264D_SLICE_P,
     [](BitWriter *w) {
       w->Ue(0);
       w->Ue(0);
       w->Ue(3);  // ref_idx 3 with three active references
     },
     {"GetP16x16RefMvd : ref_idx exceeds max_ref_idx!", "CavlcDecodeMb : get refidx and mv failed!"}},
    // Three references are active but the list holds two: the third is
    // refused like an index beyond the active count.
    {"ref_idx beyond the list built for the slice", QZ264D_SLICE_P,
     [](BitWriter *w) {
       w->Ue(0);
       w->Ue(0);
       w->Ue(2);
     },
     {"GetP16x16RefMvd : ref_idx exceeds max_ref_idx!", "CavlcDecodeMb : get refidx and mv failed!"},
     2},
    {"16x8 second ref_idx", QZ264D_SLICE_P,
     [](BitWriter *w) {
       w->Ue(0);
       w->Ue(1);
       w->Ue(1);
       w->Ue(5);
     },
     {"GetP16x8RefMvd : second part ref_idx error!", "CavlcDecodeMb : get refidx and mv failed!"}},
    {"8x16 first ref_idx", QZ264D_SLICE_P,
     [](BitWriter *w) {
       w->Ue(0);
       w->Ue(2);
       w->Ue(3);
     },
     {"GetP8x16RefMvd : first part ref_idx error!", "CavlcDecodeMb : get refidx and mv failed!"}},
    {"8x8 ref_idx", QZ264D_SLICE_P,
     [](BitWriter *w) {
       w->Ue(0);
       w->Ue(3);
       for (int b = 0; b < 4; ++b) {
         w->Ue(0);
       }
       w->Ue(0);
       w->Ue(0);
       w->Ue(0);
       w->Ue(9);
     },
     {"CavlcGetP8x8RefMvd : ref_idx error!", "CavlcDecodeMb : get refidx and mv failed!"}},
};

TEST(CavlcMacroblock, StreamErrorsByFreezeMode) {
  for (const MbErrorCase &c : kMbErrors) {
    for (uint32_t freeze : {0u, 1u}) {
      SCOPED_TRACE(std::string(c.name) + (freeze ? ", freeze" : ", conceal"));
      MbFixture f(2, 2, c.sliceType);
      f.dec()->ifFreeze = freeze;
      f.dec()->sh.num_ref_idx_l0_active_minus1 = 2;
      f.dec()->RefPicList0[1] = &f.ref.fs;
      f.dec()->RefPicList0[2] = &f.ref.fs;
      f.dec()->iRefListLen = c.refListLen;
      BitWriter w;
      c.write(&w);
      f.Stream(w);
      const uint32_t st = f.Decode(0);
      EXPECT_EQ(st, freeze ? QZ264D_ERR_STREAM : QZ264D_WARN_CONCEALED);
      ASSERT_EQ(mbtest::LogLines().size(), c.messages.size());
      for (size_t i = 0; i < c.messages.size(); ++i) {
        EXPECT_EQ(mbtest::LogLines()[i], c.messages[i] + "\n");
        EXPECT_EQ(mbtest::LogLevels()[i], freeze ? QZ264D_LOG_ERROR : QZ264D_LOG_WARNING);
      }
    }
  }
}

struct QpCase {
  int32_t qp;
  int32_t delta;
  int32_t expect;
};

TEST(CavlcMacroblock, QpDeltaWrapsAndChromaFollows) {
  const QpCase kCases[] = {{0, -26, 26}, {51, 25, 24}, {26, 0, 26}, {10, -5, 5}, {50, 3, 1}, {0, -1, 51}};
  for (const QpCase &c : kCases) {
    SCOPED_TRACE("QP " + std::to_string(c.qp) + " delta " + std::to_string(c.delta));
    MbFixture f(1, 1, QZ264D_SLICE_I);
    f.t.pps.chroma_qp_index_offset = -3;
    f.t.pps.second_chroma_qp_index_offset = 4;
    f.dec()->iSliceQp = c.qp;
    BitWriter w;
    w.Ue(3);  // Intra16x16 DC, cbp 0
    w.Ue(0);
    w.Se(c.delta);
    w.Bits("1");
    f.Stream(w);
    ASSERT_EQ(f.Decode(0), 0u);
    const QZ264D_MB_CTX &ctx = f.dec()->mbCtx;
    EXPECT_EQ(ctx.iQp, c.expect);
    EXPECT_EQ(ctx.iQpCb, QP_TO_QPC_MAP[std::max(0, std::min(51, c.expect - 3))]);
    EXPECT_EQ(ctx.iQpCr, QP_TO_QPC_MAP[std::max(0, std::min(51, c.expect + 4))]);
  }
}

// An Intra4x4 macroblock with one block of coefficients: dequantisation at
// the block's raster positions, 64-bit products, counts and mask.
TEST(CavlcMacroblock, CoefficientsArePlacedDequantisedAndCounted) {
  MbFixture f(1, 1, QZ264D_SLICE_I);
  QZ264D_DECODER *dec = f.dec();
  // Entry = 100 + raster position; a huge entry at raster 1 (row 0, col 1).
  for (int r = 0; r < 16; ++r) {
    dec->dequant4x4[QZ264D_DQ_INTRA_Y][30][r] = 100 + static_cast<uint32_t>(r);
  }
  dec->dequant4x4[QZ264D_DQ_INTRA_Y][30][1] = 0x40000000u;
  dec->iSliceQp = 30;
  BitWriter w;
  w.Ue(0);
  WriteI4x4Modes(&w);
  w.Ue(0);
  w.Ue(29);  // intra cbp 1: luma 8x8 block 0 only
  w.Se(0);
  // Block 0: levels 3 at zigzag 0, -1 at zigzag 1 (row 0, col 1), 1 at
  // zigzag 3 (row 2, col 0). TotalCoeff 3, TrailingOnes 2.
  std::vector<int> coeffs(16, 0);
  coeffs[0] = 3;
  coeffs[1] = -1;
  coeffs[3] = 1;
  LevelStats stats;
  WriteBlock(&w, coeffs, 0, 16, &stats);
  w.Bits("11");  // block 1: nC 3 (A has 3, B unavailable), empty
  w.Bits("11");  // block 2: nC 3 (B has 3), empty
  w.Bits("1");   // block 3: nC 0, empty
  f.Stream(w);
  ASSERT_EQ(f.Decode(0), 0u);
  const QZ264D_MB_STATE &cur = f.t.states[0];
  const int16_t *res = dec->mbCtx.pResidual;
  EXPECT_EQ(res[0], static_cast<int16_t>((3 * 100 + 32) >> 6));
  // row 0 col 1: transposed index 4; -0x40000000 + 32 >> 6 wraps only when stored
  EXPECT_EQ(res[4], static_cast<int16_t>((-static_cast<int64_t>(0x40000000) + 32) >> 6));
  // row 2 col 0: transposed index 2, raster 8
  EXPECT_EQ(res[2], static_cast<int16_t>((1 * 108 + 32) >> 6));
  EXPECT_EQ(cur.uiCodedMask, 1u);
  EXPECT_EQ(cur.nnzLuma[0], 3);
  for (int r = 1; r < 16; ++r) {
    EXPECT_EQ(cur.nnzLuma[r], 0) << "block " << r;
  }
}

// A run_before from the zerosLeft > 6 column may exceed the zeros left; the
// positions still follow the runs (sum of run + 1 from the last
// coefficient), not total_zeros, and stay inside the block.
TEST(CavlcMacroblock, RunPastTheZerosLeftPlacesByTheRuns) {
  MbFixture f(1, 1, QZ264D_SLICE_I);
  BitWriter w;
  w.Ue(0);
  WriteI4x4Modes(&w);
  w.Ue(0);
  w.Ue(29);  // intra cbp 1: luma 8x8 block 0 only
  w.Se(0);
  w.Bits("001");        // TrailingOnes 2, TotalCoeff 2
  w.Bits("01");         // +1, then -1
  w.Bits("0011");       // total_zeros 7
  w.Bits("000000001");  // run_before 12 with 7 zeros left
  w.Bits("11");         // blocks 1 and 2: nC 2, empty
  w.Bits("11");
  w.Bits("1");          // block 3: nC 0, empty
  f.Stream(w);
  ASSERT_EQ(f.Decode(0), 0u);
  const int16_t *res = f.dec()->mbCtx.pResidual;
  std::vector<int16_t> want(16, 0);
  want[AC_ZIGZAG_SCAN_4x4[13]] = 1;
  want[AC_ZIGZAG_SCAN_4x4[0]] = -1;
  EXPECT_EQ(std::vector<int16_t>(res, res + 16), want);
  EXPECT_EQ(f.t.states[0].nnzLuma[0], 2);
  EXPECT_EQ(f.t.states[0].uiCodedMask, 1u);
}

// P_L0_16x16 with the 8x8 transform: coefficient k of 4x4 sub-block i goes to
// 8x8 zigzag position 4k + i; each sub-block keeps its own count; the 8x8
// table is used at the raster position of the coefficient.
TEST(CavlcMacroblock, Transform8x8InterleavesTheFourSubBlocks) {
  MbFixture f(1, 1, QZ264D_SLICE_P);
  QZ264D_DECODER *dec = f.dec();
  f.t.pps.transform_8x8_mode_flag = 1;
  dec->dequant8x8[QZ264D_DQ_INTER_Y8][26][1] = 128;
  BitWriter w;
  w.Ue(0);
  w.Ue(0);  // P_L0_16x16
  w.Se(0);
  w.Se(0);
  w.Ue(2);  // inter cbp 1
  w.U(1, 1);  // transform_size_8x8_flag
  w.Se(0);
  LevelStats stats;
  std::vector<int> sub0(16, 0), sub1(16, 0), empty(16, 0);
  sub0[1] = -1;  // 8x8 zigzag 4: row 1, col 1
  sub1[0] = 2;   // 8x8 zigzag 1: row 0, col 1
  WriteBlock(&w, sub0, 0, 16, &stats);
  WriteBlock(&w, sub1, 1, 16, &stats);  // nC: A is sub-block 0 (1), B unavailable
  WriteBlock(&w, empty, 1, 16, &stats);  // B is sub-block 0
  WriteBlock(&w, empty, 1, 16, &stats);  // A sub-block 2 (0), B sub-block 1 (1)
  f.Stream(w);
  ASSERT_EQ(f.Decode(0), 0u);
  const QZ264D_MB_STATE &cur = f.t.states[0];
  const int16_t *res = dec->mbCtx.pResidual;
  EXPECT_EQ(cur.uiTransform8x8, 1u);
  EXPECT_EQ(res[8 * 1 + 1], -1);  // transposed index 8 * col + row
  EXPECT_EQ(res[8 * 1 + 0], 4);
  for (int i = 0; i < 64; ++i) {
    if (i != 9 && i != 8) {
      EXPECT_EQ(res[i], 0) << "coefficient " << i;
    }
  }
  EXPECT_EQ(cur.uiCodedMask, 0xFu);
  EXPECT_EQ(cur.nnzLuma[0], 1);
  EXPECT_EQ(cur.nnzLuma[1], 1);
  EXPECT_EQ(cur.nnzLuma[4], 0);
  EXPECT_EQ(cur.nnzLuma[5], 0);
}

// Cb and Cr with their own chroma QPs and their own tables; the DC goes
// through the chroma DC kernel, the AC blocks are placed dequantised.
TEST(CavlcMacroblock, ChromaUsesItsOwnQpAndTable) {
  MbFixture f(1, 1, QZ264D_SLICE_I);
  QZ264D_DECODER *dec = f.dec();
  f.t.pps.chroma_qp_index_offset = -4;
  f.t.pps.second_chroma_qp_index_offset = 6;
  dec->iSliceQp = 30;
  for (int r = 0; r < 16; ++r) {
    dec->dequant4x4[QZ264D_DQ_INTRA_CB][26][r] = 128;
    dec->dequant4x4[QZ264D_DQ_INTRA_CR][34][r] = 192;
  }
  BitWriter w;
  w.Ue(0);
  WriteI4x4Modes(&w);
  w.Ue(0);
  w.Ue(0);  // cbp 47
  w.Se(0);
  for (int k = 0; k < 16; ++k) {
    w.Bits("1");
  }
  LevelStats stats;
  std::vector<int> dc(4, 0), ac(15, 0), none(15, 0), noDc(4, 0);
  dc[0] = 3;
  ac[0] = 2;  // AC scan position 1
  WriteBlock(&w, dc, -1, 4, &stats);
  WriteBlock(&w, noDc, -1, 4, &stats);
  WriteBlock(&w, ac, 0, 15, &stats);    // Cb 0
  WriteBlock(&w, none, 1, 15, &stats);  // Cb 1: A is Cb 0
  WriteBlock(&w, none, 1, 15, &stats);  // Cb 2: B is Cb 0
  WriteBlock(&w, none, 0, 15, &stats);  // Cb 3
  WriteBlock(&w, ac, 0, 15, &stats);    // Cr 0
  WriteBlock(&w, none, 1, 15, &stats);
  WriteBlock(&w, none, 1, 15, &stats);
  WriteBlock(&w, none, 0, 15, &stats);
  f.Stream(w);
  ASSERT_EQ(f.Decode(0), 0u);
  const QZ264D_MB_STATE &cur = f.t.states[0];
  const int16_t *res = dec->mbCtx.pResidual;
  EXPECT_EQ(dec->mbCtx.iQpCb, 26);
  EXPECT_EQ(dec->mbCtx.iQpCr, 34);
  EXPECT_EQ(res[256 + 4], (2 * 128 + 32) >> 6);
  EXPECT_EQ(res[320 + 4], (2 * 192 + 32) >> 6);
  // DC 3 alone: every Cb block gets (3 * 128) >> 7.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(res[256 + 16 * k], 3) << "Cb block " << k;
    EXPECT_EQ(res[320 + 16 * k], 0) << "Cr block " << k;
  }
  EXPECT_EQ(cur.uiCodedMask, 0xF0000u | (1u << 20));
  EXPECT_EQ(cur.nnzChroma[0], 1);
  EXPECT_EQ(cur.nnzChroma[4], 1);
  EXPECT_EQ(cur.nnzChroma[1], 0);
}

// Every coded block holds only the coefficients of its own macroblock,
// whatever the macroblock before left in the buffer. Each block carries one
// coefficient, so every nC is 0 or 1.
TEST(CavlcMacroblock, CodedBlocksHoldOnlyThisMacroblock) {
  MbFixture f(2, 1, QZ264D_SLICE_I);
  QZ264D_DECODER *dec = f.dec();
  BitWriter w;
  LevelStats stats;
  const struct {
    int value;
    int lumaPos;    // scan position in the 4x4 block
    int chromaPos;  // AC scan position (1..15)
  } kMbs[2] = {{5, 15, 15}, {3, 0, 1}};
  for (const auto &mb : kMbs) {
    w.Ue(0);
    WriteI4x4Modes(&w);
    w.Ue(0);
    w.Ue(0);  // cbp 47
    w.Se(0);
    std::vector<int> luma(16, 0), chroma(15, 0), noDc(4, 0);
    luma[static_cast<size_t>(mb.lumaPos)] = mb.value;
    chroma[static_cast<size_t>(mb.chromaPos - 1)] = mb.value;
    for (int k = 0; k < 16; ++k) {
      WriteBlock(&w, luma, 0, 16, &stats);
    }
    WriteBlock(&w, noDc, -1, 4, &stats);
    WriteBlock(&w, noDc, -1, 4, &stats);
    for (int j = 0; j < 8; ++j) {
      WriteBlock(&w, chroma, 0, 15, &stats);
    }
  }
  f.Stream(w);
  ASSERT_EQ(f.Decode(0), 0u);
  ASSERT_EQ(f.Decode(1), 0u);
  EXPECT_EQ(f.t.states[1].uiCodedMask, 0xFF0000u | 0xFFFFu);
  const int16_t *res = dec->mbCtx.pResidual;
  for (int k = 0; k < 24; ++k) {
    const int expectAt = k < 16 ? AC_ZIGZAG_SCAN_4x4[0] : AC_ZIGZAG_SCAN_4x4[1];
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(res[16 * k + i], i == expectAt ? 3 : 0) << "block " << k << " coefficient " << i;
    }
  }
}

TEST(CavlcMacroblock, PcmAlignsReadsSamplesAndLeavesQp) {
  MbFixture f(2, 1, QZ264D_SLICE_I);
  QZ264D_DECODER *dec = f.dec();
  dec->iSliceQp = 33;
  BitWriter w;
  w.Ue(25);  // 9 bits: seven alignment bits follow
  w.AlignZero();
  for (int i = 0; i < 384; ++i) {
    w.U(8, static_cast<uint64_t>((i * 7 + 1) & 0xFF));
  }
  w.Ue(3);  // next macroblock: Intra16x16 DC
  w.Ue(0);
  w.Se(2);
  w.Bits("000011");  // empty DC block with nC 16: A is the PCM macroblock
  f.Stream(w);
  ASSERT_EQ(f.Decode(0), 0u);
  const QZ264D_MB_STATE &pcm = f.t.states[0];
  EXPECT_EQ(pcm.mode, QZ264D_MB_I_PCM);
  EXPECT_EQ(pcm.uiCodedMask, 0xFFFFu);
  EXPECT_EQ(dec->mbCtx.uiCbp, 0x2Fu);
  EXPECT_EQ(dec->mbCtx.iQp, 33);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(pcm.nnzLuma[i], 16);
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pcm.nnzChroma[i], 16);
  }
  EXPECT_EQ(f.t.cur.y.Get(0, 0), 1);
  EXPECT_EQ(f.t.cur.y.Get(15, 15), (255 * 7 + 1) & 0xFF);
  EXPECT_EQ(f.t.cur.u.Get(0, 0), (256 * 7 + 1) & 0xFF);
  EXPECT_EQ(f.t.cur.v.Get(7, 7), (383 * 7 + 1) & 0xFF);
  // The next macroblock's delta applies to the QP before the PCM one.
  ASSERT_EQ(f.Decode(1), 0u) << (mbtest::LogLines().empty() ? "" : mbtest::LogLines()[0]);
  EXPECT_EQ(dec->mbCtx.iQp, 35);
}

struct SkipMb {
  int32_t mb;
  int16_t mvx, mvy;
};

// 2 x 2 macroblocks; the first is P_L0_16x16 with vector (mvdx, mvdy), the
// rest a skip run of three.
TEST(CavlcMacroblock, SkipRunVectorsFollowTheNeighbours) {
  MbFixture f(2, 2, QZ264D_SLICE_P);
  QZ264D_DECODER *dec = f.dec();
  BitWriter w;
  w.Ue(0);   // no skip before the first
  w.Ue(0);   // P_L0_16x16
  w.Se(12);  // mvd = vector (no neighbour)
  w.Se(-8);
  w.Ue(0);   // cbp 0
  w.Ue(3);   // three skipped macroblocks
  f.Stream(w);
  ASSERT_EQ(f.Decode(0), 0u);
  EXPECT_EQ(f.t.states[0].mode, QZ264D_MB_P16X16);
  EXPECT_EQ(f.t.states[0].mv[15][0], 12);
  EXPECT_EQ(f.t.states[0].mv[15][1], -8);
  // Macroblock 1: B unavailable (top row) -> zero. Macroblock 2: A
  // unavailable (left column) -> zero though B moves. Macroblock 3: A is
  // the zero skip of 2 with ref 0 -> zero.
  const SkipMb kExpect[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  for (const SkipMb &e : kExpect) {
    SCOPED_TRACE("macroblock " + std::to_string(e.mb));
    ASSERT_EQ(f.Decode(e.mb), 0u);
    EXPECT_EQ(f.t.states[static_cast<size_t>(e.mb)].mode, QZ264D_MB_PSKIP);
    EXPECT_EQ(f.t.states[static_cast<size_t>(e.mb)].mv[0][0], e.mvx);
    EXPECT_EQ(f.t.states[static_cast<size_t>(e.mb)].mv[0][1], e.mvy);
    EXPECT_EQ(f.t.states[static_cast<size_t>(e.mb)].refIdx[3], 0);
  }
  EXPECT_EQ(dec->mbCtx.iSkipRun, 0);
}

// 3 x 2 macroblocks: 0, 1, 2 and 3 carry vectors, 4 and 5 are skipped and
// predict by median (5 with D standing in for C at the right edge).
TEST(CavlcMacroblock, SkipPredictsByMedianWhenNeighboursMove) {
  MbFixture f(3, 2, QZ264D_SLICE_P);
  BitWriter w;
  w.Ue(0);
  w.Ue(0);
  w.Se(4);  // macroblock 0: (4, 4)
  w.Se(4);
  w.Ue(0);
  w.Ue(0);
  w.Ue(0);
  w.Se(8);  // macroblock 1: only A (4, 4) -> (12, 0)
  w.Se(-4);
  w.Ue(0);
  w.Ue(0);
  w.Ue(0);
  w.Se(0);  // macroblock 2: only A (12, 0) -> (12, 2)
  w.Se(2);
  w.Ue(0);
  w.Ue(0);
  w.Ue(0);
  w.Se(-2);  // macroblock 3: median(0, (4,4), (12,0)) = (4, 0) -> (2, 6)
  w.Se(6);
  w.Ue(0);
  w.Ue(2);  // macroblocks 4 and 5 skipped
  f.Stream(w);
  for (int mb = 0; mb < 6; ++mb) {
    ASSERT_EQ(f.Decode(mb), 0u) << "macroblock " << mb;
  }
  const int16_t kMv[6][2] = {{4, 4}, {12, 0}, {12, 2}, {2, 6}, {12, 2}, {12, 2}};
  for (int mb = 0; mb < 6; ++mb) {
    EXPECT_EQ(f.t.states[mb].mv[0][0], kMv[mb][0]) << "macroblock " << mb;
    EXPECT_EQ(f.t.states[mb].mv[0][1], kMv[mb][1]) << "macroblock " << mb;
  }
  EXPECT_EQ(f.t.states[4].mode, QZ264D_MB_PSKIP);
  EXPECT_EQ(f.t.states[5].mode, QZ264D_MB_PSKIP);
}

// P_8x8 with mixed sub-partitions: geometry pointers, sub-partition counts
// and the vectors of every 4x4 block.
TEST(CavlcMacroblock, SubPartitionsPredictInsideTheMacroblock) {
  MbFixture f(1, 1, QZ264D_SLICE_P);
  QZ264D_DECODER *dec = f.dec();
  BitWriter w;
  w.Ue(0);
  w.Ue(3);  // P_8x8
  w.Ue(3);  // 4x4
  w.Ue(0);  // 8x8
  w.Ue(1);  // 8x4
  w.Ue(2);  // 4x8
  // Block 0, four 4x4: the first has no neighbour (zero prediction), the
  // others predict from inside.
  w.Se(4);
  w.Se(0);  // (4, 0)
  w.Se(0);
  w.Se(0);  // block 1: only A (4, 0) -> (4, 0)
  w.Se(0);
  w.Se(4);  // block 2: A none, B (4,0), C (4,0) -> median(0, 4, 4) = 4 -> (4, 4)
  w.Se(0);
  w.Se(0);  // block 3: A (4,4) B (4,0) C unavailable, D (4,0) -> (4, 0)
  // Block 1 (8x8): A (4,0) [cell 25], B none, C none, D none -> only A: (4, 0)
  w.Se(0);
  w.Se(0);
  // Block 2 (8x4 twice): first: A none, B (4,4) [cell 40], C (4,0) [cell 42]
  // -> median(0, 4, 4), median(0, 4, 0) -> (4, 0); second: B is the first.
  w.Se(0);
  w.Se(0);
  w.Se(2);
  w.Se(2);  // second: only B (4,0) matches -> (6, 2)
  // Block 3 (4x8 twice): first at cell 58: A (2,2) [57], B (4,0) [42], C unavailable -> D (4,0) [41]
  // -> median(2,4,4)=4, median(2,0,0)=0 -> (4, 0); second at 59: A (4,0), B (4,0) [43], C unavailable
  // -> D [42] (4,0) -> (4, 0)
  w.Se(0);
  w.Se(0);
  w.Se(0);
  w.Se(0);
  w.Ue(0);  // cbp 0
  f.Stream(w);
  ASSERT_EQ(f.Decode(0), 0u);
  const QZ264D_MB_CTX &ctx = dec->mbCtx;
  EXPECT_EQ(ctx.pPartGeom[0], ctx.partTables.sub[0][3]);
  EXPECT_EQ(ctx.pPartGeom[1], ctx.partTables.sub[1][0]);
  EXPECT_EQ(ctx.pPartGeom[2], ctx.partTables.sub[2][1]);
  EXPECT_EQ(ctx.pPartGeom[3], ctx.partTables.sub[3][2]);
  EXPECT_EQ(ctx.uiSubPartNum[0], 4);
  EXPECT_EQ(ctx.uiSubPartNum[2], 2);
  const QZ264D_MB_STATE &s = f.t.states[0];
  EXPECT_EQ(s.uiSubPartFlag, 1);
  // Raster 4x4 vectors.
  const int16_t kMv[16][2] = {{4, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 4}, {4, 0}, {4, 0}, {4, 0},
                              {4, 0}, {4, 0}, {4, 0}, {4, 0}, {6, 2}, {6, 2}, {4, 0}, {4, 0}};
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(s.mv[r][0], kMv[r][0]) << "block " << r;
    EXPECT_EQ(s.mv[r][1], kMv[r][1]) << "block " << r;
  }
}

} // namespace
