// Reference list: the instance's fixed pool of picture records doubles as
// its list of short-term references. Each record's key is the picture order
// count it holds (-1 free); after every request the pool is sorted by key in
// descending order, free records last, so the record after the current
// picture holds the most recent older one. A reference picture stays held by
// keeping its key; the oldest is overwritten when the pool is full.
#include <utility>

#include "qz264e_internal.h"

void QZ264E_RefListReset(QZ264E_PICTURE *pool, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    pool[i].iKey = -1;
  }
}

QZ264E_PICTURE *QZ264E_RefListGetBuf(QZ264E_PICTURE *pool, int32_t *below, int32_t *above, int32_t poc,
                                     uint32_t ref, int32_t n) {
  if (pool == nullptr || below == nullptr || above == nullptr || n < 1) return nullptr;
  int32_t slot = n - 1;
  for (int32_t i = 0; i < n; i++) {
    if (pool[i].iKey == -1) {
      slot = i;
      break;
    }
  }
  pool[slot].iKey = poc;
  for (int32_t i = 0; i < n - 1; i++) {
    int32_t best = i + 1;
    for (int32_t j = i + 2; j < n; j++) {
      if (pool[j].iKey > pool[best].iKey) best = j;
    }
    if (pool[best].iKey > pool[i].iKey) std::swap(pool[i], pool[best]);
  }
  QZ264E_PICTURE *cur = nullptr;
  int32_t nBelow = 0, nAbove = 0;
  for (int32_t i = 0; i < n; i++) {
    const int32_t key = pool[i].iKey;
    if (key == poc && cur == nullptr) {
      cur = &pool[i];
    } else if (key > poc) {
      nAbove++;
    } else if (key != -1 && key < poc) {
      nBelow++;
    }
  }
  // A non-reference picture is reconstructed into its record, which is free
  // again for the next picture.
  if (cur != nullptr && !ref) cur->iKey = -1;
  *below = nBelow;
  *above = nAbove;
  return cur;
}

QZ264E_PICTURE *QZ264E_RefListRefPic(QZ264E_PICTURE *pool, const QZ264E_PICTURE *cur, uint32_t anchor,
                                     uint32_t nalRefIdc, int32_t n) {
  if (pool == nullptr || cur == nullptr || cur < pool || cur >= pool + n) return nullptr;
  int32_t offset = 1;
  if (anchor && nalRefIdc == 2) offset = 2;
  if (anchor && nalRefIdc == 3) offset = 4;
  const int64_t idx = (cur - pool) + offset;
  return idx < n ? pool + idx : nullptr;
}

void QZ264E_RefListReset(QZ264E_ENCODER *enc) { QZ264E_RefListReset(enc->astPic, QZ264E_PICTURES); }

QZ264E_PICTURE *QZ264E_RefListGetBuf(QZ264E_ENCODER *enc, int32_t poc, uint32_t ref) {
  int32_t below = 0, above = 0;
  QZ264E_PICTURE *cur = QZ264E_RefListGetBuf(enc->astPic, &below, &above, poc, ref, QZ264E_PICTURES);
  if (cur == nullptr) return nullptr;
  // Capped at the create-time reference count by QZ264E_UpdateFrame.
  enc->fs.iActiveRefs = below;
  cur->iPoc = poc;
  cur->iFrameNum = enc->fs.iFrameNum;
  cur->iFrameType = static_cast<int32_t>(enc->fs.uiFrameType);
  return cur;
}
