// The video decode stream on the real framework with the video codec
// module, the screen device (its local monitor on output port 0) and the
// tests' RTP channel module: what is built and connected, when the stream
// turns RUNNING, what its preview submits to the display, the group's
// display refresh, and the events it passes on.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "media_codec_notify.h"
#include "nuvi_video_codec.h"
#include "nuvi_video_port.h"
#include "stream_video_test_support.h"

namespace {

using namespace stream_video_test;

// Streams are built through the real group, and the tests then play the two parties that drive a
// decode stream: the engine, through the decoder manager, and the RTP channel, through its
// registered observers. Results are read back from the recorded engine requests, the RTP call list
// and the log. These records grow during a test, so a check on a count either clears its record
// first or takes a number beforehand and compares the difference.
class VideoDecodeStreamTest : public StreamVideoTest {
protected:
    MediaStream* Create(int type = kVideoDec)
    {
        // Null stands both for a missing group and for a refused creation, so a test that expects
        // a refusal pairs it with a check of the log or the stream count.
        MediaStreamGroup* group = Group(type);
        return group == nullptr ? nullptr : group->CreateStream();
    }
    static MediaControl* Decoder(MediaStream& stream)
    {
        // The notify callbacks take the sending control as a MediaControl, hence the cast; a null
        // controller stays null through dynamic_cast.
        return dynamic_cast<MediaControl*>(stream.GetController(MEDIA_VIDEO_DECODER));
    }
    static VideoCodecInterface* DecoderCodec(MediaStream& stream)
    {
        return MediaInterface::InterfaceCast<VideoCodecInterface>(stream.GetController(MEDIA_VIDEO_DECODER));
    }
    // A stream whose decoder has one parameter set, so that it can start.
    MediaStream* Startable(int type = kVideoDec)
    {
        MediaStream* stream = Create(type);
        // EXPECT with an explicit return is used here because gtest's ASSERT macros only compile
        // in functions that return void.
        EXPECT_NE(nullptr, stream) << AllLogs();
        if (stream == nullptr) {
            return nullptr;
        }
        VideoCodecInterface* codec = DecoderCodec(*stream);
        std::unique_ptr<VideoCodec> record = codec->NewParameters();
        EXPECT_EQ(0, record->InitMembers(R"({"codecType":1,"payload":96,"resolution":{"width":1280,"height":720}})"));
        EXPECT_EQ(0u, codec->UpdateToVideoCodec(*record)) << AllLogs();
        return stream;
    }
    // The engine reports the decoder's status, as it does for a decoded picture.
    static void DecoderReports(MediaStream& stream)
    {
        // The report enters at the decoder manager, with nothing but the engine number to tell
        // which decoder is meant. The whole route from manager to decoder to stream is run this
        // way, not just the stream's own callback.
        VideoCodecManagerInterface* manager = MediaInterface::InterfaceCast<VideoCodecManagerInterface>(
            ZOriza::GetMedia(MEDIA_VIDEO_DECODER));
        // ASSERT leaves only this helper. The calling test goes on and notices the absent report
        // through its own checks.
        ASSERT_NE(nullptr, manager);
        MediaResolution resolution;
        resolution.width = 1280;
        resolution.height = 720;
        manager->RecvDecoderStatus(DecoderCodec(stream)->GetInEngNo(), resolution, 30);
    }
    template <class Call> static void FromRtp(MediaStream& stream, Call call)
    {
        MediaControl* rtp = dynamic_cast<MediaControl*>(stream.GetController(MEDIA_RTP_CHANNEL));
        ASSERT_NE(nullptr, rtp);
        // The event goes to the observers registered on this stream's own RTP control, so it
        // reaches the stream only if the build registered it there.
        rtp->ForEachObserver<RtpNotify>([&](RtpNotify& notify) { call(notify, *rtp); });
    }
    static DisplayViewParam View(uint64_t surface)
    {
        DisplayViewParam view;
        // Views differ in their surface, which is the key for EraseDisplayParam and the value by
        // which a test recognises a picture in Shown().
        view.surface = surface;
        view.rect.width = 640;
        view.rect.height = 360;
        return view;
    }
    // The number runs on over the test, so callers note it before an action and wait for that
    // number plus one.
    size_t Submits() const { return engine_.CountOf(NUVI_VIDEO_MSG_SET_VO_SRC); }
    // What the last submit shows: the surface and the decoder of each picture.
    std::vector<std::pair<uint64_t, u32>> Shown() const
    {
        std::vector<std::pair<uint64_t, u32>> shown;
        const std::vector<EngineRequest> submits = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VO_SRC);
        // No submit, or one of another size, gives the same empty list as a submit without
        // pictures. A caller that expects an empty list therefore has to wait for the submit
        // first. The size check also keeps the memcpy below within the recorded data.
        if (submits.empty() || submits.back().data.size() != sizeof(NuviVideoOutMultiPic)) {
            return shown;
        }
        std::unique_ptr<NuviVideoOutMultiPic> record(new NuviVideoOutMultiPic());
        memcpy(record.get(), submits.back().data.data(), sizeof(*record));
        // Bounded by the array as well as by picNum, so a count larger than the array cannot lead
        // the loop past subPic.
        for (u32 i = 0; i < record->picNum && i < NUVI_VIDEO_MAX_SUBPIC_NUM; i++) {
            const NuviVideoSubPicFullParam& p = record->subPic[i].fullParam;
            // inputId is taken as a decoder number only when decFlag is 1. Other pictures get
            // 0xFFFFFFFF, so that their inputId is not mistaken for a decoder in a comparison.
            shown.emplace_back(p.winHandle, p.decFlag == 1 ? p.inputId : 0xFFFFFFFFu);
        }
        return shown;
    }
    static u32 EngineOf(MediaStream& stream) { return DecoderCodec(stream)->GetInEngNo(); }
};

TEST_F(VideoDecodeStreamTest, BuildOpensTheRtpChannelThenTheDecoderAndConnectsTheirQueue)
{
    for (int type : {kVideoDec, kProjectionDec}) {
        // The first type's stream is still alive in the second round. Without clearing, its calls
        // would stay in the list and the fixed count and indexes below would not fit.
        ClearRtp();
        MediaStream* stream = Create(type);
        ASSERT_NE(nullptr, stream) << Hex(type) << AllLogs();
        EXPECT_EQ(static_cast<unsigned>(type), GetStreamType(stream->StreamId()));
        std::vector<unsigned> types;
        for (ZOrizaControl* control : stream->GetController()) {
            types.push_back(static_cast<unsigned>(control->MediaType()));
        }
        EXPECT_EQ((std::vector<unsigned>{MEDIA_RTP_CHANNEL, MEDIA_VIDEO_DECODER}), types);
        const std::vector<std::string> calls = RtpCalls();
        // Four calls, where the encode stream's build makes five: there the RTP channel also makes
        // the queue, here it is only handed one in the connect call.
        ASSERT_EQ(4u, calls.size()) << testing::PrintToString(calls);
        EXPECT_EQ("direction 2", calls[1]);
        EXPECT_EQ("type 1", calls[2]);
        // the decoder made the queue; the list carries the RTP buffer pool
        const std::string prefix = "connect ";
        ASSERT_EQ(prefix, calls[3].substr(0, prefix.size()));
        // Takes what stands between "connect " and " peer". For "connect 0x12,0x77 peer 0x2030000"
        // the list is "0x12,0x77"; its comma is at 4, so the comparison below starts at 8 + 4 =
        // 12, the comma in the full text.
        const std::string list = calls[3].substr(prefix.size(), calls[3].find(" peer") - prefix.size());
        EXPECT_EQ(",0x77 peer 0x2030000", calls[3].substr(prefix.size() + list.find(',')));

        const std::string printed = stream->PrintStream();
        char line[128];
        snprintf(line, sizeof(line), "streamId: %#-13x streamType: %#-13x rtp2DecQueue: %#-13x runStatus: %s\r\n",
                 stream->StreamId(), static_cast<unsigned>(type),
                 static_cast<unsigned>(std::stoul(list.substr(0, list.find(',')), nullptr, 16)), "CREATE");
        EXPECT_EQ(std::string("[Video Decoder Stream]\r\n") + line, printed);
    }
}

TEST_F(VideoDecodeStreamTest, OtherCreationsOfBothGroupsAreRefused)
{
    EXPECT_EQ(nullptr, Group(kVideoDec)->CreateStream(1));
    EXPECT_EQ(nullptr, Group(kVideoDec)->CreateStreamFromSource(static_cast<int>(kExtCapture)));
    // Counts the two calls above. The creation from a device comes after this check and is judged
    // by its null result alone.
    EXPECT_EQ(2u, Logged("Not support this method."));
    EXPECT_EQ(nullptr, Group(kVideoDec)->CreateStream(CaptureDevice(kFirstPort)));
    EXPECT_EQ(nullptr, Group(kVideoEnc)->CreateStream());
    EXPECT_EQ(nullptr, Group(kVideoEnc)->CreateStream(1));
    EXPECT_EQ(2u, Logged("Not suport this func."));
    // Both counts are unsigned, so the sum is 0 only if each of them is.
    EXPECT_EQ(0u, StreamCount(kVideoDec) + StreamCount(kVideoEnc));
    // No call on the RTP channel at all means the refusals came before any control was opened.
    EXPECT_TRUE(RtpCalls().empty());
}

TEST_F(VideoDecodeStreamTest, A29thStreamOfOneTypeIsRefused)
{
    for (int i = 0; i < 28; i++) {
        ASSERT_NE(nullptr, Create()) << i << AllLogs();
    }
    // Drops what the 28 accepted creations logged, so that the single message expected below
    // belongs to the refused one.
    ClearLog();
    EXPECT_EQ(nullptr, Create());
    EXPECT_EQ(1u, Logged("The number of streams exceeds the maximum."));
    EXPECT_EQ(28u, StreamCount(kVideoDec));
    EXPECT_NE(nullptr, Create(kProjectionDec)) << "the other type has its own slots";
}

TEST_F(VideoDecodeStreamTest, FailedBuildsLeaveNoStream)
{
    // Each row sets up one failure: setting names a fault of the RTP channel module and is null
    // for none, refusedMsg is an engine request answered with an error and is 0 for none. In the
    // last row the RTP channel is already open when the decoder is refused, so the build has
    // something to undo.
    struct Case {
        const char* name;
        const char* setting;
        u16 refusedMsg;
        const char* logged; // followed by ", streamType 0x4020000, streamId <id>."
    };
    const Case cases[] = {
        {"RTP channel refused", "create_fails", 0, "rtp create failed"},
        {"RTP channel without interface", "no_interface", 0, "Get RtpInterface failed"},
        {"decoder refused", nullptr, NUVI_VIDEO_MSG_DEC_CREATE, "VideoDecoder create failed"},
    };
    for (const Case& c : cases) {
        ClearLog();
        ClearRtp();
        // Takes back the setting of the previous row; otherwise "create_fails" would still hold in
        // the later rows and hide their own failures.
        SetRtp("reset", 0);
        if (c.setting != nullptr) {
            SetRtp(c.setting, 1);
        }
        if (c.refusedMsg != 0) {
            engine_.SetAnswer(c.refusedMsg, Reply(5));
        }
        EXPECT_EQ(nullptr, Create()) << c.name;
        EXPECT_EQ(0u, StreamCount(kVideoDec)) << c.name;
        bool found = false;
        // A failed build logs twice, first the step that failed and then the group's general
        // message. The stream id is not known here, so each comparison ends just before it.
        for (const std::string& prefix : {std::string(c.logged) + ", streamType 0x4020000, streamId ",
                                          std::string("Create controllers failed, streamType 0x4020000, streamId ")}) {
            found = AllLogs().find(prefix) != std::string::npos;
            EXPECT_TRUE(found) << c.name << ": " << prefix << "\n" << AllLogs();
        }
        // Compared as a balance and not with a fixed number, because the rows differ in how far
        // the RTP channel gets.
        EXPECT_EQ(RtpEventsNamed("create").size(), RtpEventsNamed("destroy").size()) << c.name;
        // A refused create is recorded as a request but leaves no decoder to delete. In the last
        // row that is one create against zero deletes plus one.
        EXPECT_EQ(engine_.CountOf(NUVI_VIDEO_MSG_DEC_DELETE) + (c.refusedMsg != 0 ? 1 : 0),
                  engine_.CountOf(NUVI_VIDEO_MSG_DEC_CREATE)) << c.name;
        OpenPortsAnswer();
    }
}

TEST_F(VideoDecodeStreamTest, TheStreamRunsOnlyOnTheFirstGoodDecoderStatus)
{
    MediaStream* stream = Startable();
    ASSERT_NE(nullptr, stream);
    StreamObserver observer;
    observer.Listen(*stream);
    ClearRtp();

    stream->Start();
    // Both controls have been started by now, yet the stream stays in CREATE: only a good decoder
    // status moves it to RUNNING.
    EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus()) << AllLogs();
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_DEC_START));
    EXPECT_EQ(1u, RtpEventsNamed("start").size());
    // engineRequests is the number of engine requests recorded when the RTP channel was started.
    // If the decoder's start has index 4, that number has to be at least 5.
    EXPECT_LT(IndexOf(NUVI_VIDEO_MSG_DEC_START), static_cast<long>(RtpEventsNamed("start")[0].engineRequests))
        << "the decoder starts before the RTP channel";
    EXPECT_TRUE(observer.Events().empty());

    DecoderReports(*stream);
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    DecoderReports(*stream);
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    // Two reports came in, but each event is listed once: the second report changed neither the
    // state nor the resolution.
    EXPECT_EQ((std::vector<std::string>{"state 5", "resolution 1"}), observer.Events());

    // a bad status stops the stream, not its controls
    ClearRtp();
    // Called on the stream directly, because the manager's entry used by DecoderReports takes no
    // good-or-bad flag. The cast to a reference throws if the stream does not implement
    // DecoderNotify.
    dynamic_cast<DecoderNotify&>(*stream).RecvDecoderStatus(*Decoder(*stream), false);
    EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
    EXPECT_TRUE(RtpEventsNamed("stop").empty());
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_DEC_STOP));

    // after Stop and Start the next good status is a first one again
    stream->Stop();
    stream->Start();
    EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());
    observer.Clear();
    DecoderReports(*stream);
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    // The picture size is still 1280x720, so only the state is told this time and no resolution
    // event follows.
    EXPECT_EQ((std::vector<std::string>{"state 5"}), observer.Events());

    // Start while RUNNING does nothing
    ClearRtp();
    stream->Start();
    EXPECT_TRUE(RtpCalls().empty());
}

TEST_F(VideoDecodeStreamTest, ASuspendedStreamRunsAgainAtStart)
{
    MediaStream* stream = Startable();
    ASSERT_NE(nullptr, stream);
    stream->Start();
    stream->Suspend();
    ASSERT_EQ(ZOrizaStream::SUSPEND, stream->RunStatus());
    // Unlike a start after Stop, this one goes straight to RUNNING: no decoder status has been
    // reported in this test at all.
    stream->Start();
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
}

TEST_F(VideoDecodeStreamTest, FailedStarts)
{
    // without a parameter set the decoder does not start: nothing else happens
    MediaStream* stream = Create();
    ASSERT_NE(nullptr, stream);
    const std::string id = Hex(stream->StreamId());
    ClearRtp();
    stream->Start();
    EXPECT_EQ(1u, Logged("Video start failed, streamType 0x4020000, streamId " + id + "."));
    // A decoder that does not start leaves the status as it was, while the refused RTP start below
    // ends in STOP, because by then the decoder is running and has to be stopped.
    EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());
    EXPECT_TRUE(RtpCalls().empty());

    // a refused RTP start stops the stream, decoder included
    MediaStream* other = Startable();
    ASSERT_NE(nullptr, other);
    SetRtp("start_fails", 1);
    // Clears the recorded calls only; the setting made just before stays in force, as the failed
    // start below shows.
    ClearRtp();
    other->Start();
    EXPECT_EQ(1u, Logged("Rtp start failed, streamType 0x4020000, streamId " + Hex(other->StreamId()) + "."));
    EXPECT_EQ(ZOrizaStream::STOP, other->RunStatus());
    EXPECT_EQ(1u, RtpEventsNamed("stop").size());
    // Waited for instead of counted, so the check does not depend on the stop being recorded
    // before Start returns.
    EXPECT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_DEC_STOP, 1, kWait));
}

TEST_F(VideoDecodeStreamTest, AKeyFrameRequestReachesTheObserversOnlyWhenTheRtpRequestFails)
{
    for (int result : {0, -1}) {
        MediaStream* stream = Startable();
        ASSERT_NE(nullptr, stream);
        StreamObserver observer;
        observer.Listen(*stream);
        SetRtp("iframe_result", result);
        ClearRtp();
        VideoCodecManagerInterface* manager = MediaInterface::InterfaceCast<VideoCodecManagerInterface>(
            ZOriza::GetMedia(MEDIA_VIDEO_DECODER));
        ASSERT_NE(nullptr, manager);
        manager->RecvDecoderIframeReq(DecoderCodec(*stream)->GetInEngNo());
        // The RTP channel is asked once in both rounds. Its result decides the rest: 0 settles the
        // request there, -1 passes it on to the stream's observers.
        EXPECT_EQ(1u, RtpEventsNamed("iframe request").size()) << result;
        EXPECT_EQ(result == 0 ? std::vector<std::string>{} : std::vector<std::string>{"decoder iframe request"},
                  observer.Events())
            << result;
        stream->Release();
    }
}

TEST_F(VideoDecodeStreamTest, FlowIndicationsAndRateRequestsReachTheObservers)
{
    MediaStream* stream = Create();
    ASSERT_NE(nullptr, stream);
    StreamObserver observer;
    observer.Listen(*stream);
    std::vector<RtpParameters::Flow> flows(3);
    FromRtp(*stream, [&flows](RtpNotify& notify, MediaControl& rtp) { notify.RecvFlowIndication(rtp, flows); });
    FromRtp(*stream, [](RtpNotify& notify, MediaControl& rtp) { notify.RecvRateAdjustRequest(rtp, 1500); });
    FromRtp(*stream, [&flows](RtpNotify& notify, MediaControl& rtp) { notify.RecvFlowRequest(rtp, flows); });
    // Three events went in and two came out: a decode stream does not pass on a flow request. The
    // encode stream does the reverse, passing on the request and only logging the indication.
    EXPECT_EQ((std::vector<std::string>{"flow indication 3", "rate 1500"}), observer.Events());
    EXPECT_EQ(1u, Logged("RecvRateAdjustRequest notify rate 1500"));
}

TEST_F(VideoDecodeStreamTest, APreviewAskedForBeforeTheFirstPictureIsSubmittedThen)
{
    MediaStream* stream = Startable();
    ASSERT_NE(nullptr, stream);
    stream->Start();
    const size_t before = Submits();
    DisplayViewParam view = View(0x51);
    // The call succeeds although nothing is submitted yet: the view is kept until the decoder's
    // first good status.
    EXPECT_EQ(0, stream->StartPreview(view));
    EXPECT_EQ(1u, Logged("stream [" + Hex(stream->StreamId()) + "] is not running! wait for dec success"));
    EXPECT_EQ(before, Submits());

    DecoderReports(*stream);
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    EXPECT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_VO_SRC, before + 1, kWait)) << AllLogs();

    // the entry shows the stream's decoder on the surface
    typedef std::vector<std::pair<uint64_t, u32>> Pictures;
    EXPECT_EQ((Pictures{{0x51, EngineOf(*stream)}}), Shown());

    // a further preview on the running stream is submitted at once
    const size_t running = Submits();
    DisplayViewParam second = View(0x52);
    EXPECT_EQ(0, stream->StartPreview(second));
    EXPECT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_VO_SRC, running + 1, kWait));
    // A submit carries all the pictures and not just the new one, so the first surface has to be
    // in it again.
    EXPECT_EQ(2u, Shown().size());

    // erasing one surface keeps the other; stopping submits once more and frees the rest
    EXPECT_EQ(0, stream->EraseDisplayParam(0x51));
    // Taken after the erase, so that the wait below is for the submit of StopPreview, whatever the
    // erase itself sent.
    const size_t erased = Submits();
    ClearLog();
    EXPECT_EQ(0, stream->StopPreview());
    EXPECT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_VO_SRC, erased + 1, kWait));
    // Means something only after the wait above, since Shown() is also empty when there was no
    // submit.
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(1u, Logged("[" + Hex(stream->StreamId()) + "]stop preview succeed"));
    // with no entries left a stop touches no display
    const size_t stopped = Submits();
    EXPECT_EQ(0, stream->StopPreview());
    EXPECT_EQ(stopped, Submits());
}

TEST_F(VideoDecodeStreamTest, SetDisplayParamOnARunningStreamWritesWithoutSubmitting)
{
    MediaStream* stream = Startable();
    ASSERT_NE(nullptr, stream);
    stream->Start();
    DecoderReports(*stream);
    ASSERT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    const size_t before = Submits();
    DisplayViewParam view = View(0x61);
    EXPECT_EQ(0, stream->SetDisplayParam(view));
    // StartPreview on a running stream submits at once; SetDisplayParam leaves the display as it
    // is.
    EXPECT_EQ(before, Submits());
}

TEST_F(VideoDecodeStreamTest, TwoRefreshesWithinTheDelayRunOnceOverTheSecondList)
{
    MediaStream* first = Startable();
    MediaStream* second = Startable();
    MediaStream* gone = Create();
    ASSERT_TRUE(first != nullptr && second != nullptr && gone != nullptr);
    // both run and wait for their first picture with a preview pending; the
    // first one's view is for a display device that is not there
    first->Start();
    second->Start();
    DisplayViewParam a = View(0x71);
    // Makes the first stream recognisable in the log: as soon as its view is put on a display,
    // "DEVICE_DISPLAY is null" appears. Its count shows below whether the refresh touched this
    // stream.
    a.screenId = 5;
    DisplayViewParam b = View(0x72);
    ASSERT_EQ(0, first->StartPreview(a));
    ASSERT_EQ(0, second->StartPreview(b));
    // Read before Release, after which the pointer must not be used.
    const unsigned goneId = gone->StreamId();
    gone->Release();
    const size_t before = Submits();
    ClearLog();

    Group(kVideoDec)->FlushStreamsDisplay({first->StreamId()});
    // Replaces the list of the pending refresh as well as restarting its delay: {first} becomes
    // {gone, second}. The id of the released stream is in it to show that an unknown id does not
    // keep the streams after it from being refreshed.
    Group(kVideoDec)->FlushStreamsDisplay({goneId, second->StreamId()});
    EXPECT_EQ(1u, Logged("start updateDisplayModeTimer"));
    EXPECT_EQ(1u, Logged("restart updateDisplayModeTimer"));
    // one refresh: the second stream submits its view, shown by the
    // placeholder while it does not run; the first stream is not touched
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_VO_SRC, before + 1, kWait)) << AllLogs();
    EXPECT_EQ(1u, Logged("virtualManger is nullptr")) << AllLogs();
    // Zero shows that the first list was dropped, not merged with the second.
    EXPECT_EQ(0u, Logged("DEVICE_DISPLAY is null"));

    // the refresh keeps the preview pending: the first picture submits it again
    const size_t refreshed = Submits();
    DecoderReports(*second);
    EXPECT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_VO_SRC, refreshed + 1, kWait));
    typedef std::vector<std::pair<uint64_t, u32>> Pictures;
    // The surface now carries the decoder's own number, where the refresh before the first picture
    // had the placeholder.
    EXPECT_EQ((Pictures{{0x72, EngineOf(*second)}}), Shown());
    // the first stream's preview still waits for its own first picture
    DecoderReports(*first);
    // The message held back until now appears once, which proves that the first stream's preview
    // was still pending and that the refresh had not used it up.
    EXPECT_EQ(1u, Logged("DEVICE_DISPLAY is null"));
}

}  // namespace
