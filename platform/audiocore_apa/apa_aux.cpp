/*
 * The auxiliary processor of the stand-in: one or two channels; processing
 * hands the float frame back unchanged and counts the control records.
 */
#include <string.h>

#include <new>

#include "audiocore_apa.h"

namespace {

// Hands out heap records as opaque handles: AuxCreate tags each with kMagic, and the other entry
// points pass the handle through Valid before they use it. They answer 1 for a refused call and 0
// for success.
constexpr u32 kMagic = 0x41555841u;

struct Aux {
    u32 magic;
    u32 mode;
    u32 channels;
    u32 controls;
};

Aux *Valid(void *handle)
{
    Aux *aux = static_cast<Aux *>(handle);
    return aux != nullptr && aux->magic == kMagic ? aux : nullptr;
}

}  // namespace

extern "C" {

void *AuxCreate(u32 mode, u32 channels)
{
    if (channels == 0 || channels > 2) {
        return nullptr;
    }
    return new (std::nothrow) Aux{kMagic, mode, channels, 0};
}

u32 AuxDel(void *handle)
{
    Aux *aux = Valid(handle);
    if (aux == nullptr) {
        return 1;
    }
    aux->magic = 0;
    delete aux;
    return 0;
}

u32 AuxControl(void *handle, u32 command, void *record)
{
    Aux *aux = Valid(handle);
    // Only command 1 with a record is counted; the record's contents are not read.
    if (aux == nullptr || record == nullptr || command != 1) {
        return 1;
    }
    aux->controls++;
    return 0;
}

u32 AuxProcess(void *handle, void *in, u32 mode, void *out, void *outCount)
{
    (void)mode;
    Aux *aux = Valid(handle);
    if (aux == nullptr || in == nullptr || out == nullptr || outCount == nullptr) {
        return 1;
    }
    // Copies APA_FRAME_SAMPLES floats even when channels is 2; memcpy needs in and out not to
    // overlap.
    memcpy(out, in, APA_FRAME_SAMPLES * sizeof(float));
    const u32 n = APA_FRAME_SAMPLES;
    memcpy(outCount, &n, sizeof(n));
    return 0;
}

}  // extern "C"
