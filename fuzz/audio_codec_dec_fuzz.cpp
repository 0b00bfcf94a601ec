// Fuzz target of the codec libraries' decode slots, reached through their
// AcmCodecOp tables as the codec manager reaches them. The first byte picks
// the codec (G.711, G.722, G.729, Opus), the second its settings (the G.711
// law, the G.722 bit rate, the Opus rate, channels, frame length and
// concealment word; settings a library refuses included), then packets,
// each a 16-bit little-endian word (bit 15: lost, the rest the length) and
// that many bytes, each in a buffer of its own size. The output buffer is
// exactly what the contract says one call may write, and the count a call
// gives stays within it (none on a refusal). After the packets the decoder
// still decodes a good packet of its codec, and deleting it gives back all
// it took.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acm_codec_op.h"
#include "fuzz_common.h"

extern "C" {
void JVQ_G711_GetAddr(void **cell);
void JVQ_G722_GetAddr(void **cell);
void JVQ_G729_GetAddr(void **cell);
void JVQ_OPUS_GetAddr(void **cell);
}

namespace {

enum Codec : u32 {
    kG711,
    kG722,
    kG729,
    kOpus,
    kCodecs
};

const AcmCodecOp *g_ops[kCodecs];
// A good Opus packet of 2.5 ms (the shortest frame any decoder setting takes).
std::vector<u8> g_opusPacket;
long g_live = 0;

void *Alloc(u32 size, const char *, u32)
{
    void *p = std::malloc(size);
    if (p != nullptr) {
        g_live++;
    }
    return p;
}

void Release(void *p, const char *, u32)
{
    if (p != nullptr) {
        g_live--;
        std::free(p);
    }
}

const AcmCodecOp *Table(void (*entry)(void **))
{
    void *cell = nullptr;
    entry(&cell);
    return static_cast<const AcmCodecOp *>(cell);
}

struct Channel {
    void *handle;
    u8 rest[632];
};

// Most samples (all channels) one decode call may give for an input of
// bytes, as the contract states it.
size_t MaxOut(Codec codec, const ACM_S_CODEC_INFO &info, u32 bytes, bool lost)
{
    switch (codec) {
        case kG711:
            return bytes;
        case kG722:
            return 2u * static_cast<size_t>(bytes);
        case kG729:
            return bytes == 0 && lost ? ACM_G729_FRAME_SAMPLES
                                      : static_cast<size_t>(bytes) / ACM_G729_FRAME_BYTES * ACM_G729_FRAME_SAMPLES;
        default:
            return static_cast<size_t>(info.ulDecFrameLen) * info.ulChannels;
    }
}

void Settings(Codec codec, u8 s, ACM_S_CODEC_INFO *info)
{
    static const u32 kG722Rates[] = {48000, 56000, 64000, 32000};
    static const u32 kOpusRates[] = {8000, 12000, 16000, 24000, 48000, 44100, 0, 96000};
    static const u32 kOpusQuarters[] = {1, 2, 4, 8, 16, 24, 48, 3};
    switch (codec) {
        case kG711:
            info->ulG711Law = s % 3u;  // 2 is no law
            break;
        case kG722:
            info->ulDecBitrate = kG722Rates[s & 3u];
            break;
        case kG729:
            break;
        default: {
            const u32 rate = kOpusRates[s & 7u];
            info->ulSampleRate = rate;
            info->ulChannels = (s >> 3) & 3u;
            info->ulDecFrameLen = rate / 400u * kOpusQuarters[(s >> 5) & 7u];
            info->ulDecMode = s & 0x80u ? 0u : 1u;
            break;
        }
    }
}

u32 Decode(Codec codec, void *handle, const ACM_S_CODEC_INFO &info, const u8 *bytes, u32 length, bool lost, u32 *got)
{
    const size_t room = MaxOut(codec, info, length, lost);
    std::vector<i16> out(room > 0 ? room : 1);
    ACM_S_DEC_PROC record;
    std::memset(&record, 0, sizeof(record));
    record.pwOutData = out.data();
    record.pucInData = bytes;
    record.ulInBytes = length;
    record.ulOutSamples = 0xFFFFFFFFu;
    const u32 ret = g_ops[codec]->pFucDecode(handle, &record, lost ? 1u : ACM_PACKET_RECEIVED);
    if (ret != ACM_CODEC_OK ? record.ulOutSamples != 0 : record.ulOutSamples > room) {
        __builtin_trap();
    }
    *got = record.ulOutSamples;
    return ret;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    g_ops[kG711] = Table(JVQ_G711_GetAddr);
    g_ops[kG722] = Table(JVQ_G722_GetAddr);
    g_ops[kG729] = Table(JVQ_G729_GetAddr);
    g_ops[kOpus] = Table(JVQ_OPUS_GetAddr);
    // The good Opus packet, from the library's own encoder: 2.5 ms at 48 kHz mono.
    const AcmCodecOp *op = g_ops[kOpus];
    Channel enc = {};
    ACM_S_CODEC_INFO info;
    if (op->pCreateEncMem(&enc, Alloc, Release) != ACM_CODEC_OK || op->pGetDefaultInfo(&info) != ACM_CODEC_OK) {
        __builtin_trap();
    }
    info.ulEncFrameLen = 120;
    if (op->pFuncEncCtrl(enc.handle, ACM_CODEC_CTRL_SET, &info) != ACM_CODEC_OK) {
        __builtin_trap();
    }
    std::vector<i16> pcm(120);
    for (size_t i = 0; i < pcm.size(); i++) {
        pcm[i] = static_cast<i16>((i % 24) * 1000);
    }
    std::vector<u8> coded(ACM_OPUS_MAX_PACKET_BYTES);
    ACM_S_ENC_PROC rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.psInData = pcm.data();
    rec.ulInSamples = 120;
    rec.pucOutData = coded.data();
    if (op->pFucEncode(enc.handle, &rec) != ACM_CODEC_OK) {
        __builtin_trap();
    }
    std::vector<u8> packed(ACM_OPUS_MAX_PACKET_BYTES);
    const ACM_S_ENC_PACK pack = {rec.ullAuxInfo, coded.data(), rec.ulOutBytes};
    u32 packedBytes = 0;
    if (op->pEncPack(enc.handle, &pack, 1, packed.data(), &packedBytes) != ACM_CODEC_OK || packedBytes == 0) {
        __builtin_trap();
    }
    g_opusPacket.assign(packed.begin(), packed.begin() + packedBytes);
    (void)op->pDeleteEnc(enc.handle);
    if (g_live != 0) {
        __builtin_trap();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    const Codec codec = static_cast<Codec>(in.Byte() % kCodecs);
    const u8 setting = in.Byte();
    const AcmCodecOp *op = g_ops[codec];
    Channel chan = {};
    if (op->pCreateDecMem(&chan, Alloc, Release) != ACM_CODEC_OK) {
        __builtin_trap();
    }
    ACM_S_CODEC_INFO info;
    (void)op->pGetDefaultInfo(&info);
    ACM_S_CODEC_INFO wanted = info;
    Settings(codec, setting, &wanted);
    if (op->pFuncDecCtrl(chan.handle, ACM_CODEC_CTRL_SET, &wanted) == ACM_CODEC_OK) {
        info = wanted;
    }
    // A refused setting leaves the one before in force.
    ACM_S_CODEC_INFO current;
    if (op->pFuncDecCtrl(chan.handle, ACM_CODEC_CTRL_GET, &current) != ACM_CODEC_OK ||
        std::memcmp(&current, &info, sizeof(info)) != 0) {
        __builtin_trap();
    }
    while (in.Left() >= 2) {
        u32 word = in.Byte();
        word |= static_cast<u32>(in.Byte()) << 8;
        const bool lost = (word & 0x8000u) != 0;
        u32 length = word & 0x7FFFu;
        if (length > in.Left()) {
            length = static_cast<u32>(in.Left());
        }
        std::vector<u8> packet(in.Rest(), in.Rest() + length);
        in.Skip(length);
        u32 got = 0;
        (void)Decode(codec, chan.handle, info, packet.empty() ? nullptr : packet.data(), length, lost, &got);
    }
    // A good packet of the codec after whatever came before.
    std::vector<u8> good = codec == kOpus ? g_opusPacket : std::vector<u8>(codec == kG729 ? 10u : 80u, 0x55);
    u32 got = 0;
    if (Decode(codec, chan.handle, info, good.data(), static_cast<u32>(good.size()), false, &got) != ACM_CODEC_OK ||
        got == 0) {
        __builtin_trap();
    }
    (void)op->pDeleteDec(chan.handle);
    if (g_live != 0) {
        __builtin_trap();
    }
    return 0;
}
