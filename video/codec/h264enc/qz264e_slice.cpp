// Slice header (7.3.3) and slice end of the encoder. The slice loop opens
// every slice with QZ264E_WriteSliceHeader and closes it with
// QZ264E_EndSlice; the macroblock writers append the slice data between the
// two on the context's bit writer.
#include <string.h>

#include "qz264e_internal.h"

// List modification of an anchor picture: its references in pool order from
// the chosen reference record, as differences of frame_num.
static void SetListModification(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_SLICE_STATE *s = &ctx->slice;
  memset(s->auiModIdc, 0, sizeof(s->auiModIdc));
  memset(s->auiAbsDiffMinus1, 0, sizeof(s->auiAbsDiffMinus1));
  // Set for each anchor picture, even when one of the checks below returns early; the arrays are
  // cleared first, so no entry of the previous slice survives.
  s->bListModification = ctx->fs.bAnchor ? 1 : 0;
  int32_t n = ctx->fs.iActiveRefs;
  const QZ264E_PICTURE *ref = ctx->fs.pRefPic;
  if (!s->bListModification || n <= 0 || ref == nullptr) return;
  // The reference must point into this context's own astPic, since its index there is where the
  // walk through the pool starts.
  int32_t first = static_cast<int32_t>(ref - ctx->astPic);
  if (first < 0 || first >= QZ264E_PICTURES) return;
  if (n > QZ264E_PICTURES) n = QZ264E_PICTURES;
  // Each difference is taken from the entry before it, and the first from the current picture.
  // With frame_num 10 and references 8 and 5, the differences are -2 and -3, stored as idc 0 with
  // 1, then idc 0 with 2.
  int32_t pred = ctx->fs.iFrameNum;
  for (int32_t i = 0; i < n; i++) {
    int32_t f = ctx->astPic[(first + i) % QZ264E_PICTURES].iFrameNum;
    int32_t d = f - pred;
    s->auiModIdc[i] = d > 0 ? 1u : 0u;
    s->auiAbsDiffMinus1[i] = static_cast<uint32_t>(d < 0 ? -d : d) - 1u;
    pred = f;
  }
}

// Sets up the slice state, fills the header fields, then writes them in syntax order, because a
// decoder parses them by position alone. It leaves the slice NAL open, with the bit writer or the
// CABAC coder at the first macroblock.
void QZ264E_WriteSliceHeader(QZ264E_SLICE_CONTEXT *ctx, int32_t mbX, int32_t mbY, uint32_t sliceNum, int32_t qp) {
  QZ264E_SLICE_STATE *s = &ctx->slice;
  QZ264E_SLICE_HEADER *h = &s->stHeader;
  QZ264E_BITWRITER *bw = &ctx->stBw;
  const QZ264E_FRAME_STATE *fs = &ctx->fs;
  const bool idr = fs->uiFrameType == QZ264E_FRAME_IDR;

  s->uiSliceType = fs->uiFrameType != QZ264E_FRAME_P ? QZ264E_SLICE_I : QZ264E_SLICE_P;
  s->uiSliceNum = sliceNum;
  s->uiSliceQp = static_cast<uint32_t>(qp);
  // A run left over from the previous slice would be counted into this one's first skip run.
  s->uiSkipRun = 0;
  s->iFirstMbX = mbX;
  s->uiFirstMbY = static_cast<uint32_t>(mbY);
  s->iFirstMbIdx = mbX + mbY * ctx->cfg.iMbWidth;
  s->iIntraMbCount = 0;

  // The prefix NAL has to come directly before the slice NAL it describes, so it is opened, closed
  // and counted before that one starts.
  if (ctx->cfg.stCtrl.svcExtensionFlag == 1) {
    uint32_t bits = 0;
    QZ264E_StartNal(ctx, 14, fs->uiNalRefIdc);
    QZ264E_Prefix_Nal_Unit(bw, idr ? 1 : 0, fs->ucTemporalId, fs->uiNalRefIdc);
    QZ264E_EndNal(ctx, 0, &bits);
    ctx->fs.uiFrameBits += bits;
  }
  QZ264E_StartNal(ctx, idr ? 5 : 1, fs->uiNalRefIdc);

  // The deblocking controls are the instance's (QZ264E_InitLoopFilter).
  h->first_mb_in_slice = static_cast<uint32_t>(s->iFirstMbIdx);
  h->slice_type = s->uiSliceType;
  h->pic_parameter_set_id = ctx->stPps.pic_parameter_set_id;
  h->frame_num = static_cast<uint32_t>(fs->iFrameNum);
  h->field_pic_flag = 0;
  h->bottom_field_flag = 0;
  h->idr_pic_id = static_cast<uint32_t>(fs->iIdrPicId);
  h->pic_order_cnt_lsb = static_cast<uint32_t>(fs->iPoc);
  h->num_ref_idx_active_override_flag = idr ? 0 : 1;
  // At least 1, because the writer below subtracts 1 from this unsigned value.
  h->num_ref_idx_l0_active = fs->iActiveRefs > 1 ? static_cast<uint32_t>(fs->iActiveRefs) : 1u;
  h->cabac_init_idc = 0;
  h->slice_qp_delta = qp - ctx->stPps.pic_init_qp;
  SetListModification(ctx);

  QZ264E_WriteUe(bw, h->first_mb_in_slice);
  // Values 5 to 9 promise that all slices of the picture share one type, which holds because the
  // type follows from the frame type alone.
  QZ264E_WriteUe(bw, h->slice_type + 5);
  QZ264E_WriteUe(bw, h->pic_parameter_set_id);
  QZ264E_BsWriteBits(bw, ctx->stSps.log2_max_frame_num, h->frame_num);
  if (idr) QZ264E_WriteUe(bw, h->idr_pic_id);
  QZ264E_BsWriteBits(bw, ctx->stSps.log2_max_pic_order_cnt_lsb, h->pic_order_cnt_lsb);
  if (h->slice_type == QZ264E_SLICE_P) {
    QZ264E_BsWriteBits(bw, 1, h->num_ref_idx_active_override_flag);
    if (h->num_ref_idx_active_override_flag) QZ264E_WriteUe(bw, h->num_ref_idx_l0_active - 1);
    QZ264E_BsWriteBits(bw, 1, s->bListModification);
    if (s->bListModification) {
      const uint32_t n = h->num_ref_idx_l0_active < 16 ? h->num_ref_idx_l0_active : 16;
      for (uint32_t i = 0; i < n; i++) {
        QZ264E_WriteUe(bw, s->auiModIdc[i]);
        QZ264E_WriteUe(bw, s->auiAbsDiffMinus1[i]);
      }
      // The value 3 ends the modification list; without it a decoder would read the following
      // fields as more entries.
      QZ264E_WriteUe(bw, 3);
    }
  }
  if (fs->uiNalRefIdc != 0) {
    if (idr) {
      QZ264E_BsWriteBits(bw, 1, 0);  // no_output_of_prior_pics_flag
      QZ264E_BsWriteBits(bw, 1, 0);  // long_term_reference_flag
    } else {
      QZ264E_BsWriteBits(bw, 1, 0);  // adaptive_ref_pic_marking_mode_flag: sliding window
    }
  }
  if (ctx->stPps.entropy_coding_mode_flag && h->slice_type != QZ264E_SLICE_I) QZ264E_WriteUe(bw, h->cabac_init_idc);
  QZ264E_WriteSe(bw, h->slice_qp_delta);
  if (ctx->stPps.deblocking_filter_control_present_flag) {
    QZ264E_WriteUe(bw, h->disable_deblocking_filter_idc);
    if (h->disable_deblocking_filter_idc != 1) {
      QZ264E_WriteSe(bw, h->slice_alpha_c0_offset_div2);
      QZ264E_WriteSe(bw, h->slice_beta_offset_div2);
    }
  }
  if (ctx->stPps.entropy_coding_mode_flag) {
    // cabac_alignment_one_bit, then the coder on the following bytes.
    if (bw->uiFree != 8) QZ264E_BsWriteBits(bw, bw->uiFree, (1u << bw->uiFree) - 1u);
    QZ264E_CABAC *cb = &ctx->stCabac;
    // From here the coder owns the output position, and the bit writer's copy is stale until
    // QZ264E_EndSlice takes it back.
    QZ264CabacEncodeInit(cb, bw->pPos, bw->pEnd);
    const int32_t set = h->slice_type == QZ264E_SLICE_I ? QZ264E_CABAC_SET_I
                                                         : QZ264E_CABAC_SET_P(static_cast<int32_t>(h->cabac_init_idc));
    // Contexts are reloaded for each slice from its type and QP, so no slice depends on the
    // statistics of another.
    memcpy(cb->aucCtx, CabacGetContexts(set, qp), sizeof(cb->aucCtx));
  }
}

void QZ264E_EndSlice(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_BITWRITER *bw = &ctx->stBw;
  if (ctx->stPps.entropy_coding_mode_flag) {
    // end_of_slice_flag 1; the flush ends with the stop bit and the
    // alignment zeros.
    QZ264E_CabacEncodeFlush(&ctx->stCabac);
    // The bit writer resumes behind the coder's last byte with an empty byte of its own, before
    // the NAL is closed.
    bw->pPos = ctx->stCabac.pPos;
    bw->uiPending = 0;
    bw->uiFree = 8;
  } else {
    // Skipped macroblocks at the end of a CAVLC slice have no coded one after them to carry their
    // run, so it is written here, ahead of the stop bit.
    if (ctx->slice.uiSkipRun > 0) QZ264E_WriteUe(bw, ctx->slice.uiSkipRun);
    QZ264E_BsRbspTrailingBits(bw);
  }
  uint32_t bits = 0;
  QZ264E_EndNal(ctx, 1, &bits);
  ctx->fs.uiFrameBits += bits;
}
