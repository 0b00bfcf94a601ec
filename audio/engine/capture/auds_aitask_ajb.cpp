/*
 * The capture jitter buffers: inputs that arrive in bursts (HDMI1, the
 * Android playback, the Type-C inputs, OPS, SHARE, and the UAC frames of
 * the other cpu) are wrapped node by node as 12-byte RTP-style packets into
 * one adaptive jitter buffer each, and yield 384 stereo samples per capture
 * frame. An input without data for 126 counts is starved: silence, and the
 * next data enters as 20 silent blocks again. Also the exchange of the UAC
 * frames with the codec cpu. Everything runs on the capture task thread.
 */
#include <cstring>

#include "acm_ajb.h"
#include "aud_common.h"
#include "aud_iir_filter.h"
#include "aud_msg_id.h"
#include "aplc.h"
#include "auds_aitask_internal.h"
#include "auds_ctrl.h"
#include "auds_queue.h"

namespace {

constexpr u32 kAjbRateIndex = 5;
constexpr u32 kSilentFills = 20;       // the first blocks after (re)initialisation enter as silence
constexpr u32 kStarveCount = 126;
constexpr u32 kFrameSamples = AUD_AI_WORK_SAMPLES;
constexpr u32 kBlockBytes = 2 * kFrameSamples * sizeof(i16);  // two planes: 1536
constexpr u16 kRtpHead = 0xE580;
constexpr u32 kRtpSsrc = 0x56781234;
constexpr u32 kUacSendAfter = 60;
constexpr u32 kUacVolPeriod = 11250;
constexpr u32 kCodecSilentFrames = 124;
constexpr u32 kWorkBufBytes = AUD_AI_WORK_BUF_SAMPLES * sizeof(i16);

AiPeriodState g_notReadyLog;
AiPeriodState g_cpyLog;
AiPeriodState g_sendOkLog;
AiPeriodState g_sendFailLog;

struct AjbInput {
    u32 inputId;
    u32 queue;
    u32 instance;
};
constexpr AjbInput kAjbInputs[] = {
    {AUDIO_INPORT_HDMI1, Q_AI_HDMI1_F, AUD_AI_AJB_HDMI1},     {AUDIO_INPORT_ANDROID, Q_AI_ANDROID_PLAY_F, AUD_AI_AJB_PRIM_HAL},
    {AUDIO_INPORT_TYPE_C, Q_AI_TYPE_C_F, AUD_AI_AJB_TYPEC},   {AUDIO_INPORT_TYPEC2, Q_AI_TYPE_C2_F, AUD_AI_AJB_TYPEC2},
    {AUDIO_INPORT_TYPEC3, Q_AI_TYPE_C3_F, AUD_AI_AJB_TYPEC3}, {AUDIO_INPORT_OPS, Q_AI_OPS_F, AUD_AI_AJB_OPS},
    {AUDIO_INPORT_SHARE, Q_AI_SHARE_F, AUD_AI_AJB_SHARE},
};

AcmAjbObj *Obj(const AudAiAjbInfo *ajb)
{
    return static_cast<AcmAjbObj *>(ajb->handle);
}

// The decode callback: the packet's 1536 sample bytes, or silence for a
// lost or missing packet.
u32 AudAiAjbDecodeStereoData(void *obj, const u8 *data, u32 size, i16 *out, u32 *outSamples, u32 lost)
{
    (void)obj;
    if (out == nullptr || outSamples == nullptr) {
        AI_ERR("[%s]outSampleNum OR outData is NULL", "AudAiAjbDecodeStereoData");
        return static_cast<u32>(-1);
    }
    if (data == nullptr || lost != 0) {
        memset(out, 0, kBlockBytes);
        *outSamples = kFrameSamples;
        return 0;
    }
    if (size != AUD_AI_AJB_PACKET_SIZE) {
        AI_ERR("[%s]acmAjbDecProc got not valid size data:[%d]", "AudAiAjbDecodeStereoData", static_cast<int>(size));
        memset(out, 0, kBlockBytes);
        *outSamples = kFrameSamples;
        return static_cast<u32>(-1);
    }
    memcpy(out, data + AUD_AI_AJB_HEAD_SIZE, kBlockBytes);
    *outSamples = kFrameSamples;
    return 0;
}

void Starve(AudAiAjbInfo *ajb)
{
    ajb->noInputCnt++;
    if (ajb->noInputCnt < kStarveCount) {
        ajb->starved = 0;
        return;
    }
    ajb->starved = 1;
    ajb->bufSamples = 0;
    ajb->fillsSinceInit = 0;
}

void PutU16(u8 *p, u16 v)
{
    memcpy(p, &v, sizeof(v));
}
void PutU32(u8 *p, u32 v)
{
    memcpy(p, &v, sizeof(v));
}
// The jitter buffer reads sequence number, time stamp and SSRC as RTP
// sends them: most significant byte first.
void PutBe16(u8 *p, u16 v)
{
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}
void PutBe32(u8 *p, u32 v)
{
    PutBe16(p, static_cast<u16>(v >> 16));
    PutBe16(p + 2, static_cast<u16>(v));
}

void UacLevelCheck(const i16 *planes)
{
    AudAIProInfo &info = g_stAIProInfo;
    AudAIInPortInfo &l = info.inPort[AUD_AI_CHN_UAC_L];
    AudAIInPortInfo &r = info.inPort[AUD_AI_CHN_UAC_R];
    (void)AudVolumeCalc(&l.vol, planes, kFrameSamples);
    (void)AudVolumeCalc(&r.vol, planes + kFrameSamples, kFrameSamples);
    l.DBu = l.vol.volDbu;
    l.display = l.vol.volLevel;
    r.DBu = r.vol.volDbu;
    r.display = r.vol.volLevel;
    info.uacVolSum[0] += l.DBu;
    info.uacVolSum[1] += r.DBu;
    if (++info.uacVolCnt % kUacVolPeriod == 0) {
        AI_INFO("uac in vol:[%d %d, %d %d]", l.DBu, r.DBu, info.uacVolSum[0] / static_cast<i32>(kUacVolPeriod),
                info.uacVolSum[1] / static_cast<i32>(kUacVolPeriod));
        info.uacVolSum[0] = 0;
        info.uacVolSum[1] = 0;
    }
}

}  // namespace

AudAiAjbInfo *AudAiAjbOfInput(u32 inputId)
{
    for (const AjbInput &row : kAjbInputs) {
        if (row.inputId == inputId) {
            return &g_stAIProInfo.ajb[row.instance];
        }
    }
    return nullptr;
}

i32 AudAiAcmInitAjb(AudAiAjbInfo *ajbInfo)
{
    if (ajbInfo == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "ajbInfo");
        return -1;
    }
    const u32 reg = AcmAjb_RegCallback(AudSysMalloc, AudSysFree, AudsTracePrintf);
    if (reg != 0) {
        AI_ERR("Ai reg ajb callback failed.");
        return static_cast<i32>(reg);
    }
    AcmAjbObj *obj = AcmAjb_Create(kAjbRateIndex, AudAiAjbDecodeStereoData);
    if (obj == nullptr) {
        AI_ERR("Ai ajb create failed.");
        return -1;
    }
    u8 *packet = static_cast<u8 *>(AudSysMalloc(AUD_AI_AJB_PACKET_SIZE));
    if (packet == nullptr) {
        AI_ERR("ai ajb rtp packet malloc failed.");
        AcmAjb_Delete(obj);
        return -1;
    }
    ajbInfo->handle = obj;
    ajbInfo->packet = packet;
    ajbInfo->packetSize = AUD_AI_AJB_PACKET_SIZE;
    ajbInfo->fillsSinceInit = 0;
    AI_INFO("Ai ajb create success.");
    return 0;
}

void AudAiDelAjb(AudAiAjbInfo *ajbInfo)
{
    if (ajbInfo == nullptr) {
        return;
    }
    if (ajbInfo->handle != nullptr) {
        AcmAjb_Delete(Obj(ajbInfo));
        ajbInfo->handle = nullptr;
    }
    if (ajbInfo->packet != nullptr) {
        AudSysFree(ajbInfo->packet);
        ajbInfo->packet = nullptr;
    }
    memset(ajbInfo->plane0, 0, sizeof(ajbInfo->plane0));
    memset(ajbInfo->plane1, 0, sizeof(ajbInfo->plane1));
    ajbInfo->packetSize = 0;
}

i32 AudAiReInit(AudAiAjbInfo *ajbInfo)
{
    if (ajbInfo == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "ajbInfo");
        return -1;
    }
    AI_INFO("[%s]AcmAjb go to reInit AJB.", __func__);
    const u32 previous = ajbInfo->reInitCnt;
    AudAiDelAjb(ajbInfo);
    memset(ajbInfo, 0, sizeof(*ajbInfo));
    if (AudAiAcmInitAjb(ajbInfo) != 0) {
        AI_ERR("AcmAjb reInit AJB failed.");
        return -1;
    }
    ajbInfo->reInitCnt = previous + 1;
    ajbInfo->fillsSinceInit = 0;
    AI_INFO("Acm Ajb reInit AJB success.");
    return 0;
}

void AudAiAjbProDataIn(AudAiAjbInfo *ajbInfo, const void *data, u32 length)
{
    if (ajbInfo == nullptr || data == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, ajbInfo == nullptr ? "ajbInfo" : "dataBuf");
        return;
    }
    if (ajbInfo->handle == nullptr || ajbInfo->packet == nullptr || ajbInfo->packetSize == 0) {
        AI_PERIOD(g_notReadyLog, AUD_TRACE_WARNING, "[%s]Ai AJB not ready.", __func__);
        if (AudAiAcmInitAjb(ajbInfo) != 0) {
            return;
        }
    }
    if (length > ajbInfo->packetSize - AUD_AI_AJB_HEAD_SIZE) {
        AI_ERR("[%s]Memcpy Ai Msc Rcv data failed.[0x%x]", __func__, length);
        return;
    }
    u8 *packet = ajbInfo->packet;
    PutU16(packet, kRtpHead);
    PutBe16(packet + 2, static_cast<u16>(ajbInfo->seq));
    PutBe32(packet + 4, ajbInfo->timeStamp);
    PutBe32(packet + 8, kRtpSsrc);
    ajbInfo->seq++;
    ajbInfo->timeStamp += kFrameSamples;
    if (ajbInfo->fillsSinceInit < kSilentFills) {
        memset(packet + AUD_AI_AJB_HEAD_SIZE, 0, length);
    } else {
        memcpy(packet + AUD_AI_AJB_HEAD_SIZE, data, length);
    }
    const u32 ret = AcmAjb_FillData(Obj(ajbInfo), packet, AUD_AI_AJB_PACKET_SIZE);
    if (ret == ACM_AJB_OK) {
        ajbInfo->fillCnt++;
        ajbInfo->noInputCnt = 0;
        ajbInfo->fillsSinceInit++;
    } else if (ret == ACM_AJB_ERR_REINIT) {
        AI_ERR("Ajb Fill Data failed, return to reinit.");
        (void)AudAiReInit(ajbInfo);
    } else {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Ajb Fill Data failed, ret[%d].", static_cast<int>(ret));
    }
}

void AudAiAjbProDataOut(AudAiAjbInfo *ajbInfo, void *out, u32 length)
{
    if (ajbInfo == nullptr || out == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, ajbInfo == nullptr ? "ajbInfo" : "outBuf");
        return;
    }
    Starve(ajbInfo);
    if (ajbInfo->starved != 0 || length < kBlockBytes) {
        memset(out, 0, length);
        return;
    }
    if (ajbInfo->bufSamples < kFrameSamples) {
        i16 *pcm = nullptr;
        u32 n = 0;
        const u32 ret = AcmAjb_GetData(Obj(ajbInfo), &pcm, &n);
        if (ret == ACM_AJB_ERR_REINIT) {
            AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Ajb Get Data failed, return to reinit.");
            (void)AudAiReInit(ajbInfo);
            return;
        }
        if (ret != ACM_AJB_OK) {
            AI_ERR("[%s]Ajb get data failed. errCode[%d]", __func__, static_cast<int>(ret));
            return;
        }
        if (pcm == nullptr || ajbInfo->bufSamples + n > AUD_AI_AJB_PLANE_SAMPLES) {
            AI_PERIOD(g_cpyLog, AUD_TRACE_ERROR, "[%s]memcpy func falied. ret[%d]", __func__, static_cast<int>(n));
            return;
        }
        memcpy(ajbInfo->plane0 + ajbInfo->bufSamples, pcm, n * sizeof(i16));
        memcpy(ajbInfo->plane1 + ajbInfo->bufSamples, pcm + n, n * sizeof(i16));
        ajbInfo->getCnt++;
        ajbInfo->bufSamples += n;
    }
    u8 *dst = static_cast<u8 *>(out);
    if (ajbInfo->bufSamples < kFrameSamples) {
        memset(dst, 0, kBlockBytes);  // the buffer gave less than a frame
    } else {
        memcpy(dst, ajbInfo->plane0, kFrameSamples * sizeof(i16));
        memcpy(dst + kFrameSamples * sizeof(i16), ajbInfo->plane1, kFrameSamples * sizeof(i16));
        const u32 left = ajbInfo->bufSamples - kFrameSamples;
        memmove(ajbInfo->plane0, ajbInfo->plane0 + kFrameSamples, left * sizeof(i16));
        memmove(ajbInfo->plane1, ajbInfo->plane1 + kFrameSamples, left * sizeof(i16));
        ajbInfo->bufSamples = left;
    }
    Starve(ajbInfo);
}

u32 AudAiGetAjbDecodeCnt(const AudAiAjbInfo *ajbInfo)
{
    if (ajbInfo == nullptr || ajbInfo->handle == nullptr) {
        return 0;
    }
    return AcmAjb_GetDecodeCnt(Obj(ajbInfo));
}

void AudAiProcQueToAjb(u32 queue, AudAiAjbInfo *ajbInfo)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), queue, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return;
    }
    if (AiNodeCapacity(node) >= kBlockBytes) {
        AudAiAjbProDataIn(ajbInfo, AiNodeData(node), kBlockBytes);
    }
    AiReturnNode(node);
}

void AudAiDataFromQueToAjb(void)
{
    for (const AjbInput &row : kAjbInputs) {
        u32 err = 0;
        const u32 waiting = AcmQueGetQNodeNum(AudsQueHandlePtr(), row.queue, &err);
        for (u32 i = 0; err == 0 && i < waiting; i++) {
            if (AudAiGetQueNodeNum(row.queue) == 0) {
                break;
            }
            AudAiProcQueToAjb(row.queue, &g_stAIProInfo.ajb[row.instance]);
        }
    }
}

void AudAiClearAjbInfo(void)
{
    for (AudAiAjbInfo &ajb : g_stAIProInfo.ajb) {
        AudAiDelAjb(&ajb);
        memset(&ajb, 0, sizeof(ajb));
    }
}

void AudRemoveInputAjb(u32 queue)
{
    for (const AjbInput &row : kAjbInputs) {
        if (row.queue != queue) {
            continue;
        }
        AudAiAjbInfo &ajb = g_stAIProInfo.ajb[row.instance];
        if (ajb.handle != nullptr) {
            AudAiDelAjb(&ajb);
            memset(&ajb, 0, sizeof(ajb));
        }
        AI_INFO("Ai ajb removed.");
        return;
    }
}

void AudAIGetSoftInData(void)
{
    AudAiAjbInfo &soft = g_stAIProInfo.ajb[AUD_AI_AJB_SOFT];
    if (soft.handle == nullptr) {
        return;
    }
    i16 frame[AUD_AI_WORK_BUF_SAMPLES] = {};
    AudAiAjbProDataOut(&soft, frame, kWorkBufBytes);
    i16 *ops = g_stAIProInfo.workBuf[AUDIO_INPORT_OPS];
    AudSum16(ops, ops, frame, AUD_AI_WORK_BUF_SAMPLES);
}

void AudSendDataToCodec3ACpu(void)
{
    AudAIProInfo &info = g_stAIProInfo;
    if (info.ulUacInGetDataCount <= kUacSendAfter) {
        __atomic_store_n(&info.ulUacInGetDataCount, info.ulUacInGetDataCount + 1u, __ATOMIC_RELAXED);
    }
    if (info.ulUacInGetDataCount <= kUacSendAfter) {
        return;
    }
    u8 frame[AUD_AI_CODEC_FRAME_SIZE] = {};
    memcpy(frame, info.workBuf[AUDIO_INPORT_UAC], kBlockBytes);
    PutU32(frame + kBlockBytes, info.sndDataCnt);
    PutU32(frame + kBlockBytes + 4, AUD_AI_CODEC_FRAME_MARK);
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_AUDAI;
    msg.msgId = MSG_SEND_TOCODECCPU_AI_DATA;
    msg.sdwParam1 = reinterpret_cast<u64>(frame);
    msg.sdwParam2 = AUD_AI_CODEC_FRAME_SIZE;
    const AudsOpsUacInfo *uac = AudGetsOpsUacInfo();
    const char *name = uac != nullptr ? uac->uacRcvName : "";
    const u32 ret = AudSendDataToTagerCpuMsg(AudsGetCodecCpuID(), AUD_TASK_AUDAI, AUD_TASK_AUDAI, name, &msg);
    if (ret != 0) {
        AI_PERIOD(g_sendFailLog, AUD_TRACE_ERROR,
                  "[%s]Send Data Msg To Audm Ctrl Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", __func__,
                  AUD_TASK_AUDAI, MSG_SEND_TOCODECCPU_AI_DATA, ret);
        return;
    }
    __atomic_store_n(&info.sndDataCnt, info.sndDataCnt + 1u, __ATOMIC_RELAXED);
    AI_PERIOD(g_sendOkLog, AUD_TRACE_INFO, "[%s]Ai send data to codecCpu sendDataBuf:[%d], acRcvName[%s]", __func__,
              static_cast<int>(info.sndDataCnt), name);
    UacLevelCheck(info.workBuf[AUDIO_INPORT_UAC]);
}

u32 AudAIRcvDataMsg(AudioMsg *msg)
{
    AudAIProInfo &info = g_stAIProInfo;
    __atomic_store_n(&info.getCodecCPUDataCnt, info.getCodecCPUDataCnt + 1u, __ATOMIC_RELAXED);
    if (msg == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "msgPtr");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u8 *data = reinterpret_cast<const u8 *>(msg->sdwParam1);
    if (data == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "dataBuf");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u64 length = msg->sdwParam2;
    if (length == AUD_AI_CODEC_FRAME_SIZE) {
        u32 mark = 0;
        u32 number = 0;
        memcpy(&number, data + kBlockBytes, sizeof(number));
        memcpy(&mark, data + kBlockBytes + 4, sizeof(mark));
        if (mark != AUD_AI_CODEC_FRAME_MARK) {
            __atomic_store_n(&info.rcvAiDataBadFixedCnt, info.rcvAiDataBadFixedCnt + 1u, __ATOMIC_RELAXED);
        }
        if (number - info.rcvLastFrameNum > 1) {
            __atomic_store_n(&info.rcvAiDataContFailedCnt, info.rcvAiDataContFailedCnt + 1u, __ATOMIC_RELAXED);
        }
        info.rcvLastFrameNum = number;
    } else {
        __atomic_store_n(&info.rcvAiDataBadFixedCnt, info.rcvAiDataBadFixedCnt + 1u, __ATOMIC_RELAXED);
    }
    // The block the soft input takes: what the message holds of it, the rest
    // silent; the first frames are silent altogether.
    u8 block[kBlockBytes] = {};
    if (info.getCodecCPUDataCnt > kCodecSilentFrames) {
        memcpy(block, data, length < kBlockBytes ? static_cast<size_t>(length) : kBlockBytes);
    }
    if (AiLoad8(info.devSwitch[AUDIO_INPORT_OPS]) != 0) {
        AudAiAjbProDataIn(&info.ajb[AUD_AI_AJB_SOFT], block, kBlockBytes);
    }
    return 0;
}

void AudAIDel(void)
{
    AudAIProInfo &info = g_stAIProInfo;
    if (info.plcHandle != nullptr) {
        (void)APLC_Delete(info.plcHandle);
        info.plcHandle = nullptr;
    }
    if (info.plcMem != nullptr) {
        AudFreeEx(info.plcMem, __FILE__, __LINE__);
        info.plcMem = nullptr;
    }
    AudAiClearAjbInfo();
    if (info.ptMicIIRFilterHandle != nullptr) {
        (void)IIRFilterDelete(static_cast<IIRFilterHandle *>(info.ptMicIIRFilterHandle));
        info.ptMicIIRFilterHandle = nullptr;
    }
}
