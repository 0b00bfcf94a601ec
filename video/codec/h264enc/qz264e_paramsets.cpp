// Sequence and picture parameter sets as this encoder sets and writes them
// (7.3.2.1, 7.3.2.2), the level of a stream (Table A-1), the SVC prefix NAL
// unit (G.7.3.1.1, G.7.3.2.12) and the temporal-layer pattern of P pictures.
// The records live in every slice context and are regenerated after each
// accepted set command.
#include <math.h>

#include "qz264e_internal.h"

// Default scaling lists of Tables 7-3 and 7-4, in the tables' index order.
// The encoder signals flat matrices; these are never selected.
const uint8_t CQM_FLAT_8_TABLE[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
};
const uint8_t CQM_JVT_4I_TABLE[16] = {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42};
const uint8_t CQM_JVT_4P_TABLE[16] = {10, 14, 14, 20, 20, 20, 24, 24, 24, 24, 27, 27, 27, 30, 30, 34};
const uint8_t CQM_JVT_8I_TABLE[64] = {
    6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23, 23, 23, 23, 23, 23, 25,
    25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31,
    31, 31, 31, 31, 31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42,
};
const uint8_t CQM_JVT_8P_TABLE[64] = {
    9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21, 21, 21, 21, 21, 21, 22,
    22, 22, 22, 22, 22, 22, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27,
    27, 27, 27, 27, 27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35,
};

// ---------------------------------------------------------------------------
// Level

namespace {
// One row of the level table. LevelOfSize walks the rows from the top and returns the first that
// fits, so they must stay sorted from the lowest level to the highest.
struct LevelLimits {
  int32_t idc;
  double maxMbps;  // macroblocks per second
  int64_t maxFs;   // macroblocks per frame
  int64_t maxBr;   // in units of the profile's bit-rate factor
};
// Table A-1 from level 4 on (the lowest level this encoder announces).
const LevelLimits kLevels[] = {
    {40, 245760, 8192, 20000},     {41, 245760, 8192, 50000},     {42, 522240, 8704, 50000},
    {50, 589824, 22080, 135000},   {51, 983040, 36864, 240000},   {52, 2073600, 36864, 240000},
    {60, 4177920, 139264, 240000}, {61, 8355840, 139264, 480000}, {62, 16711680, 139264, 800000},
};
}  // namespace

// Returns the lowest level whose frame size, side length, macroblock rate and bit rate all hold.
// 1920x1080 is 120 x 68 = 8160 macroblocks; at 30 pictures a second that makes 244800 a second,
// under the 245760 of level 40, while 60 pictures a second make 489600 and need level 42.
int32_t QZ264E_LevelOfSize(int32_t width, int32_t height, float frameRate, int32_t bitRate, int32_t profile) {
  const int64_t w = (static_cast<int64_t>(width) + 15) >> 4;
  const int64_t h = (static_cast<int64_t>(height) + 15) >> 4;
  const int64_t m = w * h;
  int32_t base = 40;
  if (m >= 8193 && m <= 8704) base = 42;
  if (m >= 8705 && m <= 9000) base = 50;
  // VCL bit-rate factor: 1000 bit/s, 1250 for the High profile.
  const int64_t brFactor = profile >= 100 ? 1250 : 1000;
  const size_t n = sizeof(kLevels) / sizeof(kLevels[0]);
  for (size_t i = 0; i < n; i++) {
    const LevelLimits &l = kLevels[i];
    if (l.idc < base) continue;
    // A side may not exceed sqrt(8 * maxFs) macroblocks, which keeps out very long, thin pictures
    // that pass the area test. For maxFs 8192 the bound is 256 macroblocks, or 4096 samples.
    const double side = sqrt(static_cast<double>(l.maxFs) * 8.0);
    if (m > l.maxFs || static_cast<double>(w) > side || static_cast<double>(h) > side) continue;
    // A frame rate of zero or less means unknown and skips this test, as a bit rate of zero or
    // less skips the next one.
    if (frameRate > 0.0f && static_cast<double>(m) * frameRate > l.maxMbps) continue;
    // bitRate counts thousands of bits a second. At level 40 the High profile allows 20000 * 1250,
    // so 25000 passes and 25001 moves on to level 41. The product is formed in 64 bits because it
    // leaves the 32-bit range above about 2.1 million.
    if (bitRate > 0 && static_cast<int64_t>(bitRate) * 1000 > l.maxBr * brFactor) continue;
    return l.idc;
  }
  // A stream beyond each row's limits is not refused; it is announced at the highest level of the
  // table.
  return kLevels[n - 1].idc;
}

// ---------------------------------------------------------------------------
// Records

void QZ264E_GenerateSPS(QZ264E_SLICE_CONTEXT *ctx) {
  // Rebuilds the whole sequence record from the configuration. It has to run before
  // QZ264E_GeneratePPS, which takes its picture parameter set id from this record.
  const IQZ264E_CTRL_PARAM &c = ctx->cfg.stCtrl;
  QZ264E_SPS *sps = &ctx->stSps;
  sps->profile_idc = static_cast<uint8_t>(c.eProfile);
  sps->constraint_set0_flag = c.eProfile == 66 ? 1 : 0;
  sps->constraint_set1_flag = 0;
  sps->constraint_set2_flag = 0;
  sps->constraint_set3_flag = 0;
  // A configured level above zero is taken as it is, without a check against the limits. Otherwise
  // the level is derived, from the larger of peak and target rate so that the peak fits too.
  int32_t level = ctx->cfg.iLevelIdc;
  if (level <= 0) {
    int32_t rate = c.iMaxBitRate > c.iBitRate ? c.iMaxBitRate : c.iBitRate;
    level = QZ264E_LevelOfSize(c.iImgWidth, c.iImgHeight, c.fFrameRate, rate, c.eProfile);
  }
  sps->level_idc = static_cast<uint8_t>(level);
  sps->seq_parameter_set_id = 0;
  sps->qpprime_y_zero_transform_bypass_flag = 0;

  // Sizes round up to whole macroblocks: 1080 lines give 68 rows, and the 8 surplus lines are
  // cropped below.
  const int32_t widthMbs = (c.iImgWidth + 15) >> 4;
  const int32_t heightMbs = (c.iImgHeight + 15) >> 4;
  const int32_t refs = ctx->cfg.iRefNum;
  int32_t range = refs + 1;
  if (c.iKeyInterval == 0 && widthMbs - 1 > range) range = widthMbs - 1;
  uint32_t log2Frame = 4;
  // Finds the smallest exponent, from 4 up to the standard's maximum of 16, whose power of two
  // exceeds the range. With no key interval and 120 macroblock columns the range is 119: 32 and 64
  // are too small, 128 is enough, so the exponent is 7.
  if (range > 15) {
    log2Frame = 5;
    while (log2Frame < 16 && (1 << log2Frame) <= range) log2Frame++;
  }
  sps->log2_max_frame_num = static_cast<uint8_t>(log2Frame);
  sps->pic_order_cnt_type = 0;
  sps->log2_max_pic_order_cnt_lsb = 4;
  sps->num_ref_frames = static_cast<uint8_t>(refs);
  sps->gaps_in_frame_num_value_allowed_flag = 0;
  // Hierarchy 2 runs the same pattern on the pictures it does not exempt:
  // its anchors reference as far back as those of hierarchy 1.
  if (c.iHierarchicalFlag == 1 || c.iHierarchicalFlag == 2 || c.svcExtensionFlag == 1) {
    // Layered patterns refer further back than the plain one, so the decoder must hold more
    // pictures: one extra for three layers and a fixed four for four layers. Two layers keep the
    // configured number.
    if (c.temporalLayerNum == 3) sps->num_ref_frames = static_cast<uint8_t>(refs + 1);
    if (c.temporalLayerNum == 4) sps->num_ref_frames = 4;
    // Dropping an upper layer that contains reference pictures leaves holes in frame_num. The flag
    // tells a decoder to accept them and not to treat them as lost pictures.
    sps->gaps_in_frame_num_value_allowed_flag = 1;
  }
  sps->pic_width_in_mbs = static_cast<uint16_t>(widthMbs);
  sps->pic_height_in_map_units = static_cast<uint16_t>(heightMbs);
  sps->frame_mbs_only_flag = 1;
  sps->mb_adaptive_frame_field_flag = 0;
  sps->direct_8x8_inference_flag = 1;
  // Crop to the size inside the 16-sample grid, at the right and bottom.
  sps->crop_left = 0;
  sps->crop_top = 0;
  // Cropping is kept in luma samples here and halved by QZ264E_WriteSPS, because 4:2:0 frames
  // count it in steps of two. For 1080 lines that is 68 * 16 - 1080 = 8, written as 4.
  sps->crop_right = static_cast<uint32_t>(widthMbs * 16 - c.iImgWidth);
  sps->crop_bottom = static_cast<uint32_t>(heightMbs * 16 - c.iImgHeight);
  sps->frame_cropping_flag = (sps->crop_right != 0 || sps->crop_bottom != 0) ? 1 : 0;
  sps->vui_parameters_present_flag = 0;
}

void QZ264E_GeneratePPS(QZ264E_SLICE_CONTEXT *ctx) {
  // Rebuilds the picture record. Fields that QZ264E_WritePPS codes minus one must be at least 1
  // here, which for the list 0 default means that iRefNum may not be 0.
  const IQZ264E_CTRL_PARAM &c = ctx->cfg.stCtrl;
  QZ264E_PPS *pps = &ctx->stPps;
  pps->pic_parameter_set_id = ctx->stSps.seq_parameter_set_id;
  pps->seq_parameter_set_id = 0;
  pps->entropy_coding_mode_flag = c.bCabac ? 1 : 0;
  pps->bottom_field_pic_order_in_frame_present_flag = 0;
  // One slice group means that no group map follows in the syntax, so the writer leaves
  // slice_group_map_type out.
  pps->num_slice_groups = 1;
  pps->slice_group_map_type = 1;
  pps->num_ref_idx_l0_default_active = static_cast<uint8_t>(ctx->cfg.iRefNum);
  pps->num_ref_idx_l1_default_active = 1;
  pps->weighted_pred_flag = 0;
  pps->weighted_bipred_idc = 0;
  pps->pic_init_qp = 26;
  pps->pic_init_qs = 26;
  pps->chroma_qp_index_offset = static_cast<int8_t>(c.iChromaQpOffset);
  pps->deblocking_filter_control_present_flag = 1;
  pps->constrained_intra_pred_flag = 0;
  pps->redundant_pic_cnt_present_flag = 0;
  pps->transform_8x8_mode_flag = c.bDct8x8 ? 1 : 0;
  pps->scaling_preset = static_cast<int8_t>(ctx->stQuant.bScalingMatrix);
  // The eight entries are three intra and three inter 4x4 lists, then the intra and the inter 8x8
  // list. The flat table can serve both sizes since all its values are equal.
  if (pps->scaling_preset == 1) {
    const uint8_t *jvt[8] = {CQM_JVT_4I_TABLE, CQM_JVT_4I_TABLE, CQM_JVT_4I_TABLE, CQM_JVT_4P_TABLE,
                             CQM_JVT_4P_TABLE, CQM_JVT_4P_TABLE, CQM_JVT_8I_TABLE, CQM_JVT_8P_TABLE};
    for (int i = 0; i < 8; i++) pps->apScalingTables[i] = jvt[i];
  } else {
    for (int i = 0; i < 8; i++) pps->apScalingTables[i] = CQM_FLAT_8_TABLE;
  }
}

// ---------------------------------------------------------------------------
// Writers

void QZ264E_WriteSPS(QZ264E_BITWRITER *bw, const QZ264E_SPS *sps) {
  // Writes the payload without a NAL header. The field order is the bitstream syntax: a field
  // moved, added or left out makes a decoder misread everything after it.
  QZ264E_BsWriteBits(bw, 8, sps->profile_idc);
  QZ264E_BsWriteBits(bw, 1, sps->constraint_set0_flag);
  QZ264E_BsWriteBits(bw, 1, sps->constraint_set1_flag);
  QZ264E_BsWriteBits(bw, 1, sps->constraint_set2_flag);
  QZ264E_BsWriteBits(bw, 1, sps->constraint_set3_flag);
  QZ264E_BsWriteBits(bw, 4, 0);
  QZ264E_BsWriteBits(bw, 8, sps->level_idc);
  QZ264E_WriteUe(bw, sps->seq_parameter_set_id);
  // These fields exist in the syntax of the High profiles only. A Baseline or Main decoder would
  // take them for the fields that follow.
  if (sps->profile_idc > 99) {
    QZ264E_WriteUe(bw, 1);  // chroma_format_idc 4:2:0
    QZ264E_WriteUe(bw, 0);  // bit_depth_luma_minus8
    QZ264E_WriteUe(bw, 0);  // bit_depth_chroma_minus8
    QZ264E_BsWriteBits(bw, 1, sps->qpprime_y_zero_transform_bypass_flag);
    QZ264E_BsWriteBits(bw, 1, 0);  // seq_scaling_matrix_present_flag
  }
  // Coded as the distance from 4, so a value below 4 would wrap around as unsigned. GenerateSPS
  // delivers 4 to 16.
  QZ264E_WriteUe(bw, sps->log2_max_frame_num - 4u);
  QZ264E_WriteUe(bw, sps->pic_order_cnt_type);
  if (sps->pic_order_cnt_type == 0) QZ264E_WriteUe(bw, sps->log2_max_pic_order_cnt_lsb - 4u);
  QZ264E_WriteUe(bw, sps->num_ref_frames);
  QZ264E_BsWriteBits(bw, 1, sps->gaps_in_frame_num_value_allowed_flag);
  QZ264E_WriteUe(bw, sps->pic_width_in_mbs - 1u);
  if (sps->frame_mbs_only_flag) {
    QZ264E_WriteUe(bw, sps->pic_height_in_map_units - 1u);
  } else {
    QZ264E_WriteUe(bw, sps->pic_height_in_map_units / 2u - 1u);
  }
  QZ264E_BsWriteBits(bw, 1, sps->frame_mbs_only_flag);
  if (!sps->frame_mbs_only_flag) QZ264E_BsWriteBits(bw, 1, sps->mb_adaptive_frame_field_flag);
  QZ264E_BsWriteBits(bw, 1, sps->direct_8x8_inference_flag);
  QZ264E_BsWriteBits(bw, 1, sps->frame_cropping_flag);
  if (sps->frame_cropping_flag) {
    // The syntax wants left, right, top, bottom, in units of two luma samples.
    QZ264E_WriteUe(bw, sps->crop_left / 2);
    QZ264E_WriteUe(bw, sps->crop_right / 2);
    QZ264E_WriteUe(bw, sps->crop_top / 2);
    QZ264E_WriteUe(bw, sps->crop_bottom / 2);
  }
  QZ264E_BsWriteBits(bw, 1, 0);  // vui_parameters_present_flag: no VUI is written
  QZ264E_BsRbspTrailingBits(bw);
}

void QZ264E_WritePPS(QZ264E_BITWRITER *bw, const QZ264E_PPS *pps) {
  // Writes the picture parameter set payload in syntax order. The QP fields go out relative to 26,
  // so the generated defaults cost one bit each.
  QZ264E_WriteUe(bw, pps->pic_parameter_set_id);
  QZ264E_WriteUe(bw, pps->seq_parameter_set_id);
  QZ264E_BsWriteBits(bw, 1, pps->entropy_coding_mode_flag);
  QZ264E_BsWriteBits(bw, 1, pps->bottom_field_pic_order_in_frame_present_flag);
  QZ264E_WriteUe(bw, pps->num_slice_groups - 1u);
  QZ264E_WriteUe(bw, pps->num_ref_idx_l0_default_active - 1u);
  QZ264E_WriteUe(bw, pps->num_ref_idx_l1_default_active - 1u);
  QZ264E_BsWriteBits(bw, 1, pps->weighted_pred_flag);
  QZ264E_BsWriteBits(bw, 2, pps->weighted_bipred_idc);
  QZ264E_WriteSe(bw, pps->pic_init_qp - 26);
  QZ264E_WriteSe(bw, pps->pic_init_qs - 26);
  QZ264E_WriteSe(bw, pps->chroma_qp_index_offset);
  QZ264E_BsWriteBits(bw, 1, pps->deblocking_filter_control_present_flag);
  QZ264E_BsWriteBits(bw, 1, pps->constrained_intra_pred_flag);
  QZ264E_BsWriteBits(bw, 1, pps->redundant_pic_cnt_present_flag);
  // This tail is optional, and a decoder detects it by finding data before the trailing bits.
  // Leaving it out loses nothing: without it the 8x8 transform is off, the lists are those of the
  // sequence set and the second chroma offset equals the first.
  if (pps->transform_8x8_mode_flag || pps->scaling_preset != 0) {
    QZ264E_BsWriteBits(bw, 1, pps->transform_8x8_mode_flag);
    QZ264E_BsWriteBits(bw, 1, pps->scaling_preset != 0 ? 1 : 0);
    if (pps->scaling_preset != 0) {
      // No list present: the fall-back rule gives the default lists.
      const int lists = 6 + 2 * static_cast<int>(pps->transform_8x8_mode_flag);
      // One zero flag for each list: six 4x4 lists, and two 8x8 lists more when the 8x8 transform
      // is on.
      for (int i = 0; i < lists; i++) QZ264E_BsWriteBits(bw, 1, 0);
    }
    QZ264E_WriteSe(bw, pps->chroma_qp_index_offset);  // second_chroma_qp_index_offset
  }
  QZ264E_BsRbspTrailingBits(bw);
}

// ---------------------------------------------------------------------------
// SVC signalling

void QZ264E_nal_unit_header_svc_extension(QZ264E_BITWRITER *bw, uint32_t idrFlag, uint32_t temporalId) {
  // Writes 23 bits. With the svc_extension_flag that the caller must have written first they fill
  // three whole bytes, so the payload starts byte aligned. temporalId has to fit in 3 bits;
  // CalcTemporalId gives 0 to 3.
  QZ264E_BsWriteBits(bw, 1, idrFlag);
  QZ264E_BsWriteBits(bw, 6, 0);  // priority_id
  QZ264E_BsWriteBits(bw, 1, 1);  // no_inter_layer_pred_flag
  QZ264E_BsWriteBits(bw, 3, 0);  // dependency_id
  QZ264E_BsWriteBits(bw, 4, 0);  // quality_id
  QZ264E_BsWriteBits(bw, 3, temporalId);
  QZ264E_BsWriteBits(bw, 1, 0);  // use_ref_base_pic_flag
  QZ264E_BsWriteBits(bw, 1, 1);  // discardable_flag
  QZ264E_BsWriteBits(bw, 1, 1);  // output_flag
  QZ264E_BsWriteBits(bw, 2, 3);  // reserved_three_2bits
}

void QZ264E_Prefix_Nal_Unit(QZ264E_BITWRITER *bw, uint32_t idrFlag, uint32_t temporalId, uint32_t nalRefIdc) {
  QZ264E_BsWriteBits(bw, 1, 1);  // svc_extension_flag
  QZ264E_nal_unit_header_svc_extension(bw, idrFlag, temporalId);
  // These two flags are present for reference pictures only. With store_ref_base_pic_flag and
  // use_ref_base_pic_flag both 0, the syntax has no base picture marking between them.
  if (nalRefIdc != 0) {
    QZ264E_BsWriteBits(bw, 1, 0);  // store_ref_base_pic_flag
    QZ264E_BsWriteBits(bw, 1, 0);  // additional_prefix_nal_unit_extension_flag
  }
  QZ264E_BsRbspTrailingBits(bw);
}

// ---------------------------------------------------------------------------
// Temporal layers

static void MarkNonReference(QZ264E_FRAME_STATE *fs) {
  // Both fields change together, so that the reference state and the nal_ref_idc sent in the
  // stream cannot disagree.
  fs->bRefFrame = 0;
  fs->uiNalRefIdc = 0;
}

// Places a picture in its temporal layer by its distance from iLayerBase; iPoc advances by 2 a
// picture. Three layers repeat the ids 0 2 1 2, four layers 0 3 2 3 1 3 2 3. The top layer is
// never a reference. Other layer counts change nothing but the id, which becomes 0.
void QZ264E_CalcTemporalId(QZ264E_FRAME_STATE *fs, int32_t layers, int32_t smallPFrames) {
  const int32_t n = static_cast<int32_t>((static_cast<int64_t>(fs->iPoc) - fs->iLayerBase) / 2);
  fs->ucTemporalId = 0;
  if (layers == 2) {
    // A period below 1 (a negative SmallPFrame_num) is taken as 1.
    int64_t d = static_cast<int64_t>(smallPFrames) + 1;
    if (d < 1) d = 1;
    // The parity is taken inside a period of smallPFrames + 1 pictures. A value of 1 gives ids 0 1
    // 0 1, while 2 gives 0 1 0 0 1 0, with two base pictures meeting where periods join.
    if (((static_cast<int64_t>(n) % d) & 1) != 0) {
      fs->ucTemporalId = 1;
      MarkNonReference(fs);
    } else {
      fs->uiNalRefIdc = 2;
    }
  } else if (layers == 3) {
    const int32_t m = n & 3;
    if (m & 1) {
      fs->ucTemporalId = 2;
      MarkNonReference(fs);
    } else if (m == 2) {
      fs->ucTemporalId = 1;
      fs->uiNalRefIdc = 1;
    } else {
      fs->uiNalRefIdc = 2;
      fs->bAnchor = 1;
    }
  } else if (layers == 4) {
    const int32_t m = n & 7;
    if (m & 1) {
      fs->ucTemporalId = 3;
      MarkNonReference(fs);
    } else if (m == 2 || m == 6) {
      fs->ucTemporalId = 2;
      fs->uiNalRefIdc = 1;
    } else if (m == 4) {
      // The middle of the eight is an anchor like the first picture, but with a lower nal_ref_idc,
      // so the priority still shows which of them can be dropped first.
      fs->ucTemporalId = 1;
      fs->uiNalRefIdc = 2;
      fs->bAnchor = 1;
    } else {
      fs->uiNalRefIdc = 3;
      fs->bAnchor = 1;
    }
  }
}

// Works from iPoc alone, without iLayerBase or the small-P period. The modulus is even for 2 to 4
// layers, so the answer is the parity of n: iPoc 4 gives n = 2 and 1, iPoc 6 gives n = 3 and 0.
// Other layer counts also reset the temporal id.
uint32_t QZ264E_IsNextFrmRef(QZ264E_FRAME_STATE *fs, int32_t layers) {
  if (layers < 2 || layers > 4) {
    fs->ucTemporalId = 0;
    return 1;
  }
  const int32_t n = (fs->iPoc + 1) >> 1;
  const int32_t d = 1 << (layers - 1);
  return ((n % d) & 1) == 0 ? 1u : 0u;
}
