/*
 * h263_processor: the H.263 bit-stream walker of the RFC 2190 packer. Codes
 * are matched on the realigned bytes at the cursor under each entry's length,
 * in table order (ITU-T H.263 tables 7, 8, 13, 14 and 16).
 */
#include "h263_processor.h"

#include <cstdlib>
#include <cstring>

#include "jvqv_stmproc_internal.h"

// Finds where each macroblock of an H.263 picture ends, so that a packer can cut there. A picture
// is taken in two stages: the header is read and the start codes located to derive macroblock
// counts per GOB, then single GOBs are walked on request, code by code, without decoding any
// pixels. A bit cursor relative to the GOB's first byte drives the walk; each lookup realigns
// bytes at the cursor and returns a length, which the caller adds. Results go into one area
// allocated up front and reused, so initialization must come first and the area must be cleared
// between pictures.
#define H263_TRACE(...) JVQV_SP_TRACE(JVQV_TRACE_WARNING, __VA_ARGS__)

namespace {

// The code is right-aligned in its field, and len tells how many leading bits of the peeked word
// to compare with it.
struct Vlc {
    u16 code;
    u8 len;
    u8 a;  /* MCBPC: macroblock type (0xFF stuffing); CBPY: pattern; TCOEF: LAST */
    u8 b;  /* MCBPC: CBPC */
};

constexpr u8 kStuffing = 0xFF;
// The layout needs 6 bytes a macroblock, a four-byte end position and two one-byte vector parts;
// this reserves 12.
constexpr u32 kMbAreaBytes = 3u * H263_MAX_MBS * 4u;
// Both tables are indexed by the source format, 1 to 5; entry 0 is a filler. Format 2 has 99
// macroblocks in GOBs of 11, thus 9 GOBs.
constexpr u32 kMbsPerPic[6] = {0, 48, 99, 396, 1584, 6336};
constexpr u32 kMbsPerGob[6] = {0, 8, 11, 22, 88, 352};

const Vlc kMcbpcI[] = {{1, 1, 3, 0}, {1, 3, 3, 1}, {2, 3, 3, 2}, {3, 3, 3, 3}, {1, 4, 4, 0},
                       {1, 6, 4, 1}, {2, 6, 4, 2}, {3, 6, 4, 3}, {1, 9, kStuffing, 0}};
const Vlc kMcbpcP[] = {{1, 1, 0, 0},  {3, 4, 0, 1},  {2, 4, 0, 2},  {5, 6, 0, 3},  {3, 3, 1, 0},
                       {7, 7, 1, 1},  {6, 7, 1, 2},  {5, 9, 1, 3},  {2, 3, 2, 0},  {5, 7, 2, 1},
                       {4, 7, 2, 2},  {5, 8, 2, 3},  {3, 5, 3, 0},  {4, 8, 3, 1},  {3, 8, 3, 2},
                       {3, 7, 3, 3},  {4, 6, 4, 0},  {4, 9, 4, 1},  {3, 9, 4, 2},  {2, 9, 4, 3},
                       {1, 9, kStuffing, 0}, {2, 11, 5, 0}, {12, 13, 5, 1}, {14, 13, 5, 2}, {15, 13, 5, 3}};
const Vlc kCbpy[] = {{3, 4, 0, 0},  {5, 5, 1, 0},  {4, 5, 2, 0},  {9, 4, 3, 0},  {3, 5, 4, 0},  {7, 4, 5, 0},
                     {2, 6, 6, 0},  {11, 4, 7, 0}, {2, 5, 8, 0},  {3, 6, 9, 0},  {5, 4, 10, 0}, {10, 4, 11, 0},
                     {4, 4, 12, 0}, {8, 4, 13, 0}, {6, 4, 14, 0}, {3, 2, 15, 0}};
/* MVD magnitudes 0..32 in half-pixel units; a sign bit follows every one but 0. */
const Vlc kMvd[] = {{1, 1, 0, 0},   {1, 2, 0, 0},   {1, 3, 0, 0},   {1, 4, 0, 0},   {3, 6, 0, 0},   {5, 7, 0, 0},
                    {4, 7, 0, 0},   {3, 7, 0, 0},   {11, 9, 0, 0},  {10, 9, 0, 0},  {9, 9, 0, 0},   {17, 10, 0, 0},
                    {16, 10, 0, 0}, {15, 10, 0, 0}, {14, 10, 0, 0}, {13, 10, 0, 0}, {12, 10, 0, 0}, {11, 10, 0, 0},
                    {10, 10, 0, 0}, {9, 10, 0, 0},  {8, 10, 0, 0},  {7, 10, 0, 0},  {6, 10, 0, 0},  {5, 10, 0, 0},
                    {4, 10, 0, 0},  {7, 11, 0, 0},  {6, 11, 0, 0},  {5, 11, 0, 0},  {4, 11, 0, 0},  {3, 11, 0, 0},
                    {2, 11, 0, 0},  {3, 12, 0, 0},  {2, 12, 0, 0}};
/* TCOEF: the first 58 codes have LAST 0, the other 44 LAST 1; a sign bit follows each. */
const u16 kTcoef[][2] = {
    {0x2, 2},   {0xf, 4},   {0x15, 6},  {0x17, 7},  {0x1f, 8},  {0x25, 9},  {0x24, 9},  {0x21, 10}, {0x20, 10},
    {0x7, 11},  {0x6, 11},  {0x20, 11}, {0x6, 3},   {0x14, 6},  {0x1e, 8},  {0xf, 10},  {0x21, 11}, {0x50, 12},
    {0xe, 4},   {0x1d, 8},  {0xe, 10},  {0x51, 12}, {0xd, 5},   {0x23, 9},  {0xd, 10},  {0xc, 5},   {0x22, 9},
    {0x52, 12}, {0xb, 5},   {0xc, 10},  {0x53, 12}, {0x13, 6},  {0xb, 10},  {0x54, 12}, {0x12, 6},  {0xa, 10},
    {0x11, 6},  {0x9, 10},  {0x10, 6},  {0x8, 10},  {0x16, 7},  {0x55, 12}, {0x15, 7},  {0x14, 7},  {0x1c, 8},
    {0x1b, 8},  {0x21, 9},  {0x20, 9},  {0x1f, 9},  {0x1e, 9},  {0x1d, 9},  {0x1c, 9},  {0x1b, 9},  {0x1a, 9},
    {0x22, 11}, {0x23, 11}, {0x56, 12}, {0x57, 12}, {0x7, 4},   {0x19, 9},  {0x5, 11},  {0xf, 6},   {0x4, 11},
    {0xe, 6},   {0xd, 6},   {0xc, 6},   {0x13, 7},  {0x12, 7},  {0x11, 7},  {0x10, 7},  {0x1a, 8},  {0x19, 8},
    {0x18, 8},  {0x17, 8},  {0x16, 8},  {0x15, 8},  {0x14, 8},  {0x13, 8},  {0x18, 9},  {0x17, 9},  {0x16, 9},
    {0x15, 9},  {0x14, 9},  {0x13, 9},  {0x12, 9},  {0x11, 9},  {0x7, 10},  {0x6, 10},  {0x5, 10},  {0x4, 10},
    {0x24, 11}, {0x25, 11}, {0x26, 11}, {0x27, 11}, {0x58, 12}, {0x59, 12}, {0x5a, 12}, {0x5b, 12}, {0x5c, 12},
    {0x5d, 12}, {0x5e, 12}, {0x5f, 12}};
constexpr u32 kTcoefNotLast = 58;
constexpr u16 kEscape = 0x3;
constexpr u32 kEscapeLen = 7;
// The 7-bit escape code, LAST, 6 bits of run and 8 of level; no sign bit follows.
constexpr u32 kEscapeTotal = 22;

// Peek holds the next 16 bits, first bit on top. With 0x6000 and the inter MCBPC table, the entry
// {3, 3, 1, 0} matches because 0x6000 >> 13 is 3. These are prefix codes, so the first hit is the
// only one; null means that no code fits.
template <size_t N>
const Vlc *Match(const Vlc (&table)[N], u32 peek)
{
    for (const Vlc &v : table) {
        if ((peek >> (16u - v.len)) == v.code) {
            return &v;
        }
    }
    return nullptr;
}

}  // namespace

H263StreamProcessor::H263StreamProcessor() = default;

H263StreamProcessor::~H263StreamProcessor()
{
    // The end and vector arrays point into this area and are not freed themselves.
    std::free(m_mbArea);
}

// Call once, before the first picture; the area then lives as long as the object.
u32 H263StreamProcessor::InitH263Params()
{
    m_mbArea = std::calloc(1, kMbAreaBytes);
    if (m_mbArea == nullptr) {
        return 1;
    }
    m_mbBufferBytes = kMbAreaBytes;
    return 0;
}

// Forgets the picture but keeps the area, its capacity and the array pointers. Zeroing the area
// matters: CheckMB takes a nonzero first end as proof that a GOB was already walked, so stale ends
// would pass for this picture's.
void H263StreamProcessor::ClearParams()
{
    m_cpm = 0;
    m_interPicture = 0;
    h263PTypeFmt = 0;
    m_ptypeFlags = 0;
    m_pquant = 0;
    m_countOfGobs = 0;
    m_mbBufferSize = 0;
    std::memset(m_countOfMBsArr, 0, sizeof(m_countOfMBsArr));
    std::memset(m_gobBufferArr, 0, sizeof(m_gobBufferArr));
    std::memset(m_gobNumArr, 0, sizeof(m_gobNumArr));
    std::memset(m_gobBufStartBitArr, 0, sizeof(m_gobBufStartBitArr));
    std::memset(m_gobQuantArr, 0, sizeof(m_gobQuantArr));
    if (m_mbArea != nullptr) {
        std::memset(m_mbArea, 0, m_mbBufferBytes);
    }
}

u32 H263StreamProcessor::CheckEncInfo(const u8 *picture, u32 length)
{
    if (picture == nullptr || length < 8) {
        H263_TRACE("!encBuffer || m_mbBufferSize: %u < 8", length);
        return 1;
    }
    return InitH263Info(picture, length);
}

u32 H263StreamProcessor::InitH263Info(const u8 *p, u32 length)
{
    u32 ret = 0;
    // The start code is 22 bits long, so the low two bits of p[2] already belong to the next field
    // and are masked out.
    if (p[0] != 0 || p[1] != 0 || (p[2] & 0xFCu) != 0x80u) {
        H263_TRACE("PictureStartCode Failed");
        ret = 1;
    } else {
        h263PTypeFmt = static_cast<u8>((p[4] >> 2) & 7u);
        // Gathers four option bits in the order the payload headers use. With p[4] = 0x0A and p[5]
        // = 0x08 the format is 2, the flags are 8 and the quantizer is 8; the top flag is the same
        // bit as m_interPicture.
        m_ptypeFlags = static_cast<u8>((p[4] & 3u) << 2 | p[5] >> 6);
        m_pquant = static_cast<u8>(p[5] & 31u);
        m_interPicture = static_cast<u8>((p[4] >> 1) & 1u);
        m_cpm = static_cast<u8>(p[6] & 0x80u);
        m_mbBufferSize = length;
        if (SeekGobInfo(p, length) != 0) {
            H263_TRACE("SeekGobInfo Failed");
            ret = 1;
        } else if (UpdateMbBuffer() != 0) {
            H263_TRACE("UpdateMbBuffer Failed");
            ret = 1;
        }
    }
    if (ret != 0) {
        // Leaves no half-read picture behind: the GOB count returns to 0, so later GOB requests
        // are refused.
        ClearParams();
        H263_TRACE("InitH263Info failed, m_mbBufferSize:%u", length);
    }
    return ret;
}

// Recognizes a start code that begins at bit k of p[i - 2], k from 1 to 7. The caller has checked
// that p[i - 1] is 0 and p[i] is not. For k = 3, five zero bits, that zero byte and three more
// zeros make the 16 zeros before the one bit.
bool H263StreamProcessor::HandleGroupNum(const u8 *p, u32 i)
{
    const u8 b0 = p[i - 2], b2 = p[i], b3 = p[i + 1];
    struct Test {
        u8 zeroMask, topMask, top;
    };
    static const Test kTests[7] = {{0x7F, 0xC0, 0x40}, {0x3F, 0xE0, 0x20}, {0x1F, 0xF0, 0x10}, {0x0F, 0xF8, 0x08},
                                   {0x07, 0xFC, 0x04}, {0x03, 0xFE, 0x02}, {0x01, 0xFF, 0x01}};
    // At most one k can match, since topMask and top fix the number of leading zeros in b2.
    for (u32 k = 1; k <= 7; ++k) {
        const Test &t = kTests[k - 1];
        if ((b0 & t.zeroMask) != 0 || (b2 & t.topMask) != t.top) {
            continue;
        }
        // The five GN bits follow the start code's one bit.
        const u32 bits = (static_cast<u32>(b2) << 8 | b3) << k;  // start code's one bit now at bit 15 + 1
        // With k = 3, b2 = 0x11 and b3 = 0x80, bits is 0x8C00; shifted by 10 and masked it gives
        // GN 3.
        const u8 gn = static_cast<u8>((bits >> 10) & 31u);
        m_gobBufferArr[m_countOfGobs] = i - 2;
        m_gobNumArr[m_countOfGobs] = gn;
        m_gobBufStartBitArr[m_countOfGobs] = static_cast<u8>(k);
        m_countOfGobs++;
        return true;
    }
    return false;
}

// Entry 0 is the picture start itself, as GOB 0 has no header of its own. Later entries hold the
// byte where a start code begins and the bit within it.
u32 H263StreamProcessor::SeekGobInfo(const u8 *p, u32 length)
{
    m_countOfGobs = 1;
    m_gobBufferArr[0] = 0;
    m_gobNumArr[0] = 0;
    m_gobBufStartBitArr[0] = 0;
    // Starting at 4 keeps the picture start code from being taken for a GOB, and the upper bound
    // keeps p[i + 1] inside the picture.
    for (u32 i = 4; i + 2 <= length; ++i) {
        if (p[i - 1] != 0) {
            continue;
        }
        if (m_countOfGobs >= MAX_NUMBER_OF_H263_GOB) {
            H263_TRACE("curNumOfGOB:%u >= MAX_NUMBER_OF_H263_GOB:%u", m_countOfGobs, MAX_NUMBER_OF_H263_GOB);
            return 1;
        }
        if (p[i] == 0 && (p[i + 1] & 0x80u) != 0) {
            m_gobBufferArr[m_countOfGobs] = i - 1;
            m_gobNumArr[m_countOfGobs] = static_cast<u8>((p[i + 1] >> 2) & 31u);
            m_gobBufStartBitArr[m_countOfGobs] = 0;
            m_countOfGobs++;
        } else if (p[i] != 0) {
            (void)HandleGroupNum(p, i);
        }
    }
    // A closing entry, not counted, so that the entry after the last GOB gives its end. CheckMB
    // also compares it with the length it is passed.
    m_gobBufferArr[m_countOfGobs] = length;
    m_gobBufStartBitArr[m_countOfGobs] = 0;
    return 0;
}

u32 H263StreamProcessor::UpdateMbBuffer()
{
    if (h263PTypeFmt < 1 || h263PTypeFmt > 5) {
        H263_TRACE("UpdateMbBuffer Failed, h263PTypeFmt: %u", h263PTypeFmt);
        return 1;
    }
    const u32 total = kMbsPerPic[h263PTypeFmt];
    u32 sum = 0;
    for (u32 g = 0; g + 1 < m_countOfGobs; ++g) {
        // GOB numbers rise through a picture; anything else is not a picture this walker can cut.
        if (m_gobNumArr[g + 1] <= m_gobNumArr[g]) {
            H263_TRACE("UpdateMbBuffer Failed, GN %u after %u", m_gobNumArr[g + 1], m_gobNumArr[g]);
            return 1;
        }
        // GOBs without a header are folded into the entry before them. For format 2 with headers
        // GN 3 and 6, the three entries get 33 macroblocks each, the last by subtraction below.
        const u32 count = kMbsPerGob[h263PTypeFmt] * (m_gobNumArr[g + 1] - m_gobNumArr[g]);
        m_countOfMBsArr[g] = static_cast<u16>(count);
        sum += count;
    }
    // At least one macroblock must be left for the last entry.
    if (sum >= total) {
        H263_TRACE("UpdateMbBuffer Failed, %u macroblocks before the last GOB of %u", sum, total);
        return 1;
    }
    m_countOfMBsArr[m_countOfGobs - 1] = static_cast<u16>(total - sum);
    m_countOfMBs = total;
    // The arrays are laid out again only for a larger picture; a smaller one uses the front of the
    // existing layout. The end positions come first to keep them aligned, with the byte arrays
    // behind.
    if (m_countOfMBs > m_mbCapacity && m_mbArea != nullptr) {
        m_mbCapacity = m_countOfMBs;
        m_mbEndArr = static_cast<u32 *>(m_mbArea);
        m_mbHmvArr = reinterpret_cast<i8 *>(m_mbEndArr + m_mbCapacity);
        m_mbVmvArr = m_mbHmvArr + m_mbCapacity;
        std::memset(m_mbArea, 0, m_mbBufferBytes);
    }
    return m_mbArea == nullptr ? 1u : 0u;
}

// Index of GOB g's first macroblock in the picture-wide arrays. With counts of 33 each, g = 2
// gives 66. A g equal to the GOB count is accepted and gives the total.
i32 H263StreamProcessor::GetMbOffset(u8 g) const
{
    if (g > m_countOfGobs) {
        JVQV_LOG(JVQV_LOG_ERROR, "countOfGOBs:%u < numOfGOB:%u", m_countOfGobs, g);
        return -1;
    }
    i32 sum = 0;
    for (u32 i = 0; i < g; ++i) {
        sum += m_countOfMBsArr[i];
    }
    return sum;
}

// Makes sure that the ends and vectors of GOB g are filled in, walking it at most once per
// picture. It must get the same picture and length that CheckEncInfo accepted.
u32 H263StreamProcessor::CheckMB(const u8 *picture, u32 length, u8 g)
{
    if (picture == nullptr || g >= m_countOfGobs) {
        H263_TRACE("H263GetMbBuffer failed, !encBuffer || countOfGOB:%u > m_countOfGobs:%u", g, m_countOfGobs);
        return 1;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "bufferSize[%u] countOfGOB[%u]", length, g);
    if (m_countOfMBs == 0 || m_mbEndArr == nullptr) {
        H263_TRACE("VerifyAndAllocateMB failed");
        return 1;
    }
    if (m_gobBufferArr[m_countOfGobs] != length) {
        H263_TRACE("H263GetMbBuffer failed, m_mbBufferSize:%u != m_gobBufferArr[m_countOfGobs]:%u", length,
                   m_gobBufferArr[m_countOfGobs]);
        return 1;
    }
    const i32 offset = GetMbOffset(g);
    if (offset < 0 || static_cast<u32>(offset) + m_countOfMBsArr[g] > m_countOfMBs) {
        H263_TRACE("countOfGOB %u offset %d is out of range 0-%u", g, offset, m_countOfMBs);
        return 1;
    }
    // A walked end cannot be 0: at least 29 header bits precede the first macroblock, and no more
    // than 8 are subtracted.
    if (m_countOfMBsArr[g] != 0 && m_mbEndArr[offset] != 0) {
        return 0;
    }
    // Syntax-based arithmetic coding and PB-frames are outside what this walker reads.
    if ((m_ptypeFlags & 0x2u) != 0 || (picture[5] & 0x20u) != 0) {
        H263_TRACE("FindMBs failed, SAC or PB-frames in GOB %u", g);
        ClearParams();
        return 1;
    }
    if (FindMBs(picture, length, g) != 0) {
        H263_TRACE("FindMBs failed, countOfGOB:%u, m_mbBufferSize:%u", g, length);
        // Also wipes the ends of a partly walked GOB, which would otherwise look finished on the
        // next call.
        ClearParams();
        return 1;
    }
    return 0;
}

u32 H263StreamProcessor::FindMBs(const u8 *p, u32 length, u8 g)
{
    if (g >= MAX_NUMBER_OF_H263_GOB) {
        return 1;
    }
    if (g == 0) {
        m_base = p;
        m_limitBits = length * 8u;
        m_posShift = 0;
        // The start code, temporal reference, type and quantizer take 48 bits and the CPM bit one
        // more; with CPM set, a 2-bit field follows. This is the position of the PEI bit.
        const u32 pei = m_cpm != 0 ? 51u : 49u;
        m_bitPos = pei;
        AlignStreamBufferData(3);
        const u32 bits = Peek16();
        if ((bits & 0x8000u) == 0) {
            m_bitPos = pei + 1;
        } else {
            // A set PEI is followed by a spare byte and another PEI, 9 bits on. If that one is 0,
            // macroblocks start at pei + 10; otherwise a second spare byte and its PEI are stepped
            // over as well.
            m_bitPos = (bits & (0x8000u >> 9)) == 0 ? pei + 10 : pei + 19;
        }
    } else {
        if (g >= m_countOfGobs) {
            H263_TRACE("UpdateMbBuffer Failed, numOfGOB:%u >= m_countOfGobs:%u", g, m_countOfGobs);
            return 1;
        }
        const u32 k = m_gobBufStartBitArr[g];
        m_base = p + m_gobBufferArr[g];
        m_limitBits = (length - m_gobBufferArr[g]) * 8u;
        // Skips the 17-bit start code, the 5-bit number and 2 bits of frame ID, plus 2 more with
        // CPM, and lands on the quantizer. For k = 3 without CPM it lies at bits 27 to 31, and
        // macroblock data starts at 32.
        m_bitPos = k + 24u + (m_cpm != 0 ? 2u : 0u);
        AlignStreamBufferData(3);
        m_gobQuantArr[g] = static_cast<u8>(m_alignedBytes[0] >> 3);
        m_bitPos += 5;
        // A GOB that starts inside a byte shares it with the previous packet, so ends are stored
        // relative to the byte after it: bit 40 is stored as 32.
        m_posShift = k != 0 ? 8u : 0u;
    }
    const i32 offset = GetMbOffset(g);
    if (offset < 0) {
        JVQV_DEBUG_LOG("offset is -1!");
        H263_TRACE("offset is -1!");
        return 1;
    }
    if (m_bitPos > m_limitBits || WrapMacroData(static_cast<u32>(offset), m_countOfMBsArr[g]) != 0) {
        return 1;
    }
    return CheckNextGobAndPic(g, static_cast<u32>(offset), m_countOfMBsArr[g]);
}

// Copies n bytes from the cursor, shifted so that the next unread bit is the top bit of
// m_alignedBytes[0]. The cursor stays put. At bit 27 it starts at byte 3 and shifts by 3, filling
// the low bits from byte 4.
void H263StreamProcessor::AlignStreamBufferData(u32 n)
{
    const u32 avail = (m_limitBits + 7u) / 8u;
    const u32 at = m_bitPos / 8u, shift = m_bitPos % 8u;
    auto byte = [&](u32 i) -> u32 { return i < avail ? m_base[i] : 0u; };  // nothing past the picture
    for (u32 j = 0; j < n && j < sizeof(m_alignedBytes); ++j) {
        m_alignedBytes[j] = static_cast<u8>((byte(at + j) << shift) | (byte(at + j + 1) >> (8u - shift)));
    }
}

// Needs at least two bytes aligned at the current cursor beforehand.
u32 H263StreamProcessor::Peek16()
{
    return static_cast<u32>(m_alignedBytes[0]) << 8 | m_alignedBytes[1];
}

// Like the other lookups it returns the code length without moving the cursor, or -1 with the
// outputs untouched.
i32 H263StreamProcessor::SeekCodedBlockPatternChrom(u32 *type, u32 *cbpc)
{
    AlignStreamBufferData(3);
    const Vlc *v = m_interPicture != 0 ? Match(kMcbpcP, Peek16()) : Match(kMcbpcI, Peek16());
    if (v == nullptr) {
        return -1;
    }
    *type = v->a;
    *cbpc = v->b;
    return v->len;
}

// Gives the pattern as the table has it; the inversion for inter macroblocks is left to the
// caller.
i32 H263StreamProcessor::SeekCodedBlockPatternLum(u32 *cbpy)
{
    AlignStreamBufferData(3);
    const Vlc *v = Match(kCbpy, Peek16());
    if (v == nullptr) {
        return -1;
    }
    *cbpy = v->a;
    return v->len;
}

// The magnitude is the table index. Bits 0011 match entry 2 (001) and the following 1 is the sign,
// so the value is -2 and the returned length 4.
i32 H263StreamProcessor::SeekMotionVecData(i8 *value)
{
    AlignStreamBufferData(3);
    const u32 peek = static_cast<u32>(m_alignedBytes[0]) << 16 | static_cast<u32>(m_alignedBytes[1]) << 8 |
                     m_alignedBytes[2];
    for (u32 mag = 0; mag < sizeof(kMvd) / sizeof(kMvd[0]); ++mag) {
        if ((peek >> (24u - kMvd[mag].len)) != kMvd[mag].code) {
            continue;
        }
        if (mag == 0) {
            *value = 0;
            return 1;
        }
        const bool negative = ((peek >> (23u - kMvd[mag].len)) & 1u) != 0;
        const i32 v = negative ? -static_cast<i32>(mag) : static_cast<i32>(mag);
        *value = static_cast<i8>(v == 32 ? -32 : v);  // 7-bit range, 32 wraps to -32
        return kMvd[mag].len + 1;
    }
    return -1;
}

i32 H263StreamProcessor::SeekTransCoefficient(u32 *last)
{
    AlignStreamBufferData(3);
    const u32 peek = Peek16();
    // LAST comes right after the escape code, at bit 8 of the peeked word; run and level are
    // stepped over unread.
    if ((peek >> (16u - kEscapeLen)) == kEscape) {
        *last = (peek >> (15u - kEscapeLen)) & 1u;
        return static_cast<i32>(kEscapeTotal);
    }
    for (u32 i = 0; i < sizeof(kTcoef) / sizeof(kTcoef[0]); ++i) {
        // Entry 58, code 0111, is the first with LAST 1; with its sign it uses 5 bits.
        if ((peek >> (16u - kTcoef[i][1])) == kTcoef[i][0]) {
            *last = i >= kTcoefNotLast ? 1u : 0u;
            return kTcoef[i][1] + 1;  // and its sign
        }
    }
    return -1;
}

// Steps over six blocks, four luminance and then two chrominance, with the pattern's top bit for
// the first. A pattern of 0x21 codes only blocks 0 and 5. Intra blocks have their 8-bit DC value
// even when the pattern bit is 0.
u32 H263StreamProcessor::GetCoefficient(u32 type, u32 cbp)
{
    const bool intra = type == 3 || type == 4;
    for (u32 b = 0; b < 6; ++b) {
        if (intra) {
            m_bitPos += 8;  // INTRADC
        }
        if (((cbp >> (5u - b)) & 1u) == 0) {
            continue;
        }
        u32 last = 0;
        do {
            const i32 len = SeekTransCoefficient(&last);
            if (len < 0) {
                H263_TRACE("SeekTransCoefficient Failed");
                return 1;
            }
            m_bitPos += static_cast<u32>(len);
            // Checked after every coefficient, so a block with no LAST stops at the picture's end.
            if (m_bitPos > m_limitBits) {
                return 1;
            }
        } while (last == 0);
    }
    return 0;
}

// Steps through count macroblocks and records each end. m advances only when a macroblock is
// complete, so after stuffing the same one is tried again, including its COD bit in an inter
// picture.
u32 H263StreamProcessor::WrapMacroData(u32 first, u32 count)
{
    for (u32 m = 0; m < count;) {
        const u32 idx = first + m;
        if (m_bitPos >= m_limitBits) {
            H263_TRACE("size == -1");
            return 1;
        }
        if (m_interPicture != 0) {
            AlignStreamBufferData(1);
            const bool cod = (m_alignedBytes[0] & 0x80u) != 0;
            m_bitPos += 1;
            // A set COD bit is the whole macroblock: one bit, no vector, no coefficients.
            if (cod) {
                m_mbEndArr[idx] = m_bitPos - m_posShift;
                m_mbHmvArr[idx] = 0;
                m_mbVmvArr[idx] = 0;
                ++m;
                continue;
            }
        }
        u32 type = 0, cbpc = 0, cbpy = 0;
        i32 len = SeekCodedBlockPatternChrom(&type, &cbpc);
        if (len < 0) {
            H263_TRACE("SeekCodedBlockPatternChrom Failed");
            m_bitPos -= 1;
            H263_TRACE("size == -1");
            return 1;
        }
        m_bitPos += static_cast<u32>(len);
        if (type == kStuffing) {
            continue;  // stuffing: the macroblock follows
        }
        len = SeekCodedBlockPatternLum(&cbpy);
        if (len < 0) {
            H263_TRACE("SeekCodedBlockPatternLum Failed");
            m_bitPos -= 1;
            H263_TRACE("size == -1");
            return 1;
        }
        m_bitPos += static_cast<u32>(len);
        const bool inter = type == 0 || type == 1 || type == 2 || type == 5;
        if (inter) {
            // Inter macroblocks use the CBPY codes with inverted meaning: the 2-bit code 11 reads
            // as 15 and becomes 0, no luminance block coded.
            cbpy = 15u - cbpy;
        }
        if (type == 1 || type == 4 || type == 5) {
            m_bitPos += 2;  // DQUANT
        }
        m_mbHmvArr[idx] = 0;
        m_mbVmvArr[idx] = 0;
        if (m_interPicture != 0 && inter) {
            // Types 2 and 5 have four vector pairs. All must be stepped over to keep the cursor
            // right, but only the first pair is stored.
            const u32 vectors = (type == 2 || type == 5) ? 4u : 1u;
            for (u32 v = 0; v < vectors; ++v) {
                i8 h = 0, w = 0;
                const i32 lh = SeekMotionVecData(&h);
                if (lh >= 0) {
                    m_bitPos += static_cast<u32>(lh);
                }
                const i32 lv = lh < 0 ? -1 : SeekMotionVecData(&w);
                if (lv < 0) {
                    H263_TRACE("SeekMotionVecData Failed");
                    m_bitPos -= 1;
                    H263_TRACE("size == -1");
                    return 1;
                }
                m_bitPos += static_cast<u32>(lv);
                if (v == 0) {
                    m_mbHmvArr[idx] = h;
                    m_mbVmvArr[idx] = w;
                }
            }
        }
        if (GetCoefficient(type, cbpy << 2 | cbpc) != 0) {
            m_bitPos -= 1;
            H263_TRACE("size == -1");
            return 1;
        }
        if (m_bitPos > m_limitBits) {
            return 1;
        }
        m_mbEndArr[idx] = m_bitPos - m_posShift;
        ++m;
    }
    return 0;
}

// Confirms that the walk ended where the next GOB or the picture's end is expected, which catches
// a cursor that drifted. It also moves the last macroblock's end over any filler, so that packet
// lengths cover those bytes.
u32 H263StreamProcessor::CheckNextGobAndPic(u8 g, u32 first, u32 count)
{
    if (g >= m_countOfGobs) {
        H263_TRACE("FindMBs Failed, numOfGOB:%u > m_countOfGobs:%u - 1", g, m_countOfGobs);
        return 1;
    }
    const u32 b = (m_bitPos + 7u) / 8u;
    const u32 r = m_limitBits / 8u;
    u32 *lastEnd = count != 0 ? &m_mbEndArr[first + count - 1] : nullptr;
    if (g + 1u == m_countOfGobs) {
        // The picture may end at the cursor's rounded-up byte or 2 or 3 bytes later. Those bytes
        // are counted with the last macroblock, which therefore ends on a whole byte.
        if (b != r && b + 2 != r && b + 3 != r) {
            H263_TRACE("FindMBs Failed");
            return 1;
        }
        if (lastEnd != nullptr) {
            *lastEnd = 8u * r - m_posShift;
        }
        return 0;
    }
    // The next start code is byte-aligned: the bits up to that boundary go to the last macroblock,
    // so the packet needs no EBIT.
    if (b + 2 < r && m_base[b] == 0 && m_base[b + 1] == 0 && (m_base[b + 2] & 0x80u) != 0) {
        if (lastEnd != nullptr) {
            *lastEnd = 8u * b - m_posShift;
        }
        return 0;
    }
    AlignStreamBufferData(3);
    const u32 next = static_cast<u32>(m_alignedBytes[0]) << 16 | static_cast<u32>(m_alignedBytes[1]) << 8 |
                     m_alignedBytes[2];
    // Otherwise the 17-bit start code, 16 zeros and a one, must begin exactly at the cursor. The
    // recorded end stays inside its byte and matches the next GOB's start bit.
    if ((next >> 7) != 1u) {
        H263_TRACE("FindMBs Failed");
        return 1;
    }
    return 0;
}
