/*
 * The playback reference and the smaller HAL-out callbacks. Once per played
 * period the HAL-out driver device calls procRefDataFunc: the frames the
 * main outputs played are taken from their device queues, regrouped into
 * 8 ms reference nodes for the 3A task (and the auxiliary reference) and
 * copied to the Android record path when asked. The other callbacks set
 * output flags, pass device notifications on, lend the fractional-delay and
 * frequency-split services, write the HAL-out log line and forward output
 * frames to the CPU that carries the OPS module.
 *
 * Threads: every callback runs on a HAL-out thread. The accumulators, the
 * reference-full watch and the farrow records are touched only by these
 * callbacks (the reference only from the driver device's thread).
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "acm_freqsplit.h"
#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_msg_id.h"
#include "auds_aotask_internal.h"
#include "auds_ctrl.h"
#include "ve_api.h"

// The microphone array's calls; a program without the array links none.
extern "C" __attribute__((weak)) u32 AudMicSendCmd2AllMic(void *aoBuf);
extern "C" __attribute__((weak)) u32 AudsGetMicCtrlOffset(void);

namespace {

// Samples per channel in one reference node: 384 are 8 ms at 48 kHz, 128 are 8 ms at 16 kHz.
// AudAoProLocalRefData takes the second for any rate index other than AUD_AO_WORK_RATE_INDEX.
constexpr u32 kRefChunk48k = 384;
constexpr u32 kRefChunkOther = 128;
constexpr u32 kRefHeadWords = 4;       // frame count, channels, samples, reserved
// Nodes that may wait for the Android record path; at this depth new periods are dropped instead
// of using up more free nodes.
constexpr u32 kAndroidRefMax = 32;
// Queue depth the watch compares with: below 5 the count restarts, exactly 5 only advances the
// window, above 5 also counts as a full frame.
constexpr u32 kRefFullQueue = 5;
constexpr u32 kRefFullWindow = 1250;
// Just over half of the 1250-frame window, so the reset needs a queue that is over the limit most
// of the time, not a short burst.
constexpr u32 kRefFullFrames = 626;
constexpr u32 kMaxWorkMode = 2;
constexpr u32 kPortTypeMax = 54;
constexpr u32 kInsertPortMax = 26;
constexpr u32 kPortUac = 15;
constexpr u32 kOpsKind = 16;
constexpr u32 kLogLine = 2048;
// Two HDMI planes of 768 bytes and two UAC planes of 960: 1536 + 1920 = 3456. Must follow the
// parts table in AudAoSendDataToMasterCpu.
constexpr u32 kSlotDataBytes = 3456;
// Two 960-byte copies of the frame, then a 4-byte sequence number and the 4-byte marker: 1920 + 8
// = 1928.
constexpr u32 kSoftUpBytes = 1928;
constexpr u32 kSoftUpFrameBytes = 960;
constexpr u32 kSoftUpMarker = 0xA1A2A3A4u;
constexpr u32 kMicFrames = 384;
constexpr u32 kMicFrameBytes = 32;
constexpr u32 kMicCmdOffset = 9;
constexpr u32 kMicCapRows = 200;

// The reference-full watch: frames seen in the window, frames full in it.
u32 g_refSeen;
u32 g_refFull;

// The microphone command test (debug commands); g_pucCmd is outside.
u32 g_bCapSendZelt;
u32 g_ulSendZeltDataEndIndex;
u8 g_aucSendZeltDataCap[kMicCapRows][kMicFrames];

// Sends msg from this playback task to the same task on the CPU that carries OPS. The receiving
// process is named by the OPS record, or is AUD_MSG_PROC_NAME when there is no record. Returns 0
// on success.
u32 SendToOpsCpu(AudioMsg *msg)
{
    const AudsOpsUacInfo *ops = AudGetsOpsUacInfo();
    const char *name = ops != nullptr ? ops->uacRcvName : AUD_MSG_PROC_NAME;
    // One byte longer than the name and zeroed; the precision in the format stops the read after
    // AUDS_OPS_NAME_LEN bytes, so a name that fills its field needs no terminator.
    char proc[AUDS_OPS_NAME_LEN + 1] = {};
    (void)snprintf(proc, sizeof(proc), "%.*s", static_cast<int>(AUDS_OPS_NAME_LEN), name);
    return AudSendDataToTagerCpuMsg(AudsGetOpsOnCpuId(), AUD_TASK_AUDAO, AUD_TASK_AUDAO, proc, msg);
}

// Detects a 3A reference queue that stays too full and asks the control task for a reset. The
// counters describe one unbroken run: a single period with fewer than 5 queued nodes starts over.
void WatchRefFull()
{
    const u32 q = AoQueNodeNum(Q_REF_DATA_3A_F, nullptr);
    if (q < kRefFullQueue) {
        g_refSeen = 0;
        g_refFull = 0;
        return;
    }
    g_refSeen++;
    if (q > kRefFullQueue) {
        g_refFull++;
    }
    // Evaluated once, on frame 1250 of the run. With 626 full frames the reset goes out; with 625
    // nothing happens here, and the next call raises g_refSeen to 1251 and clears both counters
    // below.
    if (g_refFull >= kRefFullFrames && g_refSeen == kRefFullWindow) {
        AudioMsg msg = {};
        msg.msgId = MSG_RESET_REF;
        (void)AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, &msg, 0);
        // A separate load and store is enough for this count because the reference has one writer,
        // the driver device's thread; the atomic access serves readers on other threads.
        AoStore(g_aoInfo.refFullCnt, AoLoad(g_aoInfo.refFullCnt) + 1);
        g_refSeen = 0;
        g_refFull = 0;
        // Drops the partly gathered node too, so the first node after the reset starts with fresh
        // samples.
        g_aoInfo.ref3A.writePos = 0;
    }
    if (g_refSeen > kRefFullWindow) {
        g_refSeen = 0;
        g_refFull = 0;
    }
}

}  // namespace

// Frame of the microphone command test, set from outside. It must point to at least kMicFrames
// (384) bytes that stay valid while the test is on, since AudProcMicSendData reads them on a
// HAL-out thread.
u8 *g_pucCmd = nullptr;

// Restarts the watch only; the sample accumulators keep their content. The counters are plain
// words, so this must not run while a callback is in WatchRefFull.
void AoRefReset(void)
{
    g_refSeen = 0;
    g_refFull = 0;
}

extern "C" {

// Takes one node from an output's device queue and copies its first bytes into buffer. The buffer
// is cleared first, so a port without a queue (AUD_AO_NO_QUE) or with nothing queued reads as
// silence and gives AUD_AO_HAL_NO_DATA.
u32 AudAoGetMainOutQueData(u32 queue, void *buffer, u32 bytes)
{
    if (queue > AUD_AO_NO_QUE) {
        return AUD_AO_HAL_RANGE;
    }
    memset(buffer, 0, bytes);
    u32 err = 0;
    AcmStQueHeader *node = queue < AUD_AO_NO_QUE ? AoGetNode(queue, &err) : nullptr;
    if (node == nullptr) {
        return AUD_AO_HAL_NO_DATA;
    }
    u32 ret = AUD_AO_HAL_OK;
    // A node smaller than the request is not copied in part: the buffer stays zero, and the node
    // still goes back to its pool below.
    if (bytes > AoNodeCapacity(node)) {
        ret = AUD_AO_HAL_COPY;
    } else {
        memcpy(buffer, AoNodeData(node), bytes);
    }
    AoReturnNode(node);
    return ret;
}

// Appends one period to the accumulator and, once a whole chunk is there, posts it to queue as one
// node. Frames come in the order left, centre, right, and chnNum is expected to be work mode + 1.
// With 256 samples a call and a chunk of 384, the first call only stores, the second posts and
// keeps 128, the third posts and keeps none.
void AudAoProLocalRefData(u32 chnNum, i16 *const frames[3], AudAoRefAcc *acc, u32 queue)
{
    const u32 n = AudAOGetWorkSampleNum();
    const u32 chunk = AudAOGetWorkSampleRate() == AUD_AO_WORK_RATE_INDEX ? kRefChunk48k : kRefChunkOther;
    // The frames are buffers of one output (480 samples at most).
    if (n > AUD_AO_OUT_BUF_SAMPLES || acc->writePos + n > 2 * chunk) {
        AO_ERR("[%s]Copy Ref Data Failed!", __func__);
        acc->writePos = 0;
        return;
    }
    // Mode 0 carries left only, mode 1 left and right, mode 2 all three. The right plane is always
    // frames[2], even when there is no centre.
    const u32 mode = AoLoad(g_aoInfo.aostatusCtrlInfo.enAOWorkMode);
    memcpy(acc->left + acc->writePos, frames[0], n * sizeof(i16));
    if (mode == 2) {
        memcpy(acc->centre + acc->writePos, frames[1], n * sizeof(i16));
    }
    if (mode >= 1) {
        memcpy(acc->right + acc->writePos, frames[2], n * sizeof(i16));
    }
    acc->writePos += n;
    if (acc->writePos < chunk) {
        return;
    }
    u32 err = 0;
    AcmStQueHeader *node = AoGetNode(Q_DATA_16K_E, &err);
    // Without a free node the samples stay in the accumulator, so the next call tries again until
    // the two-chunk limit is reached.
    if (node == nullptr) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Malloc Mem For Ref Node Failed! enQueErr[0x%x]", __func__, err);
        AoStore(acc->SendRefDataFailed, AoLoad(acc->SendRefDataFailed) + 1);
        return;
    }
    // Header plus planes: three channels at 48 kHz need 16 + 3 * 384 * 2 = 2320 bytes.
    const u32 need = kRefHeadWords * sizeof(u32) + chnNum * chunk * sizeof(i16);
    if (need > AoNodeCapacity(node)) {
        AoReturnNode(node);
        AoStore(acc->SendRefDataFailed, AoLoad(acc->SendRefDataFailed) + 1);
        return;
    }
    u32 *head = reinterpret_cast<u32 *>(AoNodeData(node));
    head[0] = AudAoGetProTimes();
    head[1] = chnNum;
    head[2] = chunk;
    head[3] = 0;
    i16 *plane = reinterpret_cast<i16 *>(head + kRefHeadWords);
    // Planes are written without gaps in channel order, so the second one is the centre for three
    // channels but the right for two.
    i16 *const rings[3] = {acc->left, chnNum == 3 ? acc->centre : acc->right, acc->right};
    for (u32 c = 0; c < chnNum; c++) {
        memcpy(plane + c * chunk, rings[c], chunk * sizeof(i16));
    }
    // At most one chunk remains because of the limit checked above; it moves to the front as the
    // start of the next node.
    const u32 rest = acc->writePos - chunk;
    memmove(acc->left, acc->left + chunk, rest * sizeof(i16));
    memmove(acc->centre, acc->centre + chunk, rest * sizeof(i16));
    memmove(acc->right, acc->right + chunk, rest * sizeof(i16));
    acc->writePos = rest;
    const u32 stamp = AoLoad(g_aoInfo.aoCountInfo.stamp);
    // The node carries the playback stamp to its reader, and the accumulator keeps the stamp of
    // the node it last tried to post.
    node->taskWord = stamp;
    acc->stamp = stamp;
    // A successful post hands the node to the queue. After a failed one it is still ours and must
    // be returned, or the pool loses a node each time.
    if (AcmQuePostEx(AudsQueHandlePtr(), node, queue) == 0) {
        AoStore(acc->SendRefDataOk, AoLoad(acc->SendRefDataOk) + 1);
    } else {
        AoReturnNode(node);
        AoStore(acc->SendRefDataFailed, AoLoad(acc->SendRefDataFailed) + 1);
    }
}

// Copies the left output's period, as a one-channel node, to the Android record queue when the
// switch is on. left must hold AUD_AO_WORK_SAMPLES samples. A full queue or a missing node drops
// the period without telling the caller.
void AudAoRefDataToAndroid(const i16 *left)
{
    if (AoLoad(g_aoInfo.androidRefSwitch) == 0) {
        return;
    }
    u32 err = 0;
    const u32 n = AoQueNodeNum(Q_ANDROID_RECORD_REFDATA_F, &err);
    if (err != 0 || n >= kAndroidRefMax) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]AudGetQueNodeNum queErr[0x%x], nodeNum[%d]", __func__, err,
                  static_cast<int>(n));
        return;
    }
    AcmStQueHeader *node = AoGetNode(Q_RAW_DATA_8MS_E, &err);
    if (node == nullptr) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]alloc que node failed, errCode[0x%x]", __func__, err);
        return;
    }
    node->channelNum = 1;
    node->samplesPerChannel = AUD_AO_WORK_SAMPLES;
    memcpy(AoNodeData(node), left, AUD_AO_WORK_SAMPLES * sizeof(i16));
    const u32 ret = AcmQuePostEx(AudsQueHandlePtr(), node, Q_ANDROID_RECORD_REFDATA_F);
    if (ret != 0) {
        AoReturnNode(node);
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]AudPostQueNode failed, queId:%d, ret:%d", __func__,
                  static_cast<int>(Q_ANDROID_RECORD_REFDATA_F), static_cast<int>(ret));
    }
}

void AudAoRefFullWatch(void)
{
    WatchRefFull();
}

namespace {

// One period of reference work: empties the main outputs' queues, then feeds the 3A reference, the
// auxiliary reference and the Android copy. Runs between AoCallbackEnter and AoCallbackLeave.
u32 ProRefData()
{
    AudAoInfo &ao = g_aoInfo;
    // Read before any node is posted, so the skip test below sees the backlog that the 3A task
    // left from earlier periods.
    const u32 held = AoQueNodeNum(Q_REF_DATA_3A_F, nullptr);
    i16 l[AUD_AO_OUT_BUF_SAMPLES];
    i16 c[AUD_AO_OUT_BUF_SAMPLES];
    i16 r[AUD_AO_OUT_BUF_SAMPLES];
    u32 bytes = AudAOGetWorkSampleNum() * AudAOGetWorkBitPerSample();
    // The three stack buffers have the same size, so one clamp covers all the reads.
    if (bytes > sizeof(l)) {
        bytes = sizeof(l);
    }
    (void)AudAoGetMainOutQueData(AudAoGetPortDataQueId(AUD_OUTPUT_E_MAINOUT_L), l, bytes);
    (void)AudAoGetMainOutQueData(AudAoGetPortDataQueId(AUD_OUTPUT_E_MAINOUT_C), c, bytes);
    (void)AudAoGetMainOutQueData(AudAoGetPortDataQueId(AUD_OUTPUT_E_MAINOUT_R), r, bytes);
    // Tested only after the device queues were read: they must lose their node each period even
    // when the reference is skipped, or played frames would pile up there.
    if (held > AUD_AO_REF_QUE_SKIP_ABOVE) {
        return AUD_AO_HAL_OK;
    }
    const u32 mode = AoLoad(ao.aostatusCtrlInfo.enAOWorkMode);
    if (mode > kMaxWorkMode) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Invalid AO Work Mode! enAOWorkMode[0x%x]", __func__, mode);
        AoStore(ao.ref3A.SendRefDataFailed, AoLoad(ao.ref3A.SendRefDataFailed) + 1);
        AoStore(ao.SendSdlocnRefDataFailed, AoLoad(ao.SendSdlocnRefDataFailed) + 1);
        return AUD_AO_HAL_RANGE;
    }
    const u32 chn = mode + 1;
    i16 *const frames[3] = {l, c, r};
    const AudsTaskStateInfo *tasks = AudsGetTaskInfo();
    const bool apaStarted =
        tasks != nullptr && __atomic_load_n(&tasks->initOk[AUD_TASK_AUDMAEC], __ATOMIC_ACQUIRE) != 0;
    // Reference nodes are built only where the codec and 3A share this CPU and the 3A task has
    // started; otherwise nobody would drain the queue. The Android copy below does not depend on
    // this.
    if (AudAoGetIsCodecCpu() != 0 && AudAoGetIs3ACpu() != 0 && apaStarted) {
        AudAoProLocalRefData(chn, frames, &ao.ref3A, Q_REF_DATA_3A_F);
        if (AoLoad(ao.auxRefEnable) != 0 && ao.auxCfg != 0) {
            AudAoProLocalRefData(chn, frames, &ao.refAux, Q_REF_DATA_AUX_F);
        }
    }
    AudAoRefDataToAndroid(l);
    WatchRefFull();
    return AUD_AO_HAL_OK;
}

}  // namespace

// Wraps ProRefData so that each of its returns passes through AoCallbackLeave. When entry is
// refused the period is skipped and reported as OK, and no leave may follow.
u32 AudAoProRefData(void)
{
    if (!AoCallbackEnter()) {
        return AUD_AO_HAL_OK;
    }
    const u32 ret = ProRefData();
    AoCallbackLeave();
    return ret;
}

u32 AudSetDirectEqCurve(const void *curve)
{
    if (curve == nullptr) {
        AO_CHECK_PTR("curve");
        return AUD_AO_HAL_NULL;
    }
    VE_CTRL_S record;
    // Copied before the lock is taken, to keep the locked part short; curve must be at least a
    // whole VE_CTRL_S long.
    memcpy(&record, curve, sizeof(record));
    // The frame step runs VE under the algorithm lock: the handle is read
    // and controlled under it too, so it cannot be deleted in between.
    AudsAoAlgoLock();
    void *ve = AoLoad(g_aoInfo.veHandle);
    const u32 ret = ve == nullptr ? AUD_AO_HAL_NULL : VE_Control(ve, VE_CMD_SET_DIRECT_EQ_CURVE, &record);
    AudsAoAlgoUnlock();
    if (ve == nullptr) {
        AO_ERR("[%s]AudBaseVeqStatusInit Failed", __func__);
        return AUD_AO_HAL_NULL;
    }
    if (ret != 0) {
        AO_ERR("[%s]Control VE_CMD_SET_DIRECT_EQ_CURVE Failed!", __func__);
    }
    return AUD_AO_HAL_OK;
}

// Sets one on/off flag of the record from the HAL side. Values above 1 are refused; an unknown
// type changes nothing and still returns OK.
u32 AudSetAoInfo(u32 type, const u32 *value)
{
    if (value == nullptr) {
        return AUD_AO_HAL_NULL;
    }
    const u32 v = *value;
    if (v > 1) {
        return AUD_AO_HAL_RANGE;
    }
    AudAoInfo &ao = g_aoInfo;
    switch (type) {
        case 0:
            AoStore(ao.bEnableVE, v);
            break;
        case 1:
            AoStore(ao.aostatusCtrlInfo.EnableInnerSpk, v);
            break;
        case 2:
            AoStore(ao.bEnableANS, v);
            break;
        case 3:
            AoStore(ao.bEnableAoAgc, v);
            break;
        default:
            break;
    }
    return AUD_AO_HAL_OK;
}

u32 AudSetNeedPlayDev(u32 value)
{
    AudAoInfo &ao = g_aoInfo;
    AoStore(ao.aostatusCtrlInfo.needPlayDevice, value);
    const u32 mode = AoLoad(ao.aostatusCtrlInfo.outputMode);
    // Output mode 4 turns the USB speaker on whatever value is; mode 0 does so only for value 1.
    // So mode 0 with value 2 sends 0, and mode 4 with value 0 sends 1.
    const u32 on = (mode == 4 || (mode == 0 && value == 1)) ? 1u : 0u;
    AudioMsg msg = {};
    msg.msgId = MSG_SET_USB_SPK;
    msg.sdwParam1 = on;
    return AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, &msg, 0) == 1 ? AUD_AO_HAL_FAILED : AUD_AO_HAL_OK;
}

u32 AudSetUsbSpkCardId(u32 cardId)
{
    AudioMsg msg = {};
    msg.msgId = MSG_SET_USB_SPK_CARD_ID;
    msg.sdwParam1 = cardId;
    return AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, &msg, 0) == 1 ? AUD_AO_HAL_FAILED : AUD_AO_HAL_OK;
}

// Passes a port change to the device table: kind 0 reports plugging, any other kind reports use.
void AudOutputPortEventNotification(u32 portType, u32 kind, u32 value)
{
    if (portType > kPortTypeMax) {
        AO_ERR("[%s]Invalid param!", __func__);
        return;
    }
    if (kind != 0) {
        AudioUpdateOutPortUse(portType, value);
    } else {
        AudioUpdateOutPortPlug(portType, value);
    }
}

void AudOutputPortInsertEventPro(u32 portType, u32 insert)
{
    if (portType > kInsertPortMax) {
        AO_ERR("[%s]Invalid param!", __func__);
        return;
    }
    // Types up to 26 are accepted, but only the UAC port acts: its left and right outputs are
    // marked used or unused together with the insertion.
    if (portType == kPortUac) {
        AudAoProUacOutInsert(insert);
        (void)AudSetOutputUsed(AUD_OUTPUT_E_UAC_L, insert);
        (void)AudSetOutputUsed(AUD_OUTPUT_E_UAC_R, insert);
    }
}

void AudOutputPortRateChangePro(u32 portType, u32 rate, u32 channels)
{
    if (portType == kPortUac) {
        AudAoProUacOutCfg(AudioGetIdxBySampleRate(rate), channels);
    }
}

void AudsSetPortSupportList(void)
{
    u32 count = 0;
    const u32 *types = AudmGetPortTypeConfig(&count);
    if (types == nullptr) {
        AO_CHECK_PTR("portTypes");
        return;
    }
    AudioMsg msg = {};
    msg.msgId = MSG_INIT_MONITOR_DEVICE_CAPS;
    msg.sdwParam1 = reinterpret_cast<u64>(types);
    // The length goes out in bytes, not entries: 10 port types are sent as 40.
    msg.sdwParam2 = static_cast<u64>(count) * sizeof(u32);
    if (AudsTransferMsg(AUD_TASK_AUDAO, AUD_TASK_AUDMONIT, &msg, 1) != 0) {
        AO_ERR("[%s]Send massage to MONIT task Failed!", __func__);
    }
}

u32 AudAoInitFarrowFilter(void)
{
    AoStore(g_aoInfo.bEnableFarrow, 1u);
    AoStore(g_aoInfo.hdmiCheck.bStartHdmiCheck, 0u);
    return AUD_AO_HAL_OK;
}

// Lends the record's two output buffers and passes back the sample count of the chosen path, 0 for
// left and 1 for right. Either buffer pointer may be left out of the request.
u32 AudAoFarrowFilter(AudAoFarrowReq *request, u32 path, u32 *outCount)
{
    if (path > 1) {
        return AUD_AO_HAL_RANGE;
    }
    if (request == nullptr || outCount == nullptr) {
        return AUD_AO_HAL_NULL;
    }
    AudAoInfo &ao = g_aoInfo;
    if (request->leftOut != nullptr) {
        *request->leftOut = ao.farrowOutBuf[0];
    }
    if (request->rightOut != nullptr) {
        *request->rightOut = ao.farrowOutBuf[1];
    }
    const u32 count = path == 0 ? request->leftCount : request->rightCount;
    // Only a changed count is recorded, with the time since the previous change at 8 ms per frame:
    // a change at frame 100 and the next at 350 give 2000. Unsigned subtraction stays right when
    // the frame counter wraps.
    if (count != ao.FarrowOut[path]) {
        const u32 now = AudAoGetProTimes();
        ao.FarrowOut[path] = count;
        ao.FarrowDiff[path] = 8u * (now - ao.farrowChangeFrame[path]);
        ao.farrowChangeFrame[path] = now;
    }
    *outCount = count;
    return AUD_AO_HAL_OK;
}

void *AudAoFreqSplitCreate(const AudAoSplitInit *tables, u32 order)
{
    if (tables == nullptr) {
        return nullptr;
    }
    FREQ_SPLIT_PARAM_S param = {};
    param.pfCoefA = tables->forward;
    param.pfCoefB = tables->reverse;
    param.ulMaxFrameLen = tables->samples;
    return FreqSplitCreate(&param, order);
}

u32 AudFreqSplitApply(void *inst, const i16 *in, i16 *low, i16 *high, u32 n)
{
    if (FreqSplitApply(static_cast<FREQ_SPLIT_STATE_S *>(inst), in, low, high, n) == 0) {
        return AUD_AO_HAL_OK;
    }
    AO_PERIOD(AUD_TRACE_ERROR, "[%s]FreqSplit Failed", __func__);
    return AUD_AO_HAL_SPLIT;
}

void AudAoDeleteFreqSplit(void *inst)
{
    if (inst == nullptr) {
        return;
    }
    (void)DeleteFreqSplit(static_cast<FREQ_SPLIT_STATE_S *>(inst));
}

// Writes a HAL-out line to the trace, and to the debug log as well when level is not 0. Text
// beyond 2047 characters is cut.
void AudsHalAoLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[kLogLine] = {};
    va_list args;
    va_start(args, format);
    const int w = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (w < 0) {
        return;
    }
    // The finished text goes through "%s", so a percent sign in it is not taken as a new format.
    AudsTraceInfoPrintf(AUD_TRACE_INFO, file, line, "%s", text);
    if (level != 0) {
        AudsDebugLog(level, file, line, "%s", text);
    }
}

void AudProcMicSendData(void *slotBuf)
{
    if (AoLoad(*AudAoGetMicCmdTest()) == 0) {
        // A weak function that was not linked has a null address, so this test must stay before
        // the call.
        if (AudMicSendCmd2AllMic != nullptr) {
            (void)AudMicSendCmd2AllMic(slotBuf);
        }
        return;
    }
    if (slotBuf == nullptr) {
        AO_CHECK_PTR("pulAoBuf");
        return;
    }
    u8 *frames = static_cast<u8 *>(slotBuf);
    // The test frame's pointer is set by a debug command on its own thread.
    const u8 *cmd = __atomic_load_n(&g_pucCmd, __ATOMIC_ACQUIRE);
    if (cmd == nullptr) {
        AO_CHECK_PTR("g_pucCmd");
        return;
    }
    // Puts one command byte into byte 9 of each 32-byte frame: frame 0 at 9, frame 1 at 41, frame
    // 383 at 12265. The slot buffer must therefore hold 384 * 32 = 12288 bytes.
    for (u32 f = 0; f < kMicFrames; f++) {
        frames[f * kMicFrameBytes + kMicCmdOffset] = cmd[f];
    }
    g_bCapSendZelt = 1;
    g_ulSendZeltDataEndIndex = 0;
    AO_INFO("[%s]start cap send cmd. g_bCapSendZelt[%u], g_ulSendZeltDataEndIndex[%u].", __func__, g_bCapSendZelt,
            g_ulSendZeltDataEndIndex);
    if (g_bCapSendZelt != 0) {
        if (g_ulSendZeltDataEndIndex >= kMicCapRows) {
            g_bCapSendZelt = 0;
            return;
        }
        // Without the offset function the value becomes 32, which fails the next test, so nothing
        // is captured and no byte outside a frame is read.
        const u32 offset = AudsGetMicCtrlOffset != nullptr ? AudsGetMicCtrlOffset() : kMicFrameBytes;
        if (offset < kMicFrameBytes) {
            for (u32 f = 0; f < kMicFrames; f++) {
                g_aucSendZeltDataCap[g_ulSendZeltDataEndIndex][f] = frames[f * kMicFrameBytes + offset];
            }
        }
        g_ulSendZeltDataEndIndex++;
    }
}

u32 AudAoSendDataToMasterCpu(const AudAoOutData *outPtrs)
{
    if (outPtrs == nullptr) {
        return AUD_AO_HAL_NULL;
    }
    // One static buffer serves all calls, so two calls must not overlap.
    static u8 payload[kSlotDataBytes];
    memset(payload, 0, sizeof(payload));
    const u32 parts[4][2] = {{AUD_OUTPUT_E_HDMI1_L, 768}, {AUD_OUTPUT_E_HDMI1_R, 768}, {AUD_OUTPUT_E_UAC_L, 960},
                             {AUD_OUTPUT_E_UAC_R, 960}};
    u32 at = 0;
    for (const auto &p : parts) {
        if (outPtrs->outDataPtr[p[0]] != nullptr) {
            memcpy(payload + at, outPtrs->outDataPtr[p[0]], p[1]);
        } else {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]memcpy_s ret check Failed! err [%d]", __func__, -1);
        }
        // The position moves on for a missing output too, so each plane keeps its fixed place (0,
        // 768, 1536, 2496) and the gap stays zero.
        at += p[1];
    }
    AudioMsg msg = {};
    msg.msgId = MSG_SLOT_DATA;
    msg.sdwParam1 = reinterpret_cast<u64>(payload);
    msg.sdwParam2 = kSlotDataBytes;
    if (SendToOpsCpu(&msg) != 0) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Send Data Msg To Master Ao Task Ctrl Failed! ", __func__);
        return AUD_AO_HAL_SEND;
    }
    return AUD_AO_HAL_OK;
}

void AudAoVirtualIOStream(u32 kind, const void *data, u32 channels, u32 samples)
{
    if (kind == kOpsKind) {
        // The callback gives channels before samples, while AudAoSendDataToOps takes samples
        // first.
        AudAoSendDataToOps(data, samples, channels);
    }
}

void AudAoSendDataToOps(const void *data, u32 samples, u32 channels)
{
    const AudAoInfo &ao = g_aoInfo;
    // All five switches must be on; data is dropped silently otherwise, and the sequence number
    // does not advance.
    if (data == nullptr || AoLoad(ao.uacInfo.opsPermSwitch) == 0 || AoLoad(ao.aostatusCtrlInfo.wakeUpStatus) == 0 ||
        AoLoad(ao.uacInfo.opsPlugState) == 0 || AoLoad(ao.uacInfo.OPSUacOutStreamState) == 0 ||
        AoLoad(ao.outDeviceSwitch[AUD_AO_OPS_DEVICE_SWITCH]) == 0) {
        return;
    }
    u8 payload[kSoftUpBytes] = {};
    // Widened before multiplying so that the product does not wrap at 32 bits ahead of the limit.
    // 240 stereo samples give exactly 960 bytes; a longer frame is cut and a shorter one is
    // followed by zeros.
    u64 bytes = static_cast<u64>(samples) * channels * sizeof(i16);
    if (bytes > kSoftUpFrameBytes) {
        bytes = kSoftUpFrameBytes;
    }
    memcpy(payload, data, static_cast<size_t>(bytes));
    memcpy(payload + kSoftUpFrameBytes, data, static_cast<size_t>(bytes));
    // Takes the count before the increment as this message's number. It is used up even if the
    // send fails.
    u32 seq = __atomic_fetch_add(&g_aoInfo.uacInfo.uacDataSendCount, 1u, __ATOMIC_ACQ_REL);
    memcpy(payload + 2 * kSoftUpFrameBytes, &seq, sizeof(seq));
    memcpy(payload + 2 * kSoftUpFrameBytes + sizeof(u32), &kSoftUpMarker, sizeof(kSoftUpMarker));
    AudioMsg msg = {};
    msg.msgId = MSG_SOFT_UP_DATA;
    msg.sdwParam1 = reinterpret_cast<u64>(payload);
    msg.sdwParam2 = kSoftUpBytes;
    if (SendToOpsCpu(&msg) != 0) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Send Data Msg To Master Ao Task Ctrl Failed! ", __func__);
    }
}

}  // extern "C"
