#include "pc_media_test_support.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "media_logger.h"
#include "media_modules.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_session.h"

namespace pc_test {
namespace {

std::mutex g_lock;
std::vector<std::string> g_lines;  // guarded by g_lock

void Record(MediaLogger::Level, const char *, const char *, int, const char *text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.emplace_back(text);
}

}  // namespace

void RecordServerLog()
{
    MediaLogger::LogInit(Record);
}

void ClearServerLog()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.clear();
}

std::vector<std::string> ServerLogLines(const std::string &prefix)
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<std::string> out;
    for (const std::string &line : g_lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(line.substr(prefix.size()));
        }
    }
    return out;
}

bool ServerLogHas(const std::string &text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const std::string &line : g_lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool WaitServerLog(const std::string &text, std::chrono::milliseconds bound)
{
    return nuvi::testing::WaitFor([&] { return ServerLogHas(text); }, bound);
}

bool SetDeviceTestSetting(const char *name, unsigned value)
{
    std::string path = MediaLibraryFolder() + "/libnuvi_mcsrv_device.so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    auto set = reinterpret_cast<void (*)(const char *, unsigned)>(dlsym(handle, "nuvi_mcsrv_device_set"));
    dlclose(handle);  // the server keeps the module loaded
    if (set == nullptr) {
        return false;
    }
    set(name, value);
    return true;
}

bool InitSessionRecords()
{
    bool ok = StartLogServer();
    EXPECT_TRUE(ok) << "log server";
    if (ok) {
        (void)ProjectionClientLogInit();
        ok = ProjectionClientCfgInit() == 0 && ProjectionClientTcpInit() == 0 && ProjectionClientInitHttps() == 0;
        EXPECT_TRUE(ok) << "session records";
    }
    return ok;
}

void GiveSessionKey()
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    ASSERT_NE(record, nullptr);
    for (ProjectionClientKeySet *set : {&record->mediaKey, &record->updateKey}) {
        std::memset(set, 0, sizeof(*set));
        std::memset(set->key0, 'k', 32);
        std::memset(set->iv, 'v', 16);
    }
}

}  // namespace pc_test
