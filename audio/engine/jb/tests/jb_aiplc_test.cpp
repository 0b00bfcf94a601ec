// The jitter buffer with the AI concealment library present: the build's
// stand-in lies in this program's folder, so the binding opens it. Each
// case runs in a child, as the AI instance and the binding are
// process-wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "aiplc_binding.h"
#include "audiocore_aiplc.h"
#include "jb_test_support.h"
#include "nuvi_testing.h"
#include "os_dlibrary.h"
#include "os_file.h"

namespace {

using jbtest::Buffer;

constexpr u32 kFrameLenOffset = 10272;
constexpr u32 kBandOffset = 10348;

// The stand-in as the binding opened it (its calls and scripted results).
class StandIn {
public:
    StandIn()
    {
        char folder[PATH_MAX] = {0};
        if (OsDLibraryFolderOf(reinterpret_cast<const void *>(&jbtest::TakeLog), folder, sizeof(folder)) == 0) {
            lib_ = OsDLibraryOpen((std::string(folder) + "/" AIPLC_LIBRARY_NAME).c_str());
        }
        if (lib_ != nullptr) {
            script_ = OsDLibraryFunction<AiPlcStandInScriptFn>(OsDLibrarySym(lib_, "AiPlcStandInScript"));
            calls_ = OsDLibraryFunction<AiPlcStandInCallsFn>(OsDLibrarySym(lib_, "AiPlcStandInCalls"));
        }
    }
    ~StandIn()
    {
        if (lib_ != nullptr) {
            (void)OsDLibraryClose(lib_);
        }
    }
    bool ok() const { return script_ != nullptr && calls_ != nullptr; }
    void Script(i32 init, i32 apply, i32 destroy)
    {
        const AiPlcStandInResults r = {init, apply, destroy};
        script_(&r);
    }
    AiPlcStandInCounts Calls() const
    {
        AiPlcStandInCounts c;
        memset(&c, 0, sizeof(c));
        calls_(&c);
        return c;
    }

private:
    void *lib_ = nullptr;
    AiPlcStandInScriptFn script_ = nullptr;
    AiPlcStandInCallsFn calls_ = nullptr;
};

u32 Field(const void *handle, u32 offset)
{
    u32 v = 0;
    memcpy(&v, static_cast<const u8 *>(handle) + offset, sizeof(v));
    return v;
}

// 20 ms L16 packets, one lost (sequence number 4).
std::vector<jbtest::Arrival> OneLoss(u32 rate)
{
    std::vector<jbtest::Arrival> s;
    for (u32 i = 0; i < 10; ++i) {
        if (i != 4) {
            s.push_back({2 * i, static_cast<u16>(i), i * rate / 50, 9});
        }
    }
    return s;
}

void InChild(const std::function<void()> &fn)
{
    nuvi::testing::ExpectChildPasses(fn);
}

struct InitCase {
    const char *name;
    u32 plc;
    i32 result;
    i32 mode;          // handed to the library
    bool ready;        // switch on, PLC type kept
    bool destroyed;    // the instance is gone
    const char *log;
};

TEST(JbAiPlc, InitialisationOutcomes)
{
    const InitCase cases[] = {
        {"AI type, ready", JVQ_JB_PLC_AI, 0, 1, true, false, "Init elapse: 1.5"},
        {"decoder type, ready", JVQ_JB_PLC_DECODER, 0, 0, true, false, "Init elapse: 1.5"},
        {"refused with -8", JVQ_JB_PLC_AI, -8, 1, false, true, "AIPLC_Init failed: -8; Falling back to opus PLC..."},
        {"refused with -3", JVQ_JB_PLC_AI, -3, 1, false, false, "AIPLC_Init failed: -3; Falling back to opus PLC..."},
    };
    for (const InitCase &c : cases) {
        SCOPED_TRACE(c.name);
        InChild([&] {
            Buffer b;
            StandIn lib;
            ASSERT_TRUE(lib.ok());
            void *handle = JVQ_JB_GetAiPlcHandle();
            ASSERT_NE(handle, nullptr);
            EXPECT_GE(static_cast<u8 *>(handle), reinterpret_cast<u8 *>(b.jb()));
            EXPECT_LE(static_cast<u8 *>(handle) + JVQ_JB_AI_MEM_BYTES,
                      reinterpret_cast<u8 *>(b.jb()) + JVQ_JB_GetMemorySize());
            EXPECT_EQ(lib.Calls().regLog, 1u);
            lib.Script(c.result, 1, 0);
            (void)jbtest::TakeLog();
            ASSERT_EQ(b.Init(16000, 1, 0, AJB_ADAPTIVE_MODE, 4000, c.plc), 0);
            const std::vector<std::string> log = jbtest::TakeLog();
            EXPECT_TRUE(jbtest::LogHas(log, c.log));
            EXPECT_TRUE(jbtest::LogHas(log, "aiplc stand-in init mode"));  // the library's own line
            AiPlcStandInCounts calls = lib.Calls();
            EXPECT_EQ(calls.init, 1u);
            EXPECT_EQ(calls.lastMode, c.mode);
            EXPECT_EQ(calls.destroy, c.destroyed ? 1u : 0u);
            EXPECT_EQ(JVQ_JB_GetAiPlcHandle(), c.destroyed ? nullptr : handle);
            EXPECT_EQ(JVQ_JB_GetAiPlcSwitch(), c.ready ? 1u : 0u);
            u32 plc = 9;
            ASSERT_EQ(JVQ_JB_GetPlcType(b.jb(), &plc), 0);
            EXPECT_EQ(plc, c.ready ? c.plc : JVQ_JB_PLC_DECODER);
            // Once ready, a second initialisation leaves the library alone;
            // a failed one is tried again while the instance lives.
            ASSERT_EQ(b.Init(16000, 1, 0, AJB_ADAPTIVE_MODE, 4000, c.plc), 0);
            calls = lib.Calls();
            EXPECT_EQ(calls.init, c.ready || c.destroyed ? 1u : 2u);
        });
    }
}

struct ApplyCase {
    const char *name;
    u32 rate;
    u16 channels;
    i32 apply;
    u32 frameLen;
    u32 band;
};

// With the switch on and PLC type 2 every fill writes the frame fields and
// every step asks the library first; a refused step is logged and done
// with the decoder, a step the library did is left alone.
TEST(JbAiPlc, StepsGoToTheLibraryFirst)
{
    const ApplyCase cases[] = {
        {"16 kHz, refused", 16000, 1, 1, 320, 0},
        {"48 kHz stereo, refused", 48000, 2, 7, 960, 1},
        {"16 kHz, done by the library", 16000, 1, 0, 320, 0},
    };
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        InChild([&] {
            Buffer b;
            StandIn lib;
            ASSERT_TRUE(lib.ok());
            lib.Script(0, c.apply, 0);
            ASSERT_EQ(b.Init(c.rate, c.channels, 0, AJB_ADAPTIVE_MODE, 4000, JVQ_JB_PLC_AI), 0);
            ASSERT_EQ(JVQ_JB_GetAiPlcSwitch(), 1u);
            (void)jbtest::TakeLog();
            const jbtest::PlayResult r = jbtest::Play(b, OneLoss(c.rate), 24, static_cast<u16>(c.rate / 50));
            EXPECT_EQ(r.shortBlocks, 0u);
            const AiPlcStandInCounts calls = lib.Calls();
            EXPECT_GT(calls.apply, 0u);
            EXPECT_EQ(calls.lastState, b.jb()->pstPcm);
            EXPECT_LT(calls.lastChannel, c.channels);
            EXPECT_EQ(b.jb()->pstPcm->ulAiActive, 1u);
            EXPECT_EQ(b.jb()->pstPcm->pvAiHandle, JVQ_JB_GetAiPlcHandle());
            const void *handle = JVQ_JB_GetAiPlcHandle();
            EXPECT_EQ(Field(handle, kFrameLenOffset), c.frameLen);
            EXPECT_EQ(Field(handle, kBandOffset), c.band);
            const std::vector<i32> &dec = b.decoder.calls;
            const std::vector<std::string> log = jbtest::TakeLog();
            if (c.apply != 0) {
                EXPECT_GE(std::count(dec.begin(), dec.end(), -1), 1);
                EXPECT_TRUE(jbtest::LogHas(log, "AiPlc Apply is fail, err = " + std::to_string(c.apply)));
                // Every step of the run fell back; the run is said once.
                EXPECT_GT(calls.apply, 1u);
                EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const std::string &line) {
                              return line.find("AiPlc Apply is fail") != std::string::npos;
                          }));
            } else {
                EXPECT_EQ(std::count(dec.begin(), dec.end(), -1), 0);
                EXPECT_FALSE(jbtest::LogHas(log, "AiPlc Apply is fail"));
            }
        });
    }
}

// The instance is the process's: the buffers of two tasks, made, played
// through a loss and destroyed on their own threads at once, share it
// without a race (ThreadSanitizer builds see every access) and leave it
// made or gone, never half.
TEST(JbAiPlc, BuffersOfTwoThreadsShareTheOneInstance)
{
    InChild([] {
        StandIn lib;
        ASSERT_TRUE(lib.ok());
        lib.Script(0, 0, 0);
        auto task = [] {
            for (int round = 0; round < 50; ++round) {
                Buffer b;
                if (b.Init(16000, 1, 0, AJB_ADAPTIVE_MODE, 4000, JVQ_JB_PLC_AI) != 0) {
                    ADD_FAILURE() << "init failed in round " << round;
                    return;
                }
                const jbtest::PlayResult r = jbtest::Play(b, OneLoss(16000), 24, 16000 / 50);
                EXPECT_EQ(r.shortBlocks, 0u);
            }
        };
        std::thread a(task);
        std::thread b(task);
        a.join();
        b.join();
        EXPECT_EQ(JVQ_JB_GetAiPlcHandle(), nullptr) << "the last buffer's end leaves no instance behind";
    });
}

// Destroying any buffer destroys the one instance; the switch stays on and
// the surviving buffer's steps no longer reach the library.
TEST(JbAiPlc, DestroyingAnyBufferEndsTheInstance)
{
    for (i32 destroyResult : {0, -2}) {
        SCOPED_TRACE(destroyResult);
        InChild([&] {
            Buffer survivor;
            StandIn lib;
            ASSERT_TRUE(lib.ok());
            lib.Script(0, 1, destroyResult);
            void *handle = JVQ_JB_GetAiPlcHandle();
            ASSERT_NE(handle, nullptr);
            ASSERT_EQ(survivor.Init(16000, 1, 0, AJB_ADAPTIVE_MODE, 4000, JVQ_JB_PLC_AI), 0);
            (void)jbtest::TakeLog();
            {
                Buffer other;  // one instance for all buffers
                EXPECT_EQ(JVQ_JB_GetAiPlcHandle(), handle);
                EXPECT_EQ(lib.Calls().create, 1u);
            }
            const std::vector<std::string> log = jbtest::TakeLog();
            EXPECT_TRUE(jbtest::LogHas(log, destroyResult == 0 ? "AIPLC_Destroy succeeded" : "AIPLC_Destroy failed : -2"));
            AiPlcStandInCounts calls = lib.Calls();
            EXPECT_EQ(calls.destroy, 1u);
            EXPECT_EQ(calls.lastDestroyed, handle);
            EXPECT_EQ(JVQ_JB_GetAiPlcHandle(), nullptr);
            EXPECT_EQ(JVQ_JB_GetAiPlcSwitch(), 1u);
            const u32 applied = calls.apply;
            const jbtest::PlayResult r = jbtest::Play(survivor, OneLoss(16000), 24, 320);
            EXPECT_EQ(r.shortBlocks, 0u);
            EXPECT_EQ(lib.Calls().apply, applied);
            const std::vector<i32> &dec = survivor.decoder.calls;  // the loss, then the schedule's end
            ASSERT_GE(dec.size(), 9u);
            EXPECT_EQ(std::count(dec.begin(), dec.begin() + 9, -1), 1);
            // The next buffer created makes a new instance.
            Buffer next;
            EXPECT_NE(JVQ_JB_GetAiPlcHandle(), nullptr);
            EXPECT_EQ(lib.Calls().create, 2u);
        });
    }
}

}  // namespace
