/*
 * The auto-mixer task AUDAM (auds_automixertask.h).
 */
#include "auds_automixertask.h"

#include <string.h>
#include <unistd.h>

#include "acm_encoder.h"
#include "acm_fec.h"
#include "acm_queue.h"
#include "acm_resample.h"
#include "aud_audio_cap.h"
#include "aud_common.h"
#include "aud_engine_result.h"
#include "aud_fence.h"
#include "aud_log.h"
#include "aud_monitor_event.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "aud_vqe.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "auds_agc.h"
#include "auds_aimix.h"
#include "auds_aitask_info.h"
#include "auds_aitask_msg.h"
#include "auds_am_enc.h"
#include "auds_codec_stream_process.h"
#include "auds_ctrl.h"
#include "auds_local_vad.h"
#include "auds_enc_pipeline.h"
#include "auds_enc_site.h"
#include "auds_eq_ve.h"
#include "auds_queue.h"
#include "auds_queue_table.h"
#include "os_msg.h"
#include "os_thread.h"

// A macro, not a function, so that __FILE__ and __LINE__ name the place that traces rather than a
// shared helper.
#define AM_TRACE(level, ...) AudsTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)
#define AM_CHECK_PTR(name) AM_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))

// Copy of the last message AudAMMsgHandler parsed. It is overwritten before the message is
// dispatched, so while a handler runs it already shows the message being handled.
AudioMsg g_stNewestAMMsg;

namespace {

constexpr u32 kTaskId = AUD_TASK_AUDAM;
// Index in g_stAIProInfo.inPort that receives the microphone's level; with a stereo frame it holds
// the left plane, and slot 92 the right one.
constexpr u32 kAmVolSlot = 90;
constexpr u32 kAmVolSlotRight = 92;
// Bytes of one stereo frame held as two planes: 2 planes * 384 samples * 2 bytes = 1536.
constexpr u32 kStereoBytes = 2 * AUD_AM_STEREO_SAMPLES * sizeof(i16);
constexpr u32 kVolFrames = 5;
constexpr u32 kMicBufBytes = AUD_AM_MIC_BUF_LISTS * AUDM_BUF_LIST_NODE_NUM * AUDM_BUF_LIST_NODE_SIZE;

// The microphone buffer lists. Their node memory is not owned one by one: each list points into
// the single block g_micBufBlock, so lists and block are set up and cleared together.
struct MicDataSyncInfo {
    AudBufList list[AUD_AM_MIC_BUF_LISTS];
};
MicDataSyncInfo g_stMicDataSyncInfo;
// Null means the lists are not built. AudAMInit allocates only in that state, and both AudAMDel
// and a failed build put it back to null.
u8 *g_micBufBlock;

AudAutoMixerInfo &Am()
{
    return g_stAutoMixerInfo;
}

// Relaxed atomic read for words that other threads may touch: the value is not torn, but nothing
// is promised about the order of other fields. Where order matters, as with ulAMProCnt, the
// release form is written out instead.
template <typename T>
T Load(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

// Counterpart of Load. The value is first converted to the field's own type, so a u32 taken from a
// message can be stored in a narrower or signed field.
template <typename T, typename V>
void Store(T &word, V value)
{
    __atomic_store_n(&word, static_cast<T>(value), __ATOMIC_RELAXED);
}

AcmQueHander *Que()
{
    return AudsQueHandlePtr();
}

// Samples start directly behind the node's header, so the pointer is valid just as long as this
// task holds the node.
i16 *NodeSamples(AcmStQueHeader *node)
{
    return reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
}

// Bytes left for samples, since stride counts the header too. The comparison comes first because
// the subtraction is unsigned: a stride below the header size would wrap to a huge capacity and
// defeat the callers' size checks.
u32 NodeCapacity(const AcmStQueHeader *node)
{
    return node->stride > ACM_QUE_HEADER_SIZE ? node->stride - ACM_QUE_HEADER_SIZE : 0;
}

void ReturnNode(AcmStQueHeader *node)
{
    (void)AcmQueReturnEx(Que(), node, __FILE__, __LINE__);
}

// Null when the queue hands out no node; the error code is dropped, so callers treat that as
// nothing to do. A node obtained here must end in either ReturnNode or a successful post.
AcmStQueHeader *TakeNode(u32 queue)
{
    u32 err = 0;
    return AcmQueGetEx(Que(), queue, &err, __FILE__, __LINE__);
}

// Keeps the low 32 bits of the first parameter: 0x100000002 is read as 2.
u32 Value(const AudioMsg *msg)
{
    return static_cast<u32>(msg->sdwParam1);
}

// ---- the frame ----

// Adds one line-in node of queue into frame (n samples per plane); the
// additions wrap as 16-bit integers.
void AudAMMixLineInData(u32 queue, i16 *frame, u32 n, bool stereo)
{
    const AudAutoMixerInfo &am = Am();
    // Leaves before a node is taken, so the queue stays untouched. lineInType is 0 after
    // AudAMInit, hence no line-in is mixed until MSG_SET_LINEIN_TYPE sets it.
    if (am.lineIn3AMode != 0 || am.lineInType == 0) {
        return;
    }
    AcmStQueHeader *node = TakeNode(queue);
    if (node == nullptr) {
        return;
    }
    u32 m = node->samplesPerChannel;
    // Both planes must lie inside the node and the frame.
    if (static_cast<u64>(m) * 2 * sizeof(i16) > NodeCapacity(node)) {
        // A node whose claimed size exceeds its memory adds nothing, but still runs through to
        // ReturnNode at the end.
        m = 0;
    }
    if (m > n) {
        m = n;
    }
    i16 *left = NodeSamples(node);
    // The right plane begins after the node's own samplesPerChannel, not after the shortened m.
    // With 480 samples in the node and 384 in the frame, right starts at 480 while 384 samples are
    // mixed.
    i16 *right = left + node->samplesPerChannel;
    if (stereo) {
        for (u32 i = 0; i < m; i++) {
            // Adding as u16 and casting back gives the wrap: 30000 + 10000 = 40000, stored as
            // -25536.
            frame[i] = static_cast<i16>(static_cast<u16>(frame[i]) + static_cast<u16>(left[i]));
            frame[n + i] = static_cast<i16>(static_cast<u16>(frame[n + i]) + static_cast<u16>(right[i]));
        }
    } else {
        for (u32 i = 0; i < m; i++) {
            // For a mono frame the two line-in planes are first summed in the node itself.
            // Overwriting it is harmless to the mix, as the node goes back to its pool right after
            // the loop.
            left[i] = static_cast<i16>(static_cast<u16>(left[i]) + static_cast<u16>(right[i]));
            frame[i] = static_cast<i16>(static_cast<u16>(frame[i]) + static_cast<u16>(left[i]));
        }
    }
    ReturnNode(node);
}

// Copies a frame of c planes of n samples into a fresh pool node and queues it. The caller keeps
// its buffer. With no free node, too small a node or a refused post, the frame is dropped without
// a trace.
void AudAMPostFrame(const i16 *data, u32 n, u32 c, u32 queue)
{
    AcmStQueHeader *node = TakeNode(Q_RAW_DATA_8MS_E);
    if (node == nullptr) {
        return;
    }
    node->channelNum = c;
    // The sample-rate index travels with the frame; AudAMProEncData reads the same word back as
    // the rate of the nodes it is sent.
    node->frameWord[0] = Am().enSampleRate;
    node->samplesPerChannel = n;
    // Computed in 64 bits so that large counts cannot wrap below the capacity. A stereo frame
    // gives 384 * 2 * 2 = 1536 bytes.
    const u64 bytes = static_cast<u64>(n) * c * sizeof(i16);
    if (bytes > NodeCapacity(node)) {
        ReturnNode(node);
        return;
    }
    memcpy(NodeSamples(node), data, static_cast<size_t>(bytes));
    // After a successful post the node belongs to the target queue and must not be touched here.
    // On failure it is still ours and has to go back, or the pool would lose one node for each
    // refused frame.
    if (AcmQuePostEx(Que(), node, queue) != 0) {
        ReturnNode(node);
    }
}

// Measures the frame on a local copy of the running state, then writes the results back field by
// field, so that a reader of volDbu or volLevel gets a whole value and not one half computed. The
// rms history and calcTimes carry over to the next frame.
void AudAMCalcMicVolume(const i16 *data, u32 n, bool stereo)
{
    AudAutoMixerInfo &am = Am();
    AudVolInfo vol = am.amVolume;
    // Set again for each frame, because the whole structure is handed to AudVolumeCalc by pointer.
    vol.frames = kVolFrames;
    (void)AudVolumeCalc(&vol, data, n);
    Store(am.amVolume.volDbu, vol.volDbu);
    Store(am.amVolume.volLevel, vol.volLevel);
    am.amVolume.frames = vol.frames;
    am.amVolume.calcTimes = vol.calcTimes;
    memcpy(am.amVolume.rms, vol.rms, sizeof(vol.rms));
    am.amVolume.volDb = vol.volDb;
    // The left or mono result is shared with the AI task's port table; am.amVolume itself reflects
    // this plane alone.
    g_stAIProInfo.inPort[kAmVolSlot].vol = vol;
    if (stereo) {
        (void)AudVolumeCalc(&g_stAIProInfo.inPort[kAmVolSlotRight].vol, data + n, n);
    }
}

// A null information block counts as switched off, so callers need no check of their own.
bool MosEnabled(u32 type)
{
    AudMosInfo *mos = AudsGetMosInfo();
    return mos != nullptr && __atomic_load_n(&mos->type[type].enable, __ATOMIC_RELAXED) != 0;
}

// Builds the mono output in am.amOutBuf: gain control, mute, voice equaliser, then line-in, then
// the post to the mixer. Line-in comes last so that neither the gain control nor AudAmVeProcess
// acts on it.
void AudAMAgcProMono(const i16 *data, u32 n)
{
    AudAutoMixerInfo &am = Am();
    bool done = false;
    if (am.AgcEnable != 0) {
        done = AudAgcProcess(1, data, am.enSampleRate, am.ulSampleNum, am.amOutBuf) == 0;
    }
    // Covers both a disabled and a failed gain control: the output buffer must hold this frame in
    // either case, or the previous one would be sent again.
    if (!done) {
        memcpy(am.amOutBuf, data, n * sizeof(i16));
    }
    // Muting happens after gain control, so AudAgcProcess keeps receiving the real microphone
    // signal while the output is zero.
    if (Load(am.micMute) != 0) {
        memset(am.amOutBuf, 0, n * sizeof(i16));
    }
    AudAmVeProcess(AUD_AM_VE_MODE_MONO, am.amOutBuf, n);
    // When muted, AudAMProMicData has already taken this cycle's line-in nodes; mixing here as
    // well would take a second node from each queue.
    if (Load(am.micMute) == 0) {
        AudAMMixLineInData(Q_E_RCA_APA_MIX_F, am.amOutBuf, n, false);
        AudAMMixLineInData(Q_E_TRS_APA_MIX_F, am.amOutBuf, n, false);
    }
    AudAMPostFrame(am.amOutBuf, n, 1, Q_MIC_AI_MIX_F);
}

// Swaps the two planes in place when the mirror mode is exactly 1; another value, such as 2, is
// stored by the message handler but leaves the channels alone.
void AudAmStereoDataMirror(void)
{
    AudAutoMixerInfo &am = Am();
    if (Load(am.videoMirrorMode) != 1) {
        return;
    }
    i16 *l = am.amOutBuf;
    i16 *r = am.amOutBuf + AUD_AM_STEREO_SAMPLES;
    for (u32 i = 0; i < AUD_AM_STEREO_SAMPLES; i++) {
        const i16 t = l[i];
        l[i] = r[i];
        r[i] = t;
    }
}

// Stereo counterpart of AudAMAgcProMono. It works on a fixed layout, left plane at sample 0 and
// right plane at 384, whatever ulSampleNum says.
void AudAMAgcProStereo(const i16 *data)
{
    AudAutoMixerInfo &am = Am();
    if (am.AgcEnable != 0) {
        u32 ret;
        if (am.ulSampleNum == AUD_AM_STEREO_SAMPLES) {
            ret = AudAgcProcess(2, data, AUD_AGC_RATE_IDX_48K, AUD_AM_STEREO_SAMPLES, am.amOutBuf);
        } else {
            // A sample count other than 384 is turned into an error result, so that it takes the
            // same path as a failed gain control: the frame is copied through unprocessed.
            ret = AUD_ENG_ERR_BAD_VALUE;
            AM_TRACE(AUD_TRACE_ERROR, "[%s]Invalid In Sample Num, AGC Process Failed! ulInSampleNum=%d", __func__,
                     static_cast<int>(am.ulSampleNum));
        }
        if (ret != 0) {
            memcpy(am.amOutBuf, data, kStereoBytes);
            AudsDebugLog(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]AM AGC Process Failed, lRet[0x%x]", __func__, ret);
        }
    } else {
        memcpy(am.amOutBuf, data, kStereoBytes);
    }
    if (Load(am.micMute) != 0) {
        memset(am.amOutBuf, 0, kStereoBytes);
    }
    AudAmVeProcess(AUD_AM_VE_MODE_STEREO, am.amOutBuf, 2 * AUD_AM_STEREO_SAMPLES);
    // Mirroring precedes the line-in mix, so only the microphone's channels are exchanged and
    // line-in keeps its left and right.
    AudAmStereoDataMirror();
    if (Load(am.micMute) == 0) {
        AudAMMixLineInData(Q_E_RCA_APA_MIX_F, am.amOutBuf, AUD_AM_STEREO_SAMPLES, true);
        AudAMMixLineInData(Q_E_TRS_APA_MIX_F, am.amOutBuf, AUD_AM_STEREO_SAMPLES, true);
    }
    AudAMPostFrame(am.amOutBuf, AUD_AM_STEREO_SAMPLES, 2, Q_MIC_AI_MIX_F);
}

// Handles at most one captured frame per cycle: checks its size, feeds voice detection and the
// volume meter, then passes it to the mono or stereo path. The node is held until the end because
// data points into it.
void AudAMProMicData(void)
{
    AudAutoMixerInfo &am = Am();
    AcmStQueHeader *node = TakeNode(Q_APA_OUT_F);
    if (node == nullptr) {
        return;
    }
    const u32 n = am.ulSampleNum;
    const u32 c = node->channelNum;
    // Any channel count other than 1, zero included, is read as two planes.
    const bool stereo = c != 1;
    // The frame is read as one plane of n or two planes of 384 samples.
    const u32 need = stereo ? (n > AUD_AM_STEREO_SAMPLES ? n : AUD_AM_STEREO_SAMPLES) * 2 : n;
    // The second test bounds the output: each plane may fill at most half of amOutBuf.
    if (static_cast<u64>(need) * sizeof(i16) > NodeCapacity(node) || n > AUD_AM_BUF_SAMPLES / 2) {
        AudsDebugLog(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]frame of %u channels does not fit its node", __func__,
                     c);
        ReturnNode(node);
        return;
    }
    i16 *data = NodeSamples(node);
    // A muted microphone's frames go to local voice detection.
    AudVadStatusInfo *vad = AudAMGetVadStatusInfo();
    // Runs ahead of the line-in mix below, so the detector is given the microphone's samples
    // alone. The frame must have exactly the detector's length; others are skipped.
    if (AudAIIsMicMute() != 0 && vad->vadSwitch == 1 && n == AUD_VAD_FRAME_SAMPLES) {
        AudVadVoiceDetect(data, am.vadSrcHandle);
    }
    // In the muted case line-in is added to the captured frame, before the volume is measured. The
    // output buffer is cleared later in the mono or stereo path, so this sum reaches the meter and
    // the gain control but not the posted frame.
    if (Load(am.micMute) != 0) {
        AudAMMixLineInData(Q_E_RCA_APA_MIX_F, data, n, stereo);
        AudAMMixLineInData(Q_E_TRS_APA_MIX_F, data, n, stereo);
    }
    AudAMCalcMicVolume(data, n, stereo);
    if (!stereo) {
        AudAIMixSetCurInChnNum(c);
        AudAMAgcProMono(data, n);
        if (MosEnabled(AUD_MOS_ENC_L)) {
            AudAMPostFrame(am.amOutBuf, n, 1, Q_MOS_ENC_L);
        }
    } else {
        AudAIMixSetCurInChnNum(2);
        AudAMAgcProStereo(data);
        // The monitoring copies are taken from amOutBuf after the whole chain, so they include
        // gain, mute and line-in. Each side is posted as a mono frame of its own.
        if (MosEnabled(AUD_MOS_ENC_R)) {
            AudAMPostFrame(am.amOutBuf + AUD_AM_STEREO_SAMPLES, n, 1, Q_MOS_ENC_R);
        }
        if (MosEnabled(AUD_MOS_ENC_L)) {
            AudAMPostFrame(am.amOutBuf, n, 1, Q_MOS_ENC_L);
        }
    }
    ReturnNode(node);
}

// ---- control messages ----

void AudAMProSampleRateAndFrameLen(AudioMsg *msg)
{
    const u32 rate = static_cast<u32>(msg->sdwParam1);
    const u32 frame = static_cast<u32>(msg->sdwParam2);
    // Only rate indexes 1 and 5 and frame lengths 0 to 2 are accepted; a bad pair leaves all three
    // fields as they were.
    if ((rate != 1 && rate != 5) || frame > 2) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]bad sample rate %u or frame length %u", __func__, rate, frame);
        return;
    }
    AudAutoMixerInfo &am = Am();
    Store(am.enSampleRate, rate);
    Store(am.enFrameLen, frame);
    // The sample count is derived from the other two and must change with them: buffer checks, the
    // gain control and the stereo path all rely on it.
    Store(am.ulSampleNum, AudsCalSampleNum(rate, frame));
}

// Acknowledges first and then ends the message loop. A failed acknowledgement is only traced, and
// the task still stops; AudAMTaskEntry does the clean-up once its message routine returns.
void AudAMProQuitMsg(AudioMsg *msg)
{
    (void)msg;
    AudioMsg ack = {};
    ack.msgId = MSG_QUIT_ACK;
    ack.sdwParam1 = kTaskId;
    if (AudsTransferMsg(kTaskId, AUD_TASK_AUDCTRL, &ack, 0) != 0) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]AM Snd Quit Ack To S_CTRL Failed.", __func__);
    }
    AudsSetTaskLoopRun(kTaskId, 0);
    (void)AudQuitTaskMsgLoop(kTaskId);
}

void AudAMSetAGC(AudioMsg *msg)
{
    const u32 v = Value(msg);
    AudAutoMixerInfo &am = Am();
    // One message serves two switches. Values 2 and 3 set bFagcOn to 0 and 1 and leave the gain
    // control's own mode alone; every other value goes to AudAgcEnable.
    if (v == 2 || v == 3) {
        AudAgcInfo *agc = AudGetAgcInfoPtr();
        const u32 old = agc->bFagcOn;
        Store(agc->bFagcOn, v - 2);
        AM_TRACE(AUD_TRACE_INFO, "[%s]FAGC Enable Status Changed, Old[%u]->New[%u]", __func__, old, v - 2);
        return;
    }
    const u32 ret = AudAgcEnable(v);
    if (ret != 0) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]Set AGC Enable Failed! lRet[0x%x]", __func__, ret);
        return;
    }
    AM_TRACE(AUD_TRACE_INFO, "[%s]AM AGC Enable Status Changed, Old Mode[%u]->New Mode[%u]", __func__, am.AgcEnable, v);
    // Stored only after AudAgcEnable has agreed, so a refused mode leaves the frame path working
    // with the old one.
    Store(am.AgcEnable, v);
}

void AudAMSetAmVe(AudioMsg *msg)
{
    AudAmVeInfo *ve = AudGetAmVeInfoPtr();
    const u32 v = Value(msg);
    AM_TRACE(AUD_TRACE_INFO, "[%s]AM VE Enable Status Changed, Old Mode[%u]->New Mode[%u]", __func__,
             Load(ve->enableAmVE), v);
    Store(ve->enableAmVE, v);
}

void AudAMSetWorkMode(AudioMsg *msg)
{
    const u32 m = Value(msg);
    AudAutoMixerInfo &am = Am();
    AM_TRACE(AUD_TRACE_INFO, "[%s]AM Task Rcv Set Work Mode Msg, enWorkMode[0x%x]", __func__, m);
    if (m >= 3) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]Invalid Work Mode, Set AM Work Mode Failed! enWorkMode[0x%x]", __func__, m);
        return;
    }
    if (m == TREBLE_WORK_MODE) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]Do not Support <%#x>", __func__, m);
        return;
    }
    // Work modes count from 0 and channels from 1, so mode 0 asks for 1 channel and mode 1 for 2.
    // The mixer and the gain control are both given the same count before the mode is recorded.
    u32 ret = AudAIMixSetWorkChnNum(m + 1);
    if (ret != 0) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]Set AI Mix Work ChnNum Failed! lRet[0x%x]", __func__, ret);
        return;
    }
    ret = AudAgcSetWorkChnNum(m + 1);
    if (ret != 0) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]Set AGC Work ChnNum Failed! lRet[0x%x]", __func__, ret);
        return;
    }
    AM_TRACE(AUD_TRACE_INFO, "AM Wrok Change, Old Mode[0x%x]->New Mode[0x%x]", am.AMWorkMode, m);
    Store(am.AMWorkMode, m);
}

void AudAMProCodecLoop(AudioMsg *msg)
{
    const u32 t = Value(msg);
    AudAutoMixerInfo &am = Am();
    const u32 c = am.LoopType;
    AM_TRACE(AUD_TRACE_INFO, "[%s]AM Task Rcv Set Loop Msg, enLoopType[0x%x]", __func__, t);
    if (t > 3) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]Invalid Loop Type, AM Set Loop Failed! enLoopType[0x%x]", __func__, t);
        return;
    }
    // One loop must be closed before another is opened: with loop 1 active a request for 2 is
    // refused, and so is a repeated 1; the sender has to send 0 first.
    if (c != 0 && t != 0) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]AM In Looping, Don't Set New Loop. enLoopType[0x%x], SetLoop[0x%x]", __func__,
                 c, t);
        return;
    }
    // Opening loop type 1 empties its queue, so that frames left from an earlier loop are not
    // played into the new one.
    if (c == 0 && t == 1) {
        (void)AcmClearQueNodeEx(Que(), Q_LOOP_AO_MATRIX_F, __FILE__, __LINE__);
    }
    (void)AudAIMixConnectLoopPort(t != 0 ? 1 : 0);
    Store(am.LoopType, t);
    AM_TRACE(AUD_TRACE_INFO, "AM Set Loop Success!!! enLoopType[0x%x]", t);
}

void AudAMSetEncodeStatus(AudioMsg *msg)
{
    // Reduced to 0 or 1, so readers can compare the stored word with either.
    const u32 v = Value(msg) != 0 ? 1 : 0;
    Store(Am().isEncoding, v);
    AM_TRACE(AUD_TRACE_INFO, "update am_task encode status[%u]", v);
}

void AudAmProAndroidStatusMsg(AudioMsg *msg)
{
    // While this is 0, AudAmMicDataPostQue posts nothing to Q_ANDROID_RECORD_MIC_F.
    Store(Am().androidRecord, Value(msg));
}

void AudAMSetLocalMicMute(AudioMsg *msg)
{
    Store(Am().micMute, Value(msg));
    AM_TRACE(AUD_TRACE_INFO, "AM set mic mute :[%d]!", static_cast<int>(Value(msg)));
}

void AudAMProTerminalType(AudioMsg *msg)
{
    const u32 v = Value(msg);
    AM_TRACE(AUD_TRACE_INFO, "[%s]AM Task Rcv Pro Terminal Type Msg!", __func__);
    // An unknown terminal type is refused and the earlier one stays; after AudAMInit that is 25.
    if (v > AUD_AM_TERMINAL_MAX) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]Invalid Terminal Type <%#x>", __func__, v);
        return;
    }
    Store(Am().TerminalID, v);
    AM_TRACE(AUD_TRACE_INFO, "[%s]Set Pro Terminal Type Success! enTerminalID[%#x]", __func__, v);
}

// Adapts AudRecvRtcpMsg to the table's handler type. Its result is dropped, so the table counts
// the message as taken even where the encode sites refuse it.
void AudRecvRtcpMsgRow(AudioMsg *msg)
{
    (void)AudRecvRtcpMsg(msg);
}

void AudAMSetUacGain(AudioMsg *msg)
{
    AudAutoMixerInfo &am = Am();
    // The parameters are read back as signed 32-bit values, so a negative gain survives the wider
    // message field.
    const i32 level = static_cast<i32>(msg->sdwParam1);
    AM_TRACE(AUD_TRACE_INFO, "AM UAC GAIN Changed, Old gain[%d]->New gain[%d]", am.uacGainLevel, level);
    Store(am.uacGainLevel, level);
    Store(am.omUacGainVal, static_cast<i32>(msg->sdwParam2));
}

void AudAMSetOpsPermSwitch(AudioMsg *msg)
{
    AudAutoMixerInfo &am = Am();
    AM_TRACE(AUD_TRACE_INFO, "[%s]AM bOpsPermSwitch Status Changed, Old Mode[%d]->New Mode[%d]", __func__,
             static_cast<int>(am.opsPermSwitch), static_cast<int>(Value(msg)));
    Store(am.opsPermSwitch, Value(msg));
}

void AudAMProcMonitEventMsg(AudioMsg *msg)
{
    // The payload is asked for with its full size; a null result means there is no usable event,
    // and none of the fields is changed.
    const auto *event =
        static_cast<const AudioMonitorDeviceEvent *>(AudioMsgGetData(msg, sizeof(AudioMonitorDeviceEvent)));
    if (event == nullptr) {
        AM_CHECK_PTR("eventData");
        return;
    }
    constexpr u32 kPortAoUac = 15;
    // Events of other ports also arrive here and are passed over silently.
    if (event->portType != kPortAoUac) {
        return;
    }
    AudAutoMixerInfo &am = Am();
    if (event->eventType == AUD_MONIT_EVENT_CONNECT_CHANGE) {
        Store(am.uacOutInsert, event->insert);
    } else {
        // The event carries a rate in plain form while the mixer keeps an index, hence the
        // conversion. Every event type other than a connect change is taken as one that carries
        // stream parameters.
        Store(am.uacOutSampleRate, AudioGetIdxBySampleRate(event->pcm.rate));
        Store(am.uacOutChnNum, event->pcm.channels);
    }
}

void AudAMProcOpsInsertMsg(AudioMsg *msg)
{
    AudAutoMixerInfo &am = Am();
    AM_TRACE(AUD_TRACE_INFO, "AM opsInsert Status Changed, Old status[%d]->New status[%d]",
             static_cast<int>(am.opsInsert), static_cast<int>(Value(msg)));
    Store(am.opsInsert, Value(msg));
}

void AudEncProSiteStreamInfoMsg(AudioMsg *msg)
{
    // The sub message ID serves as the add flag and goes on unchanged to
    // AudsCodecStreamUpdateConfig.
    const u32 add = msg->uwSubMsgID;
    AM_TRACE(AUD_TRACE_INFO, "[%s]update enc site stream info, add:%u", __func__, add);
    // The size in the second parameter must equal the structure exactly; a sender built with
    // another layout is refused rather than read wrongly.
    const auto *info = msg->sdwParam2 == sizeof(AudsCodecStreamInfo)
                           ? static_cast<const AudsCodecStreamInfo *>(AudioMsgGetData(msg, sizeof(AudsCodecStreamInfo)))
                           : nullptr;
    if (info == nullptr) {
        AM_TRACE(AUD_TRACE_ERROR, "bad data for update enc site stream info msg");
        return;
    }
    if (AudsCodecStreamUpdateConfig(info, 1, add) != 0) {
        AM_TRACE(AUD_TRACE_ERROR, "update enc site stream info failed, add:%u", add);
    }
}

void AudAMSetLocalVadSwitch(AudioMsg *msg)
{
    AM_TRACE(AUD_TRACE_INFO, "AM Set Set Local Vad Switch [%u]", Value(msg));
    AudVadStatusInfo *vad = AudAMGetVadStatusInfo();
    const u32 on = Value(msg) != 0 ? 1u : 0u;
    // The detector is reset only on a real change, so a repeated "on" does not discard what it has
    // gathered so far.
    if (vad->vadSwitch != on) {
        vad->vadSwitch = on;
        AudResetVadStatus();
    }
}

void AudAMSetMALinkStatus(AudioMsg *msg)
{
    AM_TRACE(AUD_TRACE_INFO, "[%s]AM Rcv MA Link Status Msg!", __func__);
    // The payload is four 16-bit words, the number of linked arrays followed by three link states.
    // For {2, 1, 1, 0} the count becomes 2 and the states 1, 1 and 0.
    const auto *v = static_cast<const u16 *>(AudioMsgGetData(msg, 4 * sizeof(u16)));
    if (v == nullptr) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]Invalid MA Link Status!", __func__);
        return;
    }
    AudAutoMixerInfo &am = Am();
    Store(am.ulMicArrayNum, v[0]);
    AudioOperLog(1, __FILE__, __LINE__, "LINKED MIC ARRAY NUM %u", static_cast<u32>(v[0]));
    AM_TRACE(AUD_TRACE_INFO, "[%s]Old: MA Link Status, MICA1[%u] MICA2[%u] MICA3[%u]", __func__, am.micaLinkStatus[0],
             am.micaLinkStatus[1], am.micaLinkStatus[2]);
    for (u32 k = 0; k < 3; k++) {
        Store(am.micaLinkStatus[k], v[k + 1]);
    }
    AM_TRACE(AUD_TRACE_INFO, "[%s]New: MA Link Status, MICA1[%u] MICA2[%u] MICA3[%u]", __func__, am.micaLinkStatus[0],
             am.micaLinkStatus[1], am.micaLinkStatus[2]);
}

void AudAMSetVideoMirorMode(AudioMsg *msg)
{
    AM_TRACE(AUD_TRACE_INFO, "video mirror change val:[%u]", Value(msg));
    Store(Am().videoMirrorMode, Value(msg));
}

void AudAMSetAudioSdlocnAngle(AudioMsg *msg)
{
    // The localisation record comes with the localisation task.
    const float video = static_cast<float>(static_cast<i64>(msg->sdwParam1));
    const float audio = static_cast<float>(static_cast<i64>(msg->sdwParam2));
    AM_TRACE(AUD_TRACE_INFO, "AM Set Sdlocn Video Angle:%.2f Audio Angle:%.2f", static_cast<double>(video),
             static_cast<double>(audio));
}

void AudAmSetLineIn3AMode(AudioMsg *msg)
{
    // Any nonzero mode makes AudAMMixLineInData leave the line-in queues alone.
    Store(Am().lineIn3AMode, Value(msg) != 0 ? 1 : 0);
}

void AudAmSetLineInType(AudioMsg *msg)
{
    Store(Am().lineInType, Value(msg) != 0 ? 1 : 0);
}

void AudAMSetAudioCapRow(AudioMsg *msg)
{
    AudAMSetAudioCap(msg);
}

// One table entry. A null handler marks a message that is known here but needs no action from the
// mixer.
struct CtrlRow {
    u16 msgId;
    void (*handler)(AudioMsg *msg);
};

// Dispatch table for messages from the control task. Its length is fixed by AUD_AM_CTRL_ROWS, so
// the constant has to grow with a new row; surplus rows do not compile.
const CtrlRow g_amCtrlMsgMap[AUD_AM_CTRL_ROWS] = {
    {MSG_SET_SAMPLERATE_AND_FRAMELEN, AudAMProSampleRateAndFrameLen},
    {MSG_QUIT, AudAMProQuitMsg},
    {MSG_AGC_SET, AudAMSetAGC},
    {MSG_AM_VE_SET, AudAMSetAmVe},
    {MSG_3A_WORK_MODE, AudAMSetWorkMode},
    {MSG_SET_LOOP, AudAMProCodecLoop},
    {MSG_ENCODE_STATUS, AudAMSetEncodeStatus},
    {MSG_ANDROID_RECORDING, AudAmProAndroidStatusMsg},
    {MSG_SET_EFFECT_MIC, nullptr},
    {MSG_LOCAL_MIC_MUTE, AudAMSetLocalMicMute},
    {MSG_TERMINAL_TYPE, AudAMProTerminalType},
    {MSG_RTCP_STREAM, AudRecvRtcpMsgRow},
    {MSG_SET_UAC_GAIN, AudAMSetUacGain},
    {MSG_OPS_PERM_SWITCH, AudAMSetOpsPermSwitch},
    {MSG_MONIT_EVENT_DATA, AudAMProcMonitEventMsg},
    {MSG_OPS_INSERT, AudAMProcOpsInsertMsg},
    {MSG_ENC_SITE_STREAM_INFO, AudEncProSiteStreamInfoMsg},
    {AUD_E_MSG_SET_LOCAL_VAD_SWITCH, AudAMSetLocalVadSwitch},
    {MSG_MA_LINK_STATUS, AudAMSetMALinkStatus},
    {MSG_SET_AUDIO_CAP, AudAMSetAudioCapRow},
    {MSG_DEV_STREAM_CONNECT, nullptr},
    {MSG_DEV_STREAM_DISCONNECT, nullptr},
    {MSG_VIDEO_MIRROR_MODE, AudAMSetVideoMirorMode},
    {MSG_SET_SDLOCN_ANGLE, AudAMSetAudioSdlocnAngle},
    {MSG_LINEIN_MODE, AudAmSetLineIn3AMode},
    {MSG_SET_LINEIN_TYPE, AudAmSetLineInType},
};

// Returns 0 for a listed message, with or without a handler, and -1 for an unlisted one. A
// handler's own failure does not show in the result; handlers trace it themselves.
i32 AudAMProCtrlMsg(AudioMsg *msg)
{
    for (const CtrlRow &row : g_amCtrlMsgMap) {
        if (row.msgId == msg->msgId) {
            if (row.handler != nullptr) {
                row.handler(msg);
            }
            return 0;
        }
    }
    return -1;
}

void AudAMProCtrlTaskMsg(AudioMsg *msg)
{
    // Both sides are offered each message, since one message may concern the mixer and the
    // encoders alike. It is reported as an error only if neither took it.
    const i32 amRet = AudAMProCtrlMsg(msg);
    const u32 encRet = AudEncProCtrlMsg(msg);
    if (amRet != 0 && encRet != 0) {
        AM_TRACE(AUD_TRACE_ERROR, "proc am/enc msg[%u] from audio ctrl failed, amMsgProcRet:0x%x, encMsgProcRet:0x%x",
                 static_cast<u32>(msg->msgId), static_cast<u32>(amRet), encRet);
    }
}

// The node a head names: its pool's node index-th, when it is in use.
AcmStQueHeader *NodeOfHead(const AcmStQueHeader *head)
{
    u32 count = 0;
    auto *base = reinterpret_cast<u8 *>(AcmGetQueHeader(Que(), head->ownerQueId, &count));
    // count starts at 0, so every index is refused if the pool lookup leaves it unset.
    if (base == nullptr || head->nodeIndex >= count) {
        return nullptr;
    }
    auto *node = reinterpret_cast<AcmStQueHeader *>(base + static_cast<size_t>(head->nodeIndex) * head->stride);
    // The node must agree with the head on stride and owning queue and still be marked in use;
    // otherwise the head is stale or wrong and the caller gets null.
    if (node->stride != head->stride || node->inUse == 0 || node->ownerQueId != head->ownerQueId) {
        return nullptr;
    }
    return node;
}

// Turns a node announced by message into one call of the encoders. From the point where the node
// is found, this function is responsible for returning it.
void AudAMProEncData(AudioMsg *msg)
{
    const auto *head = static_cast<const AcmStQueHeader *>(AudioMsgGetData(msg, ACM_QUE_HEADER_SIZE));
    if (head == nullptr) {
        AM_CHECK_PTR("pstQueHead");
        return;
    }
    // The message carries the head; the samples are in the node it names.
    AcmStQueHeader *node = NodeOfHead(head);
    if (node == nullptr) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]node head names no node in use", __func__);
        return;
    }
    const u64 bytes = static_cast<u64>(node->channelNum) * node->samplesPerChannel * sizeof(i16);
    // Checks the claimed layout against the node's real room, for example 2 * 384 * 2 = 1536
    // bytes. A node with no channels, too many channels or too many samples is not encoded, yet it
    // is still returned below.
    if (node->channelNum >= 1 && node->channelNum <= AUD_ENC_MAX_CHANNELS && bytes <= NodeCapacity(node)) {
        AudEncDataInfo data = {};
        // On this path the node's returnTaskWord carries the index of the encode site.
        data.siteIndex = node->returnTaskWord;
        data.samples = node->samplesPerChannel;
        data.srcTask = msg->taskId;
        data.chnNum = node->channelNum;
        data.sampleRate = node->frameWord[0];
        // The samples are passed by address, not copied. The node goes back to its pool right
        // after the call, so this address must not be kept beyond it.
        data.data = reinterpret_cast<u64>(NodeSamples(node));
        AudEncProEncData(&data);
    }
    ReturnNode(node);
}

// Allocates one block and divides it among the lists. Either all lists are ready and 0 is
// returned, or the block is freed and everything is back to the unbuilt state, so a later try can
// start afresh.
u32 AudAMCreatMicBufList(void)
{
    g_micBufBlock = static_cast<u8 *>(AudSysMalloc(kMicBufBytes));
    if (g_micBufBlock == nullptr) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]Failed to alloc memory for mic buf list!", __func__);
        return AUD_ENG_ERR_STEP_4;
    }
    memset(&g_stMicDataSyncInfo, 0, sizeof(g_stMicDataSyncInfo));
    for (u32 k = 0; k < AUD_AM_MIC_BUF_LISTS; k++) {
        AudBufList &list = g_stMicDataSyncInfo.list[k];
        // List k starts k whole lists into the block: list 0 at offset 0, list 1 after
        // AUDM_BUF_LIST_NODE_NUM nodes. kMicBufBytes is the same product over all lists, so the
        // two must change together.
        list.nodes = g_micBufBlock + static_cast<size_t>(k) * AUDM_BUF_LIST_NODE_NUM * AUDM_BUF_LIST_NODE_SIZE;
        const u32 ret = AudBufListInit(&list, AUD_AM_MIC_BUF_ENTRIES);
        if (ret != 0) {
            AM_TRACE(AUD_TRACE_ERROR, "[%s]AM Creat Mic BufList Failed! lRet[0x%x]", __func__, ret);
            AudSysFree(g_micBufBlock);
            g_micBufBlock = nullptr;
            memset(&g_stMicDataSyncInfo, 0, sizeof(g_stMicDataSyncInfo));
            return ret;
        }
    }
    return 0;
}

// Sets only the defaults that are not zero; it depends on AudAMInit having cleared the structure
// just before. Gain control, mute and line-in therefore start switched off.
void AudAMInitInfo(void)
{
    AudAutoMixerInfo &am = Am();
    am.TerminalID = 25;
    am.EffectMicType = 1;
    am.LineInJoinMix = 1;
    am.RCAInJoinMix = 1;
    am.amVolume.frames = kVolFrames;
    am.bChannelLeft = 1;
    am.enSampleRate = 5;
    // Must match the sample count the stereo path insists on, 384, so that it works before any
    // MSG_SET_SAMPLERATE_AND_FRAMELEN arrives.
    am.ulSampleNum = 384;
}

// Allocation hook for the FEC library, paired with AmFree: what one hands out, the other must
// release.
void *AmMalloc(u32 size)
{
    return AudSysMalloc(size);
}

void AmFree(void *mem)
{
    AudSysFree(mem);
}

// Registers trace and memory functions with the codec libraries. AudAMInit calls it before
// AcmSrc_Create, so the resampler's memory functions are in place when the first one is made.
void AudAMRegAlgDebug(void)
{
    (void)AcmEnc_RegDebugFunc(AudsTracePrintf);
    for (u32 k = 0; k < 3; k++) {
        (void)AcmEnc_SetDebugCmd(k, 1);
    }
    (void)AcmSrc_RegMemFunc(AudMallocEx, AudFreeEx, AudsTracePrintf);
    (void)AcmFec_RegMemFunc(AmMalloc, AmFree, AudsTracePrintf);
    for (u32 k = 0; k < 3; k++) {
        (void)AcmFec_SetDebugCmd(k, 0);
    }
}

}  // namespace

extern "C" {

// Builds the task's state step by step and stops at the first fatal failure without undoing
// earlier steps; AudAMTaskEntry then calls AudAMDel for that.
u32 AudAMInit(void)
{
    memset(&g_stAutoMixerInfo, 0, sizeof(g_stAutoMixerInfo));
    AudAMInitInfo();
    AudAMRegAlgDebug();
    if (AudAgcInit() != 0) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]AudAgcInit failed", __func__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (AudAIMixInit() != 0) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // A block that is still present is kept and not allocated a second time.
    if (g_micBufBlock == nullptr && AudAMCreatMicBufList() != 0) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The local voice detection's resampler: 48 kHz to 16 kHz, 8 ms, mono.
    Am().vadSrcHandle = AcmSrc_Create(1, AUD_AGC_RATE_IDX_48K, AUD_AGC_RATE_IDX_16K, 8, sizeof(i16));
    // Only traced: the mixer can run without this resampler, so initialisation goes on.
    if (Am().vadSrcHandle == nullptr) {
        AM_TRACE(AUD_TRACE_ERROR, "init vad src handler Failed!");
    }
    if (AudEncResetSiteArray() != 0) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AM_TRACE(AUD_TRACE_INFO, "[%s]Init Enc Site Success!!!", __func__);
    if (AudAmVeInit() != 0) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudVadInit();
    AudAMInitAudioCap();
    return 0;
}

// Releases what AudAMInit set up. The handle and the block are tested and cleared, so it also
// copes with an initialisation that stopped before they were created.
void AudAMDel(void)
{
    AudAmVeDel();
    AudVadDel();
    AudAgcDel();
    AudEncDelAllSites();
    if (Am().vadSrcHandle != nullptr) {
        AcmSrc_Del(Am().vadSrcHandle);
        Am().vadSrcHandle = nullptr;
    }
    if (g_micBufBlock != nullptr) {
        AudSysFree(g_micBufBlock);
        g_micBufBlock = nullptr;
        memset(&g_stMicDataSyncInfo, 0, sizeof(g_stMicDataSyncInfo));
    }
}

// One mixing cycle, started by MSG_AM_PRO_DATA_TIMER. The microphone goes first so that its frame
// is already in Q_MIC_AI_MIX_F when the mix runs. A failed mix is traced and the cycle still
// counted.
void AudAMProData(void)
{
    AudAMProMicData();
    const u32 ret = AudAIMixProcess();
    if (ret != 0) {
        AudsDebugLog(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]AM AI Mix Process Failed! lRet[0x%x]", __func__, ret);
    }
    AudAutoMixerInfo &am = Am();
    // Release: a reader of the count sees this frame's and the earlier messages' writes.
    const u32 count = Load(am.ulAMProCnt) + 1;
    __atomic_store_n(&am.ulAMProCnt, count, __ATOMIC_RELEASE);
    const AudCpuXmlInfo *cpu = AudioIsTaskLoad();
    // The average gain is sent in every third cycle, at counts 3, 6, 9 and so on, and only while
    // the maec load flag is set.
    if (cpu != nullptr && cpu->maec != 0 && count % 3 == 0) {
        u32 gain = 0;
        const u32 r = AudAgcGetAvgGain(&gain, am.enSampleRate);
        if (r != 0) {
            AudsDebugLog(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Get Agc Avg Gain Failed! lRet[0x%x]", __func__, r);
            return;
        }
        AudioMsg msg = {};
        msg.msgId = MSG_AGC_AVGGAIN;
        // The gain comes back in an unsigned word but is a signed number. Going through i32 and
        // i64 extends the sign: 0xFFFFFFFD is -3 and is sent as 0xFFFFFFFFFFFFFFFD.
        msg.sdwParam1 = static_cast<u64>(static_cast<i64>(static_cast<i32>(gain)));
        (void)AudsTransferMsg(kTaskId, AUD_TASK_AUDMAEC, &msg, 0);
    }
}

namespace {

// The encode sites' lock for the length of one message.
struct EncSitesHeld {
    EncSitesHeld() { AudEncLockSites(); }
    // Releasing in the destructor covers every return of the handler, the early ones included.
    // Copying is forbidden below, as a copy would unlock a second time.
    ~EncSitesHeld() { AudEncUnlockSites(); }
    EncSitesHeld(const EncSitesHeld &) = delete;
    EncSitesHeld &operator=(const EncSitesHeld &) = delete;
};

}  // namespace

// Parses one message and routes it by the sending task rather than by its ID alone. Everything it
// calls, a whole mixing cycle included, runs with the encode sites locked. Nonzero is returned
// only for a null or unparsable message.
u32 AudAMMsgHandler(struct TagMsgBlock *osMsg)
{
    // The encoders run in this task: the encode sites are held still for
    // the debug commands that read them.
    const EncSitesHeld sites;
    if (osMsg == nullptr) {
        AM_CHECK_PTR("osMsg");
        return 1;
    }
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(osMsg, &msg);
    if (ret != 0) {
        return ret;
    }
    g_stNewestAMMsg = msg;
    AudsRecMsg(kTaskId, &msg);
    switch (msg.taskId) {
        // Control messages go to the mixer and the encoders; the other senders have a narrower
        // meaning.
        case AUD_TASK_AUDCTRL:
            AudAMProCtrlTaskMsg(&msg);
            break;
        case AUD_TASK_AUDAI:
        case AUD_TASK_AUDMAEC:
            // Both the AI task and the echo canceller's task may drive the cycle; other messages
            // from them are ignored.
            if (msg.msgId == MSG_AM_PRO_DATA_TIMER) {
                AudAMProData();
            }
            break;
        case AUD_TASK_AUDDEC:
            // These two IDs are settings for the encoders. Anything else from the decoder task is
            // taken to be a node head with audio to encode.
            if (msg.msgId == MSG_TOTAL_DELAY_PACKAPP || msg.msgId == MSG_TOTAL_DELAY_BITRATE) {
                (void)AudEncProCtrlMsg(&msg);
            } else {
                AudAMProEncData(&msg);
            }
            break;
        case AUD_TASK_AIANDROID:
            // This handler receives the raw block and not the parsed copy, as it takes an
            // operating system message.
            AudAMProAndroidMsg(osMsg);
            break;
        // Messages from these tasks are expected and dropped without the error trace below.
        case AUD_TASK_AUDSWH:
        case AUD_TASK_MSC:
            break;
        default:
            AM_TRACE(AUD_TRACE_ERROR, "[%s]recv not match msg. udwTaskID[%u] uwMsgID[%u].", __func__, msg.taskId,
                     static_cast<u32>(msg.msgId));
            break;
    }
    return 0;
}

// Thread body: waits for the control task, initialises, registers the mixer's callbacks, reports
// ready and then stays in the message routine until it ends.
void *AudAMTaskEntry(void *arg)
{
    (void)arg;
    const char *name = AudGetTaskName(kTaskId);
    AudWaitForCtrlTskInitOk(name);
    u32 ret = AudAMInit();
    if (ret != 0) {
        // traced until the engine ends, which then joins the task
        do {
            AM_TRACE(AUD_TRACE_ERROR, "[%s]Aud AM Init Failed! lRet[0x%x]", __func__, ret);
        } while (AudsCtrlWaitEnding(AUDS_HALT_TRACE_MS) == 0);
        AudAMDel();
        return nullptr;
    }
    // The callbacks are registered before the task reports itself ready, so whoever waits for that
    // report finds them in place.
    ret = AudsCodecStreamRegRemoteMixerInputCtrlCb(AudAIMixSetMixMap);
    AM_TRACE(AUD_TRACE_INFO, "mixer input callback reg, ret:0x%x", ret);
    AudAiRegMixMapCtrl(AudAIMixSetMixMap);
    AudAiRegMixLineInMode(AudAIMixProLoopLineInMode);
    (void)AudTaskSetSchedMask(kTaskId);
    (void)OsPthreadSetName(name);
    AudsSetTaskLoopRun(kTaskId, 1);
    AudsSetTaskInitOk(kTaskId, 1);
    AM_TRACE(AUD_TRACE_INFO, "[%s]AM SysNotifyTaskStartup OK!", __func__);
    (void)OsMsgTaskRoutineByName(name);
    AudAMDel();
    return nullptr;
}

// Queues the first 384 samples of data as a mono frame; with sampleNum 480 the last 96 are left
// out. Returns 0 when the frame was queued or was not wanted.
u32 AudAmMicDataPostQue(const i16 *data, u32 sampleNum, u32 queue)
{
    // Comes before the argument checks: while no recording runs, a post to the recording queue
    // succeeds without doing anything, even with null data.
    if (Load(g_stAutoMixerInfo.androidRecord) == 0 && queue == Q_ANDROID_RECORD_MIC_F) {
        return 0;
    }
    if (data == nullptr || sampleNum < AUD_AM_STEREO_SAMPLES || queue >= AUD_QUE_NUM) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    u32 err = 0;
    // Taken directly and not through TakeNode, because the error code is needed for the trace.
    AcmStQueHeader *node = AcmQueGetEx(Que(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]alloc que node failed, errCode[0x%x]", __func__, err);
        return AUD_ENG_ERR_STEP_4;
    }
    node->channelNum = 1;
    node->samplesPerChannel = AUD_AM_STEREO_SAMPLES;
    node->frameWord[0] = Load(g_stAutoMixerInfo.enSampleRate);
    const u32 bytes = AUD_AM_STEREO_SAMPLES * sizeof(i16);
    if (bytes > NodeCapacity(node)) {
        AM_TRACE(AUD_TRACE_ERROR, "[%s]copy data to que buf failed.", __func__);
        ReturnNode(node);
        return AUD_ENG_ERR_NAME_COPY;
    }
    memcpy(NodeSamples(node), data, bytes);
    // A refused post leaves the node with this function, so it is returned to the pool before the
    // error is reported.
    if (AcmQuePostEx(Que(), node, queue) != 0) {
        ReturnNode(node);
        return 0xEF005u;
    }
    return 0;
}

}  // extern "C"
