// CABAC parsing of the macroblock layer (clause 9.3): the arithmetic
// decoding engine, the binarisations and context selections of every
// macroblock syntax element of I and P slices, and the residual blocks with
// dequantised placement. A parsed macroblock is handed to reconstruction.
//
// The engine keeps codIOffset scaled by 2^17 with up to 16 look-ahead bits
// below it; the lowest set bit of the offset marks the end of the bits read
// so far, so a refill knows where the next two bytes go.
#include "qz264d_cabac.h"

#include <stddef.h>
#include <string.h>

#ifdef QZ264D_CABAC_TRACE
#include "qz264d_cabac_trace.h"
QZ264D_CABAC_TRACER *g_pCabacTracer = nullptr;
#define TRACE_CABAC(fn, ...) (g_pCabacTracer ? g_pCabacTracer->fn(g_pCabacTracer->pUser, __VA_ARGS__) : (void)0)
#else
#define TRACE_CABAC(fn, ...) ((void)0)
#endif

namespace {

// ctxIdx offsets (Table 9-34, frame coded).
enum {
  CTX_MB_TYPE_I = 3,
  CTX_MB_SKIP_P = 11,
  CTX_MB_TYPE_P = 14,
  CTX_MB_TYPE_P_SUFFIX = 17,
  CTX_SUB_MB_TYPE_P = 21,
  CTX_MVD_X = 40,
  CTX_MVD_Y = 47,
  CTX_REF_IDX = 54,
  CTX_MB_QP_DELTA = 60,
  CTX_CHROMA_PRED = 64,
  CTX_PREV_INTRA_FLAG = 68,
  CTX_REM_INTRA_MODE = 69,
  CTX_CBP_LUMA = 73,
  CTX_CBP_CHROMA = 77,
  CTX_CODED_BLOCK_FLAG = 85,
  CTX_SIG = 105,
  CTX_LAST = 166,
  CTX_ABS_LEVEL = 227,
  CTX_TRANSFORM_8X8 = 399,
  CTX_SIG_8X8 = 402,
  CTX_LAST_8X8 = 417,
  CTX_ABS_LEVEL_8X8 = 426,
};

// Per ctxBlockCat 0-4 (Table 9-40).
const uint8_t kSigCatOffset[5] = {0, 15, 29, 44, 47};
const uint8_t kAbsCatOffset[5] = {0, 10, 20, 30, 39};

// Raster (dequantisation table) entry of each scan position of the frame
// zig-zag scans.
const uint8_t kRasterScan4x4[16] = {
    0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15,
};
const uint8_t kRasterScan8x8[64] = {
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

const uint32_t kCbpDcLuma = 1u << 8;
const uint32_t kCbpDcCb = 1u << 6;
const uint32_t kPcmCbp = 0x2Fu | 0x1C0u;

// Working copy of the engine for a run of bins.
#define QZ_INLINE inline __attribute__((always_inline))

struct Engine {
  uint32_t offset;
  uint32_t range;
  const uint8_t *cur;
  const uint8_t *end;
  int32_t pastEnd;
  int32_t overrun;
};

inline void Load(Engine *e, const QZ264D_CABAC *c) {
  e->offset = c->uiOffset;
  e->range = c->uiRange;
  e->cur = c->pCur;
  e->end = c->pEnd;
  e->pastEnd = c->iPastEnd;
  e->overrun = c->bOverrun;
}

inline void Store(const Engine *e, QZ264D_CABAC *c) {
  c->uiOffset = e->offset;
  c->uiRange = e->range;
  c->pCur = e->cur;
  c->iPastEnd = e->pastEnd;
  c->bOverrun = e->overrun;
}

// Takes n bytes (bytes past the end read as zero) into *pValue, first byte
// highest; returns 0 when this would run more than 2 bytes past the end.
inline int32_t TakeBytes(Engine *e, int32_t n, uint32_t *pValue) {
  const int32_t avail = (e->pastEnd > 0) ? 0 : (int32_t)(e->end - e->cur);
  const int32_t real = avail < n ? avail : n;
  if (e->pastEnd + (n - real) > 2) {
    return 0;
  }
  uint32_t v = 0;
  for (int32_t i = 0; i < n; i++) {
    v = (v << 8) | (i < real ? e->cur[i] : 0u);
  }
  e->cur += real;
  e->pastEnd += n - real;
  *pValue = v;
  return 1;
}

// Refill near or past the end of the slice data.
__attribute__((noinline)) void RefillTail(Engine *e) {
  uint32_t v;
  if (e->overrun) {
    return;
  }
  if (!TakeBytes(e, 2, &v)) {
    e->overrun = 1;
    return;
  }
  const int32_t m = __builtin_ctz(e->offset);
  e->offset += ((v << 1) - 0xFFFFu) << (m - 16);
}

// The marker bit has reached bit 16 or above: put two bytes under the bits
// still valid and move the marker 16 bits down.
QZ_INLINE void Refill(Engine *e) {
  if (__builtin_expect(e->end - e->cur >= 2, 1)) {
    // two whole bytes left: neither past the end nor overrun
    const uint32_t v = ((uint32_t)e->cur[0] << 8) | e->cur[1];
    e->cur += 2;
    e->offset += ((v << 1) - 0xFFFFu) << (__builtin_ctz(e->offset) - 16);
    return;
  }
  // a copy keeps the caller's engine out of memory
  Engine t = *e;
  RefillTail(&t);
  *e = t;
}

// The decision without the refill: updates *pOffset, *pRange and the state.
QZ_INLINE int32_t DecisionCore(uint32_t *pOffset, uint32_t *pRange, uint8_t *pState) {
  const uint32_t s = *pState;
  const uint32_t rLps = g_h264LpsRange[2 * (*pRange & 0xC0) + s];
  uint32_t range = *pRange - rLps;
  const uint32_t scaled = range << 17;
  // all ones when the bin is the LPS (offset >= scaled; both below 2^26)
  const uint32_t lps = (uint32_t)((int32_t)(scaled - *pOffset - 1) >> 31);
  const uint32_t offset = *pOffset - (scaled & lps);
  range += (rLps - range) & lps;
  *pState = g_h264MlpsState[((128 + s) ^ lps) & 255];
  const uint32_t shift = g_normShift[range];
  *pRange = range << shift;
  *pOffset = offset << shift;
  TRACE_CABAC(pfDecision, pState, (int32_t)((s ^ lps) & 1));
  return (int32_t)((s ^ lps) & 1);
}

QZ_INLINE int32_t Decision(Engine *e, uint8_t *pState) {
  const uint32_t s = *pState;
  const uint32_t rLps = g_h264LpsRange[2 * (e->range & 0xC0) + s];
  uint32_t range = e->range - rLps;
  const uint32_t scaled = range << 17;
  // all ones when the bin is the LPS (offset >= scaled; both below 2^26)
  const uint32_t lps = (uint32_t)((int32_t)(scaled - e->offset - 1) >> 31);
  uint32_t offset = e->offset - (scaled & lps);
  range += (rLps - range) & lps;
  *pState = g_h264MlpsState[((128 + s) ^ lps) & 255];
  const uint32_t shift = g_normShift[range];
  e->range = range << shift;
  e->offset = offset << shift;
  if (__builtin_expect(!(e->offset & 0xFFFFu), 0)) {
    Refill(e);
  }
  TRACE_CABAC(pfDecision, pState, (int32_t)((s ^ lps) & 1));
  return (int32_t)((s ^ lps) & 1);
}

QZ_INLINE int32_t Bypass(Engine *e) {
  e->offset <<= 1;
  if (!(e->offset & 0xFFFFu)) {
    Refill(e);
  }
  const uint32_t scaled = e->range << 17;
  if (e->offset >= scaled) {
    e->offset -= scaled;
    TRACE_CABAC(pfBypass, 1);
    return 1;
  }
  TRACE_CABAC(pfBypass, 0);
  return 0;
}

// v when the bypass bin is 0, -v when it is 1, without a branch on the bin.
QZ_INLINE int32_t BypassSign(Engine *e, int32_t v) {
  e->offset <<= 1;
  if (!(e->offset & 0xFFFFu)) {
    Refill(e);
  }
  const uint32_t scaled = e->range << 17;
  const uint32_t neg = 0u - (uint32_t)(e->offset >= scaled);
  e->offset -= scaled & neg;
  TRACE_CABAC(pfBypass, (int32_t)(neg & 1));
  return (int32_t)(((uint32_t)v ^ neg) - neg);
}

// A decision on the decoder's engine; the byte position is loaded and stored
// only for a refill.
inline int32_t EngineDecision(QZ264D_CABAC *cabac, uint8_t *pState) {
  uint32_t offset = cabac->uiOffset;
  uint32_t range = cabac->uiRange;
  const int32_t bin = DecisionCore(&offset, &range, pState);
  cabac->uiOffset = offset;
  cabac->uiRange = range;
  if (__builtin_expect(!(offset & 0xFFFFu), 0)) {
    Engine e;
    Load(&e, cabac);
    Refill(&e);
    Store(&e, cabac);
  }
  return bin;
}

// One bin with the context ctxIdx of the decoder's engine.
inline int32_t Bin(QZ264D_DECODER *dec, int32_t ctxIdx) {
  return EngineDecision(&dec->cabac, &dec->cabac.state[ctxIdx]);
}

inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }

inline bool IsAvailable(const QZ264D_MB_STATE *p) { return p->mode >= 0; }
inline bool IsIntraMode(int32_t mode) { return mode >= 0 && mode < 4; }


void SetChromaQp(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *m = &dec->mbCtx;
  const QZ264D_PPS *pps = dec->pActivePps;
  const int32_t q = Clip3(0, 51, m->iQp);
  m->iQpCb = QP_TO_QPC_MAP[Clip3(0, 51, q + pps->chroma_qp_index_offset)];
  m->iQpCr = QP_TO_QPC_MAP[Clip3(0, 51, q + pps->second_chroma_qp_index_offset)];
}

// mb_qp_delta into mbCtx.iQp; nonzero when out of range.
uint32_t DecodeMbQpDelta(QZ264D_DECODER *dec) {
  int32_t value;
  if (CabacDecodeQpDelta(&dec->cabac, dec->mbCtx.iPrevQpDelta != 0 ? 1 : 0, &value) != 0) {
    return 1;
  }
  QZ264D_MB_CTX *m = &dec->mbCtx;
  m->iQp = (m->iQp + value + 52) % 52;
  SetChromaQp(dec);
  return 0;
}

// ---------------------------------------------------------------------------
// Residual

// Significance map (clause 7.3.5.3.3 with the contexts of 9.3.3.1.3). Writes
// the significant list positions in increasing order; returns their count.
template <int Cat, int MaxNumCoeff, bool Checked>
QZ_INLINE int32_t DecodeSignificance(Engine *e, uint8_t *state, uint8_t *pPos) {
  int32_t n = 0;
  const int32_t last = MaxNumCoeff - 1;
  uint8_t *sig = state + (Cat == 5 ? CTX_SIG_8X8 : CTX_SIG + kSigCatOffset[Cat]);
  uint8_t *lst = state + (Cat == 5 ? CTX_LAST_8X8 : CTX_LAST + kSigCatOffset[Cat]);
  int32_t i = 0;
  for (; i < last && !(Checked && e->overrun); i++) {
    if (Decision(e, sig + (Cat == 5 ? g_sig8x8FrameInc[i] : i))) {
      pPos[n++] = (uint8_t)i;
      if (Decision(e, lst + (Cat == 5 ? g_last8x8Inc[i] : i))) {
        return n;
      }
    }
  }
  if (i == last) {
    pPos[n++] = (uint8_t)last;
  }
  return n;
}

// Levels of the significant positions, last first (9.3.2.3, 9.3.3.1.3),
// placed at once: raw for DC blocks (pDq null), else dequantised with the
// raster entry of the coefficient.
template <int Cat, bool Checked>
QZ_INLINE void DecodeLevels(Engine *e, uint8_t *state, int32_t n, const uint8_t *pPos, int16_t *pDst,
                            const uint8_t *scan, const uint16_t *scan16, const uint32_t *pDq) {
  uint8_t *abs = state + (Cat == 5 ? CTX_ABS_LEVEL_8X8 : CTX_ABS_LEVEL + kAbsCatOffset[Cat]);
  const int32_t gtMax = 5 + 4 - (Cat == 3 ? 1 : 0);
  // raster entries of the positions, offset like scan
  const uint8_t *raster = Cat == 5 ? kRasterScan8x8 : kRasterScan4x4 + (Cat == 1 || Cat == 4 ? 1 : 0);
  // ctxIdxInc of the first bin (0 once a level above 1 is seen) and of the
  // further bins
  int32_t inc0 = 1;
  int32_t incGt = 5;
  for (int32_t k = n - 1; k >= 0 && !(Checked && e->overrun); k--) {
    int32_t value = 0;
    if (Decision(e, abs + inc0)) {
      uint8_t *ctx = abs + incGt;
      value = 1;
      while (value < 14 && Decision(e, ctx)) {
        value++;
      }
      if (value == 14) {
        // zeroth-order Exp-Golomb suffix
        int32_t k2 = 0;
        while (k2 < 23 && Bypass(e)) {
          value += 1 << k2;
          k2++;
        }
        while (k2-- > 0) {
          value += Bypass(e) << k2;
        }
      }
      inc0 = 0;
      incGt += incGt < gtMax ? 1 : 0;
    } else {
      // 1 to 3 step up, 0 and 4 stay
      static const uint8_t kNextInc0[5] = {0, 2, 3, 4, 4};
      inc0 = kNextInc0[inc0];
    }
    const int32_t level = BypassSign(e, value + 1);
    const int32_t p = pPos[k];
    if (Cat == 0) {
      pDst[scan16[p]] = (int16_t)level;
    } else if (Cat == 3) {
      pDst[scan[p]] = (int16_t)level;
    } else {
      pDst[scan[p]] = (int16_t)(((int64_t)level * pDq[raster[p]] + 32) >> 6);
    }
  }
}

// Bytes one block can take from the data at most, with the 2-byte refills
// and 2 bytes of margin: a decision renormalises by at most 6 bits (the
// smallest rLPS is 6), a bypass bin by 1; a coefficient has at most 14
// context bins (132 bits with its 47 suffix bits and sign); a 4x4 block
// (coded_block_flag, 15 significant/last pairs, 16 coefficients) thus
// takes <= 2298 bits, an 8x8 block (63 pairs, 64 coefficients) <= 9204.
// With at least this many bytes left, no refill of the block reaches the
// end of the data, so the overrun flag cannot change during it.
constexpr ptrdiff_t kBlockBytes4x4 = 2298 / 8 + 1 + 4;
constexpr ptrdiff_t kBlockBytes8x8 = 9204 / 8 + 1 + 4;

// One residual block of category Cat on the macroblock's engine copy e.
// pDst: the block's coefficients; scan (scan16 for the luma DC): list
// position -> coefficient index, already offset to the block's first
// position; pDq: raster dequantisation table at the QP (unused for the raw
// DC levels); condA / condB: coded_block_flag neighbour terms (categories
// 0-4). Returns the number of coefficients (0: not coded).
template <int Cat, int MaxNumCoeff>
QZ_INLINE int32_t ResidualBlock(Engine *e, uint8_t *state, int16_t *pDst, const uint8_t *scan, const uint16_t *scan16,
                                const uint32_t *pDq, int32_t condA, int32_t condB) {
  if (Cat != 5) {
    if (!Decision(e, state + CTX_CODED_BLOCK_FLAG + 4 * Cat + condA + 2 * condB)) {
      return 0;
    }
  }
  uint8_t pos[64];
  int32_t n;
  if (e->end - e->cur >= (Cat == 5 ? kBlockBytes8x8 : kBlockBytes4x4)) {
    // the block cannot reach the end of the data: no overrun checks
    n = DecodeSignificance<Cat, MaxNumCoeff, false>(e, state, pos);
    DecodeLevels<Cat, false>(e, state, n, pos, pDst, scan, scan16, pDq);
  } else {
    n = DecodeSignificance<Cat, MaxNumCoeff, true>(e, state, pos);
    DecodeLevels<Cat, true>(e, state, n, pos, pDst, scan, scan16, pDq);
  }
  return n;
}

inline int32_t CountCoded(const QZ264D_NB_CACHE *nb, int32_t cell) { return nb->nnz[cell] != 0 ? 1 : 0; }

// The four count cells of 8x8 block b8 (its 4x4 blocks in a 2x2 square).
void SetCells4(QZ264D_NB_CACHE *nb, int32_t b8, uint8_t v) {
  const int32_t c = BLOCK_8X8_SCAN[b8];
  nb->nnz[c] = v;
  nb->nnz[c + 1] = v;
  nb->nnz[c + 16] = v;
  nb->nnz[c + 17] = v;
}

// Chroma count cells: Cb rows 1-2, Cr rows 4-5, columns 4-5.
void ClearChromaCounts(QZ264D_NB_CACHE *nb) {
  memset(&nb->nnz[16 * 1 + 4], 0, 2);
  memset(&nb->nnz[16 * 2 + 4], 0, 2);
  memset(&nb->nnz[16 * 4 + 4], 0, 2);
  memset(&nb->nnz[16 * 5 + 4], 0, 2);
}

void ClearLumaCounts(QZ264D_NB_CACHE *nb) {
  memset(&nb->nnz[24], 0, 4);
  memset(&nb->nnz[40], 0, 4);
  memset(&nb->nnz[56], 0, 4);
  memset(&nb->nnz[72], 0, 4);
}

void CopyCounts(QZ264D_DECODER *dec) {
  QZ264D_MB_STATE *cur = dec->mbCtx.pCur;
  const QZ264D_NB_CACHE *nb = &dec->nbCache;
  memcpy(&cur->nnzLuma[0], &nb->nnz[24], 4);
  memcpy(&cur->nnzLuma[4], &nb->nnz[40], 4);
  memcpy(&cur->nnzLuma[8], &nb->nnz[56], 4);
  memcpy(&cur->nnzLuma[12], &nb->nnz[72], 4);
  // chroma cells BLOCK_4X4_SCAN_EX[16..23]: 20, 21, 36, 37, 68, 69, 84, 85
  memcpy(&cur->nnzChroma[0], &nb->nnz[20], 2);
  memcpy(&cur->nnzChroma[2], &nb->nnz[36], 2);
  memcpy(&cur->nnzChroma[4], &nb->nnz[68], 2);
  memcpy(&cur->nnzChroma[6], &nb->nnz[84], 2);
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine

void CabacInitEngine(QZ264D_CABAC *cabac, const uint8_t *pStart, const uint8_t *pEnd) {
  Engine e;
  e.cur = pStart;
  e.end = pEnd;
  e.pastEnd = 0;
  e.overrun = 0;
  e.range = 510;
  uint32_t v = 0;
  if (!TakeBytes(&e, 3, &v)) {
    e.overrun = 1;
    v = 0;
  }
  e.offset = (v << 2) + 2;
  cabac->pStart = pStart;
  Store(&e, cabac);
  cabac->pEnd = pEnd;
}

void CabacInitContexts(QZ264D_CABAC *cabac, uint32_t uiSliceType, uint32_t uiInitIdc, int32_t iSliceQp) {
  const int8_t(*tab)[2] =
      uiSliceType == QZ264D_SLICE_I ? g_cabacContextInitI : g_cabacContextInitPb[uiInitIdc > 2 ? 2 : uiInitIdc];
  const int32_t qp = Clip3(0, 51, iSliceQp);
  for (int32_t i = 0; i < QZ264D_CABAC_CTX; i++) {
    const int32_t pre = Clip3(1, 126, ((tab[i][0] * qp) >> 4) + tab[i][1]);
    cabac->state[i] = (uint8_t)(pre <= 63 ? (63 - pre) * 2 : (pre - 64) * 2 + 1);
  }
}

const uint8_t *CabacBytePosition(const QZ264D_CABAC *cabac) {
  // Bits moved into the 9-bit codIOffset window so far: the bytes taken
  // minus the look-ahead bits still below bit 17.
  const int64_t taken = (int64_t)(cabac->pCur - cabac->pStart) + cabac->iPastEnd;
  const int32_t m = cabac->uiOffset ? __builtin_ctz(cabac->uiOffset) : 16;
  const int64_t consumed = 8 * taken - (16 - m);
  const int64_t byte = (consumed + 7) >> 3;
  const int64_t len = cabac->pEnd - cabac->pStart;
  return cabac->pStart + (byte < len ? (byte < 0 ? 0 : byte) : len);
}

void StartDecodingCabacSlice(QZ264D_DECODER *dec) {
  QZ264D_BITSTREAM *bs = dec->pBs;
  TRACE_CABAC(pfSlice, dec);
  BsByteAlign(bs, 1);
  int32_t pos = (int32_t)(bs->uiBitsConsumed >> 3);
  if (pos > bs->iRbspLen) {
    pos = bs->iRbspLen;
  }
  CabacInitEngine(&dec->cabac, bs->pBuf + pos, bs->pBuf + bs->iRbspLen);
  CabacInitContexts(&dec->cabac, dec->uiSliceType, dec->sh.cabac_init_idc, dec->iSliceQp);
}

int32_t GetCabac(QZ264D_CABAC *cabac, uint8_t *pState) { return EngineDecision(cabac, pState); }

int32_t GetCabacBypass(QZ264D_CABAC *cabac) {
  Engine e;
  Load(&e, cabac);
  const int32_t bin = Bypass(&e);
  Store(&e, cabac);
  return bin;
}

int32_t GetCabacBypassSign(QZ264D_CABAC *cabac, int32_t v) { return GetCabacBypass(cabac) ? -v : v; }

int32_t GetCabacTerminate(QZ264D_CABAC *cabac) {
  // the byte position is loaded and stored only for a refill
  const uint32_t range = cabac->uiRange - 2;
  const uint32_t scaled = range << 17;
  if (cabac->uiOffset >= scaled) {
    cabac->uiRange = range;
    TRACE_CABAC(pfTerminate, 1);
    return 1;
  }
  TRACE_CABAC(pfTerminate, 0);
  if (range >= 256 || ((cabac->uiOffset << 1) & 0xFFFFu) != 0) {
    const uint32_t shift = range < 256 ? 1 : 0;
    cabac->uiRange = range << shift;
    cabac->uiOffset <<= shift;
    return 0;
  }
  Engine e;
  Load(&e, cabac);
  e.range = range;
  e.offset <<= 1;
  e.range <<= 1;
  Refill(&e);
  Store(&e, cabac);
  return 0;
}

// ---------------------------------------------------------------------------
// Syntax elements

uint32_t CabacDecodeQpDelta(QZ264D_CABAC *cabac, int32_t iCtxInc0, int32_t *piValue) {
  int32_t k = 0;
  int32_t ctx = CTX_MB_QP_DELTA + iCtxInc0;
  Engine e;
  Load(&e, cabac);
  while (!e.overrun && Decision(&e, &cabac->state[ctx])) {
    k++;
    if (k >= 103) {
      Store(&e, cabac);
      *piValue = 0;
      return 1;
    }
    ctx = CTX_MB_QP_DELTA + (k == 1 ? 2 : 3);
  }
  Store(&e, cabac);
  const int32_t v = (k & 1) ? (k + 1) / 2 : -(k / 2);
  *piValue = v;
  return (v < -26 || v > 25) ? 1 : 0;
}

int32_t CabacDecodeRefIdx(QZ264D_CABAC *cabac, int32_t iCtxInc) {
  int32_t v = 0;
  int32_t ctx = CTX_REF_IDX + iCtxInc;
  Engine e;
  Load(&e, cabac);
  while (!e.overrun && Decision(&e, &cabac->state[ctx])) {
    v++;
    if (v >= 32) {
      v = 127;
      break;
    }
    ctx = CTX_REF_IDX + (v == 1 ? 4 : 5);
  }
  Store(&e, cabac);
  return v;
}

int32_t CabacDecodeMvd(QZ264D_DECODER *dec, int32_t iAbsSum, int32_t iCtxOffset) {
  QZ264D_CABAC *cabac = &dec->cabac;
  uint8_t *st = cabac->state + iCtxOffset;
  const int32_t inc0 = (iAbsSum > 2 ? 1 : 0) + (iAbsSum > 32 ? 1 : 0);
  Engine e;
  Load(&e, cabac);
  if (!Decision(&e, st + inc0)) {
    Store(&e, cabac);
    return 0;
  }
  static const uint8_t kInc[9] = {0, 3, 4, 5, 6, 6, 6, 6, 6};
  int32_t v = 1;
  while (v < 9 && !e.overrun && Decision(&e, st + kInc[v])) {
    v++;
  }
  if (e.overrun) {
    Store(&e, cabac);
    return v;
  }
  if (v >= 9) {
    int32_t k = 3;
    int32_t ones = 0;
    while (Bypass(&e)) {
      v += 1 << k;
      k++;
      if (++ones >= 22) {
        Store(&e, cabac);
        return -1;
      }
    }
    while (k-- > 0) {
      v += Bypass(&e) << k;
    }
  }
  const int32_t mvd = BypassSign(&e, v);
  Store(&e, cabac);
  return mvd;
}

namespace {

// mb_type of an intra macroblock (Tables 9-36, 9-39): I_NxN 0, Intra16x16
// 1-24, I_PCM 25.
uint32_t CabacDecodeIMbType(QZ264D_DECODER *dec, int32_t iCtxOffset) {
  const QZ264D_MB_CTX *m = &dec->mbCtx;
  int32_t ctx0;
  if (iCtxOffset == CTX_MB_TYPE_I) {
    const int32_t a = IsAvailable(m->pA) && m->pA->mode != QZ264D_MB_I_NXN ? 1 : 0;
    const int32_t b = IsAvailable(m->pB) && m->pB->mode != QZ264D_MB_I_NXN ? 1 : 0;
    ctx0 = CTX_MB_TYPE_I + a + b;
  } else {
    ctx0 = CTX_MB_TYPE_P_SUFFIX;
  }
  if (!Bin(dec, ctx0)) {
    return 0;
  }
  if (GetCabacTerminate(&dec->cabac)) {
    return 25;
  }
  const bool isI = iCtxOffset == CTX_MB_TYPE_I;
  const int32_t luma = Bin(dec, isI ? 6 : 18);
  int32_t chroma = 0;
  if (Bin(dec, isI ? 7 : 19)) {
    chroma = 1 + Bin(dec, isI ? 8 : 19);
  }
  const int32_t m0 = Bin(dec, isI ? 9 : 20);
  const int32_t m1 = Bin(dec, isI ? 10 : 20);
  return (uint32_t)(1 + 12 * luma + 4 * chroma + 2 * m0 + m1);
}

int32_t DecodeCabacMbTransformSize(QZ264D_DECODER *dec) {
  const QZ264D_MB_CTX *m = &dec->mbCtx;
  const int32_t a = IsAvailable(m->pA) && m->pA->uiTransform8x8 ? 1 : 0;
  const int32_t b = IsAvailable(m->pB) && m->pB->uiTransform8x8 ? 1 : 0;
  return Bin(dec, CTX_TRANSFORM_8X8 + a + b);
}

uint32_t DecodeCabacMbCbpLuma(QZ264D_DECODER *dec) {
  const QZ264D_MB_CTX *m = &dec->mbCtx;
  // condN is 1 where the neighbouring 8x8 block's bit is 0
  const uint32_t notA = ~m->pA->uiCbp;
  const uint32_t notB = ~m->pB->uiCbp;
  uint8_t *st = dec->cabac.state + CTX_CBP_LUMA;
  Engine e;
  Load(&e, &dec->cabac);
  // blocks 0-3: A is block 1 / 3 of the left macroblock or block 0 / 2 of
  // this one, B block 2 / 3 of the upper one or block 0 / 1 of this one
  const uint32_t b0 = (uint32_t)Decision(&e, st + ((notA >> 1) & 1) + 2 * ((notB >> 2) & 1));
  const uint32_t b1 = (uint32_t)Decision(&e, st + (b0 ^ 1) + 2 * ((notB >> 3) & 1));
  const uint32_t b2 = (uint32_t)Decision(&e, st + ((notA >> 3) & 1) + 2 * (b0 ^ 1));
  const uint32_t b3 = (uint32_t)Decision(&e, st + (b2 ^ 1) + 2 * (b1 ^ 1));
  Store(&e, &dec->cabac);
  return b0 | (b1 << 1) | (b2 << 2) | (b3 << 3);
}

uint32_t DecodeCbpChroma(QZ264D_DECODER *dec) {
  const QZ264D_MB_CTX *m = &dec->mbCtx;
  const uint32_t ca = (m->pA->uiCbp >> 4) & 3;
  const uint32_t cb = (m->pB->uiCbp >> 4) & 3;
  uint8_t *st = dec->cabac.state + CTX_CBP_CHROMA;
  Engine e;
  Load(&e, &dec->cabac);
  uint32_t v = 0;
  if (Decision(&e, st + (ca != 0) + 2 * (cb != 0))) {
    v = 1 + (uint32_t)Decision(&e, st + 4 + (ca == 2) + 2 * (cb == 2));
  }
  Store(&e, &dec->cabac);
  return v;
}

uint8_t DecodeChromaPredMode(QZ264D_DECODER *dec) {
  const QZ264D_MB_CTX *m = &dec->mbCtx;
  const QZ264D_MB_STATE *p[2] = {m->pA, m->pB};
  int32_t inc = 0;
  for (int32_t i = 0; i < 2; i++) {
    if (IsIntraMode(p[i]->mode) && p[i]->mode != QZ264D_MB_I_PCM && p[i]->uiChromaPredMode != 0) {
      inc++;
    }
  }
  uint8_t *st = dec->cabac.state + CTX_CHROMA_PRED;
  Engine e;
  Load(&e, &dec->cabac);
  uint8_t mode = 0;
  if (Decision(&e, st + inc)) {
    mode = 1;
    if (Decision(&e, st + 3)) {
      mode = Decision(&e, st + 3) ? 3 : 2;
    }
  }
  Store(&e, &dec->cabac);
  return mode;
}

void CabacGetI4x4PredMode(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *m = &dec->mbCtx;
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  m->pCur->uiTransform8x8 = dec->pActivePps->transform_8x8_mode_flag ? (uint32_t)DecodeCabacMbTransformSize(dec) : 0;
  if (dec->uiSliceType == QZ264D_SLICE_P && dec->pActivePps->constrained_intra_pred_flag) {
    ConstrainedIntraPredMbUpdate(dec);
  }
  const bool is8x8 = m->pCur->uiTransform8x8 != 0;
  const int32_t count = is8x8 ? 4 : 16;
  uint8_t *prevCtx = dec->cabac.state + CTX_PREV_INTRA_FLAG;
  uint8_t *remCtx = dec->cabac.state + CTX_REM_INTRA_MODE;
  Engine e;
  Load(&e, &dec->cabac);
  for (int32_t k = 0; k < count; k++) {
    const int32_t c = is8x8 ? BLOCK_8X8_SCAN[k] : BLOCK_4X4_SCAN[k];
    int32_t pred = nb->intraModes[c - 1] < nb->intraModes[c - 16] ? nb->intraModes[c - 1] : nb->intraModes[c - 16];
    if (pred < 0) {
      pred = 2;
    }
    int32_t mode = pred;
    if (!Decision(&e, prevCtx)) {
      int32_t rem = Decision(&e, remCtx);
      rem |= Decision(&e, remCtx) << 1;
      rem |= Decision(&e, remCtx) << 2;
      mode = rem + (rem >= pred ? 1 : 0);
    }
    nb->intraModes[c] = (int8_t)mode;
    if (is8x8) {
      nb->intraModes[c + 1] = (int8_t)mode;
      nb->intraModes[c + 16] = (int8_t)mode;
      nb->intraModes[c + 17] = (int8_t)mode;
    }
  }
  Store(&e, &dec->cabac);
}

// Residual of the current macroblock (clause 7.3.5.3 with CABAC blocks).
void CabacResidual(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *m = &dec->mbCtx;
  QZ264D_MB_STATE *cur = m->pCur;
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  const uint32_t cbp = m->uiCbp & 0x3F;
  const int32_t mode = cur->mode;
  const bool intra = IsIntraMode(mode);
  int16_t *res = m->pResidual;
  uint32_t mask = 0;
  cur->uiCodedMask = 0;
  if (cbp == 0 && mode != QZ264D_MB_I16X16) {
    ClearLumaCounts(nb);
    ClearChromaCounts(nb);
    return;
  }
  dec->dsp.pfMemset(res, 384 * sizeof(int16_t), 0, 384 * sizeof(int16_t));
  // one engine copy for all blocks of the macroblock
  Engine e;
  Load(&e, &dec->cabac);
  uint8_t *state = dec->cabac.state;
  const int32_t qp = Clip3(0, 51, m->iQp);
  const int32_t listY = intra ? QZ264D_DQ_INTRA_Y : QZ264D_DQ_INTER_Y;

  if (mode == QZ264D_MB_I16X16) {
    const int32_t condA = (m->pA->uiCbp & kCbpDcLuma) ? 1 : 0;
    const int32_t condB = (m->pB->uiCbp & kCbpDcLuma) ? 1 : 0;
    if (ResidualBlock<0, 16>(&e, state, res, nullptr, LUMA_DC_ZIGZAG_SCAN, nullptr, condA, condB) > 0) {
      m->uiCbp |= kCbpDcLuma;
      mask = 0xFFFF;
      dec->dsp.pfLumaDcDequantIdct(res, (int32_t)dec->dequant4x4[QZ264D_DQ_INTRA_Y][qp][0]);
    }
    if ((cbp & 15) == 15) {
      const uint32_t *dq = dec->dequant4x4[QZ264D_DQ_INTRA_Y][qp];
      for (int32_t k = 0; k < 16; k++) {
        const int32_t c = BLOCK_4X4_SCAN[k];
        const int32_t n = ResidualBlock<1, 15>(&e, state, res + 16 * k, AC_ZIGZAG_SCAN_4x4 + 1, nullptr, dq,
                                        CountCoded(nb, c - 1), CountCoded(nb, c - 16));
        nb->nnz[c] = (uint8_t)n;
        if (n) {
          mask |= 1u << k;
        }
      }
    } else {
      ClearLumaCounts(nb);
    }
  } else {
    for (int32_t b8 = 0; b8 < 4; b8++) {
      if (!((cbp >> b8) & 1)) {
        SetCells4(nb, b8, 0);
        continue;
      }
      if (cur->uiTransform8x8) {
        const uint32_t *dq = dec->dequant8x8[intra ? QZ264D_DQ_INTRA_Y8 : QZ264D_DQ_INTER_Y8][qp];
        const int32_t n = ResidualBlock<5, 64>(&e, state, res + 64 * b8, AC_ZIGZAG_SCAN_8x8, nullptr, dq, 0, 0);
        SetCells4(nb, b8, (uint8_t)n);
        if (n) {
          mask |= 0xFu << (4 * b8);
        }
      } else {
        const uint32_t *dq = dec->dequant4x4[listY][qp];
        for (int32_t i = 0; i < 4; i++) {
          const int32_t k = 4 * b8 + i;
          const int32_t c = BLOCK_4X4_SCAN[k];
          const int32_t n = ResidualBlock<2, 16>(&e, state, res + 16 * k, AC_ZIGZAG_SCAN_4x4, nullptr, dq,
                                          CountCoded(nb, c - 1), CountCoded(nb, c - 16));
          nb->nnz[c] = (uint8_t)n;
          if (n) {
            mask |= 1u << k;
          }
        }
      }
    }
  }

  const uint32_t chroma = (cbp >> 4) & 3;
  if (chroma) {
    const int32_t qpc[2] = {Clip3(0, 51, m->iQpCb), Clip3(0, 51, m->iQpCr)};
    const int32_t list[2] = {intra ? QZ264D_DQ_INTRA_CB : QZ264D_DQ_INTER_CB,
                             intra ? QZ264D_DQ_INTRA_CR : QZ264D_DQ_INTER_CR};
    for (int32_t c = 0; c < 2; c++) {
      const uint32_t flag = kCbpDcCb << c;
      const int32_t condA = (m->pA->uiCbp & flag) ? 1 : 0;
      const int32_t condB = (m->pB->uiCbp & flag) ? 1 : 0;
      int16_t *dst = res + 256 + 64 * c;
      if (ResidualBlock<3, 4>(&e, state, dst, CHROMA_DC_SCAN, nullptr, nullptr, condA, condB) > 0) {
        m->uiCbp |= flag;
        mask |= 0xFu << (16 + 4 * c);
        dec->dsp.pfChromaDcIdct(dst, (int32_t)dec->dequant4x4[list[c]][qpc[c]][0]);
      }
    }
    if (chroma == 2) {
      for (int32_t c = 0; c < 2; c++) {
        const uint32_t *dq = dec->dequant4x4[list[c]][qpc[c]];
        for (int32_t k = 0; k < 4; k++) {
          const int32_t cell = BLOCK_4X4_SCAN_EX[16 + 4 * c + k];
          const int32_t n = ResidualBlock<4, 15>(&e, state, res + 256 + 64 * c + 16 * k, AC_ZIGZAG_SCAN_4x4 + 1, nullptr, dq, CountCoded(nb, cell - 1), CountCoded(nb, cell - 16));
          nb->nnz[cell] = (uint8_t)n;
          if (n) {
            mask |= 1u << (16 + 4 * c + k);
          }
        }
      }
    } else {
      ClearChromaCounts(nb);
    }
  } else {
    ClearChromaCounts(nb);
  }
  Store(&e, &dec->cabac);
  cur->uiCodedMask = mask;
}

// I_PCM (7.3.5, 9.3.1.2): the samples start at the byte where the arithmetic
// decoder stands after the terminate bin; the engine restarts after them.
// False when the slice data ends inside the samples.
bool CabacDecodePcm(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *m = &dec->mbCtx;
  QZ264D_MB_STATE *cur = m->pCur;
  QZ264D_CABAC *cabac = &dec->cabac;
  const uint8_t *p = CabacBytePosition(cabac);
  const uint8_t *end = cabac->pEnd;
  QZ264D_FRAME_STORE *fs = dec->pCommon->pCurFs;
  const int32_t ls = dec->iLumaStride;
  const int32_t cs = dec->iChromaStride;
  uint8_t *planes[3] = {fs->pY + 16 * m->iMbY * ls + 16 * m->iMbX, fs->pU + 8 * m->iMbY * cs + 8 * m->iMbX,
                        fs->pV + 8 * m->iMbY * cs + 8 * m->iMbX};
  bool shortData = false;
  for (int32_t pl = 0; pl < 3 && !shortData; pl++) {
    const int32_t size = pl == 0 ? 16 : 8;
    const int32_t stride = pl == 0 ? ls : cs;
    for (int32_t y = 0; y < size; y++) {
      if (end - p < size) {
        shortData = true;
        break;
      }
      memcpy(planes[pl] + y * stride, p, (size_t)size);
      p += size;
    }
  }
  if (shortData) {
    cabac->pCur = end;
    cabac->iPastEnd = 3;
    cabac->bOverrun = 1;
  } else {
    CabacInitEngine(cabac, p, end);
  }
  cur->mode = QZ264D_MB_I_PCM;
  cur->uiTransform8x8 = 0;
  cur->uiCodedMask = 0xFFFF;
  m->uiCbp = kPcmCbp;
  m->uiChromaPredMode = 0;
  for (int32_t i = 0; i < 24; i++) {
    dec->nbCache.nnz[BLOCK_4X4_SCAN_EX[i]] = 16;
  }
  CopyCounts(dec);
  return !shortData;
}

// The intra macroblock of mb_type t (I slices, and P slices after the prefix).
uint32_t CabacDecodeIsliceMb(QZ264D_DECODER *dec, uint32_t t) {
  QZ264D_MB_CTX *m = &dec->mbCtx;
  QZ264D_MB_STATE *cur = m->pCur;
  const bool constrained = dec->uiSliceType == QZ264D_SLICE_P && dec->pActivePps->constrained_intra_pred_flag;
  if (t == 25) {
    if (!CabacDecodePcm(dec)) {
      // samples missing: the macroblock is concealed with the rest
      return QZ264D_MB_ERROR(dec, "CabacDecodeIsliceMb : pcm samples can't be decoded!");
    }
    return 0;
  }
  if (t == 0) {
    cur->mode = QZ264D_MB_I_NXN;
    CabacGetI4x4PredMode(dec);
    m->uiChromaPredMode = DecodeChromaPredMode(dec);
    m->uiCbp = DecodeCabacMbCbpLuma(dec);
    m->uiCbp |= DecodeCbpChroma(dec) << 4;
  } else {
    cur->mode = QZ264D_MB_I16X16;
    cur->uiTransform8x8 = 0;
    m->uiI16x16PredMode = (uint8_t)((t - 1) % 4);
    m->uiCbp = ((((t - 1) / 4) % 3) << 4) | (t >= 13 ? 15u : 0u);
    if (constrained) {
      ConstrainedIntraPredMbUpdate(dec);
    }
    m->uiChromaPredMode = DecodeChromaPredMode(dec);
  }
  if (m->uiCbp != 0 || cur->mode == QZ264D_MB_I16X16) {
    if (DecodeMbQpDelta(dec)) {
      return QZ264D_MB_ERROR(dec, "CabacDecodeIsliceMb : dqp exceeds range [-26,25]!");
    }
  }
  CabacResidual(dec);
  CopyCounts(dec);
  (void)IntraMbReconstrut(dec);
  return 0;
}

// ref_idx ctxIdxInc from the neighbouring partitions' reference indices.
inline int32_t RefCond(int32_t ref) { return ref > 0 ? 1 : 0; }

// Reference indices of the partitions whose top-left cells are given, parsed
// in order; neighbours inside the macroblock come from refs already parsed
// (written into the cache as they are parsed).
bool ReadRefIdx(QZ264D_DECODER *dec, int32_t iNum, const int32_t *cells, const int32_t *wcells, int8_t *refs) {
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  const int32_t numActive = (int32_t)dec->sh.num_ref_idx_l0_active_minus1 + 1;
  bool ok = true;
  for (int32_t i = 0; i < iNum; i++) {
    const int32_t c = cells[i];
    int32_t ref = 0;
    if (numActive > 1) {
      const int32_t inc = RefCond(nb->refIdx[c - 1]) + 2 * RefCond(nb->refIdx[c - 16]);
      ref = CabacDecodeRefIdx(&dec->cabac, inc);
      // beyond the active count, or beyond the pictures the list holds (a
      // lost reference): no picture to predict from
      if (ref >= numActive || ref >= dec->iRefListLen || dec->RefPicList0[ref] == nullptr) {
        ok = false;
      }
    }
    refs[i] = (int8_t)(ref > 127 ? 127 : ref);
    // fill the partition's cells: wcells[i] = width (4x4 units) | height << 4
    const int32_t w = wcells[i] & 15;
    const int32_t h = wcells[i] >> 4;
    for (int32_t y = 0; y < h; y++) {
      for (int32_t x = 0; x < w; x++) {
        nb->refIdx[c + 16 * y + x] = refs[i];
      }
    }
  }
  return ok;
}

// mvd of the partition at cell c (w x h 4x4 cells), predicted vector pmv;
// writes vector and difference into the covered cells.
void DecodePartMv(QZ264D_DECODER *dec, int32_t c, int32_t w, int32_t h, int32_t pmv) {
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  const int32_t sumX = (nb->mvd[c - 1][0] < 0 ? -nb->mvd[c - 1][0] : nb->mvd[c - 1][0]) +
                       (nb->mvd[c - 16][0] < 0 ? -nb->mvd[c - 16][0] : nb->mvd[c - 16][0]);
  const int32_t sumY = (nb->mvd[c - 1][1] < 0 ? -nb->mvd[c - 1][1] : nb->mvd[c - 1][1]) +
                       (nb->mvd[c - 16][1] < 0 ? -nb->mvd[c - 16][1] : nb->mvd[c - 16][1]);
  const int32_t dx = CabacDecodeMvd(dec, sumX, CTX_MVD_X);
  const int32_t dy = CabacDecodeMvd(dec, sumY, CTX_MVD_Y);
  const int16_t mvx = (int16_t)(uint16_t)((uint32_t)(int16_t)(pmv & 0xFFFF) + (uint32_t)dx);
  const int16_t mvy = (int16_t)(uint16_t)((uint32_t)(int16_t)((uint32_t)pmv >> 16) + (uint32_t)dy);
  // one 32-bit store per cell and grid
  const int16_t mvPair[2] = {mvx, mvy};
  const int16_t mvdPair[2] = {(int16_t)dx, (int16_t)dy};
  uint32_t mvBits;
  uint32_t mvdBits;
  memcpy(&mvBits, mvPair, sizeof(mvBits));
  memcpy(&mvdBits, mvdPair, sizeof(mvdBits));
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = 0; x < w; x++) {
      const int32_t cell = c + 16 * y + x;
      memcpy(nb->mv[cell], &mvBits, sizeof(mvBits));
      memcpy(nb->mvd[cell], &mvdBits, sizeof(mvdBits));
    }
  }
}

uint32_t CabacGetP16x16RefMvd(QZ264D_DECODER *dec) {
  static const int32_t cells[1] = {24};
  static const int32_t wh[1] = {4 | (4 << 4)};
  int8_t ref[1];
  if (!ReadRefIdx(dec, 1, cells, wh, ref)) {
    return QZ264D_MB_ERROR(dec, "CabacGetP16x16RefMvd : refIdx error!");
  }
  DecodePartMv(dec, 24, 4, 4, Get16x16Mvp(&dec->nbCache, ref[0]));
  for (int32_t b = 0; b < 4; b++) {
    dec->mbCtx.pCur->refIdx[b] = ref[0];
  }
  return 0;
}

uint32_t CabacGetP16x8RefMvd(QZ264D_DECODER *dec) {
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  int8_t ref[2];
  static const int32_t wh = 4 | (2 << 4);
  static const int32_t cells[2] = {24, 56};
  for (int32_t i = 0; i < 2; i++) {
    if (!ReadRefIdx(dec, 1, &cells[i], &wh, &ref[i])) {
      return i == 0 ? QZ264D_MB_ERROR(dec, "CabacGetP16x8RefMvd : first part ref_idx error!")
                    : QZ264D_MB_ERROR(dec, "CabacGetP16x8RefMvd : second part ref_idx error!");
    }
  }
  for (int32_t i = 0; i < 2; i++) {
    const int32_t pmv = GetMvp(nb->refIdx, nb->mv, ref[i], 4, cells[i], QZ264D_MB_P16X8);
    DecodePartMv(dec, cells[i], 4, 2, pmv);
  }
  QZ264D_MB_STATE *cur = dec->mbCtx.pCur;
  cur->refIdx[0] = cur->refIdx[1] = ref[0];
  cur->refIdx[2] = cur->refIdx[3] = ref[1];
  return 0;
}

uint32_t CabacGetP8x16RefMvd(QZ264D_DECODER *dec) {
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  int8_t ref[2];
  static const int32_t wh = 2 | (4 << 4);
  static const int32_t cells[2] = {24, 26};
  for (int32_t i = 0; i < 2; i++) {
    if (!ReadRefIdx(dec, 1, &cells[i], &wh, &ref[i])) {
      return i == 0 ? QZ264D_MB_ERROR(dec, "CabacGetP8x16RefMvd : first part ref_idx error!")
                    : QZ264D_MB_ERROR(dec, "CabacGetP8x16RefMvd : second part ref_idx error!");
    }
  }
  for (int32_t i = 0; i < 2; i++) {
    const int32_t pmv = GetMvp(nb->refIdx, nb->mv, ref[i], 2, cells[i], QZ264D_MB_P8X16);
    DecodePartMv(dec, cells[i], 2, 4, pmv);
  }
  QZ264D_MB_STATE *cur = dec->mbCtx.pCur;
  cur->refIdx[0] = cur->refIdx[2] = ref[0];
  cur->refIdx[1] = cur->refIdx[3] = ref[1];
  return 0;
}

uint32_t CabacGetP8x8RefMvd(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *m = &dec->mbCtx;
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  QZ264D_MB_STATE *cur = m->pCur;
  bool allWhole = true;
  for (int32_t b = 0; b < 4; b++) {
    uint32_t t;
    if (Bin(dec, CTX_SUB_MB_TYPE_P)) {
      t = 0;
    } else if (!Bin(dec, CTX_SUB_MB_TYPE_P + 1)) {
      t = 1;
    } else {
      t = Bin(dec, CTX_SUB_MB_TYPE_P + 2) ? 2 : 3;
    }
    m->uiSubMbType[b] = (uint8_t)t;
    m->uiSubPartNum[b] = SUBTYPE_PART_NUM_MAP[t];
    m->uiSubPartWidth[b] = SUBTYPE_PART_WIDTH_MAP[t];
    m->uiSubPartHeight[b] = SUBTYPE_PART_HEIGHT_MAP[t];
    if (t != 0) {
      allWhole = false;
    }
  }
  static const int32_t wh[4] = {2 | (2 << 4), 2 | (2 << 4), 2 | (2 << 4), 2 | (2 << 4)};
  int8_t ref[4];
  static const int32_t cells[4] = {24, 26, 56, 58};
  const bool ok = ReadRefIdx(dec, 4, cells, wh, ref);
  if (!ok) {
    return QZ264D_MB_ERROR(dec, "CabacGetP8x8RefMvd : ref_idx error!");
  }
  for (int32_t b = 0; b < 4; b++) {
    cur->refIdx[b] = ref[b];
  }
  if (allWhole) {
    m->pPartGeom[0] = m->partTables.p8x8;
    for (int32_t b = 0; b < 4; b++) {
      const int32_t c = BLOCK_8X8_SCAN[b];
      DecodePartMv(dec, c, 2, 2, GetMvp(nb->refIdx, nb->mv, ref[b], 2, c, 0));
    }
    return 0;
  }
  cur->uiSubPartFlag = 1;
  for (int32_t b = 0; b < 4; b++) {
    const int32_t c = BLOCK_8X8_SCAN[b];
    for (int32_t y = 0; y < 2; y++) {
      for (int32_t x = 0; x < 2; x++) {
        nb->refIdx[c + 16 * y + x] = -2;
      }
    }
  }
  for (int32_t b = 0; b < 4; b++) {
    const int32_t t = m->uiSubMbType[b];
    const int32_t c8 = BLOCK_8X8_SCAN[b];
    m->pPartGeom[b] = m->partTables.sub[b][t];
    for (int32_t y = 0; y < 2; y++) {
      for (int32_t x = 0; x < 2; x++) {
        nb->refIdx[c8 + 16 * y + x] = ref[b];
      }
    }
    const int32_t w = SUBTYPE_PART_WIDTH_MAP[t] / 4;
    const int32_t h = SUBTYPE_PART_HEIGHT_MAP[t] / 4;
    for (int32_t s = 0; s < SUBTYPE_PART_NUM_MAP[t]; s++) {
      // sub-partition s: first 4x4 block inside the 8x8 block (raster 2x2)
      const int32_t i4 = SUB_PART_IDX[t][s];
      const int32_t c = c8 + (i4 & 1) + 16 * (i4 >> 1);
      DecodePartMv(dec, c, w, h, GetMvp(nb->refIdx, nb->mv, ref[b], w, c, 0));
    }
  }
  return 0;
}

uint32_t CabacDecodeMbMv(QZ264D_DECODER *dec, uint32_t t) {
  QZ264D_MB_CTX *m = &dec->mbCtx;
  m->uiPartNum = MBTYPE_PART_NUM_MAP[t];
  m->uiPartWidth = MBTYPE_PART_WIDTH_MAP[t];
  m->uiPartHeight = MBTYPE_PART_HEIGHT_MAP[t];
  memset(m->uiSubPartNum, 1, sizeof(m->uiSubPartNum));
  memset(m->uiSubPartWidth, 8, sizeof(m->uiSubPartWidth));
  memset(m->uiSubPartHeight, 8, sizeof(m->uiSubPartHeight));
  memset(m->uiSubMbType, 0, sizeof(m->uiSubMbType));
  switch (t) {
    case 0:
      m->pPartGeom[0] = m->partTables.p16x16;
      return CabacGetP16x16RefMvd(dec);
    case 1:
      m->pPartGeom[0] = m->partTables.p16x8;
      return CabacGetP16x8RefMvd(dec);
    case 2:
      m->pPartGeom[0] = m->partTables.p8x16;
      return CabacGetP8x16RefMvd(dec);
    default:
      return CabacGetP8x8RefMvd(dec);
  }
}

void CopyMotion(QZ264D_DECODER *dec) {
  QZ264D_MB_STATE *cur = dec->mbCtx.pCur;
  const QZ264D_NB_CACHE *nb = &dec->nbCache;
  for (int32_t y = 0; y < 4; y++) {
    memcpy(cur->mv[4 * y], nb->mv[24 + 16 * y], 4 * sizeof(cur->mv[0]));
    memcpy(cur->mvd[4 * y], nb->mvd[24 + 16 * y], 4 * sizeof(cur->mvd[0]));
  }
}

void DecodeSkip(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *m = &dec->mbCtx;
  QZ264D_MB_STATE *cur = m->pCur;
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  cur->mode = QZ264D_MB_PSKIP;
  cur->uiTransform8x8 = 0;
  cur->uiCodedMask = 0;
  m->uiCbp = 0;
  m->uiPartNum = 1;
  m->uiPartWidth = 16;
  m->uiPartHeight = 16;
  // whole 4-byte rows
  memset(cur->refIdx, 0, sizeof(cur->refIdx));
  memset(m->uiSubPartNum, 1, sizeof(m->uiSubPartNum));
  memset(m->uiSubPartWidth, 8, sizeof(m->uiSubPartWidth));
  memset(m->uiSubPartHeight, 8, sizeof(m->uiSubPartHeight));
  memset(m->uiSubMbType, 0, sizeof(m->uiSubMbType));
  m->pPartGeom[0] = m->partTables.p16x16;
  const int32_t mv = GetPSkipMv(dec);
  const int16_t pair[2] = {(int16_t)(mv & 0xFFFF), (int16_t)((uint32_t)mv >> 16)};
  uint32_t packed;
  memcpy(&packed, pair, sizeof(packed));
  const auto fillRow = [nb, packed](int32_t cell) {
    memset(&nb->refIdx[cell], 0, 4);
    memset(nb->mvd[cell], 0, 4 * sizeof(nb->mvd[0]));
    for (int32_t x = 0; x < 4; x++) {
      memcpy(nb->mv[cell + x], &packed, sizeof(packed));
    }
  };
  fillRow(24);
  fillRow(40);
  fillRow(56);
  fillRow(72);
  ClearLumaCounts(nb);
  ClearChromaCounts(nb);
  // MbSave clears the record's differences of a skipped macroblock.
  for (int32_t r = 0; r < 16; r++) {
    memcpy(cur->mv[r], &packed, sizeof(packed));
  }
  memset(cur->nnzLuma, 0, sizeof(cur->nnzLuma));
  memset(cur->nnzChroma, 0, sizeof(cur->nnzChroma));
  McSkip(dec);
}

}  // namespace

uint32_t CabacDecodeMb(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *m = &dec->mbCtx;
  QZ264D_MB_STATE *cur = m->pCur;
  // The chroma QPs follow iQp: set at the slice start and by mb_qp_delta.
  cur->uiSubPartFlag = 0;
  if (dec->uiSliceType == QZ264D_SLICE_I) {
    if (m->bCodedEdgesPending) {
      MbUpdateCoded(dec);
    }
    m->bCabacSkip = 0;
    return CabacDecodeIsliceMb(dec, CabacDecodeIMbType(dec, CTX_MB_TYPE_I));
  }
  const int32_t condA = IsAvailable(m->pA) && m->pA->mode != QZ264D_MB_PSKIP ? 1 : 0;
  const int32_t condB = IsAvailable(m->pB) && m->pB->mode != QZ264D_MB_PSKIP ? 1 : 0;
  m->bCabacSkip = Bin(dec, CTX_MB_SKIP_P + condA + condB);
  if (m->bCabacSkip) {
    DecodeSkip(dec);
    return 0;
  }
  if (m->bCodedEdgesPending) {
    MbUpdateCoded(dec);
  }
  if (Bin(dec, CTX_MB_TYPE_P)) {
    const uint32_t status = CabacDecodeIsliceMb(dec, CabacDecodeIMbType(dec, CTX_MB_TYPE_P_SUFFIX));
    for (int32_t b = 0; b < 4; b++) {
      cur->refIdx[b] = -1;
    }
    return status;
  }
  uint32_t t;
  if (Bin(dec, CTX_MB_TYPE_P + 1)) {
    t = 2 - (uint32_t)Bin(dec, CTX_MB_TYPE_P + 3);
  } else {
    t = 3 * (uint32_t)Bin(dec, CTX_MB_TYPE_P + 2);
  }
  cur->mode = (int8_t)MBTYPE_MB_MODE_MAP[t];
  const uint32_t status = CabacDecodeMbMv(dec, t);
  if (status != 0) {
    return status;
  }
  CopyMotion(dec);
  m->uiCbp = DecodeCabacMbCbpLuma(dec);
  m->uiCbp |= DecodeCbpChroma(dec) << 4;
  cur->uiTransform8x8 = 0;
  if ((m->uiCbp & 15) && dec->pActivePps->transform_8x8_mode_flag && m->uiSubPartNum[0] == 1 &&
      m->uiSubPartNum[1] == 1 && m->uiSubPartNum[2] == 1 && m->uiSubPartNum[3] == 1) {
    cur->uiTransform8x8 = (uint32_t)DecodeCabacMbTransformSize(dec);
  }
  if (m->uiCbp != 0) {
    if (DecodeMbQpDelta(dec)) {
      return QZ264D_MB_ERROR(dec, "CabacDecodeMb : dqp exceeds range [-26,25]!");
    }
  }
  // Unavailable neighbours count as not coded for inter macroblocks.
  const QZ264D_MB_STATE *intraTpl = GetInvalidIntraNeighbor();
  const QZ264D_MB_STATE *interTpl = GetInvalidInterNeighbor();
  if (m->pA == intraTpl) m->pA = interTpl;
  if (m->pB == intraTpl) m->pB = interTpl;
  if (m->pC == intraTpl) m->pC = interTpl;
  if (m->pD == intraTpl) m->pD = interTpl;
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  if (!(m->uiAvail & QZ264D_AVAIL_A)) {
    for (int32_t y = 0; y < 4; y++) nb->nnz[23 + 16 * y] = 0;
    nb->nnz[19] = nb->nnz[35] = nb->nnz[67] = nb->nnz[83] = 0;
  }
  if (!(m->uiAvail & QZ264D_AVAIL_B)) {
    for (int32_t x = 0; x < 4; x++) nb->nnz[8 + x] = 0;
    nb->nnz[4] = nb->nnz[5] = nb->nnz[52] = nb->nnz[53] = 0;
  }
  CabacResidual(dec);
  CopyCounts(dec);
  InterMbReconstruct(dec);
  return 0;
}
