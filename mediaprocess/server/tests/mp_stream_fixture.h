// Shared pieces of the stream-layer tests: each case runs in a forked child
// whose message system is named "MediaProcess" (the layer's tables, its
// block pool and the message system are process-wide), with the timer
// manager running, the stream task "MediaProRtpTak" on a thread of its own
// and the layer started with a recording server callback.
#ifndef MP_STREAM_FIXTURE_H
#define MP_STREAM_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mp_stream_internal.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "os_log.h"
#include "os_timer.h"

namespace mpstream {

struct Notified {
    u32 event;
    u32 strmNo;
    u64 data;
};

// Events that reached the server callback; guarded by NotifiedMutex().
inline std::mutex &NotifiedMutex()
{
    static std::mutex m;
    return m;
}
inline std::vector<Notified> &NotifiedEvents()
{
    static std::vector<Notified> v;
    return v;
}
inline void RecordingCallback(u32 event, u32 strmNo, u64 data)
{
    std::lock_guard<std::mutex> lock(NotifiedMutex());
    NotifiedEvents().push_back(Notified{event, strmNo, data});
}

class StreamTest : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;

    // Runs body in a child with the layer started (unless started is false).
    void InChild(const std::function<void()> &body, bool started = true,
                 StreamNotifyCallback callback = RecordingCallback)
    {
        nuvi::testing::ExpectChildPasses([&] {
            alarm(120);
            ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
            ASSERT_EQ(0u, OsMsgInit(MP_PROCESS_NAME));
            ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
            nuvi::testing::TaskLoop streamTask(MP_STREAM_TASK_NAME, STRM_MsgHandle);
            if (started) {
                ASSERT_EQ(0u, STRM_TaskRun(callback, nullptr));
            }
            body();
            StrmCleanAllResource();
        });
    }
};

// The stream numbers of one media type and direction, slots first..first+n-1.
inline std::vector<u32> StrmNos(u32 type, u32 dir, u32 first, u32 n)
{
    std::vector<u32> v;
    for (u32 i = 0; i < n; ++i) {
        v.push_back(MP_STRM_NO(type, dir, first + i));
    }
    return v;
}

inline u32 InitUser(u32 type)
{
    u32 id = 0;
    EXPECT_EQ(0u, StreamInitStrmUser(type, &id)) << type;
    return id;
}

// Runs fn on the stream task and waits (bounded) until it ran: every block
// posted before it has then run too.
inline bool RunOnStreamTask(const std::function<void()> &fn)
{
    struct Job {
        std::function<void()> fn;
        std::mutex m;
        bool done = false;
    };
    auto job = std::make_shared<Job>();
    job->fn = fn;
    auto *holder = new std::shared_ptr<Job>(job);
    if (StrmAsyncFunction(
            [](u64 arg, void *, u32) {
                auto *h = reinterpret_cast<std::shared_ptr<Job> *>(static_cast<uintptr_t>(arg));
                (*h)->fn();
                std::lock_guard<std::mutex> lock((*h)->m);
                (*h)->done = true;
                delete h;
            },
            static_cast<u64>(reinterpret_cast<uintptr_t>(holder)), nullptr, 0) != 0) {
        delete holder;
        return false;
    }
    return nuvi::testing::WaitFor([&] {
        std::lock_guard<std::mutex> lock(job->m);
        return job->done;
    });
}

// Whether a thread of this process is named name.
inline bool ThreadRuns(const std::string &name)
{
    return nuvi::testing::ThreadNamed(name) >= 0;
}

// Stops the layer's own send tick, which a new user starts (the thread
// "RTP_SENDRECV", or the 10 ms timer on the stream task), and waits until
// no tick of it can run any more: the test's calls are then the only ticks
// of its users, and nothing resets the rate mode behind its back.
inline void StopLayerTick()
{
    __atomic_store_n(&g_strm.recvSendRunning, 0, __ATOMIC_RELEASE);
    StrmStopTimer(&g_strm.tickTimer);
    EXPECT_TRUE(RunOnStreamTask([] {})) << "a tick already posted has run";
    EXPECT_TRUE(nuvi::testing::WaitFor([] { return !ThreadRuns("RTP_SENDRECV"); }));
}

}  // namespace mpstream

#endif  // MP_STREAM_FIXTURE_H
