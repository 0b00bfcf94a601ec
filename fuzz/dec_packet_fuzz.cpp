// Fuzz target of the decode path's checks of received frames (0x601D): a
// settings byte (protocol, stream type, output mode, scalable, discard mode),
// then frames, each a little-endian u16 length and that many bytes of the
// 36-byte head and the frame. The frames run in order through one decoder
// whose sequence state starts empty; each frame's bytes are copied to a
// buffer of exactly their length. No plug-in is loaded: frames that pass
// every check fail in the call adapter.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz_common.h"
#include "jvqv_codec_dec.h"
#include "jvqv_trace.h"

namespace {

constexpr u32 kDecNo = 0;
constexpr u32 kQueueSize = 1u << 20;

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

/* Decoder 0 as a create leaves it, with the settings of the first byte. */
JVQV_CODEC_DEC_INFO_S *Fresh(u8 settings)
{
    static const u32 kProtos[4] = { JVQV_CODEC_DEC_PROTO_H263, JVQV_CODEC_DEC_PROTO_H264, 3, 4 };
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(kDecNo);
    memset(&rec->stStat, 0, sizeof(rec->stStat));
    memset(&rec->stProcCfgInfo, 0, sizeof(rec->stProcCfgInfo));
    rec->bIsActive = 1;
    rec->bIsDeleting = 0;
    rec->bStartFlag = 1;
    rec->udwDecIdx = kDecNo;
    rec->udwDecNo = kDecNo;
    rec->bFstIFrm = 0;
    rec->stProcCfgInfo.udwDecNo = kDecNo;
    rec->stProcCfgInfo.udwDecProto = kProtos[settings & 3u];
    rec->stProcCfgInfo.udwStmType = (settings & 4u) != 0 ? 2u : 0u;
    rec->stProcCfgInfo.udwOutputMode = (settings & 8u) != 0 ? 1u : 2u;
    rec->stProcCfgInfo.bIsSvc = (settings & 16u) != 0 ? 1u : 0u;
    rec->stProcCfgInfo.udwDecViFrameRate = 30;
    rec->stStat.ulWidth = (settings & 32u) != 0 ? 640u : 1920u;
    rec->stStat.ulDecFR = 30;
    g_jvqvDecDiscardFrameFlag = (settings >> 6) & 3u;
    g_ulJvqvCodecRecvFullIFrame[kDecNo] = 0;
    g_ulJvqvRecvFullIFrame[kDecNo] = 0;
    for (u32 &entry : g_ulJvqvEcDecErr[kDecNo]) {
        entry = 0xFFFFFFFFu;
    }
    return rec;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    JVQV_SetVideoTracLevel(JVQV_TRACE_OFF);
    Check(JVQV_CodecInitAllDecInfo() == 0);
    /* The NAL searches stop at the decoder stream queue's buffer size. */
    JVQV_GetQueueTblPtr()[JVQV_CODEC_DEC_PKT_BUF_TYPE].size = kQueueSize;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kQueueSize) {
        return 0;
    }
    JVQV_CODEC_DEC_INFO_S *rec = Fresh(data[0]);
    size_t pos = 1;
    u32 frames = 0;
    while (pos + 2 <= size) {
        const size_t len = static_cast<size_t>(data[pos]) | static_cast<size_t>(data[pos + 1]) << 8;
        pos += 2;
        if (len <= JVQV_CODEC_DEC_PKT_HEAD_LEN || len > size - pos) {
            break;
        }
        JVQV_DEC_RAW_INFO_S rawInfo;
        memcpy(&rawInfo, data + pos + 8, sizeof(rawInfo));
        std::vector<u8> frame(data + pos + JVQV_CODEC_DEC_PKT_HEAD_LEN, data + pos + len);
        (void)JVQV_CodecDecPacketByProto(kDecNo, &rawInfo, frame.data(), static_cast<u32>(frame.size()));
        frames++;
        pos += len;
        /* The path never takes a key frame it did not check. */
        Check(rec->stStat.ulNormalINum <= frames);
        Check(rec->stStat.ulIDRcompleteFlag <= 1u);
    }
    return 0;
}
