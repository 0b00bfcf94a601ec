/*
 * The bit reader and start-code search of the stream parsers, and the
 * H.264 parser: the SPS at the head of a key frame (for the widths of
 * frame_num and of the POC LSB) and the first fields of a slice header.
 * The H.265 parser is in jvqv_codec_h265_parser.cpp.
 */
#include <string.h>

#include "jvqv_codec_parser.h"
#include "jvqv_codec_parser_internal.h"
#include "jvqv_trace.h"

// Reads single bits, fixed-width fields and Exp-Golomb codes from a NAL unit, finds the start
// codes that bound units, and builds the H.264 parser on both. Decode keeps the fields of an SPS,
// and GetIfrmInfo turns them into field widths; DecodeSliceHeader takes such widths from its
// parameter, not from the stored SPS, but shares the reader. Mind the two result conventions: the
// bit reader functions answer 1 for success and 0 for failure, the parser methods 0 for success
// and 1 for failure.
#define PARSE_ERR(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)

namespace {

constexpr u32 H264_NAL_SLICE = 1;
constexpr u32 H264_NAL_IDR = 5;
// Slice types run from 0 to 9; 5 to 9 repeat 0 to 4 with the promise that the whole picture has
// one type.
constexpr u32 H264_MAX_SLICE_TYPE = 9;
constexpr u32 H264_MAX_LOG2_FRAME_NUM_MINUS4 = 12;

// Maps a position in zigzag order to an index in row order, for 4x4 and 8x8 blocks. The 4x4 table
// begins 0, 1, 4, 8, 5, 2.
struct ZigZag {
    u8 s4[16];
    u8 s8[64];
    ZigZag()
    {
        Fill(s4, 4);
        Fill(s8, 8);
    }
    /* Diagonal by diagonal: odd diagonals run down-left, even ones up-right. */
    static void Fill(u8 *scan, u32 n)
    {
        u32 k = 0;
        for (u32 d = 0; d < 2 * n - 1; d++) {
            // lo and hi are the first and last row that diagonal d crosses inside the block. For n
            // 4 and d 5 they are 2 and 3, which gives the entries 11 and 14.
            const u32 lo = d < n ? 0 : d - n + 1;
            const u32 hi = d < n ? d : n - 1;
            for (u32 i = 0; i <= hi - lo; i++) {
                const u32 row = (d % 2 != 0) ? lo + i : hi - i;
                scan[k++] = static_cast<u8>(row * n + (d - row));
            }
        }
    }
};

const ZigZag &Scans()
{
    // Built on the first call and only read after that; C++ makes the initialisation of a local
    // static run once even with several threads.
    static const ZigZag z;
    return z;
}

}  // namespace

namespace jvqvparse {

// Looks only at the very start of data and does not search. The answer is the length of the code,
// 3 or 4, or 0 when there is none.
u32 LeadingStartCode(const u8 *data, u32 len)
{
    if (data == nullptr) {
        return 0;
    }
    if (len >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
        return 3;
    }
    if (len >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
        return 4;
    }
    return 0;
}

u32 NalPayloadLength(const u8 *nalu, u32 len, u32 headerLen)
{
    if (nalu == nullptr || len <= headerLen) {
        return 0;
    }
    u32 offset = 0, scLen = 0;
    const u32 rest = len - headerLen;
    // The pointer has to be tested, not the offset, which is also set when nothing is found. With
    // len 20, a one-byte header and the next start code at byte 12, the answer is 11.
    if (FindNalHeaderOffset(nalu + headerLen, static_cast<i32>(rest), &offset, &scLen) != nullptr) {
        return offset;
    }
    return rest;
}

// Tells whether an SPS of this profile carries the chroma, bit depth and scaling fields. Both SPS
// readers branch on it, and a wrong answer would misplace each field after the id.
bool H264HasChromaInfo(u32 profileIdc)
{
    switch (profileIdc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135: case 144:
        return true;
    default:
        return false;
    }
}

const u8 *ZigZag4x4() { return Scans().s4; }
const u8 *ZigZag8x8() { return Scans().s8; }

}  // namespace jvqvparse

/* ---- bit reader ---- */

void bit_reader_init(JVQV_BIT_READER *reader, const u8 *data, u32 size)
{
    if (reader == nullptr) {
        return;
    }
    // The bytes are not copied, so data must stay valid while the reader is in use. Null data gets
    // size 0, which makes reads of one bit or more fail.
    reader->data = data;
    reader->size = data != nullptr ? size : 0;
    reader->epbCount = 0;
    reader->bytePos = 0;
    reader->bitsInCache = 0;
    // These fill values are not served to a caller, because bitsInCache is 0 until real bytes are
    // loaded.
    reader->curByte = 0xFF;
    reader->history = 0xFF;
    reader->zeroRun = 0;
}

// Loads bytes until at least n bits are in the cache; taking them out is left to jvqv_read_n_bits.
u32 nal_reader_read(JVQV_BIT_READER *reader, u32 n)
{
    if (reader == nullptr) {
        return 0;
    }
    // The bits already used: with bytePos 3 and 5 bits in the cache, 19. The sum is 64 bits wide
    // so that a large buffer does not overflow it.
    const u64 pos = static_cast<u64>(reader->bytePos) * 8u - reader->bitsInCache;
    if (pos + n > static_cast<u64>(reader->size) * 8u) {
        PARSE_ERR("Can not read %u bits, bits in cache %u, Byte * 8 %u, size in bits %u", n, reader->bitsInCache,
                  reader->bytePos * 8u, reader->size * 8u);
        return 0;
    }
    while (reader->bitsInCache < n) {
        // The test above counts raw bytes, emulation-prevention bytes included, so the payload can
        // still run out inside the loop.
        if (reader->bytePos >= reader->size) {
            return 0;
        }
        u8 byte = reader->data[reader->bytePos++];
        // A 3 after two zero bytes was put in by the encoder and is dropped: 00 00 03 01 is read
        // as 00 00 01. The zero count restarts, so zeros before and after the dropped byte are not
        // added up.
        if (byte == 0x03 && reader->zeroRun >= 2) {
            reader->epbCount++;
            reader->zeroRun = 0;
            if (reader->bytePos >= reader->size) {
                return 0;
            }
            byte = reader->data[reader->bytePos++];
        }
        reader->zeroRun = byte == 0 ? reader->zeroRun + 1 : 0;
        // The old byte has to move into history before curByte is replaced.
        reader->history = (reader->history << 8) | reader->curByte;
        reader->curByte = byte;
        reader->bitsInCache += 8;
    }
    return 1;
}

// On failure the output is not written and no bits are used up, so the read position stays where
// it was.
u32 jvqv_read_n_bits(JVQV_BIT_READER *reader, u32 n, u32 *out)
{
    if (reader == nullptr || out == nullptr || n > 32) {
        return 0;
    }
    // Reading nothing succeeds even at the end of the data. jvqv_read_ue relies on this for the
    // code "1", which has no suffix bits.
    if (n == 0) {
        *out = 0;
        return 1;
    }
    if (nal_reader_read(reader, n) == 0) {
        return 0;
    }
    /* The cache holds the low bitsInCache bits of history:curByte; after a
     * read that ran out of payload it may hold more than n + 8. */
    const u32 shift = reader->bitsInCache - n;
    // shift counts the unread bits below the wanted ones. With 8 bits cached, curByte 0xB4 and n
    // 5, shift is 3 and the result after the mask is 0x16. From shift 8 on, the wanted bits lie
    // wholly in history.
    u64 v = shift < 8 ? (static_cast<u64>(reader->curByte) >> shift) | (reader->history << (8 - shift))
                      : reader->history >> (shift - 8);
    // For n 32 the mask is not needed, as the cast to u32 drops the higher bits.
    if (n < 32) {
        v &= (u64{1} << n) - 1u;
    }
    *out = static_cast<u32>(v);
    reader->bitsInCache -= n;
    return 1;
}

u32 jvqv_read_n_bits(JVQV_BIT_READER *reader, u32 n, u8 *out)
{
    u32 v = 0;
    if (out == nullptr || n > 8 || jvqv_read_n_bits(reader, n, &v) == 0) {
        return 0;
    }
    *out = static_cast<u8>(v);
    return 1;
}

// Skips n bits in pieces of up to 32. If a later piece fails, the earlier ones stay consumed.
u32 jvqv_read_n_bits(JVQV_BIT_READER *reader, u32 n)
{
    if (reader == nullptr) {
        return 0;
    }
    u32 v = 0;
    while (n > 0) {
        const u32 k = n < 32 ? n : 32;
        if (jvqv_read_n_bits(reader, k, &v) == 0) {
            return 0;
        }
        n -= k;
    }
    return 1;
}

u32 jvqv_read_ue(JVQV_BIT_READER *reader, u32 *out)
{
    if (reader == nullptr || out == nullptr) {
        return 0;
    }
    u32 zeros = 0;
    for (;;) {
        u32 bit = 0;
        if (jvqv_read_n_bits(reader, 1, &bit) == 0) {
            return 0;
        }
        if (bit != 0) {
            break;
        }
        // Up to 32 leading zeros are accepted; the limit also keeps the suffix within what one
        // read can deliver.
        if (++zeros > 32) {
            return 0;
        }
    }
    u32 v = 0;
    if (jvqv_read_n_bits(reader, zeros, &v) == 0) {
        return 0;
    }
    // The value is 2^zeros - 1 plus the suffix: 00101 has two zeros and suffix 01, so 3 + 1 = 4.
    // With 32 zeros the sum can pass 32 bits, so it is formed in 64 and capped.
    const u64 value = (u64{1} << zeros) - 1u + v;
    *out = value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(value);
    return 1;
}

u32 jvqv_read_ue(JVQV_BIT_READER *reader)
{
    u32 v = 0;
    return jvqv_read_ue(reader, &v);
}

u32 jvqv_read_ue(JVQV_BIT_READER *reader, u8 *out)
{
    u32 v = 0;
    if (out == nullptr || jvqv_read_ue(reader, &v) == 0) {
        return 0;
    }
    *out = static_cast<u8>(v);
    return 1;
}

u32 jvqv_read_se(JVQV_BIT_READER *reader, i32 *out)
{
    u32 k = 0;
    if (out == nullptr || jvqv_read_ue(reader, &k) == 0) {
        return 0;
    }
    // Odd codes are positive and even ones negative or zero: 1, 2, 3, 4 become 1, -1, 2, -2. The
    // widest code, 0xFFFFFFFF, would give 2^31, hence the 64-bit arithmetic and the cap.
    const i64 value = (k % 2 != 0) ? static_cast<i64>((u64{k} + 1u) / 2u) : -static_cast<i64>(k / 2u);
    *out = static_cast<i32>(value > INT32_MAX ? INT32_MAX : value);
    return 1;
}

// The pointer and the offset name the first byte of the start code, not the NAL header; add
// startCodeLen to get there. Without a find the answer is null, startCodeLen is 0 and the offset
// is len - 3, or 0 for input shorter than 3 bytes.
const u8 *FindNalHeaderOffset(const u8 *data, i32 len, u32 *offset, u32 *startCodeLen)
{
    u32 off = 0, scLen = 0;
    const u8 *found = nullptr;
    if (data != nullptr && len >= 3) {
        const u32 n = static_cast<u32>(len);
        off = n - 3;
        if (n == 4) {
            if (data[0] == 0 && data[1] == 0 && data[2] == 1) {
                off = 0;
                scLen = 3;
                found = data;
            }
        } else {
            // Each round may look at four bytes, so the loop stops before the last three; those
            // are checked after it.
            for (u32 p = 0; p + 4 <= n && found == nullptr; p++) {
                if (data[p] != 0 || data[p + 1] != 0) {
                    continue;
                }
                if (data[p + 2] == 1) {
                    scLen = 3;
                } else if (data[p + 2] == 0 && data[p + 3] == 1) {
                    // The scan meets the four-byte form at its first zero, so that zero counts as
                    // part of the start code and not as the end of the unit before.
                    scLen = 4;
                } else {
                    continue;
                }
                off = p;
                found = data + p;
            }
            if (found == nullptr && data[n - 3] == 0 && data[n - 2] == 0 && data[n - 1] == 1) {
                off = n - 3;
                scLen = 3;
                found = data + off;
            }
        }
    }
    if (offset != nullptr) {
        *offset = off;
    }
    if (startCodeLen != nullptr) {
        *startCodeLen = scLen;
    }
    return found;
}

/* ---- parsers ---- */

H26XParser::~H26XParser() = default;

H264Parser::H264Parser()
{
    // Clearing by memset requires that both structs stay plain data.
    memset(&sps_, 0, sizeof(sps_));
    memset(&reader_, 0, sizeof(reader_));
}

H264Parser::~H264Parser() = default;

u32 H264Parser::Decode(const u8 *data, u32 len)
{
    if (data == nullptr || len <= 3) {
        PARSE_ERR("buffer is empty");
        return 1;
    }
    memset(&sps_, 0, sizeof(sps_));
    memset(&reader_, 0, sizeof(reader_));
    const u32 scLen = jvqvparse::LeadingStartCode(data, len);
    if (scLen == 0) {
        PARSE_ERR("Can't find sps start code");
        return 1;
    }
    u32 next = 0, nextLen = 0;
    // The SPS must be followed by another start code; a buffer that ends with the SPS is refused.
    if (FindNalHeaderOffset(data + scLen, static_cast<i32>(len - scLen), &next, &nextLen) == nullptr) {
        PARSE_ERR("FindNalHeaderOffset SPS fail");
        return 1;
    }
    /* The SPS payload: after its one-byte header, up to the next start code. */
    bit_reader_init(&reader_, data + scLen + 1, next >= 1 ? next - 1 : 0);
    if (ParseSps() != 0) {
        PARSE_ERR("ParseSps fail");
        return 1;
    }
    // GetIfrmInfo refuses to answer until this has been set.
    decoded_ = 1;
    return 0;
}

void H264Parser::Scaling_List(i32 *list, i32 size, u32 *useDefault)
{
    if (list == nullptr || useDefault == nullptr || size < 1) {
        return;
    }
    // The cap keeps j inside the 64-entry scan table, and sizes up to 16 use the 4x4 order.
    const u32 n = size > 64 ? 64u : static_cast<u32>(size);
    const u8 *scan = n <= 16 ? jvqvparse::ZigZag4x4() : jvqvparse::ZigZag8x8();
    i32 lastScale = 8, nextScale = 8;
    for (u32 j = 0; j < n; j++) {
        // A first delta of -8 brings nextScale to 0 and sets useDefault. As nextScale then stays
        // 0, this block is not entered again and the flag survives the later rounds.
        if (nextScale != 0) {
            i32 delta = 0;
            if (jvqv_read_se(&reader_, &delta) == 0) {
                // The method returns nothing, so the failure travels in this member; ParseSps
                // stops its list loop on it and fails.
                scalingFailed_ = true;
                return;
            }
            nextScale = static_cast<i32>(((static_cast<i64>(lastScale) + delta) % 256 + 256) % 256);
            *useDefault = (j == 0 && nextScale == 0) ? 1u : 0u;
        }
        // Entries arrive in zigzag order and are stored in row order. After nextScale has become
        // 0, the last scale is repeated to the end.
        list[scan[j]] = nextScale == 0 ? lastScale : nextScale;
        lastScale = list[scan[j]];
    }
}

u32 H264Parser::ParseSps()
{
    // The reads follow the order of the SPS syntax, so none can be moved or left out without
    // misreading the rest.
    jvqvparse::Bits b(reader_);
    JVQV_H264_SPS &s = sps_;
    scalingFailed_ = false;
    s.profile_idc = b.U(8);
    s.constraint_set0_flag = b.U(1);
    s.constraint_set1_flag = b.U(1);
    s.constraint_set2_flag = b.U(1);
    s.constraint_set3_flag = b.U(1);
    s.constraint_set4_flag = b.U(1);
    s.constraint_set5_flag = b.U(1);
    s.reserved_zero_2bits = b.U(2);
    s.level_idc = b.U(8);
    s.seq_parameter_set_id = b.Ue();
    if (jvqvparse::H264HasChromaInfo(s.profile_idc)) {
        s.chroma_format_idc = b.Ue();
        if (s.chroma_format_idc == 3) {
            s.separate_colour_plane_flag = b.U(1);
        }
        s.bit_depth_luma_minus8 = b.Ue();
        s.bit_depth_chroma_minus8 = b.Ue();
        s.qpprime_y_zero_transform_bypass_flag = b.U(1);
        s.seq_scaling_matrix_present_flag = b.U(1);
        if (s.seq_scaling_matrix_present_flag != 0) {
            const u32 lists = s.chroma_format_idc != 3 ? 8u : 12u;
            for (u32 i = 0; i < lists && b.ok() && !scalingFailed_; i++) {
                s.seq_scaling_list_present_flag[i] = b.U(1);
                if (s.seq_scaling_list_present_flag[i] == 0) {
                    continue;
                }
                if (i < 6) {
                    Scaling_List(s.ScalingList4x4[i], 16, &s.UseDefaultScalingMatrix4x4Flag[i]);
                } else {
                    // Lists 6 to 11 are the 8x8 ones and land at index 0 to 5 of their own arrays.
                    Scaling_List(s.ScalingList8x8[i - 6], 64, &s.UseDefaultScalingMatrix8x8Flag[i - 6]);
                }
            }
        }
        // Planes coded separately are each treated as monochrome. This has to come after the
        // lists, whose number depends on the chroma value as it was read.
        if (s.separate_colour_plane_flag != 0) {
            s.chroma_format_idc = 0;
        }
    } else {
        // Without the field the standard's default holds: 1, which is 4:2:0.
        s.chroma_format_idc = 1;
    }
    s.log2_max_frame_num_minus4 = b.Ue();
    if (b.ok() && s.log2_max_frame_num_minus4 > H264_MAX_LOG2_FRAME_NUM_MINUS4) {
        PARSE_ERR("log2_max_frame_num_minus4 = %d not in valid range[0,12]",
                  static_cast<i32>(s.log2_max_frame_num_minus4));
        return 1;
    }
    s.pic_order_cnt_type = b.Ue();
    if (s.pic_order_cnt_type == 0) {
        s.log2_max_pic_order_cnt_lsb_minus4 = b.Ue();
    } else if (s.pic_order_cnt_type == 1) {
        s.delta_pic_order_always_zero_flag = b.U(1);
        s.offset_for_non_ref_pic = b.Se();
        s.offset_for_top_to_bottom_field = b.Se();
        s.num_ref_frames_in_pic_order_cnt_cycle = b.Ue();
        // Checked before the loop, because the count from the stream is used as an index into
        // offset_for_ref_frame.
        if (s.num_ref_frames_in_pic_order_cnt_cycle > JVQV_H264_POC_CYCLE_MAX) {
            PARSE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "num_ref_frames_in_pic_order_cnt_cycle",
                      s.num_ref_frames_in_pic_order_cnt_cycle, "(256) + 1", JVQV_H264_POC_CYCLE_MAX + 1u);
            return 1;
        }
        for (u32 i = 0; i < s.num_ref_frames_in_pic_order_cnt_cycle && b.ok(); i++) {
            s.offset_for_ref_frame[i] = b.Se();
        }
    }
    s.max_num_ref_frames = b.Ue();
    s.gaps_in_frame_num_value_allowed_flag = b.U(1);
    s.pic_width_in_mbs_minus1 = b.Ue();
    s.pic_height_in_map_units_minus1 = b.Ue();
    s.frame_mbs_only_flag = b.U(1);
    if (s.frame_mbs_only_flag == 0) {
        s.mb_adaptive_frame_field_flag = b.U(1);
    }
    s.direct_8x8_inference_flag = b.U(1);
    s.frame_cropping_flag = b.U(1);
    if (s.frame_cropping_flag != 0) {
        s.frame_crop_left_offset = b.Ue();
        s.frame_crop_right_offset = b.Ue();
        s.frame_crop_top_offset = b.Ue();
        s.frame_crop_bottom_offset = b.Ue();
    }
    if (s.chroma_format_idc > 3) {
        PARSE_ERR("chroma=%d in SPS is out of range", static_cast<i32>(s.chroma_format_idc));
        return 1;
    }
    s.vui_parameters_present_flag = b.U(1);
    // Reaching the VUI flag without a failed read shows that the fields above were all present.
    // The VUI itself is not parsed.
    if (!b.ok() || scalingFailed_) {
        PARSE_ERR("SPS ends before vui_parameters_present_flag");
        return 1;
    }
    return 0;
}

u32 H264Parser::GetIfrmInfo(NuviVideoCodecIfrmInfo &info)
{
    if (decoded_ == 0) {
        PARSE_ERR("Not in decoded state");
        return 1;
    }
    info.spsId = sps_.seq_parameter_set_id;
    // Decode reads no PPS, so the id is given as 0.
    info.ppsId = 0;
    info.allowGapsInFrmNum = sps_.gaps_in_frame_num_value_allowed_flag;
    // The stream stores the width less 4, so 0 means 4 bits and the largest accepted value, 12,
    // means 16.
    info.bitsInFrmNum = sps_.log2_max_frame_num_minus4 + 4u;
    info.bitsInPocLsb = sps_.pic_order_cnt_type == 0 ? sps_.log2_max_pic_order_cnt_lsb_minus4 + 4u : 4u;
    JVQV_TRACE(JVQV_TRACE_INFO, "spsId[%u] ppsId[%u] allowGapsInFrmNum[%u] bitsInFrmNum[%u] bitsInPocLsb[%u]",
               info.spsId, info.ppsId, info.allowGapsInFrmNum, info.bitsInFrmNum, info.bitsInPocLsb);
    return 0;
}

u32 H264Parser::DecodeSliceHeader(JVQV_H264_SLICE_HEADER_PARSER_PARAM param, JVQV_H264_SLICE_HEADER &header)
{
    if (param.data == nullptr || param.length <= 5) {
        PARSE_ERR("buffer is empty or buffLen is too small");
        return 1;
    }
    memset(&reader_, 0, sizeof(reader_));
    const u32 scLen = jvqvparse::LeadingStartCode(param.data, param.length);
    // A missing start code gives type 0, which the test below refuses together with the other
    // types.
    const u32 nalType = scLen != 0 ? (param.data[scLen] & 0x1Fu) : 0u;
    if (nalType != H264_NAL_SLICE && nalType != H264_NAL_IDR) {
        PARSE_ERR("invalid nalType[%d]", static_cast<i32>(nalType));
        return 1;
    }
    // More than 5 bytes of input leave at least one payload byte even after a 4-byte start code
    // and the header.
    bit_reader_init(&reader_, param.data + scLen + 1, param.length - scLen - 1);
    jvqvparse::Bits b(reader_);
    header.first_mb_in_slice = b.Ue();
    header.slice_type = b.Ue();
    if (b.ok() && header.slice_type > H264_MAX_SLICE_TYPE) {
        PARSE_ERR("invalid slice_type[%d]", static_cast<i32>(header.slice_type));
        return 1;
    }
    header.pic_parameter_set_id = b.Ue();
    // The width of frame_num is not in the slice itself; without it neither this field nor those
    // after it can be located.
    if (param.bitsInFrmNum == 0) {
        PARSE_ERR("invalid bitsInFrmNum[%d]", 0);
        return 1;
    }
    header.frame_num = b.U(param.bitsInFrmNum);
    JVQV_TRACE(JVQV_TRACE_DEBUG, "H264 parse slice header, get frameNum[%d]", static_cast<i32>(header.frame_num));
    // Only IDR slices carry this field; it is read to bring the reader to the POC LSB.
    if (nalType == H264_NAL_IDR) {
        (void)b.Ue(); /* idr_pic_id */
    }
    header.pic_order_cnt_lsb = b.U(param.bitsInPocLsb);
    if (!b.ok()) {
        PARSE_ERR("slice header ends early");
        return 1;
    }
    JVQV_TRACE(JVQV_TRACE_DEBUG, "H264 parse slice header, get pic_order_cnt_lsb[%d]",
               static_cast<i32>(header.pic_order_cnt_lsb));
    return 0;
}
