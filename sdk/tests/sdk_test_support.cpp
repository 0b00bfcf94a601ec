#include "sdk_test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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
#include "pontivar_sdk_log.h"

namespace sdk_test {

using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

namespace {
// The process name the service boot gives the services' host.
const char kBootProc[] = "sysctrl";
}  // namespace

void StageRoots(const TempDir &tmp)
{
    for (const char *d : { "cfg", "cfg/om", "store", "data", "mnt", "logs" }) {
        ASSERT_EQ(0, mkdir(tmp.file(d).c_str(), 0700)) << d;
    }
    // The shipped configuration: share keys with their ranges, the SDK's named log.
    for (const char *f : { "config_default.xml", "config_capability.xml", "log_config.xml" }) {
        std::string shipped = ReadFile(std::string(NUVI_SOURCE_DIR "/config/om/") + f);
        ASSERT_FALSE(shipped.empty()) << f;
        WriteFile(tmp.file("cfg") + "/om/" + f, shipped);
    }
}

void StartServices(const TempDir &tmp, bool withConfig)
{
    ASSERT_EQ(0, chdir(tmp.path().c_str()));
    setenv("NUVI_DATA_ROOT", tmp.file("data").c_str(), 1);
    setenv("NUVI_MNT_ROOT", tmp.file("mnt").c_str(), 1);
    std::string cfg = tmp.file("cfg") + "/";
    std::string store = tmp.file("store") + "/";
    ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1)));
    ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(store.c_str(), static_cast<u32>(store.size() + 1)));
    ASSERT_EQ(0u, OsMsgInit(kBootProc));

    NuviOmLogForceProperties props{};
    props.logLevel = PONTIVAR_SDK_LOG_DEBUG;
    std::string logs = tmp.file("logs");
    ASSERT_LT(logs.size(), sizeof(props.logDir));
    std::strcpy(props.logDir, logs.c_str());
    OsMemFree(OsMemMalloc(16));
    ASSERT_EQ(0u, NuviOmLogForceSetProperties(&props));
    ASSERT_EQ(0u, OsTmrManagerInit(0, 10000, 0));
    std::thread([] { NuviLogTaskMain(nullptr); }).detach();
    char version[64];
    ASSERT_TRUE(WaitFor([&] {
        static const char name[] = PONTIVAR_SDK_LOG_MODULE_NAME;
        return NuviOmLogClientInit(name, sizeof(name) - 1) == 0 && NuviOmLogGetVersion(version, 16) == 0;
    }));
    PontivarLogStart();
    ASSERT_NE(0, PontivarLogModuleId());
    if (withConfig) {
        std::thread([] { NuviConfigTaskMain(nullptr); }).detach();
        ASSERT_TRUE(WaitFor([&] { return NuviOmConfigGetVersion(version, sizeof(version)) == 0; }));
    }
}

std::string SdkLogFile(const TempDir &tmp)
{
    return tmp.file("logs") + "/nuvilog/logout/" PONTIVAR_SDK_LOG_FILE_NAME;
}

std::string SdkLogText(const TempDir &tmp)
{
    static unsigned markers = 0;
    std::string marker = "sdk log marker " + std::to_string(++markers);
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "%s", marker.c_str());
    std::string text;
    (void)WaitFor(
        [&] {
            if (GetLogNodeCount() != 0 || NuviOmLogSaveCreateLog(PontivarLogModuleId()) != 0) {
                return false;
            }
            text = ReadFile(SdkLogFile(tmp));
            return text.find(marker) != std::string::npos;
        },
        std::chrono::seconds(10));
    return text;
}

}  // namespace sdk_test
