/*
 * BaseEncoder: one encoder channel of the encoder plug-in, as the encoder
 * manager sees it.
 */
#ifndef BASE_ENCODER_H
#define BASE_ENCODER_H

#include "nuvi_video_codec_plugin.h"

class BaseEncoder {
public:
    BaseEncoder(u32 device, u32 channel) : deviceId(device), channelId(channel) {}
    virtual ~BaseEncoder() = default;
    BaseEncoder(const BaseEncoder &) = delete;
    BaseEncoder &operator=(const BaseEncoder &) = delete;

    virtual i32 Init(const NuviVideoCodecEncParam &encParam) = 0;
    virtual i32 UpdateParams(const NuviVideoCodecEncParam &encParam) = 0;
    virtual i32 ProcessInputBuffer(NuviVideoCodecImgInfo *image) = 0;

    const u32 deviceId;
    const u32 channelId;

protected:
    u32 inputCount_ = 0;
    u8 running_ = 0;
    NuviVideoCodecEncParam encParam_{};
};

#endif /* BASE_ENCODER_H */
