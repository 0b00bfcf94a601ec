/*
 * Slice-header reads of the decode path: a parser made on the stack for one
 * header, with the widths the decoder learnt from its last key frame.
 */
#include "jvqv_codec_param_set.h"
#include "jvqv_trace.h"

// Decodes one slice header per call, for H.264 or H.265, straight into the caller's struct. Both
// entry points test their pointers, hand the NAL bytes and the stored field widths to the parser,
// and report a failure as a trace and a test dot. They return nothing, so the caller gets no
// result code.
extern "C" void JVQV_TestDotAdd(u32 dot);

namespace {

constexpr u32 DOT_H264_SLICE_HEADER_FAIL = 383;
constexpr u32 DOT_H265_SLICE_HEADER_FAIL = 390;

// Only these two pointers are tested; nalu and length reach the parser as they came.
bool Usable(const void *header, const NuviVideoCodecIfrmInfo *ifrmInfo)
{
    if (header == nullptr || ifrmInfo == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is NULL!", header == nullptr ? "header" : "ifrmInfo");
        return false;
    }
    return true;
}

void Failed(u32 decIdx, u32 dot)
{
    JVQV_TRACE(JVQV_TRACE_WARNING, "decIdx[%u] DecodeSliceHeader fail", decIdx);
    JVQV_TestDotAdd(dot);
}

}  // namespace

extern "C" {

void JVQV_CodecGet264SliceHeader(JVQV_H264_SLICE_HEADER *header, u32 decIdx, const NuviVideoCodecIfrmInfo *ifrmInfo,
                                 const u8 *nalu, u32 length)
{
    if (!Usable(header, ifrmInfo)) {
        return;
    }
    H264Parser parser;
    // frame_num and the POC LSBs have no fixed width in H.264, so a wrong width would misplace
    // every field read after them.
    const JVQV_H264_SLICE_HEADER_PARSER_PARAM param = {nalu, length, ifrmInfo->bitsInFrmNum, ifrmInfo->bitsInPocLsb};
    if (parser.DecodeSliceHeader(param, *header) != 0) {
        Failed(decIdx, DOT_H264_SLICE_HEADER_FAIL);
    }
}

void JVQV_CodecGet265SliceHeader(JVQV_H265_SLICE_HEADER *header, u32 decIdx, const NuviVideoCodecIfrmInfo *ifrmInfo,
                                 const u8 *nalu, u32 length)
{
    if (!Usable(header, ifrmInfo)) {
        return;
    }
    H265Parser parser;
    const JVQV_H265_SLICE_HEADER_PARSER_PARAM param = {nalu, length, ifrmInfo->bitsInPocLsb};
    if (parser.DecodeSliceHeader(param, *header) != 0) {
        Failed(decIdx, DOT_H265_SLICE_HEADER_FAIL);
    }
}

}  // extern "C"
