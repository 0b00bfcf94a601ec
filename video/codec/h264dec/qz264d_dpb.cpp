// Decoded picture buffer of a decoder instance: num_ref_frames + 1 frame
// stores with padded planes, the reference marking of clause 8.2.5, the P
// slice list RefPicList0 (8.2.4) and the choice of the picture to output.
// The slice layer drives it; every block comes from the instance's memory
// manager.
#include <string.h>

#include "qz264d_internal.h"

namespace {

// Luma samples kept between the edge of the plane and the picture on each side. Two macroblocks of
// 16 samples per side are the 4 extra macroblocks that PictureBytes adds to width and height, so
// these margins and that sum must change together.
const int32_t kLumaMargin = 32;
const int32_t kChromaMargin = 16;
// The marking tests compare with this whole value, so a store counts as a reference only when
// uiRefState equals 3 exactly, and as a long-term one only when uiLongTerm does too.
const uint32_t kRefUsed = 3;
const uint32_t kOutDone = 1;   // output or given up
const uint32_t kOutNoRef = 2;  // not needed for reference
// Both bits are needed before a store may take a new picture: an output picture can still be a
// reference, and an unreferenced one can still wait for output.
const uint32_t kOutFree = kOutDone | kOutNoRef;

// A store with uiRefState 3 and uiLongTerm 0. The two tests exclude each other, so a marked
// picture is looked up either by iPicNum or by iLongTermPicNum.
bool IsShortTerm(const QZ264D_FRAME_STORE *fs) { return fs->uiRefState == kRefUsed && fs->uiLongTerm == 0; }

bool IsLongTerm(const QZ264D_FRAME_STORE *fs) { return fs->uiRefState == kRefUsed && fs->uiLongTerm == kRefUsed; }

// The reference state is tested as well as the output bits, because kOutNoRef alone records an
// earlier unmarking and not the present marking.
bool IsFree(const QZ264D_FRAME_STORE *fs) { return fs->uiRefState == 0 && fs->uiOutState == kOutFree; }

// Index of the short-term reference with the smallest FrameNumWrap, other
// than pExclude; -1 when there is none.
int32_t OldestShortTerm(const QZ264D_DPB *dpb, const QZ264D_FRAME_STORE *pExclude) {
  int32_t oldest = -1;
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    const QZ264D_FRAME_STORE *fs = dpb->fs[i];
    // The test of oldest comes first so that dpb->fs[oldest] is never indexed with -1. The
    // comparison is strict: among equal iFrameNumWrap values the lowest store index wins.
    if (fs != nullptr && fs != pExclude && IsShortTerm(fs) &&
        (oldest < 0 || fs->iFrameNumWrap < dpb->fs[oldest]->iFrameNumWrap)) {
      oldest = static_cast<int32_t>(i);
    }
  }
  return oldest;
}

// Bytes of one picture buffer: (W + 4) x (H + 4) macroblocks of 384 bytes;
// 0 when the size does not fit an allocation.
uint32_t PictureBytes(int32_t iMbWidth, int32_t iMbHeight) {
  if (iMbWidth <= 0 || iMbHeight <= 0) {
    return 0;
  }
  // 384 bytes are 256 luma samples plus 64 for each chroma plane. A picture of 80 x 45 macroblocks
  // takes 84 * 49 * 384 = 1580544 bytes, margins included. The product is formed in 64 bits so
  // that the range check sees the true value.
  uint64_t bytes = static_cast<uint64_t>(iMbWidth + 4) * static_cast<uint64_t>(iMbHeight + 4) * 384u;
  // Leaves room for the alignment to be added to the size without wrapping 32 bits.
  if (bytes > UINT32_MAX - QZ264D_ALIGN) {
    return 0;
  }
  return static_cast<uint32_t>(bytes);
}

// The information array has no margin: one record of QZ264D_MB_INFO_BYTES per macroblock of the
// picture itself. As in PictureBytes, 0 means a geometry that cannot be allocated.
uint32_t MbInfoBytes(int32_t iMbWidth, int32_t iMbHeight) {
  uint64_t bytes = static_cast<uint64_t>(iMbWidth) * static_cast<uint64_t>(iMbHeight) * QZ264D_MB_INFO_BYTES;
  if (iMbWidth <= 0 || iMbHeight <= 0 || bytes > UINT32_MAX - QZ264D_ALIGN) {
    return 0;
  }
  return static_cast<uint32_t>(bytes);
}

// Start of the allocation behind an aligned block of the memory manager.
uint8_t *AllocationStart(uint8_t *p) { return p == nullptr ? nullptr : p - p[-1]; }

// Allocates a picture buffer and an information array for the geometry of
// the instance; on failure nothing is kept.
bool AllocPicture(QZ264D_DECODER *dec, uint8_t **ppBuffer, uint8_t **ppMbInfo, uint32_t *puiBytes) {
  uint32_t bytes = PictureBytes(dec->iPicWidthInMbs, dec->iPicHeightInMbs);
  uint32_t infoBytes = MbInfoBytes(dec->iPicWidthInMbs, dec->iPicHeightInMbs);
  if (bytes == 0 || infoBytes == 0) {
    return false;
  }
  uint8_t *buffer = static_cast<uint8_t *>(MmMallocNotReset(&dec->mm, bytes, QZ264D_ALIGN));
  uint8_t *info = static_cast<uint8_t *>(MmMallocNotReset(&dec->mm, infoBytes, QZ264D_ALIGN));
  // The two blocks are kept or dropped as a pair, and the output parameters are written only after
  // both exist, so a caller never sees a buffer without its information array.
  if (buffer == nullptr || info == nullptr) {
    MmFree(&dec->mm, buffer);
    MmFree(&dec->mm, info);
    return false;
  }
  *ppBuffer = buffer;
  *ppMbInfo = info;
  *puiBytes = bytes;
  return true;
}

// Empties the whole array and not just the first iRefListLen entries, since InitDpb and
// PlaceInList also write entries beyond that length.
void ClearRefList(QZ264D_DECODER *dec) {
  for (QZ264D_FRAME_STORE *&entry : dec->RefPicList0) {
    entry = nullptr;
  }
  dec->iRefListLen = 0;
}

// Exchange sort of short-term references by descending PicNum.
void SortPicByPicNum(QZ264D_FRAME_STORE **list, int32_t n) {
  for (int32_t i = 0; i < n - 1; i++) {
    for (int32_t j = i + 1; j < n; j++) {
      // Descending PicNum puts the most recently decoded picture first: 0, -2, 1 becomes 1, 0, -2,
      // where -2 is a frame from before the wrap of frame_num.
      if (list[j]->iPicNum > list[i]->iPicNum) {
        QZ264D_FRAME_STORE *t = list[i];
        list[i] = list[j];
        list[j] = t;
      }
    }
  }
}

// Exchange sort of long-term references by ascending LongTermPicNum.
void long_term_store_by_frame_num(QZ264D_FRAME_STORE **list, int32_t n) {
  for (int32_t i = 0; i < n - 1; i++) {
    for (int32_t j = i + 1; j < n; j++) {
      if (list[j]->iLongTermPicNum < list[i]->iLongTermPicNum) {
        QZ264D_FRAME_STORE *t = list[i];
        list[i] = list[j];
        list[j] = t;
      }
    }
  }
}

// Number of list entries a slice may use, limited to the 32 that leave one spare slot. PlaceInList
// writes index num, so the array must always be one longer than this result.
int32_t ActiveRefs(const QZ264D_DECODER *dec) {
  uint32_t n = dec->sh.num_ref_idx_l0_active_minus1 + 1;
  // the list has room for 32 entries and the one moved in by a command
  return n > QZ264D_MAX_REORDER_CMDS - 1 ? QZ264D_MAX_REORDER_CMDS - 1 : static_cast<int32_t>(n);
}

// Moves pic to position *piRefIdx of the working list of num + 1 entries
// and removes its later duplicate (8.2.4.3.1 and 8.2.4.3.2).
void PlaceInList(QZ264D_FRAME_STORE **list, int32_t num, QZ264D_FRAME_STORE *pic, int32_t *piRefIdx) {
  int32_t refIdx = *piRefIdx;
  // Opens a gap at refIdx by shifting the tail into the spare slot. With num 3 and list A, B, C,
  // moving C to position 0 first gives A, A, B, C, and then C, A, B, C once pic is stored.
  for (int32_t c = num; c > refIdx; c--) {
    list[c] = list[c - 1];
  }
  list[refIdx++] = pic;
  int32_t n = refIdx;
  // Closes the list over the old copy of pic: n advances only for entries that are kept. In C, A,
  // B, C the second C is skipped, n ends at 3, and the loop below clears entry 3.
  for (int32_t c = refIdx; c <= num; c++) {
    if (list[c] != pic) {
      list[n++] = list[c];
    }
  }
  for (; n <= num; n++) {
    list[n] = nullptr;
  }
  *piRefIdx = refIdx;
}

// Turns a PicNum into a store and moves it to *piRefIdx, which PlaceInList then advances. A number
// that no short-term reference carries is a stream error and leaves the list as it was. The
// iPicNum values must already have been set by ref_list_init.
uint32_t reorder_short_term(QZ264D_DECODER *dec, int32_t iPicNumLX, int32_t *piRefIdx) {
  QZ264D_FRAME_STORE *pic = GetShortTermPic(dec->pCommon, iPicNumLX);
  if (pic == nullptr) {
    return QZ264D_ERR_STREAM;
  }
  PlaceInList(dec->RefPicList0, ActiveRefs(dec), pic, piRefIdx);
  return QZ264D_OK;
}

uint32_t ReorderLongTerm(QZ264D_DECODER *dec, int32_t iLongTermPicNum, int32_t *piRefIdx) {
  QZ264D_FRAME_STORE *pic = GetLongTermPic(dec->pCommon, iLongTermPicNum);
  if (pic == nullptr) {
    return QZ264D_ERR_STREAM;
  }
  PlaceInList(dec->RefPicList0, ActiveRefs(dec), pic, piRefIdx);
  return QZ264D_OK;
}

// Applies the slice's reordering commands to RefPicList0.
uint32_t reorder_ref_list(QZ264D_DECODER *dec) {
  QZ264D_COMMON *common = dec->pCommon;
  const int64_t maxPicNum = common->uiMaxFrameNum;
  const int64_t currPicNum = common->uiFrameNum;
  const int32_t num = ActiveRefs(dec);
  // Each short-term command is relative to the one before it, and the first to the current
  // picture. Long-term commands leave this prediction untouched.
  int64_t picNumPred = currPicNum;
  int32_t refIdx = 0;
  for (int32_t i = 0; i < QZ264D_MAX_REORDER_CMDS - 1; i++) {
    const QZ264D_REORDER_CMD *cmd = &dec->sh.reorder[i];
    uint32_t status;
    if (cmd->reordering_of_pic_nums_idc == 3) {
      break;
    }
    if (refIdx >= num) {
      return QZ264D_ERR_STREAM;  // more commands than list entries
    }
    if (cmd->reordering_of_pic_nums_idc < 2) {
      int64_t absDiff = static_cast<int64_t>(cmd->abs_diff_pic_num_minus1) + 1;
      int64_t noWrap;
      if (cmd->reordering_of_pic_nums_idc == 0) {
        noWrap = picNumPred - absDiff;
        // Brings the prediction back into 0..maxPicNum - 1. With maxPicNum 16, current number 2
        // and a difference of 5, noWrap is -3 and becomes 13.
        if (noWrap < 0) {
          noWrap += maxPicNum;
        }
      } else {
        noWrap = picNumPred + absDiff;
        if (noWrap >= maxPicNum) {
          noWrap -= maxPicNum;
        }
      }
      picNumPred = noWrap;
      // Numbers above the current one belong to frames from before the wrap, whose iPicNum is
      // negative. The 13 of the example becomes 13 - 16 = -3, which is what ref_list_init stored
      // for frame_num 13. picNumPred keeps the 13 for the next command.
      int64_t picNum = noWrap > currPicNum ? noWrap - maxPicNum : noWrap;
      // A large difference can exceed one period of maxPicNum, which a single correction does not
      // bring back, so the value is checked before it is narrowed to 32 bits.
      if (picNum < INT32_MIN || picNum > INT32_MAX) {
        return QZ264D_ERR_STREAM;
      }
      status = reorder_short_term(dec, static_cast<int32_t>(picNum), &refIdx);
    } else if (cmd->reordering_of_pic_nums_idc == 2) {
      if (cmd->long_term_pic_num > INT32_MAX) {
        return QZ264D_ERR_STREAM;
      }
      status = ReorderLongTerm(dec, static_cast<int32_t>(cmd->long_term_pic_num), &refIdx);
    } else {
      return QZ264D_ERR_STREAM;
    }
    if (status != QZ264D_OK) {
      return status;
    }
  }
  return QZ264D_OK;
}

// Operation 1 drops one short-term reference, found by PicNum. It stops at the first match, and a
// number that matches nothing is ignored without an error.
void MemMgrCtrlOp1(QZ264D_COMMON *common, QZ264D_DPB *dpb, int32_t iPicNumX) {
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && fs != common->pCurFs && IsShortTerm(fs) && fs->iPicNum == iPicNumX) {
      UnmarkForReference(dpb, static_cast<int32_t>(i));
      return;
    }
  }
}

void MemMgrCtrlOp2(QZ264D_COMMON *common, QZ264D_DPB *dpb, int32_t iLongTermPicNum) {
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && fs != common->pCurFs && IsLongTerm(fs) && fs->iLongTermPicNum == iLongTermPicNum) {
      UnmarkForReference(dpb, static_cast<int32_t>(i));
    }
  }
}

// Operation 3 turns a short-term reference into a long-term one. The index is released first, so
// that a picture holding it from earlier does not share it with the new owner. This release
// happens even when no short-term picture matches iPicNumX.
void MemMgrCtrlOp3(QZ264D_COMMON *common, QZ264D_DPB *dpb, int32_t iPicNumX, int32_t iLongTermFrameIdx) {
  UnmarkLongTermFrameForReferenceByFrameIdx(dpb, iLongTermFrameIdx);
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && fs != common->pCurFs && IsShortTerm(fs) && fs->bIsLongTerm == 0 && fs->iPicNum == iPicNumX) {
      fs->uiLongTerm = kRefUsed;
      fs->bIsLongTerm = 1;
      fs->iLongTermFrameIdx = iLongTermFrameIdx;
      fs->iLongTermPicNum = iLongTermFrameIdx;
      return;
    }
  }
}

void MemMgrCtrlOp4(QZ264D_COMMON *common, QZ264D_DPB *dpb, uint32_t uiMaxLongTermFrameIdxPlus1) {
  // The argument is one more than the highest index allowed. A value of 0 gives -1, which every
  // index from 0 up exceeds, so all long-term references but the current picture are dropped. A
  // value of 2 keeps indices 0 and 1.
  common->iMaxLongTermFrameIdx = static_cast<int32_t>(uiMaxLongTermFrameIdxPlus1) - 1;
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && fs != common->pCurFs && IsLongTerm(fs) &&
        fs->iLongTermFrameIdx > common->iMaxLongTermFrameIdx) {
      UnmarkForReference(dpb, static_cast<int32_t>(i));
    }
  }
}

// Operation 5 unmarks every store except the current one and restarts the numbering at the current
// picture.
void MemMgrCtrlOp5(QZ264D_COMMON *common, QZ264D_DPB *dpb) {
  common->iMaxLongTermFrameIdx = -1;
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && fs != common->pCurFs) {
      UnmarkForReference(dpb, static_cast<int32_t>(i));
    }
  }
  // Order counts restart here, so the older pictures can no longer be compared with the current
  // one. The flag makes GetDecodeOutput pass over the current picture while others wait.
  common->bFlush = 1;
  // the picture counts as frame_num 0 with order count 0 from now on
  common->iPicOrderCnt = 0;
  QZ264D_FRAME_STORE *cur = common->pCurFs;
  if (cur != nullptr) {
    cur->iFrameNum = 0;
    cur->iFrameNumWrap = 0;
    cur->iPicNum = 0;
    cur->iPicOrderCnt = 0;
  }
}

void MemMgrCtrlOp6(QZ264D_COMMON *common, QZ264D_DPB *dpb, int32_t iLongTermFrameIdx) {
  QZ264D_FRAME_STORE *cur = common->pCurFs;
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && fs != cur && IsLongTerm(fs) && fs->iLongTermFrameIdx == iLongTermFrameIdx) {
      UnmarkForReference(dpb, static_cast<int32_t>(i));
    }
  }
  // The current picture is marked here, before StorePicInDpb finishes with it. StorePicInDpb tests
  // bIsLongTerm afterwards so that it does not turn the picture back into a short-term reference.
  if (cur != nullptr) {
    cur->uiRefState = kRefUsed;
    cur->uiLongTerm = kRefUsed;
    cur->bIsRef = 1;
    cur->bIsLongTerm = 1;
    cur->iLongTermFrameIdx = iLongTermFrameIdx;
    cur->iLongTermPicNum = iLongTermFrameIdx;
  }
}

int32_t StoreIndex(const QZ264D_DPB *dpb, const QZ264D_FRAME_STORE *fs) {
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    if (dpb->fs[i] == fs) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Releases the picture buffer and information array of a store; those of
// the picture this call returns are kept until the next call.
void ReleasePictureBlocks(QZ264D_DECODER *dec, QZ264D_FRAME_STORE *fs) {
  QZ264D_COMMON *common = dec->pCommon;
  // The caller holds plane pointers into this store's buffer, so its blocks are parked in the
  // retired pair, which BeginDecodeCall frees at the next call. There is room for one pair only,
  // hence the release of the previous one first.
  if (fs == common->pOutFs) {
    MmFree(&dec->mm, common->pRetiredBuffer);
    MmFree(&dec->mm, common->pRetiredMbInfo);
    common->pRetiredBuffer = fs->pBuffer;
    common->pRetiredMbInfo = fs->pMbInfo;
    common->pOutFs = nullptr;
  } else {
    MmFree(&dec->mm, fs->pBuffer);
    MmFree(&dec->mm, fs->pMbInfo);
  }
  fs->pBuffer = nullptr;
  fs->pMbInfo = nullptr;
}

}  // namespace

uint32_t InitDpb(QZ264D_DECODER *dec, QZ264D_COMMON *common, int32_t bMargin) {
  (void)bMargin;  // the planes always carry their margins
  QZ264D_DPB *dpb = common->pDpb;
  if (dpb == nullptr) {
    return QZ264D_ERR_MEMORY;
  }
  // One store more than the stream's reference frames, so that the current picture has a place
  // while all references are held. The limit below also replaces the sum when uiNumRefFrames + 1
  // would wrap.
  uint32_t stores = dec->uiNumRefFrames + 1;
  if (dec->uiNumRefFrames >= QZ264D_MAX_FRAME_STORES) {
    stores = QZ264D_MAX_FRAME_STORES;
  }
  uint32_t bytes = PictureBytes(dec->iPicWidthInMbs, dec->iPicHeightInMbs);
  // uiTotalBytes is a 32-bit count, so the size of all stores together must fit it, not only that
  // of one picture.
  if (bytes == 0 || static_cast<uint64_t>(bytes) * stores > UINT32_MAX) {
    return QZ264D_ERR_MEMORY;
  }
  dpb->uiTotalBytes = bytes * stores;
  dpb->uiUsedBytes = 0;
  dpb->uiSize = 0;
  for (uint32_t i = 0; i < stores; i++) {
    QZ264D_FRAME_STORE *fs =
        static_cast<QZ264D_FRAME_STORE *>(MmMalloc(&dec->mm, sizeof(QZ264D_FRAME_STORE), QZ264D_ALIGN));
    if (fs == nullptr) {
      return QZ264D_ERR_MEMORY;
    }
    // The store is entered in the buffer before its planes are allocated. If that allocation
    // fails, CleanupDpb still finds the store and can release it.
    dpb->fs[i] = fs;
    dpb->uiSize = i + 1;
    if (!AllocPicture(dec, &fs->pBuffer, &fs->pMbInfo, &bytes)) {
      return QZ264D_ERR_MEMORY;
    }
    fs->pBufferAlloc = AllocationStart(fs->pBuffer);
    dpb->uiUsedBytes += bytes;
    fs->uiRefState = 0;
    fs->uiLongTerm = 0;
    // A new store counts as output and unreferenced, which is the state DpbInitBuffer looks for.
    fs->uiOutState = kOutFree;
    fs->iMbWidth = dec->iPicWidthInMbs;
    fs->iMbHeight = dec->iPicHeightInMbs;
    dec->RefPicList0[i] = fs;
  }
  return QZ264D_OK;
}

void CleanupDpb(QZ264D_DECODER *dec, QZ264D_COMMON *common) {
  QZ264D_DPB *dpb = common->pDpb;
  if (dpb != nullptr) {
    // Runs over all slots and not up to uiSize, so the result does not depend on how far InitDpb
    // came.
    for (uint32_t i = 0; i < QZ264D_MAX_FRAME_STORES; i++) {
      QZ264D_FRAME_STORE *fs = dpb->fs[i];
      if (fs != nullptr) {
        ReleasePictureBlocks(dec, fs);
        MmFree(&dec->mm, fs);
        dpb->fs[i] = nullptr;
      }
    }
    dpb->uiSize = 0;
    dpb->uiTotalBytes = 0;
    dpb->uiUsedBytes = 0;
  }
  // nothing may keep pointing at a released store
  common->pCurFs = nullptr;
  common->pPrevFs = nullptr;
  common->pOutFs = nullptr;
  ClearRefList(dec);
}

// Rebuilds the buffer for a new sequence geometry: the old stores go first, then the new ones and
// the slice-group map are allocated. The iPic... sizes and uiNumRefFrames of the instance must be
// set before the call. Pictures not yet output are dropped with their stores.
uint32_t ConfigureSequence(QZ264D_DECODER *dec, QZ264D_COMMON *common, int32_t bMargin) {
  QZ264D_DPB *dpb = common->pDpb;
  if (dpb == nullptr) {
    return QZ264D_ERR_MEMORY;
  }
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    if (dpb->fs[i] != nullptr) {
      UnmarkForReference(dpb, static_cast<int32_t>(i));
    }
  }
  CleanupDpb(dec, common);
  uint32_t status = InitDpb(dec, common, bMargin);
  if (status != QZ264D_OK) {
    return status;
  }
  MmFree(&dec->mm, common->pSliceGroupMap);
  common->pSliceGroupMap = nullptr;
  if (dec->iPicSizeInMbs <= 0) {
    return QZ264D_ERR_MEMORY;
  }
  common->pSliceGroupMap = static_cast<uint64_t *>(
      MmMalloc(&dec->mm, static_cast<uint32_t>(dec->iPicSizeInMbs) * sizeof(uint64_t), QZ264D_ALIGN));
  return common->pSliceGroupMap == nullptr ? QZ264D_ERR_MEMORY : QZ264D_OK;
}

// Chooses the store for the next picture by setting pCurFs to the first free one. It neither
// allocates nor resets anything; DpbInitPic prepares the chosen store.
uint32_t DpbInitBuffer(QZ264D_COMMON *common) {
  QZ264D_DPB *dpb = common->pDpb;
  if (dpb == nullptr) {
    return QZ264D_ERR_MEMORY;
  }
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs == nullptr) {
      return QZ264D_ERR_MEMORY;
    }
    if (IsFree(fs)) {
      common->pCurFs = fs;
      return QZ264D_OK;
    }
  }
  return QZ264D_OK;  // none free: the last picture's store is used again
}

uint32_t DpbInitBufferRealloc(QZ264D_DECODER *dec, QZ264D_COMMON *common) {
  QZ264D_FRAME_STORE *fs = common->pCurFs;
  QZ264D_DPB *dpb = common->pDpb;
  uint8_t *buffer = nullptr;
  uint8_t *info = nullptr;
  uint32_t bytes = 0;
  // The new blocks are allocated before the old ones are released, so a failure leaves the store
  // with its old picture. pCurFs is cleared in that case, and DpbInitPic then does nothing.
  if (fs == nullptr || dpb == nullptr || !AllocPicture(dec, &buffer, &info, &bytes)) {
    common->pCurFs = nullptr;
    return QZ264D_ERR_MEMORY;
  }
  // Must be computed before iMbWidth and iMbHeight are overwritten, since it is the size of the
  // old buffer that leaves the byte count.
  uint32_t oldBytes = fs->pBuffer != nullptr ? PictureBytes(fs->iMbWidth, fs->iMbHeight) : 0;
  ReleasePictureBlocks(dec, fs);
  if (fs == common->pPrevFs) {
    common->pPrevFs = nullptr;  // its picture is gone
  }
  dpb->uiUsedBytes = dpb->uiUsedBytes - oldBytes + bytes;
  fs->pBuffer = buffer;
  fs->pBufferAlloc = AllocationStart(buffer);
  fs->pMbInfo = info;
  fs->iMbWidth = dec->iPicWidthInMbs;
  fs->iMbHeight = dec->iPicHeightInMbs;
  // Null planes mark a store without a picture: GetDecodeOutput does not return it until
  // DpbInitPic has set the planes for the new buffer.
  fs->pY = fs->pU = fs->pV = nullptr;
  return QZ264D_OK;
}

// Prepares the current store for decoding: numbers, cleared marking, and plane pointers. The store
// needs its buffer by now; without one the call returns and changes nothing.
void DpbInitPic(QZ264D_DECODER *dec, int32_t iFrameNum) {
  QZ264D_COMMON *common = dec->pCommon;
  QZ264D_FRAME_STORE *fs = common->pCurFs;
  if (fs == nullptr || fs->pBuffer == nullptr) {
    return;
  }
  fs->iPicOrderCnt = common->iPicOrderCnt;
  fs->iFrameNum = iFrameNum;
  fs->iFrameNumWrap = iFrameNum;
  fs->iPicNum = iFrameNum;
  // With both bits cleared the store is no longer free and its picture waits for output.
  fs->uiOutState = 0;
  fs->uiRefState = 0;
  fs->uiLongTerm = 0;
  fs->bIsRef = 0;
  fs->bIsLongTerm = 0;
  // planes of the buffer's own geometry: luma, then Cb and Cr
  const int32_t lumaStride = (fs->iMbWidth + 4) * 16;
  const int32_t lumaRows = (fs->iMbHeight + 4) * 16;
  const int32_t chromaStride = lumaStride / 2;
  const int32_t chromaRows = lumaRows / 2;
  uint8_t *cb = fs->pBuffer + static_cast<size_t>(lumaStride) * lumaRows;
  uint8_t *cr = cb + static_cast<size_t>(chromaStride) * chromaRows;
  // Skips 32 rows and 32 columns to reach the first picture sample. For 80 macroblocks the stride
  // is 84 * 16 = 1344, so pY lies 32 * 1344 + 32 = 43040 bytes into the buffer, and negative
  // offsets within the margin stay inside the plane.
  fs->pY = fs->pBuffer + kLumaMargin * lumaStride + kLumaMargin;
  fs->pU = cb + kChromaMargin * chromaStride + kChromaMargin;
  fs->pV = cr + kChromaMargin * chromaStride + kChromaMargin;
  fs->iWidth = fs->iMbWidth * 16;
  fs->iHeight = fs->iMbHeight * 16;
  fs->iStride = lumaStride;
  fs->uiReserved = 0;
}

// Marks the finished current picture and updates the marking of the others. An IDR picture clears
// all other references, a non-reference picture changes nothing, and any other goes through the
// slice's own operations or the sliding window.
uint32_t StorePicInDpb(QZ264D_DECODER *dec, QZ264D_COMMON *common) {
  QZ264D_DPB *dpb = common->pDpb;
  QZ264D_FRAME_STORE *cur = common->pCurFs;
  if (dpb == nullptr || cur == nullptr) {
    return QZ264D_ERR_MEMORY;
  }
  if (common->nal_unit_type == 5) {
    for (uint32_t i = 0; i < dpb->uiSize; i++) {
      QZ264D_FRAME_STORE *fs = dpb->fs[i];
      if (fs == nullptr || fs == cur) {
        continue;
      }
      UnmarkForReference(dpb, static_cast<int32_t>(i));
      // Only with this flag are the waiting pictures given up. Otherwise they lose their reference
      // marking but keep waiting, and GetDecodeOutput still returns them.
      if (dec->sh.no_output_of_prior_pics_flag) {
        fs->uiOutState = kOutFree;
      }
    }
    cur->uiRefState = kRefUsed;
    cur->bIsRef = 1;
    if (dec->sh.long_term_reference_flag) {
      cur->uiLongTerm = kRefUsed;
      cur->bIsLongTerm = 1;
      cur->iLongTermFrameIdx = 0;
      cur->iLongTermPicNum = 0;
      common->iMaxLongTermFrameIdx = 0;
    } else {
      cur->uiLongTerm = 0;
      cur->bIsLongTerm = 0;
      common->iMaxLongTermFrameIdx = -1;
    }
    // The order counts of the IDR picture start afresh and may be lower than those of pictures
    // still waiting. The flag lets the older pictures out first.
    common->bFlush = 1;
    return QZ264D_OK;
  }
  if (common->nal_ref_idc == 0) {
    return QZ264D_OK;
  }
  uint32_t status = dec->sh.adaptive_ref_pic_marking_mode_flag ? AdaptiveMemoryMarking(common, dpb, &dec->sh)
                                                               : SlidingWindowProcess(dec, common, dpb);
  if (status != QZ264D_OK) {
    return status;
  }
  if (!cur->bIsLongTerm) {
    cur->uiRefState = kRefUsed;
    cur->uiLongTerm = 0;
    cur->bIsRef = 1;
  }
  return QZ264D_OK;
}

uint32_t SlidingWindowProcess(QZ264D_DECODER *dec, QZ264D_COMMON *common, QZ264D_DPB *dpb) {
  uint32_t refs = 0;
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && fs != common->pCurFs && fs->uiRefState == kRefUsed) {
      refs++;
    }
  }
  // 8.2.5.3: a stream without reference frames still keeps its last one
  const uint32_t maxRefs = dec->uiNumRefFrames > 0 ? dec->uiNumRefFrames : 1;
  // Makes room for the current picture, which is not in the count. With 3 reference frames and 3
  // marked stores one is dropped, leaving 2 plus the current one. Long-term references are counted
  // but never dropped here, so if only they remain the call fails.
  while (refs >= maxRefs) {
    const int32_t oldest = OldestShortTerm(dpb, common->pCurFs);
    if (oldest < 0) {
      return QZ264D_ERR_STREAM;
    }
    UnmarkForReference(dpb, oldest);
    refs--;
  }
  return QZ264D_OK;
}

uint32_t AdaptiveMemoryMarking(QZ264D_COMMON *common, QZ264D_DPB *dpb, QZ264D_SLICE_HEADER *sh) {
  const int64_t currPicNum = common->uiFrameNum;
  for (int32_t i = 0; i < QZ264D_MAX_MMCO; i++) {
    const QZ264D_MMCO *op = &sh->mmco[i];
    // The operand names a picture by its distance from the current one: with frame number 7 and a
    // coded value of 1 it is 7 - 2 = 5. It is computed for every operation, but only 1 and 3 use
    // it.
    int64_t picNumX = currPicNum - (static_cast<int64_t>(op->difference_of_pic_nums_minus1) + 1);
    if (picNumX < INT32_MIN) {
      picNumX = INT32_MIN;  // names no picture
    }
    // Operands beyond the signed range are limited before the cast, so that none turns negative
    // and passes for a small index.
    int32_t ltIdx = op->long_term_frame_idx > INT32_MAX ? INT32_MAX : static_cast<int32_t>(op->long_term_frame_idx);
    int32_t ltPicNum = op->long_term_pic_num > INT32_MAX ? INT32_MAX : static_cast<int32_t>(op->long_term_pic_num);
    switch (op->memory_management_control_operation) {
      case 0:
        return QZ264D_OK;
      case 1:
        MemMgrCtrlOp1(common, dpb, static_cast<int32_t>(picNumX));
        break;
      case 2:
        MemMgrCtrlOp2(common, dpb, ltPicNum);
        break;
      case 3:
        MemMgrCtrlOp3(common, dpb, static_cast<int32_t>(picNumX), ltIdx);
        break;
      case 4:
        MemMgrCtrlOp4(common, dpb,
                      op->max_long_term_frame_idx_plus1 > INT32_MAX ? INT32_MAX : op->max_long_term_frame_idx_plus1);
        break;
      case 5:
        MemMgrCtrlOp5(common, dpb);
        break;
      case 6:
        MemMgrCtrlOp6(common, dpb, ltIdx);
        break;
      default:
        return QZ264D_ERR_STREAM;
    }
  }
  return QZ264D_ERR_STREAM;  // no closing operation 0
}

void UnmarkForReference(QZ264D_DPB *dpb, int32_t iIndex) {
  if (iIndex < 0 || static_cast<uint32_t>(iIndex) >= dpb->uiSize || dpb->fs[iIndex] == nullptr) {
    return;
  }
  QZ264D_FRAME_STORE *fs = dpb->fs[iIndex];
  fs->uiRefState = 0;
  fs->uiLongTerm = 0;
  fs->bIsRef = 0;
  fs->bIsLongTerm = 0;
  // Only the reference half of the output state changes. A picture still waiting for output keeps
  // its store until GetDecodeOutput sets the other bit.
  fs->uiOutState |= kOutNoRef;
}

void UnmarkLongTermFrameForReferenceByFrameIdx(QZ264D_DPB *dpb, int32_t iLongTermFrameIdx) {
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && IsLongTerm(fs) && fs->iLongTermFrameIdx == iLongTermFrameIdx) {
      UnmarkForReference(dpb, static_cast<int32_t>(i));
    }
  }
}

void ref_list_init(QZ264D_DECODER *dec) {
  QZ264D_COMMON *common = dec->pCommon;
  QZ264D_DPB *dpb = common->pDpb;
  ClearRefList(dec);
  if (dpb == nullptr) {
    return;
  }
  const int64_t currPicNum = common->uiFrameNum;
  QZ264D_FRAME_STORE *shortTerm[QZ264D_MAX_FRAME_STORES];
  QZ264D_FRAME_STORE *longTerm[QZ264D_MAX_FRAME_STORES];
  int32_t nShort = 0;
  int32_t nLong = 0;
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs == nullptr || fs == common->pCurFs) {
      continue;
    }
    if (IsShortTerm(fs)) {
      // A frame number above the current one dates from before the wrap: with uiMaxFrameNum 16 and
      // current frame 2, frame 14 becomes -2 and so ranks as older than frame 1.
      int64_t wrap =
          fs->iFrameNum > currPicNum ? fs->iFrameNum - static_cast<int64_t>(common->uiMaxFrameNum) : fs->iFrameNum;
      fs->iFrameNumWrap = static_cast<int32_t>(wrap);
      fs->iPicNum = fs->iFrameNumWrap;
      shortTerm[nShort++] = fs;
    } else if (IsLongTerm(fs)) {
      fs->iLongTermPicNum = fs->iLongTermFrameIdx;
      longTerm[nLong++] = fs;
    }
  }
  if (dec->uiSliceType != QZ264D_SLICE_P) {
    return;
  }
  SortPicByPicNum(shortTerm, nShort);
  long_term_store_by_frame_num(longTerm, nLong);
  int32_t n = 0;
  // Short-term references come first, nearest PicNum leading, then the long-term ones by ascending
  // number. This is the order that the reordering commands start from.
  for (int32_t i = 0; i < nShort; i++) {
    dec->RefPicList0[n++] = shortTerm[i];
  }
  for (int32_t i = 0; i < nLong; i++) {
    dec->RefPicList0[n++] = longTerm[i];
  }
  const int32_t active = ActiveRefs(dec);
  for (int32_t i = active; i < n; i++) {
    dec->RefPicList0[i] = nullptr;  // entries past the active count are dropped
  }
  dec->iRefListLen = n < active ? n : active;
}

// Identifies a picture by its store index, with 32 added for a long-term reference: store 2 gives
// 2 or 34, and no picture gives -1. Two list entries for the same store thus compare equal.
int8_t RefPictureOf(const QZ264D_DECODER *dec, const QZ264D_FRAME_STORE *fs) {
  const QZ264D_DPB *dpb = dec->pCommon->pDpb;
  const int32_t index = fs != nullptr && dpb != nullptr ? StoreIndex(dpb, fs) : -1;
  return static_cast<int8_t>(index < 0 ? -1 : index | (IsLongTerm(fs) ? 32 : 0));
}

// Records the identity behind each reference index once the list is final, so it belongs after
// reorder_list. Indices past the list length get -1.
void RefListPictures(QZ264D_DECODER *dec) {
  for (int32_t i = 0; i <= QZ264D_MAX_REORDER_CMDS; i++) {
    dec->refPicOfIdx[i] = RefPictureOf(dec, i < dec->iRefListLen ? dec->RefPicList0[i] : nullptr);
  }
}

// Finishes the list that ref_list_init built. A P slice left without any reference is an error,
// since it would have nothing to predict from.
uint32_t reorder_list(QZ264D_DECODER *dec) {
  if (dec->uiSliceType != QZ264D_SLICE_P) {
    return QZ264D_OK;
  }
  if (dec->sh.ref_pic_list_reordering_flag_l0) {
    uint32_t status = reorder_ref_list(dec);
    if (status != QZ264D_OK) {
      return status;
    }
    const int32_t active = ActiveRefs(dec);
    int32_t n = 0;
    // The list ends at the first empty entry. Everything from there on is cleared, including the
    // spare slot at index active that PlaceInList may have filled.
    while (n < active && dec->RefPicList0[n] != nullptr) {
      n++;
    }
    for (int32_t i = n; i <= active; i++) {
      dec->RefPicList0[i] = nullptr;
    }
    dec->iRefListLen = n;
  }
  return dec->iRefListLen == 0 ? QZ264D_ERR_STREAM : QZ264D_OK;
}

QZ264D_FRAME_STORE *GetShortTermPic(QZ264D_COMMON *common, int32_t iPicNum) {
  QZ264D_DPB *dpb = common->pDpb;
  for (uint32_t i = 0; dpb != nullptr && i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && fs != common->pCurFs && IsShortTerm(fs) && fs->iPicNum == iPicNum) {
      return fs;
    }
  }
  return nullptr;
}

QZ264D_FRAME_STORE *GetLongTermPic(QZ264D_COMMON *common, int32_t iLongTermPicNum) {
  QZ264D_DPB *dpb = common->pDpb;
  for (uint32_t i = 0; dpb != nullptr && i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs != nullptr && fs != common->pCurFs && IsLongTerm(fs) && fs->iLongTermPicNum == iLongTermPicNum) {
      return fs;
    }
  }
  return nullptr;
}

// Picks the waiting picture with the lowest order count and marks it as output. The planes are not
// copied: out receives pointers into the store. Each of the three result pointers may be null.
uint32_t GetDecodeOutput(QZ264D_DECODER *dec, int32_t *piIndex, int32_t *pbStoreFree, QZ264D_OUTPUT *out) {
  QZ264D_COMMON *common = dec->pCommon;
  QZ264D_DPB *dpb = common->pDpb;
  if (dpb == nullptr || dpb->uiSize == 0) {
    return QZ264D_ERR_STREAM;
  }
  QZ264D_FRAME_STORE *cur = common->pCurFs;
  QZ264D_FRAME_STORE *chosen = nullptr;
  int32_t candidates = 0;
  for (uint32_t i = 0; i < dpb->uiSize; i++) {
    QZ264D_FRAME_STORE *fs = dpb->fs[i];
    if (fs == nullptr || (fs->uiOutState & kOutDone) != 0 || (common->bFlush && fs == cur)) {
      continue;
    }
    candidates++;
    if (chosen == nullptr || fs->iPicOrderCnt < chosen->iPicOrderCnt) {
      chosen = fs;
    }
  }
  // Nothing waits, so the current picture is taken, also when a flush made the loop pass over it.
  if (chosen == nullptr) {
    chosen = cur;
  }
  // Ends the flush once the last older picture is leaving. After an IDR picture with one older
  // picture waiting, it stays on for one more round; that round finds no candidate, returns the
  // IDR picture and clears the flag.
  if (common->bFlush && candidates < 2 && !(common->nal_unit_type == 5 && candidates == 1)) {
    common->bFlush = 0;
  }
  if (chosen != nullptr && chosen->pY == nullptr) {
    chosen = cur;
  }
  if (chosen == nullptr || chosen->pY == nullptr) {
    bool freeStore = false;
    for (uint32_t i = 0; i < dpb->uiSize; i++) {
      freeStore = freeStore || (dpb->fs[i] != nullptr && IsFree(dpb->fs[i]));
    }
    // With no picture to return and no free store, the oldest short-term reference loses its
    // marking so that its store can become free. If there is none the index is -1, which
    // UnmarkForReference ignores.
    if (!freeStore) {
      UnmarkForReference(dpb, OldestShortTerm(dpb, nullptr));
    }
    return QZ264D_ERR_STREAM;
  }
  chosen->uiOutState |= kOutDone;
  if (piIndex != nullptr) {
    *piIndex = StoreIndex(dpb, chosen);
  }
  if (pbStoreFree != nullptr) {
    // the store is reused by a later picture: its planes are valid until then
    *pbStoreFree = IsFree(chosen) ? 1 : 0;
  }
  if (out != nullptr) {
    out->pY = chosen->pY;
    out->pU = chosen->pU;
    out->pV = chosen->pV;
    out->iWidth = chosen->iWidth;
    out->iHeight = chosen->iHeight;
    out->iStride = chosen->iStride;
    out->iFrameNum = chosen->iFrameNum;
    out->iPicOrderCnt = chosen->iPicOrderCnt;
    out->pBufferAlloc = chosen->pBufferAlloc;
    out->iMbWidth = chosen->iMbWidth;
    out->iMbHeight = chosen->iMbHeight;
    out->pMbInfo = chosen->pMbInfo;
    out->uiReserved = chosen->uiReserved;
  }
  return QZ264D_OK;
}
