// Records and internal functions of the H.264 decoder library. Every file of
// the library includes this header; each section names the file that
// implements it.
#ifndef QZ264D_INTERNAL_H
#define QZ264D_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "h264kernels.h"
#include "qz264d_api.h"

// ---------------------------------------------------------------------------
// Limits and constants

#define QZ264D_TAG 0x11335577u
#define QZ264D_MAX_SPS 32
#define QZ264D_MAX_PPS 256
#define QZ264D_MAX_MBS 9000
#define QZ264D_MAX_REF_FRAMES 16
#define QZ264D_MAX_FRAME_STORES 17
#define QZ264D_MAX_REORDER_CMDS 33
#define QZ264D_MAX_MMCO 64
#define QZ264D_MM_SLOTS 512
#define QZ264D_ALIGN 16
#define QZ264D_CABAC_CTX 460
#define QZ264D_MB_INFO_BYTES 6

// Slice types after reduction modulo 5.
#define QZ264D_SLICE_P 0
#define QZ264D_SLICE_I 2

// Macroblock mode codes (QZ264D_MB_STATE.mode, byte 0 of the information
// array). Modes below 4 are intra.
enum {
  QZ264D_MB_I_NXN = 0,
  QZ264D_MB_I16X16 = 1,
  QZ264D_MB_I_PCM = 2,
  QZ264D_MB_P16X16 = 5,
  QZ264D_MB_P16X8 = 6,
  QZ264D_MB_P8X16 = 7,
  QZ264D_MB_P8X8 = 8,
  QZ264D_MB_P8X8REF0 = 9,
  QZ264D_MB_PSKIP = 10,
};

// Neighbour availability bits.
#define QZ264D_AVAIL_A 1u  // left
#define QZ264D_AVAIL_B 2u  // top
#define QZ264D_AVAIL_C 4u  // top-right
#define QZ264D_AVAIL_D 8u  // top-left

// Log levels.
#define QZ264D_LOG_ERROR 0
#define QZ264D_LOG_WARNING 1
#define QZ264D_LOG_INFO 2
#define QZ264D_LOG_DEBUG 3

// A message of the library: the text is given without its line feed.
#define QZ264D_LOG(dec, level, fmt, ...) \
  (dec)->logFxn((dec)->uiChannelID, (level), fmt "\n", ##__VA_ARGS__)

// Macroblock-layer stream error: in the freeze mode an error (level 0) with
// 0xF020400B, else a concealed condition (level 1) with 0xE0204000.
#define QZ264D_MB_ERROR(dec, fmt, ...)                                                          \
  ((dec)->ifFreeze ? (QZ264D_LOG(dec, QZ264D_LOG_ERROR, fmt, ##__VA_ARGS__), QZ264D_ERR_STREAM) \
                   : (QZ264D_LOG(dec, QZ264D_LOG_WARNING, fmt, ##__VA_ARGS__), QZ264D_WARN_CONCEALED))

// ---------------------------------------------------------------------------
// Bit reader (qz264d_bitstream.cpp)

struct QZ264D_BITSTREAM {
  uint8_t *pBuf;     // first RBSP byte (the caller's bytes, unescaped in place)
  int32_t iRbspLen;  // RBSP bytes
  int32_t iLoadEnd;  // past the last byte that may be loaded
  int32_t iLoadPos;  // next byte to load
  uint32_t uiCacheA; // next unread bits, first in bit 31
  uint32_t uiCacheB; // the bits after them, aligned to bit 31
  int32_t iValidA;
  int32_t iValidB;
  uint32_t uiBitsConsumed; // bit position in the RBSP
};

void EbspToRbsp(uint8_t *pBuf, int32_t *piLen);
int32_t EbspToRbspCheck(const uint8_t *pBuf, int32_t iLen);
void BsInit(QZ264D_BITSTREAM *bs, uint8_t *pBuf, int32_t iLen);
void BsFillCache(QZ264D_BITSTREAM *bs);
uint32_t BsReadNbits(QZ264D_BITSTREAM *bs, int32_t n, uint32_t *pValue);
void BsShowBits(QZ264D_BITSTREAM *bs, int32_t n, uint32_t *pValue);
uint32_t BsRead1Bits(QZ264D_BITSTREAM *bs, uint32_t *pBit);
void BsByteAlign(QZ264D_BITSTREAM *bs, int32_t iKind);
int32_t MoreRbspData(QZ264D_BITSTREAM *bs);
void UeV(QZ264D_BITSTREAM *bs, uint32_t *pValue);
int32_t SeV(QZ264D_BITSTREAM *bs);
int32_t TeV(QZ264D_BITSTREAM *bs, uint32_t *pValue, uint32_t uiRange);
uint32_t GetEgBitString32Bit(QZ264D_BITSTREAM *bs, int32_t *piLeadingZeros, uint32_t *puiInfo);
uint32_t SeV32Bit(QZ264D_BITSTREAM *bs, int32_t *piValue);

// ---------------------------------------------------------------------------
// Parameter sets (qz264d_paramsets.cpp)

struct QZ264D_HRD {
  uint32_t cpb_cnt_minus1;
  uint32_t cpb_removal_delay_length_minus1;
  uint32_t dpb_output_delay_length_minus1;
  uint32_t time_offset_length;
};

struct QZ264D_SPS {
  uint32_t profile_idc;
  uint32_t constraint_set0_flag;
  uint32_t constraint_set1_flag;
  uint32_t constraint_set2_flag;
  uint32_t level_idc;
  uint32_t seq_parameter_set_id;
  uint32_t chroma_format_idc;
  uint32_t bit_depth_luma_minus8;
  uint32_t bit_depth_chroma_minus8;
  uint32_t qpprime_y_zero_transform_bypass_flag;
  uint32_t seq_scaling_matrix_present_flag;
  uint32_t seq_scaling_list_present_flag[8];
  uint8_t ScalingList4x4[6][16]; // raster order
  uint8_t ScalingList8x8[2][64]; // raster order
  uint32_t UseDefaultScalingMatrixFlag[8];
  uint32_t log2_max_frame_num_minus4;
  uint32_t pic_order_cnt_type;
  uint32_t log2_max_pic_order_cnt_lsb_minus4;
  uint32_t delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic;
  int32_t offset_for_top_to_bottom_field;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle;
  int32_t offset_for_ref_frame[255];
  uint32_t num_ref_frames;
  uint32_t gaps_in_frame_num_value_allowed_flag; // always 0
  uint32_t pic_width_in_mbs_minus1;
  uint32_t pic_height_in_map_units_minus1;
  uint32_t frame_mbs_only_flag;
  uint32_t mb_adaptive_frame_field_flag; // always 0
  uint32_t direct_8x8_inference_flag;
  uint32_t frame_cropping_flag;
  uint32_t frame_crop_left_offset;
  uint32_t frame_crop_right_offset;
  uint32_t frame_crop_top_offset;
  uint32_t frame_crop_bottom_offset;
  uint32_t vui_parameters_present_flag;
  uint32_t nal_hrd_parameters_present_flag;
  QZ264D_HRD nal_hrd;
  uint32_t vcl_hrd_parameters_present_flag;
  QZ264D_HRD vcl_hrd;
  uint32_t pic_struct_present_flag;
};

struct QZ264D_PPS {
  uint32_t pic_parameter_set_id;
  uint32_t seq_parameter_set_id;
  uint32_t entropy_coding_mode_flag;
  uint32_t pic_order_present_flag;
  uint32_t num_slice_groups_minus1;   // always 0
  uint32_t uiSliceGroupCountMinus1;   // as used by the slice layer: 0
  uint32_t num_ref_idx_l0_default_active_minus1;
  uint32_t num_ref_idx_l1_default_active_minus1;
  uint32_t weighted_pred_flag;  // 0
  uint32_t weighted_bipred_idc; // 0
  int32_t pic_init_qp_minus26;
  int32_t pic_init_qs_minus26;
  int32_t chroma_qp_index_offset;
  int32_t second_chroma_qp_index_offset;
  uint32_t deblocking_filter_control_present_flag;
  uint32_t constrained_intra_pred_flag;
  uint32_t redundant_pic_cnt_present_flag;
  uint32_t transform_8x8_mode_flag;
  uint32_t pic_scaling_matrix_present_flag;
  uint32_t pic_scaling_list_present_flag[8];
  uint8_t ScalingList4x4[6][16];
  uint8_t ScalingList8x8[2][64];
  uint32_t UseDefaultScalingMatrixFlag[8];
  uint8_t *pSliceGroupId; // never allocated here
};

struct QZ264D_DECODER;
struct QZ264D_COMMON;

const uint8_t *FindNalStartCode(const uint8_t *pBuf, int32_t iLen, int32_t *piOffset, int32_t *piStartCodeLen);
uint32_t PVAVCDecGetNALType(const uint8_t *pNal, int32_t iLen, uint32_t *puiNalType, uint32_t *puiNalRefIdc);
uint32_t DecodeSpsNal(QZ264D_DECODER *dec, uint8_t *pNal, int32_t iLen, uint32_t *puiSpsId);
uint32_t DecodeSps(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, uint32_t *puiSpsId);
uint32_t DecodePpsNal(QZ264D_DECODER *dec, uint8_t *pNal, int32_t iLen);
uint32_t DecodePps(QZ264D_DECODER *dec, QZ264D_COMMON *common, QZ264D_BITSTREAM *bs);
void ScalingList(uint8_t *pList, int32_t iSize, uint32_t *puiUseDefault, QZ264D_BITSTREAM *bs);
uint32_t VuiParameters(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, QZ264D_SPS *sps);
uint32_t HrdParameters(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, QZ264D_HRD *hrd);
uint32_t DecodeSvcNalHeaders(QZ264D_DECODER *dec, uint8_t *pNal, int32_t iLen);
uint32_t DecodeSvcPrefixHeaderExtension(QZ264D_DECODER *dec, QZ264D_COMMON *common, const uint8_t *pExt);
uint32_t DecodeSvcPrefixNalunitRbsp(QZ264D_DECODER *dec, QZ264D_COMMON *common, QZ264D_BITSTREAM *bs);
void DecodeRbspTrailingBits(QZ264D_BITSTREAM *bs);

// Stand-alone parsers (qz264d_standalone.cpp); IQZ264D_DecodeSpsPps and
// IQZ264D_DecodeSliceHeader are in the public header.
extern "C" {
QZ264D_API uint32_t QZ264D_DecodeSPSNal(uint8_t *pNal, int32_t iLen, QZ264D_BITSTREAM *bs, IQZ264D_SPSPPS_INFO *pstInfo,
                                        QZ264D_LOG_FXN logFxn);
QZ264D_API uint32_t QZ264D_DecodePPSNal(uint8_t *pNal, int32_t iLen, QZ264D_BITSTREAM *bs, IQZ264D_SPSPPS_INFO *pstInfo,
                                        QZ264D_LOG_FXN logFxn);
QZ264D_API uint32_t QZ264D_DecodeSliceNal(uint8_t *pNal, int32_t iLen, uint32_t uiLog2MaxFrameNumMinus4,
                                          IQZ264D_SLICE_INFO *pstInfo, QZ264D_LOG_FXN logFxn);
}

// ---------------------------------------------------------------------------
// Memory manager (qz264d_mem.cpp)

struct QZ264D_MEM_MANAGER {
  uint32_t uiChannelID;
  uint32_t uiOk; // 1 until the first failed allocation
  uintptr_t slots[QZ264D_MM_SLOTS];
  QZ264D_MALLOC_FXN mallocFxn;
  QZ264D_FREE_FXN freeFxn;
};

void InitMm(QZ264D_MEM_MANAGER *mm, uint32_t uiChannelID, QZ264D_MALLOC_FXN mallocFxn, QZ264D_FREE_FXN freeFxn);
void *MmMalloc(QZ264D_MEM_MANAGER *mm, uint32_t uiSize, uint32_t uiAlign);
void *MmMallocNotReset(QZ264D_MEM_MANAGER *mm, uint32_t uiSize, uint32_t uiAlign);
void MmFree(QZ264D_MEM_MANAGER *mm, void *p);
void MmDestroy(QZ264D_MEM_MANAGER *mm);
void *QZ264dAlignMalloc(QZ264D_MALLOC_FXN mallocFxn, uint32_t uiChannelID, uint32_t uiSize, uint32_t uiAlign);
void QZ264dAlignFree(QZ264D_FREE_FXN freeFxn, uint32_t uiChannelID, void *p);

// ---------------------------------------------------------------------------
// Decoded picture buffer and reference lists (qz264d_dpb.cpp)

struct QZ264D_FRAME_STORE {
  uint8_t *pBuffer;      // 16-byte aligned start of the planes
  uint8_t *pBufferAlloc; // start of its allocation (pFrameBuffer)
  uint32_t uiRefState;   // 0, or 3 used for reference
  uint32_t uiLongTerm;   // 0, or 3
  uint32_t uiOutState;   // bit 0 output or given up, bit 1 not needed for reference; 3 free
  uint8_t *pY;
  uint8_t *pU;
  uint8_t *pV;
  uint32_t bIsRef;      // picture-level copies
  uint32_t bIsLongTerm;
  int32_t iPicNum;      // frame_num, then FrameNumWrap once a list is built
  int32_t iLongTermPicNum;
  int32_t iWidth;       // luma, samples
  int32_t iHeight;
  int32_t iStride;
  int32_t iFrameNum;
  int32_t iFrameNumWrap;
  int32_t iLongTermFrameIdx;
  int32_t iPicOrderCnt;
  int32_t iMbWidth;     // at allocation
  int32_t iMbHeight;
  uint8_t *pMbInfo;     // 6 bytes per macroblock, not zeroed
  uint32_t uiReserved;  // stays 0
  uint32_t bIdr;        // the picture is an IDR picture
};

struct QZ264D_DPB {
  uint32_t uiTotalBytes;
  uint32_t uiUsedBytes;
  uint32_t uiSize; // frame stores: num_ref_frames + 1
  QZ264D_FRAME_STORE *fs[QZ264D_MAX_FRAME_STORES];
};

// What GetDecodeOutput hands to the decode call.
struct QZ264D_OUTPUT {
  uint8_t *pY;
  uint8_t *pU;
  uint8_t *pV;
  int32_t iWidth;
  int32_t iHeight;
  int32_t iStride;
  int32_t iFrameNum;
  int32_t iPicOrderCnt;
  uint8_t *pBufferAlloc;
  int32_t iMbWidth;
  int32_t iMbHeight;
  uint8_t *pMbInfo;
  uint32_t uiReserved;
};

uint32_t InitDpb(QZ264D_DECODER *dec, QZ264D_COMMON *common, int32_t bMargin);
void CleanupDpb(QZ264D_DECODER *dec, QZ264D_COMMON *common);
uint32_t ConfigureSequence(QZ264D_DECODER *dec, QZ264D_COMMON *common, int32_t bMargin);
uint32_t DpbInitBuffer(QZ264D_COMMON *common);
uint32_t DpbInitBufferRealloc(QZ264D_DECODER *dec, QZ264D_COMMON *common);
void DpbInitPic(QZ264D_DECODER *dec, int32_t iFrameNum);
uint32_t StorePicInDpb(QZ264D_DECODER *dec, QZ264D_COMMON *common);
uint32_t SlidingWindowProcess(QZ264D_DECODER *dec, QZ264D_COMMON *common, QZ264D_DPB *dpb);
uint32_t AdaptiveMemoryMarking(QZ264D_COMMON *common, QZ264D_DPB *dpb, struct QZ264D_SLICE_HEADER *sh);
void UnmarkForReference(QZ264D_DPB *dpb, int32_t iIndex);
void UnmarkLongTermFrameForReferenceByFrameIdx(QZ264D_DPB *dpb, int32_t iLongTermFrameIdx);
void ref_list_init(QZ264D_DECODER *dec);
uint32_t reorder_list(QZ264D_DECODER *dec);
// The picture of each entry of the slice's RefPicList0, for the loop filter
// (refPicOfIdx); entries past the list are -1.
void RefListPictures(QZ264D_DECODER *dec);
// The picture of a frame store as QZ264D_MB_STATE.refPic names it; -1 when
// the store is not in the DPB.
int8_t RefPictureOf(const QZ264D_DECODER *dec, const QZ264D_FRAME_STORE *fs);
QZ264D_FRAME_STORE *GetShortTermPic(QZ264D_COMMON *common, int32_t iPicNum);
QZ264D_FRAME_STORE *GetLongTermPic(QZ264D_COMMON *common, int32_t iLongTermPicNum);
uint32_t GetDecodeOutput(QZ264D_DECODER *dec, int32_t *piIndex, int32_t *pbStoreFree, QZ264D_OUTPUT *out);

// ---------------------------------------------------------------------------
// Slice header and picture order (qz264d_slice_header.cpp: the header, the
// reordering and marking syntax, the POC; qz264d_slice.cpp: the slice and
// macroblock loop)

struct QZ264D_REORDER_CMD {
  uint32_t reordering_of_pic_nums_idc;
  uint32_t abs_diff_pic_num_minus1;
  uint32_t long_term_pic_num;
};

struct QZ264D_MMCO {
  uint32_t memory_management_control_operation;
  uint32_t difference_of_pic_nums_minus1;
  uint32_t long_term_pic_num;
  uint32_t long_term_frame_idx;
  uint32_t max_long_term_frame_idx_plus1;
};

struct QZ264D_SLICE_HEADER {
  uint32_t first_mb_in_slice;
  uint32_t slice_type; // as read
  uint32_t pic_parameter_set_id;
  uint32_t frame_num;
  uint32_t field_pic_flag; // 0
  uint32_t pic_order_cnt_lsb;
  int32_t delta_pic_order_cnt_bottom;
  int32_t delta_pic_order_cnt[2];
  uint32_t redundant_pic_cnt;
  uint32_t num_ref_idx_active_override_flag;
  uint32_t num_ref_idx_l0_active_minus1;
  uint32_t num_ref_idx_l1_active_minus1;
  uint32_t ref_pic_list_reordering_flag_l0;
  QZ264D_REORDER_CMD reorder[QZ264D_MAX_REORDER_CMDS];
  uint32_t no_output_of_prior_pics_flag;
  uint32_t long_term_reference_flag;
  uint32_t adaptive_ref_pic_marking_mode_flag;
  QZ264D_MMCO mmco[QZ264D_MAX_MMCO];
  uint32_t cabac_init_idc;
  int32_t slice_qp_delta;
  uint32_t disable_deblocking_filter_idc;
  int32_t slice_alpha_c0_offset_div2;
  int32_t slice_beta_offset_div2;
};

// What the first slice of a picture says of the picture (7.4.1.2.4): a slice
// that differs from the current picture in any of these begins the next one.
struct QZ264D_PIC_ID {
  uint32_t frame_num;
  uint32_t pic_parameter_set_id;
  uint32_t nal_ref_idc;
  uint32_t nal_unit_type;
  uint32_t idr_pic_id;
  uint32_t pic_order_cnt_type;
  uint32_t pic_order_cnt_lsb;
  int32_t delta_pic_order_cnt_bottom;
  int32_t delta_pic_order_cnt[2];
};

uint32_t DecodeSliceNal(uint8_t *pNal, int32_t iLen, QZ264D_DECODER *dec);
// The picture being decoded when no more of its slices come (the next
// picture began, or the stream ended): its missing macroblocks are
// concealed, it is finished and handed to OutputPicture. 0, or the status of
// the step that failed; in the freeze mode 0xF020400B (the picture is
// dropped, as it is when bDropInFreeze says the next slice is an IDR slice).
uint32_t CloseIncompletePicture(QZ264D_DECODER *dec, int32_t bDropInFreeze);
// 1 while a picture has been started and not yet finished.
int32_t PictureInProgress(const QZ264D_DECODER *dec);
uint32_t DecodeSliceHeader1(QZ264D_DECODER *dec);
uint32_t RefPicListReordering(QZ264D_COMMON *common, QZ264D_BITSTREAM *bs, QZ264D_SLICE_HEADER *sh,
                              uint32_t uiSliceType);
uint32_t DecRefPicMarking(QZ264D_COMMON *common, QZ264D_BITSTREAM *bs, QZ264D_SLICE_HEADER *sh);
uint32_t DecodePoc(QZ264D_DECODER *dec);
uint32_t FrameReset(QZ264D_DECODER *dec, int32_t iPicWidthInMbs, int32_t iPicHeightInMbs, int32_t bFull);
uint32_t DecodeSlice(QZ264D_DECODER *dec);
void SaveMBstreamInfo(QZ264D_DECODER *dec);
uint32_t FillFrameNumGap(QZ264D_DECODER *dec, QZ264D_COMMON *common);

// ---------------------------------------------------------------------------
// Decoding state of an instance (qz264d_decoder.cpp creates it)

struct QZ264D_COMMON {
  // last NAL header
  uint32_t forbidden_zero_bit;
  uint32_t nal_ref_idc;
  uint32_t nal_unit_type;
  uint32_t prev_nal_unit_type;
  // SVC prefix fields
  uint32_t svc_extension_flag;
  uint32_t idr_flag;
  uint32_t priority_id;
  uint32_t no_inter_layer_pred_flag;
  uint32_t dependency_id;
  uint32_t quality_id;
  uint32_t temporal_id;
  uint32_t use_ref_base_pic_flag;
  uint32_t discardable_flag;
  uint32_t output_flag;
  uint32_t reserved_three_2bits;
  uint32_t store_ref_base_pic_flag;
  uint32_t additional_prefix_nal_unit_extension_flag;
  uint32_t additional_prefix_nal_unit_extension_data_flag;
  // pictures
  QZ264D_DPB *pDpb;
  QZ264D_FRAME_STORE *pCurFs; // current frame store (its picture fields are the current picture)
  QZ264D_FRAME_STORE *pPrevFs; // store of the last finished picture (concealment source of last resort)
  // The store whose picture this decode call returns: its planes are not
  // released before the next call. When the call has to reuse or release the
  // store, its blocks wait here and are released at the next call.
  QZ264D_FRAME_STORE *pOutFs;
  uint8_t *pRetiredBuffer;
  uint8_t *pRetiredMbInfo;
  uint32_t bNewPicture;       // 1 when the next slice starts a picture
  uint32_t uiMaxFrameNum;
  uint32_t uiMaxPicOrderCntLsb;
  uint32_t uiSliceGroupCount;
  uint32_t uiPrevRefFrameNum;
  uint32_t uiFrameNum; // CurrPicNum
  int32_t iRemainingMbs;
  uint32_t bFlush; // IDR or MMCO 5 left a picture waiting for output
  int32_t iMaxLongTermFrameIdx; // -1 none
  // POC state
  int32_t iPicOrderCnt;
  int32_t iBottomFieldOrderCnt;
  int32_t iTopFieldOrderCnt;
  int32_t iPrevPicOrderCntMsb;
  int32_t iPrevPicOrderCntLsb;
  int32_t iPicOrderCntMsb;
  int32_t iPrevFrameNumOffset;
  int32_t iFrameNumOffset;
  uint32_t uiPrevFrameNum;
  int32_t iAbsFrameNum;
  int32_t iExpectedPicOrderCnt;
  // slice-group map: one 8-byte entry per macroblock, zero
  uint64_t *pSliceGroupMap;
  // parameter sets seen
  uint32_t bSpsSeen;
  uint32_t bPpsSeen;
};

// ---------------------------------------------------------------------------
// Macroblock neighbour state (qz264d_neighbour.cpp)

struct QZ264D_MB_STATE {
  int8_t mode;
  uint8_t uiSubPartFlag;
  uint8_t uiAvail;
  uint8_t uiQp;
  int32_t iQpCb;
  int32_t iQpCr;
  uint8_t nnzLuma[16];  // raster
  uint8_t nnzChroma[8]; // Cb 2x2 then Cr 2x2, raster
  int8_t refIdx[4];     // per 8x8 block
  int8_t intraModes[16];
  int16_t mv[16][2];
  int16_t mvd[16][2];
  int32_t iDisableDeblock;
  int32_t iFilterOffsetA;
  int32_t iFilterOffsetB;
  uint32_t uiCodedMask; // bits 0-15 luma (decoding order), 16-19 Cb, 20-23 Cr
  uint16_t uiCbp;       // bits 0-5 cbp; CABAC: bit 6 Cb DC, 7 Cr DC, 8 luma DC
  uint8_t uiChromaPredMode;
  uint8_t uiTransform8x8;
  int8_t refPic[4];     // per 8x8 block: the picture referenced (frame store, long-term bit 32); -1 intra
};

// Geometry of one partition or sub-partition, for motion compensation.
struct QZ264D_PART_GEOM {
  uint8_t x, y;    // inside the macroblock, luma samples
  uint8_t blk8;    // 8x8 block whose reference index it uses
  uint8_t blk4;    // first 4x4 block (raster) whose vector it uses
  int32_t iLumaOffset;   // x + y * luma stride
  int32_t iChromaOffset; // x / 2 + y / 2 * chroma stride
  uint8_t width, height;
  uint8_t lumaGroup;    // pfMcLuma group: 0 = 16, 1 = 8, 2 = 4, 3 = 2 wide
  uint8_t chromaKernel; // pfMcChromaDec: 0 = 8, 1 = 4, 2 = 2 wide
  uint8_t chromaHeight;
};

struct QZ264D_PART_TABLES {
  QZ264D_PART_GEOM p16x16[1];
  QZ264D_PART_GEOM p16x8[2];
  QZ264D_PART_GEOM p8x16[2];
  QZ264D_PART_GEOM p8x8[4];
  QZ264D_PART_GEOM sub[4][4][4]; // [8x8 block][sub_mb_type 0 8x8, 1 8x4, 2 4x8, 3 4x4][sub-partition]
};

struct QZ264D_MB_CTX {
  int32_t iMbAddr; // current (after the macroblock: last decoded); -1 before the first
  int32_t iMbX;
  int32_t iMbY;
  int32_t iSkipRun;   // CAVLC skip run (-1: read mb_skip_run next)
  int32_t bCabacSkip; // CABAC mb_skip_flag of the current macroblock
  uint8_t uiAvail;    // A 1, B 2, C 4, D 8
  uint8_t uiMbMask;
  uint8_t ui8x8Mask[4];
  uint8_t ui4x4Mask[16]; // decoding order
  const QZ264D_MB_STATE *pA;
  QZ264D_MB_STATE *pCur;
  const QZ264D_MB_STATE *pB;
  const QZ264D_MB_STATE *pD;
  const QZ264D_MB_STATE *pC;
  uint8_t uiPartNum, uiPartWidth, uiPartHeight;
  uint8_t uiSubPartNum[4], uiSubPartWidth[4], uiSubPartHeight[4];
  uint8_t uiSubMbType[4];
  uint8_t uiI16x16PredMode;
  uint8_t uiChromaPredMode;
  int32_t iQpPred;     // prediction of this macroblock's QP
  int32_t iPrevQpDelta; // QP change of the previous macroblock
  int32_t iQp;
  int32_t iQpCb;
  int32_t iQpCr;
  uint32_t uiCbp;
  int16_t *pResidual; // 384 coefficients
  const QZ264D_PART_GEOM *pPartGeom[4];
  QZ264D_PART_TABLES partTables;
  // 1 after MbUpdateMotion until MbUpdateCoded has gathered the rest.
  int32_t bCodedEdgesPending;
};

// Neighbour cache: grids of 16 columns. The current macroblock's 4x4 blocks
// sit in rows 1-4, columns 8-11 (BLOCK_4X4_SCAN); row 0 columns 8-11 is the
// bottom row of B, column 7 rows 1-4 the right column of A, cell 7 D, cell
// 12 C; column 12 of rows 1-4 is always unavailable.
#define QZ264D_NB_CELLS 80
struct QZ264D_NB_CACHE {
  int8_t refIdx[QZ264D_NB_CELLS];     // -2 unavailable, -1 intra
  int16_t mv[QZ264D_NB_CELLS][2];
  int16_t mvd[QZ264D_NB_CELLS][2];
  int8_t intraModes[QZ264D_NB_CELLS]; // -1 unavailable
  uint8_t nnz[6 * 16];                // 128 unavailable; chroma cells: BLOCK_4X4_SCAN_EX[16..23]
};

#define QZ264D_NNZ_UNAVAILABLE 128

uint32_t MbInit(QZ264D_DECODER *dec);
void MbReset(QZ264D_DECODER *dec);
void BlockInit(QZ264D_DECODER *dec);
void MbUpdate(QZ264D_DECODER *dec, int32_t iMbAddr);
// MbUpdate in two steps, so a skipped macroblock gathers only what its
// vector prediction reads: MbUpdateMotion (position, QP, flags, masks,
// pointers, reference and vector cells), then MbUpdateCoded (intra modes,
// differences, coefficient counts) once the macroblock turns out coded.
void MbUpdateMotion(QZ264D_DECODER *dec, int32_t iMbAddr);
void MbUpdateCoded(QZ264D_DECODER *dec);
void ConstrainedIntraPredMbUpdate(QZ264D_DECODER *dec);
void MbSave(QZ264D_DECODER *dec);
const QZ264D_MB_STATE *GetInvalidIntraNeighbor(void);
const QZ264D_MB_STATE *GetInvalidInterNeighbor(void);

// ---------------------------------------------------------------------------
// DSP function table (qz264d_dsp.cpp)

typedef void (*QZ264D_PRED4x4_DC_FXN)(uint8_t *block, int32_t stride, int32_t mask);
typedef void (*QZ264D_PRED4x4_ANY_FXN)(void);

struct QZ264D_DSP_FXN {
  H264K_MC_LUMA_FXN pfMcLuma[64]; // group * 16 + dy * 4 + dx
  H264K_MC_CHROMA_FXN pfMcChromaDec[3];
  H264K_DEBLOCK_LT4_FXN pfDeblockLumaLt4H;
  H264K_DEBLOCK_LT4_FXN pfDeblockChromaLt4H;
  H264K_DEBLOCK_LT4_FXN pfDeblockLumaLt4V;
  H264K_DEBLOCK_LT4_FXN pfDeblockChromaLt4V;
  H264K_DEBLOCK_EQ4_FXN pfDeblockLumaEq4V;
  H264K_DEBLOCK_EQ4_FXN pfDeblockChromaEq4V;
  H264K_DEBLOCK_EQ4_FXN pfDeblockLumaEq4H;
  H264K_DEBLOCK_EQ4_FXN pfDeblockChromaEq4H;
  H264K_IDCT_FXN pfIdctResAddPred4x4;
  H264K_IDCT_FXN pfIdctResAddPred8x8;
  H264K_DC_FXN pfLumaDcDequantIdct;
  H264K_DC_FXN pfChromaDcIdct;
  H264K_PRED_FXN pfPred16x16[8];      // V, H, (DC), Plane, DC-top, DC-left, DC, DC-none
  H264K_PRED8x8_FXN pfPred8x8[13];    // V, H, (DC), DDL, DDR, VR, HD, VL, HU, DC-none, DC-left, DC-top, DC
  H264K_PRED4x4_FXN pfPred4x4[9];     // V, H, (DC: pfPred4x4Dc), DDL, DDR, VR, HD, VL, HU
  QZ264D_PRED4x4_DC_FXN pfPred4x4Dc;  // the DC entry (block, stride, mask)
  H264K_PRED_CHROMA_FXN pfPredChroma[8]; // (DC), H, V, Plane, DC-top, DC-left, DC, DC-none
  int (*pfMemcpy)(void *dest, size_t destMax, const void *src, size_t count);
  int (*pfMemset)(void *dest, size_t destMax, int c, size_t count);
  // Cb and Cr of one chroma edge in one call, when both planes share the
  // thresholds.
  H264K_DEBLOCK_LT4_PAIR_FXN pfDeblockChromaLt4H2;
  H264K_DEBLOCK_LT4_PAIR_FXN pfDeblockChromaLt4V2;
  H264K_DEBLOCK_EQ4_PAIR_FXN pfDeblockChromaEq4V2;
  H264K_DEBLOCK_EQ4_PAIR_FXN pfDeblockChromaEq4H2;
  // A 16x16 partition whose vector has no fraction in luma or chroma: the
  // three planes' blocks copied in one call.
  H264K_MC_COPY_MB_FXN pfMcCopyMb;
  // Cb and Cr of one partition in one call (widths 8, 4, 2 as pfMcChromaDec).
  H264K_MC_CHROMA_PAIR_FXN pfMcChromaPair[3];
};

extern "C" {
QZ264D_API void init_arch(QZ264D_DECODER *dec, int32_t iUseVector);
QZ264D_API void InitDeblockCommon(QZ264D_DSP_FXN *dsp);
QZ264D_API void InitMcCommon(QZ264D_DSP_FXN *dsp);
QZ264D_API void InitIdctCommon(QZ264D_DSP_FXN *dsp);
QZ264D_API void InitPredictCommon(QZ264D_DSP_FXN *dsp);
QZ264D_API void InitMemFxn(QZ264D_DSP_FXN *dsp);
QZ264D_API void init_predict_neon_arm_arch64(QZ264D_DSP_FXN *dsp);
QZ264D_API void init_idct_neon_arm_arch64(QZ264D_DSP_FXN *dsp);
QZ264D_API void init_mc_neon_arm_arch64(QZ264D_DSP_FXN *dsp);
QZ264D_API void init_deblock_neon_arm_arch64(QZ264D_DSP_FXN *dsp);
QZ264D_API void qzdec_intra_4x4_pred_dc(uint8_t *block, int32_t stride, int32_t mask);
QZ264D_API void QZ264D_GetAsmInfo(QZ264D_DECODER *dec);
QZ264D_API void QZ264D_emms(void);
}

// ---------------------------------------------------------------------------
// CABAC engine (qz264d_cabac.cpp, tables in qz264d_cabac_tables.cpp)

struct QZ264D_CABAC {
  uint8_t state[QZ264D_CABAC_CTX]; // pStateIdx * 2 + valMPS
  uint32_t uiOffset;               // codIOffset << 17 with look-ahead bits
  uint32_t uiRange;                // codIRange
  const uint8_t *pStart;
  const uint8_t *pCur;
  const uint8_t *pEnd;
  int32_t bOverrun;
  int32_t iPastEnd; // zero bytes taken past pEnd (pCur stays at pEnd)
};

void StartDecodingCabacSlice(QZ264D_DECODER *dec);
int32_t GetCabac(QZ264D_CABAC *cabac, uint8_t *pState);
int32_t GetCabacBypass(QZ264D_CABAC *cabac);
int32_t GetCabacBypassSign(QZ264D_CABAC *cabac, int32_t v);
int32_t GetCabacTerminate(QZ264D_CABAC *cabac);
uint32_t CabacDecodeMb(QZ264D_DECODER *dec);

// ---------------------------------------------------------------------------
// CAVLC parsing and motion vector prediction (qz264d_cavlc.cpp,
// qz264d_mvpred.cpp)

uint32_t CavlcDecodeMb(QZ264D_DECODER *dec);
// Predicted vector, x in the low 16 bits, y in the high 16 bits.
int32_t GetMvp(const int8_t *pRefGrid, int16_t (*pMvGrid)[2], int32_t iRefIdx, int32_t iPartWidth4x4,
               int32_t iCell, int32_t iShape);
int32_t Get16x16Mvp(const QZ264D_NB_CACHE *cache, int32_t iRefIdx);
// P_Skip vector of the current macroblock (8.4.1.1), packed as above.
int32_t GetPSkipMv(const QZ264D_DECODER *dec);
// Macroblock-layer steps of the CAVLC parser; each returns a status.
uint32_t DecodeIntraMbCavlc(QZ264D_DECODER *dec, uint32_t uiMbType);
uint32_t CavlcGetI4x4PredMode(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs);
uint32_t GetP16x16RefMvd(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs);
uint32_t GetP16x8RefMvd(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs);
uint32_t GetP8x16RefMvd(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs);
uint32_t CavlcGetP8x8RefMvd(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs);
uint32_t DecodeCbp(QZ264D_DECODER *dec);
uint32_t CavlcResidual(QZ264D_DECODER *dec);
// One coefficient block (9.2): levels and runs from the last coefficient
// backwards; nC < 0 selects the chroma DC tables.
uint32_t ResidualBlockCavlc(QZ264D_DECODER *dec, int32_t *piLevels, int32_t *piRuns, int32_t *piTotalCoeff,
                            int32_t iNc, int32_t iMaxNumCoeff);
// The code readers return 0xF020400B for a code outside their table or a
// read past the RBSP.
uint32_t CeTotalCoeffTrailingOnes(QZ264D_BITSTREAM *bs, int32_t *piTrailingOnes, int32_t *piTotalCoeff, int32_t iNc);
uint32_t CeTotalCoeffTrailingOnesChromaDC(QZ264D_BITSTREAM *bs, int32_t *piTrailingOnes, int32_t *piTotalCoeff);
uint32_t CeTotalZeros(QZ264D_BITSTREAM *bs, int32_t *piTotalZeros, int32_t iTotalCoeff);
uint32_t CeTotalZerosChromaDC(QZ264D_BITSTREAM *bs, int32_t *piTotalZeros, int32_t iTotalCoeff);
uint32_t CeRunBefore(QZ264D_BITSTREAM *bs, int32_t *piRunBefore, int32_t iZerosLeft);
uint32_t CeLevelPrefix(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, int32_t *piLevelPrefix);

// ---------------------------------------------------------------------------
// Reconstruction and concealment (qz264d_recon.cpp)

uint32_t IntraMbReconstrut(QZ264D_DECODER *dec);
void InterMbReconstruct(QZ264D_DECODER *dec);
void McSkip(QZ264D_DECODER *dec);
uint32_t DecodeIntraPcm(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs);
uint32_t MbErrReconstruct(QZ264D_DECODER *dec, int32_t iMbAddr);

// ---------------------------------------------------------------------------
// Deblocking (qz264d_deblock.cpp)

uint32_t DeblockPictrure(QZ264D_DECODER *dec);
// One macroblock at (x, y) with its plane addresses; Cr with the Cb
// thresholds, or (DiffChromaQp) with its own.
void DeblockMb(QZ264D_DECODER *dec, int32_t iMbX, int32_t iMbY, uint8_t *pY, uint8_t *pU, uint8_t *pV);
void DeblockMbWithDiffChromaQp(QZ264D_DECODER *dec, int32_t iMbX, int32_t iMbY, uint8_t *pY, uint8_t *pU,
                               uint8_t *pV);
// bS[edge][segment] of the vertical (horizontal) edges; the macroblock edge
// is 0 when the left (top) neighbour is not filtered against.
void get_vert_edge_strength(QZ264D_DECODER *dec, int32_t bLeftAvail, int32_t iMbIdx, uint8_t bS[4][4]);
void get_horz_edge_strength(QZ264D_DECODER *dec, int32_t bTopAvail, int32_t iMbIdx, uint8_t bS[4][4]);

// ---------------------------------------------------------------------------
// Dequantisation tables (qz264d_dequant.cpp)

void InitDequantTables(QZ264D_DECODER *dec);
void AssignQuantParams(QZ264D_DECODER *dec);
void CalculateQuant4x4Param(QZ264D_DECODER *dec);
void CalculateQuant8x8Param(QZ264D_DECODER *dec);

// Dequantisation table lists.
enum {
  QZ264D_DQ_INTRA_Y = 0,
  QZ264D_DQ_INTRA_CB = 1,
  QZ264D_DQ_INTRA_CR = 2,
  QZ264D_DQ_INTER_Y = 3,
  QZ264D_DQ_INTER_CB = 4,
  QZ264D_DQ_INTER_CR = 5,
  QZ264D_DQ_INTRA_Y8 = 0, // index into dequant8x8
  QZ264D_DQ_INTER_Y8 = 1,
};

// ---------------------------------------------------------------------------
// The instance

struct QZ264D_STATUS {
  IQZ264D_OUTARGS out; // channel, last SPS's profile, level, references, sizes, stride, last frame type
};

struct QZ264D_DECODER {
  uint32_t uiChannelID;
  uint32_t uiTag;
  QZ264D_LOG_FXN logFxn;
  QZ264D_BITSTREAM *pBs;
  QZ264D_COMMON *pCommon;
  QZ264D_SPS *spsList[QZ264D_MAX_SPS];
  QZ264D_PPS *ppsList[QZ264D_MAX_PPS];
  QZ264D_MEM_MANAGER mm;
  QZ264D_DSP_FXN dsp;
  uint32_t uiCpuFeatures;
  // picture geometry (FrameReset)
  int32_t iLumaWidth;
  int32_t iLumaHeight;
  int32_t iLumaStride;
  int32_t iChromaWidth;
  int32_t iChromaHeight;
  int32_t iChromaStride;
  int32_t iPicWidthInMbs;
  int32_t iPicHeightInMbs;
  int32_t iPicSizeInMbs;
  uint32_t uiNumRefFrames; // in use
  QZ264D_MB_STATE *pMbStates; // PicSizeInMbs records
  // slice
  QZ264D_SLICE_HEADER sh;
  uint32_t uiSliceType;  // modulo 5: 2 I, 0 P
  uint32_t uiFirstMb;
  int32_t iSliceQp;
  int32_t iSliceQpCb;
  int32_t iSliceQpCr;
  uint32_t uiSliceCount;  // slices decoded in the current picture
  int32_t iLastMb;        // last macroblock decoded
  int32_t iEndOfLastSlice; // address after the last slice; -1 after an IDR slice was announced
  QZ264D_SPS *pActiveSps;
  QZ264D_PPS *pActivePps;
  QZ264D_SPS *pSliceSps; // the SPS the current picture's slices used
  // reference list
  QZ264D_FRAME_STORE *RefPicList0[QZ264D_MAX_REORDER_CMDS + 1];
  int32_t iRefListLen;
  int8_t refPicOfIdx[QZ264D_MAX_REORDER_CMDS + 1]; // picture of each entry, as in QZ264D_MB_STATE.refPic
  // the current picture
  QZ264D_PIC_ID picId;
  // macroblock state
  QZ264D_MB_CTX mbCtx;
  QZ264D_NB_CACHE nbCache;
  QZ264D_CABAC cabac;
  // dequantisation
  uint8_t weights4x4[6][16]; // raster
  uint8_t weights8x8[2][64];
  uint32_t dequant4x4[6][52][16];
  uint32_t dequant8x8[2][52][64];
  const uint32_t (*pDequant4x4[6])[16];
  const uint32_t (*pDequant8x8[2])[64];
  // status record
  IQZ264D_OUTARGS status;
  uint32_t uiPicCount; // completed pictures
  uint32_t ifFreeze;
  uint32_t bWaitForI;
  int32_t bSliceFollowsConcealment;
  // Pictures of this call: bOutReady when outPic holds the picture the call
  // returns; a second picture finished in the same call (the next picture
  // after an incomplete one) waits in pendingPic for the next call.
  uint32_t bOutReady;
  IQZ264D_OUTARGS outPic;
  uint32_t bOutPending;
  IQZ264D_OUTARGS pendingPic;
  QZ264D_FRAME_STORE *pPendingFs;
};

// Chooses the picture to output (GetDecodeOutput) and fills the picture
// fields of a status record with it; the record becomes this call's output,
// or the pending one when this call already has one. 0 or its status.
uint32_t OutputPicture(QZ264D_DECODER *dec);
// At the start of a decode call: blocks kept for the last call's picture
// are released; the call has no output yet.
void BeginDecodeCall(QZ264D_DECODER *dec);

// ---------------------------------------------------------------------------
// Constant tables (qz264d_tables.cpp)

// Luma 4x4 block in decoding order -> neighbour-cache cell.
extern const uint8_t BLOCK_4X4_SCAN[16];
// The same followed by the chroma cells (Cb 0-3, Cr 0-3).
extern const uint8_t BLOCK_4X4_SCAN_EX[24];
// 8x8 block -> cache cell of its top-left 4x4 block.
extern const uint8_t BLOCK_8X8_SCAN[4];
// Luma 4x4 block in decoding order -> raster index (y * 4 + x).
extern const uint8_t BLOCK_DEC_TO_RASTER[16];
// Luma 4x4 block in decoding order -> pixel x and y inside the macroblock.
extern const uint8_t BLK_4x4_SCAN_XY[16][2];
// Zigzag position -> coefficient index in a transposed block (4 * col + row).
extern const uint8_t AC_ZIGZAG_SCAN_4x4[16];
// Zigzag position -> coefficient index in a transposed 8x8 block (8 * col + row).
extern const uint8_t AC_ZIGZAG_SCAN_8x8[64];
// Intra16x16 DC zigzag position -> residual index 16 * k (k decoding-order block).
extern const uint16_t LUMA_DC_ZIGZAG_SCAN[16];
// Chroma DC position -> residual index 16 * k within the component.
extern const uint8_t CHROMA_DC_SCAN[4];
// Table 8-15: QPc by qPI 0..51.
extern const uint8_t QP_TO_QPC_MAP[52];
// P mb_type 0..4 -> mode and partition geometry.
extern const uint8_t MBTYPE_MB_MODE_MAP[5];
extern const uint8_t MBTYPE_PART_NUM_MAP[5];
extern const uint8_t MBTYPE_PART_WIDTH_MAP[5];
extern const uint8_t MBTYPE_PART_HEIGHT_MAP[5];
// sub_mb_type 0..3
extern const uint8_t SUBTYPE_PART_NUM_MAP[4];
extern const uint8_t SUBTYPE_PART_WIDTH_MAP[4];
extern const uint8_t SUBTYPE_PART_HEIGHT_MAP[4];
extern const uint8_t SUB_PART_IDX[4][4];
extern const uint8_t SUB_PART_4x4_STEP[4];
extern const uint8_t SUB_PART_4x4_IDX_END[4];

#endif
