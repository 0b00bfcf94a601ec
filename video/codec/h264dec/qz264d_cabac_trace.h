// Test-only record of the arithmetic decoder: every bin in decoding order and
// each CABAC slice start. Compiled in only with QZ264D_CABAC_TRACE (the
// tests' archive); the library builds without it.
#ifndef QZ264D_CABAC_TRACE_H
#define QZ264D_CABAC_TRACE_H

#include <stdint.h>

#include "qz264d_internal.h"

struct QZ264D_CABAC_TRACER {
  void *pUser;
  // Slice start, after the slice header and before cabac_alignment_one_bit.
  void (*pfSlice)(void *pUser, const QZ264D_DECODER *dec);
  // pState points into the decoding engine's context states.
  void (*pfDecision)(void *pUser, const uint8_t *pState, int32_t bin);
  void (*pfBypass)(void *pUser, int32_t bin);
  void (*pfTerminate)(void *pUser, int32_t bin);
};

// Null: nothing is recorded.
extern QZ264D_CABAC_TRACER *g_pCabacTracer;

#endif
