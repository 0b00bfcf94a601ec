// The engine library opened by a test as the audio server opens it: what it
// handed its logger and event callback, its exported functions resolved by
// name, and a fixture that stages a configuration root and boots it.
#ifndef AUD_ENGINE_TEST_SUPPORT_H
#define AUD_ENGINE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "aud_server_main.h"
#include "aud_trace.h"
#include "nae_interface.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"

namespace enginetest {

using nuvi::testing::TempDir;

constexpr char kEngineFile[] = "audio/nuviui_audiocfg.xml";

// What the engine handed its logger and its event callback.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<NAEEvent> events;

    static Seen &Get()
    {
        static Seen seen;
        return seen;
    }
    static void OnLog(const char *kind, i32 level, const char *text, void *context)
    {
        (void)kind;
        (void)level;
        (void)context;
        std::lock_guard<std::mutex> hold(Get().mutex);
        Get().lines.emplace_back(text);
    }
    static void OnEvent(const NAEEvent *event, void *context)
    {
        (void)context;
        std::lock_guard<std::mutex> hold(Get().mutex);
        NAEEvent copy = *event;
        copy.data = nullptr;
        Get().events.push_back(copy);
    }
    size_t LinesWith(const std::string &part)
    {
        std::lock_guard<std::mutex> hold(mutex);
        size_t n = 0;
        for (const std::string &line : lines) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    size_t LinesWithBoth(const std::string &part, const std::string &other)
    {
        std::lock_guard<std::mutex> hold(mutex);
        size_t n = 0;
        for (const std::string &line : lines) {
            n += line.find(part) != std::string::npos && line.find(other) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // Index of the first line holding part, or -1.
    long FirstWith(const std::string &part)
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].find(part) != std::string::npos) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
    size_t EventsOf(u32 type, u32 subType)
    {
        std::lock_guard<std::mutex> hold(mutex);
        size_t n = 0;
        for (const NAEEvent &event : events) {
            n += event.type == type && event.subType == subType ? 1 : 0;
        }
        return n;
    }
};

// The engine library's exported functions, resolved by name.
struct Engine {
    void *handle = nullptr;
    u32 (*init)(void) = nullptr;
    i32 (*subscribe)(NAEEventFn, void *) = nullptr;
    i32 (*setLogger)(NAELogFn, void *) = nullptr;
    u32 (*control)(NAEControlInfo *) = nullptr;
    i32 (*debug)(NAEDebugInfo *) = nullptr;
    u32 (*del)(void) = nullptr;

    // path: the library by absolute path, taken before the test changes folder.
    bool Open(const std::string &path)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            ADD_FAILURE() << dlerror();
            return false;
        }
        init = Sym<u32 (*)(void)>("NuviAudioInit");
        subscribe = Sym<i32 (*)(NAEEventFn, void *)>("NAESubscribe");
        setLogger = Sym<i32 (*)(NAELogFn, void *)>("NAESetLogger");
        control = Sym<u32 (*)(NAEControlInfo *)>("NAEControl");
        debug = Sym<i32 (*)(NAEDebugInfo *)>("NAEDebug");
        del = Sym<u32 (*)(void)>("AudioDel");
        return init && subscribe && setLogger && control && debug && del;
    }
    template <typename F> F Sym(const char *name) { return reinterpret_cast<F>(dlsym(handle, name)); }
};

inline std::string AbsoluteEnginePath()
{
    char resolved[PATH_MAX];
    const std::string path = nuvi::testing::BuildLibDir() + "/libnuvi_audio_engine.so";
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

class EngineBoot : public ::testing::Test {
protected:
    TempDir tmp;
    const std::string enginePath_ = AbsoluteEnginePath();

    // The shipped engine file, with each (from, to) text replaced.
    std::string EngineFile(const std::vector<std::pair<std::string, std::string>> &edits = {})
    {
        std::string text = nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/" + std::string(kEngineFile));
        for (const auto &edit : edits) {
            const size_t at = text.find(edit.first);
            EXPECT_NE(std::string::npos, at) << edit.first;
            if (at != std::string::npos) {
                text.replace(at, edit.first.size(), edit.second);
            }
        }
        return text;
    }

    // In the child: the roots, the services and the engine file under cfg/.
    void Prepare(const std::string &engineFile, nuvi::testing::ServiceRoots *roots)
    {
        nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, AUD_SERVER_PROC_NAME, roots, &error)) << error;
        ASSERT_EQ(0, mkdir((roots->cfg + "audio").c_str(), 0700));
        nuvi::testing::WriteFile(roots->cfg + kEngineFile, engineFile);
    }

    // In the child, after Prepare: the shipped HAL files, so the engine
    // opens its devices on the sound server as the program does.
    static void StageShippedHalFiles(const nuvi::testing::ServiceRoots &roots)
    {
        for (const char *hal : {"nuvi_audio_hal_ai.xml", "nuvi_audio_hal_ao.xml"}) {
            nuvi::testing::WriteFile(roots.cfg + "audio/" + hal,
                                     nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/audio/" + std::string(hal)));
        }
    }

    // In the child, after Prepare: the log and configuration servers and the
    // real audio server's task main, until "Audio.log" says the engine is
    // ready (its text in *log).
    void StartAudioServer(const nuvi::testing::ServiceRoots &roots, std::string *log)
    {
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
        std::thread([] { (void)NuviAudioTaskMain(nullptr); }).detach();  // runs to the child's end
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [&] {
                return nuvi::testing::LogTextOnceWritten(roots.logs, AudioGetLogId(), "Audio.log", log) &&
                       log->find("engine service ready") != std::string::npos;
            },
            std::chrono::seconds(30)))
            << *log;
    }

    // In the child: the engine opened, the logger and the event callback
    // registered before it starts, as a host that wants every line does.
    void Boot(Engine *engine, u32 expectInit = 0)
    {
        ASSERT_TRUE(engine->Open(enginePath_));
        // The error and warning traces the cases read; the library loads
        // every class off.
        auto masterOn = engine->Sym<void (*)(u32, u32)>("AudmSetTraceOn");
        auto slaveOn = engine->Sym<void (*)(u32, u32)>("AudsSetTraceOn");
        ASSERT_TRUE(masterOn != nullptr && slaveOn != nullptr);
        for (u32 level : {0u, 1u}) {
            masterOn(level, 1);
            slaveOn(level, 1);
        }
        ASSERT_EQ(0, engine->setLogger(&Seen::OnLog, nullptr));
        ASSERT_EQ(0, engine->subscribe(&Seen::OnEvent, nullptr));
        ASSERT_EQ(expectInit, engine->init());
    }
    static bool Ready(Engine &engine)
    {
        NAEControlInfo info = {};
        info.cmd = 1003;  // the readiness check
        return engine.control(&info) == 0;
    }
};

// An A-law RTP stream of 20 ms packets in direction on the port track.
inline NAEStreamAttr AlawStream(u32 direction, u32 track)
{
    NAEStreamAttr attr{};
    attr.type = NAE_STREAM_RTP;
    attr.direction = direction;
    attr.track = track;
    attr.protocol = 1;
    attr.payloadType = 8;
    attr.sampleFreq = 8000;
    attr.channels = 1;
    attr.bitRate = 64000;
    return attr;
}

// A-law packet seq of such a stream (20 ms each) from the source ssrc.
inline std::vector<u8> AlawPacket(u16 seq, u32 ssrc)
{
    std::vector<u8> p(12 + 160, 0xD5);
    p[0] = 0x80;
    p[1] = 8;
    p[2] = static_cast<u8>(seq >> 8);
    p[3] = static_cast<u8>(seq);
    const u32 ts = seq * 160u;
    for (int i = 0; i < 4; i++) {
        p[4 + i] = static_cast<u8>(ts >> (24 - 8 * i));
        p[8 + i] = static_cast<u8>(ssrc >> (24 - 8 * i));
    }
    return p;
}

}  // namespace enginetest

#endif
