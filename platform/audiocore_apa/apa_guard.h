// The near-end guard behind the echo canceller: where a frequency bin of
// the microphone stands well above the echo that the far end can explain
// there, the bin passes at its microphone level (less the expected echo),
// so near-end talk during far-end talk is not suppressed with the echo.
// 10 ms hops, 20 ms square-root Hann windows, one hop of delay.
#ifndef APA_GUARD_H
#define APA_GUARD_H

#include <complex>
#include <vector>

#include <fftw3.h>

#include "nuvi_base.h"

class ApaNearEndGuard {
public:
    static constexpr unsigned kHop = 480;

    ApaNearEndGuard();
    ~ApaNearEndGuard();
    ApaNearEndGuard(const ApaNearEndGuard &) = delete;
    ApaNearEndGuard &operator=(const ApaNearEndGuard &) = delete;
    // Whether the transforms could be set up; Process needs them.
    bool Ready() const { return forward_ != nullptr && inverse_ != nullptr; }
    void Reset();
    // One hop: microphone, canceller output and far end in, out gets the
    // hop that is complete (one hop late).
    void Process(const i16 *mic, const i16 *cancelled, const i16 *far, i16 *out);

private:
    static constexpr unsigned kWin = 2 * kHop;
    static constexpr unsigned kFft = 1024;
    static constexpr unsigned kBins = kFft / 2 + 1;
    using Cx = std::complex<float>;

    void Spectrum(const float *hist, const i16 *now, std::vector<Cx> &out);

    std::vector<float> window_;
    std::vector<float> histMic_, histOut_, histFar_;
    std::vector<float> ola_;
    std::vector<float> farPower_;  // peak-held far-end power per bin
    std::vector<float> echoGain_;  // microphone over far-end power, far-end only
    std::vector<u8> near_;
    std::vector<Cx> d_, e_, x_;  // bins 0 .. kBins - 1
    // The real transforms (FFTW, planned once per guard) and their arrays.
    float *frame_;
    fftwf_complex *bins_;
    fftwf_plan forward_;
    fftwf_plan inverse_;
};

#endif  // APA_GUARD_H
