// The stream readers of the decode path on small written units: the bit
// reader (prevention bytes, Exp-Golomb limits, the end of the payload), the
// start-code search, the H.264 SPS/PPS readers with their limits and codes,
// and the H.264/H.265 parsers (parameter sets, limits, slice headers).
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "codec_bits_writer.h"
#include "jvqv_codec_param_set.h"
#include "jvqv_codec_parser.h"

using codectest::AddEpb;
using codectest::BitWriter;
using codectest::Cat;
using codectest::Nal;
using Bytes = std::vector<uint8_t>;

// Counters the slice-header access functions raise when a header cannot be read. The last test
// reads slots 383 (H.264) and 390 (H.265) as differences from a saved value, because other code in
// the same process may already have moved them.
extern "C" u32 g_ulJvqvtest[];

namespace {

/* ---- H.264 fixtures ---- */

struct SpsFixture {
    u32 profile = 66;
    // The top two bits are constraint_set0_flag and constraint_set1_flag; the SPS test expects
    // these two as 1 and constraint_set2_flag as 0.
    u32 constraints = 0xC0;
    u32 level = 31;
    // Kept at 64 bits because the Exp-Golomb writer takes values beyond the legal range, which the
    // limit cases need.
    u64 spsId = 0;
    u32 chroma = 1;
    u32 bitDepthLuma = 0;
    u32 bitDepthChroma = 0;
    bool scaling = false;
    u32 scalingLists = 0; /* how many list flags are written (8 or 12) */
    u32 log2FrameNumM4 = 2;
    u32 pocType = 0;
    u32 log2PocLsbM4 = 3;
    i32 offsetNonRef = 0;
    u32 pocCycle = 0;
    u32 numRefFrames = 1;
    u32 gaps = 0;
    u32 widthMbsM1 = 79;
    u32 heightMbsM1 = 44;
    u32 frameMbsOnly = 1;
    u32 mbaff = 1;
};

// Tells whether the SPS of this profile carries the chroma format, bit depth and scaling fields.
// The writer must agree with the readers here: with a profile missing from the list, every field
// after the sps id would be read from the wrong bits.
bool HasChroma(u32 profile)
{
    for (u32 p : {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u, 144u}) {
        if (p == profile) {
            return true;
        }
    }
    return false;
}

/* The SPS payload (after the NAL header); a cut of cutBytes drops its last bytes. */
Bytes SpsRbsp(const SpsFixture &s)
{
    BitWriter w;
    w.U(8, s.profile).U(8, s.constraints).U(8, s.level).Ue(s.spsId);
    if (HasChroma(s.profile)) {
        w.Ue(s.chroma);
        // Chroma format 3 (4:4:4) has one extra bit, separate_colour_plane_flag, before the bit
        // depths. It is written as 0; leaving it out would shift all that follows by one bit.
        if (s.chroma == 3) {
            w.U(1, 0);
        }
        // After the two bit depths come the lossless bypass flag, always 0 here, and the scaling
        // matrix flag that announces the lists.
        w.Ue(s.bitDepthLuma).Ue(s.bitDepthChroma).U(1, 0).U(1, s.scaling ? 1 : 0);
        for (u32 i = 0; s.scaling && i < s.scalingLists; i++) {
            w.U(1, 1);
            /* a flat list of 16 or 64 entries: deltas of 8, then 0 */
            const u32 size = i < 6 ? 16 : 64;
            // The entries are coded as differences from a running value that starts at 8, so a
            // first delta of 8 gives 8 + 8 = 16 and the zero deltas repeat it. That is why the
            // parser test expects 16 in the first and last entries it looks at.
            w.Se(8);
            for (u32 j = 1; j < size; j++) {
                w.Se(0);
            }
        }
    }
    w.Ue(s.log2FrameNumM4).Ue(s.pocType);
    // Which POC fields follow depends on the type: type 0 has the LSB width, type 1 the offsets
    // and the cycle, and type 2 has none, so it needs no branch.
    if (s.pocType == 0) {
        w.Ue(s.log2PocLsbM4);
    } else if (s.pocType == 1) {
        w.U(1, 0).Se(s.offsetNonRef).Se(-2).Ue(s.pocCycle);
        for (u32 i = 0; i < s.pocCycle; i++) {
            // The cycle offsets run through -1, 0, 1. Their values matter less than their number,
            // since a reader must consume every one of them to reach num_ref_frames at the right
            // bit.
            w.Se(static_cast<int64_t>(i % 3) - 1);
        }
    }
    w.Ue(s.numRefFrames).U(1, s.gaps).Ue(s.widthMbsM1).Ue(s.heightMbsM1).U(1, s.frameMbsOnly);
    // mb_adaptive_frame_field_flag is in the stream only when frame_mbs_only_flag is 0. With the
    // default of 1 the mbaff member has no effect on the bytes.
    if (s.frameMbsOnly == 0) {
        w.U(1, s.mbaff);
    }
    w.U(1, 1).U(1, 0).U(1, 0); /* direct_8x8_inference, no cropping, no VUI */
    return w.Trailing().Data();
}

Bytes SpsUnit(const SpsFixture &s) { return Nal({0x67}, SpsRbsp(s)); }

// Field values of one H.264 PPS. The ids and l1 are wider or larger than the stream allows on
// purpose, so that a test can write 256 or 16 and see the reader refuse it.
struct PpsFixture {
    u64 ppsId = 0;
    u32 spsId = 0;
    u32 entropy = 1;
    u32 groupsM1 = 0;
    u32 mapType = 0;
    u32 l0 = 2;
    u64 l1 = 0;
};

Bytes PpsRbsp(const PpsFixture &p)
{
    BitWriter w;
    w.Ue(p.ppsId).Ue(p.spsId).U(1, p.entropy).U(1, 0).Ue(p.groupsM1);
    // Slice group data exists only with more than one group. Map types 0 and 2 are the ones
    // written here; another type with several groups would produce a PPS that lacks its map data.
    if (p.groupsM1 > 0) {
        w.Ue(p.mapType);
        if (p.mapType == 0) {
            // Type 0 has one run length for every group, so the loop includes groupsM1 itself.
            // With groupsM1 7 it writes 10 to 17, and the test finds 17 in entry 7.
            for (u32 i = 0; i <= p.groupsM1; i++) {
                w.Ue(10 + i);
            }
        } else if (p.mapType == 2) {
            // Type 2 has one rectangle fewer than there are groups, because the last group is the
            // background. Two groups therefore give a single pair, 5 and 40.
            for (u32 i = 0; i < p.groupsM1; i++) {
                w.Ue(5 + i).Ue(40 + i);
            }
        }
    }
    // The values after the two reference counts are fixed and mostly non-zero (weighting 1 and 2,
    // QP -3, chroma offset -2, deblocking 1), so a reader that loses its bit position after the
    // slice groups shows up in the checks.
    w.Ue(p.l0).Ue(p.l1).U(1, 1).U(2, 2).Se(-3).Se(0).Se(-2).U(1, 1).U(1, 0).U(1, 0);
    return w.Trailing().Data();
}

Bytes PpsUnit(const PpsFixture &p) { return Nal({0x68}, PpsRbsp(p)); }

/* A slice: the NAL header byte, first_mb, slice_type, pps id, frame_num, idr_pic_id for IDR, POC LSB. */
Bytes SliceUnit(u32 nalType, u64 firstMb, u64 sliceType, u32 frameNumBits, u32 frameNum, u32 pocBits, u32 poc)
{
    BitWriter w;
    w.Ue(firstMb).Ue(sliceType).Ue(0).U(frameNumBits, frameNum);
    // idr_pic_id sits between frame_num and the POC LSB in IDR slices only, so a reader has to
    // look at the NAL type to find the POC.
    if (nalType == 5) {
        w.Ue(0);
    }
    // The 0xA5 byte stands for slice data that follows the header, so the POC does not run into
    // the trailing bits.
    w.U(pocBits, poc).U(8, 0xA5).Trailing();
    // 0x60 sets nal_ref_idc to 3: type 5 gives header byte 0x65 and type 1 gives 0x61.
    return Nal({static_cast<uint8_t>(0x60 | nalType)}, w.Data());
}

/* ---- H.265 fixtures ---- */

void WritePtl(BitWriter &w, u32 subLayersM1)
{
    w.U(2, 0).U(1, 0).U(5, 1).U(32, 0x60000000).U(4, 0xB).U(44, 0).U(8, 93);
    for (u32 i = 0; i < subLayersM1; i++) {
        w.U(1, 1).U(1, 1);
    }
    // With sub-layers present, the flag pairs are padded to eight in all. For subLayersM1 2 that
    // is two pairs of flags and six pairs of zeros, 16 bits; without the padding the sub-layer
    // profiles would start at the wrong bit.
    if (subLayersM1 > 0) {
        for (u32 i = subLayersM1; i < 8; i++) {
            w.U(2, 0);
        }
    }
    for (u32 i = 0; i < subLayersM1; i++) {
        // Sub-layers get level 90 where the general part has 93, so a test can tell which of the
        // two a reader stored.
        w.U(2, 0).U(1, 0).U(5, 1).U(32, 0x60000000).U(4, 0xB).U(44, 0).U(8, 90);
    }
}

struct VpsFixture {
    u32 subLayersM1 = 0;
    u32 maxLayerId = 0;
    u32 layerSetsM1 = 0;
    bool timing = false;
    bool hrd = false;
    // This flag is the last field before the trailing bits. Being 1, it differs from a zeroed
    // record and shows that the reader got through everything before it.
    u32 extension = 1;
};

Bytes VpsUnit(const VpsFixture &v)
{
    BitWriter w;
    w.U(4, 0).U(2, 3).U(6, 0).U(3, v.subLayersM1).U(1, 1).U(16, 0xFFFF);
    WritePtl(w, v.subLayersM1);
    w.U(1, 1);
    // The flag written just before is 1, so the buffering values appear once for every sub-layer,
    // from 0 to subLayersM1 inclusive.
    for (u32 i = 0; i <= v.subLayersM1; i++) {
        w.Ue(4).Ue(0).Ue(0);
    }
    // With layerSetsM1 above 0 the stream should list the layers of each extra set here. They are
    // not written, because the tests use such a VPS only as one to be refused.
    w.U(6, v.maxLayerId).Ue(v.layerSetsM1).U(1, v.timing ? 1 : 0);
    if (v.timing) {
        // The num_hrd_parameters code is 1 or 0. With one entry, the next code is its layer set
        // index, and the common part follows with no flag before it, as the first entry has none.
        w.U(32, 1001).U(32, 60000).U(1, 0).Ue(v.hrd ? 1 : 0);
        if (v.hrd) {
            w.Ue(0);
            /* hrd_parameters(1, subLayersM1): NAL HRD without sub-picture parameters */
            w.U(1, 1).U(1, 0).U(1, 0).U(4, 2).U(4, 3).U(5, 23).U(5, 23).U(5, 23);
            for (u32 i = 0; i <= v.subLayersM1; i++) {
                w.U(1, 1).Ue(0).Ue(1); /* fixed rate, elemental duration 0, cpb_cnt_minus1 1 */
                for (u32 c = 0; c < 2; c++) {
                    // The values differ per entry: the second has bit rate 1001, size 2001 and cbr
                    // flag 1. A reader that mixes up the entries or their order is caught by the
                    // checks on entry 1.
                    w.Ue(1000 + c).Ue(2000 + c).U(1, c);
                }
            }
        }
    }
    w.U(1, v.extension);
    return Nal({0x40, 0x01}, w.Trailing().Data());
}

// Field values of one H.265 SPS. Width and height are in luma samples, not blocks, and are 64-bit
// like the writer's codes; bitDepth is the value minus 8 and is written for both luma and chroma.
struct H265SpsFixture {
    u32 subLayersM1 = 0;
    u64 width = 1280;
    u64 height = 720;
    bool window = true;
    u32 bitDepth = 0;
    u32 log2PocLsbM4 = 4;
};

Bytes H265SpsUnit(const H265SpsFixture &s)
{
    BitWriter w;
    w.U(4, 0).U(3, s.subLayersM1).U(1, 1);
    WritePtl(w, s.subLayersM1);
    w.Ue(0).Ue(1).Ue(s.width).Ue(s.height).U(1, s.window ? 1 : 0);
    if (s.window) {
        // Only the bottom offset is non-zero, so finding 4 there shows that the reader took the
        // four offsets in stream order.
        w.Ue(0).Ue(0).Ue(0).Ue(4);
    }
    w.Ue(s.bitDepth).Ue(s.bitDepth).Ue(s.log2PocLsbM4);
    w.Ue(1).Ue(4).Ue(0); /* the rest of the SPS begins: not read */
    return Nal({0x42, 0x01}, w.Trailing().Data());
}

Bytes H265PpsUnit()
{
    BitWriter w;
    w.Ue(0).Ue(0).U(8, 0x5A);
    return Nal({0x44, 0x01}, w.Trailing().Data());
}

// First-slice flag 1, pps id 0 as the single bit 1 and slice type 1 as the bits 010, then the POC
// LSB. The POC is written for every NAL type, even 19, so refusing an IDR slice must come from its
// type and not from a lack of bits.
Bytes H265Slice(u32 nalType, u32 pocBits, u32 poc)
{
    BitWriter w;
    w.U(1, 1).Ue(0).Ue(1).U(pocBits, poc).U(8, 0xC3).Trailing();
    // The H.265 type lies above the lowest bit of the first header byte: type 1 gives 0x02 and
    // type 19 gives 0x26. The second byte, 0x01, is layer 0 with temporal id 0.
    return Nal({static_cast<uint8_t>(nalType << 1), 0x01}, w.Data());
}

// Only the address and size of the payload are passed on, so callers hold the payload in a named
// variable for as long as they read; a temporary would be destroyed at the end of the call.
JVQV_BIT_READER Reader(const Bytes &payload)
{
    JVQV_BIT_READER r;
    bit_reader_init(&r, payload.data(), static_cast<u32>(payload.size()));
    return r;
}

}  // namespace

/* ---- bit reader ---- */

TEST(CodecBitReader, DropsPreventionBytesOnlyAfterTwoPayloadZeros)
{
    struct Case {
        const char *name;
        Bytes payload;
        u32 skip;
        u32 bits;
        u32 value;
        u32 dropped;
    };
    const Case cases[] = {
        {"00 00 03 01 reads as 00 00 01", {0, 0, 3, 1}, 0, 24, 0x000001, 1},
        {"a dropped byte ends the zero run", {0, 0, 3, 0, 3}, 0, 32, 0x00000003, 1},
        {"two runs, two dropped bytes", {0, 0, 3, 0, 0, 3, 2}, 16, 24, 0x000002, 2},
        {"03 after one zero stays", {0xFF, 0, 3, 0x11}, 0, 32, 0xFF000311, 0},
        {"03 at the start stays", {3, 0, 0, 0}, 0, 32, 0x03000000, 0},
    };
    // In the second case the dropped 03 resets the count of zeros, so the single 00 after it does
    // not make the next 03 a prevention byte. The third case skips 16 bits first, and the count
    // must still include the byte dropped on the way.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JVQV_BIT_READER r = Reader(c.payload);
        u32 v = 0;
        // Most cases skip 0 bits, which has to succeed and leave the position alone.
        ASSERT_EQ(jvqv_read_n_bits(&r, c.skip), 1u);
        ASSERT_EQ(jvqv_read_n_bits(&r, c.bits, &v), 1u);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(r.epbCount, c.dropped);
    }
}

TEST(CodecBitReader, StopsAtThePayloadEnd)
{
    // The final 03 follows two zeros and is therefore dropped even though no byte comes after it.
    // The payload is 24 bits long, not 32.
    const Bytes trailingEpb = {0x80, 0, 0, 3};
    JVQV_BIT_READER r = Reader(trailingEpb);
    u32 v = 0;
    ASSERT_EQ(jvqv_read_n_bits(&r, 24, &v), 1u);
    EXPECT_EQ(v, 0x800000u);
    EXPECT_EQ(jvqv_read_n_bits(&r, 1, &v), 0u) << "00 00 03 at the very end leaves nothing to read";

    /* A read that fetched bytes before the payload ran out leaves them readable. */
    const Bytes epbThenEnd = {0, 0, 3, 0xAA};
    r = Reader(epbThenEnd);
    // Only 24 of the 32 bits exist, so the read fails, but it must not consume anything: the loop
    // below gets 00, 00 and AA from the same reader.
    ASSERT_EQ(jvqv_read_n_bits(&r, 32, &v), 0u);
    for (u32 want : {0u, 0u, 0xAAu}) {
        ASSERT_EQ(jvqv_read_n_bits(&r, 8, &v), 1u);
        EXPECT_EQ(v, want);
    }

    const Bytes one = {0xAB};
    r = Reader(one);
    EXPECT_EQ(jvqv_read_n_bits(&r, 9, &v), 0u);
    u8 b = 0;
    // Both nine-bit reads fail and the byte is still whole afterwards. The u8 form would have no
    // room for a ninth bit in any case.
    EXPECT_EQ(jvqv_read_n_bits(&r, 9, &b), 0u) << "the u8 form takes at most 8 bits";
    ASSERT_EQ(jvqv_read_n_bits(&r, 8, &b), 1u);
    EXPECT_EQ(b, 0xABu);
    EXPECT_EQ(jvqv_read_n_bits(&r, 1), 0u);
    EXPECT_EQ(jvqv_read_n_bits(nullptr, 1, &v), 0u);
    EXPECT_EQ(nal_reader_read(nullptr, 1), 0u);

    const Bytes empty;
    r = Reader(empty);
    EXPECT_EQ(jvqv_read_ue(&r), 0u);
}

TEST(CodecBitReader, ReadsFieldsAcrossBytesAndSkipsLongRuns)
{
    BitWriter w;
    // The leading 3-bit field puts everything after it off byte boundaries. The 32-bit value
    // covers bits 3 to 34 and so touches five bytes, more than fit into one 32-bit word.
    w.U(3, 5).U(32, 0xDEADBEEF).U(44, 0).U(13, 0x1ABC).U(8, 0x7E);
    const Bytes data = w.Data();
    JVQV_BIT_READER r = Reader(data);
    u32 v = 0;
    ASSERT_EQ(jvqv_read_n_bits(&r, 3, &v), 1u);
    EXPECT_EQ(v, 5u);
    ASSERT_EQ(jvqv_read_n_bits(&r, 32, &v), 1u);
    EXPECT_EQ(v, 0xDEADBEEFu);
    // Without a target the call only skips, so it may pass over more than 32 bits at once. The
    // H.265 profile data has such a run of 44 bits.
    ASSERT_EQ(jvqv_read_n_bits(&r, 44), 1u);
    ASSERT_EQ(jvqv_read_n_bits(&r, 13, &v), 1u);
    EXPECT_EQ(v, 0x1ABCu);
    u8 b = 0;
    ASSERT_EQ(jvqv_read_n_bits(&r, 8, &b), 1u);
    EXPECT_EQ(b, 0x7Eu);
}

TEST(CodecBitReader, ExpGolombValuesAndLimits)
{
    struct Case {
        const char *name;
        Bytes payload;
        u32 ok;
        u32 value;
    };
    const Case cases[] = {
        {"1 is 0", BitWriter().U(1, 1).U(7, 0).Data(), 1, 0},
        {"010 is 1", BitWriter().Ue(1).U(5, 0).Data(), 1, 1},
        {"255", BitWriter().Ue(255).Trailing().Data(), 1, 255},
        {"31 zeros give the largest value that fits",
         BitWriter().Ue(0xFFFFFFFEull).Trailing().Data(), 1, 0xFFFFFFFEu},
        {"32 zeros give 0xFFFFFFFF", BitWriter().U(32, 0).U(1, 1).U(32, 0).Trailing().Data(), 1, 0xFFFFFFFFu},
        {"32 zeros and a big suffix still 0xFFFFFFFF", BitWriter().U(32, 0).U(1, 1).U(32, 77).Trailing().Data(), 1,
         0xFFFFFFFFu},
        {"33 zeros fail", BitWriter().U(33, 0).U(1, 1).U(33, 0).Trailing().Data(), 0, 0},
        {"a code cut short fails", BitWriter().U(5, 0).U(1, 1).U(2, 0).Data(), 0, 0},
    };
    // A code with n leading zeros has the value 2^n - 1 plus its n-bit suffix. 0xFFFFFFFE needs 31
    // zeros and still fits; at 32 zeros the result stays at 0xFFFFFFFF whatever the suffix, and 33
    // zeros are an error. The last case has five zeros but only two suffix bits, so it fails at
    // the payload end.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JVQV_BIT_READER r = Reader(c.payload);
        u32 v = 0x55;
        EXPECT_EQ(jvqv_read_ue(&r, &v), c.ok);
        if (c.ok != 0) {
            EXPECT_EQ(v, c.value);
        }
    }
    const Bytes big = BitWriter().Ue(300).Trailing().Data();
    JVQV_BIT_READER r = Reader(big);
    u8 low = 0;
    ASSERT_EQ(jvqv_read_ue(&r, &low), 1u);
    // The u8 form keeps the low byte and reports success: 300 is 0x12C, which leaves 0x2C, or 44.
    // Callers that need a range check must read into a u32.
    EXPECT_EQ(low, 300u & 0xFFu);
    r = Reader(big);
    // The cast selects the u8 form, since a bare nullptr would not say which pointer type is
    // meant.
    EXPECT_EQ(jvqv_read_ue(&r, static_cast<u8 *>(nullptr)), 0u);
}

TEST(CodecBitReader, SignedExpGolombMapping)
{
    // Odd codes k map to (k + 1) / 2 and even codes to -(k / 2): 255 gives 128 and 256 gives -128,
    // both outside or at the edge of a signed byte.
    const std::vector<std::pair<u64, i32>> cases = {{0, 0}, {1, 1}, {2, -1}, {3, 2}, {4, -2}, {255, 128}, {256, -128}};
    for (const auto &c : cases) {
        const Bytes data = BitWriter().Ue(c.first).Trailing().Data();
        JVQV_BIT_READER r = Reader(data);
        i32 v = 99;
        ASSERT_EQ(jvqv_read_se(&r, &v), 1u);
        EXPECT_EQ(v, c.second) << "code " << c.first;
    }
}

TEST(CodecStartCode, FindsTheFirstStartCode)
{
    struct Case {
        const char *name;
        Bytes data;
        bool found;
        u32 offset;
        u32 length;
    };
    const Case cases[] = {
        {"below 3 bytes", {0, 0}, false, 0, 0},
        {"three bytes", {0, 0, 1}, true, 0, 3},
        {"four bytes with 00 00 01 first", {0, 0, 1, 0x65}, true, 0, 3},
        {"four bytes without", {0x11, 0, 0, 1}, false, 1, 0},
        {"four-byte code", {0xAA, 0, 0, 0, 1, 0xBB}, true, 1, 4},
        {"three-byte code in the middle", {0xAA, 0xBB, 0, 0, 1, 0x41, 0x9A}, true, 2, 3},
        {"three-byte code at the end", {0xAA, 0xBB, 0xCC, 0, 0, 1}, true, 3, 3},
        {"none", {0xAA, 0, 0, 3, 1, 0xBB}, false, 3, 0},
    };
    // When nothing is found, the offset is expected at the last place where three bytes still fit:
    // 6 - 3 = 3 for the last case and 4 - 3 = 1 for the four-byte one. With fewer than three bytes
    // it is 0. The length is 0 in all of these.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting both at 99 shows that the function writes them on failure too.
        u32 offset = 99, length = 99;
        const u8 *p = FindNalHeaderOffset(c.data.data(), static_cast<i32>(c.data.size()), &offset, &length);
        EXPECT_EQ(p != nullptr, c.found);
        if (p != nullptr) {
            // The returned pointer is the start of the start code itself, so the caller adds the
            // length to get to the NAL header.
            EXPECT_EQ(p, c.data.data() + offset);
        }
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(length, c.length);
    }
}

/* ---- H.264 SPS and PPS readers ---- */

TEST(CodecH264ParamSet, SequenceParameterSetReadsAndLimits)
{
    struct Case {
        const char *name;
        SpsFixture fix;
        u32 result;
    };
    // Limits are tested in pairs, one value past the edge and one on it. Within a pair the fixture
    // is not reset, so nothing but the value under test changes; a new subject starts from a fresh
    // SpsFixture.
    std::vector<Case> cases;
    cases.push_back({"baseline", SpsFixture{}, 0});
    SpsFixture s;
    s.profile = 100;
    s.bitDepthLuma = 1;
    cases.push_back({"profile 100, bit_depth_luma_minus8 1", s, 1});
    s = SpsFixture{};
    s.profile = 100;
    s.bitDepthChroma = 2;
    cases.push_back({"profile 100, bit_depth_chroma_minus8 2", s, 1});
    s = SpsFixture{};
    s.spsId = 32;
    cases.push_back({"sps_id 32", s, 1});
    s.spsId = 31;
    cases.push_back({"sps_id 31", s, 0});
    s = SpsFixture{};
    s.numRefFrames = 17;
    cases.push_back({"num_ref_frames 17", s, 1});
    s.numRefFrames = 16;
    cases.push_back({"num_ref_frames 16", s, 0});
    s = SpsFixture{};
    s.pocType = 1;
    s.pocCycle = 257;
    cases.push_back({"POC cycle 257", s, 1});
    s.pocCycle = 256;
    cases.push_back({"POC cycle 256", s, 0});
    s = SpsFixture{};
    s.profile = 100;
    s.scaling = true;
    s.scalingLists = 8;
    cases.push_back({"high profile with eight scaling lists", s, 0});
    // Profile 244 keeps the scaling flag set above. Chroma format 3 raises the number of list
    // flags from 8 to 12, and a reader that stopped at 8 would misread everything after the lists.
    s.profile = 244;
    s.chroma = 3;
    s.scalingLists = 12;
    cases.push_back({"4:4:4 with twelve scaling lists", s, 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes unit = SpsUnit(c.fix);
        JVQV_CODEC_H264_SPS_S sps;
        memset(&sps, 0, sizeof(sps));
        // The reader takes the unit from its NAL header on, hence the step of 4 over the start
        // code.
        EXPECT_EQ(JVQV_CodecH264GetSeqParamSet(unit.data() + 4, static_cast<u32>(unit.size() - 4), &sps), c.result);
        if (c.result != 0) {
            continue;
        }
        EXPECT_EQ(sps.profile_idc, c.fix.profile);
        EXPECT_EQ(sps.level_idc, c.fix.level);
        EXPECT_EQ(sps.constraint_set0_flag, 1u);
        EXPECT_EQ(sps.constraint_set1_flag, 1u);
        EXPECT_EQ(sps.constraint_set2_flag, 0u);
        EXPECT_EQ(sps.seq_parameter_set_id, c.fix.spsId);
        EXPECT_EQ(sps.log2_max_frame_num_minus4, c.fix.log2FrameNumM4);
        EXPECT_EQ(sps.pic_order_cnt_type, c.fix.pocType);
        EXPECT_EQ(sps.num_ref_frames, c.fix.numRefFrames);
        EXPECT_EQ(sps.pic_width_in_mbs_minus1, static_cast<i16>(c.fix.widthMbsM1));
        EXPECT_EQ(sps.pic_height_in_map_units_minus1, static_cast<i16>(c.fix.heightMbsM1));
        EXPECT_EQ(sps.frame_mbs_only_flag, 1u);
        if (c.fix.pocType == 0) {
            EXPECT_EQ(sps.log2_max_pic_order_cnt_lsb_minus4, c.fix.log2PocLsbM4);
        }
    }
}

TEST(CodecH264ParamSet, SequenceParameterSetKeepsWhatTheStreamDoesNotCarry)
{
    SpsFixture s;
    s.log2FrameNumM4 = 5;
    const Bytes unit = SpsUnit(s);
    JVQV_CODEC_H264_SPS_S sps;
    memset(&sps, 0, sizeof(sps));
    // The three fields get values that a zeroed record would not have. The baseline SPS with POC
    // type 0 carries none of them, so they must come out as they went in; callers that want
    // defaults have to set them before the call.
    sps.mb_adaptive_frame_field_flag = 1;
    sps.chroma_format_idc = 2;
    sps.offset_for_non_ref_pic = -7;
    ASSERT_EQ(JVQV_CodecH264GetSeqParamSet(unit.data() + 4, static_cast<u32>(unit.size() - 4), &sps), 0u);
    EXPECT_EQ(sps.mb_adaptive_frame_field_flag, 1u) << "frame_mbs_only_flag 1: no mb_adaptive_frame_field_flag";
    EXPECT_EQ(sps.chroma_format_idc, 2u) << "profile 66 carries no chroma_format_idc";
    EXPECT_EQ(sps.offset_for_non_ref_pic, -7);
    EXPECT_EQ(sps.log2_max_frame_num_minus4, 5u);

    s.frameMbsOnly = 0;
    s.mbaff = 0;
    const Bytes fields = SpsUnit(s);
    // The same record is read again. Now the stream does carry the flag, as 0, and the 1 left from
    // before has to be replaced.
    ASSERT_EQ(JVQV_CodecH264GetSeqParamSet(fields.data() + 4, static_cast<u32>(fields.size() - 4), &sps), 0u);
    EXPECT_EQ(sps.frame_mbs_only_flag, 0u);
    EXPECT_EQ(sps.mb_adaptive_frame_field_flag, 0u);
}

TEST(CodecH264ParamSet, SequenceParameterSetReadsThroughPreventionBytesAndStopsAtItsUnit)
{
    /* A large negative offset for non-reference pictures codes a long run of zeros. */
    SpsFixture s;
    s.pocType = 1;
    // -(2^22) is coded as 2^23, which has 23 leading zeros. Any run of 23 zero bits holds two
    // whole zero bytes, whatever its alignment.
    s.offsetNonRef = -(1 << 22);
    s.pocCycle = 2;
    s.widthMbsM1 = 119;
    s.heightMbsM1 = 67;
    unsigned inserted = 0;
    (void)AddEpb(SpsRbsp(s), &inserted);
    ASSERT_GT(inserted, 0u) << "the fixture must carry a prevention byte";
    JVQV_CODEC_H264_SPS_S sps;
    memset(&sps, 0, sizeof(sps));
    // The PPS behind the SPS is included in the length on purpose: the reader has to find the end
    // of its own unit and not depend on the caller's size.
    const Bytes frame = Cat({SpsUnit(s), PpsUnit(PpsFixture{})});
    ASSERT_EQ(JVQV_CodecH264GetSeqParamSet(frame.data() + 4, static_cast<u32>(frame.size() - 4), &sps), 0u);
    EXPECT_EQ(sps.offset_for_non_ref_pic, -(1 << 22));
    EXPECT_EQ(sps.offset_for_top_to_bottom_field, -2);
    EXPECT_EQ(sps.pic_width_in_mbs_minus1, 119);
    EXPECT_EQ(sps.pic_height_in_map_units_minus1, 67);

    /* Cut inside the unit, or given a unit length that ends early: refused. */
    const Bytes unit = SpsUnit(SpsFixture{});
    for (u32 len : {1u, 4u, static_cast<u32>(unit.size() - 4 - 2)}) {
        EXPECT_EQ(JVQV_CodecH264GetSeqParamSet(unit.data() + 4, len, &sps), 1u) << len;
    }
    /* The unit ends at the next start code even when the length runs on. */
    const Bytes cut = Cat({Bytes(unit.begin(), unit.end() - 3), Nal({0x68}, Bytes(40, 0xFF))});
    EXPECT_EQ(JVQV_CodecH264GetSeqParamSet(cut.data() + 4, static_cast<u32>(cut.size() - 4), &sps), 1u);
    EXPECT_EQ(JVQV_CodecH264GetSeqParamSet(nullptr, 10, &sps), 1u);
    EXPECT_EQ(JVQV_CodecH264GetSeqParamSet(unit.data() + 4, static_cast<u32>(unit.size() - 4), nullptr), 1u);
}

TEST(CodecH264ParamSet, PictureParameterSetReadsAndCodes)
{
    struct Case {
        const char *name;
        PpsFixture fix;
        u32 result;
    };
    std::vector<Case> cases;
    cases.push_back({"one slice group", PpsFixture{}, 0});
    PpsFixture p;
    p.ppsId = 256;
    // An id above 255 has its own result code, unlike the other refusals, which give 1.
    cases.push_back({"pps id 256", p, JVQV_CODEC_ERR_PPS_ID});
    p.ppsId = 255;
    cases.push_back({"pps id 255", p, 0});
    p = PpsFixture{};
    p.l0 = 16;
    cases.push_back({"num_ref_idx_l0_active_minus1 16", p, 1});
    p = PpsFixture{};
    p.l1 = 16;
    cases.push_back({"num_ref_idx_l1_active_minus1 16", p, 1});
    p = PpsFixture{};
    p.groupsM1 = 1;
    p.mapType = 2;
    cases.push_back({"two slice groups of map type 2", p, 0});
    p.groupsM1 = 7;
    p.mapType = 0;
    cases.push_back({"eight run-length groups", p, 0});
    p.groupsM1 = 8;
    cases.push_back({"nine slice groups", p, 1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes unit = PpsUnit(c.fix);
        JVQV_CODEC_H264_PPS_S pps;
        // Filling the record with 0xAB makes both outcomes visible: fields that were never touched
        // keep the pattern, and array entries that were cleared read as 0.
        memset(&pps, 0xAB, sizeof(pps));
        JVQV_CODEC_H264_PPS_S before = pps;
        EXPECT_EQ(JVQV_CodecH264GetPicParamSet(&pps, unit.data() + 4, static_cast<u32>(unit.size() - 4)), c.result);
        // The id is checked before anything is stored, so a record already in use survives a PPS
        // with a bad id.
        if (c.result == JVQV_CODEC_ERR_PPS_ID) {
            EXPECT_EQ(memcmp(&pps, &before, sizeof(pps)), 0) << "the record is left untouched";
        }
        if (c.fix.groupsM1 > 7) {
            EXPECT_EQ(pps.top_left[0], 0u) << "nothing is written past the eight groups";
        }
        if (c.result != 0) {
            continue;
        }
        EXPECT_EQ(pps.pic_parameter_set_id, c.fix.ppsId);
        EXPECT_EQ(pps.entropy_coding_mode_flag, c.fix.entropy);
        EXPECT_EQ(pps.num_slice_groups_minus1, c.fix.groupsM1);
        EXPECT_EQ(pps.num_ref_idx_l0_active_minus1, c.fix.l0);
        EXPECT_EQ(pps.weighted_pred_flag, 1u);
        EXPECT_EQ(pps.weighted_bipred_idc, 2u);
        EXPECT_EQ(pps.pic_init_qp_minus26, -3);
        EXPECT_EQ(pps.chroma_qp_index_offset, -2);
        EXPECT_EQ(pps.deblocking_filter_control_present_flag, 1u);
        if (c.fix.groupsM1 == 1 && c.fix.mapType == 2) {
            EXPECT_EQ(pps.top_left[0], 5u);
            EXPECT_EQ(pps.bottom_right[0], 40u);
            // The second rectangle is not in the stream, so the 0 here shows that the arrays are
            // cleared before they are filled.
            EXPECT_EQ(pps.top_left[1], 0u);
            EXPECT_EQ(pps.bottom_right[1], 0u);
        }
        if (c.fix.groupsM1 == 7) {
            EXPECT_EQ(pps.run_length_minus1[7], 17u);
        }
    }
    const Bytes unit = PpsUnit(PpsFixture{});
    JVQV_CODEC_H264_PPS_S pps;
    EXPECT_EQ(JVQV_CodecH264GetPicParamSet(&pps, nullptr, 8), 1u);
    EXPECT_EQ(JVQV_CodecH264GetPicParamSet(&pps, unit.data() + 4, 3), 1u);
}

/* ---- parsers ---- */

TEST(CodecH264Parser, KeyFrameFacts)
{
    struct Case {
        const char *name;
        SpsFixture fix;
        u32 result;
        NuviVideoCodecIfrmInfo info;
    };
    // The expected record lists sps id, pps id, the gaps flag, frame_num bits and POC LSB bits.
    // The first case gives 2 + 4 = 6 and 3 + 4 = 7. POC types 1 and 2 have no LSB width in the
    // stream, and the result is then 4.
    std::vector<Case> cases;
    SpsFixture s;
    s.spsId = 3;
    s.gaps = 1;
    cases.push_back({"baseline, POC type 0", s, 0, {3, 0, 1, 6, 7}});
    s = SpsFixture{};
    s.pocType = 2;
    s.log2FrameNumM4 = 12;
    cases.push_back({"POC type 2 gives 4 POC bits", s, 0, {0, 0, 0, 16, 4}});
    s.log2FrameNumM4 = 13;
    cases.push_back({"log2_max_frame_num_minus4 13", s, 1, {}});
    s = SpsFixture{};
    s.pocType = 1;
    s.pocCycle = 257;
    cases.push_back({"POC cycle 257", s, 1, {}});
    s.pocCycle = 256;
    cases.push_back({"POC cycle 256", s, 0, {0, 0, 0, 6, 4}});
    s = SpsFixture{};
    s.profile = 100;
    s.scaling = true;
    s.scalingLists = 8;
    s.log2PocLsbM4 = 8;
    cases.push_back({"high profile with scaling lists", s, 0, {0, 0, 0, 6, 12}});
    s.chroma = 4;
    s.scaling = false;
    cases.push_back({"chroma format 4", s, 1, {}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The slice is the same in every case, even where the SPS states other widths. The facts
        // come from the parameter sets alone, so this does not matter.
        const Bytes frame = Cat({SpsUnit(c.fix), PpsUnit(PpsFixture{}), SliceUnit(5, 0, 7, 6, 0, 7, 0)});
        H264Parser parser;
        EXPECT_EQ(parser.Decode(frame.data(), static_cast<u32>(frame.size())), c.result);
        NuviVideoCodecIfrmInfo info = {9, 9, 9, 9, 9};
        // GetIfrmInfo has to agree with the preceding Decode: it succeeds only if the frame was
        // accepted.
        EXPECT_EQ(parser.GetIfrmInfo(info), c.result);
        if (c.result == 0) {
            EXPECT_EQ(info.spsId, c.info.spsId);
            EXPECT_EQ(info.ppsId, 0u);
            EXPECT_EQ(info.allowGapsInFrmNum, c.info.allowGapsInFrmNum);
            EXPECT_EQ(info.bitsInFrmNum, c.info.bitsInFrmNum);
            EXPECT_EQ(info.bitsInPocLsb, c.info.bitsInPocLsb);
        }
    }
}

TEST(CodecH264Parser, SpsDetailsAndRefusedBuffers)
{
    SpsFixture s;
    const Bytes frame = Cat({SpsUnit(s), PpsUnit(PpsFixture{})});
    H264Parser parser;
    ASSERT_EQ(parser.Decode(frame.data(), static_cast<u32>(frame.size())), 0u);
    // Unlike the standalone SPS reader, which leaves this field as it was, the parser fills in 1
    // when the profile does not carry it.
    EXPECT_EQ(parser.Sps().chroma_format_idc, 1u) << "profile 66 reports 4:2:0";
    EXPECT_EQ(parser.Sps().seq_scaling_matrix_present_flag, 0u);
    EXPECT_EQ(parser.Sps().pic_width_in_mbs_minus1, 79u);
    EXPECT_EQ(parser.Sps().direct_8x8_inference_flag, 1u);

    s.profile = 100;
    s.scaling = true;
    s.scalingLists = 8;
    const Bytes high = Cat({SpsUnit(s), PpsUnit(PpsFixture{})});
    H264Parser hp;
    ASSERT_EQ(hp.Decode(high.data(), static_cast<u32>(high.size())), 0u);
    EXPECT_EQ(hp.Sps().ScalingList4x4[0][0], 16);
    EXPECT_EQ(hp.Sps().ScalingList4x4[0][15], 16);
    // Lists 0 to 5 are the 4x4 ones, so this is the last entry of the eighth list. It is right
    // only if all lists before it were consumed exactly.
    EXPECT_EQ(hp.Sps().ScalingList8x8[1][63], 16);
    EXPECT_EQ(hp.Sps().UseDefaultScalingMatrix4x4Flag[0], 0u);

    const Bytes unit = SpsUnit(SpsFixture{});
    struct Case {
        const char *name;
        Bytes data;
    };
    // Removing one byte in the second case still leaves 00 00 01, which Decode refuses at the
    // start of a frame. The cut SPS keeps 8 bytes: start code, header, profile, constraints and
    // level, so it ends before the sps id.
    const Case refused[] = {
        {"three bytes", {0, 0, 1}},
        {"no start code", Bytes(unit.begin() + 1, unit.end())},
        {"no unit after the SPS", Cat({unit, Bytes{0x11}})},
        {"SPS cut short", Cat({Bytes(unit.begin(), unit.begin() + 8), PpsUnit(PpsFixture{})})},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        H264Parser p;
        EXPECT_EQ(p.Decode(c.data.data(), static_cast<u32>(c.data.size())), 1u);
        NuviVideoCodecIfrmInfo info = {};
        EXPECT_EQ(p.GetIfrmInfo(info), 1u) << "not in decoded state";
    }
    H264Parser p;
    EXPECT_EQ(p.Decode(nullptr, 100), 1u);
}

TEST(CodecH264Parser, SliceHeaders)
{
    struct Case {
        const char *name;
        Bytes data;
        u32 bitsInFrmNum;
        u32 result;
        JVQV_H264_SLICE_HEADER want;
    };
    const Bytes p = SliceUnit(1, 0, 5, 6, 37, 7, 74);
    const Case cases[] = {
        {"P slice", p, 6, 0, {0, 5, 0, 37, 74}},
        {"IDR slice", SliceUnit(5, 0, 7, 6, 0, 7, 0), 6, 0, {0, 7, 0, 0, 0}},
        {"later slice of a picture", SliceUnit(1, 880, 0, 4, 9, 7, 18), 4, 0, {880, 0, 0, 9, 18}},
        {"three-byte start code", Cat({Bytes{0, 0, 1}, Bytes(p.begin() + 4, p.end())}), 6, 0, {0, 5, 0, 37, 74}},
        {"six bytes in all", {0, 0, 1, 0x41, 0x9A, 0x80}, 6, 1, {}},
        {"five bytes", {0, 0, 1, 0x41, 0x9A}, 6, 1, {}},
        {"an SPS", SpsUnit(SpsFixture{}), 6, 1, {}},
        {"no start code", Bytes(p.begin() + 2, p.end()), 6, 1, {}},
        {"slice type 10", SliceUnit(1, 0, 10, 6, 1, 7, 2), 6, 1, {}},
        {"bitsInFrmNum 0", p, 0, 1, {}},
    };
    // The slice is read without a Decode before it, so the widths come from the call: 6 bits hold
    // frame_num 37 and 7 bits hold POC 74. The six-byte case has a 16-bit payload where 7 + 6 + 7
    // = 20 bits are needed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        H264Parser parser;
        JVQV_H264_SLICE_HEADER h = {};
        EXPECT_EQ(parser.DecodeSliceHeader({c.data.data(), static_cast<u32>(c.data.size()), c.bitsInFrmNum, 7}, h),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(h.first_mb_in_slice, c.want.first_mb_in_slice);
            EXPECT_EQ(h.slice_type, c.want.slice_type);
            EXPECT_EQ(h.frame_num, c.want.frame_num);
            EXPECT_EQ(h.pic_order_cnt_lsb, c.want.pic_order_cnt_lsb);
        }
    }
}

TEST(CodecH265Parser, KeyFrameFactsAndLimits)
{
    struct Case {
        const char *name;
        VpsFixture vps;
        H265SpsFixture sps;
        u32 result;
    };
    // The VPS and SPS normally get the same number of sub-layers. The eight sub-layer case changes
    // the SPS only, so the refusal comes from there.
    std::vector<Case> cases;
    cases.push_back({"one layer", VpsFixture{}, H265SpsFixture{}, 0});
    VpsFixture v;
    v.subLayersM1 = 2;
    H265SpsFixture s;
    s.subLayersM1 = 2;
    s.log2PocLsbM4 = 12;
    cases.push_back({"three sub-layers with their profiles and levels", v, s, 0});
    v = VpsFixture{};
    v.timing = true;
    v.hrd = true;
    v.subLayersM1 = 1;
    s = H265SpsFixture{};
    s.subLayersM1 = 1;
    cases.push_back({"VPS timing and HRD", v, s, 0});
    v = VpsFixture{};
    v.maxLayerId = 1;
    cases.push_back({"vps_max_layer_id 1", v, H265SpsFixture{}, 1});
    v = VpsFixture{};
    v.layerSetsM1 = 1;
    cases.push_back({"two layer sets", v, H265SpsFixture{}, 1});
    s = H265SpsFixture{};
    s.width = 16889;
    cases.push_back({"width 16889", VpsFixture{}, s, 1});
    s.width = 16888;
    cases.push_back({"width 16888", VpsFixture{}, s, 0});
    s = H265SpsFixture{};
    s.height = 0;
    cases.push_back({"height 0", VpsFixture{}, s, 1});
    s = H265SpsFixture{};
    s.bitDepth = 7;
    cases.push_back({"bit depth 15", VpsFixture{}, s, 1});
    s = H265SpsFixture{};
    s.log2PocLsbM4 = 13;
    cases.push_back({"log2_max_pic_order_cnt_lsb_minus4 13", VpsFixture{}, s, 1});
    s = H265SpsFixture{};
    s.subLayersM1 = 7;
    cases.push_back({"eight sub-layers", VpsFixture{}, s, 1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = Cat({VpsUnit(c.vps), H265SpsUnit(c.sps), H265PpsUnit(), H265Slice(19, 0, 0)});
        H265Parser parser;
        EXPECT_EQ(parser.Decode(frame.data(), static_cast<u32>(frame.size())), c.result);
        // The distinct start values show which members are written: bitsInFrmNum keeps its 4,
        // while the POC width becomes the coded value plus 4.
        NuviVideoCodecIfrmInfo info = {1, 2, 3, 4, 5};
        EXPECT_EQ(parser.GetIfrmInfo(info), c.result);
        if (c.result != 0) {
            continue;
        }
        EXPECT_EQ(info.bitsInPocLsb, c.sps.log2PocLsbM4 + 4);
        EXPECT_EQ(info.bitsInFrmNum, 4u) << "only the POC width is written";
        EXPECT_EQ(parser.GetLog2MaxPocLsbMinus4(), c.sps.log2PocLsbM4);
        EXPECT_EQ(parser.Sps().width, c.sps.width);
        EXPECT_EQ(parser.Sps().height, c.sps.height);
        EXPECT_EQ(parser.Sps().conf_win_bottom_offset, 4u);
        ASSERT_NE(parser.Vps(), nullptr);
        EXPECT_EQ(parser.Vps()->valid, 1u);
        EXPECT_EQ(parser.Vps()->vps_extension_flag, 1u) << "the VPS is read to its end";
        EXPECT_EQ(parser.Sps().profile_tier_level.general.level_idc, 93u);
        if (c.sps.subLayersM1 > 0) {
            EXPECT_EQ(parser.Sps().profile_tier_level.sub_layer[c.sps.subLayersM1 - 1].level_idc, 90u);
        }
        if (c.vps.hrd) {
            const JVQV_H265_HRD_PARAMS &hrd = parser.Vps()->hrd_parameters;
            EXPECT_EQ(hrd.cpb_cnt_minus1[1], 1u);
            // With two sub-layers, index 1 is the last one, so these checks depend on the first
            // sub-layer and both of its entries having been read in full.
            EXPECT_EQ(hrd.sub_layer[1].cpb_size_value_minus1[1], 2001u);
            EXPECT_EQ(hrd.sub_layer[1].cbr_flag[1], 1u);
        }
    }
}

TEST(CodecH265Parser, RefusedBuffersAndSliceHeaders)
{
    const Bytes vps = VpsUnit(VpsFixture{});
    const Bytes sps = H265SpsUnit(H265SpsFixture{});
    struct BufCase {
        const char *name;
        Bytes data;
    };
    const BufCase refused[] = {
        {"empty", {}},
        {"no start code", Bytes(vps.begin() + 1, vps.end())},
        {"VPS only", vps},
        {"no PPS after the SPS", Cat({vps, sps})},
    };
    for (const BufCase &c : refused) {
        SCOPED_TRACE(c.name);
        H265Parser parser;
        // The empty case passes a null pointer with size 0.
        EXPECT_EQ(parser.Decode(c.data.empty() ? nullptr : c.data.data(), static_cast<u32>(c.data.size())), 1u);
        NuviVideoCodecIfrmInfo info = {};
        EXPECT_EQ(parser.GetIfrmInfo(info), 1u);
    }

    struct Case {
        const char *name;
        Bytes data;
        u32 result;
        u32 poc;
    };
    const Case cases[] = {
        {"TRAIL_R", H265Slice(1, 8, 77), 0, 77},
        {"TSA_N", H265Slice(2, 8, 3), 0, 3},
        {"TRAIL_N", H265Slice(0, 8, 77), 1, 0},
        {"IDR_W_RADL", H265Slice(19, 8, 0), 1, 0},
        {"CRA", H265Slice(21, 8, 0), 1, 0},
        {"five bytes", {0, 0, 1, 0x02, 0x01}, 1, 0},
        {"cut before the POC", Bytes{0, 0, 0, 1, 0x02, 0x01}, 1, 0},
    };
    // Types 1 and 2 are read, while 0, 19 and 21 are refused although their bits have the same
    // layout. The cut case has a start code and a header with nothing behind them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        H265Parser parser;
        JVQV_H265_SLICE_HEADER h = {};
        EXPECT_EQ(parser.DecodeSliceHeader({c.data.data(), static_cast<u32>(c.data.size()), 8}, h), c.result);
        if (c.result == 0) {
            EXPECT_EQ(h.first_slice_segment_in_pic_flag, 1u);
            // These two members hold raw bits and not decoded values: pps id 0 is the bit 1, and
            // slice type 1 is the code 010, which reads as 2.
            EXPECT_EQ(h.slice_pic_parameter_set_id_bit, 1u);
            EXPECT_EQ(h.slice_type_bits, 2u);
            EXPECT_EQ(h.slice_pic_order_cnt_lsb, c.poc);
        }
    }
}

TEST(CodecSliceHeaderAccess, ReadsWithTheDecodersWidthsAndCountsFailures)
{
    // Member order gives 6 bits for frame_num and 7 for the POC LSB. The H.265 calls below use the
    // same record but need only the POC width.
    const NuviVideoCodecIfrmInfo info = {0, 0, 0, 6, 7};
    const Bytes p = SliceUnit(1, 0, 5, 6, 21, 7, 42);
    JVQV_H264_SLICE_HEADER h = {};
    const u32 dots264 = g_ulJvqvtest[383];
    JVQV_CodecGet264SliceHeader(&h, 3, &info, p.data(), static_cast<u32>(p.size()));
    EXPECT_EQ(h.frame_num, 21u);
    EXPECT_EQ(h.pic_order_cnt_lsb, 42u);
    EXPECT_EQ(g_ulJvqvtest[383], dots264);
    const Bytes sps = SpsUnit(SpsFixture{});
    JVQV_CodecGet264SliceHeader(&h, 3, &info, sps.data(), static_cast<u32>(sps.size()));
    // An SPS is not a slice, so the read fails and the H.264 counter goes up by exactly one. The
    // successful call before it left the counter alone.
    EXPECT_EQ(g_ulJvqvtest[383], dots264 + 1);

    const Bytes trail = H265Slice(1, 7, 100);
    JVQV_H265_SLICE_HEADER h5 = {};
    const u32 dots265 = g_ulJvqvtest[390];
    JVQV_CodecGet265SliceHeader(&h5, 4, &info, trail.data(), static_cast<u32>(trail.size()));
    EXPECT_EQ(h5.slice_pic_order_cnt_lsb, 100u);
    EXPECT_EQ(g_ulJvqvtest[390], dots265);
    const Bytes idr = H265Slice(19, 7, 0);
    JVQV_CodecGet265SliceHeader(&h5, 4, &info, idr.data(), static_cast<u32>(idr.size()));
    EXPECT_EQ(g_ulJvqvtest[390], dots265 + 1);
    // Without the width record the call returns before it tries the header, so this is not counted
    // as a failed read and the counter stays at one above the start.
    JVQV_CodecGet265SliceHeader(&h5, 4, nullptr, idr.data(), static_cast<u32>(idr.size()));
    EXPECT_EQ(g_ulJvqvtest[390], dots265 + 1);
}
