// The detector around the network: the 16 kHz state with its analysis
// buffer, the Hamming-windowed 512-point spectrum of the last 400 samples and
// the network step on the spectrum's magnitudes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aud_fft.h"
#include "aud_log.h"
#include "om_cust_util.h"
#include "secbnd.h"
#include "vad_internal.h"

// Pins the layout to 3591 four-byte fields, 14364 bytes, with no padding. Adding or resizing a
// field fails the build until this sum is changed as well.
static_assert(sizeof(RnnVadState) == 4u * (2u + VAD_ANALYSIS_LEN + VAD_BINS + 1u + 3u * VAD_FFT_LEN + 3u * VAD_BINS),
              "detector state layout");

namespace {

// Maps 32767 to 1.0; -32768 lands just below -1.
constexpr float kSampleScale = 1.0f / 32767.0f;

// 0.54 - 0.46 cos(2 pi n / 511), times 0.7931513; the first 400 are used.
struct HammingWindow {
    // The curve spans 512 points, so the 400 used do not taper at both ends: it starts near 0.063,
    // peaks near 0.793 around entry 255 and is still about 0.358 at entry 399.
    float w[VAD_FFT_LEN];
    HammingWindow()
    {
        for (size_t n = 0; n < VAD_FFT_LEN; n++) {
            const double c = std::cos(2.0 * M_PI * static_cast<double>(n) / 511.0);
            w[n] = static_cast<float>((0.54 - 0.46 * c) * 0.7931513);
        }
    }
};
// Filled once during static initialisation and only read afterwards, so detectors in different
// tasks share it without a lock.
const HammingWindow g_hammingWindow512;

// An empty result means no configuration root is set; VadInit treats it as a failure.
std::string ModelPath()
{
    const char *root = NuviOmCustUtilGetCfgPath();
    if (root == nullptr || root[0] == '\0') {
        return std::string();
    }
    return std::string(root) + "/" + VAD_MODEL_FILE;
}

// Works at any stage of VadInit, because calloc leaves the members null until they are set.
void FreeHandle(VadHandle *handle)
{
    RnnoiseDestroy(handle->network);
    std::free(handle->state);
    std::free(handle);
}

}  // namespace

extern "C" {

int32_t RnnVadInit16k(RnnVadState *state, uint32_t frameLen)
{
    // Clearing everything gives the first frame a silent predecessor and sets the zero tail of
    // fftIn that RnnVad relies on.
    if (state == nullptr || memset_s(state, sizeof(RnnVadState), 0, sizeof(RnnVadState)) != EOK) {
        return VAD_FRAME_ERR;
    }
    state->sampleRate = VAD_SAMPLE_RATE;
    state->frameLen = frameLen;
    state->windowLen = VAD_WINDOW_LEN;
    return VAD_FRAME_OK;
}

int32_t VadInit(VadHandle **handle)
{
    if (handle == nullptr) {
        return VAD_ERR_ARGUMENT;
    }
    *handle = nullptr;
    VadHandle *h = static_cast<VadHandle *>(std::calloc(1, sizeof(VadHandle)));
    if (h == nullptr) {
        return VAD_ERR_NO_MEMORY;
    }
    // malloc is enough here, as RnnVadInit16k clears the whole state before use.
    h->state = static_cast<RnnVadState *>(std::malloc(sizeof(RnnVadState)));
    if (h->state == nullptr) {
        FreeHandle(h);
        return VAD_ERR_NO_MEMORY;
    }
    const std::string path = ModelPath();
    // The order matters: the path is tested before it is opened, and the weights must be loaded
    // before RnnoiseCreate can copy them.
    if (RnnVadInit16k(h->state, VAD_FRAME_LEN) != VAD_FRAME_OK || path.empty() ||
        RnnoiseLoadModel(path.c_str()) != VAD_OK || (h->network = RnnoiseCreate()) == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]detector not initialised", "VadInit");
        FreeHandle(h);
        return VAD_ERR_INIT;
    }
    *handle = h;
    return VAD_OK;
}

void VadDelete(VadHandle *handle)
{
    if (handle != nullptr) {
        FreeHandle(handle);
    }
}

int32_t VadInterface(const int16_t *frame, int32_t length, VadHandle *handle, float *out)
{
    // A wrong length only prints here. With 320 samples the first 256 are rated and the other 64
    // ignored; with 200 the next check refuses the call.
    if (length != static_cast<int32_t>(VAD_FRAME_LEN)) {
        std::printf("The frame size is wrong!\n");
    }
    // Always VAD_FRAME_LEN samples are read: a shorter frame is not.
    if (frame == nullptr || handle == nullptr || length < static_cast<int32_t>(VAD_FRAME_LEN)) {
        return VAD_FRAME_ERR;
    }
    return RnnVad(frame, handle, out);
}

int32_t RnnVad(const int16_t *frame, VadHandle *handle, float *out)
{
    if (frame == nullptr || handle == nullptr || out == nullptr || handle->state == nullptr ||
        handle->network == nullptr) {
        return VAD_FRAME_ERR;
    }
    RnnVadState *st = handle->state;
    // The shift must come before the new samples are stored, or the previous frame would be lost.
    std::memmove(st->analysis, st->analysis + VAD_FRAME_LEN, VAD_FRAME_LEN * sizeof(float));
    for (size_t n = 0; n < VAD_FRAME_LEN; n++) {
        st->analysis[VAD_FRAME_LEN + n] = static_cast<float>(frame[n]);
    }
    // Takes entries 0 to 399: the previous frame's 256 samples and the first 144 of the current
    // one. The remaining 112 enter the window on the next call.
    for (size_t n = 0; n < VAD_WINDOW_LEN; n++) {
        st->fftIn[n] = st->analysis[n] * g_hammingWindow512.w[n] * kSampleScale;
    }
    AudFFtLen(st->fftIn, st->fftOut, static_cast<int32_t>(VAD_FFT_LEN));
    // RnnVadFre reports nothing, but the conditions it tests already hold at this point.
    RnnVadFre(handle, st->fftOut, static_cast<int32_t>(VAD_BINS), out);
    return VAD_FRAME_OK;
}

// Leaves the sample history alone but advances the network's recurrent state. When it returns
// early, out is not written.
void RnnVadFre(VadHandle *handle, const float *spectrum, int32_t count, float *out)
{
    if (handle == nullptr || handle->state == nullptr || handle->network == nullptr || spectrum == nullptr ||
        out == nullptr || count != static_cast<int32_t>(VAD_BINS)) {
        return;
    }
    RnnVadState *st = handle->state;
    for (size_t k = 0; k < VAD_BINS; k++) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        st->magnitude[k] = std::sqrt(re * re + im * im);
    }
    // RnnoiseProcessFrame refuses a null scratch, so the buffer is needed although its content is
    // dropped here.
    float scratch[VAD_GRU_UNITS];
    (void)RnnoiseProcessFrame(handle->network, out, scratch, static_cast<int32_t>(VAD_BINS), st->magnitude);
}

}  // extern "C"
