// The master doubles (aud_master_double.h).
#include "aud_master_double.h"

#include <atomic>
#include <mutex>

#include "audm_ctrl.h"

namespace audmdouble {

namespace {

std::atomic<bool> g_ready{true};
std::atomic<unsigned> g_notReadyLeft{0};
std::atomic<unsigned> g_checks{0};

std::mutex g_recMutex;
std::vector<RecEntry> g_rec;  // guarded by g_recMutex

}  // namespace

void SetReady(bool ready, unsigned notReadyChecks)
{
    g_ready.store(ready);
    g_notReadyLeft.store(notReadyChecks);
    g_checks.store(0);
}

unsigned ReadyChecks()
{
    return g_checks.load();
}

std::vector<RecEntry> Recorded()
{
    std::lock_guard<std::mutex> lock(g_recMutex);
    return g_rec;
}

void ClearRecorded()
{
    std::lock_guard<std::mutex> lock(g_recMutex);
    g_rec.clear();
}

}  // namespace audmdouble

extern "C" {

u32 AudmIsReady(void)
{
    audmdouble::g_checks.fetch_add(1);
    unsigned left = audmdouble::g_notReadyLeft.load();
    if (left > 0) {
        audmdouble::g_notReadyLeft.store(left - 1);
        return 0;
    }
    return audmdouble::g_ready.load() ? 1u : 0u;
}

void AudmCtrlRecAndroidMsg(u32 taskId, const AudioMsg *msg, const char *keyName)
{
    std::lock_guard<std::mutex> lock(audmdouble::g_recMutex);
    audmdouble::g_rec.push_back(
        audmdouble::RecEntry{taskId, msg != nullptr ? *msg : AudioMsg{}, keyName != nullptr ? keyName : "<null>"});
}

}  // extern "C"
