// The module's entry points as the media-control server calls them: the
// id it provides, what its load registers, a second load, and unloading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_modules.h"
#include "rtp_channel_fixture.h"

// Checks the query, load and unload entry points through their return values, the type lists they
// fill, the Media registry and the log. The query case needs no server and runs in the test
// process itself, while the other two run inside InChild and issue load and unload through OnTask.
// With default options the module is already loaded when the body starts, so the load in the first
// of these cases is the second one.
extern "C" int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info);
extern "C" int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);
extern "C" void nuvi_mediacontrol_module_unload(int id);

namespace {

using rtptest::LogLines;
using rtptest::RtpChannelTest;
using rtptest::RtpWorld;
using rtptest::WorldOptions;

class RtpChannelModuleTest : public RtpChannelTest {};

TEST(RtpChannelModuleQueryTest, QueryGivesTheChannelIdWhateverTheVersion)
{
    for (const char* version : {"media_core_api_1_0", "", "another"}) {
        // A fresh record per version, so an id left by an earlier round cannot satisfy the check.
        ModuleInterface::ModuleInf info;
        EXPECT_EQ(0, nuvi_mediacontrol_module_query(version, &info));
        EXPECT_EQ(std::vector<int>{0x3000000}, info.types) << version;
    }
    EXPECT_EQ(-1, nuvi_mediacontrol_module_query("media_core_api_1_0", nullptr));
}

TEST_F(RtpChannelModuleTest, LoadByNameRegistersTheManagerWithItsInterface)
{
    InChild([](RtpWorld& world) {
        Media* media = Media::GetRegisterMedia(0x3000000);
        ASSERT_NE(nullptr, media);
        EXPECT_EQ("RtpChannel", media->Name());
        EXPECT_EQ(0x3000000, media->Type());
        RtpManagerInterface* rtp = MediaInterface::InterfaceCast<RtpManagerInterface>(media);
        ASSERT_NE(nullptr, rtp);
        // The manager is cast to its interface base first, so both pointers address the same
        // subobject when compared.
        EXPECT_EQ(static_cast<RtpManagerInterface*>(world.Manager()), rtp);
        EXPECT_TRUE(LogLines::Logged("on register rtp channel " + world.QueueServer()));
        EXPECT_TRUE(LogLines::Logged("MediaProcess:" + world.QueueServer() + " init succeed!"));
        EXPECT_EQ(world.Manager(), RtpChannelManager::GetInstance());

        // a second load registers nothing
        ModuleInterface::LoadInf again;
        again.shmServer = world.QueueServer();
        int result = 0;
        ASSERT_TRUE(world.OnTask([&] { result = nuvi_mediacontrol_module_load(&again); }));
        // A refused load gives -1, leaves the type list empty and keeps the very Media object
        // registered before.
        EXPECT_EQ(-1, result);
        EXPECT_TRUE(again.types.empty());
        EXPECT_EQ(media, Media::GetRegisterMedia(0x3000000));

        world.UnloadModule();
        EXPECT_EQ(nullptr, Media::GetRegisterMedia(0x3000000));
        EXPECT_EQ(nullptr, RtpChannelManager::GetInstance());
        EXPECT_TRUE(LogLines::Logged("CHANNEL_RTP deregister success."));
    });
}

TEST_F(RtpChannelModuleTest, UnloadOfAnIdNotRegisteredOnlyLogs)
{
    WorldOptions options;
    // Without the module's load the registry starts empty, so the unload below meets an unknown
    // id.
    options.loadModule = false;
    InChild(
        [](RtpWorld& world) {
            ASSERT_TRUE(world.OnTask([] { nuvi_mediacontrol_module_unload(0x3000000); }));
            EXPECT_TRUE(LogLines::Logged("CHANNEL_RTP deregister success."));
            ModuleInterface::LoadInf load;
            load.shmServer = world.QueueServer();
            // Starts at -1 so that the expected 0 has to come from the load.
            int result = -1;
            ASSERT_TRUE(world.OnTask([&] { result = nuvi_mediacontrol_module_load(&load); }));
            EXPECT_EQ(0, result);
            EXPECT_EQ(std::vector<int>{0x3000000}, load.types);
            ASSERT_TRUE(world.OnTask([] { nuvi_mediacontrol_module_unload(0x3000000); }));
            EXPECT_EQ(nullptr, Media::GetRegisterMedia(0x3000000));
        },
        options);
}

}  // namespace
