// Fuzz target of the H.264 decoder's decode entry: the input is an Annex B
// byte stream. One instance decodes it NAL unit by NAL unit, each unit in a
// buffer of its own (iSingleNal 1, which must leave the bytes untouched);
// a second instance walks the whole buffer in place (iSingleNal 0),
// advancing by what each call reports as consumed. Both end with the
// end-of-stream call. Returned pictures (with any status) are read whole,
// so that a plane pointer or size that is off shows.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "qz264d_annexb.h"
#include "qz264d_api.h"

namespace {

void *Alloc(uint32_t, uint32_t size) { return malloc(size); }
void Release(uint32_t, void *p) { free(p); }
void Log(uint32_t, int32_t, const char *, ...) {}

// Sums every sample of a returned picture.
uint32_t Touch(const IQZ264D_OUTARGS &o) {
  uint32_t sum = 0;
  if (!o.bFrameOut || o.pY == nullptr || o.pU == nullptr || o.pV == nullptr) {
    return sum;
  }
  for (uint32_t y = 0; y < o.uiHeight; y++) {
    for (uint32_t x = 0; x < o.uiWidth; x++) {
      sum += o.pY[y * o.uiStride + x];
    }
  }
  for (uint32_t y = 0; y < (o.uiHeight + 1) / 2; y++) {
    for (uint32_t x = 0; x < (o.uiWidth + 1) / 2; x++) {
      sum += o.pU[y * (o.uiStride / 2) + x] + o.pV[y * (o.uiStride / 2) + x];
    }
  }
  if (o.pMbInfo != nullptr) {
    for (uint32_t i = 0; i < 6 * o.uiMbWidth * o.uiMbHeight; i++) {
      sum += o.pMbInfo[i];
    }
  }
  return sum;
}

// The end-of-stream call, and its picture read.
uint32_t Flush(IQZ264D_HANDLE h) {
  IQZ264D_INARGS in = {nullptr, 0, 1};
  IQZ264D_OUTARGS out;
  memset(&out, 0, sizeof(out));
  IQZ264D_Decode(h, &in, &out);
  return Touch(out);
}

IQZ264D_HANDLE Create() {
  IQZ264D_INIT_PARAM init = {1, 30, 0, Alloc, Release, Log};
  IQZ264D_HANDLE h = nullptr;
  if (IQZ264D_Create(&h, &init) != QZ264D_OK) {
    abort();
  }
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) {
    return 0;
  }
  volatile uint32_t sink = 0;

  // One NAL unit per call, from start code to start code.
  std::vector<size_t> at = qz264d_annexb::StartCodes(data, size);
  IQZ264D_HANDLE h = Create();
  for (size_t k = 0; k < at.size(); k++) {
    size_t end = k + 1 < at.size() ? at[k + 1] : size;
    std::vector<uint8_t> nal(data + at[k], data + end);
    std::vector<uint8_t> copy = nal;
    IQZ264D_INARGS in = {nal.data(), static_cast<int32_t>(nal.size()), 1};
    IQZ264D_OUTARGS out;
    memset(&out, 0, sizeof(out));
    IQZ264D_Decode(h, &in, &out);
    if (nal != copy) {
      abort();  // single-NAL mode must leave the caller's bytes alone
    }
    sink += Touch(out);
  }
  sink += Flush(h);
  IQZ264D_Delete(h);

  // The whole buffer, in place, as far as the calls consume it.
  std::vector<uint8_t> buf(data, data + size);
  h = Create();
  size_t pos = 0;
  while (pos < buf.size()) {
    IQZ264D_INARGS in = {buf.data() + pos, static_cast<int32_t>(buf.size() - pos), 0};
    IQZ264D_OUTARGS out;
    memset(&out, 0, sizeof(out));
    IQZ264D_Decode(h, &in, &out);
    sink += Touch(out);
    if (out.uiBytesConsumed > buf.size() - pos) {
      abort();
    }
    if (out.uiBytesConsumed == 0) {
      break;
    }
    pos += out.uiBytesConsumed;
  }
  sink += Flush(h);
  IQZ264D_Delete(h);
  (void)sink;
  return 0;
}
