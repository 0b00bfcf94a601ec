// Fixed data and internal helpers of the CABAC parser (qz264d_cabac.cpp,
// tables in qz264d_cabac_tables.cpp).
#ifndef QZ264D_CABAC_H
#define QZ264D_CABAC_H

#include <stdint.h>

#include "qz264d_internal.h"

// rangeTabLPS (Table 9-44): 4 rows of 128, entry 2 * (range & 0xC0) + state
// byte (state byte = pStateIdx * 2 + valMPS).
extern const uint8_t g_h264LpsRange[4 * 128];
// State transitions (Table 9-45) on state bytes: [128 + s] after an MPS,
// [127 - s] after an LPS (valMPS flips at pStateIdx 0).
extern const uint8_t g_h264MlpsState[256];
// Left shift that brings a range of 1..511 to at least 256.
extern const uint8_t g_normShift[512];
// (m, n) of ctxIdx 0..459 (Tables 9-12 to 9-33): I slices, and P slices by
// cabac_init_idc.
extern const int8_t g_cabacContextInitI[QZ264D_CABAC_CTX][2];
extern const int8_t g_cabacContextInitPb[3][QZ264D_CABAC_CTX][2];
// Table 9-43: ctxIdxInc of significant_coeff_flag (frame) and of
// last_significant_coeff_flag by scan position of an 8x8 block.
extern const uint8_t g_sig8x8FrameInc[64];
extern const uint8_t g_last8x8Inc[64];

// Engine set-up on an explicit byte range (also the I_PCM restart).
void CabacInitEngine(QZ264D_CABAC *cabac, const uint8_t *pStart, const uint8_t *pEnd);
// Context states for a slice of the given type, cabac_init_idc and QP.
void CabacInitContexts(QZ264D_CABAC *cabac, uint32_t uiSliceType, uint32_t uiInitIdc, int32_t iSliceQp);
// Byte position of the arithmetic decoder after a terminate bin of 1
// (clause 9.3.1.2: where pcm_alignment_zero_bit / pcm samples begin).
const uint8_t *CabacBytePosition(const QZ264D_CABAC *cabac);

// mb_qp_delta with ctxIdxInc iCtxInc0 for the first bin; nonzero when the
// value lies outside -26..25 (or 103 ones).
uint32_t CabacDecodeQpDelta(QZ264D_CABAC *cabac, int32_t iCtxInc0, int32_t *piValue);
// ref_idx (unary) with ctxIdxInc iCtxInc for the first bin; 32 ones give 127.
int32_t CabacDecodeRefIdx(QZ264D_CABAC *cabac, int32_t iCtxInc);
// One mvd component (UEG3, signed); iAbsSum: |mvd| of A plus B for it,
// iCtxOffset 40 (x) or 47 (y).
int32_t CabacDecodeMvd(QZ264D_DECODER *dec, int32_t iAbsSum, int32_t iCtxOffset);

#endif
