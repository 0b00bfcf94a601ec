// The RS encoder's group rules at the packet level: what closes a group,
// how many check packets follow, how the last data packet is marked, and
// what it does with packets it cannot protect.
#include <gtest/gtest.h>

#include "ec_rs_code.h"
#include "fec_test_support.h"

using namespace fectest;

namespace {

constexpr u32 kChn = 3;

bool IsCheck(const Bytes &p) { return p.size() > 14 && p[12] == 0x06 && p[13] == 0xAC; }

// A single NAL unit of n bytes with header byte head.
Bytes Unit(size_t n, u8 head)
{
    Bytes b(n);
    b[0] = head;
    for (size_t i = 1; i < n; ++i) {
        b[i] = static_cast<u8>(i * 7 + head);
    }
    return b;
}

} // namespace

TEST(EcRsEncoder, GroupCloseCheckCountAndLastPacketMarks)
{
    struct Case {
        const char *name;
        u32 refType;
        u32 chkNum;       // configured check number
        size_t frames;    // 300-byte P slices of one frame, the marker on the last
        size_t wantChecks;
        u8 wantByte1;     // RS header byte 1 of the last check
    };
    const Case cases[] = {
        // The marker closes the group when refType is not 5: 4 of 10 with
        // 2t 4 send floor(4 * 4 / 10) + 1 = 2.
        { "4 of 10 closed by the marker", 3, 4, 4, 2, 0x42 },
        // A full group of 10 with check number 3: 2t 4, three sent.
        { "odd check number", 5, 3, 10, 3, 0x43 },
        // Check number 0: nothing is coded.
        { "no checks in the selected set", 3, 0, 10, 0, 0 },
    };
    for (const Case &c : cases) {
        Pool pool(64);
        {
            tagEcEncInitParams p = EncParams(kChn, 2, VID_EC_MODE_RS);
            p.udwNpfChkNum = c.chkNum;
            p.udwLpfDataNum = p.udwMpfDataNum = p.udwSpfDataNum = 10;
            p.udwLpfChkNum = p.udwMpfChkNum = p.udwSpfChkNum = c.chkNum;
            p.uwSliceLen = 1456;
            EncChan enc(pool, p);
            ASSERT_EQ(0u, enc.initRc) << c.name;
            for (size_t f = 0; f < c.frames; ++f) {
                EXPECT_EQ(0u, enc.Feed(Rtp(static_cast<u16>(100 + f), 3000, f + 1 == c.frames, Unit(300, 0x41)),
                                       c.refType))
                    << c.name;
            }
            size_t checks = 0, data = 0;
            for (const Bytes &s : enc.sent) {
                checks += IsCheck(s) ? 1 : 0;
                data += IsCheck(s) ? 0 : 1;
            }
            EXPECT_EQ(c.frames, data) << c.name;
            EXPECT_EQ(c.wantChecks, checks) << c.name;
            for (size_t i = 0; i < enc.sent.size(); ++i) {
                EXPECT_EQ(static_cast<u16>(100 + i), Seq(enc.sent[i])) << c.name << ": numbered in order";
            }
            if (c.wantChecks != 0) {
                ASSERT_EQ(c.frames + c.wantChecks, enc.sent.size()) << c.name;
                const Bytes &lastData = enc.sent[c.frames - 1];
                const Bytes &lastChk = enc.sent.back();
                EXPECT_FALSE(Marker(lastData)) << c.name << ": frame end moves to the check";
                EXPECT_EQ(0x21, lastData[12]) << c.name << ": nal_ref_idc 1 marks the group's last";
                EXPECT_EQ(0x41, enc.sent[0][12]) << c.name;
                EXPECT_TRUE(Marker(lastChk)) << c.name;
                size_t n = lastChk.size();
                EXPECT_EQ(0x80, lastChk[n - 1]) << c.name;
                EXPECT_EQ(c.wantByte1, lastChk[n - 7]) << c.name;
                EXPECT_EQ(c.frames, lastChk[n - 2]) << c.name << ": k'";
                EXPECT_EQ(1, lastChk[n - 5] & 1) << c.name << ": last check bit";
            }
        }
        EXPECT_EQ(pool.Size(), pool.Free()) << c.name;
    }
}

TEST(EcRsEncoder, StapAClosesTheGroupAndLeavesUnprotected)
{
    Pool pool(64);
    {
        EncChan enc(pool, EncParams(kChn, 2, VID_EC_MODE_RS));
        ASSERT_EQ(0u, enc.initRc);
        EXPECT_EQ(0u, enc.Feed(Rtp(10, 0, false, Unit(300, 0x41))));
        EXPECT_EQ(0u, enc.Feed(Rtp(11, 0, false, Unit(300, 0x41))));
        Bytes stap = { 0x78, 0, 4, 0x67, 1, 2, 3, 0, 2, 0x68, 9 };
        EXPECT_EQ(VID_EC_ERR_RS_PACKET, enc.Feed(Rtp(12, 0, false, stap)));
        // Two data packets, their group's checks (floor(4 * 2 / 10) + 1 = 1),
        // then the STAP-A as it came, renumbered.
        ASSERT_EQ(4u, enc.sent.size());
        EXPECT_TRUE(IsCheck(enc.sent[2]));
        EXPECT_EQ(stap, Payload(enc.sent[3]));
        EXPECT_EQ(13u, Seq(enc.sent[3]));
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

TEST(EcRsDecoder, MalformedCheckPacketsAreGivenBackAndCounted)
{
    auto checkUnit = [](u8 idx, u8 chk, u8 k) {
        EcRsHeader h{};
        h.ucSentNum = 4;
        h.ucChkNum = chk;
        h.ucIdx = idx;
        h.ucGroupPktNum = k;
        Bytes parity(20, 0x5A);
        Bytes nal(64);
        size_t n = EcRsChkNalWrite(nal.data(), nal.size(), false, parity.data(), 20, h);
        nal.resize(n);
        return nal;
    };
    struct Case {
        const char *name;
        Bytes nal;
        u32 rc;
    };
    Bytes shortSize = checkUnit(0, 4, 2);
    shortSize[2] -= 1;  // size byte one short of the unit
    const Case cases[] = {
        { "size that does not match the unit", shortSize, VID_EC_ERR_CHECK_PKT },
        { "k' above 40", checkUnit(0, 4, 41), VID_EC_ERR_CHECK_BUF },
        { "j not below 2t", checkUnit(4, 4, 2), 0 },
        { "SEI header only", { 0x06, 0xAC }, VID_EC_ERR_CHECK_PKT },
    };
    for (const Case &c : cases) {
        Pool pool(16);
        {
            DecChan dec(pool, DecParams(kChn, 2));
            ASSERT_EQ(0u, dec.initRc);
            EXPECT_EQ(c.rc, dec.Feed(Rtp(5, 0, false, c.nal))) << c.name;
            EXPECT_EQ(1u, dec.returned) << c.name;
            EXPECT_TRUE(dec.sent.empty()) << c.name;
            EXPECT_EQ(1u, dec.Status().audwEventCnt[VID_ECDEC_EVT_CHECK_PKT_ERR]) << c.name;
        }
        EXPECT_EQ(pool.Size(), pool.Free()) << c.name;
    }
}
