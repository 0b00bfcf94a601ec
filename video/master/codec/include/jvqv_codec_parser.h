/*
 * Bit-stream parsers of received H.264 and H.265 streams: an Exp-Golomb bit
 * reader that drops emulation-prevention bytes, the start-code search, and
 * one parser per codec that reads the parameter sets at the head of a key
 * frame (the widths of frame_num and of the POC LSB) and the first fields of
 * a slice header. A parser is made for one use and dropped after it; nothing
 * is thrown, every failure is a trace and a result.
 */
#ifndef JVQV_CODEC_PARSER_H
#define JVQV_CODEC_PARSER_H

#include "nuvi_base.h"

/* The key-frame facts the decode path keeps per decoder. */
typedef struct {
    u32 spsId;
    u32 ppsId;
    u32 allowGapsInFrmNum;
    u32 bitsInFrmNum;
    u32 bitsInPocLsb;
} NuviVideoCodecIfrmInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCodecIfrmInfo) == 20, "five u32");

#ifdef __cplusplus

/* A reader over one NAL payload. Bits come most significant first; a 0x03
 * after two zero bytes of the payload is dropped (and counted). */
typedef struct tagJVQV_BIT_READER {
    const u8 *data;  /* first payload byte (after the NAL header) */
    u32 size;        /* payload bytes */
    u32 epbCount;    /* emulation-prevention bytes dropped so far */
    u32 bytePos;     /* next byte to fetch */
    u32 bitsInCache; /* fetched bits not yet consumed */
    u8 curByte;      /* the byte fetched last */
    u64 history;     /* earlier fetched bytes, the latest in the low byte */
    u32 zeroRun;     /* payload zero bytes just before bytePos; a dropped byte ends the run */
} JVQV_BIT_READER;

/* Every reader call answers 1 on success and 0 on failure (a null reader fails). */
NUVI_API void bit_reader_init(JVQV_BIT_READER *reader, const u8 *data, u32 size);
NUVI_API u32 nal_reader_read(JVQV_BIT_READER *reader, u32 n);
NUVI_API u32 jvqv_read_n_bits(JVQV_BIT_READER *reader, u32 n, u8 *out);  /* n up to 8 */
NUVI_API u32 jvqv_read_n_bits(JVQV_BIT_READER *reader, u32 n, u32 *out); /* n up to 32 */
NUVI_API u32 jvqv_read_n_bits(JVQV_BIT_READER *reader, u32 n);           /* skips n bits */
NUVI_API u32 jvqv_read_ue(JVQV_BIT_READER *reader, u32 *out);
NUVI_API u32 jvqv_read_ue(JVQV_BIT_READER *reader);
NUVI_API u32 jvqv_read_ue(JVQV_BIT_READER *reader, u8 *out); /* the value's low 8 bits */
NUVI_API u32 jvqv_read_se(JVQV_BIT_READER *reader, i32 *out);

/* The first start code (00 00 01 or 00 00 00 01) of data: its address, its
 * offset and its length. None: null, offset len - 3 (0 below 3 bytes) and
 * length 0. */
NUVI_API const u8 *FindNalHeaderOffset(const u8 *data, i32 len, u32 *offset, u32 *startCodeLen);

/* ---- H.264 ---- */

#define JVQV_H264_POC_CYCLE_MAX 256u

/* Every element of the SPS that the parser reads, under its H.264 name. */
typedef struct {
    u32 profile_idc;
    u32 constraint_set0_flag;
    u32 constraint_set1_flag;
    u32 constraint_set2_flag;
    u32 constraint_set3_flag;
    u32 constraint_set4_flag;
    u32 constraint_set5_flag;
    u32 reserved_zero_2bits;
    u32 level_idc;
    u32 seq_parameter_set_id;
    u32 chroma_format_idc;
    u32 separate_colour_plane_flag;
    u32 bit_depth_luma_minus8;
    u32 bit_depth_chroma_minus8;
    u32 qpprime_y_zero_transform_bypass_flag;
    u32 seq_scaling_matrix_present_flag;
    u32 seq_scaling_list_present_flag[12];
    i32 ScalingList4x4[6][16];
    i32 ScalingList8x8[6][64];
    u32 UseDefaultScalingMatrix4x4Flag[6];
    u32 UseDefaultScalingMatrix8x8Flag[6];
    u32 log2_max_frame_num_minus4;
    u32 pic_order_cnt_type;
    u32 log2_max_pic_order_cnt_lsb_minus4;
    u32 delta_pic_order_always_zero_flag;
    i32 offset_for_non_ref_pic;
    i32 offset_for_top_to_bottom_field;
    u32 num_ref_frames_in_pic_order_cnt_cycle;
    i32 offset_for_ref_frame[JVQV_H264_POC_CYCLE_MAX];
    u32 max_num_ref_frames;
    u32 gaps_in_frame_num_value_allowed_flag;
    u32 pic_width_in_mbs_minus1;
    u32 pic_height_in_map_units_minus1;
    u32 frame_mbs_only_flag;
    u32 mb_adaptive_frame_field_flag;
    u32 direct_8x8_inference_flag;
    u32 frame_cropping_flag;
    u32 frame_crop_left_offset;
    u32 frame_crop_right_offset;
    u32 frame_crop_top_offset;
    u32 frame_crop_bottom_offset;
    u32 vui_parameters_present_flag;
} JVQV_H264_SPS;

/* data starts at a start code; the widths come from the key frame's SPS. */
typedef struct {
    const u8 *data;
    u32 length;
    u32 bitsInFrmNum;
    u32 bitsInPocLsb;
} JVQV_H264_SLICE_HEADER_PARSER_PARAM;

typedef struct {
    u32 first_mb_in_slice;
    u32 slice_type;
    u32 pic_parameter_set_id;
    u32 frame_num;
    u32 pic_order_cnt_lsb;
} JVQV_H264_SLICE_HEADER;

/* ---- H.265 ---- */

#define JVQV_H265_MAX_SUB_LAYERS 6u
#define JVQV_H265_HRD_SUB_LAYERS 7u
#define JVQV_H265_MAX_CPB 32u
#define JVQV_H265_VPS_SUB_LAYERS 8u
/* Largest picture width and height the SPS may give, in luma samples. */
#define JVQV_H265_MAX_PIC_SIDE 16888u

typedef struct {
    u8 profile_space;
    u8 tier_flag;
    u8 profile_idc;
    u8 profile_compatibility_flag[32];
    u8 progressive_source_flag;
    u8 interlaced_source_flag;
    u8 non_packed_constraint_flag;
    u8 frame_only_constraint_flag;
    u8 level_idc;
} JVQV_H265_PROFILE_FIELDS;

typedef struct {
    JVQV_H265_PROFILE_FIELDS general;
    u8 sub_layer_profile_present_flag[JVQV_H265_MAX_SUB_LAYERS];
    u8 sub_layer_level_present_flag[JVQV_H265_MAX_SUB_LAYERS];
    JVQV_H265_PROFILE_FIELDS sub_layer[JVQV_H265_MAX_SUB_LAYERS];
} JVQV_H265_PROFILE_TIER_LEVEL;

typedef struct {
    u32 bit_rate_value_minus1[JVQV_H265_MAX_CPB];
    u32 cpb_size_value_minus1[JVQV_H265_MAX_CPB];
    u32 cpb_size_du_value_minus1[JVQV_H265_MAX_CPB];
    u32 bit_rate_du_value_minus1[JVQV_H265_MAX_CPB];
    u8 cbr_flag[JVQV_H265_MAX_CPB];
} JVQV_H265_SUB_LAYER_HRD_PARAMS;

typedef struct {
    u8 nal_hrd_parameters_present_flag;
    u8 vcl_hrd_parameters_present_flag;
    u8 sub_pic_hrd_params_present_flag;
    u8 tick_divisor_minus2;
    u8 du_cpb_removal_delay_increment_length_minus1;
    u8 sub_pic_cpb_params_in_pic_timing_sei_flag;
    u8 dpb_output_delay_du_length_minus1;
    u8 bit_rate_scale;
    u8 cpb_size_scale;
    u8 cpb_size_du_scale;
    u8 initial_cpb_removal_delay_length_minus1;
    u8 au_cpb_removal_delay_length_minus1;
    u8 dpb_output_delay_length_minus1;
    u8 fixed_pic_rate_general_flag[JVQV_H265_HRD_SUB_LAYERS];
    u8 fixed_pic_rate_within_cvs_flag[JVQV_H265_HRD_SUB_LAYERS];
    u32 elemental_duration_in_tc_minus1[JVQV_H265_HRD_SUB_LAYERS];
    u8 low_delay_hrd_flag[JVQV_H265_HRD_SUB_LAYERS];
    u32 cpb_cnt_minus1[JVQV_H265_HRD_SUB_LAYERS];
    JVQV_H265_SUB_LAYER_HRD_PARAMS sub_layer[JVQV_H265_HRD_SUB_LAYERS];
} JVQV_H265_HRD_PARAMS;

typedef struct {
    u32 vps_video_parameter_set_id;
    u32 vps_max_layers_minus1;
    u32 vps_max_sub_layers_minus1;
    u8 vps_temporal_id_nesting_flag;
    JVQV_H265_PROFILE_TIER_LEVEL profile_tier_level;
    u8 vps_sub_layer_ordering_info_present_flag;
    u8 vps_max_dec_pic_buffering_minus1[JVQV_H265_VPS_SUB_LAYERS];
    u8 vps_max_num_reorder_pics[JVQV_H265_VPS_SUB_LAYERS];
    u32 vps_max_latency_increase_plus1[JVQV_H265_VPS_SUB_LAYERS];
    u32 vps_max_layer_id;
    u32 vps_num_layer_sets_minus1;
    u8 vps_timing_info_present_flag;
    u32 vps_num_units_in_tick;
    u32 vps_time_scale;
    u8 vps_poc_proportional_to_timing_flag;
    u32 vps_num_ticks_poc_diff_one_minus1;
    u32 vps_num_hrd_parameters;
    u32 hrd_layer_set_idx[1];
    u8 cprms_present_flag[1];
    JVQV_H265_HRD_PARAMS hrd_parameters;
    u8 vps_extension_flag;
    u8 valid;
} JVQV_H265_VPS;

typedef struct {
    u8 sps_max_sub_layers_minus1;
    u8 sps_temporal_id_nesting_flag;
    JVQV_H265_PROFILE_TIER_LEVEL profile_tier_level;
    u32 sps_seq_parameter_set_id;
    u32 chroma_format_idc;
    u8 separate_colour_plane_flag;
    u16 pic_width_in_luma_samples;
    u16 pic_height_in_luma_samples;
    u8 conformance_window_flag;
    u32 conf_win_left_offset;
    u32 conf_win_right_offset;
    u32 conf_win_top_offset;
    u32 conf_win_bottom_offset;
    u32 bit_depth_luma_minus8;
    u32 bit_depth_chroma_minus8;
    u8 log2_max_pic_order_cnt_lsb_minus4;
    u32 width;
    u32 height;
    u8 valid;
} JVQV_H265_SPS;

/* data starts at a start code; the width comes from the key frame's SPS. */
typedef struct {
    const u8 *data;
    u32 length;
    u32 bitsInPocLsb;
} JVQV_H265_SLICE_HEADER_PARSER_PARAM;

typedef struct {
    u32 first_slice_segment_in_pic_flag;
    u32 slice_pic_parameter_set_id_bit; /* one bit: 1 for PPS 0 */
    u32 slice_type_bits;                /* three bits: 2 for P, 3 for I */
    u32 slice_pic_order_cnt_lsb;
} JVQV_H265_SLICE_HEADER;

/* Results of the parsers: 0 success, 1 failure unless said otherwise. */
class NUVI_API H26XParser {
public:
    H26XParser() = default;
    H26XParser(const H26XParser &) = delete;
    H26XParser &operator=(const H26XParser &) = delete;

    /* Parses the parameter sets at the head of a key frame (from its first start code). */
    virtual u32 Decode(const u8 *data, u32 len) = 0;
    /* The key-frame facts of the last successful Decode. */
    virtual u32 GetIfrmInfo(NuviVideoCodecIfrmInfo &info) = 0;
    virtual ~H26XParser();
    virtual u32 ParseSps() = 0;

    u32 IsDecoded() const { return decoded_; }

protected:
    u32 decoded_ = 0;
};

class NUVI_API H264Parser : public H26XParser {
public:
    H264Parser();
    u32 Decode(const u8 *data, u32 len) override;
    u32 GetIfrmInfo(NuviVideoCodecIfrmInfo &info) override;
    ~H264Parser() override;
    u32 ParseSps() override;

    /* One scaling list (H.264 7.3.2.1.1.1) into list at the zig-zag positions. */
    void Scaling_List(i32 *list, i32 size, u32 *useDefault);
    u32 DecodeSliceHeader(JVQV_H264_SLICE_HEADER_PARSER_PARAM param, JVQV_H264_SLICE_HEADER &header);

    const JVQV_H264_SPS &Sps() const { return sps_; }

private:
    JVQV_H264_SPS sps_;
    JVQV_BIT_READER reader_;
    bool scalingFailed_ = false; /* a scaling list ran out of bits */
};

class NUVI_API H265Parser : public H26XParser {
public:
    H265Parser();
    u32 Decode(const u8 *data, u32 len) override;
    u32 GetIfrmInfo(NuviVideoCodecIfrmInfo &info) override;
    ~H265Parser() override;
    u32 ParseSps() override;

    u32 ParseVps();
    /* 1 on success, 0 on failure. */
    u32 ParseProfileTierLevel(JVQV_H265_PROFILE_TIER_LEVEL *ptl, u8 maxNumSubLayersMinus1);
    /* 1 on success (a refused element ends the reading and still gives 1), 0 on failure. */
    u32 ParseHRDParam(JVQV_H265_HRD_PARAMS *hrd, u8 commonInfPresentFlag, u8 maxNumSubLayersMinus1);
    /* 0 only for a null record, else 1. */
    u32 ParseSubLayerHRDParam(JVQV_H265_SUB_LAYER_HRD_PARAMS *rec, u8 cpbCntMinus1, u8 subPicHrdParamsPresentFlag);
    u32 DecodeSliceHeader(JVQV_H265_SLICE_HEADER_PARSER_PARAM param, JVQV_H265_SLICE_HEADER &header);
    u32 GetLog2MaxPocLsbMinus4() const { return sps_.log2_max_pic_order_cnt_lsb_minus4; }

    const JVQV_H265_SPS &Sps() const { return sps_; }
    const JVQV_H265_VPS *Vps() const { return vps_; }

private:
    JVQV_H265_VPS *vps_ = nullptr; /* owned */
    JVQV_H265_SPS sps_;
    JVQV_BIT_READER reader_;
};

#endif /* __cplusplus */

#endif /* JVQV_CODEC_PARSER_H */
