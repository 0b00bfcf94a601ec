// The media-process server's RTP buffer pool for the fuzz targets that need
// real pool buffers: made once from LLVMFuzzerInitialize over a private
// shared-memory map, removed when the process exits.
#ifndef NUVI_RTP_FUZZ_POOL_H
#define NUVI_RTP_FUZZ_POOL_H

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "rtp_buffer.h"

namespace nuvi::fuzz {

// Traps when the pool cannot be made: the target would test nothing.
inline void StartRtpPool(const char *mapPrefix, u32 buffers)
{
    const std::string map = mapPrefix + std::to_string(getpid());
    const char *name = OsShmAdvancedQueueServerInit(map.c_str());
    if (name == nullptr || RtpApiInitBufferQueue(name) != 0 || RtpApiAddBufferPool(buffers) != 0 ||
        RtpApiActivateBufferQue(RtpApiGetBufferPool(), 1) != 0) {
        __builtin_trap();
    }
    std::atexit([] {
        (void)RtpApiDeInitBufferQueue();
        (void)OsShmAdvancedQueueDeinit("fuzz");
    });
}

}  // namespace nuvi::fuzz

#endif
