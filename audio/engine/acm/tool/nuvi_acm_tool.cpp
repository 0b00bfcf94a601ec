/*
 * nuvi_acm_tool: the codec manager on files, through the codec libraries of
 * the install's library folder (../lib beside this program), registered as
 * the engine control registers them.
 *
 *   nuvi_acm_tool enc PROTOCOL RATE in out
 *     in: raw s16le mono PCM at RATE Hz, encoded in 20 ms blocks (the last
 *     one padded with silence); out: the payloads, G.711, G.722 and G.729A
 *     as their raw bit-streams, Opus each led by its 2-byte big-endian length.
 *   nuvi_acm_tool dec PROTOCOL RATE in out
 *     in: what enc writes, cut into 20 ms payloads (Opus: each payload by
 *     its length); out: the decoder's mono PCM at RATE Hz as s16le. PCM
 *     (18): in raw s16le mono PCM at RATE Hz cut into 10 ms payloads; out:
 *     the decoder's 48 kHz two channels as s16le interleaved.
 *
 * PROTOCOL is the AUD_E_PROTOCOL id. Exit status: 0 done, 1 usage, 3 failed.
 */
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "acm_decoder.h"
#include "acm_encoder.h"
#include "acm_pcm_decoder.h"
#include "acm_resample.h"
#include "aud_common.h"
#include "aud_dyn_library.h"

namespace {

enum ToolExit {
    kExitOk = 0,
    kExitUsage = 1,
    kExitFailed = 3
};

/* The codec libraries the engine configuration enables. */
const char *const kCodecLibraries[] = {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so", "libnuvi_codec_g729.so",
                                       "libnuvi_codec_opus.so"};

constexpr u32 kBlockMs = 20;
constexpr u32 kPcmPayloadMs = 10;
constexpr u32 kOpusKbps = 32;
/* The largest payload one 20 ms block gives (PCM at 192 kHz). */
constexpr size_t kMaxPayloadBytes = 192000 / 1000 * kBlockMs * sizeof(i16);

void Usage()
{
    fprintf(stderr, "usage: nuvi_acm_tool enc|dec PROTOCOL RATE in out\n"
                    "  enc: s16le mono PCM at RATE Hz -> payloads of AUD_E_PROTOCOL PROTOCOL\n"
                    "  dec: payloads as enc writes them -> s16le mono at RATE Hz\n"
                    "       (PCM (18): s16le mono at RATE Hz -> s16le stereo at 48000 Hz)\n");
}

void *ToolMalloc(u32 size, const char *, u32)
{
    return malloc(size);
}

void ToolFree(void *address, const char *, u32)
{
    free(address);
}

void ToolTrace(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
}

bool ParseU32(const char *text, u32 *out)
{
    char *end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value > UINT32_MAX || text[0] == '-') {
        return false;
    }
    *out = static_cast<u32>(value);
    return true;
}

/* The library folder: ../lib beside this program, absolute. */
bool LibraryFolder(std::string *folder)
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        return false;
    }
    self[n] = '\0';
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/')) + "/../lib";
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real) == nullptr) {
        return false;
    }
    *folder = real;
    return true;
}

void RegisterCodecLibraries()
{
    std::string folder;
    if (!LibraryFolder(&folder)) {
        fprintf(stderr, "nuvi_acm_tool: no library folder beside the program\n");
        return;
    }
    for (const char *file : kCodecLibraries) {
        std::string path = folder + "/" + file;
        if (access(path.c_str(), R_OK) != 0) {
            continue;
        }
        u32 ret = DynLibraryMgrCreate(folder.c_str(), file);
        if (ret != DYN_LIB_OK) {
            fprintf(stderr, "nuvi_acm_tool: %s not registered (%u)\n", file, ret);
        }
    }
}

bool ReadFile(const char *path, std::vector<u8> *data)
{
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    u8 chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
        data->insert(data->end(), chunk, chunk + n);
    }
    bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

/* The bit rate (kbit/s) a protocol is encoded at. */
u32 ProtocolKbps(u32 protocol)
{
    switch (protocol) {
        case AUD_E_PROTOCOL_G722_48K:
            return 48;
        case AUD_E_PROTOCOL_G722_56K:
            return 56;
        case AUD_E_PROTOCOL_G7221_B24:
            return 24;
        case AUD_E_PROTOCOL_G7221_B32:
            return 32;
        case AUD_E_PROTOCOL_G7221_C:
        case AUD_E_PROTOCOL_G719:
            return 48;
        case AUD_E_PROTOCOL_OPUS:
            return kOpusKbps;
        default:
            return 64;
    }
}

int Encode(u32 protocol, u32 rateIndex, u32 rateHz, const std::vector<u8> &in, FILE *out)
{
    const u32 block = rateHz * kBlockMs / 1000;
    ACM_S_ENC_PARA para;
    memset(&para, 0, sizeof(para));
    para.ulFrameLen = block;
    para.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
    para.pfMalloc = ToolMalloc;
    para.pfFree = ToolFree;
    para.stEncInfo.enProtocol = protocol;
    para.stEncInfo.enSampleRate = rateIndex;
    para.stEncInfo.enTrack = 1;
    para.stEncInfo.enBitrate = ProtocolKbps(protocol);
    para.stEncInfo.ulSubFrameNum = 1;
    para.stEncInfo.enG7221CCodeMode = G7221C_POSITIVE_SEQ;
    u32 err = 0;
    ACM_S_ENC_OBJ *enc = AcmEnc_Create(&para, &err);
    if (enc == nullptr) {
        fprintf(stderr, "nuvi_acm_tool: no encoder for protocol %u at %u Hz (error %u)\n", protocol, rateHz, err);
        return kExitFailed;
    }
    const size_t samples = in.size() / sizeof(i16);
    std::vector<i16> pcm((samples + block - 1) / block * block, 0);
    memcpy(pcm.data(), in.data(), samples * sizeof(i16));
    std::vector<u8> payload(kMaxPayloadBytes);
    int result = kExitOk;
    for (size_t pos = 0; pos < pcm.size(); pos += block) {
        u32 bytes = 0;
        u32 ret = AcmEnc_Process(enc, pcm.data() + pos, block, payload.data(), &bytes, nullptr);
        if (ret != ACM_ENC_OK || bytes > payload.size()) {
            fprintf(stderr, "nuvi_acm_tool: encode failed at sample %zu (error %u)\n", pos, ret);
            result = kExitFailed;
            break;
        }
        if (protocol == AUD_E_PROTOCOL_OPUS) {
            const u8 length[2] = {static_cast<u8>(bytes >> 8), static_cast<u8>(bytes)};
            fwrite(length, 1, sizeof(length), out);
        }
        fwrite(payload.data(), 1, bytes, out);
    }
    AcmEnc_Delete(enc);
    return result;
}

/* The payloads of a stream as enc writes it: 20 ms of the protocol's
 * bit-stream each, Opus each led by its length; PCM 10 ms of s16le. False
 * when a length runs past the end. */
bool CutPayloads(u32 protocol, u32 rateHz, const std::vector<u8> &in, std::vector<std::vector<u8>> *payloads)
{
    size_t pos = 0;
    if (protocol == AUD_E_PROTOCOL_OPUS) {
        while (pos + 2 <= in.size()) {
            const size_t n = (static_cast<size_t>(in[pos]) << 8) | in[pos + 1];
            pos += 2;
            if (n > in.size() - pos) {
                return false;
            }
            payloads->emplace_back(in.begin() + static_cast<std::ptrdiff_t>(pos),
                                   in.begin() + static_cast<std::ptrdiff_t>(pos + n));
            pos += n;
        }
        return pos == in.size();
    }
    size_t bytes = 0;
    switch (protocol) {
        case AUD_E_PROTOCOL_PCM:
            bytes = static_cast<size_t>(rateHz) * kPcmPayloadMs / 1000 * sizeof(i16);
            break;
        case AUD_E_PROTOCOL_G729A:
            bytes = kBlockMs * ACM_G729_FRAME_BYTES / 10;
            break;
        default:
            /* G.711: a byte per sample; G.722: a byte per two samples at 16 kHz. */
            bytes = 8000 * kBlockMs / 1000;
            break;
    }
    for (; pos + bytes <= in.size(); pos += bytes) {
        payloads->emplace_back(in.begin() + static_cast<std::ptrdiff_t>(pos),
                               in.begin() + static_cast<std::ptrdiff_t>(pos + bytes));
    }
    return true;
}

int Decode(u32 protocol, u32 rateIndex, u32 rateHz, const std::vector<u8> &in, FILE *out)
{
    const bool pcm = protocol == AUD_E_PROTOCOL_PCM;
    ACM_S_DEC_PARA para;
    memset(&para, 0, sizeof(para));
    para.ulFrameLen = rateHz * kBlockMs / 1000;
    para.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
    para.pfMalloc = ToolMalloc;
    para.pfFree = ToolFree;
    para.stDecInfo.enProtocol = protocol;
    para.stDecInfo.enSampleRate = pcm ? ACM_RATE_IDX_48K : rateIndex;
    para.stDecInfo.enTrack = pcm ? 2 : 1;
    para.stDecInfo.enBitrate = ProtocolKbps(protocol);
    para.stDecInfo.fPackTimeLen = static_cast<float>(kBlockMs);
    para.stDecInfo.ulSubFrameNum = 1;
    para.stDecInfo.enG7221CCodeMode = G7221C_POSITIVE_SEQ;
    std::vector<std::vector<u8>> payloads;
    if (!CutPayloads(protocol, rateHz, in, &payloads)) {
        fprintf(stderr, "nuvi_acm_tool: a payload length runs past the end of the input\n");
        return kExitFailed;
    }
    u32 err = 0;
    ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
    if (dec == nullptr) {
        fprintf(stderr, "nuvi_acm_tool: no decoder for protocol %u at %u Hz (error %u)\n", protocol, rateHz, err);
        return kExitFailed;
    }
    std::vector<i16> planar(ACM_PCM_DEC_WORK_BYTES / sizeof(i16));
    std::vector<i16> interleaved(planar.size());
    const ACM_S_PCM_EXT_INFO ext = {ACM_PACKET_RECEIVED, 0};
    int result = kExitOk;
    size_t pos = 0;
    for (const std::vector<u8> &payload : payloads) {
        u32 samples = 0;
        u32 ret = AcmDec_Process(dec, payload.data(), static_cast<u32>(payload.size()), planar.data(), &samples, &ext);
        if (ret != ACM_DEC_OK || samples > planar.size()) {
            fprintf(stderr, "nuvi_acm_tool: decode failed at byte %zu (error %#x)\n", pos, ret);
            result = kExitFailed;
            break;
        }
        pos += payload.size();
        if (!pcm) {
            fwrite(planar.data(), sizeof(i16), samples, out);
            continue;
        }
        const u32 n = samples / 2;
        for (u32 i = 0; i < n; i++) {
            interleaved[2 * i] = planar[i];
            interleaved[2 * i + 1] = planar[n + i];
        }
        fwrite(interleaved.data(), sizeof(i16), samples, out);
    }
    AcmDec_Delete(dec);
    return result;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        Usage();
        return kExitUsage;
    }
    const bool encode = strcmp(argv[1], "enc") == 0;
    if (!encode && strcmp(argv[1], "dec") != 0) {
        Usage();
        return kExitUsage;
    }
    u32 protocol = 0;
    u32 rateHz = 0;
    if (!ParseU32(argv[2], &protocol) || protocol >= AUD_E_PROTOCOL_BUTT || !ParseU32(argv[3], &rateHz)) {
        Usage();
        return kExitUsage;
    }
    const u32 rateIndex = AudioGetIdxBySampleRate(rateHz);
    if (rateIndex == ACM_RATE_IDX_NONE) {
        fprintf(stderr, "nuvi_acm_tool: rate %s is not one of 8000 16000 22050 32000 44100 48000 96000 192000\n",
                argv[3]);
        return kExitUsage;
    }
    std::vector<u8> in;
    if (!ReadFile(argv[4], &in)) {
        fprintf(stderr, "nuvi_acm_tool: cannot read %s\n", argv[4]);
        return kExitFailed;
    }
    FILE *out = fopen(argv[5], "wb");
    if (out == nullptr) {
        fprintf(stderr, "nuvi_acm_tool: cannot write %s\n", argv[5]);
        return kExitFailed;
    }
    AcmEnc_RegDebugFunc(ToolTrace);
    AcmEnc_SetDebugCmd(ACM_TRACE_WARN, 0);
    AcmEnc_SetDebugCmd(ACM_TRACE_INFO, 0);
    AcmDec_RegDebugFunc(ToolTrace);
    AcmDec_SetDebugCmd(ACM_TRACE_ERR, 1);
    /* The PCM decoder's resampler takes its memory through these. */
    AcmSrc_RegMemFunc(ToolMalloc, ToolFree, ToolTrace);
    RegisterCodecLibraries();
    int result = encode ? Encode(protocol, rateIndex, rateHz, in, out) : Decode(protocol, rateIndex, rateHz, in, out);
    if (fclose(out) != 0 && result == kExitOk) {
        fprintf(stderr, "nuvi_acm_tool: cannot write %s\n", argv[5]);
        result = kExitFailed;
    }
    DynLibraryMgrDelete();
    return result;
}
