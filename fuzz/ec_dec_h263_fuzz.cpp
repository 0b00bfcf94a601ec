// Fuzz target of the EC decoder on an H.263 channel, seeded with the TND
// wire of the loss simulator and an HD frame; the input format and the
// checks are in ec_dec_fuzz.h.
#include "ec_dec_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    (void)nuvi::fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return ecfuzz::TestOne(data, size, VID_EC_PTL_H263);
}
