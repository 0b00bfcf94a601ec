// Reference list: the five picture records of the instance, sorted by
// picture order count (the record's key) in descending order, free records
// (key -1) last. The record after the current picture holds the most recent
// older picture.
#include "qz264e_internal.h"

void QZ264E_RefListReset(QZ264E_ENCODER *enc) {
  for (QZ264E_PICTURE &pic : enc->astPic) {
    pic.iKey = -1;
  }
}

QZ264E_PICTURE *QZ264E_RefListGetBuf(QZ264E_ENCODER *enc, int32_t poc, uint32_t ref) {
  QZ264E_PICTURE *pool = enc->astPic;
  const int32_t n = QZ264E_PICTURES;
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
      if (pool[j].iKey > pool[best].iKey) {
        best = j;
      }
    }
    if (pool[best].iKey > pool[i].iKey) {
      QZ264E_PICTURE t = pool[i];
      pool[i] = pool[best];
      pool[best] = t;
    }
  }
  QZ264E_PICTURE *cur = nullptr;
  int32_t below = 0;
  for (int32_t i = 0; i < n; i++) {
    if (pool[i].iKey == poc && cur == nullptr) {
      cur = &pool[i];
    } else if (pool[i].iKey != -1 && pool[i].iKey < poc) {
      below++;
    }
  }
  if (cur == nullptr) {
    return nullptr;
  }
  if (!ref) {
    cur->iKey = -1;
  }
  enc->fs.iActiveRefs = below;
  cur->iPoc = poc;
  cur->iFrameNum = enc->fs.iFrameNum;
  cur->iFrameType = static_cast<int32_t>(enc->fs.uiFrameType);
  return cur;
}
