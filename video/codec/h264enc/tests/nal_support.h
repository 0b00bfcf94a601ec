// Test support for the output layer: an encoder context on the heap with
// recording callbacks (allocations, log lines, delivered NAL units), and a
// bit reader of the standard's syntax to read back what the writers wrote.
#ifndef QZ264E_TESTS_NAL_SUPPORT_H
#define QZ264E_TESTS_NAL_SUPPORT_H

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qz264e_internal.h"

namespace nal_test {

using Bytes = std::vector<uint8_t>;

struct DeliveredNal {
  uint32_t context;
  Bytes bytes;
  IQZ264E_NAL record;
};

// One encoder context with callbacks that record into it (found by the
// channel value). Allocation number failAt (1-based) fails when set.
class TestContext {
 public:
  explicit TestContext(uint32_t channel = NextChannel()) {
    enc = static_cast<QZ264E_ENCODER *>(calloc(1, sizeof(QZ264E_ENCODER)));
    enc->cfg.uiChannelID = channel;
    enc->cfg.mallocFxn = &Malloc;
    enc->cfg.freeFxn = &Free;
    enc->cfg.logFxn = &Log;
    enc->cfg.streamFxn = &Stream;
    enc->cfg.iSliceThreads = 1;
    Registry()[channel] = this;
  }
  ~TestContext() {
    QZ264E_DestroyMM(enc);
    Registry().erase(enc->cfg.uiChannelID);
    free(enc);
  }
  TestContext(const TestContext &) = delete;
  TestContext &operator=(const TestContext &) = delete;

  // Memory manager ready for allocations.
  void InitMM() { QZ264E_InitMM(enc); }
  size_t LiveBlocks() const { return live.size(); }
  bool Logged(const std::string &text) const {
    for (const auto &l : logs) {
      if (l.second.find(text) != std::string::npos) return true;
    }
    return false;
  }

  QZ264E_ENCODER *enc;
  int failAt = 0;
  int allocations = 0;
  std::map<void *, uint32_t> live;
  std::vector<void *> freed;
  std::vector<std::pair<int, std::string>> logs;
  std::vector<DeliveredNal> nals;

 private:
  static uint32_t NextChannel() {
    static uint32_t next = 100;
    return next++;
  }
  static std::map<uint32_t, TestContext *> &Registry() {
    static std::map<uint32_t, TestContext *> r;
    return r;
  }
  static void *Malloc(uint32_t ch, uint32_t size) {
    TestContext *t = Registry().at(ch);
    t->allocations++;
    if (t->failAt != 0 && t->allocations == t->failAt) return nullptr;
    void *p = malloc(size);
    // Garbage, so that a missing zero fill shows.
    memset(p, 0xA5, size);
    t->live[p] = size;
    return p;
  }
  static void Free(uint32_t ch, void *p) {
    TestContext *t = Registry().at(ch);
    t->freed.push_back(p);
    if (t->live.erase(p) == 1) free(p);
  }
  static void Log(uint32_t ch, int32_t level, const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    Registry().at(ch)->logs.emplace_back(level, buf);
  }
  static void Stream(uint32_t ch, uint32_t context, IQZ264E_NAL *nal) {
    DeliveredNal d;
    d.context = context;
    d.bytes.assign(nal->pucNalData, nal->pucNalData + nal->NalSize);
    d.record = *nal;
    Registry().at(ch)->nals.push_back(d);
  }
};

// The RBSP of a NAL unit: start code and header byte dropped, emulation
// prevention bytes removed (7.4.1).
inline Bytes Rbsp(const Bytes &nal) {
  size_t i = (nal.size() > 3 && nal[2] == 1) ? 3 : 4;
  i++;  // header byte
  Bytes out;
  int zeros = 0;
  for (; i < nal.size(); i++) {
    if (zeros == 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    out.push_back(nal[i]);
    zeros = nal[i] == 0 ? zeros + 1 : 0;
  }
  return out;
}

// Reads u(n), ue(v), se(v) MSB first; reading past the end sets failed.
class BitReader {
 public:
  explicit BitReader(Bytes b) : bytes_(std::move(b)) {}
  uint32_t U(int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; k++) v = (v << 1) | Bit();
    return v;
  }
  uint32_t Ue() {
    int zeros = 0;
    while (Bit() == 0 && !failed) zeros++;
    if (zeros > 31) {
      failed = true;
      return 0;
    }
    return ((1u << zeros) - 1u) + U(zeros);
  }
  int32_t Se() {
    uint32_t k = Ue();
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  // rbsp_trailing_bits: a 1 then zeros to the byte end, and nothing after.
  bool TrailingBitsAndEnd() {
    if (U(1) != 1) return false;
    while (pos_ % 8 != 0) {
      if (U(1) != 0) return false;
    }
    return !failed && pos_ == bytes_.size() * 8;
  }
  size_t BitPos() const { return pos_; }
  bool failed = false;

 private:
  uint32_t Bit() {
    if (pos_ >= bytes_.size() * 8) {
      failed = true;
      return 0;
    }
    uint32_t b = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u;
    pos_++;
    return b;
  }
  Bytes bytes_;
  size_t pos_ = 0;
};

// A string of '0'/'1' characters (spaces ignored) as the bits of a writer.
inline std::string BitsOf(const QZ264E_BITWRITER &bw) {
  std::string s;
  for (const uint8_t *p = bw.pStart; p < bw.pPos; p++) {
    for (int k = 7; k >= 0; k--) s += ((*p >> k) & 1) ? '1' : '0';
  }
  for (int k = static_cast<int>(8 - bw.uiFree) - 1; k >= 0; k--) s += ((bw.uiPending >> k) & 1) ? '1' : '0';
  return s;
}
inline std::string Squeeze(const std::string &bits) {
  std::string s;
  for (char c : bits) {
    if (c == '0' || c == '1') s += c;
  }
  return s;
}

}  // namespace nal_test

#endif
