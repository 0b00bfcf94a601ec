/*
 * The playback task AUDAO: its entry and message handler, the record's
 * initialisation and deletion, the binding of the HAL-out library with the
 * 25-slot callback table, and the driver thread "AudHalDriveAo" that turns
 * each HAL-out drive into one MSG_AO_READ (and, on a decoding CPU, one
 * MSG_DEC_GET_DATA_TIMER).
 *
 * The driver thread is detached; it posts an exit notice when it leaves its
 * loop, and AudAoDel wakes it and waits for that notice, so deletion never
 * leaves it blocked on driveSem.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "acm_freqsplit.h"
#include "acm_matrix.h"
#include "acm_resample.h"
#include "aud_absent_algo.h"
#include "aud_common.h"
#include "aud_dyn_library.h"
#include "aud_msg_id.h"
#include "aud_tone.h"
#include "aud_xml_cfg.h"
#include "auds_aotask_internal.h"
#include "auds_aotask_vol.h"
#include "auds_codec_stream_process.h"
#include "auds_ctrl.h"
#include "nae_ctrl.h"
#include "os_file.h"
#include "os_msg.h"
#include "os_thread.h"

namespace {

constexpr u32 kDriverPriority = 99;
// AudAoDel spends this limit twice, once on the driver thread and once on the HAL-out callbacks,
// so those two waits can hold it for about 4 seconds together.
constexpr u32 kDriverExitWaitMs = 2000;

// The driver thread's life: running from its start until it leaves its loop.
std::atomic<u32> g_driverRunning{0};
// Posted once by the driver thread as it exits; valid while g_exitSemReady.
OsSem g_driverExitSem;
// Set when the first driver thread is about to be created and never cleared here, so the exit
// semaphore is reused by later threads. While it is 0 there is no thread to wait for.
std::atomic<u32> g_exitSemReady{0};
// driveSem may be posted (set after OsSemInit, cleared before destroy).
std::atomic<u32> g_driveSemReady{0};
// Asked before each decode tick (AudAoSetDecSitesInUseQuery).
std::atomic<AudAoDecSitesInUseFn> g_decSitesInUse{nullptr};

// The HAL library is handed a pointer to this table, so it has static storage and stays valid
// whether or not the library keeps that pointer.
AudAoCallbackFuncs g_aoCallbacks;

// Monotonic time in microseconds, so a change of the wall clock cannot distort a measured
// interval. For example, 2 s and 5,000,000 ns give 2,005,000.
u64 NowUs()
{
    struct timespec ts = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000u + static_cast<u64>(ts.tv_nsec) / 1000u;
}

void ThreadLog(const char *text)
{
    AudioLog(1, __FILE__, __LINE__, "%s", text);
}

// The message is zeroed first, so every field other than the id reaches AudsTransferMsg as 0.
u32 SendPlain(u32 src, u32 dst, u16 msgId)
{
    AudioMsg msg = {};
    msg.msgId = msgId;
    return AudsTransferMsg(src, dst, &msg, 0);
}

void RegisterLibraries()
{
    (void)AcmSrc_RegMemFunc(AudMallocEx, AudFreeEx, AudsTracePrintf);
    (void)AcmMatrixRegCallback(AudSysMalloc, AudSysFree, AudsTracePrintf);
    (void)FreqSplitRegMemFunc(AudSysMalloc, AudSysFree, AudsTracePrintf);
    for (u32 level = 0; level < 3; level++) {
        (void)AcmSrc_SetDebugCmd(level, 0);
        (void)AcmMatrixSetDebugCmd(level, 0);
        (void)FreqSplitSetDebugCmd(level, 0);
    }
}

// Fills the table with one converter for each ordered pair of rate indexes. A creation that yields
// null is not reported here, so an off-diagonal entry may be null too, and DeleteRateSrc tests
// each entry for that reason.
void CreateRateSrc()
{
    AudAoInfo &ao = g_aoInfo;
    for (u32 i = 0; i < AUD_AO_RATE_NUM; i++) {
        for (u32 j = 0; j < AUD_AO_RATE_NUM; j++) {
            // A converter between equal rates does not exist.
            ao.rateSrcHandle[i][j] = i == j ? nullptr : AcmSrc_Create(1, i, j, 10, 2);
        }
    }
    // The device resamplers are not created here; their slots start out empty.
    for (u32 k = 0; k < AUD_AO_OUTPUT_NUM; k++) {
        ao.aoDevSrc[k].src = nullptr;
        ao.aoDevSrc[k].readPos = 0;
        ao.aoDevSrc[k].writePos = 0;
    }
}

void DeleteRateSrc()
{
    AudAoInfo &ao = g_aoInfo;
    for (u32 i = 0; i < AUD_AO_RATE_NUM; i++) {
        for (u32 j = 0; j < AUD_AO_RATE_NUM; j++) {
            if (ao.rateSrcHandle[i][j] != nullptr) {
                AcmSrc_Del(ao.rateSrcHandle[i][j]);
                ao.rateSrcHandle[i][j] = nullptr;
            }
        }
    }
    for (u32 k = 0; k < AUD_AO_OUTPUT_NUM; k++) {
        void *src = AoLoad(ao.aoDevSrc[k].src);
        if (src != nullptr) {
            // The slot is emptied before the resampler is deleted, so a thread that loads the slot
            // from now on gets null rather than a dying handle. A thread that loaded it earlier is
            // not covered by this, which is why AudAoDel closes the callbacks first.
            AoStore(ao.aoDevSrc[k].src, static_cast<void *>(nullptr));
            AcmSrc_Del(src);
        }
    }
}

// Brings up the processing parts in sequence and stops at the first required one that fails. Parts
// already set up are left in place for AudAoDel. The caller sees only AUD_AO_ERR_PARAM; the
// failing part's own code appears in the log alone.
u32 AudAoInitCreate()
{
    u32 ret = AudAoInitSysMatrix();
    if (ret != 0) {
        AO_ERR("[%s]Ao Init Sys Matrix Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_ERR_PARAM;
    }
    ret = AudsAudAoInitEQ();
    if (ret != 0) {
        AO_ERR("[%s]Init AO EQ Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_ERR_PARAM;
    }
    // Static because AudToneSetPlayback receives its address, which must not point into a stack
    // frame that ends with this function.
    static const AudTonePlayback kTonePlayback = {AudAoWakePlay, AudAoSetCompoundPlayStatus};
    AudToneSetPlayback(&kTonePlayback);
    ret = AudCompoundInit();
    if (ret != 0) {
        AO_ERR("[%s]Init Compound Voice Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_ERR_PARAM;
    }
    ret = AudsAoAnsInit();
    if (ret != 0) {
        AO_ERR("[%s]Init Ao Ans Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_ERR_PARAM;
    }
    ret = AudsAoInitAgc();
    if (ret != 0) {
        AO_ERR("[%s]Init AO AGC Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_ERR_PARAM;
    }
    ret = AudInitTTS();
    if (ret != 0) {
        AO_ERR("[%s]Init AO TTS Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_ERR_PARAM;
    }
    ret = AudInitWaterMark();
    if (ret != 0) {
        AO_ERR("[%s]Init AO WaterMark Failed! ret[0x%x]", __func__, ret);
        // The watermark is optional: its failure is logged, whatever it set up is removed, and
        // initialisation carries on.
        AudWaterMarkDel();
    }
    CreateRateSrc();
    const AudAuxCfg *aux = AudmGetAuxCfgInfo();
    g_aoInfo.auxCfg = static_cast<u8>(aux != nullptr && aux->apaenable != 0);
    return 0;
}

// Each post on driveSem gives one pass and so one round of messages. The loop ends at once if the
// matrix handle is null when the thread starts, so the handle has to be in place before the thread
// is created.
void *DriverThread(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName("AudHalDriveAo");
    AudAoInfo &ao = g_aoInfo;
    while (AoLoad(ao.acmMatrixPtr) != nullptr) {
        if (OsSemWait(&ao.driveSem) != 0) {
            continue;
        }
        // AudAoDel clears the handle and then posts, so a wake-up may mean exit rather than a
        // drive. Without this second test the thread would send one more round of messages during
        // deletion.
        if (AoLoad(ao.acmMatrixPtr) == nullptr) {
            break;
        }
        AudAOMsgDriveDEC();
    }
    // The flag is cleared before the post. In the opposite order, AoWaitDriverExit could wake,
    // still read 1 and go back to waiting for a post that never comes.
    g_driverRunning.store(0);
    (void)OsSemPost(&g_driverExitSem);
    return nullptr;
}

// Adapts NAEOnDebug to the four-argument shape of a callback slot: only the text is passed on, and
// the slot reports success.
u32 NaeOnDebugSlot(u32 wordA, u32 wordB, const char *text, u32 length)
{
    (void)wordA;
    (void)wordB;
    (void)length;
    NAEOnDebug(text, 1);
    return AUD_AO_HAL_OK;
}

u32 DebugSendSlot(u32 wordA, u32 wordB, const char *text, u32 length)
{
    AudioDebugSend(wordA, wordB, text, length);
    return AUD_AO_HAL_OK;
}

u32 FillCallbacks(AudAoCallbackFuncs *t)
{
    // Clearing first means a member added to the table but not assigned below reads as null
    // instead of garbage.
    memset(t, 0, sizeof(*t));
    t->getDataFunc = AudAoGetQueData;
    t->setMatrixMapFunc = AudSetMatrixMap;
    t->setDirectEqCurveFunc = reinterpret_cast<AudHalUnusedFunc>(AudSetDirectEqCurve);
    t->setAOInfoFunc = AudSetAoInfo;
    t->setOutputMapUsedFunc = AudSetOutputUsed;
    t->setOutputMapEnableFunc = AudSetOutputEnable;
    t->setNeedPlayDevFunc = AudSetNeedPlayDev;
    t->setUsbSpkCardIdFunc = AudSetUsbSpkCardId;
    t->procRefDataFunc = AudAoProRefData;
    t->initFarrowFilterFunc = AudAoInitFarrowFilter;
    t->farrowFilterFunc = AudAoFarrowFilter;
    t->initSplitFunc = AudAoFreqSplitCreate;
    t->freqSplitApplyFunc = AudFreqSplitApply;
    t->deleteFreqSplitFunc = AudAoDeleteFreqSplit;
    t->sendToMasterCpuFunc = AudAoSendDataToMasterCpu;
    t->getProcTimesFunc = AudAoGetProTimes;
    // This slot is how the HAL paces playback: AudAoDrive posts driveSem, DriverThread wakes, and
    // the messages go out from that thread rather than from the HAL's own.
    t->driveAoFunc = AudAoDrive;
    t->micSendDataFunc = reinterpret_cast<AudHalUnusedFunc>(AudProcMicSendData);
    t->logFunc = AudsHalAoLog;
    t->outputPortEventFunc = AudOutputPortEventNotification;
    t->naeOnDebugFunc = reinterpret_cast<AudHalUnusedFunc>(NaeOnDebugSlot);
    t->debugSendFunc = DebugSendSlot;
    t->setPortSupportListFunc = AudsSetPortSupportList;
    t->virtualIOStreamFunc = AudAoVirtualIOStream;
    t->getUltraSoundEnableFunc = AudsAoGetUltraSoundEnable;
    return 0;
}

// The command gets the address of this function's parameter, so the value is readable only during
// the call. With no adapter bound the result is AUD_AO_HAL_FAIL.
u32 HalCmd(u32 command, u32 value)
{
    AudAoCmdControlFn cmd = g_aoInfo.halAdaptFunc.cmdControlFunc;
    return cmd == nullptr ? AUD_AO_HAL_FAIL : cmd(command, &value);
}

// Held by the task for each message and by the pages that read its record
// (AudAoLockTask).
std::mutex g_taskLock;

}  // namespace

// Returns 0 once the driver thread has left its loop, or if none was ever started, and 1 if it is
// still running when the wait fails or times out.
u32 AoWaitDriverExit(u32 timeoutMs)
{
    if (g_exitSemReady.load() == 0) {
        return 0;
    }
    struct timespec deadline = {};
    (void)clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000u);
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000u) * 1000000L;
    // Carries whole seconds so that tv_nsec stays below 1,000,000,000. With a timeout of 2500 ms
    // and a clock at 700,000,000 ns, the sum is 1,200,000,000, which becomes one more second and
    // 200,000,000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (g_driverRunning.load() != 0) {
        // The flag is read again after a failed wait because the thread may have left just as the
        // time ran out; that counts as a normal exit.
        if (OsSemTimedWait(&g_driverExitSem, &deadline) != 0 && g_driverRunning.load() != 0) {
            return 1;
        }
    }
    return 0;
}

extern "C" {

// Runs the task from start to teardown. Results of AudAoInit and AudAOInitHalAdapt are logged but
// do not stop it, so handlers can run with parts of the record unset or the adapter pointers null.
void *AudAOTaskEntry(void *arg)
{
    (void)arg;
    AudWaitForCtrlTskInitOk("AUDAO");
    const u32 ret = AudAoInit();
    if (ret != 0) {
        AO_ERR("[%s]Init AO Failed! ret[0x%x]", __func__, ret);
    }
    (void)OsPthreadSetName("AUDAO");
    AO_INFO("[%s]AudAOTaskEntry Start OK!", __func__);
    (void)AudTaskSetSchedMask(AUD_TASK_AUDAO);
    const u32 hal = AudAOInitHalAdapt();
    if (hal != 0) {
        AO_ERR("[%s]Aud AO Hal Adapt Init Failed! lRet[%x]", __func__, hal);
    }
    AudsSetTaskInitOk(AUD_TASK_AUDAO, 1);
    AudsSetTaskLoopRun(AUD_TASK_AUDAO, 1);
    AO_INFO("[%s]AO SysNotifyTaskStartup OK!", __func__);
    (void)OsMsgTaskRoutineByName("AUDAO");
    AudsSetTaskLoopRun(AUD_TASK_AUDAO, 0);
    // the HAL's device threads end before what they call into goes
    AudAoCmdControlFn cmd = g_aoInfo.halAdaptFunc.cmdControlFunc;
    if (cmd != nullptr && cmd(AOADAPT_E_CMD_UNINIT, nullptr) != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_UNINIT Failed!", __func__);
    }
    // Unbinds the library function that AudAOInitHalAdapt bound, before the record is taken down.
    AoRestBind(nullptr);
    AudAoDel();
    return nullptr;
}

// The mutex is not recursive. Code running inside a message handler already holds it and would
// deadlock here, and the thread that locks must be the one that calls AudAoUnlockTask.
void AudAoLockTask(void)
{
    g_taskLock.lock();
}

void AudAoUnlockTask(void)
{
    g_taskLock.unlock();
}

// Holds the task lock for the whole message, parses it and routes it by the task id it carries. A
// message that cannot be parsed returns the parser's code and is neither recorded nor dispatched;
// an unknown task id is logged and still returns 0.
u32 AudAOMsgHandler(TagMsgBlock *osMsg)
{
    const std::lock_guard<std::mutex> guard(g_taskLock);
    if (osMsg == nullptr) {
        AO_CHECK_PTR("osMsg");
        return 1;
    }
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(osMsg, &msg);
    if (ret != 0) {
        return ret;
    }
    AudsRecMsg(AUD_TASK_AUDAO, &msg);
    const u64 start = NowUs();
    g_stNewestAoRecMsg = msg;
    switch (msg.taskId) {
        case AUD_TASK_MCMSG:
        case AUD_TASK_AUDAO:
        case AUD_TASK_MSC:
            AudAoProAoTaskMsg(&msg);
            break;
        case AUD_TASK_AUDCTRL:
            AudAoProCtrlMsg(&msg);
            break;
        case AUD_TASK_AUDAI:
            AudAoProAITaskMsg(&msg);
            break;
        case AUD_TASK_AUDDEC:
            AudAoProDECTaskMsg(&msg);
            break;
        case AUD_TASK_AIANDROID:
            AudAoProAndroidMsg(&msg);
            break;
        // The driver thread sends MSG_AO_READ under this id, so this branch is where each HAL
        // drive ends up as a call to AudProAoData.
        case AUD_TASK_AUDHALAO:
            AudAoProTimerMsg(&msg);
            break;
        default:
            AO_ERR("[%s]error msg. udwTaskID[%u] uwMsgID[%u].", __func__, msg.taskId, msg.msgId);
            break;
    }
    // Measured after the handler returns, so it reports a slow message but cannot interrupt one.
    // The clock started after the lock was taken, so time spent waiting for the lock is not
    // included.
    if (NowUs() - start > AUD_AO_BLOCKED_US) {
        AO_ERR("[%s]Ao pro msg blocked. udwTaskID[%u] uwMsgID[%u].", __func__, msg.taskId, msg.msgId);
    }
    return 0;
}

void AudAoProTimerMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("pstMsg");
        return;
    }
    if (msg->msgId == MSG_AO_READ) {
        AudProAoData(msg);
    }
}

void AudAoProAndroidMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("pstMsg");
        return;
    }
    if (msg->msgId == AUD_AO_MSG_ANDROID_REF_A || msg->msgId == AUD_AO_MSG_ANDROID_REF_B) {
        // Only the low 32 bits are kept: a parameter of 0x100000002 is stored as 2.
        AoStore(g_aoInfo.androidRefSwitch, static_cast<u32>(msg->sdwParam1 & 0xFFFFFFFFu));
    }
}

// Resets the record to its defaults, builds the processing parts and then starts the driver
// thread. A failure of the semaphore or the thread is only logged, so a return of 0 does not prove
// that the driver runs; AudAoDriverThreadRunning tells that.
u32 AudAoInit(void)
{
    AudAoInfo &ao = g_aoInfo;
    // This wipes handles and driveSem along with everything else, so it must not run while a
    // driver thread or callback still uses the record. Every default below has to come after it.
    memset(&ao, 0, sizeof(ao));
    for (u32 k = 0; k < AUD_AO_OUTPUT_NUM; k++) {
        ao.outVolInfo[k].frames = AUD_AO_VOL_FRAMES;
        AoStore(g_AoOutPutInfo[k].bUsed, 0u);
        AoStore(g_AoOutPutInfo[k].bEnable, 0u);
    }
    AoFrameReset();
    AoRefReset();
    ao.aoCountInfo.SpkGain = 4607;
    ao.aoCountInfo.fGainLevelStep = 1.0f;
    ao.aoCountInfo.fGainLevelStep0_15 = 3.0f;
    ao.uacInfo.uacOutSampleRate = 5;
    ao.uacInfo.enableUacOutLeft = 1;
    ao.uacInfo.enableUacOutRight = 1;
    ao.workFormat.frameLen = 0;
    ao.workFormat.sampleRate = AUD_AO_WORK_RATE_INDEX;
    ao.workFormat.sampleNum = AUD_AO_WORK_SAMPLES;
    ao.workFormat.bitPerSample = AUD_AO_WORK_BYTES_PER_SAMPLE;
    AudAoStatusCtrlInfo &st = ao.aostatusCtrlInfo;
    st.EnableInnerSpk = 1;
    st.bEnableRcvEq = 1;
    st.wakeUpStatus = 1;
    st.enAoSpkType = AUDIO_E_SPK_TYPE_BUTT;
    st.effectMicType = 1;
    RegisterLibraries();
    const u32 ret = AudAoInitCreate();
    AoCallbacksOpen();
    if (ret != 0) {
        AO_ERR("[%s]AudAoInitCreate Failed!", __func__);
        // Returning here leaves driveSem uninitialised and g_driveSemReady at 0 on a first start,
        // so AudAoDrive does nothing and no driver thread exists.
        return ret;
    }
    const int sem = OsSemInit(&ao.driveSem, 0, 0);
    if (sem != 0) {
        AudioLog(3, __FILE__, __LINE__, "OsSemInit failed, ret[%d]", sem);
    } else {
        // Raised only once the semaphore exists, because AudAoDrive posts as soon as it sees this
        // flag.
        g_driveSemReady.store(1);
        (void)AudAOCtreatDriverThread();
    }
    AO_INFO("[%s]Aud Ao Init Success!!!", __func__);
    return 0;
}

// Teardown runs from the users to what they use: the driver thread leaves, the callbacks are
// closed, and only then are the processing parts and resamplers freed. A wait that times out is
// logged and the teardown goes on.
void AudAoDel(void)
{
    AudAoInfo &ao = g_aoInfo;
    void *matrix = AoLoad(ao.acmMatrixPtr);
    // The handle is taken out of the record before the matrix is deleted, so later loads see null.
    // The same null is the driver thread's signal to stop.
    AoStore(ao.acmMatrixPtr, static_cast<void *>(nullptr));
    if (matrix != nullptr) {
        AudAoDelMatrix(matrix);
    }
    // Wake the driver so it sees the null handle, and wait for it to leave.
    if (g_driveSemReady.load() != 0) {
        (void)OsSemPost(&ao.driveSem);
    }
    if (AoWaitDriverExit(kDriverExitWaitMs) != 0) {
        AO_ERR("[%s]driver thread did not exit", __func__);
    }
    // The HAL-out threads may still call in: from here their fetches and
    // references do nothing, and the resamplers go once none is inside.
    if (AoCallbacksClose(kDriverExitWaitMs) != 0) {
        AO_ERR("[%s]a HAL-out callback did not leave", __func__);
    }
    AudAoInitEQFree(&ao);
    AudCompoundDel();
    AudsAoAnsDel();
    AudsAoAgcDel();
    AudDelTTS();
    DeleteRateSrc();
    AudWaterMarkDel();
    // The flag drops first, so new calls to AudAoDrive no longer post. The semaphore is destroyed
    // only if the driver has left; a thread that outlived the wait may still be blocked on it.
    if (g_driveSemReady.exchange(0) != 0 && g_driverRunning.load() == 0) {
        (void)OsSemDestroy(&ao.driveSem);
    }
}

// Creates the exit semaphore on first use, then starts the thread. Returns 0 on success, 1 if the
// semaphore cannot be made, or the code from AudThreadCreate.
u32 AudAOCtreatDriverThread(void)
{
    if (g_exitSemReady.load() == 0) {
        if (OsSemInit(&g_driverExitSem, 0, 0) != 0) {
            AudioLog(3, __FILE__, __LINE__, "CtreatDriverThread failed!!!");
            return 1;
        }
        g_exitSemReady.store(1);
    }
    // AoWaitDriverExit takes no post when it finds the flag already 0, so a notice can be left
    // over. Draining it keeps the count matched to the thread about to start.
    while (OsSemTryWait(&g_driverExitSem) == 0) {
        // A notice of an earlier thread.
    }
    // Set before creation, since a thread that ends quickly would otherwise have its 0 overwritten
    // by a late 1, and AoWaitDriverExit would then wait for nothing. A failed creation puts it
    // back to 0.
    g_driverRunning.store(1);
    pthread_t tid;
    const u32 ret = AudThreadCreate(DriverThread, kDriverPriority, &tid, nullptr, ThreadLog);
    if (ret != 0) {
        g_driverRunning.store(0);
        AudioLog(3, __FILE__, __LINE__, "CtreatDriverThread failed!!!");
        return ret;
    }
    AudioLog(1, __FILE__, __LINE__, "CtreatDriverThread OK!!!");
    return 0;
}

u32 AudAoDriverThreadRunning(void)
{
    return g_driverRunning.load();
}

void AudAoDrive(void)
{
    // Drives that arrive before AudAoInit has made the semaphore, or after AudAoDel has retired
    // it, are dropped.
    if (g_driveSemReady.load() != 0) {
        (void)OsSemPost(&g_aoInfo.driveSem);
    }
}

void AudAoSetDecSitesInUseQuery(AudAoDecSitesInUseFn fn)
{
    // The release store pairs with the acquire loads, so whatever the registering thread wrote
    // beforehand is visible when the query is called. Storing null brings back the default of
    // treating the sites as in use.
    g_decSitesInUse.store(fn, std::memory_order_release);
}

}  // extern "C"

// With no query registered the answer is true, so decoding is not held back merely because nobody
// can say whether the sites are in use.
bool AudAoDecSitesBusy(void)
{
    const AudAoDecSitesInUseFn sites = g_decSitesInUse.load(std::memory_order_acquire);
    return sites == nullptr || sites() != 0;
}

extern "C" {

void AudAOMsgDriveDEC(void)
{
    const AudSysXmlInfo *sys = AudmGetSysXmlInfo();
    if (sys == nullptr) {
        AO_ERR("[%s]Get XML Cfg Failed!", __func__);
        return;
    }
    const u32 cpu = sys->terminal.localCpu;
    const AudCpuXmlInfo *cpuInfo = AudmGetCpuXmlInfo(cpu);
    if (cpuInfo == nullptr) {
        AO_ERR("[%s]Get Cpu[0x%x] Info Failed!", __func__, cpu);
        return;
    }
    // Loaded once into a local so that the null test and the call use the same pointer even if
    // another thread replaces the query in between.
    const AudAoDecSitesInUseFn sites = g_decSitesInUse.load(std::memory_order_acquire);
    // The decode tick goes out ahead of the read, and only on a CPU with decoding configured. With
    // dec at 1 and a query returning 0, the tick is skipped and just MSG_AO_READ is sent. A failed
    // tick is logged and does not hold back the read.
    if (cpuInfo->dec != 0 && (sites == nullptr || sites() != 0) &&
        SendPlain(AUD_TASK_AUDHALAO, AUD_TASK_AUDDEC, MSG_DEC_GET_DATA_TIMER) != 0) {
        AO_ERR("[%s]AudsTransferMsg to TASKIDX_AUDDECFailed!", __func__);
    }
    if (SendPlain(AUD_TASK_AUDHALAO, AUD_TASK_AUDAO, MSG_AO_READ) != 0) {
        AO_ERR("[%s]AudsTransferMsg to TASKIDX_AUDAO Failed!", __func__);
    }
}

// Binds the adapter library, initialises it, registers the callbacks and sends the starting
// commands. Returns 0xFFFFFFFF without a library handle and 1 if a required symbol is missing.
u32 AudAOInitHalAdapt(void)
{
    const u32 reg = AudsCodecStreamRegOutputMatrixMapCtrlCb(AudAoMatrixInportMapCtrl);
    AudioLog(1, __FILE__, __LINE__, "register matrix map ctrl cb for decoder out stream, ret:0x%x", reg);
    AudAoHalAdaptFunc &hal = g_aoInfo.halAdaptFunc;
    memset(&hal, 0, sizeof(hal));
    AudAdaptLoadInfo load = {};
    if (AudDynLibraryGetAdaptLoadInfo(&load) != 0 || load.aoLibHandle == nullptr) {
        return 0xFFFFFFFFu;
    }
    hal.cmdControlFunc = reinterpret_cast<AudAoCmdControlFn>(OsDLibrarySym(load.aoLibHandle, "AoAdaptCmdControl"));
    hal.setLineInToMainOutFunc =
        reinterpret_cast<AudAoSetLineInToMainOutFn>(OsDLibrarySym(load.aoLibHandle, "AoAdaptSetLineInToMainOut"));
    hal.procOutputDataFunc =
        reinterpret_cast<AudAoProcOutputDataFn>(OsDLibrarySym(load.aoLibHandle, "AoAdaptProcOutputData"));
    hal.setScoSampleFunc = reinterpret_cast<AudAoSetScoSampleFn>(OsDLibrarySym(load.aoLibHandle, "AoAdaptSetScoSample"));
    // These three entry points are required. The SCO, play-rest and callback registration symbols
    // may be absent, and the first and last are tested for null before use.
    if (hal.cmdControlFunc == nullptr || hal.setLineInToMainOutFunc == nullptr || hal.procOutputDataFunc == nullptr) {
        return 1;
    }
    AoRestBind(reinterpret_cast<AudAoSetPlayRestFn>(OsDLibrarySym(load.aoLibHandle, "AoAdaptSetPlayRest")));
    if (hal.cmdControlFunc(AOADAPT_E_CMD_INIT, nullptr) != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_INIT Failed!", __func__);
    }
    // The table must be complete before it is registered, as the library may call through it from
    // its own threads from then on.
    const u32 fill = FillCallbacks(&g_aoCallbacks);
    if (fill != 0) {
        AO_ERR("[%s]fill callback Failed!", __func__);
        return fill;
    }
    using RegFn = u32 (*)(const AudAoCallbackFuncs *);
    RegFn reg2 = reinterpret_cast<RegFn>(OsDLibrarySym(load.aoLibHandle, "AoAdaptRegCallbackFunc"));
    if (reg2 != nullptr && reg2(&g_aoCallbacks) != AUD_AO_HAL_OK) {
        AO_ERR("[%s]aoRegCallbackFunc Failed!", __func__);
        return 0;
    }
    (void)HalCmd(AOADAPT_E_CMD_SET_MAIN_PLAY_DEVMODE, 1);
    (void)HalCmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 0);
    (void)HalCmd(AOADAPT_E_CMD_SET_LINEOUT_MODE, 0);
    if (hal.setScoSampleFunc != nullptr) {
        (void)hal.setScoSampleFunc(1);
    }
    return 0;
}

// Copies the whole configuration, so the caller's structure is not needed afterwards, and passes
// words 4 and 3 to their setters. A null pointer leaves the stored configuration unchanged.
u32 AudAOCpuResCfg(const AudAoCpuCfg *pstCpuCfg)
{
    if (pstCpuCfg == nullptr) {
        AO_CHECK_PTR("pstCpuCfg");
        return AUD_AO_ERR_PARAM;
    }
    g_stAOCpuCfg = *pstCpuCfg;
    AO_INFO("[%s]AO Cpu<%#x> Cfg OK! ", __func__, pstCpuCfg->word[0]);
    AudAoSetIs3ACpu(pstCpuCfg->word[4]);
    AudAoSetIsCodecCpu(pstCpuCfg->word[3]);
    return 0;
}

}  // extern "C"
