// Fuzz target of the PCM decoder row: two setting bytes (output rate index
// and channels, then the packet time and the concealment switch; values
// the row refuses included), then packets, each a mode byte (bits 0-1: the
// concealment instance, bit 2: lost, bit 3: through AcmPcmDecode itself), a
// 16-bit little-endian length and that many bytes, each payload in a buffer
// of its own size. A payload of a size the row knows within the settings
// gives two planar 48 kHz channels of 10 or 60 ms, anything else an error
// and no samples; the output buffers are exactly the work size, a good
// payload still decodes after the rest, and every resampler the channel made
// is freed when it is deleted.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acm_pcm_decoder.h"
#include "acm_resample.h"
#include "fuzz_common.h"

namespace {

constexpr u32 kWorkSamples = ACM_PCM_DEC_WORK_BYTES / sizeof(i16);
const float kPackMs[] = {8.0f, 9.9f, 10.0f, 20.0f, 30.0f, 40.0f, 60.0f, 61.0f};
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

void Quiet(const char *, ...) {}

// What a received payload decodes to: both channels at 48 kHz.
bool KnownOutput(u32 samples)
{
    return samples == 2u * 480u || samples == 2u * 2880u;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    (void)AcmSrc_RegMemFunc(Alloc, Release, Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    const u8 first = in.Byte();
    const u8 second = in.Byte();
    ACM_S_DEC_PARA para;
    std::memset(&para, 0, sizeof(para));
    para.stDecInfo.enProtocol = AUD_E_PROTOCOL_PCM;
    para.stDecInfo.enSampleRate = first % 10u;
    para.stDecInfo.enTrack = (first / 10u) % 4u;
    para.stDecInfo.fPackTimeLen = kPackMs[second & 7u];
    para.stDecInfo.bEnablePlc = (second >> 3) & 1u;
    ACM_S_DEC_MEM_INFO mem;
    if (AcmPcmDecoderGetChanLen(&para, &mem) != ACM_PCM_OK || mem.lObjMemSize <= 0) {
        __builtin_trap();
    }
    std::vector<u64> memory(static_cast<size_t>(mem.lObjMemSize) / sizeof(u64), 0);
    auto *obj = reinterpret_cast<ACM_S_DEC_OBJ *>(memory.data());
    const u32 created = AcmCreatePcmDecoder(obj, &para, &mem);
    const bool settingsOk =
        para.stDecInfo.enSampleRate <= ACM_RATE_IDX_MAX && (para.stDecInfo.enTrack == 1 || para.stDecInfo.enTrack == 2);
    if ((created == ACM_PCM_OK) != settingsOk) {
        __builtin_trap();
    }
    auto *state = static_cast<ACM_S_PCM_DEC_STATE *>(obj->pvDecoder);
    while (created == ACM_PCM_OK && in.Left() >= 3) {
        const u8 mode = in.Byte();
        u32 length = in.Byte();
        length |= static_cast<u32>(in.Byte()) << 8;
        if (length > in.Left()) {
            length = static_cast<u32>(in.Left());
        }
        std::vector<u8> payload(in.Rest(), in.Rest() + length);
        in.Skip(length);
        const u8 *bytes = payload.empty() ? reinterpret_cast<const u8 *>("") : payload.data();
        if ((mode & 8u) != 0) {
            std::vector<i16> work(kWorkSamples);
            ACM_S_PCM_DEC_IO io = {bytes, length, work.data(), 0xFFFFu};
            const u32 ret = AcmPcmDecode(state, &io);
            if (ret == ACM_PCM_OK ? !KnownOutput(io.ulOutSamples) : io.ulOutSamples != 0) {
                __builtin_trap();
            }
            continue;
        }
        const ACM_S_PCM_EXT_INFO ext = {(mode >> 2) & 1u, mode & 3u};
        std::vector<i16> out(kWorkSamples);
        u32 samples = 0xFFFFu;
        const u32 ret = AcmPcmDecoderDecode(obj, bytes, length, out.data(), &samples, &ext);
        if (ret != ACM_PCM_OK) {
            if (samples != 0) {
                __builtin_trap();
            }
        } else if (para.stDecInfo.bEnablePlc == 0 && (ext.ulLost != 0 ? samples != 0 : !KnownOutput(samples))) {
            __builtin_trap();
        }
    }
    // Whatever came before, a 10 ms mono 8 kHz payload still decodes when
    // the settings take 10 ms packets.
    if (created == ACM_PCM_OK && para.stDecInfo.bEnablePlc == 0 && para.stDecInfo.fPackTimeLen >= 10.0f) {
        const std::vector<u8> good(160, 0x11);
        const ACM_S_PCM_EXT_INFO ext = {0, 0};
        std::vector<i16> out(kWorkSamples);
        u32 samples = 0;
        if (AcmPcmDecoderDecode(obj, good.data(), 160, out.data(), &samples, &ext) != ACM_PCM_OK ||
            samples != 2u * 480u) {
            __builtin_trap();
        }
    }
    if (created == ACM_PCM_OK && AcmDelPcmDecoder(obj) != ACM_PCM_OK) {
        __builtin_trap();
    }
    if (g_live != 0) {
        __builtin_trap();
    }
    return 0;
}
