// What the transform files share: the layout of one transform state.
#ifndef ARM_FFT_INTERNAL_H
#define ARM_FFT_INTERNAL_H

#include "aud_fft.h"

#include <cstdint>

constexpr int kArmFftMaxFactors = 64;
constexpr int kArmFftMaxStages = 21;

// One allocation of ((N + 38 + M + M / 2) * 8) bytes: this header with the
// factor list, then the twiddles (M), the super twiddles (M / 2) and the work
// area (N complex: two areas of M complex values, each stored as M real parts
// followed by M imaginary parts).
struct ArmFftR2cState {
    int32_t ncfft;      // M = N / 2
    int32_t inputArea;  // work area the complex input goes to, so the result ends in area 0
    int32_t *factors;
    ArmFftCpx *twiddles;
    ArmFftCpx *superTwiddles;
    float *buffer;
    int32_t factorStore[kArmFftMaxFactors];
};
static_assert(sizeof(ArmFftR2cState) <= 38 * 8, "state header exceeds its room");

#endif
