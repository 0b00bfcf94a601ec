/*
 * The playback road's rest (aud_road_rest.h). When a second of frames took nothing from any
 * source queue and nothing else plays (no prompt tone, no decoding site, no
 * ultrasonic beacon), the task asks the HAL-out threads to rest: they stop
 * writing and driving, so the task and its driver thread wait too. A node
 * posted to a source queue, a tone started or a decoding site opened wakes
 * them at once.
 *
 * Threads (aud_road_rest.h): the frame calls (AoRestNoteSource,
 * AoRestNoteTaken, AoRestAfterFrame) run on the task thread; AudAoWakePlay
 * and the post hook on any thread.
 */
#include <atomic>

#include "aud_road_rest.h"
#include "auds_aotask_internal.h"

namespace {

// Frames without anything to play before the road rests (1 s of 8 ms frames).
constexpr u32 kRestFrames = 125;
constexpr u32 kQueueWords = AUD_AO_QUE_ID_MAX / 64u + 1u;

AudRoadRest g_rest(kRestFrames);
// The queues the frame reads its sources from, as it asked for them.
std::atomic<u64> g_sourceQueues[kQueueWords] = {};
// Task thread: nodes taken in the current frame.
u32 g_taken = 0;

bool IsSource(u32 queue)
{
    return queue <= AUD_AO_QUE_ID_MAX &&
           (g_sourceQueues[queue / 64u].load(std::memory_order_relaxed) & (1ull << (queue % 64u))) != 0;
}

void PostHook(AcmQueHander *handle, u32 queId)
{
    if (g_rest.Resting() != 0 && handle == AudsQueHandlePtr() && IsSource(queId)) {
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
    g_rest.AfterFrame(took || busy(), [busy] { return busy() || AoRestSourcesWaiting(); });
}

void AoRestBind(AudAoSetPlayRestFn hal)
{
    g_taken = 0;
    g_rest.Bind(hal);
    AcmQueSetPostHook(hal != nullptr ? PostHook : nullptr);
}

extern "C" {

void AudAoWakePlay(void)
{
    g_rest.Wake();
}

u32 AudAoPlayResting(void)
{
    return g_rest.Resting();
}

}  // extern "C"
