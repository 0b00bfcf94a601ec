// The module's entry points as the media-control server calls them: the ids
// it provides, what its load registers, and unloading each id.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media.h"
#include "media_modules.h"
#include "video_client_fixture.h"

extern "C" int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info);
extern "C" int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);
extern "C" void nuvi_mediacontrol_module_unload(int id);

using namespace video_client_test;

namespace {

const std::vector<int> kIds = {0x2030000, 0x2020000, 0x1860000};

class VideoCodecModuleTest : public VideoClientTest {
protected:
    void TearDown() override
    {
        for (int id : kIds) {
            nuvi_mediacontrol_module_unload(id);
        }
    }
};

TEST_F(VideoCodecModuleTest, QueryGivesTheThreeIdsWhateverTheVersion)
{
    for (const char* version : {"media_core_api_1_0", "", "some other text"}) {
        ModuleInterface::ModuleInf info;
        EXPECT_EQ(0, nuvi_mediacontrol_module_query(version, &info));
        EXPECT_EQ(kIds, info.types) << version;
    }
}

TEST_F(VideoCodecModuleTest, LoadRegistersEachMediaAndUnloadReleasesIt)
{
    ModuleInterface::LoadInf load;
    EXPECT_EQ(0, nuvi_mediacontrol_module_load(&load));
    EXPECT_EQ(kIds, load.types);
    const std::vector<std::string> names = {"VideoDecoder", "VideoEncoder", "device_videoDecIn"};
    for (size_t i = 0; i < kIds.size(); ++i) {
        Media* media = Media::GetRegisterMedia(kIds[i]);
        ASSERT_NE(nullptr, media) << std::hex << kIds[i];
        EXPECT_EQ(names[i], media->Name());
    }

    nuvi_mediacontrol_module_unload(0x2040000);  // not this module's: nothing happens
    for (int id : kIds) {
        EXPECT_NE(nullptr, Media::GetRegisterMedia(id));
    }
    for (int id : kIds) {
        nuvi_mediacontrol_module_unload(id);
        EXPECT_EQ(nullptr, Media::GetRegisterMedia(id)) << std::hex << id;
    }
    nuvi_mediacontrol_module_unload(0x2020000);  // already gone
}

TEST_F(VideoCodecModuleTest, UnloadWithAnOpenControlReleasesWhenItCloses)
{
    ModuleInterface::LoadInf load;
    ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
    Media* encoders = Media::GetRegisterMedia(0x2020000);
    ASSERT_NE(nullptr, encoders);
    ZOrizaControl* control = encoders->OpenControl(0);
    ASSERT_NE(nullptr, control);

    nuvi_mediacontrol_module_unload(0x2020000);
    EXPECT_EQ(encoders, Media::GetRegisterMedia(0x2020000));
    encoders->CloseControl(*control);
    EXPECT_EQ(nullptr, Media::GetRegisterMedia(0x2020000));
    EXPECT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_DELETE, 1, 5000));
}

}  // namespace
