// Test support of the motion compensation, motion search and skip-probe
// tests: a slice context (mbtest::EncContext) with a reference picture of
// its own (full and half-sample luma planes, interleaved chroma, the
// per-macroblock arrays), partition contexts set up as the inter analysis
// sets them, and a model of the standard's inter prediction (8.4.2.2) that
// reads the unpadded reference with clamped sample positions.
#ifndef QZ264E_MC_TEST_SUPPORT_H
#define QZ264E_MC_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "mb_test_support.h"
#include "qz264e_internal.h"

namespace mctest {

inline int Clip1(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A picture's samples without margins: the model reads it with clamped
// positions, which is what 8.4.2.2 prescribes for positions outside it.
struct RefImage {
  int w = 0, h = 0;
  std::vector<uint8_t> y, cb, cr;
  uint8_t Y(int x, int yy) const { return y[(size_t)ClampInt(yy, 0, h - 1) * w + ClampInt(x, 0, w - 1)]; }
  uint8_t C(int p, int x, int yy) const {
    const std::vector<uint8_t> &c = p == 0 ? cb : cr;
    return c[(size_t)ClampInt(yy, 0, h / 2 - 1) * (w / 2) + ClampInt(x, 0, w / 2 - 1)];
  }
};

// 8.4.2.2.1: luma sample at full position (xi, yi) and fraction (fx, fy).
inline int Tap(int a, int b, int c, int d, int e, int f) { return a - 5 * b + 20 * c + 20 * d - 5 * e + f; }
inline int B1(const RefImage &r, int x, int y) {
  return Tap(r.Y(x - 2, y), r.Y(x - 1, y), r.Y(x, y), r.Y(x + 1, y), r.Y(x + 2, y), r.Y(x + 3, y));
}
inline int H1(const RefImage &r, int x, int y) {
  return Tap(r.Y(x, y - 2), r.Y(x, y - 1), r.Y(x, y), r.Y(x, y + 1), r.Y(x, y + 2), r.Y(x, y + 3));
}
inline int HalfB(const RefImage &r, int x, int y) { return Clip1((B1(r, x, y) + 16) >> 5); }
inline int HalfH(const RefImage &r, int x, int y) { return Clip1((H1(r, x, y) + 16) >> 5); }
inline int HalfJ(const RefImage &r, int x, int y) {
  const int j1 = Tap(B1(r, x, y - 2), B1(r, x, y - 1), B1(r, x, y), B1(r, x, y + 1), B1(r, x, y + 2), B1(r, x, y + 3));
  return Clip1((j1 + 512) >> 10);
}
inline int LumaSample(const RefImage &r, int xi, int yi, int fx, int fy) {
  const int G = r.Y(xi, yi);
  auto avg = [](int a, int b) { return (a + b + 1) >> 1; };
  const int b = fx || fy ? HalfB(r, xi, yi) : 0;
  const int h = fx || fy ? HalfH(r, xi, yi) : 0;
  switch (4 * fy + fx) {
    case 0: return G;
    case 1: return avg(G, b);
    case 2: return b;
    case 3: return avg(r.Y(xi + 1, yi), b);
    case 4: return avg(G, h);
    case 5: return avg(b, h);
    case 6: return avg(b, HalfJ(r, xi, yi));
    case 7: return avg(b, HalfH(r, xi + 1, yi));
    case 8: return h;
    case 9: return avg(h, HalfJ(r, xi, yi));
    case 10: return HalfJ(r, xi, yi);
    case 11: return avg(HalfJ(r, xi, yi), HalfH(r, xi + 1, yi));
    case 12: return avg(r.Y(xi, yi + 1), h);
    case 13: return avg(h, HalfB(r, xi, yi + 1));
    case 14: return avg(HalfJ(r, xi, yi), HalfB(r, xi, yi + 1));
    default: return avg(HalfH(r, xi + 1, yi), HalfB(r, xi, yi + 1));
  }
}
// Luma prediction sample (i, j) of a block at luma position (bx, by) with
// quarter-sample vector (mx, my).
inline int LumaPred(const RefImage &r, int bx, int by, int mx, int my, int i, int j) {
  return LumaSample(r, bx + i + (mx >> 2), by + j + (my >> 2), mx & 3, my & 3);
}
// 8.4.2.2.2: chroma prediction sample (i, j) of a block at chroma position
// (cx, cy), luma vector (mx, my) in eighth chroma samples.
inline int ChromaPred(const RefImage &r, int p, int cx, int cy, int mx, int my, int i, int j) {
  const int xi = cx + i + (mx >> 3), yi = cy + j + (my >> 3);
  const int fx = mx & 7, fy = my & 7;
  const int A = r.C(p, xi, yi), B = r.C(p, xi + 1, yi), C = r.C(p, xi, yi + 1), D = r.C(p, xi + 1, yi + 1);
  return ((8 - fx) * (8 - fy) * A + fx * (8 - fy) * B + (8 - fx) * fy * C + fx * fy * D + 32) >> 6;
}

// Partition layout of the inter analysis: shape, cost size, chroma size,
// offset and cache cell.
struct PartLayout {
  int shape, size, csize, x, y, cell, w, h;
};
inline const PartLayout &Layout(int k) {
  static const PartLayout kParts[9] = {
      {0, QZ264E_BLK_16x16, QZ264E_BLK_8x8, 0, 0, 5, 16, 16}, {1, QZ264E_BLK_16x8, QZ264E_BLK_8x4, 0, 0, 5, 16, 8},
      {1, QZ264E_BLK_16x8, QZ264E_BLK_8x4, 0, 8, 9, 16, 8},   {2, QZ264E_BLK_8x16, QZ264E_BLK_4x8, 0, 0, 5, 8, 16},
      {2, QZ264E_BLK_8x16, QZ264E_BLK_4x8, 8, 0, 6, 8, 16},   {3, QZ264E_BLK_8x8, QZ264E_BLK_4x4, 0, 0, 5, 8, 8},
      {3, QZ264E_BLK_8x8, QZ264E_BLK_4x4, 8, 0, 6, 8, 8},     {3, QZ264E_BLK_8x8, QZ264E_BLK_4x4, 0, 8, 9, 8, 8},
      {3, QZ264E_BLK_8x8, QZ264E_BLK_4x4, 8, 8, 10, 8, 8},
  };
  return kParts[k];
}

// A slice context with a reference picture (record 1) and the current
// picture (record 0, from EncContext).
class McContext {
 public:
  McContext(int wMb, int hMb) : base_(wMb, hMb) {
    QZ264E_ENCODER *e = ctx();
    const size_t lumaBytes = (size_t)e->cfg.iLumaStride * (base_.height() + 64);
    const size_t chromaBytes = (size_t)e->cfg.iChromaStride * (base_.height() / 2 + 32);
    for (auto &p : refY_) p.assign(lumaBytes, 0x5A);
    refUV_.assign(chromaBytes, 0xA5);
    const int mbs = wMb * hMb;
    refIdx_.assign(mbs, -1);
    refMv_.assign(8 * mbs, 0);
    QZ264E_PICTURE *ref = &e->astPic[1];
    for (int k = 0; k < 4; ++k) ref->apY[k] = refY_[k].data();
    ref->pUV = refUV_.data();
    ref->pRefIdx = refIdx_.data();
    ref->pMv = reinterpret_cast<int16_t(*)[2]>(refMv_.data());
    ref->iFrameType = QZ264E_FRAME_IDR;
    e->fs.pRefPic = ref;
    e->fs.uiFrameType = QZ264E_FRAME_P;
    e->slice.uiSliceType = QZ264E_SLICE_P;
    image_.w = base_.width();
    image_.h = base_.height();
    QZ264E_InitAnalysis(e);  // the cost kernels of the partition contexts
  }

  QZ264E_ENCODER *ctx() const { return base_.ctx(); }
  QZ264E_MB_STATE &mb() { return base_.mb(); }
  mbtest::EncContext &base() { return base_; }
  const RefImage &image() const { return image_; }
  int width() const { return base_.width(); }
  int height() const { return base_.height(); }
  int lumaStride() const { return ctx()->cfg.iLumaStride; }
  uint8_t *RefOriginY(int plane) { return refY_[plane].data() + (size_t)32 * lumaStride() + 32; }
  uint8_t *RefOriginUV() { return refUV_.data() + (size_t)16 * ctx()->cfg.iChromaStride + 32; }

  // Sets the reference picture's samples (interior), extends its borders
  // with the encoder's row-by-row extension and clears the half planes.
  void SetReference(const RefImage &img) {
    image_ = img;
    QZ264E_ENCODER *e = ctx();
    const int ys = e->cfg.iLumaStride, cs = e->cfg.iChromaStride;
    for (int y = 0; y < height(); ++y) {
      memcpy(RefOriginY(0) + (size_t)y * ys, &img.y[(size_t)y * width()], (size_t)width());
    }
    for (int y = 0; y < height() / 2; ++y) {
      for (int x = 0; x < width() / 2; ++x) {
        RefOriginUV()[(size_t)y * cs + 2 * x] = img.cb[(size_t)y * width() / 2 + x];
        RefOriginUV()[(size_t)y * cs + 2 * x + 1] = img.cr[(size_t)y * width() / 2 + x];
      }
    }
    QZ264E_PICTURE *cur = e->fs.pCurPic;
    e->fs.pCurPic = &e->astPic[1];
    for (int r = 0; r < base_.heightMbs(); ++r) QZ264E_FilterHPelRaw(e, r);
    e->fs.pCurPic = cur;
    for (int k = 1; k < 4; ++k) memset(refY_[k].data(), 0x5A, refY_[k].size());
  }

  // Makes all half-sample planes over the area vectors may reach, for the
  // compensation that reads complete planes.
  void CompleteHalfPlanes() {
    const int ys = lumaStride();
    const int64_t off = -28 - (int64_t)28 * ys;
    ctx()->dsp.pfHpelFilter(RefOriginY(1) + off, RefOriginY(2) + off, RefOriginY(3) + off, RefOriginY(0) + off, ys,
                            width() + 56, height() + 56);
  }

  // Random picture content; smooth = a low-frequency pattern that a
  // gradient search can follow.
  static RefImage RandomImage(int w, int h, uint32_t seed) {
    RefImage img;
    img.w = w;
    img.h = h;
    std::mt19937 rnd(seed);
    img.y.resize((size_t)w * h);
    img.cb.resize((size_t)w * h / 4);
    img.cr.resize((size_t)w * h / 4);
    for (auto &v : img.y) v = (uint8_t)rnd();
    for (auto &v : img.cb) v = (uint8_t)rnd();
    for (auto &v : img.cr) v = (uint8_t)rnd();
    return img;
  }

  // Puts the macroblock at (mbX, mbY) and the slice context's position
  // state, the vector limits of the inter analysis and the partition
  // contexts on it. The current macroblock's source is the given picture.
  void SetMacroblock(int mbX, int mbY, int qp) {
    QZ264E_ENCODER *e = ctx();
    QZ264E_MB_STATE *m = &e->mb;
    m->iMbX = mbX;
    m->iMbY = mbY;
    m->iMbIdx = mbY * base_.widthMbs() + mbX;
    m->iQp = qp;
    m->iPrevQp = qp;
    m->iChromaQp = CHROMA_QP_TABLE[qp];
    m->iLambda = QP_LAMBDA_TABLE[qp];
    m->pMvCost = e->stQuant.apMvCost[qp];
    const int W = base_.widthMbs(), H = base_.heightMbs();
    auto limits = [](int pos, int count, int16_t *out) {
      const int lo = 4 * (-16 * pos - 24), hi = 4 * (16 * (count - pos) + 8);
      out[0] = (int16_t)lo;
      out[1] = (int16_t)hi;
      out[2] = (int16_t)ClampInt(lo, -512, 512);
      out[3] = (int16_t)ClampInt(hi, -512, 512);
      out[4] = (int16_t)(out[2] + 20);
      out[5] = (int16_t)(out[3] - 20);
    };
    limits(mbX, W, m->asMvLimit);
    limits(mbY, H, m->asMvLimit + 6);
    m->iMvMinX = m->asMvLimit[QZ264E_MVLIM_MIN_X];
    m->iMvMaxX = m->asMvLimit[QZ264E_MVLIM_MAX_X];
    m->iMvMinY = m->asMvLimit[QZ264E_MVLIM_MIN_Y];
    m->iMvMaxY = m->asMvLimit[QZ264E_MVLIM_MAX_Y];
    m->pRecY = e->astPic[0].apY[0] + (int64_t)(mbY * 16 + 32) * e->cfg.iLumaStride + mbX * 16 + 32;
    for (int k = 0; k < 9; ++k) SetPartition(k, Part(k), 0);
  }

  // The source block of the current macroblock (luma 16x16, Cb, Cr).
  void SetSource(const RefImage &img) {
    QZ264E_MB_STATE *m = &mb();
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) m->pSrcBlock[16 * y + x] = img.Y(16 * m->iMbX + x, 16 * m->iMbY + y);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        m->pSrcBlock[256 + 16 * y + x] = img.C(0, 8 * m->iMbX + x, 8 * m->iMbY + y);
        m->pSrcBlock[256 + 16 * y + 8 + x] = img.C(1, 8 * m->iMbX + x, 8 * m->iMbY + y);
      }
  }

  // Partition context k of the layout table: 0 the 16x16 record, 1..8 the
  // halves and blocks (kept in astPart[0..3] by shape, as the decision uses
  // them; 16x8 and 8x16 share astPart[0..1]).
  QZ264E_ME_CTX *Part(int k) {
    if (k == 0) return &mb().st16x16;
    if (k <= 2) return &mb().astPart[k - 1];
    if (k <= 4) return &mb().astPart[k - 3];
    return &mb().astPart[k - 5];
  }

  // Partition context k as the analysis sets it up, on reference ref with
  // a zero predictor and no cost yet.
  void SetPartition(int k, QZ264E_ME_CTX *me, int ref) {
    QZ264E_ENCODER *e = ctx();
    const QZ264E_MB_STATE *m = &e->mb;
    const PartLayout &l = Layout(k);
    const int ys = e->cfg.iLumaStride, cs = e->cfg.iChromaStride;
    const QZ264E_PICTURE *pic = e->fs.pRefPic + ref;
    QZ264E_InitMeBlock(e, me, k);
    const int64_t lumaOff = (int64_t)(m->iMbY * 16 + 32 + l.y) * ys + m->iMbX * 16 + 32 + l.x;
    for (int p = 0; p < 4; ++p) me->apRefY[p] = pic->apY[p] + lumaOff;
    me->pRefUV = pic->pUV + (int64_t)(m->iMbY * 8 + 16 + l.y / 2) * cs + m->iMbX * 16 + 32 + l.x;
    me->iRefIdx = ref;
    SetPredictor(me, 0, 0);
    me->iMvCost = 0;
  }

  void SetPredictor(QZ264E_ME_CTX *me, int px, int py) {
    me->stMvp[0] = (int16_t)px;
    me->stMvp[1] = (int16_t)py;
    me->pusMvCostX = mb().pMvCost - px;
    me->pusMvCostY = mb().pMvCost - py;
  }

  int MvCost(const QZ264E_ME_CTX *me, int x, int y) const { return me->pusMvCostX[x] + me->pusMvCostY[y]; }

 private:
  mbtest::EncContext base_;
  std::vector<uint8_t> refY_[4], refUV_;
  std::vector<int8_t> refIdx_;
  std::vector<int16_t> refMv_;
  RefImage image_;
};

using ByteVec = std::vector<uint8_t>;

// Bit writer of the test's own stream (7.2 syntax descriptors).
class Bits {
 public:
  void U(int n, uint32_t v) {
    for (int i = n - 1; i >= 0; --i) Bit((v >> i) & 1u);
  }
  void Ue(uint32_t v) {
    const uint32_t x = v + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    U(len, 0);
    U(len + 1, x);
  }
  void Se(int32_t v) { Ue(v > 0 ? (uint32_t)(2 * v - 1) : (uint32_t)(-2 * v)); }
  void Align() {
    while (n_ != 0) Bit(0);
  }
  void Trailing() {
    Bit(1);
    Align();
  }
  // The NAL unit with start code and emulation prevention (7.4.1).
  ByteVec Nal(int refIdc, int type) const {
    ByteVec out = {0, 0, 0, 1, (uint8_t)((refIdc << 5) | type)};
    int zeros = 0;
    for (uint8_t b : bytes_) {
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  void Bit(uint32_t b) {
    cur_ = (uint8_t)((cur_ << 1) | b);
    if (++n_ == 8) {
      bytes_.push_back(cur_);
      cur_ = 0;
      n_ = 0;
    }
  }
  ByteVec bytes_;
  uint8_t cur_ = 0;
  int n_ = 0;
};

// SPS, PPS and an I_PCM IDR picture of img (deblocking off); high: High
// profile with transform_8x8_mode_flag.
inline std::vector<ByteVec> IdrStream(const RefImage &img, int wMb, int hMb, bool high) {
  Bits sps;
  sps.U(8, high ? 100 : 66);
  sps.U(8, 0);
  sps.U(8, 30);
  sps.Ue(0);
  if (high) {
    sps.Ue(1);    // chroma_format_idc
    sps.Ue(0);    // bit_depth_luma_minus8
    sps.Ue(0);    // bit_depth_chroma_minus8
    sps.U(1, 0);  // qpprime_y_zero_transform_bypass_flag
    sps.U(1, 0);  // seq_scaling_matrix_present_flag
  }
  sps.Ue(0);  // log2_max_frame_num_minus4
  sps.Ue(0);  // pic_order_cnt_type
  sps.Ue(0);  // log2_max_pic_order_cnt_lsb_minus4
  sps.Ue(1);  // max_num_ref_frames
  sps.U(1, 0);
  sps.Ue(wMb - 1);
  sps.Ue(hMb - 1);
  sps.U(1, 1);
  sps.U(1, 1);
  sps.U(1, 0);
  sps.U(1, 0);
  sps.Trailing();
  Bits pps;
  pps.Ue(0);
  pps.Ue(0);
  pps.U(1, 0);
  pps.U(1, 0);
  pps.Ue(0);
  pps.Ue(0);
  pps.Ue(0);
  pps.U(1, 0);
  pps.U(2, 0);
  pps.Se(0);
  pps.Se(0);
  pps.Se(0);
  pps.U(1, 1);  // deblocking_filter_control_present_flag
  pps.U(1, 0);
  pps.U(1, 0);
  if (high) {
    pps.U(1, 1);  // transform_8x8_mode_flag
    pps.U(1, 0);  // pic_scaling_matrix_present_flag
    pps.Se(0);    // second_chroma_qp_index_offset
  }
  pps.Trailing();
  Bits idr;
  idr.Ue(0);
  idr.Ue(7);
  idr.Ue(0);
  idr.U(4, 0);
  idr.Ue(0);
  idr.U(4, 0);
  idr.U(1, 0);
  idr.U(1, 0);
  idr.Se(0);
  idr.Ue(1);  // disable_deblocking_filter_idc
  for (int mby = 0; mby < hMb; ++mby)
    for (int mbx = 0; mbx < wMb; ++mbx) {
      idr.Ue(25);  // I_PCM
      idr.Align();
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) idr.U(8, img.Y(16 * mbx + x, 16 * mby + y));
      for (int p = 0; p < 2; ++p)
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) idr.U(8, img.C(p, 8 * mbx + x, 8 * mby + y));
    }
  idr.Trailing();
  return {sps.Nal(3, 7), pps.Nal(3, 8), idr.Nal(3, 5)};
}

}  // namespace mctest

#endif
