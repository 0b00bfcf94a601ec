/*
 * The alternative beamforming entry points of the stand-in: every beam is
 * the mean of the microphones (a delay-and-sum beam with no delays).
 */
#include <new>

#include "audiocore_apa.h"

namespace {

// Mixes in place on one buffer whose planes start APA_BLOCK_FLOATS apart: a plane per microphone
// is read, then the leading planes are overwritten, one per beam. BFCreate fixes both counts, and
// BFProcess finds them again through the tagged handle.
constexpr u32 kMagic = 0x42464246u;
constexpr u32 kMaxMics = 24;
constexpr u32 kMaxBeams = 6;

struct Bf {
    u32 magic;
    u32 mics;
    u32 beams;
};

Bf *Valid(void *handle)
{
    Bf *bf = static_cast<Bf *>(handle);
    return bf != nullptr && bf->magic == kMagic ? bf : nullptr;
}

}  // namespace

extern "C" {

void *BFCreate(u32 micCount, u32 beamCount, u8 flags)
{
    (void)flags;
    if (micCount == 0 || micCount > kMaxMics || beamCount == 0 || beamCount > kMaxBeams) {
        return nullptr;
    }
    return new (std::nothrow) Bf{kMagic, micCount, beamCount};
}

void BFDel(void *handle)
{
    Bf *bf = Valid(handle);
    if (bf != nullptr) {
        bf->magic = 0;
        delete bf;
    }
}

u32 BFProcess(void *handle, void *data, u32 micCount)
{
    Bf *bf = Valid(handle);
    if (bf == nullptr || data == nullptr || micCount != bf->mics) {
        return 1;
    }
    float *planes = static_cast<float *>(data);
    // The sums must be complete before the first beam is written, since beams replace microphone
    // samples.
    float mean[APA_FRAME_SAMPLES] = {};
    for (u32 m = 0; m < bf->mics; m++) {
        for (u32 s = 0; s < APA_FRAME_SAMPLES; s++) {
            mean[s] += planes[m * APA_BLOCK_FLOATS + s];
        }
    }
    // The buffer needs room for the larger count: with 2 microphones and 6 beams, planes 2 to 5
    // are written too.
    for (u32 b = 0; b < bf->beams; b++) {
        for (u32 s = 0; s < APA_FRAME_SAMPLES; s++) {
            planes[b * APA_BLOCK_FLOATS + s] = mean[s] / static_cast<float>(bf->mics);
        }
    }
    return 0;
}

}  // extern "C"
