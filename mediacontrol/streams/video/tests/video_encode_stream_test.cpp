// The video encode stream and the module's entry points, on the real
// framework with the video codec module, the external capture device and
// the tests' RTP channel module loaded by name: what is built, connected,
// started, stopped and refused, and what the encoder is told on the RTP
// channel's events.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "media_codec_notify.h"
#include "nuvi_video_codec.h"
#include "stream_video_test_support.h"

namespace {

using namespace stream_video_test;

// A codec record of the encoder with the members of the JSON text set.
std::unique_ptr<VideoCodec> CodecRecord(VideoCodecInterface& codec, const std::string& json)
{
    // The record comes from the codec that will later receive it, so its concrete type is the one
    // this codec works with.
    std::unique_ptr<VideoCodec> record = codec.NewParameters();
    EXPECT_TRUE(record != nullptr);
    // EXPECT does not leave the function, so the null case needs its own guard before the record
    // is used.
    if (record != nullptr) {
        EXPECT_EQ(0, record->InitMembers(json));
    }
    return record;
}

// Each test builds a real encode stream and then acts on it from one of two sides: as its user,
// with Start, Stop, UpdateSource and Release, or as its RTP channel, by calling the observers that
// the build registered. The effect is read from the engine's requests, the RTP call list, the
// stream observer and the log. The engine's answers can be changed as well, which is how refusals
// are produced; a changed answer stays until it is set anew or the engine is reset.
class VideoEncodeStreamTest : public StreamVideoTest {
protected:
    // Without an argument the source is the external capture device on the first port. Null covers
    // both a missing group and a refused creation.
    MediaStream* Create(unsigned deviceId = CaptureDevice(kFirstPort))
    {
        MediaStreamGroup* group = Group(kVideoEnc);
        return group == nullptr ? nullptr : group->CreateStream(deviceId);
    }
    static VideoCodecInterface* Encoder(MediaStream& stream)
    {
        return MediaInterface::InterfaceCast<VideoCodecInterface>(stream.GetController(MEDIA_VIDEO_ENCODER));
    }
    // The stream's RTP channel tells its observers, as the channel does.
    template <class Call> static void FromRtp(MediaStream& stream, Call call)
    {
        MediaControl* rtp = dynamic_cast<MediaControl*>(stream.GetController(MEDIA_RTP_CHANNEL));
        // Leaves only this helper; the calling test continues, and its own checks show that no
        // event arrived.
        ASSERT_NE(nullptr, rtp);
        rtp->ForEachObserver<RtpNotify>([&](RtpNotify& notify) { call(notify, *rtp); });
    }
    // A stream whose encoder runs with these parameters; the engine answers
    // a parameter read with bit rate current.
    MediaStream* WithEncoder(const std::string& json, u32 current)
    {
        MediaStream* stream = Create();
        EXPECT_NE(nullptr, stream);
        if (stream == nullptr) {
            return nullptr;
        }
        std::unique_ptr<VideoCodec> record = CodecRecord(*Encoder(*stream), json);
        EXPECT_EQ(0u, Encoder(*stream)->UpdateToVideoCodec(*record));
        NuviVideoEncParam param;
        // Cleared as a whole, so the engine's answer has 0 in each field except the bit rate.
        memset(&param, 0, sizeof(param));
        param.br = current;
        // The answer stays in place for later reads too, until the test resets the engine.
        engine_.SetAnswer(NUVI_VIDEO_MSG_GET_ENC_PARAM, Reply(0, BytesOf(param)));
        return stream;
    }
};

TEST_F(VideoEncodeStreamTest, QueryGivesTheStreamTypesInOrderAndUnloadRemovesTheGroups)
{
    auto query = Entry<MediaModuleQueryFunc>(kStreamModule, MEDIA_MODULE_QUERY_ENTRY);
    auto load = Entry<MediaModuleLoadFunc>(kStreamModule, MEDIA_MODULE_LOAD_ENTRY);
    auto unload = Entry<MediaModuleUnloadFunc>(kStreamModule, MEDIA_MODULE_UNLOAD_ENTRY);
    ASSERT_TRUE(query != nullptr && load != nullptr && unload != nullptr);
    // Query gives the same types for the core's own version, an empty text and a foreign one: the
    // version does not decide the result.
    for (const char* version : {MEDIA_CORE_API_VERSION, "", "another"}) {
        ModuleInterface::ModuleInf info;
        EXPECT_EQ(0, query(version, &info));
        EXPECT_EQ(kModuleTypes, info.types) << version;
    }
    for (int type : kModuleTypes) {
        ASSERT_NE(nullptr, Group(type)) << Hex(type);
        EXPECT_EQ(type, Group(type)->GroupType());
    }
    // This stream is there to be kept when the second load is refused, and to be gone once its
    // group has been unloaded.
    ASSERT_NE(nullptr, Create());

    // the module manager refuses a second load: the groups stay
    MediaStreamGroup* encodeGroup = Group(kVideoEnc);
    ModuleInterface* modules =
        MediaInterface::InterfaceCast<ModuleInterface, ZOriza>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
    ASSERT_NE(nullptr, modules);
    EXPECT_EQ(-1, modules->RegisterModule(kStreamModule));
    // The same pointer shows that the group was left alone and not removed and made again, which
    // would also have lost its stream.
    EXPECT_EQ(encodeGroup, Group(kVideoEnc));
    EXPECT_EQ(1u, StreamCount(kVideoEnc));

    unload(0x4070000); // not this module's type
    for (int type : kModuleTypes) {
        // Unload takes one type at a time, so the loop has to go through all of them to remove the
        // module's groups.
        unload(type);
        EXPECT_EQ(nullptr, Group(type)) << Hex(type);
    }
    // Unloading a type twice has to be harmless; the call needs no more than to return.
    unload(kVideoEnc); // already gone

    ModuleInterface::LoadInf info;
    EXPECT_EQ(0, load(&info));
    EXPECT_EQ(kModuleTypes, info.types);
    // The encode group starts empty after the load: the stream made before the unload does not
    // come back.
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
    // The chain above gives only the type of the source; this checks that it is the very device
    // asked for, port included.
    EXPECT_EQ(CaptureDevice(kFirstPort), stream->SourceControl()->GetDeviceId());

    const std::vector<std::string> calls = RtpCalls();
    ASSERT_EQ(5u, calls.size()) << testing::PrintToString(calls);
    EXPECT_EQ("create", calls[0]);
    EXPECT_EQ("direction 1", calls[1]);
    EXPECT_EQ("type 1", calls[2]);
    // The handle is given out at run time, so its text is taken from the "queue" call. The same
    // handle has to turn up in the connect call and in the request that binds it to the encoder,
    // which proves that both ends share one queue.
    const std::string queue = calls[3].substr(std::string("queue ").size());
    EXPECT_EQ("connect " + queue + ",0x77 peer 0x2020000", calls[4]);

    // the encoder binds the queue the RTP channel made
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE, 1, kWait));
    const EngineRequest bound = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_ENC_QUE_HANDLE)[0];
    EXPECT_EQ(queue, Hex(bound.head.ulParam2));
    // Parameter 1 names the encoder and parameter 2 the queue, so exchanged arguments would fail
    // one of the two checks.
    EXPECT_EQ(Encoder(*stream)->GetInEngNo(), bound.head.ulParam1);

    const std::string printed = stream->PrintStream();
    char line[128];
    // Built with the same columns as the stream's own print: numbers left-justified in 13 places
    // with their 0x prefix. The line is 95 characters long and fits the buffer.
    snprintf(line, sizeof(line), "streamId: %#-13x streamType: %#-13x queEnc2Rtp: %#-13x runStatus: %s\r\n",
             stream->StreamId(), static_cast<unsigned>(kVideoEnc), static_cast<unsigned>(std::stoul(queue, nullptr, 16)),
             "CREATE");
    EXPECT_EQ(std::string("[Video Encoder Stream]\r\n") + line, printed);
}

TEST_F(VideoEncodeStreamTest, AnEighthStreamIsRefused)
{
    std::vector<MediaStream*> streams;
    // Seven is the limit for this type, so the loop fills the last slot and the next creation is
    // one too many.
    for (int i = 0; i < 7; i++) {
        MediaStream* stream = Create();
        ASSERT_NE(nullptr, stream) << i << AllLogs();
        streams.push_back(stream);
    }
    ClearLog();
    EXPECT_EQ(nullptr, Create());
    EXPECT_EQ(1u, Logged("the number of stream exceeds the maximum."));
    EXPECT_EQ(nullptr, Group(kVideoEnc)->CreateStreamFromSource(static_cast<int>(kExtCapture)));
    // Creation by device and creation by source type both meet the limit, but each logs its own
    // text, so each message is expected once.
    EXPECT_EQ(1u, Logged("The number of streams exceeds the maximum."));
    EXPECT_EQ(7u, StreamCount(kVideoEnc));

    // a released slot is free again
    streams[3]->Release();
    EXPECT_EQ(6u, StreamCount(kVideoEnc));
    EXPECT_NE(nullptr, Create());
}

TEST_F(VideoEncodeStreamTest, RefusedSourcesAndFailedBuildsLeaveNoStream)
{
    // A row holds one creation call and one thing that goes wrong in it. A null setting or a zero
    // refusedMsg means no fault of that kind. A logged text that ends in a blank is completed with
    // the stream id. opensControls tells whether the build gets as far as opening the capture
    // port, and so whether there is anything to close again.
    struct Case {
        const char* name;
        unsigned deviceId;   // CreateStream(deviceId) unless bySource
        int sourceType;      // CreateStreamFromSource(sourceType) when bySource
        bool bySource;
        const char* setting; // of the test RTP channel
        u16 refusedMsg;      // an engine request answered with an error
        std::vector<std::string> logged;
        bool opensControls;
    };
    char hdmiType[64];
    // The type is printed in decimal here, while the creation by device prints type and device in
    // hexadecimal; the text is therefore formed from the constant.
    snprintf(hdmiType, sizeof(hdmiType), "Not support sourceType: %d.", static_cast<int>(DEVICE_HDMI_IN));
    const Case cases[] = {
        {"HDMI in by device", 0x1030001u, 0, false, nullptr, 0,
         {"Not support sourceType: 0x1030000, 0x1030001.", "Create controller failed."}, false},
        {"HDMI in by type", 0, static_cast<int>(DEVICE_HDMI_IN), true, nullptr, 0, {hdmiType}, false},
        {"display device", 0x1060001u, 0, false, nullptr, 0, {"Not support sourceType: 0x1060000, 0x1060001."}, false},
        {"camera nobody registers", 0x1010001u, 0, false, nullptr, 0, {"Create controller failed."}, false},
        {"encoder refused", CaptureDevice(kFirstPort), 0, false, nullptr, NUVI_VIDEO_MSG_ENC_CREATE,
         {"Create controller failed."}, true},
        {"RTP channel refused", CaptureDevice(kFirstPort), 0, false, "create_fails", 0, {"Create controller failed."},
         true},
        {"RTP channel without interface", 0, static_cast<int>(kExtCapture), true, "no_interface", 0, {}, true},
        {"queue refused", CaptureDevice(kFirstPort), 0, false, "queue_fails", 0,
         {"Create queue 0 failed, streamId ", "ConnectEnc2Rtp failed, streamId "}, true},
    };
    for (const Case& c : cases) {
        ClearLog();
        ClearRtp();
        // Each row starts with an empty request list, so the counts below are its own. The port
        // answers come after the reset and the row's refusal comes last, so that nothing set up
        // here replaces it.
        engine_.Reset();
        OpenPortsAnswer();
        SetRtp("reset", 0);
        if (c.setting != nullptr) {
            SetRtp(c.setting, 1);
        }
        if (c.refusedMsg != 0) {
            engine_.SetAnswer(c.refusedMsg, Reply(5));
        }
        const unsigned next = Group(kVideoEnc)->GenerateId(); // the id the build takes next, but one
        MediaStream* stream = c.bySource ? Group(kVideoEnc)->CreateStreamFromSource(c.sourceType)
                                         : Group(kVideoEnc)->CreateStream(c.deviceId);
        EXPECT_EQ(nullptr, stream) << c.name;
        EXPECT_EQ(0u, StreamCount(kVideoEnc)) << c.name;
        // GenerateId has used up one id, so the build gets the one after it. The counter sits in
        // the top four bits and the rest stays the same: 0x3... becomes 0x4..., and 0xF... wraps
        // round to 0x0... because of the mask.
        const std::string id = Hex((next & 0x0fffffffu) | ((((next >> 28) + 1) & 0xfu) << 28));
        for (std::string line : c.logged) {
            // Only texts that end in a blank carry an id; the others are compared as they stand.
            if (line.back() == ' ') {
                line += id + ".";
            }
            EXPECT_EQ(1u, Logged(line)) << c.name << ": " << line << "\n" << AllLogs();
        }
        // the half-built stream went through Release
        EXPECT_EQ(1u, Logged("stream [" + id + "] has not been stopped")) << c.name << AllLogs();
        if (c.sourceType == static_cast<int>(DEVICE_HDMI_IN) || c.deviceId == 0x1030001u) {
            // The general message depends on the way of creation: by source type it names the
            // stream id, by device it does not.
            const std::string group =
                c.bySource ? "Create controllers failed, streamId " + id + "." : "Create controller failed.";
            EXPECT_EQ(1u, Logged(group)) << c.name;
        }
        // what the build opened was closed again
        const size_t opened = engine_.CountOf(NUVI_VIDEO_MSG_OPEN_VI_PORT);
        // The rows with a wrong or unregistered source fail before the engine is asked for a port,
        // so they open none; the others open exactly one.
        EXPECT_EQ(c.opensControls ? 1u : 0u, opened) << c.name;
        EXPECT_EQ(opened, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_VI_PORT)) << c.name;
        // The row with the refused encoder is left out, because it has no encoder that could be
        // deleted. In the others the encoder was made before the RTP channel or the queue failed,
        // and has to go again.
        if (c.refusedMsg == 0 && c.opensControls) {
            EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_CREATE)) << c.name;
            EXPECT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_ENC_DELETE, 1, kWait)) << c.name;
        }
        EXPECT_EQ(RtpEventsNamed("create").size(), RtpEventsNamed("destroy").size()) << c.name;
    }
}

TEST_F(VideoEncodeStreamTest, StartStartsTheRtpChannelThenTheSourceThenTheEncoderAndStopUndoesIt)
{
    MediaStream* stream = Create();
    ASSERT_NE(nullptr, stream) << AllLogs();
    StreamObserver observer;
    observer.Listen(*stream);
    // Element 3 is the "queue" call, after create, direction and type. It is read before ClearRtp
    // empties the list.
    const std::string queue = RtpCalls()[3].substr(std::string("queue ").size());
    engine_.Reset();
    ClearRtp();

    stream->Start();
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << AllLogs();
    const std::vector<RtpEvent> started = RtpEventsNamed("start");
    ASSERT_EQ(1u, started.size());
    // The engine's list was emptied just before Start, so 0 means that neither the source nor the
    // encoder had been asked for anything when the RTP channel started.
    EXPECT_EQ(0u, started[0].engineRequests) << "the RTP channel starts before the source and the encoder";
    const long source = IndexOf(NUVI_VIDEO_MSG_VI_START);
    const long encoder = IndexOf(NUVI_VIDEO_MSG_ENC_START);
    // A request that was not sent has a negative index, which would satisfy the comparison below
    // by itself; hence this check comes first.
    ASSERT_TRUE(source >= 0 && encoder >= 0) << testing::PrintToString(EngineIds());
    EXPECT_LT(source, encoder);
    // The queue is switched on only after the channel has started, and off again only after the
    // channel has stopped.
    EXPECT_EQ((std::vector<std::string>{"start", "activate " + queue + " 1"}), RtpCalls());
    EXPECT_EQ((std::vector<std::string>{"state 5"}), observer.Events());

    stream->Start(); // the controls are running already: nothing new reaches the engine
    // The list has not been cleared since the first Start, so 1 is the total of both calls.
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_START));

    ClearRtp();
    engine_.Reset();
    stream->Stop();
    EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
    EXPECT_LT(IndexOf(NUVI_VIDEO_MSG_VI_STOP), IndexOf(NUVI_VIDEO_MSG_ENC_STOP));
    const std::vector<RtpEvent> stopped = RtpEventsNamed("stop");
    ASSERT_EQ(1u, stopped.size());
    // The number noted at the RTP stop equals the number of requests now, so nothing was sent to
    // the engine after it.
    EXPECT_EQ(engine_.Requests().size(), stopped[0].engineRequests) << "the RTP channel stops last";
    EXPECT_EQ((std::vector<std::string>{"stop", "activate " + queue + " 0"}), RtpCalls());

    ClearRtp();
    ClearLog();
    const std::string id = Hex(stream->StreamId());
    stream->Release();
    // The message is for streams that are released without a Stop; after a proper Stop it must
    // stay away.
    EXPECT_EQ(0u, Logged("stream [" + id + "] has not been stopped"));
    // The queue goes first, before the controls that used it. The at() call throws on an empty
    // list, where an index would read past its end.
    EXPECT_EQ("destroy queue " + queue, RtpCalls().at(0));
    EXPECT_EQ(0u, StreamCount(kVideoEnc));
}

TEST_F(VideoEncodeStreamTest, AFailedStartStopsTheStream)
{
    struct Case {
        const char* name;
        const char* setting;
        u16 refusedMsg;
        const char* logged;
    };
    // The rows follow the order of Start: RTP channel, source, encoder. Each one lets the steps
    // before it succeed, so Stop finds a different part of the stream running each time.
    const Case cases[] = {
        {"RTP channel", "start_fails", 0, "Rtp start failed, streamId "},
        {"source", nullptr, NUVI_VIDEO_MSG_VI_START, "VideoInPort start failed, streamId "},
        {"encoder", nullptr, NUVI_VIDEO_MSG_ENC_START, "Video encoder start failed, streamId "},
    };
    for (const Case& c : cases) {
        // Lets the creation of this row succeed and takes back "start_fails" from the first row.
        SetRtp("reset", 0);
        MediaStream* stream = Create();
        ASSERT_NE(nullptr, stream) << c.name << AllLogs();
        const std::string id = Hex(stream->StreamId());
        ClearLog();
        ClearRtp();
        if (c.setting != nullptr) {
            SetRtp(c.setting, 1);
        }
        if (c.refusedMsg != 0) {
            engine_.SetAnswer(c.refusedMsg, Reply(5));
        }
        stream->Start();
        EXPECT_EQ(1u, Logged(std::string(c.logged) + id + ".")) << c.name << AllLogs();
        EXPECT_EQ(1u, Logged("Video encode stream start failed, streamId " + id + ".")) << c.name;
        EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus()) << c.name;
        // One stop is recorded in each row, even in the first, where the RTP channel itself did
        // not start: Stop does not ask how far Start got.
        EXPECT_EQ(1u, RtpEventsNamed("stop").size()) << c.name << ": the failed start ran Stop";
        EXPECT_TRUE(RtpEventsNamed("activate 0x0 1").empty());
        stream->Release();
        // Puts a good answer in place of the refusal. If VI_START stayed refused, the encoder row
        // would already fail at the source. The first row refuses no request, so it sets VI_START
        // to success, which changes nothing there.
        engine_.SetAnswer(c.refusedMsg != 0 ? c.refusedMsg : static_cast<u16>(NUVI_VIDEO_MSG_VI_START), Reply(0));
    }
}

TEST_F(VideoEncodeStreamTest, StartWithoutASourceChangesNothing)
{
    MediaStream* stream = Create();
    ASSERT_NE(nullptr, stream);
    const std::string id = Hex(stream->StreamId());
    // Takes one of the three controls away, which leaves the encoder and the RTP channel in the
    // chain.
    stream->DestroyControl(static_cast<int>(kExtCapture)); // the source went
    ASSERT_EQ(2u, stream->GetController().size());
    ClearLog();
    ClearRtp();
    stream->Start();
    EXPECT_EQ(1u, Logged("start get videoInPort failed!"));
    EXPECT_EQ(1u, Logged("Video encode stream start failed, streamId " + id + "."));
    // The failed Start runs Stop, and Stop misses the source as well, so both messages appear.
    // Since Stop gives up there too, the status stays CREATE instead of turning to STOP.
    EXPECT_EQ(1u, Logged("stop get videoInPort failed!"));
    EXPECT_EQ(ZOrizaStream::CREATE, stream->RunStatus());
    // Start looks for the source before it touches the RTP channel; otherwise a start would be
    // recorded here.
    EXPECT_TRUE(RtpCalls().empty()) << "nothing was started or stopped";
    // A switch needs an old source to replace, so a valid new device does not help a stream that
    // has lost its own.
    EXPECT_EQ(-1, stream->UpdateSource(CaptureDevice(kSecondPort)));
    EXPECT_EQ(1u, Logged("get source controll failed"));
}

TEST_F(VideoEncodeStreamTest, ReleasingARunningStreamStopsItFirst)
{
    MediaStream* stream = Create();
    ASSERT_NE(nullptr, stream);
    stream->Start();
    ASSERT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    // Taken while the stream exists; after Release the pointer must not be used.
    const std::string id = Hex(stream->StreamId());
    StreamObserver observer;
    observer.Listen(*stream);
    ClearRtp();
    engine_.Reset();
    stream->Release();
    EXPECT_EQ(1u, Logged("stream [" + id + "] has not been stopped"));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_STOP));
    std::vector<std::string> calls = RtpCalls();
    // Guards the indexes 0 to 2 used below.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ("stop", calls[0]);
    // Compares the first 13 characters, which is the length of "destroy queue", and so leaves out
    // the handle.
    EXPECT_EQ("destroy queue", calls[2].substr(0, 13));
    // Both changes are told during Release, in this order, so observers must still be registered
    // while the stream is being stopped and released.
    EXPECT_EQ((std::vector<std::string>{"state 3", "state 6"}), observer.Events());
    EXPECT_EQ(0u, StreamCount(kVideoEnc));
}

TEST_F(VideoEncodeStreamTest, KeyFrameRequestsReachTheObserversAndTheEncoder)
{
    MediaStream* stream = Create();
    ASSERT_NE(nullptr, stream);
    StreamObserver observer;
    observer.Listen(*stream);
    engine_.Reset();
    FromRtp(*stream, [](RtpNotify& notify, MediaControl& rtp) { notify.RecvIframeRequest(rtp); });
    EXPECT_EQ((std::vector<std::string>{"iframe request"}), observer.Events());
    // One event from the RTP channel has two effects: the observers hear of it, and the engine is
    // asked for a key frame. The ASSERT also guards the read of element 0 below.
    ASSERT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_ENC_FORCE_KEYFRAME));
    EXPECT_EQ(Encoder(*stream)->GetInEngNo(), engine_.RequestsOf(NUVI_VIDEO_MSG_ENC_FORCE_KEYFRAME)[0].head.ulParam1);

    std::vector<RtpParameters::Flow> flows(2);
    FromRtp(*stream, [&flows](RtpNotify& notify, MediaControl& rtp) { notify.RecvFlowRequest(rtp, flows); });
    FromRtp(*stream, [&flows](RtpNotify& notify, MediaControl& rtp) { notify.RecvFlowIndication(rtp, flows); });
    // The list still holds the earlier key frame request. Of the two flow events only the request
    // is passed on; the indication just leaves a line in the log.
    EXPECT_EQ((std::vector<std::string>{"iframe request", "flow request 2"}), observer.Events());
    EXPECT_EQ(1u, Logged("RecvFlowIndication notify"));
}

TEST_F(VideoEncodeStreamTest, AReducedBitRateIsWrittenUpToTheOriginAndOnlyWhenItChanges)
{
    struct Case {
        const char* name;
        const char* json;
        u32 current;
        unsigned requested;
        long written; // the bit rate the encoder is given, -1 for none
    };
    // The rate written is the smaller of the request and the origin, and it is written only if it
    // differs from the current one. A request of 5000 with origin 4096 gives 4096: written when
    // the current rate is 2048, left out when it is 4096 already. Without an origin nothing is
    // written, even for a lower request such as 1024.
    const Case cases[] = {
        {"below the origin", R"({"codecType":1,"bitRate":2048,"originBitRate":4096})", 2048, 1024, 1024},
        {"at the origin", R"({"codecType":1,"bitRate":2048,"originBitRate":4096})", 2048, 4096, 4096},
        {"above the origin", R"({"codecType":1,"bitRate":2048,"originBitRate":4096})", 2048, 5000, 4096},
        {"above the origin, at it", R"({"codecType":1,"bitRate":4096,"originBitRate":4096})", 4096, 5000, -1},
        {"the current rate", R"({"codecType":1,"bitRate":2048,"originBitRate":4096})", 2048, 2048, -1},
        {"no origin", R"({"codecType":1,"bitRate":2048})", 2048, 1024, -1},
    };
    for (const Case& c : cases) {
        MediaStream* stream = WithEncoder(c.json, c.current);
        ASSERT_NE(nullptr, stream) << c.name;
        // WithEncoder has caused a parameter write of its own. It has to arrive before the count
        // is taken, or it could later pass for the answer to the reduction.
        ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_PARAM, 1, kWait)) << c.name;
        const size_t before = engine_.CountOf(NUVI_VIDEO_MSG_SET_ENC_PARAM);
        FromRtp(*stream, [&c](RtpNotify& notify, MediaControl& rtp) { notify.RecvReduceSendBitRate(rtp, c.requested); });
        if (c.written < 0) {
            EXPECT_EQ(before, engine_.CountOf(NUVI_VIDEO_MSG_SET_ENC_PARAM)) << c.name;
        } else {
            ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_PARAM, before + 1, kWait)) << c.name;
            NuviVideoEncParam sent;
            const EngineRequest r = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_ENC_PARAM).back();
            // Copies no more than was recorded and no more than the structure holds.
            memcpy(&sent, r.data.data(), std::min(sizeof(sent), r.data.size()));
            EXPECT_EQ(static_cast<u32>(c.written), sent.br) << c.name;
        }
        stream->Release();
        // Empties the request list and drops the bit rate answer of this row. The wait for the
        // first parameter write in the next row relies on a count that starts from 0.
        engine_.Reset();
        OpenPortsAnswer();
    }
}

TEST_F(VideoEncodeStreamTest, AFecAdjustmentReachesTheEncoderAsItCame)
{
    MediaStream* stream = Create();
    ASSERT_NE(nullptr, stream);
    engine_.Reset();
    RtpParameters::Fec fec;
    // 0.25 has an exact binary form, so the float can be compared for equality further down.
    fec.lossRate = 0.25f;
    fec.consecutiveLost = 7;
    FromRtp(*stream, [&fec](RtpNotify& notify, MediaControl& rtp) { notify.RecvAdjustFec(rtp, fec); });
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_FEC_PARAM, 1, kWait));
    const EngineRequest r = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_ENC_FEC_PARAM)[0];
    // The size has to match before the bytes are copied into the structure.
    ASSERT_EQ(sizeof(NuviVideoFecParam), r.data.size());
    NuviVideoFecParam sent;
    memcpy(&sent, r.data.data(), sizeof(sent));
    EXPECT_EQ(0.25f, sent.lossRate);
    EXPECT_EQ(7u, sent.constLostNum);
}

TEST_F(VideoEncodeStreamTest, UpdateSourceSwitchesToAnotherDeviceOnly)
{
    MediaStream* stream = Create();
    ASSERT_NE(nullptr, stream);
    stream->Start();
    ASSERT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    StreamObserver observer;
    observer.Listen(*stream);
    const unsigned first = stream->SourceControl()->GetDeviceId();

    // Asking for the device already in use counts as success, but nothing is switched and the
    // observers are not told.
    EXPECT_EQ(0, stream->UpdateSource(first));
    EXPECT_EQ(1u, Logged("new deviceId is the same as old " + Hex(first)));
    // An encoder's type is no device, so the call is refused and the old source stays, as the
    // checks below confirm.
    EXPECT_EQ(-1, stream->UpdateSource(MEDIA_VIDEO_ENCODER));
    EXPECT_EQ(1u, Logged("sourceDeviceId 0x2020000 is not device"));
    EXPECT_TRUE(observer.Events().empty());
    EXPECT_EQ(first, stream->SourceControl()->GetDeviceId());

    // Removes the requests of the first start, so that the counts below belong to the switch. The
    // port answers are set again because the switch opens the second port.
    engine_.Reset();
    OpenPortsAnswer();
    const unsigned second = CaptureDevice(kSecondPort);
    EXPECT_EQ(0, stream->UpdateSource(second)) << AllLogs();
    EXPECT_EQ(second, stream->SourceControl()->GetDeviceId());
    // Still three controls: the new source takes the place of the old one and is not added beside
    // it.
    EXPECT_EQ(3u, stream->GetController().size());
    EXPECT_EQ((std::vector<std::string>{"source " + Hex(first) + " " + Hex(second)}), observer.Events());
    EXPECT_EQ(1u, Logged("stream[" + Hex(stream->StreamId()) + "] update source success, targetDeviceId[" +
                         Hex(second) + "]"));
    // the new source runs (the old one ran), the encoder takes its input
    // and the old one is closed
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_VI_START));
    ASSERT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_VI_MODIFY_INPUT));
    // The expected handle is 100 plus the port number, which tells the second port from the first.
    EXPECT_EQ(100u + kSecondPort, engine_.RequestsOf(NUVI_VIDEO_MSG_VI_MODIFY_INPUT)[0].head.ulParam1);
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
}

TEST_F(VideoEncodeStreamTest, UpdateSourceOfAStreamThatDoesNotRunLeavesTheEncoderAlone)
{
    MediaStream* stream = Create();
    ASSERT_NE(nullptr, stream);
    engine_.Reset();
    OpenPortsAnswer();
    EXPECT_EQ(0, stream->UpdateSource(CaptureDevice(kSecondPort)));
    EXPECT_EQ(CaptureDevice(kSecondPort), stream->SourceControl()->GetDeviceId());
    // A running stream gets its encoder's input changed at once. Here neither kind of connect
    // request is sent, and both counts have to be 0 for the sum to be.
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_VI_MODIFY_INPUT) + engine_.CountOf(NUVI_VIDEO_MSG_SET_VI_CONNECT));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_VI_START));
    // a later start connects the encoder to the new source
    stream->Start();
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    // The connection made at Start uses SET_VI_CONNECT, where a switch on a running stream uses
    // VI_MODIFY_INPUT. Exactly one request, with the second port's handle, shows that the replaced
    // source was not connected first.
    ASSERT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VI_CONNECT));
    EXPECT_EQ(100u + kSecondPort, engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VI_CONNECT)[0].head.ulParam1);
}

}  // namespace
