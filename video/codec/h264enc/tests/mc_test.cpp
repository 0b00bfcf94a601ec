// Motion compensation and reference samples: the border extension of a
// reconstructed picture, quarter-sample luma and eighth-sample chroma
// prediction of every partition against a model of 8.4.2.2 on the unpadded
// picture (clamped positions) and against the decoder's kernels, the half
// samples made on demand, and the P-skip prediction and tests.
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
            auto v = Vectors(c.mb(), rnd, 1, true)[iter == 0 ? 0 : (size_t)(iter % 5)];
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
          }
        }
      }
    }
  }
}
