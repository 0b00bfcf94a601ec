// Kernel table of an encoder instance (QZ264E_DSP_FXN): filled once at
// create with the portable kernels, then overlaid with the vector forms.
// There is no processor test: the overlay always runs and the feature word
// stays 0. The active cost arrays (pfMeCostM3, pfMeCostM4, pfIntraCostM3)
// belong to the analysis set-up and are not touched here.
#include "qz264e_internal.h"

namespace {

// Processor-feature names by bit; bits 17 to 19 have none.
const char *const kFeatureNames[32] = {
    "CACHELINE_32", "CACHELINE_64", "ALTIVEC",      "MMX",          "MMXEXT",   "SSE",       "SSE2",
    "SSE2_IS_SLOW", "SSE2_IS_FAST", "SSE3",         "SSSE3",        "SHUFFLE_IS_FAST", "STACK_MOD4", "SSE4",
    "SSE42",        "SSE_MISALIGN", "LZCNT",        nullptr,        nullptr,    nullptr,     "SLOW_CTZ",
    "SLOW_ATOM",    "AVX",          "AVX2",         "XOP",          "CMOV",     "FMA3",      "BMI1",
    "BMI2",         "SLOW_PALIGNR", "SLOW_PSHUFB",  "SLOW_SHUFFLE"};

// Entries by block-size index: 16x16, 16x8, 8x16, 8x8, 8x4, 4x8, 4x4.
#define BY_SIZE(PREFIX, SUFFIX)                                                                    \
  {PREFIX##16x16##SUFFIX, PREFIX##16x8##SUFFIX, PREFIX##8x16##SUFFIX, PREFIX##8x8##SUFFIX,         \
   PREFIX##8x4##SUFFIX,   PREFIX##4x8##SUFFIX,  PREFIX##4x4##SUFFIX}

// The macro pastes size and suffix onto the prefix, so the first entry becomes
// WelsSampleSad16x16_c and the last WelsSampleSad4x4_c. Position is the only link between kernel
// and block size, so the order inside BY_SIZE has to agree with the QZ264E_BLK_ indices that the
// SATD overlay uses by name.
const H264K_METRIC_FXN kSadC[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSad, _c);
const H264K_METRIC_FXN kSatdC[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSatd, _c);
const H264K_METRIC_FXN kSsdC[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSsd, _c);
// For the multi-candidate tables the M3 or M4 tag is part of the suffix and lands after the size,
// as in WelsSampleSad16x16M3_c.
const H264K_METRIC_MULTI_FXN kSadM3C[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSad, M3_c);
const H264K_METRIC_MULTI_FXN kSatdM3C[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSatd, M3_c);
const H264K_METRIC_MULTI_FXN kSadM4C[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSad, M4_c);
const H264K_METRIC_MULTI_FXN kSatdM4C[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSatd, M4_c);
// Vector tables exist only for metrics whose seven sizes all have a vector kernel. SATD has none
// here: its single form is overlaid entry by entry, and its M3 and M4 forms keep the portable
// kernels.
const H264K_METRIC_FXN kSadV[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSad, _AArch64_neon);
const H264K_METRIC_FXN kSsdV[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSsd, _AArch64_neon);
const H264K_METRIC_MULTI_FXN kSadM3V[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSad, M3_AArch64_neon);
const H264K_METRIC_MULTI_FXN kSadM4V[QZ264E_BLK_SIZES] = BY_SIZE(WelsSampleSad, M4_AArch64_neon);

#undef BY_SIZE

// Both arrays are taken by reference and share T and N, so a table whose length or function type
// differs from the destination field fails to compile instead of leaving entries unset or writing
// past the end. A partial overlay therefore can't use Fill and assigns its entries by index.
template <typename T, size_t N>
void Fill(T (&dst)[N], const T (&src)[N]) {
  for (size_t i = 0; i < N; ++i) {
    dst[i] = src[i];
  }
}

}  // namespace

extern "C" {

// Fills every predictor entry, because the vector overlay replaces only some of them; whatever it
// skips keeps running the kernel set here.
void InitPredictFxn(QZ264E_DSP_FXN *t, uint32_t) {
  // Indices 0 to 3 follow the H.264 Intra16x16 mode numbers (vertical, horizontal, DC, plane).
  // Indices 4 to 6 are additional DC forms that have no mode number of their own in the bitstream.
  const H264K_ENC_PRED_FXN p16[7] = {WelsI16x16PredV_c_ext,      WelsI16x16PredH_c_ext,     WelsI16x16PredDc_c_ext,
                                     WelsI16x16PredPlane_c_ext,  WelsI16x16PredDcLeft_c_ext,
                                     WelsI16x16PredDcTop_c_ext,  WelsI16x16PredDc128_c_ext};
  // Indices 0 to 8 are the nine H.264 4x4 directions in standard order, and 9 to 11 hold the extra
  // DC forms. The 8x8 table below uses the same numbering.
  const H264K_ENC_PRED_FXN p4[12] = {WelsI4x4PredV_c_ext,      WelsI4x4PredH_c_ext,      WelsI4x4PredDc_c_ext,
                                     WelsI4x4PredDDL_c_ext,    WelsI4x4PredDDR_c_ext,    WelsI4x4PredVR_c_ext,
                                     WelsI4x4PredHD_c_ext,     WelsI4x4PredVL_c_ext,     WelsI4x4PredHU_c_ext,
                                     WelsI4x4PredDcLeft_c_ext, WelsI4x4PredDcTop_c_ext,  WelsI4x4PredDc128_c_ext};
  // Chroma numbers its modes differently from 16x16 luma: DC is 0 and vertical is 2, the reverse
  // of the luma table. An index from one table selects the wrong predictor in the other.
  const H264K_ENC_PRED_FXN pc[7] = {WelsIPredChromaDc_c_ext,     WelsIPredChromaH_c_ext,
                                    WelsIPredChromaV_c_ext,      WelsIPredChromaPlane_c_ext,
                                    WelsIPredChromaDcLeft_c_ext, WelsIPredChromaDcTop_c_ext,
                                    WelsIPredChromaDc128_c_ext};
  const H264K_ENC_PRED8x8_FXN p8[12] = {WelsI8x8PredV_c_ext,      WelsI8x8PredH_c_ext,     WelsI8x8PredDc_c_ext,
                                        WelsI8x8PredDDL_c_ext,    WelsI8x8PredDDR_c_ext,   WelsI8x8PredVR_c_ext,
                                        WelsI8x8PredHD_c_ext,     WelsI8x8PredVL_c_ext,    WelsI8x8PredHU_c_ext,
                                        WelsI8x8PredDcLeft_c_ext, WelsI8x8PredDcTop_c_ext, WelsI8x8PredDc128_c_ext};
  Fill(t->pfIntraPred16x16, p16);
  Fill(t->pfIntraPred4x4, p4);
  Fill(t->pfIntraPredChroma, pc);
  Fill(t->pfIntraPred8x8, p8);
  // No overlay replaces this filter, so the portable version also serves the vector 8x8
  // predictors. A change to its output layout would have to suit both families.
  t->pfIntraPred8x8Filter = WelsI8x8PredFilter_c_ext;
}

void InitPixelFxn1st(QZ264E_DSP_FXN *t, uint32_t) {
  Fill(t->pfSad, kSadC);
  // A second field with the same contents as pfSad. The vector overlay fills both again, and a
  // change to one alone would make them diverge.
  Fill(t->pfSadDup, kSadC);
  Fill(t->pfSatd, kSatdC);
  // These four entries line up with the first four block-size indices. Only entry 3, the 8x8 form,
  // gets a vector kernel later; 0 to 2 stay as set here.
  t->pfSa8d[0] = WelsSampleSat8d_16x16_c;
  t->pfSa8d[1] = WelsSampleSat8d_16x8_c;
  t->pfSa8d[2] = WelsSampleSat8d_8x16_c;
  t->pfSa8d[3] = WelsSampleSat8d_8x8_c;
  Fill(t->pfSsd, kSsdC);
  // This index is not the block-size index: 0 is 16x16, 1 is 8x8, 2 is chroma and 3 is 4x4. Entry
  // 2 is filled by InitPixelFxn2nd, so the portable table is complete only after both functions
  // have run.
  t->pfIntraSadM3[0] = IPredict_V_H_DC_SAD_16x16_M3;
  t->pfIntraSadM3[1] = IPredict_V_H_DC_SAD_8x8_M3;
  t->pfIntraSadM3[3] = IPredict_V_H_DC_SAD_4x4_M3;
}

void InitPixelFxn2nd(QZ264E_DSP_FXN *t, uint32_t) {
  Fill(t->pfSadM3, kSadM3C);
  Fill(t->pfSatdM3, kSatdM3C);
  Fill(t->pfSadM4, kSadM4C);
  // pfSatdM3 and pfSatdM4 are final here, since the vector overlay touches only the SAD versions
  // of the multi-candidate metrics.
  Fill(t->pfSatdM4, kSatdM4C);
  t->pfIntraSadM3[2] = IPredict_V_H_DC_SAD_Chroma_M3;
  t->pfIntraSatdM3[0] = IPredict_V_H_DC_SATD_16x16_M3;
  t->pfIntraSatdM3[1] = IPredict_V_H_DC_SATD_8x8_M3;
  t->pfIntraSatdM3[2] = IPredict_V_H_DC_SATD_Chroma_M3;
  t->pfIntraSatdM3[3] = IPredict_V_H_DC_SATD_4x4_M3;
  // The variance kernels are set with the pixel metrics here, but their vector forms are installed
  // by armneon_InitPredictFxn_arch64.
  t->pfVar16x16 = WelsCalVarBlk16x16;
  t->pfVar8x8 = WelsCalVarBlk8x8;
}

void InitDctFxn(QZ264E_DSP_FXN *t, uint32_t) {
  t->pfSubDctT4 = WelsSubDctT4_c;
  t->pfSubDctFourT4 = WelsSubDctFourT4_c;
  t->pfSubDctFourFourT4 = WelsSubDctFourFourT4_c;
  t->pfSubDct8x8K8 = WelsSubDct8x8K8_c;
  t->pfSubDct16x16K8 = WelsSubDct16x16K8_c;
  t->pfAddIDct4x4K4 = WelsAddIDct4x4K4_c;
  t->pfAddIDct8x8K4 = WelsAddIDct8x8K4_c;
  t->pfAddIDct16x16K4 = WelsAddIDct16x16K4_c;
  t->pfAddIDct8x8K8 = WelsAddIDct8x8K8_c;
  // This entry and pfDct2x2Dc are the two transforms that the vector overlay leaves alone.
  t->pfAddIDct16x16K8 = WelsAddIDct16x16K8_c;
  t->pfDct2x2Dc = WelsDct2x2Dc_c;
  t->pfDct4x4Dc = WelsDct4x4Dc_c;
  t->pfIDct4x4Dc = WelsIDct4x4Dc_c;
  // Stays null until armneon_InitDctFxn_arch64 runs, so nothing may call through it before the
  // overlay is in place.
  t->pfAddIDct16x16Dc = nullptr;  // vector form only
  t->pfSub8x8DctDc = WelsSub8x8Dct_Dc_c;
}

void InitZigzagFxn(QZ264E_DSP_FXN *t, uint32_t) {
  t->pfZigzagScan4 = WelsZigzagScan4_c;
  t->pfZigzagScan8 = WelsZigzagScan8_c;
  // The AC-only and 2x2 DC scans remain portable after the overlay, which replaces just the full
  // 4x4 and 8x8 scans. All forms must produce the same coefficient order, as that order is fixed
  // by H.264.
  t->pfZigzagScan4Ac = WelsZigzagScan4Ac_c;
  t->pfZigzagScan2Dc = WelsZigzagScan2Dc_c;
}

void InitQuantFxn(QZ264E_DSP_FXN *t, uint32_t) {
  t->pfQuant4x4 = WelsQuant4x4Ex_c;
  t->pfQuant8x8 = WelsQuant8x8Ex_c;
  t->pfQuant4x4Dc = WelsQuant4x4DcEx_c;
  t->pfQuant2x2Dc = WelsQuant2x2DcEx_c;
  t->pfDequant4x4 = WelsDequant4x4Ex_c;
  t->pfDequant8x8 = WelsDequant8x8Ex_c;
  t->pfDequant4x4Dc = WelsDequant4x4DcEx_c;
  // Unlike the other dequantisers, this one keeps its portable form, as do the three decimation
  // scores and the log2 helper below.
  t->pfDequant2x2Dc = WelsDequant2x2DcEx_c;
  t->pfQuantFour4x4 = WelsQuantFour4x4Ex_c;
  t->pfDecimateScore15 = WelsDecimateScore15Ex_c;
  t->pfDecimateScore16 = WelsDecimateScore16Ex_c;
  t->pfDecimateScore64 = WelsDecimateScore64Ex_c;
  t->pfFloatLog2 = WelsFloatLog2fEx_c;
}

// Chroma edges are filtered on the interleaved Cb Cr plane.
void InitDeblockFxn(QZ264E_DSP_FXN *t, uint32_t) {
  // Lt4 and Eq4 refer to the H.264 boundary strength: strengths 1 to 3 use the clipped filter and
  // strength 4 the strong one. Strength 0 means the edge is not filtered, so it has no entry.
  t->pfDeblockLumaLt4H = DeblockLumaLt4H_c;
  t->pfDeblockLumaLt4V = DeblockLumaLt4V_c;
  t->pfDeblockChromaLt4H = DeblockChromaLt4HEx_c;
  t->pfDeblockChromaLt4V = DeblockChromaLt4VEx_c;
  t->pfDeblockLumaEq4H = DeblockLumaEq4H_c;
  t->pfDeblockLumaEq4V = DeblockLumaEq4V_c;
  t->pfDeblockChromaEq4H = DeblockChromaEq4HEx_c;
  t->pfDeblockChromaEq4V = DeblockChromaEq4VEx_c;
}

void InitPixelMcFxn(QZ264E_DSP_FXN *t, uint32_t) {
  // Clears the whole array, not just the seven entries written later, so that the sizes without a
  // kernel read as null rather than as leftover memory.
  for (H264K_PIXEL_AVG_FXN &f : t->pfPixelAvg) {
    f = nullptr;  // vector form only
  }
  t->pfCopy16 = BlockCopyW16;
  t->pfCopy8 = BlockCopyW8;
  t->pfCopy4 = BlockCopyW4;
  // Same kernel as pfCopy16. Neither of the two, nor pfCopy8, is changed by the overlay; only the
  // 4-wide copy is.
  t->pfCopy16Dup = BlockCopyW16;
  t->pfMcChroma = McChroma_ext_c;
  t->pfHpelFilter = McHPelFilter;
  // The two single-direction interpolators stay portable, while pfHpelFilter above them is
  // switched to a vector kernel.
  t->pfMcHorVer20 = McHorVer20_c;
  t->pfMcHorVer02 = McHorVer02_c;
  t->pfDownsample = BilinearDownsampler_c_ext;
  t->pfStoreInterleaveChroma = McStoreInterleaveCbCr_c;
  t->pfLoadDeinterleaveChromaEnc = McEncCopyAndDeinterleave8x8x2_c;
  t->pfLoadDeinterleaveChromaDec = McDecCopyAndDeinterleave8x8x2_c;
  // pfRowCopy is still null when set-up ends, so a user of it has to test it first. pfMemZero is
  // null only until the pixel overlay assigns it.
  t->pfRowCopy = nullptr;
  t->pfMemZero = nullptr;
  t->pfMcInterleave = McInterleave_c;
  t->pfMcDeinterleave = McDeinterleave_c;
}

void InitCavlcFxn(QZ264E_DSP_FXN *t, uint32_t) { t->pfCavlcParamCal = CavlcParamCal_c; }

void armneon_InitPixelMcFxn_arch64(QZ264E_DSP_FXN *t, uint32_t) {
  // Entry 7 (4x2) has no vector kernel in the kernel library; 7 to 9 stay
  // empty and callers use 0 to 6.
  const H264K_PIXEL_AVG_FXN avg[7] = {WelsPixelAvg16x16_Ex_AArch64_neon, WelsPixelAvg16x8_Ex_AArch64_neon,
                                      WelsPixelAvg8x16_Ex_AArch64_neon,  WelsPixelAvg8x8_Ex_AArch64_neon,
                                      WelsPixelAvg8x4_Ex_AArch64_neon,   WelsPixelAvg4x8_Ex_AArch64_neon,
                                      WelsPixelAvg4x4_Ex_AArch64_neon};
  // The destination is longer than this list, which is why a bounded loop is used in place of
  // Fill. The bound must equal the length of avg.
  for (int32_t i = 0; i < 7; ++i) {
    t->pfPixelAvg[i] = avg[i];
  }
  t->pfCopy4 = McCopyWidthEq4_Ex_AArch64_neon;
  t->pfMcChroma = McChromaTwoDst_AArch64_neon;
  t->pfHpelFilter = McHPelFilter_AArch64_neon;
  t->pfDownsample = BilinearDownsampler_AArch64_neon_ext;
  t->pfStoreInterleaveChroma = McStoreInterleaveChroma_AArch64_neon;
  t->pfLoadDeinterleaveChromaEnc = McLoadDeinterleaveChromaEnc_AArch64_neon;
  t->pfLoadDeinterleaveChromaDec = McLoadDeinterleaveChromaDec_AArch64_neon;
  t->pfMemZero = WelsSetMemZero_AArch64_neon;
}

void armneon_InitPixelFxn_arch64(QZ264E_DSP_FXN *t, uint32_t) {
  Fill(t->pfSad, kSadV);
  // Repeats the fill for the duplicate field; without it, pfSadDup would go on calling the
  // portable kernels.
  Fill(t->pfSadDup, kSadV);
  // 8x4 and 4x8 keep the portable SATD.
  t->pfSatd[QZ264E_BLK_16x16] = WelsSampleSatd16x16_AArch64_neon;
  t->pfSatd[QZ264E_BLK_16x8] = WelsSampleSatd16x8_AArch64_neon;
  t->pfSatd[QZ264E_BLK_8x16] = WelsSampleSatd8x16_AArch64_neon;
  t->pfSatd[QZ264E_BLK_8x8] = WelsSampleSatd8x8_AArch64_neon;
  t->pfSatd[QZ264E_BLK_4x4] = WelsSampleSatd4x4_AArch64_neon;
  // Index 3 is the 8x8 entry of pfSa8d, matching the order set in InitPixelFxn1st.
  t->pfSa8d[3] = WelsSampleSatd8_8x8_AArch64_neon;
  Fill(t->pfSsd, kSsdV);
  Fill(t->pfSadM3, kSadM3V);
  Fill(t->pfSadM4, kSadM4V);
}

// Besides the predictors, this overlay replaces the combined intra cost kernels and the variance
// kernels. It must run after both InitPixelFxn1st and InitPixelFxn2nd, which would otherwise put
// the portable ones back.
void armneon_InitPredictFxn_arch64(QZ264E_DSP_FXN *t, uint32_t) {
  t->pfIntraPred16x16[0] = WelsI16x16PredV_AArch64_neon;
  t->pfIntraPred16x16[1] = WelsI16x16PredH_AArch64_neon;
  t->pfIntraPred16x16[2] = WelsI16x16PredDc_AArch64_neon;
  t->pfIntraPred16x16[3] = WelsI16x16PredPlane_AArch64_neon;
  t->pfIntraPred16x16[4] = WelsI16x16PredDcLeft_AArch64_neon;
  // Entry 6, the DC 128 form, is left portable here and in the chroma table.
  t->pfIntraPred16x16[5] = WelsI16x16PredDcTop_AArch64_neon;
  t->pfIntraPred4x4[0] = WelsI4x4PredV_AArch64_neon;
  t->pfIntraPred4x4[1] = WelsI4x4PredH_AArch64_neon;
  t->pfIntraPred4x4[2] = WelsI4x4PredDc_AArch64_neon;
  t->pfIntraPred4x4[3] = WelsI4x4PredDDL_AArch64_neon;
  t->pfIntraPred4x4[4] = WelsI4x4PredDDR_AArch64_neon;
  // The jump from 4 to 10 is deliberate indexing: 10 is the DC top form. Entries 5 to 9 and 11
  // keep their portable kernels, so one table mixes both kinds and they must share a calling
  // convention.
  t->pfIntraPred4x4[10] = WelsI4x4PredDcTop_AArch64_neon;
  t->pfIntraPredChroma[0] = WelsIPredChromaDc_AArch64_neon;
  t->pfIntraPredChroma[1] = WelsIPredChromaH_AArch64_neon;
  t->pfIntraPredChroma[2] = WelsIPredChromaV_AArch64_neon;
  t->pfIntraPredChroma[3] = WelsIPredChromaPlane_AArch64_neon;
  t->pfIntraPredChroma[4] = WelsIPredChromaDcLeft_AArch64_neon;
  t->pfIntraPredChroma[5] = WelsIPredChromaDcTop_AArch64_neon;
  // Covers the nine directional modes in the same order as the portable table; the DC variants at
  // 9 to 11 stay portable.
  const H264K_ENC_PRED8x8_FXN p8[9] = {WelsI8x8PredV_AArch64_neon,   WelsI8x8PredH_AArch64_neon,
                                       WelsI8x8PredDc_AArch64_neon,  WelsI8x8PredDDL_AArch64_neon,
                                       WelsI8x8PredDDR_AArch64_neon, WelsI8x8PredVR_AArch64_neon,
                                       WelsI8x8PredHD_AArch64_neon,  WelsI8x8PredVL_AArch64_neon,
                                       WelsI8x8PredHU_AArch64_neon};
  for (int32_t i = 0; i < 9; ++i) {
    t->pfIntraPred8x8[i] = p8[i];
  }
  t->pfIntraSadM3[0] = IPredict_V_H_DC_SAD_16x16_M3_neon_arch64;
  t->pfIntraSadM3[1] = IPredict_V_H_DC_SAD_8x8_M3_neon_arch64;
  t->pfIntraSadM3[2] = IPredict_V_H_DC_SAD_Chroma_M3_neon_arch64;
  t->pfIntraSadM3[3] = IPredict_V_H_DC_SAD_4x4_M3_neon_arch64;
  t->pfIntraSatdM3[0] = IPredict_V_H_DC_SATD_16x16_M3_neon_arch64;
  t->pfIntraSatdM3[1] = IPredict_V_H_DC_SATD_8x8_M3_neon_arch64;
  t->pfIntraSatdM3[2] = IPredict_V_H_DC_SATD_Chroma_M3_neon_arch64;
  t->pfIntraSatdM3[3] = IPredict_V_H_DC_SATD_4x4_M3_neon_arch64;
  t->pfVar16x16 = WelsCalVarBlk16x16_AArch64_neon;
  t->pfVar8x8 = WelsCalVarBlk8x8_AArch64_neon;
}

void armneon_InitDctFxn_arch64(QZ264E_DSP_FXN *t, uint32_t) {
  t->pfSubDctT4 = WelsSubDctT4_AArch64_neon;
  t->pfSubDctFourT4 = WelsSubDctFourT4_AArch64_neon;
  t->pfSubDctFourFourT4 = WelsSubDctFourFourT4_AArch64_neon;
  t->pfSubDct8x8K8 = WelsSubDct8x8K8_AArch64_neon;
  t->pfSubDct16x16K8 = WelsSubDct16x16K8_AArch64_neon;
  t->pfAddIDct4x4K4 = WelsAddIDct4x4K4_AArch64_neon;
  t->pfAddIDct8x8K4 = WelsAddIDct8x8K4_AArch64_neon;
  t->pfAddIDct16x16K4 = WelsAddIDct16x16K4_AArch64_neon;
  t->pfAddIDct8x8K8 = WelsAddIDct8x8K8_AArch64_neon;
  t->pfDct4x4Dc = WelsDct4x4Dc_AArch64_neon;
  t->pfIDct4x4Dc = WelsIDct4x4Dc_AArch64_neon;
  // Gives the one transform entry without a portable version its first usable value.
  t->pfAddIDct16x16Dc = WelsAddIDct16x16DC_AArch64_neon;
  t->pfSub8x8DctDc = WelsSub8x8DCT_Dc_AArch64_neon;
}

void armneon_InitZigzagFxn_arch64(QZ264E_DSP_FXN *t, uint32_t) {
  t->pfZigzagScan4 = WelsZigzagScan4_AArch64_neon_ext;
  t->pfZigzagScan8 = WelsZigzagScan8_AArch64_neon_ext;
}

void armneon_InitQuantFxn_arch64(QZ264E_DSP_FXN *t, uint32_t) {
  t->pfQuant4x4 = WelsQuant4x4Ex_AArch64_neon;
  t->pfQuant8x8 = WelsQuant8x8Ex_AArch64_neon;
  t->pfQuant4x4Dc = WelsQuant4x4DcEx_AArch64_neon;
  t->pfQuant2x2Dc = WelsQuant2x2DcEx_AArch64_neon;
  t->pfDequant4x4 = WelsDequant4x4Ex_AArch64_neon;
  t->pfDequant8x8 = WelsDequant8x8Ex_AArch64_neon;
  t->pfDequant4x4Dc = WelsDequant4x4DcEx_AArch64_neon;
  t->pfQuantFour4x4 = WelsQuantFour4x4Ex_AArch64_neon;
}

// Replaces all eight edge filters, so none of the portable ones remains active after set-up.
void armneon_InitDeblockFxn_arch64(QZ264E_DSP_FXN *t, uint32_t) {
  t->pfDeblockLumaLt4H = DeblockLumaLt4H_AArch64_neon;
  t->pfDeblockLumaLt4V = DeblockLumaLt4V_AArch64_neon;
  t->pfDeblockChromaLt4H = DeblockChromaLt4HEx_AArch64_neon;
  t->pfDeblockChromaLt4V = DeblockChromaLt4VEx_AArch64_neon;
  t->pfDeblockLumaEq4H = DeblockLumaEq4H_AArch64_neon;
  t->pfDeblockLumaEq4V = DeblockLumaEq4V_AArch64_neon;
  t->pfDeblockChromaEq4H = DeblockChromaEq4HEx_AArch64_neon;
  t->pfDeblockChromaEq4V = DeblockChromaEq4VEx_AArch64_neon;
}

// Logs one line per set bit that has a name. For example, cpu 0x48 has bits 3 and 6 set and
// reports MMX and SSE2, while 0 logs nothing. Without init or a log callback it returns at once.
void QZ264E_GetAsmInfo(const IQZ264E_INIT_PARAM *init, uint32_t cpu) {
  if (init == nullptr || init->logFxn == nullptr) {
    return;
  }
  for (uint32_t bit = 0; bit < 32; ++bit) {
    // The unsigned constant keeps the shift defined up to bit 31. The null test stops an unnamed
    // bit from reaching the %s format.
    if ((cpu & (1u << bit)) && kFeatureNames[bit] != nullptr) {
      init->logFxn(init->uiChannelID, QZ264E_LOG_INFO, "Support Asm: %s\n", kFeatureNames[bit]);
    }
  }
}

}  // extern "C"

// Runs the portable fills first and the overlays second. Reversing the phases would overwrite
// vector kernels with portable ones and null the entries that have no portable form. Within a
// phase the functions write separate entries, so their order is free. enc must be valid; init may
// be null, which only suppresses the log line.
void QZ264E_InitArch(QZ264E_ENCODER *enc, const IQZ264E_INIT_PARAM *init) {
  QZ264E_DSP_FXN *t = &enc->dsp;
  // Passed to every fill function, though each leaves the parameter unnamed and ignores it, so
  // changing this value alters only the stored feature word, not the choice of kernels.
  const uint32_t cpu = 0;
  InitPredictFxn(t, cpu);
  InitPixelFxn1st(t, cpu);
  InitPixelFxn2nd(t, cpu);
  InitDctFxn(t, cpu);
  InitZigzagFxn(t, cpu);
  InitQuantFxn(t, cpu);
  InitDeblockFxn(t, cpu);
  InitPixelMcFxn(t, cpu);
  enc->cfg.uiCpuFeatures = cpu;
  enc->cfg.uiAlign = QZ264E_ALIGN;
  if (init != nullptr && init->logFxn != nullptr) {
    init->logFxn(init->uiChannelID, QZ264E_LOG_INFO, "-------------- enable ENC NEON asm --------------\n");
  }
  // Placed among the overlays but installs a portable kernel; no other function writes this field,
  // so its position doesn't matter.
  InitCavlcFxn(t, cpu);
  armneon_InitPixelMcFxn_arch64(t, cpu);
  armneon_InitPixelFxn_arch64(t, cpu);
  armneon_InitPredictFxn_arch64(t, cpu);
  armneon_InitDctFxn_arch64(t, cpu);
  armneon_InitZigzagFxn_arch64(t, cpu);
  armneon_InitQuantFxn_arch64(t, cpu);
  armneon_InitDeblockFxn_arch64(t, cpu);
}
