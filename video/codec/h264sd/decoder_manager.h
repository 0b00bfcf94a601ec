/*
 * DecoderManager: the process-wide list of decoder channels; it checks the
 * parameters and splits each received frame into NAL units for its channel.
 */
#ifndef DECODER_MANAGER_H
#define DECODER_MANAGER_H

#include <list>
#include <memory>
#include <mutex>

#include "base_decoder.h"

#define DEC_MAX_CHANNEL_NUM 30u
#define DEC_WORK_BUFFER_BYTES 1572864u

class DecoderManager {
public:
    static DecoderManager &GetInstance();
    ~DecoderManager();

    i32 CreateDecoder(void **handleSlot, const NuviVideoCodecDecParam *param);
    i32 UpdateDecoder(const NuviVideoCodecDecParam *param);
    i32 PauseDecoder(u32 channel);
    i32 DeleteDecoder(u32 channel);
    i32 DecoderProcessBuffer(const u8 *bytes, u32 length, const NuviVideoCodecDecParam *param);
    i32 DecoderReleaseBuffer(OS_S_VIDEO_CODEC_IMG_INFO *picture);
    std::shared_ptr<BaseDecoder> GetDecoder(u32 channel);

private:
    DecoderManager() = default;

    std::mutex lock_;
    std::list<std::shared_ptr<BaseDecoder>> decoders_;  // guarded by lock_
};

/* The start of the next 4-byte start code at or after from, searched up to 4 bytes before the end; length if none. */
u32 DecFindNextStartCode(const u8 *bytes, u32 length, u32 from);

#endif /* DECODER_MANAGER_H */
