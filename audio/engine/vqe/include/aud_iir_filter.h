/*
 * The IIR filter bank: cascades of three second-order sections with fixed
 * coefficients (high-pass, low-pass and band-pass at 16 and 48 kHz). A
 * handle keeps the filter's choice and its section states, so a stream is
 * filtered block by block without seams; one handle belongs to one task.
 * The capture and playback tasks create handles and may run their own
 * filters on the handle's state words.
 */
#ifndef AUD_IIR_FILTER_H
#define AUD_IIR_FILTER_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Filter types with the sample-rate index each one runs at (rate indices:
 * 1 16000 Hz, 5 48000 Hz). */
typedef enum {
    IIR_HIGH_PASS_150HZ_16K = 0,
    IIR_HIGH_PASS_2500HZ_16K = 1,
    IIR_LOW_PASS_8K_48K = 2,
    IIR_BAND_1500_5K_16K = 3,
    IIR_BAND_1K_8K_48K = 4
} IIRFilterType;
#define IIR_RATE_INDEX_16K 1u
#define IIR_RATE_INDEX_48K 5u

#define IIR_SECTION_NUM 3u

typedef struct {
    u32 type;      /* IIRFilterType */
    u32 rateIndex;
    float state[IIR_SECTION_NUM][2]; /* w1, w2 of each section */
} IIRFilterHandle;

/* A handle with zeroed state (AudSysMalloc); null when memory is short. */
IIRFilterHandle *IIRFilterCreate(u32 type, u32 rateIndex);
/* Frees the handle; 0, or AUD_ENG_ERR_NULL_HANDLE for null (traced). */
u32 IIRFilterDelete(IIRFilterHandle *pIIRFilterHandle);

/* Filters samples 16-bit samples from input to output (they may be the same
 * buffer) with the handle's filter: the output is clamped to 16 bits with
 * the fraction dropped. Null pointers are traced and nothing happens; so
 * does a count below 1. A (type, rate index) pair that names no filter
 * leaves the output untouched. */
void IIRFilter(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput, i32 samples);

/* One filter each, whatever the handle's type; the same arguments. */
void IIRFilter_High_Pass_150HZ_16K(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput,
                                   i32 samples);
void IIRFilter_High_Pass_2500HZ_16K(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput,
                                    i32 samples);
void IIRFilter_Low_Pass_8K_48K(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput, i32 samples);
void IIRFilter_Band_1500_5K_16K(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput, i32 samples);
void IIRFilter_Band_3K_8K_48K(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput, i32 samples);

/* The cascade itself: coefficients are IIR_COEF_NUM floats, three sections
 * of {b0, b1, b2, a0, a1, a2} (a0 = 1); gains are IIR_GAIN_NUM floats, one
 * per section and the output gain. Null pointers or a count below 1: nothing. */
#define IIR_COEF_NUM 18u
#define IIR_GAIN_NUM 4u
void IIRFilter_f_Base(IIRFilterHandle *pIIRFilterHandle, const i16 *pswInput, i16 *pswOutput, i32 samples,
                      const float *coefficients, const float *gains);

NUVI_EXTERN_C_END

#endif /* AUD_IIR_FILTER_H */
