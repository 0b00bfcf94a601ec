// The near-end guard (apa_guard.h).
#include "apa_guard.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFarDecay = 0.63f;   // peak hold falls 2 dB per hop
constexpr float kNearMargin = 6.0f;  // 7.8 dB above the expected echo
constexpr float kGainRise = 0.2f;    // echo-gain learning per hop
constexpr float kGainFall = 0.005f;
constexpr float kFarFloor = 1e4f;  // far-end power that counts as talk
constexpr float kGainMin = 1e-4f;
constexpr float kGainMax = 4.0f;
constexpr u8 kHangover = 4;    // hops a bin stays near-end after it was
constexpr unsigned kLobe = 2;  // bins of the window's main lobe

}  // namespace

ApaNearEndGuard::ApaNearEndGuard()
    : window_(kWin), twiddle_(kFft / 2), reverse_(kFft), d_(kFft), e_(kFft), x_(kFft), z_(kFft)
{
    for (unsigned n = 0; n < kWin; n++) {
        window_[n] = sqrtf(0.5f - 0.5f * cosf(2.0f * kPi * n / kWin));
    }
    for (unsigned k = 0; k < kFft / 2; k++) {
        twiddle_[k] = std::polar(1.0f, -2.0f * kPi * k / kFft);
    }
    unsigned bits = 0;
    while ((1u << bits) < kFft) {
        bits++;
    }
    for (unsigned i = 0; i < kFft; i++) {
        unsigned r = 0;
        for (unsigned b = 0; b < bits; b++) {
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        }
        reverse_[i] = r;
    }
    Reset();
}

void ApaNearEndGuard::Reset()
{
    histMic_.assign(kHop, 0.0f);
    histOut_.assign(kHop, 0.0f);
    histFar_.assign(kHop, 0.0f);
    ola_.assign(kHop, 0.0f);
    farPower_.assign(kBins, 0.0f);
    echoGain_.assign(kBins, 1.0f);
    near_.assign(kBins, 0);
}

// Radix-2 in place. Each twiddle is taken once per stage and the products
// are written out in reals, as the complex operator's checks for infinite
// parts cost more than the butterflies.
void ApaNearEndGuard::Fft(std::vector<Cx> &a, bool inverse) const
{
    for (unsigned i = 0; i < kFft; i++) {
        if (i < reverse_[i]) {
            std::swap(a[i], a[reverse_[i]]);
        }
    }
    float *v = reinterpret_cast<float *>(a.data());
    const float sign = inverse ? -1.0f : 1.0f;
    for (unsigned len = 2; len <= kFft; len <<= 1) {
        const unsigned half = len / 2;
        const unsigned step = kFft / len;
        for (unsigned j = 0; j < half; j++) {
            const float wr = twiddle_[j * step].real();
            const float wi = sign * twiddle_[j * step].imag();
            for (unsigned i = j; i < kFft; i += len) {
                float *p = v + 2 * i;
                float *q = v + 2 * (i + half);
                const float tr = q[0] * wr - q[1] * wi;
                const float ti = q[0] * wi + q[1] * wr;
                q[0] = p[0] - tr;
                q[1] = p[1] - ti;
                p[0] += tr;
                p[1] += ti;
            }
        }
    }
}

// The spectra of two real windows from one complex transform: a in the
// real parts, b in the imaginary parts, split by conjugate symmetry. Bins
// 0 .. kBins - 1 of outA and outB are written.
void ApaNearEndGuard::Spectra(const float *histA, const i16 *nowA, const float *histB, const i16 *nowB,
                              std::vector<Cx> &outA, std::vector<Cx> &outB)
{
    std::vector<Cx> &z = z_;
    for (unsigned n = 0; n < kHop; n++) {
        z[n] = Cx(histA[n] * window_[n], histB[n] * window_[n]);
        z[kHop + n] = Cx(static_cast<float>(nowA[n]) * window_[kHop + n], static_cast<float>(nowB[n]) * window_[kHop + n]);
    }
    for (unsigned n = kWin; n < kFft; n++) {
        z[n] = Cx(0.0f, 0.0f);
    }
    Fft(z, false);
    for (unsigned k = 0; k < kBins; k++) {
        const Cx zk = z[k];
        const Cx zn = std::conj(z[(kFft - k) % kFft]);
        outA[k] = Cx(0.5f * (zk.real() + zn.real()), 0.5f * (zk.imag() + zn.imag()));
        outB[k] = Cx(0.5f * (zk.imag() - zn.imag()), -0.5f * (zk.real() - zn.real()));
    }
}

// One real window's spectrum; a window of digital silence is zero without
// a transform.
void ApaNearEndGuard::Spectrum(const float *hist, const i16 *now, std::vector<Cx> &out)
{
    bool silent = true;
    for (unsigned n = 0; n < kHop && silent; n++) {
        silent = hist[n] == 0.0f && now[n] == 0;
    }
    if (silent) {
        std::fill(out.begin(), out.end(), Cx(0.0f, 0.0f));
        return;
    }
    for (unsigned n = 0; n < kHop; n++) {
        out[n] = Cx(hist[n] * window_[n], 0.0f);
        out[kHop + n] = Cx(static_cast<float>(now[n]) * window_[kHop + n], 0.0f);
    }
    for (unsigned n = kWin; n < kFft; n++) {
        out[n] = Cx(0.0f, 0.0f);
    }
    Fft(out, false);
}

void ApaNearEndGuard::Process(const i16 *mic, const i16 *cancelled, const i16 *far, i16 *out)
{
    Spectra(histMic_.data(), mic, histOut_.data(), cancelled, d_, e_);
    Spectrum(histFar_.data(), far, x_);
    // Near-end presence per bin, widened by the window's main lobe.
    for (unsigned k = 0; k < kBins; k++) {
        const float px = std::norm(x_[k]);
        farPower_[k] = fmaxf(px, kFarDecay * farPower_[k]);
        const float pd = std::norm(d_[k]);
        const float echo = echoGain_[k] * farPower_[k];
        const bool now = pd > kNearMargin * echo;
        near_[k] = now ? kHangover : (near_[k] > 0 ? static_cast<u8>(near_[k] - 1) : 0);
        if (!now && farPower_[k] > kFarFloor) {
            const float ratio = fminf(kGainMax, fmaxf(kGainMin, pd / farPower_[k]));
            // An upper envelope: quick up, slow down.
            echoGain_[k] += (ratio > echoGain_[k] ? kGainRise : kGainFall) * (ratio - echoGain_[k]);
        }
    }
    for (unsigned k = 0; k < kBins; k++) {
        bool near = false;
        for (unsigned j = k >= kLobe ? k - kLobe : 0; j <= k + kLobe && j < kBins; j++) {
            near = near || near_[j] != 0;
        }
        Cx keep = e_[k];
        const float pd = std::norm(d_[k]);
        if (near && pd > 0.0f) {
            const float echo = echoGain_[k] * farPower_[k];
            const Cx restored = d_[k] * sqrtf(fmaxf(0.0f, 1.0f - echo / pd));
            if (std::norm(restored) > std::norm(keep)) {
                keep = restored;
            }
        }
        e_[k] = keep;
        if (k > 0 && k < kFft / 2) {
            e_[kFft - k] = std::conj(keep);
        }
    }
    Fft(e_, true);
    const float scale = 1.0f / kFft;
    for (unsigned n = 0; n < kHop; n++) {
        const float v = ola_[n] + e_[n].real() * scale * window_[n];
        const float r = v >= 0.0f ? v + 0.5f : v - 0.5f;
        out[n] = static_cast<i16>(r > 32767.0f ? 32767.0f : (r < -32768.0f ? -32768.0f : r));
        ola_[n] = e_[kHop + n].real() * scale * window_[kHop + n];
    }
    for (unsigned n = 0; n < kHop; n++) {
        histMic_[n] = mic[n];
        histOut_[n] = cancelled[n];
        histFar_[n] = far[n];
    }
}
