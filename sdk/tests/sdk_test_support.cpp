/*
 * Lays out the folders and configuration the facade's tests need, starts the services on them, and
 * reads the facade's log file back. StageRoots comes first, because StartServices expects its
 * folders to be in place. SdkLogText comes last: it writes through the log module that
 * StartServices starts. A failed ASSERT leaves just the function it stands in, so a caller runs on
 * unless it checks for the failure.
 */
#include "sdk_test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "nuvi_om_config.h"
#include "nuvi_testing_services.h"
#include "om_log_client.h"
#include "os_msg.h"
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
    // A parent stands before its child, since mkdir makes one level at a time.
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
    std::string error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, kBootProc, nullptr, &error)) << error;
    ASSERT_TRUE(nuvi::testing::StartLogServer());
    char version[64];
    // The client's start is tried again together with a version query, so the wait ends once the
    // server really answers.
    ASSERT_TRUE(WaitFor([&] {
        static const char name[] = PONTIVAR_SDK_LOG_MODULE_NAME;
        return NuviOmLogClientInit(name, sizeof(name) - 1) == 0 && NuviOmLogGetVersion(version, 16) == 0;
    }));
    PontivarLogStart();
    ASSERT_NE(0, PontivarLogModuleId());
    if (withConfig) {
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
    }
}

std::string SdkLogFile(const TempDir &tmp)
{
    return tmp.file("logs") + "/nuvilog/logout/" PONTIVAR_SDK_LOG_FILE_NAME;
}

std::string SdkLogText(const TempDir &tmp)
{
    static unsigned markers = 0;
    // The number makes each call's marker new, so a marker left by an earlier call cannot end the
    // wait early.
    std::string marker = "sdk log marker " + std::to_string(++markers);
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "%s", marker.c_str());
    std::string text;
    (void)WaitFor(
        [&] {
            // The client's queue must be empty before the save is asked for, or the file could be
            // saved without the marker.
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
