/*
 * The jitter buffer's interface (JVQ_JB_*): the process-wide hooks and
 * log, the layout of an instance's memory block, initialisation, adding
 * packets, the 10-ms check and take, the periodic statistics and the
 * queries. The packet manager (jb_pm.cpp), the algorithm (jb_algm.cpp,
 * jb_estimate.cpp) and the play-out (jb_pcmpro.cpp) do the work.
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aiplc_binding.h"
#include "jb_internal.h"

/* Process-wide: the first creation sets the hooks (buffers of several tasks
 * are created at once). */
std::atomic<u32> g_mAjbLogFlag{0};
std::mutex g_aiPlcLock;
void *g_pAiPlcHandle = nullptr;
u8 g_ucAiPlcReady = 0;
std::atomic<u32> g_ulAiPlcSwitch{0};
u8 *g_pucAiPlcMem = nullptr;

namespace {

// Nothing here sets a hook back to null, so once set it stays for the life of the process. Later
// creations must pass hooks, but theirs are not used.
std::atomic<JbPrintFn> m_JBpPrintf{nullptr};
std::atomic<JbFreeFn> m_pRtpMemFree{nullptr};
std::atomic<JbLockFn> m_pLock{nullptr};
std::atomic<JbUnlockFn> m_pUnlock{nullptr};
std::atomic<JbGetTimeFn> m_OsGetTime{nullptr};

// Sets a hook unless one is set; true when this call set it.
template <typename Fn>
bool SetFirst(std::atomic<Fn> &hook, Fn fn)
{
    // A failed exchange overwrites its first argument with the value found, so the expected null
    // has to be a fresh local. When two tasks create buffers at once, just one of them gets true.
    Fn none = nullptr;
    return hook.compare_exchange_strong(none, fn);
}
// One per thread: buffers of several tasks (the decode sites, the capture
// task) log at the same time.
thread_local char g_logText[1024];
// Only its address is used, as the token given to the lock and unlock hooks.
char g_lockToken;

// Must be a power of two, because Up rounds with a bit mask.
constexpr u32 kAlign = 16;
constexpr u32 kAiLogText = 2048;
// Both stall limits are tested with "greater than": it takes 15 failed stores in a row, or 20
// waiting packets.
constexpr u32 kStallFailures = 14;
constexpr u32 kStallPackets = 19;
constexpr i32 kMaxMinDelay = 1000;
constexpr u32 kMaxDelay = 12000;

u32 Up(u32 n)
{
    // Rounds up to a multiple of 16: 100 + 15 = 115, and clearing the low four bits gives 112. A
    // multiple of 16 stays as it is.
    return (n + kAlign - 1) & ~(kAlign - 1);
}

// One slice for the algorithm and its estimator, since JVQ_JB_Algm_Create is given a single
// address for both. The size query and JVQ_JB_Create both use this sum and so agree on where the
// next slice starts.
u32 EstimatorBytes()
{
    return Up(sizeof(JbAlgm)) + Up(JVQ_JB_DelayEstimate_GetMemSize());
}

bool RateOk(u32 rate)
{
    // Each accepted rate is a multiple of 1000, which the sample counts rely on: rate / 1000 * 20
    // would lose a remainder with any other rate.
    return rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
}

void AiLog(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[kAiLogText];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n >= 0) {
        // The finished text goes in as an argument of "%s", so a percent sign in it is not read as
        // a format again. JbLogTrace then cuts it to its own 1023 characters.
        AJB_LOG_TRACE(1, JB_LOG_ERR, "%s", text);
    }
}

u16 QueuedPcm(const JbInstance *jb)
{
    // The result of the read is ignored; starting from 0 makes a read that writes nothing count as
    // an empty queue.
    u16 queued = 0;
    (void)JVQ_JB_PcmPro_RdPcmBufTotalDataLen(jb->pstPcm, &queued);
    return queued;
}

u32 Percent(float rate)
{
    // Adding 0.3 before the cut rounds up only from about 0.7 on: a rate of 0.128 gives 13.1 and
    // so 13, while 0.126 gives 12.9 and so 12.
    const u32 p = static_cast<u32>(rate * 100.0f + 0.3f);
    return p > 100 ? 100 : p;
}

u8 Percent8(float rate)
{
    const u8 p = static_cast<u8>(static_cast<u32>(rate * 100.0f + 0.3f));
    return p > 100 ? 100 : p;
}

// Brings the shared AI instance into service from JVQ_JB_Init. It may change this buffer's
// ulPlcType, so it has to run before that type is passed to the algorithm.
void AiInit(JbInstance *jb)
{
    std::lock_guard<std::mutex> hold(g_aiPlcLock);
    // With no instance, or one already started by another buffer, nothing is done and the buffer
    // keeps the concealment type it asked for.
    if (g_pAiPlcHandle == nullptr || g_ucAiPlcReady == 1) {
        return;
    }
    const i32 ret = AudioAiPlcAsyncInit(g_pAiPlcHandle, jb->ulPlcType == JVQ_JB_PLC_AI ? 1 : 0);
    if (ret == 0) {
        g_ucAiPlcReady = 1;
        g_ulAiPlcSwitch = 1;
        float elapsed = 0;
        // The area is raw bytes, so the float is copied out rather than read through a cast
        // pointer. The offset depends on the AI library's layout of its memory and has to be
        // checked when that library changes.
        if (g_pucAiPlcMem != nullptr) {
            memcpy(&elapsed, g_pucAiPlcMem + 15236, sizeof(elapsed));
        }
        AJB_LOG_TRACE(1, JB_LOG_INFO, "Init elapse: %f (ms)\r\n", static_cast<double>(elapsed));
        return;
    }
    AJB_LOG_TRACE(1, JB_LOG_ERR, "AIPLC_Init failed: %d; Falling back to opus PLC...", static_cast<int>(ret));
    // Only this error gives up the instance. After another one the handle stays and the ready flag
    // is still 0, so the next JVQ_JB_Init tries again.
    if (ret == AIPLC_ERR_DESTROY) {
        (void)AudioAiPlcAsyncDestroy(g_pAiPlcHandle);
        g_pAiPlcHandle = nullptr;
        g_pucAiPlcMem = nullptr;
        g_ucAiPlcReady = 0;
    }
    // Only the buffer being initialised falls back to the decoder's concealment, while the switch
    // below goes off for the whole process.
    jb->ulPlcType = JVQ_JB_PLC_DECODER;
    g_ulAiPlcSwitch = 0;
}

void AiDestroy()
{
    std::lock_guard<std::mutex> hold(g_aiPlcLock);
    // A second JVQ_JB_Destroy, or one after a failed AI creation, finds no handle and has nothing
    // to do.
    if (g_pAiPlcHandle == nullptr) {
        return;
    }
    const i32 ret = AudioAiPlcAsyncDestroy(g_pAiPlcHandle);
    if (ret == 0) {
        AJB_LOG_TRACE(1, JB_LOG_ERR, "AIPLC_Destroy succeeded");
    } else {
        AJB_LOG_TRACE(1, JB_LOG_ERR, "AIPLC_Destroy failed : %d", static_cast<int>(ret));
    }
    // Cleared even when the library reports a failure, so that the next JVQ_JB_Create makes a new
    // instance in its own block.
    g_pAiPlcHandle = nullptr;
    g_pucAiPlcMem = nullptr;
    g_ucAiPlcReady = 0;
}

// Measures how long the packet was held: its wait in the store plus the audio queued ahead of it.
// Arrival at 1000, now 1060 and 20 ms queued give 80 ms; with a net delay of 30 the total grows by
// 110.
void BufferingFigures(JbInstance *jb, const JbRtpPacket *p)
{
    const i32 queuedMs = JVQ_JB_Conf_SampleConvToTime(jb->pstConf, QueuedPcm(jb));
    const i32 real = SystemTimeDif(JVQ_OS_TimeGetTime(), p->ulArrivalTime) + queuedMs;
    jb->ulNetDelaySum += p->ulNetDelay;
    // A negative hold time still adds up correctly, because unsigned addition wraps: 30 + (u32)-5
    // is 25.
    jb->ulTotalDelaySum += p->ulNetDelay + static_cast<u32>(real);
    jb->ulDelaySumCount++;
    // The clock can read earlier than the arrival time. Such a packet shows a current delay of 0
    // and stays out of the maximum and the average, though its sums above are counted.
    if (real < 0) {
        jb->ulCurBufDelay = 0;
        AJB_LOG_TRACE(1, JB_LOG_STAT, ". JBAdjustTestPrint, (lRealBufferingDelay = %d)", static_cast<int>(real));
    } else {
        jb->ulCurBufDelay = static_cast<u32>(real);
        if (jb->ulCurBufDelay > jb->ulMaxBufDelay) {
            jb->ulMaxBufDelay = jb->ulCurBufDelay;
        }
        // Running mean without a history: an average of 40 over 3 packets and a new 80 give (40 *
        // 3 + 80) / 4 = 50. The product is formed in 64 bits because average times count can
        // outgrow 32; each step drops the fraction.
        jb->ulAveBufDelay = static_cast<u32>(
            (static_cast<u64>(jb->ulAveBufDelay) * jb->ulBufDelayCount + jb->ulCurBufDelay) / (jb->ulBufDelayCount + 1ull));
        jb->ulBufDelayCount++;
    }
    // Tested here as well as in JbLogTrace, to spare a second clock read and two long argument
    // lists per packet when logging is off.
    if (g_mAjbLogFlag != 0) {
        const u32 now = JVQ_OS_TimeGetTime();
        AJB_LOG_TRACE(1, JB_LOG_INFO,
                      ". JBAdjustTestPrint1, (site[%d], NetDelay = %4d, EstTotalDelay = %4d, CurrentTotalDelay = %4d) "
                      "lTimeNow[%d]-PktTime[%d]=[%d]",
                      static_cast<int>(jb->ulSiteId), static_cast<int>(p->ulNetDelay),
                      static_cast<int>(p->ulEstTotalDelay), static_cast<int>(p->ulCurTotalDelay), static_cast<int>(now),
                      static_cast<int>(p->ulArrivalTime), static_cast<int>(SystemTimeDif(now, p->ulArrivalTime)));
        AJB_LOG_TRACE(1, JB_LOG_INFO,
                      ". JBAdjustTestPrint2, (site[%d], RealTotalDelay = %4d, TS = %10u, SN = %5d, "
                      "RealBufferingDelay = %4d)",
                      static_cast<int>(jb->ulSiteId), static_cast<int>(p->ulNetDelay) + real, p->ulTs, p->usSn,
                      static_cast<int>(real));
    }
}

bool Ready(const JbInstance *jb)
{
    return jb != nullptr && jb->ulInitFlag != 0;
}

}  // namespace

/* ---- hooks and utilities ---- */

void JbLogTrace(u32 enable, u32 level, const char *format, ...)
{
    // The flag acts as a ceiling on the level, and 0 silences everything. Before the first
    // creation there is no print hook and messages are dropped.
    if (enable == 0 || g_mAjbLogFlag == 0 || g_mAjbLogFlag < level || m_JBpPrintf == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(g_logText, sizeof(g_logText), format, args);
    va_end(args);
    // A text that does not fit still gives a positive count, so it is logged cut to 1023
    // characters; only a formatting error is dropped.
    if (n >= 0) {
        m_JBpPrintf.load()(level, g_logText);
    }
}

u32 JVQ_OS_TimeGetTime(void)
{
    // The hook is loaded once, so the pointer tested is the pointer called.
    const JbGetTimeFn now = m_OsGetTime.load();
    return now != nullptr ? now() : 0;
}

void JVQ_PacketPool_RecyclePack(JbRtpPacket *packet)
{
    if (packet == nullptr) {
        return;
    }
    const JbFreeFn release = m_pRtpMemFree.load();
    // Without a free hook the packet is not released, only reported.
    if (release == nullptr) {
        AJB_LOG_TRACE(1, JB_LOG_ERR, ". JVQ_PacketPool_RecyclePack over");
        return;
    }
    release(packet);
}

void *JVQ_OS_CriticalSection_Create(void)
{
    return &g_lockToken;
}

i32 JVQ_OS_CriticalSection_Destroy(void *)
{
    return 0;
}

i32 JVQ_OS_CriticalSection_Lock(void *token)
{
    // The hook's own result is dropped and 0 returned, so callers cannot learn from here that a
    // lock failed.
    const JbLockFn lock = m_pLock.load();
    if (lock != nullptr) {
        (void)lock(token);
    }
    return 0;
}

i32 JVQ_OS_CriticalSection_Unlock(void *token)
{
    const JbUnlockFn unlock = m_pUnlock.load();
    if (unlock != nullptr) {
        unlock(token);
    }
    return 0;
}

i32 JVQ_AJB_strcmp(const char *a, const char *b)
{
    // Two null strings also give -1, so null never compares equal.
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    return strcmp(a, b);
}

i32 JVQ_AJB_Min(i32 a, i32 b)
{
    return a < b ? a : b;
}

i32 JVQ_AJB_Max(i32 a, i32 b)
{
    return a > b ? a : b;
}

i32 SystemTimeDif(u32 a, u32 b)
{
    // The unsigned difference wraps, which keeps the result right across a clock overflow: a = 5
    // and b = 4294967290 give 11. It holds while the two values lie less than 2^31 apart.
    return static_cast<i32>(a - b);
}

i32 JbSeqDiff(u16 a, u16 b)
{
    // Takes the shorter way round the 16-bit circle: a = 2 and b = 65534 give -65532, plus 65536
    // is 4, so a is four ahead. At a distance of exactly 32768 the sign of the plain difference
    // stays.
    i32 d = static_cast<i32>(a) - static_cast<i32>(b);
    if (d < -32768) {
        d += 65536;
    } else if (d > 32768) {
        d -= 65536;
    }
    return d;
}

/* ---- life cycle ---- */

i32 JVQ_JB_GetMemorySize(void)
{
    // The AI area is always reserved: whether an AI instance exists may
    // change between this query and the creation.
    return static_cast<i32>(Up(sizeof(JbInstance)) + Up(sizeof(TplcState)) + EstimatorBytes() + Up(sizeof(JbPm)) +
                            Up(sizeof(JbPcmPro)) + Up(sizeof(JbConf)) + Up(JVQ_JB_AI_MEM_BYTES));
}

// Lays out the caller's block, which must hold at least JVQ_JB_GetMemorySize bytes. The order of
// slices here is free, but each must be rounded and counted exactly as in that sum, or the AI area
// at the end runs past the block.
i32 JVQ_JB_Create(JbInstance **handle, const JbCreateParam *param)
{
    if (handle == nullptr || param == nullptr || param->pfPrintf == nullptr || param->pfGetTime == nullptr ||
        param->pfRtpMemFree == nullptr || param->pfLock == nullptr || param->pfUnlock == nullptr ||
        param->pvMem == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    u8 *at = static_cast<u8 *>(param->pvMem);
    JbInstance *jb = reinterpret_cast<JbInstance *>(at);
    // Clears only the instance record. It also makes the part pointers null, which the failure
    // path below depends on.
    memset(jb, 0, sizeof(*jb));
    // Only the creation that sets the print hook also sets the log flag; a later one cannot change
    // what is logged, and JVQ_JB_SetLogFlag has to be used.
    if (SetFirst(m_JBpPrintf, param->pfPrintf)) {
        g_mAjbLogFlag = param->ulLogFlag;
    }
    (void)SetFirst(m_pRtpMemFree, param->pfRtpMemFree);
    (void)SetFirst(m_pLock, param->pfLock);
    (void)SetFirst(m_pUnlock, param->pfUnlock);
    (void)SetFirst(m_OsGetTime, param->pfGetTime);
    jb->ulSiteId = param->ulSiteId;
    jb->ulReInitThreshold = JB_REINIT_THRESHOLD;
    jb->pvLock = JVQ_OS_CriticalSection_Create();
    at += Up(sizeof(JbInstance));
    jb->pstTplc = reinterpret_cast<TplcState *>(at);
    memset(jb->pstTplc, 0, sizeof(TplcState));
    at += Up(sizeof(TplcState));
    u8 *algmAt = at;
    at += EstimatorBytes();
    u8 *pmAt = at;
    at += Up(sizeof(JbPm));
    u8 *pcmAt = at;
    at += Up(sizeof(JbPcmPro));
    u8 *confAt = at;
    at += Up(sizeof(JbConf));
    // The chain stops at the first part that fails, leaving the pointers of the later ones null.
    // JVQ_JB_Destroy passes them on as they are, so the parts' destroy calls have to accept null.
    if (JVQ_JB_Algm_Create(&jb->pstAlgm, algmAt) != JVQ_JB_OK || JVQ_JB_PM_Create(&jb->pstPm, pmAt) != JVQ_JB_OK ||
        JVQ_JB_PcmPro_Create(&jb->pstPcm, pcmAt) != JVQ_JB_OK || JVQ_JB_Conf_Create(&jb->pstConf, confAt) != JVQ_JB_OK) {
        (void)JVQ_JB_Destroy(jb);
        *handle = nullptr;
        return JVQ_JB_ERR_FAIL;
    }
    jb->pstAlgm->ulSiteId = param->ulSiteId;
    // Taken only after the failure path above: JVQ_JB_Destroy locks the same mutex in AiDestroy,
    // and std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> hold(g_aiPlcLock);
    // The first block to find no instance lends its AI area to the whole process, and other blocks
    // leave theirs unused. That block's memory must therefore last as long as the AI instance
    // does.
    if (g_pAiPlcHandle == nullptr) {
        memset(at, 0, JVQ_JB_AI_MEM_BYTES);
        if (AudioAiPlcCreate(&g_pAiPlcHandle, at) == 0 && g_pAiPlcHandle != nullptr) {
            g_pucAiPlcMem = at;
        } else {
            // A failed AI creation does not fail the buffer. The handle stays null, which AiInit
            // takes as nothing to start.
            g_pAiPlcHandle = nullptr;
        }
        (void)AudioAiplcRegLog(AiLog);
    }
    *handle = jb;
    return JVQ_JB_OK;
}

i32 JVQ_JB_RegDecode(JbInstance *jb, void *decContext, JbDecodeFn decode)
{
    if (jb == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    jb->pvDecContext = decContext;
    JVQ_JB_PcmPro_RegDecode(jb->pstPcm, decode);
    return JVQ_JB_OK;
}

i32 JVQ_JB_Init(JbInstance *jb, const JbInitParam *param, u32 rate, u32 keepCount, u16 channels)
{
    // No channel leaves nothing to play.
    if (jb == nullptr || param == nullptr || channels > JVQ_JB_MAX_CHANNELS || channels == 0) {
        return JVQ_JB_ERR_NULL;
    }
    if (param->ulMode > AJB_ADAPTIVE_MODE) {
        return JVQ_JB_ERR_MODE;
    }
    // The initial depth may not exceed the maximum delay or 1000 ms, whichever is less: a maximum
    // of 400 allows 400, one of 5000 allows 1000. The maximum itself ends at 12000, which fits the
    // 16 bits it is later cast to.
    const u32 minLimit = param->ulMaxDelay < static_cast<u32>(kMaxMinDelay) ? param->ulMaxDelay : kMaxMinDelay;
    if (param->usInitDepth > minLimit || param->ulMaxDelay > kMaxDelay) {
        return JVQ_JB_ERR_DELAY;
    }
    if (param->enPlc == JVQ_JB_PLC_TIME_DOMAIN) {
        return JVQ_JB_ERR_PLC;
    }
    if (!RateOk(rate)) {
        return JVQ_JB_ERR_RATE;
    }
    // Down until the end, so that a failure of the play-out's initialisation leaves a buffer whose
    // calls answer JVQ_JB_ERR_NOT_INIT.
    jb->ulInitFlag = 0;
    jb->usChnNum = channels;
    jb->ucStartFlag = 1;
    for (u32 c = 0; c < JVQ_JB_MAX_CHANNELS; ++c) {
        // 20 ms of samples, the starting demand of each channel: 48000 / 1000 * 20 = 960.
        jb->ausDecDemand[c] = static_cast<u16>(rate / 1000 * 20);
        jb->ausTsmDemand[c] = static_cast<u16>(rate / 1000 * 20);
    }
    jb->ulMode = param->ulMode;
    jb->ulPlcType = param->enPlc;
    jb->usAJBMode = JB_AJB_MODE_NONE;
    jb->usTickCount = 0;
    jb->ulNoDecodeTicks = 0;
    jb->ulSsrc = 0;
    jb->ulStoreFailures = 0;
    // A caller that re-initialises in mid-stream can keep the count, so that the statistics do not
    // report full loss merely because nothing has been stored since.
    if (keepCount == 0) {
        jb->ulStoredCount = 0;
    }
    jb->usInitDepth = static_cast<u16>(param->usInitDepth);
    memset(jb->asSilence, 0, sizeof(jb->asSilence));

    // The configuration comes first because the parts below are given it. AiInit follows, since it
    // may replace ulPlcType, which the algorithm takes next.
    JVQ_JB_Conf_Init(jb->pstConf, rate);
    AiInit(jb);
    JVQ_JB_Algm_Init(jb->pstAlgm, jb->pstConf, jb->ulPlcType);
    JVQ_JB_PM_Init(jb->pstPm, jb->pstConf, static_cast<u16>(param->ulMaxDelay));
    // Set before the play-out's initialisation, so that it finds the estimator in place.
    jb->pstPcm->pstEst = jb->pstAlgm->pstEst;
    if (JVQ_JB_PcmPro_Init(jb->pstPcm, jb->pstConf, jb->pstTplc, jb->ulMode, channels) != JVQ_JB_OK) {
        return JVQ_JB_ERR_FAIL;
    }
    jb->ulInitFlag = 1;
    return JVQ_JB_OK;
}

// Takes over a non-null packet whatever happens: each path either recycles it or passes it to the
// packet manager. The caller must not free it after an error.
i32 JVQ_JB_AddPacket(JbInstance *jb, JbRtpPacket *packet)
{
    if (packet == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    if (jb == nullptr) {
        JVQ_PacketPool_RecyclePack(packet);
        return JVQ_JB_ERR_NULL;
    }
    if (jb->ulInitFlag == 0) {
        JVQ_PacketPool_RecyclePack(packet);
        AJB_LOG_TRACE(1, JB_LOG_ERR, ". JVQ_JB_AddPacket, iJBInitFlag:[%d]", static_cast<int>(jb->ulInitFlag));
        return JVQ_JB_ERR_NOT_INIT;
    }
    u32 first = 0;
    JVQ_JB_PM_GetFirstPacketFlag(jb->pstPm, &first);
    // The first packet decides which stream the buffer belongs to.
    if (first != 0) {
        jb->ulSsrc = packet->ulSsrc;
        AJB_LOG_TRACE(1, JB_LOG_INFO, ". JVQ_JB_AddPacket, The Fist Packet, (SSRC = 0x%x)", packet->ulSsrc);
    }
    if (packet->ulSsrc != jb->ulSsrc) {
        AJB_LOG_TRACE(1, JB_LOG_ERR, ". JVQ_JB_AddPacket, SSRC Change, (Current SSRC = 0x%x, New SSRC = 0x%x)",
                      jb->ulSsrc, packet->ulSsrc);
        // The new source is noted before the error goes out, so a caller that does not
        // re-initialise loses only this packet and the next one from that source is accepted.
        jb->ulSsrc = packet->ulSsrc;
        JVQ_PacketPool_RecyclePack(packet);
        return JVQ_JB_ERR_REINIT;
    }
    const u16 sn = packet->usSn;
    const i32 ret = JVQ_JB_PM_StorePacket(jb->pstPm, jb->ulMode, packet);
    if (ret == JVQ_JB_OK) {
        JbAlgm *algm = jb->pstAlgm;
        // A stored packet ends the gap that JVQ_JB_GetPcmData has been counting in steps of 10 ms.
        JVQ_JB_DelayEstimate_IncrementBlockTime(algm->pstEst, 0, 1);
        // The algorithm reads the sequence number and the packet count from its own record, so
        // both must be in place before the update.
        algm->usLastSn = sn;
        algm->lPktNum = JVQ_JB_GetPacketNum(jb->pstPm);
        JVQ_JB_Algm_IncAdjSteadyCount(algm);
        (void)JVQ_JB_Algm_Update(algm, packet->ulArrivalTime, packet->ulTs, QueuedPcm(jb), jb->ulMode,
                                 jb->pstPm->bNetStateOutOfOrder, &jb->usAJBMode, &packet->ulNetDelay,
                                 &packet->ulEstTotalDelay, &packet->ulCurTotalDelay);
        jb->ulStoreFailures = 0;
        jb->ulStoredCount++;
    } else if (ret == JVQ_JB_ERR_TOO_LATE) {
        AJB_LOG_TRACE(1, JB_LOG_ERR, "[AJB PROCESS] ajb add package failed");
        // Only too-late packets count towards a stall; other store errors leave the counter as it
        // is.
        jb->ulStoreFailures++;
    }
    (void)JVQ_JB_PM_SetNetOutOfOrder(jb->pstPm, jb->pstAlgm->fAveJitter);
    // A packet the store turned down still gives success, so the return value does not tell
    // whether this one will be played.
    return JVQ_JB_OK;
}

i32 JBHandleGoodPacket(JbInstance *jb, JbRtpPacket *packet)
{
    // Has to come before the decode, which may add audio to the queues measured here, and before
    // the recycle, which ends the packet's life.
    BufferingFigures(jb, packet);
    // Both this and the sequence number are updated before the result is known, so a packet that
    // fails to decode still counts as used and still holds off a re-initialisation.
    jb->ulNoDecodeTicks = 0;
    JVQ_JB_PM_WrSnNewlyUsed(jb->pstPm, packet->usSn);
    if (g_ulAiPlcSwitch != 0) {
        jb->pstPcm->ulAiActive = 1;
    }
    const i32 ret = JVQ_JB_PcmPro_DecApply(jb->pstPcm, jb->pvDecContext, packet, packet->usSn, jb->ulPlcType);
    // Released on success and failure alike; nothing below may read the packet.
    JVQ_PacketPool_RecyclePack(packet);
    // A failed decode sets the packet manager's force flag for the next take, and a good one
    // clears it.
    JVQ_JB_PM_SetGetPacketFlag(jb->pstPm, ret != JVQ_JB_OK ? 1 : 0);
    if (ret != JVQ_JB_OK) {
        if (g_ulAiPlcSwitch != 0) {
            AJB_LOG_TRACE(1, JB_LOG_ERR, "Set GetPacketFlag to FORCE");
        }
        return JVQ_JB_ERR_FAIL;
    }
    return JVQ_JB_OK;
}

// The first half of a 10-ms cycle: it fills the play-out queues that JVQ_JB_GetPcmData then
// empties. JVQ_JB_ERR_REINIT asks the caller to run JVQ_JB_Init again; the buffer does not do so
// itself.
i32 JVQ_JB_CheckBufStatus(JbInstance *jb)
{
    if (jb == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    if (jb->ulInitFlag == 0) {
        return JVQ_JB_ERR_NOT_INIT;
    }
    (void)JVQ_JB_ComputeStatInfo(jb);
    // During start-up packets pile up undecoded and only the statistics advance.
    if (jb->ucStartFlag != 0) {
        return JVQ_JB_OK;
    }
    if (jb->ulNoDecodeTicks > jb->ulReInitThreshold) {
        AJB_LOG_TRACE(1, JB_LOG_ERR, ". JVQ_JB_CheckBufStatus, JB ReInit Counter Beyond Threshold: %d",
                      static_cast<int>(jb->ulReInitThreshold));
        // Cleared whether or not a stall is found, so the stall test comes at most once per
        // threshold period.
        jb->ulNoDecodeTicks = 0;
        // Silence alone is no reason to restart: with few failures and few packets waiting, the
        // sender has probably just paused. Repeated late packets or a full store mean that data
        // arrives and is not being used.
        if (jb->ulStoreFailures > kStallFailures || JVQ_JB_GetPacketNum(jb->pstPm) > static_cast<i32>(kStallPackets)) {
            return JVQ_JB_ERR_REINIT;
        }
    }
    // An unscaled fill is remembered and reported at the end, so the remaining channels still get
    // their audio. A real failure returns at once and leaves the later channels unfilled.
    bool unscaled = false;
    for (u16 c = 0; c < jb->usChnNum; ++c) {
        const i32 ret = JbPcmProFillChannel(jb, c);
        if (ret == JB_FILL_UNSCALED) {
            unscaled = true;
        } else if (ret != JVQ_JB_OK) {
            return ret;
        }
    }
    return unscaled ? JVQ_JB_ERR_FAIL : JVQ_JB_OK;
}

i32 JVQ_JB_GetPcmData(JbInstance *jb, i16 **pcm, u16 *length)
{
    if (jb == nullptr || pcm == nullptr || length == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    if (jb->ulInitFlag == 0) {
        return JVQ_JB_ERR_NOT_INIT;
    }
    const u32 rate = jb->pstConf->ulFrequency;
    // Samples per channel in one take: 480 at 48000 Hz.
    const u16 tenMs = static_cast<u16>(rate / 1000 * 10);
    // One channel short of 10 ms turns the whole block into silence. The other queues are not read
    // then, so the channels stay in step.
    bool full = true;
    for (u16 c = 0; c < jb->usChnNum; ++c) {
        u16 queued = 0;
        (void)JVQ_JB_PcmPro_RdPlayOutBufDataLen(jb->pstPcm, &queued, c);
        full = full && queued >= tenMs;
    }
    if (!full) {
        *pcm = jb->asSilence;
        *length = tenMs;
    } else {
        (void)JVQ_JB_PcmPro_RdPlayOutBuf(jb->pstPcm, pcm, length);
    }
    // Starts as "no packet yet", so the start-up clock runs only after the flag has been read as
    // cleared.
    u32 first = 1;
    JVQ_JB_PM_GetFirstPacketFlag(jb->pstPm, &first);
    if (first == 0) {
        // Stops at the top instead of wrapping back to 0.
        if (jb->usTickCount < 65535) {
            jb->usTickCount++;
        }
        // Each take stands for 10 ms: a depth of 60 is reached on the sixth take after the first
        // packet, and decoding begins with the next check. A depth of 0 needs one take.
        if (jb->usInitDepth <= static_cast<u32>(jb->usTickCount) * 10u) {
            jb->ucStartFlag = 0;
        }
    }
    // Counts in start-up too; only a packet reaching JBHandleGoodPacket sets it back.
    jb->ulNoDecodeTicks++;
    // The estimator's time advances by these calls and not by the clock, so JVQ_JB_GetPcmData has
    // to be called once per 10 ms of play-out.
    JVQ_JB_DelayEstimate_IncrementPeakCounter(jb->pstAlgm->pstEst, 10);
    JVQ_JB_DelayEstimate_IncrementBlockTime(jb->pstAlgm->pstEst, 10, 0);
    return JVQ_JB_OK;
}

i32 JVQ_JB_Destroy(JbInstance *jb)
{
    if (jb == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    // The parts live in the caller's block, which is not freed here and must stay valid until this
    // call returns.
    JVQ_JB_PM_Destruct(jb->pstPm);
    JVQ_JB_PcmPro_Destroy(jb->pstPcm);
    JVQ_JB_Algm_Destroy(jb->pstAlgm);
    JVQ_JB_Conf_Destruct(jb->pstConf);
    (void)JVQ_OS_CriticalSection_Destroy(jb->pvLock);
    AiDestroy();
    // While the block still exists, calls that check this flag answer JVQ_JB_ERR_NOT_INIT.
    jb->ulInitFlag = 0;
    return JVQ_JB_OK;
}

/* ---- statistics ---- */

i32 JVQ_JB_ComputeStatInfo(JbInstance *jb)
{
    if (!Ready(jb)) {
        return JVQ_JB_ERR_NOT_INIT;
    }
    // Called from each JVQ_JB_CheckBufStatus; of 1000 calls 999 only count, and the last one
    // computes the rates and starts a new period.
    jb->ulStatCalls++;
    if (jb->ulStatCalls % JB_STATS_PERIOD != 0) {
        return JVQ_JB_OK;
    }
    JbPcmPro *pcm = jb->pstPcm;
    JbPm *pm = jb->pstPm;
    const float entering = static_cast<float>(pcm->ulPlcInSamples);
    // Concealed samples over samples that entered concealment: 4800 of 480000 is 0.01.
    jb->fJBOutLossRate = static_cast<float>(pcm->ulPlcMadeSamples) / entering;
    jb->fBlockRate = static_cast<float>(pm->ulDataLenBlocked) / entering;
    (void)JVQ_JB_PcmPro_ComputeAveJBLR(pcm, jb->pstTplc, jb->fJBOutLossRate);
    pcm->ulPlcMadeSamples = 0;
    // One rather than zero, because the next period divides by it.
    pcm->ulPlcInSamples = 1;
    pm->ulDataLenBlocked = 0;
    // Without this, a count of -1 would become 4294967295 in the cast below and show as almost
    // total loss.
    if (pm->lPacketsLostNum < 0) {
        pm->lPacketsLostNum = 0;
    }
    const u32 lost = static_cast<u32>(pm->lPacketsLostNum);
    // Too-late packets are part of the lost ones. Capping them keeps the difference logged below,
    // total minus too late, from going negative.
    if (pm->lPacketsJBLostNum > lost) {
        pm->lPacketsJBLostNum = lost;
    }
    const u32 tooLate = pm->lPacketsJBLostNum;
    const u32 received = pm->lPacketsReceivedNum;
    // With nothing stored or nothing counted there is no ratio to form; the period is reported as
    // full loss instead of dividing zero by zero.
    if (jb->ulStoredCount == 0 || received + lost == 0) {
        jb->fTooLateToLossRate = 0;
        jb->fTotalLossRate = 1;
        jb->fJBOutLossRate = 1;
    } else {
        // With 950 received, 50 lost and 10 of those too late, the rates are 0.05 and 0.01.
        jb->fTotalLossRate = static_cast<float>(lost) / static_cast<float>(received + lost);
        jb->fTooLateToLossRate = static_cast<float>(tooLate) / static_cast<float>(received + lost);
    }
    if (jb->fTooLateToLossRate > jb->fMaxTooLateRate) {
        jb->fMaxTooLateRate = jb->fTooLateToLossRate;
    }
    jb->ulTooLateTotal += tooLate;
    // Added in 64 bits, since two 32-bit totals can exceed 32 bits together.
    const u64 all = static_cast<u64>(pm->lPacketsReceivedNum_sum) + pm->lPacketsLostNum_sum;
    if (all != 0) {
        jb->fCumLossRate = static_cast<float>(pm->lPacketsLostNum_sum) / static_cast<float>(all);
    }
    // The per-period counts start again; the _sum totals go on.
    pm->lPacketsReceivedNum = 0;
    pm->lPacketsLostNum = 0;
    pm->lPacketsJBLostNum = 0;
    if (jb->fJBOutLossRate * 100 > 5 || jb->fBlockRate * 100 > 2) {
        AJB_LOG_TRACE(1, JB_LOG_STAT,
                      ". JVQ_JB_ComputeStatInfo, (TooLateToLossRate = %5.2f, TotalLossRate = %5.2f, PhysicsLossRate = "
                      "%5.2f)",
                      jb->fTooLateToLossRate * 100.0, jb->fTotalLossRate * 100.0,
                      (jb->fTotalLossRate - jb->fTooLateToLossRate) * 100.0);
        // Comes after the log line, which shows the unraised rate. Only a period beyond the limits
        // of 5 % concealed or 2 % blocked gets here: 0.08 concealed with 0.05 lost is reported as
        // 0.08, while 0.04 concealed with 0.03 lost stays 0.03 if blocking is low.
        if (jb->fJBOutLossRate > jb->fTotalLossRate) {
            jb->fTotalLossRate = jb->fJBOutLossRate;
        }
    }
    return JVQ_JB_OK;
}

i32 JVQ_JB_ResetStatistics(JbInstance *jb)
{
    if (jb == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    // Clears the reported figures, not their sources. The packet manager's totals stay, so the
    // cumulative loss rate returns with its old history at the end of the next period.
    jb->fJBOutLossRate = 0;
    jb->fTooLateToLossRate = 0;
    jb->fTotalLossRate = 0;
    jb->fBlockRate = 0;
    jb->ulCurBufDelay = 0;
    jb->ulMaxBufDelay = 0;
    jb->ulAveBufDelay = 0;
    jb->ulBufDelayCount = 0;
    jb->ulTooLateTotal = 0;
    jb->fCumLossRate = 0;
    jb->fMaxTooLateRate = 0;
    return JVQ_JB_OK;
}

i32 JVQ_JB_GetStatisticsInfo(JbInstance *jb, JbStatisticsInfo *info)
{
    if (jb == nullptr || info == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    if (jb->ulInitFlag == 0) {
        return JVQ_JB_ERR_NOT_INIT;
    }
    // The stored rates are fractions and leave here as percentages. They change once per
    // statistics period, so calls in between see the same values.
    info->fJBOutLossRate = jb->fJBOutLossRate * 100.0f;
    info->fTooLateToLossRate = jb->fTooLateToLossRate * 100.0f;
    info->fTotalLossRate = jb->fTotalLossRate * 100.0f;
    info->fBlockRate = jb->fBlockRate * 100.0f;
    return JVQ_JB_OK;
}

i32 JVQ_GetJBStats(JbInstance *jb, JbStats *stats)
{
    if (jb == nullptr || stats == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    if (jb->ulInitFlag == 0) {
        return JVQ_JB_ERR_NOT_INIT;
    }
    stats->ulCurBufDelay = jb->ulCurBufDelay;
    stats->ulAveBufDelay = jb->ulAveBufDelay;
    stats->ulMaxBufDelay = jb->ulMaxBufDelay;
    stats->ulTooLateTotal = jb->ulTooLateTotal;
    // The highest period value since creation or the last JVQ_JB_ResetStatistics.
    stats->ulMaxTooLateRate = Percent(jb->fMaxTooLateRate);
    stats->ucTotalLossRate = Percent8(jb->fTotalLossRate);
    stats->ucCumLossRate = Percent8(jb->fCumLossRate);
    return JVQ_JB_OK;
}

i32 JVQ_JB_GetJBAdjustFig(JbInstance *jb, i32 *aveNetDelay, i32 *aveTotalDelay, u32 *count)
{
    // A count of 0 fails here, which also protects the divisions below.
    if (jb == nullptr || aveNetDelay == nullptr || aveTotalDelay == nullptr || count == nullptr ||
        jb->ulDelaySumCount == 0) {
        return JVQ_JB_ERR_FAIL;
    }
    // Division is signed because a sum that held negative delays would otherwise turn into a huge
    // average.
    const i32 n = static_cast<i32>(jb->ulDelaySumCount);
    *aveNetDelay = static_cast<i32>(jb->ulNetDelaySum) / n;
    *aveTotalDelay = static_cast<i32>(jb->ulTotalDelaySum) / n;
    *count = jb->ulDelaySumCount;
    // Reading clears: the next call averages only the packets taken since this one.
    jb->ulNetDelaySum = 0;
    jb->ulTotalDelaySum = 0;
    jb->ulDelaySumCount = 0;
    return JVQ_JB_OK;
}

/* ---- queries and settings ---- */

i32 JVQ_JB_GetVersion(char *buffer, u32 size)
{
    if (buffer == nullptr || size < JVQ_JB_VERSION_BUF_MIN) {
        return JVQ_JB_ERR_FAIL;
    }
    // sizeof includes the closing zero, so the copy is a complete string.
    memcpy(buffer, JVQ_JB_VERSION_TEXT, sizeof(JVQ_JB_VERSION_TEXT));
    return JVQ_JB_OK;
}

i32 JVQ_JB_GetPackNuminJB(JbInstance *jb, u32 *count)
{
    if (jb == nullptr || count == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    if (jb->ulInitFlag == 0) {
        return JVQ_JB_ERR_NOT_INIT;
    }
    *count = static_cast<u32>(JVQ_JB_GetPacketNum(jb->pstPm));
    return JVQ_JB_OK;
}

i32 JVQ_JB_GetFrequency(JbInstance *jb, u32 *rate)
{
    if (jb == nullptr || rate == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    *rate = jb->pstConf->ulFrequency;
    // Success returns the rate itself, not JVQ_JB_OK; callers must not test the result against the
    // success code.
    return static_cast<i32>(*rate);
}

i32 JVQ_JB_GetPlayoutTimestamp(JbInstance *jb, u32 *ts)
{
    if (jb == nullptr || ts == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    *ts = JVQ_JB_Conf_RdNewlyUsedTs(jb->pstConf);
    return JVQ_JB_OK;
}

i32 JVQ_JB_GetPlcType(JbInstance *jb, u32 *plcType)
{
    // The answer can differ from what JVQ_JB_Init was given: AiInit replaces it with the decoder's
    // type when the AI start fails.
    if (jb == nullptr || plcType == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    *plcType = jb->ulPlcType;
    return JVQ_JB_OK;
}

i32 JVQ_JB_GetRunParams(JbInstance *jb, JbRunParams *run)
{
    if (jb == nullptr || run == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    const JbAlgm *a = jb->pstAlgm;
    // Until the algorithm has an estimate nothing is written into the caller's record.
    if (a->lEstTotalDelay == JB_EST_UNSET) {
        return JVQ_JB_ERR_REINIT;
    }
    const JbPcmPro *pcm = jb->pstPcm;
    const JbPm *pm = jb->pstPm;
    // Entries past the buffer's channel count are left untouched, so a caller that reads all five
    // should clear the record first.
    for (u16 c = 0; c < jb->usChnNum && c < JVQ_JB_MAX_CHANNELS; ++c) {
        run->usDecOutLen[c] = pcm->astQueues[c].stDec.usLen;
        run->usPlcOutLen[c] = pcm->astQueues[c].stPlc.usLen;
        run->usPlayOutLen[c] = pcm->astQueues[c].stPlay.usLen;
        run->ulPlcChnCount[c] = pcm->ulPlcChnCount[c];
        run->ulTsmChnCount[c] = pcm->ulTsmChnCount[c];
        run->TSMDataSample[c] = pcm->TSMDataSample[c];
    }
    run->usInitDepth = jb->usInitDepth;
    run->usAJBMode = jb->usAJBMode;
    run->packTimeLen = JVQ_JB_Conf_RdPackTimeLen(jb->pstConf);
    run->usMaxDelay = pm->MaxJBDelay;
    run->ulJBTotalLostPacketNum = pm->ulJBTotalLostPacketNum;
    run->lPacketsReceivedNum_sum = pm->lPacketsReceivedNum_sum;
    run->lPacketsLostNum_sum = pm->lPacketsLostNum_sum;
    run->lPacketsReceivedNum = pm->lPacketsReceivedNum;
    run->lPacketsLostNum = static_cast<u32>(pm->lPacketsLostNum);
    run->lPacketsJBLostNum = pm->lPacketsJBLostNum;
    run->ulDataLenBlocked = pm->ulDataLenBlocked;
    run->fAveNetDelay = a->fAveNetDelay;
    run->fAveJitter = a->fAveJitter;
    run->lEstTotalDelay = a->lEstTotalDelay;
    run->lEstTotalDelayPeriod = a->lEstTotalDelayPeriod;
    run->uiCurrentBuffingDelay = a->uiCurrentBuffingDelay;
    run->iBlock_flog = static_cast<i32>(a->ulBlockFlag);
    run->iCurrentJitter = a->lCurrentJitter;
    run->iNetOutOfOrder = pm->bNetStateOutOfOrder;
    run->lMaxOutOfOrderInterval = pm->lMaxOutOfOrderInterval;
    run->ulOutOfOrderThreshOld = pm->ulOutOfOrderThreshOld;
    return JVQ_JB_OK;
}

i32 JVQ_JB_SetParams(JbInstance *jb, u32 type, const u32 params[3])
{
    if (jb == nullptr || params == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    // These two types also restore the default re-initialisation limit; other types leave it.
    if (type == 0 || type == 1) {
        jb->ulReInitThreshold = JB_REINIT_THRESHOLD;
    }
    JVQ_JB_Algorithm_SetParam(jb->pstAlgm, type, params);
    return JVQ_JB_OK;
}

i32 JVQ_JB_GetParams(JbInstance *jb, u32 *type, u32 *threshold)
{
    if (jb == nullptr || type == nullptr || threshold == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    JVQ_JB_Algorithm_GetParam(jb->pstAlgm, type, threshold);
    return JVQ_JB_OK;
}

i32 JVQ_JB_SetOutOfOrderThreshold(JbInstance *jb, u32 threshold)
{
    if (jb == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    // Whatever error the packet manager gives becomes JVQ_JB_ERR_NULL.
    return JVQ_JB_PM_SetOutOfOrderChangeThreshold(jb->pstPm, threshold) == JVQ_JB_OK ? JVQ_JB_OK : JVQ_JB_ERR_NULL;
}

i32 JVQ_JB_SetLogFlag(u32 flag)
{
    // Fails before the first JVQ_JB_Create, when there is nowhere to print; the flag of that
    // creation applies then.
    if (m_JBpPrintf == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    g_mAjbLogFlag = flag;
    return JVQ_JB_OK;
}

i32 JVQ_JB_GetLogFlag(u32 *flag)
{
    if (flag == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    *flag = g_mAjbLogFlag;
    return JVQ_JB_OK;
}

u32 JVQ_JB_SetAiPlcSwitch(u8 on)
{
    // Affects all buffers of the process from their next decoded packet on. Whether an AI instance
    // exists is not checked, and a later AiInit may write the switch again.
    g_ulAiPlcSwitch = on;
    return g_ulAiPlcSwitch;
}

u32 JVQ_JB_GetAiPlcSwitch(void)
{
    return g_ulAiPlcSwitch;
}

void *JVQ_JB_GetAiPlcHandle(void)
{
    // The lock covers only the reading of the pointer. The instance behind it ends when AiDestroy
    // runs, so the caller must not keep the handle beyond that.
    std::lock_guard<std::mutex> hold(g_aiPlcLock);
    return g_pAiPlcHandle;
}
