#include "media_services_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "nuvi_om_config.h"
#include "om_config_server.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_timer.h"

namespace mc_test {

using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

const char kLogName[] = "MediaControl.log";

namespace {

const char kBootProc[] = "sysctrl";
const char kLogModule[] = "MediaCtlTest";
const u32 kDebugLevel = 4;

ServerTask *g_server = nullptr;

}  // namespace

void StageRoot(const TempDir &tmp, const std::string &defaults)
{
    for (const char *d : { "cfg", "cfg/om", "store", "data", "mnt", "logs" }) {
        ASSERT_EQ(0, mkdir(tmp.file(d).c_str(), 0700)) << d;
    }
    for (const char *f : { "config_default.xml", "config_capability.xml", "log_config.xml" }) {
        std::string text = ReadFile(std::string(NUVI_SOURCE_DIR "/config/om/") + f);
        ASSERT_FALSE(text.empty()) << f;
        if (std::strcmp(f, "config_default.xml") == 0 && !defaults.empty()) {
            text = defaults;
        }
        // the named log, unless the shipped file lists it already
        if (std::strcmp(f, "log_config.xml") == 0 &&
            text.find(std::string("<name>") + kLogName + "</name>") == std::string::npos) {
            size_t end = text.find("</modules>");
            ASSERT_NE(std::string::npos, end);
            text.insert(end, std::string("<log><name>") + kLogName +
                                 "</name><maxSize>512</maxSize><fileNum>6</fileNum><fileSize>3145728</fileSize></log>\n");
        }
        WriteFile(tmp.file("cfg/om/") + f, text);
    }
}

uint16_t StartServices(const TempDir &tmp, bool withConfig)
{
    // before any service thread can run a callback
    g_server = new ServerTask();  // kept to the child's end: service threads outlive this call
    RegisterSyncFunction(g_server->Executor());

    EXPECT_EQ(0, chdir(tmp.path().c_str()));
    setenv("NUVI_DATA_ROOT", tmp.file("data").c_str(), 1);
    setenv("NUVI_MNT_ROOT", tmp.file("mnt").c_str(), 1);
    std::string cfg = tmp.file("cfg") + "/";
    std::string store = tmp.file("store") + "/";
    EXPECT_EQ(0u, NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1)));
    EXPECT_EQ(0u, NuviOmCustUtilSetStoragePath(store.c_str(), static_cast<u32>(store.size() + 1)));
    EXPECT_EQ(0u, OsMsgInit(kBootProc));

    NuviOmLogForceProperties props{};
    props.logLevel = kDebugLevel;
    std::string logs = tmp.file("logs");
    EXPECT_LT(logs.size(), sizeof(props.logDir));
    std::strncpy(props.logDir, logs.c_str(), sizeof(props.logDir) - 1);
    OsMemFree(OsMemMalloc(16));
    EXPECT_EQ(0u, NuviOmLogForceSetProperties(&props));
    EXPECT_EQ(0u, OsTmrManagerInit(0, 10000, 0));
    std::thread([] { NuviLogTaskMain(nullptr); }).detach();
    char version[64];
    EXPECT_TRUE(WaitFor([&] {
        return NuviOmLogClientInit(kLogModule, sizeof(kLogModule) - 1) == 0 && NuviOmLogGetVersion(version, 16) == 0;
    }));
    NuviOmLogCreateRecord record{};
    record.maxRecordLength = 512;
    record.fileNum = 6;
    record.fileSize = 3145728;
    std::memcpy(record.logName, kLogName, sizeof(kLogName));
    u16 logId = 0;
    EXPECT_EQ(0u, NuviOmLogCreateLog(&record, &logId));
    if (withConfig) {
        std::thread([] { NuviConfigTaskMain(nullptr); }).detach();
        EXPECT_TRUE(WaitFor([&] { return NuviOmConfigGetVersion(version, sizeof(version)) == 0; }));
    }
    return logId;
}

ServerTask &Server() { return *g_server; }

std::string LogText(const TempDir &tmp, uint16_t logId)
{
    static unsigned markers = 0;
    std::string marker = "log marker " + std::to_string(++markers);
    NuviOmLogModuleLogRecord(NUVI_OM_LOG_LEVEL_ERROR, logId, "test", 4, __LINE__, "%s", marker.c_str());
    std::string path = tmp.file("logs") + "/nuvilog/logout/" + kLogName;
    std::string text;
    EXPECT_TRUE(WaitFor([&] {
        if (GetLogNodeCount() != 0 || NuviOmLogSaveCreateLog(logId) != 0) {
            return false;
        }
        text = ReadFile(path);
        return text.find(marker) != std::string::npos;
    })) << "marker never reached " << path;
    return text;
}

size_t Count(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        n++;
    }
    return n;
}

}  // namespace mc_test
