/*
 * The frequency-shift test's kernels of the stand-in: a high-pass (first
 * order, about 100 Hz at 48 kHz) and a shift detector that finds no shift.
 * The stand-in's echo canceller compensates no frequency shift either, so
 * its detector reports 0 Hz with full confidence for every part.
 */
#include <new>

#include "audiocore_apa.h"

namespace {

constexpr u32 kHpMagic = 0x48504631u;
constexpr u32 kFsMagic = 0x44465331u;
constexpr float kHpPole = 0.987f;  // exp(-2 pi 100 / 48000)

struct HighPass {
    u32 magic;
    float x1;
    float y1;
};

struct ShiftDetector {
    u32 magic;
};

}  // namespace

extern "C" {

void *HpCreate(u32 mode)
{
    (void)mode;
    return new (std::nothrow) HighPass{kHpMagic, 0.0f, 0.0f};
}

void HpDel(void *handle)
{
    auto *hp = static_cast<HighPass *>(handle);
    if (hp != nullptr && hp->magic == kHpMagic) {
        hp->magic = 0;
        delete hp;
    }
}

// in and out: length floats; they may be the same.
u32 HpProc(void *handle, void *in, void *out, u32 length)
{
    auto *hp = static_cast<HighPass *>(handle);
    if (hp == nullptr || hp->magic != kHpMagic || in == nullptr || out == nullptr) {
        return 1;
    }
    const float *x = static_cast<const float *>(in);
    float *y = static_cast<float *>(out);
    for (u32 n = 0; n < length; n++) {
        const float v = x[n];
        const float r = v - hp->x1 + kHpPole * hp->y1;
        hp->x1 = v;
        hp->y1 = r;
        y[n] = r;
    }
    return 0;
}

void *CreateDetectFs(void)
{
    return new (std::nothrow) ShiftDetector{kFsMagic};
}

float DetectFsProcess(void *handle, const float *samples, float *confidence)
{
    const auto *d = static_cast<const ShiftDetector *>(handle);
    const bool ok = d != nullptr && d->magic == kFsMagic && samples != nullptr;
    if (confidence != nullptr) {
        *confidence = ok ? 1.0f : 0.0f;
    }
    return ok ? 0.0f : 10000.0f;
}

void DelDetectFs(void *handle)
{
    auto *d = static_cast<ShiftDetector *>(handle);
    if (d != nullptr && d->magic == kFsMagic) {
        d->magic = 0;
        delete d;
    }
}

}  // extern "C"
