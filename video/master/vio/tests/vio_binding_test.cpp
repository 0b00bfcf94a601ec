// The video link binding the input/output control reaches the library
// through: a name the library lacks answers non-zero and calls nothing.
#include <gtest/gtest.h>

#include "nuvi_testing.h"
#include "os_vid_vlink_bind.h"

namespace {

TEST(VioBindingTest, ANameTheVideoLinkLacksAnswersNonZero)
{
    nuvi::testing::ExpectChildPasses([] {
        tagNuviVideoAppPositionParam position{};
        EXPECT_NE(0, Call<&NuviVideoVlinkSetAppPositionParam>(1u, position));
        EXPECT_NE(0, Call<&NuviVideoVlinkSetAppPositionParam>(1u, position));  // still refused, no call
        EXPECT_NE(nullptr, GetSoHandle());  // the library itself was found beside the engine
    });
}

}  // namespace
