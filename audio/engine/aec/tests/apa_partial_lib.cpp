// A 3A library that serves channels and control calls but has no frame
// processing: ApaPreProcess is not exported.
#include "apa_types.h"

namespace {
u32 g_channel;
u32 g_lastCommand;
}  // namespace

extern "C" {

NUVI_API void *ApaPreCreate(u32 micNum, u32 refNum, ApaOutputFn output)
{
    (void)micNum;
    (void)refNum;
    (void)output;
    return &g_channel;
}

// Records the command in the status record's first word.
NUVI_API u32 ApaPreControl(void *handle, u32 command, void *record)
{
    if (handle != &g_channel) {
        return 1;
    }
    g_lastCommand = command;
    if (record != nullptr) {
        static_cast<ApaStatusInfo *>(record)->locWord = 0xC0DE0000u | command;
    }
    return 0;
}

}  // extern "C"
