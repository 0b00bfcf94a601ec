// Sub-syntax of the slice header and the picture order count: the
// ref_pic_list_reordering() and dec_ref_pic_marking() syntax with their
// limits (clauses 7.3.3.1 and 7.3.3.3), and the order count of a frame by
// the three types of clause 8.2.1. The slice-header parser calls them; the
// reference handling applies what they store in the slice header.
#include "qz264d_internal.h"

namespace {

// The status of UeV is dropped here; v starts at 0, so a read that stores nothing yields 0.
inline uint32_t ReadUe(QZ264D_BITSTREAM *bs) {
  uint32_t v = 0;
  UeV(bs, &v);
  return v;
}

inline uint32_t ReadBit(QZ264D_BITSTREAM *bs) {
  uint32_t v = 0;
  BsRead1Bits(bs, &v);
  return v;
}

// Wraps to 32 bits: order counts of a damaged stream may leave the range.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// FrameNumOffset of types 1 and 2 (8-6, 8-11).
int64_t FrameNumOffset(const QZ264D_COMMON *common, bool idr, uint32_t frameNum, uint32_t maxFrameNum) {
  // Must run while uiPrevFrameNum still belongs to the previous picture. A smaller frame_num than
  // before means that the counter wrapped: with a maximum of 16, a previous number of 15, a new
  // one of 1 and an offset of 32, the result is 48.
  if (idr) {
    return 0;
  }
  int64_t offset = common->iPrevFrameNumOffset;
  if (common->uiPrevFrameNum > frameNum) {
    offset += maxFrameNum;
  }
  return offset;
}

}  // namespace

// Expects uiMaxFrameNum and num_ref_idx_l0_active_minus1 to be set already. On success the stored
// list ends with command 3, which is also placed in slot 0 up front so that an early return leaves
// an empty list instead of old commands.
uint32_t RefPicListReordering(QZ264D_COMMON *common, QZ264D_BITSTREAM *bs, QZ264D_SLICE_HEADER *sh,
                              uint32_t uiSliceType) {
  sh->ref_pic_list_reordering_flag_l0 = 0;
  sh->reorder[0].reordering_of_pic_nums_idc = 3;
  if (uiSliceType % 5 == QZ264D_SLICE_I) {
    return QZ264D_OK;
  }
  sh->ref_pic_list_reordering_flag_l0 = ReadBit(bs);
  if (!sh->ref_pic_list_reordering_flag_l0) {
    return QZ264D_OK;
  }
  // One slot stays free for the closing command.
  uint64_t limit = static_cast<uint64_t>(sh->num_ref_idx_l0_active_minus1) + 2;
  // One command per list entry plus the closing one: with num_ref_idx_l0_active_minus1 = 2 the
  // loop runs up to 4 times. The cap keeps reorder[n] inside the array when the terminator is
  // written after the loop.
  if (limit > QZ264D_MAX_REORDER_CMDS - 1) {
    limit = QZ264D_MAX_REORDER_CMDS - 1;
  }
  uint32_t n = 0;
  for (; n < limit; ++n) {
    QZ264D_REORDER_CMD *cmd = &sh->reorder[n];
    cmd->abs_diff_pic_num_minus1 = 0;
    cmd->long_term_pic_num = 0;
    cmd->reordering_of_pic_nums_idc = ReadUe(bs);
    uint32_t idc = cmd->reordering_of_pic_nums_idc;
    if (idc > 3) {
      return QZ264D_ERR_STREAM;
    }
    if (idc == 3) {
      if (n == 0) {
        return QZ264D_ERR_STREAM;  // the flag promised at least one command
      }
      return QZ264D_OK;
    }
    if (idc < 2) {
      cmd->abs_diff_pic_num_minus1 = ReadUe(bs);
      // The difference runs from 1 to uiMaxFrameNum: with 16, a coded 15 is accepted and 16
      // refused. The 64-bit sum keeps 0xFFFFFFFF + 1 from wrapping to 0 and passing.
      if (static_cast<uint64_t>(cmd->abs_diff_pic_num_minus1) + 1 > common->uiMaxFrameNum) {
        return QZ264D_ERR_STREAM;
      }
    } else {
      cmd->long_term_pic_num = ReadUe(bs);
    }
  }
  // The limit was reached without the closing command: end the list here.
  sh->reorder[n].reordering_of_pic_nums_idc = 3;
  sh->reorder[n].abs_diff_pic_num_minus1 = 0;
  sh->reorder[n].long_term_pic_num = 0;
  return QZ264D_OK;
}

// Stores the operations without applying them. Operation 0 is put in slot 0 first, so each early
// return leaves an empty list for those who scan it, such as HasMmco5.
uint32_t DecRefPicMarking(QZ264D_COMMON *common, QZ264D_BITSTREAM *bs, QZ264D_SLICE_HEADER *sh) {
  sh->no_output_of_prior_pics_flag = 0;
  sh->long_term_reference_flag = 0;
  sh->adaptive_ref_pic_marking_mode_flag = 0;
  sh->mmco[0].memory_management_control_operation = 0;
  if (common->nal_ref_idc == 0) {
    return QZ264D_OK;
  }
  if (common->nal_unit_type == 5) {
    sh->no_output_of_prior_pics_flag = ReadBit(bs);
    sh->long_term_reference_flag = ReadBit(bs);
    // An IDR picture kept as long-term takes frame index 0, so 0 becomes the highest index
    // allowed; -1 allows none.
    common->iMaxLongTermFrameIdx = sh->long_term_reference_flag ? 0 : -1;
    return QZ264D_OK;
  }
  sh->adaptive_ref_pic_marking_mode_flag = ReadBit(bs);
  if (!sh->adaptive_ref_pic_marking_mode_flag) {
    return QZ264D_OK;
  }
  for (int i = 0; i < QZ264D_MAX_MMCO; ++i) {
    QZ264D_MMCO *op = &sh->mmco[i];
    op->difference_of_pic_nums_minus1 = 0;
    op->long_term_pic_num = 0;
    op->long_term_frame_idx = 0;
    op->max_long_term_frame_idx_plus1 = 0;
    op->memory_management_control_operation = ReadUe(bs);
    uint32_t mmco = op->memory_management_control_operation;
    if (mmco == 0) {
      return QZ264D_OK;
    }
    // The last slot may hold nothing but the closing 0, which guarantees that an accepted list is
    // terminated inside the array.
    if (mmco > 6 || i == QZ264D_MAX_MMCO - 1) {
      return QZ264D_ERR_STREAM;
    }
    // The order of these tests is the order of the operands in the stream. Operation 3 has two,
    // the picture number difference and then the frame index; operation 5 has none.
    if (mmco == 1 || mmco == 3) {
      op->difference_of_pic_nums_minus1 = ReadUe(bs);
    }
    if (mmco == 2) {
      op->long_term_pic_num = ReadUe(bs);
    }
    if (mmco == 3 || mmco == 6) {
      op->long_term_frame_idx = ReadUe(bs);
    }
    if (mmco == 4) {
      op->max_long_term_frame_idx_plus1 = ReadUe(bs);
    }
  }
  return QZ264D_ERR_STREAM;
}

// Computes the order count of the current picture from its header and the state the previous one
// left, so it is called once per picture, before DecodeSliceNal updates uiPrevFrameNum. The sums
// are made in 64 bits and wrapped only when stored. It fails without an active SPS, for an unknown
// type and for a cycle above 255.
uint32_t DecodePoc(QZ264D_DECODER *dec) {
  QZ264D_COMMON *common = dec->pCommon;
  const QZ264D_SPS *sps = dec->pActiveSps;
  const QZ264D_SLICE_HEADER *sh = &dec->sh;
  if (sps == nullptr) {
    return QZ264D_ERR_STREAM;
  }
  bool idr = common->nal_unit_type == 5;
  bool ref = common->nal_ref_idc != 0;
  uint32_t maxFrameNum = 1u << (sps->log2_max_frame_num_minus4 + 4);
  int64_t top = 0;
  int64_t bottom = 0;

  switch (sps->pic_order_cnt_type) {
    case 0: {
      if (idr) {
        common->iPrevPicOrderCntMsb = 0;
        common->iPrevPicOrderCntLsb = 0;
      }
      int64_t maxLsb = int64_t{1} << (sps->log2_max_pic_order_cnt_lsb_minus4 + 4);
      int64_t lsb = sh->pic_order_cnt_lsb;
      int64_t prevLsb = common->iPrevPicOrderCntLsb;
      int64_t msb = common->iPrevPicOrderCntMsb;
      // A jump of half the range or more means that the lsb wrapped. With maxLsb 16, a previous
      // lsb of 14, a new one of 2 and msb 0, msb becomes 16 and top 18. From 2 to 14 the jump is
      // taken as backwards and msb drops by 16.
      if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) {
        msb += maxLsb;
      } else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) {
        msb -= maxLsb;
      }
      common->iPicOrderCntMsb = Wrap32(msb);
      top = msb + lsb;
      bottom = top + sh->delta_pic_order_cnt_bottom;
      break;
    }
    case 1: {
      int64_t frameNumOffset = FrameNumOffset(common, idr, sh->frame_num, maxFrameNum);
      uint32_t cycle = sps->num_ref_frames_in_pic_order_cnt_cycle;
      if (cycle > 255) {
        return QZ264D_ERR_STREAM;
      }
      int64_t absFrameNum = cycle != 0 ? frameNumOffset + sh->frame_num : 0;
      // A non-reference picture takes the position of the frame before it in the cycle;
      // offset_for_non_ref_pic is added further down.
      if (!ref && absFrameNum > 0) {
        absFrameNum -= 1;
      }
      int64_t expected = 0;
      if (absFrameNum > 0) {
        // Full cycles first, then the offsets of the cycle begun. With offsets 2 and 4 and
        // absFrameNum 5, cycleCnt is 2 and inCycle 0, so expected is 2 * 6 + 2 = 14. A cycle of 0
        // never gets here, since absFrameNum is then 0, and so the division is defined.
        int64_t cycleCnt = (absFrameNum - 1) / cycle;
        int64_t inCycle = (absFrameNum - 1) % cycle;
        int64_t deltaPerCycle = 0;
        for (uint32_t i = 0; i < cycle; ++i) {
          deltaPerCycle += sps->offset_for_ref_frame[i];
        }
        expected = cycleCnt * deltaPerCycle;
        for (int64_t i = 0; i <= inCycle; ++i) {
          expected += sps->offset_for_ref_frame[i];
        }
      }
      if (!ref) {
        expected += sps->offset_for_non_ref_pic;
      }
      common->iFrameNumOffset = Wrap32(frameNumOffset);
      common->iAbsFrameNum = Wrap32(absFrameNum);
      common->iExpectedPicOrderCnt = Wrap32(expected);
      top = expected + sh->delta_pic_order_cnt[0];
      bottom = top + sps->offset_for_top_to_bottom_field + sh->delta_pic_order_cnt[1];
      break;
    }
    case 2: {
      int64_t frameNumOffset = FrameNumOffset(common, idr, sh->frame_num, maxFrameNum);
      int64_t temp = 0;
      if (!idr) {
        // Output order equals decoding order: frame_num 3 with offset 0 gives 6 for a reference
        // picture and 5 for a non-reference one.
        temp = 2 * (frameNumOffset + sh->frame_num) - (ref ? 0 : 1);
      }
      common->iFrameNumOffset = Wrap32(frameNumOffset);
      top = temp;
      bottom = temp;
      break;
    }
    default:
      return QZ264D_ERR_STREAM;
  }
  common->iTopFieldOrderCnt = Wrap32(top);
  common->iBottomFieldOrderCnt = Wrap32(bottom);
  // A frame's order count is the smaller of its two field counts (8-1).
  common->iPicOrderCnt = common->iTopFieldOrderCnt < common->iBottomFieldOrderCnt ? common->iTopFieldOrderCnt
                                                                                  : common->iBottomFieldOrderCnt;
  return QZ264D_OK;
}
