// The engine's record of a software H.264 encoder channel, as the engine fills
// it before it creates the channel: 60 pictures a second at 2000 kbit/s, a
// key picture every 60, quantisers 10 to 51, High profile. Shared by the
// plug-in tests and the bench (no test framework here).
#ifndef SW_PLUGIN_RECORD_H
#define SW_PLUGIN_RECORD_H

#include <cstring>

#include "nuvi_video_codec_plugin.h"

namespace swtest {

inline NuviVideoEncAdaptInfo EncoderRecord(u32 channel, u32 width, u32 height, NuviVideoEncReleaseInputFn released,
                                           NuviVideoEncDataOutFn dataOut, NuviVideoClockFn clock)
{
    NuviVideoEncAdaptInfo r;
    std::memset(&r, 0, sizeof(r));
    r.deviceId = 7;
    NuviVideoCodecEncParam &e = r.encParam;
    e.codecType = NUVI_VIDEO_CODEC_TYPE_H264_SW;
    e.channelId = channel;
    e.releaseInputBuffer = released;
    e.encCallback.encDataOutProcess = dataOut;
    e.encCallback.getClockTime = clock;
    e.publicParam.width = width;
    e.publicParam.height = height;
    e.publicParam.stride = width;
    e.publicParam.frameRate = 60;
    e.publicParam.bitRate = 2000;
    e.publicParam.runFlag = 1;
    e.publicParam.qpMinI = 10;
    e.publicParam.qpMaxI = 51;
    e.publicParam.qpMinP = 10;
    e.publicParam.qpMaxP = 51;
    e.publicParam.reserved2 = 60; /* key-frame interval */
    e.h264Param.profile = 100;
    return r;
}

}  // namespace swtest

#endif
