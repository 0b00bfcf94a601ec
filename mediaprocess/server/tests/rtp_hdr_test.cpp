// Packet formats of the RTP stack: the RTP header and where its payload
// lies, the RTCP compound check, the RTCP readers and writers, the ARQ
// packet, the redirect header and the multiplex prefix. Inputs are copied
// into buffers of their exact size, so a read past the end is caught under
// AddressSanitizer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string.h>

#include <vector>

#include "rtp_hdr.h"

namespace {

using Bytes = std::vector<u8>;

// The cast to u8 keeps only the low eight bits, so 0x1234 comes out as 0x12, 0x34: most
// significant byte first on a host of either byte order.
Bytes Be16(u16 v)
{
    return {static_cast<u8>(v >> 8), static_cast<u8>(v)};
}

Bytes Be32(u32 v)
{
    return {static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
}

// Appends the parts in order. An empty part adds nothing, so the result is exactly as long as its
// parts together, and the size tests below rely on that.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// 0x80 puts version 2 in the top two bits. countOrFmt is ORed in without a mask, so it must stay
// below 32 or it would set the padding bit. The length is the field's raw value, 32-bit words
// minus one: 18 stands for (18 + 1) * 4 = 76 bytes. It is not tied to the real size, which lets a
// test make a packet that claims too much or too little.
Bytes RtcpHead(u8 countOrFmt, u8 pt, u16 length)
{
    return Cat({{static_cast<u8>(0x80 | countOrFmt), pt}, Be16(length)});
}

/* A packet of n bytes whose bytes after the head are a running pattern. */
Bytes Sized(Bytes head, u32 n)
{
    // Each added byte holds the low eight bits of its own offset, so a test can work out what a
    // reader should find: offsets 12 and 13 hold 12 and 13.
    for (u32 i = static_cast<u32>(head.size()); i < n; i++) {
        head.push_back(static_cast<u8>(i));
    }
    // The loop only lengthens. This cuts a head that is longer than n, so the packet has n bytes
    // either way.
    head.resize(n);
    return head;
}

// Six exponent bits, seventeen mantissa bits and nine overhead bits fill the 32-bit word. Nothing
// is masked, so a mantissa above 131071 would spill into the exponent.
u32 TmmbValue(u32 exponent, u32 mantissa, u32 overhead)
{
    return (exponent << 26) | (mantissa << 9) | overhead;
}

// ---- RTP header ----

TEST(RtpHdrRtp, HeaderReadsAndWritesBack)
{
    // 0xb2 is 10 1 1 0010 in binary: version 2, padding, extension, two CSRCs. 0xe1 is the marker
    // bit plus payload type 0x61. Each header field gets a nonzero value, so one that is dropped
    // shows up.
    const Bytes wire = Cat({{0xb2, 0xe1}, Be16(0x1234), Be32(0xdeadbeef), Be32(0x01020304)});
    RtpHdr hdr{};
    // The header announces CSRCs, an extension and padding, yet 12 bytes are enough: this reader
    // covers the fixed part alone and leaves the rest to the payload and extension functions.
    ASSERT_EQ(RtpHdrReadRtphdr(wire.data(), 12, &hdr), 12u);
    EXPECT_EQ(hdr.version, 2u);
    EXPECT_EQ(hdr.p, 1u);
    EXPECT_EQ(hdr.x, 1u);
    EXPECT_EQ(hdr.cc, 2u);
    EXPECT_EQ(hdr.marker, 1u);
    EXPECT_EQ(hdr.pt, 0x61u);
    EXPECT_EQ(hdr.seq, 0x1234u);
    EXPECT_EQ(hdr.ts, 0xdeadbeefu);
    EXPECT_EQ(hdr.ssrc, 0x01020304u);
    u8 out[12];
    ASSERT_EQ(RtpHdrWriteRtphdr(out, &hdr), 12u);
    EXPECT_EQ(Bytes(out, out + 12), wire);

    // One byte under the fixed header, in a vector of its own. Refusal is the return value 0, the
    // same answer as for a null input or a null output.
    Bytes shortHdr(wire.begin(), wire.begin() + 11);
    EXPECT_EQ(RtpHdrReadRtphdr(shortHdr.data(), 11, &hdr), 0u);
    EXPECT_EQ(RtpHdrReadRtphdr(nullptr, 12, &hdr), 0u);
    EXPECT_EQ(RtpHdrReadRtphdr(wire.data(), 12, nullptr), 0u);
}

TEST(RtpHdrRtp, ExtensionIsFoundBehindTheCsrcList)
{
    const Bytes csrc = Cat({Be32(0x11111111), Be32(0x22222222)});
    // The expected length includes the extension's own 4-byte head: one word gives 4 + 4 = 8, two
    // give 12. With no CSRC and 3 words the extension would end at 12 + 4 + 12 = 28, past the 24
    // bytes given, so the answer is 0. Fifteen CSRCs would need 12 + 60 = 72 bytes of the 40.
    const struct {
        const char *what;
        Bytes pkt;
        u32 want;
    } cases[] = {
        {"no X bit", Sized({0x80, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xbe, 0xde, 0, 1}, 24), 0},
        {"15 bytes", Sized({0x90, 0x60}, 15), 0},
        {"no CSRC, 1 word", Sized(Cat({Bytes{0x90, 0x60}, Bytes(10, 0), {0xbe, 0xde}, Be16(1)}), 21), 8},
        // The words at bytes 14-15 are CSRC bytes (0x1111); the length is read
        // behind both CSRCs.
        {"two CSRCs, 2 words", Sized(Cat({Bytes{0x92, 0x60}, Bytes(10, 0), csrc, {0xbe, 0xde}, Be16(2)}), 40), 12},
        {"extension past the end", Sized(Cat({Bytes{0x90, 0x60}, Bytes(10, 0), {0xbe, 0xde}, Be16(3)}), 24), 0},
        {"CSRC list past the end", Sized({0x9f, 0x60}, 40), 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RtpHdrGetExtLen(c.pkt.data(), static_cast<u32>(c.pkt.size())), c.want) << c.what;
    }
}

TEST(RtpHdrRtp, PayloadSkipsCsrcAndExtensionAndChecksPadding)
{
    // A complete extension with one data word, 8 bytes. Behind the header and one CSRC it starts
    // at 16, so the payload starts at 24 and a 30-byte packet leaves 6 bytes.
    const Bytes ext = Cat({{0xbe, 0xde}, Be16(1), Be32(0)});
    // The result column is 0 for success and 1 for refusal, the reverse of the readers that return
    // a byte count. The last byte of a padded packet counts the padding, itself included: 20 - 12
    // - 3 = 5 bytes remain, 8 leaves an empty but valid payload, and 9 or 0 is refused. In the
    // 12-byte packet the last byte belongs to the SSRC, so it must not be taken as a padding
    // count.
    const struct {
        const char *what;
        Bytes pkt;
        u32 result;
        u32 offset;
        u32 size;
    } cases[] = {
        {"plain", Sized({0x80, 0x60}, 20), 0, 12, 8},
        {"one CSRC", Sized({0x81, 0x60}, 20), 0, 16, 4},
        {"CSRC and extension", Sized(Cat({Bytes{0x91, 0x60}, Bytes(14, 0), ext}), 30), 0, 24, 6},
        {"padding 3", Cat({Sized({0xa0, 0x60}, 19), {3}}), 0, 12, 5},
        {"padding is the whole payload", Cat({Sized({0xa0, 0x60}, 19), {8}}), 0, 12, 0},
        {"padding above the payload", Cat({Sized({0xa0, 0x60}, 19), {9}}), 1, 0, 0},
        {"padding count 0", Cat({Sized({0xa0, 0x60}, 19), {0}}), 1, 0, 0},
        {"padding byte in the header", Sized({0xa0, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff}, 12), 1, 0, 0},
        {"CSRC list past the end", Sized({0x84, 0x60}, 20), 1, 0, 0},
        {"extension past the end", Sized(Cat({Bytes{0x90, 0x60}, Bytes(10, 0), {0xbe, 0xde}, Be16(5)}), 20), 1, 0, 0},
        {"11 bytes", Sized({0x80, 0x60}, 11), 1, 0, 0},
    };
    for (const auto &c : cases) {
        u32 offset = 0;
        u32 size = 0;
        EXPECT_EQ(RtpHdrGetPayload(c.pkt.data(), static_cast<u32>(c.pkt.size()), &offset, &size), c.result) << c.what;
        // Offset and size are compared on success only; the test makes no demand on them after a
        // refusal.
        if (c.result == 0) {
            EXPECT_EQ(offset, c.offset) << c.what;
            EXPECT_EQ(size, c.size) << c.what;
        }
    }
}

// ---- RTCP compound check ----

TEST(RtpHdrRtcpCheck, SizesAndLimits)
{
    // An SR needs 28 + 24 * count bytes and an RR 8 + 24 * count, measured against the bytes
    // remaining. So a count of 2 passes in 76 bytes even with length field 6, and the result is
    // then the field's (6 + 1) * 4 = 28. In 75 bytes it fails although length 17 claims only 72.
    // For the other types shown, the length field must fit: 3 claims 16 bytes and is refused in
    // 12.
    const struct {
        const char *what;
        Bytes pkt;
        u32 remaining;
        u32 want;
    } cases[] = {
        {"SR count 2 in 76 bytes", Sized(RtcpHead(2, 200, 18), 76), 76, 76},
        {"SR count 2 in 75 bytes", Sized(RtcpHead(2, 200, 17), 75), 75, 0},
        {"SR count 2, short length field, 76 bytes", Sized(RtcpHead(2, 200, 6), 76), 76, 28},
        {"RR count 1 in 31 bytes", Sized(RtcpHead(1, 201, 6), 31), 31, 0},
        {"RR count 1 in 32 bytes", Sized(RtcpHead(1, 201, 7), 32), 32, 32},
        {"4 bytes", Sized(RtcpHead(0, 201, 0), 4), 4, 0},
        {"version 1", Sized({0x40, 201, 0, 1}, 8), 8, 0},
        {"length past the end", Sized(RtcpHead(1, 205, 3), 12), 12, 0},
        {"PLI", Sized(RtcpHead(1, 206, 2), 12), 12, 12},
        {"first of a longer compound", Sized(RtcpHead(1, 206, 2), 40), 40, 12},
    };
    for (const auto &c : cases) {
        const u8 *out = nullptr;
        EXPECT_EQ(RtpHdrCheckRtcphdr(c.pkt.data(), c.remaining, &out), c.want) << c.what;
        // The out pointer is examined only after an accepted packet, where it must point at the
        // packet's start. Later tests pass nullptr for it, so it is optional.
        if (c.want != 0) {
            EXPECT_EQ(out, c.pkt.data()) << c.what;
        }
    }
}

// ---- SR and RR ----

RtcpPacket ReportRecord()
{
    RtcpPacket rec{};
    rec.sr.ssrc = 0xa1a2a3a4;
    rec.sr.ntpSec = 0xe0000001;
    rec.sr.ntpFrac = 0x80000000;
    rec.sr.rtpTs = 90000;
    rec.sr.pktCount = 7;
    rec.sr.octetCount = 7000;
    // Fills the whole block array, so a writer asked for up to RTCP_MAX_ITEMS blocks finds real
    // data. The SSRC and the third field differ from block to block, so a swapped or repeated
    // block fails the comparison after reading back.
    for (u32 i = 0; i < RTCP_MAX_ITEMS; i++) {
        rec.sr.blocks[i] = {0x100 + i, (25u << 24) | 3, 0x10000 + i, 12, 0x12345678, 65536};
    }
    return rec;
}

TEST(RtpHdrReports, SrWriterFitsBlocksToCapacityAndReadsBack)
{
    const RtcpPacket rec = ReportRecord();
    // The writer lowers the block count to what fits instead of failing: with 60 bytes, (60 - 28)
    // / 24 = 1 block, so 52 bytes are written. Only a capacity below the fixed 28 bytes gives 0.
    // In 1000 bytes 40 blocks would fit and 32 are asked for, but the five-bit count stops at 31.
    const struct {
        u32 cap;
        u32 n;
        u32 bytes;
        u32 count;
    } cases[] = {
        {27, 3, 0, 0},
        {28, 3, 28, 0},
        {60, 3, 52, 1},    // one block fits, the count says 1, length 12
        {100, 3, 100, 3},
        {1000, 32, 28 + 31 * 24, 31},  // the count field holds 31
    };
    for (const auto &c : cases) {
        Bytes out(c.cap);
        const u32 bytes = RtpHdrWriteRtcpSR(out.data(), c.cap, c.n, &rec);
        ASSERT_EQ(bytes, c.bytes) << c.cap;
        if (bytes == 0) {
            continue;
        }
        EXPECT_EQ(out[0], 0x80 + c.count) << c.cap;
        EXPECT_EQ(out[1], RTCP_PT_SR);
        // The length field must describe the bytes written, not the capacity: 52 bytes give 52 / 4
        // - 1 = 12. A wrong value would misplace the next packet of a compound.
        EXPECT_EQ((out[2] << 8 | out[3]), static_cast<int>(bytes / 4 - 1)) << c.cap;
        // The writer's output must also pass the compound check, and with the full size, so writer
        // and checker have to agree on the layout.
        ASSERT_EQ(RtpHdrCheckRtcphdr(out.data(), bytes, nullptr), bytes);
        Bytes exact(out.begin(), out.begin() + bytes);
        RtcpPacket back;
        ASSERT_EQ(RtpHdrReadSR(exact.data(), bytes, &back), bytes);
        EXPECT_EQ(back.common.count, c.count);
        EXPECT_EQ(back.sr.ntpSec, rec.sr.ntpSec);
        EXPECT_EQ(back.sr.octetCount, rec.sr.octetCount);
        for (u32 i = 0; i < c.count; i++) {
            EXPECT_EQ(memcmp(&back.sr.blocks[i], &rec.sr.blocks[i], sizeof(RtpReportBlock)), 0) << i;
        }
    }
    u8 sixty[60];
    ASSERT_EQ(RtpHdrWriteRtcpSR(sixty, 60, 3, &rec), 52u);
    EXPECT_EQ(sixty[3], 12);
}

TEST(RtpHdrReports, RrWriterAndReader)
{
    RtcpPacket rec{};
    rec.rr.ssrc = 0x55;
    rec.rr.blocks[0] = {1, 2, 3, 4, 5, 6};
    rec.rr.blocks[1] = {7, 8, 9, 10, 11, 12};
    u8 out[56];
    // An RR has 8 fixed bytes, so 7 give nothing. At 55 bytes (55 - 8) / 24 = 1 block fits, making
    // 32 bytes; both blocks need 56.
    EXPECT_EQ(RtpHdrWriteRtcpRR(out, 7, 2, &rec), 0u);
    ASSERT_EQ(RtpHdrWriteRtcpRR(out, 55, 2, &rec), 32u);
    ASSERT_EQ(RtpHdrWriteRtcpRR(out, sizeof(out), 2, &rec), 56u);
    EXPECT_EQ(out[0], 0x82);
    Bytes exact(out, out + 56);
    RtcpPacket back;
    ASSERT_EQ(RtpHdrReadRR(exact.data(), 56, &back), 56u);
    EXPECT_EQ(back.rr.ssrc, 0x55u);
    EXPECT_EQ(back.rr.blocks[1].dlsr, 12u);

    u8 list[48];
    // The list functions handle bare 24-byte blocks with no packet head. The writer puts down as
    // many whole blocks as fit, one in 47 bytes, while the reader takes a single block per call
    // and refuses 23 bytes.
    EXPECT_EQ(RtpHdrWriteSrcList(list, 23, rec.rr.blocks, 2), 0u);
    EXPECT_EQ(RtpHdrWriteSrcList(list, 47, rec.rr.blocks, 2), 24u);
    RtpReportBlock block;
    ASSERT_EQ(RtpHdrReadSrcList(list, 24, &block), 24u);
    EXPECT_EQ(block.ssrc, 1u);
    EXPECT_EQ(RtpHdrReadSrcList(list, 23, &block), 0u);
}

TEST(RtpHdrReports, ReaderRefusesBlocksPastItsInput)
{
    // Count 2, but only one block's bytes.
    Bytes pkt = Sized(RtcpHead(2, 200, 12), 52);
    RtcpPacket rec;
    EXPECT_EQ(RtpHdrReadSR(pkt.data(), 52, &rec), 0u);
    // Two blocks need 28 + 48 = 76 bytes, and only 52 are there. The count in the record must be 0
    // after the refusal, so that code looping over it does not use blocks that were never read.
    EXPECT_EQ(rec.common.count, 0u);
    // Here the length field agrees with the 28 bytes, but one RR block needs 8 + 24 = 32, so the
    // count alone is reason to refuse.
    pkt = Sized(RtcpHead(1, 201, 6), 28);
    EXPECT_EQ(RtpHdrReadRR(pkt.data(), 28, &rec), 0u);
}

// ---- feedback ----

TEST(RtpHdrFeedback, NackItemsComeFromTheLengthFieldWithinTheInput)
{
    // The item count is the smallest of three limits: length - 2, whole items in the input, and
    // the record's 32 slots. Length 40 claims 38 and gives 32; length 10 claims 8, but 20 bytes
    // hold (20 - 12) / 4 = 2. Length 1 must give 0 and not wrap around in the subtraction.
    const struct {
        const char *what;
        u16 length;
        u32 size;
        u32 want;
    } cases[] = {
        {"length 40 yields 32 items", 40, 12 + 38 * 4, 32},
        {"length 5", 5, 24, 3},
        {"length 2, no items", 2, 12, 0},
        {"length 1", 1, 12, 0},
        {"length claims more than the input", 10, 20, 2},
    };
    for (const auto &c : cases) {
        Bytes pkt = Sized(Cat({RtcpHead(1, 205, c.length), Be32(1), Be32(2)}), c.size);
        RtcpPacket rec;
        EXPECT_EQ(RtpHdrReadNack(pkt.data(), c.size, &rec), c.want) << c.what;
        // The return value counts items, not bytes, so 0 is also the answer for a valid packet
        // without items. Its SSRCs must still be filled in.
        EXPECT_EQ(rec.fb.mediaSsrc, 2u) << c.what;
        if (c.want > 0) {
            // The first item starts at offset 12, where the running pattern holds 12 and 13,
            // giving a pid of 0x0c0d when read most significant byte first.
            EXPECT_EQ(rec.fb.nack[0].pid, (12 << 8) | 13) << c.what;
        }
    }
    Bytes shortPkt = Sized(RtcpHead(1, 205, 3), 11);
    RtcpPacket rec;
    EXPECT_EQ(RtpHdrReadNack(shortPkt.data(), 11, &rec), 0u);
}

TEST(RtpHdrFeedback, NackWriterStopsAtCapacityAndAtTheRecord)
{
    RtcpPacket fb{};
    fb.fb.senderSsrc = 9;
    fb.fb.mediaSsrc = 10;
    for (u32 i = 0; i < RTCP_MAX_ITEMS; i++) {
        fb.fb.nack[i] = {static_cast<u16>(100 + i), static_cast<u16>(i)};
    }
    u8 out[200];
    EXPECT_EQ(RtpHdrWriteRtcpNack(out, 11, &fb, 3), 0u);
    // 23 bytes hold the 12-byte head and (23 - 12) / 4 = 2 whole items, so the third is left out
    // and 20 bytes are written.
    EXPECT_EQ(RtpHdrWriteRtcpNack(out, 23, &fb, 3), 20u);
    // The buffer could take 40 items, 172 bytes, but the record has only 32. The request must be
    // cut there or the writer would read behind the array.
    EXPECT_EQ(RtpHdrWriteRtcpNack(out, sizeof(out), &fb, 40), 12u + 32 * 4);
    ASSERT_EQ(RtpHdrWriteRtcpNack(out, sizeof(out), &fb, 3), 24u);
    EXPECT_EQ(out[0], 0x81);
    EXPECT_EQ(out[1], RTCP_PT_RTPFB);
    EXPECT_EQ(out[3], 5);
    Bytes exact(out, out + 24);
    RtcpPacket back;
    ASSERT_EQ(RtpHdrReadNack(exact.data(), 24, &back), 3u);
    EXPECT_EQ(back.fb.nack[2].pid, 102u);
    EXPECT_EQ(back.fb.nack[2].blp, 2u);
}

TEST(RtpHdrFeedback, TmmbWriterNeeds268BytesAndSkipsEmptySlots)
{
    RtcpPacket fb{};
    fb.fb.senderSsrc = 1;
    fb.fb.mediaSsrc = 2;
    // The used slots are spread over the first, a middle and the last index, with zeroed slots
    // between them, so a writer that stops at the first empty slot would lose items.
    fb.fb.tmmb[0] = {0x10, TmmbValue(10, 3000, 40)};
    fb.fb.tmmb[5] = {0x20, TmmbValue(3, 1000, 0)};
    fb.fb.tmmb[31] = {0x30, 7};
    Bytes out(268, 0xee);
    // The writer asks for room for a full record, 12 + 32 * 8 = 268 bytes, even though these three
    // items take only 36. The 0xee fill makes a partial write before the refusal visible.
    EXPECT_EQ(RtpHdrWriteRtcpTmmb(out.data(), 267, &fb, RTCP_FMT_TMMBR), 0u);
    EXPECT_EQ(out, Bytes(268, 0xee)) << "nothing written into 267 bytes";
    // Format 2 is neither of the two TMMB formats used here and is refused even with enough room.
    EXPECT_EQ(RtpHdrWriteRtcpTmmb(out.data(), 268, &fb, 2), 0u);
    ASSERT_EQ(RtpHdrWriteRtcpTmmb(out.data(), 268, &fb, RTCP_FMT_TMMBN), 36u);
    EXPECT_EQ(out[0], 0x84);
    EXPECT_EQ(out[3], 8);  // 2 x (items + 1)
    ASSERT_EQ(RtpHdrWriteRtcpTmmb(out.data(), 268, &fb, RTCP_FMT_TMMBR), 36u);
    EXPECT_EQ(out[0], 0x83);
    Bytes exact(out.begin(), out.begin() + 36);
    RtcpPacket back;
    ASSERT_EQ(RtpHdrReadTmmb(exact.data(), 36, &back), 3u);
    // Items are packed on the wire, so slot numbers do not survive the round trip: the entry from
    // slot 5 comes back in slot 1 and the one from slot 31 in slot 2.
    EXPECT_EQ(back.fb.tmmb[1].ssrc, 0x20u);
    EXPECT_EQ(back.fb.tmmb[2].value, 7u);
}

TEST(RtpHdrFeedback, TmmbReaderSkipsSsrcZeroAndStaysInItsInput)
{
    // Length 8 stands for (8 - 2) / 2 = 3 items. The middle one has SSRC 0 and is dropped, and the
    // third moves up into slot 1, so the result counts the items kept and not those on the wire.
    Bytes three = Cat({RtcpHead(3, 205, 8), Be32(1), Be32(2), Be32(0x10), Be32(5), Be32(0), Be32(6), Be32(0x30),
                       Be32(7)});
    RtcpPacket rec;
    ASSERT_EQ(RtpHdrReadTmmb(three.data(), static_cast<u32>(three.size()), &rec), 2u);
    EXPECT_EQ(rec.fb.tmmb[0].ssrc, 0x10u);
    EXPECT_EQ(rec.fb.tmmb[1].ssrc, 0x30u);
    EXPECT_EQ(rec.fb.tmmb[1].value, 7u);

    // The 28 bytes hold (28 - 12) / 8 = 2 items. The second has SSRC 0, which leaves a count of 1.
    Bytes claimsMore(three.begin(), three.begin() + 28);  // length says 3 items, 2 present
    EXPECT_EQ(RtpHdrReadTmmb(claimsMore.data(), 28, &rec), 1u);
    // Length 0 is smaller than the two SSRC words, so subtracting them must not wrap into a huge
    // item count.
    Bytes lengthZero = Sized(RtcpHead(3, 205, 0), 12);
    EXPECT_EQ(RtpHdrReadTmmb(lengthZero.data(), 12, &rec), 0u);
}

TEST(RtpHdrFeedback, TmmbRateInKbps)
{
    // The rate is the mantissa shifted left by the exponent: 1000 << 3 = 8000. 131071 << 20 does
    // not fit 32 bits and is held at 0xffffffff. In kbps the rows match bps / 1000 rounded down,
    // except for exponent 10, where the mantissa itself is expected: 3000, not 3072.
    const struct {
        u32 exponent;
        u32 mantissa;
        u32 bps;
        u32 kbps;
    } cases[] = {
        {10, 3000, 3072000, 3000},
        {3, 1000, 8000, 8},
        {0, 0, 0, 0},
        {0, 131071, 131071, 131},
        {63, 1, 0xffffffffu, 0xffffffffu / 1000},  // past 32 bits: held at the top
        {20, 131071, 0xffffffffu, 0xffffffffu / 1000},
    };
    for (const auto &c : cases) {
        // All nine overhead bits are set, so overhead that leaked into the mantissa would change
        // every expected rate.
        const u32 value = TmmbValue(c.exponent, c.mantissa, 0x1ff);
        EXPECT_EQ(RtpHdrTmmbBitrate(value), c.bps) << c.exponent << " " << c.mantissa;
        EXPECT_EQ(RtpHdrTmmbKbps(value), c.kbps) << c.exponent << " " << c.mantissa;
    }
}

TEST(RtpHdrFeedback, PliAndFirRoundTrip)
{
    RtcpPacket fb{};
    fb.fb.senderSsrc = 0x111;
    fb.fb.mediaSsrc = 0x222;
    fb.fb.fir = {0x333, 9, {1, 2, 3}};
    u8 out[20];
    EXPECT_EQ(RtpHdrWriteRtcpPli(out, 11, &fb), 0u);
    ASSERT_EQ(RtpHdrWriteRtcpPli(out, 12, &fb), 12u);
    // 0x81 is version 2 with format 1, and length 2 means 12 bytes: a PLI is just the feedback
    // head with nothing behind it.
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x81, 206, 0, 2}));
    RtcpPacket back;
    ASSERT_EQ(RtpHdrReadPli(out, 12, &back), 12u);
    EXPECT_EQ(back.fb.mediaSsrc, 0x222u);
    EXPECT_EQ(RtpHdrReadPli(out, 11, &back), 0u);

    // A FIR adds 8 bytes to the feedback head: the target SSRC at 12, then the sequence number at
    // 16 and three reserved bytes, which are carried through unchanged. That makes 20 bytes and a
    // length field of 4.
    EXPECT_EQ(RtpHdrWriteRtcpFir(out, 19, &fb), 0u);
    ASSERT_EQ(RtpHdrWriteRtcpFir(out, 20, &fb), 20u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x84, 206, 0, 4}));
    EXPECT_EQ(Bytes(out + 16, out + 20), (Bytes{9, 1, 2, 3}));
    ASSERT_EQ(RtpHdrReadFir(out, 20, &back), 20u);
    EXPECT_EQ(back.fb.fir.ssrc, 0x333u);
    EXPECT_EQ(back.fb.fir.seq, 9u);
    EXPECT_EQ(back.fb.fir.reserved[2], 3u);
    EXPECT_EQ(RtpHdrReadFir(out, 19, &back), 0u);

    // The buffer now holds the FIR. The two head readers accept it with fewer bytes than the
    // packet has: 12 for the feedback head and 4 for the common head, whatever follows.
    RtcpPacket head{};
    ASSERT_EQ(RtpHdrReadFbhdr(out, 12, &head), 12u);
    EXPECT_EQ(head.fb.senderSsrc, 0x111u);
    EXPECT_EQ(RtpHdrReadFbhdr(out, 11, &head), 0u);
    ASSERT_EQ(RtpHdrReadRtcphdr(out, 4, &head), 4u);
    EXPECT_EQ(head.common.version, 2u);
    EXPECT_EQ(head.common.count, 4u);
    EXPECT_EQ(head.common.pt, 206u);
    EXPECT_EQ(head.common.length, 4u);
    EXPECT_EQ(RtpHdrReadRtcphdr(out, 3, &head), 0u);
}

// ---- CTLN ----

TEST(RtpHdrCtln, WritesAndReadsItsItems)
{
    RtcpPacket rec{};
    rec.ctln.ssrc = 0xabc;
    for (u32 i = 0; i < RTCP_MAX_ITEMS; i++) {
        rec.ctln.items[i] = {0x1000 + i, static_cast<u8>(i + 1)};
    }
    // The extra 8 bytes leave room for a 33rd item. A request for 40 must therefore stop at 32
    // because of the record, not because the buffer is full.
    u8 out[12 + 32 * 8 + 8];
    EXPECT_EQ(RtpHdrWriteRtcpContinueLossNum(out, 11, 2, &rec), 0u);
    // 12 head bytes plus 8 per item: 27 bytes have room for (27 - 12) / 8 = 1 item, so 20 bytes
    // are written.
    EXPECT_EQ(RtpHdrWriteRtcpContinueLossNum(out, 27, 2, &rec), 20u);
    EXPECT_EQ(RtpHdrWriteRtcpContinueLossNum(out, sizeof(out), 40, &rec), 12u + 32 * 8);
    ASSERT_EQ(RtpHdrWriteRtcpContinueLossNum(out, sizeof(out), 2, &rec), 28u);
    EXPECT_EQ(Bytes(out, out + 12), Cat({{0x80, 204, 0, 6}, Be32(0xabc), {'C', 'T', 'L', 'N'}}));
    // An item is its SSRC, a one-byte count and three zero bytes that keep the next item on a word
    // boundary.
    EXPECT_EQ(Bytes(out + 12, out + 20), Cat({Be32(0x1000), {1, 0, 0, 0}}));
    Bytes exact(out, out + 28);
    RtcpPacket back;
    ASSERT_EQ(RtpHdrReadCtln(exact.data(), 28, &back), 2u);
    EXPECT_EQ(back.ctln.ssrc, 0xabcu);
    EXPECT_EQ(back.ctln.items[1].ssrc, 0x1001u);
    EXPECT_EQ(back.ctln.items[1].count, 2u);

    u8 list[8];
    EXPECT_EQ(RtpHdrWriteRtcpContinueLossNumList(list, 7, rec.ctln.items, 1), 0u);
    // Three items are asked for, but 8 bytes hold one. The list writer shortens the list like the
    // packet writer does, and gives 0 only when not even one item fits.
    EXPECT_EQ(RtpHdrWriteRtcpContinueLossNumList(list, 8, rec.ctln.items, 3), 8u);
    RtcpCtlnItem item;
    EXPECT_EQ(RtpHdrReadCtlnList(list, 7, &item), 0u);
    ASSERT_EQ(RtpHdrReadCtlnList(list, 8, &item), 8u);
    EXPECT_EQ(item.count, 1u);
}

TEST(RtpHdrCtln, OtherNamesShortInputAndOverlongCounts)
{
    // The first two packets have a complete item behind the head, so the name or the packet type
    // is the only reason for 0. Length 68 claims (68 - 2) / 2 = 33 items and the 276 bytes have
    // room for them, so 32 is the record's limit. Length 8 claims 3, but 20 bytes hold one.
    const struct {
        const char *what;
        Bytes pkt;
        u32 want;
    } cases[] = {
        {"name ABCD", Sized(Cat({RtcpHead(0, 204, 4), Be32(1), {'A', 'B', 'C', 'D'}}), 20), 0},
        {"not an APP packet", Sized(Cat({RtcpHead(0, 201, 4), Be32(1), {'C', 'T', 'L', 'N'}}), 20), 0},
        {"11 bytes", Sized(Cat({RtcpHead(0, 204, 4), Be32(1), {'C', 'T', 'L'}}), 11), 0},
        {"33 items claimed, 32 present", Sized(Cat({RtcpHead(0, 204, 68), Be32(1), {'C', 'T', 'L', 'N'}}), 12 + 33 * 8),
         32},
        {"3 claimed, 1 present", Sized(Cat({RtcpHead(0, 204, 8), Be32(1), {'C', 'T', 'L', 'N'}}), 20), 1},
    };
    for (const auto &c : cases) {
        RtcpPacket rec;
        EXPECT_EQ(RtpHdrReadCtln(c.pkt.data(), static_cast<u32>(c.pkt.size()), &rec), c.want) << c.what;
    }
}

// ---- ARQ, redirect, multiplex ----

TEST(RtpHdrArq, WritesReadsAndNeedsExactly84Bytes)
{
    // The mask is (5 << 1) | 1 = 11, bits 0, 1 and 3. Its bytes on the wire are checked below as a
    // plain 32-bit number.
    const RtpArq req = {RTP_ARQ_TYPE_REQUEST, 0, 0, 4711, (0x5u << 1) | 1};
    u8 out[84];
    EXPECT_EQ(RtpHdrWriteArq(out, 83, &req), 0u);
    ASSERT_EQ(RtpHdrWriteArq(out, 84, &req), 84u);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{1, 'A', 'R', 'Q', 0, 84}));
    EXPECT_EQ(Bytes(out + 32, out + 40), Cat({Be32(4711), Be32(11)}));
    // The output buffer starts uninitialised, so the writer itself must clear the unused tail;
    // otherwise stack contents would go out with the packet.
    EXPECT_EQ(Bytes(out + 40, out + 84), Bytes(44, 0));
    RtpArq back{};
    ASSERT_EQ(RtpHdrReadArq(out, 84, &back), 84u);
    EXPECT_EQ(back.type, RTP_ARQ_TYPE_REQUEST);
    EXPECT_EQ(back.firstSeq, 4711u);
    EXPECT_EQ(back.lossMask, 11u);

    const RtpArq probe = {RTP_ARQ_TYPE_PROBE, RTP_ARQ_PHASE_ECHO, 123456, 0, 0};
    ASSERT_EQ(RtpHdrWriteArq(out, 84, &probe), 84u);
    Bytes shortArq(out, out + 83);
    // Recognising a packet and reading it have different limits: the first four bytes are enough
    // to identify an ARQ packet, but the reader wants all 84. A positive check is therefore no
    // promise that the read succeeds.
    EXPECT_EQ(RtpHdrIsArq(shortArq.data(), 83), 1u);
    EXPECT_EQ(RtpHdrReadArq(shortArq.data(), 83, &back), 0u);
    ASSERT_EQ(RtpHdrReadArq(out, 84, &back), 84u);
    EXPECT_EQ(back.phase, RTP_ARQ_PHASE_ECHO);
    EXPECT_EQ(back.sendTime, 123456u);

    // One input for each way to fail: a type byte of 2, a wrong letter in the name, and too few
    // bytes to hold the name.
    const Bytes notArq[] = {{2, 'A', 'R', 'Q'}, {0, 'A', 'R', 'X'}, {0, 'A', 'R'}};
    for (const Bytes &b : notArq) {
        EXPECT_EQ(RtpHdrIsArq(b.data(), static_cast<u32>(b.size())), 0u);
    }
}

TEST(RtpHdrRedirect, WritesReadsAndNeedsAWholeHeader)
{
    // Address and port are passed in network byte order and come back the same way, so the
    // reader's results are compared without conversion. Port 5004 is 0x138c and must appear as
    // 0x13, 0x8c.
    const u32 addr = htonl(0x7f000005);
    const u16 port = htons(5004);
    u8 out[84];
    EXPECT_EQ(RtpHdrWriteRedirect(out, 83, addr, port, 0x21, 1, 0), 0u);
    ASSERT_EQ(RtpHdrWriteRedirect(out, 84, addr, port, 0x21, RTP_REDIRECT_STATE_SILENT, 0), 84u);
    EXPECT_EQ(Bytes(out, out + 18), (Bytes{'E', 'C', 'E', 'C', 0, 84, 0, 1, 127, 0, 0, 5, 0x13, 0x8c, 0, 0x21, 0, 0}));
    // The fields end at byte 18 and the other 66 bytes must be zero, although the buffer was not
    // initialised.
    EXPECT_EQ(Bytes(out + 18, out + 84), Bytes(66, 0));
    RtpRedirect rd{};
    ASSERT_EQ(RtpHdrReadRedirect(out, 84, &rd), 84u);
    EXPECT_EQ(rd.state, RTP_REDIRECT_STATE_SILENT);
    EXPECT_EQ(rd.address, addr);
    EXPECT_EQ(rd.port, port);
    EXPECT_EQ(rd.code, 0x21u);
    EXPECT_EQ(rd.reserved, 0u);
    Bytes shortHdr(out, out + 83);
    // As with ARQ, the marker alone identifies the packet, while reading needs the full 84 bytes.
    EXPECT_EQ(RtpHdrIsRedirect(shortHdr.data(), 83), 1u);
    EXPECT_EQ(RtpHdrReadRedirect(shortHdr.data(), 83, &rd), 0u);
    const Bytes other = Sized({'E', 'C', 'E', 'X'}, 84);
    EXPECT_EQ(RtpHdrReadRedirect(other.data(), 84, &rd), 0u);
}

TEST(RtpHdrMultiplex, PrefixByLength)
{
    // The prefix holds the low l bytes of the id: 0x12345 in two bytes is 23 45, so the reader
    // gets 0x2345 back. Length 5 can be written but reads as 0, and length 3 writes nothing.
    const struct {
        u32 l;
        u64 id;
        Bytes wire;
        u64 readBack;
    } cases[] = {
        {4, 261, {0, 0, 1, 5}, 261},
        {2, 0x12345, {0x23, 0x45}, 0x2345},
        {5, 0xaabbccddeeff11ull, {0xcc, 0xdd, 0xee, 0xff, 0x11}, 0},
        {3, 7, {}, 0},
    };
    for (const auto &c : cases) {
        u8 out[8] = {0};
        const u32 n = RtpHdrWriteMultiplex(out, sizeof(out), c.id, c.l);
        ASSERT_EQ(n, c.wire.size()) << c.l;
        EXPECT_EQ(Bytes(out, out + n), c.wire) << c.l;
        EXPECT_EQ(RtpHdrReadMultiplex(out, c.l, c.l), c.readBack) << c.l;
    }
    // The 40-bit prefix, most significant byte first.
    u8 five[5];
    ASSERT_EQ(RtpHdrWriteMultiplex(five, 5, 0x0102030405ull, 5), 5u);
    EXPECT_EQ(Bytes(five, five + 5), (Bytes{1, 2, 3, 4, 5}));
    // A four-byte prefix needs four bytes of room or input. With three, both functions return 0
    // and nothing is cut short.
    EXPECT_EQ(RtpHdrWriteMultiplex(five, 3, 1, 4), 0u);
    EXPECT_EQ(RtpHdrReadMultiplex(five, 3, 4), 0u);
}

// Every reader over every prefix of a valid packet: no read past the input
// (AddressSanitizer), and a result that never claims more than is there.
TEST(RtpHdrReaders, TruncatedInputsAreRefusedOrBounded)
{
    RtcpPacket rec = ReportRecord();
    u8 sr[100];
    ASSERT_EQ(RtpHdrWriteRtcpSR(sr, sizeof(sr), 3, &rec), 100u);
    // Length 40 matches the 164 bytes, (40 + 1) * 4, so the packet is valid at full size and the
    // shorter prefixes are wrong only in being cut off.
    const Bytes nack = Sized(Cat({RtcpHead(1, 205, 40), Be32(1), Be32(2)}), 164);
    const Bytes ctln = Sized(Cat({RtcpHead(0, 204, 10), Be32(1), {'C', 'T', 'L', 'N'}}), 44);
    const Bytes rtp = Sized(Cat({Bytes{0xb2, 0x60}, Bytes(18, 0), {0xbe, 0xde}, Be16(1)}), 40);
    for (u32 n = 0; n <= 164; n++) {
        RtcpPacket out;
        // The loop runs to the longest packet, 164 bytes, so each shorter one needs its own bound
        // before a prefix is taken from it.
        if (n <= sizeof(sr)) {
            Bytes b(sr, sr + n);
            const u32 got = RtpHdrReadSR(b.data(), n, &out);
            // An SR is read whole or not at all: its three blocks need 28 + 72 = 100 bytes, and a
            // shorter prefix must not give a partial result.
            EXPECT_TRUE(got == 0 || got == 100) << n;
            EXPECT_EQ(RtpHdrCheckRtcphdr(b.data(), n, nullptr), n == 100 ? 100u : 0u) << n;
        }
        {
            Bytes b(nack.begin(), nack.begin() + n);
            const u32 got = RtpHdrReadNack(b.data(), n, &out);
            // NACK items are useful one by one, so a cut packet yields those that are complete: 22
            // bytes give (22 - 12) / 4 = 2. From 140 bytes on the result stays at 32.
            EXPECT_EQ(got, n < 12 ? 0u : std::min(32u, (n - 12) / 4)) << n;
            // The results of these three calls are not checked; they run so that a read outside
            // the prefix would be caught.
            RtpHdrReadTmmb(b.data(), n, &out);
            RtpHdrReadFir(b.data(), n, &out);
            RtpHdrReadPli(b.data(), n, &out);
        }
        if (n <= ctln.size()) {
            Bytes b(ctln.begin(), ctln.begin() + n);
            EXPECT_EQ(RtpHdrReadCtln(b.data(), n, &out), n < 12 ? 0u : std::min(4u, (n - 12) / 8)) << n;
        }
        if (n <= rtp.size()) {
            Bytes b(rtp.begin(), rtp.begin() + n);
            u32 offset = 0;
            u32 size = 0;
            if (RtpHdrGetPayload(b.data(), n, &offset, &size) == 0) {
                EXPECT_LE(offset + size, n) << n;
            }
            // The extension starts at 12 + 8 = 20 and is 8 bytes long, so its length is 0 for
            // prefixes below 28 bytes and 8 from there on.
            EXPECT_LE(RtpHdrGetExtLen(b.data(), n), n) << n;
        }
    }
}

}  // namespace
