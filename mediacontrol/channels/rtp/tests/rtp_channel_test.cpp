// RTP channel controls of the loaded module against the real media-process
// server in the same process: each case runs in a forked child (the message
// system and the client's event task are process-wide) with the server's
// message and stream tasks, a queue server, and the module loaded as the
// media-control server loads it. What the server holds is read back through
// its own requests (a stream of a user answers GetStatistics with 0).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_queue.h"
#include "os_timer.h"
#include "rtp_channel.h"
#include "rtp_channel_manager.h"

extern "C" int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);

namespace {

using codec_test::PeerMedia;
const unsigned kVideoEncoder = 0x2020000u;
const unsigned kT120 = 0x3010000u;

// The media logger's lines of the child; printed when a case fails.
class ChannelLog {
public:
    static void Start()
    {
        MediaLogger::LogInit(Record);
        ::testing::UnitTest::GetInstance()->listeners().Append(new Dumper);
    }
    static bool Logged(const std::string& line) { return Count(line) > 0; }
    static size_t Count(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(Mutex());
        return static_cast<size_t>(std::count(Lines().begin(), Lines().end(), line));
    }
    static bool LoggedStartingWith(const std::string& start)
    {
        std::lock_guard<std::mutex> guard(Mutex());
        return std::any_of(Lines().begin(), Lines().end(),
                           [&](const std::string& l) { return l.compare(0, start.size(), start) == 0; });
    }

private:
    class Dumper : public ::testing::EmptyTestEventListener {
        void OnTestPartResult(const ::testing::TestPartResult& result) override
        {
            if (!result.failed()) {
                return;
            }
            std::lock_guard<std::mutex> guard(Mutex());
            for (const std::string& l : Lines()) {
                fprintf(stderr, "  log: %s\n", l.c_str());
            }
            Lines().clear();
        }
    };
    static void Record(MediaLogger::Level, const char*, const char*, int, const char* text)
    {
        std::lock_guard<std::mutex> guard(Mutex());
        Lines().push_back(text);
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

// The server answers GetStatistics for a stream of one of its users.
bool ServerHasStream(unsigned strmNo)
{
    StreamStatistics s;
    memset(&s, 0, sizeof(s));
    return NuvzOrizaProcessGetStatistics(strmNo, &s) == MP_RESULT_OK;
}

// The media-control side of one child: the loaded module's manager and the
// peers whose queues the channels take.
struct World {
    RtpChannelManager* manager = nullptr;
    std::string queueServer;
    PeerMedia encoderMedia{static_cast<int>(kVideoEncoder)};

    // A new channel control as a stream opens it.
    RtpChannel* Open()
    {
        MediaControl* control = manager->OpenControlById(0);
        return control == nullptr ? nullptr : manager->GetChannel(*control);
    }
    // A shared-memory queue of the channel's own kind.
    unsigned Queue(RtpChannel& channel)
    {
        unsigned id = 0;
        EXPECT_EQ(0, channel.CreateQueue(id));
        return id;
    }
    // The codec's queue connected to the channel.
    void Connect(RtpChannel& channel, std::vector<unsigned> queues)
    {
        channel.ConnectQueue(queues, encoderMedia.Control());
    }
    // A channel of type and direction with a queue and the JSON applied.
    RtpChannel* Configured(int type, int direction, const std::string& json, unsigned* result = nullptr)
    {
        RtpChannel* channel = Open();
        if (channel == nullptr) {
            return nullptr;
        }
        channel->SetChannType(static_cast<RtpParameters::ChannelType>(type));
        channel->SetDirection(static_cast<RtpParameters::Dir>(direction));
        Connect(*channel, {Queue(*channel), 0});
        unsigned r = Apply(*channel, json);
        if (result != nullptr) {
            *result = r;
        }
        return channel;
    }
    unsigned Apply(RtpChannel& channel, const std::string& json)
    {
        std::unique_ptr<RtpParameters> p = channel.NewParameters();
        EXPECT_EQ(0, p->InitMembers(json)) << json;
        return channel.UpdateToRtpChannel(*p);
    }
    void Close(RtpChannel& channel) { manager->CloseControl(channel); }
};

class RtpChannelTest : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;

    void InWorld(const std::function<void(World&)>& body)
    {
        nuvi::testing::ExpectChildPasses([&] {
            alarm(120);
            ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
            ASSERT_EQ(0u, OsMsgInit(MP_PROCESS_NAME));
            ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
            ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
            std::thread([] { KeymServerTaskMain(nullptr); }).detach();
            char version[32];
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
            World world;
            world.queueServer = nuvi::testing::UniqueName("rtpq");
            ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(world.queueServer.c_str()));
            ChannelLog::Start();
            // The test thread stands in for the media-control server task.
            RegisterSyncFunction([](const SyncCallback& callback) {
                return SyncCallback::IsAvailableAndExecute(callback.RunId()) ? 0 : 1;
            });
            pthread_t msgTask;
            pthread_t streamTask;
            ASSERT_EQ(0, pthread_create(&msgTask, nullptr, MediaProcessMsgTask, nullptr));
            ASSERT_EQ(0, pthread_create(&streamTask, nullptr, MediaProcessStreamTask, nullptr));
            ASSERT_TRUE(nuvi::testing::WaitFor([] {
                StreamStatistics s;
                return NuvzOrizaProcessGetStatistics(MP_STRM_NO(1, 1, 0), &s) == MP_RESULT_NO_USER;
            }));
            ModuleInterface::LoadInf load;
            load.shmServer = world.queueServer;
            ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
            world.manager = static_cast<RtpChannelManager*>(Media::GetRegisterMedia(RTP_CHANNEL_MEDIA_ID));
            ASSERT_NE(nullptr, world.manager);
            ASSERT_EQ(world.manager, RtpChannelManager::GetInstance());
            ASSERT_TRUE(ChannelLog::Logged("MediaProcess:" + world.queueServer + " init succeed!"));
            body(world);
            if (::testing::Test::HasFailure()) {
                for (const std::string& f : nuvi::testing::DirEntries(tmp.path())) {
                    fprintf(stderr, "== %s\n%s\n", f.c_str(), nuvi::testing::ReadFile(tmp.file(f)).c_str());
                }
            }
        });
    }
};

// A UDP port of 127.0.0.1 that was free a moment ago, whose next port is
// free too (the RTCP side binds there).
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

// True when the UDP port of 127.0.0.1 is taken.
bool PortTaken(uint16_t port)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool taken = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0;
    close(s);
    return taken;
}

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
    if (local == 0) {
        local = FreePortPair();
    }
    return "{\"userContextId\":" + std::to_string(user) +
           ",\"payload\":96,\"sample\":90000,\"maxLineBandwidth\":8000,\"maxChannelBandwidth\":4000,"
           "\"maxSessionBandwidth\":4000," +
           Address("localRtp", local) + "," + Address("localRtcp", static_cast<uint16_t>(local + 1)) + "," +
           Address("remoteRtp", remote) + "," + Address("remoteRtcp", static_cast<uint16_t>(remote + 1)) + extra +
           "}";
}

TEST_F(RtpChannelTest, TypeDirectionUserAndQueueMakeTheStreamOfTheSlot)
{
    InWorld([](World& w) {
        std::vector<RtpChannel*> first;
        for (int i = 0; i < 5; i++) {
            first.push_back(w.Open());
            ASSERT_NE(nullptr, first.back());
        }
        RtpChannel* channel = w.Open();
        ASSERT_NE(nullptr, channel);
        ASSERT_EQ(5u, channel->GetChannelId() & 0xffu);
        EXPECT_EQ(ZOrizaControl::CREATED, channel->ControlStatus());
        channel->SetChannType(RtpParameters::VIDEO_CHAN);
        channel->SetDirection(RtpParameters::SEND);
        w.Connect(*channel, {w.Queue(*channel), 0});
        EXPECT_EQ(0u, channel->GetStrmNo());  // no user context yet
        EXPECT_EQ(0u, w.Apply(*channel, ChannelJson(1)));

        EXPECT_EQ(0x010105u, channel->GetStrmNo());
        EXPECT_NE(RTP_CHANNEL_INVALID_USER, channel->GetStrmUser());
        EXPECT_TRUE(ServerHasStream(0x010105u));
        w.Close(*channel);
        EXPECT_FALSE(ServerHasStream(0x010105u));
    });
}

}  // namespace
