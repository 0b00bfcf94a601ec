// The zir bit-rate state machine and the CRC-32 of the token store.
//
// Six constant states, each with its table of rows (event, judge, completion,
// next state), are driven by ZirEsmStateProc over one process-wide manager
// record: the current state, the bandwidth ceiling, the newest 20 loss
// events and the Active state's one-shot timer. The callers (the DOVI camera
// check and the mirror supervision) feed loss percentages and apply the rate
// that comes back; nothing is sent from here.
//
// Lock: g_zirLock guards the manager record and g_timerSeq. The four entry
// points (start, sample, stop, timer expiry) take it; the driver, the judges
// and the actions run with it held. The expiry runs on the OS layer's tick
// thread, and the Active exit stops and frees the timer under the lock: both
// only queue work for the tick thread and never wait for it, so the expiry
// waiting for the lock cannot hold up a thread that holds it.
#include "pc_zir.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "os_timer.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "secbnd.h"

namespace {

// Trace lines of the machine; the client log keeps levels up to 4 only.
constexpr u32 kZirTrace = 5u;
#define ZIR_TRACE(...) PC_LOG(kZirTrace, __VA_ARGS__)

constexpr u32 kKeepNewestAfterUp = 2;
constexpr u32 kUp4MSamples = 90;
constexpr u32 kUpSamples = 20;
constexpr u32 kDownSamples = 2;
constexpr u32 kTriflingSamples = 20;

// Verdicts of checkLostState.
constexpr int kVerdictGood = 0;
constexpr int kVerdictFair = 1;
constexpr int kVerdictBad = 2;
constexpr int kVerdictNoSamples = 3;
constexpr float kGoodBelow = 2.0f;
constexpr float kFairBelow = 5.0f;

const char *const kEventNames[ZIR_E_SMEVENT_BUTT] = {
    "ZIR_E_SMEVENT_DIA_START",   "ZIR_E_SMEVENT_DIA_ENTER_4M", "ZIR_E_SMEVENT_DIA_ENTER_3M",
    "ZIR_E_SMEVENT_DIA_ENTER_2M", "ZIR_E_SMEVENT_DIA_ENTER_1M", "ZIR_E_SMEVENT_DIA_LOST_0",
    "ZIR_E_SMEVENT_DIA_LOST_5",  "ZIR_E_SMEVENT_DIA_LOST_10",  "ZIR_E_SMEVENT_DIA_LOST_25",
    "ZIR_E_SMEVENT_DIA_STOP",    "ZIR_E_SMEVENT_DIA_TIMER_OUT", "ZIR_E_SMEVENT_TRUN_DOWN_LEVEL",
};

std::mutex g_zirLock;
ZirFlowManager g_manager;  // guarded by g_zirLock
// Guarded by g_zirLock: bumped for every Active timer started; an expiry
// carrying another value belongs to a timer already freed.
uintptr_t g_timerSeq;

const char *EventName(uint32_t event)
{
    return event < ZIR_E_SMEVENT_BUTT ? kEventNames[event] : "unknown";
}

bool IsActive(const ZirEsmState *state)
{
    char name[ZIR_STATE_NAME_LEN + 1] = {};
    std::memcpy(name, state->name, ZIR_STATE_NAME_LEN);
    return std::strstr(name, "Zir_Active") != nullptr;
}

// ---- loss history ----

void managerAddLostState(uint32_t event)
{
    u32 *history = g_manager.lostHistory;
    const size_t moved = (ZIR_LOST_HISTORY_LEN - 1) * sizeof(history[0]);
    errno_t ret = memmove_s(&history[1], moved, &history[0], moved);
    if (ret != 0) {
        ZIR_TRACE("move mem fail");
        return;
    }
    history[0] = event;
    g_manager.sampleCount++;
}

// Keeps the newest k samples.
void managerClearLostState(u32 k)
{
    if (k > ZIR_LOST_HISTORY_LEN - 1) {
        return;
    }
    for (u32 i = k; i < ZIR_LOST_HISTORY_LEN; ++i) {
        g_manager.lostHistory[i] = 0;
    }
    g_manager.sampleCount = k;
}

float getEventScore(uint32_t event)
{
    switch (event) {
        case ZIR_E_SMEVENT_DIA_LOST_5: return 20.0f;
        case ZIR_E_SMEVENT_DIA_LOST_10: return 40.0f;
        case ZIR_E_SMEVENT_DIA_LOST_25: return 60.0f;
        default: return 0.0f;
    }
}

// Verdict over the newest n entries: 0 good, 1 fair, 2 bad, 3 for none.
int checkLostState(const uint32_t *history, u32 n)
{
    if (n == 0) {
        return kVerdictNoSamples;
    }
    if (n > ZIR_LOST_HISTORY_LEN) {
        n = ZIR_LOST_HISTORY_LEN;
    }
    float sum = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        sum += getEventScore(history[i]);
    }
    float mean = sum / static_cast<float>(n);
    ZIR_TRACE("avage score %f", static_cast<double>(mean));
    if (mean < kGoodBelow) {
        return kVerdictGood;
    }
    return mean < kFairBelow ? kVerdictFair : kVerdictBad;
}

// ---- judges ----

u32 ZirEsmJudgeOK(const ZirEsmState *, const uint32_t *, void *)
{
    return 0;
}

u32 ZirEsmAddLostStateJudgeOK(const ZirEsmState *, const uint32_t *event, void *)
{
    if (event != nullptr) {
        managerAddLostState(*event);
    }
    return 0;
}

u32 ZirEsmAddLostStateJudgeNOK(const ZirEsmState *, const uint32_t *event, void *)
{
    if (event != nullptr) {
        managerAddLostState(*event);
    }
    return 1;
}

// A move up: enough ceiling and samples, and the newest 20 good enough.
struct UpRule {
    const char *name;
    u32 ceiling;
    u32 samples;
    int worstVerdict;
};

u32 UpJudge(const UpRule &rule, const ZirEsmState *current, const uint32_t *event)
{
    if (current == nullptr || event == nullptr) {
        ZIR_TRACE("<Esm> %s:param is NULL!", rule.name);
        return 1;
    }
    if (IsActive(current)) {
        return 0;
    }
    managerAddLostState(*event);
    if (g_manager.bandwidth < rule.ceiling) {
        ZIR_TRACE("<Esm> %s:bandwidth is too low! bandwidth=%u", rule.name, g_manager.bandwidth);
        return 1;
    }
    if (g_manager.sampleCount < rule.samples) {
        ZIR_TRACE("<Esm> %s:samples are not enough! count=%u", rule.name, g_manager.sampleCount);
        return 1;
    }
    if (checkLostState(g_manager.lostHistory, ZIR_LOST_HISTORY_LEN) > rule.worstVerdict) {
        ZIR_TRACE("<Esm> %s:network is not good!", rule.name);
        return 1;
    }
    managerClearLostState(kKeepNewestAfterUp);
    return 0;
}

// A move down: enough samples and the newest ones not good.
struct DownRule {
    const char *name;
    u32 samples;  // also the window of the verdict
    bool traceNull;
};

u32 DownJudge(const DownRule &rule, const ZirEsmState *current, const uint32_t *event)
{
    if (current == nullptr || event == nullptr) {
        if (rule.traceNull) {
            ZIR_TRACE("<Esm> %s:param is NULL!", rule.name);
        }
        return 1;
    }
    if (IsActive(current)) {
        return 0;
    }
    managerAddLostState(*event);
    if (g_manager.sampleCount < rule.samples) {
        ZIR_TRACE("<Esm> %s:samples are not enough! count=%u", rule.name, g_manager.sampleCount);
        return 1;
    }
    int verdict = checkLostState(g_manager.lostHistory, rule.samples);
    ZIR_TRACE("<Esm> %s:state=%d", rule.name, verdict);
    if (verdict <= kVerdictGood) {
        ZIR_TRACE("<Esm> %s:network is good!", rule.name);
        return 1;
    }
    managerClearLostState(0);
    return 0;
}

u32 ZirEsmEntryUp4MJudge(const ZirEsmState *current, const uint32_t *event, void *)
{
    static const UpRule rule = {"ZirEsmEntryUp4MJudge", ZIR_BANDWIDTH_4M, kUp4MSamples, kVerdictGood};
    return UpJudge(rule, current, event);
}

u32 ZirEsmEntryUp3MJudge(const ZirEsmState *current, const uint32_t *event, void *)
{
    static const UpRule rule = {"ZirEsmEntryUp3MJudge", ZIR_BANDWIDTH_3M, kUpSamples, kVerdictGood};
    return UpJudge(rule, current, event);
}

u32 ZirEsmEntryUp2MJudge(const ZirEsmState *current, const uint32_t *event, void *)
{
    static const UpRule rule = {"ZirEsmEntryUp2MJudge", ZIR_BANDWIDTH_2M, kUpSamples, kVerdictFair};
    return UpJudge(rule, current, event);
}

u32 ZirEsmEntryDownJudge(const ZirEsmState *current, const uint32_t *event, void *)
{
    static const DownRule rule = {"ZirEsmEntryDownJudge", kDownSamples, true};
    return DownJudge(rule, current, event);
}

u32 ZirEsmEntryTriflingKeepJudge(const ZirEsmState *current, const uint32_t *event, void *)
{
    static const DownRule rule = {"ZirEsmEntryTriflingKeepJudge", kTriflingSamples, false};
    return DownJudge(rule, current, event);
}

u32 ZirEsmDisposerOK(const ZirEsmState *, const uint32_t *, void *)
{
    return 0;
}

// ---- the Active timer ----

u32 flowCtrlActiveTimerOut()
{
    const uint32_t event = ZIR_E_SMEVENT_DIA_TIMER_OUT;
    return ZirEsmStateProc(&event, g_manager.current, &g_manager.current, nullptr);
}

void DriveTimerOut(uintptr_t seq)
{
    PcLockGuard<std::mutex> hold(g_zirLock, PC_LOCK_ZIR);
    if (g_manager.activeTimer == nullptr || seq != g_timerSeq) {
        ZIR_TRACE("<Esm> expiry of a freed active timer");
        return;
    }
    (void)flowCtrlActiveTimerOut();
}

// Tick thread. The tick thread fires under the timer engine's lock, and the
// machine's lock is held while timers are created, so the expiry is driven
// from a thread of its own.
void ActiveTimerOutTimer(void *arg)
{
    const uintptr_t seq = reinterpret_cast<uintptr_t>(arg);
    try {
        std::thread(DriveTimerOut, seq).detach();
    } catch (const std::system_error &) {
        ZIR_TRACE("<Esm> active timer expiry lost: no thread");
    }
}

void StopAndFreeTimer(OsRelTimer timer)
{
    if (OsStopRelTimerSafe(timer, nullptr, nullptr) != 0) {
        ZIR_TRACE("<Esm> close timer failed!");
    }
    (void)OsFreeRelTimer(timer);
}

u32 ZirEsmActiveJudge(const ZirEsmState *, const uint32_t *, void *)
{
    OsRelTimer timer = OsCreateRelTimerM(ActiveTimerOutTimer, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
    if (timer == nullptr) {
        ZIR_TRACE("<Esm> activeTimer is NULL!");
        return 1;
    }
    g_manager.activeTimer = timer;
    ++g_timerSeq;
    if (OsStartRelTimer(timer, ZIR_ACTIVE_TIMEOUT_MS, reinterpret_cast<void *>(g_timerSeq)) != 0) {
        ZIR_TRACE("<Esm> start timer failed!");
        StopAndFreeTimer(timer);
        g_manager.activeTimer = nullptr;
        return 1;
    }
    return 0;
}

// ---- entry and exit actions ----

u32 ZirStateIdelEsmEntry(const ZirEsmState *, const uint32_t *, void *)
{
    if (memset_s(&g_manager, sizeof(g_manager), 0, sizeof(g_manager)) != 0) {
        ZIR_TRACE("memset fail");
    }
    g_manager.current = &g_stStateZirIdel;
    ZIR_TRACE("<Esm> ZirStateIdelEsmEntry");
    return 0;
}

u32 ZirStateIdelEsmExit(const ZirEsmState *, const uint32_t *, void *)
{
    ZIR_TRACE("<Esm> ZirStateIdelEsmExit");
    return 0;
}

u32 ZirStateActiveEsmEntry(const ZirEsmState *, const uint32_t *, void *)
{
    ZIR_TRACE("<Esm> ZirStateActiveEsmEntry");
    return 0;
}

u32 ZirStateActiveEsmExit(const ZirEsmState *, const uint32_t *, void *)
{
    OsRelTimer timer = g_manager.activeTimer;
    if (timer == nullptr) {
        ZIR_TRACE("Timer not exist!");
        return 0;
    }
    StopAndFreeTimer(timer);
    g_manager.activeTimer = nullptr;
    return 0;
}

u32 EnterRate(const char *who, uint32_t level, void *out)
{
    if (out == nullptr) {
        ZIR_TRACE("<Esm> %s:Bandwidth is null!", who);
        return 1;
    }
    // The callers' outputs are 32-bit words (a uint32_t rate or an int copy).
    std::memcpy(out, &level, sizeof(level));
    ZIR_TRACE("<Esm> %s:bandwidth=%u", who, level);
    return 0;
}

u32 ZirState4MEsmEntry(const ZirEsmState *, const uint32_t *, void *out)
{
    return EnterRate("ZirState4MEsmEntry", ZIR_BANDWIDTH_4M, out);
}

u32 ZirState3MEsmEntry(const ZirEsmState *, const uint32_t *, void *out)
{
    return EnterRate("ZirState3MEsmEntry", ZIR_BANDWIDTH_3M, out);
}

u32 ZirState2MEsmEntry(const ZirEsmState *, const uint32_t *, void *out)
{
    return EnterRate("ZirState2MEsmEntry", ZIR_BANDWIDTH_2M, out);
}

u32 ZirState1MEsmEntry(const ZirEsmState *, const uint32_t *, void *out)
{
    return EnterRate("ZirState1MEsmEntry", ZIR_BANDWIDTH_1M, out);
}

u32 ZirState4MEsmExit(const ZirEsmState *, const uint32_t *, void *)
{
    ZIR_TRACE("<Esm> ZirState4MEsmExit");
    return 0;
}

u32 ZirState3MEsmExit(const ZirEsmState *, const uint32_t *, void *)
{
    ZIR_TRACE("<Esm> ZirState3MEsmExit");
    return 0;
}

u32 ZirState2MEsmExit(const ZirEsmState *, const uint32_t *, void *)
{
    ZIR_TRACE("<Esm> ZirState2MEsmExit");
    return 0;
}

u32 ZirState1MEsmExit(const ZirEsmState *, const uint32_t *, void *)
{
    ZIR_TRACE("<Esm> ZirState1MEsmExit");
    return 0;
}

// ---- the entry points' bodies (g_zirLock held) ----

u32 TransInitFlowManagers()
{
    // A machine re-initialised in Active would otherwise leave its timer behind.
    if (g_manager.activeTimer != nullptr) {
        StopAndFreeTimer(g_manager.activeTimer);
    }
    errno_t ret = memset_s(&g_manager, sizeof(g_manager), 0, sizeof(g_manager));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", static_cast<int>(ret));
    }
    g_manager.current = &g_stStateZirIdel;
    g_manager.bandwidth = 0;
    return 0;
}

uint32_t StartEvent(int startKbps)
{
    if (startKbps > static_cast<int>(ZIR_BANDWIDTH_4M)) {
        return ZIR_E_SMEVENT_DIA_ENTER_4M;
    }
    if (startKbps > static_cast<int>(ZIR_BANDWIDTH_3M)) {
        return ZIR_E_SMEVENT_DIA_ENTER_3M;
    }
    if (startKbps > static_cast<int>(ZIR_BANDWIDTH_2M)) {
        return ZIR_E_SMEVENT_DIA_ENTER_2M;
    }
    if (startKbps > static_cast<int>(ZIR_BANDWIDTH_1M)) {
        return ZIR_E_SMEVENT_DIA_ENTER_1M;
    }
    return ZIR_E_SMEVENT_DIA_START;
}

u32 activeBandWidthCtrl(int startKbps)
{
    g_manager.bandwidth = ZIR_BANDWIDTH_4M;
    const uint32_t start = ZIR_E_SMEVENT_DIA_START;
    (void)ZirEsmStateProc(&start, g_manager.current, &g_manager.current, nullptr);
    const uint32_t enter = StartEvent(startKbps);
    // The rate the entry writes lands in this copy and is not returned.
    int rate = startKbps;
    return ZirEsmStateProc(&enter, g_manager.current, &g_manager.current, &rate);
}

uint32_t LossEvent(int lossPercent)
{
    if (lossPercent > 25) {
        return ZIR_E_SMEVENT_DIA_LOST_25;
    }
    if (lossPercent > 10) {
        return ZIR_E_SMEVENT_DIA_LOST_10;
    }
    if (lossPercent > 2) {
        return ZIR_E_SMEVENT_DIA_LOST_5;
    }
    return ZIR_E_SMEVENT_DIA_LOST_0;
}

u32 SessionDesStatus()
{
    uint32_t rate;
    errno_t ret = memset_s(&rate, sizeof(rate), 0, sizeof(rate));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", static_cast<int>(ret));
    }
    const uint32_t stop = ZIR_E_SMEVENT_DIA_STOP;
    return ZirEsmStateProc(&stop, g_manager.current, &g_manager.current, &rate);
}

}  // namespace

// ---- states and tables ----

const ZirEsmState g_stStateZirIdel = {"Zir_Idel", ZirStateIdelEsmEntry, nullptr, g_astJmpTableZirIdel,
                                      1, ZirStateIdelEsmExit};
const ZirEsmState g_stStateZirActive = {"Zir_Active", ZirStateActiveEsmEntry, nullptr, g_astJmpTableZirActive,
                                        5, ZirStateActiveEsmExit};
const ZirEsmState g_stStateZir4M = {"Zir_4M", ZirState4MEsmEntry, nullptr, g_astJmpTableZir4M, 8, ZirState4MEsmExit};
const ZirEsmState g_stStateZir3M = {"Zir_3M", ZirState3MEsmEntry, nullptr, g_astJmpTableZir3M, 7, ZirState3MEsmExit};
const ZirEsmState g_stStateZir2M = {"Zir_2M", ZirState2MEsmEntry, nullptr, g_astJmpTableZir2M, 5, ZirState2MEsmExit};
const ZirEsmState g_stStateZir1M = {"Zir_1M", ZirState1MEsmEntry, nullptr, g_astJmpTableZir1M, 5, ZirState1MEsmExit};

const ZirEsmJmpEntry g_astJmpTableZirIdel[1] = {
    {ZIR_E_SMEVENT_DIA_START, ZirEsmActiveJudge, ZirEsmDisposerOK, &g_stStateZirActive},
};

const ZirEsmJmpEntry g_astJmpTableZirActive[5] = {
    {ZIR_E_SMEVENT_DIA_ENTER_4M, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZir4M},
    {ZIR_E_SMEVENT_DIA_ENTER_3M, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZir3M},
    {ZIR_E_SMEVENT_DIA_ENTER_2M, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZir2M},
    {ZIR_E_SMEVENT_DIA_ENTER_1M, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZir1M},
    {ZIR_E_SMEVENT_DIA_TIMER_OUT, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZirIdel},
};

const ZirEsmJmpEntry g_astJmpTableZir4M[8] = {
    {ZIR_E_SMEVENT_DIA_ENTER_2M, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZir2M},
    {ZIR_E_SMEVENT_DIA_ENTER_3M, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZir3M},
    {ZIR_E_SMEVENT_TRUN_DOWN_LEVEL, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZir3M},
    {ZIR_E_SMEVENT_DIA_LOST_25, ZirEsmAddLostStateJudgeOK, ZirEsmDisposerOK, &g_stStateZir3M},
    {ZIR_E_SMEVENT_DIA_LOST_10, ZirEsmEntryDownJudge, ZirEsmDisposerOK, &g_stStateZir3M},
    {ZIR_E_SMEVENT_DIA_LOST_5, ZirEsmEntryTriflingKeepJudge, ZirEsmDisposerOK, &g_stStateZir3M},
    {ZIR_E_SMEVENT_DIA_LOST_0, ZirEsmAddLostStateJudgeNOK, ZirEsmDisposerOK, &g_stStateZir4M},
    {ZIR_E_SMEVENT_DIA_STOP, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZirIdel},
};

const ZirEsmJmpEntry g_astJmpTableZir3M[7] = {
    {ZIR_E_SMEVENT_DIA_ENTER_2M, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZir2M},
    {ZIR_E_SMEVENT_TRUN_DOWN_LEVEL, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZir2M},
    {ZIR_E_SMEVENT_DIA_LOST_25, ZirEsmAddLostStateJudgeOK, ZirEsmDisposerOK, &g_stStateZir2M},
    {ZIR_E_SMEVENT_DIA_LOST_10, ZirEsmEntryDownJudge, ZirEsmDisposerOK, &g_stStateZir2M},
    {ZIR_E_SMEVENT_DIA_LOST_5, ZirEsmEntryTriflingKeepJudge, ZirEsmDisposerOK, &g_stStateZir2M},
    {ZIR_E_SMEVENT_DIA_LOST_0, ZirEsmEntryUp4MJudge, ZirEsmDisposerOK, &g_stStateZir4M},
    {ZIR_E_SMEVENT_DIA_STOP, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZirIdel},
};

const ZirEsmJmpEntry g_astJmpTableZir2M[5] = {
    {ZIR_E_SMEVENT_DIA_LOST_25, ZirEsmEntryDownJudge, ZirEsmDisposerOK, &g_stStateZir1M},
    {ZIR_E_SMEVENT_DIA_LOST_10, ZirEsmEntryDownJudge, ZirEsmDisposerOK, &g_stStateZir1M},
    {ZIR_E_SMEVENT_DIA_LOST_5, ZirEsmEntryTriflingKeepJudge, ZirEsmDisposerOK, &g_stStateZir1M},
    {ZIR_E_SMEVENT_DIA_LOST_0, ZirEsmEntryUp3MJudge, ZirEsmDisposerOK, &g_stStateZir3M},
    {ZIR_E_SMEVENT_DIA_STOP, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZirIdel},
};

const ZirEsmJmpEntry g_astJmpTableZir1M[5] = {
    {ZIR_E_SMEVENT_DIA_LOST_25, ZirEsmAddLostStateJudgeNOK, ZirEsmDisposerOK, &g_stStateZir1M},
    {ZIR_E_SMEVENT_DIA_LOST_10, ZirEsmAddLostStateJudgeNOK, ZirEsmDisposerOK, &g_stStateZir1M},
    {ZIR_E_SMEVENT_DIA_LOST_5, ZirEsmAddLostStateJudgeNOK, ZirEsmDisposerOK, &g_stStateZir1M},
    {ZIR_E_SMEVENT_DIA_LOST_0, ZirEsmEntryUp2MJudge, ZirEsmDisposerOK, &g_stStateZir2M},
    {ZIR_E_SMEVENT_DIA_STOP, ZirEsmJudgeOK, ZirEsmDisposerOK, &g_stStateZirIdel},
};

// ---- the driver ----

u32 ZirEsmStateProc(const uint32_t *event, const ZirEsmState *current, const ZirEsmState **slot, void *out)
{
    if (event == nullptr || current == nullptr || slot == nullptr) {
        ZIR_TRACE("<Esm> null param ptr");
        return 1;
    }
    *slot = current;
    const ZirEsmJmpEntry *taken = nullptr;
    u32 refusals = 0;
    for (u32 i = 0; i < current->rowCount && taken == nullptr; ++i) {
        const ZirEsmJmpEntry &row = current->table[i];
        if (row.event != *event) {
            continue;
        }
        if (row.judge(current, event, nullptr) != 0) {
            ++refusals;
            ZIR_TRACE("<Esm> Judged NOK, times:%u", refusals);
            continue;
        }
        taken = &row;
    }
    if (taken == nullptr) {
        return 1;
    }
    const ZirEsmState *next = taken->next;
    (void)current->exit(next, event, nullptr);
    u32 ret = next->entry(current, event, out);
    *slot = next;
    (void)taken->disposer(next, event, nullptr);
    if (next != current) {
        ZIR_TRACE("<Esm> [ZIR_STATE_JUMP_END]\n\tEvent = %u %s\n\tState = FROM %.16s TO %.16s", *event,
                  EventName(*event), current->name, next->name);
    }
    return ret;
}

// ---- interface ----

u32 FlowCtrlInit(void)
{
    PcLockGuard<std::mutex> hold(g_zirLock, PC_LOCK_ZIR);
    return TransInitFlowManagers();
}

u32 FlowCtrlStart(int startKbps)
{
    PcLockGuard<std::mutex> hold(g_zirLock, PC_LOCK_ZIR);
    return activeBandWidthCtrl(startKbps);
}

u32 FlowCtrlBandWidthCalc(int lossPercent, uint32_t *rateOut)
{
    if (rateOut == nullptr) {
        ZIR_TRACE("<Esm> FlowCtrlBandWidthCalc:Invalid Param!");
        return 1;
    }
    PcLockGuard<std::mutex> hold(g_zirLock, PC_LOCK_ZIR);
    const uint32_t event = LossEvent(lossPercent);
    return ZirEsmStateProc(&event, g_manager.current, &g_manager.current, rateOut);
}

u32 FlowCtrlStop(void)
{
    PcLockGuard<std::mutex> hold(g_zirLock, PC_LOCK_ZIR);
    return SessionDesStatus();
}

u32 FlowCtrlUnInit(void)
{
    return 0;
}

u32 FlowCtrlGetManager(ZirFlowManager *out)
{
    if (out == nullptr) {
        return 1;
    }
    PcLockGuard<std::mutex> hold(g_zirLock, PC_LOCK_ZIR);
    *out = g_manager;
    return 0;
}

u32 CheckSumCrc32(const char *data, int len)
{
    if (data == nullptr || len <= 0) {
        return 0;
    }
    u32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < len; ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}
