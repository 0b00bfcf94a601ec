// Motion vector prediction of P macroblocks (ITU-T H.264 8.4.1.1, 8.4.1.3)
// on the neighbour cache: both entropy decoders call it with the cache cell
// of a partition's top-left 4x4 block.
#include "qz264d_internal.h"

namespace {

constexpr int8_t kRefUnavailable = -2;

// Each component keeps its low 16 bits, x in the lower half and y in the upper: x = -1 and y = 2
// give 0x0002FFFF. The unsigned casts stop the sign bits of a negative x from spilling into y.
int32_t PackMv(int32_t x, int32_t y) {
  return (int32_t)((uint32_t)(uint16_t)x | ((uint32_t)(uint16_t)y << 16));
}

int32_t PackCell(const int16_t *mv) { return PackMv(mv[0], mv[1]); }

// An unavailable neighbour counts as a zero vector.
int32_t CellX(const int8_t *ref, const int16_t (*mv)[2], int32_t cell) { return ref[cell] == kRefUnavailable ? 0 : mv[cell][0]; }
int32_t CellY(const int8_t *ref, const int16_t (*mv)[2], int32_t cell) { return ref[cell] == kRefUnavailable ? 0 : mv[cell][1]; }

int32_t Median3(int32_t a, int32_t b, int32_t c) {
  int32_t lo = a < b ? a : b;
  int32_t hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}

// The rule for one partition; inlined so the 16x16 callers get it folded
// for their fixed cell, width and shape.
inline __attribute__((always_inline)) int32_t MvpCore(const int8_t *pRefGrid, const int16_t (*pMvGrid)[2],
                                                      int32_t iRefIdx, int32_t iPartWidth4x4, int32_t iCell,
                                                      int32_t iShape) {
  const int32_t cellA = iCell - 1;
  const int32_t cellB = iCell - 16;
  int32_t cellC = iCell - 16 + iPartWidth4x4;
  if (pRefGrid[cellC] == kRefUnavailable) {
    cellC = iCell - 17; // D stands in for C
  }
  const int32_t refA = pRefGrid[cellA];
  const int32_t refB = pRefGrid[cellB];
  const int32_t refC = pRefGrid[cellC];

  // Split shapes first try one preferred neighbour: B for the upper 16x8 half, A for the lower, A
  // for the left 8x16 half, C for the right. Cell 24 marks the first half. If the preferred
  // reference differs, the general rule below decides.
  if (iShape == QZ264D_MB_P16X8) {
    if (iCell == 24) {
      if (refB == iRefIdx) return PackCell(pMvGrid[cellB]);
    } else if (refA == iRefIdx) {
      return PackCell(pMvGrid[cellA]);
    }
  } else if (iShape == QZ264D_MB_P8X16) {
    if (iCell == 24) {
      if (refA == iRefIdx) return PackCell(pMvGrid[cellA]);
    } else if (refC == iRefIdx) {
      return PackCell(pMvGrid[cellC]);
    }
  }

  // A single neighbour with the same reference supplies the vector unchanged. Intra cells hold -1
  // and therefore cannot match an index of 0 or more.
  const int32_t matches = (refA == iRefIdx) + (refB == iRefIdx) + (refC == iRefIdx);
  if (matches == 1) {
    if (refA == iRefIdx) return PackCell(pMvGrid[cellA]);
    if (refB == iRefIdx) return PackCell(pMvGrid[cellB]);
    return PackCell(pMvGrid[cellC]);
  }
  if (refB == kRefUnavailable && refC == kRefUnavailable && refA != kRefUnavailable) {
    return PackCell(pMvGrid[cellA]);
  }
  const int8_t *r = pRefGrid;
  return PackMv(Median3(CellX(r, pMvGrid, cellA), CellX(r, pMvGrid, cellB), CellX(r, pMvGrid, cellC)),
                Median3(CellY(r, pMvGrid, cellA), CellY(r, pMvGrid, cellB), CellY(r, pMvGrid, cellC)));
}

} // namespace

int32_t GetMvp(const int8_t *pRefGrid, int16_t (*pMvGrid)[2], int32_t iRefIdx, int32_t iPartWidth4x4, int32_t iCell,
               int32_t iShape) {
  return MvpCore(pRefGrid, pMvGrid, iRefIdx, iPartWidth4x4, iCell, iShape);
}

int32_t Get16x16Mvp(const QZ264D_NB_CACHE *cache, int32_t iRefIdx) {
  return MvpCore(cache->refIdx, cache->mv, iRefIdx, 4, 24, 0);
}

// Needs just cells 23, 8, 12 and 7, which MbUpdateMotion fills, so it can run before
// MbUpdateCoded. A result of 0 is the packed zero vector.
int32_t GetPSkipMv(const QZ264D_DECODER *dec) {
  const QZ264D_NB_CACHE *cache = &dec->nbCache;
  const int32_t cellA = 23;
  const int32_t cellB = 8;
  if (cache->refIdx[cellA] == kRefUnavailable || cache->refIdx[cellB] == kRefUnavailable) {
    return 0;
  }
  if (cache->refIdx[cellA] == 0 && cache->mv[cellA][0] == 0 && cache->mv[cellA][1] == 0) {
    return 0;
  }
  if (cache->refIdx[cellB] == 0 && cache->mv[cellB][0] == 0 && cache->mv[cellB][1] == 0) {
    return 0;
  }
  return MvpCore(cache->refIdx, cache->mv, 0, 4, 24, 0);
}
