/*
 * libnuvi_codec_g729: G.729 Annex A over bcg729, 8 kHz mono, 80-sample
 * frames of 10 bytes, without voice activity detection. A lost packet is
 * concealed by the decoder itself, one frame per frame of the packet it
 * stands for. bcg729 allocates its channel contexts itself; the instance
 * around them takes the manager's memory.
 */
// bcg729's headers declare C functions without extern "C".
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "acm_codec_lib.h"

namespace {

using acmcodec::AcmCodecMemory;

constexpr u32 kRate = 8000;
constexpr u32 kBitrate = 8000;
constexpr u32 kMaxCallFrames = ACM_G729_MAX_CALL_SAMPLES / ACM_G729_FRAME_SAMPLES;

u32 G729DefaultInfo(ACM_S_CODEC_INFO *info)
{
    return acmcodec::MonoDefaultInfo(info, kRate, kBitrate, ACM_G729_FRAME_SAMPLES);
}

// Nothing of the record changes how G.729A codes; it is kept for GET.
u32 AcceptAll(const ACM_S_CODEC_INFO &)
{
    return ACM_CODEC_OK;
}

class Encoder {
public:
    explicit Encoder(const AcmCodecMemory &mem) : mem_(mem) { (void)G729DefaultInfo(&info_); }
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;
    ~Encoder()
    {
        if (context_ != nullptr) {
            closeBcg729EncoderChannel(context_);
        }
    }
    u32 Init()
    {
        context_ = initBcg729EncoderChannel(0);
        return context_ != nullptr ? ACM_CODEC_OK : ACM_CODEC_ERR_NO_MEM;
    }
    AcmCodecMemory Memory() const { return mem_; }
    u32 Control(u32 command, ACM_S_CODEC_INFO *info)
    {
        return acmcodec::ControlRecord(command, info, &info_, AcceptAll);
    }
    u32 Encode(ACM_S_ENC_PROC *record)
    {
        const u32 n = record->ulInSamples;
        if (n == 0 || n > ACM_G729_MAX_CALL_SAMPLES || n % ACM_G729_FRAME_SAMPLES != 0) {
            return ACM_CODEC_ERR_LENGTH;
        }
        u32 bytes = 0;
        for (u32 k = 0; k < n / ACM_G729_FRAME_SAMPLES; k++) {
            u8 length = 0;
            bcg729Encoder(context_, record->psInData + k * ACM_G729_FRAME_SAMPLES, record->pucOutData + bytes, &length);
            if (length != ACM_G729_FRAME_BYTES) {
                return ACM_CODEC_ERR_CODEC;
            }
            bytes += length;
        }
        record->ulOutBytes = bytes;
        return ACM_CODEC_OK;
    }

private:
    const AcmCodecMemory mem_;
    ACM_S_CODEC_INFO info_;
    bcg729EncoderChannelContextStruct *context_ = nullptr;
};

class Decoder {
public:
    explicit Decoder(const AcmCodecMemory &mem) : mem_(mem) { (void)G729DefaultInfo(&info_); }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    ~Decoder()
    {
        if (context_ != nullptr) {
            closeBcg729DecoderChannel(context_);
        }
    }
    u32 Init()
    {
        context_ = initBcg729DecoderChannel();
        return context_ != nullptr ? ACM_CODEC_OK : ACM_CODEC_ERR_NO_MEM;
    }
    AcmCodecMemory Memory() const { return mem_; }
    u32 Control(u32 command, ACM_S_CODEC_INFO *info)
    {
        return acmcodec::ControlRecord(command, info, &info_, AcceptAll);
    }
    // A lost packet of n frames (one when it has no bytes) gives n concealed
    // frames.
    u32 Decode(ACM_S_DEC_PROC *record, u32 lossIndicator)
    {
        const u32 bytes = record->ulInBytes;
        const bool lost = lossIndicator != ACM_PACKET_RECEIVED;
        if ((!lost && bytes == 0) || bytes > kMaxCallFrames * ACM_G729_FRAME_BYTES ||
            bytes % ACM_G729_FRAME_BYTES != 0) {
            return ACM_CODEC_ERR_LENGTH;
        }
        const u32 frames = bytes == 0 ? 1 : bytes / ACM_G729_FRAME_BYTES;
        static const u8 kErased[ACM_G729_FRAME_BYTES] = {0};
        for (u32 k = 0; k < frames; k++) {
            const u8 *frame =
                lost || record->pucInData == nullptr ? kErased : record->pucInData + k * ACM_G729_FRAME_BYTES;
            bcg729Decoder(context_, frame, ACM_G729_FRAME_BYTES, lost ? 1 : 0, 0, 0,
                          record->pwOutData + k * ACM_G729_FRAME_SAMPLES);
        }
        record->ulOutSamples = frames * ACM_G729_FRAME_SAMPLES;
        return ACM_CODEC_OK;
    }

private:
    const AcmCodecMemory mem_;
    ACM_S_CODEC_INFO info_;
    bcg729DecoderChannelContextStruct *context_ = nullptr;
};

const AcmCodecOp kG729Op = acmcodec::MakeOpTable<Encoder, Decoder>(G729DefaultInfo, nullptr);

}  // namespace

ACM_CODEC_ENTRY void JVQ_G729_GetAddr(void **cell)
{
    if (cell != nullptr) {
        *cell = const_cast<AcmCodecOp *>(&kG729Op);
    }
}
