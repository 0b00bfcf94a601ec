// Slice layer: takes one slice NAL unit from the decode call through its
// header, the picture start (frame store, order count, reference list), the
// macroblock loop with its continuity checks and concealment hand-off, and,
// after the last macroblock of a picture, deblocking, reference marking and
// the order-count state of the next picture. Header sub-syntax (reordering,
// marking, order count) is in qz264d_slice_syntax.cpp.
#include <string.h>

#include "qz264d_internal.h"

namespace {

int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }

uint32_t HeaderError(QZ264D_DECODER *dec, const char *text) {
  QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSliceHeader1 : %s", text);
  return QZ264D_ERR_STREAM;
}

// The list is read only up to its closing operation 0, because dec->sh is reused and entries
// behind the terminator may stem from an earlier slice. Operations 1, 5, 0 give true; 1, 0
// followed by an old 5 gives false. DecRefPicMarking stores the terminator this scan relies on.
bool HasMmco5(const QZ264D_SLICE_HEADER *sh) {
  if (!sh->adaptive_ref_pic_marking_mode_flag) {
    return false;
  }
  for (const QZ264D_MMCO &op : sh->mmco) {
    if (op.memory_management_control_operation == 0) {
      return false;
    }
    if (op.memory_management_control_operation == 5) {
      return true;
    }
  }
  return false;
}

// Deblocking, marking and storage of the picture whose last macroblock was
// decoded (or concealed); then the order-count state for the next picture.
uint32_t FinishPicture(QZ264D_DECODER *dec) {
  // Success is reported as 1, not as QZ264D_OK, and callers test for exactly that value. A failure
  // in deblocking or storage returns before the order-count state, uiSliceCount and pPrevFs are
  // touched.
  QZ264D_COMMON *common = dec->pCommon;
  // Deblocking has to come before storage, since H.264 predicts later pictures from the filtered
  // samples.
  uint32_t ret = DeblockPictrure(dec);
  if (ret != QZ264D_OK) {
    return ret;
  }
  ret = StorePicInDpb(dec, common);
  if (ret != QZ264D_OK) {
    return ret;
  }
  if (common->bFlush) {
    // IDR picture or operation 5 (clause 8.2.1): the next picture counts
    // from this one as if it were an IDR picture.
    common->iPrevPicOrderCntMsb = 0;
    if (common->nal_unit_type != 5 && HasMmco5(&dec->sh)) {
      // After operation 5 both field counts are rebased so that the smaller one becomes 0, and the
      // lsb kept is the rebased top count. Top 20 and bottom 18 give 2; top 18 and bottom 20 give
      // 0.
      int32_t top = common->iTopFieldOrderCnt;
      int32_t bottom = common->iBottomFieldOrderCnt;
      common->iPrevPicOrderCntLsb = top - (top < bottom ? top : bottom);
    } else {
      // For an IDR picture of order count type 0 the MSB part is 0, so its top count is the lsb
      // itself.
      common->iPrevPicOrderCntLsb = common->iTopFieldOrderCnt;
    }
    // Frame numbering restarts as well. With 0 as the previous reference number, the gap test in
    // DecodeSliceNal accepts frame_num 0 or 1 next, and FrameNumOffset starts again from 0.
    common->uiPrevRefFrameNum = 0;
    common->uiPrevFrameNum = 0;
    common->iPrevFrameNumOffset = 0;
  } else {
    // prevPicOrderCntMsb/Lsb come from the previous reference picture
    // (8.2.1.1); FrameNumOffset from the previous picture (8.2.1.2).
    if (common->nal_ref_idc != 0) {
      common->iPrevPicOrderCntMsb = common->iPicOrderCntMsb;
      common->iPrevPicOrderCntLsb = static_cast<int32_t>(dec->sh.pic_order_cnt_lsb);
    }
    common->iPrevFrameNumOffset = common->iFrameNumOffset;
  }
  // Output is immediate: a picture not returned by now never will be.
  QZ264D_DPB *dpb = common->pDpb;
  // Bit 0 of uiOutState is set on the other stores that own a luma plane. The current store is
  // left out because its output is still to come; CloseIncompletePicture, for one, calls
  // OutputPicture after this function. The second bound keeps the index inside fs[] whatever
  // uiSize says.
  for (uint32_t i = 0; i < dpb->uiSize && i < QZ264D_MAX_FRAME_STORES; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && fs != common->pCurFs && fs->pY != nullptr && (fs->uiOutState & 1u) == 0) {
      fs->uiOutState |= 1u;
    }
  }
  // With the count back at 0, the check in DecodeSliceHeader1 for one SPS per picture no longer
  // applies, so the next picture may switch to another SPS.
  dec->uiSliceCount = 0;
  dec->uiPicCount++;
  common->pPrevFs = common->pCurFs;
  return 1;
}

// Conceals the macroblocks from .. to - 1, which no slice delivered.
uint32_t ConcealRange(QZ264D_DECODER *dec, int32_t from, int32_t to) {
  // An empty range (from >= to) succeeds and changes nothing. The first macroblock that cannot be
  // concealed ends the loop, and its own error code is replaced by QZ264D_ERR_STREAM.
  for (int32_t a = from; a < to; a++) {
    if (MbErrReconstruct(dec, a) != QZ264D_OK) {
      return QZ264D_ERR_STREAM;
    }
  }
  return QZ264D_OK;
}

// Logs the continuity loss, as an error in the freeze mode (true: the slice
// fails) and as a concealed condition otherwise.
bool RefuseDiscontinuity(QZ264D_DECODER *dec) {
  if (dec->ifFreeze) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSlice : mb_idx is not continuous!");
    return true;
  }
  QZ264D_LOG(dec, QZ264D_LOG_WARNING, "DecodeSlice : mb_idx is not continuous!");
  return false;
}

// The rest of the current picture is concealed and the picture closed, so
// that the slice layer starts the next picture afresh.
void CloseConcealedPicture(QZ264D_DECODER *dec) {
  // The same state that DecodeSlice leaves after a last macroblock. An end equal to the picture
  // size exempts the next slice from the comparison with iEndOfLastSlice. iLastMb is overwritten
  // here, so anything that needs the last decoded address must run before this call.
  dec->iEndOfLastSlice = dec->iPicSizeInMbs;
  dec->pCommon->bNewPicture = 1;
  dec->iLastMb = 0;
}

// The fields of clause 7.4.1.2.4 from the start of a slice header, read
// from a copy of the bit reader; false when the slice's parameter sets are
// missing or its frame_num cannot be read (the header parse then fails as
// well).
bool PeekPictureId(const QZ264D_DECODER *dec, QZ264D_BITSTREAM bs, uint8_t nalHeader, QZ264D_PIC_ID *id,
                   uint32_t *firstMb) {
  // The reader is passed by value, so the caller's position does not move and DecodeSliceHeader1
  // reads the same bits again. slice_type is read just to step over it. On a false result id is
  // only partly filled and must not be used.
  uint32_t sliceType = 0;
  UeV(&bs, firstMb);
  UeV(&bs, &sliceType);
  UeV(&bs, &id->pic_parameter_set_id);
  if (id->pic_parameter_set_id >= QZ264D_MAX_PPS || dec->ppsList[id->pic_parameter_set_id] == nullptr) {
    return false;
  }
  const QZ264D_PPS *pps = dec->ppsList[id->pic_parameter_set_id];
  if (pps->seq_parameter_set_id >= QZ264D_MAX_SPS || dec->spsList[pps->seq_parameter_set_id] == nullptr) {
    return false;
  }
  const QZ264D_SPS *sps = dec->spsList[pps->seq_parameter_set_id];
  id->nal_unit_type = nalHeader & 0x1Fu;
  id->nal_ref_idc = (nalHeader >> 5) & 3u;
  // The field width comes from the SPS, which is why both parameter sets are looked up first:
  // log2_max_frame_num_minus4 = 4 means an 8-bit frame_num.
  if (BsReadNbits(&bs, static_cast<int32_t>(sps->log2_max_frame_num_minus4 + 4), &id->frame_num) != QZ264D_OK) {
    return false;
  }
  id->idr_pic_id = 0;
  if (id->nal_unit_type == 5) {
    UeV(&bs, &id->idr_pic_id);
  }
  id->pic_order_cnt_type = sps->pic_order_cnt_type;
  // Elements the slice does not carry are set to 0, so that BeginsAnotherPicture compares defined
  // values.
  id->pic_order_cnt_lsb = 0;
  id->delta_pic_order_cnt_bottom = 0;
  id->delta_pic_order_cnt[0] = 0;
  id->delta_pic_order_cnt[1] = 0;
  // read as the header parse reads them (a read past the end gives zeros)
  if (sps->pic_order_cnt_type == 0) {
    BsReadNbits(&bs, static_cast<int32_t>(sps->log2_max_pic_order_cnt_lsb_minus4 + 4), &id->pic_order_cnt_lsb);
    if (pps->pic_order_present_flag) {
      SeV32Bit(&bs, &id->delta_pic_order_cnt_bottom);
    }
  } else if (sps->pic_order_cnt_type == 1 && !sps->delta_pic_order_always_zero_flag) {
    SeV32Bit(&bs, &id->delta_pic_order_cnt[0]);
    if (pps->pic_order_present_flag) {
      SeV32Bit(&bs, &id->delta_pic_order_cnt[1]);
    }
  }
  return true;
}

// Clause 7.4.1.2.4: the first slice of a new picture differs from the
// current picture in one of these.
bool BeginsAnotherPicture(const QZ264D_PIC_ID &cur, const QZ264D_PIC_ID &next) {
  // nal_ref_idc counts only as zero or nonzero: 1 against 3 is still the same picture, 0 against 2
  // is another one.
  if (next.frame_num != cur.frame_num || next.pic_parameter_set_id != cur.pic_parameter_set_id ||
      (next.nal_ref_idc == 0) != (cur.nal_ref_idc == 0)) {
    return true;
  }
  const bool idr = next.nal_unit_type == 5;
  // Two IDR pictures in a row both have frame_num 0, so idr_pic_id is what tells them apart.
  if (idr != (cur.nal_unit_type == 5) || (idr && next.idr_pic_id != cur.idr_pic_id)) {
    return true;
  }
  if (next.pic_order_cnt_type != cur.pic_order_cnt_type) {
    return true;
  }
  if (next.pic_order_cnt_type == 0) {
    return next.pic_order_cnt_lsb != cur.pic_order_cnt_lsb ||
           next.delta_pic_order_cnt_bottom != cur.delta_pic_order_cnt_bottom;
  }
  if (next.pic_order_cnt_type == 1) {
    return next.delta_pic_order_cnt[0] != cur.delta_pic_order_cnt[0] ||
           next.delta_pic_order_cnt[1] != cur.delta_pic_order_cnt[1];
  }
  // Order count type 2 is derived from frame_num and the reference state, both compared above, so
  // there is nothing further to check.
  return false;
}

}  // namespace

// A picture counts as in progress when its store has a luma plane and still matches the current
// geometry. The size test matters because the caller goes on to conceal macroblocks by addresses
// derived from the decoder's geometry.
int32_t PictureInProgress(const QZ264D_DECODER *dec) {
  const QZ264D_COMMON *common = dec->pCommon;
  const QZ264D_FRAME_STORE *fs = common->pCurFs;
  return !common->bNewPicture && fs != nullptr && fs->pY != nullptr && dec->pMbStates != nullptr &&
                 fs->iMbWidth == dec->iPicWidthInMbs && fs->iMbHeight == dec->iPicHeightInMbs
             ? 1
             : 0;
}

// Ends a picture whose last macroblocks never arrived: conceal from iLastMb + 1 to the end, then
// FinishPicture, then OutputPicture. DecodeSliceNal goes on with its new slice only when this
// returns QZ264D_OK. In freeze mode nothing is concealed: the gap is an error, unless
// bDropInFreeze says that the next picture does not depend on this one.
uint32_t CloseIncompletePicture(QZ264D_DECODER *dec, int32_t bDropInFreeze) {
  QZ264D_COMMON *common = dec->pCommon;
  if (dec->ifFreeze) {
    if (bDropInFreeze) {
      return QZ264D_OK;  // the IDR picture starts afresh, as after any refused gap
    }
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSlice : mb_idx is not continuous!");
    return QZ264D_ERR_STREAM;
  }
  QZ264D_LOG(dec, QZ264D_LOG_WARNING, "DecodeSlice : mb_idx is not continuous!");
  // The picture is finished as what it is (a later slice with a failed
  // header may have left its NAL fields behind).
  common->nal_ref_idc = dec->picId.nal_ref_idc;
  common->nal_unit_type = dec->picId.nal_unit_type;
  // This must run before CloseConcealedPicture, which sets iLastMb to 0; afterwards the range
  // would start at macroblock 1 and cover decoded ones.
  if (ConcealRange(dec, dec->iLastMb + 1, dec->iPicSizeInMbs) != QZ264D_OK) {
    return QZ264D_ERR_STREAM;
  }
  CloseConcealedPicture(dec);
  const uint32_t r = FinishPicture(dec);
  if (r != 1) {
    return r;
  }
  return OutputPicture(dec);
}

// Derives the picture sizes from the macroblock counts; with bFull it also replaces the macroblock
// records. Without bFull the records stay as they are, so a changed size needs bFull. For example,
// 120 x 68 macroblocks give 8160 records, 1920 x 1088 luma with a stride of 1984, and 960 x 544
// chroma with a stride of 992. The limit is tested on a 64-bit product, before any field is
// written.
uint32_t FrameReset(QZ264D_DECODER *dec, int32_t iPicWidthInMbs, int32_t iPicHeightInMbs, int32_t bFull) {
  if (iPicWidthInMbs < 1 || iPicHeightInMbs < 1 ||
      static_cast<int64_t>(iPicWidthInMbs) * iPicHeightInMbs > QZ264D_MAX_MBS) {
    return QZ264D_ERR_STREAM;
  }
  dec->iPicWidthInMbs = iPicWidthInMbs;
  dec->iPicHeightInMbs = iPicHeightInMbs;
  dec->iPicSizeInMbs = iPicWidthInMbs * iPicHeightInMbs;
  dec->iLumaWidth = 16 * iPicWidthInMbs;
  dec->iLumaHeight = 16 * iPicHeightInMbs;
  dec->iLumaStride = 16 * iPicWidthInMbs + 64;
  dec->iChromaWidth = 8 * iPicWidthInMbs;
  dec->iChromaHeight = 8 * iPicHeightInMbs;
  dec->iChromaStride = 8 * iPicWidthInMbs + 32;
  if (bFull) {
    MmFree(&dec->mm, dec->pMbStates);
    dec->pMbStates = static_cast<QZ264D_MB_STATE *>(
        MmMalloc(&dec->mm, static_cast<uint32_t>(dec->iPicSizeInMbs * sizeof(QZ264D_MB_STATE)), QZ264D_ALIGN));
    if (dec->pMbStates == nullptr) {
      // No geometry without its records: the next slice tries again.
      dec->iPicWidthInMbs = 0;
      dec->iPicHeightInMbs = 0;
      dec->iPicSizeInMbs = 0;
      return QZ264D_ERR_MEMORY;
    }
  }
  return QZ264D_OK;
}

// Parses the header into dec->sh in bitstream order, activates the parameter sets and, when the
// sequence has changed, rebuilds geometry and frame stores. It reads nal_unit_type and nal_ref_idc
// from pCommon, so the caller sets them first. An error returns at once, with the fields parsed so
// far left in place.
uint32_t DecodeSliceHeader1(QZ264D_DECODER *dec) {
  QZ264D_BITSTREAM *bs = dec->pBs;
  QZ264D_COMMON *common = dec->pCommon;
  QZ264D_SLICE_HEADER *sh = &dec->sh;
  uint32_t v = 0;

  UeV(bs, &sh->first_mb_in_slice);
  UeV(bs, &sh->slice_type);
  // Values 5 to 9 carry the same types as 0 to 4, with the promise that the whole picture uses one
  // type: 7 becomes 2 (I) and 5 becomes 0 (P).
  uint32_t sliceType = sh->slice_type > 4 ? sh->slice_type - 5 : sh->slice_type;
  if (sliceType != QZ264D_SLICE_P && sliceType != QZ264D_SLICE_I) {
    return HeaderError(dec, "slice_type is not i or p slice!");
  }
  dec->uiSliceType = sliceType;

  UeV(bs, &sh->pic_parameter_set_id);
  if (sh->pic_parameter_set_id >= QZ264D_MAX_PPS || dec->ppsList[sh->pic_parameter_set_id] == nullptr) {
    return HeaderError(dec, "pps_id exceeds 255 or pps_list is null!");
  }
  QZ264D_PPS *pps = dec->ppsList[sh->pic_parameter_set_id];
  if (pps->seq_parameter_set_id >= QZ264D_MAX_SPS || dec->spsList[pps->seq_parameter_set_id] == nullptr) {
    return HeaderError(dec, "sps_list is null!");
  }
  QZ264D_SPS *sps = dec->spsList[pps->seq_parameter_set_id];
  // A change of SPS is refused once a slice of this picture has been decoded, because another SPS
  // could change geometry and field widths in the middle of the picture.
  if (dec->uiSliceCount > 0 && dec->pSliceSps != nullptr && dec->pSliceSps != sps) {
    return HeaderError(dec, "more than 1 sps in one frame!");
  }
  dec->pActivePps = pps;
  dec->pActiveSps = sps;
  dec->pSliceSps = sps;

  uint32_t frameNumBits = sps->log2_max_frame_num_minus4 + 4;
  // Set before the reordering commands are parsed, which are checked against it. Four bits give a
  // modulus of 16.
  common->uiMaxFrameNum = 1u << frameNumBits;
  if (BsReadNbits(bs, static_cast<int32_t>(frameNumBits), &sh->frame_num) != QZ264D_OK) {
    return HeaderError(dec, "frame_num can't be decoded!");
  }
  // Decoding may begin at a picture that is not IDR. With no current store yet, the predecessor is
  // made up so that no gap is seen: frame_num 7 sets both values to 6, and 6 + 1 passes the test
  // in DecodeSliceNal.
  if (common->pCurFs == nullptr && sh->frame_num != 0) {
    common->uiPrevRefFrameNum = sh->frame_num - 1;
    common->uiPrevFrameNum = sh->frame_num - 1;
  }
  common->uiFrameNum = sh->frame_num;
  bool idr = common->nal_unit_type == 5;
  if (idr) {
    if (sh->frame_num != 0) {
      return HeaderError(dec, "frame_num must be 0 when idr slice!");
    }
    UeV(bs, &v);  // idr_pic_id
  }

  // dec->sh lives on between slices, so optional elements get their defaults before the
  // conditional reads; otherwise an absent one would keep the value of the previous slice.
  sh->field_pic_flag = 0;
  sh->delta_pic_order_cnt_bottom = 0;
  sh->delta_pic_order_cnt[0] = 0;
  sh->delta_pic_order_cnt[1] = 0;
  sh->pic_order_cnt_lsb = 0;
  if (sps->pic_order_cnt_type == 0) {
    uint32_t lsbBits = sps->log2_max_pic_order_cnt_lsb_minus4 + 4;
    BsReadNbits(bs, static_cast<int32_t>(lsbBits), &sh->pic_order_cnt_lsb);
    common->uiMaxPicOrderCntLsb = 1u << lsbBits;
    if (pps->pic_order_present_flag) {
      SeV32Bit(bs, &sh->delta_pic_order_cnt_bottom);
    }
  } else if (sps->pic_order_cnt_type == 1 && !sps->delta_pic_order_always_zero_flag) {
    SeV32Bit(bs, &sh->delta_pic_order_cnt[0]);
    if (sh->delta_pic_order_cnt[0] < 0) {
      return HeaderError(dec, "delta_pic_order_cnt is minus when pic_order_cnt_type equal to 1!");
    }
    if (pps->pic_order_present_flag) {
      SeV32Bit(bs, &sh->delta_pic_order_cnt[1]);
    }
  }

  sh->redundant_pic_cnt = 0;
  if (pps->redundant_pic_cnt_present_flag) {
    UeV(bs, &sh->redundant_pic_cnt);
    if (sh->redundant_pic_cnt != 0) {
      return HeaderError(dec, "don't support redundant slice!");
    }
  }

  sh->num_ref_idx_l0_active_minus1 = pps->num_ref_idx_l0_default_active_minus1;
  sh->num_ref_idx_l1_active_minus1 = pps->num_ref_idx_l1_default_active_minus1;
  sh->num_ref_idx_active_override_flag = 0;
  if (sliceType == QZ264D_SLICE_P) {
    BsRead1Bits(bs, &sh->num_ref_idx_active_override_flag);
    if (sh->num_ref_idx_active_override_flag) {
      UeV(bs, &sh->num_ref_idx_l0_active_minus1);
      if (sh->num_ref_idx_l0_active_minus1 + 1 > sps->num_ref_frames) {
        return HeaderError(dec, "num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!");
      }
    } else {
      if (sh->num_ref_idx_l0_active_minus1 > 15) {
        return HeaderError(dec, "num_ref_idx_l0_active_minus1 exceeds 15!");
      }
      if (sh->num_ref_idx_l0_active_minus1 + 1 > sps->num_ref_frames) {
        return HeaderError(dec, "num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!");
      }
    }
  }
  // This also stops an override of 0xFFFFFFFF, whose + 1 wraps to 0 in the comparison with
  // num_ref_frames.
  if (sh->num_ref_idx_l0_active_minus1 > 15 || sh->num_ref_idx_l1_active_minus1 > 15) {
    return HeaderError(dec, "num_ref_idx_l0/l1_active_minus1 exceeds 15!");
  }

  sh->ref_pic_list_reordering_flag_l0 = 0;
  if (sliceType == QZ264D_SLICE_P && RefPicListReordering(common, bs, sh, sliceType) != QZ264D_OK) {
    return HeaderError(dec, "RefPicListReordering failed!");
  }
  // Cleared here too because DecRefPicMarking is not called for a non-reference picture, while
  // HasMmco5 still looks at the adaptive flag.
  sh->no_output_of_prior_pics_flag = 0;
  sh->long_term_reference_flag = 0;
  sh->adaptive_ref_pic_marking_mode_flag = 0;
  if (common->nal_ref_idc != 0 && DecRefPicMarking(common, bs, sh) != QZ264D_OK) {
    return HeaderError(dec, "DecRefPicMarking failed!");
  }

  sh->cabac_init_idc = 0;
  if (pps->entropy_coding_mode_flag && sliceType == QZ264D_SLICE_P) {
    UeV(bs, &sh->cabac_init_idc);
    if (sh->cabac_init_idc > 2) {
      return HeaderError(dec, "cabac_init_idc exceeds 2!");
    }
  }

  sh->slice_qp_delta = SeV(bs);
  // The QP is a sum of three parts: pic_init_qp_minus26 = -2 and slice_qp_delta = 4 give 28. When
  // the sum leaves 0 to 51 the slice is refused, yet iSliceQp still receives the nearest limit.
  int32_t qp = 26 + pps->pic_init_qp_minus26 + sh->slice_qp_delta;
  if (qp < 0 || qp > 51) {
    dec->iSliceQp = qp < 0 ? 0 : 51;
    return HeaderError(dec, "slice_qp is exceeds range [0,51]!");
  }
  dec->iSliceQp = qp;
  // The index is clipped because a valid QP plus its offset may leave the table: 50 + 4 is looked
  // up as 51. Cb and Cr have separate offsets.
  dec->iSliceQpCb = QP_TO_QPC_MAP[Clip3(0, 51, qp + pps->chroma_qp_index_offset)];
  dec->iSliceQpCr = QP_TO_QPC_MAP[Clip3(0, 51, qp + pps->second_chroma_qp_index_offset)];

  sh->disable_deblocking_filter_idc = 0;
  sh->slice_alpha_c0_offset_div2 = 0;
  sh->slice_beta_offset_div2 = 0;
  if (pps->deblocking_filter_control_present_flag) {
    UeV(bs, &sh->disable_deblocking_filter_idc);
    if (sh->disable_deblocking_filter_idc > 2) {
      return HeaderError(dec, "disable_deblocking_filter_idc exceeds 2 !");
    }
    // The two offsets are in the stream only when the filter is not switched off by the value 1;
    // otherwise they keep the 0 set above.
    if (sh->disable_deblocking_filter_idc != 1) {
      sh->slice_alpha_c0_offset_div2 = SeV(bs);
      if (sh->slice_alpha_c0_offset_div2 < -6 || sh->slice_alpha_c0_offset_div2 > 6) {
        return HeaderError(dec, "slice_alpha_c0_offset_div2 exceeds range [-6,6]!");
      }
      sh->slice_beta_offset_div2 = SeV(bs);
      if (sh->slice_beta_offset_div2 < -6 || sh->slice_beta_offset_div2 > 6) {
        return HeaderError(dec, "slice_beta_offset_div_2 exceeds range [-6,6]!");
      }
    }
  }

  int32_t widthMbs = static_cast<int32_t>(sps->pic_width_in_mbs_minus1 + 1);
  int32_t heightMbs = static_cast<int32_t>(sps->pic_height_in_map_units_minus1 + 1);
  // Compared in 64 bits, so neither the product nor a huge first_mb_in_slice can wrap. DecodeSlice
  // later casts the value to int32_t.
  if (static_cast<int64_t>(sh->first_mb_in_slice) >= static_cast<int64_t>(widthMbs) * heightMbs) {
    return HeaderError(dec, "first_mb_in_slice exceeds pic_mb_count!");
  }
  dec->uiFirstMb = sh->first_mb_in_slice;

  QZ264D_DPB *dpb = common->pDpb;
  // The store count must exceed num_ref_frames, as the picture being decoded needs a store besides
  // the references. After a failed allocation in FrameReset the geometry is 0, so this test is
  // true again on the next slice.
  if (dec->iPicWidthInMbs != widthMbs || dec->iPicHeightInMbs != heightMbs ||
      dec->uiNumRefFrames != sps->num_ref_frames || dpb->uiSize <= sps->num_ref_frames) {
    // Sequence change: every frame store and reference is dropped.
    dec->uiNumRefFrames = sps->num_ref_frames;
    common->pCurFs = nullptr;
    uint32_t ret = FrameReset(dec, widthMbs, heightMbs, 1);
    if (ret != QZ264D_OK) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSliceHeader1 : FrameReset failed!");
      return ret;
    }
    ret = ConfigureSequence(dec, common, 1);
    if (ret != QZ264D_OK) {
      QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSliceHeader1 : ConfigureSequence failed!");
      return ret;
    }
    common->pCurFs = nullptr;
    dec->iRefListLen = 0;
    MbReset(dec);
    // No decoded macroblock survives the change, so this slice opens a picture even when its
    // first_mb_in_slice is not 0.
    common->bNewPicture = 1;
    common->bFlush = 0;
  }
  uint32_t ret = FrameReset(dec, widthMbs, heightMbs, 0);
  if (ret != QZ264D_OK) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSliceHeader1 : FrameReset failed!");
    return ret;
  }
  MbReset(dec);
  return QZ264D_OK;
}

// Control runs from a peek at the picture identity, through closing an unfinished picture, the
// header, the picture start and the reference list, to the macroblock loop in DecodeSlice and
// FinishPicture. The result is 1 when a picture was completed, QZ264D_OK when the slice is done
// but its picture is still open, QZ264D_WARN_CONCEALED when decoding went on past a loss, or an
// error.
uint32_t DecodeSliceNal(uint8_t *pNal, int32_t iLen, QZ264D_DECODER *dec) {
  QZ264D_COMMON *common = dec->pCommon;
  // While bFlush is set the slice is not looked at, and the caller gets the same result as for a
  // completed picture.
  if (common->bFlush) {
    return 1;
  }
  if (iLen < 1) {
    return QZ264D_ERR_NAL_SKIPPED;
  }
  // The NAL header byte holds the type in its low five bits and nal_ref_idc in the two above: 0x65
  // is type 5 with nal_ref_idc 3, 0x41 is type 1 with 2.
  uint32_t nalType = pNal[0] & 0x1Fu;
  if (nalType != 1 && nalType != 5) {
    return QZ264D_ERR_NAL_SKIPPED;
  }
  QZ264D_BITSTREAM *bs = dec->pBs;
  BsInit(bs, pNal + 1, iLen - 1);

  // A slice of the next picture while the current one still misses
  // slices: the current picture is finished first (with its own header
  // state), then the slice begins the next one.
  QZ264D_PIC_ID id;
  uint32_t firstMb = 0;
  const bool peeked = PeekPictureId(dec, *bs, pNal[0], &id, &firstMb);
  // Macroblock 0 opens a new picture even if the identity fields match, for instance when they are
  // the same by chance after a loss.
  if (peeked && PictureInProgress(dec) && (firstMb == 0 || BeginsAnotherPicture(dec->picId, id))) {
    uint32_t ret = CloseIncompletePicture(dec, nalType == 5);
    if (ret != QZ264D_OK) {
      return ret;
    }
    // Needed for the freeze-mode path, where CloseIncompletePicture returns QZ264D_OK without
    // having closed anything.
    common->bNewPicture = 1;
  }

  // These fields describe the current picture until here, so they may change only after it is
  // closed, and they must change before the header parse that depends on them.
  common->prev_nal_unit_type = common->nal_unit_type;
  common->forbidden_zero_bit = (pNal[0] >> 7) & 1u;
  common->nal_ref_idc = (pNal[0] >> 5) & 3u;
  common->nal_unit_type = nalType;

  uint32_t ret = DecodeSliceHeader1(dec);
  if (ret != QZ264D_OK) {
    return ret;
  }
  if (dec->pMbStates == nullptr) {
    return QZ264D_ERR_MEMORY;
  }
  AssignQuantParams(dec);
  BlockInit(dec);

  QZ264D_SLICE_HEADER *sh = &dec->sh;
  bool idr = nalType == 5;
  if (sh->first_mb_in_slice == 0) {
    common->bNewPicture = 1;
  }
  if (idr) {
    common->uiPrevRefFrameNum = 0;
    common->uiPrevFrameNum = 0;
  }
  uint32_t maxFrameNum = common->uiMaxFrameNum;
  // frame_num may repeat the last reference number or follow it, modulo the maximum. With a
  // maximum of 16 and a previous 15, both 15 and 0 pass while 2 is a gap. bWaitForI is rewritten
  // only on a gap: it is set in freeze mode when the slice does not reorder its list, and cleared
  // otherwise.
  if (sh->frame_num != common->uiPrevRefFrameNum && sh->frame_num != (common->uiPrevRefFrameNum + 1) % maxFrameNum) {
    dec->bWaitForI = (dec->ifFreeze && sh->ref_pic_list_reordering_flag_l0 != 1) ? 1 : 0;
  }

  if (!common->bNewPicture) {
    if (common->pCurFs == nullptr) {
      return QZ264D_ERR_MEMORY;
    }
  } else {
    QZ264D_DPB *dpb = common->pDpb;
    if (idr) {
      // An IDR picture ends all earlier references. This has to happen before the new picture is
      // set up, or the loop would wipe that picture's own marks too. The value 3 sets both output
      // bits: bit 0 as in FinishPicture, bit 1 as for a non-reference picture below.
      for (uint32_t i = 0; i < dpb->uiSize && i < QZ264D_MAX_FRAME_STORES; i++) {
        QZ264D_FRAME_STORE *fs = dpb->fs[i];
        if (fs == nullptr) {
          QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSliceNal : fs is null!");
          return QZ264D_ERR_MEMORY;
        }
        fs->uiRefState = 0;
        fs->uiLongTerm = 0;
        fs->uiOutState = 3;
        fs->bIsRef = 0;
        fs->bIsLongTerm = 0;
      }
    }
    if (DpbInitBuffer(common) != QZ264D_OK || DpbInitBufferRealloc(dec, common) != QZ264D_OK ||
        common->pCurFs == nullptr) {
      return QZ264D_ERR_MEMORY;
    }
    MbReset(dec);
    common->iRemainingMbs = dec->iPicSizeInMbs;
    // DecodePoc compares with the previous picture's frame number and order count, so it runs
    // before uiPrevFrameNum is overwritten further down.
    ret = DecodePoc(dec);
    if (ret != QZ264D_OK) {
      return ret;
    }
    DpbInitPic(dec, static_cast<int32_t>(sh->frame_num));
    common->pCurFs->bIdr = idr ? 1 : 0;
    if (peeked) {
      // Taken from the first slice received of the picture. Later slices are compared with it, and
      // CloseIncompletePicture restores the NAL fields from it.
      dec->picId = id;
    }
    if (common->nal_ref_idc != 0) {
      // A non-reference picture moves uiPrevFrameNum alone, so the gap test keeps counting from
      // the last reference: after reference 4 and non-reference 5, a reference picture with
      // frame_num 5 is still in sequence.
      common->uiPrevRefFrameNum = sh->frame_num;
      common->uiPrevFrameNum = sh->frame_num;
    } else {
      common->pCurFs->uiOutState |= 2u;
      common->uiPrevFrameNum = sh->frame_num;
    }
    // Nothing of the new picture is decoded yet.
    dec->iLastMb = -1;
    dec->uiSliceCount = 0;
  }
  common->bNewPicture = 0;

  // The list is built anew for each slice, since each P slice header brings its own reordering
  // commands; these apply to the default order, not to the list the previous slice left.
  ref_list_init(dec);
  ret = reorder_list(dec);
  if (ret != QZ264D_OK) {
    return ret;
  }
  RefListPictures(dec);

  uint32_t r = DecodeSlice(dec);
  // 2 means that the last macroblock of the picture is decoded or concealed. Any other result
  // leaves the picture open for more slices.
  if (r == 2) {
    return FinishPicture(dec);
  }
  if (r == 0) {
    dec->uiSliceCount++;
  }
  return r;
}

// Checks first_mb_in_slice against what earlier slices left in iLastMb and iEndOfLastSlice,
// conceals a hole if allowed, then decodes macroblocks until the slice or the picture ends. It
// returns 2 at the end of the picture.
uint32_t DecodeSlice(QZ264D_DECODER *dec) {
  QZ264D_COMMON *common = dec->pCommon;
  int32_t picSize = dec->iPicSizeInMbs;
  int32_t first = static_cast<int32_t>(dec->sh.first_mb_in_slice);
  dec->bSliceFollowsConcealment = 0;

  // iLastMb is -1 at the start of a picture, so a first slice at macroblock 40 conceals 0 to 39.
  // With iLastMb 39 and a slice at 60, macroblocks 40 to 59 are concealed. A start at or below
  // iLastMb yields an empty range, and those macroblocks are decoded again.
  if (first != 0 && first != dec->iLastMb + 1) {
    if (RefuseDiscontinuity(dec)) {
      return QZ264D_ERR_STREAM;
    }
    if (first < picSize && ConcealRange(dec, dec->iLastMb + 1, first) != QZ264D_OK) {
      return QZ264D_ERR_STREAM;
    }
    dec->bSliceFollowsConcealment = 1;
  } else if (dec->iLastMb >= 0 && dec->iEndOfLastSlice != -1 && dec->iEndOfLastSlice != picSize &&
             dec->iEndOfLastSlice != first) {
    // The address follows on, but the previous slice broke off before its end. If one slice ended
    // at 40 and the next failed after macroblock 49, iLastMb is 49 while iEndOfLastSlice is still
    // 40; a slice starting at 50 arrives here and is later reported as concealed.
    if (RefuseDiscontinuity(dec)) {
      return QZ264D_ERR_STREAM;
    }
    if (first != 0) {
      dec->bSliceFollowsConcealment = 1;
    } else {
      if (ConcealRange(dec, dec->iLastMb + 1, picSize) != QZ264D_OK) {
        return QZ264D_ERR_STREAM;
      }
      CloseConcealedPicture(dec);
      return 2;
    }
  }

  // No skip run carries over from the previous slice.
  dec->mbCtx.iSkipRun = -1;
  dec->uiFirstMb = static_cast<uint32_t>(first);
  if (first >= picSize) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSlice : mb_idx exceeds pic_mb_count!");
    return QZ264D_ERR_STREAM;
  }
  bool cabac = dec->pActivePps->entropy_coding_mode_flag != 0;
  if (cabac) {
    StartDecodingCabacSlice(dec);
  }

  int32_t n = first;
  for (;;) {
    // P macroblocks gather the rest of their edges only when coded.
    if (dec->uiSliceType == QZ264D_SLICE_P) {
      MbUpdateMotion(dec, n);
    } else {
      MbUpdate(dec, n);
    }
    uint32_t ret = cabac ? CabacDecodeMb(dec) : CavlcDecodeMb(dec);
    // iLastMb still names the last good macroblock, so outside freeze mode the rest is concealed
    // later, when the next slice or the next picture shows the hole.
    if (ret != QZ264D_OK) {
      if (dec->ifFreeze) {
        QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSlice : ENTROPY_decode_mb failed!");
        return ret;
      }
      QZ264D_LOG(dec, QZ264D_LOG_WARNING, "DecodeSlice : ENTROPY_decode_mb failed!");
      return QZ264D_WARN_CONCEALED;
    }
    MbSave(dec);
    SaveMBstreamInfo(dec);
    dec->iLastMb = n;
    n++;
    common->iRemainingMbs--;

    bool end;
    if (cabac) {
      // CABAC codes an end flag after each macroblock, and running out of data ends the slice too.
      // With CAVLC the data may be used up while a skip run is pending: with 3 skipped macroblocks
      // left, the loop goes on for those 3.
      end = GetCabacTerminate(&dec->cabac) == 1 || dec->cabac.bOverrun;
    } else {
      end = !MoreRbspData(dec->pBs) && dec->mbCtx.iSkipRun <= 0;
    }
    if (n >= picSize) {
      // A skip run that reaches beyond the last macroblock of the picture is an error, not a
      // normal end.
      if (!cabac && dec->mbCtx.iSkipRun > 0) {
        QZ264D_LOG(dec, QZ264D_LOG_ERROR, "DecodeSlice : mb_idx exceeds pic_mb_count in mb-decoding loop!");
        return QZ264D_ERR_STREAM;
      }
      end = true;
    }
    if (end) {
      break;
    }
  }

  // n is the address the next slice should start at. When it equals the picture size, 2 tells
  // DecodeSliceNal to finish the picture.
  dec->iEndOfLastSlice = n;
  if (n == picSize) {
    common->bNewPicture = 1;
    dec->iLastMb = 0;
    return 2;
  }
  return dec->bSliceFollowsConcealment ? QZ264D_WARN_CONCEALED : QZ264D_OK;
}

// Keeps a small record per macroblock in the frame store: byte 0 is the mode, and from byte 2 on
// come either the two intra prediction modes or the four bytes of the first motion vector. For
// other modes those later bytes are not written and keep their old content, so a reader must check
// byte 0 first.
void SaveMBstreamInfo(QZ264D_DECODER *dec) {
  QZ264D_FRAME_STORE *fs = dec->pCommon->pCurFs;
  const QZ264D_MB_STATE *cur = dec->mbCtx.pCur;
  int32_t addr = dec->mbCtx.iMbAddr;
  if (fs == nullptr || fs->pMbInfo == nullptr || cur == nullptr || addr < 0 ||
      addr >= fs->iMbWidth * fs->iMbHeight) {
    return;
  }
  int32_t mode = cur->mode;
  // Mode 4 and values outside 0 to QZ264D_MB_PSKIP leave the record of this address unchanged.
  if (mode < 0 || mode == 4 || mode > QZ264D_MB_PSKIP) {
    return;
  }
  uint8_t *info = fs->pMbInfo + QZ264D_MB_INFO_BYTES * addr;
  info[0] = static_cast<uint8_t>(mode);
  if (mode == QZ264D_MB_I16X16) {
    info[2] = dec->mbCtx.uiI16x16PredMode;
    info[3] = dec->mbCtx.uiChromaPredMode;
  } else if (mode == QZ264D_MB_P16X16 || mode == QZ264D_MB_PSKIP) {
    memcpy(info + 2, cur->mv[0], 4);
  }
}

uint32_t FillFrameNumGap(QZ264D_DECODER *dec, QZ264D_COMMON *common) {
  // gaps_in_frame_num_value_allowed_flag is always stored as 0: a gap is a
  // loss, handled by the slice layer and the reference list.
  (void)dec;
  (void)common;
  return QZ264D_OK;
}
