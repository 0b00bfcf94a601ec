// The loss simulator end to end: an x264 clip packed by the RTP payload
// module, through an EC encoder, a drop table and an EC decoder.
#include <gtest/gtest.h>

#include "fec_test_support.h"

using namespace fectest;

TEST(FecLossSim, EcOffCarriesTheClipAndKeepsHoles)
{
    std::vector<ClipUnit> clip = MakeClipUnits("640x360", 0.5);
    ASSERT_FALSE(clip.empty());
    struct Case {
        const char *name;
        std::function<bool(size_t)> drop;
    };
    const Case cases[] = {
        { "no loss", [](size_t) { return false; } },
        { "every seventh lost", [](size_t i) { return i % 7 == 3; } },
    };
    for (const Case &c : cases) {
        SimResult r = RunLossSim(clip, EncParams(2, 2, VID_EC_MODE_RS, 0), DecParams(14, 2, 0), c.drop);
        ASSERT_FALSE(r.packed.empty()) << c.name;
        ASSERT_EQ(r.packed.size(), r.wire.size()) << c.name;
        size_t k = 0;
        for (size_t i = 0; i < r.wire.size(); ++i) {
            EXPECT_EQ(Payload(r.packed[i]), Payload(r.wire[i])) << c.name;
            if (c.drop(i)) {
                continue;
            }
            ASSERT_LT(k, r.out.size()) << c.name;
            EXPECT_EQ(r.wire[i], r.out[k].bytes) << c.name << ": packet " << i;
            ++k;
        }
        EXPECT_EQ(k, r.out.size()) << c.name;
        if (!c.drop(3)) {
            std::vector<Bytes> units = NalUnits(r.unpacked);
            ASSERT_EQ(clip.size(), units.size()) << c.name;
            for (size_t i = 0; i < clip.size(); ++i) {
                EXPECT_EQ(RefOnly(clip[i].nal), RefOnly(units[i])) << c.name << ": unit " << i;
            }
        }
        EXPECT_EQ(r.poolSize, r.poolFree) << c.name << ": the pool ends full";
    }
}

namespace {

bool IsRsCheck(const Bytes &p) { return p.size() > 14 && p[12] == 0x06 && p[13] == 0xAC; }

// Start of the first wire group of 10 data packets followed by 4 check
// packets (header byte 6 of the check is k').
size_t FindTenPlusFour(const std::vector<Bytes> &wire)
{
    for (size_t g = 0; g + 14 <= wire.size(); ++g) {
        bool ok = (g == 0 || IsRsCheck(wire[g - 1])) && (g + 14 == wire.size() || !IsRsCheck(wire[g + 14]));
        for (size_t i = 0; ok && i < 14; ++i) {
            ok = IsRsCheck(wire[g + i]) == (i >= 10);
        }
        if (ok && wire[g + 13][wire[g + 13].size() - 2] == 10) {
            return g;
        }
    }
    return wire.size();
}

// What the decoder hands on for the wire with `lost` (indexes) missing.
std::vector<Sent> Decode(const std::vector<Bytes> &wire, const std::set<size_t> &lost, size_t *poolLeft)
{
    Pool pool(2048);
    std::vector<Sent> out;
    {
        DecChan dec(pool, DecParams(14, 2));
        EXPECT_EQ(0u, dec.initRc);
        for (size_t i = 0; i < wire.size(); ++i) {
            if (lost.count(i) == 0) {
                dec.Feed(wire[i]);
            }
        }
        u32 reset = 0;
        EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_RESET, &reset));
        out = dec.sent;
    }
    *poolLeft = pool.Size() - pool.Free();
    return out;
}

} // namespace

#if defined(__SANITIZE_THREAD__)
constexpr size_t kPatternStep = 5;
#else
constexpr size_t kPatternStep = 1;
#endif

TEST(FecLossSim, RsGroupOfTenAndFourRecoversUpToFourLostAndKeepsHolesForFive)
{
    std::vector<ClipUnit> clip = MakeClipUnits("1280x720", 0.4, "4M");
    ASSERT_FALSE(clip.empty());
    // Slices of up to 1456 bytes: the packer's 1200-byte packets stay whole,
    // so a group closes at exactly 10 data packets.
    tagEcEncInitParams enc = EncParams(2, 2, VID_EC_MODE_RS);
    enc.uwSliceLen = 1456;
    SimResult full = RunLossSim(clip, enc, DecParams(14, 2), [](size_t) { return false; });
    EXPECT_EQ(full.poolSize, full.poolFree);
    std::vector<Bytes> units = NalUnits(full.unpacked);
    ASSERT_EQ(clip.size(), units.size());
    for (size_t i = 0; i < clip.size(); ++i) {
        EXPECT_EQ(RefOnly(clip[i].nal), RefOnly(units[i])) << "unit " << i;
    }
    size_t g = FindTenPlusFour(full.wire);
    ASSERT_LT(g, full.wire.size()) << "no group of 10 data and 4 check packets";
    {
        // Fuzz seeds: the wire up to the end of the group, whole and with two
        // of its data and two of its check packets lost.
        std::vector<Bytes> upTo(full.wire.begin(), full.wire.begin() + static_cast<long>(g + 14));
        WriteFuzzSeed("ec_dec_h264_fuzz", "rs-no-loss", 0, upTo);
        std::vector<Bytes> lossy;
        for (size_t i = 0; i < upTo.size(); ++i) {
            if (i != g && i != g + 3 && i != g + 10 && i != g + 12) {
                lossy.push_back(upTo[i]);
            }
        }
        WriteFuzzSeed("ec_dec_h264_fuzz", "rs-four-lost", 0, lossy);
        WriteFuzzSeed("ec_dec_h264_fuzz", "rs-four-lost-forwarding", 1, lossy);
    }
    size_t left = 0;
    std::vector<Sent> ref = Decode(full.wire, {}, &left);
    ASSERT_EQ(0u, left);
    ASSERT_EQ(full.out.size(), ref.size());
    // Index in the decoder's output of each data packet on the wire.
    std::vector<size_t> refOf(full.wire.size(), 0);
    size_t dataNum = 0;
    for (size_t i = 0; i < full.wire.size(); ++i) {
        refOf[i] = dataNum;
        dataNum += IsRsCheck(full.wire[i]) ? 0 : 1;
    }
    ASSERT_EQ(dataNum, ref.size());
    size_t patterns = 0, holes = 0, listed = 0;
    for (u32 mask = 1; mask < (1u << 14); ++mask) {
        int n = __builtin_popcount(mask);
        if (n > 5) {
            continue;
        }
        // Every pattern is counted; the race checker, which runs this
        // one-threaded decoder tens of times slower, decodes every fifth.
        if (listed++ % kPatternStep != 0) {
            ++(n <= 4 ? patterns : holes);
            continue;
        }
        std::set<size_t> lost;
        std::set<size_t> lostRef;
        for (u32 i = 0; i < 14; ++i) {
            if (mask & (1u << i)) {
                lost.insert(g + i);
                if (i < 10) {
                    lostRef.insert(refOf[g + i]);
                }
            }
        }
        std::vector<Sent> out = Decode(full.wire, lost, &left);
        ASSERT_EQ(0u, left) << "mask " << mask;
        if (n <= 4) {
            ++patterns;
            ASSERT_EQ(ref.size(), out.size()) << "mask " << mask;
            // Without any check packet the group's last data packet keeps
            // its group-end mark: its nal_ref_idc and the frame's marker
            // travel only in the check header.
            bool noCheck = (mask >> 10) == 0xF;
            for (size_t i = 0; i < ref.size(); ++i) {
                Bytes want = Payload(ref[i].bytes), got = Payload(out[i].bytes);
                bool keepMark = noCheck && i == refOf[g + 9];
                if (keepMark) {
                    want[0] &= 0x9F;
                    got[0] &= 0x9F;
                } else {
                    ASSERT_EQ(Marker(ref[i].bytes), Marker(out[i].bytes)) << "mask " << mask << " packet " << i;
                }
                ASSERT_EQ(want, got) << "mask " << mask << " packet " << i;
            }
            continue;
        }
        // Five lost: nothing is rebuilt, every other packet leaves as
        // without loss.
        ++holes;
        ASSERT_EQ(ref.size() - lostRef.size(), out.size()) << "mask " << mask;
        size_t k = 0;
        for (size_t j = 0; j < ref.size(); ++j) {
            const Sent &s = ref[j];
            if (lostRef.count(j) != 0) {
                continue;
            }
            ASSERT_EQ(Payload(s.bytes), Payload(out[k].bytes)) << "mask " << mask;
            ASSERT_EQ(Marker(s.bytes), Marker(out[k].bytes)) << "mask " << mask;
            ++k;
        }
    }
    EXPECT_EQ(1471u, patterns + 1);  // the empty pattern is the reference run
    EXPECT_EQ(2002u, holes);
}

TEST(FecLossSim, RsForwardingModeHandsOnDataAndCheckPackets)
{
    std::vector<ClipUnit> clip = MakeClipUnits("640x360", 0.3);
    ASSERT_FALSE(clip.empty());
    tagEcDecInitParams dec = DecParams(14, 2);
    dec.udwEcOutMode = 1;
    SimResult r = RunLossSim(clip, EncParams(2, 2, VID_EC_MODE_RS), dec, [](size_t) { return false; });
    EXPECT_EQ(r.poolSize, r.poolFree);
    ASSERT_EQ(r.wire.size(), r.out.size());
    for (size_t i = 0; i < r.wire.size(); ++i) {
        Bytes want = Payload(r.wire[i]), got = Payload(r.out[i].bytes);
        if (IsRsCheck(r.wire[i])) {
            ASSERT_EQ(want.size(), got.size()) << "packet " << i;
            // Repackaged: the sent count and the last-check bit are cleared.
            size_t n = want.size();
            want[n - 7] &= 0xF0;
            want[n - 5] &= 0xFE;
        }
        EXPECT_EQ(want, got) << "packet " << i;
    }
}
