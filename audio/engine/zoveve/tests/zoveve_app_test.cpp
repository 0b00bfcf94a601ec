// The APP report: framing, both item encodings and the length checks made
// before any item is read.
#include <gtest/gtest.h>

#include <string.h>

#include "zoveve_test_support.h"

namespace {

// Builds a complete APP packet from a loss table. The version picks the item encoding and the
// subtype goes into the header; they are separate arguments, and the callers here pass the same
// number for both. The delay is fixed at 20, which the tests expect back.
ZovEVEPktBuf Packed(const ZovEVELossTable &t, u32 version, u16 endSn, const char *name, u8 subtype)
{
    u8 items[1000];
    i32 n = 0;
    EXPECT_EQ(0u, JVQ_ZovEVE_PackAppItems(&t, 20, items, &n, endSn, version));
    ZovEVEAppRecord app{};
    app.ucSubtype = subtype;
    // Copies the name without its terminator. The record was zeroed, so the unused name bytes stay
    // 0, as the validity check demands.
    memcpy(app.aucName, name, strlen(name));
    app.iDataLen = n;
    app.pucData = items;
    ZovEVEPktBuf b{};
    EXPECT_EQ(0u, JVQ_ZovEVE_Base_PackAPP(&b, &app, 0x11223344u));
    return b;
}

// Parses and validates b; the table, delay and end sequence it carried.
struct Parsed {
    // The presets differ from what the packets carry. A delay of 99 or an end sequence of 7 after
    // parsing therefore means that the field was not written.
    u32 result = 1;
    u32 valid = 0;
    ZovEVELossTable table{};
    u32 delay = 99;
    u16 endSn = 7;
    u8 subtype = 0;
};

Parsed Parse(const ZovEVEPktBuf &b)
{
    Parsed p;
    u8 data[2000];
    ZovEVEAppRecord app{};
    // The record needs a buffer before the check, which delivers the item bytes through it. The
    // buffer is local, so only the decoded values leave in p.
    app.pucData = data;
    p.result = JVQ_ZovEVE_CheckAppTypeValid(&b, &app, &p.valid);
    // Items are read only from a packet that passed the check. After a refusal the other fields
    // keep their presets, apart from valid.
    if (p.result == 0) {
        p.subtype = app.ucSubtype;
        EXPECT_EQ(0u, JVQ_ZovEVE_ParseAppItems(&p.table, &p.delay, &p.endSn, app.pucData, app.iDataLen, app.ucSubtype));
    }
    return p;
}

// Entry i counts bursts of i + 1 packets and the value is their total time at 20 ms a packet:
// three single losses give 60, one burst of 3 gives 60 and one of 5 gives 100. The last entry
// takes all longer ones, here a run of 30 packets, 600 ms.
ZovEVELossTable Sample()
{
    ZovEVELossTable t{};
    t.astLoss[0] = {3, 60};
    t.astLoss[2] = {1, 60};
    t.astLoss[4] = {1, 100};
    t.astRun[1] = {2, 80};
    t.astRun[9] = {1, 600};
    return t;
}

TEST(ZovEveApp, AnEmptyTableCarriesOnlyTheEndItem)
{
    const ZovEVEPktBuf b = Packed(ZovEVELossTable{}, 26, 4321, "S", 26);
    // 12 bytes of header and one 4-byte item. The length field counts 32-bit words less one, hence
    // 3 in the word below.
    ASSERT_EQ(16, b.iLen);
    EXPECT_EQ(0x9ACC0003u, zovtest::Be32(b.aucData));  // V=2, subtype 26, PT 204, length 3
    EXPECT_EQ(0x11223344u, zovtest::Be32(b.aucData + 4));
    EXPECT_EQ(0, memcmp(b.aucData + 8, "S\0\0\0", 4));
    const Parsed p = Parse(b);
    ASSERT_EQ(0u, p.result);
    EXPECT_EQ(1u, p.valid);
    EXPECT_EQ(20u, p.delay);
    EXPECT_EQ(4321, p.endSn);
}

TEST(ZovEveApp, BothEncodingsRoundTrip)
{
    const ZovEVELossTable t = Sample();
    // Full encoding: every entry; run entry 9 goes out with index 1 and
    // overwrites run entry 1 when read back.
    {
        const Parsed p = Parse(Packed(t, 26, 99, "S", 26));
        ASSERT_EQ(0u, p.result);
        for (int i : {0, 2, 4}) {
            EXPECT_EQ(t.astLoss[i].uiCnt, p.table.astLoss[i].uiCnt) << i;
            EXPECT_EQ(t.astLoss[i].uiValue, p.table.astLoss[i].uiValue) << i;
        }
        EXPECT_EQ(1u, p.table.astRun[1].uiCnt);
        EXPECT_EQ(600u, p.table.astRun[1].uiValue);
        u32 loss = 0;
        ASSERT_EQ(0u, CalculateLossRate(&p.table, &loss));
        // 60 + 60 + 100, the values of the three loss entries that came through.
        EXPECT_EQ(220u, loss);
    }
    // Compact encoding (version 27 and up): entries 0, 1 and the totals of 2..9.
    {
        const Parsed p = Parse(Packed(t, 31, 99, "L", 31));
        ASSERT_EQ(0u, p.result);
        EXPECT_EQ(31, p.subtype);
        EXPECT_EQ(3u, p.table.astLoss[0].uiCnt);
        // Entries 2 and 4 are merged into entry 2: counts 1 + 1, values 60 + 100. Entry 4
        // therefore reads back as 0, and run entry 9 comes back in entry 2.
        EXPECT_EQ(2u, p.table.astLoss[2].uiCnt);
        EXPECT_EQ(160u, p.table.astLoss[2].uiValue);
        EXPECT_EQ(0u, p.table.astLoss[4].uiCnt);
        EXPECT_EQ(2u, p.table.astRun[1].uiCnt);
        EXPECT_EQ(1u, p.table.astRun[2].uiCnt);
        EXPECT_EQ(99, p.endSn);
    }
}

TEST(ZovEveApp, ValidationAndLengthChecks)
{
    const ZovEVEPktBuf good = Packed(Sample(), 26, 500, "S", 26);
    struct Case {
        const char *name;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*edit)(ZovEVEPktBuf &);
        u32 result;
        u32 valid;
    };
    // Each row names one change, then the expected result and valid flag. A length field of 0xFFFF
    // claims 65536 words, 262144 bytes, far more than iLen. The cut at 11 bytes is one short of
    // the 12-byte header.
    const Case cases[] = {
        {"as built", [](ZovEVEPktBuf &) {}, 0, 1},
        {"name L", [](ZovEVEPktBuf &b) { b.aucData[8] = 'L'; }, 0, 1},
        {"name with a second byte", [](ZovEVEPktBuf &b) { b.aucData[9] = 'X'; }, 1, 0},
        {"name T", [](ZovEVEPktBuf &b) { b.aucData[8] = 'T'; }, 1, 0},
        {"subtype 25", [](ZovEVEPktBuf &b) { b.aucData[0] = static_cast<u8>(0x80 | 25); }, 1, 0},
        {"subtype 31", [](ZovEVEPktBuf &b) { b.aucData[0] = static_cast<u8>(0x80 | 31); }, 0, 1},
        {"packet type 205", [](ZovEVEPktBuf &b) { b.aucData[1] = 205; }, 1, 0},
        {"version 1", [](ZovEVEPktBuf &b) { b.aucData[0] = static_cast<u8>(0x40 | 26); }, 1, 0},
        // The length field names more data than was received.
        {"data beyond the packet", [](ZovEVEPktBuf &b) { b.aucData[3] = static_cast<u8>(b.aucData[3] + 1); }, 1, 0},
        {"length field 0xFFFF", [](ZovEVEPktBuf &b) { b.aucData[2] = b.aucData[3] = 0xFF; }, 1, 0},
        {"cut inside the header", [](ZovEVEPktBuf &b) { b.iLen = 11; }, 1, 0},
        {"cut inside the items", [](ZovEVEPktBuf &b) { b.iLen -= 2; }, 1, 0},
        {"nothing received", [](ZovEVEPktBuf &b) { b.iLen = 0; }, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so that the edits do not add up.
        ZovEVEPktBuf b = good;
        c.edit(b);
        const Parsed p = Parse(b);
        EXPECT_EQ(c.result, p.result);
        EXPECT_EQ(c.valid, p.valid);
    }
}

TEST(ZovEveApp, ItemParsingEdges)
{
    // A length field of 2: no data, table empty, delay and end sequence kept.
    {
        ZovEVEPktBuf b = Packed(Sample(), 26, 500, "S", 26);
        // (2 + 1) * 4 = 12 bytes, just the header. iLen is left longer than that, and the packet
        // is still accepted.
        b.aucData[2] = 0;
        b.aucData[3] = 2;
        const Parsed p = Parse(b);
        ASSERT_EQ(0u, p.result);
        EXPECT_EQ(99u, p.delay);
        EXPECT_EQ(7, p.endSn);
        EXPECT_EQ(0u, p.table.astLoss[0].uiCnt);
    }
    // A word of kind 11 is skipped and the following words still count;
    // a trailing partial word reads no byte past the data.
    {
        // The top two bits give the kind. The second word is a loss item: entry 1 from bit 26,
        // count 2 from bit 14, value 80 in the low bits. The third, of kind 10, is the end item:
        // delay 20 from bit 22 and end sequence 77 from bit 6.
        const u32 words[] = {0xC0000000u | 12345u, (1u << 26) | (2u << 14) | 80u, 0x80000000u | (20u << 22) | (77u << 6)};
        u8 data[16];
        memset(data, 0xEE, sizeof(data));
        for (int i = 0; i < 3; i++) {
            for (int k = 0; k < 4; k++) {
                // Items lie low byte first in the data, unlike the big-endian RTCP header.
                data[4 * i + k] = static_cast<u8>(words[i] >> (8 * k));
            }
        }
        // Passed in without an initialiser, so the parser has to clear the table itself. The
        // second parse below reuses it with the entries of the first.
        ZovEVELossTable t;
        u32 delay = 0;
        u16 endSn = 0;
        ASSERT_EQ(0u, JVQ_ZovEVE_ParseAppItems(&t, &delay, &endSn, data, 12, 26));
        EXPECT_EQ(2u, t.astLoss[1].uiCnt);
        EXPECT_EQ(80u, t.astLoss[1].uiValue);
        EXPECT_EQ(77, endSn);
        EXPECT_EQ(20u, delay);
        // 13 bytes: the 0xEE bytes behind the 13th are not read.
        data[12] = 0x05;
        // The lone byte counts as the word 0x00000005: loss entry 0, count 0, value 5. Had the
        // bytes behind it been read, the word would be 0xEEEEEE05, whose top bits 11 make it a
        // skipped kind, and the value would not be 5.
        ASSERT_EQ(0u, JVQ_ZovEVE_ParseAppItems(&t, &delay, &endSn, data, 13, 26));
        EXPECT_EQ(5u, t.astLoss[0].uiValue);
        EXPECT_EQ(0u, t.astLoss[0].uiCnt);
    }
}

TEST(ZovEveApp, PackingRefusesOversizedData)
{
    // One byte more than the largest accepted length, so the refused length still describes memory
    // that exists.
    u8 data[1989] = {};
    ZovEVEAppRecord app{};
    app.ucSubtype = 26;
    app.aucName[0] = 'S';
    app.pucData = data;
    ZovEVEPktBuf b{};
    // The exact limit: 1988 bytes of data and 12 of header make 2000. One byte more is refused
    // with 1.
    app.iDataLen = 1988;
    EXPECT_EQ(0u, JVQ_ZovEVE_Base_PackAPP(&b, &app, 1));
    EXPECT_EQ(2000, b.iLen);
    app.iDataLen = 1989;
    EXPECT_EQ(1u, JVQ_ZovEVE_Base_PackAPP(&b, &app, 1));
    EXPECT_EQ(1u, JVQ_ZovEVE_Base_PackAPP(nullptr, &app, 1));
}

}  // namespace
