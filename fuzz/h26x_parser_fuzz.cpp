// Fuzz target of the decode path's stream readers: a selector byte, then a
// received frame. 0: an H.264 key frame (the parser, and the SPS and PPS
// readers at each of its units); 1: an H.265 key frame; 2 and 3: an H.264 or
// H.265 slice header, read with the widths of the next byte. The frame is
// copied into a buffer of its own size, so that a read past it is caught;
// what the readers accept lies within the limits they check.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "fuzz_common.h"
#include "jvqv_codec_param_set.h"
#include "jvqv_codec_parser.h"
#include "jvqv_trace.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

void H264KeyFrame(const u8 *p, u32 n)
{
    H264Parser parser;
    if (parser.Decode(p, n) == 0) {
        NuviVideoCodecIfrmInfo info = {};
        Check(parser.GetIfrmInfo(info) == 0);
        Check(info.bitsInFrmNum >= 4 && info.bitsInFrmNum <= 16);
        Check(parser.Sps().num_ref_frames_in_pic_order_cnt_cycle <= JVQV_H264_POC_CYCLE_MAX);
    }
    /* Each unit through the SPS or PPS reader, with the rest of the frame as its length. */
    u32 pos = 0, offset = 0, scLen = 0;
    while (pos < n && FindNalHeaderOffset(p + pos, static_cast<i32>(n - pos), &offset, &scLen) != nullptr) {
        const u32 nal = pos + offset + scLen;
        if (nal >= n) {
            break;
        }
        const u32 type = p[nal] & 0x1Fu;
        if (type == 7) {
            JVQV_CODEC_H264_SPS_S sps = {};
            if (JVQV_CodecH264GetSeqParamSet(p + nal, n - nal, &sps) == 0) {
                Check(sps.seq_parameter_set_id <= JVQV_CODEC_H264_MAX_SPS_ID);
                Check(sps.num_ref_frames <= JVQV_CODEC_H264_MAX_REF_FRAMES);
            }
        } else if (type == 8) {
            JVQV_CODEC_H264_PPS_S pps;
            const u32 r = JVQV_CodecH264GetPicParamSet(&pps, p + nal, n - nal);
            Check(r == 0 || r == 1 || r == JVQV_CODEC_ERR_PPS_ID);
            if (r == 0) {
                Check(pps.num_ref_idx_l0_active_minus1 <= JVQV_CODEC_H264_MAX_REF_IDX);
                Check(pps.num_ref_idx_l1_active_minus1 <= JVQV_CODEC_H264_MAX_REF_IDX);
            }
        }
        pos = nal;
    }
}

void H265KeyFrame(const u8 *p, u32 n)
{
    H265Parser parser;
    if (parser.Decode(p, n) != 0) {
        return;
    }
    NuviVideoCodecIfrmInfo info = {};
    Check(parser.GetIfrmInfo(info) == 0);
    Check(info.bitsInPocLsb >= 4 && info.bitsInPocLsb <= 16);
    Check(parser.Sps().width >= 1 && parser.Sps().width <= JVQV_H265_MAX_PIC_SIDE);
    Check(parser.Sps().height >= 1 && parser.Sps().height <= JVQV_H265_MAX_PIC_SIDE);
    Check(parser.Vps() != nullptr && parser.Vps()->valid == 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    JVQV_SetVideoTracLevel(JVQV_TRACE_OFF);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > (1u << 20)) {
        return 0;
    }
    const u8 selector = data[0] % 4;
    const u8 widths = data[1];
    const size_t skip = selector >= 2 ? 2 : 1;
    const std::vector<u8> frame(data + skip, data + size);
    const u8 *p = frame.empty() ? nullptr : frame.data();
    const u32 n = static_cast<u32>(frame.size());
    switch (selector) {
    case 0:
        H264KeyFrame(p, n);
        break;
    case 1:
        H265KeyFrame(p, n);
        break;
    case 2: {
        H264Parser parser;
        JVQV_H264_SLICE_HEADER h = {};
        const u32 frameBits = 4 + (widths & 0x0Fu), pocBits = 4 + (widths >> 4);
        if (parser.DecodeSliceHeader({p, n, frameBits, pocBits}, h) == 0) {
            Check(h.slice_type <= 9);
            Check(h.frame_num < (1u << frameBits) && h.pic_order_cnt_lsb < (1u << pocBits));
        }
        break;
    }
    default: {
        H265Parser parser;
        JVQV_H265_SLICE_HEADER h = {};
        const u32 pocBits = 4 + (widths & 0x0Fu);
        if (parser.DecodeSliceHeader({p, n, pocBits}, h) == 0) {
            Check(h.slice_pic_order_cnt_lsb < (1u << pocBits) && h.slice_type_bits < 8);
        }
        break;
    }
    }
    return 0;
}
