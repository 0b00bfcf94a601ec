/*
 * The Android upstream inputs: the auxiliary stream and the six raw
 * microphones, built once per capture frame from the capture task's work
 * buffers and posted to the upstream record queues. Nodes of the projection
 * mix's inport queues come from other tasks: their channel count, rate and
 * length words are checked against the node before a sample is read.
 */
#include "auds_android.h"

#include <stdarg.h>
#include <string.h>

#include "acm_queue.h"
#include "aud_common.h"
#include "aud_engine_result.h"
#include "aud_log.h"
#include "aud_msg_trace.h"
#include "auds_aitask_info.h"
#include "auds_queue.h"

namespace {

// Work samples per channel and frame: 384, which is 8 ms at 48 kHz. kPlaneBytes follows as 384 * 2
// = 768 bytes.
constexpr u32 kSamples = AUD_AI_WORK_SAMPLES;
constexpr u32 kPlaneBytes = kSamples * sizeof(i16);
constexpr u32 kProjectionBytes = 2880;
constexpr u32 kRateIndex48k = 5;
constexpr u32 kAuxQueLog = 12;
constexpr u32 kRawQueLog = 13;
constexpr i32 kPeriod = 500;

/* Guarded by the capture task thread. */
u32 g_inports[AUD_ANDROID_INPORT_MAX];
// The first g_inportNum entries of g_inports are in use, without duplicates and in no fixed order.
u32 g_inportNum = 0;
// Two planes back to back. The down-mix writes its mono result over plane 0, and that half is what
// gets posted.
i16 g_aux[2 * kSamples];
// Microphone after microphone: sample 5 of microphone 2 is at 2 * 384 + 5 = 773.
i16 g_sixMic[AUD_ANDROID_SIX_MIC * kSamples];
AudPeriodTraceCounter g_rawCountTrace = {kPeriod, 0, 0, 0};

#define ANDROID_ERR(...) AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)

void PeriodErr(AudPeriodTraceCounter *counter, const char *format, ...) __attribute__((format(printf, 2, 3)));
void PeriodErr(AudPeriodTraceCounter *counter, const char *format, ...)
{
    if (!AudsTraceLevelOn(AUD_TRACE_ERROR)) {
        return;
    }
    va_list args;
    va_start(args, format);
    AudioPeriodTrace(AUD_LOG_MODULE_SLAVE, AUD_TRACE_ERROR, __FILE__, __LINE__, format, args, counter);
    va_end(args);
}

i16 *WorkPlane(u32 inputId, u32 plane)
{
    // Neither index is checked here. The offset counts i16 samples, so plane 1 starts 384 samples,
    // or 768 bytes, after plane 0.
    return &g_stAIProInfo.workBuf[inputId][plane * kSamples];
}

u8 *NodeData(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}

/* One projection inport node: 384 samples at 48 kHz with its planes inside
 * the node; anything else is returned unmixed. */
void MixProjectionNode(AcmStQueHeader *node, i16 *plane0, i16 *plane1)
{
    const u32 chn = node->channelNum;
    // A stride no larger than the header would wrap around in the unsigned subtraction, so it
    // counts as capacity 0 and the node is refused below.
    const u32 capacity = node->stride > ACM_QUE_HEADER_SIZE ? node->stride - ACM_QUE_HEADER_SIZE : 0u;
    // Mono needs 768 payload bytes; two or more channels need 1536, since just the first two
    // planes are used.
    if (node->samplesPerChannel != kSamples || node->frameWord[0] != kRateIndex48k || chn == 0 ||
        static_cast<u64>(chn > 1 ? 2 : 1) * kPlaneBytes > capacity) {
        return;
    }
    i16 in0[kSamples];
    i16 in1[kSamples];
    memcpy(in0, NodeData(node), kPlaneBytes);
    // A mono node supplies its one plane twice, so it sounds in both output planes.
    memcpy(in1, NodeData(node) + (chn > 1 ? kPlaneBytes : 0u), kPlaneBytes);
    AudSum(plane0, plane0, in0, kSamples);
    AudSum(plane1, plane1, in1, kSamples);
}

void ProjectionMix()
{
    i16 *plane0 = WorkPlane(AUD_ANDROID_PROJECTION_INPUT, 0);
    i16 *plane1 = WorkPlane(AUD_ANDROID_PROJECTION_INPUT, 1);
    // The sums below accumulate, so the planes must start at zero. 2880 bytes from plane 0 cover
    // both planes, which take 2 * 768 = 1536.
    memset(plane0, 0, kProjectionBytes);
    for (u32 i = 0; i < g_inportNum; i++) {
        u32 err = 0;
        // At most one node per listed queue is taken in a frame; an empty queue adds nothing to
        // the mix.
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), g_inports[i], &err, __FILE__, __LINE__);
        if (node == nullptr) {
            continue;
        }
        // The node goes back to its pool whether or not it was mixed; keeping a refused one would
        // drain the pool.
        MixProjectionNode(node, plane0, plane1);
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
    }
}

void AddPlanes(u32 inputId)
{
    AudSum(&g_aux[0], &g_aux[0], WorkPlane(inputId, 0), kSamples);
    AudSum(&g_aux[kSamples], &g_aux[kSamples], WorkPlane(inputId, 1), kSamples);
}

u32 AudsSendAuxDataToAndroid(const i16 *data)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        ANDROID_ERR("[%s]alloc que node failed, errCode[0x%x]", __func__, err);
        return AUD_ENG_ERR_STEP_4;
    }
    node->channelNum = 1;
    node->samplesPerChannel = kSamples;
    memcpy(NodeData(node), data, kPlaneBytes);
    const u32 ret = AcmQuePostEx(AudsQueHandlePtr(), node, Q_ANDROID_RECORD_AUX_F);
    // A failed post leaves the node with this function, which must return it; after a successful
    // post it belongs to the queue.
    if (ret != 0) {
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        ANDROID_ERR("[%s]AudPostQueNode failed, queId:%d, ret:%d", __func__, static_cast<int>(kAuxQueLog),
                    static_cast<int>(ret));
        return AUD_ENG_ERR_PROCESS;
    }
    return AUD_ENG_OK;
}

}  // namespace

extern "C" {

void AudAISendAIDataToAndroid(void)
{
    AudAISendAuxstreamToAndroid();
    AudAISixMicDataToAndroid();
}

void AudAISendAuxstreamToAndroid(void)
{
    AudAIProInfo &ai = g_stAIProInfo;
    // The control task may clear the port (AudAndroidOutSwitchAuxToRemote).
    const u32 port = __atomic_load_n(&ai.upStreamPort, __ATOMIC_ACQUIRE);
    // The range test also protects the index into g_androidUpStreamInputMap further down, which
    // uses this same loaded value.
    if (port >= AUD_ANDROID_PORT_NONE || ai.primHalRecordStatue != 1) {
        return;
    }
    u32 err = 0;
    const u32 waiting = AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_ANDROID_RECORD_AUX_F, &err);
    if (err != 0 || waiting >= AUD_ANDROID_AUX_QUE_LIMIT) {
        return;
    }
    // Runs before the port test, so the projection planes are refreshed and the inport queues
    // emptied by one node even for port 0, which sends nothing.
    ProjectionMix();
    memset(g_aux, 0, sizeof(g_aux));
    if (port == 0) {
        return;
    }
    const u32 input = g_androidUpStreamInputMap[port];
    if (input == AUDIO_INPORT_TRS1) {
        if (ai.bLineIn3A != 0) {
            return;
        }
        AddPlanes(AUDIO_INPORT_TRS1);
    } else {
        AddPlanes(input);
        if (input == AUDIO_INPORT_TYPE_C && ai.devSwitch[AUDIO_INPORT_TYPE_C] != 0) {
            AddPlanes(AUDIO_INPORT_TYPEC2);
            AddPlanes(AUDIO_INPORT_TYPEC3);
        } else if (input == AUDIO_INPORT_OPS && ai.devSwitch[AUDIO_INPORT_OPS] != 0) {
            AddPlanes(AUDIO_INPORT_TYPEC2);
        }
    }
    // Mono result in place over plane 0; the gain is 2906 / 8192, about 0.355.
    AudMixAndGain(&g_aux[0], &g_aux[0], &g_aux[kSamples], kSamples, AUD_ANDROID_DOWNMIX_GAIN);
    if (AudsSendAuxDataToAndroid(g_aux) != AUD_ENG_OK) {
        ANDROID_ERR("[%s]Auds Send Aux Data To Android failed.", __func__);
    }
}

void AudAISixMicDataToAndroid(void)
{
    AudAIProInfo &ai = g_stAIProInfo;
    if (ai.sixMicUpStream == 0) {
        return;
    }
    for (u32 m = 0; m < AUD_ANDROID_SIX_MIC; m++) {
        for (u32 i = 0; i < kSamples; i++) {
            // Clipping comes before the narrowing to i16: 40000 would otherwise turn into -25536.
            g_sixMic[m * kSamples + i] = AudIclipi(ai.bfInput[m][i], 32767);
        }
    }
    u32 err = 0;
    const u32 waiting = AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_ANDROID_RECORD_MIC_RAW_F, &err);
    if (err != 0 || waiting >= AUD_ANDROID_RAW_QUE_LIMIT) {
        PeriodErr(&g_rawCountTrace, "[%s]AudGetQueNodeNum queErr[0x%x], nodeNum[%d]", __func__, err,
                  static_cast<int>(waiting));
        return;
    }
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_16MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        ANDROID_ERR("[%s]alloc que node failed, errCode[0x%x]", __func__, err);
        return;
    }
    node->channelNum = AUD_ANDROID_SIX_MIC;
    node->samplesPerChannel = kSamples;
    memcpy(NodeData(node), g_sixMic, sizeof(g_sixMic));
    const u32 ret = AcmQuePostEx(AudsQueHandlePtr(), node, Q_ANDROID_RECORD_MIC_RAW_F);
    if (ret != 0) {
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        ANDROID_ERR("[%s]AudPostQueNode failed, queId:%d, ret:%d", __func__, static_cast<int>(kRawQueLog),
                    static_cast<int>(ret));
    }
}

u32 AudAndroidOutSwitchInport(u32 queue, u32 enable)
{
    // Disabling skips the range test, and removing a queue that is not listed still succeeds.
    if (enable != 0 && queue > AUD_ANDROID_QUE_MAX) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    u32 at = g_inportNum;
    for (u32 i = 0; i < g_inportNum; i++) {
        if (g_inports[i] == queue) {
            at = i;
            break;
        }
    }
    if (enable == 0) {
        if (at < g_inportNum) {
            // The last entry fills the gap: removing 7 from {7, 9, 12} leaves {12, 9}.
            g_inports[at] = g_inports[g_inportNum - 1];
            g_inportNum--;
        }
        return AUD_ENG_OK;
    }
    // Listing a queue twice would make ProjectionMix take two of its nodes per frame. This test
    // precedes the full test, so enabling a listed queue succeeds even with 29 entries.
    if (at < g_inportNum) {
        return AUD_ENG_OK;
    }
    if (g_inportNum >= AUD_ANDROID_INPORT_MAX) {
        ANDROID_ERR("[%s]que is full %u", __func__, queue);
        return AUD_ANDROID_ERR_FULL;
    }
    g_inports[g_inportNum++] = queue;
    return AUD_ENG_OK;
}

u32 AudAndroidGetInports(u32 *out, u32 capacity)
{
    // A null out asks for the count alone. The returned count can exceed capacity, in which case
    // the copy is partial.
    if (out != nullptr) {
        for (u32 i = 0; i < g_inportNum && i < capacity; i++) {
            out[i] = g_inports[i];
        }
    }
    return g_inportNum;
}

}  // extern "C"
