// The media-control service as the service boot starts it: from a staged,
// signed boot file, with the real log and configuration services, and the
// media-control client initialising against it.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "media_client.h"
#include "media_logger.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"
#include "os_sysctrl_boot.h"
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

        std::string log = CommandLog();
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
