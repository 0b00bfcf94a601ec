// RTP channel controls of the loaded module against the real media-process
// server in the same process (the module's test world, in a forked child per
// case), with the key-management stand-in the server takes its random
// numbers from. Channels are opened, configured and closed on the stand-in
// of the media-control server task. What the server holds is read back
// through its own requests (a stream of a user answers GetStatistics with
// 0) and through the sockets it binds.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <srtp2/srtp.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec_peers.h"
#include "media_codec_notify.h"
#include "media_logger.h"
#include "media_modules.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "mediaprocess_client.h"
#include "mediaprocess_server.h"
#include "keym_server.h"
#include "nuvi_bytes.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_queue.h"
#include "os_timer.h"
#include "rtp_channel.h"
#include "rtp_channel_fixture.h"
#include "rtp_channel_manager.h"
#include "rtp_test_ports.h"

namespace {

using codec_test::PeerMedia;
// Opens channels through World, configures them, and compares what a channel reports with what the
// server holds. A stream comes into being once type, direction, user context and a codec queue are
// all present; either the JSON update or the queue connection may supply the last of them. Results
// are read from the channel's getters and Print, the server's statistics request, the log and
// loopback sockets. The last cases play the far end themselves and open the received datagrams
// with OpenSSL and libsrtp2, so keys must be set before Start there.
const unsigned kVideoEncoder = 0x2020000u;
// Type of the peer whose ConnectQueue call carries four socket-bypass entries instead of codec
// queues; a vector of three from it is refused.
const unsigned kT120 = 0x3010000u;

using ChannelLog = codec_test::LogLines;

// The server answers GetStatistics for a stream of one of its users.
bool ServerHasStream(unsigned strmNo)
{
    // The figures are thrown away and the return code alone counts. Because the request is
    // answered, it also serves as a barrier: once it returns, the server has worked through the
    // requests sent before it.
    StreamStatistics s;
    memset(&s, 0, sizeof(s));
    return NuvzOrizaProcessGetStatistics(strmNo, &s) == MP_RESULT_OK;
}

// The media-control side of one child: the module's test world and the
// peer whose queues the channels take.
struct World {
    // Borrows the test world of the child, so a World must not outlive the InChild body that
    // created it.
    explicit World(rtptest::RtpWorld& world) : rw(world) {}
    rtptest::RtpWorld& rw;
    // One encoder peer per child. Its control is passed as the source of the queues for audio and
    // aux channels too, since the channel goes by the peer's type and not by its own.
    PeerMedia encoderMedia{static_cast<int>(kVideoEncoder)};

    RtpChannel* Open() { return rw.OpenChannel(); }
    void Close(RtpChannel& channel) { rw.CloseChannel(&channel); }
    // A shared-memory queue of the channel's own kind.
    unsigned Queue(RtpChannel& channel)
    {
        // Filled by reference inside the task. If CreateQueue fails, the expectation marks the
        // case and the id is still returned.
        unsigned id = 0;
        EXPECT_TRUE(rw.OnTask([&] { EXPECT_EQ(0, channel.CreateQueue(id)); }));
        return id;
    }
    // The codec's queues connected to the channel, as the stream does.
    void Connect(RtpChannel& channel, std::vector<unsigned> queues)
    {
        // The vector is taken by value so that callers can write a braced list, while ConnectQueue
        // still gets a named vector it can bind to.
        EXPECT_TRUE(rw.OnTask([&] { channel.ConnectQueue(queues, encoderMedia.Control()); }));
    }
    // A channel of type and direction with a queue and the JSON applied.
    RtpChannel* Configured(int type, int direction, const std::string& json)
    {
        RtpChannel* channel = Open();
        if (channel == nullptr) {
            return nullptr;
        }
        // Type and direction go in first because the type can decide which kind of queue
        // CreateQueue makes. The JSON comes last and brings the user context, so the stream is
        // created inside Apply.
        channel->SetChannType(static_cast<RtpParameters::ChannelType>(type));
        channel->SetDirection(static_cast<RtpParameters::Dir>(direction));
        // The codec queue stands in the first entry; the second is 0 here because these cases have
        // no other queue to give.
        Connect(*channel, {Queue(*channel), 0});
        (void)Apply(*channel, json);
        // The result of Apply is dropped, so a caller that needs the stream checks GetStrmNo() for
        // a value other than 0.
        return channel;
    }
    unsigned Apply(RtpChannel& channel, const std::string& json)
    {
        // The JSON is parsed on the calling thread and the update alone runs on the server task.
        // The task borrows the record by reference, so the record has to live until OnTask
        // returns.
        std::unique_ptr<RtpParameters> p = channel.NewParameters();
        EXPECT_EQ(0, p->InitMembers(json)) << json;
        unsigned result = 0;
        EXPECT_TRUE(rw.OnTask([&] { result = channel.UpdateToRtpChannel(*p); }));
        return result;
    }
};

// Puts a World on top of InChild: log dumping, storage path and, unless switched off, the key
// service are in place before the body of a case runs.
class RtpChannelControlTest : public rtptest::RtpChannelTest {
protected:
    // keyService: the key-management stand-in runs (else the server's
    // random numbers from it fail).
    void InWorld(const std::function<void(World&)>& body,
                 const rtptest::WorldOptions& options = rtptest::WorldOptions(), bool keyService = true)
    {
        InChild([&](rtptest::RtpWorld& rw) {
            // Comes before the other steps so that a set-up step that fails is covered as well.
            ChannelLog::StartDumpingOnFailure();
            // The length handed over counts the terminating null: a path of 10 characters is
            // passed with 11.
            ASSERT_EQ(0u,
                      NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
            if (keyService) {
                // The service thread is never joined; at the latest it ends with the child
                // process.
                std::thread([] { KeymServerTaskMain(nullptr); }).detach();
                char version[32];
                // The thread starts in its own time. Asking for the version until the answer is 0
                // keeps the first stream from wanting random numbers before the service replies.
                ASSERT_TRUE(
                    nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
            }
            // Lives on the stack of the child's lambda, so it is gone before the rtptest world is
            // taken down.
            World world(rw);
            body(world);
        }, options);
    }
};

using rtptest::FreePortPair;

// True when the UDP port of 127.0.0.1 is taken.
bool PortTaken(uint16_t port)
{
    // Tries to bind the port itself and reads a failing bind as taken. No reuse option is set, so
    // a port held by a stream's socket makes the bind fail.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool taken = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0;
    // Closed at once, since an open probe would hold the port itself and the WaitFor loops that
    // wait for it to become free would never end well.
    close(s);
    return taken;
}

// Builds one JSON member with no comma on either side, so the caller joins the pieces.
// Address("localRtp", 5000) gives the member localRtp with the loopback address and port 5000.
std::string Address(const char* key, uint16_t port)
{
    return std::string("\"") + key + "\":{\"addressStr\":\"127.0.0.1\",\"port\":" + std::to_string(port) + "}";
}

// A channel's JSON as a share sends it: user context, payload, bandwidths,
// loopback addresses on a free local port pair (the remote ports name no
// listener unless the case gives one).
std::string ChannelJson(unsigned user, const std::string& extra = std::string(), uint16_t local = 0,
                        uint16_t remote = 9)
{
    // Port 0 asks for a free pair. RTCP takes the next port up, so the pair has to be two
    // neighbours: local 5000 means RTP on 5000 and RTCP on 5001.
    if (local == 0) {
        local = FreePortPair();
    }
    // The extra text is pasted in right before the closing brace, so it must be empty or begin
    // with its own comma, as in ",\"iFrameType\":1".
    return "{\"userContextId\":" + std::to_string(user) +
           ",\"payload\":96,\"sample\":90000,\"maxLineBandwidth\":8000,\"maxChannelBandwidth\":4000,"
           "\"maxSessionBandwidth\":4000," +
           Address("localRtp", local) + "," + Address("localRtcp", static_cast<uint16_t>(local + 1)) + "," +
           Address("remoteRtp", remote) + "," + Address("remoteRtcp", static_cast<uint16_t>(remote + 1)) + extra +
           "}";
}

// ---- peers ----

// A stream of a test group: the chain the channel is linked into.
class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    // The three controls do nothing, because the cases use the stream for its chain of members and
    // never run it.
    void Start() override {}
    void Stop() override {}
    void Release() override {}
};

// A video encoder peer that reports a codec type through its interface.
class VideoPeerControl : public codec_test::PeerControl, public VideoCodecInterface {
public:
    explicit VideoPeerControl(ZOriza& owner) : PeerControl(owner) {}
    // Returns the codec interface part of the object, which is how a channel that meets this peer
    // in its stream can ask for the codec type.
    MediaInterface::AsInterface* Interfaces() override { return static_cast<VideoCodecInterface*>(this); }
    std::unique_ptr<VideoCodec> NewParameters() override { return std::unique_ptr<VideoCodec>(new VideoCodec()); }
    // Fills in the codec type and leaves the rest of the record alone; 0 reports success. A case
    // changes the codecType field between rounds to get another answer.
    unsigned UpdateFromVideoCodec(VideoCodec& parameters) override
    {
        parameters.codecType = codecType;
        return 0;
    }
    void RecvAuxAnnoCapReady() override {}
    uint32_t codecType = 0;
};

// Owns the control and hands itself over as its owner. The Media base is constructed before the
// member, so the control receives a reference to a finished base.
class VideoPeerMedia : public Media {
public:
    VideoPeerMedia() : Media(static_cast<int>(kVideoEncoder), "VideoPeer"), control(*this) {}
    VideoPeerControl control;
};

// Records what the channel tells its observers.
class RecordingNotify : public RtpNotify {
public:
    void RecvIframeRequest(ZOrizaControl& channel) override { Note(channel, "iframe"); }
    void RecvFlowRequest(ZOrizaControl& channel, std::vector<RtpParameters::Flow>& flows) override
    {
        // Note locks for its own work, while the copy of the flows below is made outside that
        // lock. Read flows after a RecvFlow call made on the same thread has returned.
        Note(channel, "flowRequest");
        this->flows = flows;
    }
    void RecvFlowIndication(ZOrizaControl& channel, std::vector<RtpParameters::Flow>& flows) override
    {
        Note(channel, "flowIndication");
        this->flows = flows;
    }
    void RecvRateAdjustRequest(ZOrizaControl& channel, unsigned int rate) override
    {
        Note(channel, "rate " + std::to_string(rate));
    }
    void RecvPayloadConflict(ZOrizaControl& channel, unsigned char payload) override
    {
        // The payload type is promoted to int, so 98 is recorded as the digits "98" and not as a
        // character.
        Note(channel, "payload " + std::to_string(payload));
    }
    void RecvAdjustFec(ZOrizaControl& channel, RtpParameters::Fec& fec) override
    {
        // The loss rate is turned into a whole percentage by truncation: 0.25 with 3 consecutive
        // losses becomes "fec 25 3".
        Note(channel, "fec " + std::to_string(static_cast<int>(fec.lossRate * 100)) + " " +
                          std::to_string(fec.consecutiveLost));
    }
    void RecvReduceSendBitRate(ZOrizaControl& channel, unsigned int bitRate) override
    {
        Note(channel, "reduce " + std::to_string(bitRate));
    }
    // Returns a copy made under the lock, because events raised by the server arrive on another
    // thread while a case is looking at the list.
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return seen_;
    }
    std::vector<RtpParameters::Flow> flows;
    // The channel named by the latest event, kept as the control base, so comparisons have to cast
    // the channel to that base.
    ZOrizaControl* from = nullptr;

private:
    // Every callback ends here. Sender and text are stored under one lock, so an entry and its
    // channel belong together.
    void Note(ZOrizaControl& channel, const std::string& what)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        from = &channel;
        seen_.push_back(what);
    }
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

// Fills the whole array whatever the count and puts the count into num alone, so a count beyond
// the array, such as 3028, never writes past its end. Item 2 gets ssrc 0x1002 and rate 102.
StreamMultiFlow Flows(u32 count)
{
    StreamMultiFlow flows;
    memset(&flows, 0, sizeof(flows));
    flows.num = count;
    for (u32 i = 0; i < MP_FLOW_ITEM_MAX; i++) {
        flows.items[i].ssrc = 0x1000 + i;
        flows.items[i].rate = 100 + i;
        snprintf(flows.items[i].addr, sizeof(flows.items[i].addr), "10.0.0.%u", i);
    }
    return flows;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- creating the stream ----

TEST_F(RtpChannelControlTest, TypeDirectionUserAndQueueMakeTheStreamOfTheSlot)
{
    InWorld([](World& w) {
        std::vector<RtpChannel*> first;
        // Five channels are opened first so that the one under test lands in slot 5, a value that
        // cannot be mistaken for the user context or the type, which are both 1.
        for (int i = 0; i < 5; i++) {
            first.push_back(w.Open());
            ASSERT_NE(nullptr, first.back());
        }
        RtpChannel* channel = w.Open();
        ASSERT_NE(nullptr, channel);
        // The low byte of a channel id is its slot.
        ASSERT_EQ(5u, channel->GetChannelId() & 0xffu);
        EXPECT_EQ(ZOrizaControl::CREATED, channel->ControlStatus());
        channel->SetChannType(RtpParameters::VIDEO_CHAN);
        channel->SetDirection(RtpParameters::SEND);
        w.Connect(*channel, {w.Queue(*channel), 0});
        EXPECT_EQ(0u, channel->GetStrmNo());  // no user context yet
        const uint16_t local = FreePortPair();
        EXPECT_EQ(0u, w.Apply(*channel, ChannelJson(1, "", local)));
        // The slot 5 is the low byte of the stream number, with a 1 in each of the two bytes above
        // it. Later cases build the number of such a video stream with MP_STRM_NO(1, 1, channel
        // id).
        EXPECT_EQ(0x010105u, channel->GetStrmNo());
        EXPECT_NE(RTP_CHANNEL_INVALID_USER, channel->GetStrmUser());
        EXPECT_TRUE(ServerHasStream(0x010105u));
        // The server bound the local pair and the channel reports it.
        EXPECT_TRUE(PortTaken(local));
        EXPECT_TRUE(PortTaken(static_cast<uint16_t>(local + 1)));
        // Reads the settings back through the channel, so the ports and the payload type 96 come
        // from what it holds and not from the JSON text.
        RtpParametersImpl now;
        EXPECT_EQ(0u, channel->UpdateFromRtpChannel(now));
        EXPECT_EQ(local, now.localRtp.port);
        EXPECT_EQ(local + 1, now.localRtcp.port);
        EXPECT_EQ(96, now.payload);

        // The server stops answering for the number as soon as Close has returned; the port, in
        // contrast, has to be polled for.
        w.Close(*channel);
        EXPECT_FALSE(ServerHasStream(0x010105u));
        // The server's own threads let the sockets go.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return !PortTaken(local); }));
    });
}

TEST_F(RtpChannelControlTest, WithoutAQueueTheStreamWaitsAndTheUserIsAttached)
{
    InWorld([](World& w) {
        RtpChannel* channel = w.Open();
        ASSERT_NE(nullptr, channel);
        channel->SetChannType(RtpParameters::VIDEO_CHAN);
        channel->SetDirection(RtpParameters::SEND);
        // The update reports failure because no queue is there yet, but the parameters and the
        // server's user are kept, which is what the second half of the case builds on.
        EXPECT_EQ(0xFFFFFFFFu, w.Apply(*channel, ChannelJson(1)));
        EXPECT_TRUE(ChannelLog::Logged("rtp channel, create stream failed, codecQueue:0!"));
        EXPECT_EQ(0u, channel->GetStrmNo());
        EXPECT_NE(RTP_CHANNEL_INVALID_USER, channel->GetStrmUser());
        // The codec's queue arrives: the stream is made there.
        const unsigned queue = w.Queue(*channel);
        // Connecting the queue finishes the work from the kept parameters, without a second Apply.
        w.Connect(*channel, {queue, 0});
        const unsigned strmNo = MP_STRM_NO(1, 1, channel->GetChannelId());
        EXPECT_EQ(strmNo, channel->GetStrmNo());
        EXPECT_TRUE(ServerHasStream(strmNo));
        char line[64];
        snprintf(line, sizeof(line), "rtp connect queue:%#x succeed!", queue);
        EXPECT_TRUE(ChannelLog::Logged(line));
    });
}

// The stream number needs type, direction and user context; a queue alone
// makes nothing.
TEST_F(RtpChannelControlTest, AStreamNeedsTypeDirectionAndUserContext)
{
    // Each flag says whether that ingredient is given; every row leaves out exactly one.
    struct Case {
        const char* name;
        bool type;
        bool direction;
        bool user;
    };
    const Case cases[] = {
        {"no type", false, true, true},
        {"no direction", true, false, true},
        {"no user context", true, true, false},
    };
    InWorld([&](World& w) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // No channel is closed inside the loop, so each round gets a slot of its own and asks
            // the server about a number that no earlier round used.
            RtpChannel* channel = w.Open();
            ASSERT_NE(nullptr, channel);
            if (c.type) {
                channel->SetChannType(RtpParameters::VIDEO_CHAN);
            }
            if (c.direction) {
                channel->SetDirection(RtpParameters::SEND);
            }
            // A single entry is accepted as a codec queue too, just like the pair with a 0 that
            // other cases pass.
            w.Connect(*channel, {w.Queue(*channel)});
            // The user context travels in the JSON, so withholding it means not calling Apply at
            // all.
            if (c.user) {
                EXPECT_EQ(0xFFFFFFFFu, w.Apply(*channel, ChannelJson(1)));
            }
            EXPECT_EQ(0u, channel->GetStrmNo());
            // Asks with the number the stream would have had with everything present, since the
            // channel itself reports 0.
            EXPECT_FALSE(ServerHasStream(MP_STRM_NO(1, 1, channel->GetChannelId())));
        }
    });
}

TEST_F(RtpChannelControlTest, QueuesOfOtherPeersOrNoneAreNotTaken)
{
    InWorld([](World& w) {
        RtpChannel* channel = w.Open();
        ASSERT_NE(nullptr, channel);
        channel->SetChannType(RtpParameters::VIDEO_CHAN);
        channel->SetDirection(RtpParameters::SEND);
        // A type that is neither the encoder's nor the data channel's, so its queues have to be
        // ignored.
        PeerMedia display(0x1060000);
        PeerMedia t120(static_cast<int>(kT120));
        std::vector<unsigned> none;
        channel->ConnectQueue(none, w.encoderMedia.Control());
        EXPECT_TRUE(ChannelLog::Logged("rtp connect queue failed, queue num:0!"));
        // One entry short of the four that make a socket bypass.
        std::vector<unsigned> three = {1, 2, 3};
        channel->ConnectQueue(three, t120.Control());
        EXPECT_TRUE(ChannelLog::Logged("rtp connect queue failed, queue num:3!"));
        // The queue itself is real, so the peer's type is what rules it out. The proof is the
        // update below, which still finds codecQueue 0.
        std::vector<unsigned> one = {w.Queue(*channel)};
        channel->ConnectQueue(one, display.Control());
        EXPECT_EQ(0xFFFFFFFFu, w.Apply(*channel, ChannelJson(1)));
        EXPECT_TRUE(ChannelLog::Logged("rtp channel, create stream failed, codecQueue:0!"));
    });
}

TEST_F(RtpChannelControlTest, QueuesOfBothFormsAreSharedMemoryQueues)
{
    InWorld([](World& w) {
        RtpChannel* channel = w.Open();
        ASSERT_NE(nullptr, channel);
        channel->SetChannType(RtpParameters::VIDEO_CHAN);
        unsigned first = 0;
        unsigned second = 0;
        // The first form leaves the size to the channel; the second names it and logs it, hence
        // the check for 64 below.
        EXPECT_EQ(0, channel->CreateQueue(first));
        EXPECT_EQ(0, channel->CreateQueue(64, second));
        EXPECT_NE(0u, first);
        EXPECT_NE(0u, second);
        EXPECT_NE(first, second);
        EXPECT_TRUE(ChannelLog::Logged("create queue size 64"));
        channel->DestoryQueue(second);
    });
}

// When the video engine moves the video packets, a video channel's queue
// is a name the engine and the queue map share, not a shared-memory queue;
// audio keeps its queue.
TEST_F(RtpChannelControlTest, InVideoCallbackModeAVideoQueueIsTheEnginesName)
{
    rtptest::WorldOptions options;
    // Has to be set before the world starts, as the options are read when the module and the
    // server are brought up.
    options.videoCallback = true;
    InWorld(
        [](World& w) {
            RtpChannel* video = w.Open();
            ASSERT_NE(nullptr, video);
            // Set before the queue is created: in this mode the type decides between an engine
            // name and shared memory.
            video->SetChannType(RtpParameters::VIDEO_CHAN);
            video->SetDirection(RtpParameters::SEND);
            const unsigned queue = w.Queue(*video);
            // The name carries the low 24 bits of the channel id above an eight-bit tail. An id
            // ending in 0x000003 gives a queue of the form 0x3xx, and shifting it by 8 yields 3
            // again.
            EXPECT_EQ(video->GetChannelId() & 0xFFFFFFu, queue >> 8);
            EXPECT_FALSE(rtptest::QueueExists(queue));
            w.Connect(*video, {queue, 0});
            ASSERT_EQ(0u, w.Apply(*video, ChannelJson(0)));
            const unsigned strmNo = video->GetStrmNo();
            // User context 0 also gives a number other than 0, so 0 stays free to mean that there
            // is no stream.
            ASSERT_NE(0u, strmNo);
            // The map entry lives exactly as long as the stream: it leads from the queue name to
            // the stream number here and gives 0 once the channel is closed.
            EXPECT_EQ(strmNo, StaticFunc::GetStrmNoByQueueId(queue));
            w.Close(*video);
            EXPECT_EQ(0u, StaticFunc::GetStrmNoByQueueId(queue));

            RtpChannel* audio = w.Open();
            ASSERT_NE(nullptr, audio);
            // The same option is in force for this channel, so the type alone makes its queue a
            // shared-memory one.
            audio->SetChannType(RtpParameters::AUDIO_CHAN);
            const unsigned shared = w.Queue(*audio);
            EXPECT_TRUE(rtptest::QueueExists(shared));
        },
        options);
}

// ---- start, stop, destroy ----

TEST_F(RtpChannelControlTest, StartStopAndDestroyDriveTheServerStream)
{
    InWorld([](World& w) {
        RtpChannel* channel = w.Open();
        ASSERT_NE(nullptr, channel);
        // Before any parameters there is no stream number. Start and Stop then just log, and the
        // channel stays CREATED instead of moving to STOPPED.
        channel->Start();
        EXPECT_TRUE(ChannelLog::Logged("Start err, m_strmNo = INVAILD_STRMNO."));
        channel->Stop();
        EXPECT_TRUE(ChannelLog::Logged("rtp has not been set param."));
        EXPECT_EQ(ZOrizaControl::CREATED, channel->ControlStatus());

        channel->SetChannType(RtpParameters::VIDEO_CHAN);
        channel->SetDirection(RtpParameters::SEND);
        w.Connect(*channel, {w.Queue(*channel), 0});
        const uint16_t local = FreePortPair();
        ASSERT_EQ(0u, w.Apply(*channel, ChannelJson(2, "", local)));
        const unsigned strmNo = channel->GetStrmNo();
        // The second round shows that a stopped channel can be started again on the same stream.
        for (int round = 0; round < 2; round++) {
            channel->Start();
            EXPECT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());
            channel->Stop();
            EXPECT_EQ(ZOrizaControl::STOPPED, channel->ControlStatus());
        }
        // A repeated Start, and further down a repeated Stop, is logged and changes nothing; the
        // server keeps the stream through all of it.
        channel->Start();
        channel->Start();
        EXPECT_TRUE(ChannelLog::Logged("rtp channel has been started."));
        channel->Stop();
        channel->Stop();
        EXPECT_TRUE(ChannelLog::Logged("rtp channel has been stopped."));
        EXPECT_TRUE(ServerHasStream(strmNo));

        // Destroying deletes the server's stream: its number is free again.
        w.Close(*channel);
        EXPECT_FALSE(ServerHasStream(strmNo));
        // A stream that ran leaves its sockets to the server's own threads.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return !PortTaken(local); }));
        // The number is claimed again directly at the server, for the same user context 2. The
        // server accepts it because the closed channel no longer occupies it.
        u32 again = 0;
        ASSERT_EQ(0u, NuvzOrizaProcessInitUser(2, &again));
        EXPECT_EQ(0u, NuvzOrizaProcessAddStrmToUser(again, strmNo));
    });
}

// A refused enable or bypass is a failure, whatever non-zero code says so.
TEST_F(RtpChannelControlTest, EveryRefusalOfTheServerIsAFailure)
{
    InWorld([](World& w) {
        // The server refuses the socket bypass of a video stream (1).
        RtpChannel* video = w.Open();
        ASSERT_NE(nullptr, video);
        video->SetChannType(RtpParameters::VIDEO_CHAN);
        video->SetDirection(RtpParameters::SEND);
        w.Connect(*video, {w.Queue(*video), 0});
        PeerMedia t120(static_cast<int>(kT120));
        // The channel accepts the four entries before it has a stream and logs success. The server
        // first sees them when Apply creates the stream, so that is where the refusal shows.
        std::vector<unsigned> bypass = {0x11, 0x12, 0x13, 0x14};
        video->ConnectQueue(bypass, t120.Control());
        EXPECT_TRUE(ChannelLog::Logged("rtp connect queue succeed!"));
        // Type, direction, user and queue are all present, so the refused bypass alone turns the
        // update into a failure.
        EXPECT_EQ(0xFFFFFFFFu, w.Apply(*video, ChannelJson(1)));
        EXPECT_TRUE(ChannelLog::Logged("NuvzOrizaProcessEnableSocketBypass error"));

        // Without the server task the enable cannot be sent: not running.
        RtpChannel* audio = w.Open();
        ASSERT_NE(nullptr, audio);
        audio->SetChannType(RtpParameters::AUDIO_CHAN);
        audio->SetDirection(RtpParameters::SEND);
        w.Connect(*audio, {w.Queue(*audio), 0});
        ASSERT_EQ(0u, w.Apply(*audio, ChannelJson(1)));
        // Takes the server's task out of the message layer, so later requests have no receiver. It
        // must follow the update, which needs the server to create the stream, and it ends the
        // case because nothing after it could reach the server.
        ASSERT_EQ(0u, OsMsgUnregTask(MP_PROCESS_NAME, 0, MP_SERVER_TASK_NAME));
        audio->Start();
        EXPECT_TRUE(ChannelLog::Logged("NuvzOrizaProcessEnableStrm error."));
        // What matters is that a failed enable does not leave the channel RUNNING; the exact state
        // is left open.
        EXPECT_NE(ZOrizaControl::RUNNING, audio->ControlStatus());
    });
}

TEST_F(RtpChannelControlTest, AnAuxChannelTakesTheSocketBypassOfItsDataChannel)
{
    InWorld([](World& w) {
        RtpChannel* aux = w.Open();
        ASSERT_NE(nullptr, aux);
        aux->SetChannType(RtpParameters::AUX_CHAN);
        aux->SetDirection(RtpParameters::SEND);
        w.Connect(*aux, {w.Queue(*aux), 0});
        PeerMedia t120(static_cast<int>(kT120));
        std::vector<unsigned> bypass = {0x21, 0x22, 0x23, 0x24};
        // Given before the parameters, so the bypass is waiting when Apply creates the stream. For
        // an aux channel the server agrees, where it refuses a video one.
        ASSERT_TRUE(w.rw.OnTask([&] { aux->ConnectQueue(bypass, t120.Control()); }));
        EXPECT_EQ(0u, w.Apply(*aux, ChannelJson(0)));
        EXPECT_FALSE(ChannelLog::Logged("NuvzOrizaProcessEnableSocketBypass error"));
        // Read before Close, because the channel is destroyed there and must not be asked
        // afterwards.
        const unsigned strmNo = aux->GetStrmNo();
        w.Close(*aux);
        EXPECT_FALSE(ServerHasStream(strmNo));
    });
}

// ---- events ----

TEST_F(RtpChannelControlTest, FlowEventsAboveFortyTwoAreDropped)
{
    struct Case {
        u32 count;
        bool passes;
    };
    // 42 and 43 stand on either side of the limit. An event with 0 flows is still delivered, and
    // 3028 shows that a count far above the limit is turned away before any item is read.
    const Case cases[] = {{0, true}, {1, true}, {42, true}, {43, false}, {3028, false}};
    InWorld([&](World& w) {
        RtpChannel* channel = w.Open();
        ASSERT_NE(nullptr, channel);
        RecordingNotify notify;
        notify.Listen(*channel);
        for (const Case& c : cases) {
            // Requests and indications go through separate methods but keep the same limit and log
            // the same line.
            for (bool request : {true, false}) {
                SCOPED_TRACE(std::to_string(c.count) + (request ? " request" : " indication"));
                // Emptied so that flows left from an earlier round cannot pass for the new ones.
                notify.flows.clear();
                // The notes pile up over all rounds, so each round compares with the length it
                // started from.
                const size_t before = notify.Seen().size();
                const StreamMultiFlow flows = Flows(c.count);
                if (request) {
                    channel->RecvFlowRequest(flows);
                } else {
                    channel->RecvFlowIndication(flows);
                }
                // A dropped event adds no note at all; its trace is a log line with the count, for
                // example "flows num[43] err".
                if (!c.passes) {
                    EXPECT_EQ(before, notify.Seen().size());
                    EXPECT_TRUE(ChannelLog::Logged("flows num[" + std::to_string(c.count) + "] err"));
                    continue;
                }
                ASSERT_EQ(before + 1, notify.Seen().size());
                EXPECT_EQ(request ? "flowRequest" : "flowIndication", notify.Seen().back());
                // The observer is handed the control base of the channel, so the channel is cast
                // to it before the pointers are compared.
                EXPECT_EQ(static_cast<ZOrizaControl*>(channel), notify.from);
                ASSERT_EQ(c.count, notify.flows.size());
                // Each item is checked by its index, which would show a shifted or repeated copy.
                for (u32 i = 0; i < c.count; i++) {
                    EXPECT_EQ(0x1000 + i, notify.flows[i].ssrc);
                    EXPECT_EQ(100 + i, notify.flows[i].rate);
                    EXPECT_EQ("10.0.0." + std::to_string(i), notify.flows[i].remoteIp);
                }
            }
        }
    });
}

TEST_F(RtpChannelControlTest, ServerEventsReachTheObserversOfTheirChannel)
{
    InWorld([](World& w) {
        RtpChannel* channel = w.Configured(RtpParameters::VIDEO_CHAN, RtpParameters::SEND, ChannelJson(1));
        ASSERT_NE(nullptr, channel);
        ASSERT_NE(0u, channel->GetStrmNo());
        RecordingNotify notify;
        notify.Listen(*channel);
        // Raised by the stream layer: it travels as the server's broadcast.
        const unsigned strmNo = channel->GetStrmNo();
        // The broadcast is raised again until it arrives, with up to 100 ms of waiting after each
        // try, since one sent before the receiving side listens would be lost. The event can
        // therefore arrive more than once, so the check reads the first note.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            std::thread([&] { MediaProcessServerCallback(STREAM_NOTIFY_BITRATE_REQUEST, strmNo, 768); }).join();
            return nuvi::testing::WaitFor([&] { return !notify.Seen().empty(); }, std::chrono::milliseconds(100));
        }));
        EXPECT_EQ("rate 768", notify.Seen().front());

        // Taken after the repeated broadcasts, so the three direct events below are counted from
        // here.
        const size_t before = notify.Seen().size();
        channel->RecvIframeRequest();
        channel->RecvReduceSendBitRate(512);
        // A loss rate of 0.25 and 3 lost in a row are expected back as "fec 25 3".
        StreamFecAdjust fec{0.25f, 3};
        channel->RecvFecRequest(fec);
        const std::vector<std::string> seen = notify.Seen();
        ASSERT_EQ(before + 3, seen.size());
        EXPECT_EQ("iframe", seen[before]);
        EXPECT_EQ("reduce 512", seen[before + 1]);
        EXPECT_EQ("fec 25 3", seen[before + 2]);
        // A key frame request from the far end raises the counter that Print shows. The space
        // after the 1 keeps 10 or 12 from matching.
        EXPECT_TRUE(Contains(channel->Print(), "IframeCount: 1 "));
    });
}

// A payload change on a video channel of user context 0 is left to the
// decoder; otherwise the stream is reconfigured with the new payload type.
TEST_F(RtpChannelControlTest, PayloadChangesReconfigureUnlessVideoOfContextZero)
{
    struct Case {
        const char* name;
        int type;
        unsigned user;
        unsigned char pt;
        bool reconfigured;
    };
    // The exception needs three things at once: user context 0, a payload type other than 0, and a
    // video or aux channel. Each row that is reconfigured misses one of them.
    const Case cases[] = {
        {"video, context 1, pt 98", RtpParameters::VIDEO_CHAN, 1, 98, true},
        {"video, context 0, pt 0", RtpParameters::VIDEO_CHAN, 0, 0, true},
        {"video, context 0, pt 98", RtpParameters::VIDEO_CHAN, 0, 98, false},
        {"aux, context 0, pt 98", RtpParameters::AUX_CHAN, 0, 98, false},
        {"audio, context 0, pt 98", RtpParameters::AUDIO_CHAN, 0, 98, true},
    };
    InWorld([&](World& w) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // ChannelJson sets payload 96, which is the old value in the log line and the one an
            // excepted channel keeps.
            RtpChannel* channel = w.Configured(c.type, RtpParameters::RECV, ChannelJson(c.user));
            ASSERT_NE(nullptr, channel);
            ASSERT_NE(0u, channel->GetStrmNo());
            RecordingNotify notify;
            notify.Listen(*channel);
            char line[96];
            snprintf(line, sizeof(line), "UpdateVideoPro m_strmNo:%#x, pt:%u, protocolType:0.", channel->GetStrmNo(),
                     static_cast<unsigned>(c.pt));
            // The line is counted before and after the event, so one logged during set-up or an
            // earlier round is not taken for the reconfiguration.
            const size_t before = ChannelLog::Count(line);
            channel->RecvPayloadChanged(c.pt);
            // The log line and the observer's note come in each round, whether or not the stream
            // is reconfigured.
            EXPECT_TRUE(ChannelLog::Logged("recv pt change from 96 into " + std::to_string(c.pt)));
            ASSERT_EQ(1u, notify.Seen().size());
            EXPECT_EQ("payload " + std::to_string(c.pt), notify.Seen()[0]);
            EXPECT_EQ(c.reconfigured ? before + 1 : before, ChannelLog::Count(line));
            RtpParametersImpl now;
            channel->UpdateFromRtpChannel(now);
            // A reconfigured channel reports the new payload type; an excepted one still reports
            // 96.
            EXPECT_EQ(c.reconfigured ? c.pt : 96, now.payload);
            // Leaves the channel while both are alive, since the observer goes at the end of the
            // round and the channel in the next line.
            notify.Quit(*channel);
            w.Close(*channel);
        }
    });
}

// ---- key frames and bit rate ----

TEST_F(RtpChannelControlTest, KeyFrameRequestsByType)
{
    InWorld([](World& w) {
        // Types 0 and 1 are the supported ones; 2 is the first value beyond them.
        for (int type : {0, 1, 2}) {
            SCOPED_TRACE(type);
            RtpChannel* channel = w.Configured(RtpParameters::VIDEO_CHAN, RtpParameters::RECV,
                                               ChannelJson(1, ",\"iFrameType\":" + std::to_string(type)));
            ASSERT_NE(nullptr, channel);
            ASSERT_NE(0u, channel->GetStrmNo());
            const int result = channel->RequestIframe();
            if (type == 2) {
                EXPECT_EQ(-1, result);
                EXPECT_TRUE(ChannelLog::Logged("unsupported iFrameType 2"));
                // The type is refused before the request is counted, so the counter stays at 0.
                EXPECT_TRUE(Contains(channel->Print(), "IframeCount: 0 "));
            } else {
                // The stream was never started, so the case leaves open whether the request goes
                // out. It insists that a supported type is counted either way.
                EXPECT_TRUE(result == 0 || result == -1);
                EXPECT_TRUE(Contains(channel->Print(), "IframeCount: 1 "));
            }
            w.Close(*channel);
        }
    });
}

TEST_F(RtpChannelControlTest, FlowControlGoesByDirection)
{
    struct Case {
        int direction;
        bool sent;
    };
    // SENDRECV names no single direction to act on, so the request is refused; its value 3 is the
    // number in the log line.
    const Case cases[] = {{RtpParameters::SEND, true}, {RtpParameters::RECV, true}, {RtpParameters::SENDRECV, false}};
    InWorld([&](World& w) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.direction);
            RtpChannel* channel = w.Configured(RtpParameters::VIDEO_CHAN, c.direction, ChannelJson(1));
            ASSERT_NE(nullptr, channel);
            ASSERT_NE(0u, channel->GetStrmNo());
            const unsigned result = channel->RequestFlowControl(1500);
            // For the two supported directions the check is that the bandwidth is remembered, not
            // what the call returns.
            if (c.sent) {
                EXPECT_TRUE(Contains(channel->Print(), "flowControlBandwidth: 1500"));
            } else {
                EXPECT_EQ(0xFFFFFFFFu, result);
                EXPECT_TRUE(ChannelLog::Logged("unsupported direction 3"));
                // Still 0, as the refused value is never stored.
                EXPECT_TRUE(Contains(channel->Print(), "flowControlBandwidth: 0"));
            }
            w.Close(*channel);
        }
    });
}

// ---- configuration ----

TEST_F(RtpChannelControlTest, AFixedSsrcTakenByAnotherSendStreamIsDropped)
{
    InWorld([](World& w) {
        // 4660 is 0x1234, which is how the log line prints it.
        const std::string fixed = ",\"ssrc\":4660,\"fixed\":true";
        RtpChannel* first = w.Configured(RtpParameters::VIDEO_CHAN, RtpParameters::SEND, ChannelJson(1, fixed));
        // Starts without a fixed SSRC and claims it in a second update, so both streams exist when
        // the clash comes up.
        RtpChannel* second = w.Configured(RtpParameters::VIDEO_CHAN, RtpParameters::SEND, ChannelJson(1));
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        ASSERT_NE(0u, second->GetStrmNo());
        EXPECT_EQ(0u, w.Apply(*second, ChannelJson(1, fixed)));
        RtpParametersImpl now;
        first->UpdateFromRtpChannel(now);
        // The earlier holder is the one that gives way: its SSRC goes back to 0 while the later
        // claimant keeps 4660.
        EXPECT_EQ(0u, now.ssrc);
        char line[96];
        // The first number is the stream that lost the SSRC, the last one the stream that caused
        // it.
        snprintf(line, sizeof(line), "mp stm %#x reset ssrc from %#x because of stm %#x", first->GetStrmNo(), 4660u,
                 second->GetStrmNo());
        EXPECT_TRUE(ChannelLog::Logged(line));
        RtpParametersImpl other;
        second->UpdateFromRtpChannel(other);
        EXPECT_EQ(4660u, other.ssrc);
    });
}

TEST_F(RtpChannelControlTest, TheVideoProtocolFollowsTheCodecType)
{
    struct Case {
        uint32_t codecType;
        int protocol;
    };
    // The values sit at the edges of the ranges: 3 still gives protocol 1, 4 already gives 2, 7 is
    // the last to do so, and 8 is back at 0 like the unset type.
    const Case cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 0}, {9, 0}};
    InWorld([&](World& w) {
        MediaStreamGroup group(0x4010000, 8);
        VideoPeerMedia encoder;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.codecType);
            // Lives for one round, so both controls have to leave it before the closing brace.
            TestStream stream(group, group.GenerateId());
            RtpChannel* channel = w.Open();
            ASSERT_NE(nullptr, channel);
            // The order of connecting is the order in the chain. The encoder comes before the
            // channel, so the channel judges its direction as 1, sending.
            ASSERT_EQ(0, encoder.control.ConnectToStream(stream));
            ASSERT_EQ(0, channel->ConnectToStream(stream));
            EXPECT_EQ(1, channel->JudgeDirectionInStream(stream));
            // Set before the queue is connected and the parameters are applied, because the
            // protocol is worked out when the stream is created.
            encoder.control.codecType = c.codecType;
            channel->SetChannType(RtpParameters::VIDEO_CHAN);
            channel->SetDirection(RtpParameters::SEND);
            std::vector<unsigned> queues = {w.Queue(*channel), 0};
            // Uses the encoder that stands in this stream. World::Connect would pass its own
            // encoderMedia, which is not part of the chain.
            channel->ConnectQueue(queues, encoder.control);
            ASSERT_EQ(0u, w.Apply(*channel, ChannelJson(1, ",\"antiLossType\":1")));
            // The padded label is part of Print's layout, and the space after the digit closes the
            // number.
            EXPECT_TRUE(Contains(channel->Print(), "vidPort   : " + std::to_string(c.protocol) + " "));
            char line[64];
            // Ties the two numberings together: the media-control stream id first, then the
            // media-process stream number.
            snprintf(line, sizeof(line), "mc stm %#x, mp stm %#x", stream.StreamId(), channel->GetStrmNo());
            EXPECT_TRUE(ChannelLog::Logged(line));
            // Both leave the stream before the channel is closed and the stream goes out of scope.
            channel->DisconnectFromStream(stream);
            encoder.control.DisconnectFromStream(stream);
            w.Close(*channel);
        }
    });
}

TEST_F(RtpChannelControlTest, TheChannelsPlaceInItsStreamGivesItsDirection)
{
    InWorld([](World& w) {
        MediaStreamGroup group(0x4020000, 4);
        VideoPeerMedia codec;
        PeerMedia display(0x1060000);
        RtpChannel* channel = w.Open();
        ASSERT_NE(nullptr, channel);
        TestStream decode(group, group.GenerateId());
        // Here the channel is connected before the codec, the reverse of the encoding chain, which
        // makes it the receiving side: 2.
        ASSERT_EQ(0, channel->ConnectToStream(decode));
        ASSERT_EQ(0, codec.control.ConnectToStream(decode));
        EXPECT_EQ(2, channel->JudgeDirectionInStream(decode));
        codec.control.DisconnectFromStream(decode);
        // A display in the codec's place gives the channel no codec neighbour to judge by, and the
        // answer is 0.
        ASSERT_EQ(0, display.Control().ConnectToStream(decode));
        EXPECT_EQ(0, channel->JudgeDirectionInStream(decode));
        display.Control().DisconnectFromStream(decode);
        channel->DisconnectFromStream(decode);
    });
}

TEST_F(RtpChannelControlTest, KeepAliveGoesOutWithTheMaskedAddress)
{
    InWorld([](World& w) {
        // Begins with a comma because ChannelJson pastes it in after the last address member.
        const std::string keepAlive =
            ",\"H460keepAlive\":{\"interval\":15,\"pt\":100,\"multiplexingId\":7,\"addr\":\"192.168.10.20\","
            "\"port\":1719}";
        RtpChannel* channel = w.Configured(RtpParameters::AUDIO_CHAN, RtpParameters::SEND, ChannelJson(1, keepAlive));
        ASSERT_NE(nullptr, channel);
        ASSERT_NE(0u, channel->GetStrmNo());
        // The mask keeps the first and the last number of the address and hides the two in
        // between.
        EXPECT_TRUE(ChannelLog::Logged("switch keep alive, pt:100, multiId:7, interval:15, port:1719, addr:192.**.**.20!"));
        char line[64];
        snprintf(line, sizeof(line), "Stream:%#x, Config keep alive success!", channel->GetStrmNo());
        EXPECT_TRUE(ChannelLog::Logged(line));
        // Print masks the address the same way, and the second check makes sure the full form does
        // not appear elsewhere in the text.
        const std::string print = channel->Print();
        EXPECT_TRUE(Contains(print, "192.**.**.20"));
        EXPECT_FALSE(Contains(print, "192.168.10.20"));
    });
}

TEST_F(RtpChannelControlTest, UserParametersOnlyForTheChannelsOwnContext)
{
    InWorld([](World& w) {
        RtpChannel* channel = w.Configured(RtpParameters::VIDEO_CHAN, RtpParameters::SEND, ChannelJson(3));
        ASSERT_NE(nullptr, channel);
        ASSERT_NE(0u, channel->GetStrmNo());
        // The channel belongs to user context 3, so a call for context 4 leaves its flags alone,
        // and the check at the end shows that no failure is logged for it.
        channel->SetUserParam(4, true, true);
        EXPECT_FALSE(channel->GetParameters().bandwidthDetection);
        // The second argument sets bandwidthDetection and the third autoBandwidth; giving them
        // different values would show a mix-up.
        channel->SetUserParam(3, true, false);
        EXPECT_TRUE(channel->GetParameters().bandwidthDetection);
        EXPECT_FALSE(channel->GetParameters().autoBandwidth);
        EXPECT_FALSE(ChannelLog::LoggedStartingWith("set rtp param, user param failed"));
    });
}

TEST_F(RtpChannelControlTest, StatisticsComeBackAsTheRealTimeMember)
{
    InWorld([](World& w) {
        RtpChannel* channel = w.Configured(RtpParameters::VIDEO_CHAN, RtpParameters::RECV, ChannelJson(1));
        ASSERT_NE(nullptr, channel);
        ASSERT_NE(0u, channel->GetStrmNo());
        std::unique_ptr<RtpParameters> record = channel->NewParameters();
        // Goes through the server's statistics. The record has to mark REAL_TIME as set so that
        // ToJson writes the member out.
        EXPECT_EQ(0u, channel->UpdateRealFromRtpChannel(*record));
        EXPECT_TRUE(record->IsSet(RtpParameters::REAL_TIME));
        EXPECT_TRUE(Contains(record->ToJson(), "realTimeStatis"));

        // A hand-made set of figures takes the server out of the second half, so each field can be
        // compared with a known value.
        StreamStatistics s;
        memset(&s, 0, sizeof(s));
        s.bitRate = 1000;
        s.lostPer = 12;
        s.lostPackets = 3;
        s.jbNetJitter = 40;
        s.delay = 25;
        s.netLostPer = 15;
        s.totalPackets = 900;
        s.totalControlRecvPackets = 8;
        RtpParametersImpl out;
        channel->UpdateRealFromRtpManager(out, s);
        // The bit rate is the one figure here that is scaled, by eight: 1000 becomes 8000. The
        // others pass unchanged, with jbNetJitter arriving as jitter.
        EXPECT_EQ(8000u, out.realTime.bitRate);
        EXPECT_EQ(12u, out.realTime.lostPer);
        EXPECT_EQ(3u, out.realTime.lostPackets);
        EXPECT_EQ(40u, out.realTime.jitter);
        EXPECT_EQ(25u, out.realTime.delay);
        EXPECT_EQ(15u, out.realTime.netLostPer);
        EXPECT_EQ(900u, out.realTime.totalPackets);
        EXPECT_EQ(8u, out.realTime.totalControlRecvPackets);
    });
}

TEST_F(RtpChannelControlTest, ThePrintShowsTheChannelInItsFixedLines)
{
    InWorld([](World& w) {
        RtpChannel* channel = w.Configured(RtpParameters::VIDEO_CHAN, RtpParameters::SEND, ChannelJson(0));
        ASSERT_NE(nullptr, channel);
        ASSERT_NE(0u, channel->GetStrmNo());
        const std::string print = channel->Print();
        char first[256];
        // The format pads each value on the right to 13 characters, prefix included: 0x10105 is 7
        // characters long and is followed by 6 spaces.
        snprintf(first, sizeof(first), "ChannelId: %#-13x StrmUser: %#-13x StrmNo: %#-13x CodecQueue: ",
                 channel->GetChannelId(), channel->GetStrmUser(), channel->GetStrmNo());
        // Position 0 demands that Print begins with this line; a match further down does not
        // count.
        EXPECT_EQ(0u, print.find(first)) << print;
        // The fragments are looked for one by one, so their presence and padding are checked but
        // not their order.
        for (const char* line : {
                 "Direction: 1[SEND: 1, RECV: 2, SENDRECV: 3]\r\n",
                 "ChannelType: 1   [AUDIO_CHAN: 0, VIDEO_CHAN: 1, AUX_CHAN: 2]\r\n",
                 "------------- Parameters --------------------\r\n",
                 "UserId: 0          Payload: 96         LineBandwidth: 8000       ",
                 "local     : 127.**.**.1 ",
                 "Crypto: 0   [CRYPTO_SEC: 1, CRYPTO_SRTP: 2, CRYPTO_ZIR: 3]\r\nno encrypt\r\n",
                 "------------- Statistics --------------------\r\nbitRate: ",
                 "------------- Flow Control Params --------------------\r\nIframeCount: 0 flowControlBandwidth: 0\r\n",
             }) {
            EXPECT_TRUE(Contains(print, line)) << line << "\n" << print;
        }
        // The local address appears above in masked form, so the plain loopback address must be
        // nowhere in the text.
        EXPECT_FALSE(Contains(print, "127.0.0.1"));
    });
}

// ---- crypto ----

RtpParameters::ZirCrypto::ZirKey ZirKey(uint8_t seed)
{
    // The 32 key bytes count up from the seed: 0x10 gives 0x10 to 0x2F and 0x60 gives 0x60 to
    // 0x7F. The two keys of a record share no byte value, so opening with the wrong one cannot
    // succeed by accident.
    RtpParameters::ZirCrypto::ZirKey key;
    key.algorithm = 11;
    for (int i = 0; i < 32; i++) {
        key.key[i] = static_cast<uint8_t>(seed + i);
    }
    key.keyLength = 32;
    // Differs from the channel's own 96, so a packet shows by its payload type that the key's
    // setting was used.
    key.payloadType = 98;
    return key;
}

// Builds a record that fits: two keys, a 12-byte IV running from 0xA0 to 0xAB, and a length of 16
// for the additional data. The wire case rebuilds the same IV to open the packet.
std::unique_ptr<RtpParameters> ZirRecord(RtpChannel& channel)
{
    std::unique_ptr<RtpParameters> p = channel.NewParameters();
    p->cryptoType = RtpParameters::CRYPTO_ZIR;
    p->zirCrypto.keys.push_back(ZirKey(0x10));
    p->zirCrypto.keys.push_back(ZirKey(0x60));
    for (int i = 0; i < 12; i++) {
        p->zirCrypto.iv[i] = static_cast<uint8_t>(0xA0 + i);
    }
    p->zirCrypto.ivLength = 12;
    p->zirCrypto.aadLength = 16;
    return p;
}

// Tells whether the key bytes in a caller's record were wiped by the update.
bool AllZero(const uint8_t* p, size_t n)
{
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// Negotiated encrypted: not started before its keys, keyed with the zir
// cipher, and a record without a cipher is refused.
TEST_F(RtpChannelControlTest, AnEncryptedChannelNeverRunsInTheClear)
{
    InWorld([](World& w) {
        RtpChannel* channel =
            w.Configured(RtpParameters::VIDEO_CHAN, RtpParameters::SEND, ChannelJson(1, ",\"cryptoType\":3"));
        ASSERT_NE(nullptr, channel);
        const unsigned strmNo = channel->GetStrmNo();
        ASSERT_NE(0u, strmNo);
        // The JSON named crypto type 3 but brought no keys, so the stream exists and yet may not
        // be started.
        channel->Start();
        EXPECT_NE(ZOrizaControl::RUNNING, channel->ControlStatus());
        char line[96];
        snprintf(line, sizeof(line), "Start err, m_strmNo:%#x has no crypto configured.", strmNo);
        EXPECT_TRUE(ChannelLog::Logged(line));

        std::unique_ptr<RtpParameters> none = channel->NewParameters();
        none->cryptoType = RtpParameters::CRYPTO_NONE;
        // Type 0 would take a channel negotiated with type 3 into the clear, so the update is
        // refused and the stream left as it was.
        EXPECT_EQ(0xFFFFFFFFu, channel->UpdateCryptoInfoToRtpChannel(*none));
        snprintf(line, sizeof(line), "crypto type 0 refused, m_strmNo:%#x is encrypted with crypto type 3.", strmNo);
        EXPECT_TRUE(ChannelLog::Logged(line));

        std::unique_ptr<RtpParameters> zir = ZirRecord(*channel);
        EXPECT_EQ(0u, channel->UpdateCryptoInfoToRtpChannel(*zir));
        // The update wipes the keys in the caller's own record, so a record cannot be used a
        // second time.
        for (const auto& key : zir->zirCrypto.keys) {
            EXPECT_TRUE(AllZero(key.key, sizeof(key.key)));
        }
        const std::string print = channel->Print();
        EXPECT_TRUE(Contains(print, "Crypto: 3   [CRYPTO_SEC: 1, CRYPTO_SRTP: 2, CRYPTO_ZIR: 3]"));
        EXPECT_TRUE(Contains(print, "zir ivLen[12],aadLen[16]"));
        EXPECT_TRUE(Contains(print, "cipherAlgorith[11],payload[98], keyLen[32]"));
        // The same call was refused above; the keys are what changed in between.
        channel->Start();
        EXPECT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());

        // Keyed once, it stays keyed: no record of kind 0 goes out.
        std::unique_ptr<RtpParameters> other = channel->NewParameters();
        // 4 lies outside the three known kinds. It is refused, and Print shows that the type in
        // force is still 3.
        other->cryptoType = 4;
        EXPECT_EQ(0xFFFFFFFFu, channel->UpdateCryptoInfoToRtpChannel(*other));
        EXPECT_TRUE(Contains(channel->Print(), "Crypto: 3 "));
    });
}

TEST_F(RtpChannelControlTest, AClearChannelMaySwitchEncryptionOff)
{
    InWorld([](World& w) {
        RtpChannel* channel = w.Configured(RtpParameters::AUDIO_CHAN, RtpParameters::SEND, ChannelJson(1));
        ASSERT_NE(nullptr, channel);
        ASSERT_NE(0u, channel->GetStrmNo());
        std::unique_ptr<RtpParameters> none = channel->NewParameters();
        none->cryptoType = RtpParameters::CRYPTO_NONE;
        // The JSON named no crypto type, so switching encryption off takes nothing away and is
        // accepted, and Start does not ask for keys.
        EXPECT_EQ(0u, channel->UpdateCryptoInfoToRtpChannel(*none));
        EXPECT_TRUE(Contains(channel->Print(), "no encrypt"));
        channel->Start();
        EXPECT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());
    });
}

// Keys that do not fit the record are not sent, and the channel is not
// started with them.
TEST_F(RtpChannelControlTest, KeysThatDoNotFitAreNotSent)
{
    InWorld([](World& w) {
        RtpChannel* channel =
            w.Configured(RtpParameters::VIDEO_CHAN, RtpParameters::SEND, ChannelJson(1, ",\"cryptoType\":2"));
        ASSERT_NE(nullptr, channel);
        ASSERT_NE(0u, channel->GetStrmNo());
        std::unique_ptr<RtpParameters> srtp = channel->NewParameters();
        srtp->cryptoType = RtpParameters::CRYPTO_SRTP;
        srtp->srtpCrypto.masterKeyLength = 16;
        srtp->srtpCrypto.masterSaltLength = 14;
        // The lengths of 16 and 14 fit, so the number of keys is the one thing wrong with this
        // record.
        srtp->srtpCrypto.keys.resize(5);
        for (auto& key : srtp->srtpCrypto.keys) {
            // A value other than 0, or the check for wiped keys below would pass on untouched
            // memory.
            memset(key.masterKey, 0x5A, 16);
        }
        EXPECT_EQ(0xFFFFFFFFu, channel->UpdateCryptoInfoToRtpChannel(*srtp));
        EXPECT_TRUE(ChannelLog::Logged("Too many keys:5!"));
        // The keys are wiped on the failing path as well.
        for (const auto& key : srtp->srtpCrypto.keys) {
            EXPECT_TRUE(AllZero(key.masterKey, sizeof(key.masterKey)));
        }
        std::unique_ptr<RtpParameters> zir = ZirRecord(*channel);
        // The bad length sits in the second key, so a first key that fits does not let the record
        // through.
        zir->zirCrypto.keys[1].keyLength = 200;
        EXPECT_EQ(0xFFFFFFFFu, channel->UpdateCryptoInfoToRtpChannel(*zir));
        EXPECT_TRUE(ChannelLog::Logged("memcpy_s failed"));
        // Neither refused record counts as keying, so the channel is still held back.
        channel->Start();
        EXPECT_NE(ZOrizaControl::RUNNING, channel->ControlStatus());
    });
}

// ---- on the wire ----

// A UDP socket of 127.0.0.1 that stands for the far end.
class FarEnd {
public:
    FarEnd()
    {
        // Another process may take a port between the search and the bind, so the pair is tried up
        // to 100 times. port_ is set once both sockets are bound and stays 0 when every attempt
        // fails.
        for (int attempt = 0; attempt < 100 && port_ == 0; attempt++) {
            const uint16_t port = FreePortPair();
            rtp_ = Bound(port);
            rtcp_ = Bound(static_cast<uint16_t>(port + 1));
            if (rtp_ >= 0 && rtcp_ >= 0) {
                port_ = port;
            } else {
                // Drops whichever half was bound, so the next attempt starts with no sockets open.
                Close();
            }
        }
    }
    ~FarEnd() { Close(); }
    // The object owns two descriptors; a copy would close them a second time.
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;
    // 0 means that no pair could be bound, which the cases check before they use it.
    uint16_t Port() const { return port_; }
    // The next RTP (or RTCP) datagram, waited for with a bound; empty when
    // none came.
    std::string Receive(bool rtcp = false)
    {
        pollfd p{rtcp ? rtcp_ : rtp_, POLLIN, 0};
        // Waits at most 10 seconds. A timeout gives 0 and an error -1, and both end in an empty
        // string.
        if (poll(&p, 1, 10000) != 1) {
            return std::string();
        }
        char data[2048];
        const ssize_t n = recv(p.fd, data, sizeof(data), 0);
        return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
    }

private:
    // Returns a bound socket or -1. A socket whose bind fails is closed here, so repeated attempts
    // do not use up descriptors.
    static int Bound(uint16_t port)
    {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(s);
            return -1;
        }
        return s;
    }
    void Close()
    {
        if (rtp_ >= 0) {
            close(rtp_);
        }
        if (rtcp_ >= 0) {
            close(rtcp_);
        }
        // Reset so that a later attempt or the destructor does not close the same numbers again.
        rtp_ = rtcp_ = -1;
    }
    int rtp_ = -1;
    int rtcp_ = -1;
    uint16_t port_ = 0;
};

// 30 characters, but sizeof gives 31 because the terminating null travels as part of the payload.
const char kMarker[] = "clear-text payload of the test";

// Hands one RTP packet carrying the marker to the stream, as the video
// engine's write callback does.
void WritePacket(unsigned strmNo, uint16_t seq)
{
    // The buffer comes from the server's pool and goes back at the end of this function. The
    // ASSERT lines leave just this function, so the caller notices a failure by the missing
    // datagram.
    OsShmBuffer* buffer = static_cast<OsShmBuffer*>(NuvzOrizaProcessAllocateRtpBuffer());
    ASSERT_NE(nullptr, buffer);
    uint8_t* d = buffer->pData;
    // Two bytes are written in front of the data below, which needs that much head room.
    ASSERT_GE(buffer->headRoom, 2);
    d[-2] = 0;  // the two bytes before a packet: not protected by the engine
    d[-1] = 0;
    // Version 2 without extras, payload type 96, the sequence number with its high byte first (60
    // becomes 0x00, 0x3C), timestamp 0x1000 and SSRC 0x12345678. The SSRC is the same for all
    // streams, so a different one on the wire was put there by the stream.
    const uint8_t header[12] = {0x80, 96, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0x10, 0,
                                0x12, 0x34, 0x56, 0x78};
    memcpy(d, header, sizeof(header));
    memcpy(d + sizeof(header), kMarker, sizeof(kMarker));
    // 12 header bytes and 31 of payload make 43; the two bytes in front are not counted.
    buffer->dataLen = static_cast<u32>(sizeof(header) + sizeof(kMarker));
    void* buffers[1] = {buffer};
    EXPECT_EQ(0u, NuvzOrizaProcessWriteRtpBuffer(strmNo, buffers, 1));
    // Writing does not take the buffer over, so the writer gives it back itself, and does so after
    // the write.
    EXPECT_EQ(0u, NuvzOrizaProcessFreeRtpBuffer(buffer));
}

// The payload of a zir packet enciphered with AES-256-GCM under key, iv and
// aad: cipher text then the 16-byte tag. Empty when the tag does not hold.
std::string OpenGcm(const std::string& payload, const uint8_t* key, const uint8_t* iv, int ivLen, const uint8_t* aad,
                    int aadLen)
{
    const int tagLen = 16;
    // Anything shorter than the tag would make the text length below negative.
    if (payload.size() < static_cast<size_t>(tagLen)) {
        return std::string();
    }
    // The tag is the tail of the payload: 47 bytes split into 31 of cipher text and 16 of tag.
    const int textLen = static_cast<int>(payload.size()) - tagLen;
    std::string text(static_cast<size_t>(textLen), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    int fin = 0;
    // A copy of its own, because the control call that sets the tag takes a pointer to non-const
    // data.
    std::string tag = payload.substr(static_cast<size_t>(textLen));
    // The order matters: the cipher is chosen first, the IV length is set before the IV, the
    // additional data goes in with no output buffer, and the tag is in place before the final
    // call, which is the step that verifies it. The chain stops at the first failure.
    const bool ok = ctx != nullptr && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, ivLen, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, iv) == 1 &&
                    EVP_DecryptUpdate(ctx, nullptr, &n, aad, aadLen) == 1 &&
                    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(&text[0]), &n,
                                      reinterpret_cast<const unsigned char*>(payload.data()), textLen) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, tagLen, &tag[0]) == 1 &&
                    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&text[0]) + n, &fin) == 1;
    // Runs on the failing paths too; a null context is accepted.
    EVP_CIPHER_CTX_free(ctx);
    // Text whose tag did not verify is never handed out, so a comparison with the marker cannot
    // pass on it.
    return ok ? text : std::string();
}

// The payload of an SRTP packet (AES_CM_128_HMAC_SHA1_80) opened by
// libsrtp2 under master key and salt; empty when it does not authenticate.
std::string OpenSrtp(const std::string& packet, const uint8_t* key, const uint8_t* salt)
{
    // libsrtp2 has to be initialised before its other calls. The static runs this once per process
    // and remembers the outcome.
    static const bool inited = srtp_init() == srtp_err_status_ok;
    if (!inited) {
        return std::string();
    }
    // The library expects key and salt in one piece, the 16 key bytes followed by the 14 of salt,
    // 30 in all.
    std::vector<uint8_t> master(key, key + 16);
    master.insert(master.end(), salt, salt + 14);
    srtp_policy_t policy;
    // Clearing the policy also ends its linked list, as the next pointer has to be null for a
    // single policy.
    memset(&policy, 0, sizeof(policy));
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
    srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
    // Accepts whatever SSRC the packet carries, since the stream picks its own and the caller does
    // not pass it.
    policy.ssrc.type = ssrc_any_inbound;
    policy.key = master.data();
    policy.window_size = 128;
    srtp_t session = nullptr;
    if (srtp_create(&session, &policy) != srtp_err_status_ok) {
        return std::string();
    }
    // Unprotecting works in place and shortens the length, so it is given a copy. The 80-bit tag
    // takes 10 bytes: 53 go in and n comes back as 43.
    std::string out = packet;
    int n = static_cast<int>(out.size());
    const bool ok = srtp_unprotect(session, &out[0], &n) == srtp_err_status_ok;
    srtp_dealloc(session);
    // Cuts off the fixed 12-byte header, which fits here because the test's packets have no
    // extension: 43 bytes leave the 31 of the marker.
    return ok && n >= 12 ? out.substr(12, static_cast<size_t>(n) - 12) : std::string();
}

// Writes the key and salt it makes into the caller's arrays of at least 16 and 14 bytes. The
// caller needs them to open the packet, as the update may wipe those in the record.
std::unique_ptr<RtpParameters> SrtpRecord(RtpChannel& channel, uint8_t* key, uint8_t* salt)
{
    std::unique_ptr<RtpParameters> p = channel.NewParameters();
    p->cryptoType = RtpParameters::CRYPTO_SRTP;
    RtpParameters::SrtpCrypto& s = p->srtpCrypto;
    s.words[0] = 4;  // AES counter mode, 128-bit key
    s.words[1] = 6;  // HMAC-SHA1, 80-bit tag
    for (uint8_t& flag : s.bytes) {
        flag = 1;
    }
    s.masterKeyLength = 16;
    s.word5 = 20;
    s.masterSaltLength = 14;
    s.trailingWords[0] = 16;
    s.trailingWords[1] = 20;
    s.trailingWords[2] = 14;
    RtpParameters::SrtpCrypto::SrtpKey k;
    for (int i = 0; i < 16; i++) {
        // Runs from 0x21 to 0x6C in steps of 5, so no byte repeats and none overflows.
        key[i] = static_cast<uint8_t>(0x21 + 5 * i);
        k.masterKey[i] = key[i];
    }
    for (int i = 0; i < 14; i++) {
        // Runs from 0xB0 to 0xD7 in steps of 3, sharing no value with the key.
        salt[i] = static_cast<uint8_t>(0xB0 + 3 * i);
        k.masterSalt[i] = salt[i];
    }
    s.keys.push_back(k);
    return p;
}

// The far end gets what a running stream sends: the payload in the clear
// for a clear channel, sealed as the channel was keyed otherwise; the test
// opens it with the far end's own tools.
TEST_F(RtpChannelControlTest, WhatLeavesIsEncipheredAsTheChannelWasKeyed)
{
    enum Kind { CLEAR, ZIR, SRTP };
    InWorld([](World& w) {
        for (Kind kind : {CLEAR, ZIR, SRTP}) {
            SCOPED_TRACE(kind == CLEAR ? "clear" : kind == ZIR ? "zir" : "srtp");
            // A new socket pair for each kind, so a late datagram of the round before cannot be
            // taken for this one's.
            FarEnd far;
            ASSERT_NE(0u, far.Port());
            // Naming the crypto type in the JSON makes Start depend on the keys, so a round that
            // reaches RUNNING was really keyed.
            const std::string crypto = kind == ZIR ? ",\"cryptoType\":3" : kind == SRTP ? ",\"cryptoType\":2" : "";
            RtpChannel* channel =
                w.Configured(RtpParameters::VIDEO_CHAN, RtpParameters::SEND, ChannelJson(0, crypto, 0, far.Port()));
            ASSERT_NE(nullptr, channel);
            const unsigned strmNo = channel->GetStrmNo();
            ASSERT_NE(0u, strmNo);
            // Filled by SrtpRecord in the SRTP round and read in that round alone.
            uint8_t srtpKey[16];
            uint8_t srtpSalt[14];
            if (kind == ZIR) {
                std::unique_ptr<RtpParameters> zir = ZirRecord(*channel);
                for (auto& key : zir->zirCrypto.keys) {
                    key.algorithm = 11;  // AES-256-GCM
                }
                ASSERT_EQ(0u, channel->UpdateCryptoInfoToRtpChannel(*zir));
            } else if (kind == SRTP) {
                std::unique_ptr<RtpParameters> srtp = SrtpRecord(*channel, srtpKey, srtpSalt);
                ASSERT_EQ(0u, channel->UpdateCryptoInfoToRtpChannel(*srtp));
            }
            // Comes after the keys, since an encrypted channel without them is not started.
            ASSERT_TRUE(w.rw.OnTask([&] { channel->Start(); }));
            ASSERT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());
            // The key and the enable travel without an answer: a request that
            // is answered after them shows the server took both.
            ASSERT_TRUE(ServerHasStream(strmNo));
            std::string datagram;
            // Writes up to 49 packets with rising sequence numbers until the first datagram
            // arrives, so a packet lost at the start does not fail the case.
            for (uint16_t seq = 1; seq < 50 && datagram.empty(); seq++) {
                WritePacket(strmNo, seq);
                datagram = far.Receive();
            }
            // 12 and 31 make 43, the size of the clear packet; the enciphered kinds add a tag and
            // can only be longer.
            ASSERT_GE(datagram.size(), 12u + sizeof(kMarker));
            // The top two bits hold the RTP version, 2. The header stays readable whichever way
            // the payload is sealed.
            EXPECT_EQ(0x80, static_cast<uint8_t>(datagram[0]) & 0xC0);
            // Built with its length so that the null at the end is included, as it is in the
            // opened payload.
            const std::string marker(kMarker, sizeof(kMarker));
            // The marker must be readable in the clear round and must not be in the other two,
            // which catches a stream that sends in the clear although it was keyed.
            EXPECT_EQ(kind != CLEAR, !Contains(datagram, kMarker));
            if (kind == ZIR) {
                // The keys' payload type, the payload sealed under the first
                // key, the IV and the additional data.
                EXPECT_EQ(98, static_cast<uint8_t>(datagram[1]) & 0x7F);
                const RtpParameters::ZirCrypto::ZirKey key = ZirKey(0x10);
                uint8_t iv[12];
                for (int i = 0; i < 12; i++) {
                    iv[i] = static_cast<uint8_t>(0xA0 + i);
                }
                const uint8_t aad[16] = {};
                // The cipher text starts right after the 12-byte header, which is not part of the
                // additional data used here.
                EXPECT_EQ(marker, OpenGcm(datagram.substr(12), key.key, iv, sizeof(iv), aad, sizeof(aad)));
            } else if (kind == SRTP) {
                EXPECT_EQ(marker, OpenSrtp(datagram, srtpKey, srtpSalt));
            }
            ASSERT_TRUE(w.rw.OnTask([&] { channel->Stop(); }));
            w.Close(*channel);
        }
    });
}

// The 32-bit word at byte at of a datagram (network order); 0 past its end.
uint32_t Word(const std::string& datagram, size_t at)
{
    // Reading the SSRC at byte 8 takes at least 12 bytes; a datagram of 11 gives 0, which the
    // cases treat as no SSRC.
    return datagram.size() < at + 4 ? 0 : NuviLoadBe32(datagram.data() + at);
}

// Two streams of one user, video and cursor as a share makes them, leave
// for one far end each under an SSRC of its own, random and never 0, and
// their RTCP sender reports carry the same SSRCs: with the key service the
// numbers come from, and without it.
TEST_F(RtpChannelControlTest, EachSendStreamHasItsOwnNonZeroSsrcInRtpAndRtcp)
{
    // Each mode gets a world and a child process of its own, so nothing from the key service is
    // left in the second run.
    for (bool keyService : {true, false}) {
        SCOPED_TRACE(keyService ? "key service" : "no key service");
        InWorld([](World& w) {
            FarEnd far;
            ASSERT_NE(0u, far.Port());
            std::vector<RtpChannel*> channels;
            // Both channels use user context 0 and the same far end, so the SSRC is what tells
            // their packets apart.
            for (int type : {RtpParameters::VIDEO_CHAN, RtpParameters::AUX_CHAN}) {
                RtpChannel* channel = w.Configured(type, RtpParameters::SEND, ChannelJson(0, "", 0, far.Port()));
                ASSERT_NE(nullptr, channel);
                ASSERT_TRUE(w.rw.OnTask([&] { channel->Start(); }));
                ASSERT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());
                ASSERT_TRUE(ServerHasStream(channel->GetStrmNo()));
                channels.push_back(channel);
            }
            // Each stream's packets, one stream at a time.
            std::vector<uint32_t> rtp;
            for (RtpChannel* channel : channels) {
                std::string datagram;
                // One stream writes at a time and the loop ends with its first datagram, so the
                // SSRC read next belongs to this channel.
                for (uint16_t seq = 1; seq < 50 && datagram.empty(); seq++) {
                    WritePacket(channel->GetStrmNo(), seq);
                    datagram = far.Receive();
                }
                ASSERT_GE(datagram.size(), 12u);
                // Bytes 8 to 11 of the RTP header hold the SSRC.
                rtp.push_back(Word(datagram, 8));
                // Later packets keep it.
                WritePacket(channel->GetStrmNo(), 60);
                // Sequence number 60 lies beyond the 1 to 49 of the loop, so this is a new packet
                // and not a repeat.
                EXPECT_EQ(rtp.back(), Word(far.Receive(), 8));
            }
            EXPECT_NE(0u, rtp[0]);
            EXPECT_NE(0u, rtp[1]);
            // Both packets were written with the same SSRC in their header, so two different
            // values show that each stream puts in its own.
            EXPECT_NE(rtp[0], rtp[1]);
            // Sender reports (payload type 200) of both, within a bound.
            std::vector<uint32_t> reported;
            // The clock is checked between receives, and one receive may wait 10 seconds, so the
            // loop can run somewhat past the 20.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (reported.size() < 2 && std::chrono::steady_clock::now() < end) {
                const std::string report = far.Receive(true);
                // The packet type is the second byte and the sender's SSRC starts at byte 4, so 8
                // bytes are the least that can be read. Other RTCP packets are skipped.
                if (report.size() >= 8 && static_cast<uint8_t>(report[1]) == 200) {
                    const uint32_t ssrc = Word(report, 4);
                    EXPECT_TRUE(ssrc == rtp[0] || ssrc == rtp[1]) << std::hex << ssrc;
                    // A stream sends its report again and again; counting each SSRC once means
                    // that two entries stand for two streams.
                    if (std::find(reported.begin(), reported.end(), ssrc) == reported.end()) {
                        reported.push_back(ssrc);
                    }
                }
            }
            EXPECT_EQ(2u, reported.size()) << "sender reports of both streams";
            // Stopped and closed within the round, while the far end's sockets are still open.
            for (RtpChannel* channel : channels) {
                ASSERT_TRUE(w.rw.OnTask([&] { channel->Stop(); }));
                w.Close(*channel);
            }
        }, rtptest::WorldOptions(), keyService);
    }
}

}  // namespace
