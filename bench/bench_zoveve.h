// The codec hooks of a ZovEVE sender or receiver in a bench: an Opus
// stream of 48 kHz in 20 ms packets whose codec nothing changes.
#ifndef BENCH_ZOVEVE_H
#define BENCH_ZOVEVE_H

#include <cstring>

#include "jvq_zoveve.h"

namespace bench {

inline u32 OpusCodec48k(u32, ZovEVECodecInfo *info)
{
    std::memset(info, 0, sizeof(*info));
    std::strcpy(info->acName, "opus");
    info->ulSampleFreq = 48000;
    info->ulBitRate = 64000;
    info->ulPacketDuration = 960;
    return 0;
}

inline u32 OpusCodecKept(u32, ZovEVECodecInfo *)
{
    return 0;
}

}  // namespace bench

#endif
