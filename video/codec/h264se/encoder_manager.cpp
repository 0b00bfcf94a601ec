// EncoderManager: channel list, parameter checks, create, update, delete and
// the image path into a channel.
#include "encoder_manager.h"

#include "h264_sw_encoder.h"
#include "sw_log.h"

namespace {
// Keeps one encoder per channel in a process-wide list and routes create, update, delete and image
// calls to it by channel id. Creation comes first: it validates the parameters, initialises the
// encoder and only then lists it; until then the other entry points return ENC_ERR_CHANNEL. The
// list and the failure counters share one recursive lock, so an entry point can call GetEncoder
// while holding it. Images are processed outside that lock on a shared pointer, so a channel can
// be deleted while one of its pictures is still being handled.
const char kSwSource[] = "EncoderManager";
}

// Built on the first call; the language guarantees that concurrent first calls construct the local
// static once.
EncoderManager &EncoderManager::GetInstance()
{
    static EncoderManager manager;
    return manager;
}

EncoderManager::~EncoderManager()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    encoders_.clear();
    failures_.clear();
}

// Linear search by channel id, null when none matches. The returned copy shares ownership, so the
// encoder survives its removal from the list for as long as the caller holds the pointer.
std::shared_ptr<BaseEncoder> EncoderManager::GetEncoder(u32 channel)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const auto &encoder : encoders_) {
        if (encoder->channelId == channel) {
            return encoder;
        }
    }
    return nullptr;
}

// Stops at the first failing check and returns its status: callbacks, then channel id, then the
// public parameters, then the codec-specific ones. The record is dereferenced at once, so it must
// not be null.
i32 EncoderManager::CheckParams(const NuviVideoEncAdaptInfo *record)
{
    const NuviVideoCodecEncParam &encParam = record->encParam;
    if (encParam.encCallback.encDataOutProcess == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "%s is NULL!", "encMgnt.encParam.encCallback.encDataOutProcess");
        return ENC_ERR_CALLBACK;
    }
    if (encParam.encCallback.getClockTime == nullptr) {
        SW_TRACE(SW_TRACE_ERROR, "%s is NULL!", "encMgnt.encParam.encCallback.getClockTime");
        return ENC_ERR_CALLBACK;
    }
    // The limit itself is a valid id: 28 passes and 29 is refused, which is why the log prints the
    // limit plus one as the exclusive bound.
    if (encParam.channelId > ENC_MAX_CHANNEL_ID) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "max channel id [%u] <= channelId(%u)", ENC_MAX_CHANNEL_ID + 1,
                     encParam.channelId);
        return ENC_ERR_CHANNEL;
    }
    i32 status = CheckPublicParam(encParam);
    if (status != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "CheckPublicParam failed! channel[%u]", encParam.channelId);
        return status;
    }
    status = CheckByCodecType(encParam);
    if (status != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "CheckByCodecType failed! channel[%u]", encParam.channelId);
        return status;
    }
    return 0;
}

i32 EncoderManager::CheckPublicParam(const NuviVideoCodecEncParam &encParam)
{
    const NuviVideoCodecPublicParam &p = encParam.publicParam;
    if (static_cast<i32>(p.rcType) > 4) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Invalid RC type [%d]", static_cast<i32>(p.rcType));
        return ENC_ERR_RANGE;
    }
    if (p.frameRate < 1 || p.frameRate > 60) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Invalid frameRate [%u], must be in range of [%u-%u]", p.frameRate,
                     1u, 60u);
        return ENC_ERR_RANGE;
    }
    // The size limits swap with the orientation, and a square picture counts as portrait. 1920 x
    // 1080 is held to 160-3840 by 90-2160, 1080 x 1920 to the mirrored ranges; 100 x 100 passes
    // the width test but fails on the portrait minimum height of 160.
    const bool landscape = p.height < p.width;
    const u32 minW = landscape ? 160 : 90, maxW = landscape ? 3840 : 2160;
    const u32 minH = landscape ? 90 : 160, maxH = landscape ? 2160 : 3840;
    if (p.width < minW || p.width > maxW || (p.width & 1u) != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR,
                     "Invalid imgWidth: %u, must be in range of [%u - %u]! must be divided by 2", p.width, minW, maxW);
        return ENC_ERR_RANGE;
    }
    if (p.height < minH || p.height > maxH || (p.height & 1u) != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR,
                     "Invalid imgHeight: %u, must be in range of [%u - %u]! must be divided by 2", p.height, minH,
                     maxH);
        return ENC_ERR_RANGE;
    }
    SW_LOG(SW_LOG_INFO, "Encoder[%u] CodecType[%u] width[%u] height[%u] BR[%u] FPS[%u]", encParam.channelId,
           encParam.codecType, p.width, p.height, p.bitRate, p.frameRate);
    return 0;
}

// Accepts the H.264 profile_idc values of Baseline, Main and High.
i32 EncoderManager::CheckH264Param(const NuviVideoCodecEncH264Param &h264Param)
{
    if (h264Param.profile != 66 && h264Param.profile != 77 && h264Param.profile != 100) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Invalid profile [%d]", static_cast<int>(h264Param.profile));
        return ENC_ERR_CODEC;
    }
    return 0;
}

// The range test relies on the enum order between the software and hardware H.264 types. Failures
// here are reported as ENC_ERR_CODEC, bad QP limits included.
i32 EncoderManager::CheckByCodecType(const NuviVideoCodecEncParam &encParam)
{
    if (encParam.codecType < NUVI_VIDEO_CODEC_TYPE_H264_SW || encParam.codecType > NUVI_VIDEO_CODEC_TYPE_H264_HW) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "not support codectype[%u]", encParam.codecType);
        return ENC_ERR_CODEC;
    }
    if (CheckH264Param(encParam.h264Param) != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "CheckH264Param failed! channel[%u]", encParam.channelId);
        return ENC_ERR_CODEC;
    }
    const NuviVideoCodecPublicParam &p = encParam.publicParam;
    // Enforces 0 <= qpMinI <= qpMaxI <= 51; a minimum of 30 with a maximum of 20 is refused.
    if (p.qpMaxI > 51 || p.qpMaxI < p.qpMinI || p.qpMinI < 0) {
        SW_TRACE(SW_TRACE_ERROR, "Invalid QP value, max value [%u] min value [%u], should be in range of [%u - %u]",
                 static_cast<u32>(p.qpMaxI), static_cast<u32>(p.qpMinI), 51u, 0u);
        return ENC_ERR_CODEC;
    }
    return 0;
}

// The lock is held from the duplicate check to the insertion, so two threads cannot both create
// the same channel.
i32 EncoderManager::CreateEncoder(NuviVideoEncAdaptInfo *record)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const u32 channel = record->encParam.channelId;
    // Tested before the parameters, so a channel in use yields ENC_ERR_EXISTS even when the new
    // parameters are bad.
    if (GetEncoder(channel) != nullptr) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Encoder exists, deviceId[%u] channel[%u]", record->deviceId,
                     channel);
        return ENC_ERR_EXISTS;
    }
    const i32 checked = CheckParams(record);
    if (checked != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "invalid encoder params, deviceId[%u] channel[%u]",
                     record->deviceId, channel);
        return checked;
    }
    std::shared_ptr<BaseEncoder> encoder = std::make_shared<H264SwEncoder>(record->deviceId, channel);
    // On failure the local pointer destroys the encoder, and the list and the caller's handle stay
    // untouched.
    if (encoder->Init(record->encParam) != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "init encoder failed!, deviceId[%u] channel[%u]", record->deviceId,
                     channel);
        return ENC_ERR_FAILED;
    }
    encoders_.push_back(encoder);
    // A plain pointer without ownership: the list entry is what keeps the encoder alive.
    record->encHandle = encoder.get();
    failures_.emplace(channel, 0u);
    return 0;
}

// The encoder's own status is logged as a failure and replaced by ENC_ERR_FAILED.
i32 EncoderManager::UpdateEncoder(NuviVideoEncAdaptInfo *record)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::shared_ptr<BaseEncoder> encoder = GetEncoder(record->encParam.channelId);
    if (encoder == nullptr) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Encoder doesn't exist, deviceId[%u] channel[%u]",
                     record->deviceId, record->encParam.channelId);
        return ENC_ERR_CHANNEL;
    }
    if (encoder->UpdateParams(record->encParam) != 0) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Update Encoder failed, deviceId[%u] channel[%u]",
                     record->deviceId, record->encParam.channelId);
        return ENC_ERR_FAILED;
    }
    return 0;
}

i32 EncoderManager::DeleteEncoder(NuviVideoEncAdaptInfo *record)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const u32 channel = record->encParam.channelId;
    std::shared_ptr<BaseEncoder> encoder = GetEncoder(channel);
    if (encoder == nullptr) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Encoder doesn't exist, deviceId[%u] channel[%u]",
                     record->deviceId, channel);
        return ENC_ERR_CHANNEL;
    }
    // A running encoder is first told to stop through an ordinary parameter update, which also
    // changes the caller's record. The result is ignored so that removal goes ahead regardless.
    if (record->encParam.publicParam.runFlag == 1) {
        record->encParam.publicParam.runFlag = 0;
        (void)encoder->UpdateParams(record->encParam);
    }
    // The local pointer still holds the encoder here; it is destroyed on return, unless a picture
    // in progress on another thread holds a copy.
    encoders_.remove(encoder);
    failures_.erase(channel);
    return 0;
}

i32 EncoderManager::ProcessImgBuffer(NuviVideoEncAdaptInfo *record, NuviVideoCodecImgInfo *image)
{
    const u32 channel = record->encParam.channelId;
    std::shared_ptr<BaseEncoder> encoder = GetEncoder(channel);
    if (encoder == nullptr) {
        SW_LOG_TRACE(SW_LOG_ERROR, SW_TRACE_ERROR, "Encoder doesn't exist, deviceId[%u] channel[%u]",
                     record->deviceId, channel);
        return ENC_ERR_CHANNEL;
    }
    // Runs without the lock, so a slow picture on one channel does not block the others. The lock
    // is taken afterwards for the counter alone.
    const i32 status = encoder->ProcessInputBuffer(image);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    u32 &count = failures_[channel];
    if (status != 0) {
        count++;
        // Limits the log during a run of failures: lines appear at failure 1, 1001, 2001 and so
        // on.
        if (count % 1000 == 1) {
            SW_LOG(SW_LOG_ERROR, "Encoder process img buffer failed, deviceId[%u] channel[%u], cnt:[%u]",
                   record->deviceId, channel, count);
        }
        return ENC_ERR_FAILED;
    }
    // The first success after failures logs the length of the run once and starts the count again.
    if (count != 0) {
        SW_LOG(SW_LOG_INFO, "Encoder process img buffer failed cnt clear, deviceId[%u] channel[%u], cnt:[%u]",
               record->deviceId, channel, count);
        count = 0;
    }
    return 0;
}
