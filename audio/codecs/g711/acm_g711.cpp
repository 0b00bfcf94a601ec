/*
 * libnuvi_codec_g711: G.711 mu-law and A-law (ITU-T G.711) behind one
 * operation table, the law chosen by the codec information's law word. The
 * encoder maps each 16-bit sample through a table of its top 14 (mu-law) or
 * 13 (A-law) bits, built once; the decoder is the audio common expansion.
 * Mono at 8 kHz, one byte per sample.
 */
#include <array>

#include "acm_codec_lib.h"
#include "aud_common.h"

namespace {

using acmcodec::AcmCodecMemory;

constexpr u32 kRate = 8000;
constexpr u32 kFrameSamples = 80;
constexpr u32 kBitrate = 64000;

// ITU-T G.711 compression of one sample at the law's resolution.
u8 MuLawOf(i32 value14)
{
    constexpr i32 kClip = 8159;
    constexpr i32 kBias = 0x21;
    u8 mask = 0xFF;
    i32 v = value14;
    if (v < 0) {
        v = -v;
        mask = 0x7F;
    }
    if (v > kClip) {
        v = kClip;
    }
    v += kBias;
    u8 seg = 0;
    for (i32 end = 0x3F; seg < 8 && v > end; end = (end << 1) | 1) {
        seg++;
    }
    if (seg >= 8) {
        return static_cast<u8>(0x7F ^ mask);
    }
    return static_cast<u8>(((seg << 4) | ((v >> (seg + 1)) & 0x0F)) ^ mask);
}

u8 ALawOf(i32 value13)
{
    u8 mask = 0xD5;
    i32 v = value13;
    if (v < 0) {
        mask = 0x55;
        v = -v - 1;
    }
    u8 seg = 0;
    for (i32 end = 0x1F; seg < 8 && v > end; end = (end << 1) | 1) {
        seg++;
    }
    if (seg >= 8) {
        return static_cast<u8>(0x7F ^ mask);
    }
    const u8 mantissa = static_cast<u8>(seg < 2 ? (v >> 1) & 0x0F : (v >> seg) & 0x0F);
    return static_cast<u8>(((seg << 4) | mantissa) ^ mask);
}

constexpr u32 kMuTableSize = 1u << 14;
constexpr u32 kATableSize = 1u << 13;

// The encoder tables, indexed by a sample's top 14 (mu-law) or 13 (A-law)
// bits offset to start at 0: the segment code of the law, moved to the
// neighbouring code whose expansion (the audio common one) lies nearer
// (the law's segment edges are not midway between their levels).
struct EncodeTables {
    std::array<u8, kMuTableSize> mu;
    std::array<u8, kATableSize> a;
};

template <size_t N>
void FillNearest(std::array<u8, N> &table, u32 shift, u8 (*of)(i32), u8 maskPositive, u8 maskNegative, u32 aLaw)
{
    i16 level[256];
    u8 codes[256];
    for (u32 c = 0; c < 256; c++) {
        codes[c] = static_cast<u8>(c);
    }
    AudConvertG711WavToPCM(codes, 256, aLaw, level);
    for (u32 i = 0; i < N; i++) {
        const i32 index = static_cast<i32>(i) - static_cast<i32>(N / 2);
        const i32 value = index * (1 << shift) + (1 << (shift - 1));
        const u8 mask = index < 0 ? maskNegative : maskPositive;
        const u8 code = of(index);
        const i32 magnitude = (code ^ mask) & 0x7F;
        u8 best = code;
        for (i32 m = magnitude - 1; m <= magnitude + 1; m += 2) {
            if (m < 0 || m > 0x7F) {
                continue;
            }
            const u8 other = static_cast<u8>(m ^ mask);
            const i32 otherError = value - level[other];
            const i32 bestError = value - level[best];
            if (otherError * otherError < bestError * bestError) {
                best = other;
            }
        }
        table[i] = best;
    }
}

const EncodeTables &Tables()
{
    static const EncodeTables tables = [] {
        EncodeTables t{};
        FillNearest(t.mu, 2, MuLawOf, 0xFF, 0x7F, 0);
        FillNearest(t.a, 3, ALawOf, 0xD5, 0x55, 1);
        return t;
    }();
    return tables;
}

u32 LawOf(const ACM_S_CODEC_INFO &info, u32 *law)
{
    if (info.ulG711Law != ACM_G711_LAW_MU && info.ulG711Law != ACM_G711_LAW_A) {
        return ACM_CODEC_ERR_PARAM;
    }
    *law = info.ulG711Law;
    return ACM_CODEC_OK;
}

u32 G711DefaultInfo(ACM_S_CODEC_INFO *info)
{
    const u32 ret = acmcodec::MonoDefaultInfo(info, kRate, kBitrate, kFrameSamples);
    if (ret == ACM_CODEC_OK) {
        info->ulG711Law = ACM_G711_LAW_MU;
    }
    return ret;
}

// Both directions keep the record last set and the law it names.
class Channel {
public:
    explicit Channel(const AcmCodecMemory &mem) : mem_(mem) { (void)G711DefaultInfo(&info_); }
    u32 Init() { return ACM_CODEC_OK; }
    AcmCodecMemory Memory() const { return mem_; }
    u32 Control(u32 command, ACM_S_CODEC_INFO *info)
    {
        return acmcodec::ControlRecord(command, info, &info_,
                                       [this](const ACM_S_CODEC_INFO &wanted) { return LawOf(wanted, &law_); });
    }

protected:
    u32 law_ = ACM_G711_LAW_MU;

private:
    const AcmCodecMemory mem_;
    ACM_S_CODEC_INFO info_;
};

class Encoder : public Channel {
public:
    using Channel::Channel;
    u32 Init()
    {
        (void)Tables();
        return ACM_CODEC_OK;
    }
    u32 Encode(ACM_S_ENC_PROC *record) const
    {
        const u32 n = record->ulInSamples;
        if (n == 0 || n > ACM_G711_MAX_CALL_SAMPLES) {
            return ACM_CODEC_ERR_LENGTH;
        }
        const i16 *in = record->psInData;
        u8 *out = record->pucOutData;
        const EncodeTables &tables = Tables();
        if (law_ == ACM_G711_LAW_MU) {
            for (u32 i = 0; i < n; i++) {
                out[i] = tables.mu[static_cast<u32>((in[i] >> 2) + static_cast<i32>(kMuTableSize / 2))];
            }
        } else {
            for (u32 i = 0; i < n; i++) {
                out[i] = tables.a[static_cast<u32>((in[i] >> 3) + static_cast<i32>(kATableSize / 2))];
            }
        }
        record->ulOutBytes = n;
        return ACM_CODEC_OK;
    }
};

class Decoder : public Channel {
public:
    using Channel::Channel;
    // A lost packet gives no samples: concealment is the manager's.
    u32 Decode(ACM_S_DEC_PROC *record, u32 lossIndicator) const
    {
        if (lossIndicator != ACM_PACKET_RECEIVED) {
            return ACM_CODEC_OK;
        }
        const u32 n = record->ulInBytes;
        if (n == 0 || n > ACM_G711_MAX_CALL_SAMPLES) {
            return ACM_CODEC_ERR_LENGTH;
        }
        AudConvertG711WavToPCM(record->pucInData, n, law_ == ACM_G711_LAW_A ? 1u : 0u, record->pwOutData);
        record->ulOutSamples = n;
        return ACM_CODEC_OK;
    }
};

const AcmCodecOp kG711Op = acmcodec::MakeOpTable<Encoder, Decoder>(G711DefaultInfo, nullptr);

}  // namespace

ACM_CODEC_ENTRY void JVQ_G711_GetAddr(void **cell)
{
    if (cell != nullptr) {
        *cell = const_cast<AcmCodecOp *>(&kG711Op);
    }
}
