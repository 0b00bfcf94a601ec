// Inline forms of the bit reader for the per-coefficient paths of the
// macroblock parsers. Each behaves exactly as the out-of-line function of
// the same name without "Fast" (qz264d_bitstream.cpp, which is built on
// these): same values, bit position, end-of-data behaviour and statuses.
#ifndef QZ264D_BITSTREAM_INLINE_H
#define QZ264D_BITSTREAM_INLINE_H

#include <string.h>

#include "qz264d_internal.h"

#define QZ264D_BS_INLINE static inline __attribute__((always_inline))

QZ264D_BS_INLINE uint32_t BsLoadBe32(const uint8_t *p) {
  uint32_t w;
  memcpy(&w, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  return w;
}

QZ264D_BS_INLINE uint64_t BsLoadBe64(const uint8_t *p) {
  uint64_t w;
  memcpy(&w, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// Drops n bits (n <= 32) from word A, or what is left of it at the end of
// the data; 1 when all n bits existed.
QZ264D_BS_INLINE int32_t BsConsumeFast(QZ264D_BITSTREAM *bs, int32_t n) {
  if (bs->iValidA >= n) {
    bs->uiCacheA = (n >= 32) ? 0u : (bs->uiCacheA << n);
    bs->iValidA -= n;
    bs->uiBitsConsumed += static_cast<uint32_t>(n);
    return 1;
  }
  bs->uiBitsConsumed += static_cast<uint32_t>(bs->iValidA);
  bs->uiCacheA = 0;
  bs->iValidA = 0;
  return 0;
}

QZ264D_BS_INLINE void BsFillCacheFast(QZ264D_BITSTREAM *bs) {
  int32_t validA = bs->iValidA;
  if (validA >= 32) {
    return;
  }
  int32_t need = 32 - validA;  // 1 to 32
  uint32_t b = bs->uiCacheB;
  int32_t validB = bs->iValidB;
  // Bits below the valid ones are zero in both words, so A can take all of
  // B's top bits at once.
  bs->uiCacheA |= b >> validA;
  if (validB >= need) {
    bs->uiCacheB = static_cast<uint32_t>(static_cast<uint64_t>(b) << need);
    bs->iValidB = validB - need;
    bs->iValidA = 32;
    return;
  }
  validA += validB;  // word B is empty now; A still has room
  need -= validB;
  int32_t remain = bs->iLoadEnd - bs->iLoadPos;
  if (remain >= 4) {
    uint32_t w = BsLoadBe32(bs->pBuf + bs->iLoadPos);
    bs->iLoadPos += 4;
    bs->uiCacheA |= w >> validA;
    bs->uiCacheB = static_cast<uint32_t>(static_cast<uint64_t>(w) << need);
    bs->iValidB = 32 - need;
    bs->iValidA = 32;
    return;
  }
  bs->uiCacheB = 0;
  bs->iValidB = 0;
  if (remain <= 0) {
    bs->iValidA = validA;
    return;
  }
  uint32_t w = 0;
  const uint8_t *p = bs->pBuf + bs->iLoadPos;
  for (int32_t i = 0; i < remain; ++i) {
    w |= static_cast<uint32_t>(p[i]) << (24 - 8 * i);
  }
  bs->iLoadPos = bs->iLoadEnd;
  int32_t nbits = 8 * remain;
  int32_t used = need < nbits ? need : nbits;
  bs->uiCacheA |= w >> validA;
  bs->uiCacheB = w << used;  // used <= 24
  bs->iValidB = nbits - used;
  bs->iValidA = validA + used;
}

QZ264D_BS_INLINE void BsShowBitsFast(QZ264D_BITSTREAM *bs, int32_t n, uint32_t *pValue) {
  if (static_cast<uint32_t>(n - 1) >= 32u) {
    *pValue = 0;
    return;
  }
  if (bs->iValidA < n) {
    BsFillCacheFast(bs);
  }
  *pValue = bs->uiCacheA >> (32 - n);
}

QZ264D_BS_INLINE uint32_t BsReadNbitsFast(QZ264D_BITSTREAM *bs, int32_t n, uint32_t *pValue) {
  if (static_cast<uint32_t>(n - 1) >= 32u) {
    *pValue = 0;
    return (n == 0) ? QZ264D_OK : QZ264D_ERR_STREAM;
  }
  if (bs->iValidA < n) {
    BsFillCacheFast(bs);
  }
  *pValue = bs->uiCacheA >> (32 - n);
  return BsConsumeFast(bs, n) ? QZ264D_OK : QZ264D_ERR_STREAM;
}

QZ264D_BS_INLINE uint32_t BsRead1BitsFast(QZ264D_BITSTREAM *bs, uint32_t *pBit) {
  if (bs->iValidA < 1) {
    BsFillCacheFast(bs);
  }
  *pBit = bs->uiCacheA >> 31;
  return BsConsumeFast(bs, 1) ? QZ264D_OK : QZ264D_ERR_STREAM;
}

// The 2 lz + 1 bits of an Exp-Golomb code with up to 15 leading zeros, read
// as one number (codeNum + 1).
QZ264D_BS_INLINE uint32_t BsEgCodeFast(QZ264D_BITSTREAM *bs) {
  if (bs->iValidA < 16) {
    BsFillCacheFast(bs);
  }
  uint32_t a = bs->uiCacheA;
  if (a & 0x80000000u) {
    BsConsumeFast(bs, 1);
    return 1;
  }
  // Leading zeros of the 16-bit window; an all-zero window counts as 15.
  int32_t lz = __builtin_clz(a | 0x00010000u);
  int32_t len = 2 * lz + 1;
  if (lz <= 7) {
    uint32_t code = a >> (32 - len);
    BsConsumeFast(bs, len);
    return code;
  }
  uint32_t code = 0;
  BsReadNbitsFast(bs, len, &code);
  return code;
}

QZ264D_BS_INLINE void UeVFast(QZ264D_BITSTREAM *bs, uint32_t *pValue) { *pValue = BsEgCodeFast(bs) - 1u; }

QZ264D_BS_INLINE int32_t SeVFast(QZ264D_BITSTREAM *bs) {
  uint32_t r = BsEgCodeFast(bs);
  int32_t half = static_cast<int32_t>(r >> 1);
  return (r & 1u) ? -half : half;
}

QZ264D_BS_INLINE int32_t TeVFast(QZ264D_BITSTREAM *bs, uint32_t *pValue, uint32_t uiRange) {
  if (uiRange <= 1) {
    uint32_t b = 0;
    BsRead1BitsFast(bs, &b);
    *pValue = 1u - b;
    return 0;
  }
  UeVFast(bs, pValue);
  return 0;
}

#endif
