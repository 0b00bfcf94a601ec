/*
 * Keeps the media-control server's log lines in one mutex-guarded list that tests search, and puts
 * the client into states a share needs. Lines enter through the callback handed to MediaLogger and
 * are read back under the same lock, so a test learns what the server did by listing or waiting
 * for text. The other helpers reach the loaded device module through its exported symbol, start
 * the client's records in a fixed order, fill the keys in the client's global record and drive a
 * share step by step against an EndpointSession.
 */
#include "pc_media_test_support.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>

#include "media_logger.h"
#include "media_modules.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_log.h"
#include "pc_media.h"
#include "pc_session.h"
#include "pontivar_client.h"

namespace pc_test {
namespace {

std::mutex g_lock;
std::vector<std::string> g_lines;  // guarded by g_lock

// Keeps the text alone; level, file and the other arguments are dropped, so searches and prefixes
// match against the bare message.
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
        // An empty prefix matches every line, which is how ServerLogText gets the whole record. A
        // line shorter than the prefix simply fails to match.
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
    // The lock is taken and released inside each check, so Record can still append while this
    // waits.
    return nuvi::testing::WaitFor([&] { return ServerLogHas(text); }, bound);
}

bool SetDeviceTestSetting(const char *name, unsigned value)
{
    std::string path = MediaLibraryFolder() + "/libnuvi_mcsrv_device.so";
    // RTLD_NOLOAD yields a handle only for a module already in the process, so a setting never
    // lands in a copy this call loaded itself.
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
        // The chain stops at the first step that returns nonzero, so later steps never run on top
        // of a failed one.
        ok = ProjectionClientCfgInit() == 0 && ProjectionClientTcpInit() == 0 && ProjectionClientInitHttps() == 0;
        EXPECT_TRUE(ok) << "session records";
    }
    return ok;
}

void GiveSessionKey()
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_NE(record, nullptr);
    for (ProjectionClientKeySet *set : {&record->mediaKey, &record->updateKey}) {
        // Clearing the whole set first leaves index 0 and every byte not filled below at zero.
        std::memset(set, 0, sizeof(*set));
        std::memset(set->key0, 'k', 32);
        std::memset(set->iv, 'v', 16);
    }
}

std::string ServerLogText()
{
    std::string text;
    for (const std::string &line : ServerLogLines("")) {
        text += line + "\n";
    }
    return text;
}

std::vector<uint8_t> ShareCodecInfo()
{
    std::vector<uint8_t> b(PC_CODEC_INFO_LEN, 0);
    auto put = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            // Least significant byte first: 1920 is 0x780, so offset 52 receives 80 07 00 00.
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    put(0, 2);
    put(4, 85);
    put(8, 8);
    put(16, 30);
    put(20, 4096);
    put(32, 1);
    put(52, 1920);
    put(56, 1080);
    return b;
}

// Only where the endpoint stand-in is linked, as the session itself.
#if __has_include("endpoint_standin.h")
bool PlayToSend(EndpointSession &s, std::chrono::milliseconds bound)
{
    // Each step answers the request the previous one waited for, then waits for the client's next,
    // so the table's order is the order of the exchange.
    const struct {
        const char *step;
        std::function<bool()> done;
    } steps[] = {
        {"token request", [&s, bound] {
             return PontivarPlay() == 0 && s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, bound);
         }},
        {"submission", [&s, bound] {
             return s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0)) &&
                    s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, bound);
         }},
        {"start", [&s, bound] {
             return s.ep().SendPayload(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, ShareCodecInfo())) &&
                    s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX, bound);
         }},
        {"sending", [&s, bound] {
             return s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 0)) &&
                    s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND)) &&
                    s.capture()->WaitNotify(PONTIVAR_ON_PLAY_RESULT, bound) &&
                    nuvi::testing::WaitFor([] { return GetZirStatus() == PC_STATUS_SEND; }, bound);
         }},
    };
    for (const auto &step : steps) {
        if (!step.done()) {
            ADD_FAILURE() << "the share stopped before: " << step.step << "\n" << ServerLogText();
            return false;
        }
    }
    return true;
}
#endif

}  // namespace pc_test
