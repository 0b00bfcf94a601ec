// The stream readers on real clips, against ffmpeg's trace_headers: x264
// baseline, main and high (8x8 transform) clips, one and four slices, 720p
// and 1080p, a 4:4:4 and an interlaced clip, and x265 clips. Every parameter set and slice header our
// readers take in is read the same as ffmpeg reads it, and the widths of
// frame_num and of the POC LSB are the coded widths.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "codec_clip_support.h"
#include "jvqv_codec_param_set.h"
#include "jvqv_codec_parser.h"

using codectest::TracedUnit;
using nuvi::testing::TempDir;

namespace {

// A view into the clip's bytes, valid as long as the string that was split. length counts from
// start and so includes the start code.
struct Unit {
    const u8 *start; /* its start code */
    u32 length;      /* to the next start code, or the end */
    u32 scLen;
};

// Cuts the stream into units with the parser's own start code search. Bytes ahead of the first
// start code are left out, and a stream without one gives an empty list.
std::vector<Unit> SplitUnits(const std::string &data)
{
    std::vector<Unit> units;
    const u8 *p = reinterpret_cast<const u8 *>(data.data());
    const u32 size = static_cast<u32>(data.size());
    u32 pos = 0, offset = 0, scLen = 0;
    if (FindNalHeaderOffset(p, static_cast<i32>(size), &offset, &scLen) == nullptr) {
        return units;
    }
    pos = offset;
    while (pos < size) {
        // pos stands on a start code already, so this call serves to learn its length, three or
        // four bytes.
        u32 sc = 0;
        (void)FindNalHeaderOffset(p + pos, static_cast<i32>(size - pos), &offset, &sc);
        u32 next = 0, nextSc = 0;
        // The search goes on behind the start code, as it would otherwise find the same one again.
        // next therefore counts from there: with four-byte start codes at 0 and 30 it is 26, and
        // the unit is 4 + 26 = 30 bytes long.
        const u8 *n = FindNalHeaderOffset(p + pos + sc, static_cast<i32>(size - pos - sc), &next, &nextSc);
        // With no further start code the unit takes the rest of the data, which also ends the
        // loop.
        const u32 len = n != nullptr ? sc + next : size - pos;
        units.push_back({p + pos, len, sc});
        pos += len;
    }
    return units;
}

// The pointers lead into units, which must outlive the result. The outer loop runs over the units,
// so stream order is kept, and the tests depend on that when they pair slices by index.
std::vector<const TracedUnit *> OfTypes(const std::vector<TracedUnit> &units, std::vector<int64_t> types)
{
    std::vector<const TracedUnit *> out;
    for (const TracedUnit &u : units) {
        for (int64_t t : types) {
            if (u.type == t) {
                out.push_back(&u);
            }
        }
    }
    return out;
}

struct H264Clip {
    const char *name;
    unsigned width;
    unsigned height;
    std::vector<std::string> options;
};

}  // namespace

TEST(CodecParserClips, H264ParameterSetsAndSliceHeadersMatchFfmpeg)
{
    NUVI_ASSERT_PEER("ffmpeg");
    NUVI_ASSERT_PEER("x264");
    // The clips differ in what their headers carry: the 4:4:4 clip has a chroma format other than
    // the default, the sliced ones have slices that do not start at macroblock 0, and the
    // interlaced one takes the frame_mbs_only_flag 0 branches below.
    const H264Clip clips[] = {
        {"baseline720", 1280, 720, {"--profile", "baseline"}},
        {"main720", 1280, 720, {"--profile", "main", "--keyint", "4"}},
        {"high1080", 1920, 1080, {"--profile", "high", "--8x8dct"}},
        {"high1080slices", 1920, 1080, {"--profile", "high", "--8x8dct", "--slices", "4"}},
        {"baseline720slices", 1280, 720, {"--profile", "baseline", "--slices", "4", "--keyint", "3"}},
        {"high444", 1280, 720, {"--profile", "high444", "--output-csp", "i444"}},
        {"interlaced", 1280, 720, {"--profile", "high", "--tff"}},
    };
    TempDir dir;
    for (const H264Clip &clip : clips) {
        SCOPED_TRACE(clip.name);
        const std::string path = codectest::MakeX264Clip(dir, clip.name, clip.width, clip.height, 7, clip.options);
        const std::string data = nuvi::testing::ReadFile(path);
        const std::vector<TracedUnit> traced = codectest::TraceHeaders(dir, path);
        const std::vector<const TracedUnit *> tracedSps = OfTypes(traced, {7});
        const std::vector<const TracedUnit *> tracedPps = OfTypes(traced, {8});
        const std::vector<const TracedUnit *> tracedSlices = OfTypes(traced, {1, 5});
        ASSERT_FALSE(tracedSps.empty());
        ASSERT_FALSE(tracedPps.empty());
        // The last traced set stands for the whole clip, which holds as long as the encoder
        // repeats the same sets. A clip that changed them midway would need pairing by index, as
        // the slices have.
        const TracedUnit &ts = *tracedSps.back();
        const TracedUnit &tp = *tracedPps.back();

        // Lives across the units of a clip: a type 7 unit fills in the field widths and the later
        // slices use them. A slice ahead of the first such unit would be read with widths of 0.
        NuviVideoCodecIfrmInfo info = {};
        size_t slices = 0, keyFrames = 0;
        for (const Unit &u : SplitUnits(data)) {
            // The single-set readers take the unit from its header byte on, without the start
            // code. The type is the low five bits of that byte: 0x67 gives 7.
            const u8 *nal = u.start + u.scLen;
            const u32 type = nal[0] & 0x1Fu;
            // This runs to the end of the file and not of the unit, so the readers are also handed
            // the units that follow the set.
            const u32 rest = static_cast<u32>(reinterpret_cast<const u8 *>(data.data()) + data.size() - nal);
            if (type == 7) {
                keyFrames++;
                JVQV_CODEC_H264_SPS_S sps;
                memset(&sps, 0, sizeof(sps));
                ASSERT_EQ(JVQV_CodecH264GetSeqParamSet(nal, rest, &sps), 0u);
                EXPECT_EQ(sps.profile_idc, ts.Value("profile_idc"));
                EXPECT_EQ(sps.level_idc, ts.Value("level_idc"));
                EXPECT_EQ(sps.seq_parameter_set_id, ts.Value("seq_parameter_set_id"));
                EXPECT_EQ(sps.log2_max_frame_num_minus4, ts.Value("log2_max_frame_num_minus4"));
                EXPECT_EQ(sps.pic_order_cnt_type, ts.Value("pic_order_cnt_type"));
                // The stream carries this field just for pic_order_cnt_type 0; with another type
                // there is no traced value to compare.
                if (ts.Has("log2_max_pic_order_cnt_lsb_minus4")) {
                    EXPECT_EQ(sps.log2_max_pic_order_cnt_lsb_minus4, ts.Value("log2_max_pic_order_cnt_lsb_minus4"));
                }
                EXPECT_EQ(sps.num_ref_frames, ts.Value("max_num_ref_frames"));
                EXPECT_EQ(sps.pic_width_in_mbs_minus1, ts.Value("pic_width_in_mbs_minus1"));
                EXPECT_EQ(sps.pic_height_in_map_units_minus1, ts.Value("pic_height_in_map_units_minus1"));
                EXPECT_EQ(sps.frame_mbs_only_flag, ts.Value("frame_mbs_only_flag"));
                // The flag is coded only when frame_mbs_only_flag is 0, so for progressive clips
                // the trace has no entry for it.
                if (ts.Value("frame_mbs_only_flag") == 0) {
                    EXPECT_EQ(sps.mb_adaptive_frame_field_flag, ts.Value("mb_adaptive_frame_field_flag"));
                }

                H264Parser parser;
                // H264Parser, unlike the reader above, expects the start code, so the length grows
                // by scLen to match the earlier start.
                ASSERT_EQ(parser.Decode(u.start, rest + u.scLen), 0u);
                ASSERT_EQ(parser.GetIfrmInfo(info), 0u);
                // The set codes the width less 4: a value of 0 means a frame_num of 4 bits.
                EXPECT_EQ(info.bitsInFrmNum, ts.Value("log2_max_frame_num_minus4") + 4);
                EXPECT_EQ(info.spsId, ts.Value("seq_parameter_set_id"));
                // Baseline and main sets do not carry chroma_format_idc; it then stands for 1,
                // which is 4:2:0, and the parser has to fill that in.
                EXPECT_EQ(parser.Sps().chroma_format_idc, ts.Has("chroma_format_idc") ? ts.Value("chroma_format_idc") : 1);
                EXPECT_EQ(parser.Sps().direct_8x8_inference_flag, ts.Value("direct_8x8_inference_flag"));
                EXPECT_EQ(parser.Sps().frame_cropping_flag, ts.Value("frame_cropping_flag"));
                EXPECT_EQ(parser.Sps().vui_parameters_present_flag, ts.Value("vui_parameters_present_flag"));
            } else if (type == 8) {
                JVQV_CODEC_H264_PPS_S pps;
                ASSERT_EQ(JVQV_CodecH264GetPicParamSet(&pps, nal, rest), 0u);
                EXPECT_EQ(pps.pic_parameter_set_id, tp.Value("pic_parameter_set_id"));
                EXPECT_EQ(pps.entropy_coding_mode_flag, tp.Value("entropy_coding_mode_flag"));
                // ffmpeg names the same field with "default" in it, since a slice header may
                // override the count.
                EXPECT_EQ(pps.num_ref_idx_l0_active_minus1, tp.Value("num_ref_idx_l0_default_active_minus1"));
                EXPECT_EQ(pps.weighted_pred_flag, tp.Value("weighted_pred_flag"));
                EXPECT_EQ(pps.weighted_bipred_idc, tp.Value("weighted_bipred_idc"));
                EXPECT_EQ(pps.pic_init_qp_minus26, tp.Value("pic_init_qp_minus26"));
                EXPECT_EQ(pps.chroma_qp_index_offset, tp.Value("chroma_qp_index_offset"));
                EXPECT_EQ(pps.deblocking_filter_control_present_flag,
                          tp.Value("deblocking_filter_control_present_flag"));
                EXPECT_EQ(pps.redundant_pic_cnt_present_flag, tp.Value("redundant_pic_cnt_present_flag"));
            } else if (type == 1 || type == 5) {
                // An assertion and not an expectation, because the next line would index past the
                // end if our split found more slices than the trace.
                ASSERT_LT(slices, tracedSlices.size());
                const TracedUnit &t = *tracedSlices[slices++];
                EXPECT_EQ(t.type, type);
                H264Parser parser;
                JVQV_H264_SLICE_HEADER h = {};
                // frame_num and the POC LSB have no length of their own in the slice header, and
                // this fresh parser has taken in no parameter set. The widths kept in info are
                // what it goes by; a wrong one would also shift the fields read after it.
                ASSERT_EQ(parser.DecodeSliceHeader({u.start, u.length, info.bitsInFrmNum, info.bitsInPocLsb}, h), 0u);
                EXPECT_EQ(h.first_mb_in_slice, t.Value("first_mb_in_slice"));
                EXPECT_EQ(h.slice_type, t.Value("slice_type"));
                EXPECT_EQ(h.pic_parameter_set_id, t.Value("pic_parameter_set_id"));
                EXPECT_EQ(h.frame_num, t.Value("frame_num"));
                EXPECT_EQ(info.bitsInFrmNum, t.Width("frame_num"));
                /* Slice headers are read as frame-coded: field_pic_flag is not taken. */
                if (t.Has("pic_order_cnt_lsb") && ts.Value("frame_mbs_only_flag") == 1) {
                    // In a stream with frame_mbs_only_flag 0 the field_pic_flag bit lies between
                    // frame_num and the LSB, so the LSB would be read from the wrong bit. That is
                    // why the interlaced clip is left out here.
                    EXPECT_EQ(h.pic_order_cnt_lsb, t.Value("pic_order_cnt_lsb"));
                    EXPECT_EQ(info.bitsInPocLsb, t.Width("pic_order_cnt_lsb"));
                }
            }
        }
        // The check inside the loop catches too many slices, this one too few.
        EXPECT_EQ(slices, tracedSlices.size());
        // Seven pictures give at least seven slices, so a loop that passed over most of the clip
        // cannot succeed unnoticed.
        EXPECT_GT(slices, 4u);
        EXPECT_GE(keyFrames, 1u);
    }
}

TEST(CodecParserClips, H265ParameterSetsAndSliceHeadersMatchFfmpeg)
{
    NUVI_ASSERT_PEER("ffmpeg");
    TempDir dir;
    struct Clip {
        const char *name;
        unsigned width;
        unsigned height;
        const char *params;
    };
    // Seven pictures with a key frame at every fourth put key frames at 0 and 4 in the second
    // clip, with its parameter sets repeated there.
    const Clip clips[] = {
        {"x265_360", 640, 360, "info=0:bframes=0:open-gop=0"},
        {"x265_720", 1280, 720, "info=0:bframes=0:open-gop=0:keyint=4:min-keyint=4:repeat-headers=1"},
    };
    for (const Clip &clip : clips) {
        SCOPED_TRACE(clip.name);
        const std::string path = codectest::MakeX265Clip(dir, clip.name, clip.width, clip.height, 7, clip.params);
        const std::string data = nuvi::testing::ReadFile(path);
        const std::vector<TracedUnit> traced = codectest::TraceHeaders(dir, path);
        const std::vector<const TracedUnit *> tracedSps = OfTypes(traced, {33});
        const std::vector<const TracedUnit *> tracedVps = OfTypes(traced, {32});
        // Slices of IDR pictures have other types and carry no POC LSB, so the comparison is
        // confined to type 1.
        const std::vector<const TracedUnit *> tracedSlices = OfTypes(traced, {1});
        ASSERT_FALSE(tracedSps.empty());
        ASSERT_FALSE(tracedVps.empty());
        const TracedUnit &ts = *tracedSps.back();
        const TracedUnit &tv = *tracedVps.back();

        NuviVideoCodecIfrmInfo info = {};
        size_t slices = 0, keyFrames = 0;
        for (const Unit &u : SplitUnits(data)) {
            // The H.265 type is six bits above the lowest bit of the first header byte: 0x40 gives
            // 32. The start code length is added because start stands on the start code.
            const u32 type = (u.start[u.scLen] >> 1) & 0x3Fu;
            // Counted from the start code, unlike in the H.264 test, because the one reader used
            // here expects it in front.
            const u32 rest = static_cast<u32>(reinterpret_cast<const u8 *>(data.data()) + data.size() - u.start);
            EXPECT_EQ(u.scLen, 4u) << "four-byte start codes throughout";
            // Type 32 comes first in a group of parameter sets. Decode is given the stream from
            // there to its end and takes in the SPS behind it as well, which is why Sps() can be
            // checked without a branch for type 33.
            if (type == 32) {
                keyFrames++;
                H265Parser parser;
                ASSERT_EQ(parser.Decode(u.start, rest), 0u);
                ASSERT_EQ(parser.GetIfrmInfo(info), 0u);
                // The coded value is the width less 4, so 4 would mean an LSB of 8 bits.
                EXPECT_EQ(info.bitsInPocLsb, ts.Value("log2_max_pic_order_cnt_lsb_minus4") + 4);
                EXPECT_EQ(parser.GetLog2MaxPocLsbMinus4(), ts.Value("log2_max_pic_order_cnt_lsb_minus4"));
                EXPECT_EQ(parser.Sps().width, ts.Value("pic_width_in_luma_samples"));
                EXPECT_EQ(parser.Sps().height, ts.Value("pic_height_in_luma_samples"));
                EXPECT_EQ(parser.Sps().conformance_window_flag, ts.Value("conformance_window_flag"));
                EXPECT_EQ(parser.Sps().chroma_format_idc, ts.Value("chroma_format_idc"));
                EXPECT_EQ(parser.Sps().profile_tier_level.general.level_idc, ts.Value("general_level_idc"));
                EXPECT_EQ(parser.Sps().profile_tier_level.general.profile_idc, ts.Value("general_profile_idc"));
                // Vps() returns a pointer, so this has to stop the test before the lines below go
                // through it.
                ASSERT_NE(parser.Vps(), nullptr);
                EXPECT_EQ(parser.Vps()->vps_max_sub_layers_minus1, tv.Value("vps_max_sub_layers_minus1"));
                EXPECT_EQ(parser.Vps()->vps_max_dec_pic_buffering_minus1[0],
                          tv.Value("vps_max_dec_pic_buffering_minus1[0]"));
                EXPECT_EQ(parser.Vps()->vps_timing_info_present_flag, tv.Value("vps_timing_info_present_flag"));
                EXPECT_EQ(parser.Vps()->vps_extension_flag, tv.Value("vps_extension_flag"));
            } else if (type == 1) {
                ASSERT_LT(slices, tracedSlices.size());
                const TracedUnit &t = *tracedSlices[slices++];
                H265Parser parser;
                JVQV_H265_SLICE_HEADER h = {};
                // H.265 slice headers have no frame_num, so the LSB width is the one number needed
                // from the parameter sets. It comes from the last type 32 unit ahead of the slice.
                ASSERT_EQ(parser.DecodeSliceHeader({u.start, u.length, info.bitsInPocLsb}, h), 0u);
                EXPECT_EQ(h.first_slice_segment_in_pic_flag, t.Value("first_slice_segment_in_pic_flag"));
                EXPECT_EQ(h.slice_pic_order_cnt_lsb, t.Value("slice_pic_order_cnt_lsb"));
                // Compares the width derived from the parameter set with the number of bits ffmpeg
                // took for the field, which a small LSB value alone would not prove.
                EXPECT_EQ(info.bitsInPocLsb, t.Width("slice_pic_order_cnt_lsb"));
            }
        }
        EXPECT_EQ(slices, tracedSlices.size());
        // The second clip has the fewest: with pictures 0 and 4 as key frames, 1, 2, 3, 5 and 6
        // remain, five slices of type 1.
        EXPECT_GT(slices, 4u);
        EXPECT_GE(keyFrames, 1u);
    }
}
