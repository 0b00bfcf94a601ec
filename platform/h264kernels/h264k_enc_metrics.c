/* Encoder block metrics: SSD, the 8x8-Hadamard SATD of the larger sizes,
 * the three- and four-candidate forms, the variance inputs, and the vector
 * names of the SAD / SATD / SSD kernels. SAD and SATD themselves are the
 * decoder half's WelsSample{Sad,Satd}<WxH>_c. */
#include "h264k_common.h"
#include "h264k_enc_common.h"

/* The largest block here, 16x16, sums to at most 256 * 255 * 255 = 16646400, so 32 bits are ample.
   The strides are applied by moving both pointers after each row, and the two blocks may have
   different strides. */
static int32_t Ssd(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb, int32_t w, int32_t h) {
  int32_t s = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t d = a[x] - b[x];
      s += d * d;
    }
    a += sa;
    b += sb;
  }
  return s;
}

#if H264KE_SSE2
/* Expands to nothing when H264KE_SSE2 is set, so this place then yields just the _c functions. The
   choice is made here because a macro body can't contain preprocessor conditionals, and
   H264KE_DEFINE_SSD can use the name either way. */
#define H264KE_SSD_VECTOR(W, H)
#else
/* The sizes are pasted into both names, so W and H must be plain number tokens. */
#define H264KE_SSD_VECTOR(W, H)                                                                    \
  H264KE_ALIAS(WelsSampleSsd##W##x##H##_AArch64_neon, WelsSampleSsd##W##x##H##_c, int32_t,         \
               (const uint8_t *, int32_t, const uint8_t *, int32_t))
#endif
/* Each use defines one fixed-size entry point over Ssd, plus its vector name where the macro above
   provides one. A size added to the list below therefore gets both from one line. */
#define H264KE_DEFINE_SSD(W, H)                                                                    \
  int32_t WelsSampleSsd##W##x##H##_c(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) { \
    return Ssd(a, sa, b, sb, W, H);                                                                \
  }                                                                                                \
  H264KE_SSD_VECTOR(W, H)
H264KE_DEFINE_SSD(16, 16)
H264KE_DEFINE_SSD(16, 8)
H264KE_DEFINE_SSD(8, 16)
H264KE_DEFINE_SSD(8, 8)
H264KE_DEFINE_SSD(8, 4)
H264KE_DEFINE_SSD(4, 8)
H264KE_DEFINE_SSD(4, 4)

static int32_t Sat8d(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb, int32_t w, int32_t h) {
  /* Adds up the metric of each 8x8 tile, so w and h must be multiples of 8; a smaller remainder
     would still be measured as a whole tile, reading beyond the block. A 16x8 block makes two
     calls, at x = 0 and x = 8. */
  int32_t s = 0;
  for (int32_t y = 0; y < h; y += 8) {
    for (int32_t x = 0; x < w; x += 8) {
#if H264KE_SSE2
      /* The kernel differs by platform but is called on the same tiles with the same arguments, so
         both must return the same scale for costs to stay comparable. */
      s += WelsSampleSatd8_8x8_AArch64_neon(a + y * sa + x, sa, b + y * sb + x, sb);
#else
      s += H264kSatd8Hadamard8x8(a + y * sa + x, sa, b + y * sb + x, sb);
#endif
    }
  }
  return s;
}

/* The _c name refers to the outer function; with H264KE_SSE2 set its tiles still go through the
   vector kernel chosen in Sat8d. */
#define H264KE_DEFINE_SAT8D(W, H)                                                                    \
  int32_t WelsSampleSat8d_##W##x##H##_c(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) { \
    return Sat8d(a, sa, b, sb, W, H);                                                                \
  }
/* Just the sizes that divide into whole 8x8 tiles are defined, as Sat8d can't handle a side of 4. */
H264KE_DEFINE_SAT8D(16, 16)
H264KE_DEFINE_SAT8D(16, 8)
H264KE_DEFINE_SAT8D(8, 16)
H264KE_DEFINE_SAT8D(8, 8)

/* Vector names of the decoder half's SAD and SATD: the portable kernels
 * (SAD and SATD: h264k_enc_sse2.c on x86-64). */
#define H264KE_DEFINE_FORWARD(KIND, WH)                                                                     \
  int32_t WelsSample##KIND##WH##_AArch64_neon(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) { \
    return WelsSample##KIND##WH##_c(a, sa, b, sb);                                                          \
  }
#if !H264KE_SSE2
H264KE_DEFINE_FORWARD(Sad, 16x16)
H264KE_DEFINE_FORWARD(Sad, 16x8)
H264KE_DEFINE_FORWARD(Sad, 8x16)
H264KE_DEFINE_FORWARD(Sad, 8x8)
H264KE_DEFINE_FORWARD(Sad, 8x4)
H264KE_DEFINE_FORWARD(Sad, 4x8)
H264KE_DEFINE_FORWARD(Sad, 4x4)
H264KE_DEFINE_FORWARD(Satd, 16x16)
H264KE_DEFINE_FORWARD(Satd, 16x8)
H264KE_DEFINE_FORWARD(Satd, 8x16)
H264KE_DEFINE_FORWARD(Satd, 8x8)
H264KE_DEFINE_FORWARD(Satd, 4x4)
#endif

/* cost[k] = metric(src, cand[k]) for the first n candidates. */
#define H264KE_DEFINE_MULTI(KIND, WH, M, N)                                                                  \
  void WelsSample##KIND##WH##M##_c(const uint8_t *src, int32_t srcStride, const uint8_t *const *cand,        \
                                   int32_t candStride, int32_t *cost) {                                      \
    for (int32_t k = 0; k < (N); ++k) {                                                                      \
      cost[k] = WelsSample##KIND##WH##_c(src, srcStride, cand[k], candStride);                               \
    }                                                                                                        \
  }
#define H264KE_DEFINE_MULTI_SIZES(KIND, M, N)                                                                \
  H264KE_DEFINE_MULTI(KIND, 16x16, M, N) H264KE_DEFINE_MULTI(KIND, 16x8, M, N)                               \
  H264KE_DEFINE_MULTI(KIND, 8x16, M, N) H264KE_DEFINE_MULTI(KIND, 8x8, M, N)                                 \
  H264KE_DEFINE_MULTI(KIND, 8x4, M, N) H264KE_DEFINE_MULTI(KIND, 4x8, M, N)                                  \
  H264KE_DEFINE_MULTI(KIND, 4x4, M, N)
H264KE_DEFINE_MULTI_SIZES(Sad, M3, 3)
H264KE_DEFINE_MULTI_SIZES(Sad, M4, 4)
H264KE_DEFINE_MULTI_SIZES(Satd, M3, 3)
H264KE_DEFINE_MULTI_SIZES(Satd, M4, 4)

#define H264KE_ALIAS_MULTI(WH, M)                                                                            \
  H264KE_ALIAS(WelsSampleSad##WH##M##_AArch64_neon, WelsSampleSad##WH##M##_c, void,                          \
               (const uint8_t *, int32_t, const uint8_t *const *, int32_t, int32_t *))
#define H264KE_ALIAS_MULTI_SIZES(M)                                                                          \
  H264KE_ALIAS_MULTI(16x16, M) H264KE_ALIAS_MULTI(16x8, M) H264KE_ALIAS_MULTI(8x16, M)                       \
  H264KE_ALIAS_MULTI(8x8, M) H264KE_ALIAS_MULTI(8x4, M) H264KE_ALIAS_MULTI(4x8, M) H264KE_ALIAS_MULTI(4x4, M)
#if !H264KE_SSE2
H264KE_ALIAS_MULTI_SIZES(M3)
H264KE_ALIAS_MULTI_SIZES(M4)
#endif

static void CalVar(const uint8_t *src, int32_t stride, int32_t n, uint32_t *sum, uint32_t *sqsum) {
  /* The totals stay in locals until the end, so the outputs are written once. For 16x16 they reach
     at most 65280 and 16646400, well inside 32 bits. */
  uint32_t s = 0, q = 0;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      /* v is widened to unsigned 32 bits before squaring, so both totals use the same unsigned
         type. */
      const uint32_t v = src[x];
      s += v;
      q += v * v;
    }
    src += stride;
  }
  *sum = s;
  *sqsum = q;
}

/* Gives the raw totals, not the variance: for N samples, the sum of squared deviations is sqsum -
   sum * sum / N, with N = 256 here. Even the largest sum squared, 65280 * 65280 = 4261478400,
   still fits in a uint32_t. */
void WelsCalVarBlk16x16(const uint8_t *src, int32_t stride, uint32_t *sum, uint32_t *sqsum) {
  CalVar(src, stride, 16, sum, sqsum);
}

/* The same totals over 64 samples, so a caller must divide by 64 rather than 256. */
void WelsCalVarBlk8x8(const uint8_t *src, int32_t stride, uint32_t *sum, uint32_t *sqsum) {
  CalVar(src, stride, 8, sum, sqsum);
}

/* The vector names take the same parameters as the functions above, so either form can be called
   through one function pointer type. */
H264KE_ALIAS(WelsCalVarBlk16x16_AArch64_neon, WelsCalVarBlk16x16, void,
             (const uint8_t *, int32_t, uint32_t *, uint32_t *))
H264KE_ALIAS(WelsCalVarBlk8x8_AArch64_neon, WelsCalVarBlk8x8, void, (const uint8_t *, int32_t, uint32_t *, uint32_t *))
