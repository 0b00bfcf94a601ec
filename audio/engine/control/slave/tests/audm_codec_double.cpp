// Test double of the master unit's codec-library loader: the slave calls it
// at start; the double counts the calls instead of loading libraries.
#include <atomic>

#include "audm_codec_double.h"
#include "audm_ctrl.h"

namespace {
std::atomic<int> g_calls{0};
}

int AudmLoadDynLibCodecCalls()
{
    return g_calls.load();
}

extern "C" void AudmLoadDynLibCodec(void)
{
    g_calls.fetch_add(1);
}
