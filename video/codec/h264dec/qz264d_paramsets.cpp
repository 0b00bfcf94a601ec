// NAL units and parameter sets of a decoder instance: start-code search, the
// NAL header, SPS (with VUI and HRD), PPS and the base-layer prefix NAL unit.
// The sets are kept per id in the instance's tables; a set that fails to
// parse leaves its id empty. The library's limits (profiles, 4:2:0 8-bit,
// frames only, sizes, no slice groups, no weighted prediction) live here.
#include <string.h>

#include "qz264d_internal.h"

namespace {

// Frame zig-zag scan position -> raster index.
const uint8_t kZigzag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
const uint8_t kZigzag8x8[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// level_idc is ten times the level number, so 31 means level 3.1; 9 is the code for level 1b. Gaps
// such as 14 or 23 are refused.
bool ValidLevel(uint32_t level) {
  switch (level) {
    case 9: case 10: case 11: case 12: case 13:
    case 20: case 21: case 22:
    case 30: case 31: case 32:
    case 40: case 41: case 42:
    case 50: case 51:
      return true;
    default:
      return false;
  }
}

// The status of the read is dropped, and v starts at 0 so that it is defined even if the reader
// stores nothing. Callers get no error from here and must judge the value itself by range checks.
inline uint32_t ReadU(QZ264D_BITSTREAM *bs, int32_t n) {
  uint32_t v = 0;
  BsReadNbits(bs, n, &v);
  return v;
}

inline uint32_t ReadUe(QZ264D_BITSTREAM *bs) {
  uint32_t v = 0;
  UeV(bs, &v);
  return v;
}

// Splits the one-byte NAL header: 0x67 gives forbidden bit 0, nal_ref_idc 3 and type 7. The
// callers store it before checking it, so the common state also holds the header of a unit they
// then refuse.
void StoreNalHeader(QZ264D_COMMON *common, uint8_t b) {
  common->forbidden_zero_bit = b >> 7;
  common->nal_ref_idc = (b >> 5) & 3u;
  common->nal_unit_type = b & 0x1Fu;
}

// Releases the SPS of an id and every pointer of the instance to it.
void DropSps(QZ264D_DECODER *dec, uint32_t id) {
  QZ264D_SPS *sps = dec->spsList[id];
  if (sps == nullptr) {
    return;
  }
  // The active and slice pointers may refer to this very block. They are cleared before it is
  // freed, otherwise they would keep pointing at released memory.
  if (dec->pActiveSps == sps) {
    dec->pActiveSps = nullptr;
  }
  if (dec->pSliceSps == sps) {
    dec->pSliceSps = nullptr;
  }
  MmFree(&dec->mm, sps);
  dec->spsList[id] = nullptr;
}

void DropPps(QZ264D_DECODER *dec, uint32_t id) {
  QZ264D_PPS *pps = dec->ppsList[id];
  if (pps == nullptr) {
    return;
  }
  // The map has to go first, because its address is held only in the PPS that is released below.
  // MmFree takes the aligned address handed out by MmMalloc and finds the slot from it.
  if (pps->pSliceGroupId != nullptr) {
    MmFree(&dec->mm, pps->pSliceGroupId);
  }
  if (dec->pActivePps == pps) {
    dec->pActivePps = nullptr;
  }
  MmFree(&dec->mm, pps);
  dec->ppsList[id] = nullptr;
}

// The SPS body after seq_parameter_set_id; the entry is zeroed on entry.
uint32_t ParseSpsBody(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, QZ264D_SPS *sps) {
  // Profiles 66 and 77 carry no chroma format in the stream, and H.264 infers 1 (4:2:0) for them.
  // Only profile 100 has the extra fields read below, so reading them for another profile would
  // shift everything after.
  sps->chroma_format_idc = 1;
  if (sps->profile_idc == 100) {
    sps->chroma_format_idc = ReadUe(bs);
    if (sps->chroma_format_idc != 1) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : chroma_format_idc is not 1!");
      return QZ264D_ERR_SPS_VALUE;
    }
    sps->bit_depth_luma_minus8 = ReadUe(bs);
    if (sps->bit_depth_luma_minus8 != 0) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : bit_depth_luma_minus8 is not 0!");
      return QZ264D_ERR_SPS_VALUE;
    }
    sps->bit_depth_chroma_minus8 = ReadUe(bs);
    if (sps->bit_depth_chroma_minus8 != 0) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : bit_depth_chroma_minus8 is not 0!");
      return QZ264D_ERR_SPS_VALUE;
    }
    sps->qpprime_y_zero_transform_bypass_flag = ReadU(bs, 1);
    if (sps->qpprime_y_zero_transform_bypass_flag != 0) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : qpprime_y_zero_transform_bypass_flag is not 0!");
      return QZ264D_ERR_SPS_VALUE;
    }
    sps->seq_scaling_matrix_present_flag = ReadU(bs, 1);
    if (sps->seq_scaling_matrix_present_flag) {
      // Lists 0 to 5 are 4x4 and lists 6 and 7 are 8x8, hence the index i - 6. A list that is not
      // present keeps the zeros from the memset in DecodeSps, so its present flag must be
      // consulted before the entries are used.
      for (int i = 0; i < 8; ++i) {
        sps->seq_scaling_list_present_flag[i] = ReadU(bs, 1);
        if (sps->seq_scaling_list_present_flag[i]) {
          if (i < 6) {
            ScalingList(sps->ScalingList4x4[i], 16, &sps->UseDefaultScalingMatrixFlag[i], bs);
          } else {
            ScalingList(sps->ScalingList8x8[i - 6], 64, &sps->UseDefaultScalingMatrixFlag[i], bs);
          }
        }
      }
    }
  }

  // The field stores the width of frame_num less 4: a value of 0 means 4 bits, and the limit of 12
  // means 16 bits.
  sps->log2_max_frame_num_minus4 = ReadUe(bs);
  if (sps->log2_max_frame_num_minus4 > 12) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : log2_max_frame_num_minus4 exceeds 12!");
    return QZ264D_ERR_SPS_VALUE;
  }

  sps->pic_order_cnt_type = ReadUe(bs);
  if (sps->pic_order_cnt_type > 2) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : pic_order_cnt_type exceeds 2!");
    return QZ264D_ERR_SPS_VALUE;
  }
  if (sps->pic_order_cnt_type == 0) {
    sps->log2_max_pic_order_cnt_lsb_minus4 = ReadUe(bs);
    if (sps->log2_max_pic_order_cnt_lsb_minus4 > 12) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!");
      return QZ264D_ERR_SPS_VALUE;
    }
  } else if (sps->pic_order_cnt_type == 1) {
    sps->delta_pic_order_always_zero_flag = ReadU(bs, 1);
    SeV32Bit(bs, &sps->offset_for_non_ref_pic);
    SeV32Bit(bs, &sps->offset_for_top_to_bottom_field);
    sps->num_ref_frames_in_pic_order_cnt_cycle = ReadUe(bs);
    if (sps->num_ref_frames_in_pic_order_cnt_cycle == 0) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!");
      return QZ264D_ERR_STREAM;
    }
    if (sps->num_ref_frames_in_pic_order_cnt_cycle > 255) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!");
      return QZ264D_ERR_SPS_VALUE;
    }
    // The count was limited to 255 just above, which bounds both this loop and the index into
    // offset_for_ref_frame.
    for (uint32_t i = 0; i < sps->num_ref_frames_in_pic_order_cnt_cycle; ++i) {
      SeV32Bit(bs, &sps->offset_for_ref_frame[i]);
    }
  }

  sps->num_ref_frames = ReadUe(bs);
  if (sps->num_ref_frames > 16) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : num_ref_frames exceeds 16!");
    return QZ264D_ERR_REF_FRAMES;
  }
  ReadU(bs, 1);  // gaps_in_frame_num_value_allowed_flag: gaps are handled as losses
  sps->gaps_in_frame_num_value_allowed_flag = 0;

  sps->pic_width_in_mbs_minus1 = ReadUe(bs);
  // Widened before the addition so that the largest 32-bit value cannot wrap to 0. A coded 119
  // becomes 120 macroblocks, or 1920 luma samples.
  uint64_t width = static_cast<uint64_t>(sps->pic_width_in_mbs_minus1) + 1;
  if (width < 2) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : pic_width_in_mbs_minus1 exceeds the range!");
    return QZ264D_ERR_PIC_SIZE;
  }
  sps->pic_height_in_map_units_minus1 = ReadUe(bs);
  uint64_t height = static_cast<uint64_t>(sps->pic_height_in_map_units_minus1) + 1;
  if (height < 2) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : pic_height_in_map_units_minus1 exceeds the range!");
    return QZ264D_ERR_PIC_SIZE;
  }
  if (width * height > QZ264D_MAX_MBS) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR,
               "DecodeSps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!");
    return QZ264D_ERR_PIC_SIZE;
  }

  // With this flag at 1, a map unit is one macroblock row, so the height computed above needs no
  // doubling. The macroblock-adaptive flag is coded only when this one is 0, which is why it is
  // set to 0 below without a read.
  sps->frame_mbs_only_flag = ReadU(bs, 1);
  if (sps->frame_mbs_only_flag == 0) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : frame_mbs_only_flag indicates field!");
    return QZ264D_ERR_FIELD;
  }
  sps->mb_adaptive_frame_field_flag = 0;
  sps->direct_8x8_inference_flag = ReadU(bs, 1);
  sps->frame_cropping_flag = ReadU(bs, 1);
  if (sps->frame_cropping_flag) {
    sps->frame_crop_left_offset = ReadUe(bs);
    sps->frame_crop_right_offset = ReadUe(bs);
    sps->frame_crop_top_offset = ReadUe(bs);
    sps->frame_crop_bottom_offset = ReadUe(bs);
    // In 4:2:0 frames a crop offset counts two luma samples, so 8 units span one macroblock and 8
    // * width the whole row. For example, a bottom offset of 4 trims 1088 lines to 1080. The sums
    // are 64-bit because two large 32-bit offsets could wrap.
    uint64_t lr = static_cast<uint64_t>(sps->frame_crop_left_offset) + sps->frame_crop_right_offset;
    uint64_t tb = static_cast<uint64_t>(sps->frame_crop_top_offset) + sps->frame_crop_bottom_offset;
    if (lr > 8 * width || tb > 8 * height) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : crop offsets exceeds limits!");
      return QZ264D_ERR_SPS_VALUE;
    }
  }

  sps->vui_parameters_present_flag = ReadU(bs, 1);
  // The result of VuiParameters is not used: it returns QZ264D_OK on every path, and a VUI that
  // cannot be followed to its end does not cost the stream its SPS.
  if (sps->vui_parameters_present_flag) {
    VuiParameters(dec, bs, sps);
  }
  return QZ264D_OK;
}

// The PPS body after seq_parameter_set_id.
uint32_t ParsePpsBody(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, QZ264D_PPS *pps) {
  pps->entropy_coding_mode_flag = ReadU(bs, 1);
  pps->pic_order_present_flag = ReadU(bs, 1);
  pps->num_slice_groups_minus1 = ReadUe(bs);
  if (pps->num_slice_groups_minus1 > 7) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : num_slice_groups_minus1 exceeds 7!");
    return QZ264D_ERR_PPS_VALUE;
  }
  // Accepting just one slice group also means that the slice group map syntax, which would follow
  // here, never has to be parsed.
  if (pps->num_slice_groups_minus1 != 0) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : num_slice_groups_minus1 is not 0!");
    return QZ264D_ERR_PPS_VALUE;
  }
  pps->uiSliceGroupCountMinus1 = 0;

  pps->num_ref_idx_l0_default_active_minus1 = ReadUe(bs);
  if (pps->num_ref_idx_l0_default_active_minus1 > 31) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : num_ref_idx_l0_active_minus1 exceeds 31!");
    return QZ264D_ERR_PPS_VALUE;
  }
  pps->num_ref_idx_l1_default_active_minus1 = ReadUe(bs);
  if (pps->num_ref_idx_l1_default_active_minus1 > 31) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : num_ref_idx_l1_active_minus1 exceeds 31!");
    return QZ264D_ERR_PPS_VALUE;
  }

  pps->weighted_pred_flag = ReadU(bs, 1);
  if (pps->weighted_pred_flag != 0) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : weighted_pred_flag is not 0!");
    return QZ264D_ERR_WEIGHTED_PRED;
  }
  pps->weighted_bipred_idc = ReadU(bs, 2);
  if (pps->weighted_bipred_idc != 0) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : weighted_bipred_idc is not 0!");
    return QZ264D_ERR_WEIGHTED_PRED;
  }

  // The stored value is relative to 26, so -26 to 25 covers exactly the quantiser range 0 to 51.
  // The same holds for the QS value below.
  pps->pic_init_qp_minus26 = SeV(bs);
  if (pps->pic_init_qp_minus26 < -26 || pps->pic_init_qp_minus26 > 25) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : pic_init_qp_minus26 exceeds range!");
    return QZ264D_ERR_PPS_VALUE;
  }
  pps->pic_init_qs_minus26 = SeV(bs);
  if (pps->pic_init_qs_minus26 < -26 || pps->pic_init_qs_minus26 > 25) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : pic_init_qs_minus26 exceeds range!");
    return QZ264D_ERR_PPS_VALUE;
  }
  pps->chroma_qp_index_offset = SeV(bs);
  if (pps->chroma_qp_index_offset < -12 || pps->chroma_qp_index_offset > 12) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : chroma_qp_index_offset exceeds range!");
    return QZ264D_ERR_PPS_VALUE;
  }

  // Three one-bit flags are taken in one read, the first coded one in the highest bit. A value of
  // 5 (binary 101) sets the deblocking control and redundant picture flags and clears constrained
  // intra prediction.
  uint32_t flags = ReadU(bs, 3);
  pps->deblocking_filter_control_present_flag = (flags >> 2) & 1u;
  pps->constrained_intra_pred_flag = (flags >> 1) & 1u;
  pps->redundant_pic_cnt_present_flag = flags & 1u;

  // The fields after this point are optional in H.264. A PPS that ends here uses one chroma offset
  // for both Cb and Cr and has neither the 8x8 transform nor scaling lists of its own.
  if (!MoreRbspData(bs)) {
    pps->second_chroma_qp_index_offset = pps->chroma_qp_index_offset;
    pps->transform_8x8_mode_flag = 0;
    pps->pic_scaling_matrix_present_flag = 0;
    return QZ264D_OK;
  }
  pps->transform_8x8_mode_flag = ReadU(bs, 1);
  pps->pic_scaling_matrix_present_flag = ReadU(bs, 1);
  if (pps->pic_scaling_matrix_present_flag) {
    // The two 8x8 lists are coded only if the 8x8 transform is enabled, giving 6 or 8 lists. Two
    // are enough since DecodeSps accepts nothing but 4:2:0.
    int lists = 6 + 2 * static_cast<int>(pps->transform_8x8_mode_flag);
    for (int i = 0; i < lists; ++i) {
      pps->pic_scaling_list_present_flag[i] = ReadU(bs, 1);
      if (pps->pic_scaling_list_present_flag[i]) {
        if (i < 6) {
          ScalingList(pps->ScalingList4x4[i], 16, &pps->UseDefaultScalingMatrixFlag[i], bs);
        } else {
          ScalingList(pps->ScalingList8x8[i - 6], 64, &pps->UseDefaultScalingMatrixFlag[i], bs);
        }
      }
    }
  }
  pps->second_chroma_qp_index_offset = SeV(bs);
  if (pps->second_chroma_qp_index_offset < -12 || pps->second_chroma_qp_index_offset > 12) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : chroma_qp_index_offset2 exceeds range!");
    return QZ264D_ERR_PPS_VALUE;
  }
  return QZ264D_OK;
}

}  // namespace

const uint8_t *FindNalStartCode(const uint8_t *pBuf, int32_t iLen, int32_t *piOffset, int32_t *piStartCodeLen) {
  *piOffset = 0;
  *piStartCodeLen = 0;
  if (pBuf == nullptr || iLen < 3) {
    return nullptr;
  }
  if (iLen <= 4) {
    if (pBuf[0] == 0 && pBuf[1] == 0 && pBuf[2] == 1) {
      *piStartCodeLen = 3;
      return pBuf;
    }
    return nullptr;
  }
  // Stopping at iLen - 4 keeps the read of pBuf[p + 3] inside the buffer. The last possible
  // three-byte position, iLen - 3, is tested separately after the loop.
  for (int32_t p = 0; p <= iLen - 4; ++p) {
    if (pBuf[p] != 0 || pBuf[p + 1] != 0) {
      continue;
    }
    if (pBuf[p + 2] == 1) {
      *piOffset = p;
      *piStartCodeLen = 3;
      return pBuf + p;
    }
    // Scanning forward meets the four-byte code at its first zero, before the three-byte code
    // inside it. In 05 00 00 00 01 67 the match is at offset 1 with length 4, not at offset 2 with
    // length 3.
    if (pBuf[p + 2] == 0 && pBuf[p + 3] == 1) {
      *piOffset = p;
      *piStartCodeLen = 4;
      return pBuf + p;
    }
  }
  int32_t p = iLen - 3;
  if (pBuf[p] == 0 && pBuf[p + 1] == 0 && pBuf[p + 2] == 1) {
    *piOffset = p;
    *piStartCodeLen = 3;
    return pBuf + p;
  }
  *piOffset = p;
  // The offset then points at the last three bytes, the longest tail that could still be the
  // beginning of a four-byte code continued in later data. The start code length stays 0.
  return nullptr;
}

// Reads the header byte only, without touching decoder state, so pNal must point past the start
// code. For 0x68 it yields type 8 and reference value 3. The outputs are left unwritten when the
// unit is empty.
uint32_t PVAVCDecGetNALType(const uint8_t *pNal, int32_t iLen, uint32_t *puiNalType, uint32_t *puiNalRefIdc) {
  if (pNal == nullptr || iLen < 1) {
    return QZ264D_ERR_NAL_SKIPPED;
  }
  *puiNalType = pNal[0] & 0x1Fu;
  *puiNalRefIdc = (pNal[0] >> 5) & 3u;
  return QZ264D_OK;
}

uint32_t DecodeSpsNal(QZ264D_DECODER *dec, uint8_t *pNal, int32_t iLen, uint32_t *puiSpsId) {
  if (pNal == nullptr || iLen < 1) {
    return QZ264D_ERR_NAL_SKIPPED;
  }
  QZ264D_COMMON *common = dec->pCommon;
  StoreNalHeader(common, pNal[0]);
  if (common->forbidden_zero_bit != 0) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSpsNal : forbidden_bit is not 0!");
    return QZ264D_ERR_NAL_SKIPPED;
  }
  if (common->nal_unit_type != 7) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSpsNal : nal_unit_type is not 7!");
    return QZ264D_ERR_NAL_SKIPPED;
  }
  BsInit(dec->pBs, pNal + 1, iLen - 1);
  uint32_t st = DecodeSps(dec, dec->pBs, puiSpsId);
  if (st == QZ264D_OK) {
    dec->uiSliceCount = 0;
  }
  return st;
}

// Expects the reader just after the NAL header byte. Profile, level and id are checked before the
// table is touched, so a failure there leaves any earlier SPS in place. From the body onwards a
// failure empties the id. The id is reported only on success.
uint32_t DecodeSps(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, uint32_t *puiSpsId) {
  uint32_t profile = ReadU(bs, 8);
  if (profile != 66 && profile != 77 && profile != 100) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : profile_idc is not 66/77/100!");
    return QZ264D_ERR_PROFILE;
  }
  uint32_t flags = ReadU(bs, 8);  // constraint_set0..2 flags, reserved_zero_5bits
  uint32_t level = ReadU(bs, 8);
  // Levels above the supported range have their own error code: 52 returns QZ264D_ERR_LEVEL,
  // whereas an undefined value such as 14 returns QZ264D_ERR_SPS_VALUE.
  if (level > 51) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : level_idc exceeds 51!");
    return QZ264D_ERR_LEVEL;
  }
  if (!ValidLevel(level)) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : level_idc is not the value in h.264 white paper ANEX. A!");
    return QZ264D_ERR_SPS_VALUE;
  }
  uint32_t id = ReadUe(bs);
  if (id > 31) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : sps_id exceeds 31!");
    return QZ264D_ERR_SPS_VALUE;
  }
  QZ264D_SPS *sps = dec->spsList[id];
  if (sps == nullptr) {
    sps = static_cast<QZ264D_SPS *>(MmMalloc(&dec->mm, sizeof(QZ264D_SPS), QZ264D_ALIGN));
    if (sps == nullptr) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSps : sps memory malloc failed!");
      return QZ264D_ERR_MEMORY;
    }
    dec->spsList[id] = sps;
  }
  // Needed although MmMalloc zeroes its blocks: a repeated id reuses the existing block in place,
  // and optional fields of the previous SPS would otherwise survive. Pointers already held to this
  // entry keep a valid address and see the new content.
  memset(sps, 0, sizeof *sps);
  sps->profile_idc = profile;
  sps->constraint_set0_flag = (flags >> 7) & 1u;
  sps->constraint_set1_flag = (flags >> 6) & 1u;
  sps->constraint_set2_flag = (flags >> 5) & 1u;
  sps->level_idc = level;
  sps->seq_parameter_set_id = id;

  uint32_t st = ParseSpsBody(dec, bs, sps);
  // The previous content was overwritten before parsing, so there is no older SPS to fall back to;
  // the entry is released and the id becomes empty.
  if (st != QZ264D_OK) {
    DropSps(dec, id);
    return st;
  }
  *puiSpsId = id;
  return QZ264D_OK;
}

uint32_t DecodePpsNal(QZ264D_DECODER *dec, uint8_t *pNal, int32_t iLen) {
  if (pNal == nullptr || iLen < 1) {
    return QZ264D_ERR_NAL_SKIPPED;
  }
  QZ264D_COMMON *common = dec->pCommon;
  StoreNalHeader(common, pNal[0]);
  if (common->nal_unit_type != 8) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePpsNal : nal_unit_type is not 8!");
    return QZ264D_ERR_NAL_SKIPPED;
  }
  BsInit(dec->pBs, pNal + 1, iLen - 1);
  uint32_t st = DecodePps(dec, common, dec->pBs);
  // ParsePpsBody refuses a PPS with more than one slice group, so a successful parse implies a
  // count of 1.
  if (st == QZ264D_OK) {
    common->uiSliceGroupCount = 1;
  }
  return st;
}

uint32_t DecodePps(QZ264D_DECODER *dec, QZ264D_COMMON *common, QZ264D_BITSTREAM *bs) {
  (void)common;
  uint32_t ppsId = ReadUe(bs);
  if (ppsId > 255) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : pps_id exceeds 255!");
    return QZ264D_ERR_PPS_VALUE;
  }
  // Just the range of the SPS id is checked here. The SPS itself may be absent at this point,
  // since nothing below looks it up.
  uint32_t spsId = ReadUe(bs);
  if (spsId > 31) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : sps_id exceeds 31!");
    return QZ264D_ERR_PPS_VALUE;
  }
  QZ264D_PPS *pps = dec->ppsList[ppsId];
  if (pps == nullptr) {
    pps = static_cast<QZ264D_PPS *>(MmMalloc(&dec->mm, sizeof(QZ264D_PPS), QZ264D_ALIGN));
    if (pps == nullptr) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodePps : pps malloc failed!");
      return QZ264D_ERR_MEMORY;
    }
    dec->ppsList[ppsId] = pps;
  }
  // The map is a separate allocation whose address lives in the PPS, so it is carried across the
  // memset. Clearing it would leave DropPps unable to release the block. In a freshly allocated
  // PPS it is null.
  uint8_t *map = pps->pSliceGroupId;
  memset(pps, 0, sizeof *pps);
  pps->pSliceGroupId = map;
  pps->pic_parameter_set_id = ppsId;
  pps->seq_parameter_set_id = spsId;
  // Set before the body is parsed. If parsing then fails, DropPps finds the pointer equal to this
  // entry and clears it, so no released PPS stays active.
  dec->pActivePps = pps;

  uint32_t st = ParsePpsBody(dec, bs, pps);
  if (st != QZ264D_OK) {
    DropPps(dec, ppsId);
  }
  return st;
}

// Entries arrive in zig-zag order as differences from the previous value and are stored in raster
// order. Any size other than 64 is handled as 16, and pList must have room for that many entries.
void ScalingList(uint8_t *pList, int32_t iSize, uint32_t *puiUseDefault, QZ264D_BITSTREAM *bs) {
  const uint8_t *scan = (iSize == 64) ? kZigzag8x8 : kZigzag4x4;
  int32_t n = (iSize == 64) ? 64 : 16;
  uint32_t lastScale = 8;
  uint32_t nextScale = 8;
  *puiUseDefault = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (nextScale != 0) {
      int32_t delta = SeV(bs);
      // Adding 256 and masking gives the sum modulo 256, also for negative differences. Starting
      // from 8, a difference of 2 gives 10; a difference of -10 after that gives 0, which ends the
      // coded differences, and the remaining entries repeat 10.
      nextScale = (lastScale + static_cast<uint32_t>(delta) + 256u) & 0xFFu;
      // A zero on the very first entry selects the default matrix. The list is still filled, with
      // 8 in each entry, so users must look at the flag rather than the contents.
      if (j == 0 && nextScale == 0) {
        *puiUseDefault = 1;
      }
    }
    uint32_t v = (nextScale == 0) ? lastScale : nextScale;
    pList[scan[j]] = static_cast<uint8_t>(v);
    lastScale = v;
  }
}

// Most values are read merely to advance the bit position, as each later field depends on the
// length of those before it. What is kept are the HRD lengths and the flags that tell which timing
// fields exist.
uint32_t VuiParameters(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, QZ264D_SPS *sps) {
  if (ReadU(bs, 1)) {  // aspect_ratio_info_present_flag
    uint32_t aspectRatioIdc = ReadU(bs, 8);
    if (aspectRatioIdc == 255) {  // Extended_SAR
      ReadU(bs, 16);
      ReadU(bs, 16);
    }
  }
  if (ReadU(bs, 1)) {  // overscan_info_present_flag
    ReadU(bs, 1);
  }
  if (ReadU(bs, 1)) {  // video_signal_type_present_flag
    ReadU(bs, 3);      // video_format
    ReadU(bs, 1);      // video_full_range_flag
    if (ReadU(bs, 1)) {  // colour_description_present_flag
      ReadU(bs, 8);
      ReadU(bs, 8);
      ReadU(bs, 8);
    }
  }
  if (ReadU(bs, 1)) {  // chroma_loc_info_present_flag
    ReadUe(bs);
    ReadUe(bs);
  }
  if (ReadU(bs, 1)) {  // timing_info_present_flag
    ReadU(bs, 32);     // num_units_in_tick
    ReadU(bs, 32);     // time_scale
    ReadU(bs, 1);      // fixed_frame_rate_flag
  }
  sps->nal_hrd_parameters_present_flag = ReadU(bs, 1);
  // A refused HRD block leaves the reader in the middle of it, so the position of the next field
  // is unknown. Returning QZ264D_OK keeps the SPS, with the later VUI fields still zero.
  if (sps->nal_hrd_parameters_present_flag && HrdParameters(dec, bs, &sps->nal_hrd) != QZ264D_OK) {
    return QZ264D_OK;  // the rest of the VUI is not trusted
  }
  sps->vcl_hrd_parameters_present_flag = ReadU(bs, 1);
  if (sps->vcl_hrd_parameters_present_flag && HrdParameters(dec, bs, &sps->vcl_hrd) != QZ264D_OK) {
    return QZ264D_OK;
  }
  // This bit is coded once, after both HRD blocks, and only if at least one of them was present.
  // Reading it unconditionally would shift pic_struct_present_flag.
  if (sps->nal_hrd_parameters_present_flag || sps->vcl_hrd_parameters_present_flag) {
    ReadU(bs, 1);  // low_delay_hrd_flag
  }
  sps->pic_struct_present_flag = ReadU(bs, 1);
  if (ReadU(bs, 1)) {  // bitstream_restriction_flag
    ReadU(bs, 1);      // motion_vectors_over_pic_boundaries_flag
    for (int i = 0; i < 6; ++i) {
      ReadUe(bs);  // max_bytes_per_pic_denom ... max_dec_frame_buffering
    }
  }
  return QZ264D_OK;
}

// Keeps the three field lengths that H.264 needs for parsing picture timing messages and skips the
// buffer rates and sizes. It stores nothing in hrd when the count is refused.
uint32_t HrdParameters(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs, QZ264D_HRD *hrd) {
  uint32_t cpbCntMinus1 = ReadUe(bs);
  if (cpbCntMinus1 > 32) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "cpb_cnt_minus1 exceeds 32!");
    return QZ264D_ERR_STREAM;
  }
  hrd->cpb_cnt_minus1 = cpbCntMinus1;
  ReadU(bs, 4);  // bit_rate_scale
  ReadU(bs, 4);  // cpb_size_scale
  // The count is coded less one, so the bound is inclusive: 0 still means one entry. The check
  // above also keeps a corrupt count from driving a very long loop.
  for (uint32_t i = 0; i <= cpbCntMinus1; ++i) {
    ReadUe(bs);    // bit_rate_value_minus1
    ReadUe(bs);    // cpb_size_value_minus1
    ReadU(bs, 1);  // cbr_flag
  }
  ReadU(bs, 5);  // initial_cpb_removal_delay_length_minus1
  hrd->cpb_removal_delay_length_minus1 = ReadU(bs, 5);
  hrd->dpb_output_delay_length_minus1 = ReadU(bs, 5);
  hrd->time_offset_length = ReadU(bs, 5);
  return QZ264D_OK;
}

// A prefix NAL unit has one header byte and three extension bytes, hence the minimum length of 4.
// Those bytes are picked apart directly, and the bit reader starts only at the payload behind
// them.
uint32_t DecodeSvcNalHeaders(QZ264D_DECODER *dec, uint8_t *pNal, int32_t iLen) {
  if (pNal == nullptr || iLen < 4) {
    return QZ264D_ERR_STREAM_SHORT;
  }
  QZ264D_COMMON *common = dec->pCommon;
  StoreNalHeader(common, pNal[0]);
  if (common->nal_unit_type != 14) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSvcNalHeaders : svc nal_unit_type is not 14!");
    return QZ264D_ERR_NAL_SKIPPED;
  }
  common->svc_extension_flag = pNal[1] >> 7;
  if (common->svc_extension_flag == 0) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSvcNalHeaders : svcExtensionFlag is not 1!");
    return QZ264D_ERR_NAL_SKIPPED;
  }
  uint32_t st = DecodeSvcPrefixHeaderExtension(dec, common, pNal + 1);
  if (st != QZ264D_OK) {
    return st;
  }
  BsInit(dec->pBs, pNal + 4, iLen - 4);
  DecodeSvcPrefixNalunitRbsp(dec, common, dec->pBs);
  return QZ264D_OK;
}

// pExt is the first of three extension bytes, whose top bit the caller has already tested. For 80
// 80 27 in hexadecimal, idr_flag and priority_id are 0, no_inter_layer_pred_flag is 1, temporal_id
// is 1, output_flag is 1 and the reserved bits are 3. A refusal leaves the fields stored up to
// that point in common.
uint32_t DecodeSvcPrefixHeaderExtension(QZ264D_DECODER *dec, QZ264D_COMMON *common, const uint8_t *pExt) {
  common->idr_flag = (pExt[0] >> 6) & 1u;
  common->priority_id = pExt[0] & 0x3Fu;
  common->no_inter_layer_pred_flag = pExt[1] >> 7;
  if (common->no_inter_layer_pred_flag == 0) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSvcPrefixHeaderExtension : no_inter_layer_pred_flag is 0!");
    return QZ264D_ERR_NAL_SKIPPED;
  }
  common->dependency_id = (pExt[1] >> 4) & 7u;
  // Dependency and quality 0 identify the base layer, the one layer accepted here; prefixes of
  // other layers are refused.
  if (common->dependency_id != 0) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSvcPrefixHeaderExtension : dependency_id is not 0!");
    return QZ264D_ERR_NAL_SKIPPED;
  }
  common->quality_id = pExt[1] & 0x0Fu;
  if (common->quality_id != 0) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSvcPrefixHeaderExtension : quality_id is not 0!");
    return QZ264D_ERR_NAL_SKIPPED;
  }
  // An IDR picture belongs to temporal layer 0, so the coded bits are ignored for it.
  common->temporal_id = common->idr_flag ? 0u : (pExt[2] >> 5);
  common->use_ref_base_pic_flag = (pExt[2] >> 4) & 1u;
  if (common->use_ref_base_pic_flag != 0) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSvcPrefixHeaderExtension : use_ref_base_pic_flag is not 0!");
    return QZ264D_ERR_NAL_SKIPPED;
  }
  common->discardable_flag = (pExt[2] >> 3) & 1u;
  common->output_flag = (pExt[2] >> 2) & 1u;
  common->reserved_three_2bits = pExt[2] & 3u;
  return QZ264D_OK;
}

uint32_t DecodeSvcPrefixNalunitRbsp(QZ264D_DECODER *dec, QZ264D_COMMON *common, QZ264D_BITSTREAM *bs) {
  // nal_ref_idc must already be stored from this unit's header, because it selects the syntax. The
  // reference base picture flags exist only for units used as reference.
  if (common->nal_ref_idc != 0) {
    common->store_ref_base_pic_flag = ReadU(bs, 1);
    // With use_ref_base_pic_flag already refused by the header parse, a 0 here means that no base
    // picture marking syntax follows. The next bit is then the extension flag.
    if (common->store_ref_base_pic_flag) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSvcPrefixNalunitRbsp : store_ref_base_pic_flag is 1!");
      return QZ264D_ERR_STREAM;
    }
    common->additional_prefix_nal_unit_extension_flag = ReadU(bs, 1);
    if (common->additional_prefix_nal_unit_extension_flag && MoreRbspData(bs)) {
      common->additional_prefix_nal_unit_extension_data_flag = ReadU(bs, 1);
    }
  } else if (MoreRbspData(bs)) {
    common->additional_prefix_nal_unit_extension_data_flag = ReadU(bs, 1);
  }
  DecodeRbspTrailingBits(bs);
  return QZ264D_OK;
}

// H.264 closes an RBSP with a one bit followed by zero bits up to the byte boundary, so a single
// bit is taken before aligning.
void DecodeRbspTrailingBits(QZ264D_BITSTREAM *bs) {
  uint32_t stopBit = 0;
  BsRead1Bits(bs, &stopBit);
  BsByteAlign(bs, 0);
}
