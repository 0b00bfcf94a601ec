// DecoderManager: channel list, parameter checks and the split of one frame
// into NAL units.
#include "decoder_manager.h"

#include <cstring>
#include <vector>

#include "software_common.h"
#include "software_decoder.h"
#include "sw_log.h"

namespace {
// Keeps the decoder channels in one list and routes calls to them by channel number. Calls look
// their channel up under the list lock and then work on a shared pointer without it, so a slow
// channel does not hold up the others. CreateDecoder adds a channel once it is fully initialised,
// and DeleteDecoder drains it before taking it out. DecoderProcessBuffer cuts a frame at its start
// codes and feeds the units to the channel in stream order.
const char kSwSource[] = "DecoderManager";
}

// The bound keeps the read of bytes[i + 3] inside the buffer and asks for at least one byte after
// the start code. With a length of 10 the last position tested is 5; a start code at 6 would have
// nothing behind it and stays part of the unit before.
u32 DecFindNextStartCode(const u8 *bytes, u32 length, u32 from)
{
    for (u32 i = from; length >= 4 && i + 4 < length; i++) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 1) {
            return i;
        }
    }
    return length;
}

DecoderManager &DecoderManager::GetInstance()
{
    // A function-local static is built once, on first use, even when several threads arrive
    // together.
    static DecoderManager manager;
    return manager;
}

DecoderManager::~DecoderManager()
{
    std::lock_guard<std::mutex> guard(lock_);
    decoders_.clear();
}

// Returns a shared pointer, so a decoder stays alive for the caller even if another thread deletes
// the channel in the meantime. Null means that no such channel exists.
std::shared_ptr<BaseDecoder> DecoderManager::GetDecoder(u32 channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto &decoder : decoders_) {
        if (decoder->GetChannelId() == channel) {
            return decoder;
        }
    }
    return nullptr;
}

i32 DecoderManager::CreateDecoder(void **handleSlot, const NuviVideoCodecDecParam *param)
{
    SW_LOG(SW_LOG_INFO, "SUFFIX(DecoderManager)::CreateDecoder start");
    // The order of the tests matters: param is checked before its callbacks are read. The first
    // missing item is the one named in the log.
    const char *missing = handleSlot == nullptr                            ? "outDecoder"
                          : param == nullptr                               ? "decParam"
                          : param->decCallback.decDataOutProcess == nullptr ? "decParam->decCallback.decDataOutProcess"
                          : param->decCallback.decNotify == nullptr         ? "decParam->decCallback.decNotify"
                          : param->decCallback.reportDecFinish == nullptr   ? "decParam->decCallback.reportDecFinish"
                          : param->decCallback.annoImgOutput == nullptr     ? "decParam->decCallback.annoImgOutput"
                                                                            : nullptr;
    if (missing != nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", missing);
        return -1;
    }
    const u32 channel = param->uiChannelID;
    if (channel >= DEC_MAX_CHANNEL_NUM) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "max channel num[%d] <= channelId(%u)!",
                     static_cast<int>(DEC_MAX_CHANNEL_NUM), channel);
        return -1;
    }
    if (param->eCodecType < NUVI_VIDEO_CODEC_TYPE_H264_SW || param->eCodecType > NUVI_VIDEO_CODEC_TYPE_H265_SW) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "codecType = %d, not H264SW / H264HW / H265SW!",
                     static_cast<int>(param->eCodecType));
        return -1;
    }
    // Held from the duplicate check to the insertion, so two calls for the same channel cannot
    // both pass. Lookups of other channels wait while the library instance is created.
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto &decoder : decoders_) {
        if (decoder->GetChannelId() == channel) {
            SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Decoder %u has already created.", channel);
            return -1;
        }
    }
    const NuviVideoCodecDecParam copy = *param;
    std::shared_ptr<BaseDecoder> decoder = std::make_shared<SoftwareDecoder>(channel, copy.eCodecType);
    // On failure the decoder is not in the list yet, so the last reference goes away on return and
    // its destructor releases what was set up so far.
    if (decoder->CodecInit(copy, handleSlot) != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "init decoder channel[%u] failed.", channel);
        return -1;
    }
    decoders_.push_back(decoder);
    return 0;
}

i32 DecoderManager::UpdateDecoder(const NuviVideoCodecDecParam *param)
{
    if (param == nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", "decParam");
        return -1;
    }
    SW_LOG_TRACE(SW_LOG_INFO, SW_TRACE_INFO, "Update decoder start %u!", param->uiChannelID);
    if (param->uiChannelID >= DEC_MAX_CHANNEL_NUM) {
        SW_TRACE(SW_TRACE_ERROR, "Pause an error decoder, channelId %u", param->uiChannelID);
        return -1;
    }
    return 0;
}

i32 DecoderManager::PauseDecoder(u32 channel)
{
    SW_LOG(SW_LOG_INFO, "DecoderManager pause decode %u", channel);
    if (channel >= DEC_MAX_CHANNEL_NUM) {
        SW_LOG(SW_LOG_ERROR, "Pause an error decoder, channelId %u", channel);
        return -1;
    }
    std::shared_ptr<BaseDecoder> decoder = GetDecoder(channel);
    if (decoder == nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", "decoder");
        return -1;
    }
    decoder->PauseDecoder();
    SW_LOG(SW_LOG_INFO, "DecoderManager decode channel %u", channel);
    return 0;
}

i32 DecoderManager::DeleteDecoder(u32 channel)
{
    SW_LOG(SW_LOG_INFO, "DecoderManager DeleteDecoder start");
    if (channel >= DEC_MAX_CHANNEL_NUM) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "delete an error decoder, channelId %u", channel);
        return -1;
    }
    std::shared_ptr<BaseDecoder> decoder = GetDecoder(channel);
    if (decoder == nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", "decoder");
        return -1;
    }
    // Called without the list lock. It waits until the remaining pictures are handed out, and the
    // engine may release pictures meanwhile through DecoderReleaseBuffer, which needs that lock in
    // GetDecoder.
    decoder->StopReceiveStream();
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Takes out the list's reference. The local pointer still holds the decoder, so the
        // destructor, which waits for the threads, runs on return after the lock is free, or later
        // if another call still uses the channel.
        decoders_.remove(decoder);
    }
    return 0;
}

i32 DecoderManager::DecoderProcessBuffer(const u8 *bytes, u32 length, const NuviVideoCodecDecParam *param)
{
    if (param == nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", "decParam");
        return -1;
    }
    const u32 channel = param->uiChannelID;
    if (channel >= DEC_MAX_CHANNEL_NUM) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "process buffer, but send an error channelId %u!", channel);
        return -1;
    }
    std::shared_ptr<BaseDecoder> decoder = GetDecoder(channel);
    if (decoder == nullptr) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "process buffer when tmpDecoder is null");
        return -1;
    }
    // A changed freeze flag is applied before the units of this frame are queued, and an unchanged
    // one is left alone so that it does not reset the decoder's waiting state.
    if ((param->bDecFreeze != 0) != decoder->GetPreviewStrategy()) {
        decoder->UpdateDecFreeze(param->bDecFreeze != 0);
    }
    // One buffer serves the whole frame, since ProcessBuffer copies a unit before it returns.
    // bytes must not be null when length is not 0; a length of 0 skips the loop and succeeds.
    u8 *work = static_cast<u8 *>(SoftwareMalloc(static_cast<i32>(DEC_WORK_BUFFER_BYTES)));
    if (work == nullptr) {
        return -1;
    }
    i32 result = 0;
    bool dropped = false;
    u32 start = 0;
    while (start < length) {
        // The search starts behind the unit's own start code; otherwise it would find that one
        // again and the loop would not advance. With start codes at 0 and 20 in 100 bytes, the
        // units are bytes 0 to 19 and 20 to 99, each with its start code in front.
        const u32 end = DecFindNextStartCode(bytes, length, start + 4 < length ? start + 4 : length);
        const u32 size = end - start;
        if (size > DEC_WORK_BUFFER_BYTES) {
            /* Never copied past the work buffer: the unit is dropped and an I frame is needed. */
            SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "NAL unit of %u bytes above the work buffer, dropped", size);
            dropped = true;
        } else {
            std::memcpy(work, bytes + start, size);
            result = decoder->ProcessBuffer(work, size);
        }
        start = end;
    }
    SoftwareFree(work);
    if (dropped) {
        result = -1;
        // Asked for once after the loop, however many units were dropped.
        decoder->RequestIFrame();
    }
    if (result != 0) {
        SW_LOG(SW_LOG_ERROR, "ProcessBuffer fail");
        return -1;
    }
    return 0;
}

i32 DecoderManager::DecoderReleaseBuffer(OS_S_VIDEO_CODEC_IMG_INFO *picture)
{
    if (picture == nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", "buffer");
        return -1;
    }
    if (picture->decNo >= DEC_MAX_CHANNEL_NUM) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "ReleaseFrameBuffer error, channelId %u", picture->decNo);
        return -1;
    }
    std::shared_ptr<BaseDecoder> decoder = GetDecoder(picture->decNo);
    if (decoder == nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", "decoder");
        return -1;
    }
    return decoder->ReleaseBuffer(picture);
}
