/*
 * The H.264 SPS and PPS readers of the decode path. Each reads its unit
 * through the parsers' bit reader (emulation-prevention bytes dropped, never
 * past the unit's end) in steps that answer 0 or a failure code. The slice
 * header reads are in jvqv_codec_slice_header.cpp.
 */
#include <string.h>

#include "jvqv_codec_param_set.h"
#include "jvqv_codec_parser_internal.h"
#include "jvqv_trace.h"

using jvqvparse::Bits;

// Turns one SPS or PPS unit into the caller's parameter struct. Both entry points set a bit reader
// on the unit's payload, read and check the id, then hand the same reader from step to step, so
// the steps must run in stream order and none may follow one that failed. The steps test b.ok()
// after a group of reads, and a failed step ends the entry point with a trace of its code and bit
// position. Nothing is kept between calls.
#define PS_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define PS_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
// The do/while wrapper makes the two calls one statement, so the macro also works as the body of
// an if without braces.
#define PS_NULL_REPORT(name)                                  \
    do {                                                      \
        PS_ERR_TRACE("%s is NULL!", (name));                  \
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", (name));      \
    } while (0)
// The bound traced is the first value refused, not the largest one allowed; UeWithin therefore
// passes max + 1.
#define PS_LIMIT_TRACE(name, value, boundName, bound) \
    PS_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", (name), (u32)(value), (boundName), (u32)(bound))
#define PS_INVALID_TRACE(name, a, b) PS_ERR_TRACE("%s is Invalid![0x%x][0x%x]", (name), (u32)(a), (u32)(b))

namespace {

constexpr u32 PS_FAIL = 1;
constexpr u32 H264_PPS_MAP_TYPE_RUN_LENGTH = 0;
constexpr u32 H264_PPS_MAP_TYPE_FOREGROUND = 2;
constexpr u32 H264_PPS_MAP_TYPE_CHANGING_LAST = 5;
constexpr u32 H264_PPS_MAP_TYPE_EXPLICIT = 6;

/* A reader over the payload of the unit whose one-byte header is at nalu. */
void InitUnitReader(JVQV_BIT_READER &reader, const u8 *nalu, u32 naluLen)
{
    // nalu must point at the header byte, past any start code. A unit of one byte or less gets a
    // payload length of 0, so the first read from it fails.
    bit_reader_init(&reader, nalu + 1, jvqvparse::NalPayloadLength(nalu, naluLen, 1));
}

/* Position in the unit, counted from its header byte. */
u32 UnitBits(const Bits &b) { return 8u + b.Consumed(); }

/* One ue(v) element; false, with the limit trace, when it is above max. */
bool UeWithin(Bits &b, u32 &out, u32 max, const char *name, const char *boundName)
{
    // A read that fails is not reported here: the answer is still true, because only a value above
    // max gives false. Callers have to test b.ok() themselves before they trust the value.
    out = b.Ue();
    if (b.ok() && out > max) {
        PS_LIMIT_TRACE(name, out, boundName, max + 1u);
        return false;
    }
    return true;
}

/* One scaling list, read and discarded. */
u32 JVQV_CodecScaling_List(u32 size, Bits &b)
{
    // The values are of no use here, but the list has to be walked to bring the reader to the
    // fields behind it. Both scales start at 8, the start value the standard sets.
    i32 lastScale = 8, nextScale = 8;
    for (u32 j = 0; j < size; j++) {
        // Once nextScale is 0 the stream holds no more deltas for this list, so the remaining
        // rounds read nothing.
        if (nextScale != 0) {
            const i32 delta = b.Se();
            if (!b.ok()) {
                return PS_FAIL;
            }
            // Wraps the sum into 0..255 even when it is negative: lastScale 8 with delta -10 gives
            // -2, then 254. The 64-bit sum keeps a very large delta from overflowing.
            nextScale = static_cast<i32>(((static_cast<i64>(lastScale) + delta) % 256 + 256) % 256);
        }
        lastScale = nextScale == 0 ? lastScale : nextScale;
    }
    return 0;
}

/* The chroma block of the high profiles. */
u32 JVQV_CodecH264HPGetSPS(Bits &b, JVQV_CODEC_H264_SPS_S *sps)
{
    // Called only for profiles that H264HasChromaInfo accepts; in other streams these fields do
    // not exist and reading them would shift all that follows.
    const u32 chroma = b.Ue();
    sps->chroma_format_idc = chroma;
    if (chroma == 3) {
        sps->separate_colour_plane_flag = b.U(1);
    }
    const u32 lumaMinus8 = b.Ue();
    // Only 8-bit samples are accepted, so both depth fields must be 0; a 10-bit stream has 2 here
    // and is refused.
    if (lumaMinus8 != 0) {
        PS_INVALID_TRACE("bitDepthLumaMinus8", lumaMinus8, 0);
        return PS_FAIL;
    }
    const u32 chromaMinus8 = b.Ue();
    if (chromaMinus8 != 0) {
        PS_INVALID_TRACE("bitDepthChromaMinus8", chromaMinus8, 0);
        return PS_FAIL;
    }
    sps->qpprime_y_zero_transform_bypass_flag = b.U(1);
    sps->seq_scaling_matrix_present_flag = b.U(1);
    if (sps->seq_scaling_matrix_present_flag != 0) {
        /* Twelve lists for 4:4:4, eight otherwise; the last ones are 8x8. */
        const u32 lists = chroma != 3 ? 8u : 12u;
        for (u32 i = 0; i < lists && b.ok(); i++) {
            // Each list has a presence bit of its own, and an absent list takes no further bits.
            // With chroma 1 that makes up to six lists of 16 entries and two of 64; with chroma 3,
            // six of each.
            if (b.U(1) != 0 && JVQV_CodecScaling_List(i < 6 ? 16u : 64u, b) != 0) {
                return PS_FAIL;
            }
        }
    }
    return b.ok() ? 0 : PS_FAIL;
}

/* frame_num and the picture order fields. */
u32 JVQV_CodecH264GetSPSCommon(Bits &b, JVQV_CODEC_H264_SPS_S *sps)
{
    sps->log2_max_frame_num_minus4 = b.Ue();
    const u32 pocType = b.Ue();
    sps->pic_order_cnt_type = pocType;
    // Types 0 and 1 bring different fields; for type 2 the stream has none, so the reader is
    // already at the reference frame count.
    if (pocType == 0) {
        sps->log2_max_pic_order_cnt_lsb_minus4 = b.Ue();
    } else if (pocType == 1) {
        sps->delta_pic_order_always_zero_flag = b.U(1);
        sps->offset_for_non_ref_pic = b.Se();
        sps->offset_for_top_to_bottom_field = b.Se();
        u32 cycle = 0;
        // The bound also limits the loop below, whose length comes from the stream.
        if (!UeWithin(b, cycle, JVQV_H264_POC_CYCLE_MAX, "picOrderCntCycle", "(256) + 1")) {
            return PS_FAIL;
        }
        sps->num_ref_frames_in_pic_order_cnt_cycle = cycle;
        // The offsets are read only to move past them. Testing b.ok() each round ends the loop as
        // soon as the unit runs out.
        for (u32 i = 0; i < cycle && b.ok(); i++) {
            (void)b.Se(); /* offset_for_ref_frame */
        }
    }
    return b.ok() ? 0 : PS_FAIL;
}

/* Reference frames and picture size. */
u32 JVQV_CodecH264GetSPSCommon2(Bits &b, JVQV_CODEC_H264_SPS_S *sps)
{
    u32 refFrames = 0;
    if (!UeWithin(b, refFrames, JVQV_CODEC_H264_MAX_REF_FRAMES, "seqParamSet->numRefFrames", "16 + 1")) {
        return PS_FAIL;
    }
    sps->num_ref_frames = refFrames;
    sps->gaps_in_frame_num_value_allowed_flag = b.U(1);
    sps->pic_width_in_mbs_minus1 = static_cast<i16>(b.Ue());
    sps->pic_height_in_map_units_minus1 = static_cast<i16>(b.Ue());
    const u32 frameMbsOnly = b.U(1);
    // Tested before frameMbsOnly is used, since its value decides whether another bit follows.
    if (!b.ok()) {
        return PS_FAIL;
    }
    sps->frame_mbs_only_flag = frameMbsOnly;
    if (frameMbsOnly == 0) {
        sps->mb_adaptive_frame_field_flag = b.U(1);
        PS_INFO_TRACE("SPS Param Set!bits[%u]", UnitBits(b));
    }
    // Reading stops here; the direct inference flag, cropping and VUI that come later in an SPS
    // are not needed by this struct.
    return b.ok() ? 0 : PS_FAIL;
}

/* The slice groups. */
u32 JVQV_CodecH264GetPPSCommon(Bits &b, JVQV_CODEC_H264_PPS_S *pps)
{
    /* The group tables hold eight groups. */
    u32 groupsMinus1 = 0;
    // This check keeps the indices of the loops below inside the group tables: at most 7 here
    // means at most eight groups. The b.ok() test is needed as well, because UeWithin passes a
    // failed read.
    if (!UeWithin(b, groupsMinus1, JVQV_CODEC_H264_SLICE_GROUPS - 1u, "picParamSet->numSliceGroupsMinus1",
                  "(7) + 1") ||
        !b.ok()) {
        return PS_FAIL;
    }
    pps->num_slice_groups_minus1 = groupsMinus1;
    // With a single slice group the stream has no map type, so the next field already belongs to
    // JVQV_CodecH264GetPPSCommon2.
    if (groupsMinus1 == 0) {
        return 0;
    }
    const u32 mapType = b.Ue();
    pps->slice_group_map_type = mapType;
    if (mapType == H264_PPS_MAP_TYPE_RUN_LENGTH) {
        // There is a run length for each group, hence the <=. With groupsMinus1 at 2, three values
        // are read.
        for (u32 i = 0; i <= groupsMinus1; i++) {
            pps->run_length_minus1[i] = b.Ue();
        }
    } else if (mapType == H264_PPS_MAP_TYPE_FOREGROUND) {
        // The last group is the background and has no rectangle, hence the <. With groupsMinus1 at
        // 2, two corner pairs are read.
        for (u32 i = 0; i < groupsMinus1; i++) {
            pps->top_left[i] = b.Ue();
            pps->bottom_right[i] = b.Ue();
        }
    } else if (mapType > H264_PPS_MAP_TYPE_FOREGROUND && mapType <= H264_PPS_MAP_TYPE_CHANGING_LAST) {
        pps->slice_group_change_direction_flag = b.U(1);
        PS_INFO_TRACE("PPS: slice_group_change_direction_flag:%d, %d, %d",
                      static_cast<i32>(pps->slice_group_change_direction_flag), static_cast<i32>(UnitBits(b)), 1);
        pps->slice_group_change_rate_minus1 = b.Ue();
    } else if (mapType == H264_PPS_MAP_TYPE_EXPLICIT) {
        PS_INFO_TRACE("pps: the slice_group_map_type is 6, not support");
    }
    return b.ok() ? 0 : PS_FAIL;
}

/* Reference indices, weighting, QP and the flags after them. */
u32 JVQV_CodecH264GetPPSCommon2(Bits &b, JVQV_CODEC_H264_PPS_S *pps)
{
    u32 l0 = 0, l1 = 0;
    // The two limits have failure codes of their own, but they reach only the trace:
    // JVQV_CodecH264GetPicParamSet answers PS_FAIL for either.
    if (!UeWithin(b, l0, JVQV_CODEC_H264_MAX_REF_IDX, "picParamSet->numRefIdxL0ActiveMinus1", "((15) + 1)")) {
        return JVQV_CODEC_ERR_PPS_REF_IDX_L0;
    }
    pps->num_ref_idx_l0_active_minus1 = l0;
    if (!UeWithin(b, l1, JVQV_CODEC_H264_MAX_REF_IDX, "picParamSet->numRefIdxL1ActiveMinus1", "((15) + 1)")) {
        return JVQV_CODEC_ERR_PPS_REF_IDX_L1;
    }
    pps->num_ref_idx_l1_active_minus1 = l1;
    pps->weighted_pred_flag = b.U(1);
    PS_INFO_TRACE("PPS: weighted_pred_flag:%d, %d, %d", static_cast<i32>(pps->weighted_pred_flag),
                  static_cast<i32>(UnitBits(b)), 1);
    pps->weighted_bipred_idc = b.U(2);
    PS_INFO_TRACE("PPS: weighted_bipred_idc:%d, %d, %d", static_cast<i32>(pps->weighted_bipred_idc),
                  static_cast<i32>(UnitBits(b)), 2);
    pps->pic_init_qp_minus26 = b.Se();
    pps->pic_init_qs_minus26 = b.Se();
    pps->chroma_qp_index_offset = b.Se();
    pps->deblocking_filter_control_present_flag = b.U(1);
    PS_INFO_TRACE("PPS: deblocking_filter_control_present_flag:%d",
                  static_cast<i32>(pps->deblocking_filter_control_present_flag));
    pps->constrained_intra_pred_flag = b.U(1);
    PS_INFO_TRACE("PPS: constrained_intra_pred_flag:%d", static_cast<i32>(pps->constrained_intra_pred_flag));
    pps->redundant_pic_cnt_present_flag = b.U(1);
    PS_INFO_TRACE("PPS: redundant_pic_cnt_present_flag:%d", static_cast<i32>(pps->redundant_pic_cnt_present_flag));
    PS_INFO_TRACE("PPS: code:%d, bits[%u]", b.ok() ? 0 : 1, UnitBits(b));
    // One test covers the reads since the slice groups. Optional fields that a high-profile PPS
    // may carry after this point are left unread.
    return b.ok() ? 0 : PS_FAIL;
}

}  // namespace

extern "C" {

// The struct is filled as the reading goes on, so after a failure it may be partly written. Fields
// that the stream leaves out are not touched and keep what the caller put there.
u32 JVQV_CodecH264GetSeqParamSet(const u8 *nalu, u32 naluLen, JVQV_CODEC_H264_SPS_S *seqParamSet)
{
    if (nalu == nullptr) {
        PS_NULL_REPORT("stream");
        return PS_FAIL;
    }
    if (seqParamSet == nullptr) {
        PS_NULL_REPORT("seqParamSet");
        return PS_FAIL;
    }
    JVQV_BIT_READER reader;
    InitUnitReader(reader, nalu, naluLen);
    Bits b(reader);
    const u32 profile = b.U(8);
    const u32 constraints = b.U(8);
    const u32 level = b.U(8);
    const u32 seqId = b.Ue();
    // Tested before the first write to the caller's struct, so a unit too short for its id changes
    // nothing.
    if (!b.ok()) {
        PS_INVALID_TRACE("ret", PS_FAIL, UnitBits(b));
        return PS_FAIL;
    }
    if (seqId > JVQV_CODEC_H264_MAX_SPS_ID) {
        PS_LIMIT_TRACE("seqId", seqId, "(32)", JVQV_CODEC_H264_MAX_SPS_ID + 1u);
        return PS_FAIL;
    }
    JVQV_CODEC_H264_SPS_S *sps = seqParamSet;
    sps->profile_idc = profile;
    sps->level_idc = level;
    // The flags sit from the top bit down: constraints 0xC0 gives set0 and set1 as 1, set2 as 0
    // and the low five as 0.
    sps->constraint_set0_flag = (constraints >> 7) & 1u;
    sps->constraint_set1_flag = (constraints >> 6) & 1u;
    sps->constraint_set2_flag = (constraints >> 5) & 1u;
    sps->constraint_flags_low5 = constraints & 0x1Fu;
    sps->seq_parameter_set_id = seqId;
    u32 ret = 0;
    if (jvqvparse::H264HasChromaInfo(profile)) {
        ret = JVQV_CodecH264HPGetSPS(b, sps);
        if (ret != 0) {
            PS_INVALID_TRACE("ret", ret, UnitBits(b));
            return PS_FAIL;
        }
    }
    ret = JVQV_CodecH264GetSPSCommon(b, sps);
    PS_INFO_TRACE("SPS Param Set! code1 [%u]", ret);
    // The second step starts where the first one stopped, so it makes sense only after a success.
    if (ret == 0) {
        ret = JVQV_CodecH264GetSPSCommon2(b, sps);
    }
    if (ret != 0) {
        PS_INVALID_TRACE("ret", ret, UnitBits(b));
        return PS_FAIL;
    }
    return 0;
}

// The struct comes first here, unlike in JVQV_CodecH264GetSeqParamSet, where it comes last.
u32 JVQV_CodecH264GetPicParamSet(JVQV_CODEC_H264_PPS_S *picParamSet, const u8 *nalu, u32 naluLen)
{
    if (nalu == nullptr) {
        PS_NULL_REPORT("pucNalu");
        return PS_FAIL;
    }
    if (picParamSet == nullptr) {
        PS_NULL_REPORT("picParamSet");
        return PS_FAIL;
    }
    JVQV_BIT_READER reader;
    InitUnitReader(reader, nalu, naluLen);
    Bits b(reader);
    const u32 ppsId = b.Ue();
    if (!b.ok()) {
        PS_INVALID_TRACE("ret", PS_FAIL, UnitBits(b));
        return PS_FAIL;
    }
    // This failure has its own code for the caller; the others in this function answer PS_FAIL.
    if (ppsId > JVQV_CODEC_H264_MAX_PPS_ID) {
        PS_LIMIT_TRACE("ppsId", ppsId, "((255) + 1)", JVQV_CODEC_H264_MAX_PPS_ID + 1u);
        return JVQV_CODEC_ERR_PPS_ID;
    }
    JVQV_CODEC_H264_PPS_S *pps = picParamSet;
    // Cleared only once the id is accepted, so a refused id leaves the caller's struct as it was.
    // Fields the stream leaves out, such as the group tables of a single-group PPS, then read as
    // 0.
    memset(pps, 0, sizeof(*pps));
    pps->pic_parameter_set_id = ppsId;
    pps->seq_parameter_set_id = b.Ue() & 0x1Fu;
    pps->entropy_coding_mode_flag = b.U(1);
    PS_INFO_TRACE("PPS: entropy_coding_mode:%d, %d, %d", static_cast<i32>(pps->entropy_coding_mode_flag),
                  static_cast<i32>(UnitBits(b)), 1);
    pps->bottom_field_pic_order_in_frame_present_flag = b.U(1);
    PS_INFO_TRACE("PPS: pic_order_present_flag:%d, %d, %d",
                  static_cast<i32>(pps->bottom_field_pic_order_in_frame_present_flag), static_cast<i32>(UnitBits(b)),
                  1);
    u32 ret = JVQV_CodecH264GetPPSCommon(b, pps);
    if (ret == 0) {
        ret = JVQV_CodecH264GetPPSCommon2(b, pps);
    }
    if (ret != 0) {
        PS_INVALID_TRACE("ret", ret, UnitBits(b));
        return PS_FAIL;
    }
    return 0;
}

}  // extern "C"
