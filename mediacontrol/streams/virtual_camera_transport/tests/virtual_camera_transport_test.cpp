// The virtual camera transport module loaded by name through the module
// manager, beside the real placeholder image, virtual camera output and video
// codec modules, against the video-engine stand-in: its entries, streams from
// a placeholder picture, streams forked from another stream's decoder, their
// start and stop, and the print.
#include <dlfcn.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "media_stream.h"
#include "virtual_camera_out.h"
#include "virtual_image.h"

namespace {

using namespace device_test;

const int kType = 0x4250000;
const char* const kModule = "libnuvi_mediacontrol_stream_virtual_camera_transport.so";
const char* const kDeviceModules[] = {"libnuvi_mediacontrol_device_black_screen.so",
                                      "libnuvi_mediacontrol_device_virtual_camera_out.so",
                                      "libnuvi_mediacontrol_codecs_video.so", kModule};
const unsigned kOutPort = 52;
const unsigned kOutDevice = VIRTUAL_CAMERA_OUT_MEDIA_ID | (kOutPort << 8);
const u32 kOutEngine = 7;
const u32 kDecoderEngine = 40;
const int kVideoDec = 0x4020000;

[[maybe_unused]] ::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services(""));

// Another module's stream that holds one codec control as its output, the
// stream a virtual camera stream is forked from.
class HoldingStream : public MediaStream {
public:
    HoldingStream(MediaStreamGroup& group, int codecType) : MediaStream(group, group.GenerateId())
    {
        codec = CreateControl(codecType, 0u);
    }
    void Start() override {}
    void Stop() override {}
    void Release() override {}
    MediaControl* codec = nullptr;
};

MediaStreamGroup& HoldingGroup()
{
    static MediaStreamGroup* group = [] {
        MediaStreamGroup* g = new MediaStreamGroup(kVideoDec, 4);
        (void)MediaStreamGroup::RegisterGroup(*g);
        return g;
    }();
    return *group;
}

// The modules are loaded once per program; every test starts with an
// enabled output port and an empty stream group.
class VirtualCameraTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.Running());
        ClearLog();
        ScriptEngine();
        ModuleInterface* modules = device_test::StartedModuleManager();
        ASSERT_NE(nullptr, modules);
        static const bool loaded = device_test::RegisterModules(*modules, kDeviceModules);
        ASSERT_TRUE(loaded) << AllLogs();
        out_ = dynamic_cast<VirtualCameraOutManager*>(Media::GetRegisterMedia(VIRTUAL_CAMERA_OUT_MEDIA_ID));
        ASSERT_NE(nullptr, out_);
        ASSERT_EQ(0u, out_->EnableDevice(kOutDevice, true)) << AllLogs();
        group_ = MediaStreamGroup::GetGroup(kType);
        ASSERT_NE(nullptr, group_);
        ClearLog();
    }
    void TearDown() override
    {
        if (MediaStreamGroup* group = MediaStreamGroup::GetGroup(kType)) {
            group->CleanUp();
        }
        HoldingGroup().CleanUp();
        if (out_ != nullptr) {
            (void)out_->EnableDevice(kOutDevice, false);
        }
    }

    // Output 52 of type 13, a placeholder input on virtual port 3, engine
    // numbers for opened outputs, inputs and codecs.
    void ScriptEngine()
    {
        engine_.Reset();
        ListVoPorts(engine_, {VoPort(1, 0, 1), VoPort(kOutPort, VIRTUAL_CAMERA_OUT_PORT_TYPE, 1)});
        ListViPorts(engine_, {ViPort(3, VIRTUAL_IMAGE_PORT_TYPE, 1, 1920, 1080, 30)});
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(0, BytesOf(kOutEngine)));
        engine_.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& request) {
            return Reply(0, BytesOf(static_cast<u32>(request.head.ulParam1) + 100));
        });
        engine_.SetAnswer(NUVI_VIDEO_MSG_DEC_CREATE, Reply(0, BytesOf(kDecoderEngine)));
        engine_.SetAnswer(NUVI_VIDEO_MSG_ENC_CREATE, Reply(0, BytesOf(u32(41))));
        NuviVideoOutPortParam param;
        memset(&param, 0, sizeof(param));
        param.fr = 30;
        engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VO_PARAM, Reply(0, BytesOf(param)));
    }

    // A placeholder stream whose input shows the black picture when asked.
    ZOrizaStream* PlaceholderStream(bool withPicture)
    {
        MediaStream* stream = group_->CreateStreamFromSource(static_cast<int>(DEVICE_VIRTUAL_IN));
        if (stream != nullptr && withPicture) {
            VirtualImageInterface* image = MediaInterface::InterfaceCast<VirtualImageInterface>(stream->SourceControl());
            MediaVirtualImage::ImageInfo info;
            info.imageType = MediaVirtualImage::BLACK;
            EXPECT_TRUE(image != nullptr && image->SetVirtualImage(info) == 0) << AllLogs();
        }
        return stream;
    }

    size_t StreamCount()
    {
        size_t count = 0;
        for (MediaStream* stream : group_->GetStreamByType(kType)) {
            count += stream != nullptr ? 1 : 0;
        }
        return count;
    }

    VideoEngineStandin engine_;
    VirtualCameraOutManager* out_ = nullptr;
    MediaStreamGroup* group_ = nullptr;
};

TEST_F(VirtualCameraTransportTest, TheModuleRegistersOneGroupAndRefusesASecondLoad)
{
    // the module manager opened it by its absolute path in the library folder
    void* handle = dlopen((MediaLibraryFolder() + "/" + kModule).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    auto query = reinterpret_cast<MediaModuleQueryFunc>(dlsym(handle, MEDIA_MODULE_QUERY_ENTRY));
    auto load = reinterpret_cast<MediaModuleLoadFunc>(dlsym(handle, MEDIA_MODULE_LOAD_ENTRY));
    auto unload = reinterpret_cast<MediaModuleUnloadFunc>(dlsym(handle, MEDIA_MODULE_UNLOAD_ENTRY));
    ASSERT_TRUE(query != nullptr && load != nullptr && unload != nullptr);

    ModuleInterface::ModuleInf types;
    EXPECT_EQ(0, query("any version", &types));
    EXPECT_EQ(std::vector<int>{kType}, types.types);

    ModuleInterface::LoadInf again;
    EXPECT_EQ(-1, load(&again));
    EXPECT_TRUE(again.types.empty());
    EXPECT_EQ(1u, Logged("STREAM_VIRTUAL_CAMERA_TRANSPORT Stream has been registered.")) << AllLogs();
    EXPECT_EQ(group_, MediaStreamGroup::GetGroup(kType));

    // Unloading deletes the group with its streams; a load after it registers anew.
    ASSERT_NE(nullptr, PlaceholderStream(false));
    unload(kType);
    EXPECT_EQ(nullptr, MediaStreamGroup::GetGroup(kType));
    EXPECT_EQ(1u, Logged("STREAM_VIRTUAL_CAMERA_TRANSPORT deregister success.")) << AllLogs();
    unload(kType);
    EXPECT_EQ(2u, Logged("STREAM_VIRTUAL_CAMERA_TRANSPORT deregister success.")) << AllLogs();

    ModuleInterface::LoadInf fresh;
    EXPECT_EQ(0, load(&fresh));
    EXPECT_EQ(std::vector<int>{kType}, fresh.types);
    EXPECT_EQ(1u, Logged("STREAM_VIRTUAL_CAMERA_TRANSPORT register success.")) << AllLogs();
    group_ = MediaStreamGroup::GetGroup(kType);
    ASSERT_NE(nullptr, group_);
    EXPECT_EQ(0u, StreamCount());
    dlclose(handle);
}

TEST_F(VirtualCameraTransportTest, OnlyAPlaceholderSourceBuildsAStream)
{
    struct Case {
        int source;
        const char* log; // nullptr: a stream is built
    };
    const Case cases[] = {
        {static_cast<int>(DEVICE_CAMERA), "unsupported type 0x1010000"},
        {static_cast<int>(DEVICE_SCREEN_IN), "unsupported type 0x1170000"},
        {static_cast<int>(DEVICE_VIRTUAL_IN), nullptr},
    };
    for (const Case& c : cases) {
        ClearLog();
        MediaStream* stream = group_->CreateStreamFromSource(c.source);
        if (c.log != nullptr) {
            EXPECT_EQ(nullptr, stream) << c.source;
            EXPECT_EQ(1u, Logged(c.log)) << AllLogs();
            EXPECT_EQ(1u, Logged("Create controller failed.")) << AllLogs();
            EXPECT_EQ(1u, Logged("stream Shutdown success.")) << AllLogs();
            EXPECT_EQ(0u, StreamCount());
            continue;
        }
        ASSERT_NE(nullptr, stream) << AllLogs();
        EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());
        EXPECT_EQ(static_cast<int>(DEVICE_VIRTUAL_IN), stream->SourceControl()->MediaType());
        EXPECT_EQ(static_cast<int>(VIRTUAL_CAMERA_OUT_MEDIA_ID), stream->OutputControl()->MediaType());
        EXPECT_EQ(2u, stream->GetController().size());
        EXPECT_EQ(1u, Logged("CreateController successful.")) << AllLogs();
    }

    EXPECT_EQ(nullptr, group_->CreateStream());
    EXPECT_EQ(1u, Logged("Not support this method")) << AllLogs();
}

TEST_F(VirtualCameraTransportTest, APlaceholderStreamRunsBothControlsAndStopsThem)
{
    // Without a picture the placeholder cannot start.
    ZOrizaStream* bare = PlaceholderStream(false);
    ASSERT_NE(nullptr, bare);
    bare->Start();
    EXPECT_EQ(1u, Logged("virtual in start failed.")) << AllLogs();
    EXPECT_EQ(ZOrizaStream::CREATE, bare->RunStatus());
    bare->Release();
    EXPECT_EQ(0u, StreamCount());

    ZOrizaStream* stream = PlaceholderStream(true);
    ASSERT_NE(nullptr, stream);
    ZOrizaControl* input = stream->SourceControl();
    ZOrizaControl* output = stream->OutputControl();
    engine_.Reset();
    ScriptEngine();
    stream->Start();
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << AllLogs();
    EXPECT_EQ(1u, Logged("VirtualCameraTransportStream start success.")) << AllLogs();
    EXPECT_EQ(ZOrizaControl::RUNNING, input->ControlStatus());
    EXPECT_EQ(ZOrizaControl::RUNNING, output->ControlStatus());
    // the picture of the placeholder's capture is laid out on the output
    VirtualCameraOut* out = dynamic_cast<VirtualCameraOut*>(output);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(103u, out->GetSourceId());
    EXPECT_FALSE(out->IsDecoderSource());
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VO_SRC));

    stream->Stop();
    EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
    EXPECT_EQ(ZOrizaControl::STOPPED, input->ControlStatus());
    EXPECT_EQ(ZOrizaControl::STOPPED, output->ControlStatus());

    // Release deletes without stopping again.
    ClearLog();
    stream->Release();
    EXPECT_EQ(1u, Logged("stream Shutdown success.")) << AllLogs();
    EXPECT_EQ(0u, StreamCount());
    EXPECT_TRUE(out_->GetControllerByDeviceId(kOutDevice).empty());
}

TEST_F(VirtualCameraTransportTest, AForkedStreamBorrowsTheDecoderAndNeverRunsIt)
{
    HoldingStream* origin = new HoldingStream(HoldingGroup(), MEDIA_VIDEO_DECODER);
    ASSERT_NE(nullptr, origin->codec) << AllLogs();
    // the decoder runs in the stream it belongs to
    VideoCodecInterface* decoder = MediaInterface::InterfaceCast<VideoCodecInterface>(origin->codec);
    ASSERT_NE(nullptr, decoder);
    std::unique_ptr<VideoCodec> parameters = decoder->NewParameters();
    ASSERT_NE(nullptr, parameters);
    ASSERT_EQ(0, parameters->InitMembers(R"({"codecType":1,"payload":96,"width":1280,"height":720})"));
    ASSERT_EQ(0u, decoder->UpdateToVideoCodec(*parameters)) << AllLogs();
    origin->codec->Start();
    ASSERT_EQ(ZOrizaControl::RUNNING, origin->codec->ControlStatus()) << AllLogs();
    const size_t decoderStops = engine_.CountOf(NUVI_VIDEO_MSG_DEC_STOP);

    MediaStream* stream = group_->ForkStreamFromStreamId(origin->StreamId());
    ASSERT_NE(nullptr, stream) << AllLogs();
    EXPECT_EQ(origin->codec, stream->SourceControl());
    EXPECT_EQ(static_cast<int>(VIRTUAL_CAMERA_OUT_MEDIA_ID), stream->OutputControl()->MediaType());
    EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());

    stream->Start();
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << AllLogs();
    VirtualCameraOut* out = dynamic_cast<VirtualCameraOut*>(stream->OutputControl());
    ASSERT_NE(nullptr, out);
    EXPECT_TRUE(out->IsDecoderSource());
    // the decoder is asked for nothing: neither a start nor a stop reaches it
    EXPECT_EQ(ZOrizaControl::RUNNING, origin->codec->ControlStatus());
    EXPECT_EQ(0u, Logged("Decoder has been started.")) << AllLogs();

    stream->Stop();
    EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
    EXPECT_EQ(ZOrizaControl::STOPPED, out->ControlStatus());
    EXPECT_EQ(ZOrizaControl::RUNNING, origin->codec->ControlStatus());
    EXPECT_EQ(decoderStops, engine_.CountOf(NUVI_VIDEO_MSG_DEC_STOP));

    // The decoder stays with the stream it belongs to.
    stream->Release();
    EXPECT_EQ(0u, StreamCount());
    EXPECT_EQ(origin->codec, origin->OutputControl());
    EXPECT_EQ(1u, origin->GetController().size());
}

TEST_F(VirtualCameraTransportTest, AForkNeedsAStreamWhoseOutputIsADecoderOrAPlaceholder)
{
    HoldingStream* encoding = new HoldingStream(HoldingGroup(), MEDIA_VIDEO_ENCODER);
    ASSERT_NE(nullptr, encoding->codec) << AllLogs();
    EXPECT_EQ(nullptr, group_->ForkStreamFromStreamId(encoding->StreamId()));
    EXPECT_EQ(1u, Logged("0x2020000 is not valid device!")) << AllLogs();
    EXPECT_EQ(1u, Logged("create controller failed.")) << AllLogs();
    EXPECT_EQ(0u, StreamCount());
    EXPECT_EQ(1u, encoding->GetController().size());

    HoldingStream* empty = new HoldingStream(HoldingGroup(), 0x2060000); // no such media: no output
    EXPECT_EQ(nullptr, group_->ForkStreamFromStreamId(empty->StreamId()));
    EXPECT_EQ(1u, Logged("source control is nullptr")) << AllLogs();

    EXPECT_EQ(nullptr, group_->ForkStreamFromStreamId(kVideoDec | 3));
    EXPECT_EQ(1u, Logged("source stream is nullptr")) << AllLogs();

    // A placeholder stream's output is the camera output itself: not a source.
    ZOrizaStream* placeholder = PlaceholderStream(false);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(nullptr, group_->ForkStreamFromStreamId(placeholder->StreamId()));
    EXPECT_EQ(1u, Logged("0x11a0000 is not valid device!")) << AllLogs();
    EXPECT_EQ(1u, StreamCount());
}

TEST_F(VirtualCameraTransportTest, PrintShowsTheStreamThenBothControls)
{
    ZOrizaStream* stream = PlaceholderStream(false);
    ASSERT_NE(nullptr, stream);
    char line[128];
    snprintf(line, sizeof(line), "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n", stream->StreamId(),
             static_cast<unsigned>(kType), stream->RunStatusString().c_str());
    const std::string expected = std::string("[Virtual camera transport stream]\r\n") + line +
                                 stream->SourceControl()->Print() + stream->OutputControl()->Print();
    EXPECT_EQ(expected, stream->PrintStream());
}

} // namespace
