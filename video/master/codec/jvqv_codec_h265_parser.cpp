/*
 * The H.265 parser: the VPS and the SPS at the head of a key frame (the SPS
 * up to the width of the POC LSB) and the first fields of a slice header.
 * The bit reader it reads with is in jvqv_codec_parser.cpp.
 */
#include <initializer_list>
#include <new>

#include <string.h>

#include "jvqv_codec_parser.h"
#include "jvqv_codec_parser_internal.h"
#include "jvqv_trace.h"

#define PARSE_ERR(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)

namespace {

constexpr u32 UE_INVALID = 0xFFFFFFFFu;
constexpr u32 H265_NAL_TRAIL_R = 1;
constexpr u32 H265_NAL_TSA_N = 2;
constexpr u32 H265_PTL_RESERVED_BITS = 44;
constexpr u32 H265_MAX_SPS_ID = 15;
constexpr u32 H265_MAX_CHROMA_FORMAT = 3;
constexpr u32 H265_MAX_BIT_DEPTH_MINUS8 = 6;
constexpr u32 H265_MAX_LOG2_POC_LSB_MINUS4 = 12;
constexpr u32 H265_MAX_LAYER_SETS_MINUS1 = 1023;
constexpr u32 H265_MAX_ELEMENTAL_DURATION = 2047;
constexpr u32 H265_MAX_CPB_CNT_MINUS1 = 31;

/* Traced refusals; each answers false. */
bool UeFailed()
{
    PARSE_ERR("failed to read unsigned exp golomb");
    return false;
}

bool Exceeds(u32 value, u32 max)
{
    PARSE_ERR("value[%d] exceed maximum[%d]", static_cast<i32>(value), static_cast<i32>(max));
    return false;
}

/* One ue(v) element no larger than max; false (traced) otherwise. */
bool UeAtMost(jvqvparse::Bits &b, u32 &out, u32 max)
{
    out = b.Ue();
    if (!b.ok()) {
        return UeFailed();
    }
    return out <= max || Exceeds(out, max);
}

/* The profile fields of a general or sub-layer entry, up to the 44 reserved bits. */
void ReadProfileFields(jvqvparse::Bits &b, JVQV_H265_PROFILE_FIELDS &p)
{
    p.profile_space = static_cast<u8>(b.U(2));
    p.tier_flag = static_cast<u8>(b.U(1));
    p.profile_idc = static_cast<u8>(b.U(5));
    for (u8 &flag : p.profile_compatibility_flag) {
        flag = static_cast<u8>(b.U(1));
    }
    p.progressive_source_flag = static_cast<u8>(b.U(1));
    p.interlaced_source_flag = static_cast<u8>(b.U(1));
    p.non_packed_constraint_flag = static_cast<u8>(b.U(1));
    p.frame_only_constraint_flag = static_cast<u8>(b.U(1));
}

}  // namespace

H265Parser::H265Parser()
{
    memset(&sps_, 0, sizeof(sps_));
    memset(&reader_, 0, sizeof(reader_));
}

H265Parser::~H265Parser() { delete vps_; }

u32 H265Parser::Decode(const u8 *data, u32 len)
{
    if (data == nullptr || len == 0) {
        PARSE_ERR("buffer is empty");
        return 1;
    }
    memset(&sps_, 0, sizeof(sps_));
    memset(&reader_, 0, sizeof(reader_));
    const u32 scLen = jvqvparse::LeadingStartCode(data, len);
    if (scLen == 0) {
        PARSE_ERR("Can't find vps start code");
        return 1;
    }
    /* VPS, SPS and PPS in that order; each payload ends at the next start code. */
    u32 vpsEnd = 0, spsScLen = 0;
    if (FindNalHeaderOffset(data + scLen, static_cast<i32>(len - scLen), &vpsEnd, &spsScLen) == nullptr) {
        PARSE_ERR("FindNalHeaderOffset VPS fail");
        return 1;
    }
    const u32 spsStart = scLen + vpsEnd + spsScLen;
    u32 spsEnd = 0, ppsScLen = 0;
    if (FindNalHeaderOffset(data + spsStart, static_cast<i32>(len - spsStart), &spsEnd, &ppsScLen) == nullptr) {
        PARSE_ERR("FindNalHeaderOffset PPS fail");
        return 1;
    }
    if (vps_ == nullptr) {
        vps_ = new (std::nothrow) JVQV_H265_VPS;
        if (vps_ == nullptr) {
            PARSE_ERR("new vps object fail");
            return 1;
        }
    }
    bit_reader_init(&reader_, data + scLen + 2, vpsEnd >= 2 ? vpsEnd - 2 : 0);
    if (ParseVps() != 0) {
        PARSE_ERR("ParseVps fail");
        return 1;
    }
    bit_reader_init(&reader_, data + spsStart + 2, spsEnd >= 2 ? spsEnd - 2 : 0);
    if (ParseSps() != 0) {
        PARSE_ERR("ParseSps fail");
        return 1;
    }
    decoded_ = 1;
    return 0;
}

u32 H265Parser::ParseVps()
{
    if (vps_ == nullptr) {
        return 1;
    }
    JVQV_H265_VPS &v = *vps_;
    memset(&v, 0, sizeof(v));
    v.cprms_present_flag[0] = 1;
    jvqvparse::Bits b(reader_);
    v.vps_video_parameter_set_id = b.U(4);
    b.Skip(2); /* vps_base_layer_internal_flag, vps_base_layer_available_flag */
    v.vps_max_layers_minus1 = b.U(6);
    v.vps_max_sub_layers_minus1 = b.U(3);
    v.vps_temporal_id_nesting_flag = static_cast<u8>(b.U(1));
    b.Skip(16); /* vps_reserved_0xffff_16bits */
    if (!b.ok() || ParseProfileTierLevel(&v.profile_tier_level, static_cast<u8>(v.vps_max_sub_layers_minus1)) == 0) {
        PARSE_ERR("error parsing h265Vps");
        return 1;
    }
    v.vps_sub_layer_ordering_info_present_flag = static_cast<u8>(b.U(1));
    const u32 top = v.vps_max_sub_layers_minus1;
    for (u32 i = v.vps_sub_layer_ordering_info_present_flag != 0 ? 0 : top; i <= top; i++) {
        u32 dpb = 0, reorder = 0, latency = 0;
        if (!UeAtMost(b, dpb, UE_INVALID - 1u) || !UeAtMost(b, reorder, dpb) ||
            !UeAtMost(b, latency, UE_INVALID - 1u)) {
            return 1;
        }
        v.vps_max_dec_pic_buffering_minus1[i] = static_cast<u8>(dpb);
        v.vps_max_num_reorder_pics[i] = static_cast<u8>(reorder);
        v.vps_max_latency_increase_plus1[i] = latency;
    }
    if (v.vps_sub_layer_ordering_info_present_flag == 0) {
        for (u32 i = 0; i < top; i++) {
            v.vps_max_dec_pic_buffering_minus1[i] = v.vps_max_dec_pic_buffering_minus1[top];
            v.vps_max_num_reorder_pics[i] = v.vps_max_num_reorder_pics[top];
            v.vps_max_latency_increase_plus1[i] = v.vps_max_latency_increase_plus1[top];
        }
    }
    v.vps_max_layer_id = b.U(6);
    if (!b.ok()) {
        PARSE_ERR("error parsing h265Vps");
        return 1;
    }
    if (v.vps_max_layer_id != 0) {
        (void)Exceeds(v.vps_max_layer_id, 0);
        return 1;
    }
    if (!UeAtMost(b, v.vps_num_layer_sets_minus1, H265_MAX_LAYER_SETS_MINUS1) ||
        (v.vps_num_layer_sets_minus1 != 0 && !Exceeds(v.vps_num_layer_sets_minus1, 0))) {
        return 1;
    }
    v.vps_timing_info_present_flag = static_cast<u8>(b.U(1));
    if (v.vps_timing_info_present_flag != 0) {
        v.vps_num_units_in_tick = b.U(32);
        v.vps_time_scale = b.U(32);
        v.vps_poc_proportional_to_timing_flag = static_cast<u8>(b.U(1));
        if (v.vps_poc_proportional_to_timing_flag != 0 &&
            !UeAtMost(b, v.vps_num_ticks_poc_diff_one_minus1, UE_INVALID - 1u)) {
            return 1;
        }
        if (!UeAtMost(b, v.vps_num_hrd_parameters, 1)) {
            return 1;
        }
        if (v.vps_num_hrd_parameters == 1) {
            if (!UeAtMost(b, v.hrd_layer_set_idx[0], 0)) {
                return 1;
            }
            if (ParseHRDParam(&v.hrd_parameters, 1, static_cast<u8>(top)) == 0) {
                PARSE_ERR("error parsing h265Vps");
                return 1;
            }
        }
    }
    v.vps_extension_flag = static_cast<u8>(b.U(1));
    if (!b.ok()) {
        PARSE_ERR("error parsing h265Vps");
        return 1;
    }
    v.valid = 1;
    return 0;
}

u32 H265Parser::ParseProfileTierLevel(JVQV_H265_PROFILE_TIER_LEVEL *ptl, u8 maxNumSubLayersMinus1)
{
    if (ptl == nullptr || maxNumSubLayersMinus1 > JVQV_H265_MAX_SUB_LAYERS) {
        return 0;
    }
    const u32 m = maxNumSubLayersMinus1;
    for (u32 i = 0; i < m; i++) {
        memset(&ptl->sub_layer[i], 0, sizeof(ptl->sub_layer[i]));
        ptl->sub_layer_profile_present_flag[i] = 0;
        ptl->sub_layer_level_present_flag[i] = 0;
    }
    jvqvparse::Bits b(reader_);
    ReadProfileFields(b, ptl->general);
    b.Skip(H265_PTL_RESERVED_BITS);
    ptl->general.level_idc = static_cast<u8>(b.U(8));
    if (!b.ok()) {
        return 0;
    }
    if (m == 0) {
        return 1;
    }
    for (u32 i = 0; i < m; i++) {
        ptl->sub_layer_profile_present_flag[i] = static_cast<u8>(b.U(1));
        ptl->sub_layer_level_present_flag[i] = static_cast<u8>(b.U(1));
    }
    for (u32 i = m; i < 8; i++) {
        b.Skip(2); /* reserved_zero_2bits */
    }
    for (u32 i = 0; i < m && b.ok(); i++) {
        if (ptl->sub_layer_profile_present_flag[i] != 0) {
            ReadProfileFields(b, ptl->sub_layer[i]);
            b.Skip(H265_PTL_RESERVED_BITS);
        }
        if (ptl->sub_layer_level_present_flag[i] != 0) {
            ptl->sub_layer[i].level_idc = static_cast<u8>(b.U(8));
        }
    }
    return b.ok() ? 1 : 0;
}

u32 H265Parser::ParseHRDParam(JVQV_H265_HRD_PARAMS *hrd, u8 commonInfPresentFlag, u8 maxNumSubLayersMinus1)
{
    if (hrd == nullptr) {
        return 0;
    }
    memset(hrd, 0, sizeof(*hrd));
    hrd->initial_cpb_removal_delay_length_minus1 = 23;
    hrd->au_cpb_removal_delay_length_minus1 = 23;
    hrd->dpb_output_delay_length_minus1 = 23;
    jvqvparse::Bits b(reader_);
    if (commonInfPresentFlag != 0) {
        hrd->nal_hrd_parameters_present_flag = static_cast<u8>(b.U(1));
        hrd->vcl_hrd_parameters_present_flag = static_cast<u8>(b.U(1));
        if (hrd->nal_hrd_parameters_present_flag != 0 || hrd->vcl_hrd_parameters_present_flag != 0) {
            hrd->sub_pic_hrd_params_present_flag = static_cast<u8>(b.U(1));
            if (hrd->sub_pic_hrd_params_present_flag != 0) {
                hrd->tick_divisor_minus2 = static_cast<u8>(b.U(8));
                hrd->du_cpb_removal_delay_increment_length_minus1 = static_cast<u8>(b.U(5));
                hrd->sub_pic_cpb_params_in_pic_timing_sei_flag = static_cast<u8>(b.U(1));
                hrd->dpb_output_delay_du_length_minus1 = static_cast<u8>(b.U(5));
            }
            hrd->bit_rate_scale = static_cast<u8>(b.U(4));
            hrd->cpb_size_scale = static_cast<u8>(b.U(4));
            if (hrd->sub_pic_hrd_params_present_flag != 0) {
                hrd->cpb_size_du_scale = static_cast<u8>(b.U(4));
            }
            hrd->initial_cpb_removal_delay_length_minus1 = static_cast<u8>(b.U(5));
            hrd->au_cpb_removal_delay_length_minus1 = static_cast<u8>(b.U(5));
            hrd->dpb_output_delay_length_minus1 = static_cast<u8>(b.U(5));
        }
    }
    const u32 layers = maxNumSubLayersMinus1 < JVQV_H265_HRD_SUB_LAYERS ? maxNumSubLayersMinus1 + 1u
                                                                         : JVQV_H265_HRD_SUB_LAYERS;
    for (u32 i = 0; i < layers && b.ok(); i++) {
        hrd->fixed_pic_rate_general_flag[i] = static_cast<u8>(b.U(1));
        hrd->fixed_pic_rate_within_cvs_flag[i] =
            hrd->fixed_pic_rate_general_flag[i] != 0 ? 1 : static_cast<u8>(b.U(1));
        if (hrd->fixed_pic_rate_within_cvs_flag[i] != 0) {
            if (!UeAtMost(b, hrd->elemental_duration_in_tc_minus1[i], H265_MAX_ELEMENTAL_DURATION)) {
                break;
            }
        } else {
            hrd->low_delay_hrd_flag[i] = static_cast<u8>(b.U(1));
        }
        if (hrd->low_delay_hrd_flag[i] == 0 && !UeAtMost(b, hrd->cpb_cnt_minus1[i], H265_MAX_CPB_CNT_MINUS1)) {
            break;
        }
        const u8 cpbCnt = static_cast<u8>(hrd->cpb_cnt_minus1[i]);
        if (hrd->nal_hrd_parameters_present_flag != 0) {
            (void)ParseSubLayerHRDParam(&hrd->sub_layer[i], cpbCnt, hrd->sub_pic_hrd_params_present_flag);
        }
        if (hrd->vcl_hrd_parameters_present_flag != 0) {
            (void)ParseSubLayerHRDParam(&hrd->sub_layer[i], cpbCnt, hrd->sub_pic_hrd_params_present_flag);
        }
    }
    return 1;
}

u32 H265Parser::ParseSubLayerHRDParam(JVQV_H265_SUB_LAYER_HRD_PARAMS *rec, u8 cpbCntMinus1,
                                      u8 subPicHrdParamsPresentFlag)
{
    if (rec == nullptr) {
        return 0;
    }
    jvqvparse::Bits b(reader_);
    for (u32 i = 0; i <= cpbCntMinus1 && i < JVQV_H265_MAX_CPB; i++) {
        if (!UeAtMost(b, rec->bit_rate_value_minus1[i], UE_INVALID - 1u) ||
            !UeAtMost(b, rec->cpb_size_value_minus1[i], UE_INVALID - 1u)) {
            break;
        }
        if (subPicHrdParamsPresentFlag != 0 &&
            (!UeAtMost(b, rec->cpb_size_du_value_minus1[i], UE_INVALID - 1u) ||
             !UeAtMost(b, rec->bit_rate_du_value_minus1[i], UE_INVALID - 1u))) {
            break;
        }
        rec->cbr_flag[i] = static_cast<u8>(b.U(1));
    }
    return 1;
}

u32 H265Parser::ParseSps()
{
    JVQV_H265_SPS &s = sps_;
    memset(&s, 0, sizeof(s));
    jvqvparse::Bits b(reader_);
    b.Skip(4); /* sps_video_parameter_set_id */
    s.sps_max_sub_layers_minus1 = static_cast<u8>(b.U(3));
    s.sps_temporal_id_nesting_flag = static_cast<u8>(b.U(1));
    if (!b.ok() || ParseProfileTierLevel(&s.profile_tier_level, s.sps_max_sub_layers_minus1) == 0) {
        PARSE_ERR("error parsing sps");
        return 1;
    }
    if (!UeAtMost(b, s.sps_seq_parameter_set_id, H265_MAX_SPS_ID) ||
        !UeAtMost(b, s.chroma_format_idc, H265_MAX_CHROMA_FORMAT)) {
        return 1;
    }
    if (s.chroma_format_idc == 3) {
        s.separate_colour_plane_flag = static_cast<u8>(b.U(1));
    }
    for (u16 *side : {&s.pic_width_in_luma_samples, &s.pic_height_in_luma_samples}) {
        const u32 v = b.Ue();
        if (!b.ok()) {
            (void)UeFailed();
            return 1;
        }
        if (v < 1 || v > JVQV_H265_MAX_PIC_SIDE) {
            PARSE_ERR("value[%d] not in valid range[%d, %d]", static_cast<i32>(v), 1,
                      static_cast<i32>(JVQV_H265_MAX_PIC_SIDE));
            return 1;
        }
        *side = static_cast<u16>(v);
    }
    s.conformance_window_flag = static_cast<u8>(b.U(1));
    if (s.conformance_window_flag != 0) {
        s.conf_win_left_offset = b.Ue();
        s.conf_win_right_offset = b.Ue();
        s.conf_win_top_offset = b.Ue();
        s.conf_win_bottom_offset = b.Ue();
    }
    u32 lsb = 0;
    if (!UeAtMost(b, s.bit_depth_luma_minus8, H265_MAX_BIT_DEPTH_MINUS8) ||
        !UeAtMost(b, s.bit_depth_chroma_minus8, H265_MAX_BIT_DEPTH_MINUS8) ||
        !UeAtMost(b, lsb, H265_MAX_LOG2_POC_LSB_MINUS4)) {
        return 1;
    }
    s.log2_max_pic_order_cnt_lsb_minus4 = static_cast<u8>(lsb);
    s.width = s.pic_width_in_luma_samples;
    s.height = s.pic_height_in_luma_samples;
    s.valid = 1;
    return 0;
}

u32 H265Parser::GetIfrmInfo(NuviVideoCodecIfrmInfo &info)
{
    if (decoded_ == 0) {
        PARSE_ERR("Not in decoded state");
        return 1;
    }
    info.bitsInPocLsb = sps_.log2_max_pic_order_cnt_lsb_minus4 + 4u;
    JVQV_TRACE(JVQV_TRACE_INFO, "bitsInPocLsb[%u]", info.bitsInPocLsb);
    return 0;
}

u32 H265Parser::DecodeSliceHeader(JVQV_H265_SLICE_HEADER_PARSER_PARAM param, JVQV_H265_SLICE_HEADER &header)
{
    if (param.data == nullptr || param.length <= 5) {
        PARSE_ERR("buffer is empty or buffLen is too small");
        return 1;
    }
    memset(&reader_, 0, sizeof(reader_));
    const u32 scLen = jvqvparse::LeadingStartCode(param.data, param.length);
    const u32 nalType = scLen != 0 ? ((param.data[scLen] >> 1) & 0x3Fu) : 0u;
    if (nalType != H265_NAL_TRAIL_R && nalType != H265_NAL_TSA_N) {
        PARSE_ERR("invalid nalType[%d]", static_cast<i32>(nalType));
        return 1;
    }
    /* First slice segments of P or I pictures with PPS 0, no extra slice
     * header bits, no output flag and no separate colour planes. */
    bit_reader_init(&reader_, param.data + scLen + 2, param.length - scLen - 2);
    jvqvparse::Bits b(reader_);
    header.first_slice_segment_in_pic_flag = b.U(1);
    header.slice_pic_parameter_set_id_bit = b.U(1);
    header.slice_type_bits = b.U(3);
    header.slice_pic_order_cnt_lsb = b.U(param.bitsInPocLsb);
    if (!b.ok()) {
        PARSE_ERR("slice header ends early");
        return 1;
    }
    JVQV_TRACE(JVQV_TRACE_DEBUG, "H265 parse slice header, get pic_order_cnt_lsb[%d]",
               static_cast<i32>(header.slice_pic_order_cnt_lsb));
    return 0;
}
