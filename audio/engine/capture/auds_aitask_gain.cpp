/*
 * Capture gains, meters and the level report: each channel's Q13 gain and
 * enable, its level meter, the microphone mute of the other inputs, the
 * loudest microphone, and the level statistics the control task asks for.
 * Everything runs on the capture task thread.
 */
#include <atomic>
#include <cmath>
#include <cstring>

#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_msg_id.h"
#include "aplc.h"
#include "auds_aotask_info.h"
#include "auds_aotask_vol.h"
#include "auds_aitask_internal.h"
#include "auds_ctrl.h"
#include "auds_queue.h"

namespace {

std::atomic<const AudAiNeighbours *> g_neighbours{nullptr};

u32 MixOutVol()
{
    const AudAiNeighbours *n = g_neighbours.load(std::memory_order_acquire);
    return n != nullptr && n->mixOutVol != nullptr ? n->mixOutVol() : 0;
}

i32 MixOutDbu()
{
    const AudAiNeighbours *n = g_neighbours.load(std::memory_order_acquire);
    return n != nullptr && n->mixOutDbu != nullptr ? n->mixOutDbu() : -61;
}

u32 ApaWorks()
{
    const AudAiNeighbours *n = g_neighbours.load(std::memory_order_acquire);
    return n != nullptr && n->apaWorkStatus != nullptr ? n->apaWorkStatus() : 0;
}

constexpr u32 kWork = AUD_AI_WORK_SAMPLES;
constexpr u32 kMuteFirstInput = 24;      // muteMode 1 leaves the 24 microphones alone
constexpr u32 kMuteOtherFirst = 45;
constexpr i32 kDbuOff = AUD_VOL_SILENCE_DBU;
constexpr i32 kSilentCountDbu = -44;     // a silent channel counts 0 only below this
constexpr u32 kReportBytes = 336;
constexpr u32 kReportSwitchOffset = 312;
constexpr u32 kStatOwnLast = 92;
constexpr u32 kWindowReports = 5;
constexpr u32 kLogUpdates = 400;
constexpr u32 kMeterResetLast = 83;
constexpr u32 kLogBytes = 1024;
constexpr u32 kOutputNum = 78;
constexpr u32 kPlcFrame = 768;
constexpr u32 kPlcParamSize = 88;

u32 g_statUpdates = 0;

u32 Planes(u32 chn)
{
    return chn < AUD_AI_MAX_CHN ? chn : AUD_AI_MAX_CHN;
}

bool IsMicArr(u32 id)
{
    return id >= AUDIO_INPORT_MICARR1_1 && id <= AUDIO_INPORT_MICARR3_3;
}

void ZeroInput(u32 id, u32 chn)
{
    const u32 bytes = AudsAICalDataLen(kWork, AudsGetAIInputBitPerSample(id));
    const u32 planeBytes = bytes < kWork * sizeof(i16) ? bytes : kWork * sizeof(i16);
    for (u32 k = 0; k < Planes(chn); k++) {
        memset(g_stAIProInfo.workBuf[id] + k * kWork, 0, planeBytes);
    }
}

void MuteRange(u32 from, u32 to)
{
    const AudAIProInfo &info = g_stAIProInfo;
    for (u32 id = from; id <= to; id++) {
        u32 chn = 0;
        if (AiLoad(g_aiInputMapInfo[id].capSwitch) != 1 || info.devMute[id] == 0 || AudAIGetInputChnnl(id, &chn) != 0) {
            continue;
        }
        ZeroInput(id, chn);
    }
}

// Counts one (channel, display, DBu) pair into the statistics.
void CountPair(u32 ch, i32 display, i32 dbu)
{
    if (ch > AUD_AI_CHN_INDEX_MAX) {
        return;
    }
    AudAIInputVolStat &s = g_stAIInputVol;
    const bool sleeping = g_stAIProInfo.sleepStatus != 0;
    const u32 cur = sleeping ? 0u : static_cast<u32>(display < 0 ? 0 : display);
    const u32 v = ((!sleeping && display != 0) || dbu < kSilentCountDbu) ? cur : 1u;
    s.current[ch] = cur;
    if (s.max[ch] < cur) {
        s.max[ch] = v;
    }
    if (s.min[ch] > cur) {
        s.min[ch] = v;
    }
    s.sum[ch] += v;
    s.history[ch][s.window] = s.max[ch];
}

u32 HistorySum(u32 ch)
{
    u32 total = 0;
    for (u32 w = 0; w < AUD_AI_VOL_WINDOWS; w++) {
        total += g_stAIInputVol.history[ch][w];
    }
    return total;
}

void WriteInVol(AudInDeviceCap **devices, u32 count)
{
    if (g_stAIProInfo.sleepStatus != 0) {
        return;
    }
    AudStrBuff *text = AudStrBuffCreate(kLogBytes);
    if (text == nullptr) {
        AI_ERR("[%s]write invol malloc failed", "AudsWriteInPortVolInfo");
        return;
    }
    AudStrBuffAppend(text, "inVol:");
    for (u32 d = 0; d < count; d++) {
        const AudInDeviceCap *dev = devices[d];
        AudStrBuffAppend(text, "%s[", dev->caps.devName);
        const u32 subs = dev->caps.subCount < AUD_DEV_SUB_NUM ? dev->caps.subCount : AUD_DEV_SUB_NUM;
        for (u32 c = 0; c < subs; c++) {
            const u32 ch = dev->sub[c].equipId;
            AudStrBuffAppend(text, c == 0 ? "%d" : " %d", ch < AUD_AI_CHN_NUM ? static_cast<int>(HistorySum(ch)) : 0);
        }
        AudStrBuffAppend(text, "]");
    }
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "%s", AudStrBufStr(text));
    AudStrBuffDestroy(text);
}

void AppendEquipChannel(AudStrBuff *text, u32 ch)
{
    if (ch >= AUD_AI_CHN_NUM || g_stAIInputVol.sum[ch] == 0) {
        AudStrBuffAppend(text, "0*%d", static_cast<int>(AUD_AI_VOL_WINDOWS));
        return;
    }
    for (u32 w = 0; w < AUD_AI_VOL_WINDOWS; w++) {
        AudStrBuffAppend(text, "%x", g_stAIInputVol.history[ch][w]);
    }
}

void WriteEquipVol(AudInDeviceCap **devices, u32 count)
{
    if (g_stAIProInfo.sleepStatus != 0) {
        return;
    }
    AudStrBuff *text = AudStrBuffCreate(kLogBytes);
    if (text == nullptr) {
        return;
    }
    bool any = false;
    AudStrBuffAppend(text, "EquipVol:");
    for (u32 d = 0; d < count; d++) {
        const AudInDeviceCap *dev = devices[d];
        const char *name = dev->caps.devName;
        if (strcmp(name, "XLR") != 0 && strcmp(name, "RCA") != 0 && strcmp(name, "LINE IN") != 0) {
            continue;
        }
        any = true;
        AudStrBuffAppend(text, "%s[", name);
        const u32 subs = dev->caps.subCount < AUD_DEV_SUB_NUM ? dev->caps.subCount : AUD_DEV_SUB_NUM;
        for (u32 c = 0; c < subs; c++) {
            if (c > 0) {
                AudStrBuffAppend(text, ",");
            }
            AppendEquipChannel(text, dev->sub[c].equipId);
        }
        AudStrBuffAppend(text, "] ");
    }
    if (any) {
        AudStrBuffAppend(text, " AUTOMIC[");
        AppendEquipChannel(text, 90);
        AudStrBuffAppend(text, ",");
        AppendEquipChannel(text, 92);
        AudStrBuffAppend(text, "]");
        AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "%s", AudStrBufStr(text));
    }
    AudStrBuffDestroy(text);
}

void WriteLogsAndReset()
{
    u32 count = 0;
    AudmDevCapLock();
    AudInDeviceCap **devices = AudmGetInDeviceCapacitys(&count);
    if (devices != nullptr) {
        WriteInVol(devices, count);
    }
    AudsWriteOutPortVolInfo();
    if (devices != nullptr) {
        WriteEquipVol(devices, count);
    }
    AudmDevCapUnlock();
    memset(g_stAIInputVol.sum, 0, sizeof(g_stAIInputVol.sum));
    for (u32 ch = 0; ch <= kMeterResetLast; ch++) {
        g_stAIProInfo.inPort[ch].DBu = kDbuOff;
        g_stAIProInfo.inPort[ch].display = 0;
    }
}

void SumDevices()
{
    u32 count = 0;
    AudmDevCapLock();
    AudInDeviceCap **devices = AudmGetInDeviceCapacitys(&count);
    for (u32 d = 0; devices != nullptr && d < count && d < AUD_AI_VOL_DEVICES; d++) {
        const AudInDeviceCap *dev = devices[d];
        const u32 subs = dev->caps.subCount < AUD_DEV_SUB_NUM ? dev->caps.subCount : AUD_DEV_SUB_NUM;
        u32 total = 0;
        for (u32 c = 0; c < subs; c++) {
            const u32 ch = dev->sub[c].equipId;
            total += ch < AUD_AI_CHN_NUM ? g_stAIInputVol.sum[ch] : 0;
        }
        g_stAIInputVol.deviceSum[d] = total;
    }
    AudmDevCapUnlock();
}

}  // namespace

void AudAiSetNeighbours(const AudAiNeighbours *neighbours)
{
    g_neighbours.store(neighbours, std::memory_order_release);
}

void AudAIUpdateVolStat(void)
{
    const AudAIProInfo &info = g_stAIProInfo;
    if (info.bVolInfoSwitch == 0) {
        return;
    }
    for (u32 ch = 0; ch <= kStatOwnLast; ch++) {
        CountPair(ch, info.inPort[ch].display, info.inPort[ch].DBu);
    }
    if (ApaWorks() != 0) {
        CountPair(AUD_AI_CHN_AUTO_MIC, static_cast<i32>(MixOutVol()), MixOutDbu());
    } else {
        CountPair(AUD_AI_CHN_AUTO_MIC, AudGetMaxMicDisplayVal(), AudGetMaxMicDbuVal());
    }
    for (u32 out = 0; out < kOutputNum; out++) {
        (void)AudAoGetMainOutVol(out);
    }
    AudAIInputVolStat &s = g_stAIInputVol;
    s.reportCnt++;
    if (s.reportCnt % kWindowReports == 0) {
        s.window = (s.window + 1) % AUD_AI_VOL_WINDOWS;
        memset(s.max, 0, sizeof(s.max));
        memset(s.min, 0, sizeof(s.min));
    }
    SumDevices();
    if (++g_statUpdates % kLogUpdates == 0) {
        WriteLogsAndReset();
    }
}

void AudAIProInputGainAndEnable(void)
{
    AudAIProInfo &info = g_stAIProInfo;
    const u32 first = info.muteMode == 1 ? kMuteFirstInput : 0;
    for (u32 id = first; id < AUD_AI_INPUT_NUM; id++) {
        u32 chn = 0;
        const u32 ret = AudAIGetInputChnnl(id, &chn);
        if (ret != 0) {
            AI_ERR("[%s]Get Input Typ Chnnl Err ! ret[%d]", __func__, ret);
            return;
        }
        if (AiLoad(g_aiInputMapInfo[id].capSwitch) != 1) {
            continue;
        }
        const u32 base = m_audInputDevToIndex[id];
        for (u32 c = 0; c < Planes(chn); c++) {
            const u32 i = base + c;
            if (i > AUD_AI_CHN_INDEX_MAX) {
                break;
            }
            const AudAIInPortInfo &port = info.inPort[i];
            i32 gain = port.GainVal;
            if (i == AUD_AI_CHN_SOFT_MIC && port.gainEnable == 0) {
                gain = AudioGetGainValQ13(0.0f);
            }
            const bool open = port.bEnable != 0 && (info.bKey[id] != 0 || (IsMicArr(id) && info.micArrMode == 1));
            i16 *plane = info.workBuf[id] + c * kWork;
            if (open) {
                AudDigitGain(plane, kWork, gain);
            } else {
                memset(plane, 0, kWork * sizeof(i16));
            }
        }
    }
}

void AudAIInputVolume(void)
{
    AudAIProInfo &info = g_stAIProInfo;
    for (u32 id = 0; id < AUD_AI_INPUT_NUM; id++) {
        u32 chn = 0;
        const u32 ret = AudAIGetInputChnnl(id, &chn);
        if (ret != 0) {
            AI_ERR("[%s]Get Input Typ Chnnl Err ! ret[%d]", __func__, ret);
            continue;
        }
        const bool live = AiLoad(g_aiInputMapInfo[id].capSwitch) == 1;
        const u32 base = m_audInputDevToIndex[id];
        for (u32 c = 0; c < Planes(chn); c++) {
            const u32 i = base + c;
            if (i > AUD_AI_CHN_INDEX_MAX) {
                break;
            }
            AudAIInPortInfo &port = info.inPort[i];
            if (!live) {
                port.DBu = kDbuOff;
                port.display = 0;
                continue;
            }
            (void)AudVolumeCalc(&port.vol, info.workBuf[id] + c * kWork, kWork);
            port.DBu = port.vol.volDbu;
            port.display = port.vol.volLevel;
        }
    }
    info.inPort[AUD_AI_CHN_AUTO_MIC].display = static_cast<i16>(MixOutVol());
}

void AudAIMuteLineInWithMic(void)
{
    const AudAIProInfo &info = g_stAIProInfo;
    if (AiLoad(info.bMicMute) == 0 || info.muteMode == 1) {
        return;
    }
    MuteRange(kMuteOtherFirst, AUD_AI_INPUT_ID_MAX);
    if (info.lineInType == 0) {
        MuteRange(AUDIO_INPORT_TRS1, AUDIO_INPORT_RCA);
    }
}

void AudSetInPortGain(u32 channelIndex, i32 dB)
{
    if (channelIndex >= AUD_AI_CHN_GAIN_MAX) {
        return;
    }
    AudAIInPortInfo &port = g_stAIProInfo.inPort[channelIndex];
    port.UserGain = dB;
    const float total = std::trunc(static_cast<float>(port.UserGain) + port.AdaptGain + static_cast<float>(port.DftGain));
    port.GainVal = AudioGetGainValQ13(total);
}

i32 AudGetMaxMicDisplayVal(void)
{
    const AudAIProInfo &info = g_stAIProInfo;
    i32 best = 0;
    for (u32 ch = 0; ch <= 29; ch++) {
        best = info.inPort[ch].display > best ? info.inPort[ch].display : best;
    }
    for (u32 ch = AUD_AI_CHN_MICARR_FIRST; ch <= AUD_AI_CHN_MICARR_LAST; ch++) {
        best = info.inPort[ch].display > best ? info.inPort[ch].display : best;
    }
    return best;
}

i32 AudGetMaxMicDbuVal(void)
{
    const AudAIProInfo &info = g_stAIProInfo;
    i32 best = kDbuOff;
    for (u32 ch = 0; ch <= 17; ch++) {
        best = info.inPort[ch].DBu > best ? info.inPort[ch].DBu : best;
    }
    for (u32 ch = AUD_AI_CHN_MICARR_FIRST; ch <= AUD_AI_CHN_MICARR_LAST; ch++) {
        best = info.inPort[ch].DBu > best ? info.inPort[ch].DBu : best;
    }
    return best;
}

u32 AudAiReportSysDevInfo(void)
{
    u8 report[kReportBytes] = {};
    for (u32 k = 0; k < 3; k++) {
        const u32 vol = AudAoGetMainOutVol(k);
        memcpy(report + 4 * k, &vol, sizeof(vol));
    }
    const u32 sw = g_stAIProInfo.bVolInfoSwitch;
    memcpy(report + kReportSwitchOffset, &sw, sizeof(sw));
    AudAIUpdateVolStat();
    AudioMsg msg = {};
    msg.msgId = MSG_SYS_GET_AI_DEV_INFO;
    msg.sdwParam1 = reinterpret_cast<u64>(report);
    msg.sdwParam2 = kReportBytes;
    const u32 ret = AudsTransferMsg2DstCpu(AudsGetMasterCpuID(), AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, &msg, 1);
    if (ret != 0) {
        AI_ERR("[%s]Send Msg  Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", "AudAiReportSysDevInfo", AUD_TASK_AUDCTRL,
               MSG_SYS_GET_AI_DEV_INFO, ret);
    }
    return ret;
}

void AudsWriteOutPortVolInfo(void)
{
    AudStrBuff *text = AudStrBuffCreate(kLogBytes);
    if (text == nullptr) {
        AI_ERR("[%s]write outvol malloc failed", __func__);
        return;
    }
    const AudAIProInfo &info = g_stAIProInfo;
    AudStrBuffAppend(text, "outVol:");
    AudStrBuffAppend(text, " AI:[%u %llx] AO:%u MAEC:[%u %llx] APA:[%u %llx] AM:%u", AiLoad(info.ulAIProCnt),
                     static_cast<unsigned long long>(info.proTimeUs), AudAOGetProCnt(), 0u, 0ull, 0u, 0ull, 0u);
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "%s", AudStrBufStr(text));
    AudStrBuffDestroy(text);
}

void AudAICreatePlcHandler(void)
{
    AudAIProInfo &info = g_stAIProInfo;
    u16 baseSize = 0;
    u32 imdctSize = 0;
    u32 ret = APLC_GetWorkingMemSize(APLC_MODE_PCM, kPlcFrame, 1, 48000, &baseSize, &imdctSize);
    if (ret != 0) {
        AI_ERR("[%s]APLC_GetWorkingMemSize failed, ErrCode[0x%x]. ", __func__, ret);
        return;
    }
    void *mem = AudMallocEx(baseSize, __FILE__, __LINE__);
    if (mem == nullptr) {
        AI_ERR("[%s]AUTO malloc mem failed! AllocMemSize[%u] .", __func__, baseSize);
        return;
    }
    APLC_PARAMS params = {};
    params.udwSize = kPlcParamSize;
    params.udwWorkingRate = 48000;
    params.uwFrameLen = kPlcFrame;
    params.uwSubFrames = 1;
    params.emCodecPT = APLC_MODE_PCM;
    params.emAllocMemMode = APLC_MEM_BY_CALLER;
    params.pWorkingMemBase = mem;
    params.uwAllocalMemSizeByManual = baseSize;
    ret = 0;
    void *plc = APLC_Create(&params, &ret);
    if (plc == nullptr) {
        AI_ERR("[%s]APLC_Create failed. enErrCode[0x%08x]", __func__, ret);
        AudFreeEx(mem, __FILE__, __LINE__);
        return;
    }
    AI_INFO("[%s]APLC_Create successful.", __func__);
    info.plcHandle = plc;
    info.plcMem = mem;
}
