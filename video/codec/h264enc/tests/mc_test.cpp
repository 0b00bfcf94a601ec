// Motion compensation and reference samples: the border extension of a
// reconstructed picture, quarter-sample luma and eighth-sample chroma
// prediction of every partition against a model of 8.4.2.2 on the unpadded
// picture (clamped positions) and against the decoder's kernels, the half
// samples made on demand, the P-skip prediction and tests, and the
// prediction against what ffmpeg and our decoder reconstruct.
#include "enc_flow_support.h"
#include "mc_test_support.h"

using mctest::ChromaPred;
using mctest::LumaPred;
using mctest::McContext;
using mctest::RefImage;

namespace {

#define QPEL_ROW(W)                                                                                              \
  {McDec_qpel##W##_mc00_c_ext, McDec_qpel##W##_mc10_c_ext, McDec_qpel##W##_mc20_c_ext, McDec_qpel##W##_mc30_c_ext, \
   McDec_qpel##W##_mc01_c_ext, McDec_qpel##W##_mc11_c_ext, McDec_qpel##W##_mc21_c_ext, McDec_qpel##W##_mc31_c_ext, \
   McDec_qpel##W##_mc02_c_ext, McDec_qpel##W##_mc12_c_ext, McDec_qpel##W##_mc22_c_ext, McDec_qpel##W##_mc32_c_ext, \
   McDec_qpel##W##_mc03_c_ext, McDec_qpel##W##_mc13_c_ext, McDec_qpel##W##_mc23_c_ext, McDec_qpel##W##_mc33_c_ext}
const H264K_MC_LUMA_FXN kDecQpel16[16] = QPEL_ROW(16);
const H264K_MC_LUMA_FXN kDecQpel8[16] = QPEL_ROW(8);

std::string Where(int k, int mbx, int mby, int mx, int my) {
  return "partition " + std::to_string(k) + " mb (" + std::to_string(mbx) + "," + std::to_string(mby) + ") mv (" +
         std::to_string(mx) + "," + std::to_string(my) + ")";
}

// Vectors of a macroblock: random ones inside its limits plus the corners
// of the limits (blocks reaching 24 samples beyond the picture edges).
std::vector<std::pair<int, int>> Vectors(const QZ264E_MB_STATE &mb, std::mt19937 &rnd, int count, bool anyFraction) {
  const int16_t *l = mb.asMvLimit;
  std::vector<std::pair<int, int>> v;
  const int minX = l[QZ264E_MVLIM_MIN_X], maxX = l[QZ264E_MVLIM_MAX_X];
  const int minY = l[QZ264E_MVLIM_MIN_Y], maxY = l[QZ264E_MVLIM_MAX_Y];
  // The analysis's vectors: full samples moved by at most one quarter.
  static const int kNear[3] = {0, 1, -1};
  for (int i = 0; i < count; ++i) {
    int x = minX + 4 + (int)(rnd() % (uint32_t)(maxX - minX - 8));
    int y = minY + 4 + (int)(rnd() % (uint32_t)(maxY - minY - 8));
    if (!anyFraction) {
      x = (x & ~3) + kNear[rnd() % 3];
      y = (y & ~3) + kNear[rnd() % 3];
    }
    v.push_back({x, y});
  }
  v.push_back({minX, minY});
  v.push_back({maxX, maxY});
  v.push_back({minX + 1, maxY - 1});
  v.push_back({maxX - 1, minY + 1});
  return v;
}

}  // namespace

TEST(H264EncMc, BorderExtensionReplicatesTheEdgeSamplesOfEachRow) {
  const struct {
    int wMb, hMb;
  } sizes[] = {{1, 1}, {2, 3}, {5, 2}};
  for (const auto &s : sizes) {
    SCOPED_TRACE(std::to_string(s.wMb) + "x" + std::to_string(s.hMb) + " macroblocks");
    McContext c(s.wMb, s.hMb);
    const RefImage img = McContext::RandomImage(c.width(), c.height(), 7u + (uint32_t)s.wMb);
    c.SetReference(img);
    const QZ264E_PICTURE *ref = c.ctx()->fs.pRefPic;
    const int ys = c.lumaStride();
    for (int y = -32; y < c.height() + 32; ++y) {
      for (int x = -32; x < c.width() + 32; ++x) {
        const uint8_t got = ref->apY[0][(size_t)(y + 32) * ys + x + 32];
        ASSERT_EQ(got, img.Y(x, y)) << "luma (" << x << "," << y << ")";
      }
    }
    for (int y = -16; y < c.height() / 2 + 16; ++y) {
      for (int x = -16; x < c.width() / 2 + 16; ++x) {
        for (int p = 0; p < 2; ++p) {
          const uint8_t got = ref->pUV[(size_t)(y + 16) * ys + 32 + 2 * x + p];
          ASSERT_EQ(got, img.C(p, x, y)) << "chroma " << p << " (" << x << "," << y << ")";
        }
      }
    }
  }
}

// Each row's band starts four luma rows above it and ends four rows above the
// next one (those rows change when the next row is filtered): the first row
// extends rows 0..11, a middle row 16r - 4 .. 16r + 11, the last 20 rows.
TEST(H264EncMc, BorderExtensionOfOneRowCoversItsBandOnly) {
  McContext c(2, 3);
  QZ264E_ENCODER *e = c.ctx();
  const int ys = c.lumaStride();
  QZ264E_PICTURE *pic = e->fs.pCurPic;
  uint8_t *originY = pic->apY[0] + (size_t)32 * ys + 32;
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) originY[(size_t)y * ys + x] = (uint8_t)(y + 1);
  }
  auto leftMargin = [&](int y) { return originY[(size_t)y * ys - 1]; };
  const struct {
    int row, first, end;
  } bands[] = {{0, 0, 12}, {1, 12, 28}, {2, 28, 48}};
  for (const auto &b : bands) {
    SCOPED_TRACE("row " + std::to_string(b.row));
    for (int y = 0; y < c.height(); ++y) originY[(size_t)y * ys - 1] = 0;
    QZ264E_FilterHPelRaw(e, b.row);
    for (int y = 0; y < c.height(); ++y) {
      const bool inBand = y >= b.first && y < b.end;
      EXPECT_EQ(leftMargin(y), inBand ? y + 1 : 0) << "row " << y;
    }
  }
  // Without a current picture nothing happens.
  e->fs.pCurPic = nullptr;
  QZ264E_FilterHPelRaw(e, 0);
  QZ264E_FilterHPelRaw(nullptr, 0);
}

TEST(H264EncMc, PadRowEdgesWritesExactlyTheMargins) {
  std::vector<uint8_t> buf(3 * 20, 0xEE);
  for (int r = 0; r < 3; ++r) {
    for (int x = 0; x < 8; ++x) buf[(size_t)r * 20 + 6 + x] = (uint8_t)(10 * r + x);
  }
  const QZ264E_PAD_PARAM p = {4, 8, 2, 20};
  QZ264E_PadRowEdges(buf.data() + 6, &p);
  for (int r = 0; r < 3; ++r) {
    for (int x = 0; x < 20; ++x) {
      uint8_t want = 0xEE;
      if (x >= 6 && x < 14) want = (uint8_t)(10 * r + x - 6);
      if (r < 2 && x >= 2 && x < 6) want = (uint8_t)(10 * r);
      if (r < 2 && x >= 14 && x < 18) want = (uint8_t)(10 * r + 7);
      EXPECT_EQ(buf[(size_t)r * 20 + x], want) << "row " << r << " byte " << x;
    }
  }
}

// Every partition at every fraction, from complete half-sample planes,
// against the standard's interpolation and against the decoder's kernels.
TEST(H264EncMc, LumaPredictionOfEveryPartitionMatchesTheStandard) {
  McContext c(3, 3);
  const RefImage img = McContext::RandomImage(c.width(), c.height(), 11);
  c.SetReference(img);
  c.CompleteHalfPlanes();
  std::mt19937 rnd(5);
  std::vector<uint8_t> dec((size_t)c.lumaStride() * 16);
  for (int mby = 0; mby < 3; ++mby) {
    for (int mbx = 0; mbx < 3; ++mbx) {
      c.SetMacroblock(mbx, mby, 26);
      for (int k = 0; k < 9; ++k) {
        const mctest::PartLayout &l = mctest::Layout(k);
        QZ264E_ME_CTX *me = c.Part(k);
        for (auto v : Vectors(c.mb(), rnd, 6, true)) {
          SCOPED_TRACE(Where(k, mbx, mby, v.first, v.second));
          c.SetPartition(k, me, 0);
          me->stMv[0] = (int16_t)v.first;
          me->stMv[1] = (int16_t)v.second;
          uint8_t out[16 * 32];
          QZ264E_McLuma(me, out);
          const int bx = 16 * mbx + l.x, by = 16 * mby + l.y;
          for (int j = 0; j < l.h; ++j) {
            for (int i = 0; i < l.w; ++i) {
              ASSERT_EQ(out[32 * j + i], LumaPred(img, bx, by, v.first, v.second, i, j)) << i << "," << j;
            }
          }
          if (l.w != l.h) continue;
          const H264K_MC_LUMA_FXN *fx = l.w == 16 ? kDecQpel16 : kDecQpel8;
          const uint8_t *src = me->apRefY[0] + (v.first >> 2) + (int64_t)(v.second >> 2) * c.lumaStride();
          fx[4 * (v.second & 3) + (v.first & 3)](dec.data(), src, c.lumaStride());
          for (int j = 0; j < l.h; ++j) {
            for (int i = 0; i < l.w; ++i) {
              ASSERT_EQ(out[32 * j + i], dec[(size_t)j * c.lumaStride() + i]) << "decoder kernel " << i << "," << j;
            }
          }
        }
      }
    }
  }
}

// The 16x16 compensation of the skip tests makes the h and v samples it
// reads; they are then the standard's b and h samples of the padded picture.
TEST(H264EncMc, SixteenBySixteenMakesItsHalfSamplesOnDemand) {
  McContext c(3, 2);
  const RefImage img = McContext::RandomImage(c.width(), c.height(), 23);
  c.SetReference(img);
  std::mt19937 rnd(9);
  for (int mby = 0; mby < 2; ++mby) {
    for (int mbx = 0; mbx < 3; ++mbx) {
      c.SetMacroblock(mbx, mby, 30);
      QZ264E_ME_CTX *me = c.Part(0);
      for (auto v : Vectors(c.mb(), rnd, 12, false)) {
        SCOPED_TRACE(Where(0, mbx, mby, v.first, v.second));
        me->stMv[0] = (int16_t)v.first;
        me->stMv[1] = (int16_t)v.second;
        uint8_t out[16 * 32];
        QZ264E_McLuma_FQMC(c.ctx(), me, out);
        for (int j = 0; j < 16; ++j) {
          for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(out[32 * j + i], LumaPred(img, 16 * mbx, 16 * mby, v.first, v.second, i, j)) << i << "," << j;
          }
        }
      }
      // The areas made for (1, 1): h over 17 x 16, v over 16 x 16 at the block.
      me->stMv[0] = 1;
      me->stMv[1] = 1;
      uint8_t out[16 * 32];
      QZ264E_McLuma_FQMC(c.ctx(), me, out);
      for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 17; ++i) {
          const int x = 16 * mbx + i, y = 16 * mby + j;
          ASSERT_EQ(me->apRefY[1][i + (int64_t)j * c.lumaStride()], mctest::HalfB(img, x, y)) << "h " << i << "," << j;
          if (i < 16) {
            ASSERT_EQ(me->apRefY[2][i + (int64_t)j * c.lumaStride()], mctest::HalfH(img, x, y))
                << "v " << i << "," << j;
          }
        }
      }
    }
  }
}

TEST(H264EncMc, MacroblockPredictionOfEachPartitionMode) {
  McContext c(3, 3);
  const RefImage img = McContext::RandomImage(c.width(), c.height(), 31);
  c.SetReference(img);
  c.CompleteHalfPlanes();
  std::mt19937 rnd(3);
  // Planar chroma with clamped margins for the decoder's chroma kernels.
  const int cstride = c.width() / 2 + 32;
  std::vector<uint8_t> planar[2];
  for (int p = 0; p < 2; ++p) {
    planar[p].resize((size_t)cstride * (c.height() / 2 + 32));
    for (int y = -16; y < c.height() / 2 + 16; ++y)
      for (int x = -16; x < c.width() / 2 + 16; ++x) planar[p][(size_t)(y + 16) * cstride + x + 16] = img.C(p, x, y);
  }
  std::vector<uint8_t> decC((size_t)cstride * 8);
  const struct {
    int type, part, first, count;  // partition contexts first .. first + count - 1 of the layout
  } modes[] = {{QZ264E_MB_P, QZ264E_PART_16x16, 0, 1},
               {QZ264E_MB_PSKIP, QZ264E_PART_16x16, 0, 1},
               {QZ264E_MB_P, QZ264E_PART_16x8, 1, 2},
               {QZ264E_MB_P, QZ264E_PART_8x16, 3, 2},
               {QZ264E_MB_P8x8, QZ264E_PART_8x8, 5, 4}};
  for (int mby = 0; mby < 3; ++mby) {
    for (int mbx = 0; mbx < 3; ++mbx) {
      c.SetMacroblock(mbx, mby, 26);
      for (const auto &m : modes) {
        for (int iter = 0; iter < 4; ++iter) {
          SCOPED_TRACE("partition " + std::to_string(m.part) + " mb " + std::to_string(mbx) + "," +
                       std::to_string(mby) + " iteration " + std::to_string(iter));
          c.mb().iMbType = m.type;
          c.mb().iPartition = m.part;
          int vec[4][2];
          for (int k = 0; k < m.count; ++k) {
            QZ264E_ME_CTX *me = c.Part(m.first + k);
            c.SetPartition(m.first + k, me, 0);
            // The 16x16 compensation makes its own half samples: it takes the
            // analysis's vectors (no centre samples); the others read the
            // complete planes at any fraction.
            const bool any = m.part != QZ264E_PART_16x16;
            auto v = Vectors(c.mb(), rnd, 1, any)[iter == 0 ? 0 : (size_t)(iter % 5)];
            if (iter == 1) v = {0, 0};  // the zero vector copies the chroma
            if (iter == 2) v = {8 * (k + 1), -4 * k};  // full samples, chroma still interpolated
            me->stMv[0] = (int16_t)v.first;
            me->stMv[1] = (int16_t)v.second;
            vec[k][0] = v.first;
            vec[k][1] = v.second;
          }
          QZ264E_MbMcP(c.ctx());
          for (int k = 0; k < m.count; ++k) {
            const mctest::PartLayout &l = mctest::Layout(m.first + k);
            const int bx = 16 * mbx + l.x, by = 16 * mby + l.y;
            for (int j = 0; j < l.h; ++j) {
              for (int i = 0; i < l.w; ++i) {
                ASSERT_EQ(c.mb().pPredY[32 * (l.y + j) + l.x + i], LumaPred(img, bx, by, vec[k][0], vec[k][1], i, j))
                    << "luma of partition " << k << " at " << i << "," << j;
              }
            }
            for (int j = 0; j < l.h / 2; ++j) {
              for (int i = 0; i < l.w / 2; ++i) {
                const int at = 32 * (l.y / 2 + j) + l.x / 2 + i;
                ASSERT_EQ(c.mb().pPredCb[at], ChromaPred(img, 0, bx / 2, by / 2, vec[k][0], vec[k][1], i, j))
                    << "Cb of partition " << k << " at " << i << "," << j;
                ASSERT_EQ(c.mb().pPredCr[at], ChromaPred(img, 1, bx / 2, by / 2, vec[k][0], vec[k][1], i, j))
                    << "Cr of partition " << k << " at " << i << "," << j;
              }
            }
            if (l.w / 2 != 8 && l.w / 2 != 4) continue;
            for (int p = 0; p < 2; ++p) {
              const uint8_t *src = planar[p].data() + (size_t)(by / 2 + 16 + (vec[k][1] >> 3)) * cstride + bx / 2 +
                                   16 + (vec[k][0] >> 3);
              (l.w == 16 ? McDec_chroma_mc8_c : McDec_chroma_mc4_c)(decC.data(), src, cstride, l.h / 2, vec[k][0] & 7,
                                                                     vec[k][1] & 7);
              const uint8_t *ours = p == 0 ? c.mb().pPredCb : c.mb().pPredCr;
              for (int j = 0; j < l.h / 2; ++j)
                for (int i = 0; i < l.w / 2; ++i)
                  ASSERT_EQ(ours[32 * (l.y / 2 + j) + l.x / 2 + i], decC[(size_t)j * cstride + i])
                      << "decoder chroma kernel, plane " << p << " partition " << k << " at " << i << "," << j;
            }
          }
        }
      }
    }
  }
}

namespace {

// A macroblock in the middle of a 3x3 picture whose reference and source
// the cases set; the skip tests read the 16x16 record and the skip vector.
class SkipMb : public ::testing::Test {
 protected:
  SkipMb() : c_(3, 3) {}

  void Start(const RefImage &ref, int qp, int skipX, int skipY) {
    c_.SetReference(ref);
    c_.SetMacroblock(1, 1, qp);
    c_.mb().stSkipMv[0] = (int16_t)skipX;
    c_.mb().stSkipMv[1] = (int16_t)skipY;
    c_.mb().st16x16.stMv[0] = 77;  // left by the analysis; restored by the tests that keep it
    c_.mb().st16x16.stMv[1] = -33;
    c_.ctx()->rc.bSkipUpdate = 0;
  }
  static RefImage Flat(int w, int h, uint8_t v) {
    RefImage img = McContext::RandomImage(w, h, 1);
    std::fill(img.y.begin(), img.y.end(), v);
    std::fill(img.cb.begin(), img.cb.end(), v);
    std::fill(img.cr.begin(), img.cr.end(), v);
    return img;
  }
  int ClampedX(int x) { return mctest::ClampInt(x, c_.mb().iMvMinX, c_.mb().iMvMaxX); }
  int ClampedY(int y) { return mctest::ClampInt(y, c_.mb().iMvMinY, c_.mb().iMvMaxY); }

  // The prediction in buffer set b (0 prediction, 1 skip) against the model
  // at vector (mx, my).
  void ExpectPrediction(int b, int mx, int my) {
    QZ264E_MB_STATE &mb = c_.mb();
    const uint8_t *y = mb.apPredBuf[b] + (mb.pPredY - mb.apPredBuf[0]);
    const uint8_t *cb = mb.apPredBuf[b] + (mb.pPredCb - mb.apPredBuf[0]);
    const uint8_t *cr = mb.apPredBuf[b] + (mb.pPredCr - mb.apPredBuf[0]);
    const RefImage &img = c_.image();
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) ASSERT_EQ(y[32 * j + i], LumaPred(img, 16, 16, mx, my, i, j)) << i << "," << j;
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(cb[32 * j + i], ChromaPred(img, 0, 8, 8, mx, my, i, j)) << "Cb " << i << "," << j;
        ASSERT_EQ(cr[32 * j + i], ChromaPred(img, 1, 8, 8, mx, my, i, j)) << "Cr " << i << "," << j;
      }
  }

  McContext c_;
};

}  // namespace

TEST_F(SkipMb, CopySkipRecDataPredictsAtTheClampedSkipVector) {
  const struct {
    int x, y;
  } vectors[] = {{0, 0}, {5, -3}, {-7, 13}, {12, -1}, {-4000, 3000}, {4000, -4000}};
  const RefImage ref = McContext::RandomImage(48, 48, 41);
  for (const auto &v : vectors) {
    SCOPED_TRACE(std::to_string(v.x) + "," + std::to_string(v.y));
    Start(ref, 26, v.x, v.y);
    EXPECT_EQ(QZ264E_CopySkipRecData(c_.ctx()), 1u);
    ExpectPrediction(1, ClampedX(v.x), ClampedY(v.y));
    EXPECT_EQ(c_.mb().st16x16.stMv[0], 77);
    EXPECT_EQ(c_.mb().st16x16.stMv[1], -33);
  }
}

// On a flat reference the prediction is flat; one source sample off by e
// gives a 4x4 SATD of 8 |e| in its block.
TEST_F(SkipMb, FastProbeComparesSatdWithTheThresholdsOfTheQp) {
  const struct {
    const char *name;
    int qp, plane, e;
    uint32_t skip;
  } cases[] = {
      {"no difference", 0, 0, 0, 1},       {"luma SATD 64 at QP 0 passes", 0, 0, 8, 1},
      {"luma SATD 72 at QP 0 fails", 0, 0, 9, 0}, {"Cb SATD 40 at QP 0 passes", 0, 1, 5, 1},
      {"Cb SATD 48 at QP 0 fails", 0, 1, 6, 0},   {"Cr SATD 40 at QP 0 passes", 0, 2, 5, 1},
      {"Cr SATD 48 at QP 0 fails", 0, 2, 6, 0},   {"luma SATD 800 at QP 51 passes", 51, 0, 100, 1},
      {"luma SATD 800 at QP 12 fails", 12, 0, 100, 0},
  };
  const RefImage flat = Flat(48, 48, 128);
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    Start(flat, k.qp, -4000, 8);
    RefImage src = flat;
    if (k.plane == 0) src.y[(size_t)16 * 48 + 16 + 5] = (uint8_t)(128 + k.e);
    if (k.plane == 1) src.cb[(size_t)8 * 24 + 8 + 3] = (uint8_t)(128 - k.e);
    if (k.plane == 2) src.cr[(size_t)8 * 24 + 8 + 7] = (uint8_t)(128 + k.e);
    c_.SetSource(src);
    EXPECT_EQ(QZ264E_FastProbeSkipMbP(c_.ctx()), k.skip);
    EXPECT_EQ(c_.mb().st16x16.stMv[0], ClampedX(-4000));
    EXPECT_EQ(c_.mb().st16x16.stMv[1], 8);
    if (k.skip) ExpectPrediction(1, ClampedX(-4000), 8);
  }
}

// Luma residuals whose levels are single +-1 values at known scan
// positions, found with the quantiser of the QP; the decimation scores
// of the standard's table (3 at position 0, 2 at position 2) add up over the
// macroblock and refuse the skip above 5.
TEST_F(SkipMb, FullProbeRefusesLumaScoresAboveFiveAndCodedChroma) {
  const int qp = 26;
  const RefImage flat = Flat(48, 48, 128);
  Start(flat, qp, 0, 0);
  const QZ264E_DSP_FXN &t = c_.ctx()->dsp;
  const QZ264E_QUANT_TABLES &q = c_.ctx()->stQuant;
  // pattern 0: uniform; 1: upper half +d, lower half -d (vertical frequency)
  auto sample = [](int pattern, int d, int x, int y) {
    (void)x;
    return pattern == 0 ? d : (y < 2 ? d : -d);
  };
  auto findAmplitude = [&](int pattern, int pos, int magnitude) {
    for (int d = 1; d < 100; ++d) {
      uint8_t src[8 * 16] = {}, pred[8 * 32] = {};
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          pred[32 * y + x] = 128;
          src[16 * y + x] = (uint8_t)(128 + (x < 4 && y < 4 ? sample(pattern, d, x, y) : 0));
        }
      alignas(16) int16_t coef[64];
      alignas(16) int16_t lv[16];
      t.pfSubDctFourT4(coef, src, 16, pred, 32);
      t.pfQuantFour4x4(coef, q.mf4[QZ264E_Q_INTER_Y][qp], q.rnd4[QZ264E_Q_INTER_Y][qp]);
      t.pfZigzagScan4(lv, coef);
      int nonZero = 0;
      for (int i = 0; i < 16; ++i) nonZero += lv[i] != 0;
      if (nonZero == 1 && abs(lv[pos]) == magnitude) return d;
    }
    ADD_FAILURE() << "no amplitude gives a single level " << magnitude << " at " << pos;
    return 0;
  };
  const int dPos0 = findAmplitude(0, 0, 1), dPos2 = findAmplitude(1, 2, 1), dTwo = findAmplitude(0, 0, 2);
  struct Block {
    int block, pattern, d;  // luma 4x4 block number
  };
  const struct {
    const char *name;
    std::vector<Block> blocks;
    uint32_t skip;
  } cases[] = {
      {"no residual", {}, 1},
      {"one level at position 0: score 3", {{0, 0, dPos0}}, 1},
      {"positions 0 and 2 in two blocks: score 5", {{0, 0, dPos0}, {5, 1, dPos2}}, 1},
      {"position 0 in two 8x8 blocks: score 6", {{0, 0, dPos0}, {15, 0, dPos0}}, 0},
      {"a level of 2: score 9", {{3, 0, dTwo}}, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    Start(flat, qp, 4, -8);
    RefImage src = flat;
    for (const Block &b : k.blocks) {
      const int pos = BLK4x4_IDX_MAP[b.block];
      const int bx = 16 + 4 * (pos & 3), by = 16 + 4 * (pos >> 2);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.y[(size_t)(by + y) * 48 + bx + x] = (uint8_t)(128 + sample(b.pattern, b.d, x, y));
    }
    c_.SetSource(src);
    EXPECT_EQ(QZ264E_ProbeSkipMbP(c_.ctx()), k.skip);
    EXPECT_EQ(c_.mb().st16x16.stMv[0], 77);
    EXPECT_EQ(c_.mb().st16x16.stMv[1], -33);
  }
  // Chroma: an SSD below the threshold passes untested; a DC level or an AC
  // score of 9 refuses.
  const struct {
    const char *name;
    int plane, kind, amplitude;  // kind 0 one sample, 1 uniform, 2 checkerboard
    uint32_t skip;
  } chroma[] = {
      {"one Cb sample off by 3", 0, 0, 3, 1},
      {"Cb offset by 30: DC level", 0, 1, 30, 0},
      {"Cr checkerboard of 60: no DC, AC levels above 1", 1, 2, 60, 0},
  };
  for (const auto &k : chroma) {
    SCOPED_TRACE(k.name);
    Start(flat, qp, 0, 0);
    RefImage src = flat;
    std::vector<uint8_t> &plane = k.plane == 0 ? src.cb : src.cr;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        int v = 128;
        if (k.kind == 0 && x == 2 && y == 5) v += k.amplitude;
        if (k.kind == 1) v += k.amplitude;
        if (k.kind == 2) v += ((x + y) & 1) ? k.amplitude : -k.amplitude;
        plane[(size_t)(8 + y) * 24 + 8 + x] = (uint8_t)v;
      }
    c_.SetSource(src);
    EXPECT_EQ(QZ264E_ProbeSkipMbP(c_.ctx()), k.skip);
  }
}

// A macroblock held at the top QP while the picture's running QP lies above
// it tests its chroma against the threshold of the running QP (at most 18
// above): a uniform chroma offset that refuses the skip at the macroblock's
// own threshold passes once its SSD falls below the running QP's. Below the
// top, or with the running QP at the macroblock's, the own threshold holds.
TEST_F(SkipMb, ChromaThresholdFollowsTheRunningQpPastTheTop) {
  const RefImage flat = Flat(48, 48, 128);
  const int top = 51;
  auto probe = [&](int qp, float runningQp, int offset) {
    Start(flat, qp, 0, 0);
    c_.ctx()->rc.fMaxQp = static_cast<float>(top);
    c_.ctx()->rc.fFrameQp = runningQp;
    RefImage src = flat;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) src.cb[(size_t)(8 + y) * 24 + 8 + x] = (uint8_t)(128 + offset);
    c_.SetSource(src);
    return QZ264E_ProbeSkipMbP(c_.ctx());
  };
  // The smallest offset the top QP's own threshold refuses.
  int offset = 0;
  for (int d = 1; d < 60 && offset == 0; ++d) {
    if (probe(top, top, d) == 0) offset = d;
  }
  ASSERT_NE(offset, 0);
  const int cqp = c_.mb().iChromaQp;
  ASSERT_LT(64 * offset * offset, (int)((JVQ264_lambda2_tab[cqp + 18] + 32) >> 6)) << "offset " << offset;
  const struct {
    const char *name;
    int qp;
    float running;
    uint32_t skip;
  } cases[] = {
      {"at the top, running QP 18 above: its threshold", top, top + 18.0f, 1},
      {"at the top, running QP at it: the own threshold", top, top + 0.0f, 0},
      {"below the top, running QP above: the own threshold", top - 3, top + 18.0f, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(probe(k.qp, k.running, offset), k.skip);
  }
}

// The skip-probe override accepts the candidate untested; the macroblock
// coder then compensates the whole macroblock into the prediction buffers,
// which hold its reconstruction.
TEST_F(SkipMb, OverrideSkipsTheTestsAndCodesTheCompensation) {
  const RefImage ref = McContext::RandomImage(48, 48, 43);
  const RefImage other = McContext::RandomImage(48, 48, 44);
  for (int probe = 0; probe < 2; ++probe) {
    SCOPED_TRACE(probe == 0 ? "fast probe" : "full probe");
    Start(ref, 30, 13, -7);
    c_.SetSource(other);
    c_.ctx()->rc.bSkipUpdate = 1;
    const uint32_t skip = probe == 0 ? QZ264E_FastProbeSkipMbP(c_.ctx()) : QZ264E_ProbeSkipMbP(c_.ctx());
    EXPECT_EQ(skip, 1u);
    QZ264E_MB_STATE &mb = c_.mb();
    mb.iMbType = QZ264E_MB_PSKIP;
    mb.iPartition = QZ264E_PART_16x16;
    mb.bSkipCopy = 1;
    // Whatever the analysis left in the 16x16 record (another reference's
    // planes), the skip predicts from the first reference.
    for (auto &plane : mb.st16x16.apRefY) plane += 8;
    mb.st16x16.pRefUV += 8;
    QZ264E_EncodeMB(c_.ctx());
    EXPECT_EQ(mb.iMbType, QZ264E_MB_PSKIP);
    EXPECT_EQ(mb.uiCbp, 0u);
    EXPECT_EQ(mb.bSkipCopy, 0u);
    EXPECT_EQ(mb.st16x16.stMv[0], 13);
    EXPECT_EQ(mb.st16x16.stMv[1], -7);
    ExpectPrediction(0, 13, -7);
  }
}

// The encoder's inter prediction against real decoders: the test writes a
// stream of its own (an I_PCM IDR picture of random samples, then a P
// picture of P_L0 16x16 macroblocks without residual and of P_Skip
// macroblocks, deblocking off), so that each decoded P macroblock is exactly
// its prediction. ffmpeg and our decoder must give what the encoder's
// macroblock compensation and skip prediction give on the same reference,
// vectors up to 24 samples outside the picture and skip vectors beyond the
// macroblock's limits (clamped by the encoder) included.
namespace {

using mctest::Bits;
using mctest::ByteVec;
using mctest::IdrStream;


struct MbVec {
  bool avail = false;
  int x = 0, y = 0;
};

// 8.4.1.3 for a 16x16 partition, every neighbour inter with reference 0.
void Predictor(const std::vector<MbVec> &mvs, int w, int mbx, int mby, int *px, int *py) {
  auto at = [&](int x, int y) {
    MbVec none;
    if (x < 0 || y < 0 || x >= w) return none;
    return mvs[(size_t)(y * w + x)];
  };
  MbVec a = at(mbx - 1, mby), b = at(mbx, mby - 1), c = at(mbx + 1, mby - 1);
  if (!c.avail) c = at(mbx - 1, mby - 1);
  if (!b.avail && !c.avail && a.avail) {
    *px = a.x;
    *py = a.y;
    return;
  }
  const int n = a.avail + b.avail + c.avail;
  if (n == 1) {
    const MbVec &one = a.avail ? a : (b.avail ? b : c);
    *px = one.x;
    *py = one.y;
    return;
  }
  auto med = [](int p, int q, int r) { return std::max(std::min(p, q), std::min(std::max(p, q), r)); };
  *px = med(a.x, b.x, c.x);
  *py = med(a.y, b.y, c.y);
}

// 8.4.1.1: the P_Skip vector.
void SkipVector(const std::vector<MbVec> &mvs, int w, int mbx, int mby, int *sx, int *sy) {
  *sx = *sy = 0;
  if (mbx == 0 || mby == 0) return;
  const MbVec &a = mvs[(size_t)(mby * w + mbx - 1)], &b = mvs[(size_t)((mby - 1) * w + mbx)];
  if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0)) return;
  Predictor(mvs, w, mbx, mby, sx, sy);
}

}  // namespace

TEST(H264EncMcDecoders, InterPredictionEqualsWhatDecodersReconstruct) {
  const int wMb = 4, hMb = 3, w = 16 * wMb, h = 16 * hMb;
  McContext c(wMb, hMb);
  const RefImage img = McContext::RandomImage(w, h, 57);
  c.SetReference(img);

  const std::vector<ByteVec> idr = IdrStream(img, wMb, hMb, false);

  // Vectors: random inside each macroblock's limits (full samples moved by
  // at most a quarter, or a lone half component), P_Skip at (1, 1) and at
  // (3, 1), whose left and above-left neighbours point 157 quarter samples
  // right: beyond its own limit of 96.
  std::mt19937 rnd(8);
  std::vector<MbVec> mvs((size_t)(wMb * hMb));
  std::vector<bool> skip((size_t)(wMb * hMb), false);
  skip[(size_t)(1 * wMb + 1)] = skip[(size_t)(1 * wMb + 3)] = true;
  Bits p;
  p.Ue(0);
  p.Ue(5);
  p.Ue(0);
  p.U(4, 1);
  p.U(4, 2);
  p.U(1, 0);  // num_ref_idx_active_override_flag
  p.U(1, 0);  // ref_pic_list_modification_flag_l0
  p.U(1, 0);  // adaptive_ref_pic_marking_mode_flag
  p.Se(0);
  p.Ue(1);
  int run = 0;
  static const int kNear[3] = {0, 1, -1};
  for (int mby = 0; mby < hMb; ++mby) {
    for (int mbx = 0; mbx < wMb; ++mbx) {
      MbVec &v = mvs[(size_t)(mby * wMb + mbx)];
      v.avail = true;
      if (skip[(size_t)(mby * wMb + mbx)]) {
        SkipVector(mvs, wMb, mbx, mby, &v.x, &v.y);
        ++run;
        continue;
      }
      const int minX = 4 * (-16 * mbx - 24), maxX = 4 * (16 * (wMb - mbx) + 8);
      const int minY = 4 * (-16 * mby - 24), maxY = 4 * (16 * (hMb - mby) + 8);
      v.x = (minX + 4 + (int)(rnd() % (uint32_t)(maxX - minX - 8))) & ~3;
      v.y = (minY + 4 + (int)(rnd() % (uint32_t)(maxY - minY - 8))) & ~3;
      const int kind = (int)(rnd() % 4);
      if (kind < 2) {
        v.x += kNear[rnd() % 3];
        v.y += kNear[rnd() % 3];
      } else {
        (kind == 2 ? v.x : v.y) += 2;
      }
      if (mbx == 2 && mby <= 1) {
        v.x = 157;
        v.y = mby == 0 ? -8 : 12;
      }
      int px = 0, py = 0;
      v.avail = false;
      Predictor(mvs, wMb, mbx, mby, &px, &py);
      v.avail = true;
      p.Ue((uint32_t)run);
      run = 0;
      p.Ue(0);  // P_L0_16x16
      p.Se(v.x - px);
      p.Se(v.y - py);
      p.Ue(0);  // coded_block_pattern 0
    }
  }
  if (run > 0) p.Ue((uint32_t)run);
  p.Trailing();
  const MbVec &clamped = mvs[(size_t)(1 * wMb + 3)];
  ASSERT_GT(clamped.x, 96) << "the skip vector of (3, 1) should lie beyond its limit";

  std::vector<ByteVec> nals = idr;
  nals.push_back(p.Nal(2, 1));

  // The encoder's prediction of every macroblock.
  ByteVec want((size_t)w * h * 3 / 2);
  for (int mby = 0; mby < hMb; ++mby) {
    for (int mbx = 0; mbx < wMb; ++mbx) {
      const MbVec &v = mvs[(size_t)(mby * wMb + mbx)];
      c.SetMacroblock(mbx, mby, 26);
      QZ264E_MB_STATE &mb = c.mb();
      int buf = 0;
      if (skip[(size_t)(mby * wMb + mbx)]) {
        mb.stSkipMv[0] = (int16_t)v.x;
        mb.stSkipMv[1] = (int16_t)v.y;
        QZ264E_CopySkipRecData(c.ctx());
        buf = 1;
      } else {
        mb.iMbType = QZ264E_MB_P;
        mb.iPartition = QZ264E_PART_16x16;
        mb.st16x16.stMv[0] = (int16_t)v.x;
        mb.st16x16.stMv[1] = (int16_t)v.y;
        QZ264E_MbMcP(c.ctx());
      }
      const uint8_t *py = mb.apPredBuf[buf] + (mb.pPredY - mb.apPredBuf[0]);
      const uint8_t *pcb = mb.apPredBuf[buf] + (mb.pPredCb - mb.apPredBuf[0]);
      const uint8_t *pcr = mb.apPredBuf[buf] + (mb.pPredCr - mb.apPredBuf[0]);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) want[(size_t)(16 * mby + y) * w + 16 * mbx + x] = py[32 * y + x];
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          want[(size_t)w * h + (size_t)(8 * mby + y) * (w / 2) + 8 * mbx + x] = pcb[32 * y + x];
          want[(size_t)w * h * 5 / 4 + (size_t)(8 * mby + y) * (w / 2) + 8 * mbx + x] = pcr[32 * y + x];
        }
    }
  }

  qz264e_flow_test::ExpectSecondPictureDecodes(nals, want, w, h);
}
