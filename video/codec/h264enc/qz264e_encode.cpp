// Per-picture flow: input checks, frame-type decision (with the low-bit-rate
// frame control), parameter sets of an IDR picture or frame_num, picture
// order count and temporal layer of a P picture, the picture record and its
// reference record from the reference list, rate control around the slices
// of every slice context, NAL delivery, loop filter and the picture
// summary. The slice loop (QZ264E_EncodeSlices) drives the macroblock
// parts.
#include <assert.h>
#include <string.h>
#include <time.h>

#include "qz264e_internal.h"
#include "secbnd.h"

namespace {

const uint32_t kMaxRoi = 10;
const uint32_t kMaxPureBgdRoi = 4;
const int32_t kLowRateLimit = 250000;  // bit/s: low-bit-rate frame control below
const uint32_t kSliceNumLimit = QZ264E_MAX_SLICES - 1;
const uint32_t kNalReserve = 4096;

// Start code (4 bytes at most), header byte, the pending byte with the
// stop bit, and an escape that the last byte may need.
const uint32_t kUnitOverhead = 7;

// Emulation-prevention bytes the NAL packing will insert into the complete
// bytes of an RBSP: one before each byte of 0..3 that follows two zero
// bytes.
struct EscapeScan {
  explicit EscapeScan(const uint8_t *start) : pos(start) {}
  void Advance(const uint8_t *end) {
    for (; pos < end; pos++) {
      if (zeros == 2 && *pos <= 3) {
        added++;
        zeros = 0;
      }
      zeros = *pos == 0 ? zeros + 1 : 0;
    }
  }
  const uint8_t *pos;
  uint32_t zeros = 0;
  uint32_t added = 0;
};

// A context that keeps its units until the picture is done needs a set-up
// table entry for a new slice; with one context the entry is reused.
bool NextNalBufferFree(const QZ264E_SLICE_CONTEXT *ctx) {
  if (ctx->cfg.iSliceThreads == 1) {
    return true;
  }
  const int32_t next = ctx->iNalIdx + 1;
  return next < ctx->iNalBufCount && ctx->pNalBufs[next].pRbsp != nullptr && ctx->pNalBufs[next].pOut != nullptr;
}

// Ends the current slice; a slice whose bits ran into the end of the RBSP
// buffer, or whose unit the NAL packing refused, is marked lost.
void EndSliceChecked(QZ264E_SLICE_CONTEXT *ctx) {
  if (ctx->stBw.pPos + 4 >= ctx->stBw.pEnd) {
    ctx->fs.bSliceLost = 1;
  }
  const uint32_t bits = ctx->fs.uiFrameBits;
  QZ264E_EndSlice(ctx);
  if (ctx->fs.uiFrameBits == bits) {
    ctx->fs.bSliceLost = 1;
  }
}

// Bytes a CABAC flush would still write beyond the one pending byte of the
// unit overhead: the held-back 0xFF bytes and the queued bits with the ten
// window bits of the final terminating bin.
uint32_t CabacTailBytes(const QZ264E_SLICE_CONTEXT *ctx) {
  if (!ctx->stPps.entropy_coding_mode_flag) return 0;
  const QZ264E_CABAC *cb = &ctx->stCabac;
  const int32_t bits = cb->iQueue + 8 + 10;
  return cb->uiOutstanding + static_cast<uint32_t>((bits + 7) / 8) - 1u;
}

// Bits of the slice so far: the CABAC coder's count, or the bit writer's.
uint32_t SliceBitPos(const QZ264E_SLICE_CONTEXT *ctx) {
  if (ctx->stPps.entropy_coding_mode_flag) return static_cast<uint32_t>(QZ264E_CabacPos(&ctx->stCabac));
  return QZ264E_BsBitCount(&ctx->stBw);
}

int64_t NowUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int32_t FpsInt(const QZ264E_ENCODER *enc) {
  int32_t fps = static_cast<int32_t>(enc->cfg.stCtrl.fFrameRate);
  // The checked range is 1..60; the window has a slot for each.
  assert(fps >= 1 && fps < QZ264E_WINDOW_SLOTS);
  return fps;
}

uint32_t CheckInput(QZ264E_ENCODER *enc, IQZ264E_INARGS *in, IQZ264E_OUTARGS *out) {
  if (in == nullptr || out == nullptr) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : input/output args is NULL!");
    return QZ264E_ERR_ARG;
  }
  if (in->pucY == nullptr || in->pucU == nullptr || in->pucV == nullptr) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : input YUV Addresses is NULL!");
    return QZ264E_ERR_NULL_PLANE;
  }
  if (in->bForceIdr > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : Invalid ForceIdr!");
    return QZ264E_ERR_ARG;
  }
  if (in->bUsePreproc > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : Invalid UsePreproc!");
    return QZ264E_ERR_ARG;
  }
  QZ264E_LOG(enc, QZ264E_LOG_INFO,
             "IQZ264E_Encode InputArgs Value: bForceIdr [%d]  bUsePreproc [%d] stCoordinate.x [%d] stCoordinate.y "
             "[%d] stCoordinate.iWidth [%d] stCoordinate.iHeigth [%d]",
             in->bForceIdr, in->bUsePreproc, in->stCoordinate.x, in->stCoordinate.y, in->stCoordinate.iWidth,
             in->stCoordinate.iHeigth);
  if (in->uiROINum > kMaxRoi) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : uiROINum is invalidate: %d !", in->uiROINum);
    return QZ264E_ERR_ROI_NUM;
  }
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "IQZ264E_Encode InputArgs Value: uiROINum [%d]", in->uiROINum);
  for (uint32_t i = 0; i < in->uiROINum; i++) {
    const QZ264E_RECT &r = in->stROI[i];
    QZ264E_LOG(enc, QZ264E_LOG_INFO, "           stROI[%d]  {%d %d %d %d}", i, r.x, r.y, r.width, r.height);
  }
  if (in->uiPureBgdROINum > kMaxPureBgdRoi) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : uiPureBgdROINum is invalidate: %d !", in->uiPureBgdROINum);
    return QZ264E_ERR_ROI_NUM;
  }
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "IQZ264E_Encode InputArgs Value: uiPureBgdROINum [%d]", in->uiPureBgdROINum);
  for (uint32_t i = 0; i < in->uiPureBgdROINum; i++) {
    const QZ264E_RECT &r = in->stPureBgdROI[i];
    QZ264E_LOG(enc, QZ264E_LOG_INFO, "           stPureBgdROI[%d]  {%d %d %d %d}", i, r.x, r.y, r.width, r.height);
  }
  const int32_t w = enc->cfg.stCtrl.iImgWidth;
  const int32_t h = enc->cfg.stCtrl.iImgHeight;
  if (CheckROIValid(in->stROI, in->uiROINum, w, h) != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : ROI is invalid");
    return QZ264E_ERR_ROI;
  }
  if (CheckROIValid(in->stPureBgdROI, in->uiPureBgdROINum, w, h) != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : uiPureBgdROI is invalid");
    return QZ264E_ERR_ROI;
  }
  if (in->bUsePreproc == 1) {
    const uint32_t preSeqNum = enc->uiPreprocSeqNum;
    if (in->uiSeqNum != preSeqNum + 1) {
      in->bUsePreproc = 0;
      QZ264E_LOG(enc, QZ264E_LOG_WARNING, "IQZ264E_Encode : uiSeqNum %d  pre frame seqnum %d!, disable bUsePreproc",
                 in->uiSeqNum, preSeqNum);
    }
    if (in->bUsePreproc == 1 && in->pstPreProcMBInfo == nullptr) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : pstPreProcMBInfo is NULL!");
      return QZ264E_ERR_PREPROC;
    }
  }
  if (enc->cfg.bPreprocFlag != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : bPreprocHandle msut be 0!");
    return QZ264E_ERR_PREPROC;
  }
  return QZ264E_OK;
}

// Luma rows [first, end) of the input (even numbers, so that they hold
// chroma rows [first / 2, end / 2)) into the padded picture, each row with
// its right margin; the input planes are the instance's apBandSrc.
void CopyPaddedRows(QZ264E_SLICE_CONTEXT *ctx, int32_t first, int32_t end) {
  QZ264E_ENCODER *enc = ctx->apContexts[0];
  const QZ264E_CONFIG *cfg = &enc->cfg;
  const int32_t w = cfg->stCtrl.iImgWidth;
  const int32_t stride = cfg->stCtrl.iImgStride;
  for (int32_t c = 0; c < 3; c++) {
    const uint8_t *src = enc->apBandSrc[c];
    const int32_t sh = c == 0 ? 0 : 1;
    const int32_t pw = w >> sh;
    const int32_t cw = cfg->iCodedWidth >> sh;
    const int32_t ch = cfg->iCodedHeight >> sh;
    const int32_t srcStride = stride >> sh;
    uint8_t *dst = enc->stPadPic.apY[c];
    const size_t cap = static_cast<size_t>(cw) * ch;
    for (int32_t y = first >> sh; y < end >> sh; y++) {
      uint8_t *row = dst + static_cast<size_t>(y) * cw;
      errno_t ret = memcpy_s(row, cap - static_cast<size_t>(y) * cw, src + static_cast<ptrdiff_t>(y) * srcStride,
                             static_cast<size_t>(pw));
      if (ret != 0) {
        ctx->uiBandStatus = static_cast<uint32_t>(ret);
        return;
      }
      if (cw > pw) memset(row + pw, row[pw - 1], static_cast<size_t>(cw - pw));
    }
  }
}

// The planes to code: the input in place, or its copy padded to the coded
// size by edge replication (the rows copied by the slice contexts in bands,
// the bottom margin after them).
uint32_t SetSourcePlanes(QZ264E_ENCODER *enc, const IQZ264E_INARGS *in) {
  QZ264E_FRAME_STATE *fs = &enc->fs;
  const QZ264E_CONFIG *cfg = &enc->cfg;
  const int32_t h = cfg->stCtrl.iImgHeight;
  const int32_t stride = cfg->stCtrl.iImgStride;
  if (!cfg->bPadInput) {
    fs->apSrc[0] = in->pucY;
    fs->apSrc[1] = in->pucU;
    fs->apSrc[2] = in->pucV;
    fs->aiSrcStride[0] = stride;
    fs->aiSrcStride[1] = stride / 2;
    fs->aiSrcStride[2] = stride / 2;
    return QZ264E_OK;
  }
  enc->apBandSrc[0] = in->pucY;
  enc->apBandSrc[1] = in->pucU;
  enc->apBandSrc[2] = in->pucV;
  QZ264E_RunRowBands(enc, h, 2, CopyPaddedRows);
  for (int32_t i = 0; i < cfg->iSliceThreads; i++) {
    if (enc->apContexts[i]->uiBandStatus != 0) {
      return enc->apContexts[i]->uiBandStatus;
    }
  }
  for (int32_t c = 0; c < 3; c++) {
    const int32_t sh = c == 0 ? 0 : 1;
    const int32_t cw = cfg->iCodedWidth >> sh;
    uint8_t *dst = enc->stPadPic.apY[c];
    // The right margins are in place: only the bottom rows are left.
    uint32_t ret = QZ264E_PadPlane(dst, cw, h >> sh, 0, (cfg->iCodedHeight >> sh) - (h >> sh));
    if (ret != 0) {
      return ret;
    }
    fs->apSrc[c] = dst;
    fs->aiSrcStride[c] = cw;
  }
  return QZ264E_OK;
}

void WriteParamSetNal(QZ264E_ENCODER *enc, uint32_t type, uint32_t *bits) {
  QZ264E_StartNal(enc, type, 3);
  if (type == 7) {
    QZ264E_WriteSPS(&enc->stBw, &enc->stSps);
  } else {
    QZ264E_WritePPS(&enc->stBw, &enc->stPps);
  }
  uint32_t n = 0;
  QZ264E_EndNal(enc, 0, &n);
  *bits += n;
}

// Low-bit-rate frame control, before the pre-analysis: whether the picture
// is a non-reference candidate that the size ratio of the one-second window
// does not promote.
bool FrameControlNonReference(QZ264E_ENCODER *enc) {
  const IQZ264E_CTRL_PARAM *p = &enc->cfg.stCtrl;
  const QZ264E_FRAME_STATE *fs = &enc->fs;
  if (p->iRefDecisionMode != 1 || fs->iNonRefCount < 2 || fs->iNonRefCount % 2 != 0) return false;
  const double target = enc->rc.iBitRate;
  const double r = fs->dWindowSum / target - fs->dRatioOffset;
  bool promote;
  if (p->iRefRatioMode == 1) {
    promote = (target > 100000 && r < 0.4) || (target < 100000 && r < 0.1);
  } else {
    promote = (target > 100000 && target < 256000 && r < 0.8) || (target < 100000 && r < 0.4);
  }
  return !promote;
}

// Low-bit-rate frame control, after the frame-type decision: the QP cap
// and the raise state; true when the picture is skipped.
bool FrameControlDecide(QZ264E_ENCODER *enc, bool idr, bool nonReference, uint32_t forcedIdr) {
  const IQZ264E_CTRL_PARAM *p = &enc->cfg.stCtrl;
  QZ264E_FRAME_STATE *fs = &enc->fs;
  const double r = fs->dIntraRatio;
  if (p->iRefDecisionMode == 1) {
    const bool capped = p->iMaxQP != 0 && !forcedIdr;
    if (!idr && r <= 0.25) {
      if (capped) enc->rc.fMaxQp = static_cast<float>(p->iMaxQP);
    } else {
      fs->iNonRefCount = 0;
      fs->dRatioOffset = 0;
      fs->bRaise = 1;
      if (capped) {
        int32_t cap = p->iMaxQP;
        if (r > 0.25) {
          const int32_t raised = static_cast<int32_t>(4 * r) + (p->iImgWidth <= 1280 ? 40 : 44);
          cap = raised > p->iMaxQP ? raised : p->iMaxQP;
        }
        enc->rc.fMaxQp = static_cast<float>(cap);
      }
    }
  }
  if (fs->bRaise) {
    fs->iNonRefCount++;
    return nonReference;
  }
  return fs->bFrameSkip != 0;
}

// Per-picture copy of the frame state and of the reference list into a
// further context; its picture records point at the same planes and arrays,
// and its current and reference records are its own copies. Its own bits
// start at 0 (the rate control copied its record at frame start).
void PrepareSliceContext(QZ264E_ENCODER *enc, QZ264E_SLICE_CONTEXT *ctx) {
  ctx->fs = enc->fs;
  memcpy(ctx->astPic, enc->astPic, sizeof(enc->astPic));
  if (enc->fs.pCurPic != nullptr) ctx->fs.pCurPic = ctx->astPic + (enc->fs.pCurPic - enc->astPic);
  if (enc->fs.pRefPic != nullptr) ctx->fs.pRefPic = ctx->astPic + (enc->fs.pRefPic - enc->astPic);
  ctx->fs.uiFrameBits = 0;
  ctx->iNalIdx = 0;
  ctx->slice.uiSliceNum = static_cast<uint32_t>(ctx->iContextIdx);
  ctx->mb.pPreMv = enc->mb.pPreMv;
  ctx->mb.puiMbEnergy = enc->mb.puiMbEnergy;
  ctx->mb.bDecimate = enc->mb.bDecimate;
  ctx->mb.piMbCost = enc->mb.piMbCost;
  ctx->mb.bUseDecInfo = enc->mb.bUseDecInfo;
  ctx->mb.pDecInfo = enc->mb.pDecInfo;
}

// The reference record of a P picture: the record after the current one,
// or for an anchor picture the record of the previous picture of its layer.
// An anchor soon after an IDR picture or a change of the layer pattern may
// find that record free, or beyond the reference pictures a decoder keeps
// under the parameter set in force (its num_ref_frames, fixed until the
// next IDR picture): it takes the oldest reference within both instead.
QZ264E_PICTURE *ReferenceRecord(QZ264E_ENCODER *enc) {
  QZ264E_FRAME_STATE *fs = &enc->fs;
  QZ264E_PICTURE *ref = QZ264E_RefListRefPic(enc->astPic, fs->pCurPic, fs->bAnchor, fs->uiNalRefIdc, QZ264E_PICTURES);
  const int32_t kept = fs->iStreamRefFrames > 0 ? fs->iStreamRefFrames : 1;
  QZ264E_PICTURE *held = nullptr;
  for (QZ264E_PICTURE *p = fs->pCurPic + 1; p < enc->astPic + QZ264E_PICTURES && p - fs->pCurPic <= kept; p++) {
    if (p->iKey == -1) break;
    held = p;
    if (p == ref) return ref;
  }
  return held;
}

// Step of a P picture (frame type, cost, picture order count, temporal
// layer, frame_num).
void StartPPicture(QZ264E_ENCODER *enc) {
  QZ264E_FRAME_STATE *fs = &enc->fs;
  const IQZ264E_CTRL_PARAM *p = &enc->cfg.stCtrl;
  fs->uiFrameType = QZ264E_FRAME_P;
  fs->bBigChange = fs->dPicCost > 1.3 * fs->dPrevPicCost ? 1 : 0;
  fs->dPrevPicCost = fs->dPicCost;
  fs->iIdrPicId = -1;
  fs->iPrevPoc = fs->iPoc;
  fs->iPoc = static_cast<int32_t>(2 * (fs->ullEncodedFrames - fs->ullIdrFrame));
  const bool layered = p->temporalLayerNum > 1 && (p->iHierarchicalFlag != 0 || p->svcExtensionFlag == 1);
  if (layered) {
    if (p->iHierarchicalFlag == 2 && enc->stPre.fHighCostRatio > 0.18f) {
      QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Move fast shutdwon hierarchical p function");
    } else {
      // The pattern restarts with n = 1 after a change of the layer
      // parameters.
      if (fs->bTemporalChanged) fs->iLayerBase = fs->iPrevPoc;
      QZ264E_CalcTemporalId(fs, p->temporalLayerNum, p->SmallPFrame_num);
      if (fs->bRefFrame) {
        fs->bDisableFastSkip = 1;
      } else {
        fs->bDisableFastSkip = 0;
        if (enc->stPre.bListChanged) {
          fs->bRefFrame = 1;
          fs->uiNalRefIdc = 2;
          QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Curren frame bPureROIChange are changed, encoded as ref frame");
        }
      }
    }
    QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Curren frame is encoded as ref frame [%d]", fs->bRefFrame);
  }
  if (!enc->stPre.bFastSkip) fs->bDisableFastSkip = 1;
  // Every P picture follows the last reference picture by one frame_num
  // (7.4.3): a non-reference picture takes the number the next reference
  // picture takes too.
  const int32_t mask = (1 << enc->stSps.log2_max_frame_num) - 1;
  fs->iFrameNum = (fs->iPrevRefFrameNum + 1) & mask;
  if (fs->bRefFrame) fs->iPrevRefFrameNum = fs->iFrameNum;
}

// Step of an IDR picture: the parameter sets, the reset of frame_num, of
// the picture order count and of the reference list.
void StartIdrPicture(QZ264E_ENCODER *enc, uint32_t *headerBits) {
  QZ264E_FRAME_STATE *fs = &enc->fs;
  fs->uiFrameType = QZ264E_FRAME_IDR;
  fs->bBigChange = 0;
  fs->dPrevPicCost = fs->dPicCost;
  WriteParamSetNal(enc, 7, headerBits);
  WriteParamSetNal(enc, 8, headerBits);
  fs->uiSpsPpsBits = *headerBits;
  fs->iStreamRefFrames = enc->stSps.num_ref_frames;
  fs->iActiveRefs = 0;
  fs->iFrameNum = 0;
  fs->iPrevRefFrameNum = 0;
  fs->iIdrPicId = (fs->iIdrPicId + 1) % 65536;
  QZ264E_RefListReset(enc);
  fs->ullIdrFrame = fs->ullEncodedFrames;
  fs->iPrevPoc = fs->iPoc;
  fs->iPoc = 0;
  fs->ucTemporalId = 0;
  fs->bAnchor = 0;
}

// Activity level of a macroblock for the rate control.
int32_t MbActivity(const QZ264E_SLICE_CONTEXT *ctx, int32_t mbIdx) {
  const uint32_t *energy = ctx->mb.puiMbEnergy;
  if (energy == nullptr) {
    return QZ264E_RC_ACTIVITY_NEUTRAL;
  }
  return energy[mbIdx] > INT32_MAX ? INT32_MAX : static_cast<int32_t>(energy[mbIdx]);
}

// Pool job of a further slice context.
int64_t EncodeSlicesJob(void *arg) {
  auto *ctx = static_cast<QZ264E_SLICE_CONTEXT *>(arg);
  QZ264E_EncodeSlices(ctx);
  QZ264E_LoopFilterJoin(ctx);
  return 0;
}

// Codes the rows of every slice context: the further contexts as pool jobs
// running beside context 0 on this thread; returns when all are done.
void RunSliceContexts(QZ264E_ENCODER *enc) {
  const int32_t threads = enc->cfg.iSliceThreads;
  // The picture filter follows the coded rows on the threads that are done.
  QZ264E_LoopFilterBegin(enc);
  for (int32_t i = 1; i < threads; i++) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    ctx->bSliceRunning = 1;
    QZ264ThreadSliceCondBroadcast(ctx, 0);
    QZ264ThreadpoolRun(enc->pThreadPool, EncodeSlicesJob, ctx);
  }
  QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : slices encoding!");
  enc->bSliceRunning = 1;
  enc->slice.uiSliceNum = 0;
  QZ264E_EncodeSlices(enc);
  QZ264E_LoopFilterJoin(enc);
  enc->bSliceRunning = 0;
  for (int32_t i = 1; i < threads; i++) {
    QZ264ThreadpoolWait(enc->pThreadPool, enc->apContexts[i]);
    enc->apContexts[i]->bSliceRunning = 0;
  }
}

void DeliverNals(QZ264E_ENCODER *enc) {
  for (int32_t i = 0; i < enc->cfg.iSliceThreads; i++) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    for (int32_t k = 0; k < ctx->iNalIdx; k++) {
      enc->cfg.streamFxn(enc->cfg.uiChannelID, static_cast<uint32_t>(i), &ctx->pNals[k]);
    }
  }
}

void FillSummary(QZ264E_ENCODER *enc, IQZ264E_OUTARGS *out) {
  const QZ264E_FRAME_STATE *fs = &enc->fs;
  const int32_t strideY = enc->cfg.iLumaStride;
  const int32_t strideUV = enc->cfg.iChromaStride;
  out->uiChannelID = enc->cfg.uiChannelID;
  out->eFrameType = fs->uiFrameType;
  out->uiFrameBytes = fs->uiFrameBits / 8;
  out->dQpCapRatio = fs->dIntraRatio;
  if (fs->pCurPic != nullptr) {
    out->pucRecY = fs->pCurPic->apY[0] + QZ264E_PAD_Y * strideY + QZ264E_PAD_Y;
    out->pucRecUV = fs->pCurPic->pUV + QZ264E_PAD_UV * strideUV + 2 * QZ264E_PAD_UV;
  }
  out->iRecStrideY = strideY;
  out->iRecStrideUV = strideUV;
  out->iNextBitPredict = -1;
  out->iFrameQp = fs->iFrameQp;
  out->fMaxQp = enc->rc.fMaxQp;
}

}  // namespace

uint32_t IQZ264E_Encode(IQZ264E_HANDLE hEnc, IQZ264E_INARGS *pstIn, IQZ264E_OUTARGS *pstOut) {
  auto *enc = static_cast<QZ264E_ENCODER *>(hEnc);
  if (enc == nullptr) {
    return QZ264E_ERR_NULL_HANDLE;
  }
  enc->iNalIdx = 0;
  enc->fs.bFrameCtrl = enc->cfg.stCtrl.bFrameCtrl != 0;
  if (enc->uiState != QZ264E_STATE_CONFIGURED && enc->uiState != QZ264E_STATE_ENCODING) {
    return QZ264E_ERR_NOT_CONFIGURED;
  }
  uint32_t ret = CheckInput(enc, pstIn, pstOut);
  if (ret != QZ264E_OK) {
    return ret;
  }
  QZ264E_FRAME_STATE *fs = &enc->fs;
  const int32_t fps = FpsInt(enc);
  const uint32_t slot = fs->uiPictureCount % static_cast<uint32_t>(fps);

  // Per-picture set-up.
  if (fs->uiPictureCount >= static_cast<uint32_t>(fps)) {
    fs->dWindowSum -= fs->auiWindow[slot];
  }
  fs->uiNalRefIdc = 2;
  const bool pending = fs->bPendingPreproc != 0;
  if (!pending) {
    // With a pending result the picture of the pre-processing pass is
    // coded and the input planes are not read.
    fs->bRefFrame = 1;
    fs->bAnchor = 0;
    ret = SetSourcePlanes(enc, pstIn);
    if (ret != QZ264E_OK) {
      return ret;
    }
  }
  fs->stIn = *pstIn;
  fs->dMotion = pstIn->dPredictRatio;
  fs->dIntraRatio = pstIn->dQpCapRatio;

  // Frame-type decision: the pre-analysis gives 0 for an IDR picture.
  const bool lowRateCtrl = fs->bFrameCtrl && enc->rc.iBitRate < kLowRateLimit;
  // A non-reference picture of the low-bit-rate control is a P picture
  // without pre-analysis.
  const bool nonReference = lowRateCtrl && FrameControlNonReference(enc);
  int32_t sinceIdr;
  if (nonReference) {
    sinceIdr = fs->iFramesSinceIdr > 0 ? fs->iFramesSinceIdr : 1;
  } else if (pending && pstIn->bForceIdr == 0) {
    enc->stPre.bListChanged = 0;
    QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : QZ264E_PreAnalyse skip!");
    // The motion measure and intra ratio stay those of the input record.
    sinceIdr = fs->iFramesSinceIdr;
    fs->dPicCost = enc->stPre.iPicCost;
  } else {
    fs->bPendingPreproc = 0;
    QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : QZ264E_PreAnalyse go!");
    sinceIdr = QZ264E_PreAnalyse(enc, pstIn->bForceIdr);
    // The analysis switches bUsePreproc off for a picture that does not
    // follow its reference; the caller's record says so too.
    if (fs->stIn.bUsePreproc == 0) {
      pstIn->bUsePreproc = 0;
    }
  }
  fs->bPendingPreproc = 0;
  bool skip = false;
  if (lowRateCtrl) {
    skip = FrameControlDecide(enc, sinceIdr == 0, nonReference, pstIn->bForceIdr);
    if (!skip && nonReference) {
      fs->bRefFrame = 0;
      fs->uiNalRefIdc = 0;
    }
  } else if (fs->bFrameCtrl) {
    fs->iNonRefCount = 0;
    fs->bRaise = 0;
    fs->bFrameSkip = 0;
  } else {
    skip = fs->bFrameSkip != 0;
  }
  fs->iFramesSinceIdr = sinceIdr;

  uint32_t headerBits = 0;
  if (!skip) {
    if (sinceIdr == 0) {
      StartIdrPicture(enc, &headerBits);
    } else {
      fs->uiSpsPpsBits = 0;
      StartPPicture(enc);
    }

    QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : get list buffer and update frame");
    fs->pCurPic = QZ264E_RefListGetBuf(enc, fs->iPoc, fs->bRefFrame);
    if (fs->pCurPic == nullptr) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : Reflist is NULL!");
      return QZ264E_ERR_MEMORY;
    }
    fs->pRefPic = fs->uiFrameType == QZ264E_FRAME_P ? ReferenceRecord(enc) : nullptr;
    if (fs->uiFrameType == QZ264E_FRAME_P && fs->pRefPic == nullptr) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : Reflist is NULL!");
      return QZ264E_ERR_MEMORY;
    }
    enc->mb.pPreMv = fs->uiFrameType == QZ264E_FRAME_P ? enc->stPre.stCur.pMv : nullptr;
    // What the macroblock loops take from the pre-analysis: the activity
    // levels of RC type 0 (its energy map, made only for that type), the
    // decimation flag of the picture and the cost map, whose entries the
    // analysis of each macroblock replaces (0 for P_Skip, the luma cost of
    // an intra decision).
    enc->mb.puiMbEnergy = enc->cfg.stCtrl.eRcType == IQZ264E_RC_TYPE_0 ? enc->stPre.puiEnergy : nullptr;
    enc->mb.bDecimate = enc->stPre.bDecimate;
    enc->mb.piMbCost = reinterpret_cast<int32_t *>(enc->stPre.puiCost);
    // The decoder information of the pre-processed picture being coded.
    const QZ264E_LOWRES_PICTURE *pre = &enc->stPre.stCur;
    const bool decInfo = pending && pstIn->bForceIdr == 0 && pre->bUseDecInfo == 1 && pre->pDecInfo != nullptr;
    enc->mb.bUseDecInfo = decInfo ? 1 : 0;
    enc->mb.pDecInfo = decInfo ? pre->pDecInfo : nullptr;
    if (enc->cfg.stCtrl.bSliceBalance == 1) {
      IQZ264E_SliceBalance(enc);
    }
    QZ264E_UpdateFrame(enc, headerBits);

    QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : frame RC starting!");
    QZ264E_RC_FRAME_INFO info;
    memset(&info, 0, sizeof(info));
    info.iFrameType = static_cast<int32_t>(fs->uiFrameType);
    info.iHeaderBits = static_cast<int32_t>(headerBits);
    info.iFrameBitCap = 4 * enc->cfg.iCodedWidth * enc->cfg.iCodedHeight;
    info.iFrameSatd = static_cast<int32_t>(fs->dPicCost);
    info.llFrameNum = static_cast<int64_t>(fs->ullEncodedFrames);
    info.dPredictRatio = fs->dMotion;
    info.dQpCapRatio = fs->dIntraRatio;
    info.iRefLevel = static_cast<int32_t>(fs->uiNalRefIdc);
    info.iTemporalLayers = enc->cfg.stCtrl.temporalLayerNum;
    enc->rc.bFrameCtrl = static_cast<int32_t>(fs->bFrameCtrl);
    enc->rc.bRowReplan = fs->uiFrameType == QZ264E_FRAME_P ? static_cast<int32_t>(fs->bBigChange) : 0;
    // Row costs from the pre-analysis's per-macroblock cost map (its values
    // are capped far below 2^31).
    const int32_t *mbCost = reinterpret_cast<const int32_t *>(enc->stPre.puiCost);
    fs->iFrameQp = QZ264E_RcFrameStart(enc, &enc->rc, mbCost, &info, fs->dWindowSum);
    for (int32_t i = 1; i < enc->cfg.iSliceThreads; i++) {
      PrepareSliceContext(enc, enc->apContexts[i]);
    }
    RunSliceContexts(enc);
    // A picture with a lost slice is not delivered (its units wait in the
    // tables with several contexts) and reports the buffer failure.
    for (int32_t i = 0; i < enc->cfg.iSliceThreads; i++) {
      if (enc->apContexts[i]->fs.bSliceLost) {
        QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : slice context %d ran out of NAL buffer, picture dropped!",
                   i);
        return QZ264E_ERR_MEMORY;
      }
    }
    if (enc->cfg.iSliceThreads > 1) {
      DeliverNals(enc);
    }
    QZ264E_LoopFilterFrame(enc);
    for (int32_t i = 1; i < enc->cfg.iSliceThreads; i++) {
      fs->uiFrameBits += enc->apContexts[i]->fs.uiFrameBits;
      enc->rc.fQpSum += enc->apContexts[i]->rc.fQpSum;
    }
    QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : frame RC end!");
    QZ264E_RcFrameEnd(&enc->rc, static_cast<int32_t>(fs->uiFrameBits), fs->dWindowSum);
    fs->ullEncodedFrames++;
    fs->bRefPrev = fs->bRefFrame;
    fs->bTemporalChanged = 0;
  }

  // Summary, also for a skipped picture (0 bits).
  const uint32_t bits = skip ? 0 : fs->uiFrameBits;
  enc->uiState = QZ264E_STATE_ENCODING;
  fs->auiWindow[slot] = bits;
  fs->uiPictureCount++;
  fs->dWindowSum += bits;
  FillSummary(enc, pstOut);
  if (skip) {
    pstOut->uiFrameBytes = 0;
  }
  if (fs->bFrameCtrl) {
    if (pstIn->bPredictNextBit != 0) {
      pstOut->iNextBitPredict =
          static_cast<int32_t>(PredictNextBit(bits, fs->iFrameQp, fs->dMotion, enc->rc.iBitRate));
    }
    if (fs->dMotion > 0.3) {
      pstOut->iNextBitPredict = 0;
    }
  }
  fs->bPendingPreproc = 0;
  return QZ264E_OK;
}

void QZ264E_UpdateFrame(QZ264E_ENCODER *enc, uint32_t bits) {
  QZ264E_FRAME_STATE *fs = &enc->fs;
  QZ264E_PICTURE *cur = fs->pCurPic;
  fs->uiFrameBits = bits;
  if (fs->iActiveRefs > enc->cfg.iRefNum) {
    fs->iActiveRefs = enc->cfg.iRefNum;
  }
  cur->iRefCount = 0;
  if (fs->uiFrameType == QZ264E_FRAME_P && fs->pRefPic != nullptr) {
    // The references of list 0: the reference record and those after it.
    const QZ264E_PICTURE *end = enc->astPic + QZ264E_PICTURES;
    for (int32_t r = 0; r < 2; r++) {
      const QZ264E_PICTURE *ref = fs->pRefPic + r;
      const bool used = r < fs->iActiveRefs && ref < end;
      cur->aiRefFrameNum[r] = used ? ref->iFrameNum : -1;
      cur->aiRefPoc[r] = used ? ref->iPoc : -1;
    }
    cur->iRefCount = fs->iActiveRefs;
    memset(cur->aucFlags, 0, sizeof(cur->aucFlags));
  }
  cur->iFrameType = static_cast<int32_t>(fs->uiFrameType);
}

void QZ264E_EncodeSlices(QZ264E_SLICE_CONTEXT *ctx) {
  const int64_t start = NowUs();
  QZ264E_CONFIG *cfg = &ctx->cfg;
  QZ264E_FRAME_STATE *fs = &ctx->fs;
  uint32_t sliceNum = ctx->slice.uiSliceNum;
  const int32_t *range = fs->bRefFrame ? cfg->aiRowRangeRef : cfg->aiRowRangeNonRef;
  const int32_t firstRow = range[0];
  const int32_t endRow = range[1];
  const int32_t mbWidth = cfg->iMbWidth;

  fs->bSliceLost = 0;
  QZ264E_InitConstAvail(ctx);
  const int32_t ref = fs->bRefFrame ? 1 : 0;
  int32_t qp = 0;
  QZ264E_RcMBStart(&ctx->rc, &qp, ref, MbActivity(ctx, firstRow * mbWidth));
  QZ264E_WriteSliceHeader(ctx, 0, firstRow, sliceNum, qp);
  QZ264E_InvalidLeftMbInfo(ctx, qp);
  // The state before the current macroblock, to end a full slice after the
  // last macroblock that fitted.
  QZ264E_BITWRITER snapshot = ctx->stBw;
  QZ264E_CABAC cabacSnapshot = ctx->stCabac;
  EscapeScan scan(ctx->stBw.pStart);
  QZ264E_ENCODER *first = ctx->apContexts[0];
  int32_t *rowWork = first != nullptr && endRow <= first->iRowWorkRows ? first->piRowWork : nullptr;
  for (int32_t y = firstRow; y < endRow; y++) {
    int32_t rowBits = 0;
    int32_t codedMbs = 0;
    for (int32_t x = 0; x < mbWidth; x++) {
      const int32_t mbIdx = y * mbWidth + x;
      if (!ctx->rc.bNoMbQpUpdate) {
        QZ264E_RcMBStart(&ctx->rc, &qp, ref, MbActivity(ctx, mbIdx));
      }
      const uint32_t before = SliceBitPos(ctx);
      QZ264E_MBUpdateInfo(ctx, x, y, qp);
      QZ264E_AnalyseMB(ctx);
      QZ264E_EncodeMB(ctx);
      QZ264E_WriteMb(ctx);

      const QZ264E_NAL_BUFFER *nb = &ctx->pNalBufs[ctx->iNalIdx];
      const uint32_t written = static_cast<uint32_t>(ctx->stBw.pPos - ctx->stBw.pStart);
      scan.Advance(ctx->stBw.pPos);
      // The slice is full when its NAL unit as it would be emitted (start
      // code, header byte, escapes, the pending byte and the trailing
      // bits) reaches the limit, so a cut slice fits a buffer of that size.
      const uint64_t unitBytes = uint64_t{kUnitOverhead} + written + scan.added + CabacTailBytes(ctx);
      const bool full = unitBytes >= static_cast<uint32_t>(cfg->iSliceBytes);
      const bool nearEnd = written + kNalReserve >= nb->uiRbspCap;
      ctx->slice.bSliceFull = full;
      uint32_t mbBits = SliceBitPos(ctx) - before;
      if ((nearEnd || full) && NextNalBufferFree(ctx) && sliceNum < kSliceNumLimit &&
          mbIdx - ctx->slice.iFirstMbIdx > 1) {
        // Close the slice after the last macroblock that fitted and code
        // this one again as the first of a new slice.
        ctx->stBw = snapshot;
        ctx->stCabac = cabacSnapshot;
        ctx->slice.bSliceFull = 1;
        EndSliceChecked(ctx);
        sliceNum++;
        ctx->slice.bSliceFull = 0;
        QZ264E_RcMBStart(&ctx->rc, &qp, ref, MbActivity(ctx, mbIdx));
        QZ264E_WriteSliceHeader(ctx, x, y, sliceNum, qp);
        QZ264E_InvalidLeftMbInfo(ctx, qp);
        scan = EscapeScan(ctx->stBw.pStart);
        const uint32_t again = SliceBitPos(ctx);
        QZ264E_MBUpdateInfo(ctx, x, y, qp);
        QZ264E_AnalyseMB(ctx);
        QZ264E_EncodeMB(ctx);
        QZ264E_WriteMb(ctx);
        scan.Advance(ctx->stBw.pPos);
        mbBits = SliceBitPos(ctx) - again;
      }
      rowBits += static_cast<int32_t>(mbBits);
      codedMbs += ctx->mb.iMbType == QZ264E_MB_PSKIP ? 0 : 1;
      QZ264E_RcMBEnd(ctx, &ctx->rc, &qp, &qp, static_cast<int32_t>(mbBits), x, y, ref);
      QZ264E_MBSaveInfo(ctx);
      snapshot = ctx->stBw;
      if (ctx->stPps.entropy_coding_mode_flag) cabacSnapshot = ctx->stCabac;
      if (ctx->mb.iMbType == QZ264E_MB_PSKIP) {
        ctx->slice.uiSkipRun++;
      } else {
        ctx->slice.uiSkipRun = 0;
      }
    }
    if (rowWork != nullptr) {
      rowWork[y] = QZ264E_RowWork(mbWidth, codedMbs, static_cast<uint32_t>(rowBits));
    }
    QZ264E_MBLineUpdate(ctx);
    QZ264E_LoopFilterRowCoded(ctx, y);
    if (ctx->bSliceSyncInit) {
      QZ264ThreadSliceCondBroadcast(ctx, y - firstRow + 1);
    }
  }
  EndSliceChecked(ctx);
  // The picture record is shared by the contexts: context 0 records it.
  if (ctx->iContextIdx == 0) {
    fs->pCurPic->iFrameNum = fs->iFrameNum;
  }
  if (cfg->stCtrl.iMIR > 0) {
    cfg->uiMirCounter++;
    if (cfg->uiMirCounter >= static_cast<uint32_t>(cfg->stCtrl.iMIR) ||
        cfg->uiMirCounter >= static_cast<uint32_t>(cfg->iMbCount)) {
      cfg->uiMirCounter = 0;
    }
  }
  ctx->allTimingUs[fs->bRefFrame ? 0 : 1] = NowUs() - start;
}

int32_t JudegeMBType(int32_t partClass, int32_t subMode) {
  switch (partClass) {
    case 2:
      return 10;
    case 1:
      return 11;
    case 0:
      return 12;
    case 3:
      return 13;
    case 4:
      return subMode == 16 ? 20 : subMode == 14 ? 22 : subMode == 15 ? 23 : 0;
    case 6:
      return subMode == 16 ? 21 : 0;
    case 5:
      return subMode == 13 ? 24 : 0;
    default:
      return 0;
  }
}

namespace {

uint32_t CheckPreProcInput(QZ264E_ENCODER *enc, QZ264E_PREPROC_INARGS *in, QZ264E_PREPROC_OUTARGS *out) {
  if (in == nullptr || out == nullptr) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_PreProcEncode : input/output args is NULL!");
    return QZ264E_ERR_ARG;
  }
  if (in->uiSeqNum > 0x7FFFFFF8u) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_PreProcEncode :SeqNum is invalid!");
    return QZ264E_ERR_ARG;
  }
  if (in->pucY == nullptr || in->pucU == nullptr || in->pucV == nullptr) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_PreProcEncode :Input YUV  buffer is NULL!");
    return QZ264E_ERR_NULL_PLANE;
  }
  if (in->bForceIdr > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_PreProcEncode :ForceIdr should be 0 or 1!");
    return QZ264E_ERR_ARG;
  }
  if (in->bUseDecInfo > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_PreProcEncode :UseDecInfo should be 0 or 1!");
    return QZ264E_ERR_ARG;
  }
  if (in->bUseDecInfo == 1 && in->uiSeqNum != enc->uiPreprocSeqNum + 1) {
    in->bUseDecInfo = 0;
    QZ264E_LOG(enc, QZ264E_LOG_WARNING, "IQZ264E_PreProcEncode : uiSeqNum %d  pre frame seqnum %d!\n, disable bUseDecInfo",
               in->uiSeqNum, enc->uiPreprocSeqNum);
  }
  if (in->eDecFrameType == 3 && in->bUseDecInfo == 1) {
    in->bUseDecInfo = 0;
    QZ264E_LOG(enc, QZ264E_LOG_WARNING, "IQZ264E_PreProcEncode : Decode Frame is I Frame %d, disable bUseDecInfo",
               in->eDecFrameType);
  }
  if (in->bUseDecInfo == 1) {
    if (in->iMBWidth != enc->cfg.iMbWidth || in->iMBHeight != enc->cfg.iMbHeight) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR,
                 "IQZ264E_PreProcEncode : bUseDecInfo is true, Decode YUV Res is not equal Encode YUV Res");
      return QZ264E_ERR_PREPROC_SIZE;
    }
    if (in->pDecInfo == nullptr) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_PreProcEncode : bUseDecInfo is true, Decinfo PTR is invalid");
      return QZ264E_ERR_PREPROC_DECINFO;
    }
  }
  return QZ264E_OK;
}

// Source planes of the pre-processing pass: an encoding instance takes them
// as IQZ264E_Encode does (they are coded by the next call); a pre-processing
// instance reads only the luma, padded in its own buffer when needed.
uint32_t SetPreProcPlanes(QZ264E_ENCODER *enc, const QZ264E_PREPROC_INARGS *in) {
  if (enc->cfg.bPreprocFlag == 0) {
    IQZ264E_INARGS planes{};
    planes.pucY = in->pucY;
    planes.pucU = in->pucU;
    planes.pucV = in->pucV;
    return SetSourcePlanes(enc, &planes);
  }
  QZ264E_FRAME_STATE *fs = &enc->fs;
  const QZ264E_CONFIG *cfg = &enc->cfg;
  const int32_t stride = cfg->stCtrl.iImgStride;
  fs->apSrc[1] = in->pucU;
  fs->apSrc[2] = in->pucV;
  fs->aiSrcStride[1] = stride / 2;
  fs->aiSrcStride[2] = stride / 2;
  if (!cfg->bPadInput) {
    fs->apSrc[0] = in->pucY;
    fs->aiSrcStride[0] = stride;
    return QZ264E_OK;
  }
  const int32_t w = cfg->stCtrl.iImgWidth;
  const int32_t h = cfg->stCtrl.iImgHeight;
  const int32_t cw = cfg->iCodedWidth;
  const int32_t ch = cfg->iCodedHeight;
  uint8_t *dst = enc->stPadPic.apY[0];
  if (dst == nullptr) {
    return QZ264E_ERR_MEMORY;
  }
  const size_t cap = static_cast<size_t>(cw) * ch;
  for (int32_t y = 0; y < h; y++) {
    errno_t ret = memcpy_s(dst + static_cast<size_t>(y) * cw, cap - static_cast<size_t>(y) * cw,
                           in->pucY + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(w));
    if (ret != 0) {
      return static_cast<uint32_t>(ret);
    }
  }
  uint32_t ret = QZ264E_PadPlane(dst, w, h, cw - w, ch - h);
  if (ret != 0) {
    return ret;
  }
  fs->apSrc[0] = dst;
  fs->aiSrcStride[0] = cw;
  return QZ264E_OK;
}

}  // namespace

uint32_t IQZ264E_PreProcEncode(IQZ264E_HANDLE hEnc, QZ264E_PREPROC_INARGS *pstIn, QZ264E_PREPROC_OUTARGS *pstOut) {
  auto *enc = static_cast<QZ264E_ENCODER *>(hEnc);
  if (enc == nullptr) {
    return QZ264E_ERR_NULL_HANDLE;
  }
  if (enc->uiState != QZ264E_STATE_CONFIGURED && enc->uiState != QZ264E_STATE_ENCODING) {
    return QZ264E_ERR_NOT_CONFIGURED;
  }
  uint32_t ret = CheckPreProcInput(enc, pstIn, pstOut);
  if (ret != QZ264E_OK) {
    return ret;
  }
  QZ264E_LOG(enc, QZ264E_LOG_INFO,
             "IQZ264E_PreProcEncode InputArgs Value: uiSeqNum [%d] bForceIdr [%d] bUseDecInfo [%d] iMBWidth [%d] "
             "iMBHeight [%d] eDecFrameType [%d]",
             pstIn->uiSeqNum, pstIn->bForceIdr, pstIn->bUseDecInfo, pstIn->iMBWidth, pstIn->iMBHeight,
             pstIn->eDecFrameType);
  QZ264E_FRAME_STATE *fs = &enc->fs;
  QZ264E_PREANALYSIS *pre = &enc->stPre;
  const IQZ264E_CTRL_PARAM *p = &enc->cfg.stCtrl;

  pre->llFramesSinceIdr++;
  if ((p->iKeyInterval > 0 && pre->llFramesSinceIdr >= p->iKeyInterval) || pstIn->bForceIdr == 1) {
    pre->llFramesSinceIdr = 0;
  }
  if (fs->bRefPrev) {
    const QZ264E_LOWRES_PICTURE t = pre->stCur;
    pre->stCur = pre->stRef;
    pre->stRef = t;
  }
  // The pre-processing arguments of the current low-resolution picture.
  QZ264E_LOWRES_PICTURE *cur = &pre->stCur;
  cur->uiSeqNum = pstIn->uiSeqNum;
  cur->bUseDecInfo = pstIn->bUseDecInfo;
  cur->iMBWidth = pstIn->iMBWidth;
  cur->iMBHeight = pstIn->iMBHeight;
  cur->pDecInfo = pstIn->pDecInfo;
  cur->bForceIdr = pstIn->bForceIdr;
  if (cur->uiSeqNum != pre->stRef.uiSeqNum + 1) {
    cur->bUseDecInfo = 0;
    cur->pDecInfo = nullptr;
    QZ264E_LOG(enc, QZ264E_LOG_WARNING, "Disable bUseDecInfo, current seqnum [%d] pre seqnum [%d]", cur->uiSeqNum,
               pre->stRef.uiSeqNum);
  }
  if (pre->bFastSkip) {
    const int32_t limit = cur->bUseDecInfo == 1 ? 10 : 0;
    if (pre->iFastSkipGate > limit) {
      pre->iFastSkipGate = 0;
      pre->bDisableFastSkip = 1;
    } else {
      pre->iFastSkipGate++;
      pre->bDisableFastSkip = 0;
    }
    fs->bDisableFastSkip = pre->bDisableFastSkip;
  }
  if ((p->iHierarchicalFlag != 0 || p->svcExtensionFlag != 0) && p->temporalLayerNum > 1 &&
      pre->llFramesSinceIdr != 0) {
    const uint32_t ref = QZ264E_IsNextFrmRef(fs, p->temporalLayerNum);
    fs->bDisableFastSkip = ref;
    pre->bDisableFastSkip = ref;
    QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Current  frame is encoded as ref frame [%d], bDisableFastSkip [%d]", ref,
               fs->bDisableFastSkip);
  }
  ret = SetPreProcPlanes(enc, pstIn);
  if (ret != QZ264E_OK) {
    return ret;
  }
  fs->bRefFrame = 1;
  fs->bAnchor = 0;
  QZ264E_PreProcAnalyse(enc, cur->bUseDecInfo);

  pstOut->uiSeqNum = pstIn->uiSeqNum;
  pstOut->uiMbWidth = pre->uiWidth / 8;
  pstOut->uiMbHeight = pre->uiHeight / 8;
  pstOut->pstPreProcMBInfo = pre->pstResults;
  fs->iFramesSinceIdr = static_cast<int32_t>(pre->llFramesSinceIdr);
  enc->uiPreprocSeqNum = pstIn->uiSeqNum;
  fs->bRefPrev = 1;
  fs->bPendingPreproc = 1;
  pre->bPending = 1;
  return QZ264E_OK;
}
