// Video decoder control and manager against the engine stand-in: parameter
// sets per payload type, payload switches and which requests reach the engine.
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_logger.h"
#include "nuvi_testing_locks.h"
#include "codec_log_lines.h"
#include "codec_peers.h"
#include "video_client_fixture.h"
#include "video_codec_impl.h"
#include "video_decoder.h"

using namespace video_client_test;

namespace {

using codec_test::Logged;

// Drives one decoder, opened through its manager, and reads back what the engine was sent.
// Parameter updates go in through UpdateToVideoCodec, which keeps one set per payload type and
// sends the set in use to the engine. Events travel the other way: the manager finds the decoder
// by its engine number, and the decoder tells its observers. SetUp resets the engine after
// opening, so the tests see no request from the opening itself. A later Reset also drops scripted
// answers.
class VideoDecoderTest : public VideoClientTest {
protected:
    void SetUp() override
    {
        VideoClientTest::SetUp();
        codec_test::LogLines::Start();
        ZOrizaControl* control = manager_.OpenControl(0);
        ASSERT_NE(nullptr, control);
        // OpenControl hands out the base type. The cast gives null for another kind of control,
        // and the assertion then keeps the test body from running.
        decoder_ = dynamic_cast<VideoDecoder*>(control);
        ASSERT_NE(nullptr, decoder_);
        engine_.Reset();
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp failed, so the pointer can still be null
        // here.
        if (decoder_ != nullptr) {
            manager_.CloseControl(*decoder_);
        }
    }

    // An H.264 set of one payload type.
    static VideoCodecImpl Set(unsigned payload, unsigned width)
    {
        VideoCodecImpl p;
        p.SetCodecType(1);
        p.SetPayload(payload);
        MediaResolution r;
        r.width = width;
        r.height = 720;
        p.SetResolution(r);
        return p;
    }

    // The parameter records sent so far.
    std::vector<NuviVideoDecParam> SentParams()
    {
        // Returns the records in sending order since the last Reset. The copy is limited to the
        // smaller of the two sizes, so a short request fails the size check without a read past
        // its data.
        std::vector<NuviVideoDecParam> out;
        for (const EngineRequest& r : engine_.RequestsOf(NUVI_VIDEO_MSG_SET_DEC_PARAM)) {
            NuviVideoDecParam p;
            EXPECT_EQ(sizeof(p), r.data.size());
            memcpy(&p, r.data.data(), std::min(sizeof(p), r.data.size()));
            out.push_back(p);
        }
        return out;
    }

    VideoDecoderManager manager_;
    // Owned by manager_ and released through CloseControl, never deleted here.
    VideoDecoder* decoder_ = nullptr;
};

TEST_F(VideoDecoderTest, PayloadConflictSwitchesToTheSetOfThatPayload)
{
    VideoCodecImpl first = Set(96, 1280);
    VideoCodecImpl second = Set(98, 1920);
    // The first set goes into use at once. The second has a different payload type, so it is
    // stored beside it and waits for a switch.
    EXPECT_EQ(0u, decoder_->UpdateToVideoCodec(first));
    EXPECT_EQ(0u, decoder_->UpdateToVideoCodec(second));
    EXPECT_EQ(2u, decoder_->CapCount());
    ASSERT_EQ(1u, SentParams().size());  // only the first set reached the engine
    EXPECT_EQ(96u, SentParams()[0].payloadType);

    // No set has payload 97, so the conflict is ignored: nothing is sent and 96 stays in use.
    decoder_->RecvPayloadConflict(*decoder_, 97);
    EXPECT_EQ(1u, SentParams().size());
    EXPECT_EQ(96u, decoder_->CurrentParam()->payload);

    // Payload 98 has a stored set, so its full record goes to the engine, and the width of 1920
    // shows that the stored values are used rather than those of the set in use.
    decoder_->RecvPayloadConflict(*decoder_, 98);
    const std::vector<NuviVideoDecParam> sent = SentParams();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(98u, sent[1].payloadType);
    EXPECT_EQ(1920u, sent[1].w);
    EXPECT_EQ(8u, sent[1].codecType);  // H.264 on the default device type 1
    EXPECT_EQ(3u, sent[1].strmTyp);  // linked into no stream
    EXPECT_EQ(98u, decoder_->CurrentParam()->payload);

    decoder_->RecvPayloadConflict(*decoder_, 98);  // already in use
    EXPECT_EQ(2u, SentParams().size());
}

TEST_F(VideoDecoderTest, FailedUpdateKeepsThePreviousSetInUse)
{
    VideoCodecImpl first = Set(96, 1280);
    VideoCodecImpl second = Set(98, 1920);
    ASSERT_EQ(0u, decoder_->UpdateToVideoCodec(first));
    ASSERT_EQ(0u, decoder_->UpdateToVideoCodec(second));
    // The refusal is scripted only now, because the first set had to be accepted to be the one in
    // use.
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_DEC_PARAM, Reply(5));

    // The current set may change only after the engine has accepted the new one. Otherwise the
    // decoder would report payload 98 while the engine still runs with 96.
    EXPECT_EQ(0xFFFFFFFFu, decoder_->SwitchParamByPayload(98));
    EXPECT_EQ(96u, decoder_->CurrentParam()->payload);
    EXPECT_TRUE(Logged("NuviVideoDecoderSetParam error:ret[0x5], decoderEngineNo 0."));

    // A refused replacement of the set in use keeps the old one.
    VideoCodecImpl again = Set(96, 640);
    // The same payload would normally replace the stored set. After the refusal the width is still
    // 1280, not 640, and the number of sets has not grown.
    EXPECT_EQ(0xFFFFFFFFu, decoder_->UpdateToVideoCodec(again));
    EXPECT_EQ(1280u, decoder_->CurrentParam()->resolution.width);
    EXPECT_EQ(2u, decoder_->CapCount());

    // A refused merge leaves the set in use as it was.
    VideoCodecImpl bitRate;
    // A record without a payload is merged into the set in use. The merge must not show after a
    // refusal, so even the mark for the bit rate has to be absent.
    bitRate.SetBitRate(512);
    EXPECT_EQ(0xFFFFFFFFu, decoder_->UpdateToVideoCodec(bitRate));
    EXPECT_FALSE(decoder_->CurrentParam()->IsSet(VideoCodec::BIT_RATE));
}

TEST_F(VideoDecoderTest, SamePayloadAgainTakesTheOldFecAndUpdatesTheEngine)
{
    VideoCodecImpl first = Set(96, 1280);
    first.SetFec(2);
    ASSERT_EQ(0u, decoder_->UpdateToVideoCodec(first));
    VideoCodecImpl again;
    // This record carries neither codec type nor FEC, so an FEC value in the next request can only
    // come from the stored set.
    again.SetPayload(96);
    MediaResolution r;
    r.width = 640;
    r.height = 360;
    again.SetResolution(r);
    EXPECT_EQ(0u, decoder_->UpdateToVideoCodec(again));
    // A known payload replaces its set instead of adding one. The second request mixes both: width
    // 640 from the new record, secType 2 from the old one.
    EXPECT_EQ(1u, decoder_->CapCount());
    const std::vector<NuviVideoDecParam> sent = SentParams();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(640u, sent[1].w);
    EXPECT_EQ(2u, sent[1].secType);
}

TEST_F(VideoDecoderTest, WindowHandleAloneIsSentWithoutTouchingTheSets)
{
    VideoCodecImpl first = Set(96, 1280);
    ASSERT_EQ(0u, decoder_->UpdateToVideoCodec(first));
    engine_.Reset();
    VideoCodecImpl window;
    window.SetWinHandle(0x1234);
    EXPECT_EQ(0u, decoder_->UpdateToVideoCodec(window));
    // Waiting lets the request arrive before it is counted and read.
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_SET_DEC_PARAMEX, 1, 5000));
    const EngineRequest r = Only(NUVI_VIDEO_MSG_SET_DEC_PARAMEX);
    // The handle travels as a bare 64-bit value, not inside a parameter record.
    ASSERT_EQ(8u, r.data.size());
    uint64_t handle = 0;
    memcpy(&handle, r.data.data(), sizeof(handle));
    EXPECT_EQ(0x1234u, handle);
    // The handle skips the parameter sets altogether: no record is sent, and the set in use does
    // not remember it.
    EXPECT_TRUE(engine_.RequestsOf(NUVI_VIDEO_MSG_SET_DEC_PARAM).empty());
    EXPECT_FALSE(decoder_->CurrentParam()->IsSet(VideoCodec::WIN_HANDLE));
}

TEST_F(VideoDecoderTest, CodecTypesBecomeEngineKinds)
{
    struct Case {
        unsigned codecType;
        unsigned deviceType;
        unsigned kind;  // 0: refused
    };
    // The device type selects between the engine's variants of a codec: H.264 gives kind 7 with
    // device type 0 and kind 8 with device type 1. Codec types 1 and 3 are both H.264 and differ
    // in profile, not in kind.
    const Case cases[] = {{0, 0, 9}, {1, 0, 7}, {3, 1, 8}, {4, 0, 11}, {7, 1, 12}, {8, 0, 0}};
    for (const Case& c : cases) {
        // Payload 96 is used in each round. Without clearing, the next record would count as a
        // replacement and could inherit values from the round before.
        decoder_->ClearCapList();
        engine_.Reset();
        VideoCodecImpl p = Set(96, 1280);
        p.SetCodecType(c.codecType);
        p.SetCodecDeviceType(c.deviceType);
        p.SetFec(1);
        const unsigned status = decoder_->UpdateToVideoCodec(p);
        const std::vector<NuviVideoDecParam> sent = SentParams();
        if (c.kind == 0) {
            EXPECT_EQ(0xFFFFFFFFu, status) << c.codecType;
            // The type is checked before anything is sent, so a refusal leaves the engine
            // untouched.
            EXPECT_TRUE(sent.empty()) << c.codecType;
            EXPECT_TRUE(Logged("Unkown codec type 8"));
            continue;
        }
        EXPECT_EQ(0u, status) << c.codecType;
        ASSERT_EQ(1u, sent.size()) << c.codecType;
        EXPECT_EQ(c.kind, sent[0].codecType) << c.codecType;
        // Codec type 0 goes out with secType 0 although FEC 1 was asked for. The other accepted
        // types keep the 1.
        EXPECT_EQ(c.codecType == 0 ? 0u : 1u, sent[0].secType) << c.codecType;
    }
}

TEST_F(VideoDecoderTest, StartNeedsAParameterSet)
{
    // Without a set there is nothing to configure the engine with, so the start ends in the log
    // and no request goes out.
    decoder_->OnStart(nullptr);
    EXPECT_TRUE(Logged("Decoder param not set."));
    EXPECT_TRUE(engine_.RequestsOf(NUVI_VIDEO_MSG_DEC_START).empty());

    VideoCodecImpl first = Set(96, 1280);
    ASSERT_EQ(0u, decoder_->UpdateToVideoCodec(first));
    decoder_->OnStart(nullptr);
    EXPECT_EQ(ZOrizaControl::RUNNING, decoder_->ControlStatus());
    // Starting a running decoder is only logged. The count below stays at 1, which shows that the
    // engine was not started twice.
    decoder_->OnStart(nullptr);
    EXPECT_TRUE(Logged("Decoder has been started."));
    EXPECT_EQ(1u, engine_.RequestsOf(NUVI_VIDEO_MSG_DEC_START).size());
    decoder_->OnStop(nullptr);
    EXPECT_EQ(ZOrizaControl::STOPPED, decoder_->ControlStatus());
}

TEST_F(VideoDecoderTest, SnapshotWithoutWhiteboardQueueIsRefused)
{
    // 0xFFFFFFFF stands for no queue and is refused before any request. A real id such as 0x71
    // does reach the engine, as the snapshot case further down shows.
    EXPECT_EQ(0xFFFFFFFFu, decoder_->Snapshot(0xFFFFFFFFu, MediaMemoryType{}));
    EXPECT_TRUE(Logged("Not found  queueId"));
    EXPECT_TRUE(engine_.Requests().empty());
}

TEST_F(VideoDecoderTest, DecoderOpenedWithTheManagerIdIsVirtual)
{
    // The id passed here is the media type itself, and this is what makes the decoder virtual.
    // SetUp's decoder, opened with id 0, is a real one.
    ZOrizaControl* control = manager_.OpenControl(MEDIA_VIDEO_DECODER);
    ASSERT_NE(nullptr, control);
    VideoDecoder* virt = manager_.GetDecoder(*control);
    ASSERT_NE(nullptr, virt);
    EXPECT_TRUE(virt->IsVirtual());
    EXPECT_EQ(2u, manager_.DecoderCount());
    engine_.Reset();
    VideoCodecImpl first = Set(96, 1280);
    // Updates succeed on a virtual decoder, so callers need no special case, yet neither
    // parameters nor a start are sent.
    EXPECT_EQ(0u, virt->UpdateToVideoCodec(first));
    virt->OnStart(nullptr);
    EXPECT_TRUE(engine_.RequestsOf(NUVI_VIDEO_MSG_DEC_START).empty());
    EXPECT_TRUE(engine_.RequestsOf(NUVI_VIDEO_MSG_SET_DEC_PARAM).empty());
    // The virtual decoder is closed here, since TearDown closes only the one from SetUp.
    manager_.CloseControl(*control);
    EXPECT_EQ(1u, manager_.DecoderCount());
}

// A stream's observer of the decoder: what reached it, in order.
class RecordingNotify : public DecoderNotify {
public:
    void RecvDecoderStatus(ZOrizaControl& decoder, bool ok) override
    {
        // An event from a decoder other than watched gets the suffix " other", so comparing the
        // event list also checks the sender.
        events.push_back(std::string("status ") + (ok ? "ok" : "bad") + (&decoder == watched ? "" : " other"));
    }
    void RecvDecoderframeRequest(ZOrizaControl& decoder) override
    {
        events.push_back(std::string("iframe") + (&decoder == watched ? "" : " other"));
    }
    void AuxAnnoCapReady() override { events.push_back("anno"); }

    // Must be set before the first event. While it is null, status and iframe events are recorded
    // as coming from another decoder.
    ZOrizaControl* watched = nullptr;
    std::vector<std::string> events;
};

// The decoder calls its observers with its manager's lock released: a
// stream holds its own lock while it opens or asks its controls, so a call
// made under the manager's lock could deadlock against it.
class LockCheckingNotify : public DecoderNotify {
public:
    // Keeps a reference to the lock, so the manager has to outlive the observer.
    explicit LockCheckingNotify(std::recursive_mutex& managerLock) : lock_(managerLock) {}
    void RecvDecoderStatus(ZOrizaControl&, bool) override { Check("status"); }
    void RecvDecoderframeRequest(ZOrizaControl&) override { Check("iframe"); }
    void AuxAnnoCapReady() override { Check("anno"); }
    std::vector<std::string> held; /* the calls made under the manager's lock */
    size_t calls = 0;

private:
    void Check(const char* what)
    {
        calls++;
        // The mutex is recursive: the thread that holds it could lock it again, so a try from this
        // thread would prove nothing. The question has to be whether another thread could take it.
        if (!nuvi::testing::FreeForOtherThreads(lock_)) {
            held.push_back(what);
        }
    }
    std::recursive_mutex& lock_;
};

TEST_F(VideoDecoderTest, ObserversAreCalledWithoutTheManagersLock)
{
    LockCheckingNotify stream(manager_.GetLock());
    stream.Listen(*decoder_);
    MediaResolution r;
    r.width = 1280;
    r.height = 720;
    // The first two events enter through the manager, which searches its decoders by number. The
    // third is raised on the decoder directly.
    manager_.RecvDecoderStatus(decoder_->GetInEngNo(), r, 0);
    manager_.RecvDecoderIframeReq(decoder_->GetInEngNo());
    decoder_->RecvAuxAnnoCapReady();
    // An empty held list would also result if no call arrived, so the number of calls is checked
    // first.
    EXPECT_EQ(3u, stream.calls);
    EXPECT_EQ(std::vector<std::string>{}, stream.held);
    // The observer is a local object and must be taken off the decoder before it goes out of
    // scope.
    stream.Quit(*decoder_);
}

TEST_F(VideoDecoderTest, EngineEventsReachTheDecoderOfThatNumber)
{
    RecordingNotify stream;
    stream.watched = decoder_;
    stream.Listen(*decoder_);
    MediaResolution r;
    r.width = 1920;
    r.height = 1080;
    // Status 0 reaches the observer as "ok", and the resolution given here is what GetResolution
    // returns afterwards.
    manager_.RecvDecoderStatus(decoder_->GetInEngNo(), r, 0);
    manager_.RecvDecoderIframeReq(decoder_->GetInEngNo());
    manager_.RecvDecoderIframeReq(decoder_->GetInEngNo() + 1);  // no such decoder
    decoder_->RecvAuxAnnoCapReady();
    MediaResolution got;
    decoder_->GetResolution(got);
    EXPECT_EQ(1920u, got.width);
    EXPECT_EQ(1080u, got.height);
    // Two I-frame requests came in, but the one for the next number found no decoder and so was
    // not counted.
    EXPECT_EQ(1u, decoder_->IframeReqCnt());
    EXPECT_EQ((std::vector<std::string>{"status ok", "iframe", "anno"}), stream.events);

    stream.Quit(*decoder_);
    manager_.RecvDecoderIframeReq(decoder_->GetInEngNo());
    EXPECT_EQ(3u, stream.events.size());
    // The count goes up without a listener: the decoder counts the request itself, while the
    // observer's list stays at 3 entries.
    EXPECT_EQ(2u, decoder_->IframeReqCnt());

    // A recreate first renews the engine decoder and then looks for the stream it belongs to. With
    // no stream linked, the log shows both the success and the failed lookup.
    manager_.RecvDecoderRecreateReq(decoder_->GetInEngNo());
    EXPECT_TRUE(Logged("recv dec 0 recreate success."));
    EXPECT_TRUE(Logged("GetOrignalStream error"));  // linked into no stream
}

}  // namespace

namespace {

// A plain media of a given type: the peer the decoder takes queues from.
using codec_test::PeerControl;
using codec_test::PeerMedia;

TEST_F(VideoDecoderTest, QueuesOfRtpChannelAndEncoderBecomeTheInput)
{
    struct Case {
        const char* name;
        int peerType;
        std::vector<unsigned> ids;
        size_t sent;
        const char* logged;
    };
    // An RTP channel has to hand over two ids and an encoder one; with fewer, nothing is sent.
    // Given {0x51, 0x52}, a single request goes out and carries the first id, 0x51. A null text
    // means that the log is not checked.
    const Case cases[] = {
        {"rtp, one id", MEDIA_RTP_CHANNEL, {0x51}, 0, "queue num not correct! given:1, need:2"},
        {"rtp, two ids", MEDIA_RTP_CHANNEL, {0x51, 0x52}, 1, "dec=0"},
        {"encoder", MEDIA_VIDEO_ENCODER, {0x61}, 1, nullptr},
        {"encoder, no id", MEDIA_VIDEO_ENCODER, {}, 0, "queue num not correct! given:0, need:1"},
    };
    for (const Case& c : cases) {
        engine_.Reset();
        PeerMedia peer(c.peerType);
        std::vector<unsigned> ids = c.ids;
        decoder_->ConnectQueue(ids, peer.Control());
        const std::vector<EngineRequest> got = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_DEC_QUE_HANDLE);
        ASSERT_EQ(c.sent, got.size()) << c.name;
        if (c.sent != 0) {
            EXPECT_EQ(c.ids[0], got[0].head.ulParam2) << c.name;
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(c.logged)) << c.name;
        }
    }
}

TEST_F(VideoDecoderTest, CapabilitiesFollowTheKindTables)
{
    NuviVideoDecodeCapability cap;
    memset(&cap, 0, sizeof(cap));
    cap.maxChannel = 9;
    // The index into codec is the engine's decoder kind, and the index into profiles or fecs is
    // the value being offered. One entry is produced per supported kind and profile flag.
    NuviVideoDecodeCapabilityItem& h264 = cap.codec[8];
    h264.support = 1;
    h264.blocksPs = 244800;
    h264.maxWidth = 1920;
    h264.maxHeight = 1080;
    h264.isTile = 1;
    h264.profiles[0] = 1;
    h264.profiles[2] = 1;
    h264.fecs[2] = 1;
    cap.codec[11].support = 1;  // H.265
    cap.codec[11].profiles[4] = 1;
    cap.codec[9].support = 1;  // H.263
    cap.codec[9].profiles[0] = 1;
    cap.codec[7].support = 1;  // no codec for this index: still listed
    cap.codec[7].profiles[5] = 1;
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_DECODE_CAPABILITY, Reply(0, BytesOf(cap)));

    std::vector<VideoCodec> caps;
    unsigned number = 0;
    ASSERT_EQ(0u, manager_.GetCapabilty(caps, number));
    EXPECT_EQ(9u, number);
    struct Want {
        unsigned codecType, profile, protocol, deviceType;
    };
    // Entries come in ascending order of kind: 7, then 8 twice for its profile flags 0 and 2 (66
    // and 100), then 9 and 11. Four supported kinds therefore give five entries.
    const Want want[] = {{9, 0, 1, 2}, {1, 66, 1, 1}, {3, 100, 1, 1}, {0, 0, 0, 2}, {5, 2, 2, 2}};
    ASSERT_EQ(5u, caps.size());
    for (size_t i = 0; i < caps.size(); ++i) {
        EXPECT_EQ(want[i].codecType, caps[i].codecType) << i;
        EXPECT_EQ(want[i].profile, caps[i].profile) << i;
        EXPECT_EQ(want[i].protocol, caps[i].protocol) << i;
        EXPECT_EQ(want[i].deviceType, caps[i].codecDeviceType) << i;
    }
    // Kind 7 with profile index 5 maps to no codec. The decoder side logs this, lists the entry
    // with codec type 9 and still succeeds.
    EXPECT_TRUE(Logged("GetCodecType err. codecType[0x7], profileId[5]"));
    EXPECT_EQ(1920u, caps[1].resolution.width);
    // The flag at index 2 turns into the value 2 in the set. Entry 1 is checked because kind 7
    // takes entry 0.
    EXPECT_EQ(std::set<VideoCodec::SecType>{2}, caps[1].fecs);
    EXPECT_TRUE(caps[1].isTile);

    // A valid reply in which no kind is supported counts as a failure, not as an empty list.
    memset(&cap, 0, sizeof(cap));
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_DECODE_CAPABILITY, Reply(0, BytesOf(cap)));
    caps.clear();
    EXPECT_EQ(0xFFFFFFFFu, manager_.GetCapabilty(caps, number));
    EXPECT_TRUE(Logged("info size is 0"));
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_DECODE_CAPABILITY, Reply(5));
    EXPECT_EQ(0xFFFFFFFFu, manager_.GetCapabilty(caps, number));
    EXPECT_TRUE(Logged("call NuviVideoGetDecodeCapability err[0x5]."));
}

}  // namespace

namespace {

TEST_F(VideoDecoderTest, LiveStatusNamesTheCodecByTheEngineProfile)
{
    VideoCodecImpl first = Set(96, 1280);
    ASSERT_EQ(0u, decoder_->UpdateToVideoCodec(first));
    struct Case {
        unsigned profile;
        unsigned codecType;
    };
    // Profile 100 is reported as codec type 3. Profiles 66 and 77 both become type 1, so the two
    // cannot be told apart afterwards.
    const Case cases[] = {{100, 3}, {66, 1}, {77, 1}};
    for (const Case& c : cases) {
        NuviVideoDecStatus status;
        memset(&status, 0, sizeof(status));
        status.frameRate = 29.97f;
        status.bitRate = 2048;
        status.payloadType = 96;
        status.profile = c.profile;
        engine_.SetAnswer(NUVI_VIDEO_MSG_DECODER_GET_STATUS, Reply(0, BytesOf(status)));
        VideoCodecImpl out;
        ASSERT_EQ(0u, decoder_->UpdateRealFromVideoCodec(out)) << c.profile;
        EXPECT_EQ(c.codecType, out.codecType) << c.profile;
        // The engine's rate is a float and is cut, not rounded: 29.97 becomes 29.
        EXPECT_EQ(29u, out.frameRate) << c.profile;
        EXPECT_EQ(2048u, out.bitRate) << c.profile;
    }
    engine_.SetAnswer(NUVI_VIDEO_MSG_DECODER_GET_STATUS, Reply(5));
    VideoCodecImpl out;
    EXPECT_EQ(0xFFFFFFFFu, decoder_->UpdateRealFromVideoCodec(out));
    EXPECT_TRUE(Logged("NuviVideoDecoderGetstatus failed:0x5."));
}

TEST_F(VideoDecoderTest, EngineRefusalsGiveAFailureStatus)
{
    struct Case {
        const char* name;
        u16 msgId;
        // Lambdas without captures convert to this plain function pointer, so one loop can run
        // unrelated calls.
        unsigned (*run)(VideoDecoder&);
        const char* logged;
    };
    const Case cases[] = {
        {"snapshot", NUVI_VIDEO_MSG_GET_SNAPSHOT,
         [](VideoDecoder& d) { return d.Snapshot(0x71, MediaMemoryType{}); }, "NuviVideoGetSnapshot error"},
        {"annotation", NUVI_VIDEO_MSG_SET_ANNOTATION_STATUS, [](VideoDecoder& d) { return d.SetAnnotStatus(1, true); },
         "NuviVideoSetAnnotationStatus failed, [5]"},
        {"anti-jitter", NUVI_VIDEO_MSG_SET_DEC_MOVE_STATE, [](VideoDecoder& d) { return d.SetMediaPictureMode(true); },
         "Set video decoder antiJitter success error:ret[5], decoderEngineNo 0"},
        {"loop", NUVI_VIDEO_MSG_SET_LOOP_MODE, [](VideoDecoder& d) { return d.SetVideoLoop(3, true); },
         "set stream loop failed"},
    };
    for (const Case& c : cases) {
        // Each operation runs twice: first with the default answer, which must succeed, then with
        // code 5 scripted for its message. The reset removes the refusal left from the previous
        // case.
        engine_.Reset();
        EXPECT_EQ(0u, c.run(*decoder_)) << c.name;
        EXPECT_FALSE(engine_.RequestsOf(c.msgId).empty()) << c.name;
        engine_.SetAnswer(c.msgId, Reply(5));
        EXPECT_EQ(0xFFFFFFFFu, c.run(*decoder_)) << c.name;
        EXPECT_TRUE(Logged(c.logged)) << c.name;
    }
}

}  // namespace
