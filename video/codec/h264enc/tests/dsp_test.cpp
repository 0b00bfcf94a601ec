// Kernel table of an encoder instance: the entries after QZ264E_InitArch,
// the portable fill before the overlay, the block-size order of the per-size
// arrays (checked by what each kernel measures or writes), the feature word,
// the alignment unit and the messages of QZ264E_InitArch and
// QZ264E_GetAsmInfo.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "qz264e_internal.h"

namespace {

// One message as the log callback received it, already formatted, so a test compares the finished
// text and covers the format string and its arguments together.
struct LogLine {
  uint32_t channel;
  int32_t level;
  std::string text;
};

// The log callback has no user pointer, only a channel number, so the captured lines sit in a
// static that every test here shares. Nothing empties it by itself: a test that counts lines has
// to start from a cleared list. There is no lock, so messages must come from one thread at a time.
std::vector<LogLine> &Lines() {
  static std::vector<LogLine> lines;
  return lines;
}

// Has the variadic signature of logFxn. The text is cut at 255 characters plus the terminator,
// which is ample for the messages compared below; a longer expected text would need a larger
// buffer.
void Capture(uint32_t channel, int32_t level, const char *fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  Lines().push_back({channel, level, text});
}

// All other fields stay zero or null, so this record only suits calls that need a channel and a
// log callback. The channel is nonzero so that a message which lost its channel can be told from
// one that forwarded it.
IQZ264E_INIT_PARAM InitParam() {
  IQZ264E_INIT_PARAM p{};
  p.uiChannelID = 0x59;
  p.logFxn = Capture;
  return p;
}

// Only the addresses of this function and the next serve the tests, as marks to recognise later.
// Their signatures must follow the kernel types of the arrays they are stored in.
void Sentinel(const uint8_t *, int32_t, const uint8_t *const *, int32_t, int32_t *) {}
void SentinelIntra(const uint8_t *, uint8_t *, uint32_t *) {}

// Each test gets its own instance, so entries filled by one test cannot satisfy the checks of
// another. The parentheses in the new expression value-initialise the instance, which is what
// gives the checks for null entries a defined start.
class KernelTable : public ::testing::Test {
 protected:
  void SetUp() override {
    enc_.reset(new QZ264E_ENCODER());
    // The list outlives the fixture, and QZ264E_InitArch logs in several tests, so leftovers would
    // break the test that expects exactly one line.
    Lines().clear();
  }
  std::unique_ptr<QZ264E_ENCODER> enc_;
};

// Compares inside EXPECT_TRUE so that a failure names the entry and the kernel as written in the
// source instead of printing two addresses. The parentheses matter: one caller passes a
// conditional expression, and without them == would bind before the ?: operator.
#define EXPECT_ENTRY(entry, kernel) EXPECT_TRUE((entry) == (kernel)) << #entry " is not " #kernel

// Compares the table by function address, so both the kernel and its index are fixed here.
// Replacing a C kernel by a NEON one, or moving an entry, means changing the expected arrays as
// well.
TEST_F(KernelTable, EveryEntryAfterCreate) {
  QZ264E_DSP_FXN &t = enc_->dsp;
  // The active arrays belong to the analysis set-up.
  for (int32_t i = 0; i < QZ264E_BLK_SIZES; ++i) {
    // The marks have to be in place before QZ264E_InitArch runs. Finding them again afterwards
    // proves that it left these arrays alone, which a check for null could not tell from an entry
    // being reset.
    t.pfMeCostM3[i] = Sentinel;
    t.pfMeCostM4[i] = Sentinel;
  }
  // Iterates by reference because the assignment must reach the table; the loop that reads the
  // marks back can take copies.
  for (QZ264E_INTRA_COST_M3_FXN &f : t.pfIntraCostM3) {
    f = SentinelIntra;
  }
  const IQZ264E_INIT_PARAM init = InitParam();
  QZ264E_InitArch(enc_.get(), &init);

  // The index is the H.264 prediction mode for the first four entries: vertical, horizontal, DC,
  // plane. Entries 4 to 6 are the DC variants for blocks that lack the top neighbours, the left
  // ones or both.
  const H264K_ENC_PRED_FXN p16[7] = {WelsI16x16PredV_AArch64_neon,     WelsI16x16PredH_AArch64_neon,
                                     WelsI16x16PredDc_AArch64_neon,    WelsI16x16PredPlane_AArch64_neon,
                                     WelsI16x16PredDcLeft_AArch64_neon, WelsI16x16PredDcTop_AArch64_neon,
                                     WelsI16x16PredDc128_c_ext};
  // Entries 0 to 8 follow the nine H.264 4x4 modes, and 9 to 11 are the DC variants for missing
  // neighbours. NEON and C kernels are mixed here: entries 5 to 8 are C, while the 8x8 table has
  // NEON kernels at the same indices.
  const H264K_ENC_PRED_FXN p4[12] = {WelsI4x4PredV_AArch64_neon,   WelsI4x4PredH_AArch64_neon,
                                     WelsI4x4PredDc_AArch64_neon,  WelsI4x4PredDDL_AArch64_neon,
                                     WelsI4x4PredDDR_AArch64_neon, WelsI4x4PredVR_c_ext,
                                     WelsI4x4PredHD_c_ext,         WelsI4x4PredVL_c_ext,
                                     WelsI4x4PredHU_c_ext,         WelsI4x4PredDcLeft_c_ext,
                                     WelsI4x4PredDcTop_AArch64_neon, WelsI4x4PredDc128_c_ext};
  // Chroma numbers its modes differently from 16x16 luma: index 0 is DC and index 2 is vertical,
  // so a luma mode must not be used to index this array.
  const H264K_ENC_PRED_FXN pc[7] = {WelsIPredChromaDc_AArch64_neon,     WelsIPredChromaH_AArch64_neon,
                                    WelsIPredChromaV_AArch64_neon,      WelsIPredChromaPlane_AArch64_neon,
                                    WelsIPredChromaDcLeft_AArch64_neon, WelsIPredChromaDcTop_AArch64_neon,
                                    WelsIPredChromaDc128_c_ext};
  const H264K_ENC_PRED8x8_FXN p8[12] = {WelsI8x8PredV_AArch64_neon,   WelsI8x8PredH_AArch64_neon,
                                        WelsI8x8PredDc_AArch64_neon,  WelsI8x8PredDDL_AArch64_neon,
                                        WelsI8x8PredDDR_AArch64_neon, WelsI8x8PredVR_AArch64_neon,
                                        WelsI8x8PredHD_AArch64_neon,  WelsI8x8PredVL_AArch64_neon,
                                        WelsI8x8PredHU_AArch64_neon,  WelsI8x8PredDcLeft_c_ext,
                                        WelsI8x8PredDcTop_c_ext,      WelsI8x8PredDc128_c_ext};
  for (int32_t i = 0; i < 12; ++i) {
    SCOPED_TRACE("intra entry " + std::to_string(i));
    // The 16x16 and chroma lists have seven entries against twelve for 4x4 and 8x8, so index 7
    // would already read past their end.
    if (i < 7) {
      EXPECT_ENTRY(t.pfIntraPred16x16[i], p16[i]);
      EXPECT_ENTRY(t.pfIntraPredChroma[i], pc[i]);
    }
    EXPECT_ENTRY(t.pfIntraPred4x4[i], p4[i]);
    EXPECT_ENTRY(t.pfIntraPred8x8[i], p8[i]);
  }
  EXPECT_ENTRY(t.pfIntraPred8x8Filter, WelsI8x8PredFilter_c_ext);

  const H264K_METRIC_FXN sad[7] = {WelsSampleSad16x16_AArch64_neon, WelsSampleSad16x8_AArch64_neon,
                                   WelsSampleSad8x16_AArch64_neon,  WelsSampleSad8x8_AArch64_neon,
                                   WelsSampleSad8x4_AArch64_neon,   WelsSampleSad4x8_AArch64_neon,
                                   WelsSampleSad4x4_AArch64_neon};
  // Indices 4 and 5, the 8x4 and 4x8 blocks, keep the C kernels; the other five sizes are NEON.
  const H264K_METRIC_FXN satd[7] = {WelsSampleSatd16x16_AArch64_neon, WelsSampleSatd16x8_AArch64_neon,
                                    WelsSampleSatd8x16_AArch64_neon,  WelsSampleSatd8x8_AArch64_neon,
                                    WelsSampleSatd8x4_c,              WelsSampleSatd4x8_c,
                                    WelsSampleSatd4x4_AArch64_neon};
  const H264K_METRIC_FXN ssd[7] = {WelsSampleSsd16x16_AArch64_neon, WelsSampleSsd16x8_AArch64_neon,
                                   WelsSampleSsd8x16_AArch64_neon,  WelsSampleSsd8x8_AArch64_neon,
                                   WelsSampleSsd8x4_AArch64_neon,   WelsSampleSsd4x8_AArch64_neon,
                                   WelsSampleSsd4x4_AArch64_neon};
  const H264K_METRIC_MULTI_FXN sadM3[7] = {WelsSampleSad16x16M3_AArch64_neon, WelsSampleSad16x8M3_AArch64_neon,
                                           WelsSampleSad8x16M3_AArch64_neon,  WelsSampleSad8x8M3_AArch64_neon,
                                           WelsSampleSad8x4M3_AArch64_neon,   WelsSampleSad4x8M3_AArch64_neon,
                                           WelsSampleSad4x4M3_AArch64_neon};
  // All multi-candidate SATD entries are C kernels, here and in satdM4, even for sizes whose
  // single-candidate SATD is NEON.
  const H264K_METRIC_MULTI_FXN satdM3[7] = {WelsSampleSatd16x16M3_c, WelsSampleSatd16x8M3_c, WelsSampleSatd8x16M3_c,
                                            WelsSampleSatd8x8M3_c,   WelsSampleSatd8x4M3_c,  WelsSampleSatd4x8M3_c,
                                            WelsSampleSatd4x4M3_c};
  const H264K_METRIC_MULTI_FXN sadM4[7] = {WelsSampleSad16x16M4_AArch64_neon, WelsSampleSad16x8M4_AArch64_neon,
                                           WelsSampleSad8x16M4_AArch64_neon,  WelsSampleSad8x8M4_AArch64_neon,
                                           WelsSampleSad8x4M4_AArch64_neon,   WelsSampleSad4x8M4_AArch64_neon,
                                           WelsSampleSad4x4M4_AArch64_neon};
  const H264K_METRIC_MULTI_FXN satdM4[7] = {WelsSampleSatd16x16M4_c, WelsSampleSatd16x8M4_c, WelsSampleSatd8x16M4_c,
                                            WelsSampleSatd8x8M4_c,   WelsSampleSatd8x4M4_c,  WelsSampleSatd4x8M4_c,
                                            WelsSampleSatd4x4M4_c};
  // The expected arrays hold seven entries each, so a larger QZ264E_BLK_SIZES needs longer lists
  // before this loop may run.
  for (int32_t i = 0; i < QZ264E_BLK_SIZES; ++i) {
    SCOPED_TRACE("size index " + std::to_string(i));
    EXPECT_ENTRY(t.pfSad[i], sad[i]);
    EXPECT_ENTRY(t.pfSadDup[i], sad[i]);
    EXPECT_ENTRY(t.pfSatd[i], satd[i]);
    EXPECT_ENTRY(t.pfSsd[i], ssd[i]);
    EXPECT_ENTRY(t.pfSadM3[i], sadM3[i]);
    EXPECT_ENTRY(t.pfSatdM3[i], satdM3[i]);
    EXPECT_ENTRY(t.pfSadM4[i], sadM4[i]);
    EXPECT_ENTRY(t.pfSatdM4[i], satdM4[i]);
    EXPECT_ENTRY(t.pfMeCostM3[i], Sentinel);
    EXPECT_ENTRY(t.pfMeCostM4[i], Sentinel);
  }
  // Uses the first four block-size indices, the sizes with both sides of at least 8 samples. Only
  // the 8x8 entry is a NEON kernel.
  EXPECT_ENTRY(t.pfSa8d[0], WelsSampleSat8d_16x16_c);
  EXPECT_ENTRY(t.pfSa8d[1], WelsSampleSat8d_16x8_c);
  EXPECT_ENTRY(t.pfSa8d[2], WelsSampleSat8d_8x16_c);
  EXPECT_ENTRY(t.pfSa8d[3], WelsSampleSatd8_8x8_AArch64_neon);

  // These arrays have an order of their own: 16x16, 8x8, chroma, 4x4. Index 3 means 4x4 here but
  // 8x8 in the per-size arrays, so the two kinds of index must not be mixed.
  EXPECT_ENTRY(t.pfIntraSadM3[0], IPredict_V_H_DC_SAD_16x16_M3_neon_arch64);
  EXPECT_ENTRY(t.pfIntraSadM3[1], IPredict_V_H_DC_SAD_8x8_M3_neon_arch64);
  EXPECT_ENTRY(t.pfIntraSadM3[2], IPredict_V_H_DC_SAD_Chroma_M3_neon_arch64);
  EXPECT_ENTRY(t.pfIntraSadM3[3], IPredict_V_H_DC_SAD_4x4_M3_neon_arch64);
  EXPECT_ENTRY(t.pfIntraSatdM3[0], IPredict_V_H_DC_SATD_16x16_M3_neon_arch64);
  EXPECT_ENTRY(t.pfIntraSatdM3[1], IPredict_V_H_DC_SATD_8x8_M3_neon_arch64);
  EXPECT_ENTRY(t.pfIntraSatdM3[2], IPredict_V_H_DC_SATD_Chroma_M3_neon_arch64);
  EXPECT_ENTRY(t.pfIntraSatdM3[3], IPredict_V_H_DC_SATD_4x4_M3_neon_arch64);
  for (QZ264E_INTRA_COST_M3_FXN f : t.pfIntraCostM3) {
    EXPECT_ENTRY(f, SentinelIntra);
  }
  EXPECT_ENTRY(t.pfVar16x16, WelsCalVarBlk16x16_AArch64_neon);
  EXPECT_ENTRY(t.pfVar8x8, WelsCalVarBlk8x8_AArch64_neon);

  EXPECT_ENTRY(t.pfSubDctT4, WelsSubDctT4_AArch64_neon);
  EXPECT_ENTRY(t.pfSubDctFourT4, WelsSubDctFourT4_AArch64_neon);
  EXPECT_ENTRY(t.pfSubDctFourFourT4, WelsSubDctFourFourT4_AArch64_neon);
  EXPECT_ENTRY(t.pfSubDct8x8K8, WelsSubDct8x8K8_AArch64_neon);
  EXPECT_ENTRY(t.pfSubDct16x16K8, WelsSubDct16x16K8_AArch64_neon);
  EXPECT_ENTRY(t.pfAddIDct4x4K4, WelsAddIDct4x4K4_AArch64_neon);
  EXPECT_ENTRY(t.pfAddIDct8x8K4, WelsAddIDct8x8K4_AArch64_neon);
  EXPECT_ENTRY(t.pfAddIDct16x16K4, WelsAddIDct16x16K4_AArch64_neon);
  EXPECT_ENTRY(t.pfAddIDct8x8K8, WelsAddIDct8x8K8_AArch64_neon);
  EXPECT_ENTRY(t.pfAddIDct16x16K8, WelsAddIDct16x16K8_c);
  EXPECT_ENTRY(t.pfDct2x2Dc, WelsDct2x2Dc_c);
  EXPECT_ENTRY(t.pfDct4x4Dc, WelsDct4x4Dc_AArch64_neon);
  EXPECT_ENTRY(t.pfIDct4x4Dc, WelsIDct4x4Dc_AArch64_neon);
  // This entry exists only after QZ264E_InitArch; the portable fill leaves it null, as the next
  // test checks.
  EXPECT_ENTRY(t.pfAddIDct16x16Dc, WelsAddIDct16x16DC_AArch64_neon);
  EXPECT_ENTRY(t.pfSub8x8DctDc, WelsSub8x8DCT_Dc_AArch64_neon);
  EXPECT_ENTRY(t.pfZigzagScan4, WelsZigzagScan4_AArch64_neon_ext);
  EXPECT_ENTRY(t.pfZigzagScan8, WelsZigzagScan8_AArch64_neon_ext);
  EXPECT_ENTRY(t.pfZigzagScan4Ac, WelsZigzagScan4Ac_c);
  EXPECT_ENTRY(t.pfZigzagScan2Dc, WelsZigzagScan2Dc_c);
  EXPECT_ENTRY(t.pfQuant4x4, WelsQuant4x4Ex_AArch64_neon);
  EXPECT_ENTRY(t.pfQuant8x8, WelsQuant8x8Ex_AArch64_neon);
  EXPECT_ENTRY(t.pfQuant4x4Dc, WelsQuant4x4DcEx_AArch64_neon);
  EXPECT_ENTRY(t.pfQuant2x2Dc, WelsQuant2x2DcEx_AArch64_neon);
  EXPECT_ENTRY(t.pfDequant4x4, WelsDequant4x4Ex_AArch64_neon);
  EXPECT_ENTRY(t.pfDequant8x8, WelsDequant8x8Ex_AArch64_neon);
  EXPECT_ENTRY(t.pfDequant4x4Dc, WelsDequant4x4DcEx_AArch64_neon);
  EXPECT_ENTRY(t.pfDequant2x2Dc, WelsDequant2x2DcEx_c);
  EXPECT_ENTRY(t.pfQuantFour4x4, WelsQuantFour4x4Ex_AArch64_neon);
  EXPECT_ENTRY(t.pfDecimateScore15, WelsDecimateScore15Ex_c);
  EXPECT_ENTRY(t.pfDecimateScore16, WelsDecimateScore16Ex_c);
  EXPECT_ENTRY(t.pfDecimateScore64, WelsDecimateScore64Ex_c);

  const H264K_PIXEL_AVG_FXN avg[7] = {WelsPixelAvg16x16_Ex_AArch64_neon, WelsPixelAvg16x8_Ex_AArch64_neon,
                                      WelsPixelAvg8x16_Ex_AArch64_neon,  WelsPixelAvg8x8_Ex_AArch64_neon,
                                      WelsPixelAvg8x4_Ex_AArch64_neon,   WelsPixelAvg4x8_Ex_AArch64_neon,
                                      WelsPixelAvg4x4_Ex_AArch64_neon};
  // Ten slots but only seven block sizes: slots 7 to 9 must be null, and the conditional also
  // keeps avg from being read beyond index 6.
  for (int32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE("average " + std::to_string(i));
    EXPECT_ENTRY(t.pfPixelAvg[i], i < 7 ? avg[i] : nullptr);
  }
  EXPECT_ENTRY(t.pfCopy16, BlockCopyW16);
  EXPECT_ENTRY(t.pfCopy8, BlockCopyW8);
  EXPECT_ENTRY(t.pfCopy4, McCopyWidthEq4_Ex_AArch64_neon);
  EXPECT_ENTRY(t.pfCopy16Dup, BlockCopyW16);
  EXPECT_ENTRY(t.pfMcChroma, McChromaTwoDst_AArch64_neon);
  EXPECT_ENTRY(t.pfHpelFilter, McHPelFilter_AArch64_neon);
  EXPECT_ENTRY(t.pfMcHorVer20, McHorVer20_c);
  EXPECT_ENTRY(t.pfMcHorVer02, McHorVer02_c);
  EXPECT_ENTRY(t.pfDownsample, BilinearDownsampler_AArch64_neon_ext);
  EXPECT_ENTRY(t.pfStoreInterleaveChroma, McStoreInterleaveChroma_AArch64_neon);
  EXPECT_ENTRY(t.pfLoadDeinterleaveChromaEnc, McLoadDeinterleaveChromaEnc_AArch64_neon);
  EXPECT_ENTRY(t.pfLoadDeinterleaveChromaDec, McLoadDeinterleaveChromaDec_AArch64_neon);
  // Null after the portable fill and after QZ264E_InitArch alike, so code using this entry has to
  // test it before calling.
  EXPECT_ENTRY(t.pfRowCopy, nullptr);
  EXPECT_ENTRY(t.pfMemZero, WelsSetMemZero_AArch64_neon);
  EXPECT_ENTRY(t.pfDeblockLumaLt4H, DeblockLumaLt4H_AArch64_neon);
  EXPECT_ENTRY(t.pfDeblockLumaLt4V, DeblockLumaLt4V_AArch64_neon);
  EXPECT_ENTRY(t.pfDeblockChromaLt4H, DeblockChromaLt4HEx_AArch64_neon);
  EXPECT_ENTRY(t.pfDeblockChromaLt4V, DeblockChromaLt4VEx_AArch64_neon);
  EXPECT_ENTRY(t.pfDeblockLumaEq4H, DeblockLumaEq4H_AArch64_neon);
  EXPECT_ENTRY(t.pfDeblockLumaEq4V, DeblockLumaEq4V_AArch64_neon);
  EXPECT_ENTRY(t.pfDeblockChromaEq4H, DeblockChromaEq4HEx_AArch64_neon);
  EXPECT_ENTRY(t.pfDeblockChromaEq4V, DeblockChromaEq4VEx_AArch64_neon);
  EXPECT_ENTRY(t.pfCavlcParamCal, CavlcParamCal_c);
  EXPECT_ENTRY(t.pfMcInterleave, McInterleave_c);
  EXPECT_ENTRY(t.pfMcDeinterleave, McDeinterleave_c);
  EXPECT_ENTRY(t.pfFloatLog2, WelsFloatLog2fEx_c);
}

// Calls the nine fill functions directly, without QZ264E_InitArch, and samples the entries where
// the C kernel or a null shows the state before NEON kernels are laid over it.
TEST_F(KernelTable, PortableFillBeforeTheOverlay) {
  QZ264E_DSP_FXN &t = enc_->dsp;
  for (void (*fill)(QZ264E_DSP_FXN *, uint32_t) :
       {InitPredictFxn, InitPixelFxn1st, InitPixelFxn2nd, InitDctFxn, InitZigzagFxn, InitQuantFxn, InitDeblockFxn,
        InitPixelMcFxn, InitCavlcFxn}) {
    // All bits are set because a fill that did consult the word would then have every reason to
    // pick something other than the C kernels expected below.
    fill(&t, 0xFFFFFFFFu);  // the feature word is ignored
  }
  EXPECT_ENTRY(t.pfIntraSadM3[0], IPredict_V_H_DC_SAD_16x16_M3);
  EXPECT_ENTRY(t.pfIntraSadM3[1], IPredict_V_H_DC_SAD_8x8_M3);
  EXPECT_ENTRY(t.pfIntraSadM3[2], IPredict_V_H_DC_SAD_Chroma_M3);
  EXPECT_ENTRY(t.pfIntraSadM3[3], IPredict_V_H_DC_SAD_4x4_M3);
  EXPECT_ENTRY(t.pfIntraSatdM3[0], IPredict_V_H_DC_SATD_16x16_M3);
  EXPECT_ENTRY(t.pfIntraSatdM3[1], IPredict_V_H_DC_SATD_8x8_M3);
  EXPECT_ENTRY(t.pfIntraSatdM3[2], IPredict_V_H_DC_SATD_Chroma_M3);
  EXPECT_ENTRY(t.pfIntraSatdM3[3], IPredict_V_H_DC_SATD_4x4_M3);
  EXPECT_ENTRY(t.pfSad[QZ264E_BLK_16x16], WelsSampleSad16x16_c);
  EXPECT_ENTRY(t.pfSatd[QZ264E_BLK_8x4], WelsSampleSatd8x4_c);
  EXPECT_ENTRY(t.pfSa8d[3], WelsSampleSat8d_8x8_c);
  EXPECT_ENTRY(t.pfSsd[QZ264E_BLK_8x4], WelsSampleSsd8x4_c);
  EXPECT_ENTRY(t.pfSsd[QZ264E_BLK_4x8], WelsSampleSsd4x8_c);
  EXPECT_ENTRY(t.pfVar16x16, WelsCalVarBlk16x16);
  EXPECT_ENTRY(t.pfAddIDct16x16Dc, nullptr);
  EXPECT_ENTRY(t.pfSub8x8DctDc, WelsSub8x8Dct_Dc_c);
  EXPECT_ENTRY(t.pfDeblockChromaLt4H, DeblockChromaLt4HEx_c);
  EXPECT_ENTRY(t.pfDeblockChromaEq4V, DeblockChromaEq4VEx_c);
  // No average kernel comes from the portable fill; the first seven slots get theirs only in
  // QZ264E_InitArch.
  for (H264K_PIXEL_AVG_FXN f : t.pfPixelAvg) {
    EXPECT_ENTRY(f, nullptr);
  }
  EXPECT_ENTRY(t.pfCopy4, BlockCopyW4);
  EXPECT_ENTRY(t.pfMcChroma, McChroma_ext_c);
  EXPECT_ENTRY(t.pfHpelFilter, McHPelFilter);
  EXPECT_ENTRY(t.pfStoreInterleaveChroma, McStoreInterleaveCbCr_c);
  EXPECT_ENTRY(t.pfLoadDeinterleaveChromaEnc, McEncCopyAndDeinterleave8x8x2_c);
  EXPECT_ENTRY(t.pfLoadDeinterleaveChromaDec, McDecCopyAndDeinterleave8x8x2_c);
  EXPECT_ENTRY(t.pfDownsample, BilinearDownsampler_c_ext);
  EXPECT_ENTRY(t.pfRowCopy, nullptr);
  EXPECT_ENTRY(t.pfMemZero, nullptr);
}

// Each per-size entry works on its own block: a difference at the block's
// last sample counts, one just right of or below it does not.
TEST_F(KernelTable, SizeIndexSelectsTheBlock) {
  const IQZ264E_INIT_PARAM init = InitParam();
  QZ264E_InitArch(enc_.get(), &init);
  const QZ264E_DSP_FXN &t = enc_->dsp;
  // Width and height for each size index. Swapping 8x4 (index 4) with 4x8 (index 5) would show
  // twice: the sample at x 7, y 3 lies outside a 4x8 block and would cost nothing, and the one at
  // x 0, y 4 lies inside it and would count.
  const int32_t kW[7] = {16, 16, 8, 8, 8, 4, 4}, kH[7] = {16, 8, 16, 8, 4, 8, 4};
  // Wider than the largest block, so the spot right of a 16-wide block is offset 16 of the same
  // row, not the start of the next one. With 20 rows, the lowest spot at row 16 is offset 512 of
  // 640.
  constexpr int32_t kStride = 32;
  for (int32_t i = 0; i < QZ264E_BLK_SIZES; ++i) {
    const int32_t w = kW[i], h = kH[i];
    const struct {
      const char *name;
      int32_t x, y;
      bool counts;
    } kSpots[] = {{"last sample", w - 1, h - 1, true}, {"right of the block", w, 0, false},
                  {"below the block", 0, h, false}};
    for (const auto &s : kSpots) {
      SCOPED_TRACE("size index " + std::to_string(i) + ", " + s.name);
      std::vector<uint8_t> a(kStride * 20, 100), b(kStride * 20, 100);
      // Flat blocks of 100 with a single 160 give a SAD of 60 and an SSD of 3600 if the sample is
      // covered, and 0 otherwise. A lone difference also reaches every Hadamard coefficient, so
      // the SATD cannot cancel to zero.
      b[static_cast<size_t>(s.y * kStride + s.x)] = 160;
      // All candidates are the same block, so each cost a kernel reports should lead to the same
      // verdict.
      const uint8_t *cand[4] = {b.data(), b.data(), b.data(), b.data()};
      const H264K_METRIC_FXN single[] = {t.pfSad[i], t.pfSadDup[i], t.pfSatd[i], t.pfSsd[i]};
      for (H264K_METRIC_FXN f : single) {
        EXPECT_EQ(f(a.data(), kStride, b.data(), kStride) > 0, s.counts);
      }
      for (H264K_METRIC_MULTI_FXN f : {t.pfSadM3[i], t.pfSatdM3[i], t.pfSadM4[i], t.pfSatdM4[i]}) {
        // Starting from -1 makes a cost that was never written fail the test for a positive value
        // at the last sample. Elements 0 and 2 exist for three and for four candidates, so one
        // check serves both kinds.
        int32_t cost[4] = {-1, -1, -1, -1};
        f(a.data(), kStride, cand, kStride, cost);
        EXPECT_EQ(cost[0] > 0, s.counts);
        EXPECT_EQ(cost[2] > 0, s.counts);
      }
      // pfSa8d has entries for the four sizes from 16x16 down to 8x8 only; index 4 would be 8x4,
      // too small for an 8x8 transform.
      if (i < 4) {
        EXPECT_EQ(t.pfSa8d[i](a.data(), kStride, b.data(), kStride) > 0, s.counts) << "Sa8d";
      }
      // The average writes its block only.
      std::vector<uint8_t> dst(kStride * 20, 0);
      // Both inputs are at least 100 everywhere, so a written sample is nonzero while an untouched
      // one keeps the 0 of the fresh buffer.
      t.pfPixelAvg[i](dst.data(), kStride, a.data(), kStride, b.data(), kStride, 32);
      EXPECT_EQ(dst[static_cast<size_t>(s.y * kStride + s.x)] != 0, s.counts) << "average";
    }
  }
}

TEST_F(KernelTable, FeatureWordAlignmentAndMessage) {
  // Both fields start with values that differ from the expected ones, so the 0 and the 16 below
  // must have been written by QZ264E_InitArch and cannot be left over from the fresh instance.
  enc_->cfg.uiCpuFeatures = 0xDEADBEEFu;
  enc_->cfg.uiAlign = 64;
  const IQZ264E_INIT_PARAM init = InitParam();
  QZ264E_InitArch(enc_.get(), &init);
  EXPECT_EQ(enc_->cfg.uiCpuFeatures, 0u);
  EXPECT_EQ(enc_->cfg.uiAlign, 16u);
  // Must be an assertion that stops the test, since the next lines index element 0, which an empty
  // list does not have.
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0].text, "-------------- enable ENC NEON asm --------------\n");
  EXPECT_EQ(Lines()[0].level, QZ264E_LOG_INFO);
  EXPECT_EQ(Lines()[0].channel, 0x59u);
}

// Does not use the fixture, so it clears the captured lines itself before each call. The word is
// passed as an argument; no encoder instance is involved.
TEST(AsmInfo, PrintsTheNameOfEverySetBit) {
  const struct {
    const char *name;
    uint32_t word;
    std::vector<std::string> lines;
  } kCases[] = {
      {"no bits", 0, {}},
      {"bit 0", 1u, {"Support Asm: CACHELINE_32\n"}},
      {"bits 17 to 19 have no names", 0x000E0000u, {}},
      {"bits 6, 23 and 31 in order", (1u << 31) | (1u << 23) | (1u << 6),
       {"Support Asm: SSE2\n", "Support Asm: AVX2\n", "Support Asm: SLOW_SHUFFLE\n"}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Lines().clear();
    const IQZ264E_INIT_PARAM init = InitParam();
    QZ264E_GetAsmInfo(&init, c.word);
    std::vector<std::string> got;
    for (const LogLine &l : Lines()) {
      got.push_back(l.text);
      EXPECT_EQ(l.level, QZ264E_LOG_INFO);
    }
    // Comparing whole vectors checks the number, the order and the text of the lines at once, and
    // an empty expectation passes only if nothing was logged.
    EXPECT_EQ(got, c.lines);
  }
  Lines().clear();
  const IQZ264E_INIT_PARAM init = InitParam();
  QZ264E_GetAsmInfo(&init, 0xFFFFFFFFu);
  // Of 32 bits, 17 to 19 have no name, which leaves 29 lines.
  ASSERT_EQ(Lines().size(), 29u);
  EXPECT_EQ(Lines().front().text, "Support Asm: CACHELINE_32\n");
  // Up to index 16, line and bit number agree. Three bits are then skipped, so index 17 is bit 20
  // and the last line, index 28, is bit 31.
  EXPECT_EQ(Lines()[16].text, "Support Asm: LZCNT\n");
  EXPECT_EQ(Lines()[17].text, "Support Asm: SLOW_CTZ\n");
  EXPECT_EQ(Lines().back().text, "Support Asm: SLOW_SHUFFLE\n");
}

}  // namespace
