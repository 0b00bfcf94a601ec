/*
 * The frame reader of stored H.265 streams. A frame runs from where the
 * last one ended to the start code of the NAL unit that ends it, so the
 * parameter sets ahead of an IDR slice belong to that slice's frame (in the
 * send mode a PPS starts a frame of its own). The start and end tests are
 * the encoder output side's (jvqv_codec_enc_stream_ctrl.cpp); only 4-byte
 * start codes count.
 */
#include "jvqv_codec_h265_stm.h"

#include "jvqv_codec_enc.h"
#include "jvqv_trace.h"

namespace {

/* Positions searched leave the last bytes of the rest, as a unit needs them. */
constexpr u32 SEARCH_MARGIN = 7;
constexpr u32 NAL_IDR_W_RADL = 19;
constexpr u32 NAL_IDR_N_LP = 20;
constexpr u32 NAL_PPS = 34;

u32 NalType(const u8 *p) { return (p[4] >> 1) & 0x3Fu; }

u32 FrameType(const u8 *p)
{
    const u32 type = NalType(p);
    if (type == NAL_PPS) {
        return JVQVCODEC_FRAME_IDR;
    }
    return type == NAL_IDR_W_RADL || type == NAL_IDR_N_LP ? JVQVCODEC_FRAME_I : JVQVCODEC_FRAME_P;
}

}  // namespace

extern "C" {

void JVQV_CodecReadH265Stm(JVQV_CODEC_RAW_STM_INFO_S *rawStmInfo)
{
    if (rawStmInfo == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is NULL!", "rawStmInfo");
        return;
    }
    JVQV_CODEC_RAW_STM_INFO_S &s = *rawStmInfo;
    if (s.stmBuf == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is NULL!", "rawStmInfo->stmBuf");
        return;
    }
    if (s.proto != JVQV_RAW_STM_PROTO_H265) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "encIdx %d, proto %d is error!\n", static_cast<i32>(s.encIdx),
                   static_cast<i32>(s.proto));
        return;
    }
    if (s.usedBytes >= s.stmLength) {
        s.usedBytes = 0;
    }
    u8 *const work = s.stmBuf + s.usedBytes;
    const u32 left = s.stmLength - s.usedBytes;
    u32 frameLen = left;
    u32 frameType = JVQVCODEC_FRAME_NONE;
    bool found = false;
    u32 i = 0;
    for (; left > SEARCH_MARGIN && i < left - SEARCH_MARGIN; i++) {
        if (JVQV_CodecFindH265EncStmFrameStart(work, i, left, s.mode) != 0) {
            found = true;
            break;
        }
    }
    if (!found) {
        JVQV_TRACE(JVQV_TRACE_ERROR,
                   "encIdx %d can not find H264 start code! readLen %d, stmLength %d, usedBytes %d.\n",
                   static_cast<i32>(s.encIdx), static_cast<i32>(left), static_cast<i32>(s.stmLength),
                   static_cast<i32>(s.usedBytes));
    } else {
        frameType = FrameType(work + i);
        for (u32 j = i + SEARCH_MARGIN; j < left - SEARCH_MARGIN; j++) {
            if (JVQV_CodecFindH265EncStmFrameEnd(work, j, left) != 0) {
                frameLen = j;
                break;
            }
        }
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "encIdx %d find frame! eFrameType %d, readLen %d, stmLength %d, usedBytes %d.\n",
               static_cast<i32>(s.encIdx), static_cast<i32>(frameType), static_cast<i32>(frameLen),
               static_cast<i32>(s.stmLength), static_cast<i32>(s.usedBytes));
    if (s.mode == JVQV_RAW_STM_MODE_SEND) {
        NuviVideoCodecEncStreamInfo info = {};
        info.pStmBuffer = work;
        info.stmBuffSize = frameLen;
        info.timeStamp = 0;
        info.eFrameType = frameType;
        info.svcLayerType = 0;
        info.zero = 1;
        (void)JVQV_CodecH265EncOutPutStream(s.encIdx, &info, 0);
    }
    s.usedBytes += frameLen;
}

}  // extern "C"
