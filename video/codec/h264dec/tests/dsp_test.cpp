// Kernel table: which kernel each entry holds in the portable fill and with
// the vector overlay, the decoder's own 4x4 DC predictor, and the feature
// list diagnostic.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "mb_test_support.h"
#include "secbnd.h"

namespace {

using mbtest::TestDecoder;

TEST(DspTable, PortableFillAndVectorOverlay) {
  TestDecoder portable(1, 1);
  TestDecoder vector(1, 1);
  // Set beforehand so that the check below proves the portable setup clears the word and doesn't
  // just find it at 0.
  portable.dec->uiCpuFeatures = 0xFFFFFFFFu;
  init_arch(portable.dec.get(), 0);
  init_arch(vector.dec.get(), 1);
  EXPECT_EQ(portable.dec->uiCpuFeatures, 0u);
  const QZ264D_DSP_FXN &p = portable.dec->dsp;
  const QZ264D_DSP_FXN &v = vector.dec->dsp;

  // One index with the kernel expected in each table. For example 16 + 2 * 4 + 1 is group 1 (8
  // wide), dy 2, dx 1, which is mc12.
  struct McCase {
    int index;
    H264K_MC_LUMA_FXN portable, vector;
  };
  // index = group * 16 + dy * 4 + dx; kernel names are mc<dx><dy>.
  const McCase mc[] = {
      {0, McDec_qpel16_mc00_c_ext, McDec_qpel16_mc00_c_ext},
      {1, McDec_qpel16_mc10_c_ext, McDec_qpel16_mc10_neon_ext},
      {4, McDec_qpel16_mc01_c_ext, McDec_qpel16_mc01_neon_ext},
      {15, McDec_qpel16_mc33_c_ext, McDec_qpel16_mc33_neon_ext},
      {16, McDec_qpel8_mc00_c_ext, McDec_qpel8_mc00_neon_ext},
      {16 + 2 * 4 + 1, McDec_qpel8_mc12_c_ext, McDec_qpel8_mc12_neon_ext},
      {32 + 3, McDec_qpel4_mc30_c_ext, McDec_qpel4_mc30_c_ext},
      {32 + 3 * 4, McDec_qpel4_mc03_c_ext, McDec_qpel4_mc03_c_ext},
      {48 + 2 * 4 + 3, McDec_qpel2_mc32_c_ext, McDec_qpel2_mc32_c_ext},
  };
  // The overlay doesn't replace everything: the 16-wide plain copy and the checked 4-wide and
  // 2-wide kernels stay portable, while the 8-wide plain copy has a vector version.
  for (const McCase &c : mc) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(p.pfMcLuma[c.index], c.portable);
    EXPECT_EQ(v.pfMcLuma[c.index], c.vector);
  }
  // Four block widths with 16 quarter-sample positions each. None may be empty, as an entry missed
  // by both fill steps would be a call through null.
  for (int i = 0; i < 64; ++i) {
    EXPECT_NE(v.pfMcLuma[i], nullptr) << i;
  }
  // Entries 0, 1 and 2 stand for block widths 8, 4 and 2, and the pair table below uses the same
  // order.
  EXPECT_EQ(p.pfMcChromaDec[0], McDec_chroma_mc8_c);
  EXPECT_EQ(p.pfMcChromaDec[2], McDec_chroma_mc2_c);
  EXPECT_EQ(v.pfMcChromaDec[1], McDec_chroma_mc4_neon);
  EXPECT_EQ(p.pfMcCopyMb, McDec_copy_mb_c_ext);
  EXPECT_EQ(v.pfMcCopyMb, McDec_copy_mb_neon_ext);
  EXPECT_EQ(p.pfMcChromaPair[1], McDec_chroma2_mc4_c_ext);
  EXPECT_EQ(v.pfMcChromaPair[0], McDec_chroma2_mc8_neon_ext);
  EXPECT_EQ(v.pfMcChromaPair[2], McDec_chroma2_mc2_neon_ext);

  EXPECT_EQ(p.pfDeblockLumaLt4H, DeblockLumaLt4H_c);
  EXPECT_EQ(p.pfDeblockChromaEq4V, DeblockChromaEq4V_c_ext);
  EXPECT_EQ(v.pfDeblockLumaEq4H, DeblockLumaEq4H_AArch64_neon);
  EXPECT_EQ(v.pfDeblockChromaLt4V, DeblockChromaLt4V_AArch64_neon_ext);
  EXPECT_EQ(p.pfDeblockChromaLt4H2, DeblockChromaLt4H2_c_ext);
  EXPECT_EQ(v.pfDeblockChromaEq4V2, DeblockChromaEq4V2_AArch64_neon_ext);

  EXPECT_EQ(p.pfIdctResAddPred4x4, IdctResAddPred_c_ext);
  EXPECT_EQ(v.pfIdctResAddPred8x8, IdctResAddPred8x8_neon_ext);
  EXPECT_EQ(v.pfLumaDcDequantIdct, WelsLumaDcDequantIdct_ext);
  EXPECT_EQ(v.pfChromaDcIdct, WelsChromaDcIdct_ext);

  // 16x16: DC with both neighbours stays portable under the overlay.
  EXPECT_EQ(p.pfPred16x16[2], WelsI16x16LumaPredDcNA_c_ext);
  EXPECT_EQ(p.pfPred16x16[3], WelsI16x16LumaPredPlane_c_ext);
  EXPECT_EQ(v.pfPred16x16[0], WelsDecoderI16x16LumaPredV_AArch64_neon_ext);
  EXPECT_EQ(v.pfPred16x16[5], WelsDecoderI16x16LumaPredDcLeft_AArch64_neon_ext);
  EXPECT_EQ(v.pfPred16x16[6], WelsI16x16LumaPredDc_c_ext);
  // The predictor without neighbours sits at entry 2 as well as 7; the portable check above reads
  // the first and this one the second.
  EXPECT_EQ(v.pfPred16x16[7], WelsDecoderI16x16LumaPredDcNA_AArch64_neon_ext);

  // Entry 2, the DC mode, stays empty on purpose of the table layout: the DC variants have entries
  // of their own, such as 9 without neighbours and 12 with both. A caller has to pick the variant
  // first.
  EXPECT_EQ(v.pfPred8x8[2], nullptr);
  EXPECT_EQ(v.pfPred8x8[8], WelsI8x8LumaPredHU_c_ext);
  EXPECT_EQ(v.pfPred8x8[9], WelsI8x8LumaPredDcNA_c_ext);
  EXPECT_EQ(v.pfPred8x8[12], WelsI8x8LumaPredDc_c_ext);
  // One function serves both entries, because it chooses the neighbours by a mask at run time.
  EXPECT_EQ(v.pfPred4x4[2], qzdec_intra_4x4_pred_dc);
  EXPECT_EQ(v.pfPred4x4Dc, qzdec_intra_4x4_pred_dc);
  EXPECT_EQ(v.pfPred4x4[3], WelsI4x4LumaPredDDL_c_ext);
  // Chroma modes are numbered differently from 16x16 modes: vertical is entry 2 here but entry 0
  // there, so an index can't be carried from one table to the other.
  EXPECT_EQ(v.pfPredChroma[0], WelsIChromaPredDcNA_c_ext);
  EXPECT_EQ(v.pfPredChroma[1], WelsIChromaPredH_c_ext);
  EXPECT_EQ(v.pfPredChroma[2], WelsIChromaPredV_c_ext);
  EXPECT_EQ(v.pfPredChroma[6], WelsIChromaPredDc_c_ext);
  EXPECT_EQ(v.pfMemcpy, memcpy_s);
  EXPECT_EQ(v.pfMemset, memset_s);
}

TEST(DspTable, EachFillStepWritesOnlyItsEntries) {
  QZ264D_DSP_FXN dsp;
  // Starting from all null makes an entry written by the wrong step visible.
  memset(&dsp, 0, sizeof(dsp));
  InitMcCommon(&dsp);
  // Index 63 is the last luma entry, so the step has reached the end of its table.
  EXPECT_NE(dsp.pfMcLuma[63], nullptr);
  EXPECT_EQ(dsp.pfDeblockLumaLt4H, nullptr);
  EXPECT_EQ(dsp.pfIdctResAddPred4x4, nullptr);
  EXPECT_EQ(dsp.pfPred16x16[0], nullptr);
  EXPECT_EQ(dsp.pfMemcpy, nullptr);
  InitDeblockCommon(&dsp);
  EXPECT_NE(dsp.pfDeblockChromaEq4H, nullptr);
  EXPECT_EQ(dsp.pfPredChroma[1], nullptr);
}

// A 4x4 block inside a small buffer with known neighbours: left column
// 10, 20, 30, 41, row above 100, 101, 102, 104.
struct DcCase {
  // Bit 0 makes the left column available and bit 1 the row above.
  int32_t mask;
  uint8_t value;
};

TEST(DspPred4x4Dc, PicksTheNeighboursByMask) {
  // The left column sums to 101 and the row above to 407. Mask 1 gives 103 >> 2 = 25, mask 2 gives
  // 409 >> 2 = 102 and mask 3 gives 512 >> 3 = 64. Without neighbours the result is the mid value
  // 128.
  const DcCase cases[] = {
      {0, 128},
      {1, (10 + 20 + 30 + 41 + 2) >> 2},
      {2, (100 + 101 + 102 + 104 + 2) >> 2},
      {3, (10 + 20 + 30 + 41 + 100 + 101 + 102 + 104 + 4) >> 3},
      {4 | 8, 128},               // C and D are ignored
      {15, (10 + 20 + 30 + 41 + 100 + 101 + 102 + 104 + 4) >> 3},
  };
  for (const DcCase &c : cases) {
    SCOPED_TRACE(c.mask);
    constexpr int kStride = 8;
    // Six rows of eight bytes: the row above, four rows of the block and one spare row below it.
    uint8_t buf[6 * kStride];
    // 7 differs from each expected value, so a write outside the block shows up.
    memset(buf, 7, sizeof(buf));
    uint8_t *blk = buf + kStride + 1;
    const uint8_t left[4] = {10, 20, 30, 41};
    const uint8_t top[4] = {100, 101, 102, 104};
    for (int i = 0; i < 4; ++i) {
      blk[i * kStride - 1] = left[i];
      blk[i - kStride] = top[i];
    }
    qzdec_intra_4x4_pred_dc(blk, kStride, c.mask);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(blk[y * kStride + x], c.value) << x << "," << y;
      }
      EXPECT_EQ(blk[y * kStride + 4], 7);  // nothing written beside the block
    }
    // First byte of the row below the block, which must be untouched as well.
    EXPECT_EQ(buf[5 * kStride + 1], 7);
  }
}

TEST(DspAsmInfo, ListsTheNamedBitsInOrder) {
  TestDecoder t(1, 1);
  init_arch(t.dec.get(), 1);
  mbtest::ClearLog();
  // The vector setup leaves no named bit set here, so the list after the prefix is empty.
  QZ264D_GetAsmInfo(t.dec.get());
  ASSERT_EQ(mbtest::LogLines().size(), 1u);
  EXPECT_EQ(mbtest::LogLines()[0], "Support Asm: \n");
  EXPECT_EQ(mbtest::LogLevels()[0], QZ264D_LOG_INFO);

  // The names follow the bit numbers upwards, each with a space behind it. There are 29 of them,
  // 32 bits less the three unnamed ones, so SLOW_CTZ for bit 20 comes right after LZCNT for bit
  // 16.
  const std::string all =
      "CACHELINE_32 CACHELINE_64 ALTIVEC MMX MMXEXT SSE SSE2 SSE2_IS_SLOW SSE2_IS_FAST SSE3 SSSE3 "
      "SHUFFLE_IS_FAST STACK_MOD4 SSE4 SSE42 SSE_MISALIGN LZCNT SLOW_CTZ SLOW_ATOM AVX AVX2 XOP CMOV FMA3 BMI1 "
      "BMI2 SLOW_PALIGNR SLOW_PSHUFB SLOW_SHUFFLE ";
  // Checks the expected text itself, so a slip in the joined literals is not mistaken for a
  // decoder error.
  ASSERT_EQ(all.size(), 238u);
  struct Case {
    uint32_t word;
    std::string list;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, all},
      {0x000E0000u, ""}, // bits 17 to 19 have no name
      {(1u << 0) | (1u << 13) | (1u << 31), "CACHELINE_32 SSE4 SLOW_SHUFFLE "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    // The word is written directly, so the result doesn't depend on the machine running the test.
    t.dec->uiCpuFeatures = c.word;
    mbtest::ClearLog();
    QZ264D_GetAsmInfo(t.dec.get());
    ASSERT_EQ(mbtest::LogLines().size(), 1u);
    EXPECT_EQ(mbtest::LogLines()[0], "Support Asm: " + c.list + "\n");
  }
  QZ264D_emms();
}

} // namespace
