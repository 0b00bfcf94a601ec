/*
 * The capture frame's posts: each input's work frame to the playback
 * matrix and the capture mixer, the 60-slot 3A frame, the localisation
 * microphones, the ultrasound microphone and the FMQ tasks' drive. All of
 * it runs on the capture task thread.
 */
#include <algorithm>
#include <cstring>

#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_msg_id.h"
#include "auds_aotask_info.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_internal.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "auds_sd_locn_data.h"
#include "nae_ctrl.h"
#include "nae_stream.h"

namespace {

constexpr u32 kAoQueLimit = 4;      // playback-matrix queues take a frame while fewer wait
// One 3A frame holds 60 planes of AUD_AI_WORK_SAMPLES 32-bit samples, one after the other, so
// sample i of slot s lies at s * kApaSlotSamples + i.
constexpr u32 kApaSlots = 60;
constexpr u32 kApaSlotSamples = AUD_AI_WORK_SAMPLES;
constexpr u32 kApaAlignPlayback = 9;  // the playback task's count must pass this first
// Tested only while the capture count is below the playback count; see ApaAligned.
constexpr u32 kApaAlignCapture = 2;
// First slot of each input's block. As FillApaFrame fills them, the blocks span 6-7, 8-9, 10-18,
// 25-30, 32-33, 34 onwards (one per microphone), 58 and 59. A block that grows or moves must not
// run into the next one.
constexpr u32 kSlotMic1 = 6;
constexpr u32 kSlotTrs = 8;
constexpr u32 kSlotMicArr = 10;
constexpr u32 kSlotUsb = 25;
constexpr u32 kSlotRca = 32;
constexpr u32 kSlotBfFirst = 34;
constexpr u32 kSlotSoftMic = 58;
constexpr u32 kSlotSco = 59;
// A second of silent 3A frames (no microphone delivers) rests the echo road.
constexpr u32 kApaRestFrames = 125;

// These three serve AudAISendData for whatever queue it is given, so callers with different
// destinations share one rate limit per kind of failure.
AiPeriodState g_noNodeLog;
AiPeriodState g_copyLog;
AiPeriodState g_postLog;
// Each per-frame failure line has its own rate limit.
AiPeriodState g_aoCountLog;
AiPeriodState g_amLog;
AiPeriodState g_maecLog;
AiPeriodState g_lineInLog;
AiPeriodState g_sdNodeLog;
AiPeriodState g_sdPostLog;
AiPeriodState g_sdMsgLog;
AiPeriodState g_ultraPostLog;
AiPeriodState g_ultraMsgLog;
AiPeriodState g_fmqDownLog;
AiPeriodState g_fmqUpLog;

// Capture task only: the silent 3A frames in a row.
u32 g_apaSilentFrames = 0;

// Channels of an input are stored as whole planes, not interleaved: channel k starts k *
// AUD_AI_WORK_SAMPLES samples into the input's buffer.
const i16 *Plane(u32 inputId, u32 k)
{
    return g_stAIProInfo.workBuf[inputId] + k * AUD_AI_WORK_SAMPLES;
}

// Posts one input's planes at the work format.
u32 PostInput(u32 queue, u32 chn, const i16 *data)
{
    return AudAIPostDataToQue(data, queue, chn, AudAIGetWorkSampleRate(), sizeof(i16));
}

// Slot s of the 3A frame from 16-bit samples, sign-extended.
void FillSlot16(i32 *slots, u32 s, const i16 *src)
{
    i32 *dst = slots + s * kApaSlotSamples;
    for (u32 i = 0; i < kApaSlotSamples; i++) {
        dst[i] = src[i];
    }
}

// Silence is written out, so that an input which is not linked does not leave in the frame
// whatever the node's memory held before.
void ZeroSlot(i32 *slots, u32 s)
{
    memset(slots + s * kApaSlotSamples, 0, kApaSlotSamples * sizeof(i32));
}

// Lays the work buffers out as the 3A frame. The caller must have checked that the node holds all
// 60 slots, since nothing here tests the bounds.
void FillApaFrame(i32 *slots)
{
    const AudAIProInfo &info = g_stAIProInfo;
    // MIC1 is mono here, and the same plane goes into both of its slots.
    FillSlot16(slots, kSlotMic1, Plane(AUDIO_INPORT_MIC1, 0));
    FillSlot16(slots, kSlotMic1 + 1, Plane(AUDIO_INPORT_MIC1, 0));
    // Line-in enters the 3A frame only under this condition. With bLineIn3A at 0,
    // AudAiSendLineInToAm takes it to the mixer instead, so the two roads never carry it at once.
    const bool lineIn = info.bLineIn3A != 0 && info.lineInType != 0;
    for (u32 k = 0; k < 2; k++) {
        if (lineIn) {
            FillSlot16(slots, kSlotTrs + k, Plane(AUDIO_INPORT_TRS1, k));
            FillSlot16(slots, kSlotRca + k, Plane(AUDIO_INPORT_RCA, k));
        } else {
            ZeroSlot(slots, kSlotTrs + k);
            ZeroSlot(slots, kSlotRca + k);
        }
    }
    for (u32 a = 0; a < 3; a++) {
        for (u32 c = 0; c < 3; c++) {
            // Three arrays of three capsules, in the same order for slots and inputs: a = 1, c = 2
            // gives slot 10 + 3 + 2 = 15 and input AUDIO_INPORT_MICARR1_1 + 5. The link flag is
            // per array, so its three slots are filled or silenced together.
            const u32 slot = kSlotMicArr + 3 * a + c;
            if (info.bMicArrLink[a] != 0) {
                FillSlot16(slots, slot, Plane(AUDIO_INPORT_MICARR1_1 + 3 * a + c, 0));
            } else {
                ZeroSlot(slots, slot);
            }
        }
    }
    for (u32 u = 0; u < 6; u++) {
        FillSlot16(slots, kSlotUsb + u, Plane(AUDIO_INPORT_USB1 + u, 0));
    }
    const AudApaCfgInfo *apa = AudmGetApaCfgInfo();
    for (u32 m = 0; m < AUD_AI_MIC_NUM; m++) {
        const u32 slot = kSlotBfFirst + m;
        // echoValid is indexed by the absolute slot number, not by the microphone: microphone 2 is
        // looked up at 36.
        if (apa == nullptr || apa->echoValid[slot] == 0) {
            continue;
        }
        i32 *dst = slots + slot * kApaSlotSamples;
        for (u32 i = 0; i < kApaSlotSamples; i++) {
            // A gain of 2.5 in integer arithmetic: 100 becomes 500 >> 1 = 250. The product is
            // formed before the shift, so the half is lost only once, at the end. The other slots
            // filled here keep their sample values unscaled.
            dst[i] = (info.bfInput[m][i] * 5) >> 1;
        }
    }
    FillSlot16(slots, kSlotSoftMic, Plane(AUDIO_INPORT_SOFT_MIC, 0));
    FillSlot16(slots, kSlotSco, Plane(AUDIO_INPORT_SCO, 0));
    // Called last, with the slots above already filled, so nothing in this function overwrites
    // what it puts into the frame.
    AudAIFillBeamForm(slots);
}

// The start-up alignment of the 3A frames with the playback task.
bool ApaAligned()
{
    // With capture level or ahead, only the playback count decides: a = 12, b = 9 waits, a = 12, b
    // = 10 passes. With capture behind, its own count decides: a = 3, b = 5 passes, while a = 2, b
    // = 5 waits and drops the references.
    const u32 a = AiLoad(g_stAIProInfo.ulAIProCnt);
    const u32 b = AudAOGetProCnt();
    if (a >= b) {
        return b > kApaAlignPlayback;
    }
    if (a > kApaAlignCapture) {
        return true;
    }
    // Playback is ahead and has queued references that no microphone frame was sent for. Dropping
    // them keeps the first 3A frame from being paired with old playback.
    AiClearQue(Q_REF_DATA_3A_F);
    AiClearQue(Q_REF_DATA_AUX_F);
    return false;
}

// Wakes the auto-mixer. A failure is only logged, and a frame posted beforehand stays in its
// queue.
void DriveAm()
{
    const u32 ret = AiSend(AUD_TASK_AUDAI, AUD_TASK_AUDAM, MSG_AM_PRO_DATA_TIMER, 0, 0);
    if (ret != 0) {
        AI_PERIOD(g_amLog, AUD_TRACE_ERROR, "[%s]AI Snd Msg To AM failed,ret[0x%x]", "AudAIDriveAM", ret);
    }
}

// The auto-mixer's microphone frame straight from the capture task (no 3A
// pass): mono, or silence when mono is null. False, with node given back,
// when it could not be posted.
bool PostMicToAm(AcmStQueHeader *node, const i16 *mono)
{
    // The node may come from a queue meant for another use, so its size is checked before anything
    // is written.
    if (AUD_AI_WORK_SAMPLES * sizeof(i16) > AiNodeCapacity(node)) {
        AiReturnNode(node);
        return false;
    }
    if (mono != nullptr) {
        memcpy(AiNodeData(node), mono, AUD_AI_WORK_SAMPLES * sizeof(i16));
    } else {
        memset(AiNodeData(node), 0, AUD_AI_WORK_SAMPLES * sizeof(i16));
    }
    node->channelNum = 1;
    node->samplesPerChannel = AUD_AI_WORK_SAMPLES;
    // The header and samples are complete before this post, because afterwards the node belongs to
    // the queue's reader. Only a failed post leaves it here to be given back.
    if (AcmQuePostEx(AudsQueHandlePtr(), node, Q_APA_OUT_F) != 0) {
        AiReturnNode(node);
        return false;
    }
    return true;
}

bool SilentApaFrame(const i32 *slots)
{
    // Exact zeros are required: a single sample of 1 makes the frame count as sound. A frame with
    // sound usually ends the scan early, a silent one is read to its end.
    for (u32 i = 0; i < kApaSlots * kApaSlotSamples; i++) {
        if (slots[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Copies planar samples into a fresh node and posts it. Nothing is logged here; the distinct error
// codes tell the caller which step failed, and on each failure after the node was taken it goes
// back.
u32 AudAIPostDataToQue(const i16 *data, u32 queue, u32 chnNum, u32 sampleRate, u32 bytesPerSample)
{
    if (data == nullptr || chnNum > AUD_AI_MAX_CHN || queue >= AUD_AI_NO_QUE || sampleRate > 48000) {
        return AUD_AI_ERR_PARAM;
    }
    u32 err = 0;
    AcmStQueHeader *node = AiGetNode(Q_RAW_DATA_10MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return AUD_AI_ERR_NO_NODE;
    }
    const u32 samples = AiLoad(g_stAIProInfo.workSamples);
    const u32 planeBytes = AudsAICalDataLen(samples, bytesPerSample);
    // Bytes up to the end of the last plane: with 2 channels, 100 samples and planeBytes 200 that
    // is 2 * 1 * 100 + 200 = 400. The test for chnNum > 0 comes first because chnNum - 1 would
    // wrap around for zero channels.
    if (chnNum > 0 && 2 * (chnNum - 1) * samples + planeBytes > AiNodeCapacity(node)) {
        AiReturnNode(node);
        return AUD_AI_ERR_COPY;
    }
    node->channelNum = chnNum;
    node->frameWord[AI_NODE_RATE_WORD] = sampleRate;
    node->frameWord[AI_NODE_BPS_WORD] = bytesPerSample;
    node->samplesPerChannel = samples;
    u8 *payload = AiNodeData(node);
    for (u32 k = 0; k < chnNum; k++) {
        // The offset into the payload is in bytes and the one into data in samples, hence the
        // factor 2 on one side only.
        memcpy(payload + 2 * k * samples, data + k * samples, planeBytes);
    }
    if (AcmQuePostEx(AudsQueHandlePtr(), node, queue) != 0) {
        AiReturnNode(node);
        return AUD_AI_ERR_POST;
    }
    return 0;
}

// Unlike AudAIPostDataToQue, this takes the sample count from the caller, copies the planes as one
// contiguous block, and labels the node with the frame stamp and the input behind each channel.
// inputIds must hold chnNum entries.
u32 AudAISendData(u32 dstQueue, const i16 *data, u32 chnNum, const u32 *inputIds, u32 samples)
{
    if (data == nullptr || inputIds == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, data == nullptr ? "pvData" : "penInputId");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (dstQueue >= AUD_AI_NO_QUE) {
        AI_ERR("[%s]Invalid Dst Queue ID, Send To AI MIX Failed! enDstQue[0x%x]", __func__, dstQueue);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (chnNum > AUD_AI_MAX_CHN) {
        AI_ERR("[%s]Invalid Chn Num, Send To AI MIX Failed! enChnNum[0x%x]", __func__, chnNum);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (AiLoad(g_stAIProInfo.workSamples) < samples) {
        AI_ERR("[%s]DataLen<%u> is Out Of Range", __func__, samples);
    }
    u32 err = 0;
    AcmStQueHeader *node = AiGetNode(Q_RAW_DATA_10MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AI_PERIOD(g_noNodeLog, AUD_TRACE_ERROR,
                  "[%s]Get Que Node From Empty Que Failed! ulSrcQueId[%x] enQueErr[0x%x]enDstQue[%#x]", __func__,
                  static_cast<u32>(Q_RAW_DATA_10MS_E), err, dstQueue);
        return AUD_ENG_ERR_PROCESS;
    }
    const u32 bytes = chnNum * samples * sizeof(i16);
    if (bytes > AiNodeCapacity(node)) {
        AI_PERIOD(g_copyLog, AUD_TRACE_ERROR, "[%s]AudProAIData memcpy Failed  ulMonoDataLen[%u], enChnNum[%u]",
                  __func__, samples, chnNum);
        AiReturnNode(node);
        return AUD_ENG_ERR_PROCESS;
    }
    node->channelNum = chnNum;
    node->samplesPerChannel = samples;
    node->taskWord = g_stAIProInfo.frameStamp;
    for (u32 c = 0; c < chnNum; c++) {
        node->frameInfo[c] = inputIds[c];
    }
    memcpy(AiNodeData(node), data, bytes);
    const u32 ret = AcmQuePostEx(AudsQueHandlePtr(), node, dstQueue);
    if (ret != 0) {
        AI_PERIOD(g_postLog, AUD_TRACE_ERROR, "[%s]Post Data To Que Failed! enDstQue[%u] Ret[0x%x]", __func__, dstQueue,
                  ret);
        AiReturnNode(node);
        return AUD_ENG_ERR_PROCESS;
    }
    return 0;
}

// Offers each captured, unmuted input with a playback queue to the matrix. Inputs are independent:
// one that is skipped or fails does not stop those after it.
void AudAISendDataToAO(void)
{
    const AudAIProInfo &info = g_stAIProInfo;
    for (u32 id = 0; id < AUD_AI_INPUT_NUM; id++) {
        const AudAIInputMapInfo &entry = g_aiInputMapInfo[id];
        if (AiLoad(entry.capSwitch) == 0 || entry.aoQue == AUD_AI_NO_QUE || AiLoad(entry.toAoSwitch) == 0 ||
            info.devMute[id] != 0) {
            continue;
        }
        u32 chn = 0;
        const u32 ret = AudAIGetInputChnnl(id, &chn);
        if (ret != 0) {
            AI_ERR("[%s]Get Input Typ Chnnl Err ! ret[%u] inputEquipID[%d]", __func__, ret, id);
            continue;
        }
        const i16 *src = info.workBuf[id];
        // Inputs whose queue lies in the beam range send the beam former's output instead of their
        // own buffer. The beam index is the queue's distance from Q_MIC01_AO_MATRIX_F, so those
        // queue numbers must stay consecutive.
        if (info.sendBeamOutToAo != 0 && entry.aoQue >= Q_MIC01_AO_MATRIX_F &&
            entry.aoQue < Q_MIC01_AO_MATRIX_F + AUD_AI_BEAM_NUM) {
            src = info.beamOut16[entry.aoQue - Q_MIC01_AO_MATRIX_F];
        }
        u32 err = 0;
        const u32 waiting = AcmQueGetQNodeNum(AudsQueHandlePtr(), entry.aoQue, &err);
        // A failed count is logged and the frame is still posted. With a valid count, 3 waiting
        // frames let this one in and 4 drop it, which bounds the delay when playback falls behind.
        if (err != 0) {
            AI_PERIOD(g_aoCountLog, AUD_TRACE_ERROR, "[%s]get ao matrix que node num for input[%u] failed, ret:0x%x",
                      "AudAISendDataToAO", id, err);
        } else if (waiting >= kAoQueLimit) {
            continue;
        }
        (void)PostInput(entry.aoQue, chn, src);
    }
}

void AudAISendDataToAM(void)
{
    const AudAIProInfo &info = g_stAIProInfo;
    for (u32 id = 0; id < AUD_AI_INPUT_NUM; id++) {
        const AudAIInputMapInfo &entry = g_aiInputMapInfo[id];
        // Both switches must be exactly 1 here, whereas the playback road accepts any value but 0.
        if (AiLoad(entry.capSwitch) != 1 || info.devMute[id] != 0 || entry.mixQue == AUD_AI_NO_QUE ||
            AiLoad(entry.toMixSwitch) != 1) {
            continue;
        }
        u32 chn = 0;
        const u32 ret = AudAIGetInputChnnl(id, &chn);
        if (ret != 0) {
            AI_ERR("[%s]Get Input Typ Chnnl Err ! ret[%d] inputEquipID[%d]", __func__, ret, id);
            continue;
        }
        (void)PostInput(entry.mixQue, chn, info.workBuf[id]);
    }
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    if (xml == nullptr || xml->terminal.sClient == 0) {
        return;
    }
    // In this mode the soft microphone's plane goes straight to Q_APA_OUT_F. With apaRunMode 0
    // nothing is posted there and the mixer is only driven.
    if (xml->terminal.apaRunMode != 0) {
        u32 err = 0;
        AcmStQueHeader *node = AiGetNode(Q_RAW_MAEC_MIC_E, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return;
        }
        // PostMicToAm has already given the node back when it fails, so returning it here would
        // free it twice.
        if (!PostMicToAm(node, Plane(AUDIO_INPORT_SOFT_MIC, 0))) {
            return;
        }
    }
    DriveAm();
}

// Builds and posts the 3A frame, then wakes the echo task. Misalignment, a task load without maec
// or a lack of nodes drops the frame without a log line.
void AudAISendDataToAPA(void)
{
    if (!ApaAligned()) {
        return;
    }
    const AudCpuXmlInfo *cpu = AudioIsTaskLoad();
    if (cpu == nullptr || cpu->maec == 0) {
        return;
    }
    u32 err = 0;
    AcmStQueHeader *node = AiGetNode(Q_RAW_MAEC_MIC_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return;
    }
    if (kApaSlots * kApaSlotSamples * sizeof(i32) > AiNodeCapacity(node)) {
        AiReturnNode(node);
        return;
    }
    i32 *slots = reinterpret_cast<i32 *>(AiNodeData(node));
    FillApaFrame(slots);
    // No microphone delivers: the echo canceller has nothing to work on, so
    // the auto-mixer gets the silence from here, driven as the echo task
    // drives it, and the echo road rests. Its references are dropped
    // meanwhile, so that a microphone's first frame meets the playback of
    // now, as at start-up.
    g_apaSilentFrames = SilentApaFrame(slots) ? std::min(g_apaSilentFrames + 1, kApaRestFrames + 1) : 0;
    // The count is capped at 126, enough to stay above the limit without ever wrapping. Silent
    // frames 1 to 125 still go to the echo task, the 126th is the first to go to the mixer, and
    // one frame with sound resets the count and resumes the echo road at once.
    if (g_apaSilentFrames > kApaRestFrames) {
        AiClearQue(Q_REF_DATA_3A_F);
        AiClearQue(Q_REF_DATA_AUX_F);
        // The node that held the 60-slot frame is reused for the mono silence. PostMicToAm takes
        // it over whether or not it succeeds, so this branch must not touch it again.
        if (PostMicToAm(node, nullptr) && AudGetTaskDriveMode() == 0) {
            DriveAm();
        }
        return;
    }
    node->taskWord = AiLoad(g_stAIProInfo.ulAIProCnt);
    if (AcmQuePostEx(AudsQueHandlePtr(), node, Q_MIC_MAEC_IN_F) != 0) {
        AiReturnNode(node);
        return;
    }
    // Sent only after the post, so that the woken task finds the frame in its queue.
    const u32 ret = AiSend(AUD_TASK_AUDAI, AUD_TASK_AUDMAEC, MSG_AI_DATA, AudsGetLocalCpuID(), 0);
    if (ret != 0) {
        AI_PERIOD(g_maecLog, AUD_TRACE_ERROR, "[%s]Post Timer Msg To Maec Failed! ret[0x%x]", __func__, ret);
    }
}

// Sends line-in to the mixer past the 3A stage, and only while no USB input is plugged in: one
// inserted device among the six holds back both TRS and RCA.
void AudAiSendLineInToAm(void)
{
    const AudAIProInfo &info = g_stAIProInfo;
    if (info.lineInType == 0 || info.bLineIn3A != 0) {
        return;
    }
    for (u32 id = AUDIO_INPORT_USB1; id <= AUDIO_INPORT_USB6; id++) {
        if (AiLoad8(info.inserted[id]) != 0) {
            return;
        }
    }
    const struct {
        u32 input;
        u32 queue;
    } lines[] = {{AUDIO_INPORT_TRS1, Q_E_TRS_APA_MIX_F}, {AUDIO_INPORT_RCA, Q_E_RCA_APA_MIX_F}};
    for (const auto &line : lines) {
        if (AiLoad(g_aiInputMapInfo[line.input].capSwitch) == 0) {
            continue;
        }
        u32 chn = 0;
        (void)AudAIGetInputChnnl(line.input, &chn);
        if (PostInput(line.queue, chn, info.workBuf[line.input]) != 0) {
            AI_PERIOD(g_lineInLog, AUD_TRACE_ERROR, "[%s]sed line in -mic failed", __func__);
        }
    }
}

// Packs the selected microphones' 32-bit planes into one node for the localisation task and wakes
// it once the node is posted.
void AudAISendMicDataToSdlocn(void)
{
    if (AudmGetSdlocnEnable() == 0) {
        return;
    }
    u32 err = 0;
    AcmStQueHeader *node = AiGetNode(Q_RAW_SD_MIC_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AI_PERIOD(g_sdNodeLog, AUD_TRACE_ERROR, "[%s]Get SDLOCN MIC EMPTY QUEUE FAILED, queErr[0x%x]", __func__, err);
        return;
    }
    const u32 micNum = AudSdlocnGetMicNum();
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    const u32 planeBytes = AUD_AI_WORK_SAMPLES * sizeof(i32);
    const u32 capacity = AiNodeCapacity(node);
    u8 *payload = AiNodeData(node);
    u32 filled = 0;
    // Selected microphones are packed without gaps: with selectmic 1, 0, 1 the first goes to plane
    // 0 and the third to plane 1. Without a configuration they are taken in order until micNum
    // planes are filled.
    for (u32 m = 0; m < AUD_AI_MIC_NUM && filled < micNum; m++) {
        if (xml != nullptr && xml->sdlocn.selectmic[m] == 0) {
            continue;
        }
        if ((filled + 1) * planeBytes > capacity) {
            break;  // the node holds no more microphones
        }
        memcpy(payload + filled * planeBytes, g_stAIProInfo.workBuf32[AUDIO_INPORT_MIC1 + m], planeBytes);
        filled++;
    }
    node->channelNum = micNum;
    node->samplesPerChannel = AUD_AI_WORK_SAMPLES;
    node->taskWord = AiLoad(g_stAIProInfo.ulAIProCnt);
    const u32 ret = AcmQuePostEx(AudsQueHandlePtr(), node, Q_MIC_SDLOCN_IN_F);
    if (ret != 0) {
        AI_PERIOD(g_sdPostLog, AUD_TRACE_ERROR, "[%s]Post SDLOCN In Data To MAEC Failed! ret[0x%x]", __func__, ret);
        AiReturnNode(node);
        return;
    }
    const u32 sent = AiSend(AUD_TASK_AUDTIMER, AUD_TASK_AUDSL, MSG_SDLOCN_WRITE, 0, 0);
    if (sent != 0) {
        AI_PERIOD(g_sdMsgLog, AUD_TRACE_ERROR, "[%s]AI Snd Msg To SDLocn failed,ret[0x%x]", __func__, sent);
    }
}

// Runs while either detection or projection detection is switched on; both flags at 0 end it
// before the device table is looked at.
void AudAISendDataToUlTraSound(void)
{
    const AudAIUltraFlags &u = g_stAIProInfo.ultra;
    if (AiLoad8(u.detectEnable) == 0 && AiLoad8(u.projectionDetect) == 0) {
        return;
    }
    // A terminal with an ultrasound microphone of its own feeds the finder
    // from that input's frames; MIC1 feeds it only where there is none.
    {
        // The braces end the guard's life right after the lookup, so it is not held during the
        // post and the message below.
        AudmDevCapGuard guard;
        if (AudioGetInCapacityByEquip(AUD_INPUT_E_ULTRA_MIC) != nullptr) {
            return;
        }
    }
    const u32 ret = PostInput(Q_AI_TO_ULTRA_MIC_F, 1, Plane(AUDIO_INPORT_MIC1, 0));
    if (ret != 0) {
        AI_PERIOD(g_ultraPostLog, AUD_TRACE_ERROR, "[%s]post data to que failed, ret:0x%x", __func__, ret);
    }
    // The wake is sent even when the post above failed; each failure has its own log line.
    const u32 sent = AiSend(AUD_TASK_AUDAI, AUD_TASK_AUDULTRASOUND, MST_SET_ULTRASOUND_DETECT, 0, 0);
    if (sent != 0) {
        AI_PERIOD(g_ultraMsgLog, AUD_TRACE_ERROR, "[%s]AI Snd Msg To ultrasound failed,ret[0x%x]", __func__, sent);
    }
}

// The FMQ down task only calls the host's stream-write callback: with none
// registered its wake would do nothing.
bool AiFmqDownTaken(void)
{
    return NAEStreamWriteCallbackSet() != 0;
}

// The host's upstream stream that the FMQ up task feeds (type 3, upstream).
bool AiFmqUpTaken(void)
{
    return IsNAEStreamInit(3, 1, 0) != 0;
}

// Carries no samples itself: it only wakes the down task, and the check spares that wake on each
// frame while no host callback is set.
void AudAIReadFmqData(void)
{
    if (!AiFmqDownTaken()) {
        return;
    }
    const u32 ret = AiSend(AUD_TASK_AUDAI, AUD_TASK_AUDFMQDOWN, AUD_MSG_FMQ_DOWN, 0, 0);
    if (ret != 0) {
        AI_PERIOD(g_fmqDownLog, AUD_TRACE_ERROR, "[%s]AI Snd Msg To FmqRead failed,ret[0x%x]", __func__, ret);
    }
}

// The upstream counterpart: wakes the up task only while the host's stream is initialised. A
// failed message is logged and not repeated; the next call tries afresh.
void AudAiReadDataToAndroidFmq(void)
{
    if (!AiFmqUpTaken()) {
        return;
    }
    const u32 ret = AiSend(AUD_TASK_AUDAI, AUD_TASK_AUDFMQUP, AUD_MSG_FMQ_UP, 0, 0);
    if (ret != 0) {
        AI_PERIOD(g_fmqUpLog, AUD_TRACE_ERROR, "[%s]AIWriteFmqData AudsTransferMsg fail[%d]", __func__, ret);
    }
}
