// The cursor streams with the real RTP channel module against the real
// media-process server in the same process, in a forked child per case
// (the message system must be the server's "MediaProcess"): the channel a
// stream opens becomes a media-process stream of the stream's kind, runs
// while the stream runs, and is deleted with its queue when the stream is
// released. The mouse codec module runs against the video engine
// stand-in; everything the media-control server task does runs on a
// stand-in of that task.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keym_server.h"
#include "media_modules.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "mediaprocess_client.h"
#include "mediaprocess_msg.h"
#include "mediaprocess_server.h"
#include "nuvi_testing.h"
#include "nuvi_video.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_queue.h"
#include "os_timer.h"
#include "rtp_channel.h"
#include "server_task_standin.h"
#include "stream_test_log.h"
#include "video_decoder.h"
#include "video_engine_standin.h"

namespace {

using Log = stream_test::Log;

const int kMouseEnc = 0x40B0000;
const int kMouseDec = 0x40D0000;
const int kVideoDec = 0x4020000;
const u32 kLocalMouseNo = 7;
const u32 kRemoteMouseNo = 3;
const u32 kVideoDecoderNo = 5;

// Whether the message system has a task of that name.
bool TaskRegistered(const char* name)
{
    std::vector<char> text(1 << 16, '\0');
    u32 length = static_cast<u32>(text.size() - 1);
    (void)SimpleMsgGetAllMsgInfo(name, text.data(), &length);
    text.back() = '\0';
    return strstr(text.data(), ("Total:task[" + std::string(name) + "]").c_str()) != nullptr;
}

bool QueueExists(unsigned queueId)
{
    OsShmQueInfo info;
    memset(&info, 0, sizeof(info));
    return queueId != 0 && OSShmAdvancedGetQueinfoByID(queueId, &info) == 0;
}

// The server answers GetStatistics for a stream of one of its users.
bool ServerHasStream(unsigned strmNo)
{
    StreamStatistics s;
    memset(&s, 0, sizeof(s));
    return NuvzOrizaProcessGetStatistics(strmNo, &s) == MP_RESULT_OK;
}

// A UDP port of 127.0.0.1 that was free a moment ago, with its next port free too.
uint16_t FreePortPair()
{
    for (int attempt = 0; attempt < 100; attempt++) {
        int a = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            getsockname(a, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            close(a);
            continue;
        }
        const uint16_t port = ntohs(addr.sin_port);
        int b = socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_port = htons(static_cast<uint16_t>(port + 1));
        const bool nextFree = port < 65534 && bind(b, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        close(b);
        close(a);
        if (nextFree) {
            return port;
        }
    }
    return 0;
}

std::string Address(const char* key, uint16_t port)
{
    return std::string("\"") + key + "\":{\"addressStr\":\"127.0.0.1\",\"port\":" + std::to_string(port) + "}";
}

// A channel's parameters as a share sends them, on loopback ports.
std::string ChannelJson(uint16_t local, uint16_t remote)
{
    return "{\"userContextId\":0,\"payload\":96,\"sample\":90000,\"maxLineBandwidth\":8000,"
           "\"maxChannelBandwidth\":4000,\"maxSessionBandwidth\":4000," +
           Address("localRtp", local) + "," + Address("localRtcp", static_cast<uint16_t>(local + 1)) + "," +
           Address("remoteRtp", remote) + "," + Address("remoteRtcp", static_cast<uint16_t>(remote + 1)) + "}";
}

// A UDP socket of 127.0.0.1 on a free port: the far end of a channel.
class UdpPeer {
public:
    UdpPeer()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            port_ = ntohs(addr.sin_port);
        }
    }
    ~UdpPeer()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;
    uint16_t Port() const { return port_; }
    // The next datagram, waiting at most timeoutMs; empty when none came.
    std::vector<u8> Receive(int timeoutMs)
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) {
            return {};
        }
        std::vector<u8> data(2048);
        const ssize_t n = recv(fd_, data.data(), data.size(), 0);
        data.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return data;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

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

unsigned Slot(unsigned strmNo) { return strmNo & 0xFFu; }
unsigned Direction(unsigned strmNo) { return (strmNo >> 8) & 0xFFu; }
unsigned MediaKind(unsigned strmNo) { return strmNo >> 16; }

// A video decode stream: one real video decoder control.
class VideoDecStream : public MediaStream {
public:
    VideoDecStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override {}
    void Stop() override {}
    void Release() override {}
};

class VideoDecGroup : public MediaStreamGroup {
public:
    VideoDecGroup() : MediaStreamGroup(kVideoDec, 2) {}
    MediaStream* CreateStream() override
    {
        auto* stream = new VideoDecStream(*this, GenerateId());
        if (stream->CreateControl(MEDIA_VIDEO_DECODER, 0u) == nullptr) {
            delete stream;
            return nullptr;
        }
        return stream;
    }
};

// One child's world: the message system as "MediaProcess", the key
// stand-in, the video engine stand-in, a queue server, the media-process
// server's two tasks, the server task stand-in and the three modules.
class World {
public:
    explicit World(const nuvi::testing::TempDir& tmp)
    {
        Log::Start();
        EXPECT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        EXPECT_EQ(0u, OsMsgInit(MP_PROCESS_NAME));
        EXPECT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        EXPECT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
        std::thread([] { KeymServerTaskMain(nullptr); }).detach();
        char version[32];
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
        engine_.reset(new nuvi::video::VideoEngineStandin());
        EXPECT_TRUE(engine_->Running());
        EXPECT_EQ(0u, NuviVideoInit());
        engine_->SetAnswer(NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, Answer(kLocalMouseNo));
        engine_->SetAnswer(NUVI_VIDEO_MSG_OPEN_MOUSE_PORT, Answer(kRemoteMouseNo));
        engine_->SetAnswer(NUVI_VIDEO_MSG_DEC_CREATE, Answer(kVideoDecoderNo));
        const char* server = OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("mcq").c_str());
        EXPECT_NE(nullptr, server);
        queueServer_ = server != nullptr ? server : "";
        pthread_t thread;
        EXPECT_EQ(0, pthread_create(&thread, nullptr, MediaProcessMsgTask, nullptr));
        EXPECT_EQ(0, pthread_create(&thread, nullptr, MediaProcessStreamTask, nullptr));
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [] { return TaskRegistered(MP_SERVER_TASK_NAME) && TaskRegistered(MP_STREAM_TASK_NAME); }));
        task_.reset(new mc_test::ServerTask());
        RegisterSyncFunction(task_->Executor());
        modules_.reset(new MediaModules(queueServer_, MP_PROCESS_NAME));
        OnTask([&] {
            for (const char* name : {"libnuvi_mediacontrol_channels_rtp.so", "libnuvi_mediacontrol_codecs_mouse.so",
                                     "libnuvi_mediacontrol_stream_mouse.so"}) {
                EXPECT_EQ(0, modules_->RegisterModule(name)) << name << Log::Dump();
            }
        });
    }
    ~World()
    {
        OnTask([&] {
            for (int type : {kMouseDec, kMouseEnc, kVideoDec}) {
                for (ZOrizaStream* stream : ZOrizaStream::GetStream(type)) {
                    stream->Release();
                }
            }
            modules_->UnregisterModule();
        });
        RegisterSyncFunction(nullptr);
        task_.reset();
        (void)OsShmAdvancedQueueDeinit("mouse stream channel test");
    }

    static nuvi::video::EngineAnswer Answer(u32 number)
    {
        nuvi::video::EngineAnswer a;
        a.status = 0;
        const u8* p = reinterpret_cast<const u8*>(&number);
        a.reply.assign(p, p + sizeof(number));
        return a;
    }

    // Runs fn on the server task and waits until it ran.
    void OnTask(const std::function<void()>& fn)
    {
        mc_test::Event done;
        task_->PostJob([&] {
            fn();
            done.Set();
        });
        EXPECT_TRUE(done.Wait(std::chrono::seconds(30)));
    }

    nuvi::video::VideoEngineStandin& Engine() { return *engine_; }

private:
    std::string queueServer_;
    std::unique_ptr<nuvi::video::VideoEngineStandin> engine_;
    std::unique_ptr<mc_test::ServerTask> task_;
    std::unique_ptr<MediaModules> modules_;
};

class MouseStreamChannelTest : public ::testing::Test {
protected:
    void InChild(const std::function<void(World&)>& body)
    {
        nuvi::testing::ExpectChildPasses([&] {
            alarm(120);
            World world(tmp_);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            body(world);
        });
    }

    // Applies the parameters to the stream's channel, as the server does.
    static unsigned Apply(RtpChannel& channel, const std::string& json)
    {
        std::unique_ptr<RtpParameters> p = channel.NewParameters();
        EXPECT_EQ(0, p->InitMembers(json)) << json;
        return channel.UpdateToRtpChannel(*p);
    }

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
            EXPECT_TRUE(QueueExists(queue));

            const uint16_t local = FreePortPair();
            ASSERT_EQ(0u, Apply(*channel, ChannelJson(local, 9))) << Log::Dump();
            strmNo = channel->GetStrmNo();
            EXPECT_EQ(static_cast<unsigned>(MP_SESSION_AUX), MediaKind(strmNo)) << std::hex << strmNo;
            EXPECT_EQ(static_cast<unsigned>(MP_DIR_SEND), Direction(strmNo)) << std::hex << strmNo;
            EXPECT_LT(Slot(strmNo), 255u);
            EXPECT_TRUE(ServerHasStream(strmNo));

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
            EXPECT_FALSE(ServerHasStream(strmNo));
            EXPECT_FALSE(QueueExists(queue));
        });
    });
}

TEST_F(MouseStreamChannelTest, CursorPacketsOfARunningSendStreamLeaveByUdpForTheFarEnd)
{
    InChild([](World& w) {
        UdpPeer far;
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
            ASSERT_EQ(0u, Apply(*channel, ChannelJson(FreePortPair(), far.Port()))) << Log::Dump();
            stream->Start();
            ASSERT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << Log::Dump();
        });
        ASSERT_NE(nullptr, stream);
        ASSERT_TRUE(WriteCursorPacket(queue, 0x1234));
        const std::vector<u8> got = far.Receive(5000);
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
            const uint16_t local = FreePortPair();
            ASSERT_EQ(0u, Apply(*channel, ChannelJson(local, 9))) << Log::Dump();
            const unsigned strmNo = channel->GetStrmNo();
            EXPECT_EQ(static_cast<unsigned>(MP_SESSION_VIDEO), MediaKind(strmNo)) << std::hex << strmNo;
            EXPECT_EQ(static_cast<unsigned>(MP_DIR_RECV), Direction(strmNo)) << std::hex << strmNo;
            stream->Start();
            EXPECT_EQ(ZOrizaStream::RUNNING, stream->RunStatus()) << Log::Dump();
            EXPECT_EQ(ZOrizaControl::RUNNING, channel->ControlStatus());
            stream->Stop();
            stream->Release();
            EXPECT_FALSE(ServerHasStream(strmNo));
        });
    });
}

}  // namespace
