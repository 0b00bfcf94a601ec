// Real FFT of the audio engine: N real values to N/2 + 1 complex bins (real
// and imaginary parts interleaved, N + 2 floats), forward unscaled, inverse
// scaled by 1/N. The length-based functions keep one transform state per
// length and thread, created on first use and freed when the thread ends.
// Only N = 2^k with N >= 8 has a state; other lengths leave `out` untouched.
#ifndef AUD_FFT_H
#define AUD_FFT_H

#include <cstdint>

struct ArmFftR2cState;

// Owns the transform state of one length (null when creation failed).
class ArmFFt {
public:
    ArmFFt() = default;
    explicit ArmFFt(ArmFftR2cState *state) : m_state(state) {}
    ~ArmFFt();
    ArmFFt(const ArmFFt &) = delete;
    ArmFFt &operator=(const ArmFFt &) = delete;
    ArmFFt(ArmFFt &&other) noexcept : m_state(other.m_state) { other.m_state = nullptr; }
    ArmFFt &operator=(ArmFFt &&other) noexcept;
    ArmFftR2cState *State() const { return m_state; }

private:
    ArmFftR2cState *m_state = nullptr;
};

// Exported by the audio engine library.
extern "C" {
#pragma GCC visibility push(default)

// `in` and `out` may be the same array of len + 2 floats.
void AudFFtLen(const float *in, float *out, int32_t len);
void AudIFFtLen(const float *in, float *out, int32_t len);
void AudFFt256(const float *in, float *out);
void AudIFFt256(const float *in, float *out);
void AudFFt512(const float *in, float *out);
void AudIFFt512(const float *in, float *out);
void AudFFt1024(const float *in, float *out);
void AudIFFt1024(const float *in, float *out);

// A state managed by the caller; the first argument is not used.
ArmFftR2cState *ArmFFT_Init(void *unused, int32_t len);
void ArmFFT_NeonFFT(const float *in, float *out, ArmFftR2cState *state);
void ArmFFT_NeonIFFT(const float *in, float *out, ArmFftR2cState *state);
void ArmFFT_Delete(ArmFftR2cState **state);

// Lower layer. Complex values are pairs of floats (real, imaginary).
struct ArmFftCpx {
    float r;
    float i;
};
ArmFftR2cState *ArmFftAllocR2cFloat32(int32_t len);
// Factor list of n: stages, first stride, then (radix, remaining) per stage, then
// the flag for a radix other than 2 or 4. Returns 0 on success, -1 when unusable.
int ArmFftFactor(int32_t n, int32_t *factors);
void ArmFftC2cLdFloat32Neon(ArmFftR2cState *state, int inverse);
void ArmFftMixedRadixFftForwardFloat32Neon(ArmFftR2cState *state);
void ArmFftMixedRadixFftBackwardFloat32Neon(ArmFftR2cState *state);
void ArmFftR2cLdFloat32NeonFFT(const float *in, float *out, ArmFftR2cState *state);
void ArmFftC2rLdFloat32NeonIFFT(const float *in, float *out, ArmFftR2cState *state);

// Fast single-precision approximations.
float ArmFftFabsfC(float x);
float ArmFftFmodfC(float x, float y);
float ArmFftAsinfC(float x);
float ArmFftAcosfC(float x);
float ArmFftAtan2fC(float y, float x);
float ArmFftSinfC(float x);
float ArmFftCosfC(float x);
float ArmFftLogfC(float x);
float ArmFftLog10fC(float x);
float ArmFftFloorfC(float x);

#pragma GCC visibility pop
}  // extern "C"

#endif
