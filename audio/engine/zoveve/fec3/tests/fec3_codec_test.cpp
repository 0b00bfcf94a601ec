// The FR encoder and decoder on the map's first row: which FR packets a
// block gives and when, the flush of an unfinished block, recovery from
// parities (also when a group waits for a second member), and FR packets
// that do not add up.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fec3_internal.h"

namespace {

constexpr u8 kMediaPt = 111;
constexpr u8 kRedPt = 127;

std::vector<u8> Media(u16 sn, size_t len)
{
    std::vector<u8> d = {0x80, kMediaPt, static_cast<u8>(sn >> 8), static_cast<u8>(sn), 0, 1, static_cast<u8>(sn >> 8),
                         static_cast<u8>(sn), 0xAB, 0xCD, 0xEF, 0x01};
    for (size_t i = 0; i < len; ++i) {
        d.push_back(static_cast<u8>(sn * 13u + i));
    }
    return d;
}

size_t LenOf(u16 sn) { return 20 + (sn * 7u) % 50; }

class Fec3Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(FEC3_OK, Fec3EncodeInit(enc.get()));
        ASSERT_EQ(FEC3_OK, Fec3DecodeInit(dec.get()));
    }
    void TearDown() override
    {
        Fec3EncodeRelease(enc.get());
        Fec3DecodeRelease(dec.get());
    }
    // Encodes one media packet and returns the FR packets handed out.
    std::vector<std::vector<u8>> Encode(u16 sn)
    {
        const auto m = Media(sn, LenOf(sn));
        EXPECT_EQ(FEC3_OK, Fec3EncodeProcess(enc.get(), m.data(), static_cast<i32>(m.size())));
        std::vector<std::vector<u8>> out;
        const i32 n = Fec3GetEncodeOut(enc.get(), frs.get(), static_cast<i32>(FEC3_OUT_MAX), kRedPt);
        for (i32 i = 0; i < n; ++i) {
            out.emplace_back(frs[i].aucData, frs[i].aucData + frs[i].iLength);
        }
        return out;
    }
    // Decodes one FR packet and returns the media packets handed out.
    std::vector<std::vector<u8>> Decode(const std::vector<u8> &fr)
    {
        Fec3MediaPacket out[FEC3_DEC_OUT_MAX];
        const i32 n = Fec3DecodeProcess(dec.get(), fr.data(), static_cast<i32>(fr.size()), out,
                                        static_cast<i32>(FEC3_DEC_OUT_MAX));
        std::vector<std::vector<u8>> got;
        for (i32 i = 0; i < n; ++i) {
            got.emplace_back(out[i].aucData, out[i].aucData + out[i].usLength);
        }
        return got;
    }
    std::vector<std::vector<u8>> Block100()
    {
        std::vector<std::vector<u8>> all;
        for (u16 sn = 100; sn <= 103; ++sn) {
            for (auto &fr : Encode(sn)) {
                all.push_back(fr);
            }
        }
        return all;
    }

    std::unique_ptr<Fec3Encoder> enc = std::make_unique<Fec3Encoder>();
    std::unique_ptr<Fec3Decoder> dec = std::make_unique<Fec3Decoder>();
    std::unique_ptr<Fec3FrPacket[]> frs = std::make_unique<Fec3FrPacket[]>(FEC3_OUT_MAX);
};

u16 Le16(const u8 *p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 Le32(const u8 *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

TEST_F(Fec3Test, RowZeroBuildsEachFrPacketWhenItsLastMemberArrives)
{
    EXPECT_TRUE(Encode(100).empty());
    const auto after101 = Encode(101);
    ASSERT_EQ(1u, after101.size());
    EXPECT_TRUE(Encode(102).empty());
    const auto after103 = Encode(103);
    ASSERT_EQ(2u, after103.size());

    // FR packet 0: flagged copies of 100 and 101, the second marked last.
    const std::vector<u8> &fr0 = after101[0];
    EXPECT_EQ(kRedPt, fr0[1] & 0x7F);
    EXPECT_EQ(1u, Fec3Be16(&fr0[2]));
    EXPECT_EQ(0xABCDEF01u, Fec3Be32(&fr0[8]));
    u32 w = Le16(&fr0[12]);
    EXPECT_EQ(0u, w & (FEC3_SUB_LAST | FEC3_SUB_PARITY));
    EXPECT_NE(0u, w & FEC3_SUB_FLAGGED);
    EXPECT_EQ(LenOf(100), (w >> 3) & 0x1FF);
    EXPECT_EQ(100u, Le16(&fr0[14]));
    const size_t second = 12 + 8 + LenOf(100);
    w = Le16(&fr0[second]);
    EXPECT_EQ(FEC3_SUB_LAST, w & (FEC3_SUB_LAST | FEC3_SUB_PARITY));
    EXPECT_EQ(101u, Le16(&fr0[second + 2]));
    EXPECT_EQ(second + 8 + LenOf(101), fr0.size());

    // FR packet 1 (102, 103, not flagged) and 2 (parities 100^102, 101^103).
    EXPECT_EQ(2u, Fec3Be16(&after103[0][2]));
    EXPECT_EQ(0u, Le16(&after103[0][12]) & FEC3_SUB_FLAGGED);
    const std::vector<u8> &fr2 = after103[1];
    EXPECT_EQ(3u, Fec3Be16(&fr2[2]));
    const u32 p0 = Le32(&fr2[12]);
    EXPECT_EQ(FEC3_SUB_PARITY, p0 & 3u);
    EXPECT_EQ(std::max(LenOf(100), LenOf(102)), (p0 >> 3) & 0x1FF);
    EXPECT_EQ(LenOf(100) ^ LenOf(102), (p0 >> 12) & 0x1FF);
    EXPECT_EQ(0xA000u >> 5, p0 >> 21);
    EXPECT_EQ(100u, Le32(&fr2[16]));
}

TEST_F(Fec3Test, FrPacketsZeroAndTwoRecoverTheWholeBlock)
{
    const auto frs = Block100();
    ASSERT_EQ(3u, frs.size());
    // Media keep the FR packet's payload type; the rest is as sent.
    auto want = [](u16 sn) {
        std::vector<u8> m = Media(sn, LenOf(sn));
        m[1] = kRedPt;
        return m;
    };
    auto got = Decode(frs[0]);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(want(100), got[0]);
    EXPECT_EQ(want(101), got[1]);
    // Rebuilt with their lengths, timestamps and payloads.
    got = Decode(frs[2]);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(want(102), got[0]);
    EXPECT_EQ(want(103), got[1]);
    // FR packet 1 then brings nothing new.
    EXPECT_TRUE(Decode(frs[1]).empty());
    EXPECT_EQ(1u, dec->ulFlaggedCount);
    EXPECT_EQ(2u, dec->ulUnflaggedCount);
}

TEST_F(Fec3Test, AGroupMissingTwoMembersWaitsAndIsRebuiltWhenOneArrives)
{
    const auto frs = Block100();
    EXPECT_TRUE(Decode(frs[2]).empty());
    EXPECT_EQ(4u, Decode(frs[0]).size());  // 100, 101 and the rebuilt 102, 103
}

// Media are found by sequence number: copies of 132 and 133 take the
// cache slots of 100 and 101, and the groups that name 100 and 101 rebuild
// them from 102 and 103 instead of using what now sits in those slots.
TEST_F(Fec3Test, ASlotTakenByALaterPacketNeverStandsForAGroupMember)
{
    const auto frs = Block100();
    EXPECT_TRUE(Decode(frs[2]).empty());
    std::vector<u8> fr(frs[0].begin(), frs[0].begin() + 12);
    for (u16 sn : {132, 133}) {
        const size_t len = LenOf(static_cast<u16>(sn - 32));
        const u16 word = static_cast<u16>((sn == 133 ? FEC3_SUB_LAST : 0u) | (len << 3) | FEC3_SUB_FLAGGED);
        const u8 hdr[8] = {static_cast<u8>(word), static_cast<u8>(word >> 8), static_cast<u8>(sn),
                           static_cast<u8>(sn >> 8), 1, 2, 3, 4};
        fr.insert(fr.end(), hdr, hdr + 8);
        fr.insert(fr.end(), len, static_cast<u8>(0x5A));
    }
    EXPECT_EQ(2u, Decode(fr).size());
    const auto got = Decode(frs[1]);
    ASSERT_EQ(4u, got.size());
    for (size_t k = 0; k < 2; ++k) {
        std::vector<u8> want = Media(static_cast<u16>(100 + k), LenOf(static_cast<u16>(100 + k)));
        want[1] = kRedPt;
        EXPECT_EQ(want, got[2 + k]) << k;
    }
}

// An FR packet of 33 parity groups, each over positions 0 and 1 of its
// own block (both missing): 32 wait in the cache, the 33rd is dropped, and
// no waiting group is overwritten by it.
TEST_F(Fec3Test, AFullParityCacheDropsFurtherGroupsAndKeepsTheWaitingOnes)
{
    const std::vector<u8> header = Block100()[0];
    auto put32 = [](std::vector<u8> &v, u32 x) {
        for (int k = 0; k < 4; ++k) {
            v.push_back(static_cast<u8>(x >> (8 * k)));
        }
    };
    std::vector<u8> fr(header.begin(), header.begin() + 12);
    for (u32 g = 0; g < 33; ++g) {
        const u32 base = 1000 + 2 * g;
        // Members of one payload byte each: the parity byte is their XOR.
        const u32 word = (g == 32 ? FEC3_SUB_LAST : 0u) | FEC3_SUB_PARITY | (1u << 3) | (0u << 12) | (0xC000u << 16);
        put32(fr, word);
        put32(fr, base);
        put32(fr, (base * 10) ^ ((base + 1) * 10));
        fr.push_back(static_cast<u8>(base ^ (base + 1)));
    }
    EXPECT_TRUE(Decode(fr).empty());
    auto copy = [&](u16 sn) {
        std::vector<u8> d(header.begin(), header.begin() + 12);
        const u16 w = static_cast<u16>(FEC3_SUB_LAST | (1u << 3));
        d.push_back(static_cast<u8>(w));
        d.push_back(static_cast<u8>(w >> 8));
        d.push_back(static_cast<u8>(sn));
        d.push_back(static_cast<u8>(sn >> 8));
        put32(d, sn * 10u);
        d.push_back(static_cast<u8>(sn));
        return Decode(d);
    };
    for (u32 g : {0u, 31u}) {
        const u16 sn = static_cast<u16>(1000 + 2 * g);
        const auto got = copy(sn);
        ASSERT_EQ(2u, got.size()) << g;
        EXPECT_EQ(sn + 1u, Fec3Be16(&got[1][2]));
        EXPECT_EQ((sn + 1u) * 10u, Fec3Be32(&got[1][4]));
        EXPECT_EQ(static_cast<u8>(sn + 1), got[1][12]);
        EXPECT_EQ(13u, got[1].size());
    }
    EXPECT_EQ(1u, copy(1064).size());  // the 33rd group was not kept
}

TEST_F(Fec3Test, AnUnfinishedBlockIsFlushedThreeTimesWhileTheNextIsEncoded)
{
    Encode(100);
    ASSERT_EQ(1u, Encode(101).size());
    for (u16 sn : {104, 105}) {
        const auto out = Encode(sn);
        ASSERT_GE(out.size(), 3u) << sn;
        for (size_t k = 0; k < 3; ++k) {
            const std::vector<u8> &f = out[k];
            EXPECT_EQ(kMediaPt, f[1] & 0x7F);  // the media packet's type is kept
            EXPECT_EQ(0, f[0] & 0x10);
            EXPECT_EQ(100u, Le16(&f[14]));
            EXPECT_NE(0u, Le16(&f[12]) & FEC3_SUB_FLAGGED);
            const size_t second = 12 + 8 + LenOf(100);
            EXPECT_EQ(101u, Le16(&f[second + 2]));
            EXPECT_NE(0u, Le16(&f[second]) & FEC3_SUB_LAST);
        }
        EXPECT_NE(Fec3Be16(&out[0][2]), Fec3Be16(&out[1][2]));
    }
    // Block 104's first FR packet came out with the second flush.
    const auto out = Encode(106);
    ASSERT_EQ(3u, out.size());
    const auto last = Encode(107);
    ASSERT_EQ(5u, last.size());
    EXPECT_EQ(kRedPt, last[3][1] & 0x7F);
}

TEST_F(Fec3Test, InputThatDoesNotFitIsRefused)
{
    const auto big = Media(7, FEC3_MEDIA_PAYLOAD_MAX + 1);
    EXPECT_EQ(FEC3_ERR_VALUE, Fec3EncodeProcess(enc.get(), big.data(), static_cast<i32>(big.size())));
    const auto ok = Media(7, FEC3_MEDIA_PAYLOAD_MAX);
    EXPECT_EQ(FEC3_OK, Fec3EncodeProcess(enc.get(), ok.data(), static_cast<i32>(ok.size())));
    EXPECT_EQ(FEC3_ERR_NULL, Fec3EncodeProcess(enc.get(), ok.data(), 11));
    EXPECT_EQ(FEC3_ERR_NULL, Fec3EncodeProcess(nullptr, ok.data(), 40));
    enc->ulDesiredRow = FEC3_ROWS;
    EXPECT_EQ(FEC3_ERR_VALUE, Fec3SwitchFRMask(enc.get()));

    // FR packets cut inside a sub-block give only what lies wholly inside.
    TearDown();
    SetUp();
    const auto frs = Block100();
    struct Case {
        const char *name;
        size_t keep;
        size_t media;
    };
    const size_t first = 12 + 8 + LenOf(100);
    const Case cases[] = {
        {"header only", 12, 0},
        {"cut in the first sub-block header", 15, 0},
        {"cut in the first payload", first - 1, 0},
        {"first copy whole, second cut", first + 8 + LenOf(101) - 1, 1},
        {"too short for an RTP header", 11, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fec3DecodeRelease(dec.get());
        ASSERT_EQ(FEC3_OK, Fec3DecodeInit(dec.get()));
        const std::vector<u8> cut(frs[0].begin(), frs[0].begin() + static_cast<long>(c.keep));
        EXPECT_EQ(c.media, Decode(cut).size());
    }
    // A parity whose lengths do not add up rebuilds nothing.
    Fec3DecodeRelease(dec.get());
    ASSERT_EQ(FEC3_OK, Fec3DecodeInit(dec.get()));
    std::vector<u8> bad = frs[2];
    bad[13] = static_cast<u8>(bad[13] | 0xF0);  // length XOR above the parity length
    bad[14] = static_cast<u8>(bad[14] | 0x1F);
    EXPECT_EQ(2u, Decode(frs[0]).size());
    EXPECT_LE(Decode(bad).size(), 1u);
}

TEST_F(Fec3Test, TheDesiredRowIsTakenOnceNoFrPacketWaits)
{
    enc->ulDesiredRow = 3;
    Encode(100);
    EXPECT_EQ(3u, enc->ulRow);
    EXPECT_EQ(14u, enc->ulFrPackets);
    EXPECT_EQ(9u, enc->ulBlockSize);
    // Row 3 over block 99..107: FR packets go out in order, so nothing
    // leaves before FR packet 0 (99 and 100) is built; then all 14 do.
    size_t total = 0;
    for (u16 sn = 101; sn <= 107; ++sn) {
        total += Encode(sn).size();
    }
    EXPECT_EQ(0u, total);
    EXPECT_EQ(14u, Encode(99).size());
    Fec3EncParams p{};
    Fec3GetEncodeParams(enc.get(), &p);
    EXPECT_EQ(3u, p.ulRow);
    EXPECT_EQ(200u, p.ulLevel);
}

}  // namespace
