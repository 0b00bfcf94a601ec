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
                EXPECT_EQ(clip[i].nal, units[i]) << c.name << ": unit " << i;
            }
        }
        EXPECT_EQ(r.poolSize, r.poolFree) << c.name << ": the pool ends full";
    }
}
