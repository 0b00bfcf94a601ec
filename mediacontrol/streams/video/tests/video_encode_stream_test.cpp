// The video encode stream and the module's entry points, on the real
// framework with the video codec module, the external capture device and
// the tests' RTP channel module loaded by name: what is built, connected,
// started, stopped and refused, and what the encoder is told on the RTP
// channel's events.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "stream_video_test_support.h"

namespace {

using namespace stream_video_test;

// A codec record of the encoder with the members of the JSON text set.
std::unique_ptr<VideoCodec> CodecRecord(VideoCodecInterface& codec, const std::string& json)
{
    std::unique_ptr<VideoCodec> record = codec.NewParameters();
    EXPECT_TRUE(record != nullptr);
    if (record != nullptr) {
        EXPECT_EQ(0, record->InitMembers(json));
    }
    return record;
}

class VideoEncodeStreamTest : public StreamVideoTest {
protected:
    MediaStream* Create(unsigned deviceId = CaptureDevice(kFirstPort))
    {
        MediaStreamGroup* group = Group(kVideoEnc);
        return group == nullptr ? nullptr : group->CreateStream(deviceId);
    }
    static VideoCodecInterface* Encoder(MediaStream& stream)
    {
        return MediaInterface::InterfaceCast<VideoCodecInterface>(stream.GetController(MEDIA_VIDEO_ENCODER));
    }
};

TEST_F(VideoEncodeStreamTest, QueryGivesTheStreamTypesInOrderAndUnloadRemovesTheGroups)
{
    auto query = Entry<MediaModuleQueryFunc>(kStreamModule, MEDIA_MODULE_QUERY_ENTRY);
    auto load = Entry<MediaModuleLoadFunc>(kStreamModule, MEDIA_MODULE_LOAD_ENTRY);
    auto unload = Entry<MediaModuleUnloadFunc>(kStreamModule, MEDIA_MODULE_UNLOAD_ENTRY);
    ASSERT_TRUE(query != nullptr && load != nullptr && unload != nullptr);
    for (const char* version : {MEDIA_CORE_API_VERSION, "", "another"}) {
        ModuleInterface::ModuleInf info;
        EXPECT_EQ(0, query(version, &info));
        EXPECT_EQ(kModuleTypes, info.types) << version;
    }
    for (int type : kModuleTypes) {
        ASSERT_NE(nullptr, Group(type)) << Hex(type);
        EXPECT_EQ(type, Group(type)->GroupType());
    }
    ASSERT_NE(nullptr, Create());

    unload(0x4070000); // not this module's type
    for (int type : kModuleTypes) {
        unload(type);
        EXPECT_EQ(nullptr, Group(type)) << Hex(type);
    }
    unload(kVideoEnc); // already gone

    ModuleInterface::LoadInf info;
    EXPECT_EQ(0, load(&info));
    EXPECT_EQ(kModuleTypes, info.types);
    EXPECT_EQ(0u, StreamCount(kVideoEnc));
}

TEST_F(VideoEncodeStreamTest, BuildConnectsTheEncoderToTheRtpChannelWithQueueAndPool)
{
    MediaStream* stream = Create();
    ASSERT_NE(nullptr, stream) << AllLogs();
    EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());
    EXPECT_EQ(static_cast<unsigned>(kVideoEnc), GetStreamType(stream->StreamId()));

    // source, encoder, RTP channel
    const std::list<ZOrizaControl*> chain = stream->GetController();
    ASSERT_EQ(3u, chain.size());
    std::vector<unsigned> types;
    for (ZOrizaControl* control : chain) {
        types.push_back(static_cast<unsigned>(control->MediaType()));
    }
    EXPECT_EQ((std::vector<unsigned>{kExtCapture, MEDIA_VIDEO_ENCODER, MEDIA_RTP_CHANNEL}), types);
    EXPECT_EQ(CaptureDevice(kFirstPort), stream->SourceControl()->GetDeviceId());

    const std::vector<std::string> calls = RtpCalls();
    ASSERT_EQ(5u, calls.size()) << testing::PrintToString(calls);
    EXPECT_EQ("create", calls[0]);
    EXPECT_EQ("direction 1", calls[1]);
    EXPECT_EQ("type 1", calls[2]);
    const std::string queue = calls[3].substr(std::string("queue ").size());
    EXPECT_EQ("connect " + queue + ",0x77 peer 0x2020000", calls[4]);

    // the encoder binds the queue the RTP channel made
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE, 1, kWait));
    const EngineRequest bound = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE)[0];
    EXPECT_EQ(queue, Hex(bound.head.ulParam2));
    EXPECT_EQ(Encoder(*stream)->GetInEngNo(), bound.head.ulParam1);

    const std::string printed = stream->PrintStream();
    char line[128];
    snprintf(line, sizeof(line), "streamId: %#-13x streamType: %#-13x queEnc2Rtp: %#-13x runStatus: %s\r\n",
             stream->StreamId(), static_cast<unsigned>(kVideoEnc), static_cast<unsigned>(std::stoul(queue, nullptr, 16)),
             "CREATE");
    EXPECT_EQ(std::string("[Video Encoder Stream]\r\n") + line, printed);
}

TEST_F(VideoEncodeStreamTest, AnEighthStreamIsRefused)
{
    std::vector<MediaStream*> streams;
    for (int i = 0; i < 7; i++) {
        MediaStream* stream = Create();
        ASSERT_NE(nullptr, stream) << i << AllLogs();
        streams.push_back(stream);
    }
    ClearLog();
    EXPECT_EQ(nullptr, Create());
    EXPECT_EQ(1u, Logged("the number of stream exceeds the maximum."));
    EXPECT_EQ(nullptr, Group(kVideoEnc)->CreateStreamFromSource(static_cast<int>(kExtCapture)));
    EXPECT_EQ(1u, Logged("The number of streams exceeds the maximum."));
    EXPECT_EQ(7u, StreamCount(kVideoEnc));

    // a released slot is free again
    streams[3]->Release();
    EXPECT_EQ(6u, StreamCount(kVideoEnc));
    EXPECT_NE(nullptr, Create());
}

}  // namespace
