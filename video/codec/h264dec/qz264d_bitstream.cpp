// Bit reader of the decoder: unescapes a NAL payload in place, then hands
// out bits most significant first from a two-word cache (word A holds the
// next bits, word B the ones after them). Fixed-length reads, Exp-Golomb
// codes (clause 9.1), byte alignment and more_rbsp_data() (clause 7.2) sit
// on top. Every load stops at the load end; bits past the end read as zeros.
// The reads themselves are the inline forms of qz264d_bitstream_inline.h.
#include <string.h>

#include "qz264d_bitstream_inline.h"
#include "qz264d_internal.h"

// Runs of non-zero bytes are skipped (or moved) whole; only the bytes
// around zeros are looked at one by one.
void EbspToRbsp(uint8_t *pBuf, int32_t *piLen) {
  int32_t len = *piLen;
  if (len < 1 || pBuf == nullptr) {
    *piLen = 0;
    return;
  }
  int32_t rd = 0;
  int32_t wr = 0;
  int32_t zeros = 0;
  while (rd < len) {
    if (zeros == 0) {
      const void *z = memchr(pBuf + rd, 0, static_cast<size_t>(len - rd));
      int32_t end = z ? static_cast<int32_t>(static_cast<const uint8_t *>(z) - pBuf) : len;
      if (wr != rd) {
        memmove(pBuf + wr, pBuf + rd, static_cast<size_t>(end - rd));
      }
      wr += end - rd;
      rd = end;
      if (rd >= len) {
        break;
      }
    }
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
  int32_t i = 0;
  while (i < iLen) {
    if (zeros == 0) {
      const void *z = memchr(pBuf + i, 0, static_cast<size_t>(iLen - i));
      if (z == nullptr) {
        return 0;
      }
      i = static_cast<int32_t>(static_cast<const uint8_t *>(z) - pBuf);
    }
    uint8_t b = pBuf[i++];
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

void BsFillCache(QZ264D_BITSTREAM *bs) { BsFillCacheFast(bs); }

uint32_t BsReadNbits(QZ264D_BITSTREAM *bs, int32_t n, uint32_t *pValue) { return BsReadNbitsFast(bs, n, pValue); }

void BsShowBits(QZ264D_BITSTREAM *bs, int32_t n, uint32_t *pValue) { BsShowBitsFast(bs, n, pValue); }

uint32_t BsRead1Bits(QZ264D_BITSTREAM *bs, uint32_t *pBit) { return BsRead1BitsFast(bs, pBit); }

void BsByteAlign(QZ264D_BITSTREAM *bs, int32_t iKind) {
  (void)iKind;  // the alignment bits are not checked
  int32_t k = static_cast<int32_t>((0u - bs->uiBitsConsumed) & 7u);
  if (k == 0) {
    return;
  }
  if (bs->iValidA < k) {
    BsFillCacheFast(bs);
  }
  BsConsumeFast(bs, k);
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

void UeV(QZ264D_BITSTREAM *bs, uint32_t *pValue) { UeVFast(bs, pValue); }

int32_t SeV(QZ264D_BITSTREAM *bs) { return SeVFast(bs); }

int32_t TeV(QZ264D_BITSTREAM *bs, uint32_t *pValue, uint32_t uiRange) { return TeVFast(bs, pValue, uiRange); }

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
