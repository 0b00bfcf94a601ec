// The RTP channel manager with the real media-process server in the child:
// channel slots and the 128-channel limit, the shared network buffer pool
// and its delayed release, stream users, the log thresholds, event delivery
// from the server, and the video engine's buffer callbacks.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "media_json.h"
#include "mediaprocess_client.h"
#include "mediaprocess_server.h"
#include "os_queue.h"
#include "codec_peers.h"
#include "media_codec_notify.h"
#include "media_stream.h"
#include "nuvi_testing_locks.h"
#include "rtp_channel_fixture.h"

namespace {

using rtptest::LogLines;
using rtptest::QueueExists;
using rtptest::RtpChannelTest;
using rtptest::RtpWorld;
using rtptest::WorldOptions;

class RtpChannelManagerTest : public RtpChannelTest {};

WorldOptions VideoCallback()
{
    WorldOptions options;
    options.videoCallback = true;
    return options;
}

TEST_F(RtpChannelManagerTest, ChannelIdsNameTheirSlotAndThe129thChannelFindsNoResource)
{
    InChild([](RtpWorld& world) {
        std::vector<RtpChannel*> channels;
        std::set<unsigned> slots;
        for (unsigned i = 0; i < RTP_CHANNEL_MAX; i++) {
            RtpChannel* channel = world.OpenChannel();
            ASSERT_NE(nullptr, channel) << i;
            EXPECT_EQ(i, channel->GetChannelId() & 0xffu);
            slots.insert(channel->GetChannelId() & 0xffu);
            channels.push_back(channel);
        }
        EXPECT_EQ(RTP_CHANNEL_MAX, slots.size());
        EXPECT_FALSE(LogLines::Logged("No resource"));

        EXPECT_EQ(nullptr, world.OpenChannel());
        EXPECT_TRUE(LogLines::Logged("No resource"));

        // a freed slot is the next one taken
        world.CloseChannel(channels[37]);
        RtpChannel* again = world.OpenChannel();
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(37u, again->GetChannelId() & 0xffu);
        channels[37] = again;
        for (RtpChannel* channel : channels) {
            world.CloseChannel(channel);
        }
        EXPECT_EQ(0u, world.Manager()->GetGlobalBufferPool());
    });
}

TEST_F(RtpChannelManagerTest, TheFirstChannelMakesThePoolAndTheLastReleasesItAtOnce)
{
    InChild([](RtpWorld& world) {
        RtpChannelManager* manager = world.Manager();
        EXPECT_EQ(0u, manager->GetGlobalBufferPool());
        RtpChannel* first = world.OpenChannel();
        ASSERT_NE(nullptr, first);
        const unsigned pool = manager->GetGlobalBufferPool();
        ASSERT_NE(0u, pool);
        EXPECT_TRUE(QueueExists(pool));
        EXPECT_TRUE(LogLines::Logged("create buffer pool size 12000 id " + std::to_string(pool) + " "));
        EXPECT_EQ(pool, first->GetBufferPool());

        RtpChannel* second = world.OpenChannel();
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(pool, manager->GetGlobalBufferPool());  // shared
        world.CloseChannel(first);
        EXPECT_EQ(pool, manager->GetGlobalBufferPool());  // a channel is left
        EXPECT_TRUE(QueueExists(pool));

        world.CloseChannel(second);
        EXPECT_FALSE(manager->IsPoolReleasePending());
        EXPECT_EQ(0u, manager->GetGlobalBufferPool());
        EXPECT_FALSE(QueueExists(pool));
    });
}

// Another user of the media-process service asks for the pool and gives it
// back: the server counts each create, so that free leaves the pool to the
// channels.
TEST_F(RtpChannelManagerTest, AnotherUserOfThePoolFreesOnlyItsOwnReference)
{
    InChild([](RtpWorld& world) {
        RtpChannelManager* manager = world.Manager();
        RtpChannel* channel = world.OpenChannel();
        ASSERT_NE(nullptr, channel);
        const unsigned pool = manager->GetGlobalBufferPool();
        ASSERT_NE(0u, pool);
        OsShmQueInfo info{};
        ASSERT_EQ(0, OSShmAdvancedGetQueinfoByID(pool, &info));
        const u32 buffers = info.buffNum;
        for (int round = 0; round < 2; round++) {
            SCOPED_TRACE(round);
            u32 other = 0;
            ASSERT_EQ(0u, NuvzOrizaProcessBuffCreateQueue(0, &other, 100));
            // the channels' pool, not a new one of the size asked for
            EXPECT_EQ(pool, other);
            info = OsShmQueInfo{};
            ASSERT_EQ(0, OSShmAdvancedGetQueinfoByID(other, &info));
            EXPECT_EQ(buffers, info.buffNum);
            EXPECT_EQ(0u, NuvzOrizaProcessBuffFreeQueue(other));
        }
        EXPECT_TRUE(QueueExists(pool));
        world.CloseChannel(channel);
        EXPECT_EQ(0u, manager->GetGlobalBufferPool());
        EXPECT_FALSE(QueueExists(pool));
    });
}

TEST_F(RtpChannelManagerTest, InVideoCallbackModeThePoolStaysAWhileAndANewChannelKeepsIt)
{
    InChild(
        [](RtpWorld& world) {
            RtpChannelManager* manager = world.Manager();
            RtpChannel* channel = world.OpenChannel();
            ASSERT_NE(nullptr, channel);
            const unsigned pool = manager->GetGlobalBufferPool();
            ASSERT_NE(0u, pool);

            world.CloseChannel(channel);
            EXPECT_TRUE(manager->IsPoolReleasePending());
            EXPECT_EQ(pool, manager->GetGlobalBufferPool());
            EXPECT_TRUE(QueueExists(pool));

            // a new channel cancels the release; the pool is the same one
            channel = world.OpenChannel();
            ASSERT_NE(nullptr, channel);
            EXPECT_FALSE(manager->IsPoolReleasePending());
            EXPECT_EQ(pool, manager->GetGlobalBufferPool());

            // without one the pool goes once the delay has passed
            world.CloseChannel(channel);
            EXPECT_TRUE(manager->IsPoolReleasePending());
            EXPECT_TRUE(nuvi::testing::WaitFor([&] {
                unsigned now = 1;
                EXPECT_TRUE(world.OnTask([&] { now = manager->GetGlobalBufferPool(); }));
                return now == 0;
            }));
            EXPECT_FALSE(QueueExists(pool));
        },
        VideoCallback());
}

// The release's work waits for the server task while the task creates a
// channel: the creation must not wait for that work, and the work then finds
// the channel and keeps the pool.
TEST_F(RtpChannelManagerTest, ACancelWhileTheReleaseWaitsForTheTaskDoesNotBlockIt)
{
    InChild(
        [](RtpWorld& world) {
            RtpChannelManager* manager = world.Manager();
            // The executor's request is queued before the test goes on; the
            // executor stays installed, so what it uses lives on the heap.
            struct Handing {
                mc_test::Event handed;
                std::atomic<uint64_t> runId{0};
            };
            auto state = std::make_shared<Handing>();
            mc_test::ServerTask* task = &world.Task();
            RegisterSyncFunction([state, task](const SyncCallback& callback) {
                auto answered = std::make_shared<mc_test::Event>();
                task->Post(callback.RunId(), [answered](bool) { answered->Set(); });
                uint64_t none = 0;
                (void)state->runId.compare_exchange_strong(none, callback.RunId());
                state->handed.Set();
                return answered->Wait(mc_test::ServerTask::kAnswerBound) ? 0 : 1;
            });
            mc_test::Event& handing = state->handed;
            RtpChannel* channel = world.OpenChannel();
            ASSERT_NE(nullptr, channel);
            const unsigned pool = manager->GetGlobalBufferPool();

            mc_test::Event release;
            RtpChannel* next = nullptr;
            world.Task().PostJob([&] {
                manager->CloseControl(*channel);
                EXPECT_TRUE(release.Wait(std::chrono::seconds(20)));
            });
            world.Task().PostJob([&] {
                ZOrizaControl* control = manager->OpenControl(0);
                next = control != nullptr ? manager->GetChannel(*control) : nullptr;
            });
            ASSERT_TRUE(handing.Wait(std::chrono::seconds(20)));
            release.Set();

            ASSERT_TRUE(world.OnTask([] {}));
            ASSERT_NE(nullptr, next);
            EXPECT_EQ(pool, manager->GetGlobalBufferPool());
            EXPECT_TRUE(QueueExists(pool));
            // the handed-over work ran (it did not time out behind a join)
            bool ran = false;
            for (const auto& answer : world.Task().Answers()) {
                if (answer.first == state->runId.load()) {
                    ran = answer.second;
                }
            }
            EXPECT_TRUE(ran);
            world.CloseChannel(next);
        },
        VideoCallback());
}

TEST_F(RtpChannelManagerTest, InVideoCallbackModeTheEngineGetsTheFourBufferCallbacks)
{
    InChild(
        [](RtpWorld& world) {
            ASSERT_TRUE(world.Engine()->WaitForRequests(NUVI_VIDEO_MSG_SET_CALLBACK, 1, 10000));
            const auto requests = world.Engine()->RequestsOf(NUVI_VIDEO_MSG_SET_CALLBACK);
            ASSERT_EQ(1u, requests.size());
            ASSERT_GE(requests[0].data.size(), sizeof(NuviVideoCallback));
            NuviVideoCallback sent;
            memcpy(&sent, requests[0].data.data(), sizeof(sent));
            EXPECT_EQ(nullptr, sent.eventCallback);
            EXPECT_EQ(reinterpret_cast<void*>(&StaticFunc::ReadRtpBuffer), sent.readRtpBuffers);
            EXPECT_EQ(reinterpret_cast<void*>(&StaticFunc::WriteRtpBuffer), sent.writeRtpBuffers);
            EXPECT_EQ(reinterpret_cast<void*>(&StaticFunc::AllocateRtpBuffer), sent.allocRtpBuffer);
            EXPECT_EQ(reinterpret_cast<void*>(&StaticFunc::FreeRtpBuffer), sent.freeRtpBuffer);
        },
        VideoCallback());
}

TEST_F(RtpChannelManagerTest, TheBufferCallbacksAddressTheMappedStream)
{
    InChild([](RtpWorld& world) {
        EXPECT_EQ(0u, StaticFunc::GetStrmNoByQueueId(0x5501));
        RtpChannelManager::UpdateStrmNoMap(0x5501, 0x10105);
        RtpChannelManager::UpdateStrmNoMap(0x5502, 0x10106);
        EXPECT_EQ(0x10105u, StaticFunc::GetStrmNoByQueueId(0x5501));
        RtpChannelManager::UpdateStrmNoMap(0x5501, 0x10107);
        EXPECT_EQ(0x10107u, StaticFunc::GetStrmNoByQueueId(0x5501));
        RtpChannelManager::DelStrmNoMap(0x5501);
        RtpChannelManager::DelStrmNoMap(0x7777);  // absent: nothing happens
        EXPECT_EQ(0u, StaticFunc::GetStrmNoByQueueId(0x5501));
        EXPECT_EQ(0x10106u, StaticFunc::GetStrmNoByQueueId(0x5502));

        // a pool buffer goes and comes back through the callbacks (the
        // first channel made the pool)
        RtpChannel* channel = world.OpenChannel();
        ASSERT_NE(nullptr, channel);
        NuviVideoQueueBuffer* buffer = StaticFunc::AllocateRtpBuffer(1500);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(0u, StaticFunc::FreeRtpBuffer(buffer));
        EXPECT_EQ(1u, StaticFunc::FreeRtpBuffer(nullptr));
        // an unmapped queue addresses stream 0, which has nothing to read
        NuviVideoQueueBuffer* none[1] = {nullptr};
        EXPECT_EQ(0u, StaticFunc::ReadRtpBuffer(0x9999, none, 1));
        EXPECT_EQ(nullptr, none[0]);
        world.CloseChannel(channel);
    });
}

TEST_F(RtpChannelManagerTest, ThresholdsGoOutAtInitialisationAndAtOnceAfterIt)
{
    WorldOptions options;
    options.loadModule = false;
    InChild(
        [](RtpWorld& world) {
            RtpChannelManager* manager = new RtpChannelManager();
            RtpManagerInterface::RtpLogPrintTh th;
            th.loss = 5;
            th.jitter = 6;
            th.delay = 7;
            int result = 0;
            ASSERT_TRUE(world.OnTask([&] { result = manager->SetLogPrintTh(2, th); }));
            EXPECT_EQ(0, result);  // kept until initialisation
            EXPECT_FALSE(LogLines::LoggedStartingWith("NuvzOrizaProcessSetLogThreshold ret"));
            ASSERT_TRUE(world.OnTask([&] { result = manager->SetLogPrintTh(6, th); }));
            EXPECT_EQ(-1, result);
            EXPECT_TRUE(LogLines::Logged("invalid lineId 6"));

            ASSERT_TRUE(world.OnTask([&] { Media::RegisterMedia(*manager, Parameters(world.QueueServer())); }));
            EXPECT_TRUE(LogLines::Logged("on register rtp channel " + world.QueueServer()));
            EXPECT_TRUE(LogLines::Logged("MediaProcess:" + world.QueueServer() + " init succeed!"));
            EXPECT_TRUE(LogLines::Logged("set log threshold ret 0, lineId 2, loss 5, jitter 6, delay 7"));
            EXPECT_TRUE(LogLines::Logged("set log threshold ret 0, lineId 5, loss 0, jitter 0, delay 0"));
            EXPECT_EQ(manager, RtpChannelManager::GetInstance());

            th.loss = 9;
            ASSERT_TRUE(world.OnTask([&] { result = manager->SetLogPrintTh(5, th); }));
            EXPECT_EQ(0, result);
            EXPECT_TRUE(LogLines::Logged(
                "NuvzOrizaProcessSetLogThreshold ret 0, lineId 5, loss 9, jitter 6, delay 7"));
        },
        options);
}

TEST_F(RtpChannelManagerTest, WithoutAQueueServerNameTheMediaProcessIsNotStarted)
{
    WorldOptions options;
    options.loadModule = false;
    InChild(
        [](RtpWorld& world) {
            RtpChannelManager* manager = new RtpChannelManager();
            ASSERT_TRUE(world.OnTask([&] { Media::RegisterMedia(*manager, Parameters(std::string())); }));
            EXPECT_TRUE(LogLines::Logged("Init mp failed, g_octValue is empty!"));
            EXPECT_FALSE(LogLines::LoggedStartingWith("MediaProcess:"));
            unsigned result = 0;
            ASSERT_TRUE(world.OnTask([&] { result = manager->InitializeMediaProcess(); }));
            EXPECT_EQ(0xFFFFFFFFu, result);
        },
        options);
}

// An observer of the manager that records the HID blocks it hears.
class HidObserver : public RtpManagerNotify {
public:
    void OnHidNotify(const char* data, unsigned int length) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        blocks_.emplace_back(data, data + length);
    }
    std::vector<std::vector<char>> Blocks()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return blocks_;
    }

private:
    std::mutex lock_;
    std::vector<std::vector<char>> blocks_;
};

// Raises an event as the stream layer does, from a thread of its own, until
// seen() (the client's subscription takes effect a little after its start).
template <typename Seen> bool RaiseUntil(u32 event, u32 strmNo, u64 data, Seen seen)
{
    return nuvi::testing::WaitFor([&] {
        std::thread([&] { MediaProcessServerCallback(event, strmNo, data); }).join();
        return nuvi::testing::WaitFor(seen, std::chrono::milliseconds(100));
    });
}

TEST_F(RtpChannelManagerTest, ServerEventsReachTheTaskAndOnlyTheirChannel)
{
    InChild([](RtpWorld& world) {
        RtpChannelManager* manager = world.Manager();
        HidObserver observer;
        ASSERT_TRUE(world.OnTask([&] { observer.Listen(*manager, MediaObserverInfo::ObserverInfo()); }));

        // no channel in slot 5: dropped with a line
        ASSERT_TRUE(RaiseUntil(STREAM_NOTIFY_IFRAME_REQUEST, 0x10205, 0, [] {
            return LogLines::Logged("ProcessEvent not find controller, strmNo = 0x10205, eventId:2.");
        }));
        EXPECT_TRUE(observer.Blocks().empty());

        // a HID block reaches the observers whatever the stream number
        std::vector<u8> hid(MP_HID_NOTIFY_LEN);
        for (size_t i = 0; i < hid.size(); i++) {
            hid[i] = static_cast<u8>(i * 7);
        }
        ASSERT_TRUE(RaiseUntil(STREAM_NOTIFY_HID, 0, reinterpret_cast<uintptr_t>(hid.data()),
                               [&] { return !observer.Blocks().empty(); }));
        std::vector<std::vector<char>> blocks = observer.Blocks();
        ASSERT_EQ(MP_HID_NOTIFY_LEN, blocks[0].size());
        EXPECT_EQ(0, memcmp(hid.data(), blocks[0].data(), hid.size()));
        EXPECT_FALSE(LogLines::LoggedStartingWith("ProcessEvent not find controller, strmNo = 0, eventId:7"));
        ASSERT_TRUE(world.OnTask([&] { observer.Quit(*manager); }));
    });
}

// An observer of a channel that records the rates it is asked for, and
// whether the manager's media lock was free when it was called (a stream
// takes its own lock before the media lock, so it must be).
class RateObserver : public RtpNotify {
public:
    void RecvRateAdjustRequest(ZOrizaControl& channel, unsigned int rate) override
    {
        const bool free = mediaLock == nullptr || nuvi::testing::FreeForOtherThreads(*mediaLock);
        std::lock_guard<std::mutex> guard(lock_);
        seen_.emplace_back(&channel, rate);
        calledUnderMediaLock = calledUnderMediaLock || !free;
    }
    std::recursive_mutex* mediaLock = nullptr;
    bool calledUnderMediaLock = false; /* guarded by lock_ */
    std::vector<std::pair<ZOrizaControl*, unsigned>> Seen()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }

    std::mutex& Lock() { return lock_; }

private:
    std::mutex lock_;
    std::vector<std::pair<ZOrizaControl*, unsigned>> seen_;
};

TEST_F(RtpChannelManagerTest, AnEventReachesTheChannelOfItsSlotOnlyWithItsStreamNumber)
{
    InChild([](RtpWorld& world) {
        codec_test::PeerMedia encoder(0x2020000);
        std::vector<RtpChannel*> channels;
        for (int i = 0; i <= 5; i++) {
            channels.push_back(world.OpenChannel());
            ASSERT_NE(nullptr, channels.back());
        }
        RtpChannel* slot5 = channels[5];
        const unsigned queue = world.MakeCodecQueue();
        ASSERT_NE(0u, queue);
        RateObserver observer;
        observer.mediaLock = &world.Manager()->GetLock();
        ASSERT_TRUE(world.OnTask([&] {
            slot5->SetChannType(RtpParameters::VIDEO);
            slot5->SetDirection(RtpParameters::RECEIVE);
            std::vector<unsigned> queues{queue, 0};
            slot5->ConnectQueue(queues, encoder.Control());
            RtpParametersImpl p;
            EXPECT_EQ(0, p.InitMembers(R"({"userContextId": 0})"));
            // the stream is made even though a stream without addresses
            // cannot be configured
            (void)slot5->UpdateToRtpChannel(p);
            observer.Listen(*slot5);
        }));
        ASSERT_EQ(0x10205u, slot5->GetStrmNo());
        EXPECT_EQ(slot5, world.Manager()->GetChannelController(0x10205));
        EXPECT_EQ(nullptr, world.Manager()->GetChannelController(0x10105));

        // the send stream of the same slot is not this channel's
        ASSERT_TRUE(RaiseUntil(STREAM_NOTIFY_BITRATE_REQUEST, 0x10105, 512, [] {
            return LogLines::Logged("ProcessEvent not find controller, strmNo = 0x10105, eventId:3.");
        }));
        EXPECT_TRUE(observer.Seen().empty());
        ASSERT_TRUE(RaiseUntil(STREAM_NOTIFY_BITRATE_REQUEST, 0x10205, 768, [&] { return !observer.Seen().empty(); }));
        const auto seen = observer.Seen();
        EXPECT_EQ(static_cast<ZOrizaControl*>(slot5), seen[0].first);
        EXPECT_EQ(768u, seen[0].second);
        {
            std::lock_guard<std::mutex> guard(observer.Lock());
            EXPECT_FALSE(observer.calledUnderMediaLock);
        }

        ASSERT_TRUE(world.OnTask([&] { observer.Quit(*slot5); }));
        for (RtpChannel* channel : channels) {
            world.CloseChannel(channel);
        }
    });
}

TEST_F(RtpChannelManagerTest, FlowAndStatisticRequestsForUnknownStreamsAreRefusedOrSkipped)
{
    InChild([](RtpWorld& world) {
        RtpChannelManager* manager = world.Manager();
        unsigned result = 0;
        std::unordered_map<unsigned, unsigned> none;
        ASSERT_TRUE(world.OnTask([&] { result = manager->RequestMultiFlowControl(none); }));
        EXPECT_EQ(0xFFFFFFFFu, result);
        std::unordered_map<unsigned, unsigned> flows{{0x14010005u, 512u}};
        ASSERT_TRUE(world.OnTask([&] { result = manager->RequestMultiFlowControl(flows); }));
        EXPECT_EQ(0xFFFFFFFFu, result);
        EXPECT_TRUE(LogLines::Logged("get stream error, streamId 0x14010005"));

        std::unordered_map<unsigned, std::unique_ptr<RtpParameters>> records;
        records[0x14010006u].reset(new RtpParametersImpl());
        ASSERT_TRUE(world.OnTask([&] { result = manager->UpdateRtpStatisticInfo(records); }));
        EXPECT_EQ(0u, result);
        EXPECT_TRUE(LogLines::Logged("get inst failed! streamId:0x14010006"));
        EXPECT_FALSE(records[0x14010006u]->IsSet(RtpParameters::REAL_TIME));
    });
}

// A stream of a test group: just a chain of controls.
class ChainStream : public MediaStream {
public:
    ChainStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override {}
    void Stop() override {}
    void Release() override {}
};

// A channel of the given type and direction whose media-process stream
// exists (made by connecting a codec queue), linked into a new stream of
// group.
RtpChannel* ChannelInStream(RtpWorld& world, MediaStreamGroup& group, codec_test::PeerMedia& codec, int type,
                            int direction, std::unique_ptr<ChainStream>& stream)
{
    RtpChannel* channel = world.OpenChannel();
    const unsigned queue = world.MakeCodecQueue();
    if (channel == nullptr || queue == 0) {
        return nullptr;
    }
    EXPECT_TRUE(world.OnTask([&] {
        channel->SetChannType(static_cast<RtpParameters::ChannelType>(type));
        channel->SetDirection(static_cast<RtpParameters::Dir>(direction));
        std::vector<unsigned> queues{queue, 0};
        channel->ConnectQueue(queues, codec.Control());
        RtpParametersImpl p;
        EXPECT_EQ(0, p.InitMembers(R"({"userContextId": 0, "ssrc": )" + std::to_string(0x5000 + type) + "}"));
        (void)channel->UpdateToRtpChannel(p);
        stream.reset(new ChainStream(group, group.GenerateId()));
        stream->LinkControl(*channel);
    }));
    return channel->GetStrmNo() != 0 ? channel : nullptr;
}

TEST_F(RtpChannelManagerTest, StatisticsFillTheRecordsOfStreamsWithAChannelAndLeaveTheOthers)
{
    InChild([](RtpWorld& world) {
        codec_test::PeerMedia encoder(0x2020000);
        MediaStreamGroup group(0x4010000, 4);
        ASSERT_EQ(0, MediaStreamGroup::RegisterGroup(group));
        std::unique_ptr<ChainStream> withChannel;
        RtpChannel* channel =
            ChannelInStream(world, group, encoder, RtpParameters::VIDEO, RtpParameters::SEND, withChannel);
        ASSERT_NE(nullptr, channel);
        std::unique_ptr<ChainStream> bare;
        ASSERT_TRUE(world.OnTask([&] { bare.reset(new ChainStream(group, group.GenerateId())); }));

        std::unordered_map<unsigned, std::unique_ptr<RtpParameters>> records;
        records[withChannel->StreamId()].reset(new RtpParametersImpl());
        records[bare->StreamId()].reset(new RtpParametersImpl());
        records[0x4010003u].reset(new RtpParametersImpl());  // no such stream
        unsigned result = 1;
        ASSERT_TRUE(world.OnTask([&] { result = world.Manager()->UpdateRtpStatisticInfo(records); }));
        EXPECT_EQ(0u, result);
        EXPECT_TRUE(records[withChannel->StreamId()]->IsSet(RtpParameters::REAL_TIME));
        EXPECT_FALSE(records[bare->StreamId()]->IsSet(RtpParameters::REAL_TIME));
        EXPECT_FALSE(records[0x4010003u]->IsSet(RtpParameters::REAL_TIME));
        char line[96];
        snprintf(line, sizeof(line), "get rtp control failled! streamId:%#x", bare->StreamId());
        EXPECT_TRUE(LogLines::Logged(line));

        // a flow request names the channel's SSRC; a stream without a
        // channel refuses the whole request
        std::unordered_map<unsigned, unsigned> flows{{bare->StreamId(), 256u}};
        ASSERT_TRUE(world.OnTask([&] { result = world.Manager()->RequestMultiFlowControl(flows); }));
        EXPECT_EQ(0xFFFFFFFFu, result);
        snprintf(line, sizeof(line), "Get rtp from stream failed, streamId %#x.", bare->StreamId());
        EXPECT_TRUE(LogLines::Logged(line));

        // the server refuses a flow request for a stream not configured yet:
        // the refusal is the manager's failure too
        std::unordered_map<unsigned, unsigned> own{{withChannel->StreamId(), 512u}};
        ASSERT_TRUE(world.OnTask([&] { result = world.Manager()->RequestMultiFlowControl(own); }));
        EXPECT_EQ(0xFFFFFFFFu, result);
        EXPECT_TRUE(LogLines::Logged("NuvzOrizaProcessSendMultiFlowRequest failed."));
        ASSERT_TRUE(world.OnTask([&] {
            withChannel->DelinkControl(*channel);
            withChannel.reset();
            bare.reset();
            world.Manager()->CloseControl(*channel);
        }));
    });
}

// Channels of one user context share one media-process user; the last one
// to go releases it.
TEST_F(RtpChannelManagerTest, ChannelsOfAUserContextShareOneStreamUser)
{
    InChild([](RtpWorld& world) {
        RtpChannel* first = world.OpenChannel();
        RtpChannel* second = world.OpenChannel();
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        RtpParametersImpl audio;
        ASSERT_EQ(0, audio.InitMembers(RtpWorld::ChannelText(RtpParameters::AUDIO, RtpParameters::SEND)));
        RtpParametersImpl video;
        ASSERT_EQ(0, video.InitMembers(RtpWorld::ChannelText(RtpParameters::VIDEO, RtpParameters::RECEIVE)));
        ASSERT_TRUE(world.OnTask([&] {
            first->SetParam(audio);
            second->SetParam(video);
        }));
        const unsigned user = first->GetStrmUser();
        EXPECT_NE(RTP_CHANNEL_INVALID_USER, user);
        EXPECT_EQ(user, second->GetStrmUser());

        // attaching again changes nothing
        ASSERT_TRUE(world.OnTask([&] { world.Manager()->AttachStrmUser(*first); }));
        world.CloseChannel(first);
        // the user still serves the second channel: a stream can join it
        const u32 probe = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 200);
        EXPECT_EQ(0u, NuvzOrizaProcessAddStrmToUser(user, probe));
        EXPECT_EQ(0u, NuvzOrizaProcessDelStrm(probe));
        world.CloseChannel(second);
        EXPECT_NE(0u, NuvzOrizaProcessAddStrmToUser(user, probe));
    });
}

// The media-process service comes up only after the module registered (a
// boot that starts it later): the registration's initialisation fails, the
// users attached meanwhile try again with one line for all their failures,
// and the first user after the service came up initialises it, sends the
// thresholds again and gets its stream.
TEST_F(RtpChannelManagerTest, AMediaProcessThatComesUpLateIsInitialisedByTheNextFirstUser)
{
    WorldOptions options;
    options.mediaProcessFirst = false;
    InChild(
        [](RtpWorld& world) {
            const std::string failedAtLoad = "MediaProcess init failed:0x1!";
            const std::string failedAtAttach = "MediaProcess init at user attach failed:0x1, retried at the next users!";
            const std::string succeeded = "MediaProcess:" + world.QueueServer() + " init succeed!";
            EXPECT_EQ(1u, LogLines::Count(failedAtLoad)) << LogLines::Dump();
            EXPECT_EQ(world.Manager(), RtpChannelManager::GetInstance());
            codec_test::PeerMedia encoder(0x2020000);
            // A video send channel of user context 0 with its codec's queue.
            auto configure = [&](RtpChannel* channel) {
                RtpParametersImpl p;
                ASSERT_EQ(0, p.InitMembers(RtpWorld::ChannelText(RtpParameters::VIDEO, RtpParameters::SEND)));
                ASSERT_TRUE(world.OnTask([&] {
                    unsigned queue = 0;
                    ASSERT_EQ(0, channel->CreateQueue(queue));
                    std::vector<unsigned> queues{queue, 0};
                    channel->ConnectQueue(queues, encoder.Control());
                    channel->SetParam(p);
                }));
            };
            std::vector<RtpChannel*> early;
            for (int i = 0; i < 3; i++) {
                early.push_back(world.OpenChannel());
                ASSERT_NE(nullptr, early.back());
                configure(early.back());
                EXPECT_EQ(RTP_CHANNEL_INVALID_USER, early.back()->GetStrmUser());
                EXPECT_EQ(0u, early.back()->GetStrmNo());
            }
            EXPECT_EQ(3u, LogLines::Count("NuvzOrizaProcessInitUser error userid = 0"));
            EXPECT_EQ(1u, LogLines::Count(failedAtAttach)) << LogLines::Dump();
            EXPECT_FALSE(LogLines::Logged(succeeded));
            for (RtpChannel* channel : early) {
                world.CloseChannel(channel);
            }

            world.StartMediaProcess();
            LogLines::Clear();
            RtpChannel* first = world.OpenChannel();
            ASSERT_NE(nullptr, first);
            configure(first);
            EXPECT_EQ(1u, LogLines::Count(succeeded)) << LogLines::Dump();
            EXPECT_TRUE(LogLines::Logged("set log threshold ret 0, lineId 5, loss 0, jitter 0, delay 0"));
            EXPECT_NE(RTP_CHANNEL_INVALID_USER, first->GetStrmUser());
            const unsigned strmNo = first->GetStrmNo();
            ASSERT_EQ(MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, first->GetChannelId()), strmNo);
            StreamStatistics stats;
            memset(&stats, 0, sizeof(stats));
            EXPECT_EQ(0u, NuvzOrizaProcessGetStatistics(strmNo, &stats)) << "the server holds the stream";
            // Initialised now: the next user is not the occasion of another.
            RtpChannel* second = world.OpenChannel();
            ASSERT_NE(nullptr, second);
            configure(second);
            EXPECT_NE(0u, second->GetStrmNo());
            EXPECT_EQ(1u, LogLines::Count(succeeded));
            EXPECT_FALSE(LogLines::Logged(failedAtAttach));
            world.CloseChannel(second);
            world.CloseChannel(first);
        },
        options);
}

TEST_F(RtpChannelManagerTest, UserContextsBeyondTheUserTypesAreRefused)
{
    InChild([](RtpWorld& world) {
        RtpChannel* channel = world.OpenChannel();
        ASSERT_NE(nullptr, channel);
        RtpParametersImpl p;
        ASSERT_EQ(0, p.InitMembers(RtpWorld::ChannelText(RtpParameters::AUDIO, RtpParameters::SEND, 4000000000u)));
        ASSERT_TRUE(world.OnTask([&] { channel->SetParam(p); }));
        EXPECT_EQ(RTP_CHANNEL_INVALID_USER, channel->GetStrmUser());
        EXPECT_TRUE(LogLines::Logged("user context id 4000000000 is out of range"));
        world.CloseChannel(channel);
    });
}

// Unloading while a channel is open: the manager stays until the channel's
// stream lets it go, then the user and the pool are released; in
// video-callback mode the pool does not wait out the delay of a manager
// that is going away.
class UnloadTest : public RtpChannelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnloadTest, TheLastChannelAfterAnUnloadReleasesEverything)
{
    WorldOptions options;
    options.videoCallback = GetParam();
    InChild(
        [](RtpWorld& world) {
            RtpChannel* channel = world.OpenChannel();
            ASSERT_NE(nullptr, channel);
            RtpParametersImpl p;
            ASSERT_EQ(0, p.InitMembers(RtpWorld::ChannelText(RtpParameters::VIDEO, RtpParameters::SEND)));
            ASSERT_TRUE(world.OnTask([&] { channel->SetParam(p); }));
            const unsigned user = channel->GetStrmUser();
            RtpChannelManager* manager = world.Manager();
            const unsigned pool = manager->GetGlobalBufferPool();
            ASSERT_NE(RTP_CHANNEL_INVALID_USER, user);

            world.UnloadModule();
            EXPECT_TRUE(LogLines::Logged("CHANNEL_RTP deregister success."));
            EXPECT_EQ(manager, world.Manager());  // a channel is still open

            bool poolLeft = true;
            ASSERT_TRUE(world.OnTask([&] {
                manager->CloseControl(*channel);
                poolLeft = QueueExists(pool);
            }));
            EXPECT_FALSE(poolLeft);
            EXPECT_EQ(nullptr, world.Manager());
            EXPECT_EQ(nullptr, RtpChannelManager::GetInstance());
            const u32 probe = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 201);
            EXPECT_NE(0u, NuvzOrizaProcessAddStrmToUser(user, probe));
        },
        options);
}

INSTANTIATE_TEST_SUITE_P(Modes, UnloadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "VideoCallback" : "Plain";
                         });

}  // namespace
