/*
 * The count of android reads, which the slave's heartbeat reports.
 */
#include <atomic>

#include "nae_stream_internal.h"

namespace {

std::atomic<u32> g_primHalReads{0};

}  // namespace

extern "C" {

void NAECountPrimHalRead(void)
{
    g_primHalReads.fetch_add(1, std::memory_order_relaxed);
}

u32 NAEGetPrimHalRecordCnt(void)
{
    return g_primHalReads.load(std::memory_order_relaxed);
}

}  // extern "C"
