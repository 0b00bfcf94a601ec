// Fuzz target of the decoder plug-in's H.265 SPS size reader: the input is
// one SPS unit without its start code. The reader works on its own copy; a
// size it reports must lie inside what the unit can code.
#include <stdint.h>
#include <stdlib.h>

#include "h265_sps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    u32 width = 0, height = 0;
    if (ParseH265SpsWH(data, static_cast<u32>(size), &width, &height) == 0 && (width == 0 || height == 0)) {
        abort(); /* a conformance window never crops a picture away */
    }
    return 0;
}
