// The video encode and decode streams with the real RTP channel module, in
// the channel module's test world (a child per case with the real
// media-process server, the server task and the video-engine stand-in):
// the encode stream hands the encoder the channel's queue and buffer pool
// and starts channel, source and encoder in that order; the decode stream
// runs on its decoder's first good status. Run by the program's second
// CTest entry (STREAM_VIDEO_WORLD set).
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "device_test_support.h"
#include "media_json.h"
#include "nuvi_video_codec.h"
#include "os_queue.h"
#include "rtp_channel_fixture.h"
#include "stream_video_test_support.h"

namespace {

using device_test::BytesOf;
using device_test::Reply;
using device_test::ViPort;
using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;

const unsigned kCapture = 0x1190000;
const unsigned kPort = 1;

// What the engine saw of the stream's controls when a start reached it.
struct StartSeen {
    std::atomic<int> rtpAtSource{-1};
    std::atomic<int> sourceAtEncoder{-1};
    std::atomic<int> rtpAtEncoder{-1};
};

class RealRtpChannelTest : public rtptest::RtpChannelTest {
protected:
    void SetUp() override
    {
        if (!stream_video_test::InRtpWorldRun()) {
            GTEST_SKIP() << "run by the RTP world entry";
        }
    }

    // The codec, capture and stream modules loaded beside the channel module.
    static void LoadStreamModules(rtptest::RtpWorld& world, std::unique_ptr<MediaModules>& modules)
    {
        VideoEngineStandin& engine = *world.Engine();
        engine.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& request) {
            return Reply(0, BytesOf(static_cast<u32>(request.head.ulParam1) + 100));
        });
        engine.SetHandler(NUVI_VIDEO_MSG_ENC_CREATE, [](const EngineRequest&) { return Reply(0, BytesOf(static_cast<u32>(300))); });
        engine.SetHandler(NUVI_VIDEO_MSG_DEC_CREATE, [](const EngineRequest&) { return Reply(0, BytesOf(static_cast<u32>(200))); });
        device_test::ListViPorts(engine, {ViPort(kPort, 10, 1)});
        modules.reset(new MediaModules(world.QueueServer(), MP_PROCESS_NAME));
        for (const char* name : {"libnuvi_mediacontrol_codecs_video.so", "libnuvi_mediacontrol_device_external_capture.so",
                                 "libnuvi_mediacontrol_stream_video.so"}) {
            int result = -1;
            ASSERT_TRUE(world.OnTask([&] { result = modules->RegisterModule(name); })) << name;
            ASSERT_EQ(0, result) << name;
        }
    }
    // The modules loaded and a capture encode stream of kPort created on the
    // server task; null when either failed.
    static MediaStream* CaptureStream(rtptest::RtpWorld& world, std::unique_ptr<MediaModules>& modules)
    {
        LoadStreamModules(world, modules);
        if (::testing::Test::HasFatalFailure()) {
            return nullptr;
        }
        MediaStream* stream = nullptr;
        EXPECT_TRUE(world.OnTask([&] {
            stream = MediaStreamGroup::GetGroup(0x4010000)->CreateStream(kCapture | (kPort << 8));
        }));
        return stream;
    }
    // The channel's parameters: a video channel of the user context in that direction.
    static void SetRtpParameters(MediaStream& stream, int direction)
    {
        MediaControl* rtp = dynamic_cast<MediaControl*>(stream.GetController(MEDIA_RTP_CHANNEL));
        RtpInterface* channel = MediaInterface::InterfaceCast<RtpInterface>(rtp);
        ASSERT_NE(nullptr, channel);
        std::unique_ptr<RtpParameters> record = channel->NewParameters();
        ASSERT_NE(nullptr, record);
        ASSERT_EQ(0, record->InitMembers(rtptest::RtpWorld::ChannelText(RtpParameters::VIDEO_CHAN, direction)));
        rtp->SetParam(*record);
    }
};

TEST_F(RealRtpChannelTest, TheEncodeStreamGivesTheEncoderTheChannelsQueueAndPoolAndStartsTheChannelFirst)
{
    InChild(
        [](rtptest::RtpWorld& world) {
            std::unique_ptr<MediaModules> modules;
            MediaStream* stream = CaptureStream(world, modules);
            ASSERT_NE(nullptr, stream);
            VideoEngineStandin& engine = *world.Engine();
            MediaControl* rtp = dynamic_cast<MediaControl*>(stream->GetController(MEDIA_RTP_CHANNEL));
            MediaControl* encoder = dynamic_cast<MediaControl*>(stream->GetController(MEDIA_VIDEO_ENCODER));
            MediaControl* source = dynamic_cast<MediaControl*>(stream->SourceControl());
            ASSERT_TRUE(rtp != nullptr && encoder != nullptr && source != nullptr);

            // the encoder holds the channel's queue and the RTP buffer pool
            const std::vector<unsigned> queues = encoder->GetQueue();
            ASSERT_EQ(2u, queues.size());
            EXPECT_NE(0u, queues[0]);
            EXPECT_EQ(MediaInterface::InterfaceCast<RtpInterface>(rtp)->GetBufferPool(), queues[1]);
            ASSERT_TRUE(engine.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE, 1, 5000));
            EXPECT_EQ(queues[0], engine.RequestsOf(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE)[0].head.ulParam2);

            SetRtpParameters(*stream, RtpParameters::SEND);
            auto seen = std::make_shared<StartSeen>();
            engine.SetHandler(NUVI_VIDEO_MSG_VI_START, [seen, rtp](const EngineRequest&) {
                seen->rtpAtSource = rtp->ControlStatus();
                return Reply(0);
            });
            engine.SetHandler(NUVI_VIDEO_MSG_ENC_START, [seen, rtp, source](const EngineRequest&) {
                seen->sourceAtEncoder = source->ControlStatus();
                seen->rtpAtEncoder = rtp->ControlStatus();
                return Reply(0);
            });
            ASSERT_TRUE(world.OnTask([&] { stream->Start(); }));
            EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
            EXPECT_EQ(ZOrizaControl::RUNNING, seen->rtpAtSource.load()) << "the channel runs before the source starts";
            EXPECT_EQ(ZOrizaControl::RUNNING, seen->sourceAtEncoder.load()) << "the source runs before the encoder starts";
            EXPECT_EQ(ZOrizaControl::RUNNING, seen->rtpAtEncoder.load());
            EXPECT_EQ(ZOrizaControl::RUNNING, encoder->ControlStatus());

            // the far end's key-frame request, as the channel's manager hands
            // it on: on the server task, without the media lock
            stream_video_test::StreamObserver observer;
            observer.Listen(*stream);
            RtpChannel* channel = world.Manager()->GetChannel(*rtp);
            ASSERT_NE(nullptr, channel);
            const size_t forced = engine.CountOf(NUVI_VIDEO_MSG_ENC_FORCE_KEYFRAME);
            ASSERT_TRUE(world.OnTask([&] { channel->RecvIframeRequest(); }));
            EXPECT_EQ((std::vector<std::string>{"iframe request"}), observer.Events());
            EXPECT_EQ(forced + 1, engine.CountOf(NUVI_VIDEO_MSG_ENC_FORCE_KEYFRAME));
            observer.Quit(*stream);

            ASSERT_TRUE(world.OnTask([&] { stream->Stop(); }));
            EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
            EXPECT_NE(ZOrizaControl::RUNNING, rtp->ControlStatus());
            ASSERT_TRUE(world.OnTask([&] { stream->Release(); }));
            ASSERT_TRUE(world.OnTask([&] { modules->UnregisterModule(); }));
        },
        [] {
            rtptest::WorldOptions options;
            options.videoCallback = true;
            return options;
        }());
}

TEST_F(RealRtpChannelTest, TheDecodeStreamRunsOnItsDecodersFirstGoodStatus)
{
    InChild(
        [](rtptest::RtpWorld& world) {
            std::unique_ptr<MediaModules> modules;
            LoadStreamModules(world, modules);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            MediaStream* stream = nullptr;
            ASSERT_TRUE(world.OnTask([&] { stream = MediaStreamGroup::GetGroup(0x4020000)->CreateStream(); }));
            ASSERT_NE(nullptr, stream);
            VideoCodecInterface* decoder =
                MediaInterface::InterfaceCast<VideoCodecInterface>(stream->GetController(MEDIA_VIDEO_DECODER));
            ASSERT_NE(nullptr, decoder);
            {
                // the record is the codec module's: it goes before the module
                std::unique_ptr<VideoCodec> set = decoder->NewParameters();
                ASSERT_EQ(0, set->InitMembers(R"({"codecType":1,"payload":96,"resolution":{"width":1280,"height":720}})"));
                ASSERT_EQ(0u, decoder->UpdateToVideoCodec(*set));
            }
            SetRtpParameters(*stream, RtpParameters::RECV);
            MediaControl* rtp = dynamic_cast<MediaControl*>(stream->GetController(MEDIA_RTP_CHANNEL));

            ASSERT_TRUE(world.OnTask([&] { stream->Start(); }));
            EXPECT_EQ(ZOrizaControl::RUNNING, rtp->ControlStatus());
            EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());

            VideoCodecManagerInterface* manager = MediaInterface::InterfaceCast<VideoCodecManagerInterface>(
                ZOriza::GetMedia(MEDIA_VIDEO_DECODER));
            ASSERT_NE(nullptr, manager);
            MediaResolution resolution;
            manager->RecvDecoderStatus(decoder->GetInEngNo(), resolution, 30);
            EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());

            // the decoder's key-frame request goes to the sender through the
            // channel; the observers hear of it only when that fails
            stream_video_test::StreamObserver observer;
            observer.Listen(*stream);
            rtptest::LogLines::Clear();
            ASSERT_TRUE(world.OnTask([&] { manager->RecvDecoderIframeReq(decoder->GetInEngNo()); }));
            const bool failed = rtptest::LogLines::LoggedStartingWith("request iframe failed") ||
                                rtptest::LogLines::LoggedStartingWith("unsupported iFrameType");
            EXPECT_EQ(failed ? std::vector<std::string>{"decoder iframe request"} : std::vector<std::string>{},
                      observer.Events());
            observer.Quit(*stream);

            ASSERT_TRUE(world.OnTask([&] { stream->Release(); }));
            ASSERT_TRUE(world.OnTask([&] { modules->UnregisterModule(); }));
        },
        [] {
            rtptest::WorldOptions options;
            options.videoCallback = true;
            return options;
        }());
}

// The encoder writes its first frame (parameter sets and IDR) into the
// channel's queue as soon as it runs, as the switch does without the buffer
// callbacks: the queue takes it already when the encoder's start reaches the
// engine. A queue still inactive refuses the writes, the packets are
// dropped and the stream starts without its key frame.
TEST_F(RealRtpChannelTest, TheEncodersQueueTakesItsFirstFrameWhenTheEncoderStarts)
{
    InChild([](rtptest::RtpWorld& world) {
        std::unique_ptr<MediaModules> modules;
        MediaStream* stream = CaptureStream(world, modules);
        ASSERT_NE(nullptr, stream);
        VideoEngineStandin& engine = *world.Engine();
        MediaControl* encoder = dynamic_cast<MediaControl*>(stream->GetController(MEDIA_VIDEO_ENCODER));
        ASSERT_NE(nullptr, encoder);
        const std::vector<unsigned> queues = encoder->GetQueue();
        ASSERT_EQ(2u, queues.size());
        const u32 queue = queues[0];
        ASSERT_EQ(0, OsShmAdvancedInitQueue(queue, "VIDEO"));  // the engine attaches to the queue it is given
        SetRtpParameters(*stream, RtpParameters::SEND);

        // the first frame: SPS, PPS and the IDR's fragments, one packet each
        const std::vector<u8> nals = {0x67, 0x68, 0x7c, 0x7c, 0x7c};
        auto written = std::make_shared<std::vector<int>>();
        engine.SetHandler(NUVI_VIDEO_MSG_ENC_START, [written, queue, nals](const EngineRequest&) {
            for (size_t i = 0; i < nals.size(); ++i) {
                OsShmBuffer* b = OsShmAdvancedMemAllocBuffer(queue, 0);
                if (b == nullptr || b->pData == nullptr || b->dataLen < 13) {
                    written->push_back(-2);
                    continue;
                }
                memset(b->pData, 0, 13);
                b->pData[0] = 0x80;
                b->pData[1] = 96;
                b->pData[3] = static_cast<u8>(i);
                b->pData[12] = nals[i];
                b->dataLen = 13;
                OsShmBuffer* one[1] = {b};
                const int r = OsShmAdvancedWriteBulkQueue(queue, one, 1);
                if (r != 0) {
                    (void)OsShmAdvancedMemFreeBuffer(b);  // the switch drops a refused packet
                }
                written->push_back(r);
            }
            return Reply(0);
        });
        ASSERT_TRUE(world.OnTask([&] { stream->Start(); }));
        EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
        EXPECT_EQ(std::vector<int>(nals.size(), 0), *written) << "writes refused while the encoder starts";

        ASSERT_TRUE(world.OnTask([&] { stream->Stop(); }));
        EXPECT_EQ(0, OsShmAdvancedDestroyQueue(queue, "VIDEO"));
        ASSERT_TRUE(world.OnTask([&] { stream->Release(); }));
        ASSERT_TRUE(world.OnTask([&] { modules->UnregisterModule(); }));
    },
    [] {
        rtptest::WorldOptions options;
        options.engineStandin = true;  // no buffer callbacks: the encoder's packets go through the queue
        return options;
    }());
}

}  // namespace
