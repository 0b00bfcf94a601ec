#include "media_services_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "nuvi_om_config.h"
#include "nuvi_testing_services.h"
#include "om_log_client.h"
#include "os_msg.h"

namespace mc_test {

using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WriteFile;

const char kLogName[] = "MediaControl.log";

namespace {

const char kBootProc[] = "sysctrl";
const char kLogModule[] = "MediaCtlTest";

ServerTask *g_server = nullptr;

}  // namespace

void StageRoot(const TempDir &tmp, const std::string &defaults)
{
    const std::string shipped = ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml");
    ASSERT_FALSE(shipped.empty());
    nuvi::testing::StageConfigFiles(tmp, defaults.empty() ? shipped : defaults);
    ASSERT_NE(std::string::npos, ReadFile(tmp.file("cfg/om/log_config.xml")).find(kLogName));
}

uint16_t StartServices(const TempDir &tmp, bool withConfig)
{
    // before any service thread can run a callback
    g_server = new ServerTask();  // kept to the child's end: service threads outlive this call
    RegisterSyncFunction(g_server->Executor());

    std::string error;
    EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, kBootProc, nullptr, &error)) << error;
    EXPECT_TRUE(nuvi::testing::StartLogServer());
    EXPECT_EQ(0u, NuviOmLogClientInit(kLogModule, sizeof(kLogModule) - 1));
    NuviOmLogCreateRecord record{};
    record.maxRecordLength = 512;
    record.fileNum = 6;
    record.fileSize = 3145728;
    std::memcpy(record.logName, kLogName, sizeof(kLogName));
    u16 logId = 0;
    EXPECT_EQ(0u, NuviOmLogCreateLog(&record, &logId));
    if (withConfig) {
        EXPECT_TRUE(nuvi::testing::StartConfigServer());
    }
    return logId;
}

ServerTask &Server() { return *g_server; }

std::string LogText(const TempDir &tmp, uint16_t logId)
{
    std::string text;
    EXPECT_TRUE(nuvi::testing::LogTextOnceWritten(tmp.file("logs"), logId, kLogName, &text))
        << "marker never reached " << kLogName;
    return text;
}

}  // namespace mc_test
