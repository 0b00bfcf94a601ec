/*
 * The playback frame cycle and the device output. Each MSG_AO_READ builds
 * one work frame of all 78 outputs (matrix fill and mix, the main pair's
 * post-processing, the HAL-out hand-over) and posts every used and enabled
 * output into its device queue. The HAL-out device threads pull frames back
 * through AudAoGetQueData, which converts them to the device's rate and adds
 * the ultrasonic beacon to the built-in loudspeaker's band outputs 27..30.
 *
 * Threads: AudProAoData, AoFillDataToQue and the long-delay counters run on
 * the task thread; AudAoGetQueData runs on the device threads, one output at
 * a time, and touches only the device queues, its output's aoDevSrc entry
 * and ultraInfo (the chunk is written when output 27 is fetched, read by
 * the fetches of 28..30 that follow it in the same period).
 */
#include <string.h>

#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_msg_id.h"
#include "aud_vqe.h"
#include "acm_resample.h"
#include "auds_aotask_internal.h"
#include "auds_ctrl.h"
#include "nae_stream.h"

namespace {

constexpr u32 kLongDelayMinMain = 2;
constexpr u32 kLongDelayMinHdmi = 3;
constexpr i32 kLongDelayLimit = 1000;
constexpr float kBeaconScale = 0.15f;
constexpr u32 kBeaconChunk = AUD_ULTRA_FRAME_SAMPLES;
constexpr u32 kSubmixStreamType = 5;
constexpr u32 kFrameFlag10ms = 1;
constexpr u32 kFrameFlag8ms = 0;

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
    if (cfg.counter >= cfg.limit) {
        u32 err = 0;
        AcmStQueHeader *node = AoGetNode(queue, &err);
        if (node != nullptr) {
            AoReturnNode(node);
        }
    }
}

// The beacon chunk of the current frame into the request's buffer.
void AddBeacon(AudAoDataReq *request)
{
    AudAoUltraInfo &u = g_aoInfo.ultraInfo;
    const u32 samples = request->bytes / sizeof(i16);
    const u32 n = samples < kBeaconChunk ? samples : kBeaconChunk;
    i16 *buf = request->buffer;
    for (u32 k = 0; k < n; k++) {
        buf[k] = AoSat16(static_cast<i32>(buf[k]) + static_cast<i32>(u.beaconChunk[k]));
    }
}

bool IsBeaconOutput(u32 output)
{
    return output >= AUD_OUTPUT_E_SPK_L_LOW && output <= AUD_OUTPUT_E_SPK_R_HIGH;
}

// Whether the beacon goes into outputs 27..30 in this fetch.
bool BeaconApplies()
{
    AudAoUltraInfo &u = g_aoInfo.ultraInfo;
    const bool enable = AudsAoGetUltraSoundEnable() != 0;
    const bool updated = AoLoad(u.beaconUpdated) != 0;
    const bool quiet = AoLoad(g_aoInfo.aostatusCtrlInfo.bSpkQuiet) != 0;
    if ((enable || updated) && !quiet) {
        return true;
    }
    return AoLoad(u.beaconFinish) != 0;
}

u32 PlainCopy(u32 queue, AudAoDataReq *request)
{
    u32 err = 0;
    AcmStQueHeader *node = AoGetNode(queue, &err);
    if (node == nullptr) {
        return AUD_AO_HAL_NO_DATA;
    }
    u32 ret = AUD_AO_HAL_OK;
    if (request->bytes > AoNodeCapacity(node)) {
        ret = AUD_AO_HAL_COPY;
    } else {
        memcpy(request->buffer, AoNodeData(node), request->bytes);
        request->rateIndex = node->frameWord[AO_NODE_RATE_WORD];
        request->format = node->frameWord[AO_NODE_BPS_WORD];
    }
    AoReturnNode(node);
    return ret;
}

u32 WorkData441k(u32 output, u32 queue, AudAoDataReq *request)
{
    AudAoDevSrcInfo &dev = g_aoInfo.aoDevSrc[output];
    const u32 ring = AUD_AO_DEV_RING_SAMPLES;
    const u32 work = AUD_AO_WORK_SAMPLES;
    while ((dev.writePos + ring - dev.readPos) % ring < AUD_AO_441K_PERIOD) {
        u32 err = 0;
        AcmStQueHeader *node = AoGetNode(queue, &err);
        if (node == nullptr) {
            return AUD_AO_HAL_NO_DATA;
        }
        if (AoNodeCapacity(node) < work * sizeof(i16)) {
            AoReturnNode(node);
            return AUD_AO_HAL_FAILED;
        }
        memcpy(&dev.ring[dev.writePos], AoNodeSamples(node), work * sizeof(i16));
        dev.writePos = (dev.writePos + work) % ring;
        AoReturnNode(node);
    }
    i16 period[AUD_AO_441K_PERIOD];
    memcpy(period, &dev.ring[dev.readPos], sizeof(period));
    memset(&dev.ring[dev.readPos], 0, sizeof(period));
    dev.readPos = (dev.readPos + AUD_AO_441K_PERIOD) % ring;
    i16 *out = nullptr;
    u32 samples = 0;
    if (AudOutPutSrcProcess(output, period, &out, &samples, request) != 0 || out == nullptr) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Secure Function Check Failed  !. \r\n", __func__);
        return AUD_AO_HAL_FAILED;
    }
    if (request->bytes > samples * sizeof(i16)) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Secure Function Check Failed  !. \r\n", __func__);
        return AUD_AO_HAL_COPY;
    }
    memcpy(request->buffer, out, request->bytes);
    return AUD_AO_HAL_OK;
}

u32 WorkDataSrc(u32 output, u32 queue, AudAoDataReq *request)
{
    u32 err = 0;
    AcmStQueHeader *node = AoGetNode(queue, &err);
    if (node == nullptr) {
        return AUD_AO_HAL_NO_DATA;
    }
    i16 *out = nullptr;
    u32 samples = 0;
    const u32 need = AudsCalSampleNum(AudAOGetWorkSampleRate(), kFrameFlag8ms);
    u32 ret = AUD_AO_HAL_OK;
    if (AoNodeCapacity(node) < need * sizeof(i16)) {
        ret = AUD_AO_HAL_FAILED;
    } else {
        ret = AudOutPutSrcProcess(output, AoNodeSamples(node), &out, &samples, request);
        if (ret != 0 || out == nullptr) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao To Adapt SrcProcess Failed:0x%x", __func__, ret);
            ret = AUD_AO_HAL_FAILED;
        } else if (request->bytes > samples * sizeof(i16)) {
            ret = AUD_AO_HAL_FAILED;
        } else {
            memcpy(request->buffer, out, request->bytes);
            ret = AUD_AO_HAL_OK;
        }
    }
    AoReturnNode(node);
    return ret;
}

u32 FillOutput(u32 output, AudAoDataReq *request, u32 minNodes)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        return AUD_AO_HAL_RANGE;
    }
    if (request->buffer == nullptr) {
        AO_CHECK_PTR("outDataPtr->data");
        return AUD_AO_HAL_NULL;
    }
    const u32 queue = AudAoGetPortDataQueId(output);
    if (queue == AUD_AO_NO_QUE || AoQueNodeNum(queue, nullptr) < minNodes) {
        return AUD_AO_HAL_FAILED;
    }
    u32 ret;
    const u32 rate = request->rateIndex;
    if (rate == AudAOGetWorkSampleRate()) {
        ret = PlainCopy(queue, request);
    } else if (rate == AUD_AO_RATE_INDEX_441K) {
        ret = WorkData441k(output, queue, request);
    } else {
        ret = WorkDataSrc(output, queue, request);
    }
    if (ret != AUD_AO_HAL_OK) {
        memset(request->buffer, 0, request->bytes);
    }
    return ret;
}

}  // namespace

extern "C" {

AudAoLongDelayCfg g_outputLongTimeDelayCfg[AUD_AO_LONG_DELAY_ROWS];

}  // extern "C"

void AoFrameReset(void)
{
    memcpy(g_outputLongTimeDelayCfg, kLongDelayInit, sizeof(kLongDelayInit));
}

extern "C" {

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
        out.outDataPtr[k] = g_aoMatrixOutData[k];
    }
    AoStore(ao.aoCountInfo.stamp, static_cast<u32>(msg->sdwParam2 & 0xFFFFFFFFu));
    if (!(AoLoad(ao.aostatusCtrlInfo.sleepStatus) != 0 && AudsAoGetUltraSoundEnable() != 0)) {
        AoStore(ao.aoCountInfo.ulAOProTimes, AoLoad(ao.aoCountInfo.ulAOProTimes) + 1);
    }
    AudAoPostProc(&out);
    if (IsNAEStreamInit(kSubmixStreamType, 1, 0) != 0) {
        AudioMsg req = {};
        req.msgId = AUD_AO_MSG_SUBMIX_READ;
        ret = AudsTransferMsg(AUD_TASK_AUDAO, AUD_TASK_AUDFMQSUBMIX, &req, 0);
        if (ret != 0) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]Read SubmixData failed,ret[0x%x]", __func__, ret);
        }
    }
}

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
        if (__atomic_load_n(&mos->type[AUD_MOS_AO_L].enable, __ATOMIC_ACQUIRE) != 0) {
            (void)AudAoFillData(Q_MOS_AO_L_F, left, Q_RAW_DATA_10MS_E);
        }
        if (__atomic_load_n(&mos->type[AUD_MOS_AO_R].enable, __ATOMIC_ACQUIRE) != 0) {
            (void)AudAoFillData(Q_MOS_AO_R_F, right, Q_RAW_DATA_10MS_E);
        }
    }
    AudAoWaterMarkProcess(left, right, n);
    const float sf = AudAoGetSf();
    const bool shifted = sf > 0.02f || sf < -0.02f;
    i16 saveL[AUD_AO_OUT_BUF_SAMPLES];
    i16 saveR[AUD_AO_OUT_BUF_SAMPLES];
    if (shifted) {
        memcpy(saveL, left, sizeof(saveL));
        memcpy(saveR, right, sizeof(saveR));
        AudAoFreqShift(left, right);
    }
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
    if (shifted) {
        memcpy(left, saveL, sizeof(saveL));
        memcpy(right, saveR, sizeof(saveR));
    }
    AudAoCapOutData(aoOutData);
    AoFillDataToQue();
    u32 count = 0;
    AudmDevCapGuard guard;
    AudOutDeviceCap **caps = AudmGetOutDeviceCapacitys(&count);
    for (u32 c = 0; caps != nullptr && c < count; c++) {
        if (caps[c] == nullptr) {
            continue;
        }
        for (u32 s = 0; s < AUD_DEV_SUB_NUM; s++) {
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
        ApplyLongDelay(k, queue);
        const u32 ret = AudAoFillData(queue, g_aoMatrixOutData[k], pool);
        if (ret != 0) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]AoFillData Failed, queNum = %u, ret = 0x%x", __func__, k, ret);
        }
    }
}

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
        AoReturnNode(node);
        return AUD_AO_ERR_QUE;
    }
    return 0;
}

u32 AudAoGetQueData(u32 output, AudAoDataReq *request, u32 minNodes)
{
    if (request == nullptr) {
        AO_CHECK_PTR("outDataPtr");
        return AUD_AO_HAL_NULL;
    }
    const u32 ret = FillOutput(output, request, minNodes);
    if (output >= AUD_AO_OUTPUT_NUM || request->buffer == nullptr || !IsBeaconOutput(output) || !BeaconApplies()) {
        return ret;
    }
    if (output == AUD_OUTPUT_E_SPK_L_LOW) {
        AudAoUltraNextChunk();
    }
    AddBeacon(request);
    return AUD_AO_HAL_OK;
}

u32 AudOutPutSrcProcess(u32 output, const i16 *in, i16 **out, u32 *samples, const AudAoDataReq *request)
{
    if (in == nullptr || out == nullptr || samples == nullptr || request == nullptr || output >= AUD_AO_OUTPUT_NUM) {
        return 1;
    }
    const u32 dst = request->rateIndex;
    if (dst >= AUD_AO_RATE_NUM) {
        return 1;
    }
    const u32 flag = dst == AUD_AO_RATE_INDEX_441K ? kFrameFlag10ms : kFrameFlag8ms;
    u32 srcRate = AudAOGetWorkSampleRate();
    if (srcRate >= AUD_AO_RATE_NUM) {
        return 1;
    }
    u32 srcSamples = AudsCalSampleNum(srcRate, flag);
    const i16 *src = in;
    if (dst == AUD_AO_RATE_INDEX_441K && srcRate == AUD_AO_RATE_INDEX_16K) {
        void *up = g_aoInfo.rateSrcHandle[AUD_AO_RATE_INDEX_16K][AUD_AO_WORK_RATE_INDEX];
        if (up == nullptr) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao Src Handle 16kto48k Is Null.", __func__);
            return 1;
        }
        i16 *upOut = nullptr;
        u32 upCount = 0;
        const u32 r = AcmSrc_Process(up, src, srcSamples, 1, srcRate, &upOut, &upCount, AUD_AO_WORK_RATE_INDEX);
        if (r != 0 || upOut == nullptr) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao To Adapt Src 16kto48k Faile:0x%x", __func__, r);
            return 1;
        }
        src = upOut;
        srcSamples = upCount;
        srcRate = AUD_AO_WORK_RATE_INDEX;
    } else if (dst == srcRate) {
        *out = const_cast<i16 *>(in);
        *samples = srcSamples;
        return 0;
    }
    AudAoDevSrcInfo &dev = g_aoInfo.aoDevSrc[output];
    void *handle = AoLoad(dev.src);
    if (handle == nullptr) {
        handle = AcmSrc_Create(1, srcRate, dst, 10, 2);
        if (handle == nullptr) {
            AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao Src Not Support Samplerate %d to %d .", __func__,
                      static_cast<int>(srcRate), static_cast<int>(dst));
            return 1;
        }
        AoStore(dev.src, handle);
    }
    const u32 r = AcmSrc_Process(handle, src, srcSamples, 1, srcRate, out, samples, dst);
    if (r != 0 || *out == nullptr) {
        AO_PERIOD(AUD_TRACE_ERROR, "[%s]Ao To Adapt Src Faile:0x%x", __func__, r);
        return 1;
    }
    return 0;
}

void AudResetAoDevSrcInfo(u32 output)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        AudioLog(3, __FILE__, __LINE__, "Reset AoDevSrc failed, equip[%d]", static_cast<int>(output));
        return;
    }
    AudAoDevSrcInfo &dev = g_aoInfo.aoDevSrc[output];
    memset(dev.ring, 0, sizeof(dev.ring));
    dev.readPos = 0;
    dev.writePos = 0;
}

u32 AudAoGetQueNode(u32 queue)
{
    return AoQueNodeNum(queue, nullptr);
}

u32 AudsAoGetUltraSoundEnable(void)
{
    const AudAoUltraInfo &u = g_aoInfo.ultraInfo;
    return AoLoad(u.config) != 0 ? AoLoad(u.projectionEnable) : 0u;
}

void AudAoUltraNextChunk(void)
{
    AudAoUltraInfo &u = g_aoInfo.ultraInfo;
    i16 *beacon = AoLoad(u.beaconBuf);
    i16 *play = AoLoad(u.playBuf);
    const i32 len = AoLoad(u.beaconLen);
    const i32 maxLen = static_cast<i32>(AUD_ULTRA_BUF_BYTES / sizeof(i16));
    if (play == nullptr || len <= 0 || len > maxLen) {
        memset(u.beaconChunk, 0, sizeof(u.beaconChunk));
        return;
    }
    const i32 chunk = static_cast<i32>(kBeaconChunk);
    if (u.playPos < 0 || u.playPos >= len) {
        u.playPos = 0;
    }
    if (AoLoad(u.beaconUpdated) != 0 && u.playPos == 0) {
        AoStore(u.beaconUpdated, static_cast<u8>(0));
        if (beacon != nullptr) {
            memcpy(play, beacon, static_cast<size_t>(len) * sizeof(i16));
        }
    }
    if (u.playPos + chunk - 1 < len) {
        memcpy(u.beaconChunk, play + u.playPos, sizeof(u.beaconChunk));
        u.playPos = (u.playPos + chunk) % len;
    } else {
        const i32 tail = len - u.playPos;
        memcpy(u.beaconChunk, play + u.playPos, static_cast<size_t>(tail) * sizeof(i16));
        const i32 rest = chunk - tail;
        if (AoLoad(u.beaconUpdated) == 0 && AoLoad(u.beaconFinish) == 0) {
            // A beacon shorter than a chunk repeats from its start.
            for (i32 k = 0; k < rest; k++) {
                u.beaconChunk[tail + k] = play[k % len];
            }
            u.playPos = (u.playPos + chunk) % len;
        } else {
            memset(u.beaconChunk + tail, 0, static_cast<size_t>(rest) * sizeof(i16));
            if (beacon != nullptr) {
                memcpy(play, beacon, static_cast<size_t>(len) * sizeof(i16));
            }
            u.playPos = 0;
            AoStore(u.beaconUpdated, static_cast<u8>(0));
            AoStore(u.beaconFinish, static_cast<u8>(0));
        }
    }
    for (u32 k = 0; k < kBeaconChunk; k++) {
        u.beaconChunk[k] = static_cast<i16>(static_cast<float>(u.beaconChunk[k]) * kBeaconScale);
    }
}

}  // extern "C"
