// Kernel table of a decoder instance: filled once at create with the
// portable kernels of libh264kernels, then overlaid with the vector forms.
// The 4x4 luma DC predictor is the decoder's own, because it takes the
// block's availability mask; the memory routines are the bounds-checked ones.
#include <string.h>

#include "qz264d_internal.h"
#include "secbnd.h"

namespace {

// Pastes four kernel names for one vertical fraction. The first digit after mc is dx and the
// second dy, so W 16, SUFFIX c_ext and DY 2 give McDec_qpel16_mc02_c_ext up to mc32.
#define QPEL_ROW(W, SUFFIX, DY)                                                                    \
  McDec_qpel##W##_mc0##DY##_##SUFFIX, McDec_qpel##W##_mc1##DY##_##SUFFIX,                          \
      McDec_qpel##W##_mc2##DY##_##SUFFIX, McDec_qpel##W##_mc3##DY##_##SUFFIX
// Rows follow in dy order, which gives the dy * 4 + dx index: dx 3, dy 1 lands at 7, the mc31
// kernel.
#define QPEL_GROUP(W, SUFFIX) QPEL_ROW(W, SUFFIX, 0), QPEL_ROW(W, SUFFIX, 1), QPEL_ROW(W, SUFFIX, 2), QPEL_ROW(W, SUFFIX, 3)

// Index dy * 4 + dx inside a group.
const H264K_MC_LUMA_FXN kQpel16C[16] = {QPEL_GROUP(16, c_ext)};
const H264K_MC_LUMA_FXN kQpel8C[16] = {QPEL_GROUP(8, c_ext)};
const H264K_MC_LUMA_FXN kQpel4C[16] = {QPEL_GROUP(4, c_ext)};
const H264K_MC_LUMA_FXN kQpel2C[16] = {QPEL_GROUP(2, c_ext)};
// Vector groups exist here for widths 16 and 8; widths 4 and 2 keep the portable kernels after the
// overlay.
const H264K_MC_LUMA_FXN kQpel16Neon[16] = {QPEL_GROUP(16, neon_ext)};
const H264K_MC_LUMA_FXN kQpel8Neon[16] = {QPEL_GROUP(8, neon_ext)};

#undef QPEL_GROUP
#undef QPEL_ROW

// Entries per width group; the four groups fill the 64 entries of pfMcLuma.
constexpr int kMcGroupSize = 16;

// Portable intra predictors by table position (the standard's mode numbers;
// the DC positions of 16x16, 8x8 and chroma are resolved by availability
// and not called).
const H264K_PRED_FXN kPred16x16C[8] = {
    WelsI16x16LumaPredV_c_ext,     WelsI16x16LumaPredH_c_ext,      WelsI16x16LumaPredDcNA_c_ext,
    WelsI16x16LumaPredPlane_c_ext, WelsI16x16LumaPredDcTop_c_ext,  WelsI16x16LumaPredDcLeft_c_ext,
    WelsI16x16LumaPredDc_c_ext,    WelsI16x16LumaPredDcNA_c_ext};
// Position 2 is null, so a DC block has to be redirected by availability to 9 (none), 10 (left),
// 11 (top) or 12 (both). The order differs from the 16x16 table, where top is 4 and left is 5.
const H264K_PRED8x8_FXN kPred8x8C[13] = {
    WelsI8x8LumaPredV_c_ext,    WelsI8x8LumaPredH_c_ext,      nullptr,
    WelsI8x8LumaPredDDL_c_ext,  WelsI8x8LumaPredDDR_c_ext,    WelsI8x8LumaPredVR_c_ext,
    WelsI8x8LumaPredHD_c_ext,   WelsI8x8LumaPredVL_c_ext,     WelsI8x8LumaPredHU_c_ext,
    WelsI8x8LumaPredDcNA_c_ext, WelsI8x8LumaPredDcLeft_c_ext, WelsI8x8LumaPredDcTop_c_ext,
    WelsI8x8LumaPredDc_c_ext};
// Position 2 holds the decoder's own DC predictor, so this table's function type has to carry its
// third argument, the mask.
const H264K_PRED4x4_FXN kPred4x4C[9] = {
    WelsI4x4LumaPredV_c_ext,   WelsI4x4LumaPredH_c_ext,  qzdec_intra_4x4_pred_dc,
    WelsI4x4LumaPredDDL_c_ext, WelsI4x4LumaPredDDR_c_ext, WelsI4x4LumaPredVR_c_ext,
    WelsI4x4LumaPredHD_c_ext,  WelsI4x4LumaPredVL_c_ext, WelsI4x4LumaPredHU_c_ext};
// Horizontal is 1 and vertical 2 here, while the luma tables have vertical at 0 and horizontal at
// 1.
const H264K_PRED_CHROMA_FXN kPredChromaC[8] = {
    WelsIChromaPredDcNA_c_ext,  WelsIChromaPredH_c_ext,      WelsIChromaPredV_c_ext,
    WelsIChromaPredPlane_c_ext, WelsIChromaPredDcTop_c_ext,  WelsIChromaPredDcLeft_c_ext,
    WelsIChromaPredDc_c_ext,    WelsIChromaPredDcNA_c_ext};

// Processor-feature names by bit; bits 17 to 19 have none.
const char *const kFeatureNames[32] = {
    "CACHELINE_32", "CACHELINE_64", "ALTIVEC",  "MMX",       "MMXEXT",          "SSE",
    "SSE2",         "SSE2_IS_SLOW", "SSE2_IS_FAST", "SSE3",  "SSSE3",           "SHUFFLE_IS_FAST",
    "STACK_MOD4",   "SSE4",         "SSE42",    "SSE_MISALIGN", "LZCNT",        nullptr,
    nullptr,        nullptr,        "SLOW_CTZ", "SLOW_ATOM", "AVX",             "AVX2",
    "XOP",          "CMOV",         "FMA3",     "BMI1",      "BMI2",            "SLOW_PALIGNR",
    "SLOW_PSHUFB",  "SLOW_SHUFFLE"};

// Includes the terminating zero. The 29 names with a space after each take 238 bytes, so the full
// list fits.
constexpr size_t kAsmInfoBytes = 300;

} // namespace

extern "C" {

// Sets all the deblocking slots, the two-plane forms included; init_deblock_neon_arm_arch64
// replaces the same set.
void InitDeblockCommon(QZ264D_DSP_FXN *dsp) {
  dsp->pfDeblockLumaLt4H = DeblockLumaLt4H_c;
  dsp->pfDeblockChromaLt4H = DeblockChromaLt4H_c_ext;
  dsp->pfDeblockLumaLt4V = DeblockLumaLt4V_c;
  dsp->pfDeblockChromaLt4V = DeblockChromaLt4V_c_ext;
  dsp->pfDeblockLumaEq4V = DeblockLumaEq4V_c;
  dsp->pfDeblockChromaEq4V = DeblockChromaEq4V_c_ext;
  dsp->pfDeblockLumaEq4H = DeblockLumaEq4H_c;
  dsp->pfDeblockChromaEq4H = DeblockChromaEq4H_c_ext;
  dsp->pfDeblockChromaLt4H2 = DeblockChromaLt4H2_c_ext;
  dsp->pfDeblockChromaLt4V2 = DeblockChromaLt4V2_c_ext;
  dsp->pfDeblockChromaEq4V2 = DeblockChromaEq4V2_c_ext;
  dsp->pfDeblockChromaEq4H2 = DeblockChromaEq4H2_c_ext;
}

// Lays the four width groups end to end, widest first. Width 8 with dx 1, dy 2 is 1 * 16 + 2 * 4 +
// 1 = 25.
void InitMcCommon(QZ264D_DSP_FXN *dsp) {
  for (int i = 0; i < kMcGroupSize; ++i) {
    dsp->pfMcLuma[0 * kMcGroupSize + i] = kQpel16C[i];
    dsp->pfMcLuma[1 * kMcGroupSize + i] = kQpel8C[i];
    dsp->pfMcLuma[2 * kMcGroupSize + i] = kQpel4C[i];
    dsp->pfMcLuma[3 * kMcGroupSize + i] = kQpel2C[i];
  }
  dsp->pfMcChromaDec[0] = McDec_chroma_mc8_c;
  dsp->pfMcChromaDec[1] = McDec_chroma_mc4_c;
  dsp->pfMcChromaDec[2] = McDec_chroma_mc2_c;
  dsp->pfMcCopyMb = McDec_copy_mb_c_ext;
  dsp->pfMcChromaPair[0] = McDec_chroma2_mc8_c_ext;
  dsp->pfMcChromaPair[1] = McDec_chroma2_mc4_c_ext;
  dsp->pfMcChromaPair[2] = McDec_chroma2_mc2_c_ext;
}

// The two DC transforms have no vector form in the overlay, so these entries stay in use in both
// configurations.
void InitIdctCommon(QZ264D_DSP_FXN *dsp) {
  dsp->pfIdctResAddPred4x4 = IdctResAddPred_c_ext;
  dsp->pfIdctResAddPred8x8 = IdctResAddPred8x8_c_ext;
  dsp->pfLumaDcDequantIdct = WelsLumaDcDequantIdct_ext;
  dsp->pfChromaDcIdct = WelsChromaDcIdct_ext;
}

void InitPredictCommon(QZ264D_DSP_FXN *dsp) {
  // The copies below take their length from the source table, so a table and its field must agree
  // in size; a mismatch stops the build instead of leaving entries unset or overrunning the field.
  static_assert(sizeof(kPred16x16C) == sizeof(dsp->pfPred16x16), "16x16 table");
  static_assert(sizeof(kPred8x8C) == sizeof(dsp->pfPred8x8), "8x8 table");
  static_assert(sizeof(kPred4x4C) == sizeof(dsp->pfPred4x4), "4x4 table");
  static_assert(sizeof(kPredChromaC) == sizeof(dsp->pfPredChroma), "chroma table");
  memcpy(dsp->pfPred16x16, kPred16x16C, sizeof(kPred16x16C));
  memcpy(dsp->pfPred8x8, kPred8x8C, sizeof(kPred8x8C));
  memcpy(dsp->pfPred4x4, kPred4x4C, sizeof(kPred4x4C));
  // The same function as pfPred4x4[2], so a call through either field gives the same prediction.
  dsp->pfPred4x4Dc = qzdec_intra_4x4_pred_dc;
  memcpy(dsp->pfPredChroma, kPredChromaC, sizeof(kPredChromaC));
}

void InitMemFxn(QZ264D_DSP_FXN *dsp) {
  dsp->pfMemcpy = memcpy_s;
  dsp->pfMemset = memset_s;
}

// Replaces only some 16x16 entries. Positions 2, 3 (plane) and 6 (DC from both sides) keep what
// InitPredictCommon stored, as do the 8x8, 4x4 and chroma tables.
void init_predict_neon_arm_arch64(QZ264D_DSP_FXN *dsp) {
  dsp->pfPred16x16[0] = WelsDecoderI16x16LumaPredV_AArch64_neon_ext;
  dsp->pfPred16x16[1] = WelsDecoderI16x16LumaPredH_AArch64_neon_ext;
  dsp->pfPred16x16[4] = WelsDecoderI16x16LumaPredDcTop_AArch64_neon_ext;
  dsp->pfPred16x16[5] = WelsDecoderI16x16LumaPredDcLeft_AArch64_neon_ext;
  dsp->pfPred16x16[7] = WelsDecoderI16x16LumaPredDcNA_AArch64_neon_ext;
}

void init_idct_neon_arm_arch64(QZ264D_DSP_FXN *dsp) {
  dsp->pfIdctResAddPred4x4 = IdctResAddPred_neon_ext;
  dsp->pfIdctResAddPred8x8 = IdctResAddPred8x8_neon_ext;
}

void init_mc_neon_arm_arch64(QZ264D_DSP_FXN *dsp) {
  // Starts at 1, so the 16-wide entry without a fraction stays the portable kernel; the 8-wide
  // group below is replaced from 0.
  for (int i = 1; i < kMcGroupSize; ++i) {
    dsp->pfMcLuma[0 * kMcGroupSize + i] = kQpel16Neon[i];
  }
  for (int i = 0; i < kMcGroupSize; ++i) {
    dsp->pfMcLuma[1 * kMcGroupSize + i] = kQpel8Neon[i];
  }
  dsp->pfMcChromaDec[0] = McDec_chroma_mc8_neon;
  dsp->pfMcChromaDec[1] = McDec_chroma_mc4_neon;
  dsp->pfMcChromaDec[2] = McDec_chroma_mc2_neon;
  dsp->pfMcCopyMb = McDec_copy_mb_neon_ext;
  dsp->pfMcChromaPair[0] = McDec_chroma2_mc8_neon_ext;
  dsp->pfMcChromaPair[1] = McDec_chroma2_mc4_neon_ext;
  dsp->pfMcChromaPair[2] = McDec_chroma2_mc2_neon_ext;
}

void init_deblock_neon_arm_arch64(QZ264D_DSP_FXN *dsp) {
  dsp->pfDeblockLumaLt4H = DeblockLumaLt4H_AArch64_neon;
  dsp->pfDeblockChromaLt4H = DeblockChromaLt4H_AArch64_neon_ext;
  dsp->pfDeblockLumaLt4V = DeblockLumaLt4V_AArch64_neon;
  dsp->pfDeblockChromaLt4V = DeblockChromaLt4V_AArch64_neon_ext;
  dsp->pfDeblockLumaEq4V = DeblockLumaEq4V_AArch64_neon;
  dsp->pfDeblockChromaEq4V = DeblockChromaEq4V_AArch64_neon_ext;
  dsp->pfDeblockLumaEq4H = DeblockLumaEq4H_AArch64_neon;
  dsp->pfDeblockChromaEq4H = DeblockChromaEq4H_AArch64_neon_ext;
  dsp->pfDeblockChromaLt4H2 = DeblockChromaLt4H2_AArch64_neon_ext;
  dsp->pfDeblockChromaLt4V2 = DeblockChromaLt4V2_AArch64_neon_ext;
  dsp->pfDeblockChromaEq4V2 = DeblockChromaEq4V2_AArch64_neon_ext;
  dsp->pfDeblockChromaEq4H2 = DeblockChromaEq4H2_AArch64_neon_ext;
}

// The portable kernels must go in first: the vector steps cover only part of the table, and
// running the common steps afterwards would overwrite them. With iUseVector 0 the table stays
// fully portable.
void init_arch(QZ264D_DECODER *dec, int32_t iUseVector) {
  QZ264D_DSP_FXN *dsp = &dec->dsp;
  // Not consulted when choosing kernels; iUseVector alone decides, so the mask stays 0 here even
  // with the vector forms installed.
  dec->uiCpuFeatures = 0;
  InitDeblockCommon(dsp);
  InitMcCommon(dsp);
  InitIdctCommon(dsp);
  InitPredictCommon(dsp);
  InitMemFxn(dsp);
  if (iUseVector != 0) {
    init_predict_neon_arm_arch64(dsp);
    init_idct_neon_arm_arch64(dsp);
    init_mc_neon_arm_arch64(dsp);
    init_deblock_neon_arm_arch64(dsp);
  }
}

// 8.3.1.2.3: mask bit 0 left column, bit 1 row above.
void qzdec_intra_4x4_pred_dc(uint8_t *block, int32_t stride, int32_t mask) {
  int32_t sumLeft = 0;
  int32_t sumTop = 0;
  const bool left = (mask & 1) != 0;
  const bool top = (mask & 2) != 0;
  // The neighbours are read only when their bit is set, since at a picture edge these addresses
  // may lie outside the plane.
  if (left) {
    for (int y = 0; y < 4; ++y) {
      // The sample just left of each row: with stride 32 the offsets are -1, 31, 63 and 95.
      sumLeft += block[y * stride - 1];
    }
  }
  if (top) {
    for (int x = 0; x < 4; ++x) {
      sumTop += block[x - stride];
    }
  }
  // Mid-grey of 8-bit samples, kept when neither neighbour is available.
  int32_t value = 128;
  if (left && top) {
    // Rounded mean of eight samples: sums 40 and 84 give (124 + 4) >> 3 = 16 for a true mean of
    // 15.5.
    value = (sumLeft + sumTop + 4) >> 3;
  } else if (left) {
    // Only four samples count, so the divisor and the rounding term halve: a sum of 42 gives 44 >>
    // 2 = 11.
    value = (sumLeft + 2) >> 2;
  } else if (top) {
    value = (sumTop + 2) >> 2;
  }
  // The value is a mean of 8-bit samples or 128, so it fits the byte memset writes.
  for (int y = 0; y < 4; ++y) {
    memset(block + y * stride, value, 4);
  }
}

// Builds the list of names for the bits set in uiCpuFeatures, lowest bit first, and logs it as one
// line. With no bit set the list is empty.
void QZ264D_GetAsmInfo(QZ264D_DECODER *dec) {
  char text[kAsmInfoBytes];
  size_t len = 0;
  text[0] = '\0';
  for (int bit = 0; bit < 32; ++bit) {
    const char *name = kFeatureNames[bit];
    // The unsigned 1u keeps the shift defined for bit 31. A set bit without a name is passed over,
    // so strlen never gets a null pointer.
    if ((dec->uiCpuFeatures & (1u << bit)) == 0 || name == nullptr) {
      continue;
    }
    const size_t n = strlen(name);
    // Room is needed for the name, its space and the terminator: len may reach 299 at most, the
    // last index of text. A name that does not fit ends the list whole, not cut.
    if (len + n + 1 > kAsmInfoBytes - 1) {
      break;
    }
    memcpy(text + len, name, n);
    text[len + n] = ' ';
    len += n + 1;
    // Terminated after each name, so the text is a valid string whenever the loop ends; the last
    // name keeps its trailing space.
    text[len] = '\0';
  }
  QZ264D_LOG(dec, QZ264D_LOG_INFO, "Support Asm: %s", text);
}

// Empty because neither the portable nor the NEON kernels leave x86 MMX state to clear.
void QZ264D_emms(void) {}

} // extern "C"
