/*
 * EncoderManager: the process-wide list of encoder channels, their
 * parameter checks and the per-channel failure counters.
 */
#ifndef ENCODER_MANAGER_H
#define ENCODER_MANAGER_H

#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "base_encoder.h"

/* Statuses of the encoder entry points. */
#define ENC_ERR_FAILED (-1)
#define ENC_ERR_CALLBACK (-2)
#define ENC_ERR_CODEC (-3)
#define ENC_ERR_EXISTS (-6)
#define ENC_ERR_RANGE (-14)
#define ENC_ERR_NULL_RECORD (-20)
#define ENC_ERR_CHANNEL (-21)
#define ENC_ERR_NULL_IMAGE (-22)

#define ENC_MAX_CHANNEL_ID 28u

class EncoderManager {
public:
    static EncoderManager &GetInstance();
    virtual ~EncoderManager();

    std::shared_ptr<BaseEncoder> GetEncoder(u32 channel);
    i32 CreateEncoder(NuviVideoEncAdaptInfo *record);
    i32 UpdateEncoder(NuviVideoEncAdaptInfo *record);
    i32 DeleteEncoder(NuviVideoEncAdaptInfo *record);
    i32 ProcessImgBuffer(NuviVideoEncAdaptInfo *record, NuviVideoCodecImgInfo *image);

    i32 CheckParams(const NuviVideoEncAdaptInfo *record);
    i32 CheckPublicParam(const NuviVideoCodecEncParam &encParam);
    i32 CheckByCodecType(const NuviVideoCodecEncParam &encParam);
    i32 CheckH264Param(const NuviVideoCodecEncH264Param &h264Param);

private:
    EncoderManager() = default;

    std::recursive_mutex lock_;
    std::list<std::shared_ptr<BaseEncoder>> encoders_;  // guarded by lock_
    std::map<u32, u32> failures_;                       // guarded by lock_
};

#endif /* ENCODER_MANAGER_H */
