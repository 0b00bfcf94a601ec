/*
 * BaseDecoder: one decoder channel of the decoder plug-in, as the decoder
 * manager sees it.
 */
#ifndef BASE_DECODER_H
#define BASE_DECODER_H

#include <atomic>
#include <memory>

#include "nuvi_video_codec_plugin.h"

class BaseDecoder {
public:
    BaseDecoder(u32 channel, NuviVideoCodecTypes codecType) : channelId_(channel), codecType_(codecType) {}
    virtual ~BaseDecoder() = default;
    BaseDecoder(const BaseDecoder &) = delete;
    BaseDecoder &operator=(const BaseDecoder &) = delete;

    virtual i32 CodecInit(const NuviVideoCodecDecParam &param, void **handleSlot) = 0;
    virtual i32 ProcessBuffer(const u8 *bytes, u32 length) = 0;
    virtual i32 ReleaseBuffer(OS_S_VIDEO_CODEC_IMG_INFO *picture) = 0;
    virtual i32 PauseDecoder() = 0;
    virtual void UpdateDecFreeze(bool freeze) = 0;
    virtual bool GetPreviewStrategy() = 0;
    virtual i32 StopReceiveStream() = 0;
    /* Asks the sender for an I frame through the engine's notification. */
    virtual i32 RequestIFrame() = 0;

    u32 GetChannelId() const { return channelId_; }

protected:
    const u32 channelId_;
    const NuviVideoCodecTypes codecType_;
    u32 width_ = 0;   /* of the last picture handed to the output */
    u32 height_ = 0;
    void *decHandle_ = nullptr;
    std::atomic<u64> timeStamp_{ 0 };
    u32 genId_ = 0;
    std::atomic<bool> errorWait_{ false };
    std::atomic<bool> switchFreeze_{ false };
    bool m_isWaitIfr = false;
    std::atomic<bool> running_{ false };
    bool stopping_ = false;
    std::unique_ptr<NuviVideoCodecDecParam> param_;
};

#endif /* BASE_DECODER_H */
