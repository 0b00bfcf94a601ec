// Stand-alone parsers: the stream facts a caller needs before it creates a
// decoder (profile, level, sizes, entropy mode from an SPS/PPS pair; the
// first macroblock and frame_num of a slice). They need no instance, keep
// nothing, work on local copies of bounded size and log on a fixed channel.
#include <string.h>

#include "qz264d_internal.h"
#include "secbnd.h"

namespace {

constexpr uint32_t kStandaloneChannel = 0xAF001AB0u;
constexpr int32_t kSetBufBytes = 10000;
constexpr int32_t kSpsCopyBytes = 2050;
// A slice may be long, but nothing behind frame_num is read, so copying its front is enough.
constexpr int32_t kSliceCopyBytes = 32;

// fmt must be a string literal because the newline is joined to it at compile time. The ## drops
// the comma when no arguments follow.
#define SA_LOG(logFxn, fmt, ...) (logFxn)(kStandaloneChannel, QZ264D_LOG_ERROR, fmt "\n", ##__VA_ARGS__)

// A fixed-length read whose failure is logged with the element's name.
#define SA_READ(bs, n, dst, who, name)                                   \
  do {                                                                   \
    if (BsReadNbits((bs), (n), &(dst)) != QZ264D_OK) {                   \
      SA_LOG(logFxn, who " : " name " can't be decoded!");               \
      return QZ264D_ERR_STREAM;                                          \
    }                                                                    \
  } while (0)

// Like SA_READ, this returns from the enclosing function on failure, so it fits only functions
// that return a status code and have logFxn in scope.
#define SA_READ_SE32(bs, dst, who, name)                                 \
  do {                                                                   \
    if (SeV32Bit((bs), &(dst)) != QZ264D_OK) {                           \
      SA_LOG(logFxn, who " : " name " can't be decoded!");               \
      return QZ264D_ERR_STREAM;                                          \
    }                                                                    \
  } while (0)

// level_idc is ten times the level number, so 31 stands for level 3.1. Numbers in between, such as
// 14 or 23, name no level and are refused.
bool ValidLevel(uint32_t level) {
  static const uint8_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
  for (uint8_t l : kLevels) {
    if (l == level) {
      return true;
    }
  }
  return false;
}

// Length of the start code at the front of the buffer, or 0.
int32_t StartCodeLength(const uint8_t *p, int32_t len) {
  // The result doubles as the index of the NAL header byte: 00 00 01 gives 3 and 00 00 00 01 gives
  // 4. Callers check a minimum length first, so that byte exists.
  if (len >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
    return 3;
  }
  if (len >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
    return 4;
  }
  return 0;
}

inline uint32_t ReadUe(QZ264D_BITSTREAM *bs) {
  uint32_t v = 0;
  UeV(bs, &v);
  return v;
}

// Walks through the SPS in bitstream order. Many elements are read merely to reach the next one,
// as the code has no random access. Fields of info are filled on the way, so after a failure some
// of them are already set.
uint32_t DecodeSPS(QZ264D_BITSTREAM *bs, IQZ264D_SPSPPS_INFO *info, QZ264D_LOG_FXN logFxn) {
  uint32_t profile = 0;
  uint32_t flag = 0;
  uint32_t level = 0;
  SA_READ(bs, 8, profile, "DecodeSPS", "profile_idc");
  SA_READ(bs, 1, flag, "DecodeSPS", "constrained_set0_flag");
  SA_READ(bs, 1, flag, "DecodeSPS", "constrained_set1_flag");
  SA_READ(bs, 1, flag, "DecodeSPS", "constrained_set2_flag");
  SA_READ(bs, 5, flag, "DecodeSPS", "reserved_zero_5bits");
  SA_READ(bs, 8, level, "DecodeSPS", "level_idc");
  // Levels above 51 have their own error code, separate from values inside the range that name no
  // level.
  if (level > 51) {
    SA_LOG(logFxn, "DecodeSPS : level_idc is %d, exceeds 51!", static_cast<int>(level));
    return QZ264D_ERR_LEVEL;
  }
  if (!ValidLevel(level)) {
    SA_LOG(logFxn, "DecodeSPS : level_idc is %d, the value in the h.264 white paper anex. a!", static_cast<int>(level));
    return QZ264D_ERR_SPS_VALUE;
  }
  info->uiProfileIdc = profile;
  info->uiLevelIdc = level;

  uint32_t spsId = ReadUe(bs);
  if (spsId > 31) {
    SA_LOG(logFxn, "DecodeSPS : sps_id %d ,exceeds 31!", static_cast<int>(spsId));
    return QZ264D_ERR_SPS_VALUE;
  }

  // These profiles insert chroma format, bit depths and scaling matrices before
  // log2_max_frame_num_minus4; skipping this block for them would shift each later field.
  if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
    uint32_t chromaFormat = ReadUe(bs);
    if (chromaFormat == 3) {
      if (BsReadNbits(bs, 1, &flag) != QZ264D_OK) {
        SA_LOG(logFxn, "DecodeSPS : residual_color_transform_flag can't be decoded!");
        return QZ264D_ERR_SPS_VALUE;
      }
    }
    ReadUe(bs);  // bit_depth_luma_minus8
    ReadUe(bs);  // bit_depth_chroma_minus8
    SA_READ(bs, 1, flag, "DecodeSPS", "qpprime_y_zero_transform_bypass_flag");
    uint32_t matrix = 0;
    SA_READ(bs, 1, matrix, "DecodeSPS", "seq_scaling_matrix_present_flag");
    // The flag is or-ed in because the PPS may set it as well. Nothing here clears it, so the
    // caller should start with a zeroed struct.
    info->uiScalingMatrixFlag |= matrix;
    if (matrix) {
      uint8_t list[64];
      uint32_t useDefault = 0;
      for (int i = 0; i < 8; ++i) {
        uint32_t present = 0;
        BsReadNbits(bs, 1, &present);
        // The lists are decoded just to find where they end; the values are thrown away. The first
        // six have 16 entries, the last two 64.
        if (present) {
          ScalingList(list, i < 6 ? 16 : 64, &useDefault, bs);
        }
      }
    }
  }

  uint32_t log2MaxFrameNumMinus4 = ReadUe(bs);
  if (log2MaxFrameNumMinus4 > 12) {
    SA_LOG(logFxn, "DecodeSPS : log2_max_frame_num_minus4 is %d,exceeds 12!", static_cast<int>(log2MaxFrameNumMinus4));
    return QZ264D_ERR_SPS_VALUE;
  }
  // The caller passes this value back to IQZ264D_DecodeSliceHeader, which needs it to know how
  // many bits frame_num has.
  info->uiLog2MaxFrameNumMinus4 = log2MaxFrameNumMinus4;

  uint32_t pocType = ReadUe(bs);
  // Type 0 has one further element and type 1 a list of offsets; type 2 has none and falls through
  // both branches.
  if (pocType == 0) {
    uint32_t lsb = ReadUe(bs);
    if (lsb > 12) {
      SA_LOG(logFxn, "DecodeSPS : log2_max_pic_order_cnt_lsb_minus4 is %d,exceeds 12!", static_cast<int>(lsb));
      return QZ264D_ERR_SPS_VALUE;
    }
  } else if (pocType == 1) {
    int32_t offset = 0;
    SA_READ(bs, 1, flag, "DecodeSPS", "delta_pic_order_always_zero_flag");
    SA_READ_SE32(bs, offset, "DecodeSPS", "offset_for_non_ref_pic");
    SA_READ_SE32(bs, offset, "DecodeSPS", "offset_for_top_to_bottom_field");
    uint32_t cycle = ReadUe(bs);
    // Checked before the loop, so a damaged count cannot make it read offsets without end.
    if (cycle > 255) {
      SA_LOG(logFxn, "DecodeSPS : num_ref_frames_in_pic_order_cnt_cycle is %d,exceeds 255!", static_cast<int>(cycle));
      return QZ264D_ERR_STREAM;
    }
    for (uint32_t i = 0; i < cycle; ++i) {
      SA_READ_SE32(bs, offset, "DecodeSPS", "offset_for_ref_frame");
    }
  }

  uint32_t numRefFrames = ReadUe(bs);
  if (numRefFrames > 16) {
    SA_LOG(logFxn, "DecodeSPS : num_ref_frames is %d, exceeds 16!", static_cast<int>(numRefFrames));
    return QZ264D_ERR_REF_FRAMES;
  }
  info->uiNumRefFrames = numRefFrames;
  SA_READ(bs, 1, flag, "DecodeSPS", "gaps_in_frame_num_value_allowed_flag");

  uint32_t widthMinus1 = ReadUe(bs);
  // The bound on both sizes also ensures that the + 1 below cannot wrap.
  if (widthMinus1 > QZ264D_MAX_MBS) {
    SA_LOG(logFxn, "DecodeSPS : pic_width_in_mbs_minus1 exceeds the range!");
    return QZ264D_ERR_SPS_VALUE;
  }
  uint32_t heightMinus1 = ReadUe(bs);
  if (heightMinus1 > QZ264D_MAX_MBS) {
    SA_LOG(logFxn, "DecodeSPS : pic_height_in_map_units_minus1 exceeds the range!");
    return QZ264D_ERR_SPS_VALUE;
  }
  uint32_t width = widthMinus1 + 1;
  uint32_t height = heightMinus1 + 1;

  uint32_t frameMbsOnly = 0;
  SA_READ(bs, 1, frameMbsOnly, "DecodeSPS", "frame_mbs_only_flag");
  if (!frameMbsOnly) {
    SA_READ(bs, 1, flag, "DecodeSPS", "mb_adaptive_frame_field_flag");
  }
  SA_READ(bs, 1, flag, "DecodeSPS", "direct_8x8_inference_flag");
  uint32_t cropping = 0;
  SA_READ(bs, 1, cropping, "DecodeSPS", "frame_cropping_flag");
  uint32_t crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
  if (cropping) {
    for (uint32_t &c : crop) {
      c = ReadUe(bs);
    }
  }
  // The sizes are stored even when the offsets fail the check below.
  uint32_t heightFactor = frameMbsOnly ? 2u : 4u;
  info->uiPicWidthInMbs = width;
  info->uiPicHeightInMapUnits = height;
  // Crop offsets count in steps of two luma samples, as for 4:2:0 frames. 120 x 68 macroblocks
  // with a bottom crop of 4 give 1920 x (68 * 8 - 4) * 2 = 1080. When field coding is allowed a
  // map unit is twice as tall, hence the factor 4: 34 units with a crop of 2 give (272 - 2) * 4 =
  // 1080 again.
  info->uiWidth = (width * 8u - (crop[0] + crop[1])) * 2u;
  info->uiHeight = (height * 8u - (crop[2] + crop[3])) * heightFactor;
  // The offsets are unbounded 32-bit values, so they are added in 64 bits; a wrapped sum could
  // look small. The sizes stored above mean something only if this check passes.
  if (static_cast<uint64_t>(crop[0]) + crop[1] > 8u * width || static_cast<uint64_t>(crop[2]) + crop[3] > 8u * height) {
    SA_LOG(logFxn, "DecodeSps : crop offsets exceeds limits!");
    return QZ264D_ERR_STREAM;
  }
  SA_READ(bs, 1, flag, "DecodeSPS", "vui_parameters_present_flag");
  return QZ264D_OK;
}

// Smallest n with 2 to the power n not below v: 1 gives 0, 3 gives 2, 4 gives 2, 8 gives 3. The
// caller here passes at most 8, far below where the shift would run out of bits.
int32_t CeilLog2(uint32_t v) {
  int32_t n = 0;
  while ((1u << n) < v) {
    ++n;
  }
  return n;
}

// Uses the picture size that DecodeSPS put in info to step over a slice group map, so the SPS has
// to be parsed first into the same struct.
uint32_t DecodePPS(QZ264D_BITSTREAM *bs, IQZ264D_SPSPPS_INFO *info, QZ264D_LOG_FXN logFxn) {
  uint32_t flag = 0;
  uint32_t ppsId = ReadUe(bs);
  if (ppsId > 255) {
    SA_LOG(logFxn, "DecodePPS : pps_id is %d, exceeds 255!", static_cast<int>(ppsId));
    return QZ264D_ERR_PPS_VALUE;
  }
  uint32_t spsId = ReadUe(bs);
  if (spsId > 31) {
    SA_LOG(logFxn, "DecodePPS : sps_id is %d, exceeds 31!", static_cast<int>(spsId));
    return QZ264D_ERR_PPS_VALUE;
  }
  uint32_t entropy = 0;
  SA_READ(bs, 1, entropy, "DecodePPS", "entropy_coding_mode_flag");
  info->uiEntropyCodingModeFlag = entropy;
  SA_READ(bs, 1, flag, "DecodePPS", "pic_order_present_flag");

  uint32_t groupsMinus1 = ReadUe(bs);
  if (groupsMinus1 > 7) {
    SA_LOG(logFxn, "DecodePPS : num_slice_groups_minus1 is %d, exceeds 7!", static_cast<int>(groupsMinus1));
    return QZ264D_ERR_PPS_VALUE;
  }
  if (groupsMinus1 > 0) {
    uint32_t mapType = ReadUe(bs);
    // The map is skipped, not kept. Each type has a different length, and type 1 has no data at
    // all.
    if (mapType == 0) {
      for (uint32_t g = 0; g <= groupsMinus1; ++g) {
        ReadUe(bs);  // run_length_minus1
      }
    } else if (mapType == 2) {
      // One rectangle for each group but the last, which takes whatever the rectangles leave over.
      for (uint32_t g = 0; g < groupsMinus1; ++g) {
        ReadUe(bs);  // top_left
        ReadUe(bs);  // bottom_right
      }
    } else if (mapType >= 3 && mapType <= 5) {
      SA_READ(bs, 1, flag, "DecodePPS", "slice_group_change_direction_flag");
      ReadUe(bs);  // slice_group_change_rate_minus1
    } else if (mapType == 6) {
      ReadUe(bs);  // pic_size_in_map_units_minus1
      int32_t bits = CeilLog2(groupsMinus1 + 1);
      // One id per map unit, in just enough bits for the group count: three groups take 2 bits
      // each. The product is formed in 64 bits so that it cannot wrap.
      uint64_t units = static_cast<uint64_t>(info->uiPicWidthInMbs) * info->uiPicHeightInMapUnits;
      for (uint64_t i = 0; i < units; ++i) {
        SA_READ(bs, bits, flag, "DecodePPS", "slice_group_id");
      }
    }
  }

  uint32_t l0 = ReadUe(bs);
  if (l0 > 31) {
    SA_LOG(logFxn, "DecodePPS : num_ref_idx_l0_active_minus1 exceeds 31!");
    return QZ264D_ERR_STREAM;
  }
  uint32_t l1 = ReadUe(bs);
  if (l1 > 31) {
    SA_LOG(logFxn, "DecodePPS : num_ref_idx_l1_active_minus1 exceeds 31!");
    return QZ264D_ERR_STREAM;
  }
  SA_READ(bs, 1, flag, "DecodePPS", "weighted_pred_flag");
  SA_READ(bs, 2, flag, "DecodePPS", "weighted_bipred_idc");
  int32_t qp = SeV(bs);
  int32_t qs = SeV(bs);
  // Added to 26, the range -26 to 25 gives a QP of 0 to 51.
  if (qp < -26 || qp > 25 || qs < -26 || qs > 25) {
    SA_LOG(logFxn, "DecodePPS : pic_init_qp_minus26 exceeds range!");
    return QZ264D_ERR_STREAM;
  }
  int32_t chromaOffset = SeV(bs);
  if (chromaOffset < -12 || chromaOffset > 12) {
    SA_LOG(logFxn, "DecodePPS : chroma_qp_index_offset exceeds range!");
    return QZ264D_ERR_STREAM;
  }
  // Three one-bit flags that nobody here needs, read in one step.
  if (BsReadNbits(bs, 3, &flag) != QZ264D_OK) {
    SA_LOG(logFxn,
           "DecodePPS : deblocking_filter_control_present_flag or constrained_intra_pred_flag or "
           "redundant_pic_cnt_present_flag can't be decoded!");
    return QZ264D_ERR_STREAM;
  }
  // The fields of the High profiles are an optional tail, recognised only by data remaining before
  // the trailing bits. Without them uiTransform8x8ModeFlag is not written and keeps what the
  // caller put there. Parsing stops after the matrix flag, as nothing later is reported.
  if (MoreRbspData(bs)) {
    uint32_t t8x8 = 0;
    uint32_t matrix = 0;
    SA_READ(bs, 1, t8x8, "DecodePPS", "transform_8x8_mode_flag");
    SA_READ(bs, 1, matrix, "DecodePPS", "pic_scaling_matrix_present_flag");
    info->uiTransform8x8ModeFlag = t8x8;
    info->uiScalingMatrixFlag |= matrix;
  }
  return QZ264D_OK;
}

// Reads the front of the header up to frame_num. uiFirstMbInSlice is stored before the checks, so
// it is written even if the slice is then refused.
uint32_t DecodeSliceHeader(QZ264D_BITSTREAM *bs, uint32_t log2MaxFrameNumMinus4, IQZ264D_SLICE_INFO *info,
                           QZ264D_LOG_FXN logFxn) {
  uint32_t firstMb = ReadUe(bs);
  info->uiFirstMbInSlice = firstMb;
  uint32_t sliceType = ReadUe(bs);
  if (sliceType > 4) {
    sliceType -= 5;
  }
  if (sliceType != QZ264D_SLICE_P && sliceType != QZ264D_SLICE_I) {
    SA_LOG(logFxn, "DecodeSliceHeader : slice type should be I or P slice!");
    return QZ264D_ERR_STREAM;
  }
  uint32_t ppsId = ReadUe(bs);
  if (ppsId > 255) {
    SA_LOG(logFxn, "DecodeSliceHeader : pps_id is %d ,exceeds 255!", static_cast<int>(ppsId));
    return QZ264D_ERR_STREAM;
  }
  uint32_t frameNum = 0;
  // The range test comes first, so the read is made only with a width from 4 to 16 bits.
  if (log2MaxFrameNumMinus4 > 12 ||
      BsReadNbits(bs, static_cast<int32_t>(log2MaxFrameNumMinus4) + 4, &frameNum) != QZ264D_OK) {
    SA_LOG(logFxn, "DecodeSliceHeader : frame_num can't be decoded!");
    return QZ264D_ERR_STREAM;
  }
  info->uiFrameNum = frameNum;
  return QZ264D_OK;
}

}  // namespace

extern "C" {

// pNal points at the NAL header byte, behind any start code, and the NAL type is not checked here.
// The caller supplies the reader, which is set up anew. The detailed codes of DecodeSPS collapse
// into QZ264D_ERR_STREAM, so the cause shows only in the log.
uint32_t QZ264D_DecodeSPSNal(uint8_t *pNal, int32_t iLen, QZ264D_BITSTREAM *bs, IQZ264D_SPSPPS_INFO *pstInfo,
                             QZ264D_LOG_FXN logFxn) {
  if (pNal == nullptr || iLen < 1 || bs == nullptr || pstInfo == nullptr || logFxn == nullptr) {
    return QZ264D_ERR_STREAM;
  }
  BsInit(bs, pNal + 1, iLen - 1);
  return DecodeSPS(bs, pstInfo, logFxn) == QZ264D_OK ? QZ264D_OK : QZ264D_ERR_STREAM;
}

// Same contract as QZ264D_DecodeSPSNal, except that pstInfo is also an input: it must hold the
// sizes from the matching SPS.
uint32_t QZ264D_DecodePPSNal(uint8_t *pNal, int32_t iLen, QZ264D_BITSTREAM *bs, IQZ264D_SPSPPS_INFO *pstInfo,
                             QZ264D_LOG_FXN logFxn) {
  if (pNal == nullptr || iLen < 1 || bs == nullptr || pstInfo == nullptr || logFxn == nullptr) {
    return QZ264D_ERR_STREAM;
  }
  BsInit(bs, pNal + 1, iLen - 1);
  return DecodePPS(bs, pstInfo, logFxn) == QZ264D_OK ? QZ264D_OK : QZ264D_ERR_STREAM;
}

uint32_t QZ264D_DecodeSliceNal(uint8_t *pNal, int32_t iLen, uint32_t uiLog2MaxFrameNumMinus4,
                               IQZ264D_SLICE_INFO *pstInfo, QZ264D_LOG_FXN logFxn) {
  if (pNal == nullptr || pstInfo == nullptr || logFxn == nullptr) {
    return QZ264D_ERR_STREAM;
  }
  // The mask leaves out bit 2, so one comparison accepts types 1 and 5: 0x41 and 0x65 both give 1,
  // while an SPS byte 0x67 gives 3.
  if (iLen < 1 || (pNal[0] & 0x1Bu) != 1u) {
    SA_LOG(logFxn, "QZ264D_DecodeSliceNal : The nal type isn't slice nale!");
    return QZ264D_ERR_NOT_SLICE;
  }
  QZ264D_BITSTREAM bs;
  BsInit(&bs, pNal + 1, iLen - 1);
  return DecodeSliceHeader(&bs, uiLog2MaxFrameNumMinus4, pstInfo, logFxn) == QZ264D_OK ? QZ264D_OK
                                                                                        : QZ264D_ERR_STREAM;
}

// Takes both sets with their start codes and fills one struct, SPS first because the PPS parse
// depends on it. If the PPS fails, the SPS fields remain filled in although the result is an
// error.
uint32_t IQZ264D_DecodeSpsPps(const uint8_t *pSps, int32_t iSpsLen, const uint8_t *pPps, int32_t iPpsLen,
                              IQZ264D_SPSPPS_INFO *pstInfo, QZ264D_LOG_FXN logFxn) {
  if (pSps == nullptr || pPps == nullptr || pstInfo == nullptr) {
    return QZ264D_ERR_NULL_ARG;
  }
  if (logFxn == nullptr) {
    return QZ264D_ERR_NULL_LOG;
  }
  // Six bytes cover the longest start code, the NAL header and one byte of payload, so the index
  // sc is valid below.
  if (iSpsLen < 6) {
    SA_LOG(logFxn, "IQZ264D_DecodeSpsPps : sps_len is %d, should be larger than 6!", iSpsLen);
    return QZ264D_ERR_SPS_VALUE;
  }
  if (iPpsLen < 6) {
    SA_LOG(logFxn, "IQZ264D_DecodeSpsPps : pps_len is %d, should be larger than 6!", iPpsLen);
    return QZ264D_ERR_PPS_VALUE;
  }
  int32_t sc = StartCodeLength(pSps, iSpsLen);
  if (sc == 0) {
    SA_LOG(logFxn, "IQZ264D_DecodeSpsPps : The start code of the sps nal is wrong!");
    return QZ264D_ERR_STREAM;
  }
  if ((pSps[sc] & 0x1Fu) != 7u) {
    SA_LOG(logFxn, "IQZ264D_DecodeSpsPps : The nal type is not sps!");
    return QZ264D_ERR_SPS_VALUE;
  }
  uint8_t buf[kSetBufBytes];
  QZ264D_BITSTREAM bs;
  // A longer SPS is cut, not refused; the parser then simply sees less data. The copy also gives
  // the parser a writable buffer, as it takes a non-const pointer while the input is const.
  int32_t n = iSpsLen < kSpsCopyBytes ? iSpsLen : kSpsCopyBytes;
  errno_t copied = memcpy_s(buf, sizeof buf, pSps, static_cast<size_t>(n));
  if (copied != EOK) {
    SA_LOG(logFxn, "IQZ264D_Decode : memcpy_sp  failed!");
    // The library's own error number is passed on, so the result may be a value that is not one of
    // the QZ264D codes.
    return static_cast<uint32_t>(copied);
  }
  uint32_t st = QZ264D_DecodeSPSNal(buf + sc, n - sc, &bs, pstInfo, logFxn);
  if (st != QZ264D_OK) {
    return st;
  }

  sc = StartCodeLength(pPps, iPpsLen);
  if (sc == 0) {
    SA_LOG(logFxn, "IQZ264D_DecodeSpsPps : The start code of the pps nal is wrong!");
    return QZ264D_ERR_STREAM;
  }
  if ((pPps[sc] & 0x1Fu) != 8u) {
    SA_LOG(logFxn, "IQZ264D_DecodeSpsPps : The nal type is not pps!");
    return QZ264D_ERR_PPS_VALUE;
  }
  // The buffer is reused: the SPS has been parsed into pstInfo by now. A PPS may use the whole
  // buffer, since a slice group map can make it long.
  n = iPpsLen < kSetBufBytes ? iPpsLen : kSetBufBytes;
  copied = memcpy_s(buf, sizeof buf, pPps, static_cast<size_t>(n));
  if (copied != EOK) {
    SA_LOG(logFxn, "IQZ264D_Decode : memcpy_sp  failed!");
    return static_cast<uint32_t>(copied);
  }
  return QZ264D_DecodePPSNal(buf + sc, n - sc, &bs, pstInfo, logFxn);
}

// Like IQZ264D_DecodeSpsPps this expects a start code. uiLog2MaxFrameNumMinus4 must come from the
// SPS the slice refers to; a wrong value would misread frame_num without any error.
uint32_t IQZ264D_DecodeSliceHeader(const uint8_t *pNal, int32_t iNalLen, uint32_t uiLog2MaxFrameNumMinus4,
                                   IQZ264D_SLICE_INFO *pstInfo, QZ264D_LOG_FXN logFxn) {
  if (pNal == nullptr || pstInfo == nullptr) {
    return QZ264D_ERR_NULL_ARG;
  }
  if (logFxn == nullptr) {
    return QZ264D_ERR_NULL_LOG;
  }
  // Five bytes are the longest start code plus the NAL header, so the type byte read after the
  // copy lies inside the data.
  if (iNalLen < 5) {
    SA_LOG(logFxn, "IQZ264D_DecodeSliceHeader : nal_len is %d, should be larger than 4!", iNalLen);
    return QZ264D_ERR_NOT_SLICE;
  }
  if (uiLog2MaxFrameNumMinus4 > 12) {
    SA_LOG(logFxn, "IQZ264D_DecodeSliceHeader : log2_max_frame_num_minus4 is wrong!");
    return QZ264D_ERR_NOT_SLICE;
  }
  int32_t sc = StartCodeLength(pNal, iNalLen);
  if (sc == 0) {
    SA_LOG(logFxn, "IQZ264D_DecodeSliceHeader : The start code of the slice nal is wrong!");
    return QZ264D_ERR_STREAM;
  }
  uint8_t buf[kSliceCopyBytes];
  int32_t n = iNalLen < kSliceCopyBytes ? iNalLen : kSliceCopyBytes;
  memcpy(buf, pNal, static_cast<size_t>(n));
  return QZ264D_DecodeSliceNal(buf + sc, n - sc, uiLog2MaxFrameNumMinus4, pstInfo, logFxn);
}

}  // extern "C"
