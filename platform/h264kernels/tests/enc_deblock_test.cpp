// Deblocking of the interleaved chroma plane against the decoder's one-plane
// chroma kernels (checked against clause 8.7.2 by the decoder tests) run on
// the de-interleaved Cb and Cr planes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enc_support.h"

using namespace enc_test;

TEST(H264EncDeblock, InterleavedChromaEdgesMatchTheOnePlaneKernels)
{
    struct Case {
        const char *name;
        bool vertical; // vertical edge (H forms)
        H264K_DEBLOCK_LT4_FXN lt4, lt4Plane;
        H264K_DEBLOCK_EQ4_FXN eq4, eq4Plane;
    };
    const Case cases[] = {
        {"H", true, DeblockChromaLt4HEx_c, DeblockChromaLt4H_c_ext, DeblockChromaEq4HEx_c, DeblockChromaEq4H_c_ext},
        {"V", false, DeblockChromaLt4VEx_c, DeblockChromaLt4V_c_ext, DeblockChromaEq4VEx_c, DeblockChromaEq4V_c_ext},
        {"H neon", true, DeblockChromaLt4HEx_AArch64_neon, DeblockChromaLt4H_c_ext, DeblockChromaEq4HEx_AArch64_neon,
         DeblockChromaEq4H_c_ext},
        {"V neon", false, DeblockChromaLt4VEx_AArch64_neon, DeblockChromaLt4V_c_ext,
         DeblockChromaEq4VEx_AArch64_neon, DeblockChromaEq4V_c_ext},
    };
    Random rnd(61);
    for (const auto &c : cases) {
        for (int strong = 0; strong < 2; ++strong) {
            SCOPED_TRACE(std::string(c.name) + (strong ? " bS 4" : " bS < 4"));
            for (int iter = 0; iter < 200; ++iter) {
                // Two samples each side of the edge, 8 along it: the plane
                // holds exactly those (4 x 8 per component).
                const int pw = c.vertical ? 4 : 8, ph = c.vertical ? 8 : 4;
                Region cb(pw, ph, pw), cr(pw, ph, pw), uv(2 * pw, ph, 2 * pw);
                // Small steps, so that the filter conditions hold often.
                const int base = rnd.Int(0, 255);
                for (auto *p : {&cb, &cr}) {
                    for (auto &v : p->Data()) {
                        v = uint8_t(Clip1(base + rnd.Int(-12, 12)));
                    }
                }
                McInterleave_c(uv.At(0, 0), 2 * pw, cb.At(0, 0), cr.At(0, 0), pw, pw, ph);
                const int alpha = iter % 10 == 0 ? 0 : rnd.Int(1, 40), beta = iter % 10 == 1 ? 0 : rnd.Int(1, 12);
                const int8_t tc[4] = {int8_t(rnd.Int(0, 5)), int8_t(rnd.Int(1, 5)), int8_t(rnd.Int(-1, 5)),
                                      int8_t(rnd.Int(1, 26))};
                const int qx = c.vertical ? 2 : 0, qy = c.vertical ? 0 : 2; // first q sample
                if (strong) {
                    c.eq4(uv.At(2 * qx, qy), 2 * pw, alpha, beta);
                    c.eq4Plane(cb.At(qx, qy), pw, alpha, beta);
                    c.eq4Plane(cr.At(qx, qy), pw, alpha, beta);
                } else {
                    c.lt4(uv.At(2 * qx, qy), 2 * pw, alpha, beta, tc);
                    c.lt4Plane(cb.At(qx, qy), pw, alpha, beta, tc);
                    c.lt4Plane(cr.At(qx, qy), pw, alpha, beta, tc);
                }
                for (int y = 0; y < ph; ++y) {
                    for (int x = 0; x < pw; ++x) {
                        ASSERT_EQ(uv.At(2 * x, y)[0], cb.At(x, y)[0]) << "Cb (" << x << ", " << y << ")";
                        ASSERT_EQ(uv.At(2 * x + 1, y)[0], cr.At(x, y)[0]) << "Cr (" << x << ", " << y << ")";
                    }
                }
            }
        }
    }
}
