// The near-end guard (apa_guard.h).
#include "apa_guard.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <mutex>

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

// The planner is not thread-safe; executing a plan is.
std::mutex g_planLock;
// Guards alive (g_planLock): the last one to go frees the planner's own
// memory, which an unloaded library would otherwise leave behind.
unsigned g_guards;

}  // namespace

ApaNearEndGuard::ApaNearEndGuard()
    : window_(kWin),
      d_(kBins),
      e_(kBins),
      x_(kBins),
      frame_(static_cast<float *>(fftwf_malloc(sizeof(float) * kFft))),
      bins_(static_cast<fftwf_complex *>(fftwf_malloc(sizeof(fftwf_complex) * kBins))),
      forward_(nullptr),
      inverse_(nullptr)
{
    for (unsigned n = 0; n < kWin; n++) {
        window_[n] = sqrtf(0.5f - 0.5f * cosf(2.0f * kPi * n / kWin));
    }
    {
        std::lock_guard<std::mutex> lock(g_planLock);
        g_guards++;
        if (frame_ != nullptr && bins_ != nullptr) {
            forward_ = fftwf_plan_dft_r2c_1d(kFft, frame_, bins_, FFTW_ESTIMATE);
            inverse_ = fftwf_plan_dft_c2r_1d(kFft, bins_, frame_, FFTW_ESTIMATE);
        }
    }
    Reset();
}

ApaNearEndGuard::~ApaNearEndGuard()
{
    {
        std::lock_guard<std::mutex> lock(g_planLock);
        if (forward_ != nullptr) {
            fftwf_destroy_plan(forward_);
        }
        if (inverse_ != nullptr) {
            fftwf_destroy_plan(inverse_);
        }
        if (--g_guards == 0) {
            fftwf_cleanup();
        }
    }
    forward_ = nullptr;
    inverse_ = nullptr;
    fftwf_free(frame_);
    fftwf_free(bins_);
    frame_ = nullptr;
    bins_ = nullptr;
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

// One real window's spectrum, bins 0 .. kBins - 1; a window of digital
// silence is zero without a transform.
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
        frame_[n] = hist[n] * window_[n];
        frame_[kHop + n] = static_cast<float>(now[n]) * window_[kHop + n];
    }
    for (unsigned n = kWin; n < kFft; n++) {
        frame_[n] = 0.0f;
    }
    fftwf_execute(forward_);
    for (unsigned k = 0; k < kBins; k++) {
        out[k] = Cx(bins_[k][0], bins_[k][1]);
    }
}

void ApaNearEndGuard::Process(const i16 *mic, const i16 *cancelled, const i16 *far, i16 *out)
{
    Spectrum(histMic_.data(), mic, d_);
    Spectrum(histOut_.data(), cancelled, e_);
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
        bins_[k][0] = keep.real();
        bins_[k][1] = keep.imag();
    }
    // The inverse of the conjugate-symmetric spectrum, unscaled.
    fftwf_execute(inverse_);
    const float scale = 1.0f / kFft;
    for (unsigned n = 0; n < kHop; n++) {
        const float v = ola_[n] + frame_[n] * scale * window_[n];
        const float r = v >= 0.0f ? v + 0.5f : v - 0.5f;
        out[n] = static_cast<i16>(r > 32767.0f ? 32767.0f : (r < -32768.0f ? -32768.0f : r));
        ola_[n] = frame_[kHop + n] * scale * window_[kHop + n];
    }
    for (unsigned n = 0; n < kHop; n++) {
        histMic_[n] = mic[n];
        histOut_[n] = cancelled[n];
        histFar_[n] = far[n];
    }
}
