// FU merging on the decoder's output (RS and STND, output mode 0) and H.265
// through RS, over real clips packed by the RTP payload module.
#include <gtest/gtest.h>

#include "fec_test_support.h"

using namespace fectest;

namespace {

// H.264 (type 6) or H.265 (type 39) SEI of the EC check payload types.
bool IsCheck(const Bytes &p)
{
    if (p.size() > 15 && ((p[12] >> 1) & 0x3F) == 39) {
        return p[14] >= 167 && p[14] <= 173;
    }
    return p.size() > 14 && (p[12] & 0x1F) == 6 && p[13] >= 167 && p[13] <= 173;
}

bool IsFuA(const Bytes &p) { return p.size() > 14 && (p[12] & 0x1F) == 28; }

// Clip unit of each packed packet (a STAP-A maps to its first unit).
std::vector<size_t> UnitOfPacked(const std::vector<Bytes> &packed)
{
    std::vector<size_t> unit;
    size_t next = 0;
    for (const Bytes &p : packed) {
        u8 type = p[12] & 0x1F;
        if (type == 28 && (p[13] & 0x80) == 0) {
            unit.push_back(next - 1);
            continue;
        }
        unit.push_back(next);
        if (type != 24) {
            ++next;
            continue;
        }
        for (size_t o = 13; o + 2 <= p.size(); o += 2 + ((size_t(p[o]) << 8) | p[o + 1])) {
            ++next;
        }
    }
    return unit;
}

// One group on the wire: its data packets' wire indexes and its checks'.
struct Group {
    std::vector<size_t> data, checks;
};

std::vector<Group> Groups(const std::vector<Bytes> &wire)
{
    std::vector<Group> groups(1);
    for (size_t i = 0; i < wire.size(); ++i) {
        if (IsCheck(wire[i])) {
            groups.back().checks.push_back(i);
        } else {
            if (!groups.back().checks.empty()) {
                groups.emplace_back();
            }
            groups.back().data.push_back(i);
        }
    }
    return groups;
}

struct Slice {
    size_t start, end;  // wire indexes of its first and last fragment
    const Group *group;
};

// A slice of two or more fragments inside one protected group that does not
// end it, in a group whose last data packet is a fragment (its group-end
// mark is then the FU header's R bit, which merging removes).
bool FindSlice(const std::vector<Bytes> &wire, const std::vector<Group> &groups, Slice *out)
{
    for (size_t g = 1; g < groups.size(); ++g) {
        const Group &gr = groups[g];
        if (gr.checks.empty() || !IsFuA(wire[gr.data.back()])) {
            continue;
        }
        for (size_t i = 0; i + 1 < gr.data.size(); ++i) {
            const Bytes &s = wire[gr.data[i]];
            if (!IsFuA(s) || (s[13] & 0x80) == 0) {
                continue;
            }
            for (size_t j = i + 1; j + 1 < gr.data.size(); ++j) {
                const Bytes &e = wire[gr.data[j]];
                if (!IsFuA(e) || (e[13] & 0x80) != 0) {
                    break;
                }
                if (e[13] & 0x40) {
                    *out = Slice{ gr.data[i], gr.data[j], &gr };
                    return true;
                }
            }
        }
    }
    return false;
}

// Sum of the holes in the output numbering.
size_t Holes(const std::vector<Sent> &out)
{
    size_t holes = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        holes += static_cast<u16>(Seq(out[i].bytes) - Seq(out[i - 1].bytes) - 1);
    }
    return holes;
}

tagEcEncInitParams Enc(u32 ptl, u32 mode)
{
    tagEcEncInitParams e = EncParams(2, ptl, mode);
    e.uwSliceLen = 1456; // the packer's packets stay whole
    return e;
}

tagEcDecInitParams Dec(u32 ptl, bool merge)
{
    tagEcDecInitParams d = DecParams(14, ptl);
    d.udwIsFUAProc = merge ? 1 : 0;
    return d;
}

void ExpectUnits(const std::vector<ClipUnit> &clip, const std::vector<Bytes> &units, const std::set<size_t> &gone,
                 const std::string &name, bool h265 = false)
{
    ASSERT_EQ(clip.size() - gone.size(), units.size()) << name;
    size_t k = 0;
    for (size_t i = 0; i < clip.size(); ++i) {
        if (gone.count(i) == 0) {
            EXPECT_EQ(RefOnly(clip[i].nal, h265), RefOnly(units[k], h265)) << name << ": unit " << i;
            ++k;
        }
    }
}

// Data packets before wire index `w`.
size_t DataIndex(const std::vector<Bytes> &wire, size_t w)
{
    size_t n = 0;
    for (size_t i = 0; i < w; ++i) {
        n += IsCheck(wire[i]) ? 0 : 1;
    }
    return n;
}

bool IsFu(const Bytes &p, bool h265)
{
    return h265 ? p.size() > 15 && ((p[12] >> 1) & 0x3F) == 49 : IsFuA(p);
}

u8 FuHeader(const Bytes &p, bool h265) { return p[h265 ? 14 : 13]; }

// NAL units of the decoder's output: single units, STAP-A units and FU
// fragments joined from a start to an end without a hole in the numbering
// (a unit with a hole is left out).
std::vector<Bytes> OutUnits(const std::vector<Sent> &out, bool h265)
{
    std::vector<Bytes> units;
    Bytes open;
    bool inFu = false;
    const size_t fuEnd = h265 ? 15 : 14;
    for (size_t i = 0; i < out.size(); ++i) {
        const Bytes &p = out[i].bytes;
        bool gap = i > 0 && static_cast<u16>(Seq(p) - Seq(out[i - 1].bytes)) != 1;
        if (gap) {
            inFu = false;
        }
        if (IsFu(p, h265)) {
            u8 fuh = FuHeader(p, h265);
            if (fuh & 0x80) {
                open = h265 ? Bytes{ static_cast<u8>(((fuh & 0x3F) << 1) | (p[12] & 0x81)), p[13] }
                            : Bytes{ static_cast<u8>((p[12] & 0xE0) | (fuh & 0x1F)) };
                inFu = true;
            }
            if (inFu) {
                open.insert(open.end(), p.begin() + static_cast<long>(fuEnd), p.end());
                if (fuh & 0x40) {
                    units.push_back(open);
                    inFu = false;
                }
            }
            continue;
        }
        inFu = false;
        if (!h265 && (p[12] & 0x1F) == 24) {
            for (size_t o = 13; o + 2 <= p.size();) {
                size_t n = (size_t(p[o]) << 8) | p[o + 1];
                units.emplace_back(p.begin() + static_cast<long>(o + 2), p.begin() + static_cast<long>(o + 2 + n));
                o += 2 + n;
            }
        } else {
            units.emplace_back(p.begin() + 12, p.end());
        }
    }
    return units;
}

// The decoder learns the mode at the first group's checks, so that group
// passes as received; a slice it leaves open has lost its start for the
// merging decoder (without merging they are handed on). Puts its unit into
// *gone; returns its fragments after the group (holes).
size_t CutByFirstGroup(const SimResult &r, bool h265, bool merge, std::set<size_t> *gone)
{
    std::vector<Group> groups = Groups(r.wire);
    size_t last = groups[0].data.back();
    if (!merge || !IsFu(r.wire[last], h265) || (FuHeader(r.wire[last], h265) & 0x40) != 0) {
        return 0;
    }
    size_t d = DataIndex(r.wire, last);
    size_t unit = 0;
    for (size_t i = 0; i <= d; ++i) {
        const Bytes &p = r.packed[i];
        bool starts = !IsFu(p, h265) || (FuHeader(p, h265) & 0x80) != 0;
        unit += starts ? 1 : 0;
        if (!h265 && (p[12] & 0x1F) == 24) {
            for (size_t o = 13 + 2 + ((size_t(p[13]) << 8) | p[14]); o + 2 <= p.size();
                 o += 2 + ((size_t(p[o]) << 8) | p[o + 1])) {
                ++unit;
            }
        }
    }
    gone->insert(unit - 1);
    size_t n = 0;
    for (size_t i = d + 1; i < r.packed.size() && IsFu(r.packed[i], h265); ++i) {
        ++n;
        if (FuHeader(r.packed[i], h265) & 0x40) {
            break;
        }
    }
    return n;
}

// 720p with slices of at most 1900 bytes: most are cut into two FU-A
// pieces that fit one buffer again.
const std::vector<ClipUnit> &SlicedClip()
{
    static const std::vector<ClipUnit> clip = MakeCodecClipUnits(
        "1280x720", 0.4, false, { "libx264", "-preset", "veryfast", "-bf", "0", "-b:v", "3M", "-x264-params",
                                  "slice-max-size=1900" });
    return clip;
}

} // namespace

TEST(EcFuaMerge, SlicesLeaveWholeWithoutLoss)
{
    const std::vector<ClipUnit> &sliced = SlicedClip();
    // One slice per frame: slices over 2048 bytes leave as their fragments.
    const std::vector<ClipUnit> whole = MakeClipUnits("1280x720", 0.4, "4M");
    ASSERT_FALSE(sliced.empty());
    ASSERT_FALSE(whole.empty());
    struct Case {
        const char *name;
        const std::vector<ClipUnit> *clip;
        u32 mode;
        bool merges;  // some slice fits one buffer
    };
    const Case cases[] = {
        { "RS, sliced", &sliced, VID_EC_MODE_RS, true },
        { "STND, sliced", &sliced, VID_EC_MODE_STND, true },
        { "RS, whole frames", &whole, VID_EC_MODE_RS, false },
        { "STND, whole frames", &whole, VID_EC_MODE_STND, false },
    };
    for (const Case &c : cases) {
        SimResult r = RunLossSim(*c.clip, Enc(VID_EC_PTL_H264, c.mode), Dec(VID_EC_PTL_H264, true),
                                 [](size_t) { return false; });
        std::set<size_t> gone;
        size_t holes = CutByFirstGroup(r, false, true, &gone);
        ExpectUnits(*c.clip, OutUnits(r.out, false), gone, c.name);
        size_t packedFu = 0, outFu = 0;
        for (const Bytes &p : r.packed) {
            packedFu += IsFuA(p) ? 1 : 0;
        }
        for (const Sent &s : r.out) {
            outFu += IsFuA(s.bytes) ? 1 : 0;
            EXPECT_LE(s.bytes.size(), 2048u) << c.name;
        }
        EXPECT_GT(packedFu, 0u) << c.name;
        if (c.merges) {
            EXPECT_LT(outFu, packedFu / 2) << c.name << ": slices were merged";
        }
        EXPECT_EQ(holes, Holes(r.out)) << c.name;
        EXPECT_EQ(r.poolSize, r.poolFree) << c.name << ": the pool ends full";
    }
}

TEST(EcFuaMerge, LostFragmentRebuiltStillMergesUnrebuiltDropsOnlyItsSlice)
{
    const std::vector<ClipUnit> &clip = SlicedClip();
    ASSERT_FALSE(clip.empty());
    struct Case {
        const char *name;
        u32 mode;
        bool checksLost;  // the group's check packets are lost too
    };
    const Case cases[] = {
        { "RS, rebuilt", VID_EC_MODE_RS, false },
        { "RS, not rebuilt", VID_EC_MODE_RS, true },
        { "STND, rebuilt", VID_EC_MODE_STND, false },
        { "STND, not rebuilt", VID_EC_MODE_STND, true },
    };
    for (const Case &c : cases) {
        SimResult full = RunLossSim(clip, Enc(VID_EC_PTL_H264, c.mode), Dec(VID_EC_PTL_H264, true),
                                    [](size_t) { return false; });
        std::vector<Group> groups = Groups(full.wire);
        Slice s{};
        ASSERT_TRUE(FindSlice(full.wire, groups, &s)) << c.name;
        std::set<size_t> lost = { s.end };
        if (c.checksLost) {
            lost.insert(s.group->checks.begin(), s.group->checks.end());
        }
        SimResult r = RunLossSim(clip, Enc(VID_EC_PTL_H264, c.mode), Dec(VID_EC_PTL_H264, true),
                                 [&](size_t i) { return lost.count(i) != 0; });
        ASSERT_EQ(full.wire, r.wire) << c.name;
        {
            // Fuzz seed: the wire with the loss, up to the slice's group end.
            std::vector<Bytes> seed;
            for (size_t i = 0; i <= s.group->checks.back(); ++i) {
                if (lost.count(i) == 0) {
                    seed.push_back(r.wire[i]);
                }
            }
            WriteFuzzSeed("ec_dec_h264_fuzz", std::string("fu-merge-") + (c.mode == VID_EC_MODE_RS ? "rs" : "stnd") +
                                                  (c.checksLost ? "-unrebuilt" : "-rebuilt"),
                          0x02, seed);
        }
        std::set<size_t> gone;
        size_t holes = CutByFirstGroup(r, false, true, &gone);
        if (c.checksLost) {
            gone.insert(UnitOfPacked(full.packed)[DataIndex(full.wire, s.start)]);
            // the slice's fragments, and for RS the group's lost checks when
            // its last data packet (a fragment) left without the group-end
            // mark: with neither the decoder cannot tell them from data
            const bool marked = (full.wire[s.group->data.back()][13] & 0x20) != 0;
            holes += s.end - s.start + 1 + (c.mode == VID_EC_MODE_RS && !marked ? s.group->checks.size() : 0);
        }
        ExpectUnits(clip, OutUnits(r.out, false), gone, c.name);
        EXPECT_EQ(holes, Holes(r.out)) << c.name << ": the slice's packets count as lost";
        EXPECT_EQ(r.poolSize, r.poolFree) << c.name << ": the pool ends full";
    }
}

TEST(EcRsH265, ClipThroughRsWithLossesWithinTheChecks)
{
    const std::vector<ClipUnit> clip = MakeCodecClipUnits(
        "1280x720", 0.4, true, { "libx265", "-b:v", "2M", "-x265-params", "info=0:bframes=0:open-gop=0:log-level=error" });
    ASSERT_FALSE(clip.empty());
    struct Case {
        const char *name;
        bool merge;
    };
    const Case cases[] = { { "fragments as sent", false }, { "fragments merged", true } };
    for (const Case &c : cases) {
        SimResult full = RunLossSim(clip, Enc(VID_EC_PTL_H265, VID_EC_MODE_RS), Dec(VID_EC_PTL_H265, c.merge),
                                    [](size_t) { return false; }, true);
        std::vector<Group> groups = Groups(full.wire);
        // Two data packets of every protected group after the first (whose
        // mode the decoder learns only at its checks) are lost.
        std::set<size_t> lost;
        size_t protectedGroups = 0;
        for (size_t g = 1; g < groups.size(); ++g) {
            const Group &gr = groups[g];
            if (gr.checks.size() < 2 || gr.data.size() < 3) {
                continue;
            }
            ++protectedGroups;
            lost.insert(gr.data[1]);
            lost.insert(gr.data.back());
        }
        EXPECT_GT(protectedGroups, 3u) << c.name;
        SimResult r = RunLossSim(clip, Enc(VID_EC_PTL_H265, VID_EC_MODE_RS), Dec(VID_EC_PTL_H265, c.merge),
                                 [&](size_t i) { return lost.count(i) != 0; }, true);
        ASSERT_EQ(full.wire, r.wire) << c.name;
        if (c.merge) {
            std::vector<Bytes> seed;
            for (size_t i = 0; i < r.wire.size() && i < 60; ++i) {
                if (lost.count(i) == 0) {
                    seed.push_back(r.wire[i]);
                }
            }
            WriteFuzzSeed("ec_dec_h264_fuzz", "h265-rs-fu-merge", 0x0A, seed);
        }
        std::set<size_t> gone;
        size_t holes = CutByFirstGroup(r, true, c.merge, &gone);
        ExpectUnits(clip, OutUnits(full.out, true), gone, std::string(c.name) + ", no loss", true);
        ExpectUnits(clip, OutUnits(r.out, true), gone, c.name, true);
        EXPECT_EQ(holes, Holes(r.out)) << c.name;
        EXPECT_EQ(r.poolSize, r.poolFree) << c.name << ": the pool ends full";
    }
}
