// Re-encoding of CABAC P slices for the tests: the decoder's bin record of
// each slice (the archive's QZ264D_CABAC_TRACE hook) and a writer that puts
// the same bins into a new slice with another cabac_init_idc, slice QP and
// (m, n) table, the header otherwise copied bit for bit.
#ifndef QZ264D_TESTS_CABAC_REWRITE_H
#define QZ264D_TESTS_CABAC_REWRITE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "cabac_encoder.h"
#include "qz264d_cabac.h"
#include "qz264d_cabac_trace.h"
#include "stream_support.h"
#include "syntax_bitwriter.h"

namespace qz264d_test {

enum CabacBinKind : uint8_t { kBinDecision, kBinBypass, kBinTerminate };

struct CabacBin {
  CabacBinKind kind;
  uint8_t bin;
  int16_t ctx;  // decisions only
};

// One CABAC slice as decoded: its RBSP, where its header ends and the
// header fields that follow cabac_init_idc, and every bin.
struct CabacSliceTrace {
  size_t nal = 0;  // index of the NAL unit in the stream
  uint8_t nalHeader = 0;
  ByteVec rbsp;
  uint32_t headerEndBits = 0;  // before cabac_alignment_one_bit
  uint32_t sliceType = 0;
  uint32_t firstMb = 0;
  uint32_t cabacInitIdc = 0;
  int32_t sliceQpDelta = 0;
  int32_t picInitQp = 26;
  bool deblockingControl = false;
  uint32_t disableDeblocking = 0;
  int32_t alphaOffsetDiv2 = 0;
  int32_t betaOffsetDiv2 = 0;
  std::vector<CabacBin> bins;
  bool badContext = false;  // a decision outside the engine's states
};

// Records the slices decoded while it lives (one recorder at a time).
class CabacTraceRecorder {
 public:
  CabacTraceRecorder() {
    tracer_.pUser = this;
    tracer_.pfSlice = [](void *u, const QZ264D_DECODER *dec) { static_cast<CabacTraceRecorder *>(u)->Slice(dec); };
    tracer_.pfDecision = [](void *u, const uint8_t *pState, int32_t bin) {
      static_cast<CabacTraceRecorder *>(u)->Decision(pState, bin);
    };
    tracer_.pfBypass = [](void *u, int32_t bin) { static_cast<CabacTraceRecorder *>(u)->Add(kBinBypass, bin, 0); };
    tracer_.pfTerminate = [](void *u, int32_t bin) {
      static_cast<CabacTraceRecorder *>(u)->Add(kBinTerminate, bin, 0);
    };
    g_pCabacTracer = &tracer_;
  }
  ~CabacTraceRecorder() { g_pCabacTracer = nullptr; }
  CabacTraceRecorder(const CabacTraceRecorder &) = delete;
  CabacTraceRecorder &operator=(const CabacTraceRecorder &) = delete;

  size_t currentNal = 0;  // set by the caller before each NAL unit
  std::vector<CabacSliceTrace> slices;

 private:
  void Slice(const QZ264D_DECODER *dec) {
    CabacSliceTrace t;
    t.nal = currentNal;
    t.nalHeader = dec->pBs->pBuf[-1];
    t.rbsp.assign(dec->pBs->pBuf, dec->pBs->pBuf + dec->pBs->iRbspLen);
    t.headerEndBits = dec->pBs->uiBitsConsumed;
    t.sliceType = dec->uiSliceType;
    t.firstMb = dec->sh.first_mb_in_slice;
    t.cabacInitIdc = dec->sh.cabac_init_idc;
    t.sliceQpDelta = dec->sh.slice_qp_delta;
    t.picInitQp = 26 + dec->pActivePps->pic_init_qp_minus26;
    t.deblockingControl = dec->pActivePps->deblocking_filter_control_present_flag != 0;
    t.disableDeblocking = dec->sh.disable_deblocking_filter_idc;
    t.alphaOffsetDiv2 = dec->sh.slice_alpha_c0_offset_div2;
    t.betaOffsetDiv2 = dec->sh.slice_beta_offset_div2;
    slices.push_back(std::move(t));
    states_ = dec->cabac.state;
  }
  void Decision(const uint8_t *pState, int32_t bin) {
    const ptrdiff_t ctx = pState - states_;
    if (slices.empty() || ctx < 0 || ctx >= QZ264D_CABAC_CTX) {
      if (!slices.empty()) {
        slices.back().badContext = true;
      }
      return;
    }
    Add(kBinDecision, bin, static_cast<int16_t>(ctx));
  }
  void Add(CabacBinKind kind, int32_t bin, int16_t ctx) {
    if (!slices.empty()) {
      slices.back().bins.push_back({kind, static_cast<uint8_t>(bin), ctx});
    }
  }

  QZ264D_CABAC_TRACER tracer_{};
  const uint8_t *states_ = nullptr;
};

inline int UeBits(uint32_t v) {
  int len = 0;
  while (((uint64_t)v + 1) >> (len + 1)) {
    len++;
  }
  return 2 * len + 1;
}
inline int SeBits(int32_t v) { return UeBits(v > 0 ? 2u * (uint32_t)v - 1u : 2u * (uint32_t)(-(int64_t)v)); }

// Bit position of cabac_init_idc (of slice_qp_delta in I slices).
inline uint32_t InitIdcBitPos(const CabacSliceTrace &t) {
  int tail = SeBits(t.sliceQpDelta);
  if (t.sliceType == QZ264D_SLICE_P) {
    tail += UeBits(t.cabacInitIdc);
  }
  if (t.deblockingControl) {
    tail += UeBits(t.disableDeblocking);
    if (t.disableDeblocking != 1) {
      tail += SeBits(t.alphaOffsetDiv2) + SeBits(t.betaOffsetDiv2);
    }
  }
  return t.headerEndBits - static_cast<uint32_t>(tail);
}

// Context states at the slice QP from a table of (m, n) (clause 9.3.1.1).
inline void InitStates(const int8_t (*mn)[2], int32_t qp, uint8_t *states) {
  for (int i = 0; i < QZ264D_CABAC_CTX; i++) {
    int pre = ((mn[i][0] * qp) >> 4) + mn[i][1];
    pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
    states[i] = static_cast<uint8_t>(pre <= 63 ? 2 * (63 - pre) : 2 * (pre - 64) + 1);
  }
}

// The P slice t written again with cabac_init_idc idc and slice_qp_delta
// qpDelta, its bins coded from the states of mn at the new slice QP; the
// NAL unit with a 4-byte start code. Empty when the slice cannot be written
// (not P, or a bin record that does not end in one end_of_slice_flag 1).
inline ByteVec RewriteSlice(const CabacSliceTrace &t, uint32_t idc, int32_t qpDelta, const int8_t (*mn)[2]) {
  if (t.sliceType != QZ264D_SLICE_P || t.badContext || t.bins.empty()) {
    return {};
  }
  for (size_t i = 0; i < t.bins.size(); i++) {
    const bool last = i + 1 == t.bins.size();
    if (t.bins[i].kind == kBinTerminate && (t.bins[i].bin == 1) != last) {
      return {};
    }
    if (last && t.bins[i].kind != kBinTerminate) {
      return {};
    }
  }
  BitWriter w;
  const uint32_t pos = InitIdcBitPos(t);
  for (uint32_t b = 0; b < pos; b++) {
    w.U(1, (t.rbsp[b / 8] >> (7 - b % 8)) & 1);
  }
  w.Ue(idc);
  w.Se(qpDelta);
  if (t.deblockingControl) {
    w.Ue(t.disableDeblocking);
    if (t.disableDeblocking != 1) {
      w.Se(t.alphaOffsetDiv2);
      w.Se(t.betaOffsetDiv2);
    }
  }
  while (w.BitCount() % 8) {
    w.U(1, 1);  // cabac_alignment_one_bit
  }
  uint8_t states[QZ264D_CABAC_CTX];
  InitStates(mn, t.picInitQp + qpDelta, states);
  CabacEncoder enc;
  enc.Start();
  for (const CabacBin &b : t.bins) {
    switch (b.kind) {
      case kBinDecision: enc.Decision(&states[b.ctx], b.bin); break;
      case kBinBypass: enc.Bypass(b.bin); break;
      case kBinTerminate: enc.Terminate(b.bin); break;
    }
  }
  for (uint8_t byte : enc.Finish()) {
    w.U(8, byte);
  }
  ByteVec nal = {0, 0, 0, 1, t.nalHeader};
  const ByteVec payload = w.Bytes();
  nal.insert(nal.end(), payload.begin(), payload.end());
  return nal;
}

}  // namespace qz264d_test

#endif
