// The echo-cancellation task AUDMAEC: start-up of the 3A stage, the APA
// information record, the DSP offload and the message dispatch.
#include "aud_apa.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <new>

#include "acm_resample.h"
#include "apa_lib.h"
#include "aud_apa_chn.h"
#include "auds_sf.h"
#include "aud_dev_cfg.h"
#include "aud_dev_monitor.h"
#include "aud_fence.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "aud_xml_cfg.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "om_devm_client.h"
#include "os_dlibrary.h"
#include "os_msg.h"
#include "os_sem.h"
#include "os_thread.h"

namespace {

// Runs the AUDMAEC task from start-up to teardown. The entry function waits for the control task,
// brings up channels, echo tables, the information record, the resampler and the camera, and on
// success stays in the message routine until that returns. One handler receives the messages and
// splits them into control traffic and audio frames, which are timed as they pass through the 3A
// call. With a usable DSP, the 3A library also gets a callback that queues work for the XPU task
// and blocks on a shared semaphore. g_stApaInfo is the state shared by these steps, and its
// getters and frame counters use relaxed atomics.
constexpr u32 kErrNull = 0xef000u;
constexpr u32 kErrStep = 0xef001u;
constexpr u32 kDnnMinCpus = 8;
constexpr u16 kMsgXpuTimer = 1269;
constexpr u32 kXpuFnKind0 = 4;
constexpr u32 kXpuFnKind1 = 3;
constexpr u32 kXpuLengthUnit = 1536;
constexpr u32 kSrcChannels = 2;
constexpr u32 kRate16k = 1;
constexpr u32 kRate48k = 5;
constexpr u32 kSrcLongestMs = 64;
constexpr u32 kSrcTraceClasses = 3;

bool g_xpuOffload;
OsSem g_xpuSem;
u32 g_xpuRequests;
bool g_modelThreadBound;  // only the 3A library's thread touches it
// Held by the model-init callback while it runs; the task's end takes it
// once, so that what the callback read happened before the engine's end.
std::mutex g_modelInitLock;

// One DSP job. It is built on the stack of AudApaXpuProc and refers to the buffers of that
// function's caller, so the record and both pointers are good only until that call returns.
struct AudApaXpuRequest {
    u32 dspFn;
    u32 zero;
    u32 blocks;
    u32 samples;
    i64 extra;
    void *input;
    void *output;
};

// What a Q_XPU_DSP_IN_DATA node carries.
struct AudApaXpuNode {
    AudApaXpuRequest *request;
    // Points to g_xpuSem, on which AudApaXpuProc blocks once the node is posted.
    OsSem *done;
};

// The 3A library's model-init callback, on the library's thread.
void ModelInit(void)
{
    std::lock_guard<std::mutex> hold(g_modelInitLock);
    // The flag limits the scheduling-mask call to the first invocation; later model inits skip it.
    if (!g_modelThreadBound) {
        g_modelThreadBound = true;
        (void)AudTaskSetSchedMask(AUD_TASK_AUDAM);
    }
    // A non-zero modelInited makes a repeated callback leave the fence model alone, and without
    // the fence capability it is not set up at all.
    if (__atomic_load_n(&g_stFenceInfo.modelInited, __ATOMIC_RELAXED) == 0 && AudsGetFenceCap() != 0) {
        AudsFenceModelInit();
    }
    const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    // A missing configuration counts as the MCSE switch being off.
    if (cfg != nullptr && cfg->mcseSwitch != 0) {
        (void)AudsMcseModelInit();
    }
}

// Offload needs one of the first two DSP entries to have both ana and hp non-zero. num is tested
// first, so an entry beyond the reported count is not read. With num 1, ana 1 and hp 0 neither
// test passes, and the function returns without registering a callback.
void SetupXpu()
{
    const AudDspCapacityInfo *dsp = AudGetDspCapacityInfo();
    if (dsp == nullptr) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "apa get dsp info Failed, null pointer");
        return;
    }
    const bool first = dsp->num >= 1 && dsp->item[0].ana != 0 && dsp->item[0].hp != 0;
    const bool second = dsp->num >= 2 && dsp->item[1].ana != 0 && dsp->item[1].hp != 0;
    if (!first && !second) {
        return;
    }
    g_xpuOffload = true;
    AudAPADriveXpu();
    if (OsSemInit(&g_xpuSem, 0, 0) != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "g_apaXpuInfo dsp info semOut init Failed");
        return;
    }
    // Registered last, because AudApaXpuProc waits on g_xpuSem and must not be reachable before
    // the semaphore is initialised.
    ApaRegXpuCallBack(AudApaXpuProc);
}

// Posts one capability as a type and value pair to the control task. A failed post is traced and
// otherwise ignored, so start-up goes on.
void SendAudioCap(u32 type, u32 value)
{
    AudioMsg msg = {};
    msg.msgId = MSG_SET_AUDIO_CAP;
    msg.sdwParam1 = type;
    msg.sdwParam2 = value;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, &msg, 0);
    if (ret != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]set audio dnn cap Failed! ret[0x%x]", __func__,
                            ret);
    }
}

// Support needs a working CPU query, at least kDnnMinCpus logical CPUs and a configuration with
// support set. With 8 logical CPUs and support 1 the result is 1; with 6 it is 0 whatever the
// configuration says. If the query fails, both flags keep their initial 0.
void JudgeDnn(AudApaInfo &info, const AudDnnCfg *dnn)
{
    NuviDevmCpuInfo cpu = {};
    u32 cpuOk = 0;
    u32 support = 0;
    if (NuviDevmGetCPUInfo(&cpu) != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "NuviDevmGetCPUInfo failed!");
    } else {
        AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "NuviDevmGetCPUInfo cpunum:%d logicCount:%d. clockFrequency:%dkhz",
                 static_cast<int>(cpu.coreCount), static_cast<int>(cpu.logicCount),
                 static_cast<int>(cpu.clockFrequency));
        cpuOk = cpu.logicCount >= kDnnMinCpus ? 1 : 0;
        support = cpuOk != 0 && dnn != nullptr && dnn->support != 0 ? 1 : 0;
    }
    info.bSupportDnn = static_cast<u8>(support);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "Apa CpuSupportDnn%d SupportDnn %d.", static_cast<int>(cpuOk),
             static_cast<int>(support));
    // Types 6 and 7 carry the same result, and a 0 is sent as well, so missing support is also
    // reported.
    SendAudioCap(6, support);
    SendAudioCap(7, support);
}

// Writes the start values of the record; what is not set here keeps the zero from the memset in
// AudApaInit. A null DNN configuration switches the options that depend on it off instead of
// failing. The one error is a resampler that cannot be created.
u32 InitProInfo()
{
    AudApaInfo &info = g_stApaInfo;
    const AudDnnCfg *dnn = AudmGetDnnCfgInfo();
    info.WorkMode = WORK_MODE_BUTT;
    info.MicType = AUDIO_E_MIC_TYPE_XLR;
    info.MaecWorkSR = 5;
    info.enAIInputDev = 5;
    info.AECEnable = 1;
    info.AECKLEnable = dnn != nullptr && dnn->aeckl != 0 ? 1 : 0;
    info.used32ms = dnn != nullptr && dnn->use32ms != 0 ? 1 : 0;
    info.ANSEnable = 1;
    info.MusicMode = 0;
    info.bInerSpk = 1;
    info.XlrMix = 1;
    info.ulLeakThd = 38;
    info.lNlpThrd = 18;
    info.ulResFactor = 15;
    info.ulMakeRateThrd = 16;
    info.ulRes1Thrd = 15;
    info.ulRes2Thrd = 8;
    info.ulSinLowThrd = 25000;
    info.ulMdfUpdatThrd[0] = 6;
    info.ulMdfUpdatThrd[1] = 6;
    info.bDynGainSwitch = 1;
    info.drbStrength = 0.4f;
    // Must come before the two enables below, which read bSupportDnn: dnnres 1 on a machine
    // without support still gives DnnResEnable 0.
    JudgeDnn(info, dnn);
    info.DnnResEnable = info.bSupportDnn != 0 && dnn != nullptr && dnn->dnnres != 0 ? 1 : 0;
    info.aidnsEnable = info.bSupportDnn != 0 && dnn != nullptr && dnn->dnndenoise != 0 ? 1 : 0;
    // Converts two channels of 16-bit samples from 16 kHz to 48 kHz, three output samples for each
    // input sample. AudApaTaskEntry deletes the converter at its end.
    info.src16kTo48k = AcmSrc_Create(kSrcChannels, kRate16k, kRate48k, kSrcLongestMs, sizeof(i16));
    if (info.src16kTo48k == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Create Src Failed", __func__);
        return kErrStep;
    }
    return 0;
}

// Makes two parallel pointer tables with one entry per configured echo item; the empty parentheses
// after new set the entries to null. A missing configuration or an item count of 0 is an error and
// makes AudApaInit fail.
u32 InitEchoList()
{
    const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    const u32 echoNum = cfg != nullptr ? cfg->itemCount : 0;
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]AudApaInitEchoList echoNum = %d", __func__,
                        static_cast<int>(echoNum));
    if (echoNum == 0) {
        return kErrStep;
    }
    AudApaChnManage &chn = *AudsGetApaChnManage();
    chn.echoItem = new (std::nothrow) void *[echoNum]();
    if (chn.echoItem == nullptr) {
        return kErrStep;
    }
    chn.echoItemEx = new (std::nothrow) void *[echoNum]();
    if (chn.echoItemEx == nullptr) {
        // Gives the first table back, so that a failure does not leave one table without the
        // other.
        delete[] chn.echoItem;
        chn.echoItem = nullptr;
        return kErrStep;
    }
    // Written after both allocations have succeeded, so the count set here has tables behind it.
    chn.echoNum = echoNum;
    return 0;
}

// The callback is set even if BspCamInit fails. The init result alone decides the return value;
// the result of setting the callback is just logged.
u32 InitCamera()
{
    const u32 ret = BspCamInit();
    void *callback = nullptr;
    auto fn = &AudMotorRunCallback;
    static_assert(sizeof(fn) == sizeof(callback), "function and object pointers differ in size");
    // A function pointer does not convert implicitly to void *, so its bytes are copied, which
    // relies on the equal sizes asserted above.
    memcpy(&callback, &fn, sizeof(callback));
    const u32 set = BspCamSetCallback(callback);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "AudApa Motro run callback set! ret[%d]", static_cast<int>(set));
    return ret == 0 ? 0 : kErrStep;
}

// A steady clock does not step back when the wall time is changed, so a later reading minus an
// earlier one is not negative.
u64 NowUs()
{
    return static_cast<u64>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Relaxed access gives other threads whole words but orders nothing else: a reader that sees a new
// value here may not assume that other fields are new too.
template <typename T> void Store(T &word, T value)
{
    __atomic_store(&word, &value, __ATOMIC_RELAXED);
}
template <typename T> T Load(const T &word)
{
    T v;
    __atomic_load(&word, &v, __ATOMIC_RELAXED);
    return v;
}

// Times one frame and keeps count, sum, maximum and late frames. A frame of 9200 us adds 9200 to
// the sum, replaces a smaller maximum and counts as late. Each update is a separate load and
// store, not one atomic increment, so these counters need a single writer.
void ProData(AudioMsg *msg)
{
    AudApaInfo &info = g_stApaInfo;
    // Raised before the work, so during a frame a reader can see the count one ahead of the time
    // sum.
    Store(info.MaecProCnt, Load(info.MaecProCnt) + 1);
    const u64 start = NowUs();
    AudApaProAIData(msg);
    const i64 spent = static_cast<i64>(NowUs() - start);
    Store(info.MaecProTimeUs, Load(info.MaecProTimeUs) + static_cast<u64>(spent));
    if (spent > Load(info.MaxMaecProTime)) {
        Store(info.MaxMaecProTime, spent);
    }
    // The limit is in microseconds; exactly 8000 is still in time.
    if (spent > 8000) {
        Store(info.MaecProTimeOut, Load(info.MaecProTimeOut) + 1);
    }
}

}  // namespace

AudApaNewestMsg g_stNewestAPAMsg;

extern "C" {

u32 AudApaGetWorkMode(void)
{
    return Load(g_stApaInfo.WorkMode);
}

u32 AudApaGetAecEnable(void)
{
    return __atomic_load_n(&g_stApaInfo.AECEnable, __ATOMIC_RELAXED);
}

u32 AudApaGetWorkSampleRate(void)
{
    return Load(g_stApaInfo.enWorkSampleRate);
}

u32 AudAPAGetWorkSampleNum(void)
{
    return AUD_APA_SAMPLE_NUM;
}

// Runs the start-up steps in order and stops at the first failing one. What earlier steps made is
// not undone here, because AudApaTaskEntry goes through its teardown after a failed start as well.
u32 AudApaInit(void)
{
    (void)AcmSrc_RegMemFunc(AudMallocEx, AudFreeEx, AudsTracePrintf);
    for (u32 level = 0; level < kSrcTraceClasses; level++) {
        (void)AcmSrc_SetDebugCmd(level, 0);
    }
    AudApaInfo &info = g_stApaInfo;
    // Also clears src16kTo48k, so the task's end can test it for null even when InitProInfo was
    // not reached.
    memset(&info, 0, sizeof(info));
    info.enWorkSampleRate = 5;
    info.ulSampleNum = AUD_APA_SAMPLE_NUM;
    info.isEncoding = 0;
    info.beamGain = AudioApaGetBeamGain();
    SetupXpu();
    AudsFenceInit();
    ApaComInitInfo paths = {};
    for (u32 slot = 0; slot < 4; slot++) {
        paths.modelPath[slot] = AudmGetAiModeFile(slot);
    }
    (void)ApaComInit(AudsDebugLogVoid, AudSysMalloc, AudSysFree, ModelInit, &paths);
    ApaStatusReset(AudsGetApaStatus());
    const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    if (cfg != nullptr && cfg->computeSupport == 0) {
        // Applied after ApaStatusReset, so the reset cannot overwrite it. Without a configuration
        // the value from the reset stays.
        AudsGetApaStatus()->compute = 0;
    }
    // Parameters are loaded only once the channels exist and a configuration is present. Without a
    // configuration ret stays 0 here and control goes on to InitEchoList, which needs one itself.
    u32 ret = AudApaCreateChn();
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Aud Maec Init Chn Failed! ret[0x%x]", ret);
    } else if (cfg != nullptr && (ret = AudLoadApaChnlParams()) != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Aud Create Maec Coef Chn Failed! ret[0x%x]", ret);
    }
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]Aud Apa Init Failed! lRet[%d]", __func__,
                 static_cast<int>(ret));
        return kErrStep;
    }
    ret = InitEchoList();
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]AudApaInitEchoList Failed! lRet[%d]", __func__,
                 static_cast<int>(ret));
        return kErrStep;
    }
    ret = InitProInfo();
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]AudApaInitProInfo Failed! ret[%d]", __func__,
                 static_cast<int>(ret));
        return kErrStep;
    }
    return InitCamera();
}

// The thread body. A failing InitSfData is logged and the task goes on, while a failing AudApaInit
// keeps it out of the message loop. Both outcomes end in the same teardown.
void *AudApaTaskEntry(void *arg)
{
    (void)arg;
    const char *name = AudGetTaskName(AUD_TASK_AUDMAEC);
    AudWaitForCtrlTskInitOk(name);
    if (InitSfData() != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]InitSfData fail", __func__);
    }
    const u32 ret = AudApaInit();
    if (ret != 0) {
        // traced until the engine ends, which then joins the task
        do {
            AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]Aud APA Init Failed! ret[%x]", __func__, ret);
        } while (AudsCtrlWaitEnding(AUDS_HALT_TRACE_MS) == 0);
    } else {
        printf("AudApaTaskEntry start!!\n");
        (void)OsPthreadSetName(name);
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]AudApaTaskEntry Start OK!", __func__);
        (void)AudTaskSetSchedMask(AUD_TASK_AUDMAEC);
        // The loop flag goes up before init is reported as done, and comes down after the message
        // routine has returned.
        AudsSetTaskLoopRun(AUD_TASK_AUDMAEC, 1);
        AudsSetTaskInitOk(AUD_TASK_AUDMAEC, 1);
        AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "APA ENTER MSG HANDEL LOOP.");
        (void)OsMsgTaskRoutineByName(name);
        AudsSetTaskLoopRun(AUD_TASK_AUDMAEC, 0);
    }
    AudApaFreeChn();
    {
        std::lock_guard<std::mutex> waitModelInit(g_modelInitLock);
    }
    if (g_stApaInfo.src16kTo48k != nullptr) {
        AcmSrc_Del(g_stApaInfo.src16kTo48k);
        g_stApaInfo.src16kTo48k = nullptr;
    }
    DeInifSfData();
    return nullptr;
}

// Parses the block into a local message, notes it as the newest one and dispatches on the sending
// task. If parsing fails, its error is returned before the newest-message record is touched.
u32 AudAPAMsgHandler(TagMsgBlock *block)
{
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(block, &msg);
    if (ret != 0) {
        return ret;
    }
    // The task number goes into the upper half and the message number into the lower: task 3 with
    // message 1269 (0x4F5) gives 0x000304F5.
    g_stNewestAPAMsg.taskAndId = (msg.taskId << 16) | msg.msgId;
    g_stNewestAPAMsg.param1 = msg.sdwParam1;
    g_stNewestAPAMsg.param2 = msg.sdwParam2;
    switch (msg.taskId) {
        case AUD_TASK_MCMSG:
        case AUD_TASK_AUDCTRL:
        case AUD_TASK_AUDAM:
        case AUD_TASK_MSC:
            AudApaProCtrlTaskMsg(&msg);
            break;
        case AUD_TASK_AUDAI:
        case AUD_TASK_AUDSL:
            // Other messages from these two senders are dropped without a trace, unlike those from
            // an unlisted sender.
            if (msg.msgId == MSG_AI_DATA) {
                ProData(&msg);
            }
            break;
        default:
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]error msg. udwTaskID[%u] uwMsgID[%u].",
                                __func__, msg.taskId, static_cast<u32>(msg.msgId));
            break;
    }
    // The reply follows the dispatch, so a synchronous request is answered after its work has run.
    // Requests from an unlisted sender are answered too.
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        (void)OsMsgSynSendResp(block, nullptr, 0);
    }
    return 0;
}

// Resets the channel's echo state, for switching off just as for switching on. bChnActive changes
// last: without a refNodeList the function returns before that, with history and positions already
// reset but the flag as it was.
u32 AudApaActiveChn(void *channel, u32 active)
{
    AudApaChnManage *chn = static_cast<AudApaChnManage *>(channel);
    if (chn == nullptr) {
        return kErrNull;
    }
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__,
             "Active MAEC Chn Start! EnableMaec[%d],enEchoTrack[%d] bChnActive[%d] EchoDataTotalSize[%d] "
             "enEchoBitsMode[%d]",
             static_cast<int>(chn->EnableMaec), static_cast<int>(chn->enEchoTrack), static_cast<int>(chn->bChnActive),
             static_cast<int>(chn->echoDataTotalSize), static_cast<int>(chn->enEchoBitsMode));
    for (u32 i = 0; i < AUD_APA_HISTORY_NUM; i++) {
        if (chn->history[i] != nullptr) {
            memset(chn->history[i], 0, AUD_APA_HISTORY_BYTES);
        }
    }
    // Bits mode 0 means two bytes per sample and other modes four, so 384 samples take 768 or 1536
    // bytes.
    const u32 sampleBytes = chn->enEchoBitsMode == 0 ? 2 : 4;
    chn->echoDataTotalSize = chn->echoSampleNum <= AUD_APA_HISTORY_BYTES ? sampleBytes * chn->echoSampleNum : 0;
    chn->readPos = 0;
    chn->readCnt = 0;
    if (chn->refNodeList == nullptr) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "pstRefNodeList is NULL pointer");
        return 0xFFFFFFFFu;
    }
    chn->refNodeList->count = 0;
    chn->refNodeList->cleared++;
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "apaChnInfo->bChnActive[%d] bChnActive[%d]",
             static_cast<int>(chn->bChnActive), static_cast<int>(active));
    __atomic_store_n(&chn->bChnActive, static_cast<u8>(active != 0 ? 1 : 0), __ATOMIC_RELAXED);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__,
             "Active MAEC Chn Success! EnableMaec[%d],enEchoTrack[%d]bChnActive[%d] EchoDataTotalSize[%d]",
             static_cast<int>(chn->EnableMaec), static_cast<int>(chn->enEchoTrack), static_cast<int>(chn->bChnActive),
             static_cast<int>(chn->echoDataTotalSize));
    return 0;
}

// The second queue is cleared whatever the first call returns, and only the second result is
// handed back.
u32 AudApaClearEchoBuffer(AudioMsg *msg)
{
    (void)msg;
    (void)AcmClearQueNodeEx(AudsQueHandlePtr(), Q_REF_DATA_3A_F, __FILE__, __LINE__);
    return AcmClearQueNodeEx(AudsQueHandlePtr(), Q_REF_DATA_AUX_F, __FILE__, __LINE__);
}

// Needs three readable words in event, the first two below 5. A first word of 4 passes that test
// but is then dropped without a trace, which also keeps the index inside the four entries of kMap.
void AudMotorRunCallback(u32 a, u32 b, const u32 *event)
{
    (void)a;
    (void)b;
    if (event == nullptr || event[0] >= 5 || event[1] >= 5) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]state has invalid params", __func__);
        return;
    }
    static const u32 kMap[4] = {0, 1, 3, 2};
    if (event[0] == 4) {
        return;
    }
    // The map swaps 2 and 3 and keeps 0 and 1, so {2, 1, 7} is sent as {3, 1, 7}. The message
    // carries the address of this local array and its 12 bytes as size, not the values.
    u32 data[3] = {kMap[event[0]], event[1], event[2]};
    AudioMsg msg = {};
    msg.msgId = MSG_MOTOR_STATUS;
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(data));
    msg.sdwParam2 = sizeof(data);
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 1);
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]MotorRun Callback Send Status, ret[0x%x]", __func__,
                        ret);
}

// Turns a library call into a queued DSP job and blocks until the semaphore is signalled. An
// unknown kind, a null buffer, no free node or a failed post returns 1 before any waiting.
u32 AudApaXpuProc(u32 kind, void *input, void *output, u32 length, i64 extra)
{
    if (kind > 1 || input == nullptr || output == nullptr) {
        return 1;
    }
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]BF DSP Proc Failed: pstQueHead NULL, errcode[%d]",
                            __func__, static_cast<int>(err));
        return 1;
    }
    // The length becomes a count of whole units by integer division: 3072 gives 2 blocks.
    AudApaXpuRequest request = {
        kind == 0 ? kXpuFnKind0 : kXpuFnKind1, 0, length / kXpuLengthUnit, AUD_APA_SAMPLE_NUM, extra, input, output};
    AudApaXpuNode carried = {&request, &g_xpuSem};
    // The node receives two pointers, not a copy of the request, so this stack frame has to stay
    // alive until the wait below is over.
    memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, &carried, sizeof(carried));
    const u32 ret = AcmQuePostEx(AudsQueHandlePtr(), node, Q_XPU_DSP_IN_DATA);
    // After a failed post the node still belongs to this function and has to be returned here.
    if (ret != 0) {
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__,
                            "[%s]BF DSP Proc Failed: AudPostQueNode failed, ret[0x%x].", __func__, ret);
        return 1;
    }
    __atomic_add_fetch(&g_xpuRequests, 1u, __ATOMIC_RELAXED);
    AudioMsg msg = {};
    msg.msgId = kMsgXpuTimer;
    const u32 sent = AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDXPU, &msg, 0);
    // A failed wake-up message does not end the call, because the queued node already points into
    // this stack frame.
    if (sent != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Post apa Timer Msg To XPU Failed! ret[0x%x]",
                            __func__, sent);
    }
    (void)OsSemWait(&g_xpuSem);
    return 0;
}

// Sends the same timer message as AudApaXpuProc, but without queuing a job.
void AudAPADriveXpu(void)
{
    AudioMsg msg = {};
    msg.msgId = kMsgXpuTimer;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDXPU, &msg, 0);
    if (ret != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Post Timer Msg To XPU Failed! ret[0x%x]",
                            __func__, ret);
    }
}

}  // extern "C"
