// Variable-length code tables of the CAVLC reader (ITU-T H.264 Tables 9-5,
// 9-7 to 9-10) and the raster positions of the scans, built at compile time;
// for qz264d_cavlc.cpp only (internal linkage).
#ifndef QZ264D_CAVLC_TABLES_H
#define QZ264D_CAVLC_TABLES_H

#include <stdint.h>

#include <array>

namespace {

// ---------------------------------------------------------------------------
// Variable-length code tables. Each table is looked up with the count of
// leading zeros of a 32-bit peek (0..16) and the four bits after the first
// one; codes without a one cover every row from their length on.

struct VlcCode {
  // Written as 0 and 1 characters in transmission order. BuildLzTable skips spaces, so they may be
  // used for grouping without changing the code length.
  const char *bits;
  uint8_t value;
};

// One slot of a lookup table: how many bits the matched code takes and what it decodes to. Since 0
// is also a legitimate value, only len tells an empty slot from a real code.
struct VlcEntry {
  uint8_t len; // 0: no code
  uint8_t value;
};

// Rows 0 to 16 inclusive. There is no row for a longer run of zeros, so an index formed from a
// count above 16 would run past the end of the table.
constexpr int kLzRows = 17;
using LzTable = std::array<VlcEntry, kLzRows * 16>;

// Fills one slot and refuses to overwrite it. If one code were a prefix of another, both would
// claim a common slot, so this check proves each table prefix-free. The tables are constexpr
// variables, so reaching the throw makes the build fail rather than raising anything at run time.
constexpr void SetEntry(LzTable &t, int idx, int len, uint8_t value) {
  if (t[idx].len != 0) {
    throw "codes overlap"; // stops the constant evaluation
  }
  t[idx] = VlcEntry{static_cast<uint8_t>(len), value};
}

// Turns a code list into direct lookup slots: the row is the number of zeros before the first one,
// the column the four bits after it. A code with fewer than four such bits is repeated over every
// column that starts with them. For example "00011" has three leading zeros and the suffix 1, so
// it fills columns 8 to 15 of row 3, indices 56 to 63, each with len 5.
template <size_t N>
constexpr LzTable BuildLzTable(const VlcCode (&codes)[N]) {
  // Value initialisation matters: it sets every len to 0, which SetEntry reads as free and which
  // remains as the mark of an invalid code wherever nothing is written.
  LzTable t{};
  for (size_t i = 0; i < N; ++i) {
    // len counts all digits of the code, including the leading zeros and the first one, because it
    // is the number of bits the code occupies in the stream.
    int len = 0, lz = 0, suffix = 0, suffixLen = 0;
    bool one = false;
    for (const char *b = codes[i].bits; *b; ++b) {
      if (*b == ' ') {
        continue;
      }
      ++len;
      if (!one) {
        if (*b == '1') {
          one = true;
        } else {
          ++lz;
        }
      } else {
        suffix = 2 * suffix + (*b - '0');
        ++suffixLen;
      }
    }
    // A code of zeros only does not end at a first one, so the bits that follow may add to the
    // counted zeros. "000" can be seen with 3, 4 or more leading zeros and has to match in each of
    // those rows, in all 16 columns.
    if (!one) {
      for (int row = lz; row < kLzRows; ++row) {
        for (int s = 0; s < 16; ++s) {
          SetEntry(t, row * 16 + s, len, codes[i].value);
        }
      }
    } else {
      // Tested before the shifts below, since a suffix of more than four bits would make the shift
      // count negative, and a row of 17 or more would lie outside the table.
      if (suffixLen > 4 || lz >= kLzRows) {
        throw "code too long for the table";
      }
      // Number of columns that share the code, one for each pattern of the bits behind it: a
      // suffix of one bit leaves three free bits and thus 8 columns, a full four-bit suffix just
      // 1.
      const int span = 1 << (4 - suffixLen);
      for (int j = 0; j < span; ++j) {
        SetEntry(t, lz * 16 + (suffix << (4 - suffixLen)) + j, len, codes[i].value);
      }
    }
  }
  return t;
}

// coeff_token values: TotalCoeff * 4 + TrailingOnes (Table 9-5).
#define CT(tc, t1) static_cast<uint8_t>((tc) * 4 + (t1))

// Codes for nC 0 and 1, up to 16 bits long. TrailingOnes is at most 3, so it fits the low two bits
// of the value, and the largest value, 16 * 4 + 3 = 67, fits a byte. "000000000000001" has 14
// leading zeros and takes all of row 14 with value 53; rows 15 and 16 stay empty, so 15 or more
// zeros decode to len 0.
constexpr VlcCode kCoeffToken0[] = {
    {"1", CT(0, 0)},
    {"000101", CT(1, 0)},           {"01", CT(1, 1)},
    {"00000111", CT(2, 0)},         {"000100", CT(2, 1)},           {"001", CT(2, 2)},
    {"000000111", CT(3, 0)},        {"00000110", CT(3, 1)},         {"0000101", CT(3, 2)},
    {"00011", CT(3, 3)},
    {"0000000111", CT(4, 0)},       {"000000110", CT(4, 1)},        {"00000101", CT(4, 2)},
    {"000011", CT(4, 3)},
    {"00000000111", CT(5, 0)},      {"0000000110", CT(5, 1)},       {"000000101", CT(5, 2)},
    {"0000100", CT(5, 3)},
    {"0000000001111", CT(6, 0)},    {"00000000110", CT(6, 1)},      {"0000000101", CT(6, 2)},
    {"00000100", CT(6, 3)},
    {"0000000001011", CT(7, 0)},    {"0000000001110", CT(7, 1)},    {"00000000101", CT(7, 2)},
    {"000000100", CT(7, 3)},
    {"0000000001000", CT(8, 0)},    {"0000000001010", CT(8, 1)},    {"0000000001101", CT(8, 2)},
    {"0000000100", CT(8, 3)},
    {"00000000001111", CT(9, 0)},   {"00000000001110", CT(9, 1)},   {"0000000001001", CT(9, 2)},
    {"00000000100", CT(9, 3)},
    {"00000000001011", CT(10, 0)},  {"00000000001010", CT(10, 1)},  {"00000000001101", CT(10, 2)},
    {"0000000001100", CT(10, 3)},
    {"000000000001111", CT(11, 0)}, {"000000000001110", CT(11, 1)}, {"00000000001001", CT(11, 2)},
    {"00000000001100", CT(11, 3)},
    {"000000000001011", CT(12, 0)}, {"000000000001010", CT(12, 1)}, {"000000000001101", CT(12, 2)},
    {"00000000001000", CT(12, 3)},
    {"0000000000001111", CT(13, 0)}, {"000000000000001", CT(13, 1)}, {"000000000001001", CT(13, 2)},
    {"000000000001100", CT(13, 3)},
    {"0000000000001011", CT(14, 0)}, {"0000000000001110", CT(14, 1)}, {"0000000000001101", CT(14, 2)},
    {"000000000001000", CT(14, 3)},
    {"0000000000000111", CT(15, 0)}, {"0000000000001010", CT(15, 1)}, {"0000000000001001", CT(15, 2)},
    {"0000000000001100", CT(15, 3)},
    {"0000000000000100", CT(16, 0)}, {"0000000000000110", CT(16, 1)}, {"0000000000000101", CT(16, 2)},
    {"0000000000001000", CT(16, 3)},
};

// Codes for nC 2 and 3, from 2 to 14 bits. "11" and "10" split row 0 into columns 8 to 15 and 0 to
// 7. The last row in use is 12, from "0000000000001".
constexpr VlcCode kCoeffToken2[] = {
    {"11", CT(0, 0)},
    {"001011", CT(1, 0)},         {"10", CT(1, 1)},
    {"000111", CT(2, 0)},         {"00111", CT(2, 1)},          {"011", CT(2, 2)},
    {"0000111", CT(3, 0)},        {"001010", CT(3, 1)},         {"001001", CT(3, 2)},
    {"0101", CT(3, 3)},
    {"00000111", CT(4, 0)},       {"000110", CT(4, 1)},         {"000101", CT(4, 2)},
    {"0100", CT(4, 3)},
    {"00000100", CT(5, 0)},       {"0000110", CT(5, 1)},        {"0000101", CT(5, 2)},
    {"00110", CT(5, 3)},
    {"000000111", CT(6, 0)},      {"00000110", CT(6, 1)},       {"00000101", CT(6, 2)},
    {"001000", CT(6, 3)},
    {"00000001111", CT(7, 0)},    {"000000110", CT(7, 1)},      {"000000101", CT(7, 2)},
    {"000100", CT(7, 3)},
    {"00000001011", CT(8, 0)},    {"00000001110", CT(8, 1)},    {"00000001101", CT(8, 2)},
    {"0000100", CT(8, 3)},
    {"000000001111", CT(9, 0)},   {"00000001010", CT(9, 1)},    {"00000001001", CT(9, 2)},
    {"000000100", CT(9, 3)},
    {"000000001011", CT(10, 0)},  {"000000001110", CT(10, 1)},  {"000000001101", CT(10, 2)},
    {"00000001100", CT(10, 3)},
    {"000000001000", CT(11, 0)},  {"000000001010", CT(11, 1)},  {"000000001001", CT(11, 2)},
    {"00000001000", CT(11, 3)},
    {"0000000001111", CT(12, 0)}, {"0000000001110", CT(12, 1)}, {"0000000001101", CT(12, 2)},
    {"000000001100", CT(12, 3)},
    {"0000000001011", CT(13, 0)}, {"0000000001010", CT(13, 1)}, {"0000000001001", CT(13, 2)},
    {"0000000001100", CT(13, 3)},
    {"0000000000111", CT(14, 0)}, {"00000000001011", CT(14, 1)}, {"0000000000110", CT(14, 2)},
    {"0000000001000", CT(14, 3)},
    {"00000000001001", CT(15, 0)}, {"00000000001000", CT(15, 1)}, {"00000000001010", CT(15, 2)},
    {"0000000000001", CT(15, 3)},
    {"00000000000111", CT(16, 0)}, {"00000000000110", CT(16, 1)}, {"00000000000101", CT(16, 2)},
    {"00000000000100", CT(16, 3)},
};

// Codes for nC 4 to 7, from 4 to 10 bits. The eight codes that begin with a one take two columns
// each and fill row 0 exactly.
constexpr VlcCode kCoeffToken4[] = {
    {"1111", CT(0, 0)},
    {"001111", CT(1, 0)},     {"1110", CT(1, 1)},
    {"001011", CT(2, 0)},     {"01111", CT(2, 1)},      {"1101", CT(2, 2)},
    {"001000", CT(3, 0)},     {"01100", CT(3, 1)},      {"01110", CT(3, 2)},     {"1100", CT(3, 3)},
    {"0001111", CT(4, 0)},    {"01010", CT(4, 1)},      {"01011", CT(4, 2)},     {"1011", CT(4, 3)},
    {"0001011", CT(5, 0)},    {"01000", CT(5, 1)},      {"01001", CT(5, 2)},     {"1010", CT(5, 3)},
    {"0001001", CT(6, 0)},    {"001110", CT(6, 1)},     {"001101", CT(6, 2)},    {"1001", CT(6, 3)},
    {"0001000", CT(7, 0)},    {"001010", CT(7, 1)},     {"001001", CT(7, 2)},    {"1000", CT(7, 3)},
    {"00001111", CT(8, 0)},   {"0001110", CT(8, 1)},    {"0001101", CT(8, 2)},   {"01101", CT(8, 3)},
    {"00001011", CT(9, 0)},   {"00001110", CT(9, 1)},   {"0001010", CT(9, 2)},   {"001100", CT(9, 3)},
    {"000001111", CT(10, 0)}, {"00001010", CT(10, 1)},  {"00001101", CT(10, 2)}, {"0001100", CT(10, 3)},
    {"000001011", CT(11, 0)}, {"000001110", CT(11, 1)}, {"00001001", CT(11, 2)}, {"00001100", CT(11, 3)},
    {"000001000", CT(12, 0)}, {"000001010", CT(12, 1)}, {"000001101", CT(12, 2)}, {"00001000", CT(12, 3)},
    {"0000001101", CT(13, 0)}, {"000000111", CT(13, 1)}, {"000001001", CT(13, 2)}, {"000001100", CT(13, 3)},
    {"0000001001", CT(14, 0)}, {"0000001100", CT(14, 1)}, {"0000001011", CT(14, 2)}, {"0000001010", CT(14, 3)},
    {"0000000101", CT(15, 0)}, {"0000001000", CT(15, 1)}, {"0000000111", CT(15, 2)}, {"0000000110", CT(15, 3)},
    {"0000000001", CT(16, 0)}, {"0000000100", CT(16, 1)}, {"0000000011", CT(16, 2)}, {"0000000010", CT(16, 3)},
};

// Chroma DC of a 2x2 block, so TotalCoeff ends at 4. The code for four coefficients with three
// trailing ones is all zeros: it fills rows 7 to 16 with len 7 and value 19.
constexpr VlcCode kCoeffTokenChromaDc[] = {
    {"01", CT(0, 0)},
    {"000111", CT(1, 0)}, {"1", CT(1, 1)},
    {"000100", CT(2, 0)}, {"000110", CT(2, 1)},  {"001", CT(2, 2)},
    {"000011", CT(3, 0)}, {"0000011", CT(3, 1)}, {"0000010", CT(3, 2)},  {"000101", CT(3, 3)},
    {"000010", CT(4, 0)}, {"00000011", CT(4, 1)}, {"00000010", CT(4, 2)}, {"0000000", CT(4, 3)},
};

#undef CT

// total_zeros for 4x4 blocks (Tables 9-7, 9-8), by TotalCoeff 1..15.
constexpr VlcCode kTz1[] = {{"1", 0},        {"011", 1},       {"010", 2},        {"0011", 3},
                            {"0010", 4},     {"00011", 5},     {"00010", 6},      {"000011", 7},
                            {"000010", 8},   {"0000011", 9},   {"0000010", 10},   {"00000011", 11},
                            {"00000010", 12}, {"000000011", 13}, {"000000010", 14}, {"000000001", 15}};
// The table for TotalCoeff n lists total_zeros 0 to 16 - n, because coefficients and zeros
// together cannot exceed 16 positions; here that gives 0 to 14. From this table on, each one
// contains an all-zero code, while the table for TotalCoeff 1 has none and leaves rows 9 to 16
// empty.
constexpr VlcCode kTz2[] = {{"111", 0},   {"110", 1},   {"101", 2},    {"100", 3},    {"011", 4},
                            {"0101", 5},  {"0100", 6},  {"0011", 7},   {"0010", 8},   {"00011", 9},
                            {"00010", 10}, {"000011", 11}, {"000010", 12}, {"000001", 13}, {"000000", 14}};
constexpr VlcCode kTz3[] = {{"0101", 0},  {"111", 1},   {"110", 2},    {"101", 3},    {"0100", 4},
                            {"0011", 5},  {"100", 6},   {"011", 7},    {"0010", 8},   {"00011", 9},
                            {"00010", 10}, {"000001", 11}, {"00001", 12}, {"000000", 13}};
constexpr VlcCode kTz4[] = {{"00011", 0}, {"111", 1},  {"0101", 2},  {"0100", 3},   {"110", 4},
                            {"101", 5},   {"100", 6},  {"0011", 7},  {"011", 8},    {"0010", 9},
                            {"00010", 10}, {"00001", 11}, {"00000", 12}};
constexpr VlcCode kTz5[] = {{"0101", 0}, {"0100", 1}, {"0011", 2}, {"111", 3},    {"110", 4},   {"101", 5},
                            {"100", 6},  {"011", 7},  {"0010", 8}, {"00001", 9}, {"0001", 10}, {"00000", 11}};
constexpr VlcCode kTz6[] = {{"000001", 0}, {"00001", 1}, {"111", 2}, {"110", 3},  {"101", 4},   {"100", 5},
                            {"011", 6},    {"010", 7},   {"0001", 8}, {"001", 9}, {"000000", 10}};
constexpr VlcCode kTz7[] = {{"000001", 0}, {"00001", 1}, {"101", 2},  {"100", 3}, {"011", 4},
                            {"11", 5},     {"010", 6},   {"0001", 7}, {"001", 8}, {"000000", 9}};
constexpr VlcCode kTz8[] = {{"000001", 0}, {"0001", 1}, {"00001", 2}, {"011", 3},   {"11", 4},
                            {"10", 5},     {"010", 6},  {"001", 7},   {"000000", 8}};
constexpr VlcCode kTz9[] = {{"000001", 0}, {"000000", 1}, {"0001", 2}, {"11", 3},
                            {"10", 4},     {"001", 5},    {"01", 6},   {"00001", 7}};
constexpr VlcCode kTz10[] = {{"00001", 0}, {"00000", 1}, {"001", 2}, {"11", 3}, {"10", 4}, {"01", 5}, {"0001", 6}};
constexpr VlcCode kTz11[] = {{"0000", 0}, {"0001", 1}, {"001", 2}, {"010", 3}, {"1", 4}, {"011", 5}};
constexpr VlcCode kTz12[] = {{"0000", 0}, {"0001", 1}, {"01", 2}, {"1", 3}, {"001", 4}};
constexpr VlcCode kTz13[] = {{"000", 0}, {"001", 1}, {"1", 2}, {"01", 3}};
constexpr VlcCode kTz14[] = {{"00", 0}, {"01", 1}, {"1", 2}};
// The smallest case of the 4x4 set: "1" fills row 0, and "0" fills rows 1 to 16 with len 1.
constexpr VlcCode kTz15[] = {{"0", 0}, {"1", 1}};

// total_zeros for chroma DC 2x2 (Table 9-9a), by TotalCoeff 1..3.
constexpr VlcCode kTzDc1[] = {{"1", 0}, {"01", 1}, {"001", 2}, {"000", 3}};
// The same bound with four positions: TotalCoeff 2 leaves room for 0 to 2 zeros.
constexpr VlcCode kTzDc2[] = {{"1", 0}, {"01", 1}, {"00", 2}};
constexpr VlcCode kTzDc3[] = {{"1", 0}, {"0", 1}};

// run_before (Table 9-10), by zerosLeft 1..6 and above 6.
constexpr VlcCode kRun1[] = {{"1", 0}, {"0", 1}};
constexpr VlcCode kRun2[] = {{"1", 0}, {"01", 1}, {"00", 2}};
constexpr VlcCode kRun3[] = {{"11", 0}, {"10", 1}, {"01", 2}, {"00", 3}};
constexpr VlcCode kRun4[] = {{"11", 0}, {"10", 1}, {"01", 2}, {"001", 3}, {"000", 4}};
constexpr VlcCode kRun5[] = {{"11", 0}, {"10", 1}, {"011", 2}, {"010", 3}, {"001", 4}, {"000", 5}};
// The values do not follow the numeric order of the codes here: "000" is a run of 1 and "100" a
// run of 6.
constexpr VlcCode kRun6[] = {{"11", 0}, {"000", 1}, {"001", 2}, {"011", 3}, {"010", 4}, {"101", 5}, {"100", 6}};
// Shared by every zerosLeft above 6, so it lists all runs up to 14. The lookup itself does not
// limit the run to zerosLeft: at zerosLeft 7 the code "0000000001" still gives 13.
constexpr VlcCode kRun7[] = {{"111", 0},       {"110", 1},        {"101", 2},         {"100", 3},
                             {"011", 4},       {"010", 5},        {"001", 6},         {"0001", 7},
                             {"00001", 8},     {"000001", 9},     {"0000001", 10},    {"00000001", 11},
                             {"000000001", 12}, {"0000000001", 13}, {"00000000001", 14}};

// Ordered by rising nC: 0 to 1, 2 to 3, 4 to 7. Larger nC uses kCoeffTokenFlc, which has a
// different index.
constexpr LzTable kCoeffTokenTables[3] = {BuildLzTable(kCoeffToken0), BuildLzTable(kCoeffToken2),
                                          BuildLzTable(kCoeffToken4)};
constexpr LzTable kCoeffTokenDcTable = BuildLzTable(kCoeffTokenChromaDc);
// Indexed by TotalCoeff - 1, so TotalCoeff 0 and 16 have no entry; neither case carries a
// total_zeros code.
constexpr LzTable kTotalZerosTables[15] = {
    BuildLzTable(kTz1),  BuildLzTable(kTz2),  BuildLzTable(kTz3),  BuildLzTable(kTz4),  BuildLzTable(kTz5),
    BuildLzTable(kTz6),  BuildLzTable(kTz7),  BuildLzTable(kTz8),  BuildLzTable(kTz9),  BuildLzTable(kTz10),
    BuildLzTable(kTz11), BuildLzTable(kTz12), BuildLzTable(kTz13), BuildLzTable(kTz14), BuildLzTable(kTz15)};
constexpr LzTable kTotalZerosDcTables[3] = {BuildLzTable(kTzDc1), BuildLzTable(kTzDc2), BuildLzTable(kTzDc3)};
// Indexed by the smaller of zerosLeft and 7, minus 1. With zerosLeft 0 there is no run to read and
// no table for it.
constexpr LzTable kRunBeforeTables[7] = {BuildLzTable(kRun1), BuildLzTable(kRun2), BuildLzTable(kRun3),
                                         BuildLzTable(kRun4), BuildLzTable(kRun5), BuildLzTable(kRun6),
                                         BuildLzTable(kRun7)};

// run_before by its first three bits: the codes of up to three bits of
// each table (len 0: a longer code, only after 000 with zerosLeft > 6).
constexpr std::array<std::array<VlcEntry, 8>, 7> BuildRunBefore3() {
  std::array<std::array<VlcEntry, 8>, 7> t{};
  for (int z = 0; z < 7; ++z) {
    for (int p = 0; p < 8; ++p) {
      // p is the next three bits, and this finds their row. For p = 0 the true zero count is
      // unknown, so the last row is used: an all-zero code of any length reaches it, while in the
      // table for zerosLeft above 6 it is empty and yields len 0.
      const int lz = p >= 4 ? 0 : (p >= 2 ? 1 : (p == 1 ? 2 : kLzRows - 1));
      // Drops the leading zeros and the first one, then aligns the remaining bits to the four-bit
      // column, with zeros for the unknown ones. p = 5 (101) gives (10 & 7) << 1 = 4, which in the
      // table for zerosLeft 6 is the slot of "101", run 5.
      const int suffix = lz < 3 ? ((p << (lz + 1)) & 7) << 1 : 0;
      const VlcEntry e = kRunBeforeTables[z][lz * 16 + suffix];
      if (e.len <= 3) {
        t[z][p] = e;
      }
    }
  }
  return t;
}
// First index as in kRunBeforeTables, second the three-bit peek. With zerosLeft 3, the peeks 010
// and 011 both give len 2 and run 2, so the third bit is left for the next code.
constexpr std::array<std::array<VlcEntry, 8>, 7> kRunBefore3 = BuildRunBefore3();

// nC >= 8: six-bit code, TotalCoeff - 1 in the top four bits, TrailingOnes
// in the low two; 000011 is TotalCoeff 0.
constexpr std::array<VlcEntry, 64> BuildFlcTable() {
  std::array<VlcEntry, 64> t{};
  for (int code = 0; code < 64; ++code) {
    const int tc = (code >> 2) + 1;
    const int t1 = code & 3;
    // By the general rule code 3 would mean one coefficient with three trailing ones, which is
    // impossible, so that pattern is free to stand for an empty block. It must be tested first, as
    // the next condition would leave it without a code.
    if (code == 3) {
      t[code] = VlcEntry{6, 0};
    } else if (t1 <= tc) {
      t[code] = VlcEntry{6, static_cast<uint8_t>(tc * 4 + t1)};
    }
  }
  return t;
}
constexpr std::array<VlcEntry, 64> kCoeffTokenFlc = BuildFlcTable();

// coded_block_pattern by codeNum (Table 9-4, chroma formats 1 and 2).
constexpr uint8_t kCbpIntra[48] = {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
                                   16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
                                   8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};
// The low four bits flag the 8x8 luma blocks and the bits above hold the chroma state 0 to 2, so
// 47 is 15 + 2 * 16, everything coded. codeNum 0 means 47 for intra but 0 for inter, so the two
// tables are not interchangeable. Both end at codeNum 47, and a larger one has no entry.
constexpr uint8_t kCbpInter[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                                   14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                                   17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};

// Transposed coefficient index -> raster position of the dequantisation
// tables.
constexpr std::array<uint8_t, 16> BuildRaster4x4() {
  std::array<uint8_t, 16> t{};
  for (int i = 0; i < 16; ++i) {
    // Swaps row and column: index 6 becomes 2 * 4 + 1 = 9. Applying the mapping again returns 6,
    // so the same table converts in both directions.
    t[i] = static_cast<uint8_t>((i & 3) * 4 + (i >> 2));
  }
  return t;
}
constexpr std::array<uint8_t, 64> BuildRaster8x8() {
  std::array<uint8_t, 64> t{};
  for (int i = 0; i < 64; ++i) {
    // The same swap with a stride of 8: index 10 becomes 2 * 8 + 1 = 17.
    t[i] = static_cast<uint8_t>((i & 7) * 8 + (i >> 3));
  }
  return t;
}
constexpr std::array<uint8_t, 16> kRaster4x4 = BuildRaster4x4();
constexpr std::array<uint8_t, 64> kRaster8x8 = BuildRaster8x8();

}  // namespace

#endif  // QZ264D_CAVLC_TABLES_H
