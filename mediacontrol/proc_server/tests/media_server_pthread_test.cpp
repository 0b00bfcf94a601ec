// The media-control service as the service boot starts it: from a staged,
// signed boot file, with the real log and configuration services, and the
// media-control client initialising against it.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec_peers.h"
#include "media.h"
#include "media_client.h"
#include "media_logger.h"
#include "media_server.h"
#include "media_sync_callback.h"
#include "mediaprocess_client.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"
#include "os_sysctrl_boot.h"
#include "rtp_channel.h"
#include "rtp_channel_manager.h"
#include "rtp_parameters_impl.h"
#include "staged_install.h"

extern "C" void *NuvzOrizaControlTaskMain(void *task);

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

const u32 kMediaEvent = 0x1000001u;
const u32 kServiceStatus = 13u;
const u32 kInitialize = 0x700032u;
const char kWatchTask[] = "mcEventWatch";

// Records the media events broadcast by the server task.
struct EventWatch {
    std::mutex mutex;
    std::string data; // guarded by mutex
    std::atomic<int> count{0};
};
EventWatch g_watch;

u32 WatchHandler(TagMsgBlock *block)
{
    if (block->msgId == kMediaEvent && block->data != nullptr) {
        std::lock_guard<std::mutex> lock(g_watch.mutex);
        g_watch.data.assign(static_cast<const char *>(block->data), block->dataLen);
        g_watch.count++;
    }
    return 0;
}

void StartWatch()
{
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(kWatchTask, 0, WatchHandler));
    std::thread([] { (void)OsMsgTaskRoutineByName(kWatchTask); }).detach();
    OsMsgSubscribeEntry entry;
    memset(&entry, 0, sizeof(entry));
    entry.eventId = kMediaEvent;
    strcpy(entry.procName, "MediaCtlSrvPro");
    strcpy(entry.taskName, "MediaCtlSrvTask");
    strcpy(entry.recvTaskName, kWatchTask);
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(&entry, 1));
}

// Command-log lines of this process, oldest first.
std::string CommandLog() { return MediaLogger::PrintAllCommandLog(0, MediaLogger::COMMAND_LOG_SIZE); }

void StageAndBoot(const TempDir &tmp)
{
    const std::string install = tmp.file("install");
    std::string error;
    ASSERT_TRUE(staged_install::Stage(install, staged_install::kFacadeBootFile, &error)) << error;
    const std::string cfg = install + "/config/";
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "sysctrl", nullptr, &error, cfg)) << error;
    StartWatch();
    ASSERT_EQ(0u, OsSysctrlSystemBoot(cfg.c_str(), static_cast<u32>(cfg.size() + 1)));
}

u32 SendInitialize(u32 *result)
{
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    block.msgId = kInitialize;
    strcpy(block.recvProcName, "MediaCtlSrvPro");
    strcpy(block.recvTaskName, "MediaCtlSrvTask");
    TagMsgBlock *response = nullptr;
    u32 ret = OsMsgSynSend(&block, &response, 3000);
    if (ret == OS_MSG_OK && response != nullptr && response->dataLen == sizeof(u32)) {
        memcpy(result, response->data, sizeof(u32));
    }
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    return ret;
}

TEST(MediaServerTaskTest, BootStartsServiceAndClientInitialises)
{
    ExpectChildPasses([] {
        TempDir tmp;
        StageAndBoot(tmp);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        // The service status went out before the service reported itself created.
        ASSERT_TRUE(WaitFor([] { return g_watch.count.load() > 0; })) << CommandLog();
        std::string data;
        {
            std::lock_guard<std::mutex> lock(g_watch.mutex);
            data = g_watch.data;
        }
        ASSERT_GE(data.size(), 8u);
        u32 event = 0;
        u32 length = 0;
        memcpy(&event, data.data(), 4);
        memcpy(&length, data.data() + 4, 4);
        EXPECT_EQ(kServiceStatus, event);
        ASSERT_EQ(data.size(), 8u + length);
        std::string text(data.data() + 8, length);
        EXPECT_EQ('\0', text.back());
        EXPECT_NE(std::string::npos, text.find("\"status\" : 2")) << text;

        // The service writes its "created" line after the status went out.
        std::string log;
        EXPECT_TRUE(WaitFor([&] {
            log = CommandLog();
            return log.find("OsCreateServiceNotify succeed") != std::string::npos;
        })) << log;
        size_t end = log.find("MediaRunThread");
        size_t created = log.find("OsCreateServiceNotify succeed");
        EXPECT_NE(std::string::npos, end) << log;
        EXPECT_NE(std::string::npos, created) << log;
        EXPECT_LT(end, created);

        EXPECT_EQ(NUVZ_ORIZA_INIT_OK, NuvzOrizaInitialize([](NuvzOrizaEvent, void *) {}));
        // The hosted server answers the client.
        char version[64] = { 0 };
        EXPECT_EQ(0u, NuvzOrizaGetVersion(version, sizeof(version)));
        EXPECT_STREQ("4.1.0.1", version);
    });
}

// Runs fn on the server task and waits until it ran.
bool OnServerTask(const std::function<void()> &fn)
{
    SyncCallback callback;
    callback.SetCallback(fn);
    return callback.Run() == SYNC_CALLBACK_RAN;
}

// Where the line of a service starts in a boot file, npos when it has none.
size_t ServiceLine(const std::string &boot, const std::string &service)
{
    return ("\n" + boot).find("\n" + service + " ");
}

// The shipped boot starts the media-process service before the media-control
// service, whose RTP channel module initialises the media process when it
// registers: that succeeds, and the module's first user gets a stream of the
// media-process server.
TEST(MediaServerTaskTest, TheShippedBootGivesTheFirstRtpChannelUserAStream)
{
    const std::string boot = staged_install::ShippedBootFile();
    ASSERT_NE(std::string::npos, ServiceLine(boot, "MediaProcess")) << boot;
    ASSERT_NE(std::string::npos, ServiceLine(boot, "MediaCtlSrvPro")) << boot;
    EXPECT_LT(ServiceLine(boot, "MediaProcess"), ServiceLine(boot, "MediaCtlSrvPro")) << boot;
    ExpectChildPasses([&] {
        TempDir tmp;
        const std::string install = tmp.file("install");
        std::string error;
        ASSERT_TRUE(staged_install::Stage(install, boot, &error)) << error;
        const std::string cfg = install + "/config/";
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "sysctrl", nullptr, &error, cfg)) << error;
        ASSERT_EQ(0u, OsSysctrlSystemBoot(cfg.c_str(), static_cast<u32>(cfg.size() + 1)));
        ASSERT_TRUE(WaitFor([] { return IsInitialized(); }));
        std::string log = CommandLog();
        EXPECT_EQ(std::string::npos, log.find("MediaProcess init failed")) << log;

        RtpChannelManager *manager = nullptr;
        ASSERT_TRUE(OnServerTask(
            [&] { manager = dynamic_cast<RtpChannelManager *>(Media::GetRegisterMedia(RTP_CHANNEL_MEDIA_ID)); }));
        ASSERT_NE(nullptr, manager) << "the RTP channel module is loaded";
        EXPECT_EQ(manager, RtpChannelManager::GetInstance());

        // A video send channel of user context 0 with its codec's queue, as
        // a video encode stream makes it.
        codec_test::PeerMedia codec(0x2ff0000);
        RtpChannel *channel = nullptr;
        ASSERT_TRUE(OnServerTask([&] {
            ZOrizaControl *control = manager->OpenControl(0);
            channel = control != nullptr ? manager->GetChannel(*control) : nullptr;
            if (channel == nullptr) {
                return;
            }
            unsigned queue = 0;
            EXPECT_EQ(0, channel->CreateQueue(queue));
            std::vector<unsigned> queues{queue, 0};
            channel->ConnectQueue(queues, codec.Control());
            RtpParametersImpl p;
            EXPECT_EQ(0, p.InitMembers("{\"userContextId\": 0, \"type\": 1, \"direction\": 1}"));
            channel->SetParam(p);
        }));
        ASSERT_NE(nullptr, channel);
        const unsigned strmNo = channel->GetStrmNo();
        EXPECT_EQ(MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, channel->GetChannelId()), strmNo) << CommandLog();
        StreamStatistics stats;
        memset(&stats, 0, sizeof(stats));
        EXPECT_EQ(0u, NuvzOrizaProcessGetStatistics(strmNo, &stats)) << "the media-process server holds the stream";
        ASSERT_TRUE(OnServerTask([&] { manager->CloseControl(*channel); }));
        EXPECT_NE(0u, NuvzOrizaProcessGetStatistics(strmNo, &stats));
    });
}

// The log service alone, so that the task's lines reach the command log.
void StartLogService(const TempDir &tmp)
{
    const std::string install = tmp.file("install");
    std::string error;
    ASSERT_TRUE(staged_install::Stage(install, staged_install::kFacadeBootFile, &error)) << error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "MediaCtlSrvPro", nullptr, &error, install + "/config/"))
        << error;
    ASSERT_TRUE(nuvi::testing::StartLogServer());
}

TEST(MediaServerTaskTest, FailedCreatedNoticeIsLoggedAndTaskServes)
{
    ExpectChildPasses([] {
        TempDir tmp;
        StartLogService(tmp);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        // No service controller runs: the created notice cannot be delivered.
        std::thread([] { NuvzOrizaControlTaskMain(nullptr); }).detach();
        u32 result = 1;
        ASSERT_TRUE(WaitFor([&] { return SendInitialize(&result) == OS_MSG_OK && result == 0; }));
        ASSERT_TRUE(WaitFor([] { return CommandLog().find("OsCreateServiceNotify fail ret") != std::string::npos; }));
        std::string log = CommandLog();
        EXPECT_EQ(log.find("OsCreateServiceNotify fail ret"), log.rfind("OsCreateServiceNotify fail ret"));
        EXPECT_EQ(std::string::npos, log.find("media server run end!"));
    });
}

}  // namespace
