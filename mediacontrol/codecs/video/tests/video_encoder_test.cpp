// Video encoder control and manager against the engine stand-in: which
// requests reach the engine (ids, lengths, order) and what is refused.
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_json.h"
#include "media_logger.h"
#include "media_parameters.h"
#include "nuvi_video_port.h"
#include "codec_log_lines.h"
#include "codec_peers.h"
#include "video_client_fixture.h"
#include "video_capture.h"
#include "video_dec_in_manager.h"
#include "video_codec_impl.h"
#include "video_encoder.h"

using namespace video_client_test;

namespace {

using codec_test::Logged;

// A plain media of a given type whose controls do nothing: the peer the
// encoder connects its queues to.
using codec_test::PeerControl;
using codec_test::PeerMedia;

// Opens an encoder through its manager, feeds it codec records, queues and sources, and checks the
// requests that come out. Opening already creates the encoder in the engine. SetUp does not reset
// the engine, so that create request stays recorded, and tests that count requests call
// engine_.Reset first. Reset also drops scripted answers. Many tests wait for a request before
// they count or read it.
class VideoEncoderTest : public VideoClientTest {
protected:
    void SetUp() override
    {
        VideoClientTest::SetUp();
        codec_test::LogLines::Start();
        ZOrizaControl* control = manager_.OpenControl(0);
        ASSERT_NE(nullptr, control);
        encoder_ = dynamic_cast<VideoEncoder*>(control);
        ASSERT_NE(nullptr, encoder_);
    }
    void TearDown() override
    {
        // Tests that close the encoder themselves set the pointer to null, which keeps it from
        // being closed a second time here.
        if (encoder_ != nullptr) {
            manager_.CloseControl(*encoder_);
        }
    }

    // A codec record with these members set.
    static VideoCodecImpl H264(unsigned bitRate)
    {
        VideoCodecImpl p;
        p.codecType = 1;
        // Writing a member is not enough: Set marks it as present, and an update looks at the
        // marks. A value without its mark is ignored.
        p.Set(VideoCodec::CODEC_TYPE);
        p.bitRate = bitRate;
        p.Set(VideoCodec::BIT_RATE);
        return p;
    }

    VideoEncoderManager manager_;
    // Owned by manager_; it becomes invalid with CloseControl.
    VideoEncoder* encoder_ = nullptr;
};

TEST_F(VideoEncoderTest, CreateSendsEncoderCreateAndKeepsTheStreamNumber)
{
    // This request stems from the OpenControl call in SetUp.
    EngineRequest r = Only(NUVI_VIDEO_MSG_ENC_CREATE);
    EXPECT_EQ(1u, r.kind);
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(ZOrizaControl::CREATED, encoder_->ControlStatus());
}

TEST_F(VideoEncoderTest, FailedCreateOpensNoControl)
{
    // SetUp's encoder was created before this answer was scripted, so the refusal hits only the
    // second one.
    engine_.SetAnswer(NUVI_VIDEO_MSG_ENC_CREATE, Reply(5));
    EXPECT_EQ(nullptr, manager_.OpenControl(0));
    EXPECT_TRUE(Logged("NuviVideoEncoderCreate error"));
}

TEST_F(VideoEncoderTest, RtpChannelQueuesBindTheFirstId)
{
    PeerMedia rtp(MEDIA_RTP_CHANNEL);
    struct Case {
        const char* name;
        std::vector<unsigned> ids;
        size_t sent;
        std::vector<unsigned> queues;
        const char* logged;
    };
    // The refused cases come first on purpose: all rounds share one encoder, and both queue slots
    // must still hold 0xFFFFFFFF, their value for no queue, before the last case fills them.
    const Case cases[] = {
        {"one id", {0x51}, 0, {0xFFFFFFFFu, 0xFFFFFFFFu}, "queue num not correct! given:1, need:2"},
        {"no id", {}, 0, {0xFFFFFFFFu, 0xFFFFFFFFu}, "queue num not correct! given:0, need:2"},
        {"two ids", {0x51, 0x52}, 1, {0x51, 0x52}, "enc="},
    };
    for (const Case& c : cases) {
        engine_.Reset();
        std::vector<unsigned> ids = c.ids;
        encoder_->ConnectQueue(ids, rtp.Control());
        if (c.sent != 0) {
            ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE, c.sent, 5000)) << c.name;
        }
        const std::vector<EngineRequest> got = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE);
        ASSERT_EQ(c.sent, got.size()) << c.name;
        if (c.sent != 0) {
            // Of the two ids only the first is sent to the engine. The second is merely kept, as
            // GetQueue shows below.
            EXPECT_EQ(0x51u, got[0].head.ulParam2) << c.name;
            EXPECT_EQ(encoder_->GetInEngNo(), got[0].head.ulParam1) << c.name;
            EXPECT_TRUE(Logged("enc=" + std::to_string(encoder_->GetInEngNo()))) << c.name;
        } else {
            EXPECT_TRUE(Logged(c.logged)) << c.name;
        }
        EXPECT_EQ(c.queues, encoder_->GetQueue()) << c.name;
    }
}

TEST_F(VideoEncoderTest, FailedQueueBindKeepsNoSecondQueue)
{
    PeerMedia rtp(MEDIA_RTP_CHANNEL);
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE, Reply(5));
    std::vector<unsigned> ids = {0x61, 0x62};
    encoder_->ConnectQueue(ids, rtp.Control());
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE, 1, 5000));
    // The second id is stored only after the engine has accepted the first, so a refused bind
    // leaves this slot at 0xFFFFFFFF instead of 0x62.
    EXPECT_EQ(0xFFFFFFFFu, encoder_->GetQueue()[1]);
}

TEST_F(VideoEncoderTest, OtherPeersBindOneQueueOrNothing)
{
    struct Case {
        int type;
        size_t sent;
    };
    // A decoder and a transfer device are content with a single id, unlike the RTP channel, which
    // needs two. An audio encoder is no partner for video, so the call passes without a request.
    const Case cases[] = {{MEDIA_VIDEO_DECODER, 1}, {DEVICE_TRANSFER, 1}, {MEDIA_AUDIO_ENCODER, 0}};
    for (const Case& c : cases) {
        engine_.Reset();
        PeerMedia peer(c.type);
        std::vector<unsigned> ids = {0x71};
        encoder_->ConnectQueue(ids, peer.Control());
        // With nothing expected there is no request to wait for, and the count below is taken
        // directly.
        if (c.sent != 0) {
            ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE, 1, 5000)) << c.type;
        }
        EXPECT_EQ(c.sent, engine_.CountOf(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE)) << c.type;
    }
}

TEST_F(VideoEncoderTest, SetParamSendsTheWholeParameterRecord)
{
    // Removes the create request from SetUp, so that only the parameter request is left.
    engine_.Reset();
    VideoCodecImpl p = H264(2048);
    EXPECT_EQ(0u, encoder_->UpdateToVideoCodec(p));
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_PARAM, 1, 5000));
    const EngineRequest r = Only(NUVI_VIDEO_MSG_SET_ENC_PARAM);
    // Though just two members were marked, the complete record of 72 bytes is sent, not the
    // difference.
    ASSERT_EQ(72u, r.data.size());
    EXPECT_EQ(encoder_->GetInEngNo(), r.head.ulParam1);
    NuviVideoEncParam sent;
    memcpy(&sent, r.data.data(), sizeof(sent));
    EXPECT_EQ(3u, sent.stmType);  // linked into no stream
}

TEST_F(VideoEncoderTest, ParameterUpdatesPickTheirRequest)
{
    struct Case {
        const char* name;
        int member;
        u16 msgId;
        unsigned result;
    };
    const Case cases[] = {
        {"frame rate", VideoCodec::MAX_FRAME_RATE, NUVI_VIDEO_MSG_ENC_MODIFY_FRAME_RATE, 0},
        {"line bandwidth", VideoCodec::LINE_BDW, NUVI_VIDEO_MSG_SET_ENC_PARAM_EX, 0},
        {"bit rate", VideoCodec::BIT_RATE, NUVI_VIDEO_MSG_SET_ENC_PARAM, 0},
    };
    // Gives the encoder a codec type first, since the partial records in the loop carry none.
    VideoCodecImpl h264 = H264(1024);
    ASSERT_EQ(0u, encoder_->UpdateToVideoCodec(h264));
    for (const Case& c : cases) {
        engine_.Reset();
        VideoCodecImpl p;
        // Each record holds all four values but has one mark. The request therefore has to follow
        // from the mark, not from which values differ from zero.
        p.maxFrameRate = 25;
        p.lineBdw = 1024;
        p.bitRate = 512;
        p.scaleMode = 2;
        p.Set(c.member);
        EXPECT_EQ(c.result, encoder_->UpdateToVideoCodec(p)) << c.name;
        ASSERT_TRUE(engine_.WaitForRequests(c.msgId, 1, 5000)) << c.name;
        // Exactly one request is allowed, so an update must not send the full record in addition
        // to its own message.
        EXPECT_EQ(1u, engine_.Requests().size()) << c.name;
    }
}

TEST_F(VideoEncoderTest, FrameRateChangeKeepsTheBitRateForTheNextUpdate)
{
    VideoCodecImpl h264 = H264(1024);
    ASSERT_EQ(0u, encoder_->UpdateToVideoCodec(h264));
    engine_.Reset();
    // With both members marked, the frame rate wins: it goes out in its own short request, and the
    // bit rate is only remembered.
    VideoCodecImpl both;
    both.maxFrameRate = 15;
    both.Set(VideoCodec::MAX_FRAME_RATE);
    both.bitRate = 768;
    both.Set(VideoCodec::BIT_RATE);
    EXPECT_EQ(0u, encoder_->UpdateToVideoCodec(both));
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_MODIFY_FRAME_RATE, 1, 5000));
    EXPECT_EQ(15u, Only(NUVI_VIDEO_MSG_ENC_MODIFY_FRAME_RATE).head.ulParam1);
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_ENC_PARAM));

    // An unrelated update sends the full record, and this is where the remembered bit rate of 768
    // must turn up beside the new payload type. Profile 66 comes from codec type 1, set at the
    // start.
    VideoCodecImpl payload;
    payload.payload = 106;
    payload.Set(VideoCodec::PAYLOAD);
    EXPECT_EQ(0u, encoder_->UpdateToVideoCodec(payload));
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_PARAM, 1, 5000));
    NuviVideoEncParam sent;
    const EngineRequest r = Only(NUVI_VIDEO_MSG_SET_ENC_PARAM);
    ASSERT_EQ(sizeof(sent), r.data.size());
    memcpy(&sent, r.data.data(), sizeof(sent));
    EXPECT_EQ(768u, sent.br);
    EXPECT_EQ(106u, sent.pt);
    EXPECT_EQ(66u, sent.codec.h26x.profile);
}

TEST_F(VideoEncoderTest, CodecTypesBecomeEngineKinds)
{
    struct Case {
        unsigned codecType;
        unsigned deviceType;
        u32 kind;
        u32 secType;
        u32 word0;  // rtpType, multiGob byte or quality
        u32 profile;
        u32 sliceMode;
    };
    // The device type selects the variant for H.264 and H.265: codec type 1 with device type 2
    // gives kind 0, codec type 3 with device type 1 gives kind 1. The profile follows from the
    // codec type alone: 66, 100, 2 and 3 for types 1, 3, 5 and 6.
    const Case cases[] = {
        {0, 1, 2, 3, 1, 0, 0},     // H.263: no FEC (3; 0 is SEC2, which H.263 lacks), multi-GOB byte
        {1, 2, 0, 2, 3, 66, 1},    // H.264 variant 0
        {3, 1, 1, 2, 3, 100, 1},   // H.264 variant 1
        {5, 1, 5, 2, 3, 2, 1},     // H.265 variant 1
        {6, 2, 4, 2, 3, 3, 1},     // H.265 variant 0
        {8, 1, 6, 2, 1, 0, 0},     // quality kind
    };
    for (const Case& c : cases) {
        engine_.Reset();
        VideoCodecImpl p;
        // All options are set for all types, and each kind takes only what it has. Packet mode 3
        // lands in the first word of the H.264 and H.265 kinds, the quality flag in that of kind
        // 6. Slice mode 2 arrives as 1.
        p.SetCodecType(c.codecType);
        p.SetCodecDeviceType(c.deviceType);
        p.SetFec(2);
        p.SetPacketMode(3);
        p.SetSliceMode(2);
        p.SetCompQuality(true);
        p.SetMultiGobMode(1);
        ASSERT_EQ(0u, encoder_->UpdateToVideoCodec(p)) << c.codecType;
        ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_PARAM, 1, 5000)) << c.codecType;
        const EngineRequest r = Only(NUVI_VIDEO_MSG_SET_ENC_PARAM);
        ASSERT_EQ(72u, r.data.size());
        NuviVideoEncParam sent;
        memcpy(&sent, r.data.data(), sizeof(sent));
        EXPECT_EQ(c.kind, sent.codecType) << c.codecType;
        EXPECT_EQ(c.secType, sent.secType) << c.codecType;
        u32 word0 = 0;
        memcpy(&word0, sent.codec.raw, sizeof(word0));
        // The codec part is a union. For H.263 the value under test is a single byte, so comparing
        // the whole first word would take in the bytes next to it.
        EXPECT_EQ(c.word0, c.codecType == 0 ? sent.codec.h263.multiGob : word0) << c.codecType;
        // A profile of 0 in the table marks the kinds that have no h26x part, for which these
        // fields mean nothing.
        if (c.profile != 0) {
            EXPECT_EQ(c.profile, sent.codec.h26x.profile) << c.codecType;
            EXPECT_EQ(c.sliceMode, sent.codec.h26x.sliceMode) << c.codecType;
            EXPECT_EQ(0u, sent.codec.h26x.level) << c.codecType;
        }
    }
}

TEST_F(VideoEncoderTest, RefusedParametersSendNothing)
{
    struct Case {
        const char* name;
        int member;
        unsigned value;
        const char* logged;
    };
    // Codec type 7 is refused here although the decoder accepts it, so the two sides do not share
    // one list of types.
    const Case cases[] = {
        {"codec type 7", VideoCodec::CODEC_TYPE, 7, "Unkown codec type 7"},
        {"codec type 9", VideoCodec::CODEC_TYPE, 9, "Unkown codec type 9"},
        {"scale mode 3", VideoCodec::SCALE_MODE, 3, "NuviVideoEncoderSetParamEx error, encStmNo"},
    };
    for (const Case& c : cases) {
        engine_.Reset();
        VideoCodecImpl p;
        // The same value goes into both members, but only the marked one counts. In the scale mode
        // case a codec type of 3 is therefore never looked at.
        p.codecType = c.value;
        p.scaleMode = c.value;
        p.lineBdw = 1024;
        p.Set(c.member);
        EXPECT_EQ(0xFFFFFFFFu, encoder_->UpdateToVideoCodec(p)) << c.name;
        EXPECT_TRUE(engine_.Requests().empty()) << c.name;
        // Compared by its beginning, as the scale mode line continues after "encStmNo".
        EXPECT_TRUE(codec_test::LogLines::LoggedStartingWith(c.logged)) << c.name;
    }
}

TEST_F(VideoEncoderTest, StartSendsEncoderStartOnce)
{
    engine_.Reset();
    encoder_->Start();
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_START, 1, 5000));
    EXPECT_EQ(encoder_->GetInEngNo(), Only(NUVI_VIDEO_MSG_ENC_START).head.ulParam1);
    EXPECT_EQ(ZOrizaControl::RUNNING, encoder_->ControlStatus());
    // A second start must not reach the engine; it is answered with a log line. The second stop
    // below behaves the same way.
    encoder_->Start();
    EXPECT_TRUE(Logged("Video encoder has been started."));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_START));

    encoder_->Stop();
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_STOP, 1, 5000));
    EXPECT_EQ(ZOrizaControl::STOPPED, encoder_->ControlStatus());
    encoder_->Stop();
    EXPECT_TRUE(Logged("Video encoder has been stop."));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_STOP));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_VI_STOP));  // no source
}

TEST_F(VideoEncoderTest, FailedStartLeavesTheControlCreated)
{
    engine_.SetAnswer(NUVI_VIDEO_MSG_ENC_START, Reply(5));
    encoder_->Start();
    // The state moves to RUNNING only after the engine has agreed. Were it set earlier, a later
    // start would be turned away as already started.
    EXPECT_EQ(ZOrizaControl::CREATED, encoder_->ControlStatus());
}

TEST_F(VideoEncoderTest, CloseDeletesTheEngineEncoder)
{
    // Read before the close, because the encoder must not be touched afterwards.
    const unsigned number = encoder_->GetInEngNo();
    manager_.CloseControl(*encoder_);
    encoder_ = nullptr;
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_DELETE, 1, 5000));
    EXPECT_EQ(number, Only(NUVI_VIDEO_MSG_ENC_DELETE).head.ulParam1);
}

// A suspend (a local loop's stop) deletes the engine encoder; the close that
// follows deletes nothing more.
TEST_F(VideoEncoderTest, SuspendedEncoderIsDeletedOnce)
{
    const unsigned number = encoder_->GetInEngNo();
    engine_.Reset();
    encoder_->OnSuspend(nullptr);
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_DELETE, 1, 5000));
    // The engine encoder is already gone at this point. The close still has to release the control
    // but must not send a second delete for the same number.
    manager_.CloseControl(*encoder_);
    encoder_ = nullptr;
    ASSERT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_DELETE));
    EXPECT_EQ(number, Only(NUVI_VIDEO_MSG_ENC_DELETE).head.ulParam1);
}

TEST_F(VideoEncoderTest, KeyFramesAndLossReportsGoToTheEncoder)
{
    engine_.Reset();
    EXPECT_EQ(0u, encoder_->FocreKeyFrame());
    VideoCodec::PktLostInfo loss;
    // 0.125 has an exact binary form, and the record is compared byte by byte below.
    loss.lossRate = 0.125f;
    loss.consecutiveLost = 4;
    EXPECT_EQ(0u, encoder_->SetRemotePktLost(loss));
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_FEC_PARAM, 1, 5000));
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_FORCE_KEYFRAME, 1, 5000));
    EXPECT_EQ(encoder_->GetInEngNo(), Only(NUVI_VIDEO_MSG_ENC_FORCE_KEYFRAME).head.ulParam1);
    NuviVideoFecParam fec;
    fec.lossRate = 0.125f;
    fec.constLostNum = 4;
    EXPECT_EQ(BytesOf(fec), Only(NUVI_VIDEO_MSG_SET_ENC_FEC_PARAM).data);
    // The space after the 1 is part of the search, so a count such as 10 would not match.
    EXPECT_NE(std::string::npos, encoder_->Print().find("ForceIframeCnt: 1 "));
}

TEST_F(VideoEncoderTest, ManagerFindsItsEncoderByStreamNumber)
{
    EXPECT_EQ(encoder_, manager_.GetEncoder(encoder_->GetInEngNo()));
    EXPECT_EQ(nullptr, manager_.GetEncoder(encoder_->GetInEngNo() + 1));
    // Starting from the ZOriza base, the cast has to arrive at the same subobject as a direct
    // conversion. With several bases the addresses can differ, which is why the pointers
    // themselves are compared.
    EXPECT_EQ(static_cast<VideoCodecManagerInterface*>(&manager_),
              MediaInterface::InterfaceCast<VideoCodecManagerInterface>(static_cast<ZOriza*>(&manager_)));
}

}  // namespace

namespace {

// A camera whose controls are capture controls on one port.
class CameraMedia : public Media {
public:
    CameraMedia() : Media(DEVICE_CAMERA, "Camera") {}
    // Whatever id is asked for, the control is a capture on port 10. It is allocated here and
    // freed in DestoryControl, so the two have to stay a pair.
    MediaControl* CreateControl(unsigned) override { return new VideoCapture(*this, 10); }
    void DestoryControl(MediaControl& control) override { delete &control; }
};

// Adds a camera to the encoder fixture, so that captures with chosen ids can serve as sources.
class VideoEncoderSourceTest : public VideoEncoderTest {
protected:
    // An open capture control whose capture id is id.
    VideoCapture* OpenCapture(u32 id)
    {
        // Opening the control asks the engine for the port, so the capture id has to be scripted
        // before OpenControl.
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(0, BytesOf(id)));
        auto* capture = dynamic_cast<VideoCapture*>(camera_.OpenControl(0));
        EXPECT_NE(nullptr, capture);
        EXPECT_EQ(id, capture != nullptr ? capture->GetCaptureId() : 0);
        // Drops the open request and its answer. Tests that script a refusal must therefore do so
        // after this helper.
        engine_.Reset();
        return capture;
    }
    void TearDown() override
    {
        // Has to happen while camera_ is still complete: once its own destructor has run, the base
        // class could no longer reach the DestoryControl defined in CameraMedia.
        camera_.ClearController();
        VideoEncoderTest::TearDown();
    }

    CameraMedia camera_;
};

TEST_F(VideoEncoderSourceTest, ConnectCodecConnectsTheCaptureOnce)
{
    VideoCapture* capture = OpenCapture(7);
    ASSERT_NE(nullptr, capture);
    EXPECT_EQ(0u, encoder_->ConnectCodec(*capture));
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_VI_CONNECT, 1, 5000));
    const EngineRequest r = Only(NUVI_VIDEO_MSG_SET_VI_CONNECT);
    // The first parameter is the capture id, the second the encoder's number.
    EXPECT_EQ(7u, r.head.ulParam1);
    EXPECT_EQ(encoder_->GetInEngNo(), r.head.ulParam2);
    EXPECT_TRUE(Logged(std::to_string(encoder_->GetInEngNo()) + " connect vi 7"));

    engine_.Reset();
    // The capture is already the encoder's source, so connecting or reconnecting it reports
    // success without a request.
    EXPECT_EQ(0u, encoder_->ConnectCodec(*capture));
    EXPECT_EQ(0u, encoder_->ReconnectVideoCodec(*capture));
    EXPECT_TRUE(engine_.Requests().empty());
}

TEST_F(VideoEncoderSourceTest, FailedConnectRestartsTheEncoderOnTheNextConnect)
{
    VideoCapture* capture = OpenCapture(8);
    ASSERT_NE(nullptr, capture);
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_VI_CONNECT, Reply(5));
    // A refused connect must not leave the capture noted as connected, or the retry below would be
    // skipped as a repeat.
    EXPECT_EQ(0xFFFFFFFFu, encoder_->ConnectCodec(*capture));
    EXPECT_TRUE(Logged("NuviVideoViConnect error"));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_START));

    engine_.Reset();
    EXPECT_EQ(0u, encoder_->ConnectCodec(*capture));  // same source: connected again
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_START, 1, 5000));
    const std::vector<EngineRequest> got = engine_.Requests();
    // The order is part of the contract: the input is connected first, and only then is the
    // encoder started again.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(NUVI_VIDEO_MSG_SET_VI_CONNECT, got[0].head.usMsgID);
    EXPECT_EQ(NUVI_VIDEO_MSG_ENC_START, got[1].head.usMsgID);
}

TEST_F(VideoEncoderSourceTest, ConnectedEncoderMovesToAnotherCapture)
{
    VideoCapture* first = OpenCapture(3);
    VideoCapture* second = OpenCapture(4);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0u, encoder_->ConnectCodec(*first));
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_VI_CONNECT, 1, 5000));
    engine_.Reset();
    // A connected encoder changes its source with one modify request that names the new capture,
    // 4. It is neither disconnected nor connected anew.
    EXPECT_EQ(0u, encoder_->ReconnectVideoCodec(*second));
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_VI_MODIFY_INPUT, 1, 5000));
    EXPECT_EQ(4u, Only(NUVI_VIDEO_MSG_VI_MODIFY_INPUT).head.ulParam1);
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VI_CONNECT));

    // A stop after a connect also stops the capture input.
    engine_.Reset();
    encoder_->Start();
    encoder_->Stop();
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_VI_STOP, 1, 5000));
    // The stop goes to capture 4, the current source, and no longer to capture 3, where the
    // encoder began.
    EXPECT_EQ(4u, Only(NUVI_VIDEO_MSG_VI_STOP).head.ulParam1);
}

TEST_F(VideoEncoderSourceTest, DecoderInputIsASource)
{
    const u32 count = 1;
    NuviVideoInPortInfo port;
    memset(&port, 0, sizeof(port));
    port.videoPort = 60;
    port.stmNo = 3;
    // Type 17 is what makes the port a decoder input; without it the manager would register no
    // device for stream 3.
    port.videoPortType = 17;
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_COUNT, Reply(0, BytesOf(count)));
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_PORT, Reply(0, BytesOf(port)));
    VideoDecInManager decIn;
    decIn.OnRegisterMedia(Parameters());
    // Scripted before OpenControl, because opening the device opens port 60. The returned id, 9,
    // is the one that connect and disconnect use from then on.
    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(0, BytesOf(u32{9})));
    ZOrizaControl* input = decIn.OpenControl(decIn.GetDeviceId(3));
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(60u, Only(NUVI_VIDEO_MSG_OPEN_VI_PORT).head.ulParam1);
    engine_.Reset();
    EXPECT_EQ(0u, encoder_->ConnectCodec(*input));
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_VI_CONNECT, 1, 5000));
    EXPECT_EQ(9u, Only(NUVI_VIDEO_MSG_SET_VI_CONNECT).head.ulParam1);
    // Disconnecting comes before decIn goes out of scope, since the fixture's encoder outlives
    // that local manager and its control.
    encoder_->DisconnectQueue(0, *encoder_);
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_VI_DISCONNECT, 1, 5000));
    EXPECT_EQ(9u, Only(NUVI_VIDEO_MSG_SET_VI_DISCONNECT).head.ulParam1);
    decIn.OnDeregisterMedia();
}

TEST_F(VideoEncoderSourceTest, SourcesWithoutCaptureAreRefused)
{
    // Removes the create request, so that the check at the end can demand an engine without any
    // request.
    engine_.Reset();
    PeerMedia audio(MEDIA_AUDIO_ENCODER);
    PeerMedia screenIn(DEVICE_SCREEN_IN);  // no source behind it
    struct Case {
        const char* name;
        MediaControl& source;
        const char* logged;
    };
    const Case cases[] = {
        {"not a source type", audio.Control(), "Invalid MediaType: 33554432. MediaName: PeerMedia"},
        {"screen in without source", screenIn.Control(), "get video source error"},
    };
    for (const Case& c : cases) {
        // Both ways of attaching a source must refuse it, and before anything is sent.
        EXPECT_EQ(0xFFFFFFFFu, encoder_->ConnectCodec(c.source)) << c.name;
        EXPECT_EQ(0xFFFFFFFFu, encoder_->ReconnectVideoCodec(c.source)) << c.name;
        EXPECT_TRUE(Logged(c.logged)) << c.name;
    }
    EXPECT_TRUE(engine_.Requests().empty());
}

}  // namespace

namespace {

// An observer of the manager that keeps the texts it was given.
class CodecObserver : public VideoCodecNotify {
public:
    // The two kinds of text are kept apart, so a test can tell which callback was used.
    void OnCodecResrcInsufficientNotify(std::string text) override { resource.push_back(text); }
    void OnEncoderStatusNotify(std::string text) override { status.push_back(text); }
    std::vector<std::string> resource;
    std::vector<std::string> status;
};

TEST_F(VideoEncoderTest, CapabilitiesFollowTheKindTables)
{
    NuviVideoEncodeCapability cap;
    memset(&cap, 0, sizeof(cap));
    cap.maxChannel = 4;
    // As on the decoder side, the index is the engine's kind, but the numbering differs: for
    // encoders H.264 is 1, H.263 is 2 and H.265 is 4.
    NuviVideoEncodeCapabilityItem& h264 = cap.codec[1];
    h264.support = 1;
    h264.blocksPs = 244800;
    h264.blockspf = 8160;
    h264.maxWidth = 1920;
    h264.maxHeight = 1080;
    h264.maxBandWidth = 8192;
    h264.h264MaxLevel = 51;
    h264.profiles[0] = 1;
    h264.profiles[2] = 1;
    h264.fecs[1] = 1;
    NuviVideoEncodeCapabilityItem& h265 = cap.codec[4];
    h265.support = 1;
    h265.h265MaxLevel = 93;
    h265.profiles[3] = 1;
    cap.codec[2].support = 1;  // H.263
    cap.codec[2].profiles[5] = 1;
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY, Reply(0, BytesOf(cap)));

    std::vector<VideoCodec> caps;
    unsigned number = 0;
    ASSERT_EQ(0u, manager_.GetCapabilty(caps, number));
    EXPECT_EQ(4u, number);
    struct Want {
        unsigned codecType, videoCodecType, profile, protocol, maxLevel, deviceType;
    };
    // One entry per profile flag, in ascending order of kind: flags 0 and 2 of kind 1 become
    // profiles 66 and 100. The highest level is taken from the field of the entry's own codec, 51
    // for H.264 and 93 for H.265, and is 0 for H.263.
    const Want want[] = {{1, 1, 66, 1, 51, 1}, {3, 1, 100, 1, 51, 1}, {0, 2, 0, 0, 0, 2}, {4, 4, 1, 2, 93, 2}};
    ASSERT_EQ(4u, caps.size());
    for (size_t i = 0; i < caps.size(); ++i) {
        EXPECT_EQ(want[i].codecType, caps[i].codecType) << i;
        EXPECT_EQ(want[i].videoCodecType, caps[i].videoCodecType) << i;
        EXPECT_EQ(want[i].profile, caps[i].profile) << i;
        EXPECT_EQ(want[i].protocol, caps[i].protocol) << i;
        EXPECT_EQ(want[i].maxLevel, caps[i].maxLevel) << i;
        EXPECT_EQ(want[i].deviceType, caps[i].codecDeviceType) << i;
    }
    EXPECT_EQ(1920u, caps[0].resolution.width);
    EXPECT_EQ(1080u, caps[0].resolution.height);
    // The flag at index 1 becomes the value 1 in the set.
    EXPECT_EQ(std::set<VideoCodec::SecType>{1}, caps[0].fecs);
    EXPECT_EQ(8192u, caps[0].bandWidth);
}

TEST_F(VideoEncoderTest, CapabilitiesStopAtAProfileWithoutCodec)
{
    struct Case {
        unsigned kind;
        unsigned index;
    };
    // Pairs of kind and profile index that map to no codec. Unlike the decoder's manager, which
    // lists such an entry and goes on, the encoder's manager gives up with a failure.
    const Case cases[] = {{0, 3}, {1, 5}, {4, 0}, {5, 2}, {3, 0}, {6, 1}, {13, 4}};
    for (const Case& c : cases) {
        NuviVideoEncodeCapability cap;
        memset(&cap, 0, sizeof(cap));
        cap.codec[2].support = 1;  // appended before the refused entry
        cap.codec[2].profiles[0] = 1;
        cap.codec[c.kind].support = 1;
        cap.codec[c.kind].profiles[c.index] = 1;
        engine_.SetAnswer(NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY, Reply(0, BytesOf(cap)));
        std::vector<VideoCodec> caps;
        unsigned number = 0;
        EXPECT_EQ(0xFFFFFFFFu, manager_.GetCapabilty(caps, number)) << c.kind << "/" << c.index;
        // Kinds are visited in ascending order. A refused kind 0 or 1 ends the walk before kind 2
        // is reached, a higher one after kind 2 was appended. A failed call can therefore leave
        // entries in the list.
        EXPECT_EQ(c.kind < 2 ? 0u : 1u, caps.size()) << c.kind << "/" << c.index;
    }
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY, Reply(5));
    std::vector<VideoCodec> caps;
    unsigned number = 0;
    EXPECT_EQ(0xFFFFFFFFu, manager_.GetCapabilty(caps, number));
    EXPECT_TRUE(Logged("call NuviVideoGetEncodeCapability err[0x5]."));
}

TEST_F(VideoEncoderTest, EngineEventsReachCodecObservers)
{
    CodecObserver observer;
    MediaNotify other;  // another observer type hears nothing
    observer.Listen(manager_, MediaObserverInfo::ObserverInfo());
    other.Listen(manager_, MediaObserverInfo::ObserverInfo());

    // The event data is a pointer to a signed 32-bit number, which turns up both in the JSON text
    // and in the log.
    const int32_t exceeded = 1200;
    manager_.CodecResrcInsufficientNotify(&exceeded);
    ASSERT_EQ(1u, observer.resource.size());
    MediaJson json;
    ASSERT_EQ(0, GetJsonValue(observer.resource[0], json));
    EXPECT_TRUE(json["event"] == MediaJson(1));
    EXPECT_TRUE(json["data"] == MediaJson(1200));
    EXPECT_TRUE(Logged("Macroblocks per second exceeded = 1200"));

    // Null data is logged for either event and reaches no observer.
    manager_.CodecResrcInsufficientNotify(nullptr);
    manager_.RecvEncoderStatus(nullptr);
    EXPECT_TRUE(Logged("eventData is null"));
    // The first word is the encoder's number. One that matches no encoder ends in a log line.
    const uint32_t unknown[2] = {encoder_->GetInEngNo() + 1, 1};
    manager_.RecvEncoderStatus(unknown);
    EXPECT_TRUE(Logged("encoder no exist[" + std::to_string(unknown[0]) + "]"));
    // The encoder exists this time but is linked into no stream, so there is nobody to report for
    // and the observer's status list stays empty.
    const uint32_t known[2] = {encoder_->GetInEngNo(), 1};
    manager_.RecvEncoderStatus(known);
    EXPECT_TRUE(Logged("streamList is empty"));
    EXPECT_EQ(1u, observer.resource.size());
    EXPECT_TRUE(observer.status.empty());
    // Both observers are locals while the manager belongs to the fixture, so they have to leave it
    // before they are destroyed.
    observer.Quit(manager_);
    other.Quit(manager_);
}

}  // namespace
