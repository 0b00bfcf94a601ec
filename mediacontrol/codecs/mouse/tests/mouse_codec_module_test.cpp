// The mouse codec module's entry points, resolved by name from the built
// library as the media-control server resolves them: the ids it reports,
// the managers it registers and what unloading does.
#include <dlfcn.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_modules.h"
#include "mouse_decoder.h"
#include "mouse_encoder.h"
#include "mouse_fixture.h"
#include "nuvi_testing.h"

using namespace mouse_test;

namespace {

// Loads the built library and reaches it only through the three function pointers that dlsym
// finds, so the exported names are tested along with the behaviour. The managers that load_
// registers sit in the Media registry, outside the fixture, and would still be there for the next
// test if TearDown did not release them.
class MouseModuleTest : public MouseTest {
protected:
    void SetUp() override
    {
        MouseTest::SetUp();
        const std::string path = nuvi::testing::BuildLibDir() + "/libnuvi_mediacontrol_codecs_mouse.so";
        // RTLD_NOW binds function symbols at once, so an undefined one fails here with the text of
        // dlerror and not at some later call.
        handle_ = dlopen(path.c_str(), RTLD_NOW);
        ASSERT_NE(nullptr, handle_) << dlerror();
        query_ = reinterpret_cast<MediaModuleQueryFunc>(dlsym(handle_, MEDIA_MODULE_QUERY_ENTRY));
        load_ = reinterpret_cast<MediaModuleLoadFunc>(dlsym(handle_, MEDIA_MODULE_LOAD_ENTRY));
        unload_ = reinterpret_cast<MediaModuleUnloadFunc>(dlsym(handle_, MEDIA_MODULE_UNLOAD_ENTRY));
        ASSERT_NE(nullptr, query_);
        ASSERT_NE(nullptr, load_);
        ASSERT_NE(nullptr, unload_);
    }
    void TearDown() override
    {
        // Releasing a manager may run code from the library, so this comes before dlclose. An id
        // that the test has already unloaded is skipped.
        for (int id : {MEDIA_MOUSE_DECODER, MEDIA_MOUSE_ENCODER}) {
            if (Media::GetRegisterMedia(id) != nullptr) {
                Media::ForceRelease(id);
            }
        }
        // gtest runs TearDown even when an ASSERT in SetUp has failed, so the handle can still be
        // null here.
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }

    void* handle_ = nullptr;
    MediaModuleQueryFunc query_ = nullptr;
    MediaModuleLoadFunc load_ = nullptr;
    MediaModuleUnloadFunc unload_ = nullptr;
};

TEST_F(MouseModuleTest, QueryAppendsTheDecoderThenTheEncoderWhateverTheVersion)
{
    for (const char* version : {MEDIA_CORE_API_VERSION, "", "media_core_api_9_9", static_cast<const char*>(nullptr)}) {
        // A new record for each version, since the query appends and a shared one would grow from
        // round to round.
        ModuleInterface::ModuleInf info;
        info.types.push_back(0x1050000);  // what the caller had stays in front
        EXPECT_EQ(0, query_(version, &info));
        // The expected ids are literals, so a changed constant shows up as a failure.
        EXPECT_EQ((std::vector<int>{0x1050000, 0x2040000, 0x2050000}), info.types)
            << (version == nullptr ? "null" : version);
    }
    EXPECT_EQ(-1, query_(MEDIA_CORE_API_VERSION, nullptr));
}

TEST_F(MouseModuleTest, LoadRegistersBothManagersInQueryOrder)
{
    ModuleInterface::LoadInf load;
    EXPECT_EQ(0, load_(&load));
    EXPECT_EQ((std::vector<int>{MEDIA_MOUSE_DECODER, MEDIA_MOUSE_ENCODER}), load.types);
    // The cast checks the kind of the registered object as well as its presence: another manager
    // under this id would give null.
    auto* decoders = dynamic_cast<MouseDecoderManager*>(Media::GetRegisterMedia(MEDIA_MOUSE_DECODER));
    auto* encoders = dynamic_cast<MouseEncoderManager*>(Media::GetRegisterMedia(MEDIA_MOUSE_ENCODER));
    ASSERT_NE(nullptr, decoders);
    ASSERT_NE(nullptr, encoders);
    EXPECT_EQ("MouseDecManager", decoders->Name());
    EXPECT_EQ("MouseEncManager", encoders->Name());
    // the server reaches the local cursor through the decoder manager
    EXPECT_NE(nullptr,
              MediaInterface::InterfaceCast<MouseCodecManagerInterface>(ZOriza::GetMedia(MEDIA_MOUSE_DECODER)));
    EXPECT_EQ(-1, load_(nullptr));
}

TEST_F(MouseModuleTest, UnloadShutsDownOnlyARegisteredId)
{
    ModuleInterface::LoadInf load;
    ASSERT_EQ(0, load_(&load));
    // Kept to compare identity: the registry must go on returning this same object, not a
    // replacement.
    Media* decoders = Media::GetRegisterMedia(MEDIA_MOUSE_DECODER);
    Media* encoders = Media::GetRegisterMedia(MEDIA_MOUSE_ENCODER);

    // ids that are not registered: nothing changes
    for (int id : {MEDIA_AUDIO_CODEC_OTHER, MEDIA_VIDEO_ENCODER, 0x2070000, 0, -1}) {
        unload_(id);
        EXPECT_EQ(decoders, Media::GetRegisterMedia(MEDIA_MOUSE_DECODER)) << id;
        EXPECT_EQ(encoders, Media::GetRegisterMedia(MEDIA_MOUSE_ENCODER)) << id;
    }

    unload_(MEDIA_MOUSE_ENCODER);
    EXPECT_EQ(nullptr, Media::GetRegisterMedia(MEDIA_MOUSE_ENCODER));
    EXPECT_EQ(decoders, Media::GetRegisterMedia(MEDIA_MOUSE_DECODER));
    unload_(MEDIA_MOUSE_ENCODER);  // a second time: not registered any more
    EXPECT_EQ(decoders, Media::GetRegisterMedia(MEDIA_MOUSE_DECODER));
}

TEST_F(MouseModuleTest, UnloadWithAnOpenControlReleasesWhenItCloses)
{
    ModuleInterface::LoadInf load;
    ASSERT_EQ(0, load_(&load));
    Media* decoders = Media::GetRegisterMedia(MEDIA_MOUSE_DECODER);
    ZOrizaControl* control = decoders->OpenControl(0);
    ASSERT_NE(nullptr, control);

    // With a control open, unloading only marks the manager for release, and the registry still
    // returns it.
    unload_(MEDIA_MOUSE_DECODER);
    EXPECT_EQ(decoders, Media::GetRegisterMedia(MEDIA_MOUSE_DECODER));
    // Closing the last control completes the release, so the decoders pointer must not be used
    // after this call.
    decoders->CloseControl(*control);
    EXPECT_EQ(nullptr, Media::GetRegisterMedia(MEDIA_MOUSE_DECODER));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_MOUSE_PORT));
}

}  // namespace
