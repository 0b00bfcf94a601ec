/*
 * The playback road's rest. When a second of frames took nothing from any
 * source queue and nothing else plays (no prompt tone, no decoding site, no
 * ultrasonic beacon), the task asks the HAL-out threads to rest: they stop
 * writing and driving, so the task and its driver thread wait too. A node
 * posted to a source queue, a tone started or a decoding site opened wakes
 * them at once.
 *
 * Threads: the frame calls (AoRestNoteSource, AoRestNoteTaken,
 * AoRestAfterFrame) run on the task thread; AudAoWakePlay and the post hook
 * on any thread. Going to rest and waking are serialised by one lock; a
 * waker changes what it wakes for before it looks at the resting word, the
 * task sets that word before it looks again at everything that would keep
 * it awake, so a wake is never lost between the two.
 */
#include <atomic>
#include <mutex>

#include "auds_aotask_internal.h"

namespace {

// Frames without anything to play before the road rests (1 s of 8 ms frames).
constexpr u32 kRestFrames = 125;
constexpr u32 kQueueWords = AUD_AO_QUE_ID_MAX / 64u + 1u;

std::mutex g_restLock;
std::atomic<u32> g_resting{0};
std::atomic<AudAoSetPlayRestFn> g_halRest{nullptr};
// The queues the frame reads its sources from, as it asked for them.
std::atomic<u64> g_sourceQueues[kQueueWords] = {};
// Task thread: nodes taken in the current frame, quiet frames in a row.
u32 g_taken = 0;
std::atomic<u32> g_quietFrames{0};

bool IsSource(u32 queue)
{
    return queue <= AUD_AO_QUE_ID_MAX &&
           (g_sourceQueues[queue / 64u].load(std::memory_order_relaxed) & (1ull << (queue % 64u))) != 0;
}

void CallHal(u32 rest)
{
    const AudAoSetPlayRestFn hal = g_halRest.load(std::memory_order_acquire);
    if (hal != nullptr) {
        (void)hal(rest);
    }
}

void PostHook(AcmQueHander *handle, u32 queId)
{
    if (g_resting.load() != 0 && handle == AudsQueHandlePtr() && IsSource(queId)) {
        AudAoWakePlay();
    }
}

}  // namespace

void AoRestNoteSource(u32 queue)
{
    if (queue > AUD_AO_QUE_ID_MAX || IsSource(queue)) {
        return;
    }
    g_sourceQueues[queue / 64u].fetch_or(1ull << (queue % 64u));
}

void AoRestNoteTaken(void)
{
    g_taken++;
}

bool AoRestSourcesWaiting(void)
{
    for (u32 queue = 0; queue <= AUD_AO_QUE_ID_MAX; queue++) {
        if (IsSource(queue) && AoQueNodeNum(queue, nullptr) != 0) {
            return true;
        }
    }
    return false;
}

void AoRestAfterFrame(bool (*busy)(void))
{
    const bool took = g_taken != 0;
    g_taken = 0;
    if (took || busy()) {
        g_quietFrames.store(0);
        return;
    }
    if (g_quietFrames.fetch_add(1) + 1 < kRestFrames || g_resting.load() != 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_restLock);
    g_resting.store(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (busy() || AoRestSourcesWaiting()) {
        g_resting.store(0);
        g_quietFrames.store(0);
        return;
    }
    CallHal(1);
}

void AoRestBind(AudAoSetPlayRestFn hal)
{
    std::lock_guard<std::mutex> hold(g_restLock);
    g_halRest.store(hal, std::memory_order_release);
    g_resting.store(0);
    g_quietFrames.store(0);
    g_taken = 0;
    CallHal(0);
    AcmQueSetPostHook(hal != nullptr ? PostHook : nullptr);
}

extern "C" {

void AudAoWakePlay(void)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (g_resting.load() == 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_restLock);
    if (g_resting.load() == 0) {
        return;
    }
    g_resting.store(0);
    g_quietFrames.store(0);
    CallHal(0);
}

u32 AudAoPlayResting(void)
{
    return g_resting.load();
}

}  // extern "C"
