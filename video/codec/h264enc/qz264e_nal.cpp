// Output layer of the encoder: the memory manager every buffer of a slice
// context comes from, the bit writer the syntax writers append to, and the
// NAL packing (start code, header byte, emulation prevention, delivery).
// Each slice context owns one of each, so slice threads need no locks.
#include <assert.h>
#include <string.h>

#include "qz264e_internal.h"

// ---------------------------------------------------------------------------
// Memory manager

void QZ264E_InitMM(QZ264E_ENCODER *enc) {
  QZ264E_MM *mm = &enc->stMM;
  mm->uiUser = enc->cfg.uiChannelID;
  mm->uiHealth = 1;
  mm->iCount = 0;
  mm->mallocFxn = enc->cfg.mallocFxn;
  mm->freeFxn = enc->cfg.freeFxn;
}

void *QZ264E_MmMalloc(QZ264E_MM *mm, uint32_t size, uint32_t align) {
  assert(align == 16 || align == 64);
  if (mm->uiHealth == 0) return nullptr;
  // A full table (or a size that wraps) fails like an allocation: the block
  // could never be released.
  if (mm->iCount < 0 || mm->iCount >= QZ264E_MM_SLOTS || size > UINT32_MAX - align || mm->mallocFxn == nullptr) {
    mm->uiHealth = 0;
    return nullptr;
  }
  uint8_t *raw = static_cast<uint8_t *>(mm->mallocFxn(mm->uiUser, size + align));
  if (raw == nullptr) {
    mm->uiHealth = 0;
    return nullptr;
  }
  memset(raw, 0, size + align);
  mm->apBlocks[mm->iCount++] = raw;
  uintptr_t a = (reinterpret_cast<uintptr_t>(raw) + align - 1) & ~static_cast<uintptr_t>(align - 1);
  return raw + (a - reinterpret_cast<uintptr_t>(raw));
}

void QZ264E_DestroyMM(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MM *mm = &ctx->stMM;
  int32_t n = mm->iCount < QZ264E_MM_SLOTS ? mm->iCount : QZ264E_MM_SLOTS;
  for (int32_t i = 0; i < n; i++) {
    if (mm->apBlocks[i] != nullptr) {
      if (mm->freeFxn != nullptr) mm->freeFxn(mm->uiUser, mm->apBlocks[i]);
      mm->apBlocks[i] = nullptr;
    }
  }
}

// ---------------------------------------------------------------------------
// Bit writer

// Bit length of a byte value (0 for 0).
static const uint8_t kBitLength[256] = {
    0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

// Room for a whole field: more than 4 bytes between position and end.
static inline bool HasRoom(const QZ264E_BITWRITER *bw) { return bw->pEnd - bw->pPos > 4; }

// Appends the low n bits (n <= 32); the caller has checked the room.
static void PutBits(QZ264E_BITWRITER *bw, uint32_t n, uint64_t value) {
  while (n > 0) {
    uint32_t k = n < bw->uiFree ? n : bw->uiFree;
    uint32_t bits = static_cast<uint32_t>(value >> (n - k)) & ((1u << k) - 1u);
    bw->uiPending = (bw->uiPending << k) | bits;
    bw->uiFree -= k;
    n -= k;
    if (bw->uiFree == 0) {
      *bw->pPos++ = static_cast<uint8_t>(bw->uiPending);
      bw->uiPending = 0;
      bw->uiFree = 8;
    }
  }
}

// One bit that may complete a byte: stored only while a byte fits.
static void PutBit(QZ264E_BITWRITER *bw, uint32_t bit) {
  if (bw->uiFree == 1 && bw->pPos >= bw->pEnd) return;
  PutBits(bw, 1, bit);
}

void QZ264E_BsWriteBits(QZ264E_BITWRITER *bw, uint32_t n, uint32_t value) {
  assert(n >= 1 && n <= 32);
  if (!HasRoom(bw)) return;
  PutBits(bw, n, value);
}

void QZ264E_WriteUe(QZ264E_BITWRITER *bw, uint32_t value) {
  if (value == 0) {
    PutBit(bw, 1);
    return;
  }
  if (!HasRoom(bw)) return;
  uint64_t v = static_cast<uint64_t>(value) + 1;
  uint32_t len = 0;
  for (uint64_t t = v; t > 0xFF; t >>= 8) len += 8;
  len += kBitLength[v >> len];
  // len - 1 zeros, then v in len bits: 2 len - 1 bits, up to 65; a long
  // code also needs all of its bytes to fit.
  uint32_t zeros = len - 1;
  if (static_cast<int64_t>((8 - bw->uiFree + 2 * len - 1) / 8) >= bw->pEnd - bw->pPos) return;
  if (zeros > 32) {
    PutBits(bw, 32, 0);
    zeros -= 32;
  }
  if (zeros > 0) PutBits(bw, zeros, 0);
  if (len > 32) {
    PutBits(bw, len - 32, v >> 32);
    PutBits(bw, 32, v & 0xFFFFFFFFu);
  } else {
    PutBits(bw, len, v);
  }
}

void QZ264E_WriteSe(QZ264E_BITWRITER *bw, int32_t value) {
  uint32_t code = value > 0 ? 2u * static_cast<uint32_t>(value) - 1u : 2u * (0u - static_cast<uint32_t>(value));
  QZ264E_WriteUe(bw, code);
}

void QZ264E_BsRbspTrailingBits(QZ264E_BITWRITER *bw) {
  if (bw->pPos >= bw->pEnd) return;
  PutBits(bw, bw->uiFree, 1u << (bw->uiFree - 1));
}

uint32_t QZ264E_BsBitCount(const QZ264E_BITWRITER *bw) {
  return static_cast<uint32_t>(bw->pPos - bw->pStart) * 8u + (8u - bw->uiFree);
}

// ---------------------------------------------------------------------------
// NAL buffers

// RBSP size S of a context's buffer.
static uint32_t RbspBytes(const QZ264E_SLICE_CONTEXT *ctx) {
  uint64_t s = (static_cast<uint64_t>(ctx->cfg.iAlignedWidth) * static_cast<uint64_t>(ctx->cfg.iAlignedHeight) * 3) >> 1;
  if (ctx->cfg.iSliceThreads > 1) s /= static_cast<uint64_t>(ctx->cfg.iSliceThreads);
  if (s < 131072) s = 131072;
  if (s > 0x7FFF0000u) s = 0x7FFF0000u;
  return static_cast<uint32_t>(s);
}

uint32_t QZ264E_AllocNalBuf(QZ264E_SLICE_CONTEXT *ctx, QZ264E_MM *mm, uint32_t tableBytes, uint32_t split) {
  if (ctx == nullptr || mm == nullptr) return QZ264E_ERR_ARG;
  uint32_t count = tableBytes / sizeof(QZ264E_NAL_BUFFER);
  if (count == 0) return QZ264E_ERR_MEMORY;
  QZ264E_NAL_BUFFER *bufs = static_cast<QZ264E_NAL_BUFFER *>(QZ264E_MmMalloc(mm, tableBytes, QZ264E_ALIGN));
  if (bufs == nullptr) return QZ264E_ERR_MEMORY;
  // One record per buffer (records are larger than buffer entries).
  IQZ264E_NAL *nals = static_cast<IQZ264E_NAL *>(QZ264E_MmMalloc(mm, count * sizeof(IQZ264E_NAL), QZ264E_ALIGN));
  uint32_t s = RbspBytes(ctx);
  uint32_t outCap = s;
  if (split == 0 && ctx->cfg.iSliceThreads != 1 && ctx->cfg.iSliceBytesInit > 0) {
    outCap = static_cast<uint32_t>(ctx->cfg.iSliceBytesInit);
  }
  uint8_t *rbsp = nals != nullptr ? static_cast<uint8_t *>(QZ264E_MmMalloc(mm, s, QZ264E_ALIGN)) : nullptr;
  uint8_t *out = rbsp != nullptr ? static_cast<uint8_t *>(QZ264E_MmMalloc(mm, outCap, QZ264E_ALIGN)) : nullptr;
  if (out == nullptr) {
    QZ264E_DestroyMM(ctx);
    return QZ264E_ERR_MEMORY;
  }
  bufs[0].pRbsp = rbsp;
  bufs[0].pOut = out;
  bufs[0].uiRbspCap = s;
  bufs[0].uiOutCap = outCap;
  ctx->pNalBufs = bufs;
  ctx->pNals = nals;
  ctx->iNalBufCount = static_cast<int32_t>(count);
  ctx->iNalIdx = 0;
  return QZ264E_OK;
}

// Buffers of the multi-thread forms: N from the slice size, else three.
static uint32_t NalBufferCount(const QZ264E_SLICE_CONTEXT *ctx, bool sliceBytes) {
  int64_t n = ctx->cfg.iExpectedSlices;
  if (n <= 0) {
    if (sliceBytes && ctx->cfg.iSliceBytesInit > 0) {
      uint64_t picture = (static_cast<uint64_t>(ctx->cfg.iAlignedWidth) * ctx->cfg.iAlignedHeight * 3) >> 1;
      n = static_cast<int64_t>(static_cast<double>(picture / static_cast<uint64_t>(ctx->cfg.iSliceBytesInit)) * 0.8);
    } else {
      n = 3;
    }
  }
  if (!sliceBytes && n < 3) n = 3;  // context 0 sets up buffers 1 and 2
  if (n < 1) n = 1;
  if (n > QZ264E_MAX_SLICES) n = QZ264E_MAX_SLICES;
  return static_cast<uint32_t>(n);
}

uint32_t QZ264E_InitNal(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MM *mm = &ctx->stMM;
  if (ctx->cfg.iSliceThreads <= 1) {
    return QZ264E_AllocNalBuf(ctx, mm, sizeof(QZ264E_NAL_BUFFER), 0) == QZ264E_OK ? QZ264E_OK : QZ264E_ERR_MEMORY;
  }
  bool sliceBytes = ctx->cfg.iSliceBytesInit > 0 ||
                    (ctx->cfg.stCtrl.iSliceBytes > 0 && ctx->cfg.stCtrl.iSliceBytes != 0x7FFFFFFF);
  uint32_t n = NalBufferCount(ctx, sliceBytes);
  uint32_t st = QZ264E_AllocNalBuf(ctx, mm, n * sizeof(QZ264E_NAL_BUFFER), sliceBytes ? 0 : 1);
  if (st != QZ264E_OK) return QZ264E_ERR_MEMORY;
  QZ264E_NAL_BUFFER *b = ctx->pNalBufs;
  if (sliceBytes) {
    for (uint32_t i = 1; i < n; i++) {
      b[i].pRbsp = b[0].pRbsp;
      b[i].uiRbspCap = b[0].uiRbspCap;
      b[i].uiOutCap = b[0].uiOutCap;
      b[i].pOut = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, b[0].uiOutCap, QZ264E_ALIGN));
      if (b[i].pOut == nullptr) return QZ264E_ERR_MEMORY;
    }
  } else if (ctx->iContextIdx == 0) {
    b[1].pRbsp = b[0].pRbsp;
    b[1].uiRbspCap = b[0].uiRbspCap;
    b[1].uiOutCap = 500;
    b[1].pOut = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, 500, QZ264E_ALIGN));
    b[2].pRbsp = b[0].pRbsp;
    b[2].uiRbspCap = b[0].uiRbspCap;
    b[2].uiOutCap = b[0].uiRbspCap;
    b[2].pOut = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, b[0].uiRbspCap, QZ264E_ALIGN));
    if (b[1].pOut == nullptr || b[2].pOut == nullptr) return QZ264E_ERR_MEMORY;
  }
  return QZ264E_OK;
}

// The buffer at the current index, or null when none is set up there.
static QZ264E_NAL_BUFFER *CurrentBuffer(QZ264E_SLICE_CONTEXT *ctx) {
  if (ctx->pNalBufs == nullptr || ctx->iNalIdx < 0 || ctx->iNalIdx >= ctx->iNalBufCount) return nullptr;
  QZ264E_NAL_BUFFER *b = &ctx->pNalBufs[ctx->iNalIdx];
  return b->pRbsp != nullptr && b->pOut != nullptr ? b : nullptr;
}

void QZ264E_StartNal(QZ264E_SLICE_CONTEXT *ctx, uint32_t nalType, uint32_t nalRefIdc) {
  QZ264E_NAL_BUFFER *b = CurrentBuffer(ctx);
  ctx->stBw.uiPending = 0;
  ctx->stBw.uiFree = 8;
  if (b == nullptr) {
    // No buffer: every write is dropped and QZ264E_EndNal refuses the unit.
    ctx->stBw.pStart = ctx->stBw.pPos = ctx->stBw.pEnd = nullptr;
    return;
  }
  b->uiNalRefIdc = nalRefIdc;
  b->uiNalType = nalType;
  ctx->stBw.pStart = b->pRbsp;
  ctx->stBw.pPos = b->pRbsp;
  ctx->stBw.pEnd = b->pRbsp + b->uiRbspCap;
}

// Start code, header byte and escaped payload into the buffer's output.
// Returns the bytes emitted, or 0 when the unit does not fit.
static uint32_t PackNal(const QZ264E_BITWRITER *bw, const QZ264E_NAL_BUFFER *b, bool longStartCode) {
  uint8_t *out = b->pOut;
  const uint32_t cap = b->uiOutCap;
  const uint32_t head = longStartCode ? 5u : 4u;
  if (cap < head) return 0;
  uint32_t o = 0;
  if (longStartCode) out[o++] = 0;
  out[o++] = 0;
  out[o++] = 0;
  out[o++] = 1;
  out[o++] = static_cast<uint8_t>(((b->uiNalRefIdc & 3u) << 5) | (b->uiNalType & 31u));
  const uint8_t *in = bw->pStart;
  const uint32_t len = static_cast<uint32_t>(bw->pPos - bw->pStart);
  uint32_t zeros = 0;
  for (uint32_t i = 0; i < len; i++) {
    if (o >= cap) return 0;
    const uint8_t c = in[i];
    out[o++] = c;
    if (c != 0) {
      zeros = 0;
      continue;
    }
    zeros++;
    if (zeros == 2 && i + 1 < len && in[i + 1] <= 3) {
      if (o >= cap) return 0;
      out[o++] = 3;
      zeros = 0;
    }
  }
  return o;
}

void QZ264E_EndNal(QZ264E_SLICE_CONTEXT *ctx, uint32_t shortStartCode, uint32_t *bitsOut) {
  QZ264E_NAL_BUFFER *b = CurrentBuffer(ctx);
  if (b == nullptr) {
    QZ264E_LOG(ctx, QZ264E_LOG_ERROR, "QZ264E_EndNal : no NAL buffer at index %d!", ctx->iNalIdx);
    if (bitsOut != nullptr) *bitsOut = 0;
    return;
  }
  IQZ264E_NAL *nal = &ctx->pNals[ctx->iNalIdx];
  const bool longStartCode = !(shortStartCode == 1 && ctx->iContextIdx != 0);
  uint32_t size = PackNal(&ctx->stBw, b, longStartCode);
  if (size == 0) {
    QZ264E_LOG(ctx, QZ264E_LOG_ERROR, "QZ264E_EndNal : NAL unit of type %u exceeds its %u-byte output buffer!",
               b->uiNalType, b->uiOutCap);
  }
  nal->pucNalData = b->pOut;
  nal->NalSize = size;
  nal->Type = b->uiNalType;
  nal->Pri = b->uiNalRefIdc;
  nal->uiFrameNum = ctx->fs.ullEncodedFrames;
  if (b->uiNalType == 6 || b->uiNalType == 7 || b->uiNalType == 8) {
    nal->bFirst = 1;
    nal->bLast = 1;
  } else {
    nal->bFirst = ctx->iContextIdx == 0 ? 1 : 0;
    nal->bLast = (ctx->mb.iMbIdx == ctx->cfg.iMbCount - 1 && ctx->slice.bSliceFull == 0) ? 1 : 0;
  }
  if (ctx->cfg.iSliceThreads <= 1) {
    // A refused unit is not delivered.
    if (size != 0 && ctx->cfg.streamFxn != nullptr) {
      ctx->cfg.streamFxn(ctx->cfg.uiChannelID, static_cast<uint32_t>(ctx->iContextIdx), nal);
    }
    if (bitsOut != nullptr) *bitsOut = nal->NalSize * 8u;
  } else {
    // A refused unit keeps its buffer for the next one.
    if (size != 0) ctx->iNalIdx++;
    if (bitsOut != nullptr) *bitsOut = size * 8u;
  }
}

uint32_t QZ264E_EndSpsPpsNal(QZ264E_SLICE_CONTEXT *ctx, QZ264E_NAL_OUT *out) {
  QZ264E_NAL_BUFFER *b = CurrentBuffer(ctx);
  if (b == nullptr || out == nullptr) return 0;
  uint32_t size = PackNal(&ctx->stBw, b, true);
  out->pData = b->pOut;
  out->uiSize = size;
  out->uiNalType = b->uiNalType;
  out->uiNalRefIdc = b->uiNalRefIdc;
  return size;
}
