// Length-based real FFT: one transform state per length in a map of the
// calling thread, created on first use and freed when the thread ends.
#include "aud_fft.h"

#include <map>

ArmFFt::~ArmFFt()
{
    if (m_state)
        ArmFFT_Delete(&m_state);
}

ArmFFt &ArmFFt::operator=(ArmFFt &&other) noexcept
{
    if (this != &other) {
        if (m_state)
            ArmFFT_Delete(&m_state);
        m_state = other.m_state;
        other.m_state = nullptr;
    }
    return *this;
}

namespace {

// A failed length stays in the map as an empty entry so it is not retried.
ArmFftR2cState *CachedState(int32_t len)
{
    if (len < 1)
        return nullptr;
    thread_local std::map<int32_t, ArmFFt> cache;
    auto it = cache.find(len);
    if (it == cache.end())
        it = cache.emplace(len, ArmFFt(ArmFFT_Init(nullptr, len))).first;
    return it->second.State();
}

}  // namespace

void AudFFtLen(const float *in, float *out, int32_t len)
{
    if (!in || !out)
        return;
    ArmFFT_NeonFFT(in, out, CachedState(len));
}

void AudIFFtLen(const float *in, float *out, int32_t len)
{
    if (!in || !out)
        return;
    ArmFFT_NeonIFFT(in, out, CachedState(len));
}

void AudFFt256(const float *in, float *out)
{
    AudFFtLen(in, out, 256);
}
void AudIFFt256(const float *in, float *out)
{
    AudIFFtLen(in, out, 256);
}
void AudFFt512(const float *in, float *out)
{
    AudFFtLen(in, out, 512);
}
void AudIFFt512(const float *in, float *out)
{
    AudIFFtLen(in, out, 512);
}
void AudFFt1024(const float *in, float *out)
{
    AudFFtLen(in, out, 1024);
}
void AudIFFt1024(const float *in, float *out)
{
    AudIFFtLen(in, out, 1024);
}
