// Fuzz target of the layout documents the media-control server answers:
// the input is read as a screen-information document and as an
// available-layout document. A screen record that reads back must write
// out again, and what it writes must read back: the writer never emits a
// document its own reader refuses.
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "layout_json.h"

NUVI_FUZZ_INITIALIZE_WITH_SET_UP()

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text;
    if (!nuvi::fuzz::InputText(data, size, &text)) {
        return 0;
    }
    // Handed over as text.c_str(): it stops at an inner NUL as the callers do.

    NuvzOrizaScreenInfo *screen = nullptr;
    if (NuvzOrizaDeserializeScreenInfo(text.c_str(), &screen) == 0) {
        char *written = nullptr;
        if (NuvzOrizaSerializeScreenInfo(screen, &written) != 0 || written == nullptr) {
            __builtin_trap();
        }
        NuvzOrizaScreenInfo *again = nullptr;
        if (NuvzOrizaDeserializeScreenInfo(written, &again) != 0) {
            __builtin_trap();
        }
        NuvzOrizaFreeScreenInfo(&again);
        NuvzOrizaFreeScreenSerializedInfo(&written);
        NuvzOrizaFreeScreenInfo(&screen);
    }

    NuvzOrizaAvailableLayout *available = nullptr;
    if (DeserializeAvailableInfo(text.c_str(), &available) == 0) {
        NuvzOrizaFreeAvailableLayoutInfo(&available);
    }
    return 0;
}
