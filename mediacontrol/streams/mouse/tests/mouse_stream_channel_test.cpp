// The cursor streams with the real RTP channel module against the real
// media-process server in the same process, in a forked child per case
// (the message system must be the server's "MediaProcess"): the channel a
// stream opens becomes a media-process stream of the stream's kind, runs
// while the stream runs, and is deleted with its queue when the stream is
// released. The mouse codec module runs against the video engine
// stand-in; everything the media-control server task does runs on a
// stand-in of that task.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media_modules.h"
#include "media_stream.h"
#include "mediaprocess_msg.h"
#include "nuvi_testing.h"
#include "nuvi_video.h"
#include "os_queue.h"
#include "rtp_channel.h"
#include "stream_test_channel.h"
#include "codec_log_lines.h"
#include "video_decoder.h"
#include "video_engine_standin.h"
#include "mouse_test_video_dec.h"

namespace {

using mouse_stream_test::kVideoDec;
using mouse_stream_test::VideoDecGroup;

using Log = codec_test::LogLines;

const int kMouseEnc = 0x40B0000;
const int kMouseDec = 0x40D0000;
const u32 kLocalMouseNo = 7;
const u32 kRemoteMouseNo = 3;
const u32 kVideoDecoderNo = 5;

// Writes one RTP packet (payload type 100, that sequence number) into the
// queue, as the video engine writes the cursor.
bool WriteCursorPacket(unsigned queue, uint16_t seq)
{
    OsShmBuffer* b = OsShmAdvancedMemAllocBuffer(queue, 0);
    if (b == nullptr) {
        return false;
    }
    const u8 header[12] = {0x80, 100, static_cast<u8>(seq >> 8), static_cast<u8>(seq), 0, 0, 0x10, 0,
                           0x0C, 0x0C, 0x0C, 0x0C};
    memcpy(b->pData, header, sizeof(header));
    memset(b->pData + sizeof(header), 0x3C, 64);
    b->dataLen = sizeof(header) + 64;
    return OsShmAdvancedWriteBulkQueue(queue, &b, 1) == 0;
}

// One child's world: the media-process side, the video engine stand-in
// and the three modules.
class World : public stream_test::ChannelWorld {
public:
    explicit World(const nuvi::testing::TempDir& tmp) : ChannelWorld(tmp)
    {
        engine_.reset(new nuvi::video::VideoEngineStandin());
        EXPECT_TRUE(engine_->Running());
        EXPECT_EQ(0u, NuviVideoInit());
        engine_->SetAnswer(NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, Answer(kLocalMouseNo));
        engine_->SetAnswer(NUVI_VIDEO_MSG_OPEN_MOUSE_PORT, Answer(kRemoteMouseNo));
        engine_->SetAnswer(NUVI_VIDEO_MSG_DEC_CREATE, Answer(kVideoDecoderNo));
        Load({"libnuvi_mediacontrol_channels_rtp.so", "libnuvi_mediacontrol_codecs_mouse.so",
              "libnuvi_mediacontrol_stream_mouse.so"});
    }
    ~World() override
    {
        ReleaseStreams({kMouseDec, kMouseEnc, kVideoDec});
        Unload();
    }

    static nuvi::video::EngineAnswer Answer(u32 number)
    {
        nuvi::video::EngineAnswer a;
        a.status = 0;
        const u8* p = reinterpret_cast<const u8*>(&number);
        a.reply.assign(p, p + sizeof(number));
        return a;
    }
    nuvi::video::VideoEngineStandin& Engine() { return *engine_; }

private:
    std::unique_ptr<nuvi::video::VideoEngineStandin> engine_;
};

class MouseStreamChannelTest : public ::testing::Test {
protected:
    void InChild(const std::function<void(World&)>& body) { stream_test::InWorldChild<World>(tmp_, body); }

    nuvi::testing::TempDir tmp_;
};

TEST_F(MouseStreamChannelTest, CursorSendStreamRunsAnAuxiliarySendStreamOfTheServerUntilReleased)
{
    InChild([](World& w) {
        unsigned strmNo = 0;
        unsigned queue = 0;
        w.OnTask([&] {
            ZOrizaStream* stream = ZOrizaStream::CreateStream(kMouseEnc);
            ASSERT_NE(nullptr, stream) << Log::Dump();
            auto* channel = dynamic_cast<RtpChannel*>(stream->GetController(MEDIA_RTP_CHANNEL));
            ASSERT_NE(nullptr, channel);
            // the channel made the encoder's queue, a shared-memory queue the encoder writes into
            const std::vector<nuvi::video::EngineRequest> handles =
                w.Engine().RequestsOf(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE);
            ASSERT_EQ(1u, handles.size());
            queue = static_cast<unsigned>(handles[0].head.ulParam1);
            EXPECT_TRUE(stream_test::QueueExists(queue));

            const uint16_t local = stream_test::FreePortPair();
            ASSERT_EQ(0u, stream_test::Apply(*channel, stream_test::ChannelJson(local, 9))) << Log::Dump();
            strmNo = channel->GetStrmNo();
            EXPECT_EQ(static_cast<unsigned>(MP_SESSION_AUX), stream_test::MediaKind(strmNo)) << std::hex << strmNo;
            EXPECT_EQ(static_cast<unsigned>(MP_DIR_SEND), stream_test::Direction(strmNo)) << std::hex << strmNo;
            EXPECT_LT(stream_test::Slot(strmNo), 255u);
            EXPECT_TRUE(stream_test::ServerHasStream(strmNo));

            stream->Start();
            EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << Log::Dump();
            EXPECT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());
            stream->Stop();
            EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
            EXPECT_EQ(ZOrizaControl::STOPPED, channel->ControlStatus());
            stream->Start();
            EXPECT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());

            // released while running: the server's stream and the queue go with it
            stream->Release();
            EXPECT_TRUE(ZOrizaStream::GetStream(kMouseEnc).empty());
            EXPECT_FALSE(stream_test::ServerHasStream(strmNo));
            EXPECT_FALSE(stream_test::QueueExists(queue));
        });
    });
}

TEST_F(MouseStreamChannelTest, CursorPacketsOfARunningSendStreamLeaveByUdpForTheFarEnd)
{
    InChild([](World& w) {
        stream_test::UdpPeer far;
        ASSERT_NE(0, far.Port());
        ZOrizaStream* stream = nullptr;
        unsigned queue = 0;
        w.OnTask([&] {
            stream = ZOrizaStream::CreateStream(kMouseEnc);
            ASSERT_NE(nullptr, stream) << Log::Dump();
            auto* channel = dynamic_cast<RtpChannel*>(stream->GetController(MEDIA_RTP_CHANNEL));
            ASSERT_NE(nullptr, channel);
            queue = static_cast<unsigned>(
                w.Engine().RequestsOf(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE).at(0).head.ulParam1);
            ASSERT_EQ(0u, stream_test::Apply(*channel, stream_test::ChannelJson(stream_test::FreePortPair(), far.Port()))) << Log::Dump();
            stream->Start();
            ASSERT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << Log::Dump();
        });
        ASSERT_NE(nullptr, stream);
        ASSERT_TRUE(WriteCursorPacket(queue, 0x1234));
        // The stream's keep-alive may reach the far end before the cursor packet.
        std::vector<u8> got;
        for (int i = 0; i < 20 && got.size() < 12u + 64u; i++) {
            got = far.Receive(5000);
            if (got.empty()) {
                break;
            }
        }
        ASSERT_GE(got.size(), 12u + 64u) << "no cursor packet reached the far end" << Log::Dump();
        EXPECT_EQ(0x80, got[0] & 0xC0);  // RTP version 2
        EXPECT_EQ(0x3C, got.back());     // the cursor's payload

        // stopped: the queue is inactive and takes no cursor packet
        w.OnTask([&] { stream->Stop(); });
        OsShmBuffer* b = OsShmAdvancedMemAllocBuffer(queue, 0);
        ASSERT_NE(nullptr, b);
        b->dataLen = 12;
        EXPECT_NE(0, OsShmAdvancedWriteBulkQueue(queue, &b, 1));
        (void)OsShmAdvancedMemFreeBuffer(b);
    });
}

TEST_F(MouseStreamChannelTest, CursorReceiveStreamRunsAVideoReceiveStreamOfTheServer)
{
    InChild([](World& w) {
        w.OnTask([&] {
            Media::RegisterMedia(*new VideoDecoderManager(), Parameters());
            ASSERT_EQ(0, MediaStreamGroup::RegisterGroup(*new VideoDecGroup()));
            ASSERT_NE(nullptr, ZOrizaStream::CreateStream(kVideoDec));
            ZOrizaStream* stream = ZOrizaStream::CreateStream(kMouseDec, kVideoDec);
            ASSERT_NE(nullptr, stream) << Log::Dump();
            auto* channel = dynamic_cast<RtpChannel*>(stream->GetController(MEDIA_RTP_CHANNEL));
            ASSERT_NE(nullptr, channel);
            const uint16_t local = stream_test::FreePortPair();
            ASSERT_EQ(0u, stream_test::Apply(*channel, stream_test::ChannelJson(local, 9))) << Log::Dump();
            const unsigned strmNo = channel->GetStrmNo();
            EXPECT_EQ(static_cast<unsigned>(MP_SESSION_VIDEO), stream_test::MediaKind(strmNo)) << std::hex << strmNo;
            EXPECT_EQ(static_cast<unsigned>(MP_DIR_RECV), stream_test::Direction(strmNo)) << std::hex << strmNo;
            stream->Start();
            EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << Log::Dump();
            EXPECT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());
            stream->Stop();
            stream->Release();
            EXPECT_FALSE(stream_test::ServerHasStream(strmNo));
        });
    });
}

}  // namespace
