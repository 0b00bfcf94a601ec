// Polyphase FIR converters behind the sample-rate converter object: integer
// ratios 2, 3, 4 and 6, the 3:2 pair for 32 <-> 48 kHz and the fractional
// converter for 44.1 / 22.05 kHz <-> 48 kHz. One channel of 16-bit samples
// (the 3:1 decimator also 32-bit); the state keeps the delay lines so that
// consecutive frames join without a seam.
#pragma once
#include <cstdint>

#include "aud_src_codes.h"

// Converter state. Zero after FIRReSampleInit except the set-up fields.
struct SrcFirState {
  uint32_t config;     // high half: ratio class; low half: delay-line write index
  uint32_t inRate;     // Hz (fractional path)
  uint32_t outRate;    // Hz (fractional path)
  uint32_t step;       // phase step, 16.16 fixed point (fractional path)
  uint32_t frameSize;  // input frame of the fractional path
  uint32_t bits32;     // 32-bit samples (3:1 decimator only)
  uint32_t phase96k;   // position in the 96 kHz stream of the 48 -> 32 kHz decimator
  int16_t delay[2 * 144];
  int16_t hist[6];
  float fdelay[2 * 132];
};

extern "C" {
uint32_t FIRReSampleInit(uint32_t inCode, uint32_t outCode, SrcFirState* state, uint32_t bits32);
uint32_t FIRResample(SrcFirState* state, uint32_t inCode, uint32_t outCode, const void* input,
                     int32_t n, void* output, int32_t* outCount);
uint32_t SRC_resampler_private_IIR_FIR(SrcFirState* state, int16_t* output, const int16_t* input,
                                       int32_t n);

uint32_t FIR_Int_1_2_DivdeSubBand(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount);
uint32_t FIR_Int_1_3_DevideSubBand(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount);
uint32_t FIR_Int_1_4_DivdeSubBand(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount);
uint32_t FIR_Int_1_6_DivdeSubBand(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount);
uint32_t FIR_Int_32k_48k_DivdeSubBand(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount);
uint32_t FIR_Sub_2_1(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount);
uint32_t FIR_Sub_3_1(SrcFirState* s, const void* in, int32_t n, void* out, int32_t* outCount);
uint32_t FIR_Sub_4_1(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount);
uint32_t FIR_Sub_6_1(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount);
uint32_t FIR_Sub_48K_32K(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount);

// Fixed-point helpers (also used by the fast AGC).
int32_t mpylir_src(int16_t a, int32_t b);
uint64_t mpyu4_src(uint32_t a, uint32_t b);
int16_t SrcSat16(int32_t x);
int32_t SrcNorm(int32_t x);     // leading zeros, 32 for zero
int32_t SrcNormM1(int32_t x);   // leading zeros minus one, 31 for zero, -1 for negative
}
