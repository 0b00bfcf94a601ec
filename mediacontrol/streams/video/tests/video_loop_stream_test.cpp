// The video loop streams on the real framework with the video codec module,
// the external capture device and the tests' RTP channel module: the slot
// limits, the in-conference loop's stream ids, which codec is looped into
// which engine, when each loop runs, and what a release leaves to the
// streams the loop borrowed from.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "nuvi_video_codec.h"
#include "stream_video_test_support.h"

namespace {

using namespace stream_video_test;

// What a loop request carries: encoder, decoder and mode.
struct LoopRequest {
    // Loops() fills these fields with a raw copy of the request's bytes, so their order and widths
    // have to stay those of the message.
    u32 encoder;
    u32 decoder;
    // The tests expect 0 from both kinds of local loop and 1 from the remote loop. The encoder and
    // decoder fields keep their places in both, so the mode alone tells the direction.
    u32 mode;
    u32 reserved;
};

// The helpers turn the requests recorded by engine_ into values that can be compared. They report
// all that was recorded, so a test that wants just the requests of one step calls engine_.Reset()
// before that step.
class VideoLoopStreamTest : public StreamVideoTest {
protected:
    void SetUp() override
    {
        StreamVideoTest::SetUp();
        // The engine accepts the loop mode request with code 0 and a 32-bit payload. No test here
        // compares the 0x33.
        engine_.SetAnswer(NUVI_VIDEO_MSG_SET_LOOP_MODE, Reply(0, BytesOf(static_cast<u32>(0x33))));
    }
    // Each call makes a new stream on the same capture port, with an encoder of its own; the
    // lending test relies on this when it creates a second one.
    MediaStream* EncodeStream() { return Group(kVideoEnc)->CreateStream(CaptureDevice(kFirstPort)); }
    MediaStream* DecodeStream() { return Group(kVideoDec)->CreateStream(); }
    // The number the engine knows the stream's codec by, which is what loop and delete requests
    // carry. If the controller does not cast to a codec, the result is 0xFFFFFFFF, so a comparison
    // can fail without a null pointer being used.
    static u32 EngineOf(MediaStream& stream, int type)
    {
        VideoCodecInterface* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(stream.GetController(type));
        return codec == nullptr ? 0xFFFFFFFFu : codec->GetInEngNo();
    }
    // The loops the engine was asked for.
    std::vector<LoopRequest> Loops() const
    {
        std::vector<LoopRequest> loops;
        for (const EngineRequest& r : engine_.RequestsOf(NUVI_VIDEO_MSG_SET_LOOP_MODE)) {
            LoopRequest loop;
            // Zeroed first because the copy is bounded by the shorter of the two sizes. A payload
            // of 8 bytes would set encoder and decoder and leave mode and reserved at 0; one
            // longer than 16 bytes is cut.
            memset(&loop, 0, sizeof(loop));
            memcpy(&loop, r.data.data(), std::min(sizeof(loop), r.data.size()));
            loops.push_back(loop);
        }
        return loops;
    }
    // The enable value of each loop switch.
    std::vector<u64> LoopSwitches() const
    {
        // Kept in the order of arrival, so a start followed by a stop reads {1, 0}.
        std::vector<u64> switches;
        for (const EngineRequest& r : engine_.RequestsOf(NUVI_VIDEO_MSG_SET_LOOP_START)) {
            switches.push_back(r.head.ulParam1);
        }
        return switches;
    }
    // Plays the engine's status report by calling the decoder manager directly. The manager is
    // given the engine number, not the stream, so the report reaches whichever stream or loop
    // holds that decoder. The ASSERT needs a void function, and when it fails it ends this helper
    // but not the calling test.
    static void DecoderReports(MediaStream& decodeStream)
    {
        VideoCodecManagerInterface* manager = MediaInterface::InterfaceCast<VideoCodecManagerInterface>(
            ZOriza::GetMedia(MEDIA_VIDEO_DECODER));
        ASSERT_NE(nullptr, manager);
        MediaResolution resolution;
        manager->RecvDecoderStatus(EngineOf(decodeStream, MEDIA_VIDEO_DECODER), resolution, 30);
    }
    // Passes on the result of SetParameters: 0 when the ids were taken, -1 when the text was
    // refused.
    static int SetIds(MediaStream& loop, const std::string& text)
    {
        Parameters parameters(text);
        return loop.SetParameters(parameters);
    }
};

TEST_F(VideoLoopStreamTest, EachLoopGroupHasItsSlots)
{
    MediaStreamGroup* local = Group(kLocalLoop);
    ASSERT_NE(nullptr, local->CreateStream());
    ASSERT_NE(nullptr, local->CreateStream());
    EXPECT_EQ(nullptr, local->CreateStream());
    // The log is not cleared in this test, so the counts add up: 1 for the third CreateStream, 2
    // after CreateStreamFromSource, 3 after the second remote loop.
    EXPECT_EQ(1u, Logged("the number of stream exceeds the maximum."));
    // Both ways of creating a local loop draw on the same two slots, so a loop with a source is
    // refused as well.
    EXPECT_EQ(nullptr, local->CreateStreamFromSource(static_cast<int>(kExtCapture)));
    EXPECT_EQ(2u, Logged("the number of stream exceeds the maximum."));
    EXPECT_EQ(2u, StreamCount(kLocalLoop));

    // the remote loop needs an encode and a decode stream
    EXPECT_EQ(nullptr, Group(kRemoteLoop)->CreateStream());
    // The remote loop looks for its codecs at creation, unlike the in-conference loop, which does
    // so at Start. The failed attempt must not use up the single slot, or the creation further
    // down would be refused.
    EXPECT_EQ(1u, Logged("get stream failed."));
    EXPECT_EQ(1u, Logged("CreateController falied."));
    ASSERT_NE(nullptr, EncodeStream());
    ASSERT_NE(nullptr, DecodeStream());
    ASSERT_NE(nullptr, Group(kRemoteLoop)->CreateStream()) << AllLogs();
    EXPECT_EQ(nullptr, Group(kRemoteLoop)->CreateStream());
    EXPECT_EQ(3u, Logged("the number of stream exceeds the maximum."));
    EXPECT_EQ(1u, StreamCount(kRemoteLoop));
}

TEST_F(VideoLoopStreamTest, AnInconfLoopWithoutStreamsDoesNotStart)
{
    MediaStream* loop = Group(kLocalLoop)->CreateStream();
    // Creation succeeds with nothing to borrow from. The lack shows at Start, which fails while
    // linking, leaves the status at CREATE and sends the engine no loop request.
    ASSERT_NE(nullptr, loop);
    EXPECT_EQ(1u, Logged("local loop inconf create, streamType 0x41e0000, streamId " + Hex(loop->StreamId()) + "."));
    loop->Start();
    EXPECT_EQ(1u, Logged("get stream failed."));
    EXPECT_EQ(1u, Logged("LinkControllers failed!"));
    EXPECT_EQ(ZOrizaStream::CREATE, loop->RunStatus());
    EXPECT_TRUE(Loops().empty());
}

TEST_F(VideoLoopStreamTest, SetParametersTakesBothStreamIdsOrNone)
{
    MediaStream* loop = Group(kLocalLoop)->CreateStream();
    ASSERT_NE(nullptr, loop);
    const std::string id = Hex(loop->StreamId());
    // In hex the two numbers are 0x10010000 and 0x10020000. No streams with these ids are created
    // here: SetParameters stores them without needing the streams to exist.
    ASSERT_EQ(0, SetIds(*loop, R"({"encStreamId":268500992,"decStreamId":268566528})"));
    EXPECT_EQ(1u, Logged("set encStreamId 0x10010000, decStreamId 0x10020000."));
    struct Case {
        const char* name;
        std::string text;
        std::string logged;
    };
    // Two kinds of refusal with different logs: text that parses but lacks one or both ids, and
    // text that is not JSON. "[1,2]" parses, so it belongs to the first kind.
    const Case cases[] = {
        {"one id only", R"({"encStreamId":1})", "param has not streamId!"},
        {"the other id only", R"({"decStreamId":2})", "param has not streamId!"},
        {"no object", "[1,2]", "param has not streamId!"},
        {"not JSON", "encStreamId=1", "GetJsonValue failed, streamId " + id + "."},
        {"truncated", R"({"encStreamId":1,"decStr)", "GetJsonValue failed, streamId " + id + "."},
        {"empty", "", "GetJsonValue failed, streamId " + id + "."},
    };
    for (const Case& c : cases) {
        // Cleared for each case, since several cases expect the same message exactly once.
        ClearLog();
        EXPECT_EQ(-1, SetIds(*loop, c.text)) << c.name;
        EXPECT_EQ(1u, Logged(c.logged)) << c.name << "\n" << AllLogs();
        // the ids stay as they were
        EXPECT_NE(std::string::npos, loop->PrintStream().find("encStream:0x10010000, decStream:0x10020000.")) << c.name;
    }
    char line[128];
    // The ids and types are left-aligned in 13 columns with their 0x prefix, so 0x41e0000 is
    // followed by four spaces of padding. The two stream ids at the end are not padded.
    snprintf(line, sizeof(line), "streamId: %#-13x streamType: %#-13x runStatus: %s encStream:%#x, decStream:%#x.\r\n",
             loop->StreamId(), static_cast<unsigned>(kLocalLoop), "CREATE", 0x10010000u, 0x10020000u);
    EXPECT_EQ(std::string("[Video Inconf Local Loop Stream]\r\n") + line, loop->PrintStream());
}

TEST_F(VideoLoopStreamTest, AnInconfLoopLoopsTheEncoderIntoTheDecoderAndRunsOnItsStatus)
{
    MediaStream* encode = EncodeStream();
    MediaStream* decode = DecodeStream();
    ASSERT_TRUE(encode != nullptr && decode != nullptr);
    MediaStream* loop = Group(kLocalLoop)->CreateStream();
    ASSERT_NE(nullptr, loop);
    ASSERT_EQ(0, SetIds(*loop, "{\"encStreamId\":" + std::to_string(encode->StreamId()) +
                                   ",\"decStreamId\":" + std::to_string(decode->StreamId()) + "}"));
    // Drops the requests made while the streams were created, so what follows counts from the
    // loop's own Start.
    engine_.Reset();
    loop->Start();
    const std::vector<LoopRequest> loops = Loops();
    ASSERT_EQ(1u, loops.size()) << AllLogs();
    EXPECT_EQ(EngineOf(*encode, MEDIA_VIDEO_ENCODER), loops[0].encoder);
    EXPECT_EQ(EngineOf(*decode, MEDIA_VIDEO_DECODER), loops[0].decoder);
    EXPECT_EQ(0u, loops[0].mode);
    EXPECT_EQ((std::vector<u64>{1}), LoopSwitches());
    EXPECT_EQ(1u, Logged("set video local loop success. streamid = " + Hex(loop->StreamId())));
    // The engine has accepted the loop, yet the status stays at CREATE until the decoder reports
    // that it is working.
    EXPECT_EQ(ZOrizaStream::CREATE, loop->RunStatus());
    // The two controllers are the encoder and decoder borrowed at Start.
    EXPECT_EQ(2u, loop->GetController().size());

    DecoderReports(*decode);
    EXPECT_EQ(ZOrizaStream::RUNNING, loop->RunStatus());
    EXPECT_EQ(1u, Logged("notify local loop running in conf!"));

    loop->Stop();
    EXPECT_EQ(ZOrizaStream::STOP, loop->RunStatus());
    EXPECT_EQ((std::vector<u64>{1, 0}), LoopSwitches());
}

TEST_F(VideoLoopStreamTest, AnInconfLoopWithoutIdsTakesTheFirstStreams)
{
    MediaStream* encode = EncodeStream();
    MediaStream* decode = DecodeStream();
    ASSERT_TRUE(encode != nullptr && decode != nullptr);
    MediaStream* loop = Group(kLocalLoop)->CreateStream();
    ASSERT_NE(nullptr, loop);
    loop->Start();
    // Start stores the ids of the streams it found, so they show in the printout although
    // SetParameters was never called.
    EXPECT_NE(std::string::npos, loop->PrintStream().find("encStream:" + Hex(encode->StreamId()) + ", decStream:" +
                                                          Hex(decode->StreamId()) + "."));
    EXPECT_EQ(1u, Loops().size());
}

TEST_F(VideoLoopStreamTest, ReleasingAnInconfLoopAfterItsEncodeStreamWentUnlinksOnlyTheDecoder)
{
    MediaStream* encode = EncodeStream();
    MediaStream* decode = DecodeStream();
    ASSERT_TRUE(encode != nullptr && decode != nullptr);
    MediaStream* loop = Group(kLocalLoop)->CreateStream();
    ASSERT_NE(nullptr, loop);
    loop->Start();
    ASSERT_EQ(2u, loop->GetController().size());
    engine_.Reset();

    // the encoder stays open while the loop holds it
    encode->Release();
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_DELETE));
    loop->Release();
    // With its stream gone, the loop is the encoder's last holder and its release closes it. The
    // decoder still has its stream, so no delete may be sent for it and the stream keeps both its
    // controllers.
    EXPECT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_DELETE, 1, kWait));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_DEC_DELETE));
    EXPECT_EQ(2u, decode->GetController().size());
    EXPECT_EQ(0u, StreamCount(kLocalLoop));
    // the decode stream keeps working with its decoder
    ClearRtp();
    decode->Stop();
    EXPECT_EQ(1u, RtpEventsNamed("stop").size());
}

TEST_F(VideoLoopStreamTest, TheRemoteLoopLoopsTheDecoderIntoTheEncoderAndRunsAtStart)
{
    MediaStream* encode = EncodeStream();
    MediaStream* decode = DecodeStream();
    ASSERT_TRUE(encode != nullptr && decode != nullptr);
    MediaStream* loop = Group(kRemoteLoop)->CreateStream();
    ASSERT_NE(nullptr, loop) << AllLogs();
    EXPECT_EQ(ZOrizaStream::CREATE, loop->RunStatus());
    engine_.Reset();
    loop->Start();
    // No decoder report is needed here, in contrast to the local loops: Start itself moves the
    // remote loop to RUNNING.
    EXPECT_EQ(ZOrizaStream::RUNNING, loop->RunStatus());
    const std::vector<LoopRequest> loops = Loops();
    ASSERT_EQ(1u, loops.size());
    EXPECT_EQ(EngineOf(*encode, MEDIA_VIDEO_ENCODER), loops[0].encoder);
    EXPECT_EQ(EngineOf(*decode, MEDIA_VIDEO_DECODER), loops[0].decoder);
    EXPECT_EQ(1u, loops[0].mode);
    loop->Stop();
    EXPECT_EQ(ZOrizaStream::STOP, loop->RunStatus());
    EXPECT_EQ((std::vector<u64>{1, 0}), LoopSwitches());

    char line[128];
    snprintf(line, sizeof(line), "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n", loop->StreamId(),
             static_cast<unsigned>(kRemoteLoop), "STOP");
    EXPECT_EQ(std::string("[Video Inconf Remote Loop Stream]\r\n") + line, loop->PrintStream());

    // the borrowed codecs stay with their streams
    loop->Release();
    // The controller counts show that the release took nothing out of the two streams, and the sum
    // of both delete counts being 0 shows that neither codec was closed.
    EXPECT_EQ(3u, encode->GetController().size());
    EXPECT_EQ(2u, decode->GetController().size());
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_DELETE) + engine_.CountOf(NUVI_VIDEO_MSG_DEC_DELETE));
}

TEST_F(VideoLoopStreamTest, AReleasedRemoteLoopClosesACodecWhoseStreamWentWhileLent)
{
    MediaStream* lender = EncodeStream();
    MediaStream* decode = DecodeStream();
    ASSERT_TRUE(lender != nullptr && decode != nullptr);
    MediaStream* loop = Group(kRemoteLoop)->CreateStream();
    ASSERT_NE(nullptr, loop);
    // Created after the loop took its codecs, so the loop cannot have borrowed from it. It is
    // there to show that the release closes the lent encoder and not that of another encode
    // stream.
    MediaStream* other = EncodeStream(); // a later encode stream with its own encoder
    ASSERT_NE(nullptr, other);
    // Read before the release, as the lender cannot be asked for its encoder afterwards.
    const u32 lent = EngineOf(*lender, MEDIA_VIDEO_ENCODER);
    lender->Release();
    engine_.Reset();
    loop->Release();
    // the lent encoder is closed, nothing of the other streams
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_DELETE, 1, kWait));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_DELETE));
    // The delete request names the codec in ulParam1, which has to match the number saved above.
    EXPECT_EQ(lent, engine_.RequestsOf(NUVI_VIDEO_MSG_ENC_DELETE)[0].head.ulParam1);
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_DEC_DELETE));
    EXPECT_EQ(3u, other->GetController().size());
    EXPECT_EQ(2u, decode->GetController().size());
}

TEST_F(VideoLoopStreamTest, TheLocalLoopCodesItsSourceWithFixedParametersAndRunsOnTheDecoderStatus)
{
    // A loop made from a source builds its own controllers instead of borrowing them, in the order
    // source, encoder, decoder.
    MediaStream* loop = Group(kLocalLoop)->CreateStreamFromSource(static_cast<int>(kExtCapture));
    ASSERT_NE(nullptr, loop) << AllLogs();
    std::vector<unsigned> types;
    for (ZOrizaControl* control : loop->GetController()) {
        types.push_back(static_cast<unsigned>(control->MediaType()));
    }
    EXPECT_EQ((std::vector<unsigned>{kExtCapture, MEDIA_VIDEO_ENCODER, MEDIA_VIDEO_DECODER}), types);
    EXPECT_EQ(1u, Logged("Create controllers success, streamType 0x41e0000, streamId " + Hex(loop->StreamId()) + "."));

    engine_.Reset();
    loop->Start();
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_PARAM, 1, kWait)) << AllLogs();
    NuviVideoEncParam enc;
    const EngineRequest set = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_ENC_PARAM)[0];
    memcpy(&enc, set.data.data(), std::min(sizeof(enc), set.data.size()));
    // The test sets no parameters, so these values are the ones the loop applies by itself at
    // Start.
    EXPECT_EQ(2048u, enc.br);
    EXPECT_EQ(30u, enc.fr);
    EXPECT_EQ(1920u, enc.w);
    EXPECT_EQ(1080u, enc.h);
    EXPECT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_DEC_PARAM, 1, kWait));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_VI_START));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_START));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_DEC_START));
    const std::vector<LoopRequest> loops = Loops();
    ASSERT_EQ(1u, loops.size());
    EXPECT_EQ(EngineOf(*loop, MEDIA_VIDEO_ENCODER), loops[0].encoder);
    EXPECT_EQ(EngineOf(*loop, MEDIA_VIDEO_DECODER), loops[0].decoder);
    EXPECT_EQ(0u, loops[0].mode);
    // Source, encoder, decoder and loop have all been started, but as with the in-conference loop
    // the status waits for the decoder's report.
    EXPECT_EQ(ZOrizaStream::CREATE, loop->RunStatus());

    DecoderReports(*loop);
    EXPECT_EQ(ZOrizaStream::RUNNING, loop->RunStatus());

    // no display device: the preview is refused
    DisplayViewParam view;
    EXPECT_EQ(-1, loop->StartPreview(view));
    EXPECT_EQ(1u, Logged("DEVICE_DISPLAY is null"));
    EXPECT_EQ(1u, Logged("SetPreviewParam failed!"));

    // Stop ends the loop and the codecs' engine streams; the stream does not stop its source
    engine_.Reset();
    loop->Stop();
    EXPECT_EQ(ZOrizaStream::STOP, loop->RunStatus());
    // Just the 0 of the stop, because the Reset above dropped the 1 recorded at Start.
    EXPECT_EQ((std::vector<u64>{0}), LoopSwitches());
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_STOP));
    // Here Stop already deletes both codecs in the engine, before any Release; the loops that
    // borrow send no such delete for codecs whose streams still exist.
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_DELETE));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_DEC_DELETE));
    EXPECT_EQ(ZOrizaControl::RUNNING, loop->SourceControl()->ControlStatus()) << "the stream leaves its source";
}

TEST_F(VideoLoopStreamTest, TheLocalLoopRefusesWhatItCannotBuildOrParameterise)
{
    EXPECT_EQ(nullptr, Group(kLocalLoop)->CreateStreamFromSource(static_cast<int>(DEVICE_CAMERA)));
    EXPECT_EQ(1u, Logged("vi create failed."));
    EXPECT_EQ(1u, Logged("CreateController falied."));
    // The stream that could not get its source is not kept, so the failure leaves both slots free.
    EXPECT_EQ(0u, StreamCount(kLocalLoop));

    MediaStream* loop = Group(kLocalLoop)->CreateStreamFromSource(static_cast<int>(kExtCapture));
    ASSERT_NE(nullptr, loop);
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_ENC_PARAM, Reply(5));
    engine_.Reset();
    // Set again after the Reset so that the refusal, code 5, is in place when Start sends the
    // parameters.
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_ENC_PARAM, Reply(5));
    loop->Start();
    EXPECT_EQ(1u, Logged("encInterface update video codec failed.")) << AllLogs();
    EXPECT_EQ(1u, Logged("set default param failed."));
    // Parameters come before the starts: once the encoder refuses them, Start gives up, neither
    // the encoder start nor the loop request is sent, and the status stays at CREATE.
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_START));
    EXPECT_TRUE(Loops().empty());

    char line[128];
    snprintf(line, sizeof(line), "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n", loop->StreamId(),
             static_cast<unsigned>(kLocalLoop), "CREATE");
    // A loop made from a source prints another heading than the in-conference one and leaves out
    // the encode and decode stream ids, as it borrows from no stream.
    EXPECT_EQ(std::string("[Video Local Loop Stream]\r\n") + line, loop->PrintStream());
}

}  // namespace
