/*
 * Pixel kernels of the H.264 codec libraries (8-bit samples, 4:2:0).
 *
 * A _c (or _c_ext) name is the portable form. The _AArch64_neon / _neon /
 * _neon_ext names are the vector forms' names; on x86 they are the same
 * functions (or SSE2/AVX2 forms that give the portable results bit for bit).
 * Both forms of a kernel give the same results.
 *
 * Conventions
 *   - stride: bytes from one row to the next; negative strides are not used.
 *   - Coefficient blocks are stored transposed: coefficient c[row][col] of a
 *     4x4 block is at coef[4 * col + row], of an 8x8 block at
 *     coef[8 * col + row]. The inverse transforms still run the standard's
 *     order (clause 8.5.12.2: every row first, then every column).
 *   - Prediction kernels work in place in the picture: the block pointer is
 *     the block's first sample, the neighbours are read at block - stride
 *     (row above), block - 1 (column left) and block - stride - 1.
 *   - "V" deblocking kernels filter across a horizontal edge (the p samples
 *     lie above the edge: pix - stride, pix - 2 * stride, ...); "H" kernels
 *     filter across a vertical edge (p samples to the left: pix - 1, ...).
 *     pix is the first q sample of the edge (q0 of its first line).
 */
#ifndef H264KERNELS_H
#define H264KERNELS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define H264K_API __attribute__((visibility("default")))

/* ---- luma motion compensation, clause 8.4.2.2.1 ------------------------
 * McDec_qpel<W>_mc<dx><dy>: a W x W block of luma prediction at the quarter
 * sample fraction (dx, dy), 0..3 each. src is the integer sample position
 * (x_int, y_int) of the block's first sample in the reference plane; dst
 * and src share the stride. The kernel reads src[-2 .. W + 2] around the
 * block (6-tap filter) and writes W x W bytes to dst. */
typedef void (*H264K_MC_LUMA_FXN)(uint8_t *dst, const uint8_t *src, int32_t stride);

#define H264K_DECLARE_QPEL(W)                                                                   \
  H264K_API void McDec_qpel##W##_mc00_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc10_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc20_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc30_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc01_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc11_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc21_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc31_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc02_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc12_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc22_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc32_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc03_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc13_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc23_c_ext(uint8_t *, const uint8_t *, int32_t);               \
  H264K_API void McDec_qpel##W##_mc33_c_ext(uint8_t *, const uint8_t *, int32_t);
H264K_DECLARE_QPEL(16)
H264K_DECLARE_QPEL(8)
H264K_DECLARE_QPEL(4)
H264K_DECLARE_QPEL(2)

/* The vector names of the table's overlay: width 16 (all but mc00) and all
 * sixteen of width 8. */
#define H264K_DECLARE_QPEL_NEON(W)                                                              \
  H264K_API void McDec_qpel##W##_mc00_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc10_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc20_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc30_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc01_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc11_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc21_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc31_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc02_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc12_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc22_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc32_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc03_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc13_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc23_neon_ext(uint8_t *, const uint8_t *, int32_t);            \
  H264K_API void McDec_qpel##W##_mc33_neon_ext(uint8_t *, const uint8_t *, int32_t);
H264K_DECLARE_QPEL_NEON(16)
H264K_DECLARE_QPEL_NEON(8)

/* ---- chroma motion compensation, clause 8.4.2.2.2 ----------------------
 * A W-wide, height-high chroma block at the eighth-sample fraction
 * (dx, dy), 0..7 each; src is the integer position; reads one column and one
 * row beyond the block. */
typedef void (*H264K_MC_CHROMA_FXN)(uint8_t *dst, const uint8_t *src, int32_t stride, int32_t height,
                                    int32_t dx, int32_t dy);
H264K_API void McDec_chroma_mc8_c(uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t);
H264K_API void McDec_chroma_mc4_c(uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t);
H264K_API void McDec_chroma_mc2_c(uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t);
H264K_API void McDec_chroma_mc8_neon(uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t);
H264K_API void McDec_chroma_mc4_neon(uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t);
H264K_API void McDec_chroma_mc2_neon(uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t);

/* Cb and Cr of one partition with the same vector: the same results as the
 * one-plane kernel called for cb and then for cr (both planes share the
 * stride). */
typedef void (*H264K_MC_CHROMA_PAIR_FXN)(uint8_t *dstCb, uint8_t *dstCr, const uint8_t *srcCb, const uint8_t *srcCr,
                                         int32_t stride, int32_t height, int32_t dx, int32_t dy);
#define H264K_DECLARE_CHROMA_PAIR(NAME)                                                                           \
  H264K_API void NAME(uint8_t *, uint8_t *, const uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t);
H264K_DECLARE_CHROMA_PAIR(McDec_chroma2_mc8_c_ext)
H264K_DECLARE_CHROMA_PAIR(McDec_chroma2_mc4_c_ext)
H264K_DECLARE_CHROMA_PAIR(McDec_chroma2_mc2_c_ext)
H264K_DECLARE_CHROMA_PAIR(McDec_chroma2_mc8_neon_ext)
H264K_DECLARE_CHROMA_PAIR(McDec_chroma2_mc4_neon_ext)
H264K_DECLARE_CHROMA_PAIR(McDec_chroma2_mc2_neon_ext)

/* A whole macroblock at a vector without fraction in luma and chroma
 * (8.4.2.2 at integer positions): the 16x16 luma block and the 8x8 Cb and
 * Cr blocks copied from the source positions; chroma rows are stride / 2
 * apart. The vector form also prefetches the source rows further right. */
typedef void (*H264K_MC_COPY_MB_FXN)(uint8_t *dstY, uint8_t *dstU, uint8_t *dstV, const uint8_t *srcY,
                                     const uint8_t *srcU, const uint8_t *srcV, int32_t stride);
H264K_API void McDec_copy_mb_c_ext(uint8_t *, uint8_t *, uint8_t *, const uint8_t *, const uint8_t *,
                                   const uint8_t *, int32_t);
H264K_API void McDec_copy_mb_neon_ext(uint8_t *, uint8_t *, uint8_t *, const uint8_t *, const uint8_t *,
                                      const uint8_t *, int32_t);

/* ---- deblocking, clause 8.7.2 -----------------------------------------
 * Lt4 (bS < 4): a luma edge is 16 lines long in four segments of 4 lines;
 * tc0[k] is the Table 8-17 value of segment k, -1 = segment not filtered.
 * A chroma edge (one plane) is 8 lines long in four segments of 2 lines;
 * tc[k] is the chroma tc of segment k (tc0 + 1), 0 = segment not filtered.
 * Eq4 (bS = 4): the whole edge with the strong filter. alpha and beta are
 * the Table 8-16 values (a kernel with alpha or beta 0 changes nothing). */
typedef void (*H264K_DEBLOCK_LT4_FXN)(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta,
                                      const int8_t *tc);
typedef void (*H264K_DEBLOCK_EQ4_FXN)(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta);
H264K_API void DeblockLumaLt4V_c(uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockLumaLt4H_c(uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockLumaEq4V_c(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void DeblockLumaEq4H_c(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void DeblockChromaLt4V_c_ext(uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockChromaLt4H_c_ext(uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockChromaEq4V_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void DeblockChromaEq4H_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void DeblockLumaLt4V_AArch64_neon(uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockLumaLt4H_AArch64_neon(uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockLumaEq4V_AArch64_neon(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void DeblockLumaEq4H_AArch64_neon(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void DeblockChromaLt4V_AArch64_neon_ext(uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockChromaLt4H_AArch64_neon_ext(uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockChromaEq4V_AArch64_neon_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void DeblockChromaEq4H_AArch64_neon_ext(uint8_t *, int32_t, int32_t, int32_t);
/* Both chroma planes of one edge with the same alpha, beta and tc: the same
 * results as the one-plane kernel called for cb and then for cr. */
typedef void (*H264K_DEBLOCK_LT4_PAIR_FXN)(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta,
                                           const int8_t *tc);
typedef void (*H264K_DEBLOCK_EQ4_PAIR_FXN)(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta);
H264K_API void DeblockChromaLt4V2_c_ext(uint8_t *, uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockChromaLt4H2_c_ext(uint8_t *, uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockChromaEq4V2_c_ext(uint8_t *, uint8_t *, int32_t, int32_t, int32_t);
H264K_API void DeblockChromaEq4H2_c_ext(uint8_t *, uint8_t *, int32_t, int32_t, int32_t);
H264K_API void DeblockChromaLt4V2_AArch64_neon_ext(uint8_t *, uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockChromaLt4H2_AArch64_neon_ext(uint8_t *, uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
H264K_API void DeblockChromaEq4V2_AArch64_neon_ext(uint8_t *, uint8_t *, int32_t, int32_t, int32_t);
H264K_API void DeblockChromaEq4H2_AArch64_neon_ext(uint8_t *, uint8_t *, int32_t, int32_t, int32_t);

/* ---- inverse transforms, clauses 8.5.10 to 8.5.12 ----------------------
 * IdctResAddPred: the 4x4 (8x8) inverse transform of the (already scaled)
 * coefficients, rounded ((x + 32) >> 6), added to the prediction at pred and
 * clipped to 0..255. The coefficients are left as they are. */
typedef void (*H264K_IDCT_FXN)(uint8_t *pred, const int16_t *coef, int32_t stride);
H264K_API void IdctResAddPred_c_ext(uint8_t *, const int16_t *, int32_t);
H264K_API void IdctResAddPred8x8_c_ext(uint8_t *, const int16_t *, int32_t);
H264K_API void IdctResAddPred_neon_ext(uint8_t *, const int16_t *, int32_t);
H264K_API void IdctResAddPred8x8_neon_ext(uint8_t *, const int16_t *, int32_t);

/* Intra16x16 DC: the 16 DC levels sit at coef[16 * k], k the luma 4x4 block
 * in decoding order (8x8-major: k = 4 * b8 + b4); DC matrix element
 * c[row][col] belongs to the block at 4x4 position (x = col, y = row). The
 * kernel runs the inverse Hadamard transform (8.5.10) and writes each block's
 * scaled DC back to coef[16 * k]: dcY = (f * scale + 128) >> 8 with scale =
 * LevelScale4x4(QP % 6, 0, 0) << (QP / 6 + 2), the dequantisation table's
 * entry 0 for the QP. */
typedef void (*H264K_DC_FXN)(int16_t *coef, int32_t scale);
H264K_API void WelsLumaDcDequantIdct_ext(int16_t *coef, int32_t scale);
/* Chroma DC (4:2:0): the DC of chroma block k (2x2 raster) at coef[16 * k];
 * 2x2 inverse transform (8.5.11) and dcC = (f * scale) >> 7 with scale as
 * above for the chroma QP, written back to coef[16 * k]. */
H264K_API void WelsChromaDcIdct_ext(int16_t *coef, int32_t scale);

/* ---- intra prediction, clause 8.3 --------------------------------------
 * 16x16 (8.3.3), in place; DC variants: Dc both neighbours, DcTop only the
 * row above, DcLeft only the column left, DcNA neither (128). */
typedef void (*H264K_PRED_FXN)(uint8_t *block, int32_t stride);
H264K_API void WelsI16x16LumaPredV_c_ext(uint8_t *, int32_t);
H264K_API void WelsI16x16LumaPredH_c_ext(uint8_t *, int32_t);
H264K_API void WelsI16x16LumaPredPlane_c_ext(uint8_t *, int32_t);
H264K_API void WelsI16x16LumaPredDc_c_ext(uint8_t *, int32_t);
H264K_API void WelsI16x16LumaPredDcTop_c_ext(uint8_t *, int32_t);
H264K_API void WelsI16x16LumaPredDcLeft_c_ext(uint8_t *, int32_t);
H264K_API void WelsI16x16LumaPredDcNA_c_ext(uint8_t *, int32_t);
H264K_API void WelsDecoderI16x16LumaPredV_AArch64_neon_ext(uint8_t *, int32_t);
H264K_API void WelsDecoderI16x16LumaPredH_AArch64_neon_ext(uint8_t *, int32_t);
H264K_API void WelsDecoderI16x16LumaPredDcTop_AArch64_neon_ext(uint8_t *, int32_t);
H264K_API void WelsDecoderI16x16LumaPredDcLeft_AArch64_neon_ext(uint8_t *, int32_t);
H264K_API void WelsDecoderI16x16LumaPredDcNA_AArch64_neon_ext(uint8_t *, int32_t);

/* 8x8 (8.3.2) with the reference-sample filtering of 8.3.2.2.1 done inside
 * the kernel: topLeft / topRight tell whether p[-1,-1] and p[8..15,-1]
 * exist (a missing top-right is substituted by p[7,-1]); the left column
 * and the row above are read only where the mode (or DC variant) uses them,
 * and the caller has checked that they exist. */
typedef void (*H264K_PRED8x8_FXN)(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride);
H264K_API void WelsI8x8LumaPredV_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredH_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredDDL_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredDDR_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredVR_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredHD_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredVL_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredHU_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredDcNA_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredDcLeft_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredDcTop_c_ext(uint8_t *, int32_t, int32_t, int32_t);
H264K_API void WelsI8x8LumaPredDc_c_ext(uint8_t *, int32_t, int32_t, int32_t);

/* 4x4 (8.3.1.2): topRight 0 substitutes p[4..7,-1] by p[3,-1]. DC is the
 * decoder's own (it needs the availability mask). */
typedef void (*H264K_PRED4x4_FXN)(uint8_t *block, int32_t stride, int32_t topRight);
H264K_API void WelsI4x4LumaPredV_c_ext(uint8_t *, int32_t, int32_t);
H264K_API void WelsI4x4LumaPredH_c_ext(uint8_t *, int32_t, int32_t);
H264K_API void WelsI4x4LumaPredDDL_c_ext(uint8_t *, int32_t, int32_t);
H264K_API void WelsI4x4LumaPredDDR_c_ext(uint8_t *, int32_t, int32_t);
H264K_API void WelsI4x4LumaPredVR_c_ext(uint8_t *, int32_t, int32_t);
H264K_API void WelsI4x4LumaPredHD_c_ext(uint8_t *, int32_t, int32_t);
H264K_API void WelsI4x4LumaPredVL_c_ext(uint8_t *, int32_t, int32_t);
H264K_API void WelsI4x4LumaPredHU_c_ext(uint8_t *, int32_t, int32_t);

/* Chroma 8x8 (8.3.4) for both planes in one call; DC per 4x4 chroma block
 * with the clause's rules for each block position (Dc both, DcTop, DcLeft,
 * DcNA by the macroblock's left / top availability). */
typedef void (*H264K_PRED_CHROMA_FXN)(uint8_t *cb, uint8_t *cr, int32_t stride);
H264K_API void WelsIChromaPredH_c_ext(uint8_t *, uint8_t *, int32_t);
H264K_API void WelsIChromaPredV_c_ext(uint8_t *, uint8_t *, int32_t);
H264K_API void WelsIChromaPredPlane_c_ext(uint8_t *, uint8_t *, int32_t);
H264K_API void WelsIChromaPredDc_c_ext(uint8_t *, uint8_t *, int32_t);
H264K_API void WelsIChromaPredDcTop_c_ext(uint8_t *, uint8_t *, int32_t);
H264K_API void WelsIChromaPredDcLeft_c_ext(uint8_t *, uint8_t *, int32_t);
H264K_API void WelsIChromaPredDcNA_c_ext(uint8_t *, uint8_t *, int32_t);

/* ---- block metrics (source, stride, reference, stride) ---------------- */
typedef int32_t (*H264K_METRIC_FXN)(const uint8_t *a, int32_t strideA, const uint8_t *b, int32_t strideB);
#define H264K_DECLARE_METRIC(KIND, WH)                                                          \
  H264K_API int32_t WelsSample##KIND##WH##_c(const uint8_t *, int32_t, const uint8_t *, int32_t);
H264K_DECLARE_METRIC(Sad, 16x16) H264K_DECLARE_METRIC(Sad, 16x8) H264K_DECLARE_METRIC(Sad, 8x16)
H264K_DECLARE_METRIC(Sad, 8x8) H264K_DECLARE_METRIC(Sad, 8x4) H264K_DECLARE_METRIC(Sad, 4x8)
H264K_DECLARE_METRIC(Sad, 4x4)
/* SATD: sum over 4x4 sub-blocks of the 4x4 Hadamard-transformed difference's
 * absolute values, halved ((sum + 1) >> 1). */
H264K_DECLARE_METRIC(Satd, 16x16) H264K_DECLARE_METRIC(Satd, 16x8) H264K_DECLARE_METRIC(Satd, 8x16)
H264K_DECLARE_METRIC(Satd, 8x8) H264K_DECLARE_METRIC(Satd, 8x4) H264K_DECLARE_METRIC(Satd, 4x8)
H264K_DECLARE_METRIC(Satd, 4x4)
H264K_API int32_t WelsSampleSatd8_8x8_AArch64_neon(const uint8_t *, int32_t, const uint8_t *, int32_t);

/* ---- averaging and memory ---------------------------------------------
 * pfPixelAvg 0..6 (16x16, 16x8, 8x16, 8x8, 8x4, 4x8, 4x4):
 * dst = (a * w + b * (64 - w) + 32) >> 6 with w = 32, that is the rounded
 * average (a + b + 1) >> 1. */
typedef void (*H264K_PIXEL_AVG_FXN)(uint8_t *dst, int32_t dstStride, const uint8_t *a, int32_t strideA,
                                    const uint8_t *b, int32_t strideB, int32_t weight);
H264K_API void WelsPixelAvg16x16_Ex_AArch64_neon(uint8_t *, int32_t, const uint8_t *, int32_t,
                                                 const uint8_t *, int32_t, int32_t);
H264K_API void WelsPixelAvg16x8_Ex_AArch64_neon(uint8_t *, int32_t, const uint8_t *, int32_t,
                                                const uint8_t *, int32_t, int32_t);
H264K_API void WelsPixelAvg8x16_Ex_AArch64_neon(uint8_t *, int32_t, const uint8_t *, int32_t,
                                                const uint8_t *, int32_t, int32_t);
H264K_API void WelsPixelAvg8x8_Ex_AArch64_neon(uint8_t *, int32_t, const uint8_t *, int32_t,
                                               const uint8_t *, int32_t, int32_t);
H264K_API void WelsPixelAvg8x4_Ex_AArch64_neon(uint8_t *, int32_t, const uint8_t *, int32_t,
                                               const uint8_t *, int32_t, int32_t);
H264K_API void WelsPixelAvg4x8_Ex_AArch64_neon(uint8_t *, int32_t, const uint8_t *, int32_t,
                                               const uint8_t *, int32_t, int32_t);
H264K_API void WelsPixelAvg4x4_Ex_AArch64_neon(uint8_t *, int32_t, const uint8_t *, int32_t,
                                               const uint8_t *, int32_t, int32_t);
/* Zero size bytes at dst (size a multiple of 16, dst 16-byte aligned). */
H264K_API void WelsSetMemZero_AArch64_neon(void *dst, int32_t size);

#ifdef __cplusplus
}
#endif

#endif
