// Test support of the macroblock coder, intra analysis and neighbour cache
// tests: a slice context with real kernels, quantiser tables, picture
// buffers and macroblock buffers, a small slice loop, and an independent
// model of the standard's intra decoding (8.3 prediction, 8.5 scaling and
// inverse transforms) that rebuilds each macroblock from its levels.
#ifndef QZ264E_MB_TEST_SUPPORT_H
#define QZ264E_MB_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qz264e_internal.h"

namespace mbtest {

// Tests encode a synthetic picture macroblock by macroblock and decode the result with an
// independent model, so an error in prediction, scaling or transform shows as a differing sample.
// EncContext owns the encoder context and the buffers its pointers refer to; ModelDecoder has
// planes of its own and takes just levels, modes, patterns and QP from the context's macroblock
// state. After FillSource, EncodeIntraPicture analyses, encodes, model-decodes and saves one
// macroblock at a time, and the model has to read that state before the next macroblock reuses it.
// CountMismatches and ReconPsnr then compare the finished pictures.
inline void *TestMalloc(uint32_t, uint32_t size) { return malloc(size); }
inline void TestFree(uint32_t, void *p) { free(p); }
inline void TestLog(uint32_t, int32_t, const char *, ...) {}

// Deterministic source content: a smooth gradient with texture and noise,
// so that every prediction mode wins somewhere.
inline uint8_t SourceSample(int plane, int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so the same plane, position and seed give the same
  // sample on any platform.
  uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ (seed * 83492791u) ^ (uint32_t)(plane * 2654435761u);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // The remainder 0..40 becomes noise of -20..20.
  const int noise = (int)(h % 41) - 20;
  // The ramps grow with the position, so wide pictures saturate: luma at x = 72, y = 0 is already
  // 40 + 216 = 256 before noise. At the origin the two chroma planes start from 110 and 130.
  int v = plane == 0 ? 40 + 3 * x + 2 * y + ((x / 5 + y / 3) % 2) * 30 : 90 + 2 * x - y + plane * 20;
  v += noise;
  return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One slice context with everything the macroblock parts read.
class EncContext {
 public:
  EncContext(int widthMbs, int heightMbs) : wMb_(widthMbs), hMb_(heightMbs) {
    // The context starts zeroed, so a field that neither this constructor nor an init call sets
    // reads as 0 or null.
    enc_ = static_cast<QZ264E_ENCODER *>(calloc(1, sizeof(QZ264E_ENCODER)));
    QZ264E_ENCODER *e = enc_;
    e->cfg.mallocFxn = TestMalloc;
    e->cfg.freeFxn = TestFree;
    e->cfg.logFxn = TestLog;
    e->cfg.iMaxWidth = 16 * widthMbs;
    e->cfg.iMaxHeight = 16 * heightMbs;
    e->cfg.iRefNum = 1;
    e->cfg.iCodedWidth = 16 * widthMbs;
    e->cfg.iCodedHeight = 16 * heightMbs;
    e->cfg.iMbWidth = widthMbs;
    e->cfg.iMbHeight = heightMbs;
    e->cfg.iMbCount = widthMbs * heightMbs;
    // Gives the width plus 64, since 79 + 16n rounded down to a multiple of 16 is 64 + 16n: 3
    // macroblocks give 127 & ~15 = 112. That leaves 32 bytes of margin on either side. Interleaved
    // chroma has as many bytes per row as luma, hence the same stride.
    e->cfg.iLumaStride = (16 + 63 + 16 * widthMbs) & ~15;
    e->cfg.iChromaStride = e->cfg.iLumaStride;
    QZ264E_InitMM(e);
    QZ264E_InitArch(e, nullptr);
    QZ264E_InitQuantizer(e);
    // EXPECT rather than ASSERT, because ASSERT returns from the function with a void value, which
    // a constructor can't do. After a failure construction goes on.
    EXPECT_EQ(QZ264E_InitMB(e), QZ264E_OK);
    QZ264E_InitIntraBlock(e);

    const int w = 16 * widthMbs, h = 16 * heightMbs, mbs = widthMbs * heightMbs;
    // The extra rows are vertical margins: 32 above and below the luma, 16 above and below the
    // chroma. RecY and RecC rely on exactly this layout.
    planeY_.assign((size_t)e->cfg.iLumaStride * (h + 64), 0);
    planeUV_.assign((size_t)e->cfg.iChromaStride * (h / 2 + 32), 0);
    mbType_.assign(mbs, 0);
    mbQp_.assign(mbs, 0);
    mbT8_.assign(mbs, 0);
    mbAvail_.assign(mbs, 0);
    nnz_.assign(16 * mbs, 0);
    refIdx_.assign(mbs, 0);
    // Four vectors per macroblock with two components each, stored flat and viewed below as pairs.
    mv_.assign(4 * mbs * 2, 0);
    cbp_.assign(mbs, 0);
    // The picture record holds raw pointers into the vectors, so none of them may be resized once
    // these are set.
    QZ264E_PICTURE *pic = &e->astPic[0];
    pic->apY[0] = planeY_.data();
    pic->pUV = planeUV_.data();
    pic->pMbType = mbType_.data();
    pic->pMbQp = mbQp_.data();
    pic->pMbT8x8 = mbT8_.data();
    pic->pMbAvail = mbAvail_.data();
    pic->pNnz = nnz_.data();
    pic->pRefIdx = refIdx_.data();
    pic->pMv = reinterpret_cast<int16_t(*)[2]>(mv_.data());
    pic->pCbp = cbp_.data();
    e->fs.pCurPic = pic;
    e->fs.uiFrameType = QZ264E_FRAME_IDR;
    e->fs.bRefFrame = 1;
    e->slice.uiSliceType = QZ264E_SLICE_I;

    srcY_.assign((size_t)w * h, 0);
    srcU_.assign((size_t)w * h / 4, 0);
    srcV_.assign((size_t)w * h / 4, 0);
    e->fs.apSrc[0] = srcY_.data();
    e->fs.apSrc[1] = srcU_.data();
    e->fs.apSrc[2] = srcV_.data();
    e->fs.aiSrcStride[0] = w;
    e->fs.aiSrcStride[1] = w / 2;
    e->fs.aiSrcStride[2] = w / 2;
    QZ264E_InitConstAvail(e);
  }
  // The context is still needed by QZ264E_DestroyMM, so it is freed after that call. The vectors
  // it points into outlive this body, since members are destroyed after it.
  ~EncContext() {
    QZ264E_DestroyMM(enc_);
    free(enc_);
  }
  // A copy would free the same context twice, and its context would still point into the first
  // object's buffers.
  EncContext(const EncContext &) = delete;
  EncContext &operator=(const EncContext &) = delete;

  QZ264E_ENCODER *ctx() const { return enc_; }
  QZ264E_MB_STATE &mb() { return enc_->mb; }
  int widthMbs() const { return wMb_; }
  int heightMbs() const { return hMb_; }
  int width() const { return 16 * wMb_; }
  int height() const { return 16 * hMb_; }

  // Writes the samples in place, so the source pointers held by the context stay valid and it can
  // be called again with another seed.
  void FillSource(uint32_t seed) {
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x) srcY_[(size_t)y * width() + x] = SourceSample(0, x, y, seed);
    for (int y = 0; y < height() / 2; ++y)
      for (int x = 0; x < width() / 2; ++x) {
        srcU_[(size_t)y * width() / 2 + x] = SourceSample(1, x, y, seed);
        srcV_[(size_t)y * width() / 2 + x] = SourceSample(2, x, y, seed);
      }
  }
  uint8_t *srcY() { return srcY_.data(); }
  uint8_t *srcU() { return srcU_.data(); }
  uint8_t *srcV() { return srcV_.data(); }

  // Reconstructed samples of the current picture.
  uint8_t RecY(int x, int y) const {
    // Picture sample (0, 0) lies 32 rows down and 32 bytes in; with a stride of 112 that is byte
    // 32 * 112 + 32 = 3616.
    return planeY_[(size_t)(y + 32) * enc_->cfg.iLumaStride + x + 32];
  }
  // Cb and Cr alternate, so one chroma step is two bytes and plane picks the byte of the pair. The
  // 32-byte left margin therefore holds 16 chroma positions.
  uint8_t RecC(int plane, int x, int y) const {
    return planeUV_[(size_t)(y + 16) * enc_->cfg.iChromaStride + 32 + 2 * x + plane];
  }
  uint8_t *planeY() { return planeY_.data(); }
  uint8_t *planeUV() { return planeUV_.data(); }
  const std::vector<uint8_t> &picMbQp() const { return mbQp_; }
  const std::vector<uint8_t> &picNnz() const { return nnz_; }

 private:
  int wMb_, hMb_;
  QZ264E_ENCODER *enc_;
  std::vector<uint8_t> planeY_, planeUV_, srcY_, srcU_, srcV_;
  std::vector<uint8_t> mbType_, mbQp_, mbT8_, mbAvail_, nnz_;
  std::vector<int8_t> refIdx_;
  std::vector<int16_t> mv_;
  std::vector<uint16_t> cbp_;
};

// Model of the standard's intra macroblock decoding, fed with the levels,
// patterns, modes and QP the encoder leaves for the writer. It keeps its own
// picture and predicts only from samples it has reconstructed itself.
class ModelDecoder {
 public:
  // Both dimensions must be multiples of 16, because the macroblock grid is found by plain
  // division.
  ModelDecoder(int width, int height, int chromaQpOffset = 0)
      : w_(width), h_(height), wMb_(width / 16), cqpOffset_(chromaQpOffset) {
    y_.assign((size_t)w_ * h_, 0);
    c_[0].assign((size_t)w_ * h_ / 4, 0);
    c_[1].assign((size_t)w_ * h_ / 4, 0);
    slice_.assign((size_t)wMb_ * (h_ / 16), -1);
  }

  uint8_t Y(int x, int y) const { return y_[(size_t)y * w_ + x]; }
  uint8_t C(int p, int x, int y) const { return c_[p][(size_t)y * w_ / 2 + x]; }

  // Decodes the current macroblock of ctx (after QZ264E_EncodeMB) as a
  // standard decoder would decode what the writer codes.
  void DecodeMb(const QZ264E_ENCODER *ctx, int sliceId) {
    const QZ264E_MB_STATE &mb = ctx->mb;
    mbx_ = mb.iMbX;
    mby_ = mb.iMbY;
    sliceId_ = sliceId;
    slice_[(size_t)mby_ * wMb_ + mbx_] = -2;  // being decoded
    const int16_t *lv = mb.pLevels->aLevels;
    const int qp = mb.iQp;
    CheckCounts(mb);
    if (mb.iMbType == QZ264E_MB_I16x16) {
      // The mode of a 16x16 macroblock is read from the cache entry of its first 4x4 block.
      Predict16x16(kI16Mode[mb.stCache.acMode[LUMA_SCAN[0]]]);
      int dcm[16];
      Unzig(lv + QZ264E_LV_LUMA_DC, 0, 16, dcm);
      int dc[16];
      LumaDc(dcm, qp, dc);
      for (int i = 0; i < 16; ++i) {
        int c[16];
        // The 15 AC levels are stored from index 0 of the block's slot but belong to scan
        // positions 1..15. For this macroblock type the pattern is all or nothing: any value but
        // 15 means no AC levels.
        if (mb.uiLumaCbp == 15) Unzig(lv + 16 * i, 1, 15, c);
        else memset(c, 0, sizeof(c));
        // Levels are stored in coding order while pos is the raster index of the block: pos 6 is
        // column 2, row 1, so its samples start at (8, 4).
        const int pos = BLK4x4_IDX_MAP[i];
        int d[16];
        Scale(c, qp, d);
        // Must follow Scale, which writes every coefficient and would overwrite the DC value that
        // LumaDc has already scaled.
        d[0] = dc[pos];
        AddResidual(y_.data(), w_, 16 * mbx_ + 4 * (pos & 3), 16 * mby_ + 4 * (pos >> 2), d);
      }
    } else if (mb.iMbType == QZ264E_MB_I4x4) {
      // Each block is predicted and completed before the next one, since later blocks predict from
      // the reconstructed samples of earlier ones.
      for (int i = 0; i < 16; ++i) {
        const int m = mb.stCache.acMode[LUMA_SCAN[i]];
        const int pos = BLK4x4_IDX_MAP[i];
        const int bx = 4 * (pos & 3), by = 4 * (pos >> 2);
        // Modes above 8 are folded into DC; Predict4x4 finds out by itself which neighbours the
        // average can use.
        Predict4x4(i, bx, by, m <= 8 ? m : 2);
        int c[16];
        // One pattern bit covers four consecutive blocks, an 8x8 quarter: block 6 looks at bit 1.
        if ((mb.uiLumaCbp >> (i / 4)) & 1) Unzig(lv + 16 * i, 0, 16, c);
        else memset(c, 0, sizeof(c));
        int d[16];
        Scale(c, qp, d);
        AddResidual(y_.data(), w_, 16 * mbx_ + bx, 16 * mby_ + by, d);
      }
    } else {
      // The failure doesn't stop the decoding: luma keeps what the plane held and chroma is still
      // decoded.
      ADD_FAILURE() << "model decodes intra 4x4 and 16x16 macroblocks only, type " << mb.iMbType;
    }
    DecodeChroma(mb, kChromaMode[mb.iChromaMode]);
    slice_[(size_t)mby_ * wMb_ + mbx_] = sliceId;
  }

  // Inter residual on a prediction the caller gives (whole macroblock).
  void DecodeInterMb(const QZ264E_ENCODER *ctx, const uint8_t *predY, const uint8_t *predCb, const uint8_t *predCr,
                     int predStride) {
    const QZ264E_MB_STATE &mb = ctx->mb;
    mbx_ = mb.iMbX;
    mby_ = mb.iMbY;
    CheckCounts(mb);
    // The prediction goes into the planes first, because AddResidual adds to what is stored there.
    // The slice map isn't touched, so macroblocks decoded this way don't become available for
    // intra prediction.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) SetY(16 * mbx_ + x, 16 * mby_ + y, predY[y * predStride + x]);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        SetC(0, 8 * mbx_ + x, 8 * mby_ + y, predCb[y * predStride + x]);
        SetC(1, 8 * mbx_ + x, 8 * mby_ + y, predCr[y * predStride + x]);
      }
    for (int i = 0; i < 16; ++i) {
      int c[16];
      if ((mb.uiLumaCbp >> (i / 4)) & 1) Unzig(mb.pLevels->aLevels + 16 * i, 0, 16, c);
      else memset(c, 0, sizeof(c));
      int d[16];
      Scale(c, mb.iQp, d);
      const int pos = BLK4x4_IDX_MAP[i];
      AddResidual(y_.data(), w_, 16 * mbx_ + 4 * (pos & 3), 16 * mby_ + 4 * (pos >> 2), d);
    }
    ChromaResidual(mb);
  }

 private:
  // Folds the encoder's mode numbers into the standard's. Entries 4..6 all become DC, which is 2
  // for 16x16 luma and 0 for chroma; the model picks the DC variant from its own availability. The
  // index must lie in 0..6.
  static constexpr int kI16Mode[7] = {0, 1, 2, 3, 2, 2, 2};
  static constexpr int kChromaMode[7] = {0, 1, 2, 3, 0, 0, 0};

  static int Clip1(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
  void SetY(int x, int y, int v) { y_[(size_t)y * w_ + x] = (uint8_t)v; }
  void SetC(int p, int x, int y, int v) { c_[p][(size_t)y * w_ / 2 + x] = (uint8_t)v; }

  // The standard's QPc (Table 8-15).
  static int ChromaQp(int qpi) {
    // Holds the values for 30..51, so 30 gives 29 and 51 gives 39. The caller clamps the index to
    // 0..51 beforehand.
    static const int t[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
    return qpi < 30 ? qpi : t[qpi - 30];
  }
  static int NormAdjust(int m, int x, int y) {
    static const int v[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
    // The factor depends on whether both coordinates are even, both odd or mixed. It is symmetric
    // in x and y, so swapping row and column changes nothing.
    if (x % 2 == 0 && y % 2 == 0) return v[m][0];
    if (x % 2 == 1 && y % 2 == 1) return v[m][1];
    return v[m][2];
  }
  // Inverse zigzag of n levels starting at scan position first into a
  // raster 4x4 array.
  static void Unzig(const int16_t *levels, int first, int n, int c[16]) {
    static const int zz[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
    // Clearing first leaves zeros at positions without a level, such as the DC when first is 1. In
    // that case levels[0] lands in c[1] and levels[1] in c[4]. first + n must not exceed 16.
    memset(c, 0, 16 * sizeof(int));
    for (int k = 0; k < n; ++k) c[zz[first + k]] = levels[k];
  }
  // 8.5.12.1 with flat weights.
  static void Scale(const int c[16], int qp, int d[16]) {
    for (int k = 0; k < 16; ++k) {
      const int ls = 16 * NormAdjust(qp % 6, k % 4, k / 4);
      // From QP 24 on the scaling is exact; below it the result is rounded. A level of 1 at
      // position 0 gives 13 * 16 = 208 at QP 26 and (208 + 1) >> 1 = 104 at QP 20. Multiplying by
      // a power of two avoids shifting a negative value left.
      if (qp >= 24) d[k] = (c[k] * ls) * (1 << (qp / 6 - 4));
      else d[k] = (c[k] * ls + (1 << (3 - qp / 6))) >> (4 - qp / 6);
    }
  }
  // 8.5.10: c raster (row = block row), result dc[4 * row + col].
  static void LumaDc(const int c[16], int qp, int dc[16]) {
    static const int hm[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    int t[16], f[16];
    // Transforms the columns, then the rows. The matrix is its own transpose, so hm serves both
    // passes.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        int s = 0;
        for (int k = 0; k < 4; ++k) s += hm[i][k] * c[4 * k + j];
        t[4 * i + j] = s;
      }
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        int s = 0;
        for (int k = 0; k < 4; ++k) s += t[4 * i + k] * hm[k][j];
        f[4 * i + j] = s;
      }
    const int ls = 16 * NormAdjust(qp % 6, 0, 0);
    for (int k = 0; k < 16; ++k) {
      // The limit is QP 36 here instead of 24, as the DC shift is two bits larger. A single DC
      // level of 1 at QP 26 makes every f equal to 1 and every result (208 + 2) >> 2 = 52.
      if (qp >= 36) dc[k] = (f[k] * ls) * (1 << (qp / 6 - 6));
      else dc[k] = (f[k] * ls + (1 << (5 - qp / 6))) >> (6 - qp / 6);
    }
  }
  // 8.5.12.2, then the sum with the prediction already in the plane.
  static void AddResidual(uint8_t *plane, int stride, int x0, int y0, const int d[16]) {
    int g[16], r[16];
    // Rows go first, then columns. The halving shifts drop bits, so the passes can't be swapped
    // without changing some results.
    for (int i = 0; i < 4; ++i) {
      const int *row = d + 4 * i;
      const int e0 = row[0] + row[2], e1 = row[0] - row[2], e2 = (row[1] >> 1) - row[3], e3 = row[1] + (row[3] >> 1);
      g[4 * i + 0] = e0 + e3;
      g[4 * i + 1] = e1 + e2;
      g[4 * i + 2] = e1 - e2;
      g[4 * i + 3] = e0 - e3;
    }
    for (int j = 0; j < 4; ++j) {
      const int f0 = g[j], f1 = g[4 + j], f2 = g[8 + j], f3 = g[12 + j];
      const int e0 = f0 + f2, e1 = f0 - f2, e2 = (f1 >> 1) - f3, e3 = f1 + (f3 >> 1);
      // Rounding happens once, after both passes. With d[0] = 208 and the rest 0, every residual
      // is (208 + 32) >> 6 = 3.
      r[j] = (e0 + e3 + 32) >> 6;
      r[4 + j] = (e1 + e2 + 32) >> 6;
      r[8 + j] = (e1 - e2 + 32) >> 6;
      r[12 + j] = (e0 - e3 + 32) >> 6;
    }
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint8_t &s = plane[(size_t)(y0 + y) * stride + x0 + x];
        // The clip applies to the sum and not to the residual, as the standard's reconstruction
        // requires.
        s = (uint8_t)Clip1(s + r[4 * y + x]);
      }
  }

  // Availability of a picture sample for the macroblock being decoded;
  // curBlk >= 0: luma 4x4 blocks of this macroblock below curBlk count as
  // decoded.
  bool Avail(int px, int py, int curBlk, int mbSize) const {
    // mbSize is 16 for luma and 8 for chroma; the luma dimensions are scaled to match before the
    // bounds test.
    if (px < 0 || py < 0 || px >= w_ * mbSize / 16 || py >= h_ * mbSize / 16) return false;
    const int mx = px / mbSize, my = py / mbSize;
    const int s = slice_[(size_t)my * wMb_ + mx];
    if (mx == mbx_ && my == mby_) {
      if (curBlk < 0) return false;
      const int lx = px % 16, ly = py % 16;
      // Rebuilds the coding-order number of the block holding the sample. For block 3 the
      // above-right sample is at (8, 3), which belongs to block 4; 4 < 3 is false, so it counts as
      // unavailable although it lies inside the macroblock.
      const int blk = 8 * (ly / 8) + 4 * (lx / 8) + 2 * ((ly % 8) / 4) + (lx % 8) / 4;
      return blk < curBlk;
    }
    // Samples of another slice are unavailable even when they are already decoded.
    return s == sliceId_;
  }

  void Predict4x4(int blk, int bx, int by, int mode) {
    const int x0 = 16 * mbx_ + bx, y0 = 16 * mby_ + by;
    int top[8], left[4], tl = 0;
    const bool hasTop = Avail(x0, y0 - 1, blk, 16);
    const bool hasLeft = Avail(x0 - 1, y0, blk, 16);
    const bool hasTl = Avail(x0 - 1, y0 - 1, blk, 16);
    const bool hasTr = Avail(x0 + 4, y0 - 1, blk, 16);
    for (int k = 0; k < 4; ++k) {
      top[k] = hasTop ? Y(x0 + k, y0 - 1) : 0;
      left[k] = hasLeft ? Y(x0 - 1, y0 + k) : 0;
    }
    // A missing above-right neighbour is replaced by the last sample above the block, as the
    // standard prescribes.
    for (int k = 4; k < 8; ++k) top[k] = hasTr ? Y(x0 + k, y0 - 1) : top[3];
    if (hasTl) tl = Y(x0 - 1, y0 - 1);
    // Row -1 covers the corner and the eight samples above. For any other row x is ignored, so
    // callers must mean column -1.
    auto P = [&](int x, int y) -> int {
      if (y == -1) return x == -1 ? tl : top[x];
      return left[y];
    };
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // The value for DC without neighbours; a mode outside 0..8 would also end up with it.
        int v = 128;
        switch (mode) {
          case 0: v = P(x, -1); break;
          case 1: v = P(-1, y); break;
          case 2: {
            int s = 0;
            if (hasTop && hasLeft) {
              for (int k = 0; k < 4; ++k) s += top[k] + left[k];
              v = (s + 4) >> 3;
            } else if (hasLeft) {
              for (int k = 0; k < 4; ++k) s += left[k];
              v = (s + 2) >> 2;
            } else if (hasTop) {
              for (int k = 0; k < 4; ++k) s += top[k];
              v = (s + 2) >> 2;
            }
            break;
          }
          case 3:
            // The regular filter would need an eighth position above at (3, 3), past the end of
            // top, so the last sample gets weight 3 there.
            v = (x == 3 && y == 3) ? (P(6, -1) + 3 * P(7, -1) + 2) >> 2
                                   : (P(x + y, -1) + 2 * P(x + y + 1, -1) + P(x + y + 2, -1) + 2) >> 2;
            break;
          case 4:
            if (x > y) v = (P(x - y - 2, -1) + 2 * P(x - y - 1, -1) + P(x - y, -1) + 2) >> 2;
            else if (x < y) v = (P(-1, y - x - 2) + 2 * P(-1, y - x - 1) + P(-1, y - x) + 2) >> 2;
            else v = (P(0, -1) + 2 * P(-1, -1) + P(-1, 0) + 2) >> 2;
            break;
          case 5: {
            // z picks the filter along the direction: even values average two samples above, odd
            // ones filter three, -1 uses the corner, and lower values move down the left column.
            // At (0, 2), z is -2 and the samples are left[1], left[0] and the corner.
            const int z = 2 * x - y;
            if (z >= 0 && z % 2 == 0) v = (P(x - (y >> 1) - 1, -1) + P(x - (y >> 1), -1) + 1) >> 1;
            else if (z > 0) v = (P(x - (y >> 1) - 2, -1) + 2 * P(x - (y >> 1) - 1, -1) + P(x - (y >> 1), -1) + 2) >> 2;
            else if (z == -1) v = (P(-1, 0) + 2 * P(-1, -1) + P(0, -1) + 2) >> 2;
            else v = (P(-1, y - 1) + 2 * P(-1, y - 2) + P(-1, y - 3) + 2) >> 2;
            break;
          }
          case 6: {
            // Mode 5 with the roles of x and y exchanged, so the left column takes the place of
            // the row above.
            const int z = 2 * y - x;
            if (z >= 0 && z % 2 == 0) v = (P(-1, y - (x >> 1) - 1) + P(-1, y - (x >> 1)) + 1) >> 1;
            else if (z > 0) v = (P(-1, y - (x >> 1) - 2) + 2 * P(-1, y - (x >> 1) - 1) + P(-1, y - (x >> 1)) + 2) >> 2;
            else if (z == -1) v = (P(-1, 0) + 2 * P(-1, -1) + P(0, -1) + 2) >> 2;
            else v = (P(x - 1, -1) + 2 * P(x - 2, -1) + P(x - 3, -1) + 2) >> 2;
            break;
          }
          case 7:
            if (y % 2 == 0) v = (P(x + (y >> 1), -1) + P(x + (y >> 1) + 1, -1) + 1) >> 1;
            else v = (P(x + (y >> 1), -1) + 2 * P(x + (y >> 1) + 1, -1) + P(x + (y >> 1) + 2, -1) + 2) >> 2;
            break;
          case 8: {
            // Reads nothing but the four left samples. Once z passes 5 the direction runs off
            // their end and left[3] is repeated; at 5 it gets weight 3.
            const int z = x + 2 * y;
            if (z < 5 && z % 2 == 0) v = (P(-1, y + (x >> 1)) + P(-1, y + (x >> 1) + 1) + 1) >> 1;
            else if (z < 5) v = (P(-1, y + (x >> 1)) + 2 * P(-1, y + (x >> 1) + 1) + P(-1, y + (x >> 1) + 2) + 2) >> 2;
            else if (z == 5) v = (P(-1, 2) + 3 * P(-1, 3) + 2) >> 2;
            else v = P(-1, 3);
            break;
          }
        }
        SetY(x0 + x, y0 + y, v);
      }
  }

  void Predict16x16(int mode) {
    const int x0 = 16 * mbx_, y0 = 16 * mby_;
    const bool hasTop = Avail(x0, y0 - 1, -1, 16), hasLeft = Avail(x0 - 1, y0, -1, 16);
    // Index -1 yields the corner from either accessor. Neither checks availability, so vertical,
    // horizontal and plane modes require that the encoder chose them with those neighbours
    // present.
    auto T = [&](int x) { return x < 0 ? (int)Y(x0 - 1, y0 - 1) : (int)Y(x0 + x, y0 - 1); };
    auto L = [&](int y) { return y < 0 ? (int)Y(x0 - 1, y0 - 1) : (int)Y(x0 - 1, y0 + y); };
    int dc = 128;
    if (mode == 2) {
      int s = 0;
      if (hasTop && hasLeft) {
        for (int k = 0; k < 16; ++k) s += T(k) + L(k);
        dc = (s + 16) >> 5;
      } else if (hasLeft) {
        for (int k = 0; k < 16; ++k) s += L(k);
        dc = (s + 8) >> 4;
      } else if (hasTop) {
        for (int k = 0; k < 16; ++k) s += T(k);
        dc = (s + 8) >> 4;
      }
    }
    int a = 0, b = 0, c = 0;
    if (mode == 3) {
      int hh = 0, vv = 0;
      for (int k = 0; k < 8; ++k) {
        // At k = 7 the subtracted sample is the corner, so plane mode needs the left, top and
        // corner samples together.
        hh += (k + 1) * (T(8 + k) - T(6 - k));
        vv += (k + 1) * (L(8 + k) - L(6 - k));
      }
      a = 16 * (L(15) + T(15));
      // Slopes are in 1/32 sample. A top row rising by 1 per sample gives hh = 408 and b = (2040 +
      // 32) >> 6 = 32, which is one step per sample after the final shift by 5.
      b = (5 * hh + 32) >> 6;
      c = (5 * vv + 32) >> 6;
    }
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        int v = dc;
        if (mode == 0) v = T(x);
        else if (mode == 1) v = L(y);
        else if (mode == 3) v = Clip1((a + b * (x - 7) + c * (y - 7) + 16) >> 5);
        SetY(x0 + x, y0 + y, v);
      }
  }

  void PredictChroma(int p, int mode) {
    const int x0 = 8 * mbx_, y0 = 8 * mby_;
    const bool hasTop = Avail(x0, y0 - 1, -1, 8), hasLeft = Avail(x0 - 1, y0, -1, 8);
    auto T = [&](int x) { return x < 0 ? (int)C(p, x0 - 1, y0 - 1) : (int)C(p, x0 + x, y0 - 1); };
    auto L = [&](int y) { return y < 0 ? (int)C(p, x0 - 1, y0 - 1) : (int)C(p, x0 - 1, y0 + y); };
    for (int yb = 0; yb < 8; yb += 4)
      for (int xb = 0; xb < 8; xb += 4) {
        int dc = 128, st = 0, sl = 0;
        for (int k = 0; k < 4; ++k) {
          if (hasTop) st += T(xb + k);
          if (hasLeft) sl += L(yb + k);
        }
        // Chroma DC is chosen per 4x4 block. The two diagonal blocks average both edges; the
        // top-right one prefers the samples above it and the bottom-left one the samples to its
        // left, each falling back to the other edge.
        if ((xb == 0 && yb == 0) || (xb == 4 && yb == 4)) {
          if (hasTop && hasLeft) dc = (st + sl + 4) >> 3;
          else if (hasLeft) dc = (sl + 2) >> 2;
          else if (hasTop) dc = (st + 2) >> 2;
        } else if (xb == 4 && yb == 0) {
          if (hasTop) dc = (st + 2) >> 2;
          else if (hasLeft) dc = (sl + 2) >> 2;
        } else {
          if (hasLeft) dc = (sl + 2) >> 2;
          else if (hasTop) dc = (st + 2) >> 2;
        }
        int a = 0, b = 0, c = 0;
        if (mode == 3) {
          int hh = 0, vv = 0;
          for (int k = 0; k < 4; ++k) {
            hh += (k + 1) * (T(4 + k) - T(2 - k));
            vv += (k + 1) * (L(4 + k) - L(2 - k));
          }
          a = 16 * (L(7) + T(7));
          // The factor 34 makes up for the shorter edge: a rise of 1 per sample gives hh = 60 and
          // again b = 32.
          b = (34 * hh + 32) >> 6;
          c = (34 * vv + 32) >> 6;
        }
        for (int y = yb; y < yb + 4; ++y)
          for (int x = xb; x < xb + 4; ++x) {
            int v = dc;
            if (mode == 1) v = L(y);
            else if (mode == 2) v = T(x);
            else if (mode == 3) v = Clip1((a + b * (x - 3) + c * (y - 3) + 16) >> 5);
            SetC(p, x0 + x, y0 + y, v);
          }
      }
  }

  void ChromaResidual(const QZ264E_MB_STATE &mb) {
    // The offset is added to the luma QP and the sum is clamped to 0..51 before the table lookup,
    // so QP 1 with offset -3 uses 0.
    const int qpc = ChromaQp(mb.iQp + cqpOffset_ < 0 ? 0 : mb.iQp + cqpOffset_ > 51 ? 51 : mb.iQp + cqpOffset_);
    for (int p = 0; p < 2; ++p) {
      const int16_t *dcl = mb.pLevels->aLevels + (p == 0 ? QZ264E_LV_CB_DC : QZ264E_LV_CR_DC);
      int c[4] = {0, 0, 0, 0};
      // The chroma pattern has three steps: 0 codes nothing, 1 the DC levels, 2 DC and AC levels.
      // The DC therefore has to be handled separately from the AC.
      if (mb.uiChromaCbp >= 1)
        for (int k = 0; k < 4; ++k) c[k] = dcl[k];
      const int f[4] = {c[0] + c[1] + c[2] + c[3], c[0] - c[1] + c[2] - c[3], c[0] + c[1] - c[2] - c[3],
                        c[0] - c[1] - c[2] + c[3]};
      const int ls = 16 * NormAdjust(qpc % 6, 0, 0);
      for (int k = 0; k < 4; ++k) {
        int ac[16];
        // Blocks 0..3 are Cb and 4..7 Cr, so Cr block 2 starts 16 * 6 = 96 levels into the AC
        // area.
        if (mb.uiChromaCbp == 2) Unzig(mb.pLevels->aLevels + QZ264E_LV_CHROMA_AC + 16 * (4 * p + k), 1, 15, ac);
        else memset(ac, 0, sizeof(ac));
        int d[16];
        Scale(ac, qpc, d);
        // Set after Scale for the same reason as luma DC, but without rounding. One DC level of 1
        // in c[0] at chroma QP 26 gives 208 * 16 >> 5 = 104 in all four blocks.
        d[0] = (f[k] * ls * (1 << (qpc / 6))) >> 5;
        AddResidual(c_[p].data(), w_ / 2, 8 * mbx_ + 4 * (k & 1), 8 * mby_ + 4 * (k >> 1), d);
      }
    }
  }

  void DecodeChroma(const QZ264E_MB_STATE &mb, int mode) {
    PredictChroma(0, mode);
    PredictChroma(1, mode);
    ChromaResidual(mb);
  }

  // The writer codes the cached counts: they must be the levels' counts of
  // every coded block and 0 for blocks that are not coded.
  static void CheckCounts(const QZ264E_MB_STATE &mb) {
    const int16_t *lv = mb.pLevels->aLevels;
    for (int i = 0; i < 16; ++i) {
      int expect = 0;
      // A 16x16 macroblock counts its 15 AC levels per block; the DC levels are left out of these
      // counts.
      if (mb.iMbType == QZ264E_MB_I16x16) {
        if (mb.uiLumaCbp == 15) expect = QZ264E_GetNonZeroCount(lv + 16 * i, 15);
      } else if ((mb.uiLumaCbp >> (i / 4)) & 1) {
        expect = QZ264E_GetNonZeroCount(lv + 16 * i, 16);
      }
      EXPECT_EQ(mb.stCache.aucNnz[SCAN[i]], expect) << "luma block " << i;
    }
    for (int k = 0; k < 8; ++k) {
      // Chroma DC levels don't count either, so with pattern 1 the expected count is still 0.
      const int expect =
          mb.uiChromaCbp == 2 ? QZ264E_GetNonZeroCount(lv + QZ264E_LV_CHROMA_AC + 16 * k, 15) : 0;
      EXPECT_EQ(mb.stCache.aucNnz[SCAN[16 + k]], expect) << "chroma block " << k;
    }
  }

  int w_, h_, wMb_, cqpOffset_;
  int mbx_ = 0, mby_ = 0, sliceId_ = 0;
  std::vector<uint8_t> y_, c_[2];
  // Slice number of each macroblock, -1 while not decoded. It isn't cleared between pictures, so
  // each picture needs a new model; otherwise old entries would make macroblocks to the right look
  // available.
  std::vector<int> slice_;
};

// Per-macroblock hook between analysis and encoding (force a decision).
using Decide = std::function<void(EncContext &, int mbX, int mbY)>;

// Runs the intra slice loop (without writer) over the picture: slices start
// at the given macroblock indices; every macroblock is decoded by the model
// right after encoding. qpOf gives the QP of each macroblock.
inline void EncodeIntraPicture(EncContext &ec, ModelDecoder &model, const std::vector<int> &sliceStarts,
                               const std::function<int(int)> &qpOf, const Decide &decide = nullptr) {
  QZ264E_ENCODER *ctx = ec.ctx();
  const int w = ec.widthMbs(), n = ec.widthMbs() * ec.heightMbs();
  // The list must contain index 0. Before the first start the id would be -1, which is the model's
  // mark for macroblocks not yet decoded, and Avail would accept them as neighbours.
  int sliceId = -1;
  for (int idx = 0; idx < n; ++idx) {
    const int x = idx % w, y = idx / w;
    for (size_t s = 0; s < sliceStarts.size(); ++s) {
      if (sliceStarts[s] == idx) {
        // The position in the list serves as the slice id, so it is unique for distinct starts and
        // matches the model's availability test.
        sliceId = (int)s;
        ctx->slice.iFirstMbIdx = idx;
        ctx->slice.iFirstMbX = x;
        ctx->slice.uiFirstMbY = (uint32_t)y;
        QZ264E_InvalidLeftMbInfo(ctx, qpOf(idx));
      }
    }
    QZ264E_MBUpdateInfo(ctx, x, y, qpOf(idx));
    QZ264E_AnalyseIMB(ctx);
    // Runs after the analysis so that a test can replace its decision, and before the encoding so
    // that the replacement is what gets coded.
    if (decide) decide(ec, x, y);
    QZ264E_EncodeMB(ctx);
    model.DecodeMb(ctx, sliceId);
    QZ264E_MBSaveInfo(ctx);
    // The row is closed once its last macroblock has been saved, even when a slice goes on into
    // the next row.
    if (x == w - 1) QZ264E_MBLineUpdate(ctx);
  }
}

// Number of luma, Cb and Cr samples where the encoder's picture and the
// model differ; the first difference is reported.
inline int CountMismatches(const EncContext &ec, const ModelDecoder &model) {
  int bad = 0;
  for (int y = 0; y < ec.height(); ++y)
    for (int x = 0; x < ec.width(); ++x)
      if (ec.RecY(x, y) != model.Y(x, y)) {
        // The counter is shared by all planes: after a luma difference no chroma difference is
        // reported, but each one still counts in the result.
        if (bad++ == 0) ADD_FAILURE() << "luma differs at " << x << "," << y << ": " << (int)ec.RecY(x, y)
                                      << " vs " << (int)model.Y(x, y);
      }
  for (int p = 0; p < 2; ++p)
    for (int y = 0; y < ec.height() / 2; ++y)
      for (int x = 0; x < ec.width() / 2; ++x)
        if (ec.RecC(p, x, y) != model.C(p, x, y)) {
          if (bad++ == 0) ADD_FAILURE() << "chroma " << p << " differs at " << x << "," << y;
        }
  return bad;
}

// PSNR of the reconstruction (all three planes) against the source.
inline double ReconPsnr(EncContext &ec) {
  // n ends up as 3/2 of the luma sample count, so each chroma sample weighs as much as a luma
  // sample.
  double se = 0;
  int n = 0;
  for (int y = 0; y < ec.height(); ++y)
    for (int x = 0; x < ec.width(); ++x, ++n) {
      const int d = ec.RecY(x, y) - ec.srcY()[y * ec.width() + x];
      se += d * d;
    }
  for (int p = 0; p < 2; ++p)
    for (int y = 0; y < ec.height() / 2; ++y)
      for (int x = 0; x < ec.width() / 2; ++x, ++n) {
        const uint8_t *src = p == 0 ? ec.srcU() : ec.srcV();
        const int d = ec.RecC(p, x, y) - src[y * ec.width() / 2 + x];
        se += d * d;
      }
  // An exact match returns 99 instead of dividing by zero. If every sample is off by 1, se / n is
  // 1 and the result is about 48.13 dB.
  return se == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 * n / se);
}

}  // namespace mbtest

#endif
