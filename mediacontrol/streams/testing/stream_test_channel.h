// The media-process side of the stream module tests that run with the real
// RTP channel module: a forked child per case whose message system is the
// server's "MediaProcess", with the key-management stand-in, a shared-memory
// queue server, the media-process server's two tasks, a stand-in of the
// media-control server task (the SyncCallback executor) and the module
// manager; channel parameters on loopback ports, a UDP far end, and what
// the server and the queue service hold.
#ifndef STREAM_TEST_CHANNEL_H
#define STREAM_TEST_CHANNEL_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keym_server.h"
#include "media_modules.h"
#include "media_rtp_parameters.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "mediaprocess_client.h"
#include "mediaprocess_msg.h"
#include "mediaprocess_server.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_queue.h"
#include "os_timer.h"
#include "rtp_channel.h"
#include "rtp_test_ports.h"
#include "server_task_standin.h"
#include "codec_log_lines.h"

namespace stream_test {

// Whether the message system has a task of that name.
inline bool TaskRegistered(const char* name)
{
    std::vector<char> text(1 << 16, '\0');
    u32 length = static_cast<u32>(text.size() - 1);
    (void)SimpleMsgGetAllMsgInfo(name, text.data(), &length);
    text.back() = '\0';
    return strstr(text.data(), ("Total:task[" + std::string(name) + "]").c_str()) != nullptr;
}

inline bool QueueExists(unsigned queueId)
{
    OsShmQueInfo info;
    memset(&info, 0, sizeof(info));
    return queueId != 0 && OSShmAdvancedGetQueinfoByID(queueId, &info) == 0;
}

// The server answers GetStatistics for a stream of one of its users.
inline bool ServerHasStream(unsigned strmNo)
{
    StreamStatistics s;
    memset(&s, 0, sizeof(s));
    return NuvzOrizaProcessGetStatistics(strmNo, &s) == MP_RESULT_OK;
}

// The fields of a media-process stream number.
inline unsigned Slot(unsigned strmNo) { return strmNo & 0xFFu; }
inline unsigned Direction(unsigned strmNo) { return (strmNo >> 8) & 0xFFu; }
inline unsigned MediaKind(unsigned strmNo) { return strmNo >> 16; }

using rtptest::FreePortPair;

inline std::string Address(const char* key, uint16_t port)
{
    return std::string("\"") + key + "\":{\"addressStr\":\"127.0.0.1\",\"port\":" + std::to_string(port) + "}";
}

// A channel's parameters as a share sends them, on loopback ports.
inline std::string ChannelJson(uint16_t local, uint16_t remote)
{
    return "{\"userContextId\":0,\"payload\":96,\"sample\":90000,\"maxLineBandwidth\":8000,"
           "\"maxChannelBandwidth\":4000,\"maxSessionBandwidth\":4000," +
           Address("localRtp", local) + "," + Address("localRtcp", static_cast<uint16_t>(local + 1)) + "," +
           Address("remoteRtp", remote) + "," + Address("remoteRtcp", static_cast<uint16_t>(remote + 1)) + "}";
}

// Applies the parameters to a stream's channel, as the server does.
inline unsigned Apply(RtpChannel& channel, const std::string& json)
{
    std::unique_ptr<RtpParameters> p = channel.NewParameters();
    EXPECT_EQ(0, p->InitMembers(json)) << json;
    return channel.UpdateToRtpChannel(*p);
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

// The media-process side of one child; a derived world adds its codec
// peers and loads its modules with Load.
class ChannelWorld {
public:
    explicit ChannelWorld(const nuvi::testing::TempDir& tmp)
    {
        codec_test::LogLines::Start();
        EXPECT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        EXPECT_EQ(0u, OsMsgInit(MP_PROCESS_NAME));
        EXPECT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        EXPECT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
        std::thread([] { KeymServerTaskMain(nullptr); }).detach();
        char version[32];
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
        const char* server = OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("scq").c_str());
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
    }
    virtual ~ChannelWorld()
    {
        Unload();
        RegisterSyncFunction(nullptr);
        task_.reset();
        (void)OsShmAdvancedQueueDeinit("stream channel test");
    }
    ChannelWorld(const ChannelWorld&) = delete;
    ChannelWorld& operator=(const ChannelWorld&) = delete;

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
    const std::string& QueueServer() const { return queueServer_; }

protected:
    // Loads the modules by name on the server task.
    void Load(std::initializer_list<const char*> names)
    {
        OnTask([&] {
            for (const char* name : names) {
                EXPECT_EQ(0, modules_->RegisterModule(name)) << name << codec_test::LogLines::Dump();
            }
        });
    }
    // Unloads every module on the server task; a derived world calls it
    // before its own peers go.
    void Unload()
    {
        OnTask([&] { modules_->UnregisterModule(); });
    }
    // Releases the streams of those types on the server task.
    void ReleaseStreams(std::initializer_list<int> types)
    {
        OnTask([&] {
            for (int type : types) {
                for (ZOrizaStream* stream : ZOrizaStream::GetStream(type)) {
                    stream->Release();
                }
            }
        });
    }

private:
    std::string queueServer_;
    std::unique_ptr<mc_test::ServerTask> task_;
    std::unique_ptr<MediaModules> modules_;
};

// Runs body in a forked child with a fresh world; the child fails the test
// when any expectation in it failed.
template <class World> void InWorldChild(const nuvi::testing::TempDir& tmp, const std::function<void(World&)>& body)
{
    nuvi::testing::ExpectChildPasses([&] {
        alarm(120);
        World world(tmp);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        body(world);
    });
}

}  // namespace stream_test

#endif  // STREAM_TEST_CHANNEL_H
