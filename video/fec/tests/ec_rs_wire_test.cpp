// The RS check packet's wire format: the RS header's bits, the SEI body with
// its size bytes and emulation prevention, and the reader's refusals.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ec_rs_code.h"

namespace {

using Bytes = std::vector<uint8_t>;

// No field is zero, so one that the writer or reader drops cannot pass as a match.
EcRsHeader SampleHeader() {
    EcRsHeader h{};
    h.ucMarkParity = 0x5A;
    h.ucSentNum = 3;
    h.ucChkNum = 4;
    h.ucIdx = 2;
    h.bLast = 1;
    h.bFrameEnd = 1;
    h.ucNalRefIdc = 3;
    h.ucGroupNo = 9;
    h.usLenParity = 0xBEEF;
    h.ucGroupPktNum = 10;
    return h;
}

// Compares member by member, so padding bytes in the struct cannot affect the result.
bool SameHeader(const EcRsHeader &a, const EcRsHeader &b) {
    return a.ucMarkParity == b.ucMarkParity && a.ucSentNum == b.ucSentNum && a.ucChkNum == b.ucChkNum &&
           a.ucIdx == b.ucIdx && a.bLast == b.bLast && a.bFrameEnd == b.bFrameEnd &&
           a.ucNalRefIdc == b.ucNalRefIdc && a.ucGroupNo == b.ucGroupNo && a.usLenParity == b.usLenParity &&
           a.ucGroupPktNum == b.ucGroupPktNum;
}

TEST(EcRsWire, HeaderBytesCarryEachField) {
    uint8_t out[EC_RS_HEAD_LEN];
    // The length parity goes high byte first, as 0xBE then 0xEF. In byte 3 the group number fills
    // the high nibble, and the two flags with ref 3 set all four low bits.
    EcRsHeaderWrite(out, SampleHeader());
    // three of four checks sent: byte 1 is 0x43; byte 3 = last | end | ref 3 | group 9
    EXPECT_EQ((Bytes{0x5A, 0x43, 0x02, 0x9F, 0xBE, 0xEF, 0x0A}), Bytes(out, out + EC_RS_HEAD_LEN));
    EcRsHeader back{};
    ASSERT_EQ(0u, EcRsHeaderRead(out, sizeof(out), &back));
    EXPECT_TRUE(SameHeader(SampleHeader(), back));
}

TEST(EcRsWire, HeaderReaderRefusesIndexesAndCountsOutsideTheGroup) {
    // The wanted codes tell the refusals apart: 1 for a check index or check count that makes no
    // sense, 0x84000020 for too many data packets, 0x84000000 for too few bytes. The neighbours 40
    // and 41 pin the limit, and six bytes is one less than the header needs.
    struct Case {
        const char *what;
        Bytes bytes;
        uint32_t want;
    } cases[] = {
        {"j equal to 2t", {0, 0x44, 4, 0, 0, 0, 10}, 1},
        {"j far past 2t", {0, 0x44, 255, 0, 0, 0, 10}, 1},
        {"2t of 0", {0, 0x00, 0, 0, 0, 0, 10}, 1},
        {"k' of 41", {0, 0x44, 1, 0, 0, 0, 41}, 0x84000020u},
        {"k' of 40", {0, 0x44, 1, 0, 0, 0, 40}, 0},
        {"six bytes", {0, 0x44, 1, 0, 0, 0}, 0x84000000u},
    };
    for (const Case &c : cases) {
        EcRsHeader h{};
        EXPECT_EQ(c.want, EcRsHeaderRead(c.bytes.data(), c.bytes.size(), &h)) << c.what;
    }
}

// A 3 after two zeros is not a hit, because that is the escape byte itself: 0 0 1 is found, 0 0 3
// 1 is not.
bool HasStartCodePrefix(const Bytes &b) {
    for (size_t i = 2; i < b.size(); ++i) {
        if (b[i - 2] == 0 && b[i - 1] == 0 && b[i] <= 2) {
            return true;
        }
    }
    return false;
}

TEST(EcRsWire, CheckNalRoundTripsForBothCodecs) {
    std::mt19937 rng(11);
    // lengths about the size bytes' 255 steps; zero runs force escapes
    for (bool h265 : {false, true}) {
        // The size counts the seven header bytes too: 247 gives 254 in one size byte, 248 gives
        // 255 as FF 00, 249 gives FF 01, and 503 gives 510 as FF FF 00.
        for (uint32_t L : {1u, 247u, 248u, 249u, 503u, 1200u, 2036u}) {
            SCOPED_TRACE(testing::Message() << (h265 ? "H.265" : "H.264") << " L " << L);
            Bytes parity(L);
            for (size_t i = 0; i < L; ++i) {
                // Four zeros, then three bytes from 0 to 3, the values that need an escape after
                // two zeros.
                parity[i] = (i % 7 < 4) ? 0 : static_cast<uint8_t>(rng() % 4);
            }
            EcRsHeader h = SampleHeader();
            // Zero bytes in the header can join zeros beside them, so escaping the parity alone
            // would not be enough.
            h.ucMarkParity = 0;
            h.usLenParity = 0x0001;
            Bytes wire(2 * EC_RS_MAX_SYM_LEN);
            const size_t n = EcRsChkNalWrite(wire.data(), wire.size(), h265, parity.data(), L, h);
            ASSERT_GT(n, 0u);
            wire.resize(n);
            EXPECT_FALSE(HasStartCodePrefix(wire));
            EXPECT_EQ(h265 ? 0x4E : 0x06, wire[0]);
            // The H.265 NAL header is two bytes long, which moves the payload type from index 1 to
            // index 2.
            EXPECT_EQ(h265 ? 0xAD : 0xAC, wire[h265 ? 2 : 1]);
            EXPECT_EQ(0x80, wire.back());
            uint32_t len = static_cast<uint32_t>(n);
            const uint8_t *p = nullptr;
            uint32_t pl = 0;
            EcRsHeader back{};
            // A refusal must end the test here, since p may still be null and is read through
            // below.
            ASSERT_EQ(0u, EcRsChkNalRead(wire.data(), &len, h265, &p, &pl, &back));
            ASSERT_EQ(L, pl);
            EXPECT_EQ(parity, Bytes(p, p + pl));
            EXPECT_TRUE(SameHeader(h, back));
        }
    }
}

TEST(EcRsWire, CheckNalReaderRefusesMalformedUnits) {
    const Bytes parity(300, 0x11);
    Bytes good(1024);
    const size_t n = EcRsChkNalWrite(good.data(), good.size(), false, parity.data(), 300, SampleHeader());
    ASSERT_GT(n, 0u);
    good.resize(n);
    // every truncation is refused, never read past
    for (size_t cut = 0; cut < n; ++cut) {
        // The copy is exactly as long as the cut, so a read past it leaves the allocation instead
        // of landing on the rest of the good unit.
        Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        uint32_t len = static_cast<uint32_t>(cut);
        const uint8_t *p = nullptr;
        uint32_t pl = 0;
        EcRsHeader h{};
        EXPECT_EQ(0x84000000u, EcRsChkNalRead(b.data(), &len, false, &p, &pl, &h)) << "cut at " << cut;
    }
    struct Case {
        const char *what;
        Bytes nal;
    } cases[] = {
        {"size one short", {0x06, 0xAC, 7, 1, 0x41, 0, 0x01, 0, 0, 1, 0x80, 0x80}},
        {"size one long", {0x06, 0xAC, 9, 1, 0x41, 0, 0x01, 0, 0, 1, 0x80}},
        {"size below the RS header", {0x06, 0xAC, 3, 1, 2, 3, 0x80}},
        {"size bytes run to the end", {0x06, 0xAC, 255, 255, 255}},
        {"empty", {}},
    };
    for (Case &c : cases) {
        // For the empty unit the length is 0 and data() may be null, so the reader has to refuse
        // before touching a byte.
        uint32_t len = static_cast<uint32_t>(c.nal.size());
        const uint8_t *p = nullptr;
        uint32_t pl = 0;
        EcRsHeader h{};
        EXPECT_EQ(0x84000000u, EcRsChkNalRead(c.nal.data(), &len, false, &p, &pl, &h)) << c.what;
    }
}

TEST(EcRsWire, EscapingAndUnescapingAreInverse) {
    struct Case {
        // After two zeros a byte of 0 to 3 gets a 3 put before it, and the zero count starts
        // again, so five zeros take two escapes. A raw 3 is escaped as well, or unescaping would
        // drop it; a 4 passes unchanged.
        Bytes raw, wire;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 3, 0}},
        {{0, 0, 1, 0, 0, 2}, {0, 0, 3, 1, 0, 0, 3, 2}},
        {{0, 0, 4}, {0, 0, 4}},
        {{0, 0, 3}, {0, 0, 3, 3}},
        {{0, 0, 0, 0, 0}, {0, 0, 3, 0, 0, 3, 0}},
    };
    for (const Case &c : cases) {
        Bytes out(16);
        const size_t n = EcRsEscape(out.data(), out.size(), c.raw.data(), c.raw.size());
        out.resize(n);
        EXPECT_EQ(c.wire, out);
        // Unescaping works in place and returns the shorter length.
        const size_t m = EcRsUnescape(out.data(), out.size());
        out.resize(m);
        EXPECT_EQ(c.raw, out);
    }
    // Eight zeros need three escapes, 11 bytes in all, so a buffer of the raw size is too small
    // and the result is 0.
    const Bytes zeros(8, 0);
    Bytes small(8);
    EXPECT_EQ(0u, EcRsEscape(small.data(), small.size(), zeros.data(), zeros.size()));
}

} // namespace
