/*
 * The capture road's rest (aud_road_rest.h). When for a second of frames
 * nothing took the capture (no encoding site, no host stream on either side
 * of the FMQ tasks, no ultrasound search, no sound localisation), the task
 * asks the HAL-in threads to rest: they pause their streams and wait, so no
 * frame and no drive reaches the engine and every task the frames wake
 * waits too. An encoding site opened, a host stream opened or an ultrasound
 * search started wakes them at once.
 */
#include "aud_road_rest.h"
#include "auds_aitask_internal.h"

namespace {

// Frames without a taker before the road rests (1 s of 8 ms frames).
constexpr u32 kRestFrames = 125;

AudRoadRest g_rest(kRestFrames);
std::atomic<AudAiEncSitesInUseFn> g_encSites{nullptr};

}  // namespace

bool AiRestEncSitesInUse(void)
{
    const AudAiEncSitesInUseFn sites = g_encSites.load(std::memory_order_acquire);
    return sites != nullptr && sites() != 0;
}

void AiRestAfterFrame(bool (*needed)(void))
{
    g_rest.AfterFrame(needed(), needed);
}

void AiRestBind(AudAiSetCapRestFn hal)
{
    g_rest.Bind(hal);
}

extern "C" {

void AudAiWakeCapture(void)
{
    g_rest.Wake();
}

u32 AudAiCaptureResting(void)
{
    return g_rest.Resting();
}

void AudAiSetEncSitesInUseQuery(AudAiEncSitesInUseFn fn)
{
    g_encSites.store(fn, std::memory_order_release);
}

// The device monitor hears of a rest before the streams pause and of its
// end after they run again: the idle monitor of a paused capture is no lost
// capture.
void AudAiSetRestNote(AudAiRestNoteFn note)
{
    g_rest.SetNote(note);
}

}  // extern "C"
