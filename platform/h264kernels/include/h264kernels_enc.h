/*
 * Encoder kernels of the H.264 kernel library (8-bit samples, 4:2:0).
 *
 * Naming as in h264kernels.h: _c / _c_ext the portable form, _AArch64_neon
 * (and _neon_ext, _neon_arch64) the vector names, which on x86 are the same
 * functions or SSE2 forms with bit-identical results.
 *
 * Conventions of the encoder kernels
 *   - Encoder source blocks: row pitch 16 unless a stride is passed.
 *     Prediction / reconstruction blocks: row pitch 32 unless a stride is
 *     passed. Strides are always passed explicitly below.
 *   - Coefficient blocks are stored in RASTER order: coefficient c[row][col]
 *     of a 4x4 block at coef[4 * row + col], of an 8x8 block at
 *     coef[8 * row + col] (unlike the decoder kernels' transposed storage).
 *     "Four" kernels work on the four 4x4 blocks of an 8x8 area, block k
 *     (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) at coef + 16k;
 *     "FourFour" / "16x16K4" kernels on the sixteen 4x4 blocks of a
 *     macroblock in block-number order (8x8 quadrant q = i / 4 in raster
 *     order, then raster inside it), block i at coef + 16i; "16x16K8" kernels
 *     on the four 8x8 blocks in raster order, block b at coef + 64b.
 *   - Quantisation: level = sign(c) * (((|c| + R[pos]) * M[pos]) >> 16) with
 *     the multiplier row M and the rounding row R of the block (16 or 64
 *     u16 per row, raster positions); DC kernels take one M and one R.
 *     Kernels return non-zero when a level is non-zero ("Four": bit k set
 *     when block k has a non-zero level).
 *   - Dequantisation follows clause 8.5.12.1 with flat weights (the
 *     standard's LevelScale = 16 * normAdjust): dqSet is a category's six
 *     rows (QP % 6) of 16 (4x4) or 64 (8x8) int32 entries, each entry
 *     16 * normAdjust(m, position); the QP is the block's QP.
 *   - Inverse transforms (8.5.12.2) add the rounded residual
 *     ((x + 32) >> 6) to the prediction in place and clip to 0..255.
 */
#ifndef H264KERNELS_ENC_H
#define H264KERNELS_ENC_H

#include <stdint.h>

#include "h264kernels.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- block metrics ------------------------------------------------------
 * SAD and SATD of the seven sizes are declared in h264kernels.h
 * (WelsSample{Sad,Satd}<WxH>_c). SSD: sum of squared differences. Sat8d:
 * sum over the 8x8 sub-blocks of the 8x8 Hadamard-transformed difference's
 * absolute values, (sum + 2) >> 2 per 8x8 (as WelsSampleSatd8_8x8). */
#define H264K_DECLARE_METRIC_V(KIND, WH)                                                        \
  H264K_API int32_t WelsSample##KIND##WH##_AArch64_neon(const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_DECLARE_METRIC(Ssd, 16x16) H264K_DECLARE_METRIC(Ssd, 16x8) H264K_DECLARE_METRIC(Ssd, 8x16)
H264K_DECLARE_METRIC(Ssd, 8x8) H264K_DECLARE_METRIC(Ssd, 8x4) H264K_DECLARE_METRIC(Ssd, 4x8)
H264K_DECLARE_METRIC(Ssd, 4x4)
H264K_API int32_t WelsSampleSat8d_16x16_c(const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API int32_t WelsSampleSat8d_16x8_c(const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API int32_t WelsSampleSat8d_8x16_c(const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API int32_t WelsSampleSat8d_8x8_c(const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_DECLARE_METRIC_V(Sad, 16x16) H264K_DECLARE_METRIC_V(Sad, 16x8) H264K_DECLARE_METRIC_V(Sad, 8x16)
H264K_DECLARE_METRIC_V(Sad, 8x8) H264K_DECLARE_METRIC_V(Sad, 8x4) H264K_DECLARE_METRIC_V(Sad, 4x8)
H264K_DECLARE_METRIC_V(Sad, 4x4)
H264K_DECLARE_METRIC_V(Satd, 16x16) H264K_DECLARE_METRIC_V(Satd, 16x8) H264K_DECLARE_METRIC_V(Satd, 8x16)
H264K_DECLARE_METRIC_V(Satd, 8x8) H264K_DECLARE_METRIC_V(Satd, 4x4)
H264K_DECLARE_METRIC_V(Ssd, 16x16) H264K_DECLARE_METRIC_V(Ssd, 16x8) H264K_DECLARE_METRIC_V(Ssd, 8x16)
H264K_DECLARE_METRIC_V(Ssd, 8x8) H264K_DECLARE_METRIC_V(Ssd, 8x4) H264K_DECLARE_METRIC_V(Ssd, 4x8)
H264K_DECLARE_METRIC_V(Ssd, 4x4)

/* Three or four candidates at once: cost[k] = metric(src, srcStride,
 * cand[k], candStride), k = 0..2 (M3) or 0..3 (M4). */
typedef void (*H264K_METRIC_MULTI_FXN)(const uint8_t *src, int32_t srcStride, const uint8_t *const *cand,
                                       int32_t candStride, int32_t *cost);
#define H264K_DECLARE_MULTI(NAME)                                                               \
  H264K_API void NAME(const uint8_t *, int32_t, const uint8_t *const *, int32_t, int32_t *);
#define H264K_DECLARE_MULTI_SIZES(KIND, M, SUFFIX)                                              \
  H264K_DECLARE_MULTI(WelsSample##KIND##16x16##M##SUFFIX) H264K_DECLARE_MULTI(WelsSample##KIND##16x8##M##SUFFIX) \
  H264K_DECLARE_MULTI(WelsSample##KIND##8x16##M##SUFFIX) H264K_DECLARE_MULTI(WelsSample##KIND##8x8##M##SUFFIX)   \
  H264K_DECLARE_MULTI(WelsSample##KIND##8x4##M##SUFFIX) H264K_DECLARE_MULTI(WelsSample##KIND##4x8##M##SUFFIX)    \
  H264K_DECLARE_MULTI(WelsSample##KIND##4x4##M##SUFFIX)
H264K_DECLARE_MULTI_SIZES(Sad, M3, _c)
H264K_DECLARE_MULTI_SIZES(Sad, M4, _c)
H264K_DECLARE_MULTI_SIZES(Satd, M3, _c)
H264K_DECLARE_MULTI_SIZES(Satd, M4, _c)
H264K_DECLARE_MULTI_SIZES(Sad, M3, _AArch64_neon)
H264K_DECLARE_MULTI_SIZES(Sad, M4, _AArch64_neon)

/* Block variance inputs: *sum = sum of the samples, *sqsum = sum of their
 * squares, over 16x16 or 8x8. */
H264K_API void WelsCalVarBlk16x16(const uint8_t *src, int32_t stride, uint32_t *sum, uint32_t *sqsum);
H264K_API void WelsCalVarBlk8x8(const uint8_t *src, int32_t stride, uint32_t *sum, uint32_t *sqsum);
H264K_API void WelsCalVarBlk16x16_AArch64_neon(const uint8_t *src, int32_t stride, uint32_t *sum,
                                               uint32_t *sqsum);
H264K_API void WelsCalVarBlk8x8_AArch64_neon(const uint8_t *src, int32_t stride, uint32_t *sum, uint32_t *sqsum);

/* ---- encoder intra prediction (clause 8.3), in place ----------------------
 * pred is the block's first sample in the prediction buffer; the row above
 * (pred - stride, with the above-right samples after it: 8 for 4x4 blocks
 * 4..7, 16x16 none), the column left (pred - 1 + k * stride) and the
 * above-left sample (pred - stride - 1) are read where the mode uses them.
 * The 4x4 above-right samples are always read from the buffer (the caller
 * has replicated p[3,-1] there when they are not available). DcLeft / DcTop
 * use only the column left / the row above; Dc128 neither. Chroma kernels
 * predict one 8x8 plane (DC per 4x4 sub-block as 8.3.4.1-8.3.4.3). */
typedef void (*H264K_ENC_PRED_FXN)(uint8_t *pred, int32_t stride);
#define H264K_DECLARE_EPRED(NAME) H264K_API void NAME(uint8_t *, int32_t);
H264K_DECLARE_EPRED(WelsI16x16PredV_c_ext) H264K_DECLARE_EPRED(WelsI16x16PredH_c_ext)
H264K_DECLARE_EPRED(WelsI16x16PredDc_c_ext) H264K_DECLARE_EPRED(WelsI16x16PredPlane_c_ext)
H264K_DECLARE_EPRED(WelsI16x16PredDcLeft_c_ext) H264K_DECLARE_EPRED(WelsI16x16PredDcTop_c_ext)
H264K_DECLARE_EPRED(WelsI16x16PredDc128_c_ext)
H264K_DECLARE_EPRED(WelsI16x16PredV_AArch64_neon) H264K_DECLARE_EPRED(WelsI16x16PredH_AArch64_neon)
H264K_DECLARE_EPRED(WelsI16x16PredDc_AArch64_neon) H264K_DECLARE_EPRED(WelsI16x16PredPlane_AArch64_neon)
H264K_DECLARE_EPRED(WelsI16x16PredDcLeft_AArch64_neon) H264K_DECLARE_EPRED(WelsI16x16PredDcTop_AArch64_neon)
H264K_DECLARE_EPRED(WelsI4x4PredV_c_ext) H264K_DECLARE_EPRED(WelsI4x4PredH_c_ext)
H264K_DECLARE_EPRED(WelsI4x4PredDc_c_ext) H264K_DECLARE_EPRED(WelsI4x4PredDDL_c_ext)
H264K_DECLARE_EPRED(WelsI4x4PredDDR_c_ext) H264K_DECLARE_EPRED(WelsI4x4PredVR_c_ext)
H264K_DECLARE_EPRED(WelsI4x4PredHD_c_ext) H264K_DECLARE_EPRED(WelsI4x4PredVL_c_ext)
H264K_DECLARE_EPRED(WelsI4x4PredHU_c_ext) H264K_DECLARE_EPRED(WelsI4x4PredDcLeft_c_ext)
H264K_DECLARE_EPRED(WelsI4x4PredDcTop_c_ext) H264K_DECLARE_EPRED(WelsI4x4PredDc128_c_ext)
H264K_DECLARE_EPRED(WelsI4x4PredV_AArch64_neon) H264K_DECLARE_EPRED(WelsI4x4PredH_AArch64_neon)
H264K_DECLARE_EPRED(WelsI4x4PredDc_AArch64_neon) H264K_DECLARE_EPRED(WelsI4x4PredDDL_AArch64_neon)
H264K_DECLARE_EPRED(WelsI4x4PredDDR_AArch64_neon) H264K_DECLARE_EPRED(WelsI4x4PredDcTop_AArch64_neon)
H264K_DECLARE_EPRED(WelsIPredChromaDc_c_ext) H264K_DECLARE_EPRED(WelsIPredChromaH_c_ext)
H264K_DECLARE_EPRED(WelsIPredChromaV_c_ext) H264K_DECLARE_EPRED(WelsIPredChromaPlane_c_ext)
H264K_DECLARE_EPRED(WelsIPredChromaDcLeft_c_ext) H264K_DECLARE_EPRED(WelsIPredChromaDcTop_c_ext)
H264K_DECLARE_EPRED(WelsIPredChromaDc128_c_ext)
H264K_DECLARE_EPRED(WelsIPredChromaDc_AArch64_neon) H264K_DECLARE_EPRED(WelsIPredChromaH_AArch64_neon)
H264K_DECLARE_EPRED(WelsIPredChromaV_AArch64_neon) H264K_DECLARE_EPRED(WelsIPredChromaPlane_AArch64_neon)
H264K_DECLARE_EPRED(WelsIPredChromaDcLeft_AArch64_neon) H264K_DECLARE_EPRED(WelsIPredChromaDcTop_AArch64_neon)

/* 8x8 (8.3.2): WelsI8x8PredFilter builds the filtered reference samples of
 * 8.3.2.2.1 into edge[]: edge[0] = p'[-1,-1], edge[1 + x] = p'[x,-1] for
 * x = 0..15, edge[17 + y] = p'[-1,y] for y = 0..7 (33 bytes used, the
 * buffer has 64). avail holds the block's availability bits (1 left,
 * 2 above, 4 above-right, 8 above-left); need the samples the mode uses
 * (same bits); missing above-right samples are p[7,-1] (8.3.2.2). The
 * predictors write the 8x8 block at pred from edge[] alone. */
H264K_API void WelsI8x8PredFilter_c_ext(const uint8_t *block, int32_t stride, uint8_t *edge, int32_t avail,
                                        int32_t need);
typedef void (*H264K_ENC_PRED8x8_FXN)(uint8_t *pred, int32_t stride, const uint8_t *edge);
#define H264K_DECLARE_EPRED8(NAME) H264K_API void NAME(uint8_t *, int32_t, const uint8_t *);
H264K_DECLARE_EPRED8(WelsI8x8PredV_c_ext) H264K_DECLARE_EPRED8(WelsI8x8PredH_c_ext)
H264K_DECLARE_EPRED8(WelsI8x8PredDc_c_ext) H264K_DECLARE_EPRED8(WelsI8x8PredDDL_c_ext)
H264K_DECLARE_EPRED8(WelsI8x8PredDDR_c_ext) H264K_DECLARE_EPRED8(WelsI8x8PredVR_c_ext)
H264K_DECLARE_EPRED8(WelsI8x8PredHD_c_ext) H264K_DECLARE_EPRED8(WelsI8x8PredVL_c_ext)
H264K_DECLARE_EPRED8(WelsI8x8PredHU_c_ext) H264K_DECLARE_EPRED8(WelsI8x8PredDcLeft_c_ext)
H264K_DECLARE_EPRED8(WelsI8x8PredDcTop_c_ext) H264K_DECLARE_EPRED8(WelsI8x8PredDc128_c_ext)
H264K_DECLARE_EPRED8(WelsI8x8PredV_AArch64_neon) H264K_DECLARE_EPRED8(WelsI8x8PredH_AArch64_neon)
H264K_DECLARE_EPRED8(WelsI8x8PredDc_AArch64_neon) H264K_DECLARE_EPRED8(WelsI8x8PredDDL_AArch64_neon)
H264K_DECLARE_EPRED8(WelsI8x8PredDDR_AArch64_neon) H264K_DECLARE_EPRED8(WelsI8x8PredVR_AArch64_neon)
H264K_DECLARE_EPRED8(WelsI8x8PredHD_AArch64_neon) H264K_DECLARE_EPRED8(WelsI8x8PredVL_AArch64_neon)
H264K_DECLARE_EPRED8(WelsI8x8PredHU_AArch64_neon)

/* ---- forward transforms ---------------------------------------------------
 * Residual (src - pred) and forward integer transform (the 4x4 core
 * transform Cf X Cf^T, unscaled; the 8x8 forward transform matching the
 * inverse of 8.5.13). */
typedef void (*H264K_SUB_DCT_FXN)(int16_t *coef, const uint8_t *src, int32_t srcStride, const uint8_t *pred,
                                  int32_t predStride);
H264K_API void WelsSubDctT4_c(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void WelsSubDctFourT4_c(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void WelsSubDctFourFourT4_c(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void WelsSubDct8x8K8_c(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void WelsSubDct16x16K8_c(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void WelsSubDctT4_AArch64_neon(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void WelsSubDctFourT4_AArch64_neon(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void WelsSubDctFourFourT4_AArch64_neon(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void WelsSubDct8x8K8_AArch64_neon(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void WelsSubDct16x16K8_AArch64_neon(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
/* The four DC coefficients (residual sums) of the 4x4 blocks of an 8x8
 * area, dc[k] for block k. */
typedef void (*H264K_SUB_DCT_DC_FXN)(int16_t *dc, const uint8_t *src, int32_t srcStride, const uint8_t *pred,
                                     int32_t predStride);
H264K_API void WelsSub8x8Dct_Dc_c(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void WelsSub8x8DCT_Dc_AArch64_neon(int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t);

/* DC transforms in place: WelsDct2x2Dc the 2x2 Hadamard of chroma DC
 * (raster c00 c01 c10 c11; its own inverse, no scaling); WelsDct4x4Dc the
 * forward 4x4 Hadamard of the Intra16x16 DC array (raster, dc[4 * y + x] the
 * DC of the 4x4 block at (x, y)), halved with rounding ((v + 1) >> 1 toward
 * zero for the sign); WelsIDct4x4Dc the inverse 4x4 Hadamard of 8.5.10 (no
 * scaling). */
typedef void (*H264K_DC_TRANSFORM_FXN)(int16_t *dc);
H264K_API void WelsDct2x2Dc_c(int16_t *);
H264K_API void WelsDct4x4Dc_c(int16_t *);
H264K_API void WelsIDct4x4Dc_c(int16_t *);
H264K_API void WelsDct4x4Dc_AArch64_neon(int16_t *);
H264K_API void WelsIDct4x4Dc_AArch64_neon(int16_t *);

/* ---- inverse transforms added to the prediction --------------------------
 * (pred, predStride, coef): 4x4K4 one 4x4 block; 8x8K4 the four 4x4 blocks
 * of an 8x8 area; 16x16K4 the sixteen of a macroblock (block-number order);
 * 8x8K8 one 8x8 block; 16x16K8 the four 8x8 blocks. The coefficients are
 * dequantised values; they are left as they are. */
typedef void (*H264K_ADD_IDCT_FXN)(uint8_t *pred, int32_t predStride, const int16_t *coef);
H264K_API void WelsAddIDct4x4K4_c(uint8_t *, int32_t, const int16_t *);
H264K_API void WelsAddIDct8x8K4_c(uint8_t *, int32_t, const int16_t *);
H264K_API void WelsAddIDct16x16K4_c(uint8_t *, int32_t, const int16_t *);
H264K_API void WelsAddIDct8x8K8_c(uint8_t *, int32_t, const int16_t *);
H264K_API void WelsAddIDct16x16K8_c(uint8_t *, int32_t, const int16_t *);
H264K_API void WelsAddIDct4x4K4_AArch64_neon(uint8_t *, int32_t, const int16_t *);
H264K_API void WelsAddIDct8x8K4_AArch64_neon(uint8_t *, int32_t, const int16_t *);
H264K_API void WelsAddIDct16x16K4_AArch64_neon(uint8_t *, int32_t, const int16_t *);
H264K_API void WelsAddIDct8x8K8_AArch64_neon(uint8_t *, int32_t, const int16_t *);
/* Vector-only entry: the sixteen blocks of a macroblock with DC only,
 * dc[i] for block i (block-number order): adds (dc[i] + 32) >> 6. */
H264K_API void WelsAddIDct16x16DC_AArch64_neon(uint8_t *, int32_t, const int16_t *);

/* ---- quantisation and dequantisation (conventions above) ----------------- */
typedef int32_t (*H264K_QUANT_FXN)(int16_t *coef, const uint16_t *mf, const uint16_t *rounding);
typedef int32_t (*H264K_QUANT_DC_FXN)(int16_t *dc, int32_t mf, int32_t rounding);
H264K_API int32_t WelsQuant4x4Ex_c(int16_t *, const uint16_t *, const uint16_t *);
H264K_API int32_t WelsQuant8x8Ex_c(int16_t *, const uint16_t *, const uint16_t *);
H264K_API int32_t WelsQuantFour4x4Ex_c(int16_t *, const uint16_t *, const uint16_t *); /* same row for all 4 */
H264K_API int32_t WelsQuant4x4DcEx_c(int16_t *, int32_t, int32_t);
H264K_API int32_t WelsQuant2x2DcEx_c(int16_t *, int32_t, int32_t);
H264K_API int32_t WelsQuant4x4Ex_AArch64_neon(int16_t *, const uint16_t *, const uint16_t *);
H264K_API int32_t WelsQuant8x8Ex_AArch64_neon(int16_t *, const uint16_t *, const uint16_t *);
H264K_API int32_t WelsQuantFour4x4Ex_AArch64_neon(int16_t *, const uint16_t *, const uint16_t *);
H264K_API int32_t WelsQuant4x4DcEx_AArch64_neon(int16_t *, int32_t, int32_t);
H264K_API int32_t WelsQuant2x2DcEx_AArch64_neon(int16_t *, int32_t, int32_t);
/* 4x4 and 8x8: d = (c * dqSet[QP % 6][pos]) << (QP / 6) >> 4, that is
 * 8.5.12.1 with flat weights (exact, no rounding term needed for 4x4;
 * 8x8 per the clause's rule for QP below 36). 4x4Dc: Intra16x16 DC after
 * WelsIDct4x4Dc, 8.5.10 with dqSet[QP % 6][0]; 2x2Dc: chroma DC after the
 * inverse 2x2 transform, 8.5.11.2 with dqSet[QP % 6][0]. */
typedef void (*H264K_DEQUANT_FXN)(int16_t *coef, const int32_t *dqSet, int32_t qp);
H264K_API void WelsDequant4x4Ex_c(int16_t *, const int32_t *, int32_t);
H264K_API void WelsDequant8x8Ex_c(int16_t *, const int32_t *, int32_t);
H264K_API void WelsDequant4x4DcEx_c(int16_t *, const int32_t *, int32_t);
H264K_API void WelsDequant2x2DcEx_c(int16_t *, const int32_t *, int32_t);
H264K_API void WelsDequant4x4Ex_AArch64_neon(int16_t *, const int32_t *, int32_t);
H264K_API void WelsDequant8x8Ex_AArch64_neon(int16_t *, const int32_t *, int32_t);
H264K_API void WelsDequant4x4DcEx_AArch64_neon(int16_t *, const int32_t *, int32_t);

/* ---- scans and scores -----------------------------------------------------
 * (levels, coef): 4x4 frame zigzag (8.5.6) of 16; Ac: zigzag positions
 * 1..15 into levels[0..14]; 8x8 frame zigzag (8.5.7) of 64; 2Dc: the four
 * chroma DC values in raster order. */
typedef void (*H264K_SCAN_FXN)(int16_t *levels, const int16_t *coef);
H264K_API void WelsZigzagScan4_c(int16_t *, const int16_t *);
H264K_API void WelsZigzagScan4Ac_c(int16_t *, const int16_t *);
H264K_API void WelsZigzagScan8_c(int16_t *, const int16_t *);
H264K_API void WelsZigzagScan2Dc_c(int16_t *, const int16_t *);
H264K_API void WelsZigzagScan4_AArch64_neon_ext(int16_t *, const int16_t *);
H264K_API void WelsZigzagScan8_AArch64_neon_ext(int16_t *, const int16_t *);
/* Decimation score of 15, 16 or 64 scanned levels: from the last non-zero
 * level toward the first, 9 as soon as a magnitude is above 1, else the sum
 * of table[zeros before each non-zero level] (4x4 table 3,2,2,1,1,1,0...;
 * 8x8 table 3 x4, 2 x8, 1 x12, 0...). */
typedef int32_t (*H264K_DECIMATE_FXN)(const int16_t *levels);
H264K_API int32_t WelsDecimateScore15Ex_c(const int16_t *);
H264K_API int32_t WelsDecimateScore16Ex_c(const int16_t *);
H264K_API int32_t WelsDecimateScore64Ex_c(const int16_t *);

/* CAVLC block parameters of levels[0 .. lastIndex]: levelsOut[k] and
 * runs[k] (zeros just below it) for the non-zero levels from the highest
 * position down; *totalCoeff their number; returns total_zeros (the zeros
 * below the highest non-zero position). */
typedef int32_t (*H264K_CAVLC_PARAM_FXN)(const int16_t *levels, uint8_t *runs, int16_t *levelsOut,
                                         int32_t *totalCoeff, int32_t lastIndex);
H264K_API int32_t CavlcParamCal_c(const int16_t *, uint8_t *, int16_t *, int32_t *, int32_t);

/* ---- motion compensation, copies, (de)interleaving ----------------------- */
/* Half-sample planes of a picture (8.4.2.2.1, 6-tap): for every position of
 * the width x height region starting at src, h (b), v (h) and hv (j)
 * samples at the same offsets in their planes; reads src rows / columns -2
 * .. +3 around the region. */
typedef void (*H264K_HPEL_FXN)(uint8_t *h, uint8_t *v, uint8_t *hv, const uint8_t *src, int32_t stride,
                               int32_t width, int32_t height);
H264K_API void McHPelFilter(uint8_t *, uint8_t *, uint8_t *, const uint8_t *, int32_t, int32_t, int32_t);
H264K_API void McHPelFilter_AArch64_neon(uint8_t *, uint8_t *, uint8_t *, const uint8_t *, int32_t, int32_t,
                                         int32_t);
/* Chroma prediction (8.4.2.2.2) from the interleaved Cb/Cr plane: srcUV is
 * the partition's co-located chroma position (byte 2x of the row), mvx/mvy
 * the LUMA quarter-sample vector (eighth chroma samples), width x height in
 * chroma samples; writes Cb and Cr blocks with dstStride. */
typedef void (*H264K_MC_CHROMA_ENC_FXN)(uint8_t *dstCb, uint8_t *dstCr, int32_t dstStride, const uint8_t *srcUV,
                                        int32_t srcStride, int32_t mvx, int32_t mvy, int32_t width, int32_t height);
H264K_API void McChroma_ext_c(uint8_t *, uint8_t *, int32_t, const uint8_t *, int32_t, int32_t, int32_t, int32_t,
                              int32_t);
H264K_API void McChromaTwoDst_AArch64_neon(uint8_t *, uint8_t *, int32_t, const uint8_t *, int32_t, int32_t,
                                           int32_t, int32_t, int32_t);
/* Fixed-width copy of height rows (the encoder library's BlockCopyW4 has
 * the same arguments). */
H264K_API void McCopyWidthEq4_Ex_AArch64_neon(uint8_t *dst, int64_t dstStride, const uint8_t *src,
                                              int64_t srcStride, int32_t height);
/* 2:1 downsample: dst(x, y) = (((a + c + 1) >> 1) + ((b + d + 1) >> 1) + 1)
 * >> 1 of src (2x, 2y) = a, (2x + 1, 2y) = b, (2x, 2y + 1) = c,
 * (2x + 1, 2y + 1) = d, for dstWidth x dstHeight samples. */
typedef void (*H264K_DOWNSAMPLE_FXN)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                                     int32_t dstWidth, int32_t dstHeight);
H264K_API void BilinearDownsampler_c_ext(uint8_t *, int32_t, const uint8_t *, int32_t, int32_t, int32_t);
H264K_API void BilinearDownsampler_AArch64_neon_ext(uint8_t *, int32_t, const uint8_t *, int32_t, int32_t,
                                                    int32_t);
/* 8x8 Cb and 8x8 Cr blocks into an interleaved chroma plane, and back. */
typedef void (*H264K_STORE_INTERLEAVE_FXN)(uint8_t *dstUV, int32_t dstStride, const uint8_t *cb, const uint8_t *cr,
                                           int32_t srcStride);
typedef void (*H264K_LOAD_DEINTERLEAVE_FXN)(uint8_t *cb, uint8_t *cr, int32_t dstStride, const uint8_t *srcUV,
                                            int32_t srcStride);
H264K_API void McStoreInterleaveCbCr_c(uint8_t *, int32_t, const uint8_t *, const uint8_t *, int32_t);
H264K_API void McStoreInterleaveChroma_AArch64_neon(uint8_t *, int32_t, const uint8_t *, const uint8_t *, int32_t);
H264K_API void McEncCopyAndDeinterleave8x8x2_c(uint8_t *, uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void McDecCopyAndDeinterleave8x8x2_c(uint8_t *, uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void McLoadDeinterleaveChromaEnc_AArch64_neon(uint8_t *, uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_API void McLoadDeinterleaveChromaDec_AArch64_neon(uint8_t *, uint8_t *, int32_t, const uint8_t *, int32_t);
/* Whole planes: width x height chroma samples per plane. */
typedef void (*H264K_INTERLEAVE_FXN)(uint8_t *dstUV, int32_t dstStride, const uint8_t *cb, const uint8_t *cr,
                                     int32_t srcStride, int32_t width, int32_t height);
typedef void (*H264K_DEINTERLEAVE_FXN)(uint8_t *cb, uint8_t *cr, int32_t dstStride, const uint8_t *srcUV,
                                       int32_t srcStride, int32_t width, int32_t height);
H264K_API void McInterleave_c(uint8_t *, int32_t, const uint8_t *, const uint8_t *, int32_t, int32_t, int32_t);
H264K_API void McDeinterleave_c(uint8_t *, uint8_t *, int32_t, const uint8_t *, int32_t, int32_t, int32_t);

/* ---- deblocking of the interleaved chroma plane (8.7.2) -------------------
 * As the one-plane chroma kernels of h264kernels.h, on a plane of Cb Cr
 * pairs: an edge is 8 pairs long in four segments of 2 pairs, both
 * components are filtered with the same alpha, beta and tc. pix is the Cb
 * byte of the first q pair; for the H forms (vertical edge) the p pairs lie
 * at pix - 2, pix - 4, ...; for the V forms (horizontal edge) at
 * pix - stride, ...; tc[k] is the chroma tc of segment k (tc0 + 1), a value
 * of 0 or less leaves the segment unfiltered. */
H264K_API void DeblockChromaLt4HEx_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc);
H264K_API void DeblockChromaLt4VEx_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc);
H264K_API void DeblockChromaEq4HEx_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta);
H264K_API void DeblockChromaEq4VEx_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta);
H264K_API void DeblockChromaLt4HEx_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta,
                                                const int8_t *tc);
H264K_API void DeblockChromaLt4VEx_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta,
                                                const int8_t *tc);
H264K_API void DeblockChromaEq4HEx_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta);
H264K_API void DeblockChromaEq4VEx_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta);

/* ---- rate control helpers ----------------------------------------------- */
/* Fills the motion-vector cost table around centre (the caller has set
 * centre[0]): centre[d] = centre[-d] = min(65535, (int)(2 * lambda *
 * log2f(d + 1) + lambdaLog)) for d = 1..8192, lambdaLog being
 * lambda * 1.718 + 0.5. */
H264K_API void WelsFloatLog2fEx_c(uint16_t *centre, int32_t lambda, float lambdaLog);
/* qscale(QP) = 0.85 * 2^((QP - 12) / 6) and its inverse. */
H264K_API double RcConvertQp2QStepExt(double qp);
H264K_API double RcConvertQStep2QpExt(double qstep);

#ifdef __cplusplus
}
#endif

#endif
