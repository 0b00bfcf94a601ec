// Bit reader of the decoder: unescapes a NAL payload in place, then hands
// out bits most significant first from a two-word cache (word A holds the
// next bits, word B the ones after them). Fixed-length reads, Exp-Golomb
// codes (clause 9.1), byte alignment and more_rbsp_data() (clause 7.2) sit
// on top. Every load stops at the load end; bits past the end read as zeros.
#include <string.h>

#include "qz264d_internal.h"

namespace {

inline uint32_t LoadBe32(const uint8_t *p) {
  uint32_t w;
  memcpy(&w, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  return w;
}

// Drops n bits (n <= 32) from word A, or what is left of it at the end of
// the data. Returns whether all n bits existed.
inline bool Consume(QZ264D_BITSTREAM *bs, int32_t n) {
  if (bs->iValidA >= n) {
    bs->uiCacheA = (n >= 32) ? 0u : (bs->uiCacheA << n);
    bs->iValidA -= n;
    bs->uiBitsConsumed += static_cast<uint32_t>(n);
    return true;
  }
  bs->uiBitsConsumed += static_cast<uint32_t>(bs->iValidA);
  bs->uiCacheA = 0;
  bs->iValidA = 0;
  return false;
}

// The 2 lz + 1 bits of an Exp-Golomb code with up to 15 leading zeros, read
// as one number (codeNum + 1).
inline uint32_t ReadEgCode(QZ264D_BITSTREAM *bs) {
  if (bs->iValidA < 16) {
    BsFillCache(bs);
  }
  uint32_t window = bs->uiCacheA >> 16;
  if (window & 0x8000u) {
    Consume(bs, 1);
    return 1;
  }
  int32_t lz = (window == 0) ? 15 : (__builtin_clz(window) - 16);
  if (lz > 15) {
    lz = 15;
  }
  int32_t len = 2 * lz + 1;
  if (lz <= 7) {
    uint32_t code = window >> (16 - len);
    Consume(bs, len);
    return code;
  }
  uint32_t code = 0;
  BsReadNbits(bs, len, &code);
  return code;
}

}  // namespace

void EbspToRbsp(uint8_t *pBuf, int32_t *piLen) {
  int32_t len = *piLen;
  if (len < 1 || pBuf == nullptr) {
    *piLen = 0;
    return;
  }
  int32_t rd = 0;
  int32_t wr = 0;
  int32_t zeros = 0;
  // Up to the first escape nothing moves.
  while (rd < len) {
    uint8_t b = pBuf[rd];
    if (zeros == 2 && b == 0x03) {
      break;
    }
    zeros = (b == 0) ? zeros + 1 : 0;
    ++rd;
  }
  wr = rd;
  while (rd < len) {
    uint8_t b = pBuf[rd++];
    if (zeros == 2 && b == 0x03) {
      zeros = 0;
      continue;
    }
    pBuf[wr++] = b;
    zeros = (b == 0) ? zeros + 1 : 0;
  }
  *piLen = wr;
}

int32_t EbspToRbspCheck(const uint8_t *pBuf, int32_t iLen) {
  if (pBuf == nullptr) {
    return 0;
  }
  int32_t zeros = 0;
  for (int32_t i = 0; i < iLen; ++i) {
    uint8_t b = pBuf[i];
    if (zeros == 2 && b == 0x03) {
      return 1;
    }
    zeros = (b == 0) ? zeros + 1 : 0;
  }
  return 0;
}

void BsInit(QZ264D_BITSTREAM *bs, uint8_t *pBuf, int32_t iLen) {
  int32_t len = iLen;
  EbspToRbsp(pBuf, &len);
  bs->pBuf = pBuf;
  bs->iRbspLen = len;
  bs->iLoadEnd = len;
  bs->iLoadPos = 0;
  bs->uiCacheA = 0;
  bs->uiCacheB = 0;
  bs->iValidA = 0;
  bs->iValidB = 0;
  bs->uiBitsConsumed = 0;
}

void BsFillCache(QZ264D_BITSTREAM *bs) {
  int32_t validA = bs->iValidA;
  if (validA >= 32) {
    return;
  }
  int32_t take = 32 - validA;
  if (take > bs->iValidB) {
    take = bs->iValidB;
  }
  if (take > 0) {
    bs->uiCacheA |= bs->uiCacheB >> validA;
    bs->uiCacheB = (take >= 32) ? 0u : (bs->uiCacheB << take);
    bs->iValidB -= take;
    validA += take;
    if (validA == 32) {
      bs->iValidA = 32;
      return;
    }
  }
  // Word B is empty here.
  int32_t remain = bs->iLoadEnd - bs->iLoadPos;
  if (remain >= 4) {
    uint32_t w = LoadBe32(bs->pBuf + bs->iLoadPos);
    bs->iLoadPos += 4;
    int32_t used = 32 - validA;
    bs->uiCacheA |= w >> validA;
    bs->uiCacheB = (used >= 32) ? 0u : (w << used);
    bs->iValidB = validA;
    bs->iValidA = 32;
    return;
  }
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
  int32_t used = 32 - validA;
  if (used > nbits) {
    used = nbits;
  }
  bs->uiCacheA |= w >> validA;
  bs->uiCacheB = w << used;  // used <= 24
  bs->iValidB = nbits - used;
  bs->iValidA = validA + used;
}

uint32_t BsReadNbits(QZ264D_BITSTREAM *bs, int32_t n, uint32_t *pValue) {
  if (static_cast<uint32_t>(n - 1) >= 32u) {
    *pValue = 0;
    return (n == 0) ? QZ264D_OK : QZ264D_ERR_STREAM;
  }
  if (bs->iValidA < n) {
    BsFillCache(bs);
  }
  *pValue = bs->uiCacheA >> (32 - n);
  return Consume(bs, n) ? QZ264D_OK : QZ264D_ERR_STREAM;
}

void BsShowBits(QZ264D_BITSTREAM *bs, int32_t n, uint32_t *pValue) {
  if (static_cast<uint32_t>(n - 1) >= 32u) {
    *pValue = 0;
    return;
  }
  if (bs->iValidA < n) {
    BsFillCache(bs);
  }
  *pValue = bs->uiCacheA >> (32 - n);
}

uint32_t BsRead1Bits(QZ264D_BITSTREAM *bs, uint32_t *pBit) {
  if (bs->iValidA < 1) {
    BsFillCache(bs);
  }
  *pBit = bs->uiCacheA >> 31;
  return Consume(bs, 1) ? QZ264D_OK : QZ264D_ERR_STREAM;
}

void BsByteAlign(QZ264D_BITSTREAM *bs, int32_t iKind) {
  (void)iKind;  // the alignment bits are not checked
  int32_t k = static_cast<int32_t>((0u - bs->uiBitsConsumed) & 7u);
  if (k == 0) {
    return;
  }
  if (bs->iValidA < k) {
    BsFillCache(bs);
  }
  Consume(bs, k);
}

int32_t MoreRbspData(QZ264D_BITSTREAM *bs) {
  static const uint32_t kStopPattern[9] = {0, 1, 2, 4, 8, 16, 32, 64, 128};
  int32_t remain = bs->iRbspLen - bs->iLoadPos;
  if (remain > 1) {
    return 1;
  }
  int32_t m = bs->iValidA + bs->iValidB + 8 * remain;
  if (m > 8) {
    return 1;
  }
  if (m <= 0) {
    return 0;
  }
  uint32_t v = 0;
  BsShowBits(bs, m, &v);
  return (v == kStopPattern[m]) ? 0 : 1;
}

void UeV(QZ264D_BITSTREAM *bs, uint32_t *pValue) { *pValue = ReadEgCode(bs) - 1u; }

int32_t SeV(QZ264D_BITSTREAM *bs) {
  uint32_t r = ReadEgCode(bs);
  int32_t half = static_cast<int32_t>(r >> 1);
  return (r & 1u) ? -half : half;
}

int32_t TeV(QZ264D_BITSTREAM *bs, uint32_t *pValue, uint32_t uiRange) {
  if (uiRange <= 1) {
    uint32_t b = 0;
    BsRead1Bits(bs, &b);
    *pValue = 1u - b;
    return 0;
  }
  UeV(bs, pValue);
  return 0;
}

uint32_t GetEgBitString32Bit(QZ264D_BITSTREAM *bs, int32_t *piLeadingZeros, uint32_t *puiInfo) {
  int32_t lz = 0;
  *piLeadingZeros = 0;
  *puiInfo = 0;
  for (;;) {
    uint32_t bit = 0;
    if (BsRead1Bits(bs, &bit) != QZ264D_OK) {
      return QZ264D_ERR_STREAM;
    }
    if (bit) {
      break;
    }
    if (++lz > 32) {
      return QZ264D_ERR_STREAM;
    }
  }
  uint32_t info = 0;
  if (lz > 16) {
    uint32_t hi = 0;
    uint32_t lo = 0;
    if (BsReadNbits(bs, 16, &hi) != QZ264D_OK || BsReadNbits(bs, lz - 16, &lo) != QZ264D_OK) {
      return QZ264D_ERR_STREAM;
    }
    info = (hi << (lz - 16)) | lo;
  } else if (lz > 0) {
    if (BsReadNbits(bs, lz, &info) != QZ264D_OK) {
      return QZ264D_ERR_STREAM;
    }
  }
  *piLeadingZeros = lz;
  *puiInfo = info;
  return QZ264D_OK;
}

uint32_t SeV32Bit(QZ264D_BITSTREAM *bs, int32_t *piValue) {
  int32_t lz = 0;
  uint32_t info = 0;
  *piValue = 0;
  uint32_t st = GetEgBitString32Bit(bs, &lz, &info);
  if (st != QZ264D_OK) {
    return st;
  }
  // codeNum + 1, modulo 2^32
  uint32_t r = static_cast<uint32_t>(static_cast<uint64_t>(1) << lz) + info;
  int32_t half = static_cast<int32_t>(r >> 1);
  *piValue = (r & 1u) ? -half : half;
  return QZ264D_OK;
}
