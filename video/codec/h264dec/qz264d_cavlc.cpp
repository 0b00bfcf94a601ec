// CAVLC macroblock layer (ITU-T H.264 7.3.5, 9.2): mb_skip_run, mb_type,
// prediction syntax, coded_block_pattern, mb_qp_delta and the coefficient
// blocks. Coefficients are dequantised as they are placed in the residual
// buffer; the macroblock is then handed to reconstruction.
#include <string.h>

#include <array>

#include "qz264d_bitstream_inline.h"
#include "qz264d_cavlc_tables.h"
#include "qz264d_internal.h"

namespace {

constexpr int8_t kRefUnavailable = -2;
constexpr int kMaxCoeff = 16;

// ---------------------------------------------------------------------------
// Bit access

#define QZ264D_CAVLC_INLINE inline __attribute__((always_inline))

// Word A is refilled about once per 32 bits; kept out of the readers' line.
__attribute__((noinline)) void Refill(QZ264D_BITSTREAM *bs) { BsFillCacheFast(bs); }

// The reader's own calls serve the end of the data; while word A holds the
// bits these work on it directly (same values, position and statuses).
QZ264D_CAVLC_INLINE uint32_t Peek32(QZ264D_BITSTREAM *bs) {
  if (bs->iValidA < 32) {
    Refill(bs);
  }
  return bs->uiCacheA;
}

// Word A with at least `need` valid bits unless the data end first; the
// bits past the valid ones are zero.
QZ264D_CAVLC_INLINE uint32_t PeekAtLeast(QZ264D_BITSTREAM *bs, int32_t need) {
  if (bs->iValidA < need) {
    Refill(bs);
  }
  return bs->uiCacheA;
}

QZ264D_CAVLC_INLINE void Drop(QZ264D_BITSTREAM *bs, int32_t n) {
  bs->uiCacheA = n >= 32 ? 0u : bs->uiCacheA << n;
  bs->iValidA -= n;
  bs->uiBitsConsumed += static_cast<uint32_t>(n);
}

QZ264D_CAVLC_INLINE uint32_t Skip(QZ264D_BITSTREAM *bs, int32_t n) {
  if (n <= bs->iValidA) {
    Drop(bs, n);
    return 0;
  }
  uint32_t v = 0;
  return BsReadNbitsFast(bs, n, &v);
}

// n from 1 to 32.
QZ264D_CAVLC_INLINE uint32_t ReadBits(QZ264D_BITSTREAM *bs, int32_t n, uint32_t *pValue) {
  if (n <= bs->iValidA) {
    *pValue = bs->uiCacheA >> (32 - n);
    Drop(bs, n);
    return 0;
  }
  return BsReadNbitsFast(bs, n, pValue);
}

// Looks up and consumes one code of at most maxLen bits; 0xF020400B when
// none matches. An entry does not depend on the bits after its code, so
// maxLen valid bits are enough for the lookup.
QZ264D_CAVLC_INLINE VlcEntry LzLookup(const LzTable &table, uint32_t v) {
  int lz = v ? __builtin_clz(v) : 32;
  if (lz > kLzRows - 1) {
    lz = kLzRows - 1;
  }
  const uint32_t suffix = (v << (lz + 1)) >> 28;
  return table[lz * 16 + suffix];
}

QZ264D_CAVLC_INLINE uint32_t ReadLzCode(QZ264D_BITSTREAM *bs, const LzTable &table, int32_t maxLen, int32_t *pValue) {
  const VlcEntry e = LzLookup(table, PeekAtLeast(bs, maxLen));
  if (e.len == 0) {
    return QZ264D_ERR_STREAM;
  }
  *pValue = e.value;
  return Skip(bs, e.len);
}

inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }

inline int32_t PredictNc(const uint8_t *nnz, int32_t cell) {
  const int32_t s = nnz[cell - 1] + nnz[cell - 16];
  return s < QZ264D_NNZ_UNAVAILABLE ? (s + 1) >> 1 : (s & (QZ264D_NNZ_UNAVAILABLE - 1));
}

inline int16_t Dequant(int32_t level, uint32_t scale) {
  return static_cast<int16_t>((static_cast<int64_t>(level) * scale + 32) >> 6);
}

bool IsIntraMode(int32_t mode) { return mode < 4; }

void ApplyQpDelta(QZ264D_DECODER *dec, int32_t iDelta) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  int32_t qp = (ctx->iQp + iDelta + 52) % 52;
  if (qp < 0 || qp > 51) {
    qp = qp > 0 ? 51 : 0;
  }
  ctx->iQp = qp;
  const QZ264D_PPS *pps = dec->pActivePps;
  ctx->iQpCb = QP_TO_QPC_MAP[Clip3(0, 51, qp + pps->chroma_qp_index_offset)];
  ctx->iQpCr = QP_TO_QPC_MAP[Clip3(0, 51, qp + pps->second_chroma_qp_index_offset)];
}

void ReadQpDelta(QZ264D_DECODER *dec) { ApplyQpDelta(dec, SeVFast(dec->pBs)); }

// Counts of the current macroblock from the cache into its record.
// Luma rows start at cells 24, 40, 56, 72; chroma rows (two cells) at 20,
// 36 (Cb) and 68, 84 (Cr).
constexpr int kLumaRowCell[4] = {24, 40, 56, 72};
constexpr int kChromaRowCell[4] = {20, 36, 68, 84};

void SaveCounts(QZ264D_DECODER *dec) {
  const uint8_t *nnz = dec->nbCache.nnz;
  QZ264D_MB_STATE *cur = dec->mbCtx.pCur;
  memcpy(cur->nnzLuma + 0, nnz + kLumaRowCell[0], 4);
  memcpy(cur->nnzLuma + 4, nnz + kLumaRowCell[1], 4);
  memcpy(cur->nnzLuma + 8, nnz + kLumaRowCell[2], 4);
  memcpy(cur->nnzLuma + 12, nnz + kLumaRowCell[3], 4);
  memcpy(cur->nnzChroma + 0, nnz + kChromaRowCell[0], 2);
  memcpy(cur->nnzChroma + 2, nnz + kChromaRowCell[1], 2);
  memcpy(cur->nnzChroma + 4, nnz + kChromaRowCell[2], 2);
  memcpy(cur->nnzChroma + 6, nnz + kChromaRowCell[3], 2);
}

void SetCurrentCounts(QZ264D_DECODER *dec, uint8_t count) {
  uint8_t *nnz = dec->nbCache.nnz;
  // fixed cells, so the stores need no table
  memset(nnz + kLumaRowCell[0], count, 4);
  memset(nnz + kLumaRowCell[1], count, 4);
  memset(nnz + kLumaRowCell[2], count, 4);
  memset(nnz + kLumaRowCell[3], count, 4);
  memset(nnz + kChromaRowCell[0], count, 2);
  memset(nnz + kChromaRowCell[1], count, 2);
  memset(nnz + kChromaRowCell[2], count, 2);
  memset(nnz + kChromaRowCell[3], count, 2);
}

// Vectors of the current macroblock from the cache into its record.
void SaveMotion(QZ264D_DECODER *dec) {
  const QZ264D_NB_CACHE *cache = &dec->nbCache;
  QZ264D_MB_STATE *cur = dec->mbCtx.pCur;
  for (int y = 0; y < 4; ++y) {
    memcpy(cur->mv[4 * y], cache->mv[kLumaRowCell[y]], sizeof(cur->mv[0]) * 4);
  }
  for (int b = 0; b < 4; ++b) {
    cur->refIdx[b] = cache->refIdx[BLOCK_8X8_SCAN[b]];
  }
}

void FillRef(QZ264D_NB_CACHE *cache, int32_t cell, int32_t w, int32_t h, int32_t ref) {
  for (int y = 0; y < h; ++y) {
    memset(cache->refIdx + cell + 16 * y, ref, static_cast<size_t>(w));
  }
}

void FillMv(QZ264D_NB_CACHE *cache, int32_t cell, int32_t w, int32_t h, int32_t mvx, int32_t mvy) {
  // one 32-bit store per cell
  const int16_t pair[2] = {static_cast<int16_t>(mvx), static_cast<int16_t>(mvy)};
  uint32_t bits;
  memcpy(&bits, pair, sizeof(bits));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      memcpy(cache->mv[cell + 16 * y + x], &bits, sizeof(bits));
    }
  }
}

// Reads mvd_l0 of a partition, adds it to the prediction and writes the
// vector into the cells it covers.
void DecodePartitionMv(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, int32_t cell, int32_t w, int32_t h, int32_t ref,
                       int32_t shape) {
  QZ264D_NB_CACHE *cache = &dec->nbCache;
  const int32_t mvp = GetMvp(cache->refIdx, cache->mv, ref, w, cell, shape);
  const int32_t mvdx = SeVFast(bs);
  const int32_t mvdy = SeVFast(bs);
  const int16_t mvx = static_cast<int16_t>(static_cast<int16_t>(mvp & 0xFFFF) + mvdx);
  const int16_t mvy = static_cast<int16_t>(static_cast<int16_t>(static_cast<uint32_t>(mvp) >> 16) + mvdy);
  FillMv(cache, cell, w, h, mvx, mvy);
}

// ref_idx_l0 of one partition: 0 when a single reference is active. A value
// beyond the active count or beyond the list built for the slice is refused.
bool ReadRefIdx(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, int32_t *pRef) {
  const uint32_t range = dec->sh.num_ref_idx_l0_active_minus1;
  uint32_t v = 0;
  if (range > 0) {
    TeVFast(bs, &v, range);
    if (v > range) {
      return false;
    }
  }
  if (static_cast<int32_t>(v) >= dec->iRefListLen || dec->RefPicList0[v] == nullptr) {
    return false;
  }
  *pRef = static_cast<int32_t>(v);
  return true;
}

void SetWholeMbPartition(QZ264D_MB_CTX *ctx) {
  // whole 4-byte rows
  memset(ctx->uiSubPartNum, 1, sizeof(ctx->uiSubPartNum));
  memset(ctx->uiSubPartWidth, 8, sizeof(ctx->uiSubPartWidth));
  memset(ctx->uiSubPartHeight, 8, sizeof(ctx->uiSubPartHeight));
  memset(ctx->uiSubMbType, 0, sizeof(ctx->uiSubMbType));
}

} // namespace

// ---------------------------------------------------------------------------
// Code readers

namespace {

// coeff_token by nC (negative: chroma DC); TotalCoeff * 4 + TrailingOnes.
QZ264D_CAVLC_INLINE uint32_t ReadCoeffToken(QZ264D_BITSTREAM *bs, int32_t iNc, int32_t *pValue) {
  if (iNc < 0) {
    return ReadLzCode(bs, kCoeffTokenDcTable, 8, pValue);
  }
  if (iNc >= 8) {
    const VlcEntry e = kCoeffTokenFlc[PeekAtLeast(bs, 6) >> 26];
    if (e.len == 0) {
      return QZ264D_ERR_STREAM;
    }
    *pValue = e.value;
    return Skip(bs, 6);
  }
  return ReadLzCode(bs, kCoeffTokenTables[iNc < 2 ? 0 : (iNc < 4 ? 1 : 2)], 16, pValue);
}

} // namespace

uint32_t CeTotalCoeffTrailingOnes(QZ264D_BITSTREAM *bs, int32_t *piTrailingOnes, int32_t *piTotalCoeff, int32_t iNc) {
  int32_t value = 0;
  const uint32_t status = ReadCoeffToken(bs, iNc < 0 ? 0 : iNc, &value);
  *piTotalCoeff = value >> 2;
  *piTrailingOnes = value & 3;
  return status;
}

uint32_t CeTotalCoeffTrailingOnesChromaDC(QZ264D_BITSTREAM *bs, int32_t *piTrailingOnes, int32_t *piTotalCoeff) {
  int32_t value = 0;
  const uint32_t status = ReadCoeffToken(bs, -1, &value);
  *piTotalCoeff = value >> 2;
  *piTrailingOnes = value & 3;
  return status;
}

namespace {

QZ264D_CAVLC_INLINE uint32_t ReadTotalZeros(QZ264D_BITSTREAM *bs, bool chromaDc, int32_t iTotalCoeff,
                                            int32_t *piTotalZeros) {
  *piTotalZeros = 0;
  if (iTotalCoeff < 1 || iTotalCoeff > (chromaDc ? 3 : 15)) {
    return QZ264D_ERR_STREAM;
  }
  return chromaDc ? ReadLzCode(bs, kTotalZerosDcTables[iTotalCoeff - 1], 3, piTotalZeros)
                  : ReadLzCode(bs, kTotalZerosTables[iTotalCoeff - 1], 9, piTotalZeros);
}

} // namespace

uint32_t CeTotalZeros(QZ264D_BITSTREAM *bs, int32_t *piTotalZeros, int32_t iTotalCoeff) {
  return ReadTotalZeros(bs, false, iTotalCoeff, piTotalZeros);
}

uint32_t CeTotalZerosChromaDC(QZ264D_BITSTREAM *bs, int32_t *piTotalZeros, int32_t iTotalCoeff) {
  return ReadTotalZeros(bs, true, iTotalCoeff, piTotalZeros);
}

namespace {

// zerosLeft above 0.
QZ264D_CAVLC_INLINE uint32_t ReadRunBefore(QZ264D_BITSTREAM *bs, int32_t iZerosLeft, int32_t *piRunBefore) {
  const int table = (iZerosLeft > 6 ? 7 : iZerosLeft) - 1;
  const VlcEntry e = kRunBefore3[table][PeekAtLeast(bs, 11) >> 29];
  if (e.len != 0) {
    *piRunBefore = e.value;
    return Skip(bs, e.len);
  }
  return ReadLzCode(bs, kRunBeforeTables[table], 11, piRunBefore);
}

} // namespace

uint32_t CeRunBefore(QZ264D_BITSTREAM *bs, int32_t *piRunBefore, int32_t iZerosLeft) {
  *piRunBefore = 0;
  if (iZerosLeft < 1) {
    return QZ264D_ERR_STREAM;
  }
  return ReadRunBefore(bs, iZerosLeft, piRunBefore);
}

uint32_t CeLevelPrefix(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, int32_t *piLevelPrefix) {
  const uint32_t v = Peek32(bs);
  int32_t prefix;
  uint32_t status;
  if (v != 0) {
    prefix = __builtin_clz(v);
    status = Skip(bs, prefix + 1);
  } else {
    prefix = 32; // no one within 32 bits; far beyond any valid level
    status = Skip(bs, 32);
  }
  if (status != 0 && prefix >= 16) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "CeLevelPrefix:leading_zeros bigger than 16!");
  }
  *piLevelPrefix = prefix;
  return 0;
}

// ---------------------------------------------------------------------------
// One coefficient block
//
// The block readers keep the next 64 bits of the reader in registers for the
// length of a macroblock's residual; near the end of the data refills go
// through the record, and every read has the values, bit position and
// statuses of the reader's calls.

namespace {

struct BlockBits {
  QZ264D_BITSTREAM *bs;
  uint64_t w;         // next bits from bit 63 on, zeros below the valid ones
  int32_t valid;      // valid bits of w (0 to 64)
  uint32_t consumed;  // bit position
  const uint8_t *p;   // next byte to load
  const uint8_t *end; // past the last byte that may be loaded
};

// Words A and B of the record side by side.
QZ264D_CAVLC_INLINE void BitsLoad(BlockBits *r) {
  const QZ264D_BITSTREAM *bs = r->bs;
  r->w = (static_cast<uint64_t>(bs->uiCacheA) << 32) | (static_cast<uint64_t>(bs->uiCacheB) << (32 - bs->iValidA));
  r->valid = bs->iValidA + bs->iValidB;
  r->consumed = bs->uiBitsConsumed;
  r->p = bs->pBuf + bs->iLoadPos;
  r->end = bs->pBuf + bs->iLoadEnd;
}

QZ264D_CAVLC_INLINE void BitsStore(const BlockBits *r) {
  QZ264D_BITSTREAM *bs = r->bs;
  bs->uiCacheA = static_cast<uint32_t>(r->w >> 32);
  if (r->valid > 32) {
    bs->iValidA = 32;
    bs->uiCacheB = static_cast<uint32_t>(r->w);
    bs->iValidB = r->valid - 32;
  } else {
    bs->iValidA = r->valid;
    bs->uiCacheB = 0;
    bs->iValidB = 0;
  }
  bs->iLoadPos = static_cast<int32_t>(r->p - bs->pBuf);
  bs->uiBitsConsumed = r->consumed;
}

// The top 32 bits with at least `need` (up to 32) valid unless the data end
// first. Whole bytes are loaded eight at a time; near the end the record
// fills its words.
QZ264D_CAVLC_INLINE uint32_t BitsPeek(BlockBits *r, int32_t need) {
  if (r->valid < need) {
    if (r->end - r->p >= 8) {
      // whole bytes only; the bits of a part byte stay zero
      const int32_t bytes = (63 - r->valid) >> 3;
      const int32_t valid = r->valid + 8 * bytes;
      r->w |= (BsLoadBe64(r->p) >> r->valid) & (~0ull << (64 - valid));
      r->p += bytes;
      r->valid = valid;
    } else {
      BitsStore(r);
      Refill(r->bs);
      BitsLoad(r);
    }
  }
  return static_cast<uint32_t>(r->w >> 32);
}

// n below 32 and at most the valid bits.
QZ264D_CAVLC_INLINE void BitsDrop(BlockBits *r, int32_t n) {
  r->w <<= n;
  r->valid -= n;
  r->consumed += static_cast<uint32_t>(n);
}

__attribute__((noinline)) uint32_t SkipSlow(QZ264D_BITSTREAM *bs, int32_t n) {
  uint32_t v = 0;
  return BsReadNbitsFast(bs, n, &v);
}

__attribute__((noinline)) uint32_t ReadBitsSlow(QZ264D_BITSTREAM *bs, int32_t n, uint32_t *pValue) {
  return BsReadNbitsFast(bs, n, pValue);
}

// n from 1 to 31.
QZ264D_CAVLC_INLINE uint32_t BitsSkip(BlockBits *r, int32_t n) {
  if (n <= r->valid) {
    BitsDrop(r, n);
    return 0;
  }
  BitsStore(r);
  const uint32_t status = SkipSlow(r->bs, n);
  BitsLoad(r);
  return status;
}

// n from 1 to 31.
QZ264D_CAVLC_INLINE uint32_t BitsRead(BlockBits *r, int32_t n, uint32_t *pValue) {
  if (n <= r->valid) {
    *pValue = static_cast<uint32_t>(r->w >> (64 - n));
    BitsDrop(r, n);
    return 0;
  }
  BitsStore(r);
  const uint32_t status = ReadBitsSlow(r->bs, n, pValue);
  BitsLoad(r);
  return status;
}

// ReadLzCode on the block reader.
QZ264D_CAVLC_INLINE uint32_t BitsLzCode(BlockBits *r, const LzTable &table, int32_t maxLen, int32_t *pValue) {
  const VlcEntry e = LzLookup(table, BitsPeek(r, maxLen));
  if (e.len == 0) {
    return QZ264D_ERR_STREAM;
  }
  *pValue = e.value;
  return BitsSkip(r, e.len);
}

// levelCode of a level whose prefix or suffix does not fit in word A, or
// that uses the escapes of level_prefix 14 and above (clause 9.2.2.1).
__attribute__((noinline)) uint32_t LevelCodeSlow(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, int32_t suffixLength,
                                                 int32_t *pLevelCode) {
  int32_t prefix = 0;
  CeLevelPrefix(dec, bs, &prefix);
  int32_t levelCode = (prefix < 15 ? prefix : 15) << suffixLength;
  int32_t suffixSize = suffixLength;
  if (prefix == 14 && suffixLength == 0) {
    suffixSize = 4;
  } else if (prefix >= 15) {
    suffixSize = prefix - 3;
  }
  if (suffixSize > 0) {
    uint32_t suffix = 0;
    if (ReadBits(bs, suffixSize, &suffix) != 0) {
      return QZ264D_ERR_STREAM;
    }
    levelCode += static_cast<int32_t>(suffix);
  }
  if (prefix >= 15 && suffixLength == 0) {
    levelCode += 15;
  }
  if (prefix >= 16) {
    levelCode += (1 << (prefix - 3)) - 4096;
  }
  *pLevelCode = levelCode;
  return 0;
}

// run_before by zerosLeft (1 to 15) and the next three bits.
constexpr std::array<std::array<VlcEntry, 8>, 16> BuildRunBeforeByZeros() {
  std::array<std::array<VlcEntry, 8>, 16> t{};
  for (int z = 1; z < 16; ++z) {
    t[z] = kRunBefore3[(z > 6 ? 7 : z) - 1];
  }
  return t;
}
constexpr std::array<std::array<VlcEntry, 8>, 16> kRunBeforeByZeros = BuildRunBeforeByZeros();

// |level| above which suffixLength grows, by suffixLength (none at 6).
constexpr int32_t kSuffixGrow[7] = {0, 3, 6, 12, 24, 48, 0x7FFFFFFF};

// One block as read: levels[i] in stream order (last coefficient first);
// runs[i] as read for i below numRuns, 0 after them (the last coefficient's
// run is lastRun); runSum: all runs together.
struct BlockCoeffs {
  int32_t levels[kMaxCoeff];
  int32_t runs[kMaxCoeff];
  int32_t total;
  int32_t numRuns;
  int32_t lastRun;
  int32_t runSum;
};

// coeff_token, levels, total_zeros and run_before of one block (clause
// 9.2); blk->total is TotalCoeff (0 on a failure).
template <bool ChromaDc>
QZ264D_CAVLC_INLINE uint32_t ReadBlock(QZ264D_DECODER *dec, BlockBits *r, int32_t iNc, int32_t iMaxNumCoeff,
                                       BlockCoeffs *blk) {
  int32_t token = 0;
  uint32_t status;
  int32_t *levels = blk->levels;
  blk->total = 0;
  if (ChromaDc) {
    status = BitsLzCode(r, kCoeffTokenDcTable, 8, &token);
  } else if (iNc >= 8) {
    const VlcEntry e = kCoeffTokenFlc[BitsPeek(r, 6) >> 26];
    if (e.len == 0) {
      return QZ264D_ERR_STREAM;
    }
    token = e.value;
    status = BitsSkip(r, 6);
  } else {
    status = BitsLzCode(r, kCoeffTokenTables[iNc < 2 ? 0 : (iNc < 4 ? 1 : 2)], 16, &token);
  }
  if (status != 0) {
    return status;
  }
  const int32_t tc = token >> 2;
  const int32_t t1 = token & 3;
  if (tc == 0) {
    return 0;
  }
  if (tc > kMaxCoeff) {
    return QZ264D_ERR_STREAM;
  }

  if (t1 > 0) {
    uint32_t signs = 0;
    if (BitsRead(r, t1, &signs) != 0) {
      return QZ264D_ERR_STREAM;
    }
    // sign bits first to last in bits t1 - 1 .. 0
    signs <<= 3 - t1;
    levels[0] = 1 - static_cast<int32_t>((signs >> 1) & 2u);
    levels[1] = 1 - static_cast<int32_t>(signs & 2u);
    levels[2] = 1 - static_cast<int32_t>((signs << 1) & 2u);
  }

  int32_t suffixLength = (tc > 10 && t1 < 3) ? 1 : 0;
  // the first level after fewer than three trailing ones is at least 2
  int32_t bump = t1 < 3 ? 2 : 0;
  for (int i = t1; i < tc; ++i) {
    int32_t levelCode;
    const uint32_t v = BitsPeek(r, 21);
    const int32_t lz = v ? __builtin_clz(v) : 32;
    const int32_t len = lz + 1 + suffixLength;
    if (lz < 14 && len <= r->valid) {
      // prefix and suffix inside word A: the len bits are 1 << suffixLength
      // plus the suffix
      levelCode = static_cast<int32_t>((static_cast<uint32_t>(lz - 1) << suffixLength) + (v >> (32 - len)));
      BitsDrop(r, len);
    } else {
      BitsStore(r);
      status = LevelCodeSlow(dec, r->bs, suffixLength, &levelCode);
      BitsLoad(r);
      if (status != 0) {
        return status;
      }
    }
    levelCode += bump;
    bump = 0;
    // even codes positive, odd negative
    const int32_t neg = -(levelCode & 1);
    const int32_t absLevel = (levelCode + 2) >> 1;
    levels[i] = (absLevel ^ neg) - neg;
    suffixLength += suffixLength == 0 ? 1 : 0;
    suffixLength += absLevel > kSuffixGrow[suffixLength] ? 1 : 0;
  }

  int32_t totalZeros = 0;
  if (tc < iMaxNumCoeff) {
    if (ChromaDc) {
      if (tc > 3) {
        return QZ264D_ERR_STREAM;
      }
      status = BitsLzCode(r, kTotalZerosDcTables[tc - 1], 3, &totalZeros);
    } else {
      if (tc > 15) {
        return QZ264D_ERR_STREAM;
      }
      status = BitsLzCode(r, kTotalZerosTables[tc - 1], 9, &totalZeros);
    }
    if (status != 0) {
      return status;
    }
  }
  int32_t zerosLeft = totalZeros;
  // the runs not read stay 0; fixed size, so no loop of its own
  memset(blk->runs, 0, sizeof(blk->runs));
  int i = 0;
  for (; i < tc - 1 && zerosLeft > 0; ++i) {
    int32_t run = 0;
    // zerosLeft is at most 15 here
    const VlcEntry e = kRunBeforeByZeros[zerosLeft][BitsPeek(r, 11) >> 29];
    if (e.len != 0) {
      run = e.value;
      status = BitsSkip(r, e.len);
    } else {
      status = BitsLzCode(r, kRunBeforeTables[(zerosLeft > 6 ? 7 : zerosLeft) - 1], 11, &run);
    }
    if (status != 0) {
      return status;
    }
    blk->runs[i] = run;
    zerosLeft -= run;
  }
  blk->numRuns = i;
  blk->lastRun = zerosLeft > 0 ? zerosLeft : 0;
  // a run past zerosLeft (possible only in the zerosLeft > 6 table) adds
  // to the zeros
  blk->runSum = totalZeros - zerosLeft + blk->lastRun;
  blk->total = tc;
  return 0;
}

} // namespace

uint32_t ResidualBlockCavlc(QZ264D_DECODER *dec, int32_t *piLevels, int32_t *piRuns, int32_t *piTotalCoeff,
                            int32_t iNc, int32_t iMaxNumCoeff) {
  BlockBits r;
  r.bs = dec->pBs;
  BitsLoad(&r);
  BlockCoeffs blk;
  const uint32_t status = iNc < 0 ? ReadBlock<true>(dec, &r, iNc, iMaxNumCoeff, &blk)
                                  : ReadBlock<false>(dec, &r, iNc, iMaxNumCoeff, &blk);
  BitsStore(&r);
  *piTotalCoeff = blk.total;
  for (int i = 0; i < blk.total; ++i) {
    piLevels[i] = blk.levels[i];
    piRuns[i] = i < blk.numRuns ? blk.runs[i] : (i == blk.total - 1 ? blk.lastRun : 0);
  }
  return status;
}

// ---------------------------------------------------------------------------
// coded_block_pattern

uint32_t DecodeCbp(QZ264D_DECODER *dec) {
  uint32_t codeNum = 0;
  UeVFast(dec->pBs, &codeNum);
  if (codeNum > 47) {
    return QZ264D_MB_ERROR(dec, "DecodeCbp : cbp exceeds 47!");
  }
  dec->mbCtx.uiCbp = dec->mbCtx.pCur->mode == QZ264D_MB_I_NXN ? kCbpIntra[codeNum] : kCbpInter[codeNum];
  return 0;
}

// ---------------------------------------------------------------------------
// Residual

namespace {


// Where a block's coefficients go.
enum PlaceKind {
  kPlaceLumaDc,   // raw levels, LUMA_DC_ZIGZAG_SCAN
  kPlaceChromaDc, // raw levels, CHROMA_DC_SCAN
  kPlace4x4,      // dequantised, AC_ZIGZAG_SCAN_4x4
  kPlace8x8,      // dequantised, every fourth position of AC_ZIGZAG_SCAN_8x8
};

// Raster entry of the dequantisation table for each zig-zag position (the
// frame scans of clause 8.5.6 and 8.5.7).
constexpr uint8_t kZigzagRaster4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr uint8_t kZigzagRaster8x8[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Reads one block and stores its coefficients in dst as they are placed:
// positions from start - 1 plus the runs, from the last coefficient
// backwards. dq: the dequantisation table at the QP (unused for DC blocks);
// i4: the interleaved 4x4 part of an 8x8 block; clearCount: coefficients of
// dst cleared before the first is stored (0: none). *pPosOk is false when a
// position passes maxPos.
template <int Kind>
QZ264D_CAVLC_INLINE uint32_t ReadPlaced(QZ264D_DECODER *dec, BlockBits *r, int32_t nC, int32_t maxNumCoeff,
                                        int32_t start, int32_t maxPos, int16_t *dst, const uint32_t *dq, int32_t i4,
                                        int32_t clearCount, int32_t *pTotal, bool *pPosOk) {
  BlockCoeffs blk;
  *pPosOk = true;
  const uint32_t status = ReadBlock<Kind == kPlaceChromaDc>(dec, r, nC, maxNumCoeff, &blk);
  const int32_t total = blk.total;
  *pTotal = total;
  if (status != 0 || total == 0) {
    return status;
  }
  // the first coefficient read is the highest position; the others follow
  // below it
  int32_t pos = start - 1 + total + blk.runSum;
  if (pos > maxPos) {
    *pPosOk = false;
    return 0;
  }
  if (clearCount > 0) {
    dec->dsp.pfMemset(dst, clearCount * sizeof(int16_t), 0, clearCount * sizeof(int16_t));
  }
  const auto place = [dst, dq, i4](int32_t p, int32_t level) {
    if (Kind == kPlaceLumaDc) {
      dst[LUMA_DC_ZIGZAG_SCAN[p]] = static_cast<int16_t>(level);
    } else if (Kind == kPlaceChromaDc) {
      dst[CHROMA_DC_SCAN[p]] = static_cast<int16_t>(level);
    } else if (Kind == kPlace4x4) {
      dst[AC_ZIGZAG_SCAN_4x4[p]] = Dequant(level, dq[kZigzagRaster4x4[p]]);
    } else {
      dst[AC_ZIGZAG_SCAN_8x8[4 * p + i4]] = Dequant(level, dq[kZigzagRaster8x8[4 * p + i4]]);
    }
  };
  for (int i = 0; i < total; ++i) {
    place(pos, blk.levels[i]);
    pos -= blk.runs[i] + 1;
  }
  return 0;
}

QZ264D_CAVLC_INLINE uint32_t ResidualBody(QZ264D_DECODER *dec, BlockBits *r) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  QZ264D_MB_STATE *cur = ctx->pCur;
  uint8_t *nnz = dec->nbCache.nnz;
  int16_t *res = ctx->pResidual;
  const bool intra = IsIntraMode(cur->mode);
  const uint32_t cbp = ctx->uiCbp;
  const int32_t qp = ctx->iQp;
  uint32_t mask = 0;
  int32_t total = 0;
  bool posOk = true;

  // Reconstruction reads only the blocks of the coded mask, so a block is
  // cleared when it receives its first coefficient.
  SetCurrentCounts(dec, 0);
  cur->uiCodedMask = 0;

  const uint32_t *lumaDq = dec->dequant4x4[intra ? QZ264D_DQ_INTRA_Y : QZ264D_DQ_INTER_Y][qp];

  if (cur->mode == QZ264D_MB_I16X16) {
    if (ReadPlaced<kPlaceLumaDc>(dec, r, PredictNc(nnz, BLOCK_4X4_SCAN[0]), 16, 0, 15, res, nullptr, 0, 256, &total,
                                 &posOk) != 0) {
      return QZ264D_MB_ERROR(dec, "CavlcResidual : i16x16 : ResidualBlockCavlc failed!");
    }
    if (!posOk) {
      return QZ264D_MB_ERROR(dec, "CavlcResidual : i16x16 : coeff_idx exceeds 15 in residual zig-zag scan!");
    }
    if (total > 0) {
      dec->dsp.pfLumaDcDequantIdct(res, static_cast<int32_t>(lumaDq[0]));
      mask = 0xFFFF;
    }
    const int32_t acClear = mask != 0 ? 0 : 16;
    if ((cbp & 15) == 15) {
      for (int k = 0; k < 16; ++k) {
        const int cell = BLOCK_4X4_SCAN[k];
        if (ReadPlaced<kPlace4x4>(dec, r, PredictNc(nnz, cell), 15, 1, 15, res + 16 * k, lumaDq, 0, acClear, &total,
                                  &posOk) != 0) {
          return QZ264D_MB_ERROR(dec, "CavlcResidual : dct4x4 : ResidualBlockCavlc failed!");
        }
        if (!posOk) {
          return QZ264D_MB_ERROR(dec, "CavlcResidual : dct4x4 : coeff_idx exceeds 15 in residual zig-zag scan!");
        }
        nnz[cell] = static_cast<uint8_t>(total);
        if (total > 0) {
          mask |= 1u << k;
        }
      }
    }
  } else if (cur->uiTransform8x8) {
    const uint32_t *dq8 = dec->dequant8x8[intra ? QZ264D_DQ_INTRA_Y8 : QZ264D_DQ_INTER_Y8][qp];
    for (int b8 = 0; b8 < 4; ++b8) {
      if (!(cbp & (1u << b8))) {
        continue;
      }
      int16_t *b = res + 64 * b8;
      bool any = false;
      for (int i4 = 0; i4 < 4; ++i4) {
        const int cell = BLOCK_4X4_SCAN[4 * b8 + i4];
        if (ReadPlaced<kPlace8x8>(dec, r, PredictNc(nnz, cell), 16, 0, 15, b, dq8, i4, any ? 0 : 64, &total,
                                  &posOk) != 0) {
          return QZ264D_MB_ERROR(dec, "CavlcResidual : dct8x8 : ResidualBlockCavlc failed in sub4x4 part!");
        }
        if (!posOk) {
          return QZ264D_MB_ERROR(
              dec, "CavlcResidual : 8x8 dct : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!");
        }
        nnz[cell] = static_cast<uint8_t>(total);
        any = any || total > 0;
      }
      if (any) {
        mask |= 0xFu << (4 * b8);
      }
    }
  } else {
    for (int k = 0; k < 16; ++k) {
      if (!(cbp & (1u << (k >> 2)))) {
        continue;
      }
      const int cell = BLOCK_4X4_SCAN[k];
      if (ReadPlaced<kPlace4x4>(dec, r, PredictNc(nnz, cell), 16, 0, 15, res + 16 * k, lumaDq, 0, 16, &total,
                                &posOk) != 0) {
        return QZ264D_MB_ERROR(dec, "CavlcResidual : dct4x4 : ResidualBlockCavlc failed!");
      }
      if (!posOk) {
        return QZ264D_MB_ERROR(dec, "CavlcResidual : dct4x4 : coeff_idx exceeds 15 in residual zig-zag scan!");
      }
      if (total > 0) {
        mask |= 1u << k;
      }
      nnz[cell] = static_cast<uint8_t>(total);
    }
  }

  const uint32_t chroma = cbp >> 4;
  if (chroma != 0) {
    const int32_t qpc[2] = {ctx->iQpCb, ctx->iQpCr};
    const int list0 = intra ? QZ264D_DQ_INTRA_CB : QZ264D_DQ_INTER_CB;
    bool dcCleared[2] = {false, false};
    for (int c = 0; c < 2; ++c) {
      int16_t *b = res + 256 + 64 * c;
      if (ReadPlaced<kPlaceChromaDc>(dec, r, -1, 4, 0, 3, b, nullptr, 0, 64, &total, &posOk) != 0) {
        return QZ264D_MB_ERROR(dec, "CavlcResidual : chroma dc : ResidualBlockCavlc failed!");
      }
      if (!posOk) {
        return QZ264D_MB_ERROR(dec, "CavlcResidual : chroma dc : the coeff_idx exceeds 3 in 2x2 residual zig-zag scan!");
      }
      if (total > 0) {
        dcCleared[c] = true;
        dec->dsp.pfChromaDcIdct(b, static_cast<int32_t>(dec->dequant4x4[list0 + c][qpc[c]][0]));
        mask |= 0xFu << (16 + 4 * c);
      }
    }
    if (chroma == 2) {
      for (int j = 0; j < 8; ++j) {
        const int c = j >> 2;
        const int cell = BLOCK_4X4_SCAN_EX[16 + j];
        if (ReadPlaced<kPlace4x4>(dec, r, PredictNc(nnz, cell), 15, 1, 15, res + 256 + 16 * j,
                                  dec->dequant4x4[list0 + c][qpc[c]], 0, dcCleared[c] ? 0 : 16, &total,
                                  &posOk) != 0) {
          return QZ264D_MB_ERROR(dec, "CavlcResidual : chroma ac : ResidualBlockCavlc failed!");
        }
        if (!posOk) {
          return QZ264D_MB_ERROR(dec,
                                 "CavlcResidual : chroma ac : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!");
        }
        nnz[cell] = static_cast<uint8_t>(total);
        if (total > 0) {
          mask |= 1u << (16 + j);
        }
      }
    }
  }
  cur->uiCodedMask = mask;
  return 0;
}

} // namespace

uint32_t CavlcResidual(QZ264D_DECODER *dec) {
  BlockBits r;
  r.bs = dec->pBs;
  BitsLoad(&r);
  const uint32_t status = ResidualBody(dec, &r);
  BitsStore(&r);
  return status;
}

// ---------------------------------------------------------------------------
// Intra macroblocks

uint32_t CavlcGetI4x4PredMode(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs) {
  QZ264D_MB_STATE *cur = dec->mbCtx.pCur;
  int8_t *modes = dec->nbCache.intraModes;
  if (dec->pActivePps->transform_8x8_mode_flag) {
    uint32_t flag = 0;
    if (BsRead1BitsFast(bs, &flag) != 0) {
      return QZ264D_ERR_STREAM;
    }
    cur->uiTransform8x8 = flag;
  }
  const bool is8x8 = cur->uiTransform8x8 != 0;
  const int count = is8x8 ? 4 : 16;
  for (int k = 0; k < count; ++k) {
    const int cell = is8x8 ? BLOCK_8X8_SCAN[k] : BLOCK_4X4_SCAN[k];
    int32_t pred = modes[cell - 1] < modes[cell - 16] ? modes[cell - 1] : modes[cell - 16];
    if (pred < 0) {
      pred = 2;
    }
    uint32_t flag = 0;
    if (BsRead1BitsFast(bs, &flag) != 0) {
      return QZ264D_ERR_STREAM;
    }
    int32_t mode = pred;
    if (!flag) {
      uint32_t rem = 0;
      if (ReadBits(bs, 3, &rem) != 0) {
        return QZ264D_ERR_STREAM;
      }
      mode = static_cast<int32_t>(rem) + (static_cast<int32_t>(rem) >= pred ? 1 : 0);
    }
    modes[cell] = static_cast<int8_t>(mode);
    if (is8x8) {
      modes[cell + 1] = static_cast<int8_t>(mode);
      modes[cell + 16] = static_cast<int8_t>(mode);
      modes[cell + 17] = static_cast<int8_t>(mode);
    }
  }
  return 0;
}

uint32_t DecodeIntraMbCavlc(QZ264D_DECODER *dec, uint32_t uiMbType) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  QZ264D_MB_STATE *cur = ctx->pCur;
  QZ264D_BITSTREAM *bs = dec->pBs;
  const bool constrained = dec->uiSliceType == QZ264D_SLICE_P && dec->pActivePps->constrained_intra_pred_flag;

  SetWholeMbPartition(ctx);
  ctx->uiPartNum = 1;
  ctx->uiPartWidth = 16;
  ctx->uiPartHeight = 16;
  ctx->pPartGeom[0] = ctx->partTables.p16x16;
  cur->uiTransform8x8 = 0;
  ctx->uiCbp = 0;
  if (uiMbType == 0) {
    cur->mode = QZ264D_MB_I_NXN;
  } else if (uiMbType <= 24) {
    cur->mode = QZ264D_MB_I16X16;
    ctx->uiI16x16PredMode = static_cast<uint8_t>((uiMbType - 1) % 4);
    ctx->uiCbp = (((uiMbType - 1) / 4) % 3) << 4;
    if (uiMbType >= 13) {
      ctx->uiCbp |= 15;
    }
  } else {
    cur->mode = QZ264D_MB_I_PCM;
  }
  if (constrained) {
    ConstrainedIntraPredMbUpdate(dec);
  }

  if (cur->mode == QZ264D_MB_I_PCM) {
    if (bs->uiBitsConsumed & 7u) {
      BsByteAlign(bs, 0);
    }
    if (DecodeIntraPcm(dec, bs) != QZ264D_OK) {
      // samples missing: the macroblock is concealed with the rest
      return QZ264D_MB_ERROR(dec, "DecodeIntraMbCavlc : pcm samples can't be decoded!");
    }
    // Neighbours see 16 coefficients in every block; the running QP stays
    // that before this macroblock.
    ctx->uiCbp = 0x2F;
    ctx->uiChromaPredMode = 0;
    cur->uiCodedMask = 0xFFFF;
    SetCurrentCounts(dec, 16);
    SaveCounts(dec);
    return 0;
  }

  if (cur->mode == QZ264D_MB_I_NXN) {
    if (CavlcGetI4x4PredMode(dec, bs) != 0) {
      return QZ264D_MB_ERROR(dec, "DecodeIntraMbCavlc : CavlcGetI4x4PredMode failed!");
    }
    if (constrained && cur->uiTransform8x8) {
      ConstrainedIntraPredMbUpdate(dec); // masks of the 8x8 blocks
    }
  }
  uint32_t chromaMode = 0;
  UeVFast(bs, &chromaMode);
  if (chromaMode >= 4) {
    return QZ264D_MB_ERROR(dec, "DecodeIntraMbCavlc : chroma_pred_mode error!");
  }
  ctx->uiChromaPredMode = static_cast<uint8_t>(chromaMode);

  if (cur->mode == QZ264D_MB_I_NXN) {
    if (DecodeCbp(dec) != 0) {
      return QZ264D_MB_ERROR(dec, "DecodeIntraMbCavlc : DecodeCbp failed!");
    }
  }
  if (cur->mode == QZ264D_MB_I16X16 || ctx->uiCbp != 0) {
    ReadQpDelta(dec);
  }
  if (CavlcResidual(dec) != 0) {
    return QZ264D_MB_ERROR(dec, "DecodeIntraMbCavlc : CavlcResidual failed!");
  }
  SaveCounts(dec);
  IntraMbReconstrut(dec);
  return 0;
}

// ---------------------------------------------------------------------------
// Inter partitions

uint32_t GetP16x16RefMvd(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs) {
  int32_t ref = 0;
  if (!ReadRefIdx(dec, bs, &ref)) {
    return QZ264D_MB_ERROR(dec, "GetP16x16RefMvd : ref_idx exceeds max_ref_idx!");
  }
  FillRef(&dec->nbCache, 24, 4, 4, ref);
  DecodePartitionMv(dec, bs, 24, 4, 4, ref, 0);
  return 0;
}

uint32_t GetP16x8RefMvd(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs) {
  int32_t ref0 = 0, ref1 = 0;
  if (!ReadRefIdx(dec, bs, &ref0)) {
    return QZ264D_MB_ERROR(dec, "GetP16x8RefMvd : first part ref_idx error!");
  }
  if (!ReadRefIdx(dec, bs, &ref1)) {
    return QZ264D_MB_ERROR(dec, "GetP16x8RefMvd : second part ref_idx error!");
  }
  FillRef(&dec->nbCache, 24, 4, 2, ref0);
  DecodePartitionMv(dec, bs, 24, 4, 2, ref0, QZ264D_MB_P16X8);
  FillRef(&dec->nbCache, 56, 4, 2, ref1);
  DecodePartitionMv(dec, bs, 56, 4, 2, ref1, QZ264D_MB_P16X8);
  return 0;
}

uint32_t GetP8x16RefMvd(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs) {
  int32_t ref0 = 0, ref1 = 0;
  if (!ReadRefIdx(dec, bs, &ref0)) {
    return QZ264D_MB_ERROR(dec, "GetP8x16RefMvd : first part ref_idx error!");
  }
  if (!ReadRefIdx(dec, bs, &ref1)) {
    return QZ264D_MB_ERROR(dec, "GetP8x16RefMvd : second part ref_idx error!");
  }
  // The right partition's cells are not decoded yet when the left one
  // looks at its C neighbour (cell 10, above), so no cell of it is read.
  FillRef(&dec->nbCache, 24, 2, 4, ref0);
  DecodePartitionMv(dec, bs, 24, 2, 4, ref0, QZ264D_MB_P8X16);
  FillRef(&dec->nbCache, 26, 2, 4, ref1);
  DecodePartitionMv(dec, bs, 26, 2, 4, ref1, QZ264D_MB_P8X16);
  return 0;
}

uint32_t CavlcGetP8x8RefMvd(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  QZ264D_NB_CACHE *cache = &dec->nbCache;
  bool allWhole = true;
  for (int b = 0; b < 4; ++b) {
    uint32_t t = 0;
    UeVFast(bs, &t);
    if (t > 3) {
      return QZ264D_MB_ERROR(dec, "CavlcGetP8x8RefMvd : sub_mb_type error!");
    }
    ctx->uiSubMbType[b] = static_cast<uint8_t>(t);
    ctx->uiSubPartNum[b] = SUBTYPE_PART_NUM_MAP[t];
    ctx->uiSubPartWidth[b] = SUBTYPE_PART_WIDTH_MAP[t];
    ctx->uiSubPartHeight[b] = SUBTYPE_PART_HEIGHT_MAP[t];
    allWhole = allWhole && t == 0;
  }
  int32_t refs[4] = {0, 0, 0, 0};
  if (ctx->pCur->mode == QZ264D_MB_P8X8) {
    for (int b = 0; b < 4; ++b) {
      if (!ReadRefIdx(dec, bs, &refs[b])) {
        return QZ264D_MB_ERROR(dec, "CavlcGetP8x8RefMvd : ref_idx error!");
      }
    }
  } else if (dec->iRefListLen < 1 || dec->RefPicList0[0] == nullptr) {
    return QZ264D_MB_ERROR(dec, "CavlcGetP8x8RefMvd : ref_idx error!");
  }

  if (allWhole) {
    ctx->pPartGeom[0] = ctx->partTables.p8x8;
    for (int b = 0; b < 4; ++b) {
      const int cell = BLOCK_8X8_SCAN[b];
      FillRef(cache, cell, 2, 2, refs[b]);
      DecodePartitionMv(dec, bs, cell, 2, 2, refs[b], 0);
    }
    return 0;
  }

  FillRef(cache, 24, 4, 4, kRefUnavailable);
  for (int b = 0; b < 4; ++b) {
    const int t = ctx->uiSubMbType[b];
    const int base = BLOCK_8X8_SCAN[b];
    const int w = SUBTYPE_PART_WIDTH_MAP[t] / 4;
    const int h = SUBTYPE_PART_HEIGHT_MAP[t] / 4;
    ctx->pPartGeom[b] = ctx->partTables.sub[b][t];
    FillRef(cache, base, 2, 2, refs[b]);
    for (int j = 0; j < SUBTYPE_PART_NUM_MAP[t]; ++j) {
      const int idx = SUB_PART_IDX[t][j];
      DecodePartitionMv(dec, bs, base + (idx & 1) + 16 * (idx >> 1), w, h, refs[b], 0);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Macroblock

namespace {

uint32_t DecodePSkip(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  QZ264D_MB_STATE *cur = ctx->pCur;
  if (dec->iRefListLen < 1 || dec->RefPicList0[0] == nullptr) {
    return QZ264D_MB_ERROR(dec, "CavlcDecodeMb : get refidx and mv failed!");
  }
  cur->mode = QZ264D_MB_PSKIP;
  cur->uiTransform8x8 = 0;
  cur->uiCodedMask = 0;
  ctx->uiCbp = 0;
  ctx->uiPartNum = 1;
  ctx->uiPartWidth = 16;
  ctx->uiPartHeight = 16;
  ctx->pPartGeom[0] = ctx->partTables.p16x16;
  SetWholeMbPartition(ctx);
  SetCurrentCounts(dec, 0);
  memset(cur->nnzLuma, 0, sizeof(cur->nnzLuma));
  memset(cur->nnzChroma, 0, sizeof(cur->nnzChroma));

  const int32_t mv = GetPSkipMv(dec);
  const int16_t pair[2] = {static_cast<int16_t>(mv & 0xFFFF), static_cast<int16_t>(static_cast<uint32_t>(mv) >> 16)};
  uint32_t packed;
  memcpy(&packed, pair, sizeof(packed));
  QZ264D_NB_CACHE *cache = &dec->nbCache;
  const auto fillRow = [cache, packed](int cell) {
    memset(cache->refIdx + cell, 0, 4);
    for (int x = 0; x < 4; ++x) {
      memcpy(cache->mv[cell + x], &packed, sizeof(packed));
    }
  };
  fillRow(kLumaRowCell[0]);
  fillRow(kLumaRowCell[1]);
  fillRow(kLumaRowCell[2]);
  fillRow(kLumaRowCell[3]);
  memset(cur->refIdx, 0, sizeof(cur->refIdx));
  for (int r = 0; r < 16; ++r) {
    memcpy(cur->mv[r], &packed, sizeof(packed));
  }
  McSkip(dec);
  --ctx->iSkipRun;
  return 0;
}

uint32_t DecodeInterMb(QZ264D_DECODER *dec, uint32_t mbType) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  QZ264D_MB_STATE *cur = ctx->pCur;
  QZ264D_BITSTREAM *bs = dec->pBs;

  cur->mode = static_cast<int8_t>(MBTYPE_MB_MODE_MAP[mbType]);
  cur->uiTransform8x8 = 0;
  ctx->uiPartNum = MBTYPE_PART_NUM_MAP[mbType];
  ctx->uiPartWidth = MBTYPE_PART_WIDTH_MAP[mbType];
  ctx->uiPartHeight = MBTYPE_PART_HEIGHT_MAP[mbType];
  SetWholeMbPartition(ctx);

  uint32_t status;
  switch (cur->mode) {
  case QZ264D_MB_P16X16:
    ctx->pPartGeom[0] = ctx->partTables.p16x16;
    status = GetP16x16RefMvd(dec, bs);
    break;
  case QZ264D_MB_P16X8:
    ctx->pPartGeom[0] = ctx->partTables.p16x8;
    status = GetP16x8RefMvd(dec, bs);
    break;
  case QZ264D_MB_P8X16:
    ctx->pPartGeom[0] = ctx->partTables.p8x16;
    status = GetP8x16RefMvd(dec, bs);
    break;
  default:
    status = CavlcGetP8x8RefMvd(dec, bs);
    break;
  }
  if (status != 0) {
    return QZ264D_MB_ERROR(dec, "CavlcDecodeMb : get refidx and mv failed!");
  }
  SaveMotion(dec);

  if (DecodeCbp(dec) != 0) {
    return QZ264D_MB_ERROR(dec, "CavlcDecodeMb : DecodeCbp failed!");
  }
  bool whole8x8 = true;
  for (int b = 0; b < 4; ++b) {
    whole8x8 = whole8x8 && ctx->uiSubPartNum[b] == 1;
  }
  if (dec->pActivePps->transform_8x8_mode_flag && whole8x8 && (ctx->uiCbp & 15) != 0) {
    uint32_t flag = 0;
    if (BsRead1BitsFast(bs, &flag) != 0) {
      return QZ264D_ERR_STREAM;
    }
    cur->uiTransform8x8 = flag;
  }
  if (ctx->uiCbp != 0) {
    ReadQpDelta(dec);
  }
  if (CavlcResidual(dec) != 0) {
    return QZ264D_MB_ERROR(dec, "CavlcDecodeMb : CavlcResidual failed!");
  }
  SaveCounts(dec);
  InterMbReconstruct(dec);
  return 0;
}

} // namespace

uint32_t CavlcDecodeMb(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  QZ264D_BITSTREAM *bs = dec->pBs;
  uint32_t mbType = 0;

  if (dec->uiSliceType == QZ264D_SLICE_I) {
    if (ctx->bCodedEdgesPending) {
      MbUpdateCoded(dec);
    }
    UeVFast(bs, &mbType);
    if (mbType >= 26) {
      return QZ264D_MB_ERROR(dec, "CavlcDecodeMb : mb_type error!");
    }
    return DecodeIntraMbCavlc(dec, mbType);
  }

  if (ctx->iSkipRun == -1) {
    uint32_t run = 0;
    UeVFast(bs, &run);
    ctx->iSkipRun = static_cast<int32_t>(run);
  }
  if (ctx->iSkipRun > 0) {
    return DecodePSkip(dec);
  }
  if (ctx->bCodedEdgesPending) {
    MbUpdateCoded(dec);
  }
  UeVFast(bs, &mbType);
  ctx->iSkipRun = -1;
  if (mbType > 30) {
    return QZ264D_MB_ERROR(dec, "CavlcDecodeMb : mb_type error!");
  }
  if (mbType >= 5) {
    const uint32_t status = DecodeIntraMbCavlc(dec, mbType - 5);
    for (int b = 0; b < 4; ++b) {
      ctx->pCur->refIdx[b] = -1;
    }
    return status;
  }
  return DecodeInterMb(dec, mbType);
}
