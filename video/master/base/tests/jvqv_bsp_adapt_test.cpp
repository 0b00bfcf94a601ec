// Value maps of the OS video layer and the device, the callbacks' refusals
// of null arguments, and the encoder callbacks' messages to the codec tasks.
#include <gtest/gtest.h>

#include "jvqv_base.h"
#include "jvqv_test_support.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"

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

jvqvtest::Inbox &CodecInbox()
{
    static jvqvtest::Inbox inbox;
    return inbox;
}

jvqvtest::Inbox &EncImgInbox()
{
    static jvqvtest::Inbox inbox;
    return inbox;
}

u32 CodecHandler(TagMsgBlock *block)
{
    CodecInbox().Take(block);
    return 0;
}

u32 EncImgHandler(TagMsgBlock *block)
{
    EncImgInbox().Take(block);
    return 0;
}

constexpr u32 kOsEncoder = 12;  // the OS layer's type of an encoder node: engine output type 8
constexpr u16 kCreateEnc = 0x205c;

TEST(JvqvOsCallbackTest, AnEncoderNodeIsToldToTheCodecTaskAndRefusedFramesPostNothing)
{
    nuvi::testing::ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        nuvi::testing::TaskLoop codec("VCODEC", CodecHandler);
        nuvi::testing::TaskLoop encImg("VENCIMG", EncImgHandler);
        // Only an encoder node's creation is told; a UVC one (OS type 20) is not.
        EXPECT_EQ(0u, JVQV_ProcessOsCreateEncoderAdp(206, 2, 20));
        EXPECT_EQ(0u, JVQV_ProcessOsCreateEncoderAdp(206, 1, kOsEncoder));
        ASSERT_TRUE(CodecInbox().WaitCount(kCreateEnc, 1));
        const jvqvtest::Got got = CodecInbox().All()[0];
        EXPECT_EQ("VIO", got.sendTask);
        EXPECT_EQ(206u, got.msg.usSubMsgID);
        EXPECT_EQ(1u, got.msg.ulParam1);
        EXPECT_EQ(8u, got.msg.ulParam2);
        // Frames that cannot go on are refused (0): none, an unknown type, and an AI output's or an
        // encoder's when no picture header can be had (no buffer queues in this process).
        int frame = 0;
        const struct {
            const char *name;
            u32 osType;
            void *frame;
        } refused[] = {
            { "no frame", kOsEncoder, nullptr },
            { "AI output", 21, &frame },
            { "unknown type", 6, &frame },
            { "no picture header", kOsEncoder, &frame },
        };
        for (const auto &c : refused) {
            EXPECT_EQ(0u, JVQV_ProcessOsOutputOneFrameAdp(206, nullptr, c.osType, c.frame)) << c.name;
        }
        // A later creation comes second: nothing came in between, and VENCIMG got nothing.
        EXPECT_EQ(0u, JVQV_ProcessOsCreateEncoderAdp(207, 3, kOsEncoder));
        ASSERT_TRUE(CodecInbox().WaitCount(kCreateEnc, 2));
        EXPECT_EQ(3u, CodecInbox().All()[1].msg.ulParam1);
        EXPECT_EQ(2u, CodecInbox().All().size());
        EXPECT_EQ(0u, EncImgInbox().All().size());
    });
}

}  // namespace
