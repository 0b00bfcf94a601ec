// The audio server booted where no audio engine is installed: a copy of
// libnuvi_audio.so in a library folder of its own, without the engine
// beside it (the other libraries are linked there), started through its
// task main. The program does not link libnuvi_audio, so the copy is the
// only server in the process; it is reached through its messages and the
// real audio client.
//
// Without the engine the device queries are answered at once with
// AUD_ERR_NO_ENGINE, the setup is retried after waits that double up to
// their cap (the heartbeat ticks are driven here; the timer engine ticks
// once a second, so the server's own 50-tick timer stays silent), and the
// absence is one line of "Audio.log".
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_bridge.h"
#include "audio_msg.h"
#include "aud_layer_internal.h"
#include "nuvi_audio.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "os_log.h"
#include "os_timer.h"

namespace {

using nuvi::testing::BuildLibDir;
using nuvi::testing::Count;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

// Far below the client's 10 s wait: a query that waits on the engine fails.
constexpr std::chrono::seconds kAtOnce{2};

// libnuvi_audio.so copied into lib/ of a folder of its own, every other
// library of the build linked beside it but the engine.
class ServerWithoutEngine {
public:
    explicit ServerWithoutEngine(const TempDir &tmp) : lib_(tmp.file("install/lib"))
    {
        std::error_code made;
        std::filesystem::create_directories(lib_, made);
        EXPECT_FALSE(made) << made.message();
        const std::string from = BuildLibDir();
        DIR *dir = opendir(from.c_str());
        if (dir == nullptr) {
            ADD_FAILURE() << "no library folder " << from;
            return;
        }
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.find(".so") == std::string::npos || name.rfind("libnuvi_audio", 0) == 0) {
                continue;
            }
            EXPECT_EQ(0, symlink((from + "/" + name).c_str(), (lib_ + "/" + name).c_str())) << name;
        }
        closedir(dir);
        std::error_code copied;
        std::filesystem::copy_file(from + "/libnuvi_audio.so", lib_ + "/libnuvi_audio.so", copied);
        EXPECT_FALSE(copied) << copied.message();
        handle_ = dlopen((lib_ + "/libnuvi_audio.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(nullptr, handle_) << dlerror();
    }

    template <typename F> F Get(const char *name)
    {
        void *symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
        EXPECT_NE(nullptr, symbol) << name;
        return reinterpret_cast<F>(symbol);
    }

    // MSG_RETRY_SETUP_ENGINE posts the control task has taken, from its recorder.
    size_t Retries()
    {
        static auto info = Get<u32 (*)(u32, char *, u32)>("AudioGetRecvMsgInfo");
        std::string text(1 << 20, '\0');
        text.resize(info(0, &text[0], static_cast<u32>(text.size())));
        return Count(text, "MSG_RETRY_SETUP_ENGINE");
    }

private:
    std::string lib_;
    void *handle_ = nullptr;
};

// One message of task fromTask to "AUDIOCTRL", as the client sends it.
u32 ToCtrl(u32 fromTask, u16 msgId)
{
    AudioMsg msg = {fromTask, msgId, 0, 0, 0};
    return AudApiAsynTransferMasterMsg(AUD_SERVER_CPU_ID, fromTask, AUD_TASK_AUDIOCTRL, &msg, 0);
}

// A device count query on a thread of its own; its result, or a failure
// when it does not come at once.
u32 QueryAtOnce(u32 (*query)(u32 *))
{
    auto pending = std::async(std::launch::async, [query] {
        u32 count = 0x5A5A;
        return query(&count);
    });
    if (pending.wait_for(kAtOnce) != std::future_status::ready) {
        ADD_FAILURE() << "the device query waits";
        return 0;
    }
    return pending.get();
}

// The driven ticks (from 1) at which the retries come, for n ticks.
std::vector<u32> RetryTicks(u32 n)
{
    std::vector<u32> at;
    u32 wait = AUD_ENGINE_RETRY_FIRST_TICKS;
    for (u32 tick = wait; tick <= n; tick += wait) {
        at.push_back(tick);
        wait = wait * 2 < AUD_ENGINE_RETRY_MAX_TICKS ? wait * 2 : AUD_ENGINE_RETRY_MAX_TICKS;
    }
    return at;
}

TEST(AudNoEngine, QueriesAreAnsweredAtOnceTheRetryBacksOffAndTheLogSaysItOnce)
{
    ExpectChildPasses([] {
        TempDir tmp;
        ASSERT_EQ(0, OsTmrManagerInit(1, 0, 0));  // before anything else: a tick of one second
        ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        nuvi::testing::ServiceRoots roots;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, AUD_SERVER_PROC_NAME, &roots, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());

        ServerWithoutEngine server(tmp);
        auto taskMain = server.Get<u32 (*)(void *)>("NuviAudioTaskMain");
        ASSERT_NE(nullptr, taskMain);
        std::thread([taskMain] { (void)taskMain(nullptr); }).detach();  // runs to the child's end
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return ToCtrl(AUD_TASK_AUDIORECOVERY, MSG_SLAVE_SSH_RECOVERY) == 0; }));

        ASSERT_EQ(AUD_ERR_NO_ENGINE, QueryAtOnce(NuviAudioGetInputDevNums));
        ASSERT_EQ(AUD_ERR_NO_ENGINE, QueryAtOnce(NuviAudioGetOutputDevNums));
        // a query of another length is refused the same way
        u8 caps[NUVI_AUDIO_DEV_OUT_CAPS_SIZE];
        EXPECT_EQ(AUD_ERR_NO_ENGINE, NuviAudioGetOutputDevCaps(1, caps));

        // each tick is taken, and a retry it posts, before the next: two
        // queries behind it are answered after both
        constexpr u32 kTicks = 200;
        std::vector<u32> at;
        size_t seen = server.Retries();
        EXPECT_EQ(0u, seen);
        for (u32 tick = 1; tick <= kTicks; tick++) {
            ASSERT_EQ(0u, ToCtrl(AUD_TASK_AUDTIMER, MSG_HEART_BEAT_TIMER));
            u32 count = 0;
            ASSERT_EQ(AUD_ERR_NO_ENGINE, NuviAudioGetInputDevNums(&count));
            ASSERT_EQ(AUD_ERR_NO_ENGINE, NuviAudioGetOutputDevNums(&count));
            const size_t now = server.Retries();
            ASSERT_LE(now, seen + 1) << tick;
            if (now != seen) {
                at.push_back(tick);
                seen = now;
            }
        }
        EXPECT_EQ(RetryTicks(kTicks), at);
        EXPECT_EQ(AUD_ERR_NO_ENGINE, QueryAtOnce(NuviAudioGetInputDevNums));

        std::string log;
        auto logId = server.Get<u16 (*)(void)>("AudioGetLogId");
        ASSERT_TRUE(nuvi::testing::LogTextOnceWritten(roots.logs, logId(), "Audio.log", &log));
        EXPECT_EQ(1u, Count(log, "load lib " AUD_ENGINE_LIBRARY ", err:")) << log;
        EXPECT_EQ(0u, Count(log, "setup nuvi audio engine start")) << log;
        EXPECT_EQ(0u, Count(log, "set nae failed")) << log;
        EXPECT_EQ(0u, Count(log, "NAEControl")) << log;
        EXPECT_EQ(0u, Count(nuvi::testing::ReadFile(tmp.file("os_log")), "simple msg full"));
    });
}

}  // namespace
