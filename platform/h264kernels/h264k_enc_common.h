/* Helpers shared by the encoder kernel sources (h264k_enc_*.c). */
#ifndef H264K_ENC_COMMON_H
#define H264K_ENC_COMMON_H

#include <stdint.h>

#include <stddef.h>

#include "h264kernels_enc.h"

/* SSE2 forms of some vector names on x86-64 (bit-exact with the portable
 * forms); -DH264K_NO_SIMD keeps the portable functions under every name. */
#if defined(__SSE2__) && !defined(H264K_NO_SIMD)
#define H264KE_SSE2 1
#else
#define H264KE_SSE2 0
#endif

/* A vector name that is the portable function of the same file. */
#define H264KE_ALIAS(name, target, ret, args) ret name args __attribute__((alias(#target)));

static inline uint8_t H264keClip1(int32_t v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }
static inline int32_t H264keAbs(int32_t v) { return v < 0 ? -v : v; }

#endif
