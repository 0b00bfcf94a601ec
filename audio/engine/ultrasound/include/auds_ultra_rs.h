/*
 * Reed-Solomon code over GF(2^8) (polynomial 0x11D, alpha 2, first
 * consecutive root alpha^0): systematic encoder and a decoder for up to
 * nsym/2 damaged bytes. Codewords and the generator are stored highest
 * power first; the locator and the evaluator lowest power first.
 *
 * The ultrasonic beacon uses 13 message bytes and 4 parity bytes through
 * decodeInit, rsencode and decode on the shared context gcontext, whose
 * scratch fields serve one call at a time (the ultrasound task's thread,
 * or a tool's only thread).
 */
#ifndef AUDS_ULTRA_RS_H
#define AUDS_ULTRA_RS_H

#include <cstddef>
#include <cstdint>

namespace cppecc {

typedef uint8_t u8;

/* Longest generator: 52 parity bytes and its leading 1. */
constexpr int kMaxParity = 52;
/* Longest codeword the work buffer holds. */
constexpr int kMaxWord = 255;

struct RSContext {
    u8 genpoly[kMaxParity + 1];    /* g(x), highest power first, genpoly[0] = 1 */
    u8 syndromes[kMaxParity + 1];  /* S_j = r(alpha^j) */
    u8 sigma[kMaxParity];          /* error locator, lowest power first */
    u8 errpos[kMaxParity];         /* error positions as field elements alpha^i */
    u8 omega[2 * kMaxParity];      /* error evaluator, lowest power first */
    u8 work[256];                  /* codeword work buffer */
};
static_assert(sizeof(RSContext) == 570, "the Reed-Solomon context is 570 bytes");

/* The beacon's context; decodeInit fills its generator. */
extern RSContext gcontext;

/* ---- field ---- */
u8 gf_add(u8 a, u8 b);
u8 gf_mul(u8 a, u8 b);
u8 gf_mulexp(u8 a, int e);  /* a * alpha^e */
u8 gf_div(u8 a, u8 b);      /* 255 for b = 0 and a != 0 */
u8 gf_divexp(u8 a, int e);  /* a / alpha^e */
u8 gf_pow(u8 a, int n);
u8 gf_inverse(u8 a);
/* alpha^e for any e (reduced modulo 255), log of a non-zero element. */
u8 gf_exp(int e);
int gf_log(u8 a);

/* ---- polynomials ---- */
void gf_poly_scale(int len, u8 *out, const u8 *p, u8 c);
/* Aligned at the lowest power (highest-first storage); the longer length. */
int gf_poly_add(u8 *out, int lenP, const u8 *p, int lenQ, const u8 *q);
/* The full product, lenP + lenQ - 1 coefficients. */
int gf_poly_mul(u8 *out, int lenP, const u8 *p, int lenQ, const u8 *q);
/* The lowest lenOut coefficients of the product of two lowest-first
 * polynomials. */
int gf_poly_mul_len(u8 *out, int lenP, const u8 *p, int lenQ, const u8 *q, int lenOut);
/* Highest-first polynomial at x (Horner). */
u8 gf_poly_eval(int len, const u8 *p, u8 x);
/* Lowest-first polynomial at alpha^e. */
u8 gf_omega_value(int len, const u8 *p, int e);
/* Formal derivative of a lowest-first polynomial at alpha^e. */
u8 gf_sigma_dash_value(int len, const u8 *p, int e);

/* ---- code ---- */
/* g(x) for nsym parity bytes into gen (nsym + 1 bytes); tmp holds as many. */
void rs_generator_poly(int nsym, u8 *gen, u8 *tmp);
/* 0, or -1 for nsym outside 1..52. */
int gf_initialize(RSContext *ctx, int nsym);
/* Appends nsym parity bytes to the k message bytes of buf; 0, or -1 when
 * k + nsym is outside 2..255 or nsym outside 1..52. */
int rs_encode(RSContext *ctx, int k, u8 *buf, int nsym);
/* Corrects the k + nsym bytes of buf in place: 0 when the syndromes are
 * all zero, the number of corrected bytes, or -1 (buf unchanged) when the
 * word cannot be corrected (more than nsym/2 errors found). */
int rs_decode(RSContext *ctx, int k, u8 *buf, int nsym);

/* ---- the beacon's RS(17, 13) on gcontext ---- */
constexpr int kBeaconData = 13;
constexpr int kBeaconParity = 4;
constexpr int kBeaconWord = kBeaconData + kBeaconParity;
int decodeInit(int nsym);
/* word17 = msg13 and its 4 parity bytes; 0. */
int rsencode(const u8 *msg13, u8 *word17);
/* Decodes a copy of word17 and copies its 13 (corrected) data bytes into
 * out13; the status of rs_decode. */
int decode(const u8 *word17, u8 *out13);

}  // namespace cppecc

#endif /* AUDS_ULTRA_RS_H */
