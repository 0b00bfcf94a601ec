// The bit writers of the H.264 encoder library: CAVLC, CABAC and the slice
// header. Part of qz264e_internal.h, which includes it in place; include
// that header, not this one.
#ifndef QZ264E_INTERNAL_BITS_H
#define QZ264E_INTERNAL_BITS_H

// ---------------------------------------------------------------------------
// CAVLC writer (qz264e_cavlc.cpp)

struct QZ264E_VLC {
  uint32_t uiValue;
  uint32_t uiLength;
};
typedef struct QZ264E_VLC QZ264E_VLC;

extern const QZ264E_VLC COEFF_TOKEN_TABLE[5][68];
extern const QZ264E_VLC LEVEL_PREFIX_TABLE[32];
extern const QZ264E_VLC TOTAL_ZEROS_TABLE[15][16];
extern const QZ264E_VLC TOTAL_ZEROS_DC_TABLE[3][4];
extern const QZ264E_VLC RUN_BEFORE_TABLE[7][15];
extern const uint8_t INTRA4x4_CBP_TO_GOLOMB_TABLE[48];
extern const uint8_t INTER_CBP_TO_GOLOMB_TABLE[48];
extern const uint8_t SUB_MB_TPYE_P_TO_GOLOMB_TABLE[4];
extern const int32_t I4x4_PRED_MODE_TABLE[12];
extern const int32_t I16x16_PRED_MODE_TABLE[7];
extern const int32_t CHROMA_PRED_MODE_TABLE[7];
extern const uint8_t BS_SIZE_UE_LESS255[256];  // ue(v) length of v

void QZ264E_CavlcWriteMb(QZ264E_SLICE_CONTEXT *ctx, QZ264E_BITWRITER *bw);
void QZ264E_CavlcWriteLumaResidual(const QZ264E_DSP_FXN *t, QZ264E_MB_STATE *mb, QZ264E_BITWRITER *bw);
void QZ264E_CavlcWriteBlock(const QZ264E_DSP_FXN *t, uint8_t *nnzCache, QZ264E_BITWRITER *bw, int16_t *levels,
                            int32_t block, int32_t maxCoeff, uint8_t cachedCount);
void QZ264E_CavlcWriteChromaDc(uint8_t *nnzCache, QZ264E_BITWRITER *bw, const int16_t *dc);
void QZ264E_CavlcWriteLevels(QZ264E_BITWRITER *bw, int32_t totalCoeff, int32_t first, int32_t suffixLength,
                             const int16_t *levels);

// ---------------------------------------------------------------------------
// CABAC writer (qz264e_cabac.cpp, tables in qz264e_cabac_tables.cpp)

// Coder state of a slice context: 512 bytes that the slice loop copies whole
// to undo a macroblock. The coder writes between pStart and pEnd and never
// beyond pEnd.
struct QZ264E_CABAC {
  uint32_t uiLow;          // 10-bit window plus the bits queued above it
  uint32_t uiRange;        // 256..510 between bins
  int32_t iQueue;          // queued bits above the window minus 8
  uint32_t uiOutstanding;  // 0xFF bytes held back for a carry
  uint8_t *pStart;
  uint8_t *pPos;
  uint8_t *pEnd;
  uint8_t aucCtx[QZ264E_CABAC_CTX];  // (s << 1) | valMPS with s = 63 - pStateIdx
  uint8_t ucPrevQpDelta;   // the previous macroblock of the slice coded a non-zero mb_qp_delta
  uint8_t ucLastByte;      // pPos[-1] as this state wrote it (a carry of an undone macroblock may have changed it)
  uint8_t aucReserved[10];
};
typedef struct QZ264E_CABAC QZ264E_CABAC;
static_assert(sizeof(QZ264E_CABAC) == 512, "the slice loop copies 512 bytes of coder state");

// Context sets of g_qz264CabacContexts: I slices, then P slices by
// cabac_init_idc.
#define QZ264E_CABAC_SET_I 0
#define QZ264E_CABAC_SET_P(idc) (1 + (idc))

extern const uint8_t QZ264_cabac_range_lps[64][4];
extern const uint8_t QZ264_cabac_transition[128][2];
extern const uint8_t QZ264_cabac_renorm_shift[64];
extern const int8_t CABAC_CONTEXT_INIT_I_TABLE[QZ264E_CABAC_CTX][2];
extern const int8_t CABAC_CONTEXT_INIT_PB_TABLE[3][QZ264E_CABAC_CTX][2];
extern uint8_t g_qz264CabacContexts[4][52][1024];
extern const int32_t SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[6];
extern const int32_t LAST_COEFF_FLAG_OFFSET_TABLE[6];
extern const int32_t COEFF_ABS_LEVEL_M1_OFFSET_TABLE[6];
extern const int32_t SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE[63];
extern const int32_t LAST_COEFF_FLAG_OFFSET_8x8_TABLE[63];

// Arithmetic coder (9.3.4).
void QZ264CabacEncodeInit(QZ264E_CABAC *cb, uint8_t *start, uint8_t *end);
void QZ264CabacEncodeDecisionC(QZ264E_CABAC *cb, int32_t ctxIdx, uint32_t bin);
void QZ264CabacEncodeBypassC(QZ264E_CABAC *cb, int32_t binMask);  // 0 or -1
// Exp-Golomb suffix of order k (9.3.2.3) in bypass bins.
void QZ264_cabac_encode_ue_bypass(QZ264E_CABAC *cb, int32_t k, uint32_t value);
void QZ264CabacEncodeTerminalC(QZ264E_CABAC *cb);  // terminating bin 0
void QZ264E_CabacEncodeTerminal(QZ264E_CABAC *cb);
// Terminating bin 1 and flush; the last bit written is the rbsp_stop_one_bit,
// then zero bits to the byte boundary.
void QZ264CabacEncodeFlush(QZ264E_CABAC *cb);
void QZ264E_CabacEncodeFlush(QZ264E_CABAC *cb);
// Bits written so far (differences are the bits of what was coded between).
int32_t QZ264E_CabacPos(const QZ264E_CABAC *cb);
// Fills g_qz264CabacContexts once for all instances.
void QZ264CabacInit(void);
const uint8_t *CabacGetContexts(int32_t set, int32_t qp);

// Macroblock layer (9.3.2, 9.3.3).
void QZ264E_CabacWriteMbSkip(QZ264E_SLICE_CONTEXT *ctx, uint32_t skip);
void QZ264E_CabacWriteMB(QZ264E_SLICE_CONTEXT *ctx, QZ264E_CABAC *cb);
void QZ264E_CabacWriteIntraMbType(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb, int32_t type, const int32_t ctxIdx[6]);
void QZ264E_CabacWriteChromaPredMode(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb);
void QZ264E_CabacWriteCbpLuma(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb);
void QZ264E_CabacWriteCbpChroma(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb);
void QZ264E_CabacWriteQpDelta(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb);
void QZ264E_CabacWriteMvd(const QZ264E_MB_CACHE *cache, QZ264E_CABAC *cb, int32_t cell);
// One residual block of ctxBlockCat cat (0..5) and index blockIdx.
void QZ264E_CabacWriteResidualBlock(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb, const int16_t *levels, int32_t cat,
                                    int32_t blockIdx, int32_t count);
void QZ264E_CabacWriteChromaResidual(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb);
// Non-zero levels of a block in scan order: pairs (sign mask 0 or -1,
// magnitude - 1), their number and the scan position of the last one (-1
// when none).
void CabacNoneZeroCoeffStat_neon(const int16_t *levels, int32_t (*pairs)[2], int32_t count, int32_t *nonZero,
                                 int32_t *last);

// ---------------------------------------------------------------------------
// Slice header and slice end (qz264e_slice.cpp)

struct QZ264E_SLICE_HEADER {
  uint32_t first_mb_in_slice;
  uint32_t slice_type;
  uint32_t pic_parameter_set_id;
  uint32_t frame_num;
  uint32_t field_pic_flag;
  uint32_t bottom_field_flag;
  uint32_t idr_pic_id;
  uint32_t pic_order_cnt_lsb;
  uint32_t num_ref_idx_active_override_flag;
  uint32_t num_ref_idx_l0_active;
  uint32_t cabac_init_idc;
  int32_t slice_qp_delta;
  uint32_t disable_deblocking_filter_idc;
  int32_t slice_alpha_c0_offset_div2;
  int32_t slice_beta_offset_div2;
};
typedef struct QZ264E_SLICE_HEADER QZ264E_SLICE_HEADER;

struct QZ264E_SLICE_STATE {
  uint32_t uiSliceType;   // QZ264E_SLICE_I or QZ264E_SLICE_P
  uint32_t uiSliceNum;
  uint32_t uiSliceQp;
  uint32_t uiSkipRun;
  int32_t iFirstMbX;
  uint32_t uiFirstMbY;
  int32_t iFirstMbIdx;
  int32_t iIntraMbCount;
  uint32_t bListModification;
  uint32_t auiModIdc[16];
  uint32_t auiAbsDiffMinus1[16];
  uint32_t bSliceFull;    // the slice loop's slice-full flag (NAL bLast)
  QZ264E_SLICE_HEADER stHeader;
};
typedef struct QZ264E_SLICE_STATE QZ264E_SLICE_STATE;

void QZ264E_WriteSliceHeader(QZ264E_SLICE_CONTEXT *ctx, int32_t mbX, int32_t mbY, uint32_t sliceNum, int32_t qp);
void QZ264E_EndSlice(QZ264E_SLICE_CONTEXT *ctx);

#endif
