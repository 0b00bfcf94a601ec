// Records and internal functions of the H.264 encoder library. Every file of
// the library includes this header; each section names the file that
// implements it. A slice context is a full copy of the instance (context 0
// is the instance itself); every internal function works on one context.
#ifndef QZ264E_INTERNAL_H
#define QZ264E_INTERNAL_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <atomic>

#include "h264kernels.h"
#include "h264kernels_enc.h"
#include "qz264e_api.h"

// ---------------------------------------------------------------------------
// Limits and constants

#define QZ264E_STATE_CREATED 0x33CC44DDu
#define QZ264E_STATE_CONFIGURED 0x55EE66FFu
#define QZ264E_STATE_ENCODING 0x77008811u
#define QZ264E_STATE_DELETED 0x11AA22BBu

#define QZ264E_MAX_THREADS 4
#define QZ264E_MAX_SLICES 1024
#define QZ264E_MM_SLOTS 20000
#define QZ264E_PICTURES 5
#define QZ264E_ALIGN 16
#define QZ264E_PAD_Y 32    // luma margin (rows and columns) of a picture plane
#define QZ264E_PAD_UV 16   // chroma margin rows; 32 bytes (16 Cb/Cr pairs) of columns
#define QZ264E_WINDOW_SLOTS 61  // one-second frame-size window, sized for 60 fps
#define QZ264E_CABAC_CTX 460
#define QZ264E_MV_COST_TABLES 31
#define QZ264E_MV_COST_SPAN 16385
#define QZ264E_SPSPPS_BUF 256
#define QZ264E_CHANNEL_SPSPPS 0xAF001AB0u

// Frame types.
#define QZ264E_FRAME_IDR 3
#define QZ264E_FRAME_P 0

// Slice type codes of the slice state.
#define QZ264E_SLICE_I 2
#define QZ264E_SLICE_P 0

// Macroblock type codes (QZ264E_MB_DECISION.iMbType).
enum {
  QZ264E_MB_I4x4 = 0,
  QZ264E_MB_I8x8 = 1,
  QZ264E_MB_I16x16 = 2,
  QZ264E_MB_P = 4,
  QZ264E_MB_P8x8 = 5,
  QZ264E_MB_PSKIP = 6,
};

// Partition codes.
enum {
  QZ264E_PART_8x8 = 13,
  QZ264E_PART_16x8 = 14,
  QZ264E_PART_8x16 = 15,
  QZ264E_PART_16x16 = 16,
};

// Kernel block-size index.
enum {
  QZ264E_BLK_16x16 = 0,
  QZ264E_BLK_16x8 = 1,
  QZ264E_BLK_8x16 = 2,
  QZ264E_BLK_8x8 = 3,
  QZ264E_BLK_8x4 = 4,
  QZ264E_BLK_4x8 = 5,
  QZ264E_BLK_4x4 = 6,
  QZ264E_BLK_SIZES = 7,
};

// Neighbour availability bits.
#define QZ264E_AVAIL_LEFT 1u
#define QZ264E_AVAIL_TOP 2u
#define QZ264E_AVAIL_TOPRIGHT 4u
#define QZ264E_AVAIL_TOPLEFT 8u

// Log levels.
#define QZ264E_LOG_ERROR 0
#define QZ264E_LOG_WARNING 1
#define QZ264E_LOG_INFO 2
#define QZ264E_LOG_DEBUG 3

// A message of the library: the text is given without its line feed; the
// macro adds it. enc is any slice context.
#define QZ264E_LOG(enc, level, fmt, ...) \
  (enc)->cfg.logFxn((enc)->cfg.uiChannelID, (level), fmt "\n", ##__VA_ARGS__)

struct QZ264E_ENCODER;
typedef struct QZ264E_ENCODER QZ264E_ENCODER;
typedef QZ264E_ENCODER QZ264E_SLICE_CONTEXT;
struct QZ264E_LF_ROWS;
// One band of a picture-wide step (QZ264E_RunRowBands): rows [first, end).
typedef void (*QZ264E_BAND_FXN)(QZ264E_SLICE_CONTEXT *ctx, int32_t first, int32_t end);

// ---------------------------------------------------------------------------
// Kernel table (qz264e_dsp.cpp)

typedef void (*QZ264E_COPY_FXN)(uint8_t *dst, int64_t dstStride, const uint8_t *src, int64_t srcStride,
                                int32_t height);
typedef void (*QZ264E_HALF_FILTER_FXN)(const uint8_t *src, int32_t srcStride, uint8_t *dst, int32_t dstStride,
                                       int32_t width, int32_t height);
typedef void (*QZ264E_INTRA_COST_M3_FXN)(const uint8_t *src, uint8_t *pred, uint32_t *cost);
typedef void (*QZ264E_VAR_FXN)(const uint8_t *src, int32_t stride, uint32_t *sum, uint32_t *sqsum);
typedef void (*QZ264E_FLOAT_LOG2_FXN)(uint16_t *centre, int32_t lambda, float lambdaLog);
typedef void (*QZ264E_ROW_COPY_FXN)(uint8_t *dst, const uint8_t *src, int32_t bytes);
typedef void (*QZ264E_MEM_ZERO_FXN)(void *dst, int32_t size);

struct QZ264E_DSP_FXN {
  H264K_ENC_PRED_FXN pfIntraPred16x16[7];   // V, H, DC, Plane, DC-left, DC-top, DC-128
  H264K_ENC_PRED_FXN pfIntraPred4x4[12];    // V, H, DC, DDL, DDR, VR, HD, VL, HU, DC-left, DC-top, DC-128
  H264K_ENC_PRED_FXN pfIntraPredChroma[7];  // DC, H, V, Plane, DC-left, DC-top, DC-128 (one plane)
  H264K_ENC_PRED8x8_FXN pfIntraPred8x8[12]; // as 4x4
  void (*pfIntraPred8x8Filter)(const uint8_t *block, int32_t stride, uint8_t *edge, int32_t avail, int32_t need);
  H264K_METRIC_FXN pfSad[QZ264E_BLK_SIZES];
  H264K_METRIC_FXN pfSadDup[QZ264E_BLK_SIZES];
  H264K_METRIC_FXN pfSatd[QZ264E_BLK_SIZES];
  H264K_METRIC_FXN pfSa8d[4];  // 16x16, 16x8, 8x16, 8x8
  H264K_METRIC_FXN pfSsd[QZ264E_BLK_SIZES];
  H264K_METRIC_MULTI_FXN pfSadM3[QZ264E_BLK_SIZES];
  H264K_METRIC_MULTI_FXN pfSatdM3[QZ264E_BLK_SIZES];
  H264K_METRIC_MULTI_FXN pfMeCostM3[QZ264E_BLK_SIZES];  // filled by the analysis set-up
  H264K_METRIC_MULTI_FXN pfSadM4[QZ264E_BLK_SIZES];
  H264K_METRIC_MULTI_FXN pfSatdM4[QZ264E_BLK_SIZES];
  H264K_METRIC_MULTI_FXN pfMeCostM4[QZ264E_BLK_SIZES];  // filled by the analysis set-up
  QZ264E_INTRA_COST_M3_FXN pfIntraSadM3[4];   // 16x16, 8x8, chroma, 4x4
  QZ264E_INTRA_COST_M3_FXN pfIntraSatdM3[4];
  QZ264E_INTRA_COST_M3_FXN pfIntraCostM3[4];  // filled by the analysis set-up
  QZ264E_VAR_FXN pfVar16x16;
  QZ264E_VAR_FXN pfVar8x8;
  H264K_SUB_DCT_FXN pfSubDctT4;
  H264K_SUB_DCT_FXN pfSubDctFourT4;
  H264K_SUB_DCT_FXN pfSubDctFourFourT4;
  H264K_SUB_DCT_FXN pfSubDct8x8K8;
  H264K_SUB_DCT_FXN pfSubDct16x16K8;
  H264K_ADD_IDCT_FXN pfAddIDct4x4K4;
  H264K_ADD_IDCT_FXN pfAddIDct8x8K4;
  H264K_ADD_IDCT_FXN pfAddIDct16x16K4;
  H264K_ADD_IDCT_FXN pfAddIDct8x8K8;
  H264K_ADD_IDCT_FXN pfAddIDct16x16K8;
  H264K_DC_TRANSFORM_FXN pfDct2x2Dc;
  H264K_DC_TRANSFORM_FXN pfDct4x4Dc;
  H264K_DC_TRANSFORM_FXN pfIDct4x4Dc;
  H264K_ADD_IDCT_FXN pfAddIDct16x16Dc;
  H264K_SUB_DCT_DC_FXN pfSub8x8DctDc;
  H264K_SCAN_FXN pfZigzagScan4;
  H264K_SCAN_FXN pfZigzagScan8;
  H264K_SCAN_FXN pfZigzagScan4Ac;
  H264K_SCAN_FXN pfZigzagScan2Dc;
  H264K_QUANT_FXN pfQuant4x4;
  H264K_QUANT_FXN pfQuant8x8;
  H264K_QUANT_DC_FXN pfQuant4x4Dc;
  H264K_QUANT_DC_FXN pfQuant2x2Dc;
  H264K_DEQUANT_FXN pfDequant4x4;
  H264K_DEQUANT_FXN pfDequant8x8;
  H264K_DEQUANT_FXN pfDequant4x4Dc;
  H264K_DEQUANT_FXN pfDequant2x2Dc;
  H264K_QUANT_FXN pfQuantFour4x4;
  H264K_DECIMATE_FXN pfDecimateScore15;
  H264K_DECIMATE_FXN pfDecimateScore16;
  H264K_DECIMATE_FXN pfDecimateScore64;
  H264K_PIXEL_AVG_FXN pfPixelAvg[10];  // 0..7 set (vector only), 8 and 9 empty
  QZ264E_COPY_FXN pfCopy16;
  QZ264E_COPY_FXN pfCopy8;
  QZ264E_COPY_FXN pfCopy4;
  QZ264E_COPY_FXN pfCopy16Dup;
  H264K_MC_CHROMA_ENC_FXN pfMcChroma;
  H264K_HPEL_FXN pfHpelFilter;
  QZ264E_HALF_FILTER_FXN pfMcHorVer20;
  QZ264E_HALF_FILTER_FXN pfMcHorVer02;
  H264K_DOWNSAMPLE_FXN pfDownsample;
  H264K_STORE_INTERLEAVE_FXN pfStoreInterleaveChroma;
  H264K_LOAD_DEINTERLEAVE_FXN pfLoadDeinterleaveChromaEnc;
  H264K_LOAD_DEINTERLEAVE_FXN pfLoadDeinterleaveChromaDec;
  QZ264E_ROW_COPY_FXN pfRowCopy;   // always empty
  QZ264E_MEM_ZERO_FXN pfMemZero;   // vector form only
  H264K_DEBLOCK_LT4_FXN pfDeblockLumaLt4H;
  H264K_DEBLOCK_LT4_FXN pfDeblockLumaLt4V;
  H264K_DEBLOCK_LT4_FXN pfDeblockChromaLt4H;
  H264K_DEBLOCK_LT4_FXN pfDeblockChromaLt4V;
  H264K_DEBLOCK_EQ4_FXN pfDeblockLumaEq4H;
  H264K_DEBLOCK_EQ4_FXN pfDeblockLumaEq4V;
  H264K_DEBLOCK_EQ4_FXN pfDeblockChromaEq4H;
  H264K_DEBLOCK_EQ4_FXN pfDeblockChromaEq4V;
  H264K_CAVLC_PARAM_FXN pfCavlcParamCal;
  H264K_INTERLEAVE_FXN pfMcInterleave;
  H264K_DEINTERLEAVE_FXN pfMcDeinterleave;
  QZ264E_FLOAT_LOG2_FXN pfFloatLog2;
};
typedef struct QZ264E_DSP_FXN QZ264E_DSP_FXN;

void QZ264E_InitArch(QZ264E_ENCODER *enc, const IQZ264E_INIT_PARAM *init);
// Portable fills and vector overlays (each (table, feature word), the word
// ignored); exported by the library.
extern "C" {
QZ264E_API void InitPredictFxn(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void InitPixelFxn1st(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void InitPixelFxn2nd(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void InitDctFxn(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void InitZigzagFxn(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void InitQuantFxn(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void InitDeblockFxn(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void InitPixelMcFxn(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void InitCavlcFxn(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void armneon_InitPixelMcFxn_arch64(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void armneon_InitPixelFxn_arch64(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void armneon_InitPredictFxn_arch64(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void armneon_InitDctFxn_arch64(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void armneon_InitZigzagFxn_arch64(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void armneon_InitQuantFxn_arch64(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void armneon_InitDeblockFxn_arch64(QZ264E_DSP_FXN *t, uint32_t cpu);
QZ264E_API void QZ264E_GetAsmInfo(const IQZ264E_INIT_PARAM *init, uint32_t cpu);
}

// ---------------------------------------------------------------------------
// Encoder-own kernels (qz264e_kernels.cpp), exported by the library.

struct QZ264E_PIXEL_AVG_PARAM {
  int64_t iDstStride;
  int64_t iSrc1Stride;
  int64_t iSrc2Stride;
  int32_t iWidth;
  int32_t iHeight;
};
typedef struct QZ264E_PIXEL_AVG_PARAM QZ264E_PIXEL_AVG_PARAM;

extern "C" {
QZ264E_API void McHorVer20_c(const uint8_t *src, int32_t srcStride, uint8_t *dst, int32_t dstStride, int32_t width,
                             int32_t height);
QZ264E_API void McHorVer02_c(const uint8_t *src, int32_t srcStride, uint8_t *dst, int32_t dstStride, int32_t width,
                             int32_t height);
QZ264E_API void McHorVer22_c(const uint8_t *src, int32_t srcStride, uint8_t *dst, int32_t dstStride, int32_t width,
                             int32_t height);
QZ264E_API void BlockCopyW16(uint8_t *dst, int64_t dstStride, const uint8_t *src, int64_t srcStride, int32_t height);
QZ264E_API void BlockCopyW8(uint8_t *dst, int64_t dstStride, const uint8_t *src, int64_t srcStride, int32_t height);
QZ264E_API void BlockCopyW4(uint8_t *dst, int64_t dstStride, const uint8_t *src, int64_t srcStride, int32_t height);
#define QZ264E_DECLARE_AVG(WH) \
  QZ264E_API void QZ264E_PixelAvg##WH(uint8_t *dst, const uint8_t *a, const uint8_t *b, const QZ264E_PIXEL_AVG_PARAM *p);
QZ264E_DECLARE_AVG(2x2) QZ264E_DECLARE_AVG(2x4) QZ264E_DECLARE_AVG(4x2) QZ264E_DECLARE_AVG(4x4)
QZ264E_DECLARE_AVG(4x8) QZ264E_DECLARE_AVG(8x4) QZ264E_DECLARE_AVG(8x8) QZ264E_DECLARE_AVG(8x16)
QZ264E_DECLARE_AVG(16x8) QZ264E_DECLARE_AVG(16x16)
#define QZ264E_DECLARE_WAVG(WH)                                                                   \
  QZ264E_API void PixelWAvg##WH(uint8_t *dst, const uint8_t *a, const uint8_t *b, const QZ264E_PIXEL_AVG_PARAM *p, \
                                int32_t weight);
QZ264E_DECLARE_WAVG(16x16) QZ264E_DECLARE_WAVG(16x8) QZ264E_DECLARE_WAVG(8x16) QZ264E_DECLARE_WAVG(8x8)
QZ264E_DECLARE_WAVG(8x4) QZ264E_DECLARE_WAVG(4x8) QZ264E_DECLARE_WAVG(4x4) QZ264E_DECLARE_WAVG(4x2)
QZ264E_DECLARE_WAVG(2x4) QZ264E_DECLARE_WAVG(2x2)
// Three intra costs of one block: src pitch 16; pred the prediction target
// (pitch 32; for 8x8 luma the filtered edge array); cost[0..2] as the
// standard's mode order (luma V, H, DC; chroma DC, H, V).
#define QZ264E_DECLARE_ICOST(NAME) QZ264E_API void NAME(const uint8_t *src, uint8_t *pred, uint32_t *cost);
QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SAD_16x16_M3) QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SAD_8x8_M3)
QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SAD_Chroma_M3) QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SAD_4x4_M3)
QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SATD_16x16_M3) QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SATD_8x8_M3)
QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SATD_Chroma_M3) QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SATD_4x4_M3)
QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SAD_16x16_M3_neon_arch64) QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SAD_8x8_M3_neon_arch64)
QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SAD_Chroma_M3_neon_arch64) QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SAD_4x4_M3_neon_arch64)
QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SATD_16x16_M3_neon_arch64) QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SATD_8x8_M3_neon_arch64)
QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SATD_Chroma_M3_neon_arch64) QZ264E_DECLARE_ICOST(IPredict_V_H_DC_SATD_4x4_M3_neon_arch64)
QZ264E_API void QZ264E_MemCopyAlign(void *dst, const void *src, uint32_t bytes);
}

// ---------------------------------------------------------------------------
// Memory manager, bit writer, NAL units, parameter sets (qz264e_nal.cpp,
// qz264e_paramsets.cpp)

struct QZ264E_MM {
  uint32_t uiUser;
  uint32_t uiHealth;  // 1 after reset, 0 after the first failed request
  int32_t iCount;
  void *apBlocks[QZ264E_MM_SLOTS];
  QZ264E_MALLOC_FXN mallocFxn;
  QZ264E_FREE_FXN freeFxn;
};
typedef struct QZ264E_MM QZ264E_MM;

void QZ264E_InitMM(QZ264E_ENCODER *enc);
// Aligned (16 or 64), zero-filled block or null (a full table refuses with
// the failed state).
void *QZ264E_MmMalloc(QZ264E_MM *mm, uint32_t size, uint32_t align);
void QZ264E_DestroyMM(QZ264E_SLICE_CONTEXT *ctx);

struct QZ264E_BITWRITER {
  uint8_t *pStart;
  uint8_t *pPos;
  uint8_t *pEnd;
  uint32_t uiPending;  // bits not yet stored, right-aligned
  uint32_t uiFree;     // free bits of the pending byte, 1..8 (8: nothing pending)
};
typedef struct QZ264E_BITWRITER QZ264E_BITWRITER;

void QZ264E_BsWriteBits(QZ264E_BITWRITER *bw, uint32_t n, uint32_t value);  // u(n), 1 <= n <= 32
void QZ264E_WriteUe(QZ264E_BITWRITER *bw, uint32_t value);
void QZ264E_WriteSe(QZ264E_BITWRITER *bw, int32_t value);
void QZ264E_BsRbspTrailingBits(QZ264E_BITWRITER *bw);
// Bits written so far (including the pending ones).
uint32_t QZ264E_BsBitCount(const QZ264E_BITWRITER *bw);

struct QZ264E_NAL_BUFFER {
  uint8_t *pRbsp;
  uint8_t *pOut;
  uint32_t uiRbspCap;
  uint32_t uiOutCap;
  uint32_t uiNalRefIdc;
  uint32_t uiNalType;
};
typedef struct QZ264E_NAL_BUFFER QZ264E_NAL_BUFFER;

struct QZ264E_NAL_OUT {  // output of QZ264E_EndSpsPpsNal
  uint8_t *pData;
  uint32_t uiSize;
  uint32_t uiNalType;
  uint32_t uiNalRefIdc;
};
typedef struct QZ264E_NAL_OUT QZ264E_NAL_OUT;

uint32_t QZ264E_InitNal(QZ264E_SLICE_CONTEXT *ctx);
uint32_t QZ264E_AllocNalBuf(QZ264E_SLICE_CONTEXT *ctx, QZ264E_MM *mm, uint32_t tableBytes, uint32_t split);
void QZ264E_StartNal(QZ264E_SLICE_CONTEXT *ctx, uint32_t nalType, uint32_t nalRefIdc);
void QZ264E_EndNal(QZ264E_SLICE_CONTEXT *ctx, uint32_t shortStartCode, uint32_t *bitsOut);
uint32_t QZ264E_EndSpsPpsNal(QZ264E_SLICE_CONTEXT *ctx, QZ264E_NAL_OUT *out);

struct QZ264E_SPS {
  uint8_t profile_idc;
  uint32_t constraint_set0_flag, constraint_set1_flag, constraint_set2_flag, constraint_set3_flag;
  uint8_t level_idc;
  uint8_t seq_parameter_set_id;
  uint32_t qpprime_y_zero_transform_bypass_flag;
  uint8_t log2_max_frame_num;
  uint8_t pic_order_cnt_type;
  uint8_t log2_max_pic_order_cnt_lsb;
  uint8_t num_ref_frames;
  uint32_t gaps_in_frame_num_value_allowed_flag;
  uint16_t pic_width_in_mbs;         // up to 256 (4096 samples)
  uint16_t pic_height_in_map_units;
  uint32_t frame_mbs_only_flag;
  uint32_t mb_adaptive_frame_field_flag;
  uint32_t direct_8x8_inference_flag;
  uint32_t frame_cropping_flag;
  uint32_t crop_left, crop_right, crop_top, crop_bottom;  // pixels
  uint32_t vui_parameters_present_flag;
};
typedef struct QZ264E_SPS QZ264E_SPS;

struct QZ264E_PPS {
  uint8_t pic_parameter_set_id;
  uint8_t seq_parameter_set_id;
  uint32_t entropy_coding_mode_flag;
  uint32_t bottom_field_pic_order_in_frame_present_flag;
  uint8_t num_slice_groups;
  uint8_t slice_group_map_type;
  uint8_t num_ref_idx_l0_default_active;
  uint8_t num_ref_idx_l1_default_active;
  uint32_t weighted_pred_flag;
  uint8_t weighted_bipred_idc;
  int8_t pic_init_qp;
  int8_t pic_init_qs;
  int8_t chroma_qp_index_offset;
  uint32_t deblocking_filter_control_present_flag;
  uint32_t constrained_intra_pred_flag;
  uint32_t redundant_pic_cnt_present_flag;
  uint32_t transform_8x8_mode_flag;
  int8_t scaling_preset;
  const uint8_t *apScalingTables[8];
};
typedef struct QZ264E_PPS QZ264E_PPS;

void QZ264E_GenerateSPS(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_GeneratePPS(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_WriteSPS(QZ264E_BITWRITER *bw, const QZ264E_SPS *sps);
void QZ264E_WritePPS(QZ264E_BITWRITER *bw, const QZ264E_PPS *pps);
// Level of a picture size: 40, 42 or 50 by the macroblock count, raised to
// the smallest level of Table A-1 whose MaxFS, frame dimensions, MaxMBPS
// (frameRate in pictures/s; 0 skips it) and MaxBR (bitRate in kbit/s, the
// larger of the target and peak rates; 0 skips it; x1000 bit/s, x1250 for
// profile 100) the stream fits.
int32_t QZ264E_LevelOfSize(int32_t width, int32_t height, float frameRate, int32_t bitRate, int32_t profile);
void QZ264E_nal_unit_header_svc_extension(QZ264E_BITWRITER *bw, uint32_t idrFlag, uint32_t temporalId);
void QZ264E_Prefix_Nal_Unit(QZ264E_BITWRITER *bw, uint32_t idrFlag, uint32_t temporalId, uint32_t nalRefIdc);
struct QZ264E_FRAME_STATE;
void QZ264E_CalcTemporalId(struct QZ264E_FRAME_STATE *fs, int32_t layers, int32_t smallPFrames);
uint32_t QZ264E_IsNextFrmRef(struct QZ264E_FRAME_STATE *fs, int32_t layers);

extern const uint8_t CQM_FLAT_8_TABLE[64];
extern const uint8_t CQM_JVT_4I_TABLE[16];
extern const uint8_t CQM_JVT_4P_TABLE[16];
extern const uint8_t CQM_JVT_8I_TABLE[64];
extern const uint8_t CQM_JVT_8P_TABLE[64];

// ---------------------------------------------------------------------------
// Quantiser tables (qz264e_quant.cpp)

extern const int32_t QUANT_4_SCALEING_TABLE[6][3];
extern const int32_t DEQUANT_4_SCALEING_TABLE[6][3];
extern const int32_t QUANT_8_SCALEING_TABLE[6][6];
extern const int32_t DEQUANT_8_SCALEING_TABLE[6][6];
extern const int32_t QUANT_4_SCAN_TABLE[16];
extern const int32_t QZ264E_DEAD_ZONE[6];
extern const int32_t QP_LAMBDA_TABLE[52];
extern const uint16_t QP_LAMBDA_FLOAT_TABLE[52];
extern const int32_t QP_LAMBDA_TABLE_INDEX[52];
extern const uint32_t JVQ264_lambda2_tab[82];

struct QZ264E_QUANT_TABLES {
  uint16_t (*mf4)[52][16];        // [6 categories][QP][position]: multiplier rows
  uint16_t (*rnd4)[52][16];       // rounding rows
  int32_t (*dq4)[6][16];          // [6 categories][QP % 6][position]
  uint16_t (*mf8)[52][64];        // [2 categories]
  uint16_t (*rnd8)[52][64];
  int32_t (*dq8)[6][64];          // [2 categories]
  uint16_t *apMvCost[52];         // centre of the QP's motion-vector cost table
  uint16_t *pMvCostTables;        // 31 x 16385
  uint32_t bScalingMatrix;        // always 0
};
typedef struct QZ264E_QUANT_TABLES QZ264E_QUANT_TABLES;

// Quantiser categories.
enum {
  QZ264E_Q_INTRA_Y = 0,
  QZ264E_Q_INTER_Y = 1,
  QZ264E_Q_INTRA_CB = 2,
  QZ264E_Q_INTER_CB = 3,
  QZ264E_Q_INTRA_CR = 4,
  QZ264E_Q_INTER_CR = 5,
};

void QZ264E_InitQuantizer(QZ264E_SLICE_CONTEXT *ctx);

// ---------------------------------------------------------------------------
// Pictures, frame state (qz264e_encoder.cpp, qz264e_encode.cpp)

struct QZ264E_PICTURE {
  uint8_t *apY[4];      // luma plane and its three half-sample planes (h, v, hv), from the plane start
  uint8_t *pUV;         // interleaved chroma plane, from the plane start
  uint8_t *pMbType;     // per macroblock
  uint8_t *pMbQp;
  uint8_t *pMbT8x8;
  uint8_t *pMbAvail;
  uint8_t *pNnz;        // 16 per macroblock
  int8_t *pRefIdx;      // per macroblock
  int16_t (*pMv)[2];    // 4 per macroblock (8x8 blocks)
  uint16_t *pCbp;       // per macroblock
  int32_t iFrameNum;    // -1 unused
  int32_t iPoc;
  int32_t iKey;         // list order key (-1 free)
  int32_t iFrameType;
  int32_t iRefCount;
  int32_t aiRefFrameNum[2];
  uint8_t aucFlags[6];
  int32_t aiRefPoc[2];  // picture order counts of the references it used
};
typedef struct QZ264E_PICTURE QZ264E_PICTURE;

struct QZ264E_FRAME_STATE {
  uint32_t bFrameSkip;
  uint32_t bRefFrame;
  uint32_t uiFrameType;
  uint32_t bPendingPreproc;
  int32_t iFramesSinceIdr;
  uint64_t ullEncodedFrames;
  uint64_t ullIdrFrame;
  int32_t iPoc;
  int32_t iPrevPoc;
  int32_t iLayerBase;
  int32_t iFrameNum;
  int32_t iIdrPicId;         // -1 marker on P pictures
  uint32_t uiNalRefIdc;
  uint8_t ucTemporalId;
  uint32_t bAnchor;
  uint32_t bDisableFastSkip;
  uint32_t bFrameCtrl;       // per-picture frame-control switch
  uint32_t auiWindow[QZ264E_WINDOW_SLOTS];
  double dWindowSum;
  uint32_t uiPictureCount;
  double dPicCost;
  double dPrevPicCost;
  uint32_t bBigChange;
  uint32_t uiFrameBits;
  uint32_t uiSpsPpsBits;
  int32_t iFrameQp;
  double dMotion;            // motion measure of the picture
  double dIntraRatio;        // intra ratio (dQpCapRatio)
  int32_t iActiveRefs;
  QZ264E_PICTURE *pCurPic;
  QZ264E_PICTURE *pRefPic;
  uint32_t bTemporalChanged;
  uint32_t bRefPrev;         // reference flag of the previous picture
  IQZ264E_INARGS stIn;       // copy of the picture's input record
  uint8_t *apSrc[3];         // planes being coded (the input's, or the padded copy)
  int32_t aiSrcStride[3];
  uint32_t bSliceLost;       // the slice loop could not keep a slice whole in its NAL buffers
  int32_t iPrevRefFrameNum;  // frame_num of the last reference picture (PrevRefFrameNum, 7.4.3)
  // low-bit-rate frame control
  int32_t iNonRefCount;      // pictures since the last raise
  uint32_t bRaise;           // non-reference candidates are dropped unless promoted
  double dRatioOffset;       // taken off the window's size ratio
  int32_t iStreamRefFrames;  // num_ref_frames of the SPS sent with the last IDR picture
};
typedef struct QZ264E_FRAME_STATE QZ264E_FRAME_STATE;

// ---------------------------------------------------------------------------
// Rate control (qz264e_rc_frame.cpp: frame level, qz264e_rc_mb.cpp:
// macroblock level). The record is copied whole into every further slice
// context at picture start; only context 0's copy is learned from.

#define QZ264E_RC_RING 60             // frame sizes kept by the window ring
#define QZ264E_RC_ACTIVITY_NEUTRAL 7  // activity level that moves no macroblock QP

// Predicted bits of complexity c at qscale q: (dOffset + dCoeff x c) / (q x dCount).
struct QZ264E_RC_PREDICTOR {
  double dCoeff;
  double dCount;
  double dDecay;
  double dOffset;
  double dCoeffMin;
};
typedef struct QZ264E_RC_PREDICTOR QZ264E_RC_PREDICTOR;

// One picture by macroblock row; the arrays hold max(width, height) / 16
// entries and travel with the record when current and previous swap.
struct QZ264E_RC_ROW_STATS {
  int32_t iSliceType;  // 0 P, 2 I
  int32_t *piRowSatd;  // summed pre-analysis cost of each row
  int32_t *piRowBits;  // bits produced in each row
  float *pfRowQp;      // running QP when each row ended
};
typedef struct QZ264E_RC_ROW_STATS QZ264E_RC_ROW_STATS;

struct QZ264E_RC_CONTEXT {
  // stored by the control path
  int32_t iBitRate;     // bit/s (derated by 0.9 unless RC type 0)
  int32_t iMaxBitRate;  // bit/s
  double dMinQp;        // QP range of the RC type, or the caller's
  double dMaxQp;
  float fMaxQp;         // current upper bound (also reported per picture)
  uint32_t bSkipUpdate; // 1: neither the frame end nor the macroblock steps learn
  uint32_t bNoMbQpUpdate;  // 1: the slice loop keeps the QP between row ends
  // the model
  double dFrameRate;
  double dBitRate;
  double dMaxBitRate;
  int32_t iMbWidth, iMbHeight, iMbCount;
  float fFrameQp;       // running QP of the picture
  float fQpSum;         // running QP summed per macroblock; the average after the picture
  int64_t llBufferFill;
  double dBufferSize;
  double dBufferAvail;
  double dBufferRate;   // bits per frame
  QZ264E_RC_PREDICTOR *pstFramePred;  // [3] by slice type (0 P, 2 I); shared by the copies
  int32_t bSingleFrameVbv;
  int32_t iFrameSatd;
  double dLastRceq;
  double dCplxrSum;
  double dWantedBitsWindow;
  double dCbrDecay;
  double dCplxSum, dCplxCount;
  double adLastQScaleFor[3];
  int32_t iLastSliceType;
  double dAccumPQp, dAccumPNorm;
  int32_t eRcType;
  double dWantedBitsWindowMax;
  double dPredictRatio;
  int32_t iFrameBitCap;
  QZ264E_RC_PREDICTOR *pstRowPred;     // this copy's astRowPred[slice type]
  QZ264E_RC_PREDICTOR astRowPred[3][2];  // [type][0: from row cost, 1: second]
  int32_t iFpsInt;
  int32_t iWindowLen;
  int32_t iWindowBudget;
  int32_t iWindowBits;
  int32_t aiFrameBitsRing[QZ264E_RC_RING];
  int64_t llFrameNum;
  int32_t iKeyInterval;
  int32_t iSliceType;   // 2 I (IDR), 0 P
  QZ264E_RC_ROW_STATS stCurRows, stPrevRows;
  float fMinQp;
  int32_t iRowBaseQp;
  int32_t bRowReplan;
  int32_t iLastPreCost;
  int32_t iFrameTarget;
  int64_t llRingIndex;
  int32_t iSliceSatd;   // slice copies: summed cost of the slice's rows
  double dSliceBudget;  // slice copies: bit budget, used up row by row
  double dSliceStart;   // slice copies: the bit budget the slice started with
  int32_t iChangeCount;
  int32_t bLowQpSeen;
  double dPrevCplxrSum;
  double dSecondBits;
  double dQpCapRatio;
  int32_t bFrameCtrl;
  int32_t iQpHeadroom;  // 18 with the RC type's default range, 0 with a given one
  // Key pictures of the key-interval schedule: under RC type 0 the P
  // pictures around one pay for it, half before and half after.
  int32_t iSinceKey;      // pictures since the last key picture, as of the picture before
  int32_t bKeyScheduled;  // the last key picture was the first or one of the schedule
  int32_t bNewPage;       // the current P picture prefers intra: a new page (RC type 0)
  double dKeyCut;         // bits the current P picture gives up for a key picture
  double dKeyPlan;        // bits saved for the next key picture less those the last still owes
  double dKeyExcess;      // the next scheduled key picture's expected bits over its share
  double dKeyRepay;       // what each P picture after it pays back
  double dKeyBits;        // the last key picture's bits (0: none yet)
  double dKeyCost;        // its cost
  double dKeyQScale;      // and its qscale
  double dKeyPower;       // how the bits of key pictures follow the qscale: bits ~ qscale^-power
};
typedef struct QZ264E_RC_CONTEXT QZ264E_RC_CONTEXT;

// What the frame flow hands to QZ264E_RcFrameStart.
struct QZ264E_RC_FRAME_INFO {
  int32_t iFrameType;      // non-zero: IDR
  int32_t iHeaderBits;     // SPS and PPS bits ahead of the picture
  int32_t iReserved0;      // 0
  int32_t iFrameBitCap;    // 4 x coded width x coded height
  int32_t iFrameSatd;      // pre-analysis cost of the picture
  int32_t iReserved1;
  int64_t llFrameNum;      // encoded-frame counter
  double dPredictRatio;    // motion measure
  double dQpCapRatio;      // intra ratio
  int32_t iRefLevel;       // nal_ref_idc of the picture
  int32_t iTemporalLayers;
};
typedef struct QZ264E_RC_FRAME_INFO QZ264E_RC_FRAME_INFO;

struct QZ264E_CONFIG;

// qz264e_rc_frame.cpp
void QZ264E_InitRc(QZ264E_ENCODER *enc);
void QZ264E_ResetRc(QZ264E_RC_CONTEXT *rc, const QZ264E_CONFIG *cfg);
void QZ264E_SetBitRate(QZ264E_RC_CONTEXT *rc, uint32_t reset, const QZ264E_CONFIG *cfg);
// QP range of the picture from what the pre-analysis measured: the frames
// since the IDR picture (0: this one is), its intra ratio and its cost.
void QZ264E_RcConfig(QZ264E_ENCODER *enc, int64_t framesSinceIdr, double intraRatio, int32_t frameCost,
                     const QZ264E_CONFIG *cfg);
// Frame QP. mbCost: one cost per macroblock in raster order (null: all 0).
int32_t QZ264E_RcFrameStart(QZ264E_ENCODER *enc, QZ264E_RC_CONTEXT *rc, const int32_t *mbCost,
                            const QZ264E_RC_FRAME_INFO *info, double secondBits);
void QZ264E_RcFrameEnd(QZ264E_RC_CONTEXT *rc, int32_t bits, double secondBits);
// Learns one observation of bits at qscale qs for complexity cost; floored:
// the offset-corrected coefficient, at least dCoeffMin (else bits x qs / cost).
void QZ264E_RcUpdatePredictor(QZ264E_RC_PREDICTOR *p, double qs, double bits, double cost, int32_t floored);
// qscale(QP) = 0.85 x 2^((QP - 12) / 6) and its inverse.
double QZ264E_RcQScale(double qp);
double QZ264E_RcQp(double qscale);

// qz264e_rc_mb.cpp
extern const uint8_t cu_qp_delta_thresh[16];
int32_t QZ264E_RcMBStart(QZ264E_RC_CONTEXT *rc, int32_t *qp, int32_t ref, int32_t activity);
// After each macroblock of bits b in column mbX of row mbY; at row ends the
// two slots get the QP of the rows to come.
void QZ264E_RcMBEnd(QZ264E_SLICE_CONTEXT *ctx, QZ264E_RC_CONTEXT *rc, int32_t *qpSlot0, int32_t *qpSlot1, int32_t bits,
                    int32_t mbX, int32_t mbY, int32_t ref);
double QZ264E_PredictRowBits(QZ264E_SLICE_CONTEXT *ctx, QZ264E_RC_CONTEXT *rc, int32_t row, double qp);
int32_t QZ264E_SetRoiParam(void);

// ---------------------------------------------------------------------------
// Pre-analysis, reference list, loop filter: the least the frame flow needs
// for intra pictures (qz264e_preanalysis.cpp, qz264e_reflist.cpp,
// qz264e_loopfilter.cpp). The full forms replace them later.


void QZ264E_RefListReset(QZ264E_ENCODER *enc);
QZ264E_PICTURE *QZ264E_RefListGetBuf(QZ264E_ENCODER *enc, int32_t poc, uint32_t ref);
// The pool forms (qz264e_reflist.cpp): n >= 1 records.
void QZ264E_RefListReset(QZ264E_PICTURE *pool, int32_t n);
QZ264E_PICTURE *QZ264E_RefListGetBuf(QZ264E_PICTURE *pool, int32_t *below, int32_t *above, int32_t poc,
                                     uint32_t ref, int32_t n);
// The reference record of the current one: the next record, or for anchor
// pictures the second (nal_ref_idc 2) or fourth (3) one; null past the pool.
QZ264E_PICTURE *QZ264E_RefListRefPic(QZ264E_PICTURE *pool, const QZ264E_PICTURE *cur, uint32_t anchor,
                                     uint32_t nalRefIdc, int32_t n);

uint32_t QZ264E_InitLoopFilter(QZ264E_SLICE_CONTEXT *ctx);
// Row progress of the picture filter when several slice threads share it
// (context 0 only; no effect with one slice thread).
uint32_t QZ264E_InitLoopFilterRows(QZ264E_ENCODER *enc);
// With several slice threads, the picture filter runs beside the slice
// loops: begin before the slice jobs are queued, each slice loop marks its
// rows coded and joins once its rows are done; QZ264E_LoopFilterFrame then
// finds the picture filtered.
void QZ264E_LoopFilterBegin(QZ264E_ENCODER *enc);
void QZ264E_LoopFilterRowCoded(QZ264E_SLICE_CONTEXT *ctx, int32_t mbRow);
void QZ264E_LoopFilterJoin(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_LoopFilterFrame(QZ264E_ENCODER *enc);
// Filters the current macroblock from the neighbour cache (no caller in the
// system); exported by the library.
extern "C" QZ264E_API void QZ264E_LoopFilterMB(QZ264E_SLICE_CONTEXT *ctx);

// Thresholds of one edge set (luma or chroma): alpha, beta and indexA.
struct QZ264E_LF_THRESH {
  int32_t aiAlphaBeta[2];
  int32_t iIndexA;
};
typedef struct QZ264E_LF_THRESH QZ264E_LF_THRESH;

// Luma and chroma thresholds of an edge between macroblocks of QP p and q.
void QZ264E_LoopFilterThresholds(int32_t p, int32_t q, int32_t chromaOffset, int32_t offA, int32_t offB,
                                 QZ264E_LF_THRESH *luma, QZ264E_LF_THRESH *chroma);
// One edge of 16 luma samples (or 8 interleaved chroma pairs) with the bS of
// its four segments; nothing when all four are 0 or alpha or beta is 0.
void QZ264E_FilterLumaVEdge(const QZ264E_DSP_FXN *t, uint8_t *pix, int32_t stride, const uint8_t bS[4],
                            const int32_t alphaBeta[2], int32_t indexA);
void QZ264E_FilterLumaHEdge(const QZ264E_DSP_FXN *t, uint8_t *pix, int32_t stride, const uint8_t bS[4],
                            const int32_t alphaBeta[2], int32_t indexA);
void QZ264E_FilterChromaVEdge(const QZ264E_DSP_FXN *t, uint8_t *pix, int32_t stride, const uint8_t bS[4],
                              const int32_t alphaBeta[2], int32_t indexA);
void QZ264E_FilterChromaHEdge(const QZ264E_DSP_FXN *t, uint8_t *pix, int32_t stride, const uint8_t bS[4],
                              const int32_t alphaBeta[2], int32_t indexA);

// ---------------------------------------------------------------------------
// Macroblock state and neighbour cache (qz264e_mb.cpp, qz264e_neighbour.cpp)

#define QZ264E_LEVELS 664
#define QZ264E_LV_LUMA 0        // 16 x 16
#define QZ264E_LV_CHROMA_AC 256 // 8 x 16 (Cb 0..3, Cr 4..7)
#define QZ264E_LV_LUMA_DC 384   // 16
#define QZ264E_LV_LUMA8x8 400   // 4 x 64
#define QZ264E_LV_CB_DC 656     // 4
#define QZ264E_LV_CR_DC 660     // 4

struct QZ264E_MB_LEVELS {
  int16_t aLevels[QZ264E_LEVELS];
};
typedef struct QZ264E_MB_LEVELS QZ264E_MB_LEVELS;

struct QZ264E_MB_ROWINFO {
  uint8_t aucLastRowY[16];
  uint8_t aucLastRowCb[8];
  uint8_t aucLastRowCr[8];
  int8_t acI4x4Mode[16];
  uint8_t ucChromaMode;
  uint8_t aucNnzY[16];
  uint8_t aucNnzC[8];
  int16_t astMv[4][2];
  int16_t astMvd[4][2];
  int32_t iMbType;
  uint16_t usCbp;
  uint8_t ucQp;
  uint8_t ucTransform8x8;
  uint8_t ucSkip;
  int8_t cRefIdx;
};
typedef struct QZ264E_MB_ROWINFO QZ264E_MB_ROWINFO;

struct QZ264E_MB_CACHE {
  int32_t aiNbType[4];      // above-left, above, above-right, left (-1 not available)
  uint8_t aucNnz[6 * 9];    // position of block i: SCAN[i]; 0x80 not available
  int8_t acMode[5 * 6];     // position of block i: LUMA_SCAN[i]; -1 not available
  int8_t acRef[6];          // above-left, above, above-right, left, current, -2
  int16_t astMv[12][2];
  int16_t astMvd[12][2];
};
typedef struct QZ264E_MB_CACHE QZ264E_MB_CACHE;

// Analysis result of a macroblock.
struct QZ264E_MB_DECISION {
  int32_t iMbType;
  int32_t iPartition;
  uint32_t uiTransform8x8;
};
typedef struct QZ264E_MB_DECISION QZ264E_MB_DECISION;

// Motion-search context of a partition (the fields the macroblock coder and
// the writers read; inter analysis adds its own).
struct QZ264E_ME_CTX {
  int32_t iRefIdx;
  int16_t stMv[2];
  int16_t stMvp[2];   // predictor
  int32_t iCost;
  // full, h, v, hv planes at the partition; the motion search and the 16x16
  // compensation make h and v samples in place on demand
  uint8_t *apRefY[4];
  const uint8_t *pRefUV;
  // set by the analysis set-up (the partition's fixed part) and per search
  uint32_t iShape;              // 0 16x16, 1 16x8, 2 8x16, 3 8x8
  const uint8_t *pucSrcY;       // source block, stride 16
  const uint8_t *pucSrcU, *pucSrcV;
  uint8_t *pucPredY;            // prediction (stride 32); scratch of quarter-sample averaging
  uint8_t *pucPredU, *pucPredV;
  uint32_t iWidth, iHeight;
  int32_t iStrideY, iStrideC;   // reference luma plane, interleaved chroma plane
  int32_t iOffsetY, iOffsetC;
  const int16_t *psMvLimit;     // the macroblock's asMvLimit
  int32_t iCacheCell;
  const int8_t *pcRefA, *pcRefB, *pcRefD, *pcRefC;  // neighbour reference entries
  const int16_t *psMvA, *psMvB, *psMvD, *psMvC;     // neighbour vectors
  H264K_METRIC_FXN pfSad;
  H264K_METRIC_MULTI_FXN pfSadM3, pfSadM4, pfMeCostM4;
  H264K_METRIC_FXN pfSatd, pfSatdC;
  H264K_METRIC_FXN pfSubpelCost;
  H264K_PIXEL_AVG_FXN pfAvg, pfAvgC;
  H264K_MC_CHROMA_ENC_FXN pfMcChroma;
  QZ264E_COPY_FXN pfCopy;
  const uint16_t *pusMvCostX, *pusMvCostY;  // index v gives the cost of v - stMvp
  int32_t iMvCost;
  uint8_t *pucSkipPredY, *pucSkipPredU, *pucSkipPredV;  // second prediction buffer set
  uint8_t *pucAuxPredY, *pucAuxPredU, *pucAuxPredV;     // third
};
typedef struct QZ264E_ME_CTX QZ264E_ME_CTX;

struct QZ264E_INTRA_BLOCK {
  uint32_t iSizeIdx;
  const uint8_t *pucSrc;
  uint8_t *pucPred;
  uint32_t iWidth;
  uint32_t iHeight;
  uint8_t ucLumaScanPos;
  uint8_t ucScanPos;
  H264K_METRIC_FXN pfCost;
  int32_t iBestCost;
  int8_t cBestMode;
};
typedef struct QZ264E_INTRA_BLOCK QZ264E_INTRA_BLOCK;

// The current macroblock and the buffers of one slice context.
struct QZ264E_MB_STATE {
  // position
  int32_t iMbX, iMbY, iMbIdx;
  int32_t iMb8x8Idx;   // index x 4
  int32_t iMb4x4Idx;   // index x 16
  // decision and working state
  QZ264E_MB_DECISION stDec;
  int32_t iMbType;
  int32_t iPartition;
  uint32_t uiTransform8x8;
  int32_t iQp;
  int32_t iChromaQp;
  int32_t iPrevQp;
  int32_t iQpDelta;
  int32_t iPrevMbType;
  uint32_t uiPrevCbp;
  uint32_t uiCbp;          // pattern word
  uint32_t uiLumaCbp;
  uint32_t uiChromaCbp;
  uint32_t bDecimate;      // the simple-picture flag of pre-analysis
  uint32_t bSkipCopy;
  uint32_t uiLumaDcFlag;
  uint32_t uiCbDcFlag;
  uint32_t uiCrDcFlag;
  int16_t stSkipMv[2];
  int16_t iMvMinX, iMvMaxX, iMvMinY, iMvMaxY;
  int32_t iChromaMode;      // the chroma mode to be written (internal number)
  int32_t iIntraType;       // -1 none, 2 Intra16x16, 0 Intra4x4, 1 Intra8x8
  int32_t iC16, iC4;        // luma costs
  int32_t iLambda;
  const uint16_t *pMvCost;  // the QP's motion-vector cost table centre
  uint32_t uiAvail;         // availability byte of the macroblock
  uint8_t aucAvail8x8[4];
  uint8_t aucAvail4x4[16];
  int32_t iT8x8NbCount;     // available left/upper neighbours with the 8x8 transform (CABAC)
  uint32_t bFastIntraHint;
  QZ264E_ME_CTX st16x16;    // 16x16 partition record
  QZ264E_ME_CTX astPart[4]; // 16x8 / 8x16 halves, or the four 8x8 blocks
  // picture addresses of the macroblock
  const uint8_t *pSrcY, *pSrcU, *pSrcV;  // in the source picture
  uint8_t *pRecY;    // luma at column x + 32, row y + 32 of the padded plane
  uint8_t *pRecUV;   // interleaved chroma at byte x + 32 of row y / 2 + 16
  // buffers (QZ264E_InitMB)
  uint8_t *pSrcBlock;     // 24 x 16: luma rows 0..15, Cb cols 0..7 / Cr cols 8..15 of rows 16..23
  uint8_t *apPredBuf[3];  // 27 x 32 each: luma rows 2..17, Cb rows 19..26 cols 0..7, Cr cols 16..23
  uint8_t *pPredY, *pPredCb, *pPredCr;  // into apPredBuf[0]
  int16_t *pCoef;         // transform scratch, 256
  int16_t *pDcCoef;       // 16
  QZ264E_MB_LEVELS *pLevels;
  uint8_t *pI8x8Edge;     // 64 bytes, 64-aligned
  QZ264E_MB_CACHE stCache;
  int16_t (*apMvRow[2])[2];         // current / previous row vectors
  QZ264E_MB_ROWINFO *apRowInfo[2];  // current / previous row records
  QZ264E_INTRA_BLOCK stI16x16;
  QZ264E_INTRA_BLOCK astI8x8[4];
  QZ264E_INTRA_BLOCK astI4x4[16];
  QZ264E_INTRA_BLOCK astIChroma[2];
  uint32_t uiSkipRun;
  int32_t iSliceFirstMb;
  // decoder information of the picture (QZ264_MB_INFO, 6 bytes per
  // macroblock), read by the analysis when bUseDecInfo is set
  const uint8_t *pDecInfo;
  uint32_t bUseDecInfo;
  int32_t *piMbCost;        // the picture's per-macroblock cost map (null: none)
  // motion-vector limits (quarter samples), indexed by QZ264E_MVLIM_*
  int16_t asMvLimit[12];
  int32_t iSkipProbe;       // result of the skip probe (1 skippable)
  int32_t iDiaIterations;   // of the analysis configuration
  int32_t iQpelRounds;
  const int16_t (*pPreMv)[2];  // pre-analysis vectors, one per macroblock (null: none)
  // per-macroblock activity level (the pre-analysis energy map; null: none,
  // every macroblock QZ264E_RC_ACTIVITY_NEUTRAL)
  const uint32_t *puiMbEnergy;
  // inter analysis (qz264e_inter.cpp)
  int32_t aiAnalysisCfg[20];    // the quality row of QZ264E_ANALYSIS_CFG
  int32_t iMvRange;             // full samples, both directions
  int32_t aiModeCost[4];        // 16x16, 16x8, 8x16, 8x8; QZ264E_COST_NONE: not evaluated
  int16_t astRefMv[2][5][2];    // per reference: best 16x16 vector, then the four 8x8 vectors
  uint32_t bAnySkipNeighbour;
  uint32_t bEarlySkip;
  uint32_t bSubpelRefine;       // refinement switch of the current macroblock
  uint32_t bBlackBorderFastOff; // switched off for good by more than one slice thread
  uint32_t bPreProcSkipFastOff;
  // 16x8 top, bottom, 8x16 left, right, 8x8 blocks 0..3; the chosen mode's
  // partitions are copied into astPart
  QZ264E_ME_CTX astSubPart[8];
};
typedef struct QZ264E_MB_STATE QZ264E_MB_STATE;

enum {
  QZ264E_MVLIM_MIN_X = 0,
  QZ264E_MVLIM_MAX_X,
  QZ264E_MVLIM_CLIP_MIN_X,
  QZ264E_MVLIM_CLIP_MAX_X,
  QZ264E_MVLIM_FPEL_MIN_X,
  QZ264E_MVLIM_FPEL_MAX_X,
  QZ264E_MVLIM_MIN_Y,
  QZ264E_MVLIM_MAX_Y,
  QZ264E_MVLIM_CLIP_MIN_Y,
  QZ264E_MVLIM_CLIP_MAX_Y,
  QZ264E_MVLIM_FPEL_MIN_Y,
  QZ264E_MVLIM_FPEL_MAX_Y,
};

extern const uint8_t SCAN[24];
extern const uint8_t LUMA_SCAN[16];
extern const int32_t BLK4x4_IDX_MAP[16];
extern const int32_t QZ264E_PredI8x8Neighbors[12];
extern const uint8_t CHROMA_QP_TABLE[52];
extern const uint8_t s_DsTable4[16];
extern const uint8_t s_DsTable8[64];
extern const int32_t szYSatdSkipThreshold[52];
extern const double szUSatdSkipThreshold[52];
extern const double szVSatdSkipThreshold[52];

// qz264e_mb.cpp (macroblock encoding)
void QZ264E_EncodeMB(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_EncodeIntra(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_EncodeI4x4(QZ264E_SLICE_CONTEXT *ctx, int32_t block, int32_t qp);
void QZ264E_EncodeI8x8(QZ264E_SLICE_CONTEXT *ctx, int32_t block8x8, int32_t qp);
void QZ264E_EncodeChroma(QZ264E_SLICE_CONTEXT *ctx, uint32_t inter);
void QZ264E_EncodePBLumaDct4x4(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_EncodePBLumaDct8x8(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_EncodePBLumaDct4x4NoDecimate(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_EncodePBLumaDct8x8NoDecimate(QZ264E_SLICE_CONTEXT *ctx);
uint8_t QZ264E_GetNonZeroCount(const int16_t *levels, int32_t n);
uint32_t CoeffDecimate(const int16_t *levels, int32_t n);
void QZ264E_MemZeroAlignExec(const QZ264E_DSP_FXN *t, void *dst, uint32_t size, uint32_t count);
void QZ264E_IMBSaveCache(QZ264E_SLICE_CONTEXT *ctx, int32_t intraType);
void QZ264E_PMBSaveCache(QZ264E_SLICE_CONTEXT *ctx, uint32_t inter);
// P-skip candidate and tests (need the reference list; used with P pictures)
void GetMvRefFrmBlk(QZ264E_SLICE_CONTEXT *ctx);
void GetMcChroma(QZ264E_ME_CTX *me, const QZ264E_DSP_FXN *t, QZ264E_SLICE_CONTEXT *ctx);
uint32_t QZ264E_CopySkipRecData(QZ264E_SLICE_CONTEXT *ctx);
uint32_t QZ264E_FastProbeSkipMbP(QZ264E_SLICE_CONTEXT *ctx);
uint32_t QZ264E_ProbeSkipMbP(QZ264E_SLICE_CONTEXT *ctx);

// qz264e_intra.cpp (intra mode analysis)
void QZ264E_InitIntraBlock(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_AnalyseIMB(QZ264E_SLICE_CONTEXT *ctx);
int32_t QZ264E_FastILumaAnalyse(QZ264E_SLICE_CONTEXT *ctx, int32_t threshold);
int32_t QZ264E_FastIChromaAnalyse(QZ264E_SLICE_CONTEXT *ctx);
int32_t QZ264E_GetPredPredModeI4x4(const int8_t *modeGrid, int32_t block);
// rem_intra4x4_pred_mode / rem_intra8x8_pred_mode of a block of the coded
// macroblock (0..7), or -1 when its mode is the predicted one.
int32_t QZ264E_IntraNxNRemMode(const QZ264E_MB_STATE *mb, int32_t block);
int32_t ConvertLumaDecIntraMode2Enc(int32_t mode);
int32_t ConvertChromaDecIntraMode2Enc(int32_t mode);
// Exported diagnostic entry of the library (no caller in the system).
extern "C" QZ264E_API int32_t QZ264E_FastI16x16LumaAnalyse(QZ264E_SLICE_CONTEXT *ctx);

// qz264e_neighbour.cpp (neighbour cache)
uint32_t QZ264E_InitMB(QZ264E_SLICE_CONTEXT *ctx);  // 0 or QZ264E_ERR_MEMORY
void QZ264E_MBUpdateInfo(QZ264E_SLICE_CONTEXT *ctx, int32_t mbX, int32_t mbY, int32_t qp);
void InterSliceUpdateCache(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_MBUpdateInfoUpLeftEdge(QZ264E_SLICE_CONTEXT *ctx, int32_t mbX);
void QZ264E_MBSaveInfo(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_UpdateIntraPreMode(int32_t mbType, QZ264E_MB_ROWINFO *row, const QZ264E_MB_CACHE *cache);
void QZ264E_InvalidLeftMbInfo(QZ264E_SLICE_CONTEXT *ctx, int32_t sliceQp);
void QZ264E_MBLineUpdate(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_WriteMb(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_ReconLuma8x8(QZ264E_SLICE_CONTEXT *ctx, const uint32_t flags[4], int16_t *levels, const int32_t *dqSet);
// Block availability bytes that do not depend on the macroblock (set once
// per slice loop).
void QZ264E_InitConstAvail(QZ264E_SLICE_CONTEXT *ctx);

// qz264e_inter.cpp (inter analysis and mode decision)
enum {
  QZ264E_CFG_DIA_ITERATIONS = 0,
  QZ264E_CFG_SUB_PARTITIONS = 1,  // two entries, both must be set
  QZ264E_CFG_SUB_PARTITIONS2 = 2,
  QZ264E_CFG_SUBPEL_REFINE = 3,
  QZ264E_CFG_QPEL_ROUNDS = 4,
  QZ264E_CFG_STATIC_FAST_SKIP = 5,
  QZ264E_CFG_VALUES = 20,
};
extern const int32_t QZ264E_ANALYSIS_CFG[3][QZ264E_CFG_VALUES];
void QZ264E_InitAnalysis(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_InitInterBlock(QZ264E_SLICE_CONTEXT *ctx);
// Fixed part of partition context k (0 16x16, 1..2 16x8, 3..4 8x16, 5..8 8x8).
void QZ264E_InitMeBlock(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me, int32_t k);
void QZ264E_AnalyseMB(QZ264E_SLICE_CONTEXT *ctx);
// 1: inter or P_Skip, 0: intra.
uint32_t QZ264E_AnalysePMB(QZ264E_SLICE_CONTEXT *ctx);
uint32_t AnalyseInterP16x16Skip(QZ264E_SLICE_CONTEXT *ctx, int32_t probe);
// 16x16 predictor of reference ref from the neighbour cache (8.4.1.3).
void QZ264E_Get16x16MVP(const QZ264E_MB_CACHE *cache, int32_t unused, int32_t ref, int16_t mvp[2]);
// Records P_Skip for the current macroblock; returns the skip vector (x low
// half, y high half). Exported, no caller in the library.
extern "C" QZ264E_API uint32_t QZ264E_SetSkipMB(QZ264E_SLICE_CONTEXT *ctx);

// ---------------------------------------------------------------------------
// Motion compensation and reference samples (qz264e_mc.cpp)

struct QZ264E_PAD_PARAM {
  int32_t iMargin;  // bytes before and after each row
  int32_t iWidth;   // bytes of a row
  int32_t iRows;
  int32_t iStride;
};
typedef struct QZ264E_PAD_PARAM QZ264E_PAD_PARAM;

// Quarter-sample fetch of a packed vector (x low half, y high half): the
// reference plane itself for full and half positions, else the average in
// me->pucPredY (stride 32).
const uint8_t *QZ264E_GetRefQpel(const QZ264E_ME_CTX *me, uint32_t mv, int32_t *stride);
void QZ264E_McLuma(const QZ264E_ME_CTX *me, uint8_t *dst);  // dst stride 32
void QZ264E_McLuma_FQMC(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me, uint8_t *dst);
void QZ264E_MbMcP(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_FilterHPelRaw(QZ264E_SLICE_CONTEXT *ctx, int32_t mbRow);
void QZ264E_FilterHPelRawForTop(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_FilterHPelRawForMiddle(QZ264E_SLICE_CONTEXT *ctx, int32_t mbRow);
void QZ264E_FilterHPelRawForBottom(QZ264E_SLICE_CONTEXT *ctx, int32_t mbRow);
void QZ264E_PadRowEdges(uint8_t *rowStart, const QZ264E_PAD_PARAM *p);

// ---------------------------------------------------------------------------
// Motion search primitives (qz264e_me.cpp)

#define QZ264E_COST_NONE 2147483647

int32_t GetCandidateMvs(QZ264E_SLICE_CONTEXT *ctx, uint32_t mvp, int32_t ref, int16_t (*list)[2]);
void RmDupliMv(int32_t count, int16_t (*list)[2], int32_t *outCount);
void GetMeStartPointQPel(QZ264E_ME_CTX *me, int32_t count, int16_t (*list)[2]);
void GetMeStartPointFPel(QZ264E_ME_CTX *me, int32_t count, int16_t (*list)[2]);
void QZ264E_MeSearch(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me, int32_t count, int16_t (*list)[2]);
void DiamondSearch(QZ264E_ME_CTX *me, int32_t maxSteps);
void QZ264E_SubPelRefine(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me);
void QPelD4PointSearch_FQMC(QZ264E_ME_CTX *me, QZ264E_SLICE_CONTEXT *ctx);
// Motion-vector predictor of a partition from the neighbour cache (8.4.1.3).
void QZ264E_GetMVP(int32_t ref, QZ264E_ME_CTX *me);
extern "C" {
QZ264E_API void QPelD4PointSearch(QZ264E_ME_CTX *me);
QZ264E_API void QPelDiamondSearch(QZ264E_ME_CTX *me, int32_t maxSteps);
QZ264E_API void HPelDiamondSearch(QZ264E_ME_CTX *me, int32_t maxSteps);
QZ264E_API void PreProc_HexagonSearch(QZ264E_ME_CTX *me);
QZ264E_API void HexagonSearch(QZ264E_ME_CTX *me, int32_t maxSteps);
}

#include "qz264e_internal_bits.h"

// ---------------------------------------------------------------------------
// Configuration (qz264e_encoder.cpp)

struct QZ264E_CONFIG {
  uint32_t uiChannelID;
  QZ264E_MALLOC_FXN mallocFxn;
  QZ264E_FREE_FXN freeFxn;
  QZ264E_LOG_FXN logFxn;
  QZ264E_STREAM_FXN streamFxn;
  int32_t iMaxWidth, iMaxHeight;
  int32_t iAlignedWidth, iAlignedHeight;  // maximum size rounded up to the alignment unit / 16
  int32_t iRefNum;
  int32_t iSliceThreads;
  int32_t iShortTermRefFrmCnt;
  uint32_t bPreprocFlag;
  int32_t iSliceBytesInit;   // create-time value
  uint32_t bFrameCtrlInit;
  int32_t iExpectedSlices;   // NAL table length
  uint32_t uiCpuFeatures;    // 0
  uint32_t uiAlign;          // 16
  IQZ264E_CTRL_PARAM stCtrl; // the control parameters as taken over
  int32_t iSliceBytes;       // 0x7FFFFFFF when 0
  int32_t iLevelIdc;
  uint32_t uiMirPeriod;      // 0xFFFFFFFF when off
  uint32_t uiMirCounter;
  float fSkipThreshConst;    // 3.0
  // derived by QZ264E_SetFrame
  int32_t iCodedWidth, iCodedHeight;
  int32_t iMbWidth, iMbHeight, iMbCount;
  int32_t iLumaStride;       // of the encoder's pictures
  int32_t iChromaStride;     // interleaved chroma plane
  uint32_t bPadInput;        // the input is copied into the instance's own picture
  int32_t aiRowRangeRef[2];  // [first, end) macroblock rows of this context, reference pictures
  int32_t aiRowRangeNonRef[2];
};
typedef struct QZ264E_CONFIG QZ264E_CONFIG;

// ---------------------------------------------------------------------------
// Pre-analysis, lookahead and region QP (qz264e_preanalysis.cpp)

#define QZ264E_PRE_COST_CAP 0x6400000
#define QZ264E_PRE_MARGIN 32

// Pre-type flags of a macroblock.
enum {
  QZ264E_PRE_INTRA = 4,
  QZ264E_PRE_INTER = 8,
  QZ264E_PRE_STATIC_ZERO = 32,
  QZ264E_PRE_INTER_CHEAP = 16,
  QZ264E_PRE_INTER_DEAR = 64,
};

// Labels of a macroblock.
enum {
  QZ264E_LABEL_NONE = 0,
  QZ264E_LABEL_PURE_BGD = 1,
  QZ264E_LABEL_PREPROC = 2,
  QZ264E_LABEL_ROI = 3,
};

struct QZ264E_LOWRES_PICTURE {
  uint8_t *pPlane;       // plane start (margins included)
  int16_t (*pMv)[2];     // per block, quarter low-resolution pixels
  uint32_t bForceIdr;
  uint32_t bUseDecInfo;
  int32_t iMBWidth, iMBHeight;
  const uint8_t *pDecInfo;
  uint32_t uiSeqNum;
};
typedef struct QZ264E_LOWRES_PICTURE QZ264E_LOWRES_PICTURE;

struct QZ264E_PREANALYSIS_MB {
  int32_t iInterCost;
  int32_t iIntraCost;    // weighted
  int16_t stMv[2];
};
typedef struct QZ264E_PREANALYSIS_MB QZ264E_PREANALYSIS_MB;

struct QZ264E_PREANALYSIS {
  int32_t iOrigin;       // (stride + 1) x 32
  int32_t iBlockSize;    // 8
  uint32_t uiWidth, uiHeight, uiStride;
  uint32_t uiSearchRange;
  int32_t iFirstRow, iLastRow;
  QZ264E_LOWRES_PICTURE stCur, stRef;
  QZ264E_ME_CTX stMe;    // low-resolution search context
  int16_t asMvLimit[12];
  uint8_t *pucSrcBlock;  // 8 x 8 at pitch 16
  uint8_t *pucPredBlock; // 9 x 32: neighbours row 0, block rows 1..8 from column 16
  int64_t llFramesSinceIdr;
  uint32_t bPending;
  int32_t iPicCost;
  double dMotion;
  double dIntraRatio;
  double adIntraHist[5], adMotionHist[5];
  double dIntraSum, dMotionSum;
  uint32_t bActive;
  float fHighCostRatio;
  uint32_t bDecimate;
  float fQpCapDec;
  int32_t iFastSkipToggle;
  uint32_t bDisableFastSkip;
  uint32_t uiSavedRoiNum;
  QZ264E_RECT astSavedRoi[10];
  uint32_t uiSavedBgdNum;
  QZ264E_RECT astSavedBgd[4];
  uint32_t bListChanged;
  uint32_t bUsePreproc;
  QZ264E_COORDINATE stCoordinate;
  const QZ264E_PREANALYSIS_MB *pPreProcMb;
  uint32_t uiSeqNum;
  // per-macroblock maps, shared by the contexts
  uint32_t *puiEnergy;
  float *pfQpOffset;
  uint16_t *pusWeight;
  uint32_t *puiCost;
  uint32_t *puiIntraCand;
  uint32_t *puiPreType;
  uint8_t *pucLabel;
  QZ264E_PREANALYSIS_MB *pstResults;
  // this context's sums of one analysis
  int64_t llLesserSum, llIntraSum, llMvSum;
  int32_t iIntraCount, iHighCount;
  int32_t iFastSkipGate;
  uint32_t bFastSkip;    // the fast-skip feature of the quality level
  uint32_t bDecInfoOn;   // decoder information usable for this pre-processing pass
};
typedef struct QZ264E_PREANALYSIS QZ264E_PREANALYSIS;

void QZ264E_InitPreProc(QZ264E_SLICE_CONTEXT *ctx);
// A context's own block scratch of the analysis (also each further context's).
void QZ264E_InitPreProcScratch(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_SetPreProc(QZ264E_SLICE_CONTEXT *ctx);
// 0 when the picture is to be an IDR picture, else the frames since the IDR.
int32_t QZ264E_PreAnalyse(QZ264E_ENCODER *enc, uint32_t forceIdr);
void FrameCost(QZ264E_SLICE_CONTEXT *ctx);
void FrameCostFast(QZ264E_SLICE_CONTEXT *ctx);
void FrameCostSlow(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_FrameCost_SubFunc(QZ264E_SLICE_CONTEXT *ctx, uint32_t fast);
void QZ264E_PreAnalyse_SubFunc(QZ264E_ENCODER *enc);
// Pre-processing pass on the current source planes (IQZ264E_PreProcEncode
// steps 12, 13 and 15): energy, low-resolution picture, fast or slow frame
// cost over the contexts, the finishing measures.
void QZ264E_PreProcAnalyse(QZ264E_ENCODER *enc, uint32_t fast);
void GetLowreFrame(const QZ264E_DSP_FXN *t, const uint8_t *luma, int32_t stride, QZ264E_PREANALYSIS *pre);
void PlaneBorderExpand(uint8_t *origin, int32_t stride, int32_t width, int32_t height);
int32_t QZ264E_LowresIntraCost(QZ264E_PREANALYSIS *pre, const QZ264E_DSP_FXN *t, int32_t blockOffset);
void SetPreMBype(QZ264E_PREANALYSIS *pre, int32_t idx, int32_t inter, int32_t intra, int32_t staticThreshold);
void SetPreMBypeAndMbIntraFlag(QZ264E_PREANALYSIS *pre, int32_t idx, int32_t inter, int32_t intra);
void QZ264E_FrameCostTotals(QZ264E_SLICE_CONTEXT *ctx, int32_t intraCount, int64_t intraSum, int64_t lesserSum,
                            int64_t mvSum);
void SetMbTypeForAddLabel(QZ264E_ENCODER *enc);
void SetMbTypeForPureBackgroud(QZ264E_ENCODER *enc);
void SetMbTypeForPreproc(QZ264E_ENCODER *enc);
void AdaptQP_Energy(QZ264E_ENCODER *enc);
// Weight 2^(-offset / 6) in 8.8 fixed point.
uint16_t QZ264E_QpOffsetWeight(float offset);
extern const uint8_t EXP2_LUT[64];
extern "C" QZ264E_API void AdaptQPFaceDet(QZ264E_ENCODER *enc);

// ---------------------------------------------------------------------------
// The instance / slice context

struct QZ264E_ENCODER {
  uint32_t uiState;
  int32_t iContextIdx;
  QZ264E_ENCODER *apContexts[QZ264E_MAX_THREADS];
  QZ264E_CONFIG cfg;
  QZ264E_DSP_FXN dsp;
  QZ264E_MM stMM;
  QZ264E_BITWRITER stBw;
  QZ264E_NAL_BUFFER *pNalBufs;
  IQZ264E_NAL *pNals;
  int32_t iNalBufCount;
  int32_t iNalIdx;
  QZ264E_SPS stSps;
  QZ264E_PPS stPps;
  QZ264E_QUANT_TABLES stQuant;
  QZ264E_FRAME_STATE fs;
  QZ264E_PICTURE astPic[QZ264E_PICTURES];
  QZ264E_PICTURE stPadPic;       // the padded copy of a picture whose size is not a multiple of 16
  // Further contexts: their own h and v half-sample planes (layout of a
  // picture's), which they make and read in place of the reference's, so that
  // no two slice threads write one plane; null in context 0.
  uint8_t *apHalfY[2];
  QZ264E_RC_CONTEXT rc;
  QZ264E_SLICE_STATE slice;
  QZ264E_MB_STATE mb;
  uint8_t *pWorkBuf;
  IQZ264E_INARGS *pInArgs;       // further contexts: their own input record
  void *pThreadPool;
  int64_t allTimingUs[2];        // last reference / non-reference picture
  // Slice progress (qz264e_threads.cpp): rows finished by this context in
  // the current picture, guarded by stSliceMutex.
  pthread_mutex_t stSliceMutex;
  pthread_cond_t stSliceCond;
  int32_t iSliceProgress;
  uint32_t bSliceRunning;
  uint32_t bSliceSyncInit;       // stSliceMutex and stSliceCond are initialised
  // QZ264E_RunRowBands: step and rows set before the band is queued; status by the band
  QZ264E_BAND_FXN pfBandFn;
  int32_t aiBandRows[2];
  uint32_t uiBandStatus;
  const uint8_t *apBandSrc[3];   // context 0: the input planes of the padded copy
  QZ264E_CABAC stCabac;          // the slice's CABAC coder
  QZ264E_PREANALYSIS stPre;      // maps shared; scalars copied from context 0 per picture
  uint32_t uiPreprocSeqNum;      // sequence number of the last pre-processed picture
  QZ264E_LF_ROWS *pLfRows;       // context 0: the picture filter's row progress (qz264e_loopfilter.cpp)
  // Context 0 with several slice threads: the coding work of each macroblock
  // row in the last picture (QZ264E_RowWork units), which the slice balance
  // splits; each context writes its own rows.
  int32_t *piRowWork;
  int32_t iRowWorkRows;
};

// Work of a coded macroblock row for the slice balance: a share per
// macroblock, more for each one that was not skipped, and its bits (the
// weights follow the measured time of a row at 1080p).
inline int32_t QZ264E_RowWork(int32_t mbs, int32_t codedMbs, uint32_t bits) {
  const int64_t w = int64_t{36} * mbs + int64_t{128} * codedMbs + bits;
  return w < 0x7FFFFFFF ? static_cast<int32_t>(w) : 0x7FFFFFFF;
}

// Luma plane k (full, h, v, hv) of reference picture pic as slice context
// ctx reads it, from the plane start.
inline uint8_t *QZ264E_RefLumaPlane(const QZ264E_SLICE_CONTEXT *ctx, const QZ264E_PICTURE *pic, int32_t k) {
  if ((k == 1 || k == 2) && ctx->apHalfY[k - 1] != nullptr) return ctx->apHalfY[k - 1];
  return pic->apY[k];
}

// qz264e_encoder.cpp
uint32_t QZ264E_CheckCtrlParam(QZ264E_ENCODER *enc, const IQZ264E_CTRL_PARAM *p);
uint32_t QZ264E_InitFrame(QZ264E_ENCODER *enc);
void QZ264E_SetFrame(QZ264E_SLICE_CONTEXT *ctx);
uint32_t CheckROIValid(const QZ264E_RECT *rects, uint32_t count, int32_t width, int32_t height);
uint32_t QZ264E_PadPlane(uint8_t *plane, int32_t width, int32_t height, int32_t right, int32_t bottom);
void *QZ264E_AllocAligned(QZ264E_MALLOC_FXN mallocFxn, uint32_t user, uint32_t size);  // instance-style block
void QZ264E_FreeAligned(QZ264E_FREE_FXN freeFxn, uint32_t user, void *aligned);

// ---------------------------------------------------------------------------
// Thread pool, bounded lists, pointer lists and timing (qz264e_threads.cpp),
// exported by the library. The pool's records come from the instance's
// memory manager; its three lists each have their own mutex and the pool
// never holds two of them at once.

typedef int64_t (*QZ264E_JOB_FXN)(void *arg);

struct QZ264E_JOB {
  QZ264E_JOB_FXN pfFunc;
  void *pArg;
  int64_t llResult;
};
typedef struct QZ264E_JOB QZ264E_JOB;

// Bounded list of addresses: entries holds capacity + 1 slots, the last
// always null.
struct QZ264E_SYNC_LIST {
  void **ppEntries;
  uint32_t uiCapacity;
  uint32_t uiCount;             // guarded by mutex
  pthread_mutex_t mutex;
  pthread_cond_t condNotEmpty;
  pthread_cond_t condNotFull;
  uint32_t bInit;               // mutex and conditions are initialised
};
typedef struct QZ264E_SYNC_LIST QZ264E_SYNC_LIST;

struct QZ264E_THREADPOOL {
  uint32_t uiStop;              // set under stPending.mutex; a spinning worker reads it without
  int32_t iThreads;
  pthread_t *pThreads;          // entry 0 unused: the caller's thread
  void *(*pfThreadStart)(void *);
  void *pThreadStartArg;
  const int32_t *pCpuList;
  uint32_t uiCpuNum;
  QZ264E_SYNC_LIST stFree;
  QZ264E_SYNC_LIST stPending;
  QZ264E_SYNC_LIST stDone;
  int32_t iStarted;             // workers 1 .. iStarted are running
  std::atomic<int32_t> iNextWorker;  // index the next started worker takes
  // The argument whose jobs only worker k runs (entry 0 unused, null:
  // none), so that a slice context keeps its thread and its caches from
  // step to step; set under stPending.mutex, before such jobs are queued.
  void *apBound[QZ264E_MAX_THREADS];
  // Hints read without a lock before a thread sleeps on a list: jobs
  // queued and not yet taken (bound to worker k, in auiBoundHint[k], or
  // to none), jobs finished and not yet collected.
  std::atomic<uint32_t> uiPendingHint;
  std::atomic<uint32_t> auiBoundHint[QZ264E_MAX_THREADS];
  std::atomic<uint32_t> uiDoneHint;
};
typedef struct QZ264E_THREADPOOL QZ264E_THREADPOOL;

// An entry record of the exported pointer lists.
struct QZ264E_FRAME {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
};
typedef struct QZ264E_FRAME QZ264E_FRAME;

#define QZ264E_TIME_ITEMS 101

extern "C" {
QZ264E_API uint32_t QZ264ThreadpoolInit(QZ264E_ENCODER *enc, void **ppPool, int32_t threads, int32_t *pCpuList,
                                        uint32_t cpuNum);
QZ264E_API int32_t QZ264ThreadpoolRun(void *pool, QZ264E_JOB_FXN func, void *arg);
QZ264E_API int64_t QZ264ThreadpoolWait(void *pool, void *arg);
QZ264E_API void QZ264ThreadpoolDelete(void *pool);
QZ264E_API int32_t QZ264SyncFrameListInit(QZ264E_ENCODER *enc, QZ264E_SYNC_LIST *list, uint32_t capacity);
QZ264E_API int32_t QZ264SyncFrameListPush(QZ264E_SYNC_LIST *list, void *entry);
QZ264E_API void *QZ264SyncFrameListPop(QZ264E_SYNC_LIST *list);
QZ264E_API void QZ264SyncFrameListDelete(QZ264E_SYNC_LIST *list);
QZ264E_API void QZ264FramePush(void **list, void *entry);
QZ264E_API void *QZ264FramePop(void **list);
QZ264E_API void *QZ264FrameShift(void **list);
QZ264E_API void QZ264FrameDelete(QZ264E_FRAME *frame);
QZ264E_API void QZ264FrameDeleteList(QZ264E_FRAME **list);
QZ264E_API void QZ264Free(void *block);
QZ264E_API int32_t QZ264ThreadSliceCondBroadcast(QZ264E_SLICE_CONTEXT *ctx, int32_t value);
QZ264E_API int32_t QZ264ThreadSliceCondWait(QZ264E_SLICE_CONTEXT *ctx, int32_t value);
QZ264E_API uint64_t OS_Microseconds(void);
QZ264E_API uint64_t GetTime_us(void);
QZ264E_API uint64_t QZ264EGetTimeUs(void);
QZ264E_API void record_time(uint32_t item, int32_t mode);
QZ264E_API void show_timeitems(FILE *stream);
}
// Slice progress mutex and condition of one context (0 or the error).
uint32_t QZ264E_InitSliceSync(QZ264E_SLICE_CONTEXT *ctx);
void QZ264E_DestroySliceSync(QZ264E_SLICE_CONTEXT *ctx);
// fn(ctx, first, end) over rows [0, rows) in one band per slice context
// (starts at multiples of align), context 0's band on this thread, the
// others as pool jobs; returns when every band is done.
void QZ264E_RunRowBands(QZ264E_ENCODER *enc, int32_t rows, int32_t align, QZ264E_BAND_FXN fn);
// Binds the jobs of argument arg to one started worker (1 .. threads - 1)
// of the pool: only it runs them. Before any job of arg is queued; 0, or
// -1 for a worker that is not running.
int32_t QZ264E_ThreadpoolBind(void *pool, int32_t worker, void *arg);
// Binds the jobs of slice context k (1 .. threads - 1) to worker k of the
// instance's pool, so that each context keeps its thread and caches.
void QZ264E_BindSliceContexts(QZ264E_ENCODER *enc);

// ---------------------------------------------------------------------------
// Frame-rate control and slice balancing (qz264e_framecontrol.cpp)

// Estimated bits of the next picture; 0xFFFFFFFF when no estimate is made.
extern "C" QZ264E_API uint32_t PredictNextBit(uint32_t frameBits, int32_t frameQp, double motion, double targetBitRate);

// qz264e_encode.cpp
void QZ264E_UpdateFrame(QZ264E_ENCODER *enc, uint32_t bits);
void QZ264E_EncodeSlices(QZ264E_SLICE_CONTEXT *ctx);
extern "C" QZ264E_API int32_t JudegeMBType(int32_t partClass, int32_t subMode);

#endif
