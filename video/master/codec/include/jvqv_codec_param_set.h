/*
 * What the decode path reads of a received H.264 frame before the plug-in
 * decodes it: the sequence and picture parameter sets (profile, picture
 * order rules, usable ids and counts), and the slice headers of H.264 and
 * H.265 frames, through the parsers of jvqv_codec_parser.h.
 */
#ifndef JVQV_CODEC_PARAM_SET_H
#define JVQV_CODEC_PARAM_SET_H

#include <stddef.h>

#include "jvqv_codec_parser.h"

/* Codes of a refused PPS. */
#define JVQV_CODEC_ERR_PPS_ID 0x7700100Au
#define JVQV_CODEC_ERR_PPS_REF_IDX_L0 0x7700100Eu
#define JVQV_CODEC_ERR_PPS_REF_IDX_L1 0x77001010u

#define JVQV_CODEC_H264_MAX_SPS_ID 31u
#define JVQV_CODEC_H264_MAX_PPS_ID 255u
#define JVQV_CODEC_H264_MAX_REF_FRAMES 16u
#define JVQV_CODEC_H264_MAX_REF_IDX 15u
#define JVQV_CODEC_H264_SLICE_GROUPS 8u

/* The SPS fields the decode path keeps; the reader sets only what the
 * stream carries and leaves the rest as the caller had it. */
typedef struct {
    u32 profile_idc : 8;
    u32 level_idc : 8;
    u32 constraint_set0_flag : 1;
    u32 constraint_set1_flag : 1;
    u32 constraint_set2_flag : 1;
    u32 : 3;
    u32 delta_pic_order_always_zero_flag : 1;
    u32 : 1;
    u32 frame_mbs_only_flag : 1;
    u32 mb_adaptive_frame_field_flag : 1;
    u32 : 1;
    u32 seq_parameter_set_id : 5;
    u32 chroma_format_idc : 2;
    u32 separate_colour_plane_flag : 1;
    u32 : 6;
    u32 qpprime_y_zero_transform_bypass_flag : 1;
    u32 seq_scaling_matrix_present_flag : 1;
    u32 : 21;
    u32 log2_max_frame_num_minus4 : 4;
    u32 log2_max_pic_order_cnt_lsb_minus4 : 4;
    u32 num_ref_frames_in_pic_order_cnt_cycle : 8;
    u32 : 3;
    u32 num_ref_frames : 5;
    u32 pic_order_cnt_type : 2;
    u32 gaps_in_frame_num_value_allowed_flag : 1;
    u32 constraint_flags_low5 : 5; /* the five low bits of the byte after profile_idc */
    i16 pic_width_in_mbs_minus1;
    i16 pic_height_in_map_units_minus1;
    u32 reserved[2];
    i32 offset_for_non_ref_pic;
    i32 offset_for_top_to_bottom_field;
} JVQV_CODEC_H264_SPS_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_CODEC_H264_SPS_S) == 32, "SPS record is 32 bytes");
NUVI_STATIC_ASSERT(offsetof(JVQV_CODEC_H264_SPS_S, pic_width_in_mbs_minus1) == 12, "picture size at 12");

/* The PPS fields the decode path keeps; cleared before reading. */
typedef struct {
    u32 pic_parameter_set_id : 8;
    u32 seq_parameter_set_id : 5;
    u32 entropy_coding_mode_flag : 1;
    u32 bottom_field_pic_order_in_frame_present_flag : 1;
    u32 slice_group_change_direction_flag : 1;
    u32 weighted_pred_flag : 1;
    u32 weighted_bipred_idc : 2;
    u32 constrained_intra_pred_flag : 1;
    u32 redundant_pic_cnt_present_flag : 1;
    u32 : 1;
    u32 deblocking_filter_control_present_flag : 1;
    u32 slice_group_map_type : 3;
    u32 num_slice_groups_minus1 : 3;
    u32 : 3;
    u32 num_ref_idx_l0_active_minus1 : 8;
    u32 num_ref_idx_l1_active_minus1 : 8;
    u32 : 16;
    i32 pic_init_qp_minus26;
    i32 pic_init_qs_minus26;
    i32 chroma_qp_index_offset;
    u32 reserved0;
    u32 run_length_minus1[JVQV_CODEC_H264_SLICE_GROUPS];
    u32 top_left[JVQV_CODEC_H264_SLICE_GROUPS];
    u32 bottom_right[JVQV_CODEC_H264_SLICE_GROUPS];
    u32 slice_group_change_rate_minus1;
    u32 reserved1[3];
} JVQV_CODEC_H264_PPS_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_CODEC_H264_PPS_S) == 136, "PPS record is 136 bytes");
NUVI_STATIC_ASSERT(offsetof(JVQV_CODEC_H264_PPS_S, run_length_minus1) == 24, "slice groups at 24");

NUVI_EXTERN_C_BEGIN
/* nalu points at the NAL header byte; naluLen is the bytes from there to the
 * end of the frame (the unit ends at the next start code within them).
 * 0 on success, 1 on any failure. */
NUVI_API u32 JVQV_CodecH264GetSeqParamSet(const u8 *nalu, u32 naluLen, JVQV_CODEC_H264_SPS_S *seqParamSet);
/* As above; 0 on success, JVQV_CODEC_ERR_PPS_ID for an id above 255 (the
 * record untouched), 1 for other failures. */
NUVI_API u32 JVQV_CodecH264GetPicParamSet(JVQV_CODEC_H264_PPS_S *picParamSet, const u8 *nalu, u32 naluLen);

/* The first fields of the slice header of a frame that starts at nalu (a
 * start code), with the widths of the decoder's key-frame facts. The caller
 * clears the header; a failed read is traced and counted and leaves what
 * the parser wrote. */
NUVI_API void JVQV_CodecGet264SliceHeader(JVQV_H264_SLICE_HEADER *header, u32 decIdx,
                                          const NuviVideoCodecIfrmInfo *ifrmInfo, const u8 *nalu, u32 length);
NUVI_API void JVQV_CodecGet265SliceHeader(JVQV_H265_SLICE_HEADER *header, u32 decIdx,
                                          const NuviVideoCodecIfrmInfo *ifrmInfo, const u8 *nalu, u32 length);
NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_PARAM_SET_H */
