// Encoder interface: create, control (parameter check, take-over, print),
// parameter sets without an instance, delete, and the padding helpers. The
// per-picture flow is in qz264e_encode.cpp; everything an instance owns
// comes from its memory manager (qz264e_nal.cpp) at create.
#include <assert.h>
#include <stdint.h>
#include <string.h>

#include "qz264e_internal.h"
#include "secbnd.h"

// A message before the instance exists: through the create record's log.
#define INIT_LOG(init, level, fmt, ...) \
  (init)->logFxn((init)->uiChannelID, (level), fmt "\n", ##__VA_ARGS__)

namespace {

// Limits tested by QZ264E_CheckCtrlParam on each accepted control record. The stride is in bytes.
const uint32_t kMaxImgStride = 3840;
// Upper limit for both iKeyInterval and iMIR. Both are compared as unsigned values, so a negative
// input such as -1 becomes 0xFFFFFFFF and fails the same single test.
const uint32_t kMaxKeyInterval = 0x7FFFFFF8u;
// Bit rate limits in kbit/s, the unit of the control record; enc->rc holds bit/s.
const int32_t kMinBitRate = 10;
const int32_t kMaxBitRate = 10000;
// 1280x720 is 80 x 45 = 3600 macroblocks. More than one slice thread needs at least this many,
// both for the maximum size at create and for the picture size at each control call.
const int32_t kMtMinMbs = 3600;  // 1280x720

// Rounds a non-negative value up to a multiple of unit, which need not be a power of two: 1080
// with unit 16 gives 1095 / 16 * 16 = 1088. The sum v + unit - 1 must fit in 32 bits, so callers
// bound the size first.
int32_t RoundUp(int32_t v, int32_t unit) { return (v + unit - 1) / unit * unit; }

// Counts partly covered macroblocks as whole ones: 1920x1080 gives 120 x 68 = 8160. The 64-bit
// arguments matter because a control record's size has no upper bound yet when it gets here. This
// test runs before PictureFitsBuffers, whose 32-bit rounding relies on the size having been
// bounded by it.
int64_t MbCount(int64_t w, int64_t h) { return ((w + 15) / 16) * ((h + 15) / 16); }

// Rows and stride of the planes QZ264E_InitFrame allocates, by the alignment
// unit A: luma ((A + 63 + H) & ~(A - 1)) x S, chroma ((A + 31 + H / 2) &
// ~(A - 1)) x S, S = (W + A + 63) & ~(A - 1).
int64_t LumaPlaneBytes(int32_t w, int32_t h, int32_t a) {
  // Adding a - 1 and masking rounds w + 64 up to the unit, which must be a power of two. With a
  // unit of 64, 1280x720 gives a stride of 1344 and 832 rows, so 1118208 bytes.
  int64_t s = (w + a + 63) & ~(a - 1);
  return s * ((a + 63 + h) & ~(a - 1));
}

int64_t ChromaPlaneBytes(int32_t w, int32_t h, int32_t a) {
  // The stride is the luma one, while the rows cover half the height plus 32. For 1280x720 and a
  // unit of 64 that is 1344 x 448 bytes. QZ264E_SetFrame gives luma and chroma the same stride, so
  // the two formulas must change together.
  int64_t s = (w + a + 63) & ~(a - 1);
  return s * ((a + 31 + h / 2) & ~(a - 1));
}

// A picture of the coded size needs rows of (coded width + 64) bytes, with
// coded height + 64 luma rows and coded height / 2 + 32 chroma rows.
bool PictureFitsBuffers(const QZ264E_ENCODER *enc, int32_t w, int32_t h) {
  // Compares bytes rather than width and height, so a picture may have another shape than the
  // maximum. With a maximum of 1280x720 and a unit of 64, a 720x1280 picture has a stride of 832
  // and needs 832 x 1344 = 1118208 luma bytes, exactly what LumaPlaneBytes gives for 1280x720.
  int32_t cw = RoundUp(w, 16);
  int32_t ch = RoundUp(h, 16);
  int32_t wa = enc->cfg.iAlignedWidth;
  int32_t ha = enc->cfg.iAlignedHeight;
  // The per-row macroblock records hold max(Wa, Ha) / 16 entries.
  int32_t maxSide = wa > ha ? wa : ha;
  // Area alone is not enough. Under a 1280x720 maximum, 1600x512 has just 3200 macroblocks, but
  // its 1600 columns exceed the longer side of 1280 and would run past those records.
  if (cw > maxSide || ch > maxSide) {
    return false;
  }
  int32_t a = static_cast<int32_t>(enc->cfg.uiAlign);
  // Must stay the same expression as iLumaStride in QZ264E_SetFrame, otherwise this test would
  // approve a layout other than the one used for coding.
  int64_t stride = (a + 63 + cw) & ~(a - 1);
  return stride * (ch + 2 * QZ264E_PAD_Y) <= LumaPlaneBytes(wa, ha, a) &&
         stride * (ch / 2 + 2 * QZ264E_PAD_UV) <= ChromaPlaneBytes(wa, ha, a);
}

// Only casts: a null handle stays null. Callers must test for null before they read uiState for
// StateIsLive.
QZ264E_ENCODER *ValidHandle(IQZ264E_HANDLE h) { return static_cast<QZ264E_ENCODER *>(h); }

// Control and delete go ahead only in these states. Create sets the first one as its last step, so
// an instance whose create failed was never in any of them.
bool StateIsLive(uint32_t state) {
  return state == QZ264E_STATE_CREATED || state == QZ264E_STATE_CONFIGURED || state == QZ264E_STATE_ENCODING;
}

// Stops the workers, then releases the further contexts (last first) and
// the instance.
void ReleaseInstance(QZ264E_ENCODER *enc) {
  // Both values live inside the block that is released last, so they are read before the teardown
  // starts.
  QZ264E_FREE_FXN freeFxn = enc->cfg.freeFxn;
  uint32_t user = enc->cfg.uiChannelID;
  // The workers go first because they use the contexts and buffers released below. When
  // QZ264E_InitNal fails in create, this is reached before a pool has been made.
  QZ264ThreadpoolDelete(enc->pThreadPool);
  enc->pThreadPool = nullptr;
  // Walks every possible slot rather than iSliceThreads, so a create that stopped halfway is
  // covered too. Slots that were not filled are still null from the zeroed allocation.
  for (int32_t i = QZ264E_MAX_THREADS - 1; i >= 1; i--) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    // Slot 0 names the instance itself, which is released after the loop; the comparison keeps it
    // from being released twice.
    if (ctx != nullptr && ctx != enc) {
      QZ264E_DestroySliceSync(ctx);
      QZ264E_DestroyMM(ctx);
      QZ264E_FreeAligned(freeFxn, user, ctx);
    }
  }
  QZ264E_DestroySliceSync(enc);
  // The manager's own record sits inside the instance, so its blocks must be given back before the
  // instance block is.
  QZ264E_DestroyMM(enc);
  QZ264E_FreeAligned(freeFxn, user, enc);
}

// Reports the first failing field. The CPU list, CPU count and flag tests return without a message
// because logFxn has not been tested yet; from the null test of logFxn on, each refusal is logged.
// Null callbacks are refused here so that later code can call them unconditionally.
uint32_t CheckInitParam(const IQZ264E_INIT_PARAM *p) {
  if (p->pCpuList == nullptr) {
    return QZ264E_ERR_NULL_CPU_LIST;
  }
  if (p->uiCpuNum > 256) {
    return QZ264E_ERR_CPU_NUM;
  }
  if (p->bPreprocFlag > 1) {
    return QZ264E_ERR_ARG;
  }
  if (p->logFxn == nullptr) {
    return QZ264E_ERR_NULL_LOG;
  }
  if (p->mallocFxn == nullptr) {
    INIT_LOG(p, QZ264E_LOG_ERROR, "CheckInitParam : mallocFxn is null!");
    return QZ264E_ERR_NULL_MALLOC;
  }
  if (p->freeFxn == nullptr) {
    INIT_LOG(p, QZ264E_LOG_ERROR, "CheckInitParam : freeFxn is null!");
    return QZ264E_ERR_NULL_FREE;
  }
  if (p->streamFxn == nullptr) {
    INIT_LOG(p, QZ264E_LOG_ERROR, "CheckInitParam : streamFxn is null!");
    return QZ264E_ERR_NULL_STREAM;
  }
  if (p->iMaxWidth < 64 || p->iMaxWidth > 4096 || (p->iMaxWidth & 1) != 0) {
    INIT_LOG(p, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iMaxWidth : %d, it must be divided by 2!", p->iMaxWidth);
    return QZ264E_ERR_MAX_WIDTH;
  }
  if (p->iMaxHeight < 64 || p->iMaxHeight > 4096 || (p->iMaxHeight & 1) != 0) {
    INIT_LOG(p, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iMaxHeight : %d, it must be divided by 2!",
             p->iMaxHeight);
    return QZ264E_ERR_MAX_HEIGHT;
  }
  if (p->iRefNum < 1 || p->iRefNum > 2) {
    INIT_LOG(p, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iRefNum : %d!", p->iRefNum);
    return QZ264E_ERR_REF_NUM;
  }
  if (p->iSliceThreads < 1 || p->iSliceThreads > QZ264E_MAX_THREADS) {
    INIT_LOG(p, QZ264E_LOG_ERROR, "CheckInitParam : Invalid SliceThreads : %d!", p->iSliceThreads);
    return QZ264E_ERR_SLICE_THREADS;
  }
  if (p->iSliceThreads > 1) {
    // Measured in macroblocks rather than by sides: 1024x768 is 64 x 48 = 3072 and is refused,
    // while 1280x720 just passes. The height error code is returned whichever side is too small.
    if (MbCount(p->iMaxWidth, p->iMaxHeight) < kMtMinMbs) {
      INIT_LOG(p, QZ264E_LOG_ERROR, "CheckInitParam : multi threads resolution must more than 720p %d x %d!",
               p->iMaxWidth, p->iMaxHeight);
      return QZ264E_ERR_MAX_HEIGHT;
    }
    // With several threads the slice size is either 0, meaning no limit, or 700 to 5000 bytes.
    // With one thread the accepted values are 0 or anything from 100 up.
    if (p->iSliceBytes < 0 || p->iSliceBytes > 5000 || (p->iSliceBytes >= 1 && p->iSliceBytes <= 699)) {
      INIT_LOG(p, QZ264E_LOG_ERROR, "CheckInitParam:Invalid iSliceBytes : %d!", p->iSliceBytes);
      return QZ264E_ERR_SLICE_BYTES;
    }
  } else if (p->iSliceBytes < 0 || (p->iSliceBytes >= 1 && p->iSliceBytes <= 99)) {
    INIT_LOG(p, QZ264E_LOG_ERROR, "CheckInitParam:Invalid iSliceBytes : %d!", p->iSliceBytes);
    return QZ264E_ERR_SLICE_BYTES;
  }
  return QZ264E_OK;
}

// Needs cfg->uiAlign to be set already, since the aligned width is derived from it; create
// therefore calls QZ264E_InitArch first. The aligned sizes stored here fix the size of every plane
// made later, so a control call can pick a smaller picture but cannot enlarge the buffers.
void StoreInitParam(QZ264E_ENCODER *enc, const IQZ264E_INIT_PARAM *p) {
  QZ264E_CONFIG *cfg = &enc->cfg;
  int32_t align = static_cast<int32_t>(cfg->uiAlign);
  cfg->uiChannelID = p->uiChannelID;
  cfg->mallocFxn = p->mallocFxn;
  cfg->freeFxn = p->freeFxn;
  cfg->logFxn = p->logFxn;
  cfg->streamFxn = p->streamFxn;
  cfg->iMaxWidth = p->iMaxWidth;
  cfg->iMaxHeight = p->iMaxHeight;
  cfg->iAlignedWidth = RoundUp(p->iMaxWidth, align);
  // The height needs whole macroblock rows only, so it is rounded to 16 whatever the unit is: 1080
  // becomes 1088.
  cfg->iAlignedHeight = RoundUp(p->iMaxHeight, 16);
  cfg->iRefNum = p->iRefNum;
  cfg->iSliceThreads = p->iSliceThreads;
  cfg->iShortTermRefFrmCnt = p->iShortTermRefFrmCnt;
  cfg->bPreprocFlag = p->bPreprocFlag;
  cfg->iSliceBytesInit = p->iSliceBytes;
  cfg->bFrameCtrlInit = p->bFrameCtrlInit;
  // Used as it stands with one thread or without a slice size limit. The zero test below also
  // keeps the division from dividing by zero.
  cfg->iExpectedSlices = 3;
  if (p->iSliceThreads > 1 && p->iSliceBytes != 0) {
    // Raw 4:2:0 bytes of the aligned maximum. For 1280x720 that is 1382400; with slices of 1400
    // bytes the integer quotient is 987, and 0.8 of it truncates to 789. With sides of at most
    // about 4096 the product fits in 32 bits.
    int32_t frameBytes = (cfg->iAlignedWidth * cfg->iAlignedHeight * 3) / 2;
    cfg->iExpectedSlices = static_cast<int32_t>(0.8 * (frameBytes / p->iSliceBytes));
  }
}

void PrintInitParam(const QZ264E_ENCODER *enc) {
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "CPU             : 0x%x", enc->cfg.uiCpuFeatures);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "Alignment       : %d", static_cast<int32_t>(enc->cfg.uiAlign));
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "MaxWid(aligned) : %d", enc->cfg.iMaxWidth);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "MaxHei(aligned) : %d", enc->cfg.iMaxHeight);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "RefNum          : %d", enc->cfg.iRefNum);
}

// The further slice contexts: byte copies of the instance with their own
// memory manager, quantiser tables, macroblock state, NAL writer and loop
// filter state.
uint32_t CreateSliceContexts(QZ264E_ENCODER *enc) {
  // Does nothing for one thread. On failure it returns at once and leaves the contexts made so far
  // in apContexts, where the caller's ReleaseInstance finds them.
  for (int32_t i = 1; i < enc->cfg.iSliceThreads; i++) {
    auto *ctx = static_cast<QZ264E_SLICE_CONTEXT *>(
        QZ264E_AllocAligned(enc->cfg.mallocFxn, enc->cfg.uiChannelID, sizeof(QZ264E_ENCODER)));
    if (ctx == nullptr) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Create : QZ264ENCODER handle malloc failed!");
      return QZ264E_ERR_MEMORY;
    }
    // The copy takes over the configuration, the pool pointer and the picture plane pointers of
    // the instance. QZ264E_InitFrame is not run for a copy, so at this point the planes are
    // shared, not duplicated. This is why create finishes the instance's own buffers before it
    // gets here.
    memcpy(ctx, enc, sizeof(QZ264E_ENCODER));
    // Entered before any step that can fail, so that an early return still lets ReleaseInstance
    // free this context.
    enc->apContexts[i] = ctx;
    // The copied progress mutex and condition are not usable as copies.
    ctx->bSliceSyncInit = 0;
    // The copy's block table names the instance's blocks: start it empty.
    memset(ctx->stMM.apBlocks, 0, sizeof(ctx->stMM.apBlocks));
    // From here on, allocations through ctx->stMM belong to this context. The calls below replace
    // copied pointers with buffers of its own; a failed allocation shows in uiHealth, which
    // AnyManagerFailed reads at the end of create.
    QZ264E_InitMM(ctx);
    ctx->iContextIdx = i;
    ctx->pInArgs = static_cast<IQZ264E_INARGS *>(QZ264E_MmMalloc(&ctx->stMM, sizeof(IQZ264E_INARGS), 16));
    QZ264E_InitQuantizer(ctx);
    QZ264E_InitMB(ctx);
    QZ264E_InitPreProcScratch(ctx);
    if (enc->cfg.bPreprocFlag == 0) {
      uint32_t ret = QZ264E_InitNal(ctx);
      if (ret != QZ264E_OK) {
        return ret;
      }
      QZ264E_InitLoopFilter(ctx);
      const int32_t a = static_cast<int32_t>(enc->cfg.uiAlign);
      const uint32_t luma = static_cast<uint32_t>(LumaPlaneBytes(enc->cfg.iAlignedWidth, enc->cfg.iAlignedHeight, a));
      // Replaces the pointers copied from the instance with planes of the same size as its luma
      // planes, so that contexts running in parallel do not write to the same ones.
      for (uint8_t *&plane : ctx->apHalfY) {
        plane = static_cast<uint8_t *>(QZ264E_MmMalloc(&ctx->stMM, luma, static_cast<uint32_t>(a)));
      }
    }
    if (QZ264E_InitSliceSync(ctx) != 0) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Create : slice context %d mutex init failed!", i);
      return QZ264E_ERR_MEMORY;
    }
  }
  // Needs a second pass: each context was copied before its own slot and the later ones were
  // filled. With four threads, context 1 would otherwise see null in slots 1 to 3.
  for (int32_t i = 1; i < enc->cfg.iSliceThreads; i++) {
    memcpy(enc->apContexts[i]->apContexts, enc->apContexts, sizeof(enc->apContexts));
  }
  return QZ264E_OK;
}

// One look at every context's manager stands in for null tests after the single allocations. Empty
// slots are skipped.
bool AnyManagerFailed(const QZ264E_ENCODER *enc) {
  for (int32_t i = 0; i < enc->cfg.iSliceThreads; i++) {
    if (enc->apContexts[i] != nullptr && enc->apContexts[i]->stMM.uiHealth == 0) {
      return true;
    }
  }
  return false;
}

// Converts kbit/s to bit/s in 64 bits, because iMaxBitRate has no upper limit in the parameter
// check and 3000000 kbit/s would already overflow 32 bits. The peak is capped at ten times the
// rate: 2000 with a maximum of 50000 stores 2000000 and 20000000. With the rate limited to 10000
// kbit/s, the cap keeps the stored peak within 100000000.
void StoreRcTargets(QZ264E_ENCODER *enc, const IQZ264E_CTRL_PARAM *p) {
  int64_t bitRate = static_cast<int64_t>(p->iBitRate) * 1000;
  int64_t peak = static_cast<int64_t>(p->iMaxBitRate) * 1000;
  if (peak > static_cast<int64_t>(p->iBitRate) * 10000) {
    peak = static_cast<int64_t>(p->iBitRate) * 10000;
  }
  // Types 1 and 2 aim at the rate itself too: a margin below it is a
  // standing miss of the target, and bursts are bounded by the peak window
  // and the row guard instead.
  enc->rc.iBitRate = static_cast<int32_t>(bitRate);
  enc->rc.iMaxBitRate = static_cast<int32_t>(peak);
  // Both limits at zero mean that the caller leaves the range to the rate control type. One
  // non-zero value is enough to take the pair as given, and the parameter check has already
  // ensured that the minimum does not exceed the maximum.
  if (p->iMinQP != 0 || p->iMaxQP != 0) {
    enc->rc.dMinQp = p->iMinQP;
    enc->rc.dMaxQp = p->iMaxQP;
  } else if (p->eRcType == IQZ264E_RC_TYPE_0) {
    enc->rc.dMinQp = 4;
    enc->rc.dMaxQp = 48;
  } else if (p->eRcType == IQZ264E_RC_TYPE_1) {
    enc->rc.dMinQp = 0;
    enc->rc.dMaxQp = 51;
  } else {
    enc->rc.dMinQp = 16;
    enc->rc.dMaxQp = 51;
  }
}

void PrintCtrlParam(const QZ264E_ENCODER *enc, const IQZ264E_CTRL_PARAM *p) {
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "Quality         : %d", p->iQuality);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "ImgWidth        : %d", p->iImgWidth);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "ImgHeight       : %d", p->iImgHeight);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "ImgStride       : %d", p->iImgStride);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "BitRate(kbps)   : %d", p->iBitRate);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "MaxBitRate(kbps): %d", p->iMaxBitRate);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "FrameRate       : %.1f", static_cast<double>(p->fFrameRate));
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "KeyInterval     : %d", p->iKeyInterval);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "SliceBytes      : %d", p->iSliceBytes);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "Profile         : %d", p->eProfile);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "Fmo             : %d", p->iFmo);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "PeakRatio       : %.1f", static_cast<double>(p->fPeakRatio));
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "SkipThresh      : %.1f", static_cast<double>(p->fSkipThresh));
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "Cabac           : %d", p->bCabac);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "Dct8x8          : %d", p->bDct8x8);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "RcType          : %d", static_cast<int32_t>(p->eRcType));
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "iHierarchicalFlag          : %d", p->iHierarchicalFlag);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "svcExtensionFlag          : %d", p->svcExtensionFlag);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "temporalLayerNum           : %d", p->temporalLayerNum);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "SmallPFrame_num             : %d", p->SmallPFrame_num);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "3PpDiffRatioMode            : %d", p->i3PpDiffRatioMode);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "iDesktopShare               : %d", p->iDesktopShare);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "bIsShareBoard               : %d", p->bIsShareBoard);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "iSkipMode                   : %d", p->iSkipMode);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "bCompleteRec             : %d", p->bCompleteRec);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "iMinQP                      : %d", p->iMinQP);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "iMaxQP                      : %d", p->iMaxQP);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "iFmeThresh                      : %d", p->iFMEThresh);
}

// Takes an accepted control record over into the instance (context 0). The
// bit rates keep their unit (kbit/s): the caller's record is not written.
void TakeOverCtrlParam(QZ264E_ENCODER *enc, const IQZ264E_CTRL_PARAM *p) {
  // Expects a record that QZ264E_CheckCtrlParam has accepted. It changes context 0 alone;
  // IQZ264E_Control copies cfg and rc to the further contexts afterwards, while the fs fields
  // written here stay with context 0.
  QZ264E_CONFIG *cfg = &enc->cfg;
  // Kept before the overwrite because the temporal settings are compared with it further down.
  const IQZ264E_CTRL_PARAM old = cfg->stCtrl;
  cfg->stCtrl = *p;
  StoreRcTargets(enc, p);
  // The level has to cover the peak, so the larger of the two rates decides.
  cfg->iLevelIdc = QZ264E_LevelOfSize(p->iImgWidth, p->iImgHeight, p->fFrameRate,
                                      p->iMaxBitRate > p->iBitRate ? p->iMaxBitRate : p->iBitRate, p->eProfile);
  // The window, its sum and the picture count are cleared together so that they keep agreeing.
  // This happens on every accepted call, including one that only changes the bit rate.
  memset(enc->fs.auiWindow, 0, sizeof(enc->fs.auiWindow));
  enc->fs.dWindowSum = 0;
  enc->fs.uiPictureCount = 0;
  // Without intra refresh the period becomes the largest unsigned value instead of 0, and the
  // counter restarts with each call.
  cfg->uiMirPeriod = p->iMIR < 1 ? 0xFFFFFFFFu : static_cast<uint32_t>(p->iMIR);
  cfg->uiMirCounter = 0;
  // Zero in the record means no slice size limit and is stored as the largest 32-bit value. The
  // record in stCtrl keeps the 0, which is what a get command returns.
  cfg->iSliceBytes = p->iSliceBytes == 0 ? 0x7FFFFFFF : p->iSliceBytes;
  // Must come before the comparison below: a pre-processing instance stores zeros here, so
  // repeating the same non-zero request does not count as a temporal change.
  if (cfg->bPreprocFlag != 0) {
    cfg->stCtrl.iHierarchicalFlag = 0;
    cfg->stCtrl.svcExtensionFlag = 0;
    cfg->stCtrl.temporalLayerNum = 0;
  }
  // Compares what was stored, not what was asked for. The flag is only raised here, never cleared,
  // so a change survives a further control call that repeats the same settings.
  if (cfg->stCtrl.iHierarchicalFlag != old.iHierarchicalFlag || cfg->stCtrl.svcExtensionFlag != old.svcExtensionFlag ||
      cfg->stCtrl.temporalLayerNum != old.temporalLayerNum || cfg->stCtrl.SmallPFrame_num != old.SmallPFrame_num) {
    enc->fs.bTemporalChanged = 1;
  }
  cfg->fSkipThreshConst = 3.0f;
  enc->fs.bFrameSkip = 0;
  // Prints the caller's record. On a pre-processing instance the log therefore shows the requested
  // layer settings, not the zeros stored above.
  PrintCtrlParam(enc, p);
}

// Decides between rebuilding the frame state and a mere rate change. It must run before
// TakeOverCtrlParam, after which the stored record equals the new one and no difference would be
// seen. The first control after create counts as full whatever the record holds. Bit rate, frame
// rate and QP limits are left out on purpose of the comparison, so changing them keeps the
// references.
bool NeedsFullReconfig(const QZ264E_ENCODER *enc, const IQZ264E_CTRL_PARAM *p) {
  const IQZ264E_CTRL_PARAM &o = enc->cfg.stCtrl;
  return enc->uiState == QZ264E_STATE_CREATED || o.eRcType != p->eRcType || o.iImgWidth != p->iImgWidth ||
         o.iImgHeight != p->iImgHeight || o.iImgStride != p->iImgStride || o.eProfile != p->eProfile ||
         o.bCabac != p->bCabac || o.bDct8x8 != p->bDct8x8 || o.iKeyInterval != p->iKeyInterval ||
         o.iFmo != p->iFmo || o.iQuality != p->iQuality;
}

// Row share of context i of T over R macroblock rows; the last context
// takes the remainder.
void SetRowRanges(QZ264E_ENCODER *enc) {
  // Needs iMbHeight from QZ264E_SetFrame and has to follow the copying of cfg in IQZ264E_Control,
  // which would overwrite the ranges of contexts 1 and up. The end row is exclusive: 68 rows over
  // 3 threads give 0 to 22, 22 to 44 and 44 to 68.
  int32_t threads = enc->cfg.iSliceThreads;
  int32_t rows = enc->cfg.iMbHeight;
  int32_t share = rows / threads;
  for (int32_t i = 0; i < threads; i++) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    int32_t first = i * share;
    int32_t end = (i + 1) * share;
    if (i == threads - 1) {
      end += rows - threads * share;
    }
    ctx->cfg.aiRowRangeRef[0] = ctx->cfg.aiRowRangeNonRef[0] = first;
    ctx->cfg.aiRowRangeRef[1] = ctx->cfg.aiRowRangeNonRef[1] = end;
    ctx->allTimingUs[0] = ctx->allTimingUs[1] = 0;
  }
  // The rows' work was measured on the old split and size.
  if (enc->piRowWork != nullptr) {
    // Each entry is a 32-bit count, hence 4 bytes per row. The buffer exists only with more than
    // one thread, so it is tested first.
    memset(enc->piRowWork, 0, static_cast<size_t>(enc->iRowWorkRows) * 4);
  }
}

// Fills the caller's record from the stored one. The rates come from the rate control state, so
// the maximum is the capped one: 2000 with a requested 50000 reads back as 20000. Fields not
// assigned here, such as iMinQP, iMaxQP and iChromaQpOffset, keep whatever the caller had in them.
void GetCtrlParam(const QZ264E_ENCODER *enc, IQZ264E_CTRL_PARAM *p) {
  const IQZ264E_CTRL_PARAM &s = enc->cfg.stCtrl;
  p->iQuality = s.iQuality;
  p->iImgWidth = s.iImgWidth;
  p->iImgHeight = s.iImgHeight;
  p->iImgStride = s.iImgStride;
  p->iBitRate = enc->rc.iBitRate / 1000;
  p->iMaxBitRate = enc->rc.iMaxBitRate / 1000;
  p->fFrameRate = s.fFrameRate;
  p->iKeyInterval = s.iKeyInterval;
  p->iSliceBytes = s.iSliceBytes;
  p->eProfile = s.eProfile;
  p->eRcType = s.eRcType;
  p->bCabac = s.bCabac;
  p->bDct8x8 = s.bDct8x8;
  p->iFmo = 0;
  p->iMIR = s.iMIR;
  p->fPeakRatio = s.fPeakRatio;
  // The same constant that TakeOverCtrlParam puts into fSkipThreshConst, not the value the caller
  // passed in.
  p->fSkipThresh = 3.0f;
  p->iHierarchicalFlag = s.iHierarchicalFlag;
  p->svcExtensionFlag = s.svcExtensionFlag;
  p->temporalLayerNum = s.temporalLayerNum;
  p->iSkipMode = static_cast<int32_t>(enc->fs.bFrameSkip);
  p->iRefDecisionMode = s.iRefDecisionMode;
  p->iRefRatioMode = s.iRefRatioMode;
}

// Values of level_idc as in H.264, ten times the level number, so 31 is level 3.1. Anything not in
// the list, such as 14 or 52, is refused by KnownLevel.
const uint8_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};

bool KnownLevel(int32_t level) {
  for (uint8_t l : kLevels) {
    if (level == l) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns zeroed memory aligned to QZ264E_ALIGN, or null. Callers depend on the zeros: unused
// context slots read as null and the first control call compares with an all-zero record. The
// block must go back through QZ264E_FreeAligned.
void *QZ264E_AllocAligned(QZ264E_MALLOC_FXN mallocFxn, uint32_t user, uint32_t size) {
  // Without this test a size close to 4 GiB would wrap round in the addition below and yield a
  // tiny block.
  if (size > UINT32_MAX - QZ264E_ALIGN) {
    return nullptr;
  }
  auto *raw = static_cast<uint8_t *>(mallocFxn(user, size + QZ264E_ALIGN));
  if (raw == nullptr) {
    return nullptr;
  }
  // The shift is between 1 and QZ264E_ALIGN, never 0: a raw pointer that is already aligned moves
  // by the full unit. So there is room for one byte in front of the result, and the extra
  // QZ264E_ALIGN bytes always suffice. With a unit of 64, an address 16 past a boundary moves by
  // 48.
  uint32_t moved = QZ264E_ALIGN - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(raw) % QZ264E_ALIGN);
  uint8_t *aligned = raw + moved;
  // The shift is kept in a single byte, so QZ264E_ALIGN must not exceed 255.
  aligned[-1] = static_cast<uint8_t>(moved);
  memset(aligned, 0, size);
  return aligned;
}

void QZ264E_FreeAligned(QZ264E_FREE_FXN freeFxn, uint32_t user, void *aligned) {
  if (aligned == nullptr) {
    return;
  }
  auto *p = static_cast<uint8_t *>(aligned);
  // Undoes the shift stored in the byte before the block, since freeFxn has to get the pointer
  // that mallocFxn returned. A pointer from elsewhere, for instance from QZ264E_MmMalloc, must not
  // be passed in.
  freeFxn(user, p - p[-1]);
}

// Returns the code of the first rule broken and writes nothing but log messages, so a refused
// record leaves the running settings untouched. It reads only configuration fixed at create, which
// lets IQZ264E_GetSpsPps use it on an instance it has filled by hand.
uint32_t QZ264E_CheckCtrlParam(QZ264E_ENCODER *enc, const IQZ264E_CTRL_PARAM *p) {
  const QZ264E_CONFIG *cfg = &enc->cfg;
  // The cast turns negative values into large ones, so one comparison covers both ends of the
  // range. The same form is used for the flags and ranges below.
  if (static_cast<uint32_t>(p->iQuality) > 2) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid quality level : %d, it must be in [0,2]!", p->iQuality);
    return QZ264E_ERR_QUALITY;
  }
  if (p->iImgWidth < 64 || (p->iImgWidth & 1) != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iImgWidth : %d, it must be divided by 2!", p->iImgWidth);
    return QZ264E_ERR_WIDTH;
  }
  if (p->iImgHeight < 64 || (p->iImgHeight & 1) != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iImgHeight : %d, it must be divided by 2!", p->iImgHeight);
    return QZ264E_ERR_HEIGHT;
  }
  // Beside the macroblock count, the picture must fit the buffers made at
  // create for the maximum size (a rotated picture does).
  if (MbCount(p->iImgWidth, p->iImgHeight) > MbCount(cfg->iMaxWidth, cfg->iMaxHeight) ||
      !PictureFitsBuffers(enc, p->iImgWidth, p->iImgHeight)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "CheckCtrlParam : Invalid resolution %d x %d!", p->iImgWidth, p->iImgHeight);
    return QZ264E_ERR_HEIGHT;
  }
  if (p->iImgStride > static_cast<int32_t>(kMaxImgStride) || p->iImgStride < p->iImgWidth ||
      (p->iImgStride & 1) != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iImgStride : %d, it must be larger than %d, and can be divided by 2!",
               p->iImgStride, p->iImgWidth);
    return QZ264E_ERR_STRIDE;
  }
  if (p->iBitRate < kMinBitRate || p->iBitRate > kMaxBitRate) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR,
               "Invalid iBitRate(the compression scale is invalid) : %d, it must be in the range[%d,%d]kbps!",
               p->iBitRate, kMinBitRate, kMaxBitRate);
    return QZ264E_ERR_BIT_RATE;
  }
  if (p->iMaxBitRate < p->iBitRate) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iMaxBitRate : %d, it must be larger than %d!", p->iMaxBitRate,
               p->iBitRate);
    return QZ264E_ERR_MAX_BIT_RATE;
  }
  // Written as a negated range so that NaN, for which every comparison is false, is refused as
  // well.
  if (!(p->fFrameRate >= 1.0f && p->fFrameRate <= 60.0f)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid fFrameRate : %f !", static_cast<double>(p->fFrameRate));
    return QZ264E_ERR_FRAME_RATE;
  }
  if (static_cast<uint32_t>(p->iKeyInterval) > kMaxKeyInterval) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iKeyInterval : %d, it must be larger or equal to %d and less than %d!",
               p->iKeyInterval, 0, static_cast<int32_t>(kMaxKeyInterval));
    return QZ264E_ERR_KEY_INTERVAL;
  }
  {
    // Advice only, in the 32-bit arithmetic of the rule.
    int32_t pix = static_cast<int32_t>(static_cast<float>(p->iImgWidth * p->iImgHeight) * p->fFrameRate);
    int64_t three = static_cast<int64_t>(pix) * 3;
    // For 1280x720 at 25 pictures per second pix is 23040000, which gives a lower bound of 277
    // kbit/s, rounded up, and an upper one of 27648. A rate outside is logged and still accepted.
    int32_t lower = static_cast<int32_t>((three / 250 + 999) / 1000);
    int32_t upper = static_cast<int32_t>((three / 2 * 8) / 10000);
    if (p->iBitRate < lower || p->iBitRate > upper) {
      QZ264E_LOG(enc, QZ264E_LOG_WARNING,
                 "improper iBitRate(the compression scale is invalid) : %d, it's better in the range[%d,%d]kbps!",
                 p->iBitRate, lower, upper);
    }
  }
  // The slice size cannot change after create, because iExpectedSlices was derived from it there.
  if (p->iSliceBytes != cfg->iSliceBytesInit) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iSliceBytes : ctrl=%d,init=%d", p->iSliceBytes, cfg->iSliceBytesInit);
    return QZ264E_ERR_SLICE_BYTES;
  }
  if (p->iSliceBytes >= 1 && p->iSliceBytes <= 99) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iSliceBytes : %d!", p->iSliceBytes);
    return QZ264E_ERR_SLICE_BYTES;
  }
  // The profile_idc values of H.264: 66 is Baseline, 77 is Main and 100 is High.
  if (p->eProfile != 66 && p->eProfile != 77 && p->eProfile != 100) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid eProfile : %d!", p->eProfile);
    return QZ264E_ERR_PROFILE;
  }
  // Baseline has no CABAC, so the flag is refused together with profile 66.
  if (static_cast<uint32_t>(p->bCabac) > 1 || (p->bCabac == 1 && p->eProfile == 66)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid cabac!");
    return QZ264E_ERR_CABAC;
  }
  if (static_cast<uint32_t>(p->bDct8x8) > 1 || (p->bDct8x8 == 1 && p->eProfile < 100)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid DCT8x8, only high profile supports dct8x8!");
    return QZ264E_ERR_DCT8X8;
  }
  // Negated like the frame rate test, so NaN fails here too.
  if (!(p->fPeakRatio >= 1.0f && p->fPeakRatio <= 2147483640.0f)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid fPeakRatio : %f, it must be larger than or equal to 1 and less than %d!",
               static_cast<double>(p->fPeakRatio), 2147483640);
    return QZ264E_ERR_PEAK_RATIO;
  }
  if (static_cast<uint32_t>(p->eRcType) > 2) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid RC type : %d!", static_cast<int32_t>(p->eRcType));
    return QZ264E_ERR_RC_TYPE;
  }
  if (static_cast<uint32_t>(p->iMIR) > kMaxKeyInterval) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR,
               "Invalid iMIR(intra refresh parameters) : %d, it must not be smaller than 0 and less than %d!", p->iMIR,
               static_cast<int32_t>(kMaxKeyInterval));
    return QZ264E_ERR_MIR;
  }
  if (static_cast<uint32_t>(p->iChromaQpOffset) > 4) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iChromaQpOffset : %d, it must  be [0, 4]!", p->iChromaQpOffset);
    return QZ264E_ERR_CHROMA_QP_OFFSET;
  }
  if (static_cast<uint32_t>(p->iMinQP) > 51) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iMinQP : %d, it should be in [0,51]!", p->iMinQP);
    return QZ264E_ERR_QP_RANGE;
  }
  if (static_cast<uint32_t>(p->iMaxQP) > 51) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iMaxQP : %d, it should be in [0,51]!", p->iMaxQP);
    return QZ264E_ERR_QP_RANGE;
  }
  // A minimum given alone is refused here too: 20 with a maximum left at 0 breaks the rule. Both
  // at 0 pass and select the default range in StoreRcTargets.
  if (p->iMinQP > p->iMaxQP) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "iMaxQP %d must be larger than or equal to iMinQP %d!", p->iMaxQP, p->iMinQP);
    return QZ264E_ERR_QP_RANGE;
  }
  if (static_cast<uint32_t>(p->iFMEThresh) > 50) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iFMEThresh : %d, it should be in [0,50]!", p->iFMEThresh);
    return QZ264E_ERR_FME_THRESH;
  }
  // The thread count is fixed at create while the size may change. An instance made for 1920x1080
  // with two threads therefore refuses a later 1024x768 picture, which has only 3072 macroblocks.
  bool large = MbCount(p->iImgWidth, p->iImgHeight) >= kMtMinMbs;
  if (large && cfg->iSliceThreads > 1) {
    if (static_cast<uint32_t>(p->bSliceBalance) > 1) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid bSliceBalance : %d, it should be 0 or 1!", p->bSliceBalance);
      return QZ264E_ERR_SLICE_BALANCE;
    }
  } else {
    if (cfg->iSliceThreads > 1) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid SliceThreads : %d, it should be 1 when resolution < 720P!",
                 cfg->iSliceThreads);
      return QZ264E_ERR_SLICE_THREADS;
    }
    if (p->bSliceBalance != 0) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid bSliceBalance : %d, it should be 0!", p->bSliceBalance);
      return QZ264E_ERR_SLICE_BALANCE;
    }
  }
  if (static_cast<uint32_t>(p->bIsShareBoard) > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid bIsShareBoard: %d, it should be 1 or 0!", p->bIsShareBoard);
    return QZ264E_ERR_SHARE_BOARD;
  }
  if (static_cast<uint32_t>(p->svcExtensionFlag) > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid svc flag: %d, it should be 1 or 0!", p->svcExtensionFlag);
    return QZ264E_ERR_SVC;
  }
  // The layer count matters only when one of the two flags is 1; otherwise temporalLayerNum is not
  // looked at. More than one layer needs an instance created with a single reference, and three
  // layers need at least two short-term reference frames.
  if (p->iHierarchicalFlag == 1 || p->svcExtensionFlag == 1) {
    if (p->temporalLayerNum < 1 || p->temporalLayerNum > 4) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid Layernum : %d, it should be in range[1, 4]!", p->temporalLayerNum);
      return QZ264E_ERR_LAYER_NUM;
    }
    if (p->temporalLayerNum > 1 && cfg->iRefNum != 1) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR,
                 "Invalid iRefNum : %d, it should be 1 when iHierarchicalFlag and svcExtensionFlag are started!",
                 cfg->iRefNum);
      return QZ264E_ERR_REF_NUM;
    }
    if (p->temporalLayerNum == 3 && cfg->iShortTermRefFrmCnt < 2) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iShortTermRefFrmCnt : %d, it should be 2 when temporalLayerNum is 3!",
                 cfg->iShortTermRefFrmCnt);
      return QZ264E_ERR_REF_NUM;
    }
  }
  if (p->iHierarchicalFlag != 1 && static_cast<uint32_t>(p->iHierarchicalFlag) > 2) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid Hierarchical: %d, it should be 2 , 1 or 0!", p->iHierarchicalFlag);
    return QZ264E_ERR_HIERARCHY;
  }
  if (static_cast<uint32_t>(p->iDesktopShare) > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid iDesktopShare : %d, it should be 0 or 1!", p->iDesktopShare);
    return QZ264E_ERR_DESKTOP_SHARE;
  }
  if (static_cast<uint32_t>(p->bSkipFmeSmallP) > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid CustomParam SkipFmeSmallP : %d, it should be 0 or 1!",
               p->bSkipFmeSmallP);
    return QZ264E_ERR_ARG;
  }
  if (static_cast<uint32_t>(p->bBlackBorderFast) > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid CustomParam BlackBorderFast : %d, it should be 0 or 1!",
               p->bBlackBorderFast);
    return QZ264E_ERR_ARG;
  }
  if (static_cast<uint32_t>(p->bPreProcSkipFast) > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid CustomParam PreProcSkipFast : %d, it should be 0 or 1!",
               p->bPreProcSkipFast);
    return QZ264E_ERR_ARG;
  }
  if (static_cast<uint32_t>(p->bCompleteRec) > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "Invalid CompleteRec : %d, it should be 0 or 1!", p->bCompleteRec);
    return QZ264E_ERR_ARG;
  }
  return QZ264E_OK;
}

// Allocates the planes and macroblock records for the maximum size, so a control call never has to
// reallocate them. The CABAC set-up runs even for a pre-processing instance, which gets no
// pictures. Single results are not tested: the manager's uiHealth tells at the end whether any
// allocation failed.
uint32_t QZ264E_InitFrame(QZ264E_ENCODER *enc) {
  QZ264CabacInit();
  if (enc->cfg.bPreprocFlag != 0) {
    return QZ264E_OK;
  }
  QZ264E_MM *mm = &enc->stMM;
  const int32_t w = enc->cfg.iAlignedWidth;
  const int32_t h = enc->cfg.iAlignedHeight;
  const int32_t a = static_cast<int32_t>(enc->cfg.uiAlign);
  const uint32_t luma = static_cast<uint32_t>(LumaPlaneBytes(w, h, a));
  const uint32_t chroma = static_cast<uint32_t>(ChromaPlaneBytes(w, h, a));
  // Macroblocks of the aligned maximum: 1280x720 gives 3600. All record sizes below are multiples
  // of it.
  const uint32_t mbs = static_cast<uint32_t>(w * h / 256);
  for (QZ264E_PICTURE &pic : enc->astPic) {
    for (uint8_t *&plane : pic.apY) {
      plane = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, luma, static_cast<uint32_t>(a)));
    }
    pic.pUV = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, chroma, static_cast<uint32_t>(a)));
    pic.pMbType = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, mbs, 16));
    pic.pMbQp = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, mbs, 16));
    pic.pMbT8x8 = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, mbs, 16));
    pic.pMbAvail = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, mbs, 16));
    pic.pNnz = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, mbs * 16, 16));
    pic.pRefIdx = static_cast<int8_t *>(QZ264E_MmMalloc(mm, mbs, 16));
    // Sixteen bytes per macroblock hold four vectors of two 16-bit components.
    pic.pMv = static_cast<int16_t(*)[2]>(QZ264E_MmMalloc(mm, mbs * 16, 16));
    // One 16-bit pattern word per macroblock.
    pic.pCbp = static_cast<uint16_t *>(QZ264E_MmMalloc(mm, mbs * 2, 16));
    // Frame numbers start from 0 in QZ264E_SetFrame, so -1 marks a picture that holds no frame
    // yet.
    pic.iFrameNum = -1;
  }
  // The padded copy of an input whose size is not a multiple of 16: planar
  // Y, U, V in apY[0..2], each with the coded width as its stride; any
  // accepted picture has at most the maximum's macroblocks.
  QZ264E_PICTURE *pad = &enc->stPadPic;
  // A macroblock has 256 luma samples and 64 of each chroma plane. For 3600 macroblocks that is
  // 921600 bytes and twice 230400.
  pad->apY[0] = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, mbs * 256, 16));
  pad->apY[1] = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, mbs * 64, 16));
  pad->apY[2] = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, mbs * 64, 16));
  return mm->uiHealth != 0 ? QZ264E_OK : QZ264E_ERR_MEMORY;
}

// Derives the coded size from cfg.stCtrl, so the record must have been stored and copied to this
// context before. It drops the current and reference picture and restarts the numbering, which is
// why IQZ264E_Control calls it only for a full reconfiguration.
void QZ264E_SetFrame(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_CONFIG *cfg = &ctx->cfg;
  const IQZ264E_CTRL_PARAM *p = &cfg->stCtrl;
  // A stride that is not a multiple of 16 also sends the input through the padded copy, even if
  // width and height are. A 1920x1080 picture is padded because 1080 leaves a remainder of 8.
  cfg->bPadInput = (p->iImgWidth % 16) != 0 || (p->iImgHeight % 16) != 0 || (p->iImgStride % 16) != 0;
  cfg->iCodedWidth = RoundUp(p->iImgWidth, 16);
  cfg->iCodedHeight = RoundUp(p->iImgHeight, 16);
  cfg->iMbWidth = cfg->iCodedWidth / 16;
  cfg->iMbHeight = cfg->iCodedHeight / 16;
  cfg->iMbCount = cfg->iMbWidth * cfg->iMbHeight;
  int32_t a = static_cast<int32_t>(cfg->uiAlign);
  // PictureFitsBuffers has tested this very stride against the planes. With a unit of 64, a coded
  // width of 1920 gives 1984.
  cfg->iLumaStride = (a + 63 + cfg->iCodedWidth) & ~(a - 1);
  cfg->iChromaStride = cfg->iLumaStride;
  ctx->fs.iFrameNum = 0;
  ctx->fs.iPoc = 0;
  ctx->fs.iPrevPoc = 0;
  ctx->fs.pCurPic = nullptr;
  ctx->fs.pRefPic = nullptr;
  // Each context has its own copy of the picture records, so each one is reset separately.
  for (QZ264E_PICTURE &pic : ctx->astPic) {
    pic.iFrameNum = -1;
  }
}

// Returns 0 if all rectangles are valid and 0xFFFFFFFF at the first that is not; a count of 0 is
// valid and reads no rectangle. The limit is the coded size, so at a height of 1080 a rectangle
// from row 1072 to 1088 is accepted. A rectangle of zero width or height passes as well.
uint32_t CheckROIValid(const QZ264E_RECT *rects, uint32_t count, int32_t width, int32_t height) {
  const int64_t w = RoundUp(width, 16);
  const int64_t h = RoundUp(height, 16);
  for (uint32_t i = 0; i < count; i++) {
    const QZ264E_RECT &r = rects[i];
    // This does not catch negative values: -16 % 16 is 0, so the sign needs the test that follows.
    if (r.x % 16 != 0 || r.y % 16 != 0 || r.width % 16 != 0 || r.height % 16 != 0) {
      return 0xFFFFFFFFu;
    }
    // A rectangle reaching outside the picture on the left or top is as
    // invalid as one reaching past the right or bottom.
    if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0) {
      return 0xFFFFFFFFu;
    }
    // Added in 64 bits, as two large 32-bit values could overflow and look small.
    if (static_cast<int64_t>(r.x) + r.width > w || static_cast<int64_t>(r.y) + r.height > h) {
      return 0xFFFFFFFFu;
    }
  }
  return 0;
}

// Pads in place, so the rows must already lie width + right bytes apart. It repeats the last
// sample of each row to the right and then the last row downwards. Width and height must be at
// least 1, because the last sample and the last row are read.
uint32_t QZ264E_PadPlane(uint8_t *plane, int32_t width, int32_t height, int32_t right, int32_t bottom) {
  const int32_t stride = width + right;
  if (right > 0) {
    for (int32_t y = 0; y < height; y++) {
      uint8_t *row = plane + static_cast<ptrdiff_t>(y) * stride;
      memset(row + width, row[width - 1], static_cast<size_t>(right));
    }
  }
  // Copied after the right side has been filled, so the rows below, including the corner, come out
  // complete.
  const uint8_t *last = plane + static_cast<ptrdiff_t>(height - 1) * stride;
  for (int32_t y = 0; y < bottom; y++) {
    uint8_t *dst = plane + static_cast<ptrdiff_t>(height + y) * stride;
    errno_t ret = memcpy_s(dst, static_cast<size_t>(stride), last, static_cast<size_t>(stride));
    if (ret != 0) {
      return static_cast<uint32_t>(ret);
    }
  }
  return 0;
}

// Takes planar 4:2:0 planes already laid out with the padded stride. Going from 1920x1080 to
// 1920x1088 adds 8 luma rows and 4 rows to each chroma plane. The padded size may be any multiple
// of 16 that is not below the picture size, not just the next one.
uint32_t IQZ264E_YUV_Padding(uint8_t *apucPlane[3], int32_t iWidth, int32_t iPadWidth, int32_t iHeight,
                             int32_t iPadHeight) {
  if (apucPlane == nullptr || apucPlane[0] == nullptr || apucPlane[1] == nullptr || apucPlane[2] == nullptr) {
    return QZ264E_ERR_PAD_NULL;
  }
  if (iHeight < 64 || iHeight > iPadHeight || iWidth < 64 || iWidth > iPadWidth || iPadWidth % 16 != 0 ||
      iPadHeight % 16 != 0) {
    return QZ264E_ERR_PAD_SIZE;
  }
  if (iWidth == iPadWidth && iHeight == iPadHeight) {
    return QZ264E_OK;
  }
  uint32_t ret = QZ264E_PadPlane(apucPlane[0], iWidth, iHeight, iPadWidth - iWidth, iPadHeight - iHeight);
  // Stops at the first plane that fails and returns its code; planes done before stay padded.
  for (int32_t c = 1; c < 3 && ret == 0; c++) {
    ret = QZ264E_PadPlane(apucPlane[c], iWidth / 2, iHeight / 2, (iPadWidth - iWidth) / 2,
                          (iPadHeight - iHeight) / 2);
  }
  return ret;
}

// Writes the handle only on success. Once the instance block exists, every failure goes through
// ReleaseInstance, which copes with a half-built instance. The instance is completed before the
// further contexts, because those start as byte copies of it.
uint32_t IQZ264E_Create(IQZ264E_HANDLE *phEnc, const IQZ264E_INIT_PARAM *pstInit) {
  if (phEnc == nullptr || pstInit == nullptr) {
    return QZ264E_ERR_ARG;
  }
  uint32_t ret = CheckInitParam(pstInit);
  if (ret != QZ264E_OK) {
    return ret;
  }
  auto *enc = static_cast<QZ264E_ENCODER *>(
      QZ264E_AllocAligned(pstInit->mallocFxn, pstInit->uiChannelID, sizeof(QZ264E_ENCODER)));
  if (enc == nullptr) {
    INIT_LOG(pstInit, QZ264E_LOG_ERROR, "IQZ264E_Create : QZ264ENCODER handle malloc failed!");
    return QZ264E_ERR_MEMORY;
  }
  // Has to come first: StoreInitParam and all plane sizes depend on the alignment unit.
  QZ264E_InitArch(enc, pstInit);
  // The plane sizes are computed with the mask ~(a - 1), which rounds properly only for a power of
  // two.
  assert(enc->cfg.uiAlign != 0 && (enc->cfg.uiAlign & (enc->cfg.uiAlign - 1)) == 0);
  StoreInitParam(enc, pstInit);
  PrintInitParam(enc);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "bPreprocFlag    : %d", enc->cfg.bPreprocFlag);
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "SliceThreads    : %d", enc->cfg.iSliceThreads);
  enc->apContexts[0] = enc;
  enc->iContextIdx = 0;

  QZ264E_InitMM(enc);
  // The result is not looked at here, as a failed allocation stays visible in uiHealth and is
  // handled by the common check near the end.
  QZ264E_InitFrame(enc);
  QZ264E_InitPreProc(enc);
  QZ264E_InitQuantizer(enc);
  QZ264E_InitMB(enc);
  if (enc->cfg.bPreprocFlag == 0) {
    ret = QZ264E_InitNal(enc);
    if (ret != QZ264E_OK) {
      ReleaseInstance(enc);
      return QZ264E_ERR_MEMORY;
    }
    QZ264E_InitLoopFilter(enc);
  }
  QZ264E_InitRc(enc);
  if (enc->cfg.bPreprocFlag == 0) {
    int32_t side = enc->cfg.iMaxWidth > enc->cfg.iMaxHeight ? enc->cfg.iMaxWidth : enc->cfg.iMaxHeight;
    enc->pWorkBuf = static_cast<uint8_t *>(QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(2 * (side + 48)), 64));
  }
  enc->pThreadPool = nullptr;
  // A pool without its workers would leave queued slices uncoded: its
  // failure fails the create (a failed allocation at the memory check
  // below).
  const uint32_t poolRet =
      QZ264ThreadpoolInit(enc, &enc->pThreadPool, enc->cfg.iSliceThreads, pstInit->pCpuList, pstInit->uiCpuNum);
  // If an allocation has already failed, the pool's error is left to the check further down, which
  // logs it as a memory failure.
  if (poolRet != 0 && enc->stMM.uiHealth != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Create : slice thread pool init failed!");
    ReleaseInstance(enc);
    return QZ264E_ERR_MEMORY;
  }
  // The instance takes part in slice coding as context 0 and needs its own mutex and condition
  // like the others.
  if (QZ264E_InitSliceSync(enc) != 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Create : slice context 0 mutex init failed!");
    ReleaseInstance(enc);
    return QZ264E_ERR_MEMORY;
  }
  ret = CreateSliceContexts(enc);
  if (ret != QZ264E_OK) {
    ReleaseInstance(enc);
    return ret;
  }
  QZ264E_BindSliceContexts(enc);
  // A failed allocation here fails at the memory check below.
  enc->pLfRows = nullptr;
  if (enc->cfg.bPreprocFlag == 0) {
    QZ264E_InitLoopFilterRows(enc);
  }
  enc->piRowWork = nullptr;
  enc->iRowWorkRows = 0;
  if (enc->cfg.iSliceThreads > 1) {
    // One entry per macroblock row of the maximum height: 1080 gives 68. iRowWorkRows is set only
    // if the buffer exists, so the two always agree.
    const int32_t n = (enc->cfg.iMaxHeight + 15) / 16;
    enc->piRowWork = static_cast<int32_t *>(QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(n * 4), 16));
    if (enc->piRowWork != nullptr) {
      memset(enc->piRowWork, 0, static_cast<size_t>(n) * 4);
      enc->iRowWorkRows = n;
    }
  }
  // Covers all allocations made through the managers above. It has to stay behind the last of
  // them, otherwise a missing buffer would go unnoticed.
  if (AnyManagerFailed(enc)) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Create : encoder buffers malloc failed!");
    ReleaseInstance(enc);
    return QZ264E_ERR_MEMORY;
  }
  // Set last, for every context, so that control accepts the handle only once nothing can fail any
  // more.
  for (int32_t i = 0; i < enc->cfg.iSliceThreads; i++) {
    enc->apContexts[i]->uiState = QZ264E_STATE_CREATED;
  }
  *phEnc = enc;
  return QZ264E_OK;
}

// A get command needs no earlier set and changes nothing. For a set command the order matters:
// check, compare with the old record, store, copy to the further contexts, rebuild, and split the
// rows last.
uint32_t IQZ264E_Control(IQZ264E_HANDLE hEnc, uint32_t uiCmd, IQZ264E_CTRL_PARAM *pstCtrl) {
  QZ264E_ENCODER *enc = ValidHandle(hEnc);
  if (enc == nullptr) {
    return QZ264E_ERR_NULL_HANDLE;
  }
  if (!StateIsLive(enc->uiState)) {
    return QZ264E_ERR_BAD_HANDLE;
  }
  if (pstCtrl == nullptr) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Control : pstCtrlParam is NULL!");
    return QZ264E_ERR_ARG;
  }
  if (uiCmd > IQZVIDEO_ALG_CMD_GET) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Control : control command error!");
    return QZ264E_ERR_ARG;
  }
  if (uiCmd == IQZVIDEO_ALG_CMD_GET) {
    GetCtrlParam(enc, pstCtrl);
    return QZ264E_OK;
  }
  uint32_t ret = QZ264E_CheckCtrlParam(enc, pstCtrl);
  if (ret != QZ264E_OK) {
    return ret;
  }
  // Must be worked out before the next line replaces the record it is compared with.
  const bool full = NeedsFullReconfig(enc, pstCtrl);
  TakeOverCtrlParam(enc, pstCtrl);
  // Gives the further contexts the new configuration and rate targets before the loop below
  // derives their state from them. It also copies the row ranges of context 0, which SetRowRanges
  // corrects afterwards.
  for (int32_t i = 1; i < enc->cfg.iSliceThreads; i++) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    ctx->cfg = enc->cfg;
    ctx->rc = enc->rc;
  }
  for (int32_t i = 0; i < enc->cfg.iSliceThreads; i++) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    if (full) {
      QZ264E_SetFrame(ctx);
      QZ264E_SetPreProc(ctx);
      QZ264E_ResetRc(&ctx->rc, &ctx->cfg);
    } else {
      // Without a size or tool change only the rate is adjusted, so frame numbers and the
      // reference picture stay as they are.
      QZ264E_SetBitRate(&ctx->rc, 0, &ctx->cfg);
    }
    // Also sets the kernel entries the analysis picks per control call.
    QZ264E_InitIntraBlock(ctx);
    QZ264E_InitAnalysis(ctx);
    QZ264E_InitInterBlock(ctx);
    // Each context builds its parameter sets from its own cfg, which is the same for all of them
    // here.
    QZ264E_GenerateSPS(ctx);
    QZ264E_GeneratePPS(ctx);
  }
  SetRowRanges(enc);
  for (int32_t i = 0; i < enc->cfg.iSliceThreads; i++) {
    enc->apContexts[i]->uiState = QZ264E_STATE_CONFIGURED;
  }
  return QZ264E_OK;
}

uint32_t IQZ264E_Delete(IQZ264E_HANDLE hEnc) {
  QZ264E_ENCODER *enc = ValidHandle(hEnc);
  if (enc == nullptr) {
    return QZ264E_ERR_NULL_HANDLE;
  }
  if (!StateIsLive(enc->uiState)) {
    return QZ264E_ERR_BAD_HANDLE;
  }
  // The instance leaves the live states before any of its resources is given back. The handle must
  // not be used after this call, since the memory behind it is released.
  enc->uiState = QZ264E_STATE_DELETED;
  ReleaseInstance(enc);
  return QZ264E_OK;
}

// Builds a temporary single-context instance, without thread pool or picture buffers, and runs the
// same check, take-over and generation steps as create and control. The output size is not passed
// in, so pucBuf must have room for QZ264E_SPSPPS_BUF bytes. The SPS comes first, followed directly
// by the PPS.
uint32_t IQZ264E_GetSpsPps(const QZ264E_SPSPPS_PARAM *pstParam, uint8_t *pucBuf, uint32_t *puiLen) {
  if (pstParam == nullptr || pucBuf == nullptr || puiLen == nullptr) {
    return QZ264E_ERR_ARG;
  }
  const QZ264E_SPSPPS_PARAM *p = pstParam;
  if (p->logFxn == nullptr) {
    return QZ264E_ERR_NULL_LOG;
  }
  const uint32_t ch = QZ264E_CHANNEL_SPSPPS;
  if (p->mallocFxn == nullptr) {
    p->logFxn(ch, QZ264E_LOG_ERROR, "CheckInitParam : mallocFxn is null!\n");
    return QZ264E_ERR_NULL_MALLOC;
  }
  if (p->freeFxn == nullptr) {
    p->logFxn(ch, QZ264E_LOG_ERROR, "CheckInitParam : freeFxn is null!\n");
    return QZ264E_ERR_NULL_FREE;
  }
  // The temporary instance's buffers are sized by these: the maximum size
  // of the create check holds here too.
  if (p->width < 64 || p->width > 4096 || (p->width & 1) != 0) {
    p->logFxn(ch, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iMaxWidth : %d, it must be divided by 2!\n", p->width);
    return QZ264E_ERR_MAX_WIDTH;
  }
  if (p->height < 64 || p->height > 4096 || (p->height & 1) != 0) {
    p->logFxn(ch, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iMaxHeight : %d, it must be divided by 2!\n",
              p->height);
    return QZ264E_ERR_MAX_HEIGHT;
  }
  if (p->iRefNum < 1 || p->iRefNum > 2) {
    p->logFxn(ch, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iRefNum : %d!\n", p->iRefNum);
    return QZ264E_ERR_REF_NUM;
  }
  IQZ264E_CTRL_PARAM ctrl;
  // Fields not set below stay 0, which the parameter check accepts for all of them, for example as
  // switched-off flags or the default QP range.
  memset(&ctrl, 0, sizeof(ctrl));
  ctrl.iQuality = 1;
  ctrl.iImgWidth = p->width;
  ctrl.iImgHeight = p->height;
  ctrl.iImgStride = p->width;
  ctrl.iBitRate = p->width * p->height * 3 / 1000;
  ctrl.iMaxBitRate = ctrl.iBitRate;
  ctrl.fFrameRate = 25.0f;
  // Has to equal the iSliceBytesInit stored below, as the parameter check refuses any difference.
  ctrl.iSliceBytes = 1200;
  ctrl.eProfile = p->eProfile;
  ctrl.bCabac = p->bCabac;
  ctrl.eRcType = IQZ264E_RC_TYPE_2;
  ctrl.fPeakRatio = 4.0f;
  ctrl.fSkipThresh = 3.0f;
  ctrl.iFMEThresh = 20;

  auto *enc = static_cast<QZ264E_ENCODER *>(QZ264E_AllocAligned(p->mallocFxn, ch, sizeof(QZ264E_ENCODER)));
  if (enc == nullptr) {
    p->logFxn(ch, QZ264E_LOG_ERROR, "IQZ264E_GetSpsPps : Malloc encoder Context is failed!\n");
    return QZ264E_ERR_MEMORY;
  }
  QZ264E_CONFIG *cfg = &enc->cfg;
  cfg->uiChannelID = ch;
  cfg->mallocFxn = p->mallocFxn;
  cfg->freeFxn = p->freeFxn;
  cfg->logFxn = p->logFxn;
  cfg->uiAlign = QZ264E_ALIGN;
  cfg->iMaxWidth = p->width;
  cfg->iMaxHeight = p->height;
  cfg->iAlignedWidth = RoundUp(p->width, QZ264E_ALIGN);
  cfg->iAlignedHeight = RoundUp(p->height, 16);
  cfg->iRefNum = p->iRefNum;
  // One thread keeps the loops over contexts to the instance itself and avoids the 720p minimum in
  // the parameter check, so small sizes work too.
  cfg->iSliceThreads = 1;
  cfg->iSliceBytesInit = 1200;
  cfg->iExpectedSlices = 3;
  enc->apContexts[0] = enc;
  // Up to QZ264E_InitMM the instance owns no managed memory, so the early exits free just the
  // block.
  uint32_t ret = QZ264E_CheckCtrlParam(enc, &ctrl);
  if (ret != QZ264E_OK) {
    QZ264E_FreeAligned(p->freeFxn, ch, enc);
    return ret;
  }
  if (!KnownLevel(p->level_idc)) {
    QZ264E_FreeAligned(p->freeFxn, ch, enc);
    p->logFxn(ch, QZ264E_LOG_ERROR, "IQZ264E_GetSpsPps : level_id is %d ,exceeds the scale!\n", p->level_idc);
    return QZ264E_ERR_ARG;
  }
  PrintInitParam(enc);
  TakeOverCtrlParam(enc, &ctrl);
  // The caller's rate is not known here: the level of the size alone.
  cfg->iLevelIdc = QZ264E_LevelOfSize(ctrl.iImgWidth, ctrl.iImgHeight, 0, 0, ctrl.eProfile);
  // From here on, each exit must destroy the manager before it frees the block that contains it.
  QZ264E_InitMM(enc);
  ret = QZ264E_InitNal(enc);
  if (ret != QZ264E_OK) {
    QZ264E_DestroyMM(enc);
    QZ264E_FreeAligned(p->freeFxn, ch, enc);
    return ret;
  }
  QZ264E_SetFrame(enc);
  if (enc->stMM.uiHealth == 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_GetSpsPps : stMM is failed!");
    QZ264E_DestroyMM(enc);
    QZ264E_FreeAligned(p->freeFxn, ch, enc);
    return QZ264E_ERR_MEMORY;
  }
  QZ264E_GenerateSPS(enc);
  QZ264E_GeneratePPS(enc);
  uint32_t total = 0;
  ret = QZ264E_OK;
  for (int32_t k = 0; k < 2 && ret == QZ264E_OK; k++) {
    // In H.264, NAL unit type 7 is a sequence parameter set and type 8 a picture parameter set.
    QZ264E_StartNal(enc, k == 0 ? 7 : 8, 3);
    if (k == 0) {
      QZ264E_WriteSPS(&enc->stBw, &enc->stSps);
    } else {
      QZ264E_WritePPS(&enc->stBw, &enc->stPps);
    }
    QZ264E_NAL_OUT out;
    memset(&out, 0, sizeof(out));
    uint32_t size = QZ264E_EndSpsPpsNal(enc, &out);
    // Total never exceeds QZ264E_SPSPPS_BUF, because each size is tested here before it is added,
    // so the subtraction cannot wrap round. An empty NAL counts as a failure as well.
    if (size == 0 || out.pData == nullptr || size > QZ264E_SPSPPS_BUF - total) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_GetSpsPps : ucSpsPps is too small for SPS!");
      ret = QZ264E_ERR_ARG;
      break;
    }
    errno_t cp = memcpy_s(pucBuf + total, QZ264E_SPSPPS_BUF - total, out.pData, size);
    if (cp != 0) {
      ret = static_cast<uint32_t>(cp);
      break;
    }
    total += size;
  }
  // The length is written only if both sets were stored. After a failure on the PPS the buffer may
  // already hold the SPS, so the caller must go by the return value.
  if (ret == QZ264E_OK) {
    *puiLen = total;
  }
  // Reached on success and after a break alike, so the temporary instance is released in both
  // cases.
  QZ264E_DestroyMM(enc);
  QZ264E_FreeAligned(p->freeFxn, ch, enc);
  return ret;
}
