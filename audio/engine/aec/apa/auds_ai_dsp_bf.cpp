// Beamforming on a DSP through the XPU task: the three entry points the
// capture initialisation registers, and the capture task's side of one
// frame (request, drive, wait, 16-bit result into the beam outputs).
//
// The request node carries the result semaphore and the request record;
// the XPU task runs the request and posts the semaphore.
#include "auds_ai_dsp_bf.h"

#include <string.h>
#include <time.h>

#include "aud_dsp.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_state.h"
#include "auds_beamform.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "os_sem.h"

namespace {

// The DSP part of the beamforming record: the request record (u64 status,
// u32 microphones, u32 samples, u64 output bytes, input, output), its
// 16-bit input, the output and the result semaphore.
struct DspPart {
    OsSem sem;
    // Nonzero exactly while sem exists, so init and delete never destroy a semaphore that was not
    // made.
    u32 semInited;
    u32 requests;
    AudDspDescriptor request;
    // One plane per microphone: microphone m starts at sample m * 384.
    i16 in[AUD_BF_MAX_MICS * AUD_BF_SAMPLES];
    // Sized in 32-bit words, but the result is read back as 16-bit samples, so the beams fill only
    // the first half of the space used.
    i32 out[AUD_BF_MAX_BEAMS * AUD_BF_SAMPLES];
};
DspPart g_dsp;
u32 g_timeRecord;
constexpr u32 kWaitMs = 1000;

// Caps the configured count at the planes that the input array holds; zero passes through.
u32 Mics()
{
    return g_beamformInfo.micNum <= AUD_BF_MAX_MICS ? g_beamformInfo.micNum : AUD_BF_MAX_MICS;
}

u32 Beams()
{
    return g_beamformInfo.beamNum <= AUD_BF_MAX_BEAMS ? g_beamformInfo.beamNum : AUD_BF_MAX_BEAMS;
}

// The acquire order keeps later reads from moving ahead of this one, since another task writes
// these words without a lock.
u32 Flag(const u32 &word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

// All three flags must be set; a missing task table counts as not running.
bool XpuRunsHere()
{
    const AudsTaskStateInfo *tasks = AudsGetTaskInfo();
    return tasks != nullptr && Flag(tasks->present[AUD_TASK_AUDXPU]) != 0 &&
           Flag(tasks->initOk[AUD_TASK_AUDXPU]) != 0 && Flag(tasks->loopRun[AUD_TASK_AUDXPU]) != 0;
}

// The monotonic clock keeps a measured wait unaffected by changes of the wall clock. 2 s and
// 5000000 ns give 2005000.
u64 NowUs()
{
    timespec ts = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000u + static_cast<u64>(ts.tv_nsec) / 1000u;
}

}  // namespace

extern "C" {

void *BfDspInit(void)
{
    const AudDspCapacityInfo *dsp = AudGetDspCapacityInfo();
    if (dsp == nullptr) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "BF get dsp info Failed, null pointer");
        return nullptr;
    }
    // The count is tested before an entry is read, so an entry beyond the reported number cannot
    // enable support.
    const bool first = dsp->num != 0 && dsp->item[0].dsa != 0;
    const bool second = dsp->num >= 2 && dsp->item[1].dsa != 0;
    g_beamformInfo.dspSupport = first || second ? 1u : 0u;
    memset(g_beamformInfo.timeRecord, 0, sizeof(g_beamformInfo.timeRecord));
    g_dsp.requests = 0;
    // A repeated init drops the previous semaphore first, and with it any posts still counted
    // there.
    if (g_dsp.semInited != 0) {
        (void)OsSemDestroy(&g_dsp.sem);
        g_dsp.semInited = 0;
    }
    // The count starts at zero, so a wait blocks until an answer is posted.
    if (OsSemInit(&g_dsp.sem, 0, 0) != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "g_beamformInfo dsp info semOut init Failed");
        return nullptr;
    }
    g_dsp.semInited = 1;
    // The handle is the static record, also when no DSP supports the work; AudAIBfDspPathReady
    // therefore tests support and handle separately.
    return &g_dsp;
}

void BfDspDel(void *handle)
{
    (void)handle;
    memset(g_beamformInfo.timeRecord, 0, sizeof(g_beamformInfo.timeRecord));
    g_beamformInfo.dspSupport = 0;
    g_dsp.requests = 0;
    if (g_dsp.semInited != 0) {
        (void)OsSemDestroy(&g_dsp.sem);
        g_dsp.semInited = 0;
    }
}

u32 BfDspProc(void *handle, void *request, void *output)
{
    if (handle == nullptr || request == nullptr || output == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]BF DSP Proc Failed: input NULL", __func__);
        return 1;
    }
    DspPart *part = static_cast<DspPart *>(handle);
    AcmQueHander *que = AudsQueHandlePtr();
    u32 err = 0;
    // From here the node must be either posted or returned to the queue.
    AcmStQueHeader *node = AcmQueGetEx(que, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]BF DSP Proc Failed: pstQueHead NULL, errcode[%u]",
                            __func__, err);
        return 1;
    }
    AudDspDescriptor *descriptor = static_cast<AudDspDescriptor *>(request);
    // The output argument overrides the address already in the request.
    descriptor->word[AUD_DSP_DESC_OUT_ADDR] = reinterpret_cast<uintptr_t>(output);
    // The node carries two pointers, not copies, so the semaphore and the descriptor must stay
    // valid until the request has been answered.
    const AudDspRequest posted = {&part->sem, descriptor};
    memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, &posted, sizeof(posted));
    const u32 ret = AcmQuePostEx(que, node, Q_XPU_DSP_IN_DATA);
    // After a failed post the node still belongs to this function, which has to give it back.
    if (ret != 0) {
        (void)AcmQueReturnEx(que, node, __FILE__, __LINE__);
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__,
                            "[%s]BF DSP Proc Failed: AudPostQueNode failed, ret[0x%x].", __func__, ret);
        return 1;
    }
    part->requests++;
    return 0;
}

u32 AudAIPostDspBfRequest(u32 beamOn)
{
    if (beamOn == 0) {
        return 1;
    }
    const AudAIProInfo &ai = *AudAIGetAIProInfoPtr();
    const u32 mics = Mics();
    for (u32 m = 0; m < mics; m++) {
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            // Keeps the low 16 bits without saturating: 40000 would become -25536.
            g_dsp.in[m * AUD_BF_SAMPLES + s] = static_cast<i16>(static_cast<u32>(ai.bfInput[m][s]) & 0xffffu);
        }
    }
    AudDspDescriptor &req = g_dsp.request;
    req.word[0] = 0;
    // Microphones in the low half, samples in the high half: 4 microphones give
    // 0x0000018000000004.
    req.word[1] = static_cast<u64>(mics) | (static_cast<u64>(AUD_BF_SAMPLES) << 32);
    // The length covers the 32-bit space of the beams in use: 2 beams give 384 * 2 * 4 = 3072
    // bytes.
    req.word[AUD_DSP_DESC_OUT_LEN] = static_cast<u64>(AUD_BF_SAMPLES) * Beams() * sizeof(i32);
    req.word[3] = reinterpret_cast<uintptr_t>(g_dsp.in);
    req.word[AUD_DSP_DESC_OUT_ADDR] = reinterpret_cast<uintptr_t>(g_dsp.out);
    if (g_beamformInfo.dspProc == nullptr) {
        return 1;
    }
    // An answer that came after its wait ended must not count for this frame.
    while (g_dsp.semInited != 0 && OsSemTryWait(&g_dsp.sem) == 0) {
    }
    return g_beamformInfo.dspProc(g_beamformInfo.dspHandle, &req, g_dsp.out);
}

// A failed send is only logged; the result of the request does not change, so the frame still goes
// into its bounded wait.
void AudAIDriveXpu(void)
{
    AudioMsg msg = {};
    msg.msgId = AUD_MSG_XPU_DRIVE;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDXPU, &msg, 0);
    if (ret != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Post Timer Msg To XPU Failed! ret[0x%x]",
                            __func__, ret);
    }
}

void AudAIWaitDspBfResult(u32 requestResult)
{
    AudAIProInfo &ai = *AudAIGetAIProInfoPtr();
    const u32 beams = Beams();
    // Nothing was queued, so no answer would come; the beams in use become silence instead of
    // repeating the last frame.
    if (requestResult != 0) {
        for (u32 b = 0; b < beams; b++) {
            memset(ai.beamOut[b], 0, sizeof(ai.beamOut[b]));
        }
        return;
    }
    const u64 start = g_timeRecord != 0 ? NowUs() : 0;
    // Bounded: a DSP that never answers must not stop the capture loop.
    if (OsSemWaitTimeOut(&g_dsp.sem, kWaitMs) != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]BF DSP Proc Failed: no answer", __func__);
        for (u32 b = 0; b < beams; b++) {
            memset(ai.beamOut[b], 0, sizeof(ai.beamOut[b]));
        }
        return;
    }
    if (g_timeRecord != 0) {
        // The records form a ring indexed by frame: with 100 records, frame 205 overwrites slot 5.
        g_beamformInfo.timeRecord[g_beamformInfo.frameCnt % AUD_BF_TIME_RECORDS] =
            static_cast<u32>(NowUs() - start);
    }
    // The DSP writes 16-bit beams, beam b from sample b * 384.
    const i16 *result = reinterpret_cast<const i16 *>(g_dsp.out);
    for (u32 b = 0; b < beams; b++) {
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            ai.beamOut[b][s] = result[b * AUD_BF_SAMPLES + s];
        }
    }
}

// The order matters: the frame is counted first so that its time goes into its own slot, and the
// request is queued before the drive message so that the XPU task can find it. The drive message
// goes out even when the request failed.
void AudAIProBeamformDsp(u32 beamOn)
{
    g_beamformInfo.frameCnt++;
    const u32 result = AudAIPostDspBfRequest(beamOn);
    AudAIDriveXpu();
    AudAIWaitDspBfResult(result);
}

u32 AudAIBfDspPathReady(void)
{
    return g_beamformInfo.dspSupport != 0 && g_beamformInfo.dspHandle != nullptr && XpuRunsHere() ? 1u : 0u;
}

void AudAISetBfDspTimeRecord(u32 on)
{
    g_timeRecord = on != 0 ? 1u : 0u;
}

u32 AudAIGetBfDspRequests(void)
{
    return g_dsp.requests;
}

}  // extern "C"
