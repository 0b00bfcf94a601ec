// Value maps of the OS video layer and the device, and the callbacks'
// refusals of null arguments.
#include <gtest/gtest.h>

#include "jvqv_base.h"

namespace {

struct MapCase {
    const char *name;
    u32 (*map)(u32);
    u32 in;
    u32 out;
};

TEST(JvqvValueMapTest, ListedValuesMapAndOthersTakeTheDefault)
{
    const MapCase cases[] = {
        { "os type 0", JVQV_GetOutputTypeByOs, 0, 0 },
        { "os type 10", JVQV_GetOutputTypeByOs, 10, 7 },
        { "os type 13", JVQV_GetOutputTypeByOs, 13, 15 },
        { "os type 36", JVQV_GetOutputTypeByOs, 36, 23 },
        { "os type 6 unknown", JVQV_GetOutputTypeByOs, 6, 23 },
        { "pixel 3", JVQV_GetBspPixelByVideo, 3, 4 },
        { "pixel 5 unlisted", JVQV_GetBspPixelByVideo, 5, 83 },
        { "pixel 110 listed as 83", JVQV_GetBspPixelByVideo, 110, 83 },
        { "pixel 148", JVQV_GetBspPixelByVideo, 148, 96 },
        { "pixel 125", JVQV_GetBspPixelByVideo, 125, 84 },
        { "port status 2", VIO_GetBspPortStatusByVideo, 2, 2 },
        { "port status 9", VIO_GetBspPortStatusByVideo, 9, 3 },
        { "port mode 11", VIO_GetBspPortModeByVideo, 11, 11 },
        { "port mode 13", VIO_GetBspPortModeByVideo, 13, 15 },
        { "port mode 20", VIO_GetBspPortModeByVideo, 20, 16 },
        { "image format 13", VIO_GetBspImgFormatByVideo, 13, 12 },
        { "colour depth 9", VIO_GetBspColorDepthByVideo, 9, 6 },
        { "colour space 4", VIO_GetBspColorSpaceByVideo, 4, 4 },
        { "colour gamut 7", VIO_GetBspColorGamutByVideo, 7, 3 },
        { "dynamic range 2", VIO_GetBspDynamicRangeByVideo, 2, 2 },
        { "dynamic range 3", VIO_GetBspDynamicRangeByVideo, 3, 2 },
    };
    for (const MapCase &c : cases) {
        EXPECT_EQ(c.out, c.map(c.in)) << c.name;
    }
}

TEST(JvqvOsCallbackTest, NullArgumentsAreRefused)
{
    int header = 0;
    EXPECT_EQ(1u, JVQV_ProcessOsOutputFrameToVdm(52, &header, nullptr, 16));  // never reaches the device manager
    EXPECT_EQ(1u, JVQV_ProcessOsOutputFrameToVdm(52, nullptr, &header, 16));
    EXPECT_EQ(1u, JVQV_ProcessOsCreateEncoderAdp(0, 0, 36));
    EXPECT_EQ(1u, JVQV_RegisterOsRelaseDecBuffer(0, nullptr));
    EXPECT_EQ(1u, JVQV_ReleaseOsInputBuffer(0, nullptr));
    JVQV_InitRegisterOsCallBackFun();  // the OS layer's setters are not there yet: logged, nothing more
}

}  // namespace
