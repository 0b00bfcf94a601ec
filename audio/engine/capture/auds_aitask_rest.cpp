/*
 * The capture road's rest. When for a second of frames nothing took the
 * capture (no encoding site, no host stream on either side of the FMQ
 * tasks, no ultrasound search, no sound localisation), the task asks the
 * HAL-in threads to rest: they pause their streams and wait, so no frame
 * and no drive reaches the engine and every task the frames wake waits
 * too. An encoding site opened, a host stream opened or an ultrasound
 * search started wakes them at once.
 *
 * Threads: AiRestAfterFrame runs on the task thread; AudAiWakeCapture on
 * any thread. Going to rest and waking are serialised by one lock; a waker
 * changes what it wakes for before it looks at the resting word, the task
 * sets that word before it looks again at what would keep it awake, so a
 * wake is never lost between the two.
 */
#include <atomic>
#include <mutex>

#include "auds_aitask_internal.h"

namespace {

// Frames without a taker before the road rests (1 s of 8 ms frames).
constexpr u32 kRestFrames = 125;

std::mutex g_restLock;
std::atomic<u32> g_resting{0};
std::atomic<AudAiSetCapRestFn> g_halRest{nullptr};
std::atomic<AudAiEncSitesInUseFn> g_encSites{nullptr};
std::atomic<AudAiRestNoteFn> g_restNote{nullptr};
std::atomic<u32> g_quietFrames{0};

// The device monitor hears of a rest before the streams pause and of its
// end after they run again: the idle monitor of a paused capture is no
// lost capture.
void CallHal(u32 rest)
{
    const AudAiRestNoteFn note = g_restNote.load(std::memory_order_acquire);
    if (note != nullptr && rest != 0) {
        note(1);
    }
    const AudAiSetCapRestFn hal = g_halRest.load(std::memory_order_acquire);
    if (hal != nullptr) {
        (void)hal(rest);
    }
    if (note != nullptr && rest == 0) {
        note(0);
    }
}

}  // namespace

bool AiRestEncSitesInUse(void)
{
    const AudAiEncSitesInUseFn sites = g_encSites.load(std::memory_order_acquire);
    return sites != nullptr && sites() != 0;
}

void AiRestAfterFrame(bool (*needed)(void))
{
    if (needed()) {
        g_quietFrames.store(0);
        return;
    }
    if (g_quietFrames.fetch_add(1) + 1 < kRestFrames || g_resting.load() != 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_restLock);
    g_resting.store(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (needed()) {
        g_resting.store(0);
        g_quietFrames.store(0);
        return;
    }
    CallHal(1);
}

void AiRestBind(AudAiSetCapRestFn hal)
{
    std::lock_guard<std::mutex> hold(g_restLock);
    g_halRest.store(hal, std::memory_order_release);
    g_resting.store(0);
    g_quietFrames.store(0);
    CallHal(0);
}

extern "C" {

void AudAiWakeCapture(void)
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

u32 AudAiCaptureResting(void)
{
    return g_resting.load();
}

void AudAiSetEncSitesInUseQuery(AudAiEncSitesInUseFn fn)
{
    g_encSites.store(fn, std::memory_order_release);
}

void AudAiSetRestNote(AudAiRestNoteFn note)
{
    g_restNote.store(note, std::memory_order_release);
}

}  // extern "C"
