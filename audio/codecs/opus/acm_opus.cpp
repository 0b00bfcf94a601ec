/*
 * libnuvi_codec_opus: Opus over libopus, mono or stereo at 8, 12, 16, 24 or
 * 48 kHz. The encoder takes one planar frame of the set frame length per
 * call and writes one Opus packet; the pack step moves that packet into the
 * caller's payload. The decoder writes one packet's samples planar, at most
 * the set decoder frame length per channel, and conceals a lost packet
 * itself when the decoder word asks for concealment. The libopus states
 * live in the instance's memory; a setting that the codec refuses leaves
 * the previous state and setting in place.
 */
#include <opus.h>

#include "acm_codec_lib.h"

namespace {

using acmcodec::AcmCodecMemory;

constexpr u32 kDefaultRate = 48000;
constexpr u32 kDefaultFrame = 960;
constexpr u32 kDefaultEncBitrate = 32000;
constexpr u32 kDefaultDecBitrate = 64000;
constexpr u32 kMaxChannels = 2;
constexpr u32 kMinBitrate = 500;
constexpr u32 kMaxBitrate = 512000;
// Frame durations in units of 2.5 ms: the encoder takes 2.5 to 60 ms, the
// decoder writes up to 120 ms.
constexpr u32 kQuartersPerSecond = 400;
constexpr u32 kMaxEncQuarters = 24;
constexpr u32 kMaxDecQuarters = 48;
constexpr u32 kMaxFrameSamples = kDefaultRate * kMaxDecQuarters / kQuartersPerSecond;
// Longest packet a decode call takes.
constexpr u32 kMaxDecodeBytes = 0xFFFF;

bool RateSupported(u32 rate)
{
    return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

// Whether frame samples at rate is a duration libopus codes (a multiple of
// 2.5 ms; the encoder only 2.5, 5, 10, 20, 40 and 60 ms).
bool FrameSupported(u32 rate, u32 frame, u32 maxQuarters, bool encoder)
{
    if (frame == 0 || (static_cast<u64>(frame) * kQuartersPerSecond) % rate != 0) {
        return false;
    }
    const u64 quarters = static_cast<u64>(frame) * kQuartersPerSecond / rate;
    if (quarters > maxQuarters) {
        return false;
    }
    return !encoder || quarters == 1 || quarters == 2 || quarters == 4 || quarters == 8 || quarters == 16 ||
           quarters == 24;
}

u32 OpusDefaultInfo(ACM_S_CODEC_INFO *info)
{
    const u32 ret = acmcodec::MonoDefaultInfo(info, kDefaultRate, kDefaultEncBitrate, kDefaultFrame);
    if (ret == ACM_CODEC_OK) {
        info->ulDecMode = 1;
        info->ulDecBitrate = kDefaultDecBitrate;
    }
    return ret;
}

// A libopus state in instance memory, made for one rate and channel count.
template <class State> class OpusState {
public:
    explicit OpusState(const AcmCodecMemory &mem) : mem_(mem) {}
    OpusState(const OpusState &) = delete;
    OpusState &operator=(const OpusState &) = delete;
    ~OpusState() { mem_.Free(state_); }
    State *get() const { return state_; }
    u32 rate() const { return rate_; }
    u32 channels() const { return channels_; }
    // A state for rate and channels, made by size and init in instance
    // memory and not yet in use; null when that fails.
    template <class Size, class Init> State *Make(u32 rate, u32 channels, Size size, Init init) const
    {
        const int bytes = size(static_cast<int>(channels));
        State *fresh = bytes > 0 ? static_cast<State *>(mem_.Alloc(static_cast<size_t>(bytes))) : nullptr;
        if (fresh != nullptr && init(fresh, static_cast<opus_int32>(rate), static_cast<int>(channels)) != OPUS_OK) {
            mem_.Free(fresh);
            fresh = nullptr;
        }
        return fresh;
    }
    void Discard(State *fresh) const { mem_.Free(fresh); }
    // Puts a state from Make in use; the old one is freed.
    void Adopt(State *fresh, u32 rate, u32 channels)
    {
        mem_.Free(state_);
        state_ = fresh;
        rate_ = rate;
        channels_ = channels;
    }

private:
    const AcmCodecMemory mem_;
    State *state_ = nullptr;
    u32 rate_ = 0;
    u32 channels_ = 0;
};

// What both directions share: the instance memory, the record last set
// and the libopus state; Self::Apply takes a new record.
template <class Self, class State> class OpusSide {
public:
    explicit OpusSide(const AcmCodecMemory &mem) : mem_(mem), state_(mem) { (void)OpusDefaultInfo(&info_); }
    u32 Init()
    {
        ACM_S_CODEC_INFO defaults;
        (void)OpusDefaultInfo(&defaults);
        return static_cast<Self *>(this)->Apply(defaults);
    }
    AcmCodecMemory Memory() const { return mem_; }
    u32 Control(u32 command, ACM_S_CODEC_INFO *info)
    {
        return acmcodec::ControlRecord(command, info, &info_, [this](const ACM_S_CODEC_INFO &wanted) {
            return static_cast<Self *>(this)->Apply(wanted);
        });
    }

protected:
    const AcmCodecMemory mem_;
    ACM_S_CODEC_INFO info_;
    OpusState<State> state_;
};

int EncoderInit(OpusEncoder *st, opus_int32 rate, int channels)
{
    return opus_encoder_init(st, rate, channels, OPUS_APPLICATION_VOIP);
}

class Encoder : public OpusSide<Encoder, OpusEncoder> {
public:
    explicit Encoder(const AcmCodecMemory &mem) : OpusSide(mem) {}
    u32 Encode(ACM_S_ENC_PROC *record)
    {
        const u32 n = record->ulInSamples;
        if (n != frame_) {
            return ACM_CODEC_ERR_LENGTH;
        }
        const u32 channels = state_.channels();
        const i16 *in = record->psInData;
        for (u32 i = 0; i < n; i++) {
            for (u32 c = 0; c < channels; c++) {
                interleaved_[i * channels + c] = in[c * n + i];
            }
        }
        const opus_int32 bytes = opus_encode(state_.get(), interleaved_, static_cast<int>(n), record->pucOutData,
                                             static_cast<opus_int32>(ACM_OPUS_MAX_PACKET_BYTES));
        if (bytes < 0) {
            return ACM_CODEC_ERR_CODEC;
        }
        record->ulOutBytes = static_cast<u32>(bytes);
        record->ullAuxInfo = n;
        lastSamples_ = n;
        return ACM_CODEC_OK;
    }
    // One packet of the last encode into the payload.
    u32 Pack(const ACM_S_ENC_PACK *pack, u32 frameCount, u8 *out, u32 *outBytes) const
    {
        if (frameCount != 1 || pack->ullEncBytes == 0 || pack->ullEncBytes > ACM_OPUS_MAX_PACKET_BYTES) {
            return ACM_CODEC_ERR_LENGTH;
        }
        if (lastSamples_ == 0 || pack->ullAuxInfo != lastSamples_) {
            return ACM_CODEC_ERR_PARAM;
        }
        std::memmove(out, pack->pucEncData, static_cast<size_t>(pack->ullEncBytes));
        *outBytes = static_cast<u32>(pack->ullEncBytes);
        return ACM_CODEC_OK;
    }

private:
    friend class OpusSide;
    u32 Apply(const ACM_S_CODEC_INFO &wanted)
    {
        const u32 rate = wanted.ulSampleRate;
        const u32 channels = wanted.ulChannels;
        const u32 bitrate = wanted.ulEncBitrate;
        if (!RateSupported(rate) || channels == 0 || channels > kMaxChannels || bitrate < kMinBitrate ||
            bitrate > kMaxBitrate || !FrameSupported(rate, wanted.ulEncFrameLen, kMaxEncQuarters, true)) {
            return ACM_CODEC_ERR_PARAM;
        }
        const bool remake = state_.get() == nullptr || rate != state_.rate() || channels != state_.channels();
        OpusEncoder *st = remake ? state_.Make(rate, channels, opus_encoder_get_size, EncoderInit) : state_.get();
        if (st == nullptr) {
            return ACM_CODEC_ERR_NO_MEM;
        }
        if (opus_encoder_ctl(st, OPUS_SET_BITRATE(static_cast<opus_int32>(bitrate))) != OPUS_OK) {
            if (remake) {
                state_.Discard(st);
            }
            return ACM_CODEC_ERR_CODEC;
        }
        if (remake) {
            state_.Adopt(st, rate, channels);
        }
        frame_ = wanted.ulEncFrameLen;
        return ACM_CODEC_OK;
    }

    u32 frame_ = 0;
    u32 lastSamples_ = 0;
    opus_int16 interleaved_[kMaxFrameSamples * kMaxChannels];
};

u32 OpusPack(void *handle, const ACM_S_ENC_PACK *pack, u32 frameCount, u8 *out, u32 *outBytes)
{
    if (handle == nullptr || pack == nullptr || pack->pucEncData == nullptr || out == nullptr || outBytes == nullptr) {
        return ACM_CODEC_ERR_NULL;
    }
    *outBytes = 0;
    return static_cast<const Encoder *>(handle)->Pack(pack, frameCount, out, outBytes);
}

class Decoder : public OpusSide<Decoder, OpusDecoder> {
public:
    explicit Decoder(const AcmCodecMemory &mem) : OpusSide(mem) {}
    // Output: up to the decoder frame length per channel, planar.
    u32 Decode(ACM_S_DEC_PROC *record, u32 lossIndicator)
    {
        const bool lost = lossIndicator != ACM_PACKET_RECEIVED;
        if (lost && !conceal_) {
            return ACM_CODEC_OK;
        }
        if (!lost && (record->ulInBytes == 0 || record->ulInBytes > kMaxDecodeBytes)) {
            return ACM_CODEC_ERR_LENGTH;
        }
        const int samples =
            lost ? opus_decode(state_.get(), nullptr, 0, interleaved_, static_cast<int>(frame_), 0)
                 : opus_decode(state_.get(), record->pucInData, static_cast<opus_int32>(record->ulInBytes),
                               interleaved_, static_cast<int>(frame_), 0);
        if (samples < 0) {
            return samples == OPUS_BUFFER_TOO_SMALL ? ACM_CODEC_ERR_LENGTH : ACM_CODEC_ERR_CODEC;
        }
        const u32 n = static_cast<u32>(samples);
        const u32 channels = state_.channels();
        for (u32 c = 0; c < channels; c++) {
            for (u32 i = 0; i < n; i++) {
                record->pwOutData[c * n + i] = interleaved_[i * channels + c];
            }
        }
        record->ulOutSamples = n * channels;
        return ACM_CODEC_OK;
    }

private:
    friend class OpusSide;
    u32 Apply(const ACM_S_CODEC_INFO &wanted)
    {
        const u32 rate = wanted.ulSampleRate;
        const u32 channels = wanted.ulChannels;
        if (!RateSupported(rate) || channels == 0 || channels > kMaxChannels ||
            !FrameSupported(rate, wanted.ulDecFrameLen, kMaxDecQuarters, false)) {
            return ACM_CODEC_ERR_PARAM;
        }
        if (state_.get() == nullptr || rate != state_.rate() || channels != state_.channels()) {
            OpusDecoder *st = state_.Make(rate, channels, opus_decoder_get_size, opus_decoder_init);
            if (st == nullptr) {
                return ACM_CODEC_ERR_NO_MEM;
            }
            state_.Adopt(st, rate, channels);
        }
        frame_ = wanted.ulDecFrameLen;
        conceal_ = wanted.ulDecMode != 0;
        return ACM_CODEC_OK;
    }

    u32 frame_ = 0;
    bool conceal_ = true;
    opus_int16 interleaved_[kMaxFrameSamples * kMaxChannels];
};

const AcmCodecOp kOpusOp = acmcodec::MakeOpTable<Encoder, Decoder>(OpusDefaultInfo, OpusPack);

}  // namespace

ACM_CODEC_ENTRY void JVQ_OPUS_GetAddr(void **cell)
{
    if (cell != nullptr) {
        *cell = const_cast<AcmCodecOp *>(&kOpusOp);
    }
}
