/*
 * libnuvi_codec_g722: G.722 over spandsp, 16 kHz mono, one code byte per
 * two samples (the unpacked bit stream of RFC 3551 at 64 kbit/s; at 56 and
 * 48 kbit/s the low bits of each byte are not used). The codec states live
 * inside the instance, in the memory the instance was created from.
 */
#include <cstdint>

#include <spandsp/telephony.h>
#include <spandsp/g722.h>
#include <spandsp/private/g722.h>

#include "acm_codec_lib.h"

namespace {

using acmcodec::AcmCodecMemory;

constexpr u32 kRate = 16000;
// 10 ms at 16 kHz (160 / 16000). This is only the default put in the record; Encode does not hold
// callers to it.
constexpr u32 kFrameSamples = 160;
constexpr u32 kBitrate = 64000;

bool RateSupported(u32 bitrate)
{
    return bitrate == 64000 || bitrate == 56000 || bitrate == 48000;
}

u32 G722DefaultInfo(ACM_S_CODEC_INFO *info)
{
    return acmcodec::MonoDefaultInfo(info, kRate, kBitrate, kFrameSamples);
}

// The constructor fills the record only; state_ is not usable until Init has succeeded, so Init
// must come before Encode.
class Encoder {
public:
    explicit Encoder(const AcmCodecMemory &mem) : mem_(mem) { (void)G722DefaultInfo(&info_); }
    u32 Init()
    {
        // Options 0 select neither 8 kHz sampling nor packed codes, which is what gives one whole
        // byte per two 16 kHz samples.
        return g722_encode_init(&state_, static_cast<int>(kBitrate), 0) != nullptr ? ACM_CODEC_OK : ACM_CODEC_ERR_CODEC;
    }
    AcmCodecMemory Memory() const { return mem_; }
    // A new setting starts the bit stream afresh.
    u32 Control(u32 command, ACM_S_CODEC_INFO *info)
    {
        return acmcodec::ControlRecord(command, info, &info_, [this](const ACM_S_CODEC_INFO &wanted) {
            // Tested before the init below, so a refused rate leaves the running state untouched.
            // The decoder's rate word is not looked at here.
            if (!RateSupported(wanted.ulEncBitrate)) {
                return ACM_CODEC_ERR_PARAM;
            }
            return g722_encode_init(&state_, static_cast<int>(wanted.ulEncBitrate), 0) != nullptr ? ACM_CODEC_OK
                                                                                                  : ACM_CODEC_ERR_CODEC;
        });
    }
    u32 Encode(ACM_S_ENC_PROC *record)
    {
        const u32 n = record->ulInSamples;
        // A code byte covers two samples, so an odd count is refused. The largest call, 960
        // samples, gives 480 bytes.
        if (n == 0 || n > ACM_G722_MAX_CALL_SAMPLES || n % 2 != 0) {
            return ACM_CODEC_ERR_LENGTH;
        }
        const int bytes = g722_encode(&state_, record->pucOutData, record->psInData, static_cast<int>(n));
        if (bytes < 0) {
            return ACM_CODEC_ERR_CODEC;
        }
        // Written on success only; after an error the count keeps the value the caller put there.
        record->ulOutBytes = static_cast<u32>(bytes);
        return ACM_CODEC_OK;
    }

private:
    const AcmCodecMemory mem_;
    ACM_S_CODEC_INFO info_;
    // Held by value, which needs spandsp's private header for the full type; there is no separate
    // state to release.
    g722_encode_state_t state_;
};

class Decoder {
public:
    explicit Decoder(const AcmCodecMemory &mem) : mem_(mem) { (void)G722DefaultInfo(&info_); }
    u32 Init()
    {
        return g722_decode_init(&state_, static_cast<int>(kBitrate), 0) != nullptr ? ACM_CODEC_OK : ACM_CODEC_ERR_CODEC;
    }
    AcmCodecMemory Memory() const { return mem_; }
    u32 Control(u32 command, ACM_S_CODEC_INFO *info)
    {
        return acmcodec::ControlRecord(command, info, &info_, [this](const ACM_S_CODEC_INFO &wanted) {
            if (!RateSupported(wanted.ulDecBitrate)) {
                return ACM_CODEC_ERR_PARAM;
            }
            return g722_decode_init(&state_, static_cast<int>(wanted.ulDecBitrate), 0) != nullptr ? ACM_CODEC_OK
                                                                                                  : ACM_CODEC_ERR_CODEC;
        });
    }
    // A lost packet gives no samples.
    u32 Decode(ACM_S_DEC_PROC *record, u32 lossIndicator)
    {
        // Returns before the state or ulOutSamples is touched: the count stays at the caller's
        // zero, and the next packet decodes from where the last received one ended.
        if (lossIndicator != ACM_PACKET_RECEIVED) {
            return ACM_CODEC_OK;
        }
        const u32 n = record->ulInBytes;
        // Each byte becomes two samples, so 480 bytes reach the 960-sample limit. Odd byte counts
        // are fine here.
        if (n == 0 || n > ACM_G722_MAX_CALL_SAMPLES / 2) {
            return ACM_CODEC_ERR_LENGTH;
        }
        const int samples = g722_decode(&state_, record->pwOutData, record->pucInData, static_cast<int>(n));
        if (samples < 0) {
            return ACM_CODEC_ERR_CODEC;
        }
        record->ulOutSamples = static_cast<u32>(samples);
        return ACM_CODEC_OK;
    }

private:
    const AcmCodecMemory mem_;
    ACM_S_CODEC_INFO info_;
    g722_decode_state_t state_;
};

// The null stands where Opus passes its pack function; G.722 has no pack step.
const AcmCodecOp kG722Op = acmcodec::MakeOpTable<Encoder, Decoder>(G722DefaultInfo, nullptr);

}  // namespace

ACM_CODEC_ENTRY void JVQ_G722_GetAddr(void **cell)
{
    // The cast only fits the table to a void pointer. The object itself is const, so nobody may
    // write through it.
    if (cell != nullptr) {
        *cell = const_cast<AcmCodecOp *>(&kG722Op);
    }
}
