// Helpers shared by the macroblock-layer tests: a decoder instance made by
// hand (no create call), a captured log, and padded picture planes laid out
// as the frame stores lay them out.
#ifndef QZ264D_MB_TEST_SUPPORT_H
#define QZ264D_MB_TEST_SUPPORT_H

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "qz264d_internal.h"

namespace mbtest {

// Every formatted log line of the test program, in order.
inline std::vector<std::string> &LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

inline std::vector<int32_t> &LogLevels() {
  static std::vector<int32_t> levels;
  return levels;
}

inline void CaptureLog(uint32_t, int32_t iLevel, const char *fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  LogLines().emplace_back(text);
  LogLevels().push_back(iLevel);
}

inline void ClearLog() {
  LogLines().clear();
  LogLevels().clear();
}

inline void *TestMalloc(uint32_t, uint32_t uiSize) { return malloc(uiSize); }
inline void *FailingMalloc(uint32_t, uint32_t) { return nullptr; }
inline void TestFree(uint32_t, void *p) { free(p); }

// A luma or chroma plane with the frame stores' margins (32 luma, 16 chroma
// samples on every side).
struct Plane {
  int width = 0, height = 0, margin = 0, stride = 0;
  std::vector<uint8_t> buf;
  void Make(int w, int h, int m) {
    width = w;
    height = h;
    margin = m;
    stride = w + 2 * m;
    buf.assign(static_cast<size_t>(stride) * (h + 2 * m), 0);
  }
  uint8_t *At(int x, int y) { return buf.data() + static_cast<ptrdiff_t>(y + margin) * stride + (x + margin); }
  uint8_t Get(int x, int y) const {
    return buf[static_cast<size_t>(y + margin) * stride + static_cast<size_t>(x + margin)];
  }
};

struct Picture {
  Plane y, u, v;
  QZ264D_FRAME_STORE fs{};
  void Make(int mbW, int mbH) {
    y.Make(16 * mbW, 16 * mbH, 32);
    u.Make(8 * mbW, 8 * mbH, 16);
    v.Make(8 * mbW, 8 * mbH, 16);
    fs.pY = y.At(0, 0);
    fs.pU = u.At(0, 0);
    fs.pV = v.At(0, 0);
    fs.iStride = y.stride;
    fs.iWidth = y.width;
    fs.iHeight = y.height;
  }
  // Deterministic content on the whole padded area.
  void Fill(uint32_t seed) {
    for (Plane *p : {&y, &u, &v}) {
      for (size_t i = 0; i < p->buf.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        p->buf[i] = static_cast<uint8_t>(seed >> 24);
      }
    }
  }
};

// A decoder instance with only what the macroblock layer uses.
struct TestDecoder {
  std::unique_ptr<QZ264D_DECODER> dec;
  QZ264D_COMMON common{};
  QZ264D_PPS pps{};
  std::vector<QZ264D_MB_STATE> states;
  Picture cur;

  TestDecoder(int mbW, int mbH) : dec(new QZ264D_DECODER()) {
    dec->logFxn = CaptureLog;
    dec->pCommon = &common;
    dec->pActivePps = &pps;
    InitMm(&dec->mm, 0, TestMalloc, TestFree);
    dec->iPicWidthInMbs = mbW;
    dec->iPicHeightInMbs = mbH;
    dec->iPicSizeInMbs = mbW * mbH;
    dec->iLumaWidth = 16 * mbW;
    dec->iLumaHeight = 16 * mbH;
    dec->iLumaStride = 16 * mbW + 64;
    dec->iChromaWidth = 8 * mbW;
    dec->iChromaHeight = 8 * mbH;
    dec->iChromaStride = dec->iLumaStride / 2;
    states.assign(static_cast<size_t>(mbW * mbH), QZ264D_MB_STATE{});
    dec->pMbStates = states.data();
    cur.Make(mbW, mbH);
    common.pCurFs = &cur.fs;
  }
  ~TestDecoder() { MmDestroy(&dec->mm); }
  TestDecoder(const TestDecoder &) = delete;
  TestDecoder &operator=(const TestDecoder &) = delete;
};

} // namespace mbtest

#endif
