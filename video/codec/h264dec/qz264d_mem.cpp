// Memory manager of a decoder instance: every block comes from the caller's
// allocation callback and is remembered in a fixed slot table, so that the
// instance can release everything at delete.
#include <string.h>

#include "qz264d_internal.h"

namespace {

// Rounds up to the alignment and always leaves at least one byte before the
// aligned address; that byte holds the distance back to the allocation.
uint8_t *AlignBlock(uint8_t *start, uint32_t align) {
  uintptr_t base = reinterpret_cast<uintptr_t>(start);
  uintptr_t aligned = (base + align) & ~static_cast<uintptr_t>(align - 1);
  uint8_t *p = reinterpret_cast<uint8_t *>(aligned);
  p[-1] = static_cast<uint8_t>(aligned - base);
  return p;
}

uint8_t *BlockStart(void *p) {
  uint8_t *q = static_cast<uint8_t *>(p);
  return q - q[-1];
}

bool AlignOk(uint32_t align) { return align >= 1 && align <= 255 && (align & (align - 1)) == 0; }

void *Allocate(QZ264D_MEM_MANAGER *mm, uint32_t size, uint32_t align, bool zero) {
  if (mm->uiOk == 0 || !AlignOk(align) || size > UINT32_MAX - align) {
    return nullptr;
  }
  uint8_t *start = static_cast<uint8_t *>(mm->mallocFxn(mm->uiChannelID, size + align));
  if (start == nullptr) {
    mm->uiOk = 0;
    return nullptr;
  }
  if (zero) {
    memset(start, 0, static_cast<size_t>(size) + align);
  }
  for (uintptr_t &slot : mm->slots) {
    if (slot == 0) {
      slot = reinterpret_cast<uintptr_t>(start);
      return AlignBlock(start, align);
    }
  }
  mm->freeFxn(mm->uiChannelID, start);
  return nullptr;
}

}  // namespace

void InitMm(QZ264D_MEM_MANAGER *mm, uint32_t uiChannelID, QZ264D_MALLOC_FXN mallocFxn, QZ264D_FREE_FXN freeFxn) {
  mm->uiChannelID = uiChannelID;
  mm->uiOk = 1;
  memset(mm->slots, 0, sizeof(mm->slots));
  mm->mallocFxn = mallocFxn;
  mm->freeFxn = freeFxn;
}

void *MmMalloc(QZ264D_MEM_MANAGER *mm, uint32_t uiSize, uint32_t uiAlign) {
  return Allocate(mm, uiSize, uiAlign, true);
}

void *MmMallocNotReset(QZ264D_MEM_MANAGER *mm, uint32_t uiSize, uint32_t uiAlign) {
  return Allocate(mm, uiSize, uiAlign, false);
}

void MmFree(QZ264D_MEM_MANAGER *mm, void *p) {
  if (p == nullptr) {
    return;
  }
  uint8_t *start = BlockStart(p);
  for (uintptr_t &slot : mm->slots) {
    if (slot == reinterpret_cast<uintptr_t>(start)) {
      slot = 0;
      mm->freeFxn(mm->uiChannelID, start);
      return;
    }
  }
}

void MmDestroy(QZ264D_MEM_MANAGER *mm) {
  for (uintptr_t &slot : mm->slots) {
    if (slot != 0) {
      mm->freeFxn(mm->uiChannelID, reinterpret_cast<void *>(slot));
      slot = 0;
    }
  }
}

void *QZ264dAlignMalloc(QZ264D_MALLOC_FXN mallocFxn, uint32_t uiChannelID, uint32_t uiSize, uint32_t uiAlign) {
  if (mallocFxn == nullptr || !AlignOk(uiAlign) || uiSize > UINT32_MAX - uiAlign) {
    return nullptr;
  }
  uint8_t *start = static_cast<uint8_t *>(mallocFxn(uiChannelID, uiSize + uiAlign));
  if (start == nullptr) {
    return nullptr;
  }
  memset(start, 0, static_cast<size_t>(uiSize) + uiAlign);
  return AlignBlock(start, uiAlign);
}

void QZ264dAlignFree(QZ264D_FREE_FXN freeFxn, uint32_t uiChannelID, void *p) {
  if (p != nullptr && freeFxn != nullptr) {
    freeFxn(uiChannelID, BlockStart(p));
  }
}
