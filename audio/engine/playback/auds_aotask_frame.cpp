/*
 * The playback frame cycle. Each MSG_AO_READ builds one work frame of all
 * 78 outputs (matrix fill and mix, the main pair's post-processing, the
 * HAL-out hand-over) and posts every used and enabled output into its
 * device queue, which the device fetch (auds_aotask_fetch) reads.
 *
 * Threads: everything here runs on the task thread.
 */
#include <string.h>

#include "aud_absent_algo.h"
#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_msg_id.h"
#include "aud_vqe.h"
#include "auds_aotask_internal.h"
#include "aud_tone.h"
#include "auds_ctrl.h"
#include "nae_stream.h"

namespace {

constexpr u32 kLongDelayMinMain = 2;
constexpr u32 kLongDelayMinHdmi = 3;
constexpr i32 kLongDelayLimit = 1000;
constexpr u32 kSubmixStreamType = 5;

// Template for the live table; the fields are output, minNodes, counter and limit. The row count
// must match the entries, since a missing row would be zero-filled and so match output 0.
const AudAoLongDelayCfg kLongDelayInit[AUD_AO_LONG_DELAY_ROWS] = {
    {AUD_OUTPUT_E_TRS1_L, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_TRS1_R, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_SPK_L_LOW, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_SPK_L_HIGH, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_SPK_R_LOW, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_SPK_R_HIGH, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_MAINOUT_L, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_MAINOUT_C, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_MAINOUT_R, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_SOFT_SPK_L, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_SOFT_SPK_R, kLongDelayMinMain, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_HDMI2_L, kLongDelayMinHdmi, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_HDMI2_R, kLongDelayMinHdmi, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_UVAC_L, kLongDelayMinHdmi, 0, kLongDelayLimit},
    {AUD_OUTPUT_E_UVAC_R, kLongDelayMinHdmi, 0, kLongDelayLimit},
};

// Row of the long-delay table per output, -1 for none.
i32 LongDelayRow(u32 output)
{
    for (u32 r = 0; r < AUD_AO_LONG_DELAY_ROWS; r++) {
        if (g_outputLongTimeDelayCfg[r].output == static_cast<i32>(output)) {
            return static_cast<i32>(r);
        }
    }
    return -1;
}

// Trims an output whose queue stays too deep. The counter rises on each frame that finds at least
// minNodes queued and restarts at 0 when one does not, so short bursts cost nothing. With 2 and
// 1000, the 1000th such frame in a row drops one node, about 8 seconds at 8 ms per frame.
void ApplyLongDelay(u32 output, u32 queue)
{
    const i32 row = LongDelayRow(output);
    if (row < 0) {
        return;
    }
    AudAoLongDelayCfg &cfg = g_outputLongTimeDelayCfg[row];
    const u32 n = AoQueNodeNum(queue, nullptr);
    if (n < static_cast<u32>(cfg.minNodes)) {
        cfg.counter = 0;
        return;
    }
    if (cfg.counter < cfg.limit) {
        cfg.counter++;
    }
    // The counter stays at the limit, so one node is dropped per frame until the depth falls below
    // minNodes.
    if (cfg.counter >= cfg.limit) {
        u32 err = 0;
        AcmStQueHeader *node = AoGetNode(queue, &err);
        if (node != nullptr) {
            AoReturnNode(node);
        }
    }
}

// What keeps the road playing beside the source queues.
bool PlayBusy()
{
    if (AudCheckCompoundPlay() != 0 || AudsAoGetUltraSoundEnable() != 0 || g_bTestSendNumberSound != 0 ||
        IsNAEStreamInit(kSubmixStreamType, 1, 0) != 0 || AudAoDecSitesBusy()) {
        return true;
    }
    AudMosInfo *mos = AudsGetMosInfo();
    return mos != nullptr && (__atomic_load_n(&mos->type[AUD_MOS_AO_L].enable, __ATOMIC_ACQUIRE) != 0 ||
                              __atomic_load_n(&mos->type[AUD_MOS_AO_R].enable, __ATOMIC_ACQUIRE) != 0);
}

}  // namespace

extern "C" {

AudAoLongDelayCfg g_outputLongTimeDelayCfg[AUD_AO_LONG_DELAY_ROWS];

}  // extern "C"

// Must run before the first frame: in the zeroed table each row matches output 0 with a limit of
// 0, which would drop its nodes at once.
void AoFrameReset(void)
{
    memcpy(g_outputLongTimeDelayCfg, kLongDelayInit, sizeof(kLongDelayInit));
}

extern "C" {

// Runs one frame cycle for a read message. Matrix errors are logged but do not stop the cycle, so
// the device queues are still fed.
void AudProAoData(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("pmsg");
        return;
    }
    AudAoInfo &ao = g_aoInfo;
    AudAoOutData out;
    memset(&out, 0, sizeof(out));
    out.dataLen = AudAOGetWorkSampleNum() * AudAOGetWorkBitPerSample();
    void *matrix = AoLoad(ao.acmMatrixPtr);
    u32 ret = AudAoMatrixFillData(matrix);
    if (ret != 0) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao Matrix Fill Data Failed! ret[0x%x]", __func__, ret);
    }
    ret = AudAoMatrixProcess(matrix);
    if (ret != 0) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao Matrix Process Failed! ret[0x%x]", __func__, ret);
    }
    for (u32 k = 0; k < AUD_AO_OUTPUT_NUM; k++) {
        // These point at the matrix buffers themselves, so what AudAoPostProc changes in place is
        // what AoFillDataToQue later posts.
        out.outDataPtr[k] = g_aoMatrixOutData[k];
    }
    AoStore(ao.aoCountInfo.stamp, static_cast<u32>(msg->sdwParam2 & 0xFFFFFFFFu));
    // The frame count stands still while the road sleeps and only the ultrasound keeps it running.
    if (!(AoLoad(ao.aostatusCtrlInfo.sleepStatus) != 0 && AudsAoGetUltraSoundEnable() != 0)) {
        AoStore(ao.aoCountInfo.ulAOProTimes, AoLoad(ao.aoCountInfo.ulAOProTimes) + 1);
    }
    AudAoPostProc(&out);
    // The next submix block is requested only after this frame has been posted, and only while
    // that stream exists.
    if (IsNAEStreamInit(kSubmixStreamType, 1, 0) != 0) {
        AudioMsg req = {};
        req.msgId = AUD_AO_MSG_SUBMIX_READ;
        ret = AudsTransferMsg(AUD_TASK_AUDAO, AUD_TASK_AUDFMQSUBMIX, &req, 0);
        if (ret != 0) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]Read SubmixData failed,ret[0x%x]", __func__, ret);
        }
    }
    AoRestAfterFrame(PlayBusy);
}

// The order of the steps decides who hears what: the MOS queues are fed before the watermark and
// the frequency shift, the HAL hand-over sees both, and the device queues and volume meters get
// the watermark without the shift. The structure and both main-out pointers must be valid, as they
// are used unchecked.
void AudAoPostProc(AudAoOutData *aoOutData)
{
    AudAoInfo &ao = g_aoInfo;
    const u32 n = AudAOGetWorkSampleNum();
    i16 *left = aoOutData->outDataPtr[AUD_OUTPUT_E_MAINOUT_L];
    i16 *right = aoOutData->outDataPtr[AUD_OUTPUT_E_MAINOUT_R];
    if (AudAoGetIs3ACpu() != 0 && AudAoGetIsCodecCpu() != 0) {
        AudsAoAnsProc(left, right, n);
        if (ao.bEnableEQ != 0) {
            AudsAoEqProcess(left, right, n);
        }
    }
    AudsAoVeProcess(left, right, n);
    AudAoMainOutSilenceProcess(aoOutData, n);
    AudAoFillTestData(left, right, n);
    AudMosInfo *mos = AudsGetMosInfo();
    if (mos != nullptr) {
        // This tap takes its nodes from the 10 ms pool whatever the frame length, unlike
        // AoFillDataToQue, which chooses the pool by it.
        if (__atomic_load_n(&mos->type[AUD_MOS_AO_L].enable, __ATOMIC_ACQUIRE) != 0) {
            (void)AudAoFillData(Q_MOS_AO_L_F, left, Q_RAW_DATA_10MS_E);
        }
        if (__atomic_load_n(&mos->type[AUD_MOS_AO_R].enable, __ATOMIC_ACQUIRE) != 0) {
            (void)AudAoFillData(Q_MOS_AO_R_F, right, Q_RAW_DATA_10MS_E);
        }
    }
    AudAoWaterMarkProcess(left, right, n);
    const float sf = AudAoGetSf();
    // Shifts within 0.02 of zero, the limits included, count as none and skip both the copies and
    // the processing: 0.01 does nothing, -0.05 shifts.
    const bool shifted = sf > 0.02f || sf < -0.02f;
    i16 saveL[AUD_AO_OUT_BUF_SAMPLES];
    i16 saveR[AUD_AO_OUT_BUF_SAMPLES];
    if (shifted) {
        // Whole buffers are saved, not just n samples, so both main-out buffers must be at least
        // AUD_AO_OUT_BUF_SAMPLES long.
        memcpy(saveL, left, sizeof(saveL));
        memcpy(saveR, right, sizeof(saveR));
        AudAoFreqShift(left, right);
    }
    // Without this hook the frame ends here: nothing is posted to the device queues and no meter
    // is updated. An error returned by the hook is only logged.
    AudAoProcOutputDataFn proc = ao.halAdaptFunc.procOutputDataFunc;
    if (proc == nullptr) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                  "g_aoInfo.halAdaptFunc.procOutputDataFunc");
        return;
    }
    const u32 ret = proc(aoOutData);
    if (ret != 0) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]AoAdapt Process Data Failed!!! ret[0x%x]", __func__, ret);
    }
    // The restore must come before AoFillDataToQue, which reads these same buffers; otherwise the
    // shifted signal would reach the device queues too.
    if (shifted) {
        memcpy(left, saveL, sizeof(saveL));
        memcpy(right, saveR, sizeof(saveR));
    }
    AudAoCapOutData(aoOutData);
    AoFillDataToQue();
    u32 count = 0;
    // Declared before the device list is fetched and alive until the function returns, so the
    // whole loop over the list runs under it.
    AudmDevCapGuard guard;
    AudOutDeviceCap **caps = AudmGetOutDeviceCapacitys(&count);
    for (u32 c = 0; caps != nullptr && c < count; c++) {
        if (caps[c] == nullptr) {
            continue;
        }
        // Only the listed sub-devices: an unused slot's equipment word is 0,
        // which would feed main-out L's meter once per slot.
        const u32 subs = caps[c]->caps.subCount < AUD_DEV_SUB_NUM ? caps[c]->caps.subCount : AUD_DEV_SUB_NUM;
        for (u32 s = 0; s < subs; s++) {
            const u32 equip = caps[c]->sub[s].equipId;
            if (equip < AUD_AO_OUTPUT_NUM && aoOutData->outDataPtr[equip] != nullptr) {
                (void)AudVolumeCalc(&ao.outVolInfo[equip], aoOutData->outDataPtr[equip], n);
            }
        }
    }
}

void AudAoCapOutData(const AudAoOutData *aoOutData)
{
    (void)aoOutData;
}

// Posts the finished frame of each used and enabled output that has a queue. A failed post is
// logged and the loop goes on, so one blocked output does not silence the others.
void AoFillDataToQue(void)
{
    const u32 pool = AudAOGetWorkFrameLen() == 0 ? Q_RAW_DATA_8MS_E : Q_RAW_DATA_10MS_E;
    for (u32 k = 0; k < AUD_AO_OUTPUT_NUM; k++) {
        if (AoLoad(g_AoOutPutInfo[k].bUsed) == 0 || AoLoad(g_AoOutPutInfo[k].bEnable) == 0) {
            continue;
        }
        const u32 queue = AudAoGetPortDataQueId(k);
        if (queue == AUD_AO_NO_QUE) {
            continue;
        }
        // Trimming comes before the post, so the depth it judges is what the device left over from
        // earlier frames, without the new one.
        ApplyLongDelay(k, queue);
        const u32 ret = AudAoFillData(queue, g_aoMatrixOutData[k], pool);
        if (ret != 0) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]AoFillData Failed, queNum = %u, ret = 0x%x", __func__, k, ret);
        }
    }
}

// Copies one work frame into a node taken from the pool queue and posts it to the destination. The
// data must hold a full work frame. After a successful post the node belongs to the destination
// queue and must not be touched here.
u32 AudAoFillData(u32 dstQueue, const i16 *data, u32 pool)
{
    if (data == nullptr) {
        AO_CHECK_PTR("dataPtr");
        return AUD_AO_ERR_NULL;
    }
    if (dstQueue > AUD_AO_QUE_ID_MAX || pool > AUD_AO_QUE_ID_MAX) {
        AO_ERR("[%s]Invalid Dst Queue ID, Send To AI MIX Failed! dstQue[0x%x]", __func__, dstQueue);
        return AUD_AO_ERR_PARAM;
    }
    // Bounds the delay when nobody reads the queue: past the threshold the whole backlog is
    // discarded and the new frame starts a fresh queue.
    if (AoQueNodeNum(dstQueue, nullptr) > AUD_AO_DEV_QUE_CLEAR_ABOVE) {
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), dstQueue, __FILE__, __LINE__);
    }
    u32 err = 0;
    AcmStQueHeader *node = AoGetNode(pool, &err);
    if (node == nullptr) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Get Que Node From Empty Que Failed! srcQueId[%u] queErr[0x%x] dstQue[%#x]",
                  __func__, pool, err, dstQueue);
        return AUD_AO_ERR_QUE;
    }
    const u32 n = AudAOGetWorkSampleNum();
    // PlainCopy hands these two words to the device as the request's rate and format, so they must
    // describe the samples copied below.
    node->frameWord[AO_NODE_RATE_WORD] = AudAOGetWorkSampleRate();
    node->frameWord[AO_NODE_BPS_WORD] = AudAOGetWorkBitPerSample();
    node->samplesPerChannel = n;
    if (n * sizeof(i16) > AoNodeCapacity(node) || n > AUD_AO_OUT_BUF_SAMPLES) {
        AO_ERR("[%s]memcpy_s Failed!", __func__);
    } else {
        memcpy(AoNodeData(node), data, n * sizeof(i16));
    }
    const u32 ret = AcmQuePostEx(AudsQueHandlePtr(), node, dstQueue);
    if (ret != 0) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Post Data To Que Failed! dstQue[0x%x] ret[0x%x]", __func__, dstQueue, ret);
        // A node that could not be posted still belongs to this function; without the return each
        // failure would cost the pool one node until none were left.
        AoReturnNode(node);
        return AUD_AO_ERR_QUE;
    }
    return 0;
}

u32 AudAoGetQueNode(u32 queue)
{
    return AoQueNodeNum(queue, nullptr);
}

}  // extern "C"
