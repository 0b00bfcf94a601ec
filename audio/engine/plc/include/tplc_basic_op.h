/*
 * The fixed-point basic operators the time-domain tools are written with:
 * 16- and 32-bit saturating arithmetic and shifts in the ITU-T manner. An
 * operator that saturates sets TPLC_Overflow; TPLC_sature clears it when
 * its value fits.
 */
#ifndef TPLC_BASIC_OP_H
#define TPLC_BASIC_OP_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define TPLC_MAX_16 ((i16)0x7fff)
#define TPLC_MIN_16 ((i16)-32768)
#define TPLC_MAX_32 ((i32)0x7fffffff)
#define TPLC_MIN_32 ((i32)(-2147483647 - 1))

extern i16 TPLC_Overflow;

i16 TPLC_sature(i32 value);
i16 TPLC_add(i16 a, i16 b);
i16 TPLC_sub(i16 a, i16 b);
i16 TPLC_mult(i16 a, i16 b);
i16 TPLC_mult_r(i16 a, i16 b);
i32 TPLC_L_mult(i16 a, i16 b);
i32 TPLC_L_add(i32 a, i32 b);
i32 TPLC_L_sub(i32 a, i32 b);
i32 TPLC_L_mac(i32 acc, i16 a, i16 b);
i32 TPLC_L_msu(i32 acc, i16 a, i16 b);
i16 TPLC_shl(i16 value, i16 count);
i16 TPLC_shr(i16 value, i16 count);
i32 TPLC_L_shl(i32 value, i16 count);
i32 TPLC_L_shr(i32 value, i16 count);
i16 TPLC_norm_l(i32 value);
i16 TPLC_extract_h(i32 value);
i16 TPLC_extract_l(i32 value);
i32 TPLC_L_deposit_h(i16 value);
/* value = hi << 16 + lo << 1, lo in 0..32767. */
void TPLC_L_Extract(i32 value, i16 *hi, i16 *lo);
/* The product of two values split by TPLC_L_Extract, as L_mult of the highs. */
i32 TPLC_Mpy_32(i16 hi1, i16 lo1, i16 hi2, i16 lo2);
/* 1 / sqrt(value) in Q30; 1073741823 for value <= 0. */
i32 TPLC_Inv_sqrt(i32 value);

NUVI_EXTERN_C_END

#endif /* TPLC_BASIC_OP_H */
