// The mouse stream module loaded by name beside the real mouse codec
// module, against the video engine stand-in. A small RTP channel media of
// the tests stands in for the channel module where the channel's side is
// what the case shows; a video decode stream group with a real video
// decoder and a transfer device media are the neighbours the cursor
// streams bind to.
#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media.h"
#include "media_modules.h"
#include "media_stream.h"
#include "mouse_fixture.h"
#include "nuvi_testing.h"
#include "os_queue.h"
#include "codec_log_lines.h"
#include "stream_test_rtp.h"
#include "video_decoder.h"
#include "mouse_test_video_dec.h"

namespace {

using mouse_stream_test::kVideoDec;
using mouse_stream_test::VideoDecGroup;

using mouse_test::kLocalMouseNo;
using mouse_test::kRemoteMouseNo;
using stream_test::Hex;
using stream_test::TestRtpChannel;
using stream_test::TestRtpMedia;
using video_client_test::Reply;
using Log = codec_test::LogLines;

// These values also appear spelled out in the expected texts, such as "streamType: 0x40b0000" in
// the PrintStream checks, so a changed constant needs those strings changed with it.
const int kMouseEnc = 0x40B0000;
const int kMouseDec = 0x40D0000;
const int kMouseDisplay = 0x40F0000;
const u32 kVideoDecoderNo = 5;

// Pads the hex text on the right to 13 columns, as PrintStream does. For example, 0x40b0000 has 9
// characters and gets 4 spaces, and the separating space makes the 5 seen in the expected text. A
// 32-bit value takes at most 10 characters, so the subtraction, which is unsigned, does not wrap.
std::string Padded(unsigned value) { return Hex(value) + std::string(13 - Hex(value).size(), ' '); }

// The transfer device: a control that records its queue and its starts.
class TransferControl : public MediaControl {
public:
    // The journal is held by reference and belongs to the media, so the media has to outlive its
    // controls, while the entries outlive a deleted control.
    explicit TransferControl(ZOriza& owner, std::vector<std::string>& journal)
        : MediaControl(owner, 2), journal_(journal)
    {
    }
    // Sets RUNNING itself before returning, so a stream that starts this control sees the new
    // status at once, with no message to wait for.
    void OnStart(MediaStream*) override
    {
        journal_.push_back("transfer start");
        SetStatus(RUNNING);
    }
    void OnStop(MediaStream*) override
    {
        journal_.push_back("transfer stop");
        SetStatus(STOPPED);
    }
    int OnCreate() override
    {
        SetStatus(CREATED);
        return 0;
    }
    void OnDestroy() override {}
    void SetParam(Parameters&) override {}
    // Records the peer's media type and the number of queues rather than their ids, which differ
    // from run to run. One queue from the cursor decoder gives "transfer connect 0x2040000 1".
    void ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer) override
    {
        journal_.push_back("transfer connect " + Hex(static_cast<unsigned>(peer.MediaType())) + " " +
                           std::to_string(queues.size()));
    }

private:
    std::vector<std::string>& journal_;
};

// Hands one shared journal to each control it makes, so a case can read the entries in the order
// they happened across controls.
class TransferMedia : public Media {
public:
    TransferMedia() : Media(static_cast<int>(DEVICE_TRANSFER), "TestTransfer") {}
    // With nothrow a failed allocation comes back as a null pointer instead of an exception.
    MediaControl* CreateControl(unsigned) override { return new (std::nothrow) TransferControl(*this, journal); }
    // Counterpart of the new in CreateControl; the control must not be used afterwards.
    void DestoryControl(MediaControl& control) override { delete &control; }
    std::vector<std::string> journal;
};

// What a stream's server-side observer hears.
class Observer : public StreamCallback {
public:
    // Keeps each report in order and drops nothing, so a repeated or surplus notification shows up
    // as an extra element in the comparison.
    void RunStatus(ZOrizaStream&, ZOrizaStream::State state) override { states.push_back(state); }
    void CaptureArea(ZOrizaStream&, MediaRect rect) override { areas.push_back(rect); }
    std::vector<ZOrizaStream::State> states;
    std::vector<MediaRect> areas;
};

// The queue map the cursor decoders' queues are made in, once per program.
class QueueMap : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the cases, which is wanted because the receive
        // streams cannot get their queues without the map.
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("msq").c_str()));
    }
    void TearDown() override { (void)OsShmAdvancedQueueDeinit("mouse stream test"); }
};
::testing::Environment* const g_queueMap = ::testing::AddGlobalTestEnvironment(new QueueMap);

// Each case gets newly registered modules, but the channel, the video decoder and the transfer
// device are left to the case to add. That lets a case check what happens when one of these
// neighbours is absent.
class MouseStreamTest : public mouse_test::MouseTest {
protected:
    void SetUp() override
    {
        MouseTest::SetUp();
        Log::Start();
        engine_.SetAnswer(NUVI_VIDEO_MSG_DEC_CREATE, Reply(0, video_client_test::BytesOf(kVideoDecoderNo)));
        modules_ = std::make_unique<MediaModules>("MCServer", "MCServer");
        // The codec module goes in before the stream module, whose streams are built from the
        // cursor encoder and decoder controls.
        for (const char* name : {"libnuvi_mediacontrol_codecs_mouse.so", "libnuvi_mediacontrol_stream_mouse.so"}) {
            ASSERT_EQ(0, modules_->RegisterModule(name)) << name << Log::Dump();
        }
    }
    void TearDown() override
    {
        // Users go before what they use: the transfer stream borrows the receive stream's decoder,
        // and the receive stream draws into the video decoder's picture.
        for (int type : {kMouseDisplay, kMouseDec, kMouseEnc, kVideoDec}) {
            for (ZOrizaStream* stream : ZOrizaStream::GetStream(type)) {
                stream->Release();
            }
        }
        // Release of a VIDEO_DEC stream has an empty body, so the loop above does not take it down
        // and the group is shut down explicitly. By now the cursor streams that draw into its
        // decoder have been released.
        MediaStreamGroup* videoDec = MediaStreamGroup::GetGroup(kVideoDec);
        if (videoDec != nullptr) {
            videoDec->Shutdown();
        }
        // The modules go after the streams, whose code lives in them, and before the test media
        // that their controls were connected to.
        modules_->UnregisterModule();
        modules_.reset();
        for (int id : {MEDIA_RTP_CHANNEL, MEDIA_VIDEO_DECODER, static_cast<int>(DEVICE_TRANSFER)}) {
            // A case registers just the media it needs, so those that were never added are
            // skipped.
            if (Media::GetRegisterMedia(id) != nullptr) {
                Media::ForceRelease(id);
            }
        }
    }

    // The media is allocated here and given back by ForceRelease in TearDown, so the reference
    // holds for the whole case. Call it before creating a stream that needs a channel.
    TestRtpMedia& AddRtp()
    {
        auto* rtp = new TestRtpMedia();
        Media::RegisterMedia(*rtp, Parameters());
        return *rtp;
    }
    TransferMedia& AddTransfer()
    {
        auto* transfer = new TransferMedia();
        Media::RegisterMedia(*transfer, Parameters());
        return *transfer;
    }
    // A VIDEO_DEC stream with a real video decoder.
    ZOrizaStream* AddVideoDecStream()
    {
        // The media and the group are registered on the first call and reused on later ones, so a
        // case may ask for more than one stream.
        if (Media::GetRegisterMedia(MEDIA_VIDEO_DECODER) == nullptr) {
            Media::RegisterMedia(*new VideoDecoderManager(), Parameters());
        }
        if (MediaStreamGroup::GetGroup(kVideoDec) == nullptr) {
            // EXPECT is used because the ASSERT macros return without a value and do not compile
            // in a function that returns a pointer.
            EXPECT_EQ(0, MediaStreamGroup::RegisterGroup(*new VideoDecGroup()));
        }
        return ZOrizaStream::CreateStream(kVideoDec);
    }
    // Lists the media types in chain order, source first and output last. Comparing the whole
    // vector therefore checks the direction of the data as well as the members.
    static std::vector<int> ChainTypes(ZOrizaStream& stream)
    {
        std::vector<int> types;
        for (ZOrizaControl* control : stream.GetController()) {
            types.push_back(control->MediaType());
        }
        return types;
    }
    // The text is passed on unparsed, so malformed JSON reaches the stream's own parser and its
    // error path can be tested.
    static int SetParameters(ZOrizaStream& stream, const std::string& text)
    {
        Parameters record(text);
        return stream.SetParameters(record);
    }

    std::unique_ptr<MediaModules> modules_;
};

// ---------------------------------------------------------------- module entry

TEST_F(MouseStreamTest, QueryListsTheSendTypeFirstAndLoadRegistersTheReceiveGroupFirst)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process. The entries called
    // below therefore work on the same groups that SetUp registered.
    void* handle = dlopen((nuvi::testing::BuildLibDir() + "/libnuvi_mediacontrol_stream_mouse.so").c_str(),
                          RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    auto query = reinterpret_cast<MediaModuleQueryFunc>(dlsym(handle, MEDIA_MODULE_QUERY_ENTRY));
    auto load = reinterpret_cast<MediaModuleLoadFunc>(dlsym(handle, MEDIA_MODULE_LOAD_ENTRY));
    auto unload = reinterpret_cast<MediaModuleUnloadFunc>(dlsym(handle, MEDIA_MODULE_UNLOAD_ENTRY));
    ASSERT_TRUE(query != nullptr && load != nullptr && unload != nullptr);
    ModuleInterface::ModuleInf info;
    // The version text "any" is accepted here, while a null result pointer is refused even with
    // the proper version.
    EXPECT_EQ(0, query("any", &info));
    EXPECT_EQ((std::vector<int>{kMouseEnc, kMouseDec, kMouseDisplay}), info.types);
    EXPECT_EQ(-1, query(MEDIA_CORE_API_VERSION, nullptr));

    // Unloading works per type, and each group must be gone before load is called, so that the
    // groups found afterwards can only come from that call.
    for (int type : {kMouseEnc, kMouseDec, kMouseDisplay}) {
        ASSERT_NE(nullptr, MediaStreamGroup::GetGroup(type)) << std::hex << type;
        unload(type);
        EXPECT_EQ(nullptr, MediaStreamGroup::GetGroup(type)) << std::hex << type;
    }
    ModuleInterface::LoadInf loaded;
    EXPECT_EQ(0, load(&loaded));
    // The same three types as in the query, with receive and send swapped; the vector comparison
    // makes the order part of the check.
    EXPECT_EQ((std::vector<int>{kMouseDec, kMouseEnc, kMouseDisplay}), loaded.types);
    for (int type : {kMouseEnc, kMouseDec, kMouseDisplay}) {
        ASSERT_NE(nullptr, MediaStreamGroup::GetGroup(type)) << std::hex << type;
        EXPECT_EQ(type, MediaStreamGroup::GetGroup(type)->GroupType());
    }
    EXPECT_EQ(-1, load(nullptr));
    // Drops just the reference taken by dlopen above; the registration made in SetUp stays for
    // TearDown to undo.
    dlclose(handle);
}

TEST_F(MouseStreamTest, CreationFormsAGroupDoesNotOfferAreRefused)
{
    AddRtp();
    // The pairs left out for these two types are the ones that work: the send type is created
    // plain, and the receive type from a previous stream type or as a fork of a stream id.
    const struct {
        int type;
        int form;  // 0 plain, 1 with a value, 2 from a source, 3 fork
        const char* message;
    } cases[] = {
        {kMouseEnc, 1, "Not support this method."},     {kMouseEnc, 2, "Not support this method."},
        {kMouseEnc, 3, "Not support this method."},     {kMouseDec, 0, "Use another CreateStream instead."},
        {kMouseDec, 2, "Not support this method."},
    };
    for (const auto& c : cases) {
        // Several cases expect the same message, so a line left from the previous case would let
        // the next one pass wrongly.
        Log::Clear();
        ZOrizaStream* stream = nullptr;
        switch (c.form) {
        case 0:
            stream = ZOrizaStream::CreateStream(c.type);
            break;
        case 1:
            stream = ZOrizaStream::CreateStream(c.type, kVideoDec);
            break;
        case 2:
            stream = ZOrizaStream::CreateStreamFromSource(c.type, 1);
            break;
        default:
            stream = ZOrizaStream::CreateForkStreamFromStreamId(c.type, 1u);
            break;
        }
        EXPECT_EQ(nullptr, stream) << std::hex << c.type << " " << c.form;
        EXPECT_TRUE(Log::Logged(c.message)) << c.message << Log::Dump();
    }
}

// ---------------------------------------------------------------- cursor send stream

TEST_F(MouseStreamTest, SendStreamJoinsTheCursorEncoderToAnAuxiliarySendChannel)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kMouseEnc);
    ASSERT_NE(nullptr, stream) << Log::Dump();
    EXPECT_EQ((std::vector<int>{MEDIA_MOUSE_ENCODER, MEDIA_RTP_CHANNEL}), ChainTypes(*stream));
    TestRtpChannel* channel = rtp.Last();
    ASSERT_NE(nullptr, channel);
    const std::vector<unsigned> queues = channel->Queues();
    ASSERT_EQ(1u, queues.size());
    const std::vector<std::string> lines = channel->Lines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("direction 1", lines[0]);
    EXPECT_EQ("type 2", lines[1]);
    // A prefix match: rfind with position 0 returns 0 only if the line begins with the text. The
    // queue size after it is left open.
    EXPECT_EQ(0u, lines[2].rfind("queue " + Hex(queues[0]) + " size ", 0)) << lines[2];
    // The queue entry comes before this one because the connection names the id of a queue that
    // must already exist.
    EXPECT_EQ("connect 0x2050000 " + Hex(queues[0]) + " 0x77", lines[3]);
    // the encoder writes the cursor into the channel's queue
    const auto handles = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE);
    ASSERT_EQ(1u, handles.size());
    EXPECT_EQ(kLocalMouseNo, handles[0].head.usSubMsgID);
    // The id the channel made is the one the engine was given, so both ends work on one queue.
    EXPECT_EQ(queues[0], static_cast<unsigned>(handles[0].head.ulParam1));
    EXPECT_EQ("[Mouse Encoder Stream]\r\nstreamId: " + Padded(stream->StreamId()) +
                  " streamType: 0x40b0000     queEnc2Trans: " + Padded(queues[0]) + " runStatus: CREATE\r\n",
              stream->PrintStream());
}

TEST_F(MouseStreamTest, SendStreamStartsEncoderThenChannelAndStopsBoth)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kMouseEnc);
    ASSERT_NE(nullptr, stream) << Log::Dump();
    Observer observer;
    // Listening begins after creation, so the expected history holds RUNNING and STOP but no
    // creation state.
    observer.Listen(*stream);
    stream->Start();
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << Log::Dump();
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_START_LOCAL_MOUSE));
    EXPECT_EQ(ZOrizaControl::RUNNING, stream->GetController(MEDIA_MOUSE_ENCODER)->ControlStatus());
    EXPECT_EQ(ZOrizaControl::RUNNING, stream->GetController(MEDIA_RTP_CHANNEL)->ControlStatus());
    stream->Stop();
    EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE));
    EXPECT_EQ(ZOrizaControl::STOPPED, stream->GetController(MEDIA_RTP_CHANNEL)->ControlStatus());
    EXPECT_EQ((std::vector<ZOrizaStream::State>{ZOrizaStream::RUNNING, ZOrizaStream::STOP}), observer.states);

    // a channel that does not start stops the stream again
    rtp.refuseStart = true;
    Log::Clear();
    stream->Start();
    EXPECT_TRUE(Log::Logged("trans start failed, streamId " + Hex(stream->StreamId()) + ".")) << Log::Dump();
    EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
    // The count runs on from the stop above: one request from Stop and one from undoing the
    // encoder, which had already started when the channel refused.
    EXPECT_EQ(2u, engine_.CountOf(NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE));
}

TEST_F(MouseStreamTest, SendStreamThatCannotBeBuiltIsReleased)
{
    // no channel media
    EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(kMouseEnc));
    EXPECT_TRUE(Log::LoggedStartingWith("Rtp channel create failed, streamId ")) << Log::Dump();
    EXPECT_TRUE(Log::LoggedStartingWith("Create controllers failed, streamId "));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE));

    // a channel that makes no queue
    TestRtpMedia& rtp = AddRtp();
    rtp.refuseQueue = true;
    Log::Clear();
    EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(kMouseEnc));
    EXPECT_TRUE(Log::LoggedStartingWith("Create queue failed, streamId ")) << Log::Dump();
    EXPECT_TRUE(Log::LoggedStartingWith("ConnectEncoder2Trans failed, streamId "));
    // The channel was created before its queue was refused, so it must be given back too.
    EXPECT_TRUE(rtp.channels.empty());
    // Cumulative over both failed creations, one close for each.
    EXPECT_EQ(2u, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE));
    EXPECT_TRUE(ZOrizaStream::GetStream(kMouseEnc).empty());
}

TEST_F(MouseStreamTest, AThirdSendStreamIsRefusedAndReleaseFreesTheChannelQueue)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* first = ZOrizaStream::CreateStream(kMouseEnc);
    ASSERT_NE(nullptr, first) << Log::Dump();
    // The second stream fills the last of two places, which is why the next creation is refused.
    ASSERT_NE(nullptr, ZOrizaStream::CreateStream(kMouseEnc));
    EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(kMouseEnc));
    EXPECT_TRUE(Log::Logged("The number of streams exceeds the maximum."));

    // The id is read now because the release below destroys the channel. The journal belongs to
    // the media and can still be read afterwards.
    const unsigned queue = rtp.channels.front()->Queues().at(0);
    first->Start();
    first->Release();  // not stopped first
    const std::vector<std::string> journal = rtp.Journal();
    EXPECT_EQ("destroy " + Hex(queue), journal.back());
    EXPECT_EQ(1u, ZOrizaStream::GetStream(kMouseEnc).size());
    EXPECT_NE(nullptr, ZOrizaStream::CreateStream(kMouseEnc));  // the slot is free again
}

TEST_F(MouseStreamTest, SendStreamParametersShowOrHideTheCursor)
{
    AddRtp();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kMouseEnc);
    ASSERT_NE(nullptr, stream) << Log::Dump();
    const std::string id = Hex(stream->StreamId());
    // Three outcomes are covered. A known command returns 0, and without "enable" it sends nothing
    // to the engine. Text that parses but does not fit returns -1 with the input error. Text that
    // does not parse, cut off or empty, returns -1 with the GetJsonValue line.
    const struct {
        const char* text;
        int result;
        const char* message;  // null: none
        size_t shows;         // show requests to the engine
    } cases[] = {
        {R"({"cmd":"showEncMouse","enable":false})", 0, "Call ShowEncMouse.", 1},
        {R"({"cmd":"showEncMouse","enable":true})", 0, "Call ShowEncMouse.", 1},
        {R"({"cmd":"showEncMouse"})", 0, "Call ShowEncMouse.", 0},
        {R"({"cmd":"hideEncMouse","enable":true})", -1, "Input paramJson is error!", 0},
        {R"({"cmd":5})", -1, "Input paramJson is error!", 0},
        {R"({"enable":true})", -1, "Input paramJson is error!", 0},
        {R"(["showEncMouse"])", -1, "Input paramJson is error!", 0},
        {R"({"cmd":"showEncMouse","enable":tr)", -1, nullptr, 0},
        {"", -1, nullptr, 0},
    };
    for (const auto& c : cases) {
        Log::Clear();
        // Clears the requests so the count belongs to this case alone: the third case expects 0
        // although the two before it sent one each.
        engine_.Reset();
        EXPECT_EQ(c.result, SetParameters(*stream, c.text)) << c.text;
        // A null message in the table selects the parse failure line, which is built here because
        // it contains the stream's id, known only at run time.
        const std::string message = c.message != nullptr ? c.message : "GetJsonValue failed, streamId " + id + ".";
        EXPECT_TRUE(Log::Logged(message)) << c.text << Log::Dump();
        EXPECT_EQ(c.shows, engine_.CountOf(NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE)) << c.text;
    }
    // the engine's refusal is the result
    engine_.SetAnswer(NUVI_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, Reply(3));
    // Any nonzero result passes; the check does not fix how the engine's 3 is passed on.
    EXPECT_NE(0, SetParameters(*stream, R"({"cmd":"showEncMouse","enable":true})"));
}

// ---------------------------------------------------------------- cursor receive stream

TEST_F(MouseStreamTest, ReceiveStreamNeedsAVideoDecodeStreamAndStopsTheLocalCursorFirst)
{
    AddRtp();
    auto* cursors = MediaInterface::InterfaceCast<MouseCodecManagerInterface>(ZOriza::GetMedia(MEDIA_MOUSE_DECODER));
    ASSERT_NE(nullptr, cursors);
    // The local cursor is started directly on the codec manager, without a send stream, so that a
    // stop request from the engine's record can be put down to the receive stream's creation.
    ASSERT_EQ(0u, cursors->StartLocalMouse());
    EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(kMouseDec, kVideoDec));
    EXPECT_TRUE(Log::Logged("Query previous stream failed."));
    // the type's first stream was missing: no fork, the local cursor still runs
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE));

    // a fork of an id that names no stream stops it and then fails
    EXPECT_EQ(nullptr, ZOrizaStream::CreateForkStreamFromStreamId(kMouseDec, 0x14020001u));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_STOP_LOCAL_MOUSE));
    EXPECT_TRUE(ZOrizaStream::GetStream(kMouseDec).empty());
}

TEST_F(MouseStreamTest, ReceiveStreamDrawsTheCursorIntoTheVideoDecodersPicture)
{
    TestRtpMedia& rtp = AddRtp();
    ZOrizaStream* video = AddVideoDecStream();
    ASSERT_NE(nullptr, video) << Log::Dump();
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kMouseDec, kVideoDec);
    ASSERT_NE(nullptr, stream) << Log::Dump();
    EXPECT_EQ((std::vector<int>{MEDIA_RTP_CHANNEL, MEDIA_MOUSE_DECODER}), ChainTypes(*stream));
    // The connect request is already there before Start is called, so the tie to the picture is
    // made during creation.
    const auto connects = engine_.RequestsOf(NUVI_VIDEO_MSG_MOUSE_CONNECT);
    ASSERT_EQ(1u, connects.size());
    EXPECT_EQ(kRemoteMouseNo, connects[0].head.usSubMsgID);
    EXPECT_EQ(kVideoDecoderNo, connects[0].head.ulParam1);
    const std::vector<std::string> lines = rtp.Last()->Lines();
    // One line fewer than for the send stream: there is no "queue" entry, because here the channel
    // is connected to a queue it did not make.
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("direction 2", lines[0]);
    EXPECT_EQ("type 1", lines[1]);
    unsigned queue = 0;
    unsigned pool = 0;
    // The queue id is not known beforehand, so it is read from the line. A result of 2 also proves
    // that the fixed text in front matched, and %x accepts the 0x prefix.
    ASSERT_EQ(2, sscanf(lines[2].c_str(), "connect 0x2040000 %x %x", &queue, &pool)) << lines[2];
    EXPECT_EQ(stream_test::kTestBufferPool, pool);
    EXPECT_EQ("[Mouse Decoder Stream]\r\nstreamId: " + Padded(stream->StreamId()) +
                  " streamType: 0x40d0000     queDec2Rtp: " + Padded(queue) + " runStatus: CREATE\r\n",
              stream->PrintStream());

    stream->Start();
    EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus());
    stream->Stop();
    EXPECT_EQ(ZOrizaStream::STOP, stream->RunStatus());
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_MOUSE_STOP));
}

TEST_F(MouseStreamTest, AnEleventhReceiveStreamIsRefused)
{
    AddRtp();
    ZOrizaStream* video = AddVideoDecStream();
    ASSERT_NE(nullptr, video) << Log::Dump();
    // All ten forks follow the same video stream, so the limit counts receive streams and not the
    // streams they follow.
    for (int i = 0; i < 10; i++) {
        ASSERT_NE(nullptr, ZOrizaStream::CreateForkStreamFromStreamId(kMouseDec, video->StreamId())) << i;
    }
    Log::Clear();
    EXPECT_EQ(nullptr, ZOrizaStream::CreateForkStreamFromStreamId(kMouseDec, video->StreamId()));
    EXPECT_TRUE(Log::Logged("the number of stream exceeds the maximum."));
    EXPECT_EQ(10u, ZOrizaStream::GetStream(kMouseDec).size());
}

TEST_F(MouseStreamTest, ReceiveStreamWhoseDecoderCannotDrawIntoThePictureIsReleased)
{
    TestRtpMedia& rtp = AddRtp();
    ASSERT_NE(nullptr, AddVideoDecStream());
    // Set before the creation, since the connect request is sent while the stream is being built.
    engine_.SetAnswer(NUVI_VIDEO_MSG_MOUSE_CONNECT, Reply(8));
    EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(kMouseDec, kVideoDec));
    EXPECT_TRUE(Log::Logged("Connect mouse to previous stream failed.")) << Log::Dump();
    EXPECT_TRUE(rtp.channels.empty());
    // The decoder's port was already open when the connection was refused, so the cleanup has to
    // close it as well as free the channel.
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_MOUSE_PORT));
}

TEST_F(MouseStreamTest, ReceiveStreamParametersReportOnlyAChangedCaptureArea)
{
    AddRtp();
    ASSERT_NE(nullptr, AddVideoDecStream());
    ZOrizaStream* stream = ZOrizaStream::CreateStream(kMouseDec, kVideoDec);
    ASSERT_NE(nullptr, stream) << Log::Dump();
    Observer observer;
    observer.Listen(*stream);
    const std::string area = R"({"x":10,"y":20,"width":640,"height":360})";
    EXPECT_EQ(0, SetParameters(*stream, area)) << Log::Dump();
    ASSERT_EQ(1u, observer.areas.size());
    EXPECT_EQ(10, observer.areas[0].x);
    EXPECT_EQ(360, observer.areas[0].height);
    // Accepted with 0 like the first time, but the observer's count stays at 1 because nothing
    // changed.
    EXPECT_EQ(0, SetParameters(*stream, area));  // the same area again
    EXPECT_EQ(1u, observer.areas.size());

    EXPECT_EQ(-1, SetParameters(*stream, R"({"x":)"));
    EXPECT_TRUE(Log::Logged("InitMembers failed, streamId " + Hex(stream->StreamId()) + ".")) << Log::Dump();
    // Text that fails to parse leaves the observer alone, so no partly read area is reported.
    EXPECT_EQ(1u, observer.areas.size());
}

// ---------------------------------------------------------------- cursor transfer stream

TEST_F(MouseStreamTest, TransferStreamNeedsAReceiveStreamAndATransferDevice)
{
    AddRtp();
    // The receive group is registered but holds no stream yet, so the failure comes from the
    // lookup and not from an unknown type.
    EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(kMouseDisplay, kMouseDec));
    EXPECT_TRUE(Log::Logged("Query mouse dec stream failed!"));
    EXPECT_TRUE(Log::Logged("create controller from sourcetype failed."));

    ASSERT_NE(nullptr, AddVideoDecStream());
    ZOrizaStream* cursor = ZOrizaStream::CreateStream(kMouseDec, kVideoDec);
    ASSERT_NE(nullptr, cursor) << Log::Dump();
    Log::Clear();
    // The decoder can be borrowed now, so creation gets as far as the transfer device and fails
    // there.
    EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(kMouseDisplay, kMouseDec));  // no transfer device
    EXPECT_TRUE(Log::Logged("transfer device create failed.")) << Log::Dump();
    EXPECT_TRUE(ZOrizaStream::GetStream(kMouseDisplay).empty());
    // the borrowed decoder stays with its own stream
    EXPECT_EQ(MEDIA_MOUSE_DECODER, cursor->OutputControl()->MediaType());

    Log::Clear();
    // A receive stream exists at this point, yet naming the send type as the source fails with the
    // same lookup message.
    EXPECT_EQ(nullptr, ZOrizaStream::CreateStream(kMouseDisplay, kMouseEnc));
    EXPECT_TRUE(Log::Logged("Query mouse dec stream failed!"));
}

TEST_F(MouseStreamTest, TransferStreamKeepsTheBorrowedDecoderRunningAndOneReplacesAnother)
{
    AddRtp();
    TransferMedia& transfer = AddTransfer();
    ASSERT_NE(nullptr, AddVideoDecStream());
    ZOrizaStream* cursor = ZOrizaStream::CreateStream(kMouseDec, kVideoDec);
    ASSERT_NE(nullptr, cursor) << Log::Dump();
    ZOrizaStream* first = ZOrizaStream::CreateStream(kMouseDisplay, kMouseDec);
    ASSERT_NE(nullptr, first) << Log::Dump();
    EXPECT_TRUE(Log::Logged("CreateController successful."));
    EXPECT_EQ((std::vector<int>{MEDIA_MOUSE_DECODER, static_cast<int>(DEVICE_TRANSFER)}), ChainTypes(*first));
    // Pointer equality: the transfer stream holds the very control of the receive stream, not a
    // second decoder.
    EXPECT_EQ(cursor->OutputControl(), first->SourceControl());
    // Creation connects the device to the decoder's one queue; there is no start entry yet.
    EXPECT_EQ((std::vector<std::string>{"transfer connect 0x2040000 1"}), transfer.journal);

    // The receive stream runs first, so the decoder has a second user when the transfer stream is
    // stopped, which is what leads to the restart checked below.
    cursor->Start();
    first->Start();
    EXPECT_EQ(ZOrizaStream::RUNNING, first->RunStatus());
    Log::Clear();
    first->Start();
    EXPECT_TRUE(Log::Logged("stream is running, streamId:" + Hex(first->StreamId())));

    // stopping it restarts the decoder that its receive stream still runs
    Log::Clear();
    first->Stop();
    EXPECT_TRUE(Log::Logged("isNeedRestart true")) << Log::Dump();
    EXPECT_EQ(ZOrizaControl::RUNNING, cursor->OutputControl()->ControlStatus());
    EXPECT_EQ(ZOrizaStream::STOP, first->RunStatus());
    EXPECT_EQ(ZOrizaStream::RUNNING, cursor->RunStatus());

    // The id is saved because creating the next transfer stream removes this one, after which the
    // pointer must not be used.
    const unsigned firstId = first->StreamId();
    Log::Clear();
    ZOrizaStream* second = ZOrizaStream::CreateStream(kMouseDisplay, kMouseDec);
    ASSERT_NE(nullptr, second) << Log::Dump();
    EXPECT_TRUE(Log::Logged("previous stream " + Hex(firstId) + " exists"));
    EXPECT_EQ(std::vector<ZOrizaStream*>{second}, ZOrizaStream::GetStream(kMouseDisplay));

    // releasing the receive stream releases the transfer stream first
    Log::Clear();
    // Read before the release below, which takes this stream away together with the receive
    // stream.
    const unsigned secondId = second->StreamId();
    // Released while still running, and with a transfer stream that still borrows its decoder, so
    // the borrower has to go first.
    cursor->Release();
    EXPECT_TRUE(Log::Logged("Release mouse report " + Hex(secondId) + "."));
    EXPECT_TRUE(ZOrizaStream::GetStream(kMouseDisplay).empty());
    EXPECT_TRUE(ZOrizaStream::GetStream(kMouseDec).empty());
}

}  // namespace
